// Local black-and-white (an adaptive threshold against a luminance quantile of the neighbourhood) and film
// grain (a seeded noise plane, box-blurred and added to all three channels). Both return 0, -1 when their
// memory or the local-mask buffers cannot be had (destination untouched), -2 without Params.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

int MP_calcPixelBlackWhite(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
int MP_calcPixelAddGrain(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

// Map of 8-bit luminances (uint16 per pixel) at KernelJob.aux[1].
void MP_calcBlackWhiteMapRows(TaskFuncParams t);
void MP_calcBlackWhiteRowsFull(TaskFuncParams t);
void MP_calcBlackWhiteRowsFast(TaskFuncParams t);

// Grain plane rows (int16 per pixel at KernelJob.aux[1]) from the engine's random seed.
void MP_calcAddGrainNoiseRows(TaskFuncParams t);
void MP_calcAddGrainRowsFull(TaskFuncParams t);
void MP_calcAddGrainRowsFast(TaskFuncParams t);

// The grain value of column x in row y for amplitude a and seed S: a hash in wrapping 32-bit arithmetic,
// within -a .. a - 1.
inline int16_t MP_GrainValue(int x, int y, int a, int32_t seed) {
    uint32_t h = 7u * static_cast<uint32_t>(y) + 236u;
    uint32_t l = 13u * static_cast<uint32_t>(y) + 246u;
    const uint32_t dh = static_cast<uint32_t>(y) + 17u, dl = static_cast<uint32_t>(y) + 11u;
    h += dh * static_cast<uint32_t>(x);
    l += dl * static_cast<uint32_t>(x);
    const uint32_t v = ((h * l * 51379u - static_cast<uint32_t>(seed) * 12727479u) >> 16) & 32767u;
    return static_cast<int16_t>(((static_cast<int32_t>(v) * 2 * a) >> 15) - a);
}
