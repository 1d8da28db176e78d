// The sequence outputs on a 24 MP working image, on one task and on all cores:
// - one animation frame (the wipe composition plus the resampling into the movie frame), in milliseconds;
// - the whole movie export and the whole web export (fourteen JPEG frames, container or page), in seconds;
// - the synthetic series' tone-curve mapping, in megapixels per second per file;
// - the depth map's grey conversion, in megapixels per second.
#include "bench_support.h"

#include "gui/widgets/dialog_seam.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "pipeline/AnimationOutput.h"
#include "pipeline/CPostProcessing.h"
#include "program/CResultOutput.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

using okbench::kHeight;
using okbench::kWidth;

// Answers every file and folder dialog with the next prepared path.
class AnsweringSeam : public IDialogSeam {
public:
    QString answer;
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*,
                            QFileDialog::Options) override {
        return answer;
    }
    QString getExistingDirectory(QWidget*, const QString&, const QString&, QFileDialog::Options) override {
        return answer;
    }
};

// A series whose result is the photograph at full size (preview mode off) and the same picture, processed,
// in the main work buffer.
class WorkingImage {
public:
    WorkingImage() {
        CApplicationSettings::instance()->previewMode = false;
        series = std::make_unique<CExposureSeries>();
        series->m_iWidth = series->m_iPreviewWidth = kWidth;
        series->m_iHeight = series->m_iPreviewHeight = kHeight;
        okbench::quietly([&] { return series->Allocate(); });
        const std::vector<uint16_t> photo = okbench::photo();
        std::memcpy(series->m_pImage, photo.data(), photo.size() * sizeof(uint16_t));
        std::vector<uint16_t> processed(photo.size());
        for (std::size_t i = 0; i < photo.size(); ++i)
            processed[i] = static_cast<uint16_t>(65535 - photo[i]);
        CPostProcessing::allocateBuffer(processed.data(), kWidth, kHeight, kWidth, kHeight, false);
    }
    ~WorkingImage() { CPostProcessing::freeBuffers(); }
    std::unique_ptr<CExposureSeries> series;
};

void BM_AnimationFrame(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const std::vector<uint16_t> before = okbench::photo(kWidth, kHeight, 1);
    const std::vector<uint16_t> after = okbench::photo(kWidth, kHeight, 2);
    std::vector<uint16_t> composition(before.size());
    const animation::MovieFrame g = animation::movieFrame(kWidth, kHeight);
    std::vector<uint16_t> frame(std::size_t(g.width) * g.height * 3);
    std::vector<uint16_t> canvas(std::size_t(animation::kCanvasWidth) * animation::kCanvasHeight * 3);
    int n = 0;
    for (auto _ : state) {
        animation::composeFrame(n, before.data(), after.data(), kWidth, kHeight, composition.data());
        animation::renderMovieFrame(composition.data(), kWidth, kHeight, g, frame.data(), canvas.data());
        benchmark::DoNotOptimize(canvas.data());
        n = (n + 1) % animation::kFrameCount;
    }
}
BENCHMARK(BM_AnimationFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Arguments: task count (0: all cores); 0 the movie, 1 the web page.
void BM_AnimationExport(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const bool web = state.range(1) != 0;
    WorkingImage image;
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    AnsweringSeam seam;
    IDialogSeam::install(&seam);
    IResultOutputHost host;
    CResultOutput output(&host);
    output.setUrlOpener([](const QUrl&) { return true; });
    int run = 0;
    for (auto _ : state) {
        const QString target = dir.path() + QString("/run%1").arg(run++);
        QDir().mkpath(target);
        seam.answer = web ? target : target + "/movie.mov";
        okbench::quietly([&] {
            return web ? output.saveWebAnimation(90, "Author", "Title") : output.saveAnimationVideo(90, "Author", "Title");
        });
    }
    IDialogSeam::install(nullptr);
}
BENCHMARK(BM_AnimationExport)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kSecond)->Iterations(1);

void BM_SeriesToneCurve(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const std::vector<uint16_t> source = okbench::photo();
    std::vector<uint16_t> target(source.size());
    for (auto _ : state) {
        animation::applyToneCurve(animation::toneCurve(0.25f), source.data(), target.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_SeriesToneCurve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DepthMapGrey(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const std::vector<uint16_t> map = okbench::photo();
    std::vector<uint16_t> grey(map.size());
    for (auto _ : state) {
        animation::depthMapToGrey(map.data(), kWidth, kHeight, grey.data());
        benchmark::DoNotOptimize(grey.data());
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_DepthMapGrey)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
