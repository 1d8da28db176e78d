#include "pipeline/OutputFile.h"

#include "model/services/WriteProblem.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tests' answers to a write on a descriptor that was read and to a write out of order (OutputFileAnswers); zero
// while the system answers.
std::atomic<int> g_writeAfterReadAnswer{0};
std::atomic<int> g_writeOutOfOrderAnswer{0};

// Links followed at most from a path target to the file written.
constexpr int kMaxHops = 40;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder and the last name of the absolute path `path`, split at its last "/" as the kernel reads it
// (a ".." is left to the kernel, never cleaned away by name).
void splitPath(const QString& path, QString* folder, QString* name) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    *folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    *name = path.mid(slash + 1);
}

bool plainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

// Whether the kernel's rule for sticky folders lets a user without privileges replace `entry` in `folder`:
// in a sticky folder only the entry's owner or the folder's may remove or replace it.
bool stickyRuleAllows(const struct stat& folder, const struct stat& entry) {
    const uid_t me = ::geteuid();
    return !(folder.st_mode & S_ISVTX) || entry.st_uid == me || folder.st_uid == me;
}

} // namespace

OutputTarget OutputTarget::inFolder(int folderFd, const QString& folderPath, const QString& fileName,
                                    OutputBatch* batch) {
    OutputTarget target(folderPath + QLatin1Char('/') + fileName);
    target.folderFd = folderFd;
    target.fileName = fileName;
    target.batch = batch;
    return target;
}

OutputTarget OutputTarget::inFolder(const FolderHandle& folder, const QString& fileName, OutputBatch* batch) {
    return inFolder(folder.fd(), folder.path(), fileName, batch);
}

OutputTarget OutputTarget::renamed(const QString& newPath) const {
    OutputTarget target = *this;
    target.path = newPath;
    if (folderFd >= 0)
        target.fileName = QFileInfo(newPath).fileName();
    return target;
}

OutputBatch::~OutputBatch() { discard(); }

void OutputBatch::discard() {
    for (const Entry& entry : entries_)
        if (entry.holdsStaged)
            ::unlinkat(entry.folder.fd(), entry.staged.constData(), 0);
    entries_.clear();
}

namespace {

// Puts one finished file in place. Where something has the name already, the two are swapped in one step
// (the old entry then waits under the staged name, to be put back or removed); a name that is free is taken
// without replacing anything that may appear there meanwhile.
int placeOne(int folder, const QByteArray& staged, const QByteArray& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::renameat2(folder, staged.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0)
            return 2;
        if (errno == EINVAL || errno == ENOSYS)
            break; // a file system without these renames
        if (errno != EEXIST)
            return 0;
        if (::renameat2(folder, staged.constData(), folder, name.constData(), RENAME_EXCHANGE) == 0) {
            struct stat old {};
            if (::fstatat(folder, staged.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
                // A folder put at the name since it was looked at: it gets its name back.
                ::renameat2(folder, staged.constData(), folder, name.constData(), RENAME_EXCHANGE);
                errno = EISDIR;
                return 0;
            }
            return 1;
        }
        if (errno == EINVAL || errno == ENOSYS)
            break;
        if (errno != ENOENT)
            return 0; // ENOENT: the name went meanwhile, so it is free again
    }
    // No swap here: the names were all looked at before, the file replaces its name as any save does.
    return ::renameat(folder, staged.constData(), folder, name.constData()) == 0 ? 3 : 0;
}

// What keeps a file of a batch off `name` in `folder` (0: nothing; see OutputBatch::refusalAt).
int nameRefusal(const FolderHandle& folder, const QByteArray& name, bool* taken) {
    if (taken)
        *taken = false;
    struct stat held {};
    struct stat old {};
    if (!folder.isValid() || ::fstat(folder.fd(), &held) != 0)
        return EBADF;
    if (::fstatat(folder.fd(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (taken)
        *taken = true;
    if (S_ISDIR(old.st_mode))
        return EISDIR;
    return stickyRuleAllows(held, old) ? 0 : EPERM;
}

// Takes a placed file back off its name: the old entry gets the name again, or the name is free again.
void unplace(int folder, const QByteArray& staged, const QByteArray& name, int placed, bool* holdsStaged) {
    if (placed == 1) {
        ::renameat2(folder, staged.constData(), folder, name.constData(), RENAME_EXCHANGE);
    } else if (placed == 2) {
        *holdsStaged = ::renameat2(folder, name.constData(), folder, staged.constData(), RENAME_NOREPLACE) == 0;
    }
}

} // namespace

int OutputBatch::refusalAt(const FolderHandle& folder, const QString& fileName, bool* taken) {
    return nameRefusal(folder, QFile::encodeName(fileName), taken);
}

bool OutputBatch::place(QString* failedPath, QString* problem) {
    const auto fail = [&](const Entry& entry, int error) {
        if (failedPath)
            *failedPath = entry.path;
        // Told while the names are still as they were: another user's file in a shared folder is named so.
        if (problem)
            *problem = writeProblemText(error, entry.path);
        discard();
        return false;
    };
    // Every name first: a set that cannot take all its names takes none.
    for (const Entry& entry : entries_) {
        const int refusal = nameRefusal(entry.folder, entry.name, nullptr);
        if (refusal != 0)
            return fail(entry, refusal);
    }
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        Entry& entry = entries_[n];
        entry.placed = placeOne(entry.folder.fd(), entry.staged, entry.name);
        if (entry.placed == 2 || entry.placed == 3)
            entry.holdsStaged = false;
        if (entry.placed != 0)
            continue;
        const int error = errno;
        // The files placed before it go back: the old ones have their names again, the new ones are removed.
        for (std::size_t k = n; k-- > 0;) {
            Entry& back = entries_[k];
            unplace(back.folder.fd(), back.staged, back.name, back.placed, &back.holdsStaged);
        }
        for (std::size_t k = 0; k < n; ++k)
            entries_[k].folder.sync();
        return fail(entry, error);
    }
    // Every file has its name: the old ones waiting under the staged names go.
    std::vector<const FolderHandle*> folders;
    for (const Entry& entry : entries_) {
        const bool seen = std::any_of(folders.begin(), folders.end(), [&](const FolderHandle* f) {
            return f->device() == entry.folder.device() && f->inode() == entry.folder.inode();
        });
        if (!seen)
            folders.push_back(&entry.folder);
    }
    // The new names reach the disk with their folders.
    for (const FolderHandle* folder : folders)
        folder->sync();
    discard();
    return true;
}

OutputFile::OutputFile(const QString& target, Course course) : OutputFile(OutputTarget(target), course) {}

OutputFile::OutputFile(const OutputTarget& target, Course course) : course_(course) {
    batch_ = target.batch;
    if (target.folderFd < 0) {
        if (!resolve(target.path)) {
            open(-1);
            return;
        }
        folderFd_ = ownFolder_.fd();
        // A fresh file of its own beside the final one, with the final one's mode (when it is the user's).
        const int fd = createStagingFileAt(folderFd_, fileName_, &tempPath_);
        if (fd < 0)
            failWith(errno);
        open(fd);
        return;
    }
    folderFd_ = target.folderFd;
    fileName_ = target.fileName;
    finalPath_ = target.path;
    // A folder at the name could never be replaced: no file is begun.
    struct stat st {};
    if (::fstatat(folderFd_, QFile::encodeName(fileName_).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
        failWith(EISDIR);
        open(-1);
        return;
    }
    const int fd = createStagingFileAt(folderFd_, fileName_, &tempPath_);
    if (fd < 0)
        failWith(errno);
    open(fd);
}

bool OutputFile::failWith(int error) {
    if (problem_.isEmpty())
        problem_ = errorText(error);
    if (error_ == 0)
        error_ = error;
    return false;
}

// The folder and name a path target is written in: the path's folder, opened once, and its name; a link
// there is followed to the file it names only under the link rule, link by link.
bool OutputFile::resolve(const QString& target) {
    QString path = QFileInfo(target).absoluteFilePath();
    for (int hop = 0; hop <= kMaxHops; ++hop) {
        QString folderPath, name;
        splitPath(path, &folderPath, &name);
        if (!plainName(name))
            return failWith(EISDIR);
        FolderHandle folder = FolderHandle::open(folderPath, &problem_, FolderHandle::LastLink::FollowAsKernel);
        if (!folder.isValid())
            return false;
        const QString text = folder.mayFollowLinkAt(name) ? folder.linkText(name) : QString();
        if (text.isEmpty()) {
            // No link, or one that is replaced as a name.
            ownFolder_ = std::move(folder);
            fileName_ = name;
            finalPath_ = path;
            return true;
        }
        path = text.startsWith(QLatin1Char('/')) ? text : folderPath + QLatin1Char('/') + text;
    }
    return failWith(ELOOP);
}

void OutputFile::answerAs(const OutputFileAnswers& answers) {
    g_writeAfterReadAnswer = answers.writeAfterRead;
    g_writeOutOfOrderAnswer = answers.writeOutOfOrder;
}

void OutputFile::open(int fd) {
    io_.read_proc = &OutputFile::readProc;
    io_.write_proc = &OutputFile::writeProc;
    io_.seek_proc = &OutputFile::seekProc;
    io_.tell_proc = &OutputFile::tellProc;
    fd_ = fd;
    pages_.reserve(1 + kRecentPages);
}

OutputFile::~OutputFile() {
    giveUp();
    if (!committed_ && !tempPath_.isEmpty())
        ::unlinkat(folderFd_, QFile::encodeName(tempPath_).constData(), 0);
}

void OutputFile::giveUp() {
    if (fd_ < 0)
        return;
    // A FUSE driver that uploads a file at its close (rclone without its cache) does so for a file never written only
    // after close() has returned, after the name is removed: the file would come back. Written to, it is uploaded by
    // close() itself, and its removal after that holds. (A disk that refuses even this byte has nothing to upload.)
    if (!wroteToDisk_) {
        const char zero = 0;
        if (::pwrite(fd_, &zero, 1, 0) != 1) {
            // nothing to do: the file is removed all the same
        }
    }
    ::close(fd_);
    fd_ = -1;
}

bool OutputFile::writeAt(const char* data, std::size_t bytes, int64_t at) {
    const int refused = g_writeAfterReadAnswer.load(std::memory_order_relaxed);
    const int outOfOrder = g_writeOutOfOrderAnswer.load(std::memory_order_relaxed);
    if ((readFromDisk_ && refused != 0) || (outOfOrder != 0 && at != writtenEnd_)) {
        const int error = readFromDisk_ && refused != 0 ? refused : outOfOrder;
        failWith(error);
        failed_ = true;
        errno = error;
        return false;
    }
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd_, data, bytes, static_cast<off_t>(at));
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC; // nothing written and no reason: the disk is full
            if (n < 0 && error == EINTR)
                continue;
            failWith(error);
            failed_ = true;
            errno = error;
            return false;
        }
        data += n;
        bytes -= std::size_t(n);
        at += n;
        writtenEnd_ = at;
        wroteToDisk_ = true;
    }
    return true;
}

std::size_t OutputFile::readAt(char* data, std::size_t bytes, int64_t at) {
    readFromDisk_ = true;
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, data + done, bytes - done, static_cast<off_t>(at) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

OutputFile::Page* OutputFile::pageFor(int64_t index, bool make) {
    for (Page& page : pages_)
        if (page.index == index) {
            page.lastUse = ++uses_;
            return &page;
        }
    if (!make || onDisk(index))
        return nullptr;
    Page* room = nullptr;
    const int others = int(std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.index != 0; }));
    if (course_ == Course::FrontToBack || index == 0 || others < kRecentPages) {
        // Front to back every page is held until it is written out, in the file's order; going back the first page
        // stays until commit(), and the others up to kRecentPages.
        Page page;
        if (!spare_.empty()) {
            page.bytes = std::move(spare_.back());
            spare_.pop_back();
        } else {
            page.bytes.reset(new (std::nothrow) char[kPageBytes]);
        }
        if (!page.bytes) {
            failWith(ENOMEM);
            failed_ = true;
            errno = ENOMEM;
            return nullptr;
        }
        const auto at = course_ == Course::GoesBack
                            ? pages_.end()
                            : std::lower_bound(pages_.begin(), pages_.end(), index,
                                               [](const Page& p, int64_t i) { return p.index < i; });
        room = &*pages_.insert(at, std::move(page));
    } else {
        // Of the others the one used longest ago makes room.
        for (Page& page : pages_)
            if (page.index != 0 && (!room || page.lastUse < room->lastUse))
                room = &page;
        if (!letGo(*room))
            return nullptr;
    }
    room->index = index;
    room->filled = 0;
    room->lastUse = ++uses_;
    return room;
}

bool OutputFile::letGo(Page& page) {
    if (!writeAt(page.bytes.get(), page.filled, page.index * int64_t(kPageBytes)))
        return false;
    if (onDisk_.size() <= std::size_t(page.index))
        onDisk_.resize(std::size_t(page.index) + 1, false);
    onDisk_[std::size_t(page.index)] = true;
    page.index = -1;
    return true;
}

void OutputFile::noteWritten(int64_t from, int64_t to) {
    if (from > length_)
        gaps_.emplace_back(length_, from);
    if (gaps_.empty() || gaps_.back().second <= from || to <= gaps_.front().first)
        return;
    std::vector<std::pair<int64_t, int64_t>> left;
    for (const auto& gap : gaps_) {
        if (gap.first < from)
            left.emplace_back(gap.first, std::min(gap.second, from));
        if (to < gap.second)
            left.emplace_back(std::max(gap.first, to), gap.second);
    }
    gaps_.swap(left);
}

bool OutputFile::writeOutWhole() {
    const int64_t whole = gaps_.empty() ? length_ : gaps_.front().first; // every byte before it is written
    while (!pages_.empty() && (pages_.front().index + 1) * int64_t(kPageBytes) <= whole) {
        if (!letGo(pages_.front()))
            return false;
        spare_.push_back(std::move(pages_.front().bytes));
        pages_.erase(pages_.begin());
    }
    return true;
}

bool OutputFile::rawWrite(const void* data, std::size_t bytes) {
    if (fd_ < 0 || failed_)
        return false;
    const char* from = static_cast<const char*>(data);
    while (bytes > 0) {
        const int64_t index = position_ / int64_t(kPageBytes);
        const std::size_t offset = std::size_t(position_ % int64_t(kPageBytes));
        const std::size_t part = std::min(bytes, kPageBytes - offset);
        if (course_ == Course::FrontToBack)
            noteWritten(position_, position_ + int64_t(part));
        if (Page* page = pageFor(index, true)) {
            // Bytes between what the page holds and this write were never written: zeros, as on the disk.
            if (offset > page->filled)
                std::memset(page->bytes.get() + page->filled, 0, offset - page->filled);
            std::memcpy(page->bytes.get() + offset, from, part);
            page->filled = std::max(page->filled, offset + part);
        } else if (failed_ || !writeAt(from, part, position_)) {
            return false;
        }
        from += part;
        bytes -= part;
        position_ += int64_t(part);
        length_ = std::max(length_, position_);
        if (course_ == Course::FrontToBack && !writeOutWhole())
            return false;
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t bytes) {
    if (insertAt_ >= 0 && fd_ >= 0 && !failed_) {
        const int64_t pos = tell();
        if (pos >= 0 && pos <= insertAt_ && insertAt_ <= pos + int64_t(bytes)) {
            const std::size_t first = std::size_t(insertAt_ - pos);
            const char* bytesIn = static_cast<const char*>(data);
            insertAt_ = -1;
            return rawWrite(bytesIn, first) && rawWrite(insertion_.constData(), std::size_t(insertion_.size())) &&
                   rawWrite(bytesIn + first, bytes - first);
        }
    }
    return rawWrite(data, bytes);
}

std::size_t OutputFile::read(void* data, std::size_t bytes) {
    if (fd_ < 0 || position_ >= length_)
        return 0;
    bytes = std::size_t(std::min<int64_t>(int64_t(bytes), length_ - position_));
    char* to = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < bytes) {
        const int64_t index = position_ / int64_t(kPageBytes);
        const std::size_t offset = std::size_t(position_ % int64_t(kPageBytes));
        const std::size_t part = std::min(bytes - done, kPageBytes - offset);
        if (const Page* page = pageFor(index, false)) {
            const std::size_t held = offset < page->filled ? std::min(part, page->filled - offset) : 0;
            std::memcpy(to + done, page->bytes.get() + offset, held);
            std::memset(to + done + held, 0, part - held);
        } else if (std::size_t(index) < onDisk_.size() && onDisk_[std::size_t(index)]) {
            // Beyond the end on the disk lie bytes never written (the end is still held): zeros.
            const std::size_t got = readAt(to + done, part, position_);
            std::memset(to + done + got, 0, part - got);
        } else {
            std::memset(to + done, 0, part); // nothing was ever written here
        }
        done += part;
        position_ += int64_t(part);
    }
    return done;
}

bool OutputFile::seek(int64_t offset, int whence) {
    if (fd_ < 0)
        return false;
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : whence == SEEK_END ? length_ : -1;
    int64_t target = 0;
    if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0) {
        errno = EINVAL;
        return false;
    }
    position_ = target;
    return true;
}

int64_t OutputFile::tell() {
    return fd_ >= 0 ? position_ : -1;
}

int64_t OutputFile::size() {
    return fd_ >= 0 ? length_ : -1;
}

void OutputFile::insertAt(int64_t at, const QByteArray& bytes) {
    insertAt_ = at;
    insertion_ = bytes;
}

bool OutputFile::commit() {
    if (fd_ < 0)
        return false;
    // A pending insertion that the stream never reached means the file is not what it should be.
    bool ok = !failed_ && insertAt_ < 0;
    // Front to back, bytes never written are zeros of the file, written in their place: the file reaches the disk in
    // its order all the same.
    static const char kZeros[4096] = {};
    while (ok && course_ == Course::FrontToBack && !gaps_.empty()) {
        position_ = gaps_.front().first;
        ok = rawWrite(kZeros, std::size_t(std::min<int64_t>(int64_t(sizeof kZeros), gaps_.front().second - position_)));
    }
    // What the pages still hold goes to the disk in the order of the file.
    std::sort(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) { return a.index < b.index; });
    for (Page& page : pages_)
        ok = ok && (page.index < 0 || letGo(page));
    pages_.clear();
    spare_.clear();
    if (ok && ::fsync(fd_) != 0)
        ok = failWith(errno);
    if (!ok) {
        giveUp();
        return false;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return failWith(errno);
    const QByteArray temp = QFile::encodeName(tempPath_);
    const QByteArray final = QFile::encodeName(fileName_);
    if (batch_) {
        const int copy = ::fcntl(folderFd_, F_DUPFD_CLOEXEC, 0);
        FolderHandle folder = FolderHandle::adopt(copy, QFileInfo(finalPath_).absolutePath());
        if (!folder.isValid())
            return failWith(EBADF);
        OutputBatch::Entry entry;
        entry.folder = std::move(folder);
        entry.staged = temp;
        entry.name = final;
        entry.path = finalPath_;
        batch_->add(std::move(entry));
        committed_ = true;
        return true;
    }
    if (::renameat(folderFd_, temp.constData(), folderFd_, final.constData()) != 0)
        return failWith(errno);
    committed_ = true;
    // The new name itself reaches the disk with the folder.
    ::fsync(folderFd_);
    return true;
}

unsigned DLL_CALLCONV OutputFile::readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* self = static_cast<OutputFile*>(handle);
    if (size == 0)
        return 0;
    return static_cast<unsigned>(self->read(buffer, std::size_t(size) * count) / size);
}

unsigned DLL_CALLCONV OutputFile::writeProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* self = static_cast<OutputFile*>(handle);
    return self->write(buffer, std::size_t(size) * count) ? count : 0;
}

int DLL_CALLCONV OutputFile::seekProc(fi_handle handle, long offset, int origin) {
    return static_cast<OutputFile*>(handle)->seek(offset, origin) ? 0 : -1;
}

long DLL_CALLCONV OutputFile::tellProc(fi_handle handle) {
    return static_cast<long>(static_cast<OutputFile*>(handle)->tell());
}
