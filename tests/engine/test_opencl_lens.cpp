// The device twins of the vignette, the centre exposure, the lens correction and the lateral colour shift:
// their rows of the tolerance table (the common checks of the tone comparison run over them) and the checks
// of their own. All four always run over the whole image, so the device sees the image's own size.
#include "test_opencl_tone_support.h"

namespace oktest::ocl::tone {

namespace {

void position(Params* p, int slot, float cx, float cy) {
    p->p[slot][0] = cx;
    p->p[slot][1] = cy;
}

void vignette(Params* p, float intensity, float sharpness, float aspect, float cx, float cy, float r, float g,
              float b) {
    p->p[0][0] = intensity;
    p->p[1][0] = sharpness;
    p->p[2][0] = aspect;
    position(p, 3, cx, cy);
    colour(p, 4, r, g, b);
}

void centerLight(Params* p, float centre, float border, float aspect, float cx, float cy) {
    p->p[0][0] = centre;
    p->p[1][0] = border;
    p->p[2][0] = aspect;
    position(p, 3, cx, cy);
}

void lensCorrection(Params* p, float strength, float cx, float cy) {
    p->p[0][0] = strength;
    position(p, 1, cx, cy);
}

void chromaticMove(Params* p, float strength, float red, float green, float blue, float cx, float cy) {
    p->p[0][0] = strength;
    p->p[1][0] = red;
    p->p[2][0] = green;
    p->p[3][0] = blue;
    position(p, 4, cx, cy);
}

} // namespace

const std::vector<ToneCase>& lensToneCases() {
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelVignette",
         5,
         6,
         {{"defaults", [](Params* p) { vignette(p, 0.45f, 0.10f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f); }},
          {"brighter edges, circle off centre, warm tint",
           [](Params* p) { vignette(p, 0.8f, 0.1f, 0.0f, 0.4f, 0.6f, 1.0f, 0.85f, 0.6f); }}},
         12,
         1.5,
         // The CPU reads alpha = (dz / n)^(3 * sharpness) from the table entry of the truncated dz / n = q, the
         // device computes the power: one index step changes alpha by the relative 3 * sharpness / (65535 q),
         // always downwards on the CPU. Darkening multiplies a channel by alpha (measured 5 units); the
         // brightening divides by it and drives edge channels near full scale, where that relative step is
         // 6.75 / q units at the default sharpness (measured 11 at q about 0.6). The mean stays near 1.
         "alpha table indexed by the quantised dz / n; brightening divides by alpha",
         [](Params* p, float v) { vignette(p, v, v, v, v, v, v, v, v); },
         {},
         // On camera photographs, brighter than the fixture, the alpha of the CPU's table (truncated index)
         // moves more values by its last step: measured 8 max / 1.5 mean at the defaults.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 116 max with every control at 1, 2.49 mean at the defaults;
         // bounds with a quarter to spare.
         145,
         3.2},
        {"MP_calcPixelCenterLight",
         4,
         5,
         {{"defaults", [](Params* p) { centerLight(p, 0.6f, 0.4f, 0.5f, 0.5f, 0.5f); }},
          {"bright centre, dark borders, picture's shape off centre",
           [](Params* p) { centerLight(p, 0.85f, 0.2f, 1.0f, 0.3f, 0.4f); }}},
         2,
         0.5,
         // Same formula on both roads, powers per pixel: only float rounding before the truncating write.
         "no table; rounding of the power before truncation",
         [](Params* p, float v) { centerLight(p, v, v, v, v, v); },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1 max at the defaults, 0.001 mean at the defaults; bounds with a
         // quarter to spare.
         2,
         0.05},
        {"MP_calcPixelLensCorrection",
         2,
         3,
         {{"defaults", [](Params* p) { lensCorrection(p, 0.2f, 0.5f, 0.5f); }},
          {"strong, off centre", [](Params* p) { lensCorrection(p, 0.7f, 0.3f, 0.6f); }}},
         4,
         1.0,
         // The CPU weighs the four samples in 14-bit fixed point and truncates after each of its three
         // steps; the device mixes in floating point. A photograph's steep edges add one unit (measured 5).
         "float bilinear sampling against 14-bit fixed point",
         [](Params* p, float v) { lensCorrection(p, v, v, v); },
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 3 max at the defaults, 0.51 mean with every control at 1; bounds
         // with a quarter to spare.
         4,
         0.64},
        {"MP_calcPixelChromaticMove",
         5,
         6,
         {{"defaults", [](Params* p) { chromaticMove(p, 0.3f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f); }},
          {"strong, channels apart, off centre",
           [](Params* p) { chromaticMove(p, 0.8f, 0.2f, 0.6f, 1.0f, 0.6f, 0.4f); }}},
         4,
         1.0,
         "float bilinear sampling against 14-bit fixed point",
         [](Params* p, float v) { chromaticMove(p, v, v, v, v, v, v); },
         {},
         // On camera photographs: the CPU's bilinear weights are truncated to 14 bits, each a part in 16384 of
         // the step across its axis at most, and its fixed-point sum and the store round twice: a value moves
         // by at most (sX + sY) / 16384 + 2, sX and sY the picture's largest steps (their means on the mean, a
         // unit of rounding there).
         -1,
         -1.0,
         -1.0,
         [](const Params&, int w, int h, const std::vector<uint16_t>& rgb) {
             const NeighbourSteps st = neighbourSteps(w, h, rgb);
             return PhotoBound{(st.maxX + st.maxY) / 16384 + 3, (st.meanX + st.meanY) / 16384.0 + 1.0};
         }},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLLens : public OpenCLTest {};

// The fixture with every channel lifted to at least 2000: a black value in a result can only come from the
// kernel.
std::vector<uint16_t> liftedImage() {
    std::vector<uint16_t> img = gradientNoiseImage(kW, kH);
    for (uint16_t& v : img)
        v = static_cast<uint16_t>(std::max<int>(v, 2000));
    return img;
}

// The device draws through clamped coordinates, so no strength and no position of the slider range makes a
// pixel black (a mix of values of at least 2000 keeps 1999 after the truncating write); each result stays
// within the row's bounds of the CPU.
TEST_F(OpenCLLens, LensCorrectionNeverWritesBlackForSlidersInRange) {
    const auto src = liftedImage();
    for (float strength : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        for (const auto& pos : {std::pair{0.0f, 0.0f}, std::pair{0.5f, 0.5f}, std::pair{1.0f, 1.0f},
                                std::pair{1.0f, 0.0f}, std::pair{0.2f, 0.9f}}) {
            auto p = baseParams();
            p->p[0][0] = strength;
            p->p[1][0] = pos.first;
            p->p[1][1] = pos.second;
            const auto device = runForced("MP_calcPixelLensCorrection", MP_CALCMODE_OPENCL_CPU, src, *p);
            const auto cpu = runForced("MP_calcPixelLensCorrection", MP_CALCMODE_CPU, src, *p);
            const std::string what = "strength " + std::to_string(strength) + " at (" +
                                     std::to_string(pos.first) + ", " + std::to_string(pos.second) + ")";
            const auto low = std::min_element(device.begin(), device.end());
            EXPECT_GE(*low, 1999) << what << " at value " << (low - device.begin());
            EXPECT_LE(compare(device, cpu).max, 4) << what;
        }
    }
}

// Where a sharp brightening vignette's alpha underflows to 0, both roads divide by the same smallest
// normal value: exclusion (b + e - 2be) then gives white for bases below one half and black above, where
// an infinite effect would give inf - inf.
TEST_F(OpenCLLens, VignetteEdgesWhereAlphaUnderflowsMatchTheCPU) {
    const auto src = gradientNoiseImage(kW, kH);
    auto p = baseParams();
    vignette(p.get(), 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    p->p[5][0] = 10.0f; // exclusion
    const auto cpu = runForced("MP_calcPixelVignette", MP_CALCMODE_CPU, src, *p);
    const auto device = runForced("MP_calcPixelVignette", MP_CALCMODE_OPENCL_CPU, src, *p);
    // The far corner (0, 0), dark in the fixture: alpha = (0.05 / 2.2)^108 is far below the smallest float.
    const size_t corner = 0;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(device[corner + k], cpu[corner + k]) << k;
        EXPECT_EQ(device[corner + k], src[corner + k] < 32768 ? 65535 : 0) << k;
    }
    const Diff d = compare(device, cpu);
    EXPECT_LE(d.max, 8) << "at value " << d.at << ": device " << device[d.at] << ", CPU " << cpu[d.at];
}

// An intensity outside the slider range reads as the slider's end on each road: -1 gives the picture of 0
// (darker edges) and 2 that of 1 (brighter edges), bit for bit. Read as it stood, it made dz negative and
// blackened the whole picture at -1, the pixel at the position included, and turned every value white at 2.
// The position sits on pixel (0, 0), whose offset is exactly 0 on both roads: alpha is 1 there, so that
// pixel keeps its value up to the 16-bit read and write.
TEST_F(OpenCLLens, VignetteIntensityOutsideTheSliderRangeReadsAsItsEnd) {
    const auto src = gradientNoiseImage(kW, kH);
    for (float intensity : {-1.0f, 2.0f}) {
        auto p = baseParams();
        vignette(p.get(), intensity, 0.1f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        auto atEnd = baseParams();
        vignette(atEnd.get(), intensity < 0.0f ? 0.0f : 1.0f, 0.1f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
            const std::string what = "intensity " + std::to_string(intensity) + ", mode " + std::to_string(mode);
            const auto got = runForced("MP_calcPixelVignette", mode, src, *p);
            EXPECT_TRUE(got == runForced("MP_calcPixelVignette", mode, src, *atEnd)) << what;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], src[k], 1) << what << ", channel " << k;
        }
    }
}

} // namespace
