// Histogram equalisation as a tone curve: a sparse luminance histogram pulls five curve points towards the
// equalising curve, and the tone-curve kernel applies the curve with the operator's layer method and masks.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// The engine's kernel signature; writes the curve into slot 0 of params (it stays there after the call) and
// returns 0 whatever the tone-curve kernel returns.
int MP_calcPixelHistogramEqualize(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                  Params* params);
