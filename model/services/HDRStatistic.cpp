/*
 * Keeps a fixed set of named usage counters in memory, mirrors them to an ini file and renders a
 * selection of them as an HTML report. Construction reads the stored values and writes the file
 * back; after that each add() changes at most one counter and rewrites the file at once, so
 * nothing is left to store at destruction. Callers name counters by text, which indexOf() turns
 * into a position in kNames, the same position used in m_counters. One mutex guards the counters:
 * saveLocked() expects it to be held, while the public methods take it themselves.
 */
#include "model/services/HDRStatistic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

namespace {

// The counters in their fixed order: the order of comparison, writing and reading.
constexpr const char* kNames[HDRStatistic::kCounterCount] = {
    "m_iProgramStarted",
    "m_iExposureSeriesLoaded",
    "m_iSingleImagesLoaded",
    "m_iImagesSaved",
    "m_iProjectsLoaded",
    "m_iProjectsSaved",
    "m_iUndoLoaded",
    "m_iUndoSaved",
    "m_iImagesExported",
    "m_iExposureSeriesExported",
    "m_iPanoramaViewerOpened",
    "m_iHDRPainterOpened",
    "m_iImageBrowserOpened",
    "m_iBatchProcessingOpened",
    "m_iDragDropLoadProject",
    "m_iDragDropLoadImage",
    "m_iDragDropLoadSeries",
    "m_iDragDropLoadFolder",
    "m_iImagesFromPlugin",
    "m_iBenchmarkOpened",
    "m_iHomepageOpened",
    "m_iHelpOpened",
    "m_iUpdatepageOpened",
    "m_iAboutOpened",
    "m_iOptionsOpened",
    "m_iWindowsResetted",
    "m_iHMirrorClicked",
    "m_iVMirrorClicked",
    "m_iRotateLeftClicked",
    "m_iRotateRightClicked",
    "m_iAlignScrollClicked",
    "m_iAlignRotateClicked",
    "m_iAlignZoomClicked",
    "m_iAlignDetailClicked",
    "m_iAlignMikroDetailClicked",
    "m_iPresetCombinerOpened",
    "m_iPresetCreated",
    "m_iPresetDeleted",
    "m_iPresetsImported",
    "m_iPresetsExported",
    "m_iExifViewed",
    "m_iBorderPixelViewed",
    "m_iLuminanceMapViewed",
    "m_iLargestImageLoaded",
    "m_iExposureSeriesImagesLoaded",
    "m_iSeriesHighestImageAmount",
    "m_iAnimModeUsed",
    "m_iHDRDynamicHighUsed",
    "m_iHDRDynamicOptimalUsed",
    "m_iHDRDynamicCompressedUsed",
    "m_iHighestPPCalcTime",
    "m_iPresetRenamed",
    "m_iPresetResorted",
    "m_iRawDevMotiv0",
    "m_iRawDevMotiv1",
    "m_iRawDevMotiv2",
    "m_iRawDevMotiv3",
    "m_iRawDevMotiv4",
    "m_iRawDevMotiv5",
    "m_iRawDevMotiv6",
    "m_iRawDevMotiv7",
    "m_iRawDevMotiv8",
    "m_iRawDevMotiv9",
    "m_iWebAnimCreated",
    "m_iVideoCreated",
    "m_iVrmlCreated",
};

// Indices of the counters that keep the largest amount ever passed instead of a sum.
constexpr int kLargestImageLoaded = 43;
// These positions are tied to the order of kNames: a name inserted or removed before one of them
// shifts it, and the maximum rule would then apply to the wrong counter.
constexpr int kSeriesHighestImageAmount = 45;
constexpr int kHighestPPCalcTime = 50;

// Decides in add() between keeping the larger value and summing.
bool isMaximumCounter(int i) {
    return i == kLargestImageLoaded || i == kSeriesHighestImageAmount || i == kHighestPPCalcTime;
}

// Linear search with an exact, case-sensitive match; -1 for an unknown key, which callers must
// check before using it as an index.
int indexOf(const QString& key) {
    int found = -1;
    for (int i = 0; i < HDRStatistic::kCounterCount; ++i)
        if (key == QLatin1String(kNames[i]))
            found = i;
    return found;
}

// Looks the text up at run time in the "Statistic" context; without an installed translation the
// source text comes back unchanged.
QString statisticText(const char* text) {
    return QCoreApplication::translate("Statistic", text);
}

} // namespace

// The file name is appended to `folder` directly, so the folder must end with a separator:
// "/data/" gives "/data/statistic.ini", "/data" would give "/datastatistic.ini".
HDRStatistic::HDRStatistic(const QString& folder) : m_folder(folder) {
    for (int& c : m_counters)
        c = 0;
    // Loading must come before saving, or the zeros just set would overwrite the stored counts.
    // The save creates the file on a first start.
    load();
    save();
}

HDRStatistic::~HDRStatistic() = default;

// Lets a caller walk all counters by index; null for an index outside 0 to kCounterCount - 1.
const char* HDRStatistic::counterName(int index) {
    return index >= 0 && index < kCounterCount ? kNames[index] : nullptr;
}

// An unknown key reads as 0, the same as a counter never raised.
int HDRStatistic::counter(const QString& key) const {
    const int i = indexOf(key);
    QMutexLocker lock(&m_mutex);
    return i >= 0 ? m_counters[i] : 0;
}

// An unknown key changes no counter, yet the file is still written.
void HDRStatistic::add(const QString& key, int amount) {
    const int i = indexOf(key);
    QMutexLocker lock(&m_mutex);
    if (i >= 0) {
        // A maximum counter ignores smaller amounts: 12000000 followed by 8000000 stays 12000000.
        // Any other counter would hold 20000000.
        if (isMaximumCounter(i)) {
            if (m_counters[i] < amount)
                m_counters[i] = amount;
        } else {
            // Wraps like the stored 32-bit value instead of overflowing.
            m_counters[i] =
                static_cast<int>(static_cast<unsigned>(m_counters[i]) + static_cast<unsigned>(amount));
        }
    }
    // Calls saveLocked() and not save(), which would lock the mutex this method already holds.
    saveLocked();
}

void HDRStatistic::save() {
    QMutexLocker lock(&m_mutex);
    saveLocked();
}

// Write failures are not reported: the counters in memory stay valid and the next write stores them.
void HDRStatistic::saveLocked() {
    // The folder may not exist yet, and the ini file cannot be created without it.
    QDir().mkpath(m_folder);
    // A local object: its destructor writes pending values to the disk on return, while the caller
    // still holds the mutex, so writes from two threads of this object do not interleave.
    QSettings ini(m_folder + "statistic.ini", QSettings::IniFormat);
    // The title and version entries are fixed text for whoever opens the file; load() reads none
    // of them back.
    ini.setValue("Title", "This values are generated for support and debug purposes.");
    ini.setValue("VERSION_FAMILY", "Orvane kestova");
    ini.setValue("VERSION", 300);
    ini.setValue("VERSION_MAJOR", 1);
    ini.setValue("VERSION_MINOR", 14);
    ini.setValue("VERSION_BUILD", 2132);
    for (int i = 0; i < kCounterCount; ++i)
        ini.setValue(kNames[i], m_counters[i]);
}

void HDRStatistic::load() {
    const QString path = m_folder + "statistic.ini";
    // Without a file the counters keep the zeros set by the constructor.
    if (!QFileInfo::exists(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    QMutexLocker lock(&m_mutex);
    // A name missing from the file leaves its counter as it is, so a file that lacks some counters
    // still loads.
    for (int i = 0; i < kCounterCount; ++i)
        if (ini.contains(kNames[i]))
            m_counters[i] = ini.value(kNames[i]).toInt(); // text that is no number reads as 0
}

// Builds the report anew in m_report and returns a reference to it: the next call changes the text
// behind that reference, so a caller who wants to keep it needs a copy.
const QString& HDRStatistic::toHtml() {
    int c[kCounterCount];
    {
        // The counters are copied under the lock and formatted after its release, so all figures
        // come from one moment and add() is not held up by the text building.
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < kCounterCount; ++i)
            c[i] = m_counters[i];
    }
    // Takes only names listed in kNames: the -1 for an unknown one is not checked before it
    // indexes the array.
    auto value = [&](const char* name) { return c[indexOf(QLatin1String(name))]; };

    QString& r = m_report;
    r.clear();
    // Labels arrive as variables, which the translation tools cannot collect, so each call marks
    // its literal with QT_TRANSLATE_NOOP.
    auto line = [&](const char* label, const char* name) {
        r += statisticText(label) + QString(": %1").arg(value(name)) + "<br/>";
    };
    auto heading = [&](const char* label) { r += "<b>" + statisticText(label) + "</b><br/>"; };
    auto blank = [&]() { r += "<br/>"; };

    r += "<center>";
    r += "<font size=\"5\">";
    // All four values go into one arg() call, which substitutes in a single pass, so a percent
    // sign in a translated name is not taken for a placeholder. The last value is empty and adds
    // nothing after the version.
    r += QString("%1 %2 - %3%4 - ")
             .arg(QCoreApplication::translate("Program", "VERSION_NAME ORVANE"),
                  QCoreApplication::translate("Program", "ORVANE VERSION_PRO"), QStringLiteral("V1.14.02132"),
                  QString()) +
         statisticText(QT_TRANSLATE_NOOP("Statistic", "Statistik")) + "<br/><br/>";
    r += "</font>";
    r += "<font size=\"4\">";

    line(QT_TRANSLATE_NOOP("Statistic", "Programmstarts"), "m_iProgramStarted");
    blank();

    heading(QT_TRANSLATE_NOOP("Statistic", "Laden & Speichern"));
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Einzelbilder eingeladen"), "m_iSingleImagesLoaded");
    line(QT_TRANSLATE_NOOP("Statistic", "Ergebnisbilder gespeichert"), "m_iImagesSaved");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Bestehende Projekte eingeladen"), "m_iProjectsLoaded");
    line(QT_TRANSLATE_NOOP("Statistic", "Neue Projekte angelegt"), "m_iProjectsSaved");
    blank();
    // The counter holds single pixels and is shown in millions: 24300000 prints as 24.30.
    r += statisticText(QT_TRANSLATE_NOOP("Statistic", "Größte geladene Bilddatei (in Megapixel)")) +
         QString::asprintf(": %6.2f", static_cast<double>(static_cast<float>(value("m_iLargestImageLoaded")) /
                                                          1000000.0f)) +
         "<br/>";
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "An Externe Programme übertragene Bilddateien"), "m_iImagesExported");
    line(QT_TRANSLATE_NOOP("Statistic", "Vom Plugin importierte Bilddateien"), "m_iImagesFromPlugin");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Gesicherte Wiederherstellungspunkte"), "m_iUndoSaved");
    line(QT_TRANSLATE_NOOP("Statistic", "Geladene Wiederherstellungspunkte"), "m_iUndoLoaded");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Einzelbilder per Drag & Drop geladen"), "m_iDragDropLoadImage");
    line(QT_TRANSLATE_NOOP("Statistic", "Projekte per Drag & Drop geladen"), "m_iDragDropLoadProject");
    line(QT_TRANSLATE_NOOP("Statistic", "Ordner per Drag & Drop geladen"), "m_iDragDropLoadFolder");
    blank();
    blank();

    heading(QT_TRANSLATE_NOOP("Statistic", "Post-Processing & Voreinstellungen"));
    blank();
    // Stored in thousandths of a second: 1234 prints as 1.23.
    r += statisticText(QT_TRANSLATE_NOOP("Statistic", "Aufwendigste Berechnung (in Sekunden)")) +
         QString::asprintf(": %.2f",
                           static_cast<double>(static_cast<float>(value("m_iHighestPPCalcTime")) / 1000.0f)) +
         "<br/>";
    line(QT_TRANSLATE_NOOP("Statistic", "Echtzeit Animationsmodus"), "m_iAnimModeUsed");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Voreinstellungen erzeugt"), "m_iPresetCreated");
    line(QT_TRANSLATE_NOOP("Statistic", "Voreinstellungen gelöscht"), "m_iPresetDeleted");
    line(QT_TRANSLATE_NOOP("Statistic", "Voreinstellungen importiert"), "m_iPresetsImported");
    line(QT_TRANSLATE_NOOP("Statistic", "Voreinstellungen exportiert"), "m_iPresetsExported");
    line(QT_TRANSLATE_NOOP("Statistic", "Voreinstellungen umbenannt"), "m_iPresetRenamed");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Preset-Combiner"), "m_iPresetCombinerOpened");
    blank();
    blank();

    heading(QT_TRANSLATE_NOOP("Statistic", "Modulnutzung"));
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Bilddaten-Browser geöffnet"), "m_iImageBrowserOpened");
    line(QT_TRANSLATE_NOOP("Statistic", "Stapelverarbeitung geöffnet"), "m_iBatchProcessingOpened");
    line(QT_TRANSLATE_NOOP("Statistic", "Panoramaviewer geöffnet"), "m_iPanoramaViewerOpened");
    line(QT_TRANSLATE_NOOP("Statistic", "EXIF-Informationen geöffnet"), "m_iExifViewed");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Grenzpixelanzeige angesehen"), "m_iBorderPixelViewed");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Einstellungen geöffnet"), "m_iOptionsOpened");
    line(QT_TRANSLATE_NOOP("Statistic", "Hilfe geöffnet"), "m_iHelpOpened");
    line(QT_TRANSLATE_NOOP("Statistic", "Homepage aufgerufen"), "m_iHomepageOpened");
    line(QT_TRANSLATE_NOOP("Statistic", "Updatepage aufgerufen"), "m_iUpdatepageOpened");
    line(QT_TRANSLATE_NOOP("Statistic", "About Fenster angezeigt"), "m_iAboutOpened");
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Fenster zurückgesetzt"), "m_iWindowsResetted");
    blank();
    blank();

    heading(QT_TRANSLATE_NOOP("Statistic", "Zusatzfunktionen"));
    blank();
    line(QT_TRANSLATE_NOOP("Statistic", "Belichtungsreihe horizontal gespiegelt"), "m_iHMirrorClicked");
    line(QT_TRANSLATE_NOOP("Statistic", "Belichtungsreihe vertikal gespiegelt"), "m_iVMirrorClicked");
    line(QT_TRANSLATE_NOOP("Statistic", "Belichtungsreihe nach links rotiert"), "m_iRotateLeftClicked");
    line(QT_TRANSLATE_NOOP("Statistic", "Belichtungsreihe nach rechts rotiert"), "m_iRotateRightClicked");

    r += "</font>";
    r += "</center>";
    return m_report;
}
