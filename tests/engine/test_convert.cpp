/*
 * Checks the conversions between FreeImage bitmaps and the engine's images, which hold three
 * 16-bit values per pixel with the top row first. FreeImage counts scan lines from the bottom, so
 * the checks pair engine row y with scan line h - 1 - y. Helpers build bitmaps from generated
 * bytes or listed floats, and the float import runs with its console output captured, because the
 * range it prints is part of what is tested. The Conversions tests start with four tasks and put
 * the abort flag and gamma back afterwards; the ConversionThreads tests restart the engine with
 * several task counts and compare each result with the first.
 */
#include "engine/image/mp_convert.h"
#include "engine/mp_settings.h"
#include "support/engine_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using oktest::initEngine;

// Makes the smart pointer release through FreeImage, which owns the allocation. unique_ptr doesn't
// call it for a null bitmap.
struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The result is empty if FreeImage can't allocate. For FIT_BITMAP the depth decides the pixel
// layout; the other types fix it themselves.
Bitmap allocate(FREE_IMAGE_TYPE type, int w, int h, int bpp) { return Bitmap(FreeImage_AllocateT(type, w, h, bpp)); }

// The pitch is the byte distance between scan lines, which FreeImage rounds up to a multiple of
// four: 15 bytes of pixels take 16.
int pitchOf(const Bitmap& b) { return static_cast<int>(FreeImage_GetPitch(b.get())); }

// Fills every byte of the bitmap's pixel memory, padding included, from a generator.
void fillBytes(const Bitmap& b, uint32_t seed) {
    uint8_t* bits = FreeImage_GetBits(b.get());
    // Pitch times height, not width times height, so the padding holds noise as well and a
    // conversion that reads or leaves it shows up.
    const size_t n = static_cast<size_t>(FreeImage_GetPitch(b.get())) * FreeImage_GetHeight(b.get());
    uint32_t s = seed;
    for (size_t i = 0; i < n; ++i) {
        // A linear congruential step; the unsigned arithmetic wraps by definition, so a seed gives
        // the same bytes on each run. The top byte is taken because the low bits of such a
        // generator repeat after short periods.
        s = s * 1664525u + 1013904223u;
        bits[i] = static_cast<uint8_t>(s >> 24);
    }
}

// The scan line counts from the bottom of the picture. Each pixel is three floats in the order
// red, green, blue.
float* floatRow(const Bitmap& b, int scanLine) { return reinterpret_cast<float*>(FreeImage_GetScanLine(b.get(), scanLine)); }

// A float bitmap of w x h whose values come row by row (top row first, as the picture is seen) from v.
Bitmap floatBitmap(int w, int h, const std::vector<float>& v) {
    // v must hold w * h * 3 values, as the copies below don't check its length.
    Bitmap b = allocate(FIT_RGBF, w, h, 96);
    for (int y = 0; y < h; ++y)
        std::memcpy(floatRow(b, h - 1 - y), v.data() + static_cast<size_t>(y) * w * 3, sizeof(float) * w * 3);
    return b;
}

// Returns the text the import printed, without carriage returns; its return code goes to result if
// one is given. The import can rewrite the floats of the bitmap, and the const on b doesn't
// prevent that, as it covers only the smart pointer.
std::string importFloat(const Bitmap& b, int w, int h, std::vector<uint16_t>& out, int* result = nullptr) {
    // The prefill lets a caller see whether the import wrote anything:
    // AbortIsReportedNotShownAsSuccess expects these values back.
    out.assign(static_cast<size_t>(w) * h * 3, 0x5A5A);
    testing::internal::CaptureStdout();
    const int r = MP_FromFreeImageFloat(w, h, b.get(), pitchOf(b), out.data());
    if (result)
        *result = r;
    return oktest::stripCR(testing::internal::GetCapturedStdout());
}

// The expected values of the float imports are worked out for gamma 2.2, and
// FloatExportUndoesTheGamma changes that setting, so TearDown restores it.
class Conversions : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
    void TearDown() override {
        MP_UI_SetAbort(0);
        MP_UI_SetGamma(2.2f);
    }
};

TEST_F(Conversions, RGB16CopiesScanLinesBottomUpAndStepsByPitch) {
    // Width 5 gives 30 bytes a line and a padded pitch, so a wrong step shows.
    const int w = 5, h = 7;
    Bitmap b = allocate(FIT_RGB16, w, h, 48);
    // 30 bytes are padded to 32. The check guards the test itself: without padding, a step of w *
    // 6 would pass unnoticed.
    ASSERT_GT(pitchOf(b), w * 6);
    fillBytes(b, 3);
    std::vector<uint16_t> dst(static_cast<size_t>(w) * h * 3, 0);
    ASSERT_EQ(MP_FromFreeImageRGB16(w, h, b.get(), pitchOf(b), dst.data()), MP_CONVERT_OK);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(std::memcmp(dst.data() + static_cast<size_t>(y) * w * 3, FreeImage_GetScanLine(b.get(), h - 1 - y), w * 6), 0)
            << "engine row " << y;
}

TEST_F(Conversions, EightBitShiftsBytesAndIgnoresAlpha) {
    for (int bpp : {24, 32}) {
        const int w = 5, h = 3, step = bpp / 8;
        Bitmap b = allocate(FIT_BITMAP, w, h, bpp);
        fillBytes(b, 11);
        // Top-left pixel of the picture: blue 0, green 128, red 255 (alpha 7 in 32 bits).
        uint8_t* topLeft = FreeImage_GetScanLine(b.get(), h - 1);
        // FreeImage stores these bytes as blue, green, red, the reverse of the engine's order.
        topLeft[0] = 0;
        topLeft[1] = 128;
        topLeft[2] = 255;
        if (bpp == 32)
            topLeft[3] = 7;
        std::vector<uint16_t> dst(static_cast<size_t>(w) * h * 3, 0);
        // The pitch argument is 0 and the call must still succeed, unlike the 16-bit and float
        // imports, which reject a pitch that differs from the bitmap's.
        ASSERT_EQ(MP_FromFreeImage8(w, h, b.get(), 0, dst.data()), MP_CONVERT_OK);
        // A byte is shifted up and not stretched, so full red becomes 255 * 256 = 65280 and not
        // 65535, and 128 becomes 32768.
        EXPECT_EQ(dst[0], 65280) << bpp;
        EXPECT_EQ(dst[1], 32768) << bpp;
        EXPECT_EQ(dst[2], 0) << bpp;
        for (int y = 0; y < h; ++y) {
            const uint8_t* line = FreeImage_GetScanLine(b.get(), h - 1 - y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(dst[(static_cast<size_t>(y) * w + x) * 3 + c], line[x * step + 2 - c] << 8)
                        << bpp << " bits, pixel " << x << "," << y << " channel " << c;
        }
    }
}

// The writers' exports: each converts exactly the scan lines of its range, the picture's rows turned over,
// and writes every byte of them (a padded pitch's last bytes 0, so a bitmap of uncleared memory holds no
// stale byte); a line outside the range keeps its bytes. With the abort flag set they still convert every
// line, since a writer must never save a picture with rows left out.
TEST_F(Conversions, ExportsWriteWholeLinesOfTheirRangeOnly) {
    const int w = 5, h = 7; // 15, 20 and 30 bytes a pixel line: two of them padded
    const auto source = oktest::patternImage(w, h, 9);
    struct Case {
        FREE_IMAGE_TYPE type;
        int bpp;
    };
    for (const Case c : {Case{FIT_BITMAP, 24}, Case{FIT_BITMAP, 32}, Case{FIT_RGB16, 48}}) {
        for (bool abort : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.bpp << " bits" << (abort ? ", abort flag set" : ""));
            Bitmap b = allocate(c.type, w, h, c.bpp);
            fillBytes(b, 5);
            const int pitch = pitchOf(b);
            // A copy of the whole memory, padding included, to compare the lines outside the range
            // with.
            const std::vector<uint8_t> before(FreeImage_GetBits(b.get()), FreeImage_GetBits(b.get()) + size_t(pitch) * h);
            // Both exports take the same arguments, so one call serves the three bitmap kinds. The
            // range counts scan lines from the bottom, not engine rows.
            const auto run = [&](int first, int end) {
                return c.type == FIT_RGB16 ? MP_ToFreeImageRGB16(w, h, b.get(), source.data(), first, end)
                                           : MP_ToFreeImage8(w, h, b.get(), source.data(), first, end);
            };
            MP_UI_SetAbort(abort ? 1 : 0);
            ASSERT_EQ(run(2, 5), MP_CONVERT_OK);
            ASSERT_EQ(run(4, 4), MP_CONVERT_OK); // an empty range
            MP_UI_SetAbort(0);
            for (int line = 0; line < h; ++line) {
                const uint8_t* got = FreeImage_GetScanLine(b.get(), line);
                if (line < 2 || line >= 5) {
                    EXPECT_EQ(std::memcmp(got, before.data() + size_t(line) * pitch, pitch), 0) << "line " << line;
                    continue;
                }
                // Starting from zeros makes the padding part of the comparison: one byte at 24
                // bits, none at 32 and two at 48.
                std::vector<uint8_t> want(pitch, 0);
                const uint16_t* row = source.data() + size_t(h - 1 - line) * w * 3;
                for (int x = 0; x < w; ++x) {
                    if (c.type == FIT_RGB16) {
                        // The 16-bit export copies the three values unchanged.
                        std::memcpy(&want[x * 6], row + x * 3, 6);
                        continue;
                    }
                    uint8_t* p = &want[x * (c.bpp / 8)];
                    // The low byte is dropped, so 65535 becomes 255. The FI_RGBA constants give
                    // the byte positions FreeImage uses on this platform.
                    p[FI_RGBA_RED] = uint8_t(row[x * 3] >> 8);
                    p[FI_RGBA_GREEN] = uint8_t(row[x * 3 + 1] >> 8);
                    p[FI_RGBA_BLUE] = uint8_t(row[x * 3 + 2] >> 8);
                    if (c.bpp == 32)
                        p[FI_RGBA_ALPHA] = 255;
                }
                EXPECT_EQ(std::vector<uint8_t>(got, got + pitch), want) << "line " << line;
            }
        }
    }
}

TEST_F(Conversions, FloatSpanningZeroToOneFollowsTheGamma) {
    // Top row 0, 0.5, 1 in every channel; bottom row 0.25.
    const std::vector<float> v = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    Bitmap b = floatBitmap(3, 2, v);
    std::vector<uint16_t> out;
    EXPECT_EQ(importFloat(b, 3, 2, out), "Min: 0.000000 | Max: 1.000000 -> add: 0.000000\n");
    const uint16_t quarter = static_cast<uint16_t>(std::pow(0.25f, 1.0f / 2.2f) * 65535.0f);
    const std::vector<uint16_t> want = {0, 0, 0, 47823, 47823, 47823, 65535, 65535, 65535,
                                        quarter, quarter, quarter, quarter, quarter, quarter, quarter, quarter, quarter};
    EXPECT_EQ(out, want);
}

TEST_F(Conversions, FloatWideRangeSteepensTheCurve) {
    // Range 1000 adds ln(ln(1000) + 1) = 2.0678 to the gamma: 500 lands at 0.5^(1 / 4.2678) of full scale.
    const std::vector<float> v = {0, 0, 0, 500, 500, 500, 1000, 1000, 1000};
    Bitmap b = floatBitmap(3, 1, v);
    std::vector<uint16_t> out;
    EXPECT_EQ(importFloat(b, 3, 1, out), "Min: 0.000000 | Max: 1000.000000 -> add: 2.067844\n");
    // The factor is about 0.85009, and 0.85009 * 65535 is cut to 55710.
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0, 55710, 55710, 55710, 65535, 65535, 65535}));
}

// With a single value in the bitmap each float equals the minimum, so its distance from it is 0
// and the pixel comes out black whatever its brightness. Around 50000 neighbouring floats are
// about 0.004 apart, which is why adding 0.001 changes nothing there.
TEST_F(Conversions, FloatOfOneValueIsBlack) {
    // 50000 and above: the 0.001 added to the maximum vanishes in single precision, so the range would be
    // 0. 3e9: above the minimum's old starting value of 100000000.
    for (float value : {0.25f, 1.0f, 50000.0f, 3.0e9f}) {
        Bitmap b = floatBitmap(2, 2, std::vector<float>(12, value));
        std::vector<uint16_t> out;
        importFloat(b, 2, 2, out);
        EXPECT_EQ(out, std::vector<uint16_t>(12, 0)) << value;
    }
}

// Negative values, NaN and minus infinity become 0, and plus infinity becomes full scale.
TEST_F(Conversions, FloatCleansNegativeAndNonFiniteValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite values span -3 (counts as 0) .. 1; the non-finite ones must not move that range.
    const std::vector<float> v = {-3, 0.5f, 1, nan, inf, -inf, 0.25f, 1, 0.5f};
    Bitmap b = floatBitmap(3, 1, v);
    std::vector<uint16_t> out;
    EXPECT_EQ(importFloat(b, 3, 1, out), "Min: 0.000000 | Max: 1.000000 -> add: 0.000000\n");
    const auto level = [](float x) { return static_cast<uint16_t>(std::pow(x, 1.0f / 2.2f) * 65535.0f); };
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 47823, 65535, 0, 65535, 0, level(0.25f), 65535, 47823}));
    // The cleaning is done in the bitmap itself, so the caller's floats change: plus infinity is
    // replaced by FLT_MAX and the others by 0. Code that uses the bitmap after an import gets
    // these values.
    const float* row = floatRow(b, 0);
    EXPECT_EQ(std::vector<float>(row, row + 9), (std::vector<float>{0, 0.5f, 1, 0, FLT_MAX, 0, 0.25f, 1, 0.5f}));

    // No finite value at all: the range falls back to its starting values; still no undefined conversion.
    Bitmap none = floatBitmap(3, 1, {nan, nan, nan, inf, inf, inf, -inf, -inf, -inf});
    // The two printed limits lie 8 apart, which is the distance between neighbouring floats at
    // 100000000. That gives ln(ln(8) + 1) = 1.1247.
    EXPECT_EQ(importFloat(none, 3, 1, out), "Min: 100000000.000000 | Max: 100000008.000000 -> add: 1.124748\n");
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0, 65535, 65535, 65535, 0, 0, 0}));
}

// The export raises v / 65535 to the power of the gamma setting. With gamma 2.2, for example,
// 16384 is about 0.25 and becomes about 0.047.
TEST_F(Conversions, FloatExportUndoesTheGamma) {
    const int w = 3, h = 2;
    // Top row 0, 65535, 32768; bottom row 1, 65534, 16384 (per channel the same).
    std::vector<uint16_t> src;
    for (uint16_t v : {0, 65535, 32768, 1, 65534, 16384})
        src.insert(src.end(), {v, v, v});
    for (float gamma : {0.01f, 1.0f, 2.2f, 9.99f}) {
        // The export takes no gamma argument but reads this setting, so it has to be set before
        // the call.
        MP_UI_SetGamma(gamma);
        Bitmap b = allocate(FIT_RGBF, w, h, 96);
        ASSERT_EQ(MP_ToFreeImageFloat(w, h, b.get(), src.data()), MP_CONVERT_OK);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i) {
                const uint16_t v = src[static_cast<size_t>(y) * w * 3 + i];
                const float got = floatRow(b, h - 1 - y)[i];
                // The two ends must be exact for each gamma, as 0 and 1 stay the same under any
                // positive power. A tolerance would hide a white that falls just short of 1.
                if (v == 65535)
                    EXPECT_EQ(got, 1.0f) << gamma;
                else if (v == 0)
                    EXPECT_EQ(got, 0.0f) << gamma;
                else
                    EXPECT_NEAR(got, std::pow(v / 65535.0, static_cast<double>(gamma)), 1e-5) << gamma << " " << v;
            }
    }
}

// Every way a bitmap can disagree with the arguments: nothing is written, one error line is printed.
TEST_F(Conversions, MismatchedBitmapsAreRejectedUntouched) {
    // Selects the conversion to call in the switch below: three imports and three exports.
    enum Fn { RGB16, EIGHT, FLOAT_IN, FLOAT_OUT, EIGHT_OUT, RGB16_OUT };
    // A bitmap's real properties next to the arguments the conversion is told. pitchDelta is added
    // to the true pitch, and the default range of 0 to 3 covers the whole of a bitmap three lines
    // high.
    struct Case {
        const char* what;
        Fn fn;
        FREE_IMAGE_TYPE type;
        int bpp, bw, bh;      // the bitmap
        int w, h, pitchDelta; // the arguments
        bool nullBitmap, nullImage;
        int firstLine = 0, endLine = 3; // the exports' range
    };
    // Most rows differ from a valid call in one respect, so a check that is dropped makes a named
    // case fail. A new conversion or argument needs its own rows here.
    const Case cases[] = {
        {"RGB16 given an 8-bit bitmap", RGB16, FIT_BITMAP, 24, 4, 3, 4, 3, 0, false, false},
        {"RGB16 given a float bitmap", RGB16, FIT_RGBF, 96, 4, 3, 4, 3, 0, false, false},
        {"RGB16 wider than the bitmap", RGB16, FIT_RGB16, 48, 4, 3, 5, 3, 0, false, false},
        {"RGB16 taller than the bitmap", RGB16, FIT_RGB16, 48, 4, 3, 4, 4, 0, false, false},
        {"RGB16 with a wrong pitch", RGB16, FIT_RGB16, 48, 4, 3, 4, 3, 4, false, false},
        {"RGB16 without a bitmap", RGB16, FIT_RGB16, 48, 4, 3, 4, 3, 0, true, false},
        {"RGB16 without an image", RGB16, FIT_RGB16, 48, 4, 3, 4, 3, 0, false, true},
        {"8-bit given 8 bits per pixel", EIGHT, FIT_BITMAP, 8, 4, 3, 4, 3, 0, false, false},
        {"8-bit given a 48-bit bitmap", EIGHT, FIT_RGB16, 48, 4, 3, 4, 3, 0, false, false},
        {"8-bit wider than the bitmap", EIGHT, FIT_BITMAP, 24, 4, 3, 9, 3, 0, false, false},
        {"8-bit with zero height", EIGHT, FIT_BITMAP, 32, 4, 3, 4, 0, 0, false, false},
        {"float import given a 48-bit bitmap", FLOAT_IN, FIT_RGB16, 48, 4, 3, 4, 3, 0, false, false},
        {"float import given RGBA floats", FLOAT_IN, FIT_RGBAF, 128, 4, 3, 4, 3, 0, false, false},
        {"float import with a wrong pitch", FLOAT_IN, FIT_RGBF, 96, 4, 3, 4, 3, -4, false, false},
        {"float import taller than the bitmap", FLOAT_IN, FIT_RGBF, 96, 4, 3, 4, 30, 0, false, false},
        {"float export into a 48-bit bitmap", FLOAT_OUT, FIT_RGB16, 48, 4, 3, 4, 3, 0, false, false},
        {"float export into a smaller bitmap", FLOAT_OUT, FIT_RGBF, 96, 4, 3, 5, 4, 0, false, false},
        {"float export without an image", FLOAT_OUT, FIT_RGBF, 96, 4, 3, 4, 3, 0, false, true},
        {"8-bit export into a 48-bit bitmap", EIGHT_OUT, FIT_RGB16, 48, 4, 3, 4, 3, 0, false, false},
        {"8-bit export into 8 bits per pixel", EIGHT_OUT, FIT_BITMAP, 8, 4, 3, 4, 3, 0, false, false},
        {"8-bit export into a smaller bitmap", EIGHT_OUT, FIT_BITMAP, 24, 4, 3, 5, 3, 0, false, false},
        {"8-bit export without an image", EIGHT_OUT, FIT_BITMAP, 24, 4, 3, 4, 3, 0, false, true},
        {"8-bit export of lines before the first", EIGHT_OUT, FIT_BITMAP, 32, 4, 3, 4, 3, 0, false, false, -1, 2},
        {"8-bit export of lines past the last", EIGHT_OUT, FIT_BITMAP, 24, 4, 3, 4, 3, 0, false, false, 1, 4},
        {"16-bit export into an 8-bit bitmap", RGB16_OUT, FIT_BITMAP, 24, 4, 3, 4, 3, 0, false, false},
        {"16-bit export into RGBA", RGB16_OUT, FIT_RGBA16, 64, 4, 3, 4, 3, 0, false, false},
        {"16-bit export taller than the bitmap", RGB16_OUT, FIT_RGB16, 48, 4, 3, 4, 4, 0, false, false},
        {"16-bit export without a bitmap", RGB16_OUT, FIT_RGB16, 48, 4, 3, 4, 3, 0, true, false},
        {"16-bit export of a range ending before it starts", RGB16_OUT, FIT_RGB16, 48, 4, 3, 4, 3, 0, false, false, 2, 1},
    };
    for (const Case& c : cases) {
        Bitmap b = allocate(c.type, c.bw, c.bh, c.bpp);
        ASSERT_TRUE(b) << c.what;
        fillBytes(b, 21);
        if (c.type == FIT_RGBF) // values the float import would rewrite: a negative and a NaN
            for (int y = 0; y < c.bh; ++y) {
                // FloatCleansNegativeAndNonFiniteValues shows that an accepted import turns both
                // into 0, so they reveal an import that cleans the floats before it has checked
                // its arguments.
                floatRow(b, y)[0] = -1.0f;
                floatRow(b, y)[1] = std::numeric_limits<float>::quiet_NaN();
            }
        const size_t bitmapBytes = static_cast<size_t>(FreeImage_GetPitch(b.get())) * c.bh;
        const std::vector<uint8_t> bitmapBefore(FreeImage_GetBits(b.get()), FreeImage_GetBits(b.get()) + bitmapBytes);
        std::vector<uint16_t> image = oktest::patternImage(10, 40, 7); // larger than any case asks for
        const std::vector<uint16_t> imageBefore = image;
        // The bitmap exists even when null is passed instead, so the comparison afterwards works
        // the same for each case.
        FIBITMAP* bm = c.nullBitmap ? nullptr : b.get();
        uint16_t* img = c.nullImage ? nullptr : image.data();
        const int pitch = pitchOf(b) + c.pitchDelta;
        testing::internal::CaptureStdout();
        int r = 0;
        switch (c.fn) {
        case RGB16: r = MP_FromFreeImageRGB16(c.w, c.h, bm, pitch, img); break;
        case EIGHT: r = MP_FromFreeImage8(c.w, c.h, bm, pitch, img); break;
        case FLOAT_IN: r = MP_FromFreeImageFloat(c.w, c.h, bm, pitch, img); break;
        case FLOAT_OUT: r = MP_ToFreeImageFloat(c.w, c.h, bm, img); break;
        case EIGHT_OUT: r = MP_ToFreeImage8(c.w, c.h, bm, img, c.firstLine, c.endLine); break;
        case RGB16_OUT: r = MP_ToFreeImageRGB16(c.w, c.h, bm, img, c.firstLine, c.endLine); break;
        }
        const std::string console = oktest::stripCR(testing::internal::GetCapturedStdout());
        EXPECT_EQ(r, MP_CONVERT_REJECTED) << c.what;
        EXPECT_EQ(image, imageBefore) << c.what;
        // Compared as bytes, because the NaN planted above isn't equal to itself as a float.
        EXPECT_EQ(std::memcmp(FreeImage_GetBits(b.get()), bitmapBefore.data(), bitmapBytes), 0) << c.what;
        // Exactly one line of output: a silent rejection fails as well as one that reports twice.
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << c.what << ": " << console;
    }
}

// The imports give a code of their own for an abort, so a caller can tell an unfinished image from
// a good one. The exports differ: they ignore the flag and finish.
TEST_F(Conversions, AbortIsReportedNotShownAsSuccess) {
    Bitmap b = allocate(FIT_RGB16, 4, 3, 48);
    std::vector<uint16_t> dst(4 * 3 * 3, 0);
    MP_UI_SetAbort(1);
    EXPECT_EQ(MP_FromFreeImageRGB16(4, 3, b.get(), pitchOf(b), dst.data()), MP_CONVERT_INCOMPLETE);
    // The float import stops at its scan pass: no range from the lines that were not scanned, nothing written.
    Bitmap f = floatBitmap(4, 3, std::vector<float>(36, 0.5f));
    std::vector<uint16_t> out;
    int r = 0;
    importFloat(f, 4, 3, out, &r);
    EXPECT_EQ(r, MP_CONVERT_INCOMPLETE);
    // 4 * 3 * 3 = 36 values, all still at the prefill of importFloat.
    EXPECT_EQ(out, std::vector<uint16_t>(36, 0x5A5A));
}

// Threaded results are identical for 1, 2 and 16 tasks, on a height that does not divide evenly.
TEST(ConversionThreads, SameBytesForEveryTaskCount) {
    // 53 lines leave a rest for both threaded runs: 53 = 2 * 26 + 1 and 53 = 16 * 3 + 5.
    const int w = 37, h = 53;
    Bitmap rgb16 = allocate(FIT_RGB16, w, h, 48), rgb24 = allocate(FIT_BITMAP, w, h, 24),
           rgb32 = allocate(FIT_BITMAP, w, h, 32), rgbf = allocate(FIT_RGBF, w, h, 96);
    fillBytes(rgb16, 1);
    fillBytes(rgb24, 2);
    fillBytes(rgb32, 3);
    // The values run from -20 up to about 350, so the import has negatives to clean. The first
    // import replaces them by 0 in rgbf itself and later rounds read the cleaned floats; the
    // results still agree, because a negative counts as 0 in the range anyway.
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 3; ++i)
            floatRow(rgbf, y)[i] = static_cast<float>((y * 131 + i * 17) % 1000) * 0.37f - 20.0f;
    const auto source = oktest::patternImage(w, h, 4);
    std::vector<std::vector<uint8_t>> reference;
    for (int tasks : {1, 2, 16}) {
        initEngine(tasks);
        std::vector<std::vector<uint8_t>> results;
        // Copies the bytes, since the next conversion writes into the same image.
        const auto keep = [&](const uint16_t* p) {
            results.emplace_back(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + w * h * 6);
        };
        std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
        ASSERT_EQ(MP_FromFreeImageRGB16(w, h, rgb16.get(), pitchOf(rgb16), img.data()), MP_CONVERT_OK);
        keep(img.data());
        ASSERT_EQ(MP_FromFreeImage8(w, h, rgb24.get(), 0, img.data()), MP_CONVERT_OK);
        keep(img.data());
        ASSERT_EQ(MP_FromFreeImage8(w, h, rgb32.get(), 0, img.data()), MP_CONVERT_OK);
        keep(img.data());
        // Only keeps the printed range off the console; the text itself is compared in the next
        // test.
        testing::internal::CaptureStdout();
        ASSERT_EQ(MP_FromFreeImageFloat(w, h, rgbf.get(), pitchOf(rgbf), img.data()), MP_CONVERT_OK);
        testing::internal::GetCapturedStdout();
        keep(img.data());
        Bitmap out = allocate(FIT_RGBF, w, h, 96);
        ASSERT_EQ(MP_ToFreeImageFloat(w, h, out.get(), source.data()), MP_CONVERT_OK);
        // New bitmaps for each task count, so no round can pass on the output of an earlier one.
        Bitmap out24 = allocate(FIT_BITMAP, w, h, 24), out32 = allocate(FIT_BITMAP, w, h, 32),
               out48 = allocate(FIT_RGB16, w, h, 48);
        ASSERT_EQ(MP_ToFreeImage8(w, h, out24.get(), source.data(), 0, h), MP_CONVERT_OK);
        ASSERT_EQ(MP_ToFreeImage8(w, h, out32.get(), source.data(), 0, h), MP_CONVERT_OK);
        ASSERT_EQ(MP_ToFreeImageRGB16(w, h, out48.get(), source.data(), 0, h), MP_CONVERT_OK);
        for (const Bitmap* exported : {&out, &out24, &out32, &out48}) {
            const uint8_t* bits = FreeImage_GetBits(exported->get());
            // Takes the padding as well: 111 bytes are padded to 112 and 222 to 224. The
            // comparison relies on the exports writing fixed values there.
            results.emplace_back(bits, bits + size_t(FreeImage_GetPitch(exported->get())) * h);
        }
        // The round with one task is the reference for the eight results of each later round.
        if (reference.empty())
            reference = results;
        else
            EXPECT_EQ(results, reference) << tasks << " tasks";
    }
}

// The scan pass runs as row tasks whose ranges are folded afterwards: the one smallest and the one largest
// value of the bitmap count wherever they lie, in the first, a middle or the last scan line, and a line of
// non-finite and negative values in another task's rows moves nothing.
TEST(ConversionThreads, FloatRangeFoldsEveryTasksLines) {
    const int w = 7, h = 23;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int minLine, maxLine, dirtyLine;
    };
    // Scan lines of the minimum, the maximum and the bad values. The first two cases put the
    // extremes at opposite ends, the third on neighbouring lines in the middle, and the last puts
    // both on one line with the bad values at the end.
    const Case cases[] = {{0, h - 1, 11}, {h - 1, 0, 5}, {11, 12, 0}, {17, 17, h - 1}};
    for (const Case& c : cases) {
        std::string reference;
        std::vector<uint16_t> referenceOut;
        for (int tasks : {1, 2, 3, 16}) {
            initEngine(tasks);
            // Built again for each task count, because the import replaces the non-finite floats
            // and a second run would no longer meet them.
            Bitmap b = allocate(FIT_RGBF, w, h, 96);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < w * 3; ++i)
                    floatRow(b, y)[i] = 2.0f + static_cast<float>((y * 7 + i) % 13) * 0.25f;
            floatRow(b, c.minLine)[4] = 1.5f;
            // Index 19, the green of the last pixel. It meets neither the minimum at index 4 nor
            // the bad values at 0 to 2, even where the lines are the same.
            floatRow(b, c.maxLine)[w * 3 - 2] = 9.75f;
            floatRow(b, c.dirtyLine)[0] = inf;
            floatRow(b, c.dirtyLine)[1] = std::numeric_limits<float>::quiet_NaN();
            floatRow(b, c.dirtyLine)[2] = -inf;
            std::vector<uint16_t> out;
            const std::string console = importFloat(b, w, h, out);
            // The range 9.75 - 1.5 = 8.25 adds ln(ln(8.25) + 1) = 1.1347. A task whose lines were
            // lost in the folding would change the printed minimum or maximum.
            EXPECT_EQ(console, "Min: 1.500000 | Max: 9.750000 -> add: 1.134691\n")
                << "lines " << c.minLine << "/" << c.maxLine << ", " << tasks << " tasks";
            if (referenceOut.empty())
                referenceOut = out;
            else
                EXPECT_EQ(out, referenceOut) << tasks << " tasks";
        }
    }
}

} // namespace
