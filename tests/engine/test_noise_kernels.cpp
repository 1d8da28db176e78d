// Sharpening, average and median denoise, local contrast and the non-local-means kernels.
#include "test_noise_support.h"

#include "support/engine_fixtures.h"

#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_layer.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace noisetest;

namespace {
// Runs each denoise, sharpening and contrast kernel on small pictures and compares the output with
// formulas, neutral settings or a second path that must agree. The record builders put sliders,
// curve and layer into the slots that a kernel reads, cpu() runs it, and the pixels are checked
// exactly or within a step or two. The disc tests also look at the neighbourhood shape directly,
// and the non-local-means tests at their settings and weight table. Panorama mode, the abort flag
// and the forced general path outlive a test and are reset in TearDown.
class NoiseKernels : public testing::Test {
protected:
    void SetUp() override {
        colourtest::initEngine(2);
        MP_UI_SetPanoramaMode(0);
    }
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_NoiseTestFailMemory(false);
        MP_HDTestForceGeneralPath(false);
        MP_UI_SetAbort(0);
    }
};

// Sharpen record: strength s, flat curve at 1, normal layer at 100 %.
std::unique_ptr<Params> sharpenParams(float s) {
    // Here the curve sits in slot 1 and the layer in slot 2, because there is one slider only.
    // Green alone makes the luminance plane, so tests can set the plane and the probe colour
    // independently.
    auto p = params();
    greenLuminance(*p);
    p->p[0][0] = s;
    flatCurve(*p, 1, 1.0f);
    setLayer(*p, 2, 0, 100);
    return p;
}

// A 3 x 3 image whose green channel (the plane) is `centre` in the middle and `other` in one corner and
// `rest` elsewhere; red carries a probe value that does not touch the plane.
Image probe3(uint16_t centre, uint16_t corner, uint16_t rest, uint16_t red) {
    Image img = flat(3, 3, rest);
    // i is the first value of each pixel, so red and blue both get the probe value and green keeps
    // what it has.
    for (size_t i = 0; i < img.size(); i += 3)
        img[i] = red, img[i + 2] = red;
    px(img, 3, 1, 1)[1] = centre;
    px(img, 3, 0, 0)[1] = corner;
    return img;
}
} // namespace

// The gain is read from red, which does not influence the plane. A centre above its corner is
// raised, one below it is lowered, and one between darker and brighter pixels hardly changes. In
// the last case q = 0.30518 gives 0.69482 * 0.5 + 0.5 = 0.84741.
TEST_F(NoiseKernels, SharpenGainFollowsThePlaneRange) {
    struct Case {
        uint16_t centre, corner, rest;
        float s, gain;
    };
    const Case cases[] = {
        {36000, 30000, 36000, 1.0f, 1.06686f},
        {30000, 36000, 30000, 1.0f, 0.91412f},
        {32768, 32000, 33000, 1.0f, 1.00184f},
        // Plane 0 beside brighter pixels: f = 0, gain (1 - q) * s + (1 - s) with q = 1000 * 20 / 65535.
        {0, 1000, 1000, 0.5f, (1.0f - 0.30518f) * 0.5f + 0.5f},
    };
    for (const auto& c : cases) {
        auto p = sharpenParams(c.s);
        Image src = probe3(c.centre, c.corner, c.rest, 40000), dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelSharpen", 3, 3, src, dst, p.get()), 0);
        // The tolerance is 2 steps of 40000. The largest gain gives about 42674, so no case
        // reaches the upper limit, where the ratio would no longer show the gain.
        EXPECT_NEAR(px(dst, 3, 1, 1)[0] / 40000.0f, c.gain, 5e-5f) << c.centre;
    }
}

// Column 0 has only equal neighbours unless its left one is taken from the last column. The
// brighter pixel there then lowers the gain, so the value drops in panorama mode only.
TEST_F(NoiseKernels, SharpenWrapsColumnsInPanoramaMode) {
    const int w = 5, h = 3;
    Image src = flat(w, h, 20000);
    px(src, w, w - 1, 1)[1] = 40000; // bright last column, middle row
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        auto p = sharpenParams(1.0f);
        Image dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelSharpen", w, h, src, dst, p.get()), 0);
        const uint16_t v = px(dst, w, 0, 1)[0];
        if (pano)
            EXPECT_LT(v, roundTrip(20000) - 100) << "column 0 reads column width - 1";
        else
            EXPECT_EQ(v, roundTrip(20000));
    }
}

// Intensity 0 and mask weight 0 must both return the source bits themselves, not values that went
// through float.
TEST_F(NoiseKernels, SubSharpenIdentitiesAndGain) {
    const int w = 9, h = 7;
    Image src = oktest::patternImage(w, h, 5), dst(src.size());
    auto p = params();
    p->p[0][0] = 0.0f;
    p->p[1][0] = 0.6f;
    ASSERT_EQ(cpu("MP_calcPixelSubSharpen", w, h, src, dst, p.get()), 0);
    EXPECT_EQ(dst, src) << "intensity 0 copies exactly";

    p = params();
    p->p[0][0] = 1.0f;
    colourtest::setMask(*p, 2, 0, colourtest::kZeroMask);
    ASSERT_EQ(cpu("MP_calcPixelSubSharpen", w, h, src, dst, p.get()), 0);
    EXPECT_EQ(dst, src) << "mask weight 0 copies exactly";

    Image grey = flat(4, 4, 32768), out(grey.size());
    p = params();
    greenLuminance(*p);
    p->p[0][0] = 1.0f;
    p->p[1][0] = 0.0f;
    ASSERT_EQ(cpu("MP_calcPixelSubSharpen", 4, 4, grey, out, p.get()), 0);
    // A flat grey is not returned unchanged at full intensity: 32768 * 0.998004 = 32702.6 is cut
    // to 32702.
    EXPECT_EQ(out[0], static_cast<uint16_t>(32768 * 0.998004f));
}

// Rebuilds the corner result by hand. Coordinates outside are clamped, so around (0, 0) the
// columns and rows are 0, 0 and 1, and the bright pixel is met 2 * 2 = 4 times beside five black
// samples.
TEST_F(NoiseKernels, DeNoiseAverageFlatAndCorner) {
    auto p = params();
    p->p[0][0] = 0.4f;
    flatCurve(*p, 1, 1.0f);
    setLayer(*p, 2, 0, 100);
    Image src = flat(6, 5, 41234), dst(src.size());
    ASSERT_EQ(cpu("MP_calcPixelDeNoiseAverage", 6, 5, src, dst, p.get()), 0);
    EXPECT_LE(maxDiff(src, dst), 1);

    // The corner pixel of a 3 x 3 image counts four times among the nine samples.
    Image c = flat(3, 3, 0), out(c.size());
    px(c, 3, 0, 0)[0] = px(c, 3, 0, 0)[1] = px(c, 3, 0, 0)[2] = 60000;
    ASSERT_EQ(cpu("MP_calcPixelDeNoiseAverage", 3, 3, c, out, p.get()), 0);
    const float cv = 60000 * 1.5259022e-05f;
    // The centre's luminance is formed in float, that of the samples below with 14-bit integer
    // weights. The two differ slightly for the same colour, so the centre's own distance is not
    // quite 0 and the difference has to be kept in the expected value.
    const int L0 = static_cast<int>(((p->lumg * cv + p->lumr * cv) + p->lumb * cv) * 65535.0f);
    const int wr = static_cast<int>(p->lumr * 16383), wg = static_cast<int>(p->lumg * 16383),
              wb = static_cast<int>(p->lumb * 16383);
    const int Lc = ((wr + wg + wb) * 60000) >> 14;
    // With the slider at 0.4 the exponent is 0.405; the added 0.005 keeps it above 0 when the
    // slider is 0.
    const float e = p->p[0][0] + 0.005f;
    const float v = (4 * std::pow(std::abs(L0 - Lc) * 1.5259022e-05f, e) + 5 * std::pow(L0 * 1.5259022e-05f, e)) *
                    0.11111111f;
    // 1.6954469e-06 is 1 / (9 * 65535), so the first term is the mean of nine samples weighted
    // with 1 - v and the second the unchanged pixel weighted with v. Large differences in the
    // window thus protect the pixel.
    const float want = 4 * 60000 * (1 - v) * 1.6954469e-06f + v * cv;
    EXPECT_NEAR(px(out, 3, 0, 0)[0], want * 65535.0f, 1.5f);
}

TEST_F(NoiseKernels, SubDeNoiseAverageIdentities) {
    auto p = params();
    p->p[0][0] = 0.0f;
    p->p[1][0] = 0.5f;
    Image src = oktest::patternImage(8, 6, 9), dst(src.size());
    ASSERT_EQ(cpu("MP_calcPixelSubDeNoiseAverage", 8, 6, src, dst, p.get()), 0);
    EXPECT_EQ(dst, src);
    // Bright flat: the nine-sample luminance sum exceeds 32 bits and must still be formed exactly.
    p->p[0][0] = 1.0f;
    // Nine samples of 60000 times weights that add up to about 16383 come to roughly 8.8e9, twice
    // what 32 unsigned bits hold. Both column rules are run because they gather the sum
    // differently at the edges.
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        Image bright = flat(8, 6, 60000), out(bright.size());
        ASSERT_EQ(cpu("MP_calcPixelSubDeNoiseAverage", 8, 6, bright, out, p.get()), 0);
        EXPECT_LE(maxDiff(bright, out), 1);
    }
}

// The rule of SubDeNoiseAverage written out in 64-bit integers, outside panorama mode and without masks:
// rows repeat at the top and bottom, columns outside are left out.
Image subAverageReference(const Image& src, int w, int h, const Params& p) {
    // Weights are cut, not rounded, to 14 bits. The reference has to do so as well, since the test
    // compares bits.
    auto w14 = [](float v) { return static_cast<int64_t>(v * 16383.0f); };
    const int64_t wr = w14(p.lumr), wg = w14(p.lumg), wb = w14(p.lumb);
    const float in = p.p[0][0], sc = p.p[1][0];
    const int64_t P = static_cast<int64_t>(sc * 16384.0f);
    Image out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // k counts the samples really taken: 9 inside, and 6 in column 0, because the missing
            // column is skipped while a missing row is replaced by its neighbour.
            int64_t S[3] = {0, 0, 0}, k = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sy = std::clamp(y + dy, 0, h - 1), sx = x + dx;
                    if (sx < 0 || sx >= w)
                        continue;
                    ++k;
                    for (int c = 0; c < 3; ++c)
                        S[c] += src[(static_cast<size_t>(sy) * w + sx) * 3 + c];
                }
            const uint16_t* sp = &src[(static_cast<size_t>(y) * w + x) * 3];
            const int64_t L0 = (wr * sp[0] + wg * sp[1] + wb * sp[2]) >> 14;
            // The order is part of the rule: divide by k first, then shift. Each step drops a
            // fraction, so swapping them could change the last bit.
            const int64_t Lm = ((wr * S[0] + wg * S[1] + wb * S[2]) / k) >> 14;
            // The blend is divided by k once more. On a flat area with L0 = 9000, k = 9 and P = 0
            // this gives mix = 1000, so d is 8000 and not 0.
            const int64_t mix = (((16384 - P) * L0 + P * Lm) >> 14) / k;
            const int64_t d = L0 > mix ? L0 - mix : mix - L0;
            const float inv = 1.0f / static_cast<float>(k);
            const float wd = static_cast<float>(d) * inv * 1.5259022e-05f;
            // k * a + b is 1 for any wd, because the parts for mean and pixel add up to in and the
            // rest is 1 - in. A flat colour therefore keeps its brightness, and in = 0 gives a = 0
            // and b = 1, a plain copy.
            const float a = inv * sc * (1.0f - wd) * in;
            const float b = ((1.0f - sc) * (1.0f - wd) + wd) * in + (1.0f - in);
            for (int c = 0; c < 3; ++c) {
                const float nv = static_cast<float>(S[c]) * a + static_cast<float>(sp[c]) * b;
                out[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint16_t>(nv > 0.0f ? (nv < 65535.0f ? nv : 65535.0f) : 0.0f);
            }
        }
    return out;
}

// Every width's columns (single pixels, sixteen-pixel blocks and the pieces of a long row) on pictures that
// reach the ends of the integer steps: noise over the whole range, white, and black and white stripes, with
// the usual weights, weights that sum to the largest allowed value, and scales from 0 to 1.
TEST_F(NoiseKernels, SubDeNoiseAverageFollowsItsRuleToTheBit) {
    // The reference covers neither panorama mode nor masks, so the test relies on SetUp having
    // switched panorama off and sets no mask.
    struct Weights {
        float r, g, b;
    };
    const Weights weights[] = {{0.2125f, 0.7154f, 0.0721f}, {0.33337f, 0.33337f, 0.33337f}, {0.0f, 1.0f, 0.0f}};
    // The fixed seed gives the same noise in each run, so a failing width can be reproduced.
    std::mt19937 rng(7);
    for (int w : {3, 17, 18, 35, 300, 531})
        for (int picture = 0; picture < 3; ++picture) {
            const int h = 4;
            Image src(static_cast<size_t>(w) * h * 3);
            // Stripes follow the running pixel number. Even widths therefore give vertical
            // stripes, while odd widths shift them by one column each row into a chequerboard.
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = picture == 0 ? static_cast<uint16_t>(rng()) : picture == 1 ? 65535 : ((i / 3) % 2 ? 65535 : 0);
            for (const Weights& lw : weights)
                for (float sc : {0.0f, 0.3f, 1.0f}) {
                    auto p = params();
                    p->lumr = lw.r, p->lumg = lw.g, p->lumb = lw.b;
                    p->p[0][0] = 0.8f;
                    p->p[1][0] = sc;
                    Image dst(src.size());
                    ASSERT_EQ(cpu("MP_calcPixelSubDeNoiseAverage", w, h, src, dst, p.get()), 0);
                    const Image want = subAverageReference(src, w, h, *p);
                    ASSERT_EQ(dst, want) << "width " << w << " picture " << picture << " weights " << lw.r << " scale " << sc;
                }
        }
}

// One bright pixel among samples of 100 can never be the median, wherever the window is cut by the
// border. The cases cover the middle, a top row and two corners.
TEST_F(NoiseKernels, DeNoiseMedianRemovesHotPixelsEverywhere) {
    auto p = params();
    p->p[0][0] = 1.0f;
    flatCurve(*p, 1, 1.0f);
    setLayer(*p, 2, 0, 100);
    // Interior hot pixel, and one in the top row in panorama mode (rows clip there: 6 samples).
    struct Case {
        int x, y, pano;
    };
    for (const Case c : {Case{2, 2, 0}, Case{2, 0, 1}, Case{0, 0, 0}, Case{4, 4, 1}}) {
        MP_UI_SetPanoramaMode(c.pano);
        Image src = flat(5, 5, 100), dst(src.size());
        for (int k = 0; k < 3; ++k)
            px(src, 5, c.x, c.y)[k] = 60000;
        ASSERT_EQ(cpu("MP_calcPixelDeNoiseMedian", 5, 5, src, dst, p.get()), 0);
        // The limit is 100 and not an equality, because the conversion may return a value one step
        // lower.
        EXPECT_LE(px(dst, 5, c.x, c.y)[0], 100) << c.x << "," << c.y;
    }
    // An even count has two middle values and the upper one is taken: sorted 1, 2, 3, 4 gives
    // entry 4 / 2 = 2, which is 3. That still rejects a single hot pixel among four samples.
    uint16_t corner[4] = {1, 4, 2, 3};
    EXPECT_EQ(MP_MedianOf(corner, 4), 3);
    uint16_t six[6] = {100, 60000, 100, 100, 100, 100};
    EXPECT_EQ(MP_MedianOf(six, 6), 100);
    uint16_t nine[9] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    EXPECT_EQ(MP_MedianOf(nine, 9), 5);
}

// --- local contrast ---------------------------------------------------------------------------------------

namespace {
// The defaults suit kernels with two sliders. The bloom has a third one in slot 2, so its curve
// and layer move to slots 3 and 4.
std::unique_ptr<Params> discParams(float radius, float strength, int curveSlot = 2, int layerSlot = 3) {
    auto p = params();
    p->p[0][0] = radius;
    p->p[1][0] = strength;
    flatCurve(*p, curveSlot, 1.0f);
    setLayer(*p, layerSlot, 0, 100);
    return p;
}
} // namespace

// Each kernel is run at the setting where the neighbourhood drops out, so the expected value needs
// the pixel alone.
TEST_F(NoiseKernels, LocalContrastFamilyNeutralValues) {
    const int w = 17, h = 13;
    Image src = oktest::patternImage(w, h, 21), dst(src.size());
    auto p = discParams(0.02f, 0.25f);
    ASSERT_EQ(cpu("MP_calcPixelLocalContrast", w, h, src, dst, p.get()), 0);
    for (size_t i = 0; i < src.size(); i += 3) {
        const float c[3] = {src[i] * 1.5259022e-05f, src[i + 1] * 1.5259022e-05f, src[i + 2] * 1.5259022e-05f};
        // At strength 0.25 the gain is L / (L + 0.001), close to 1 for bright pixels (0.998 at L =
        // 0.5) but clearly lower for very dark ones, and without division by 0 for black.
        const float L = c[1] * p->lumg + c[0] * p->lumr + c[2] * p->lumb;
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(dst[i + k], std::min(1.0f, L / (L + 0.001f) * c[k]) * 65535.0f, 1.0f);
    }
    // LocalContour at 0.5 and ImageBloom at strength 0 return the source up to the float conversion.
    auto contour = discParams(0.02f, 0.5f);
    ASSERT_EQ(cpu("MP_calcPixelLocalContour", w, h, src, dst, contour.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(dst[i], roundTrip(src[i]));
    auto bloom = discParams(0.02f, 0.0f, 3, 4);
    // This slider value stands for 7000 K, as the last check of the test confirms.
    bloom->p[2][0] = 0.387097f;
    ASSERT_EQ(cpu("MP_calcPixelImageBloom", w, h, src, dst, bloom.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(dst[i], roundTrip(src[i]), 1);
    EXPECT_NEAR(MP_ImageBloomKelvin(0.387097f), 7000.0f, 0.5f);
}

// Black has luminance 0, so a gain must neither lift it nor produce an invalid number. The
// channels are unsigned, so a sum of 0 means that each one is 0.
TEST_F(NoiseKernels, BlackStaysBlackAndBloomSaturates) {
    const int w = 12, h = 10;
    Image src = oktest::patternImage(w, h, 2);
    for (int k = 0; k < 3; ++k)
        px(src, w, 5, 5)[k] = 0;
    for (const char* name : {"MP_calcPixelLocalContrast", "MP_calcPixelColorContrast", "MP_calcPixelLocalContour"}) {
        auto p = discParams(0.03f, 0.9f);
        Image dst(src.size());
        ASSERT_EQ(cpu(name, w, h, src, dst, p.get()), 0);
        EXPECT_EQ(px(dst, w, 5, 5)[0] + px(dst, w, 5, 5)[1] + px(dst, w, 5, 5)[2], 0) << name;
    }
    // A strong bloom on a bright image pushes channels beyond 1: the fast task writes 65535.
    Image bright = flat(w, h, 60000), out(bright.size());
    auto bloom = discParams(0.03f, 1.0f, 3, 4);
    bloom->p[2][0] = 0.0f;
    ASSERT_EQ(cpu("MP_calcPixelImageBloom", w, h, bright, out, bloom.get()), 0);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 65535);
}

// The in-place run comes second because it overwrites the source picture that the first run has to
// read.
TEST_F(NoiseKernels, DiscKernelsInPlaceEqualSeparateBuffers) {
    const int w = 40, h = 30;
    const Image src = oktest::patternImage(w, h, 8);
    for (const char* name : {"MP_calcPixelLocalContrast", "MP_calcPixelColorContrast"}) {
        for (float v : {0.0f, 0.49f, 1.0f}) {
            // The grey conversion's settings: radius 0.15, strength 0.25 - 0.25 sqrt(v), a flat curve at 1.
            auto p = discParams(0.15f, 0.25f - 0.25f * std::sqrt(v));
            p->previewscalingfactor = 0.1f;
            Image a = src, b(src.size());
            // Copied before the first run, so both runs start from the same record.
            auto q = std::make_unique<Params>(*p);
            ASSERT_EQ(cpu(name, w, h, a, b, p.get()), 0);
            ASSERT_EQ(cpu(name, w, h, a, a, q.get()), 0);
            EXPECT_EQ(a, b) << name << " v " << v;
        }
    }
}

// The disc of a neighbourhood kernel is the one the runner builds from the kernel's margin: symmetric, its
// half-widths odd, the same whether the kernel comes through the runner or is called directly with whatever
// the record's shape held. Building it for the kernel's own rounded radius instead made rows like -73..71.
TEST_F(NoiseKernels, DiscFollowsTheMarginRule) {
    const struct {
        float slider, quality;
    } cases[] = {{0.014f, 1.0f}, {0.15f, 1.0f}, {0.2f, 0.83f}, {0.61f, 0.5f}};
    for (const auto& c : cases) {
        auto p = discParams(c.slider, 0.9f);
        p->unit_kernel_multiplier = c.quality;
        // The runner's disc: margin trunc(s0 * 500 * scale), radius trunc(margin * quality).
        Params runner = *p;
        // For slider 0.61 and quality 0.5 at scale 1: the margin is 305, and 152.5 is cut to a
        // disc of 152. Cutting twice, in this order, is what the kernel's own rule is compared
        // with.
        const int margin = static_cast<int>(c.slider * 500.0f * p->previewscalingfactor);
        const int disc = std::max(1, static_cast<int>(static_cast<float>(margin) * c.quality));
        // Fills the copy's lx table, which serves below as the expected shape. p itself never
        // receives it.
        OpenCLManager::instance()->buildRadiusTable(disc, &runner);
        EXPECT_EQ(MP_NeighbourhoodDiscRadius(p.get()), disc) << c.slider;

        // prepare must not take over these values; if it did, the comparison with the runner's
        // table would fail.
        for (int k = 0; k < MP_KERNEL_LX_SIZE; ++k)
            p->lx[k] = static_cast<int16_t>(k % 7); // a stale shape from elsewhere
        const MP_RadiusStep rs = MP_calcLoopstep(p->p[0][0], 500.0f, p.get());
        MP_Neighbourhood nb;
        ASSERT_EQ(nb.prepare(400, 400, rs.radius, rs.step, false, p.get()), 0);
        // The step rule can round its radius differently from the disc, and rows beyond the
        // smaller of the two are not visited.
        EXPECT_EQ(nb.radius, std::min(rs.radius, disc));
        for (int d = 0; d <= nb.radius; ++d) {
            // Entry 500 is the middle row, so 500 + d and 500 - d are the rows at equal distance
            // below and above it.
            ASSERT_EQ(nb.half[500 + d], nb.half[500 - d]) << c.slider << " row " << d;
            ASSERT_EQ(nb.half[500 + d], runner.lx[500 + d]) << c.slider << " row " << d;
            ASSERT_EQ(nb.half[500 + d] % 2, 1);
        }
        // An even disc radius is widened by one to stay odd: 152 gives a middle row of 153.
        EXPECT_EQ(nb.half[500], disc % 2 ? disc : disc + 1);
    }
    // Radius 75 at step 6: the middle row of an interior pixel spans -75..75, not -73..71.
    auto p = discParams(0.15f, 0.9f);
    const MP_RadiusStep rs = MP_calcLoopstep(p->p[0][0], 500.0f, p.get());
    ASSERT_EQ(rs.step, 6);
    MP_Neighbourhood nb;
    ASSERT_EQ(nb.prepare(400, 400, rs.radius, rs.step, false, p.get()), 0);
    // Both start outside the possible range, so a middle row that was never visited would fail the
    // checks as well.
    int lo = 1000, hi = -1000;
    // Pixel (200, 200) of 400 x 400 is 75 away from no border, so the row is not cut. From -75 in
    // steps of 6, 25 steps land exactly on 75.
    nb.visit(200, 200, [&](int ky, int kx, int, int) {
        if (ky == 0) {
            lo = std::min(lo, kx);
            hi = std::max(hi, kx);
        }
    });
    EXPECT_EQ(lo, -75);
    EXPECT_EQ(hi, 75);

    // Through the runner and directly (with a stale shape) LocalContrast gives the same bytes.
    const int w = 60, h = 40;
    const Image src = oktest::patternImage(w, h, 17);
    // Force mode and quality are not reset by TearDown, so they are saved here and put back at the
    // end.
    const int forced = MP_UI_GetCalcForceMode();
    const float quality = MP_UI_GetQuality();
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    for (const auto& c : cases) {
        auto direct = discParams(c.slider, 0.9f);
        auto viaRunner = discParams(c.slider, 0.9f);
        MP_UI_SetQuality(c.quality);
        // Read back from the setting and not taken from the case, so both paths work with the
        // value the runner will use.
        direct->unit_kernel_multiplier = MP_UI_GetQuality();
        for (int k = 0; k < MP_KERNEL_LX_SIZE; ++k)
            direct->lx[k] = static_cast<int16_t>(k % 5);
        Image a = src, b = src, outA(src.size()), outB(src.size());
        ASSERT_EQ(OpenCLManager::instance()->executeKernel("MP_calcPixelLocalContrast", w, h, a.data(),
                                                           outA.data(), 6, 6, viaRunner.get(), -1, 0.0f, 1.0f),
                  0);
        // The runner's record has to be read after its run. Taking over its step multiplier leaves
        // the disc shape as the one thing that could differ.
        direct->cpu_loopstep_mulitplier = viaRunner->cpu_loopstep_mulitplier;
        ASSERT_EQ(cpu("MP_calcPixelLocalContrast", w, h, b, outB, direct.get()), 0);
        EXPECT_EQ(outA, outB) << c.slider;
    }
    MP_UI_SetQuality(quality);
    MP_UI_SetCalcForceMode(forced);
}

// At strength 0.25 the result does not depend on the neighbourhood. If strength 0.9 gives the same
// row 0, the window without samples was treated as one without contrast.
TEST_F(NoiseKernels, EmptyWindowCountsAsFlat) {
    // Loop step 4 with a radius below 1: r = 1, and row 0's lattice holds no row inside the image.
    const int w = 10, h = 6;
    Image src = oktest::patternImage(w, h, 4), dst(src.size()), ref(src.size());
    auto p = discParams(0.001f, 0.9f);
    p->loopstep = 4;
    ASSERT_EQ(cpu("MP_calcPixelLocalContrast", w, h, src, dst, p.get()), 0);
    auto neutral = discParams(0.001f, 0.25f);
    neutral->loopstep = 4;
    ASSERT_EQ(cpu("MP_calcPixelLocalContrast", w, h, src, ref, neutral.get()), 0);
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(px(dst, w, x, 0)[k], px(ref, w, x, 0)[k]);
}

// --- non-local means -------------------------------------------------------------------------------------

TEST_F(NoiseKernels, HDSettingsAndTables) {
    struct Case {
        float s1;
        int K, L;
    };
    for (const Case c : {Case{0.0f, 1, 1}, Case{0.223f, 2, 3}, Case{1.0f, 3, 10}, Case{2.0f, 3, 10},
                         Case{-1.0f, 1, 1}, Case{NAN, 1, 1}}) {
        auto p = params();
        p->p[1][0] = c.s1;
        const MP_HDSettings s = MP_calcHDSettings(p.get(), 0.27f);
        EXPECT_EQ(s.K, c.K) << c.s1;
        EXPECT_EQ(s.L, c.L) << c.s1;
    }
    auto p = params();
    p->p[0][0] = 0.3f;
    // The expected values fit slider squared times the factor plus 1e-6: 0.3 * 0.3 * 0.27 +
    // 0.000001 = 0.024301. The small constant keeps h above 0 when the slider is 0.
    EXPECT_NEAR(MP_calcHDSettings(p.get(), 0.27f).h, 0.024301f, 1e-6f);
    EXPECT_NEAR(MP_calcHDSettings(p.get(), 0.09f).h, 0.008101f, 1e-6f);
    p->previewscalingfactor = 0.25f;
    EXPECT_NEAR(MP_calcHDSettings(p.get(), 0.27f).h, 0.0032566f, 1e-6f);

    p->previewscalingfactor = 1.0f;
    flatCurve(*p, 2, 1.0f);
    Image img = oktest::patternImage(4, 4, 1), out(img.size());
    // The run is needed for its side effect: it fills MP_WorkTableA, which is read next.
    ASSERT_EQ(cpu("MP_calcPixelDeNoiseHD", 4, 4, img, out, p.get()), 0);
    // The three entries lie on exp(-(i / 1592)^2): 1592 gives exp(-1) = 0.368 and twice that index
    // exp(-4) = 0.018.
    EXPECT_NEAR(MP_WorkTableA[1000], 0.674f, 0.001f);
    EXPECT_NEAR(MP_WorkTableA[1592], 0.368f, 0.001f);
    EXPECT_NEAR(MP_WorkTableA[3184], 0.018f, 0.001f);
}

// With h this small any real difference gets no weight, so all four filters must return the
// converted source.
TEST_F(NoiseKernels, HDCopiesWhereOnlyThePixelCounts) {
    const char* names[] = {"MP_calcPixelDeNoiseHD", "MP_calcPixelDeNoiseLumHD", "MP_calcPixelHDSharpen",
                           "MP_calcPixelHDLumSharpen"};
    for (const char* name : names) {
        auto p = params();
        p->p[0][0] = 0.0f; // h = 1e-6: only candidates at distance 0 count
        p->p[1][0] = 0.5f;
        flatCurve(*p, 2, 1.0f);
        setLayer(*p, 3, 0, 100);
        Image src = oktest::patternImage(11, 9, 6), dst(src.size());
        ASSERT_EQ(cpu(name, 11, 9, src, dst, p.get()), 0);
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(dst[i], roundTrip(src[i])) << name;
        // A picture of one pixel has no other candidates at all, which tests the borders and the
        // division by the sum of weights.
        Image one = {1234, 40000, 257}, o1(3);
        ASSERT_EQ(cpu(name, 1, 1, one, o1, p.get()), 0);
        EXPECT_EQ(o1, (Image{roundTrip(1234), roundTrip(40000), roundTrip(257)})) << name;
    }
}

// Compares three ways to the same picture: the shortcut, the forced general path, and the shortcut
// writing into its own source. The slider values run from the smallest windows to the largest.
TEST_F(NoiseKernels, HDShortcutMatchesGeneralPathAndRunsInPlace) {
    const int w = 48, h = 40;
    Image src = oktest::patternImage(w, h, 12);
    // The low 12 bits are kept as noise, so values lie between 30000 and 34095: similar enough for
    // neighbouring patches to be averaged.
    for (auto& v : src)
        v = static_cast<uint16_t>(30000 + (v & 0x0FFF)); // a noisy mid-grey
    const char* names[] = {"MP_calcPixelDeNoiseHD", "MP_calcPixelDeNoiseLumHD", "MP_calcPixelHDSharpen",
                           "MP_calcPixelHDLumSharpen"};
    for (const char* name : names)
        for (float q : {0.0f, 0.223f, 0.6f, 1.0f}) {
            auto make = [&] {
                auto p = params();
                p->p[0][0] = 0.5f;
                p->p[1][0] = q;
                flatCurve(*p, 2, 1.0f);
                setLayer(*p, 3, 0, 100);
                return p;
            };
            Image fast(src.size()), general(src.size()), inplace = src;
            auto p1 = make(), p2 = make(), p3 = make();
            ASSERT_EQ(cpu(name, w, h, src, fast, p1.get()), 0);
            // The switch stays on until it is cleared, so it has to go off again before the
            // in-place run, which is compared with the fast result. TearDown clears it if the run
            // between fails.
            MP_HDTestForceGeneralPath(true);
            ASSERT_EQ(cpu(name, w, h, src, general, p2.get()), 0);
            MP_HDTestForceGeneralPath(false);
            ASSERT_EQ(cpu(name, w, h, inplace, inplace, p3.get()), 0);
            // The two paths may round differently by one step, whereas the in-place run uses the
            // same path and must match exactly.
            EXPECT_LE(maxDiff(fast, general), 1) << name << " q " << q;
            EXPECT_EQ(inplace, fast) << name << " q " << q;
            // Guards the comparisons above: filters that did nothing would also agree with each
            // other.
            EXPECT_GT(maxDiff(fast, src), 100) << name << " filters";
        }
}
