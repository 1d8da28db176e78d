// The float import computes powf(t, e) * 65535 through a cheaper power and calls powf only near an integer
// step. Here it must give the scalar formula's integer for millions of floats spread over every binade
// from 2^-31 to 1, for every float of the top binade, for special values and for exponents inside, at the
// edges of and outside the range the shortcut is taken for.
#include "engine/image/mp_convert.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

float fromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

uint16_t scalarFormula(float x, float minimum, float range, float exponent) {
    float v = std::pow((x - minimum) / range, exponent) * 65535.0f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    return static_cast<uint16_t>(v);
}

// Imports `values` (0 and 1 first, so the range is 0..1 and t is the value itself) with the engine gamma
// `gamma` and compares every result with the scalar formula on the bitmap's values after the import's own
// clean-up. Returns the number of differing values; the first few are printed.
size_t mismatches(const std::vector<float>& values, float gamma, int tasks) {
    oktest::initEngine(tasks);
    MP_UI_SetGamma(gamma);
    const int w = 1024;
    const int h = static_cast<int>((values.size() + 2 + 3 * w - 1) / (3 * w));
    Bitmap b(FreeImage_AllocateT(FIT_RGBF, w, h, 96));
    std::vector<float> all(static_cast<size_t>(w) * h * 3, 0.5f);
    all[0] = 0.0f;
    all[1] = 1.0f;
    std::memcpy(all.data() + 2, values.data(), values.size() * sizeof(float));
    for (int y = 0; y < h; ++y)
        std::memcpy(FreeImage_GetScanLine(b.get(), y), all.data() + static_cast<size_t>(y) * w * 3,
                    sizeof(float) * w * 3);
    std::vector<uint16_t> out(all.size());
    testing::internal::CaptureStdout();
    const int r = MP_FromFreeImageFloat(w, h, b.get(), static_cast<int>(FreeImage_GetPitch(b.get())), out.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, MP_CONVERT_OK);
    const float exponent = 1.0f / gamma;
    size_t bad = 0;
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const float*>(FreeImage_GetScanLine(b.get(), y));
        const uint16_t* o = out.data() + static_cast<size_t>(h - 1 - y) * w * 3;
        for (int i = 0; i < 3 * w; ++i) {
            const uint16_t want = scalarFormula(in[i], 0.0f, 1.0f, exponent);
            if (o[i] != want && ++bad <= 5)
                ADD_FAILURE() << "gamma " << gamma << ", value " << in[i] << " (bits " << std::hex
                              << [&] { uint32_t u; std::memcpy(&u, &in[i], 4); return u; }() << std::dec
                              << "): " << o[i] << " instead of " << want;
        }
    }
    return bad;
}

TEST(FloatImportPower, EqualsTheScalarFormulaOverEveryBinade) {
    // Every 61st float from 2^-31 to 1 (about 4.3 million values, each binade and mantissa pattern), then
    // values the scalar path keeps: subnormals, -0, NaN, both infinities (+Inf becomes FLT_MAX), negatives.
    std::vector<float> values;
    for (uint32_t bits = 0x30000000u; bits <= 0x3F800000u; bits += 61)
        values.push_back(fromBits(bits));
    const float specials[] = {fromBits(1),        fromBits(0x007FFFFF), FLT_MIN,
                              -0.0f,              -1.0f,               std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),  -std::numeric_limits<float>::infinity(),
                              1.0f,               std::nextafter(1.0f, 0.0f)};
    values.insert(values.end(), std::begin(specials), std::end(specials));
    // Exponents 1/gamma: 0.25 and 4 (the edges of the shortcut), 1/2.2, 1/3, 1/1.5, 2, 1 (no power at all)
    // and 5 and 100 (outside: the scalar formula throughout).
    const float saved = MP_UI_GetGamma();
    for (float gamma : {4.0f, 0.25f, 2.2f, 3.0f, 1.5f, 0.5f, 1.0f, 0.2f, 0.01f})
        EXPECT_EQ(mismatches(values, gamma, 1), 0u) << "gamma " << gamma;
    MP_UI_SetGamma(saved);
}

TEST(FloatImportPower, EqualsTheScalarFormulaOnEveryFloatOfTheTopBinade) {
    // 0.5 .. 1: the largest results, where the margin around an integer step is widest, on several tasks.
    std::vector<float> values;
    for (uint32_t bits = 0x3F000000u; bits < 0x3F800000u; ++bits)
        values.push_back(fromBits(bits));
    const float saved = MP_UI_GetGamma();
    EXPECT_EQ(mismatches(values, 2.2f, 8), 0u);
    MP_UI_SetGamma(saved);
}

} // namespace
