// Colour kernels, HDR weight kernels, fusion and the weight-map blur. Arguments: task count (1, or 0 for all
// cores) and, for the kernels, the picture (0: 6000 x 4000, 1: the 1730 x 1730 image of the kernel speed test).
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/filters/colour/mp_colour_hsv.h"
#include "engine/filters/colour/mp_colour_pixel.h"
#include "engine/fusion/mp_merge.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"

#include <FreeImage.h>

#include <thread>

namespace {

struct Size {
    // A picture size in pixels, width first; the buffers made from it hold w * h pixels.
    int w, h;
};
// Only 1 selects the small square, about 3 megapixels; other values give the full picture.
Size sizeOf(int64_t arg) { return arg == 1 ? Size{1730, 1730} : Size{okbench::kWidth, okbench::kHeight}; }

// The three weights add up to 1 (0.3333 + 0.3334 + 0.3333), and each benchmark then fills in just
// the slots it needs.
std::unique_ptr<Params> record() {
    auto p = okbench::zeroParams();
    p->lumr = 0.3333f;
    p->lumg = 0.3334f;
    p->lumb = 0.3333f;
    return p;
}

// Copies twelve floats to the start of one parameter slot. Taken in pairs, the first values climb
// from 0 to 1 in steps of 0.2 and the second from 0.3 to 1.
void curve(Params& p, int slot) {
    const float v[12] = {0.0f, 0.3f, 0.2f, 0.6f, 0.4f, 0.8f, 0.6f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};
    std::memcpy(p.p[slot], v, sizeof v);
}

// Reads the task count from range(0) and the picture from range(1), so a benchmark using it must
// be registered with both arguments, as kernelArgs does. dstBpp is in bytes: 6 gives three 16-bit
// values a pixel, 2 gives one.
void runKernel(benchmark::State& state, const char* name, Params& p, int dstBpp = 6) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const Size s = sizeOf(state.range(1));
    auto src = okbench::photo(s.w, s.h, 777);
    std::vector<uint16_t> dst(static_cast<size_t>(s.w) * s.h * (dstBpp / 2));
    // Created after the picture and the output buffer, so that their setup is not part of the time
    // given to the peer comparison.
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_RunKernelOnCPU(name, s.w, s.h, src.data(), dst.data(), 6, dstBpp, &p, -1, 0, 1);
        benchmark::ClobberMemory();
    }
    // The name selects the one kernel here that is set against a peer; the others report
    // megapixels alone.
    if (std::strcmp(name, "MP_calcPixelColorSpaceConversion") == 0)
        okbench::reportPeer(state, okbench::Peer::Transform3x3, static_cast<int>(state.range(0)), clock.seconds(), s.w,
                            s.h);
    okbench::reportMegapixels(state, s.w, s.h);
    MP_FreeScratchBuffer();
}

// Slot 2 keeps method 0 at 100 % and slot 3 stays empty. Strength and curve equal those of the
// full variant, so the two timings differ by the blending and the mask.
void BM_ColorTemperatureFast(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.2f;
    curve(*p, 1);
    p->p[2][1] = 100.0f;
    runKernel(state, "MP_calcPixelColorTemperature", *p);
}

void BM_ColorTemperatureFull(benchmark::State& state) {
    auto p = record();
    p->p[0][0] = 0.2f;
    curve(*p, 1);
    p->p[2][0] = 1.0f;
    p->p[2][1] = 50.0f;
    // The mask goes into the slot directly after the layer slot.
    const float mask[8] = {1, 0.3f, 0.35f, 0.6f, 0.5f, 1.0f, 0.45f, 0.55f};
    std::memcpy(p->p[3], mask, sizeof mask);
    runKernel(state, "MP_calcPixelColorTemperature", *p);
}

void BM_HueShift(benchmark::State& state) {
    auto p = record();
    // Six values from 0.3 to 0.55; the layer slot follows them at index 6.
    for (int k = 0; k < 6; ++k)
        p->p[k][0] = 0.3f + 0.05f * static_cast<float>(k);
    p->p[6][1] = 100.0f;
    runKernel(state, "MP_calcPixelHueShift", *p);
}

void BM_ColorPalette(benchmark::State& state) {
    auto p = record();
    for (int k = 0; k < 8; ++k)
        p->p[k][0] = 0.2f + 0.08f * static_cast<float>(k);
    p->p[8][1] = 100.0f;
    runKernel(state, "MP_calcPixelColorPalette", *p);
}

void BM_ColorSpaceConversion(benchmark::State& state) {
    auto p = record();
    // Read row by row, the two matrices keep white in place: (1, 1, 1) becomes (0.9505, 1, 1.089)
    // and then about (1, 1, 1) again.
    const float toXYZ[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
    const float toWide[9] = {2.0414f, -0.5649f, -0.3447f, -0.9693f, 1.8760f, 0.0416f, 0.0134f, -0.1184f, 1.0154f};
    std::memcpy(p->p[3], toXYZ, sizeof toXYZ);
    std::memcpy(p->p[4], toWide, sizeof toWide);
    runKernel(state, "MP_calcPixelColorSpaceConversion", *p);
}

void BM_HDRaverage(benchmark::State& state) {
    auto p = record();
    p->p[2][0] = 0.625f;
    // The result is one 16-bit weight a pixel, hence 2 bytes in place of 6.
    runKernel(state, "MP_calcPixelHDRaverage", *p, 2);
}

void BM_FastHDRentropy(benchmark::State& state) {
    auto p = record();
    p->p[1][0] = 0.5f;
    p->p[2][0] = 0.625f;
    p->p[3][0] = 0.4f;
    p->p[5][0] = 0.9f;
    runKernel(state, "MP_calcPixelFastHDRentropy", *p, 2);
}

// The table passes alone (65536 entries), as the kernels run them before their rows.
void runTable(benchmark::State& state, MP_TaskFunc table, Params& p) {
    // Without MP_RunKernelOnCPU the shared job and task template have to be filled by hand before
    // the first pass. The template holds addresses, so p must outlive the loop.
    okbench::initEngine(static_cast<int>(state.range(0)));
    KernelJob.fval[0] = 0.4f;
    KernelJob.fval[1] = 1.0f;
    KernelJob.fval[2] = 1.0f;
    KernelJob.fval[3] = 0.9f;
    // One 16-bit entry for each possible 16-bit value, 128 KiB in all, reused by each iteration.
    KernelJob.aux[0] = MP_GetScratchBuffer(65536 * sizeof(uint16_t));
    KernelTaskTemplate.params = &p;
    KernelTaskTemplate.job = &KernelJob;
    for (auto _ : state) {
        MP_RunTableTasks(table, KernelTaskTemplate);
        benchmark::ClobberMemory();
    }
    state.counters["entries/s"] =
        benchmark::Counter(65536.0 * state.iterations(), benchmark::Counter::kIsRate);
    MP_FreeScratchBuffer();
}

void BM_TableColorTemperatureMask(benchmark::State& state) {
    auto p = record();
    curve(*p, 1);
    // The same curve in the same slot as in the colour temperature kernels.
    runTable(state, MP_calcColorTemperatureMaskTable, *p);
}
void BM_TableHueShift(benchmark::State& state) {
    auto p = record();
    runTable(state, MP_calcHueShiftTables, *p);
}
void BM_TableFastHDRentropy(benchmark::State& state) {
    auto p = record();
    runTable(state, MP_calcFastHDRentropyTable, *p);
}

// One exposure fused as the series computation does it: 32 row ranges, serially (1) or as 32 threads (0).
struct FusionInput {
    // ctx points into these vectors, so a copied FusionInput would still refer to the original's
    // buffers; use it in place. The order of declaration matters too, because output takes its
    // size from image and masks from weights.
    std::vector<uint16_t> image, weights, output;
    std::vector<int16_t> masks;
    HDRMergeContext ctx{};
    FusionInput()
        : image(okbench::photo(okbench::kWidth, okbench::kHeight, 777)), weights(static_cast<size_t>(okbench::kWidth) * okbench::kHeight, 40959),
          output(image.size()), masks(weights.size(), 0) {
        ctx.width = okbench::kWidth;
        ctx.height = okbench::kHeight;
        ctx.images[0] = image.data();
        ctx.weights[0] = weights.data();
        ctx.masks[0] = masks.data();
        ctx.output = output.data();
    }
};

void BM_MergeRows32(benchmark::State& state) {
    FusionInput in;
    const int h = okbench::kHeight;
    // The factor is 1/32: with 4000 rows, end(1) is 125 and end(32) is 4000. Neighbouring ranges
    // share a bound, so no row is skipped or merged twice.
    auto end = [h](int l) { return std::min(h, static_cast<int>(static_cast<float>(l) * static_cast<float>(h) * 0.03125f)); };
    for (auto _ : state) {
        if (state.range(0) == 1) {
            for (int l = 1; l <= 32; ++l)
                MP_MergeRows(&in.ctx, end(l - 1), end(l));
        } else {
            // Starting and joining the threads lies inside the timed loop and counts towards the
            // result.
            std::vector<std::thread> jobs;
            // The bounds are computed and captured by value, since l moves on while the threads
            // run; in is shared by reference and outlives them through the joins below.
            for (int l = 1; l <= 32; ++l)
                jobs.emplace_back([&in, a = end(l - 1), b = end(l)] { MP_MergeRows(&in.ctx, a, b); });
            for (auto& j : jobs)
                j.join();
        }
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

void BM_MergeToFloat(benchmark::State& state) {
    okbench::initEngine(1);
    FusionInput in;
    FIBITMAP* bmp = FreeImage_AllocateT(FIT_RGBF, okbench::kWidth, okbench::kHeight);
    // The context only borrows the bitmap, which is released here after the loop.
    in.ctx.floatImage = bmp;
    for (auto _ : state) {
        MP_MergeToFloat(&in.ctx, 0, okbench::kHeight, -1);
        benchmark::ClobberMemory();
    }
    FreeImage_Unload(bmp);
    okbench::reportMegapixels(state);
}

void BM_LinBlurHorVer(benchmark::State& state) {
    okbench::initEngine(1);
    const Size s = sizeOf(0);
    std::vector<uint16_t> plane(static_cast<size_t>(s.w) * s.h);
    // A fixed seed gives the same noise on every run. The upper 16 bits are taken because the low
    // bits of such a generator repeat after short periods.
    uint32_t v = 99;
    for (auto& c : plane) {
        v = v * 1664525u + 1013904223u;
        c = static_cast<uint16_t>(v >> 16);
    }
    std::vector<uint16_t> out(plane.size());
    auto p = record();
    p->p[0][0] = 10.0f; // radius 5
    p->p[1][0] = 2.0f;  // two passes
    for (auto _ : state) {
        MP_RunKernelOnCPU("MP_calcPixelHDRlinBlurHorVer", s.w, s.h, plane.data(), out.data(), 2, 2, p.get(), -1, 0, 1);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state, s.w, s.h);
}

// Pairs of task count and picture. Real time is measured because CPU time of the calling thread
// would leave out work done on other threads.
void kernelArgs(benchmark::internal::Benchmark* b) {
    b->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ColorTemperatureFast)->Apply(kernelArgs);
BENCHMARK(BM_ColorTemperatureFull)->Apply(kernelArgs);
BENCHMARK(BM_HueShift)->Apply(kernelArgs);
BENCHMARK(BM_ColorPalette)->Apply(kernelArgs);
BENCHMARK(BM_ColorSpaceConversion)->Apply(kernelArgs);
BENCHMARK(BM_HDRaverage)->Apply(kernelArgs);
BENCHMARK(BM_FastHDRentropy)->Apply(kernelArgs);
// The table runs read only the task count, so they take a single argument.
BENCHMARK(BM_TableColorTemperatureMask)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TableHueShift)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TableFastHDRentropy)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MergeRows32)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinBlurHorVer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
