// The batch and strip frame of the noise kernels, and the layer composite row tasks.
#include "test_noise_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_layer.h"
#include "engine/mp_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace noisetest;

namespace {
struct RowRecorder {
    std::atomic<int> rows[4096];
    std::atomic<int> emptyTasks{0};
    std::atomic<int> tasks{0};
    std::mutex m;
    std::vector<TaskFuncParams> seen;
    void reset() {
        for (auto& r : rows)
            r = 0;
        emptyTasks = 0;
        tasks = 0;
        seen.clear();
    }
};
RowRecorder g_rec;

// The frame takes a plain task function, so the results have to go to a global. Tasks run at the
// same time: the counters are atomic, and the vector of parameters is filled under the mutex.
void recordRows(TaskFuncParams t) {
    ++g_rec.tasks;
    // A task with no rows does no harm in the loop below, so it has to be counted here to be
    // noticed at all.
    if (t.endRow <= t.firstRow)
        ++g_rec.emptyTasks;
    for (int y = t.firstRow; y < t.endRow; ++y)
        ++g_rec.rows[y];
    std::lock_guard<std::mutex> lock(g_rec.m);
    g_rec.seen.push_back(t);
}
} // namespace

// The heights include fewer rows than threads, where a careless split would make empty tasks, and
// 64 * T, which fills one batch of 64-row tasks exactly. A count of 1 for each row excludes both
// gaps and overlaps.
TEST(NoiseFrame, BatchesVisitEveryRowOnceWithoutEmptyTasks) {
    for (int T : {1, 2, 16}) {
        colourtest::initEngine(T);
        for (int rowsPerTask : {64, 16})
            for (int height : {1, 7, 63, 64 * T, 1000}) {
                g_rec.reset();
                TaskFuncParams tmpl = KernelTaskTemplate;
                ASSERT_TRUE(MP_NoiseRunBatches(recordRows, tmpl, height, rowsPerTask, 1));
                EXPECT_EQ(g_rec.emptyTasks.load(), 0) << T << " " << height;
                for (int y = 0; y < height; ++y)
                    ASSERT_EQ(g_rec.rows[y].load(), 1) << "row " << y << " T " << T << " h " << height;
            }
    }
}

// The reports follow from the batch ends: 400 rows in 6 batches end at rows 66, 133, 200, 266, 333
// and 400. 100 rows are fewer than the 4 * 64 of one batch, so a single batch reports 1.0.
TEST(NoiseFrame, BatchCountsAndCadences) {
    colourtest::initEngine(4);
    struct Case {
        int height, rowsPerTask, cadence;
        std::vector<float> reports;
    };
    // 400 rows on 4 threads in n x 16 batches: 6 batches; every 4th reports after batches 0 and 4.
    const std::vector<Case> cases = {
        {400, 16, 1, {66.f / 400, 133.f / 400, 200.f / 400, 266.f / 400, 333.f / 400, 1.0f}},
        {400, 16, 4, {66.f / 400, 333.f / 400}},
        {400, 16, MP_CADENCE_NONE, {}},
        {100, 64, 1, {1.0f}},
    };
    for (const auto& c : cases) {
        oktest::ProgressRecorder rec;
        // The three values are progress id, offset and span. The frame is called directly here, so
        // the test has to set them itself, and clears them at the end for the tests that follow.
        MP_KernelProgress = {3, 0.0f, 1.0f};
        TaskFuncParams tmpl = KernelTaskTemplate;
        g_rec.reset();
        MP_NoiseRunBatches(recordRows, tmpl, c.height, c.rowsPerTask, c.cadence);
        const auto calls = rec.calls();
        ASSERT_EQ(calls.size(), c.reports.size()) << c.height << " " << c.cadence;
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_NEAR(calls[i].second, c.reports[i], 0.004f);
    }
    MP_KernelProgress = {};
}

// A strip gives every task all rows but only some columns. Of 8 tasks over width 100, task 3
// starts at column 3 and steps by 8, taking 3, 11, 19 and so on up to 99.
TEST(NoiseFrame, ColumnStripsHandColumnsToTasksByStep) {
    colourtest::initEngine(8);
    oktest::ProgressRecorder rec;
    MP_KernelProgress = {2, 0.25f, 0.5f};
    g_rec.reset();
    TaskFuncParams tmpl = KernelTaskTemplate;
    MP_NoiseRunStrips(recordRows, tmpl, 100, 5);
    ASSERT_EQ(g_rec.seen.size(), 8u);
    for (const auto& t : g_rec.seen) {
        EXPECT_EQ(t.tileStart, t.sliceIndex);
        EXPECT_EQ(t.tileEnd, 100);
        EXPECT_EQ(t.sliceCount, 8);
        EXPECT_EQ(t.firstRow, 0);
        EXPECT_EQ(t.endRow, 5);
    }
    // Width 100 fits into one strip, which ends the whole span: 0.25 + 0.5 = 0.75.
    const auto calls = rec.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_FLOAT_EQ(calls[0].second, 0.75f);

    // Wide images get several strips that tile the width exactly.
    g_rec.reset();
    MP_NoiseRunStrips(recordRows, tmpl, 8 * 64 * 3 + 7, 1);
    // 8 * 64 * 3 + 7 = 1543 columns. Each task is replayed with its own start, end and step, and
    // every column must be hit exactly once, including the 7 left over.
    std::vector<int> cols(8 * 64 * 3 + 7, 0);
    for (const auto& t : g_rec.seen)
        for (int x = t.tileStart; x < t.tileEnd; x += t.sliceCount)
            ++cols[x];
    for (int v : cols)
        ASSERT_EQ(v, 1);
    // The recorder was not restarted, so this is the one report of the narrow run plus three for
    // the strips of the wide one.
    EXPECT_EQ(rec.calls().size(), 4u);
    MP_KernelProgress = {};
}

// --- layer composite rows -----------------------------------------------------------------------------------

namespace {
// Tells which buffer the task writes to: one of its own, or the one that also holds the effect or
// the base.
enum class Alias { None, Effect, Base };
// A null mask means that none is set. k matters to the additive task only, where 0 leaves the base
// and 1 adds the whole effect.
struct CompositeCase {
    const char* what;
    int method;
    float opacity;
    const colourtest::Mask* mask;
    bool additive;
    float k;
    Alias alias;
};

// Runs one case and returns the written picture. The inputs are copied first, so an aliased
// destination destroys the copies and not the caller's pictures.
Image runComposite(const CompositeCase& c, const Image& base, const Image& effect, int w, int h) {
    auto p = params();
    if (c.mask)
        colourtest::setMask(*p, 7, 0, *c.mask);
    // The mask must be in the record before the geometry is prepared from it. EXPECT is used
    // because ASSERT needs a function that returns void.
    EXPECT_GE(MP_PrepareGeometrySets(w, h, 7, p.get()), 0);
    Image b = base, e = effect, out(base.size(), 0);
    uint16_t* dst = c.alias == Alias::Effect ? e.data() : c.alias == Alias::Base ? b.data() : out.data();
    KernelJob.width = w;
    KernelJob.height = h;
    KernelJob.src = b.data();
    KernelJob.aux[MP_COMPOSITE_EFFECT] = e.data();
    KernelJob.dst = dst;
    KernelJob.layerMethod = c.method;
    KernelJob.opacity = c.opacity;
    KernelJob.fval[MP_COMPOSITE_K] = c.k;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = p.get();
    tmpl.job = &KernelJob;
    MP_RunRowBatches(c.additive ? MP_calcLayerCompositeAddRowsGeo7 : MP_calcLayerCompositeRowsGeo4, tmpl, h, 1);
    // KernelJob outlives this call but the local effect buffer does not, so the pointer is taken
    // out again.
    KernelJob.aux[MP_COMPOSITE_EFFECT] = nullptr;
    return Image(dst, dst + base.size());
}
} // namespace

// Each case is chosen so that the blend collapses to a formula that can be written down, and is
// then repeated with the destination lying over each input.
TEST(NoiseComposite, TableOfCases) {
    colourtest::initEngine(2);
    const int w = 13, h = 9;
    const Image base = oktest::patternImage(w, h, 3);
    const Image effect = oktest::patternImage(w, h, 4);
    auto conv = [](uint16_t v) { return static_cast<float>(v) * 1.5259022e-05f; };
    // Clamps and then cuts off the fraction, so 0.5 becomes 32767 and not 32768.
    auto store = [](float v) { return static_cast<uint16_t>(std::min(std::max(v, 0.0f), 1.0f) * 65535.0f); };
    const CompositeCase cases[] = {
        {"normal, full opacity: the effect", 0, 1.0f, nullptr, false, 0, Alias::None},
        {"mask weight 0: the base", 3, 0.5f, &colourtest::kZeroMask, false, 0, Alias::None},
        {"mask weight 0, additive: the base", 0, 1.0f, &colourtest::kZeroMask, true, 1.0f, Alias::None},
        {"opacity 0: the clamped base", 5, 0.0f, nullptr, false, 0, Alias::None},
        {"additive k = 0: the base", 0, 1.0f, nullptr, true, 0.0f, Alias::None},
        {"additive k = 1: min(1, effect + base)", 0, 1.0f, nullptr, true, 1.0f, Alias::None},
    };
    for (const auto& c : cases) {
        const Image out = runComposite(c, base, effect, w, h);
        for (size_t i = 0; i < out.size(); ++i) {
            uint16_t want;
            // Tested first because the masked cases also carry an opacity or a k. Both use the
            // zero mask, so the base is expected bit for bit, without the conversion that the
            // opacity 0 case goes through.
            if (c.mask)
                want = base[i]; // outside the mask the base stands as it is
            else if (c.opacity == 0.0f || (c.additive && c.k == 0.0f))
                want = store(conv(base[i]));
            else if (c.additive)
                want = store(std::min(1.0f, conv(effect[i]) + conv(base[i])));
            else
                want = store(conv(effect[i]));
            ASSERT_NEAR(out[i], want, c.additive ? 1 : 0) << c.what << " at " << i;
        }
        // Writing over the effect or the base buffer gives the same output as a separate destination.
        for (Alias a : {Alias::Effect, Alias::Base}) {
            CompositeCase aliased = c;
            aliased.alias = a;
            EXPECT_EQ(runComposite(aliased, base, effect, w, h), out) << c.what;
        }
    }
    // A blend method with a soft mask, in place over either buffer.
    const CompositeCase soft{"soft mask, method 8", 8, 0.7f, &colourtest::kCentreMask, false, 0, Alias::None};
    // No formula is written out for method 8. The run with a separate destination serves as the
    // expected picture instead.
    for (Alias a : {Alias::Effect, Alias::Base}) {
        CompositeCase aliased = soft;
        aliased.alias = a;
        EXPECT_EQ(runComposite(aliased, base, effect, w, h), runComposite(soft, base, effect, w, h));
    }
}
