// Vignette, centre exposure, lens-distortion correction and lateral colour shift: kernels that work with a
// pixel's distance from a chosen position. Each returns 0, -1 when its memory or the local-mask buffers
// cannot be had (destination untouched), -2 without Params. Source and destination may be one image.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

int MP_calcPixelVignette(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelCenterLight(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                            Params* params);
int MP_calcPixelLensCorrection(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelChromaticMove(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* params);

// Work table A: (i / 65535) ^ (sharpness * 3).
void MP_calcVignetteTable(TaskFuncParams t);
void MP_calcVignetteRowsFull(TaskFuncParams t);
void MP_calcVignetteRowsFast(TaskFuncParams t);
void MP_calcCenterLightRowsFull(TaskFuncParams t);
void MP_calcCenterLightRowsFast(TaskFuncParams t);
void MP_calcLensCorrectionRowsFull(TaskFuncParams t);
void MP_calcLensCorrectionRowsFast(TaskFuncParams t);
void MP_calcChromaticMoveRowsFull(TaskFuncParams t);
void MP_calcChromaticMoveRowsFast(TaskFuncParams t);
