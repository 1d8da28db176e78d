// Painterly regions: the colour fill of Painting, the luminance growth of Oelbild with its wax relief.
#include "test_noise_support.h"

#include "engine/filters/colour/mp_painting.h"
#include "engine/filters/relief/mp_relief.h"
#include "engine/mp_progress.h"
#include "engine/mp_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace noisetest;

namespace {

// The panorama switch, the relief recorder and the progress hook live in the engine, outside the
// fixture object, so they would carry over from one test to the next. SetUp and TearDown both
// clear the panorama switch; the two hooks are set inside single tests and cleared only in
// TearDown.
class Painting : public testing::Test {
protected:
    void SetUp() override {
        colourtest::initEngine(2);
        MP_UI_SetPanoramaMode(0);
    }
    // Runs after a failed ASSERT too, so a test that stops halfway leaves neither a hook nor
    // panorama mode behind.
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_OelbildSetReliefRecorder(nullptr);
        MP_SetProgressHook(nullptr);
    }
};

// Two sliders fill slots 0 and 1, so the layer goes into slot 2. The tolerance grows with sharp: 0
// lets only equal colours join.
std::unique_ptr<Params> paintingParams(float brush, float sharp) {
    auto p = params();
    p->p[0][0] = brush;
    p->p[1][0] = sharp;
    setLayer(*p, 2, 0, 100);
    return p;
}

// Four slider slots here, so the layer sits in slot 4 and a mask in slot 5. The sharpness is slot
// 2, not slot 1 as for Painting.
std::unique_ptr<Params> oelbildParams(float sharp) {
    auto p = params();
    p->p[0][0] = 0.2f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = sharp;
    p->p[3][0] = 0.2f;
    p->p[3][1] = 0.2f;
    setLayer(*p, 4, 0, 100);
    return p;
}

// The C++ standard fixes the output of mt19937, so a seed gives the same picture on every
// platform. Each sample is the low 16 bits of one draw.
Image randomImage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Image img(static_cast<size_t>(w) * h * 3);
    for (auto& v : img)
        v = static_cast<uint16_t>(rng() & 0xFFFF);
    return img;
}

// The split is at w / 2 rounded down: 31 columns give 15 left and 16 right. Equal values give a
// uniform picture.
Image halves(int w, int h, uint16_t left, uint16_t right) {
    Image img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::fill(px(img, w, x, y), px(img, w, x, y) + 3, x < w / 2 ? left : right);
    return img;
}

// The kernel gets a copy, so the caller can still compare the result with src. The check is an
// EXPECT because ASSERT needs a function returning void.
Image runPainting(const char* name, int w, int h, const Image& src, Params* p) {
    Image in = src, out(src.size());
    EXPECT_EQ(cpu(name, w, h, in, out, p), 0);
    return out;
}

// The two pointers are kept only to be compared with the caller's buffers. The record and the
// picture are copied, because the relief goes on to overwrite the picture in place.
struct ReliefCall {
    int calls = 0;
    int w = 0, h = 0;
    const uint16_t* src = nullptr;
    const uint16_t* dst = nullptr;
    Params record{};
    Image painted;
};
// The recorder has no argument for caller data, so it reports through this global; a test resets
// it before its run.
ReliefCall gRelief;

void recordRelief(int w, int h, const uint16_t* src, const uint16_t* dst, const Params* p) {
    ++gRelief.calls;
    gRelief.w = w;
    gRelief.h = h;
    gRelief.src = src;
    gRelief.dst = dst;
    gRelief.record = *p;
    // This copy must be made during the call: dst still holds the painted picture here, and the
    // relief's result afterwards.
    gRelief.painted.assign(dst, dst + static_cast<size_t>(w) * h * 3);
}

// Step and value of each report in order of arrival; cleared by the test before its run.
std::vector<std::pair<int, float>> gProgress;
void recordProgress(int step, float value) { gProgress.emplace_back(step, value); }

} // namespace

// With sharpness 0 the tolerance is 0 and random neighbours stay apart, so each mean is the pixel
// itself, give or take rounding. The second run uses a uniform picture, where any tolerance would
// join everything: 31 * 22 = 682 regions can then come only from the brush.
TEST_F(Painting, SharpnessZeroKeepsThePictureAndBrushZeroMakesSinglePixelRegions) {
    const int w = 31, h = 22;
    const Image src = randomImage(w, h, 3);
    Image out = runPainting("MP_calcPixelPainting", w, h, src, paintingParams(0.5f, 0.0f).get());
    EXPECT_LE(maxDiff(out, src), 1);

    runPainting("MP_calcPixelPainting", w, h, halves(w, h, 100, 100), paintingParams(0.0f, 0.5f).get());
    EXPECT_EQ(MP_PaintingLastRun().regions, w * h);
}

TEST_F(Painting, HalvesJoinOnlyWithinTheTolerance) {
    const int w = 16, h = 10;
    // Default "Schärfe": tol0 = 0.5 * 0.6 * 65535 = 19660.
    const Image apart = halves(w, h, 10000, 40000);
    // The halves differ by 30000, more than 19660, so each keeps its own mean, which is its own
    // colour.
    EXPECT_LE(maxDiff(runPainting("MP_calcPixelPainting", w, h, apart, paintingParams(0.5f, 0.5f).get()), apart), 1);
    const Image near = halves(w, h, 20000, 21000);
    Image mixed = runPainting("MP_calcPixelPainting", w, h, near, paintingParams(0.5f, 0.5f).get());
    // A difference of 1000 is within the tolerance. Both halves have 8 columns, so the shared mean
    // is (20000 + 21000) / 2 = 20500, found at both far corners.
    EXPECT_EQ(MP_PaintingLastRun().regions, 1);
    EXPECT_NEAR(px(mixed, w, 0, 0)[0], 20500, 1);
    EXPECT_NEAR(px(mixed, w, w - 1, h - 1)[0], 20500, 1);
}

TEST_F(Painting, UniformPicturesStayWithinOneUnit) {
    // The largest regions at the default brush: float sums would drift tens of units.
    const int w = 3000, h = 2000;
    // A float counts whole numbers exactly only up to 16777216, which a sum of 51234s passes after
    // 328 pixels.
    const Image src = colourtest::uniformImage(w, h, 51234, 20345, 7777);
    Image out = runPainting("MP_calcPixelPainting", w, h, src, paintingParams(0.5f, 0.5f).get());
    EXPECT_LE(maxDiff(out, src), 1);
    const Image one = colourtest::uniformImage(1, 1, 40000, 12345, 65535);
    for (const char* name : {"MP_calcPixelPainting", "MP_calcPixelOelbild"}) {
        // The two kernels read their layer from different slots, so each needs its own parameter
        // set.
        auto p = std::strcmp(name, "MP_calcPixelPainting") == 0 ? paintingParams(0.5f, 0.5f) : oelbildParams(0.3f);
        Image o = runPainting(name, 1, 1, one, p.get());
        EXPECT_EQ(MP_PaintingLastRun().regions, 1) << name;
        // Only Painting is compared with its source: Oelbild's picture has been through the relief
        // as well.
        if (std::strcmp(name, "MP_calcPixelPainting") == 0) {
            EXPECT_LE(maxDiff(o, one), 1);
        }
    }
}

// A uniform picture never stops the fill by colour, so only the depth limit holds the stack down.
// The bound comes from the brush, not from the 24 million pixels.
TEST_F(Painting, LargeUniformPictureKeepsItsStacksBounded) {
    const int w = 6000, h = 4000;
    const Image src = colourtest::uniformImage(w, h, 30000, 30000, 30000);
    for (float brush : {1.0f}) {
        auto p = paintingParams(brush, 0.5f);
        Image out = runPainting("MP_calcPixelPainting", w, h, src, p.get());
        // The run info describes the latest run, so it is read before another kernel call.
        const MP_PaintingRunInfo info = MP_PaintingLastRun();
        EXPECT_LE(info.peakStack, 3L * MP_PaintingDepthLimit(brush, 1.0f) + 1);
        EXPECT_LE(info.peakStack, info.stackCapacity);
        EXPECT_LE(maxDiff(out, src), 1);
    }
}

TEST_F(Painting, PanoramaRegionsCrossTheSideEdges) {
    // Column 0 and the last column differ slightly and sit apart from the middle's colour: only in panorama
    // mode do they form one region and share one mean.
    const int w = 12, h = 5;
    // At sharpness 0.1 the tolerance is 0.1 * 0.6 * 65535 = 3932: the edge columns, 500 apart, may
    // join, while the middle at 60000 is out of reach. Ten middle columns separate them unless the
    // picture wraps.
    Image src = colourtest::uniformImage(w, h, 60000, 60000, 60000);
    for (int y = 0; y < h; ++y) {
        std::fill(px(src, w, 0, y), px(src, w, 0, y) + 3, 10000);
        std::fill(px(src, w, w - 1, y), px(src, w, w - 1, y) + 3, 10500);
    }
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        Image out = runPainting("MP_calcPixelPainting", w, h, src, paintingParams(0.5f, 0.1f).get());
        if (pano) {
            // One region writes one mean, so the two edges are exactly equal, not just close.
            EXPECT_EQ(px(out, w, 0, 2)[0], px(out, w, w - 1, 2)[0]);
            EXPECT_NEAR(px(out, w, 0, 2)[0], 10250, 1);
        } else {
            EXPECT_NEAR(px(out, w, 0, 2)[0], 10000, 1);
            EXPECT_NEAR(px(out, w, w - 1, 2)[0], 10500, 1);
        }
    }
}

TEST_F(Painting, OelbildSharpnessZeroLeavesEveryRegionItsSeed) {
    const int w = 19, h = 13;
    runPainting("MP_calcPixelOelbild", w, h, randomImage(w, h, 9), oelbildParams(0.0f).get());
    EXPECT_EQ(MP_PaintingLastRun().regions, w * h);
    // Within the tolerance a smooth picture forms far fewer regions.
    runPainting("MP_calcPixelOelbild", w, h, halves(w, h, 30000, 30100), oelbildParams(0.3f).get());
    // 19 * 13 / 4 is 61 in whole numbers. The halves differ by only 100, so regions can grow
    // across the split.
    EXPECT_LT(MP_PaintingLastRun().regions, w * h / 4);
}

TEST_F(Painting, OelbildHandsItsPaintedPictureToTheReliefWithItsOwnRecord) {
    const int w = 40, h = 30;
    const Image src = randomImage(w, h, 11);
    auto p = oelbildParams(0.3f);
    // Values unlike the defaults, so they can be recognised when they turn up one slot lower, in
    // slot 3 of the relief's record.
    setLayer(*p, 4, 3, 60);
    colourtest::setMask(*p, 5, 0, colourtest::kCentreMask);
    float slot5[MP_MAX_PARAMETERSETS];
    // Copied before the run, so the comparison does not depend on what the kernel does with p. The
    // mask moves from slot 5 to slot 4 of the record.
    std::memcpy(slot5, p->p[5], sizeof slot5);
    MP_OelbildSetReliefRecorder(recordRelief);
    gRelief = ReliefCall{};
    Image in = src, out(src.size());
    ASSERT_EQ(cpu("MP_calcPixelOelbild", w, h, in, out, p.get()), 0);
    ASSERT_EQ(gRelief.calls, 1);
    // Source and destination are both the output buffer: the relief works in place.
    EXPECT_EQ(gRelief.src, out.data());
    EXPECT_EQ(gRelief.dst, out.data());
    const Params& r = gRelief.record;
    EXPECT_FLOAT_EQ(r.p[0][0], 0.2f);
    EXPECT_FLOAT_EQ(r.p[1][0], 0.5f);
    EXPECT_FLOAT_EQ(r.p[2][0], 0.41f);
    EXPECT_FLOAT_EQ(r.p[2][1], 0.41f);
    EXPECT_FLOAT_EQ(r.p[3][0], 3.0f);
    EXPECT_NEAR(r.p[3][1], 60.0f, 1e-4f);
    EXPECT_EQ(std::memcmp(r.p[4], slot5, sizeof slot5), 0);

    // The chain by hand: the painted picture through the relief kernel with that record.
    Params chain = gRelief.record;
    // Working copies, since the kernel writes the picture and takes a non-const record. The same
    // input through the same kernel must match exactly, with no tolerance.
    Image hand = gRelief.painted;
    ASSERT_EQ(MP_calcPixelWaxPaint(w, h, hand.data(), hand.data(), 6, 6, &chain), 0);
    EXPECT_EQ(hand, out);
}

TEST_F(Painting, OelbildReportsItsRingsInTheFirstHalf) {
    // 1100 columns give 551 rings, enough for a second report, while 8 rows keep the run small.
    const int w = 1100, h = 8;
    MP_SetProgressHook(recordProgress);
    gProgress.clear();
    auto p = oelbildParams(0.3f);
    Image in = randomImage(w, h, 2), out(in.size());
    // The last three arguments are the step, the start and the share of the progress bar: this run
    // covers 0.2 to 0.6.
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelOelbild", w, h, in.data(), out.data(), 6, 6, p.get(), 7, 0.2f, 0.4f), 0);
    // Rings 0 and 511 of 551, then the 75 % mark, then the relief's own reports.
    ASSERT_GE(gProgress.size(), 3u);
    EXPECT_EQ(gProgress[0].first, 7);
    EXPECT_FLOAT_EQ(gProgress[0].second, 0.2f);
    // The rings take half of the share: 511 / 551 * 0.2 + 0.2 is about 0.385, below the 0.4 where
    // that half ends. The next mark is 0.5.
    EXPECT_NEAR(gProgress[1].second, 511.0f / 551.0f * 0.4f * 0.5f + 0.2f, 1e-5f);
    EXPECT_NEAR(gProgress[2].second, 0.4f * 0.75f + 0.2f, 1e-6f);
}
