// The image scaler: turns a rectangular region of a source image into a destination of another size.
//
// Every scaler takes the same eleven arguments (the resampling signature):
//   destination width, height and stride (pixels, truncated), source width (also its row stride) and height,
//   the region x0, y0 (top left) and x1, y1 (exclusive) in source pixels, the source and the destination.
// Destination column j samples the source at j * sx + x0 with sx = (x1 - x0) / destination width (rows
// likewise), with no half-pixel offset. Images are 16-bit RGB (three values a pixel), planes one value a
// pixel; sizes and strides count pixels.
//
// Three interpolations exist, picked from the steps: an exact row copy when the region has the destination's
// size, bilinear with 14-bit fixed-point weights when either step is below 2, and a box average otherwise.
// Nothing is written when a pointer is null or a destination or source size is below 1.
#pragma once

#include "../mp_params.h"

#include <cstdint>

// Single-threaded scaler: copy, bilinear or box by the steps.
void MP_UI_zoomPreviewPicture(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight,
                              float x0, float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);
// The same choice, with the bilinear and box interpolations run in row tasks on the worker pool.
void MP_ZoomThreaded(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                     float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);

// The three interpolations on the calling thread.
void MP_ResampleCopy(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                     float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);
void MP_ResampleBilinear(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                         float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);
void MP_ResampleBox(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                    float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);

// Bilinear and box in T row tasks (T = MP_UI_GetThreadCount); the results equal the single-threaded ones.
void MP_ResampleBilinearThreaded(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight,
                                 float x0, float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);
void MP_ResampleBoxThreaded(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight,
                            float x0, float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);

// Bilinear scaling of a one-channel 16-bit plane in T row tasks (no copy or box branch).
void MP_ResampleThreaded3(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                          float y0, float x1, float y1, const uint16_t* src, uint16_t* dst);

// Single-threaded box reduction of a signed 16-bit plane; the box is 2h + 1 wide and centred on the sample
// point (one pixel wide in a direction whose step is below 2).
void MP_BoxDownscale(float dstWidth, float dstHeight, float dstStride, float srcWidth, float srcHeight, float x0,
                     float y0, float x1, float y1, const int16_t* src, int16_t* dst);

// Row tasks of the threaded scalers; the job is the scaler's per-call record.
void MP_calcResampleBilinearRows(TaskFuncParams t);
void MP_calcResampleBoxRows(TaskFuncParams t);
void MP_calcResamplePlaneRows(TaskFuncParams t);

// Draws a horizontal film strip of frame thumbnails (each frame frameWidth x frameHeight, 16-bit RGB) into a
// 32-bit ARGB output of stripWidth x stripHeight. With cross-fade, each thumbnail blends the two frames
// around its position. Returns 0, or -1 when a work buffer cannot be had or the sizes, the frame count or
// a pointer leave nothing to draw (nothing is written then).
int MP_UI_SequenceStrip(int frameWidth, int frameHeight, int stripWidth, int stripHeight, int frameCount,
                        const uint16_t* const* frames, uint32_t* out, int crossFade);
