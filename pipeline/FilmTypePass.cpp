// The film-type pass: one row of the post-processing dock's film table, blended with the intensity, turned
// into up to nine kernel runs on the buffer.
#include "pipeline/CPostProcessing.h"

#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <cmath>
#include <cstring>

namespace {

// Positions in a film-table row.
enum FilmColumn {
    kGradation = 0,
    kBrightness,
    kContrast,
    kDeNoiseSharp,
    kSaturation,
    kTemperature,
    kGrainStrength, // not used: the grain strength is the dock's "Körnung" slider
    kGrainSize,
    kPaletteFirst, // pal_red .. pal_mag
    // The eight palette columns take 8 to 15, so this value has to move with any column added
    // before it.
    kInfrared = 16,
};

// Each run puts this pair in the slot right behind its own parameters, so the slot number differs
// from kernel to kernel.
void setLayer100(Params& p, int slot) {
    p.p[slot][0] = 0.0f;
    p.p[slot][1] = 100.0f;
}

// Stores six points as x, y pairs, with x fixed at 0, 0.2 .. 1.0; the slot must hold at least 12
// floats.
void setCurve(Params& p, int slot, const float (&y)[6]) {
    for (int k = 0; k < 6; ++k) {
        p.p[slot][2 * k] = 0.2f * float(k);
        p.p[slot][2 * k + 1] = y[k];
    }
}

const float kFlat[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

} // namespace

// Works in place and in a fixed order: each kernel gets the result of the one before. A step whose
// blended value lies at its neutral is skipped, so at intensity 0 only the grain can still run.
void CPostProcessing::applyFilmType(int fullWidth, int fullHeight, bool thumbnail, uint16_t* buffer, int width,
                                    int height) {
    (void)thumbnail;
    // The row must exist: an empty film box gives -1, and a table may be shorter than the box.
    const IPostProcessingDockSettings* dock = IPostProcessingDockSettings::current();
    if (!dock || !buffer || width <= 0 || height <= 0)
        return;
    // Row 0 is never applied: it leaves the picture as it is.
    if (m_filmType < 1 || m_filmType >= dock->filmTableRows())
        return;
    float row[IPostProcessingDockSettings::kFilmRowSize] = {};
    if (!dock->filmTableRow(m_filmType, row))
        return;

    // 1. Blend with the intensity.
    const float d = m_filmIntensity;
    // Intensity 0 gives the neutral value, 1 the row's own. A contrast of 0.8 at intensity 0.5
    // becomes 0.4 + 0.25 = 0.65.
    const auto blend = [d](float value, float neutral) { return d * value + (1.0f - d) * neutral; };
    const float G = blend(row[kGradation], 0.0f);
    const float B = blend(row[kBrightness], 0.5f);
    const float C = blend(row[kContrast], 0.5f);
    const float N = blend(row[kDeNoiseSharp], 0.0f);
    const float S = blend(row[kSaturation], 0.5f);
    const float T = blend(row[kTemperature], 0.36f);
    const float I = blend(row[kInfrared], 0.0f);
    float palette[8];
    for (int k = 0; k < 8; ++k) {
        const float v = blend(row[kPaletteFirst + k], 0.5f) - 0.5f;
        const float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
        // The power widens small distances from 0.5: 0.5625 is 0.0625 away, which becomes 0.125,
        // so 0.625 results. The sign is taken out first because pow of a negative base with a
        // fractional exponent is NaN.
        palette[k] = sign * std::pow(std::fabs(v), 0.75f) + 0.5f;
    }
    const float grainSize = row[kGrainSize];
    const float grain = m_filmGrain;

    // 3. The common header without luminance range or depth map.
    Params p;
    fillHeader(p, width, height, fullWidth, fullHeight, false);
    OpenCLManager* runner = OpenCLManager::instance();
    const auto runKernel = [&](const char* name) {
        runner->executeKernel(name, width, height, buffer, buffer, 6, 6, &p, -1, 0.0f, 0.0f, true, true);
    };
    // Clears the slots only and keeps the header; without it a run would inherit values from the
    // slots of the run before.
    const auto clear = [&p]() { std::memset(p.p, 0, sizeof(p.p)); };

    // 4.
    if (I > 0.005f) {
        clear();
        // At I = 0.5, x is 0.25 and the six slots get 0.25, 0.45, 0.75, 0.3, 0.25, 0.25.
        const float x = (1.0f - I) * 0.5f;
        p.p[0][0] = x;
        p.p[1][0] = x + 0.4f * I;
        p.p[2][0] = x + I;
        p.p[3][0] = x + 0.1f * I;
        p.p[4][0] = x;
        p.p[5][0] = x;
        setLayer100(p, 6);
        runKernel("MP_calcPixelHueExpose");
    }
    bool paletteUsed = false;
    for (float v : palette)
        paletteUsed = paletteUsed || std::fabs(v - 0.5f) >= 0.001f;
    if (paletteUsed && MP_UI_GetFilmTypeMode() == 0) {
        clear();
        for (int k = 0; k < 8; ++k)
            p.p[k][0] = palette[k];
        setLayer100(p, 8);
        runKernel("MP_calcPixelColorPalette");
    }
    if (std::fabs(G) >= 0.001f) {
        clear();
        // G = 0 would give the straight line y = x. G = 0.1 gives 0, 0.1, 0.35, 0.65, 0.9, 1,
        // steeper in the middle; a negative G flattens it.
        setCurve(p, 0, {0.0f, 0.2f - G, 0.4f - G / 2.0f, 0.6f + G / 2.0f, 0.8f + G, 1.0f});
        setLayer100(p, 1);
        runKernel("MP_calcPixelGradationLagrange");
    }
    if (std::fabs(B - 0.5f) >= 0.001f || std::fabs(C - 0.5f) >= 0.001f) {
        clear();
        p.p[0][0] = B;
        p.p[1][0] = C;
        p.p[2][0] = 0.5f;
        setCurve(p, 3, kFlat);
        setLayer100(p, 4);
        runKernel("MP_calcPixelBasicTools");
    }
    // The sign of N picks the kernel, so denoising and sharpening exclude each other; the kernel
    // gets the magnitude.
    if (std::fabs(N) >= 0.001f && N < 0.0f) {
        clear();
        p.p[0][0] = -N;
        setCurve(p, 1, kFlat);
        setLayer100(p, 2);
        runKernel("MP_calcPixelDeNoiseAverage");
    }
    if (std::fabs(N) >= 0.001f && N > 0.0f) {
        clear();
        p.p[0][0] = N;
        setCurve(p, 1, kFlat);
        setLayer100(p, 2);
        runKernel("MP_calcPixelSharpen");
    }
    if (std::fabs(S - 0.5f) >= 0.001f) {
        clear();
        p.p[0][0] = S;
        setCurve(p, 1, kFlat);
        setLayer100(p, 2);
        runKernel("MP_calcPixelColorIntensity");
    }
    // 0.36 must match the neutral value in the blend above, or intensity 0 would still run this
    // kernel.
    if (std::fabs(T - 0.36f) >= 0.001f) {
        clear();
        p.p[0][0] = T;
        setCurve(p, 1, kFlat);
        setLayer100(p, 2);
        runKernel("MP_calcPixelColorTemperature");
    }
    if (std::fabs(grain) >= 0.001f) {
        clear();
        p.p[0][0] = grain;
        p.p[1][0] = grainSize;
        setCurve(p, 2, {1.0f, 0.8f, 0.65f, 0.52f, 0.41f, 0.31f});
        setLayer100(p, 3);
        runKernel("MP_calcPixelAddGrain");
    }
}
