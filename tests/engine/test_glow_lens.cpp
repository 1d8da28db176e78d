// SoftContrast, SoftRGBContrast, NeonLight, TiltShift, TiltFog, TiltColor and BokehBlur against host models of
// their rules.
#include "test_glow_lens_support.h"

#include "support/engine_fixtures.h"

#include "engine/image/mp_resample.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "engine/mp_support.h"

#include <gtest/gtest.h>

using namespace noisetest;
using glowtest::activeParams;

namespace {
class GlowLens : public testing::Test {
protected:
    void SetUp() override {
        colourtest::initEngine(2);
        MP_UI_SetPanoramaMode(0);
    }
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_NoiseTestFailMemory(false);
        MP_SupportTestFailMemory(false);
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
        glowtest::clearShape();
    }
};

float ch(const Image& img, size_t i) { return img[i] * 1.5259022e-05f; }

// The box blur of a plane as the kernels call it: size, two passes.
std::vector<uint16_t> blurred(std::vector<uint16_t> plane, int w, int h, float size) {
    auto rec = oktest::zeroParams();
    rec->p[0][0] = size;
    rec->p[1][0] = 2.0f;
    EXPECT_EQ(MP_BoxBlur16(w, h, plane.data(), plane.data(), 2, 2, rec.get()), 0);
    return plane;
}

float gainOf(float t, float u, float f) {
    const float overlay = t < 0.5f ? u * (t * 2.0f) : 1.0f - (1.0f - t) * 2.0f * (1.0f - u);
    return std::max(overlay / (t + 0.001f) * f + (1.0f - f), 0.0f);
}

// SoftContrast (rgb false) or SoftRGBContrast with a curve at 1, from its planes and blur size.
Image softModel(const Image& img, int w, int h, float s0, float s1, bool rgb) {
    const float M = static_cast<float>(std::max(w, h));
    const size_t n = static_cast<size_t>(w) * h;
    const float strength = rgb ? s1 * 2.0f : s1 * 8.0f - 4.0f;
    const float size = rgb ? 2.0f * static_cast<int>(M * (s0 * 0.025f + 0.005f) * 0.5f)
                           : 2.0f * static_cast<int>(M * (s0 * 0.25f) * 0.5f);
    std::vector<std::vector<uint16_t>> planes(rgb ? 3 : 1, std::vector<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const uint16_t* p = img.data() + 3 * i;
        if (rgb)
            for (int c = 0; c < 3; ++c)
                planes[c][i] = p[c] >> 1;
        else {
            const int v = (p[0] + 2 * p[1] + p[2]) >> 3;
            planes[0][i] = static_cast<uint16_t>(strength < 0 ? 32767 - v : v);
        }
    }
    for (auto& pl : planes)
        pl = blurred(pl, w, h, size);
    Image out(img.size());
    const float f = std::fabs(strength);
    for (size_t i = 0; i < n; ++i) {
        const float c[3] = {ch(img, 3 * i), ch(img, 3 * i + 1), ch(img, 3 * i + 2)};
        const float t = (c[1] + c[0] + c[1] + c[2]) * 0.25f;
        for (int k = 0; k < 3; ++k) {
            const float g = rgb ? gainOf(c[k], planes[k][i] / 32767.0f, f) : gainOf(t, planes[0][i] / 32767.0f, f);
            out[3 * i + k] = static_cast<uint16_t>(std::min(g * c[k], 1.0f) * 65535.0f);
        }
    }
    return out;
}
} // namespace

// --- glows ------------------------------------------------------------------------------------------------------

TEST_F(GlowLens, SoftContrastsFollowTheirPlanesAndBlurSizes) {
    const int w = 90, h = 60;
    const Image src = oktest::patternImage(w, h, 21);
    struct Case {
        const char* name;
        float s0, s1;
        bool rgb;
    };
    const Case cases[] = {
        {"MP_calcPixelSoftContrast", 0.0f, 0.9f, false},     // size 0: the unblurred plane
        {"MP_calcPixelSoftContrast", 0.3f, 0.2f, false},     // negative strength: inverted plane
        {"MP_calcPixelSoftContrast", 1.0f, 1.0f, false},
        {"MP_calcPixelSoftRGBContrast", 0.0f, 0.7f, true},   // still blurs, size 2 x trunc(M x 0.0025)
        {"MP_calcPixelSoftRGBContrast", 0.6f, 1.0f, true},
    };
    for (const Case& c : cases) {
        auto p = activeParams(c.name);
        p->p[0][0] = c.s0;
        p->p[1][0] = c.s1;
        Image dst = src, other = oktest::patternImage(w, h, 99);
        // The distinct source argument is never read: the kernels work on the destination.
        ASSERT_EQ(cpu(c.name, w, h, other, dst, p.get()), 0);
        EXPECT_LE(maxDiff(dst, softModel(src, w, h, c.s0, c.s1, c.rgb)), 1) << c.name << " " << c.s0 << " " << c.s1;
        EXPECT_NE(dst, src);
    }
    // Strength 0.5 (SoftContrast) and glow 0 (SoftRGBContrast) return the picture up to the conversion.
    for (auto [name, s1] : {std::pair{"MP_calcPixelSoftContrast", 0.5f}, std::pair{"MP_calcPixelSoftRGBContrast", 0.0f}}) {
        auto p = activeParams(name);
        p->p[1][0] = s1;
        Image dst = src;
        ASSERT_EQ(cpu(name, w, h, dst, dst, p.get()), 0);
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(dst[i], roundTrip(src[i])) << name << " " << i;
    }
}

TEST_F(GlowLens, NeonLightGlowsInItsColour) {
    const int w = 100, h = 40;
    // Darkening 0 and strength 0: the picture up to the conversion.
    const Image tex = oktest::patternImage(w, h, 23);
    {
        auto p = activeParams("MP_calcPixelNeonLight");
        p->p[0][0] = 0.0f;
        p->p[2][0] = 0.0f;
        Image in = tex, dst(tex.size());
        ASSERT_EQ(cpu("MP_calcPixelNeonLight", w, h, in, dst, p.get()), 0);
        for (size_t i = 0; i < tex.size(); ++i)
            ASSERT_EQ(dst[i], roundTrip(tex[i])) << i;
    }
    // A grey area under a white neon colour points exactly the neon's way and feeds the full plane: each
    // channel becomes S + c in its middle. The red surroundings point elsewhere and feed nothing.
    Image src = flat(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* q = px(src, w, x, y);
            const bool area = x >= 20 && x < 80;
            q[0] = 20000;
            q[1] = q[2] = area ? 20000 : 0;
        }
    auto p = activeParams("MP_calcPixelNeonLight");
    p->p[0][0] = 0.1f; // S = 0.5
    p->p[1][0] = 0.0f; // size max(100 x 0.012 - 1, 2) = 2
    p->p[2][0] = 0.0f;
    p->p[3][2] = 1.0f, p->p[3][3] = 1.0f, p->p[3][4] = 1.0f;
    Image dst(src.size());
    ASSERT_EQ(cpu("MP_calcPixelNeonLight", w, h, src, dst, p.get()), 0);
    // The full plane as the box blur returns it (its sums keep 8 bits fewer: 32767 comes back as 32640).
    const std::vector<uint16_t> full = blurred(std::vector<uint16_t>(static_cast<size_t>(w) * h, 32767), w, h, 2.0f);
    const float k = full[20 * w + 50] * 0.5f / 32767.0f;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(px(dst, w, 50, 20)[c], (k + 20000 / 65535.0f) * 65535.0f, 2) << c;
    // Softness 0: a box of radius 1 in two passes reaches two pixels beside the area, not four.
    EXPECT_GT(px(dst, w, 18, 20)[1], 0);
    EXPECT_EQ(px(dst, w, 15, 20)[1], 0);
    EXPECT_EQ(px(dst, w, 15, 20)[0], roundTrip(20000));
}

TEST_F(GlowLens, GlowsWrapBothAxesInPanoramaMode) {
    const int w = 60, h = 40;
    Image src = flat(w, h, 0);
    // A bright corner at the top left; the box of the blur reaches right and down, so the opposite corner
    // sees it only through the wrap of both axes.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            px(src, w, x, y)[0] = 65535;
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        auto p = activeParams("MP_calcPixelNeonLight");
        p->p[1][0] = 0.5f;
        p->p[2][0] = 1.0f;
        p->p[3][2] = 1.0f, p->p[3][3] = 0.0f, p->p[3][4] = 0.0f;
        Image dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelNeonLight", w, h, src, dst, p.get()), 0);
        if (pano)
            EXPECT_GT(px(dst, w, w - 1, h - 1)[0], 1000);
        else
            EXPECT_EQ(px(dst, w, w - 1, h - 1)[0], 0);
        // One axis alone does not reach it.
        EXPECT_EQ(px(dst, w, w - 1, h / 2)[0], 0);
    }
}

TEST_F(GlowLens, RunnerSkipsNeutralSoftContrasts) {
    struct Case {
        const char* name;
        float s1, method;
        bool active;
    };
    const Case cases[] = {
        {"MP_calcPixelSoftContrast", 0.5f, 0, false},    {"MP_calcPixelSoftContrast", 0.5f, 3, true},
        {"MP_calcPixelSoftContrast", 0.7f, 0, true},     {"MP_calcPixelSoftRGBContrast", 0.0f, 0, false},
        {"MP_calcPixelSoftRGBContrast", 0.0f, 3, true},  {"MP_calcPixelSoftRGBContrast", 0.2f, 0, true},
    };
    for (const Case& c : cases) {
        auto p = activeParams(c.name, false, c.method);
        p->p[1][0] = c.s1;
        EXPECT_EQ(MP_IsKernelActive(c.name, p.get()), c.active) << c.name << " " << c.s1 << " " << c.method;
    }
    for (const char* name : {"MP_calcPixelTiltShift", "MP_calcPixelTiltFog", "MP_calcPixelTiltColor"})
        EXPECT_TRUE(MP_IsGeometryKernel(name)) << name << " must run whole";
}

// --- line kernels -----------------------------------------------------------------------------------------------

namespace {
// TiltShift's colour step of E with exponent c (tables computed as the kernel computes them).
MP_RGB shiftColour(MP_RGB e, float c) {
    auto A = [&](float v) {
        const int i = static_cast<int>(v * 65535.0f) & 0xFFFF;
        const float x = i * 1.5259022e-05f;
        return std::pow(std::log(x + 1.0f), c) * (1.0f / std::pow(std::log(2.0f), c));
    };
    const float er = A(e.r), eg = A(e.g), eb = A(e.b);
    const float l2 = er + eg + eb;
    const float f = l2 > 0 ? (e.r + e.g + e.b) / l2 : 1.0f;
    return {std::min(er * f, 1.0f), std::min(eg * f, 1.0f), std::min(eb * f, 1.0f)};
}

void expectColourStep(const Image& src, const Image& dst, int w, int x, int y, float c, const char* what) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    const MP_RGB e = shiftColour({ch(src, i), ch(src, i + 1), ch(src, i + 2)}, c);
    EXPECT_NEAR(dst[i], e.r * 65535.0f, 1.5f) << what << " " << x << "," << y;
    EXPECT_NEAR(dst[i + 1], e.g * 65535.0f, 1.5f) << what << " " << x << "," << y;
    EXPECT_NEAR(dst[i + 2], e.b * 65535.0f, 1.5f) << what << " " << x << "," << y;
}
} // namespace

TEST_F(GlowLens, TiltShiftKeepsTheLineSharpAndBlursAway) {
    const int w = 80, h = 60;
    const Image src = oktest::patternImage(w, h, 31);
    auto p = activeParams("MP_calcPixelTiltShift");
    p->p[3][0] = p->p[3][2] = 0.5f; // both points at the centre: a sharp disc around it
    p->p[3][1] = p->p[3][3] = 0.5f;
    p->p[2][0] = 0.5f;              // c = 1.25
    Image in = src, dst(src.size());
    ASSERT_EQ(cpu("MP_calcPixelTiltShift", w, h, in, dst, p.get()), 0);
    expectColourStep(src, dst, w, 40, 30, 1.25f, "centre");
    // Far from the point the blur takes over.
    const size_t far = 3 * 2;
    EXPECT_GT(std::abs(dst[far] - static_cast<int>(shiftColour({ch(src, far), ch(src, far + 1), ch(src, far + 2)},
                                                               1.25f).r * 65535.0f)),
              500);
    // s2 = 0: every table A entry is 1, so each pixel is grey with the blurred colour's channel sum.
    p->p[2][0] = 0.0f;
    Image grey(src.size());
    ASSERT_EQ(cpu("MP_calcPixelTiltShift", w, h, in, grey, p.get()), 0);
    for (size_t i = 0; i < grey.size(); i += 3) {
        ASSERT_LE(std::abs(grey[i] - grey[i + 1]), 1) << i;
        ASSERT_LE(std::abs(grey[i] - grey[i + 2]), 1) << i;
    }
    const size_t c = (30 * w + 40) * 3;
    EXPECT_NEAR(grey[c], (src[c] + src[c + 1] + src[c + 2]) / 3.0f, 1.5f);
}

TEST_F(GlowLens, TiltShiftWithoutSamplesKeepsThePixel) {
    // Radius 0 with loop step 4: row 0 and column 0 have no lattice sample; the mean is the pixel itself.
    const int w = 12, h = 10;
    const Image src = oktest::patternImage(w, h, 33);
    auto p = activeParams("MP_calcPixelTiltShift");
    p->p[0][0] = 0.0f;
    p->loopstep = 4;
    p->p[3][0] = 0.0f, p->p[3][1] = 5.0f, p->p[3][2] = 0.0f, p->p[3][3] = 5.0f; // far line: full blur share
    p->p[3][1] = p->p[3][3] = 1.0f;
    Image in = src, dst(src.size());
    ASSERT_EQ(cpu("MP_calcPixelTiltShift", w, h, in, dst, p.get()), 0);
    const float c = (0.7f - 0.375f) * 10.0f;
    for (int x = 0; x < w; ++x)
        expectColourStep(src, dst, w, x, 0, c, "row 0");
    for (int y = 0; y < h; ++y)
        expectColourStep(src, dst, w, 0, y, c, "column 0");
}

TEST_F(GlowLens, TiltFogAndTiltColorFollowTheirRules) {
    const int w = 50, h = 40;
    const Image src = oktest::patternImage(w, h, 35);
    {
        auto p = activeParams("MP_calcPixelTiltFog");
        p->p[0][0] = 1.0f; // g = 0: an even fog
        Image in = src, dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelTiltFog", w, h, in, dst, p.get()), 0);
        for (size_t i = 0; i < src.size(); i += 3) {
            const float L = ch(src, i) * p->lumr + ch(src, i + 1) * p->lumg + ch(src, i + 2) * p->lumb;
            const float wv = 0.8f * (1.0f - L * 0.9f);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(dst[i + k], (1.0f - wv) * src[i + k] + 0.9f * 65535.0f * wv, 1.0f) << i;
        }
    }
    {
        auto p = activeParams("MP_calcPixelTiltColor");
        p->p[0][0] = 0.0f; // g = 0: only the luminance factor L / (L + 0.001)
        Image in = src, dst(src.size());
        ASSERT_EQ(cpu("MP_calcPixelTiltColor", w, h, in, dst, p.get()), 0);
        for (size_t i = 0; i < src.size(); i += 3) {
            const float L = ch(src, i) * p->lumr + ch(src, i + 1) * p->lumg + ch(src, i + 2) * p->lumb;
            const float f = L / (L + 0.001f);
            for (int k = 0; k < 3; ++k) {
                const float s = ch(src, i + k);
                ASSERT_NEAR(dst[i + k], std::min(s * f * 0.5f + 0.5f * s, 1.0f) * 65535.0f, 1.0f) << i;
            }
        }
    }
}

// --- bokeh ------------------------------------------------------------------------------------------------------

TEST_F(GlowLens, BokehNeedsAShapeOfAtMost255Columns) {
    const int w = 40, h = 30;
    const Image src = oktest::patternImage(w, h, 41);
    const Image before = oktest::patternImage(w, h, 42);
    auto p = activeParams("MP_calcPixelBokehBlur");
    Image in = src, dst = before;
    EXPECT_EQ(cpu("MP_calcPixelBokehBlur", w, h, in, dst, p.get()), -1); // empty slot
    EXPECT_EQ(dst, before);
    glowtest::putShape(256, 20);
    EXPECT_EQ(cpu("MP_calcPixelBokehBlur", w, h, in, dst, p.get()), -1); // row extents would overflow
    EXPECT_EQ(dst, before);
    glowtest::putShape(255, 255, true);
    EXPECT_EQ(cpu("MP_calcPixelBokehBlur", w, h, in, dst, p.get()), 0);
    EXPECT_NE(dst, before);
    // "Typ" beyond its range still picks a slot of 68..99.
    glowtest::putShape(64, 64, false, 99);
    p->p[0][0] = 5.0f;
    EXPECT_EQ(cpu("MP_calcPixelBokehBlur", w, h, in, dst, p.get()), 0);
    glowtest::clearShape(99);
    // A 3 x 3 picture at "Präzision" 0 reduces to one pixel and runs.
    Image small = oktest::patternImage(3, 3, 43), out(small.size());
    p->p[0][0] = 0.0f;
    p->p[5][0] = 0.0f;
    EXPECT_EQ(cpu("MP_calcPixelBokehBlur", 3, 3, small, out, p.get()), 0);
}

TEST_F(GlowLens, BokehWithoutBlurIsTheReducedPictureEnlarged) {
    glowtest::putShape(64, 64);
    const int w = 57, h = 43;
    const Image src = oktest::patternImage(w, h, 45);
    auto p = activeParams("MP_calcPixelBokehBlur");
    p->p[1][0] = 0.0f; // "Unschärfe" 0
    p->p[4][0] = 0.5f; // "Sättigung" unchanged
    Image in = src, dst(src.size());
    ASSERT_EQ(cpu("MP_calcPixelBokehBlur", w, h, in, dst, p.get()), 0);
    const float a = 0.5f * 0.2f + 0.3f;
    const int sw = static_cast<int>(w * a), sh = static_cast<int>(h * a);
    Image reduced(static_cast<size_t>(sw) * sh * 3);
    MP_ZoomThreaded(sw, sh, sw, w, h, 0, 0, w, h, src.data(), reduced.data());
    for (auto& v : reduced)
        v = roundTrip(v);
    Image model(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const MP_RGB c = MP_tex2D16intBilinear(x * (static_cast<float>(sw) / w), static_cast<float>(y) * sh / h,
                                                   sw, sh, reduced.data());
            MP_WritePixel({MP_Clamp01(c.r), MP_Clamp01(c.g), MP_Clamp01(c.b)}, px(model, w, x, y));
        }
    EXPECT_EQ(dst, model);
}

TEST_F(GlowLens, BokehFootprintsNormaliseOverTheSamplesInside) {
    glowtest::putShape(64, 64);
    const int w = 120, h = 90;
    const Image src = colourtest::uniformImage(w, h, 30000, 20000, 10000);
    auto p = activeParams("MP_calcPixelBokehBlur");
    p->p[1][0] = 1.0f;
    p->p[4][0] = 0.5f;
    Image in = src, dst(src.size());
    ASSERT_EQ(cpu("MP_calcPixelBokehBlur", w, h, in, dst, p.get()), 0);
    EXPECT_LE(maxDiff(dst, src), 2); // corners and edges as bright as the middle
    // A bright dot spreads into the shape of the aperture.
    Image dot = flat(w, h, 0);
    for (int y = 44; y < 47; ++y)
        for (int x = 59; x < 62; ++x)
            px(dot, w, x, y)[1] = 65535;
    p->p[1][0] = 0.1f; // footprint 12 reduced pixels, about 30 full ones
    p->p[3][0] = 1.0f;
    ASSERT_EQ(cpu("MP_calcPixelBokehBlur", w, h, dot, dst, p.get()), 0);
    EXPECT_GT(px(dst, w, 60 + 10, 45)[1], 0);
    EXPECT_EQ(px(dst, w, 5, 5)[1], 0);
}
