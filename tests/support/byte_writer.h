// Numbers written byte by byte into files a test or a benchmark builds by hand, and the parts such files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oktest {

inline std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// `v` in `bytes` bytes, least significant first.
inline void putLE(std::vector<uint8_t>& d, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// `v` in `bytes` bytes, most significant first.
inline void putBE(std::vector<uint8_t>& d, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The start of an RGB PSD whose rows are run-length coded, up to its row table: the header of a `width` x
// `height` picture of `depth` bits a sample, empty colour mode, image resource and layer sections, and the
// compression.
inline void putRunLengthPsdHeader(std::vector<uint8_t>& d, uint32_t width, uint32_t height, unsigned depth) {
    d.insert(d.end(), {'8', 'B', 'P', 'S'});
    putBE(d, 1, 2);
    d.insert(d.end(), 6, 0);
    putBE(d, 3, 2); // channels
    putBE(d, height, 4);
    putBE(d, width, 4);
    putBE(d, depth, 2);
    putBE(d, 3, 2); // RGB
    putBE(d, 0, 4); // colour mode data
    putBE(d, 0, 4); // image resources
    putBE(d, 0, 4); // layers and masks
    putBE(d, 1, 2); // run-length
}

} // namespace oktest
