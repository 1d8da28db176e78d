// Opening TIFF files with an IPTC block: the library never reads the block; the loader reads its datasets
// as far as they fit, so a broken block opens with what fits and a sound one with all of it. The files are
// built byte by byte here (2 x 2 RGB, one strip).
#include "engine/image/mp_load.h"
#include "support/resident_memory.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TiffLayout {
    bool little = true;
    bool big = false;       // BigTIFF
    unsigned iptcType = 7;  // 0: no IPTC entry
    int64_t iptcCount = -1; // -1: the block's length in units of the type
    std::vector<uint8_t> iptc;
    int64_t iptcOffset = -1; // -1: where the block is stored
};

// Two datasets, a caption and a program name, padded to four bytes.
std::vector<uint8_t> soundBlock() {
    std::vector<uint8_t> b;
    const auto dataset = [&b](uint8_t tag, const std::string& text) {
        b.insert(b.end(),
                 {0x1C, 2, tag, static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())});
        b.insert(b.end(), text.begin(), text.end());
    };
    dataset(120, "Bridge at dusk");
    dataset(65, "Camera 1.0");
    while (b.size() % 4)
        b.push_back(0);
    return b;
}

// A block of `bytes` bytes whose one dataset declares `declared` bytes of data.
std::vector<uint8_t> datasetBlock(int bytes, int declared) {
    std::vector<uint8_t> b(static_cast<size_t>(bytes), 'A');
    b[0] = 0x1C;
    b[1] = 2;
    b[2] = 120;
    b[3] = static_cast<uint8_t>(declared >> 8);
    b[4] = static_cast<uint8_t>(declared);
    return b;
}

class TiffBuilder {
  public:
    explicit TiffBuilder(const TiffLayout& l) : s_(l) {}

    // The file and the offset of the IPTC entry's count field (-1 without the entry).
    std::vector<uint8_t> build(int64_t* countAt = nullptr) {
        const int width = s_.big ? 8 : 4;
        const int entrySize = s_.big ? 20 : 12;
        const int entryCount = s_.big ? 8 : 2;
        const int n = s_.iptcType ? 10 : 9;
        const int64_t ifd = s_.big ? 16 : 8;
        const int64_t pixels = ifd + entryCount + int64_t(n) * entrySize + width;
        const int64_t block = pixels + 12;
        d_.clear();
        d_.push_back(s_.little ? 'I' : 'M');
        d_.push_back(s_.little ? 'I' : 'M');
        put(s_.big ? 43 : 42, 2);
        if (s_.big) {
            put(8, 2);
            put(0, 2);
        }
        put(static_cast<uint64_t>(ifd), width);
        put(static_cast<uint64_t>(n), entryCount);
        const auto entry = [&](unsigned tag, unsigned type, uint64_t count, uint64_t value) {
            put(tag, 2);
            put(type, 2);
            put(count, width);
            // A short value sits left-aligned in the value field.
            if (type == 3 && count == 1) {
                put(value, 2);
                put(0, width - 2);
            } else {
                put(value, width);
            }
        };
        entry(256, 3, 1, 2);
        entry(257, 3, 1, 2);
        entry(258, 3, 1, 8);
        entry(259, 3, 1, 1);
        entry(262, 3, 1, 2);
        entry(273, 4, 1, static_cast<uint64_t>(pixels));
        entry(277, 3, 1, 3);
        entry(278, 3, 1, 2);
        entry(279, 4, 1, 12);
        if (s_.iptcType) {
            const int unit = s_.iptcType == 4 ? 4 : 1;
            const uint64_t count = s_.iptcCount >= 0 ? uint64_t(s_.iptcCount) : s_.iptc.size() / unit;
            if (countAt)
                *countAt = int64_t(d_.size()) + 4;
            entry(33723, s_.iptcType, count, uint64_t(s_.iptcOffset >= 0 ? s_.iptcOffset : block));
        } else if (countAt) {
            *countAt = -1;
        }
        put(0, width);
        for (int i = 0; i < 12; ++i)
            d_.push_back(static_cast<uint8_t>(40 + 10 * i));
        d_.insert(d_.end(), s_.iptc.begin(), s_.iptc.end());
        return d_;
    }

  private:
    void put(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (s_.little ? i : bytes - 1 - i);
            d_.push_back(static_cast<uint8_t>(v >> shift));
        }
    }

    TiffLayout s_;
    std::vector<uint8_t> d_;
};

MP_TiffIptc findIptc(const std::vector<uint8_t>& file, bool* found) {
    QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    MP_TiffIptc entry;
    *found = MP_FindTiffIptc(buffer, &entry);
    return entry;
}

// Every non-empty IPTC entry is found (the library never reads one); where its block lies is told only
// when the block is inside the file.
TEST(LoadBitmap, FindsEveryNonEmptyIptcEntry) {
    struct Case {
        const char* what;
        TiffLayout layout;
        bool found;
        bool blockInside;
    } cases[] = {
        {"sound block", {true, false, 7, -1, soundBlock()}, true, true},
        {"sound block, big-endian LONG", {false, false, 4, -1, soundBlock()}, true, true},
        {"sound block, BigTIFF", {true, true, 7, -1, soundBlock()}, true, true},
        {"no IPTC entry", {true, false, 0, -1, {}}, false, false},
        {"dataset runs past the block", {true, false, 7, -1, datasetBlock(100, 300)}, true, true},
        {"block beyond the file", {true, false, 7, 4096, datasetBlock(100, 10)}, true, false},
        {"block offset beyond the file", {true, false, 7, -1, datasetBlock(100, 10), 1 << 20}, true, false},
        {"unknown field type", {true, false, 99, 100, datasetBlock(100, 10)}, true, false},
        {"count already 0", {true, false, 7, 0, datasetBlock(100, 300)}, false, false},
    };
    for (const Case& c : cases) {
        int64_t countAt = -1;
        const auto file = TiffBuilder(c.layout).build(&countAt);
        bool found = false;
        const MP_TiffIptc entry = findIptc(file, &found);
        EXPECT_EQ(found, c.found) << c.what;
        if (!found)
            continue;
        EXPECT_EQ(entry.countAt, countAt) << c.what;
        EXPECT_EQ(entry.countWidth, c.layout.big ? 8 : 4) << c.what;
        EXPECT_EQ(entry.blockAt >= 0, c.blockInside) << c.what;
        if (c.blockInside) {
            EXPECT_EQ(entry.blockBytes, int64_t(c.layout.iptc.size())) << c.what;
        }
    }
    // Not a TIFF, or cut off before its directory.
    bool found = true;
    findIptc({'P', '6', '\n'}, &found);
    EXPECT_FALSE(found);
    auto cut = TiffBuilder({true, false, 7, -1, datasetBlock(100, 300)}).build();
    cut.resize(20);
    findIptc(cut, &found);
    EXPECT_FALSE(found);
}

// The datasets are read from the first marker on and only as far as they fit the block.
TEST(LoadBitmap, ReadsIptcDatasetsOnlyWhereTheyFit) {
    const auto bytes = [](std::vector<uint8_t> v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size()));
    };
    std::vector<uint8_t> junkThenLong = {0x00, 0x1C, 2, 120, 0, 64};
    junkThenLong.insert(junkThenLong.end(), 5, 'A');
    std::vector<uint8_t> junkThenSound = {0x07};
    const auto sound = soundBlock();
    junkThenSound.insert(junkThenSound.end(), sound.begin(), sound.end());
    struct Case {
        const char* what;
        QByteArray block;
        std::vector<std::string> texts;
    } cases[] = {
        {"sound block with padding", bytes(sound), {"Bridge at dusk", "Camera 1.0"}},
        {"junk byte, then a dataset claiming 64 bytes", bytes(junkThenLong), {}},
        {"junk byte, then a sound block", bytes(junkThenSound), {"Bridge at dusk", "Camera 1.0"}},
        {"dataset ends with the block", bytes(datasetBlock(100, 95)), {std::string(95, 'A')}},
        {"dataset one byte past the block", bytes(datasetBlock(100, 96)), {}},
        {"header cut off after a dataset", bytes({0x1C, 2, 120, 0, 1, 'x', 0x1C, 2}), {"x"}},
        {"extended length form", bytes(datasetBlock(100, 0x8004)), {}},
        {"no marker at all", bytes({1, 2, 3}), {}},
        {"empty", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        const auto datasets = MP_ReadIptcDatasets(c.block);
        ASSERT_EQ(datasets.size(), c.texts.size()) << c.what;
        for (size_t i = 0; i < datasets.size(); ++i) {
            EXPECT_EQ(datasets[i].record, 2) << c.what;
            EXPECT_EQ(datasets[i].data.toStdString(), c.texts[i]) << c.what;
        }
    }
}

class LoadBitmapFile : public testing::Test {
  protected:
    QString write(const std::vector<uint8_t>& bytes) {
        const QString path = dir_.path() + QString("/t%1.tif").arg(++n_);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    QTemporaryDir dir_;
    int n_ = 0;
};

// Under the address sanitizer a broken block read by the library itself would stop the test.
TEST_F(LoadBitmapFile, ABrokenIptcBlockIsDroppedAndThePictureOpens) {
    struct Case {
        const char* what;
        TiffLayout layout;
        unsigned iptcTags;
    } cases[] = {
        {"sound block", {true, false, 7, -1, soundBlock()}, 2},
        {"dataset runs past the block", {true, false, 7, -1, datasetBlock(100, 300)}, 0},
        {"dataset runs past the block, big-endian LONG", {false, false, 4, -1, datasetBlock(100, 300)}, 0},
        {"dataset runs far past the block", {true, false, 7, -1, datasetBlock(64, 30000)}, 0},
        {"junk byte before a dataset claiming 64 bytes",
         {true, false, 7, -1, {0x00, 0x1C, 2, 120, 0, 64, 'A', 'A', 'A', 'A', 'A', 'A'}},
         0},
    };
    for (const Case& c : cases) {
        const QByteArray path = QFile::encodeName(write(TiffBuilder(c.layout).build()));
        for (int flags : {0, FIF_LOAD_NOPIXELS}) {
            FIBITMAP* b = MP_LoadBitmap(FIF_TIFF, path.constData(), flags);
            ASSERT_NE(b, nullptr) << c.what;
            EXPECT_EQ(FreeImage_GetWidth(b), 2u) << c.what;
            EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_IPTC, b), c.iptcTags) << c.what;
            FITAG* caption = nullptr;
            if (c.iptcTags == 2 && FreeImage_GetMetadata(FIMD_IPTC, b, "Caption-Abstract", &caption))
                EXPECT_STREQ(static_cast<const char*>(FreeImage_GetTagValue(caption)), "Bridge at dusk");
            else
                EXPECT_EQ(c.iptcTags, 0u) << c.what;
            if (flags == 0) {
                // Row 0 of the file is the top row: FreeImage's last scan line. Its first pixel is (40, 50,
                // 60).
                const BYTE* top = FreeImage_GetScanLine(b, 1);
                EXPECT_EQ(top[FI_RGBA_RED], 40) << c.what;
                EXPECT_EQ(top[FI_RGBA_GREEN], 50) << c.what;
                EXPECT_EQ(top[FI_RGBA_BLUE], 60) << c.what;
            }
            FreeImage_Unload(b);
        }
    }
}

TEST_F(LoadBitmapFile, OtherFilesOpenAsTheyAre) {
    // A missing file gives nothing; a file that is no TIFF gives what the library makes of it.
    EXPECT_EQ(MP_LoadBitmap(FIF_TIFF, QFile::encodeName(dir_.path() + "/missing.tif").constData(), 0),
              nullptr);
    const QByteArray ppm = QFile::encodeName(dir_.path() + "/p.ppm");
    QFile f(QFile::decodeName(ppm));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("P6\n1 1\n255\n\x10\x20\x30", 14);
    f.close();
    FIBITMAP* b = MP_LoadBitmap(FIF_PPM, ppm.constData(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(b), 1u);
    FreeImage_Unload(b);
}

// A float map stores its picture bottom row first. A 2 x 3 picture whose sample at (x, y) of the picture (y = 0
// at the top) is 10 * y + x (plus 100 and 200 in green and blue) must come back with the picture's top row in
// the bitmap's top scan line (height - 1), grey maps as float, colour maps as float RGB, in either byte order.
TEST_F(LoadBitmapFile, FloatMapsOpenWithTheTopRowOnTop) {
    struct Case {
        const char* header;
        bool rgb;
        bool bigEndian;
    } cases[] = {{"PF\n2 3\n-1.0\n", true, false},
                 {"Pf\n2 3\n-1.0\n", false, false},
                 {"PF\n2 3\n1.0\n", true, true},
                 {"Pf 2 3 -1.0000\n", false, false}};
    const int w = 2, h = 3;
    const auto sample = [](int x, int y, int c) { return 10.0f * y + x + 100.0f * c; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::vector<uint8_t> bytes(c.header, c.header + std::strlen(c.header));
        for (int stored = 0; stored < h; ++stored) {
            const int y = h - 1 - stored; // bottom row first
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < (c.rgb ? 3 : 1); ++ch) {
                    const float v = sample(x, y, ch);
                    uint8_t b[4];
                    std::memcpy(b, &v, 4); // little-endian host
                    for (int i = 0; i < 4; ++i)
                        bytes.push_back(b[c.bigEndian ? 3 - i : i]);
                }
        }
        const QByteArray path = QFile::encodeName(write(bytes));
        MP_LoadReport report;
        FIBITMAP* b = MP_LoadBitmap(FIF_PFM, path.constData(), 0, &report);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(report.outcome, MP_LoadOk);
        EXPECT_FALSE(report.damaged);
        ASSERT_EQ(FreeImage_GetImageType(b), c.rgb ? FIT_RGBF : FIT_FLOAT);
        ASSERT_EQ(FreeImage_GetWidth(b), unsigned(w));
        ASSERT_EQ(FreeImage_GetHeight(b), unsigned(h));
        for (int y = 0; y < h; ++y) {
            const BYTE* line = FreeImage_GetScanLine(b, h - 1 - y);
            for (int x = 0; x < w; ++x) {
                if (c.rgb) {
                    const FIRGBF& p = reinterpret_cast<const FIRGBF*>(line)[x];
                    EXPECT_EQ(p.red, sample(x, y, 0)) << x << "," << y;
                    EXPECT_EQ(p.green, sample(x, y, 1)) << x << "," << y;
                    EXPECT_EQ(p.blue, sample(x, y, 2)) << x << "," << y;
                } else {
                    EXPECT_EQ(reinterpret_cast<const float*>(line)[x], sample(x, y, 0)) << x << "," << y;
                }
            }
        }
        FreeImage_Unload(b);
    }
}

// Signed 16-bit and 32-bit integer pictures come back as float with their values (negative ones too: the
// float import clips them); double pictures are refused, as is a format whose reader is not opened.
TEST_F(LoadBitmapFile, IntegerSamplesConvertToFloatAndDoublesAreRefused) {
    struct Case {
        FREE_IMAGE_TYPE type;
        MP_LoadOutcome outcome;
    } cases[] = {{FIT_INT16, MP_LoadOk},
                 {FIT_INT32, MP_LoadOk},
                 {FIT_UINT32, MP_LoadOk},
                 {FIT_DOUBLE, MP_LoadRefused}};
    for (const Case& c : cases) {
        FIBITMAP* source = FreeImage_AllocateT(c.type, 4, 2);
        const unsigned bytes = FreeImage_GetBPP(source) / 8;
        const double values[4] = {-3000, 0, 1234, 30000};
        for (int x = 0; x < 4; ++x) {
            BYTE* at = FreeImage_GetScanLine(source, 0) + x * bytes;
            const double v = c.type == FIT_UINT32 ? std::abs(values[x]) : values[x];
            if (c.type == FIT_INT16) {
                const int16_t s16 = static_cast<int16_t>(v);
                std::memcpy(at, &s16, 2);
            } else if (c.type == FIT_INT32) {
                const int32_t s32 = static_cast<int32_t>(v);
                std::memcpy(at, &s32, 4);
            } else if (c.type == FIT_UINT32) {
                const uint32_t u32 = static_cast<uint32_t>(v);
                std::memcpy(at, &u32, 4);
            } else {
                std::memcpy(at, &v, 8);
            }
        }
        const QString path = dir_.path() + QString("/typed%1.tif").arg(int(c.type));
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, source, QFile::encodeName(path).constData(), TIFF_NONE));
        FreeImage_Unload(source);
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmap(FIF_TIFF, QFile::encodeName(path).constData(), 0, &report);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(report.outcome, c.outcome) << c.type;
        if (c.outcome != MP_LoadOk) {
            EXPECT_EQ(b, nullptr);
            EXPECT_NE(console.find("File refused: "), std::string::npos) << console;
            continue;
        }
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(FreeImage_GetImageType(b), FIT_FLOAT);
        const float* line = reinterpret_cast<const float*>(FreeImage_GetScanLine(b, 0));
        for (int x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(line[x], c.type == FIT_UINT32 ? std::abs(values[x]) : values[x])
                << c.type << " " << x;
        FreeImage_Unload(b);
    }
    MP_LoadReport report;
    testing::internal::CaptureStdout();
    EXPECT_EQ(MP_LoadBitmap(FIF_SGI, QFile::encodeName(dir_.path() + "/any.sgi").constData(), 0, &report),
              nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(report.outcome, MP_LoadRefused);
}

// The largest picture a load decodes can be lowered; a header beyond it is refused with its size, before any
// pixel is read.
TEST_F(LoadBitmapFile, PicturesBeyondTheLimitAreRefusedWithTheirSize) {
    FIBITMAP* source = FreeImage_Allocate(40, 30, 24);
    const QByteArray path = QFile::encodeName(dir_.path() + "/p.png");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, source, path.constData(), 0));
    FreeImage_Unload(source);
    for (uint64_t limit : {uint64_t(1199), uint64_t(1200), uint64_t(0)}) {
        MP_LoadLimitPixels(limit);
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmap(FIF_PNG, path.constData(), 0, &report);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(report.width, 40u);
        EXPECT_EQ(report.height, 30u);
        EXPECT_EQ(report.outcome, limit == 1199 ? MP_LoadTooLarge : MP_LoadOk) << limit;
        EXPECT_EQ(b == nullptr, limit == 1199) << limit;
        EXPECT_EQ(console.find("Picture too large: ") != std::string::npos, limit == 1199) << console;
        if (b)
            FreeImage_Unload(b);
    }
    MP_LoadLimitPixels(0);
    EXPECT_TRUE(MP_PictureFits(26754, 26754, 6));  // 715,776,516 pixels
    EXPECT_FALSE(MP_PictureFits(26755, 26755, 6)); // 715,830,025: beyond 715,827,882
    EXPECT_FALSE(MP_PictureFits(30000, 30000, 6));
    EXPECT_FALSE(MP_PictureFits(715827883, 1, 6));
}

} // namespace

namespace {

// --- headers the library reads otherwise than their sizes say ---

std::string le32(int64_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint8_t(uint64_t(v) >> (8 * i)));
    return s;
}

// One OpenEXR attribute; `declared` replaces the value's length in the size field.
std::string exrAttribute(const std::string& name, const std::string& type, const std::string& value,
                         int64_t declared = -1) {
    return name + '\0' + type + '\0' + le32(declared >= 0 ? declared : int64_t(value.size())) + value;
}

std::string exrChannel(const std::string& name) {
    return name + '\0' + le32(1) + std::string(4, '\0') + le32(1) + le32(1); // half, not linear, 1 x 1
}

// A scan-line OpenEXR file of w x h, one half channel, no compression, with `extra` attributes after the
// usual ones; its offset table and lines follow the header when `pixels` (else eight bytes only).
std::string exrFile(int64_t w, int64_t h, const std::string& extra, bool pixels = true) {
    std::string f = le32(20000630) + le32(2);
    f += exrAttribute("channels", "chlist", exrChannel("R") + '\0');
    f += exrAttribute("compression", "compression", std::string(1, '\0'));
    const std::string window = le32(0) + le32(0) + le32(w - 1) + le32(h - 1);
    f += exrAttribute("dataWindow", "box2i", window);
    f += exrAttribute("displayWindow", "box2i", window);
    f += exrAttribute("lineOrder", "lineOrder", std::string(1, '\0'));
    f += exrAttribute("pixelAspectRatio", "float", std::string("\x00\x00\x80\x3f", 4));
    f += exrAttribute("screenWindowCenter", "v2f", std::string(8, '\0'));
    f += exrAttribute("screenWindowWidth", "float", std::string("\x00\x00\x80\x3f", 4));
    f += extra;
    f += '\0';
    if (!pixels)
        return f + std::string(8, '\0');
    const int64_t lineBytes = 8 + 2 * w;
    const int64_t first = int64_t(f.size()) + 8 * h;
    for (int64_t y = 0; y < h; ++y)
        f += le32(first + y * lineBytes) + le32(0);
    for (int64_t y = 0; y < h; ++y)
        f += le32(y) + le32(2 * w) + std::string(size_t(2 * w), '\x3c');
    return f;
}

// The outcomes of loading `path` with pixels and without, in a child process (the reader of a damaged file
// must not hold or stop the test): each an MP_LoadOutcome, or -1 when the child did not end within the
// watchdog's 20 seconds, -2 when it crashed (an exception out of a load and a sanitizer's report included).
std::pair<int, int> outcomesInChild(FREE_IMAGE_FORMAT fif, const QByteArray& path) {
    constexpr int kOutcomes = 64; // exit statuses from here on carry the outcomes
    const pid_t child = ::fork();
    if (child == 0) {
        MP_LoadReport withPixels, without;
        try {
            for (auto [flags, report] :
                 {std::pair{0, &withPixels}, std::pair{int(FIF_LOAD_NOPIXELS), &without}})
                if (FIBITMAP* b = MP_LoadBitmap(fif, path.constData(), flags, report))
                    FreeImage_Unload(b);
        } catch (...) {
            std::abort(); // as an exception out of a load ends the program
        }
        ::_exit(kOutcomes + int(withPixels.outcome) * 4 + int(without.outcome));
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return {-1, -1};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the watchdog's pace only
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) < kOutcomes) // the sanitizer's report ends it with 1
        return {-2, -2};
    return {(WEXITSTATUS(status) - kOutcomes) / 4, (WEXITSTATUS(status) - kOutcomes) % 4};
}

// Attributes the library reads by their type's grammar must end where their size says, come once, and the
// header and its offset table must lie inside the file; else the library reads what the check never saw (a
// second channel list whose entries run on past its size held the reader for good).
TEST_F(LoadBitmapFile, OpenExrHeadersAreReadAsTheLibraryReadsThem) {
    // Nine channels of 18 bytes and the list's end: 163 bytes, declared as 55. Byte 55 is the end of the
    // fourth channel's name, so the attributes seemed to end there.
    std::string layers;
    for (char c = 'a'; c < 'a' + 9; ++c)
        layers += exrChannel(std::string(1, c));
    layers += '\0';
    ASSERT_EQ(layers.size(), 163u);
    std::string cut = exrFile(2, 2, exrAttribute("owner", "string", "someone"));
    cut.resize(cut.find("someone") + 4);
    FIBITMAP* sound = FreeImage_AllocateT(FIT_RGBF, 5, 3);
    const QByteArray soundPath = QFile::encodeName(dir_.path() + "/sound.exr");
    ASSERT_TRUE(FreeImage_Save(FIF_EXR, sound, soundPath.constData(), EXR_NONE | EXR_FLOAT));
    FreeImage_Unload(sound);
    struct Case {
        const char* what;
        std::string file;
        int outcome;
    } cases[] = {
        {"written by the library", "", MP_LoadOk},
        {"built here", exrFile(2, 2, exrAttribute("owner", "string", "someone")), MP_LoadOk},
        {"a second channel list longer than its size", exrFile(2, 2, exrAttribute("layers", "chlist", layers, 55)),
         MP_LoadRefused},
        {"a channel list shorter than its size",
         exrFile(2, 2, exrAttribute("layers", "chlist", exrChannel("a") + '\0' + "xyz")), MP_LoadRefused},
        {"a float of eight bytes", exrFile(2, 2, exrAttribute("gamma", "float", std::string(8, '\0'))),
         MP_LoadRefused},
        {"a string list running past its size",
         exrFile(2, 2, exrAttribute("names", "stringvector", le32(3) + "abc" + le32(40) + "de")), MP_LoadRefused},
        {"a preview larger than its size",
         exrFile(2, 2, exrAttribute("preview", "preview", le32(1000) + le32(1000) + "abcd")), MP_LoadRefused},
        {"an attribute twice",
         exrFile(2, 2, exrAttribute("owner", "string", "me") + exrAttribute("owner", "string", "you")),
         MP_LoadRefused},
        {"a header cut off", cut, MP_LoadRefused},
        {"257 x 16,805,488 without its offset table", exrFile(257, 16805488, "", false), MP_LoadRefused},
        {"1 x 700,000,000 without its offset table", exrFile(1, 700000000, "", false), MP_LoadRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray path = soundPath;
        if (!c.file.empty()) {
            path = QFile::encodeName(write(std::vector<uint8_t>(c.file.begin(), c.file.end())));
        }
        const auto [withPixels, without] = outcomesInChild(FIF_EXR, path);
        EXPECT_NE(withPixels, -1) << "the load did not come back";
        EXPECT_EQ(withPixels, c.outcome);
        EXPECT_EQ(without, c.outcome);
    }
}

// A load without pixels is bound by the largest picture where the library's reading of the header grows with
// the size the header names: an OpenEXR offset table, and the readers without a header-only road (GIF), which
// decode the whole picture. Where it does not grow (a grey map), the size alone is no reason to refuse.
TEST_F(LoadBitmapFile, LoadsWithoutPixelsAreBoundWhereTheHeaderReadGrows) {
    FIBITMAP* rgbf = FreeImage_AllocateT(FIT_RGBF, 64, 64);
    FIBITMAP* grey = FreeImage_Allocate(64, 64, 8);
    const QByteArray exr = QFile::encodeName(dir_.path() + "/big.exr");
    const QByteArray gif = QFile::encodeName(dir_.path() + "/big.gif");
    const QByteArray pgm = QFile::encodeName(dir_.path() + "/big.pgm");
    ASSERT_TRUE(FreeImage_Save(FIF_EXR, rgbf, exr.constData(), EXR_NONE | EXR_FLOAT));
    ASSERT_TRUE(FreeImage_Save(FIF_GIF, grey, gif.constData(), 0));
    ASSERT_TRUE(FreeImage_Save(FIF_PGMRAW, grey, pgm.constData(), 0));
    FreeImage_Unload(rgbf);
    FreeImage_Unload(grey);
    struct Case {
        FREE_IMAGE_FORMAT fif;
        const QByteArray& path;
        MP_LoadOutcome outcome;
    } cases[] = {{FIF_EXR, exr, MP_LoadTooLarge}, {FIF_GIF, gif, MP_LoadTooLarge}, {FIF_PGMRAW, pgm, MP_LoadOk}};
    MP_LoadLimitPixels(1000); // 64 x 64 is beyond it
    for (const Case& c : cases) {
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmap(c.fif, c.path.constData(), FIF_LOAD_NOPIXELS, &report);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(report.outcome, c.outcome) << c.path.constData();
        EXPECT_EQ(report.width, 64u) << c.path.constData();
        EXPECT_EQ(b != nullptr, c.outcome == MP_LoadOk) << c.path.constData();
        if (b) {
            EXPECT_FALSE(FreeImage_HasPixels(b));
            FreeImage_Unload(b);
        }
    }
    MP_LoadLimitPixels(0);
}

// Headers the reader parses otherwise than the check did: a Targa whose identification runs past the end of
// the file (its reader sized a buffer from a negative length), a grey map whose width ends in '#' (the reader
// takes that character as the number's end, not as a comment, and reads the height from what seemed a
// comment).
TEST_F(LoadBitmapFile, HeadersAreReadAsTheirReadersReadThem) {
    const std::string targa("\x1f\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x00\x18\x00"
                            "0123456789abcdef",
                            34);
    std::string pgm = "P5\n1#40000\n1 255\n";
    pgm += std::string(40000, '\x40');
    struct Case {
        const char* what;
        FREE_IMAGE_FORMAT fif;
        std::string file;
        int outcome;
    } cases[] = {
        {"Targa identification beyond the file", FIF_TARGA, targa, MP_LoadRefused},
        {"Targa with one row of run-length pixels", FIF_TARGA,
         std::string("\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x00\x18\x00\x81\x10\x20\x30", 22),
         MP_LoadOk},
        {"grey map whose height follows a '#'", FIF_PGMRAW, pgm, MP_LoadTooLarge},
    };
    MP_LoadLimitPixels(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(c.file.begin(), c.file.end())));
        const auto [withPixels, without] = outcomesInChild(c.fif, path);
        EXPECT_EQ(withPixels, c.outcome);
    }
    MP_LoadLimitPixels(0);
}

} // namespace

namespace {

// --- TIFF sample layouts ---

// A little-endian TIFF of 7 x 5 pixels (an odd width, so rows have padding), its samples uncompressed in one
// strip per plane, or in 16 x 16 tiles. Fields left at 0 are not written (`photometric` -1: none).
struct SampleLayout {
    int photometric = 1;
    unsigned bits = 8, samples = 1, planar = 1, format = 0;
    bool tiled = false;
    uint32_t width = 7, height = 5;
    uint32_t tileWidth = 16;
    bool samplesField = true; // false: the number of samples a pixel is not stored
};

void putLe(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += char(uint8_t(v >> (8 * i)));
}

// One directory at `at` (entries, then the values that do not fit in an entry), pointing to `next`. Values are
// of type 3 (two bytes), 7 (one byte) or 4 (four bytes).
std::string tiffDirectory(std::vector<std::tuple<unsigned, unsigned, std::vector<uint32_t>>> entries,
                          size_t at, uint32_t next) {
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::string head, values;
    const size_t valuesAt = at + 2 + 12 * entries.size() + 4;
    putLe(head, entries.size(), 2);
    for (const auto& [tag, type, list] : entries) {
        const int unit = type == 3 ? 2 : type == 7 ? 1 : 4;
        std::string value;
        for (uint32_t v : list)
            putLe(value, v, unit);
        putLe(head, tag, 2);
        putLe(head, type, 2);
        putLe(head, list.size(), 4);
        if (value.size() <= 4) {
            head += value + std::string(4 - value.size(), '\0');
        } else {
            putLe(head, valuesAt + values.size(), 4);
            values += value;
        }
    }
    putLe(head, next, 4);
    return head + values;
}

std::string sampleLayoutTiff(const SampleLayout& l) {
    const unsigned planes = l.planar == 2 ? l.samples : 1;
    const unsigned pixelBits = l.bits * (l.planar == 2 ? 1 : l.samples);
    const uint64_t across = l.tiled ? l.tileWidth : l.width, down = l.tiled ? 16 : l.height;
    const uint32_t chunk = uint32_t(std::min<uint64_t>((across * pixelBits + 7) / 8 * down, 4096));
    std::string f = "II*";
    f += '\0';
    putLe(f, 8 + uint64_t(chunk) * planes, 4);
    std::vector<uint32_t> offsets;
    for (unsigned p = 0; p < planes; ++p) {
        offsets.push_back(uint32_t(f.size()));
        for (uint32_t i = 0; i < chunk; ++i)
            f += char(uint8_t(i * 37 + 11));
    }
    std::vector<std::tuple<unsigned, unsigned, std::vector<uint32_t>>> e = {
        {256, 4, {l.width}}, {257, 4, {l.height}},  {258, 3, std::vector<uint32_t>(l.samples, l.bits)},
        {259, 3, {1}},       {277, 3, {l.samples}}, {284, 3, {l.planar}}};
    if (!l.samplesField)
        e.erase(e.begin() + 4);
    if (l.photometric >= 0)
        e.push_back({262, 3, {uint32_t(l.photometric)}});
    if (l.photometric == 3 && l.bits <= 8) {
        std::vector<uint32_t> map;
        for (uint32_t i = 0; i < 3u << l.bits; ++i)
            map.push_back((i * 2654435761u) & 0xFFFF);
        e.push_back({320, 3, map});
    }
    if (l.format)
        e.push_back({339, 3, std::vector<uint32_t>(l.samples, l.format)});
    const std::vector<uint32_t> counts(planes, chunk);
    if (l.tiled) {
        e.insert(e.end(), {{322, 4, {l.tileWidth}}, {323, 4, {16}}, {324, 4, offsets}, {325, 4, counts}});
    } else {
        e.insert(e.end(), {{273, 4, offsets}, {278, 4, {l.height}}, {279, 4, counts}});
    }
    return f + tiffDirectory(e, f.size(), 0);
}

// The library's TIFF reader derives its picture from a directory's fields and copies the samples into it by
// sizes derived again on another road; where those disagree, the reader ended the program (an assertion on a
// pixel size it has no case for, a colour table written into a picture without one) or wrote past its
// picture; 8-bit grey or palette samples without their number a pixel it read as grey and alpha, two bytes a
// pixel from rows of one, past the end of its buffer. Each such file is refused before the reader sees it;
// the layouts of real pictures still open.
TEST_F(LoadBitmapFile, TiffSamplesAreCopiedBySizesThatAgree) {
    enum { MinIsBlack = 1, Rgb = 2, Palette = 3, Separated = 5, Int = 2, Float = 3 };
    struct Case {
        const char* what;
        SampleLayout layout;
        int outcome;
    } cases[] = {
        {"sixteen one-bit samples (the reader's own assertion)", {MinIsBlack, 1, 16}, MP_LoadRefused},
        {"one-bit samples in planes (a copy of no bytes)", {MinIsBlack, 1, 1, 2}, MP_LoadRefused},
        {"four-bit samples in planes", {MinIsBlack, 4, 4, 2}, MP_LoadRefused},
        {"grey levels of one bit in a 24-bit tiled picture", {MinIsBlack, 1, 24, 1, 0, true}, MP_LoadRefused},
        {"a palette for a picture of signed integers", {Palette, 8, 4, 1, Int}, MP_LoadRefused},
        {"a palette for a 16-bit picture", {Palette, 4, 4}, MP_LoadRefused},
        {"four-byte inks", {Separated, 32, 4, 1, Float}, MP_LoadRefused},
        {"inks of no width in planes", {Separated, 8, 2, 2}, MP_LoadRefused},
        {"grey with no number of samples a pixel (read as grey and alpha)",
         {MinIsBlack, 8, 1, 1, 0, false, 7, 5, 16, false}, MP_LoadRefused},
        {"a palette with no number of samples a pixel", {Palette, 8, 1, 1, 0, false, 7, 5, 16, false},
         MP_LoadRefused},
        {"four-bit grey with no number of samples a pixel", {MinIsBlack, 4, 1, 1, 0, false, 7, 5, 16, false},
         MP_LoadOk},
        {"grey", {MinIsBlack, 8, 1}, MP_LoadOk},
        {"one-bit grey", {MinIsBlack, 1, 1}, MP_LoadOk},
        {"grey and alpha", {MinIsBlack, 8, 2}, MP_LoadOk},
        {"four-bit palette", {Palette, 4, 1}, MP_LoadOk},
        {"RGB", {Rgb, 8, 3}, MP_LoadOk},
        {"RGB in planes", {Rgb, 8, 3, 2}, MP_LoadOk},
        {"RGB in tiles", {Rgb, 8, 3, 1, 0, true}, MP_LoadOk},
        {"RGB and three extra samples", {Rgb, 8, 6}, MP_LoadOk},
        {"16-bit RGBA", {Rgb, 16, 4}, MP_LoadOk},
        {"16-bit RGB and three extra samples", {Rgb, 16, 6}, MP_LoadOk},
        {"float RGB", {Rgb, 32, 3, 1, Float}, MP_LoadOk},
        {"float RGB in planes", {Rgb, 32, 3, 2, Float}, MP_LoadOk},
        {"CMYK", {Separated, 8, 4}, MP_LoadOk},
        {"CMYK in planes", {Separated, 8, 4, 2}, MP_LoadOk},
        {"16-bit CMYK", {Separated, 16, 4}, MP_LoadOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = sampleLayoutTiff(c.layout);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(file.begin(), file.end())));
        const auto [withPixels, without] = outcomesInChild(FIF_TIFF, path);
        EXPECT_EQ(withPixels, c.outcome);
        EXPECT_EQ(without, c.outcome);
    }
}

// Besides its picture the reader allocates a TIFF's thumbnail (the directory after the first when the first
// names an Exif directory), which it decodes with every load, also one without pixels, and one tile's buffer,
// which it clears for every tile: a 500-byte file whose 8 x 8 picture had a 40000 x 40000 thumbnail took 19 s
// and 3 GB to read its header; a 7 x 5 picture in tiles 2^28 pixels wide asked for 16 GB. Both are bound as
// the picture is.
TEST_F(LoadBitmapFile, TiffThumbnailsAndTilesAreBoundAsThePicture) {
    const auto withThumbnail = [](uint32_t side) {
        std::string f = "II*";
        f += '\0';
        putLe(f, 8, 4);
        const size_t exifAt = 200, pixelsAt = 220, secondAt = 300;
        const auto grey = [pixelsAt](uint32_t w, uint32_t h) {
            return std::vector<std::tuple<unsigned, unsigned, std::vector<uint32_t>>>{
                {256, 4, {w}}, {257, 4, {h}}, {258, 3, {8}},
                {259, 3, {1}}, {262, 3, {1}}, {273, 4, {uint32_t(pixelsAt)}},
                {277, 3, {1}}, {278, 4, {h}}, {279, 4, {w * h}}};
        };
        auto first = grey(8, 8);
        first.push_back({34665, 4, {uint32_t(exifAt)}});
        f += tiffDirectory(first, f.size(), uint32_t(secondAt));
        f.resize(exifAt, '\0');
        putLe(f, 0, 2); // an empty Exif directory
        putLe(f, 0, 4);
        f.resize(pixelsAt, '\0');
        for (int i = 0; i < 64; ++i)
            f += char(i * 4);
        f.resize(secondAt, '\0');
        return f + tiffDirectory(grey(side, side), f.size(), 0);
    };
    for (const auto& [side, outcome] : {std::pair{8u, MP_LoadOk}, std::pair{40000u, MP_LoadTooLarge}}) {
        SCOPED_TRACE(side);
        const std::string file = withThumbnail(side);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(file.begin(), file.end())));
        const auto [withPixels, without] = outcomesInChild(FIF_TIFF, path);
        EXPECT_EQ(withPixels, int(outcome));
        EXPECT_EQ(without, int(outcome));
    }
    SampleLayout tiles{2, 8, 3, 1, 0, true};
    for (const auto& [width, outcome] : {std::pair{16u, MP_LoadOk}, std::pair{1u << 28, MP_LoadTooLarge}}) {
        SCOPED_TRACE(width);
        tiles.tileWidth = width;
        const std::string file = sampleLayoutTiff(tiles);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(file.begin(), file.end())));
        EXPECT_EQ(outcomesInChild(FIF_TIFF, path).first, int(outcome));
    }
}

} // namespace

namespace {

// --- loads beyond what the machine or the library's stream can hold ---

void throwBadAlloc(void*) {
    throw std::bad_alloc();
}

// A load whose memory cannot be had when the library reads the picture (here: the moment the checks passed,
// where the library's own allocation of the picture would fail) is refused as too large; nothing escapes it,
// with pixels or without.
TEST_F(LoadBitmapFile, AnAllocationFailureDuringTheLoadIsRefusedAsTooLarge) {
    FIBITMAP* source = FreeImage_Allocate(40, 30, 24);
    const QByteArray png = QFile::encodeName(dir_.path() + "/p.png");
    const QByteArray tif = QFile::encodeName(dir_.path() + "/p.tif");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, source, png.constData(), 0));
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, source, tif.constData(), TIFF_LZW));
    FreeImage_Unload(source);
    MP_LoadSetCheckedHook(throwBadAlloc, nullptr);
    for (const auto& [fif, path] : {std::pair{FIF_PNG, png}, std::pair{FIF_TIFF, tif}}) {
        SCOPED_TRACE(path.constData());
        const auto [withPixels, without] = outcomesInChild(fif, path);
        EXPECT_EQ(withPixels, int(MP_LoadTooLarge));
        EXPECT_EQ(without, int(MP_LoadTooLarge));
    }
    MP_LoadSetCheckedHook(nullptr, nullptr);
    const auto [withPixels, without] = outcomesInChild(FIF_PNG, png);
    EXPECT_EQ(withPixels, int(MP_LoadOk));
    EXPECT_EQ(without, int(MP_LoadOk));
}

// `path` grown to `bytes` without writing (the rest reads as zeros, a hole on the disk).
bool growSparse(const QByteArray& path, int64_t bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    const bool grown = fd >= 0 && ::ftruncate(fd, off_t(bytes)) == 0;
    if (fd >= 0)
        ::close(fd);
    return grown;
}

// The JPEG 2000 reader describes the stream's length to its decoder in 32 bits: a file of 4 GB or more (here a
// sound picture followed by a hole) reached the decoder as a short stream and ended the program in the
// decoder's assertion. The WebP reader reads the whole file with one read of a 32-bit count (of 6 GB it read
// 2 GB, after taking memory for all). Such files are refused before the library sees them; one byte less still
// opens.
TEST_F(LoadBitmapFile, FilesOfFourGigabytesAreRefusedWhereTheReaderCountsIn32Bits) {
    FIBITMAP* source = FreeImage_Allocate(64, 48, 24);
    for (unsigned y = 0; y < 48; ++y)
        for (unsigned x = 0; x < 64 * 3; ++x)
            FreeImage_GetScanLine(source, y)[x] = BYTE(x * y);
    constexpr int64_t k4G = int64_t(1) << 32;
    struct Case {
        FREE_IMAGE_FORMAT fif;
        int64_t bytes; // 0: as written
        int outcome;
    } cases[] = {
        {FIF_J2K, 0, MP_LoadOk},
        {FIF_J2K, k4G - 1, MP_LoadOk},
        {FIF_J2K, k4G, MP_LoadRefused},
        {FIF_JP2, k4G - 1, MP_LoadOk},
        {FIF_JP2, k4G, MP_LoadRefused},
        {FIF_JP2, k4G + 4096, MP_LoadRefused},
        {FIF_WEBP, 0, MP_LoadOk},
        {FIF_WEBP, k4G + (1 << 20), MP_LoadRefused},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << FreeImage_GetFormatFromFIF(c.fif) << " of " << c.bytes << " bytes");
        const QByteArray path = QFile::encodeName(dir_.path() + QString("/big%1.pic").arg(++n));
        ASSERT_TRUE(FreeImage_Save(c.fif, source, path.constData(), 0));
        if (c.bytes > 0) {
            ASSERT_TRUE(growSparse(path, c.bytes));
        }
        const auto [withPixels, without] = outcomesInChild(c.fif, path);
        EXPECT_EQ(withPixels, c.outcome);
        EXPECT_EQ(without, c.outcome);
        QFile::remove(QFile::decodeName(path));
    }
    FreeImage_Unload(source);
}

// A small sound picture followed by a hole of 64 GB: it opens as the picture it holds, and what the load keeps
// of the file is what was read, not the file's size. The load runs in a child under a watchdog; the child
// tells its outcome and how far its resident memory rose during the load.
TEST_F(LoadBitmapFile, AHugeSparseFileKeepsOnlyWhatIsRead) {
    FIBITMAP* source = FreeImage_Allocate(64, 48, 24);
    FIBITMAP* grey = FreeImage_ConvertTo8Bits(source);
    struct Case {
        FREE_IMAGE_FORMAT fif;
        const char* name;
        FIBITMAP* picture;
    } cases[] = {{FIF_PGMRAW, "s.pgm", grey}, {FIF_JPEG, "s.jpg", source}, {FIF_PNG, "s.png", source},
                 {FIF_TIFF, "s.tif", source}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = QFile::encodeName(dir_.path() + "/" + c.name);
        ASSERT_TRUE(FreeImage_Save(c.fif, c.picture, path.constData(), 0));
        ASSERT_TRUE(growSparse(path, int64_t(64) << 30));
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const long before = oktest::residentKilobytes("VmRSS:");
            MP_LoadReport report;
            try {
                if (FIBITMAP* b = MP_LoadBitmap(c.fif, path.constData(), 0, &report))
                    FreeImage_Unload(b);
            } catch (...) {
                std::abort();
            }
            const long grew = oktest::residentKilobytes("VmHWM:") - before;
            const long words[2] = {long(report.outcome), grew};
            (void)!::write(channel[1], words, sizeof words);
            ::_exit(0);
        }
        ::close(channel[1]);
        long words[2] = {-1, -1};
        pollfd p{channel[0], POLLIN, 0};
        const bool answered = ::poll(&p, 1, 20000) == 1 && ::read(channel[0], words, sizeof words) == sizeof words;
        ::close(channel[0]);
        if (!answered)
            ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(answered) << "the load did not come back";
        EXPECT_EQ(words[0], long(MP_LoadOk));
        EXPECT_LT(words[1], 64L << 10) << "kilobytes the load made resident";
        QFile::remove(QFile::decodeName(path));
    }
    FreeImage_Unload(grey);
    FreeImage_Unload(source);
}

} // namespace

namespace {

// --- sizes the checks walk ---

std::string be(uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s += char(uint8_t(v >> (8 * i)));
    return s;
}

// A 1 x 1 grey PSD whose one row is run-length coded (one literal byte), with `resources` as its image
// resources section, which claims `resourceBytes` more bytes than it holds (the file is then that much shorter
// than its sections: the rest must be written at their place).
std::string runLengthPsd(const std::string& resources = "", int64_t resourceBytes = 0) {
    std::string f = "8BPS" + be(1, 2) + std::string(6, '\0') + be(1, 2) + be(1, 4) + be(1, 4) + be(8, 2) + be(1, 2);
    f += be(0, 4);                                                           // colour mode data
    f += be(uint64_t(int64_t(resources.size()) + resourceBytes), 4) + resources; // image resources
    f += be(0, 4);                                                           // layers and masks
    f += be(1, 2) + be(2, 2) + std::string("\x00\x80", 2);                  // run-length, one row of two bytes
    return f;
}

// A 1 x 1 GIF with a two-colour table; `trailer` ends it.
std::string smallGif(bool trailer) {
    std::string f = "GIF89a";
    f += std::string("\x01\x00\x01\x00\x80\x00\x00", 7) + std::string("\x00\x00\x00\xff\xff\xff", 6);
    f += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    f += std::string("\x02\x02\x44\x01\x00", 5); // code size 2: clear, 0, end
    if (trailer)
        f += '\x3b';
    return f;
}

// A picture followed by nothing up to 100 GB (a sparse file: a few kilobytes on the disk). The checks read
// only the structure they walk (a PSD's resources' headers and rows, a GIF's blocks up to its trailer); they
// read the rest of the file into one array, which ended the program (std::bad_alloc) at this size and took a
// minute and twice the file's size in memory at 1-2 GB. A GIF whose blocks run into the zeros without a
// trailer is the library's to refuse.
TEST_F(LoadBitmapFile, AHugeSparseTailIsNotRead) {
    constexpr int64_t kTail = int64_t(100) << 30;
    constexpr int64_t kResource = 0x7FFFFFF0; // an image resource of 2 GB, nothing but its header written
    const std::string resourceHeader = "8BIM" + be(2999, 2) + std::string(2, '\0') + be(kResource, 4);
    const std::string afterResource = runLengthPsd(resourceHeader, kResource);
    const size_t resourceEnd = afterResource.find(resourceHeader) + resourceHeader.size();
    struct Case {
        const char* what;
        FREE_IMAGE_FORMAT fif;
        std::string file;
        MP_LoadOutcome outcome;
        std::string afterHole = ""; // written `kResource` bytes after the file's end
    } cases[] = {
        {"run-length PSD", FIF_PSD, runLengthPsd(), MP_LoadOk},
        {"GIF with its trailer", FIF_GIF, smallGif(true), MP_LoadOk},
        {"GIF without a trailer", FIF_GIF, smallGif(false), MP_LoadFailed},
        {"run-length PSD after an image resource of 2 GB", FIF_PSD, afterResource.substr(0, resourceEnd), MP_LoadOk,
         afterResource.substr(resourceEnd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(std::vector<uint8_t>(c.file.begin(), c.file.end()));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        if (!c.afterHole.empty()) {
            ASSERT_EQ(::pwrite(fd, c.afterHole.data(), c.afterHole.size(), off_t(c.file.size() + kResource)),
                      ssize_t(c.afterHole.size()));
        }
        ASSERT_EQ(::ftruncate(fd, kTail), 0) << "the temporary folder takes no sparse file this large";
        ::close(fd);
        const auto [withPixels, without] = outcomesInChild(c.fif, QFile::encodeName(path));
        EXPECT_EQ(withPixels, int(c.outcome));
        EXPECT_EQ(without, int(c.outcome));
    }
}

// A header longer than a megabyte (an OpenEXR preview 700 pixels wide) is read to its declared end.
TEST_F(LoadBitmapFile, ALongOpenExrHeaderIsReadToItsEnd) {
    const std::string preview = le32(700) + le32(400) + std::string(700 * 400 * 4, '\x7f');
    struct Case {
        const char* what;
        std::string file;
        int outcome;
    } cases[] = {
        {"a preview of 700 x 400", exrFile(2, 2, exrAttribute("preview", "preview", preview)), MP_LoadOk},
        {"a preview of 700 x 400 and a second attribute after it",
         exrFile(2, 2, exrAttribute("preview", "preview", preview) + exrAttribute("owner", "string", "me")),
         MP_LoadOk},
        {"a preview one byte longer than its size",
         exrFile(2, 2, exrAttribute("preview", "preview", preview + "x")), MP_LoadRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(c.file.begin(), c.file.end())));
        const auto [withPixels, without] = outcomesInChild(FIF_EXR, path);
        EXPECT_EQ(withPixels, c.outcome);
        EXPECT_EQ(without, c.outcome);
    }
}

// A float map's header may carry comments before its sizes, as the library's reader skips them; before the
// scale the reader takes the rest of the line, so a comment there is refused by both. Comments may make a
// header longer than the kilobyte the check reads first.
TEST_F(LoadBitmapFile, CommentsInAFloatMapHeaderAreSkippedAsTheReaderSkipsThem) {
    const std::string longComment = "# " + std::string(3000, 'c') + "\n";
    struct Case {
        FREE_IMAGE_FORMAT fif;
        std::string header;
        size_t dataBytes;
        bool opens;
    } cases[] = {
        {FIF_PFM, "PF\n# written by a tool\n2 1\n-1.0\n", 2 * 3 * 4, true},
        {FIF_PFM, "PF\n#\n# two lines\n2 1\n-1.0\n", 2 * 3 * 4, true},
        {FIF_PFM, "PF 2 # the width\n1\n-1.0\n", 2 * 3 * 4, true},
        {FIF_PFM, "PF\n2 1\n# before the scale\n-1.0\n", 2 * 3 * 4, false},
        {FIF_PFM, "PF\n" + longComment + "2 1\n-1.0\n", 2 * 3 * 4, true},
        {FIF_PGMRAW, "P5\n" + longComment + "2 1\n255\n", 2, true},
        {FIF_PGMRAW, "P5\n# " + std::string(2 << 20, 'c') + "\n2 1\n255\n", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.substr(0, 40));
        std::vector<uint8_t> bytes(c.header.begin(), c.header.end());
        bytes.insert(bytes.end(), c.dataBytes, 0);
        const QByteArray path = QFile::encodeName(write(bytes));
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmap(c.fif, path.constData(), 0, &report);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(report.outcome, c.opens ? MP_LoadOk : MP_LoadRefused);
        EXPECT_EQ(b != nullptr, c.opens);
        if (!b)
            continue;
        EXPECT_FALSE(report.damaged);
        EXPECT_EQ(FreeImage_GetWidth(b), 2u);
        EXPECT_EQ(FreeImage_GetHeight(b), 1u);
        FreeImage_Unload(b);
    }
}

// --- Photoshop image resources ---

// A Photoshop image resource: signature, id, an empty name, the size and the data (padded to even).
std::string photoshopResource(unsigned id, const std::string& data, const char* signature = "8BIM") {
    std::string r = std::string(signature) + be(id, 2) + std::string(2, '\0') + be(data.size(), 4) + data;
    if (data.size() % 2)
        r += '\0';
    return r;
}

// A 16 x 16 JPEG as the library writes it, its frame changed to claim `w` x `h` (0: as written), and
// `stray` bytes put between its start and its first segment.
std::string jpegClaiming(unsigned w, unsigned h, const std::string& stray = "") {
    FIBITMAP* small = FreeImage_Allocate(16, 16, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    EXPECT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, small, memory, JPEG_DEFAULT));
    BYTE* data = nullptr;
    DWORD bytes = 0;
    FreeImage_AcquireMemory(memory, &data, &bytes);
    std::string jpeg(reinterpret_cast<const char*>(data), bytes);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(small);
    const size_t frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    if (w) {
        jpeg.replace(frame + 5, 2, be(h, 2));
        jpeg.replace(frame + 7, 2, be(w, 2));
    }
    return jpeg.insert(2, stray);
}

// A thumbnail resource (id 1036) of 16 x 16 pixels holding `pixels` after the 28-byte header, which names
// `kind` (1: a JPEG, 0: rows of `rowBytes` bytes, `bits` bits a pixel).
std::string thumbnailResource(const std::string& pixels, unsigned kind = 1, unsigned bits = 24,
                              unsigned rowBytes = 48) {
    const std::string header = be(kind, 4) + be(16, 4) + be(16, 4) + be(rowBytes, 4) + be(768, 4) +
                               be(pixels.size(), 4) + be(bits, 2) + be(1, 2);
    return photoshopResource(1036, header + pixels);
}

// An 8 x 8 grey TIFF whose first directory holds `resources` as its Photoshop resources (field 34377, bytes).
std::string tiffWithPhotoshopResources(const std::string& resources) {
    std::string f = "II*";
    f += '\0';
    putLe(f, 8 + 64, 4);
    for (int i = 0; i < 64; ++i)
        f += char(i * 4);
    const size_t directoryAt = f.size();
    std::vector<uint32_t> block(resources.begin(), resources.end());
    for (uint32_t& b : block)
        b &= 0xFF;
    return f + tiffDirectory({{256, 4, {8}},
                              {257, 4, {8}},
                              {258, 3, {8}},
                              {259, 3, {1}},
                              {262, 3, {1}},
                              {273, 4, {8}},
                              {277, 3, {1}},
                              {278, 4, {8}},
                              {279, 4, {64}},
                              {34377, 7, block}},
                             directoryAt, 0);
}

// The library's readers decode the JPEG thumbnail among a picture's Photoshop resources with every load, also
// one without pixels, at whatever size its frame names: a 748-byte TIFF (8 x 8) whose thumbnail claimed
// 20000 x 10000 took 10 s and 1.35 GB for each read. A thumbnail resource whose frame claims more than 4096 x
// 4096, or lies elsewhere than where the reader's own walk through the resources finds it (here inside the
// bytes of a resolution record, which the reader reads as 16 bytes whatever its size), is hidden from the
// reader, in a TIFF as in a PSD; the picture opens without it. A sound thumbnail stays.
TEST_F(LoadBitmapFile, PhotoshopThumbnailsAreBoundOnEveryRead) {
    const std::string sound = thumbnailResource(jpegClaiming(0, 0));
    const std::string huge = thumbnailResource(jpegClaiming(5000, 4000));
    const std::string resolution = be(72, 2) + be(1, 4) + be(1, 2) + be(72, 2) + be(1, 4) + be(1, 2);
    struct Case {
        const char* what;
        FREE_IMAGE_FORMAT fif;
        std::string file;
        unsigned thumbnailWidth; // 0: none
    } cases[] = {
        {"TIFF, a sound thumbnail", FIF_TIFF, tiffWithPhotoshopResources(sound), 16},
        {"TIFF, a thumbnail claiming 5000 x 4000", FIF_TIFF, tiffWithPhotoshopResources(huge), 0},
        {"TIFF, the claim behind stray bytes", FIF_TIFF,
         tiffWithPhotoshopResources(thumbnailResource(jpegClaiming(5000, 4000, std::string("\0\x12", 2)))), 0},
        {"TIFF, the claim after other resources", FIF_TIFF,
         tiffWithPhotoshopResources(photoshopResource(1005, resolution) + photoshopResource(1060, "<x/>") + huge),
         0},
        {"PSD, a sound thumbnail", FIF_PSD, runLengthPsd(sound), 16},
        {"PSD, a thumbnail claiming 5000 x 4000", FIF_PSD, runLengthPsd(huge), 0},
        {"PSD, the claim behind stray bytes", FIF_PSD,
         runLengthPsd(thumbnailResource(jpegClaiming(5000, 4000, std::string("\0\x12", 2)))), 0},
        {"PSD, the claim inside a resolution record", FIF_PSD,
         runLengthPsd(photoshopResource(1005, resolution + huge)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(c.file.begin(), c.file.end())));
        for (int flags : {0, FIF_LOAD_NOPIXELS}) {
            MP_LoadReport report;
            testing::internal::CaptureStdout();
            FIBITMAP* b = MP_LoadBitmap(c.fif, path.constData(), flags, &report);
            testing::internal::GetCapturedStdout();
            ASSERT_NE(b, nullptr) << flags;
            EXPECT_EQ(report.outcome, MP_LoadOk);
            EXPECT_EQ(FreeImage_GetWidth(b), c.fif == FIF_TIFF ? 8u : 1u);
            FIBITMAP* thumbnail = FreeImage_GetThumbnail(b);
            EXPECT_EQ(thumbnail ? FreeImage_GetWidth(thumbnail) : 0u, c.thumbnailWidth) << flags;
            FreeImage_Unload(b);
        }
    }
}

// The other kind of thumbnail the reader copies row by row with its header's sizes as they stand, into a
// picture of the bits it names: 17 bits a pixel, or rows of 8 bytes for 16 pixels of 24 bits, wrote and read
// past the reader's buffers. Such a thumbnail is hidden from the reader.
TEST_F(LoadBitmapFile, RawPhotoshopThumbnailsAreHidden) {
    const std::string rows(768, '\x40');
    const std::string odd = thumbnailResource(rows, 0, 17), narrow = thumbnailResource(rows, 0, 24, 8);
    struct Case {
        const char* what;
        FREE_IMAGE_FORMAT fif;
        std::string file;
    } cases[] = {
        {"PSD, 17 bits a pixel", FIF_PSD, runLengthPsd(odd)},
        {"PSD, rows narrower than the pixels", FIF_PSD, runLengthPsd(narrow)},
        {"TIFF, 17 bits a pixel", FIF_TIFF, tiffWithPhotoshopResources(odd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(c.file.begin(), c.file.end())));
        const auto [withPixels, without] = outcomesInChild(c.fif, path);
        EXPECT_EQ(withPixels, int(MP_LoadOk));
        EXPECT_EQ(without, int(MP_LoadOk));
    }
}

// The reader takes a resource's header (id, name, size) and a thumbnail's own 28-byte header from what is
// left of the Photoshop block, leaving the rest of their fields as they were, and goes on by the id it has:
// a thumbnail cut off in its header at the block's end was allocated at a size from stray memory (with a
// sanitizer: out of memory for 16 EB). What is there of such a header reaches the reader as zeros. (The
// reader's use of a stray name length or size once the id is unknown shows only under valgrind.)
TEST_F(LoadBitmapFile, PhotoshopResourcesCutOffInTheirHeaderAreHidden) {
    const std::string before = photoshopResource(1060, "<x/>");
    const std::string thumbnail = "8BIM" + be(1036, 2);
    const std::string iptc = "8BIM" + be(1028, 2);
    struct Case {
        const char* what;
        std::string resources;
    } cases[] = {
        {"the thumbnail's id at the end", before + thumbnail},
        {"its name at the end", before + thumbnail + std::string(2, '\0')},
        {"its size cut off", before + thumbnail + std::string(4, '\0')},
        {"an IPTC block's id at the end", before + iptc},
        {"an IPTC block's size cut off", before + iptc + std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = tiffWithPhotoshopResources(c.resources);
        const QByteArray path = QFile::encodeName(write(std::vector<uint8_t>(file.begin(), file.end())));
        const auto [withPixels, without] = outcomesInChild(FIF_TIFF, path);
        EXPECT_EQ(withPixels, int(MP_LoadOk));
        EXPECT_EQ(without, int(MP_LoadOk));
    }
}


} // namespace
