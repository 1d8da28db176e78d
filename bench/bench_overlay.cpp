// The overlay kernels on a 6000 x 4000 photograph, each on the CPU with one task and with all cores: snow at
// full density (drawn on the dispatcher's thread, so its time is all serial), stars, rain and the moon at
// their strongest, lens flare, rainbow and aurora at their description defaults, and the texture toning and
// vignette over a 1024 x 1024 texture; and the serial shares of stars and snow on their own.
//
// Arguments of the kernel rows: 0 one task, 1 all cores.
#include "bench_support.h"

#include "engine/filters/overlay/mp_overlay.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"

#include <cmath>
#include <functional>

namespace {

template <class Fn>
bool sheet(int slot, int w, int h, Fn&& fn) {
    if (MP_UI_AllocTexture(slot, w, h, 6, 0) != 0)
        return false;
    uint16_t* t = MP_GetTextureData(slot);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fn(x, y, t + (static_cast<size_t>(y) * w + x) * 3);
    return true;
}

// Coloured waves for the toning and vignette textures, a moon, and the flake atlas.
bool textures() {
    const auto waves = [](int x, int y, uint16_t* t) {
        t[0] = static_cast<uint16_t>(32768 + 30000 * std::sin(x * 0.01));
        t[1] = static_cast<uint16_t>(32768 + 30000 * std::cos(y * 0.013));
        t[2] = static_cast<uint16_t>(32768 + 30000 * std::sin((x + y) * 0.007));
    };
    const auto atlas = [](int x, int y, uint16_t* t) {
        const int c = x % 64 - 32, r = y % 64 - 32;
        t[0] = t[2] = 0;
        t[1] = x < 512 ? (c * c + r * r < 900 ? static_cast<uint16_t>(65535 - (c * c + r * r) * 70) : 0)
                       : static_cast<uint16_t>(20000 + (y / 64) * 4000);
    };
    return sheet(140, 1024, 1024, waves) && sheet(240, 1024, 1024, waves) && sheet(1, 512, 512, waves) &&
           sheet(32, 576, 640, atlas);
}

std::unique_ptr<Params> record(const std::function<void(Params*)>& controls) {
    auto p = okbench::zeroParams();
    p->previewscalingfactor = 1.0f;
    p->lumr = 0.299f;
    p->lumg = 0.587f;
    p->lumb = 0.114f;
    controls(p.get());
    return p;
}

void layer(Params* p, int slot) {
    p->p[slot][0] = 0.0f;
    p->p[slot][1] = 100.0f;
}

void curve(Params* p, int slot) {
    for (int i = 0; i < 6; ++i) {
        p->p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p->p[slot][2 * i + 1] = 1.0f;
    }
}

void run(benchmark::State& state, const char* kernel, const std::function<void(Params*)>& controls) {
    okbench::initEngine(state.range(0) == 0 ? 1 : 0);
    MP_UI_SetTimingLog(0);
    if (!textures()) {
        state.SkipWithError("no texture memory");
        return;
    }
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    if (MP_RunKernelOnCPU(kernel, okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 6, 6,
                          record(controls).get(), -1, 0.0f, 0.0f) != 0) {
        state.SkipWithError("the kernel did not run");
        return;
    }
    for (auto _ : state) {
        // Some kernels rewrite their record: a fresh one each run, made outside the timing.
        state.PauseTiming();
        auto params = record(controls);
        state.ResumeTiming();
        MP_RunKernelOnCPU(kernel, okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 6, 6, params.get(), -1,
                          0.0f, 0.0f);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    MP_FreeScratchBuffer();
}

void snow(Params* p) {
    p->p[0][0] = 1.0f;
    p->p[1][0] = p->p[2][0] = 0.5f;
    layer(p, 3);
}
void stars(Params* p) {
    p->p[0][0] = 1.0f;
    p->p[1][0] = p->p[2][0] = 0.5f;
    p->p[3][0] = p->p[3][1] = 0.5f;
    p->p[4][2] = p->p[4][3] = p->p[4][4] = 1.0f;
    layer(p, 5);
}
void rain(Params* p) {
    p->p[0][0] = 1.0f;
    p->p[1][0] = p->p[2][0] = p->p[3][0] = 0.5f;
    layer(p, 4);
}
void moon(Params* p) {
    p->p[0][0] = 1.0f;
    p->p[1][0] = p->p[2][0] = p->p[3][0] = 0.5f;
    p->p[4][0] = 1.0f;
    p->p[5][0] = p->p[5][1] = 0.5f;
    layer(p, 6);
}
void flare(Params* p) {
    p->p[0][0] = p->p[1][0] = 0.5f;
    p->p[2][0] = p->p[2][1] = 0.5f;
    layer(p, 3);
}
void rainbow(Params* p) {
    for (int s = 0; s < 5; ++s)
        p->p[s][0] = 0.5f;
    p->p[5][0] = p->p[5][1] = 0.5f;
    layer(p, 6);
}
void aurora(Params* p) {
    for (int s = 0; s < 3; ++s)
        p->p[s][0] = 0.5f;
    p->p[3][0] = 0.3f;
    p->p[4][0] = p->p[4][1] = p->p[4][2] = p->p[4][3] = 0.5f;
    p->p[4][2] = 0.9f;
    p->p[5][2] = p->p[5][3] = p->p[5][4] = 1.0f;
    layer(p, 6);
}
void tone(Params* p) {
    for (int s = 1; s <= 6; ++s)
        p->p[s][0] = 0.5f;
    curve(p, 7);
    layer(p, 8);
}
void vignette(Params* p) {
    p->p[1][0] = 0.8f;
    p->p[2][0] = 0.5f;
    p->p[3][0] = p->p[3][1] = 0.5f;
    layer(p, 4);
}

void BM_OverlaySnowDensity1(benchmark::State& s) { run(s, "MP_calcPixelSnow", snow); }
void BM_OverlayStarsDensity1(benchmark::State& s) { run(s, "MP_calcPixelStars", stars); }
void BM_OverlayRainDensity1(benchmark::State& s) { run(s, "MP_calcPixelRain", rain); }
void BM_OverlayMoonLargestGlow(benchmark::State& s) { run(s, "MP_calcPixelMoon", moon); }
void BM_OverlayLensFlare(benchmark::State& s) { run(s, "MP_calcPixelLensFlare", flare); }
void BM_OverlayRegenbogen(benchmark::State& s) { run(s, "MP_calcPixelRegenbogen", rainbow); }
void BM_OverlayPolarLight(benchmark::State& s) { run(s, "MP_calcPixelPolarLight", aurora); }
void BM_OverlayStructureTone(benchmark::State& s) { run(s, "MP_calcPixelStructureTone", tone); }
void BM_OverlayStructureVignette(benchmark::State& s) { run(s, "MP_calcPixelStructureVignette", vignette); }

// The serial shares, timed apart; they run on the dispatcher's thread whatever the task count. The stars of
// "Dichte" 1 placed into a 24 MP layer; one depth layer of snow at "Dichte" 1 (argument: the layer 0..9).
// Rain at a normal layer is serial as a whole: its drop records and streaks are made on the dispatcher's
// thread, so its row above is its serial share.
void BM_OverlayStarsPlacement(benchmark::State& state) {
    okbench::initEngine(1);
    std::vector<uint16_t> layer(static_cast<size_t>(okbench::kWidth) * okbench::kHeight * 3, 0);
    auto p = record(stars);
    for (auto _ : state) {
        MP_StarsPlace(okbench::kWidth, okbench::kHeight, layer.data(), p.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

void BM_OverlaySnowLayer(benchmark::State& state) {
    okbench::initEngine(1);
    if (!textures()) {
        state.SkipWithError("no texture memory");
        return;
    }
    auto img = okbench::photo();
    auto p = record(snow);
    MP_SetRandomSeed(0x12345678);
    for (auto _ : state) {
        if (MP_SnowDrawLayer(static_cast<int>(state.range(0)), okbench::kWidth, okbench::kHeight, img.data(),
                             p.get()) != 0) {
            state.SkipWithError("the flake atlas does not fit");
            break;
        }
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

} // namespace

BENCHMARK(BM_OverlayStarsPlacement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlaySnowLayer)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

#define OK_OVERLAY_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
OK_OVERLAY_BENCH(BM_OverlaySnowDensity1);
OK_OVERLAY_BENCH(BM_OverlayStarsDensity1);
OK_OVERLAY_BENCH(BM_OverlayRainDensity1);
OK_OVERLAY_BENCH(BM_OverlayMoonLargestGlow);
OK_OVERLAY_BENCH(BM_OverlayLensFlare);
OK_OVERLAY_BENCH(BM_OverlayRegenbogen);
OK_OVERLAY_BENCH(BM_OverlayPolarLight);
OK_OVERLAY_BENCH(BM_OverlayStructureTone);
OK_OVERLAY_BENCH(BM_OverlayStructureVignette);
