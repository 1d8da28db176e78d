// Neighbourhood colour and drawing operators: the local white balance and the chromatic-aberration
// correction (bilateral neighbourhoods weighted by distance and luminance similarity), the comic drawing
// (outlines, solarised and posterised colour) and the pencil sketch (strokes where the luminance varies).
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- dispatchers (the engine's kernel signature; each returns 0, or -1 when its memory cannot be had, with
// the destination untouched) ------------------------------------------------------------------------------------
int MP_calcPixelLocalWhitebalance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                  Params* params);
int MP_calcPixelChromaticAberration(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                    Params* params);
int MP_calcPixelComicPaint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
int MP_calcPixelPencilPaint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                            Params* params);

// --- row tasks ------------------------------------------------------------------------------------------------
void MP_calcLocalWhitebalanceRowsFull(TaskFuncParams t);
void MP_calcLocalWhitebalanceRowsFast(TaskFuncParams t);
void MP_calcChromaticAberrationRowsFull(TaskFuncParams t);
void MP_calcChromaticAberrationRowsFast(TaskFuncParams t);
void MP_calcComicPaintRows(TaskFuncParams t);
void MP_calcPencilPaintRowsFull(TaskFuncParams t);
void MP_calcPencilPaintRowsFast(TaskFuncParams t);

// --- table tasks over entries [firstRow, endRow) ----------------------------------------------------------------
// A = x^2, C = 1 / (x + 0.001) for x = i * 1.52590219e-05.
void MP_calcLocalWhitebalanceTables(TaskFuncParams t);
// A = 1 / (x + 0.05).
void MP_calcChromaticAberrationTable(TaskFuncParams t);
// A = x^(p + 0.001), p the job's edge exponent.
void MP_calcComicPaintTable(TaskFuncParams t);
// A = x^(p + 0.001), B = the curve of slot 2, C = x^hardness.
void MP_calcPencilPaintTables(TaskFuncParams t);

// --- derived values (exposed for tests and the benchmark) -------------------------------------------------------
// The radius of a kernel whose radius is trunc(slider * maxRadius * previewscalingfactor *
// unit_kernel_multiplier), limited to 1..500 (a value that is not finite counts as 0).
int MP_DrawingRadius(float slider, float maxRadius, const Params* params);
// PencilPaint's radius: max(2, trunc(previewscalingfactor * 25 * unit_kernel_multiplier)), at most 500.
int MP_PencilPaintRadius(const Params* params);
