// The bubble grid: every cell of a square grid becomes one lit, circular bubble whose size grows with the
// cell's brightness; overlapping bubbles are resolved by height and the space between them is black. The
// bubbles are drawn one after another on the calling thread into one height buffer.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// The engine's kernel signature; 0, or -1 when the scratch or the height buffer cannot be had (destination
// untouched).
int MP_calcPixelBubble(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

// Draws every bubble into `scratch` (w x h pixels) and `heights` (w x h floats, 0 where nothing is painted)
// without layer method or masks. a: structure mix, L: light direction, cf: float cell size, cw, ch: cell
// width and height in pixels.
void MP_DrawBubblesFast(float a, const float L[3], float cf, int width, int height, const uint16_t* src,
                        uint16_t* scratch, float* heights, int cw, int ch);
// As MP_DrawBubblesFast with the finishing step: layer method `layer`, opacity and the masks of slot 4.
void MP_DrawBubblesFull(float a, const float L[3], float cf, int width, int height, const uint16_t* src,
                        uint16_t* scratch, float* heights, int cw, int ch, int layer, float opacity,
                        const Params* params);

// The float cell size min(w, h) * s * 0.05 + 3 (at least 3, at most 1e30) and the cell size in pixels
// trunc(cf + 0.05), at least 3 (the int range's end for a huge cell).
float MP_BubbleCellSize(int width, int height, float slider);
int MP_BubbleCellPixels(float cf);
