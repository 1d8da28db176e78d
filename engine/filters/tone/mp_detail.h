// Detail enhancers: three bilateral neighbourhood kernels that turn a pixel's luminance difference against
// its surroundings into a gain (Enhance, ColorEnhance, ArtworkEnhance) and the painted look of Oilpaint.
// Each returns 0, -1 when its scratch memory, the local-mask buffers or the window's wrap table cannot be
// had (destination untouched), -2 without Params. Source and destination may be one image.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

int MP_calcPixelEnhance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelColorEnhance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* params);
int MP_calcPixelArtworkEnhance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelOilpaint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

// Table tasks: A, B, C of Enhance (1/(x + 0.001), sqrt x, the curve of slot 3); of ColorEnhance (x^p, x^24,
// 1/(x + 0.001)); A and C of ArtworkEnhance (x^p, 1/(x + 0.001)). p from KernelJob.powerExponent.
void MP_calcEnhanceTables(TaskFuncParams t);
void MP_calcColorEnhanceTables(TaskFuncParams t);
void MP_calcArtworkEnhanceTable(TaskFuncParams t);

void MP_calcEnhanceRowsFull(TaskFuncParams t);
void MP_calcEnhanceRowsFast(TaskFuncParams t);
void MP_calcColorEnhanceRowsFull(TaskFuncParams t);
void MP_calcColorEnhanceRowsFast(TaskFuncParams t);
void MP_calcArtworkEnhanceRowsFull(TaskFuncParams t);
void MP_calcArtworkEnhanceRowsFast(TaskFuncParams t);
void MP_calcOilpaintRowsFull(TaskFuncParams t);
void MP_calcOilpaintRowsFast(TaskFuncParams t);
