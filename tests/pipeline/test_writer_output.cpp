// What the writer leaves on the disk: the master's metadata made true for the written picture (JPEG Exif,
// TIFF camera fields, Exif directory and IPTC through libtiff, PNG eXIf and international text chunks), and the checked
// save that never costs the user the old file (full disk, permissions, links, long names).
#include "engine/image/mp_load.h"
#include "model/test_exposure_support.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/OutputFile.h"
#include "pipeline/OutputMetadata.h"
#include "support/small_tmpfs.h"
#include "writer_fixtures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using oktest::ModelProgressRecorder;

QByteArray outputBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<quint16> picture(int w, int h) {
    std::vector<quint16> px(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                px[(std::size_t(y) * w + x) * 3 + c] = quint16(x < w / 4 && y < h / 4 ? (c == 0 ? 64000 : 2000)
                                                                                 : (x * 40000 / w + y * 20000 / h));
    return px;
}

std::string outputTagText(FIBITMAP* b, FREE_IMAGE_MDMODEL model, const char* key) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(model, b, key, &tag) || !tag)
        return std::string();
    return FreeImage_TagToString(model, tag, nullptr);
}

QByteArray rawExif(FIBITMAP* b) {
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, b, "ExifRaw", &tag) || !tag)
        return QByteArray();
    return QByteArray(static_cast<const char*>(FreeImage_GetTagValue(tag)), int(FreeImage_GetTagLength(tag)));
}

// The datasets of an IIM stream as "record:dataset" -> values, bounds-checked.
std::multimap<std::string, std::string> iptcDatasets(const unsigned char* p, std::size_t n) {
    std::multimap<std::string, std::string> out;
    std::size_t at = 0;
    while (at + 5 <= n && p[at] == 0x1C) {
        const std::size_t len = std::size_t(p[at + 3]) << 8 | p[at + 4];
        if (at + 5 + len > n)
            break;
        out.emplace(std::to_string(p[at + 1]) + ":" + std::to_string(p[at + 2]),
                    std::string(reinterpret_cast<const char*>(p + at + 5), len));
        at += 5 + len;
    }
    return out;
}

// A real-valued field of the current directory, in the storage size libtiff keeps for it.
double realField(TIFF* tif, ttag_t tag) {
    const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
    if (!field)
        return -1;
    if (TIFFFieldSetGetSize(field) == 4) {
        float f = -1;
        return TIFFGetField(tif, tag, &f) ? f : -1;
    }
    double d = -1;
    return TIFFGetField(tif, tag, &d) ? d : -1;
}

class WriterOutputTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString file(const QString& name) const { return dir_.path() + "/" + name; }
    void write(const QString& path, std::vector<quint16>& px, int w, int h, const QString& master = QString()) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        writeImageFile(path, px.data(), 100, false, w, h, master, nullptr);
        testing::internal::GetCapturedStdout();
        stderr_ += testing::internal::GetCapturedStderr();
    }
    QTemporaryDir dir_;
    std::string stderr_;
};

// --- metadata ------------------------------------------------------------------------------------------

// The camera stored 64 x 48 pixels with orientation 6; the loader turned them, so the picture is 48 x 64.
TEST_F(WriterOutputTest, JpegFromATurnedMasterIsUprightAt300DpiWithoutThumbnail) {
    const QString master = file("camera.jpg");
    ASSERT_TRUE(oktest::writeCameraJpeg(master, 64, 48));
    auto px = picture(48, 64);
    ModelProgressRecorder rec;
    write(file("out.jpg"), px, 48, 64, master);
    ASSERT_EQ(rec.messages.back().text, QString("Speichern erfolgreich"));

    const QByteArray name = QFile::encodeName(file("out.jpg"));
    FIBITMAP* b = FreeImage_Load(FIF_JPEG, name.constData(), FIF_LOAD_NOPIXELS);
    ASSERT_TRUE(b);
    EXPECT_EQ(outputTagText(b, FIMD_EXIF_MAIN, "Orientation"), "top, left side");
    EXPECT_EQ(outputTagText(b, FIMD_EXIF_MAIN, "XResolution"), "300");
    EXPECT_EQ(outputTagText(b, FIMD_EXIF_MAIN, "YResolution"), "300");
    EXPECT_EQ(outputTagText(b, FIMD_EXIF_EXIF, "PixelXDimension"), "48");
    EXPECT_EQ(outputTagText(b, FIMD_EXIF_EXIF, "PixelYDimension"), "64");
    EXPECT_EQ(outputTagText(b, FIMD_EXIF_MAIN, "Make"), "Acme");
    EXPECT_EQ(outputTagText(b, FIMD_EXIF_EXIF, "ExposureTime"), "1/248 sec");
    const QByteArray exif = rawExif(b);
    ASSERT_GT(exif.size(), 14);
    EXPECT_EQ(exif.indexOf(QByteArray("\xFF\xD8", 2)), -1) << "the thumbnail's bytes are gone";
    uint16_t count = 0;
    uint32_t next = 1;
    std::memcpy(&count, exif.constData() + 6 + 8, 2);
    std::memcpy(&next, exif.constData() + 6 + 8 + 2 + 12 * count, 4);
    EXPECT_EQ(next, 0u) << "no second directory";
    FreeImage_Unload(b);

    // The loader turns by the Exif orientation: the picture stays as written, red corner top left.
    FIBITMAP* upright = MP_LoadBitmap(FIF_JPEG, name.constData(), JPEG_ACCURATE | JPEG_EXIFROTATE);
    ASSERT_TRUE(upright);
    EXPECT_EQ(FreeImage_GetWidth(upright), 48u);
    EXPECT_EQ(FreeImage_GetHeight(upright), 64u);
    const BYTE* topLeft = FreeImage_GetScanLine(upright, 63);
    EXPECT_GT(topLeft[FI_RGBA_RED], 200);
    EXPECT_LT(topLeft[FI_RGBA_GREEN], 40);
    FreeImage_Unload(upright);
}

TEST_F(WriterOutputTest, TiffOutputsCarryCameraFieldsExposureAndIptcThroughLibtiff) {
    const QString master = file("camera.jpg");
    ASSERT_TRUE(oktest::writeCameraJpeg(master, 64, 48));
    auto px = picture(48, 64);
    for (const char* ending : {".tiff", ".tif", ".tif32"}) {
        SCOPED_TRACE(ending);
        ModelProgressRecorder rec;
        write(file(QString("out") + ending), px, 48, 64, master);
        ASSERT_EQ(rec.messages.back().text, QString("Speichern erfolgreich"));
        const QString written = file(QString(ending) == ".tif32" ? "out.tif" : QString("out") + ending);

        TIFF* tif = TIFFOpen(QFile::encodeName(written).constData(), "r");
        ASSERT_TRUE(tif);
        char* text = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_MAKE, &text));
        EXPECT_STREQ(text, "Acme");
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_MODEL, &text));
        EXPECT_STREQ(text, "X<1>");
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_DATETIME, &text));
        EXPECT_STREQ(text, "2021:06:05 10:11:12");
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SOFTWARE, &text));
        // The program's name, edition and version (here the untranslated keys).
        EXPECT_STREQ(text, "VERSION_NAME ORVANE ORVANE VERSION_PRO V1.14.02132");
        uint16_t orientation = 0;
        if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation)) {
            EXPECT_EQ(orientation, 1);
        }
        uint32_t words = 0;
        void* iptc = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &words, &iptc));
        const auto sets = iptcDatasets(static_cast<const unsigned char*>(iptc), std::size_t(words) * 4);
        EXPECT_EQ(sets.find("2:120")->second, "Harbour at dawn");
        EXPECT_EQ(sets.count("2:25"), 3u);
        EXPECT_EQ(sets.find("2:116")->second, "(c) 2021 Ana Example");
        EXPECT_EQ(sets.find("2:80")->second, "Ana Example");
        EXPECT_EQ(sets.find("2:65")->second, "VERSION_NAME ORVANE");
        EXPECT_EQ(sets.find("2:70")->second, "ORVANE VERSION_PRO V1.14.02132");
        toff_t exifAt = 0;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifAt));
        ASSERT_TRUE(TIFFReadEXIFDirectory(tif, exifAt));
        EXPECT_NEAR(realField(tif, EXIFTAG_EXPOSURETIME), 1.0 / 248, 1e-6);
        EXPECT_NEAR(realField(tif, EXIFTAG_FNUMBER), 2.8, 1e-6);
        EXPECT_NEAR(realField(tif, EXIFTAG_FOCALLENGTH), 50.0, 1e-5);
        uint16_t isoCount = 0;
        uint16_t* iso = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso));
        ASSERT_EQ(isoCount, 1);
        EXPECT_EQ(iso[0], 200);
        ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_DATETIMEORIGINAL, &text));
        EXPECT_STREQ(text, "2021:06:05 10:11:12");
        uint32_t pixelX = 0;
        ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_PIXELXDIMENSION, &pixelX));
        EXPECT_EQ(pixelX, 48u);
        TIFFClose(tif);

        // The program's own loader opens it with its pixels and reads the camera fields.
        FIBITMAP* b = MP_LoadBitmap(FIF_TIFF, QFile::encodeName(written).constData(), 0);
        ASSERT_TRUE(b);
        EXPECT_EQ(FreeImage_GetWidth(b), 48u);
        EXPECT_EQ(outputTagText(b, FIMD_EXIF_MAIN, "Model"), "X<1>");
        EXPECT_EQ(outputTagText(b, FIMD_EXIF_EXIF, "ExposureTime"), "1/248 sec");
        FreeImage_Unload(b);
    }
    EXPECT_EQ(stderr_.find("unknown tag"), std::string::npos) << stderr_;
}

// Some cameras put Exif-directory tags into the first directory; FreeImage hands such tags to libtiff, which
// knows no such tag there and FreeImage then reads through a null field. TIFF outputs never give FreeImage
// an Exif tag.
TEST_F(WriterOutputTest, ExifTagsInTheFirstDirectoryOfTheMasterSaveAsTiff) {
    using namespace oktest;
    const std::vector<uint8_t> exif = tiffStructure(
        {tiffAscii(0x010F, "Acme"), tiffAscii(0x0110, "Odd"), tiffRationals(0x829A, {{1, 60}}),
         tiffRationals(0x829D, {{4, 1}}), tiffShorts(0x8827, {400}), tiffAscii(0x9003, "2020:01:02 03:04:05"),
         tiffRationals(0x920A, {{35, 1}}), tiffShorts(0x9207, {5}), tiffShorts(0x9209, {16}),
         tiffSignedRationals(0x9204, {-1, 3}), tiffShorts(0xA402, {0}), tiffShorts(0xA403, {0}),
         tiffShorts(0x8822, {2})});
    const QString master = file("odd.jpg");
    ASSERT_TRUE(writeJpeg(master, 64, 48, 0, exif));
    auto px = picture(64, 48);
    for (const char* name : {"odd.tif", "odd.tiff", "odd.tif32"}) {
        SCOPED_TRACE(name);
        ModelProgressRecorder rec;
        write(file(name), px, 64, 48, master);
        EXPECT_EQ(rec.messages.back().text, QString("Speichern erfolgreich"));
    }
    std::vector<quint16> weights(64 * 48, 40000);
    std::vector<qint16> masks(64 * 48, 0);
    writeExposureFile(file("odd_exposure.tiff"), px.data(), weights.data(), masks.data(), 64, 48, true, master);
    TIFF* tif = TIFFOpen(QFile::encodeName(file("odd.tiff")).constData(), "r");
    ASSERT_TRUE(tif);
    char* model = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_MODEL, &model));
    EXPECT_STREQ(model, "Odd");
    // The exposure fields move into the Exif directory where they belong.
    toff_t exifAt = 0;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifAt));
    ASSERT_TRUE(TIFFReadEXIFDirectory(tif, exifAt));
    EXPECT_NEAR(realField(tif, EXIFTAG_EXPOSURETIME), 1.0 / 60, 1e-6);
    EXPECT_NEAR(realField(tif, EXIFTAG_EXPOSUREBIASVALUE), -1.0 / 3, 1e-6);
    TIFFClose(tif);
    EXPECT_TRUE(QFileInfo(file("odd_exposure.tiff")).isFile());
}

TEST_F(WriterOutputTest, PngCarriesTheAdaptedExifAndTheTagsAsTextChunks) {
    const QString master = file("camera.jpg");
    ASSERT_TRUE(oktest::writeCameraJpeg(master, 64, 48));
    auto px = picture(48, 64);
    write(file("out.png"), px, 48, 64, master);
    const QByteArray png = outputBytes(file("out.png"));
    ASSERT_GT(png.size(), 33);
    std::vector<std::string> order;
    std::map<std::string, std::string> texts;
    QByteArray exif;
    for (int at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData()) + at;
        const int length = int(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        const std::string type(png.constData() + at + 4, 4);
        ASSERT_LE(at + 12 + length, png.size());
        const QByteArray data = png.mid(at + 8, length);
        order.push_back(type);
        if (type == "eXIf")
            exif = data;
        if (type == "iTXt") { // keyword, 0, compression flag and method, language, 0, translated keyword, 0, text
            const QList<QByteArray> parts = data.split('\0');
            ASSERT_GE(parts.size(), 4);
            EXPECT_EQ(data.at(parts[0].size() + 1), '\0') << "uncompressed";
            texts[parts[0].toStdString()] = data.mid(data.lastIndexOf('\0') + 1).toStdString();
        }
        at += 12 + length;
    }
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "IHDR");
    EXPECT_EQ(order[1], "eXIf");
    EXPECT_EQ(order.back(), "IEND");
    EXPECT_EQ(texts["OriginatingProgram"], "VERSION_NAME ORVANE");
    EXPECT_EQ(texts["ProgramVersion"], "ORVANE VERSION_PRO V1.14.02132");
    EXPECT_EQ(texts["Caption-Abstract"], "Harbour at dawn");
    // The chunk's Exif says orientation 1 (tag 0x112 of the first directory, little-endian here).
    ASSERT_TRUE(exif.startsWith("II"));
    EXPECT_NE(exif.indexOf(QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10)), -1);
    // libpng accepts the chunk (its checksum included) and FreeImage reads the picture.
    FIBITMAP* b = FreeImage_Load(FIF_PNG, QFile::encodeName(file("out.png")).constData(), 0);
    ASSERT_TRUE(b);
    FreeImage_Unload(b);
}

// Both byte orders; a thumbnail at the end is cut off, one in the middle cleared; a damaged structure gives
// nothing rather than a lie.
TEST(ExifAdaptation, OrientationResolutionSizeAndThumbnailInBothByteOrders) {
    const std::vector<uint8_t> camera = oktest::turnedCameraExif(6000, 4000);
    const QByteArray le(reinterpret_cast<const char*>(camera.data()), int(camera.size()));
    const QByteArray adapted = adaptExifStructure(le, 4000, 6000);
    ASSERT_FALSE(adapted.isEmpty());
    EXPECT_LT(adapted.size(), le.size()) << "the thumbnail at the end is cut off";
    EXPECT_EQ(adapted.indexOf(QByteArray("\xFF\xD8", 2)), -1);

    // A big-endian structure of orientation 8, 72 dpi and PixelXDimension as a short.
    QByteArray mm("MM\x00\x2A\x00\x00\x00\x08", 8);
    auto be16 = [&](unsigned v) { mm.append(char(v >> 8)); mm.append(char(v & 0xFF)); };
    auto be32 = [&](uint32_t v) { be16(v >> 16); be16(v & 0xFFFF); };
    be16(3);
    be16(0x0112); be16(3); be32(1); be16(8); be16(0);
    be16(0x011A); be16(5); be32(1); be32(8 + 2 + 36 + 4);
    be16(0x8769); be16(4); be32(1); be32(8 + 2 + 36 + 4 + 8);
    be32(0);
    be32(72); be32(1);
    be16(1);
    be16(0xA002); be16(3); be32(1); be16(6000); be16(0);
    be32(0);
    const QByteArray out = adaptExifStructure(mm, 1234, 567);
    ASSERT_EQ(out.size(), mm.size());
    EXPECT_EQ(QByteArray(out.constData() + 18, 2), QByteArray("\x00\x01", 2));
    EXPECT_EQ(out.mid(50, 8), QByteArray("\x00\x00\x01\x2C\x00\x00\x00\x01", 8));
    EXPECT_EQ(out.mid(58 + 2 + 8, 2), QByteArray("\x04\xD2", 2));

    for (const QByteArray& broken : {QByteArray("II*\0", 4), QByteArray("XX*\0\x08\0\0\0", 8),
                                     QByteArray("II*\0\xF0\0\0\0", 8), mm.left(20)})
        EXPECT_TRUE(adaptExifStructure(broken, 10, 10).isEmpty());
}

// --- the checked save ----------------------------------------------------------------------------------

// A save that fails says why and ends its step: the error line is the last report, names the reason after
// the file-error text and puts the step's bar at its end, so the window does not stand at half way.
TEST_F(WriterOutputTest, AFailedSaveNamesItsReasonAndEndsTheStep) {
    oktest::SmallTmpfs disk(file("small"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString ro = file("readonly");
    oktest::SmallTmpfs readOnly(ro);
    ASSERT_TRUE(readOnly.mounted());
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(ro).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    ASSERT_TRUE(QDir().mkpath(file("taken.png")));
    const int w = 300, h = 200;
    auto px = picture(w, h);
    disk.fill();

    struct Case {
        QString path;
        QString reason;
    };
    const std::vector<Case> cases = {
        {file("taken.png"), "der Name „taken.png“ ist durch einen Ordner belegt"},
        {disk.path() + "/full.jpg", "auf dem Datenträger ist kein Platz mehr frei"},
        {disk.path() + "/full.tiff", "auf dem Datenträger ist kein Platz mehr frei"},
        {ro + "/locked.tif", "der Datenträger ist schreibgeschützt"},
        {file("missing/x.png"), "es gibt keinen Ordner „" + file("missing") + "“"},
        {file(QString(300, QLatin1Char('n')) + ".jpg"), "der Dateiname ist zu lang"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.right(40).toStdString());
        ModelProgressRecorder rec;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(writeImageFile(c.path, px.data(), 100, false, w, h, QString(), nullptr));
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(rec.messages.empty());
        const auto& last = rec.messages.back();
        EXPECT_EQ(last.kind, 2);
        EXPECT_EQ(last.step, 4);
        EXPECT_EQ(last.text, "Dateifehler: " + c.path + " konnte nicht erstellt werden: " + c.reason);
        EXPECT_FLOAT_EQ(last.value, 1.0f);
    }
    // The reason of a held folder's name taken by a folder, where no file is begun at all.
    ASSERT_TRUE(QDir().mkpath(file("held/d.jpg")));
    const int fd = ::open(QFile::encodeName(file("held")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        ModelProgressRecorder rec;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(writeImageFile(OutputTarget::inFolder(fd, file("held"), "d.jpg"), px.data(), 100, false, w, h,
                                    QString(), nullptr));
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(rec.messages.empty());
        EXPECT_EQ(rec.messages.back().text, "Dateifehler: " + file("held/d.jpg") +
                                                " konnte nicht erstellt werden: der Name „d.jpg“ ist durch einen "
                                                "Ordner belegt");
        EXPECT_FLOAT_EQ(rec.messages.back().value, 1.0f);
    }
    ::close(fd);
    ASSERT_TRUE(disk.drain());
}

// A small tmpfs, mounted for the test: full, every format fails with the file-error line, the old file stays
// byte for byte and no temporary file is left; with room, every format saves.
TEST_F(WriterOutputTest, FullDiskKeepsTheOldFileForEveryFormat) {
    const oktest::SmallTmpfs disk(file("small"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString mountPoint = disk.path();

    const int w = 300, h = 200;
    auto px = picture(w, h);
    const char* endings[] = {".tif", ".jpg", ".tiff", ".png", ".jp2", ".hdr", ".exr", ".tif32", ".pfm"};
    // ".tif32" writes "….tif": its own base name keeps it apart from the ".tif" file.
    auto pathOf = [&](const char* e) { return mountPoint + (std::string(e) == ".tif32" ? "/f32" : "/old") + e; };
    auto writtenOf = [&](const char* e) { return std::string(e) == ".tif32" ? mountPoint + "/f32.tif" : pathOf(e); };
    std::map<std::string, QByteArray> before;
    for (const char* e : endings) {
        write(pathOf(e), px, w, h);
        before[e] = outputBytes(writtenOf(e));
        ASSERT_FALSE(before[e].isEmpty()) << e;
    }
    disk.fill();
    auto other = picture(w, h);
    for (auto& v : other)
        v = quint16(65535 - v);
    for (const char* e : endings) {
        SCOPED_TRACE(e);
        const QString path = pathOf(e);
        ModelProgressRecorder rec;
        write(path, other, w, h);
        bool fileError = false;
        QString said;
        for (const auto& m : rec.messages) {
            fileError |= m.kind == 2 && m.text == "Dateifehler: " + path +
                                                      " konnte nicht erstellt werden: auf dem Datenträger ist kein "
                                                      "Platz mehr frei";
            said += m.text + "\n";
        }
        EXPECT_TRUE(fileError) << said.toStdString();
        EXPECT_EQ(outputBytes(writtenOf(e)), before[e]);
    }
    EXPECT_TRUE(QDir(mountPoint).entryList(QStringList() << ".*", QDir::Files | QDir::Hidden).isEmpty())
        << QDir(mountPoint).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    ASSERT_TRUE(disk.drain());
    for (const char* e : endings) {
        SCOPED_TRACE(e);
        ModelProgressRecorder rec;
        write(pathOf(e), other, w, h);
        EXPECT_EQ(rec.messages.back().text, QString("Speichern erfolgreich"));
    }
}

TEST_F(WriterOutputTest, ResavingKeepsModeLinksAndNewFilesFollowTheUmask) {
    auto px = picture(20, 10);
    const QString priv = file("private.png");
    write(priv, px, 20, 10);
    ASSERT_TRUE(QFile::setPermissions(priv, QFile::ReadOwner | QFile::WriteOwner));
    write(priv, px, 20, 10);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(priv).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Through a link: the file it points to changes, the link stays a link.
    const QString target = file("real.tiff"), link = file("link.tiff");
    write(target, px, 20, 10);
    ASSERT_TRUE(QFile::link(target, link));
    auto other = picture(20, 10);
    other[0] = 1;
    const QByteArray old = outputBytes(target);
    write(link, other, 20, 10);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_NE(outputBytes(target), old);
    EXPECT_EQ(outputBytes(link), outputBytes(target));

    const mode_t previous = ::umask(077);
    write(file("new.jpg"), px, 20, 10);
    ::umask(previous);
    ASSERT_EQ(::stat(QFile::encodeName(file("new.jpg")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(WriterOutputTest, NamesInAHeldFolderAreMadeThereAndSetsTakeTheirNamesTogether) {
    auto px = picture(20, 10);
    const auto writeAt = [&](const OutputTarget& target) {
        testing::internal::CaptureStdout();
        const bool ok = writeImageFile(target, px.data(), 100, false, 20, 10, QString(), nullptr);
        testing::internal::GetCapturedStdout();
        return ok;
    };
    const auto hidden = [](const QString& folder) {
        return QDir(folder).entryList(QStringList() << ".*", QDir::Files | QDir::Hidden | QDir::System);
    };
    const QString victim = file("victim.txt");
    const auto putVictim = [&] {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("the user's file");
    };
    putVictim();

    // The folder is held open, then its path is taken over by another folder with a link at the name: the
    // file is made in the held folder, the link and the file it names stay as they are.
    const QString held = file("held"), moved = file("moved");
    ASSERT_TRUE(QDir().mkpath(held));
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::rename(QFile::encodeName(held).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(held));
    ASSERT_TRUE(QFile::link(victim, held + "/a.jpg"));
    EXPECT_TRUE(writeAt(OutputTarget::inFolder(fd, held, "a.jpg")));
    EXPECT_EQ(outputBytes(victim), "the user's file");
    EXPECT_TRUE(QFileInfo(held + "/a.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo(moved + "/a.jpg").isFile() && !QFileInfo(moved + "/a.jpg").isSymLink());

    // In the held folder a link at the name is replaced, never written through; a file keeps its mode; a
    // folder at the name makes no file and says so.
    ASSERT_TRUE(QFile::link(victim, moved + "/b.tiff"));
    ASSERT_TRUE(writeAt(OutputTarget::inFolder(fd, held, "c.tiff")));
    ASSERT_EQ(::chmod(QFile::encodeName(moved + "/c.tiff").constData(), 0640), 0);
    EXPECT_TRUE(writeAt(OutputTarget::inFolder(fd, held, "b.tiff")));
    EXPECT_TRUE(writeAt(OutputTarget::inFolder(fd, held, "c.tiff")));
    EXPECT_EQ(outputBytes(victim), "the user's file");
    EXPECT_FALSE(QFileInfo(moved + "/b.tiff").isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(moved + "/c.tiff").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_TRUE(QDir().mkpath(moved + "/d.jpg"));
    {
        ModelProgressRecorder rec;
        EXPECT_FALSE(writeAt(OutputTarget::inFolder(fd, held, "d.jpg")));
        bool said = false;
        for (const auto& m : rec.messages)
            said |= m.kind == 2 && m.text == "Dateifehler: " + held +
                                                 "/d.jpg konnte nicht erstellt werden: der Name „d.jpg“ ist durch "
                                                 "einen Ordner belegt";
        EXPECT_TRUE(said);
    }

    // A set waits under hidden names until it is placed; a set never placed leaves nothing; a name that
    // cannot be taken when the set is placed is named, and no file of the set takes its name.
    struct Case {
        const char* name;
        bool place;
        const char* blocked; // a folder put at this name before the set is placed
    };
    const Case cases[] = {{"placed", true, nullptr}, {"not placed", false, nullptr}, {"blocked", true, "s2.jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putVictim();
        ASSERT_TRUE(QFile::link(victim, moved + "/s1.jpg"));
        {
            OutputBatch batch;
            for (const char* name : {"s1.jpg", "s2.jpg", "s3.jpg"})
                ASSERT_TRUE(writeAt(OutputTarget::inFolder(fd, held, name, &batch)));
            EXPECT_EQ(hidden(moved).size(), 3);
            EXPECT_TRUE(QFileInfo(moved + "/s1.jpg").isSymLink());
            EXPECT_FALSE(QFileInfo::exists(moved + "/s2.jpg"));
            if (c.blocked) {
                ASSERT_TRUE(QDir().mkpath(moved + "/" + c.blocked));
            }
            if (c.place) {
                QString failed;
                EXPECT_EQ(batch.place(&failed), c.blocked == nullptr);
                EXPECT_EQ(failed, c.blocked ? held + "/" + c.blocked : QString());
            }
        }
        EXPECT_EQ(outputBytes(victim), "the user's file");
        EXPECT_TRUE(hidden(moved).isEmpty()) << hidden(moved).join(' ').toStdString();
        EXPECT_EQ(QFileInfo(moved + "/s1.jpg").isSymLink(), !c.place || c.blocked);
        EXPECT_EQ(QFileInfo(moved + "/s2.jpg").isFile(), c.place && !c.blocked);
        EXPECT_EQ(QFileInfo::exists(moved + "/s3.jpg"), c.place && !c.blocked);
        for (const char* name : {"s1.jpg", "s2.jpg", "s3.jpg"}) {
            QFile::remove(moved + "/" + name);
            QDir(moved).rmdir(name);
        }
    }
    ::close(fd);
}

TEST_F(WriterOutputTest, NamesUpToTheFileSystemLimitSave) {
    auto px = picture(8, 8);
    for (int length : {200, 248, 251, 255}) {
        SCOPED_TRACE(length);
        const QString name = QString(length - 4, QLatin1Char('a')) + ".png";
        ModelProgressRecorder rec;
        write(file(name), px, 8, 8);
        EXPECT_EQ(rec.messages.back().text, QString("Speichern erfolgreich"));
        EXPECT_TRUE(QFileInfo(file(name)).isFile());
    }
    // Multi-byte names are shortened on a character boundary.
    const QString umlauts = temporaryNamePattern(QString(120, QChar(0x00FC)) + ".tiff");
    EXPECT_LE(QFile::encodeName(umlauts).size(), 255);
    EXPECT_EQ(QString::fromUtf8(QFile::encodeName(umlauts)), umlauts);
    EXPECT_TRUE(QDir(dir_.path()).entryList(QStringList() << ".*", QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(WriterOutputTest, SavingWithoutAPictureSaysSo) {
    ModelProgressRecorder rec;
    testing::internal::CaptureStdout();
    writeImageFile(file("none.png"), nullptr, 100, false, 100, 100, QString(), nullptr);
    writeExposureFile(file("none.tif"), nullptr, nullptr, nullptr, 10, 10, false, QString());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(rec.messages.size(), 2u);
    for (const auto& m : rec.messages) {
        EXPECT_EQ(m.text, QString("Kein Bild zum Speichern vorhanden."));
        EXPECT_EQ(m.kind, 2);
    }
    EXPECT_FALSE(QFileInfo::exists(file("none.png")));
}

} // namespace
