// The ranked-mean family, artefact removal, the box-blur glows, the line kernels and the bokeh blur on a
// photograph-sized image: argument 0 is the task count (1, or 0 for all cores). The line kernels' twins are
// timed on the OpenCL CPU device beside the CPU road in bench_opencl_tone.cpp's manner, for information.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/filters/noise/mp_glow_lens.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/mp_kernels.h"
#include "engine/mp_progress.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_tasks.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Sets the fields shared by the kernels here. Callers hand it a zeroed Params and run the kernel's
// own fill afterwards, so whatever is set neither here nor in the fill stays zero.
void base(Params& p) {
    p.loopstep = 1;
    p.lumr = 0.299f;
    p.lumg = 0.587f;
    p.lumb = 0.114f;
    p.previewscalingfactor = 1.0f;
    p.kernel_exponent = 2.0f;
    p.cpu_loopstep_mulitplier = 14.0f;
    p.gpu_loopstep_mulitplier = 14.0f;
    p.unit_kernel_multiplier = 1.0f;
    // Index 1 of each slot becomes 100, which is why base must come before the fill: line() and
    // flatCurve() write their own value to that index, and in the other order it would be lost.
    for (auto& slot : p.p)
        slot[1] = 100.0f;
}

// Writes six pairs into indices 0 to 11 of the slot: the first value climbs in steps of 0.2 from 0
// to 1 and the second stays 1. For i = 3, indices 6 and 7 receive 0.6 and 1.
void flatCurve(Params& p, int slot) {
    for (int i = 0; i < 6; ++i) {
        p.p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p.p[slot][2 * i + 1] = 1.0f;
    }
}

// Takes indices 0 to 3 of its slot. colour() writes indices 2 to 4, so the two need different
// slots in one fill.
void line(Params& p, int slot) {
    p.p[slot][0] = 0.1f;
    p.p[slot][1] = 0.4f;
    p.p[slot][2] = 0.9f;
    p.p[slot][3] = 0.6f;
}

// Starts at index 2, so indices 0 and 1 keep the 0 and the 100 they have after base().
void colour(Params& p, int slot, float r, float g, float b) {
    p.p[slot][2] = r;
    p.p[slot][3] = g;
    p.p[slot][4] = b;
}

// A green-channel disc (or hexagon) of tw x th texels in texture slot 68.
void putShape(int tw, int th, bool hexagon) {
    // The texture has to be allocated before its data pointer is fetched. The loop below writes
    // three 16-bit values a texel, hence 6 bytes.
    MP_UI_AllocTexture(68, tw, th, 6, 0);
    uint16_t* t = MP_GetTextureData(68);
    // The centre falls between texels for an even size, and the radius stops one texel short of
    // half the smaller side. For 64 x 64 that is centre 31.5 and radius 31, for 255 x 255 centre
    // 127 and radius 126.5, so the outermost rows and columns stay black.
    const float cx = (tw - 1) * 0.5f, cy = (th - 1) * 0.5f, r = static_cast<float>(std::min(tw, th)) * 0.5f - 1.0f;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const float dx = std::fabs(x - cx), dy = std::fabs(y - cy);
            // dx and dy are absolute, so one quadrant's test serves all four. The hexagon has flat
            // edges at top and bottom (dy up to 0.866 r) and corners at left and right: dx reaches
            // r where dy is 0 and about r / 2 along the flat edges.
            const bool in = hexagon ? (dy <= r * 0.866f && dx * 0.866f + dy * 0.5f <= r * 0.866f)
                                    : dx * dx + dy * dy <= r * r;
            uint16_t* px = t + (static_cast<size_t>(y) * tw + x) * 3;
            px[0] = px[2] = 0;
            // The shape is a hard 0 or 65535 mask in the middle value, without a soft rim.
            px[1] = in ? 65535 : 0;
        }
}

using Fill = std::function<void(Params&)>;

// One kernel through the CPU entry on the photograph, in place as the pipeline runs it.
void runKernel(benchmark::State& state, const char* name, const Fill& fill) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    MP_UI_SetTimingLog(0);
    // The untouched photograph is kept beside the working copy, because the kernel writes its
    // result over its input.
    const auto photo = okbench::photo();
    std::vector<uint16_t> img = photo;
    auto params = okbench::zeroParams();
    const okbench::LoopClock clock;
    for (auto _ : state) {
        // Restoring the image and rebuilding the controls stays out of the benchmark's time.
        // Without the restore, a second iteration would filter an already filtered picture.
        state.PauseTiming();
        img = photo;
        std::memset(params.get(), 0, sizeof(Params));
        base(*params);
        fill(*params);
        state.ResumeTiming();
        MP_RunKernelOnCPU(name, okbench::kWidth, okbench::kHeight, img.data(), img.data(), 6, 6, params.get(), -1, 0,
                          1);
        benchmark::ClobberMemory();
    }
    if (std::strcmp(name, "MP_calcPixelErode") == 0) {
        // Per sample of the square beside the peer's bilateral filter (also a weighted mean whose weights
        // fall with the spatial and the value distance).
        const int R = MP_MorphologyRadius(params->p[0][0]);
        // The square has a side of 2R + 1, so radius 3 gives 49 samples a pixel and radius 10
        // gives 441. params still holds the controls of the last iteration here.
        const double samples = static_cast<double>((2 * R + 1) * (2 * R + 1));
        okbench::reportPeer(state, okbench::Peer::Bilateral13, static_cast<int>(state.range(0)), clock.seconds(),
                            okbench::kWidth, okbench::kHeight, samples);
        state.counters["samples/px"] = samples;
    }
    okbench::reportMegapixels(state);
    MP_FreeScratchBuffer();
}

// Defines the benchmark function and registers it for one task and for all cores, with a single
// iteration each. Real time is used because work on other threads would not show in the calling
// thread's CPU time. Commas in FILL must stand inside parentheses, since the preprocessor does not
// treat braces as grouping and would split the lambda into further arguments.
#define OK_GLOW_BENCH(NAME, KERNEL, FILL)                                                                          \
    void NAME(benchmark::State& state) { runKernel(state, KERNEL, FILL); }                                         \
    BENCHMARK(NAME)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

OK_GLOW_BENCH(BM_ErodeR3, "MP_calcPixelErode", [](Params& p) {
    // Slot 0 is the value that runKernel turns back into a radius with MP_MorphologyRadius for the
    // sample count.
    p.p[0][0] = 0.223f;
    p.p[1][0] = 0.3f;
    flatCurve(p, 2);
})
OK_GLOW_BENCH(BM_ErodeR10, "MP_calcPixelErode", [](Params& p) {
    p.p[0][0] = 1.0f;
    p.p[1][0] = 0.3f;
    flatCurve(p, 2);
})
OK_GLOW_BENCH(BM_SoftContrast, "MP_calcPixelSoftContrast", [](Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.75f;
    flatCurve(p, 2);
})
OK_GLOW_BENCH(BM_SoftRGBContrast, "MP_calcPixelSoftRGBContrast", [](Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.5f;
    flatCurve(p, 2);
})
OK_GLOW_BENCH(BM_NeonLight, "MP_calcPixelNeonLight", [](Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.5f;
    colour(p, 3, 1.0f, 1.0f, 1.0f);
})
OK_GLOW_BENCH(BM_TiltShift, "MP_calcPixelTiltShift", [](Params& p) {
    p.p[0][0] = 0.35f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.5f;
    line(p, 3);
    // The disc's half-widths as the runner fills them for radius 175 (a circle).
    for (int ky = -175; ky <= 175; ++ky)
        p.lx[500 + ky] = static_cast<int16_t>(std::sqrt(175.0f * 175.0f - static_cast<float>(ky * ky))) | 1;
})
OK_GLOW_BENCH(BM_TiltFog, "MP_calcPixelTiltFog", [](Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.8f;
    p.p[2][0] = 0.9f;
    line(p, 3);
    colour(p, 4, 0.9f, 0.9f, 0.9f);
})
OK_GLOW_BENCH(BM_TiltColor, "MP_calcPixelTiltColor", [](Params& p) {
    // With two single controls instead of three, the line and the colour sit one slot lower than
    // in the fog kernel.
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.5f;
    line(p, 2);
    colour(p, 3, 0.9f, 0.8f, 0.45f);
})

// RemoveArtifacts with its parallel and serial passes timed apart (argument 1: "Streuung" x 100).
void BM_RemoveArtifacts(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    MP_UI_SetTimingLog(0);
    const auto photo = okbench::photo();
    std::vector<uint16_t> img = photo;
    auto params = okbench::zeroParams();
    double parallel = 0.0, serial = 0.0;
    // Timing is not paused for the restore here, so the benchmark's own time and the overall
    // megapixel rate include copying the photograph. The two counters below cover just their
    // passes.
    for (auto _ : state) {
        img = photo;
        std::memset(params.get(), 0, sizeof(Params));
        base(*params);
        params->p[0][0] = 0.3f;
        // The argument is an integer, so 30 stands for 0.3 and 100 for 1.0.
        params->p[1][0] = static_cast<float>(state.range(1)) / 100.0f;
        params->p[2][0] = 0.5f;
        const auto t0 = std::chrono::steady_clock::now();
        // The run object carries the first pass's state into the serial pass and is held until the
        // release, which comes after the second time stamp and so counts for neither pass.
        MP_ArtifactsRun* run = MP_RemoveArtifactsPrepare(okbench::kWidth, okbench::kHeight, img.data(), params.get());
        const auto t1 = std::chrono::steady_clock::now();
        MP_RemoveArtifactsSerial(run, img.data(), params.get());
        const auto t2 = std::chrono::steady_clock::now();
        MP_RemoveArtifactsRelease(run);
        parallel += std::chrono::duration<double>(t1 - t0).count();
        serial += std::chrono::duration<double>(t2 - t1).count();
        benchmark::ClobberMemory();
    }
    // Megapixels over all iterations, to match the summed seconds: 24 MP in 0.5 s of one pass
    // would be reported as 48 MP/s.
    const double mp = static_cast<double>(okbench::kWidth) * okbench::kHeight / 1e6 * state.iterations();
    state.counters["parallel MP/s"] = mp / parallel;
    state.counters["serial MP/s"] = mp / serial;
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_RemoveArtifacts)
    ->Args({1, 30})
    ->Args({0, 30})
    ->Args({1, 100})
    ->Args({0, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// BokehBlur with a 64-wide disc and a 255-wide hexagon (argument 1), each phase timed through the progress
// reports: the gather (with the turn, the reduction and the weights before it) reports over the whole span
// up to 1, then the composite does again.
std::chrono::steady_clock::time_point g_gatherEnd;
// Latches the first report of 1 or more. The composite climbs to 1 as well and would otherwise
// move the end of the gather to the end of the call, so the flag must be cleared before each run.
bool g_gatherDone = false;
void bokehProgress(int, float value) {
    if (!g_gatherDone && value >= 1.0f) {
        g_gatherDone = true;
        g_gatherEnd = std::chrono::steady_clock::now();
    }
}

void BM_BokehBlur(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    MP_UI_SetTimingLog(0);
    const int tw = static_cast<int>(state.range(1));
    // The width alone picks the shape: 64 gives the disc, 255 the hexagon.
    putShape(tw, tw, tw > 64);
    const auto photo = okbench::photo();
    std::vector<uint16_t> img = photo;
    auto params = okbench::zeroParams();
    // The previous hook is kept and put back after the loop, so later benchmarks do not report
    // into these globals.
    const MP_ProgressHook kept = MP_SetProgressHook(bokehProgress);
    double gather = 0.0, composite = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        img = photo;
        std::memset(params.get(), 0, sizeof(Params));
        base(*params);
        params->p[1][0] = 0.5f;
        params->p[2][0] = 0.5f;
        params->p[3][0] = 0.25f;
        params->p[4][0] = 0.3f;
        params->p[5][0] = 0.5f;
        g_gatherDone = false;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        MP_RunKernelOnCPU("MP_calcPixelBokehBlur", okbench::kWidth, okbench::kHeight, img.data(), img.data(), 6, 6,
                          params.get(), 0, 0, 1);
        const auto t1 = std::chrono::steady_clock::now();
        // If no report reached 1 there is no boundary between the phases, and the iteration adds
        // to neither sum.
        if (g_gatherDone) {
            gather += std::chrono::duration<double>(g_gatherEnd - t0).count();
            composite += std::chrono::duration<double>(t1 - g_gatherEnd).count();
        }
        benchmark::ClobberMemory();
    }
    MP_SetProgressHook(kept);
    const double mp = static_cast<double>(okbench::kWidth) * okbench::kHeight / 1e6 * state.iterations();
    // Leaves both counters out when no split was recorded, which also avoids dividing by zero.
    if (gather > 0.0 && composite > 0.0) {
        state.counters["gather MP/s"] = mp / gather;
        state.counters["composite MP/s"] = mp / composite;
    }
    okbench::reportMegapixels(state);
    MP_UI_AllocTexture(68, 0, 0, 6, 0);
    MP_FreeScratchBuffer();
}
BENCHMARK(BM_BokehBlur)
    ->Args({1, 64})
    ->Args({0, 64})
    ->Args({1, 255})
    ->Args({0, 255})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

namespace {

// The three line kernels through the runner on the CPU (one task, all cores) and on the OpenCL CPU device
// over the whole image, for information (argument: the road 0, 1 or 2).
void runLineRoad(benchmark::State& state, const char* name, const Fill& fill) {
    const auto road = static_cast<okbench::Road>(state.range(0));
    const double limit = okbench::startRoad(state, road);
    // A negative limit means the road cannot be measured; the function leaves before any buffer is
    // made and without calling finishRoad.
    if (limit < 0.0)
        return;
    if (road == okbench::kDeviceWhole) {
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    }
    auto params = okbench::zeroParams();
    base(*params);
    // Has to follow base(), whose fixed luminance weights it replaces with the engine's current
    // ones.
    MP_UI_GetLuminanceWeights(&params->lumr, &params->lumg, &params->lumb);
    fill(*params);
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    auto run = [&] {
        // Each run gets its own copy of the controls, so nothing the runner writes into them
        // reaches the next run. Source and destination are separate buffers, so unlike runKernel
        // no photograph is restored between iterations.
        Params copy = *params;
        return OpenCLManager::instance()->executeKernel(name, okbench::kWidth, okbench::kHeight, src.data(),
                                                        dst.data(), 6, 6, &copy, -1, 0.0f, 0.0f, true, true);
    };
    // Warm-up (scratch memory, device kernel); a device road that fell back to the CPU is not measured.
    const int expected = road == okbench::kDeviceWhole ? MP_CALCMODE_OPENCL_CPU : MP_CALCMODE_CPU;
    // The mode is read after run() has returned, as it tells where that run took place. This exit
    // must call finishRoad itself, because the road has already been started.
    if (run() != 0 || MP_UI_GetCalcMode() != expected) {
        state.SkipWithError("the kernel did not run on its road");
        okbench::finishRoad();
        return;
    }
    for (auto _ : state) {
        run();
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    okbench::finishRoad();
}

// The values of BM_TiltShift without the lx half-widths, since this road goes through the runner,
// which fills them.
void tiltShiftControls(Params& p) {
    p.p[0][0] = 0.35f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.5f;
    line(p, 3);
}
void tiltFogControls(Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.8f;
    p.p[2][0] = 0.9f;
    line(p, 3);
    colour(p, 4, 0.9f, 0.9f, 0.9f);
}
void tiltColorControls(Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.5f;
    line(p, 2);
    colour(p, 3, 0.9f, 0.8f, 0.45f);
}

void BM_TwinTiltShift(benchmark::State& s) { runLineRoad(s, "MP_calcPixelTiltShift", tiltShiftControls); }
void BM_TwinTiltFog(benchmark::State& s) { runLineRoad(s, "MP_calcPixelTiltFog", tiltFogControls); }
void BM_TwinTiltColor(benchmark::State& s) { runLineRoad(s, "MP_calcPixelTiltColor", tiltColorControls); }
// No iteration count is fixed here, so the library repeats each road until its timing is stable
// enough.
BENCHMARK(BM_TwinTiltShift)->DenseRange(0, 2)->ArgName("road")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwinTiltFog)->DenseRange(0, 2)->ArgName("road")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwinTiltColor)->DenseRange(0, 2)->ArgName("road")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
