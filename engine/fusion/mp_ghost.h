// Ghost detection: threshold bitmaps of an exposure's preview image and the block comparison against the
// reference exposure's bitmap that stamps the places where the exposure shows something the reference does
// not into its preview and full-size masks. No state survives a call; no lock is taken, so the detection of
// several exposures runs side by side.
#pragma once

#include <cstdint>

// Threshold bitmap of an engine image (interleaved 16-bit RGB): one byte a pixel, 0 darker than the 45 %
// luminance quantile, 1 brighter than the 55 % quantile, 2 undecided. lo and hi (may be null) receive the
// quantiles (bin / 16383) of a sampled global histogram of 14-bit luminance.
void MP_GhostBitmap(const uint16_t* image, uint8_t* bitmap, int width, int height, float* lo, float* hi);
// As MP_GhostBitmap, but each pixel is classed against a diamond of Manhattan radius 7 around it in 8-bit
// luminance; near-black (0..8) and near-white (248..255) pixels are always undecided.
void MP_GhostBitmapAlt(const uint16_t* image, uint8_t* bitmap, int width, int height, float* lo, float* hi);

// Compares the exposure's preview image with the reference bitmap in blocks of 16, 14, .. 4 pixels and stamps
// every ghost block into both masks with a negative strength. Returns -1 when the bitmap memory cannot be
// had, 0 when the exposure is too dark or too bright to compare or nothing was marked, 1 when a block was
// marked (the masks then want smoothing).
int MP_DetectGhosts(int width, int height, int fullWidth, int fullHeight, const uint16_t* previewImage,
                    const uint8_t* reference, int16_t* previewMask, int16_t* fullMask, float strength);
