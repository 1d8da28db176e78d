// Spot repair: the search for a spot's best source position, the soft circular patches that cover spots
// with pixels from their sources, and the disc marking the search uses. Images are engine images
// (interleaved 16-bit RGB, rows packed). Every call passes its values and task results in its own record;
// only the detail view, whose black and white point uses shared kernel state, takes the run lock.
#pragma once

#include "../mp_params.h"

#include <cstdint>

// The painter's list of up to 100 spots; positions are fractions 0..1 of width and height, the radius a
// fraction of min(width, height). Entries at count and above are zero.
constexpr int MP_STENCIL_MAX_SPOTS = 100;
struct StencilSpotList {
    int32_t count;
    float x[MP_STENCIL_MAX_SPOTS];
    float y[MP_STENCIL_MAX_SPOTS];
    float sourceX[MP_STENCIL_MAX_SPOTS];
    float sourceY[MP_STENCIL_MAX_SPOTS];
    float radius[MP_STENCIL_MAX_SPOTS];
};

// Searches the image for the best source centre of spot `index`: the candidate disc whose ring matches the
// ring around the spot best, clear of every spot by one pixel. quality < 1 searches a copy reduced to
// (0.25 + 0.75 * quality) of the area; quality is clamped into 0..1, NaN counting as 1. Returns 0 with the
// centre (fractions), -1 when its buffers cannot be had (outputs -1, -1), -2 for a null array, output or
// image, a count outside 1..100, an index outside 0..count-1 or a size below 1 (outputs untouched), -3
// when the spot's centre lies outside 0..1 or no candidate fits (negative outputs). Among candidates of
// equal error the first in row-major order wins, whatever the task count. Prints one timing line.
int MP_StencilFindBestMatch(float quality, int count, int index, const float* x, const float* y,
                            const float* radius, int width, int height, const uint16_t* image, float* sourceX,
                            float* sourceY);
// One column slice of the search (task sliceIndex of sliceCount), on the call's record in args.job.
void MP_StencilMatchRows(TaskFuncParams args);

// Marks with 1 the disc of the radius (fraction of min(width, height)) around (x, y) in a byte mask of
// width x height. Returns -2 for a null mask, else 0; a non-finite centre marks nothing.
int MP_StencilMarkDisc(float x, float y, float radius, int width, int height, uint8_t* mask);

// Blends the patch of every spot 0..count-1 (count clamped into 0..100) whose target and source lie
// within 0..1 from source into destination. Null arrays do nothing.
void MP_StencilApply(int count, const float* x, const float* y, const float* radius, const float* sourceX,
                     const float* sourceY, int width, int height, uint16_t* destination, const uint16_t* source);
// Blends one soft circular patch read around the source centre into the destination around the target
// centre, over the pixels whose target and source both lie inside. -2 when an image is null, else 0.
int MP_StencilCopyPatch(float x, float y, float radius, float sourceX, float sourceY, int width, int height,
                        uint16_t* destination, const uint16_t* source);

// Writes the detail view of source into destination (the two may be one image): grey levels that grow with
// the local luminance gradient, blended with 11/256 (strength 0) down to none (strength 1) of each channel,
// then stretched by the automatic black and white point. Holds the engine's run lock for the whole call;
// changes nothing for a null image or when its luminance plane cannot be had.
void MP_StencilEnhance(float strength, int width, int height, const uint16_t* source, uint16_t* destination);
// Test hook: while set, MP_StencilEnhance leaves out the final black and white point, so the blend of the
// grey levels and the colours can be read as it is written.
void MP_StencilTestSkipStretch(bool skip);
// Its row and table tasks, on the call's record in args.job.
void MP_StencilLuminanceRows(TaskFuncParams args);
void MP_StencilPowerTableRows(TaskFuncParams args);
void MP_StencilDetailRows(TaskFuncParams args);
