// The palette mosaic: the picture reduced to blocks twice as wide as high, each filled with the colour of a
// fixed 16-colour palette nearest to the block's mean. Runs on the calling thread, without row tasks.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// The engine's kernel signature. Returns 0, or -1 when the local-mask buffers cannot be had (destination
// untouched). Source and destination may be the same image.
int MP_calcPixelC64(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

// The block height of the "Raster" slider: int(s0 * 9 + 1 + 0.05), at least 1 (a value that is not a finite
// number reads as 0); the block width is twice the height.
int MP_PaletteMosaicBlockHeight(float s0);

// The palette entry nearest to an 8-bit colour (squared distance, the lower index on a tie), and the 8-bit
// colour of entry i (0..15).
int MP_PaletteMosaicNearest(int r8, int g8, int b8);
void MP_PaletteMosaicEntry(int i, int rgb8[3]);
