#include "model/exposure/CExposureSeries.h"

#include "engine/image/mp_load.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "model/services/IRawDevelopmentOptions.h"

#include <FreeImage.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

FREE_IMAGE_FILTER filterOfMethod(int method) {
    switch (method) {
    case 0:
        return FILTER_BOX;
    case 1:
        return FILTER_BILINEAR;
    case 2:
        return FILTER_BSPLINE;
    case 3:
        return FILTER_BICUBIC;
    case 4:
        return FILTER_CATMULLROM;
    case 5:
        return FILTER_LANCZOS3;
    default:
        return FILTER_BILINEAR;
    }
}

// Percent as an int: truncated, and kept in range so that any factor converts safely.
int percentOf(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

FIBITMAP* CExposureSeries::RescaleLoadedBitmap(FIBITMAP* bitmap, float scale) {
    if (!bitmap)
        return nullptr;
    const IRawDevelopmentOptions* options = IRawDevelopmentOptions::current();

    // The spin box holds an area percentage; its side factor is the square root.
    const int p = scale > 0.0f ? percentOf(static_cast<double>(scale) * 100.0)
                               : percentOf(std::sqrt(options->scalingPercent() * 0.01) * 100.0);
    const FREE_IMAGE_FILTER filter = filterOfMethod(options->scalingMethod());

    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    // 64 bits: every size that fits 32 bits gives the same result, wider bitmaps do not wrap.
    float w = static_cast<float>(static_cast<uint64_t>(width) * static_cast<uint64_t>(p) / 100u);
    float h = static_cast<float>(static_cast<uint64_t>(height) * static_cast<uint64_t>(p) / 100u);
    w = w < 1.0f ? 1.0f : w;
    h = h < 1.0f ? 1.0f : h;

    // Small pictures are enlarged until their short side is 500.25 pixels, but never beyond a long side of
    // 65,500 pixels, the largest every output format can be written with: a strip stays a strip.
    if (w < 500.25f || h < 500.25f) {
        const float a = w / 500.25f;
        const float b = h / 500.25f;
        const float d = a < b ? a : b;
        const float longSide = w > h ? w : h;
        float f = 1.0f / d;
        if (longSide * f > 65500.0f)
            f = longSide < 65500.0f ? 65500.0f / longSide : 1.0f;
        w *= f;
        h *= f;
    }
    // Width x height x 3 stays below 2^31.
    while (w * h / 1000000.0f > 715.827882f) {
        w *= 0.995f;
        h *= 0.995f;
    }
    // And the picture stays within what the machine can hold.
    for (int i = 0; i < 200 && !MP_PictureFits(static_cast<uint64_t>(w), static_cast<uint64_t>(h), 6); ++i) {
        w *= 0.9f;
        h *= 0.9f;
    }
    if (std::fabs(static_cast<float>(width) - w) < 1.0f && std::fabs(static_cast<float>(height) - h) < 1.0f)
        return bitmap;
    // A size no bitmap can have (a side beyond the int range) is not attempted.
    if (!(w < 2147483520.0f && h < 2147483520.0f))
        return bitmap;

    MP_Console("ReScaling Image: %u,%u -> %g,%g\r\n", width, height, static_cast<double>(w),
               static_cast<double>(h));
    const double start = MP_TimeNow();
    FIBITMAP* scaled = FreeImage_Rescale(bitmap, static_cast<int>(w), static_cast<int>(h), filter);
    MP_Console("ReScaling finsihed - %11.4f ms\r\n", MP_TimeSince(start));
    if (!scaled)
        return bitmap;
    MP_Console("Clone Metadata\r\n");
    FreeImage_CloneMetadata(scaled, bitmap);
    MP_Console("Unload Source Image\r\n");
    FreeImage_Unload(bitmap);
    return scaled;
}
