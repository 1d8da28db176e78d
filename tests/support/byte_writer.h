// Numbers written byte by byte into files a test or a benchmark builds by hand.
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

} // namespace oktest
