// The series result of one picture: the preview pass (about 2 megapixels, interactive) and the full pass
// (24 megapixels), with the image model's multi-threading on and off; and loading one 24-megapixel JPEG into a
// series from its file to its computed result.
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<CExposureSeries> photoSeries() {
    auto series = std::make_unique<CExposureSeries>();
    SExp entry;
    entry.path = QStringLiteral("/bench/photo.jpg");
    entry.bitmap = okbench::photoBitmap();
    okbench::QuietStdout quiet;
    series->AddExposure(entry);
    series->UpdateMaster();
    series->m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
    return series;
}

// Arguments: preview pass (1) or full pass (0); the image model's multi-threading on (1) or off (0).
void BM_CalcHDR(benchmark::State& state) {
    const bool preview = state.range(0) != 0;
    okbench::initEngine(0);
    MP_UI_SetMultiThreading(static_cast<int>(state.range(1)));
    CApplicationSettings::instance()->previewMode = preview;
    auto series = photoSeries();
    const CExposure* picture = series->m_exposures[0];
    const double pixels = preview ? double(picture->m_iPreviewWidth) * picture->m_iPreviewHeight
                                  : double(picture->m_iWidth) * picture->m_iHeight;
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        benchmark::DoNotOptimize(series->CalcHDR(true));
    }
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    CApplicationSettings::instance()->previewMode = true;
    MP_UI_SetMultiThreading(1);
}
BENCHMARK(BM_CalcHDR)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// One 24-megapixel JPEG from its file to the computed series result.
void BM_LoadExposures(benchmark::State& state) {
    okbench::initEngine(0);
    QTemporaryDir dir;
    const QString path = dir.path() + "/photo.jpg";
    FIBITMAP* b = okbench::photoBitmap();
    FreeImage_Save(FIF_JPEG, b, QFile::encodeName(path).constData(), 90);
    FreeImage_Unload(b);
    for (auto _ : state) {
        CExposureSeries series;
        VecSExp list;
        SExp entry;
        entry.path = path;
        list.append(entry);
        okbench::QuietStdout quiet;
        series.LoadExposures(list);
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_LoadExposures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
