// The kernel catalogue: what the runner, the pipeline and the image model need to know about a pixel kernel
// beyond its arithmetic, as fixed tables over the kernel name ("MP_calcPixel" + the kernel's name).
//
// Names match whole: "MP_calcPixelSharpen" is Sharpen, "MP_calcPixelSharp" is no kernel. A name that is no
// kernel's (or null) is active, not whole-image, not CPU-only, in no family, has margin 500 and slots -1.
// The functions hold no state and allocate nothing; the two that read a record must be given one.
#pragma once

#include "mp_params.h"

// --- force-CPU flags
// ----------------------------------------------------------------------------------------- One flag per
// measured kernel, in the fixed order of "kernel.ini"; not 0 sends every run of that kernel to the CPU. Zero
// at program start; written only by the kernel speed test and the "kernel.ini" loader, which run before
// kernels do.
constexpr int MP_FORCE_CPU_FLAG_COUNT = 48;
extern int KernelForceCPUFlags[MP_FORCE_CPU_FLAG_COUNT];
// The full kernel name of flag `index` (0..47), or null outside that range.
const char* MP_GetForceCPUKernelName(int index);

// --- the kernels the catalogue knows
// --------------------------------------------------------------------------- Every kernel of the CPU name
// table, in its order, and the device-only Superquadric last.
int MP_GetCatalogueSize();
const char* MP_GetCatalogueName(int index); // full name, or null outside 0..size-1

// --- per-kernel rules
// ------------------------------------------------------------------------------------------ False when the
// kernel's parameters are neutral, so a run would leave the image as it is.
bool MP_IsKernelActive(const char* name, const Params* params);
// Kernels that must see the whole image at once (geometric warps and the like), never bands.
bool MP_IsGeometryKernel(const char* name);
// The four high-definition kernels, which use small OpenCL work packs.
bool MP_IsHDKernel(const char* name);
// 1 for a kernel of the fixed CPU list; otherwise the raw value of the kernel's force-CPU flag when it has
// one (so not only 0 or 1); otherwise 0.
int MP_IsCPUOnlyKernel(const char* name);
bool MP_IsToneMappingKernel(const char* name);
bool MP_IsFocusStackKernel(const char* name);
// Neighbourhood radius in pixels for the record's current parameters (before the quality factor).
int MP_GetKernelMargin(const char* name, const Params* params);
// Pixels per OpenCL work pack.
int MP_GetPixelPerKernelPack(const char* name, const Params* params);
// The slot whose six-point curve the runner turns into spline coefficients, or -1.
int MP_GetSplineSlot(const char* name);
// The slot holding the kernel's local masks (the slot before it is its layer slot), or -1.
int MP_GetGeometrySlot(const char* name);
// Factor of the loop-step multipliers.
float MP_GetKernelScale(const char* name);
