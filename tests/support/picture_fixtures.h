// Pictures of every format the loader opens (MP_LoadFormatAllowed), made in code: written by the library's
// own writers where it has one, byte by byte where it has none (PCX, Photo CD, camera RAW) or where the file
// has to carry what the writers do not write (an Exif block with GPS, maker note, interoperability and
// thumbnail directories, a Photoshop IPTC block, a TIFF with ICC, IPTC and XMP entries). Between them the
// pictures carry everything a decoded bitmap holds besides its pixels: palettes of 1, 4 and 8 bits,
// transparency tables and indices, background colours, resolutions, ICC profiles, every metadata model,
// thumbnails, the 16-bit and float sample types and 16-bit colour masks.
//
// pictureCases() is the table; loadFlagsOf() the loads the program makes of a format (and the same without
// pixels where the library reads a header alone).
#pragma once

#include "support/byte_writer.h"
#include "support/raw_fixture.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace oktest {

// What a picture carries besides its pixels, for the checks that a load gave it back.
enum PictureCarries : unsigned {
    kCarriesPalette = 1u << 0,
    kCarriesTransparency = 1u << 1, // a transparency table (or a transparent index)
    kCarriesBackground = 1u << 2,
    kCarriesResolution = 1u << 3, // dots per metre other than the library's default
    kCarriesIcc = 1u << 4,
    kCarriesExif = 1u << 5, // the main and Exif directories (FIMD_EXIF_MAIN, FIMD_EXIF_EXIF)
    kCarriesGps = 1u << 6,
    kCarriesMakerNote = 1u << 7,
    kCarriesInterop = 1u << 8,
    kCarriesIptc = 1u << 9,
    kCarriesXmp = 1u << 10,
    kCarriesComments = 1u << 11,
    kCarriesThumbnail = 1u << 12,
    kCarriesAnimation = 1u << 13,
    kCarriesExifRaw = 1u << 14, // the Exif block as it was read (FIMD_EXIF_RAW)
    kCarries555 = 1u << 15,     // 16 bits a pixel, 5 bits of each colour
    kCarries565 = 1u << 16,     // 16 bits a pixel, 6 bits of green
};

struct PictureCase {
    std::string name; // also the file's name, with `ending`
    FREE_IMAGE_FORMAT fif;
    std::string ending;
    std::function<std::vector<uint8_t>()> make;
    unsigned carries = 0; // PictureCarries
};

// The flags the program loads a format with (JPEG: accurate and turned as its Exif orientation says; camera
// RAW: developed and its preview).
inline std::vector<int> programLoadFlags(FREE_IMAGE_FORMAT fif) {
    if (fif == FIF_JPEG)
        return {JPEG_ACCURATE | JPEG_EXIFROTATE};
    if (fif == FIF_RAW)
        return {RAW_DEFAULT, RAW_PREVIEW};
    return {0};
}

// The program's flags, each also without pixels where the library's reader has a header-only road.
inline std::vector<int> loadFlagsOf(FREE_IMAGE_FORMAT fif) {
    std::vector<int> rows = programLoadFlags(fif);
    if (FreeImage_FIFSupportsNoPixels(fif)) {
        const size_t n = rows.size();
        for (size_t i = 0; i < n; ++i)
            rows.push_back(rows[i] | FIF_LOAD_NOPIXELS);
    }
    return rows;
}

namespace pictures {

// --- bitmaps -----------------------------------------------------------------------------------------------

// A sample value at (x, y) of channel c that differs from its neighbours in every direction.
inline uint32_t sampleAt(unsigned x, unsigned y, unsigned c, unsigned seed) {
    return x * 53u + y * 97u + c * 31u + seed * 11u + (x * y) % 7u;
}

// A palette of distinct colours, none of them grey (the writers take a grey ramp for a grey picture).
inline void fillPalette(FIBITMAP* b, unsigned seed) {
    RGBQUAD* pal = FreeImage_GetPalette(b);
    const unsigned n = FreeImage_GetColorsUsed(b);
    for (unsigned i = 0; i < n; ++i) {
        pal[i].rgbRed = static_cast<BYTE>(200 - i * 37 % 180 + seed);
        pal[i].rgbGreen = static_cast<BYTE>(i * 91 % 251);
        pal[i].rgbBlue = static_cast<BYTE>(255 - i * 13 % 256);
        pal[i].rgbReserved = 0;
    }
}

// A `width` x `height` picture of the given type and bits a pixel whose every sample differs from its
// neighbours. Palette pictures get a coloured palette (`grey`: the grey ramp); 16-bit pictures the 565 masks
// unless `masks555`.
inline FIBITMAP* patternBitmap(FREE_IMAGE_TYPE type, unsigned bpp, unsigned width, unsigned height,
                               unsigned seed = 0, bool grey = false, bool masks555 = false) {
    FIBITMAP* b = nullptr;
    if (type == FIT_BITMAP && bpp == 16)
        b = masks555 ? FreeImage_Allocate(width, height, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK,
                                          FI16_555_BLUE_MASK)
                     : FreeImage_Allocate(width, height, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK,
                                          FI16_565_BLUE_MASK);
    else
        b = FreeImage_AllocateT(type, width, height, bpp);
    if (!b)
        return nullptr;
    if (type == FIT_BITMAP && bpp <= 8) {
        if (grey) {
            RGBQUAD* pal = FreeImage_GetPalette(b);
            const unsigned n = FreeImage_GetColorsUsed(b);
            for (unsigned i = 0; i < n; ++i)
                pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = static_cast<BYTE>(i * 255 / (n - 1));
        } else {
            fillPalette(b, seed);
        }
    }
    const unsigned channels = [&] {
        switch (type) {
        case FIT_RGB16:
        case FIT_RGBF:
            return 3u;
        case FIT_RGBA16:
        case FIT_RGBAF:
            return 4u;
        case FIT_BITMAP:
            return bpp >= 24 ? bpp / 8 : 1u;
        default:
            return 1u;
        }
    }();
    for (unsigned y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, y);
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < channels; ++c) {
                const uint32_t v = sampleAt(x, y, c, seed);
                switch (type) {
                case FIT_BITMAP:
                    if (bpp == 1) {
                        if (v % 2)
                            line[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                    } else if (bpp == 4) {
                        line[x / 2] |= static_cast<BYTE>((v % 16) << (x % 2 ? 0 : 4));
                    } else if (bpp == 16) {
                        const uint16_t word = static_cast<uint16_t>(v * 2654435761u >> 16);
                        std::memcpy(line + 2 * x, &word, 2);
                    } else {
                        line[x * channels + c] = static_cast<BYTE>(v);
                    }
                    break;
                case FIT_UINT16:
                case FIT_RGB16:
                case FIT_RGBA16: {
                    const uint16_t s = static_cast<uint16_t>(v * 257u + c * 4099u);
                    std::memcpy(line + 2 * (x * channels + c), &s, 2);
                    break;
                }
                case FIT_INT16: {
                    const int16_t s = static_cast<int16_t>(static_cast<int>(v * 131u % 65536u) - 32768);
                    std::memcpy(line + 2 * x, &s, 2);
                    break;
                }
                case FIT_FLOAT:
                case FIT_RGBF:
                case FIT_RGBAF: {
                    // Values above 1 as a high dynamic range picture has, and fractions of every size.
                    const float s = static_cast<float>(v % 509u) / 97.0f + 0.001f * static_cast<float>(c);
                    std::memcpy(line + 4 * (x * channels + c), &s, 4);
                    break;
                }
                default:
                    break;
                }
            }
    }
    return b;
}

// The bytes the library's writer gives for `b` (empty when it gives none). Takes `b` and unloads it.
inline std::vector<uint8_t> savedBytes(FIBITMAP* b, FREE_IMAGE_FORMAT fif, int flags = 0) {
    std::vector<uint8_t> out;
    if (!b)
        return out;
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (FreeImage_SaveToMemory(fif, b, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        out.assign(data, data + size);
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(b);
    return out;
}

// Sets a tag of model `model` on `b`.
inline void setTag(FIBITMAP* b, FREE_IMAGE_MDMODEL model, const char* key, FREE_IMAGE_MDTYPE type,
                   const void* value, DWORD count, DWORD bytes, WORD id = 0) {
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagID(tag, id);
    FreeImage_SetTagType(tag, type);
    FreeImage_SetTagCount(tag, count);
    FreeImage_SetTagLength(tag, bytes);
    FreeImage_SetTagValue(tag, value);
    FreeImage_SetMetadata(model, b, key, tag);
    FreeImage_DeleteTag(tag);
}

inline void setText(FIBITMAP* b, FREE_IMAGE_MDMODEL model, const char* key, const std::string& text) {
    setTag(b, model, key, FIDT_ASCII, text.c_str(), static_cast<DWORD>(text.size() + 1),
           static_cast<DWORD>(text.size() + 1));
}

// --- metadata blocks ---------------------------------------------------------------------------------------

// A small ICC profile (version 2.1, display class, the PCS XYZ) with one tag, its media white point: what a
// reader checks of a profile holds, so the writers embed it as it is. `space`: "RGB " or "GRAY".
inline std::vector<uint8_t> iccProfile(const char* space = "RGB ") {
    std::vector<uint8_t> p;
    const auto text = [&p](const char* four) { p.insert(p.end(), four, four + 4); };
    putBE(p, 0, 4); // the size, set below
    text("okst");
    putBE(p, 0x02100000, 4);
    text("mntr");
    text(space);
    text("XYZ ");
    for (unsigned v : {2024u, 5u, 17u, 9u, 30u, 0u})
        putBE(p, v, 2);
    text("acsp");
    text("APPL");
    putBE(p, 0, 4);          // flags
    text("okst");            // device maker
    putBE(p, 7, 4);          // device model
    putBE(p, 0, 8);          // attributes
    putBE(p, 0, 4);          // perceptual
    putBE(p, 0x0000F6D6, 4); // D50
    putBE(p, 0x00010000, 4);
    putBE(p, 0x0000D32D, 4);
    text("okst");
    p.resize(128, 0);
    putBE(p, 1, 4); // one tag
    text("wtpt");
    putBE(p, 144, 4);
    putBE(p, 20, 4);
    text("XYZ ");
    putBE(p, 0, 4);
    putBE(p, 0x0000F351, 4);
    putBE(p, 0x00010000, 4);
    putBE(p, 0x000116CC, 4);
    const auto size = static_cast<uint32_t>(p.size());
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    return p;
}

inline std::string xmpPacket(const char* title) {
    return std::string("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                       "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                       "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                       "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
                       " xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
                       "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>") +
           title +
           "</rdf:li></rdf:Alt></dc:title><xmp:Rating>4</xmp:Rating></rdf:Description></rdf:RDF>"
           "</x:xmpmeta><?xpacket end='w'?>";
}

// IPTC datasets of record 2: the record version, a caption, two keywords, a by-line and a city.
inline std::vector<uint8_t> iptcDatasets() {
    std::vector<uint8_t> b;
    const auto dataset = [&b](uint8_t tag, const std::string& data) {
        b.insert(b.end(), {0x1C, 2, tag});
        putBE(b, data.size(), 2);
        b.insert(b.end(), data.begin(), data.end());
    };
    dataset(0, std::string("\0\4", 2));
    dataset(120, "Boats in the harbour at dawn");
    dataset(25, "harbour");
    dataset(25, "boats");
    dataset(80, "A. Photographer");
    dataset(90, "Kestova");
    return b;
}

// The Photoshop image resource block of a JPEG's APP13 segment holding the IPTC datasets (resource 0x0404).
inline std::vector<uint8_t> photoshopIptcBlock() {
    std::vector<uint8_t> b = bytesOf("Photoshop 3.0");
    b.push_back(0);
    b.insert(b.end(), {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0}); // an empty name, padded to even
    std::vector<uint8_t> data = iptcDatasets();
    putBE(b, data.size(), 4);
    if (data.size() % 2)
        data.push_back(0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The JPEG with further segments (marker, payload) right after its start of image.
inline std::vector<uint8_t>
jpegWithSegments(const std::vector<uint8_t>& jpeg,
                 const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& add) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    for (const auto& [marker, payload] : add) {
        out.push_back(0xFF);
        out.push_back(marker);
        putBE(out, payload.size() + 2, 2);
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

inline std::vector<uint8_t> prefixed(const char* prefix, size_t prefixBytes,
                                     const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(prefix, prefix + prefixBytes);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An Exif block (the TIFF structure an APP1 segment holds after "Exif\0\0") of a camera whose maker notes the
// library parses: the main directory (camera, dates, resolution, orientation), the Exif directory with a
// maker note (a directory of the camera's tags whose offsets count from the block's start, as that make
// writes it) and an interoperability directory, the GPS directory, and a second directory holding the JPEG
// `thumbnail` (none when empty).
inline std::vector<uint8_t> exifBlock(const std::vector<uint8_t>& thumbnail, uint16_t orientation = 1) {
    tiff::Writer t;
    const uint32_t makerAt = t.directory({
        tiff::text(0x0006, "IMG:Orvane JPEG"),
        tiff::text(0x0007, "Firmware 1.0.4"),
        tiff::longs(0x0008, {1234567}),
        tiff::text(0x0009, "Kestova Studio"),
        tiff::longs(0x0010, {0x80000281}),
    });
    const uint32_t makerBytes = t.size() - makerAt;
    const uint32_t interopAt = t.directory({
        tiff::text(0x0001, "R98"),
        tiff::opaque(0x0002, tiff::kUndefined, bytesOf("0100")),
    });
    const uint32_t exifAt = t.directory({
        tiff::fractions(0x829A, {{1, 250}}),
        tiff::fractions(0x829D, {{56, 10}}),
        tiff::shorts(0x8827, {400}),
        tiff::opaque(0x9000, tiff::kUndefined, bytesOf("0231")),
        tiff::text(0x9003, "2024:05:17 06:41:12"),
        tiff::fractions(0x920A, {{35, 1}}),
        tiff::opaque(0x9286, tiff::kUndefined, bytesOf(std::string("ASCII\0\0\0Harbour at dawn", 21))),
        tiff::placed(0x927C, tiff::kUndefined, makerBytes, makerAt),
        tiff::opaque(0xA000, tiff::kUndefined, bytesOf("0100")),
        tiff::shorts(0xA001, {1}),
        tiff::longs(0xA005, {interopAt}),
    });
    const uint32_t gpsAt = t.directory({
        tiff::opaque(0x0000, tiff::kByte, {2, 3, 0, 0}),
        tiff::text(0x0001, "N"),
        tiff::fractions(0x0002, {{59, 1}, {54, 1}, {2934, 100}}),
        tiff::text(0x0003, "E"),
        tiff::fractions(0x0004, {{10, 1}, {45, 1}, {1207, 100}}),
        tiff::opaque(0x0005, tiff::kByte, {0}),
        tiff::fractions(0x0006, {{125, 10}}),
        tiff::fractions(0x0007, {{4, 1}, {41, 1}, {12, 1}}),
        tiff::text(0x001D, "2024:05:17"),
    });
    uint32_t second = 0;
    if (!thumbnail.empty()) {
        const uint32_t thumbAt = t.block(thumbnail);
        second = t.directory({
            tiff::shorts(0x0103, {6}),
            tiff::fractions(0x011A, {{72, 1}}),
            tiff::fractions(0x011B, {{72, 1}}),
            tiff::shorts(0x0128, {2}),
            tiff::longs(0x0201, {thumbAt}),
            tiff::longs(0x0202, {static_cast<uint32_t>(thumbnail.size())}),
        });
    }
    t.setFirst(t.directory(
        {
            tiff::text(0x010E, "Boats in the harbour"),
            tiff::text(0x010F, "Canon"),
            tiff::text(0x0110, "Canon EOS Orvane"),
            tiff::shorts(0x0112, {orientation}),
            tiff::fractions(0x011A, {{300, 1}}),
            tiff::fractions(0x011B, {{300, 1}}),
            tiff::shorts(0x0128, {2}),
            tiff::text(0x0131, "Orvane Kestova tests"),
            tiff::text(0x0132, "2024:05:17 06:41:12"),
            tiff::text(0x013B, "A. Photographer"),
            tiff::text(0x8298, "(c) Kestova Studio"),
            tiff::longs(0x8769, {exifAt}),
            tiff::longs(0x8825, {gpsAt}),
        },
        second));
    return t.bytes();
}

// --- makers ------------------------------------------------------------------------------------------------

constexpr unsigned kWidth = 13, kHeight = 7; // rows that do not fill their pitch

inline std::vector<uint8_t> saved(FREE_IMAGE_FORMAT fif, FREE_IMAGE_TYPE type, unsigned bpp, int flags = 0,
                                  bool grey = false) {
    // The JPEG 2000 writer codes six resolution levels: the picture needs 32 pixels a side at least.
    const bool levels = fif == FIF_J2K || fif == FIF_JP2;
    return savedBytes(patternBitmap(type, bpp, levels ? 37 : kWidth, levels ? 33 : kHeight, 0, grey), fif,
                      flags);
}

// A JPEG of 40 x 24 with every metadata segment a camera and an editor write: Exif (with a thumbnail of
// 8 x 6), XMP, an ICC profile, the Photoshop IPTC block and a comment.
inline std::vector<uint8_t> jpegWithEverything(uint16_t orientation) {
    FIBITMAP* picture = patternBitmap(FIT_BITMAP, 24, 40, 24, 3);
    FreeImage_SetDotsPerMeterX(picture, 11811); // the JFIF density
    FreeImage_SetDotsPerMeterY(picture, 5906);
    const std::vector<uint8_t> base = savedBytes(picture, FIF_JPEG, 90);
    const std::vector<uint8_t> thumbnail = savedBytes(patternBitmap(FIT_BITMAP, 24, 8, 6, 5), FIF_JPEG, 75);
    std::vector<uint8_t> icc = prefixed("ICC_PROFILE\0\1\1", 14, iccProfile());
    const std::string xmp = xmpPacket("Boats");
    return jpegWithSegments(base, {
                                      {0xE1, prefixed("Exif\0\0", 6, exifBlock(thumbnail, orientation))},
                                      {0xE1, prefixed("http://ns.adobe.com/xap/1.0/\0", 29, bytesOf(xmp))},
                                      {0xE2, icc},
                                      {0xED, photoshopIptcBlock()},
                                      {0xFE, bytesOf("Boats in the harbour, a comment")},
                                  });
}

// A PNG of 24-bit RGB with an ICC profile, a background colour, a resolution, text and XMP.
inline std::vector<uint8_t> pngWithEverything() {
    FIBITMAP* b = patternBitmap(FIT_BITMAP, 24, kWidth, kHeight, 1);
    std::vector<uint8_t> icc = iccProfile();
    FreeImage_CreateICCProfile(b, icc.data(), static_cast<long>(icc.size()));
    RGBQUAD background = {40, 80, 120, 0};
    FreeImage_SetBackgroundColor(b, &background);
    FreeImage_SetDotsPerMeterX(b, 11811);
    FreeImage_SetDotsPerMeterY(b, 5906);
    setText(b, FIMD_COMMENTS, "Title", "Boats");
    setText(b, FIMD_COMMENTS, "Comment", "In the harbour at dawn");
    setText(b, FIMD_XMP, "XMLPacket", xmpPacket("Boats"));
    return savedBytes(b, FIF_PNG);
}

// A palette PNG with a transparency table (its first entries partly transparent) and a background colour.
inline std::vector<uint8_t> pngPaletteTransparent(unsigned bpp) {
    FIBITMAP* b = patternBitmap(FIT_BITMAP, bpp, kWidth, kHeight, 2);
    const unsigned n = std::min(FreeImage_GetColorsUsed(b), 5u);
    BYTE table[5];
    for (unsigned i = 0; i < n; ++i)
        table[i] = static_cast<BYTE>(i * 60);
    FreeImage_SetTransparencyTable(b, table, static_cast<int>(n));
    RGBQUAD background = FreeImage_GetPalette(b)[1];
    background.rgbReserved = 1; // the palette index
    FreeImage_SetBackgroundColor(b, &background);
    return savedBytes(b, FIF_PNG);
}

// A 24-bit TIFF with a resolution, an ICC profile, an IPTC block, XMP and a thumbnail, by hand.
inline std::vector<uint8_t> tiffWithEverything() {
    tiff::Writer t;
    std::vector<uint8_t> pixels;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            for (unsigned c = 0; c < 3; ++c)
                pixels.push_back(static_cast<uint8_t>(sampleAt(x, y, c, 4)));
    const uint32_t pixelsAt = t.block(pixels);
    std::vector<uint8_t> iptc = iptcDatasets();
    while (iptc.size() % 4)
        iptc.push_back(0);
    const std::string xmp = xmpPacket("Boats");
    // The thumbnail: a reduced picture of 4 x 3 in a directory of its own that SubIFDs points to.
    std::vector<uint8_t> small;
    for (unsigned i = 0; i < 4 * 3 * 3; ++i)
        small.push_back(static_cast<uint8_t>(sampleAt(i, i / 12, 0, 5)));
    const uint32_t smallAt = t.block(small);
    const uint32_t thumbnailAt = t.directory({
        tiff::longs(254, {1}),
        tiff::longs(256, {4}),
        tiff::longs(257, {3}),
        tiff::shorts(258, {8, 8, 8}),
        tiff::shorts(259, {1}),
        tiff::shorts(262, {2}),
        tiff::longs(273, {smallAt}),
        tiff::shorts(277, {3}),
        tiff::longs(278, {3}),
        tiff::longs(279, {static_cast<uint32_t>(small.size())}),
    });
    t.setFirst(t.directory({
        tiff::longs(254, {0}),
        tiff::longs(256, {kWidth}),
        tiff::longs(257, {kHeight}),
        tiff::shorts(258, {8, 8, 8}),
        tiff::shorts(259, {1}),
        tiff::shorts(262, {2}),
        tiff::text(270, "Boats in the harbour"),
        tiff::longs(273, {pixelsAt}),
        tiff::shorts(274, {1}),
        tiff::shorts(277, {3}),
        tiff::longs(278, {kHeight}),
        tiff::longs(279, {static_cast<uint32_t>(pixels.size())}),
        tiff::fractions(282, {{300, 1}}),
        tiff::fractions(283, {{150, 1}}),
        tiff::shorts(284, {1}),
        tiff::shorts(296, {2}),
        tiff::text(305, "Orvane Kestova tests"),
        tiff::longs(330, {thumbnailAt}),
        tiff::opaque(700, tiff::kByte, bytesOf(xmp)),
        tiff::opaque(33723, tiff::kUndefined, iptc),
        tiff::opaque(34675, tiff::kUndefined, iccProfile()),
    }));
    return t.bytes();
}

// An animated GIF of three 8-bit frames, looping, each with its delay and the last two with a transparent
// index, and a comment.
inline std::vector<uint8_t> animatedGif() {
    FIBITMAP* first = patternBitmap(FIT_BITMAP, 8, kWidth, kHeight, 0);
    std::vector<uint8_t> out;
    const std::vector<uint8_t> single = savedBytes(FreeImage_Clone(first), FIF_GIF);
    FIMEMORY* in = FreeImage_OpenMemory(const_cast<BYTE*>(single.data()), static_cast<DWORD>(single.size()));
    FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(FIF_GIF, in, 0);
    if (multi) {
        for (unsigned frame = 0; frame < 3; ++frame) {
            FIBITMAP* b =
                frame == 0 ? FreeImage_Clone(first) : patternBitmap(FIT_BITMAP, 8, kWidth, kHeight, frame);
            const DWORD delay = 100 + 40 * frame;
            setTag(b, FIMD_ANIMATION, "FrameTime", FIDT_LONG, &delay, 1, 4);
            const BYTE disposal = static_cast<BYTE>(frame == 1 ? 2 : 1);
            setTag(b, FIMD_ANIMATION, "DisposalMethod", FIDT_BYTE, &disposal, 1, 1);
            if (frame == 0) {
                const DWORD loop = 0;
                setTag(b, FIMD_ANIMATION, "Loop", FIDT_LONG, &loop, 1, 4);
                setText(b, FIMD_COMMENTS, "Comment", "Three frames");
            } else {
                FreeImage_SetTransparentIndex(b, static_cast<int>(frame * 7));
            }
            FreeImage_AppendPage(multi, b);
            FreeImage_Unload(b);
        }
        // The page the library read back goes once the frames are there (the last page cannot go).
        FreeImage_DeletePage(multi, 0);
        FIMEMORY* memory = FreeImage_OpenMemory();
        if (FreeImage_SaveMultiBitmapToMemory(FIF_GIF, multi, memory, 0)) {
            BYTE* data = nullptr;
            DWORD size = 0;
            FreeImage_AcquireMemory(memory, &data, &size);
            out.assign(data, data + size);
        }
        FreeImage_CloseMemory(memory);
        FreeImage_CloseMultiBitmap(multi, 0);
    }
    FreeImage_CloseMemory(in);
    FreeImage_Unload(first);
    return out;
}

// A GIF of `bpp` bits with a transparent index and a comment.
inline std::vector<uint8_t> gifTransparent(unsigned bpp) {
    FIBITMAP* b = patternBitmap(FIT_BITMAP, bpp, kWidth, kHeight, 6);
    FreeImage_SetTransparentIndex(b, 1);
    setText(b, FIMD_COMMENTS, "Comment", "A transparent index");
    return savedBytes(b, FIF_GIF);
}

// A PCX of the pattern, run-length coded, 8 bits a sample, at 300 dots an inch: one plane (`planes` 1) with
// a 256-colour palette after the picture, or three (24-bit).
inline std::vector<uint8_t> pcx(unsigned planes) {
    std::vector<uint8_t> d = {10, 5, 1, 8};
    putLE(d, 0, 2);
    putLE(d, 0, 2);
    putLE(d, kWidth - 1, 2);
    putLE(d, kHeight - 1, 2);
    putLE(d, 300, 2);
    putLE(d, 300, 2);
    d.insert(d.end(), 48, 0);
    d.push_back(0);
    d.push_back(static_cast<uint8_t>(planes));
    const unsigned lineBytes = kWidth + kWidth % 2;
    putLE(d, lineBytes, 2);
    putLE(d, 1, 2);
    d.resize(128, 0);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned p = 0; p < planes; ++p) {
            std::vector<uint8_t> line(lineBytes, 0);
            for (unsigned x = 0; x < kWidth; ++x)
                line[x] =
                    static_cast<uint8_t>(planes == 1 ? sampleAt(x / 3, y, 0, 7) % 40 : sampleAt(x, y, p, 7));
            for (size_t i = 0; i < line.size();) {
                size_t run = 1;
                while (i + run < line.size() && run < 63 && line[i + run] == line[i])
                    ++run;
                if (run > 1 || line[i] >= 0xC0)
                    d.push_back(static_cast<uint8_t>(0xC0 | run));
                d.push_back(line[i]);
                i += run;
            }
        }
    if (planes == 1) {
        d.push_back(12);
        for (unsigned i = 0; i < 256; ++i) {
            d.push_back(static_cast<uint8_t>(200 - i * 37 % 180));
            d.push_back(static_cast<uint8_t>(i * 91 % 251));
            d.push_back(static_cast<uint8_t>(255 - i * 13 % 256));
        }
    }
    return d;
}

// A Photo CD image pack: the signature of its information sector and the base picture (768 x 512, luma rows
// in pairs followed by their two half-width chroma rows) at its fixed offset.
inline std::vector<uint8_t> photoCd() {
    constexpr unsigned w = 768, h = 512;
    std::vector<uint8_t> d(0x800, 0);
    const char* sig = "PCD_IPI";
    d.insert(d.end(), sig, sig + 7);
    d.resize(0x30000, 0);
    for (unsigned y = 0; y < h; y += 2) {
        for (unsigned row = y; row < y + 2; ++row)
            for (unsigned x = 0; x < w; ++x)
                d.push_back(static_cast<uint8_t>(sampleAt(x / 4, row / 4, 0, 8)));
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned x = 0; x < w / 2; ++x)
                d.push_back(static_cast<uint8_t>(96 + sampleAt(x / 8, y / 8, c + 1, 8) % 64));
    }
    return d;
}

// One Photoshop image resource: signature, id, an empty name, the length and the data, padded to even.
inline void putPhotoshopResource(std::vector<uint8_t>& d, unsigned id, const std::vector<uint8_t>& data) {
    d.insert(d.end(), {'8', 'B', 'I', 'M'});
    putBE(d, id, 2);
    putBE(d, 0, 2);
    putBE(d, data.size(), 4);
    d.insert(d.end(), data.begin(), data.end());
    if (data.size() % 2)
        d.push_back(0);
}

// An uncompressed 8-bit RGB PSD (`channels` 3, or 4 with alpha) of the pattern, with the image resources
// given. (The library's writer loses memory on 8-bit pictures.)
inline std::vector<uint8_t> psd(unsigned channels, const std::vector<uint8_t>& resources) {
    std::vector<uint8_t> d = {'8', 'B', 'P', 'S'};
    putBE(d, 1, 2);
    d.insert(d.end(), 6, 0);
    putBE(d, channels, 2);
    putBE(d, kHeight, 4);
    putBE(d, kWidth, 4);
    putBE(d, 8, 2);
    putBE(d, 3, 2); // RGB
    putBE(d, 0, 4); // colour mode data
    putBE(d, resources.size(), 4);
    d.insert(d.end(), resources.begin(), resources.end());
    putBE(d, 0, 4); // layers and masks
    putBE(d, 0, 2); // raw
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x)
                d.push_back(static_cast<uint8_t>(sampleAt(x, y, c, 9)));
    return d;
}

// A PSD with an ICC profile, IPTC, XMP, a resolution and a JPEG thumbnail among its resources.
inline std::vector<uint8_t> psdWithEverything() {
    std::vector<uint8_t> resources;
    std::vector<uint8_t> resolution;
    for (int axis = 0; axis < 2; ++axis) {
        putBE(resolution, 300u << 16, 4); // 300 dots an inch, 16.16 fixed
        putBE(resolution, 1, 2);
        putBE(resolution, 1, 2);
    }
    putPhotoshopResource(resources, 0x03ED, resolution);
    putPhotoshopResource(resources, 0x0404, iptcDatasets());
    const std::vector<uint8_t> jpeg = savedBytes(patternBitmap(FIT_BITMAP, 24, 8, 5, 10), FIF_JPEG, 75);
    std::vector<uint8_t> thumbnail;
    putBE(thumbnail, 1, 4); // JPEG
    putBE(thumbnail, 8, 4);
    putBE(thumbnail, 5, 4);
    putBE(thumbnail, 24, 4); // bytes a row, padded to four
    putBE(thumbnail, 24 * 5, 4);
    putBE(thumbnail, jpeg.size(), 4);
    putBE(thumbnail, 24, 2);
    putBE(thumbnail, 1, 2);
    thumbnail.insert(thumbnail.end(), jpeg.begin(), jpeg.end());
    putPhotoshopResource(resources, 0x040C, thumbnail);
    putPhotoshopResource(resources, 0x040F, iccProfile());
    putPhotoshopResource(resources, 0x0424, bytesOf(xmpPacket("Boats")));
    return psd(3, resources);
}

// A WebP of the writer with an ICC profile, XMP and the Exif block.
inline std::vector<uint8_t> webpWithEverything(unsigned bpp, int flags) {
    FIBITMAP* b = patternBitmap(FIT_BITMAP, bpp, kWidth, kHeight, 11);
    std::vector<uint8_t> icc = iccProfile();
    FreeImage_CreateICCProfile(b, icc.data(), static_cast<long>(icc.size()));
    setText(b, FIMD_XMP, "XMLPacket", xmpPacket("Boats"));
    const std::vector<uint8_t> exif = prefixed("Exif\0\0", 6, exifBlock({}));
    setTag(b, FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, exif.data(), static_cast<DWORD>(exif.size()),
           static_cast<DWORD>(exif.size()));
    return savedBytes(b, FIF_WEBP, flags);
}

// A BMP of the pattern with a resolution.
inline std::vector<uint8_t> bmp(unsigned bpp, bool masks555 = false) {
    FIBITMAP* b = patternBitmap(FIT_BITMAP, bpp, kWidth, kHeight, 12, false, masks555);
    FreeImage_SetDotsPerMeterX(b, 3780);
    FreeImage_SetDotsPerMeterY(b, 7559);
    return savedBytes(b, FIF_BMP);
}

// A DNG of a `width` x `height` mosaic with a preview of `previewWidth` x `previewHeight` (0: none).
inline std::vector<uint8_t> dng(uint32_t width, uint32_t height, uint32_t previewWidth,
                                uint32_t previewHeight) {
    DngShape shape;
    shape.width = width;
    shape.height = height;
    shape.previewWidth = previewWidth;
    shape.previewHeight = previewHeight;
    return makeDng(shape);
}

} // namespace pictures

// Every format the loader opens and everything a picture carries. Photo CD has no writer; its case is the
// signature and base picture the reader needs.
inline std::vector<PictureCase> pictureCases() {
    using namespace pictures;
    const auto of = [](FREE_IMAGE_FORMAT fif, FREE_IMAGE_TYPE type, unsigned bpp, int flags = 0,
                       bool grey = false) { return [=] { return saved(fif, type, bpp, flags, grey); }; };
    const unsigned res = kCarriesResolution;
    std::vector<PictureCase> cases = {
        // BMP
        {"bmp-1bit-palette", FIF_BMP, "bmp", [] { return bmp(1); }, kCarriesPalette | res},
        {"bmp-4bit-palette", FIF_BMP, "bmp", [] { return bmp(4); }, kCarriesPalette | res},
        {"bmp-8bit-palette", FIF_BMP, "bmp", [] { return bmp(8); }, kCarriesPalette | res},
        {"bmp-16bit-555", FIF_BMP, "bmp", [] { return bmp(16, true); }, kCarries555 | res},
        {"bmp-16bit-565", FIF_BMP, "bmp", [] { return bmp(16); }, kCarries565 | res},
        {"bmp-24bit", FIF_BMP, "bmp", [] { return bmp(24); }, res},
        {"bmp-32bit", FIF_BMP, "bmp", [] { return bmp(32); }, res},
        // JPEG
        {"jpeg-everything", FIF_JPEG, "jpg", [] { return jpegWithEverything(1); },
         kCarriesExif | kCarriesGps | kCarriesMakerNote | kCarriesInterop | kCarriesExifRaw | kCarriesIptc |
             kCarriesXmp | kCarriesComments | kCarriesIcc | kCarriesThumbnail | res},
        // Turned upright by the reader, which keeps the metadata of the picture it turned but neither its ICC
        // profile nor its thumbnail (without pixels nothing is turned: both stay).
        {"jpeg-everything-turned", FIF_JPEG, "jpg", [] { return jpegWithEverything(6); },
         kCarriesExif | kCarriesGps | kCarriesMakerNote | kCarriesInterop | kCarriesExifRaw | kCarriesIptc |
             kCarriesXmp | kCarriesComments | res},
        {"jpeg-grey", FIF_JPEG, "jpg", of(FIF_JPEG, FIT_BITMAP, 8, 90, true), 0},
        {"jpeg-rgb", FIF_JPEG, "jpg", of(FIF_JPEG, FIT_BITMAP, 24, JPEG_QUALITYSUPERB), 0},
        // PNG
        // The file holds an ICC profile (iCCP) too, which the library's PNG reader never hands over: it asks
        // libpng for the profile without a place for it, and libpng then answers that there is none.
        {"png-everything", FIF_PNG, "png", pngWithEverything,
         kCarriesBackground | res | kCarriesComments | kCarriesXmp},
        {"png-1bit-palette-transparent", FIF_PNG, "png", [] { return pngPaletteTransparent(1); },
         kCarriesPalette | kCarriesTransparency | kCarriesBackground},
        {"png-4bit-palette-transparent", FIF_PNG, "png", [] { return pngPaletteTransparent(4); },
         kCarriesPalette | kCarriesTransparency | kCarriesBackground},
        {"png-8bit-palette-transparent", FIF_PNG, "png", [] { return pngPaletteTransparent(8); },
         kCarriesPalette | kCarriesTransparency | kCarriesBackground},
        {"png-8bit-grey", FIF_PNG, "png", of(FIF_PNG, FIT_BITMAP, 8, 0, true), 0},
        {"png-32bit", FIF_PNG, "png", of(FIF_PNG, FIT_BITMAP, 32), 0},
        {"png-uint16", FIF_PNG, "png", of(FIF_PNG, FIT_UINT16, 16), 0},
        {"png-rgb16", FIF_PNG, "png", of(FIF_PNG, FIT_RGB16, 48), 0},
        {"png-rgba16", FIF_PNG, "png", of(FIF_PNG, FIT_RGBA16, 64), 0},
        // TIFF
        {"tiff-everything", FIF_TIFF, "tif", tiffWithEverything,
         kCarriesIcc | kCarriesIptc | kCarriesXmp | kCarriesThumbnail | res},
        {"tiff-1bit-palette", FIF_TIFF, "tif", of(FIF_TIFF, FIT_BITMAP, 1), kCarriesPalette},
        {"tiff-4bit-palette", FIF_TIFF, "tif", of(FIF_TIFF, FIT_BITMAP, 4), kCarriesPalette},
        {"tiff-8bit-palette", FIF_TIFF, "tif", of(FIF_TIFF, FIT_BITMAP, 8, TIFF_LZW), kCarriesPalette},
        {"tiff-32bit", FIF_TIFF, "tif", of(FIF_TIFF, FIT_BITMAP, 32, TIFF_DEFLATE), 0},
        {"tiff-uint16", FIF_TIFF, "tif", of(FIF_TIFF, FIT_UINT16, 16), 0},
        {"tiff-int16", FIF_TIFF, "tif", of(FIF_TIFF, FIT_INT16, 16), 0},
        {"tiff-rgb16", FIF_TIFF, "tif", of(FIF_TIFF, FIT_RGB16, 48), 0},
        {"tiff-rgba16", FIF_TIFF, "tif", of(FIF_TIFF, FIT_RGBA16, 64), 0},
        {"tiff-float", FIF_TIFF, "tif", of(FIF_TIFF, FIT_FLOAT, 32), 0},
        {"tiff-rgbf", FIF_TIFF, "tif", of(FIF_TIFF, FIT_RGBF, 96), 0},
        {"tiff-rgbaf", FIF_TIFF, "tif", of(FIF_TIFF, FIT_RGBAF, 128), 0},
        // PNM
        {"pbm-ascii", FIF_PBM, "pbm", of(FIF_PBM, FIT_BITMAP, 1, 0, true), kCarriesPalette},
        {"pbm-raw", FIF_PBMRAW, "pbm", of(FIF_PBMRAW, FIT_BITMAP, 1, 0, true), kCarriesPalette},
        {"pgm-ascii", FIF_PGM, "pgm", of(FIF_PGM, FIT_BITMAP, 8, 0, true), kCarriesPalette},
        {"pgm-raw", FIF_PGMRAW, "pgm", of(FIF_PGMRAW, FIT_BITMAP, 8, 0, true), kCarriesPalette},
        {"pgm-raw-uint16", FIF_PGMRAW, "pgm", of(FIF_PGMRAW, FIT_UINT16, 16), 0},
        {"ppm-ascii", FIF_PPM, "ppm", of(FIF_PPM, FIT_BITMAP, 24), 0},
        {"ppm-raw", FIF_PPMRAW, "ppm", of(FIF_PPMRAW, FIT_BITMAP, 24), 0},
        {"ppm-raw-rgb16", FIF_PPMRAW, "ppm", of(FIF_PPMRAW, FIT_RGB16, 48), 0},
        // PFM, HDR, EXR
        {"pfm-float", FIF_PFM, "pfm", of(FIF_PFM, FIT_FLOAT, 32), 0},
        {"pfm-rgbf", FIF_PFM, "pfm", of(FIF_PFM, FIT_RGBF, 96), 0},
        {"hdr-rgbf", FIF_HDR, "hdr", of(FIF_HDR, FIT_RGBF, 96), 0},
        {"exr-float", FIF_EXR, "exr", of(FIF_EXR, FIT_FLOAT, 32, EXR_FLOAT), 0},
        {"exr-rgbf-half", FIF_EXR, "exr", of(FIF_EXR, FIT_RGBF, 96, EXR_ZIP), 0},
        {"exr-rgbaf", FIF_EXR, "exr", of(FIF_EXR, FIT_RGBAF, 128, EXR_FLOAT | EXR_PIZ), 0},
        // TARGA
        {"targa-8bit-palette", FIF_TARGA, "tga", of(FIF_TARGA, FIT_BITMAP, 8), kCarriesPalette},
        {"targa-16bit", FIF_TARGA, "tga", of(FIF_TARGA, FIT_BITMAP, 16), 0},
        {"targa-24bit-rle", FIF_TARGA, "tga", of(FIF_TARGA, FIT_BITMAP, 24, TARGA_SAVE_RLE), 0},
        {"targa-32bit", FIF_TARGA, "tga", of(FIF_TARGA, FIT_BITMAP, 32), 0},
        // PCX, Photo CD
        {"pcx-8bit-palette", FIF_PCX, "pcx", [] { return pcx(1); }, kCarriesPalette | res},
        {"pcx-24bit", FIF_PCX, "pcx", [] { return pcx(3); }, res},
        {"photo-cd-base", FIF_PCD, "pcd", photoCd, 0},
        // PSD
        {"psd-everything", FIF_PSD, "psd", psdWithEverything,
         kCarriesIcc | kCarriesIptc | kCarriesXmp | kCarriesThumbnail | res},
        {"psd-32bit", FIF_PSD, "psd", [] { return psd(4, {}); }, 0},
        {"psd-rgb16", FIF_PSD, "psd", of(FIF_PSD, FIT_RGB16, 48), 0},
        {"psd-rgbaf", FIF_PSD, "psd", of(FIF_PSD, FIT_RGBAF, 128), 0},
        // camera RAW
        {"raw-dng-64x48", FIF_RAW, "dng", [] { return dng(64, 48, 16, 12); }, 0},
        {"raw-dng-640x480", FIF_RAW, "dng", [] { return dng(640, 480, 160, 120); }, 0},
        {"raw-dng-no-preview", FIF_RAW, "dng", [] { return dng(64, 48, 0, 0); }, 0},
        // WebP
        {"webp-lossless-everything", FIF_WEBP, "webp", [] { return webpWithEverything(24, WEBP_LOSSLESS); },
         kCarriesIcc | kCarriesXmp | kCarriesExif | kCarriesGps | kCarriesMakerNote | kCarriesInterop |
             kCarriesExifRaw},
        {"webp-lossy-32bit", FIF_WEBP, "webp", [] { return webpWithEverything(32, 90); },
         kCarriesIcc | kCarriesXmp | kCarriesExif | kCarriesGps | kCarriesMakerNote | kCarriesInterop |
             kCarriesExifRaw},
        // GIF
        {"gif-animated", FIF_GIF, "gif", animatedGif, kCarriesPalette | kCarriesAnimation | kCarriesComments},
        {"gif-8bit-transparent", FIF_GIF, "gif", [] { return gifTransparent(8); },
         kCarriesPalette | kCarriesTransparency | kCarriesComments | kCarriesAnimation},
        {"gif-4bit-transparent", FIF_GIF, "gif", [] { return gifTransparent(4); },
         kCarriesPalette | kCarriesTransparency | kCarriesComments | kCarriesAnimation},
        {"gif-1bit", FIF_GIF, "gif", of(FIF_GIF, FIT_BITMAP, 1), kCarriesPalette | kCarriesAnimation},
        // JPEG 2000
        {"j2k-24bit", FIF_J2K, "j2k", of(FIF_J2K, FIT_BITMAP, 24), 0},
        {"j2k-8bit-grey", FIF_J2K, "j2k", of(FIF_J2K, FIT_BITMAP, 8, 0, true), 0},
        {"j2k-rgb16", FIF_J2K, "j2k", of(FIF_J2K, FIT_RGB16, 48), 0},
        {"jp2-32bit", FIF_JP2, "jp2", of(FIF_JP2, FIT_BITMAP, 32), 0},
        {"jp2-uint16", FIF_JP2, "jp2", of(FIF_JP2, FIT_UINT16, 16), 0},
        {"jp2-rgba16", FIF_JP2, "jp2", of(FIF_JP2, FIT_RGBA16, 64), 0},
    };
    return cases;
}

} // namespace oktest
