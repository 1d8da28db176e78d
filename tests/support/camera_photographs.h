// Real camera photographs for the comparisons that synthetic pictures flatter: the nature photographs of the
// Debian package mate-backgrounds (scripts/install-deps.sh installs it for the tests), read from /usr/share at
// test time and never copied into the repository. Each is reduced by averaging whole blocks (which gives the
// 16-bit values a reduced 8-bit photograph has: smooth gradients between the JPEG's steps) and cropped to the
// part that holds what the comparisons need.
#pragma once

#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <QFile>

#include <cstdint>
#include <string>
#include <vector>

namespace oktest {

inline constexpr const char* kCameraPhotographFolder = "/usr/share/backgrounds/mate/nature/";

struct CameraPhotograph {
    std::string name; // the file's name, for messages
    int width = 0, height = 0;
    std::vector<uint16_t> rgb; // engine image: three 16-bit channels a pixel, rows top first
};

// Where a photograph is cut: the file, the reduction (a block of reduce x reduce pixels becomes one) and the
// crop of the reduced picture.
struct CameraCrop {
    const char* file;
    int reduce;
    int x, y, width, height;
};

// A photograph file as FreeImage reads it, in 24 bits; null when it is missing or unreadable. The caller
// unloads it.
inline FIBITMAP* loadCameraBitmap(const char* file) {
    const QByteArray path = QFile::encodeName(QString::fromUtf8(kCameraPhotographFolder) + QString::fromUtf8(file));
    FIBITMAP* loaded = MP_LoadBitmap(FIF_JPEG, path.constData(), JPEG_ACCURATE);
    if (!loaded)
        return nullptr;
    FIBITMAP* bmp = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    return bmp;
}

// The crop c of a loaded photograph; an empty picture when the photograph is too small for it.
inline CameraPhotograph cropOf(FIBITMAP* bmp, const CameraCrop& c) {
    CameraPhotograph photo;
    photo.name = c.file;
    const int w = static_cast<int>(FreeImage_GetWidth(bmp)), h = static_cast<int>(FreeImage_GetHeight(bmp));
    const int f = c.reduce;
    if (f < 1 || c.width < 1 || c.height < 1 || c.x < 0 || c.y < 0 || (c.x + c.width) * f > w ||
        (c.y + c.height) * f > h)
        return photo;
    photo.width = c.width;
    photo.height = c.height;
    photo.rgb.assign(static_cast<size_t>(c.width) * c.height * 3, 0);
    const uint64_t blockArea = static_cast<uint64_t>(f) * f;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint64_t sum[3] = {0, 0, 0};
            for (int by = 0; by < f; ++by) {
                // FreeImage keeps the bottom row first.
                const BYTE* line = FreeImage_GetScanLine(bmp, h - 1 - ((c.y + y) * f + by));
                for (int bx = 0; bx < f; ++bx) {
                    const BYTE* px = line + static_cast<size_t>((c.x + x) * f + bx) * 3;
                    sum[0] += px[FI_RGBA_RED];
                    sum[1] += px[FI_RGBA_GREEN];
                    sum[2] += px[FI_RGBA_BLUE];
                }
            }
            uint16_t* out = &photo.rgb[(static_cast<size_t>(y) * c.width + x) * 3];
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<uint16_t>((sum[k] * 257 + blockArea / 2) / blockArea);
        }
    return photo;
}

// The photograph of one crop; an empty picture when the file is missing, unreadable or too small.
inline CameraPhotograph loadCameraPhotograph(const CameraCrop& c) {
    FIBITMAP* bmp = loadCameraBitmap(c.file);
    if (!bmp) {
        CameraPhotograph none;
        none.name = c.file;
        return none;
    }
    CameraPhotograph photo = cropOf(bmp, c);
    FreeImage_Unload(bmp);
    return photo;
}

// The views of the device-twin photograph check: the whole photograph reduced to a quarter (a block of 4 x 4
// pixels becomes one) and the photograph's middle at full scale, each the centred 640 x 400 of that picture (all of
// it for a 2560 x 1600 photograph, the middle rows of a taller one). Empty when the file is missing or too small.
inline constexpr int kTwinViewWidth = 640, kTwinViewHeight = 400;
inline std::vector<CameraPhotograph> loadTwinCheckViews(const char* file) {
    std::vector<CameraPhotograph> views;
    FIBITMAP* bmp = loadCameraBitmap(file); // read once for both views
    if (!bmp)
        return views;
    const int w = static_cast<int>(FreeImage_GetWidth(bmp)), h = static_cast<int>(FreeImage_GetHeight(bmp));
    for (const int reduce : {4, 1}) {
        const int rw = w / reduce, rh = h / reduce;
        CameraPhotograph view;
        if (rw >= kTwinViewWidth && rh >= kTwinViewHeight)
            view = cropOf(bmp, {file, reduce, (rw - kTwinViewWidth) / 2, (rh - kTwinViewHeight) / 2,
                                kTwinViewWidth, kTwinViewHeight});
        if (view.rgb.empty()) {
            views.clear();
            break;
        }
        view.name = std::string(file) + (reduce == 4 ? " (whole, a quarter)" : " (middle, full scale)");
        views.push_back(std::move(view));
    }
    FreeImage_Unload(bmp);
    return views;
}

// The photographs of the given crops, in order; empty when any of them cannot be had (the package is missing).
inline std::vector<CameraPhotograph> loadCameraPhotographs(const std::vector<CameraCrop>& crops) {
    std::vector<CameraPhotograph> photos;
    for (const CameraCrop& c : crops) {
        photos.push_back(loadCameraPhotograph(c));
        if (photos.back().rgb.empty())
            return {};
    }
    return photos;
}

// Where the device-twin checks cut the photographs (after the reduction to 640 x 400): the seeds against the
// orange blur, the ladybird on its stem, and the petals' edge against the dark ground, whose greys sit exactly
// on the luminance table's steps.
inline const std::vector<CameraCrop> kTwinCheckCrops = {
    {"TwoWings.jpg", 4, 240, 120, 160, 100},
    {"LadyBird.jpg", 4, 350, 150, 160, 100},
    {"YellowFlower.jpg", 4, 470, 0, 160, 100},
};

// The photographs of the device-twin photograph check, each seen whole and in its middle (loadTwinCheckViews):
// deep shadows and clipped highlights (Aqua's light on the water, Wood's trunks against the sky), saturated colour
// (the flowers, the ladybird, the garden's greens), fine hard edges (seeds, stems, branches, petals against a
// nearly black ground) and wide flat blur, where the two roads' documented differences weigh most.
inline constexpr const char* kTwinCheckPhotographs[] = {"Aqua.jpg",     "Garden.jpg", "LadyBird.jpg",
                                                        "TwoWings.jpg", "Wood.jpg",   "YellowFlower.jpg"};

} // namespace oktest
