// Cost of one progress report (HDRProgressThread::reportProgress), the call every kernel makes after each
// batch of rows: without a current progress thread (one load) and with one (the step update, two queued
// signals and the sender's event processing), from 1 and from 16 threads. Reports calls per second.
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>

namespace {

HDRProgressThread* g_progress = nullptr;

// Runs on the main thread before the benchmark threads start and after they end.
void startProgressThread(const benchmark::State&) {
    g_progress = new HDRProgressThread(1, INT_MAX); // never shown
    HDRProgressThread::registerStep(5, false);
}

void endProgressThread(const benchmark::State&) {
    QCoreApplication::processEvents();
    delete g_progress;
    g_progress = nullptr;
}

void report(benchmark::State& state) {
    float value = 0.0f;
    for (auto _ : state) {
        HDRProgressThread::reportProgress(5, value);
        value = value < 1.0f ? value + 1e-6f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReportWithoutProgressThread(benchmark::State& state) { report(state); }
void BM_ReportWithProgressThread(benchmark::State& state) { report(state); }

BENCHMARK(BM_ReportWithoutProgressThread)->Threads(1)->Threads(16)->UseRealTime();
// The main thread (thread 0) delivers the queued window updates of all senders as it reports.
BENCHMARK(BM_ReportWithProgressThread)
    ->Setup(startProgressThread)
    ->Teardown(endProgressThread)
    ->Threads(1)
    ->Threads(16)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InitWidgetKit();
    // Stands in for the style engine, so the window's sheets parse.
    WidgetHost::setStyleSheetResolver([](const QString& sheet) {
        QString out = sheet;
        out.replace(QRegularExpression("#STYLE_[A-Z]+([+-][0-9]+)?"), "#808080");
        return out.replace(QRegularExpression("STYLE_BORDERRADIUS([+-][0-9]+)?"), "3px");
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
