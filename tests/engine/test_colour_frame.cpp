// The frame shared by the colour and weight kernels: the batched row split, progress, identical results for
// any task count, in-place runs and hostile slot values.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_colour_frame.h"
#include "engine/fusion/mp_merge.h"
#include "engine/mp_kernels.h"
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

namespace {

using namespace colourtest;

// --- batched row split ----------------------------------------------------------------------------------------

struct RowRecord {
    // Points at a vector local to the test's height loop, so it has to be set before each run and
    // cleared once the loops end.
    std::vector<std::atomic<int>>* counts = nullptr;
    // Guards bands alone; the row counters are atomic and need no lock.
    std::mutex mutex;
    std::vector<std::pair<int, int>> bands;
};
RowRecord g_record;

// Row task for the split test. It is a plain function without captures, so it reports through
// g_record. Each call logs its half-open range firstRow..endRow and adds one to the counter of
// each row in it, so a row covered twice shows as 2 and a missed row as 0.
void recordRows(TaskFuncParams t) {
    {
        // Bands of a batch can run at the same time, and appending to a vector from several
        // threads at once is a data race.
        std::lock_guard<std::mutex> lock(g_record.mutex);
        g_record.bands.emplace_back(t.firstRow, t.endRow);
    }
    for (int y = t.firstRow; y < t.endRow; ++y)
        (*g_record.counts)[static_cast<size_t>(y)].fetch_add(1);
}

TEST(ColourFrame, BatchesWriteEveryRowOnceAndStartNoEmptyBand) {
    for (const int tasks : {1, 2, 8, 16}) {
        initEngine(tasks);
        // The heights reach both ends of the split: 1 row is fewer than 16 tasks, while 6145 rows
        // with one task make 96 batches and leave one row over.
        for (const int height : {1, 63, 1546, 3074, 6145}) {
            std::vector<std::atomic<int>> counts(static_cast<size_t>(height));
            g_record.counts = &counts;
            g_record.bands.clear();
            TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &KernelJob};
            EXPECT_TRUE(MP_RunColourRows(recordRows, tmpl, height, MP_CADENCE_NONE));
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(counts[static_cast<size_t>(y)].load(), 1) << "T " << tasks << " height " << height << " row " << y;
            // A batch covers about 64 rows per task. For example, 3074 rows with 2 tasks give 3074
            // / 128 = 24 batches and at most 48 bands; 63 rows with 16 tasks give 0, raised to 1
            // batch.
            const int batches = std::max(1, height / (64 * tasks));
            // An upper limit rather than an exact count, because a batch with fewer rows than
            // tasks starts fewer bands.
            EXPECT_LE(g_record.bands.size(), static_cast<size_t>(batches * tasks));
            for (const auto& b : g_record.bands)
                EXPECT_LT(b.first, b.second) << "empty band, T " << tasks << " height " << height;
        }
    }
    // The vector it pointed at has gone out of scope, so the global must not keep the address.
    g_record.counts = nullptr;
}

// --- the kernels of the family ----------------------------------------------------------------------------------

struct KernelCase {
    const char* name;
    int layer;    // layer slot, -1 for none (geometry slot follows it)
    int interval; // progress interval in batches, 0 for none
    // Bytes per destination pixel: 6 for three 16-bit channels, 2 for the single 16-bit value of a
    // weight kernel.
    int dstBpp;
    float slider0; // first slider (kept small where it sets a cost, as the iteration count)
};

// The tests below loop over this table, so a new row is covered by all of them. A layer of -1
// drops the masked variants, and a dstBpp other than 6 drops the in-place run.
const KernelCase kKernelCases[] = {
    {"MP_calcPixelColorTemperature", 2, 8, 6, 0.2f}, {"MP_calcPixelDaytime", 2, 8, 6, 0.3f},
    {"MP_calcPixelGreyscale", 6, 4, 6, 0.2f},        {"MP_calcPixelUnderWater", 1, 8, 6, 0.6f},
    {"MP_calcPixelColorSolarize", 1, 8, 6, 0.4f},    {"MP_calcPixelColorIntensity", 2, 8, 6, 0.8f},
    {"MP_calcPixelColorMix", 2, 8, 6, 0.6f},         {"MP_calcPixelColorTint", 2, 8, 6, 0.4f},
    {"MP_calcPixelRedEyes", 1, 8, 6, 0.7f},          {"MP_calcPixelHSL", 4, 8, 6, 0.3f},
    {"MP_calcPixelHueShift", 6, 8, 6, 0.3f},         {"MP_calcPixelHueExpose", 6, 8, 6, 0.8f},
    {"MP_calcPixelColorPalette", 8, 4, 6, 0.9f},     {"MP_calcPixelMandelbrot", 5, 1, 6, 0.02f},
    {"MP_calcPixelColorSpaceConversion", -1, 0, 6, 0.0f},
    {"MP_calcPixelHDRaverage", -1, 0, 2, 0.3f},      {"MP_calcPixelFastHDRentropy", -1, 0, 2, 0.3f},
    {"MP_calcPixelFastHDRdistance", -1, 0, 2, 0.3f}, {"MP_calcPixelFastHDRabsdist", -1, 0, 2, 0.3f},
    {"MP_calcPixelFastHDRrgrbgb", -1, 0, 2, 0.3f},
};

// A record with a working value in every slot before the layer slot; the conversion gets two matrices.
std::unique_ptr<Params> caseParams(const KernelCase& s, bool masked) {
    auto p = newParams();
    const int slotCount = s.layer >= 0 ? s.layer : 6;
    // The slots get different values, so a kernel reading the wrong slot is likely to show: slot 1
    // holds 0.27, slot 5 holds 0.55. Slot 0 takes the table's slider.
    for (int k = 0; k < slotCount; ++k)
        fillSlot(*p, k, k == 0 ? s.slider0 : 0.2f + 0.07f * static_cast<float>(k));
    // Runs after the loop because it overwrites slots 3 and 4, which the loop has just filled.
    if (std::string(s.name) == "MP_calcPixelColorSpaceConversion") {
        const float toXYZ[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
        const float toWide[9] = {2.0414f, -0.5649f, -0.3447f, -0.9693f, 1.8760f, 0.0416f, 0.0134f, -0.1184f, 1.0154f};
        std::memcpy(p->p[3], toXYZ, sizeof toXYZ);
        std::memcpy(p->p[4], toWide, sizeof toWide);
    }
    if (std::string(s.name).find("FastHDR") != std::string::npos)
        p->p[5][0] = 0.8f; // the luminance exponent
    if (s.layer >= 0) {
        // Masked cases mix with layer method 3 at 80 %, unmasked ones with method 0 at 100 %, so
        // both the partial and the full mix are exercised.
        setLayer(*p, s.layer, masked ? 3.0f : 0.0f, masked ? 80.0f : 100.0f);
        if (masked)
            setMask(*p, s.layer + 1, 0, kCentreMask);
    }
    return p;
}

// Builds a fresh parameter record and a copy of the source for each call, so nothing a kernel
// writes into them reaches the next run. The destination starts as all 7, which lets the caller
// notice a kernel that wrote nothing.
std::vector<uint16_t> runCase(const KernelCase& s, int w, int h, const std::vector<uint16_t>& src, bool masked,
                              int* result = nullptr) {
    auto p = caseParams(s, masked);
    std::vector<uint16_t> dst(static_cast<size_t>(w) * h * (s.dstBpp / 2), 7);
    std::vector<uint16_t> in = src;
    const int r = run(s.name, w, h, in.data(), dst.data(), p.get(), 6, s.dstBpp);
    if (result)
        *result = r;
    return dst;
}

TEST(ColourFrame, EveryKernelGivesTheSameBytesForOneTwoAndSixteenTasks) {
    const int W = 317, H = 211;
    const auto src = oktest::patternImage(W, H, 5);
    for (const KernelCase& s : kKernelCases) {
        for (const bool masked : {false, true}) {
            if (masked && s.layer < 0)
                continue;
            // The single-task result is the reference that the runs with 2 and 16 tasks must match
            // byte for byte.
            initEngine(1);
            int r = -9;
            const auto one = runCase(s, W, H, src, masked, &r);
            EXPECT_EQ(r, 0) << s.name;
            EXPECT_NE(one, std::vector<uint16_t>(one.size(), 7)) << s.name << " wrote nothing";
            for (const int tasks : {2, 16}) {
                initEngine(tasks);
                EXPECT_TRUE(runCase(s, W, H, src, masked) == one) << s.name << " masked " << masked << " T " << tasks;
            }
        }
    }
}

TEST(ColourFrame, InPlaceEqualsSeparateBuffers) {
    initEngine(3);
    const int W = 97, H = 61;
    const auto src = oktest::patternImage(W, H, 8);
    for (const KernelCase& s : kKernelCases) {
        // A weight kernel's pixels are smaller than the source's, so source and destination cannot
        // share one layout.
        if (s.dstBpp != 6)
            continue;
        for (const bool masked : {false, true}) {
            if (masked && s.layer < 0)
                continue;
            const auto separate = runCase(s, W, H, src, masked);
            auto image = src;
            auto p = caseParams(s, masked);
            ASSERT_EQ(run(s.name, W, H, image.data(), image.data(), p.get()), 0);
            EXPECT_TRUE(image == separate) << s.name << " masked " << masked;
        }
    }
}

TEST(ColourFrame, ProgressFollowsEachKernelsInterval) {
    initEngine(1);
    // With one task a batch is 64 rows, so 1088 rows make 17 batches.
    const int W = 4, H = 64 * 17; // 17 batches of one band
    const auto src = oktest::patternImage(W, H, 2);
    for (const KernelCase& s : kKernelCases) {
        oktest::ProgressRecorder recorder;
        auto p = caseParams(s, false);
        std::vector<uint16_t> in = src, dst(static_cast<size_t>(W) * H * 3);
        ASSERT_EQ(run(s.name, W, H, in.data(), dst.data(), p.get(), 6, s.dstBpp, 3, 0.5f, 0.25f), 0);
        std::vector<std::pair<int, float>> expected;
        // Reports come after batch 0 and then at each interval. With interval 8, batches 0, 8 and
        // 16 report 1/17, 9/17 and 17/17 of the rows, scaled by 0.25 and shifted by 0.5: about
        // 0.515, 0.632 and 0.75. Interval 0 expects no report. The floats are compared exactly, so
        // the order of the operations matters here.
        for (int j = 0; s.interval > 0 && j < 17; j += s.interval)
            expected.emplace_back(3, static_cast<float>((j + 1) * 64) / static_cast<float>(H) * 0.25f + 0.5f);
        EXPECT_EQ(recorder.calls(), expected) << s.name;
    }
}

TEST(ColourFrame, HostileSlotValuesNeitherCrashNorLeaveTheRange) {
    initEngine(4);
    const int W = 23, H = 17;
    const auto src = oktest::patternImage(W, H, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const KernelCase& s : kKernelCases) {
        for (const float bad : {nan, inf, -inf, 5.0f, -3.0f, 1e30f}) {
            for (const bool lum : {false, true}) {
                auto p = caseParams(s, true);
                const int slotCount = s.layer >= 0 ? s.layer : 6;
                // The bad value goes into the first 12 entries of the slots before the layer slot;
                // the layer and mask slots stay valid, so the masked path still runs.
                for (int k = 0; k < slotCount; ++k)
                    for (int i = 0; i < 12; ++i)
                        p->p[k][i] = bad;
                if (lum)
                    p->lumr = p->lumg = p->lumb = bad;
                std::vector<uint16_t> in = src, dst(static_cast<size_t>(W) * H * 3);
                // A return of 0 is required: odd slider values have to be processed, not refused.
                EXPECT_EQ(run(s.name, W, H, in.data(), dst.data(), p.get(), 6, s.dstBpp), 0) << s.name << " " << bad;
            }
        }
    }
}

TEST(ColourFrame, EveryKernelIsReachableByItsName) {
    for (const KernelCase& s : kKernelCases)
        EXPECT_NE(MP_FindKernel(s.name), nullptr) << s.name;
    // Has no row in the table, so it is looked up separately.
    EXPECT_NE(MP_FindKernel("MP_calcPixelHDRlinBlurHorVer"), nullptr);
}

} // namespace
