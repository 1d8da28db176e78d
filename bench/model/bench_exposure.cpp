// Picture import and display: the conversion of FreeImage bitmaps into the engine image (megapixels per
// second on 6000 x 4000, row tasks on and off, one task and all cores), loading and developing a 24-megapixel
// picture with several RAW options, the rescaling of freshly loaded bitmaps, and the interactive renderings
// of a 2-megapixel preview.
#include "bench_support.h"

#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/IRawDevelopmentOptions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "model_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

struct BitmapDeleter {
    void operator()(FIBITMAP* b) const {
        if (b)
            FreeImage_Unload(b);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// A photograph-sized bitmap of the given kind with varied content.
Bitmap photoBitmap(int kind, int width = okbench::kWidth, int height = okbench::kHeight) {
    FIBITMAP* b = nullptr;
    switch (kind) {
    case 0:
        b = FreeImage_Allocate(width, height, 24);
        break;
    case 1:
        b = FreeImage_AllocateT(FIT_RGB16, width, height, 48);
        break;
    default:
        b = FreeImage_AllocateT(FIT_RGBF, width, height, 96);
        break;
    }
    const unsigned pitch = FreeImage_GetPitch(b);
    uint32_t s = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* line = FreeImage_GetScanLine(b, y);
        if (kind == 2) {
            auto* f = reinterpret_cast<float*>(line);
            for (int x = 0; x < width * 3; ++x) {
                s = s * 1664525u + 1013904223u;
                f[x] = static_cast<float>(s >> 16) / 6553.5f; // 0 .. 10
            }
        } else {
            for (unsigned x = 0; x < pitch; ++x) {
                s = s * 1664525u + 1013904223u;
                line[x] = static_cast<uint8_t>(s >> 24);
            }
        }
    }
    return Bitmap(b);
}

// Arguments: bitmap kind (0 8-bit RGB, 1 16-bit RGB, 2 float RGB), row tasks, task count (1, 0 = all).
void BM_ConvertToRGB16(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(2)));
    Bitmap bitmap = photoBitmap(static_cast<int>(state.range(0)));
    const bool rowTasks = state.range(1) != 0;
    std::unique_ptr<uint16_t[]> dst(
        new uint16_t[static_cast<size_t>(okbench::kWidth) * okbench::kHeight * 3]);
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        own_FreeImage_ConvertToRGB16(bitmap.get(), dst.get(), rowTasks);
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_ConvertToRGB16)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class BenchOptions : public IRawDevelopmentOptions {
  public:
    explicit BenchOptions(int road) : road_(road) { previous_ = install(this); }
    ~BenchOptions() override { install(previous_); }
    bool whiteBalanceActive() const override { return road_ == 1; }
    bool colourSpaceActive() const override { return road_ == 1; }
    bool denoiseActive() const override { return road_ == 2 || road_ == 3; }
    bool correctHotPixels() const override { return road_ == 2; }
    int denoiseQuality() const override { return road_ == 3 ? 2 : 0; }

  private:
    int road_;
    const IRawDevelopmentOptions* previous_ = nullptr;
};

// Opening, loading and developing a 24-megapixel 8-bit picture, the second allocate-and-clear of the load
// included. Argument: 0 no option, 1 white balance and colour space, 2 hot pixels (with normal denoising),
// 3 luminance denoising at ultra quality. All cores.
void BM_LoadAndDevelop(benchmark::State& state) {
    okbench::initEngine(0);
    BenchOptions options(static_cast<int>(state.range(0)));
    CApplicationSettings::instance()->previewMode = true;
    MP_UI_SetPreviewSize(1.0f);
    Bitmap source = photoBitmap(0);
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        FIBITMAP* copy = FreeImage_Clone(source.get());
        state.ResumeTiming();
        CExposure picture;
        picture.Open("/bench/photo.jpg", copy);
        if (!picture.Load(copy, -1.0f))
            state.SkipWithError("no memory for the picture");
        benchmark::DoNotOptimize(picture.m_pPreviewImage);
    }
}
BENCHMARK(BM_LoadAndDevelop)->DenseRange(0, 3)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// Argument 0: a 24-megapixel bitmap to 50 %; 1: an 800 x 450 bitmap enlarged to a short side of 500.
void BM_RescaleLoadedBitmap(benchmark::State& state) {
    okbench::initEngine(0);
    const bool enlarge = state.range(0) == 1;
    Bitmap source = enlarge ? photoBitmap(0, 800, 450) : photoBitmap(0);
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        FIBITMAP* copy = FreeImage_Clone(source.get());
        state.ResumeTiming();
        Bitmap scaled(CExposureSeries::RescaleLoadedBitmap(copy, enlarge ? -1.0f : 0.5f));
        benchmark::DoNotOptimize(scaled.get());
    }
}
BENCHMARK(BM_RescaleLoadedBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interactive renderings: a 2-megapixel preview into a 1000 x 667 view. Argument: 0 picture, 1 histogram.
void BM_RenderPreview(benchmark::State& state) {
    ensureGuiApplication();
    okbench::initEngine(0);
    CApplicationSettings::instance()->previewMode = true;
    MP_UI_SetPreviewSize(2.0f);
    Bitmap header(FreeImage_Allocate(okbench::kWidth, okbench::kHeight, 24));
    CExposure picture;
    picture.Open("/bench/photo.jpg", header.get());
    header.reset();
    if (!picture.Allocate()) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    const size_t values = static_cast<size_t>(picture.m_iPreviewWidth) * picture.m_iPreviewHeight * 3;
    uint32_t s = 99;
    for (size_t i = 0; i < values; ++i) {
        s = s * 1664525u + 1013904223u;
        picture.m_pPreviewImage[i] = static_cast<uint16_t>(s >> 16);
    }
    const bool histogram = state.range(0) == 1;
    okbench::QuietStdout quiet;
    for (auto _ : state) {
        QPixmap pixmap = histogram ? picture.RenderHistogramPixmap(1000, 667, 1, 1, 1, 1, 0)
                                   : picture.RenderPixmap(1000, 667);
        benchmark::DoNotOptimize(pixmap);
    }
}
BENCHMARK(BM_RenderPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
