// Colour-space conversion of a 16-bit RGB image through two 3 x 3 matrices in fixed-point arithmetic: slot 3
// holds the first matrix and slot 4 the second, each row-major in floats 0..8. No masks, no layer method.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// Returns 0. Source and destination may be the same image. Reports no progress.
int MP_calcPixelColorSpaceConversion(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                     Params* params);
void MP_calcColorSpaceConversionRows(TaskFuncParams t);

// A matrix coefficient in Q10 (coefficient x 1024 truncated toward zero), saturated to the int32 range; a
// coefficient that is not a number gives 0.
int32_t MP_ColourSpaceQ10(float coefficient);
