// The loader's pre-pass: neighbourhood luminance correction, dark-area step, white-balance gains and a
// colour conversion through two 3 x 3 matrices, in one pass over a 16-bit engine image. Returns 0, -1
// when the scratch copy cannot be had (destination untouched), -2 without Params.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

int MP_calcPixelCombinedPrePass(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* params);
void MP_calcCombinedPrePassRows(TaskFuncParams t);
