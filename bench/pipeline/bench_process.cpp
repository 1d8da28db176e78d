// Post-processing speed: the reference stack on 2 MP and 24 MP buffers (CPU, one task and all cores),
// preset thumbnails of 160 x 120 from a 2 MP series result, and the grey conversion alone on 24 MP.
#include "bench_support.h"

#include "engine/mp_greyconvert.h"
#include "engine/mp_settings.h"
#include "pipeline/CPostProcessing.h"

#include <cstdio>

namespace {

// Grey conversion, a tone-mapping operator repeated with details, Sharpen, a film type after the operators.
class ReferenceDock : public IPostProcessingDockSettings {
  public:
    float greyColor() const override { return 0.3f; }
    float greySaturation() const override { return 0.4f; }
    int filmType() const override { return 1; }
    float filmIntensity() const override { return 0.7f; }
    float filmGrain() const override { return 0.2f; }
    int filmTableRows() const override { return 2; }
    bool filmTableRow(int row, float values[kFilmRowSize]) const override {
        static const float r[kFilmRowSize] = {0.1f, 0.55f, 0.6f, 0.2f, 0.6f, 0.4f, 0, 0.3f, 0.5f,
                                              0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
        if (row < 0 || row >= 2)
            return false;
        for (int k = 0; k < kFilmRowSize; ++k)
            values[k] = r[k];
        return true;
    }
};

void referenceStack(CPostProcessing& pp) {
    SOperator tm;
    tm.Kernel = "MP_calcPixelTMmeandiff";
    const float tmValues[5] = {0.3f, 0.6f, 0.5f, 0.4f, 0.6f};
    for (float v : tmValues) {
        SParameter p;
        p.pfValues[0] = v;
        tm.parameters.push_back(p);
    }
    SParameter curve;
    for (int k = 0; k < 6; ++k) {
        curve.pfValues[2 * k] = 0.2f * float(k);
        curve.pfValues[2 * k + 1] = 1.0f;
    }
    tm.parameters.push_back(curve);
    SParameter layer;
    layer.pfValues[1] = 100.0f;
    tm.parameters.push_back(layer);
    tm.parameters.push_back(SParameter());
    SOperator sharpen;
    sharpen.Kernel = "MP_calcPixelSharpen";
    SParameter strength;
    strength.pfValues[0] = 0.5f;
    sharpen.parameters = {strength, curve, layer, SParameter()};
    pp.m_operators = {tm, sharpen};
}

// Keeps the per-run console lines out of the benchmark output.
struct QuietStdout {
    QuietStdout() { std::fflush(stdout); saved = dup(1); int null = open("/dev/null", O_WRONLY); dup2(null, 1); close(null); }
    ~QuietStdout() { std::fflush(stdout); dup2(saved, 1); close(saved); }
    int saved;
};

void BM_ProcessReference(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    okbench::initEngine(int(state.range(2)));
    MP_UI_SetTMRepeat(2);
    MP_UI_SetTMMultiple(1);
    ReferenceDock dock;
    IPostProcessingDockSettings* previous = IPostProcessingDockSettings::install(&dock);
    CPostProcessing pp;
    referenceStack(pp);
    const std::vector<uint16_t> source = okbench::photo();
    QuietStdout quiet;
    for (auto _ : state) {
        CPostProcessing::allocateBuffer(source.data(), okbench::kWidth, okbench::kHeight, width, height, false);
        pp.Process(okbench::kWidth, okbench::kHeight, false);
    }
    state.counters["MP/s"] = benchmark::Counter(double(width) * height * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
    CPostProcessing::freeBuffers();
    IPostProcessingDockSettings::install(previous);
}

void BM_PresetThumbnails(benchmark::State& state) {
    okbench::initEngine(int(state.range(0)));
    ReferenceDock dock;
    IPostProcessingDockSettings* previous = IPostProcessingDockSettings::install(&dock);
    CPostProcessing pp;
    referenceStack(pp);
    std::vector<uint16_t> series(size_t(1732) * 1155 * 3, 30000);
    QuietStdout quiet;
    for (auto _ : state) {
        CPostProcessing::allocateBuffer(series.data(), 1732, 1155, 160, 120, true);
        pp.Process(1732, 1155, true);
    }
    state.counters["thumbnails/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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

const int kCores = QThread::idealThreadCount();

} // namespace

BENCHMARK(BM_ProcessReference)
    ->Args({1732, 1155, 1})
    ->Args({1732, 1155, kCores})
    ->Args({6000, 4000, 1})
    ->Args({6000, 4000, kCores})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PresetThumbnails)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertBW)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
