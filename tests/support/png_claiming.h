// A PNG of a few dozen bytes whose header claims any size: its header chunk, picture data that are no picture
// and its end. A load refuses it by the size its header names before it decodes anything.
#pragma once

#include "support/byte_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oktest {

// The chunk's length, type, data and checksum (CRC-32 of type and data).
inline void putPngChunk(std::vector<uint8_t>& d, const std::string& type, const std::vector<uint8_t>& data) {
    putBE(d, data.size(), 4);
    const size_t from = d.size();
    d.insert(d.end(), type.begin(), type.end());
    d.insert(d.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < d.size(); ++i) {
        crc ^= d[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    putBE(d, crc ^ 0xFFFFFFFFu, 4);
}

// An 8-bit RGB PNG whose header claims `width` x `height`.
inline std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBE(header, width, 4);
    putBE(header, height, 4);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits a sample, RGB, deflate, adaptive, not interlaced
    putPngChunk(d, "IHDR", header);
    putPngChunk(d, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    putPngChunk(d, "IEND", {});
    return d;
}

} // namespace oktest
