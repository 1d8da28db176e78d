// Black and white points, luminance percentiles and exposure synthesis: kernels that remap each channel
// through a 65536-entry table (or a per-pixel gain) built once per run.
//
// Every dispatcher returns 0, -1 when its memory (or the local-mask buffers) cannot be had - the
// destination is then untouched and no field of Params is written - or -2 without a Params record.
// Source and destination may be one image.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- dispatchers ------------------------------------------------------------------------------------------
int MP_calcPixelbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
// Writes Params.lummin = s0 * 0.499 and Params.lummax = s1 * 0.499 + 0.501 into the caller's record.
int MP_calcPixelmanualbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* params);
int MP_calcPixelautomaticbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
// Leaves Params.lummin and Params.lummax at the values of the blue pair.
int MP_calcPixelManualRGBpoint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelpercentbwpoint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelSyntheticExposePicture(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                       Params* params);
int MP_calcPixelReExposePicture(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* params);

// --- table tasks ------------------------------------------------------------------------------------------
// The black/white-point table of Params.lummin and Params.lummax into the uint16 table at KernelJob.aux[0].
void MP_calcBwPointTable(TaskFuncParams t);
// Work table A: (i / 65535) ^ (vex - 1).
void MP_calcSyntheticExposeTable(TaskFuncParams t);
// The re-exposure table at KernelJob.aux[0]: trunc(x ^ q * 65535), q = new factor / old factor.
void MP_calcReExposeTable(TaskFuncParams t);

// --- row tasks --------------------------------------------------------------------------------------------
void MP_calcBwPointRowsFast(TaskFuncParams t);
void MP_calcManualBwPointRowsFull(TaskFuncParams t);
void MP_calcAutomaticBwPointRowsFull(TaskFuncParams t);
void MP_calcManualRGBPointRowsFull(TaskFuncParams t);
void MP_calcManualRGBPointRowsFast(TaskFuncParams t);
void MP_calcPercentBwPointRowsFull(TaskFuncParams t);
void MP_calcPercentBwPointRowsFast(TaskFuncParams t);
void MP_calcSyntheticExposeBrighterRows(TaskFuncParams t);
void MP_calcSyntheticExposeDarkerRows(TaskFuncParams t);

// --- percentile points ------------------------------------------------------------------------------------
struct MP_PercentPoints {
    int black, middle, white; // histogram bins
};
// The percentile thresholds of N pixels for the three fractions, in 64-bit integers, each within 0..N.
void MP_PercentThresholds(int64_t pixels, float black, float middle, float white, int64_t out[3]);
// The first bin whose cumulative count reaches each threshold; bins 0, 32768 and 65535 when none does.
MP_PercentPoints MP_FindPercentPoints(const int* cumulative, const int64_t thresholds[3]);
