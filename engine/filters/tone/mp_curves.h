// Global tone and colour kernels: the tone curve, brightness/contrast/gamma, posterize, light and shadow,
// colouring of lights and shadows, manual white balance, bleach bypass and the two colour-key kernels.
// A pixel's result depends only on the pixel and on tables built once per run. Every dispatcher returns 0,
// -1 when its memory or the local-mask buffers cannot be had (destination untouched), -2 without Params.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// KernelJob.fval entry from which MP_calcPosterizeTable reads its step q (a caller may set its own).
constexpr int MP_POSTERIZE_STEP_FVAL = 0;

// --- dispatchers ------------------------------------------------------------------------------------------
int MP_calcPixelGradationLagrange(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                  Params* params);
int MP_calcPixelBasicTools(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
int MP_calcPixelPosterize(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelLightShadow(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                            Params* params);
int MP_calcPixelColorLightShadow(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelWhitebalance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* params);
int MP_calcPixelBleachBypass(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* params);
int MP_calcPixelSinCity(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelInvSinCity(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);

// --- table tasks (entries [firstRow, endRow) of 0..65536) -------------------------------------------------
// The tone curve's gain table (float*, KernelJob.aux[0]): curve(v) / v, entry 0 = 0.
void MP_calcGradationLagrangeTable(TaskFuncParams t);
// A[i] = (i / 65535) ^ p.
void MP_calcBasicToolsTable(TaskFuncParams t);
// A[0] = 0, A[i] = (v - fmod(v, q)) / v * 0.99 + 0.005 with q = KernelJob.fval[MP_POSTERIZE_STEP_FVAL].
void MP_calcPosterizeTable(TaskFuncParams t);
void MP_calcLightShadowTables(TaskFuncParams t);
void MP_calcColorLightShadowTables(TaskFuncParams t);
void MP_calcBleachBypassTables(TaskFuncParams t);
void MP_calcSinCityTables(TaskFuncParams t);

// --- row tasks --------------------------------------------------------------------------------------------
void MP_calcGradationLagrangeRowsFull(TaskFuncParams t);
void MP_calcGradationLagrangeRowsFast(TaskFuncParams t);
void MP_calcBasicToolsRowsFull(TaskFuncParams t);
void MP_calcBasicToolsRowsFast(TaskFuncParams t);
void MP_calcPosterizeRowsFull(TaskFuncParams t);
void MP_calcPosterizeRowsFast(TaskFuncParams t);
void MP_calcLightShadowRowsFull(TaskFuncParams t);
void MP_calcLightShadowRowsFast(TaskFuncParams t);
void MP_calcColorLightShadowRowsFull(TaskFuncParams t);
void MP_calcColorLightShadowRowsFast(TaskFuncParams t);
void MP_calcWhitebalanceRowsFull(TaskFuncParams t);
void MP_calcWhitebalanceRowsFast(TaskFuncParams t);
void MP_calcBleachBypassRowsFull(TaskFuncParams t);
void MP_calcBleachBypassRowsFast(TaskFuncParams t);
void MP_calcSinCityRowsFull(TaskFuncParams t);
void MP_calcSinCityRowsFast(TaskFuncParams t);
void MP_calcInvSinCityRowsFull(TaskFuncParams t);
void MP_calcInvSinCityRowsFast(TaskFuncParams t);
