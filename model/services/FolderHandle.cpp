#include "model/services/FolderHandle.h"

#include "model/services/MountTable.h"
#include "model/services/StagedFile.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

void say(QString* problem, const QString& text) {
    if (problem)
        *problem = text;
}

// The system's text for an error number (left in errno too).
void sayError(QString* problem, int error) {
    errno = error;
    if (problem)
        *problem = QString::fromLocal8Bit(std::strerror(error));
}

// The handle's own refusals; each leaves errno telling the same (so a caller that looks at errno never sees
// one left from an earlier step).
QString notAFolder() {
    errno = ENOTDIR;
    return QCoreApplication::translate("FolderHandle", "Ist kein gewöhnlicher Ordner.");
}

QString notAFile() {
    errno = EINVAL;
    return QCoreApplication::translate("FolderHandle", "Ist keine gewöhnliche Datei.");
}

QString notTheUsers() {
    errno = EPERM;
    return QCoreApplication::translate("FolderHandle", "Gehört einem anderen Benutzer.");
}

QString notReadable() {
    errno = EACCES;
    return QCoreApplication::translate("FolderHandle", "Der Ordner kann nicht gelesen werden.");
}

QString tooLarge() {
    errno = EFBIG;
    return QCoreApplication::translate("FolderHandle", "Ist größer als erwartet.");
}

// Why a folder could not be opened to read its names, from errno: one that may not be read is "cannot be
// read", anything else the system's text.
void sayNotListed(QString* problem) {
    if (errno == EACCES)
        say(problem, notReadable());
    else
        sayError(problem, errno);
}

// Why opening a folder (O_DIRECTORY | O_NOFOLLOW) failed, from errno: a link or anything but a folder at the
// name is "no folder", anything else as above.
void sayFolderNotOpened(QString* problem) {
    if (errno == ELOOP || errno == ENOTDIR)
        say(problem, notAFolder());
    else
        sayNotListed(problem);
}

// A single name in a folder: no separator, not "." or "..".
bool plainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

bool badName(const QString& name, QString* problem) {
    if (plainName(name))
        return false;
    sayError(problem, EINVAL);
    return true;
}

int closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

// Folders deeper than this are not entered by removeTree (each level holds a descriptor).
constexpr int kMaxDepth = 128;

// The answers tests give the calls (FileSystemAnswers); each zero while the system answers.
std::atomic<int> g_linkAnswer{0}, g_noReplaceAnswer{0}, g_exchangeAnswer{0}, g_tmpFileAnswer{0},
    g_modeAnswer{0};
std::atomic<quint64> g_inodeSalt{0};
std::atomic<long long> g_owner{-1};
// The tests' disk that numbers each name of a file on its own: the second names linkAt made, by their folder and
// name, which show another number than the file.
std::atomic<bool> g_linksApart{false};
std::mutex g_apartMutex;
std::set<std::tuple<dev_t, ino_t, std::string>> g_apartNames;
constexpr quint64 kApartSalt = 0x5bd1e9955bd1e995ull;
// The tests' disk that refuses to give an entry of one name, the next so many times.
std::mutex g_refusedMutex;
std::string g_refusedName;
int g_refusedError = 0;
std::atomic<int> g_refusedTimes{0};

std::tuple<dev_t, ino_t, std::string> apartKey(int folderFd, const char* name) {
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0)
        return {};
    return {folder.st_dev, folder.st_ino, std::string(name)};
}

bool isApart(int folderFd, const char* name) {
    if (!g_linksApart.load(std::memory_order_relaxed))
        return false;
    const auto key = apartKey(folderFd, name);
    const std::lock_guard<std::mutex> lock(g_apartMutex);
    return g_apartNames.count(key) != 0;
}
// The tests' disk that numbers entries by their paths: how often each entry was renamed (by its device and inode),
// and for each descriptor opened through the handle's calls the count its entry had then, which it keeps.
std::atomic<bool> g_renumbersAtRename{false};
std::atomic<bool> g_busyWhileOpen{false};
std::mutex g_renameMutex;
std::map<std::pair<dev_t, ino_t>, quint64> g_renames;
std::map<int, std::tuple<dev_t, ino_t, quint64>> g_openedAt;
constexpr quint64 kRenameSalt = 0x9e3779b97f4a7c15ull;

quint64 renamesOf(dev_t device, ino_t inode) {
    const auto it = g_renames.find({device, inode});
    return it == g_renames.end() ? 0 : it->second;
}

// Records the count of renames the entry open as `fd` had as it was opened (or as the descriptor `from` had, for a
// copy of it).
void noteOpened(int fd, int from = -1) {
    if (fd < 0 || !g_renumbersAtRename.load(std::memory_order_relaxed))
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    const std::lock_guard<std::mutex> lock(g_renameMutex);
    const auto was = g_openedAt.find(from);
    const quint64 count = from >= 0 && was != g_openedAt.end() && std::get<0>(was->second) == st.st_dev &&
                                  std::get<1>(was->second) == st.st_ino
                              ? std::get<2>(was->second)
                              : renamesOf(st.st_dev, st.st_ino);
    g_openedAt[fd] = {st.st_dev, st.st_ino, count};
}

// The number of renames that the status `st` of the descriptor `fd` (-1: of a look-up by name) shows.
quint64 renameSaltOf(int fd, const struct stat& st) {
    if (!g_renumbersAtRename.load(std::memory_order_relaxed))
        return 0;
    const std::lock_guard<std::mutex> lock(g_renameMutex);
    if (fd >= 0) {
        const auto it = g_openedAt.find(fd);
        if (it != g_openedAt.end() && std::get<0>(it->second) == st.st_dev && std::get<1>(it->second) == st.st_ino)
            return std::get<2>(it->second) * kRenameSalt;
    }
    return renamesOf(st.st_dev, st.st_ino) * kRenameSalt;
}

// Whether this process holds the regular file `name` of the folder open as `folderFd` open.
bool heldOpen(int folderFd, const char* name) {
    struct stat wanted {};
    if (::fstatat(folderFd, name, &wanted, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(wanted.st_mode))
        return false;
    bool held = false;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            struct stat st {};
            held = held || (end != entry->d_name && *end == '\0' && fd != ::dirfd(fds) && ::fstat(int(fd), &st) == 0 &&
                            st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino);
        }
        ::closedir(fds);
    }
    return held;
}

// What a test's cache drop found held open: each entry's device and inode, with the salt it keeps.
std::mutex g_heldMutex;
std::map<std::pair<dev_t, ino_t>, quint64> g_heldSalts;
std::atomic<bool> g_anyHeld{false};

quint64 saltOf(dev_t device, ino_t inode) {
    if (g_anyHeld.load(std::memory_order_relaxed)) {
        const std::lock_guard<std::mutex> lock(g_heldMutex);
        const auto it = g_heldSalts.find({device, inode});
        if (it != g_heldSalts.end())
            return it->second;
    }
    return g_inodeSalt.load(std::memory_order_relaxed);
}

bool exists(int fd, const char* name) {
    struct stat st {};
    return ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int answer(int error) {
    errno = error;
    return -1;
}

int salted(int result, struct stat* st, int fd = -1) {
    if (result == 0) {
        st->st_ino ^= ino_t(saltOf(st->st_dev, st->st_ino) ^ renameSaltOf(fd, *st));
        if (const long long owner = g_owner.load(std::memory_order_relaxed); owner >= 0) {
            st->st_uid = uid_t(owner);
            st->st_gid = gid_t(owner);
            st->st_mode = (st->st_mode & S_IFMT) | 0777;
        }
    }
    return result;
}

} // namespace

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

HeldFile HeldFile::of(int fd) {
    const int copy = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    noteOpened(copy, fd);
    return HeldFile(copy);
}

void HeldFile::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void FolderHandle::answerAs(const FileSystemAnswers& answers) {
    g_linkAnswer = answers.link;
    g_noReplaceAnswer = answers.noReplace;
    g_exchangeAnswer = answers.exchange;
    g_tmpFileAnswer = answers.tmpFile;
    g_modeAnswer = answers.mode;
    g_owner = answers.owner;
    g_busyWhileOpen = answers.busyWhileOpen;
    {
        const std::lock_guard<std::mutex> renames(g_renameMutex);
        g_renames.clear();
        g_openedAt.clear();
        g_renumbersAtRename = answers.renumbersAtRename;
    }
    {
        const std::lock_guard<std::mutex> refused(g_refusedMutex);
        g_refusedName = std::string(answers.refusedName, strnlen(answers.refusedName, sizeof answers.refusedName));
        g_refusedError = answers.refusedError;
        g_refusedTimes = answers.refusedTimes;
    }
    {
        const std::lock_guard<std::mutex> apart(g_apartMutex);
        g_apartNames.clear();
        g_linksApart = answers.linksApart;
    }
    const std::lock_guard<std::mutex> lock(g_heldMutex);
    g_heldSalts.clear();
    g_anyHeld = false;
    g_inodeSalt = answers.inodeSalt;
}

void FolderHandle::renumberUnheld(quint64 salt) {
    std::map<std::pair<dev_t, ino_t>, quint64> held;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            struct stat st {};
            if (end != entry->d_name && *end == '\0' && fd != ::dirfd(fds) && ::fstat(int(fd), &st) == 0)
                held.emplace(std::make_pair(st.st_dev, st.st_ino), saltOf(st.st_dev, st.st_ino));
        }
        ::closedir(fds);
    }
    const std::lock_guard<std::mutex> lock(g_heldMutex);
    g_heldSalts = std::move(held);
    g_anyHeld = !g_heldSalts.empty();
    g_inodeSalt = salt;
}

int FolderHandle::linkAt(int fromFd, const char* from, int toFd, const char* to) {
    if (const int error = g_linkAnswer.load(std::memory_order_relaxed))
        return answer(error);
    const int result = ::linkat(fromFd, from, toFd, to, 0);
    if (result == 0 && g_linksApart.load(std::memory_order_relaxed)) {
        const auto key = apartKey(toFd, to);
        const std::lock_guard<std::mutex> lock(g_apartMutex);
        g_apartNames.insert(key);
    }
    return result;
}

int FolderHandle::renameAt(int fromFd, const char* from, int toFd, const char* to, unsigned flags) {
    if (g_busyWhileOpen.load(std::memory_order_relaxed) && heldOpen(fromFd, from))
        return answer(EBUSY);
    if (g_renumbersAtRename.load(std::memory_order_relaxed)) {
        const int result = renameAtOnDisk(fromFd, from, toFd, to, flags);
        if (result == 0) {
            // Each entry renamed shows a new number at its new name.
            const std::lock_guard<std::mutex> lock(g_renameMutex);
            for (const auto& [fd, name] : {std::make_pair(toFd, to), std::make_pair(fromFd, from)}) {
                struct stat st {};
                if ((fd == toFd || (flags & RENAME_EXCHANGE)) && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    ++g_renames[{st.st_dev, st.st_ino}];
            }
        }
        return result;
    }
    return renameAtOnDisk(fromFd, from, toFd, to, flags);
}

int FolderHandle::renameAtOnDisk(int fromFd, const char* from, int toFd, const char* to, unsigned flags) {
    if (flags == 0 && g_linksApart.load(std::memory_order_relaxed)) {
        // The name renamed takes its number along; the name replaced loses the one it had.
        const auto source = apartKey(fromFd, from), target = apartKey(toFd, to);
        const int result = ::renameat(fromFd, from, toFd, to);
        if (result == 0) {
            const std::lock_guard<std::mutex> lock(g_apartMutex);
            const bool apart = g_apartNames.erase(source) != 0;
            g_apartNames.erase(target);
            if (apart)
                g_apartNames.insert(target);
        }
        return result;
    }
    if (flags == 0)
        return ::renameat(fromFd, from, toFd, to);
    // The kernel looks at both names before it asks the file system whether it can.
    const int noReplace = g_noReplaceAnswer.load(std::memory_order_relaxed);
    if ((flags & RENAME_NOREPLACE) && noReplace != 0)
        return answer(!exists(fromFd, from) ? ENOENT : exists(toFd, to) ? EEXIST : noReplace);
    const int exchange = g_exchangeAnswer.load(std::memory_order_relaxed);
    if ((flags & RENAME_EXCHANGE) && exchange != 0)
        return answer(!exists(fromFd, from) || !exists(toFd, to) ? ENOENT : exchange);
    return ::renameat2(fromFd, from, toFd, to, flags);
}

int FolderHandle::openAt(int fd, const char* name, int flags, mode_t mode) {
    if (g_refusedTimes.load(std::memory_order_relaxed) > 0 && (flags & O_CREAT) == 0) {
        const std::lock_guard<std::mutex> lock(g_refusedMutex);
        const char* last = std::strrchr(name, '/');
        if (g_refusedTimes > 0 && g_refusedName == (last ? last + 1 : name)) {
            --g_refusedTimes;
            return answer(g_refusedError);
        }
    }
    const int tmpFile = g_tmpFileAnswer.load(std::memory_order_relaxed);
    if ((flags & O_TMPFILE) == O_TMPFILE && tmpFile != 0)
        return answer(tmpFile);
    const int opened = ::openat(fd, name, flags, mode);
    noteOpened(opened);
    return opened;
}

int FolderHandle::chmodFd(int fd, mode_t mode) {
    if (const int error = g_modeAnswer.load(std::memory_order_relaxed))
        return answer(error);
    return ::fchmod(fd, mode);
}

int FolderHandle::statFd(int fd, struct stat* st) {
    const int result = salted(::fstat(fd, st), st, fd);
    if (result == 0 && S_ISREG(st->st_mode) && g_linksApart.load(std::memory_order_relaxed))
        st->st_nlink = 1;
    return result;
}

int FolderHandle::statAtFd(int fd, const char* name, struct stat* st) {
    const int result = salted(::fstatat(fd, name, st, AT_SYMLINK_NOFOLLOW), st);
    if (result == 0 && S_ISREG(st->st_mode) && g_linksApart.load(std::memory_order_relaxed)) {
        st->st_nlink = 1;
        if (isApart(fd, name))
            st->st_ino ^= ino_t(kApartSalt);
    }
    return result;
}

FolderHandle::FolderHandle(int fd, const QString& path, const struct stat& st) : fd_(fd), path_(path), stat_(st) {
    const int flags = ::fcntl(fd, F_GETFL);
    readable_ = flags >= 0 && (flags & O_PATH) == 0;
}

int FolderHandle::openFolderAt(int at, const char* name, bool followLast) {
    const int noFollow = followLast ? 0 : O_NOFOLLOW;
    const int fd = openAt(at, name, O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    // A folder the user may enter but not list: held by its place alone. The system checks the same search
    // permission on every name opened in it as on a path through it.
    return openAt(at, name, O_PATH | O_DIRECTORY | noFollow | O_CLOEXEC);
}

FolderHandle::~FolderHandle() { close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(other.fd_), readable_(other.readable_), path_(std::move(other.path_)), stat_(other.stat_),
      keepsOwners_(other.keepsOwners_), diskOwner_(other.diskOwner_), keepsNumbers_(other.keepsNumbers_) {
    other.fd_ = -1;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        readable_ = other.readable_;
        path_ = std::move(other.path_);
        stat_ = other.stat_;
        keepsOwners_ = other.keepsOwners_;
        diskOwner_ = other.diskOwner_;
        keepsNumbers_ = other.keepsNumbers_;
        other.fd_ = -1;
    }
    return *this;
}

void FolderHandle::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

FolderHandle FolderHandle::adopt(int fd, const QString& path, QString* problem) {
    if (fd < 0) {
        sayError(problem, EBADF);
        return {};
    }
    struct stat st {};
    if (statFd(fd, &st) != 0) {
        sayError(problem, errno);
        ::close(fd);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        say(problem, notAFolder());
        ::close(fd);
        return {};
    }
    return FolderHandle(fd, path, st);
}

FolderHandle FolderHandle::open(const QString& path, QString* problem, LastLink lastLink) {
    if (path.isEmpty()) {
        sayError(problem, ENOENT);
        return {};
    }
    const QByteArray name = encoded(path);
    int fd = FolderHandle::openFolderAt(AT_FDCWD, name.constData(), false);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR) && lastLink == LastLink::FollowAsKernel) {
        // A link at the name: followed only under the link rule of the folder holding it.
        QString parentPath = path;
        while (parentPath.size() > 1 && parentPath.endsWith(QLatin1Char('/')))
            parentPath.chop(1);
        const int slash = parentPath.lastIndexOf(QLatin1Char('/'));
        const QString last = parentPath.mid(slash + 1);
        parentPath = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : parentPath.left(slash);
        const FolderHandle parent = open(parentPath, problem, LastLink::FollowAsKernel);
        if (!parent.isValid())
            return {};
        struct stat st {};
        if (!parent.statAt(last, &st) || !S_ISLNK(st.st_mode)) {
            say(problem, notAFolder());
            return {};
        }
        if (!parent.mayFollowLinkAt(last)) {
            say(problem, notTheUsers());
            return {};
        }
        fd = openFolderAt(parent.fd(), encoded(last).constData(), true);
    }
    if (fd < 0) {
        sayFolderNotOpened(problem);
        return {};
    }
    return adopt(fd, path, problem);
}

FolderHandle FolderHandle::duplicate() const {
    if (fd_ < 0)
        return {};
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    noteOpened(fd, fd_);
    if (fd < 0)
        return {};
    FolderHandle copy(fd, path_, stat_);
    copy.takeOwnersFrom(*this);
    return copy;
}

QString FolderHandle::pathOf(const QString& name) const {
    if (path_.isEmpty() || path_.endsWith(QLatin1Char('/')))
        return path_ + name;
    return path_ + QLatin1Char('/') + name;
}

bool FolderHandle::ownedByUser() const { return fd_ >= 0 && usersOwn(stat_); }

bool FolderHandle::usersOwn(const struct stat& st) const {
    if (st.st_uid == ::geteuid())
        return true;
    return !keepsOwners() && st.st_uid == diskOwner_;
}

bool FolderHandle::keepsOwners() const {
    if (keepsOwners_ >= 0 || fd_ < 0)
        return keepsOwners_ != 0;
    keepsOwners_ = 1;
    // A file of the user's own, made here: without a name where the disk can (nothing is ever left of it), else
    // under a fresh hidden name that goes again at once (only while the name still is that file).
    const int saved = errno;
    QByteArray name;
    int fd = openAt(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        QString staged;
        fd = createStagingFileAt(fd_, QStringLiteral("owner-check"), &staged);
        name = encoded(staged);
    }
    if (fd >= 0) { // (else the user may not make a file here: nothing tells more than the owners shown)
        struct stat made {};
        if (statFd(fd, &made) == 0 && made.st_uid != ::geteuid()) {
            keepsOwners_ = 0;
            diskOwner_ = made.st_uid;
        }
        struct stat there {};
        if (!name.isEmpty() && statAtFd(fd_, name.constData(), &there) == 0 && there.st_dev == made.st_dev &&
            there.st_ino == made.st_ino)
            ::unlinkat(fd_, name.constData(), 0);
        ::close(fd);
    }
    errno = saved;
    return keepsOwners_ != 0;
}

void FolderHandle::takeOwnersFrom(const FolderHandle& from) const {
    if (from.keepsOwners_ >= 0 && keepsOwners_ < 0 && from.stat_.st_dev == stat_.st_dev) {
        keepsOwners_ = from.keepsOwners_;
        diskOwner_ = from.diskOwner_;
    }
}

FolderHandle FolderHandle::subFolder(const QString& name, QString* problem) const {
    if (fd_ < 0 || badName(name, problem))
        return {};
    const int fd = openFolderAt(fd_, encoded(name).constData(), false);
    if (fd < 0) {
        sayFolderNotOpened(problem);
        return {};
    }
    FolderHandle sub = adopt(fd, pathOf(name), problem);
    // Whether a folder that shows another owner is the user's is asked of the disk here, where its names are.
    if (sub.isValid() && sub.stat_.st_uid != ::geteuid() && sub.stat_.st_dev == stat_.st_dev)
        keepsOwners();
    sub.takeOwnersFrom(*this);
    return sub;
}

FolderHandle FolderHandle::makeSubFolder(const QString& name, unsigned mode, QString* problem) const {
    if (fd_ < 0 || badName(name, problem))
        return {};
    if (::mkdirat(fd_, encoded(name).constData(), mode) != 0) {
        sayError(problem, errno);
        return {};
    }
    FolderHandle made = subFolder(name, problem);
    if (made.isValid() && !made.ownedByUser()) {
        // Not the folder just made: someone put his own in its place.
        say(problem, notTheUsers());
        return {};
    }
    return made;
}

int FolderHandle::createFile(const QString& name, unsigned mode, QString* problem) const {
    if (fd_ < 0 || badName(name, problem))
        return -1;
    const int fd = openAt(fd_, encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        sayError(problem, errno);
    return fd;
}

int FolderHandle::openForRead(const QString& name, qint64 maxSize, QString* problem, struct stat* st) const {
    if (fd_ < 0 || badName(name, problem))
        return -1;
    const int fd = openAt(fd_, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            say(problem, notAFile());
        else
            sayError(problem, errno);
        return -1;
    }
    struct stat own {};
    if (statFd(fd, &own) != 0) {
        sayError(problem, errno);
        return closeKeepingErrno(fd);
    }
    if (!S_ISREG(own.st_mode)) {
        say(problem, notAFile());
        return closeKeepingErrno(fd);
    }
    if (maxSize >= 0 && own.st_size > maxSize) {
        say(problem, tooLarge());
        return closeKeepingErrno(fd);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (st)
        *st = own;
    return fd;
}

bool FolderHandle::readFile(const QString& name, qint64 maxSize, QByteArray* out, QString* problem) const {
    struct stat st {};
    const int fd = openForRead(name, maxSize, problem, &st);
    if (fd < 0)
        return false;
    return readOpened(fd, st.st_size, maxSize, out, problem);
}

bool FolderHandle::readOpened(int fd, qint64 size, qint64 maxSize, QByteArray* out, QString* problem) {
    QByteArray bytes;
    bytes.resize(qsizetype(size));
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // The file grew since its status was read: one more byte tells whether it is still in bounds.
            if (maxSize >= 0 && done >= maxSize) {
                char extra;
                ssize_t n;
                do
                    n = ::read(fd, &extra, 1);
                while (n < 0 && errno == EINTR);
                if (n > 0) {
                    say(problem, tooLarge());
                    ::close(fd);
                    return false;
                }
                if (n < 0) {
                    sayError(problem, errno);
                    ::close(fd);
                    return false;
                }
                break;
            }
            bytes.resize(bytes.size() + qsizetype(std::min<qint64>(qint64(1) << 16,
                                                                    maxSize >= 0 ? maxSize - done : qint64(1) << 16)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            sayError(problem, errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(qsizetype(done));
    if (out)
        *out = std::move(bytes);
    return true;
}

bool FolderHandle::renameTo(const QString& from, const FolderHandle& to, const QString& toName, QString* problem,
                            bool replace) const {
    if (fd_ < 0 || !to.isValid() || badName(from, problem) || badName(toName, problem))
        return false;
    const QByteArray a = encoded(from), b = encoded(toName);
    const auto failed = [&] {
        sayError(problem, errno);
        return false;
    };
    if (replace)
        return renameAt(fd_, a.constData(), to.fd(), b.constData(), 0) == 0 || failed();
    if (renameAt(fd_, a.constData(), to.fd(), b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (!lacksCall(errno))
        return failed();
    // A file system without the no-replace rename. A file takes a second name, which cannot replace anything,
    // and then loses the first, where the file system has links.
    struct stat source {};
    if (statAtFd(fd_, a.constData(), &source) != 0)
        return failed();
    if (S_ISREG(source.st_mode) && keepsNumbers()) {
        if (linkAt(fd_, a.constData(), to.fd(), b.constData()) == 0) {
            ::unlinkat(fd_, a.constData(), 0);
            return true;
        }
        if (errno == EEXIST || errno == ENOENT)
            return failed();
    }
    // Else the name is looked at and renamed to while it is free: such a file system cannot refuse to replace
    // what appears there in the moment between (a folder replaces only an empty folder).
    struct stat there {};
    if (statAtFd(to.fd(), b.constData(), &there) == 0)
        errno = EEXIST;
    if (errno != ENOENT)
        return failed();
    return renameAt(fd_, a.constData(), to.fd(), b.constData(), 0) == 0 || failed();
}

bool FolderHandle::exchange(const QString& a, const FolderHandle& to, const QString& b, QString* problem) const {
    if (fd_ < 0 || !to.isValid() || badName(a, problem) || badName(b, problem))
        return false;
    if (renameAt(fd_, encoded(a).constData(), to.fd(), encoded(b).constData(), RENAME_EXCHANGE) == 0)
        return true;
    sayError(problem, errno);
    return false;
}

namespace {

// Removes the single name `name` of the open folder `folderFd` (unlinkat with `flags`).
bool unlinkName(int folderFd, const QString& name, int flags, QString* problem) {
    if (folderFd < 0 || badName(name, problem))
        return false;
    if (::unlinkat(folderFd, encoded(name).constData(), flags) == 0)
        return true;
    sayError(problem, errno);
    return false;
}

} // namespace

bool FolderHandle::remove(const QString& name, QString* problem) const {
    return unlinkName(fd_, name, 0, problem);
}

bool FolderHandle::removeFolder(const QString& name, QString* problem) const {
    return unlinkName(fd_, name, AT_REMOVEDIR, problem);
}

namespace {

bool removeTreeAt(int folderFd, const QByteArray& name, int depth, QString* problem);

// The names in the open folder `fd` ("." and ".." left out), read through a descriptor of its own (the
// folder's own descriptor keeps its position). False when the folder cannot be read.
bool namesIn(int fd, std::vector<QByteArray>* names, QString* problem) {
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        sayNotListed(problem);
        return false;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        sayError(problem, errno);
        ::close(listFd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

// Empties the open folder `fd`, entry by entry.
bool emptyFolder(int fd, int depth, QString* problem) {
    std::vector<QByteArray> names;
    if (!namesIn(fd, &names, problem))
        return false;
    bool ok = true;
    for (const QByteArray& name : names)
        ok = removeTreeAt(fd, name, depth + 1, problem) && ok;
    return ok;
}

bool removeTreeAt(int folderFd, const QByteArray& name, int depth, QString* problem) {
    if (::unlinkat(folderFd, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM) {
        sayError(problem, errno);
        return false;
    }
    if (depth > kMaxDepth) {
        sayError(problem, ELOOP);
        return false;
    }
    // Opened first, then its name looked at: held open, a folder keeps the number it shows on a disk that numbers
    // its entries as it loads them, so that only another folder put under the name meanwhile differs.
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP)
            sayError(problem, EPERM);
        else
            sayNotListed(problem);
        return false;
    }
    struct stat named {}, held {};
    bool ok = ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
              held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    if (!ok)
        sayError(problem, ESTALE);
    ok = ok && emptyFolder(fd, depth, problem);
    ::close(fd);
    if (!ok)
        return false;
    if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    sayError(problem, errno);
    return false;
}

} // namespace

bool FolderHandle::removeTree(const QString& name, QString* problem) const {
    if (fd_ < 0 || badName(name, problem))
        return false;
    return removeTreeAt(fd_, encoded(name), 0, problem);
}

QStringList FolderHandle::entries(QString* problem) const {
    QStringList names;
    std::vector<QByteArray> raw;
    if (fd_ < 0 || !namesIn(fd_, &raw, problem))
        return names;
    names.reserve(qsizetype(raw.size()));
    for (const QByteArray& name : raw)
        names.append(QFile::decodeName(name));
    return names;
}

bool FolderHandle::statAt(const QString& name, struct stat* st) const {
    if (fd_ < 0 || !plainName(name) || !st)
        return false;
    return statAtFd(fd_, encoded(name).constData(), st) == 0;
}

bool FolderHandle::sameEntry(const QString& name, const struct stat& expected) const {
    struct stat st {};
    return statAt(name, &st) && st.st_dev == expected.st_dev && st.st_ino == expected.st_ino;
}

bool FolderHandle::holds(const QString& name, const FolderHandle& folder) const {
    struct stat st {};
    return folder.isValid() && statAt(name, &st) && S_ISDIR(st.st_mode) && st.st_dev == folder.device() &&
           st.st_ino == folder.inode();
}

QString FolderHandle::linkText(const QString& name) const {
    if (fd_ < 0 || !plainName(name))
        return {};
    QByteArray text(4096, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(fd_, encoded(name).constData(), text.data(), size_t(text.size()));
    if (n <= 0 || n >= text.size())
        return {};
    text.truncate(qsizetype(n));
    return QFile::decodeName(text);
}

bool FolderHandle::mayFollowLinkAt(const QString& name) const {
    // The folder as it is now: its owner and mode may have changed since the handle was made.
    struct stat st {}, folder {};
    return statAt(name, &st) && ::fstat(fd_, &folder) == 0 && mayFollowLink(st, folder);
}

bool FolderHandle::mayFollowLink(const struct stat& link, const struct stat& folder) {
    if (!S_ISLNK(link.st_mode))
        return false;
    return link.st_uid == ::geteuid() ||
           (link.st_uid == folder.st_uid && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0);
}

bool FolderHandle::sync() const { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool FolderHandle::diskGone() const {
    if (fd_ < 0)
        return false;
    struct statfs disk {};
    if (::fstatfs(fd_, &disk) != 0) {
        const int error = errno;
        return error == ENOTCONN || error == ECONNABORTED || error == ENODEV || error == ENXIO || error == EIO ||
               error == ESHUTDOWN;
    }
    return FindMount(fd_) == MountListing::NotListed;
}

bool FolderHandle::keepsNumbers() const {
    if (fd_ < 0)
        return false;
    if (g_linkAnswer.load(std::memory_order_relaxed) != 0 || g_inodeSalt.load(std::memory_order_relaxed) != 0 ||
        g_anyHeld.load(std::memory_order_relaxed) || g_linksApart.load(std::memory_order_relaxed))
        return false; // the tests' answers of a disk without links or with numbers given anew
    if (keepsNumbers_ < 0) {
        // Asked of the file system once per handle: its type does not change while the folder is held.
        struct statfs disk {};
        if (::fstatfs(fd_, &disk) != 0)
            return false;
        constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546;
        const long type = long(disk.f_type);
        keepsNumbers_ = type != kMsdos && type != kExfat && type != kFuse ? 1 : 0;
    }
    return keepsNumbers_ != 0;
}

bool FolderHandle::placeOnDisk(const QString& name, QString* disk, QString* path) const {
    MountEntry mount;
    if (fd_ < 0 || !plainName(name) || FindMount(fd_, &mount) != MountListing::Listed)
        return false;
    QString folder = PathOnDisk(fd_, mount);
    if (folder.isEmpty())
        return false;
    *disk = DiskNameOf(mount, &folder);
    *path = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    return true;
}
