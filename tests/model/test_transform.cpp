// Picture transforms: every plane (image and painted mask, full and preview size) against the index rule of
// its transform on a small non-square picture with distinct values, the identities, the corners of a
// 6000 x 4000 quarter turn, and the crop with its rectangle checks and preview refit.
#include "model/exposure/CExposure.h"
#include "test_exposure_support.h"

#include "engine/image/mp_statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A copy of a picture's four moved planes and sizes.
struct Planes {
    int w = 0, h = 0, pw = 0, ph = 0;
    std::vector<uint16_t> image, preview;
    std::vector<int16_t> mask, previewMask;

    // The sizes are compared as well as the data, because a 2 x 3 and a 3 x 2 plane have vectors
    // of equal length. Weight maps are not part of the snapshot, so a change there goes unnoticed
    // by this comparison.
    bool operator==(const Planes& o) const {
        return w == o.w && h == o.h && pw == o.pw && ph == o.ph && image == o.image && preview == o.preview &&
               mask == o.mask && previewMask == o.previewMask;
    }
};

// Takes deep copies, since the transforms change the picture in place and a kept pointer would
// show the new pixels. The picture must be allocated and its size fields must match its buffers.
Planes planesOf(const CExposure& p) {
    Planes s;
    s.w = p.m_iWidth;
    s.h = p.m_iHeight;
    s.pw = p.m_iPreviewWidth;
    s.ph = p.m_iPreviewHeight;
    // The cast comes first so that the whole product is computed in size_t and not in int.
    const size_t n = static_cast<size_t>(s.w) * s.h;
    const size_t pn = static_cast<size_t>(s.pw) * s.ph;
    s.image.assign(p.m_pImage, p.m_pImage + 3 * n);
    s.preview.assign(p.m_pPreviewImage, p.m_pPreviewImage + 3 * pn);
    s.mask.assign(p.m_pMaskMap, p.m_pMaskMap + n);
    s.previewMask.assign(p.m_pPreviewMaskMap, p.m_pPreviewMaskMap + pn);
    return s;
}

// A picture whose every value differs from its neighbours, in all four planes.
void makePicture(CExposure& p, int w, int h, int pw, int ph) {
    // The four sizes must be set before Allocate(), which takes no arguments and works from these
    // fields.
    p.m_iWidth = w;
    p.m_iHeight = h;
    p.m_iPreviewWidth = pw;
    p.m_iPreviewHeight = ph;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(p.Allocate());
    uint32_t s = 7;
    // A linear congruential generator with a fixed seed, so each run sees the same picture. The
    // upper 16 bits are used because the low bits of such a generator repeat after short periods.
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return static_cast<uint16_t>(s >> 16);
    };
    for (size_t i = 0; i < static_cast<size_t>(w) * h * 3; ++i)
        p.m_pImage[i] = next();
    // The sequence runs on from plane to plane, so mixed-up planes don't match by accident. The
    // cast makes about half the mask values negative, for example 40000 becomes -25536, which
    // covers the sign as well.
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        p.m_pMaskMap[i] = static_cast<int16_t>(next());
    for (size_t i = 0; i < static_cast<size_t>(pw) * ph * 3; ++i)
        p.m_pPreviewImage[i] = next();
    for (size_t i = 0; i < static_cast<size_t>(pw) * ph; ++i)
        p.m_pPreviewMaskMap[i] = static_cast<int16_t>(next());
}

// Where old pixel (i, j) of a w x h plane goes: (x, y) in the new plane, whose width is newWidth.
using Mapping = std::function<void(int i, int j, int w, int h, int& x, int& y)>;

// A slow reference for the transforms: it visits each old pixel and writes it to the place the
// rule names. The rule must be one-to-one, or some places would stay zero.
template <typename T>
std::vector<T> moved(const std::vector<T>& old, int w, int h, int channels, bool turned, const Mapping& map) {
    std::vector<T> out(old.size());
    // A quarter turn swaps the sides, so rows of the new plane are h pixels long. For a 7 x 5
    // plane turned left, old pixel (0, 0) goes to (0, 6), which is index 6 * 5 + 0 = 30.
    const int newWidth = turned ? h : w;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int x = 0, y = 0;
            map(i, j, w, h, x, y);
            for (int c = 0; c < channels; ++c)
                out[(static_cast<size_t>(y) * newWidth + x) * channels + c] =
                    old[(static_cast<size_t>(j) * w + i) * channels + c];
        }
    return out;
}

// One rule serves all four planes because moved() passes it the size of the plane at hand.
// Pictures have three interleaved channels, masks one.
Planes expected(const Planes& old, bool turned, const Mapping& map) {
    Planes e;
    e.w = turned ? old.h : old.w;
    e.h = turned ? old.w : old.h;
    e.pw = turned ? old.ph : old.pw;
    e.ph = turned ? old.pw : old.ph;
    e.image = moved(old.image, old.w, old.h, 3, turned, map);
    e.mask = moved(old.mask, old.w, old.h, 1, turned, map);
    e.preview = moved(old.preview, old.pw, old.ph, 3, turned, map);
    e.previewMask = moved(old.previewMask, old.pw, old.ph, 1, turned, map);
    return e;
}

TEST(PictureTransform, EveryPlaneFollowsItsIndexRule) {
    struct Case {
        const char* name;
        std::function<void(CExposure&)> run;
        bool turned;
        Mapping map;
    };
    // On a 7 x 5 plane, old pixel (0, 0) goes to (6, 0) with Mirror, (0, 4) with Flip, (0, 6) with
    // RotateLeft and (4, 0) with RotateRight.
    const Case cases[] = {
        {"Mirror", [](CExposure& p) { p.Mirror(); }, false,
         [](int i, int j, int w, int, int& x, int& y) { x = w - 1 - i, y = j; }},
        {"Flip", [](CExposure& p) { p.Flip(); }, false,
         [](int i, int j, int, int h, int& x, int& y) { x = i, y = h - 1 - j; }},
        {"RotateLeft", [](CExposure& p) { p.RotateLeft(); }, true,
         [](int i, int j, int w, int, int& x, int& y) { x = j, y = w - 1 - i; }},
        {"RotateRight", [](CExposure& p) { p.RotateRight(); }, true,
         [](int i, int j, int, int h, int& x, int& y) { x = h - 1 - j, y = i; }},
    };
    // Sizes across the 64-pixel tiles of the quarter turns, odd and even, previews of other shapes.
    const int sizes[][4] = {{7, 5, 3, 2}, {130, 67, 65, 33}, {1, 9, 1, 3}, {64, 128, 8, 1}};
    for (const Case& c : cases)
        for (const auto& s : sizes) {
            // Built anew for each combination, so a wrong result in one case can't spoil the next.
            CExposure picture;
            makePicture(picture, s[0], s[1], s[2], s[3]);
            const Planes before = planesOf(picture);
            c.run(picture);
            EXPECT_TRUE(planesOf(picture) == expected(before, c.turned, c.map))
                << c.name << " " << s[0] << "x" << s[1];
        }
}

TEST(PictureTransform, InversePairsRestoreThePictureExactly) {
    // The last entry joins two half turns: Mirror and Flip together make one, two left turns the
    // other. On 97 x 70, pixel (0, 0) goes to (96, 69) and back.
    const std::function<void(CExposure&)> pairs[] = {
        [](CExposure& p) { p.Mirror(), p.Mirror(); },
        [](CExposure& p) { p.Flip(), p.Flip(); },
        [](CExposure& p) { p.RotateLeft(), p.RotateRight(); },
        [](CExposure& p) { p.RotateRight(), p.RotateLeft(); },
        [](CExposure& p) { p.RotateLeft(), p.RotateLeft(), p.RotateLeft(), p.RotateLeft(); },
        [](CExposure& p) { p.Mirror(), p.Flip(), p.RotateLeft(), p.RotateLeft(); },
    };
    int index = 0;
    for (const auto& run : pairs) {
        CExposure picture;
        // The sides differ, so a turn that is not undone shows in the sizes alone, and both are
        // longer than one 64-pixel tile.
        makePicture(picture, 97, 70, 31, 22);
        const Planes before = planesOf(picture);
        run(picture);
        EXPECT_TRUE(planesOf(picture) == before) << "sequence " << index;
        ++index;
    }
}

TEST(PictureTransform, QuarterTurnsOfAFullSizePhotograph) {
    oktest::startEngine(4);
    CExposure picture;
    picture.m_iWidth = 6000;
    picture.m_iHeight = 4000;
    picture.m_iPreviewWidth = 300;
    picture.m_iPreviewHeight = 200;
    ASSERT_TRUE(picture.Allocate());
    // The three lambdas read the width and the buffer pointer at each call, so they stay valid
    // after a turn has changed them.
    auto put = [&](int x, int y, uint16_t v) {
        uint16_t* px = picture.m_pImage + (static_cast<size_t>(y) * picture.m_iWidth + x) * 3;
        px[0] = v, px[1] = static_cast<uint16_t>(v + 1), px[2] = static_cast<uint16_t>(v + 2);
        picture.m_pMaskMap[static_cast<size_t>(y) * picture.m_iWidth + x] = static_cast<int16_t>(v);
    };
    auto at = [&](int x, int y) {
        return picture.m_pImage[(static_cast<size_t>(y) * picture.m_iWidth + x) * 3];
    };
    auto maskAt = [&](int x, int y) {
        return picture.m_pMaskMap[static_cast<size_t>(y) * picture.m_iWidth + x];
    };
    put(0, 0, 100);    // top left
    put(5999, 0, 200); // top right

    // The rule is x = j, y = w - 1 - i, so (5999, 0) lands on (0, 0) and (0, 0) on (0, 5999).
    picture.RotateLeft();
    EXPECT_EQ(picture.m_iWidth, 4000);
    EXPECT_EQ(picture.m_iHeight, 6000);
    EXPECT_EQ(picture.m_iPreviewWidth, 200);
    EXPECT_EQ(picture.m_iPreviewHeight, 300);
    EXPECT_EQ(at(0, 0), 200); // the old top-right pixel
    EXPECT_EQ(maskAt(0, 0), 200);
    EXPECT_EQ(at(0, 5999), 100);

    // The first right turn undoes the left one; the second turns the original picture, where x = h
    // - 1 - j sends (0, 0) to (3999, 0).
    picture.RotateRight();
    picture.RotateRight();
    EXPECT_EQ(picture.m_iWidth, 4000);
    EXPECT_EQ(at(3999, 0), 100); // the old top-left pixel at the new top-right
    EXPECT_EQ(maskAt(3999, 0), 100);
    // The third channel was written as 100 + 2, so this shows that the channels keep their order
    // within the pixel.
    EXPECT_EQ(picture.m_pImage[(static_cast<size_t>(3999)) * 3 + 2], 102);
}

// --- crop --------------------------------------------------------------------------------------------------

class CropTest : public testing::Test {
  protected:
    void SetUp() override {
        oktest::startEngine(4);
        // The preview size is a setting outside the fixture, so it is saved here and put back in
        // TearDown(), which GoogleTest also runs after a failed assertion.
        previewSize_ = MP_UI_GetPreviewSize();
        MP_UI_SetPreviewSize(0.001f); // 1000 pixels
    }
    void TearDown() override { MP_UI_SetPreviewSize(previewSize_); }

    // Gets the expected size from the engine's own fitting function under the current setting,
    // then cuts off the fractions. Call it after the setting has its final value.
    static void fittedPreview(int w, int h, int& pw, int& ph) {
        float fw = 0, fh = 0, f = 0;
        MP_FitToMegapixels(static_cast<float>(w), static_cast<float>(h), MP_UI_GetPreviewSize(), &fw, &fh,
                           &f);
        pw = static_cast<int>(fw);
        ph = static_cast<int>(fh);
    }

    float previewSize_ = 0.0f;
};

TEST_F(CropTest, WholePictureOnlyClearsThePreviewMask) {
    CExposure picture;
    int pw = 0, ph = 0;
    // The preview starts at its fitted size, so a crop to the full picture has no reason to change
    // its size or its pixels.
    fittedPreview(60, 40, pw, ph);
    makePicture(picture, 60, 40, pw, ph);
    Planes before = planesOf(picture);
    picture.Crop(0, 0, 60, 40);
    std::fill(before.previewMask.begin(), before.previewMask.end(), int16_t(0));
    EXPECT_TRUE(planesOf(picture) == before);
}

TEST_F(CropTest, KeepsTheRectangleOfImageAndMaskAndRefitsThePreview) {
    CExposure picture;
    int pw = 0, ph = 0;
    fittedPreview(60, 40, pw, ph);
    makePicture(picture, 60, 40, pw, ph);
    const Planes before = planesOf(picture);
    uint16_t* const weight = picture.m_pWeightMap;

    // The arguments are left, top, right and bottom, with the last two exclusive: 50 - 7 = 43 wide
    // and 33 - 5 = 28 high.
    picture.Crop(7, 5, 50, 33);
    ASSERT_EQ(picture.m_iWidth, 43);
    ASSERT_EQ(picture.m_iHeight, 28);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 43; ++x) {
            // New pixel (0, 0) comes from old index 5 * 60 + 7 = 307, and the last one, (42, 27),
            // from 32 * 60 + 49 = 1969.
            const size_t from = static_cast<size_t>(y + 5) * 60 + (x + 7);
            const size_t to = static_cast<size_t>(y) * 43 + x;
            ASSERT_EQ(picture.m_pMaskMap[to], before.mask[from]) << x << "," << y;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(picture.m_pImage[to * 3 + c], before.image[from * 3 + c]) << x << "," << y;
        }
    int epw = 0, eph = 0;
    fittedPreview(43, 28, epw, eph);
    EXPECT_EQ(picture.m_iPreviewWidth, epw);
    EXPECT_EQ(picture.m_iPreviewHeight, eph);
    for (int i = 0; i < epw * eph; ++i)
        ASSERT_EQ(picture.m_pPreviewMaskMap[i], 0);
    EXPECT_EQ(picture.m_pWeightMap, weight); // keeps its allocation
}

TEST_F(CropTest, APreviewThatGrowsGetsNewBuffers) {
    // A picture whose preview is smaller than the budget allows for the cropped size.
    CExposure picture;
    makePicture(picture, 60, 40, 6, 4);
    picture.Crop(0, 0, 30, 30);
    int pw = 0, ph = 0;
    fittedPreview(30, 30, pw, ph);
    // Guards the test itself: unless the fitted preview exceeds the old 6 x 4 = 24 pixels, nothing
    // would have to grow.
    ASSERT_GT(pw * ph, 24);
    EXPECT_EQ(picture.m_iPreviewWidth, pw);
    EXPECT_EQ(picture.m_iPreviewHeight, ph);
    // The new buffers hold the new size (the sanitizer sees any overrun) and start cleared.
    for (int i = 0; i < pw * ph; ++i) {
        ASSERT_EQ(picture.m_pPreviewMaskMap[i], 0);
        ASSERT_EQ(picture.m_pPreviewWeightMap[i], 0);
        // Index 3 * i + 2 is the pixel's last channel, so the final round reads the very end of
        // the buffer.
        ASSERT_EQ(picture.m_pPreviewImage[3 * i + 2], 0);
    }
    picture.RotateLeft(); // every plane at its size
    picture.Mirror();
}

TEST_F(CropTest, RectanglesOutsideThePictureChangeNothing) {
    // Covers negative corners, empty and reversed spans, one pixel past the right or bottom edge,
    // and a start on the right edge. Even the preview mask must stay, although a valid crop clears
    // it.
    const int rectangles[][4] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {5, 0, 5, 10},
                                 {0, 5, 10, 5},   {6, 0, 5, 10},   {0, 0, 61, 40},
                                 {0, 0, 60, 41},  {60, 0, 61, 40}, {0, 0, 0, 0}};
    for (const auto& r : rectangles) {
        CExposure picture;
        makePicture(picture, 60, 40, 12, 8);
        const Planes before = planesOf(picture);
        picture.Crop(r[0], r[1], r[2], r[3]);
        EXPECT_TRUE(planesOf(picture) == before) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
    }
}

TEST_F(CropTest, ResizePreviewFitsTheOptionAndStartsCleared) {
    CExposure picture;
    makePicture(picture, 300, 200, 12, 8);
    // Raises the limit from 1000 to 10,000 pixels, so that the 12 x 8 preview has to grow.
    // TearDown() restores the setting.
    MP_UI_SetPreviewSize(0.01f);
    picture.ResizePreview();
    int pw = 0, ph = 0;
    fittedPreview(300, 200, pw, ph);
    EXPECT_EQ(picture.m_iPreviewWidth, pw);
    EXPECT_EQ(picture.m_iPreviewHeight, ph);
    ASSERT_GT(pw * ph, 12 * 8);
    for (int i = 0; i < pw * ph; ++i) {
        ASSERT_EQ(picture.m_pPreviewMaskMap[i], 0);
        ASSERT_EQ(picture.m_pPreviewWeightMap[i], 0);
    }
    for (int i = 0; i < pw * ph * 3; ++i)
        ASSERT_EQ(picture.m_pPreviewImage[i], 0);
}

} // namespace
