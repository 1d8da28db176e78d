/*
 * Holds the single settings object of the process and decides the interface language.
 * loadTranslation takes the stored or the folded system locale, narrows it to the supported list,
 * loads its file and, if the probe text stays untranslated, tries the supported locales in order.
 * The result goes through setLocale into language.ini, where the next start finds it. A different
 * translations folder or system locale name has to be set before loadTranslation, which reads
 * both.
 */
#include "model/services/CApplicationSettings.h"

#include "engine/mp_console.h"
#include "engine/mp_program_file.h"
#include "engine/mp_settings_folder.h"

#include <QDir>
#include <QLibraryInfo>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

namespace {

CApplicationSettings* g_instance = nullptr;

// A translation counts as working only when it translates this key to a text that is not empty.
constexpr const char* kProbeContext = "Program";
constexpr const char* kProbeKey = "VERSION_NAME ORVANE";

struct Fold {
    const char* from;
    const char* to;
};

// System locales that are shown in one of the supported languages.
constexpr Fold kFolds[] = {
    {"de_AT", "de_DE"}, {"de_CH", "de_DE"}, {"de_LU", "de_DE"}, {"de_LI", "de_DE"}, {"en_AU", "en_GB"},
    {"en_BZ", "en_GB"}, {"en_CA", "en_GB"}, {"en_CB", "en_GB"}, {"en_IN", "en_GB"}, {"en_IE", "en_GB"},
    {"en_JM", "en_GB"}, {"en_NZ", "en_GB"}, {"en_PH", "en_GB"}, {"en_ZA", "en_GB"}, {"en_TT", "en_GB"},
    {"fr_BE", "fr_FR"}, {"fr_CA", "fr_FR"}, {"fr_LU", "fr_FR"}, {"fr_CH", "fr_FR"},
};

// Case is ignored, so "DE_at" becomes "de_DE"; a name not in the table comes back unchanged. No
// target is itself a source in the table, so a name is replaced at most once although the loop
// runs on.
QString foldSystemLocale(QString name) {
    for (const Fold& f : kFolds)
        if (name.compare(QLatin1String(f.from), Qt::CaseInsensitive) == 0)
            name = QLatin1String(f.to);
    return name;
}

// Asks the translator directly because it returns an empty text for an unknown key;
// QCoreApplication::translate would return the key itself and hide the gap.
bool translatesProbe(const QTranslator& t) {
    return !t.translate(kProbeContext, kProbeKey).isEmpty();
}

} // namespace

CApplicationSettings* CApplicationSettings::instance() {
    if (!g_instance)
        g_instance = new CApplicationSettings;
    return g_instance;
}

// Pointers obtained from instance() are invalid afterwards. Resetting the pointer lets a later
// instance() build a new object, which starts with defaults and no loaded translation.
void CApplicationSettings::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

bool CApplicationSettings::hasInstance() { return g_instance != nullptr; }

QString CApplicationSettings::settingsFolder() { return SettingsFolder::path(); }

const QStringList& CApplicationSettings::supportedLocales() {
    static const QStringList locales = {"de_DE", "en_GB", "en_US", "fr_FR", "it_IT", "es_ES"};
    return locales;
}

QString CApplicationSettings::translationsFolder() const {
    if (!m_translationsFolder.isEmpty())
        return m_translationsFolder;
    return MP_ProgramFolderPath() + "/translations/";
}

void CApplicationSettings::setTranslationsFolder(const QString& folder) {
    // translationFile appends the file name directly, so the slash is added here: "/opt/tr"
    // becomes "/opt/tr/". An empty folder brings back the default.
    m_translationsFolder = folder;
    if (!m_translationsFolder.isEmpty() && !m_translationsFolder.endsWith('/'))
        m_translationsFolder += '/';
}

QString CApplicationSettings::systemLocaleName() const {
    // A separate flag decides, so an empty name that was set on purpose still replaces the
    // system's.
    return m_systemLocaleSet ? m_systemLocaleName : QLocale::system().name();
}

void CApplicationSettings::setSystemLocaleName(const QString& name) {
    m_systemLocaleName = name;
    m_systemLocaleSet = true;
}

// Composes for example "tarvik_de_DE" without an ending; QTranslator::load tries ".qm" by itself.
QString CApplicationSettings::translationFile(const QString& loc) const {
    return translationsFolder() + "tarvik_" + loc;
}

bool CApplicationSettings::testLocale(const QString& loc) const {
    QTranslator scratch;
    if (!scratch.load(translationFile(loc)))
        return false;
    return !scratch.isEmpty() && translatesProbe(scratch);
}

bool CApplicationSettings::setLocale(const QString& loc) {
    if (!supportedLocales().contains(loc))
        return false;
    // Set before anything is written, so the choice holds for this run even when the folder or the
    // file fails.
    locale = loc;
    const QString folder = settingsFolder();
    if (!QDir().mkpath(folder))
        return false;
    QSettings ini(folder + "language.ini", QSettings::IniFormat);
    ini.setValue("locale", loc);
    // Forces the write now; without it the status below would not yet tell whether the file could
    // be written.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

void CApplicationSettings::loadTranslation() {
    previewMode = true;
    realTimeMode = true;

    const QString languageFile = settingsFolder() + "language.ini";
    QString candidate;
    // An existing file settles the matter: if its entry is missing or unsupported, the choice
    // becomes en_GB and the system locale is not asked.
    if (QFileInfo::exists(languageFile)) {
        QSettings ini(languageFile, QSettings::IniFormat);
        candidate = ini.value("locale").toString();
    } else {
        candidate = foldSystemLocale(systemLocaleName());
    }
    // Only a supported name ever reaches the file-name composition below.
    if (!supportedLocales().contains(candidate))
        candidate = "en_GB";

    // load() discards what the translator held before, also when the file is missing.
    static_cast<void>(translator.load(translationFile(candidate)));
    // If no supported locale passes the test, the candidate stays as it was and is still stored
    // below.
    if (!translatesProbe(translator)) {
        for (const QString& loc : supportedLocales()) {
            if (testLocale(loc)) {
                candidate = loc;
                static_cast<void>(translator.load(translationFile(candidate)));
                break;
            }
        }
    }

    MP_Console("Selected Locale: %s\n", qPrintable(candidate));
    // Stores a choice derived from the system too, so later starts no longer follow the system
    // locale. For Qt's file only the language part counts: "de_DE" gives "qtbase_de".
    setLocale(candidate);
    // load() empties the translator first, so a language without Qt's file leaves Qt's English texts.
    static_cast<void>(qtTranslator.load(QStringLiteral("qtbase_") + candidate.section('_', 0, 0),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
}
