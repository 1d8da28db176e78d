// The engine's run lock: a kernel run, the mask view, the scratch buffer and the other holders of shared
// engine state take turns across threads, while the tasks of one run still run side by side.
#include "engine/image/mp_view.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/engine_fixtures.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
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
