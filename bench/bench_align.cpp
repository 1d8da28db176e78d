// Exposure alignment in the engine: the threshold bitmap with its blur at 24 megapixels (MP/s), each of the
// five phases on one exposure at qualities 0 and 1 at 6 megapixels (3000 x 2000; the searches of a
// 24-megapixel exposure would exceed CI time), reported in ms per exposure, and the mesh warps of Detail and
// Mikro alone at 24 megapixels (MP/s).
#include "bench_support.h"

#include "engine/fusion/mp_align.h"
#include "engine/fusion/mp_align_phase.h"
#include "engine/fusion/mp_align_settings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A smooth structured scene seen through a shift (dx, dy) and a turn by `angle` radians about the centre:
// sums of sines, so that every phase finds something to compare.
std::vector<uint16_t> scene(int width, int height, float dx, float dy, float angle) {
    std::vector<uint16_t> img(static_cast<size_t>(width) * height * 3);
    const float c = std::cos(angle), s = std::sin(angle);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = x - width / 2.0f, v = y - height / 2.0f;
            const float sx = c * u - s * v + width / 2.0f - dx;
            const float sy = s * u + c * v + height / 2.0f - dy;
            const float value = 0.5f + 0.2f * std::sin(sx * 0.031f) * std::cos(sy * 0.027f) +
                                0.15f * std::sin((sx + sy) * 0.011f) + 0.1f * std::sin(sx * 0.13f + sy * 0.07f);
            const auto q = static_cast<uint16_t>(std::fmin(1.0f, std::fmax(0.0f, value)) * 60000.0f);
            uint16_t* p = img.data() + (static_cast<size_t>(y) * width + x) * 3;
            p[0] = q;
            p[1] = static_cast<uint16_t>(q * 0.9f);
            p[2] = static_cast<uint16_t>(q * 0.8f);
        }
    return img;
}

void BM_AlignThresholdBitmapAndBlur(benchmark::State& state) {
    okbench::initEngine(0);
    const int w = okbench::kWidth, h = okbench::kHeight;
    const std::vector<uint16_t> img = okbench::photo(w, h);
    std::vector<uint8_t> bitmap(static_cast<size_t>(w) * h), scratch(bitmap.size());
    for (auto _ : state) {
        MP_AlignThresholdBitmap(img.data(), bitmap.data(), w, h, nullptr, nullptr, nullptr);
        MP_AlignBlur(2, w, h, bitmap.data(), scratch.data());
        benchmark::DoNotOptimize(bitmap.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(w) * h / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlignThresholdBitmapAndBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: phase (0 Rotate, 1 Scroll, 2 Zoom, 3 Detail, 4 Mikro), quality.
void BM_AlignPhase(benchmark::State& state) {
    const int phase = static_cast<int>(state.range(0));
    okbench::initEngine(0);
    okbench::quietly([&] {
        MP_UI_SetAlignQuality(static_cast<int>(state.range(1)));
        MP_UI_CalcZoomTable(1);
        return 0;
    });
    const int w = 3000, h = 2000;
    const std::vector<uint16_t> master = scene(w, h, 0.0f, 0.0f, 0.0f);
    const std::vector<uint16_t> moved = scene(w, h, 6.0f, -4.0f, phase == 0 ? 0.004f : 0.0f);
    std::vector<uint8_t> masterBitmap(static_cast<size_t>(w) * h), blur(masterBitmap.size());
    MP_AlignThresholdBitmap(master.data(), masterBitmap.data(), w, h, nullptr, nullptr, nullptr);
    MP_AlignBlur(2, w, h, masterBitmap.data(), blur.data());
    std::vector<uint8_t> scratch(static_cast<size_t>(w) * h * 8);
    std::vector<uint16_t> exposure;
    for (auto _ : state) {
        state.PauseTiming();
        exposure = moved;
        state.ResumeTiming();
        float before = 0.0f, after = 0.0f;
        int l, t, r, b;
        int code = 0;
        switch (phase) {
        case 0:
            code = MP_AlignRotate(1, scratch.data(), master.data(), exposure.data(), w, h, 1, 0.5f, 0.1f, 0.9f,
                                  &before, &after, &l, &t, &r, &b, masterBitmap.data());
            break;
        case 1:
            code = MP_AlignScroll(scratch.data(), master.data(), exposure.data(), w, h, 0.5f, 0.5f, &before, &after,
                                  &l, &t, &r, &b, masterBitmap.data());
            break;
        case 2:
            code = MP_AlignZoom(1, scratch.data(), master.data(), exposure.data(), w, h, 1, 0.5f, 0.1f, 0.9f,
                                &before, &after, &l, &t, &r, &b, masterBitmap.data());
            break;
        case 3:
            code = MP_AlignDetail(scratch.data(), master.data(), exposure.data(), w, h, 1, 0.5f, 0.5f, 64, 0.9f,
                                  &before, &after, masterBitmap.data());
            break;
        default:
            code = MP_AlignMikro(scratch.data(), master.data(), exposure.data(), w, h, 1, &before, &after,
                                 masterBitmap.data());
            break;
        }
        benchmark::DoNotOptimize(code);
    }
    state.SetLabel("3000 x 2000");
}
BENCHMARK(BM_AlignPhase)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"phase", "quality"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: grid (38 is the Detail mesh of a 6-megapixel exposure, 101 the Mikro mesh), interpolation kind.
// Every interior point moves by a fraction of a pixel, so that every triangle is drawn.
void BM_AlignMeshWarp(benchmark::State& state) {
    okbench::initEngine(0);
    okbench::quietly([] {
        MP_UI_CalcZoomTable(1);
        return 0;
    });
    const int w = okbench::kWidth, h = okbench::kHeight;
    const int N = static_cast<int>(state.range(0));
    const int interpolation = static_cast<int>(state.range(1));
    const std::vector<uint16_t> src = okbench::photo(w, h);
    std::vector<uint16_t> dst(src);
    std::vector<mp_align::MeshPoint> regular(static_cast<size_t>(N) * N), moved;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const float y = std::fmin(static_cast<float>(i) * h / (N - 1), static_cast<float>(h - 1));
            regular[static_cast<size_t>(i) * N + j] = {static_cast<float>(j) * w / (N - 1), y};
        }
    moved = regular;
    for (int i = 1; i + 1 < N; ++i)
        for (int j = 1; j + 1 < N; ++j) {
            moved[static_cast<size_t>(i) * N + j].x += 0.6f;
            moved[static_cast<size_t>(i) * N + j].y -= 0.4f;
        }
    for (auto _ : state) {
        mp_align::warpMesh(regular.data(), moved.data(), N, src.data(), dst.data(), w, h, interpolation);
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(w) * h / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlignMeshWarp)
    ->ArgsProduct({{38, 101}, {0, 1}})
    ->ArgNames({"grid", "interpolation"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
