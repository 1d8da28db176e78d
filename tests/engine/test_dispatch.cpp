/*
 * Checks the path from a kernel name to finished rows: the lookup by name, the two mirror kernels
 * run end to end, the frame that splits rows into batches and tasks, and the scratch and large
 * buffers. Kernel tests go through runKernel, which supplies a zeroed record; the frame tests hand
 * recordRows or countRows straight to the dispatcher and read a hit counter per row. The task
 * count, the abort flag and the counters are shared by the whole process. Tests that depend on a
 * task count therefore set it first, and a test that raises the abort flag lowers it again itself.
 */
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_buffers.h"
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using oktest::initEngine;
using oktest::zeroParams;

// Runs one kernel with a fresh all-zero record and passes its status back. The default step of -1
// keeps progress reports off; the last two arguments of the call are the offset and the scale that
// a report would use.
int runKernel(const char* name, int w, int h, uint16_t* src, uint16_t* dst, int step = -1) {
    auto params = zeroParams();
    return MP_RunKernelOnCPU(name, w, h, src, dst, 6, 6, params.get(), step, 0.0f, 1.0f);
}

// Mirrors with a straightforward reference.
std::vector<uint16_t> mirrorReference(const std::vector<uint16_t>& img, int w, int h, bool vertical) {
    // Writes to a separate buffer, so no sample is overwritten before it has been read; that makes
    // it a fair yardstick for the in-place runs as well.
    std::vector<uint16_t> out(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With w = 7, column 0 reads column 6 and column 3 reads itself: an odd width has a
            // middle column that stays, and an odd height a middle row.
            const int sx = vertical ? x : w - 1 - x;
            const int sy = vertical ? h - 1 - y : y;
            for (int c = 0; c < 3; ++c)
                out[(static_cast<size_t>(y) * w + x) * 3 + c] = img[(static_cast<size_t>(sy) * w + sx) * 3 + c];
        }
    return out;
}

// Each TEST_P below runs once per kernel name in the instantiation. vertical() derives the
// direction from that name, and anything other than the YFlip name counts as the horizontal
// mirror.
class Mirrors : public ::testing::TestWithParam<const char*> {
protected:
    // Needed before each test, since some of them leave another task count behind: 16 after the
    // task-count test, 1 after the progress test.
    void SetUp() override { initEngine(4); }
    bool vertical() const { return std::strcmp(GetParam(), "MP_calcPixelYFlip") == 0; }
};

// A mirror applied twice is the identity, so the second run checks the kernel without relying on
// the reference. The sizes include a single pixel, odd sides with a middle line, and heights above
// the 256 rows that one batch holds at 4 tasks.
TEST_P(Mirrors, MatchReferenceAndUndoThemselves) {
    const struct { int w, h; } sizes[] = {{1, 1}, {7, 3}, {33, 777}, {300, 641}};
    for (const auto& s : sizes) {
        const auto src = oktest::patternImage(s.w, s.h, s.w * 31 + s.h);
        std::vector<uint16_t> once(src.size(), 0), twice(src.size(), 0);
        // The cast is there because runKernel takes a non-const source, which lets in-place runs
        // pass one buffer in both roles. Here src has to survive the run: the next line computes
        // the reference from it.
        ASSERT_EQ(runKernel(GetParam(), s.w, s.h, const_cast<uint16_t*>(src.data()), once.data()), 0);
        EXPECT_EQ(once, mirrorReference(src, s.w, s.h, vertical())) << s.w << "x" << s.h;
        ASSERT_EQ(runKernel(GetParam(), s.w, s.h, once.data(), twice.data()), 0);
        EXPECT_EQ(twice, src) << s.w << "x" << s.h;
    }
}

// In place, writing a line destroys the source of its partner, so both have to be read before
// either is written. The odd sides, 129 and 517, add a middle line that is its own partner.
TEST_P(Mirrors, InPlaceEqualsSeparateBuffers) {
    const int w = 129, h = 517;
    const auto src = oktest::patternImage(w, h, 5);
    std::vector<uint16_t> separate(src.size(), 0), inPlace = src;
    ASSERT_EQ(runKernel(GetParam(), w, h, const_cast<uint16_t*>(src.data()), separate.data()), 0);
    ASSERT_EQ(runKernel(GetParam(), w, h, inPlace.data(), inPlace.data()), 0);
    EXPECT_EQ(inPlace, separate);
}

// With one row, h - 1 - y is 0 for y = 0, so the row is its own mirror; the same holds for a
// single column. The other side is 250, so a mirror in the wrong direction would show.
TEST_P(Mirrors, LeaveTheirInvariantLineUnchanged) {
    // One row for the vertical mirror, one column for the horizontal one.
    const int w = vertical() ? 250 : 1, h = vertical() ? 1 : 250;
    const auto src = oktest::patternImage(w, h, 9);
    std::vector<uint16_t> dst(src.size(), 0);
    ASSERT_EQ(runKernel(GetParam(), w, h, const_cast<uint16_t*>(src.data()), dst.data()), 0);
    EXPECT_EQ(dst, src);
}

// At 64 rows per task and batch, 2100 rows make many batches for one task but only a few for 16,
// so the row borders fall in different places. The result of the first count is the yardstick for
// the others.
TEST_P(Mirrors, SameResultForAnyTaskCount) {
    const int w = 61, h = 2100;
    const auto src = oktest::patternImage(w, h, 11);
    std::vector<uint16_t> first;
    for (int tasks : {1, 2, 16}) {
        initEngine(tasks);
        std::vector<uint16_t> dst(src.size(), 0);
        ASSERT_EQ(runKernel(GetParam(), w, h, const_cast<uint16_t*>(src.data()), dst.data()), 0);
        if (first.empty())
            first = dst;
        EXPECT_EQ(dst, first) << tasks << " tasks";
    }
}

// An abort is not an error: the kernel returns 0. Only the sentinel value in the destination tells
// that nothing was written, so a caller cannot take 0 as proof of a finished picture.
TEST_P(Mirrors, AbortLeavesTheDestinationUntouched) {
    const int w = 40, h = 300;
    const auto src = oktest::patternImage(w, h, 3);
    std::vector<uint16_t> dst(src.size(), 0x1234);
    MP_UI_SetAbort(1);
    EXPECT_EQ(runKernel(GetParam(), w, h, const_cast<uint16_t*>(src.data()), dst.data()), 0);
    // Lowered before the loop of ASSERTs: a fatal failure leaves the test at once and would hand
    // the raised flag to the tests that follow.
    MP_UI_SetAbort(0);
    for (uint16_t v : dst)
        ASSERT_EQ(v, 0x1234);
}

// One task makes a batch exactly 64 rows, which gives 20 batches and predictable reporting points.
TEST_P(Mirrors, ProgressAfterEveryEighthBatch) {
    initEngine(1);
    const int w = 4, h = 64 * 20; // 20 batches of one task
    const auto src = oktest::patternImage(w, h, 1);
    std::vector<uint16_t> dst(src.size());
    oktest::ProgressRecorder recorder;
    auto params = zeroParams();
    ASSERT_EQ(MP_RunKernelOnCPU(GetParam(), w, h, const_cast<uint16_t*>(src.data()), dst.data(), 6, 6,
                                params.get(), 3, 0.25f, 0.5f),
              0);
    const auto calls = recorder.calls();
    // Fatal on purpose, because the loop below uses the number of calls to index the three entries
    // of ends.
    ASSERT_EQ(calls.size(), 3u); // batches 0, 8 and 16
    // A report gives the rows done at the end of its batch, so batch 8 counts 9 * 64 = 576 rows.
    // Of 1280 rows that is 0.45, and 0.45 * 0.5 + 0.25 = 0.475 is the value expected.
    const int ends[] = {64, 9 * 64, 17 * 64};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, 3);
        EXPECT_FLOAT_EQ(calls[i].second, static_cast<float>(ends[i]) / h * 0.5f + 0.25f);
    }
    // Step -1 reports nothing.
    oktest::ProgressRecorder silent;
    ASSERT_EQ(runKernel(GetParam(), w, h, const_cast<uint16_t*>(src.data()), dst.data(), -1), 0);
    EXPECT_TRUE(silent.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Engine, Mirrors, ::testing::Values("MP_calcPixelYFlip", "MP_calcPixelXFlip"));

// Two kinds of bad call with different answers: a missing buffer is an error, -2, while an unknown
// name prints a line and returns 0 with the destination as it was.
TEST(KernelDispatch, NullBuffersAndUnknownNames) {
    initEngine(4);
    const int w = 8, h = 8;
    auto src = oktest::patternImage(w, h, 2);
    std::vector<uint16_t> dst(src.size(), 0xBEEF);
    EXPECT_EQ(runKernel("MP_calcPixelYFlip", w, h, src.data(), nullptr), -2);
    EXPECT_EQ(runKernel("MP_calcPixelYFlip", w, h, nullptr, dst.data()), -2);

    // The near misses matter most: the bare common prefix and a real name with one letter added
    // must both fail, so the lookup has to compare whole names.
    const char* unknown[] = {"MP_calcPixelNoSuchKernel", "", "MP_calcPixel", "MP_calcPixelYFlipX"};
    for (const char* name : unknown) {
        // Captured anew for each name, and ended before the ASSERT loop, so a fatal failure cannot
        // leave the output redirected.
        testing::internal::CaptureStdout();
        EXPECT_EQ(runKernel(name, w, h, src.data(), dst.data()), 0) << name;
        EXPECT_EQ(oktest::stripCR(testing::internal::GetCapturedStdout()),
                  std::string("unknown kernel: ") + name + "\n");
        for (uint16_t v : dst)
            ASSERT_EQ(v, 0xBEEF) << name;
    }
}

// Without a record there is nothing to run: every kernel of the table returns -2 and leaves the destination
// as it was, as the kernel runner does.
TEST(KernelDispatch, NullRecordReturnsMinusTwoForEveryKernel) {
    initEngine(4);
    const int w = 24, h = 16;
    auto src = oktest::patternImage(w, h, 9);
    // Filled once and not reset between kernels. That is enough, since the ASSERT in the loop
    // stops at the first kernel that writes to it and names it.
    std::vector<uint16_t> dst(src.size(), 0xBEEF);
    // The kernels seen to crash on a null record first, then the whole table.
    std::vector<const char*> names = {"MP_calcPixelSharpen", "MP_calcPixelColorTemperature",
                                      "MP_calcPixelDeNoiseHD"};
    for (int i = 0; i < MP_KernelTableSize(); ++i)
        names.push_back(MP_KernelTable()[i].name);
    for (const char* name : names) {
        // An unknown name would return 0 instead of -2, so this first makes sure that the null
        // record is what gets tested.
        ASSERT_NE(MP_FindKernel(name), nullptr) << name;
        EXPECT_EQ(MP_RunKernelOnCPU(name, w, h, src.data(), dst.data(), 6, 6, nullptr, -1, 0.0f, 1.0f), -2)
            << name;
        ASSERT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == 0xBEEF; })) << name;
    }
}

// Comparing only the length of the first name finds prefixes and duplicates alike: the 17
// characters of MP_calcPixelYFlip would match a longer MP_calcPixelYFlipX. Both loops run over the
// whole table, so each pair is tried in both directions.
TEST(KernelDispatch, NamesAreUniqueAndNoneIsAPrefixOfAnother) {
    const MP_KernelEntry* table = MP_KernelTable();
    for (int i = 0; i < MP_KernelTableSize(); ++i) {
        EXPECT_EQ(std::strncmp(table[i].name, "MP_calcPixel", 12), 0) << table[i].name;
        EXPECT_NE(table[i].dispatcher, nullptr);
        for (int j = 0; j < MP_KernelTableSize(); ++j) {
            if (i != j) {
                EXPECT_NE(std::strncmp(table[i].name, table[j].name, std::strlen(table[i].name)), 0)
                    << table[i].name << " / " << table[j].name;
            }
        }
    }
}

// --- the dispatcher frame ---------------------------------------------------------------------------------

std::atomic<int> g_rowHits[4096];
std::atomic<int> g_tasksRun{0};

// Stands in for a kernel's row task. The range is half open, firstRow to endRow - 1. The counters
// are atomic because tasks run at the same time, and overlapping ranges then show up reliably as a
// count of 2. Row numbers have to stay below the 4096 entries of g_rowHits.
void recordRows(TaskFuncParams t) {
    g_tasksRun++;
    for (int y = t.firstRow; y < t.endRow; ++y)
        g_rowHits[y]++;
}

struct Recorded {
    int tasks;
    bool complete;
};

// Clears the shared counters, runs the batches and returns the number of tasks started and whether
// the run was complete. The counters are read right after the call, which relies on
// MP_RunRowBatches waiting for its tasks.
Recorded recordBatches(int height, int cadence = MP_CADENCE_NONE) {
    for (auto& h : g_rowHits)
        h = 0;
    g_tasksRun = 0;
    TaskFuncParams t = KernelTaskTemplate;
    const bool complete = MP_RunRowBatches(recordRows, t, height, cadence);
    return {g_tasksRun.load(), complete};
}

TEST(DispatcherFrame, BatchesCoverEveryRowExactlyOnce) {
    initEngine(4);
    // At 4 tasks a batch is 256 rows. 778 is 3 * 256 + 10 and still gives 3 batches, so the 10
    // spare rows have to be taken in by those three; 10 rows alone still need one batch.
    EXPECT_EQ(MP_BatchCount(778, 4), 3);
    EXPECT_EQ(MP_BatchCount(64 * 4 * 3 + 10, 4), 3);
    EXPECT_EQ(MP_BatchCount(10, 4), 1);
    for (int height : {1, 3, 255, 256, 778, 3 * 256 + 10, 4095}) {
        const Recorded r = recordBatches(height);
        EXPECT_TRUE(r.complete);
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(g_rowHits[y].load(), 1) << "row " << y << " of " << height;
        // The first row past the end must stay untouched. This is why the largest height is 4095:
        // index 4095 is the last in the array.
        ASSERT_EQ(g_rowHits[height].load(), 0);
        // An upper bound only, since tasks that would get no rows are not started.
        EXPECT_LE(r.tasks, 4 * MP_BatchCount(height, 4));
    }
}

TEST(DispatcherFrame, FewerRowsThanTasksStartsOnlyNonEmptyTasks) {
    initEngine(16);
    const Recorded r = recordBatches(5);
    EXPECT_EQ(r.tasks, 5);
    initEngine(4);
}

// 4000 rows do not divide evenly by 3 or 7, so the remainder has to land in some slice. The table
// tasks then run with the count of 7 left by the loop and must cover all 65536 entries, one per
// 16-bit value.
TEST(DispatcherFrame, SlicesAndTableTasksCoverTheirRange) {
    for (int tasks : {1, 3, 7}) {
        initEngine(tasks);
        for (auto& h : g_rowHits)
            h = 0;
        TaskFuncParams t = KernelTaskTemplate;
        EXPECT_TRUE(MP_RunSlices(recordRows, t, 4000));
        for (int y = 0; y < 4000; ++y)
            ASSERT_EQ(g_rowHits[y].load(), 1) << y;
    }
    // Static, so the lambda can use it without a capture, and so that this many counters do not
    // lie on the stack.
    static std::atomic<int> tableHits[65536];
    for (auto& h : tableHits)
        h = 0;
    TaskFuncParams t = KernelTaskTemplate;
    EXPECT_TRUE(MP_RunTableTasks(
        [](TaskFuncParams p) {
            for (int i = p.firstRow; i < p.endRow; ++i)
                tableHits[i]++;
        },
        t));
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(tableHits[i].load(), 1) << i;
    initEngine(4);
}

// A kernel on a job thread and a view on the interface thread may run at once; each waits for its own tasks.
std::atomic<int> g_threadRows[2][2048];

// The side is a template argument, which makes two separate plain functions; the task record needs
// no field to tell them apart.
template <int Which>
void countRows(TaskFuncParams t) {
    for (int y = t.firstRow; y < t.endRow; ++y)
        g_threadRows[Which][y]++;
}

TEST(DispatcherFrame, TwoDispatchingThreadsKeepTheirOwnTasks) {
    initEngine(4);
    // Whether the two runs overlap badly depends on timing, so a single round would prove little.
    for (int round = 0; round < 50; ++round) {
        for (auto& side : g_threadRows)
            for (auto& r : side)
                r = 0;
        // The threads only set this flag; the assertion is made on the main thread after both
        // joins.
        std::atomic<bool> incomplete{false};
        auto runSide = [&](MP_TaskFunc fn, int which) {
            TaskFuncParams t = {0, 0, 0, 0, 0, 1, nullptr, nullptr};
            // The rows are checked straight after this call and before any join. If a wait could
            // end on the other side's tasks, some rows of this side would still be 0 here.
            MP_RunRowBatches(fn, t, 2048, MP_CADENCE_NONE);
            // Right after its own wait, every row of this side is done.
            for (int y = 0; y < 2048; ++y)
                if (g_threadRows[which][y].load() != 1)
                    incomplete = true;
        };
        std::thread a(runSide, countRows<0>, 0);
        std::thread b(runSide, countRows<1>, 1);
        a.join();
        b.join();
        ASSERT_FALSE(incomplete.load()) << "round " << round;
    }
}

TEST(DispatcherFrame, AbortStartsNothing) {
    initEngine(4);
    MP_UI_SetAbort(1);
    const Recorded r = recordBatches(1000);
    MP_UI_SetAbort(0);
    EXPECT_EQ(r.tasks, 0);
    EXPECT_FALSE(r.complete);
}

TEST(DispatcherFrame, FullOrFastRowTask) {
    struct Case {
        float method, opacity;
        int masks;
        bool full;
    };
    // The fast task is chosen for a method below 1 (0.5 counts as 0), an opacity of 100 or more
    // and no mask. Opacity 99.9, one mask or method 1 is enough to need the full task.
    const Case cases[] = {
        {0.0f, 100.0f, 0, false}, {0.5f, 100.0f, 0, false}, {0.0f, 99.9f, 0, true},
        {0.0f, 100.0f, 1, true},  {1.0f, 100.0f, 0, true},  {0.0f, 150.0f, 0, false},
    };
    for (const Case& c : cases) {
        auto p = zeroParams();
        p->p[4][0] = c.method;
        p->p[4][1] = c.opacity;
        p->geometry_needed = c.masks;
        EXPECT_EQ(MP_NeedsFullRowTask(p.get(), 4), c.full) << c.method << " " << c.opacity << " " << c.masks;
    }
}

TEST(ScratchBuffer, GrowsOnlyAndStartsAnewAfterFree) {
    // Kernels run by earlier tests may have left a buffer, and its size would upset the exact
    // sizes expected below.
    MP_FreeScratchBuffer();
    uint8_t* a = MP_GetScratchBuffer(1000);
    ASSERT_NE(a, nullptr);
    // A smaller request gets the same buffer and the recorded size stays at 1000; it only changes
    // by growth, by freeing or after a failure.
    EXPECT_EQ(MP_GetScratchBuffer(10), a);
    EXPECT_EQ(MP_GetScratchSize(), 1000u);
    uint8_t* b = MP_GetScratchBuffer(5000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(MP_GetScratchSize(), 5000u);
    MP_FreeScratchBuffer();
    EXPECT_EQ(MP_GetScratchSize(), 0u);
    EXPECT_NE(MP_GetScratchBuffer(10), nullptr);
    EXPECT_EQ(MP_GetScratchSize(), 10u);
    // A failed request leaves no buffer, and the next one allocates anew.
    EXPECT_EQ(MP_GetScratchBuffer(size_t(1) << 50), nullptr);
    EXPECT_EQ(MP_GetScratchSize(), 0u);
    EXPECT_NE(MP_GetScratchBuffer(10), nullptr);
    MP_FreeScratchBuffer();
}

// Large buffers: new pages come zeroed, a released buffer is taken again by the next request of its size
// (with its old content), a request of another size gives the kept ones back, and clearing on the task pool
// zeroes every byte whatever the task count.
TEST(LargeBuffers, ReuseBySizeAndClearOnEveryTaskCount) {
    // Starts from an empty cache; otherwise the first request could be met by a kept buffer with
    // old content.
    MP_ReleaseBufferCache();
    const size_t big = (size_t(5) << 20) + 123; // not a whole number of huge pages
    bool zeroed = false;
    auto* a = static_cast<uint8_t*>(MP_AllocBuffer(big, &zeroed));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(zeroed);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % (size_t(2) << 20), 0u) << "aligned to a huge page";
    EXPECT_TRUE(std::all_of(a, a + big, [](uint8_t v) { return v == 0; }));
    std::memset(a, 0x5A, big);
    MP_ReleaseBuffer(a);
    EXPECT_GE(MP_KeptBufferBytes(), big);

    auto* b = static_cast<uint8_t*>(MP_AllocBuffer(big, &zeroed));
    EXPECT_EQ(b, a) << "the same size takes the kept buffer";
    EXPECT_FALSE(zeroed) << "a kept buffer holds its old content";
    EXPECT_EQ(MP_KeptBufferBytes(), 0u);

    for (int tasks : {1, 2, 16}) {
        initEngine(tasks);
        std::memset(b, 0x5A, big);
        // Clears bytes 7 to big - 3. Start and end are both unaligned, and the bytes on either
        // side, 6 and big - 2, keep 0x5A to show that no task went past its range.
        MP_ZeroBuffer(b + 7, big - 9);
        EXPECT_EQ(b[6], 0x5A) << tasks;
        EXPECT_EQ(b[big - 2], 0x5A) << tasks;
        EXPECT_TRUE(std::all_of(b + 7, b + big - 2, [](uint8_t v) { return v == 0; })) << tasks;
    }
    // An abort refuses new tasks: the clear still covers every byte.
    std::memset(b, 0x5A, big);
    MP_UI_SetAbort(1);
    MP_ZeroBuffer(b, big);
    MP_UI_SetAbort(0);
    EXPECT_TRUE(std::all_of(b, b + big, [](uint8_t v) { return v == 0; }));

    MP_ReleaseBuffer(b);
    void* other = MP_AllocBuffer(big * 2, &zeroed);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(zeroed);
    EXPECT_EQ(MP_KeptBufferBytes(), 0u) << "another size gives the kept buffers back";
    MP_ReleaseBuffer(other);
    MP_ReleaseBufferCache();
    EXPECT_EQ(MP_KeptBufferBytes(), 0u);

    // A dropped buffer goes back to the system at once: nothing is kept for the next request.
    void* dropped = MP_AllocBuffer(big, &zeroed);
    ASSERT_NE(dropped, nullptr);
    MP_DropBuffer(dropped);
    EXPECT_EQ(MP_KeptBufferBytes(), 0u);
    dropped = MP_AllocBuffer(big, &zeroed);
    EXPECT_TRUE(zeroed) << "new pages, not the dropped ones";
    MP_DropBuffer(dropped);

    // Small buffers come from the heap; null for nothing or for more than can be had.
    void* small = MP_AllocBuffer(1000, &zeroed);
    ASSERT_NE(small, nullptr);
    // A heap buffer makes no promise about its content, so a caller that needs zeros has to clear
    // it when the flag is false.
    EXPECT_FALSE(zeroed);
    MP_ReleaseBuffer(small);
    MP_DropBuffer(MP_AllocBuffer(1000)); // a heap buffer goes back to the heap
    EXPECT_EQ(MP_AllocBuffer(0, &zeroed), nullptr);
    EXPECT_EQ(MP_AllocBuffer(size_t(1) << 60, &zeroed), nullptr);
    MP_ReleaseBuffer(nullptr);
    MP_DropBuffer(nullptr);
}

// 2^52 pixels cannot be had as scratch memory. The buffer passed in holds a single pixel, so the
// kernel has to give up before it reads or writes any picture data.
TEST(ScratchBuffer, MirrorWithoutScratchReturnsMinusOne) {
    initEngine(4);
    // An image too large for any allocation: the dispatcher stops before touching the destination.
    uint16_t dummy[3] = {1, 2, 3};
    auto params = zeroParams();
    EXPECT_EQ(MP_RunKernelOnCPU("MP_calcPixelYFlip", 1 << 30, 1 << 22, dummy, dummy, 6, 6, params.get(), -1, 0, 1), -1);
    EXPECT_EQ(dummy[0], 1);
}

} // namespace
