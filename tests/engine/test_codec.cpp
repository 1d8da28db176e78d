#include "engine/image/mp_codec.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Image = std::vector<uint16_t>;

size_t idx(int w, int x, int y, int c) { return (static_cast<size_t>(y) * w + x) * 3 + c; }

// Zigzag positions (row, column) of an 8 x 8 block, walked along the anti-diagonals.
std::vector<std::pair<int, int>> zigzagPositions() {
    std::vector<std::pair<int, int>> out;
    for (int s = 0; s < 15; ++s) {
        const int lo = std::max(0, s - 7), hi = std::min(s, 7);
        if (s % 2)
            for (int r = lo; r <= hi; ++r)
                out.emplace_back(r, s - r);
        else
            for (int r = hi; r >= lo; --r)
                out.emplace_back(r, s - r);
    }
    return out;
}

// The orthonormal 8 x 8 DCT-II of one block, in double precision.
double dctCoefficient(const uint16_t* plane, int w, int v, int u) {
    const double pi = 3.14159265358979323846;
    double sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sum += plane[static_cast<size_t>(y) * w + x] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
    const double cu = u == 0 ? std::sqrt(0.125) : 0.5, cv = v == 0 ? std::sqrt(0.125) : 0.5;
    return cu * cv * sum;
}

// True for a value inside a full 8 x 8 block.
bool inBlock(int w, int h, int x, int y) { return x < w / 8 * 8 && y < h / 8 * 8; }

TEST(Codec, PinsTheRowDeltaAndBytePlaneLayouts) {
    // One row of three pixels; red 1001, 3000, 2000.
    const Image img = {1001, 0x1234, 0xABCD, 3000, 0x00FF, 0xFF00, 2000, 0x8001, 0x7FFE};
    Image delta = img;
    ASSERT_EQ(MP_PackImage(delta.data(), 3, 1, MP_CODEC_ROW_DELTA), 0);
    // First pixel kept; then (v >> 1) - (previous >> 1) + 32768 modulo 65536.
    EXPECT_EQ(delta[0], 1001);
    EXPECT_EQ(delta[3], 1500 - 500 + 32768);
    EXPECT_EQ(delta[6], 1000 - 1500 + 32768);
    EXPECT_EQ(delta[4], (0x00FF >> 1) - (0x1234 >> 1) + 32768);
    EXPECT_EQ(delta[8], ((0x7FFE >> 1) - (0xFF00 >> 1) + 32768) & 0xFFFF);

    Image planes = img;
    ASSERT_EQ(MP_PackImage(planes.data(), 3, 1, MP_CODEC_BYTE_PLANES), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(planes.data());
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(bytes[c * 3 + p], img[p * 3 + c] & 0xFF) << "low byte, pixel " << p << " channel " << c;
            EXPECT_EQ(bytes[9 + c * 3 + p], img[p * 3 + c] >> 8) << "high byte, pixel " << p << " channel " << c;
        }
}

// Round trips of the flags the program uses and of each step alone.
TEST(Codec, RoundTripsKeepWhatEachStepPromises) {
    const int w = 29, h = 21;
    const Image original = oktest::patternImage(w, h, 17);
    for (int flags : {0, 1, 2, 3, 4, 8}) {
        Image img = original;
        ASSERT_EQ(MP_PackImage(img.data(), w, h, flags), 0);
        if (flags == 0) {
            EXPECT_EQ(img, original);
        }
        ASSERT_EQ(MP_UnpackImage(img.data(), w, h, flags), 0);
        double errorSum = 0;
        int worst = 0;
        size_t blockValues = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int before = original[idx(w, x, y, c)], after = img[idx(w, x, y, c)];
                    if (flags & MP_CODEC_ROW_DELTA) {
                        // Upper 15 bits kept, lowest bit from the row's first pixel; first column exact.
                        const int want = x == 0 ? before : (before & ~1) | (original[idx(w, 0, y, c)] & 1);
                        ASSERT_EQ(after, want) << flags << ": " << x << "," << y << "," << c;
                    } else if ((flags & (MP_CODEC_BLOCK_DCT | MP_CODEC_BLOCK_DCT_ZIGZAG)) && inBlock(w, h, x, y)) {
                        errorSum += std::abs(after - before);
                        worst = std::max(worst, std::abs(after - before));
                        ++blockValues;
                    } else {
                        ASSERT_EQ(after, before) << flags << ": " << x << "," << y << "," << c;
                    }
                }
        if (blockValues) {
            // Coefficients are kept in steps of 64 of the orthonormal transform (errors of about +-32 each,
            // spread over the block), and the inverse truncates: close on noise, far from exact.
            EXPECT_LT(errorSum / blockValues, 24.0) << flags;
            EXPECT_LE(worst, 128) << flags;
            EXPECT_GT(worst, 0) << flags;
        }
    }
}

TEST(Codec, ConstantBlocksGiveTheExpectedCoefficients) {
    const struct { int flags; uint16_t value, dc, unpacked; } cases[] = {
        {MP_CODEC_BLOCK_DCT_ZIGZAG, 1000, 32892, 999},
        {MP_CODEC_BLOCK_DCT_ZIGZAG, 65535, 40959, 65535},
        {MP_CODEC_BLOCK_DCT, 1000, 32892, 999},
        {MP_CODEC_BLOCK_DCT, 0, 32767, 0},
    };
    for (const auto& c : cases) {
        Image img(8 * 8 * 3, c.value);
        ASSERT_EQ(MP_PackImage(img.data(), 8, 8, c.flags), 0);
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(img[plane * 64], c.dc) << c.flags << " " << c.value;
            EXPECT_EQ(std::count(img.begin() + plane * 64 + 1, img.begin() + plane * 64 + 64, 32767), 63)
                << c.flags << " " << c.value;
        }
        ASSERT_EQ(MP_UnpackImage(img.data(), 8, 8, c.flags), 0);
        EXPECT_EQ(img, Image(8 * 8 * 3, c.unpacked)) << c.flags << " " << c.value;
    }
}

TEST(Codec, BlockTransformsMatchTheOrthonormalDCTAndWriteOnlyFullBlocks) {
    const int w = 19, h = 11; // two full blocks, margins right and below
    const Image plane = oktest::patternImage(w, h, 5); // 3 w h values; the first w h form the plane
    const uint16_t sentinel = 0xBEEF;
    Image coef(static_cast<size_t>(w) * h, sentinel);
    MP_ForwardBlockDCT(plane.data(), coef.data(), w, h);
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t got = coef[static_cast<size_t>(y) * w + x];
            if (!inBlock(w, h, x, y)) {
                ASSERT_EQ(got, sentinel) << x << "," << y;
                continue;
            }
            // Row v, column u of the block: vertical frequency v, horizontal frequency u.
            const uint16_t* block = plane.data() + static_cast<size_t>(y / 8 * 8) * w + x / 8 * 8;
            const double want = dctCoefficient(block, w, y % 8, x % 8) / 64.0 + 32767.0;
            worst = std::max(worst, std::fabs(got - want));
        }
    // Rounding to the stored integer and the integer cosine table (truncated to 1/2048) together stay
    // within two units; a transposed or misindexed transform is off by hundreds.
    EXPECT_LT(worst, 2.0);

    Image back(static_cast<size_t>(w) * h, sentinel);
    MP_InverseBlockDCT(coef.data(), back.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (inBlock(w, h, x, y))
                EXPECT_NEAR(back[i], plane[i], 128) << x << "," << y;
            else
                EXPECT_EQ(back[i], sentinel) << x << "," << y;
        }

    // Planes smaller than a block have no full block: nothing is written.
    Image small(7 * 20, sentinel);
    MP_ForwardBlockDCT(plane.data(), small.data(), 7, 20);
    MP_InverseBlockDCT(plane.data(), small.data(), 20, 7);
    EXPECT_EQ(small, Image(7 * 20, sentinel));
}

// Flags 8 keeps each plane as: coefficients grouped by zigzag position over all blocks, then the right
// margin of the block rows, then the rows below; the margins survive exactly.
TEST(Codec, ZigzagLayoutAndExactMargins) {
    const auto zz = zigzagPositions();
    ASSERT_EQ(zz[5], std::make_pair(0, 2));
    ASSERT_EQ(zz[62], std::make_pair(7, 6));
    for (auto size : {std::make_pair(13, 10), std::make_pair(21, 19), std::make_pair(16, 8)}) {
        const int w = size.first, h = size.second;
        const int bw = w / 8, bh = h / 8, w8 = bw * 8, h8 = bh * 8;
        const size_t n = static_cast<size_t>(w) * h;
        const Image original = oktest::patternImage(w, h, w * h);
        Image blocks = original; // flags 4: coefficients in place of their blocks
        ASSERT_EQ(MP_PackImage(blocks.data(), w, h, MP_CODEC_BLOCK_DCT), 0);
        Image grouped = original;
        ASSERT_EQ(MP_PackImage(grouped.data(), w, h, MP_CODEC_BLOCK_DCT_ZIGZAG), 0);
        for (int c = 0; c < 3; ++c) {
            const uint16_t* b = blocks.data() + c * n;
            std::vector<uint16_t> want;
            for (const auto& pos : zz)
                for (int by = 0; by < bh; ++by)
                    for (int bx = 0; bx < bw; ++bx)
                        want.push_back(b[static_cast<size_t>(by * 8 + pos.first) * w + bx * 8 + pos.second]);
            const size_t coefficients = want.size();
            for (int y = 0; y < h8; ++y)
                for (int x = w8; x < w; ++x)
                    want.push_back(original[idx(w, x, y, c)]);
            for (int y = h8; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    want.push_back(original[idx(w, x, y, c)]);
            ASSERT_EQ(want.size(), n);
            EXPECT_EQ(std::vector<uint16_t>(grouped.begin() + c * n, grouped.begin() + (c + 1) * n), want)
                << w << "x" << h << " plane " << c;
            if (w == 13) {
                EXPECT_EQ(coefficients, 64u); // then 40 right-margin values and 26 of the rows below
            }
        }
        ASSERT_EQ(MP_UnpackImage(grouped.data(), w, h, MP_CODEC_BLOCK_DCT_ZIGZAG), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    if (!inBlock(w, h, x, y)) {
                        ASSERT_EQ(grouped[idx(w, x, y, c)], original[idx(w, x, y, c)]) << x << "," << y;
                    }
                }
    }
}

TEST(Codec, ImagesWithoutFullBlocksAreStoredAsRawPlanes) {
    for (auto size : {std::make_pair(7, 9), std::make_pair(12, 5), std::make_pair(1, 1)}) {
        const int w = size.first, h = size.second;
        const size_t n = static_cast<size_t>(w) * h;
        const Image original = oktest::patternImage(w, h, 3);
        for (int flags : {MP_CODEC_BLOCK_DCT, MP_CODEC_BLOCK_DCT_ZIGZAG}) {
            Image img = original;
            ASSERT_EQ(MP_PackImage(img.data(), w, h, flags), 0);
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(img[c * n + i], original[i * 3 + c]) << w << "x" << h << " flags " << flags;
            ASSERT_EQ(MP_UnpackImage(img.data(), w, h, flags), 0);
            EXPECT_EQ(img, original) << w << "x" << h << " flags " << flags;
        }
    }
}

void* refuse(size_t) { return nullptr; }

TEST(Codec, RefusedBufferLeavesTheImageUnchanged) {
    const int w = 17, h = 9;
    const Image original = oktest::patternImage(w, h, 8);
    MP_SetCodecAllocator(refuse);
    for (int flags : {1, 3, 4, 8, 11}) {
        Image img = original;
        EXPECT_EQ(MP_PackImage(img.data(), w, h, flags), -1) << flags;
        EXPECT_EQ(img, original) << flags;
        EXPECT_EQ(MP_UnpackImage(img.data(), w, h, flags), -1) << flags;
        EXPECT_EQ(img, original) << flags;
    }
    // The row delta alone works in place and needs no buffer.
    Image img = original;
    EXPECT_EQ(MP_PackImage(img.data(), w, h, MP_CODEC_ROW_DELTA), 0);
    EXPECT_NE(img, original);
    MP_SetCodecAllocator(nullptr);
    EXPECT_EQ(MP_PackImage(nullptr, w, h, 8), -1);
}

TEST(Codec, ImagesPackOnSeveralThreadsAtOnce) {
    const int w = 45, h = 33, count = 4;
    std::vector<Image> serial, parallel;
    for (int i = 0; i < count; ++i) {
        serial.push_back(oktest::patternImage(w, h, 100 + i));
        ASSERT_EQ(MP_PackImage(serial.back().data(), w, h, 8), 0);
        parallel.push_back(oktest::patternImage(w, h, 100 + i));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                Image img = parallel[i];
                MP_PackImage(img.data(), w, h, 8);
                if (round == 19)
                    parallel[i] = img;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(parallel, serial);
}

} // namespace
