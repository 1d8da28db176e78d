// Usage statistics: the file of a new user, the adding rules, loading of damaged files, concurrent adding
// and the HTML report.
#include "model/scoped_home.h"
#include "model/services/HDRStatistic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so each test works through a ScopedHome
// of its own and does not depend on the order in which the tests run.
class StatisticTest : public testing::Test {
  protected:
    // The name is appended without a separator, so the string from settingsFolder() has to end
    // with a slash.
    QString file() const { return home.settingsFolder() + "statistic.ini"; }

    // Writes a "statistic.ini" by hand, as an older version or a damaged disk would leave it.
    void writeFile(const std::function<void(QSettings&)>& fill) {
        QDir().mkpath(home.settingsFolder());
        // QSettings writes its pending values when it is destroyed, so the file is complete once
        // this helper returns. Call it before constructing HDRStatistic, which loads the file in
        // its constructor.
        QSettings ini(file(), QSettings::IniFormat);
        fill(ini);
    }

    oktest::ScopedHome home;
};

TEST_F(StatisticTest, NewUserGetsFileWithHeaderAndAllCountersAtZero) {
    HDRStatistic statistic(home.settingsFolder());

    ASSERT_TRUE(QFileInfo::exists(file()));
    QSettings ini(file(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Title").toString(), "This values are generated for support and debug purposes.");
    EXPECT_EQ(ini.value("VERSION_FAMILY").toString(), "Orvane kestova");
    EXPECT_EQ(ini.value("VERSION").toInt(), 300);
    EXPECT_EQ(ini.value("VERSION_MAJOR").toInt(), 1);
    EXPECT_EQ(ini.value("VERSION_MINOR").toInt(), 14);
    EXPECT_EQ(ini.value("VERSION_BUILD").toInt(), 2132);
    // Six header keys plus one key per counter. The exact total also catches a stray key, which
    // the checks by name would miss.
    EXPECT_EQ(ini.allKeys().size(), 6 + HDRStatistic::kCounterCount);
    for (int i = 0; i < HDRStatistic::kCounterCount; ++i) {
        const char* name = HDRStatistic::counterName(i);
        ASSERT_TRUE(ini.contains(name)) << name;
        // Compared as text because toInt() also gives 0 for a value that is not a number.
        EXPECT_EQ(ini.value(name).toString(), "0") << name;
    }
}

TEST_F(StatisticTest, SumsAndMaximaAreKeptAndWrittenAtOnce) {
    HDRStatistic statistic(home.settingsFolder());
    struct Step {
        const char* key;
        int amount;
        int expected;
    };
    // The steps run in order on one object, so each expected value builds on the rows above it.
    // The first three keys keep a maximum: 5, 3, 9 gives 5, 5, 9, and -1 changes nothing. The
    // other two keep a sum, which may also go down: 1, 1, -1 gives 1, 2, 1.
    const Step steps[] = {
        {"m_iHighestPPCalcTime", 5, 5},
        {"m_iHighestPPCalcTime", 3, 5},
        {"m_iHighestPPCalcTime", 9, 9},
        {"m_iLargestImageLoaded", 24000000, 24000000},
        {"m_iLargestImageLoaded", -1, 24000000},
        {"m_iSeriesHighestImageAmount", 7, 7},
        {"m_iSeriesHighestImageAmount", 2, 7},
        {"m_iImagesSaved", 1, 1},
        {"m_iImagesSaved", 1, 2},
        {"m_iImagesSaved", -1, 1},
        {"m_iExposureSeriesImagesLoaded", 5, 5},
        {"m_iExposureSeriesImagesLoaded", 3, 8},
    };
    for (const Step& s : steps) {
        statistic.add(s.key, s.amount);
        EXPECT_EQ(statistic.counter(s.key), s.expected) << s.key << " + " << s.amount;
        // Opened again after each step, while the statistic object is still alive, so a value
        // saved only on destruction would fail here.
        QSettings ini(file(), QSettings::IniFormat);
        EXPECT_EQ(ini.value(s.key).toInt(), s.expected) << s.key << " in the file";
    }
}

TEST_F(StatisticTest, UnknownOrMiscasedKeyChangesNoCounterButRewritesTheFile) {
    HDRStatistic statistic(home.settingsFolder());
    statistic.add("m_iAboutOpened", 2);
    // With the file gone, its existence after the two rejected adds can only come from a rewrite.
    ASSERT_TRUE(QFile::remove(file()));

    statistic.add("m_iSequencePlayerOpened", 1);
    // Differs from a real key in case alone. If the lookup ignored case, m_iAboutOpened would
    // become 2 + 5 = 7.
    statistic.add("M_IABOUTOPENED", 5);

    ASSERT_TRUE(QFileInfo::exists(file()));
    for (int i = 0; i < HDRStatistic::kCounterCount; ++i) {
        const char* name = HDRStatistic::counterName(i);
        EXPECT_EQ(statistic.counter(name), QString(name) == "m_iAboutOpened" ? 2 : 0) << name;
    }
    QSettings ini(file(), QSettings::IniFormat);
    // The deleted file can't have supplied this 2, so a rewrite takes its values from the counters
    // in memory.
    EXPECT_EQ(ini.value("m_iAboutOpened").toInt(), 2);
    EXPECT_FALSE(ini.contains("m_iSequencePlayerOpened"));
}

TEST_F(StatisticTest, LoadTakesPresentNumbersAndLeavesMissingOrBrokenKeysAtZero) {
    // One file holds all the load cases: two good numbers, a text that is no number, an old
    // version and, by omission, counters with no key at all.
    writeFile([](QSettings& ini) {
        ini.setValue("m_iProgramStarted", 41);
        ini.setValue("m_iExifViewed", "abc");
        ini.setValue("m_iVrmlCreated", 3);
        ini.setValue("VERSION", 200);
    });

    HDRStatistic statistic(home.settingsFolder());

    EXPECT_EQ(statistic.counter("m_iProgramStarted"), 41);
    EXPECT_EQ(statistic.counter("m_iVrmlCreated"), 3);
    EXPECT_EQ(statistic.counter("m_iExifViewed"), 0);
    EXPECT_EQ(statistic.counter("m_iImagesSaved"), 0);
    // The constructor's save brings the file up to date.
    QSettings ini(file(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("VERSION").toInt(), 300);
    // The text "0" shows that the unreadable "abc" was replaced in the file, not merely read as
    // zero.
    EXPECT_EQ(ini.value("m_iExifViewed").toString(), "0");
    EXPECT_EQ(ini.value("m_iImagesSaved").toString(), "0");
}

TEST_F(StatisticTest, CountersSurviveAFailedWrite) {
    // A folder in place of the file: every write fails, silently.
    ASSERT_TRUE(QDir().mkpath(file()));
    // Construction must get through its own failed save too, before the first add. The count then
    // has to reach 2 from memory alone, and the folder must still be there afterwards.
    HDRStatistic statistic(home.settingsFolder());
    statistic.add("m_iHelpOpened", 1);
    statistic.add("m_iHelpOpened", 1);
    EXPECT_EQ(statistic.counter("m_iHelpOpened"), 2);
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST(StatisticConcurrency, ConcurrentAddsLoseNothing) {
    // Every add flushes the file to disk; in memory the 20,000 rewrites take seconds instead of a minute.
    const bool memory = QFileInfo("/dev/shm").isDir() && QFileInfo("/dev/shm").isWritable();
    const auto home =
        memory ? std::make_unique<oktest::ScopedHome>("/dev/shm") : std::make_unique<oktest::ScopedHome>();
    const QString file = home->settingsFolder() + "statistic.ini";
    HDRStatistic statistic(home->settingsFolder());
    constexpr int kAdds = 10000;
    // Both threads run this on the same object and the same key. An unguarded read, add and store
    // would let one thread overwrite the other's step, and the total would fall below 20,000.
    auto adder = [&] {
        for (int i = 0; i < kAdds; ++i)
            statistic.add("m_iPresetResorted", 1);
    };
    std::thread a(adder);
    std::thread b(adder);
    // Both joins come before any check, so the counter and the file are read only after the last
    // add has returned.
    a.join();
    b.join();

    EXPECT_EQ(statistic.counter("m_iPresetResorted"), 2 * kAdds);
    QSettings ini(file, QSettings::IniFormat);
    EXPECT_EQ(ini.status(), QSettings::NoError);
    // Checks the order of the writes as well as the count: if an older snapshot reached the disk
    // last, memory would say 20,000 and the file less.
    EXPECT_EQ(ini.value("m_iPresetResorted").toInt(), 2 * kAdds);
    EXPECT_EQ(ini.allKeys().size(), 6 + HDRStatistic::kCounterCount);
}

// --- report
// -------------------------------------------------------------------------------------------------

// The counters the report shows, each with its label; the decimal lines are checked on their own.
const std::pair<const char*, const char*> kShown[] = {
    {"m_iProgramStarted", "Programmstarts"},
    {"m_iSingleImagesLoaded", "Einzelbilder eingeladen"},
    {"m_iImagesSaved", "Ergebnisbilder gespeichert"},
    {"m_iProjectsLoaded", "Bestehende Projekte eingeladen"},
    {"m_iProjectsSaved", "Neue Projekte angelegt"},
    {"m_iImagesExported", "An Externe Programme übertragene Bilddateien"},
    {"m_iImagesFromPlugin", "Vom Plugin importierte Bilddateien"},
    {"m_iUndoSaved", "Gesicherte Wiederherstellungspunkte"},
    {"m_iUndoLoaded", "Geladene Wiederherstellungspunkte"},
    {"m_iDragDropLoadImage", "Einzelbilder per Drag & Drop geladen"},
    {"m_iDragDropLoadProject", "Projekte per Drag & Drop geladen"},
    {"m_iDragDropLoadFolder", "Ordner per Drag & Drop geladen"},
    {"m_iAnimModeUsed", "Echtzeit Animationsmodus"},
    {"m_iPresetCreated", "Voreinstellungen erzeugt"},
    {"m_iPresetDeleted", "Voreinstellungen gelöscht"},
    {"m_iPresetsImported", "Voreinstellungen importiert"},
    {"m_iPresetsExported", "Voreinstellungen exportiert"},
    {"m_iPresetRenamed", "Voreinstellungen umbenannt"},
    {"m_iPresetCombinerOpened", "Preset-Combiner"},
    {"m_iImageBrowserOpened", "Bilddaten-Browser geöffnet"},
    {"m_iBatchProcessingOpened", "Stapelverarbeitung geöffnet"},
    {"m_iPanoramaViewerOpened", "Panoramaviewer geöffnet"},
    {"m_iExifViewed", "EXIF-Informationen geöffnet"},
    {"m_iBorderPixelViewed", "Grenzpixelanzeige angesehen"},
    {"m_iOptionsOpened", "Einstellungen geöffnet"},
    {"m_iHelpOpened", "Hilfe geöffnet"},
    {"m_iHomepageOpened", "Homepage aufgerufen"},
    {"m_iUpdatepageOpened", "Updatepage aufgerufen"},
    {"m_iAboutOpened", "About Fenster angezeigt"},
    {"m_iWindowsResetted", "Fenster zurückgesetzt"},
    {"m_iHMirrorClicked", "Belichtungsreihe horizontal gespiegelt"},
    {"m_iVMirrorClicked", "Belichtungsreihe vertikal gespiegelt"},
    {"m_iRotateLeftClicked", "Belichtungsreihe nach links rotiert"},
    {"m_iRotateRightClicked", "Belichtungsreihe nach rechts rotiert"},
};

TEST_F(StatisticTest, ReportShowsThirtySixCountersInTheirSections) {
    // Every counter gets a value of its own, so any counter that shows up can be told apart.
    writeFile([](QSettings& ini) {
        // The values run 7001, 7014, 7027 and so on, all with four digits. No two are equal and
        // none can be part of another, which the plain text searches below rely on.
        for (int i = 0; i < HDRStatistic::kCounterCount; ++i)
            ini.setValue(HDRStatistic::counterName(i), 7001 + i * 13);
        // The two decimal lines are maxima; they take their values below.
        ini.setValue("m_iLargestImageLoaded", 0);
        // Needed because add() keeps the larger value: against a loaded number of 7001 or more,
        // the 1234 added below would be ignored.
        ini.setValue("m_iHighestPPCalcTime", 0);
    });
    HDRStatistic statistic(home.settingsFolder());
    statistic.add("m_iLargestImageLoaded", 12345678);
    statistic.add("m_iHighestPPCalcTime", 1234);
    const QString report = statistic.toHtml();

    // No translator is installed here, so the product name appears as its untranslated keys. The
    // build number 2132 is padded to five digits, giving V1.14.02132.
    EXPECT_TRUE(
        report.startsWith("<center><font size=\"5\">VERSION_NAME ORVANE ORVANE VERSION_PRO - V1.14.02132 - "
                          "Statistik<br/><br/></font><font size=\"4\">"))
        << report.left(200).toStdString();
    EXPECT_TRUE(report.endsWith("Belichtungsreihe nach rechts rotiert: " +
                                QString::number(statistic.counter("m_iRotateRightClicked")) +
                                "<br/></font></center>"));
    // 12345678 pixels are 12.345678 megapixels, shown with two decimals as 12.35. The two spaces
    // after the colon are part of the expected text.
    EXPECT_TRUE(report.contains("<br/>Größte geladene Bilddatei (in Megapixel):  12.35<br/>"));
    // 1234 is divided by 1000 and shown with two decimals: 1.23.
    EXPECT_TRUE(report.contains("<br/>Aufwendigste Berechnung (in Sekunden): 1.23<br/>"));

    std::set<std::string> shown;
    for (const auto& [name, label] : kShown) {
        shown.insert(name);
        // Label and value are searched as one string, so a label printed with another counter's
        // value fails even if both appear somewhere in the report.
        const QString line =
            QString::fromUtf8(label) + ": " + QString::number(statistic.counter(name)) + "<br/>";
        EXPECT_TRUE(report.contains(line)) << line.toStdString();
    }
    shown.insert("m_iLargestImageLoaded");
    shown.insert("m_iHighestPPCalcTime");
    int hidden = 0;
    for (int i = 0; i < HDRStatistic::kCounterCount; ++i) {
        if (shown.count(HDRStatistic::counterName(i)))
            continue;
        ++hidden;
        // Searches for the value, not the name, so a hidden counter is noticed whatever label it
        // might be printed under.
        EXPECT_FALSE(report.contains(QString::number(statistic.counter(HDRStatistic::counterName(i)))))
            << HDRStatistic::counterName(i);
    }
    // The 34 entries of kShown and the two decimal lines make 36 shown counters, so 66 exist in
    // total. A new counter left out of the report raises this number; one that is shown needs an
    // entry in kShown.
    EXPECT_EQ(hidden, 30);

    // Sections in order, each heading followed by a blank line.
    const char* headings[] = {"Laden & Speichern", "Post-Processing & Voreinstellungen", "Modulnutzung",
                              "Zusatzfunktionen"};
    qsizetype at = 0;
    for (const char* h : headings) {
        // The search starts at the previous heading, so a heading that is missing or comes too
        // early gives -1 and fails the comparison.
        const qsizetype next = report.indexOf("<br/><br/><b>" + QString::fromUtf8(h) + "</b><br/><br/>", at);
        EXPECT_GT(next, at) << h;
        at = next;
    }
}

TEST_F(StatisticTest, ReportUsesTheInstalledTranslation) {
    QTranslator english;
    ASSERT_TRUE(english.load(QString(OK_SHIPPED_TRANSLATIONS) + "tarvik_en_GB"));
    // An installed translator acts on the whole application, and it must be in place before
    // toHtml() builds its text.
    QCoreApplication::installTranslator(&english);
    HDRStatistic statistic(home.settingsFolder());
    statistic.add("m_iProgramStarted", 1);
    const QString report = statistic.toHtml();
    // Removed before the checks, since other tests in this process expect the untranslated report.
    QCoreApplication::removeTranslator(&english);

    EXPECT_TRUE(report.contains("Orvane Kestova Pro - V1.14.02132 - Statistics<br/><br/>"));
    EXPECT_TRUE(report.contains("Program starts: 1<br/>"));
    EXPECT_TRUE(report.contains("<b>Loading & saving</b><br/>"));
}

} // namespace
