// Opening a 24-megapixel JPEG (with a camera Exif block) and a 24-megapixel 16-bit RGB TIFF (with an IPTC
// block) directly through the library, through the engine's checked reading of a path, and as the program
// opens a picture (PictureFile: the folder held, the picture opened once, its type and pixels read from that
// descriptor), in one run: the header-only size read, the Exif walk, the IPTC count cleared in the library's
// view of the file and the datasets read by the loader are what the later figures pay for. Megapixels per
// second.
#include "bench_support.h"

#include "engine/image/mp_load.h"
#include "model/services/PictureFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A little-endian Exif block: camera make and model in the first directory, exposure fields in the Exif
// directory, the way cameras write them.
std::vector<uint8_t> cameraExifSegment() {
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&t](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            t.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // IFD0 at 8: Make, Model, Exif pointer; values follow the directory.
    const uint32_t ifd0Data = 8 + 2 + 3 * 12 + 4;
    const uint32_t exifIfd = ifd0Data + 16;
    put(3, 2);
    put(0x010F, 2), put(2, 2), put(8, 4), put(ifd0Data, 4);
    put(0x0110, 2), put(2, 2), put(8, 4), put(ifd0Data + 8, 4);
    put(0x8769, 2), put(4, 2), put(1, 4), put(exifIfd, 4);
    put(0, 4);
    for (const char* s : {"Camera\0", "Model1\0"}) {
        const size_t at = t.size();
        t.resize(at + 8, 0);
        std::memcpy(&t[at], s, 7);
    }
    // Exif IFD: ExposureTime, FNumber (rationals after the directory), ISO.
    const uint32_t exifData = exifIfd + 2 + 3 * 12 + 4;
    put(3, 2);
    put(0x829A, 2), put(5, 2), put(1, 4), put(exifData, 4);
    put(0x829D, 2), put(5, 2), put(1, 4), put(exifData + 8, 4);
    put(0x8827, 2), put(3, 2), put(1, 4), put(200, 4);
    put(0, 4);
    put(1, 4), put(250, 4), put(28, 4), put(10, 4);
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), t.begin(), t.end());
    segment[2] = static_cast<uint8_t>((segment.size() - 2) >> 8);
    segment[3] = static_cast<uint8_t>(segment.size() - 2);
    return segment;
}

class Files {
  public:
    static const Files& instance() {
        static Files files;
        return files;
    }
    QByteArray jpeg, tiff;

  private:
    Files() {
        FIBITMAP* b = okbench::photoBitmap();
        FIMEMORY* m = FreeImage_OpenMemory();
        FreeImage_SaveToMemory(FIF_JPEG, b, m, 90);
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(m, &data, &size);
        std::vector<uint8_t> bytes(data, data + size);
        FreeImage_CloseMemory(m);
        const std::vector<uint8_t> exif = cameraExifSegment();
        bytes.insert(bytes.begin() + 2, exif.begin(), exif.end());
        jpeg = QFile::encodeName(dir_.path() + "/photo.jpg");
        QFile f(QFile::decodeName(jpeg));
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();

        FIBITMAP* wide = FreeImage_ConvertToType(b, FIT_RGB16, TRUE);
        FreeImage_SetMetadataKeyValue(FIMD_IPTC, wide, "Caption-Abstract", "Harbour at dawn");
        FreeImage_SetMetadataKeyValue(FIMD_IPTC, wide, "Keywords", "harbour;boats");
        tiff = QFile::encodeName(dir_.path() + "/photo.tiff");
        FreeImage_Save(FIF_TIFF, wide, tiff.constData(), TIFF_NONE);
        FreeImage_Unload(wide);
        FreeImage_Unload(b);
    }
    QTemporaryDir dir_;
};

// Arguments: 0 JPEG, 1 TIFF; 0 the library directly, 1 the checked step of a path, 2 the program's road.
void BM_OpenPicture(benchmark::State& state) {
    const Files& files = Files::instance();
    const bool tiff = state.range(0) == 1;
    const int checked = static_cast<int>(state.range(1));
    const FREE_IMAGE_FORMAT fif = tiff ? FIF_TIFF : FIF_JPEG;
    const int flags = tiff ? 0 : JPEG_ACCURATE | JPEG_EXIFROTATE;
    const QByteArray& path = tiff ? files.tiff : files.jpeg;
    for (auto _ : state) {
        FIBITMAP* b = nullptr;
        if (checked == 2) {
            const PictureFile file = PictureFile::open(QFile::decodeName(path));
            b = file.format() == fif ? file.load(fif, flags) : nullptr;
        } else {
            b = checked ? MP_LoadBitmap(fif, path.constData(), flags) : FreeImage_Load(fif, path.constData(), flags);
        }
        if (!b || FreeImage_GetWidth(b) != okbench::kWidth) {
            state.SkipWithError("the picture did not open");
            break;
        }
        FreeImage_Unload(b);
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_OpenPicture)
    ->ArgNames({"tiff", "checked"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
