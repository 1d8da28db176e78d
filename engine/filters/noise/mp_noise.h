// Dispatchers and tasks of the local-contrast, sharpening and denoise kernels.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- local contrast and bloom (neighbourhood disc of Params.lx) ------------------------------------------
int MP_calcPixelLocalContrast(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelLocalContour(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelColorContrast(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelImageBloom(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
void MP_calcLocalContrastRowsFull(TaskFuncParams t);
void MP_calcLocalContrastRowsFast(TaskFuncParams t);
void MP_calcLocalContourRowsFull(TaskFuncParams t);
void MP_calcLocalContourRowsFast(TaskFuncParams t);
void MP_calcColorContrastRowsFull(TaskFuncParams t);
void MP_calcColorContrastRowsFast(TaskFuncParams t);
void MP_calcImageBloomRowsFull(TaskFuncParams t);
void MP_calcImageBloomRowsFast(TaskFuncParams t);
// Work tables B (curve of slot 2), C = 1 / (x + 0.01) and D = x^(1 + 4x) over entries [firstRow, endRow).
void MP_calcContrastTables(TaskFuncParams t);
// Work tables B (curve of slot 2) and C.
void MP_calcLocalContourTables(TaskFuncParams t);
// The glow temperature in kelvin of ImageBloom's temperature slider.
float MP_ImageBloomKelvin(float slider);

// --- sharpening (3 x 3 neighbourhood of the luminance plane) ----------------------------------------------
int MP_calcPixelSharpen(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelSubSharpen(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
void MP_calcSharpenRowsFull(TaskFuncParams t);
void MP_calcSharpenRowsFast(TaskFuncParams t);
void MP_calcSubSharpenRowsFull(TaskFuncParams t);
void MP_calcSubSharpenRowsFast(TaskFuncParams t);

// --- average and median denoise (3 x 3) --------------------------------------------------------------------
int MP_calcPixelDeNoiseAverage(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelSubDeNoiseAverage(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                  Params* p);
int MP_calcPixelDeNoiseMedian(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
void MP_calcDeNoiseAverageRowsFull(TaskFuncParams t);
void MP_calcDeNoiseAverageRowsFast(TaskFuncParams t);
void MP_calcSubDeNoiseAverageRowsFull(TaskFuncParams t);
void MP_calcSubDeNoiseAverageRowsFast(TaskFuncParams t);
void MP_calcDeNoiseMedianRowsFull(TaskFuncParams t);
void MP_calcDeNoiseMedianRowsFast(TaskFuncParams t);
// Work table A: A[i] = (i / 65535)^(s + 0.005), s = KernelJob.fval[0].
void MP_calcDeNoiseAverageTable(TaskFuncParams t);
// The median of n (1..9) values: entry n / 2 of the sorted list. The values are reordered.
uint16_t MP_MedianOf(uint16_t* v, int n);

// --- non-local means (HD) ----------------------------------------------------------------------------------
int MP_calcPixelDeNoiseHD(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelDeNoiseLumHD(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelHDSharpen(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelHDLumSharpen(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
void MP_calcHDTables(TaskFuncParams t);
void MP_calcFloatRGBRows(TaskFuncParams t);
void MP_calcFloatRGBLRows(TaskFuncParams t);
void MP_calcDeNoiseHDRowsFull(TaskFuncParams t);
void MP_calcDeNoiseHDRowsFast(TaskFuncParams t);
void MP_calcHDSharpenRowsFull(TaskFuncParams t);
void MP_calcHDSharpenRowsFast(TaskFuncParams t);
void MP_calcDeNoiseLumHDColumnsFull(TaskFuncParams t);
void MP_calcDeNoiseLumHDColumnsFast(TaskFuncParams t);
void MP_calcHDLumSharpenColumnsFull(TaskFuncParams t);
void MP_calcHDLumSharpenColumnsFast(TaskFuncParams t);

// The derived values of an HD run: quality index (0..9), patch radius K, search radius L and the distance
// width h. hf is 0.27 for the chrominance pair and 0.09 for the luminance pair.
struct MP_HDSettings {
    int qi;
    int K;
    int L;
    float h;
};
MP_HDSettings MP_calcHDSettings(const Params* params, float hf);
// Test hook: while set, the HD tasks take the general (clipping) path for every pixel.
void MP_HDTestForceGeneralPath(bool on);
