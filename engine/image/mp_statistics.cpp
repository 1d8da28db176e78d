/*
 * Measures 16-bit RGB images and turns the results into gains, scale factors, tone curves and a
 * histogram picture. The fixed-point paths fetch the engine's luminance weights through
 * fixedWeights, while the float paths use them unscaled. The public functions share a few local
 * helpers: minMax14 and averageRGB do the scanning, and buildPowerTable followed by applyTable
 * does the tone changes. The histogram picture is built from the curves of MP_CalcHistogramCurves
 * and outlined with MP_DrawLineARGB. Nothing is kept here between calls, but MP_FitToMegapixels
 * also writes the engine's preview scale.
 */
#include "mp_statistics.h"

#include "../mp_console.h"
#include "../mp_settings.h"
#include "mp_resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kInv65535 = 1.5259022e-05f; // 1/65535 in single precision
constexpr float kInv65536 = 1.0f / 65536.0f;
constexpr float kFullScale14 = 1073725440.0f; // 65535 * 16384

struct Weights8 {
    int r, g, b;
};

// Luminance weights as 8-bit (x 256) or 14-bit (x 16384) fixed point.
Weights8 fixedWeights(float scale) {
    float r, g, b;
    MP_UI_GetLuminanceWeights(&r, &g, &b);
    return {static_cast<int>(r * scale), static_cast<int>(g * scale), static_cast<int>(b * scale)};
}

// NaN fails the first comparison and so gives 0.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Float to int for values that may lie outside the int range: saturates, NaN gives 0.
inline int saturatingInt(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// Truncates a float size, so 640.7 becomes 640. Anything below 1, and NaN, gives 0, which the
// callers treat as an image without pixels.
inline int imageSize(float v) { return v >= 1.0f ? static_cast<int>(std::min(v, 2147483647.0f)) : 0; }

void minMax14(const uint16_t* image, int w, int h, bool clip, int lo, int hi, float* minimum, float* maximum) {
    // Starting values that the first accepted luminance replaces. When none is accepted they reach
    // the outputs: 2147483647 / 1073725440 is about 2.0 for the minimum, and the maximum is 0.
    int mn = 2147483647;
    int mx = 0;
    if (image && w > 0 && h > 0) {
        const Weights8 k = fixedWeights(16384.0f);
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (size_t p = 0; p < n; ++p) {
            const uint16_t* s = image + 3 * p;
            // With weights that add up to at most 16384 the sum stays within 65535 * 16384 =
            // 1,073,725,440, about half the int range.
            const int L = s[0] * k.r + s[1] * k.g + s[2] * k.b;
            if (clip) {
                // Luminances outside [lo, hi] are ignored for both extremes.
                if (L >= lo && L <= hi) {
                    mx = std::max(mx, L);
                    mn = std::min(mn, L);
                }
            } else {
                mx = std::max(mx, L);
                mn = std::min(mn, L);
            }
        }
    }
    if (minimum)
        *minimum = static_cast<float>(mn) / kFullScale14;
    if (maximum)
        *maximum = static_cast<float>(mx) / kFullScale14;
}

// Grey-world sums over the 4 x 4 grid; returns the number of samples.
int averageRGB(const uint16_t* image, int w, int h, float sums[3]) {
    sums[0] = sums[1] = sums[2] = 0.0f;
    if (!image)
        return 0;
    int n = 0;
    for (int y = 0; y < h; y += 4) {
        const uint16_t* row = image + 3 * static_cast<size_t>(y) * static_cast<size_t>(w);
        // Rows of more than 131,072 bright pixels would overflow an int.
        int64_t r = 0, g = 0, b = 0;
        for (int x = 0; x < w; x += 4) {
            r += row[3 * x];
            g += row[3 * x + 1];
            b += row[3 * x + 2];
            ++n;
        }
        sums[0] += static_cast<float>(r);
        sums[1] += static_cast<float>(g);
        sums[2] += static_cast<float>(b);
    }
    return n;
}

// Power-curve table of the record, built into `table` (65536 entries).
void buildPowerTable(const Params* params, uint16_t* table) {
    const float p0 = params->p[0][0];
    const float p1 = params->p[1][0];
    const float c = std::pow(1.5f - p1, 1.3f);
    const float d = std::pow(1.5f - p0, 1.3f);
    const float e = c * (1.0f / d);
    for (int i = 0; i < 65536; ++i) {
        // saturatingInt comes before the clamp because pow can return NaN or a value beyond the
        // int range, and a plain cast of those is undefined.
        const int v = saturatingInt(std::pow(static_cast<float>(i) * kInv65535, e) * 65535.0f);
        table[i] = static_cast<uint16_t>(std::min(65535, std::max(0, v)));
    }
}

// Each value is looked up on its own, so src and dst may be the same buffer. Sizes must not be
// negative, since they are converted to size_t unchecked; the callers test them first.
void applyTable(const uint16_t* table, const uint16_t* src, uint16_t* dst, int w, int h) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    for (size_t i = 0; i < n; ++i)
        dst[i] = table[src[i]];
}

} // namespace

// --- means and extremes ------------------------------------------------------------------------------------

float MP_UI_GetAverageLuminance(float width, float height, const uint16_t* image) {
    const int w = imageSize(width);
    const int h = imageSize(height);
    if (!image || w < 1 || h < 1)
        return 0.0f;
    const Weights8 k = fixedWeights(256.0f);
    float total = 0.0f;
    int samples = 0;
    for (int y = 0; y < h; y += 4) {
        const uint16_t* row = image + 3 * static_cast<size_t>(y) * static_cast<size_t>(w);
        int64_t sum = 0; // an int would overflow beyond 131,072 bright pixels a row
        for (int x = 0; x < w; x += 4) {
            const uint16_t* s = row + 3 * static_cast<size_t>(x);
            // The shift takes the 8-bit weight scale out again, so the sum collects luminances on
            // the 16-bit scale. One product sum is at most about 65535 * 256, far inside an int.
            sum += (s[0] * k.r + s[1] * k.g + s[2] * k.b) >> 8;
            ++samples;
        }
        total += static_cast<float>(sum) * kInv65536;
    }
    // The divisor counts whole 4 x 4 blocks; an image without one is divided by its samples instead.
    const int blocks = (h >> 2) * (w >> 2);
    const float divisor = static_cast<float>(blocks > 0 ? blocks : samples);
    return clamp01(total / divisor);
}

// Uses the unrounded float weights and visits every pixel, so it is slower than the sampled mean.
// MP_MatchBrightness measures each of its tries with it.
float MP_GetAverageLuminanceF(float width, float height, const uint16_t* image) {
    const int w = imageSize(width);
    const int h = imageSize(height);
    if (!image || w < 1 || h < 1)
        return 0.0f;
    float lr, lg, lb;
    MP_UI_GetLuminanceWeights(&lr, &lg, &lb);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    float total = 0.0f;
    for (size_t p = 0; p < n; ++p) {
        const uint16_t* s = image + 3 * p;
        total += static_cast<float>(s[0]) * lr + static_cast<float>(s[1]) * lg + static_cast<float>(s[2]) * lb;
    }
    return clamp01(total * kInv65535 / (static_cast<float>(w) * static_cast<float>(h)));
}

void MP_GetMinMaxLuminance(float width, float height, const uint16_t* image, float* minimum, float* maximum) {
    // The two zeros are placeholders: the limits are not read while clipping is off.
    minMax14(image, imageSize(width), imageSize(height), false, 0, 0, minimum, maximum);
}

void MP_GetMinMaxLuminanceClip(float fraction, float width, float height, const uint16_t* image, float* minimum,
                               float* maximum) {
    // The limits are put on the 14-bit scale of minMax14. A fraction of 0.01 gives about
    // 10,737,254 and 1,062,988,186. With a fraction above 0.5 the lower limit exceeds the upper
    // one, no pixel passes, and the outputs are those of an empty image.
    const int lo = saturatingInt(fraction * 16384.0f * 65535.0f);
    const int hi = saturatingInt((1.0f - fraction) * 16384.0f * 65535.0f);
    minMax14(image, imageSize(width), imageSize(height), true, lo, hi, minimum, maximum);
}

// --- border colour -----------------------------------------------------------------------------------------

void MP_GetBorderColor(int width, int height, const uint8_t* image, uint8_t* red, uint8_t* green, uint8_t* blue) {
    int64_t sum[3] = {0, 0, 0};
    int64_t n = 0;
    if (image && width > 0 && height > 0) {
        // Integer division makes a band empty on a side below 25 pixels, and from 250 pixels on it
        // stays at 10. A 100 x 50 image gets side bands of 4 columns and top and bottom bands of 2
        // rows.
        const int bw = std::min(10, width / 25);
        const int bh = std::min(10, height / 25);
        // The bytes are stored blue first, so index 2 goes into the red sum. Rows are taken as
        // packed, four bytes per pixel.
        auto add = [&](int x, int y) {
            const uint8_t* p = image + 4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + x);
            sum[0] += p[2];
            sum[1] += p[1];
            sum[2] += p[0];
            ++n;
        };
        // The bands are scanned at full depth but only at every 4th pixel along the edge. A corner
        // pixel such as (0, 0) is added here and again by the side bands; n counts both, so the
        // mean stays consistent.
        for (int d = 0; d < bh; ++d)
            for (int x = 0; x < width; x += 4) {
                add(x, d);
                add(x, height - bh + d);
            }
        for (int d = 0; d < bw; ++d)
            for (int y = 0; y < height; y += 4) {
                add(d, y);
                add(width - bw + d, y);
            }
    }
    // No sample (both sides below 25 pixels or no image): black.
    const uint8_t out[3] = {static_cast<uint8_t>(n ? sum[0] / n : 0), static_cast<uint8_t>(n ? sum[1] / n : 0),
                            static_cast<uint8_t>(n ? sum[2] / n : 0)};
    if (red)
        *red = out[0];
    if (green)
        *green = out[1];
    if (blue)
        *blue = out[2];
}

// --- colour temperature, grey world and white value --------------------------------------------------------

void MP_ColorTemperatureToRGB(float kelvin, float* red, float* green, float* blue) {
    const float a = static_cast<float>(std::pow(static_cast<double>(kelvin), -1.5));
    const float b = std::log(kelvin);
    float c[3];
    c[0] = kelvin >= 800.0f ? a * 56100000.0f + 148.0f : b * 36.09f - 2204.0f;
    c[1] = kelvin > 6500.0f ? a * 35200000.0f + 184.0f : b * 100.04f - 623.6f;
    c[2] = b * 194.18f - 1448.6f;
    float out[3];
    for (int i = 0; i < 3; ++i) {
        // The clamp also absorbs the infinities of 0 kelvin and a NaN temperature: both end as 0
        // in every channel.
        const float v = c[i] > 0.0f ? (c[i] < 255.0f ? c[i] : 255.0f) : 0.0f;
        const double q = static_cast<double>(v) / 255.0;
        out[i] = static_cast<float>(q * q);
    }
    if (red)
        *red = out[0];
    if (green)
        *green = out[1];
    if (blue)
        *blue = out[2];
}

void MP_GetAverageRGB(float width, float height, const uint16_t* image, float* red, float* green, float* blue) {
    float sums[3];
    const int n = averageRGB(image, imageSize(width), imageSize(height), sums);
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = n > 0 ? sums[i] * kInv65535 / static_cast<float>(n) : 0.0f;
    if (red)
        *red = out[0];
    if (green)
        *green = out[1];
    if (blue)
        *blue = out[2];
}

void MP_GetWhiteValue(float temperature, float width, float height, const uint16_t* image, float* red, float* green,
                      float* blue) {
    float out[3];
    // A negative temperature is the request to measure the image. NaN is sent to the temperature
    // formula on purpose, where the clamp turns it into gains of 0.
    if (temperature >= 0.0f || temperature != temperature) {
        MP_ColorTemperatureToRGB(temperature, &out[0], &out[1], &out[2]);
    } else {
        float sums[3];
        const int n = averageRGB(image, imageSize(width), imageSize(height), sums);
        for (int i = 0; i < 3; ++i) {
            // Without a sample there is no colour cast to correct: neutral gains.
            const float avg = n > 0 ? sums[i] * kInv65535 / static_cast<float>(n) : 1.0f;
            // Squared just as MP_ColorTemperatureToRGB squares its channels, so both branches
            // return the same kind of gain.
            out[i] = avg * avg;
        }
    }
    if (red)
        *red = out[0];
    if (green)
        *green = out[1];
    if (blue)
        *blue = out[2];
}

// --- megapixel fit -----------------------------------------------------------------------------------------

void MP_FitToMegapixels(float width, float height, float megapixels, float* outWidth, float* outHeight,
                        float* outFactor) {
    float w = width;
    float h = height;
    float f = 1.0f;
    const float budget = megapixels * 1000000.0f;
    // The first pass runs with f = 1 and changes nothing; each later one shrinks both sides by
    // another 0.001 of the original size. For 6000 x 4000 and 12 megapixels it stops near 0.707,
    // at about 4242 x 2828. The lower bound on f ends the loop for a budget that cannot be met.
    while (w * h > budget && f >= 0.02f) {
        w = f * width;
        h = f * height;
        f -= 0.001f;
    }
    // Taken from the width because f has already been lowered one step beyond the size that was
    // accepted. An image that fitted from the start gives exactly 1.
    const float factor = width != 0.0f ? w / width : 1.0f;
    if (outWidth)
        *outWidth = static_cast<float>(saturatingInt(w));
    if (outHeight)
        *outHeight = static_cast<float>(saturatingInt(h));
    if (outFactor)
        *outFactor = factor;
    // This happens on every call, even when all output pointers are null, so calling this just to
    // query a size still changes the preview scale.
    MP_UI_SetPreviewScale(clamp01(factor));
}

// --- noise estimate ----------------------------------------------------------------------------------------

float MP_EstimateNoise(int width, int height, const uint16_t* image, int step) {
    if (!image)
        return 0.0f;
    const int s = std::max(1, step);
    const double start = MP_TimeNow();
    float total = 0.0f;
    const size_t rowValues = 3 * static_cast<size_t>(std::max(0, width));
    // Both loops leave out the outermost pixels so that the 3 x 3 window stays inside the image.
    for (int y = 1; y < height - 1; y += s) {
        const uint16_t* up = image + static_cast<size_t>(y - 1) * rowValues;
        const uint16_t* mid = up + rowValues;
        const uint16_t* down = mid + rowValues;
        for (int x = 1; x < width - 1; x += s) {
            // The three channels are added before the absolute value is taken, and the factor
            // 0.33333 below averages them. A value 100 above flat surroundings in one channel
            // contributes 4 * 100 = 400.
            int o = 0;
            for (int c = 0; c < 3; ++c) {
                const int l = 3 * (x - 1) + c, m = 3 * x + c, r = 3 * (x + 1) + c;
                o += up[l] - 2 * up[m] + up[r] - 2 * mid[l] + 4 * mid[m] - 2 * mid[r] + down[l] - 2 * down[m] +
                     down[r];
            }
            total += static_cast<float>(std::abs(o));
        }
    }
    // The factor 6 is the root of the kernel's summed squares (4 * 1 + 4 * 4 + 16 = 36), which is
    // how much it amplifies independent noise. The sqrt(pi / 2) below turns the mean absolute
    // value of a normal distribution into its standard deviation.
    const int denominator = (((width - 2) / s) - 2) * (((height - 2) / s) - 2) * 6;
    // Too small an image to measure: no noise rather than a division by zero or a negative count.
    const float sigma = denominator > 0 ? std::sqrt(3.14159265f / 2.0f) * (total * 0.33333f * kInv65535) /
                                              static_cast<float>(denominator)
                                        : 0.0f;
    if (MP_UI_GetPlayback() != 1)
        MP_Console("%11.4f ms Estimate DeNoise - %f\r\n", MP_TimeSince(start), static_cast<double>(sigma));
    return sigma * 10.0f;
}

// --- line and histogram ------------------------------------------------------------------------------------

int MP_DrawLineARGB(uint32_t* image, int stride, int width, int height, float x0, float y0, float x1, float y1,
                    int red, int green, int blue) {
    if (!image)
        return -2;
    float dx = x1 - x0;
    float dy = y1 - y0;
    // A zero or NaN length is replaced by 1, which avoids dividing by zero; a line whose ends
    // coincide then has no direction and plots its start point.
    float L = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    if (!(L > 0.0f))
        L = 1.0f;
    dx /= L;
    dy /= L;
    // The points lie one pixel apart along the line, and their number is capped at the image
    // height. The cap also keeps an infinite length from being cast to int.
    const int n = L < static_cast<float>(height) ? static_cast<int>(L) : height;
    const uint32_t colour = 0xFF000000u | (static_cast<uint32_t>(red & 0xFF) << 16) |
                            (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) + 0.5f;
        const int px = saturatingInt(t * dx + x0);
        const int py = saturatingInt(t * dy + y0);
        if (px >= 0 && px < width && py >= 0 && py < height)
            image[static_cast<size_t>(py) * static_cast<size_t>(stride) + static_cast<size_t>(px)] = colour;
    }
    return 0;
}

int MP_CalcHistogramCurves(const uint16_t* image, int imageWidth, int imageHeight, int N, int* const curves[4],
                           int* tmp, int cumulative) {
    if (!image || N < 1)
        return 0;
    // Counting over a sparse grid.
    const int rowStep = std::max(4, imageHeight / 150);
    const int colStep = std::max(4, imageWidth / 150);
    const size_t rowValues = 3 * static_cast<size_t>(std::max(0, imageWidth));
    // Below this limit N * 65535 fits an int, and a 16-bit value shifted down by 16 can reach at
    // most bin N - 1. With N = 256, 32768 falls into bin 128 and 65535 into bin 255. Larger N uses
    // floats, where rounding could reach N, hence the clamp in bin.
    if (N < 16384) {
        const Weights8 k = fixedWeights(256.0f);
        for (int y = 0; y < imageHeight; y += rowStep) {
            const uint16_t* row = image + static_cast<size_t>(y) * rowValues;
            for (int x = 0; x < imageWidth; x += colStep) {
                const int R = row[3 * x], G = row[3 * x + 1], B = row[3 * x + 2];
                const int lum = (R * k.r + G * k.g + B * k.b) >> 8;
                ++curves[0][(N * R) >> 16];
                ++curves[1][(N * G) >> 16];
                ++curves[2][(N * B) >> 16];
                // Luminance is widened and clamped, unlike the channels, because its range depends
                // on the engine's weights.
                ++curves[3][std::min(N - 1, std::max(0, static_cast<int>((static_cast<int64_t>(N) * lum) >> 16)))];
            }
        }
    } else {
        float lr, lg, lb;
        MP_UI_GetLuminanceWeights(&lr, &lg, &lb);
        const float fN = static_cast<float>(N);
        auto bin = [N](float v) { return std::min(N - 1, std::max(0, static_cast<int>(v))); };
        for (int y = 0; y < imageHeight; y += rowStep) {
            const uint16_t* row = image + static_cast<size_t>(y) * rowValues;
            for (int x = 0; x < imageWidth; x += colStep) {
                const float R = row[3 * x] * kInv65536, G = row[3 * x + 1] * kInv65536, B = row[3 * x + 2] * kInv65536;
                ++curves[0][bin(fN * R)];
                ++curves[1][bin(fN * G)];
                ++curves[2][bin(fN * B)];
                ++curves[3][bin(fN * (R * lr + G * lg + B * lb))];
            }
        }
    }

    // Smoothing (from 50 bins on), scaled by 64.
    int r = 0;
    if (N >= 50) {
        r = std::max(1, N / 150);
        for (int a = 0; a < 4; ++a) {
            int* v = curves[a];
            for (int i = 0; i < N; ++i) {
                // Indices beyond the ends repeat the outermost bin, so each window has 2r + 1
                // terms. The factor 64 preserves detail in the integer division: with r = 1 a lone
                // count of 1 becomes 21 in three bins instead of vanishing.
                int64_t s = 0;
                for (int k = -r; k <= r; ++k)
                    s += 64 * static_cast<int64_t>(v[std::min(N - 1, std::max(0, i + k))]);
                tmp[i] = static_cast<int>(s / (2 * r + 1));
            }
            // The window still needs the unsmoothed values to its left, so results go to tmp and
            // are copied back only once the curve is complete.
            std::memcpy(v, tmp, sizeof(int) * static_cast<size_t>(N));
        }
    }
    if (cumulative)
        for (int a = 0; a < 4; ++a)
            for (int i = 1; i < N; ++i)
                curves[a][i] += curves[a][i - 1];
    return r;
}

int MP_UI_calcHistogram(const uint16_t* image, uint32_t* out, int outStride, int imageWidth, int imageHeight,
                        int histogramWidth, int histogramHeight, int luminance, int red, int green, int blue,
                        int cumulative) {
    if (!image || !out)
        return -2;
    const int N = histogramWidth;
    const int M = histogramHeight;
    if (N < 1 || M < 1)
        return 0;
    // Arrays: red, green, blue, luminance and one temporary, each N + 1 entries. All entries start at 0, so
    // the extra entry that the scale may read for very narrow histograms is defined.
    int* arr[5] = {};
    for (auto& a : arr) {
        a = static_cast<int*>(std::calloc(static_cast<size_t>(N) + 1, sizeof(int)));
        if (!a) {
            for (auto& f : arr)
                std::free(f);
            return -1;
        }
    }
    // This order is shared by the flags, the tops and the outline colours below, so a change here
    // must be made in all of them. The parameters list luminance first, but here it comes last.
    int* const bins[4] = {arr[0], arr[1], arr[2], arr[3]}; // red, green, blue, luminance
    const bool active[4] = {red != 0, green != 0, blue != 0, luminance != 0};
    const int r = MP_CalcHistogramCurves(image, imageWidth, imageHeight, N, bins, arr[4], cumulative);

    // Scale: the largest value of the active curves, ignoring the outermost bins.
    int m = 1;
    // Smoothing spreads an outermost bin over its r neighbours, so the search starts one bin
    // further in. For N = 600, r is 4 and bins 5 to 594 count. A spike of clipped black or white
    // then does not flatten the rest of the curve.
    int first = r + 1;
    int last = N - r - 2;
    if (first > last)
        last = first;
    for (int a = 0; a < 4; ++a)
        if (active[a])
            for (int i = first; i <= last; ++i)
                m = std::max(m, bins[a][i]);

    // Background and dotted grid.
    const uint32_t background = 0xFF202020u;
    const uint32_t gridColour = 0xFF606060u;
    for (int y = 0; y < M; ++y)
        std::fill(out + static_cast<size_t>(y) * static_cast<size_t>(outStride),
                  out + static_cast<size_t>(y) * static_cast<size_t>(outStride) + N, background);
    // A spacing of 0, for a side below 5 pixels, would never advance the loops, so those lines are
    // left out. The horizontal lines are counted from the bottom: M = 200 puts them at rows 199,
    // 159, 119, 79 and 39.
    const int d = static_cast<int>(M / 5.0);
    const int e = static_cast<int>(N / 5.0);
    if (d > 0)
        for (int y = M - 1; y >= 0; y -= d)
            for (int x = 0; x < N; x += 2)
                out[static_cast<size_t>(y) * static_cast<size_t>(outStride) + x] = gridColour;
    if (e > 0)
        for (int x = 0; x < N; x += e)
            for (int y = 0; y < M; y += 2)
                out[static_cast<size_t>(y) * static_cast<size_t>(outStride) + x] = gridColour;

    // Areas under the curves.
    const float fM = static_cast<float>(M);
    const float fm = static_cast<float>(m);
    // First row of the filled area. With M = 200, a bin at half the maximum gives row 100. An
    // inactive curve gives M, an empty area. Bins left out of the scale may exceed m and give a
    // negative row, which is why the loops below start at max(0, ...).
    auto top = [&](int a, int i) {
        return active[a] ? M - saturatingInt(static_cast<float>(bins[a][i]) / fm * fM) : M;
    };
    for (int i = 0; i < N; ++i) {
        // The fill brightens from left to right with the tone of the bin: for N = 256, bin 128
        // gets 127.
        const int F = static_cast<int>(static_cast<float>(i) / static_cast<float>(N) * 255.0f);
        const int t[4] = {top(0, i), top(1, i), top(2, i), top(3, i)};
        int tMin = M;
        for (int a = 0; a < 4; ++a)
            if (active[a])
                tMin = std::min(tMin, t[a]);
        const int tL = t[3];
        // Above the luminance curve each active channel adds its own colour to the pixel already
        // there, so overlaps mix and the grid shows through. Without luminance tL is M and this
        // runs down to the bottom.
        for (int y = std::max(0, tMin); y < std::max(0, tL); ++y) {
            uint32_t& px = out[static_cast<size_t>(y) * static_cast<size_t>(outStride) + i];
            int ch[3] = {static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
                         static_cast<int>(px & 0xFF)};
            for (int c = 0; c < 3; ++c)
                if (active[c] && t[c] < y)
                    ch[c] = std::min(255, ch[c] + F);
            px = 0xFF000000u | (static_cast<uint32_t>(ch[0]) << 16) | (static_cast<uint32_t>(ch[1]) << 8) |
                 static_cast<uint32_t>(ch[2]);
        }
        const uint32_t grey = 0xFF000000u | (static_cast<uint32_t>(F) * 0x010101u);
        // Under the luminance curve grey replaces everything, grid included.
        for (int y = std::max(0, tL); y < M; ++y)
            out[static_cast<size_t>(y) * static_cast<size_t>(outStride) + i] = grey;
    }

    // Outlines.
    static const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Subtracting 0.9 before truncation moves the outline down a little: a full bin lands on row
    // 1. An empty bin lands on row M, just outside the picture, so MP_DrawLineARGB draws no base
    // line for empty stretches.
    auto outlineY = [&](int a, int i) {
        return static_cast<float>(M - saturatingInt(static_cast<float>(bins[a][i]) / fm * fM - 0.9f));
    };
    for (int i = 0; i + 1 < N; ++i)
        for (int a = 0; a < 4; ++a)
            if (active[a])
                MP_DrawLineARGB(out, outStride, N, M, static_cast<float>(i), outlineY(a, i), static_cast<float>(i + 1),
                                outlineY(a, i + 1), colours[a][0], colours[a][1], colours[a][2]);

    for (auto& a : arr)
        std::free(a);
    return 0;
}

// --- power curve and brightness matching -------------------------------------------------------------------

int MP_ApplyPowerCurve(int width, int height, const uint16_t* src, uint16_t* dst, int, int, const Params* params) {
    if (!src || !dst || !params)
        return -2;
    auto* table = static_cast<uint16_t*>(std::malloc(65536 * sizeof(uint16_t)));
    if (!table)
        return -1;
    // The table has an entry for every possible 16-bit value, so the lookups need no range check.
    buildPowerTable(params, table);
    if (width > 0 && height > 0)
        applyTable(table, src, dst, width, height);
    std::free(table);
    return 0;
}

// Searches for the curve by bisection on a reduced copy of image 2 and touches the full images
// only once, at the end. An empty image 2, or a current value already within 0.001 of the target,
// returns 0 with both images unchanged.
int MP_MatchBrightness(int width1, int height1, int width2, int height2, float current, float target,
                       uint16_t* image1, const uint16_t*, uint16_t* image2, const uint16_t*) {
    if (!image1 || !image2)
        return -2;
    if (width2 < 1 || height2 < 1)
        return 0;
    const int qw = std::max(2, width2 / 4);
    const int qh = std::max(2, height2 / 4);
    const size_t values = static_cast<size_t>(qw) * static_cast<size_t>(qh) * 3;
    auto* quarter = static_cast<uint16_t*>(std::malloc(values * sizeof(uint16_t)));
    auto* work = static_cast<uint16_t*>(std::malloc(values * sizeof(uint16_t)));
    auto* table = static_cast<uint16_t*>(std::malloc(65536 * sizeof(uint16_t)));
    auto* params = static_cast<Params*>(std::calloc(1, sizeof(Params)));
    // Every buffer is taken before the search, so a refusal leaves both images as they were.
    if (!quarter || !work || !table || !params) {
        std::free(quarter);
        std::free(work);
        std::free(table);
        std::free(params);
        return -1;
    }
    MP_UI_zoomPreviewPicture(static_cast<float>(qw), static_cast<float>(qh), static_cast<float>(qw),
                             static_cast<float>(width2), static_cast<float>(height2), 0.0f, 0.0f,
                             static_cast<float>(width2), static_cast<float>(height2), image2, quarter);

    // The starting best is no change at all, so a try is kept only if it comes nearer to the
    // target than current does.
    float bestU = 0.5f;
    float bestV = current;
    // l is the distance of u from 0.5 in steps of 1/128, and h is the step by which it moves next.
    // As h goes 64, 32, 16 and so on down to 0, there are at most 7 tries. l stays within 1..127,
    // which keeps u below 1.5, where the base of the power curve would reach 0.
    int h = 64;
    int l = 64;
    double D = std::fabs(static_cast<double>(current) - static_cast<double>(target));
    while (D > 0.001) {
        // Each try starts from the untouched copy, otherwise the curves would add up.
        std::memcpy(work, quarter, values * sizeof(uint16_t));
        float u = 0.5f;
        if (target > current)
            u = 0.5f + static_cast<float>(l) / 128.0f;
        else if (current > target)
            u = 0.5f - static_cast<float>(l) / 128.0f;
        std::memset(params, 0, sizeof(Params));
        params->p[0][0] = 0.5f;
        params->p[1][0] = u;
        buildPowerTable(params, table);
        applyTable(table, work, work, qw, qh);
        const float v = MP_GetAverageLuminanceF(static_cast<float>(qw), static_cast<float>(qh), work);
        D = std::fabs(static_cast<double>(v) - static_cast<double>(target));
        if (std::fabs(static_cast<double>(bestV) - static_cast<double>(target)) > D) {
            bestU = u;
            bestV = v;
        }
        // h still has the sign of the last try, hence abs before halving.
        h = (std::abs(h) == 1) ? 0 : std::abs(h) / 2;
        if (target <= v)
            h = -h; // the try was too bright
        // When brightening, a larger l means brighter; when darkening, it means darker, so the
        // step is reversed. Raising the brightness starts at l = 64, u = 1.0; if that is too
        // bright, l becomes 32 and u 0.75, if too dark, 96 and 1.25.
        l = (current <= target) ? l + h : l - h;
        if (h == 0)
            break;
    }
    // The exact comparison works because each try has l of at least 1 and so never yields 0.5
    // itself. The table must be rebuilt, since it holds the last try, not necessarily the best
    // one.
    if (bestU != 0.5f) {
        std::memset(params, 0, sizeof(Params));
        params->p[0][0] = 0.5f;
        params->p[1][0] = bestU;
        buildPowerTable(params, table);
        if (width1 > 0 && height1 > 0)
            applyTable(table, image1, image1, width1, height1);
        applyTable(table, image2, image2, width2, height2);
    }
    std::free(quarter);
    std::free(work);
    std::free(table);
    std::free(params);
    return 0;
}
