// Tone and detail kernels on a 6000 x 4000 image: megapixels per second with one task and all cores.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

#include <string>

namespace {

// Times tone and detail kernels by name on the full-size image. Each benchmark function only picks
// a kernel, its layer and curve slots, a slider value and a path; one shared runner starts the
// engine, fills a zeroed record and repeats the kernel on a single buffer. Slots are positions in
// the record's p array, with the geometry slot taken as the one right after the layer slot. The
// path decides whether that geometry slot is left switched off or filled with eight masks.
enum Path { kFast, kFullMasks };

// Controls of a kernel: sliders at s, curve slots with a bump, the layer slot normal at 100 % (fast path)
// or eight local masks (full path).
void setup(Params* p, int layerSlot, int curveSlot, float s, Path path, float preview) {
    // The record arrives zeroed, so a field not set in this function reaches the kernel as 0.
    p->loopstep = 1;
    p->lumr = 0.2125f;
    p->lumg = 0.7154f;
    p->lumb = 0.0721f;
    p->previewscalingfactor = preview;
    p->unit_kernel_multiplier = 1.0f;
    p->cpu_loopstep_mulitplier = 14.0f;
    p->kernel_exponent = 2.0f;
    // This broad fill has to come first: the curve, layer and geometry blocks below overwrite
    // their own slots. With curve slot 3 and layer slot 4, the slider value survives in slots 0,
    // 1, 2, 6 and 7.
    for (int k = 0; k < 8; ++k)
        p->p[k][0] = s;
    // A negative slot means the kernel gets no curve, and the slider values stay as they are.
    if (curveSlot >= 0)
        for (int i = 0; i < 6; ++i) {
            p->p[curveSlot][2 * i] = 0.2f * i;
            // Six x, y pairs on the diagonal except the third, which is (0.4, 0.5) instead of
            // (0.4, 0.4), so the curve is not an identity.
            p->p[curveSlot][2 * i + 1] = i == 2 ? 0.5f : 0.2f * i;
        }
    if (layerSlot >= 0) {
        p->p[layerSlot][0] = 0.0f;
        p->p[layerSlot][1] = 100.0f;
        // The geometry slot after the layer slot: its first value says whether mask 0 is in use, so the plain
        // roads must not keep the slider value written above.
        p->p[layerSlot + 1][0] = 0.0f;
        if (path == kFullMasks) {
            float* g = p->p[layerSlot + 1];
            // Eight masks of eight floats fill the first 64 values of the geometry slot.
            for (int m = 0; m < 8; ++m) {
                float* set = g + 8 * m;
                set[0] = 1.0f;            // additive
                set[1] = 0.2f;            // half-sizes
                set[2] = 0.2f;
                set[3] = 0.5f;            // sharpness
                set[4] = 0.5f;            // ellipse
                set[5] = 1.0f;            // intensity
                // Centres run from 0.1 for mask 0 to 0.8 for mask 7, so no two masks coincide.
                set[6] = 0.1f + 0.1f * m; // centre
                set[7] = 0.5f;
            }
        }
    }
}

void runKernel(benchmark::State& state, const char* name, int layerSlot, int curveSlot, float s, Path path,
               float preview = 1.0f) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto src = okbench::photo();
    auto params = okbench::zeroParams();
    setup(params.get(), layerSlot, curveSlot, s, path, preview);
    const okbench::LoopClock clock;
    for (auto _ : state) {
        // Source and destination are the same buffer, so a later iteration starts from what the
        // previous one wrote, not from the original noise.
        MP_RunKernelOnCPU(name, okbench::kWidth, okbench::kHeight, src.data(), src.data(), 6, 6, params.get(), -1, 0, 1);
        benchmark::ClobberMemory();
    }
    // The table kernels beside the peer's table pass.
    const std::string kernel = name;
    // Compared as std::string because == on the char pointer would compare addresses.
    if (kernel == "MP_calcPixelGradationLagrange" || kernel == "MP_calcPixelBasicTools")
        okbench::reportPeer(state, okbench::Peer::Lut8, static_cast<int>(state.range(0)), clock.seconds(),
                            okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
    // Released after the loop, so the cost of freeing stays out of the timing.
    MP_FreeScratchBuffer();
}

void BM_GradationFast(benchmark::State& s) { runKernel(s, "MP_calcPixelGradationLagrange", 1, 0, 0.5f, kFast); }
void BM_GradationMasks(benchmark::State& s) { runKernel(s, "MP_calcPixelGradationLagrange", 1, 0, 0.5f, kFullMasks); }
void BM_BasicToolsFast(benchmark::State& s) { runKernel(s, "MP_calcPixelBasicTools", 4, 3, 0.6f, kFast); }
void BM_BasicToolsMasks(benchmark::State& s) { runKernel(s, "MP_calcPixelBasicTools", 4, 3, 0.6f, kFullMasks); }
void BM_ManualBwFast(benchmark::State& s) { runKernel(s, "MP_calcPixelmanualbwpoint", 2, -1, 0.3f, kFast); }
void BM_ManualBwMasks(benchmark::State& s) { runKernel(s, "MP_calcPixelmanualbwpoint", 2, -1, 0.3f, kFullMasks); }
void BM_Enhance(benchmark::State& s) { runKernel(s, "MP_calcPixelEnhance", 4, 3, 0.5f, kFast); }
void BM_EnhanceMasks(benchmark::State& s) { runKernel(s, "MP_calcPixelEnhance", 4, 3, 0.5f, kFullMasks); }
void BM_ColorEnhance(benchmark::State& s) { runKernel(s, "MP_calcPixelColorEnhance", 4, -1, 0.5f, kFast); }
void BM_ArtworkEnhance(benchmark::State& s) { runKernel(s, "MP_calcPixelArtworkEnhance", 2, -1, 0.01f, kFast); }
// Only the preview scale in the record changes; the image keeps its full size, so MP/s compares
// directly with the full-scale row.
void BM_EnhanceQuarter(benchmark::State& s) { runKernel(s, "MP_calcPixelEnhance", 4, 3, 0.5f, kFast, 0.25f); }
void BM_Oilpaint(benchmark::State& s) { runKernel(s, "MP_calcPixelOilpaint", 1, -1, 0.5f, kFast); }
void BM_OilpaintQuarter(benchmark::State& s) { runKernel(s, "MP_calcPixelOilpaint", 1, -1, 0.5f, kFast, 0.25f); }
void BM_BlackWhite(benchmark::State& s) { runKernel(s, "MP_calcPixelBlackWhite", 3, 2, 0.5f, kFast); }
void BM_BlackWhiteQuarter(benchmark::State& s) { runKernel(s, "MP_calcPixelBlackWhite", 3, 2, 0.5f, kFast, 0.25f); }
// This row and the next differ in every slot still holding a slider: 0, 1, 5, 6 and 7.
void BM_AddGrainSmooth01(benchmark::State& s) { runKernel(s, "MP_calcPixelAddGrain", 3, 2, 0.1f, kFast); }
void BM_AddGrainSmooth10(benchmark::State& s) { runKernel(s, "MP_calcPixelAddGrain", 3, 2, 1.0f, kFast); }
void BM_PercentBw(benchmark::State& s) { runKernel(s, "MP_calcPixelpercentbwpoint", 3, -1, 0.2f, kFast); }
// With both slots at -1 the path has no effect, and all eight sliders hold 0.5.
void BM_CombinedPrePass(benchmark::State& s) { runKernel(s, "MP_calcPixelCombinedPrePass", -1, -1, 0.5f, kFast); }
void BM_LensCorrection(benchmark::State& s) { runKernel(s, "MP_calcPixelLensCorrection", 2, -1, 0.5f, kFast); }

// Argument: task count, 1 or 0 for all cores.
#define OK_TONE_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
// Wall time is needed because CPU time covers the calling thread only and would miss work done on
// other threads; the MP/s rate divides by it too.
OK_TONE_BENCH(BM_GradationFast);
OK_TONE_BENCH(BM_GradationMasks);
OK_TONE_BENCH(BM_BasicToolsFast);
OK_TONE_BENCH(BM_BasicToolsMasks);
OK_TONE_BENCH(BM_ManualBwFast);
OK_TONE_BENCH(BM_ManualBwMasks);
OK_TONE_BENCH(BM_Enhance);
OK_TONE_BENCH(BM_EnhanceQuarter);
OK_TONE_BENCH(BM_EnhanceMasks);
OK_TONE_BENCH(BM_ColorEnhance);
OK_TONE_BENCH(BM_ArtworkEnhance);
OK_TONE_BENCH(BM_Oilpaint);
OK_TONE_BENCH(BM_OilpaintQuarter);
OK_TONE_BENCH(BM_BlackWhite);
OK_TONE_BENCH(BM_BlackWhiteQuarter);
OK_TONE_BENCH(BM_AddGrainSmooth01);
OK_TONE_BENCH(BM_AddGrainSmooth10);
OK_TONE_BENCH(BM_PercentBw);
OK_TONE_BENCH(BM_CombinedPrePass);
OK_TONE_BENCH(BM_LensCorrection);

} // namespace
