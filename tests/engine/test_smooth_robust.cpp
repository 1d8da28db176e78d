// The denoise and smoothing kernels as a family: windows without a sample, refused memory, abort, bad slot
// values, leftovers of earlier runs, task counts, tall pictures and in-place runs.
#include "test_smooth_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_layer.h"
#include "engine/mp_progress.h"

#include <gtest/gtest.h>

using namespace smoothtest;

namespace {
// Runs the smoothing kernels through cpu() on small generated pictures and compares the
// destination with a known image: the round-tripped source, a prefilled pattern or the result of
// another run. Parameters come from defaults(), or from masked() where mask and layer handling
// must take part. The failure switches, panorama mode, abort flag and progress hook live outside
// the fixture and outlast a run, so tests set them just before the calls they concern and TearDown
// puts them back. SetUp starts the engine with 2 tasks, and tests that depend on another count
// call initEngine again.
class SmoothRobust : public testing::Test {
protected:
    void SetUp() override { colourtest::initEngine(2); }
    // Runs even when an ASSERT leaves a test body early, so no switch, hook or mode set there
    // reaches the next test.
    void TearDown() override {
        MP_NoiseTestFailMemory(false);
        MP_DeNoiseIterativeTestFailVarianceScratch(false);
        MP_TestFailGeometryAllocation(false);
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
    }
};

// The defaults with a soft centre mask and layer "screen" at 70 %, so the full row task runs.
std::unique_ptr<Params> masked(const Kernel& k, float r) {
    auto p = defaults(k.name, r);
    setLayer(*p, k.layer, 9, 70);
    colourtest::setMask(*p, k.geometry, 0, colourtest::kCentreMask);
    return p;
}

using oktest::abortOnReport;

// Works on a copy of src, so two calls with the same picture start from equal input. The check is
// an EXPECT because ASSERT macros cannot be used in a function that returns a value.
Image runCpuSame(const char* name, int w, int h, const Image& src, Params* p) {
    Image in = src, dst(src.size());
    EXPECT_EQ(cpu(name, w, h, in, dst, p), 0) << name;
    return dst;
}
} // namespace

TEST_F(SmoothRobust, WindowsWithoutASampleKeepTheSource) {
    // Loop step 4 at radius 1: the lattice holds only ky = -1 and kx = -1, so row 0 and column 0 see nothing.
    const int w = 23, h = 17;
    const Image src = oktest::patternImage(w, h, 21);
    // A pixel without samples still passes through the kernel's conversions, so it is compared
    // with the round-tripped source and not with the raw values.
    const Image ref = roundTripped(src);
    for (const std::string& name : familyNames())
        for (bool withMask : {false, true}) {
            // The full row task with a mask of weight 1 everywhere, or the fast one.
            auto p = defaults(name, 0.001f);
            if (withMask)
                colourtest::setMask(*p, kernel(name).geometry, 0, colourtest::kUnitMask);
            // With offsets of -1 only, pixel (5,3) samples (4,2), while (5,0) would need row -1
            // and (0,3) would need column -1.
            p->loopstep = 4;
            Image in = src, dst(src.size());
            ASSERT_EQ(cpu(name.c_str(), w, h, in, dst, p.get()), 0);
            bool edgesKept = true;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    edgesKept = edgesKept && dst[3 * x + c] == ref[3 * x + c];
            for (int y = 0; y < h; ++y)
                for (int c = 0; c < 3; ++c)
                    edgesKept = edgesKept && dst[3 * static_cast<size_t>(y) * w + c] == ref[3 * static_cast<size_t>(y) * w + c];
            EXPECT_TRUE(edgesKept) << name << " mask " << withMask;
            // The rest of the picture must change, otherwise a kernel that merely copies its
            // source would pass the edge check.
            EXPECT_NE(dst, ref) << name << " mask " << withMask;
        }
    // A picture narrower than the step: every pixel of column 0 keeps its value also on its own.
    const Image narrow = oktest::patternImage(1, 9, 22);
    for (const std::string& name : familyNames()) {
        auto p = defaults(name, 0.001f);
        p->loopstep = 4;
        Image in = narrow, dst(narrow.size());
        ASSERT_EQ(cpu(name.c_str(), 1, 9, in, dst, p.get()), 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dst[c], roundTrip(narrow[c])) << name;
    }
}

TEST_F(SmoothRobust, RefusedMemoryLeavesTheDestinationUntouched) {
    const int w = 20, h = 16;
    const Image src = oktest::patternImage(w, h, 1);
    // Differs from src, so a copied source shows up just as a partly written result does.
    const Image before = oktest::patternImage(w, h, 2);
    for (const Kernel& k : kernels()) {
        MP_NoiseTestFailMemory(true);
        Image in = src, dst = before;
        auto p = masked(k, 0.02f);
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), -1) << k.name;
        EXPECT_EQ(dst, before) << k.name;
        MP_NoiseTestFailMemory(false);
        // Mask buffers that cannot be had fail the run the same way.
        MP_FreeGeometryBuffers();
        // The buffers are released first because ones kept from the preceding run could be reused
        // without any allocation to refuse.
        MP_TestFailGeometryAllocation(true);
        // Refilled so that this check does not depend on what the first refused run left behind.
        dst = before;
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), -1) << k.name;
        EXPECT_EQ(dst, before) << k.name;
        MP_TestFailGeometryAllocation(false);
    }
    // The iterative denoiser's variance pass is refused its scratch after the heap buffer was taken.
    MP_DeNoiseIterativeTestFailVarianceScratch(true);
    // In the in-place pass dst is also the source, so the comparison proves that the input
    // survives the failure too. The variance switch is turned off in TearDown.
    for (bool inPlace : {false, true}) {
        Image in = src, dst = before;
        auto p = defaults("MP_calcPixelDeNoiseIterative");
        EXPECT_EQ(cpu("MP_calcPixelDeNoiseIterative", w, h, inPlace ? dst : in, dst, p.get()), -1);
        EXPECT_EQ(dst, before) << inPlace;
        MP_NoiseTestFailMemory(false);
    }
}

TEST_F(SmoothRobust, AbortKeepsTheDestination) {
    const int w = 8, h = 600;
    const Image src = oktest::patternImage(w, h, 3);
    const Image before = oktest::patternImage(w, h, 4);
    for (const Kernel& k : kernels())
        for (bool withMask : {false, true}) {
            Image in = src, dst = before;
            auto p = withMask ? masked(k, 0.01f) : defaults(k.name, 0.01f);
            MP_SetProgressHook(abortOnReport);
            // An aborted run returns 0, unlike refused memory, which returns -1; the abort flag is
            // what tells the caller.
            EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get(), 0), 0) << k.name;
            MP_SetProgressHook(nullptr);
            // Confirms that the hook raised the abort during this run, so the unchanged
            // destination can be put down to it.
            EXPECT_EQ(MP_UI_GetAbort(), 1) << k.name;
            // Cleared before the next kernel, which would otherwise start with the abort already
            // raised.
            MP_UI_SetAbort(0);
            EXPECT_EQ(dst, before) << k.name << " mask " << withMask;
        }
}

TEST_F(SmoothRobust, BadSlotValuesRunCleanWithFiniteOutput) {
    const int w = 19, h = 13;
    const Image src = oktest::patternImage(w, h, 5);
    const float bad[] = {NAN, INFINITY, -INFINITY, 5.0f, -3.0f};
    for (int pano : {0, 1}) {
        // The mode stays at 1 after this loop, so the luminance and slider checks further down run
        // in panorama mode as well.
        MP_UI_SetPanoramaMode(pano);
        for (const Kernel& k : kernels())
            for (float v : bad)
                for (int slot = 0; slot < 4; ++slot)
                    for (int field : {0, 1, 2, 3, 4}) {
                        // Parameters are rebuilt for each run so that exactly one field is bad at
                        // a time: 2 modes, 5 values, 4 slots and 5 fields make 200 runs per
                        // kernel.
                        auto p = masked(k, 0.02f);
                        p->p[slot][field] = v;
                        Image in = src, dst(src.size());
                        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), 0) << k.name << " slot " << slot;
                    }
    }
    // Luminance weights that are negative, sum above 1 or are no number keep every table index in range.
    struct Weights {
        float r, g, b;
    };
    // The sums are 1.5, 9 and NaN, so a table index taken straight from the weighted sum could
    // leave the table at either end or be no number at all.
    for (const Weights& lw : {Weights{-1.0f, 2.0f, 0.5f}, Weights{3.0f, 3.0f, 3.0f}, Weights{NAN, 0.5f, INFINITY}})
        for (const Kernel& k : kernels()) {
            auto p = masked(k, 0.02f);
            p->lumr = lw.r;
            p->lumg = lw.g;
            p->lumb = lw.b;
            Image in = src, dst(src.size());
            EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), 0) << k.name;
        }
    // The edges of the slider range are held: -1 reads as 0 and 2 as 1 on every slider.
    for (const Kernel& k : kernels())
        for (float low : {-1.0f, 2.0f}) {
            auto p = defaults(k.name, 0.02f);
            auto q = defaults(k.name, 0.02f);
            // Only slots below the layer slot are treated as sliders, and the curve slot among
            // them is left at its default.
            for (int slot = 0; slot < k.layer; ++slot)
                if (slot != k.curve)
                    for (int field = 0; field < 5; ++field) {
                        p->p[slot][field] = low;
                        // q holds the limit that p's value should be held to, so both runs must
                        // give identical pictures.
                        q->p[slot][field] = low < 0.0f ? 0.0f : 1.0f;
                    }
            EXPECT_EQ(runCpuSame(k.name, w, h, src, p.get()), runCpuSame(k.name, w, h, src, q.get())) << k.name;
        }
}

TEST_F(SmoothRobust, LeftoversOfEarlierRunsDoNotChangeTheResult) {
    const int w = 30, h = 24;
    const Image src = oktest::patternImage(w, h, 7);
    for (const Kernel& k : kernels()) {
        auto p = defaults(k.name, 0.03f);
        Image in = src, fresh(src.size()), again(src.size());
        ASSERT_EQ(cpu(k.name, w, h, in, fresh, p.get()), 0);
        // NaN spreads through arithmetic, so an entry read before this run has rebuilt it would
        // disturb the result.
        for (size_t i = 0; i < MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE; ++i)
            MP_SpatialWeights[i] = NAN;
        for (float* t : {MP_WorkTableA, MP_WorkTableB, MP_WorkTableC})
            for (size_t i = 0; i < MP_TABLE_SIZE; ++i)
                t[i] = NAN;
        auto q = defaults(k.name, 0.03f);
        // Fills the parameter block's own table with plausible but stale values, 0 to 12
        // repeating, which the kernel has to overwrite before use.
        for (int i = 0; i < MP_KERNEL_LX_SIZE; ++i)
            q->lx[i] = static_cast<int16_t>(i % 13);
        ASSERT_EQ(cpu(k.name, w, h, in, again, q.get()), 0);
        EXPECT_EQ(again, fresh) << k.name;
    }
}

TEST_F(SmoothRobust, TaskCountsTallPicturesAndInPlaceRuns) {
    const int w = 37, h = 150;
    const Image src = oktest::patternImage(w, h, 6);
    for (bool withMask : {false, true})
        for (const Kernel& k : kernels()) {
            Image ref;
            // The count of 1 must come first, since its result is the reference for 2 and 16
            // tasks. The 150 rows do not divide evenly by 16.
            for (int T : {1, 2, 16}) {
                colourtest::initEngine(T);
                auto p = withMask ? masked(k, 0.04f) : defaults(k.name, 0.04f);
                Image dst(src.size()), in = src;
                ASSERT_EQ(cpu(k.name, w, h, in, dst, p.get()), 0);
                if (T == 1)
                    ref = dst;
                else
                    EXPECT_EQ(dst, ref) << k.name << " T " << T << " mask " << withMask;
            }
            // Guards against a kernel that changes nothing, for which all the comparisons here
            // would hold trivially.
            EXPECT_NE(ref, roundTripped(src)) << k.name;
            auto p = withMask ? masked(k, 0.04f) : defaults(k.name, 0.04f);
            Image same = src;
            // Source and destination are one buffer, still with 16 tasks. Matching ref means that
            // neighbours were read with their original values, not ones already filtered.
            ASSERT_EQ(cpu(k.name, w, h, same, same, p.get()), 0);
            EXPECT_EQ(same, ref) << k.name << " in place, mask " << withMask;
        }
    // Every row is written whatever the split of rows into batches and slices.
    struct Tall {
        int height, tasks;
    };
    // Each height leaves rows over after 384 per task: 4 * 384 + 1, 8 * 384 + 2 and 16 * 384 + 1.
    for (const Tall& t : {Tall{1537, 4}, Tall{3074, 8}, Tall{6145, 16}}) {
        colourtest::initEngine(t.tasks);
        const Image tall = oktest::patternImage(2, t.height, 9);
        for (const Kernel& k : kernels()) {
            auto p = defaults(k.name, 0.004f);
            // The destination is prefilled with a marker value so that a skipped row can be
            // recognised.
            Image in = tall, dst(tall.size(), 0xABCD);
            ASSERT_EQ(cpu(k.name, 2, t.height, in, dst, p.get()), 0);
            int unwritten = 0;
            for (int y = 0; y < t.height; ++y)
                unwritten += dst[6 * static_cast<size_t>(y)] == 0xABCD && dst[6 * static_cast<size_t>(y) + 1] == 0xABCD;
            EXPECT_EQ(unwritten, 0) << k.name << " height " << t.height;
        }
    }
}
