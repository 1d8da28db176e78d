#include "engine/image/mp_format_checks.h"

#include "engine/image/mp_load.h"
#include "engine/image/mp_tiff_layout.h"


#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <set>

// --- bytes ------------------------------------------------------------------------------------------------

namespace mp_format {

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

} // namespace mp_format

using namespace mp_format;

namespace {

// A stretch of the device, [begin, end), read front to back a piece at a time: a check that walks a structure
// holds one piece of it, never the rest of the file. Past the stretch (or the file) a read gives nothing.
class Pieces {
  public:
    Pieces(QIODevice& file, int64_t begin, int64_t end)
        : file_(file), pos_(std::max<int64_t>(0, begin)), end_(std::min<int64_t>(end, file.size())) {}

    int64_t pos() const { return pos_; }
    int64_t end() const { return end_; }
    int64_t left() const { return std::max<int64_t>(0, end_ - pos_); }

    // The next byte, or -1 at the end.
    int next() {
        if (!fill())
            return -1;
        return static_cast<uint8_t>(piece_[static_cast<qsizetype>(pos_++ - pieceAt_)]);
    }
    // Up to n bytes from here (for the few bytes of a field; n is small).
    QByteArray take(int64_t n) {
        QByteArray out;
        while (n > 0 && fill()) {
            const int64_t from = pos_ - pieceAt_;
            const int64_t got = std::min<int64_t>(n, piece_.size() - from);
            out.append(piece_.constData() + from, static_cast<qsizetype>(got));
            pos_ += got;
            n -= got;
        }
        return out;
    }
    void skip(int64_t n) { pos_ = n > end_ - pos_ ? end_ : pos_ + std::max<int64_t>(0, n); }
    // The bytes from here to the end of the piece that holds here (for a walk over many small fields); 0 at
    // the end.
    int64_t span(const uint8_t** bytes) {
        if (!fill())
            return 0;
        const int64_t from = pos_ - pieceAt_;
        *bytes = reinterpret_cast<const uint8_t*>(piece_.constData()) + from;
        return std::min<int64_t>(piece_.size() - from, end_ - pos_);
    }
    // Four bytes at a time up to the first place where the four bytes read `word`, before `until`; false
    // where there is none (then here is `until`, or the end).
    bool stepTo(const char* word, int64_t until) {
        until = std::min(until, end_);
        while (pos_ < until) {
            if (!fill())
                return false;
            const int64_t from = pos_ - pieceAt_;
            if (from + 4 <= piece_.size()) {
                if (std::memcmp(piece_.constData() + from, word, 4) == 0)
                    return true;
                pos_ += 4;
                continue;
            }
            const int64_t at = pos_;
            const QByteArray four = take(4);
            if (four.size() < 4)
                return false;
            if (std::memcmp(four.constData(), word, 4) == 0) {
                pos_ = at;
                return true;
            }
        }
        return false;
    }
    void seek(int64_t at) { pos_ = std::clamp<int64_t>(at, 0, end_); }

  private:
    static constexpr int64_t kPieceBytes = 64 * 1024;

    bool fill() {
        if (pos_ >= end_)
            return false;
        if (pos_ >= pieceAt_ && pos_ < pieceAt_ + piece_.size())
            return true;
        // Pieces lie where the loader's parts of the file lie (mp_load::Snapshot), each read whole at once.
        pieceAt_ = pos_ - pos_ % kPieceBytes;
        piece_ = readAt(file_, pieceAt_, std::min(kPieceBytes, end_ - pieceAt_));
        if (pos_ >= pieceAt_ + piece_.size()) {
            end_ = pos_; // the file ends here after all
            return false;
        }
        return true;
    }

    QIODevice& file_;
    int64_t pos_;
    int64_t end_;
    QByteArray piece_;
    int64_t pieceAt_ = 0;
};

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


// --- JPEG Exif --------------------------------------------------------------------------------------------

constexpr uint64_t kMaxThumbnailPixels = 4096u * 4096u;

// Whether a JPEG thumbnail the library decodes with the picture stays a thumbnail: the size in its frame
// header at most 4096 x 4096 pixels (Exif thumbnails are 160 x 120, Photoshop's at most 256 on a side). The
// markers are followed as the decoder follows them: bytes between segments, a stuffed 0xFF 0x00 and markers
// it does not know are passed over, a segment's length skips its body; it stops at the first frame, at the
// scan, at the end of the picture or at a second start. `jpeg` holds the bytes the thumbnail takes; where
// they end before any of these, the thumbnail fits when `endStops` (the decoder's stream ends there too),
// else not (the decoder would read on into whatever follows).
bool thumbnailFits(Pieces& jpeg, bool endStops) {
    const QByteArray soi = jpeg.take(2);
    if (soi.size() < 2)
        return endStops;
    if (number(soi, 0, 2, false) != 0xFFD8)
        return true; // no JPEG: the decoder refuses it
    for (;;) {
        int c = jpeg.next();
        while (c >= 0 && c != 0xFF)
            c = jpeg.next();
        while (c == 0xFF)
            c = jpeg.next();
        if (c < 0)
            return endStops;
        const unsigned marker = static_cast<unsigned>(c);
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // stuffed byte, or a marker without a segment
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return true;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC;
        const bool segment = frame || marker == 0xC4 || marker == 0xCC || (marker >= 0xDB && marker <= 0xDD) ||
                             (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!segment)
            continue; // unknown to the decoder, which goes on to the next marker
        const QByteArray head = jpeg.take(frame ? 7 : 2);
        if (head.size() < (frame ? 7 : 2))
            return endStops;
        if (frame)
            return number(head, 3, 2, false) * number(head, 5, 2, false) <= kMaxThumbnailPixels;
        jpeg.skip(std::max<int64_t>(0, static_cast<int64_t>(number(head, 0, 2, false)) - 2));
    }
}

bool thumbnailFits(const QByteArray& jpeg) {
    QByteArray bytes = jpeg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Pieces stretch(buffer, 0, bytes.size());
    return thumbnailFits(stretch, true);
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

// --- Photoshop image resources ----------------------------------------------------------------------------

// Whether one Photoshop image resource the library's reader decodes, whose `bytes` bytes of data follow in
// `data`, is read as what it claims; else it is hidden from the reader. The reader decodes an IPTC block
// (every dataset from the first marker on must fit it, up to padding), the Exif blocks (their directories
// must fit them) and a thumbnail: a 28-byte header (kind, width, height, ...) and, for the one kind the reader
// decodes as a JPEG, the JPEG, whose frame must lie in the resource's own bytes (the reader would read on).
// The other kind of thumbnail the reader copies row by row with the header's sizes as they stand: it is
// hidden, as is any of these resources larger than any sound one (its data are then not read at all).
bool photoshopResourceFits(int id, Pieces& data, int64_t bytes) {
    constexpr int64_t kMostCheckedBytes = 64 << 20;
    const bool iptc = id == 0x0404, exif = id == 0x0422 || id == 0x0423, thumbnail = id == 0x0409 || id == 0x040C;
    if (!iptc && !exif && !thumbnail)
        return true;
    if (bytes > kMostCheckedBytes)
        return false;
    if (thumbnail) {
        const QByteArray header = data.take(28);
        if (header.size() < 28 || number(header, 0, 4, false) != 1 ||
            number(header, 4, 4, false) * number(header, 8, 4, false) > kMaxThumbnailPixels)
            return false;
        return thumbnailFits(data, false);
    }
    const QByteArray block = data.take(bytes);
    if (exif)
        return exifFits(block);
    int64_t used = block.indexOf('\x1C');
    for (const MP_IptcDataset& d : MP_ReadIptcDatasets(block))
        used += 5 + d.data.size();
    return used < 0 || used >= block.size() || static_cast<uint8_t>(block[static_cast<qsizetype>(used)]) != 0x1C;
}

// The Photoshop image resources of `length` bytes from `begin` in the device (a PSD's section, a TIFF's
// Photoshop block), walked as the library's reader walks them, and the bytes to be overwritten before the
// reader sees them: the id of a resource whose contents do not fit (photoshopResourceFits) becomes 0xFFFF, an
// id the reader passes over by its declared size, and a header cut off by the end becomes zeros.
//
// The reader counts what it has read against the length: it takes four bytes as a signature, and only after
// "8BIM" an id, a padded name and a size (rounded up to even); it then reads a resource of a kind it knows by
// that kind's own length (a resolution always 16 bytes, a display record 14, a copyright flag 2, ...), the
// blocks it keeps by the size, a thumbnail by the size less 28 bytes (it goes back 28 bytes after the JPEG),
// and passes over any other kind by the size, up to the length. Whatever it reads after any other four bytes
// is the next signature. The walk goes on into the rest of the device where the reader would. False where
// the reader would pass over more than any sound file holds four bytes at a time (the ids are then unknown).
bool photoshopResourcesToHide(QIODevice& file, int64_t begin, int64_t length,
                               std::vector<std::pair<int64_t, uint8_t>>* patches) {
    constexpr int64_t kMostStepped = 16 << 20;
    patches->clear();
    const auto hideId = [patches](int64_t idAt) {
        patches->emplace_back(idAt, 0xFF);
        patches->emplace_back(idAt + 1, 0xFF);
    };
    Pieces res(file, begin, file.size());
    const auto counted = [&res, begin]() { return res.pos() - begin; };
    while (counted() < length) {
        // Any other four bytes are passed over, four at a time.
        const int64_t from = res.pos();
        const bool found = res.stepTo("8BIM", std::min(begin + length, from + kMostStepped + 1));
        if (res.pos() - from > kMostStepped)
            return false;
        if (!found)
            break;
        res.skip(4);
        const int64_t idAt = res.pos();
        const QByteArray idField = res.take(2);
        const int nameBytes = res.next();
        QByteArray sizeField;
        if (nameBytes >= 0) {
            res.skip(nameBytes % 2 == 0 ? nameBytes + 1 : nameBytes);
            sizeField = res.take(4);
        }
        if (sizeField.size() < 4) {
            // The header runs past the end: the reader would take what is left of it and go on by its id,
            // with its name's length and its size as they were before (stray memory), and allocate by them.
            // What is left becomes zeros, which the reader passes over four bytes at a time as no signature,
            // up to the end, where it stops without a header it cannot read whole.
            for (int64_t at = idAt - 4; at < res.end(); ++at)
                patches->emplace_back(at, 0);
            break;
        }
        int64_t bytes = static_cast<int32_t>(number(sizeField, 0, 4, false));
        bytes += bytes & 1;
        if (bytes <= 0 || bytes > 0x7FFFFFFF)
            continue;
        const int64_t dataAt = res.pos();
        int id = static_cast<int16_t>(number(idField, 0, 2, false));
        Pieces data(file, dataAt, dataAt + bytes);
        if (!photoshopResourceFits(id, data, bytes)) {
            hideId(idAt);
            id = -1;
        }
        switch (id) {
        case 1000: // resolution (version 2)
            res.skip(10);
            break;
        case 1005: // resolution
            res.skip(16);
            break;
        case 1007: // display
            res.skip(14);
            break;
        case 1034: // copyright flag
        case 1046: // colour count
        case 1047: // transparent index
            res.skip(2);
            break;
        case 1037: // global angle
            res.skip(4);
            break;
        case 0x0409:
        case 0x040C:
            res.seek(dataAt + bytes - 28);
            break;
        case 0x0404: // IPTC
        case 1039:   // colour profile
        case 0x0422: // Exif
        case 0x0423:
        case 1060: // XMP
            res.skip(bytes);
            break;
        default:
            res.skip(std::min(bytes, length - counted())); // nothing once the length is read
            break;
        }
    }
    return true;
}

// --- header checks ----------------------------------------------------------------------------------------

// The largest metadata block a sound file carries, by far: a PNG or WebP chunk or a TIFF's IPTC block larger
// than this is neither read by a check nor handed to the library. Texts, colour profiles and Exif blocks of
// sound files take a few megabytes at most. The library sets no such bound itself: its PNG reader keeps a plain
// text of any size whole (one of 100 MB took 400 MB of memory; only what it decompresses stops at 8 MB), and
// its WebP reader holds the whole file twice. A block within the bound, read with the library's copies of it,
// stays within the room for metadata the loader gives the library's reading.
constexpr int64_t kMostMetadataChunkBytes = 64 << 20;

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
    // The image resources must tile their section (each a header and its data, passed over a piece at a
    // time); an IPTC, Exif or thumbnail resource the reader decodes whose contents do not fit gets an id the
    // reader does not know, so it is skipped.
    {
        Pieces res(file, resourcesAt, resourcesEnd);
        while (res.pos() < res.end()) {
            const QByteArray head = res.take(7);
            if (head.size() < 7)
                return damaged("PSD resource cut off");
            const QByteArray sig = head.left(4);
            if (sig != "8BIM" && sig != "MeSa" && sig != "8B64" && sig != "PHUT" && sig != "AgHg" &&
                sig != "DCSR")
                return damaged("PSD resource signature");
            const int64_t nameBytes = static_cast<uint8_t>(head[6]);
            res.skip(((1 + nameBytes + 1) & ~int64_t(1)) - 1);
            const QByteArray length = res.take(4);
            if (length.size() < 4)
                return damaged("PSD resource cut off");
            const int64_t dataBytes = static_cast<int64_t>(number(length, 0, 4, false));
            if (dataBytes > resourcesEnd - res.pos())
                return damaged("PSD resource beyond its section");
            res.skip((dataBytes + 1) & ~int64_t(1));
        }
    }
    std::vector<std::pair<int64_t, uint8_t>> patches;
    if (!photoshopResourcesToHide(file, resourcesAt, resourcesEnd - resourcesAt, &patches))
        return damaged("PSD resources read four bytes at a time");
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
        // The table and the rows are walked a piece at a time: only the runs' headers are read.
        const int64_t dataAt = tableAt + static_cast<int64_t>(countBytes * rows);
        Pieces table(file, tableAt, dataAt);
        Pieces data(file, dataAt, size);
        for (uint64_t r = 0; r < rows; ++r) {
            // A count the file no longer holds reads as 0.
            const int64_t count = static_cast<int64_t>(number(table.take(countBytes), 0, countBytes, false));
            if (count > data.left())
                return damaged("PSD run-length data beyond the file");
            const int64_t end = data.pos() + count;
            uint64_t out = 0;
            while (data.pos() < end) {
                // The runs' headers that lie in the piece at hand: a literal of n + 1 bytes follows a header
                // n >= 0, a repeated byte one of 1 - n times a header n < 0 (-128 stands alone).
                const uint8_t* piece = nullptr;
                const int64_t held = data.span(&piece);
                if (held <= 0)
                    return damaged("PSD run-length data beyond the file");
                const int64_t from = data.pos();
                int64_t run = from;
                while (run < end && run < from + held) {
                    const int n = static_cast<int8_t>(piece[run - from]);
                    if (n >= 0) {
                        if (run + 1 + n + 1 > end)
                            return damaged("PSD run beyond its row");
                        run += n + 2;
                        out += static_cast<uint64_t>(n) + 1;
                    } else if (n != -128) {
                        if (run + 2 > end)
                            return damaged("PSD run beyond its row");
                        run += 2;
                        out += static_cast<uint64_t>(1 - n);
                    } else {
                        run += 1;
                    }
                    if (out > rowBytes)
                        return damaged("PSD row longer than the picture");
                }
                data.seek(run);
            }
        }
        // The rows' last byte must be there too (the walk passes over the bytes of literal runs).
        if (data.pos() > dataAt && readAt(file, data.pos() - 1, 1).size() != 1)
            return damaged("PSD run-length data beyond the file");
    } else {
        return damaged("PSD compression");
    }
    HeaderCheck c = sized(width, height, static_cast<unsigned>(std::max<uint64_t>(1, channels * depth / 8)));
    c.incomplete = incomplete;
    c.patches = std::move(patches);
    return c;
}

// GIF: the logical screen and every image descriptor, walked block by block up to the trailer (or to what is
// no block); only the descriptors and the blocks' lengths are read.
HeaderCheck checkGif(QIODevice& file) {
    Pieces gif(file, 0, file.size());
    const QByteArray screen = gif.take(13);
    if (screen.size() < 13 || !screen.startsWith("GIF"))
        return damaged("no GIF header");
    uint64_t w = number(screen, 6, 2, true), h = number(screen, 8, 2, true);
    const uint8_t flags = static_cast<uint8_t>(screen[10]);
    if (flags & 0x80)
        gif.skip(3 * (int64_t(1) << ((flags & 7) + 1)));
    // Past a chain of sub-blocks; false where the file ends within it.
    const auto skipBlocks = [&gif]() {
        for (;;) {
            const int n = gif.next();
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            gif.skip(n);
        }
    };
    for (;;) {
        const int c = gif.next();
        if (c < 0 || c == 0x3B)
            break;
        if (c == 0x21) {
            gif.skip(1); // the extension's label
            if (!skipBlocks())
                break;
        } else if (c == 0x2C) {
            const QByteArray d = gif.take(9);
            if (d.size() < 9)
                break;
            w = std::max(w, number(d, 0, 2, true) + number(d, 4, 2, true));
            h = std::max(h, number(d, 2, 2, true) + number(d, 6, 2, true));
            const uint8_t f = static_cast<uint8_t>(d[8]);
            if (f & 0x80)
                gif.skip(3 * (int64_t(1) << ((f & 7) + 1)));
            gif.skip(1); // the code size
            if (!skipBlocks())
                break;
        } else {
            break;
        }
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
    // The header is read in its first kilobyte, or where comments make it longer, in its first megabyte
    // (no sound file carries more).
    constexpr int64_t kShortHeader = 1024, kLongestHeader = 1 << 20;
    const int64_t size = file.size();
    QByteArray head = readAt(file, 0, kShortHeader);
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
    // The header's numbers from `pos` on; "PNM header cut off" where `head` ends before them.
    const auto numbers = [&]() -> const char* {
        for (int f = 0; f < fields; ++f) {
            // Before a number the reader passes over whatever is no digit, a comment ('#' up to the end of
            // its line) as a whole; a float map's header holds blanks and comments before its sizes, and
            // blanks alone before its scale, which the reader takes from the rest of the line (a sign and a
            // point with it).
            while (pos < head.size()) {
                const char c = head[static_cast<qsizetype>(pos)];
                if (c >= '0' && c <= '9')
                    break;
                if (pfm && c != ' ' && c != '\t' && c != '\n' && c != '\r' && (c != '#' || f == 2)) {
                    if (f == 2)
                        break;
                    return "PFM header";
                }
                if (c == '#') {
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
                if (pos >= head.size())
                    return "PNM header cut off";
                if (pos == start)
                    return "PFM scale";
                ++pos; // the one blank before the data
                continue;
            }
            uint64_t v = 0;
            while (pos < head.size() && head[static_cast<qsizetype>(pos)] >= '0' &&
                   head[static_cast<qsizetype>(pos)] <= '9') {
                v = v * 10 + static_cast<uint64_t>(head[static_cast<qsizetype>(pos)] - '0');
                if (v > 0x7FFFFFFFu) // the reader's number is an int
                    return "PNM size";
                ++pos;
            }
            if (pos == start || pos >= head.size())
                return "PNM header cut off";
            values[f] = v;
            // The reader takes the character after a number as its end, whatever it is (after the last
            // number: the one blank before the data).
            ++pos;
        }
        return nullptr;
    };
    const char* problem = numbers();
    if (problem && std::strcmp(problem, "PNM header cut off") == 0 && head.size() == kShortHeader &&
        size > kShortHeader) {
        head = readAt(file, 0, kLongestHeader);
        pos = 2;
        problem = numbers();
        if (problem && std::strcmp(problem, "PNM header cut off") == 0 && head.size() == kLongestHeader)
            problem = "PNM header over a megabyte";
    }
    if (problem)
        return damaged(problem);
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
// extended header's flag for it is cleared. The size comes from the library's header-only load.
//
// The library reads the whole file into memory and copies it before it looks at a chunk: a metadata chunk
// larger than any sound file carries (kMostMetadataChunkBytes; EXIF, XMP, a colour profile or one the library
// does not know) is left out of what it reads, the RIFF size made as much shorter and the extended header's
// flag for the chunk cleared, so that what it reads is the picture without that chunk. An EXIF chunk that
// claimed 1 GB through a hole of the file took a minute and a half and 2 GB before the load came back
// damaged. A chunk that does not end inside the file and the RIFF is not left out (the library refuses the
// file cut off); an EXIF chunk of that size is renamed unread. Only an EXIF chunk within the bound is read
// for its directories.
HeaderCheck checkWebp(QIODevice& file) {
    constexpr uint8_t kIccFlag = 0x20, kExifFlag = 0x08, kXmpFlag = 0x04;
    HeaderCheck c;
    const int64_t size = file.size();
    const QByteArray head = readAt(file, 0, 12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WEBP")
        return c;
    const int64_t riff = static_cast<int64_t>(number(head, 4, 4, true));
    const int64_t riffEnd = std::min<int64_t>(size, 8 + riff);
    int64_t pos = 12;
    int64_t vp8x = -1;
    uint8_t clearedFlags = 0;
    int64_t hidden = 0;
    for (int chunks = 0; chunks < 4096 && pos + 8 <= size; ++chunks) {
        const QByteArray h = readAt(file, pos, 8);
        if (h.size() != 8)
            break;
        const int64_t len = static_cast<int64_t>(number(h, 4, 4, true));
        const int64_t next = pos + 8 + len + (len & 1);
        const QByteArray name = h.left(4);
        if (name == "VP8X")
            vp8x = pos;
        const bool picture = name == "VP8 " || name == "VP8L" || name == "VP8X" || name == "ALPH" ||
                             name == "ANIM" || name == "ANMF";
        const uint8_t flag = name == "EXIF" ? kExifFlag : name == "XMP " ? kXmpFlag : name == "ICCP" ? kIccFlag : 0;
        if (!picture && len > kMostMetadataChunkBytes && next <= riffEnd) {
            c.skips.push_back({pos, next - pos});
            hidden += next - pos;
            clearedFlags |= flag;
            c.exifDropped = c.exifDropped || flag == kExifFlag;
        } else if (name == "EXIF") {
            bool fits = false;
            if (len <= kMostMetadataChunkBytes) {
                QByteArray data = readAt(file, pos + 8, std::min<int64_t>(len, size - pos - 8));
                if (data.startsWith(QByteArray("Exif\0\0", 6)))
                    data.remove(0, 6);
                fits = exifFits(data);
            }
            if (!fits) {
                c.patches.emplace_back(pos, 'X');
                clearedFlags |= kExifFlag;
                c.exifDropped = true;
            }
        }
        pos += 8 + len + (len & 1);
    }
    if (hidden > 0) {
        const uint64_t shorter = static_cast<uint64_t>(riff - hidden);
        for (int i = 0; i < 4; ++i)
            c.patches.emplace_back(4 + i, static_cast<uint8_t>(shorter >> (8 * i)));
    }
    if (clearedFlags != 0 && vp8x >= 0) {
        const QByteArray flags = readAt(file, vp8x + 8, 1);
        if (flags.size() == 1)
            c.patches.emplace_back(vp8x + 8, static_cast<uint8_t>(flags[0]) & ~clearedFlags);
    }
    return c;
}

// Whether an OpenEXR attribute's value, the stretch `value` (its declared bytes), is read by the library as
// exactly those bytes. The library reads an attribute of a type it knows by that type's own grammar, whatever
// size the attribute declares, and an attribute of any other type as its declared bytes. Only what the grammar
// walks is read: a preview's size, the names of a channel list, the lengths of a string list.
bool exrValueFits(const QByteArray& type, Pieces& value) {
    const int64_t n = value.left();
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
        for (;;) {
            int64_t length = 0;
            for (int c = value.next(); c != 0; c = value.next()) {
                if (c < 0 || ++length > 255)
                    return false;
            }
            if (length == 0)
                return value.left() == 0;
            if (value.left() < 16)
                return false;
            value.skip(16);
        }
    }
    if (type == "stringvector") {
        // Strings, each a length and that many bytes, up to the declared size.
        while (value.left() > 0) {
            const QByteArray field = value.take(4);
            if (field.size() < 4)
                return false;
            const int64_t length = static_cast<int32_t>(number(field, 0, 4, true));
            if (length < 0 || length > value.left())
                return false;
            value.skip(length);
        }
        return true;
    }
    if (type == "floatvector")
        return n % 4 == 0;
    if (type == "preview") {
        // Width and height, then four bytes a pixel.
        const QByteArray size = value.take(8);
        return size.size() == 8 &&
               number(size, 0, 4, true) * number(size, 4, 4, true) * 4 == static_cast<uint64_t>(n - 8);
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
    // The header runs as far as its attributes say, bounded by the file; it is walked a piece at a time.
    Pieces head(file, 0, size);
    const QByteArray magic = head.take(8);
    if (magic.size() < 8 || number(magic, 0, 4, true) != 20000630u)
        return damaged("no OpenEXR header");
    const uint64_t version = number(magic, 4, 4, true);
    if (version & 0x1000u) // multi-part files
        return damaged("OpenEXR multi-part");
    const bool tiled = (version & 0x200u) != 0;
    bool cutOff = false;
    const auto text = [&head, &cutOff]() -> QByteArray {
        QByteArray t;
        for (int c = head.next(); c != 0; c = head.next()) {
            if (c < 0 || t.size() == 255) {
                cutOff = true;
                return QByteArray();
            }
            t.append(static_cast<char>(c));
        }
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
        if (cutOff)
            return damaged("OpenEXR header cut off");
        ended = name.isEmpty();
        if (ended)
            break;
        const QByteArray type = text();
        const QByteArray sizeField = cutOff ? QByteArray() : head.take(4);
        if (sizeField.size() < 4)
            return damaged("OpenEXR header cut off");
        const int64_t bytes = static_cast<int32_t>(number(sizeField, 0, 4, true));
        if (bytes < 0 || bytes > head.left())
            return damaged("OpenEXR attribute beyond the file");
        if (!names.insert(name).second)
            return damaged("OpenEXR attribute repeated");
        const int64_t valueAt = head.pos();
        Pieces stretch(file, valueAt, valueAt + bytes);
        if (!exrValueFits(type, stretch))
            return damaged("OpenEXR attribute longer or shorter than its size");
        // The values read here are of fixed sizes of a few bytes (checked above).
        const auto value = [&head, bytes]() { return head.take(bytes); };
        if (name == "dataWindow") {
            if (type != "box2i")
                return damaged("OpenEXR data window");
            const QByteArray box = value();
            const int64_t x0 = static_cast<int32_t>(number(box, 0, 4, true));
            const int64_t y0 = static_cast<int32_t>(number(box, 4, 4, true));
            const int64_t x1 = static_cast<int32_t>(number(box, 8, 4, true));
            const int64_t y1 = static_cast<int32_t>(number(box, 12, 4, true));
            if (x1 < x0 || y1 < y0)
                return damaged("OpenEXR data window");
            w = static_cast<uint64_t>(x1 - x0 + 1);
            h = static_cast<uint64_t>(y1 - y0 + 1);
            window = true;
        } else if (name == "compression" && type == "compression") {
            compression = number(value(), 0, 1, true);
        } else if (name == "tiles" && type == "tiledesc") {
            tiles = value();
        }
        head.seek(valueAt + bytes);
    }
    if (!ended)
        return damaged("OpenEXR header");
    if (!window)
        return damaged("OpenEXR without data window");
    // The offset table: eight bytes a chunk, all inside the file.
    const uint64_t room = static_cast<uint64_t>(size - head.pos()) / 8;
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
//
// A metadata chunk (an ancillary one: its name's first letter lowercase) larger than any sound file carries
// (kMostMetadataChunkBytes) is left out of what the reader reads, before the picture data and after them
// alike: the reader takes a text of any size whole into memory, and one that claimed 2 GB through a hole of
// the file held a load for half a minute and 2 GB, four of them for a minute and a half. A chunk the reader
// stops at anyway is left to it: one before the header chunk, one whose name is no four letters, one whose
// length is beyond 31 bits.
HeaderCheck checkPng(QIODevice& file) {
    HeaderCheck c;
    const int64_t size = file.size();
    if (readAt(file, 0, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return c;
    const auto letters = [](const QByteArray& name) {
        return std::all_of(name.begin(), name.end(), [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        });
    };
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
        const bool ancillary = (static_cast<uint8_t>(type[0]) & 0x20) != 0;
        if (ancillary && chunks > 0 && letters(type) && len > kMostMetadataChunkBytes && len <= 0x7FFFFFFF)
            c.skips.push_back({pos, 12 + len});
        pos += 12 + len;
    }
    return c;
}

// A TIFF: the sizes by which the library's reader copies the samples must agree with one another
// (MP_TiffLayoutProblem), and what it allocates besides the picture, its thumbnail (decoded with every load,
// also one without pixels) and the buffer of a tile, must be no larger than a picture the engine loads. The
// Photoshop image resources of the first directory, which the reader walks for a thumbnail with every load,
// are bound as a PSD's are. The picture's own size comes from the library's header read.
HeaderCheck checkTiff(QIODevice& file) {
    MP_TiffBlock withPixels, withoutPixels;
    MP_TiffPhotoshop photoshop;
    if (const char* problem = MP_TiffLayoutProblem(file, &withPixels, &withoutPixels, &photoshop))
        return damaged(problem);
    HeaderCheck c;
    if (!photoshop.bytes.isEmpty()) {
        QBuffer block(&photoshop.bytes);
        block.open(QIODevice::ReadOnly);
        std::vector<std::pair<int64_t, uint8_t>> patches;
        if (!photoshopResourcesToHide(block, 0, photoshop.bytes.size(), &patches))
            return damaged("TIFF Photoshop resources read four bytes at a time");
        if (!patches.empty() && photoshop.at < 0)
            return damaged("TIFF Photoshop resources not stored as read");
        for (const auto& [at, byte] : patches)
            c.patches.emplace_back(photoshop.at + at, byte);
    }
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
} // namespace

namespace mp_format {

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

} // namespace mp_format

// --- public ---------------------------------------------------------------------------------------------------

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
        // A block larger than any sound one is not read (the library reads none).
        if (unit != 0 && count <= static_cast<uint64_t>(size) &&
            count * unit <= static_cast<uint64_t>(std::min<int64_t>(size, kMostMetadataChunkBytes))) {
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
