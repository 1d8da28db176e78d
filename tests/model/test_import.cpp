// Import of FreeImage bitmaps: the conversion of every pixel type into the engine image (with and without
// row tasks, for several task counts), the float mappings with unusable values, and the rescaling of a
// freshly loaded bitmap by the RAW development scaling.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "test_exposure_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using oktest::Bitmap;

class ImportTest : public testing::Test {
  protected:
    void SetUp() override { oktest::startEngine(4); }
    void TearDown() override { MP_UI_SetGamma(2.2f); }

    // Converts into a buffer pre-filled with a marker, so that unwritten pixels show; returns the console.
    static std::string convert(FIBITMAP* bitmap, std::vector<uint16_t>& out, bool rowTasks, int w, int h) {
        out.assign(static_cast<size_t>(w) * h * 3, 0x5A5A);
        testing::internal::CaptureStdout();
        own_FreeImage_ConvertToRGB16(bitmap, out.data(), rowTasks);
        return oktest::stripCR(testing::internal::GetCapturedStdout());
    }

    static float* floatLine(FIBITMAP* b, int scanLine) {
        return reinterpret_cast<float*>(FreeImage_GetScanLine(b, scanLine));
    }
};

// Engine pixel (x, y) of a w-wide image.
const uint16_t* px(const std::vector<uint16_t>& img, int w, int x, int y) {
    return img.data() + 3 * (static_cast<size_t>(y) * w + x);
}

TEST_F(ImportTest, EightBitColourShiftsBytesAndTurnsRowsOver) {
    // 24 and 32 bits, pixel (255, 128, 0) on the last scan line, which is the top row of the picture; a
    // marker on scan line 0, the bottom row.
    for (const int bpp : {24, 32})
        for (const bool rowTasks : {false, true}) {
            const int w = 5, h = 3;
            Bitmap b(FreeImage_Allocate(w, h, bpp));
            uint8_t* top = FreeImage_GetScanLine(b.get(), h - 1);
            const int step = bpp / 8;
            top[step * 2 + FI_RGBA_RED] = 255;
            top[step * 2 + FI_RGBA_GREEN] = 128;
            top[step * 2 + FI_RGBA_BLUE] = 0;
            FreeImage_GetScanLine(b.get(), 0)[FI_RGBA_BLUE] = 7;
            std::vector<uint16_t> out;
            convert(b.get(), out, rowTasks, w, h);
            const uint16_t* p = px(out, w, 2, 0);
            EXPECT_EQ(p[0], 65280) << bpp << rowTasks;
            EXPECT_EQ(p[1], 32768) << bpp << rowTasks;
            EXPECT_EQ(p[2], 0) << bpp << rowTasks;
            EXPECT_EQ(px(out, w, 0, h - 1)[2], 7 << 8) << bpp << rowTasks;
        }
}

TEST_F(ImportTest, PixelTypesTable) {
    const int w = 3, h = 2;
    struct Case {
        const char* name;
        Bitmap bitmap;
        uint16_t expect[3]; // engine pixel (1, 0)
    };
    std::vector<Case> cases;

    // Palette: index 3 is orange; goes through a 24-bit copy.
    {
        Bitmap b(FreeImage_Allocate(w, h, 8));
        RGBQUAD* pal = FreeImage_GetPalette(b.get());
        for (int i = 0; i < 256; ++i)
            pal[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        pal[3] = RGBQUAD{0x10, 0x80, 0xF0, 0}; // blue, green, red
        FreeImage_GetScanLine(b.get(), h - 1)[1] = 3;
        cases.push_back({"palette", std::move(b), {0xF000, 0x8000, 0x1000}});
    }
    // 8-bit grey.
    {
        Bitmap b(FreeImage_Allocate(w, h, 8));
        RGBQUAD* pal = FreeImage_GetPalette(b.get());
        for (int i = 0; i < 256; ++i)
            pal[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        FreeImage_GetScanLine(b.get(), h - 1)[1] = 200;
        ASSERT_EQ(FreeImage_GetColorType(b.get()), FIC_MINISBLACK);
        cases.push_back({"grey8", std::move(b), {200 << 8, 200 << 8, 200 << 8}});
    }
    // 16-bit colour (5-6-5): one byte a channel does not exist, so it goes through 24 bits as well.
    {
        Bitmap b(FreeImage_Allocate(w, h, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK));
        reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(b.get(), h - 1))[1] = 0xF800; // full red
        cases.push_back({"rgb565", std::move(b), {0xFF00, 0, 0}});
    }
    {
        Bitmap b(FreeImage_AllocateT(FIT_UINT16, w, h, 16));
        reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(b.get(), h - 1))[1] = 12345;
        cases.push_back({"uint16", std::move(b), {12345, 12345, 12345}});
    }
    {
        Bitmap b(FreeImage_AllocateT(FIT_RGB16, w, h, 48));
        auto* p = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(b.get(), h - 1)) + 1;
        *p = FIRGB16{1000, 2000, 65535};
        cases.push_back({"rgb16", std::move(b), {1000, 2000, 65535}});
    }
    {
        Bitmap b(FreeImage_AllocateT(FIT_RGBA16, w, h, 64));
        auto* p = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(b.get(), h - 1)) + 1;
        *p = FIRGBA16{1, 2, 3, 4444};
        cases.push_back({"rgba16", std::move(b), {1, 2, 3}});
    }

    for (Case& c : cases)
        for (const bool rowTasks : {false, true}) {
            std::vector<uint16_t> out;
            convert(c.bitmap.get(), out, rowTasks, w, h);
            const uint16_t* p = px(out, w, 1, 0);
            EXPECT_EQ(p[0], c.expect[0]) << c.name << " row tasks " << rowTasks;
            EXPECT_EQ(p[1], c.expect[1]) << c.name << " row tasks " << rowTasks;
            EXPECT_EQ(p[2], c.expect[2]) << c.name << " row tasks " << rowTasks;
            // The other pixels (all 0 in the bitmap) were written too.
            EXPECT_EQ(px(out, w, 2, 1)[0], 0) << c.name << " row tasks " << rowTasks;
        }
}

TEST_F(ImportTest, UnsupportedTypesAndEmptyBitmapsWriteNothing) {
    const int w = 4, h = 3;
    const FREE_IMAGE_TYPE types[] = {FIT_COMPLEX, FIT_DOUBLE, FIT_INT16, FIT_UINT32, FIT_INT32};
    for (const FREE_IMAGE_TYPE type : types) {
        Bitmap b = oktest::patternBitmap(type, w, h, 0, 9);
        ASSERT_TRUE(b) << type;
        std::vector<uint16_t> out;
        convert(b.get(), out, true, w, h);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 0x5A5A; })) << type;
    }
    Bitmap header = oktest::headerBitmap(w, h);
    std::vector<uint16_t> out;
    convert(header.get(), out, true, w, h);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 0x5A5A; }));
    convert(nullptr, out, true, w, h);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 0x5A5A; }));
}

TEST_F(ImportTest, RowTasksGiveTheSameImageForEveryTaskCount) {
    // Odd widths give padded pitches.
    const int w = 37, h = 23;
    struct Input {
        FREE_IMAGE_TYPE type;
        int bpp;
    };
    const Input inputs[] = {{FIT_BITMAP, 24}, {FIT_BITMAP, 32}, {FIT_RGB16, 48}};
    for (const Input& in : inputs) {
        Bitmap b = oktest::patternBitmap(in.type, w, h, in.bpp, 77);
        std::vector<uint16_t> plain;
        convert(b.get(), plain, false, w, h);
        for (const int tasks : {1, 2, 16}) {
            oktest::startEngine(tasks);
            std::vector<uint16_t> tasked;
            convert(b.get(), tasked, true, w, h);
            EXPECT_EQ(tasked, plain) << "bpp " << in.bpp << ", " << tasks << " tasks";
        }
    }
}

// A float RGB bitmap of w x h whose values come row by row, top row first.
Bitmap floatRGB(int w, int h, const std::vector<float>& values) {
    Bitmap b(FreeImage_AllocateT(FIT_RGBF, w, h, 96));
    for (int y = 0; y < h; ++y)
        std::memcpy(FreeImage_GetScanLine(b.get(), h - 1 - y), values.data() + static_cast<size_t>(y) * w * 3,
                    sizeof(float) * w * 3);
    return b;
}

uint16_t normalised(float x, float minimum, float range, float exponent) {
    float v = std::pow((x - minimum) / range, exponent) * 65535.0f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    return static_cast<uint16_t>(v);
}

TEST_F(ImportTest, FloatRangeMappingAndConsoleLine) {
    {
        const std::vector<float> v = {0.2f, 0.3f, 0.4f, 0.25f, 0.35f, 0.2f};
        Bitmap b = floatRGB(2, 1, v);
        std::vector<uint16_t> out;
        const std::string log = convert(b.get(), out, true, 2, 1);
        EXPECT_NE(log.find("Min: 0.200000 | Max: 0.400000 -> add: 0.000000\n"), std::string::npos) << log;
        const float range = 0.4f - 0.2f;
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_EQ(out[i], normalised(v[i], 0.2f, range, 1.0f / 2.2f)) << i;
        EXPECT_EQ(out[2], 65535);
        EXPECT_EQ(out[0], 0);
    }
    {
        const std::vector<float> v = {0.0f, 50.0f, 100.0f};
        Bitmap b = floatRGB(1, 1, v);
        std::vector<uint16_t> out;
        const std::string log = convert(b.get(), out, true, 1, 1);
        float minimum = -1, maximum = -1, add = -1;
        ASSERT_EQ(std::sscanf(log.c_str(), "Min: %f | Max: %f -> add: %f", &minimum, &maximum, &add), 3)
            << log;
        EXPECT_NEAR(add, std::log(std::log(100.0) + 1.0), 1e-5);
        EXPECT_NEAR(add, 1.72369, 1e-5);
    }
}

TEST_F(ImportTest, FloatMappingsTurnUnusableValuesIntoFiniteOutput) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pixel 0: a negative value; pixel 1: NaN, +Inf, -Inf; pixels 2 and 3: the finite range 0.5..2.
    const std::vector<float> v = {-3.0f, 0.5f, 1.0f, nan, inf, -inf, 0.5f, 2.0f, 1.0f, 1.5f, 0.75f, 2.0f};
    const int w = 4, h = 1;

    // The row-task form (the engine's) is the reference; the plain float RGBA form must agree with it.
    Bitmap rgb = floatRGB(w, h, v);
    std::vector<uint16_t> reference;
    const std::string logRGB = convert(rgb.get(), reference, true, w, h);
    // The negative value is set to 0 in the bitmap itself, so the minimum is 0.
    EXPECT_EQ(floatLine(rgb.get(), 0)[0], 0.0f);
    EXPECT_NE(logRGB.find("Min: 0.000000 | Max: 2.000000"), std::string::npos) << logRGB;
    EXPECT_EQ(reference[3], 0);     // NaN
    EXPECT_EQ(reference[4], 65535); // +Inf
    EXPECT_EQ(reference[5], 0);     // -Inf

    Bitmap rgba(FreeImage_AllocateT(FIT_RGBAF, w, h, 128));
    for (int x = 0; x < w; ++x) {
        float* p = floatLine(rgba.get(), 0) + 4 * x;
        p[0] = v[3 * x];
        p[1] = v[3 * x + 1];
        p[2] = v[3 * x + 2];
        p[3] = 1000.0f; // alpha, never part of the range
    }
    std::vector<uint16_t> out;
    const std::string logRGBA = convert(rgba.get(), out, false, w, h);
    EXPECT_EQ(out, reference);
    EXPECT_EQ(logRGBA, logRGB);

    // Float grey: the same rule on one value a pixel.
    Bitmap grey(FreeImage_AllocateT(FIT_FLOAT, 5, 1, 32));
    const float g[5] = {nan, -inf, inf, 1.0f, 3.0f};
    std::memcpy(floatLine(grey.get(), 0), g, sizeof(g));
    convert(grey.get(), out, false, 5, 1);
    const uint16_t expectGrey[5] = {0, 0, 65535, 0, 65535};
    for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[3 * x + c], expectGrey[x]) << x;

    // Float RGB without row tasks: x^(1 / gamma), not normalised; NaN and -Inf give 0, +Inf the clamp.
    Bitmap plain = floatRGB(w, h, v);
    convert(plain.get(), out, false, w, h);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], static_cast<uint16_t>(std::pow(0.5f, 1.0f / 2.2f) * 65535.0f));
    EXPECT_EQ(out[2], 65535);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 65535);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[7], 65535);
}

// --- rescaling
// -----------------------------------------------------------------------------------------------

class RescaleTest : public ImportTest {
  protected:
    FIBITMAP* rescale(FIBITMAP* b, float scale, std::string* log = nullptr) {
        testing::internal::CaptureStdout();
        FIBITMAP* r = CExposureSeries::RescaleLoadedBitmap(b, scale);
        const std::string out = oktest::stripCR(testing::internal::GetCapturedStdout());
        if (log)
            *log = out;
        return r;
    }
    oktest::TestRawOptions options_;
};

TEST_F(RescaleTest, SizesFromTheScalingOption) {
    {
        // Small pictures grow until the short side is 500.25; the input is released.
        FIBITMAP* small = oktest::patternBitmap(FIT_BITMAP, 400, 300, 24, 1).release();
        std::string log;
        Bitmap grown(rescale(small, -1.0f, &log));
        ASSERT_NE(grown.get(), small);
        EXPECT_EQ(FreeImage_GetWidth(grown.get()), 667u);
        EXPECT_EQ(FreeImage_GetHeight(grown.get()), 500u);
        EXPECT_NE(log.find("ReScaling Image: 400,300 -> 667"), std::string::npos) << log;
        EXPECT_NE(log.find("ReScaling finsihed - "), std::string::npos);
        EXPECT_NE(log.find("Clone Metadata"), std::string::npos);
        EXPECT_NE(log.find("Unload Source Image"), std::string::npos);
    }
    {
        // Already the right size: the same bitmap, nothing rescaled.
        Bitmap same = oktest::headerBitmap(4000, 3000);
        std::string log;
        EXPECT_EQ(rescale(same.get(), -1.0f, &log), same.get());
        EXPECT_TRUE(log.empty()) << log;
    }
    {
        // The spin box holds an area: 25 % halves both sides.
        options_.scaling = 25.0;
        Bitmap out(rescale(oktest::patternBitmap(FIT_BITMAP, 4000, 3000, 8, 2).release(), -1.0f));
        EXPECT_EQ(FreeImage_GetWidth(out.get()), 2000u);
        EXPECT_EQ(FreeImage_GetHeight(out.get()), 1500u);
        options_.scaling = 100.0;
    }
    {
        // A positive scale is a linear factor and overrides the option.
        Bitmap out(rescale(oktest::patternBitmap(FIT_BITMAP, 2000, 1200, 8, 3).release(), 0.5f));
        EXPECT_EQ(FreeImage_GetWidth(out.get()), 1000u);
        EXPECT_EQ(FreeImage_GetHeight(out.get()), 600u);
    }
    EXPECT_EQ(CExposureSeries::RescaleLoadedBitmap(nullptr, -1.0f), nullptr);
}

TEST_F(RescaleTest, VeryWideBitmapKeepsItsAspectRatio) {
    // 50,000,000 x 100 at 100 %: width x percent does not fit 32 bits. The target keeps the aspect ratio
    // (500000 : 1) while the shrink loop brings it under the megapixel limit.
    Bitmap wide = oktest::headerBitmap(50000000, 100);
    ASSERT_TRUE(wide);
    std::string log;
    FIBITMAP* out = rescale(wide.get(), -1.0f, &log);
    EXPECT_EQ(out, wide.get()); // rescaling a bitmap without pixels fails: the input comes back
    double tw = 0, th = 0;
    const size_t at = log.find("ReScaling Image: 50000000,100 -> ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "ReScaling Image: 50000000,100 -> %lf,%lf", &tw, &th), 2) << log;
    EXPECT_NEAR(tw / th, 500000.0, 500.0);
    EXPECT_LE(tw * th / 1e6, 715.827882 * 1.0001);

    // A factor far beyond any percentage converts without overflow and is shrunk like any other.
    Bitmap header = oktest::headerBitmap(400, 300);
    EXPECT_EQ(rescale(header.get(), 1e30f, &log), header.get());
    EXPECT_NE(log.find("ReScaling Image: 400,300 -> "), std::string::npos) << log;
}

// The enlargement of small pictures stops at a long side of 65,500 pixels (the largest side every output
// format takes): a thin strip is not blown up to millions of pixels wide.
TEST_F(RescaleTest, EnlargementStopsAtTheLongestWritableSide) {
    struct Case {
        unsigned width, height;
        double targetWidth, targetHeight; // 0: returned unchanged, nothing logged
    } cases[] = {
        {65000, 1, 65500, 1.0077},
        {1, 65000, 1.0077, 65500},
        {20000, 400, 25012.5, 500.25},
        {40000, 100, 65500, 163.75},
        {100000, 100, 0, 0},
    };
    for (const Case& c : cases) {
        Bitmap header = oktest::headerBitmap(c.width, c.height);
        std::string log;
        EXPECT_EQ(rescale(header.get(), -1.0f, &log), header.get());
        if (c.targetWidth == 0) {
            EXPECT_TRUE(log.empty()) << c.width << " " << log;
            continue;
        }
        double tw = 0, th = 0;
        const size_t at = log.find("ReScaling Image: ");
        ASSERT_NE(at, std::string::npos) << log;
        ASSERT_EQ(std::sscanf(log.c_str() + at, "ReScaling Image: %*u,%*u -> %lf,%lf", &tw, &th), 2) << log;
        EXPECT_NEAR(tw, c.targetWidth, c.targetWidth * 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(th, c.targetHeight, c.targetHeight * 1e-3) << c.width << "x" << c.height;
    }
}

TEST_F(RescaleTest, MethodRowSelectsFilter) {
    struct Case {
        int method;
        FREE_IMAGE_FILTER filter;
    };
    const Case cases[] = {{0, FILTER_BOX},      {1, FILTER_BILINEAR},   {2, FILTER_BSPLINE},
                          {3, FILTER_BICUBIC},  {4, FILTER_CATMULLROM}, {5, FILTER_LANCZOS3},
                          {6, FILTER_BILINEAR}, {-1, FILTER_BILINEAR}};
    Bitmap source = oktest::patternBitmap(FIT_BITMAP, 400, 300, 24, 5);
    for (const Case& c : cases) {
        options_.method = c.method;
        Bitmap expected(FreeImage_Rescale(source.get(), 667, 500, c.filter));
        Bitmap got(rescale(FreeImage_Clone(source.get()), -1.0f));
        ASSERT_EQ(FreeImage_GetWidth(got.get()), 667u);
        const size_t bytes = static_cast<size_t>(FreeImage_GetPitch(got.get())) * 500;
        EXPECT_EQ(std::memcmp(FreeImage_GetBits(got.get()), FreeImage_GetBits(expected.get()), bytes), 0)
            << "method " << c.method;
    }
}

TEST_F(RescaleTest, MetadataSurvives) {
    FIBITMAP* source = oktest::patternBitmap(FIT_BITMAP, 400, 300, 24, 6).release();
    const char text[] = "taken at dawn";
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "Comment");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagLength(tag, sizeof(text));
    FreeImage_SetTagCount(tag, sizeof(text));
    FreeImage_SetTagValue(tag, text);
    FreeImage_SetMetadata(FIMD_COMMENTS, source, "Comment", tag);
    FreeImage_DeleteTag(tag);

    Bitmap out(rescale(source, -1.0f));
    ASSERT_NE(out.get(), source);
    FITAG* copied = nullptr;
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, out.get(), "Comment", &copied));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(copied)), text);
}

} // namespace
