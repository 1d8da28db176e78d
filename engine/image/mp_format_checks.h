// The format checks a picture passes before the library decodes it: each format's header read by its own
// grammar, the sizes it names bounded by the largest picture a load takes, and the metadata blocks the library
// would decode with it (Exif thumbnails, IPTC, Photoshop resources) bounded as well; a metadata chunk larger
// than any sound file carries (PNG, WebP) is left out of what the library reads. The checks read through the
// device the loader hands them, which holds the very bytes the library later decodes.
#pragma once

#include "engine/image/mp_load.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <utility>
#include <vector>

namespace mp_format {

// An unsigned number of `bytes` bytes at `at`; 0 when the bytes are not there.
uint64_t number(const QByteArray& b, int64_t at, int bytes, bool little);
// Up to n bytes from `offset`; empty where the file holds none there.
QByteArray readAt(QIODevice& file, int64_t offset, int64_t n);

enum class Header { Fits, TooLarge, Damaged, Unknown };

struct HeaderCheck {
    Header verdict = Header::Unknown;
    uint64_t width = 0, height = 0;
    unsigned bytesPerPixel = 0; // of the decoded picture, when the size is known
    const char* reason = "";
    bool incomplete = false;                          // the pixel data end early: the reader fills the rest
    std::vector<std::pair<int64_t, uint8_t>> patches; // bytes the library reads changed (file offsets)
    std::vector<MP_ByteRange> skips;                  // byte ranges the library does not read (sorted)
    bool exifDropped = false;                         // an Exif block that does not fit is hidden
    bool decodedWithoutPixels = false; // the size named is decoded also when only the header is read
};

// The format's own header check before the library sees the file; Unknown where the library's header-only
// load gives the size.
HeaderCheck checkHeader(FREE_IMAGE_FORMAT fif, QIODevice& file);

// Whether the library's reading of a picture without its pixels grows with the size the header names.
bool headerReadGrows(FREE_IMAGE_FORMAT fif);

// Whether a load decodes a picture of this size (the loader's pixel limit and the machine's memory).
bool pictureLoads(uint64_t w, uint64_t h, unsigned bytesPerPixel);

// The bytes of a scan line as the library lays out a bitmap: its pixels' bytes, rounded up to four.
constexpr uint64_t libraryPitch(uint64_t width, unsigned bpp) {
    return (width * bpp + 31) / 32 * 4;
}

// Room for the metadata around a picture: what the library may read of a file for its header alone, beside
// the picture's own bytes when it decodes the pixels. A decoder's answer carries no more metadata than this.
constexpr int64_t kMetadataBytes = int64_t(256) << 20;

// The largest thumbnail a loaded picture keeps (width x height): a file's thumbnail is a small picture (an
// Exif thumbnail fits a 64 KB segment, a Photoshop thumbnail is 160 pixels wide); one the library decodes
// larger than this is dropped.
constexpr uint64_t kThumbnailPixels = uint64_t(1) << 20;
bool thumbnailKept(uint64_t w, uint64_t h);

} // namespace mp_format
