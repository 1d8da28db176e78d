/*
 * Times two mirror kernels on the CPU, with one task and with all cores, and sets each beside the
 * peer's flip; one shared routine does the set-up, the timed loop and the reports, and the two
 * cases differ only in the kernel name they hand it.
 */
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

namespace {

// The bandwidth bound, BM_Memcpy, is in bench_peer_lib.cpp.

void runMirror(benchmark::State& state, const char* kernel) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    auto params = okbench::zeroParams();
    // Started once the photograph and both buffers exist, so making them does not count in the
    // time set against the peer.
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_RunKernelOnCPU(kernel, okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 6, 6, params.get(), -1,
                          0, 1);
        benchmark::ClobberMemory();
    }
    okbench::reportPeer(state, okbench::Peer::Flip, static_cast<int>(state.range(0)), clock.seconds(), okbench::kWidth,
                        okbench::kHeight);
    okbench::reportMegapixels(state);
    MP_FreeScratchBuffer();
}

void BM_YFlip(benchmark::State& state) { runMirror(state, "MP_calcPixelYFlip"); }
void BM_XFlip(benchmark::State& state) { runMirror(state, "MP_calcPixelXFlip"); }
// Argument: task count, 1 or 0 for all cores.
BENCHMARK(BM_YFlip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XFlip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
