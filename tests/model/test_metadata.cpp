// Picture metadata: the text rules (shutter speed, capture time, GPS degrees) on tables of tag texts, the
// titled HTML tables built from a bitmap made in memory, and the lazy reading of real files written by the
// test (an Exif block assembled byte by byte, a PNG comment), header-only where FreeImage allows it.
#include "model/exposure/CExposure.h"
#include "model/exposure/ExposureMetadata.h"
#include "test_exposure_support.h"
#include "test_metadata_files.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using oktest::Bitmap;

// --- text rules --------------------------------------------------------------------------------------------

// The shutter speed as the camera set it, as a photographer writes it; the stored value stays exact.
TEST(MetadataText, ExposureTimeIsShownAsTheCameraSetIt) {
    struct Case {
        const char* text;
        const char* display;
        float seconds;
    };
    const Case cases[] = {
        {"1/8000 sec", "1/8000 sec", 1.0f / 8000.0f},
        {"1/800 sec", "1/800 sec", 1.0f / 800.0f},
        {"1/640 sec", "1/640 sec", 1.0f / 640.0f},
        {"1/125 sec", "1/125 sec", 1.0f / 125.0f},
        {"1/13 sec", "1/13 sec", 1.0f / 13.0f},
        {"1/248 sec", "1/248 sec", 1.0f / 248.0f}, // exactly 1/248: shown so
        {"10/1250 sec", "1/125 sec", 0.008f},      // reduced
        {"10/2000 sec", "1/200 sec", 0.005f},
        {"3/40 sec", "1/13 sec", 0.075f},          // no 1/k: nearest third stop
        {"7/100000 sec", "1/8000 sec", 0.00007f},  // faster than the series: its fastest
        {"4/10 sec", "0.4 sec", 0.4f},
        {"2/5 sec", "0.4 sec", 0.4f},
        {"13/10 sec", "1.3 sec", 1.3f},
        {"30/1 sec", "30 sec", 30.0f},
        {"1/3 sec", "0.3 sec", 1.0f / 3.0f},       // decimal from 0.3 s on, nearest third stop
        {"5/3 sec", "1.6 sec", 5.0f / 3.0f},
        {"3/2 sec", "1.5 sec", 1.5f},               // an exact tenth stays
        {"2/1 sec", "2 sec", 2.0f},
        {"1237/20 sec", "62 sec", 61.85f},          // beyond 30 s: whole seconds
        {"2 sec", "2 sec", 2.0f},    // no "/": d is the number, n is 0
        {"1/250", "1/250 ", 0.004f}, // no blank: no unit
        // Texts that do not parse are shown unchanged.
        {"", "", 0.0f},
        {"abc", "abc", 0.0f},
        {"1/0 sec", "1/0 sec", 0.0f},
        {"0/5 sec", "0/5 sec", 5.0f},
        {"1/99999999999 sec", "1/99999999999 sec", 0.0f},       // beyond an int: counts as 0
        {"1/2147483647 sec", "1/2147483647 sec", 1.0f / 2147483647.0f},
        {"a b/4", "a b/4", 4.0f}, // the blank before the "/" is no unit separator
    };
    for (const Case& c : cases) {
        const ExposureTimeText t = ExposureTimeFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(t.display.toStdString(), c.display) << c.text;
        EXPECT_FLOAT_EQ(t.seconds, c.seconds) << c.text;
    }
}

TEST(MetadataText, ExifTimeCountsSecondsSince1980) {
    EXPECT_EQ(ExifTimeFromText("2000:03:01 00:00:00") - ExifTimeFromText("2000:02:29 00:00:00"), 86400);
    EXPECT_EQ(ExifTimeFromText("1980:01:01 00:00:00"), 0);
    EXPECT_GT(ExifTimeFromText("2050:01:01 00:00:00"), qint64(1) << 31);

    // Every date of the range agrees with the calendar, leap days and the 32-bit overflow included.
    const QDateTime epoch(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC);
    for (const char* text : {"1984:02:29 12:00:00", "1999:12:31 23:59:59", "2000:02:29 00:00:01",
                             "2024:07:15 08:09:10", "2048:01:19 03:14:08", "2054:12:31 23:59:59"}) {
        const QDateTime date = QDateTime::fromString(QString::fromLatin1(text), "yyyy:MM:dd HH:mm:ss");
        const QDateTime utc(date.date(), date.time(), Qt::UTC);
        EXPECT_EQ(ExifTimeFromText(QString::fromLatin1(text)), epoch.secsTo(utc)) << text;
    }

    for (const char* bad :
         {"1979:12:31 23:59:59", "2055:01:01 00:00:00", "2000:13:01 00:00:00", "2000:00:10 00:00:00",
          "2000:01:32 00:00:00", "2000:01:00 00:00:00", "2000:01:01 24:00:00", "2000:01:01 00:60:00",
          "2000:01:01 00:00:60", "2000:01:01", "", "garbage", "2000:01:01 00:00:0x", "2000:01:01 00:00:-1",
          "x:2000:01:01 00:00:00", "    :  :     :  :  ", "99999999999:01:01 00:00:00"})
        EXPECT_EQ(ExifTimeFromText(QString::fromLatin1(bad)), -1) << bad;
}

TEST(MetadataText, GpsPositionInDecimalDegrees) {
    struct Case {
        const char* reference;
        const char* position;
        const char* expected;
    };
    const Case cases[] = {
        {"N", "48:51:29.99", "N48.8583"},
        {"N", "8:51:29.99", "N8.85833"},
        {"E", "123:45:30.00", "E123.758"},
        // FreeImage prints minutes and seconds below 10 with one digit.
        {"N", "48:5:2.99", "N48.0842"},
        {"N", "48:51:29", "N48.8581"},
        {"N", "48:51:29.9", "N48.8583"},
        {"S", "0:0:0.00", "S0"},
        // Anything else gives the reference alone.
        {"N", "", "N"},
        {"N", "1:2", "N"},
        {"N", "4a:51:29.99", "N"},
        {"N", "1234:00:00.00", "N"},
        {"N", "48:510:29.99", "N"},
        {"N", "48:51:29.999", "N"},
        {"N", "48:51:29:99", "N"},
        {"N", "-8:51:29.99", "N"},
        {"", "48 51 29.99", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GpsDecimalDegrees(QString::fromLatin1(c.reference), QString::fromLatin1(c.position))
                      .toStdString(),
                  c.expected)
            << c.position;
}

// --- tables from a bitmap ----------------------------------------------------------------------------------

void setTag(FIBITMAP* bitmap, FREE_IMAGE_MDMODEL model, const char* key, const char* value,
            const char* description = nullptr) {
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, FIDT_ASCII);
    const DWORD length = static_cast<DWORD>(std::strlen(value) + 1);
    FreeImage_SetTagLength(tag, length);
    FreeImage_SetTagCount(tag, length);
    FreeImage_SetTagValue(tag, value);
    if (description)
        FreeImage_SetTagDescription(tag, description);
    FreeImage_SetMetadata(model, bitmap, key, tag);
    FreeImage_DeleteTag(tag);
}

TEST(MetadataTables, TitledTablesFromAnInMemoryBitmap) {
    Bitmap bitmap(FreeImage_Allocate(8, 8, 24));
    setTag(bitmap.get(), FIMD_EXIF_MAIN, "Make", "Acme");
    setTag(bitmap.get(), FIMD_EXIF_MAIN, "Model", "X<1>");
    setTag(bitmap.get(), FIMD_EXIF_MAIN, "ISOSpeedRatings", "200");
    setTag(bitmap.get(), FIMD_EXIF_MAKERNOTE, "Lens", "5 mm & more");
    setTag(bitmap.get(), FIMD_EXIF_EXIF, "ExposureTime", "1/248 sec", "Exposure \"time\"");

    CExposure picture;
    picture.ReadAllMetadata(bitmap.get());

    EXPECT_EQ(picture.m_metadataTitles.keys(),
              (QList<int>{FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_MAKERNOTE}));
    EXPECT_EQ(picture.m_metadataTitles.value(FIMD_EXIF_MAIN), "Exif - main info");
    EXPECT_EQ(picture.m_metadataTitles.value(FIMD_EXIF_EXIF), "Exif - advanced info");
    EXPECT_EQ(picture.m_metadataTitles.value(FIMD_EXIF_MAKERNOTE), "Acme Makernote");
    EXPECT_EQ(picture.m_iISO, 200);
    EXPECT_EQ(picture.m_cameraModel, "X<1>");
    EXPECT_FLOAT_EQ(picture.m_fExposureTime, 1.0f / 248.0f);

    const QString main = picture.m_metadataTables.value(FIMD_EXIF_MAIN);
    EXPECT_TRUE(main.startsWith("<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\">"));
    EXPECT_TRUE(main.endsWith("</table>"));
    EXPECT_TRUE(main.contains("<TR><TD width=\"125\">Model</TD><TD width=\"200\">X&lt;1&gt;</TD><TD "
                              "width=\"200\">&nbsp;</TD></TR>"));
    EXPECT_FALSE(main.contains("X<1>"));
    EXPECT_EQ(main.count("<TR>"), 3);
    EXPECT_TRUE(picture.m_metadataTables.value(FIMD_EXIF_MAKERNOTE).contains(">5 mm &amp; more<"));
    // With a description the row shows the rewritten exposure time.
    EXPECT_TRUE(picture.m_metadataTables.value(FIMD_EXIF_EXIF)
                    .contains("<TR><TD width=\"125\">ExposureTime</TD><TD width=\"200\">1/248 sec</TD>"
                              "<TD width=\"200\">Exposure &quot;time&quot;</TD></TR>"));

    // Without a "Make" tag the makernote title is " Makernote"; a model without tags read directly gives
    // empty texts.
    Bitmap bare(FreeImage_Allocate(8, 8, 24));
    setTag(bare.get(), FIMD_EXIF_MAKERNOTE, "Lens", "5 mm");
    CExposure other;
    other.ReadAllMetadata(bare.get());
    EXPECT_EQ(other.m_metadataTitles.value(FIMD_EXIF_MAKERNOTE), " Makernote");
    other.ReadMetadataModel(bare.get(), "IPTC/NAA", FIMD_IPTC);
    EXPECT_TRUE(other.m_metadataTitles.contains(FIMD_IPTC));
    EXPECT_TRUE(other.m_metadataTitles.value(FIMD_IPTC).isEmpty());
    EXPECT_TRUE(other.m_metadataTables.value(FIMD_IPTC).isEmpty());
}

TEST(MetadataTables, DateTimeTagOfTheMainModel) {
    CExposure picture;
    Bitmap bitmap(FreeImage_Allocate(8, 8, 24));
    picture.ReadExifDateTime(bitmap.get());
    EXPECT_EQ(picture.m_iExifTime, -1);
    setTag(bitmap.get(), FIMD_EXIF_MAIN, "DateTime", "2050:01:01 00:00:00");
    picture.ReadExifDateTime(bitmap.get());
    EXPECT_EQ(picture.m_iExifTime, ExifTimeFromText("2050:01:01 00:00:00"));
    setTag(bitmap.get(), FIMD_EXIF_MAIN, "DateTime", "01 00:00:00");
    picture.ReadExifDateTime(bitmap.get());
    EXPECT_EQ(picture.m_iExifTime, -1);
}

// --- files -------------------------------------------------------------------------------------------------

class MetadataFileTest : public testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.path() + "/" + name; }

    // Metadata() of a picture of the file, with the console it printed.
    CExposure::MetadataMaps read(CExposure& picture, const QString& file, std::string* console = nullptr) {
        picture.m_filePath = file;
        testing::internal::CaptureStdout();
        CExposure::MetadataMaps maps = picture.Metadata();
        const std::string log = testing::internal::GetCapturedStdout();
        if (console)
            *console = log;
        return maps;
    }

    // The tables a full decode of the file gives.
    static CExposure::MetadataMaps fullLoadTables(const QString& file, FREE_IMAGE_FORMAT format) {
        Bitmap bitmap(FreeImage_Load(format, QFile::encodeName(file).constData(), 0));
        EXPECT_TRUE(bitmap && FreeImage_HasPixels(bitmap.get()));
        CExposure picture;
        picture.ReadAllMetadata(bitmap.get());
        return {picture.m_metadataTitles, picture.m_metadataTables};
    }

    QTemporaryDir dir_;
};

TEST_F(MetadataFileTest, JpegWithoutMetadataAndUnreadableFilesGiveEmptyMaps) {
    ASSERT_TRUE(oktest::writeJpeg(path("plain.jpg"), 40, 30));
    ASSERT_TRUE(oktest::writeBytes(path("notes.txt"), {'h', 'i', '\n'}));
    for (const QString& file : {path("plain.jpg"), path("notes.txt"), path("missing.jpg"), QString()}) {
        CExposure picture;
        std::string console;
        const CExposure::MetadataMaps maps = read(picture, file, &console);
        EXPECT_TRUE(maps.titles.isEmpty()) << file.toStdString();
        EXPECT_TRUE(maps.tables.isEmpty()) << file.toStdString();
        EXPECT_TRUE(picture.m_bMetadataLoaded) << file.toStdString();
        EXPECT_NE(console.find(" ms LoadExif()"), std::string::npos) << console;
    }
}

TEST_F(MetadataFileTest, ExifOfAJpegIsReadOnceWithoutDecoding) {
    const QString file = path("camera.jpg");
    ASSERT_TRUE(oktest::writeJpeg(file, 64, 48, 0, oktest::cameraExif()));

    CExposure picture;
    const CExposure::MetadataMaps maps = read(picture, file);
    EXPECT_EQ(maps.titles.keys(), (QList<int>{FIMD_EXIF_MAIN, FIMD_EXIF_EXIF, FIMD_EXIF_GPS}));
    EXPECT_EQ(maps.titles.value(FIMD_EXIF_GPS), "Exif GPS");
    const QString exif = maps.tables.value(FIMD_EXIF_EXIF);
    EXPECT_TRUE(exif.contains("<TR><TD width=\"125\">ExposureTime</TD><TD width=\"200\">1/248 sec</TD>"
                              "<TD width=\"200\">Exposure time</TD></TR>"))
        << exif.toStdString();
    EXPECT_TRUE(maps.tables.value(FIMD_EXIF_MAIN).contains(">X&lt;1&gt;<"));
    EXPECT_FLOAT_EQ(picture.m_fExposureTime, 1.0f / 248.0f);
    EXPECT_EQ(picture.m_iISO, 200);
    EXPECT_EQ(picture.m_cameraModel, "X<1>");
    EXPECT_EQ(picture.GpsLatitude(), "N48.0842");
    EXPECT_EQ(picture.GpsLongitude(), "E123.758");

    // The header-only reading gives exactly the tables of a full decode.
    const CExposure::MetadataMaps full = fullLoadTables(file, FIF_JPEG);
    EXPECT_EQ(maps.titles, full.titles);
    EXPECT_EQ(maps.tables, full.tables);

    // Read once: with the file gone the same maps come back, and nothing is read again.
    ASSERT_TRUE(QFile::remove(file));
    std::string console;
    const CExposure::MetadataMaps again = read(picture, file, &console);
    EXPECT_EQ(again.titles, maps.titles);
    EXPECT_EQ(again.tables, maps.tables);
    EXPECT_EQ(console.find("LoadExif"), std::string::npos);

    ASSERT_TRUE(oktest::writeJpeg(path("camera2.jpg"), 64, 48, 0, oktest::cameraExif()));
    Bitmap bitmap(FreeImage_Load(FIF_JPEG, QFile::encodeName(path("camera2.jpg")).constData(), 0));
    picture.ReadExifDateTime(bitmap.get());
    EXPECT_EQ(picture.m_iExifTime, ExifTimeFromText("2000:03:01 12:34:56"));
}

TEST_F(MetadataFileTest, PngCommentsAreReadWithoutDecodingAndEscaped) {
    const QString file = path("Köln comment.png");
    Bitmap bitmap(FreeImage_Allocate(16, 16, 24));
    ASSERT_TRUE(FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.get(), "Title", "Köln <Dom>"));
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap.get(), QFile::encodeName(file).constData(), 0));

    CExposure picture;
    const CExposure::MetadataMaps maps = read(picture, file);
    EXPECT_EQ(maps.titles.value(FIMD_COMMENTS), "Comments");
    EXPECT_TRUE(maps.tables.value(FIMD_COMMENTS).contains(">Köln &lt;Dom&gt;<"))
        << maps.tables.value(FIMD_COMMENTS).toStdString();
    const CExposure::MetadataMaps full = fullLoadTables(file, FIF_PNG);
    EXPECT_EQ(maps.titles, full.titles);
    EXPECT_EQ(maps.tables, full.tables);
}

} // namespace
