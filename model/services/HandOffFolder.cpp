/*
 * Makes the folder usable and clears matching pictures out of it. path() decides by what lstat
 * finds after mkdir, so a new and an existing folder pass the same checks. empty() works on the
 * string it is given and goes on after a failed removal.
 */
#include "model/services/HandOffFolder.h"

#include "engine/mp_settings_folder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace HandOffFolder {

QString path() {
    const QString runtime = SettingsFolder::privateWorkFolder();
    if (runtime.isEmpty())
        return QString();
    const QString folder = QDir(runtime).filePath(QStringLiteral("ORVANEKestovaExport"));
    const QByteArray encoded = QFile::encodeName(folder);
    // EEXIST is accepted because the folder may remain from an earlier call; the checks below
    // decide about it.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat info {};
    // lstat: a link planted in place of the folder is refused, never followed.
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return QString();
    // The umask can take bits from mkdir's mode, and an existing folder can have any mode.
    if ((info.st_mode & 07777) != 0700 && ::chmod(encoded.constData(), 0700) != 0)
        return QString();
    return folder + QLatin1Char('/');
}

bool empty(const QString& folder) {
    const QDir dir(folder);
    // System lists links whose target is gone as well.
    const QStringList names = dir.entryList({QStringLiteral("*.ti*")},
                                            QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name);
    bool allRemoved = true;
    for (const QString& name : names) {
        const QString file = dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(file);
        struct stat info {};
        // A name gone since the listing is skipped and leaves the result true.
        if (::lstat(encoded.constData(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
            continue;
        std::printf("Remove File: %s\n", file.toUtf8().constData());
        std::fflush(stdout);
        // unlink removes a link itself, never what it points to.
        if (::unlink(encoded.constData()) != 0)
            allRemoved = false;
    }
    return allRemoved;
}

} // namespace HandOffFolder
