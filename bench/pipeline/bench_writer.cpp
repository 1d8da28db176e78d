// Image writer speed on a 24 MP picture: each format written whole (the five usual ones also with a crop and a
// subtitle; seconds per file); the pixel conversion of the 8-bit, 16-bit and float formats apart from
// FreeImage's encoding; and the subtitle shadow over a 6000 x 400 text band (one task and all cores).
#include "bench_support.h"

#include "engine/image/mp_view.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/OutputFile.h"

#include <FreeImage.h>

#include <QFile>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Fills the lower tenth of the canvas with white, as a subtitle line would cover it.
class BandPainter : public ISubtitlePainter {
  public:
    void paintSubtitle(QPainter* painter, const CropData&) override {
        const int w = painter->device()->width(), h = painter->device()->height();
        painter->fillRect(w / 4, h * 9 / 10, w / 2, h / 20, Qt::white);
    }
};

// Arguments: task count (0: all cores); with crop, subtitle and band (1) or the whole picture (0).
void writeFormat(benchmark::State& state, const char* ending) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const bool withCrop = state.range(1) != 0;
    std::vector<uint16_t> img = okbench::photo();
    QTemporaryDir dir;
    BandPainter painter;
    ISubtitlePainter* previous = installSubtitlePainter(&painter);
    CropData crop;
    crop.frame = {0.05f, 0.05f, 0.95f, 0.95f};
    crop.strText = "Benchmark";
    crop.bBackground = true;
    const QString path = dir.path() + "/bench" + ending;
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        writeImageFile(path, img.data(), 100, false, okbench::kWidth, okbench::kHeight, QString(),
                       withCrop ? &crop : nullptr);
    }
    installSubtitlePainter(previous);
    okbench::reportMegapixels(state);
}

void BM_WriteTif8(benchmark::State& s) { writeFormat(s, ".tif"); }
void BM_WriteJpg(benchmark::State& s) { writeFormat(s, ".jpg"); }
void BM_WriteTiff16(benchmark::State& s) { writeFormat(s, ".tiff"); }
void BM_WritePng16(benchmark::State& s) { writeFormat(s, ".png"); }
void BM_WriteExr(benchmark::State& s) { writeFormat(s, ".exr"); }
void BM_WriteJp2(benchmark::State& s) { writeFormat(s, ".jp2"); }
void BM_WriteHdr(benchmark::State& s) { writeFormat(s, ".hdr"); }
void BM_WriteTif32(benchmark::State& s) { writeFormat(s, ".tif32"); }
void BM_WritePfm(benchmark::State& s) { writeFormat(s, ".pfm"); }

// The writer up to the save: bitmap allocation and pixel conversion without encoding. The target folder
// does not exist, so the save stops at its temporary file before FreeImage encodes anything (the writer
// then reports a file error, which no progress window receives here).
void convertOnly(benchmark::State& state, const char* ending) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    std::vector<uint16_t> img = okbench::photo();
    QTemporaryDir dir;
    const QString path = dir.path() + "/missing/bench" + ending;
    for (auto _ : state) {
        okbench::QuietStdout quiet;
        writeImageFile(path, img.data(), 100, false, okbench::kWidth, okbench::kHeight, QString(), nullptr);
    }
    okbench::reportMegapixels(state);
}

void BM_Convert8BitRGBA(benchmark::State& s) { convertOnly(s, ".tif"); }
void BM_Convert8BitRGB(benchmark::State& s) { convertOnly(s, ".jpg"); }
void BM_Convert16Bit(benchmark::State& s) { convertOnly(s, ".tiff"); }
void BM_ConvertFloat(benchmark::State& s) { convertOnly(s, ".exr"); }

// The save alone of a 24 MP TIFF (argument 0: 16-bit RGB, 1: 8-bit RGBA): FreeImage writing the file by name
// (no check of its writes, nothing synced), the same followed by a sync of the written file (what durability
// alone costs), and the writer's checked road (one handle with checked writes, sync, rename). Same bitmap, same
// folder; the checked road is compared with the synced row.
FIBITMAP* tiffBitmap(bool eightBit) {
    const std::vector<uint16_t> img = okbench::photo();
    FIBITMAP* bmp = eightBit ? FreeImage_Allocate(okbench::kWidth, okbench::kHeight, 32)
                             : FreeImage_AllocateT(FIT_RGB16, okbench::kWidth, okbench::kHeight);
    for (int r = 0; r < okbench::kHeight; ++r) {
        const uint16_t* src = img.data() + std::size_t(r) * okbench::kWidth * 3;
        BYTE* line = FreeImage_GetScanLine(bmp, r);
        if (!eightBit) {
            std::memcpy(line, src, std::size_t(okbench::kWidth) * 6);
            continue;
        }
        for (int x = 0; x < okbench::kWidth; ++x) {
            line[4 * x + FI_RGBA_RED] = BYTE(src[3 * x] >> 8);
            line[4 * x + FI_RGBA_GREEN] = BYTE(src[3 * x + 1] >> 8);
            line[4 * x + FI_RGBA_BLUE] = BYTE(src[3 * x + 2] >> 8);
            line[4 * x + FI_RGBA_ALPHA] = 255;
        }
    }
    return bmp;
}

void saveTiff(benchmark::State& state, int road) {
    FIBITMAP* bmp = tiffBitmap(state.range(0) != 0);
    QTemporaryDir dir;
    const QString path = dir.path() + "/bench.tiff";
    const QByteArray name = QFile::encodeName(path);
    for (auto _ : state) {
        bool saved = false;
        if (road == 2) {
            OutputFile out(path, OutputFile::Course::GoesBack);
            saved = FreeImage_SaveToHandle(FIF_TIFF, bmp, out.io(), out.handle(), TIFF_NONE) && out.commit();
        } else {
            saved = FreeImage_Save(FIF_TIFF, bmp, name.constData(), TIFF_NONE);
            if (road == 1) {
                const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
                saved = fd >= 0 && ::fsync(fd) == 0 && saved;
                if (fd >= 0)
                    ::close(fd);
            }
        }
        benchmark::DoNotOptimize(saved);
    }
    FreeImage_Unload(bmp);
    okbench::reportMegapixels(state);
}

void BM_SaveTiffUnchecked(benchmark::State& s) { saveTiff(s, 0); }
void BM_SaveTiffUncheckedSynced(benchmark::State& s) { saveTiff(s, 1); }
void BM_SaveTiffChecked(benchmark::State& s) { saveTiff(s, 2); }

void BM_TextShadows(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const int w = okbench::kWidth, bandH = 400;
    std::vector<uint16_t> image(static_cast<size_t>(w) * bandH * 3, 30000);
    std::vector<uint16_t> mask(image.size(), 0);
    for (int y = 150; y < 250; ++y)
        for (int x = 1000; x < 5000; x += 3)
            mask[(static_cast<size_t>(y) * w + x) * 3] = 65535;
    for (auto _ : state) {
        MP_UI_PaintTextShadows(image.data(), mask.data(), w, w, bandH, 1000, 4998, 150, 249, 0, w, 0, bandH);
        benchmark::DoNotOptimize(image.data());
    }
    okbench::reportMegapixels(state, w, bandH);
}

// The four band passes behind a subtitle over a 6000 x 400 text band (single-threaded by design; the
// argument only sets the engine's task count so the figure stands beside the shadows').
void BM_TextBand(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    const int w = okbench::kWidth, bandH = 400;
    std::vector<uint16_t> image(static_cast<size_t>(w) * bandH * 3, 30000);
    for (auto _ : state) {
        paintTextBand(image.data(), w, 1000, 4998, 150, 249, 0, w, 0, bandH);
        benchmark::DoNotOptimize(image.data());
    }
    okbench::reportMegapixels(state, w, bandH);
}

} // namespace

#define OK_WRITE_BENCHMARK(name)                                                                             \
    BENCHMARK(name)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kSecond)->Iterations(1)
OK_WRITE_BENCHMARK(BM_WriteTif8);
OK_WRITE_BENCHMARK(BM_WriteJpg);
OK_WRITE_BENCHMARK(BM_WriteTiff16);
OK_WRITE_BENCHMARK(BM_WritePng16);
OK_WRITE_BENCHMARK(BM_WriteExr);
// The other four formats whole, on all cores (JPEG 2000 takes tens of seconds a file).
BENCHMARK(BM_WriteHdr)->Args({0, 0})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteTif32)->Args({0, 0})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WritePfm)->Args({0, 0})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteJp2)->Args({0, 0})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Convert8BitRGBA)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert8BitRGB)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert16Bit)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTiffUnchecked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveTiffUncheckedSynced)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveTiffChecked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TextShadows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextBand)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
