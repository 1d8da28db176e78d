#include "engine/image/mp_load.h"

#include "engine/image/mp_decoder.h"
#include "engine/image/mp_format_checks.h"
#include "engine/image/mp_snapshot.h"
#include "engine/mp_console.h"

#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mp_format;

namespace {

using mp_load::Snapshot;

// --- the view the library reads ---------------------------------------------------------------------------

// The picture as the library sees it: some byte ranges left out, some bytes overwritten. Offsets of the
// left-out ranges and of the overwritten bytes are those of the file; the library's offsets are those of the
// view.
struct FileView {
    Snapshot* bytes = nullptr;
    std::vector<MP_ByteRange> skips; // sorted, not overlapping
    std::vector<std::pair<int64_t, uint8_t>> patches;
    int64_t pos = 0; // in the view

    int64_t viewSize() const {
        int64_t size = bytes->size();
        for (const MP_ByteRange& s : skips)
            size -= s.bytes;
        return size;
    }
    // The file offset of view offset v, and how many bytes run on from there before the next left-out range.
    int64_t toFile(int64_t v, int64_t* run) const {
        int64_t r = v;
        int64_t limit = bytes->size();
        for (const MP_ByteRange& s : skips) {
            if (r >= s.at) {
                r += s.bytes;
            } else {
                limit = s.at;
                break;
            }
        }
        *run = std::max<int64_t>(0, limit - r);
        return r;
    }
    size_t read(uint8_t* dst, size_t wanted) {
        size_t done = 0;
        while (done < wanted) {
            int64_t run = 0;
            const int64_t r = toFile(pos, &run);
            if (run <= 0)
                break;
            const size_t n = static_cast<size_t>(std::min<int64_t>(run, static_cast<int64_t>(wanted - done)));
            const size_t got = bytes->read(dst + done, r, n);
            for (const auto& p : patches)
                if (p.first >= r && p.first < r + static_cast<int64_t>(got))
                    dst[done + static_cast<size_t>(p.first - r)] = p.second;
            done += got;
            pos += static_cast<int64_t>(got);
            if (got < n)
                break;
        }
        return done;
    }
};

// The picture's bytes as a device for the header checks.
class SnapshotDevice : public QIODevice {
  public:
    explicit SnapshotDevice(Snapshot& bytes) : bytes_(bytes) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 at = pos();
        if (at >= bytes_.size() || maxSize <= 0)
            return 0;
        const qint64 n = std::min(maxSize, bytes_.size() - at);
        return static_cast<qint64>(bytes_.read(reinterpret_cast<uint8_t*>(data), at, static_cast<size_t>(n)));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    Snapshot& bytes_;
};

unsigned DLL_CALLCONV viewRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* view = static_cast<FileView*>(handle);
    if (size == 0 || count == 0)
        return 0;
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    const size_t got = view->read(static_cast<uint8_t*>(buffer), static_cast<size_t>(wanted));
    return static_cast<unsigned>(got / size);
}

unsigned DLL_CALLCONV viewWrite(void*, unsigned, unsigned, fi_handle) {
    return 0;
}

int DLL_CALLCONV viewSeek(fi_handle handle, long offset, int origin) {
    auto* view = static_cast<FileView*>(handle);
    int64_t base = 0;
    if (origin == SEEK_CUR)
        base = view->pos;
    else if (origin == SEEK_END)
        base = view->viewSize();
    else if (origin != SEEK_SET)
        return -1;
    const int64_t to = base + offset;
    if (to < 0)
        return -1;
    view->pos = to;
    return 0;
}

long DLL_CALLCONV viewTell(fi_handle handle) {
    return static_cast<long>(static_cast<FileView*>(handle)->pos);
}

FreeImageIO viewIO() {
    FreeImageIO io;
    io.read_proc = viewRead;
    io.write_proc = viewWrite;
    io.seek_proc = viewSeek;
    io.tell_proc = viewTell;
    return io;
}

// --- the library's messages -------------------------------------------------------------------------------

// Messages the library reported on this thread; a load compares the figure before and after.
thread_local unsigned t_libraryMessages = 0;

void DLL_CALLCONV countMessage(FREE_IMAGE_FORMAT, const char*) {
    ++t_libraryMessages;
}

void listenToLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_SetOutputMessage(countMessage); });
}

// --- IPTC -------------------------------------------------------------------------------------------------

// Names of the datasets of the application record, as the IPTC information interchange model names them.
const char* iptcName(int tag) {
    switch (tag) {
    case 0:
        return "ApplicationRecordVersion";
    case 3:
        return "ObjectTypeReference";
    case 4:
        return "ObjectAttributeReference";
    case 5:
        return "ObjectName";
    case 7:
        return "EditStatus";
    case 8:
        return "EditorialUpdate";
    case 10:
        return "Urgency";
    case 12:
        return "SubjectReference";
    case 15:
        return "Category";
    case 20:
        return "SupplementalCategories";
    case 22:
        return "FixtureIdentifier";
    case 25:
        return "Keywords";
    case 26:
        return "ContentLocationCode";
    case 27:
        return "ContentLocationName";
    case 30:
        return "ReleaseDate";
    case 35:
        return "ReleaseTime";
    case 37:
        return "ExpirationDate";
    case 38:
        return "ExpirationTime";
    case 40:
        return "SpecialInstructions";
    case 42:
        return "ActionAdvised";
    case 45:
        return "ReferenceService";
    case 47:
        return "ReferenceDate";
    case 50:
        return "ReferenceNumber";
    case 55:
        return "DateCreated";
    case 60:
        return "TimeCreated";
    case 62:
        return "DigitalCreationDate";
    case 63:
        return "DigitalCreationTime";
    case 65:
        return "OriginatingProgram";
    case 70:
        return "ProgramVersion";
    case 75:
        return "ObjectCycle";
    case 80:
        return "By-line";
    case 85:
        return "By-lineTitle";
    case 90:
        return "City";
    case 92:
        return "SubLocation";
    case 95:
        return "Province-State";
    case 100:
        return "Country-PrimaryLocationCode";
    case 101:
        return "Country-PrimaryLocationName";
    case 103:
        return "OriginalTransmissionReference";
    case 105:
        return "Headline";
    case 110:
        return "Credit";
    case 115:
        return "Source";
    case 116:
        return "CopyrightNotice";
    case 118:
        return "Contact";
    case 120:
        return "Caption-Abstract";
    case 122:
        return "Writer-Editor";
    case 130:
        return "ImageType";
    case 131:
        return "ImageOrientation";
    case 135:
        return "LanguageIdentifier";
    default:
        return nullptr;
    }
}

// Puts the datasets of the application record into the bitmap's IPTC metadata as text tags; repeated
// datasets (keywords, categories) are joined with ";".
void attachIptc(FIBITMAP* bitmap, const std::vector<MP_IptcDataset>& datasets) {
    std::vector<std::pair<int, QByteArray>> joined;
    for (const MP_IptcDataset& d : datasets) {
        if (d.record != 2)
            continue;
        auto it =
            std::find_if(joined.begin(), joined.end(), [&d](const auto& j) { return j.first == d.tag; });
        if (it == joined.end())
            joined.emplace_back(d.tag, d.data);
        else
            it->second += ';' + d.data;
    }
    for (const auto& [tag, data] : joined) {
        const char* name = iptcName(tag);
        const QByteArray key = name ? QByteArray(name) : "Tag" + QByteArray::number(tag);
        FITAG* t = FreeImage_CreateTag();
        if (!t)
            return;
        QByteArray value = data;
        FREE_IMAGE_MDTYPE type = FIDT_ASCII;
        DWORD count = 0;
        if (tag == 0 && data.size() == 2) {
            // The record version is a two-byte number.
            const uint16_t v = static_cast<uint16_t>(number(data, 0, 2, false));
            value = QByteArray(reinterpret_cast<const char*>(&v), 2);
            type = FIDT_SHORT;
            count = 1;
        } else {
            value.append('\0');
            count = static_cast<DWORD>(value.size());
        }
        FreeImage_SetTagKey(t, key.constData());
        FreeImage_SetTagID(t, static_cast<WORD>(0x0200 | tag));
        FreeImage_SetTagType(t, type);
        FreeImage_SetTagCount(t, count);
        FreeImage_SetTagLength(t, static_cast<DWORD>(value.size()));
        FreeImage_SetTagValue(t, value.constData());
        FreeImage_SetMetadata(FIMD_IPTC, bitmap, key.constData(), t);
        FreeImage_DeleteTag(t);
    }
}

uint64_t loadPixelLimit();

// How many bytes of the file the library may read to decode a picture of this size: four times the decoded
// picture (no coding of a picture takes more, compressed or not) and room for the metadata around it.
int64_t decodeReadLimit(uint64_t width, uint64_t height, unsigned bytesPerPixel) {
    return static_cast<int64_t>(4 * width * height * std::max(4u, bytesPerPixel)) + kMetadataBytes;
}

const char* formatName(FREE_IMAGE_FORMAT fif) {
    const char* name = FreeImage_GetFormatFromFIF(fif);
    return name ? name : "?";
}

} // namespace

// --- public -----------------------------------------------------------------------------------------------

bool MP_LoadFormatAllowed(FREE_IMAGE_FORMAT fif) {
    switch (fif) {
    case FIF_BMP:
    case FIF_JPEG:
    case FIF_PNG:
    case FIF_TIFF:
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PFM:
    case FIF_TARGA:
    case FIF_PCX:
    case FIF_PCD:
    case FIF_PSD:
    case FIF_HDR:
    case FIF_EXR:
    case FIF_RAW:
    case FIF_WEBP:
    case FIF_GIF:
    case FIF_J2K:
    case FIF_JP2:
        return true;
    default:
        return false;
    }
}

namespace {
constexpr uint64_t kMaxPixels = 715827882u; // 16-bit RGB words below 2^31
std::atomic<uint64_t> g_pixelLimit{kMaxPixels};
uint64_t loadPixelLimit() {
    return g_pixelLimit.load();
}
} // namespace

namespace {
// Whether this process asks the system whether it can hold a picture (MP_PictureFits). A decoder does not: its
// address space is bounded for its reading, and the question is the program's, which asks it itself.
std::atomic<bool> g_askForRoom{true};
} // namespace

bool mp_format::pictureLoads(uint64_t w, uint64_t h, unsigned bytesPerPixel) {
    if (w > 0 && h > 0 && (w > loadPixelLimit() || h > loadPixelLimit() || w * h > loadPixelLimit()))
        return false;
    return !g_askForRoom.load() || MP_PictureFits(w, h, bytesPerPixel);
}

bool mp_format::thumbnailKept(uint64_t w, uint64_t h) {
    return w <= kThumbnailPixels && h <= kThumbnailPixels && w * h <= kThumbnailPixels;
}

const char* mp_load::roadReason(std::string_view text) {
    // The texts of refuseLoad below: its own, the format checks' (mp_format_checks.cpp) and the TIFF layout
    // check's (mp_tiff_layout.cpp); and the library's format names (formatName).
    static const char* const kTexts[] = {
        "JP2 box beyond the file",
        "JP2 without code stream",
        "JPEG 2000 size marker",
        "JPEG 2000 size",
        "OpenEXR attribute beyond the file",
        "OpenEXR attribute longer or shorter than its size",
        "OpenEXR attribute repeated",
        "OpenEXR compression",
        "OpenEXR data window",
        "OpenEXR header cut off",
        "OpenEXR header",
        "OpenEXR multi-part",
        "OpenEXR offset table beyond the file",
        "OpenEXR tiles",
        "OpenEXR without data window",
        "PCX depth",
        "PCX line length",
        "PCX size",
        "PFM header",
        "PFM scale",
        "PNG chunk runs past the end of the file",
        "PNM header cut off",
        "PNM header over a megabyte",
        "PNM kind",
        "PNM sample range",
        "PNM size",
        "PSD colour mode",
        "PSD compression",
        "PSD cut off",
        "PSD depth",
        "PSD resource beyond its section",
        "PSD resource cut off",
        "PSD resource signature",
        "PSD resources read four bytes at a time",
        "PSD row longer than the picture",
        "PSD row table cut off",
        "PSD run beyond its row",
        "PSD run-length data beyond the file",
        "PSD section beyond the file",
        "PSD size",
        "PSD version or channels",
        "Radiance header without end",
        "Radiance header without size",
        "Radiance orientation",
        "Radiance size line",
        "Radiance size",
        "TIFF LogLuv pixels wider than the picture",
        "TIFF Photoshop resources not stored as read",
        "TIFF Photoshop resources read four bytes at a time",
        "TIFF colour samples wider than the picture",
        "TIFF grey levels without a colour table",
        "TIFF grey or palette samples without their number a pixel",
        "TIFF ink planes of no width",
        "TIFF ink planes wider than the picture",
        "TIFF ink samples wider than two bytes",
        "TIFF inks wider than the picture's",
        "TIFF palette larger than the picture's",
        "TIFF palette without colours",
        "TIFF sample planes of this width",
        "TIFF sample planes wider than the picture",
        "TIFF samples in pixels of this width",
        "TIFF samples wider than the picture",
        "TIFF tile rows wider than the picture",
        "Targa colour map",
        "Targa depth",
        "Targa kind",
        "Targa without pixel data",
        "changed while read",
        "empty picture",
        "file size",
        "header beyond the room for metadata",
        "memory",
        "no GIF header",
        "no OpenEXR header",
        "no PCX header",
        "no PNM header",
        "no PSD header",
        "no Photo CD header",
        "no Radiance header",
        "no Targa header",
        "row order",
        "sample type",
        "size",
    };
    for (const char* known : kTexts)
        if (text == known)
            return known;
    for (int fif = 0; fif < FreeImage_GetFIFCount(); ++fif) {
        const char* name = FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(fif));
        if (name && text == name)
            return name;
    }
    return text == "?" ? "?" : nullptr;
}

void mp_load::leaveRoomToProgram() {
    g_askForRoom = false;
}

namespace {
std::atomic<void (*)(void*)> g_checkedHook{nullptr};
std::atomic<void*> g_checkedContext{nullptr};
} // namespace

void MP_LoadSetCheckedHook(void (*hook)(void* context), void* context) {
    g_checkedContext = context;
    g_checkedHook = hook;
}

void mp_load::runCheckedHook() {
    if (void (*hook)(void*) = g_checkedHook.load())
        hook(g_checkedContext.load());
}

void MP_LoadLimitPixels(uint64_t pixels) {
    g_pixelLimit = pixels == 0 || pixels > kMaxPixels ? kMaxPixels : pixels;
}

uint64_t MP_LoadLargestPixels() {
    return loadPixelLimit();
}

bool MP_LoadPastLargest(const MP_LoadReport& report) {
    return report.outcome == MP_LoadTooLarge && report.width > 0 && report.height > 0 &&
           uint64_t(report.width) * report.height > loadPixelLimit();
}

bool MP_PictureFits(uint64_t width, uint64_t height, unsigned bytesPerPixel) {
    if (width == 0 || height == 0)
        return true;
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        return false;
    // The first trial of MP_ProbeImageCapacity: whether two pictures of this size can be had (its further
    // trials only count how many more).
    const uint64_t bytes = 2 * width * height * std::max(6u, bytesPerPixel) + 65536u;
    if (bytes > static_cast<uint64_t>(SIZE_MAX))
        return false;
    // Asked of the system directly, as the allocator does for blocks this large; nothing is touched.
    void* block =
        mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    munmap(block, static_cast<size_t>(bytes));
    return true;
}


bool MP_IsPlainFile(const char* path) {
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int MP_OpenPlainFileAt(int folderFd, const char* name, struct stat* st) {
    if (!name || !*name) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK: opening a pipe for reading does not wait for a writer, and the status below refuses it.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    if (st)
        *st = own;
    return fd;
}

namespace {

// The library's own detection asks every reader in the order of their formats, and a TIFF once more of the
// camera RAW reader. Every reader looks at a few bytes of signature, but the camera RAW reader parses the file
// as it does to decode it: that probe is `rawProbe`'s.
FREE_IMAGE_FORMAT pictureFileType(int fd, const char* name, bool* byContent, bool (*rawProbe)(int, const char*)) {
    if (byContent)
        *byContent = false;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FIF_UNKNOWN;
    Snapshot bytes(fd, static_cast<int64_t>(st.st_size));
    FileView view;
    view.bytes = &bytes;
    FreeImageIO io = viewIO();
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    const int formats = FreeImage_GetFIFCount();
    for (int i = 0; i < formats && fif == FIF_UNKNOWN; ++i) {
        const auto candidate = static_cast<FREE_IMAGE_FORMAT>(i);
        if (candidate == FIF_RAW) {
            if (rawProbe(fd, name))
                fif = FIF_RAW;
            continue;
        }
        view.pos = 0;
        if (!FreeImage_ValidateFromHandle(candidate, &io, &view))
            continue;
        fif = candidate == FIF_TIFF && rawProbe(fd, name) ? FIF_RAW : candidate;
    }
    if (fif != FIF_UNKNOWN) {
        if (byContent)
            *byContent = true;
        return fif;
    }
    return name ? FreeImage_GetFIFFromFilename(name) : FIF_UNKNOWN;
}

bool rawProbeOfThisProcess(int fd, const char*) {
    return mp_load::rawProbeHere(fd);
}

} // namespace

FREE_IMAGE_FORMAT MP_PictureFileType(int fd, const char* name, bool* byContent) {
    return pictureFileType(fd, name, byContent, mp_load::rawProbeInDecoder);
}

FREE_IMAGE_FORMAT mp_load::pictureFileTypeHere(int fd, const char* name, bool* byContent) {
    return pictureFileType(fd, name, byContent, rawProbeOfThisProcess);
}

bool mp_load::rawProbeHere(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    listenToLibrary();
    Snapshot bytes(fd, static_cast<int64_t>(st.st_size));
    bytes.setLimit(kMetadataBytes);
    FileView view;
    view.bytes = &bytes;
    FreeImageIO io = viewIO();
    return FreeImage_ValidateFromHandle(FIF_RAW, &io, &view) && !bytes.changed();
}

FIBITMAP* MP_LoadBitmap(FREE_IMAGE_FORMAT fif, const char* path, int flags, MP_LoadReport* report) {
    if (report)
        *report = MP_LoadReport();
    if (!path)
        return nullptr;
    if (!MP_LoadFormatAllowed(fif))
        return MP_LoadBitmapFromFile(fif, -1, path, flags, report);
    const int fd = MP_OpenPlainFileAt(AT_FDCWD, path, nullptr);
    if (fd < 0)
        return nullptr;
    FIBITMAP* bitmap = MP_LoadBitmapFromFile(fif, fd, path, flags, report);
    ::close(fd);
    return bitmap;
}

namespace {

struct BitmapUnloader {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using HeldBitmap = std::unique_ptr<FIBITMAP, BitmapUnloader>;

// Ends a load with a refusal: the outcome and reason in the report, a console line.
FIBITMAP* refuseLoad(MP_LoadReport& r, const char* path, MP_LoadOutcome outcome, const char* reason) {
    r.outcome = outcome;
    r.reason = reason;
    if (outcome == MP_LoadTooLarge)
        MP_Console("Picture too large: %s (%u x %u)\n", path, r.width, r.height);
    else
        MP_Console("File refused: %s (%s)\n", path, reason);
    return nullptr;
}

// Readers that describe the file's length in 32 bits: the JPEG 2000 reader tells its decoder the stream's
// length so (a file of 4 GB or more reaches the decoder as a short one, and the decoder stops the program on
// what it then finds), the WebP reader reads the whole file with one read of a 32-bit count (a file of 6 GB
// had 2 GB read). Such a file of 4 GB or more is not handed to them.
bool streamDescribable(FREE_IMAGE_FORMAT fif, int64_t fileBytes) {
    constexpr int64_t k32BitLengths = int64_t(1) << 32;
    return !(fif == FIF_J2K || fif == FIF_JP2 || fif == FIF_WEBP) || fileBytes < k32BitLengths;
}

FIBITMAP* loadChecked(FREE_IMAGE_FORMAT fif, int fd, const char* path, int flags, MP_LoadReport& r,
                      mp_load::Turns* turns) {
    const auto refuse = [&r, path](MP_LoadOutcome outcome, const char* reason) {
        return refuseLoad(r, path, outcome, reason);
    };

    if (!MP_LoadFormatAllowed(fif))
        return refuse(MP_LoadRefused, formatName(fif));
    // Only a regular file is read; its size as it is now bounds every read.
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    if (!streamDescribable(fif, static_cast<int64_t>(st.st_size)))
        return refuse(MP_LoadRefused, "file size");

    // Every read below, the checks' and the library's, goes through this one snapshot of the file.
    Snapshot bytes(fd, static_cast<int64_t>(st.st_size));
    // Whether a reading so far ended short for want of memory, or because a part read twice was written in
    // between (the second reading was not handed over): no verdict on the file.
    const auto readShort = [&bytes] { return bytes.outOfMemory() || bytes.changed(); };
    const auto refuseReadShort = [&r, &refuse, &bytes] {
        if (bytes.outOfMemory())
            return refuse(MP_LoadTooLarge, "memory");
        r.changed = true;
        return refuse(MP_LoadRefused, "changed while read");
    };
    SnapshotDevice file(bytes);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;

    FileView view;
    view.bytes = &bytes;

    // The format's own header check. A load without pixels needs only the offsets checked, unless the
    // library's reading of the header itself grows with the size the header names.
    const HeaderCheck header = checkHeader(fif, file);
    r.width = static_cast<unsigned>(std::min<uint64_t>(header.width, 0xFFFFFFFFu));
    r.height = static_cast<unsigned>(std::min<uint64_t>(header.height, 0xFFFFFFFFu));
    if (readShort())
        return refuseReadShort();
    if (header.verdict == Header::Damaged)
        return refuse(MP_LoadRefused, header.reason);
    if (header.verdict == Header::TooLarge &&
        (!headerOnly || headerReadGrows(fif) || header.decodedWithoutPixels))
        return refuse(MP_LoadTooLarge, "size");

    view.patches = header.patches;
    view.skips = header.skips;
    if (header.exifDropped) {
        r.exifDropped = true;
        MP_Console("Damaged Exif data left out: %s\n", path);
    }
    QByteArray iptcBlock;
    bool clearIptc = false;
    if (fif == FIF_TIFF) {
        MP_TiffIptc iptc;
        if (MP_FindTiffIptc(file, &iptc)) {
            clearIptc = true;
            for (int i = 0; i < iptc.countWidth; ++i)
                view.patches.emplace_back(iptc.countAt + i, 0);
            if (iptc.blockAt >= 0)
                iptcBlock = readAt(file, iptc.blockAt, iptc.blockBytes);
        }
    } else if (fif == FIF_JPEG) {
        view.skips = MP_FindBadExifSegments(file);
        if (!view.skips.empty()) {
            r.exifDropped = true;
            MP_Console("Damaged Exif data left out: %s\n", path);
        }
    }
    file.close();

    FreeImageIO io = viewIO();
    const unsigned messagesBefore = t_libraryMessages;

    unsigned bytesPerPixel = header.bytesPerPixel;
    // The library's reading of the header: however far a file's claims send it (a hole of gigabytes after a
    // JPEG's first segment), it reads no more than the room for metadata.
    bytes.setLimit(bytes.bytesRead() + kMetadataBytes);
    if (!headerOnly && header.verdict == Header::Unknown) {
        // The size from the header alone, before any pixel is decoded.
        if (!FreeImage_FIFSupportsNoPixels(fif))
            return refuse(MP_LoadRefused, formatName(fif));
        const HeldBitmap head(FreeImage_LoadFromHandle(fif, &io, &view, flags | FIF_LOAD_NOPIXELS));
        if (readShort())
            return refuseReadShort();
        if (bytes.overLimit())
            return refuse(MP_LoadRefused, "header beyond the room for metadata");
        if (!head) {
            // What cannot give its size is not decoded.
            if (t_libraryMessages != messagesBefore) {
                r.damaged = true;
                MP_Console("Damaged or incomplete file: %s\n", path);
            }
            return nullptr;
        }
        r.width = FreeImage_GetWidth(head.get());
        r.height = FreeImage_GetHeight(head.get());
        bytesPerPixel = std::max(1u, FreeImage_GetBPP(head.get()) / 8);
        if (!pictureLoads(r.width, r.height, bytesPerPixel))
            return refuse(MP_LoadTooLarge, "size");
        view.pos = 0;
    }
    if (!headerOnly && r.width > 0 && r.height > 0)
        bytes.setLimit(bytes.bytesRead() + decodeReadLimit(r.width, r.height, bytesPerPixel));
    else if (headerOnly)
        bytes.setLimit(bytes.bytesRead() + kMetadataBytes);
    // What was read so far is handed over as it was read (or not at all); the rest the library reads once,
    // straight from the file.
    bytes.stopKeeping();
    if (turns)
        turns->checked(r, bytesPerPixel);
    else
        mp_load::runCheckedHook();
    HeldBitmap bitmap(FreeImage_LoadFromHandle(fif, &io, &view, flags));
    if (bytes.overLimit()) {
        // The library read far more than any coding of a picture of this size takes (without pixels: than the
        // room for metadata).
        if (headerOnly)
            return refuse(MP_LoadRefused, "header beyond the room for metadata");
        return refuse(MP_LoadTooLarge, "file size");
    }
    if (readShort())
        return refuseReadShort();

    // A float map stores its bottom row first, but the library reads the first stored row into its top scan
    // line and so hands the picture back upside down: the rows are turned over here.
    if (bitmap && fif == FIF_PFM && !headerOnly && !FreeImage_FlipVertical(bitmap.get()))
        return refuse(MP_LoadRefused, "row order");

    if (bitmap && clearIptc && !iptcBlock.isEmpty())
        attachIptc(bitmap.get(), MP_ReadIptcDatasets(iptcBlock));

    if (bitmap && !headerOnly) {
        const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap.get());
        if (type == FIT_INT16 || type == FIT_INT32 || type == FIT_UINT32) {
            HeldBitmap converted(FreeImage_ConvertToType(bitmap.get(), FIT_FLOAT, FALSE));
            if (!converted)
                return refuse(MP_LoadRefused, "sample type");
            FreeImage_CloneMetadata(converted.get(), bitmap.get());
            bitmap = std::move(converted);
        } else if (type == FIT_DOUBLE || type == FIT_COMPLEX) {
            return refuse(MP_LoadRefused, "sample type");
        }
    }

    // A thumbnail larger than kThumbnailPixels is dropped (a TIFF's reduced picture may be of any size): what
    // a load hands on besides its picture stays small, on every road.
    if (bitmap) {
        FIBITMAP* thumbnail = FreeImage_GetThumbnail(bitmap.get());
        if (thumbnail && !thumbnailKept(FreeImage_GetWidth(thumbnail), FreeImage_GetHeight(thumbnail)))
            FreeImage_SetThumbnail(bitmap.get(), nullptr);
    }

    if (t_libraryMessages != messagesBefore || header.incomplete) {
        r.damaged = true;
        MP_Console("Damaged or incomplete file: %s\n", path);
    }
    if (bitmap) {
        r.outcome = MP_LoadOk;
        if (r.width == 0) {
            r.width = FreeImage_GetWidth(bitmap.get());
            r.height = FreeImage_GetHeight(bitmap.get());
        }
    }
    return bitmap.release();
}

} // namespace

FIBITMAP* mp_load::loadHere(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags, MP_LoadReport& r,
                            Turns* turns) {
    r = MP_LoadReport();
    listenToLibrary();
    const char* path = name ? name : "";
    try {
        return loadChecked(fif, fd, path, flags, r, turns);
    } catch (const std::bad_alloc&) {
        // Memory the checks or the library asked for could not be had: the picture is too large for what
        // the machine holds now. Whatever was decoded is gone with the exception.
        r.damaged = false;
        return refuseLoad(r, path, MP_LoadTooLarge, "memory");
    }
}

FIBITMAP* MP_LoadBitmapFromFile(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags, MP_LoadReport* report) {
    MP_LoadReport local;
    MP_LoadReport& r = report ? *report : local;
    r = MP_LoadReport();
    const char* path = name ? name : "";
    // What is refused by format or size alone is refused here, without a decoder.
    if (!MP_LoadFormatAllowed(fif))
        return refuseLoad(r, path, MP_LoadRefused, formatName(fif));
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    if (!streamDescribable(fif, static_cast<int64_t>(st.st_size)))
        return refuseLoad(r, path, MP_LoadRefused, "file size");
    try {
        return mp_load::loadInDecoder(fif, fd, path, flags, r);
    } catch (const std::bad_alloc&) {
        // Memory this side asked for (a picture the decoder handed back) could not be had.
        r = MP_LoadReport();
        return refuseLoad(r, path, MP_LoadTooLarge, "memory");
    }
}
