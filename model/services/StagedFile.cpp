#include "model/services/StagedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // Only the user's own file hands its permissions on: another user's mode says what he allows for his
    // file, and the new file is the user's.
    if (::fstatat(folderFd, encoded(fileName).constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && old.st_uid == ::geteuid()) {
        mode = old.st_mode & 07777;
        keepOwner = old.st_gid != ::getegid();
        uid = old.st_uid;
        gid = old.st_gid;
    } else {
        mode = newFileMode();
    }
}

void StagedAttributes::applyTo(int fd) const {
    // The new file replaces the user's old one with the old one's permissions (and group, where allowed); a
    // new file gets what any new file of this process gets.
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
        fd = FolderHandle::openAt(folderFd, encoded(*name).constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    return fd;
}

} // namespace

namespace {

// The folder of `target`, opened once (a link the user chose as that folder is followed under the link
// rule), and the target's name in it.
FolderHandle folderOf(const QString& target, QString* fileName, QString* problem = nullptr) {
    const QFileInfo info(target);
    *fileName = info.fileName();
    return FolderHandle::open(info.absolutePath(), problem, FolderHandle::LastLink::FollowAsKernel);
}

} // namespace

int createStagingFile(const QString& target, QString* stagingPath) {
    QString fileName;
    const FolderHandle folder = folderOf(target, &fileName);
    QString name;
    const int fd = createStagingFileAt(folder.fd(), fileName, &name);
    if (fd >= 0 && stagingPath)
        *stagingPath = folder.pathOf(name);
    return fd;
}

int createStagingFileAt(int folderFd, const QString& fileName, QString* stagingName) {
    if (folderFd < 0 || fileName.isEmpty() || fileName.contains(QLatin1Char('/'))) {
        errno = folderFd < 0 ? EBADF : EINVAL;
        return -1;
    }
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

bool replaceableTarget(const FolderHandle& folder, const QString& fileName) {
    struct stat st {};
    if (!folder.isValid())
        return false;
    if (!folder.statAt(fileName, &st))
        return errno == ENOENT;
    return !S_ISDIR(st.st_mode);
}

StagedFile::StagedFile(const QString& target) : target_(target) {
    folder_ = folderOf(target, &fileName_, &problem_);
    begin();
}

StagedFile::StagedFile(const FolderHandle& folder, const QString& fileName)
    : folder_(folder.duplicate()), fileName_(fileName), target_(folder.pathOf(fileName)) {
    begin();
}

void StagedFile::begin() {
    if (!folder_.isValid()) {
        if (problem_.isEmpty())
            failWith(EBADF);
        return;
    }
    attributes_ = StagedAttributes(folder_.fd(), fileName_);
    fd_ = createStagingFileAt(folder_.fd(), fileName_, &stagingName_);
    if (fd_ >= 0 && FolderHandle::statFd(fd_, &made_) != 0) {
        failWith(errno);
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        failWith(errno);
        stagingName_.clear();
        return;
    }
    stagingPath_ = folder_.pathOf(stagingName_);
}

bool StagedFile::failWith(int error) {
    if (problem_.isEmpty()) {
        problem_ = QString::fromLocal8Bit(std::strerror(error));
        error_ = error;
    }
    return false;
}

bool StagedFile::stillOwnFile() const {
    return folder_.sameEntry(stagingName_, made_);
}

StagedFile::~StagedFile() {
    // Only the file this object made goes; anything put under its name meanwhile stays. It is let go first: a FUSE
    // driver keeps a file removed while open under a hidden name of its own until then.
    const bool remove = !committed_ && !stagingName_.isEmpty() && stillOwnFile();
    // A FUSE driver that uploads a file at its close (rclone without its cache) uploads one never written only after
    // close() returned, once its name is removed: it would come back. Written to, it is uploaded by close() itself.
    if (remove && fd_ >= 0 && written_ == 0 && !finished_) {
        [[maybe_unused]] const ssize_t one = ::write(fd_, "", 1);
    }
    if (fd_ >= 0)
        ::close(fd_);
    if (remove)
        folder_.remove(stagingName_);
}

bool StagedFile::letGo() {
    if (!finish())
        return false;
    if (fd_ >= 0) {
        attributes_.applyTo(fd_);
        ::close(fd_);
        fd_ = -1;
    }
    return true;
}

bool StagedFile::movedTo(const QString& stagingName) {
    if (committed_ || !folder_.sameEntry(stagingName, made_))
        return false;
    stagingName_ = stagingName;
    stagingPath_ = folder_.pathOf(stagingName_);
    return true;
}

bool StagedFile::write(const char* data, qint64 length) {
    if (fd_ < 0 || failed_ || finished_ || length < 0)
        return false;
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(std::min<qint64>(length, qint64(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failWith(n == 0 ? ENOSPC : errno);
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
    if (::fsync(fd_) != 0)
        ok = failWith(errno);
    failed_ = !ok;
    return ok;
}

bool StagedFile::commit() {
    if (committed_)
        return true;
    if (stagingName_.isEmpty() || !finish())
        return false;
    // The hidden name must still be the file written (held open since, it keeps its number): in a folder others may
    // write, someone could have put his own file there, which would otherwise take the target's name.
    if (!stillOwnFile())
        return failWith(EINVAL);
    if (fd_ >= 0)
        attributes_.applyTo(fd_);
    const auto rename = [&] {
        return FolderHandle::renameAt(folder_.fd(), encoded(stagingName_).constData(), folder_.fd(),
                                      encoded(fileName_).constData(), 0) == 0;
    };
    if (!rename()) {
        // A share that renames no file still open (smbnetfs: EBUSY) renames it once it is let go: every byte reached
        // the disk with the sync, and the hidden name was the file made a moment ago.
        if (errno != EBUSY || fd_ < 0)
            return failWith(errno);
        ::close(fd_);
        fd_ = -1;
        if (!rename())
            return failWith(errno);
    }
    committed_ = true;
    // Every byte reached the disk with the sync: the descriptor has nothing left to say.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The new name itself reaches the disk with the folder.
    folder_.sync();
    return true;
}
