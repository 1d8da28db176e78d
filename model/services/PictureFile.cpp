#include "model/services/PictureFile.h"

#include "model/services/FolderHandle.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed one after another before the chain counts as a loop (the kernel's own bound).
constexpr int kMaxLinks = 40;

void sayError(QString* problem, int error) {
    errno = error;
    if (problem)
        *problem = QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed when its scope ends.
class Held {
  public:
    explicit Held(int fd = -1) : fd_(fd) {}
    ~Held() { reset(-1); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// `text` split at its last separator: the folder part ("/" for a name in the root, empty for none) and the
// last name.
void splitLast(const QByteArray& text, QByteArray* folder, QByteArray* name) {
    const int slash = text.lastIndexOf('/');
    if (slash < 0) {
        folder->clear();
        *name = text;
        return;
    }
    *folder = slash == 0 ? QByteArray("/") : text.left(slash);
    *name = text.mid(slash + 1);
}

} // namespace

PictureFile::~PictureFile() { close(); }

PictureFile::PictureFile(PictureFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), path_(std::move(other.path_)), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

PictureFile& PictureFile::operator=(PictureFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        size_ = other.size_;
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        other.fd_ = -1;
    }
    return *this;
}

void PictureFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

PictureFile PictureFile::open(const QString& path, QString* problem) {
    PictureFile file;
    if (path.isEmpty()) {
        sayError(problem, ENOENT);
        return file;
    }
    // The picture's folder, held by descriptor; a link at the folder's own name under the link rule.
    QByteArray folderPart, name;
    splitLast(QFile::encodeName(path), &folderPart, &name);
    if (name.isEmpty()) {
        sayError(problem, EISDIR);
        return file;
    }
    const FolderHandle folder = FolderHandle::open(
        folderPart.isEmpty() ? QStringLiteral(".") : QFile::decodeName(folderPart), problem,
        FolderHandle::LastLink::FollowAsKernel);
    if (!folder.isValid())
        return file;
    Held here(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    if (here.get() < 0) {
        sayError(problem, errno);
        return file;
    }

    for (int links = 0;; ++links) {
        struct stat st {};
        const int fd = MP_OpenPlainFileAt(here.get(), name.constData(), &st);
        if (fd >= 0) {
            file.fd_ = fd;
            file.size_ = static_cast<qint64>(st.st_size);
            file.path_ = path;
            file.name_ = QFile::encodeName(path);
            return file;
        }
        if (errno == EINVAL) {
            if (problem)
                *problem = QCoreApplication::translate("FolderHandle", "Ist keine gewöhnliche Datei.");
            errno = EINVAL;
            return file;
        }
        if (errno != ELOOP || links >= kMaxLinks) {
            sayError(problem, errno);
            return file;
        }
        // A link at the name: the link itself is held, judged by its own status and read through its own
        // descriptor, so a link put in its place meanwhile is never the one followed.
        const Held link(::openat(here.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (link.get() < 0) {
            sayError(problem, errno);
            return file;
        }
        struct stat linkStatus {}, folderStatus {};
        if (::fstat(link.get(), &linkStatus) != 0 || ::fstat(here.get(), &folderStatus) != 0) {
            sayError(problem, errno);
            return file;
        }
        if (!S_ISLNK(linkStatus.st_mode))
            continue; // the name no longer is a link: opened again in the next round, as it is now
        if (!FolderHandle::mayFollowLink(linkStatus, folderStatus)) {
            if (problem)
                *problem = QCoreApplication::translate("FolderHandle", "Gehört einem anderen Benutzer.");
            errno = EPERM;
            return file;
        }
        QByteArray text(4096, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(link.get(), "", text.data(), size_t(text.size()));
        if (n <= 0 || n >= text.size()) {
            sayError(problem, n < 0 ? errno : ENOENT);
            return file;
        }
        text.truncate(qsizetype(n));
        // The link's text: its folder part is walked by the system from the link's folder, its last name is
        // met again by the rule above.
        splitLast(text, &folderPart, &name);
        if (name.isEmpty()) {
            sayError(problem, EISDIR);
            return file;
        }
        if (!folderPart.isEmpty()) {
            const int next = ::openat(here.get(), folderPart.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0) {
                sayError(problem, errno);
                return file;
            }
            here.reset(next);
        }
    }
}

FREE_IMAGE_FORMAT PictureFile::format(bool* byContent) const {
    if (byContent)
        *byContent = false;
    if (fd_ < 0)
        return FIF_UNKNOWN;
    return MP_PictureFileType(fd_, name_.constData(), byContent);
}

FIBITMAP* PictureFile::load(FREE_IMAGE_FORMAT fif, int flags, MP_LoadReport* report) const {
    if (fd_ < 0) {
        if (report)
            *report = MP_LoadReport();
        return nullptr;
    }
    return MP_LoadBitmapFromFile(fif, fd_, name_.constData(), flags, report);
}
