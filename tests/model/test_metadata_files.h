// Image files the metadata and loader tests write themselves: JPEGs with an Exif block assembled byte by
// byte (main, Exif and GPS directories), JPEGs and text files of any size, and a small linear DNG.
#pragma once

#include "model/exposure/CExposure.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace oktest {

// --- Exif blocks -------------------------------------------------------------------------------------------

// One directory entry of a little-endian TIFF structure; data holds count values of the type.
struct TiffEntry {
    uint16_t tag;
    uint16_t type; // 1 byte, 2 ASCII, 3 short, 4 long, 5 rational, 10 signed rational
    uint32_t count;
    std::vector<uint8_t> data;
};

inline TiffEntry tiffAscii(uint16_t tag, const std::string& text) {
    std::vector<uint8_t> d(text.begin(), text.end());
    d.push_back(0);
    return {tag, 2, static_cast<uint32_t>(d.size()), d};
}
inline TiffEntry tiffShorts(uint16_t tag, const std::vector<uint16_t>& v) {
    std::vector<uint8_t> d(v.size() * 2);
    std::memcpy(d.data(), v.data(), d.size());
    return {tag, 3, static_cast<uint32_t>(v.size()), d};
}
inline TiffEntry tiffLong(uint16_t tag, uint32_t v) {
    std::vector<uint8_t> d(4);
    std::memcpy(d.data(), &v, 4);
    return {tag, 4, 1, d};
}
inline TiffEntry tiffBytes(uint16_t tag, const std::vector<uint8_t>& v) {
    return {tag, 1, static_cast<uint32_t>(v.size()), v};
}
inline TiffEntry tiffRationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& v) {
    std::vector<uint8_t> d;
    for (const auto& r : v) {
        uint8_t b[8];
        std::memcpy(b, &r.first, 4);
        std::memcpy(b + 4, &r.second, 4);
        d.insert(d.end(), b, b + 8);
    }
    return {tag, 5, static_cast<uint32_t>(v.size()), d};
}
inline TiffEntry tiffSignedRationals(uint16_t tag, const std::vector<int32_t>& numbersAndDenominators) {
    std::vector<uint8_t> d(numbersAndDenominators.size() * 4);
    std::memcpy(d.data(), numbersAndDenominators.data(), d.size());
    return {tag, 10, static_cast<uint32_t>(numbersAndDenominators.size() / 2), d};
}

// A TIFF structure: the first directory, followed by the Exif and GPS directories when given (their offsets
// are linked from the first directory). Returns the bytes; `end` of the first directory's data lies at
// the returned size when no sub-directory follows.
inline std::vector<uint8_t> tiffStructure(std::vector<TiffEntry> main,
                                          const std::vector<TiffEntry>& exif = {},
                                          const std::vector<TiffEntry>& gps = {}) {
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto directoryBytes = [](const std::vector<TiffEntry>& entries) {
        size_t n = 2 + 12 * entries.size() + 4;
        for (const TiffEntry& e : entries)
            if (e.data.size() > 4)
                n += (e.data.size() + 1) & ~size_t(1);
        return n;
    };
    if (!exif.empty())
        main.push_back(tiffLong(0x8769, 0));
    if (!gps.empty())
        main.push_back(tiffLong(0x8825, 0));
    std::sort(main.begin(), main.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    const uint32_t exifAt = static_cast<uint32_t>(8 + directoryBytes(main));
    const uint32_t gpsAt = static_cast<uint32_t>(exifAt + (exif.empty() ? 0 : directoryBytes(exif)));
    for (TiffEntry& e : main) {
        if (e.tag == 0x8769)
            std::memcpy(e.data.data(), &exifAt, 4);
        if (e.tag == 0x8825)
            std::memcpy(e.data.data(), &gpsAt, 4);
    }
    auto write = [&](const std::vector<TiffEntry>& entries) {
        const size_t start = out.size();
        size_t dataAt = start + 2 + 12 * entries.size() + 4;
        out.resize(start + directoryBytes(entries), 0);
        const uint16_t count = static_cast<uint16_t>(entries.size());
        std::memcpy(&out[start], &count, 2);
        for (size_t i = 0; i < entries.size(); ++i) {
            const size_t at = start + 2 + 12 * i;
            std::memcpy(&out[at], &entries[i].tag, 2);
            std::memcpy(&out[at + 2], &entries[i].type, 2);
            std::memcpy(&out[at + 4], &entries[i].count, 4);
            if (entries[i].data.size() <= 4) {
                std::memcpy(&out[at + 8], entries[i].data.data(), entries[i].data.size());
            } else {
                const uint32_t offset = static_cast<uint32_t>(dataAt);
                std::memcpy(&out[at + 8], &offset, 4);
                std::memcpy(&out[dataAt], entries[i].data.data(), entries[i].data.size());
                dataAt += (entries[i].data.size() + 1) & ~size_t(1);
            }
        }
    };
    write(main);
    if (!exif.empty())
        write(exif);
    if (!gps.empty())
        write(gps);
    return out;
}

// The JPEG with an APP1 Exif segment holding the TIFF structure, right after its start marker.
inline std::vector<uint8_t> jpegWithExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff) {
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const size_t length = segment.size() - 2;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length & 0xFF);
    std::vector<uint8_t> out;
    out.reserve(jpeg.size() + segment.size());
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// --- files -------------------------------------------------------------------------------------------------

inline bool writeBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

// A 24-bit bitmap of smooth gradients (JPEG keeps them close), its top-left quarter red.
inline FIBITMAP* gradientBitmap(int w, int h, int seed = 0) {
    FIBITMAP* b = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* line = FreeImage_GetScanLine(b, h - 1 - y); // line of picture row y
        for (int x = 0; x < w; ++x) {
            const bool corner = x < w / 4 && y < h / 4;
            line[3 * x + FI_RGBA_RED] = corner ? 250 : static_cast<uint8_t>((x * 255 / w + seed) & 0xFF);
            line[3 * x + FI_RGBA_GREEN] = corner ? 10 : static_cast<uint8_t>(y * 255 / h);
            line[3 * x + FI_RGBA_BLUE] =
                corner ? 10 : static_cast<uint8_t>(((x + y) * 127 / (w + h) + seed) & 0xFF);
        }
    }
    return b;
}

// The bytes of a JPEG of the bitmap.
inline std::vector<uint8_t> jpegBytes(FIBITMAP* bitmap, int quality = 90) {
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, quality);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    std::vector<uint8_t> bytes(data, data + size);
    FreeImage_CloseMemory(memory);
    return bytes;
}

// Writes a w x h gradient JPEG (optionally with an Exif block) to the path.
inline bool writeJpeg(const QString& path, int w, int h, int seed = 0,
                      const std::vector<uint8_t>& tiff = {}) {
    FIBITMAP* b = gradientBitmap(w, h, seed);
    std::vector<uint8_t> bytes = jpegBytes(b);
    FreeImage_Unload(b);
    if (!tiff.empty())
        bytes = jpegWithExif(bytes, tiff);
    return writeBytes(path, bytes);
}

// The Exif block of the metadata tests: camera "Acme" "X<1>", 2000:03:01 12:34:56, 1/248 s at ISO 200, and
// a position of 48:5:2.99 N and 123:45:30.00 E.
inline std::vector<uint8_t> cameraExif() {
    return tiffStructure(
        {tiffAscii(0x010F, "Acme"), tiffAscii(0x0110, "X<1>"), tiffAscii(0x0132, "2000:03:01 12:34:56")},
        {tiffRationals(0x829A, {{1, 248}}), tiffShorts(0x8827, {200})},
        {tiffAscii(1, "N"), tiffRationals(2, {{48, 1}, {5, 1}, {299, 100}}), tiffAscii(3, "E"),
         tiffRationals(4, {{123, 1}, {45, 1}, {3000, 100}})});
}

// A linear DNG of w x h 16-bit RGB pixels without an embedded preview (the RAW reader develops one).
inline bool writeLinearDng(const QString& path, int w, int h) {
    const uint32_t pixelBytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 6;
    std::vector<uint8_t> t =
        tiffStructure({tiffLong(254, 0),
                       tiffLong(256, static_cast<uint32_t>(w)),
                       tiffLong(257, static_cast<uint32_t>(h)),
                       tiffShorts(258, {16, 16, 16}),
                       tiffShorts(259, {1}),
                       tiffShorts(262, {34892}),
                       tiffAscii(271, "Acme"),
                       tiffAscii(272, "Linear"),
                       tiffLong(273, 0),
                       tiffShorts(274, {1}),
                       tiffShorts(277, {3}),
                       tiffLong(278, static_cast<uint32_t>(h)),
                       tiffLong(279, pixelBytes),
                       tiffShorts(284, {1}),
                       tiffBytes(50706, {1, 4, 0, 0}),
                       tiffBytes(50707, {1, 1, 0, 0}),
                       tiffAscii(50708, "Acme Linear"),
                       tiffSignedRationals(50721, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}),
                       tiffRationals(50728, {{1, 1}, {1, 1}, {1, 1}}),
                       tiffShorts(50778, {21})});
    // Point the strip at the pixels appended after the structure.
    const uint32_t pixelsAt = static_cast<uint32_t>(t.size());
    uint16_t count = 0;
    std::memcpy(&count, &t[8], 2);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t tag = 0;
        std::memcpy(&tag, &t[10 + 12 * i], 2);
        if (tag == 273)
            std::memcpy(&t[10 + 12 * i + 8], &pixelsAt, 4);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t px[3] = {static_cast<uint16_t>(x * 60000 / w),
                                    static_cast<uint16_t>(y * 60000 / h), 20000};
            const auto* b = reinterpret_cast<const uint8_t*>(px);
            t.insert(t.end(), b, b + 6);
        }
    return writeBytes(path, t);
}

} // namespace oktest
