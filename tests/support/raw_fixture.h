// Small camera RAW files written byte by byte: a DNG whose raw picture is an uncompressed 16-bit colour
// filter mosaic, with an uncompressed 8-bit RGB preview in its first directory, as cameras and converters
// write them. The camera RAW reader (libraw inside FreeImage) develops the mosaic to 48-bit RGB and hands the
// preview out for RAW_PREVIEW. Also the little-endian TIFF writer the DNG is built with, which the picture
// fixtures use for Exif blocks and hand-made TIFFs.
//
// Everything here writes bytes into a std::vector<uint8_t> and needs nothing but the standard library, so the
// fuzz seeds can be made from the same functions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace oktest {

// --- little-endian TIFF structures -------------------------------------------------------------------------

namespace tiff {

enum Type : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSRational = 10,
};

// One directory entry: `value` holds the `count` values, least significant byte first; or, with `placedAt`
// set, the values lie at that offset already (a maker note written as a directory of its own).
struct Field {
    uint16_t tag = 0;
    uint16_t type = kByte;
    uint32_t count = 0;
    std::vector<uint8_t> value;
    int64_t placedAt = -1;
};

inline void appendLE(std::vector<uint8_t>& d, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Field shorts(uint16_t tag, const std::vector<uint32_t>& values) {
    Field f{tag, kShort, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        appendLE(f.value, v, 2);
    return f;
}

inline Field longs(uint16_t tag, const std::vector<uint32_t>& values) {
    Field f{tag, kLong, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        appendLE(f.value, v, 4);
    return f;
}

inline Field text(uint16_t tag, const std::string& text) {
    Field f{tag, kAscii, static_cast<uint32_t>(text.size() + 1), {text.begin(), text.end()}};
    f.value.push_back(0);
    return f;
}

inline Field opaque(uint16_t tag, uint16_t type, const std::vector<uint8_t>& bytes) {
    return {tag, type, static_cast<uint32_t>(bytes.size()), bytes};
}

// `bytes` bytes of type `type` already written at `at` (Writer::block, Writer::directory).
inline Field placed(uint16_t tag, uint16_t type, uint32_t bytes, uint32_t at) {
    Field f{tag, type, bytes, {}};
    f.placedAt = at;
    return f;
}

// Numerator and denominator pairs; signed when `type` is kSRational.
inline Field fractions(uint16_t tag, const std::vector<std::pair<int64_t, int64_t>>& values,
                       uint16_t type = kRational) {
    Field f{tag, type, static_cast<uint32_t>(values.size()), {}};
    for (const auto& [n, d] : values) {
        appendLE(f.value, static_cast<uint32_t>(n), 4);
        appendLE(f.value, static_cast<uint32_t>(d), 4);
    }
    return f;
}

// A TIFF built from the leaves up: blocks of data and directories are appended where the file ends, each
// giving its offset, so a directory written after the blocks and directories it points to knows their
// offsets. Offsets count from the header, as in an Exif block.
class Writer {
  public:
    Writer() : d_{'I', 'I', 42, 0, 0, 0, 0, 0} {}

    // Appends `bytes` at an even offset and gives the offset.
    uint32_t block(const std::vector<uint8_t>& bytes) {
        align();
        const auto at = static_cast<uint32_t>(d_.size());
        d_.insert(d_.end(), bytes.begin(), bytes.end());
        return at;
    }

    // Appends a directory of `fields` (in ascending tag order, as readers expect), the values that do not fit
    // an entry right behind it, and gives its offset. `next`: the offset of the following directory.
    uint32_t directory(std::vector<Field> fields, uint32_t next = 0) {
        std::stable_sort(fields.begin(), fields.end(),
                         [](const Field& a, const Field& b) { return a.tag < b.tag; });
        align();
        const auto at = static_cast<uint32_t>(d_.size());
        size_t values = at + 2 + 12 * fields.size() + 4;
        appendLE(d_, fields.size(), 2);
        std::vector<uint8_t> outside;
        for (const Field& f : fields) {
            appendLE(d_, f.tag, 2);
            appendLE(d_, f.type, 2);
            appendLE(d_, f.count, 4);
            if (f.placedAt >= 0) {
                appendLE(d_, static_cast<uint64_t>(f.placedAt), 4);
            } else if (f.value.size() <= 4) {
                d_.insert(d_.end(), f.value.begin(), f.value.end());
                d_.insert(d_.end(), 4 - f.value.size(), 0);
            } else {
                appendLE(d_, values + outside.size(), 4);
                outside.insert(outside.end(), f.value.begin(), f.value.end());
                if (outside.size() % 2)
                    outside.push_back(0);
            }
        }
        appendLE(d_, next, 4);
        d_.insert(d_.end(), outside.begin(), outside.end());
        return at;
    }

    // Makes the directory at `at` the first one.
    void setFirst(uint32_t at) {
        for (int i = 0; i < 4; ++i)
            d_[4 + i] = static_cast<uint8_t>(at >> (8 * i));
    }

    uint32_t size() const { return static_cast<uint32_t>(d_.size()); }
    const std::vector<uint8_t>& bytes() const { return d_; }

  private:
    void align() {
        if (d_.size() % 2)
            d_.push_back(0);
    }

    std::vector<uint8_t> d_;
};

} // namespace tiff

// --- DNG ---------------------------------------------------------------------------------------------------

struct DngShape {
    uint32_t width = 64; // the raw mosaic
    uint32_t height = 48;
    uint32_t previewWidth = 16; // the 8-bit RGB preview in the first directory; 0: none
    uint32_t previewHeight = 12;
    uint32_t whiteLevel = 65535;
};

// The mosaic's sample at (x, y), row 0 at the top: a red-green-green-blue pattern over a diagonal gradient,
// brighter in red to the right and in blue to the bottom, so a developed picture is neither flat nor grey.
inline uint16_t dngSample(const DngShape& s, uint32_t x, uint32_t y) {
    const uint32_t top = s.whiteLevel - s.whiteLevel / 8;
    const uint64_t across = uint64_t(top) * x / std::max<uint32_t>(1, s.width - 1);
    const uint64_t down = uint64_t(top) * y / std::max<uint32_t>(1, s.height - 1);
    switch ((y % 2) * 2 + x % 2) {
    case 0: // red
        return static_cast<uint16_t>(s.whiteLevel / 16 + across * 7 / 8);
    case 3: // blue
        return static_cast<uint16_t>(s.whiteLevel / 16 + down * 7 / 8);
    default: // green
        return static_cast<uint16_t>(s.whiteLevel / 16 + (across + down) * 7 / 16);
    }
}

// The preview's pixel at (x, y), row 0 at the top: red across, green down, blue constant.
inline void dngPreviewPixel(const DngShape& s, uint32_t x, uint32_t y, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(255u * x / std::max<uint32_t>(1, s.previewWidth - 1));
    rgb[1] = static_cast<uint8_t>(255u * y / std::max<uint32_t>(1, s.previewHeight - 1));
    rgb[2] = 96;
}

// A DNG (version 1.4) of a `shape.width` x `shape.height` mosaic (CFA pattern 2 x 2, RGGB), uncompressed, 16
// bits a sample, in one strip; white balance neutral, the sRGB primaries under D65. With a preview,
// the first directory holds it (new subfile type 1, uncompressed 8-bit RGB) and points to the raw picture's
// directory by SubIFDs; without, the first directory is the raw picture's.
inline std::vector<uint8_t> makeDng(const DngShape& shape = {}) {
    tiff::Writer t;
    std::vector<uint8_t> mosaic;
    mosaic.reserve(size_t(shape.width) * shape.height * 2);
    for (uint32_t y = 0; y < shape.height; ++y)
        for (uint32_t x = 0; x < shape.width; ++x)
            tiff::appendLE(mosaic, dngSample(shape, x, y), 2);
    const uint32_t mosaicAt = t.block(mosaic);

    const std::vector<tiff::Field> camera = {
        tiff::text(271, "Orvane"),
        tiff::text(272, "Test Mosaic"),
        tiff::shorts(274, {1}),
        tiff::text(305, "Orvane Kestova tests"),
        tiff::opaque(50706, tiff::kByte, {1, 4, 0, 0}),
        tiff::opaque(50707, tiff::kByte, {1, 1, 0, 0}),
        tiff::text(50708, "Orvane Test Mosaic"),
        // ColorMatrix1: XYZ to the camera's RGB as to linear sRGB, so the developed picture keeps the
        // mosaic's colours
        tiff::fractions(50721,
                        {{32406, 10000},
                         {-15372, 10000},
                         {-4986, 10000},
                         {-9689, 10000},
                         {18758, 10000},
                         {415, 10000},
                         {557, 10000},
                         {-2040, 10000},
                         {10570, 10000}},
                        tiff::kSRational),
        tiff::fractions(50728, {{1, 1}, {1, 1}, {1, 1}}),
        tiff::shorts(50778, {21}),
    };
    std::vector<tiff::Field> raw = {
        tiff::longs(254, {0}),
        tiff::longs(256, {shape.width}),
        tiff::longs(257, {shape.height}),
        tiff::shorts(258, {16}),
        tiff::shorts(259, {1}),
        tiff::shorts(262, {32803}), // colour filter array
        tiff::longs(273, {mosaicAt}),
        tiff::shorts(277, {1}),
        tiff::longs(278, {shape.height}),
        tiff::longs(279, {static_cast<uint32_t>(mosaic.size())}),
        tiff::shorts(284, {1}),
        tiff::shorts(33421, {2, 2}),                    // CFARepeatPatternDim
        tiff::opaque(33422, tiff::kByte, {0, 1, 1, 2}), // CFAPattern: R G / G B
        tiff::opaque(50710, tiff::kByte, {0, 1, 2}),    // CFAPlaneColor
        tiff::shorts(50711, {1}),                       // CFALayout: rectangular
        tiff::longs(50714, {0}),                        // BlackLevel
        tiff::longs(50717, {shape.whiteLevel}),         // WhiteLevel
    };
    if (shape.previewWidth == 0 || shape.previewHeight == 0) {
        raw.insert(raw.end(), camera.begin(), camera.end());
        t.setFirst(t.directory(raw));
        return t.bytes();
    }
    const uint32_t rawAt = t.directory(raw);
    std::vector<uint8_t> preview;
    preview.reserve(size_t(shape.previewWidth) * shape.previewHeight * 3);
    for (uint32_t y = 0; y < shape.previewHeight; ++y)
        for (uint32_t x = 0; x < shape.previewWidth; ++x) {
            uint8_t rgb[3];
            dngPreviewPixel(shape, x, y, rgb);
            preview.insert(preview.end(), rgb, rgb + 3);
        }
    const uint32_t previewAt = t.block(preview);
    std::vector<tiff::Field> first = {
        tiff::longs(254, {1}), // a reduced picture
        tiff::longs(256, {shape.previewWidth}),
        tiff::longs(257, {shape.previewHeight}),
        tiff::shorts(258, {8, 8, 8}),
        tiff::shorts(259, {1}),
        tiff::shorts(262, {2}),
        tiff::longs(273, {previewAt}),
        tiff::shorts(277, {3}),
        tiff::longs(278, {shape.previewHeight}),
        tiff::longs(279, {static_cast<uint32_t>(preview.size())}),
        tiff::shorts(284, {1}),
        tiff::longs(330, {rawAt}), // SubIFDs
    };
    first.insert(first.end(), camera.begin(), camera.end());
    t.setFirst(t.directory(first));
    return t.bytes();
}

} // namespace oktest
