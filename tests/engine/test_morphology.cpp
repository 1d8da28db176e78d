// Erode, Dilate, Doppler and RemoveArtifacts.
#include "test_noise_support.h"

#include "support/engine_fixtures.h"

#include "engine/filters/noise/mp_glow_lens.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"

#include <gtest/gtest.h>

using namespace noisetest;

namespace {
// Checks the rank filters MP_calcPixelErode, MP_calcPixelDilate and MP_calcPixelDoppler and the
// artefact remover on small synthetic pictures whose results can be worked out by hand. The
// builders fill a parameter record, a picture helper makes the input, and the kernel runs through
// cpu() or MP_RunKernelOnCPU. The artefact remover is also run in its parts, Prepare, Serial and
// Release in that order, so that tests can look into the run's buffers between the steps. Thread
// count, panorama mode, abort flag and progress hook outlive a test, so the fixture sets or resets
// them around each one.
class Morphology : public testing::Test {
protected:
    // Two threads are only the default: tests that count progress calls start the engine again
    // with their own number, because the batch size follows from it.
    void SetUp() override {
        colourtest::initEngine(2);
        MP_UI_SetPanoramaMode(0);
    }
    // This also runs after a failed ASSERT, so a test that stops half way cannot hand its panorama
    // mode or progress hook to the next one.
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_NoiseTestFailMemory(false);
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
    }
};

// Family record: quality q, sharpness s, mask curve at `curve`, normal layer at 100 %.
std::unique_ptr<Params> rankParams(float q, float s = 0.3f, float curve = 1.0f) {
    // With the curve at 1 and method 0 at 100 % the filtered colour arrives unmixed, so tests can
    // compare the output directly with the colours they put in.
    auto p = params();
    p->p[0][0] = q;
    p->p[1][0] = s;
    flatCurve(*p, 2, curve);
    setLayer(*p, 3, 0, 100);
    return p;
}

// RemoveArtifacts record: correction c, scales n, dither d, normal layer at 100 %.
std::unique_ptr<Params> artefactParams(float c, float n, float d) {
    // No mask is set here. This kernel takes its mask from slot 4, behind the three sliders and
    // the layer in slot 3, and a test that wants one adds it there.
    auto p = params();
    p->p[0][0] = c;
    p->p[1][0] = n;
    p->p[2][0] = d;
    setLayer(*p, 3, 0, 100);
    return p;
}

// All three read the record that rankParams builds, so one loop can run them with equal settings.
const char* const kFamily[] = {"MP_calcPixelErode", "MP_calcPixelDilate", "MP_calcPixelDoppler"};

// A dark field with one bright pixel at (x, y).
Image lonePixel(int w, int h, int x, int y, uint16_t dark = 8000, uint16_t bright = 50000) {
    Image img = flat(w, h, dark);
    uint16_t* p = px(img, w, x, y);
    p[0] = p[1] = p[2] = bright;
    return img;
}
} // namespace

// The square has 2 * reach + 1 pixels a side, so reach 1 is 3 x 3 and reach 10 is 21 x 21. Each
// quality runs at two preview scales and expects the same reach, which pins down that the scale
// does not shrink the square.
TEST_F(Morphology, QualityGivesThreeByThreeToTwentyOneSquareAtAnyPreviewScale) {
    const int w = 31, h = 31, c = 15;
    const Image src = lonePixel(w, h, c, c);
    struct Case {
        float q;
        int reach;
    };
    for (const Case& k : {Case{0.0f, 1}, Case{1.0f, 10}})
        for (float scale : {1.0f, 0.25f}) {
            auto p = rankParams(k.q);
            p->previewscalingfactor = scale;
            Image in = src, dst(src.size());
            ASSERT_EQ(cpu("MP_calcPixelDilate", w, h, in, dst, p.get()), 0);
            // Dilate gives the bright colour to every pixel whose square reaches it, and to no other.
            EXPECT_NEAR(px(dst, w, c + k.reach, c - k.reach)[1], 50000, 1) << k.q << " " << scale;
            // The pixel checked before this is a corner of the square, which a round neighbourhood
            // would miss. Here the first pixel beyond the side must keep the dark colour; for
            // reach 10 that is column 15 + 10 + 1 = 26, still inside the 31 columns.
            EXPECT_EQ(px(dst, w, c + k.reach + 1, c)[1], roundTrip(8000)) << k.q << " " << scale;
            EXPECT_EQ(px(dst, w, c, c + k.reach + 1)[1], roundTrip(8000)) << k.q << " " << scale;
        }
}

// Three fixed points of the family: a uniform picture has nothing to erode or spread, a lone pixel
// shows the direction of each filter, and a curve of 0 switches the effect off.
TEST_F(Morphology, FlatColourStaysAndLonePixelIsErodedOrSpread) {
    const int w = 9, h = 9;
    Image flatImg = colourtest::uniformImage(w, h, 12000, 30000, 51000);
    for (const char* name : kFamily) {
        auto p = rankParams(0.5f);
        Image dst(flatImg.size());
        ASSERT_EQ(cpu(name, w, h, flatImg, dst, p.get()), 0);
        // One step of difference is allowed because a value passes through float and back on its
        // way to the output.
        EXPECT_LE(maxDiff(dst, flatImg), 1) << name;
    }
    const Image src = lonePixel(w, h, 4, 4);
    {
        // Quality 0 gives the 3 x 3 square, so the bright pixel sees eight dark neighbours.
        auto p = rankParams(0.0f);
        Image in = src, dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelErode", w, h, in, dst, p.get()), 0);
        EXPECT_NEAR(px(dst, w, 4, 4)[0], 8000, 1); // the dark mean replaces the bright pixel
    }
    {
        auto p = rankParams(0.0f);
        Image in = src, dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelDilate", w, h, in, dst, p.get()), 0);
        // The centre is already the brightest of its square and must come back as its own
        // converted value, without the tolerance that the spread pixels get.
        EXPECT_EQ(px(dst, w, 4, 4)[0], roundTrip(50000)); // no neighbour is brighter
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                EXPECT_NEAR(px(dst, w, 4 + dx, 4 + dy)[1], 50000, 1) << dx << " " << dy;
        // Column 6 is two away from the bright column 4, one more than the 3 x 3 square reaches.
        EXPECT_EQ(px(dst, w, 6, 4)[1], roundTrip(8000));
    }
    // A curve of 0 returns the picture up to the conversion.
    const Image tex = oktest::patternImage(w, h, 3);
    // The comparison is exact, so with weight 0 not even a rounding trace of the filtered colour
    // may get into the result.
    for (const char* name : kFamily) {
        auto p = rankParams(0.6f, 0.3f, 0.0f);
        Image in = tex, dst(tex.size());
        ASSERT_EQ(cpu(name, w, h, in, dst, p.get()), 0);
        for (size_t i = 0; i < tex.size(); ++i)
            ASSERT_EQ(dst[i], roundTrip(tex[i])) << name << " " << i;
    }
}

// Four threads with 16 rows each make batches of 64 rows, and 400 / 64 is cut to 6. The batch ends
// lie at multiples of 400 / 6 rows, so batch 0 ends at row 66 and batch 4 at row 333, reported as
// 0.165 and 0.8325.
TEST_F(Morphology, BatchesOfSixteenRowsReportEveryFourthOrEighthBatch) {
    colourtest::initEngine(4);
    const int w = 6, h = 400; // 400 / (4 x 16) = 6 batches
    const Image src = oktest::patternImage(w, h, 5);
    struct Case {
        float q;
        std::vector<float> values;
    };
    // R = 10 (> 4): batches 0 and 4; R = 1: batch 0 only.
    for (const Case& k : {Case{1.0f, {66.0f / 400.0f, 333.0f / 400.0f}}, Case{0.0f, {66.0f / 400.0f}}}) {
        auto p = rankParams(k.q);
        Image in = src, dst(src.size());
        oktest::ProgressRecorder rec;
        // The last argument is the progress id, which has to come back as the first half of each
        // recorded call.
        ASSERT_EQ(cpu("MP_calcPixelErode", w, h, in, dst, p.get(), 3), 0);
        const auto calls = rec.calls();
        ASSERT_EQ(calls.size(), k.values.size()) << k.q;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, 3);
            // 0.003 of 400 rows is 1.2 rows, so a batch end may be off by one row but not by more.
            EXPECT_NEAR(calls[i].second, k.values[i], 0.003f) << k.q << " " << i;
        }
    }
}

// The bright pixel sits in the last column. With a reach of 1, pixel (0, 2) can only see it if
// column -1 is read as column 11, which must happen in panorama mode and must not happen outside
// it.
TEST_F(Morphology, PanoramaColumnsWrapAround) {
    const int w = 12, h = 5;
    const Image src = lonePixel(w, h, w - 1, 2);
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        auto p = rankParams(0.0f);
        Image in = src, dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelDilate", w, h, in, dst, p.get()), 0);
        if (pano)
            EXPECT_NEAR(px(dst, w, 0, 2)[1], 50000, 1);
        else
            EXPECT_EQ(px(dst, w, 0, 2)[1], roundTrip(8000));
    }
}

// Each output pixel depends on neighbours, so a kernel that wrote into the buffer it still reads
// would mix filtered values into later pixels. Equality with the run on separate buffers shows
// that this does not happen.
TEST_F(Morphology, SourceAndDestinationMayBeOneBuffer) {
    const int w = 23, h = 17;
    const Image src = oktest::patternImage(w, h, 9);
    for (const char* name : kFamily) {
        auto p = rankParams(0.3f);
        Image in = src, apart(src.size());
        ASSERT_EQ(cpu(name, w, h, in, apart, p.get()), 0);
        Image same = src;
        // A second record keeps whatever the first run may have written into its own from
        // influencing this one.
        auto q = rankParams(0.3f);
        ASSERT_EQ(MP_RunKernelOnCPU(name, w, h, same.data(), same.data(), 6, 6, q.get(), -1, 0, 1), 0);
        EXPECT_EQ(same, apart) << name;
    }
}

// --- RemoveArtifacts ------------------------------------------------------------------------------------------

TEST_F(Morphology, ArtefactsWithoutDitherWriteTheSmoothedCopy) {
    const int w = 40, h = 30;
    const Image src = oktest::patternImage(w, h, 11);
    for (float n : {0.0f, 0.5f, 1.0f}) {
        auto p = artefactParams(0.3f, n, 0.0f);
        Image dst = src;
        MP_ArtifactsRun* run = MP_RemoveArtifactsPrepare(w, h, dst.data(), p.get());
        ASSERT_NE(run, nullptr);
        // The copy is taken before the serial pass and before Release, because that pass may add
        // diffused error to run->work and the buffer belongs to the run.
        const Image work(run->work, run->work + src.size());
        ASSERT_EQ(MP_RemoveArtifactsSerial(run, dst.data(), p.get()), 0);
        MP_RemoveArtifactsRelease(run);
        // No error is diffused: each pixel is its smoothed value through the conversion.
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(dst[i], roundTrip(work[i])) << n << " " << i;
    }
    // A flat picture stays flat.
    Image flatImg = colourtest::uniformImage(w, h, 1000, 33000, 64000);
    auto p = artefactParams(0.3f, 1.0f, 0.0f);
    // The source argument gets a patterned picture and the destination the flat one. A flat result
    // therefore proves that the kernel works from the destination buffer.
    Image dst = flatImg, other = oktest::patternImage(w, h, 1);
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelRemoveArtifacts", w, h, other.data(), dst.data(), 6, 6, p.get(), -1, 0, 1),
              0);
    EXPECT_LE(maxDiff(dst, flatImg), 1); // and the distinct source argument is not read
}

// The bright green value lies two columns from the centre, between radius 1 and radius 3. Whether
// the centre's smoothed value rises above 20000 thus tells which radii were used.
TEST_F(Morphology, ArtefactsWithOneScaleStepUseRadiiZeroAndOne) {
    const int w = 9, h = 9;
    Image src = flat(w, h, 20000);
    px(src, w, 6, 4)[1] = 60000; // two columns right of the centre
    for (float n : {0.0f, 0.125f}) {
        auto p = artefactParams(0.3f, n, 0.0f);
        Image dst = src;
        MP_ArtifactsRun* run = MP_RemoveArtifactsPrepare(w, h, dst.data(), p.get());
        ASSERT_NE(run, nullptr);
        // Three values a pixel: pixel (4, 4) of a picture 9 wide starts at value (4 * 9 + 4) * 3 =
        // 120, and [1] is its green. run->flat holds one value a pixel, so the same pixel is entry
        // 40 there.
        const uint16_t* centre = run->work + (4 * w + 4) * 3;
        if (n == 0.0f)
            EXPECT_EQ(centre[1], 20000); // radii 0 and 1 do not reach column 6
        else
            EXPECT_GT(centre[1], 20000); // radius 3 does
        EXPECT_EQ(run->flat[4 * w + 4], n == 0.0f ? 65535 : run->flat[4 * w + 4]);
        MP_RemoveArtifactsRelease(run);
    }
}

// Calls Prepare only to get a valid run, then overwrites its buffers by hand so that exactly one
// pixel has an error. After the serial pass, the pixels of run->work that are no longer 0 are
// those which received a share.
TEST_F(Morphology, ArtefactErrorDiffusionStaysInsideTheImage) {
    // One pixel with an error at a time, flatness low at the targets so that they do not pass it on.
    const int w = 4, h = 3;
    // The pair x, y is the pixel with the error; targets lists the neighbours that must receive
    // some of it. All other pixels must stay at 0.
    struct Case {
        int x, y;
        std::vector<std::pair<int, int>> targets;
    };
    const Case cases[] = {
        {w - 1, 0, {{w - 2, 1}, {w - 1, 1}}},     // last column: down-left and down
        {1, h - 1, {{2, h - 1}}},                 // last row: right only
        {0, 0, {{1, 0}, {0, 1}, {1, 1}}},         // column 0: never down-left
        {1, 0, {{2, 0}, {0, 1}, {1, 1}, {2, 1}}}, // inside: all four
    };
    auto p = artefactParams(0.3f, 0.0f, 1.0f); // 14 levels
    for (const Case& c : cases) {
        Image dst(static_cast<size_t>(w) * h * 3, 0);
        MP_ArtifactsRun* run = MP_RemoveArtifactsPrepare(w, h, dst.data(), p.get());
        ASSERT_NE(run, nullptr);
        // Zero is itself an output level and leaves no error, so a value found later can only come
        // from the probe pixel.
        std::fill(run->work, run->work + dst.size(), uint16_t(0));
        std::fill(run->flat, run->flat + static_cast<size_t>(w) * h, uint16_t(10000));
        // Half a level of 14 is 65535 * 0.5 / 14 = 2340, as far from level 0 as from level 1,
        // which gives the largest rounding error there is.
        const uint16_t v = static_cast<uint16_t>(65535.0f * (0.5f / 14.0f)); // error 4 (of 128)
        uint16_t* s = run->work + (static_cast<size_t>(c.y) * w + c.x) * 3;
        s[0] = s[1] = s[2] = v;
        ASSERT_EQ(MP_RemoveArtifactsSerial(run, dst.data(), p.get()), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The probe pixel holds its own value and is not a target, so it is left out of
                // the comparison.
                if (x == c.x && y == c.y)
                    continue;
                const bool target =
                    std::find(c.targets.begin(), c.targets.end(), std::make_pair(x, y)) != c.targets.end();
                const uint16_t got = run->work[(static_cast<size_t>(y) * w + x) * 3 + 1];
                EXPECT_EQ(got > 0, target) << c.x << "," << c.y << " -> " << x << "," << y << ": " << got;
            }
        MP_RemoveArtifactsRelease(run);
    }
}

// One thread with 64 rows a task gives the 32 batches. The run gets offset 0.1 and span 0.5, and
// the parallel pass fills the first 0.7 of that span: batch 0 reports 0.7 * 0.5 / 32 + 0.1 =
// 0.1109.
TEST_F(Morphology, ArtefactProgressSplitsTheSpan) {
    colourtest::initEngine(1);
    const int w = 3, h = 2048; // 2048 / 64 = 32 batches of the parallel pass
    const Image src = oktest::patternImage(w, h, 13);
    auto p = artefactParams(0.3f, 0.0f, 0.5f);
    Image dst = src;
    oktest::ProgressRecorder rec;
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelRemoveArtifacts", w, h, dst.data(), dst.data(), 6, 6, p.get(), 2, 0.1f,
                                0.5f),
              0);
    const auto calls = rec.calls();
    // 32 reports of the parallel pass and two of the serial pass. The first serial report is 0.45
    // and repeats the value of the last batch; the second is 0.85 * 0.5 + 0.1 = 0.525.
    ASSERT_EQ(calls.size(), 34u);
    for (int b = 0; b < 32; ++b)
        EXPECT_NEAR(calls[b].second, (b + 1) * 64.0f / 2048.0f * 0.7f * 0.5f + 0.1f, 1e-5f) << b;
    EXPECT_NEAR(calls[32].second, 0.7f * 0.5f + 0.1f, 1e-6f);
    EXPECT_NEAR(calls[33].second, 0.85f * 0.5f + 0.1f, 1e-6f);
}

// Pixels of mask weight 0 must keep their exact bits. That is stricter than roundTrip, which lets
// a value change in the conversion to float and back.
TEST_F(Morphology, ArtefactMasksLayersAndExactMaskedOutPixels) {
    const int w = 30, h = 24;
    const Image src = oktest::patternImage(w, h, 15);
    auto p = artefactParams(0.5f, 0.4f, 0.6f);
    colourtest::setMask(*p, 4, 0, colourtest::kZeroMask);
    Image dst = src;
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelRemoveArtifacts", w, h, dst.data(), dst.data(), 6, 6, p.get(), -1, 0, 1),
              0);
    EXPECT_EQ(dst, src); // weight 0 everywhere: every value exactly as it was
    auto q = artefactParams(0.5f, 0.4f, 0.6f);
    colourtest::setMask(*q, 4, 0, colourtest::kCentreMask);
    // Method 9 at 60 % makes the blend take part, so the untouched corner is shown to hold for a
    // mixed layer as well as a plain one.
    setLayer(*q, 3, 9, 60);
    Image masked = src;
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelRemoveArtifacts", w, h, masked.data(), masked.data(), 6, 6, q.get(), -1,
                                0, 1),
              0);
    EXPECT_EQ(std::vector<uint16_t>(px(masked, w, 0, 0), px(masked, w, 0, 0) + 3),
              std::vector<uint16_t>(px(const_cast<Image&>(src), w, 0, 0), px(const_cast<Image&>(src), w, 0, 0) + 3));
    // Without this check a kernel that copied the whole picture would pass the corner test too.
    EXPECT_NE(masked, src);
}
