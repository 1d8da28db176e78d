/*
 * Keeps the pointer to the installed services and gives the fallbacks that need more than an
 * inline body. current() hands out a plain base object while nothing is installed, so callers need
 * no null test. removeDirectoryTree() settles links, missing paths and non-folders first, and
 * leaves real folders to the recursive removeTree().
 */
#include "model/services/IMainWindowServices.h"

#include "engine/mp_settings.h"
#include "model/services/CApplicationSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
IMainWindowServices g_defaults;
IMainWindowServices* g_installed = nullptr;
} // namespace

IMainWindowServices* IMainWindowServices::current() {
    return g_installed ? g_installed : &g_defaults;
}

IMainWindowServices* IMainWindowServices::install(IMainWindowServices* services) {
    IMainWindowServices* previous = g_installed;
    g_installed = services;
    return previous;
}

double IMainWindowServices::undoSafetyMemory() const {
    // The options' default: a tenth of the settings folder's drive, in whole GB.
    double total = -1.0, free = -1.0;
    MP_GetDiskSpace(QFile::encodeName(CApplicationSettings::settingsFolder()).constData(), &total, &free);
    // The cast cuts the fraction: 476.9 GB gives 47, and a drive under 10 GB gives 0. A total
    // still at -1 gives 0 too.
    return total > 0.0 ? static_cast<double>(static_cast<int>(total / 10.0)) : 0.0;
}

bool IMainWindowServices::installed() {
    return g_installed != nullptr;
}

namespace {
// Removes the folder's contents and the folder; entries that are links are removed as links.
bool removeTree(const QString& path) {
    bool ok = true;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink() || !entry.isDir())
            ok = QFile::remove(entry.absoluteFilePath()) && ok;
        else
            ok = removeTree(entry.absoluteFilePath()) && ok;
    }
    return QDir().rmdir(path) && ok;
}
} // namespace

bool IMainWindowServices::removeDirectoryTree(const QString& path) {
    const QFileInfo info(path);
    // Asked before exists(), which follows links: a link with a missing target would otherwise
    // count as already gone and stay.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    return removeTree(info.absoluteFilePath());
}
