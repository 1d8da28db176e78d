// The main window's road from a file to a shown and saved result:
// - opening a 24 MP JPEG with a preview size of 2 MP up to the first preview pixmap, in milliseconds, with
//   the file test, the series load (with its result) and the preview render measured on their own;
// - the real-time recomputation after a parameter change (a tone-mapping operator and Sharpen) on a 2 MP
//   series, in milliseconds per call, on one task and on all cores;
// - the known-path save of a 24 MP result as ".jpg" and ".tiff";
// - opening a 24 MP JPEG through the shown main window (preview of 2 or 1 MP) until the last preset tile is
//   drawn, beside a plain Qt window that reads the same JPEG and shows it in a label, with the open's peak memory;
// - the program's start, from process start to the main window shown (with the OpenCL probe's result kept
//   from an earlier start), beside the start of a plain Qt program that reads the same JPEG and shows it.
#include "engine/image/mp_load.h"
#include "engine/mp_large_pages.h"
#include "engine/mp_program_file.h"
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "engine/mp_buffers.h"
#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/widget_kit.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/IMainWindowServices.h"
#include "model/threads/CImageLoader.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ResultSave.h"
#include "program/HDRMainWindow.h"

#include <FreeImage.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// The benchmark photograph (or a w x h crop of it) as an 8-bit JPEG, written once.
QString photoJpeg(int width, int height) {
    const QString path = folder().path() + QString("/photo_%1x%2.jpg").arg(width).arg(height);
    if (QFile::exists(path))
        return path;
    const std::vector<uint16_t> pixels = okbench::photo(width, height);
    FIBITMAP* b = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint16_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            line[x * 3 + FI_RGBA_RED] = BYTE(p[0] >> 8);
            line[x * 3 + FI_RGBA_GREEN] = BYTE(p[1] >> 8);
            line[x * 3 + FI_RGBA_BLUE] = BYTE(p[2] >> 8);
        }
    }
    FreeImage_Save(FIF_JPEG, b, QFile::encodeName(path).constData(), JPEG_QUALITYGOOD);
    FreeImage_Unload(b);
    return path;
}

// A photograph-like 6000 x 4000 JPEG (ramps with a little noise), written once.
QString rampJpeg() {
    const QString path = folder().path() + "/ramp_photo.jpg";
    if (QFile::exists(path))
        return path;
    FIBITMAP* b = okbench::photoBitmap(7);
    FreeImage_Save(FIF_JPEG, b, QFile::encodeName(path).constData(), JPEG_QUALITYGOOD);
    FreeImage_Unload(b);
    return path;
}

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS"); 0 when it cannot be read.
double statusMegabytes(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0.0;
}

// CPU time of the whole process (every thread) in milliseconds: on a shared machine the wall time of a
// one-core run also counts the other programs on that core.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Shows a window and waits (up to 5 s) until the platform has exposed it.
bool showExposed(QWidget& window) {
    window.show();
    const auto start = Clock::now();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && msSince(start) < 5000.0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// Sets the process's peak resident size back to its current size.
void resetPeakMemory() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void selectAverageOperator(HDRMainWindow& w) {
    auto* dock = qobject_cast<HDROperatorDockWidget*>(w.m_pHDROperatorDock);
    if (!dock)
        return;
    for (int i = 0; i < dock->m_pOperatorList->count(); ++i)
        if (dock->m_pOperatorList->item(i)->data(Qt::UserRole).toString() == "MP_calcPixelHDRaverage") {
            const QSignalBlocker blocker(dock);
            dock->m_pOperatorList->setCurrentRow(i);
        }
}

SOperator op(const char* kernel, const std::vector<std::pair<int, std::vector<float>>>& slotList) {
    SOperator o;
    o.Kernel = kernel;
    o.id = operatorId(o.Kernel);
    for (const auto& s : slotList) {
        SParameter p;
        p.eType = s.first;
        for (size_t k = 0; k < s.second.size(); ++k)
            p.pfValues[k] = s.second[k];
        o.parameters.push_back(p);
    }
    return o;
}

// The reference stack: a tone-mapping operator and Sharpen.
void referenceStack(CPostProcessing& stack) {
    const std::vector<float> curve = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    stack.m_operators = {op("MP_calcPixelTMmeandiff", {{0, {0.3f}}, {0, {0.6f}}, {0, {0.5f}}, {0, {0.4f}},
                                                        {0, {0.6f}}, {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}}),
                         op("MP_calcPixelSharpen", {{0, {0.5f}}, {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}})};
}

void BM_LoadImage24MP(benchmark::State& state) {
    okbench::initEngine(0);
    MP_UI_SetProjectFlag(0); // a new project then asks no save question
    MP_UI_SetPreviewSize(2.0f);
    CApplicationSettings::instance()->previewMode = true;
    const QString path = photoJpeg(okbench::kWidth, okbench::kHeight);
    okbench::QuietStdout quiet;
    HDRMainWindow w;
    selectAverageOperator(w);
    double total = 0.0, test = 0.0, load = 0.0, render = 0.0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.newProject();
        state.ResumeTiming();
        const auto start = Clock::now();
        w.loadImage(path);
        total += msSince(start);
        state.PauseTiming();
        // The steps on their own, on the same file.
        auto t = Clock::now();
        {
            CImageLoader loader;
            loader.addFile(path, false);
            loader.loadAll();
        }
        test += msSince(t);
        CExposureSeries series;
        series.m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
        VecSExp list{SExp{path, nullptr, -1.0f}};
        t = Clock::now();
        series.LoadExposures(list);
        load += msSince(t);
        t = Clock::now();
        const QPixmap pixmap = series.RenderPixmap(-1, -1);
        render += msSince(t);
        benchmark::DoNotOptimize(pixmap.width());
        ++runs;
        state.ResumeTiming();
    }
    state.counters["total ms"] = runs ? total / runs : 0.0;
    state.counters["test ms"] = runs ? test / runs : 0.0;
    state.counters["load ms"] = runs ? load / runs : 0.0;
    state.counters["render ms"] = runs ? render / runs : 0.0;
    w.newProject();
}
BENCHMARK(BM_LoadImage24MP)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_UpdateCurrentPostProcessing2MP(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    MP_UI_SetProjectFlag(0); // a new project then asks no save question
    CApplicationSettings::instance()->previewMode = false;
    CApplicationSettings::instance()->realTimeMode = true;
    const QString path = photoJpeg(1732, 1155);
    okbench::QuietStdout quiet;
    HDRMainWindow w;
    selectAverageOperator(w);
    w.loadImage(path);
    if (!w.m_pExposureSeries) {
        state.SkipWithError("no series");
        return;
    }
    CPostProcessing stack;
    referenceStack(stack);
    w.updatePostProcessing(&stack, nullptr);
    double ms = 0.0;
    int calls = 0;
    for (auto _ : state) {
        stack.m_bModified = true;
        const auto start = Clock::now();
        w.updateCurrentPostProcessing();
        ms += msSince(start);
        ++calls;
    }
    state.counters["ms/call"] = calls ? ms / calls : 0.0;
    w.newProject();
    CPostProcessing::freeBuffers();
    CApplicationSettings::instance()->previewMode = true;
}
BENCHMARK(BM_UpdateCurrentPostProcessing2MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The result of 24 MP in the main buffer, written by the known-path save.
void BM_KnownPathSave24MP(benchmark::State& state, const char* ending) {
    okbench::initEngine(0);
    const std::vector<uint16_t> pixels = okbench::photo();
    if (!CPostProcessing::allocateBuffer(pixels.data(), okbench::kWidth, okbench::kHeight, okbench::kWidth,
                                         okbench::kHeight, false)) {
        state.SkipWithError("no result buffer");
        return;
    }
    const QString path = folder().path() + "/result" + ending;
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        if (!saveResultImageToPath(path, nullptr, true))
            state.SkipWithError("not written");
    }
    okbench::reportMegapixels(state);
    CPostProcessing::freeBuffers();
}
// The CPU column counts every thread: the conversions run on the task pool.
BENCHMARK_CAPTURE(BM_KnownPathSave24MP, jpg, ".jpg")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KnownPathSave24MP, tiff, ".tiff")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The 16-bit picture of 24 MP, the unit of the peak-memory counters.
constexpr double kPictureMegabytes = double(okbench::kWidth) * okbench::kHeight * 6 / (1024.0 * 1024.0);

// Opening a 24 MP JPEG through the shown main window (preview mode, as a user starts) until every preset tile
// has drawn its thumbnail. Arguments: engine tasks (1, or 0 for all cores), the preview size in megapixels
// (2 as a user starts, 1 the smaller setting) and the picture (0 ramps with a little noise, which compress
// well; 1 the benchmark photograph, as large as a camera's JPEG). Counters: the open's peak resident memory above the empty
// window, in megabytes and in 16-bit pictures, beside the JPEG's own size, the process's peak (first run),
// and the CPU time of all threads.
void BM_OpenToPresets24MP(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    MP_UI_SetProjectFlag(0); // a new project then asks no save question
    MP_UI_SetPreviewSize(float(state.range(1)));
    CApplicationSettings::instance()->previewMode = true;
    CApplicationSettings::instance()->realTimeMode = true;
    const QString path = state.range(2) == 0 ? rampJpeg() : photoJpeg(okbench::kWidth, okbench::kHeight);
    const double fileMegabytes = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    okbench::QuietStdout quiet;
    HDRMainWindow w;
    selectAverageOperator(w);
    w.resize(1600, 1000);
    if (!showExposed(w)) {
        state.SkipWithError("window not shown");
        return;
    }
    double peak = -1.0, processPeak = 0.0, cpu = 0.0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.newProject();
        QCoreApplication::processEvents();
        MP_ReleaseBufferCache(); // the first run's memory counts from an empty window
        const double before = statusMegabytes("VmRSS");
        resetPeakMemory();
        state.ResumeTiming();
        const double cpuStart = processCpuMs();
        w.loadImage(path);
        auto* dock = w.presetsDock() ? qobject_cast<HDRPresetsDockWidget*>(w.presetsDock()->dockWidget()) : nullptr;
        if (!w.m_pExposureSeries || !dock || dock->tiles().empty()) {
            state.SkipWithError("no series or no presets");
            break;
        }
        // The tiles draw one after another on the dock's timer.
        for (;;) {
            bool all = true;
            for (HDRPresetGroupBox* tile : dock->tiles())
                all = all && tile->bPreviewReady;
            if (all)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        w.repaint();
        cpu += processCpuMs() - cpuStart;
        ++runs;
        state.PauseTiming();
        if (peak < 0.0) {
            peak = statusMegabytes("VmHWM") - before;
            processPeak = statusMegabytes("VmHWM");
        }
        state.ResumeTiming();
    }
    state.counters["peak MB"] = peak;
    state.counters["peak x picture"] = peak / kPictureMegabytes;
    state.counters["file MB"] = fileMegabytes;
    state.counters["process peak MB"] = processPeak;
    state.counters["process CPU ms"] = runs ? cpu / runs : 0.0;
    w.newProject();
}
BENCHMARK(BM_OpenToPresets24MP)
    ->Args({1, 2, 0})
    ->Args({0, 2, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Iterations(2)->Unit(benchmark::kMillisecond);

// The peer: a plain Qt window of the main window's size that reads a JPEG with QImageReader and shows it
// in a label.
struct PeerWindow {
    QWidget window;
    QLabel* label = new QLabel(&window);

    PeerWindow() {
        window.resize(1600, 1000);
        label->setScaledContents(true);
        label->resize(window.size());
    }
    // Reads and shows the picture; false when it does not decode.
    bool showPicture(const QString& path) {
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull())
            return false;
        label->setPixmap(QPixmap::fromImage(image));
        window.repaint();
        return true;
    }
};

// The peer of the open.
void BM_OpenToPresets24MP_Peer(benchmark::State& state) {
    const QString path = rampJpeg();
    double cpu = 0.0;
    int runs = 0;
    PeerWindow peer;
    if (!showExposed(peer.window)) {
        state.SkipWithError("window not shown");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        peer.label->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const double cpuStart = processCpuMs();
        if (!peer.showPicture(path)) {
            state.SkipWithError("not decoded");
            break;
        }
        cpu += processCpuMs() - cpuStart;
        ++runs;
    }
    state.counters["process CPU ms"] = runs ? cpu / runs : 0.0;
}
BENCHMARK(BM_OpenToPresets24MP_Peer)->Iterations(2)->Unit(benchmark::kMillisecond);

// ---- start-up ----------------------------------------------------------------------------------------------

// The argument that makes this binary the peer's start: it shows the JPEG that follows and waits.
constexpr const char* kStartupPeerArgument = "--startup-peer";
// The line the peer prints once its window shows the picture.
constexpr const char* kPeerShownLine = "shown";

// CPU time of another process (every thread) in milliseconds, from /proc; -1 when it cannot be read.
double otherProcessCpuMs(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray line = f.readAll();
    // The fields after the command name in parentheses, from the state (field 3) on: utime and stime are
    // fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// One start of a program, measured until it is idle with its window shown: the process CPU time then, and
// the wall time until the line that says the window is ready (or will be shown).
struct StartupFigures {
    double cpuMs = -1.0;
    double readyMs = -1.0;
    QString problem;
};

// Starts program (on one core when oneCore), waits for a stdout line that starts with readyLine, then
// showDelayMs more, then until the process has used at most 10 ms of CPU in 500 ms (shown and idle), and
// ends it with SIGTERM. The CPU time of that idle moment is the start-up's.
StartupFigures timeStart(const QString& program, const QStringList& arguments, const QByteArray& readyLine,
                         int showDelayMs, bool oneCore) {
    StartupFigures figures;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (oneCore) {
        // The first core this process may use; the program then sees one core as well.
        cpu_set_t own;
        CPU_ZERO(&own);
        int core = 0;
        if (sched_getaffinity(0, sizeof(own), &own) == 0)
            while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &own))
                ++core;
        process.setChildProcessModifier([core] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            sched_setaffinity(0, sizeof(one), &one);
        });
    }
    QElapsedTimer wall;
    wall.start();
    process.start();
    if (!process.waitForStarted(10000)) {
        figures.problem = "not started: " + process.errorString();
        return figures;
    }
    QByteArray seen;
    while (figures.readyMs < 0.0 && wall.elapsed() < 60000) {
        if (process.state() != QProcess::Running) {
            figures.problem = "ended before it was ready";
            return figures;
        }
        process.waitForReadyRead(50);
        seen += process.readAllStandardOutput();
        for (const QByteArray& line : seen.split('\n'))
            if (line.startsWith(readyLine))
                figures.readyMs = double(wall.elapsed());
    }
    if (figures.readyMs < 0.0) {
        process.kill();
        process.waitForFinished(10000);
        figures.problem = "never ready";
        return figures;
    }
    QThread::msleep(unsigned(showDelayMs));
    const qint64 pid = process.processId();
    double before = otherProcessCpuMs(pid);
    for (int i = 0; i < 60; ++i) {
        QThread::msleep(500);
        process.readAllStandardOutput();
        const double now = otherProcessCpuMs(pid);
        if (now < 0.0)
            break;
        if (now - before <= 10.0) {
            figures.cpuMs = now;
            break;
        }
        before = now;
    }
    ::kill(pid_t(pid), SIGTERM);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(10000);
    }
    if (figures.cpuMs < 0.0)
        figures.problem = "never idle";
    return figures;
}

// One timed start per iteration; the iteration's time is the start's CPU time.
void timeStarts(benchmark::State& state, const QString& program, const QStringList& arguments,
                const QByteArray& readyLine, int showDelayMs, bool oneCore) {
    double cpu = 0.0, ready = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const StartupFigures f = timeStart(program, arguments, readyLine, showDelayMs, oneCore);
        if (!f.problem.isEmpty()) {
            state.SkipWithError(f.problem.toUtf8().constData());
            break;
        }
        state.SetIterationTime(f.cpuMs / 1000.0);
        cpu += f.cpuMs;
        ready += f.readyMs;
        ++runs;
    }
    state.counters["process CPU ms"] = runs ? cpu / runs : 0.0;
    state.counters["wall ms to ready"] = runs ? ready / runs : 0.0;
}

QString buildFolder() { return QFileInfo(MP_ProgramFolderPath()).absolutePath(); }

// The program's start: process start to the main window shown. The window is built before the line
// "Startup-Time" and shown 2.5 s later, when the splash screen closes. The first start (not timed) probes
// OpenCL and keeps the probe's result; the timed starts use it. Argument: 1 for one core, 0 for all.
void BM_Startup(benchmark::State& state) {
    const QString program = buildFolder() + "/orvane-kestova-professional";
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("program not built");
        return;
    }
    const bool oneCore = state.range(0) == 1;
    static bool probed = false;
    if (!probed) {
        const StartupFigures first = timeStart(program, {}, "Startup-Time", 2600, oneCore);
        if (!first.problem.isEmpty()) {
            state.SkipWithError(("first start: " + first.problem).toUtf8().constData());
            return;
        }
        probed = true;
    }
    timeStarts(state, program, {}, "Startup-Time", 2600, oneCore);
}
BENCHMARK(BM_Startup)->Arg(1)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer's start: a plain Qt program (this binary) starts, reads the same 6000 x 4000 JPEG and shows it.
void BM_Startup_Peer(benchmark::State& state) {
    const QString path = rampJpeg();
    const bool oneCore = state.range(0) == 1;
    timeStarts(state, MP_ProgramFilePath(), {kStartupPeerArgument, path}, kPeerShownLine, 0, oneCore);
}
BENCHMARK(BM_Startup_Peer)->Arg(1)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer's process: shows the JPEG, says so and waits for its end.
int runStartupPeer(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    PeerWindow peer;
    if (!showExposed(peer.window) || !peer.showPicture(QString::fromLocal8Bit(argv[2])))
        return 1;
    QCoreApplication::processEvents();
    std::printf("%s\n", kPeerShownLine);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc >= 2 && std::string(argv[1]) == kStartupPeerArgument)
        return runStartupPeer(argc, argv);
    // As the program starts: with the allocator's large pages, its decoder program started ahead.
    MP_StartWithLargePages(argv);
    MP_LoadPrepareDecoders();
    // The window keeps its settings in the home folder: a folder of the run's own.
    QTemporaryDir home;
    setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    // The program started by the start-up benchmarks keeps its configuration there too.
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config").constData(), 1);
    QApplication app(argc, argv);
    InitWidgetKit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
