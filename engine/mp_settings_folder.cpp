/*
 * Finds, creates, moves and locks down the user's settings folder, and picks a private folder for
 * temporary work. Paths come from the XDG variables when these are absolute, otherwise from the
 * home folder. migrateLegacy has to run before ensure, because an existing target folder makes it
 * leave the old one where it is. It renames when it can and copies across file systems with
 * copyTree; makePrivate then narrows the modes of the tree. Failures come back as false, an empty
 * path or a message.
 */
#include "engine/mp_settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace SettingsFolder {

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString withoutSlash(const QString& path) {
    QString p = path;
    // A trailing slash would make lstat follow a link instead of describing it. The root folder
    // "/" keeps its only character.
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}

// A real folder (not a link to one).
bool isRealFolder(const QString& path, struct stat* info = nullptr) {
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (info)
        *info = st;
    return true;
}

bool exists(const QString& path) {
    struct stat st {};
    // lstat also finds a link whose target is gone, so such a name counts as taken.
    return ::lstat(encoded(path).constData(), &st) == 0;
}

// Creates the folder and every missing folder above it with mode 0700.
bool makeFolders(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    struct stat st {};
    if (::stat(encoded(clean).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeFolders(parent))
        return false;
    // EEXIST is accepted because another process may have made the folder since the check above.
    // The last stat then confirms that it is a folder and not a file.
    if (::mkdir(encoded(clean).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return ::stat(encoded(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The minimal default access list "owner rwx, group and others nothing" in the kernel's extended-attribute
// form: new files in the folder are made with at most 0600 (folders 0700), whatever the umask.
void setPrivateDefaultAcl(const QByteArray& folder) {
    // The fields are 2, 2 and 4 bytes without padding, so they can be appended as raw memory. With
    // the 4-byte version the value is 4 + 3 * 8 = 28 bytes.
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    };
    const uint32_t kUndefinedId = 0xFFFFFFFFu;
    const Entry entries[] = {{0x01, 7, kUndefinedId},  // the owner
                             {0x04, 0, kUndefinedId},  // the owning group
                             {0x20, 0, kUndefinedId}}; // everybody else
    QByteArray value;
    const uint32_t version = qToLittleEndian<uint32_t>(2);
    value.append(reinterpret_cast<const char*>(&version), sizeof(version));
    for (const Entry& e : entries) {
        const Entry little = {qToLittleEndian(e.tag), qToLittleEndian(e.perm), qToLittleEndian(e.id)};
        value.append(reinterpret_cast<const char*>(&little), sizeof(little));
    }
    // File systems without access lists refuse; the modes set by makePrivate still hold then.
    ::setxattr(folder.constData(), "system.posix_acl_default", value.constData(), size_t(value.size()), 0);
}

void makeTreePrivate(const QString& folder, int depth) {
    const QByteArray path = encoded(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if ((st.st_mode & 07777) != 0700)
        ::chmod(path.constData(), 0700);
    setPrivateDefaultAcl(path);
    // The limit comes after the mode is set: a folder at depth 17 is still made private, but its
    // entries are not visited.
    if (depth > 16)
        return;
    // Hidden and System bring in dot files and broken links. Without NoDotAndDotDot the walk would
    // climb into the parent folder.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString child = entry.filePath();
        struct stat cs {};
        // lstat describes a link itself, which is neither folder nor regular file below, so chmod
        // is not applied to whatever it points to.
        if (::lstat(encoded(child).constData(), &cs) != 0 || cs.st_uid != ::geteuid())
            continue;
        if (S_ISDIR(cs.st_mode))
            makeTreePrivate(child, depth + 1);
        else if (S_ISREG(cs.st_mode) && (cs.st_mode & 07777) != 0600)
            ::chmod(encoded(child).constData(), 0600);
    }
}

// Copies the tree from one folder into a new one (folders 0700, files 0600, links as links). False at the
// first entry that could not be copied whole.
bool copyTree(const QString& from, const QString& to, QString* failed) {
    // An existing target is a failure too, so a copy is not mixed into a folder already there.
    if (::mkdir(encoded(to).constData(), 0700) != 0) {
        *failed = to;
        return false;
    }
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString source = entry.filePath();
        const QString target = to + '/' + entry.fileName();
        struct stat st {};
        if (::lstat(encoded(source).constData(), &st) != 0) {
            *failed = source;
            return false;
        }
        bool ok = false;
        if (S_ISDIR(st.st_mode)) {
            ok = copyTree(source, target, failed);
            if (!ok)
                return false;
        } else if (S_ISLNK(st.st_mode)) {
            // The link as it is written, relative or not.
            QByteArray link(4096, '\0');
            const ssize_t n = ::readlink(encoded(source).constData(), link.data(), size_t(link.size()));
            // readlink adds no terminator and cuts long targets silently, so a result that fills
            // the buffer is refused as possibly incomplete.
            ok = n > 0 && n < link.size() && ::symlink(link.left(int(n)).constData(), encoded(target).constData()) == 0;
        } else if (S_ISREG(st.st_mode)) {
            QFile in(source);
            QFile out(target);
            ok = in.open(QIODevice::ReadOnly) &&
                 out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            while (ok) {
                const QByteArray block = in.read(1 << 20);
                // An empty block means either the end of the file or a read error, told apart
                // here.
                if (block.isEmpty()) {
                    ok = in.error() == QFileDevice::NoError && in.atEnd();
                    break;
                }
                ok = out.write(block) == block.size();
            }
            // The data has to be on disk before success is reported, because migrateLegacy deletes
            // the original after that.
            if (ok)
                ok = out.flush() && ::fsync(out.handle()) == 0 && out.size() == in.size();
        }
        // Anything else (a pipe, a device) is no settings file and is left behind with the old folder.
        else {
            // This fails the whole copy, so migrateLegacy removes the partial target and keeps the
            // old folder.
            ok = false;
        }
        if (!ok) {
            *failed = source;
            return false;
        }
    }
    return true;
}

} // namespace

QString name() { return QStringLiteral("Orvane") + " Kestova" + " Pro"; }

QString configBase() {
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // An unset or relative value is ignored in favour of the home folder.
    if (xdg.startsWith('/'))
        return withoutSlash(xdg);
    return withoutSlash(QDir::homePath()) + "/.config";
}

QString path() { return configBase() + '/' + name() + '/'; }

QString legacyPath() { return withoutSlash(QDir::homePath()) + '/' + name() + '/'; }

bool ensure() { return makeFolders(withoutSlash(path())); }

QString cacheBase() {
    const QString xdg = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (xdg.startsWith('/'))
        return withoutSlash(xdg);
    return withoutSlash(QDir::homePath()) + "/.cache";
}

QString privateWorkFolder(QString* why) {
    const auto refuse = [why](const QString& problem) {
        if (why)
            *why = problem;
        return QString();
    };
    const uid_t me = ::geteuid();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // The session's runtime folder is taken only if it is the user's and closed to others: 0700
    // passes, 0750 leaves 050 and falls through to the cache folder.
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == me && (st.st_mode & 077) == 0)
        return QDir::cleanPath(QFile::decodeName(runtime));

    // The cache folder may be a link (to another disk, say); what it leads to must be the user's, and
    // writable by nobody else.
    const QString cache = QDir::cleanPath(cacheBase());
    if (!makeFolders(cache))
        return refuse(cache + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (::stat(encoded(cache).constData(), &st) != 0)
        return refuse(cache + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (st.st_uid != me)
        return refuse(cache + " belongs to another user");
    // Whoever can write here could replace the folder made below. Mode 0755 passes, 0775 leaves
    // 020 and is refused.
    if ((st.st_mode & 022) != 0)
        return refuse(cache + " is open to other users");

    const QString folder = cache + "/orvane-kestova";
    if (::mkdir(encoded(folder).constData(), 0700) != 0 && errno != EEXIST)
        return refuse(folder + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    // lstat, unlike the stat for the cache folder, so a link under this name is refused as no
    // folder.
    if (::lstat(encoded(folder).constData(), &st) != 0)
        return refuse(folder + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return refuse(folder + " is no folder");
    if (st.st_uid != me)
        return refuse(folder + " belongs to another user");
    if ((st.st_mode & 077) != 0)
        return refuse(folder + " is open to other users");
    return folder;
}

QStringList migrateLegacy() {
    const QString legacy = withoutSlash(legacyPath());
    const QString target = withoutSlash(path());
    struct stat st {};
    if (QDir::cleanPath(legacy) == QDir::cleanPath(target) || !isRealFolder(legacy, &st) ||
        st.st_uid != ::geteuid())
        return {};
    if (exists(target))
        return {QStringLiteral("Settings folder: %1 is left as it is, %2 is used").arg(legacy, target)};
    if (!makeFolders(configBase()))
        return {QStringLiteral("Settings folder: %1 cannot be made, %2 is left as it is").arg(configBase(), legacy)};
    if (::rename(encoded(legacy).constData(), encoded(target).constData()) == 0)
        return {QStringLiteral("Settings folder moved: %1 -> %2").arg(legacy, target)};
    // EXDEV means the two folders lie on different file systems, where rename cannot work but a
    // copy can.
    if (errno != EXDEV)
        return {QStringLiteral("Settings folder not moved (%1): %2 is left as it is")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)), legacy)};
    // Another file system: a whole copy first, the old folder goes only after every file arrived.
    QString failed;
    if (!copyTree(legacy, target, &failed)) {
        // A partial target left behind would count as existing at the next call, and the old
        // settings would then stay unused.
        QDir(target).removeRecursively();
        return {QStringLiteral("Settings folder not moved (%1 could not be copied): %2 is left as it is")
                    .arg(failed, legacy)};
    }
    QDir(legacy).removeRecursively();
    return {QStringLiteral("Settings folder moved: %1 -> %2").arg(legacy, target)};
}

void makePrivate() { makeTreePrivate(withoutSlash(path()), 0); }

} // namespace SettingsFolder
