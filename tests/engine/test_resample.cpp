#include "engine/image/mp_resample.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Image = std::vector<uint16_t>;

const uint16_t* px(const Image& img, int width, int x, int y) { return &img[3 * (static_cast<size_t>(y) * width + x)]; }


using Scaler = void (*)(float, float, float, float, float, float, float, float, float, const uint16_t*, uint16_t*);

Image run(Scaler s, int dw, int dh, int sw, int sh, float x0, float y0, float x1, float y1, const Image& src,
          int stride = -1) {
    if (stride < 0)
        stride = dw;
    Image dst(static_cast<size_t>(stride) * dh * 3, 0xBEEF);
    s(static_cast<float>(dw), static_cast<float>(dh), static_cast<float>(stride), static_cast<float>(sw),
      static_cast<float>(sh), x0, y0, x1, y1, src.data(), dst.data());
    return dst;
}

TEST(Resample, ExactSizeRegionCopiesFromTruncatedOrigin) {
    const Image src = oktest::patternImage(10, 8);
    // 4 x 3 region starting at (2.5, 1.25); the stride leaves one column the copy must not touch.
    const Image dst = run(MP_UI_zoomPreviewPicture, 4, 3, 10, 8, 2.5f, 1.25f, 6.5f, 4.25f, src, 5);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(px(dst, 5, x, y)[c], px(src, 10, x + 2, y + 1)[c]) << x << "," << y;
        EXPECT_EQ(px(dst, 5, 4, y)[0], 0xBEEF);
    }
}

TEST(Resample, CopyOfRegionPastTheSourceRepeatsItsEdge) {
    const Image src = oktest::patternImage(4, 3);
    const Image dst = run(MP_ResampleCopy, 4, 3, 4, 3, 2.0f, 1.0f, 6.0f, 4.0f, src);
    EXPECT_EQ(px(dst, 4, 0, 0)[0], px(src, 4, 2, 1)[0]);
    EXPECT_EQ(px(dst, 4, 3, 0)[0], px(src, 4, 3, 1)[0]); // column 5 of the source is its last column
    EXPECT_EQ(px(dst, 4, 3, 2)[2], px(src, 4, 3, 2)[2]);
}

TEST(Resample, ReductionByTwoAveragesTheBoxStartingOneBeforeTheSample) {
    const Image src = oktest::patternImage(8, 6);
    const Image dst = run(MP_UI_zoomPreviewPicture, 4, 3, 8, 6, 0, 0, 8, 6, src);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = 0, n = 0;
                for (int y = std::max(0, 2 * i - 1); y < 2 * i + 1; ++y)
                    for (int x = std::max(0, 2 * j - 1); x < 2 * j + 1; ++x, ++n)
                        sum += px(src, 8, x, y)[c];
                ASSERT_EQ(px(dst, 4, j, i)[c], sum / n) << j << "," << i << " channel " << c;
            }
        }
    }
}

TEST(Resample, ChoosesCopyBilinearOrBoxByTheSteps) {
    const Image src = oktest::patternImage(40, 30);
    struct Case {
        int dw, dh;
        Scaler expected;
    };
    const Case cases[] = {
        {40, 30, MP_ResampleCopy}, {16, 20, MP_ResampleBilinear}, // steps 2.5 x 1.5
        {27, 12, MP_ResampleBilinear},                            // steps 1.48 x 2.5
        {20, 15, MP_ResampleBox},                                 // exactly 2
        {13, 10, MP_ResampleBox},                                 // above 2 both ways
        {80, 60, MP_ResampleBilinear},                            // enlargement
    };
    for (const Case& c : cases) {
        const Image want = run(c.expected, c.dw, c.dh, 40, 30, 0, 0, 40, 30, src);
        EXPECT_EQ(run(MP_UI_zoomPreviewPicture, c.dw, c.dh, 40, 30, 0, 0, 40, 30, src), want) << c.dw << "x" << c.dh;
        EXPECT_EQ(run(MP_ZoomThreaded, c.dw, c.dh, 40, 30, 0, 0, 40, 30, src), want) << c.dw << "x" << c.dh;
    }
    // The bilinear and box results of the 2.5 x 1.5 case really differ, so the choice above is visible.
    EXPECT_NE(run(MP_ResampleBox, 16, 20, 40, 30, 0, 0, 40, 30, src),
              run(MP_ResampleBilinear, 16, 20, 40, 30, 0, 0, 40, 30, src));
}

TEST(Resample, EnlargementInterpolatesAndRepeatsTheLastRowAndColumn) {
    Image src(2 * 2 * 3);
    const uint16_t a = 1000, b = 3001, c = 20000, d = 60000; // pixels (0,0) (1,0) (0,1) (1,1), all channels
    const uint16_t v[4] = {a, b, c, d};
    for (int p = 0; p < 4; ++p)
        for (int ch = 0; ch < 3; ++ch)
            src[3 * p + ch] = v[p];
    const Image dst = run(MP_UI_zoomPreviewPicture, 4, 4, 2, 2, 0, 0, 2, 2, src);
    // Row 0: a, the midpoint (a + b) >> 1, then b twice (the right neighbour of the last column is itself).
    EXPECT_EQ(px(dst, 4, 0, 0)[0], a);
    EXPECT_EQ(px(dst, 4, 1, 0)[1], (a + b) >> 1);
    EXPECT_EQ(px(dst, 4, 2, 0)[2], b);
    EXPECT_EQ(px(dst, 4, 3, 0)[0], b);
    // The last two rows both read source row 1.
    EXPECT_EQ(px(dst, 4, 0, 3)[0], c);
    EXPECT_EQ(px(dst, 4, 3, 3)[0], d);
    EXPECT_EQ(px(dst, 4, 3, 2)[0], d);
    EXPECT_EQ(px(dst, 4, 1, 2)[0], (c + d) >> 1);
}

TEST(Resample, WhiteStaysWhite) {
    // Bilinear: 65535 in all four neighbours survives both 14-bit passes.
    const Image white = oktest::uniformImage(3, 3, 65535, 65535, 65535);
    for (uint16_t v : run(MP_ResampleBilinear, 7, 5, 3, 3, 0, 0, 3, 3, white))
        ASSERT_EQ(v, 65535);
    // Box: a 400 x 400 image into 2 x 2 sums boxes of up to 40000 samples, beyond 32 bits.
    const Image big = oktest::uniformImage(400, 400, 65535, 65535, 65535);
    for (Scaler s : {MP_UI_zoomPreviewPicture, MP_ZoomThreaded})
        for (uint16_t v : run(s, 2, 2, 400, 400, 0, 0, 400, 400, big))
            ASSERT_EQ(v, 65535);
}

TEST(Resample, BoxPastTheSourceTakesTheNearestPixel) {
    const Image src = oktest::patternImage(10, 4);
    // x1 = 3 x source width: steps 5 x 2, so columns 3..5 have boxes entirely right of the image.
    for (Scaler s : {MP_ResampleBox, MP_ResampleBoxThreaded}) {
        const Image dst = run(s, 6, 2, 10, 4, 0, 0, 30, 4, src);
        for (int j = 3; j < 6; ++j) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(px(dst, 6, j, 0)[c], px(src, 10, 9, 0)[c]) << j;
                EXPECT_EQ(px(dst, 6, j, 1)[c], (px(src, 10, 9, 1)[c] + px(src, 10, 9, 2)[c]) / 2) << j;
            }
        }
        // Column 2 still averages the part of its box inside the image (columns 8 and 9).
        EXPECT_EQ(px(dst, 6, 2, 0)[0], (px(src, 10, 8, 0)[0] + px(src, 10, 9, 0)[0]) / 2);
    }
}

TEST(Resample, NothingIsWrittenForMissingBuffersOrEmptySizes) {
    const Image src = oktest::patternImage(8, 8);
    struct Case {
        float dw, dh, ds, sw, sh;
        bool nullSrc;
    };
    const Case cases[] = {
        {0, 4, 4, 8, 8, false}, {4, 0.5f, 4, 8, 8, false}, {4, 4, 4, 0, 8, false},
        {4, 4, 4, 8, 0, false}, {4, 4, 2, 8, 8, false},    {4, 4, 4, 8, 8, true},
    };
    for (const Case& c : cases) {
        for (Scaler s : {MP_UI_zoomPreviewPicture, MP_ZoomThreaded, MP_ResampleCopy, MP_ResampleBilinear,
                         MP_ResampleBox, MP_ResampleBilinearThreaded, MP_ResampleBoxThreaded}) {
            Image dst(4 * 4 * 3, 0xBEEF);
            s(c.dw, c.dh, c.ds, c.sw, c.sh, 0, 0, 8, 8, c.nullSrc ? nullptr : src.data(), dst.data());
            for (uint16_t v : dst)
                ASSERT_EQ(v, 0xBEEF) << c.dw << " " << c.dh << " " << c.ds << " " << c.sw << " " << c.sh;
        }
        std::vector<uint16_t> plane(16, 0xBEEF);
        MP_ResampleThreaded3(c.dw, c.dh, c.ds, c.sw, c.sh, 0, 0, 8, 8, c.nullSrc ? nullptr : src.data(), plane.data());
        for (uint16_t v : plane)
            ASSERT_EQ(v, 0xBEEF);
    }
    // A null destination must not crash.
    MP_ZoomThreaded(4, 4, 4, 8, 8, 0, 0, 8, 8, src.data(), nullptr);
    MP_BoxDownscale(4, 4, 4, 8, 8, 0, 0, 8, 8, nullptr, nullptr);
}

TEST(Resample, ThreadedResultsEqualSingleThreadedForAnyTaskCount) {
    const Image src = oktest::patternImage(97, 61, 7);
    // The plane variant is checked against the red channel of the RGB scaler.
    std::vector<uint16_t> red(97 * 61);
    for (size_t p = 0; p < red.size(); ++p)
        red[p] = src[3 * p];
    struct Case {
        int dw, dh;
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        {40, 50, 0, 0, 97, 61},         // bilinear reduction
        {211, 130, 0, 0, 97, 61},       // enlargement
        {17, 9, 0, 0, 97, 61},          // box
        {30, 3, 2.91f, 1.83f, 94, 59},  // animation-export style region, fewer rows than tasks
        {25, 20, 0, 0, 291, 61},        // region past the source
    };
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        for (const Case& c : cases) {
            const Image want1 = run(MP_ResampleBilinear, c.dw, c.dh, 97, 61, c.x0, c.y0, c.x1, c.y1, src);
            const Image want2 = run(MP_ResampleBox, c.dw, c.dh, 97, 61, c.x0, c.y0, c.x1, c.y1, src);
            EXPECT_EQ(run(MP_ResampleBilinearThreaded, c.dw, c.dh, 97, 61, c.x0, c.y0, c.x1, c.y1, src), want1)
                << tasks << " tasks, " << c.dw << "x" << c.dh;
            EXPECT_EQ(run(MP_ResampleBoxThreaded, c.dw, c.dh, 97, 61, c.x0, c.y0, c.x1, c.y1, src), want2)
                << tasks << " tasks, " << c.dw << "x" << c.dh;
            std::vector<uint16_t> plane(static_cast<size_t>(c.dw) * c.dh);
            MP_ResampleThreaded3(c.dw, c.dh, c.dw, 97, 61, c.x0, c.y0, c.x1, c.y1, red.data(), plane.data());
            for (size_t p = 0; p < plane.size(); ++p)
                ASSERT_EQ(plane[p], want1[3 * p]) << tasks << " tasks, plane " << c.dw << "x" << c.dh << " at " << p;
        }
    }
}

TEST(BoxDownscale, CentredBoxTruncatesTowardZero) {
    // Plane 6 x 3; steps 2 x 3 give boxes of 3 columns and 3 rows centred on columns 0, 2, 4 and row 0.
    const std::vector<int16_t> src = {
        -1, -2, 7, 100, -30000, -30000,  //
        -2, -4, 9, 200, -30000, -30000,  //
        50, 50, 50, 50, 50, 50,          //
    };
    std::vector<int16_t> dst(3, 0x7777);
    MP_BoxDownscale(3, 1, 3, 6, 3, 0, 0, 6, 3, src.data(), dst.data());
    EXPECT_EQ(dst[0], -2);     // rows 0..1, columns 0..1: -9 / 4 = -2.25 truncates toward zero
    EXPECT_EQ(dst[1], 51);     // columns 1..3: (-2 + 7 + 100 - 4 + 9 + 200) / 6 = 51.67
    EXPECT_EQ(dst[2], -19950); // columns 3..5: (300 - 4 * 30000) / 6, a sum far beyond 16 bits

    // Steps below 2 use one-pixel boxes; a box past the source takes the nearest pixel.
    std::vector<int16_t> one(4, 0x7777);
    MP_BoxDownscale(4, 1, 4, 6, 3, 0, 0, 6, 1, src.data(), one.data()); // step 1.5 x 1
    EXPECT_EQ(one[0], -1); // columns 0, 1, 3 and 4 of row 0
    EXPECT_EQ(one[1], -2);
    EXPECT_EQ(one[2], 100);
    EXPECT_EQ(one[3], -30000);
    std::vector<int16_t> past(2, 0x7777);
    MP_BoxDownscale(2, 1, 2, 6, 3, 12, 0, 16, 1, src.data(), past.data());
    EXPECT_EQ(past[0], -30000);
    EXPECT_EQ(past[1], -30000);
}

// --- sequence strip ------------------------------------------------------------------------------------------

TEST(SequenceStrip, PicksFramesByPositionAndDrawsTheFilmBorder) {
    oktest::initEngine(4);
    const Image f0 = oktest::uniformImage(8, 4, 0x1000, 0x1000, 0x1000);
    const Image f1 = oktest::uniformImage(8, 4, 0x5000, 0x5000, 0x5000);
    const Image f2 = oktest::uniformImage(8, 4, 0x9000, 0x9000, 0x9000);
    const uint16_t* frames[] = {f0.data(), f1.data(), f2.data()};
    // Thumbnails 32 wide (16 x 8 / 4): three of them at columns 0, 32 and 64.
    std::vector<uint32_t> out(96 * 16, 0);
    ASSERT_EQ(MP_UI_SequenceStrip(8, 4, 96, 16, 3, frames, out.data(), 0), 0);
    EXPECT_EQ(oktest::argbAt(out, 96, 10, 8), 0xFF101010u);
    EXPECT_EQ(oktest::argbAt(out, 96, 40, 8), 0xFF505050u);
    EXPECT_EQ(oktest::argbAt(out, 96, 90, 8), 0xFF909090u);
    // Border rows are grey, with sprocket holes (columns 2..5 modulo 8) in rows 3..5 from each edge.
    EXPECT_EQ(oktest::argbAt(out, 96, 10, 0), 0xFF2E2E2Eu);
    EXPECT_EQ(oktest::argbAt(out, 96, 40, 3), 0xFF2E2E2Eu);
    EXPECT_EQ(oktest::argbAt(out, 96, 42, 3), 0xFF505050u);
    EXPECT_EQ(oktest::argbAt(out, 96, 45, 15 - 5), 0xFF505050u);
    EXPECT_EQ(oktest::argbAt(out, 96, 46, 15 - 5), 0xFF2E2E2Eu);
    EXPECT_EQ(oktest::argbAt(out, 96, 42, 6), 0xFF2E2E2Eu);
    EXPECT_EQ(oktest::argbAt(out, 96, 42, 7), 0xFF505050u);
}

TEST(SequenceStrip, CrossFadeBlendsNeighbouringFrames) {
    oktest::initEngine(4);
    const Image black = oktest::uniformImage(8, 4, 0, 0, 0);
    const Image white = oktest::uniformImage(8, 4, 65535, 65535, 65535);
    const uint16_t* two[] = {black.data(), white.data()};
    std::vector<uint32_t> out(96 * 16, 0);
    ASSERT_EQ(MP_UI_SequenceStrip(8, 4, 96, 16, 2, two, out.data(), 1), 0);
    // Thumbnail 1 at column 32: t = 1/3, weight 85 of 256 on the white frame: 65535 * 85 >> 8 = 21759.
    EXPECT_EQ(oktest::argbAt(out, 96, 40, 8), 0xFF545454u);
    EXPECT_EQ(oktest::argbAt(out, 96, 10, 8), 0xFF000000u);

    // With one frame the cross-fade blends frame 0 with itself: the same strip as without.
    const Image pattern = oktest::patternImage(8, 4, 3);
    const uint16_t* one[] = {pattern.data()};
    std::vector<uint32_t> faded(96 * 16, 1), plain(96 * 16, 2);
    ASSERT_EQ(MP_UI_SequenceStrip(8, 4, 96, 16, 1, one, faded.data(), 1), 0);
    ASSERT_EQ(MP_UI_SequenceStrip(8, 4, 96, 16, 1, one, plain.data(), 0), 0);
    EXPECT_EQ(faded, plain);
}

TEST(SequenceStrip, NarrowStripDrawsOneThumbnailAtColumnZero) {
    oktest::initEngine(4);
    // Left half red, right half blue: a thumbnail placed anywhere but column 0 would show blue.
    Image frame = oktest::uniformImage(4, 2, 0, 0, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            frame[3 * (y * 4 + x) + (x < 2 ? 0 : 2)] = 65535;
    const uint16_t* frames[] = {frame.data()};
    std::vector<uint32_t> out(6 * 20, 0); // thumbnail 40 wide, strip 6
    ASSERT_EQ(MP_UI_SequenceStrip(4, 2, 6, 20, 1, frames, out.data(), 0), 0);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(oktest::argbAt(out, 6, x, 10), 0xFFFF0000u) << x;
}

TEST(SequenceStrip, RefusesWhatLeavesNothingToDraw) {
    const Image frame = oktest::uniformImage(8, 4, 1, 2, 3);
    const uint16_t* frames[] = {frame.data(), nullptr};
    struct Case {
        int fw, fh, sw, sh, count;
        const uint16_t* const* list;
    };
    const Case cases[] = {
        {8, 4, 96, 16, 0, frames}, // no frame
        {0, 4, 96, 16, 1, frames}, // empty frames
        {8, 0, 96, 16, 1, frames},
        {1, 100, 96, 16, 1, frames}, // thumbnail width 0
        {8, 4, 96, 16, 2, frames},   // a missing frame
        {8, 4, 96, 16, 1, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out(96 * 16, 7);
        EXPECT_EQ(MP_UI_SequenceStrip(c.fw, c.fh, c.sw, c.sh, c.count, c.list, out.data(), 1), -1);
        for (uint32_t v : out)
            ASSERT_EQ(v, 7u);
    }
}

} // namespace
