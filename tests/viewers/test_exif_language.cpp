// The Exif dock speaks the chosen language: its section titles (the image library's model names, the
// makernote's titled by the camera make) and the fixed value texts of the enumerated tags.
#include "viewers_support.h"

#include "gui/viewers/hdr_exif_dock.h"
#include "gui/widgets/hdr_collapsible.h"
#include "model/exposure/ExposureMetadata.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTranslator>

namespace oktest {
namespace {

struct LanguageRow {
    const char* locale;
    const char* mainInfo;
    const char* advancedInfo;
    const char* makernote;
    const char* orientation; // "right side, top"
    const char* unit;        // "inches"
    const char* flash;       // "Flash fired, auto mode"
};

class ExifLanguageTest : public ViewerTest, public testing::WithParamInterface<LanguageRow> {};

TEST_P(ExifLanguageTest, SectionTitlesAndEnumeratedValuesAreTranslated) {
    const LanguageRow& row = GetParam();
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + row.locale));
    QCoreApplication::installTranslator(&translator);

    QMainWindow window;
    auto* dock = new HDRExifDockwidget("Exif", &window);
    CExposure picture;
    picture.m_fileName = "photo.jpg";
    picture.m_bMetadataLoaded = true;
    picture.m_metadataTitles = {{1, "Exif - main info"}, {2, "Exif - advanced info"}, {4, "Canon Makernote"}};
    picture.m_metadataTables = {{1, "<table></table>"}, {2, "<table></table>"}, {4, "<table></table>"}};
    dock->setExposure(&picture);

    // The value texts of enumerated tags; the same words in a free-text tag stay as the file has them.
    const QString orientation = ExifValueText("Orientation", "right side, top");
    const QString unit = ExifValueText("ResolutionUnit", "inches");
    const QString flash = ExifValueText("Flash", "Flash fired, auto mode");
    const QString freeText = ExifValueText("ImageDescription", "right side, top");
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(dock->section(0)->titleLabel()->text(), QString::fromUtf8(row.mainInfo));
    EXPECT_EQ(dock->section(1)->titleLabel()->text(), QString::fromUtf8(row.advancedInfo));
    EXPECT_EQ(dock->section(3)->titleLabel()->text(), QString::fromUtf8(row.makernote));
    EXPECT_EQ(orientation, QString::fromUtf8(row.orientation));
    EXPECT_EQ(unit, QString::fromUtf8(row.unit));
    EXPECT_EQ(flash, QString::fromUtf8(row.flash));
    EXPECT_EQ(freeText, QStringLiteral("right side, top"));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ExifLanguageTest,
    testing::Values(LanguageRow{"de_DE", "Exif – Hauptangaben", "Exif – erweiterte Angaben", "Canon Herstellerdaten",
                                "rechte Seite, oben", "Zoll", "Blitz ausgelöst, Automatik"},
                    LanguageRow{"en_GB", "Exif - main info", "Exif - advanced info", "Canon Makernote",
                                "right side, top", "inches", "Flash fired, auto mode"}),
    [](const testing::TestParamInfo<LanguageRow>& info) { return std::string(info.param.locale); });

} // namespace
} // namespace oktest
