// The series alignment of three pictures (3000 x 2000; rotate, shift and zoom, one pass) with the image
// model's multi-threading off and on, and the membership score of one candidate against a series of 20
// pictures whose previews hold 0.1 megapixels.
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/threads/CThreadPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times series alignment and match scoring on synthetic grey pictures, so that no image files are
// needed. One smooth wave pattern is painted into every picture at a known offset, full image and
// preview alike, and the pictures are gathered into a series whose first one is the master. The
// alignment rebuilds its series for each pass, while the scoring builds its inputs once.
void paint(uint16_t* img, int width, int height, float dx, float dy) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float sx = static_cast<float>(x) - dx, sy = static_cast<float>(y) - dy;
            const float value = 0.5f + 0.2f * std::sin(sx * 0.031f) * std::cos(sy * 0.027f) +
                                0.15f * std::sin((sx + sy) * 0.011f) + 0.1f * std::sin(sx * 0.13f + sy * 0.07f);
            // The wave sum stays between 0.05 and 0.95, so values run from about 3000 to 57000 and
            // the clamp does not flatten the pattern.
            const auto q = static_cast<uint16_t>(std::fmin(1.0f, std::fmax(0.0f, value)) * 60000.0f);
            uint16_t* p = img + (static_cast<size_t>(y) * width + x) * 3;
            p[0] = q;
            p[1] = q;
            p[2] = q;
        }
}

CExposure* picture(int width, int height, int pw, int ph, float dx, float dy) {
    auto* p = new CExposure();
    p->m_fileName = QStringLiteral("bench.tif");
    p->m_iWidth = width;
    p->m_iHeight = height;
    p->m_iPreviewWidth = pw;
    p->m_iPreviewHeight = ph;
    // The four sizes must be set before this call, because the painting below fills both buffers
    // to exactly those sizes.
    p->Allocate();
    paint(p->m_pImage, width, height, dx, dy);
    // The offset shrinks with the preview: 3 pixels at width 3000 become 0.75 at width 750.
    paint(p->m_pPreviewImage, pw, ph, dx * pw / width, dy * ph / height);
    return p;
}

std::unique_ptr<CExposureSeries> series(int count, int width, int height, int pw, int ph) {
    auto s = std::make_unique<CExposureSeries>();
    s->m_iWidth = width;
    s->m_iHeight = height;
    s->m_iPreviewWidth = pw;
    s->m_iPreviewHeight = ph;
    // Picture i lies 3 * i pixels right and i up, so the third is at (6, -2).
    for (int i = 0; i < count; ++i)
        s->m_exposures.append(picture(width, height, pw, ph, static_cast<float>(3 * i), static_cast<float>(-i)));
    // Needs a count of at least 1.
    s->m_exposures[0]->m_bMaster = true;
    s->m_pMaster = s->m_exposures[0];
    return s;
}

// Argument: the image model's multi-threading off (0) or on (1).
void BM_AlignSeries(benchmark::State& state) {
    okbench::initEngine(0);
    MP_UI_SetMultiThreading(static_cast<int>(state.range(0)));
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh series gives each pass the same starting offsets; building and freeing it stay
        // outside the timing.
        auto s = series(3, 3000, 2000, 750, 500);
        state.ResumeTiming();
        okbench::QuietStdout quiet;
        s->Align(2, true, true, true, false, false, 0.5f, 0.5f, false, 1, false, nullptr);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    // These settings outlive the function, so they are put back for the benchmarks that follow.
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    MP_UI_SetMultiThreading(1);
    state.SetLabel("3 x 3000 x 2000");
}
BENCHMARK(BM_AlignSeries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MatchScore(benchmark::State& state) {
    okbench::initEngine(0);
    auto s = series(20, 1548, 1032, 387, 258);
    // The offset (2, 1) equals that of no picture in the series.
    std::unique_ptr<CExposure> candidate(picture(1548, 1032, 387, 258, 2.0f, 1.0f));
    for (auto _ : state)
        benchmark::DoNotOptimize(s->MatchScore(candidate.get()));
    state.SetLabel("20 pictures, previews 387 x 258");
}
BENCHMARK(BM_MatchScore)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
