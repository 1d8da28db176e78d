// The focus-stacking weight kernels: per exposure a weight map (one u16 1..65535 a pixel) that is high where the
// exposure is sharp, from local contrast over a window. Six one-scale measures and two three-scale pyramids.
// Each returns 0, or -1 with the destination untouched when its memory cannot be had; after an abort the
// passes not started leave their rows as they were and the kernel still returns 0.
#pragma once

#include "../mp_params.h"

#include <cstdint>

// The detection threshold: base / mp^power for images above one megapixel (mp = width * height / 1e6, the
// product in 64 bits), times (0.75 - s0) * f + 1 with f = 1.8 above s0 = 0.75 and 3.5 otherwise.
float MP_FocusThreshold(float base, float power, float s0, int width, int height);

int MP_calcPixelHDRfocusstacklin(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelHDRfocusstacklum(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelHDRfocusstackrgb(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelHDRfocusstackvar(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelHDRfocusstackmse(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelHDRfocusstackmce(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelHDRfocusstackpyramidmse(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                                        int dstBpp, Params* params);
int MP_calcPixelHDRfocusstackpyramidmce(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                                        int dstBpp, Params* params);

// Pass-1 tasks (a float plane and its 4-sums), pass-2 tasks (the weights), and the pyramids' level sum and
// final average; rows [firstRow, endRow).
void MP_calcFocusRgbGradientRows(TaskFuncParams t);
void MP_calcFocusVarDeviationRows(TaskFuncParams t);
void MP_calcFocusMseDiffRows(TaskFuncParams t);
void MP_calcFocusMceDiffRows(TaskFuncParams t);
void MP_calcFocusLinRows(TaskFuncParams t);
void MP_calcFocusLumRows(TaskFuncParams t);
void MP_calcFocusRgbRows(TaskFuncParams t);
void MP_calcFocusVarRows(TaskFuncParams t);
void MP_calcFocusMseRows(TaskFuncParams t);
void MP_calcFocusMceRows(TaskFuncParams t);
void MP_calcFocusAccumulateRows(TaskFuncParams t);
void MP_calcFocusAverageRows(TaskFuncParams t);

// Tests and benchmarks only: called after pass 2 of every pyramid level (0, 1, 2) with the level's size; the
// hook may raise the abort flag. Null switches it off.
using MP_FocusLevelHook = void (*)(int level, int width, int height);
void MP_TestSetFocusLevelHook(MP_FocusLevelHook hook);
// Tests only: refuses the pyramids' level memory (bit 1) and accumulators (bit 2).
void MP_TestFailFocusMemory(int parts);
