// CPU entry of the pixel kernels: the dispatcher signature, the name table and MP_RunKernelOnCPU.
#pragma once

#include "mp_params.h"

#include <cstdint>

// Returns 0, or -1 when the kernel's scratch memory cannot be had or its texture slot is empty.
using MP_KernelDispatcher = int (*)(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                    Params* params);

struct MP_KernelEntry {
    const char* name;
    MP_KernelDispatcher dispatcher;
};

// Clears the record and fills its header as callers outside the pipeline run kernels: the engine's loop step,
// luminance weights and kernel exponent, luminance range 0.1 .. 0.9 and preview scaling 1.
void MP_ClearParamsStandardHeader(Params* params);

// The name table in its fixed order.
const MP_KernelEntry* MP_KernelTable();
int MP_KernelTableSize();
// The dispatcher of a kernel name (exact, whole-name match) or null.
MP_KernelDispatcher MP_FindKernel(const char* name);

// Stores the progress step, offset and scale, then runs the dispatcher named exactly by `name`. Returns -2
// for a null source, destination or record (no dispatcher runs), the dispatcher's result, or 0 for an unknown
// name (the destination is left untouched and one console line names the kernel). Holds the run lock
// (MP_RunLock) for the whole call.
int MP_RunKernelOnCPU(const char* name, int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                      int dstBpp, Params* params, int progressStep, float progressOffset, float progressScale);
