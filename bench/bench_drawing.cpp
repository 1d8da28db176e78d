// Neighbourhood drawing, painterly and bubble operators on a 6000 x 4000 picture with smooth ramps and edges:
// the local white balance at three radii (also on a 1500 x 1000 preview at a quarter of the scale, with its
// samples a pixel), the chromatic-aberration correction at its default and its largest window, comic and
// pencil drawing at their defaults, the two region painters at the default brush and the largest one (in
// milliseconds, with the process's peak memory), and the bubble grid at its smallest and its default cell.
// First argument: task count (1, or 0 for all cores), except for the device comparison.
#include "bench_support.h"
#include "engine/filters/colour/mp_painting.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"

#include <sys/resource.h>

#include <cstring>

namespace {

std::unique_ptr<Params> record(float psf = 1.0f) {
    auto p = okbench::zeroParams();
    p->lumr = 0.3333f;
    p->lumg = 0.3334f;
    p->lumb = 0.3333f;
    p->loopstep = 1;
    p->previewscalingfactor = psf;
    p->unit_kernel_multiplier = 1.0f;
    p->cpu_loopstep_mulitplier = 14.0f;
    p->gpu_loopstep_mulitplier = 14.0f;
    return p;
}

// Ramps with blocks: regions and edges as a photograph has them, unlike pure noise.
std::vector<uint16_t> scene(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* q = &img[(static_cast<size_t>(y) * w + x) * 3];
            const bool block = ((x / 400) + (y / 300)) % 3 == 0;
            q[0] = static_cast<uint16_t>(block ? 50000 : 10000 + 40000LL * x / w);
            q[1] = static_cast<uint16_t>(block ? 20000 : 15000 + 30000LL * y / h);
            q[2] = static_cast<uint16_t>(15000 + ((x * 13 + y * 7) % 257) * 40);
        }
    return img;
}

void runKernel(benchmark::State& state, const char* name, Params& p, int w = okbench::kWidth,
               int h = okbench::kHeight) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    auto src = scene(w, h);
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        okbench::quietly([&] { return MP_RunKernelOnCPU(name, w, h, src.data(), dst.data(), 6, 6, &p, -1, 0, 1); });
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state, w, h);
}

void reportPeak(benchmark::State& state) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The painterly operators' two phases of the last run: the serial region growth and the region means.
void reportPhases(benchmark::State& state) {
    const MP_PaintingRunInfo run = MP_PaintingLastRun();
    state.counters["growth_ms"] = run.growthMs;
    state.counters["means_ms"] = run.meansMs;
}

// Second argument: "Stärke" slider in percent; third: 1 for the 1500 x 1000 preview at psf 0.25.
void BM_LocalWhitebalance(benchmark::State& state) {
    const bool preview = state.range(2) != 0;
    auto p = record(preview ? 0.25f : 1.0f);
    p->p[0][0] = static_cast<float>(state.range(1)) * 0.01f;
    p->p[1][0] = 0.5f;
    p->p[2][1] = 100.0f;
    const int w = preview ? 1500 : okbench::kWidth, h = preview ? 1000 : okbench::kHeight;
    runKernel(state, "MP_calcPixelLocalWhitebalance", *p, w, h);
    MP_Neighbourhood nb;
    const MP_RadiusStep rs = MP_calcLoopstep(p->p[0][0], 500.0f, p.get());
    nb.prepare(w, h, rs.radius, rs.step, false, p.get());
    state.counters["samples_per_pixel"] = static_cast<double>(nb.interiorSamples());
}

// Second argument: the radius slider in percent (40: the default, 100: radius 50).
void BM_ChromaticAberration(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = static_cast<float>(state.range(1)) * 0.01f;
    p->p[1][0] = 0.5f;
    p->p[2][1] = 100.0f;
    runKernel(state, "MP_calcPixelChromaticAberration", *p);
}

void comicDefaults(Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.2f;
    p.p[2][0] = 0.15f;
    p.p[3][0] = 0.48f;
    p.p[4][2] = p.p[4][3] = p.p[4][4] = 0.01f;
    p.p[5][1] = 100.0f;
}

void pencilDefaults(Params& p) {
    p.p[0][0] = 0.75f;
    p.p[1][0] = 0.5f;
    const float curve[12] = {0.0f, 0.0f, 0.3f, 0.2f, 0.5f, 0.5f, 0.7f, 0.8f, 0.9f, 0.95f, 1.0f, 1.0f};
    std::memcpy(p.p[2], curve, sizeof curve);
    p.p[3][1] = 100.0f;
}

void BM_ComicPaint(benchmark::State& state) {
    auto p = record();
    comicDefaults(*p);
    runKernel(state, "MP_calcPixelComicPaint", *p);
}

void BM_PencilPaint(benchmark::State& state) {
    auto p = record();
    pencilDefaults(*p);
    runKernel(state, "MP_calcPixelPencilPaint", *p);
}

// The four kernels with device forms at their defaults on the 1500 x 1000 preview (scale 0.25), through the
// runner on all cores of the CPU or on the OpenCL CPU device, for information. First argument: the kernel
// (0 local white balance, 1 chromatic aberration, 2 comic, 3 pencil); second: the road.
void BM_DrawingRoads(benchmark::State& state) {
    static const char* const names[] = {"MP_calcPixelLocalWhitebalance", "MP_calcPixelChromaticAberration",
                                        "MP_calcPixelComicPaint", "MP_calcPixelPencilPaint"};
    const int kernel = static_cast<int>(state.range(0));
    const double limit = okbench::startRoad(state, static_cast<okbench::Road>(state.range(1)));
    if (limit < 0.0)
        return;
    if (limit > 0.0) {
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    }
    const int w = 1500, h = 1000;
    auto src = scene(w, h);
    std::vector<uint16_t> dst(src.size());
    auto p = record(0.25f);
    const auto once = [&] {
        std::memset(p->p, 0, sizeof p->p);
        switch (kernel) {
        case 0:
        case 1:
            p->p[0][0] = kernel == 0 ? 0.5f : 0.4f;
            p->p[1][0] = 0.5f;
            p->p[2][1] = 100.0f;
            break;
        case 2:
            comicDefaults(*p);
            break;
        default:
            pencilDefaults(*p);
        }
        okbench::quietly([&] {
            return OpenCLManager::instance()->executeKernel(names[kernel], w, h, src.data(), dst.data(), 6, 6,
                                                            p.get(), -1, 0.0f, 1.0f);
        });
    };
    once(); // untimed: the device builds the kernel on its first run
    for (auto _ : state) {
        once();
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state, w, h);
    okbench::finishRoad();
}

// Second argument: "Pinsel" in percent.
void BM_Painting(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = static_cast<float>(state.range(1)) * 0.01f;
    p->p[1][0] = 0.5f;
    p->p[2][1] = 100.0f;
    runKernel(state, "MP_calcPixelPainting", *p);
    reportPeak(state);
    reportPhases(state);
}

void BM_Oelbild(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.2f;
    p->p[1][0] = static_cast<float>(state.range(1)) * 0.01f;
    p->p[2][0] = 0.3f;
    p->p[3][0] = 0.2f;
    p->p[3][1] = 0.2f;
    p->p[4][1] = 100.0f;
    runKernel(state, "MP_calcPixelOelbild", *p);
    reportPeak(state);
    reportPhases(state);
}

// Second argument: "Raster" in percent (0: cells of 3 pixels).
void BM_Bubble(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = static_cast<float>(state.range(1)) * 0.01f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.65f;
    p->p[2][1] = 0.35f;
    p->p[3][1] = 100.0f;
    runKernel(state, "MP_calcPixelBubble", *p);
}

} // namespace

BENCHMARK(BM_LocalWhitebalance)
    ->ArgsProduct({{1, 0}, {10, 50, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ChromaticAberration)->ArgsProduct({{1, 0}, {40, 100}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComicPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PencilPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawingRoads)
    ->ArgsProduct({{0, 1, 2, 3}, {okbench::kCPUAllCores, okbench::kDeviceWhole}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Painting)->ArgsProduct({{1, 0}, {50, 100}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Oelbild)->ArgsProduct({{1, 0}, {50, 100}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bubble)->ArgsProduct({{1, 0}, {0, 25}})->Unit(benchmark::kMillisecond)->UseRealTime();
