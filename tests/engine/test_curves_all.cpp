// All 27 tone and detail kernels through the kernel runner: equal results for 1, 2 and 16 tasks, in place
// against separate buffers, the timing line, out-of-range sliders, failed memory, aborts and row coverage.
#include "engine/mp_kernels.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "test_bwpoint_support.h"

#include <algorithm>
#include <string>

using namespace tonetest;

namespace {

// One row per kernel for the tests below. The slots are indexes into the parameter record's p
// array, and -1 makes controls() skip that set-up. The scratch flag decides whether
// FailedMemoryLeavesEverythingUntouched tries a failed scratch request on the kernel.
struct Kernel {
    const char* name;
    int layerSlot;    // -1: none
    int curveSlot;    // -1: none
    bool scratch;     // asks for memory of its own
};

// The order matters in one place: the abort test takes the pre-pass by position as kKernels[22]. A
// row inserted or removed above it shifts that index, while the other tests walk the whole table
// or search by name.
const Kernel kKernels[] = {
    {"MP_calcPixelEnhance", 4, 3, true},           {"MP_calcPixelColorEnhance", 4, -1, true},
    {"MP_calcPixelArtworkEnhance", 2, -1, true},   {"MP_calcPixelOilpaint", 1, -1, true},
    {"MP_calcPixelbwpoint", -1, -1, true},         {"MP_calcPixelmanualbwpoint", 2, -1, true},
    {"MP_calcPixelautomaticbwpoint", 0, -1, true}, {"MP_calcPixelManualRGBpoint", 6, -1, true},
    {"MP_calcPixelpercentbwpoint", 3, -1, false},  {"MP_calcPixelSyntheticExposePicture", -1, -1, false},
    {"MP_calcPixelReExposePicture", -1, -1, true}, {"MP_calcPixelGradationLagrange", 1, 0, true},
    {"MP_calcPixelBasicTools", 4, 3, false},       {"MP_calcPixelPosterize", 1, -1, false},
    {"MP_calcPixelLightShadow", 4, -1, false},     {"MP_calcPixelColorLightShadow", 2, -1, false},
    {"MP_calcPixelWhitebalance", 1, -1, false},    {"MP_calcPixelBleachBypass", 3, 2, false},
    {"MP_calcPixelSinCity", 2, 0, false},          {"MP_calcPixelInvSinCity", 2, 0, false},
    {"MP_calcPixelBlackWhite", 3, 2, true},        {"MP_calcPixelAddGrain", 3, 2, true},
    {"MP_calcPixelCombinedPrePass", -1, -1, true}, {"MP_calcPixelVignette", 5, -1, false},
    {"MP_calcPixelCenterLight", 4, -1, false},     {"MP_calcPixelLensCorrection", 2, -1, true},
    {"MP_calcPixelChromaticMove", 5, -1, true},
};

// Non-neutral controls: sliders spread over 0.2..0.7, positions and colours inside, a curve with a bump,
// the layer slot at normal 100 % (fast task) or at the given opacity (full task).
std::unique_ptr<Params> controls(const Kernel& k, float opacity = 100.0f, float lo = -1.0f, float hi = -1.0f) {
    auto p = params();
    p->unit_kernel_multiplier = 0.02f;
    p->cpu_loopstep_mulitplier = 14.0f;
    p->lummin = 0.1f;
    p->lummax = 0.85f;
    // With the default range, slot s gets 0.2 + 0.07 * s as its first value: 0.2 for slot 0 and
    // 0.69 for slot 7. The loop covers all eight slots, so the special set-ups have to come after
    // it or their values would be overwritten.
    for (int s = 0; s < 8; ++s) {
        p->p[s][0] = lo >= -0.5f ? (s % 2 ? hi : lo) : 0.2f + 0.07f * static_cast<float>(s);
        p->p[s][1] = lo >= -0.5f ? hi : 0.45f;
        p->p[s][2] = 0.7f;
        p->p[s][3] = 0.5f;
        p->p[s][4] = 0.3f;
    }
    // A plain diagonal is the neutral curve for the runner, so one value is moved to 0.55 to make
    // the curve do something.
    if (k.curveSlot >= 0) {
        diagonalCurve(p.get(), k.curveSlot);
        p->p[k.curveSlot][5] = 0.55f;
    }
    // The opacity takes effect only here. Kernels without a layer slot get the same record at 100
    // and at 70.
    if (k.layerSlot >= 0)
        layer(p.get(), k.layerSlot, 0.0f, opacity);
    if (std::string(k.name) == "MP_calcPixelCombinedPrePass") {
        p->p[0][0] = 0.5f;
        p->p[1][0] = 1.0f;
        p->p[2][0] = 0.9f;
        p->p[2][1] = 1.0f;
        p->p[2][2] = 1.1f;
        // i % 4 == 0 holds for 0, 4 and 8, the diagonal of a 3x3 matrix, so slots 3 and 4 each
        // hold an identity.
        for (int i = 0; i < 9; ++i)
            p->p[3][i] = p->p[4][i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }
    return p;
}

class AllToneKernels : public ToneKernel {};

// The output over a destination filled with `fill`; two fills that give the same output show that every
// value was written.
std::vector<uint16_t> runFill(const char* name, int w, int h, const std::vector<uint16_t>& src, Params* p,
                              uint16_t fill) {
    std::vector<uint16_t> in = src, out(src.size(), fill);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(run(name, w, h, in.data(), out.data(), p), 0) << name;
    return out;
}

TEST_F(AllToneKernels, EqualForAnyTaskCountAndInPlace) {
    const int w = 37, h = 150;
    const auto src = oktest::patternImage(w, h, 7);
    for (const Kernel& k : kKernels)
        for (float opacity : {100.0f, 70.0f}) {
            // Filled by the first pass, the one with a single task, so the runs with 2 and 16
            // tasks are compared with the undivided result.
            std::vector<uint16_t> reference;
            for (int tasks : {1, 2, 16}) {
                setTasks(tasks);
                // A fresh record for each task count, so nothing a run may leave in it reaches the
                // next count.
                auto p = controls(k, opacity);
                const auto out = runFill(k.name, w, h, src, p.get(), 0);
                if (tasks == 1) {
                    // A value the kernel skips would be 0 in the first output and 65535 in this
                    // one, so the comparison fails on it.
                    ASSERT_EQ(runFill(k.name, w, h, src, p.get(), 0xFFFF), out) << k.name << " left pixels unwritten";
                }
                if (reference.empty())
                    reference = out;
                else
                    ASSERT_EQ(out, reference) << k.name << " with " << tasks << " tasks, opacity " << opacity;
            }
            // The task count is still 16 from the loop, so this compares a divided run on one
            // shared buffer with the single-task run on separate buffers.
            auto p = controls(k, opacity);
            std::vector<uint16_t> img = src;
            ASSERT_EQ(run(k.name, w, h, img.data(), img.data(), p.get()), 0);
            EXPECT_EQ(img, reference) << k.name << " in place, opacity " << opacity;
        }
}

TEST_F(AllToneKernels, TimingLineNamesTheCPU) {
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    const auto src = oktest::patternImage(8, 6);
    for (const Kernel& k : kKernels) {
        auto p = controls(k);
        // The log is on only around the captured call and goes off before the check, so a failed
        // expectation can't leave it on for the next kernel.
        MP_UI_SetTimingLog(1);
        testing::internal::CaptureStdout();
        runCopy(k.name, 8, 6, src, p.get());
        const std::string out = oktest::stripCR(testing::internal::GetCapturedStdout());
        MP_UI_SetTimingLog(0);
        // The search is for a substring such as " ms MP_calcPixelPosterize/CPU/komplett(", so the
        // measured time before it and the text after the bracket may vary.
        EXPECT_NE(out.find(std::string(" ms ") + k.name + "/CPU/komplett("), std::string::npos) << out;
    }
}

// Values of damaged preset files: every slider -1 or 2, a curve with two equal inner knots.
TEST_F(AllToneKernels, OutOfRangeSlidersRunToCompletion) {
    const auto src = oktest::patternImage(23, 19, 3);
    for (const Kernel& k : kKernels)
        for (auto [lo, hi] : {std::pair{-1.0f, 2.0f}, std::pair{2.0f, -1.0f}}) {
            auto p = controls(k, 100.0f, lo, hi);
            p->unit_kernel_multiplier = 0.002f;
            if (k.curveSlot >= 0) {
                diagonalCurve(p.get(), k.curveSlot);
                p->p[k.curveSlot][4] = p->p[k.curveSlot][6] = 0.5f;
            }
            if (k.layerSlot >= 0)
                layer(p.get(), k.layerSlot, 0.0f, 100.0f);
            for (bool panorama : {false, true}) {
                MP_UI_SetPanoramaMode(panorama);
                std::vector<uint16_t> out(src.size(), kSentinel), in = src;
                // The kernel is called directly, and only its return code is checked. No pixel
                // values are laid down for such sliders.
                EXPECT_EQ(MP_FindKernel(k.name)(23, 19, in.data(), out.data(), 6, 6, p.get()), 0) << k.name << lo;
            }
        }
}

// A failed request for memory or for the local-mask buffers: -1, the destination bit-identical and the
// record as the caller passed it.
TEST_F(AllToneKernels, FailedMemoryLeavesEverythingUntouched) {
    const auto src = oktest::patternImage(11, 9);
    for (const Kernel& k : kKernels)
        for (int what : {0, 1}) {
            const bool geometry = what == 1;
            // Each failure is tried only where the table says the kernel makes that request.
            // MP_calcPixelSyntheticExposePicture has neither scratch memory nor a layer slot, so
            // both passes skip it.
            if ((!geometry && !k.scratch) || (geometry && k.layerSlot < 0))
                continue;
            auto p = controls(k);
            Params before;
            // Copied as raw bytes because the later memcmp also sees padding, which a plain struct
            // assignment need not preserve.
            std::memcpy(&before, p.get(), sizeof(Params));
            // Exactly one of the two switches is on in each pass, so a result of -1 can be tied to
            // that request.
            MP_TestFailToneScratch(!geometry);
            MP_TestFailGeometryAllocation(geometry);
            std::vector<uint16_t> in = src, out(src.size(), kSentinel);
            const int r = MP_FindKernel(k.name)(11, 9, in.data(), out.data(), 6, 6, p.get());
            MP_TestFailToneScratch(false);
            MP_TestFailGeometryAllocation(false);
            EXPECT_EQ(r, -1) << k.name << (geometry ? " masks" : " scratch");
            EXPECT_EQ(out, std::vector<uint16_t>(src.size(), kSentinel)) << k.name;
            EXPECT_EQ(in, src) << k.name;
            // The record is compared in the scratch pass only; the mask pass checks the return
            // code and both buffers.
            if (!geometry) {
                EXPECT_EQ(std::memcmp(&before, p.get(), sizeof(Params)), 0) << k.name;
            }
        }
}

// Used as a progress hook: the first progress report of a running kernel sets the abort flag, so
// the abort arrives after the kernel has started.
void abortNow(int, float) { MP_UI_SetAbort(1); }

// After an abort the kernels that assemble their result in scratch memory copy nothing.
TEST_F(AllToneKernels, AbortLeavesTheDestinationOfScratchKernels) {
    setTasks(1);
    const auto src = oktest::patternImage(9, 200);
    for (const char* name : {"MP_calcPixelOilpaint", "MP_calcPixelLensCorrection", "MP_calcPixelColorEnhance"}) {
        // The iterator is dereferenced at once, so each name in the list must also be a row of
        // kKernels.
        const Kernel& k = *std::find_if(std::begin(kKernels), std::end(kKernels),
                                        [&](const Kernel& e) { return std::string(e.name) == name; });
        auto p = controls(k);
        const MP_ProgressHook previous = MP_SetProgressHook(abortNow);
        std::vector<uint16_t> in = src, out(src.size(), kSentinel);
        OpenCLManager::instance()->executeKernel(name, 9, 200, in.data(), out.data(), 6, 6, p.get(), 0, 0.0f, 1.0f);
        // The hook and the abort flag outlive the call. Both are put back before the check, or the
        // next kernel would start already aborted.
        MP_SetProgressHook(previous);
        MP_UI_SetAbort(0);
        EXPECT_EQ(out, std::vector<uint16_t>(src.size(), kSentinel)) << name;
    }
    // The pre-pass reports no progress: an abort already set keeps every task from starting.
    auto p = controls(kKernels[22]);
    MP_UI_SetAbort(1);
    std::vector<uint16_t> in = src, out(src.size(), kSentinel);
    // An aborted kernel still returns 0, so that code alone doesn't show that the destination was
    // written.
    EXPECT_EQ(MP_FindKernel("MP_calcPixelCombinedPrePass")(9, 200, in.data(), out.data(), 6, 6, p.get()), 0);
    MP_UI_SetAbort(0);
    EXPECT_EQ(out, std::vector<uint16_t>(src.size(), kSentinel));
}

TEST_F(AllToneKernels, EveryRowIsWrittenForAnyHeight) {
    const struct {
        int height, tasks;
    } cases[] = {{1537, 4}, {3074, 8}, {6145, 16}, {1, 4}};
    // The heights don't divide evenly among the tasks: 1537 = 4 * 384 + 1, 3074 = 8 * 384 + 2 and
    // 6145 = 16 * 384 + 1. The last case has fewer rows than tasks. A split that drops the
    // remainder would leave the last rows unwritten.
    for (const char* name : {"MP_calcPixelGradationLagrange", "MP_calcPixelbwpoint", "MP_calcPixelCombinedPrePass"}) {
        const Kernel& k = *std::find_if(std::begin(kKernels), std::end(kKernels),
                                        [&](const Kernel& e) { return std::string(e.name) == name; });
        for (const auto& c : cases) {
            const auto src = oktest::patternImage(2, c.height, 5);
            setTasks(1);
            auto p = controls(k);
            const auto one = runCopy(name, 2, c.height, src, p.get());
            setTasks(c.tasks);
            const auto many = runFill(name, 2, c.height, src, p.get(), 0);
            // The two fills reveal rows no task wrote; the comparison with the single-task run
            // then reveals rows that were written with wrong values.
            ASSERT_EQ(runFill(name, 2, c.height, src, p.get(), 0xFFFF), many) << name << " " << c.height;
            ASSERT_EQ(many, one) << name << " " << c.height;
        }
    }
}

} // namespace
