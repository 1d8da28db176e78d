#include "pipeline/OutputFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

// The file a symbolic link at `target` points to, following every link of a chain; the target itself when
// it is no link. A dangling link gives the path it names, so the new file appears there.
QString resolveLinks(const QString& target) {
    QString path = QFileInfo(target).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            return path;
        path = QFileInfo(next).absoluteFilePath();
    }
    return path; // a loop: the rename fails later and the file error is reported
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
        ::unlinkat(entry.folderFd, entry.staged.constData(), 0);
    entries_.clear();
}

bool OutputBatch::place(QString* failedPath) {
    std::vector<int> folders;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        const Entry& entry = entries_[n];
        if (::renameat(entry.folderFd, entry.staged.constData(), entry.folderFd, entry.name.constData()) != 0) {
            if (failedPath)
                *failedPath = entry.path;
            entries_.erase(entries_.begin(), entries_.begin() + std::ptrdiff_t(n));
            discard();
            return false;
        }
        if (std::find(folders.begin(), folders.end(), entry.folderFd) == folders.end())
            folders.push_back(entry.folderFd);
    }
    entries_.clear();
    // The new names reach the disk with their folders.
    for (const int folder : folders)
        ::fsync(folder);
    return true;
}

OutputFile::OutputFile(const QString& target) {
    finalPath_ = resolveLinks(target);
    // A fresh file of its own beside the final one, with the final one's mode and owner.
    open(createStagingFile(finalPath_, &tempPath_));
}

OutputFile::OutputFile(const OutputTarget& target) {
    if (target.folderFd < 0) {
        finalPath_ = resolveLinks(target.path);
        batch_ = target.batch;
        open(createStagingFile(finalPath_, &tempPath_));
        return;
    }
    folderFd_ = target.folderFd;
    fileName_ = target.fileName;
    batch_ = target.batch;
    finalPath_ = target.path;
    // A folder at the name could never be replaced: no file is begun.
    struct stat st {};
    if (::fstatat(folderFd_, QFile::encodeName(fileName_).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
        return;
    open(createStagingFileAt(folderFd_, fileName_, &tempPath_));
}

void OutputFile::open(int fd) {
    io_.read_proc = &OutputFile::readProc;
    io_.write_proc = &OutputFile::writeProc;
    io_.seek_proc = &OutputFile::seekProc;
    io_.tell_proc = &OutputFile::tellProc;
    if (fd < 0)
        return;
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
        ::close(fd);
        ::unlinkat(folderFd_ >= 0 ? folderFd_ : AT_FDCWD, QFile::encodeName(tempPath_).constData(), 0);
        tempPath_.clear();
        return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
}

OutputFile::~OutputFile() {
    if (file_)
        std::fclose(file_);
    if (!committed_ && !tempPath_.isEmpty())
        ::unlinkat(folderFd_ >= 0 ? folderFd_ : AT_FDCWD, QFile::encodeName(tempPath_).constData(), 0);
}

bool OutputFile::rawWrite(const void* data, std::size_t bytes) {
    if (!file_ || failed_)
        return false;
    if (bytes == 0)
        return true;
    if (std::fwrite(data, 1, bytes, file_) != bytes) {
        failed_ = true;
        return false;
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t bytes) {
    if (insertAt_ >= 0 && file_ && !failed_) {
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
    return file_ ? std::fread(data, 1, bytes, file_) : 0;
}

bool OutputFile::seek(int64_t offset, int whence) {
    return file_ && ::fseeko(file_, static_cast<off_t>(offset), whence) == 0;
}

int64_t OutputFile::tell() {
    return file_ ? static_cast<int64_t>(::ftello(file_)) : -1;
}

int64_t OutputFile::size() {
    if (!file_)
        return -1;
    const int64_t here = tell();
    if (!seek(0, SEEK_END))
        return -1;
    const int64_t end = tell();
    seek(here, SEEK_SET);
    return end;
}

void OutputFile::insertAt(int64_t at, const QByteArray& bytes) {
    insertAt_ = at;
    insertion_ = bytes;
}

bool OutputFile::commit() {
    if (!file_)
        return false;
    // A pending insertion that the stream never reached means the file is not what it should be.
    bool ok = !failed_ && insertAt_ < 0 && !std::ferror(file_);
    ok = std::fflush(file_) == 0 && ok;
    ok = ::fsync(::fileno(file_)) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok)
        return false;
    const int folder = folderFd_ >= 0 ? folderFd_ : AT_FDCWD;
    const QByteArray temp = QFile::encodeName(tempPath_);
    const QByteArray final = QFile::encodeName(folderFd_ >= 0 ? fileName_ : finalPath_);
    if (batch_) {
        batch_->add({folder, temp, final, finalPath_});
        committed_ = true;
        return true;
    }
    if (::renameat(folder, temp.constData(), folder, final.constData()) != 0)
        return false;
    committed_ = true;
    // The new name itself reaches the disk with the folder.
    if (folderFd_ >= 0) {
        ::fsync(folderFd_);
        return true;
    }
    const QByteArray folderPath = QFile::encodeName(QFileInfo(finalPath_).absolutePath());
    const int dir = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
