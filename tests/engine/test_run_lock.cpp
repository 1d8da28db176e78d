// The engine's run lock: a kernel run, the mask view, the scratch buffer and the other holders of shared
// engine state take turns across threads, while the tasks of one run still run side by side; and on one
// thread, a run started inside another's progress report leaves the running one intact.
#include "engine/image/mp_view.h"
#include "engine/mp_greyconvert.h"
#include "engine/mp_kernels.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/engine_fixtures.h"
#include "test_opencl_support.h"
#include "test_texture_support.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using oktest::zeroParams;

// Every run on the CPU, without timing lines.
class RunLock : public ::testing::Test {
  protected:
    void SetUp() override {
        oktest::initEngine(4);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        MP_UI_SetTimingLog(0);
    }
    void TearDown() override {
        MP_SetProgressHook(nullptr);
        MP_UI_SetTimingLog(1);
    }
};

// One local mask of 8 floats at `index` of a geometry slot.
void mask(float* slot, int index, float kind, float halfWidth, float halfHeight, float edge, float shape,
          float intensity, float cx, float cy) {
    float* g = slot + 8 * index;
    const float v[8] = {kind, halfWidth, halfHeight, edge, shape, intensity, cx, cy};
    std::copy(v, v + 8, g);
}

// A tone curve (slot 0) at full opacity (layer slot 1) under one soft additive mask (geometry slot 2).
std::unique_ptr<Params> maskedGradation() {
    auto p = zeroParams();
    p->kernel_exponent = 4.0f;
    p->previewscalingfactor = 1.0f;
    p->lumr = p->lumb = 0.3333f;
    p->lumg = 0.3334f;
    const float curve[12] = {0.0f, 0.1f, 0.25f, 0.45f, 0.5f, 0.7f, 0.75f, 0.85f, 0.9f, 0.95f, 1.0f, 1.0f};
    std::copy(curve, curve + 12, p->p[0]);
    p->p[1][0] = 0.0f;
    p->p[1][1] = 100.0f;
    mask(p->p[2], 0, 1.0f, 0.35f, 0.4f, 0.5f, 0.5f, 0.9f, 0.45f, 0.55f);
    return p;
}

int runGradation(const std::vector<uint16_t>& src, std::vector<uint16_t>& dst, int w, int h) {
    auto p = maskedGradation();
    return OpenCLManager::instance()->executeKernel("MP_calcPixelGradationLagrange", w, h,
                                                    const_cast<uint16_t*>(src.data()), dst.data(), 6, 6,
                                                    p.get(), -1, 0.0f, 0.0f, true, true);
}

// The overlay of three masks, one of them subtractive, over a picture larger than the kernel's image.
struct MaskView {
    static constexpr int kLabelW = 640, kLabelH = 480, kImageW = 800, kImageH = 600;
    std::vector<uint16_t> image = oktest::patternImage(kImageW, kImageH, 41);
    std::vector<float> slot = std::vector<float>(MP_MAX_PARAMETERSETS, 0.0f);
    MaskView() {
        mask(slot.data(), 0, 1.0f, 0.6f, 0.3f, 0.2f, 0.8f, 1.0f, 0.3f, 0.3f);
        mask(slot.data(), 1, 1.0f, 0.2f, 0.5f, 0.7f, 0.3f, 0.8f, 0.7f, 0.6f);
        mask(slot.data(), 2, 2.0f, 0.1f, 0.1f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f);
    }
    std::vector<uint32_t> draw() const {
        std::vector<uint32_t> out(static_cast<size_t>(kLabelW) * kLabelH, 0);
        MP_UI_GeometryView(kLabelW, kLabelH, out.data(), kImageW, kImageH, image.data(), slot.data(),
                           MP_MAX_PARAMETERSETS, 0.6f);
        return out;
    }
};

TEST_F(RunLock, MaskViewOnAnotherThreadLeavesAMaskedRunAsItWouldBeAlone) {
    const int w = 200, h = 150, rounds = 30;
    const auto src = oktest::patternImage(w, h, 17);
    std::vector<uint16_t> alone(src.size(), 0);
    ASSERT_EQ(runGradation(src, alone, w, h), 0);
    ASSERT_NE(alone, src);
    // The mask leaves the corners as they were: the run really is masked.
    EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + 3, src.begin()));
    const MaskView view;
    const std::vector<uint32_t> viewAlone = view.draw();

    std::atomic<bool> go{false};
    std::atomic<int> wrongRuns{0}, wrongViews{0};
    std::thread kernelThread([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < rounds; ++i) {
            std::vector<uint16_t> dst(src.size(), 0);
            if (runGradation(src, dst, w, h) != 0 || dst != alone)
                ++wrongRuns;
        }
    });
    std::thread viewThread([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < rounds; ++i)
            if (view.draw() != viewAlone)
                ++wrongViews;
    });
    go = true;
    kernelThread.join();
    viewThread.join();
    EXPECT_EQ(wrongRuns.load(), 0);
    EXPECT_EQ(wrongViews.load(), 0);
}

TEST_F(RunLock, FreeingTheScratchBufferDuringYFlipLeavesTheResult) {
    const int w = 300, h = 700, rounds = 30;
    const auto src = oktest::patternImage(w, h, 23);
    const auto expected = oktest::mirrorRows(src, w, h);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread freer([&] {
        while (!done.load()) {
            MP_FreeScratchBuffer();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        std::vector<uint16_t> dst(src.size(), 0);
        auto p = zeroParams();
        // Both entries: the kernel runner and the CPU dispatch.
        const int result =
            i % 2 == 0 ? OpenCLManager::instance()->executeKernel("MP_calcPixelYFlip", w, h,
                                                                  const_cast<uint16_t*>(src.data()),
                                                                  dst.data(), 6, 6, p.get(), -1, 0, 0, true, true)
                       : MP_RunKernelOnCPU("MP_calcPixelYFlip", w, h, const_cast<uint16_t*>(src.data()),
                                           dst.data(), 6, 6, p.get(), -1, 0.0f, 1.0f);
        if (result != 0 || dst != expected)
            ++wrong;
    }
    done = true;
    freer.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Inside a run (the first progress report of YFlip) another thread asks to free the scratch buffer; the run
// goes on for a while and the request must still be waiting when it looks.
std::atomic<bool> g_freed{false};
std::atomic<int> g_freedDuringRun{-1};
std::unique_ptr<std::thread> g_freer;

void freeFromAnotherThread(int, float) {
    if (g_freer)
        return;
    g_freer = std::make_unique<std::thread>([] {
        MP_FreeScratchBuffer();
        g_freed = true;
    });
    std::this_thread::sleep_for(50ms);
    g_freedDuringRun = g_freed.load() ? 1 : 0;
}

TEST_F(RunLock, FreeingTheScratchBufferWaitsForTheRun) {
    const int w = 64, h = 64 * 4 * 6; // several batches of four tasks
    const auto src = oktest::patternImage(w, h, 5);
    std::vector<uint16_t> dst(src.size(), 0);
    g_freed = false;
    g_freedDuringRun = -1;
    MP_SetProgressHook(&freeFromAnotherThread);
    auto p = zeroParams();
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelYFlip", w, h, const_cast<uint16_t*>(src.data()), dst.data(), 6, 6,
                                p.get(), 0, 0.0f, 1.0f),
              0);
    MP_SetProgressHook(nullptr);
    ASSERT_TRUE(g_freer);
    g_freer->join();
    g_freer.reset();
    EXPECT_EQ(g_freedDuringRun.load(), 0) << "the buffer was freed while the kernel used it";
    EXPECT_TRUE(g_freed.load());
    EXPECT_EQ(MP_GetScratchSize(), 0u);
    EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
}

TEST_F(RunLock, HolderMayReenterAndOtherThreadsWait) {
    const int w = 40, h = 30;
    const auto src = oktest::patternImage(w, h, 3);
    std::vector<uint16_t> dst(src.size(), 0);
    std::atomic<bool> otherGotIt{false};
    std::unique_ptr<std::thread> other;
    EXPECT_FALSE(MP_RunLock::heldByThisThread());
    {
        const MP_RunLock outer;
        EXPECT_TRUE(MP_RunLock::heldByThisThread());
        other = std::make_unique<std::thread>([&] {
            EXPECT_FALSE(MP_RunLock::heldByThisThread());
            const MP_RunLock lock;
            otherGotIt = true;
        });
        // The holder runs kernels and frees the scratch buffer as it pleases.
        auto p = zeroParams();
        EXPECT_EQ(MP_RunKernelOnCPU("MP_calcPixelYFlip", w, h, const_cast<uint16_t*>(src.data()), dst.data(), 6,
                                    6, p.get(), -1, 0.0f, 1.0f),
                  0);
        EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
        MP_FreeScratchBuffer();
        EXPECT_NE(MP_GetScratchBuffer(64), nullptr);
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(otherGotIt.load());
    }
    EXPECT_FALSE(MP_RunLock::heldByThisThread());
    other->join();
    EXPECT_TRUE(otherGotIt.load());
}

// Tasks started under the lock that take it themselves (as a helper called from a row task would) all run
// at once: each waits until every one of them has arrived.
std::atomic<int> g_arrived{0}, g_met{0}, g_inRun{0};
int g_needed = 0;

void meetUnderTheLock(TaskFuncParams) {
    const MP_RunLock lock;
    if (MP_RunLock::heldByThisThread())
        ++g_inRun;
    ++g_arrived;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (g_arrived.load() < g_needed && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    if (g_arrived.load() >= g_needed)
        ++g_met;
}

TEST_F(RunLock, TasksOfOneRunAreNotPutOneAfterAnother) {
    g_needed = std::min(4, QThreadPool::globalInstance()->maxThreadCount());
    if (g_needed < 2)
        GTEST_SKIP() << "the worker pool has a single thread";
    g_arrived = g_met = g_inRun = 0;
    {
        const MP_RunLock run;
        TaskFuncParams t = {0, 0, 0, 0, 0, 1, nullptr, nullptr};
        for (int k = 0; k < g_needed; ++k)
            ASSERT_TRUE(MP_StartTask(meetUnderTheLock, t));
        MP_WaitForAllTasks();
    }
    EXPECT_EQ(g_met.load(), g_needed);
    EXPECT_EQ(g_inRun.load(), g_needed);
}

} // namespace

// Runs inside a running one. A kernel reports progress to the progress window, which pumps events; a timer
// there may start other work on the same thread, whose kernels run inside the reporting one (a later start's
// picture loading, a preview). The work a run is started for may itself run kernels by name one after
// another (the film type, the focus stack's sharpening, the benchmark's chain). Whatever runs inside leaves
// the running kernel as it was: its result is the undisturbed one to the bit, and its job record, task
// template, progress state and scratch buffer are what they were when it reported; the inner work gets its
// own results as it would alone. (A namespace of its own: the test binary builds its sources in groups.)
namespace nestedruns {

using Image = std::vector<uint16_t>;
using Fill = void (*)(Params&);

// --- the kernels' controls ---------------------------------------------------------------------------------

void flatCurve(Params& p, int slot, float v) {
    for (int i = 0; i < 6; ++i) {
        p.p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p.p[slot][2 * i + 1] = v;
    }
}
void bentCurve(Params& p, int slot, float s) {
    for (int i = 0; i < 6; ++i) {
        const float x = 0.2f * static_cast<float>(i);
        p.p[slot][2 * i] = x;
        p.p[slot][2 * i + 1] = x + (1.0f - x) * x * (s - 0.3f);
    }
}
// `count` local masks in the geometry slot, the first two additive, the third subtractive; `shift` moves them.
void masks(Params& p, int slot, int count, float shift) {
    for (int m = 0; m < count; ++m) {
        float* set = p.p[slot] + 8 * m;
        set[0] = m == 2 ? 2.0f : 1.0f;
        set[1] = 0.15f + 0.05f * static_cast<float>(m);
        set[2] = 0.2f + 0.04f * static_cast<float>(m);
        set[3] = 0.3f + 0.1f * static_cast<float>(m);
        set[4] = 0.25f * static_cast<float>(m);
        set[5] = 0.7f;
        set[6] = 0.3f + 0.2f * static_cast<float>(m) + shift;
        set[7] = 0.4f + 0.15f * static_cast<float>(m) - shift;
    }
}
// Layer "screen" at 70 %: the full row task with the finishing step.
void screen70(Params& p, int layerSlot) {
    p.p[layerSlot][0] = 9.0f;
    p.p[layerSlot][1] = 70.0f;
}

// Sharpen through the finishing step with three local masks (scratch plane, mask buffers).
void sharpenMasked(Params& p) {
    p.p[0][0] = 0.7f;
    bentCurve(p, 1, 0.6f);
    screen70(p, 2);
    masks(p, 3, 3, 0.0f);
}
// The sharpening the film type, the focus stack and the benchmark run by name: a flat mask curve at 1,
// layer "normal" at full opacity, no masks.
void sharpenByName(Params& p) {
    p.p[0][0] = 0.5f;
    flatCurve(p, 1, 1.0f);
    p.p[2][1] = 100.0f;
}
// Rotate: a turn, a twist, a zoom and a centre off the middle (its rotation record and sine table).
void rotate(Params& p) {
    p.p[0][0] = 0.31f;
    p.p[1][0] = 0.62f;
    p.p[2][0] = 0.2f;
    p.p[3][0] = 0.45f;
    p.p[3][1] = 0.55f;
    p.p[4][1] = 100.0f;
}
// Enhance: radius 9 pixels (the spatial weight table), a bent mask curve.
void enhance(Params& p) {
    p.p[0][0] = 0.019f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.5f;
    bentCurve(p, 3, 0.5f);
    p.p[4][1] = 100.0f;
}
// A tone mapping of radius 7 pixels (its tables and scratch planes).
void toneMap(Params& p) {
    p.p[0][0] = 0.012f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.5f;
    p.p[3][0] = 0.5f;
    p.p[4][0] = 0.25f;
    flatCurve(p, 5, 1.0f);
    p.p[6][1] = 100.0f;
}
// DeNoiseMinMax: runs the variance denoiser inside itself.
void denoiseMinMax(Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.5f;
    flatCurve(p, 3, 1.0f);
    p.p[4][1] = 100.0f;
}
// Daytime: the colour kernels' own power table.
void daytime(Params& p) {
    p.p[0][0] = 0.3f;
    p.p[1][0] = 0.7f;
    p.p[2][1] = 100.0f;
}
// A tone curve under local masks at 70 %.
void gradationMasked(Params& p) {
    bentCurve(p, 0, 0.9f);
    screen70(p, 1);
    masks(p, 2, 2, 0.1f);
}
// The weight map of an exposure (the weight window of the neighbourhood measures).
void hdrWeights(Params& p) {
    p.p[0][0] = 0.3f;
    p.p[1][0] = 0.35f;
    p.p[2][0] = 0.6f;
    p.p[3][0] = 0.5f;
    p.p[5][0] = 1.0f;
}
// The focus measure of the focus stack.
void focusWeights(Params& p) {
    p.p[0][0] = 0.2f;
    p.p[2][0] = 1.0f;
    p.p[3][0] = 0.1f;
}
void gammaColor(Params& p) {
    p.p[0][0] = 0.4f;
    p.p[1][0] = 0.6f;
    p.p[2][0] = 0.4f;
    p.p[3][1] = 100.0f;
}

struct KernelCase {
    const char* name;
    Fill fill;
    int dstBpp;
    bool reports; // reports progress between its row batches (the weight measures report nothing)
};

const KernelCase kKernels[] = {
    {"MP_calcPixelSharpen", sharpenMasked, 6, true},
    {"MP_calcPixelRotate", rotate, 6, true},
    {"MP_calcPixelEnhance", enhance, 6, true},
    {"MP_calcPixelTMmeanlog", toneMap, 6, true},
    {"MP_calcPixelDeNoiseMinMax", denoiseMinMax, 6, true},
    {"MP_calcPixelDaytime", daytime, 6, true},
    {"MP_calcPixelGradationLagrange", gradationMasked, 6, true},
    {"MP_calcPixelHDRlumentropy", hdrWeights, 2, false},
};
constexpr int kReportingKernels = 7; // the first seven

std::unique_ptr<Params> record(Fill fill) {
    auto p = oktest::zeroParams();
    MP_ClearParamsStandardHeader(p.get());
    fill(*p);
    return p;
}

// One kernel through the kernel runner into a new image, reporting progress as step 0 when `report`.
Image runKernel(const KernelCase& k, const Image& src, int w, int h, bool report) {
    Image dst(static_cast<size_t>(w) * h * (k.dstBpp / 2), 0xBEEF);
    auto p = record(k.fill);
    EXPECT_EQ(OpenCLManager::instance()->executeKernel(k.name, w, h, const_cast<uint16_t*>(src.data()),
                                                       dst.data(), 6, k.dstBpp, p.get(), report ? 0 : -1, 0.0f,
                                                       1.0f, true, true),
              0)
        << k.name;
    return dst;
}

// Runs `name` by name in place on `image` with `p`, as the operations below do.
void byName(const char* name, Image& image, int w, int h, Params& p, bool writeInput = true,
            bool readOutput = true) {
    EXPECT_EQ(OpenCLManager::instance()->executeKernel(name, w, h, image.data(), image.data(), 6, 6, &p, -1,
                                                       0.0f, 0.0f, writeInput, readOutput),
              0)
        << name;
}

// --- the work that runs inside a running kernel ------------------------------------------------------------
// Each returns every image it made, so that its results can be compared with the same work done alone.

constexpr int kInnerW = 67, kInnerH = 50; // another picture's size: every buffer of the inner work differs

// A picture that arrives (a later start's file): the engine's scratch buffer freed as a new picture does,
// every kernel of the table on it, a black-and-white conversion and a caller that holds the run lock
// across its use of the scratch buffer's content.
std::vector<Image> newPicture() {
    std::vector<Image> out;
    const Image src = oktest::patternImage(kInnerW, kInnerH, 99);
    MP_FreeScratchBuffer();
    for (const KernelCase& k : kKernels) {
        KernelCase other = k;
        if (k.fill == sharpenMasked)
            other.fill = [](Params& p) {
                sharpenMasked(p);
                masks(p, 3, 2, 0.2f);
            };
        out.push_back(runKernel(other, src, kInnerW, kInnerH, false));
    }
    Image bw(src.size(), 0);
    MP_ConvertBW(0.3f, 0.8f, src.data(), bw.data(), kInnerW, kInnerH);
    out.push_back(bw);
    {
        const MP_RunLock lock;
        auto* scratch = MP_GetScratchBuffer(src.size() * 2);
        EXPECT_NE(scratch, nullptr);
        if (scratch) {
            std::memcpy(scratch, src.data(), src.size() * 2);
            Image copy = src;
            auto p = record(gammaColor);
            byName("MP_calcPixelGammaColor", copy, kInnerW, kInnerH, *p);
            out.push_back(copy);
            out.emplace_back(reinterpret_cast<const uint16_t*>(scratch),
                             reinterpret_cast<const uint16_t*>(scratch) + src.size());
        }
    }
    return out;
}

// The film type's kernels one after another on one image with one record, cleared between them.
std::vector<Image> filmType() {
    Image image = oktest::patternImage(kInnerW, kInnerH, 7);
    auto p = record([](Params&) {});
    const auto clear = [&p] { std::memset(p->p, 0, sizeof(p->p)); };
    clear();
    for (int k = 0; k < 6; ++k)
        p->p[k][0] = 0.4f + 0.05f * static_cast<float>(k);
    p->p[6][1] = 100.0f;
    byName("MP_calcPixelHueExpose", image, kInnerW, kInnerH, *p);
    clear();
    for (int k = 0; k < 8; ++k)
        p->p[k][0] = 0.3f + 0.05f * static_cast<float>(k);
    p->p[8][1] = 100.0f;
    byName("MP_calcPixelColorPalette", image, kInnerW, kInnerH, *p);
    clear();
    bentCurve(*p, 0, 0.8f);
    p->p[1][1] = 100.0f;
    byName("MP_calcPixelGradationLagrange", image, kInnerW, kInnerH, *p);
    clear();
    sharpenByName(*p);
    byName("MP_calcPixelSharpen", image, kInnerW, kInnerH, *p);
    return {image};
}

// The focus stack: a focus measure per exposure, then the merged picture sharpened in place.
std::vector<Image> focusStack() {
    const Image exposure = oktest::patternImage(kInnerW, kInnerH, 11);
    const Image weights = runKernel({"MP_calcPixelHDRfocusstacklum", focusWeights, 2, false}, exposure, kInnerW,
                                    kInnerH, false);
    Image merged = exposure;
    auto p = record(sharpenByName);
    byName("MP_calcPixelSharpen", merged, kInnerW, kInnerH, *p);
    return {weights, merged};
}

// The benchmark: a chain of three kernels on one image (first uploads, last reads back).
std::vector<Image> benchmarkChain() {
    Image image = oktest::patternImage(kInnerW, kInnerH, 13);
    auto curve = record(gradationMasked);
    auto sharp = record(sharpenByName);
    auto gamma = record(gammaColor);
    byName("MP_calcPixelGradationLagrange", image, kInnerW, kInnerH, *curve, true, false);
    byName("MP_calcPixelSharpen", image, kInnerW, kInnerH, *sharp, false, false);
    byName("MP_calcPixelGammaColor", image, kInnerW, kInnerH, *gamma, false, true);
    return {image};
}

struct InnerWork {
    const char* name;
    std::vector<Image> (*run)();
};
const InnerWork kInnerWork[] = {
    {"NewPicture", newPicture},
    {"FilmType", filmType},
    {"FocusStack", focusStack},
    {"Benchmark", benchmarkChain},
};

// --- the report that lets the inner work in ----------------------------------------------------------------

std::function<void()> g_atReport;
void atReport(int, float) {
    if (g_atReport) {
        const std::function<void()> f = std::move(g_atReport); // once: the first report
        g_atReport = nullptr;
        f();
    }
}

// What the running kernel's dispatcher keeps in the engine while it reports.
struct RunRecord {
    KernelJobRecord job;
    TaskFuncParams kernelTemplate;
    TaskFuncParams previewTemplate;
    MP_ProgressState progress;
    int calcMode;
};
RunRecord currentRecord() {
    return {KernelJob, KernelTaskTemplate, PreviewTaskTemplate, MP_KernelProgress, MP_UI_GetCalcMode()};
}
bool sameBytes(const RunRecord& a, const RunRecord& b) {
    return std::memcmp(&a.job, &b.job, sizeof a.job) == 0 &&
           std::memcmp(&a.kernelTemplate, &b.kernelTemplate, sizeof a.kernelTemplate) == 0 &&
           std::memcmp(&a.previewTemplate, &b.previewTemplate, sizeof a.previewTemplate) == 0 &&
           std::memcmp(&a.progress, &b.progress, sizeof a.progress) == 0 && a.calcMode == b.calcMode;
}

// Every run on the CPU, without timing lines, with T tasks.
class NestedRunFixture {
  protected:
    static void start(int tasks) {
        oktest::initEngine(tasks);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        MP_UI_SetTimingLog(0);
        MP_SetProgressHook(&atReport);
    }
    static void stop() {
        MP_SetProgressHook(nullptr);
        g_atReport = nullptr;
        MP_UI_SetTimingLog(1);
    }
};

// Parameters: the running kernel's row of kKernels, the task count.
class NestedRuns : public NestedRunFixture, public ::testing::TestWithParam<std::tuple<int, int>> {
  protected:
    void SetUp() override { start(std::get<1>(GetParam())); }
    void TearDown() override { stop(); }
};

// Parameter: the task count.
class NestedRunTexture : public NestedRunFixture, public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { start(GetParam()); }
    void TearDown() override { stop(); }
};

// The running kernel is tall enough for several row batches with 16 tasks, so it reports before its last one.
constexpr int kOuterW = 48, kOuterH = 2100;

TEST_P(NestedRuns, WorkInsideAProgressReportLeavesTheRunningKernelIntact) {
    const KernelCase& outer = kKernels[std::get<0>(GetParam())];
    const Image src = oktest::patternImage(kOuterW, kOuterH, 5);
    const Image alone = runKernel(outer, src, kOuterW, kOuterH, true);
    ASSERT_NE(alone, Image(alone.size(), 0xBEEF)) << outer.name << " wrote nothing";

    for (const InnerWork& work : kInnerWork) {
        SCOPED_TRACE(work.name);
        const std::vector<Image> innerAlone = work.run();
        std::vector<Image> inner;
        bool reported = false, recordKept = false;
        g_atReport = [&] {
            reported = true;
            const RunRecord before = currentRecord();
            // The work in a report of its own, made from this one: once that report has returned, the
            // running kernel's state is what it finds when its own report returns, and can be looked at here.
            g_atReport = [&] { inner = work.run(); };
            MP_ReportProgress(0, 0.0f);
            recordKept = sameBytes(before, currentRecord());
        };
        const Image disturbed = runKernel(outer, src, kOuterW, kOuterH, true);
        ASSERT_TRUE(reported) << outer.name << " did not report";
        EXPECT_TRUE(recordKept) << outer.name << ": the running kernel's job record changed under it";
        EXPECT_TRUE(disturbed == alone) << outer.name << ": the result differs from the undisturbed run";
        ASSERT_EQ(inner.size(), innerAlone.size());
        for (size_t i = 0; i < inner.size(); ++i)
            EXPECT_TRUE(inner[i] == innerAlone[i]) << "inner image " << i << " differs from the work done alone";
    }
}

// A texture slot emptied and filled anew inside the report of a kernel that reads it: the kernel goes on
// with the texture it took, whose memory lives until the run ends.
TEST_P(NestedRunTexture, ATextureSlotRefilledInsideAReportKeepsTheRunningKernelsTexture) {
    // The cloth relief reads its bump texture in every row task.
    const texturetest::TextureKernel& cloth = texturetest::kKernels[2];
    ASSERT_STREQ(cloth.name, "MP_calcPixelStructureCloth");
    const int slot = cloth.first;
    const Image src = oktest::patternImage(kOuterW, kOuterH, 8);
    const auto run = [&] {
        texturetest::putBumps(slot);
        auto p = texturetest::active(cloth);
        Image in = src, out(src.size(), 0);
        EXPECT_EQ(OpenCLManager::instance()->executeKernel(cloth.name, kOuterW, kOuterH, in.data(), out.data(), 6,
                                                           6, p.get(), 0, 0.0f, 1.0f, true, true),
                  0);
        return out;
    };
    const Image alone = run();
    bool reported = false;
    g_atReport = [&] {
        reported = true;
        MP_UI_FreeTexture(slot);
        ASSERT_EQ(MP_UI_AllocTexture(slot, 40, 30, 6, 0), 0);
        std::memset(MP_GetTextureData(slot), 0xA5, 40 * 30 * 6);
    };
    const Image disturbed = run();
    ASSERT_TRUE(reported);
    EXPECT_TRUE(disturbed == alone) << "the running kernel's texture changed under it";
    EXPECT_EQ(MP_GetTextureWidth(slot), 40) << "the slot keeps what the inner work put in";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    std::string name = kKernels[std::get<0>(info.param)].name + std::strlen("MP_calcPixel");
    return name + "_" + std::to_string(std::get<1>(info.param)) + "Tasks";
}

INSTANTIATE_TEST_SUITE_P(Kernels, NestedRuns,
                         ::testing::Combine(::testing::Range(0, kReportingKernels), ::testing::Values(1, 2, 16)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Tasks, NestedRunTexture, ::testing::Values(1, 2, 16));

// --- on the OpenCL device (mode 2) ---------------------------------------------------------------------------
// A device run reports between its bands, or between its packs on the whole image; the inner work runs device
// kernels of its own: a band run of another picture (staged in the scratch buffer) and a chain on the whole
// image of a third size (the manager's persistent buffers and event lists).

class NestedDeviceRuns : public oktest::ocl::OpenCLTest {
  protected:
    void SetUp() override {
        OpenCLTest::SetUp();
        MP_UI_SetTimingLog(0);
    }
    void TearDown() override {
        MP_UI_SetPixelPerKernelPack(8192);
        g_atReport = nullptr;
        OpenCLTest::TearDown();
    }

    // One device run of `name` on a copy of `src`, or in place on `into`.
    static Image device(const char* name, const Image& src, int w, int h, bool report, bool writeInput = true,
                        bool readOutput = true, Image* into = nullptr) {
        Image local = src;
        Image& image = into ? *into : local;
        Image dst(image.size(), 0);
        auto p = oktest::ocl::zeroParams();
        const int result = OpenCLManager::instance()->executeKernel(
            name, w, h, image.data(), into ? image.data() : dst.data(), 6, 6, p.get(), report ? 0 : -1, 0.0f,
            1.0f, writeInput, readOutput);
        EXPECT_EQ(result, 0) << name;
        return into ? image : dst;
    }

    // The inner work: a band run of an 600 x 1100 picture, and a chain of two kernels on a 67 x 50 one.
    static std::vector<Image> innerDeviceWork() {
        std::vector<Image> out;
        out.push_back(device("MP_calcPixelXFlip", oktest::patternImage(600, 1100, 61), 600, 1100, false));
        Image chained = oktest::patternImage(kInnerW, kInnerH, 62);
        device("MP_calcPixelXFlip", chained, kInnerW, kInnerH, false, true, false, &chained);
        device("MP_calcPixelYFlip", chained, kInnerW, kInnerH, false, false, true, &chained);
        out.push_back(chained);
        return out;
    }

    // The outer run alone and with the inner work at its first report: the same bytes, and the inner work's
    // images as alone.
    void expectIntact(int w, int h) {
        const Image src = oktest::patternImage(w, h, 60);
        const Image alone = device("MP_calcPixelXFlip", src, w, h, true);
        ASSERT_EQ(MP_UI_GetCalcMode(), MP_CALCMODE_OPENCL_CPU) << "the kernel does not run on the device";
        const std::vector<Image> innerAlone = innerDeviceWork();
        MP_SetProgressHook(&atReport);
        std::vector<Image> inner;
        bool reported = false;
        g_atReport = [&] {
            reported = true;
            inner = innerDeviceWork();
        };
        const Image disturbed = device("MP_calcPixelXFlip", src, w, h, true);
        const int mode = MP_UI_GetCalcMode(); // the road the running kernel took, after the inner work
        MP_SetProgressHook(nullptr);
        EXPECT_EQ(mode, MP_CALCMODE_OPENCL_CPU) << "the running kernel fell back to the CPU";
        ASSERT_TRUE(reported) << "the device run did not report";
        EXPECT_TRUE(disturbed == alone) << "the running device kernel's result differs from the undisturbed run";
        ASSERT_EQ(inner.size(), innerAlone.size());
        for (size_t i = 0; i < inner.size(); ++i)
            EXPECT_TRUE(inner[i] == innerAlone[i]) << "inner image " << i << " differs from the work done alone";
    }
};

TEST_F(NestedDeviceRuns, InnerDeviceWorkLeavesABandRunIntact) {
    // A band of 800 x 502 x 12 bytes fits, the whole image (9600000 bytes) does not.
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6);
    expectIntact(800, 1000);
}

TEST_F(NestedDeviceRuns, InnerDeviceWorkLeavesAWholeImageRunIntact) {
    // Packs of 640 pixels (two rows): two thousand packs, so the run reports (every 100 ms) before its end;
    // the inner work's widest picture still has a row a pack.
    MP_UI_SetPixelPerKernelPack(5);
    expectIntact(320, 4000);
}

} // namespace nestedruns
