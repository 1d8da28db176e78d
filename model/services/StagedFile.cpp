#include "model/services/StagedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

namespace {

// The process's file-creation mask. The kernel shows it in the process status; reading it leaves it
// untouched for other threads. Without the status file: the usual mask of a desktop session.
unsigned creationMask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return mask;
            }
        }
        std::fclose(status);
    }
    return 022u;
}

} // namespace

unsigned newFileMode() { return 0666u & ~creationMask(); }

unsigned newFolderMode() { return 0777u & ~creationMask(); }

QString temporaryNamePattern(const QString& fileName, int limit) {
    const QString suffix = QStringLiteral(".XXXXXX");
    QString name = fileName;
    while (!name.isEmpty() && QFile::encodeName(QStringLiteral(".") + name + suffix).size() > limit) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return QStringLiteral(".") + name + suffix;
}

StagedAttributes::StagedAttributes(const QString& target)
    : StagedAttributes(AT_FDCWD, QFileInfo(target).absoluteFilePath()) {}

StagedAttributes::StagedAttributes(int folderFd, const QString& fileName) {
    struct stat old {};
    if (::fstatat(folderFd, encoded(fileName).constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        keepOwner = old.st_uid != ::geteuid() || old.st_gid != ::getegid();
        uid = old.st_uid;
        gid = old.st_gid;
    } else {
        mode = newFileMode();
    }
}

void StagedAttributes::applyTo(int fd) const {
    // The new file replaces the old one with the old one's permissions (and owner, where allowed); a new
    // file gets what any new file of this process gets.
    if (keepOwner && ::fchown(fd, uid, gid) != 0) {
        // Not permitted: the file then belongs to the one who saved it, as any new file.
    }
    ::fchmod(fd, mode);
}

namespace {

// Creates a fresh file under `pattern` (its last six characters replaced by random letters) relative to
// `folderFd`; the name used in `name`.
int createFreshFile(int folderFd, const QString& pattern, QString* name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        *name = pattern;
        for (int i = 0; i < 6; ++i)
            (*name)[name->size() - 6 + i] =
                QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        fd = ::openat(folderFd, encoded(*name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    return fd;
}

} // namespace

int createStagingFile(const QString& target, QString* stagingPath) {
    const QFileInfo info(target);
    QString name;
    const int fd =
        createFreshFile(AT_FDCWD, info.absolutePath() + QLatin1Char('/') + temporaryNamePattern(info.fileName()), &name);
    if (fd < 0)
        return -1;
    StagedAttributes(target).applyTo(fd);
    if (stagingPath)
        *stagingPath = name;
    return fd;
}

int createStagingFileAt(int folderFd, const QString& fileName, QString* stagingName) {
    if (folderFd < 0 || fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return -1;
    QString name;
    const int fd = createFreshFile(folderFd, temporaryNamePattern(fileName), &name);
    if (fd < 0)
        return -1;
    StagedAttributes(folderFd, fileName).applyTo(fd);
    if (stagingName)
        *stagingName = name;
    return fd;
}

bool replaceableTarget(const QString& target) {
    struct stat st {};
    if (::lstat(encoded(target).constData(), &st) != 0)
        return errno == ENOENT;
    return !S_ISDIR(st.st_mode);
}

StagedFile::StagedFile(const QString& target) : attributes_(target), target_(target) {
    fd_ = createStagingFile(target, &stagingPath_);
}

StagedFile::~StagedFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !stagingPath_.isEmpty())
        ::unlink(encoded(stagingPath_).constData());
}

bool StagedFile::write(const char* data, qint64 length) {
    if (fd_ < 0 || failed_ || finished_ || length < 0)
        return false;
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(std::min<qint64>(length, qint64(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        data += n;
        length -= n;
        written_ += n;
    }
    return true;
}

bool StagedFile::finish() {
    if (finished_)
        return !failed_;
    if (fd_ < 0)
        return false;
    finished_ = true;
    bool ok = !failed_;
    ok = ::fsync(fd_) == 0 && ok;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    failed_ = !ok;
    return ok;
}

bool StagedFile::finishForRewrite() {
    if (fd_ >= 0 && !finished_)
        ::fchmod(fd_, 0600);
    return finish();
}

bool StagedFile::commit() {
    if (committed_)
        return true;
    if (stagingPath_.isEmpty() || !finish())
        return false;
    // A writer that replaced the file by its name made a file of its own: it gets the attributes again.
    const int fd = ::open(encoded(stagingPath_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular)
        attributes_.applyTo(fd);
    ::close(fd);
    if (!regular)
        return false;
    if (std::rename(encoded(stagingPath_).constData(), encoded(target_).constData()) != 0)
        return false;
    committed_ = true;
    // The new name itself reaches the disk with the folder.
    const int dir =
        ::open(encoded(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
