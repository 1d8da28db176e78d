// A picture the program's load hands over (the decoder's road) has pixels of the program's own memory
// (engine/image/mp_own_pixels.h): aligned to 2 MB from 2 MB on, freed with the bitmap by whichever thread
// unloads it, and every road the program takes a loaded bitmap on gives what it gives for a bitmap of the
// library's own: a clone, the conversions, a rescale, a thumbnail, a part, its metadata on another bitmap, the
// bitmap as another's thumbnail, a save and its reading back, a flip in place. What such a road makes has
// pixels of the library's own, which stay the bitmap's own once the loaded one is gone; no bitmap of the
// program's own is left behind.
#include "engine/image/mp_load.h"
#include "engine/image/mp_own_pixels.h"
#include "support/bitmap_sameness.h"
#include "support/picture_fixtures.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace own_pixels {

// A picture written into the folder.
struct Written {
    const char* name;
    FREE_IMAGE_FORMAT fif;
    QByteArray path;
};

Written write(const QTemporaryDir& dir, const char* name, FREE_IMAGE_FORMAT fif,
              const std::vector<uint8_t>& bytes) {
    Written w{name, fif, QFile::encodeName(dir.path() + "/" + name)};
    QFile f(QFile::decodeName(w.path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    return w;
}

// The pictures: large ones (pixels of 2 MB and more) of 8-bit and float samples, small ones of 16-bit samples
// and with a palette; the first carries a colour profile and text.
std::vector<Written> pictures(const QTemporaryDir& dir) {
    using namespace oktest::pictures;
    FIBITMAP* photo = patternBitmap(FIT_BITMAP, 24, 1201, 800, 7);
    std::vector<uint8_t> icc = iccProfile();
    FreeImage_CreateICCProfile(photo, icc.data(), long(icc.size()));
    setText(photo, FIMD_COMMENTS, "Title", "Boats");
    return {
        write(dir, "photo.png", FIF_PNG, savedBytes(photo, FIF_PNG)),
        write(dir, "float.tif", FIF_TIFF, savedBytes(patternBitmap(FIT_RGBF, 96, 451, 400, 3), FIF_TIFF)),
        write(dir, "sixteen.tif", FIF_TIFF, savedBytes(patternBitmap(FIT_RGB16, 48, 301, 200, 2), FIF_TIFF)),
        write(dir, "palette.png", FIF_PNG, savedBytes(patternBitmap(FIT_BITMAP, 8, 301, 203, 5), FIF_PNG)),
    };
}

FIBITMAP* load(const Written& w) {
    MP_LoadReport report;
    testing::internal::CaptureStdout();
    FIBITMAP* b = MP_LoadBitmap(w.fif, w.path.constData(), 0, &report);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(b, nullptr) << w.name << ": " << (report.reason ? report.reason : "");
    return b;
}

FIBITMAP* readBack(FIBITMAP* b) {
    FIMEMORY* memory = FreeImage_OpenMemory();
    FIBITMAP* read = nullptr;
    // The TIFF library's lines on the metadata models it does not write.
    testing::internal::CaptureStderr();
    const bool saved = FreeImage_SaveToMemory(FIF_TIFF, b, memory, 0);
    testing::internal::GetCapturedStderr();
    if (saved) {
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        read = FreeImage_LoadFromMemory(FIF_TIFF, memory, 0);
    }
    FreeImage_CloseMemory(memory);
    return read;
}

struct Road {
    const char* name;
    std::function<FIBITMAP*(FIBITMAP*)> take;
};

const std::vector<Road>& roads() {
    static const std::vector<Road> all = {
        {"a clone", [](FIBITMAP* b) { return FreeImage_Clone(b); }},
        {"its own type", [](FIBITMAP* b) { return FreeImage_ConvertToType(b, FreeImage_GetImageType(b), FALSE); }},
        {"24 bits", [](FIBITMAP* b) { return FreeImage_ConvertTo24Bits(b); }},
        {"16-bit RGB", [](FIBITMAP* b) { return FreeImage_ConvertToRGB16(b); }},
        {"float RGB", [](FIBITMAP* b) { return FreeImage_ConvertToRGBF(b); }},
        {"a rescale",
         [](FIBITMAP* b) {
             return FreeImage_Rescale(b, int(FreeImage_GetWidth(b) / 3), int(FreeImage_GetHeight(b) / 3),
                                      FILTER_BILINEAR);
         }},
        {"a thumbnail", [](FIBITMAP* b) { return FreeImage_MakeThumbnail(b, 64, TRUE); }},
        {"a part",
         [](FIBITMAP* b) {
             return FreeImage_Copy(b, 3, 2, int(FreeImage_GetWidth(b)) - 5, int(FreeImage_GetHeight(b)) - 7);
         }},
        {"its metadata on another bitmap",
         [](FIBITMAP* b) {
             FIBITMAP* other = FreeImage_Allocate(4, 4, 24);
             FreeImage_CloneMetadata(other, b);
             return other;
         }},
        {"another's thumbnail",
         [](FIBITMAP* b) {
             FIBITMAP* other = FreeImage_Allocate(4, 4, 24);
             FreeImage_SetThumbnail(other, b);
             return other;
         }},
        {"saved and read back", readBack},
        {"flipped in place",
         [](FIBITMAP* b) { return FreeImage_FlipVertical(b) ? FreeImage_Clone(b) : nullptr; }},
    };
    return all;
}

} // namespace own_pixels

using namespace own_pixels;

// Each road for each picture, taken on a loaded bitmap and on a twin of the library's own: the same result, with
// pixels of the library's own that outlive the loaded bitmap; nothing of the program's own is left.
TEST(OwnPixels, EveryRoadGivesForALoadedBitmapWhatItGivesForOneOfTheLibrarys) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const size_t before = MP_OwnPixelBitmaps();
    for (const Written& picture : pictures(dir)) {
        SCOPED_TRACE(picture.name);
        FIBITMAP* loaded = load(picture);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(MP_HasOwnPixels(loaded));
        EXPECT_EQ(MP_OwnPixelBitmaps(), before + 1);
        const uint64_t bytes = uint64_t(FreeImage_GetPitch(loaded)) * FreeImage_GetHeight(loaded);
        if (bytes >= (uint64_t(2) << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(FreeImage_GetBits(loaded)) % (uintptr_t(2) << 20), 0u);
        }
        FIBITMAP* twin = FreeImage_Clone(loaded);
        ASSERT_NE(twin, nullptr);
        EXPECT_FALSE(MP_HasOwnPixels(twin));
        EXPECT_NE(FreeImage_GetBits(twin), FreeImage_GetBits(loaded));
        oktest::expectSameBitmap(loaded, twin, "the twin");

        std::vector<FIBITMAP*> taken, expected;
        for (const Road& road : roads()) {
            taken.push_back(road.take(loaded));
            expected.push_back(road.take(twin));
            EXPECT_EQ(taken.back() != nullptr, expected.back() != nullptr) << road.name;
            EXPECT_FALSE(MP_HasOwnPixels(taken.back())) << road.name;
            oktest::expectSameBitmap(taken.back(), expected.back(), road.name);
        }
        FreeImage_Unload(loaded);
        EXPECT_EQ(MP_OwnPixelBitmaps(), before);
        // Each read whole once the loaded bitmap and its pixels are gone.
        for (size_t i = 0; i < taken.size(); ++i) {
            oktest::expectSameBitmap(taken[i], expected[i], std::string(roads()[i].name) + ", the loaded one gone");
            FreeImage_Unload(taken[i]);
            FreeImage_Unload(expected[i]);
        }
        FreeImage_Unload(twin);
    }
    EXPECT_EQ(MP_OwnPixelBitmaps(), before);
}

// Bitmaps of the program's own are unloaded by other threads than made them, many at once, with bitmaps of
// the library's own among them: each is freed once, its pixels as they were written until then.
TEST(OwnPixels, AnyThreadUnloadsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const size_t before = MP_OwnPixelBitmaps();
    const Written photo = pictures(dir).front();
    FIBITMAP* loaded = load(photo);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(MP_HasOwnPixels(loaded));
    std::thread([loaded] { FreeImage_Unload(loaded); }).join();
    EXPECT_EQ(MP_OwnPixelBitmaps(), before);

    constexpr int kThreads = 4, kEach = 50;
    std::mutex mutex;
    std::vector<std::pair<FIBITMAP*, BYTE>> made;
    const auto make = [&](int t) {
        for (int i = 0; i < kEach; ++i) {
            const bool own = i % 2 == 0;
            // Every tenth above 2 MB.
            const unsigned width = i % 10 == 0 ? 1100 : 40 + unsigned(i);
            FIBITMAP* b = own ? MP_AllocateOwnPixels(FIT_BITMAP, width, 700, 24, FI_RGBA_RED_MASK,
                                                     FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                              : FreeImage_Allocate(int(width), 700, 24);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(MP_HasOwnPixels(b), own);
            const BYTE mark = BYTE(t * kEach + i);
            std::memset(FreeImage_GetBits(b), mark, size_t(FreeImage_GetPitch(b)) * 700);
            const std::lock_guard<std::mutex> lock(mutex);
            made.emplace_back(b, mark);
        }
    };
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t)
        makers.emplace_back(make, t);
    for (std::thread& t : makers)
        t.join();
    ASSERT_EQ(made.size(), size_t(kThreads * kEach));
    // Each unloader takes every kThreads-th of them, whichever thread made it.
    std::vector<std::thread> unloaders;
    for (int t = 0; t < kThreads; ++t)
        unloaders.emplace_back([&made, t] {
            for (size_t i = size_t(t); i < made.size(); i += kThreads) {
                FIBITMAP* b = made[i].first;
                const BYTE* bits = FreeImage_GetBits(b);
                const size_t n = size_t(FreeImage_GetPitch(b)) * FreeImage_GetHeight(b);
                EXPECT_TRUE(bits[0] == made[i].second && bits[n - 1] == made[i].second) << i;
                FreeImage_Unload(b);
            }
        });
    for (std::thread& t : unloaders)
        t.join();
    EXPECT_EQ(MP_OwnPixelBitmaps(), before);
    FreeImage_Unload(nullptr);
}

} // namespace
