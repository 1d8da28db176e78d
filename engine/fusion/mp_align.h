// Exposure alignment: 4-level threshold bitmaps of engine images (interleaved 16-bit RGB), their box blur,
// the match measures between two bitmaps, the bilinear samplers of the zoom interpolation table, and the
// five phases that move one exposure onto the master: Rotate, Scroll, Zoom, Detail and Mikro.
//
// Every phase takes a caller-owned scratch block of 8 x width x height bytes (exposure bitmap, blur scratch
// and the warp output image) or, when it is null, allocates its own. A phase writes the exposure only when
// the moved image matches the master better (code 0); otherwise it leaves it byte for byte as it was.
// Codes: 0 moved and accepted, -1 no memory or no master bitmap, -2 master or exposure missing, -3 exposure
// too flat to compare, -4 already aligned, -5 no better position found or not accepted.
//
// The phases read AlignSettings (mp_align_settings.h), the zoom table (MP_Tables.zoom), the master image and
// the master bitmap, and write only their own exposure, scratch block and outputs: several run side by side
// without a lock, as long as no two share a scratch block or an exposure.
#pragma once

#include <cstdint>

// Writes the threshold bitmap of the image (0..3, the luminance quartile class of every pixel) and, through
// each non-null pointer, the 17 %, 50 % and 83 % thresholds normalised to 0..1.
void MP_AlignThresholdBitmap(const uint16_t* image, uint8_t* bitmap, int width, int height, float* low,
                             float* mid, float* high);
// Box blur of a bitmap in place over a window of 2 x radius pixels in both directions, borders repeated;
// scratch (width x height bytes) takes the horizontal pass.
void MP_AlignBlur(int radius, int width, int height, uint8_t* bitmap, uint8_t* scratch);
// Share of the positions whose column and row are multiples of 4 where both bitmaps agree; 0 for a null
// bitmap or an empty size.
float MP_AlignMatchSampled(const uint8_t* reference, const uint8_t* bitmap, int width, int height);
// Share of all positions where both bitmaps agree.
float MP_AlignMatchFull(const uint8_t* reference, const uint8_t* bitmap, int width, int height);
// Threshold bitmap of the image into bitmap, blurred with radius 2, then its full match with the reference.
float MP_AlignMatchImage(const uint8_t* reference, uint8_t* scratch, uint8_t* bitmap, const uint16_t* image,
                         int width, int height);

// Bilinear samples through the zoom table: one pixel at (x, y); a row of width pixels from x0 in steps of
// step at y; the same but leaving pixels whose column falls outside the image untouched.
void MP_SampleZoomBilinear(float x, float y, int width, int height, const uint16_t* image, uint16_t* pixel);
void MP_SampleRowZoomBilinear(float x0, float step, float y, int width, int height, const uint16_t* image,
                              uint16_t* row);
void MP_SampleRowZoomBilinearSkip(float x0, float step, float y, int width, int height, const uint16_t* image,
                                  uint16_t* row);

// Integer shift. Bounds: the columns and rows that hold moved content; (0, 0, width, height) unless accepted.
int MP_AlignScroll(uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width, int height,
                   float qualityFactor, float radiusFactor, float* matchBefore, float* matchAfter, int* left,
                   int* top, int* right, int* bottom, const uint8_t* masterBitmap);
// Mesh warp: control points searched in a diamond patch, smoothed, drawn as triangles.
int MP_AlignDetail(uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width, int height,
                   int interpolation, float qualityFactor, float radiusFactor, int cellSize,
                   float acceptFraction, float* matchBefore, float* matchAfter, const uint8_t* masterBitmap);
// The mesh warp with the fine fixed parameters (quality 0, radius 0, cells of 10, fraction 0.9).
int MP_AlignMikro(uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width, int height,
                  int interpolation, float* matchBefore, float* matchAfter, const uint8_t* masterBitmap);
// Rotation about one of a grid of centres. pass, qualityFactor, stepFactor and acceptFraction are not used.
int MP_AlignRotate(int pass, uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width,
                   int height, int interpolation, float qualityFactor, float stepFactor, float acceptFraction,
                   float* matchBefore, float* matchAfter, int* left, int* top, int* right, int* bottom,
                   const uint8_t* masterBitmap);
// Scale about one of a grid of centres; the same parameters as the rotation.
int MP_AlignZoom(int pass, uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width,
                 int height, int interpolation, float qualityFactor, float stepFactor, float acceptFraction,
                 float* matchBefore, float* matchAfter, int* left, int* top, int* right, int* bottom,
                 const uint8_t* masterBitmap);

// Sampled match of the exposure bitmap rotated by angle (radians) about (cx, cy) with the master bitmap.
// table holds 2 x width floats (null: allocated here). bound is the best match so far: the rating may stop
// once it cannot exceed it and then returns a value not above it.
float MP_AlignRotateMatch(float* table, const uint8_t* master, const uint8_t* exposure, int width, int height,
                          float angle, float cx, float cy, float bound);
// Sampled match of the exposure bitmap scaled by scale about (cx, cy); table holds width ints. Only samples
// that fall inside the image count; a candidate without any returns -1, which never beats a rating.
float MP_AlignZoomMatch(int* table, const uint8_t* master, const uint8_t* exposure, int width, int height,
                        float scale, float cx, float cy, float bound);

// --- test hooks ------------------------------------------------------------------------------------------
// While set, the phases cannot allocate any working memory.
void MP_AlignTestFailMemory(bool fail);
// Candidates rated by the searches of Rotate and Zoom (the first rating of the identity not counted), summed
// over every call since the last reset.
struct MP_AlignCounters {
    long rotateCandidates;
    long zoomCandidates;
    long zoomRefinements;
};
MP_AlignCounters MP_AlignGetCounters();
void MP_AlignResetCounters();
// The values the last mesh phase derived: search range, patch half-size, grid size, patch samples, the
// samples a point needs, and the interior points' horizontal and vertical search reach.
struct MP_AlignMeshValues {
    int range, patch, grid, samples, need, reachX, reachY;
};
MP_AlignMeshValues MP_AlignLastMeshValues();
