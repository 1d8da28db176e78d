/*
 * Finds areas where an exposure differs in structure from a reference and stamps them into masks.
 * An image becomes a map of 0 (darker than its middle tones), 1 (brighter) and 2 (undecided),
 * split at its 45 % and 55 % luminance quantiles, taken either over the whole frame or over a
 * small window around each pixel. MP_DetectGhosts builds this map for the preview, compares it
 * block by block with a reference map of the same size, from coarse blocks to fine, and passes
 * each differing block to MP_BrushStamp. The whole-frame quantiles also decide whether detection
 * runs at all.
 */
#include "engine/fusion/mp_ghost.h"

#include "engine/fusion/mp_brush.h"
#include "engine/mp_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Green counts twice, so the sum reaches at most 4 * 65535 = 262140; shifted by 4 that is 16383,
// the last index of the 16384-entry tables. lum8 shifts by 10 and ends at 255.
inline int lum14(const uint16_t* p) { return (p[0] + 2 * p[1] + p[2]) >> 4; }
inline int lum8(const uint16_t* p) { return (p[0] + 2 * p[1] + p[2]) >> 10; }

// The 45 % and 55 % bins of the sampled global histogram; -1 where a quantile keeps its start value.
struct Quantiles {
    int loBin = -1;
    int hiBin = -1;
    float lo = 0.0f;
    float hi = 1.0f;
};

// Samples a grid rather than every pixel: the step is size / 400, at least 1, which keeps each
// axis below 800 samples. A height of 1000 gives step 2 and 500 rows.
Quantiles globalQuantiles(const uint16_t* image, int width, int height) {
    std::vector<uint32_t> hist(16384, 0);
    const int sr = std::max(height / 400, 1);
    const int sc = std::max(width / 400, 1);
    uint64_t n = 0;
    for (int y = 0; y < height; y += sr) {
        const uint16_t* line = image + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; x += sc) {
            ++hist[lum14(line + static_cast<size_t>(x) * 3)];
            ++n;
        }
    }
    const uint64_t t45 = n * 45 / 100;
    const uint64_t t55 = n * 55 / 100;
    Quantiles q;
    // Starting with bin 0 already counted means a quantile reached inside bin 0 is not recorded:
    // its index stays -1 and its value keeps the start value.
    uint64_t s = hist[0];
    for (int j = 0; j < 16383; ++j) {
        const uint64_t next = s + hist[j + 1];
        // Holds for at most one j, since the running count never falls. The recorded bin is the
        // one just below the bin that reaches the target: with 1000 samples all in bin 8000, t45
        // is 450, and at j = 7999 s is 0 and next is 1000, so 7999 is stored.
        if (s < t45 && t45 <= next) {
            q.loBin = j;
            q.lo = static_cast<float>(j) / 16383.0f;
        }
        if (s < t55 && t55 <= next) {
            q.hiBin = j;
            q.hi = static_cast<float>(j) / 16383.0f;
        }
        s = next;
    }
    return q;
}

void report(const Quantiles& q, float* lo, float* hi) {
    if (lo)
        *lo = q.lo;
    if (hi)
        *hi = q.hi;
}

} // namespace

// Classifies against the whole-frame quantiles. Pixels from jlo to jhi inclusive become 2; a
// missing low quantile yields no 0 and a missing high one no 1, because no bin lies below 0 or
// above 16383. On bad arguments lo and hi stay untouched.
void MP_GhostBitmap(const uint16_t* image, uint8_t* bitmap, int width, int height, float* lo, float* hi) {
    if (!image || !bitmap || width < 1 || height < 1)
        return;
    const Quantiles q = globalQuantiles(image, width, height);
    report(q, lo, hi);
    // The bin indices themselves: the same values as trunc(lo * 16383) and trunc(hi * 16383).
    const int jlo = q.loBin < 0 ? 0 : q.loBin;
    const int jhi = q.hiBin < 0 ? 16383 : q.hiBin;
    uint8_t table[16384];
    for (int i = 0; i < 16384; ++i)
        table[i] = i > jhi ? 1 : (i < jlo ? 0 : 2);
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i)
        bitmap[i] = table[lum14(image + i * 3)];
}

// Classifies each pixel against the quantiles of the diamond |dx| + |dy| <= 7 around it. The lo
// and hi handed back are still the whole-frame ones and play no part in this bitmap.
void MP_GhostBitmapAlt(const uint16_t* image, uint8_t* bitmap, int width, int height, float* lo, float* hi) {
    if (!image || !bitmap || width < 1 || height < 1)
        return;
    report(globalQuantiles(image, width, height), lo, hi);
    // The diamond slides along each row: per window row one pixel leaves on the left and one enters on the
    // right, so each pixel costs about 30 histogram updates instead of 113.
    std::vector<uint8_t> l8(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < l8.size(); ++i)
        l8[i] = static_cast<uint8_t>(lum8(image + i * 3));
    uint32_t hist[256];
    for (int y = 0; y < height; ++y) {
        std::fill(hist, hist + 256, 0u);
        int g = 0;
        for (int j = -7; j <= 7; ++j) {
            const int row = y + j;
            // Must match the row test in the sliding step below; a row counted here but skipped
            // there would leave stale counts in hist and g.
            if (row <= 0 || row >= height)
                continue;
            const int aj = j < 0 ? -j : j;
            const uint8_t* line = l8.data() + static_cast<size_t>(row) * width;
            // At x = 0 the left half of the diamond lies outside the image, so counting starts at
            // column 0.
            const int c1 = std::min(width - 1, 7 - aj);
            for (int c = 0; c <= c1; ++c) {
                ++hist[line[c]];
                ++g;
            }
        }
        uint8_t* out = bitmap + static_cast<size_t>(y) * width;
        const uint8_t* own = l8.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            if (x > 0) {
                for (int j = -7; j <= 7; ++j) {
                    const int row = y + j;
                    if (row <= 0 || row >= height)
                        continue;
                    const int aj = j < 0 ? -j : j;
                    const uint8_t* line = l8.data() + static_cast<size_t>(row) * width;
                    // Row j spans 7 - aj columns to each side. For aj = 3 and x = 10 it covers 6
                    // to 14, so column 5 leaves and 14 enters. Columns outside the image were
                    // never counted, hence the two bounds tests.
                    const int leave = x - 8 + aj;
                    const int enter = x + 7 - aj;
                    if (leave >= 0) {
                        --hist[line[leave]];
                        --g;
                    }
                    if (enter <= width - 1) {
                        ++hist[line[enter]];
                        ++g;
                    }
                }
            }
            // The targets follow g, which shrinks near the borders. A full window has g = 113,
            // giving 50 and 62, so k is the first bin where the count reaches 51 and l the first
            // where it reaches 63.
            const uint32_t t45 = static_cast<uint32_t>(g) * 45 / 100;
            const uint32_t t55 = static_cast<uint32_t>(g) * 55 / 100;
            uint32_t run = 0;
            int b = 0;
            int k = 255;
            for (; b < 255; ++b) {
                run += hist[b];
                if (run > t45) {
                    k = b;
                    break;
                }
            }
            // 255 means that no bin below 255 passed the target. As l is never below k, a pixel
            // cannot qualify for both 1 and 0.
            int l = 255;
            if (k < 255) {
                // The running count still includes bin k.
                if (run > t55) {
                    l = k;
                } else {
                    for (b = k + 1; b < 255; ++b) {
                        run += hist[b];
                        if (run > t55) {
                            l = b;
                            break;
                        }
                    }
                }
            }
            const int Y = own[x];
            // Near-white values (248 and up) are kept from becoming 1, and near-black ones (8 and
            // below) from becoming 0; they fall to 2 instead.
            out[x] = (l < Y && Y < 248) ? 1 : ((8 < Y && Y < k) ? 0 : 2);
        }
    }
}

// Returns 1 if at least one block was stamped, 0 if none was or the input is unusable, and -1 if
// the working bitmap cannot be allocated. A null fullMask limits the stamping to the preview mask.
int MP_DetectGhosts(int width, int height, int fullWidth, int fullHeight, const uint16_t* previewImage,
                    const uint8_t* reference, int16_t* previewMask, int16_t* fullMask, float strength) {
    if (width < 1 || height < 1 || !previewImage || !reference)
        return 0;
    const size_t n = static_cast<size_t>(width) * height;
    auto* own = static_cast<uint8_t*>(MP_RepairAlloc(n));
    if (!own)
        return -1;
    const bool alt = MP_UI_GetAutoDeghost() != 0;
    float lo = 0.0f;
    float hi = 1.0f;
    if (alt)
        MP_GhostBitmapAlt(previewImage, own, width, height, &lo, &hi);
    else
        MP_GhostBitmap(previewImage, own, width, height, &lo, &hi);
    const float D = alt ? 0.18f : 0.15f;
    // A quantile that kept its start value (lo 0 or hi 1) fails here too, so frames whose middle
    // tones sit at either end of the range are left unmasked.
    if (!(lo > 0.02f && lo < 0.98f && hi > 0.02f && hi < 0.98f)) {
        std::free(own);
        return 0;
    }
    const bool panorama = MP_UI_GetPanoramaSource() == 1;
    // The full mask takes the preview stamps scaled by 1 / p; a preview scale outside (0, 1] is replaced by
    // the ratio of the two widths.
    float p = MP_UI_GetPreviewScale();
    if (!(p > 0.0f && p <= 1.0f))
        p = fullWidth > 0 ? static_cast<float>(width) / static_cast<float>(fullWidth) : 0.0f;
    const bool full = fullMask && fullWidth > 0 && fullHeight > 0 && p > 0.0f && std::isfinite(p);
    int result = 0;
    // Block sizes run 16, 14, down to 4, and the radius shrinks more slowly than the block: 36 at
    // 16, about 20.7 at 8 and 11.9 at 4.
    for (int bn = 16; bn >= 4; bn -= 2) {
        const float radius = 36.0f * std::pow(static_cast<float>(bn) / 16.0f, 0.8f);
        for (int y = 0; y < height; y += bn) {
            const int y1 = std::min(y + bn, height);
            for (int x = 0; x < width; x += bn) {
                const int x1 = std::min(x + bn, width);
                int total = 0;
                int ignored = 0;
                int differing = 0;
                for (int yy = y; yy < y1; ++yy) {
                    const size_t base = static_cast<size_t>(yy) * width;
                    for (int xx = x; xx < x1; ++xx) {
                        const uint8_t a = own[base + xx];
                        const uint8_t b = reference[base + xx];
                        ++total;
                        // Undecided pixels still count in total, so they dilute the ratio. In a
                        // full 16 x 16 block with D = 0.15 at least 39 of 256 pixels must differ
                        // and at most 171 may be ignored.
                        if (a == 2 || b == 2)
                            ++ignored;
                        else if (a != b)
                            ++differing;
                    }
                }
                if (total < 1)
                    continue;
                const float ratio = static_cast<float>(differing) / static_cast<float>(total);
                if (!(ratio > D && static_cast<float>(ignored) / static_cast<float>(total) < 0.67f))
                    continue;
                result = 1;
                // Marking the block undecided keeps the later, smaller sizes from counting the
                // same pixels as differing and stamping them again. It has to follow the counting
                // above.
                for (int yy = y; yy < y1; ++yy)
                    std::fill(own + static_cast<size_t>(yy) * width + x, own + static_cast<size_t>(yy) * width + x1,
                              uint8_t(2));
                // The fourth root lifts weak differences: a ratio of 0.16 already gives about 0.63
                // of strength, and 1.0 gives all of it. The sign is negative for a positive
                // strength.
                const float A = -std::sqrt(std::sqrt(ratio)) * strength;
                const float cx = static_cast<float>(x + bn / 2);
                const float cy = static_cast<float>(y + bn / 2);
                MP_BrushStamp(width, height, cx, cy, previewMask, radius, A);
                // The copies one image width to either side let a stamp that crosses the left or
                // right edge continue at the opposite one.
                if (panorama) {
                    MP_BrushStamp(width, height, cx + width, cy, previewMask, radius, A);
                    MP_BrushStamp(width, height, cx - width, cy, previewMask, radius, A);
                }
                if (full) {
                    // Centre and radius are divided by the same p: at p = 0.25 a preview centre of
                    // 104 with radius 36 becomes 416 with radius 144.
                    MP_BrushStamp(fullWidth, fullHeight, cx / p, cy / p, fullMask, radius / p, A);
                    if (panorama) {
                        MP_BrushStamp(fullWidth, fullHeight, cx / p + fullWidth, cy / p, fullMask, radius / p, A);
                        MP_BrushStamp(fullWidth, fullHeight, cx / p - fullWidth, cy / p, fullMask, radius / p, A);
                    }
                }
            }
        }
    }
    std::free(own);
    return result;
}
