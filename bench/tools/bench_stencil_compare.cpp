// The spot-repair window and the compare dock: one automatic source search in a 24-megapixel photograph,
// the recalculation of every spot (10 and 100) on 2 megapixels, one render of both previews (10 and 100 spots,
// detail view off and on), and the compare view, which renders on every mouse event, at the docked 282 x 282
// and at 1000 x 700 from a 24-megapixel pair.
// Milliseconds per call; the first argument is the task count (1, or 0 for all cores).
#include "bench_support.h"

#include "gui/tools/compare_dock.h"
#include "gui/tools/stencil_painter.h"
#include "gui/widgets/screen_seam.h"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kSmallWidth = 1732; // 2 megapixels, 3:2
constexpr int kSmallHeight = 1155;

// A smooth gradient with fine noise: every search has a clear best source, as in a photograph's sky.
std::vector<uint16_t> photoLike(int w, int h) {
    std::vector<uint16_t> v(size_t(w) * size_t(h) * 3);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int n = int((s >> 16) % 4000);
            uint16_t* p = &v[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = uint16_t(std::min(65535, int(int64_t(x) * 60000 / w) + n));
            p[1] = uint16_t(std::min(65535, int(int64_t(y) * 60000 / h) + n));
            p[2] = uint16_t(20000 + n);
        }
    return v;
}

// Spots on a 10 x 10 grid, radius 0.02, sources automatic or set beside each spot.
void placeSpots(CStencilPainter& painter, int count, bool automatic) {
    for (int i = 0; i < count; ++i) {
        SStencilSpotValues v;
        v.automatic = automatic;
        v.radius = 0.02f;
        v.targetX = 0.06 + 0.095 * (i % 10);
        v.targetY = 0.06 + 0.095 * (i / 10);
        v.sourceX = v.targetX + 0.03;
        v.sourceY = v.targetY;
        painter.view()->spot(i)->assign(v, true);
    }
}

// A painter in the first half of its run (no window, no event loop) on a 1920 x 1080 screen.
// The engine at the benchmark's task count and the spot-repair window opened on a photo-like picture of w x h;
// `ok` is false (and the benchmark skipped) when the window could not take the picture.
struct PainterRun {
    PainterRun(benchmark::State& state, int w, int h) : picture(photoLike(w, h)) {
        okbench::initEngine(int(state.range(0)));
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        painter = std::make_unique<CStencilPainter>();
        ok = painter->begin(picture.data(), w, h);
        if (!ok)
            state.SkipWithError("no buffers");
    }
    ~PainterRun() {
        painter->end();
        painter.reset();
        ScreenSeam::overrideScreenSize(std::nullopt);
    }
    std::vector<uint16_t> picture;
    std::unique_ptr<CStencilPainter> painter;
    bool ok = false;
};

void BM_StencilSpotSearch(benchmark::State& state) {
    PainterRun run(state, okbench::kWidth, okbench::kHeight);
    if (!run.ok)
        return;
    placeSpots(*run.painter, 1, true);
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        run.painter->view()->findBestMatch(0);
    }
}
BENCHMARK(BM_StencilSpotSearch)->ArgName("tasks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's recalculation ends with a fixed 250 ms pause for the progress window; the figure leaves it out.
void BM_StencilRecalcAll(benchmark::State& state) {
    PainterRun run(state, kSmallWidth, kSmallHeight);
    if (!run.ok)
        return;
    run.painter->setProgressSink(nullptr);
    placeSpots(*run.painter, int(state.range(1)), true);
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        const auto start = std::chrono::steady_clock::now();
        run.painter->OnRecalcAll();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::max(0.0, took.count() - 0.25));
    }
}
BENCHMARK(BM_StencilRecalcAll)
    ->ArgNames({"tasks", "spots"})
    ->Args({1, 10})->Args({0, 10})->Args({1, 100})->Args({0, 100})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Both previews (repaired and unrepaired) rendered once, as after every change of a spot.
void BM_StencilPreviews(benchmark::State& state) {
    PainterRun run(state, kSmallWidth, kSmallHeight);
    if (!run.ok)
        return;
    placeSpots(*run.painter, int(state.range(1)), false);
    run.painter->OnEnableVariation(state.range(2) != 0);
    for (auto _ : state) {
        run.painter->OnCreatePixmap();
        benchmark::DoNotOptimize(run.painter->pixmap(0));
    }
    if (run.painter->previewRenders() < int(state.iterations()))
        state.SkipWithError("the previews were not rendered per call");
}
BENCHMARK(BM_StencilPreviews)
    ->ArgNames({"tasks", "spots", "variation"})
    ->Args({1, 10, 0})->Args({0, 10, 0})->Args({1, 100, 0})->Args({0, 100, 0})
    ->Args({1, 10, 1})->Args({0, 10, 1})->Args({1, 100, 1})->Args({0, 100, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

class BenchPair : public ICompareSource {
public:
    BenchPair() : before(okbench::photo()), after(okbench::photo(okbench::kWidth, okbench::kHeight, 777)) {}
    bool isExposureDockVisible() const override { return false; }
    const quint16* exposureBuffer(int& w, int& h) const override { return give(before, w, h); }
    const quint16* seriesBuffer(int& w, int& h) const override { return give(before, w, h); }
    const quint16* displayBuffer(int& w, int& h) const override { return give(after, w, h); }
    std::vector<uint16_t> before, after;

private:
    static const quint16* give(const std::vector<uint16_t>& v, int& w, int& h) {
        w = okbench::kWidth;
        h = okbench::kHeight;
        return v.data();
    }
};

void BM_CompareViewUpdate(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    static const BenchPair pair;
    const ICompareSource* source = &pair;
    QWidget host;
    CLuminanceLabel scale(&host);
    auto* label = new CCompareLabel(&host, &source);
    label->setFixedSize(int(state.range(1)), int(state.range(2)));
    // Zone mode 3 hatches both zones: the most work a render does.
    for (auto _ : state)
        label->updateView(int(state.range(3)), false, &scale);
}
BENCHMARK(BM_CompareViewUpdate)
    ->ArgNames({"tasks", "w", "h", "zones"})
    ->Args({1, 282, 282, 0})->Args({0, 282, 282, 0})->Args({1, 1000, 700, 0})->Args({0, 1000, 700, 0})
    ->Args({1, 1000, 700, 3})->Args({0, 1000, 700, 3})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
