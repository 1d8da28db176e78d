// The neighbourhood and focus-stacking weight kernels (one exposure in, one 16-bit weight a pixel out) on a
// 1730 x 1730 and a 6000 x 4000 picture. Arguments: 0 the task count (1, or 0 for all cores), 1 the picture
// (0: 1730 x 1730, 1: 6000 x 4000), 2 the preview scaling factor in per cent (100 or 25), 3 the radius slider
// in thousandths. The slider values give radius 5, 24 and 48 (0.1, 0.5, 1) at full scale after the loop step.
//
// The pyramids add the time of each level (from the start of the call, or the previous level's end, to the
// end of the level's second pass; the last one includes the average) and their peak memory a pixel: the rise
// of the process's resident high-water mark over the call, measured after resetting the mark.
#include "bench_support.h"

#include "engine/fusion/mp_focus_stack.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Picture {
    int w, h;
};

Picture pictureOf(int64_t index) { return index == 0 ? Picture{1730, 1730} : Picture{okbench::kWidth, okbench::kHeight}; }

// The controls a user of the HDR dock leaves at their defaults, the exposure's weight at 1 (W = 8) so the
// measures are not cut to 1, and a neutral luminance exponent.
void fill(Params& p, float s0, float preview) {
    std::memset(&p, 0, sizeof p);
    p.loopstep = 1;
    p.lumr = 0.299f;
    p.lumg = 0.587f;
    p.lumb = 0.114f;
    p.previewscalingfactor = preview;
    p.kernel_exponent = 2.0f;
    p.cpu_loopstep_mulitplier = 14.0f;
    p.unit_kernel_multiplier = 1.0f;
    p.p[0][0] = s0;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 1.0f;
    p.p[3][0] = 0.4f;
    p.p[5][0] = 1.0f;
}

struct Prepared {
    Picture pic;
    std::vector<uint16_t> src, dst;
    std::unique_ptr<Params> params;
};

Prepared prepare(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    MP_UI_SetTimingLog(0);
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    Prepared r{pictureOf(state.range(1)), {}, {}, okbench::zeroParams()};
    r.src = okbench::photo(r.pic.w, r.pic.h);
    r.dst.assign(static_cast<size_t>(r.pic.w) * r.pic.h, 0);
    return r;
}

void runOnce(const char* name, Prepared& r, benchmark::State& state) {
    fill(*r.params, static_cast<float>(state.range(3)) / 1000.0f, static_cast<float>(state.range(2)) / 100.0f);
    MP_RunKernelOnCPU(name, r.pic.w, r.pic.h, r.src.data(), r.dst.data(), 6, 2, r.params.get(), -1, 0, 1);
}

void finish(benchmark::State& state, const Prepared& r) {
    okbench::reportMegapixels(state, r.pic.w, r.pic.h);
    state.counters["radius"] = KernelJob.radius;
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    MP_FreeScratchBuffer();
}

void runWeights(benchmark::State& state, const char* name) {
    Prepared r = prepare(state);
    for (auto _ : state) {
        runOnce(name, r, state);
        benchmark::ClobberMemory();
    }
    finish(state, r);
}

// A line "<key>: <n> kB" of /proc/self/status in bytes, or -1.
double statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::stod(line.substr(n + 1)) * 1024.0;
    return -1.0;
}

// Resets the resident high-water mark to the present size; false where the system does not allow it.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

using Clock = std::chrono::steady_clock;
Clock::time_point g_levelStart;
double g_levelMs[3];

void levelDone(int level, int, int) {
    const Clock::time_point now = Clock::now();
    if (level >= 0 && level < 3)
        g_levelMs[level] += std::chrono::duration<double, std::milli>(now - g_levelStart).count();
    g_levelStart = now;
}

void runPyramid(benchmark::State& state, const char* name) {
    Prepared r = prepare(state);
    // One run outside the timing, so the scratch buffer has grown and the mark measures the call alone.
    runOnce(name, r, state);
    MP_FreeScratchBuffer();
    std::memset(g_levelMs, 0, sizeof g_levelMs);
    const bool peak = resetPeak();
    const double before = statusBytes("VmRSS");
    double lastLevel = 0.0;
    MP_TestSetFocusLevelHook(levelDone);
    for (auto _ : state) {
        g_levelStart = Clock::now();
        runOnce(name, r, state);
        const Clock::time_point end = Clock::now();
        lastLevel += std::chrono::duration<double, std::milli>(end - g_levelStart).count();
        benchmark::ClobberMemory();
    }
    MP_TestSetFocusLevelHook(nullptr);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["level 1 ms"] = g_levelMs[0] / iterations;
    state.counters["level 1/2 ms"] = g_levelMs[1] / iterations;
    state.counters["level 1/4 ms"] = (g_levelMs[2] + lastLevel) / iterations;
    if (peak && before > 0.0)
        state.counters["peak B/px"] =
            (statusBytes("VmHWM") - before) / (static_cast<double>(r.pic.w) * static_cast<double>(r.pic.h));
    finish(state, r);
}

// Task counts x pictures x preview scales for each slider value.
void matrix(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sliders) {
    for (int64_t s0 : sliders)
        for (int64_t picture : {0, 1})
            for (int64_t preview : {100, 25})
                for (int64_t tasks : {1, 0})
                    b->Args({tasks, picture, preview, s0});
    b->ArgNames({"tasks", "picture", "preview", "s0"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

#define OK_WEIGHT_BENCH(NAME, KERNEL, RUN, ...)                                                                     \
    void NAME(benchmark::State& state) { RUN(state, KERNEL); }                                                     \
    BENCHMARK(NAME)->Apply([](benchmark::internal::Benchmark* b) { matrix(b, {__VA_ARGS__}); });

OK_WEIGHT_BENCH(BM_HDRlinear, "MP_calcPixelHDRlinear", runWeights, 100, 500, 1000)
OK_WEIGHT_BENCH(BM_HDRlumrgb, "MP_calcPixelHDRlumrgb", runWeights, 100, 500, 1000)
OK_WEIGHT_BENCH(BM_HDRloglinear, "MP_calcPixelHDRloglinear", runWeights, 100, 500, 1000)
OK_WEIGHT_BENCH(BM_HDRquadriclinear, "MP_calcPixelHDRquadriclinear", runWeights, 100, 500, 1000)
OK_WEIGHT_BENCH(BM_HDRsatlig, "MP_calcPixelHDRsatlig", runWeights, 100, 500, 1000)
OK_WEIGHT_BENCH(BM_HDRlumentropy, "MP_calcPixelHDRlumentropy", runWeights, 100, 500, 1000)
OK_WEIGHT_BENCH(BM_HDRdetail, "MP_calcPixelHDRdetail", runWeights, 500)
OK_WEIGHT_BENCH(BM_HDRrgbdetail, "MP_calcPixelHDRrgbdetail", runWeights, 500)
OK_WEIGHT_BENCH(BM_FocusLin, "MP_calcPixelHDRfocusstacklin", runWeights, 10, 500)
OK_WEIGHT_BENCH(BM_FocusLum, "MP_calcPixelHDRfocusstacklum", runWeights, 10, 500)
OK_WEIGHT_BENCH(BM_FocusRgb, "MP_calcPixelHDRfocusstackrgb", runWeights, 10, 500)
OK_WEIGHT_BENCH(BM_FocusVar, "MP_calcPixelHDRfocusstackvar", runWeights, 10, 500)
OK_WEIGHT_BENCH(BM_FocusMse, "MP_calcPixelHDRfocusstackmse", runWeights, 10, 500)
OK_WEIGHT_BENCH(BM_FocusMce, "MP_calcPixelHDRfocusstackmce", runWeights, 10, 500)
OK_WEIGHT_BENCH(BM_FocusPyramidMse, "MP_calcPixelHDRfocusstackpyramidmse", runPyramid, 500)
OK_WEIGHT_BENCH(BM_FocusPyramidMce, "MP_calcPixelHDRfocusstackpyramidmce", runPyramid, 500)

} // namespace
