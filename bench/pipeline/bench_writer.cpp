// Image writer speed on a 24 MP picture: each format written whole (seconds per file), the 16-bit TIFF with
// a crop and a subtitle, and the subtitle shadow over a 6000 x 400 text band (one task and all cores).
#include "bench_support.h"

#include "engine/image/mp_view.h"
#include "pipeline/ImageWriter.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <vector>

namespace {

// Fills the lower tenth of the canvas with white, as a subtitle line would cover it.
class BandPainter : public ISubtitlePainter {
  public:
    void paintSubtitle(QPainter* painter, const CropData&) override {
        const int w = painter->device()->width(), h = painter->device()->height();
        painter->fillRect(w / 4, h * 9 / 10, w / 2, h / 20, Qt::white);
    }
};

void writeFormat(benchmark::State& state, const char* ending, bool withCrop) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    std::vector<uint16_t> img = okbench::photo();
    QTemporaryDir dir;
    BandPainter painter;
    ISubtitlePainter* previous = installSubtitlePainter(&painter);
    CropData crop;
    crop.frame = {0.05f, 0.05f, 0.95f, 0.95f};
    crop.strText = "Benchmark";
    crop.bBackground = true;
    const QString path = dir.path() + "/bench" + ending;
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        writeImageFile(path, img.data(), 100, false, okbench::kWidth, okbench::kHeight, QString(),
                       withCrop ? &crop : nullptr);
    }
    installSubtitlePainter(previous);
    okbench::reportMegapixels(state);
}

void BM_WriteTif8(benchmark::State& s) { writeFormat(s, ".tif", false); }
void BM_WriteJpg(benchmark::State& s) { writeFormat(s, ".jpg", false); }
void BM_WriteTiff16(benchmark::State& s) { writeFormat(s, ".tiff", false); }
void BM_WritePng16(benchmark::State& s) { writeFormat(s, ".png", false); }
void BM_WriteExr(benchmark::State& s) { writeFormat(s, ".exr", false); }
void BM_WriteTiff16CropSubtitle(benchmark::State& s) { writeFormat(s, ".tiff", true); }

void BM_TextShadows(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const int w = okbench::kWidth, bandH = 400;
    std::vector<uint16_t> image(static_cast<size_t>(w) * bandH * 3, 30000);
    std::vector<uint16_t> mask(image.size(), 0);
    for (int y = 150; y < 250; ++y)
        for (int x = 1000; x < 5000; x += 3)
            mask[(static_cast<size_t>(y) * w + x) * 3] = 65535;
    for (auto _ : state) {
        MP_UI_PaintTextShadows(image.data(), mask.data(), w, w, bandH, 1000, 4998, 150, 249, 0, w, 0, bandH);
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(w) * bandH / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_WriteTif8)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteJpg)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteTiff16)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WritePng16)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteExr)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteTiff16CropSubtitle)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_TextShadows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
