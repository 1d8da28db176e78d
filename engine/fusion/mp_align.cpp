// Threshold bitmaps, their blur, the match measures, the zoom-table samplers and the contract every
// alignment phase follows.
#include "mp_align.h"

#include "mp_align_phase.h"
#include "mp_align_settings.h"

#include "../mp_settings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Makes mp_align::allocate return null while set. The std::vector buffers of the bitmap and blur
// code do not go through it.
std::atomic<bool> g_failMemory{false};

// Green counts twice. The largest sum is 4 * 65535 = 262140, and shifted by 4 that is 16383, so
// the key always fits the 16384 entries of the histogram and of the class table.
inline int luminanceKey(const uint16_t* p) {
    return (static_cast<int>(p[0]) + 2 * static_cast<int>(p[1]) + static_cast<int>(p[2])) >> 4;
}

// The 14-bit weight of the fraction of v (the fraction of the unclamped coordinate).
inline int zoomWeight(float v) {
    const float t = std::trunc(v);
    const double f = static_cast<double>(v - t) * 65535.0;
    // The range test fails for NaN, which is also what an infinite v gives (inf - inf), so the
    // cast never sees a value it cannot hold.
    const int i = (f > -65536.0 && f < 65536.0) ? static_cast<int>(f) : 0;
    // The mask folds a negative fraction into 0..65535: v = -0.25 gives i = -16383 and reads entry
    // 49153.
    return MP_Tables.zoom[static_cast<unsigned>(i) & 0xFFFFu];
}

inline int clampedIndex(float v, int n) {
    if (!(v > 0.0f))
        return 0; // also NaN
    // Tested before the cast, because converting a float beyond the int range is undefined.
    if (v >= static_cast<float>(n - 1))
        return n - 1;
    return static_cast<int>(v);
}

inline void sampleAt(float x, float y, int width, int height, const uint16_t* image, uint16_t* out) {
    const int xi = clampedIndex(x, width);
    // On the last column xj equals xi, so both sides read the same pixel and the weight no longer
    // matters; the rows work the same way.
    const int xj = std::min(xi + 1, width - 1);
    const int yi = clampedIndex(y, height);
    const int yj = std::min(yi + 1, height - 1);
    const int fx = zoomWeight(x);
    const int fy = zoomWeight(y);
    const size_t w = static_cast<size_t>(width);
    const uint16_t* p00 = image + (static_cast<size_t>(yi) * w + static_cast<size_t>(xi)) * 3;
    const uint16_t* p01 = image + (static_cast<size_t>(yj) * w + static_cast<size_t>(xi)) * 3;
    const uint16_t* p10 = image + (static_cast<size_t>(yi) * w + static_cast<size_t>(xj)) * 3;
    const uint16_t* p11 = image + (static_cast<size_t>(yj) * w + static_cast<size_t>(xj)) * 3;
    // Blends down the two columns first, then across, cutting off the fraction each time. With
    // weights up to 16384 the sums stay at or below 65535 * 16384, which fits an int. For example
    // 100 and 200 at fy = 8192 give 150.
    for (int c = 0; c < 3; ++c) {
        const int a = (p00[c] * (16384 - fy) + p01[c] * fy) >> 14;
        const int b = (p10[c] * (16384 - fy) + p11[c] * fy) >> 14;
        out[c] = static_cast<uint16_t>((a * (16384 - fx) + b * fx) >> 14);
    }
}
} // namespace

// --- threshold bitmap ------------------------------------------------------------------------------------

void MP_AlignThresholdBitmap(const uint16_t* image, uint8_t* bitmap, int width, int height, float* low,
                             float* mid, float* high) {
    // On this early return low, mid and high are left unwritten.
    if (!image || width < 1 || height < 1)
        return;
    // The histogram is taken from a coarse grid: a width of 4000 steps by 10 and reads 400
    // columns, while anything below 800 reads every column.
    const int cs = std::max(1, width / 400);
    const int rs = std::max(1, height / 400);
    std::vector<uint32_t> histogram(16384, 0u);
    int64_t count = 0;
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; y += rs) {
        const uint16_t* row = image + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < width; x += cs) {
            ++histogram[static_cast<size_t>(luminanceKey(row + static_cast<size_t>(x) * 3))];
            ++count;
        }
    }
    // The thresholds are shares of the image's own samples, not fixed levels, so a shot that is
    // brighter overall still splits into similar classes. With 100 samples the limits are 17, 50
    // and 83, and the first bin is the one where the running total reaches 18.
    const int64_t limits[3] = {count * 17 / 100, count * 50 / 100, count * 83 / 100};
    int bins[3] = {16383, 16383, 16383};
    int64_t total = 0;
    int found = 0;
    for (int i = 0; i < 16384 && found < 3; ++i) {
        // One well-filled bin can pass several limits at once, hence the inner while. The last
        // total equals count, which is above all three limits, so every bin gets found.
        total += histogram[static_cast<size_t>(i)];
        while (found < 3 && total > limits[found])
            bins[found++] = i;
    }
    const float unit = 1.0f / 16383.0f;
    float t[3];
    int bounds[3];
    for (int k = 0; k < 3; ++k) {
        t[k] = static_cast<float>(bins[k]) * unit;
        // The bounds come from the returned floats rather than from bins, so truncation may put
        // one a bin lower, but the classes follow the values the caller receives.
        bounds[k] = static_cast<int>(t[k] * 16383.0f);
    }
    if (low)
        *low = t[0];
    if (mid)
        *mid = t[1];
    if (high)
        *high = t[2];
    // A null bitmap is allowed and yields the thresholds alone.
    if (!bitmap)
        return;
    // A table lookup replaces three comparisons per pixel. In a flat image all three bounds
    // coincide and every pixel becomes class 3.
    uint8_t classes[16384];
    for (int i = 0; i < 16384; ++i)
        classes[i] = static_cast<uint8_t>(i < bounds[0] ? 0 : i < bounds[1] ? 1 : i < bounds[2] ? 2 : 3);
    const size_t n = w * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i)
        bitmap[i] = classes[luminanceKey(image + i * 3)];
}

// --- blur ------------------------------------------------------------------------------------------------

void MP_AlignBlur(int radius, int width, int height, uint8_t* bitmap, uint8_t* scratch) {
    // Box blur of 2 * radius samples each way: rows go from bitmap to scratch, columns from
    // scratch back to bitmap. The result ends in bitmap; scratch needs width * height bytes of its
    // own and is overwritten.
    if (radius <= 0 || !bitmap || !scratch || width < 1 || height < 1)
        return;
    // Only the width limits the radius. An image one pixel wide ends up with radius 0 and stays
    // unchanged.
    if (radius >= width)
        radius = width - 1;
    if (radius <= 0)
        return;
    const size_t w = static_cast<size_t>(width);
    // A shortcut for the radius the match code uses. It gives the same values as the general path
    // below, where k = 2^20 / 4 makes (s * k) >> 20 equal to s >> 2, so a change to one window or
    // edge rule has to be made in both.
    if (radius == 2 && width > 4 && height > 4) {
        // Four neighbours, the left one a pixel closer than the right: x - 1 .. x + 2.
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = bitmap + static_cast<size_t>(y) * w;
            uint8_t* out = scratch + static_cast<size_t>(y) * w;
            out[0] = static_cast<uint8_t>((in[0] + in[0] + in[1] + in[2]) >> 2);
            for (int x = 1; x < width - 2; ++x)
                out[x] = static_cast<uint8_t>((in[x - 1] + in[x] + in[x + 1] + in[x + 2]) >> 2);
            const int a = width - 2, b = width - 1;
            out[a] = static_cast<uint8_t>((in[a - 1] + in[a] + in[b] + in[b]) >> 2);
            out[b] = static_cast<uint8_t>((in[b - 1] + in[b] + in[b] + in[b]) >> 2);
        }
        for (int y = 0; y < height; ++y) {
            const uint8_t* r0 = scratch + static_cast<size_t>(std::max(y - 1, 0)) * w;
            const uint8_t* r1 = scratch + static_cast<size_t>(y) * w;
            const uint8_t* r2 = scratch + static_cast<size_t>(std::min(y + 1, height - 1)) * w;
            const uint8_t* r3 = scratch + static_cast<size_t>(std::min(y + 2, height - 1)) * w;
            uint8_t* out = bitmap + static_cast<size_t>(y) * w;
            for (size_t x = 0; x < w; ++x)
                out[x] = static_cast<uint8_t>((r0[x] + r1[x] + r2[x] + r3[x]) >> 2);
        }
        return;
    }
    // Fixed-point reciprocal of the window size, which avoids a division per pixel. The sum is at
    // most 255 * 2 * radius, so s * k stays within 255 * 2^20 and fits an int.
    const int k = (1 << 20) / (2 * radius);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bitmap + static_cast<size_t>(y) * w;
        uint8_t* out = scratch + static_cast<size_t>(y) * w;
        int s = 0;
        // The first window for x = 0; at radius 3 it covers -2..3, with the edge pixel repeated
        // for positions outside.
        for (int i = -radius + 1; i <= radius; ++i)
            s += in[mp_align::clampi(i, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<uint8_t>((s * k) >> 20);
            // Slides the window to x + 1: its new right end is x + 1 + radius, and the old left
            // end x - radius + 1 drops out.
            s += in[mp_align::clampi(x + radius + 1, 0, width - 1)];
            s -= in[mp_align::clampi(x - radius + 1, 0, width - 1)];
        }
    }
    // One running sum per column lets the vertical pass walk the memory row by row.
    std::vector<int> sums(w, 0);
    for (int i = -radius + 1; i <= radius; ++i) {
        const uint8_t* row = scratch + static_cast<size_t>(mp_align::clampi(i, 0, height - 1)) * w;
        for (size_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* out = bitmap + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x)
            out[x] = static_cast<uint8_t>((sums[x] * k) >> 20);
        const uint8_t* add =
            scratch + static_cast<size_t>(mp_align::clampi(y + radius + 1, 0, height - 1)) * w;
        const uint8_t* sub =
            scratch + static_cast<size_t>(mp_align::clampi(y - radius + 1, 0, height - 1)) * w;
        for (size_t x = 0; x < w; ++x)
            sums[x] += add[x] - sub[x];
    }
}

// --- match measures --------------------------------------------------------------------------------------

float MP_AlignMatchSampled(const uint8_t* reference, const uint8_t* bitmap, int width, int height) {
    if (!reference || !bitmap || width < 1 || height < 1)
        return 0.0f;
    const size_t w = static_cast<size_t>(width);
    int64_t matches = 0, samples = 0;
    for (int y = 0; y < height; y += 4) {
        const uint8_t* a = reference + static_cast<size_t>(y) * w;
        const uint8_t* b = bitmap + static_cast<size_t>(y) * w;
        for (int x = 0; x < width; x += 4)
            matches += a[x] == b[x];
        // Rounded up to agree with the inner loop: a width of 10 visits x = 0, 4 and 8, and (10 +
        // 3) / 4 is 3.
        samples += (width + 3) / 4;
    }
    // The share of the sampled positions, so equal bitmaps match 1 whatever their size.
    return static_cast<float>(static_cast<double>(matches) / static_cast<double>(samples));
}

float MP_AlignMatchFull(const uint8_t* reference, const uint8_t* bitmap, int width, int height) {
    if (!reference || !bitmap || width < 1 || height < 1)
        return 0.0f;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    int64_t matches = 0;
    for (size_t i = 0; i < n; ++i)
        matches += reference[i] == bitmap[i];
    return static_cast<float>(static_cast<double>(matches) / static_cast<double>(n));
}

// Overwrites both bitmap and scratch; image is only read. The blurred classes must be equal to
// count as a match.
float MP_AlignMatchImage(const uint8_t* reference, uint8_t* scratch, uint8_t* bitmap, const uint16_t* image,
                         int width, int height) {
    if (!reference || !scratch || !bitmap || !image || width < 1 || height < 1)
        return 0.0f;
    MP_AlignThresholdBitmap(image, bitmap, width, height, nullptr, nullptr, nullptr);
    MP_AlignBlur(2, width, height, bitmap, scratch);
    return MP_AlignMatchFull(reference, bitmap, width, height);
}

// --- samplers --------------------------------------------------------------------------------------------

void MP_SampleZoomBilinear(float x, float y, int width, int height, const uint16_t* image, uint16_t* pixel) {
    if (!image || !pixel || width < 1 || height < 1)
        return;
    sampleAt(x, y, width, height, image, pixel);
}

void MP_SampleRowZoomBilinear(float x0, float step, float y, int width, int height, const uint16_t* image,
                              uint16_t* row) {
    if (!image || !row || width < 1 || height < 1)
        return;
    // x is accumulated, so rounding builds up along the row; computing x0 + i * step instead could
    // change output pixels.
    float x = x0;
    for (int i = 0; i < width; ++i, x += step)
        sampleAt(x, y, width, height, image, row + static_cast<size_t>(i) * 3);
}

void MP_SampleRowZoomBilinearSkip(float x0, float step, float y, int width, int height, const uint16_t* image,
                                  uint16_t* row) {
    if (!image || !row || width < 1 || height < 1)
        return;
    float x = x0;
    // Columns that fail the test keep what row already held, so the caller has to fill it
    // beforehand. y is not tested here and is clamped by the sampler.
    for (int i = 0; i < width; ++i, x += step)
        if (mp_align::truncInside(x, width))
            sampleAt(x, y, width, height, image, row + static_cast<size_t>(i) * 3);
}

// --- the phase contract ----------------------------------------------------------------------------------

namespace mp_align {

// Blocks come from malloc and must be released with std::free.
void* allocate(size_t bytes) {
    if (g_failMemory.load() || bytes == 0)
        return nullptr;
    return std::malloc(bytes);
}

PhaseBuffers::~PhaseBuffers() {
    // owned_ receives only a block that take allocated itself; a block passed in by the caller is
    // never freed here.
    std::free(owned_);
}

// Splits 8 bytes per pixel into bitmap (1), blur (1) and warp (6, three 16-bit channels). For 100
// x 50 pixels warp starts at byte 10000 of 40000. A caller's block must be that large and aligned
// for uint16_t. Call it once per object, since owned_ holds a single block.
bool PhaseBuffers::take(uint8_t* block, int width, int height) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* base = block;
    if (!base) {
        owned_ = static_cast<uint8_t*>(allocate(n * 8));
        base = owned_;
    }
    if (!base)
        return false;
    bitmap = base;
    blur = base + n;
    warp = reinterpret_cast<uint16_t*>(base + 2 * n);
    return true;
}

// Runs before a phase does its own work. 0 means go on, with the blurred exposure bitmap left in
// buffers.bitmap; -2 is bad input, -1 no buffer or no master bitmap, -3 an unusable exposure, -4
// already aligned. matchBefore must not be null and is written only for 0 and -4.
int prologue(PhaseBuffers& buffers, uint8_t* block, const uint16_t* master, const uint16_t* exposure,
             int width, int height, const uint8_t* masterBitmap, float* matchBefore, float* thresholds) {
    if (!master || !exposure || width < 1 || height < 1)
        return -2;
    if (!buffers.take(block, width, height) || !masterBitmap)
        return -1;
    float t[3];
    MP_AlignThresholdBitmap(exposure, buffers.bitmap, width, height, &t[0], &t[1], &t[2]);
    // Copied before the next test, so the caller also gets the thresholds with -3.
    if (thresholds)
        std::copy(t, t + 3, thresholds);
    // Nearly black or nearly white exposures leave too little structure to compare: the upper
    // threshold lies in bin 16 or lower, or the lower one in bin 16367 or higher.
    if (t[2] < 0.001f || t[0] > 0.999f)
        return -3;
    MP_AlignBlur(2, width, height, buffers.bitmap, buffers.blur);
    const float m0 = MP_AlignMatchSampled(masterBitmap, buffers.bitmap, width, height);
    *matchBefore = m0;
    return m0 >= 0.99f ? -4 : 0;
}

// Expects the phase's result in buffers.warp and measures it with the same steps as prologue, so
// the two matches are comparable. It reuses bitmap and blur, and matchAfter is written whether or
// not the warp is accepted.
int accept(PhaseBuffers& buffers, uint16_t* exposure, int width, int height, const uint8_t* masterBitmap,
           float matchBefore, float* matchAfter) {
    MP_AlignThresholdBitmap(buffers.warp, buffers.bitmap, width, height, nullptr, nullptr, nullptr);
    MP_AlignBlur(2, width, height, buffers.bitmap, buffers.blur);
    const float m1 = MP_AlignMatchSampled(masterBitmap, buffers.bitmap, width, height);
    *matchAfter = m1;
    const float gain = matchBefore + MP_AlignSettings.acceptGainMin;
    // The match must both beat the old one by more than the set gain and reach the set minimum.
    // Otherwise the exposure keeps its pixels and the result is -5.
    if (m1 > gain && m1 >= MP_AlignSettings.acceptMatchMin) {
        std::memcpy(exposure, buffers.warp, static_cast<size_t>(width) * static_cast<size_t>(height) * 6);
        return 0;
    }
    return -5;
}

} // namespace mp_align

// Stays in force until called again with false. Phases that are handed a block by the caller are
// unaffected, as take then allocates nothing.
void MP_AlignTestFailMemory(bool fail) {
    g_failMemory = fail;
}
