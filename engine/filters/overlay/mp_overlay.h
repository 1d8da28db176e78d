// Overlay kernels that lay one texture over the whole picture as a placed window rather than a tiling:
// texture toning, light, double exposure, film frame, projection and vignette.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- placed texture overlays -----------------------------------------------------------------------------
int MP_calcPixelStructureTone(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// Rewrites the caller's record: its ten slots (layer, unprepared geometry copy) and lummin / lummax.
int MP_calcPixelStructureLight(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* p);
// Type 0 first resamples the source into the texture of slot 280, which keeps it.
int MP_calcPixelStructureDouble(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* p);
int MP_calcPixelStructureFilmframe(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                   Params* p);
int MP_calcPixelStructureProjection(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                    Params* p);
int MP_calcPixelStructureVignette(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                  Params* p);

void MP_calcStructureToneRowsFull(TaskFuncParams t);
void MP_calcStructureToneRowsFast(TaskFuncParams t);
void MP_calcStructureLightRowsFull(TaskFuncParams t);
void MP_calcStructureLightRowsFast(TaskFuncParams t);
void MP_calcStructureDoubleRowsFull(TaskFuncParams t);
void MP_calcStructureDoubleRowsFast(TaskFuncParams t);
void MP_calcStructureFilmframeRowsFull(TaskFuncParams t);
void MP_calcStructureFilmframeRowsFast(TaskFuncParams t);
void MP_calcStructureProjectionRowsFull(TaskFuncParams t);
void MP_calcStructureProjectionRowsFast(TaskFuncParams t);
void MP_calcStructureVignetteRowsFull(TaskFuncParams t);
void MP_calcStructureVignetteRowsFast(TaskFuncParams t);
// Work table A, entries [firstRow, endRow): (i / 65535) ^ q, q = the "Rundung" exponent of the job.
void MP_calcStructureVignetteTable(TaskFuncParams t);

// The window size of the tone texture for the "Winkel" value w: 0.95 at turns that are multiples of 90
// degrees, falling to 0.525 at 45 degrees from them.
float MP_StructureToneWindow(float w);

// --- sky and weather -----------------------------------------------------------------------------------------
// A starry sky where the picture resembles the sky colour, above the horizon.
int MP_calcPixelStars(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// Rain streaks; with a separate destination the source is copied there first and the streaks drawn there.
int MP_calcPixelRain(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// A shaded moon disc from the texture of slot 1, with a glow.
int MP_calcPixelMoon(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);

// Work table B, entries [firstRow, endRow): (i / 65535) ^ (the job's exponent).
void MP_calcStarsPowerTable(TaskFuncParams t);
// The serial share of the stars: seeds the generator and max-combines the record's stars into the star layer
// (16-bit RGB, width x height, cleared by the caller), wrapping around the image.
void MP_StarsPlace(int width, int height, uint16_t* layer, const Params* p);
void MP_calcStarsRowsFull(TaskFuncParams t);
void MP_calcStarsRowsFast(TaskFuncParams t);
// Draws the drops [firstRow, endRow) of the records in work tables A-D and the integer table into the job's
// destination, in index order: start column (A), start row (B), opacity (C), length in rows (D), marker 0xffff
// (the integer table); the streaks' slope in columns per row is KernelJob.fval[MP_RAIN_SLOPE].
constexpr int MP_RAIN_SLOPE = 1;
void MP_calcRainDrops(TaskFuncParams t);
// Rows of the moon layer relative to the moon centre: the disc, then the glow added to it.
void MP_calcMoonDiscRows(TaskFuncParams t);
void MP_calcMoonGlowRows(TaskFuncParams t);
void MP_calcMoonRowsFast(TaskFuncParams t);

// --- sprites -------------------------------------------------------------------------------------------------
// Snow flakes in ten depth layers from the flake atlas of slot 32 (at least 576 x 640).
int MP_calcPixelSnow(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// The serial share of the snow, one layer: draws the flakes of depth layer 0..9 into img as the kernel does,
// continuing the generator where it stands. -1 for a layer outside 0..9 or an atlas that does not fit.
int MP_SnowDrawLayer(int layer, int width, int height, uint16_t* img, const Params* p);
// Bubbles rising from an emitter, from the six bubble textures of slots 40-45 (all of slot 40's size).
int MP_calcPixelAirBubbles(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// Coloured soap bubbles around an emitter, the bubble textures mirrored top to bottom.
int MP_calcPixelSoapBubbles(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                            Params* p);

// --- light -------------------------------------------------------------------------------------------------
// A chain of flare discs and rings on the line from the light source through the picture's centre.
int MP_calcPixelLensFlare(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// A rainbow arc.
int MP_calcPixelRegenbogen(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// An aurora curtain along a line; with a separate destination the source is copied there first.
int MP_calcPixelPolarLight(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);

void MP_calcLensFlareRows(TaskFuncParams t);
// Work table B, entries [firstRow, endRow): (i / 65535) ^ 0.85.
void MP_calcRegenbogenPowerTable(TaskFuncParams t);
void MP_calcRegenbogenRowsFast(TaskFuncParams t);
void MP_calcRegenbogenRowsFull(TaskFuncParams t);
void MP_calcPolarLightRows(TaskFuncParams t);

// Test hook: while rho is a number, every rainbow pixel inside the band takes that position across the band
// (0 inner edge, 1 outer edge); NaN switches it off.
void MP_RegenbogenTestForceBand(float rho);
// The colour-table index the last rainbow run read at most (for the test hook above).
int MP_RegenbogenTestLastIndex();
