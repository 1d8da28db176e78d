// Camera-like master files for the writer tests: a JPEG whose Exif block says it must be turned (orientation
// 6, 72 dpi, the camera's pixel size) and carries a thumbnail in its second directory, with the exposure
// fields of a real camera and an IPTC block (caption, keywords, copyright, by-line).
#pragma once

#include "model/test_metadata_files.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oktest {

// A TIFF structure built by tiffStructure, with a second directory (a JPEG thumbnail) appended at its end
// and linked from the first directory.
inline std::vector<uint8_t> withThumbnail(std::vector<uint8_t> tiff, const std::vector<uint8_t>& thumb) {
    uint16_t count = 0;
    std::memcpy(&count, &tiff[8], 2);
    const std::size_t nextField = 8 + 2 + 12 * std::size_t(count);
    const uint32_t ifd1 = uint32_t(tiff.size());
    std::memcpy(&tiff[nextField], &ifd1, 4);
    const uint32_t thumbAt = ifd1 + 2 + 3 * 12 + 4;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        const uint32_t one = 1;
        const std::size_t at = tiff.size();
        tiff.resize(at + 12, 0);
        std::memcpy(&tiff[at], &tag, 2);
        std::memcpy(&tiff[at + 2], &type, 2);
        std::memcpy(&tiff[at + 4], &one, 4);
        std::memcpy(&tiff[at + 8], &value, type == 3 ? 2 : 4);
    };
    const uint16_t three = 3;
    tiff.insert(tiff.end(), reinterpret_cast<const uint8_t*>(&three), reinterpret_cast<const uint8_t*>(&three) + 2);
    entry(0x0103, 3, 6);
    entry(0x0201, 4, thumbAt);
    entry(0x0202, 4, uint32_t(thumb.size()));
    tiff.insert(tiff.end(), 4, 0);
    tiff.insert(tiff.end(), thumb.begin(), thumb.end());
    return tiff;
}

// The camera's Exif: Acme X<1>, orientation 6, 72 dpi, 1/248 s at f/2.8, ISO 200, 50 mm, taken
// 2021:06:05 10:11:12, the camera's size cameraW x cameraH, and a thumbnail.
inline std::vector<uint8_t> turnedCameraExif(int cameraW, int cameraH) {
    FIBITMAP* small = gradientBitmap(16, 12, 9);
    const std::vector<uint8_t> thumb = jpegBytes(small);
    FreeImage_Unload(small);
    return withThumbnail(
        tiffStructure({tiffAscii(0x010F, "Acme"), tiffAscii(0x0110, "X<1>"), tiffShorts(0x0112, {6}),
                       tiffRationals(0x011A, {{72, 1}}), tiffRationals(0x011B, {{72, 1}}), tiffShorts(0x0128, {2}),
                       tiffAscii(0x0132, "2021:06:05 10:11:12"), tiffAscii(0x8298, "(c) Acme owner")},
                      {tiffRationals(0x829A, {{1, 248}}), tiffRationals(0x829D, {{28, 10}}), tiffShorts(0x8827, {200}),
                       tiffAscii(0x9003, "2021:06:05 10:11:12"), tiffRationals(0x920A, {{50, 1}}),
                       tiffLong(0xA002, uint32_t(cameraW)), tiffLong(0xA003, uint32_t(cameraH))}),
        thumb);
}

// One IPTC dataset of record 2.
inline void iptcDataset(std::vector<uint8_t>& out, uint8_t dataset, const std::string& value) {
    out.insert(out.end(), {0x1C, 2, dataset, uint8_t(value.size() >> 8), uint8_t(value.size() & 0xFF)});
    out.insert(out.end(), value.begin(), value.end());
}

// The JPEG with an APP13 segment holding the IPTC datasets, right after its start marker.
inline std::vector<uint8_t> jpegWithIptc(const std::vector<uint8_t>& jpeg, std::vector<uint8_t> iptc) {
    if (iptc.size() % 2)
        iptc.push_back(0);
    std::vector<uint8_t> resource = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
    const uint32_t size = uint32_t(iptc.size());
    resource.insert(resource.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    resource.insert(resource.end(), iptc.begin(), iptc.end());
    const std::string head = "Photoshop 3.0";
    std::vector<uint8_t> segment = {0xFF, 0xED, 0, 0};
    segment.insert(segment.end(), head.begin(), head.end());
    segment.push_back(0);
    segment.insert(segment.end(), resource.begin(), resource.end());
    const std::size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length & 0xFF);
    std::vector<uint8_t> out;
    out.reserve(jpeg.size() + segment.size());
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A camera JPEG of cameraW x cameraH stored pixels with the Exif above and caption, three keywords,
// copyright and by-line.
inline bool writeCameraJpeg(const QString& path, int cameraW, int cameraH) {
    FIBITMAP* b = gradientBitmap(cameraW, cameraH, 3);
    std::vector<uint8_t> bytes = jpegBytes(b);
    FreeImage_Unload(b);
    std::vector<uint8_t> iptc;
    iptcDataset(iptc, 120, "Harbour at dawn");
    iptcDataset(iptc, 25, "harbour");
    iptcDataset(iptc, 25, "boats");
    iptcDataset(iptc, 25, "morning");
    iptcDataset(iptc, 116, "(c) 2021 Ana Example");
    iptcDataset(iptc, 80, "Ana Example");
    bytes = jpegWithIptc(jpegWithExif(bytes, turnedCameraExif(cameraW, cameraH)), iptc);
    return writeBytes(path, bytes);
}

} // namespace oktest
