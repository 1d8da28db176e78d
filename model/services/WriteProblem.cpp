#include "model/services/WriteProblem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString trWindow(const char* text) {
    return QCoreApplication::translate("HDRMainWindow", text);
}

// Whether the name `path` is held by another user's entry in a folder with the sticky bit. Only the reason
// text asks this, after the write failed; nothing is opened by it.
bool otherUsersEntryOfStickyFolder(const QString& path) {
    struct stat entry {}, folder {};
    const QFileInfo target(path);
    return ::lstat(QFile::encodeName(target.absoluteFilePath()).constData(), &entry) == 0 &&
           entry.st_uid != ::geteuid() &&
           ::stat(QFile::encodeName(target.absolutePath()).constData(), &folder) == 0 &&
           (folder.st_mode & S_ISVTX) != 0;
}

QString refusedName(const QString& name) {
    return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Datenträger erlaubt den Namen „%1“ nicht")).arg(name);
}

// Whether `name` holds a character the file systems of memory cards and many external drives (exFAT, FAT)
// refuse in a name.
bool nameTheseDisksRefuse(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() < 0x20 || QStringLiteral("\"*:<>?\\|").contains(c))
            return true;
    return false;
}

QString unreachable() {
    return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Datenträger ist nicht mehr erreichbar"));
}

// Whether the folder `path` can still be looked at (a disk pulled out answers every call with an error).
bool reachable(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

bool isReadRefusal(int error) {
    switch (error) {
    case EIO:
    case EACCES:
    case ENOTCONN:
    case ECONNABORTED:
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ETIMEDOUT:
    case EREMOTEIO:
    case EHOSTDOWN:
        return true;
    default:
        return false;
    }
}

QString readProblemText(int error, const QString& path) {
    if (error == EACCES || error == EPERM)
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "keine Berechtigung zum Lesen"));
    return writeProblemText(error, path);
}

QString writeProblemText(int error, const QString& path) {
    const QFileInfo target(path);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    switch (error) {
    case 0:
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Grund ist nicht bekannt"));
    case ENOSPC:
    case EDQUOT:
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "auf dem Datenträger ist kein Platz mehr frei"));
    case EROFS:
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Datenträger ist schreibgeschützt"));
    case EACCES:
    case EPERM:
        // In a folder with the sticky bit (a shared one) nobody may replace another user's entry, though he may
        // write every other name there: say so, and whose the name is, rather than blame the folder.
        if (otherUsersEntryOfStickyFolder(path))
            return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "„%1“ gehört einem anderen Benutzer, und in diesem "
                                                               "Ordner darf nur er es ersetzen"))
                .arg(target.fileName());
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "im Ordner „%1“ darf nicht geschrieben werden")).arg(folder);
    case ENOENT:
    case ENOTDIR:
        // A disk that refuses a name may say that nothing is there (exFAT through FUSE): the folder is there.
        if (QFileInfo(target.absolutePath()).isDir() && nameTheseDisksRefuse(target.fileName()))
            return refusedName(target.fileName());
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "es gibt keinen Ordner „%1“")).arg(folder);
    case EINVAL:
        if (nameTheseDisksRefuse(target.fileName()))
            return refusedName(target.fileName());
        return qt_error_string(error);
    case EISDIR:
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Name „%1“ ist durch einen Ordner belegt"))
            .arg(target.fileName());
    case EEXIST:
        // A folder to be made whose name a file holds.
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Name „%1“ ist durch eine Datei belegt"))
            .arg(target.fileName());
    case ENAMETOOLONG:
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Dateiname ist zu lang"));
    case EOPNOTSUPP:
        // The disk refuses the way a writer went about its file (an SMB share opened through the desktop refuses a
        // write on a descriptor that was read).
        return trWindow(
            QT_TRANSLATE_NOOP("HDRMainWindow", "der Datenträger unterstützt diesen Schreibvorgang nicht"));
    case ESPIPE:
        // A disk that takes a file's bytes only in the order of the file (a cloud drive mounted by rclone without its
        // cache refuses a write anywhere but at the end of what it has).
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow",
                                          "der Datenträger nimmt Dateien nur von vorn nach hinten geschrieben an"));
    case EBUSY:
        // A share that refuses to rename a file still open (smbnetfs), a file another program holds.
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "die Datei oder der Datenträger ist gerade in Gebrauch"));
    case ESTALE:
        // A network share whose server no longer knows the file or folder the call was about.
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow",
                                          "die Datei oder der Ordner wurde auf dem Server inzwischen geändert oder "
                                          "entfernt"));
    case ETIMEDOUT:
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Datenträger hat nicht rechtzeitig geantwortet"));
    case EHOSTDOWN:
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Server des Datenträgers ist nicht erreichbar"));
    case EREMOTEIO:
        return trWindow(
            QT_TRANSLATE_NOOP("HDRMainWindow", "der Server des Datenträgers meldet einen Lese- oder Schreibfehler"));
    case ENOTCONN:     // a FUSE driver whose card was pulled out (it ends)
    case ECONNABORTED: // the same, for a call under way
    case ENODEV:
    case ENXIO:
        return unreachable();
    case EIO:
        // The kernel's own drivers answer so for a card pulled out; a disk still there reports a fault.
        if (!reachable(target.absolutePath()))
            return unreachable();
        return trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "der Datenträger meldet einen Lese- oder Schreibfehler"));
    default:
        return qt_error_string(error);
    }
}
