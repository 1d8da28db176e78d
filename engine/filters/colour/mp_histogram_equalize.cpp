#include "mp_histogram_equalize.h"

#include "mp_colour_frame.h"

#include "../tone/mp_curves.h"

#include <vector>

int MP_calcPixelHistogramEqualize(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                  Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    // The strength is held to 0..1: far outside it the curve's points leave the picture's range and carry
    // every pixel to black.
    const float s = MP_SlotUnit(params->p[0][0]);
    const MP_LumWeights l = MP_ReadLumWeights(params);
    const uint32_t q[3] = {static_cast<uint32_t>(l.r * 16383.0f), static_cast<uint32_t>(l.g * 16383.0f),
                           static_cast<uint32_t>(l.b * 16383.0f)};

    // Every third pixel of every third row. Weights that sum to more than 1 could reach past the last bin;
    // such a pixel counts in the last bin, which lies outside the summed range.
    std::vector<int64_t> bins(16384, 0);
    for (int y = 0; y < height; y += 3) {
        const uint16_t* row = src + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; x += 3) {
            const uint16_t* p = row + 3 * static_cast<size_t>(x);
            const uint32_t bin = (q[0] * p[0] + q[1] * p[1] + q[2] * p[2]) >> 16;
            ++bins[bin < 16383u ? bin : 16383u];
        }
    }
    for (int i = 11; i <= 16374; ++i)
        bins[i] += bins[i - 1];
    const double total = static_cast<double>(bins[16374]);

    // Curve points: x at the even floats, y at the odd ones. Without samples in the summed range (an all-black
    // or all-white picture) the curve is the identity instead of points of 0 / 0.
    const float x[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    const int at[4] = {3276, 6553, 9830, 13107};
    const float pull[4] = {0.35f, 0.7f, 0.7f, 0.35f};
    float* c = params->p[0];
    for (int k = 0; k < 6; ++k) {
        c[2 * k] = x[k];
        c[2 * k + 1] = x[k];
    }
    if (total > 0.0) {
        for (int k = 0; k < 4; ++k) {
            const float cdf = static_cast<float>(static_cast<double>(bins[at[k]]) / total);
            c[2 * (k + 1) + 1] = x[k + 1] - (x[k + 1] - cdf) * pull[k] * s;
        }
    }
    MP_calcPixelGradationLagrange(width, height, src, dst, srcBpp, dstBpp, params);
    return 0;
}
