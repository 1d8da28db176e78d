// Measurements of an image and the helpers built on them: mean and extreme luminance, border colour,
// grey-world average and colour-temperature gains, megapixel fit, noise estimate, the histogram picture, the
// power curve and brightness matching. Everything runs on the caller's thread and reads the engine's
// luminance weights, preview scale and playback flag directly.
//
// Images are 16-bit RGB engine images (rows packed) unless stated otherwise; sizes given as floats are
// truncated.
#pragma once

#include "../mp_params.h"

#include <cstdint>

// Quick mean luminance 0..1 over every 4th pixel of every 4th row (8-bit fixed-point weights). 0 for a null
// image or one without pixels.
float MP_UI_GetAverageLuminance(float width, float height, const uint16_t* image);
// Exact mean luminance 0..1 over every pixel (single precision). 0 for a null image.
float MP_GetAverageLuminanceF(float width, float height, const uint16_t* image);
// Extreme luminances (14-bit fixed point, 0..1). With no pixel the minimum is about 2.0 and the maximum 0.
// Null outputs are skipped.
void MP_GetMinMaxLuminance(float width, float height, const uint16_t* image, float* minimum, float* maximum);
// The same, ignoring luminances below fraction and above 1 - fraction.
void MP_GetMinMaxLuminanceClip(float fraction, float width, float height, const uint16_t* image, float* minimum,
                               float* maximum);
// Average colour of the border bands (width / 25 and height / 25 pixels, at most 10) of a 32-bit image as a
// QImage stores it (bytes blue, green, red, alpha). Black when no pixel is sampled. Null outputs are skipped.
void MP_GetBorderColor(int width, int height, const uint8_t* image, uint8_t* red, uint8_t* green, uint8_t* blue);
// Squared channel gains of a colour temperature in kelvin. Null outputs are skipped.
void MP_ColorTemperatureToRGB(float kelvin, float* red, float* green, float* blue);
// Grey-world average colour 0..1 over every 4th pixel of every 4th row; 0 when nothing is sampled.
void MP_GetAverageRGB(float width, float height, const uint16_t* image, float* red, float* green, float* blue);
// White-point gains of the RAW development: from the temperature when it is 0 or more (or not a number),
// else the squared grey-world average; gains 1, 1, 1 when the image yields no sample.
void MP_GetWhiteValue(float temperature, float width, float height, const uint16_t* image, float* red, float* green,
                      float* blue);
// The largest size in steps of 0.1 % that fits the megapixel budget (factors down to about 0.02); also sets the
// engine's preview scale to the factor.
void MP_FitToMegapixels(float width, float height, float megapixels, float* outWidth, float* outHeight,
                        float* outFactor);
// Ten times the estimated noise standard deviation (0..1 scale), from a 3 x 3 Laplacian at every step-th pixel.
// Prints its timing line unless playback runs. 0 for an image too small to measure.
float MP_EstimateNoise(int width, int height, const uint16_t* image, int step);
// Draws a line of ARGB pixels (points outside the image are skipped). Returns 0, or -2 for a null image.
int MP_DrawLineARGB(uint32_t* image, int stride, int width, int height, float x0, float y0, float x1, float y1,
                    int red, int green, int blue);
// Draws the red, green, blue and luminance histograms of the image (the curves whose flags are set, summed
// when cumulative is set) into histogramWidth x histogramHeight ARGB pixels at the output stride. Returns 0,
// -1 when a work array cannot be allocated (nothing drawn), -2 for a null image or output.
int MP_UI_calcHistogram(const uint16_t* image, uint32_t* out, int outStride, int imageWidth, int imageHeight,
                        int histogramWidth, int histogramHeight, int luminance, int red, int green, int blue,
                        int cumulative);
// The curves MP_UI_calcHistogram draws, each array N + 1 entries and cleared by the caller: counts of a sparse
// grid of samples in N bins (red, green, blue, luminance), from 50 bins on smoothed over 2r + 1 bins and
// scaled by 64, and summed when cumulative is set. tmp is a work array of N entries. Returns r (0 unsmoothed).
int MP_CalcHistogramCurves(const uint16_t* image, int imageWidth, int imageHeight, int N, int* const curves[4],
                           int* tmp, int cumulative);
// Replaces every channel by the power curve of p[0][0] and p[1][0] of the record (p[0][0] = 0.5 and
// p[1][0] = 0.5 is the identity, p[1][0] above 0.5 brightens). dst may be src. Returns 0, -1 when its table
// cannot be allocated (nothing changed), -2 for a null pointer.
int MP_ApplyPowerCurve(int width, int height, const uint16_t* src, uint16_t* dst, int, int, const Params* params);
// Finds the power curve that brings image 2's mean luminance from current to target and applies it to both
// images in place. The pointers after image 1 and after image 2 are not read. Returns 0, -1 when a work copy
// cannot be allocated (images unchanged), -2 for a null image.
int MP_MatchBrightness(int width1, int height1, int width2, int height2, float current, float target,
                       uint16_t* image1, const uint16_t* ignored1, uint16_t* image2, const uint16_t* ignored2);
