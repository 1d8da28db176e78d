#include "engine/image/mp_load.h"

#include "engine/image/mp_tiff_layout.h"
#include "engine/mp_console.h"
#include "engine/mp_settings.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- bytes ------------------------------------------------------------------------------------------------

// An unsigned number of `bytes` bytes at `at`; 0 when the bytes are not there.
uint64_t number(const QByteArray& b, int64_t at, int bytes, bool little) {
    if (at < 0 || bytes < 0 || at > static_cast<int64_t>(b.size()) - bytes)
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint64_t byte =
            static_cast<uint8_t>(b[static_cast<qsizetype>(at + (little ? bytes - 1 - i : i))]);
        v = (v << 8) | byte;
    }
    return v;
}

QByteArray readAt(QIODevice& file, int64_t offset, int64_t n) {
    if (offset < 0 || n <= 0 || !file.seek(offset))
        return QByteArray();
    return file.read(n);
}

// Bytes of one value of a TIFF field type; 0 for an unknown type.
int typeSize(unsigned type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

// --- the picture's bytes ----------------------------------------------------------------------------------

// The picture's bytes as one load sees them. Each part of the file is read from the descriptor once, the first
// time the checks or the library ask for it, and kept: every later read of that part gets the same bytes. So
// the library decodes exactly the bytes the checks looked at, and reads its own header twice alike, whatever
// someone who may write the file writes into it meanwhile. The size is the file's when the load began; a part
// the file no longer holds reads short, every time alike. The file is read by position (pread): the
// descriptor's offset is never moved. Only what is asked for is kept (a layered PSD's layers or a TIFF's
// further pages are never read), at most `limit` bytes: beyond that a read gives nothing and `overLimit`
// tells.
class Snapshot {
  public:
    Snapshot(int fd, int64_t size) : fd_(fd), size_(size) {}
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    int64_t size() const { return size_; }
    int64_t kept() const { return kept_; }
    bool overLimit() const { return overLimit_; }
    void setLimit(int64_t bytes) { limit_ = bytes; }

    // Up to n bytes from offset `at` into dst; fewer where the picture ends.
    size_t read(uint8_t* dst, int64_t at, size_t n) {
        size_t done = 0;
        while (done < n && at >= 0 && at + static_cast<int64_t>(done) < size_) {
            const int64_t p = at + static_cast<int64_t>(done);
            const Page* page = pageAt(p / kPageBytes);
            const size_t from = static_cast<size_t>(p % kPageBytes);
            if (!page || from >= page->held)
                break;
            const size_t got = std::min(n - done, page->held - from);
            std::memcpy(dst + done, page->bytes.get() + from, got);
            done += got;
            if (page->held < static_cast<size_t>(kPageBytes))
                break; // the file ended there
        }
        return done;
    }

  private:
    static constexpr int64_t kPageBytes = 64 * 1024;
    struct Page {
        std::unique_ptr<uint8_t[]> bytes;
        size_t held = 0;
    };

    const Page* pageAt(int64_t index) {
        if (index == lastIndex_)
            return last_;
        auto it = pages_.find(index);
        if (it == pages_.end()) {
            const int64_t at = index * kPageBytes;
            const size_t wanted = static_cast<size_t>(std::min<int64_t>(kPageBytes, size_ - at));
            if (kept_ + static_cast<int64_t>(wanted) > limit_) {
                overLimit_ = true;
                return nullptr;
            }
            Page page;
            page.bytes.reset(new (std::nothrow) uint8_t[wanted]);
            if (!page.bytes)
                return nullptr;
            page.held = preadAll(page.bytes.get(), at, wanted);
            kept_ += static_cast<int64_t>(wanted);
            it = pages_.emplace(index, std::move(page)).first;
        }
        lastIndex_ = index;
        last_ = &it->second;
        return last_;
    }
    size_t preadAll(uint8_t* dst, int64_t at, size_t n) const {
        size_t done = 0;
        while (done < n) {
            const ssize_t got =
                ::pread(fd_, dst + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

    int fd_;
    int64_t size_;
    int64_t kept_ = 0;
    int64_t limit_ = INT64_MAX;
    bool overLimit_ = false;
    std::unordered_map<int64_t, Page> pages_;
    int64_t lastIndex_ = -1;
    const Page* last_ = nullptr;
};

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

// --- JPEG Exif --------------------------------------------------------------------------------------------

// Whether an Exif thumbnail (a JPEG) stays a thumbnail: the size in its frame header at most 4096 x 4096
// pixels. Exif thumbnails are 160 x 120; the whole segment holds at most 64 KB.
bool thumbnailFits(const QByteArray& jpeg) {
    constexpr uint64_t kMaxThumbnailPixels = 4096u * 4096u;
    int64_t at = 2;
    const int64_t size = jpeg.size();
    while (at + 4 <= size) {
        if (static_cast<uint8_t>(jpeg[static_cast<qsizetype>(at)]) != 0xFF)
            return true; // not a marker: the decoder stops there
        const unsigned marker = static_cast<uint8_t>(jpeg[static_cast<qsizetype>(at + 1)]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return true;
        const int64_t length = static_cast<int64_t>(number(jpeg, at + 2, 2, false));
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const uint64_t h = number(jpeg, at + 5, 2, false), w = number(jpeg, at + 7, 2, false);
            return w * h <= kMaxThumbnailPixels;
        }
        if (length < 2)
            return true;
        at += 2 + length;
    }
    return true;
}

// Whether the TIFF structure of an Exif segment fits it: every directory reached from the first one (its
// chain, the Exif, GPS and interoperability directories) with its entries and next-directory link inside,
// every value longer than four bytes inside, and the thumbnail inside.
bool exifFits(const QByteArray& tiff) {
    const int64_t size = tiff.size();
    if (size < 8)
        return false;
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return false;
    if (number(tiff, 2, 2, little) != 42)
        return false;
    // Only a next-directory link may be 0 (no further directory); the library reads any other offset as
    // it stands, 0 included.
    struct Directory {
        int64_t at;
        int depth;
        bool link;
    };
    std::vector<Directory> todo{{static_cast<int64_t>(number(tiff, 4, 4, little)), 0, false}};
    std::set<int64_t> seen;
    while (!todo.empty()) {
        const auto [ifd, depth, link] = todo.back();
        todo.pop_back();
        if (ifd == 0 && link)
            continue;
        if (!seen.insert(ifd).second || seen.size() > 64 || depth > 8)
            return false;
        if (ifd < 8 || ifd > size - 2)
            return false;
        const int64_t entries = static_cast<int64_t>(number(tiff, ifd, 2, little));
        if (ifd + 2 + entries * 12 + 4 > size) {
            // The next-directory link may be missing after the last directory only when it is not read;
            // the library reads it, so it must be there.
            return false;
        }
        int64_t thumbAt = -1, thumbBytes = -1;
        for (int64_t i = 0; i < entries; ++i) {
            const int64_t e = ifd + 2 + i * 12;
            const unsigned tag = static_cast<unsigned>(number(tiff, e, 2, little));
            const unsigned type = static_cast<unsigned>(number(tiff, e + 2, 2, little));
            const uint64_t count = number(tiff, e + 4, 4, little);
            const int unit = typeSize(type);
            if (unit == 0 || type > 13)
                return false;
            const uint64_t bytes = count * static_cast<uint64_t>(unit);
            if (count > static_cast<uint64_t>(size) || bytes > static_cast<uint64_t>(size))
                return false;
            const uint64_t value = number(tiff, e + 8, 4, little);
            if (bytes > 4 && value + bytes > static_cast<uint64_t>(size))
                return false;
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005) {
                if (count != 1 || (type != 4 && type != 13))
                    return false;
                todo.push_back({static_cast<int64_t>(value), depth + 1, false});
            } else if (tag == 0x0201) {
                thumbAt = static_cast<int64_t>(value);
            } else if (tag == 0x0202) {
                thumbBytes = static_cast<int64_t>(value);
            }
        }
        if (thumbAt >= 0 || thumbBytes >= 0) {
            if (thumbAt < 0 || thumbBytes < 0 || thumbAt > size || thumbBytes > size - thumbAt)
                return false;
            // The library decodes the thumbnail with the picture: a few bytes must not claim a huge one.
            if (!thumbnailFits(tiff.mid(static_cast<qsizetype>(thumbAt), static_cast<qsizetype>(thumbBytes))))
                return false;
        }
        const int64_t next = static_cast<int64_t>(number(tiff, ifd + 2 + entries * 12, 4, little));
        if (next != 0)
            todo.push_back({next, depth + 1, true});
    }
    return true;
}

// --- header checks ----------------------------------------------------------------------------------------

enum class Header { Fits, TooLarge, Damaged, Unknown };

struct HeaderCheck {
    Header verdict = Header::Unknown;
    uint64_t width = 0, height = 0;
    unsigned bytesPerPixel = 0; // of the decoded picture, when the size is known
    const char* reason = "";
    bool incomplete = false;                          // the pixel data end early: the reader fills the rest
    std::vector<std::pair<int64_t, uint8_t>> patches; // bytes the library reads changed (file offsets)
    bool exifDropped = false;                         // an Exif block that does not fit is hidden
    bool decodedWithoutPixels = false; // the size named is decoded also when only the header is read
};

uint64_t loadPixelLimit();

// Whether a load decodes a picture of this size.
bool pictureLoads(uint64_t w, uint64_t h, unsigned bytesPerPixel) {
    if (w > 0 && h > 0 && (w > loadPixelLimit() || h > loadPixelLimit() || w * h > loadPixelLimit()))
        return false;
    return MP_PictureFits(w, h, bytesPerPixel);
}

HeaderCheck damaged(const char* reason) {
    HeaderCheck c;
    c.verdict = Header::Damaged;
    c.reason = reason;
    return c;
}

HeaderCheck sized(uint64_t w, uint64_t h, unsigned bytesPerPixel) {
    HeaderCheck c;
    c.width = w;
    c.height = h;
    c.bytesPerPixel = bytesPerPixel;
    if (w == 0 || h == 0) {
        c.verdict = Header::Damaged;
        c.reason = "empty picture";
        return c;
    }
    c.verdict = pictureLoads(w, h, bytesPerPixel) ? Header::Fits : Header::TooLarge;
    return c;
}

// Radiance: the text header up to an empty line, then one resolution line with two positive sizes.
HeaderCheck checkHdr(QIODevice& file) {
    const QByteArray head = readAt(file, 0, 64 * 1024);
    if (!head.startsWith("#?"))
        return damaged("no Radiance header");
    const int blank = head.indexOf("\n\n");
    if (blank < 0)
        return damaged("Radiance header without end");
    const int lineEnd = head.indexOf('\n', blank + 2);
    if (lineEnd < 0)
        return damaged("Radiance header without size");
    const QList<QByteArray> parts = head.mid(blank + 2, lineEnd - blank - 2).trimmed().split(' ');
    if (parts.size() != 4)
        return damaged("Radiance size line");
    // Only the standard orientation is read.
    if (parts[0] != "-Y" || parts[2] != "+X")
        return damaged("Radiance orientation");
    bool okH = false, okW = false;
    const qlonglong h = parts[1].toLongLong(&okH);
    const qlonglong w = parts[3].toLongLong(&okW);
    if (!okH || !okW || h <= 0 || w <= 0 || parts[1].startsWith('+') || parts[3].startsWith('+'))
        return damaged("Radiance size");
    return sized(static_cast<uint64_t>(w), static_cast<uint64_t>(h), 12);
}

// PSD and PSB: signature, version, channels, size, depth, colour mode; then the three sections whose lengths
// the reader trusts, each inside the file, and the pixel data's compression and row table.
HeaderCheck checkPsd(QIODevice& file) {
    const int64_t size = file.size();
    const QByteArray h = readAt(file, 0, 26);
    if (h.size() < 26 || !h.startsWith("8BPS"))
        return damaged("no PSD header");
    const uint64_t version = number(h, 4, 2, false);
    const uint64_t channels = number(h, 12, 2, false);
    const uint64_t height = number(h, 14, 4, false);
    const uint64_t width = number(h, 18, 4, false);
    const uint64_t depth = number(h, 22, 2, false);
    const uint64_t mode = number(h, 24, 2, false);
    const uint64_t maxSide = version == 2 ? 300000 : 30000;
    if ((version != 1 && version != 2) || channels < 1 || channels > 56)
        return damaged("PSD version or channels");
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return damaged("PSD size");
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return damaged("PSD depth");
    if (mode > 9 || mode == 5 || mode == 6)
        return damaged("PSD colour mode");
    // Colour mode data, image resources, layer and mask information (its length field is 8 bytes in PSB).
    int64_t at = 26;
    int64_t resourcesAt = 0, resourcesEnd = 0;
    for (int section = 0; section < 3; ++section) {
        const int width8 = section == 2 && version == 2 ? 8 : 4;
        const QByteArray len = readAt(file, at, width8);
        if (len.size() != width8)
            return damaged("PSD cut off");
        const uint64_t n = number(len, 0, width8, false);
        if (n > static_cast<uint64_t>(size) || at + width8 + static_cast<int64_t>(n) > size)
            return damaged("PSD section beyond the file");
        if (section == 1) {
            resourcesAt = at + width8;
            resourcesEnd = resourcesAt + static_cast<int64_t>(n);
        }
        at += width8 + static_cast<int64_t>(n);
    }
    std::vector<std::pair<int64_t, uint8_t>> patches;
    // The image resources must tile their section; an IPTC or Exif resource whose contents do not fit gets
    // an id the reader does not know, so it is skipped.
    {
        const QByteArray res = readAt(file, resourcesAt, resourcesEnd - resourcesAt);
        const int64_t n = res.size();
        int64_t pos = 0;
        while (pos < n) {
            if (pos + 7 > n)
                return damaged("PSD resource cut off");
            const QByteArray sig = res.mid(static_cast<qsizetype>(pos), 4);
            if (sig != "8BIM" && sig != "MeSa" && sig != "8B64" && sig != "PHUT" && sig != "AgHg" &&
                sig != "DCSR")
                return damaged("PSD resource signature");
            const unsigned id = static_cast<unsigned>(number(res, pos + 4, 2, false));
            const int64_t nameBytes = static_cast<uint8_t>(res[static_cast<qsizetype>(pos + 6)]);
            int64_t q = pos + 6 + ((1 + nameBytes + 1) & ~int64_t(1));
            if (q + 4 > n)
                return damaged("PSD resource cut off");
            const int64_t dataBytes = static_cast<int64_t>(number(res, q, 4, false));
            q += 4;
            if (dataBytes > n - q)
                return damaged("PSD resource beyond its section");
            const QByteArray data = res.mid(static_cast<qsizetype>(q), static_cast<qsizetype>(dataBytes));
            bool fits = true;
            if (id == 0x0404) {
                // Every dataset from the first marker on must fit, up to padding.
                int64_t used = data.indexOf('\x1C');
                for (const MP_IptcDataset& d : MP_ReadIptcDatasets(data))
                    used += 5 + d.data.size();
                fits = used < 0 || used >= data.size() ||
                       static_cast<uint8_t>(data[static_cast<qsizetype>(used)]) != 0x1C;
            } else if (id == 0x0422 || id == 0x0423) {
                fits = exifFits(data);
            } else if (id == 0x0409 || id == 0x040C) {
                // A JPEG thumbnail after a 28-byte header, which the reader decodes with the picture.
                fits = data.size() >= 28 &&
                       number(data, 4, 4, false) * number(data, 8, 4, false) <= 4096u * 4096u &&
                       thumbnailFits(data.mid(28));
            }
            if (!fits) {
                patches.emplace_back(resourcesAt + pos + 4, 0xFF);
                patches.emplace_back(resourcesAt + pos + 5, 0xFF);
            }
            pos = q + ((dataBytes + 1) & ~int64_t(1));
        }
    }
    const QByteArray compression = readAt(file, at, 2);
    if (compression.size() != 2)
        return damaged("PSD cut off");
    const uint64_t kind = number(compression, 0, 2, false);
    const uint64_t rowBytes = (width * depth + 7) / 8;
    bool incomplete = false;
    if (kind == 0) {
        incomplete = at + 2 + static_cast<int64_t>(rowBytes * height * channels) > size;
    } else if (kind == 1) {
        // Run-length rows (PackBits): the row table, then each row's runs, which must stay inside the row's
        // bytes and decode to no more than a row.
        const int countBytes = version == 2 ? 4 : 2;
        const uint64_t rows = height * channels;
        const int64_t tableAt = at + 2;
        if (tableAt + static_cast<int64_t>(countBytes * rows) > size)
            return damaged("PSD row table cut off");
        const QByteArray table = readAt(file, tableAt, static_cast<int64_t>(countBytes * rows));
        const int64_t dataAt = tableAt + static_cast<int64_t>(countBytes * rows);
        const QByteArray data = readAt(file, dataAt, size - dataAt);
        int64_t pos = 0;
        for (uint64_t r = 0; r < rows; ++r) {
            const int64_t count =
                static_cast<int64_t>(number(table, static_cast<int64_t>(r) * countBytes, countBytes, false));
            if (count > data.size() - pos)
                return damaged("PSD run-length data beyond the file");
            const int64_t end = pos + count;
            uint64_t out = 0;
            while (pos < end) {
                const int n = static_cast<int8_t>(data[static_cast<qsizetype>(pos++)]);
                if (n >= 0) {
                    if (pos + n + 1 > end)
                        return damaged("PSD run beyond its row");
                    pos += n + 1;
                    out += static_cast<uint64_t>(n) + 1;
                } else if (n != -128) {
                    if (pos + 1 > end)
                        return damaged("PSD run beyond its row");
                    ++pos;
                    out += static_cast<uint64_t>(1 - n);
                }
                if (out > rowBytes)
                    return damaged("PSD row longer than the picture");
            }
        }
    } else {
        return damaged("PSD compression");
    }
    HeaderCheck c = sized(width, height, static_cast<unsigned>(std::max<uint64_t>(1, channels * depth / 8)));
    c.incomplete = incomplete;
    c.patches = std::move(patches);
    return c;
}

// GIF: the logical screen and every image descriptor.
HeaderCheck checkGif(QIODevice& file) {
    const QByteArray all = readAt(file, 0, file.size());
    if (all.size() < 13 || !all.startsWith("GIF"))
        return damaged("no GIF header");
    uint64_t w = number(all, 6, 2, true), h = number(all, 8, 2, true);
    int64_t at = 13;
    const uint8_t flags = static_cast<uint8_t>(all[10]);
    if (flags & 0x80)
        at += 3 * (int64_t(1) << ((flags & 7) + 1));
    const int64_t size = all.size();
    const auto skipBlocks = [&all, size](int64_t p) -> int64_t {
        while (p < size) {
            const int n = static_cast<uint8_t>(all[static_cast<qsizetype>(p)]);
            p += 1 + n;
            if (n == 0)
                return p;
        }
        return -1;
    };
    while (at < size) {
        const uint8_t c = static_cast<uint8_t>(all[static_cast<qsizetype>(at)]);
        if (c == 0x3B)
            break;
        if (c == 0x21) {
            at = skipBlocks(at + 2);
        } else if (c == 0x2C) {
            if (at + 10 > size)
                break;
            w = std::max(w, number(all, at + 1, 2, true) + number(all, at + 5, 2, true));
            h = std::max(h, number(all, at + 3, 2, true) + number(all, at + 7, 2, true));
            const uint8_t f = static_cast<uint8_t>(all[static_cast<qsizetype>(at + 9)]);
            at += 10;
            if (f & 0x80)
                at += 3 * (int64_t(1) << ((f & 7) + 1));
            at = skipBlocks(at + 1);
        } else {
            break;
        }
        if (at < 0)
            break;
    }
    return sized(w, h, 4);
}

// JPEG 2000: the size of the code stream (SIZ), in a bare code stream or in the jp2c box of a JP2 file.
HeaderCheck checkJpeg2000(QIODevice& file) {
    const int64_t size = file.size();
    int64_t at = 0;
    QByteArray head = readAt(file, 0, 12);
    if (head.size() >= 12 && number(head, 4, 4, false) == 0x6A502020) { // 'jP  '
        at = -1;
        int64_t box = 0;
        for (int i = 0; i < 64 && box + 8 <= size; ++i) {
            const QByteArray b = readAt(file, box, 16);
            uint64_t len = number(b, 0, 4, false);
            const uint64_t type = number(b, 4, 4, false);
            int64_t header = 8;
            if (len == 1) {
                len = number(b, 8, 8, false);
                header = 16;
            } else if (len == 0) {
                len = static_cast<uint64_t>(size - box);
            }
            if (len < static_cast<uint64_t>(header) || len > static_cast<uint64_t>(size - box))
                return damaged("JP2 box beyond the file");
            if (type == 0x6A703263) { // 'jp2c'
                at = box + header;
                break;
            }
            box += static_cast<int64_t>(len);
        }
        if (at < 0)
            return damaged("JP2 without code stream");
    }
    const QByteArray siz = readAt(file, at, 42);
    if (siz.size() < 42 || number(siz, 0, 2, false) != 0xFF4F || number(siz, 2, 2, false) != 0xFF51)
        return damaged("JPEG 2000 size marker");
    const uint64_t xs = number(siz, 8, 4, false), ys = number(siz, 12, 4, false);
    const uint64_t xo = number(siz, 16, 4, false), yo = number(siz, 20, 4, false);
    const uint64_t comps = number(siz, 40, 2, false);
    if (xo >= xs || yo >= ys || comps < 1 || comps > 16384)
        return damaged("JPEG 2000 size");
    return sized(xs - xo, ys - yo, static_cast<unsigned>(std::min<uint64_t>(comps, 4) * 2));
}

// Portable any-map and float-map: magic, sizes and sample range; the pixel data that follow must be as long
// as the sizes say (raw forms), or at least one digit and one separator a sample (plain forms), else the
// file is incomplete.
HeaderCheck checkPnm(QIODevice& file) {
    const int64_t size = file.size();
    const QByteArray head = readAt(file, 0, 1024);
    if (head.size() < 3 || head[0] != 'P')
        return damaged("no PNM header");
    const char kind = head[1];
    const bool pfm = kind == 'F' || kind == 'f';
    if (!pfm && (kind < '1' || kind > '6'))
        return damaged("PNM kind");
    const bool bitmapKind = kind == '1' || kind == '4';
    const int fields = bitmapKind ? 2 : 3;
    uint64_t values[3] = {0, 0, 1};
    int64_t pos = 2;
    for (int f = 0; f < fields; ++f) {
        // Before a number the reader passes over whatever is no digit, a comment ('#' up to the end of its
        // line) as a whole; a float map's header holds blanks there (its scale may carry a sign and a point).
        while (pos < head.size()) {
            const char c = head[static_cast<qsizetype>(pos)];
            if (c >= '0' && c <= '9')
                break;
            if (pfm) {
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                    if (f == 2)
                        break;
                    return damaged("PFM header");
                }
            } else if (c == '#') {
                while (pos < head.size() && head[static_cast<qsizetype>(pos)] != '\n')
                    ++pos;
            }
            ++pos;
        }
        const int64_t start = pos;
        if (pfm && f == 2) {
            while (pos < head.size() &&
                   QByteArray("+-.0123456789eE").contains(head[static_cast<qsizetype>(pos)]))
                ++pos;
            if (pos == start)
                return damaged("PFM scale");
            if (pos >= head.size())
                return damaged("PNM header cut off");
            ++pos; // the one blank before the data
            continue;
        }
        uint64_t v = 0;
        while (pos < head.size() && head[static_cast<qsizetype>(pos)] >= '0' &&
               head[static_cast<qsizetype>(pos)] <= '9') {
            v = v * 10 + static_cast<uint64_t>(head[static_cast<qsizetype>(pos)] - '0');
            if (v > 0x7FFFFFFFu) // the reader's number is an int
                return damaged("PNM size");
            ++pos;
        }
        if (pos == start || pos >= head.size())
            return damaged("PNM header cut off");
        values[f] = v;
        // The reader takes the character after a number as its end, whatever it is (after the last number:
        // the one blank before the data).
        ++pos;
    }
    const uint64_t w = values[0], h = values[1], maxval = values[2];
    if (!pfm && !bitmapKind && (maxval < 1 || maxval > 65535))
        return damaged("PNM sample range");
    const uint64_t channels = kind == '3' || kind == '6' || kind == 'F' ? 3 : 1;
    const uint64_t sampleBytes = pfm ? 4 : maxval > 255 ? 2 : 1;
    HeaderCheck c = sized(w, h, static_cast<unsigned>(channels * sampleBytes));
    if (c.verdict != Header::Fits)
        return c;
    const uint64_t samples = w * h * channels;
    uint64_t needed = 0;
    if (kind == '4')
        needed = (w + 7) / 8 * h;
    else if (kind == '5' || kind == '6' || pfm)
        needed = samples * sampleBytes;
    else if (kind == '1')
        needed = samples;
    else
        needed = 2 * samples - 1;
    c.incomplete = static_cast<uint64_t>(std::max<int64_t>(0, size - pos)) < needed;
    return c;
}

// WebP: an EXIF chunk whose directories do not fit is renamed, so the library passes it by, and the
// extended header's Exif flag is cleared. The size comes from the library's header-only load.
HeaderCheck checkWebp(QIODevice& file) {
    HeaderCheck c;
    const int64_t size = file.size();
    const QByteArray head = readAt(file, 0, 12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WEBP")
        return c;
    int64_t pos = 12;
    int64_t vp8x = -1;
    for (int chunks = 0; chunks < 4096 && pos + 8 <= size; ++chunks) {
        const QByteArray h = readAt(file, pos, 8);
        if (h.size() != 8)
            break;
        const int64_t len = static_cast<int64_t>(number(h, 4, 4, true));
        if (h.startsWith("VP8X"))
            vp8x = pos;
        if (h.startsWith("EXIF")) {
            QByteArray data = readAt(file, pos + 8, std::min<int64_t>(len, size - pos - 8));
            if (data.startsWith(QByteArray("Exif\0\0", 6)))
                data = data.mid(6);
            if (!exifFits(data)) {
                c.patches.emplace_back(pos, 'X');
                if (vp8x >= 0) {
                    const QByteArray flags = readAt(file, vp8x + 8, 1);
                    if (flags.size() == 1)
                        c.patches.emplace_back(vp8x + 8, static_cast<uint8_t>(flags[0]) & ~0x08u);
                }
                c.exifDropped = true;
            }
        }
        pos += 8 + len + (len & 1);
    }
    return c;
}

// Whether an OpenEXR attribute's value, `value` (its declared bytes), is read by the library as exactly those
// bytes. The library reads an attribute of a type it knows by that type's own grammar, whatever size the
// attribute declares, and an attribute of any other type as its declared bytes.
bool exrValueFits(const QByteArray& type, const QByteArray& value) {
    const int64_t n = value.size();
    static const struct {
        const char* type;
        int64_t bytes;
    } kFixed[] = {{"box2i", 16},      {"box2f", 16},          {"v2i", 8},         {"v2f", 8},
                  {"v2d", 16},        {"v3i", 12},            {"v3f", 12},        {"v3d", 24},
                  {"int", 4},         {"float", 4},           {"double", 8},      {"rational", 8},
                  {"compression", 1}, {"lineOrder", 1},       {"envmap", 1},      {"deepImageState", 1},
                  {"keycode", 28},    {"chromaticities", 32}, {"timecode", 8},    {"m33f", 36},
                  {"m33d", 72},       {"m44f", 64},           {"m44d", 128},      {"tiledesc", 9}};
    for (const auto& f : kFixed)
        if (type == f.type)
            return n == f.bytes;
    if (type == "chlist") {
        // Channels, each a name up to 255 bytes with its end, a pixel type, a linear flag, three reserved
        // bytes and two sampling rates; then an empty name.
        int64_t pos = 0;
        for (;;) {
            const int64_t end = value.indexOf('\0', static_cast<qsizetype>(pos));
            if (end < 0 || end - pos > 255)
                return false;
            if (end == pos)
                return end + 1 == n;
            pos = end + 1 + 16;
            if (pos > n)
                return false;
        }
    }
    if (type == "stringvector") {
        // Strings, each a length and that many bytes, up to the declared size.
        int64_t pos = 0;
        while (pos < n) {
            if (pos + 4 > n)
                return false;
            const int64_t length = static_cast<int32_t>(number(value, pos, 4, true));
            pos += 4;
            if (length < 0 || length > n - pos)
                return false;
            pos += length;
        }
        return true;
    }
    if (type == "floatvector")
        return n % 4 == 0;
    if (type == "preview") {
        // Width and height, then four bytes a pixel.
        return n >= 8 && number(value, 0, 4, true) * number(value, 4, 4, true) * 4 == static_cast<uint64_t>(n - 8);
    }
    return true; // a string, or a type read as its declared bytes
}

// Lines in one chunk of a scan-line OpenEXR file, by compression; 0 for a compression the library does not
// know.
uint64_t exrLinesPerChunk(uint64_t compression) {
    static const uint64_t kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression < sizeof(kLines) / sizeof(kLines[0]) ? kLines[compression] : 0;
}

// The tiles of a tiled OpenEXR picture of w x h, over all its levels, or more than `most` (then `most` + 1).
uint64_t exrTiles(uint64_t w, uint64_t h, uint64_t tileW, uint64_t tileH, unsigned levelMode, bool roundUp,
                  uint64_t most) {
    const auto levels = [roundUp](uint64_t size) {
        // floor or ceiling of log2(size), plus one
        unsigned l = 0;
        while ((uint64_t(1) << (l + 1)) <= size)
            ++l;
        if (roundUp && (uint64_t(1) << l) < size)
            ++l;
        return l + 1;
    };
    const auto levelSize = [roundUp](uint64_t size, unsigned l) {
        const uint64_t s = roundUp ? (size + (uint64_t(1) << l) - 1) >> l : size >> l;
        return std::max<uint64_t>(1, s);
    };
    const auto across = [](uint64_t size, uint64_t tile) { return (size + tile - 1) / tile; };
    uint64_t tiles = 0;
    if (levelMode == 0)
        return std::min(most + 1, across(w, tileW) * across(h, tileH));
    if (levelMode == 1) {
        const unsigned n = levels(std::max(w, h));
        for (unsigned l = 0; l < n && tiles <= most; ++l)
            tiles += across(levelSize(w, l), tileW) * across(levelSize(h, l), tileH);
        return std::min(most + 1, tiles);
    }
    const unsigned nx = levels(w), ny = levels(h);
    for (unsigned ly = 0; ly < ny && tiles <= most; ++ly)
        for (unsigned lx = 0; lx < nx && tiles <= most; ++lx)
            tiles += across(levelSize(w, lx), tileW) * across(levelSize(h, ly), tileH);
    return std::min(most + 1, tiles);
}

// OpenEXR (one part): magic and version, then the header's attributes (name, type, size, value) up to the
// empty name. Each name comes once; each value of a type the library knows must take exactly its declared
// size (exrValueFits), else the library reads on into what follows as further attributes; the header must end
// inside the file, with a data window of positive size; and the table of chunk offsets after it (one for each
// block of lines, or for each tile of every level), which the library allocates from the header's sizes and
// reads before any pixel, must lie inside the file too.
HeaderCheck checkExr(QIODevice& file) {
    const int64_t size = file.size();
    const QByteArray head = readAt(file, 0, std::min<int64_t>(size, 1 << 20));
    if (head.size() < 8 || number(head, 0, 4, true) != 20000630u)
        return damaged("no OpenEXR header");
    const uint64_t version = number(head, 4, 4, true);
    if (version & 0x1000u) // multi-part files
        return damaged("OpenEXR multi-part");
    const bool tiled = (version & 0x200u) != 0;
    int64_t pos = 8;
    const auto text = [&head, &pos]() -> QByteArray {
        const int end = head.indexOf('\0', static_cast<qsizetype>(pos));
        if (end < 0 || end - pos > 255)
            return QByteArray("\x01");
        const QByteArray t = head.mid(static_cast<qsizetype>(pos), static_cast<qsizetype>(end - pos));
        pos = end + 1;
        return t;
    };
    bool window = false;
    uint64_t w = 0, h = 0;
    uint64_t compression = 3; // the library's default
    QByteArray tiles;
    std::set<QByteArray> names;
    bool ended = false;
    for (int attributes = 0; attributes < 1024 && !ended; ++attributes) {
        const QByteArray name = text();
        if (name == "\x01")
            return damaged("OpenEXR header cut off");
        ended = name.isEmpty();
        if (ended)
            break;
        const QByteArray type = text();
        if (type == "\x01" || pos + 4 > head.size())
            return damaged("OpenEXR header cut off");
        const int64_t bytes = static_cast<int32_t>(number(head, pos, 4, true));
        pos += 4;
        if (bytes < 0 || bytes > head.size() - pos)
            return damaged("OpenEXR attribute beyond the header");
        if (!names.insert(name).second)
            return damaged("OpenEXR attribute repeated");
        const QByteArray value = head.mid(static_cast<qsizetype>(pos), static_cast<qsizetype>(bytes));
        if (!exrValueFits(type, value))
            return damaged("OpenEXR attribute longer or shorter than its size");
        if (name == "dataWindow") {
            if (type != "box2i")
                return damaged("OpenEXR data window");
            const int64_t x0 = static_cast<int32_t>(number(value, 0, 4, true));
            const int64_t y0 = static_cast<int32_t>(number(value, 4, 4, true));
            const int64_t x1 = static_cast<int32_t>(number(value, 8, 4, true));
            const int64_t y1 = static_cast<int32_t>(number(value, 12, 4, true));
            if (x1 < x0 || y1 < y0)
                return damaged("OpenEXR data window");
            w = static_cast<uint64_t>(x1 - x0 + 1);
            h = static_cast<uint64_t>(y1 - y0 + 1);
            window = true;
        } else if (name == "compression" && type == "compression") {
            compression = number(value, 0, 1, true);
        } else if (name == "tiles" && type == "tiledesc") {
            tiles = value;
        }
        pos += bytes;
    }
    if (!ended)
        return damaged("OpenEXR header");
    if (!window)
        return damaged("OpenEXR without data window");
    // The offset table: eight bytes a chunk, all inside the file.
    const uint64_t room = static_cast<uint64_t>(size - pos) / 8;
    uint64_t chunks = 0;
    if (tiled) {
        if (tiles.size() != 9)
            return damaged("OpenEXR tiles");
        const uint64_t tileW = number(tiles, 0, 4, true), tileH = number(tiles, 4, 4, true);
        const unsigned mode = static_cast<uint8_t>(tiles[8]);
        if (tileW < 1 || tileH < 1 || tileW > 0x7FFFFFFFu || tileH > 0x7FFFFFFFu || (mode & 0x0F) > 2 ||
            (mode >> 4) > 1)
            return damaged("OpenEXR tiles");
        chunks = exrTiles(w, h, tileW, tileH, mode & 0x0F, (mode >> 4) == 1, room);
    } else {
        const uint64_t lines = exrLinesPerChunk(compression);
        if (lines == 0)
            return damaged("OpenEXR compression");
        chunks = (h + lines - 1) / lines;
    }
    if (chunks > room)
        return damaged("OpenEXR offset table beyond the file");
    return sized(w, h, 16);
}

// Targa: the 18-byte header; the pixel data start after the picture's identification and its colour map,
// and must start inside the file (before its footer): the reader sizes its buffers from what lies between.
HeaderCheck checkTarga(QIODevice& file) {
    const int64_t size = file.size();
    const QByteArray h = readAt(file, 0, 18);
    if (h.size() < 18)
        return damaged("no Targa header");
    const unsigned mapType = static_cast<uint8_t>(h[1]);
    const unsigned kind = static_cast<uint8_t>(h[2]);
    const uint64_t mapLength = number(h, 5, 2, true);
    const unsigned mapBits = static_cast<uint8_t>(h[7]);
    const uint64_t w = number(h, 12, 2, true), height = number(h, 14, 2, true);
    const unsigned bits = static_cast<uint8_t>(h[16]);
    if (mapType > 1 || (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32))
        return damaged("Targa colour map");
    if (kind != 1 && kind != 2 && kind != 3 && kind != 9 && kind != 10 && kind != 11)
        return damaged("Targa kind");
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return damaged("Targa depth");
    int64_t end = size;
    if (size >= 18 + 26 && readAt(file, size - 18, 18) == QByteArray("TRUEVISION-XFILE.\0", 18))
        end -= 26;
    const int64_t dataAt = 18 + static_cast<uint8_t>(h[0]) +
                           (mapType == 1 ? static_cast<int64_t>(mapLength * ((mapBits + 7) / 8)) : 0);
    if (dataAt >= end)
        return damaged("Targa without pixel data");
    return sized(w, height, 4);
}

// PCX: the 128-byte header; the bytes a line holds must cover the picture's width (the reader trusts both).
HeaderCheck checkPcx(QIODevice& file) {
    const QByteArray h = readAt(file, 0, 128);
    if (h.size() < 128 || static_cast<uint8_t>(h[0]) != 0x0A)
        return damaged("no PCX header");
    const unsigned encoding = static_cast<uint8_t>(h[2]);
    const unsigned bpp = static_cast<uint8_t>(h[3]);
    const unsigned planes = static_cast<uint8_t>(h[65]);
    const int64_t xmin = static_cast<int64_t>(number(h, 4, 2, true)),
                  ymin = static_cast<int64_t>(number(h, 6, 2, true));
    const int64_t xmax = static_cast<int64_t>(number(h, 8, 2, true)),
                  ymax = static_cast<int64_t>(number(h, 10, 2, true));
    const uint64_t lineBytes = number(h, 66, 2, true);
    const bool known = (planes == 1 && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8)) ||
                       (bpp == 1 && planes == 4) || (bpp == 8 && (planes == 3 || planes == 4));
    if (encoding > 1 || !known)
        return damaged("PCX depth");
    if (xmax < xmin || ymax < ymin)
        return damaged("PCX size");
    const uint64_t w = static_cast<uint64_t>(xmax - xmin + 1), hgt = static_cast<uint64_t>(ymax - ymin + 1);
    const uint64_t needed = (w * bpp + 7) / 8;
    if (lineBytes < needed || lineBytes > needed + 16)
        return damaged("PCX line length");
    return sized(w, hgt, 4);
}

// Photo CD: the image pack's signature; the base picture (768 x 512) lies at a fixed offset, and a file that
// ends before it is incomplete (the reader fills the rest).
HeaderCheck checkPcd(QIODevice& file) {
    if (readAt(file, 0x800, 7) != "PCD_IPI")
        return damaged("no Photo CD header");
    HeaderCheck c = sized(768, 512, 3);
    c.incomplete = file.size() < 0x30000 + 768 * 512 * 3 / 2;
    return c;
}

// PNG: every chunk before the picture data inside the file. The reader allocates what a chunk claims before it
// reads it, so one text chunk that claims 2 GB in a file of a few hundred bytes took seconds and gigabytes to
// come back as unreadable. Picture data cut off are left to the reader, which refuses the file.
HeaderCheck checkPng(QIODevice& file) {
    HeaderCheck c;
    const int64_t size = file.size();
    if (readAt(file, 0, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return c;
    int64_t pos = 8;
    for (int chunks = 0; chunks < 65536 && pos + 8 <= size; ++chunks) {
        const QByteArray h = readAt(file, pos, 8);
        if (h.size() != 8)
            break;
        const int64_t len = static_cast<int64_t>(number(h, 0, 4, false));
        const QByteArray type = h.mid(4, 4);
        if (type == "IEND")
            break;
        if (pos + 12 + len > size) {
            if (type != "IDAT")
                return damaged("PNG chunk runs past the end of the file");
            break;
        }
        pos += 12 + len;
    }
    return c;
}

// A TIFF: the sizes by which the library's reader copies the samples must agree with one another
// (MP_TiffLayoutProblem), and what it allocates besides the picture, its thumbnail (decoded with every load,
// also one without pixels) and the buffer of a tile, must be no larger than a picture the engine loads. The
// picture's own size comes from the library's header read.
HeaderCheck checkTiff(QIODevice& file) {
    MP_TiffBlock withPixels, withoutPixels;
    if (const char* problem = MP_TiffLayoutProblem(file, &withPixels, &withoutPixels))
        return damaged(problem);
    HeaderCheck c;
    for (const MP_TiffBlock* block : {&withoutPixels, &withPixels}) {
        if (block->width > 0 && !pictureLoads(block->width, block->height, block->bytesPerPixel)) {
            c.verdict = Header::TooLarge;
            c.width = block->width;
            c.height = block->height;
            c.decodedWithoutPixels = block == &withoutPixels;
            break;
        }
    }
    return c;
}

// The format's own header check before the library sees the file; Unknown where the library's header-only
// load gives the size.
HeaderCheck checkHeader(FREE_IMAGE_FORMAT fif, QIODevice& file) {
    switch (fif) {
    case FIF_HDR:
        return checkHdr(file);
    case FIF_PSD:
        return checkPsd(file);
    case FIF_GIF:
        return checkGif(file);
    case FIF_J2K:
    case FIF_JP2:
        return checkJpeg2000(file);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PFM:
        return checkPnm(file);
    case FIF_PNG:
        return checkPng(file);
    case FIF_WEBP:
        return checkWebp(file);
    case FIF_EXR:
        return checkExr(file);
    case FIF_PCX:
        return checkPcx(file);
    case FIF_PCD:
        return checkPcd(file);
    case FIF_TARGA:
        return checkTarga(file);
    case FIF_TIFF:
        return checkTiff(file);
    default:
        return HeaderCheck();
    }
}

// Whether the library's reading of a picture without its pixels grows with the size the header names, so that
// such a read, too, is bounded by the largest picture: an OpenEXR file's table of chunk offsets (one per block
// of lines, or per tile) is allocated and read from the header's sizes, and the readers without a header-only
// road (GIF, JPEG 2000) decode the whole picture.
bool headerReadGrows(FREE_IMAGE_FORMAT fif) {
    return fif == FIF_EXR || !FreeImage_FIFSupportsNoPixels(fif);
}

// How many bytes of the file the library may read to decode a picture of this size: four times the decoded
// picture (no coding of a picture takes more, compressed or not) and room for the metadata around it.
int64_t decodeReadLimit(uint64_t width, uint64_t height, unsigned bytesPerPixel) {
    constexpr uint64_t kMetadataBytes = 256u << 20;
    return static_cast<int64_t>(4 * width * height * std::max(4u, bytesPerPixel) + kMetadataBytes);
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
std::atomic<void (*)(void*)> g_checkedHook{nullptr};
std::atomic<void*> g_checkedContext{nullptr};
} // namespace

void MP_LoadSetCheckedHook(void (*hook)(void* context), void* context) {
    g_checkedContext = context;
    g_checkedHook = hook;
}

void MP_LoadLimitPixels(uint64_t pixels) {
    g_pixelLimit = pixels == 0 || pixels > kMaxPixels ? kMaxPixels : pixels;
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

bool MP_FindTiffIptc(QIODevice& file, MP_TiffIptc* entry) {
    const int64_t size = file.size();
    constexpr unsigned kIptcTag = 33723;
    const QByteArray head = readAt(file, 0, 16);
    if (head.size() < 8)
        return false;
    const bool little = head.startsWith("II");
    if (!little && !head.startsWith("MM"))
        return false;
    const uint64_t version = number(head, 2, 2, little);
    const bool big = version == 43;
    if (version != 42 && !(big && head.size() >= 16))
        return false;
    const int offsetBytes = big ? 8 : 4;
    const int64_t ifd = static_cast<int64_t>(number(head, big ? 8 : 4, offsetBytes, little));
    const int entryCountBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    if (ifd < 0 || ifd > size - entryCountBytes)
        return false;
    const uint64_t entries = number(readAt(file, ifd, entryCountBytes), 0, entryCountBytes, little);
    if (entries == 0 || entries > 65535)
        return false;
    const QByteArray table = readAt(file, ifd + entryCountBytes, static_cast<int64_t>(entries) * entryBytes);
    for (int64_t i = 0; i < static_cast<int64_t>(entries) && (i + 1) * entryBytes <= table.size(); ++i) {
        const int64_t e = i * entryBytes;
        if (number(table, e, 2, little) != kIptcTag)
            continue;
        const uint64_t count = number(table, e + 4, offsetBytes, little);
        if (count == 0)
            return false; // the library skips it
        MP_TiffIptc found;
        found.countAt = ifd + entryCountBytes + e + 4;
        found.countWidth = offsetBytes;
        const int unit = typeSize(static_cast<unsigned>(number(table, e + 2, 2, little)));
        if (unit != 0 && count <= static_cast<uint64_t>(size) &&
            count * unit <= static_cast<uint64_t>(size)) {
            const int64_t bytes = static_cast<int64_t>(count) * unit;
            const int64_t at =
                bytes <= offsetBytes
                    ? found.countAt + offsetBytes
                    : static_cast<int64_t>(number(table, e + 4 + offsetBytes, offsetBytes, little));
            if (at >= 0 && at <= size - bytes) {
                found.blockAt = at;
                found.blockBytes = bytes;
            }
        }
        if (entry)
            *entry = found;
        return true;
    }
    return false;
}

std::vector<MP_IptcDataset> MP_ReadIptcDatasets(const QByteArray& block) {
    std::vector<MP_IptcDataset> out;
    const int64_t len = block.size();
    int64_t pos = block.indexOf('\x1C');
    if (pos < 0)
        return out;
    while (pos < len && static_cast<uint8_t>(block[static_cast<qsizetype>(pos)]) == 0x1C) {
        if (pos + 5 > len)
            break;
        const uint64_t declared = number(block, pos + 3, 2, false);
        if (declared & 0x8000u) // extended length form
            break;
        if (pos + 5 + static_cast<int64_t>(declared) > len)
            break;
        MP_IptcDataset d;
        d.record = static_cast<uint8_t>(block[static_cast<qsizetype>(pos + 1)]);
        d.tag = static_cast<uint8_t>(block[static_cast<qsizetype>(pos + 2)]);
        d.data = block.mid(static_cast<qsizetype>(pos + 5), static_cast<qsizetype>(declared));
        out.push_back(std::move(d));
        pos += 5 + static_cast<int64_t>(declared);
    }
    return out;
}

std::vector<MP_ByteRange> MP_FindBadExifSegments(QIODevice& file) {
    std::vector<MP_ByteRange> bad;
    const int64_t size = file.size();
    const QByteArray soi = readAt(file, 0, 2);
    if (soi.size() != 2 || number(soi, 0, 2, false) != 0xFFD8)
        return bad;
    int64_t at = 2;
    for (int segments = 0; segments < 4096 && at + 4 <= size; ++segments) {
        const QByteArray m = readAt(file, at, 4);
        if (m.size() != 4 || static_cast<uint8_t>(m[0]) != 0xFF)
            break;
        const unsigned marker = static_cast<uint8_t>(m[1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan data or the end: no more metadata segments
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const int64_t length = static_cast<int64_t>(number(m, 2, 2, false));
        if (length < 2 || at + 2 + length > size)
            break;
        if (marker == 0xE1 && length >= 8) {
            const QByteArray segment = readAt(file, at + 4, length - 2);
            if (segment.startsWith(QByteArray("Exif\0\0", 6)) && !exifFits(segment.mid(6)))
                bad.push_back({at, 2 + length});
        }
        at += 2 + length;
    }
    return bad;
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

FREE_IMAGE_FORMAT MP_PictureFileType(int fd, const char* name, bool* byContent) {
    if (byContent)
        *byContent = false;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FIF_UNKNOWN;
    Snapshot bytes(fd, static_cast<int64_t>(st.st_size));
    FileView view;
    view.bytes = &bytes;
    FreeImageIO io = viewIO();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromHandle(&io, &view, 0);
    if (fif != FIF_UNKNOWN) {
        if (byContent)
            *byContent = true;
        return fif;
    }
    return name ? FreeImage_GetFIFFromFilename(name) : FIF_UNKNOWN;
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

FIBITMAP* MP_LoadBitmapFromFile(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags, MP_LoadReport* report) {
    MP_LoadReport local;
    MP_LoadReport& r = report ? *report : local;
    r = MP_LoadReport();
    listenToLibrary();
    const char* path = name ? name : "";

    const auto refuse = [&r, path](MP_LoadOutcome outcome, const char* reason) -> FIBITMAP* {
        r.outcome = outcome;
        r.reason = reason;
        if (outcome == MP_LoadTooLarge)
            MP_Console("Picture too large: %s (%u x %u)\n", path, r.width, r.height);
        else
            MP_Console("File refused: %s (%s)\n", path, reason);
        return nullptr;
    };

    if (!MP_LoadFormatAllowed(fif))
        return refuse(MP_LoadRefused, formatName(fif));
    // Only a regular file is read; its size as it is now bounds every read.
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;

    // Every read below, the checks' and the library's, goes through this one snapshot of the file.
    Snapshot bytes(fd, static_cast<int64_t>(st.st_size));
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
    if (header.verdict == Header::Damaged)
        return refuse(MP_LoadRefused, header.reason);
    if (header.verdict == Header::TooLarge &&
        (!headerOnly || headerReadGrows(fif) || header.decodedWithoutPixels))
        return refuse(MP_LoadTooLarge, "size");

    view.patches = header.patches;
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

    FIBITMAP* bitmap = nullptr;
    unsigned bytesPerPixel = header.bytesPerPixel;
    if (!headerOnly && header.verdict == Header::Unknown) {
        // The size from the header alone, before any pixel is decoded.
        if (!FreeImage_FIFSupportsNoPixels(fif))
            return refuse(MP_LoadRefused, formatName(fif));
        FIBITMAP* head = FreeImage_LoadFromHandle(fif, &io, &view, flags | FIF_LOAD_NOPIXELS);
        if (!head) {
            // What cannot give its size is not decoded.
            if (t_libraryMessages != messagesBefore) {
                r.damaged = true;
                MP_Console("Damaged or incomplete file: %s\n", path);
            }
            return nullptr;
        }
        r.width = FreeImage_GetWidth(head);
        r.height = FreeImage_GetHeight(head);
        bytesPerPixel = std::max(1u, FreeImage_GetBPP(head) / 8);
        FreeImage_Unload(head);
        if (!pictureLoads(r.width, r.height, bytesPerPixel))
            return refuse(MP_LoadTooLarge, "size");
        view.pos = 0;
    }
    if (!headerOnly && r.width > 0 && r.height > 0)
        bytes.setLimit(bytes.kept() + decodeReadLimit(r.width, r.height, bytesPerPixel));
    if (void (*hook)(void*) = g_checkedHook.load())
        hook(g_checkedContext.load());
    bitmap = FreeImage_LoadFromHandle(fif, &io, &view, flags);
    if (bytes.overLimit()) {
        // The library read far more than any coding of a picture of this size takes.
        if (bitmap)
            FreeImage_Unload(bitmap);
        return refuse(MP_LoadTooLarge, "file size");
    }

    // A float map stores its bottom row first, but the library reads the first stored row into its top scan
    // line and so hands the picture back upside down: the rows are turned over here.
    if (bitmap && fif == FIF_PFM && !headerOnly && !FreeImage_FlipVertical(bitmap)) {
        FreeImage_Unload(bitmap);
        return refuse(MP_LoadRefused, "row order");
    }

    if (bitmap && clearIptc && !iptcBlock.isEmpty())
        attachIptc(bitmap, MP_ReadIptcDatasets(iptcBlock));

    if (bitmap && !headerOnly) {
        const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
        if (type == FIT_INT16 || type == FIT_INT32 || type == FIT_UINT32) {
            FIBITMAP* converted = FreeImage_ConvertToType(bitmap, FIT_FLOAT, FALSE);
            if (converted)
                FreeImage_CloneMetadata(converted, bitmap);
            FreeImage_Unload(bitmap);
            bitmap = converted;
            if (!bitmap)
                return refuse(MP_LoadRefused, "sample type");
        } else if (type == FIT_DOUBLE || type == FIT_COMPLEX) {
            FreeImage_Unload(bitmap);
            return refuse(MP_LoadRefused, "sample type");
        }
    }

    if (t_libraryMessages != messagesBefore || header.incomplete) {
        r.damaged = true;
        MP_Console("Damaged or incomplete file: %s\n", path);
    }
    if (bitmap) {
        r.outcome = MP_LoadOk;
        if (r.width == 0) {
            r.width = FreeImage_GetWidth(bitmap);
            r.height = FreeImage_GetHeight(bitmap);
        }
    }
    return bitmap;
}
