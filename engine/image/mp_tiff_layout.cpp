#include "engine/image/mp_tiff_layout.h"

#include "engine/image/mp_format_checks.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// --- libtiff on the checked bytes --------------------------------------------------------------------------

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
    const qint64 n = static_cast<QIODevice*>(h)->read(static_cast<char*>(buf), static_cast<qint64>(size));
    return n < 0 ? 0 : static_cast<tmsize_t>(n);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    QIODevice* file = static_cast<QIODevice*>(h);
    const int64_t by = static_cast<int64_t>(offset);
    const int64_t to = whence == SEEK_SET ? by : whence == SEEK_CUR ? file->pos() + by : file->size() + by;
    if (to < 0 || !file->seek(to))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(to);
}
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t h) {
    return static_cast<toff_t>(static_cast<QIODevice*>(h)->size());
}
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}
int quietHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// --- the reader's sizes ------------------------------------------------------------------------------------

// The fields of one directory as the reader asks libtiff for them.
struct Fields {
    uint16_t photometric = PHOTOMETRIC_MINISWHITE; // the reader's default where the field is missing
    bool hasPhotometric = false;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    bool hasSamples = false;
    uint16_t format = 0;
    bool hasFormat = false;
    bool tiled = false, hasColourMap = false;
    bool rgbaReads = false; // libtiff's reading of whole RGBA rasters takes this directory
    uint32_t width = 0, height = 0, tileWidth = 0, tileLength = 0;
    uint64_t lineBytes = 0, tileLineBytes = 0; // of the file's rows (one plane's when planar), of a tile's
};

bool isOneOf(unsigned v, std::initializer_list<unsigned> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// The reader's test of bits per sample against the pixel depth (its 16-bit product) and the photometric.
bool readerTakes(const Fields& f) {
    const uint16_t depth = static_cast<uint16_t>(f.bits * f.samples);
    if (!isOneOf(depth, {1, 4, 8, 16, 24, 32, 48, 64, 96, 128}))
        return false;
    const uint16_t p = f.photometric;
    switch (f.bits) {
    case 1:
    case 4:
        return isOneOf(p, {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_PALETTE});
    case 8:
        return true;
    case 16:
        return p != PHOTOMETRIC_PALETTE;
    case 32:
        return isOneOf(p, {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_LOGLUV}) ||
               (p == PHOTOMETRIC_RGB && f.samples == 3) || f.samples == 4;
    case 64:
    case 128:
        return p == PHOTOMETRIC_MINISBLACK;
    default:
        return false;
    }
}

// The picture type the reader makes, from the sample format and the 16-bit pixel depth.
FREE_IMAGE_TYPE readerType(const Fields& f) {
    const uint16_t depth = static_cast<uint16_t>(f.bits * f.samples);
    const uint16_t s = f.samples;
    if (!f.hasFormat) {
        if (s == 1 && depth == 16)
            return FIT_UINT16;
        if (s == 1 && depth == 32)
            return FIT_UINT32;
        if (s == 3 && depth == 48)
            return FIT_RGB16;
        if (s >= 4 && f.bits == 16)
            return FIT_RGBA16;
        return FIT_BITMAP;
    }
    switch (f.format) {
    case SAMPLEFORMAT_UINT:
        switch (depth) {
        case 16:
            return s == 2 ? FIT_BITMAP : FIT_UINT16;
        case 32:
            return s == 4 ? FIT_BITMAP : FIT_UINT32;
        case 48:
            return s == 3 ? FIT_RGB16 : FIT_BITMAP;
        case 64:
            return s == 4 ? FIT_RGBA16 : FIT_BITMAP;
        default:
            return FIT_BITMAP;
        }
    case SAMPLEFORMAT_INT:
        if (depth == 16)
            return s == 3 ? FIT_BITMAP : FIT_INT16;
        return depth == 32 ? FIT_INT32 : FIT_BITMAP;
    case SAMPLEFORMAT_IEEEFP:
        switch (depth) {
        case 32:
            return FIT_FLOAT;
        case 48:
            return s == 3 && f.bits == 16 ? FIT_RGBF : FIT_BITMAP;
        case 64:
            return s == 2 ? FIT_FLOAT : FIT_DOUBLE;
        case 96:
            return FIT_RGBF;
        default:
            return depth >= 128 ? FIT_RGBAF : FIT_BITMAP;
        }
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        return depth == 128 ? FIT_COMPLEX : FIT_BITMAP;
    default:
        return FIT_BITMAP;
    }
}

enum class Road { RGBA, Transparent8, Cmyk, Strips, Tiles, LogLuv, HalfFloat };

Road readerRoad(const Fields& f, FREE_IMAGE_TYPE type) {
    Road road = Road::Strips;
    // Where the field is missing the reader's choice of road takes none of the cases below.
    switch (f.hasPhotometric ? f.photometric : 0xFFFF) {
    case PHOTOMETRIC_RGB:
        if (type == FIT_RGBF && f.samples == 3 && f.bits == 16)
            road = Road::HalfFloat;
        break;
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        road = Road::RGBA;
        break;
    case PHOTOMETRIC_LOGLUV:
        road = Road::LogLuv;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (!f.tiled)
            road = Road::Cmyk;
        break;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
        // Where the samples a pixel are missing the reader takes this road too, with one sample a pixel.
        if ((f.samples > 1 || !f.hasSamples) && f.bits == 8)
            road = Road::Transparent8;
        break;
    default:
        break;
    }
    return road == Road::Strips && f.tiled ? Road::Tiles : road;
}

// Bits per pixel of the picture the reader allocates for `samples` samples; 0 where it allocates none.
unsigned pictureBits(FREE_IMAGE_TYPE type, unsigned bits, unsigned samples) {
    switch (type) {
    case FIT_BITMAP: {
        const uint64_t bpp = uint64_t(bits) * samples;
        if (bpp == 16)
            return samples == 2 && bits == 8 ? 8 : 16;
        return isOneOf(static_cast<unsigned>(std::min<uint64_t>(bpp, 33)), {1, 4, 8, 24, 32}) ? unsigned(bpp)
                                                                                              : 0;
    }
    case FIT_UINT16:
    case FIT_INT16:
        return 16;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
        return 32;
    case FIT_DOUBLE:
    case FIT_RGBA16:
        return 64;
    case FIT_RGB16:
        return 48;
    case FIT_RGBF:
        return 96;
    case FIT_RGBAF:
    case FIT_COMPLEX:
        return 128;
    default:
        return 0;
    }
}

// The pixel sizes the reader's copy of one pixel has a case for.
bool copySizeKnown(uint64_t bytes) {
    return isOneOf(static_cast<unsigned>(std::min<uint64_t>(bytes, 17)), {1, 2, 3, 4, 6, 8, 12, 16});
}

// Bytes of a row of the reader's picture (with its padding to four bytes: mp_format::libraryPitch).
uint64_t lineOf(uint64_t width, unsigned bpp) {
    return (width * bpp + 7) / 8;
}

// The reader fills the colour table of its picture for the grey and palette interpretations.
const char* colourTableProblem(const Fields& f, FREE_IMAGE_TYPE type, unsigned bpp) {
    const bool hasTable = type == FIT_BITMAP && bpp >= 1 && bpp <= 8;
    switch (f.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        // Two entries for one bit; for four and eight bits only as many as the picture has.
        return f.bits == 1 && !hasTable ? "TIFF grey levels without a colour table" : nullptr;
    case PHOTOMETRIC_PALETTE:
        if (!f.hasColourMap)
            return "TIFF palette without colours";
        return !hasTable || bpp < f.bits ? "TIFF palette larger than the picture's" : nullptr;
    default:
        return nullptr;
    }
}

// Where the reader's copy of this directory's samples runs past what it allocated or cannot go on.
const char* layoutProblem(const Fields& f) {
    if (!readerTakes(f))
        return nullptr; // refused by the reader itself
    const FREE_IMAGE_TYPE type = readerType(f);
    const Road road = readerRoad(f, type);
    const uint64_t w = f.width;
    const bool planar = f.planar == PLANARCONFIG_SEPARATE;
    switch (road) {
    case Road::RGBA: {
        // Rows of 4 bytes per pixel for four samples, else 3, written into the picture of at most four, where
        // libtiff reads the raster at all.
        if (!f.rgbaReads)
            return nullptr;
        const unsigned s = std::min<unsigned>(f.samples, 4);
        const unsigned bpp = pictureBits(type, f.bits, s);
        return bpp != 0 && bpp < (s == 4 ? 32u : 24u) ? "TIFF colour samples wider than the picture"
                                                      : nullptr;
    }
    case Road::Transparent8: {
        // Two bytes a pixel read from rows of one: past the end of the strip's buffer, the picture wrong.
        if (!f.hasSamples)
            return "TIFF grey or palette samples without their number a pixel";
        const unsigned bpp = pictureBits(type, 8, 2);
        return bpp == 0 ? nullptr : colourTableProblem(f, type, bpp);
    }
    case Road::Cmyk: {
        const unsigned channels = std::min<unsigned>(f.samples, 4);
        const unsigned bpp = pictureBits(type, f.bits, channels);
        if (bpp == 0)
            return nullptr;
        const unsigned pixelBytes = bpp / 8, channelBytes = pixelBytes / channels, sampleBytes = f.bits / 8;
        if (channelBytes > 2)
            return "TIFF ink samples wider than two bytes";
        const bool alphaPlane = f.samples > 4 && (f.bits == 8 || f.bits == 16);
        if (planar) {
            if (channelBytes == 0)
                return "TIFF ink planes of no width";
            if ((f.lineBytes + channelBytes - 1) / channelBytes > w ||
                (alphaPlane && channelBytes > sampleBytes))
                return "TIFF ink planes wider than the picture";
            return nullptr;
        }
        if (f.lineBytes == lineOf(w, bpp))
            return nullptr;
        const uint64_t sourceBytes = uint64_t(f.bits) * f.samples / 8;
        if (alphaPlane)
            return pixelBytes != channels * sampleBytes ? "TIFF inks wider than the picture's" : nullptr;
        return !copySizeKnown(pixelBytes) || pixelBytes > sourceBytes ? "TIFF inks wider than the picture's"
                                                                      : nullptr;
    }
    case Road::Strips: {
        const unsigned channels = std::min<unsigned>(f.samples, 4);
        const unsigned bpp = pictureBits(type, f.bits, channels);
        if (bpp == 0)
            return nullptr;
        if (const char* problem = colourTableProblem(f, type, bpp))
            return problem;
        const uint64_t pixelBytes = bpp / 8;
        if (planar) {
            const uint64_t sampleBytes = f.bits / 8;
            if (!copySizeKnown(sampleBytes))
                return "TIFF sample planes of this width";
            return channels * sampleBytes > pixelBytes ? "TIFF sample planes wider than the picture"
                                                       : nullptr;
        }
        if (f.lineBytes == lineOf(w, bpp))
            return nullptr;
        // Pixel by pixel over the picture's padded row, one source pixel further each.
        if (!copySizeKnown(pixelBytes))
            return "TIFF samples in pixels of this width";
        const uint64_t pitch = mp_format::libraryPitch(w, bpp), steps = (pitch + pixelBytes - 1) / pixelBytes;
        const uint64_t sourceBytes = uint64_t(f.bits) * f.samples / 8;
        if (steps * pixelBytes > pitch || (steps - 1) * sourceBytes + pixelBytes > f.lineBytes)
            return "TIFF samples wider than the picture";
        return nullptr;
    }
    case Road::Tiles: {
        const unsigned bpp = pictureBits(type, f.bits, f.samples);
        if (bpp == 0)
            return nullptr;
        if (const char* problem = colourTableProblem(f, type, bpp))
            return problem;
        if (planar || f.tileWidth == 0)
            return nullptr; // the reader refuses these
        // Tile rows go side by side into the picture's row, at steps of a tile row's bytes.
        const uint64_t across = (w + f.tileWidth - 1) / f.tileWidth;
        const uint64_t last = (across - 1) * f.tileLineBytes;
        if (f.lineBytes > mp_format::libraryPitch(w, bpp) || last > f.lineBytes ||
            f.lineBytes - last > f.tileLineBytes)
            return "TIFF tile rows wider than the picture";
        return nullptr;
    }
    case Road::LogLuv: {
        // Three floats a pixel, read from the file's rows and written into the picture's.
        if (!isOneOf(f.compression, {COMPRESSION_SGILOG, COMPRESSION_SGILOG24}) || planar)
            return nullptr; // the reader refuses these
        const unsigned bpp = pictureBits(type, f.bits, f.samples);
        if (bpp == 0)
            return nullptr;
        return bpp < 96 || f.lineBytes < 12 * w ? "TIFF LogLuv pixels wider than the picture" : nullptr;
    }
    case Road::HalfFloat:
        return nullptr;
    }
    return nullptr;
}

Fields readFields(TIFF* tif) {
    Fields f;
    uint16_t photometric = 0;
    f.hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    if (f.hasPhotometric)
        f.photometric = photometric;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &f.compression);
    if (f.hasPhotometric && f.photometric == PHOTOMETRIC_LOGLUV &&
        isOneOf(f.compression, {COMPRESSION_SGILOG, COMPRESSION_SGILOG24}))
        TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT); // as the reader asks for them
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    f.hasSamples = TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples) == 1;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planar);
    f.hasFormat = TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &f.format) == 1;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    f.hasColourMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 1 && red && green && blue;
    f.tiled = TIFFIsTiled(tif) != 0;
    char message[1024] = {};
    f.rgbaReads = TIFFRGBAImageOK(tif, message) == 1;
    f.lineBytes = static_cast<uint64_t>(std::max<tmsize_t>(0, TIFFScanlineSize64(tif)));
    if (f.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &f.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &f.tileLength);
        f.tileLineBytes = static_cast<uint64_t>(std::max<tmsize_t>(0, TIFFTileRowSize64(tif)));
    }
    return f;
}

struct Handle {
    TIFF* tif = nullptr;
    ~Handle() {
        if (tif)
            TIFFClose(tif);
    }
};

void keepLarger(MP_TiffBlock* kept, uint32_t width, uint32_t height, unsigned bytesPerPixel) {
    if (kept &&
        uint64_t(width) * height * bytesPerPixel > uint64_t(kept->width) * kept->height * kept->bytesPerPixel)
        *kept = MP_TiffBlock{width, height, bytesPerPixel};
}

// The blocks a directory's decoding allocates besides its picture: the buffer of one tile (the file's samples
// of a tile; libtiff's own reading of whole RGBA rasters also takes one).
void keepTile(const Fields& f, MP_TiffBlock* kept) {
    if (f.tiled && readerTakes(f))
        keepLarger(kept, f.tileWidth, f.tileLength, std::max(1u, (unsigned(f.bits) * f.samples + 7) / 8));
}

// libtiff on the device, quiet, its first directory read; false where libtiff cannot read the file.
bool openTiff(QIODevice& file, Handle* h) {
    if (!file.seek(0))
        return false;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, &quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &quietHandler, nullptr);
    h->tif = TIFFClientOpenExt("picture", "rm", &file, &readProc, &writeProc, &seekProc, &closeProc, &sizeProc,
                               &mapProc, &unmapProc, options);
    TIFFOpenOptionsFree(options);
    return h->tif != nullptr;
}

// The Photoshop resources of the directory libtiff has read (see MP_TiffPhotoshop).
void readPhotoshop(TIFF* tif, QIODevice& file, MP_TiffPhotoshop* found) {
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &count, &data) != 1 || !data || count == 0)
        return;
    found->bytes = QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(count));

    // Where the first entry of the field in the first directory keeps its bytes (libtiff takes the first of
    // repeated entries); they are the reader's only where they are stored as bytes and read back alike.
    const bool big = TIFFIsBigTIFF(tif) != 0;
    const bool little = TIFFIsByteSwapped(tif) == 0; // on this little-endian machine
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, valueBytes = big ? 8 : 4;
    const auto number = [little](const QByteArray& b, int at, int bytes) {
        return mp_format::number(b, at, bytes, little);
    };
    const auto readAt = [&file](int64_t at, int64_t n) { return mp_format::readAt(file, at, n); };
    const int64_t directory = static_cast<int64_t>(TIFFCurrentDirOffset(tif));
    const uint64_t entries = number(readAt(directory, countBytes), 0, countBytes);
    if (entries > 65535)
        return;
    const QByteArray table = readAt(directory + countBytes, static_cast<int64_t>(entries) * entryBytes);
    for (int e = 0; (e + 1) * entryBytes <= table.size(); ++e) {
        if (number(table, e * entryBytes, 2) != TIFFTAG_PHOTOSHOP)
            continue;
        const unsigned type = static_cast<unsigned>(number(table, e * entryBytes + 2, 2));
        if (!isOneOf(type, {TIFF_BYTE, TIFF_ASCII, TIFF_SBYTE, TIFF_UNDEFINED}) ||
            number(table, e * entryBytes + 4, valueBytes) != count)
            return;
        const int64_t valueAt = directory + countBytes + int64_t(e) * entryBytes + 4 + valueBytes;
        const int64_t at = count <= unsigned(valueBytes)
                               ? valueAt
                               : static_cast<int64_t>(number(table, e * entryBytes + 4 + valueBytes, valueBytes));
        if (readAt(at, count) == found->bytes)
            found->at = at;
        return;
    }
}

} // namespace

const char* MP_TiffLayoutProblem(QIODevice& file, MP_TiffBlock* withPixels, MP_TiffBlock* withoutPixels,
                                 MP_TiffPhotoshop* photoshop) {
    for (MP_TiffBlock* block : {withPixels, withoutPixels})
        if (block)
            *block = MP_TiffBlock();
    if (photoshop)
        *photoshop = MP_TiffPhotoshop();
    Handle h;
    if (!openTiff(file, &h))
        return nullptr;
    const Fields picture = readFields(h.tif);
    if (const char* problem = layoutProblem(picture))
        return problem;
    if (photoshop)
        readPhotoshop(h.tif, file, photoshop);
    keepTile(picture, withPixels);

    // The thumbnail the reader decodes: the second directory where the first names an Exif directory, and
    // the first sub-directory (tried where the second gives none; both are checked here).
    toff_t exif = 0;
    const bool hasExif = TIFFGetField(h.tif, TIFFTAG_EXIFIFD, &exif) == 1;
    uint16_t subCount = 0;
    toff_t* subOffsets = nullptr;
    toff_t firstSub = 0;
    if (TIFFGetField(h.tif, TIFFTAG_SUBIFD, &subCount, &subOffsets) == 1 && subCount > 0 && subOffsets)
        firstSub = subOffsets[0];
    const auto checkThumbnail = [&h, withPixels, withoutPixels]() -> const char* {
        const Fields f = readFields(h.tif);
        if (const char* problem = layoutProblem(f))
            return problem;
        if (readerTakes(f)) {
            const unsigned bytes = std::max(1u, pictureBits(readerType(f), f.bits, f.samples) / 8);
            for (MP_TiffBlock* block : {withPixels, withoutPixels}) {
                keepLarger(block, f.width, f.height, bytes);
                keepTile(f, block);
            }
        }
        return nullptr;
    };
    if (hasExif && !TIFFLastDirectory(h.tif) && TIFFReadDirectory(h.tif))
        if (const char* problem = checkThumbnail())
            return problem;
    if (firstSub != 0 && TIFFSetSubDirectory(h.tif, firstSub))
        if (const char* problem = checkThumbnail())
            return problem;
    return nullptr;
}
