// The global settings object: the choice of the interface locale, the probe test of translation files and
// the stored choice in "language.ini".
#include "model/scoped_home.h"
#include "model/services/CApplicationSettings.h"
#include "support/engine_fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// Gives each test its own settings object, working on a temporary translations folder that starts
// empty and on the settings folder of `home`. Tests put files in place with ship() and
// storeLanguage() before loadTranslation(), because the locale choice depends on what it finds
// there.
class ApplicationSettingsTest : public testing::Test {
  protected:
    void SetUp() override {
        settings = CApplicationSettings::instance();
        settings->setTranslationsFolder(translations.path());
    }
    // The settings object is a singleton, so without this the locale, flags and translator of one
    // test would leak into the next.
    void TearDown() override { CApplicationSettings::destroyInstance(); }

    // Copies a shipped translation into the test's translations folder.
    void ship(const char* locale) {
        const QString name = QString("tarvik_%1.qm").arg(locale);
        // QFile::copy never overwrites, so shipping the same locale twice fails. A failed ASSERT
        // leaves only this helper; the calling test runs on.
        ASSERT_TRUE(QFile::copy(QString(OK_SHIPPED_TRANSLATIONS) + name, translations.path() + "/" + name));
    }

    void storeLanguage(const QString& value) {
        QDir().mkpath(home.settingsFolder());
        // The destructor of `ini` writes the value to disk, so the file is complete when this
        // helper returns.
        QSettings ini(home.settingsFolder() + "language.ini", QSettings::IniFormat);
        ini.setValue("locale", value);
    }

    QString storedLanguage() const {
        QSettings ini(home.settingsFolder() + "language.ini", QSettings::IniFormat);
        return ini.value("locale").toString();
    }

    std::string loadTranslation() {
        testing::internal::CaptureStdout();
        settings->loadTranslation();
        // Carriage returns are dropped so that the expected text can end in a plain "\n" on every
        // platform.
        return oktest::stripCR(testing::internal::GetCapturedStdout());
    }

    oktest::ScopedHome home;
    QTemporaryDir translations;
    CApplicationSettings* settings = nullptr;
};

struct ChoiceCase {
    // Also becomes part of the test name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    std::optional<const char*> stored; // "language.ini" content, none when the file is missing
    const char* system;
    bool withFiles; // de_DE and en_GB shipped in the translations folder
    const char* chosen;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name instead of the raw
// bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class LocaleChoiceTest : public ApplicationSettingsTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(LocaleChoiceTest, ChoosesLoadsPrintsAndStoresTheLocale) {
    const ChoiceCase& c = GetParam();
    if (c.withFiles) {
        ship("de_DE");
        ship("en_GB");
    }
    if (c.stored)
        storeLanguage(*c.stored);
    settings->setSystemLocaleName(c.system);
    // Both flags start as true, so they are cleared here; otherwise the checks below could not
    // show that loadTranslation() sets them.
    settings->previewMode = false;
    settings->realTimeMode = false;

    const std::string out = loadTranslation();

    EXPECT_EQ(out, std::string("Selected Locale: ") + c.chosen + "\n");
    EXPECT_EQ(settings->locale, c.chosen);
    EXPECT_EQ(storedLanguage(), c.chosen);
    EXPECT_TRUE(settings->previewMode);
    EXPECT_TRUE(settings->realTimeMode);
    // The translator holds the chosen language's file, not just any that works.
    const QString statistic = settings->translator.translate("Statistic", "Statistik");
    if (!c.withFiles)
        EXPECT_TRUE(settings->translator.isEmpty());
    else if (QString(c.chosen) == "de_DE")
        EXPECT_EQ(statistic, "Statistik");
    else
        EXPECT_EQ(statistic, "Statistics");
}

// The fallbacks differ: unsupported es_MX gives en_GB even though de_DE is shipped, while fr_CA,
// whose language is supported but has no file, gives de_DE. A stored value keeps the system locale
// out of the choice even when it is unusable: "fr_FR" with system en_GB ends at de_DE, and "../x"
// with system de_DE ends at en_GB.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleChoiceTest,
    testing::Values(ChoiceCase{"SwissGermanFoldsToGerman", std::nullopt, "de_CH", true, "de_DE"},
                    ChoiceCase{"FoldingIgnoresLetterCase", std::nullopt, "DE_at", true, "de_DE"},
                    ChoiceCase{"MexicanSpanishIsUnsupported", std::nullopt, "es_MX", true, "en_GB"},
                    ChoiceCase{"CanadianFrenchFallsBackToFirstWorking", std::nullopt, "fr_CA", true, "de_DE"},
                    ChoiceCase{"StoredChoiceWinsOverSystem", "en_GB", "de_DE", true, "en_GB"},
                    ChoiceCase{"StoredFrenchWithoutFileIsRewritten", "fr_FR", "en_GB", true, "de_DE"},
                    ChoiceCase{"StoredPathIsNeverUsed", "../x", "de_DE", true, "en_GB"},
                    ChoiceCase{"NothingTranslatesKeepsEmptyTranslator", std::nullopt, "C", false, "en_GB"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(ApplicationSettingsTest, TestLocaleNeedsALoadableFileWithTheProbeKey) {
    ship("de_DE");
    ship("en_GB");
    // Under the es_ES name the file is present but lacks the probe text, whereas it_IT has no file
    // at all. Both must be rejected.
    ASSERT_TRUE(QFile::copy(QString(OK_MODEL_TEST_DATA) + "tarvik_without_probe.qm",
                            translations.path() + "/tarvik_es_ES.qm"));
    settings->setSystemLocaleName("en_GB");
    loadTranslation();
    ASSERT_EQ(settings->translator.translate("Statistic", "Statistik"), "Statistics");

    EXPECT_TRUE(settings->testLocale("de_DE"));
    EXPECT_FALSE(settings->testLocale("it_IT"));
    EXPECT_FALSE(settings->testLocale("es_ES"));

    // The application's translator still holds the English file.
    EXPECT_EQ(settings->translator.translate("Statistic", "Statistik"), "Statistics");
    EXPECT_EQ(settings->locale, "en_GB");
}

TEST_F(ApplicationSettingsTest, SetLocaleStoresOnlySupportedLocales) {
    const QString file = home.settingsFolder() + "language.ini";

    // Unlike the choice at startup, which folds "DE_at" to de_DE, setLocale() takes exact names
    // only. A refusal must not even create the file.
    EXPECT_FALSE(settings->setLocale("de_AT"));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(settings->locale.isEmpty());

    // No translation is shipped in this test, so acceptance depends on the supported names and not
    // on a file being there.
    EXPECT_TRUE(settings->setLocale("fr_FR"));
    EXPECT_EQ(storedLanguage(), "fr_FR");
    EXPECT_EQ(settings->locale, "fr_FR");

    EXPECT_FALSE(settings->setLocale("de_de"));
    EXPECT_EQ(storedLanguage(), "fr_FR");
}

TEST_F(ApplicationSettingsTest, InstanceIsCreatedOnceAndRenewedAfterDestroy) {
    EXPECT_EQ(CApplicationSettings::instance(), settings);
    EXPECT_TRUE(settings->previewMode);
    EXPECT_TRUE(settings->realTimeMode);
    // Moves the flag off its default, so that reading true later proves a new object; comparing
    // addresses would not, as memory can be reused.
    settings->previewMode = false;
    CApplicationSettings::destroyInstance();
    // The old pointer dangles after destroyInstance() and must be fetched again before use.
    settings = CApplicationSettings::instance();
    EXPECT_TRUE(settings->previewMode);
}

TEST_F(ApplicationSettingsTest, DefaultsUseTheProgramFolderAndTheSettingsFolderUnderHome) {
    // Undoes the folder set in SetUp() so that the default path is reported.
    settings->setTranslationsFolder(QString());
    EXPECT_EQ(settings->translationsFolder(), QCoreApplication::applicationDirPath() + "/translations/");
    EXPECT_EQ(CApplicationSettings::settingsFolder(), home.settingsFolder());
}

} // namespace
