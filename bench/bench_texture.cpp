// The texture overlays on a 6000 x 4000 photograph, each on the CPU with one task and with all cores: the metal,
// glass, paper and puzzle reliefs over a 512 x 512 bump sheet, Cubify at its smallest and largest cube with its
// serial cube grid timed apart, and the dust specks at full density.
//
// Arguments: 0 one task, 1 all cores.
#include "bench_support.h"

#include "engine/filters/texture/mp_texture.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"

#include <cmath>
#include <functional>

namespace {

// Fills a registry slot with a w x h sheet whose texel (x, y) gets fn(x, y, rgb).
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

// Slopes in red and blue, height in green, repeating without a seam.
bool bumps(int slot) {
    return sheet(slot, 512, 512, [](int x, int y, uint16_t* t) {
        const double a = 2.0 * M_PI * x / 512.0, b = 2.0 * M_PI * y / 512.0;
        t[0] = static_cast<uint16_t>(32768 + 20000 * std::cos(3 * a) * std::sin(2 * b));
        t[1] = static_cast<uint16_t>(32768 + 30000 * std::sin(a + 4 * b));
        t[2] = static_cast<uint16_t>(32768 + 20000 * std::sin(5 * a) * std::cos(b));
    });
}

// Eight cube sprites in bands of 64 rows, each a disc the size of its cube.
bool cubes(int slot) {
    return sheet(slot, 512, 512, [](int x, int y, uint16_t* t) {
        const int n = y / 64 + 1, r = y % 64, R = 2 * n + 1;
        const uint16_t v = (x - R) * (x - R) + (r - R) * (r - R) <= R * R ? 43690 : 0;
        t[0] = v;
        t[1] = static_cast<uint16_t>(v / 2 * 3 / 2);
        t[2] = static_cast<uint16_t>(v / 2);
    });
}

// Sixteen dust sprites of 128 x 128, a dark disc in each.
bool dust(int slot) {
    return sheet(slot, 512, 512, [](int x, int y, uint16_t* t) {
        const int dx = x % 128 - 64, dy = y % 128 - 64;
        t[0] = t[1] = t[2] = dx * dx + dy * dy <= 40 * 40 ? static_cast<uint16_t>((dx * dx + dy * dy) * 40) : 65535;
    });
}

std::unique_ptr<Params> record(const std::function<void(Params*)>& controls) {
    auto p = okbench::zeroParams();
    p->previewscalingfactor = 1.0f;
    controls(p.get());
    return p;
}

void layer(Params* p, int slot) {
    p->p[slot][0] = 0.0f;
    p->p[slot][1] = 100.0f;
}

// The engine on one task or all cores, with the sheets in the slots the kernels read.
bool start(benchmark::State& state) {
    okbench::initEngine(state.range(0) == 0 ? 1 : 0);
    MP_UI_SetTimingLog(0);
    if (!bumps(25) || !bumps(2) || !bumps(18) || !bumps(33) || !cubes(3) || !dust(61)) {
        state.SkipWithError("no texture memory");
        return false;
    }
    return true;
}

void run(benchmark::State& state, const char* kernel, const std::function<void(Params*)>& controls) {
    if (!start(state))
        return;
    auto params = record(controls);
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    if (MP_RunKernelOnCPU(kernel, okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 6, 6, params.get(), -1,
                          0.0f, 0.0f) != 0) {
        state.SkipWithError("the kernel did not run");
        return;
    }
    for (auto _ : state) {
        MP_RunKernelOnCPU(kernel, okbench::kWidth, okbench::kHeight, src.data(), dst.data(), 6, 6, params.get(), -1,
                          0.0f, 0.0f);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    MP_FreeScratchBuffer();
}

void metal(Params* p) {
    for (int s = 1; s <= 3; ++s)
        p->p[s][0] = 0.5f;
    p->p[4][0] = p->p[4][1] = 0.25f;
    layer(p, 5);
}
void glass(Params* p) {
    p->p[0][0] = p->p[1][0] = 0.5f;
    p->p[2][0] = p->p[2][1] = 0.25f;
    layer(p, 3);
}
void paper(Params* p) {
    p->p[1][0] = p->p[2][0] = 0.5f;
    p->p[3][2] = p->p[3][3] = p->p[3][4] = 1.0f;
    layer(p, 4);
}
void puzzle(Params* p) {
    p->p[1][0] = p->p[2][0] = 0.5f;
    p->p[3][0] = p->p[3][1] = 0.25f;
    layer(p, 4);
}
// A rising curve, so that cubes and picture mix.
std::function<void(Params*)> cubify(float size) {
    return [size](Params* p) {
        p->p[0][0] = size;
        p->p[1][0] = 0.5f;
        p->p[2][0] = 0.25f;
        for (int i = 0; i < 6; ++i) {
            p->p[3][2 * i] = static_cast<float>(i) / 5.0f;
            p->p[3][2 * i + 1] = static_cast<float>(i) / 5.0f;
        }
        layer(p, 4);
    };
}
void dustFull(Params* p) {
    p->p[1][0] = 1.0f;  // 128 specks
    p->p[2][0] = 0.5f;  // sprites of 600 pixels
    p->p[3][0] = 0.9f;  // darkening
    p->p[4][0] = 0.25f; // 250 re-seeds
    p->p[5][0] = p->p[5][1] = 0.5f;
    layer(p, 6);
}

void BM_TextureMetal(benchmark::State& s) { run(s, "MP_calcPixelStructureMetal", metal); }
void BM_TextureGlasStruct(benchmark::State& s) { run(s, "MP_calcPixelGlasStruct", glass); }
void BM_TexturePaper(benchmark::State& s) { run(s, "MP_calcPixelStructurePaper", paper); }
void BM_TexturePuzzle(benchmark::State& s) { run(s, "MP_calcPixelStructurePuzzle", puzzle); }
void BM_TextureCubifySize0(benchmark::State& s) { run(s, "MP_calcPixelCubify", cubify(0.0f)); }
void BM_TextureCubifySize1(benchmark::State& s) { run(s, "MP_calcPixelCubify", cubify(1.0f)); }
void BM_TextureDustDensity1(benchmark::State& s) { run(s, "MP_calcPixelStructureDust", dustFull); }

// The cube grid alone: drawn on the dispatcher's thread whatever the task count, so one argument.
void BM_TextureCubifyGrid(benchmark::State& state) {
    okbench::initEngine(1);
    if (!cubes(3)) {
        state.SkipWithError("no texture memory");
        return;
    }
    auto params = record(cubify(static_cast<float>(state.range(0))));
    auto src = okbench::photo();
    std::vector<uint16_t> cube(src.size());
    for (auto _ : state) {
        MP_CubifyDrawCubes(okbench::kWidth, okbench::kHeight, src.data(), cube.data(), params.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

} // namespace

#define OK_TEXTURE_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
OK_TEXTURE_BENCH(BM_TextureMetal);
OK_TEXTURE_BENCH(BM_TextureGlasStruct);
OK_TEXTURE_BENCH(BM_TexturePaper);
OK_TEXTURE_BENCH(BM_TexturePuzzle);
OK_TEXTURE_BENCH(BM_TextureCubifySize0);
OK_TEXTURE_BENCH(BM_TextureCubifySize1);
OK_TEXTURE_BENCH(BM_TextureDustDensity1);
// Argument: the "Größe" slider, 0 (cubes of 6 pixels) or 1 (cubes of 34 pixels).
BENCHMARK(BM_TextureCubifyGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
