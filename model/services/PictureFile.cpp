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

QString PictureFile::refusal(int error) {
    switch (error) {
    case ENOENT:
        return QCoreApplication::translate("PictureFile", "Datei existiert nicht");
    case EINVAL:
    case EISDIR:
        return QCoreApplication::translate("PictureFile", "Ist keine gewöhnliche Datei");
    case EPERM:
        return QCoreApplication::translate("PictureFile", "Die Verknüpfung gehört einem anderen Benutzer");
    case ENOTDIR:
        return QCoreApplication::translate("PictureFile", "Der Ordner der Datei existiert nicht");
    case EACCES:
        return QCoreApplication::translate("PictureFile", "Der Ordner kann nicht gelesen werden");
    case kFileNotReadable:
        return QCoreApplication::translate("PictureFile", "Datei kann nicht gelesen werden");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString PictureFile::decoderRefusal(const MP_LoadReport& report) {
    switch (report.decoder) {
    case MP_DecoderStopped:
        return QCoreApplication::translate("PictureFile", "Das Bild hat seinen Decoder zum Absturz gebracht");
    case MP_DecoderTimedOut:
        return QCoreApplication::translate("PictureFile", "Das Lesen des Bildes hat zu lange gedauert");
    case MP_DecoderUnavailable:
        return QCoreApplication::translate("PictureFile", "Der Bilddecoder kann nicht gestartet werden");
    default:
        return QString();
    }
}

QString PictureFile::sizeRefusal(const MP_LoadReport& report) {
    if (!MP_LoadPastLargest(report))
        return QString();
    return QCoreApplication::translate("PictureFile",
                                       "Das Bild ist mit %1 × %2 Pixeln größer als das größte, das das Programm "
                                       "öffnet (%L3 Pixel)")
        .arg(report.width)
        .arg(report.height)
        .arg(qulonglong(MP_LoadLargestPixels()));
}

PictureFile PictureFile::open(const QString& path, QString* problem, int* cause) {
    int error = 0;
    PictureFile file = openFile(path, &error);
    if (!file.isOpen()) {
        if (problem)
            *problem = refusal(error);
        if (cause)
            *cause = error;
        // errno tells the system's reason; a file that is there but may not be read is EACCES as well.
        errno = error == kFileNotReadable ? EACCES : error;
    }
    return file;
}

PictureFile PictureFile::openFile(const QString& path, int* error) {
    PictureFile file;
    const auto fail = [&](int why) {
        *error = why;
        return PictureFile();
    };
    if (path.isEmpty())
        return fail(ENOENT);
    // The picture's folder, held by descriptor; a link at the folder's own name under the link rule.
    QByteArray folderPart, name;
    splitLast(QFile::encodeName(path), &folderPart, &name);
    if (name.isEmpty())
        return fail(EISDIR);
    const FolderHandle folder = FolderHandle::open(
        folderPart.isEmpty() ? QStringLiteral(".") : QFile::decodeName(folderPart), nullptr,
        FolderHandle::LastLink::FollowAsKernel);
    if (!folder.isValid())
        return fail(errno == ELOOP ? ENOTDIR : errno);
    Held here(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    if (here.get() < 0)
        return fail(errno);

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
        if (errno == EACCES) {
            // Either the folder may not be entered or the file itself may not be read: the entry's own status
            // tells which (only to name the cause; nothing is opened by that name).
            struct stat entry {};
            return fail(::fstatat(here.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? kFileNotReadable
                                                                                                 : EACCES);
        }
        if (errno != ELOOP || links >= kMaxLinks)
            return fail(errno);
        // A link at the name: the link itself is held, judged by its own status and read through its own
        // descriptor, so a link put in its place meanwhile is never the one followed.
        const Held link(::openat(here.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (link.get() < 0)
            return fail(errno);
        struct stat linkStatus {}, folderStatus {};
        if (::fstat(link.get(), &linkStatus) != 0 || ::fstat(here.get(), &folderStatus) != 0)
            return fail(errno);
        if (!S_ISLNK(linkStatus.st_mode))
            continue; // the name no longer is a link: opened again in the next round, as it is now
        if (!FolderHandle::mayFollowLink(linkStatus, folderStatus))
            return fail(EPERM);
        QByteArray text(4096, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(link.get(), "", text.data(), size_t(text.size()));
        if (n <= 0 || n >= text.size())
            return fail(n < 0 ? errno : ENOENT);
        text.truncate(qsizetype(n));
        // The link's text: its folder part is walked by the system from the link's folder, its last name is
        // met again by the rule above.
        splitLast(text, &folderPart, &name);
        if (name.isEmpty())
            return fail(EISDIR);
        if (!folderPart.isEmpty()) {
            const int next = FolderHandle::openFolderAt(here.get(), folderPart.constData(), true);
            if (next < 0)
                return fail(errno);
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
