// The noise kernels as a family: memory failures, abort, bad slider values, thread-count independence,
// leftovers of earlier runs and the kernel runner.
#include "test_noise_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <gtest/gtest.h>

using namespace noisetest;

namespace {
// The names double as keys for activeParams, which picks the curve, layer and geometry slots from
// parts of the name. A kernel added here needs a matching branch there or must fit the default
// slots 1, 2 and 3.
const char* const kKernels[] = {
    "MP_calcPixelLocalContrast", "MP_calcPixelLocalContour",   "MP_calcPixelColorContrast",
    "MP_calcPixelImageBloom",    "MP_calcPixelSharpen",        "MP_calcPixelSubSharpen",
    "MP_calcPixelDeNoiseAverage", "MP_calcPixelSubDeNoiseAverage", "MP_calcPixelDeNoiseMedian",
    "MP_calcPixelDeNoiseHD",     "MP_calcPixelDeNoiseLumHD",   "MP_calcPixelHDSharpen",
    "MP_calcPixelHDLumSharpen",
};

// A record every kernel reads as active: sliders in slots 0 and 1, curves at 1 in slots 1 to 3 beyond the
// sliders, normal layers, and a soft mask in the geometry slot (2 to 5 by kernel).
std::unique_ptr<Params> activeParams(const char* name, float s0 = 0.3f, float s1 = 0.7f, bool mask = false) {
    auto p = params();
    const std::string n(name);
    int curve = 1, layer = 2, geometry = 3;
    // The first match wins. "HD" catches the four HD names, "Sub" catches SubSharpen and
    // SubDeNoiseAverage, while Sharpen, DeNoiseAverage and DeNoiseMedian match nothing and keep 1,
    // 2 and 3. Example: MP_calcPixelImageBloom gets curve 3, layer 4 and geometry 5.
    if (n.find("LocalCont") != std::string::npos || n.find("ColorContrast") != std::string::npos)
        curve = 2, layer = 3, geometry = 4;
    else if (n.find("Bloom") != std::string::npos)
        curve = 3, layer = 4, geometry = 5;
    else if (n.find("HD") != std::string::npos)
        curve = 2, layer = 3, geometry = 4;
    else if (n.find("Sub") != std::string::npos)
        curve = -1, layer = -1, geometry = 2;
    // The Sub kernels carry -1 in curve and layer, so neither helper is called for them with a
    // negative slot.
    if (curve >= 0)
        flatCurve(*p, curve, 0.8f);
    if (layer >= 0)
        setLayer(*p, layer, 0, 100);
    // Written after the curve, so p[1][0] holds s1 even for the kernels whose curve slot is 1.
    p->p[0][0] = s0;
    p->p[1][0] = s1;
    if (mask)
        colourtest::setMask(*p, geometry, 0, colourtest::kCentreMask);
    return p;
}

// The switches these tests flip outlive a single test, so TearDown puts them back even when a
// failed ASSERT leaves the test early. Tests that need another count than 2 call initEngine again
// themselves.
class NoiseRobust : public testing::Test {
protected:
    void SetUp() override { colourtest::initEngine(2); }
    void TearDown() override {
        MP_NoiseTestFailMemory(false);
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
        MP_UI_SetCalcForceMode(0);
    }
};
} // namespace

TEST_F(NoiseRobust, MemoryFailureLeavesTheDestinationUntouched) {
    const int w = 20, h = 16;
    Image src = oktest::patternImage(w, h, 1);
    // A different seed from src, so a kernel that copied its input before failing would be noticed
    // too.
    const Image before = oktest::patternImage(w, h, 2);
    MP_NoiseTestFailMemory(true);
    for (const char* name : kKernels) {
        Image dst = before;
        auto p = activeParams(name);
        EXPECT_EQ(cpu(name, w, h, src, dst, p.get()), -1) << name;
        EXPECT_EQ(dst, before) << name;
    }
    // Mask buffers that cannot be had fail the run the same way.
    MP_NoiseTestFailMemory(false);
    // Freed first so that the kernels have to allocate again; buffers still held from an earlier
    // run could serve them without reaching the failing allocation.
    MP_FreeGeometryBuffers();
    MP_TestFailGeometryAllocation(true);
    for (const char* name : kKernels) {
        Image dst = before;
        auto p = activeParams(name);
        EXPECT_EQ(cpu(name, w, h, src, dst, p.get()), -1) << name;
        EXPECT_EQ(dst, before) << name;
    }
    // TearDown does not reset this switch, so the test has to reach this line. The checks above
    // are EXPECTs for that reason: unlike ASSERTs they do not leave the function.
    MP_TestFailGeometryAllocation(false);
}

namespace {
using oktest::abortOnReport;
} // namespace

TEST_F(NoiseRobust, AbortAfterTheFirstBatchKeepsTheDestination) {
    const int w = 8, h = 600;
    Image src = oktest::patternImage(w, h, 3);
    const Image before = oktest::patternImage(w, h, 4);
    for (const char* name : {"MP_calcPixelColorContrast", "MP_calcPixelDeNoiseAverage", "MP_calcPixelImageBloom",
                             "MP_calcPixelSubDeNoiseAverage", "MP_calcPixelDeNoiseMedian"}) {
        Image dst = before;
        auto p = activeParams(name, 0.02f);
        // The hook raises the abort flag when progress is reported, so the run below passes step
        // 0; with the default step of -1 there would be no report and no abort.
        MP_SetProgressHook(abortOnReport);
        // An aborted run still returns 0, so the return value alone does not tell a caller that
        // the destination was not written.
        EXPECT_EQ(cpu(name, w, h, src, dst, p.get(), 0), 0) << name;
        MP_SetProgressHook(nullptr);
        EXPECT_EQ(MP_UI_GetAbort(), 1) << name;
        // Cleared for each kernel: a flag left set could satisfy the next GetAbort check although
        // that kernel's hook never fired.
        MP_UI_SetAbort(0);
        EXPECT_EQ(dst, before) << name;
    }
}

TEST_F(NoiseRobust, BadSlidersAndSmallPanoramaImagesRunClean) {
    Image src = oktest::patternImage(16, 16, 5);
    // Two modes, 13 kernels and 3 x 3 slider pairs make 234 runs. Only the return value is
    // checked, not the pixels.
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        for (const char* name : kKernels)
            for (float s0 : {-1.0f, 3.0f, 1.0f})
                for (float s1 : {-1.0f, 3.0f, 2.0f}) {
                    auto p = activeParams(name, s0, s1, true);
                    Image dst(src.size());
                    EXPECT_EQ(cpu(name, 16, 16, src, dst, p.get()), 0) << name;
                }
    }
    // Non-finite sliders and an absurd radius scale are held too.
    for (const char* name : kKernels) {
        // Panorama mode is still 1 here, left by the last pass of the loop above; TearDown sets it
        // back to 0.
        auto p = activeParams(name, NAN, INFINITY);
        p->unit_kernel_multiplier = 1e30f;
        Image dst(src.size());
        EXPECT_EQ(cpu(name, 16, 16, src, dst, p.get()), 0) << name;
    }
}

TEST_F(NoiseRobust, ResultsDoNotDependOnTheTaskCount) {
    const int w = 37, h = 150;
    const Image src = oktest::patternImage(w, h, 6);
    for (bool mask : {false, true})
        for (const char* name : kKernels) {
            Image ref;
            // 1 must stay first in this list: its result becomes ref, and the runs with 2 and 16
            // must equal it in every value.
            for (int T : {1, 2, 16}) {
                colourtest::initEngine(T);
                auto p = activeParams(name, 0.04f, 0.7f, mask);
                Image dst(src.size()), in = src;
                ASSERT_EQ(cpu(name, w, h, in, dst, p.get()), 0);
                if (T == 1)
                    ref = dst;
                else
                    EXPECT_EQ(dst, ref) << name << " T " << T << " mask " << mask;
            }
            // Equal results would prove little if each run merely handed its input back.
            EXPECT_NE(ref, src) << name;
        }
}

TEST_F(NoiseRobust, LeftoversOfEarlierRunsDoNotChangeTheResult) {
    const int w = 30, h = 24;
    const Image src = oktest::patternImage(w, h, 7);
    for (const char* name : {"MP_calcPixelLocalContrast", "MP_calcPixelColorContrast", "MP_calcPixelImageBloom",
                             "MP_calcPixelLocalContour"}) {
        // The first run gives the reference. Then the shared tables and the record's lx are filled
        // with junk and the same settings run again, so an entry that is read before it is written
        // can show up as a changed pixel.
        auto p = activeParams(name, 0.03f);
        Image fresh(src.size()), again(src.size()), in = src;
        ASSERT_EQ(cpu(name, w, h, in, fresh, p.get()), 0);
        // The entries cycle through 1000000 to 1000006, all exact in float. Uneven junk matters
        // because equal weights could cancel out when a sum is divided by its total weight.
        for (size_t i = 0; i < MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE; ++i)
            MP_SpatialWeights[i] = 1e6f + static_cast<float>(i % 7);
        for (auto& v : MP_WorkTableB)
            v = -3.0f;
        // A new record, since the first run may have written to p. Apart from lx, which gets 0 to
        // 12 in turn, it starts out like the first one.
        auto q = activeParams(name, 0.03f);
        for (int i = 0; i < MP_KERNEL_LX_SIZE; ++i)
            q->lx[i] = static_cast<int16_t>(i % 13);
        ASSERT_EQ(cpu(name, w, h, in, again, q.get()), 0);
        EXPECT_EQ(again, fresh) << name;
    }
}

TEST_F(NoiseRobust, RunnerRunsEveryKernelAndSkipsNeutralOnes) {
    // Keeps the runner on the CPU, so the outcome does not hinge on an OpenCL device.
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    const int w = 24, h = 20;
    const Image src = oktest::patternImage(w, h, 8);
    for (const char* name : kKernels) {
        auto p = activeParams(name, 0.3f, 0.9f);
        p->p[0][0] = std::string(name).find("Sub") != std::string::npos ? 0.8f : 0.3f;
        Image in = src, dst(src.size());
        EXPECT_EQ(colourtest::run(name, w, h, in.data(), dst.data(), p.get()), 0) << name;
        EXPECT_NE(dst, Image(src.size())) << name << " wrote nothing";
    }
    // A skipped kernel returns 0 and writes nothing, so the destination starts as a pattern of its
    // own: zeros or a copy of the source would both be noticed.
    const Image before = oktest::patternImage(w, h, 9);
    {
        auto p = activeParams("MP_calcPixelSharpen", 0.0f);
        Image in = src, dst = before;
        EXPECT_EQ(colourtest::run("MP_calcPixelSharpen", w, h, in.data(), dst.data(), p.get()), 0);
        EXPECT_EQ(dst, before);
    }
    {
        // Slot 0 is 0.3 as in the loop above, so it is slot 1 at 0.25 that makes this kernel
        // neutral.
        auto p = activeParams("MP_calcPixelLocalContrast", 0.3f, 0.25f);
        Image in = src, dst = before;
        EXPECT_EQ(colourtest::run("MP_calcPixelLocalContrast", w, h, in.data(), dst.data(), p.get()), 0);
        EXPECT_EQ(dst, before);
    }
}

TEST_F(NoiseRobust, ProgressCadencesOfTheKernels) {
    struct Case {
        const char* name;
        int threads, width, height;
        // Becomes s1 in slot 1 of the record. For the HD kernels 0.3 and 0.7 lie on either side of
        // the qi limit of 5 at which the cadence changes.
        float quality;
        // Reports expected with step 4. Five batches are numbered 0 to 4, so a report on every
        // fourth gives batches 0 and 4, which is 2; a wider spacing leaves batch 0 alone, which is
        // 1.
        size_t reports;
    };
    const Case cases[] = {
        {"MP_calcPixelSharpen", 1, 4, 320, 0.3f, 1},            // 5 batches, only batch 0
        {"MP_calcPixelSubSharpen", 1, 4, 320, 0.3f, 1},
        {"MP_calcPixelSubDeNoiseAverage", 1, 4, 320, 0.3f, 1},
        {"MP_calcPixelDeNoiseMedian", 1, 4, 320, 0.3f, 1},
        {"MP_calcPixelDeNoiseAverage", 1, 4, 320, 0.3f, 2},     // batches 0 and 4
        {"MP_calcPixelLocalContrast", 1, 4, 320, 0.3f, 5},      // every batch
        {"MP_calcPixelDeNoiseHD", 4, 4, 400, 0.3f, 2},          // 6 batches, qi < 5: 0 and 4
        {"MP_calcPixelHDSharpen", 4, 4, 400, 0.7f, 6},          // qi >= 5: every batch
        {"MP_calcPixelDeNoiseLumHD", 8, 100, 4, 0.3f, 1},       // one strip
    };
    for (const auto& c : cases) {
        colourtest::initEngine(c.threads);
        Image src = oktest::patternImage(c.width, c.height, 1), dst(src.size());
        auto p = activeParams(c.name, 0.02f, c.quality);
        {
            // The block ends this recorder before the silent one is built, so the two never
            // overlap.
            oktest::ProgressRecorder rec;
            ASSERT_EQ(cpu(c.name, c.width, c.height, src, dst, p.get(), 4), 0);
            EXPECT_EQ(rec.calls().size(), c.reports) << c.name;
        }
        oktest::ProgressRecorder silent;
        auto q = activeParams(c.name, 0.02f, c.quality);
        // Step -1 switches reporting off altogether, even for batch 0.
        ASSERT_EQ(cpu(c.name, c.width, c.height, src, dst, q.get(), -1), 0);
        EXPECT_TRUE(silent.calls().empty()) << c.name;
    }
}
