// Real camera photographs for the comparisons that synthetic pictures flatter: the nature photographs of the
// Debian package mate-backgrounds (scripts/install-deps.sh installs it for the tests), read from /usr/share at
// test time and never copied into the repository. Each is reduced by averaging whole blocks (which gives the
// 16-bit values a reduced 8-bit photograph has: smooth gradients between the JPEG's steps) and cropped to the
// part that holds what the comparisons need.
#pragma once

#include "engine/image/mp_load.h"
#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_settings.h"

#include <FreeImage.h>

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace oktest {

inline constexpr const char* kCameraPhotographFolder = "/usr/share/backgrounds/mate/nature/";

struct CameraPhotograph {
    std::string name; // the file's name, for messages
    int width = 0, height = 0;
    std::vector<uint16_t> rgb; // engine image: three 16-bit channels a pixel, rows top first
    float scale = 1.0f;        // its scale against the photograph, as the kernels' `previewscalingfactor`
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

// The views of the device-twin photograph check, as the program meets a photograph: the whole of it at the
// size of its preview buffers (the largest size in steps of 0.1 % within the default preview budget of one
// megapixel, MP_FitToMegapixels, reduced from the full-size 16-bit image by the engine's scaler, as an exposure
// fills its preview buffer), which the post-processing runs with that scale as `previewscalingfactor` (its
// width against the full width), and the centred 640 x 400 of the photograph at full scale (scale 1). Empty
// when the file is missing or too small.
inline constexpr int kTwinViewWidth = 640, kTwinViewHeight = 400;
inline constexpr float kPreviewMegapixels = 1.0f; // the engine's preview size until the options change it
inline std::vector<CameraPhotograph> loadTwinCheckViews(const char* file) {
    std::vector<CameraPhotograph> views;
    FIBITMAP* bmp = loadCameraBitmap(file); // read once for both views
    if (!bmp)
        return views;
    const int w = static_cast<int>(FreeImage_GetWidth(bmp)), h = static_cast<int>(FreeImage_GetHeight(bmp));
    if (w < kTwinViewWidth || h < kTwinViewHeight) {
        FreeImage_Unload(bmp);
        return views;
    }
    const CameraPhotograph full = cropOf(bmp, {file, 1, 0, 0, w, h});
    float pw = 0.0f, ph = 0.0f, factor = 0.0f;
    const float engineScale = MP_UI_GetPreviewScale(); // the fit sets it; the views leave it as it was
    MP_FitToMegapixels(static_cast<float>(w), static_cast<float>(h), kPreviewMegapixels, &pw, &ph, &factor);
    MP_UI_SetPreviewScale(engineScale);
    CameraPhotograph preview;
    preview.width = static_cast<int>(pw);
    preview.height = static_cast<int>(ph);
    preview.rgb.assign(static_cast<size_t>(preview.width) * preview.height * 3, 0);
    MP_UI_zoomPreviewPicture(pw, ph, pw, static_cast<float>(w), static_cast<float>(h), 0.0f, 0.0f,
                             static_cast<float>(w), static_cast<float>(h), full.rgb.data(), preview.rgb.data());
    preview.scale = static_cast<float>(std::max(preview.width, preview.height)) / static_cast<float>(std::max(w, h));
    preview.name = std::string(file) + " (whole, preview " + std::to_string(preview.width) + " x " +
                   std::to_string(preview.height) + ")";
    views.push_back(std::move(preview));
    CameraPhotograph middle = cropOf(bmp, {file, 1, (w - kTwinViewWidth) / 2, (h - kTwinViewHeight) / 2,
                                           kTwinViewWidth, kTwinViewHeight});
    middle.name = std::string(file) + " (middle, full scale)";
    views.push_back(std::move(middle));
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
// the twelve camera photographs of mate-backgrounds' nature folder. Deep shadows and clipped highlights (Aqua's
// light on the water, Wood's trunks against the sky, the storm's clouds), saturated colour (the flowers, the
// ladybird, the garden's greens), fine hard edges (seeds, stems, branches, petals against a nearly black ground,
// the blinds' slats, rain drops) and wide flat blur and sand, where the two roads' documented differences weigh
// most. Six of them are 2560 wide, the others 1280 to 1920 (GreenMeadow 5:4, FreshFlower 4:3), so the preview
// scales run from 0.45 to 0.87.
inline constexpr const char* kTwinCheckPhotographs[] = {
    "Aqua.jpg",  "Garden.jpg",      "LadyBird.jpg",  "TwoWings.jpg",   "Wood.jpg",  "YellowFlower.jpg",
    "Blinds.jpg", "Dune.jpg", "FreshFlower.jpg", "GreenMeadow.jpg", "RainDrops.jpg", "Storm.jpg"};

} // namespace oktest
