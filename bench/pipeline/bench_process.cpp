// Post-processing speed: the reference stack's Process on 24 MP (CPU, one task and all cores) and on a 1 MP
// preview of it (all cores), a GradationLagrange and BasicTools stack chained on the OpenCL CPU device
// against the same stack on the CPU, preset thumbnails of 160 x 120 from a 2 MP series result, the grey
// conversion alone on 24 MP, and the whole road of a 24 MP JPEG from its file to the saved result, stage by
// stage.
#include "bench_support.h"

#include "engine/mp_greyconvert.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/threads/CImageLoader.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"

#include <FreeImage.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

SOperator curveOperator(const char* kernel, std::vector<std::pair<int, std::vector<float>>> slotList) {
    SOperator op;
    op.Kernel = kernel;
    op.id = operatorId(op.Kernel);
    for (const auto& s : slotList) {
        SParameter p;
        p.eType = s.first;
        for (size_t k = 0; k < s.second.size(); ++k)
            p.pfValues[k] = s.second[k];
        op.parameters.push_back(p);
    }
    return op;
}

// The reference stack. No preset is laid down as the reference, so it is the stack of the end-to-end pipeline
// test: every run's grey conversion (the black/white point, LocalContrast and the conversion, with these dock
// values), one tone-mapping operator (TMmeandiff with the default detail repeat of 2 and no multiple pass),
// Sharpen, and the film type with its table rows after the stack.
class ReferenceDock : public IPostProcessingDockSettings {
  public:
    float greyColor() const override { return 0.3f; }
    float greySaturation() const override { return 0.4f; }
    int filmType() const override { return 1; }
    float filmIntensity() const override { return 0.7f; }
    float filmGrain() const override { return 0.0f; }
    int filmTableRows() const override { return 2; }
    bool filmTableRow(int row, float values[kFilmRowSize]) const override {
        static const float rows[2][kFilmRowSize] = {{0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.36f, 0.0f, 0.3f, 0.5f,
                                                     0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                                                    {0.1f, 0.55f, 0.6f, 0.2f, 0.6f, 0.4f, 0, 0.3f, 0.5f, 0.5f,
                                                     0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}};
        if (row < 0 || row > 1)
            return false;
        for (int k = 0; k < kFilmRowSize; ++k)
            values[k] = rows[row][k];
        return true;
    }
};

void referenceStack(CPostProcessing& pp) {
    const std::vector<float> curve = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    pp.m_operators = {
        curveOperator("MP_calcPixelTMmeandiff", {{0, {0.3f}},
                                                 {0, {0.6f}},
                                                 {0, {0.5f}},
                                                 {0, {0.4f}},
                                                 {0, {0.6f}},
                                                 {2, curve},
                                                 {5, {0.0f, 100.0f}},
                                                 {6, {}}}),
        curveOperator("MP_calcPixelSharpen", {{0, {0.5f}}, {2, curve}, {5, {0.0f, 100.0f}}, {6, {}}})};
}

// Starts the engine (1 task, or 0 for all cores) with the settings the reference stack runs under: the
// engine's tone-mapping defaults and the film type after the stack.
void startReferenceEngine(int tasks) {
    okbench::initEngine(tasks);
    MP_UI_SetTMRepeat(2);
    MP_UI_SetTMMultiple(0);
    MP_UI_SetFilmTypeMode(1);
}

// The reference stack's Process on a width x height buffer scaled from the 6000 x 4000 photograph; at a
// smaller size the kernels take the preview's scaling factor, as the live preview does. Filling the buffer
// (the scaled copy of the photograph) happens outside the timed region. Arguments: width, height, tasks.
void BM_ProcessReference(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    startReferenceEngine(int(state.range(2)));
    ReferenceDock dock;
    IPostProcessingDockSettings* previous = IPostProcessingDockSettings::install(&dock);
    CPostProcessing pp;
    referenceStack(pp);
    const std::vector<uint16_t> source = okbench::photo();
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        CPostProcessing::allocateBuffer(source.data(), okbench::kWidth, okbench::kHeight, width, height,
                                        false);
        state.ResumeTiming();
        pp.Process(okbench::kWidth, okbench::kHeight, false);
    }
    int w = 0, h = 0;
    CPostProcessing::fullBufferSize(w, h);
    okbench::reportMegapixels(state, w, h);
    CPostProcessing::freeBuffers();
    IPostProcessingDockSettings::install(previous);
}

// GradationLagrange and BasicTools chained on the OpenCL CPU device (argument 1) or forced onto the CPU (0).
void BM_ProcessDeviceChain(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const bool device = state.range(2) != 0;
    okbench::initEngine(0);
    const double limit = okbench::openclDeviceLimit();
    if (device && limit <= 0.0) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    OpenCLManager::setDeviceRunner(OpenCLManager::instance()->openCLRunner());
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
    MP_UI_SetCalcForceMode(device ? MP_CALCMODE_OPENCL_CPU : MP_CALCMODE_CPU);
    CPostProcessing pp;
    pp.m_operators = {
        curveOperator("MP_calcPixelGradationLagrange",
                      {{2, {0.0f, 0.0f, 0.2f, 0.26f, 0.4f, 0.47f, 0.6f, 0.65f, 0.8f, 0.83f, 1.0f, 1.0f}},
                       {5, {0.0f, 100.0f}},
                       {6, {}}}),
        curveOperator("MP_calcPixelBasicTools",
                      {{0, {0.6f}},
                       {0, {0.65f}},
                       {0, {0.3f}},
                       {2, {0.0f, 1.0f, 0.2f, 0.9f, 0.4f, 0.7f, 0.6f, 0.5f, 0.8f, 0.3f, 1.0f, 0.1f}},
                       {5, {0.0f, 100.0f}},
                       {6, {}}})};
    const std::vector<uint16_t> source = okbench::photo();
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        CPostProcessing::allocateBuffer(source.data(), okbench::kWidth, okbench::kHeight, width, height,
                                        false);
        pp.Process(okbench::kWidth, okbench::kHeight, false);
    }
    okbench::reportMegapixels(state, width, height);
    CPostProcessing::freeBuffers();
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
}

void BM_PresetThumbnails(benchmark::State& state) {
    startReferenceEngine(int(state.range(0)));
    ReferenceDock dock;
    IPostProcessingDockSettings* previous = IPostProcessingDockSettings::install(&dock);
    CPostProcessing pp;
    referenceStack(pp);
    std::vector<uint16_t> series(size_t(1732) * 1155 * 3, 30000);
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        CPostProcessing::allocateBuffer(series.data(), 1732, 1155, 160, 120, true);
        pp.Process(1732, 1155, true);
    }
    state.counters["thumbnails/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    CPostProcessing::freeBuffers();
    IPostProcessingDockSettings::install(previous);
}

void BM_ConvertBW(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    std::vector<uint16_t> img = okbench::photo();
    for (auto _ : state)
        MP_ConvertBW(1.8f, 1.0f, img.data(), img.data(), okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
}

// A 6000 x 4000 JPEG with photograph-like variation (ramps with a little noise), written once.
QString roadJpeg(const QString& folder) {
    FIBITMAP* b = okbench::photoBitmap(900);
    const QString path = folder + "/road.jpg";
    FreeImage_Save(FIF_JPEG, b, QFile::encodeName(path).constData(), 90);
    FreeImage_Unload(b);
    return path;
}

// The whole road of one 24 MP JPEG with the preview mode off: load (the file read by the loader), development
// (the picture added to a series, master and preparation), series result (CalcHDR at preview and full size),
// Process (the reference stack on the full buffer) and write (".jpg" with the JPEG as master). Each stage's
// milliseconds per run are counters. Argument: task count (0: all cores).
void BM_Road(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    startReferenceEngine(int(state.range(0)));
    const bool previewMode = CApplicationSettings::instance()->previewMode;
    CApplicationSettings::instance()->previewMode = false;
    ReferenceDock dock;
    IPostProcessingDockSettings* previous = IPostProcessingDockSettings::install(&dock);
    CPostProcessing pp;
    referenceStack(pp);
    QTemporaryDir dir;
    const QString jpeg = roadJpeg(dir.path());
    const QString target = dir.path() + "/result.jpg";
    double ms[5] = {};
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        CExposureSeries series;
        series.m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
        series.m_hdrParameters[0][0] = series.m_hdrParameters[1][0] = series.m_hdrParameters[3][0] = 0.5f;

        Clock::time_point t = Clock::now();
        CImageLoader loader;
        loader.addFile(jpeg, true);
        loader.loadAll();
        ms[0] += since(t);

        t = Clock::now();
        SExp entry;
        entry.path = jpeg;
        entry.value = loader.m_values.isEmpty() ? -1.0f : loader.m_values[0];
        FIBITMAP* loaded = loader.m_bitmaps.isEmpty() ? nullptr : loader.m_bitmaps[0];
        if (loaded)
            loader.m_bitmaps[0] = nullptr; // taken over by the entry
        entry.bitmap = CExposureSeries::RescaleLoadedBitmap(loaded, -1.0f);
        series.AddExposure(entry);
        series.UpdateMaster();
        series.RunPreparation(nullptr);
        ms[1] += since(t);

        t = Clock::now();
        const bool computed = series.CalcHDR(true);
        ms[2] += since(t);
        if (!computed || !series.currentImage()) {
            state.SkipWithError("no series result");
            break;
        }

        const int w = series.currentWidth(), h = series.currentHeight();
        state.counters["megapixels"] = double(w) * h * 1e-6;
        t = Clock::now();
        CPostProcessing::allocateBuffer(series.currentImage(), w, h, w, h, false);
        pp.Process(w, h, false);
        ms[3] += since(t);

        t = Clock::now();
        writeImageFile(target, CPostProcessing::fullBuffer(), 100, false, w, h, jpeg, nullptr);
        ms[4] += since(t);
        CPostProcessing::freeBuffers();
    }
    const char* names[5] = {"load_ms", "develop_ms", "series_ms", "process_ms", "write_ms"};
    for (int i = 0; i < 5; ++i)
        state.counters[names[i]] = benchmark::Counter(ms[i], benchmark::Counter::kAvgIterations);
    IPostProcessingDockSettings::install(previous);
    CApplicationSettings::instance()->previewMode = previewMode;
}

const int kCores = QThread::idealThreadCount();

} // namespace

// 24 MP in seconds per run, the 1 MP preview (1224 x 816, the photograph's 3:2) in milliseconds; the preview
// on one, two and four tasks too, its work without the other cores and its scaling (on a loaded machine the
// figures to compare); the preview's CPU column counts every thread.
BENCHMARK(BM_ProcessReference)
    ->Args({6000, 4000, 1})
    ->Args({6000, 4000, kCores})
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessReference)
    ->Args({1224, 816, kCores})
    ->Args({1224, 816, 1})
    ->Args({1224, 816, 2})
    ->Args({1224, 816, 4})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ProcessDeviceChain)
    ->Args({1732, 1155, 1})
    ->Args({1732, 1155, 0})
    ->Args({6000, 4000, 1})
    ->Args({6000, 4000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PresetThumbnails)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertBW)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Road)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
