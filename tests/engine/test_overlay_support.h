// Checks shared by the overlay and texture kernel tests: a run into a separate destination, the same bytes on
// any number of tasks, after a restart and in place, refused scratch memory, rows written for any height,
// damaged records and the kernel runner in both forced modes.
#pragma once

#include "test_texture_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_progress.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace overlaytest {

using noisetest::cpu;
using noisetest::Image;

// What a fresh destination holds before a run.
constexpr uint16_t kSentinel = 0xBEEF;

// The picture after the conversion into and back out of the engine's working values.
inline Image roundTripped(const Image& img) {
    Image out(img.size());
    for (size_t i = 0; i < img.size(); ++i)
        out[i] = noisetest::roundTrip(img[i]);
    return out;
}

// A test pattern at a quarter of its brightness, on which drawn light shows.
inline Image darkPicture(int w, int h, uint32_t seed) {
    Image img = oktest::patternImage(w, h, seed);
    for (uint16_t& v : img)
        v = static_cast<uint16_t>(v / 4);
    return img;
}

// A run into a separate destination; the source must stay as it was.
inline Image run(const char* name, int w, int h, const Image& src, Params* p, int step = -1) {
    Image in = src, out(src.size(), kSentinel);
    EXPECT_EQ(cpu(name, w, h, in, out, p, step), 0) << name;
    EXPECT_EQ(in, src) << name << " wrote into its source";
    return out;
}

// A kernel by its catalogue name with its layer slot (the geometry slot is layer + 1).
struct LayerKernel {
    const char* name;
    int layer;
};

// Puts back after every test what a test may change in the engine: refused memory, the abort flag, the
// progress hook, panorama mode and the forced calculation mode. run() is the separate-destination run.
class KernelFixture : public testing::Test {
protected:
    void TearDown() override {
        MP_NoiseTestFailMemory(false);
        MP_SupportTestFailMemory(false);
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetCalcForceMode(0);
    }
    static Image run(const char* name, int w, int h, const Image& src, Params* p, int step = -1) {
        return overlaytest::run(name, w, h, src, p, step);
    }
    static Image run(const LayerKernel& k, int w, int h, const Image& src, Params* p) {
        return overlaytest::run(k.name, w, h, src, p);
    }
};

inline void abortOnFirstReport(int, float) { MP_UI_SetAbort(1); }

// A run with the engine's abort flag set before the call (preset) or by the run's first progress report. It
// gives 0 and leaves the source as it was; the flag is cleared afterwards. Gives the destination, which held
// kSentinel.
inline Image abortedRun(const char* name, int w, int h, const Image& src, Params* p, bool preset) {
    if (preset)
        MP_UI_SetAbort(1);
    else
        MP_SetProgressHook(abortOnFirstReport);
    Image out = run(name, w, h, src, p, 0);
    MP_SetProgressHook(nullptr);
    EXPECT_EQ(MP_UI_GetAbort(), 1) << name << ": no progress report set the flag";
    MP_UI_SetAbort(0);
    return out;
}

// Every row of `out` is either its row of `before` (no task wrote it) or of `full` (the uninterrupted run),
// and both kinds occur: the abort stopped the row tasks between batches and no row holds anything else.
inline void expectRowsUntouchedOrFinal(const Image& out, const Image& before, const Image& full, int w) {
    const size_t n = static_cast<size_t>(w) * 3;
    int untouched = 0, final = 0;
    for (size_t r = 0; r * n < out.size(); ++r) {
        const auto row = out.begin() + static_cast<std::ptrdiff_t>(r * n);
        if (std::equal(row, row + static_cast<std::ptrdiff_t>(n), before.begin() + static_cast<std::ptrdiff_t>(r * n)))
            ++untouched;
        else if (std::equal(row, row + static_cast<std::ptrdiff_t>(n), full.begin() + static_cast<std::ptrdiff_t>(r * n)))
            ++final;
        else
            ADD_FAILURE() << "row " << r << " is neither untouched nor final";
    }
    EXPECT_GT(untouched, 0);
    EXPECT_GT(final, 0);
}

// Unmasked and with the centre mask at 60 % on mask mode 3: the result of one task differs from `unchanged`,
// and a second run (when asked), 2 and 16 tasks after a restart by init(tasks) and a run in place give its
// bytes. active() makes the kernel's record.
template <class Active, class Init>
void expectSameBytesOnAnyTasks(const char* name, int layer, int w, int h, const Image& src, const Image& unchanged,
                               Active&& active, Init&& init, bool secondRun = true) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(std::string(name) + (masked ? " masked" : ""));
        auto make = [&] {
            auto p = active();
            if (masked) {
                colourtest::setMask(*p, layer + 1, 0, colourtest::kCentreMask);
                noisetest::setLayer(*p, layer, 3, 60);
            }
            return p;
        };
        init(1);
        const Image one = run(name, w, h, src, make().get());
        EXPECT_NE(one, unchanged);
        if (secondRun) {
            EXPECT_EQ(run(name, w, h, src, make().get()), one) << "second run";
        }
        for (int tasks : {2, 16}) {
            init(tasks);
            EXPECT_EQ(run(name, w, h, src, make().get()), one) << tasks << " tasks";
        }
        Image inPlace = src;
        EXPECT_EQ(cpu(name, w, h, inPlace, inPlace, make().get()), 0);
        EXPECT_EQ(inPlace, one) << "in place";
    }
}

// With its scratch memory refused the run gives -1, leaves a destination holding `before` as it was and
// `in` equal to `src`.
inline void expectRefusedScratch(const char* name, int w, int h, Image& in, const Image& src, const Image& before,
                                 Params* p) {
    Image dst = before;
    MP_NoiseTestFailMemory(true);
    EXPECT_EQ(cpu(name, w, h, in, dst, p), -1) << name;
    MP_NoiseTestFailMemory(false);
    EXPECT_EQ(dst, before) << name;
    EXPECT_EQ(in, src) << name;
}

// Two runs into destinations of all zeros and all ones give the same bytes: every row is written.
inline void expectEveryRowWritten(const char* name, int w, int h, const Image& src, Params* first, Params* second) {
    Image in = src, a(src.size(), 0), b(src.size(), 0xFFFF);
    ASSERT_EQ(cpu(name, w, h, in, a, first), 0);
    ASSERT_EQ(cpu(name, w, h, in, b, second), 0);
    EXPECT_EQ(a, b) << name << " height " << h;
}

// Every slot up to the geometry's filled with NaN, infinities or values far outside 0..1: the run still
// gives 0. damage(p, slot, v) may spoil more of the record.
template <class Active, class Damage>
void expectDamagedRecordsRunClean(const char* name, int layer, int w, int h, const Image& src, Active&& active,
                                  Damage&& damage) {
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f};
    for (float v : bad)
        for (int slot = 0; slot <= layer + 1; ++slot) {
            auto p = active();
            for (int e = 0; e < 12; ++e)
                p->p[slot][e] = v;
            damage(*p, slot, v);
            Image in = src, out(src.size());
            EXPECT_EQ(cpu(name, w, h, in, out, p.get()), 0) << name << " slot " << slot << " = " << v;
        }
}

template <class Active>
void expectDamagedRecordsRunClean(const char* name, int layer, int w, int h, const Image& src, Active&& active) {
    expectDamagedRecordsRunClean(name, layer, w, h, src, active, [](Params&, int, float) {});
}

// The catalogue knows the kernel as CPU only, without margin, with its geometry after the layer, and the
// kernel runner in both forced modes gives the bytes of a direct run.
template <class Active>
void expectRunnerGivesTheDirectBytes(const char* name, int layer, int w, int h, const Image& src, Active&& active) {
    SCOPED_TRACE(name);
    EXPECT_NE(MP_FindKernel(name), nullptr);
    EXPECT_EQ(MP_IsCPUOnlyKernel(name), 1);
    EXPECT_EQ(MP_GetKernelMargin(name, active().get()), 0);
    EXPECT_EQ(MP_GetGeometrySlot(name), layer + 1);
    const Image direct = run(name, w, h, src, active().get());
    for (int mode : {MP_CALCMODE_CPU, MP_CALCMODE_OPENCL_CPU}) {
        Image viaRunner(src.size()), in = src;
        MP_UI_SetCalcForceMode(mode);
        ASSERT_EQ(OpenCLManager::instance()->executeKernel(name, w, h, in.data(), viaRunner.data(), 6, 6,
                                                           active().get(), -1, 0.0f, 1.0f),
                  0);
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        EXPECT_EQ(viaRunner, direct) << "mode " << mode;
    }
}

} // namespace overlaytest
