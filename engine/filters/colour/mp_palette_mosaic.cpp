/*
 * Walks the picture block by block, top to bottom and left to right, and finishes one block before
 * starting the next. For each block the channel sums give a mean, the mean is cut to 8 bits and
 * matched against the palette, and the entry found is written back at 16 bits. Pixels get either
 * the flat colour or, when the finishing step is needed, a weighted mix with the source. A block
 * is read in full before its first pixel is written and blocks do not overlap, which is why
 * working in place is possible.
 */
#include "mp_palette_mosaic.h"

#include "mp_colour_frame.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_tasks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},       {255, 255, 255}, {104, 55, 43},   {112, 164, 178}, {111, 61, 134},  {88, 141, 67},
    {53, 40, 121},   {184, 199, 111}, {111, 79, 37},   {67, 57, 0},     {154, 103, 89},  {68, 68, 68},
    {108, 108, 108}, {154, 210, 132}, {108, 94, 181},  {149, 149, 149},
};

// Block heights beyond this cover any image in one block; the cap keeps the int arithmetic defined for any
// slider value a preset file may hold.
constexpr float kMaxBlockHeight = 1 << 20;

} // namespace

// The extra 0.05 lifts a product that rounding left just short of a whole number, so the
// truncation does not lose a row. A slider of 0.5 gives 5.55 and so 5 rows; 1 gives 10.05 and so
// 10.
int MP_PaletteMosaicBlockHeight(float s0) {
    const float h = MP_SlotValue(s0) * 9.0f + 1.0f + 0.05f;
    if (!(h >= 1.0f))
        return 1;
    return static_cast<int>(std::min(h, kMaxBlockHeight));
}

// The strict comparison keeps the first of equally near entries. With 8-bit input the distance is
// at most 3 * 255 * 255 = 195075, far inside an int.
int MP_PaletteMosaicNearest(int r8, int g8, int b8) {
    int best = 0;
    int bestDist = 0x7FFFFFFF;
    for (int i = 0; i < 16; ++i) {
        const int dr = r8 - kPalette[i][0], dg = g8 - kPalette[i][1], db = b8 - kPalette[i][2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// An index outside the palette is clamped to its nearest end, so 20 reads entry 15.
void MP_PaletteMosaicEntry(int i, int rgb8[3]) {
    i = std::clamp(i, 0, 15);
    for (int c = 0; c < 3; ++c)
        rgb8[c] = kPalette[i][c];
}

int MP_calcPixelC64(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    // This must come before the first write: a failure here returns with the destination as it
    // was.
    if (MP_PrepareGeometrySets(width, height, 2, params) < 0)
        return -1;
    const bool full = MP_NeedsFullRowTask(params, 1);
    const MP_FinishState fin = MP_FinishBegin(params, width, height, 1, 2);

    const int h = MP_PaletteMosaicBlockHeight(params->p[0][0]);
    const int64_t bw64 = 2 * static_cast<int64_t>(h);
    const int bw = static_cast<int>(std::min<int64_t>(bw64, width));
    const size_t stride = static_cast<size_t>(width) * 3;

    // Steps are cut to the rows left, so m lands exactly on height and never runs past it. With
    // height 25 and h 10 the block rows start at 0, 10 and 20, the last one 5 rows high.
    for (int m = 0; m < height; m += std::min(h, height - m)) {
        const int m1 = m + std::min(h, height - m);
        for (int u = 0; u < width; u += std::min(bw, width - u)) {
            const int u1 = u + std::min(bw, width - u);
            // Sums in 64 bits: a block may hold many pixels when the slider lies far outside its range.
            uint64_t sum[3] = {0, 0, 0};
            for (int y = m; y < m1; ++y) {
                const uint16_t* s = src + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(u);
                for (int x = u; x < u1; ++x, s += 3) {
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                }
            }
            const uint64_t count = static_cast<uint64_t>(m1 - m) * static_cast<uint64_t>(u1 - u);
            uint32_t mean[3];
            // 65537 pixels of 65535 add up to 4294967295, exactly the largest 32-bit value; one
            // more full-scale pixel would overflow.
            if (count <= 65537) { // the sums fit 32 bits, and so does the cheaper division
                const uint32_t c32 = static_cast<uint32_t>(count);
                for (int c = 0; c < 3; ++c)
                    mean[c] = static_cast<uint32_t>(sum[c]) / c32;
            } else {
                for (int c = 0; c < 3; ++c)
                    mean[c] = static_cast<uint32_t>(sum[c] / count);
            }
            const int e = MP_PaletteMosaicNearest(static_cast<int>(mean[0] >> 8), static_cast<int>(mean[1] >> 8),
                                                  static_cast<int>(mean[2] >> 8));
            // Scaling by 256 undoes the shift by 8 above, so palette white becomes 65280, not
            // 65535.
            const uint16_t v[3] = {static_cast<uint16_t>(kPalette[e][0] * 256), static_cast<uint16_t>(kPalette[e][1] * 256),
                                   static_cast<uint16_t>(kPalette[e][2] * 256)};
            const MP_RGB effect = {v[0] * MP_INV65535, v[1] * MP_INV65535, v[2] * MP_INV65535};
            for (int y = m; y < m1; ++y) {
                const uint16_t* s = src + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(u);
                uint16_t* d = dst + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(u);
                if (!full) {
                    for (int x = u; x < u1; ++x, d += 3) {
                        d[0] = v[0];
                        d[1] = v[1];
                        d[2] = v[2];
                    }
                    continue;
                }
                for (int x = u; x < u1; ++x, s += 3, d += 3) {
                    const float w = MP_FinishWeight(fin, x, y);
                    // Written as a negated test so that a NaN weight also keeps the source pixel.
                    if (!(w > 0.0f)) {
                        const uint16_t r = s[0], g = s[1], b = s[2];
                        d[0] = r;
                        d[1] = g;
                        d[2] = b;
                        continue;
                    }
                    MP_FinishPixel(fin, s, effect, w, d);
                }
            }
        }
        // Reports only when a block row ends on a multiple of 1024, which at block height 8 is
        // every 128th block row; a negative step turns reporting off.
        if (m1 % 1024 == 0 && MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step, static_cast<float>(m1) / static_cast<float>(height) *
                                                          MP_KernelProgress.scale +
                                                      MP_KernelProgress.offset);
    }
    return 0;
}
