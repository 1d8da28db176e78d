// The parallel file loader and the picture transforms: sixteen 24-megapixel JPEGs (written by the benchmark)
// loaded on one thread and on the ideal count (files per second, wall time) and only checked (time per
// file); mirror, quarter turn and crop of a 24-megapixel picture with a 2-megapixel preview (megapixels per
// second of the full image; the quarter turn copies each plane into one width x height x 6-byte temporary
// first, mirror and crop work in place); the preview rebuild job from 24 to 2 megapixels.
#include "bench_support.h"

#include "engine/image/mp_statistics.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/threads/CImageLoader.h"
#include "model/threads/CThreadPool.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 16;

// Sixteen copies of one 24-megapixel JPEG of varied content, written once for the run.
class JpegFolder {
  public:
    static const JpegFolder& instance() {
        static JpegFolder folder;
        return folder;
    }
    QStringList files;

  private:
    JpegFolder() {
        FIBITMAP* b = FreeImage_Allocate(okbench::kWidth, okbench::kHeight, 24);
        for (int y = 0; y < okbench::kHeight; ++y) {
            uint8_t* line = FreeImage_GetScanLine(b, y);
            for (int x = 0; x < okbench::kWidth; ++x) {
                line[3 * x] = static_cast<uint8_t>(x * 7 + y);
                line[3 * x + 1] = static_cast<uint8_t>((x ^ y) & 0xFF);
                line[3 * x + 2] = static_cast<uint8_t>(y * 3);
            }
        }
        const QString first = dir_.path() + "/photo00.jpg";
        FreeImage_Save(FIF_JPEG, b, QFile::encodeName(first).constData(), 90);
        FreeImage_Unload(b);
        files << first;
        for (int i = 1; i < kFiles; ++i) {
            const QString copy = dir_.path() + QString::asprintf("/photo%02d.jpg", i);
            QFile::copy(first, copy);
            files << copy;
        }
    }
    QTemporaryDir dir_;
};

// Argument: load limit (0 = the ideal thread count).
void BM_LoadJpegs(benchmark::State& state) {
    const JpegFolder& folder = JpegFolder::instance();
    const int limit = state.range(0) > 0 ? static_cast<int>(state.range(0)) : QThread::idealThreadCount();
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        CImageLoader loader(limit);
        for (const QString& file : folder.files)
            loader.addFile(file, true);
        loader.loadAll();
        for (FIBITMAP* b : loader.m_bitmaps)
            if (b)
                FreeImage_Unload(b);
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(kFiles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadJpegs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CheckJpegs(benchmark::State& state) {
    const JpegFolder& folder = JpegFolder::instance();
    double microseconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CImageLoader loader;
        for (const QString& file : folder.files)
            loader.addFile(file, false);
        loader.loadAll();
        microseconds +=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us/file"] =
        microseconds / (static_cast<double>(kFiles) * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckJpegs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The preview size of a 24-megapixel picture with a 2-megapixel budget (set for the whole run).
void previewSize(int& width, int& height) {
    MP_UI_SetPreviewSize(2.0f);
    float w = 0.0f, h = 0.0f, factor = 0.0f;
    MP_FitToMegapixels(okbench::kWidth, okbench::kHeight, 2.0f, &w, &h, &factor);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

// A 24-megapixel picture with a 2-megapixel preview and a painted mask.
std::unique_ptr<CExposure> photoPicture() {
    auto p = std::make_unique<CExposure>();
    p->m_iWidth = okbench::kWidth;
    p->m_iHeight = okbench::kHeight;
    previewSize(p->m_iPreviewWidth, p->m_iPreviewHeight);
    if (!p->Allocate())
        return nullptr;
    const std::vector<uint16_t> photo = okbench::photo();
    std::memcpy(p->m_pImage, photo.data(), photo.size() * sizeof(uint16_t));
    std::memcpy(p->m_pMaskMap, photo.data(), static_cast<size_t>(okbench::kWidth) * okbench::kHeight * 2);
    return p;
}

// Argument: 0 mirror, 1 quarter turn left, 2 crop by one pixel on every side.
void BM_Transform(benchmark::State& state) {
    std::unique_ptr<CExposure> picture = photoPicture();
    if (!picture) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (kind == 2) {
            state.PauseTiming();
            picture->m_iWidth = okbench::kWidth;
            picture->m_iHeight = okbench::kHeight;
            previewSize(picture->m_iPreviewWidth, picture->m_iPreviewHeight);
            state.ResumeTiming();
            picture->Crop(1, 1, okbench::kWidth - 1, okbench::kHeight - 1);
        } else if (kind == 1) {
            picture->RotateLeft();
        } else {
            picture->Mirror();
        }
        benchmark::DoNotOptimize(picture->m_pImage[0]);
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_Transform)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kind-5 job: resampling 24 to 2 megapixels and box-averaging the mask.
void BM_PreviewRebuildJob(benchmark::State& state) {
    std::unique_ptr<CExposure> picture = photoPicture();
    if (!picture) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    for (auto _ : state) {
        CThreadPool pool;
        pool.AddJob(kJobPreview)->m_pExposure = picture.get();
        pool.RunAll();
    }
}
BENCHMARK(BM_PreviewRebuildJob)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
