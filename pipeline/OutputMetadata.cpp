/*
 * Fits the metadata of a picture to the output it goes with. One path edits the Exif and XMP tags
 * held by a FreeImage bitmap, so that orientation, resolution and size match the written image;
 * pngExifChunk then packs the bitmap's current Exif block, which is the edited one if
 * adaptCopiedMetadata ran before. The other path, amendTiff, works on a finished TIFF inside an
 * open OutputFile: it appends an Exif directory, lets libtiff rewrite the first directory with the
 * IPTC bytes it is given, then patches that entry. The order there matters, because each step
 * relies on offsets the step before fixed.
 */
#include "pipeline/OutputMetadata.h"

#include "pipeline/OutputFile.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// --- the Exif TIFF structure ---------------------------------------------------------------------------

// Bytes of one value of a TIFF field type; 0 for a type this reader does not know.
std::size_t typeBytes(unsigned type) {
    // A 0 makes readDirectory list the entry as not valid and makes exifDirectory skip the field,
    // so a type added here must have its true width.
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Reads and changes numbers of either byte order inside a QByteArray it refers to but does not
// own. The accessors check no bounds: call fits() first. Places are kept as offsets, not pointers,
// because data() may move the bytes when the array is shared.
class TiffBytes {
  public:
    TiffBytes(QByteArray& bytes, bool little) : b_(bytes), little_(little) {}
    std::size_t size() const { return std::size_t(b_.size()); }
    // The subtraction comes after at <= size(), so it cannot wrap, while at + n could. With 100
    // bytes, 4 at 96 fit and 5 do not.
    bool fits(uint64_t at, uint64_t n) const { return at <= size() && n <= size() - at; }
    unsigned u16(std::size_t at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(b_.constData()) + at;
        return little_ ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] << 8 | p[1]);
    }
    uint32_t u32(std::size_t at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(b_.constData()) + at;
        return little_ ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                       : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    void put16(std::size_t at, unsigned v) {
        char* p = b_.data() + at;
        p[little_ ? 0 : 1] = char(v & 0xFF);
        p[little_ ? 1 : 0] = char((v >> 8) & 0xFF);
    }
    void put32(std::size_t at, uint32_t v) {
        char* p = b_.data() + at;
        for (int i = 0; i < 4; ++i)
            p[little_ ? i : 3 - i] = char((v >> (8 * i)) & 0xFF);
    }

  private:
    QByteArray& b_;
    bool little_;
};

// One 12-byte directory entry, described by offsets so that its values can be overwritten in
// place. Look at valid before using valueAt.
struct Entry {
    unsigned tag;
    unsigned type;
    uint32_t count;
    std::size_t field;   // where the entry's value field lies
    std::size_t valueAt; // where its values lie (the field itself for values of up to 4 bytes)
    bool valid;          // the values lie inside the structure
};

// The entries of the directory at `at`, or false when the directory does not fit. `end` grows to the end of
// the directory and of every value it holds outside its entries.
bool readDirectory(const TiffBytes& t, std::size_t at, std::vector<Entry>& entries, std::size_t& next,
                   std::size_t& end) {
    // Cleared first because a caller reuses one vector for several directories. On false the list
    // is empty, and next and end are as they were.
    entries.clear();
    if (!t.fits(at, 2))
        return false;
    const unsigned count = t.u16(at);
    // The count, 12 bytes per entry and the 4-byte link to the next directory must lie inside: 3
    // entries take 2 + 36 + 4 = 42 bytes.
    if (!t.fits(at + 2, uint64_t(count) * 12 + 4))
        return false;
    end = std::max(end, at + 2 + std::size_t(count) * 12 + 4);
    // This is the place of the link, not its value, so that the caller can both read the link and
    // clear it.
    next = at + 2 + std::size_t(count) * 12;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t e = at + 2 + std::size_t(i) * 12;
        Entry entry{t.u16(e), t.u16(e + 2), t.u32(e + 4), e + 8, e + 8, false};
        // The product needs 64 bits: 8 bytes times a large 32-bit count would wrap to a small
        // number and pass the check below.
        const uint64_t bytes = uint64_t(typeBytes(entry.type)) * entry.count;
        if (typeBytes(entry.type) != 0) {
            // Two SHORTs take 4 bytes and lie in the field itself; one RATIONAL takes 8, so the
            // field holds the offset of its value.
            if (bytes <= 4) {
                entry.valid = true;
            } else {
                entry.valueAt = t.u32(e + 8);
                entry.valid = t.fits(entry.valueAt, bytes);
                if (entry.valid)
                    end = std::max<std::size_t>(end, entry.valueAt + std::size_t(bytes));
            }
        }
        // An entry whose values lie outside is still listed, with valid false, so one bad entry
        // does not cost the rest of the directory.
        entries.push_back(entry);
    }
    return true;
}

// Overwrites the first value in the type it already has, so nothing in the structure moves. A
// SHORT is capped: 70000 becomes 65535. An entry of another type stays as it is.
void setShortOrLong(TiffBytes& t, const Entry& e, uint32_t value) {
    if (!e.valid || e.count < 1)
        return;
    if (e.type == 3)
        t.put16(e.valueAt, std::min<uint32_t>(value, 65535));
    else if (e.type == 4)
        t.put32(e.valueAt, value);
}

// --- FreeImage tags ------------------------------------------------------------------------------------

QByteArray tagBytes(FITAG* tag) {
    // The bytes are copied, so the result stays good after the tag is replaced or deleted. A tag
    // without a value gives an empty array.
    const auto* value = static_cast<const char*>(FreeImage_GetTagValue(tag));
    const DWORD length = FreeImage_GetTagLength(tag);
    return value && length > 0 ? QByteArray(value, int(length)) : QByteArray();
}

// Cuts at the first NUL, since the length of an ASCII tag counts the terminator, which must not
// end up inside an IPTC dataset or the XMP text.
QByteArray asciiOf(FITAG* tag) {
    QByteArray text = tagBytes(tag);
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// Null for a null bitmap or a missing key. The tag found belongs to the bitmap: do not delete it,
// and do not use it after that metadata is replaced.
FITAG* findTag(FREE_IMAGE_MDMODEL model, FIBITMAP* bitmap, const char* key) {
    FITAG* tag = nullptr;
    return bitmap && FreeImage_GetMetadata(model, bitmap, key, &tag) ? tag : nullptr;
}

// Replaces the bitmap's raw Exif block. Type, length and count have to be set before the value,
// because FreeImage uses them to check and copy it. The bitmap keeps its own copy of the tag, so
// this one is deleted here.
void setRawExif(FIBITMAP* bitmap, const QByteArray& block) {
    FITAG* tag = FreeImage_CreateTag();
    if (!tag)
        return;
    FreeImage_SetTagKey(tag, "ExifRaw");
    FreeImage_SetTagType(tag, FIDT_BYTE);
    FreeImage_SetTagLength(tag, DWORD(block.size()));
    FreeImage_SetTagCount(tag, DWORD(block.size()));
    FreeImage_SetTagValue(tag, block.constData());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", tag);
    FreeImage_DeleteTag(tag);
}

// The length is given because a plain C string would end at the first NUL and leave 4 bytes of the
// 6.
const QByteArray kExifHeader("Exif\0\0", 6);

// IPTC datasets without a number of their own in a bitmap (the program tags are written by key).
int datasetOfKey(const char* key) {
    // The result packs record and dataset as iptcBlock takes them apart: 0x241 is record 2,
    // dataset 0x41 = 65. -1 makes the caller skip the tag.
    if (!key)
        return -1;
    if (std::strcmp(key, "OriginatingProgram") == 0)
        return 0x241;
    if (std::strcmp(key, "ProgramVersion") == 0)
        return 0x246;
    return -1;
}

// Writes a 5-byte head, then the value, with the length high byte first whatever the host's order.
// Three bytes for dataset 2:25 give 1C 02 19 00 03 and the three bytes.
void appendDataset(QByteArray& out, int record, int dataset, const QByteArray& value) {
    if (value.size() > 0x7FFF)
        return; // the standard length form ends there; a longer value is not carried
    out.append(char(0x1C));
    out.append(char(record));
    out.append(char(dataset));
    out.append(char((value.size() >> 8) & 0xFF));
    out.append(char(value.size() & 0xFF));
    out.append(value);
}

// --- libtiff on the open output ------------------------------------------------------------------------

struct TiffSession {
    OutputFile* out;
    bool error = false;
};

tmsize_t tiffRead(thandle_t h, void* buf, tmsize_t size) {
    return tmsize_t(static_cast<TiffSession*>(h)->out->read(buf, std::size_t(size)));
}
// OutputFile reports a write as done or failed, with no partial count, so libtiff is told either
// the full size or 0.
tmsize_t tiffWrite(thandle_t h, void* buf, tmsize_t size) {
    return static_cast<TiffSession*>(h)->out->write(buf, std::size_t(size)) ? size : 0;
}
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    OutputFile* out = static_cast<TiffSession*>(h)->out;
    return out->seek(int64_t(offset), whence) ? toff_t(out->tell()) : toff_t(-1);
}
// Closing is left to the owner of the OutputFile: amendTiff still reads and patches the file after
// TIFFClose.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return toff_t(static_cast<TiffSession*>(h)->out->size()); }
// 0 says that the file cannot be mapped, so libtiff goes through tiffRead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// Keeps errors that libtiff reports while the call itself may still succeed; amendTiff looks at
// the flag before it rewrites and again at the end.
int tiffErrorHandler(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<TiffSession*>(user)->error = true;
    return 1; // handled: nothing on the console
}
int tiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The exposure fields of the master's Exif directory that go into the written TIFF.
constexpr std::array<unsigned, 24> kExposureTags = {
    0x829A, 0x829D, 0x8822, 0x8827, 0x9000, 0x9003, 0x9004, 0x9201, 0x9202, 0x9203, 0x9204, 0x9205,
    0x9206, 0x9207, 0x9208, 0x9209, 0x920A, 0xA402, 0xA403, 0xA404, 0xA405, 0xA406, 0xA433, 0xA434};

// The numbers of a FreeImage tag, in the host's order as FreeImage keeps them.
std::vector<double> numbersOf(FITAG* tag) {
    // All or nothing: a type not listed below, a value too short for its count or a zero
    // denominator gives an empty list, so a caller never gets values shifted to a wrong index.
    std::vector<double> v;
    const auto* p = static_cast<const unsigned char*>(FreeImage_GetTagValue(tag));
    const DWORD n = FreeImage_GetTagCount(tag);
    const DWORD length = FreeImage_GetTagLength(tag);
    if (!p)
        return v;
    // Value i of type T, or value i as a fraction of two T (a zero denominator gives no number).
    auto whole = [&](auto t, DWORD i) {
        // The check covers all n values, not just value i. memcpy is used because the tag's bytes
        // need not be aligned for T. The argument t serves to choose the type and is overwritten.
        if (std::size_t(n) * sizeof t > length)
            return;
        std::memcpy(&t, p + sizeof t * i, sizeof t);
        v.push_back(double(t));
    };
    auto fraction = [&](auto t, DWORD i) {
        decltype(t) d;
        if (std::size_t(n) * 2 * sizeof t > length)
            return;
        std::memcpy(&t, p + 2 * sizeof t * i, sizeof t);
        std::memcpy(&d, p + 2 * sizeof t * i + sizeof t, sizeof t);
        if (d != 0)
            v.push_back(double(t) / double(d));
    };
    const FREE_IMAGE_MDTYPE type = FreeImage_GetTagType(tag);
    for (DWORD i = 0; i < n; ++i) {
        switch (type) {
        case FIDT_BYTE: case FIDT_UNDEFINED: whole(uint8_t(), i); break;
        case FIDT_SBYTE: whole(int8_t(), i); break;
        case FIDT_SHORT: whole(uint16_t(), i); break;
        case FIDT_SSHORT: whole(int16_t(), i); break;
        case FIDT_LONG: whole(uint32_t(), i); break;
        case FIDT_SLONG: whole(int32_t(), i); break;
        case FIDT_RATIONAL: fraction(uint32_t(), i); break;
        case FIDT_SRATIONAL: fraction(int32_t(), i); break;
        default: return {};
        }
    }
    // Three rationals of which one has a zero denominator leave 2 numbers for a count of 3, so
    // none is returned.
    if (v.size() != n)
        v.clear();
    return v;
}

// The Exif directory of a written TIFF, placed at byte `base` of a file of the given byte order: the master's
// exposure fields (their values copied with their TIFF types) and the written size. Empty when the master
// has none of the fields.
QByteArray exifDirectory(FIBITMAP* master, int width, int height, bool little, uint32_t base) {
    // A field collected before the layout is known; whether its value lies in the entry or behind
    // the directory is decided when the entries are written.
    struct Field {
        unsigned id;
        unsigned type;
        uint32_t count;
        QByteArray value; // in the file's byte order
    };
    std::vector<Field> fields;
    // Appends the low bytes of v in the file's order: 300 in 4 bytes is 2C 01 00 00 little-endian
    // and 00 00 01 2C big-endian.
    auto put = [&](QByteArray& out, uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out.append(char((v >> (8 * (little ? k : bytes - 1 - k))) & 0xFF));
    };
    for (unsigned id : kExposureTags) {
        // In the Exif directory, or (as some cameras write them) in the first one.
        FITAG* found = nullptr;
        for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_EXIF, FIMD_EXIF_MAIN}) {
            FITAG* tag = nullptr;
            // Once the Exif model gave the tag, the main model is not searched, so the Exif
            // directory's value wins.
            FIMETADATA* it = found ? nullptr : FreeImage_FindFirstMetadata(model, master, &tag);
            if (!it)
                continue;
            do {
                if (FreeImage_GetTagID(tag) == id) {
                    found = tag;
                    break;
                }
            } while (FreeImage_FindNextMetadata(it, &tag));
            // Reached after the break too, so the search handle is released whether or not the tag
            // was found.
            FreeImage_FindCloseMetadata(it);
        }
        if (!found)
            continue;
        const unsigned type = unsigned(FreeImage_GetTagType(found));
        const std::size_t each = typeBytes(type);
        const uint32_t count = FreeImage_GetTagCount(found);
        const auto* value = static_cast<const unsigned char*>(FreeImage_GetTagValue(found));
        // The length must agree with type and count, because that many bytes are copied below. A
        // field above 4096 bytes is left out rather than shortened.
        if (each == 0 || count == 0 || !value || uint64_t(each) * count != FreeImage_GetTagLength(found) ||
            uint64_t(each) * count > 4096)
            continue;
        // FreeImage keeps numbers in the host's order; the file may want the other one.
        const std::size_t unit = type == 5 || type == 10 ? 4 : each;
        const bool hostLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
        QByteArray bytes(reinterpret_cast<const char*>(value), int(each * count));
        if (unit > 1 && hostLittle != little)
            for (int at = 0; at + int(unit) <= bytes.size(); at += int(unit))
                std::reverse(bytes.begin() + at, bytes.begin() + at + int(unit));
        fields.push_back({id, type, count, bytes});
    }
    // Tested before the size is added, so the size alone does not make a directory.
    if (fields.empty())
        return QByteArray();
    QByteArray size;
    put(size, uint32_t(width), 4);
    fields.push_back({0xA002, 4, 1, size});
    size.clear();
    put(size, uint32_t(height), 4);
    fields.push_back({0xA003, 4, 1, size});
    // TIFF wants entries in ascending order of tag, and the size tags 0xA002 and 0xA003 belong
    // between 0x920A and 0xA402.
    std::sort(fields.begin(), fields.end(), [](const Field& x, const Field& y) { return x.id < y.id; });

    QByteArray dir, data;
    // Values longer than 4 bytes follow the directory, at offsets counted from the start of the
    // file. With base 1000 and 5 fields they begin at 1000 + 2 + 60 + 4 = 1066, so the result must
    // be written exactly at base.
    const uint32_t dataAt = base + 2 + uint32_t(fields.size()) * 12 + 4;
    put(dir, fields.size(), 2);
    for (const Field& f : fields) {
        put(dir, f.id, 2);
        put(dir, f.type, 2);
        put(dir, f.count, 4);
        // A short value stands at the front of the 4-byte field in either byte order, with the
        // padding behind it.
        if (f.value.size() <= 4) {
            dir.append(f.value);
            dir.append(QByteArray(4 - f.value.size(), '\0'));
        } else {
            put(dir, dataAt + uint32_t(data.size()), 4);
            data.append(f.value);
            // Keeps the next value at an even offset, as TIFF asks; this relies on base being
            // even, which amendTiff sees to.
            if (data.size() % 2)
                data.append('\0');
        }
    }
    put(dir, 0, 4);
    return dir + data;
}

// libtiff writes the IPTC entry as bytes; the convention every reader follows (and the one the loader's
// guard expects) counts it in 32-bit words. The entry of the first directory is turned into that form in
// place: type LONG, count / 4, the same bytes.
bool iptcEntryToWords(OutputFile& out) {
    // Runs after libtiff has closed its handle, when the rewritten directory is in the file and
    // the header points to it. False means a failed read or write or an unknown byte order; an
    // entry that is absent or has another form is no failure.
    unsigned char head[8];
    if (!out.seek(0, SEEK_SET) || out.read(head, 8) != 8)
        return false;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return false;
    auto u16 = [&](const unsigned char* p) { return little ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] << 8 | p[1]); };
    auto u32 = [&](const unsigned char* p) {
        return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                      : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    if (u16(head + 2) != 42)
        return true; // not a classic TIFF: left as libtiff wrote it
    unsigned char countBytes[2];
    const uint32_t ifd = u32(head + 4);
    if (!out.seek(ifd, SEEK_SET) || out.read(countBytes, 2) != 2)
        return false;
    const unsigned count = u16(countBytes);
    std::vector<unsigned char> entries(std::size_t(count) * 12);
    if (out.read(entries.data(), entries.size()) != entries.size())
        return false;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = entries.data() + std::size_t(i) * 12;
        if (u16(e) != TIFFTAG_RICHTIFFIPTC)
            continue;
        const uint32_t bytes = u32(e + 4);
        // Bytes that do not make whole words cannot be counted in LONGs, so such an entry stays as
        // it is.
        if (u16(e + 2) != TIFF_UNDEFINED || bytes % 4 != 0)
            return true;
        // Covers the type and the count, bytes 2 to 7 of the entry. 20 bytes become 5 LONGs: the
        // size is the same, so the value field behind them stays right.
        unsigned char patch[6];
        const unsigned type = TIFF_LONG;
        const uint32_t words = bytes / 4;
        patch[little ? 0 : 1] = static_cast<unsigned char>(type & 0xFF);
        patch[little ? 1 : 0] = static_cast<unsigned char>(type >> 8);
        for (int k = 0; k < 4; ++k)
            patch[2 + (little ? k : 3 - k)] = static_cast<unsigned char>((words >> (8 * k)) & 0xFF);
        // Two bytes of count, the entries before this one and its 2-byte tag are passed over: for
        // a directory at 100 and i = 3, 100 + 2 + 36 + 2 = 140.
        return out.seek(int64_t(ifd) + 2 + int64_t(i) * 12 + 2, SEEK_SET) && out.write(patch, 6);
    }
    return true;
}

// FreeImage asks libtiff, for every TIFF it reads or writes, about each Exif tag of its own table in the
// first directory, where libtiff does not know them; libtiff answers each with an error line on the
// console. Those lines say nothing about the file and are dropped; every other message goes on as before.
TIFFErrorHandler g_previousTiffError = nullptr;

void filterTiffError(const char* module, const char* format, va_list args) {
    if (module && std::strcmp(module, "TIFFFieldWithTag") == 0 && format && std::strstr(format, "unknown tag"))
        return;
    // libtiff allows having no handler, so the saved one may be null.
    if (g_previousTiffError)
        g_previousTiffError(module, format, args);
}

// Installs the filter while the program's static objects are set up. The saved handler's pointer
// has a constant initial value, set before this runs, so it cannot be reset to null afterwards.
[[maybe_unused]] const bool g_tiffFilterInstalled = (installTiffMessageFilter(), true);

} // namespace

void installTiffMessageFilter() {
    static std::once_flag once;
    // A second installation would save the filter as its own predecessor, and a message passed on
    // would then call it without end.
    std::call_once(once, [] { g_previousTiffError = TIFFSetErrorHandler(&filterTiffError); });
}

// Works on a copy and overwrites values at their own size, so the offsets inside stay right. Empty
// means that the header or the first directory could not be read; a bad subdirectory is passed
// over.
QByteArray adaptExifStructure(const QByteArray& tiff, int width, int height) {
    QByteArray out = tiff;
    if (out.size() < 8)
        return QByteArray();
    const bool little = out.startsWith("II");
    if (!little && !out.startsWith("MM"))
        return QByteArray();
    TiffBytes t(out, little);
    if (t.u16(2) != 42)
        return QByteArray();

    // end grows to the end of what must be kept, starting behind the 8-byte header; it decides
    // below whether the thumbnail can be cut off.
    std::size_t end = 8, next = 0;
    std::vector<Entry> main, sub;
    const std::size_t ifd0 = t.u32(4);
    if (!readDirectory(t, ifd0, main, next, end))
        return QByteArray();
    const std::size_t nextField = next;
    // Read now, because the link is set to 0 before the thumbnail is looked for.
    const uint32_t ifd1 = t.u32(nextField);
    std::vector<std::size_t> subDirectories;
    for (const Entry& e : main) {
        if (e.tag == 0x0112)
            setShortOrLong(t, e, 1);
        else if ((e.tag == 0x011A || e.tag == 0x011B) && e.type == 5 && e.count == 1 && e.valid) {
            // A RATIONAL is numerator, then denominator: 300/1, with the unit set to 2, inches,
            // where the entry for it exists.
            t.put32(e.valueAt, 300);
            t.put32(e.valueAt + 4, 1);
        } else if (e.tag == 0x0128)
            setShortOrLong(t, e, 2);
        else if ((e.tag == 0x8769 || e.tag == 0x8825) && e.valid && e.count == 1 && (e.type == 4 || e.type == 13))
            subDirectories.push_back(t.u32(e.valueAt));
    }
    // The list can grow inside the loop, so it is walked by index. The limit of 8 ends a chain of
    // directories that point back to each other.
    for (std::size_t k = 0; k < subDirectories.size() && k < 8; ++k) {
        std::size_t ignored = 0;
        if (!readDirectory(t, subDirectories[k], sub, ignored, end))
            continue;
        for (const Entry& e : sub) {
            // k == 0 keeps the written size to the first directory linked from the main one.
            if (e.tag == 0xA002 && k == 0)
                setShortOrLong(t, e, uint32_t(width));
            else if (e.tag == 0xA003 && k == 0)
                setShortOrLong(t, e, uint32_t(height));
            else if (e.tag == 0xA005 && e.valid && e.count == 1 && (e.type == 4 || e.type == 13))
                subDirectories.push_back(t.u32(e.valueAt));
        }
    }

    // The thumbnail: unlink its directory, then cut it off or clear it.
    t.put32(nextField, 0);
    if (ifd1 != 0) {
        std::vector<Entry> thumb;
        // The thumbnail gets an end of its own: if it counted towards end, it would look like data
        // to be kept and could not be cut off.
        std::size_t thumbEnd = 0, thumbNext = 0;
        if (readDirectory(t, ifd1, thumb, thumbNext, thumbEnd)) {
            std::size_t start = ifd1;
            std::vector<std::pair<std::size_t, std::size_t>> regions = {{ifd1, thumbEnd - ifd1}};
            uint32_t offset = 0, length = 0;
            for (const Entry& e : thumb) {
                // The thumbnail is either a JPEG stream (0x0201, 0x0202) or a strip (0x0111,
                // 0x0117); both come down to one offset and one length.
                if ((e.tag == 0x0201 || e.tag == 0x0111) && e.valid && e.count == 1)
                    offset = e.type == 3 ? t.u16(e.valueAt) : t.u32(e.valueAt);
                if ((e.tag == 0x0202 || e.tag == 0x0117) && e.valid && e.count == 1)
                    length = e.type == 3 ? t.u16(e.valueAt) : t.u32(e.valueAt);
            }
            if (offset != 0 && t.fits(offset, length)) {
                regions.push_back({offset, length});
                start = std::min<std::size_t>(start, offset);
            }
            // Nothing kept lies behind the thumbnail, so the tail goes. If the kept part ends at
            // 900, the directory is at 900 and the picture at 1000, the block is cut to 900 bytes.
            if (start >= end) {
                out.truncate(int(start));
            } else {
                // Kept data lies behind the start of the thumbnail, so its bytes are zeroed and
                // the length stays, which leaves the other offsets right. The 8-byte header is not
                // touched.
                for (const auto& r : regions)
                    if (t.fits(r.first, r.second) && r.first >= 8)
                        std::memset(out.data() + r.first, 0, r.second);
            }
        }
    }
    return out;
}

void adaptCopiedMetadata(FIBITMAP* bitmap, int width, int height) {
    if (FITAG* raw = findTag(FIMD_EXIF_RAW, bitmap, "ExifRaw")) {
        const QByteArray block = tagBytes(raw);
        // A block without the Exif header, or one that cannot be adapted, is removed below rather
        // than passed on with the old orientation and size.
        const QByteArray adapted =
            block.startsWith(kExifHeader) ? adaptExifStructure(block.mid(kExifHeader.size()), width, height)
                                          : QByteArray();
        // A null key and tag make FreeImage drop the whole metadata model.
        if (adapted.isEmpty())
            FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, nullptr, nullptr);
        else
            setRawExif(bitmap, kExifHeader + adapted);
    }
    if (FITAG* xmp = findTag(FIMD_XMP, bitmap, "XMLPacket")) {
        QString text = QString::fromUtf8(asciiOf(xmp));
        const QString before = text;
        // XMP may hold the orientation as an attribute or as an element, so both forms are set to
        // 1.
        text.replace(QRegularExpression(QStringLiteral("tiff:Orientation=\"\\d+\"")),
                     QStringLiteral("tiff:Orientation=\"1\""));
        text.replace(QRegularExpression(QStringLiteral("<tiff:Orientation>\\s*\\d+\\s*</tiff:Orientation>")),
                     QStringLiteral("<tiff:Orientation>1</tiff:Orientation>"));
        // The packet is replaced only when a pattern changed it, so otherwise its bytes stay
        // exactly as they were, without a trip through QString.
        if (text != before) {
            const QByteArray bytes = text.toUtf8();
            FITAG* tag = FreeImage_CreateTag();
            if (tag) {
                FreeImage_SetTagKey(tag, "XMLPacket");
                FreeImage_SetTagType(tag, FIDT_ASCII);
                // The added byte is the terminating NUL, which QByteArray keeps behind its data.
                FreeImage_SetTagLength(tag, DWORD(bytes.size() + 1));
                FreeImage_SetTagCount(tag, DWORD(bytes.size() + 1));
                FreeImage_SetTagValue(tag, bytes.constData());
                FreeImage_SetMetadata(FIMD_XMP, bitmap, "XMLPacket", tag);
                FreeImage_DeleteTag(tag);
            }
        }
    }
}

QByteArray iptcBlock(FIBITMAP* bitmap) {
    QByteArray out;
    FITAG* tag = nullptr;
    FIMETADATA* it = FreeImage_FindFirstMetadata(FIMD_IPTC, bitmap, &tag);
    if (!it)
        return out;
    appendDataset(out, 2, 0, QByteArray("\x00\x04", 2)); // record version 4
    do {
        // A bitmap gives the program tags no number, so 0 is looked up by key. A continue in this
        // loop still moves on to the next tag, as it jumps to the loop's condition.
        int id = FreeImage_GetTagID(tag);
        if (id == 0)
            id = datasetOfKey(FreeImage_GetTagKey(tag));
        const int record = id >> 8, dataset = id & 0xFF;
        // Only records 1 and 2 are carried. Dataset 2:0, the record version, was written before
        // the loop and must not come twice.
        if (id < 0 || (record != 1 && record != 2) || (record == 2 && dataset == 0))
            continue;
        QByteArray value;
        const FREE_IMAGE_MDTYPE type = FreeImage_GetTagType(tag);
        if (type == FIDT_ASCII) {
            value = asciiOf(tag);
        } else if (type == FIDT_SHORT) {
            // IPTC numbers stand high byte first, while the tag holds them in the host's order.
            for (double v : numbersOf(tag)) {
                value.append(char((unsigned(v) >> 8) & 0xFF));
                value.append(char(unsigned(v) & 0xFF));
            }
        } else {
            value = tagBytes(tag);
        }
        // The parts of such a list become repeated datasets: "sea;sun;" gives two, and the empty
        // part at the end is dropped.
        if (record == 2 && (dataset == 25 || dataset == 20)) { // keywords, supplemental categories
            for (const QByteArray& part : value.split(';'))
                if (!part.isEmpty())
                    appendDataset(out, record, dataset, part);
        } else {
            appendDataset(out, record, dataset, value);
        }
    } while (FreeImage_FindNextMetadata(it, &tag));
    FreeImage_FindCloseMetadata(it);
    if (out.size() <= 5)
        return QByteArray();
    // One zero ends the data and more fill it up to a multiple of 4: 21 bytes become 24, and so do
    // 20. amendTiff takes no other length, since the entry is to be counted in 32-bit words.
    out.append(char(0));
    while (out.size() % 4 != 0)
        out.append(char(0));
    return out;
}

// The three parts are filled in at once, so a percent sign with a digit in one of them is not
// taken for the place of another.
QString programSoftwareText() {
    // The program's name, its edition and its version: "Orvane Kestova Pro V1.14.02132".
    return QStringLiteral("%1 %2 %3").arg(QCoreApplication::translate("Program", "VERSION_NAME ORVANE"),
                                          QCoreApplication::translate("Program", "ORVANE VERSION_PRO"),
                                          QCoreApplication::translate("Program", "V1.14.02132"));
}

// Needs a TIFF already written in full, in a file that can be read back and rewritten. An error
// from libtiff does not mark the OutputFile as failed, so the caller has to heed a false result
// before it commits.
bool amendTiff(OutputFile& out, FIBITMAP* master, const QByteArray& iptc, int width, int height) {
    if (!out.isOpen() || out.failed() || !out.seek(0, SEEK_SET))
        return false;
    // The Exif directory goes behind everything FreeImage wrote; libtiff puts the rewritten first directory
    // behind it.
    unsigned char order[2] = {0, 0};
    if (out.read(order, 2) != 2 || (order[0] != order[1]) || (order[0] != 'I' && order[0] != 'M'))
        return false;
    const bool little = order[0] == 'I';
    int64_t end = out.size();
    // The offsets of the new directory have 32 bits, so a file ending close to 4 GiB is refused.
    // The seek also puts the position where the directory is to be written.
    if (end < 8 || end > int64_t(0xFFFF0000u) || !out.seek(0, SEEK_END))
        return false;
    // TIFF directories begin at even offsets: a file of 1001 bytes gets one more, and the
    // directory starts at 1002.
    if (end % 2 != 0) {
        if (!out.write("", 1))
            return false;
        ++end;
    }
    // Built for the offset end and written there at once; anything written in between would make
    // its offsets wrong.
    const QByteArray exif = exifDirectory(master, width, height, little, uint32_t(end));
    if (!exif.isEmpty() && !out.write(exif.constData(), std::size_t(exif.size())))
        return false;
    if (!out.seek(0, SEEK_SET))
        return false;

    TiffSession session{&out};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    // The handlers belong to this one TIFF handle, so its errors reach this session and the
    // process-wide handler is left alone.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &tiffErrorHandler, &session);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &tiffWarningHandler, &session);
    // r+ opens the existing file for changes, and m turns memory mapping off.
    TIFF* tif = TIFFClientOpenExt("output", "r+m", &session, &tiffRead, &tiffWrite, &tiffSeek, &tiffClose,
                                  &tiffSize, &tiffMap, &tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    const bool withExif = !exif.isEmpty();
    // TIFFSetField takes its values as variable arguments and reads this one as 64 bits, so the
    // type must not be narrowed.
    const uint64_t exifOffset = uint64_t(end);
    if (!session.error) {
        const QByteArray software = programSoftwareText().toLatin1();
        TIFFSetField(tif, TIFFTAG_SOFTWARE, software.constData());
        const struct {
            const char* key;
            ttag_t tag;
        } main[] = {{"Make", TIFFTAG_MAKE},       {"Model", TIFFTAG_MODEL},
                    {"DateTime", TIFFTAG_DATETIME}, {"Artist", TIFFTAG_ARTIST},
                    {"Copyright", TIFFTAG_COPYRIGHT}, {"ImageDescription", TIFFTAG_IMAGEDESCRIPTION}};
        for (const auto& m : main) {
            FITAG* tag = findTag(FIMD_EXIF_MAIN, master, m.key);
            // libtiff reads these fields as NUL-terminated strings, so a tag of another type is
            // not handed over.
            if (tag && FreeImage_GetTagType(tag) == FIDT_ASCII) {
                const QByteArray text = asciiOf(tag);
                if (!text.isEmpty())
                    TIFFSetField(tif, m.tag, text.constData());
            }
        }
        if (!iptc.isEmpty() && iptc.size() % 4 == 0)
            TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(iptc.size()), iptc.constData());
        if (withExif)
            TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
        // The enlarged directory goes to the end of the file and the header is pointed to it; the
        // Exif directory stays at its offset.
        if (!TIFFRewriteDirectory(tif))
            session.error = true;
    }
    // TIFFClose returns nothing, so a write that fails has to show itself here.
    if (!TIFFFlush(tif))
        session.error = true;
    // Has to come before the IPTC patch, which finds the new directory through the header in the
    // file.
    TIFFClose(tif);
    if (!session.error && !iptc.isEmpty() && !iptcEntryToWords(out))
        session.error = true;
    // The first flag holds what libtiff or the patch reported, the second what the disk refused.
    return !session.error && !out.failed();
}

QByteArray pngExifChunk(FIBITMAP* bitmap) {
    FITAG* raw = findTag(FIMD_EXIF_RAW, bitmap, "ExifRaw");
    if (!raw)
        return QByteArray();
    const QByteArray block = tagBytes(raw);
    if (!block.startsWith(kExifHeader) || block.size() <= kExifHeader.size())
        return QByteArray();
    // PNG's chunk holds the bare TIFF structure, without the 6-byte header that the raw block
    // carries.
    const QByteArray data = block.mid(kExifHeader.size());
    QByteArray chunk;
    const uint32_t length = uint32_t(data.size());
    // The length counts the data alone, without type and checksum, high byte first: 300 is 00 00
    // 01 2C.
    for (int i = 3; i >= 0; --i)
        chunk.append(char((length >> (8 * i)) & 0xFF));
    QByteArray typed = QByteArray("eXIf") + data;
    // CRC-32 of the chunk type and data, as PNG defines it.
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : typed) {
        crc ^= uint8_t(c);
        // The mask is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
        // applied exactly for a bit of 1, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    chunk.append(typed);
    for (int i = 3; i >= 0; --i)
        chunk.append(char((crc >> (8 * i)) & 0xFF));
    return chunk;
}
