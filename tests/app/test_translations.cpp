// The shipped translations: both work (they translate the probe key) and reach the texts of the statistics
// window and the style menu under the contexts the code uses; the system locale picks the language; and
// every text the program shows (interface, model and pipeline) is finished in both files.
#include "app/statistic/HDRStatisticWindow.h"
#include "app/style/CStyleEngine.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "model/scoped_home.h"
#include "model/services/CApplicationSettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>
#include <gtest/gtest.h>

#include <ostream>

namespace {

struct LanguageCase {
    const char* locale;
    const char* title;
    const char* exit;
    const char* menu;
    const char* curve; // the spline picker's second gradation preset
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.locale; }

class ShippedTranslationTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(ShippedTranslationTest, TranslatesProbeWindowAndMenuTexts) {
    const LanguageCase& c = GetParam();
    oktest::ScopedHome home;
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + c.locale));
    EXPECT_FALSE(translator.translate("Program", "VERSION_NAME ORVANE").isEmpty());
    QCoreApplication::installTranslator(&translator);

    HDRStatisticWindow window;
    QWidget owner;
    CStyleEngine engine;
    engine.createStyleActions(&owner);
    HDRPositionPicker picker(HDRPositionPicker::Spline, "Kurve");
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(window.exitButton()->text(), QString::fromUtf8(c.exit));
    EXPECT_EQ(engine.m_pStyleMenu->title(), QString::fromUtf8(c.menu));
    QStringList presets;
    for (const QComboBox* combo : picker.findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            presets << combo->itemText(i);
    EXPECT_TRUE(presets.contains(QString::fromUtf8(c.curve))) << presets.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedTranslationTest,
                         testing::Values(LanguageCase{"de_DE", "Statistik", "Beenden", "Stile... (Stil 4)", "Überbelichtet"},
                                         LanguageCase{"en_GB", "Statistics", "Close", "Styles... (Style 4)",
                                                      "Overexposed"},
                                         LanguageCase{"en", "Statistics", "Close", "Styles... (Style 4)",
                                                      "Overexposed"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.locale);
                         });

} // namespace

// ---- language choice with the shipped files

namespace {

struct LanguageRow {
    const char* system;
    const char* chosen;
    const char* progress; // the progress window's title in the loaded language
};

void PrintTo(const LanguageRow& r, std::ostream* os) { *os << r.system; }

class LanguageTableTest : public testing::TestWithParam<LanguageRow> {};

TEST_P(LanguageTableTest, SystemLocaleGetsItsLanguage) {
    const LanguageRow& r = GetParam();
    oktest::ScopedHome home;
    CApplicationSettings* settings = CApplicationSettings::instance();
    settings->setTranslationsFolder(OK_SHIPPED_TRANSLATIONS);
    settings->setSystemLocaleName(r.system);
    settings->loadTranslation();
    EXPECT_EQ(settings->locale, QString(r.chosen));
    EXPECT_EQ(settings->translator.translate("HDRProgressThread", "Fortschritt"), QString::fromUtf8(r.progress));
    CApplicationSettings::destroyInstance();
}

// English systems read English, whether or not a file is named after their country; German systems read
// German; a language without a file falls back as before (the first locale of the table that translates).
INSTANTIATE_TEST_SUITE_P(Systems, LanguageTableTest,
                         testing::Values(LanguageRow{"de_DE", "de_DE", "Fortschritt"},
                                         LanguageRow{"de_AT", "de_DE", "Fortschritt"},
                                         LanguageRow{"en_GB", "en_GB", "Progress"},
                                         LanguageRow{"en_US", "en_US", "Progress"},
                                         LanguageRow{"en_AU", "en_GB", "Progress"},
                                         LanguageRow{"en_IN", "en_GB", "Progress"},
                                         LanguageRow{"fr_FR", "de_DE", "Fortschritt"},
                                         LanguageRow{"it_IT", "de_DE", "Fortschritt"},
                                         LanguageRow{"es_MX", "en_GB", "Progress"}),
                         [](const testing::TestParamInfo<LanguageRow>& info) {
                             return std::string(info.param.system);
                         });

// ---- texts that once showed their key or the other language

struct KeyedText {
    const char* context;
    const char* key;
    const char* german;
    const char* english;
};

// The menu entry and title of the picture dialog, the Information menu's update page, and the overlays' list
// tooltips (the layer effects show them too): each shows words of the chosen language, never its key.
TEST(ShippedTranslationFiles, FormerLeftoversShowTheChosenLanguage) {
    const KeyedText texts[] = {
        {"HDRMainWindow", "orvane kestova Einzelbild laden...", "Einzelbild laden...", "Load a single picture..."},
        {"HDRMainWindow", "orvane kestova Einzelbild laden", "Einzelbild laden", "Load a single picture"},
        {"HDRMainWindow", "Orvane Kestova updatePage", "Orvane Kestova Aktualisierungen", "Orvane Kestova updates"},
    };
    const char* overlays[] = {"AirBubbles",      "LensFlare",          "Moon",           "PolarLight",
                              "Rain",            "Regenbogen",         "Snow",           "SoapBubbles",
                              "Stars",           "StructureDouble",    "StructureFilmframe", "StructureLight",
                              "StructureProjection", "StructureTone", "StructureVignette"};
    for (const char* locale : {"de_DE", "en_GB"}) {
        SCOPED_TRACE(locale);
        const bool german = QString(locale) == "de_DE";
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_" + locale));
        for (const KeyedText& t : texts)
            EXPECT_EQ(translator.translate(t.context, t.key), QString::fromUtf8(german ? t.german : t.english)) << t.key;
        for (const char* overlay : overlays) {
            const QByteArray key = QByteArray("tooltip MP_calcPixel") + overlay;
            const QString tip = translator.translate("PPOperators.xml", key.constData());
            EXPECT_FALSE(tip.isEmpty() || tip.startsWith("tooltip")) << key.constData();
        }
    }
}

// ---- every text of the interface is in both shipped files

// The translatable texts of a .ts file: context -> source -> (translation, finished).
struct Entry {
    QString translation;
    bool finished = false;
};
using Catalogue = QMap<QString, QMap<QString, Entry>>;

Catalogue readCatalogue(const QString& path) {
    Catalogue out;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context, source;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("message"))
                entry = Entry{};
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) {
                const QString type = xml.attributes().value("type").toString();
                entry.finished = type.isEmpty();
                entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            out[context][source] = entry;
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return out;
}

// The translation extractor: the one the build found, else the places the Qt packages put it.
QString lupdateProgram() {
    QStringList candidates;
#ifdef OK_LUPDATE
    candidates << QStringLiteral(OK_LUPDATE);
#endif
    candidates << "/usr/lib/qt6/bin/lupdate" << "/usr/lib/x86_64-linux-gnu/qt6/bin/lupdate"
               << QStandardPaths::findExecutable("lupdate6") << QStandardPaths::findExecutable("lupdate");
    for (const QString& c : candidates) {
        const QFileInfo info(c);
        if (!c.isEmpty() && info.isFile() && info.isExecutable())
            return c;
    }
    return {};
}

TEST(ShippedTranslationFiles, HoldEveryTextOfTheInterfaceFinished) {
    const QString lupdate = lupdateProgram();
    ASSERT_FALSE(lupdate.isEmpty()) << "lupdate not found: install qt6-l10n-tools (scripts/install-deps.sh)";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString root = QStringLiteral(OK_SOURCE_ROOT);
    const QString extracted = scratch.filePath("extracted.ts");
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Every layer that shows a text: the model's and the pipeline's progress lines, errors and titles as well as
    // the interface itself.
    run.start(lupdate, {"-silent", "-no-obsolete", "-locations", "none", "-I", root, root + "/engine", root + "/model",
                        root + "/pipeline", root + "/gui", root + "/app", root + "/program", "-ts", extracted});
    ASSERT_TRUE(run.waitForFinished(120000)) << "lupdate did not finish";
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    const QByteArray messages = run.readAll();
    EXPECT_FALSE(messages.contains("Qualifying with unknown")) << messages.toStdString();
    // A tr() the extractor files under a class without Q_OBJECT runs under another context at run time (a local
    // helper's or the base class's), so the shipped entry would never be found.
    EXPECT_FALSE(messages.contains("lacks Q_OBJECT")) << messages.toStdString();

    const Catalogue sources = readCatalogue(extracted);
    int texts = 0;
    for (const auto& context : sources)
        texts += context.size();
    ASSERT_GT(texts, 30) << "the extractor found the interface texts";
    ASSERT_TRUE(sources.contains("HDRPositionPicker"));
    ASSERT_TRUE(sources.contains("CLoadThread")) << "the extractor reached the model";
    ASSERT_TRUE(sources.contains("postprocessing")) << "the extractor reached the pipeline";
    ASSERT_TRUE(sources.value("Statistic").contains("Programmstarts")) << "the statistics labels are marked";

    for (const char* file : {"tarvik_de_DE.ts", "tarvik_en_GB.ts"}) {
        const Catalogue shipped = readCatalogue(root + "/translations/" + file);
        for (auto context = sources.cbegin(); context != sources.cend(); ++context) {
            for (auto text = context.value().cbegin(); text != context.value().cend(); ++text) {
                const std::string where =
                    std::string(file) + ": " + context.key().toStdString() + " / \"" + text.key().toStdString() + "\"";
                const auto c = shipped.find(context.key());
                const bool present = c != shipped.end() && c->contains(text.key());
                EXPECT_TRUE(present) << where << " is missing";
                if (!present)
                    continue;
                const Entry& e = c->value(text.key());
                EXPECT_TRUE(e.finished && !e.translation.isEmpty()) << where << " is unfinished";
                // Symbolic keys (the curve presets) must become words.
                if (text.key().startsWith("eSpl")) {
                    EXPECT_NE(e.translation, text.key()) << where << " shows its key";
                }
            }
        }
    }
}

// The German file holds German sentences: a translation that still carries common English words is a text left
// in the source's or the other file's language (as "Projekt could not be loaded" once was). The words are ones
// German never uses; the names the German texts keep (OpenCL, HDR, Exif, Tonemapping ...) are none of them.
TEST(ShippedTranslationFiles, GermanTranslationsHoldNoEnglishWords) {
    const QStringList english = {"the",  "could",  "would", "should", "cannot", "not",  "be",    "been", "is",
                                 "are",  "was",    "were",  "has",    "have",   "will", "with",  "and",  "or",
                                 "of",   "to",     "for",   "from",   "this",   "that", "your",  "you",  "please",
                                 "file", "files",  "error", "failed", "loaded", "saved", "load", "save", "open",
                                 "close", "picture", "image", "settings", "folder", "missing", "invalid", "unknown"};
    const QRegularExpression word(QStringLiteral("[A-Za-z\\x{00C4}\\x{00D6}\\x{00DC}\\x{00E4}\\x{00F6}\\x{00FC}\\x{00DF}]+"));
    const Catalogue german = readCatalogue(QStringLiteral(OK_SOURCE_ROOT) + "/translations/tarvik_de_DE.ts");
    int checked = 0;
    for (auto context = german.cbegin(); context != german.cend(); ++context) {
        for (auto text = context.value().cbegin(); text != context.value().cend(); ++text) {
            ++checked;
            QStringList found;
            for (auto m = word.globalMatch(text.value().translation); m.hasNext();) {
                const QString w = m.next().captured(0);
                if (english.contains(w.toLower()))
                    found << w;
            }
            EXPECT_TRUE(found.isEmpty()) << context.key().toStdString() << " / \"" << text.key().toStdString()
                                         << "\" is translated as \"" << text.value().translation.toStdString()
                                         << "\", which holds the English " << found.join(", ").toStdString();
        }
    }
    EXPECT_GT(checked, 1000) << "the German file was read";
}

// A helper that translates the text it is handed under a fixed context (seriesText, trWindow, …) hides a bare
// literal from the extractor: every literal it gets must be marked with QT_TRANSLATE_NOOP.
TEST(ShippedTranslationFiles, TextsHandedToTranslatingHelpersAreMarked) {
    const QString root = QStringLiteral(OK_SOURCE_ROOT);
    const QRegularExpression helper(
        R"(QString\s+(\w+)\s*\(\s*const\s+char\s*\*\s*(\w+)\s*\)\s*\{\s*return\s+QCoreApplication::translate\(\s*"[^"]+"\s*,\s*\2\s*\))");
    int helpers = 0;
    for (const char* layer : {"engine", "model", "pipeline", "gui", "app", "program"}) {
        QDirIterator it(root + "/" + layer, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString code = QString::fromUtf8(file.readAll());
            for (auto h = helper.globalMatch(code); h.hasNext();) {
                const QString name = h.next().captured(1);
                ++helpers;
                const QRegularExpression bare("\\b" + name + R"(\s*\(\s*")");
                for (auto call = bare.globalMatch(code); call.hasNext();) {
                    const int line = code.left(call.next().capturedStart()).count('\n') + 1;
                    ADD_FAILURE() << path.toStdString() << ":" << line << ": " << name.toStdString()
                                  << "(\"...\") needs QT_TRANSLATE_NOOP around its text";
                }
            }
        }
    }
    EXPECT_GT(helpers, 0) << "the helper pattern still matches the code";
}

} // namespace
