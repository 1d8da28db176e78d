// Grey conversion: a 16-bit RGB engine image turned into black and white as through a colour filter in
// front of black-and-white film. A filter position on a circle of six filters (0 red, 1 yellow, 2 green,
// 3 cyan, 4 blue, 5 magenta, 6 red again) and a strength choose three channel weights; every pixel becomes
// the normalised weighted sum of its channels, written into all three. Runs on the CPU through PreviewJob.
#pragma once

#include "mp_params.h"

#include <cstdint>

// The three channel weights (red, green, blue) for a filter position and a strength. The position is taken
// modulo 6 (floor modulo, so -1 is 5); a non-finite position or strength counts as 0.
void MP_ConvertBWWeights(float position, float strength, float weights[3]);

// Converts src into dst (both width x height engine images, 6 bytes a pixel; they may be the same buffer).
void MP_ConvertBW(float position, float strength, const uint16_t* src, uint16_t* dst, int width, int height);

// Row task over rows [firstRow, endRow): reads width, src, dst and the weights fval[0..2] from PreviewJob.
void MP_ConvertBWRows(TaskFuncParams t);
