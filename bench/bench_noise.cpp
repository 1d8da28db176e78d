// Local contrast, sharpening and denoise kernels on a photograph-sized image: argument 0 is the task count
// (1, or 0 for all cores), argument 1 the case within the kernel. Full size is 6000 x 4000 at
// previewscalingfactor 1; the "preview" cases run 1500 x 1000 at 0.25.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/filters/noise/mp_noise.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

#include <cstdlib>
#include <cstring>

namespace {
// The controls of one case, as places in the parameter block: s0 and s1 go to the first value of
// slots 0 and 1. Where a kernel expects its curve and its layer differs between kernels, so each
// case names the slots, and -1 leaves one out.
struct Setup {
    float s0, s1;
    int curveSlot, layerSlot;
    int maskSlot = -1; // eight local masks there: the finishing step of the full row task
};

// Sets only what the cases need; every other field keeps its value from zeroParams. It runs again
// before every kernel call, so each call starts from the same settings even if an earlier one
// wrote to the block.
void fill(Params& p, const Setup& s, bool preview) {
    p.loopstep = 1;
    p.lumr = 0.3333f;
    p.lumg = 0.3334f;
    p.lumb = 0.3333f;
    // Has to agree with the size chosen in runKernel: a quarter of each side, 1500 of 6000 pixels,
    // is 0.25.
    p.previewscalingfactor = preview ? 0.25f : 1.0f;
    p.kernel_exponent = 2.0f;
    p.cpu_loopstep_mulitplier = 14.0f;
    p.unit_kernel_multiplier = 1.0f;
    p.p[0][0] = s.s0;
    // Written before the curve on purpose of order: with curveSlot 1 the curve's first point takes
    // this same place, so s1 has no effect in those cases.
    p.p[1][0] = s.s1;
    if (s.curveSlot >= 0)
        for (int i = 0; i < 6; ++i) {
            // Six points as x, y pairs, x at 0, 0.2 and so on to 1.0 and y at 1.0 throughout: a
            // flat curve.
            p.p[s.curveSlot][2 * i] = 0.2f * static_cast<float>(i);
            p.p[s.curveSlot][2 * i + 1] = 1.0f;
        }
    if (s.layerSlot >= 0)
        p.p[s.layerSlot][1] = 100.0f;
    // With no mask slot the condition fails at once and nothing is written. Otherwise eight masks
    // of eight values fill the first 64 places of the slot; they differ only in the seventh value,
    // which runs from 0.1 for m = 0 to 0.8 for m = 7.
    for (int m = 0; s.maskSlot >= 0 && m < 8; ++m) {
        const float set[8] = {1.0f, 0.2f, 0.2f, 0.5f, 0.5f, 1.0f, 0.1f + 0.1f * static_cast<float>(m), 0.5f};
        for (int i = 0; i < 8; ++i)
            p.p[s.maskSlot][8 * m + i] = set[i];
    }
}

// warm: the kernels run once before the clock starts, so the timed runs find the engine's scratch buffer already
// allocated and touched, as every render after the program's first one does; five timed runs, where one
// run of a few tens of milliseconds on a shared machine says little.
void runKernel(benchmark::State& state, const char* const* names, const Setup& s, bool preview, bool warm = false) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const int w = preview ? okbench::kWidth / 4 : okbench::kWidth;
    const int h = preview ? okbench::kHeight / 4 : okbench::kHeight;
    auto src = okbench::photo();
    // For a preview this keeps the first 1,500,000 pixels and reads them with a shorter row. Four
    // preview rows are thus the quarters of one photograph row, and the picture is 250 full rows
    // refolded, not a reduced photograph.
    src.resize(static_cast<size_t>(w) * h * 3);
    std::vector<uint16_t> dst(src.size());
    auto params = okbench::zeroParams();
    for (const char* const* n = names; warm && *n; ++n) {
        fill(*params, s, preview);
        MP_RunKernelOnCPU(*n, w, h, src.data(), dst.data(), 6, 6, params.get(), -1, 0, 1);
    }
    const okbench::LoopClock clock;
    for (auto _ : state) {
        for (const char* const* n = names; *n; ++n) {
            fill(*params, s, preview);
            // Each kernel of a list reads src and writes dst, so the second of a pair does not
            // work on the first one's result; the time is the sum of two independent runs.
            MP_RunKernelOnCPU(*n, w, h, src.data(), dst.data(), 6, 6, params.get(), -1, 0, 1);
        }
        benchmark::ClobberMemory();
    }
    // Taken before the reports, so that counting the window's samples below does not add to it.
    const double seconds = clock.seconds();
    const int tasks = static_cast<int>(state.range(0));
    if (std::strcmp(names[0], "MP_calcPixelLocalContrast") == 0 || std::strcmp(names[0], "MP_calcPixelColorContrast") == 0) {
        // Per sample of the window (an interior pixel's), beside the peer's bilateral filter.
        const MP_RadiusStep rs = MP_calcLoopstep(params->p[0][0], 500.0f, params.get());
        MP_Neighbourhood nb;
        // Radius and step come from the parameters as the last fill left them, so this has to
        // follow the timed loop.
        nb.prepare(w, h, rs.radius, rs.step, false, params.get());
        const double samples = static_cast<double>(nb.interiorSamples());
        okbench::reportPeer(state, okbench::Peer::Bilateral13, tasks, seconds, w, h, samples);
        state.counters["samples/px"] = samples;
    } else if (std::strcmp(names[0], "MP_calcPixelDeNoiseMedian") == 0) {
        okbench::reportPeer(state, okbench::Peer::MedianBlur3, tasks, seconds, w, h);
    } else if (std::strcmp(names[0], "MP_calcPixelDeNoiseHD") == 0 || std::strcmp(names[0], "MP_calcPixelDeNoiseLumHD") == 0) {
        // Per candidate of the search window (a diamond of radius L here, the peer's 21 x 21 square).
        const int L = MP_calcHDSettings(params.get(), 1.0f).L;
        // A diamond of radius L holds 2L² + 2L + 1 pixels: for L = 2 its rows are 1, 3, 5, 3 and 1
        // long, 13 in all.
        const double candidates = 2.0 * L * L + 2.0 * L + 1.0;
        okbench::reportPeer(state, okbench::Peer::NlMeansColored, tasks, seconds, w, h, candidates);
        state.counters["samples/px"] = candidates;
    }
    okbench::reportMegapixels(state, w, h);
    // Read before the buffer is freed below, in units of a million bytes.
    state.counters["scratch MB"] = static_cast<double>(MP_GetScratchSize()) / 1e6;
    // Without this the next case would find the buffer already there, and a case meant to run
    // without a warm-up would not pay for allocating it.
    MP_FreeScratchBuffer();
}

// The kernel names come last and may be several; the nullptr put after them ends the loops in
// runKernel. SETUP needs parentheses round it at each use, since the preprocessor would split the
// braces at their commas. The single iteration includes the first touch of the scratch buffer.
#define OK_NOISE_BENCH(NAME, PREVIEW, SETUP, ...)                                                                    \
    void NAME(benchmark::State& state) {                                                                           \
        static const char* const names[] = {__VA_ARGS__, nullptr};                                                 \
        runKernel(state, names, SETUP, PREVIEW);                                                                   \
    }                                                                                                              \
    BENCHMARK(NAME)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// As above, but at full size only and with the untimed run first.
#define OK_NOISE_BENCH_WARM(NAME, SETUP, ...)                                                                        \
    void NAME(benchmark::State& state) {                                                                           \
        static const char* const names[] = {__VA_ARGS__, nullptr};                                                 \
        runKernel(state, names, SETUP, false, true);                                                               \
    }                                                                                                              \
    BENCHMARK(NAME)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

OK_NOISE_BENCH(BM_LocalContrast015, false, (Setup{0.15f, 0.1f, 2, 3}), "MP_calcPixelLocalContrast")
OK_NOISE_BENCH(BM_LocalContrast040, false, (Setup{0.4f, 0.0f, 2, 3}), "MP_calcPixelLocalContrast")
OK_NOISE_BENCH(BM_LocalContrast015Preview, true, (Setup{0.15f, 0.1f, 2, 3}), "MP_calcPixelLocalContrast")
OK_NOISE_BENCH(BM_LocalContrast015Masks, false, (Setup{0.15f, 0.1f, 2, 3, 4}), "MP_calcPixelLocalContrast")
OK_NOISE_BENCH(BM_ColorContrast, false, (Setup{0.1f, 0.5f, 2, 3}), "MP_calcPixelColorContrast")
OK_NOISE_BENCH(BM_ImageBloom, false, (Setup{0.1f, 0.5f, 3, 4}), "MP_calcPixelImageBloom")
OK_NOISE_BENCH(BM_Sharpen, false, (Setup{0.5f, 0.0f, 1, 2}), "MP_calcPixelSharpen")
OK_NOISE_BENCH(BM_SubSharpenPair, false, (Setup{0.6f, 0.3f, -1, -1}), "MP_calcPixelSubSharpen",
               "MP_calcPixelSubDeNoiseAverage")
OK_NOISE_BENCH(BM_DeNoiseAverage, false, (Setup{0.1f, 0.0f, 1, 2}), "MP_calcPixelDeNoiseAverage")
OK_NOISE_BENCH(BM_DeNoiseMedian, false, (Setup{1.0f, 0.0f, 1, 2}), "MP_calcPixelDeNoiseMedian")
OK_NOISE_BENCH_WARM(BM_DeNoiseMedianWarm, (Setup{1.0f, 0.0f, 1, 2}), "MP_calcPixelDeNoiseMedian")
OK_NOISE_BENCH_WARM(BM_DeNoiseAverageWarm, (Setup{0.1f, 0.0f, 1, 2}), "MP_calcPixelDeNoiseAverage")
OK_NOISE_BENCH(BM_DeNoiseHDq2, false, (Setup{0.3f, 0.223f, 2, 3}), "MP_calcPixelDeNoiseHD")
OK_NOISE_BENCH(BM_DeNoiseHDq9Preview, true, (Setup{0.3f, 1.0f, 2, 3}), "MP_calcPixelDeNoiseHD")
OK_NOISE_BENCH(BM_DeNoiseLumHDq3, false, (Setup{0.3f, 0.334f, 2, 3}), "MP_calcPixelDeNoiseLumHD")
OK_NOISE_BENCH(BM_DeNoiseLumHDq6, false, (Setup{0.3f, 0.667f, 2, 3}), "MP_calcPixelDeNoiseLumHD")
OK_NOISE_BENCH_WARM(BM_DeNoiseHDq2Warm, (Setup{0.3f, 0.223f, 2, 3}), "MP_calcPixelDeNoiseHD")
OK_NOISE_BENCH_WARM(BM_DeNoiseLumHDq3Warm, (Setup{0.3f, 0.334f, 2, 3}), "MP_calcPixelDeNoiseLumHD")
} // namespace
