// Detail enhancers: radius, the lift of uniform greys, the mask curve, Oilpaint's mean, empty windows and
// ColorEnhance in place.
#include "engine/filters/tone/mp_detail.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "test_bwpoint_support.h"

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
// every smooth gradient. Detail 2 (beyond the slider, a negative power): equal neighbours add nothing.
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

} // namespace

