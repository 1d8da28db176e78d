// Pop-art: the picture repeated in n x n tiles, each tile's hue turned by its own amount, posterized by the
// luminance. Rows are written into the shared scratch buffer and copied to the destination when all are done,
// so source and destination may be the same image.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// The engine's kernel signature. Returns 0, or -1 when its scratch memory or the local-mask buffers cannot be
// had (destination untouched). After an engine abort the destination is left as it was.
int MP_calcPixelPopart(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

void MP_calcPopartRowsFull(TaskFuncParams t);
void MP_calcPopartRowsFast(TaskFuncParams t);

// The tile count per side of the "Anzahl" slider: int(s0 * 9.01 + 1), at least 1 (NaN reads as 0; values far
// out of range are limited to 10000).
int MP_PopartTileCount(float s0);
// The posterize step of the "Abstufungen" slider: (0.5 - s4 * 0.5) * 0.99 + 0.005; a step of 0 or less (s4
// above about 1.01) is the finest step 0.005.
float MP_PopartPosterizeStep(float s4);
