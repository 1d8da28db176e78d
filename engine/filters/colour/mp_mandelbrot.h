// The Mandelbrot set coloured by escape time with one hue, laid over the image through the layer method,
// opacity and local masks. Engine start-up also renders the built-in 250 x 250 picture with it.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// Slots: 0 iterations, 1 zoom, 2 colour offset, 3 position (x, y), 4 colour (floats 2..4), 5 layer,
// 6 geometry. Returns 0, or -1 when the local-mask buffers cannot be had (destination untouched).
int MP_calcPixelMandelbrot(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
void MP_calcMandelbrotRowsFull(TaskFuncParams t);
void MP_calcMandelbrotRowsFast(TaskFuncParams t);

// Maximum iterations of slider s0: int(s0 * 9984 + 16), 16 to 10000.
int MP_MandelbrotIterations(float s0);

// Fills a zeroed record with the built-in picture's values: 256 iterations, zoom 1, offset 0.5, centre
// (-0.65, 0), colour (0.5, 0.7, 0.7), normal layer method at opacity 100, no masks.
void MP_MandelbrotWarmupParams(Params* params);
