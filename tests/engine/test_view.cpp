#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Image = std::vector<uint16_t>;
using ARGB = std::vector<uint32_t>;

constexpr uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }
constexpr uint32_t grey(int v) { return rgb(v, v, v); }
constexpr uint32_t kBackground = 0xFF2E2E2Eu;

Image uniform(int width, int height, uint16_t r, uint16_t g, uint16_t b) {
    Image img(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < img.size(); i += 3) {
        img[i] = r;
        img[i + 1] = g;
        img[i + 2] = b;
    }
    return img;
}

uint32_t at(const ARGB& img, int width, int x, int y) { return img[static_cast<size_t>(y) * width + x]; }

// --- preview conversions -------------------------------------------------------------------------------------

class PreviewConversion : public testing::Test {
protected:
    void SetUp() override { oktest::initEngine(4); }
    void TearDown() override {
        MP_UI_SetShowBorderPixels(0);
        MP_UI_SetGamma(2.2f);
    }
};

TEST_F(PreviewConversion, ClippedPixelDisplayColoursShadowsAndHighlights) {
    MP_UI_SetShowBorderPixels(1);
    const struct {
        uint16_t grey;
        uint32_t shown;
    } cases[] = {
        {57343, grey(223)}, {57344, rgb(255, 255, 0)}, {60000, rgb(255, 172, 0)}, {65535, rgb(255, 0, 0)},
        {0, rgb(0, 0, 255)}, {8191, rgb(255, 0, 255)},  {8192, grey(32)},
    };
    for (const auto& c : cases) {
        const Image src = uniform(1, 1, c.grey, c.grey, c.grey);
        uint32_t out = 0;
        // The clipped display wins over the gamma flag.
        MP_UI_PreviewToARGB(1, 1, 1, 1, 1, 0, 0, 1, 1, src.data(), &out, 1);
        EXPECT_EQ(out, c.shown) << c.grey;
    }
}

TEST_F(PreviewConversion, GammaTableFollowsTheGammaSetting) {
    const Image src = oktest::patternImage(64, 48);
    ARGB plain(40 * 30), gamma(40 * 30);
    MP_UI_PreviewToARGB(40, 30, 40, 64, 48, 0, 0, 64, 48, src.data(), plain.data(), 0);
    MP_UI_SetGamma(1.0f);
    MP_UI_PreviewToARGB(40, 30, 40, 64, 48, 0, 0, 64, 48, src.data(), gamma.data(), 1);
    EXPECT_EQ(gamma, plain);
    // A changed gamma takes effect at once, and changing it back restores the picture.
    const Image mid = uniform(1, 1, 32768, 32768, 32768);
    uint32_t out = 0;
    MP_UI_SetGamma(2.2f);
    MP_UI_PreviewToARGB(1, 1, 1, 1, 1, 0, 0, 1, 1, mid.data(), &out, 1);
    EXPECT_EQ(out, grey(55)); // 0.5 ^ 2.2 * 65535 = 14263
    MP_UI_SetGamma(1.0f);
    MP_UI_PreviewToARGB(1, 1, 1, 1, 1, 0, 0, 1, 1, mid.data(), &out, 1);
    EXPECT_EQ(out, grey(128));
    MP_UI_SetGamma(2.2f);
    MP_UI_PreviewToARGB(1, 1, 1, 1, 1, 0, 0, 1, 1, mid.data(), &out, 1);
    EXPECT_EQ(out, grey(55));
}

TEST_F(PreviewConversion, NearestSamplingWithFixedPointColumns) {
    // Two rows of ten pixels whose red byte is the column; green marks the second row.
    Image src(10 * 2 * 3, 0);
    for (int x = 0; x < 10; ++x) {
        src[3 * x] = src[3 * (10 + x)] = static_cast<uint16_t>(x << 8);
        src[3 * (10 + x) + 1] = 0xFF00;
    }
    ARGB out(4 * 2, 0);
    MP_UI_RGB16ToARGB(4, 2, 4, 10, 2, 0, 0, 10, 2, src.data(), out.data());
    // Step 2.5 in 14-bit fixed point: columns 0, 2, 5, 7.
    EXPECT_EQ(out[0], rgb(0, 0, 0));
    EXPECT_EQ(out[1], rgb(2, 0, 0));
    EXPECT_EQ(out[2], rgb(5, 0, 0));
    EXPECT_EQ(out[3], rgb(7, 0, 0));
    EXPECT_EQ(out[4], rgb(0, 255, 0));
    // A region reaching past the source samples its edge instead of reading outside it.
    ARGB past(4, 0);
    MP_UI_PreviewToARGB(4, 1, 4, 10, 2, 6, 1, 26, 3, src.data(), past.data(), 0);
    EXPECT_EQ(past[3], rgb(9, 255, 0));
}

TEST_F(PreviewConversion, WeightAndMaskPlanesShowAsOneClampedGrey) {
    const std::vector<uint16_t> weight = {1000, 1000, 65535, 0};
    const std::vector<int16_t> mask = {5000, -2000, 32767, 128};
    ARGB out(4, 0);
    MP_UI_Grey2ToARGB(4, 1, 4, 4, 1, 0, 0, 4, 1, weight.data(), mask.data(), out.data());
    EXPECT_EQ(out[0], grey(42)); // (1000 + 10000) >> 8
    EXPECT_EQ(out[1], grey(0));  // negative sum
    EXPECT_EQ(out[2], grey(255));
    EXPECT_EQ(out[3], grey(1));
}

TEST_F(PreviewConversion, NothingIsWrittenForMissingBuffersOrEmptySizes) {
    const Image src = oktest::patternImage(4, 4);
    ARGB out(16, 7);
    MP_UI_PreviewToARGB(4, 4, 4, 4, 4, 0, 0, 4, 4, nullptr, out.data(), 0);
    MP_UI_PreviewToARGB(0, 4, 4, 4, 4, 0, 0, 4, 4, src.data(), out.data(), 0);
    MP_UI_RGB16ToARGB(4, 0.5f, 4, 4, 4, 0, 0, 4, 4, src.data(), out.data());
    MP_UI_Grey2ToARGB(4, 4, 4, 4, 4, 0, 0, 4, 4, src.data(), nullptr, out.data());
    MP_RGB16ToARGBThreaded(4, 4, nullptr, out.data());
    MP_RGB16ToARGBThreaded(0, 4, src.data(), out.data());
    MP_RGB16ToARGBThreaded(4, 4, src.data(), nullptr);
    for (uint32_t v : out)
        ASSERT_EQ(v, 7u);
}

TEST(RGB16ToARGB, HighBytesAndSameResultForAnyTaskCount) {
    const Image one = {0x1234, 0xABCD, 0xFFFF};
    uint32_t out = 0;
    oktest::initEngine(2);
    MP_RGB16ToARGBThreaded(1, 1, one.data(), &out);
    EXPECT_EQ(out, 0xFF12ABFFu);

    const Image src = oktest::patternImage(53, 37);
    ARGB want;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        ARGB got(53 * 37, 0);
        MP_RGB16ToARGBThreaded(53, 37, src.data(), got.data());
        if (want.empty())
            want = got;
        EXPECT_EQ(got, want) << tasks;
    }
    EXPECT_EQ(want[52], rgb(src[3 * 52] >> 8, src[3 * 52 + 1] >> 8, src[3 * 52 + 2] >> 8));
}

// --- magnifier -----------------------------------------------------------------------------------------------

TEST(Magnifier, CellsWithFramesAndWhiteCentreAndBorder) {
    // 7 x 7 source pixels (bytes blue, green, red, alpha); pixel (i, j) has red 10 i and green 10 j.
    std::vector<uint8_t> src(7 * 7 * 4);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) {
            uint8_t* p = &src[4 * (j * 7 + i)];
            p[0] = 5;
            p[1] = static_cast<uint8_t>(10 * j);
            p[2] = static_cast<uint8_t>(10 * i);
            p[3] = 255;
        }
    ARGB out(105 * 105, 0);
    MP_UI_DrawMagnifier(105, 105, 7, 7, src.data(), out.data());
    // Cells of 15 x 15 with 13 x 13 interiors.
    EXPECT_EQ(at(out, 105, 31, 76), rgb(20, 50, 5)); // cell (2, 5), first interior pixel
    EXPECT_EQ(at(out, 105, 43, 88), rgb(20, 50, 5)); // last interior pixel
    EXPECT_EQ(at(out, 105, 44, 88), grey(46));       // frame of the same cell
    EXPECT_EQ(at(out, 105, 30, 80), grey(46));
    // The centre cell (3, 3) has a white frame.
    EXPECT_EQ(at(out, 105, 45, 50), grey(255));
    EXPECT_EQ(at(out, 105, 59, 50), grey(255));
    EXPECT_EQ(at(out, 105, 50, 45), grey(255));
    EXPECT_EQ(at(out, 105, 50, 50), rgb(30, 30, 5));
    // White outer border.
    EXPECT_EQ(at(out, 105, 0, 50), grey(255));
    EXPECT_EQ(at(out, 105, 104, 20), grey(255));
    EXPECT_EQ(at(out, 105, 20, 104), grey(255));

    // Nothing for null pointers or counts that are not positive; sizes not divisible by the counts stay
    // inside the source.
    ARGB untouched(16, 9);
    MP_UI_DrawMagnifier(4, 4, 7, 7, src.data(), untouched.data());
    MP_UI_DrawMagnifier(4, 4, 0, 2, src.data(), untouched.data());
    MP_UI_DrawMagnifier(4, 4, 2, 2, nullptr, untouched.data());
    for (uint32_t v : untouched)
        ASSERT_EQ(v, 9u);
    ARGB odd(108 * 108, 0);
    MP_UI_DrawMagnifier(108, 108, 7, 7, src.data(), odd.data());
    EXPECT_EQ(at(odd, 108, 106, 50), grey(46));
}

// --- letterbox and crop view ---------------------------------------------------------------------------------

TEST(Letterbox, FitsTheImageAndCentresIt) {
    struct Case {
        int lw, lh, iw, ih;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        {200, 100, 100, 100, 0.25f, 0.0f, 0.75f, 1.0f}, // square in a wide label
        {100, 200, 100, 100, 0.0f, 0.25f, 1.0f, 0.75f}, // square in a tall label
        {200, 100, 400, 200, 0.0f, 0.0f, 1.0f, 1.0f},   // same aspect: no bands
        {100, 100, 0, 10, 0.0f, 0.0f, 0.0f, 0.0f},      // no image: empty rectangle
    };
    for (const Case& c : cases) {
        float l = -9, t = -9, r = -9, b = -9;
        EXPECT_EQ(MP_UI_LetterboxRect(c.lw, c.lh, c.iw, c.ih, &l, &t, &r, &b), 1);
        EXPECT_FLOAT_EQ(l, c.left) << c.lw << "x" << c.lh;
        EXPECT_FLOAT_EQ(t, c.top) << c.lw << "x" << c.lh;
        EXPECT_FLOAT_EQ(r, c.right) << c.lw << "x" << c.lh;
        EXPECT_FLOAT_EQ(b, c.bottom) << c.lw << "x" << c.lh;
    }
    EXPECT_EQ(MP_UI_LetterboxRect(200, 100, 100, 100, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(CropView, DimsEverythingOutsideTheCropLines) {
    oktest::initEngine(3);
    // A red 50 x 50 image in a 200 x 100 label lies at columns 50..149.
    const Image red = uniform(50, 50, 65535, 0, 0);
    const uint32_t colour = rgb(255, 0, 0);
    const uint32_t dimmed = grey(47); // ((255 >> 2) + 32) >> 1
    struct Case {
        float l, t, r, b;
        int firstCol, lastCol, firstRow, lastRow; // the coloured area, inclusive
    };
    const Case cases[] = {
        {0, 0, 1, 1, 51, 148, 1, 98},                 // full crop: only the outermost lines dimmed
        {0.25f, 0.25f, 0.75f, 0.75f, 76, 123, 26, 73}, // lines at 75 / 124 and 25 / 74
        {0.5f, 0.0f, 0.5f, 1.0f, 100, 100, 1, 98},     // left >= 0.5 moves left, right <= 0.5 moves right
    };
    for (const Case& c : cases) {
        ARGB out(200 * 100, 0);
        ASSERT_EQ(MP_UI_CropView(200, 100, out.data(), 50, 50, red.data(), c.l, c.t, c.r, c.b, nullptr, nullptr,
                                 nullptr, nullptr),
                  1);
        const int y = c.firstRow;
        EXPECT_EQ(at(out, 200, 49, y), kBackground);
        EXPECT_EQ(at(out, 200, 150, y), kBackground);
        EXPECT_EQ(at(out, 200, c.firstCol - 1, y), dimmed) << c.l;
        EXPECT_EQ(at(out, 200, c.lastCol + 1, y), dimmed) << c.r;
        EXPECT_EQ(at(out, 200, c.firstCol, y), colour) << c.l;
        EXPECT_EQ(at(out, 200, c.lastCol, y), colour) << c.r;
        EXPECT_EQ(at(out, 200, c.firstCol, c.firstRow - 1), dimmed) << c.t;
        EXPECT_EQ(at(out, 200, c.firstCol, c.lastRow), colour) << c.b;
        EXPECT_EQ(at(out, 200, c.firstCol, c.lastRow + 1), dimmed) << c.b;
    }
}

TEST(CropView, OutputsReportTheRectangleWithoutDrawing) {
    const Image img = uniform(50, 50, 1, 2, 3);
    ARGB out(200 * 100, 5);
    float l = 0, t = 0, r = 0, b = 0;
    EXPECT_EQ(MP_UI_CropView(200, 100, out.data(), 50, 50, img.data(), 0, 0, 1, 1, &l, &t, &r, &b), 1);
    EXPECT_FLOAT_EQ(l, 0.25f);
    EXPECT_FLOAT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(r, 0.75f);
    EXPECT_FLOAT_EQ(b, 1.0f);
    for (uint32_t v : out)
        ASSERT_EQ(v, 5u);
    EXPECT_EQ(MP_UI_CropView(200, 100, out.data(), 50, 50, nullptr, 0, 0, 1, 1, &l, &t, &r, &b), 0);
    EXPECT_FLOAT_EQ(l, -1.0f);
    EXPECT_FLOAT_EQ(b, -1.0f);
    EXPECT_EQ(MP_UI_CropView(200, 100, nullptr, 50, 50, img.data(), 0, 0, 1, 1, nullptr, &t, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(t, -1.0f);
}

// --- compare view and zones ----------------------------------------------------------------------------------

class CompareView : public testing::Test {
protected:
    void SetUp() override { oktest::initEngine(3); }
    const Image red = uniform(10, 10, 65535, 0, 0);
    const Image blue = uniform(10, 10, 0, 0, 65535);
    ARGB out = ARGB(100 * 100, 0);
    int compare(float x1, float y1, float x2, float y2, int swap = 0) {
        return MP_UI_CompareView(100, 100, out.data(), 10, 10, red.data(), blue.data(), 0, 0, x1, y1, x2, y2, swap, 0,
                                 0, 0);
    }
};

TEST_F(CompareView, HorizontalLineSplitsRows) {
    ASSERT_EQ(compare(0.2f, 0.5f, 0.8f, 0.5f), 1);
    // Rows 0..48 show image 1 except the last column, which shows image 2; rows 49.. show image 2.
    EXPECT_EQ(at(out, 100, 0, 0), rgb(255, 0, 0));
    EXPECT_EQ(at(out, 100, 98, 48), rgb(255, 0, 0));
    EXPECT_EQ(at(out, 100, 99, 48), rgb(0, 0, 255));
    EXPECT_EQ(at(out, 100, 0, 49), rgb(0, 0, 255));
    ASSERT_EQ(compare(0.2f, 0.5f, 0.8f, 0.5f, 1), 1);
    EXPECT_EQ(at(out, 100, 0, 0), rgb(0, 0, 255));
    EXPECT_EQ(at(out, 100, 0, 99), rgb(255, 0, 0));
}

TEST_F(CompareView, VerticalAndSlantedLines) {
    ASSERT_EQ(compare(0.3f, 0.0f, 0.3f, 1.0f), 1);
    for (int y : {0, 50, 99}) {
        EXPECT_EQ(at(out, 100, 28, y), rgb(255, 0, 0)); // split at int(99 * 0.3) = 29
        EXPECT_EQ(at(out, 100, 29, y), rgb(0, 0, 255));
    }
    // The diagonal from the bottom right to the top left, given with y1 > y2: the end points are exchanged.
    ASSERT_EQ(compare(1.0f, 1.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(at(out, 100, 48, 49), rgb(255, 0, 0)); // row 49 splits at int(99 * 49 / 98) = 49
    EXPECT_EQ(at(out, 100, 49, 49), rgb(0, 0, 255));
    EXPECT_EQ(at(out, 100, 0, 0), rgb(0, 0, 255));
    EXPECT_EQ(at(out, 100, 98, 99), rgb(255, 0, 0));
}

TEST_F(CompareView, BandsOutsideTheImageAreBackground) {
    ARGB wide(200 * 100, 0);
    ASSERT_EQ(MP_UI_CompareView(200, 100, wide.data(), 10, 10, red.data(), blue.data(), 0, 0, 0.5f, 0, 0.5f, 1, 0, 0,
                                0, 0),
              1);
    EXPECT_EQ(at(wide, 200, 49, 10), kBackground);
    EXPECT_EQ(at(wide, 200, 50, 10), rgb(255, 0, 0));
    EXPECT_EQ(at(wide, 200, 149, 10), rgb(0, 0, 255));
    EXPECT_EQ(at(wide, 200, 150, 10), kBackground);
    EXPECT_EQ(MP_UI_CompareView(200, 100, wide.data(), 10, 10, red.data(), nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0), 0);
}

TEST_F(CompareView, ZoneKindsSelectLuminances) {
    struct Case {
        int kind;
        float z1, z2;
        std::vector<std::pair<int, int>> entries; // index, expected value
    };
    const Case cases[] = {
        {1, 0.5f, 0.5f, {{29489, 0}, {29490, 1}, {36044, 1}, {36045, 0}}},
        {1, 0.1f, 0.9f, {{0, 0}, {3276, 1}, {9830, 1}, {9831, 0}, {32768, 0}, {55704, 1}, {62258, 1}, {62259, 0}}},
        {2, 0.25f, 0.5f, {{16382, 0}, {16383, 1}, {32767, 1}, {32768, 0}}},
        {3, 0.25f, 0.75f, {{16383, 1}, {16384, 0}, {49150, 0}, {49151, 1}, {65535, 1}}},
        {0, 0.5f, 0.5f, {{0, 0}, {32768, 0}, {65535, 0}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(MP_UI_CompareView(100, 100, out.data(), 10, 10, red.data(), blue.data(), 0, 0, 0, 0.5f, 1, 0.5f, 0,
                                    c.z1, c.z2, c.kind),
                  1);
        for (const auto& e : c.entries)
            EXPECT_EQ(MP_ZoneTable[e.first], e.second) << "kind " << c.kind << " entry " << e.first;
    }
    // Another kind leaves the table as it was.
    MP_UI_CompareView(100, 100, out.data(), 10, 10, red.data(), blue.data(), 0, 0, 0, 0.5f, 1, 0.5f, 0, 0.5f, 0.5f, 9);
    EXPECT_EQ(MP_ZoneTable[0], 0);
    EXPECT_EQ(MP_ZoneTable[65535], 0);
}

TEST_F(CompareView, ZonePixelsAreCrossHatchedInInvertedColours) {
    // Grey 32768: luminance 32768 lies in kind 1's band around 0.5.
    const Image g = uniform(10, 10, 32768, 32768, 32768);
    ASSERT_EQ(MP_UI_CompareView(100, 100, out.data(), 10, 10, g.data(), g.data(), 0, 0, 0.5f, 0, 0.5f, 1, 0, 0.5f,
                                0.5f, 1),
              1);
    EXPECT_EQ(at(out, 100, 0, 0), grey(127)); // (x & 3) == (y & 3)
    EXPECT_EQ(at(out, 100, 5, 1), grey(127));
    EXPECT_EQ(at(out, 100, 2, 0), grey(127)); // (x + y) & 3 == 2
    EXPECT_EQ(at(out, 100, 1, 0), grey(128));
    EXPECT_EQ(at(out, 100, 3, 2), grey(128));
    // With the gamma flag the channel is taken through the gamma table, the zone still by the raw value.
    MP_UI_SetGamma(2.2f);
    ASSERT_EQ(MP_UI_CompareView(100, 100, out.data(), 10, 10, g.data(), g.data(), 1, 0, 0.5f, 0, 0.5f, 1, 0, 0.5f,
                                0.5f, 1),
              1);
    EXPECT_EQ(at(out, 100, 1, 0), grey(55));
    EXPECT_EQ(at(out, 100, 0, 0), grey(200));
    EXPECT_EQ(at(out, 100, 96, 0), grey(127)); // image 2, without gamma
}

TEST(ZoneBar, FillsTheTableAndDrawsTheHatch) {
    ARGB bar(256 * 6, 0);
    ASSERT_EQ(MP_UI_SetZoneTable(256, 6, bar.data(), 0.2f, 0.8f, 3, 0), 1);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(MP_ZoneTable[i], (i <= 50 || i >= 204) ? 1 : 0) << i;
    // Column 0 (c = 0, set): row 0 hatches at x % 6 == 0 with (80 * 255) >> 8 = 79; x = 1 keeps the base.
    EXPECT_EQ(at(bar, 256, 0, 0), grey(79));
    EXPECT_EQ(at(bar, 256, 1, 0), grey(0));
    EXPECT_EQ(at(bar, 256, 4, 0), grey(80)); // second diagonal: 5 - (5 % 6) == 0; c = 3 is set
    // Column 128 (c = 127, not set) shows its base in every row.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(at(bar, 256, 128, y), grey(127));

    struct Case {
        int kind;
        float z1, z2;
        int setFirst, setLast; // set range, the rest clear
    };
    const Case cases[] = {{2, 0.2f, 0.8f, 52, 204}, {1, 0.5f, 0.5f, 114, 140}, {0, 0.5f, 0.5f, 1, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(MP_UI_SetZoneTable(256, 6, bar.data(), c.z1, c.z2, c.kind, 0), 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(MP_ZoneTable[i], (i >= c.setFirst && i <= c.setLast) ? 1 : 0) << c.kind << " " << i;
    }
    // Kind 0 draws the flatter ramp (c >> 2) + 63.
    EXPECT_EQ(at(bar, 256, 255, 3), grey((254 >> 2) + 63));
    EXPECT_EQ(MP_UI_SetZoneTable(256, 6, nullptr, 0, 1, 1, 0), 0);
    EXPECT_EQ(MP_UI_SetZoneTable(0, 6, bar.data(), 0, 1, 1, 0), 0);
}

// --- text shadows --------------------------------------------------------------------------------------------

class TextShadows : public testing::Test {
protected:
    // A 40 x 30 image of 40000 with a text mask over the whole image: text fills the 11 x 11 block around
    // (20, 15) except its centre.
    Image image = uniform(40, 30, 40000, 40000, 40000);
    Image mask = uniform(40, 30, 0, 0, 0);
    void SetUp() override {
        oktest::initEngine(3);
        for (int y = 10; y <= 20; ++y)
            for (int x = 15; x <= 25; ++x)
                if (!(x == 20 && y == 15))
                    mask[3 * (y * 40 + x)] = 65535;
    }
    uint16_t v(int x, int y) const { return image[3 * (y * 40 + x)]; }
};

TEST_F(TextShadows, DarkenByTheShareOfTextInTheWindow) {
    MP_UI_PaintTextShadows(image.data(), mask.data(), 40, 40, 30, 15, 26, 10, 21, 0, 40, 0, 30);
    EXPECT_EQ(v(20, 15), (40000 * 2) >> 8);   // 120 of 121 window positions are text
    EXPECT_EQ(v(15, 10), 40000);              // text stays
    EXPECT_EQ(v(10, 15), (40000 * 232) >> 8); // one text column in the window: (121 - 11) / 121
    EXPECT_EQ(v(30, 15), (40000 * 232) >> 8);
    EXPECT_EQ(image[3 * (15 * 40 + 10) + 2], (40000 * 232) >> 8);
    // The work area is the text rectangle widened by 5: columns 10..30, rows 5..25.
    EXPECT_EQ(v(9, 15), 40000);
    EXPECT_EQ(v(31, 15), 40000);
    EXPECT_EQ(v(20, 4), 40000);
    EXPECT_EQ(v(20, 5), (40000 * 232) >> 8);
}

TEST_F(TextShadows, PixelWithoutTextNearbyKeepsItsValue) {
    // A text rectangle as large as the band makes every pixel a candidate.
    MP_UI_PaintTextShadows(image.data(), mask.data(), 40, 40, 30, 0, 40, 0, 30, 0, 40, 0, 30);
    EXPECT_EQ(v(2, 2), 40000);
    EXPECT_EQ(v(37, 27), 40000);
    EXPECT_EQ(v(20, 15), (40000 * 2) >> 8);
    // (9, 9)'s window (columns 4..14) misses the text; (10, 5)'s reaches only its corner (15, 10).
    EXPECT_EQ(v(9, 9), 40000);
    EXPECT_EQ(v(10, 5), (40000 * 253) >> 8);
}

TEST_F(TextShadows, MaskPlacedAtTheBandAndSameForAnyTaskCount) {
    // The band starts at (5, 8); the mask is the band's 30 x 20 and holds one text pixel at (10, 10), image
    // pixel (15, 18).
    Image band = uniform(30, 20, 0, 0, 0);
    band[3 * (10 * 30 + 10)] = 65535;
    Image want;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        Image img = uniform(40, 30, 40000, 40000, 40000);
        MP_UI_PaintTextShadows(img.data(), band.data(), 40, 30, 20, 15, 16, 18, 19, 5, 35, 8, 28);
        EXPECT_EQ(img[3 * (18 * 40 + 15)], 40000);
        EXPECT_EQ(img[3 * (18 * 40 + 16)], (40000 * 253) >> 8);
        EXPECT_EQ(img[3 * (18 * 40 + 9)], 40000); // left of the widened text rectangle
        if (want.empty())
            want = img;
        EXPECT_EQ(img, want) << tasks;
    }
}

// --- sequence view -------------------------------------------------------------------------------------------

class SequenceView : public testing::Test {
protected:
    void SetUp() override { oktest::initEngine(3); }
    Image a = uniform(8, 4, 20000, 20000, 20000);
    Image b = uniform(8, 4, 60000, 40000, 0);
    std::vector<uint16_t> wa = std::vector<uint16_t>(32, 0), wb = std::vector<uint16_t>(32, 0);
    std::vector<int16_t> ma = std::vector<int16_t>(32, 0), mb = std::vector<int16_t>(32, 0);
    ARGB out = ARGB(16 * 8, 0);
    int view(float blend, float strength, int smooth) {
        return MP_UI_SequenceView(8, 4, a.data(), wa.data(), ma.data(), b.data(), wb.data(), mb.data(), 16, 8,
                                  out.data(), blend, strength, 1, smooth);
    }
};

TEST_F(SequenceView, BlendSnapsUnlessSmooth) {
    ASSERT_EQ(view(0.3f, 0.0f, 0), 0);
    EXPECT_EQ(out[0], grey(78)); // frame A: 20000 >> 8
    ASSERT_EQ(view(0.7f, 0.0f, 0), 0);
    EXPECT_EQ(out[5], rgb(234, 156, 0)); // frame B
    ASSERT_EQ(view(0.5f, 0.0f, 1), 0);
    EXPECT_EQ(out[127], rgb(156, 117, 39)); // (128 B + 128 A) >> 8: 40000, 30000, 10000
}

TEST_F(SequenceView, WeightsBrightenWithTheStrength) {
    // Frame A with full weight: I = ((256 * 65535) >> 16) * 3 >> 1 = 382.
    std::fill(wa.begin(), wa.end(), 65535);
    ASSERT_EQ(view(0.0f, 1.0f, 1), 0);
    EXPECT_EQ(out[0], grey(116)); // (20000 + 255 * ((20000 * 382) >> 8)) >> 16
    ASSERT_EQ(view(0.0f, 0.0f, 1), 0);
    EXPECT_EQ(out[0], grey(78));
    // The mask counts twice; a bright result saturates at 255.
    std::fill(wa.begin(), wa.end(), 0);
    std::fill(ma.begin(), ma.end(), 32767);
    a = uniform(8, 4, 60000, 60000, 60000);
    ASSERT_EQ(view(0.0f, 1.0f, 1), 0);
    EXPECT_EQ(out[0], grey(255));
    // A negative weight counts as none.
    std::fill(ma.begin(), ma.end(), -32768);
    ASSERT_EQ(view(0.0f, 1.0f, 1), 0);
    EXPECT_EQ(out[0], grey(0));
}

TEST_F(SequenceView, NullBuffersAndTaskCounts) {
    EXPECT_EQ(MP_UI_SequenceView(8, 4, a.data(), wa.data(), nullptr, b.data(), wb.data(), mb.data(), 16, 8, out.data(),
                                 0, 0, 1, 0),
              -2);
    EXPECT_EQ(MP_UI_SequenceView(8, 4, a.data(), wa.data(), ma.data(), b.data(), wb.data(), mb.data(), 16, 8, nullptr,
                                 0, 0, 1, 0),
              -2);
    a = oktest::patternImage(8, 4, 5);
    b = oktest::patternImage(8, 4, 6);
    for (size_t i = 0; i < 32; ++i) {
        wa[i] = static_cast<uint16_t>(i * 2000);
        mb[i] = static_cast<int16_t>(i * 900 - 9000);
    }
    ARGB want;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        ASSERT_EQ(view(0.4f, 0.6f, 1), 0);
        if (want.empty())
            want = out;
        EXPECT_EQ(out, want) << tasks;
    }
}

// --- geometry and texture views ------------------------------------------------------------------------------

TEST(GeometryView, OverlaysTheMaskWeightOnTheHalvedImage) {
    oktest::initEngine(3);
    const Image image = uniform(20, 20, 40000, 40000, 40000);
    ARGB out(20 * 20, 0);
    // Without a slot the image is shown plainly.
    ASSERT_EQ(MP_UI_GeometryView(20, 20, out.data(), 20, 20, image.data(), nullptr, 0, 1.0f), 1);
    EXPECT_EQ(at(out, 20, 10, 10), grey(156));
    // A slot without an active mask: half brightness, darkened further by the overlay strength.
    std::vector<float> slot(256, 0.0f);
    ASSERT_EQ(MP_UI_GeometryView(20, 20, out.data(), 20, 20, image.data(), slot.data(), 256, 0.5f), 1);
    EXPECT_EQ(at(out, 20, 10, 10), grey((128 * 40000) >> 17));
    // One hard additive ellipse of half-size 0.25 in the middle, full overlay: white of strength 1 inside
    // (half scale), nothing outside.
    const float mask[8] = {1.0f, 0.25f, 0.25f, 1.0f, 0.5f, 1.0f, 0.5f, 0.5f};
    std::copy(mask, mask + 8, slot.begin());
    ASSERT_EQ(MP_UI_GeometryView(20, 20, out.data(), 20, 20, image.data(), slot.data(), 8, 1.0f), 1);
    EXPECT_EQ(at(out, 20, 10, 10), grey(127));
    EXPECT_EQ(at(out, 20, 0, 0), grey(0));
    // More floats than a slot holds are cut to one slot.
    std::vector<float> huge(1000, 0.0f);
    std::copy(mask, mask + 8, huge.begin());
    ASSERT_EQ(MP_UI_GeometryView(20, 20, out.data(), 20, 20, image.data(), huge.data(), 1000, 1.0f), 1);
    EXPECT_EQ(at(out, 20, 10, 10), grey(127));

    EXPECT_EQ(MP_UI_GeometryView(20, 20, nullptr, 20, 20, image.data(), nullptr, 0, 1.0f), 0);
    EXPECT_EQ(MP_UI_GeometryView(20, 20, out.data(), 20, 20, nullptr, nullptr, 0, 1.0f), 0);
}

class TextureView : public testing::Test {
protected:
    static constexpr int kSlot = 37;
    void SetUp() override { oktest::initEngine(3); }
    void TearDown() override { MP_FreeTextures(); }
    void texture(int width, int height, int kind, uint16_t r, uint16_t g, uint16_t b) {
        ASSERT_EQ(MP_UI_AllocTexture(kSlot, width, height, 6, kind), 0);
        uint16_t* d = MP_GetTextureData(kSlot);
        for (int p = 0; p < width * height; ++p) {
            d[3 * p] = r;
            d[3 * p + 1] = g;
            d[3 * p + 2] = b;
        }
    }
    ARGB out = ARGB(16 * 16, 0);
};

TEST_F(TextureView, KeyColourShowsAsCheckerboard) {
    const struct {
        uint16_t r, g, b;
        bool key;
    } cases[] = {{65535, 0, 65535, true}, {65280, 0, 65535, true}, {65279, 0, 65535, false}, {65535, 1, 65535, false}};
    for (const auto& c : cases) {
        texture(1, 1, 1, c.r, c.g, c.b);
        ASSERT_EQ(MP_UI_TextureView(16, 16, out.data(), kSlot), 1);
        if (c.key) {
            EXPECT_EQ(at(out, 16, 0, 0), grey(0x2F)) << c.r;
            EXPECT_EQ(at(out, 16, 8, 0), grey(0x4F)) << c.r;
            EXPECT_EQ(at(out, 16, 0, 8), grey(0x4F)) << c.r;
            EXPECT_EQ(at(out, 16, 8, 8), grey(0x2F)) << c.r;
        } else {
            EXPECT_EQ(at(out, 16, 8, 0), rgb(c.r >> 8, c.g >> 8, c.b >> 8)) << c.r;
        }
    }
}

TEST_F(TextureView, KindsAndLetterbox) {
    const struct {
        int kind;
        uint16_t r, g, b;
        uint32_t shown;
    } cases[] = {
        {0, 0, 0x8000, 0, grey(128)},                // green channel as grey
        {2, 0, 65535, 0x8000, rgb(63, 191, 127)},     // (v + 32767) >> 9
        {3, 65535, 65535, 0, grey(255)},              // (R + G) >> 9
    };
    for (const auto& c : cases) {
        texture(2, 1, c.kind, c.r, c.g, c.b);
        ASSERT_EQ(MP_UI_TextureView(16, 16, out.data(), kSlot), 1);
        EXPECT_EQ(at(out, 16, 5, 3), kBackground) << c.kind; // a 2 x 1 texture fills rows 4..11
        EXPECT_EQ(at(out, 16, 5, 4), c.shown) << c.kind;
        EXPECT_EQ(at(out, 16, 15, 11), c.shown) << c.kind;
        EXPECT_EQ(at(out, 16, 5, 12), kBackground) << c.kind;
    }
    // An unknown kind leaves the rectangle as it was and still fills the bands.
    texture(2, 1, 9, 1, 2, 3);
    std::fill(out.begin(), out.end(), 5u);
    ASSERT_EQ(MP_UI_TextureView(16, 16, out.data(), kSlot), 1);
    EXPECT_EQ(at(out, 16, 5, 3), kBackground);
    EXPECT_EQ(at(out, 16, 5, 4), 5u);
}

TEST_F(TextureView, RefusesMissingSlotsAndDestination) {
    texture(2, 2, 1, 1, 2, 3);
    EXPECT_EQ(MP_UI_TextureView(16, 16, out.data(), 512), 0);
    EXPECT_EQ(MP_UI_TextureView(16, 16, out.data(), -1), 0);
    EXPECT_EQ(MP_UI_TextureView(16, 16, out.data(), kSlot + 1), 0); // empty slot
    EXPECT_EQ(MP_UI_TextureView(16, 16, nullptr, kSlot), 0);
}

TEST(ToolViews, SameBytesForAnyTaskCount) {
    const Image a = oktest::patternImage(61, 43, 11);
    const Image b = oktest::patternImage(61, 43, 12);
    std::vector<float> slot(256, 0.0f);
    const float mask[8] = {1.0f, 0.3f, 0.2f, 0.4f, 0.7f, 0.8f, 0.4f, 0.6f};
    std::copy(mask, mask + 8, slot.begin());
    std::vector<ARGB> want;
    for (int tasks : {1, 2, 16}) {
        oktest::initEngine(tasks);
        ASSERT_EQ(MP_UI_AllocTexture(5, 61, 43, 6, 1), 0);
        std::copy(a.begin(), a.end(), MP_GetTextureData(5));
        std::vector<ARGB> got(4, ARGB(150 * 90, 0));
        MP_UI_CropView(150, 90, got[0].data(), 61, 43, a.data(), 0.1f, 0.2f, 0.7f, 0.9f, nullptr, nullptr, nullptr,
                       nullptr);
        MP_UI_CompareView(150, 90, got[1].data(), 61, 43, a.data(), b.data(), 1, 0, 0.2f, 0.1f, 0.7f, 0.8f, 0, 0.3f,
                          0.6f, 1);
        MP_UI_GeometryView(150, 90, got[2].data(), 61, 43, a.data(), slot.data(), 256, 0.6f);
        MP_UI_TextureView(150, 90, got[3].data(), 5);
        MP_FreeTextures();
        if (want.empty())
            want = got;
        for (size_t v = 0; v < got.size(); ++v)
            EXPECT_EQ(got[v], want[v]) << "view " << v << ", " << tasks << " tasks";
    }
}

} // namespace
