// The image writer: the nine formats read back, the JPEG flags, crop and aspect, the subtitle mask with
// shadow and band, the master's metadata and program tags, the mended faults and the exposure writer.
#include "engine/image/mp_load.h"
#include "model/test_exposure_support.h"
#include "support/acting_user.h"
#include "pipeline/ImageWriter.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using oktest::ModelProgressRecorder;

// Writes small synthetic pictures with writeImageFile and writeExposureFile, reads them back
// through FreeImage or as raw bytes, and compares pixels, tags, sizes and progress messages with
// values worked out here. The fixture's write() wraps the usual call and keeps the console text; a
// ModelProgressRecorder created before it collects the messages. Bitmaps are owned by a unique_ptr
// that unloads them, so a check that leaves a test early does not leak. FreeImage keeps the bottom
// row first, which pixelOf turns round. Allocation hook and subtitle painter are global and are
// put back by whoever set them.
struct BitmapDeleter {
    void operator()(FIBITMAP* b) const {
        if (b)
            FreeImage_Unload(b);
    }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The file read back by the library; a float map through the program's loader, which puts its rows the right way
// round (the library alone reads them upside down).
Bitmap load(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // The format is taken from the file's content, so a picture written in the wrong format under
    // the right name is noticed by the checks on its type.
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
    // An unreadable or missing file ends here too; callers get an empty pointer and have to check
    // it before use.
    if (fif == FIF_UNKNOWN)
        return Bitmap();
    if (fif == FIF_PFM)
        return Bitmap(MP_LoadBitmap(fif, name.constData(), 0));
    return Bitmap(FreeImage_Load(fif, name.constData(), 0));
}

// Columns step by 1021, rows by 1301 and channels by 7, modulo 65536, so a shifted, mirrored or
// transposed picture gives other values. Pixel (1, 0) starts with 1021, pixel (0, 1) with 1301,
// and its third channel is 1315.
std::vector<quint16> gradient(int w, int h) {
    std::vector<quint16> px(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                px[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
                    static_cast<quint16>((x * 1021 + y * 1301 + c * 7) % 65536);
    return px;
}

// Engine-image pixel (x, y) of channel c, read from the file's bitmap (bottom row first).
template <typename T>
const T* pixelOf(FIBITMAP* b, int x, int y, int bytesPerPixel) {
    const int h = static_cast<int>(FreeImage_GetHeight(b));
    return reinterpret_cast<const T*>(FreeImage_GetScanLine(b, h - 1 - y) + x * bytesPerPixel);
}

QByteArray bytesOfFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks for an error line: a message of kind 2 on step 4 whose text matches exactly.
bool hasKind2(const ModelProgressRecorder& rec, const QString& text) {
    for (const auto& m : rec.messages)
        if (m.step == 4 && m.kind == 2 && m.text == text)
            return true;
    return false;
}

class WriterTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works with
    // a folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString file(const QString& name) const { return dir_.path() + "/" + name; }
    void write(const QString& name, std::vector<quint16>& px, int w, int h, const QString& master = QString(),
               const CropData* crop = nullptr, unsigned quality = 100) {
        testing::internal::CaptureStdout();
        // The fixed false marks the picture as no series result; the test for that case calls the
        // writer directly.
        writeImageFile(file(name), px.data(), quality, false, w, h, master, crop);
        console_ = testing::internal::GetCapturedStdout();
    }
    QTemporaryDir dir_;
    std::string console_;
};

// One picture goes through all nine endings. For each, the type, depth and size are checked first,
// because the pixel access below depends on them, and then the pixels as exactly as the format
// allows.
TEST_F(WriterTest, EveryEndingReadsBackInItsFormatTopRowFirst) {
    const int w = 64, h = 48;
    auto px = gradient(w, h);
    // The float formats hold linear values: a stored sample is v / 65535 raised to the program's
    // gamma.
    const float gamma = MP_UI_GetGamma();
    struct Case {
        const char* name;
        const char* readName;
        FREE_IMAGE_TYPE type;
        unsigned bpp;
        double tolerance; // float formats: relative precision of the format
    };
    // The ending chooses depth as well as container: .tif has 8 bits with an alpha channel, .tiff
    // has 16 bits without one. Only .tif32 changes the name, and b.tif32 is read back as b.tif so
    // that it does not overwrite a.tif. The tolerances follow the formats: a shared exponent with
    // 8-bit mantissas for .hdr, half floats for .exr.
    const Case cases[] = {
        {"a.tif", "a.tif", FIT_BITMAP, 32, 0},      {"a.jpg", "a.jpg", FIT_BITMAP, 24, 0},
        {"a.tiff", "a.tiff", FIT_RGB16, 48, 0},     {"a.png", "a.png", FIT_RGB16, 48, 0},
        {"a.jp2", "a.jp2", FIT_RGB16, 48, 0},       {"a.hdr", "a.hdr", FIT_RGBF, 96, 0.01},
        {"a.exr", "a.exr", FIT_RGBF, 96, 0.002},    {"b.tif32", "b.tif", FIT_RGBF, 96, 1e-6},
        {"a.pfm", "a.pfm", FIT_RGBF, 96, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelProgressRecorder rec;
        write(c.name, px, w, h);
        // The ending .tif32 is only a request and must not appear on disk.
        EXPECT_FALSE(QFileInfo::exists(file("b.tif32")));
        Bitmap b = load(file(c.readName));
        ASSERT_TRUE(b);
        ASSERT_EQ(FreeImage_GetImageType(b.get()), c.type);
        ASSERT_EQ(FreeImage_GetBPP(b.get()), c.bpp);
        ASSERT_EQ(FreeImage_GetWidth(b.get()), unsigned(w));
        ASSERT_EQ(FreeImage_GetHeight(b.get()), unsigned(h));
        const std::string n = c.name;
        double jpegError = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const quint16* v = &px[(static_cast<std::size_t>(y) * w + x) * 3];
                if (n == "a.tif") {
                    const BYTE* p = pixelOf<BYTE>(b.get(), x, y, 4);
                    // The 8-bit value is the upper byte, cut and not rounded: 1021 gives 3,
                    // although it is closer to 4.
                    ASSERT_EQ(p[FI_RGBA_RED], v[0] >> 8);
                    ASSERT_EQ(p[FI_RGBA_GREEN], v[1] >> 8);
                    ASSERT_EQ(p[FI_RGBA_BLUE], v[2] >> 8);
                    ASSERT_EQ(p[FI_RGBA_ALPHA], 255);
                } else if (n == "a.jpg") {
                    const BYTE* p = pixelOf<BYTE>(b.get(), x, y, 3);
                    // JPEG loses detail, so single pixels are not held to a value; the red error
                    // is summed and judged as a mean.
                    jpegError += std::fabs(double(p[FI_RGBA_RED]) - (v[0] >> 8));
                } else if (c.type == FIT_RGB16 && n != "a.jp2") {
                    const FIRGB16* p = pixelOf<FIRGB16>(b.get(), x, y, 6);
                    ASSERT_EQ(p->red, v[0]);
                    ASSERT_EQ(p->green, v[1]);
                    ASSERT_EQ(p->blue, v[2]);
                } else if (c.type == FIT_RGBF) {
                    const FIRGBF* p = pixelOf<FIRGBF>(b.get(), x, y, 12);
                    const float got[3] = {p->red, p->green, p->blue};
                    for (int ch = 0; ch < 3; ++ch) {
                        const double want = std::pow(v[ch] / 65535.0, double(gamma));
                        // The relative part covers the format's precision, and the added 1e-6
                        // keeps the bound above zero where the wanted value is 0.
                        ASSERT_NEAR(got[ch], want, c.tolerance * want + 1e-6) << x << "," << y;
                    }
                }
            }
        if (n == "a.jpg") { // at superb quality the picture survives with a small mean error
            EXPECT_LT(jpegError / (w * h), 4.0);
        }
        // A successful write ends with the success line at value 1, so at least one message has to
        // come before it.
        ASSERT_GE(rec.messages.size(), 2u);
        const auto& last = rec.messages.back();
        EXPECT_EQ(last.text, QString("Speichern erfolgreich"));
        EXPECT_EQ(last.kind, 0);
        EXPECT_FLOAT_EQ(last.value, 1.0f);
    }
}

// A float map keeps its picture bottom row first, as little-endian floats after a header with a negative
// scale: the stored rows, read straight from the bytes, are the picture's rows from the bottom up.
TEST_F(WriterTest, FloatMapStoresTheBottomRowFirst) {
    // Width and height differ, and are small enough to make the whole file 240 bytes of samples
    // after the header.
    const int w = 5, h = 4;
    auto px = gradient(w, h);
    const float gamma = MP_UI_GetGamma();
    write("rows.pfm", px, w, h);
    const QByteArray d = bytesOfFile(file("rows.pfm"));
    // The header is three text lines. The split may also cut through sample bytes, which can
    // contain a line break, so only the first three pieces are used.
    const QList<QByteArray> header = d.left(64).split('\n');
    ASSERT_GE(header.size(), 4);
    EXPECT_EQ(header[0], QByteArray("PF"));
    EXPECT_EQ(header[1].simplified(), QByteArray("5 4"));
    EXPECT_LT(header[2].toDouble(), 0.0); // little-endian
    // The three line breaks removed by split() are added back to find the first sample.
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    ASSERT_EQ(d.size(), start + qsizetype(w) * h * 3 * 4);
    for (int stored = 0; stored < h; ++stored) {
        // The first stored row is the picture's row 3, the last stored one is row 0.
        const int y = h - 1 - stored;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                float got = 0;
                // The sample offset depends on the header's length and need not be aligned for a
                // float, so the bytes are copied instead of read through a cast.
                std::memcpy(&got, d.constData() + start + ((qsizetype(stored) * w + x) * 3 + c) * 4, 4);
                const double want = std::pow(px[(static_cast<std::size_t>(y) * w + x) * 3 + c] / 65535.0,
                                             double(gamma));
                ASSERT_NEAR(got, want, 1e-6 * want + 1e-6) << "stored row " << stored << ", x " << x;
            }
    }
}

// The first value of a short tag in the first directory of a TIFF file, read from the raw bytes; -1 when
// absent.
int tiffShortTag(const QString& path, quint16 wanted) {
    const QByteArray d = bytesOfFile(path);
    // A TIFF starts with eight bytes: the byte order "II" or "MM", a magic number and the offset
    // of the first directory. Shorter files and other starts count as "tag absent".
    if (d.size() < 8 || (d.left(2) != "II" && d.left(2) != "MM"))
        return -1;
    const bool little = d[0] == 'I';
    const auto u16 = [&](qint64 at) -> quint32 {
        const auto* b = reinterpret_cast<const uchar*>(d.constData() + at);
        return little ? quint32(b[0] | b[1] << 8) : quint32(b[0] << 8 | b[1]);
    };
    const auto u32 = [&](qint64 at) -> quint32 {
        // The 32-bit value is put together from two 16-bit reads, low half first for "II" and high
        // half first for "MM".
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    const qint64 ifd = u32(4);
    // The entry count needs two bytes at the offset, which a damaged or truncated file may not
    // have.
    if (ifd + 2 > d.size())
        return -1;
    const qint64 count = u16(ifd);
    // Entries are 12 bytes long and follow the two-byte count. The second condition stops before
    // an entry that would run past the end of the data.
    for (qint64 i = 0; i < count && ifd + 2 + (i + 1) * 12 <= d.size(); ++i) {
        const qint64 e = ifd + 2 + i * 12;
        // A tag stored with another type than SHORT is passed over, since its value would have to
        // be read with another width.
        if (u16(e) != wanted || u16(e + 2) != 3) // SHORT
            continue;
        // Up to two values sit in the entry itself, more at the offset it holds; the first value is returned.
        const qint64 at = u32(e + 4) <= 2 ? e + 8 : qint64(u32(e + 8));
        return at + 2 <= d.size() ? int(u16(at)) : -1;
    }
    return -1;
}

TEST_F(WriterTest, TiffCompressionAndSampleFormatFollowTheEnding) {
    auto px = gradient(16, 12);
    struct Case {
        const char* name;
        const char* written;
        int compression;  // 1 none, 5 LZW
        int sampleFormat; // 1 unsigned integer (also when absent), 3 IEEE float
    } cases[] = {{"c.tif", "c.tif", 1, 1}, {"c.tiff", "c.tiff", 1, 1}, {"f.tif32", "f.tif", 5, 3}};
    for (const Case& c : cases) {
        write(c.name, px, 16, 12);
        // The tags are read from the raw bytes because the loaded bitmap no longer tells how the
        // file was compressed.
        EXPECT_EQ(tiffShortTag(file(c.written), 259), c.compression) << c.name;
        // An absent sample format counts as unsigned integer, which is TIFF's default.
        const int format = tiffShortTag(file(c.written), 339);
        EXPECT_EQ(format == -1 ? 1 : format, c.sampleFormat) << c.name;
    }
}

// The 8- and 16-bit conversions report about 20 times: after every row that is a multiple of
// height / 20 + 1, with the share of rows done times 0.5, all before the announcement at 0.5.
TEST_F(WriterTest, ConversionReportsProgressAboutTwentyTimes) {
    // For 1000 rows the step is 1000 / 20 + 1 = 51, and the rows 0, 51, ... 969 make 20 reports.
    // For 48 rows the step is 3 and the rows 0 to 45 make 16.
    struct Case {
        const char* name;
        int height;
        std::size_t reports;
    } cases[] = {{"p.tif", 1000, 20}, {"p.jpg", 1000, 20}, {"p.tiff", 1000, 20}, {"p.png", 48, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto px = gradient(4, c.height);
        ModelProgressRecorder rec;
        write(c.name, px, 4, c.height);
        std::vector<float> values;
        // Conversion reports carry no text, so the first message with a text marks the end of
        // them. Reports arriving after it would be missing from the count.
        for (const auto& m : rec.messages) {
            if (!m.text.isEmpty())
                break; // the announcement
            EXPECT_EQ(m.step, 4);
            values.push_back(m.value);
        }
        ASSERT_EQ(values.size(), c.reports);
        const int every = c.height / 20 + 1;
        // With 1000 rows the second report is 51 / 1000 * 0.5 = 0.0255 and the last is 969 / 1000
        // * 0.5 = 0.4845, still below the announcement.
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_FLOAT_EQ(values[i], float(int(i) * every) / float(c.height) * 0.5f) << i;
    }
}

TEST_F(WriterTest, AnnouncesSixteenBitTiffOnStepFour) {
    auto px = gradient(8, 8);
    ModelProgressRecorder rec;
    write("x.tiff", px, 8, 8);
    // The loop checks only messages that match, so it would pass silently if there were none; the
    // flag closes that gap.
    bool found = false;
    for (const auto& m : rec.messages)
        if (m.text == file("x.tiff") + " wird als 16-Bit .tiff gespeichert.") {
            found = true;
            EXPECT_EQ(m.step, 4);
            EXPECT_EQ(m.kind, 0);
            EXPECT_FLOAT_EQ(m.value, 0.5f);
        }
    EXPECT_TRUE(found);
}

// Between the ends the quality goes unchanged into the low byte: 98 is 0x62 and 1 is 0x01. Both 0
// and 100 give 0x80 instead. The bit 0x20000 is set in all four cases.
TEST(WriterFlags, JpegQualityToSaveFlags) {
    EXPECT_EQ(jpegSaveFlags(100), 0x20080);
    EXPECT_EQ(jpegSaveFlags(98), 0x20062);
    EXPECT_EQ(jpegSaveFlags(0), 0x20080);
    EXPECT_EQ(jpegSaveFlags(1), 0x20001);
}

// Endings are compared with case and in full: .TIF is not .tif and .jpeg is not .jpg. The message
// names the file and lists what would be accepted.
TEST_F(WriterTest, UnknownEndingsGiveTheFileErrorAndWriteNothing) {
    auto px = gradient(8, 8);
    for (const char* name : {"x.TIF", "x.jpeg", "x"}) {
        SCOPED_TRACE(name);
        ModelProgressRecorder rec;
        write(name, px, 8, 8);
        EXPECT_TRUE(hasKind2(rec, "Dateifehler: " + file(name) +
                                      " konnte nicht erstellt werden: Bilder werden nur als .tif, .jpg, .tiff, .png, "
                                      ".jp2, .hdr, .exr, .tif32 und .pfm gespeichert"));
        EXPECT_FALSE(QFileInfo::exists(file(name)));
    }
    // Hidden files are included, so a temporary file left over from the refused writes would be
    // found.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(WriterTest, Tif32ChangesOnlyTheFinalEnding) {
    // The folder's own name contains the ending. Replacing all occurrences would aim at
    // out.tif/x.tif, in a folder that does not exist.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("out.tif32"));
    auto px = gradient(8, 8);
    ModelProgressRecorder rec;
    write("out.tif32/x.tif32", px, 8, 8);
    EXPECT_TRUE(QFileInfo(file("out.tif32/x.tif")).isFile());
    EXPECT_EQ(rec.messages.back().text, QString("Speichern erfolgreich"));
}

// The writer does not create folders. The message has to name the missing folder as well as the
// file.
TEST_F(WriterTest, MissingFolderIsAFileErrorNotSuccess) {
    auto px = gradient(8, 8);
    ModelProgressRecorder rec;
    write("nofolder/x.png", px, 8, 8);
    EXPECT_TRUE(hasKind2(rec, "Dateifehler: " + file("nofolder/x.png") +
                                  " konnte nicht erstellt werden: es gibt keinen Ordner „" + file("nofolder") + "“"));
}

TEST_F(WriterTest, EmptyPictureIsRefusedAsNoPicture) {
    // The pixel pointer is valid and only the size is zero, so it is the size that has to lead to
    // the refusal.
    quint16 dummy[3] = {0, 0, 0};
    ModelProgressRecorder rec;
    testing::internal::CaptureStdout();
    writeImageFile(file("e.png"), dummy, 100, false, 0, 0, QString(), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(hasKind2(rec, "Kein Bild zum Speichern vorhanden."));
    EXPECT_FALSE(QFileInfo::exists(file("e.png")));
}

// --- crop ------------------------------------------------------------------------------------------------

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(WriterTest, FullFrameCropEqualsNoCropAndZeroWidthWritesTheWhole) {
    auto px = gradient(40, 30);
    write("plain.png", px, 40, 30);
    // A default CropData covers the full frame without an aspect, so it must not change a single
    // byte of the output.
    CropData full;
    write("full.png", px, 40, 30, QString(), &full);
    EXPECT_EQ(bytesOf(file("plain.png")), bytesOf(file("full.png")));

    CropData zero;
    // The frame is given as left, top, right, bottom. Left and right are both 0.5, which leaves no
    // columns, and the writer falls back to the whole picture without an error message.
    zero.frame = {0.5f, 0.0f, 0.5f, 1.0f};
    ModelProgressRecorder rec;
    write("zero.png", px, 40, 30, QString(), &zero);
    EXPECT_EQ(bytesOf(file("plain.png")), bytesOf(file("zero.png")));
    for (const auto& m : rec.messages)
        EXPECT_NE(m.kind, 2) << m.text.toStdString();
}

// An aspect of 1 on 400 x 300 keeps the height and takes 300 columns from the middle, so (400 -
// 300) / 2 = 50 columns are cut on the left.
TEST_F(WriterTest, SquareAspectGivesTheCentredSquare) {
    const int w = 400, h = 300;
    auto px = gradient(w, h);
    CropData crop;
    crop.fAspect = 1.0f;
    write("sq.tiff", px, w, h, QString(), &crop);
    Bitmap b = load(file("sq.tiff"));
    ASSERT_TRUE(b);
    ASSERT_EQ(FreeImage_GetWidth(b.get()), 300u);
    ASSERT_EQ(FreeImage_GetHeight(b.get()), 300u);
    for (int y : {0, 150, 299})
        for (int x : {0, 299}) {
            const FIRGB16* p = pixelOf<FIRGB16>(b.get(), x, y, 6);
            // Output column x is picture column x + 50, and rows are not shifted; the sampled rows
            // and columns include the corners of the square.
            EXPECT_EQ(p->red, px[(static_cast<std::size_t>(y) * w + x + 50) * 3]);
        }
}

// Frames and aspects no control would give must still end in a valid size. Not-a-number leaves the
// whole picture, a frame beyond the edges is held to them, and an aspect that would leave no rows
// or columns is dropped. The last case is an ordinary one: 40 columns at aspect 2 give 20 rows.
TEST_F(WriterTest, OddFramesAndAspectsStayInsideThePicture) {
    const int w = 40, h = 30;
    auto px = gradient(w, h);
    const float nan = std::nanf("");
    struct Case {
        CropFrame frame;
        float aspect;
        unsigned wantW, wantH;
    } cases[] = {
        {{nan, nan, nan, nan}, -1.0f, 40, 30},
        {{-2.0f, -1.0f, 5.0f, 9.0f}, -1.0f, 40, 30},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 1e30f, 40, 30}, // zero rows high: the crop is dropped
        {{0.0f, 0.0f, 1.0f, 1.0f}, 1e-30f, 40, 30},
        {{0.0f, 0.0f, 1.0f, 1.0f}, nan, 40, 30},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 2.0f, 40, 20},
    };
    for (const Case& c : cases) {
        CropData crop;
        crop.frame = c.frame;
        crop.fAspect = c.aspect;
        write("odd.tiff", px, w, h, QString(), &crop);
        Bitmap b = load(file("odd.tiff"));
        ASSERT_TRUE(b);
        EXPECT_EQ(FreeImage_GetWidth(b.get()), c.wantW) << c.aspect;
        EXPECT_EQ(FreeImage_GetHeight(b.get()), c.wantH) << c.aspect;
        // The cases share one file name, so it is removed; otherwise a write that failed would be
        // judged by the picture of the case before.
        QFile::remove(file("odd.tiff"));
    }
}

TEST_F(WriterTest, RefusedCropBuffersGiveTheMemoryLineAndNoFile) {
    auto px = gradient(20, 20);
    CropData crop;
    crop.frame = {0.25f, 0.25f, 0.75f, 0.75f};
    // The hook refuses any buffer, whatever its size. It is global, so the previous one is kept
    // and put back right after the write.
    const auto previous = setCropAllocationHook([](std::size_t) { return false; });
    ModelProgressRecorder rec;
    write("c.png", px, 20, 20, QString(), &crop);
    setCropAllocationHook(previous);
    EXPECT_TRUE(hasKind2(rec, "Nicht genug Arbeitsspeicher für den Bildbeschnitt verfügbar."));
    EXPECT_FALSE(QFileInfo::exists(file("c.png")));
}

TEST_F(WriterTest, SeriesResultWithCropWritesTheCropSizeAsExr) {
    auto px = gradient(40, 30);
    CropData crop;
    crop.frame = {0.0f, 0.0f, 0.5f, 0.5f};
    testing::internal::CaptureStdout();
    // The writer is called directly because write() passes false for the series result. Half of 40
    // x 30 in both directions gives 20 x 15.
    writeImageFile(file("s.exr"), px.data(), 100, true, 40, 30, QString(), &crop);
    testing::internal::GetCapturedStdout();
    Bitmap b = load(file("s.exr"));
    ASSERT_TRUE(b);
    EXPECT_EQ(FreeImage_GetWidth(b.get()), 20u);
    EXPECT_EQ(FreeImage_GetHeight(b.get()), 15u);
}

// --- subtitle --------------------------------------------------------------------------------------------

// Paints white blocks: one block of the given rectangle in fractions of the canvas.
class BlockPainter : public ISubtitlePainter {
  public:
    // The painter is in use from construction to destruction, so its place in a test decides which
    // of the writes draw a subtitle.
    explicit BlockPainter(QRectF block) : block_(block) { previous_ = installSubtitlePainter(this); }
    ~BlockPainter() override { installSubtitlePainter(previous_); }
    void paintSubtitle(QPainter* painter, const CropData&) override {
        // The size is read from the device and not from the crop, so the block covers the same
        // share of the picture when the canvas is smaller than the output.
        const QSize s(painter->device()->width(), painter->device()->height());
        painter->fillRect(QRectF(block_.x() * s.width(), block_.y() * s.height(), block_.width() * s.width(),
                                 block_.height() * s.height()),
                          Qt::white);
    }

  private:
    QRectF block_;
    ISubtitlePainter* previous_ = nullptr;
};

std::vector<quint16> flat(int w, int h, quint16 v) { return std::vector<quint16>(std::size_t(w) * h * 3, v); }

// Works only for bitmaps with three 16-bit channels, where a pixel takes 6 bytes.
quint16 red16(FIBITMAP* b, int x, int y) { return pixelOf<FIRGB16>(b, x, y, 6)->red; }

TEST_F(WriterTest, SubtitleBlendsTextAndShadowsAndBandsAround) {
    const int w = 100, h = 60;
    const quint16 v = 30000;
    auto px = flat(w, h, v);
    BlockPainter painter(QRectF(0.4, 0.5, 0.2, 0.2)); // x 40..59, y 30..41
    CropData crop;
    crop.strText = "Text";
    // The first write has text and shadow only; the same crop is then written again with the band,
    // so the two differ in nothing else.
    write("t.tiff", px, w, h, QString(), &crop);
    crop.bBackground = true;
    write("band.tiff", px, w, h, QString(), &crop);
    Bitmap t = load(file("t.tiff")), band = load(file("band.tiff"));
    ASSERT_TRUE(t && band);
    // The weights 76 and 180 add up to 256, so the shift by 8 divides by their sum. For 30000 this
    // gives (2280000 + 11796300) >> 8 = 54985.
    const quint16 text = quint16((v * 76u + 65535u * 180u) >> 8);
    EXPECT_EQ(red16(t.get(), 50, 35), text);
    EXPECT_LT(red16(t.get(), 37, 35), v);  // three pixels left of the text: shadow
    EXPECT_EQ(red16(t.get(), 10, 10), v);  // far away: unchanged
    EXPECT_EQ(red16(t.get(), 50, 5), v);
    // Shadow and band add up: a pixel beside the text is darkened in both files and more so in the
    // one with the band.
    EXPECT_LT(red16(band.get(), 38, 35), red16(t.get(), 38, 35)); // inside the band box: darker still
    EXPECT_EQ(red16(band.get(), 10, 10), v);
}

TEST_F(WriterTest, BlackCanvasGivesThePlainCrop) {
    auto px = gradient(50, 40);
    CropData crop;
    crop.frame = {0.1f, 0.1f, 0.9f, 0.9f};
    write("plain.tiff", px, 50, 40, QString(), &crop);
    // The block is empty, so nothing is painted although a text and a band are asked for. With no
    // text pixels found, neither shadow nor band may appear and the files must be equal. The plain
    // file is written before this painter is installed.
    BlockPainter painter(QRectF(0, 0, 0, 0));
    crop.strText = "Text";
    crop.bBackground = true;
    write("text.tiff", px, 50, 40, QString(), &crop);
    EXPECT_EQ(bytesOf(file("plain.tiff")), bytesOf(file("text.tiff")));
}

TEST_F(WriterTest, HugeCropDrawsOnAHalvedCanvasAcrossTheWholeWidth) {
    // 40000 columns exceed the 32767 up to which Qt's raster painting works, so the mask is drawn
    // at half size, 20000 wide, and stretched over the output.
    const int w = 40000, h = 20;
    auto px = flat(w, h, 1000);
    BlockPainter painter(QRectF(0, 0, 1, 1));
    CropData crop;
    crop.strText = "Wide";
    write("wide.tiff", px, w, h, QString(), &crop);
    EXPECT_NE(console_.find("QImage scaling Faktor: 2"), std::string::npos) << console_;
    Bitmap b = load(file("wide.tiff"));
    ASSERT_TRUE(b);
    ASSERT_EQ(FreeImage_GetWidth(b.get()), unsigned(w));
    const quint16 text = quint16((1000u * 76u + 65535u * 180u) >> 8);
    // Both edges and the two columns at the middle are sampled. The text value is (76000 +
    // 11796300) >> 8 = 46376, and a mask that was not stretched back would leave the right half at
    // 1000.
    for (int x : {0, 1, 19999, 20000, 39998, 39999})
        EXPECT_EQ(red16(b.get(), x, 10), text) << x;
}

// --- metadata --------------------------------------------------------------------------------------------

QString makeMaster(const QString& path) {
    Bitmap b(FreeImage_Allocate(16, 16, 24));
    // The comment is the mark by which a test recognises in the output that metadata came from
    // this master.
    writeMetadataText(FIMD_COMMENTS, b.get(), "Comment", "Kestova master comment");
    FreeImage_Save(FIF_JPEG, b.get(), QFile::encodeName(path).constData(), 0);
    return path;
}

std::string tagText(FIBITMAP* b, FREE_IMAGE_MDMODEL model, const char* key, unsigned* length = nullptr) {
    FITAG* tag = nullptr;
    // A missing tag gives an empty string and leaves the length as the caller set it.
    if (!FreeImage_GetMetadata(model, b, key, &tag) || !tag)
        return std::string();
    if (length)
        *length = FreeImage_GetTagLength(tag);
    // The value is read up to its terminating zero, so the function is for text tags only.
    return std::string(static_cast<const char*>(FreeImage_GetTagValue(tag)));
}

// Every output with a master carries the program tags; a TIFF gets them in the IPTC block libtiff adds.
TEST_F(WriterTest, MasterLendsCommentResolutionAndProgramTags) {
    // Master and outputs have names with umlauts, so the paths have to be encoded correctly on the
    // way in and out.
    const QString master = makeMaster(file("Köln_ü.jpg"));
    auto px = gradient(32, 24);
    write("Bild_ü.jpg", px, 32, 24, master);
    write("Bild_ü.tiff", px, 32, 24, master);
    Bitmap jpg = load(file("Bild_ü.jpg")), tiff = load(file("Bild_ü.tiff"));
    ASSERT_TRUE(jpg && tiff);
    EXPECT_EQ(tagText(jpg.get(), FIMD_COMMENTS, "Comment"), "Kestova master comment");
    for (FIBITMAP* b : {jpg.get(), tiff.get()}) {
        // 11811 dots per metre are 300 dots per inch: 300 / 0.0254 = 11811.02.
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(b), 11811u);
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(b), 11811u);
        EXPECT_EQ(FreeImage_GetICCProfile(b)->size, 0);
    }
    {
        FIBITMAP* b = jpg.get();
        unsigned len = 0;
        EXPECT_EQ(tagText(b, FIMD_IPTC, "OriginatingProgram", &len), "VERSION_NAME ORVANE");
        // The stored length counts the terminating zero: 19 characters give 20.
        EXPECT_EQ(len, std::strlen("VERSION_NAME ORVANE") + 1);
        // The build number is padded to five digits, so 2132 is written as 02132.
        EXPECT_EQ(tagText(b, FIMD_IPTC, "ProgramVersion", &len), "ORVANE VERSION_PRO V1.14.02132");
        EXPECT_EQ(len, std::strlen("ORVANE VERSION_PRO V1.14.02132") + 1);
    }
    // The TIFF's own IPTC block (read here by FreeImage directly, past the loader's guard) holds the same
    // texts as plain datasets.
    EXPECT_EQ(tagText(tiff.get(), FIMD_IPTC, "OriginatingProgram"), "VERSION_NAME ORVANE");
    EXPECT_EQ(tagText(tiff.get(), FIMD_IPTC, "ProgramVersion"), "ORVANE VERSION_PRO V1.14.02132");
}

// A master in a folder the saving user may enter but not list (0711) lends its metadata as any other.
TEST_F(WriterTest, AMasterInAFolderTheUserMayEnterButNotListLendsItsMetadata) {
    // Only root can take on another user's identity, so the test is skipped for anybody else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    // QTemporaryDir makes its folder for the owner alone. The other user has to enter it and
    // create the output there, hence 0777.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0777), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("X"));
    // 0711 lets others pass through the folder to a known name but not read its listing, so a
    // search for the master by listing the folder would find nothing.
    ASSERT_EQ(::chmod(QFile::encodeName(file("X")).constData(), 0711), 0);
    const QString master = makeMaster(file("X/master.jpg"));
    ASSERT_EQ(::chmod(QFile::encodeName(master).constData(), 0644), 0);
    auto px = gradient(32, 24);
    {
        // Only the write runs as the other user; the scope ends that before the file is read back
        // and checked.
        const oktest::ActingUser other(oktest::kOtherUser);
        ASSERT_TRUE(other.ok());
        write("Bild.jpg", px, 32, 24, master);
    }
    Bitmap jpg = load(file("Bild.jpg"));
    ASSERT_TRUE(jpg);
    EXPECT_EQ(tagText(jpg.get(), FIMD_COMMENTS, "Comment"), "Kestova master comment");
    EXPECT_EQ(tagText(jpg.get(), FIMD_IPTC, "OriginatingProgram"), "VERSION_NAME ORVANE");
}

TEST_F(WriterTest, MissingMasterGivesNoTagsAndNoMessage) {
    auto px = gradient(16, 16);
    ModelProgressRecorder rec;
    // The master's name is given but no such file exists. The picture is still written, without
    // program tags and without an error line.
    write("n.tiff", px, 16, 16, file("absent.jpg"));
    Bitmap b = load(file("n.tiff"));
    ASSERT_TRUE(b);
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_IPTC, b.get()), 0u);
    for (const auto& m : rec.messages)
        EXPECT_NE(m.kind, 2);
}

// --- exposure writer -------------------------------------------------------------------------------------

TEST_F(WriterTest, ExposureAlphaIsTheClampedSignedSum) {
    const int w = 2, h = 2;
    // Four pixels with three channels each, one weight and one signed mask value per pixel. The
    // upper byte of the colours differs from pixel to pixel except for the very dark ones.
    std::vector<quint16> rgb = {100, 200, 300, 40000, 50000, 60000, 1, 2, 3, 65535, 65535, 65535};
    std::vector<quint16> weights = {1000, 65000, 0, 30000};
    std::vector<qint16> masks = {-600, 2000, -5, 300};
    // Alpha is weight plus mask, held to 0..65535: 1000 - 600 = 400, 65000 + 2000 = 67000 becomes
    // 65535, 0 - 5 becomes 0, 30000 + 300 = 30300. The sum has to be formed in a wider type, since
    // the second one does not fit into 16 bits.
    const int want16[] = {400, 65535, 0, 30300};
    ModelProgressRecorder rec;
    writeExposureFile(file("e.tif"), rgb.data(), weights.data(), masks.data(), w, h, true, QString());
    writeExposureFile(file("e.tiff"), rgb.data(), weights.data(), masks.data(), w, h, true, QString());
    writeExposureFile(file("n.tif"), rgb.data(), weights.data(), masks.data(), w, h, false, QString());
    writeExposureFile(file("n.tiff"), rgb.data(), weights.data(), masks.data(), w, h, false, QString());
    // This writer knows .tif and .tiff only. Another ending writes nothing and, unlike in
    // writeImageFile, gives no message.
    writeExposureFile(file("e.png"), rgb.data(), weights.data(), masks.data(), w, h, true, QString());
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_FALSE(QFileInfo::exists(file("e.png")));
    Bitmap e8 = load(file("e.tif")), e16 = load(file("e.tiff")), n8 = load(file("n.tif")), n16 = load(file("n.tiff"));
    ASSERT_TRUE(e8 && e16 && n8 && n16);
    ASSERT_EQ(FreeImage_GetImageType(e16.get()), FIT_RGBA16);
    for (int i = 0; i < w * h; ++i) {
        const int x = i % w, y = i / w;
        const BYTE* p8 = pixelOf<BYTE>(e8.get(), x, y, 4);
        EXPECT_EQ(p8[FI_RGBA_RED], rgb[i * 3] >> 8);
        // The 8-bit file holds the upper byte of the clamped sum: 400 gives 1, 65535 gives 255 and
        // 30300 gives 118.
        EXPECT_EQ(p8[FI_RGBA_ALPHA], want16[i] >> 8) << i;
        const FIRGBA16* p16 = pixelOf<FIRGBA16>(e16.get(), x, y, 8);
        EXPECT_EQ(p16->blue, rgb[i * 3 + 2]);
        EXPECT_EQ(p16->alpha, want16[i]) << i;
        // Without the alpha switch the weights and masks are ignored and the pixels are fully
        // opaque in both depths.
        EXPECT_EQ(pixelOf<BYTE>(n8.get(), x, y, 4)[FI_RGBA_ALPHA], 255);
        EXPECT_EQ(pixelOf<FIRGBA16>(n16.get(), x, y, 8)->alpha, 65535);
    }
}

} // namespace
