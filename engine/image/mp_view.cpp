/*
 * Turns 16-bit pictures, weight and mask planes into 32-bit ARGB words for display, and also fits
 * images into labels, draws the zone bar and darkens a picture around subtitle text. The zooming
 * conversions validate their float arguments through makeZoomGeometry, then let zoomConvert walk
 * the destination while a lambda supplies the colour. The 1:1 conversion and the text shadows
 * instead pack a job record on the stack and hand it with a row function to MP_RunSlices. Two
 * tables outlive a call: the gamma table, rebuilt under a mutex, and MP_ZoneTable, which
 * MP_UI_SetZoneTable fills.
 */
#include "mp_view.h"

#include "../mp_settings.h"
#include "../mp_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

int MP_ZoneTable[MP_ZONE_TABLE_SIZE];

namespace {

// Channels must already be in 0..255: nothing is masked here, so a larger value would spill into
// the neighbouring channel.
inline uint32_t argb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One entry for each possible uint16_t, so a channel value can index it without a range check.
int g_gammaTable[65536];
float g_gammaTableGamma = -1.0f; // gamma the table was built for; -1 before the first build
std::mutex g_gammaMutex;
long g_gammaTableBuilds = 0; // guarded by g_gammaMutex

// The resampling signature of the zooming conversions, truncated and checked once.
struct ZoomGeometry {
    int dw = 0, dh = 0, ds = 0, sw = 0, sh = 0;
    int pos0 = 0;  // first column position, 14-bit fixed point
    int step = 0;  // column step, 14-bit fixed point
    float sy = 0.0f;
    float y0 = 0.0f;

    // Source row of destination row i, kept inside the image.
    int row(int i) const { return clampInt(static_cast<int>(static_cast<float>(i) * sy + y0), 0, sh - 1); }
};

// Returns false when there is nothing valid to draw; the callers then leave dst untouched.
bool makeZoomGeometry(ZoomGeometry& g, float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1,
                      float y1) {
    g.dw = static_cast<int>(dw);
    g.dh = static_cast<int>(dh);
    g.ds = static_cast<int>(ds);
    g.sw = static_cast<int>(sw);
    g.sh = static_cast<int>(sh);
    // Tested after truncation, so a size of 0.9 counts as 0 and is refused. This also keeps the
    // divisions below away from zero, and a stride below the width would make destination rows
    // overlap.
    if (g.dw < 1 || g.dh < 1 || g.sw < 1 || g.sh < 1 || g.ds < g.dw)
        return false;
    g.pos0 = static_cast<int>(x0 * 16384.0f);
    // Source columns 0 to 1920 shown on 960 pixels give a step of 2.0, stored as 32768. Positions
    // must stay below 131072 columns to fit an int with 14 fraction bits.
    g.step = static_cast<int>(((x1 - x0) / dw) * 16384.0f);
    g.sy = (y1 - y0) / dh;
    g.y0 = y0;
    return true;
}

// Walks the destination pixels of a zooming conversion and hands each the offset of its source pixel (in
// pixels, column kept inside the image) and its output word.
template <class PixelFn>
void zoomConvert(const ZoomGeometry& g, uint32_t* dst, PixelFn&& pixel) {
    for (int i = 0; i < g.dh; ++i) {
        const size_t rowBase = static_cast<size_t>(g.row(i)) * static_cast<size_t>(g.sw);
        // Rows advance by the stride, so words between dw and ds keep their old content.
        uint32_t* out = dst + static_cast<size_t>(i) * static_cast<size_t>(g.ds);
        int pos = g.pos0;
        // The shift drops the fraction: a step of 8192 (twofold enlargement) visits columns 0, 0,
        // 1, 1. Positions left or right of the image repeat its edge column.
        for (int j = 0; j < g.dw; ++j, pos += g.step)
            out[j] = pixel(rowBase + static_cast<size_t>(clampInt(pos >> 14, 0, g.sw - 1)));
    }
}

} // namespace

// --- display gamma -----------------------------------------------------------------------------------------

const int* MP_DisplayGammaTable() {
    const float gamma = MP_UI_GetGamma();
    std::lock_guard<std::mutex> lock(g_gammaMutex);
    // An exact float comparison is enough, because the stored value is a plain copy of the gamma
    // last used.
    if (gamma != g_gammaTableGamma) {
        // Level and result are both scaled to 0..65535. With gamma 0.5, level 16384 becomes about
        // 0.25, its root about 0.5, and the entry 32767.
        for (int i = 0; i < 65536; ++i)
            g_gammaTable[i] = static_cast<int>(std::pow(static_cast<float>(i) / 65535.0f, gamma) * 65535.0f);
        g_gammaTableGamma = gamma;
        ++g_gammaTableBuilds;
    }
    // The same static array is returned each time, so callers must not free it; a rebuild replaces
    // its contents in place.
    return g_gammaTable;
}

long MP_DisplayGammaTableBuildCount() {
    std::lock_guard<std::mutex> lock(g_gammaMutex);
    return g_gammaTableBuilds;
}

// --- conversions with zoom ---------------------------------------------------------------------------------

void MP_UI_PreviewToARGB(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                         const uint16_t* src, uint32_t* dst, int gammaFlag) {
    ZoomGeometry g;
    // The pointers are tested first; g is filled in only if they are all set, and is used only
    // after makeZoomGeometry succeeds.
    if (!src || !dst || !makeZoomGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1))
        return;
    if (MP_UI_GetShowBorderPixels()) {
        // Clipped-pixel display: grey, shadows in blue to magenta, highlights in yellow to red.
        zoomConvert(g, dst, [src](size_t p) {
            const uint16_t* s = src + 3 * p;
            // Green counts twice and the shift divides by the weight sum of 4, so L stays within
            // 0..65535.
            const int L = (s[0] + 2 * s[1] + s[2]) >> 2;
            // The top eighth of the range is 8192 levels wide, so the shift by 5 yields 0..255: L
            // = 57344 gives full green (yellow), 65535 gives none (red).
            if (L >= 57344)
                return argb(255, 255 - ((L - 57344) >> 5), 0);
            // The bottom eighth works the same way with red: 0 for L = 0, 255 for L = 8191.
            if (L < 8192)
                return argb(L >> 5, 0, 255);
            return argb(L >> 8, L >> 8, L >> 8);
        });
    } else if (gammaFlag) {
        const int* T = MP_DisplayGammaTable();
        zoomConvert(g, dst, [src, T](size_t p) {
            const uint16_t* s = src + 3 * p;
            // Gamma is applied at 16 bits and reduced to 8 afterwards; the mask keeps each result
            // inside its own channel.
            return argb((T[s[0]] >> 8) & 0xFF, (T[s[1]] >> 8) & 0xFF, (T[s[2]] >> 8) & 0xFF);
        });
    } else {
        zoomConvert(g, dst, [src](size_t p) {
            const uint16_t* s = src + 3 * p;
            return argb(s[0] >> 8, s[1] >> 8, s[2] >> 8);
        });
    }
}

void MP_UI_RGB16ToARGB(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                       const uint16_t* src, uint32_t* dst) {
    ZoomGeometry g;
    if (!src || !dst || !makeZoomGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1))
        return;
    zoomConvert(g, dst, [src](size_t p) {
        const uint16_t* s = src + 3 * p;
        return argb(s[0] >> 8, s[1] >> 8, s[2] >> 8);
    });
}

void MP_UI_Grey2ToARGB(float dw, float dh, float ds, float sw, float sh, float x0, float y0, float x1, float y1,
                       const uint16_t* weight, const int16_t* mask, uint32_t* dst) {
    ZoomGeometry g;
    if (!weight || !mask || !dst || !makeZoomGeometry(g, dw, dh, ds, sw, sh, x0, y0, x1, y1))
        return;
    zoomConvert(g, dst, [weight, mask](size_t p) {
        // The mask is signed and can darken or brighten: weight 20000 with mask -3000 gives 14000
        // >> 8 = 54. The sum can leave the 16-bit range on both sides, hence the clamp.
        const int v = clampInt((static_cast<int>(weight[p]) + 2 * static_cast<int>(mask[p])) >> 8, 0, 255);
        return argb(v, v, v);
    });
}

// --- 1:1 conversion ----------------------------------------------------------------------------------------

namespace {
// There is no stride: source and destination rows are both packed at width pixels.
struct ConvertJob {
    int width;
    const uint16_t* src;
    uint32_t* dst;
};
} // namespace

// Converts the half-open row range [firstRow, endRow). Slices write separate parts of dst, so they
// need no lock between them.
void MP_calcRGB16ToARGBRows(TaskFuncParams t) {
    const auto* job = static_cast<const ConvertJob*>(t.job);
    const size_t first = static_cast<size_t>(t.firstRow) * static_cast<size_t>(job->width);
    const size_t end = static_cast<size_t>(t.endRow) * static_cast<size_t>(job->width);
    // The restrict qualifiers promise that src and dst do not overlap, so this cannot convert a
    // buffer in place.
    const uint16_t* __restrict s = job->src;
    uint32_t* __restrict d = job->dst;
    for (size_t p = first; p < end; ++p) {
        const uint32_t r = s[3 * p], g = s[3 * p + 1], b = s[3 * p + 2];
        // Green's high byte already sits in bits 8..15 and needs a mask but no shift. For example
        // 0x1234, 0x5678, 0x9ABC become 0xFF12569A.
        d[p] = 0xFF000000u | ((r >> 8) << 16) | (g & 0xFF00u) | (b >> 8);
    }
}

void MP_RGB16ToARGBThreaded(int width, int height, const uint16_t* src, uint32_t* dst) {
    if (!src || !dst || width < 1 || height < 1)
        return;
    // The job lives on this stack frame, so it must outlast the slices: MP_RunSlices has to finish
    // them before returning.
    ConvertJob job{width, src, dst};
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &job};
    MP_RunSlices(MP_calcRGB16ToARGBRows, tmpl, height);
}

// --- magnifier ---------------------------------------------------------------------------------------------

void MP_UI_DrawMagnifier(int outWidth, int outHeight, int columns, int rows, const uint8_t* src, uint32_t* out) {
    if (!src || !out || columns < 1 || rows < 1 || outWidth < 1 || outHeight < 1)
        return;
    // Whole-pixel cells: 100 pixels for 9 columns give cells of 11, and the last pixel column
    // belongs to none.
    const int cw = outWidth / columns;
    const int ch = outHeight / rows;
    // More cells than pixels would give a cell size of 0, and the divisions by cw and ch below
    // would fail.
    if (cw < 1 || ch < 1)
        return;
    // For an even count this picks the cell just after the middle, such as index 4 of 8.
    const int ci = columns / 2;
    const int cj = rows / 2;
    const uint32_t white = argb(255, 255, 255);
    const uint32_t grey = argb(46, 46, 46);
    for (int y = 0; y < outHeight; ++y) {
        const int j = y / ch;
        const int v = y % ch;
        uint32_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(outWidth);
        for (int x = 0; x < outWidth; ++x) {
            const int i = x / cw;
            const int u = x % cw;
            // Pixels past the last whole cell (sizes not divisible by the counts) belong to no cell: frame.
            const bool inCell = i < columns && j < rows;
            // The cell's outermost pixels are left for the frame, so a cell 2 pixels wide or high
            // shows no source colour.
            if (inCell && u > 0 && u < cw - 1 && v > 0 && v < ch - 1) {
                const uint8_t* p = src + 4 * (static_cast<size_t>(j) * static_cast<size_t>(columns) + i);
                // The source stores blue first, so the bytes are read in reverse; its alpha is
                // dropped and the output is opaque.
                o[x] = argb(p[2], p[1], p[0]);
            } else if (x != 0 && y != 0 && x != outWidth - 1 && y != outHeight - 1) {
                o[x] = (i == ci && j == cj) ? white : grey;
            } else {
                o[x] = white;
            }
        }
    }
}

// --- letterbox fit -----------------------------------------------------------------------------------------

MP_LetterboxFit MP_CalcLetterbox(int lw, int lh, int iw, int ih) {
    MP_LetterboxFit r;
    if (iw < 1 || ih < 1 || lw < 1 || lh < 1)
        return r;
    // Width the image would have at full label height. A 1920 x 1080 image in an 800 x 600 label
    // gives 1066, too wide, so the width is fitted instead: height 450, top 75, bottom 525.
    // Working in float avoids int overflow in the product.
    const int fw = static_cast<int>(static_cast<float>(iw) * static_cast<float>(lh) / static_cast<float>(ih));
    if (fw > lw) {
        const int fh = static_cast<int>(static_cast<float>(lw) * static_cast<float>(ih) / static_cast<float>(iw));
        r.top = (lh - fh) / 2;
        r.bottom = r.top + fh;
        r.left = 0;
        r.right = lw;
    } else {
        r.left = (lw - fw) / 2;
        r.right = r.left + fw;
        r.top = 0;
        r.bottom = lh;
    }
    // Keeps the edges inside the label if float rounding overshoots. The result can still be empty
    // for a sized image: 10000 x 1 in 100 x 100 truncates to height 0.
    r.left = clampInt(r.left, 0, lw);
    r.right = clampInt(r.right, 0, lw);
    r.top = clampInt(r.top, 0, lh);
    r.bottom = clampInt(r.bottom, 0, lh);
    return r;
}

int MP_UI_LetterboxRect(int lw, int lh, int iw, int ih, float* left, float* top, float* right, float* bottom) {
    const MP_LetterboxFit r = MP_CalcLetterbox(lw, lh, iw, ih);
    // A label size below 1 gives an all-zero rectangle; dividing by 1 then yields 0 instead of
    // dividing by zero.
    const float fw = lw > 0 ? static_cast<float>(lw) : 1.0f;
    const float fh = lh > 0 ? static_cast<float>(lh) : 1.0f;
    if (left)
        *left = static_cast<float>(r.left) / fw;
    if (top)
        *top = static_cast<float>(r.top) / fh;
    if (right)
        *right = static_cast<float>(r.right) / fw;
    if (bottom)
        *bottom = static_cast<float>(r.bottom) / fh;
    return 1;
}

// --- zone table and zone bar -------------------------------------------------------------------------------

int MP_UI_SetZoneTable(int barWidth, int barHeight, uint32_t* dst, float z1, float z2, int kind, int patternOffset) {
    if (!dst || barWidth < 1 || barHeight < 1)
        return 0;
    // Kind 1 marks a band of 0.05 on either side of both zones: z1 = 0.5 covers entries 114 to
    // 140. Kinds 2 and 3 use the plain thresholds, so with z2 = 0.75 they compare against 127 and
    // 191.
    const int a1 = static_cast<int>((z1 - 0.05f) * 255.0f);
    const int b1 = static_cast<int>((z1 + 0.05f) * 255.0f);
    const int a2 = static_cast<int>((z2 - 0.05f) * 255.0f);
    const int b2 = static_cast<int>((z2 + 0.05f) * 255.0f);
    const int t1 = static_cast<int>(z1 * 255.0f);
    const int t2 = static_cast<int>(z2 * 255.0f);
    for (int i = 0; i < 256; ++i) {
        switch (kind) {
        case 0: MP_ZoneTable[i] = 0; break;
        case 1: MP_ZoneTable[i] = ((a1 <= i && i <= b1) || (a2 <= i && i <= b2)) ? 1 : 0; break;
        case 2: MP_ZoneTable[i] = (t1 < i && i <= t2) ? 1 : 0; break;
        case 3: MP_ZoneTable[i] = (i < t1 || i >= t2) ? 1 : 0; break;
        // An unknown kind leaves the table as it was, and the bar is drawn from those earlier
        // entries.
        default: break;
        }
    }
    for (int y = 0; y < barHeight; ++y) {
        // C++ keeps the sign of a negative remainder, so 6 is added and the remainder taken again:
        // an offset of -1 gives 5 in the first row.
        const int h = ((patternOffset + y) % 6 + 6) % 6;
        uint32_t* o = dst + static_cast<size_t>(y) * static_cast<size_t>(barWidth);
        for (int x = 0; x < barWidth; ++x) {
            // Grey level of this column, 0 to at most 254, so it stays within the entries filled
            // above. The 64-bit product cannot overflow for wide bars.
            const int c = static_cast<int>(static_cast<int64_t>(x) * 255 / barWidth);
            // Kind 0 selects nothing and shows a flatter ramp, from 63 to 126.
            const int base = kind == 0 ? (c >> 2) + 63 : c;
            // Pulls the level towards mid-grey so lines show on dark and bright parts: 0 becomes
            // 79, 254 becomes 174. For an unmarked entry hatch equals base and the pattern
            // disappears.
            const int hatch = MP_ZoneTable[c] ? (176 * c + 80 * (255 - c)) >> 8 : base;
            // Two diagonals with a period of 6 pixels: as h grows the first moves right and the
            // second left. They hit x = 0 and 4 for h = 0 and meet at x = 2 for h = 2.
            const bool onHatch = (x % 6 == h) || (5 - ((x + 1) % 6) == h);
            const int v = onHatch ? hatch : base;
            o[x] = argb(v, v, v);
        }
    }
    return 1;
}

// --- text shadows ------------------------------------------------------------------------------------------

namespace {
// left, right and top are image coordinates with right exclusive; subtracting bandLeft and bandTop
// turns them into mask coordinates. The image is changed in place, the mask is only read.
struct TextShadowJob {
    uint16_t* image;
    const uint16_t* mask;
    int imageWidth, maskWidth, maskHeight;
    int left, right, top, bandLeft, bandTop;
};

// Does no range check; callers must keep mx and my inside the mask.
inline bool isText(const TextShadowJob& j, int mx, int my) {
    return j.mask[3 * (static_cast<size_t>(my) * static_cast<size_t>(j.maskWidth) + static_cast<size_t>(mx))] != 0;
}
} // namespace

// Scales each non-text pixel by the share of non-text pixels in the mask window around it.
// Neighbours are looked up in the mask and not in the image, so darkened pixels never influence
// others and the slices can run in any order.
void MP_calcTextShadowRows(TaskFuncParams t) {
    const auto& j = *static_cast<const TextShadowJob*>(t.job);
    for (int y = j.top + t.firstRow; y < j.top + t.endRow; ++y) {
        const int my = y - j.bandTop;
        if (y < 0 || my < 0 || my >= j.maskHeight)
            continue;
        // The window reaches 5 pixels each way, 11 x 11 in full, and is cut off at the mask's
        // edges.
        const int wy0 = std::max(0, my - 5);
        const int wy1 = std::min(my + 5, j.maskHeight - 1);
        uint16_t* row = j.image + 3 * static_cast<size_t>(y) * static_cast<size_t>(j.imageWidth);
        for (int x = std::max(j.left, 0); x < std::min(j.right, j.imageWidth); ++x) {
            const int mx = x - j.bandLeft;
            // Text pixels are skipped so the lettering keeps its own colour.
            if (mx < 0 || mx >= j.maskWidth || isText(j, mx, my))
                continue;
            const int wx0 = std::max(0, mx - 5);
            const int wx1 = std::min(mx + 5, j.maskWidth - 1);
            int n = 0;
            for (int wy = wy0; wy <= wy1; ++wy)
                for (int wx = wx0; wx <= wx1; ++wx)
                    n += isText(j, wx, wy) ? 1 : 0;
            // Counts the window as cut, so a pixel at a mask corner is measured against 36
            // positions instead of 121.
            const int area = (wx1 - wx0 + 1) * (wy1 - wy0 + 1);
            if (area > 0) {
                // 256 means unchanged. With 30 text pixels out of 121, f is 192 and a channel of
                // 40000 drops to 30000.
                const int f = static_cast<int>(static_cast<float>(area - n) / static_cast<float>(area) * 256.0f);
                uint16_t* p = row + 3 * static_cast<size_t>(x);
                p[0] = static_cast<uint16_t>((p[0] * f) >> 8);
                p[1] = static_cast<uint16_t>((p[1] * f) >> 8);
                p[2] = static_cast<uint16_t>((p[2] * f) >> 8);
            }
        }
    }
}

void MP_UI_PaintTextShadows(uint16_t* image, const uint16_t* textMask, int imageWidth, int maskWidth, int maskHeight,
                            int textLeft, int textRight, int textTop, int textBottom, int bandLeft, int bandRight,
                            int bandTop, int bandBottom) {
    if (!image || !textMask || imageWidth < 1 || maskWidth < 1 || maskHeight < 1)
        return;
    TextShadowJob job;
    job.image = image;
    job.mask = textMask;
    job.imageWidth = imageWidth;
    job.maskWidth = maskWidth;
    job.maskHeight = maskHeight;
    // The margin of 5 matches the window's reach: pixels further out have no text in their window
    // and would stay unchanged. Applying the upper limit last makes a reversed band collapse to an
    // empty range, which returns below.
    job.left = std::min(bandRight, std::max(bandLeft, textLeft - 5));
    job.right = std::min(bandRight, std::max(bandLeft, textRight + 5));
    job.top = std::min(bandBottom, std::max(bandTop, textTop - 5));
    const int bottom = std::min(bandBottom, std::max(bandTop, textBottom + 5));
    job.bandLeft = bandLeft;
    job.bandTop = bandTop;
    if (bottom <= job.top || job.right <= job.left)
        return;
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &job};
    // The slices count rows from 0, and MP_calcTextShadowRows adds job.top back. The image height
    // is not passed, so bandBottom must not exceed it.
    MP_RunSlices(MP_calcTextShadowRows, tmpl, bottom - job.top);
}
