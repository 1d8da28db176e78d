// Exposure alignment: threshold bitmaps, blur, match measures, the phase contract and the five phases on
// synthetic pictures whose true shift, rotation or scale is known.
#include "engine/fusion/mp_align.h"
#include "engine/fusion/mp_align_settings.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"
#include "test_align_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Image = std::vector<uint16_t>;
using GreyBitmap = std::vector<uint8_t>;

// The preset, the zoom table, the counters and the memory switch are state of the engine that
// outlives a test. Each test therefore starts from preset 1, table 1 and counters at zero, and may
// change the preset without putting it back.
class Align : public ::testing::Test {
  protected:
    void SetUp() override {
        oktest::initEngine(4);
        quality(1);
        zoomTable(1);
        MP_AlignResetCounters();
    }
    // Runs also when an assertion ended the test early, so a memory refusal still switched on or
    // another preset does not reach the next test.
    void TearDown() override {
        MP_AlignTestFailMemory(false);
        quality(1);
    }
    // Sets the preset and swallows the console line it prints. Captures of standard output cannot
    // be nested, so a test that checks that line calls the engine function itself instead of this
    // helper.
    static void quality(int q) {
        testing::internal::CaptureStdout();
        MP_UI_SetAlignQuality(q);
        testing::internal::GetCapturedStdout();
    }
    static void zoomTable(int kind) {
        testing::internal::CaptureStdout();
        MP_UI_CalcZoomTable(kind);
        testing::internal::GetCapturedStdout();
    }
};

// The master's blurred threshold bitmap, as the series alignment builds it.
GreyBitmap masterBitmap(const Image& img, int w, int h) {
    // The second buffer is scratch for the blur and has the size of the bitmap.
    GreyBitmap b(static_cast<size_t>(w) * h), s(b.size());
    MP_AlignThresholdBitmap(img.data(), b.data(), w, h, nullptr, nullptr, nullptr);
    // Radius 2 has to agree with the blur that the image match applies to an exposure; the test of
    // that match compares both bitmaps byte for byte.
    MP_AlignBlur(2, w, h, b.data(), s.data());
    return b;
}

// The general blur rule written out per pixel: truncated averages over 2r columns, then over 2r rows.
GreyBitmap blurReference(const GreyBitmap& in, int w, int h, int r) {
    // The radius is cut by the width alone, for both passes: a 4 x 9 bitmap with radius 6 is
    // blurred with 3. A width of 1 leaves radius 0 and returns the input, which also keeps the
    // division below from dividing by zero.
    if (r >= w)
        r = w - 1;
    if (r <= 0)
        return in;
    // The mean is taken with a 20-bit reciprocal, and a plain division would not give the same
    // bytes. For radius 3, k is 174762; six ones give 6 x 174762 = 1048572, which is below 2^20
    // and so yields 0, not 1.
    const int k = (1 << 20) / (2 * r);
    GreyBitmap horizontal(in.size()), out(in.size());
    auto cl = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = 0;
            // The window holds 2r samples and is not centred: it reaches r - 1 to the left and r
            // to the right. Positions beyond the edge repeat the edge sample.
            for (int i = x - r + 1; i <= x + r; ++i)
                s += in[static_cast<size_t>(y) * w + cl(i, w)];
            horizontal[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((s * k) >> 20);
        }
    // The second pass reads the bytes already truncated by the first. Each pass cuts its own
    // fraction, so one mean over the whole square would differ.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int s = 0;
            for (int i = y - r + 1; i <= y + r; ++i)
                s += horizontal[static_cast<size_t>(cl(i, h)) * w + x];
            out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((s * k) >> 20);
        }
    return out;
}

// --- presets ----------------------------------------------------------------------------------------------

TEST_F(Align, QualityOutsideTheRangeSelectsTheNormalPreset) {
    quality(1);
    const AlignSettings normal = MP_AlignSettings;
    for (int q : {7, -1}) {
        // Leaves the normal preset first; otherwise a call that ignored the bad value would pass
        // as well.
        quality(3);
        testing::internal::CaptureStdout();
        // The printed line has to name the preset in force, 1, and not the number asked for.
        MP_UI_SetAlignQuality(q);
        EXPECT_EQ(oktest::stripCR(testing::internal::GetCapturedStdout()), "Align Quality: 1\n") << q;
        EXPECT_EQ(std::memcmp(&MP_AlignSettings, &normal, sizeof normal), 0) << q;
    }
    quality(3);
    EXPECT_EQ(MP_AlignSettings.maxPasses, 7);
    EXPECT_FLOAT_EQ(MP_AlignSettings.shiftRange, 0.24f);
    EXPECT_FLOAT_EQ(MP_AlignSettings.zoomMaxStep, 0.15f);
}

// --- threshold bitmap, blur, measures ---------------------------------------------------------------------

TEST_F(Align, ThresholdBitmapClassesPixelsByTheLuminanceQuartiles) {
    // 100 pixels with the keys 0, 160, 320, ... 15840 in a scrambled order.
    const int w = 10, h = 10;
    // Three equal channels of value v give the key v / 4, so each pixel can be given the key
    // wanted. The largest, 15840, needs v = 63360 and still fits into 16 bits.
    Image img(static_cast<size_t>(w) * h * 3);
    std::vector<int> keyOf(100);
    for (int i = 0; i < 100; ++i) {
        // 37 and 100 have no common factor, so i * 37 % 100 meets each rank from 0 to 99 once.
        // Pixel 1, for instance, gets rank 37, key 5920 and value 23680.
        const int k = (i * 37) % 100;
        keyOf[i] = k * 160;
        const uint16_t v = static_cast<uint16_t>(keyOf[i] * 4); // (v + 2v + v) >> 4 = key
        img[i * 3] = img[i * 3 + 1] = img[i * 3 + 2] = v;
    }
    GreyBitmap b(100);
    float lo = 0, mid = 0, hi = 0;
    MP_AlignThresholdBitmap(img.data(), b.data(), w, h, &lo, &mid, &hi);
    // c = 100: the 18th, 51st and 84th smallest keys.
    EXPECT_FLOAT_EQ(lo, static_cast<float>(17 * 160) * (1.0f / 16383.0f));
    EXPECT_FLOAT_EQ(mid, static_cast<float>(50 * 160) * (1.0f / 16383.0f));
    EXPECT_FLOAT_EQ(hi, static_cast<float>(83 * 160) * (1.0f / 16383.0f));
    int counts[4] = {};
    for (int i = 0; i < 100; ++i) {
        const int rank = keyOf[i] / 160;
        const int expected = rank < 17 ? 0 : rank < 50 ? 1 : rank < 83 ? 2 : 3;
        // trunc(t x 16383) may give the key one below: the key at the bound itself may fall either side.
        if (rank != 17 && rank != 50 && rank != 83) {
            EXPECT_EQ(b[i], expected) << i;
        }
        ++counts[b[i]];
    }
    // The bounds allow for the keys that may fall either side. Ranks 0 to 16 are surely class 0,
    // which makes 17, and rank 17 may join them; ranks 84 to 99 are surely class 3, which makes
    // 16, and rank 83 may join them.
    EXPECT_GE(counts[0], 17);
    EXPECT_GE(counts[3], 16);
}

// Compares the engine's blur with the plain reference above. The sizes include radii that must be
// cut to the width, odd sizes, and radii 3 and 5, whose reciprocals are not exact in 20 bits.
TEST_F(Align, BlurFollowsTheGeneralRuleOnEverySizeAndRadius) {
    struct Case {
        int w, h, r;
    };
    const Case cases[] = {{3, 3, 2},  {64, 48, 2}, {5, 5, 2}, {13, 7, 1},
                          {13, 7, 3}, {9, 20, 5},  {4, 9, 6}, {1, 6, 2}};
    for (const Case& c : cases) {
        GreyBitmap in(static_cast<size_t>(c.w) * c.h);
        // A seed made from the size keeps each case repeatable. The two bits taken give values
        // from 0 to 3, the same range as the classes of a threshold bitmap.
        uint32_t s = 17u + static_cast<uint32_t>(c.w * 31 + c.h);
        for (auto& v : in) {
            s = s * 1664525u + 1013904223u;
            v = static_cast<uint8_t>((s >> 24) & 3u);
        }
        // The blur works in place, so the input is kept aside for the reference.
        GreyBitmap out = in, scratch(in.size());
        MP_AlignBlur(c.r, c.w, c.h, out.data(), scratch.data());
        EXPECT_EQ(out, blurReference(in, c.w, c.h, c.r)) << c.w << "x" << c.h << " r" << c.r;
        if (c.w == 1) {
            EXPECT_EQ(out, in) << "a bitmap one pixel wide stays as it is";
        }
    }
    // 3 x 3, radius 2, by hand: the corner takes the truncated mean of rows -1 .. 2 of column means.
    GreyBitmap b = {3, 0, 0, 0, 0, 0, 0, 0, 0}, scratch(9);
    MP_AlignBlur(2, 3, 3, b.data(), scratch.data());
    // Row 0 horizontal: x0 = (3+3+0+0)/4 = 1, x1 = (3+0+0+0)/4 = 0; vertical at (0,0): (1+1+0+0)/4 = 0.
    EXPECT_EQ(b[0], 0);
}

TEST_F(Align, SampledMatchIsTheShareOfAgreeingSampledPositions) {
    struct Case {
        int w, h;
        int changeX, changeY; // -1: no change
        float expected;
    };
    // The shares show which positions count. In 8 x 8 a change at (4, 0) costs a quarter, so four
    // positions are sampled, and one at (5, 1) goes unseen. In 9 x 5 a change at (8, 4) costs a
    // sixth: columns 0, 4 and 8 on rows 0 and 4.
    const Case cases[] = {
        {8, 8, -1, -1, 1.0f}, {6, 6, -1, -1, 1.0f}, {8, 8, 4, 0, 0.75f},
        {8, 8, 5, 1, 1.0f},   {9, 5, -1, -1, 1.0f}, {9, 5, 8, 4, 5.0f / 6.0f},
    };
    for (const Case& c : cases) {
        GreyBitmap a(static_cast<size_t>(c.w) * c.h);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<uint8_t>(i % 4);
        GreyBitmap b = a;
        if (c.changeX >= 0)
            b[static_cast<size_t>(c.changeY) * c.w + c.changeX] ^= 1;
        EXPECT_FLOAT_EQ(MP_AlignMatchSampled(a.data(), b.data(), c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
    // The full measure sees every position: one difference in 64 costs 1/64, although column 3 is
    // none of the sampled ones. A missing bitmap rates as 0, no match, in both measures.
    GreyBitmap a(64, 1), b(64, 1);
    b[3] = 2;
    EXPECT_FLOAT_EQ(MP_AlignMatchFull(a.data(), b.data(), 8, 8), 63.0f / 64.0f);
    EXPECT_EQ(MP_AlignMatchSampled(nullptr, b.data(), 8, 8), 0.0f);
    EXPECT_EQ(MP_AlignMatchFull(a.data(), nullptr, 8, 8), 0.0f);
}

// The picture is measured against its own bitmap, so anything but a share of 1 and an equal output
// means that the match builds its bitmap differently from the master's.
TEST_F(Align, ImageMatchBuildsTheBlurredBitmapAndComparesEveryPixel) {
    const int w = 64, h = 48;
    const Image img = aligntest::render(w, h);
    const GreyBitmap ref = masterBitmap(img, w, h);
    GreyBitmap scratch(ref.size()), out(ref.size());
    EXPECT_FLOAT_EQ(MP_AlignMatchImage(ref.data(), scratch.data(), out.data(), img.data(), w, h), 1.0f);
    EXPECT_EQ(out, ref);
}

// Each sample value tells its place, 1000 per column and 10000 per row plus the channel, so the
// expected results can be read off the coordinates. Whole positions must come back exactly;
// blended ones may be off by 2.
TEST_F(Align, SamplersBlendThroughTheZoomTable) {
    const int w = 4, h = 3;
    Image img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint16_t>(1000 * x + 10000 * y + c);
    uint16_t px[3];
    MP_SampleZoomBilinear(1.0f, 1.0f, w, h, img.data(), px);
    EXPECT_EQ(px[0], 11000);
    MP_SampleZoomBilinear(1.5f, 0.0f, w, h, img.data(), px);
    EXPECT_NEAR(px[0], 1500, 2);
    MP_SampleZoomBilinear(9.0f, -3.0f, w, h, img.data(), px); // clamped to the last column, first row
    EXPECT_EQ(px[0], 3000);
    uint16_t row[12];
    // A marker that no pixel of the picture has, so a skipped column can be told from a written
    // one.
    std::fill(std::begin(row), std::end(row), 7);
    // The row starts at column -1 and steps by 1.5 along row 2, which samples the columns -1, 0.5,
    // 2 and 3.5. The second pixel thus lies midway between 20000 and 21000.
    MP_SampleRowZoomBilinearSkip(-1.0f, 1.5f, 2.0f, w, h, img.data(), row);
    EXPECT_EQ(row[0], 7); // column -1: outside, untouched
    EXPECT_NEAR(row[3], 20500, 2);
    EXPECT_EQ(row[9], 23000); // column 3.5: inside, the last column repeated
    MP_SampleRowZoomBilinear(0.0f, 1.0f, 1.0f, w, h, img.data(), row);
    EXPECT_EQ(row[9], 13000);
}

// --- the phase contract -----------------------------------------------------------------------------------

struct Phase {
    const char* name;
    // The common form of a phase: scratch block, master, exposure, width, height, match before,
    // match after, master bitmap. The result is 0 or a negative code.
    std::function<int(uint8_t*, const uint16_t*, uint16_t*, int, int, float*, float*, const uint8_t*)> run;
};

// Wraps the five phases, whose own parameters differ, so that one loop can run the same cases on
// each. The search factors are fixed here, and the bounds that Rotate, Scroll and Zoom report are
// dropped, as other tests check them.
std::vector<Phase> allPhases() {
    return {
        {"Rotate",
         [](uint8_t* s, const uint16_t* m, uint16_t* e, int w, int h, float* b, float* a, const uint8_t* mb) {
             int l, t, r, bo;
             return MP_AlignRotate(1, s, m, e, w, h, 1, 0.5f, 0.1f, 0.9f, b, a, &l, &t, &r, &bo, mb);
         }},
        {"Scroll",
         [](uint8_t* s, const uint16_t* m, uint16_t* e, int w, int h, float* b, float* a, const uint8_t* mb) {
             int l, t, r, bo;
             return MP_AlignScroll(s, m, e, w, h, 0.5f, 0.5f, b, a, &l, &t, &r, &bo, mb);
         }},
        {"Zoom",
         [](uint8_t* s, const uint16_t* m, uint16_t* e, int w, int h, float* b, float* a, const uint8_t* mb) {
             int l, t, r, bo;
             return MP_AlignZoom(1, s, m, e, w, h, 1, 0.5f, 0.1f, 0.9f, b, a, &l, &t, &r, &bo, mb);
         }},
        {"Detail",
         [](uint8_t* s, const uint16_t* m, uint16_t* e, int w, int h, float* b, float* a, const uint8_t* mb) {
             return MP_AlignDetail(s, m, e, w, h, 1, 0.5f, 0.5f, 64, 0.9f, b, a, mb);
         }},
        {"Mikro", [](uint8_t* s, const uint16_t* m, uint16_t* e, int w, int h, float* b, float* a,
                     const uint8_t* mb) { return MP_AlignMikro(s, m, e, w, h, 1, b, a, mb); }},
    };
}

// When a phase gives up before it moves anything, its code tells why: -1 for missing scratch
// memory or master bitmap, -2 for a missing image, -3 for an exposure without usable thresholds,
// -4 for one that already matches. The exposure must then be unchanged and the match after the
// move not written.
TEST_F(Align, EveryPhaseRejectsWhatItCannotOrNeedNotMove) {
    const int w = 96, h = 64;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    Image dark(master.size(), 0);
    // Keys of 16 or less at 83 % of the pixels (value 64 gives key 16), the rest bright.
    for (size_t i = 0; i < dark.size() / 3; ++i) {
        // The upper threshold is the key at 83 % of the pixels, so 84 dark ones in each hundred
        // pull it down to 16 although bright pixels remain.
        const uint16_t v = (i % 100) < 84 ? 64 : 40000;
        dark[i * 3] = dark[i * 3 + 1] = dark[i * 3 + 2] = v;
    }
    // Usable and really displaced by 3 pixels, so in the cases that use it the failure comes from
    // the memory or the bitmap and not from the picture.
    const Image shifted = aligntest::render(w, h, [](float x, float y, float& ox, float& oy) {
        ox = x - 3;
        oy = y;
    });
    struct Case {
        const char* what;
        const Image* exposure; // null: no exposure
        bool failMemory;
        bool nullMasterBitmap;
        int code;
    };
    const Case cases[] = {
        {"flat", &dark, false, false, -3},
        {"identical", &master, false, false, -4},
        {"null image", nullptr, false, false, -2},
        {"refused scratch", &shifted, true, false, -1},
        {"no master bitmap", &shifted, false, true, -1},
    };
    for (const Phase& phase : allPhases())
        for (const Case& c : cases) {
            // A fresh copy for each run, since a phase works on the exposure in place.
            Image exposure = c.exposure ? *c.exposure : Image();
            const Image before = exposure;
            // The refusal takes effect because the phases get no scratch block here and must ask
            // for their own. It is lifted right after the call.
            MP_AlignTestFailMemory(c.failMemory);
            // A match is a share from 0 to 1, so -7 still standing after the call proves that
            // nothing was written.
            float mBefore = -7.0f, mAfter = -7.0f;
            const int code = phase.run(nullptr, master.data(), c.exposure ? exposure.data() : nullptr, w, h,
                                       &mBefore, &mAfter, c.nullMasterBitmap ? nullptr : mb.data());
            MP_AlignTestFailMemory(false);
            EXPECT_EQ(code, c.code) << phase.name << " " << c.what;
            EXPECT_EQ(exposure, before) << phase.name << " " << c.what;
            if (c.code == -4) {
                EXPECT_GE(mBefore, 0.99f) << phase.name;
            }
            EXPECT_EQ(mAfter, -7.0f) << phase.name << " " << c.what << ": no moved image was measured";
        }
    // A null master image is -2 as well.
    Image exposure = shifted;
    float b, a;
    for (const Phase& phase : allPhases())
        EXPECT_EQ(phase.run(nullptr, nullptr, exposure.data(), w, h, &b, &a, mb.data()), -2) << phase.name;
}

// --- Scroll -----------------------------------------------------------------------------------------------

TEST_F(Align, ScrollFindsTheShiftAndReportsTheMovedBounds) {
    // The exposure shows the scene 7 pixels too far right and 3 too high, so the correction is 7
    // to the left and 3 down. The bounds tell where the moved picture lies: -7, 3, 153 and 123 for
    // 160 x 120.
    const int w = 160, h = 120;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    // exposure(x, y) = master(x - 7, y + 3)
    Image exposure = aligntest::render(w, h, [](float x, float y, float& ox, float& oy) {
        ox = x - 7;
        oy = y + 3;
    });
    // The phase must give the same result with memory of its own, asked for by a null pointer, and
    // with the caller's block of 8 bytes per pixel.
    for (bool ownScratch : {false, true}) {
        Image e = exposure;
        std::vector<uint8_t> block(ownScratch ? static_cast<size_t>(w) * h * 8 : 0);
        float before = 0, after = 0;
        // Values that cannot be the right answer, so a bound left unwritten shows.
        int l = 99, t = 99, r = 99, b = 99;
        const int code = MP_AlignScroll(ownScratch ? block.data() : nullptr, master.data(), e.data(), w, h,
                                        1.0f, 1.0f, &before, &after, &l, &t, &r, &b, mb.data());
        ASSERT_EQ(code, 0);
        EXPECT_GT(after, before);
        // The bounds are not cut to the frame. After the move the last 7 columns and the first 3
        // rows have no source pixels, which is why the comparison below leaves them out.
        EXPECT_EQ(l, -7);
        EXPECT_EQ(t, 3);
        EXPECT_EQ(r, w - 7);
        EXPECT_EQ(b, h + 3);
        // The aligned picture equals the master where the exposure had content.
        for (int y = 3; y < h - 3; y += 5)
            for (int x = 0; x < w - 7; x += 5)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(e[(static_cast<size_t>(y) * w + x) * 3 + c],
                              master[(static_cast<size_t>(y) * w + x) * 3 + c]);
    }
}

// A caller may use the bounds without looking at the code: after a failure they are the full
// frame, 0, 0, w, h, and the exposure is untouched. The cases stop at different stages: at the
// thresholds, at the first match, and after a search whose result is not taken.
TEST_F(Align, ScrollBoundsAreTheWholePictureAfterAnyFailure) {
    const int w = 80, h = 60;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    // Grey everywhere: the prologue's tests pass (thresholds in the middle), the three thresholds coincide.
    Image grey(master.size(), 32000);
    const Image other = aligntest::render(w, h, 1.0f, 99);
    struct Case {
        const char* what;
        Image exposure;
        int code;
    };
    const Case cases[] = {
        {"thresholds together", grey, -3}, {"identical", master, -4}, {"unrelated", other, -5}};
    for (const Case& c : cases) {
        Image e = c.exposure;
        float before = 0, after = 0;
        int l = 5, t = 5, r = 5, b = 5;
        const int code = MP_AlignScroll(nullptr, master.data(), e.data(), w, h, 1.0f, 1.0f, &before, &after,
                                        &l, &t, &r, &b, mb.data());
        if (c.code == -5)
            EXPECT_TRUE(code == -5) << c.what << " gave " << code;
        else
            EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(e, c.exposure) << c.what;
        EXPECT_EQ(l, 0);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(r, w);
        EXPECT_EQ(b, h);
    }
}

// --- Detail and Mikro -------------------------------------------------------------------------------------

TEST_F(Align, MeshPhasesDeriveTheirSearchFromSizeAndFactors) {
    // The derived values are kept even when the phase then stops with -3, so a large picture can
    // be checked without the cost of a search.
    const int w = 3000, h = 2000;
    // A flat exposure: the values are derived, then the prologue stops at once.
    Image flat(static_cast<size_t>(w) * h * 3, 0);
    Image master(flat.size(), 30000);
    // Any bitmap will do, but it must be there: a null one would end the phase with -1 before the
    // flat exposure is noticed.
    GreyBitmap mb(static_cast<size_t>(w) * h, 1);
    float b, a;
    EXPECT_EQ(
        MP_AlignDetail(nullptr, master.data(), flat.data(), w, h, 0, 1.0f, 1.0f, 64, 0.9f, &b, &a, mb.data()),
        -3);
    // Read before the next phase runs, as these are the values of the last one. The grid of 38 is
    // the root of 3000 x 2000 / 64² + 1, cut to a whole number. The same rule would give 244 for
    // Mikro's patch of 10, but the grid expected below is 101.
    MP_AlignMeshValues v = MP_AlignLastMeshValues();
    EXPECT_EQ(v.range, 29);
    EXPECT_EQ(v.patch, 64);
    EXPECT_EQ(v.grid, 38);
    EXPECT_EQ(v.reachX, 19);
    EXPECT_EQ(v.reachY, 13);
    EXPECT_EQ(MP_AlignMikro(nullptr, master.data(), flat.data(), w, h, 0, &b, &a, mb.data()), -3);
    v = MP_AlignLastMeshValues();
    EXPECT_EQ(v.range, 4);
    EXPECT_EQ(v.patch, 10);
    EXPECT_EQ(v.samples, 18);
    EXPECT_EQ(v.need, 16);
    EXPECT_EQ(v.grid, 101);
}

// A patch far larger than the picture would give a grid of 1, and 2 is what the phase then uses.
// Such a mesh must end in -5 with the exposure unchanged. The exposure is shifted by 2 pixels, so
// the result cannot be put down to pictures that already match.
TEST_F(Align, DetailWithATwoByTwoMeshMovesNothing) {
    const int w = 96, h = 64;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    Image e = aligntest::render(w, h, [](float x, float y, float& ox, float& oy) {
        ox = x + 2;
        oy = y;
    });
    const Image before = e;
    float b = 0, a = 0;
    EXPECT_EQ(MP_AlignDetail(nullptr, master.data(), e.data(), w, h, 1, 1.0f, 1.0f, 100000, 0.9f, &b, &a,
                             mb.data()),
              -5);
    EXPECT_EQ(MP_AlignLastMeshValues().grid, 2);
    EXPECT_EQ(e, before);
}

TEST_F(Align, DetailPullsAMovedRegionBack) {
    const int w = 256, h = 192;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    // The middle region of the exposure shows the scene 3 pixels further right.
    auto moved = [w, h](float x, float y, float& ox, float& oy) {
        ox = x;
        oy = y;
        // Only the middle half in each direction moves, x from 64 to 192 and y from 48 to 144,
        // while the rest already fits. One shift for the whole picture could not mend both, so the
        // mesh has to move in parts.
        if (x > w * 0.25f && x < w * 0.75f && y > h * 0.25f && y < h * 0.75f)
            ox = x - 3;
    };
    for (int kind : {0, 1}) {
        // Rendered anew for each kind, because a successful call has replaced the exposure.
        Image e = aligntest::render(w, h, moved);
        float before = 0, after = 0;
        const int code = MP_AlignDetail(nullptr, master.data(), e.data(), w, h, kind, 1.0f, 1.0f, 32, 0.9f,
                                        &before, &after, mb.data());
        EXPECT_EQ(code, 0) << kind;
        EXPECT_GT(after, before) << kind;
    }
}

// Kind 0 takes the nearest pixel and kind 1 blends. With few levels in the exposure, a value
// outside that set can only come from blending, so counting such values tells the two apart.
TEST_F(Align, NearestPixelWarpWritesOnlyValuesOfTheExposure) {
    // Few distinct colours: any blended value shows. The warp output is read from the caller's scratch block,
    // whether or not the phase accepts it.
    const int w = 200, h = 150;
    auto posterise = [](Image img) {
        // Leaves eight levels, 17, 8209 and so on up to 57361, far enough apart that a blend of
        // two hardly meets a third.
        for (auto& v : img)
            v = static_cast<uint16_t>((v / 8192) * 8192 + 17);
        return img;
    };
    auto coarse = [](float x, float y, float& ox, float& oy) {
        ox = x * 0.5f;
        oy = y * 0.5f;
    };
    const Image master = posterise(aligntest::render(w, h, coarse));
    const GreyBitmap mb = masterBitmap(master, w, h);
    auto moved = [](float x, float y, float& ox, float& oy) {
        // The halved coordinates match the coarse master. The sine makes the shift vary down the
        // picture, from 2 pixels at the top to almost none in the middle and back, so the mesh has
        // to sample between pixels.
        ox = 0.5f * (x - 2 + 2.0f * std::sin(y * 0.02f));
        oy = 0.5f * (y + 1);
    };
    const size_t n = static_cast<size_t>(w) * h;
    for (int kind : {0, 1}) {
        Image e = posterise(aligntest::render(w, h, moved));
        // Collected before the call, because the phase may overwrite the exposure.
        const std::set<uint16_t> present(e.begin(), e.end());
        std::vector<uint8_t> block(n * 8);
        float before = 0, after = 0;
        const int code = MP_AlignDetail(block.data(), master.data(), e.data(), w, h, kind, 1.0f, 1.0f, 24,
                                        0.9f, &before, &after, mb.data());
        ASSERT_TRUE(code == 0 || code == -5) << kind << ": " << code;
        // The warp output starts after two planes of one byte per pixel. Three channels of 16 bits
        // take the other 6 bytes per pixel, which fills the block of 8.
        const auto* warp = reinterpret_cast<const uint16_t*>(block.data() + 2 * n);
        size_t foreign = 0;
        for (size_t i = 0; i < n * 3; ++i)
            foreign += present.count(warp[i]) == 0;
        if (kind == 0)
            EXPECT_EQ(foreign, 0u);
        else
            EXPECT_GT(foreign, 0u) << "bilinear sampling blends";
    }
}

// The grid size follows from the area, so a strip 10 rows high still gets 100 grid lines, far more
// than it has rows. The test is about indexing under that strain; whether the move is accepted, 0
// or -5, does not matter.
TEST_F(Align, MeshWarpOnAVeryWideStripStaysInsideItsBuffers) {
    const int w = 100000, h = 10;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    Image e = aligntest::render(w, h, [](float x, float y, float& ox, float& oy) {
        ox = x - 2;
        oy = y;
    });
    float before = 0, after = 0;
    const int code = MP_AlignMikro(nullptr, master.data(), e.data(), w, h, 0, &before, &after, mb.data());
    EXPECT_TRUE(code == 0 || code == -5) << code;
    EXPECT_EQ(MP_AlignLastMeshValues().grid, 100); // sqrt(1000000 / 100 + 1)
    // A new exposure for Detail, since Mikro may have changed the first.
    Image e1 = aligntest::render(w, h, [](float x, float y, float& ox, float& oy) {
        ox = x - 2;
        oy = y;
    });
    const int code1 = MP_AlignDetail(nullptr, master.data(), e1.data(), w, h, 1, 1.0f, 1.0f, 64, 0.9f,
                                     &before, &after, mb.data());
    EXPECT_TRUE(code1 == 0 || code1 == -5) << code1;
}

// --- Rotate and Zoom --------------------------------------------------------------------------------------

TEST_F(Align, SearchesRateEveryCandidateOfTheirGrid) {
    // The counts below belong to this preset; with other search settings they would have to be
    // worked out again. TearDown puts the normal preset back.
    quality(0);
    const int w = 120, h = 90;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    Image e = aligntest::render(w, h, [](float x, float y, float& ox, float& oy) {
        ox = x - 1;
        oy = y;
    });
    float b, a;
    int l, t, r, bo;
    // Reset right before the two searches, so the counts are theirs alone. Their codes are
    // ignored, because the number of candidates rated is what is checked and not whether a move is
    // taken.
    MP_AlignResetCounters();
    MP_AlignRotate(1, nullptr, master.data(), e.data(), w, h, 1, 0.5f, 0.1f, 0.9f, &b, &a, &l, &t, &r, &bo,
                   mb.data());
    MP_AlignZoom(1, nullptr, master.data(), e.data(), w, h, 1, 0.5f, 0.1f, 0.9f, &b, &a, &l, &t, &r, &bo,
                 mb.data());
    const MP_AlignCounters c = MP_AlignGetCounters();
    EXPECT_EQ(c.rotateCandidates, 152);
    EXPECT_EQ(c.zoomCandidates, 500);
    EXPECT_EQ(c.zoomRefinements, 18);
}

TEST_F(Align, RotateCorrectsATurnedExposure) {
    // A scene of coarser structure (half the frequencies), so that the rating is not swayed by sub-pixel
    // detail.
    const int w = 360, h = 270;
    const Image master = aligntest::render(w, h, [](float x, float y, float& ox, float& oy) {
        ox = x * 0.5f;
        oy = y * 0.5f;
    });
    const GreyBitmap mb = masterBitmap(master, w, h);
    // 0.45 degrees in radians, about 0.00785. At the left and right edges, 180 pixels from the
    // centre, this moves the picture by some 1.4 pixels.
    const float a = 0.45f / 180.0f * 3.14159265f;
    const float cx = w / 2.0f, cy = h / 2.0f;
    auto turned = [=](float x, float y, float& ox, float& oy) {
        // Turns the pixel about the centre first and halves the result afterwards, as the master's
        // coordinates are halved too. Halving before the turn would shift the centre.
        ox = 0.5f * (cx + (x - cx) * std::cos(-a) - (y - cy) * std::sin(-a));
        oy = 0.5f * (cy + (x - cx) * std::sin(-a) + (y - cy) * std::cos(-a));
    };
    for (int kind : {0, 1}) {
        Image e = aligntest::render(w, h, turned);
        float before = 0, after = 0;
        // Starts as the whole frame, so a top above 0 and a bottom below the height can only come
        // from the call.
        int l = 0, t = 0, r = w, b = h;
        const int code = MP_AlignRotate(1, nullptr, master.data(), e.data(), w, h, kind, 0.5f, 0.1f, 0.9f,
                                        &before, &after, &l, &t, &r, &b, mb.data());
        EXPECT_EQ(code, 0) << kind;
        EXPECT_GT(after, before) << kind;
        EXPECT_GE(l, 0);
        EXPECT_LE(r, w);
        EXPECT_GT(t, 0) << "a turned picture leaves a wedge at the top";
        EXPECT_LT(b, h);
    }
}

// An exposure enlarged by 1.04 has to shrink, which leaves a margin on each side: 120 - 120 /
// 1.04, about 4.6 pixels, at the left. One that shows the scene smaller has to grow beyond the
// frame, and its bounds are then the frame itself, not cut-off or negative values as Scroll
// reports them.
TEST_F(Align, ZoomCorrectsAScaledExposure) {
    const int w = 240, h = 180;
    const Image master = aligntest::render(w, h);
    const GreyBitmap mb = masterBitmap(master, w, h);
    const float cx = w / 2.0f, cy = h / 2.0f;
    struct Case {
        float factor; // the exposure shows the scene scaled by this about the centre
        bool enlarged;
    };
    for (const Case c : {Case{1.04f, true}, Case{1.0f / 1.04f, false}})
        for (int kind : {0, 1}) {
            Image e = aligntest::render(w, h, [&](float x, float y, float& ox, float& oy) {
                ox = cx + (x - cx) / c.factor;
                oy = cy + (y - cy) / c.factor;
            });
            float before = 0, after = 0;
            int l = 0, t = 0, r = w, b = h;
            const int code = MP_AlignZoom(1, nullptr, master.data(), e.data(), w, h, kind, 0.5f, 0.1f, 0.9f,
                                          &before, &after, &l, &t, &r, &b, mb.data());
            ASSERT_EQ(code, 0) << c.factor << " kind " << kind;
            EXPECT_GT(after, before);
            if (c.enlarged) {
                EXPECT_GT(l, 0);
                EXPECT_GT(t, 0);
                EXPECT_LT(r, w);
                EXPECT_LT(b, h);
            } else {
                EXPECT_EQ(l, 0);
                EXPECT_EQ(t, 0);
                EXPECT_EQ(r, w);
                EXPECT_EQ(b, h);
            }
        }
}

// A candidate whose source lies wholly outside the picture has no samples to compare. It rates
// below 0, under any real share, so a search for the best match cannot choose it. Scale 1 or angle
// 0 about the centre (20, 15) compares the bitmap with itself and gives 1.
TEST_F(Align, ZoomMatchWithoutValidSamplesIsNeverTaken) {
    const int w = 40, h = 30;
    GreyBitmap a(static_cast<size_t>(w) * h, 1);
    std::vector<int> table(w);
    // The whole source rectangle lies left of the picture.
    EXPECT_LT(MP_AlignZoomMatch(table.data(), a.data(), a.data(), w, h, 0.1f, -500.0f, 15.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(MP_AlignZoomMatch(table.data(), a.data(), a.data(), w, h, 1.0f, 20.0f, 15.0f, 0.0f),
                    1.0f);
    // The rotation match needs two floats per column as its table, where the zoom match takes one
    // integer.
    std::vector<float> rt(2 * w);
    EXPECT_FLOAT_EQ(MP_AlignRotateMatch(rt.data(), a.data(), a.data(), w, h, 0.0f, 20.0f, 15.0f, 0.0f), 1.0f);
}

} // namespace
