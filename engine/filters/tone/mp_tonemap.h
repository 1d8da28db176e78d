// Local tone mapping: the ten tone-mapping kernels, their table tasks and row tasks.
//
// Every kernel compares each pixel's luminance with a weighted statistic of its neighbourhood (neighbours
// of similar luminance weigh most) and rescales the pixel by its operator's curve (mp_tonemap_curves.h).
// Slots: 0 radius, 1 strength ("Intensität"), 2 light compression, 3 macro detail, 4 micro detail, 5 mask
// curve, 6 layer method and opacity, 7 local masks. Source and destination may be one image. The kernels
// run on the CPU only; each dispatcher returns 0, or -1 (destination untouched) when its scratch memory or
// its local-mask buffers cannot be had.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

constexpr int MP_TM_LAYER_SLOT = 6;
constexpr int MP_TM_GEOMETRY_SLOT = 7;
constexpr float MP_MAX_TM_KERNELSIZE = 500.0f;

// --- dispatchers ------------------------------------------------------------------------------------------
int MP_calcPixelTMmeandiff(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
int MP_calcPixelTMmeanlog(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelTMmeanlin(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelTMmeanexp(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelTMfattal(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                         Params* params);
int MP_calcPixelTMgradlum(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelTMconstgradlum(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelTMsigmoid(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelTMlummeangrad(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* params);
int MP_calcPixelTMintense(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);

// --- table tasks (entries [firstRow, endRow) of 0..65536) -------------------------------------------------
// A[i] = 1 / (i * k + 0.001), B[i] = sqrt(i * k), C = the mask curve of slot 5 (k = 1/65535).
void MP_calcToneMapTables(TaskFuncParams t);
// A, B and C as above and D[i] = 1 / powf(L[i], v), v = the job's strength value * 0.999.
void MP_calcTMmeanlogTables(TaskFuncParams t);
// A only.
void MP_calcTMmeandiffTable(TaskFuncParams t);
// C: the mask curve of slot 5.
void MP_calcSplineTableSlot5C(TaskFuncParams t);

// --- row tasks (rows [firstRow, endRow)) ------------------------------------------------------------------
void MP_calcTMmeanlogRowsFull(TaskFuncParams t);
void MP_calcTMmeanlogRowsFast(TaskFuncParams t);
void MP_calcTMmeandiffRowsFull(TaskFuncParams t);
void MP_calcTMmeanlinRowsFull(TaskFuncParams t);
void MP_calcTMmeanexpRowsFull(TaskFuncParams t);
void MP_calcTMfattalRowsFull(TaskFuncParams t);
void MP_calcTMintenseRowsFull(TaskFuncParams t);
void MP_calcTMgradlumRowsFull(TaskFuncParams t);
void MP_calcTMconstgradlumRowsFull(TaskFuncParams t);
void MP_calcTMsigmoidRowsFull(TaskFuncParams t);
void MP_calcTMlummeangradRowsFull(TaskFuncParams t);

// Samples per pixel far from the edges for this record (radius slider, loop step, kernel shape), as a
// run would visit them. Rebuilds the record's kernel shape.
long MP_ToneMapSamplesPerPixel(Params* params);

// Test hook: while set, the tone-mapping dispatchers find no scratch memory.
void MP_TestFailToneMapScratch(bool fail);
