// The eleven kernels of the glows, lens blurs, ranked means and artefact removal as a group: task counts,
// every row written, in place, memory refusals, aborts, bad slot values and the kernel runner.
#include "test_glow_lens_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "engine/mp_support.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <gtest/gtest.h>

#include <limits>

using namespace noisetest;
using glowtest::activeParams;
using glowtest::kEleven;

namespace {
class GlowLensRobust : public testing::Test {
protected:
    void SetUp() override {
        colourtest::initEngine(2);
        MP_UI_SetPanoramaMode(0);
        glowtest::putShape(64, 64);
    }
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_NoiseTestFailMemory(false);
        MP_SupportTestFailMemory(false);
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
        MP_UI_SetCalcForceMode(0);
        glowtest::clearShape();
        colourtest::initEngine(2);
    }
};

bool readsSource(const std::string& n) {
    return n.find("RemoveArtifacts") == std::string::npos && n.find("SoftContrast") == std::string::npos &&
           n.find("SoftRGBContrast") == std::string::npos;
}

// Runs `name` as the pipeline does for the in-place kernels (the destination holds the picture) and with a
// separate destination for the others.
Image runOn(const char* name, int w, int h, const Image& src, Params* p, int* result = nullptr) {
    Image in = src, dst = readsSource(name) ? Image(src.size(), 0xABCD) : src;
    const int r = MP_RunKernelOnCPU(name, w, h, in.data(), dst.data(), 6, 6, p, -1, 0, 1);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0) << name;
    return dst;
}
} // namespace

TEST_F(GlowLensRobust, ResultsDoNotDependOnTheTaskCount) {
    const int w = 45, h = 170;
    const Image src = oktest::patternImage(w, h, 51);
    for (bool mask : {false, true})
        for (int pano : {0, 1})
            for (const char* name : kEleven) {
                MP_UI_SetPanoramaMode(pano);
                Image ref;
                for (int T : {1, 2, 3, 16}) {
                    glowtest::initWithShape(T);
                    auto p = activeParams(name, mask, mask ? 9.0f : 0.0f, mask ? 70.0f : 100.0f);
                    const Image dst = runOn(name, w, h, src, p.get());
                    if (T == 1)
                        ref = dst;
                    else
                        EXPECT_EQ(dst, ref) << name << " T " << T << " mask " << mask << " pano " << pano;
                }
                EXPECT_NE(ref, src) << name;
            }
}

TEST_F(GlowLensRobust, EveryRowIsWritten) {
    struct Case {
        int T, h;
    };
    for (const Case& c : {Case{4, 1537}, Case{16, 6145}}) {
        glowtest::initWithShape(c.T);
        const int w = 3;
        const Image src = colourtest::uniformImage(w, c.h, 30000, 40000, 20000);
        for (const char* name : kEleven) {
            auto p = activeParams(name);
            const Image dst = runOn(name, w, c.h, src, p.get());
            for (int y = 0; y < c.h; ++y)
                ASSERT_NE(px(const_cast<Image&>(dst), w, 0, y)[0], 0xABCD) << name << " row " << y;
        }
    }
}

TEST_F(GlowLensRobust, SourceReadingKernelsGiveTheSameResultInPlace) {
    const int w = 33, h = 27;
    const Image src = oktest::patternImage(w, h, 53);
    for (const char* name : kEleven) {
        if (!readsSource(name))
            continue;
        for (bool mask : {false, true}) {
            auto p = activeParams(name, mask);
            const Image apart = runOn(name, w, h, src, p.get());
            Image same = src;
            auto q = activeParams(name, mask);
            ASSERT_EQ(MP_RunKernelOnCPU(name, w, h, same.data(), same.data(), 6, 6, q.get(), -1, 0, 1), 0);
            EXPECT_EQ(same, apart) << name << " mask " << mask;
        }
    }
}

TEST_F(GlowLensRobust, RefusedMemoryLeavesTheDestinationUntouched) {
    const int w = 24, h = 18;
    const Image src = oktest::patternImage(w, h, 55);
    const Image before = oktest::patternImage(w, h, 56);
    // Scratch and heap buffers of the kernels themselves (TiltFog and TiltColor need none).
    MP_NoiseTestFailMemory(true);
    for (const char* name : kEleven) {
        const std::string n(name);
        if (n.find("TiltFog") != std::string::npos || n.find("TiltColor") != std::string::npos)
            continue;
        auto p = activeParams(name);
        Image in = src, dst = before;
        EXPECT_EQ(MP_RunKernelOnCPU(name, w, h, in.data(), dst.data(), 6, 6, p.get(), -1, 0, 1), -1) << name;
        EXPECT_EQ(dst, before) << name;
    }
    MP_NoiseTestFailMemory(false);
    // The box blurs' and the swirl's own buffers: the glows and the bokeh fail as a whole. The picture is wide
    // enough and the smoothing high enough that every glow's blur has a radius (and so buffers) to refuse.
    MP_SupportTestFailMemory(true);
    const int ww = 240;
    const Image wideSrc = oktest::patternImage(ww, h, 57);
    const Image wideBefore = oktest::patternImage(ww, h, 58);
    for (const char* name : {"MP_calcPixelSoftContrast", "MP_calcPixelSoftRGBContrast", "MP_calcPixelNeonLight",
                             "MP_calcPixelBokehBlur"}) {
        auto p = activeParams(name);
        if (std::string(name).find("Soft") != std::string::npos)
            p->p[0][0] = 1.0f;
        Image in = wideSrc, dst = wideBefore;
        EXPECT_EQ(MP_RunKernelOnCPU(name, ww, h, in.data(), dst.data(), 6, 6, p.get(), -1, 0, 1), -1) << name;
        EXPECT_EQ(dst, wideBefore) << name;
    }
}

namespace {
using oktest::abortOnReport;
} // namespace

TEST_F(GlowLensRobust, AbortKeepsTheDestination) {
    glowtest::initWithShape(1);
    const int w = 6, h = 700;
    const Image src = oktest::patternImage(w, h, 57);
    const Image before = oktest::patternImage(w, h, 58);
    for (const char* name : {"MP_calcPixelErode", "MP_calcPixelDilate", "MP_calcPixelDoppler",
                             "MP_calcPixelRemoveArtifacts", "MP_calcPixelBokehBlur", "MP_calcPixelTiltShift"}) {
        auto p = activeParams(name);
        Image in = src, dst = before;
        MP_SetProgressHook(abortOnReport);
        EXPECT_EQ(MP_RunKernelOnCPU(name, w, h, in.data(), dst.data(), 6, 6, p.get(), 0, 0, 1), 0) << name;
        MP_SetProgressHook(nullptr);
        EXPECT_EQ(MP_UI_GetAbort(), 1) << name;
        MP_UI_SetAbort(0);
        EXPECT_EQ(dst, before) << name;
    }
}

TEST_F(GlowLensRobust, BadSlotValuesGiveFiniteOutput) {
    const int w = 20, h = 16;
    const Image src = oktest::patternImage(w, h, 59);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 5.0f, -3.0f};
    // "Typ" runs from slot 68 to slot 99 and no further: with shapes in both end slots every value runs.
    glowtest::putShape(64, 64, true, 99);
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        for (const char* name : kEleven) {
            const int layer = glowtest::layerSlot(name);
            for (float v : bad)
                for (int slot = 0; slot < layer; ++slot) {
                    auto p = activeParams(name, true);
                    const std::string n(name);
                    const bool curve = slot == 2 && (n.find("Soft") != std::string::npos ||
                                                     n.find("Erode") != std::string::npos ||
                                                     n.find("Dilate") != std::string::npos ||
                                                     n.find("Doppler") != std::string::npos);
                    if (curve)
                        continue;
                    // The slider float and the colour and line floats of the slot.
                    for (int k = 0; k < 5; ++k)
                        p->p[slot][k] = v;
                    int r = 0;
                    runOn(name, w, h, src, p.get(), &r);
                    EXPECT_EQ(r, 0) << name << " slot " << slot << " value " << v;
                }
        }
    }
    glowtest::clearShape(99);
}

TEST_F(GlowLensRobust, RunnerRunsTheElevenOnTheProcessor) {
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    const int w = 40, h = 30;
    const Image src = oktest::patternImage(w, h, 61);
    for (const char* name : kEleven) {
        auto p = activeParams(name);
        Image in = src, dst = readsSource(name) ? Image(src.size()) : src;
        EXPECT_EQ(colourtest::run(name, w, h, in.data(), dst.data(), p.get()), 0) << name;
        EXPECT_NE(dst, src) << name;
        EXPECT_NE(dst, Image(src.size())) << name;
        const std::string n(name);
        const bool device = n.find("Tilt") != std::string::npos;
        EXPECT_EQ(MP_IsCPUOnlyKernel(name) != 0, !device) << name;
    }
}

// The catalogue's rows of the eleven: which run only on the processor, which always see the whole image,
// their margins (the ranked means 10, the bokeh 256, TiltShift the disc of its radius slider like the other
// 500-pixel neighbourhoods, the rest none), the curve slot the runner evaluates and the geometry slot.
TEST_F(GlowLensRobust, CatalogueRowsOfTheEleven) {
    struct Row {
        const char* name;
        bool cpuOnly, whole;
        int margin; // -1: as LocalContrast's for the same record
        int spline, geometry;
    };
    const Row rows[] = {
        {"MP_calcPixelErode", true, false, 10, 2, 4},
        {"MP_calcPixelDilate", true, false, 10, 2, 4},
        {"MP_calcPixelDoppler", true, false, 10, 2, 4},
        {"MP_calcPixelRemoveArtifacts", true, false, 0, -1, 4},
        {"MP_calcPixelSoftContrast", true, false, 0, 2, 4},
        {"MP_calcPixelSoftRGBContrast", true, false, 0, 2, 4},
        {"MP_calcPixelNeonLight", true, false, 0, -1, 5},
        {"MP_calcPixelTiltShift", false, true, -1, -1, 5},
        {"MP_calcPixelTiltFog", false, true, 0, -1, 6},
        {"MP_calcPixelTiltColor", false, true, 0, -1, 5},
        {"MP_calcPixelBokehBlur", true, false, 256, -1, 7},
    };
    for (const Row& r : rows) {
        auto p = activeParams(r.name);
        p->p[0][0] = 0.3f;
        EXPECT_EQ(MP_IsCPUOnlyKernel(r.name) != 0, r.cpuOnly) << r.name;
        EXPECT_EQ(MP_IsGeometryKernel(r.name), r.whole) << r.name;
        const int margin = r.margin >= 0 ? r.margin : MP_GetKernelMargin("MP_calcPixelLocalContrast", p.get());
        EXPECT_GT(margin + (r.margin == 0 ? 1 : 0), 0) << r.name;
        EXPECT_EQ(MP_GetKernelMargin(r.name, p.get()), margin) << r.name;
        EXPECT_EQ(MP_GetSplineSlot(r.name), r.spline) << r.name;
        EXPECT_EQ(MP_GetGeometrySlot(r.name), r.geometry) << r.name;
    }
}
