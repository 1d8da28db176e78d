/*
 * Packs a three-channel image of 16-bit values in place, and unpacks it again, by up to four
 * transforms chosen with flags. Packing runs the chosen steps in one fixed order and unpacking
 * runs their inverses in the reverse order. Nothing in the buffer records the flags or the size,
 * so the caller must give unpacking the same ones. The row delta needs no other memory; the other
 * steps work through one scratch buffer as large as the image, taken before the image is touched.
 * The byte planes give back the exact values, while the row delta and the block transform give
 * back near ones.
 */
#include "mp_codec.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The packed form is a file format (side files carry no header), so every step below is bit-exact: the
// float expressions keep their order of evaluation and the cosine tables are built the same way on every
// call.

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the byte planes of the packed form assume little-endian 16-bit values"
#endif

namespace {

// Null stands for malloc. It is atomic because it may be replaced while another thread packs.
std::atomic<MP_CodecAllocator> g_allocator{nullptr};

// The weight of frequency zero, applied once for the row and once for the column, so a block's DC
// term takes it twice, which halves it.
constexpr float kSqrtHalf = 0.70710677f;

// Raster index (row * 8 + column) of each zigzag position of an 8 x 8 block.
constexpr int kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Cosine tables for the products k = j * i, j = 0..7, i = 1, 3, ..., 15, arranged as the 8 x 8 matrices
// the transforms read.
struct CosineTables {
    int T[8][8];   // T[u][x] = trunc(2048 cos((2x + 1) u pi / 16))
    int Tx[8][8];  // the same, transposed: Tx[x][u]
    float F[8][8]; // F[v][y] = cos((2y + 1) v pi / 16) / 524288
    float G[8][8]; // G[y][v] = cos(v (2y + 1) pi / 16) / 128, with the v = 0 entries times sqrt(1/2)
};

// The forward transform steps through u and the inverse through x in their inner loops; T and its
// transpose let each read along one row of a table.
void buildTables(CosineTables& m) {
    // The largest index is 7 * 15 = 105. Indexes that are no product of j and an odd i stay unset,
    // and the loops below read none of them.
    int t[106];
    float f[106];
    float g[106];
    for (int j = 0; j < 8; ++j)
        for (int i = 1; i <= 15; i += 2) {
            // Several pairs can reach one index (15 is 1 * 15, 3 * 5 and 5 * 3); j * i is exact in
            // float, so each writes the same value there.
            const int k = j * i;
            const float c = std::cos((static_cast<float>(j) * static_cast<float>(i) * 3.1415927f) * 0.0625f);
            // The cast drops the fraction towards zero: 2048 cos(pi / 16) is about 2008.6 and
            // gives 2008, and its negative at k = 15 gives -2008. Rounding instead would change
            // the packed values.
            t[k] = static_cast<int>(2048.0f * c);
            f[k] = c * 0.25f * 0.015625f * 0.00048828125f;
            g[k] = c * 0.00048828125f * 0.25f * 64.0f;
        }
    // Index 0 comes from j = 0 alone, so this weights just the v = 0 entries of G. The tables t
    // and f keep a plain 1 there, which is why the forward transform applies the weight itself.
    g[0] *= kSqrtHalf;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            m.T[a][b] = t[(2 * b + 1) * a];
            m.Tx[b][a] = t[(2 * b + 1) * a];
            m.F[a][b] = f[(2 * b + 1) * a];
            m.G[a][b] = g[b * (2 * a + 1)];
        }
}

// --- step 2: row delta -------------------------------------------------------------------------------------

void rowDeltaPack(uint16_t* image, int width, int height) {
    // Counts values, not pixels: a value's neighbour in the same channel is 3 places to the left.
    // The first pixel of a row has none and stays as it is, the start from which unpacking sums.
    const size_t n = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        uint16_t* row = image + static_cast<size_t>(y) * n;
        // Backwards, so that each value's left neighbour is still unchanged when it is read.
        for (size_t j = n; j-- > 3;)
            row[j] = static_cast<uint16_t>((row[j] >> 1) - (row[j - 3] >> 1) + 32768);
    }
}

// Undoes the halved differences with a running sum for each channel. A row's values all come back
// with the low bit of its first pixel, since halving dropped their own: 101, 204 packs to 101,
// 32820 (102 - 50 + 32768) and unpacks to 101, 205.
void rowDeltaUnpack(uint16_t* image, int width, int height) {
    const size_t n = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        uint16_t* row = image + static_cast<size_t>(y) * n;
        // Reads a whole pixel, so the width must be at least 1; MP_UnpackImage returns earlier for
        // less.
        unsigned sum[3] = {row[0], row[1], row[2]};
        for (size_t j = 3; j < n; j += 3)
            for (int c = 0; c < 3; ++c) {
                // The 32768 added in packing doubles to 65536, which the mask removes, so no
                // subtraction is needed. Above, 101 + 2 * 32820 = 65741, and its low 16 bits are
                // 205.
                sum[c] = (sum[c] + 2u * row[j + c]) & 0xFFFFu;
                row[j + c] = static_cast<uint16_t>(sum[c]);
            }
    }
}

// --- step 1: byte planes -----------------------------------------------------------------------------------

void bytePlanesPack(uint16_t* image, size_t pixels, uint8_t* tmp) {
    // Splits each pixel's 6 bytes over six planes: the low bytes of the three channels first, then
    // their high bytes. In little-endian order the even offsets hold the low bytes.
    const auto* in = reinterpret_cast<const uint8_t*>(image);
    uint8_t* __restrict p0 = tmp;
    uint8_t* __restrict p1 = tmp + pixels;
    uint8_t* __restrict p2 = tmp + 2 * pixels;
    uint8_t* __restrict p3 = tmp + 3 * pixels;
    uint8_t* __restrict p4 = tmp + 4 * pixels;
    uint8_t* __restrict p5 = tmp + 5 * pixels;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* px = in + 6 * i;
        p0[i] = px[0];
        p1[i] = px[2];
        p2[i] = px[4];
        p3[i] = px[1];
        p4[i] = px[3];
        p5[i] = px[5];
    }
    // The planes are gathered in tmp because writing them straight into the image would overwrite
    // pixels not yet read.
    std::memcpy(image, tmp, pixels * 6);
}

void bytePlanesUnpack(uint16_t* image, size_t pixels, uint8_t* tmp) {
    std::memcpy(tmp, image, pixels * 6);
    auto* out = reinterpret_cast<uint8_t*>(image);
    const uint8_t* __restrict p0 = tmp;
    const uint8_t* __restrict p1 = tmp + pixels;
    const uint8_t* __restrict p2 = tmp + 2 * pixels;
    const uint8_t* __restrict p3 = tmp + 3 * pixels;
    const uint8_t* __restrict p4 = tmp + 4 * pixels;
    const uint8_t* __restrict p5 = tmp + 5 * pixels;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* px = out + 6 * i;
        px[0] = p0[i];
        px[2] = p1[i];
        px[4] = p2[i];
        px[1] = p3[i];
        px[3] = p4[i];
        px[5] = p5[i];
    }
}

// --- steps 4 and 8: colour planes and block transform --------------------------------------------------

void toPlanes(const uint16_t* __restrict image, uint16_t* __restrict planes, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        planes[i] = image[3 * i];
        planes[pixels + i] = image[3 * i + 1];
        planes[2 * pixels + i] = image[3 * i + 2];
    }
}

void fromPlanes(const uint16_t* __restrict planes, uint16_t* __restrict image, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        image[3 * i] = planes[i];
        image[3 * i + 1] = planes[pixels + i];
        image[3 * i + 2] = planes[2 * pixels + i];
    }
}

// Leaves the image planar, one whole channel after the other, no longer interleaved. The transform
// reads the planes in tmp and writes over their copy in the image.
void blockDCTPack(uint16_t* image, int width, int height, uint16_t* tmp) {
    const size_t pixels = static_cast<size_t>(width) * height;
    toPlanes(image, tmp, pixels);
    std::memcpy(image, tmp, pixels * 6); // the margins keep their raw values
    for (int c = 0; c < 3; ++c)
        MP_ForwardBlockDCT(tmp + c * pixels, image + c * pixels, width, height);
}

// Runs the inverse transform from the image's planes into tmp, whose margins already hold the raw
// values, and interleaves tmp back into the image.
void blockDCTFinishUnpack(uint16_t* image, int width, int height, uint16_t* tmp) {
    const size_t pixels = static_cast<size_t>(width) * height;
    for (int c = 0; c < 3; ++c)
        MP_InverseBlockDCT(image + c * pixels, tmp + c * pixels, width, height);
    // The inverse transform wrote the blocks alone; the margins interleaved here are those the
    // caller put into tmp beforehand.
    fromPlanes(tmp, image, pixels);
}

// The copy supplies the margins, which the inverse transform does not write; without it tmp would
// hold undefined values there.
void blockDCTUnpack(uint16_t* image, int width, int height, uint16_t* tmp) {
    std::memcpy(tmp, image, static_cast<size_t>(width) * height * 6);
    blockDCTFinishUnpack(image, width, height, tmp);
}

// Regroups one plane: the coefficients by zigzag position (all blocks' DC first, in block raster order),
// then the right margin of the block rows, then the rows below the last block row. With toGrouped false
// the same walk places the grouped values back.
void zigzagWalk(uint16_t* __restrict plane, uint16_t* __restrict grouped, int width, int height, bool toGrouped) {
    const size_t W = static_cast<size_t>(width);
    const int bw = width / 8;
    const int bh = height / 8;
    const size_t blocks = static_cast<size_t>(bw) * bh;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            // Position k of the block numbered by * bw + bx goes to k * blocks plus that number.
            // In a plane 20 wide and 10 high there are 2 blocks; position 2 of the second (raster
            // index 8, so row 1, column 0) moves from 28 to 2 * 2 + 1 = 5.
            uint16_t* block = plane + static_cast<size_t>(by) * 8 * W + static_cast<size_t>(bx) * 8;
            uint16_t* out = grouped + static_cast<size_t>(by) * bw + bx;
            for (int k = 0; k < 64; ++k) {
                uint16_t& v = block[static_cast<size_t>(kZigzag[k] >> 3) * W + (kZigzag[k] & 7)];
                uint16_t& g = out[static_cast<size_t>(k) * blocks];
                if (toGrouped)
                    g = v;
                else
                    v = g;
            }
        }
    // The three parts fill the plane exactly, with no gap: for 20 x 10, 128 coefficients, 8 rows
    // of 4 margin values and 2 rows of 20 make 200. A plane under 8 wide or high has no blocks and
    // is copied in its own order.
    size_t o = 64 * blocks;
    const int w8 = bw * 8;
    const int h8 = bh * 8;
    const size_t margin = static_cast<size_t>(width - w8);
    for (int y = 0; y < h8 && margin > 0; ++y, o += margin) {
        uint16_t* row = plane + static_cast<size_t>(y) * W + w8;
        if (toGrouped)
            std::memcpy(grouped + o, row, margin * 2);
        else
            std::memcpy(row, grouped + o, margin * 2);
    }
    const size_t rest = static_cast<size_t>(height - h8) * W;
    if (toGrouped)
        std::memcpy(grouped + o, plane + static_cast<size_t>(h8) * W, rest * 2);
    else
        std::memcpy(plane + static_cast<size_t>(h8) * W, grouped + o, rest * 2);
}

void zigzagPack(uint16_t* image, int width, int height, uint16_t* tmp) {
    const size_t pixels = static_cast<size_t>(width) * height;
    blockDCTPack(image, width, height, tmp);
    // The walk cannot regroup a plane within itself, so the coefficients move to tmp and are
    // written back grouped.
    std::memcpy(tmp, image, pixels * 6);
    for (int c = 0; c < 3; ++c)
        zigzagWalk(tmp + c * pixels, image + c * pixels, width, height, true);
}

void zigzagUnpack(uint16_t* image, int width, int height, uint16_t* tmp) {
    const size_t pixels = static_cast<size_t>(width) * height;
    for (int c = 0; c < 3; ++c)
        zigzagWalk(tmp + c * pixels, image + c * pixels, width, height, false);
    // After this both buffers hold the ungrouped planes: the image gives the inverse transform its
    // coefficients, and tmp already has the raw margins that it leaves alone.
    std::memcpy(image, tmp, pixels * 6);
    blockDCTFinishUnpack(image, width, height, tmp);
}

// Takes the temporary buffer when a step needs one. Returns false when the image cannot be transformed.
bool prepare(uint16_t* image, int width, int height, int flags, void** tmp) {
    *tmp = nullptr;
    if (!image)
        return false;
    // The row delta works within the image, so tmp stays null here; the callers' free takes null.
    if ((flags & (MP_CODEC_BYTE_PLANES | MP_CODEC_BLOCK_DCT | MP_CODEC_BLOCK_DCT_ZIGZAG)) == 0)
        return true;
    // Multiplied in 64 bits so that a 32-bit size_t does not wrap to a small buffer: 30000 x 30000
    // needs 5.4e9 bytes and is refused there.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 6u;
    if (bytes > SIZE_MAX)
        return false;
    // Loaded once, so that the pointer tested is the one called even if it is replaced meanwhile.
    MP_CodecAllocator allocate = g_allocator.load();
    *tmp = allocate ? allocate(static_cast<size_t>(bytes)) : std::malloc(static_cast<size_t>(bytes));
    return *tmp != nullptr;
}

} // namespace

// The allocator's memory is released with std::free, so it must come from a function whose memory
// free accepts. Null brings malloc back.
void MP_SetCodecAllocator(MP_CodecAllocator allocator) { g_allocator.store(allocator); }

// Transforms one plane, row by row and then column by column in each 8 x 8 block. Values right of
// and below the last whole block are not written to dst, nor is anything when a side is under 8,
// so the caller must have filled those.
void MP_ForwardBlockDCT(const uint16_t* src, uint16_t* dst, int width, int height) {
    if (!src || !dst || width < 8 || height < 8)
        return;
    CosineTables m;
    buildTables(m);
    const size_t W = static_cast<size_t>(width);
    for (int by = 0; by < height / 8; ++by)
        for (int bx = 0; bx < width / 8; ++bx) {
            const size_t origin = static_cast<size_t>(by) * 8 * W + static_cast<size_t>(bx) * 8;
            // S[y][u]: exact integer sums along each row, then single precision.
            float S[8][8];
            for (int y = 0; y < 8; ++y) {
                const uint16_t* p = src + origin + static_cast<size_t>(y) * W;
                // The sums fit an int: at most 8 * 65535 * 2048, about 1.07e9.
                int s[8] = {};
                for (int x = 0; x < 8; ++x) {
                    const int px = p[x];
                    for (int u = 0; u < 8; ++u)
                        s[u] += px * m.Tx[x][u];
                }
                for (int u = 0; u < 8; ++u)
                    S[y][u] = static_cast<float>(s[u]);
            }
            for (int v = 0; v < 8; ++v) {
                float c[8];
                for (int u = 0; u < 8; ++u)
                    c[u] = S[1][u] * m.F[v][1] + S[0][u] * m.F[v][0];
                // Each addition rounds, so taking the rows in another order could change a stored
                // coefficient.
                for (int y = 2; y < 8; ++y)
                    for (int u = 0; u < 8; ++u)
                        c[u] = c[u] + S[y][u] * m.F[v][y];
                uint16_t* out = dst + origin + static_cast<size_t>(v) * W;
                for (int u = 0; u < 8; ++u) {
                    float value = c[u];
                    if (v == 0)
                        value *= kSqrtHalf;
                    if (u == 0)
                        value *= kSqrtHalf;
                    value = value < -32767.0f ? -32767.0f : (value > 32767.0f ? 32767.0f : value);
                    // Stores the coefficient offset by 32767, so zero is 32767; the extra 0.5
                    // makes the cast round to nearest. A block of 800 throughout has a DC term of
                    // 100, stored as 32867. The clamp above keeps the result within 0 to 65534.
                    out[u] = static_cast<uint16_t>(static_cast<int>(value + 32767.5f));
                }
            }
        }
}

// Reads coefficients as MP_ForwardBlockDCT stores them and, like it, leaves the margins of dst
// alone. The two must keep the same offset and scales.
void MP_InverseBlockDCT(const uint16_t* coefficients, uint16_t* dst, int width, int height) {
    if (!coefficients || !dst || width < 8 || height < 8)
        return;
    CosineTables m;
    buildTables(m);
    const size_t W = static_cast<size_t>(width);
    for (int by = 0; by < height / 8; ++by)
        for (int bx = 0; bx < width / 8; ++bx) {
            const size_t origin = static_cast<size_t>(by) * 8 * W + static_cast<size_t>(bx) * 8;
            // R[v][x]: each frequency row brought back to columns.
            float R[8][8];
            for (int v = 0; v < 8; ++v) {
                const uint16_t* X = coefficients + origin + static_cast<size_t>(v) * W;
                const int dc = static_cast<int>(X[0]) - 32767;
                // The u = 0 term is the same for all eight columns, so it is worked out once, with
                // its weight; the weight for v = 0 is already in G.
                const float dcPart = static_cast<float>(dc * 2048) * kSqrtHalf;
                int s[8] = {};
                for (int u = 1; u < 8; ++u) {
                    const int xu = static_cast<int>(X[u]) - 32767;
                    for (int x = 0; x < 8; ++x)
                        s[x] += xu * m.T[u][x];
                }
                for (int x = 0; x < 8; ++x)
                    R[v][x] = static_cast<float>(s[x]) + dcPart;
            }
            for (int y = 0; y < 8; ++y) {
                uint16_t* out = dst + origin + static_cast<size_t>(y) * W;
                float o[8];
                for (int x = 0; x < 8; ++x)
                    o[x] = R[1][x] * m.G[y][1] + R[0][x] * m.G[y][0];
                for (int v = 2; v < 8; ++v)
                    for (int x = 0; x < 8; ++x)
                        o[x] = o[x] + R[v][x] * m.G[y][v];
                for (int x = 0; x < 8; ++x) {
                    // Rounding can carry a sum slightly outside the 16-bit range, where the cast
                    // would be undefined, so it is clamped first. The cast then drops the fraction
                    // and does not round.
                    const float value = o[x] < 0.0f ? 0.0f : (o[x] > 65535.0f ? 65535.0f : o[x]);
                    out[x] = static_cast<uint16_t>(value);
                }
            }
        }
}

// Returns 0 when done, and also for an empty size, even with a null image; -1 when the image is
// null or the buffer cannot be had, with the image unchanged.
int MP_PackImage(uint16_t* image, int width, int height, int flags) {
    if (width <= 0 || height <= 0)
        return 0;
    void* tmp = nullptr;
    if (!prepare(image, width, height, flags, &tmp))
        return -1;
    const size_t pixels = static_cast<size_t>(width) * height;
    if (flags & MP_CODEC_ROW_DELTA)
        rowDeltaPack(image, width, height);
    if (flags & MP_CODEC_BYTE_PLANES)
        bytePlanesPack(image, pixels, static_cast<uint8_t*>(tmp));
    if (flags & MP_CODEC_BLOCK_DCT)
        blockDCTPack(image, width, height, static_cast<uint16_t*>(tmp));
    // This step includes the block transform, so setting both block flags runs that transform
    // twice.
    if (flags & MP_CODEC_BLOCK_DCT_ZIGZAG)
        zigzagPack(image, width, height, static_cast<uint16_t*>(tmp));
    std::free(tmp);
    return 0;
}

// Returns as MP_PackImage does.
int MP_UnpackImage(uint16_t* image, int width, int height, int flags) {
    if (width <= 0 || height <= 0)
        return 0;
    void* tmp = nullptr;
    if (!prepare(image, width, height, flags, &tmp))
        return -1;
    const size_t pixels = static_cast<size_t>(width) * height;
    // Undoes the last packing step first: each inverse expects the layout its own step left, and
    // another order would read, say, grouped coefficients as blocks.
    if (flags & MP_CODEC_BLOCK_DCT_ZIGZAG)
        zigzagUnpack(image, width, height, static_cast<uint16_t*>(tmp));
    if (flags & MP_CODEC_BLOCK_DCT)
        blockDCTUnpack(image, width, height, static_cast<uint16_t*>(tmp));
    if (flags & MP_CODEC_BYTE_PLANES)
        bytePlanesUnpack(image, pixels, static_cast<uint8_t*>(tmp));
    if (flags & MP_CODEC_ROW_DELTA)
        rowDeltaUnpack(image, width, height);
    std::free(tmp);
    return 0;
}
