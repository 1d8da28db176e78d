/*
 * Keeps small save-dialog choices in an ini file between runs and maps path endings to format
 * indexes. Each access builds its own QSettings, so the functions share no state but the file and
 * the format table. A saved path becomes an index, which later selects the filter text to offer
 * again.
 */
#include "pipeline/LastSaveSettings.h"

#include "model/services/CApplicationSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString iniPath() { return CApplicationSettings::settingsFolder() + "lastsaveformat.ini"; }

// The position in the table is what gets stored, so reordering entries would change the meaning of
// existing ini files; the bounds 9 and 8 below follow its length.
struct FormatName {
    const char* ending;
    const char* filter;
};

// Indexed by the stored format index.
const FormatName kFormats[] = {
    {".tif", "TIF 8-Bit (*.tif)"},
    {".jpg", "Jpeg 8-Bit (*.jpg)"},
    {".tiff", "TIFF 16-Bit (*.tiff)"},
    {".hdr", "Radiance RGBE (*.hdr)"},
    {".exr", "Open EXR (*.exr)"},
    {".tif32", "TIFF 32-Bit (*.tif32 *.tif)"},
    {".pfm", "Portable Floatmap 32-Bit (*.pfm)"},
    {".png", "PNG 16-Bit (*.png)"},
    {".jp2", "Jpeg 16-Bit (*.jp2)"},
};

} // namespace

bool saveLastSetting(const QString& value, const QString& key, bool cutFileName) {
    QString v = value;
    v.replace('\\', '/');
    // With the cut, "C:\a\b.tif" is stored as "C:/a"; a value without a slash stays whole.
    if (cutFileName) {
        const int slash = v.lastIndexOf('/');
        if (slash >= 0)
            v = v.left(slash);
    }
    if (!QDir().mkpath(CApplicationSettings::settingsFolder()))
        return false;
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(key, v);
    // Writes now, so that status() reflects the write; otherwise it would wait for the destructor.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString loadLastSetting(const QString& key) {
    if (!QFileInfo(iniPath()).isFile())
        return QString();
    QSettings ini(iniPath(), QSettings::IniFormat);
    return ini.value(key).toString();
}

int formatIndexForPath(const QString& path) {
    // Endings cannot shadow each other: "x.tiff" does not end in ".tif", so it gives 2.
    for (int i = 0; i < 9; ++i)
        if (path.endsWith(QLatin1String(kFormats[i].ending), Qt::CaseSensitive))
            return i;
    return -1;
}

unsigned int lastSavedFormatIndex() {
    if (!QFileInfo(iniPath()).isFile())
        return 1;
    QSettings ini(iniPath(), QSettings::IniFormat);
    bool ok = false;
    const unsigned int index = ini.value("lastSavedFormat").toUInt(&ok);
    // A number above 8 is passed on unchanged; preselectedFilter answers it with an empty string.
    return ok ? index : 0;
}

void storeSavedFormat(const QString& path) {
    const int index = formatIndexForPath(path);
    if (index < 0 || !QDir().mkpath(CApplicationSettings::settingsFolder()))
        return;
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue("lastSavedFormat", static_cast<unsigned int>(index));
}

QString preselectedFilter(unsigned int index) {
    return index <= 8 ? QString::fromLatin1(kFormats[index].filter) : QString();
}

QString saveDialogFilterList() {
    return QStringLiteral("TIF 8-Bit (*.tif);;Jpeg 8-Bit (*.jpg);;TIFF 16-Bit (*.tiff);;PNG 16-Bit (*.png);;"
                          "Jpeg 16-Bit (*.jp2)");
}
