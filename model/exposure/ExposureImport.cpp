// Conversion of every bitmap FreeImage delivers into the engine image (interleaved 16-bit RGB, top row
// first). FreeImage stores the bottom row first: scan line i becomes engine row height - 1 - i.
#include "model/exposure/CExposure.h"

#include "engine/image/mp_convert.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"

#include <FreeImage.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

inline uint16_t* engineRow(uint16_t* dst, unsigned width, unsigned height, unsigned scanLine) {
    return dst + static_cast<size_t>(height - 1 - scanLine) * width * 3;
}

// 24- or 32-bit colour: bytes blue, green, red (and alpha) become R, G, B shifted left by 8.
void convert8(FIBITMAP* bitmap, uint16_t* dst, bool rowTasks) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    if (rowTasks) {
        MP_FromFreeImage8(static_cast<int>(width), static_cast<int>(height), bitmap,
                          static_cast<int>(FreeImage_GetPitch(bitmap)), dst);
        return;
    }
    const unsigned step = FreeImage_GetLine(bitmap) / width;
    for (unsigned i = 0; i < height; ++i) {
        const uint8_t* in = FreeImage_GetScanLine(bitmap, static_cast<int>(i));
        uint16_t* out = engineRow(dst, width, height, i);
        for (unsigned x = 0; x < width; ++x) {
            const uint8_t* p = in + static_cast<size_t>(x) * step;
            out[3 * static_cast<size_t>(x) + 0] = static_cast<uint16_t>(p[FI_RGBA_RED] << 8);
            out[3 * static_cast<size_t>(x) + 1] = static_cast<uint16_t>(p[FI_RGBA_GREEN] << 8);
            out[3 * static_cast<size_t>(x) + 2] = static_cast<uint16_t>(p[FI_RGBA_BLUE] << 8);
        }
    }
}

// 16-bit types: grey (1 value a pixel), RGB (3) or RGBA (4, alpha dropped).
void convert16(FIBITMAP* bitmap, uint16_t* dst, unsigned channels) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (unsigned i = 0; i < height; ++i) {
        const auto* in =
            reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(bitmap, static_cast<int>(i)));
        uint16_t* out = engineRow(dst, width, height, i);
        if (channels == 3) {
            std::memcpy(out, in, static_cast<size_t>(width) * 6);
            continue;
        }
        for (unsigned x = 0; x < width; ++x) {
            const uint16_t* p = in + static_cast<size_t>(x) * channels;
            uint16_t* o = out + 3 * static_cast<size_t>(x);
            if (channels == 1) {
                o[0] = o[1] = o[2] = p[0];
            } else {
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
            }
        }
    }
}

// One value of the normalised mapping's scan: negative values, -Inf and NaN become 0 and +Inf the largest
// finite float, in the bitmap itself; only finite values set the range. The same rule as the engine's float
// import, so both roads give the same picture.
inline void scanValue(float& value, float& lo, float& hi) {
    const float x = value;
    const bool finite = std::fabs(x) <= FLT_MAX;
    float clean = x > 0.0f ? x : 0.0f;
    clean = clean < FLT_MAX ? clean : FLT_MAX;
    value = clean;
    if (finite) {
        lo = clean < lo ? clean : lo;
        hi = clean > hi ? clean : hi;
    }
}

inline uint16_t mapValue(float x, float minimum, float range, float exponent) {
    float v = std::pow((x - minimum) / range, exponent) * 65535.0f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    return static_cast<uint16_t>(v);
}

// Float grey (1 value a pixel) or float RGBA (4, alpha neither read nor mapped) through the normalised
// mapping.
void convertFloatNormalised(FIBITMAP* bitmap, uint16_t* dst, unsigned channels) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const unsigned used = channels == 1 ? 1 : 3;

    float minimum = std::numeric_limits<float>::infinity();
    float maximum = 0.0f;
    for (unsigned i = 0; i < height; ++i) {
        auto* in = reinterpret_cast<float*>(FreeImage_GetScanLine(bitmap, static_cast<int>(i)));
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < used; ++c)
                scanValue(in[static_cast<size_t>(x) * channels + c], minimum, maximum);
    }
    // No finite value at all: the start value of the minimum.
    if (minimum > FLT_MAX)
        minimum = 100000000.0f;
    if (!(minimum < maximum)) {
        maximum = minimum + 0.001f;
        // For large values the 0.001 vanishes in single precision; the range must stay above 0.
        if (!(maximum > minimum))
            maximum = std::nextafter(minimum, FLT_MAX);
    }
    const float range = maximum - minimum;
    const float add =
        range > 1.0f ? static_cast<float>(std::log(std::log(static_cast<double>(range)) + 1.0)) : 0.0f;
    MP_Console("Min: %f | Max: %f -> add: %f\r\n", static_cast<double>(minimum), static_cast<double>(maximum),
               static_cast<double>(add));
    const float exponent = 1.0f / (MP_UI_GetGamma() + add);

    for (unsigned i = 0; i < height; ++i) {
        const auto* in = reinterpret_cast<const float*>(FreeImage_GetScanLine(bitmap, static_cast<int>(i)));
        uint16_t* out = engineRow(dst, width, height, i);
        for (unsigned x = 0; x < width; ++x) {
            const float* p = in + static_cast<size_t>(x) * channels;
            uint16_t* o = out + 3 * static_cast<size_t>(x);
            if (channels == 1) {
                o[0] = o[1] = o[2] = mapValue(p[0], minimum, range, exponent);
            } else {
                o[0] = mapValue(p[0], minimum, range, exponent);
                o[1] = mapValue(p[1], minimum, range, exponent);
                o[2] = mapValue(p[2], minimum, range, exponent);
            }
        }
    }
}

// Float RGB without row tasks: x^(1 / gamma) x 65535, no normalisation. NaN, 0 and every negative value
// (-Inf among them) give 0; +Inf and everything above 1 give 65535.
void convertFloatPlain(FIBITMAP* bitmap, uint16_t* dst) {
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const float exponent = 1.0f / MP_UI_GetGamma();
    const size_t n = static_cast<size_t>(width) * 3;
    for (unsigned i = 0; i < height; ++i) {
        const auto* in = reinterpret_cast<const float*>(FreeImage_GetScanLine(bitmap, static_cast<int>(i)));
        uint16_t* out = engineRow(dst, width, height, i);
        for (size_t j = 0; j < n; ++j) {
            const float x = in[j];
            float v = x > 0.0f ? std::pow(x, exponent) * 65535.0f : 0.0f;
            v = v < 65535.0f ? v : 65535.0f;
            out[j] = static_cast<uint16_t>(v);
        }
    }
}

} // namespace

void own_FreeImage_ConvertToRGB16(FIBITMAP* bitmap, uint16_t* dst, bool rowTasks) {
    if (!bitmap || !dst || !FreeImage_HasPixels(bitmap) || FreeImage_GetWidth(bitmap) == 0 ||
        FreeImage_GetHeight(bitmap) == 0)
        return;
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP: {
        const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(bitmap);
        const unsigned bits = FreeImage_GetBPP(bitmap);
        // Only 24- and 32-bit pixels hold one byte per channel; 16-bit colour (5-6-5, 5-5-5), palettes, grey
        // and CMYK go through a 24-bit copy.
        if ((colour == FIC_RGB || colour == FIC_RGBALPHA) && (bits == 24 || bits == 32)) {
            convert8(bitmap, dst, rowTasks);
            return;
        }
        FIBITMAP* copy = FreeImage_ConvertTo24Bits(bitmap);
        if (!copy)
            return;
        if (FreeImage_GetBPP(copy) == 24 && FreeImage_GetWidth(copy) == FreeImage_GetWidth(bitmap) &&
            FreeImage_GetHeight(copy) == FreeImage_GetHeight(bitmap))
            convert8(copy, dst, rowTasks);
        FreeImage_Unload(copy);
        return;
    }
    case FIT_UINT16:
        convert16(bitmap, dst, 1);
        return;
    case FIT_RGB16:
        if (rowTasks)
            MP_FromFreeImageRGB16(static_cast<int>(FreeImage_GetWidth(bitmap)),
                                  static_cast<int>(FreeImage_GetHeight(bitmap)), bitmap,
                                  static_cast<int>(FreeImage_GetPitch(bitmap)), dst);
        else
            convert16(bitmap, dst, 3);
        return;
    case FIT_RGBA16:
        convert16(bitmap, dst, 4);
        return;
    case FIT_FLOAT:
        convertFloatNormalised(bitmap, dst, 1);
        return;
    case FIT_RGBAF:
        convertFloatNormalised(bitmap, dst, 4);
        return;
    case FIT_RGBF:
        if (rowTasks)
            MP_FromFreeImageFloat(static_cast<int>(FreeImage_GetWidth(bitmap)),
                                  static_cast<int>(FreeImage_GetHeight(bitmap)), bitmap,
                                  static_cast<int>(FreeImage_GetPitch(bitmap)), dst);
        else
            convertFloatPlain(bitmap, dst);
        return;
    default:
        // Signed 16-bit, 32-bit integers, double and complex: nothing is written.
        return;
    }
}
