// The rounded frame: a border of one colour around the image whose inner corners run from square to curved.
// Reads only the pixel it writes, so source and destination may be the same image.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// The engine's kernel signature. Returns 0, or -1 when the local-mask buffers cannot be had (destination
// untouched).
int MP_calcPixelBorder(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

void MP_calcBorderRowsFull(TaskFuncParams t);
void MP_calcBorderRowsFast(TaskFuncParams t);

// Work table A over entries [first, end): (i * 1.52590219e-05)^p, p = KernelJob.fval[0].
void MP_calcBorderPowerTable(TaskFuncParams t);

// The corner exponent of the "Rundung" slider (0.1 to 0.35) and the frame width of the "Breite" slider (a
// fraction of the longer side); values that are not finite numbers read as 0.
float MP_BorderExponent(float rounding);
float MP_BorderWidth(float width);
