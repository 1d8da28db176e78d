// The batch window's figures:
// - the scan of a folder of 24 MP JPEGs up to the end of the preview pass, in files per second;
// - the preview pass alone with a factory preset on every box, in milliseconds per box;
// - one 24 MP JPEG through the run's steps (full-size load with the HDR result, the stack, the write), in
//   seconds each;
// - the peak resident memory after 20 series were scanned and run;
// - the listing of a folder tree of 10,000 files (10 of them small JPEGs) with subfolders, away from the
//   interface thread: the longest time the window's event loop went without turning (a 1 ms timer of the
//   benchmark) while the folder was listed, while it was listed, loaded and previewed, and for comparison
//   for as long with nothing to do.
#include "bench_support.h"

#include "engine/mp_program_file.h"
#include "engine/mp_settings.h"
#include "gui/batch/HDRBatchExposureWidget.h"
#include "gui/batch/HDRBatchWindow.h"
#include "gui/batch/batch_peers.h"
#include "gui/widgets/widget_kit.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"

#include <FreeImage.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// The benchmark photograph as an 8-bit JPEG of w x h, written once.
QString photoJpeg(int width, int height) {
    const QString path = folder().path() + QString("/photo_%1x%2.jpg").arg(width).arg(height);
    if (QFile::exists(path))
        return path;
    const std::vector<uint16_t> pixels = okbench::photo(width, height);
    FIBITMAP* b = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint16_t* p = &pixels[(size_t(y) * width + x) * 3];
            line[3 * x + FI_RGBA_RED] = BYTE(p[0] >> 8);
            line[3 * x + FI_RGBA_GREEN] = BYTE(p[1] >> 8);
            line[3 * x + FI_RGBA_BLUE] = BYTE(p[2] >> 8);
        }
    }
    FreeImage_Save(FIF_JPEG, b, QFile::encodeName(path).constData(), JPEG_QUALITYGOOD);
    FreeImage_Unload(b);
    return path;
}

// A folder holding `count` copies of the 24 MP photograph.
QString photoFolder(int count) {
    const QString path = folder().path() + QString("/scan_%1").arg(count);
    if (QDir(path).exists())
        return path;
    QDir().mkpath(path);
    const QString source = photoJpeg(okbench::kWidth, okbench::kHeight);
    for (int i = 0; i < count; ++i)
        QFile::copy(source, path + QString("/p%1.jpg").arg(i, 3, 10, QChar('0')));
    return path;
}

class Dock : public IBatchOperatorDock {
public:
    QStringList presetTexts() const override { return {"HDR"}; }
    QString currentPresetText() const override { return "HDR"; }
    void selectPresetQuietly(const QString&) override {}
    QString currentKernelName() const override { return "MP_calcPixelHDRaverage"; }
    void currentOperatorParameters(float* block) const override {
        std::fill(block, block + 2560, 0.0f);
        block[0] = 0.5f;
    }
    float compression() const override { return 0.4f; }
};

// The factory preset "Natürlich ausgewogen" (tone mapping and local contrast), read from the program folder's
// settings/ beside the binary or one folder up (the build tree's program folder).
QString factoryPresetPath() {
    const QString name = "orvanepp_v3_01_natural_balance.ini";
    const QString dir = MP_ProgramFolderPath();
    for (const QString& candidate : {dir + "/settings/" + name, dir + "/../settings/" + name})
        if (QFile::exists(candidate))
            return candidate;
    return QString();
}

class Presets : public IBatchPresetSource {
public:
    Presets() {
        const QString path = factoryPresetPath();
        loaded = !path.isEmpty() && stack.loadFrom(path) && !stack.m_operators.empty();
    }
    int presetCount() const override { return 1; }
    QString presetTitle(int) const override { return "Preset"; }
    CPostProcessing* presetAt(int index) const override {
        return index == 0 ? const_cast<CPostProcessing*>(&stack) : nullptr;
    }
    CPostProcessing stack;
    bool loaded = false;
};

bool waitUntil(const std::function<bool()>& condition) {
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

struct Window {
    Dock dock;
    Presets presets;
    IBatchWindowHost host;
    HDRBatchWindow window{nullptr, &dock, &presets, &host};
    Window() {
        window.setBrowserMode(false);
        window.show();
    }
    void scan(const QString& path) {
        window.sourceEdit()->setText(path);
        waitUntil([this] { return !window.isLoading() && window.previewsDone(); });
    }
};

void BM_ScanFolder(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = photoFolder(count);
    for (auto _ : state) {
        Window w;
        w.scan(path);
        benchmark::DoNotOptimize(w.window.seriesWidgets().size());
    }
    state.counters["files/s"] = benchmark::Counter(double(count) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanFolder)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_PreviewPassPerBox(benchmark::State& state) {
    const QString path = photoFolder(10);
    Window w;
    if (!w.presets.loaded) {
        state.SkipWithError("the factory preset file is not beside the binary (build ok_factory_presets)");
        return;
    }
    w.scan(path);
    for (auto _ : state) {
        const auto start = Clock::now();
        w.window.presetCombo()->setCurrentIndex(-1);
        w.window.presetCombo()->setCurrentIndex(0);
        waitUntil([&] { return w.window.previewsDone(); });
        state.SetIterationTime(secondsSince(start) / 10.0);
    }
}
BENCHMARK(BM_PreviewPassPerBox)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RunStepsOf24MP(benchmark::State& state) {
    const QString photo = photoJpeg(okbench::kWidth, okbench::kHeight);
    Presets presets;
    if (!presets.loaded) {
        state.SkipWithError("the factory preset file is not beside the binary (build ok_factory_presets)");
        return;
    }
    CApplicationSettings* settings = CApplicationSettings::instance();
    double load = 0, process = 0, write = 0;
    for (auto _ : state) {
        settings->previewMode = false;
        {
            CExposureSeries series;
            series.m_bBatchSeries = true;
            series.m_hdrKernelName = "MP_calcPixelHDRaverage";
            series.m_hdrParameters[0][0] = 0.5f;
            VecSExp list(1);
            list[0].path = photo;
            auto t = Clock::now();
            series.LoadExposures(list);
            load += secondsSince(t);
            t = Clock::now();
            CPostProcessing stack(presets.stack);
            stack.setExposureSeries(&series);
            CPostProcessing::allocateBuffer(series.m_pImage, series.m_iWidth, series.m_iHeight, series.m_iWidth,
                                            series.m_iHeight, false);
            stack.Process(series.m_iWidth, series.m_iHeight, false);
            process += secondsSince(t);
            t = Clock::now();
            writeImageFile(folder().path() + "/out.jpg", CPostProcessing::fullBuffer(), 100, false, series.m_iWidth,
                           series.m_iHeight, photo, nullptr);
            write += secondsSince(t);
            QFile::remove(folder().path() + "/out.jpg");
        }
        settings->previewMode = true;
    }
    const double n = double(state.iterations());
    state.counters["load+HDR s"] = load / n;
    state.counters["Process s"] = process / n;
    state.counters["write s"] = write / n;
}
BENCHMARK(BM_RunStepsOf24MP)->Unit(benchmark::kSecond)->Iterations(2);

void BM_PeakMemoryWith20Series(benchmark::State& state) {
    const QString path = photoFolder(20);
    for (auto _ : state) {
        Window w;
        w.scan(path);
        QTemporaryDir target;
        w.window.targetEdit()->setText(target.path());
        w.window.startClicked();
        waitUntil([&] { return !w.window.isRunning(); });
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak RSS MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PeakMemoryWith20Series)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 100 folders of 100 files: side files of every kind the scan filters out and, in ten folders, one small JPEG.
QString tenThousandFileTree() {
    const QString path = folder().path() + "/tree";
    if (QDir(path).exists())
        return path;
    const QString jpeg = photoJpeg(640, 480);
    const char* endings[] = {".xmp", ".txt", ".thm", ".pp3"};
    for (int d = 0; d < 100; ++d) {
        const QString dir = path + QString("/d%1/s%2").arg(d / 10).arg(d % 10);
        QDir().mkpath(dir);
        for (int f = 0; f < 100; ++f) {
            const QString name = dir + QString("/f%1").arg(f, 3, 10, QChar('0'));
            if (f == 0 && d % 10 == 0) {
                QFile::copy(jpeg, name + ".jpg");
                continue;
            }
            QFile side(name + endings[f % 4]);
            side.open(QIODevice::WriteOnly);
            side.write("x");
        }
    }
    return path;
}

// The longest wait between two turns of the window's event loop, measured by a 1 ms timer, and when the
// listing had ended.
struct LoopGaps {
    double idleMs = 0.0;    // for the same time with nothing to do: what the machine itself adds
    double listingMs = 0.0; // while the folder was listed
    double wholeMs = 0.0;   // up to the end of the preview pass
    double listedAfterMs = 0.0;
};

LoopGaps runScanMeasuringGaps(HDRBatchWindow& window, const QString& path) {
    LoopGaps gaps;
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(1);
    auto last = Clock::now();
    const auto start = last;
    bool listing = true;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        gaps.wholeMs = std::max(gaps.wholeMs, gap);
        if (listing) {
            gaps.listingMs = std::max(gaps.listingMs, gap);
            if (!window.isScanning()) {
                listing = false;
                gaps.listedAfterMs = std::chrono::duration<double, std::milli>(now - start).count();
            }
        }
        if (!listing && !window.isLoading() && window.previewsDone())
            loop.quit();
    });
    ticker.start();
    // The entry finishes inside the loop, as the user's Return would.
    QTimer::singleShot(0, &loop, [&] {
        last = Clock::now();
        window.sourceEdit()->setText(path);
    });
    loop.exec();
    ticker.stop();

    // The same loop for as long again with nothing to do.
    QEventLoop idle;
    QTimer idleTicker;
    idleTicker.setInterval(1);
    last = Clock::now();
    const auto idleStart = last;
    QObject::connect(&idleTicker, &QTimer::timeout, &idle, [&] {
        const auto now = Clock::now();
        gaps.idleMs = std::max(gaps.idleMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (std::chrono::duration<double, std::milli>(now - idleStart).count() >= gaps.listedAfterMs)
            idle.quit();
    });
    idleTicker.start();
    idle.exec();
    return gaps;
}

void BM_ScanTreeOf10000Files(benchmark::State& state) {
    const QString path = tenThousandFileTree();
    LoopGaps worst;
    double listedMs = 0.0;
    for (auto _ : state) {
        Window w;
        QCoreApplication::processEvents();
        const LoopGaps gaps = runScanMeasuringGaps(w.window, path);
        worst.idleMs = std::max(worst.idleMs, gaps.idleMs);
        worst.listingMs = std::max(worst.listingMs, gaps.listingMs);
        worst.wholeMs = std::max(worst.wholeMs, gaps.wholeMs);
        listedMs += gaps.listedAfterMs;
        benchmark::DoNotOptimize(w.window.seriesWidgets().size());
    }
    const double n = double(state.iterations());
    state.counters["listed after ms"] = listedMs / n;
    state.counters["files/s listed"] = 10000.0 * n / (listedMs / 1000.0);
    state.counters["longest loop gap listing ms"] = worst.listingMs;
    state.counters["longest loop gap idle ms"] = worst.idleMs;
    state.counters["longest loop gap whole scan ms"] = worst.wholeMs;
}
BENCHMARK(BM_ScanTreeOf10000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    QApplication app(argc, argv);
    InitWidgetKit();
    MP_UI_Init("", QThread::idealThreadCount());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
