// The presets dock: one preview tick (two 210 x 160 thumbnails from a 2 MP preview, the two heaviest shipped
// presets), and the dock's construction with the twelve shipped presets and 100 user presets. Milliseconds.
// The shipped presets are read from the settings folder beside the benchmark binary.
#include "bench_support.h"

#include "engine/mp_settings_folder.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/CPostProcessing.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// The series the tiles render from: a 2 MP preview of a 24 MP picture.
class SeriesServices : public IMainWindowServices {
public:
    SeriesServices() {
        m_series.m_iWidth = okbench::kWidth;
        m_series.m_iHeight = okbench::kHeight;
        m_series.m_iPreviewWidth = 1732;
        m_series.m_iPreviewHeight = 1155;
        m_series.m_pPreviewImage = MP_AllocImage16(1732, 1155, 3);
        const std::vector<uint16_t> pixels = okbench::photo(1732, 1155);
        std::copy(pixels.begin(), pixels.end(), m_series.m_pPreviewImage);
    }
    CExposureSeries* series() const override { return const_cast<CExposureSeries*>(&m_series); }

private:
    CExposureSeries m_series;
};

// HOME (and the configuration folder in it) in a temporary folder for the benchmark's lifetime.
class TemporaryHome {
public:
    TemporaryHome() : m_previous(qgetenv("HOME")), m_previousConfig(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toLocal8Bit());
    }
    ~TemporaryHome() {
        qputenv("HOME", m_previous);
        if (m_previousConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }
    QString settingsFolder() const { return SettingsFolder::path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    QByteArray m_previousConfig;
};

void BM_PresetPreviewTick(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    okbench::QuietStdout quiet;
    TemporaryHome home;
    SeriesServices services;
    IMainWindowServices* previous = IMainWindowServices::install(&services);
    {
        HDRPresetsDockWidget dock("Voreinstellungen");
        dock.show();
        // The heaviest shipped presets: the most operators, the first of them on a tie.
        std::vector<HDRPresetGroupBox*> heaviest(dock.tiles().begin(), dock.tiles().end());
        std::stable_sort(heaviest.begin(), heaviest.end(), [](HDRPresetGroupBox* a, HDRPresetGroupBox* b) {
            return a->stack()->m_operators.size() > b->stack()->m_operators.size();
        });
        if (heaviest.size() < 2) {
            state.SkipWithError("no shipped presets beside the binary");
        } else {
            for (auto _ : state) {
                state.PauseTiming();
                for (HDRPresetGroupBox* tile : dock.tiles())
                    tile->bPreviewReady = true;
                heaviest[0]->bPreviewReady = false;
                heaviest[1]->bPreviewReady = false;
                state.ResumeTiming();
                QMetaObject::invokeMethod(&dock, "createOnePreview", Qt::DirectConnection);
            }
        }
    }
    IMainWindowServices::install(previous);
    CPostProcessing::freeBuffers();
}
BENCHMARK(BM_PresetPreviewTick)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PresetsDockConstruction(benchmark::State& state) {
    okbench::QuietStdout quiet;
    TemporaryHome home;
    QDir().mkpath(home.settingsFolder());
    QDir shipped(HDRPresetsDockWidget::factoryFolder());
    const QStringList files = shipped.entryList({"orvanepp_v3_*.ini"}, QDir::Files, QDir::Name);
    for (int i = 0; i < 100 && !files.isEmpty(); ++i)
        QFile::copy(shipped.filePath(files[i % files.size()]),
                    home.settingsFolder() + QString::asprintf("orvanepp_vu_%06d.ini", i));
    for (auto _ : state) {
        HDRPresetsDockWidget dock("Voreinstellungen");
        benchmark::DoNotOptimize(dock.presetCount());
    }
}
BENCHMARK(BM_PresetsDockConstruction)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
