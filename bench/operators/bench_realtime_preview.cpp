// The real-time slider preview of the post-processing dock: a whole run of 1500 steps on a 1 MP preview with a
// tone-mapping operator and two filters, each computed step being the write-back of the slider into its slot
// and Process of the stack, as the main window recomputes during playback. Counters: milliseconds per
// computed frame and the frames computed out of the 1500 steps (the others are skipped to keep 3.5 ms of
// computing per step). Argument: task count (0: all cores).
#include "bench_support.h"

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/CPostProcessing.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>

namespace {

IMainWindowServices g_services;

QListWidgetItem* browserItem(HDRPostProcessingDockWidget& dock, const char* kernel) {
    for (size_t i = 0; i < dock.m_vecOperatorTemplates.size(); ++i)
        if (dock.m_vecOperatorTemplates[i].Kernel == QLatin1String(kernel))
            return dock.m_arrFilterItems[int(i)];
    return nullptr;
}

void BM_RealtimePreview(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    okbench::initEngine(int(state.range(0)));
    MP_UI_SetTMRepeat(2);
    MP_UI_SetTMMultiple(0);
    MP_UI_SetFilmTypeMode(1);
    MP_UI_SetKernelExp(2.0f);
    CApplicationSettings::instance()->previewMode = true;

    okbench::QuietStdout quiet;
    HDRPostProcessingDockWidget dock("Expertenmodus");
    CPostProcessing stack;
    dock.loadPostProcessing(&stack);
    for (const char* kernel : {"MP_calcPixelTMmeandiff", "MP_calcPixelSharpen", "MP_calcPixelBasicTools"}) {
        QListWidgetItem* item = browserItem(dock, kernel);
        if (!item) {
            state.SkipWithError("operator missing from the description");
            return;
        }
        dock.addNewOperator(item);
    }
    // The slider of the tone-mapping operator plays.
    dock.selectOperator(0);
    const int page = dock.operatorIndexOfRow(0);
    QPushButton* play = dock.m_arrOperatorControls[page].sliderButtons[0];

    // 1224 x 816: about one megapixel of the 6000 x 4000 photograph.
    const std::vector<uint16_t> source = okbench::photo();
    if (!CPostProcessing::allocateBuffer(source.data(), okbench::kWidth, okbench::kHeight, 1224, 816, false)) {
        state.SkipWithError("no preview buffer");
        return;
    }
    int frames = 0;
    double frameMs = 0.0;
    QObject::connect(&dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing, [&] {
        const auto start = Clock::now();
        stack.Process(okbench::kWidth, okbench::kHeight, false);
        frameMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ++frames;
    });
    int runs = 0;
    for (auto _ : state) {
        play->click();
        ++runs;
    }
    state.counters["ms/frame"] = frames > 0 ? frameMs / frames : 0.0;
    state.counters["frames of 1500"] = runs > 0 ? double(frames) / runs : 0.0;
    int w = 0, h = 0;
    CPostProcessing::fullBufferSize(w, h);
    state.counters["preview MP"] = double(w) * h / 1e6;
    CPostProcessing::freeBuffers();
}
BENCHMARK(BM_RealtimePreview)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InitWidgetKit();
    // Stands in for the style engine, so the sheets parse.
    WidgetHost::setStyleSheetResolver([](const QString& sheet) {
        QString out = sheet;
        out.replace(QRegularExpression("#STYLE_[A-Z]+([+-][0-9]+)?"), "#808080");
        return out.replace(QRegularExpression("STYLE_BORDERRADIUS([+-][0-9]+)?"), "3px");
    });
    IMainWindowServices::install(&g_services);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    IMainWindowServices::install(nullptr);
    return 0;
}
