// Files of a few kilobytes on the disk whose chunks and segments claim gigabytes through a hole (a sparse file:
// the claimed bytes read as zeros and take no room). A metadata chunk larger than any sound file carries is
// left out of what the library reads, so the picture opens as its twin without the chunk; a header that runs
// into the hole is read up to the room for metadata and refused. Each load runs under small decoder limits:
// one that ran into them would end with another decoder answer. The growth of this process's resident memory
// during each load is bounded too (where the system lets the peak be reset).
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "support/resident_memory.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace load_holes {

constexpr int64_t kGB = int64_t(1) << 30;

std::string be32(uint64_t v) {
    std::string s;
    for (int i = 3; i >= 0; --i)
        s += char(uint8_t(v >> (8 * i)));
    return s;
}

std::string le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(uint8_t(v >> (8 * i)));
    return s;
}

// A picture file as the bytes written at some offsets; between them and up to its size, a hole.
struct Sparse {
    std::vector<std::pair<int64_t, std::string>> pieces;
    int64_t size = 0;

    // `bytes` written at the end so far.
    Sparse& add(const std::string& bytes) { return at(size, bytes); }
    Sparse& at(int64_t offset, const std::string& bytes) {
        pieces.emplace_back(offset, bytes);
        size = std::max<int64_t>(size, offset + int64_t(bytes.size()));
        return *this;
    }
    // A hole of `bytes` at the end.
    Sparse& hole(int64_t bytes) {
        size += bytes;
        return *this;
    }
};

// The picture saved by the library in `fif` with `flags`.
std::string saved(FIBITMAP* b, FREE_IMAGE_FORMAT fif, int flags = 0) {
    FIMEMORY* m = FreeImage_OpenMemory();
    std::string out;
    if (FreeImage_SaveToMemory(fif, b, m, flags)) {
        BYTE* data = nullptr;
        DWORD n = 0;
        FreeImage_AcquireMemory(m, &data, &n);
        out.assign(reinterpret_cast<const char*>(data), n);
    }
    FreeImage_CloseMemory(m);
    return out;
}

// A 3 x 2 RGB picture with six different colours.
FIBITMAP* smallPicture() {
    FIBITMAP* b = FreeImage_Allocate(3, 2, 24);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x) {
            BYTE* p = FreeImage_GetScanLine(b, int(y)) + 3 * x;
            p[FI_RGBA_RED] = BYTE(40 * x + 10);
            p[FI_RGBA_GREEN] = BYTE(100 * y + 20);
            p[FI_RGBA_BLUE] = BYTE(30 * (x + y) + 5);
        }
    return b;
}

// --- PNG ---

// A PNG chunk's header: its length and name.
std::string pngChunkHeader(const char* name, uint64_t length) {
    return be32(length) + name;
}

// A whole PNG chunk with its checksum.
std::string pngChunk(const char* name, const std::string& data) {
    const std::string body = name + data;
    const DWORD crc =
        FreeImage_ZLibCRC32(0, reinterpret_cast<BYTE*>(const_cast<char*>(body.data())), DWORD(body.size()));
    return be32(data.size()) + body + be32(crc);
}

// The library's PNG of the small picture, parted before its picture data and before its end chunk.
struct PngParts {
    std::string head, data, end;
};

PngParts pngParts() {
    FIBITMAP* b = smallPicture();
    const std::string png = saved(b, FIF_PNG);
    FreeImage_Unload(b);
    const size_t idat = png.find("IDAT") - 4, iend = png.find("IEND") - 4;
    return {png.substr(0, idat), png.substr(idat, iend - idat), png.substr(iend)};
}

// A metadata chunk that claims `bytes` through a hole: its header written, its contents and checksum a hole.
Sparse& holeChunk(Sparse& f, const char* name, int64_t bytes) {
    return f.add(pngChunkHeader(name, uint64_t(bytes))).hole(bytes + 4);
}

// --- WebP ---

// The library's lossless WebP of the small picture, as the chunks after its RIFF header.
std::string webpImageChunks() {
    FIBITMAP* b = smallPicture();
    const std::string webp = saved(b, FIF_WEBP, WEBP_LOSSLESS);
    FreeImage_Unload(b);
    return webp.substr(12);
}

// The extended header of the small picture with `flags`.
std::string webpHeader(uint8_t flags) {
    return "VP8X"s + le(10, 4) + char(flags) + "\0\0\0"s + le(3 - 1, 3) + le(2 - 1, 3);
}

// An extended WebP of the small picture: its header with `flags`, then a chunk (or a chunk's header) before
// the picture followed by a hole of `holeBefore` bytes, the picture, and one after it followed by `holeAfter`;
// the RIFF size counts the whole file.
Sparse webpWith(uint8_t flags, const std::string& chunkBefore, int64_t holeBefore, const std::string& chunkAfter,
                int64_t holeAfter) {
    Sparse f;
    f.add("RIFF"s + le(0, 4) + "WEBP" + webpHeader(flags));
    if (!chunkBefore.empty())
        f.add(chunkBefore).hole(holeBefore);
    f.add(webpImageChunks());
    if (!chunkAfter.empty())
        f.add(chunkAfter).hole(holeAfter);
    f.at(4, le(uint64_t(f.size - 8), 4));
    return f;
}

std::string webpChunk(const char* name, const std::string& data) {
    std::string c = name + le(data.size(), 4) + data;
    if (data.size() % 2)
        c += '\0';
    return c;
}

// --- loads ---

struct Loaded {
    FIBITMAP* bitmap = nullptr;
    MP_LoadReport report;
    long grewKilobytes = -1;
};

class LoadHoles : public testing::Test {
  protected:
    // The decoders of these loads run under small limits; the defaults come back with the test.
    struct SmallDecoderLimits {
        SmallDecoderLimits() {
            MP_DecoderLimits limits;
            limits.checkSeconds = 5;
            limits.checkBytes = 128u << 20;
            limits.pixelSeconds = 5;
            limits.secondsPerMegapixel = 0;
            limits.pixelMarginBytes = 128u << 20;
            MP_LoadSetDecoderLimits(&limits);
        }
        ~SmallDecoderLimits() { MP_LoadSetDecoderLimits(nullptr); }
    };

    // Writes the file with its holes; empty where it cannot be written, or not so that it takes a few
    // kilobytes on the disk (the claimed gigabytes would then be read from the disk).
    QByteArray write(const char* name, const Sparse& f) {
        const QByteArray path = QFile::encodeName(dir_.path() + "/" + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return QByteArray();
        bool written = true;
        for (const auto& [at, bytes] : f.pieces)
            written = written && ::pwrite(fd, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
        written = written && ::ftruncate(fd, off_t(f.size)) == 0;
        struct stat st {};
        written = written && ::fstat(fd, &st) == 0 && int64_t(st.st_blocks) * 512 < (int64_t(1) << 20);
        ::close(fd);
        return written ? path : QByteArray();
    }

    Loaded load(FREE_IMAGE_FORMAT fif, const QByteArray& path, int flags) {
        Loaded l;
        const oktest::ResidentGrowth growth;
        l.bitmap = MP_LoadBitmap(fif, path.constData(), flags, &l.report);
        l.grewKilobytes = growth.kilobytes();
        return l;
    }

    SmallDecoderLimits limits_;
    QTemporaryDir dir_;
};

// What a bounded load may make resident: the small picture, its reading and the library's buffers.
constexpr long kMostGrowthKilobytes = 64 << 10;

void expectBounded(const Loaded& l) {
    EXPECT_EQ(l.report.decoder, MP_DecoderAnswered);
    if (l.grewKilobytes >= 0) {
        EXPECT_LT(l.grewKilobytes, kMostGrowthKilobytes) << "kilobytes the load made resident";
    }
}

// Whether two loads gave the same picture: size, depth, pixels and the metadata of every model.
void expectSamePicture(FIBITMAP* a, FIBITMAP* b, bool pixels) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(a), FreeImage_GetWidth(b));
    EXPECT_EQ(FreeImage_GetHeight(a), FreeImage_GetHeight(b));
    EXPECT_EQ(FreeImage_GetBPP(a), FreeImage_GetBPP(b));
    EXPECT_EQ(FreeImage_HasPixels(a), FreeImage_HasPixels(b));
    EXPECT_EQ(FreeImage_HasPixels(a), pixels ? TRUE : FALSE);
    if (pixels && FreeImage_GetWidth(a) == FreeImage_GetWidth(b) && FreeImage_GetHeight(a) == FreeImage_GetHeight(b) &&
        FreeImage_GetBPP(a) == FreeImage_GetBPP(b)) {
        const unsigned rowBytes = FreeImage_GetLine(a);
        for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
            EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), rowBytes), 0)
                << "row " << y;
    }
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
        EXPECT_EQ(FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), a),
                  FreeImage_GetMetadataCount(FREE_IMAGE_MDMODEL(model), b))
            << "metadata model " << model;
    EXPECT_EQ(FreeImage_GetICCProfile(a)->size, FreeImage_GetICCProfile(b)->size);
}

// A metadata chunk that claims gigabytes through a hole is left out: the picture opens, with and without its
// pixels, as its twin without the chunk opens (a sound picture, whose small metadata are kept). Before, the
// library read the claimed bytes whole into memory (a PNG text of 2 GB: half a minute and 2 GB; a WebP EXIF
// chunk of 1 GB, read whole by the check too: a minute and a half and 2 GB, then damaged).
TEST_F(LoadHoles, AMetadataChunkClaimingGigabytesIsLeftOut) {
    const PngParts png = pngParts();
    const std::string comment = pngChunk("tEXt", "Comment\0kept"s);
    const std::string xmp = webpChunk("XMP ", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    struct Case {
        const char* what;
        FREE_IMAGE_FORMAT fif;
        Sparse file;
        Sparse twin; // the same picture without the chunks of the hole
        bool exifDropped;
    } cases[] = {
        {"PNG whose text chunk claims 2 GB", FIF_PNG,
         [&] {
             Sparse f;
             f.add(png.head);
             return holeChunk(f, "tEXt", 2 * kGB - 16).add(png.data).add(png.end);
         }(),
         Sparse().add(png.head).add(png.data).add(png.end), false},
        {"PNG with four chunks of 2 GB, two after its picture data, and a sound text", FIF_PNG,
         [&] {
             Sparse f;
             f.add(png.head).add(comment);
             holeChunk(f, "tEXt", 2 * kGB - 16);
             holeChunk(f, "iTXt", 2 * kGB - 16).add(png.data);
             holeChunk(f, "zTXt", 2 * kGB - 16);
             return holeChunk(f, "orVk", 2 * kGB - 16).add(png.end);
         }(),
         Sparse().add(png.head).add(comment).add(png.data).add(png.end), false},
        {"WebP whose EXIF chunk claims 1 GB", FIF_WEBP, webpWith(0x08, "", 0, "EXIF" + le(kGB, 4), kGB),
         webpWith(0x00, "", 0, "", 0), true},
        {"WebP whose colour profile claims 1 GB, with a sound XMP chunk", FIF_WEBP,
         webpWith(0x24, "ICCP" + le(kGB, 4), kGB, xmp, 0),
         webpWith(0x04, "", 0, xmp, 0), false},
        {"WebP whose XMP chunk claims 1 GB and an unknown chunk 1 GB", FIF_WEBP,
         [&] {
             Sparse f = webpWith(0x04, "", 0, "XMP " + le(kGB, 4), kGB);
             f.add("ORVK" + le(kGB, 4)).hole(kGB);
             f.at(4, le(uint64_t(f.size - 8), 4));
             return f;
         }(),
         webpWith(0x00, "", 0, "", 0), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const QByteArray path = write(qPrintable(QString("hole%1.pic").arg(n)), c.file);
        const QByteArray twinPath = write(qPrintable(QString("twin%1.pic").arg(n)), c.twin);
        ASSERT_FALSE(path.isEmpty()) << "the temporary folder takes no sparse file this large";
        ASSERT_FALSE(twinPath.isEmpty());
        for (int flags : {0, FIF_LOAD_NOPIXELS}) {
            SCOPED_TRACE(flags ? "without pixels" : "with pixels");
            const Loaded twin = load(c.fif, twinPath, flags);
            ASSERT_EQ(twin.report.outcome, MP_LoadOk);
            const Loaded l = load(c.fif, path, flags);
            expectBounded(l);
            EXPECT_EQ(l.report.outcome, MP_LoadOk) << l.report.reason;
            EXPECT_FALSE(l.report.damaged);
            EXPECT_EQ(l.report.exifDropped, c.exifDropped);
            expectSamePicture(l.bitmap, twin.bitmap, flags == 0);
            FreeImage_Unload(l.bitmap);
            FreeImage_Unload(twin.bitmap);
        }
        QFile::remove(QFile::decodeName(path));
    }
}

// A header that runs into a hole of gigabytes, where no chunk can be left out, is read up to the room for
// metadata and refused: a JPEG whose first segment is followed by 10 GB of nothing (the reader looks for the
// next marker through all of it: a minute, and the program's start-up with it did not end), a PNG whose
// palette, a chunk the picture needs, claims 2 GB.
TEST_F(LoadHoles, AHeaderRunningIntoAHoleIsRefusedAtTheRoomForMetadata) {
    const std::string app0 = "\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s;
    const PngParts png = pngParts();
    struct Case {
        const char* what;
        FREE_IMAGE_FORMAT fif;
        Sparse file;
    } cases[] = {
        {"JPEG of SOI and APP0 followed by a hole to 10 GB", FIF_JPEG, Sparse().add(app0).hole(10 * kGB - 20)},
        {"PNG whose palette claims 2 GB", FIF_PNG,
         [&] {
             Sparse f;
             f.add(png.head);
             return holeChunk(f, "PLTE", 2 * kGB - 16).add(png.data).add(png.end);
         }()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = write(qPrintable(QString("header%1.pic").arg(++n)), c.file);
        ASSERT_FALSE(path.isEmpty()) << "the temporary folder takes no sparse file this large";
        for (int flags : {0, FIF_LOAD_NOPIXELS}) {
            SCOPED_TRACE(flags ? "without pixels" : "with pixels");
            const Loaded l = load(c.fif, path, flags);
            expectBounded(l);
            EXPECT_EQ(l.bitmap, nullptr);
            EXPECT_EQ(l.report.outcome, MP_LoadRefused);
            EXPECT_STREQ(l.report.reason, "header beyond the room for metadata");
            FreeImage_Unload(l.bitmap);
        }
        QFile::remove(QFile::decodeName(path));
    }
}

} // namespace load_holes
