#include "model/project/ProjectFiles.h"

#include "engine/image/mp_codec.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "engine/mp_settings_folder.h"
#include "model/services/FolderHandle.h"
#include "model/services/StagedFile.h"
#include "model/services/WriteProblem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryFile>

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<qint64> g_writeLimit{-1};
// The tests' limit of the bytes copies may write, and what they wrote since it was set.
std::atomic<qint64> g_copyLimit{-1};
std::atomic<qint64> g_copied{0};

constexpr qint64 kChunk = qint64(1) << 20;

// Writes all bytes or reports failure; honours the tests' write limit.
template <typename File> bool writeAll(File& file, const char* data, qint64 length) {
    const qint64 limit = g_writeLimit.load();
    while (length > 0) {
        const qint64 n = std::min(length, kChunk);
        if (limit >= 0 && file.pos() + n > limit)
            return false;
        if (!file.write(data, n))
            return false;
        data += n;
        length -= n;
    }
    return true;
}

template <typename File> bool writeCompressed(File& file, const char* data, qint64 length) {
    if (length < 0 || length > qint64(0xFFFFFFFFu))
        return false;
    const quint32 count = static_cast<quint32>(length);
    const char header[4] = {char(count >> 24), char(count >> 16), char(count >> 8), char(count)};
    if (!writeAll(file, header, 4))
        return false;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    const int level = std::min(9, std::max(0, MP_UI_GetCompressionLevel()));
    if (deflateInit(&zs, level) != Z_OK)
        return false;
    std::unique_ptr<char[]> out(new (std::nothrow) char[kChunk]);
    bool ok = out != nullptr;
    qint64 left = length;
    const char* in = data;
    while (ok) {
        const qint64 take = std::min(left, kChunk);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        zs.avail_in = static_cast<uInt>(take);
        in += take;
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.get());
            zs.avail_out = static_cast<uInt>(kChunk);
            rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const qint64 produced = kChunk - zs.avail_out;
            if (produced > 0 && !writeAll(file, out.get(), produced)) {
                ok = false;
                break;
            }
        } while (zs.avail_out == 0);
        if (!ok || flush == Z_FINISH) {
            ok = ok && rc == Z_STREAM_END;
            break;
        }
    }
    deflateEnd(&zs);
    return ok;
}

// Inflates the stream after the count into `destination`, or, with no destination, into a scratch chunk
// that only counts the bytes (the check before a load).
bool readCompressed(QFile& file, char* destination, qint64 length) {
    unsigned char header[4];
    if (file.read(reinterpret_cast<char*>(header), 4) != 4)
        return false;
    const qint64 count = (qint64(header[0]) << 24) | (qint64(header[1]) << 16) | (qint64(header[2]) << 8) |
                         qint64(header[3]);
    if (count != length)
        return false;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::unique_ptr<char[]> in(new (std::nothrow) char[kChunk]);
    std::unique_ptr<char[]> scratch(destination ? nullptr : new (std::nothrow) char[kChunk]);
    bool ok = in != nullptr && (destination || scratch);
    bool ended = false;
    qint64 produced = 0;
    while (ok && !ended) {
        const qint64 got = file.read(in.get(), kChunk);
        if (got <= 0) {
            ok = false; // the stream stops before its end
            break;
        }
        zs.next_in = reinterpret_cast<Bytef*>(in.get());
        zs.avail_in = static_cast<uInt>(got);
        while (zs.avail_in > 0) {
            // Output goes straight into the destination, never past `length` bytes.
            const qint64 room = length - produced;
            char spare;
            char* const into = !destination ? scratch.get() : room > 0 ? destination + produced : &spare;
            const qint64 limit = destination ? qint64(1) << 30 : kChunk;
            zs.next_out = reinterpret_cast<Bytef*>(into);
            const uInt avail = room > 0 ? static_cast<uInt>(std::min<qint64>(room, limit)) : 1u;
            zs.avail_out = avail;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            const qint64 made = avail - zs.avail_out;
            if (room <= 0 && made > 0) {
                ok = false; // more bytes than announced
                break;
            }
            produced += made;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc != Z_OK) {
                ok = false;
                break;
            }
        }
    }
    inflateEnd(&zs);
    return ok && ended && produced == length;
}

QString entryPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// Writes the side file's bytes (compressed while the switch is on) into the new file of a save.
template <typename File> bool writeSideFile(File& file, const char* data, qint64 length) {
    if (!data || length < 0 || !file.isOpen())
        return false;
    const bool ok =
        MP_UI_GetCompressTemp() ? writeCompressed(file, data, length) : writeAll(file, data, length);
    return ok && file.finish();
}

// Opens the side file `name` of `folder` for reading: regular files only, checked on the opened descriptor
// (a pipe or a device is refused without waiting for a writer), never through a link (a link to another
// project's side file would bring its picture in), and none larger than a side file of `length` bytes can
// be. -1 when refused; `size` is the file's size.
int openSideFile(const FolderHandle& folder, const QString& name, qint64 length, qint64* size) {
    struct stat st {};
    const int fd = folder.openForRead(name, SideFileBound(length), nullptr, &st);
    if (fd < 0)
        return -1;
    *size = st.st_size;
    return fd;
}

// Opens a side file for reading into `file`, with its size; false when it cannot be opened.
bool openSideFileInto(QFile& file, const FolderHandle& folder, const QString& name, qint64 length, qint64* size) {
    const int fd = openSideFile(folder, name, length, size);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The folder holding `path` (the user chose it: a link at its name is followed as the kernel would) and the
// file's name in it.
FolderHandle folderOf(const QString& path, QString* name) {
    const QFileInfo info(path);
    *name = info.fileName();
    return FolderHandle::open(info.absolutePath(), nullptr, FolderHandle::LastLink::FollowAsKernel);
}

} // namespace

// --- the keys of a project -------------------------------------------------------------------------------

ProjectKeys::ProjectKeys() = default;
ProjectKeys::~ProjectKeys() {
    settings_.reset();
}

namespace {

// The folder of the private copies: the program's private working folder, else the settings folder (both
// the user's alone).
QString privateCopyFolder() {
    const QString work = SettingsFolder::privateWorkFolder();
    if (!work.isEmpty())
        return work;
    return SettingsFolder::ensure() ? SettingsFolder::path() : QString();
}

} // namespace

PrivateCopy::PrivateCopy() = default;
PrivateCopy::~PrivateCopy() = default;

bool PrivateCopy::open(const QByteArray& bytes) {
    file_.reset();
    const QString folder = privateCopyFolder();
    if (folder.isEmpty())
        return false;
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/copy-XXXXXX.ini"));
    if (!file->open())
        return false;
    if (!bytes.isEmpty() && (file->write(bytes) != bytes.size() || !file->flush()))
        return false;
    file->close();
    file_ = std::move(file);
    return true;
}

QString PrivateCopy::path() const {
    return file_ ? file_->fileName() : QString();
}

bool PrivateCopy::read(QByteArray* out) const {
    if (!file_)
        return false;
    QFile copy(file_->fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    *out = copy.readAll();
    return copy.error() == QFileDevice::NoError;
}

bool ProjectKeys::open(const QByteArray& bytes) {
    settings_.reset();
    if (!copy_.open(bytes))
        return false;
    // Keys that are no INI text leave the settings' status at an error, which the reader checks.
    settings_ = std::make_unique<QSettings>(copy_.path(), QSettings::IniFormat);
    return true;
}

bool ProjectKeys::read(const FolderHandle& folder, const QString& name, struct stat* st, HeldFile* held) {
    struct stat own {};
    const int fd = folder.openForRead(name, kMaxProjectFileBytes, nullptr, &own);
    if (held)
        *held = HeldFile::of(fd);
    QByteArray bytes;
    if (fd < 0 || !FolderHandle::readOpened(fd, own.st_size, kMaxProjectFileBytes, &bytes) || !open(bytes)) {
        if (held)
            held->reset();
        return false;
    }
    if (st)
        *st = own;
    return true;
}

bool ProjectKeys::text(QByteArray* out) {
    if (!settings_)
        return false;
    settings_->sync();
    return settings_->status() == QSettings::NoError && copy_.read(out);
}

bool ProjectKeys::writeTo(const FolderHandle& folder, const QString& name, void (*staged)(const QString&),
                          int* error) {
    const std::unique_ptr<StagedFile> file = stage(folder, name, nullptr, staged, error);
    if (file && file->commit())
        return true;
    if (file && error)
        *error = file->error();
    return false;
}

std::unique_ptr<StagedFile> ProjectKeys::stage(const FolderHandle& folder, const QString& name,
                                               struct stat* made, void (*staged)(const QString&), int* error,
                                               const Completion& complete) {
    if (error)
        *error = 0;
    QByteArray bytes;
    if (complete ? !settings_ : !text(&bytes))
        return nullptr;
    auto file = std::make_unique<StagedFile>(folder, name);
    // The new file as created, before anyone else could have put something under its name.
    struct stat own {};
    if ((made || complete) && file->isOpen() && !folder.statAt(file->stagingName(), &own))
        file->fail();
    if (made)
        *made = own;
    if (complete && file->isOpen() && !file->failed()) {
        complete(*settings_, own, file->stagingName());
        if (!text(&bytes))
            file->fail();
    }
    if (staged && file->isOpen())
        staged(file->stagingName());
    if (file->isOpen() && !file->failed() && file->write(bytes.constData(), bytes.size()) && file->finish())
        return file;
    if (error)
        *error = file->error();
    return nullptr;
}

// --- side files -------------------------------------------------------------------------------------------

qint64 SideFileBound(qint64 length) {
    if (length < 0)
        return -1;
    if (!MP_UI_GetCompressTemp())
        return length;
    // zlib's bound for one stream (compressBound), which the writer's pieces stay within.
    return 4 + length + (length >> 12) + (length >> 14) + (length >> 25) + 13 + 64;
}


bool WriteBufferFile(const char* data, qint64 length, const QString& path) {
    QString name;
    const FolderHandle folder = folderOf(path, &name);
    return WriteBufferFileAt(folder, name, data, length);
}

bool WriteBufferFileAt(const FolderHandle& folder, const QString& name, const char* data, qint64 length) {
    StagedFile file(folder, name);
    return !(writeSideFile(file, data, length) && file.commit());
}

bool ReadBufferFile(char* destination, qint64 length, const QString& path) {
    QString name;
    const FolderHandle folder = folderOf(path, &name);
    return ReadBufferFileAt(folder, name, destination, length);
}

bool ReadBufferFileAt(const FolderHandle& folder, const QString& name, char* destination, qint64 length) {
    if (!destination || length < 0)
        return false;
    qint64 size = 0;
    QFile file;
    if (!openSideFileInto(file, folder, name, length, &size))
        return false;
    if (MP_UI_GetCompressTemp())
        return readCompressed(file, destination, length);
    if (size != length)
        return false;
    qint64 done = 0;
    while (done < length) {
        const qint64 got = file.read(destination + done, std::min(length - done, kChunk * 64));
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool SideFileDecodes(const QString& path, qint64 length) {
    QString name;
    const FolderHandle folder = folderOf(path, &name);
    return SideFileDecodes(folder, name, length);
}

bool SideFileDecodes(const FolderHandle& folder, const QString& name, qint64 length) {
    if (length < 0)
        return false;
    if (!MP_UI_GetCompressTemp())
        return SideFileFits(folder, name, length);
    qint64 size = 0;
    QFile file;
    if (!openSideFileInto(file, folder, name, length, &size))
        return false;
    return readCompressed(file, nullptr, length);
}

bool SideFileFits(const QString& path, qint64 length) {
    QString name;
    const FolderHandle folder = folderOf(path, &name);
    return SideFileFits(folder, name, length);
}

bool SideFileFits(const FolderHandle& folder, const QString& name, qint64 length) {
    if (length < 0)
        return false;
    qint64 size = 0;
    const int fd = openSideFile(folder, name, length, &size);
    if (fd < 0)
        return false;
    bool fits = false;
    if (!MP_UI_GetCompressTemp()) {
        fits = size == length;
    } else {
        unsigned char header[4];
        if (size >= 4 && ::read(fd, header, 4) == 4) {
            const qint64 count = (qint64(header[0]) << 24) | (qint64(header[1]) << 16) |
                                 (qint64(header[2]) << 8) | qint64(header[3]);
            // Deflate codes at most 258 bytes in the 2 bits of its shortest length and distance codes, so
            // no stream gives more than 1032 bytes for each of its own.
            fits = count == length && (size - 4) * 1032 >= length;
        }
    }
    ::close(fd);
    return fits;
}

void SetSideFileWriteLimit(qint64 bytes) {
    g_writeLimit.store(bytes);
}

int WriteSideFiles(CExposure* p, const FolderHandle& folder, const QString& imageFile, const QString& maskFile,
                   int mode) {
    if (!p || p->m_iWidth < 1 || p->m_iHeight < 1 || !p->m_pMaskMap)
        return -1;
    const qint64 pixels = qint64(p->m_iWidth) * qint64(p->m_iHeight);
    // Both files are written as new files of their own first; only a complete set replaces the last save.
    std::unique_ptr<StagedFile> image;
    bool failed = false;
    if (!p->m_bSynthetic) {
        const qint64 bytes = pixels * 6;
        image = std::make_unique<StagedFile>(folder, imageFile);
        if (!p->m_pImage) {
            failed = true;
        } else if (MP_UI_GetCompressTemp()) {
            // The packing is lossy: it works on a copy, so the picture in memory stays as it is.
            auto* copy = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(bytes)));
            if (!copy) {
                failed = true;
            } else {
                std::memcpy(copy, p->m_pImage, static_cast<size_t>(bytes));
                failed = MP_PackImage(copy, p->m_iWidth, p->m_iHeight, mode) != 0 ||
                         !writeSideFile(*image, reinterpret_cast<const char*>(copy), bytes);
                std::free(copy);
            }
        } else {
            failed = !writeSideFile(*image, reinterpret_cast<const char*>(p->m_pImage), bytes);
        }
    }
    StagedFile mask(folder, maskFile);
    failed = failed || !writeSideFile(mask, reinterpret_cast<const char*>(p->m_pMaskMap), pixels * 2);
    // A name taken by a folder would fail its rename after the other file had replaced its own.
    const auto replaceable = [&](const QString& name) {
        struct stat st {};
        return !folder.statAt(name, &st) || !S_ISDIR(st.st_mode);
    };
    // The system's reason of the first step that failed: the image file's, else the mask file's.
    const auto filesError = [&] { return image && image->error() != 0 ? image->error() : mask.error(); };
    int error = failed ? filesError() : 0;
    if (!failed && ((image && !replaceable(imageFile)) || !replaceable(maskFile))) {
        failed = true;
        error = EISDIR;
    }
    if (!failed && ((image && !image->commit()) || !mask.commit())) {
        failed = true;
        error = filesError();
    }
    if (!failed)
        return 0;
    return error > 0 ? error : -1;
}

int ReadSideFiles(CExposure* p, const FolderHandle& folder, const QString& imageFile, const QString& maskFile,
                  int mode) {
    if (!p || p->m_iWidth < 1 || p->m_iHeight < 1)
        return 1;
    const qint64 pixels = qint64(p->m_iWidth) * qint64(p->m_iHeight);
    if (!p->m_bSynthetic) {
        if (!p->m_pImage || !ReadBufferFileAt(folder, imageFile, reinterpret_cast<char*>(p->m_pImage), pixels * 6))
            return 1;
        if (MP_UI_GetCompressTemp() && MP_UnpackImage(p->m_pImage, p->m_iWidth, p->m_iHeight, mode) != 0)
            return 1;
    }
    if (!p->m_pMaskMap || !ReadBufferFileAt(folder, maskFile, reinterpret_cast<char*>(p->m_pMaskMap), pixels * 2))
        return 2;
    return 0;
}

int WriteSideFiles(CExposure* p, const QString& imageFile, const QString& maskFile, int mode) {
    QString image;
    const FolderHandle folder = folderOf(imageFile, &image);
    return WriteSideFiles(p, folder, image, QFileInfo(maskFile).fileName(), mode);
}

int ReadSideFiles(CExposure* p, const QString& imageFile, const QString& maskFile, int mode) {
    QString image;
    const FolderHandle folder = folderOf(imageFile, &image);
    return ReadSideFiles(p, folder, image, QFileInfo(maskFile).fileName(), mode);
}

ProjectPaths::ProjectPaths(const QString& projectPath) {
    const int slash = projectPath.lastIndexOf(QLatin1Char('/'));
    fileName = projectPath.mid(slash + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    projectName = dot >= 0 ? fileName.left(dot) : fileName;
    folder = slash >= 0 ? projectPath.left(slash) : QString();
    dataFolder = folder + QLatin1Char('/') + projectName + QStringLiteral(".orvanedata");
}

// --- project identity -------------------------------------------------------------------------------------

namespace {
constexpr int kProjectIdLength = kProjectIdFileBytes - 1;
} // namespace

QString NewProjectId() {
    quint32 words[kProjectIdLength / 8];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    id.reserve(kProjectIdLength);
    for (const quint32 w : words)
        id += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return id;
}

QString DerivedProjectId(const QString& recorded, const QString& state, const QString& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& part : {recorded, state, path}) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    return QString::fromLatin1(hash.result().toHex().left(kProjectIdLength));
}

bool IsProjectId(const QString& text) {
    if (text.size() != kProjectIdLength)
        return false;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

namespace {

// A small file of the folder held open, as its owner wrote it: a regular file of the folder's owner of at most
// `maxSize` bytes, read by descriptor. Empty when there is none such; where the disk refused to give it, its error
// number goes to `refused`.
QByteArray ownersSmallFile(const FolderHandle& folder, const char* name, qint64 maxSize, int* refused) {
    struct stat st {};
    const int fd = folder.openForRead(QLatin1String(name), maxSize, nullptr, &st);
    QByteArray bytes;
    if (fd < 0 || !FolderHandle::readOpened(fd, st.st_size, maxSize, &bytes)) {
        if (isReadRefusal(errno))
            *refused = errno;
        return {};
    }
    return st.st_uid == folder.owner() ? bytes : QByteArray();
}

// Whether the folder held open records its own place: its "project.place" names the folder's device and inode
// as the handle read them when it opened it.
bool readsOwnPlace(const FolderHandle& folder, int* refused) {
    const QByteArray bytes = ownersSmallFile(folder, kProjectPlaceFile, kProjectPlaceFileBytes, refused);
    return !bytes.isEmpty() && bytes == PlaceText(folder.device(), folder.inode()).toLatin1() + '\n';
}

// The state the folder held open names in its mark `name` ("project.state", "project.successor"): a state and a
// line end; empty for anything else.
QString markedState(const FolderHandle& folder, const char* name, int* refused) {
    QByteArray bytes = ownersSmallFile(folder, name, kProjectIdFileBytes, refused);
    if (!bytes.endsWith('\n'))
        return {};
    bytes.chop(1);
    const QString state = QString::fromLatin1(bytes);
    return IsProjectId(state) ? state : QString();
}

} // namespace

DataFolderId ReadDataFolderId(const FolderHandle& folder) {
    DataFolderId result;
    if (!folder.isValid())
        return result;
    // One look at the name: missing is no identity, anything else that cannot be read as one is unreadable.
    QByteArray bytes;
    if (!folder.readFile(QLatin1String(kProjectIdFile), kProjectIdFileBytes, &bytes)) {
        if (errno != ENOENT)
            result.kind = DataFolderId::Unreadable;
        if (isReadRefusal(errno))
            result.error = errno;
        return result;
    }
    result.kind = DataFolderId::Unreadable;
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QString id = QString::fromLatin1(bytes);
    if (IsProjectId(id)) {
        result.kind = DataFolderId::Id;
        result.id = id;
        result.placed = readsOwnPlace(folder, &result.error);
        result.state = markedState(folder, kProjectStateFile, &result.error);
        result.successor = markedState(folder, kProjectSuccessorFile, &result.error);
    }
    return result;
}

namespace {

// Writes `bytes` as the file `name` of the folder held open (StagedFile).
bool writeSmallFile(const FolderHandle& folder, const char* name, const QByteArray& bytes, int* error) {
    StagedFile file(folder, QLatin1String(name));
    const bool written = file.isOpen() && file.write(bytes.constData(), bytes.size()) && file.commit();
    if (error)
        *error = written ? 0 : file.error();
    return written;
}

} // namespace

bool WriteDataFolderId(const FolderHandle& folder, const QString& id, int* error) {
    return writeSmallFile(folder, kProjectIdFile, id.toLatin1() + '\n', error);
}

bool WriteDataFolderState(const FolderHandle& folder, const QString& state, int* error) {
    return writeSmallFile(folder, kProjectStateFile, state.toLatin1() + '\n', error);
}

bool WriteDataFolderSuccessor(const FolderHandle& folder, const QString& state, int* error) {
    return writeSmallFile(folder, kProjectSuccessorFile, state.toLatin1() + '\n', error);
}

QStringList SaveHistory(const QSettings& settings) {
    QStringList history;
    for (const QString& state : settings.value(QLatin1String(kSaveHistoryKey)).toStringList()) {
        if (IsProjectId(state) && history.size() < kMaxSaveHistory)
            history.append(state);
    }
    return history;
}

bool WriteDataFolderPlace(const FolderHandle& folder, int* error) {
    if (!folder.isValid()) {
        if (error)
            *error = EBADF;
        return false;
    }
    return writeSmallFile(folder, kProjectPlaceFile, PlaceText(folder.device(), folder.inode()).toLatin1() + '\n',
                          error);
}

QString PlaceText(dev_t device, ino_t inode) {
    return QStringLiteral("%1 %2").arg(quint64(device)).arg(quint64(inode));
}

bool RecordsPlace(const QSettings& settings, const char* key, dev_t device, ino_t inode) {
    return settings.value(QLatin1String(key)).toString() == PlaceText(device, inode);
}

bool RecordedPlace(const QSettings& settings, const char* key, dev_t* device, ino_t* inode) {
    const QString text = settings.value(QLatin1String(key)).toString();
    const QStringList parts = text.split(QLatin1Char(' '));
    bool okDevice = false, okInode = false;
    const quint64 d = parts.size() == 2 ? parts[0].toULongLong(&okDevice) : 0;
    const quint64 i = parts.size() == 2 ? parts[1].toULongLong(&okInode) : 0;
    // Only the text a place is written as (no sign, no leading zero, no blank besides the one).
    if (!okDevice || !okInode || PlaceText(dev_t(d), ino_t(i)) != text)
        return false;
    *device = dev_t(d);
    *inode = ino_t(i);
    return true;
}

ProjectIdentity ProjectIdentity::of(const QSettings& settings) {
    ProjectIdentity identity;
    identity.acceptsNone = !settings.contains(QLatin1String(kProjectIdKey));
    identity.id = settings.value(QLatin1String(kProjectIdKey)).toString();
    const auto state = [&](const char* key) {
        const QString text = settings.value(QLatin1String(key)).toString();
        return IsProjectId(text) ? text : QString();
    };
    identity.state = state(kSavedStateKey);
    identity.superseded = state(kSupersededKey);
    for (const QString& former : settings.value(QLatin1String(kFormerIdsKey)).toStringList()) {
        if (IsProjectId(former) && !identity.formerIds.contains(former) && identity.formerIds.size() < kMaxSaveHistory)
            identity.formerIds.append(former);
    }
    // A file of an earlier version records the one it had last.
    if (const QString last = state(kSupersededIdKey); !last.isEmpty() && !identity.formerIds.contains(last))
        identity.formerIds.prepend(last); // an id has the form of a state
    identity.history = SaveHistory(settings);
    return identity;
}

ProjectIdentity ProjectIdentity::savedBy(const QSettings& settings) {
    ProjectIdentity identity = of(settings);
    // A file that records its state knows its folder by that state; the place of the folder it was saved with
    // counts only for a file saved before states.
    if (!identity.state.isEmpty() || !RecordedPlace(settings, kSavedDataKey, &identity.device, &identity.inode))
        identity.device = 0, identity.inode = 0;
    return identity;
}

ProjectIdentity ProjectIdentity::noneBut(const FolderHandle& folder) {
    ProjectIdentity identity = copyOf(QString(), folder);
    identity.acceptsNone = true;
    return identity;
}

ProjectIdentity ProjectIdentity::copyOf(const QString& recorded, const FolderHandle& folder) {
    ProjectIdentity identity;
    identity.opened = recorded;
    if (folder.isValid()) {
        identity.device = folder.device();
        identity.inode = folder.inode();
    }
    return identity;
}

bool ProjectIdentity::reads(const FolderHandle& folder, DataFolderId* carriedOut) const {
    if (!folder.isValid())
        return false;
    const DataFolderId carried = ReadDataFolderId(folder);
    if (carriedOut)
        *carriedOut = carried;
    if (carried.kind == DataFolderId::None)
        return acceptsNone;
    return carried.kind == DataFolderId::Id && carried.id == id && (state.isEmpty() || carried.state == state);
}

bool FolderSavedWithFile(const QSettings& keys, const FolderHandle& folder) {
    // A folder that records its place carries an id, which reads() matches with the file's.
    const ProjectIdentity identity = ProjectIdentity::of(keys);
    DataFolderId carried;
    return !identity.state.isEmpty() && identity.reads(folder, &carried) && carried.placed;
}

bool ProjectIdentity::committed(const QString& text) const {
    return text == state || history.contains(text);
}

bool ProjectIdentity::leftoverState(const QString& text) const {
    return IsProjectId(text) && (text == state || !committed(text));
}

ProjectIdentity::Claim ProjectIdentity::claim(const FolderHandle& folder, DataFolderId* carriedOut) const {
    if (!folder.isValid())
        return Other;
    const DataFolderId carried = ReadDataFolderId(folder);
    if (carriedOut)
        *carriedOut = carried;
    // The project's id, or what its file recorded when it was opened (an id, or none), or what the state its last
    // save replaced carried.
    const bool ours = carried.kind == DataFolderId::Id && carried.id == id;
    const bool recorded = carried.kind == DataFolderId::Id ? knewId(carried.id)
                                                           : carried.kind == DataFolderId::None && acceptsNone;
    if (!ours && !recorded)
        return Other;
    if (heldFolderGone && !state.isEmpty() && carried.state == state && (ours || carried.id == opened))
        return Own;
    const bool held = (device != 0 || inode != 0) && folder.device() == device && folder.inode() == inode;
    // Made where it is by a save: of this project in a state it may replace, or of the file it was copied from,
    // or an earlier committed state of its own. A folder of a save before states is its own only as the folder
    // the project knows by its place.
    if (carried.placed && !ours)
        return Kin;
    if (ours && !state.isEmpty() && !carried.state.isEmpty() && !committed(carried.state))
        return Own; // a cut-off save's, wherever it stands now
    if (carried.placed && !carried.state.isEmpty())
        return leftoverState(carried.state) ? Own : Kin;
    return held ? Own : Kin;
}

bool copyDir(const QString& source, const QString& destination, bool overwrite) {
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir() || sourceInfo.isSymLink())
        return false;
    if (!QDir().mkpath(destination))
        return false;
    bool ok = true;
    const QDir dir(source);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue; // links are neither followed nor copied
        const QString target = entryPath(destination, entry.fileName());
        if (entry.isDir()) {
            ok = QDir().mkpath(target) && copyDir(entry.absoluteFilePath(), target, overwrite) && ok;
            continue;
        }
        if (!entry.isFile()) {
            continue; // devices, pipes and sockets are not part of a project
        }
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() || targetInfo.isSymLink()) {
            if (!overwrite || targetInfo.isDir() || !QFile::remove(target)) {
                ok = false;
                continue;
            }
        }
        if (!QFile::copy(entry.absoluteFilePath(), target))
            ok = false;
    }
    return ok;
}

bool copyFileAt(const FolderHandle& from, const QString& name, const FolderHandle& to, qint64 maxSize) {
    struct stat st {};
    const int in = from.openForRead(name, maxSize, nullptr, &st);
    if (in < 0)
        return false;
    int error = 0;
    bool ok = false;
    {
        StagedFile out(to, name);
        ok = out.isOpen();
        std::unique_ptr<char[]> buffer(ok ? new (std::nothrow) char[kChunk] : nullptr);
        error = !ok ? out.error() : !buffer ? ENOMEM : 0;
        ok = ok && buffer;
        qint64 left = st.st_size;
        while (ok && left > 0) {
            const ssize_t n = ::read(in, buffer.get(), size_t(std::min(left, kChunk)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : 0; // (0: the file grew shorter while it was copied)
                ok = false;
                break;
            }
            const qint64 limit = g_copyLimit.load();
            if (limit >= 0 && g_copied.fetch_add(n) + n > limit) {
                error = ENOSPC;
                ok = false;
                break;
            }
            ok = out.write(buffer.get(), n);
            left -= n;
        }
        if (ok)
            ok = out.commit();
        if (!ok && error == 0)
            error = out.error();
        ::close(in);
    } // (what was not committed is gone here)
    errno = error;
    return ok;
}

void SetCopyWriteLimit(qint64 bytes) {
    g_copied.store(0);
    g_copyLimit.store(bytes);
}

bool copyTreeAt(const FolderHandle& from, const FolderHandle& to) {
    if (!from.isValid() || !to.isValid())
        return false; // (errno says why it was not opened)
    // The first entry that could not be copied ends the copy: on a full disk every later one fails as well.
    for (const QString& name : from.entries()) {
        struct stat st {};
        if (!from.statAt(name, &st) || !from.usersOwn(st))
            continue;
        if (S_ISDIR(st.st_mode)) {
            struct stat there {};
            if (to.statAt(name, &there) && !to.removeTree(name))
                return false;
            const FolderHandle source = from.subFolder(name);
            if (!source.isValid())
                return false;
            const FolderHandle target = to.makeSubFolder(name, 0700);
            if (!target.isValid() || !copyTreeAt(source, target))
                return false;
            // The folder takes its source's mode once it is whole; a disk that keeps no modes (GVfs) keeps
            // the one it shows, which fails nothing.
            if (FolderHandle::chmodFd(target.fd(), st.st_mode & 07777) != 0 &&
                !FolderHandle::lacksCall(errno))
                return false;
        } else if (S_ISREG(st.st_mode) && !copyFileAt(from, name, to, -1)) {
            return false;
        } // links, pipes, devices and sockets are no part of a project
    }
    return true;
}

bool removeDir(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        const QString p = entry.absoluteFilePath();
        const bool ok = entry.isDir() && !entry.isSymLink() ? removeDir(p) : QFile::remove(p);
        if (!ok)
            return false;
    }
    return QDir().rmdir(path);
}

bool ProjectSeriesKeysValid(QSettings* s) {
    if (!s)
        return false;
    const qint64 count = s->value(QStringLiteral("ExposureSeries/Size")).toLongLong();
    if (count < 1)
        return true;
    bool okW = false, okH = false, okPW = false, okPH = false, okS = false;
    const qint64 w = s->value(QStringLiteral("ExposureSeries/Width")).toLongLong(&okW);
    const qint64 h = s->value(QStringLiteral("ExposureSeries/Height")).toLongLong(&okH);
    const qint64 pw = s->value(QStringLiteral("ExposureSeries/WidthPrev")).toLongLong(&okPW);
    const qint64 ph = s->value(QStringLiteral("ExposureSeries/HeightPrev")).toLongLong(&okPH);
    const double scale = s->value(QStringLiteral("ExposureSeries/ScalingFactor")).toDouble(&okS);
    if (!okW || !okH || !okPW || !okPH || !okS)
        return false;
    // The full image (3 samples a pixel) stays below 2^31 samples. Each side is bounded on its own first, so
    // that the product below stays far inside 64 bits for any keys.
    constexpr qint64 kMaxSamples = (qint64(1) << 31) - 1;
    if (w < 1 || h < 1 || w > kMaxSamples / 3 || h > kMaxSamples / 3)
        return false;
    if (w * h * 3 > kMaxSamples)
        return false;
    if (pw < 1 || pw > w || ph < 1 || ph > h)
        return false;
    return std::isfinite(scale) && scale > 0.0 && scale <= 1.0;
}
