// The engine's tasks on the global pool: a waiter runs its own tasks that no worker has begun, a task may
// start and await tasks of its own, and a thread that ends without waiting still gets its tasks run.
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using oktest::initEngine;

constexpr int kTasks = 12;
std::atomic<int> g_runs[kTasks];
std::atomic<int> g_inner[kTasks][4];
std::atomic<bool> g_gateTimedOut{false};

void resetCounts() {
    for (auto& r : g_runs)
        r = 0;
    for (auto& task : g_inner)
        for (auto& r : task)
            r = 0;
    g_gateTimedOut = false;
}

bool allRan(int count) {
    for (int i = 0; i < count; ++i)
        if (g_runs[i].load() == 0)
            return false;
    return true;
}

// Occupies the pool's one worker until tasks 1 .. kTasks - 1 have run (or 20 s have passed).
void gate(TaskFuncParams) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!allRan(kTasks) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    g_gateTimedOut = !allRan(kTasks);
}

void countRun(TaskFuncParams t) { g_runs[t.firstRow]++; }

void countInner(TaskFuncParams t) { g_inner[t.sliceIndex][t.firstRow]++; }

// Starts four tasks of its own and waits for them; all four must have run when the wait returns.
void startsAndAwaitsInner(TaskFuncParams t) {
    TaskFuncParams inner = t;
    inner.sliceIndex = t.firstRow;
    for (int k = 0; k < 4; ++k) {
        inner.firstRow = k;
        inner.endRow = k + 1;
        MP_StartTask(countInner, inner);
    }
    MP_WaitForAllTasks();
    bool done = true;
    for (int k = 0; k < 4; ++k)
        done = done && g_inner[t.firstRow][k].load() == 1;
    if (done)
        g_runs[t.firstRow]++;
}

// The gate as task 0: it counts itself first, so it waits only for the others.
void gateAfterCount(TaskFuncParams t) {
    g_runs[t.firstRow]++;
    gate(t);
}

// Starts the gate as task 0 on the one worker, then kTasks - 1 tasks of `fn` that queue behind it.
bool startBehindGate(MP_TaskFunc fn) {
    TaskFuncParams t = KernelTaskTemplate;
    for (int i = 0; i < kTasks; ++i) {
        t.firstRow = i;
        t.endRow = i + 1;
        if (!MP_StartTask(i == 0 ? gateAfterCount : fn, t))
            return false;
        if (i == 0) // let the worker take the gate before the others queue behind it
            while (g_runs[0].load() == 0)
                std::this_thread::yield();
    }
    return true;
}

// The global pool with a single worker for the life of a test.
class OneWorkerPool : public testing::Test {
  protected:
    void SetUp() override {
        initEngine(kTasks);
        saved_ = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        resetCounts();
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(saved_);
        initEngine(4);
    }

  private:
    int saved_ = 1;
};

TEST_F(OneWorkerPool, WaiterRunsTheTasksNoWorkerHasBegun) {
    // The one worker holds the gate, which ends only when every other task has run: they can run only on the
    // waiting thread, each exactly once.
    ASSERT_TRUE(startBehindGate(countRun));
    MP_WaitForAllTasks();
    EXPECT_FALSE(g_gateTimedOut.load());
    for (int i = 0; i < kTasks; ++i)
        EXPECT_EQ(g_runs[i].load(), 1) << "task " << i;
}

TEST_F(OneWorkerPool, TaskRunByTheWaiterMayAwaitTasksOfItsOwn) {
    ASSERT_TRUE(startBehindGate(startsAndAwaitsInner));
    MP_WaitForAllTasks();
    EXPECT_FALSE(g_gateTimedOut.load());
    for (int i = 1; i < kTasks; ++i) {
        EXPECT_EQ(g_runs[i].load(), 1) << "task " << i << " found its own tasks unfinished after its wait";
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(g_inner[i][k].load(), 1) << "task " << i << ", inner " << k;
    }
}

TEST(TaskPool, ThreadThatEndsWithoutWaitingLeavesItsTasksToThePool) {
    initEngine(4);
    resetCounts();
    std::thread dispatcher([] {
        TaskFuncParams t = KernelTaskTemplate;
        for (int i = 0; i < kTasks; ++i) {
            t.firstRow = i;
            t.endRow = i + 1;
            MP_StartTask(countRun, t);
        }
    });
    dispatcher.join();
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < kTasks; ++i)
        EXPECT_EQ(g_runs[i].load(), 1) << "task " << i;
}

} // namespace
