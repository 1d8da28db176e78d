// The project store's save and open of a 24-megapixel picture as the main window runs them, in seconds: the
// save (the keys, a new data folder beside the last one with the last one's entries, the side files, the
// folder settled and the last one removed) and the open (the whole project checked, then read into a new
// series and its result computed). Each is timed on a project saved once before, as a user saves again.
#include "bench_support.h"
#include "noisy_exposure.h"

#include "app/project/CProjectStore.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/IMainWindowServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The main window as far as a save and an open ask it: the series, and the operator the open computes with.
class BenchWindow : public IMainWindowServices {
  public:
    BenchWindow() { previous_ = IMainWindowServices::install(this); }
    ~BenchWindow() override {
        IMainWindowServices::install(previous_);
        delete series_;
    }
    CExposureSeries* series() const override { return series_; }
    void replaceSeries(CExposureSeries* series) override {
        if (series != series_)
            delete series_;
        series_ = series;
    }
    bool newProject() override {
        replaceSeries(nullptr);
        return true;
    }
    QString currentKernelName() const override { return QStringLiteral("MP_calcPixelHDRaverage"); }

  private:
    CExposureSeries* series_ = nullptr;
    IMainWindowServices* previous_ = nullptr;
};

// Dialogs that show nothing.
class QuietUi : public IProjectUi {
  public:
    QuietUi() { previous_ = IProjectUi::install(this); }
    ~QuietUi() override { IProjectUi::install(previous_); }
    void warnIncomplete(QWidget*) override { warned = true; }
    void warnIncompatible(QWidget*) override { warned = true; }
    void warnForeign(QWidget*) override { warned = true; }
    bool showsProgress() const override { return false; }
    bool warned = false;

  private:
    IProjectUi* previous_ = nullptr;
};

// A series of one photograph-like picture and a painted mask.
CExposureSeries* photographSeries() {
    auto* series = new CExposureSeries();
    CExposure* p = okbench::noisyExposure().release();
    if (!p) {
        delete series;
        return nullptr;
    }
    p->m_fileName = "IMG_0001.tif";
    p->m_filePath = "/photos/IMG_0001.tif";
    p->m_bMaster = p->m_bActive = true;
    p->m_fGlobalWeight = 0.5f;
    series->m_exposures.append(p);
    series->m_pMaster = p;
    series->m_iWidth = p->m_iWidth;
    series->m_iHeight = p->m_iHeight;
    series->m_iPreviewWidth = p->m_iPreviewWidth;
    series->m_iPreviewHeight = p->m_iPreviewHeight;
    return series;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "project_store_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Argument: 0 the save, 1 the open.
void BM_ProjectStore24MP(benchmark::State& state) {
    application();
    okbench::initEngine(0);
    MP_UI_SetCompressTemp(1);
    MP_UI_SetCompressionLevel(1);
    MP_UI_SetUndoFlag(0);
    const bool open = state.range(0) == 1;
    state.SetLabel(open ? "open" : "save");
    QTemporaryDir dir;
    BenchWindow window;
    QuietUi ui;
    CProjectStore store(nullptr, nullptr, nullptr);
    const QString path = dir.path() + "/Bench.orvaneProject";
    CExposureSeries* series = photographSeries();
    if (!series) {
        state.SkipWithError("no memory");
        return;
    }
    window.replaceSeries(series);
    store.m_sProjectFile = path;
    if (!okbench::quietly([&] { return store.saveProjectFile(); })) {
        state.SkipWithError("the first save failed");
        return;
    }
    for (auto _ : state) {
        if (open) {
            state.PauseTiming();
            window.replaceSeries(nullptr);
            state.ResumeTiming();
            okbench::quietly([&] {
                store.openProject(path);
                return 0;
            });
            if (!window.series() || ui.warned)
                state.SkipWithError("the open failed");
        } else if (!okbench::quietly([&] { return store.saveProjectFile(); })) {
            state.SkipWithError("the save failed");
        }
    }
}
BENCHMARK(BM_ProjectStore24MP)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace
