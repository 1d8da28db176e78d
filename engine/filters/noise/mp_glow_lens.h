// Morphology and artefact removal, box-blur glows and lens blurs: dispatchers and their tasks.
#pragma once

#include "../../mp_params.h"
#include "../mp_slot.h"

#include <cmath>
#include <cstdint>

// --- ranked-mean family and artefact removal ---------------------------------------------------------------
int MP_calcPixelErode(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelDilate(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelDoppler(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelRemoveArtifacts(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* p);
void MP_calcErodeRowsFull(TaskFuncParams t);
void MP_calcErodeRowsFast(TaskFuncParams t);
void MP_calcDilateRowsFull(TaskFuncParams t);
void MP_calcDilateRowsFast(TaskFuncParams t);
void MP_calcDopplerRowsFull(TaskFuncParams t);
void MP_calcDopplerRowsFast(TaskFuncParams t);
void MP_calcRemoveArtifactsSmoothRows(TaskFuncParams t);

// The family's neighbourhood radius R (1..10 for sliders in 0..1).
int MP_MorphologyRadius(float slider);
// RemoveArtifacts in its two passes (the dispatcher runs Prepare, Serial, Release; benchmarks time the passes
// apart). Prepare allocates the work copy and the flatness plane, prepares the masks of slot 4 and runs the
// parallel pass over the image in dst; null when a buffer cannot be had. Serial quantises and diffuses the
// work copy and lays it over dst; it skips everything when the parallel pass did not finish (abort).
struct MP_ArtifactsRun {
    int width = 0, height = 0;
    uint16_t* work = nullptr; // 16-bit RGB
    uint16_t* flat = nullptr; // flatness, one value a pixel
    bool complete = false;    // the parallel pass wrote every row
};
MP_ArtifactsRun* MP_RemoveArtifactsPrepare(int width, int height, uint16_t* dst, Params* p);
int MP_RemoveArtifactsSerial(MP_ArtifactsRun* run, uint16_t* dst, Params* p);
void MP_RemoveArtifactsRelease(MP_ArtifactsRun* run);

// --- box-blur glows -----------------------------------------------------------------------------------------
int MP_calcPixelSoftContrast(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* p);
int MP_calcPixelSoftRGBContrast(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* p);
int MP_calcPixelNeonLight(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
void MP_calcSoftContrastPlaneRows(TaskFuncParams t);
void MP_calcSoftRGBContrastPlaneRows(TaskFuncParams t);
void MP_calcNeonLightPlaneRows(TaskFuncParams t);
void MP_calcSoftContrastRowsFull(TaskFuncParams t);
void MP_calcSoftContrastRowsFast(TaskFuncParams t);
void MP_calcSoftRGBContrastRowsFull(TaskFuncParams t);
void MP_calcSoftRGBContrastRowsFast(TaskFuncParams t);
void MP_calcNeonLightRowsFull(TaskFuncParams t);
void MP_calcNeonLightRowsFast(TaskFuncParams t);
// Work table A: A[i] = (i / 65535)^D, D = KernelJob.fval[0].
void MP_calcNeonLightTable(TaskFuncParams t);

// --- lens blurs ---------------------------------------------------------------------------------------------
int MP_calcPixelTiltShift(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelTiltFog(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelTiltColor(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelBokehBlur(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
void MP_calcTiltShiftRowsFull(TaskFuncParams t);
void MP_calcTiltShiftRowsFast(TaskFuncParams t);
void MP_calcTiltFogRowsFull(TaskFuncParams t);
void MP_calcTiltFogRowsFast(TaskFuncParams t);
void MP_calcTiltColorRowsFull(TaskFuncParams t);
void MP_calcTiltColorRowsFast(TaskFuncParams t);
void MP_calcBokehWeightRows(TaskFuncParams t);
void MP_calcBokehGatherRows(TaskFuncParams t);
void MP_calcBokehCompositeRows(TaskFuncParams t);
// Work tables A (colour curve ln(x + 1)^c / ln(2)^c) and B (band curve x^b); c = fval[0], b = fval[1].
void MP_calcTiltShiftTables(TaskFuncParams t);
// Work table A: (i / 65535)^e, e = KernelJob.fval[0].
void MP_calcBokehGlowTable(TaskFuncParams t);
// The shape mask of a turned shape texture: tw x th bytes (the green channel's high byte, turned by 180
// degrees), then th left and th right row extents (first and last column of 9 or more; tw and 0 for none).
void MP_calcBokehShapeMask(const uint16_t* turned, uint8_t* mask, int tw, int th);

// Distance of the point (u, v) (relative to width and height) from the line through (x1, y1) and (x2, y2).
inline float MP_LineDistance(float u, float v, float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    float t = dx * dx + dy * dy;
    if (t <= 0.0f)
        t = 0.001f;
    const float l = (u * dx + v * dy - (dx * x1 + dy * y1)) / t;
    const float ex = u - (x1 + l * dx);
    const float ey = v - (y1 + l * dy);
    return std::sqrt(ex * ex + ey * ey);
}
