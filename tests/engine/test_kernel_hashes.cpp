// Output guard of the kernels whose loops are tuned for speed: every case runs a kernel on the CPU road with
// 1 and 8 tasks, panorama off and on, over a textured picture of odd size and a 24-row strip, and compares
// one hash of all those outputs with the value recorded from the plain loops. A speed change that moves a
// single output byte fails here.
//
// Adding a kernel is one row of kCases: a name, how to run it for a slider value s in 0..1, the slider
// values and their recorded hashes. A new row starts with hash 0; the failure message prints the row's
// hashes as they should be entered.
#include "engine/filters/colour/mp_colour_space.h"
#include "engine/filters/noise/mp_noise.h"
#include "engine/filters/tone/mp_curves.h"
#include "engine/filters/tone/mp_tonemap.h"
#include "engine/image/mp_convert.h"
#include "engine/mp_greyconvert.h"
#include "engine/mp_kernels.h"
#include "engine/mp_layer.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Picture {
    int w, h;
    std::vector<uint16_t> px;
};

// Ramps, a coarse checker, a fine stripe and noise, each channel shifted, so the pictures hold flat areas,
// edges, texture and the full value range; integers only, so the picture is the same on every machine.
Picture textured(int w, int h, uint32_t seed) {
    Picture p{w, h, std::vector<uint16_t>(static_cast<size_t>(w) * h * 3)};
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                s = s * 1664525u + 1013904223u;
                const uint32_t ramp = static_cast<uint32_t>((x * 40000) / w + (y * 20000) / h + c * 3000);
                const uint32_t checker = (((x + c) / 7 + y / 5) & 1) ? 9000u : 0u;
                const uint32_t stripe = (x % 3 == 0) ? 2500u : 0u;
                const uint32_t noise = s >> 20; // 0..4095
                uint32_t v = ramp + checker + stripe + noise;
                if ((x * 13 + y * 7) % 97 == 0)
                    v = c == 1 ? 65535u : 0u; // a few saturated and black samples
                p.px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint16_t>(v > 65535u ? 65535u : v);
            }
    return p;
}

const Picture& oddPicture() {
    static const Picture p = textured(37, 29, 11);
    return p;
}
const Picture& stripPicture() {
    static const Picture p = textured(1041, 24, 23); // wider than a column tile
    return p;
}

// FNV-1a over the 16-bit values, low byte first.
void hashInto(uint64_t& h, const std::vector<uint16_t>& v) {
    for (uint16_t x : v)
        for (int b = 0; b < 2; ++b) {
            h ^= static_cast<uint8_t>(x >> (8 * b));
            h *= 1099511628211ull;
        }
}

// A record with fixed luminance weights and kernel exponent, so nothing of the user's settings enters.
std::unique_ptr<Params> baseParams() {
    auto p = oktest::zeroParams();
    p->loopstep = 1;
    p->lumr = 0.299f;
    p->lumg = 0.587f;
    p->lumb = 0.114f;
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = 2.0f;
    p->cpu_loopstep_mulitplier = 14.0f;
    p->unit_kernel_multiplier = 1.0f;
    return p;
}

// A mask or tone curve in `slot` through six points, bent by s.
void curveSlot(Params& p, int slot, float s) {
    for (int i = 0; i < 6; ++i) {
        const float x = 0.2f * static_cast<float>(i);
        p.p[slot][2 * i] = x;
        p.p[slot][2 * i + 1] = x + (1.0f - x) * x * (s - 0.3f);
    }
}
// A constant curve of value v (the mask curve of a kernel that applies everywhere).
void flatCurve(Params& p, int slot, float v) {
    for (int i = 0; i < 6; ++i) {
        p.p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p.p[slot][2 * i + 1] = v;
    }
}

void masks(Params& p, int slot, int count);

using Fill = void (*)(Params&, float s);
using Runner = std::function<std::vector<uint16_t>(const char* name, const Picture&, float s)>;

// A kernel of the name table (the case's name), run through the CPU entry from a copy of the picture into a
// new image.
Runner kernel(Fill fill) {
    return [fill](const char* name, const Picture& pic, float s) {
        std::vector<uint16_t> src = pic.px;
        std::vector<uint16_t> dst(src.size(), 0xBEEF);
        auto p = baseParams();
        fill(*p, s);
        EXPECT_EQ(MP_RunKernelOnCPU(name, pic.w, pic.h, src.data(), dst.data(), 6, 6, p.get(), -1, 0.0f, 1.0f), 0)
            << name;
        return dst;
    };
}

// The same, with source and destination one image (how the processing pipeline runs its kernels).
Runner kernelInPlace(Fill fill) {
    return [fill](const char* name, const Picture& pic, float s) {
        std::vector<uint16_t> img = pic.px;
        auto p = baseParams();
        fill(*p, s);
        EXPECT_EQ(MP_RunKernelOnCPU(name, pic.w, pic.h, img.data(), img.data(), 6, 6, p.get(), -1, 0.0f, 1.0f), 0)
            << name;
        return img;
    };
}

// --- the kernels' controls for a slider value s ------------------------------------------------------------

// Tone mapping: radius 3..8 pixels, every control moved with s, the mask curve constant, layer "normal" at
// full opacity.
void toneMap(Params& p, float s) {
    p.p[0][0] = 0.006f + 0.012f * s;
    p.p[1][0] = s;
    p.p[2][0] = 1.0f - s;
    p.p[3][0] = 0.2f + 0.6f * s;
    p.p[4][0] = 0.5f * s;
    flatCurve(p, 5, 1.0f);
    p.p[6][1] = 100.0f;
}

void median(Params& p, float s) {
    p.p[0][0] = s;
    flatCurve(p, 1, 1.0f);
    p.p[2][1] = 100.0f;
}
// A bent mask curve: every pixel reads its own curve entry.
void medianCurve(Params& p, float s) {
    median(p, s);
    curveSlot(p, 1, s);
}

// SubDeNoiseAverage: intensity and scale moved with s (the scale across 1, where the mix turns round).
void subAverage(Params& p, float s) {
    p.p[0][0] = 0.2f + 0.8f * s;
    p.p[1][0] = 1.3f - 1.1f * s;
}
// A negative luminance weight and one above 1: luminances below 0, where the integer steps' rounding
// towards 0 and downwards part.
void subAverageOddWeights(Params& p, float s) {
    subAverage(p, s);
    p.lumr = -0.45f;
    p.lumg = 1.3f;
    p.lumb = 0.15f;
}
void subAverageMasked(Params& p, float s) {
    subAverage(p, s);
    masks(p, 2, 3);
}

// SubSharpen: intensity and scale moved with s (the scale from small past 1).
void subSharpen(Params& p, float s) {
    p.p[0][0] = 0.1f + 0.8f * s;
    p.p[1][0] = 0.05f + 1.2f * s;
}
void subSharpenMasked(Params& p, float s) {
    subSharpen(p, s);
    masks(p, 2, 3);
}

// The HD denoisers and sharpeners: s is the quality slider; the strength stays.
void denoiseHD(Params& p, float s) {
    p.p[0][0] = 0.3f;
    p.p[1][0] = s;
    flatCurve(p, 2, 1.0f);
    p.p[3][1] = 100.0f;
}
// The same through the finishing step: layer "screen" at 70 %, three local masks.
void denoiseHDMasked(Params& p, float s) {
    denoiseHD(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}
// The HD kernels on a picture with many rows and columns of blocks inside the largest search window, in place
// of the odd picture (its inside holds one block at the highest quality).
Runner hdKernel(Fill fill) {
    return [fill](const char* name, const Picture& pic, float s) {
        static const Picture tall = textured(75, 97, 31);
        return kernel(fill)(name, &pic == &oddPicture() ? tall : pic, s);
    };
}

void basicTools(Params& p, float s) {
    p.p[0][0] = s;
    p.p[1][0] = 1.0f - s * 0.8f;
    p.p[2][0] = 0.25f + 0.5f * s;
    flatCurve(p, 3, 1.0f);
    p.p[4][1] = 100.0f;
}

void basicToolsCurve(Params& p, float s) {
    basicTools(p, s);
    curveSlot(p, 3, s);
}

void gradation(Params& p, float s) {
    curveSlot(p, 0, s);
    p.p[1][1] = 100.0f;
}

void colourSpace(Params& p, float s) {
    const float toXYZ[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
    const float toWide[9] = {2.0414f, -0.5649f, -0.3447f, -0.9693f, 1.8760f, 0.0416f, 0.0134f, -0.1184f, 1.0154f};
    for (int i = 0; i < 9; ++i) {
        p.p[3][i] = toXYZ[i];
        p.p[4][i] = toWide[i] * (0.6f + 0.8f * s);
    }
}

// Matrices far from the usual ones: s = 0 at the edge where both products still fit 32 bits, s = 0.5 just
// past it, s = 1 so large that the intermediate colour reaches its limit.
void colourSpaceExtreme(Params& p, float s) {
    const float rows1[9] = {0.5f, -0.3f, 0.2f, -0.25f, 0.5f, 0.25f, 0.1f, 0.2f, -0.7f};
    const float rows2[9] = {0.6f, 0.3f, -0.1f, -0.2f, 0.7f, 0.1f, 0.3f, -0.3f, 0.4f};
    const float k1 = s < 1.0f ? 31.9f : 1.0e6f;
    const float k2 = s < 0.5f ? 0.25f : 0.3f;
    for (int i = 0; i < 9; ++i) {
        p.p[3][i] = rows1[i] * k1;
        p.p[4][i] = rows2[i] * k2;
    }
}

// The grey conversion through the filter circle, position 6 s; the strength 0.5 + 2 s goes past 1, so some
// channel weights turn negative and grey values leave 0..65535 at both ends.
std::vector<uint16_t> greyConversion(const char*, const Picture& pic, float s) {
    std::vector<uint16_t> out(pic.px.size(), 0x5A5A);
    MP_ConvertBW(6.0f * s, 0.5f + 2.0f * s, pic.px.data(), out.data(), pic.w, pic.h);
    return out;
}

// The float import of a FIT_RGBF bitmap holding the picture scaled by 0.05 .. 8 (s), a few values negative,
// infinite or not a number.
std::vector<uint16_t> floatImport(const char*, const Picture& pic, float s) {
    struct Unload {
        void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
    };
    std::unique_ptr<FIBITMAP, Unload> b(FreeImage_AllocateT(FIT_RGBF, pic.w, pic.h, 96));
    const float scale = 0.05f + 8.0f * s * s;
    for (int y = 0; y < pic.h; ++y) {
        auto* row = reinterpret_cast<float*>(FreeImage_GetScanLine(b.get(), pic.h - 1 - y));
        for (int i = 0; i < pic.w * 3; ++i) {
            const uint16_t v = pic.px[static_cast<size_t>(y) * pic.w * 3 + i];
            row[i] = static_cast<float>(v) / 65535.0f * scale;
            if (v == 0 && i % 2 == 0)
                row[i] = -0.25f;
        }
    }
    auto* first = reinterpret_cast<float*>(FreeImage_GetScanLine(b.get(), 0));
    first[0] = std::numeric_limits<float>::infinity();
    first[1] = std::numeric_limits<float>::quiet_NaN();
    MP_UI_SetGamma(2.2f);
    std::vector<uint16_t> out(pic.px.size(), 0x5A5A);
    testing::internal::CaptureStdout();
    const int r = MP_FromFreeImageFloat(pic.w, pic.h, b.get(), static_cast<int>(FreeImage_GetPitch(b.get())), out.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, MP_CONVERT_OK);
    return out;
}

// Local masks in geometry slot `slot`: `count` ellipses, additive and (from the third on) subtractive, with
// sizes, sharpness and centres spread over the picture.
void masks(Params& p, int slot, int count) {
    for (int m = 0; m < count; ++m) {
        float* set = p.p[slot] + 8 * m;
        set[0] = m >= 2 && m % 3 == 2 ? 2.0f : 1.0f;
        set[1] = 0.15f + 0.05f * static_cast<float>(m % 4);
        set[2] = 0.2f + 0.04f * static_cast<float>(m % 3);
        set[3] = 0.3f + 0.1f * static_cast<float>(m % 5);
        set[4] = 0.25f * static_cast<float>(m % 4);
        set[5] = 0.6f + 0.05f * static_cast<float>(m % 7);
        set[6] = static_cast<float>((m * 37) % 100) / 100.0f;
        set[7] = static_cast<float>((m * 61 + 20) % 100) / 100.0f;
    }
}

// The neighbourhood kernels of the contrast and detail families: radius 2, 9 and 26 pixels (the last with a
// loop step of 2), the strength sliders moved with s.
float discRadius(float s) { return 0.004f + 0.06f * s * s; }

// LocalContrast and ColorContrast: mask curve bent by s, layer "normal" at full opacity.
void localContrast(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.1f + 0.8f * s;
    curveSlot(p, 2, s);
    p.p[3][1] = 100.0f;
}
// The same through the finishing step: layer "screen" at 70 %, three local masks.
void localContrastMasked(Params& p, float s) {
    localContrast(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}

// The variance, min/max and iterative denoisers: the variance radius 2, 14 and 42 pixels, every control
// moved with s, layer "normal" at full opacity; the masked forms through layer "screen" at 70 % and three
// local masks.
void denoiseVariance(Params& p, float s) {
    p.p[0][0] = 0.04f + 0.8f * s * s;
    p.p[1][0] = 0.1f + 0.8f * s;
    curveSlot(p, 2, s);
    p.p[3][1] = 100.0f;
}
void denoiseVarianceMasked(Params& p, float s) {
    denoiseVariance(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}
void denoiseMinMax(Params& p, float s) {
    p.p[0][0] = 0.1f + 0.8f * s;
    curveSlot(p, 1, s);
    p.p[2][1] = 100.0f;
}
void denoiseMinMaxMasked(Params& p, float s) {
    denoiseMinMax(p, s);
    p.p[2][0] = 9.0f;
    p.p[2][1] = 70.0f;
    masks(p, 3, 3);
}
void denoiseIterative(Params& p, float s) {
    p.p[0][0] = 0.04f + 0.2f * s;
    p.p[1][0] = s;
    p.p[2][0] = 0.2f + 0.7f * s;
    curveSlot(p, 3, s);
    p.p[4][1] = 100.0f;
}
void denoiseIterativeMasked(Params& p, float s) {
    denoiseIterative(p, s);
    p.p[4][0] = 9.0f;
    p.p[4][1] = 70.0f;
    masks(p, 5, 3);
}

// The edge-preserving smoothing family and Focus: radius 2, 9 and 26 pixels, the kernel's own controls moved
// with s; the masked forms through layer "screen" at 70 % and three local masks.
void channelSmooth(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = s;
    p.p[2][0] = 1.0f - s;
    p.p[3][0] = 0.5f;
    p.p[4][1] = 100.0f;
}
void imageSmooth(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.1f + 0.8f * s;
    curveSlot(p, 2, s);
    p.p[3][1] = 100.0f;
}
void imageSmoothMasked(Params& p, float s) {
    imageSmooth(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}
void veilingGlare(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.2f + 0.6f * s;
    curveSlot(p, 2, s);
    p.p[3][1] = 100.0f;
}
void colorSmooth(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.2f + 0.6f * s;
    p.p[2][2] = 0.4f + 0.6f * s;
    p.p[2][3] = 0.5f;
    p.p[2][4] = 0.9f - 0.5f * s;
    p.p[3][1] = 100.0f;
}
void colorSmoothMasked(Params& p, float s) {
    colorSmooth(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}
void focus(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = s;
    p.p[2][0] = 0.3f + 0.4f * s;
    p.p[2][1] = 0.6f;
    p.p[3][1] = 100.0f;
}

// ImageBloom: colour temperature and glow curve moved with s, layer "normal" at full opacity.
void imageBloom(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.2f + 0.6f * s;
    p.p[2][0] = 0.1f + 0.5f * s;
    curveSlot(p, 3, s);
    p.p[4][1] = 100.0f;
}

void enhance(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.2f + 0.6f * s;
    p.p[2][0] = 1.0f - s;
    curveSlot(p, 3, s);
    p.p[4][1] = 100.0f;
}
void enhanceMasked(Params& p, float s) {
    enhance(p, s);
    p.p[4][0] = 9.0f;
    p.p[4][1] = 70.0f;
    masks(p, 5, 3);
}

void colorEnhance(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.2f + 0.6f * s;
    p.p[2][0] = 1.0f - s;
    p.p[3][2] = 0.8f;
    p.p[3][3] = 0.3f * s;
    p.p[3][4] = 0.5f;
    p.p[4][1] = 100.0f;
}

void artworkEnhance(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][0] = 0.1f + 0.8f * s;
    p.p[2][1] = 100.0f;
}

void oilpaint(Params& p, float s) {
    p.p[0][0] = discRadius(s);
    p.p[1][1] = 100.0f;
}

// Sharpen: strength s, mask curve bent by s, layer "normal" at full opacity; the masked form through the
// finishing step (layer "screen" at 70 %, three local masks).
void sharpen(Params& p, float s) {
    p.p[0][0] = s;
    curveSlot(p, 1, s);
    p.p[2][1] = 100.0f;
}
void sharpenMasked(Params& p, float s) {
    sharpen(p, s);
    p.p[2][0] = 9.0f;
    p.p[2][1] = 70.0f;
    masks(p, 3, 3);
}

// --- the ranked means, artefact removal, glows and lens blurs --------------------------------------------

// A kernel that reads its picture from the destination (or is run so), in place as the pipeline runs it.
Runner inPlace(Fill fill) {
    return [fill](const char* name, const Picture& pic, float s) {
        std::vector<uint16_t> img = pic.px;
        auto p = baseParams();
        fill(*p, s);
        EXPECT_EQ(MP_RunKernelOnCPU(name, pic.w, pic.h, img.data(), img.data(), 6, 6, p.get(), -1, 0.0f, 1.0f), 0)
            << name;
        return img;
    };
}

// Erode, Dilate and Doppler: R from 1 to 7, sharpness and mask curve moved with s.
void rankMean(Params& p, float s) {
    p.p[0][0] = 0.1f * s + 0.6f * s * s;
    p.p[1][0] = s;
    curveSlot(p, 2, s);
    p.p[3][1] = 100.0f;
}
void rankMeanMasked(Params& p, float s) {
    rankMean(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}

void removeArtifacts(Params& p, float s) {
    p.p[0][0] = 0.2f + 0.6f * s;
    p.p[1][0] = s;
    p.p[2][0] = 0.6f * s;
    p.p[3][1] = 100.0f;
}

void softContrast(Params& p, float s) {
    p.p[0][0] = s;
    p.p[1][0] = 0.1f + 0.8f * s;
    curveSlot(p, 2, s);
    p.p[3][1] = 100.0f;
}

void neonLight(Params& p, float s) {
    p.p[0][0] = s;
    p.p[1][0] = s;
    p.p[2][0] = 0.5f;
    p.p[3][2] = 1.0f;
    p.p[3][3] = 0.6f;
    p.p[3][4] = 0.2f * s;
    p.p[4][1] = 100.0f;
}

void lineSlot(Params& p, int slot, float s) {
    p.p[slot][0] = 0.1f;
    p.p[slot][1] = 0.2f + 0.3f * s;
    p.p[slot][2] = 0.9f;
    p.p[slot][3] = 0.7f - 0.3f * s;
}

// TiltShift: disc radius 5 to 20 on the runner's circle of half-widths, band and colour moved with s.
void tiltShift(Params& p, float s) {
    p.p[0][0] = 0.01f + 0.03f * s;
    p.p[1][0] = s;
    p.p[2][0] = s;
    lineSlot(p, 3, s);
    p.p[4][1] = 100.0f;
    const int r = static_cast<int>(p.p[0][0] * 500.0f);
    for (int ky = -r; ky <= r; ++ky)
        p.lx[500 + ky] = static_cast<int16_t>(static_cast<int>(std::sqrt(static_cast<float>(r * r - ky * ky))) | 1);
}

void tiltFog(Params& p, float s) {
    p.p[0][0] = s;
    p.p[1][0] = 0.8f;
    p.p[2][0] = 1.0f - s;
    lineSlot(p, 3, s);
    p.p[4][2] = 0.9f;
    p.p[4][3] = 0.8f;
    p.p[4][4] = 0.7f * s;
    p.p[5][1] = 100.0f;
}

void tiltColor(Params& p, float s) {
    p.p[0][0] = s;
    p.p[1][0] = 1.0f - s;
    lineSlot(p, 2, s);
    p.p[3][2] = 0.9f;
    p.p[3][3] = 0.8f * s;
    p.p[3][4] = 0.45f;
    p.p[4][1] = 100.0f;
}

// The channel operators and the frame: the fast path at full opacity, and through the finishing step (layer
// "screen" at 70 %, three local masks).
void negative(Params& p, float s) {
    if (s < 0.3f) {
        p.p[0][1] = 100.0f;
        return;
    }
    p.p[0][0] = 9.0f;
    p.p[0][1] = 40.0f + 60.0f * s;
    masks(p, 1, 3);
}
void sepia(Params& p, float s) {
    curveSlot(p, 0, s);
    p.p[1][2] = 0.9f;
    p.p[1][3] = 0.8f - 0.3f * s;
    p.p[1][4] = 0.6f;
    p.p[2][1] = 100.0f;
}
void sepiaMasked(Params& p, float s) {
    sepia(p, s);
    p.p[2][0] = 9.0f;
    p.p[2][1] = 70.0f;
    masks(p, 3, 3);
}
// Channel gammas and colour balance: no slider setting is neutral.
void gammaColor(Params& p, float s) {
    p.p[0][0] = s;
    p.p[1][0] = 1.0f - 0.8f * s;
    p.p[2][0] = 0.2f + 0.4f * s;
    p.p[3][1] = 100.0f;
}
void gammaColorMasked(Params& p, float s) {
    gammaColor(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}
// The frame: square to round corners, 5 to 35 % wide.
void border(Params& p, float s) {
    p.p[0][0] = s;
    p.p[1][0] = 0.05f + 0.3f * s;
    p.p[2][2] = 1.0f;
    p.p[2][3] = 0.5f * s;
    p.p[2][4] = 0.2f;
    p.p[3][1] = 100.0f;
}
void borderMasked(Params& p, float s) {
    border(p, s);
    p.p[3][0] = 9.0f;
    p.p[3][1] = 70.0f;
    masks(p, 4, 3);
}

// BokehBlur with a 24-wide disc in slot 68 (a start of the engine empties the slots): blur, turn and
// saturation moved with s.
std::vector<uint16_t> bokehBlur(const char* name, const Picture& pic, float s) {
    const int tw = 24;
    EXPECT_EQ(MP_UI_AllocTexture(68, tw, tw, 6, 0), 0);
    uint16_t* t = MP_GetTextureData(68);
    for (int y = 0; y < tw; ++y)
        for (int x = 0; x < tw; ++x) {
            const int dx = 2 * x - (tw - 1), dy = 2 * y - (tw - 1);
            t[(y * tw + x) * 3 + 1] = dx * dx + dy * dy <= (tw - 2) * (tw - 2) ? 65535 : 0;
        }
    std::vector<uint16_t> src = pic.px;
    std::vector<uint16_t> dst(src.size(), 0xBEEF);
    auto p = baseParams();
    p->p[1][0] = 0.2f + 0.8f * s;
    p->p[2][0] = s;
    p->p[3][0] = 0.25f + 0.5f * s;
    p->p[4][0] = 1.0f - s;
    p->p[5][0] = s;
    p->p[6][1] = 100.0f;
    EXPECT_EQ(MP_RunKernelOnCPU(name, pic.w, pic.h, src.data(), dst.data(), 6, 6, p.get(), -1, 0.0f, 1.0f), 0);
    MP_UI_AllocTexture(68, 0, 0, 6, 0);
    return dst;
}

// The finishing step on its own over every row of the picture, with a cheap effect (the colour rotated and
// scaled) and `count` local masks; s picks the layer method and the opacity.
template <int count>
std::vector<uint16_t> finishingStep(const char*, const Picture& pic, float s) {
    std::vector<uint16_t> dst(pic.px.size(), 0xBEEF);
    auto p = baseParams();
    constexpr int kLayer = 4, kGeo = 5;
    p->p[kLayer][0] = s < 0.3f ? 0.0f : (s < 0.6f ? 9.0f : 17.0f);
    p->p[kLayer][1] = 40.0f + 60.0f * s;
    masks(*p, kGeo, count);
    EXPECT_GE(MP_PrepareGeometrySets(pic.w, pic.h, kGeo, p.get()), 0);
    const MP_FinishState fin = MP_FinishBegin(p.get(), pic.w, pic.h, kLayer, kGeo);
    EXPECT_TRUE(fin.masks);
    for (int y = 0; y < pic.h; ++y) {
        const size_t row = static_cast<size_t>(y) * pic.w * 3;
        MP_FinishRow(fin, y, 0, pic.w, pic.px.data() + row, dst.data() + row,
                     [](int, MP_RGB b) { return MP_RGB{b.g * 1.3f, b.b * 0.7f, 1.0f - b.r}; });
    }
    return dst;
}

// --- the HDR and focus-stacking weight kernels -----------------------------------------------------------

// A weight kernel: one exposure in, one 16-bit weight a pixel out, into a map that starts as 0xBEEF.
Runner weightMap(Fill fill) {
    return [fill](const char* name, const Picture& pic, float s) {
        std::vector<uint16_t> src = pic.px;
        std::vector<uint16_t> dst(static_cast<size_t>(pic.w) * pic.h, 0xBEEF);
        auto p = baseParams();
        fill(*p, s);
        EXPECT_EQ(MP_RunKernelOnCPU(name, pic.w, pic.h, src.data(), dst.data(), 6, 2, p.get(), -1, 0.0f, 1.0f), 0)
            << name;
        return dst;
    };
}

// Radius slider 0.02 .. 0.52 (radius 1 to 13 at the engine's quality), halo, night/day level and luminance
// exponent moved with s; the exposure's weight 0.6 (W = 1.728), so few measures reach the limits.
void hdrWeights(Params& p, float s) {
    p.p[0][0] = 0.02f + 0.5f * s;
    p.p[1][0] = 0.2f + 0.3f * s;
    p.p[2][0] = 0.6f;
    p.p[3][0] = 0.2f + 0.6f * s;
    p.p[5][0] = 0.6f + 0.8f * s;
}
// The focus measures: the same radii, W = 8 and a low threshold, so the wide windows keep weights above 1.
void focusWeights(Params& p, float s) {
    p.p[0][0] = 0.02f + 0.5f * s;
    p.p[2][0] = 1.0f;
    p.p[3][0] = 0.05f + 0.1f * s;
}

// --- the hue kernels ------------------------------------------------------------------------------------------

// s = 0 is the operator's defaults, s = 1 one setting with every control turned away from them; layer "normal"
// at full opacity.
float turned(float from, float to, float s) { return from + (to - from) * s; }
// The mask curve: flat at 1 (its default), bent in the turned setting.
void maskCurve(Params& p, int slot, float s) {
    if (s > 0.0f)
        curveSlot(p, slot, s);
    else
        flatCurve(p, slot, 1.0f);
}
void hsl(Params& p, float s) {
    p.p[0][0] = turned(0.5f, 0.7f, s);
    p.p[1][0] = turned(0.5f, 0.8f, s);
    p.p[2][0] = turned(0.5f, 0.35f, s);
    maskCurve(p, 3, s);
    p.p[4][1] = 100.0f;
}
void hueShift(Params& p, float s) {
    const float to[6] = {0.6f, 0.35f, 0.75f, 0.45f, 0.9f, 0.2f};
    for (int i = 0; i < 6; ++i)
        p.p[i][0] = turned(0.5f, to[i], s);
    p.p[6][1] = 100.0f;
}
void colorPalette(Params& p, float s) {
    const float to[8] = {0.9f, 0.2f, 0.7f, 0.1f, 0.8f, 0.3f, 1.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        p.p[i][0] = turned(0.5f, to[i], s);
    p.p[8][1] = 100.0f;
}
void popart(Params& p, float s) {
    const float from[5] = {0.12f, 0.5f, 0.5f, 0.0f, 1.0f};
    const float to[5] = {0.3f, 0.65f, 0.8f, 0.4f, 0.5f};
    for (int i = 0; i < 5; ++i)
        p.p[i][0] = turned(from[i], to[i], s);
    p.p[5][1] = 100.0f;
}
void psycho(Params& p, float s) {
    p.p[0][0] = turned(0.5f, 0.8f, s);
    p.p[1][0] = turned(0.5f, 0.3f, s);
    p.p[2][0] = turned(0.25f, 0.6f, s);
    maskCurve(p, 3, s);
    p.p[4][1] = 100.0f;
}

struct Case {
    const char* name;
    Runner run;
    std::vector<float> sliders;
    std::vector<uint64_t> hashes; // one per slider value
    const char* label = nullptr;  // the test's name where several rows run one kernel
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"MP_calcPixelTMmeanlog", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x563a551c90ebd544ull, 0x0b8b979413642e7eull, 0x4025d664b1cca0b6ull}},
        {"MP_calcPixelTMmeandiff", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x58df1eb28cb46756ull, 0xdc883682e05a40ceull, 0xb818df19890cc68cull}},
        {"MP_calcPixelTMmeanlin", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x6cf83d9505b2ec1dull, 0xf927beff229cbbdbull, 0xa343b69f7e6f8599ull}},
        {"MP_calcPixelTMmeanexp", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x8eefba25d3c05ef9ull, 0xf62c1e074d02ea8dull, 0x71acebe23e0ed807ull}},
        {"MP_calcPixelTMfattal", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0xdde20b9e1035524full, 0xb5bb44ade1114183ull, 0xc9b229c6ab2417a6ull}},
        {"MP_calcPixelTMgradlum", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x6fc6f119cf85138eull, 0x76b84408b1f82e4eull, 0x3b1eb53017cf12b9ull}},
        {"MP_calcPixelTMconstgradlum", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x335434f3c0beb117ull, 0xd5ecbf9c1982603full, 0xac9fa8bea705eab2ull}},
        {"MP_calcPixelTMsigmoid", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0xf44bd12d97da5dd3ull, 0x3f037aba21c1ff4eull, 0x7c868ed3491b2e47ull}},
        {"MP_calcPixelTMlummeangrad", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x91c68484f9b5a9d9ull, 0xeeebd48bd444019cull, 0x089a3cd0801c1e04ull}},
        {"MP_calcPixelTMintense", kernel(toneMap), {0.1f, 0.5f, 0.9f},
         {0x580e4a2063e523c8ull, 0xfa38d9119c0db8d5ull, 0x91f36ad466cb0023ull}},
        {"MP_calcPixelDeNoiseMedian", kernel(median), {0.0f, 0.6f, 1.0f},
         {0x064090718bbf7365ull, 0x80a86b3adf06037cull, 0x7fbebfe57db733c7ull}},
        {"MP_calcPixelDeNoiseMedian", kernel(medianCurve), {0.0f, 0.6f, 1.0f},
         {0x4daf6acdf9a0b1a5ull, 0xbbc6a0daff1cd0c0ull, 0x3c5723fb2cf56409ull},
         "MP_calcPixelDeNoiseMedianCurve"},
        {"MP_calcPixelDeNoiseMedian", kernelInPlace(median), {0.0f, 0.6f, 1.0f},
         {0x064090718bbf7365ull, 0x80a86b3adf06037cull, 0x7fbebfe57db733c7ull},
         "MP_calcPixelDeNoiseMedianInPlace"},
        {"MP_calcPixelSubDeNoiseAverage", kernel(subAverage), {0.0f, 0.5f, 1.0f},
         {0xab3d21ff30413642ull, 0xe793a1917a32f65cull, 0x78af7bf38eb60eceull}},
        {"MP_calcPixelSubDeNoiseAverage", kernel(subAverageOddWeights), {0.0f, 0.5f, 1.0f},
         {0x2044a55c187dfd29ull, 0xd673eed588a34940ull, 0xba3901975aeadf9full},
         "MP_calcPixelSubDeNoiseAverageOddWeights"},
        {"MP_calcPixelSubDeNoiseAverage", kernel(subAverageMasked), {0.0f, 0.5f, 1.0f},
         {0x552f120d94eaa604ull, 0x0634b8acd81b311dull, 0x658982dd67f215f7ull},
         "MP_calcPixelSubDeNoiseAverageMasked"},
        {"MP_calcPixelSubSharpen", kernel(subSharpen), {0.0f, 0.5f, 1.0f},
         {0xf0fbad4f81b15556ull, 0x3bd4f1c88057077aull, 0x49ffaf57382a3abcull}},
        {"MP_calcPixelSubSharpen", kernel(subSharpenMasked), {0.0f, 0.5f, 1.0f},
         {0x0bbda27940a61c1cull, 0xbef4d8c881b8a8f2ull, 0x952529fd4e401fadull},
         "MP_calcPixelSubSharpenMasked"},
        {"MP_calcPixelDeNoiseHD", kernel(denoiseHD), {0.0f, 0.223f, 1.0f},
         {0x2cc227e62ebc06e9ull, 0xbb213f725d3ff9c9ull, 0x214ed95308da0189ull}},
        {"MP_calcPixelDeNoiseLumHD", kernel(denoiseHD), {0.1f, 0.334f, 0.667f},
         {0xbcb5248acfaee0c5ull, 0x0b5fb1c8c233d3a5ull, 0xd1ceae599c3f2fe5ull}},
        {"MP_calcPixelHDSharpen", kernel(denoiseHD), {0.0f, 0.223f, 1.0f},
         {0x4f8e0504a3575659ull, 0x9ea7479acae44851ull, 0x6712234b113f002dull}},
        {"MP_calcPixelHDLumSharpen", kernel(denoiseHD), {0.1f, 0.334f, 0.667f},
         {0x60c9b607f91b4d8dull, 0xd692420eda991ac1ull, 0xb5fb533f06a3bf35ull}},
        {"MP_calcPixelDeNoiseHD", hdKernel(denoiseHD), {0.0f, 0.223f, 0.556f, 1.0f},
         {0x39e1d2450aa2898dull, 0x973e32568d2c0de1ull, 0xca600fb42d881b55ull, 0x498d9f0e48e1153dull},
         "MP_calcPixelDeNoiseHDTall"},
        {"MP_calcPixelHDSharpen", hdKernel(denoiseHDMasked), {0.0f, 0.223f, 1.0f},
         {0xc56e7ea0c08cd851ull, 0x33784438b787da2dull, 0x145a78f4773680f1ull}, "MP_calcPixelHDSharpenTallMasked"},
        {"MP_calcPixelDeNoiseLumHD", hdKernel(denoiseHD), {0.0f, 0.334f, 0.667f, 1.0f},
         {0x6d07412e2a35f58dull, 0x16a863b097f6a685ull, 0x9d420618b5e3a6f5ull, 0xe3d7a246302c9aa5ull},
         "MP_calcPixelDeNoiseLumHDTall"},
        {"MP_calcPixelHDLumSharpen", hdKernel(denoiseHDMasked), {0.1f, 0.334f, 1.0f},
         {0x6f33f24fd2306215ull, 0xbf36852c5c085965ull, 0xe18450345cd832e5ull}, "MP_calcPixelHDLumSharpenTallMasked"},
        {"MP_calcPixelBasicTools", kernel(basicTools), {0.1f, 0.5f, 0.9f},
         {0x40279b0f5f126815ull, 0x3e606e21c9967a05ull, 0x72daddf78a11db5dull}},
        {"MP_calcPixelBasicTools", kernel(basicToolsCurve), {0.1f, 0.5f, 0.9f},
         {0x2430fe62aa6fa8c1ull, 0xcd0af4214a1e8e25ull, 0xa19bac73c1095d61ull},
         "MP_calcPixelBasicToolsCurve"},
        {"MP_calcPixelGradationLagrange", kernelInPlace(gradation), {0.0f, 0.5f, 1.0f},
         {0x4cddc36898b35b59ull, 0x971f279dad32123dull, 0x63d85ff099b002f1ull},
         "MP_calcPixelGradationLagrangeInPlace"},
        {"MP_calcPixelGradationLagrange", kernel(gradation), {0.0f, 0.5f, 1.0f},
         {0x4cddc36898b35b59ull, 0x971f279dad32123dull, 0x63d85ff099b002f1ull}},
        {"MP_calcPixelColorSpaceConversion", kernel(colourSpace), {0.0f, 0.5f, 1.0f},
         {0xad5651fb7132108dull, 0xa956c86b57bfc2b1ull, 0x3535ea63c9c294edull}},
        {"MP_calcPixelColorSpaceConversion", kernel(colourSpaceExtreme), {0.0f, 0.5f, 1.0f},
         {0x293a1cff6e6094c1ull, 0x39fe89cee11d97d5ull, 0xac2e2d9ad639a1a9ull},
         "MP_calcPixelColorSpaceConversionExtreme"},
        {"MP_ConvertBW", greyConversion, {0.0f, 0.45f, 0.9f},
         {0x32d5df3a85543035ull, 0x678979c6c3b5a6bdull, 0xfd0da42ce41a28edull}},
        {"MP_FromFreeImageFloat", floatImport, {0.1f, 0.5f, 1.0f},
         {0x08b4b8b3e8e03d3dull, 0x5ad00961ca6af901ull, 0x3a9ed182116e53cdull}},
        {"MP_calcPixelLocalContrast", kernel(localContrast), {0.1f, 0.5f, 0.9f},
         {0x41ed56a037f09308ull, 0x31879d232a306220ull, 0x6b46a4b22ef06888ull}},
        {"MP_calcPixelLocalContrast", kernel(localContrastMasked), {0.1f, 0.5f, 0.9f},
         {0x61806eb250d1b674ull, 0x38eb21d451a3794eull, 0xbcf8301a558a9bd7ull},
         "MP_calcPixelLocalContrastMasked"},
        {"MP_calcPixelColorContrast", kernel(localContrast), {0.1f, 0.5f, 0.9f},
         {0x866790678e583216ull, 0xed4cb6e0f357047aull, 0xf6ddec5e0f177eabull}},
        {"MP_calcPixelColorContrast", kernel(localContrastMasked), {0.1f, 0.5f, 0.9f},
         {0xe691bf9be655fcb8ull, 0xc0ca34df9e5f1dc4ull, 0x2772e4dec290b5ffull},
         "MP_calcPixelColorContrastMasked"},
        {"MP_calcPixelLocalContour", kernel(localContrast), {0.1f, 0.5f, 0.9f},
         {0x0a86c99286d7dd54ull, 0x8cc3b97f22abfe89ull, 0xf29a01f563779050ull}},
        {"MP_calcPixelDeNoiseVariance", kernel(denoiseVariance), {0.1f, 0.5f, 0.9f},
         {0xa577a45f84e5eaacull, 0xcf522f6a5ad3d49cull, 0xf73e35e436b1c5c2ull}},
        {"MP_calcPixelDeNoiseVariance", kernel(denoiseVarianceMasked), {0.1f, 0.5f, 0.9f},
         {0x36e6b431f1a9a049ull, 0x99cf0230ceee1f99ull, 0xa3cd32b09348a558ull},
         "MP_calcPixelDeNoiseVarianceMasked"},
        {"MP_calcPixelDeNoiseMinMax", kernel(denoiseMinMax), {0.1f, 0.5f, 0.9f},
         {0x658d77e3d6b6ceebull, 0xccd5c985d983d235ull, 0x74694ed47b1e0253ull}},
        {"MP_calcPixelDeNoiseMinMax", kernel(denoiseMinMaxMasked), {0.1f, 0.5f, 0.9f},
         {0xc717c77348db683aull, 0x2168df4ca8902a4full, 0xef8af5bb400fc63cull},
         "MP_calcPixelDeNoiseMinMaxMasked"},
        {"MP_calcPixelDeNoiseIterative", kernel(denoiseIterative), {0.1f, 0.5f, 0.9f},
         {0x68aada5dae08b06aull, 0x05475aca7285c807ull, 0x6e50c852cd381454ull}},
        {"MP_calcPixelDeNoiseIterative", kernel(denoiseIterativeMasked), {0.1f, 0.5f, 0.9f},
         {0x223c29c5b6e50156ull, 0xdc04464a577b626aull, 0x86f14398c12c74efull},
         "MP_calcPixelDeNoiseIterativeMasked"},
        {"MP_calcPixelChannelSmooth", kernel(channelSmooth), {0.1f, 0.5f, 0.9f},
         {0xfc043c1b8cf5793bull, 0x0c8088994a813e51ull, 0x90e072fdbb7c1d80ull}},
        {"MP_calcPixelImageSmooth", kernel(imageSmooth), {0.1f, 0.5f, 0.9f},
         {0xc35f71122489e60bull, 0xa118f549516a4663ull, 0x5a4d644658ed8045ull}},
        {"MP_calcPixelImageSmooth", kernel(imageSmoothMasked), {0.1f, 0.5f, 0.9f},
         {0x200d8cb7bec3b0cbull, 0xeb05e2e9b05e02a4ull, 0x3622a4ded7002c13ull},
         "MP_calcPixelImageSmoothMasked"},
        {"MP_calcPixelVeilingGlare", kernel(veilingGlare), {0.1f, 0.5f, 0.9f},
         {0x663fbfa3af4023a3ull, 0x1d1726d90352e322ull, 0xa75cf3eb4a66664bull}},
        {"MP_calcPixelColorSmooth", kernel(colorSmooth), {0.1f, 0.5f, 0.9f},
         {0x886b352438d4c0ebull, 0x3b6b2a1cae7d8863ull, 0x2ef37487a88638e7ull}},
        {"MP_calcPixelColorSmooth", kernel(colorSmoothMasked), {0.1f, 0.5f, 0.9f},
         {0x7be76bd8291e5695ull, 0x6befaf1e34e6fb53ull, 0xab6c925422b1c691ull},
         "MP_calcPixelColorSmoothMasked"},
        {"MP_calcPixelSkySmooth", kernel(colorSmooth), {0.1f, 0.5f, 0.9f},
         {0x886b352438d4c0ebull, 0x3b6b2a1cae7d8863ull, 0x2ef37487a88638e7ull}},
        {"MP_calcPixelFocus", kernel(focus), {0.1f, 0.5f, 0.9f},
         {0x85135f99219a1401ull, 0xdaba895b3e4ce559ull, 0x26d3a464454deaa9ull}},
        {"MP_calcPixelImageBloom", kernel(imageBloom), {0.1f, 0.5f, 0.9f},
         {0x5e3a057eea3f507dull, 0xee59cf385e23137dull, 0xee9a939f40a7393bull}},
        {"MP_calcPixelEnhance", kernel(enhance), {0.1f, 0.5f, 0.9f},
         {0x52b9ffd4d65a22b7ull, 0x0f924cc665ddcfa5ull, 0xc8dade0cf1c64d95ull}},
        {"MP_calcPixelEnhance", kernel(enhanceMasked), {0.1f, 0.5f, 0.9f},
         {0xddfc5509bd792366ull, 0x62650cdd2ed8e7dfull, 0xe2f31793ef490a3cull},
         "MP_calcPixelEnhanceMasked"},
        {"MP_calcPixelColorEnhance", kernel(colorEnhance), {0.1f, 0.5f, 0.9f},
         {0x0878d49c90951f5bull, 0xc7885b6333e8fd10ull, 0xa0a60ab9adf86779ull}},
        {"MP_calcPixelArtworkEnhance", kernel(artworkEnhance), {0.1f, 0.5f, 0.9f},
         {0x121d109c6018d822ull, 0x08aad767ca74d4daull, 0x970ba4284136cfe3ull}},
        {"MP_calcPixelOilpaint", kernel(oilpaint), {0.1f, 0.5f, 0.9f},
         {0x6edd55f71318c04cull, 0x282cb96a6056005eull, 0x2288701d8b4e4c06ull}},
        {"MP_calcPixelSharpen", kernel(sharpen), {0.1f, 0.5f, 0.9f},
         {0xfa52029d7c76c4d2ull, 0xd89969051b681a07ull, 0x9bee797066adcbe7ull}},
        {"MP_calcPixelSharpen", kernel(sharpenMasked), {0.1f, 0.5f, 0.9f},
         {0xb0ab9dcdd300ad15ull, 0x8c210f66b54e0391ull, 0x5c4b99af9b0b498full},
         "MP_calcPixelSharpenMasked"},
        {"MP_calcPixelErode", kernel(rankMean), {0.1f, 0.5f, 0.9f},
         {0xce78a30c63f9332bull, 0xf1448397946cf0d5ull, 0xc522b07cb4ea9056ull}},
        {"MP_calcPixelErode", kernel(rankMeanMasked), {0.1f, 0.5f, 0.9f},
         {0x7e3263e32394f085ull, 0xa23bd79bddb23625ull, 0xbf3badb344277215ull}, "MP_calcPixelErodeMasked"},
        {"MP_calcPixelDilate", kernel(rankMean), {0.1f, 0.5f, 0.9f},
         {0x29fa5c871d350be8ull, 0xe318e096426b4aadull, 0x0cd29ca94165ab5cull}},
        {"MP_calcPixelDoppler", kernel(rankMean), {0.1f, 0.5f, 0.9f},
         {0xf38c94b98d88703full, 0x684c55132f7c663dull, 0xc33445399af6e97bull}},
        {"MP_calcPixelRemoveArtifacts", inPlace(removeArtifacts), {0.1f, 0.5f, 0.9f},
         {0x6f6065d193b0ea81ull, 0xd3035ce095f68cc5ull, 0xfd59d9b66e49e741ull}},
        {"MP_calcPixelSoftContrast", inPlace(softContrast), {0.1f, 0.5f, 0.9f},
         {0xf4abd810f275412dull, 0xb90c55c3cf1160a5ull, 0xaffa4d0ce7f128aaull}},
        {"MP_calcPixelSoftRGBContrast", inPlace(softContrast), {0.1f, 0.5f, 0.9f},
         {0x47ac3f0f8301c11aull, 0x4be7dc06acc7adc5ull, 0xe1b5c93c3547d322ull}},
        {"MP_calcPixelNeonLight", kernel(neonLight), {0.1f, 0.5f, 0.9f},
         {0xcb01d05dda97d54dull, 0x2dd86d6e171c696bull, 0xcb81717be3ca0730ull}},
        {"MP_calcPixelTiltShift", kernel(tiltShift), {0.1f, 0.5f, 0.9f},
         {0xa9d388566698cd0dull, 0xe23dc4e8e42d8c01ull, 0xe3ca7f301b809069ull}},
        {"MP_calcPixelTiltFog", kernel(tiltFog), {0.1f, 0.5f, 0.9f},
         {0xb20a4ef22dac9c8dull, 0x2deafec727989069ull, 0xf1b44ba71b2e5f11ull}},
        {"MP_calcPixelTiltColor", kernel(tiltColor), {0.1f, 0.5f, 0.9f},
         {0x7ac0292faf4d07a5ull, 0xd825cb9905aed025ull, 0xbef9b111f4abc9a5ull}},
        {"MP_calcPixelNegative", kernel(negative), {0.1f, 0.5f, 0.9f},
         {0x8ebac7f1443f2525ull, 0x0394ad8cdb7d5ba5ull, 0x1575a54839f5bc65ull}},
        {"MP_calcPixelSepia", kernel(sepia), {0.1f, 0.5f, 0.9f},
         {0x9596e13c63495e2dull, 0xc3607efdc8b11329ull, 0x399a662dcf1c6c95ull}},
        {"MP_calcPixelSepia", kernel(sepiaMasked), {0.1f, 0.5f, 0.9f},
         {0x99537cb11d60ac79ull, 0xb9498bf2e7065f35ull, 0xd60fde305a68059dull}, "MP_calcPixelSepiaMasked"},
        {"MP_calcPixelGammaColor", kernel(gammaColor), {0.1f, 0.5f, 0.9f},
         {0xdbab5201d2fb5395ull, 0x6e0fbd11132c3fe5ull, 0x964d93ee03eb3e65ull}},
        {"MP_calcPixelGammaColor", kernel(gammaColorMasked), {0.1f, 0.5f, 0.9f},
         {0x3deee8a3240ab005ull, 0xca0e528280f87d59ull, 0x110e3976a068dda9ull},
         "MP_calcPixelGammaColorMasked"},
        {"MP_calcPixelColorBalance", kernel(gammaColor), {0.1f, 0.5f, 0.9f},
         {0x6311de19b542c461ull, 0xbc14bc704e668bb1ull, 0xb550a076170186d9ull}},
        {"MP_calcPixelBorder", kernel(border), {0.0f, 0.5f, 1.0f},
         {0xa2932ee1c7ba2ef5ull, 0xd720b3c888db372dull, 0x3ad07f12acfe3625ull}},
        {"MP_calcPixelBorder", kernel(borderMasked), {0.0f, 0.5f, 1.0f},
         {0xa23eab65629a3631ull, 0x6d687ec5569d555dull, 0x88a7a3b1d1029f09ull}, "MP_calcPixelBorderMasked"},
        {"MP_calcPixelBokehBlur", bokehBlur, {0.1f, 0.5f, 0.9f},
         {0xb0a2b598810d5af5ull, 0xcbc6a3fd31d36bb5ull, 0xb80d96b8d7d45d3dull}},
        {"FinishingStepOneMask", finishingStep<1>, {0.1f, 0.5f, 0.9f},
         {0xdada706af85ab329ull, 0x7535127ceba1b74dull, 0x481f37cfbfbe63adull}},
        {"FinishingStepTwelveMasks", finishingStep<12>, {0.1f, 0.5f, 0.9f},
         {0x5ba8772ad5d21729ull, 0x0e285ad646a06881ull, 0x2333d729e0958341ull}},
        {"MP_calcPixelHDRlinear", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0x1cc0548e9adac53dull, 0xfb256fc5bf5846e1ull, 0x464337749041b235ull}},
        {"MP_calcPixelHDRlumrgb", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0x157483a3c9ee4e59ull, 0x8df7a433d9b90361ull, 0xc546e4bcef959969ull}},
        {"MP_calcPixelHDRloglinear", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0x63c3267259f4f10dull, 0x98df1f69ccca4825ull, 0xefa2cec616586c5dull}},
        {"MP_calcPixelHDRquadriclinear", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0x71bd5b070c138cedull, 0x3456d08a18fba8c1ull, 0xa64ee54a8bd32ac5ull}},
        {"MP_calcPixelHDRsatlig", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0xd9fa85fca59facf1ull, 0xb718e9a9db0d0001ull, 0xa42afc7cd8b720ddull}},
        {"MP_calcPixelHDRlumentropy", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0x620548f4bfd9c885ull, 0x6561c74d716f6e05ull, 0x095148fd639f6e61ull}},
        {"MP_calcPixelHDRdetail", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0xb042653ecd1bb019ull, 0x8b3cb42c4c188135ull, 0xdea4391ff345a1a9ull}},
        {"MP_calcPixelHDRrgbdetail", weightMap(hdrWeights), {0.1f, 0.5f, 0.9f},
         {0xd2d1659e670fd5d5ull, 0xd299a21091346095ull, 0x2891635474761bedull}},
        {"MP_calcPixelHDRfocusstacklin", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0x6d25bebcaf567dc5ull, 0x64a17cedda1c31a5ull, 0xe92b0d0fdfad5491ull}},
        {"MP_calcPixelHDRfocusstacklum", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0xbe72f03a036863adull, 0x0919aa035a90bcf1ull, 0x22e35219683a2e71ull}},
        {"MP_calcPixelHDRfocusstackrgb", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0xdf12a44eb5167365ull, 0xd2d9352044425611ull, 0xe612e1e39588a0fdull}},
        {"MP_calcPixelHDRfocusstackvar", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0xf3c938cdde7012f1ull, 0xefe823b46cba11a5ull, 0x34a1221fab8232b9ull}},
        {"MP_calcPixelHDRfocusstackmse", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0x8a935d8d0f744c61ull, 0xc5fd0ecb441736e5ull, 0xe9026492ff8d3681ull}},
        {"MP_calcPixelHDRfocusstackmce", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0x74bdeff0f3aaf809ull, 0x09779a4bece09e49ull, 0x288c51ef402eae25ull}},
        {"MP_calcPixelHDRfocusstackpyramidmse", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0xd0f11e22866e31f9ull, 0x834bf36baf7156adull, 0xcb99fe67a23f3ff1ull}},
        {"MP_calcPixelHDRfocusstackpyramidmce", weightMap(focusWeights), {0.1f, 0.5f, 0.9f},
         {0x1d995a503b3c2d31ull, 0x49adc815fd125ee5ull, 0x8c913dc0f30f7a41ull}},
        {"MP_calcPixelHSL", kernel(hsl), {0.0f, 1.0f},
         {0xabe2623123c9bad1ull, 0x033c475c91672535ull}},
        {"MP_calcPixelHueShift", kernel(hueShift), {0.0f, 1.0f},
         {0x95093d3d8359b4edull, 0xe7b7cd1b5b99270dull}},
        {"MP_calcPixelColorPalette", kernel(colorPalette), {0.0f, 1.0f},
         {0x944c13b43b426f25ull, 0xf39b56797f9c8b25ull}},
        {"MP_calcPixelPopart", kernel(popart), {0.0f, 1.0f},
         {0xd5ae00301ed612ddull, 0x809020c5f02edba9ull}},
        {"MP_calcPixelPsycho", kernel(psycho), {0.0f, 1.0f},
         {0x56a92160822c6b65ull, 0xed5bb5e991557d55ull}},
    };
    return table;
}

// One slider value's hash over both pictures with panorama off and on, for a task count.
uint64_t hashOf(const Case& c, float s, int tasks) {
    oktest::initEngine(tasks);
    MP_UI_SetTimingLog(0);
    uint64_t h = 14695981039346656037ull;
    for (int pano = 0; pano < 2; ++pano) {
        MP_UI_SetPanoramaMode(pano);
        hashInto(h, c.run(c.name, oddPicture(), s));
        hashInto(h, c.run(c.name, stripPicture(), s));
    }
    MP_UI_SetPanoramaMode(0);
    MP_FreeScratchBuffer();
    return h;
}

class KernelHashes : public ::testing::TestWithParam<size_t> {};

TEST_P(KernelHashes, OutputsKeepTheirRecordedBytes) {
    const Case& c = cases()[GetParam()];
    ASSERT_EQ(c.sliders.size(), c.hashes.size()) << c.name;
    std::string row;
    bool same = true;
    for (size_t i = 0; i < c.sliders.size(); ++i) {
        const uint64_t one = hashOf(c, c.sliders[i], 1);
        const uint64_t eight = hashOf(c, c.sliders[i], 8);
        EXPECT_EQ(one, eight) << c.name << " at s = " << c.sliders[i] << ": 1 and 8 tasks differ";
        same = same && one == c.hashes[i];
        char text[32];
        std::snprintf(text, sizeof text, "%s0x%016" PRIx64 "ull", i ? ", " : "", one);
        row += text;
    }
    EXPECT_TRUE(same) << c.name << " no longer gives its recorded bytes; this run's hashes: {" << row << "}";
}

std::string caseName(const testing::TestParamInfo<size_t>& info) {
    const Case& c = cases()[info.param];
    return std::string(c.label ? c.label : c.name);
}

// The cases of one suite: the non-local-means denoiser's and sharpener's (most of the table's time, their
// largest search windows on the tall picture) each in a suite of its own, the rest in a third, so that each
// test process stays well within a minute on two cores in the sanitizer build.
std::vector<size_t> casesOf(const char* kernel) {
    std::vector<size_t> picked;
    for (size_t i = 0; i < cases().size(); ++i) {
        const std::string name = cases()[i].name;
        const bool own = name == "MP_calcPixelDeNoiseHD" || name == "MP_calcPixelHDSharpen";
        if (kernel ? name == kernel : !own)
            picked.push_back(i);
    }
    return picked;
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelHashes, ::testing::ValuesIn(casesOf(nullptr)), caseName);
INSTANTIATE_TEST_SUITE_P(DeNoiseHD, KernelHashes, ::testing::ValuesIn(casesOf("MP_calcPixelDeNoiseHD")), caseName);
INSTANTIATE_TEST_SUITE_P(HDSharpen, KernelHashes, ::testing::ValuesIn(casesOf("MP_calcPixelHDSharpen")), caseName);

} // namespace
