// Exposure fusion: the per-pixel HDR weight kernels that turn an exposure into its weight map, the
// running-sum blur of weight maps, and the fusion of the weighted exposures into the 16-bit result, the
// 32-bit float picture of the float file formats, the false-colour map, the weight view and the
// dynamic-range figure.
#pragma once

#include "../mp_params.h"

#include <cstdint>

struct FIBITMAP;

// --- fusion ---------------------------------------------------------------------------------------------------

// Exposure entries a context holds: a series holds at most one exposure.
constexpr int HDR_MERGE_ENTRIES = 1;

// The record a caller fills (after clearing it to zero) and owns for one fusion. An entry takes part when its
// image, weight map and mask map are all set.
struct HDRMergeContext {
    int width;                                // pixels per row of every buffer
    int height;                               // rows
    uint16_t* images[HDR_MERGE_ENTRIES];      // 16-bit RGB exposure images
    uint16_t* weights[HDR_MERGE_ENTRIES];     // weight maps, one value 1..65535 per pixel
    int16_t* masks[HDR_MERGE_ENTRIES];        // mask maps, one signed value per pixel
    int synthetic[HDR_MERGE_ENTRIES];         // 1 for a synthetic exposure (carried for the caller)
    float globalWeights[HDR_MERGE_ENTRIES];   // global weight 0..1
    float luminances[HDR_MERGE_ENTRIES];      // average luminance 0..1
    uint16_t* reference;                      // the master's image (carried for the caller)
    uint16_t* output;                         // 16-bit RGB result
    uint16_t* weightView;                     // one-channel view plane of MP_MergeWeightView
    float parameters[MP_MAX_PARAMETER][MP_MAX_PARAMETERSETS]; // slots of the weight kernel's Params
    float scaling;                            // previewscalingfactor of the weight kernel's Params
    float compression;                        // "Kompression" 0..1 (carried for the caller)
    FIBITMAP* floatImage;                     // float RGB target of MP_MergeToFloat
};

// Luminance statistics of the fusion read by MP_MergeRange. Nothing in the program changes them after the
// reset, so the dynamic range comes out as 1.0.
void MP_MergeResetLumStats();
// Tests only: sets the three statistics.
void MP_MergeTestSetLumStats(float minimum, float reference, float maximum);

// The shares of n exposures of the given weights (each at least 32) in units of 1/8192: (w << 13) / S in 64
// bits, the remainder to the largest weight (the first of equal ones), so they always sum to 8192.
void MP_FusionShares(const int32_t* weights, int n, int32_t* shares);

// Fuses rows [firstRow, endRow) (limited to the image) into `output`. Returns 0 (also when `output` is not
// set: nothing to do), -1 when its row buffers cannot be allocated and -2 when no entry takes part; in both
// failures nothing is written.
int MP_MergeRows(const HDRMergeContext* ctx, int firstRow, int endRow);

// Fuses rows [firstRow, endRow) into `floatImage` (image row r into FreeImage scan line height - 1 - r),
// normalises them to 0..1 over their extremes and raises them to the engine gamma; reports progress on
// `progressStep` (none when negative). Returns 0 (also when `floatImage` is not set), -1 when its row buffers
// cannot be allocated, -2 when no entry takes part or the bitmap is not a float RGB picture of the
// context's size; in the failures nothing is written and nothing is reported. Equal extremes write the fused
// values raised to the gamma, never NaN or infinity.
int MP_MergeToFloat(HDRMergeContext* ctx, int firstRow, int endRow, int progressStep);

// The dynamic-range ratio from the luminance statistics; stores the low and high curve values (either pointer
// may be null).
double MP_MergeRange(const HDRMergeContext* ctx, float* low, float* high);

// Rows [firstRow, endRow) of `output` as a false-colour luminance map. Returns 0 (also without `output`), or
// -2 with nothing written when no entry has an image.
int MP_MergeFalseColor(const HDRMergeContext* ctx, int firstRow, int endRow);
// The 256-entry false-colour table from magenta over blue, cyan, green and yellow to red.
void MP_MergeFalseColorTable(uint16_t table[256][3]);

// Rows [firstRow, endRow) of `weightView`: each pixel's combined weight W + 2M limited to 0..65535, or 65535
// minus that with `invert`. Returns 0 (also without `output` or `weightView`: nothing written), or -2 with
// nothing written when the entry's image, weight map or mask map is missing.
int MP_MergeWeightView(const HDRMergeContext* ctx, int firstRow, int endRow, int invert);

// --- per-pixel HDR weight kernels (6-byte pixels in, one u16 weight out) ----------------------------------
// Each returns 0; the three table kernels return -1 with the destination untouched when the scratch
// buffer cannot be had.
int MP_calcPixelHDRaverage(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
int MP_calcPixelFastHDRentropy(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelFastHDRdistance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* params);
int MP_calcPixelFastHDRabsdist(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelFastHDRrgrbgb(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* params);

void MP_calcHDRaverageRows(TaskFuncParams t);
void MP_calcFastHDRentropyTable(TaskFuncParams t);
void MP_calcFastHDRabsdistTable(TaskFuncParams t);
void MP_calcFastHDRdistanceTable(TaskFuncParams t);
void MP_calcFastHDRentropyRows(TaskFuncParams t);
void MP_calcFastHDRLutRows(TaskFuncParams t);
void MP_calcFastHDRrgrbgbTables(TaskFuncParams t);
void MP_calcFastHDRrgrbgbRows(TaskFuncParams t);

// --- weight-map blur ----------------------------------------------------------------------------------------

// Box blur of a one-channel 16-bit plane, horizontal then vertical, s1 passes of radius s0 / s1 (wrapping
// horizontally in panorama mode), on the calling thread. Each pass after the first blurs the previous pass's
// result, whether or not source and destination are one plane. Returns 0 (destination untouched when the
// radius is below 1 or a slot is not a positive number; the source copied through when the plane is one
// pixel wide), -1 when the work memory cannot be had, -2 for a null buffer or record.
int MP_calcPixelHDRlinBlurHorVer(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
// The per-pass radius trunc(s0 / s1): 0 when s1 <= 0 or either slot is not finite, at most 16383.
int MP_HDRlinBlurRadius(float s0, float s1);

// Tests only: while set, the weight kernels find the scratch buffer refused and the fusion and blur row
// buffers fail to allocate.
void MP_TestFailFusionMemory(bool fail);
