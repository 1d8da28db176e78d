// View rendering: every picture the interface shows is a 32-bit ARGB buffer (0xFF000000 | r << 16 | g << 8 | b,
// rows at a stride in pixels) filled here and wrapped by the caller in a QImage of format ARGB32.
//
// The tool views place the image inside their label by the letterbox fit and fill the rest with the engine's
// background colour. Renderers that run in row tasks cut their rows into T tasks (T = MP_UI_GetThreadCount)
// and wait for all of them; each call keeps its values in a record of its own.
#pragma once

#include "../mp_params.h"

#include <cstdint>

// --- conversions with zoom (the resampling signature, nearest-pixel sampling) ------------------------------

// The central preview: clipped-pixel display when the engine's show-border-pixels setting is on, else the
// display gamma when gammaFlag is set, else the high bytes.
void MP_UI_PreviewToARGB(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                         float y0, float x1, float y1, const uint16_t* src, uint32_t* dst, int gammaFlag);
// The high bytes, without gamma or clipping display.
void MP_UI_RGB16ToARGB(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                       float y0, float x1, float y1, const uint16_t* src, uint32_t* dst);
// A weight plane (unsigned) and a mask plane (signed) as one grey: (weight + 2 * mask) >> 8, clamped to 0..255.
void MP_UI_Grey2ToARGB(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                       float y0, float x1, float y1, const uint16_t* weight, const int16_t* mask, uint32_t* dst);

// 1:1 conversion of a 16-bit RGB image in T row tasks; nothing happens for a null pointer or a size below 1.
void MP_RGB16ToARGBThreaded(int width, int height, const uint16_t* src, uint32_t* dst);
void MP_calcRGB16ToARGBRows(TaskFuncParams t);

// The display gamma table (65536 entries, trunc(powf(i / 65535, gamma) * 65535)) for the engine's current
// gamma. It lives in a buffer of its own, rebuilt only when the gamma changes, so rendering a view never
// touches the kernels' work tables.
const int* MP_DisplayGammaTable();
// How often the table was built since program start (for tests).
long MP_DisplayGammaTableBuildCount();

// --- magnifier ---------------------------------------------------------------------------------------------

// Draws columns x rows source pixels (32-bit values as a QImage stores them: bytes blue, green, red, alpha)
// enlarged into outWidth x outHeight: each pixel a cell with a 1-pixel frame, grey for the cells and white for
// the centre cell, and a white outer border. Does nothing for a null pointer or a count or size below 1.
void MP_UI_DrawMagnifier(int outWidth, int outHeight, int columns, int rows, const uint8_t* src, uint32_t* out);

// --- letterbox fit -----------------------------------------------------------------------------------------

// The image rectangle [left, right) x [top, bottom) of an iw x ih image fitted into an lw x lh label. An image
// without a size gives an empty rectangle.
struct MP_LetterboxFit {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
MP_LetterboxFit MP_CalcLetterbox(int labelWidth, int labelHeight, int imageWidth, int imageHeight);

// The fitted rectangle as fractions of the label; null outputs are skipped. Returns 1.
int MP_UI_LetterboxRect(int labelWidth, int labelHeight, int imageWidth, int imageHeight, float* left, float* top,
                        float* right, float* bottom);

// --- tool views (the label is labelWidth x labelHeight at stride labelWidth) --------------------------------

// Crop frame: the image fitted into the label, the part outside the crop (0..1 of the image) dimmed to grey.
// When out left, out top and out right are all given nothing is drawn and only the outputs (the fitted
// rectangle as fractions of the label) are written. Returns 1, or 0 (every given output -1) for a null
// destination or image or a size below 1.
int MP_UI_CropView(int labelWidth, int labelHeight, uint32_t* dst, int imageWidth, int imageHeight,
                   const uint16_t* image, float cropLeft, float cropTop, float cropRight, float cropBottom,
                   float* outLeft, float* outTop, float* outRight, float* outBottom);

// Before/after view: image 1 left of (or above) a split line through (x1, y1) and (x2, y2) (0..1 of the image
// rectangle), image 2 right of (below) it; each with the display gamma when its flag is set; swap exchanges
// the images and their flags. Luminances selected by the zone kind are cross-hatched. Returns 1, or 0 for a
// null pointer, a size below 1 or a split table that cannot be allocated.
int MP_UI_CompareView(int labelWidth, int labelHeight, uint32_t* dst, int imageWidth, int imageHeight,
                      const uint16_t* image1, const uint16_t* image2, int gammaFlag1, int gammaFlag2, float lineX1,
                      float lineY1, float lineX2, float lineY2, int swap, float zone1, float zone2, int zoneKind);

// Fills the zone table's first 256 entries on an 8-bit scale and draws the zone bar (barWidth x barHeight,
// stride barWidth) with its hatch pattern shifted by patternOffset. Returns 1, or 0 for a null destination or
// a size below 1.
int MP_UI_SetZoneTable(int barWidth, int barHeight, uint32_t* dst, float zone1, float zone2, int zoneKind,
                       int patternOffset);

// Zone table: entry i set (1) makes the compare view hatch pixels of luminance (R + 2G + B) >> 2 == i.
constexpr int MP_ZONE_TABLE_SIZE = 65536;
extern int MP_ZoneTable[MP_ZONE_TABLE_SIZE];

// Local-mask overlay: the image at half brightness with the mask weight of a geometry slot (count floats,
// at most one slot) added as white of strength opacity. Without a slot the image is shown plainly. Returns 1,
// or 0 for a null destination or image or a size below 1. The masks are prepared in the engine's mask buffers
// under the run lock (MP_RunLock): called while a kernel runs on another thread, the view waits for it.
int MP_UI_GeometryView(int labelWidth, int labelHeight, uint32_t* dst, int imageWidth, int imageHeight,
                       const uint16_t* image, const float* geometrySlot, int count, float opacity);

// The texture of a registry slot, shown by its kind. Returns 1, or 0 for a slot outside 0..511 or without
// data, or a null destination. Holds the run lock while it reads the slot.
int MP_UI_TextureView(int labelWidth, int labelHeight, uint32_t* dst, int textureSlot);

// Sequence player frame: frames A and B blended at the blend position (snapped to 0 or 1 unless smooth is 1)
// and brightened by their weight and mask planes with the given strength. Frames are 16-bit RGB, weight
// planes unsigned and mask planes signed 16-bit, all frameWidth x frameHeight. Returns 0, or -2 for a null
// pointer or a frame size below 1.
int MP_UI_SequenceView(int frameWidth, int frameHeight, const uint16_t* frameA, const uint16_t* weightA,
                       const int16_t* maskA, const uint16_t* frameB, const uint16_t* weightB, const int16_t* maskB,
                       int outWidth, int outHeight, uint32_t* out, float blend, float strength, int mode, int smooth);

// --- panorama ------------------------------------------------------------------------------------------------

// A width x height perspective view (rows of stride pixels in dst) of the equirectangular 16-bit RGB picture
// src (srcWidth x srcHeight: longitude across the whole width, latitude +90 degrees at the top row), seen
// from yaw and pitch (radians; positive pitch looks down) with a field of view that shrinks as 1 / zoom.
// The view is worked in 16 x 16 blocks: the source positions of a block are interpolated between its
// corners, except for blocks across the longitude seam or within the top or bottom 5 % of the source, which
// are projected pixel by pixel. Latitude does not wrap: a ray at a pole reads the source's first or last row.
// Does nothing unless both pointers are given, width and height are positive multiples of 16, stride is at
// least width, the source has a size and zoom is positive. Each call keeps its values in a record of its own.
void MP_UI_PanoramaView(float yaw, float pitch, float zoom, int width, int height, int stride, int srcWidth,
                        int srcHeight, const uint16_t* src, uint32_t* dst);
// Tests and benchmarks: on (1) projects every block pixel by pixel.
void MP_UI_SetPanoramaPerPixel(int on);
// The blocks of the last rendered panorama view: projected per pixel, and all.
void MP_UI_GetPanoramaBlockCounts(int* perPixel, int* total);

// --- image writer ------------------------------------------------------------------------------------------

// Darkens the 16-bit RGB image (imageWidth wide, changed in place) around the text of a subtitle. The text
// mask (maskWidth x maskHeight, 16-bit RGB, first channel not 0 where text is) has its pixel (0, 0) on image
// pixel (bandLeft, bandTop). Work is limited to the text rectangle widened by 5 pixels, inside the band.
void MP_UI_PaintTextShadows(uint16_t* image, const uint16_t* textMask, int imageWidth, int maskWidth, int maskHeight,
                            int textLeft, int textRight, int textTop, int textBottom, int bandLeft, int bandRight,
                            int bandTop, int bandBottom);

// Row tasks; the job is the renderer's per-call record.
void MP_calcCropViewRows(TaskFuncParams t);
void MP_calcCompareViewRows(TaskFuncParams t);
void MP_calcGeometryViewRows(TaskFuncParams t);
void MP_calcTextureViewRows(TaskFuncParams t);
void MP_calcSequenceViewRows(TaskFuncParams t);
void MP_calcPanoramaViewRows(TaskFuncParams t);
void MP_calcTextShadowRows(TaskFuncParams t);
