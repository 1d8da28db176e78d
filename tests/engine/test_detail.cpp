// Detail enhancers: radius, the lift of uniform greys, the mask curve, Oilpaint's mean, empty windows and
// ColorEnhance in place.
#include "engine/filters/tone/mp_detail.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "test_bwpoint_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace tonetest;

namespace {

class Detail : public ToneKernel {};

std::unique_ptr<Params> enhance(float curve) {
    auto p = params();
    p->lumr = 0.2125f;
    p->lumg = 0.7154f;
    p->lumb = 0.0721f;
    p->p[0][0] = 0.7f;
    p->p[1][0] = 0.6f;
    p->p[2][0] = 0.1f;
    flatCurve(p.get(), 3, curve);
    layer(p.get(), 4);
    p->cpu_loopstep_mulitplier = 14.0f;
    p->unit_kernel_multiplier = 0.02f; // a small radius keeps the test quick
    return p;
}

TEST_F(Detail, SliderZeroGivesRadiusOne) {
    auto p = params();
    p->unit_kernel_multiplier = 1.0f;
    p->cpu_loopstep_mulitplier = 14.0f;
    EXPECT_EQ(MP_calcLoopstep(0.0f, 500.0f, p.get()).radius, 1);
}

TEST_F(Detail, EnhanceLiftsUniformGreysByThePlaneTruncation) {
    const struct {
        uint16_t v;
        double factor;
    } cases[] = {{16384, 1.0054}, {32768, 1.0058}, {50000, 1.0063}, {1000, 1.0}};
    auto p = enhance(1.0f);
    for (const auto& k : cases) {
        const auto out = runCopy("MP_calcPixelEnhance", 12, 10, uniform(12, 10, k.v, k.v, k.v), p.get());
        EXPECT_NEAR(out[3 * 55] / static_cast<double>(k.v), k.factor, 0.0004) << k.v;
    }
    // The curve at 0: each channel passes through the float conversion only.
    auto z = enhance(0.0f);
    std::vector<uint16_t> src(3 * 256 * 3);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(i * 85);
    std::vector<uint16_t> out(src.size());
    ASSERT_EQ(MP_calcPixelEnhance(256, 3, src.data(), out.data(), 6, 6, z.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(out[i], through(src[i])) << i;
}

TEST_F(Detail, OilpaintKeepsUniformAndReplacesALoneBrightPixel) {
    auto p = params();
    p->p[0][0] = 0.0041f; // r = 2
    layer(p.get(), 1);
    p->unit_kernel_multiplier = 1.0f;
    p->cpu_loopstep_mulitplier = 14.0f;
    const auto flat = runCopy("MP_calcPixelOilpaint", 9, 9, uniform(9, 9, 30000, 20000, 10000), p.get());
    EXPECT_EQ(flat, uniform(9, 9, through(30000), through(20000), through(10000)));
    std::vector<uint16_t> src = uniform(9, 9, 1000, 1000, 1000);
    for (int k = 0; k < 3; ++k)
        src[(4 * 9 + 4) * 3 + k] = 60000;
    const auto out = runCopy("MP_calcPixelOilpaint", 9, 9, src, p.get());
    const long n = [&] {
        MP_Neighbourhood nb;
        const MP_RadiusStep rs = MP_calcLoopstep(p->p[0][0], 500.0f, p.get());
        nb.prepare(9, 9, rs.radius, rs.step, false, p.get());
        return nb.interiorSamples();
    }();
    EXPECT_NEAR(out[(4 * 9 + 4) * 3], (60000.0 + (n - 1) * 1000.0) / n, 2);
}

// Loop step 4 with radius 1: the windows of row 0 hold no sample; the row comes back as its source.
TEST_F(Detail, EmptyWindowsKeepTheSource) {
    const auto src = oktest::patternImage(10, 6);
    for (const char* name : {"MP_calcPixelEnhance", "MP_calcPixelArtworkEnhance", "MP_calcPixelOilpaint",
                             "MP_calcPixelColorEnhance"}) {
        auto p = params();
        p->loopstep = 4;
        p->p[0][0] = 0.001f;
        p->p[1][0] = 1.0f;
        p->p[2][0] = 0.5f;
        flatCurve(p.get(), 3, 1.0f);
        p->unit_kernel_multiplier = 1.0f;
        p->cpu_loopstep_mulitplier = 14.0f;
        const int layerSlot = std::string(name).find("Artwork") != std::string::npos ? 2
                              : std::string(name).find("Oil") != std::string::npos   ? 1
                                                                                      : 4;
        layer(p.get(), layerSlot);
        if (layerSlot == 4 && std::string(name).find("Color") != std::string::npos) {
            p->p[3][2] = p->p[3][3] = p->p[3][4] = 1.0f;
        }
        const auto out = runCopy(name, 10, 6, src, p.get());
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(out[i], through(src[i])) << name << " " << i;
    }
}

TEST_F(Detail, ColorEnhanceInPlaceEqualsSeparateBuffers) {
    auto p = params();
    p->p[0][0] = 0.01f;
    p->p[1][0] = 0.3f;
    p->p[2][0] = 0.6f;
    p->p[3][2] = 0.9f;
    p->p[3][3] = 0.5f;
    p->p[3][4] = 0.2f;
    layer(p.get(), 4);
    p->unit_kernel_multiplier = 1.0f;
    p->cpu_loopstep_mulitplier = 14.0f;
    const auto src = oktest::patternImage(33, 300);
    const auto separate = runCopy("MP_calcPixelColorEnhance", 33, 300, src, p.get());
    std::vector<uint16_t> img = src;
    ASSERT_EQ(run("MP_calcPixelColorEnhance", 33, 300, img.data(), img.data(), p.get()), 0);
    EXPECT_EQ(img, separate);
}

// A uniform area has no detail: its bilateral mean luminance is the plane value itself. Truncating a mean
// that float rounding put a hair below that value made d = -1 and, through the steep power, darkened some
// grey levels by 6 % (Detail 0.5) or to almost black (Detail 1) while their neighbours stayed: bands in
// every smooth gradient. Detail 2 (beyond the slider) is held to 1.
TEST_F(Detail, ArtworkEnhanceKeepsEveryUniformGrey) {
    for (float detail : {0.0f, 0.5f, 1.0f, 2.0f}) {
        auto p = params();
        p->lumr = 0.2125f;
        p->lumg = 0.7154f;
        p->lumb = 0.0721f;
        p->p[0][0] = 0.5f;
        p->p[1][0] = detail;
        layer(p.get(), 2);
        p->cpu_loopstep_mulitplier = 14.0f;
        p->unit_kernel_multiplier = 0.02f;
        for (int v = 1000; v < 65000; v += 997) {
            const auto out =
                runCopy("MP_calcPixelArtworkEnhance", 12, 10, uniform(12, 10, v, v, v), p.get());
            ASSERT_EQ(out[3 * 55], through(static_cast<uint16_t>(v))) << "grey " << v << ", detail " << detail;
        }
    }
}

// On a textured picture every value is the formula's: the bilateral mean luminance truncated (with a
// tolerance far below one unit, which only matters where rounding puts a whole-number mean a hair low), the
// signed powers of the differences from it, the gain applied to the colour. Rounding the mean instead moved
// about half of the textured pixels by thousands of units at a high Detail. The reference takes the window,
// the plane and the spatial weights from the engine and does the sums in double.
TEST_F(Detail, ArtworkEnhanceFollowsTheFormulaOnTexture) {
    const int W = 48, H = 36;
    std::vector<uint16_t> src(static_cast<size_t>(W) * H * 3);
    uint32_t seed = 5;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const double wave = 0.5 + 0.3 * std::sin(0.37 * x + 0.21 * y + k) * std::cos(0.13 * x - 0.29 * y);
                const double noise = static_cast<double>(seed >> 16) / 65535.0 * 0.16 - 0.08;
                src[(static_cast<size_t>(y) * W + x) * 3 + k] =
                    static_cast<uint16_t>(std::min(65535.0, std::max(0.0, (wave + noise) * 65535.0)));
            }
    for (const float detail : {0.3f, 0.9f}) {
        auto p = params();
        p->lumr = 0.2125f;
        p->lumg = 0.7154f;
        p->lumb = 0.0721f;
        p->p[0][0] = 0.03f; // radius 15 at full quality
        p->p[1][0] = detail;
        layer(p.get(), 2);
        const auto out = runCopy("MP_calcPixelArtworkEnhance", W, H, src, p.get());

        // The run left the record's quality, loop-step divisor and shape as the kernel used them.
        const MP_RadiusStep rs = MP_calcLoopstep(p->p[0][0], 500.0f, p.get());
        MP_Neighbourhood nb;
        ASSERT_EQ(nb.prepare(W, H, rs.radius, rs.step, false, p.get()), 0);
        ASSERT_GE(nb.radius, 4);
        std::vector<uint16_t> plane(static_cast<size_t>(W) * H);
        const int32_t wr = MP_LumWeight14(p->lumr), wg = MP_LumWeight14(p->lumg), wb = MP_LumWeight14(p->lumb);
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = MP_LumPlaneValue(wr, wg, wb, src[3 * i], src[3 * i + 1], src[3 * i + 2]);
        const float pw = 0.5f - detail * 0.5f + 0.001f;
        const auto Cw = [](int a) { return 1.0f / (static_cast<float>(a) * c + 0.001f); };
        const auto Aw = [pw](int a) { return static_cast<double>(std::pow(static_cast<float>(a) * c, pw)); };
        const auto Ws = [](int ky, int kx) {
            return MP_SpatialWeights[static_cast<size_t>(500 + ky) * MP_WEIGHT_TABLE_SIZE + 500 + kx];
        };
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint16_t* s = px(src, W, x, y);
                const float R = s[0] * c, G = s[1] * c, B = s[2] * c;
                const int q0 = static_cast<int>(((G * p->lumg + R * p->lumr) + B * p->lumb) * 65535.0f);
                double wsum = 0.0, lsum = 0.0;
                nb.visit(x, y, [&](int ky, int kx, int sy, int sx) {
                    const int l = plane[static_cast<size_t>(sy) * W + sx];
                    const double w = Ws(ky, kx) * Cw(std::abs(q0 - l));
                    wsum += w;
                    lsum += l * w;
                });
                const int qm = static_cast<int>(lsum / wsum + 1e-6);
                double wsum2 = 0.0, det = 0.0;
                nb.visit(x, y, [&](int ky, int kx, int sy, int sx) {
                    const int d = qm - plane[static_cast<size_t>(sy) * W + sx];
                    const double w = Ws(ky, kx) * Cw(std::abs(d));
                    wsum2 += w;
                    det += d == 0 ? 0.0 : (d < 0 ? -1.0 : 1.0) * w * Aw(std::abs(d));
                });
                const double g = det / wsum2 + 1.0;
                const double in[3] = {R, G, B};
                const uint16_t* o = px(out, W, x, y);
                for (int k = 0; k < 3; ++k) {
                    const double e = std::min(1.0, std::max(0.0, g * in[k]));
                    worst = std::max(worst, std::abs(static_cast<int>(e * 65535.0) - static_cast<int>(o[k])));
                }
            }
        EXPECT_LE(worst, 1) << "detail " << detail;
    }
}

} // namespace

