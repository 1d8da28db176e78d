// Geometric warps and path blurs on a 6000 x 4000 image: megapixels per second with one task and all cores.
// The bilinear mappings print the peer's bilinear resampling beside them.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

#include <initializer_list>
#include <utility>

namespace {

struct Slot {
    int slot;
    float value;
};

enum Path { kFast, kFullMasks };

// A record with the given slider values, centres at the middle, a layer slot at 100 % and, on the full path,
// eight local masks in the geometry slot after it.
void setup(Params* p, int layerSlot, std::initializer_list<Slot> sliders, Path path) {
    p->loopstep = 1;
    p->lumr = 0.2125f;
    p->lumg = 0.7154f;
    p->lumb = 0.0721f;
    p->previewscalingfactor = 1.0f;
    for (int k = 0; k < layerSlot; ++k) {
        p->p[k][0] = 0.5f;
        p->p[k][1] = 0.5f;
        // A six-point curve reads its x at the even and its y at the odd entries: a rising line.
        for (int i = 1; i < 6; ++i) {
            p->p[k][2 * i] = 0.2f * i;
            p->p[k][2 * i + 1] = 0.2f * i;
        }
    }
    for (const Slot& s : sliders)
        p->p[s.slot][0] = s.value;
    p->p[layerSlot][0] = 0.0f;
    p->p[layerSlot][1] = 100.0f;
    float* g = p->p[layerSlot + 1];
    for (int e = 0; e < 64; ++e)
        g[e] = 0.0f;
    if (path == kFullMasks)
        for (int m = 0; m < 8; ++m) {
            float* set = g + 8 * m;
            set[0] = 1.0f;
            set[1] = set[2] = 0.2f;
            set[3] = set[4] = 0.5f;
            set[5] = 1.0f;
            set[6] = 0.1f + 0.1f * m;
            set[7] = 0.5f;
        }
}

void runKernel(benchmark::State& state, const char* name, int layerSlot, std::initializer_list<Slot> sliders,
               Path path = kFast, bool peer = false, float lineX1 = -1.0f, float lineX2 = -1.0f) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto src = okbench::photo();
    auto params = okbench::zeroParams();
    setup(params.get(), layerSlot, sliders, path);
    if (lineX1 >= 0.0f) { // the directional line of slot 1, horizontal through the middle
        params->p[1][0] = lineX1;
        params->p[1][1] = 0.5f;
        params->p[1][2] = lineX2;
        params->p[1][3] = 0.5f;
    }
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_RunKernelOnCPU(name, okbench::kWidth, okbench::kHeight, src.data(), src.data(), 6, 6, params.get(), -1, 0, 1);
        benchmark::ClobberMemory();
    }
    if (peer)
        okbench::reportPeer(state, okbench::Peer::Resize, static_cast<int>(state.range(0)), clock.seconds(),
                            okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
    MP_FreeScratchBuffer();
}

void BM_RotateFast(benchmark::State& s) { runKernel(s, "MP_calcPixelRotate", 4, {{0, 0.55f}, {1, 0.6f}}, kFast, true); }
void BM_RotateMasks(benchmark::State& s) {
    runKernel(s, "MP_calcPixelRotate", 4, {{0, 0.55f}, {1, 0.6f}}, kFullMasks, true);
}
void BM_Perspective(benchmark::State& s) {
    runKernel(s, "MP_calcPixelPerspective", 4, {{0, 0.7f}, {1, 0.3f}, {2, 0.1f}}, kFast, true);
}
void BM_Twirl(benchmark::State& s) { runKernel(s, "MP_calcPixelTwirl", 4, {{0, 0.5f}, {1, 0.8f}}, kFast, true); }
void BM_WaveDistort(benchmark::State& s) {
    runKernel(s, "MP_calcPixelWaveDistort", 6, {{0, 0.3f}, {1, 0.3f}, {2, 0.3f}, {3, 0.3f}, {4, 0.0f}}, kFast, true);
}
void BM_WarpHalf(benchmark::State& s) { runKernel(s, "MP_calcPixelWarp", 4, {{0, 0.5f}, {1, 0.8f}}); }
void BM_WarpLongest(benchmark::State& s) { runKernel(s, "MP_calcPixelWarp", 4, {{0, 1.0f}, {1, 0.8f}}); }
void BM_DirBlurTenth(benchmark::State& s) {
    runKernel(s, "MP_calcPixelDirBlur", 3, {{0, 0.5f}}, kFast, false, 0.45f, 0.55f);
}
void BM_DirBlurLongest(benchmark::State& s) {
    runKernel(s, "MP_calcPixelDirBlur", 3, {{0, 0.5f}}, kFast, false, 0.0f, 1.0f);
}
void BM_RadialBlurLongest(benchmark::State& s) { runKernel(s, "MP_calcPixelRadialBlur", 2, {{0, 1.0f}, {1, 0.7f}}); }

#define OK_WARP_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
OK_WARP_BENCH(BM_RotateFast);
OK_WARP_BENCH(BM_RotateMasks);
OK_WARP_BENCH(BM_Perspective);
OK_WARP_BENCH(BM_Twirl);
OK_WARP_BENCH(BM_WaveDistort);
OK_WARP_BENCH(BM_WarpHalf);
OK_WARP_BENCH(BM_WarpLongest);
OK_WARP_BENCH(BM_DirBlurTenth);
OK_WARP_BENCH(BM_DirBlurLongest);
OK_WARP_BENCH(BM_RadialBlurLongest);

} // namespace
