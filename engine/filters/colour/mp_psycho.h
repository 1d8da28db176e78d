// The psychedelic hue turn: hue and saturation shifted, the hue further turned by the pixel's luminance, faded
// in by a curve over the luminance. Rows are written into the shared scratch buffer and copied to the
// destination when all are done.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// The engine's kernel signature. Returns 0, or -1 when its scratch memory or the local-mask buffers cannot be
// had (destination untouched). After an engine abort the destination is left as it was.
int MP_calcPixelPsycho(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

void MP_calcPsychoRowsFull(TaskFuncParams t);
void MP_calcPsychoRowsFast(TaskFuncParams t);

// A hue in degrees brought into 0..360 (a value that is not a finite number stays as it is).
float MP_WrapHue(float h);
