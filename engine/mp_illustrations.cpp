/*
 * Paints control pictures in software: wheels, curves, a temperature bar and a palette as 32-bit
 * opaque pixels, and markers, grids and lines as three 16-bit channels a pixel. The 32-bit
 * painters write straight into the caller's rows; the control overlay instead stacks its layers in
 * a 16-bit work picture of its thread and converts that at the end. Two searches go the other way,
 * from a colour to a position, by comparing it with the same colour functions the painters use.
 * Strides count pixels, not bytes.
 */
#include "mp_illustrations.h"

#include "image/mp_resample.h"
#include "image/mp_statistics.h"
#include "mp_colorwheel.h"
#include "mp_settings.h"
#include "mp_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kDarkGrey = 0xFF2E2E2Eu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Each channel must already be 0..255, since a larger or negative value would spill into its
// neighbours.
inline uint32_t argb(int r, int g, int b) {
    return kOpaque | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// truncate(v * 255) limited to a byte; not-a-number gives 0.
inline int toByte(float v) {
    // The test is negated because NaN fails every ordered comparison; a plain t <= 0 would let it
    // through to the integer conversion, which is undefined for it. 0.5 gives 127.
    const float t = v * 255.0f;
    if (!(t > 0.0f))
        return 0;
    return t >= 255.0f ? 255 : static_cast<int>(t);
}

inline uint32_t argbOf(float r, float g, float b) { return argb(toByte(r), toByte(g), toByte(b)); }

// Truncation toward zero of a value that may be huge or not a number: false when it is not finite, else
// the result limited to +-2^30 (far outside every picture, and safe to add small offsets to).
inline bool truncSafe(double v, int* out) {
    // On false *out keeps its old value, so a caller either presets it or skips the item.
    if (!std::isfinite(v))
        return false;
    constexpr double kLimit = 1073741824.0;
    *out = static_cast<int>(std::max(-kLimit, std::min(kLimit, v)));
    return true;
}

inline uint32_t* rowOf(uint32_t* pixels, int stride, int r) {
    // The row is widened before the multiplication, so r * stride cannot overflow an int on a
    // large picture.
    return pixels + static_cast<ptrdiff_t>(r) * stride;
}

void fillArgb(uint32_t* pixels, int width, int height, int stride, uint32_t colour) {
    for (int r = 0; r < height; ++r)
        std::fill(rowOf(pixels, stride, r), rowOf(pixels, stride, r) + width, colour);
}

// Every row of column c from `top` (clipped) to the bottom takes the colour.
inline void fillColumnFrom(uint32_t* pixels, int height, int stride, int c, int top, uint32_t colour) {
    // A top at or below the last edge (top >= height) paints nothing, so callers can pass an empty
    // column as it is.
    for (int r = std::max(top, 0); r < height; ++r)
        rowOf(pixels, stride, r)[c] = colour;
}

// --- the wheel's inverse ------------------------------------------------------------------------------------

// Colours of the 64 x 64 coarse search grid, computed once: position (4 i / 256, 4 j / 256) at index j * 64 + i.
struct CoarseWheel {
    std::array<float, 64 * 64 * 3> rgb;
    CoarseWheel() {
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                float* c = &rgb[(static_cast<size_t>(j) * 64 + i) * 3];
                // Steps of 4/256 put the coarse grid on the 1/256 positions that the fine search
                // also uses; the last one is 252/256.
                MP_ColorWheelRGB(static_cast<float>(i * 4) / 256.0f, static_cast<float>(j * 4) / 256.0f, c, c + 1,
                                 c + 2);
            }
    }
};

const CoarseWheel& coarseWheel() {
    // Built on the first call, which the language makes safe between threads; after that the table
    // is only read.
    static const CoarseWheel wheel;
    return wheel;
}

// The square is enough to compare distances, so no root is taken.
inline float distance2(float r, float g, float b, float cr, float cg, float cb) {
    const float dr = cr - r;
    const float dg = cg - g;
    const float db = cb - b;
    return dr * dr + dg * dg + db * db;
}

// --- the accent-colour palette ------------------------------------------------------------------------------

constexpr int kKeyRed[7] = {100, 100, 54, 54, 54, 100, 100};
constexpr int kKeyGreen[7] = {54, 100, 100, 100, 54, 54, 54};
constexpr int kKeyBlue[7] = {54, 54, 54, 100, 100, 100, 54};

// The top-row colour of palette column c (the key colours interpolated), before the fade to grey.
struct PaletteTop {
    float r, g, b;
};

PaletteTop paletteTop(int c, int width) {
    // Seven keys bound six segments, and the last key equals the first so that the hues close.
    // Column 50 of 300 gives u = 1, exactly the second key (100, 100, 54) / 256.
    float u = static_cast<float>(c) / static_cast<float>(width) * 6.0f;
    u = std::isfinite(u) ? std::max(0.0f, std::min(6.0f, u)) : 0.0f;
    // A picked column at or beyond the width is limited to u = 6; index 5 with f = 1 then reads
    // the last key and i + 1 stays inside the tables.
    const int i = std::min(static_cast<int>(u), 5);
    const float f = u - static_cast<float>(i);
    return {(static_cast<float>(kKeyRed[i]) * (1.0f - f) + static_cast<float>(kKeyRed[i + 1]) * f) / 256.0f,
            (static_cast<float>(kKeyGreen[i]) * (1.0f - f) + static_cast<float>(kKeyGreen[i + 1]) * f) / 256.0f,
            (static_cast<float>(kKeyBlue[i]) * (1.0f - f) + static_cast<float>(kKeyBlue[i + 1]) * f) / 256.0f};
}

// Row r's fade: the share of the key colour and of grey 0.4.
inline float paletteFade(int r, int height) {
    // Row 0 has fade 0, the pure key colour; the last painted row is (height - 1) / height, just
    // short of full grey. The limits matter for a picked row outside the picture.
    const float v = static_cast<float>(r) / static_cast<float>(height);
    return std::isfinite(v) ? std::max(0.0f, std::min(1.0f, v)) : 0.0f;
}

inline float paletteChannel(float top, float v, bool bright) {
    // Brightening cannot clip: the key colours reach at most 100 / 256 and the grey is 0.4, so the
    // largest result is 0.4 * 1.9 = 0.76.
    const float ch = top * (1.0f - v) + v * 0.4f;
    return bright ? ch * 1.9f : ch;
}

// --- 16-bit primitives --------------------------------------------------------------------------------------

inline void setPixel(uint16_t* picture, int stride, int x, int y, uint16_t r, uint16_t g, uint16_t b) {
    // There is no bounds check here; callers clip or clamp x and y first.
    uint16_t* p = picture + (static_cast<ptrdiff_t>(y) * stride + x) * 3;
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// The points of MP_DrawLine, each painted as the (2 radius + 1)^2 block around it.
int drawLinePoints(uint16_t* picture, int width, int height, float x0, float y0, float x1, float y1, uint16_t r,
                   uint16_t g, uint16_t b, int radius) {
    if (!picture)
        return -2;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || width < 1 ||
        height < 1)
        return 0;
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    float L = std::sqrt(dx * dx + dy * dy);
    // Finite ends can still have an infinite length: a difference of 1e20 squares past the float
    // range.
    if (!std::isfinite(L))
        return 0;
    // Coincident ends count as length 1, so one point is painted at the start and the divisions by
    // L stay defined.
    if (!(L > 0.0f))
        L = 1.0f;
    // Segments longer than this cannot be walked point by point (no float places their points anyway).
    const double count = std::floor(static_cast<double>(L));
    if (count > 1e18)
        return 0;

    // Only the points near the picture can paint anything: clip the parameter range of the segment to the
    // picture widened by the block and a rounding margin, then walk those indexes alone. The per-point test
    // below still decides, so the result is that of walking every point (exactly so for segments shorter than
    // 2^24 pixels, where float positions are exact to well within the margin).
    const double margin = radius + 2.0;
    double ta = 0.0;
    double tb = 1.0;
    // Narrows the shared range ta..tb to the part of the segment between lo and hi on one axis.
    // Running it for x and then y leaves the part inside the widened picture, or ta > tb when
    // there is none.
    const auto clipAxis = [&](double start, double delta, double lo, double hi) {
        // A segment parallel to the border never crosses it: it is inside for its whole length or,
        // with tb = -1, rejected whole. This also avoids dividing by zero.
        if (delta == 0.0) {
            if (start < lo || start > hi)
                tb = -1.0;
            return;
        }
        double t0 = (lo - start) / delta;
        double t1 = (hi - start) / delta;
        // With a negative delta the segment meets hi first, so the two crossings change places.
        if (t0 > t1)
            std::swap(t0, t1);
        ta = std::max(ta, t0);
        tb = std::min(tb, t1);
    };
    clipAxis(x0, dx, -margin, width + margin);
    clipAxis(y0, dy, -margin, height + margin);
    if (ta > tb || count < 1.0)
        return 0;
    // Example: a level line from x = -50 to 150 over a picture 100 wide, radius 0, so margin 2. ta
    // = 48 / 200 = 0.24 and tb = 152 / 200 = 0.76, and the walk runs from index 45 to 154 instead
    // of 0 to 199.
    const int64_t first = static_cast<int64_t>(std::max(0.0, std::floor(ta * L - 0.5) - 2.0));
    const int64_t last = static_cast<int64_t>(std::min(count - 1.0, std::ceil(tb * L) + 2.0));

    const float lo = -static_cast<float>(margin);
    const float hiX = static_cast<float>(width) + static_cast<float>(margin);
    const float hiY = static_cast<float>(height) + static_cast<float>(margin);
    for (int64_t i = first; i <= last; ++i) {
        // Points sit in the middle of unit steps: a line from 0 to 4 has them at 0.5, 1.5, 2.5 and
        // 3.5 and paints pixels 0 to 3, not the end pixel 4.
        const float t = (static_cast<float>(i) + 0.5f) / L;
        const float fx = x0 + dx * t;
        const float fy = y0 + dy * t;
        // This must come before the conversions below: it keeps the values in int range and drops
        // NaN, for which the negated test is true.
        if (!(fx > lo && fx < hiX && fy > lo && fy < hiY))
            continue;
        const int px = static_cast<int>(fx);
        const int py = static_cast<int>(fy);
        // The block is clipped pixel by pixel, so a centre just outside the picture still paints
        // the part that reaches in.
        for (int oy = -radius; oy <= radius; ++oy) {
            const int y = py + oy;
            if (y < 0 || y >= height)
                continue;
            for (int ox = -radius; ox <= radius; ++ox) {
                const int x = px + ox;
                if (x >= 0 && x < width)
                    setPixel(picture, width, x, y, r, g, b);
            }
        }
    }
    return 0;
}

// Marker of size 4 at (truncate(x), truncate(y)); nothing for coordinates that are not finite.
void markerAt(uint16_t* work, int W, int H, float x, float y) {
    int ix, iy;
    // MP_DrawMarker clamps its centre, so a finite position far outside shows up as a marker at
    // the nearest border instead of vanishing.
    if (truncSafe(x, &ix) && truncSafe(y, &iy))
        MP_DrawMarker(ix, iy, W, H, W, 4, work);
}

// Every pixel turned into the grey (R + 2 G + B) / 4.
void toGrey(uint16_t* work, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        uint16_t* p = work + i * 3;
        // The sum is at most 4 * 65535, which fits an int, and the quotient fits 16 bits again.
        const uint16_t grey = static_cast<uint16_t>((p[0] + 2 * p[1] + p[2]) / 4);
        p[0] = p[1] = p[2] = grey;
    }
}

// The arms reach 8 pixels and the marker 4, so drawing the marker last leaves the outer half of
// each arm visible.
void crossAndMarker(uint16_t* work, int W, int H, float px, float py) {
    MP_DrawLine(work, W, H, px, py - 8.0f, px, py + 8.0f, 65535, 65535, 65535);
    MP_DrawLine(work, W, H, px - 8.0f, py, px + 8.0f, py, 65535, 65535, 65535);
    markerAt(work, W, H, px, py);
}

} // namespace

// --- wheels ---------------------------------------------------------------------------------------------------

void MP_ColorWheelPosition(float r, float g, float b, float* x, float* y) {
    // The start value is far above the distance of ordinary colours, so the first grid point
    // replaces it. For a NaN colour no comparison succeeds and the centre (0.5, 0.5) is returned.
    float best = 1e8f;
    int bx = 128; // (0.5, 0.5) in steps of 1/256
    int by = 128;
    const CoarseWheel& wheel = coarseWheel();
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            const float* c = &wheel.rgb[(static_cast<size_t>(j) * 64 + i) * 3];
            const float d = distance2(r, g, b, c[0], c[1], c[2]);
            // The strict comparison keeps the first of equal matches in row order. Black, for
            // example, matches the corner outside the disc at once and gives (0, 0).
            if (d < best) {
                best = d;
                bx = i * 4;
                by = j * 4;
            }
        }
    // The window's centre is copied because bx and by move during the refinement. Four steps each
    // way reach the neighbouring coarse points, so at most 81 more colours are computed instead of
    // all 65536; a coarse match that is not beaten stays.
    const int cx = bx;
    const int cy = by;
    for (int row = std::max(0, cy - 4); row <= std::min(255, cy + 4); ++row)
        for (int col = std::max(0, cx - 4); col <= std::min(255, cx + 4); ++col) {
            float cr, cg, cb;
            MP_ColorWheelRGB(static_cast<float>(col) / 256.0f, static_cast<float>(row) / 256.0f, &cr, &cg, &cb);
            const float d = distance2(r, g, b, cr, cg, cb);
            if (d < best) {
                best = d;
                bx = col;
                by = row;
            }
        }
    // Either output may be null when the caller wants one coordinate only.
    if (x)
        *x = static_cast<float>(bx) / 256.0f;
    if (y)
        *y = static_cast<float>(by) / 256.0f;
}

int MP_UI_DrawColorWheel(uint32_t* pixels, int width, int height, int stride) {
    if (!pixels)
        return -2;
    for (int r = 0; r < height; ++r) {
        uint32_t* row = rowOf(pixels, stride, r);
        for (int c = 0; c < width; ++c) {
            float cr, cg, cb;
            // The wheel is stretched to the picture, so unequal sides give an ellipse. Dividing by
            // the width, not width - 1, puts the centre on column width / 2 of an even width.
            MP_ColorWheelRGB(static_cast<float>(c) / static_cast<float>(width),
                             static_cast<float>(r) / static_cast<float>(height), &cr, &cg, &cb);
            row[c] = argbOf(cr, cg, cb);
        }
    }
    return 0;
}

int MP_UI_DrawLumaWheel(uint32_t* pixels, int width, int height, int stride, float wr, float wg, float wb) {
    if (!pixels)
        return -2;
    for (int r = 0; r < height; ++r) {
        uint32_t* row = rowOf(pixels, stride, r);
        for (int c = 0; c < width; ++c) {
            float cr, cg, cb;
            MP_ColorWheelRGB(static_cast<float>(c) / static_cast<float>(width),
                             static_cast<float>(r) / static_cast<float>(height), &cr, &cg, &cb);
            // The weights need not add up to 1; toByte limits the sum.
            const int grey = toByte(cr * wr + cg * wg + cb * wb);
            row[c] = argb(grey, grey, grey);
        }
    }
    return 0;
}

// --- curves ---------------------------------------------------------------------------------------------------

int MP_UI_DrawContrastCurve(uint32_t* pixels, int width, int height, int stride, float s) {
    if (!pixels)
        return -2;
    // Only the low 24 bits of the background setting are used; the alpha byte is forced to opaque.
    fillArgb(pixels, width, height, stride, kOpaque | (static_cast<uint32_t>(MP_UI_GetBackgroundColor()) & 0xFFFFFFu));
    // The background is already painted for a picture this small; the curve is skipped because w1,
    // a divisor below, would be 0 at width 1.
    if (width < 2 || height < 2)
        return 0;

    // Dotted grid at every quarter.
    const float h1 = static_cast<float>(height - 1);
    const float w1 = static_cast<float>(width - 1);
    for (int i = 0; i <= 4; ++i) {
        // Both borders get a line as well: a height of 101 gives rows 100, 75, 50, 25 and 0.
        const int row = static_cast<int>(h1 - static_cast<float>(i) * h1 * 0.25f);
        for (int c = 0; c < width; c += 2)
            rowOf(pixels, stride, row)[c] = 0xFF808080u;
        const int col = static_cast<int>(static_cast<float>(i) * w1 * 0.25f);
        for (int r = 0; r < height; r += 2)
            rowOf(pixels, stride, r)[col] = 0xFF808080u;
    }

    // The sigmoid, scaled so that it runs from the bottom at the left edge to the top at the right edge.
    const float b = std::fabs(s - 0.5f) * 2.0f * 0.7f + 0.1f;
    // b is the steepness: 0.1 at s = 0.5, rising to 0.8 at s = 0 and s = 1. hk shifts the curve
    // sideways, from 1.732 at s = 0 to 0.01 at s = 1, and a smaller hk makes it rise sooner.
    const float hk = 1.732f - s * 1.722f;
    // The raw sigmoid at the two ends, -5 and +5. Subtracting lo and dividing by hi - lo stretches
    // whatever part of the sigmoid is used to exactly 0..1.
    const float lo = 1.0f / (std::exp(5.0f * b) * hk + 1.0f);
    const float hi = 1.0f / (std::exp(-5.0f * b) * hk + 1.0f);
    for (int c = 0; c < width; ++c) {
        const float y = 1.0f / (std::exp(-(static_cast<float>(c) / w1 * 10.0f - 5.0f) * b) * hk + 1.0f);
        int filled;
        // A column whose value is not finite keeps the background and the grid.
        if (!truncSafe((y - lo) / (hi - lo) * static_cast<float>(height), &filled))
            continue;
        const int grey = static_cast<int>(static_cast<float>(c) / static_cast<float>(width) * 255.0f);
        fillColumnFrom(pixels, height, stride, c, height - filled, argb(grey, grey, grey));
    }
    return 0;
}

int MP_UI_DrawQualityCurve(uint32_t* pixels, int width, int height, int stride, float q) {
    if (!pixels)
        return -2;
    fillArgb(pixels, width, height, stride, kDarkGrey);
    if (width < 2 || height < 2)
        return 0;
    const double half = height * 0.5;
    const double qd = q;
    for (int r = 0; r < height; ++r) {
        const double t = std::fabs(r - half) / half;
        // Half the width of the shape |x|^(2/q) + |y|^(2/q) = 1 at this row: q = 1 is an ellipse,
        // q = 2 a diamond, and smaller q comes closer to a rectangle. With q = 1, a row 0.6 of the
        // way from the middle to the border spans 0.8 of the half width to each side.
        const double span = width * 0.5 * std::pow(1.0 - std::pow(t, 2.0 / qd), qd / 2.0);
        int d;
        // Some q make the power NaN, for instance a negative base; such rows stay dark.
        if (!truncSafe(span, &d) || d <= 0)
            continue;
        d = std::min(d, width / 2);
        uint32_t* row = rowOf(pixels, stride, r);
        const int from = width / 2 - d;
        std::fill(row + std::max(from, 0), row + std::min(from + 2 * d, width), kWhite);
    }
    // The two axes are painted after the shape, so they show even in rows and columns it does not
    // reach.
    for (int r = 0; r < height; ++r)
        rowOf(pixels, stride, r)[width / 2] = kWhite;
    uint32_t* centre = rowOf(pixels, stride, height / 2);
    std::fill(centre, centre + width - 1, kWhite);
    return 0;
}

int MP_UI_DrawPowerCurve(uint32_t* pixels, int width, int height, int stride, float p) {
    if (!pixels)
        return -2;
    fillArgb(pixels, width, height, stride, kDarkGrey);
    for (int c = 0; c < width; ++c) {
        const float u = static_cast<float>(c) / static_cast<float>(width);
        int top;
        // top counts from the upper border. With p = 2 and height 100, the middle column has u =
        // 0.5, so top = 75 and rows 75 to 99 are filled. A negative top, which a negative p
        // produces, fills the whole column.
        if (!truncSafe((1.0f - std::pow(u, p)) * static_cast<float>(height), &top) || top >= height)
            continue;
        const int grey = static_cast<int>(u * 255.0f);
        fillColumnFrom(pixels, height, stride, c, top, argb(grey, grey, grey));
    }
    return 0;
}

float MP_UI_DrawTemperatureBar(uint32_t* pixels, int width, int height, int stride, float k0, float k1, float m) {
    if (!pixels)
        return -2.0f;
    // The marker column; a column outside the bar (m not a number or below 0) marks nothing.
    int e = -1000;
    if (truncSafe(static_cast<float>(width) * m, &e)) {
        if (e < 0 && m >= 0.0f)
            e = 0;
        // m = 1 would give column width, one past the end, so the last column is marked instead.
        e = std::min(e, width - 1);
    }
    for (int c = 0; c < width; ++c) {
        float ch[3];
        // Column 0 shows k0; k1 itself would fall one column past the end.
        MP_ColorTemperatureToRGB(static_cast<float>(c) / static_cast<float>(width) * (k1 - k0) + k0, &ch[0], &ch[1],
                                 &ch[2]);
        for (float& v : ch) {
            // The marked column is inverted, with two columns pulled towards 0.7 on its left and
            // two towards 0.3 on its right. The sides keep it visible on mid grey, where inverting
            // changes nothing: 0.5 becomes 0.6, 0.5 and 0.4.
            if (c == e)
                v = 1.0f - v;
            else if (c == e - 2 || c == e - 1)
                v = (v + 0.7f) * 0.5f;
            else if (c == e + 1 || c == e + 2)
                v = (v + 0.3f) * 0.5f;
        }
        fillColumnFrom(pixels, height, stride, c, 0, argbOf(ch[0], ch[1], ch[2]));
    }
    // The value comes from m itself, not from the marked column, so it is neither rounded to a
    // column nor limited to k0..k1. For k0 = 2000, k1 = 10000 and m = 0.25 it is 4000.
    return k0 + (k1 - k0) * m;
}

// --- accent-colour palette ----------------------------------------------------------------------------------

int MP_UI_DrawStylePattern(uint32_t* pixels, int width, int height, int stride, float fx, float fy, bool bright) {
    if (!pixels)
        return 0x5F5F5F;
    if (width < 1 || height < 1)
        return 0x5F5F5F;
    // The key colour depends on the column alone and the fade on the row alone, so each is
    // computed once and only combined per pixel.
    std::vector<PaletteTop> tops(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        tops[c] = paletteTop(c, width);
    for (int r = 0; r < height; ++r) {
        const float v = paletteFade(r, height);
        uint32_t* row = rowOf(pixels, stride, r);
        for (int c = 0; c < width; ++c)
            row[c] = argbOf(paletteChannel(tops[c].r, v, bright), paletteChannel(tops[c].g, v, bright),
                            paletteChannel(tops[c].b, v, bright));
    }

    // These zeros stand when fx or fy is not finite, because truncSafe then writes nothing.
    int mx = 0;
    int my = 0;
    truncSafe(static_cast<double>(static_cast<float>(width) * fx), &mx);
    truncSafe(static_cast<double>(static_cast<float>(height) * fy), &my);
    // The picked colour is computed again from the formula instead of read from the picture, so a
    // position outside it still yields a colour: fx = 1 gives the last key, which no painted
    // column shows. The result is 0xRRGGBB without the alpha byte of the pixels.
    const PaletteTop top = paletteTop(mx, width);
    const float v = paletteFade(my, height);
    const int picked = toByte(paletteChannel(top.r, v, bright)) << 16 | toByte(paletteChannel(top.g, v, bright)) << 8 |
                       toByte(paletteChannel(top.b, v, bright));

    // The marker: a 7 x 7 square, dark on its edge and light inside.
    const uint32_t edge = argbOf(0.1f, 0.1f, 0.1f);
    const uint32_t inside = argbOf(0.9f, 0.9f, 0.9f);
    for (int dy = -3; dy <= 3; ++dy) {
        const int r = my + dy;
        // mx and my may lie far outside; the marker is then cut off at the border, not moved
        // inside.
        if (r < 0 || r >= height)
            continue;
        for (int dx = -3; dx <= 3; ++dx) {
            const int c = mx + dx;
            if (c >= 0 && c < width)
                rowOf(pixels, stride, r)[c] = (dx == -3 || dx == 3 || dy == -3 || dy == 3) ? edge : inside;
        }
    }
    return picked;
}

// The inverse of the palette: tries every pixel position of a width x height palette and returns
// the closest as fractions. It needs the same `bright` as the drawing, or the colours compared are
// not the ones shown. An empty size gives (0.5, 0.5), and nothing is written unless both outputs
// are given.
void MP_UI_StyleGeometry(int width, int height, int rgb, bool bright, float* fx, float* fy) {
    if (!fx || !fy)
        return;
    float bestX = 0.5f;
    float bestY = 0.5f;
    if (height >= 1 && width >= 1) {
        const float tr = static_cast<float>((rgb >> 16) & 0xFF) / 256.0f;
        const float tg = static_cast<float>((rgb >> 8) & 0xFF) / 256.0f;
        const float tb = static_cast<float>(rgb & 0xFF) / 256.0f;
        std::vector<PaletteTop> tops(static_cast<size_t>(width));
        for (int c = 0; c < width; ++c)
            tops[c] = paletteTop(c, width);
        // Each channel difference is below 1, so 100 is above any possible sum and the first pixel
        // always replaces it.
        float best = 100.0f;
        for (int r = 0; r < height; ++r) {
            const float v = paletteFade(r, height);
            for (int c = 0; c < width; ++c) {
                const float d = std::fabs(paletteChannel(tops[c].r, v, bright) - tr) +
                                std::fabs(paletteChannel(tops[c].g, v, bright) - tg) +
                                std::fabs(paletteChannel(tops[c].b, v, bright) - tb);
                // Equal matches keep the topmost row, and the leftmost column within it.
                if (d < best) {
                    best = d;
                    bestX = static_cast<float>(c) / static_cast<float>(width);
                    bestY = static_cast<float>(r) / static_cast<float>(height);
                }
            }
        }
    }
    *fx = bestX;
    *fy = bestY;
}

// --- primitives -----------------------------------------------------------------------------------------------

void MP_DrawMarker(int x, int y, int width, int height, int stride, int size, uint16_t* picture) {
    if (!picture || width < 1 || height < 1 || size < 0)
        return;
    // Keeps the centre one pixel inside the border where the picture has room for that. In a
    // picture one pixel wide the centre becomes 1, outside it, and the limits below do the
    // clipping.
    x = std::max(1, std::min(x, width - 2));
    y = std::max(1, std::min(y, height - 2));
    // 64-bit sums, because y + size could overflow an int for a large size.
    const long long top = std::max<long long>(0, static_cast<long long>(y) - size);
    const long long bottom = std::min<long long>(height - 1, static_cast<long long>(y) + size);
    const long long left = std::max<long long>(0, static_cast<long long>(x) - size);
    const long long right = std::min<long long>(width - 1, static_cast<long long>(x) + size);
    for (long long r = top; r <= bottom; ++r)
        for (long long c = left; c <= right; ++c) {
            // The edge is tested against the full square, not the clipped one. At x = 1 with size
            // 4 the square runs from -3 to 5, so its left side is simply cut off and no dark line
            // appears along the border.
            const bool edge = r == y - static_cast<long long>(size) || r == y + static_cast<long long>(size) ||
                              c == x - static_cast<long long>(size) || c == x + static_cast<long long>(size);
            const uint16_t v = edge ? 0x3FFF : 0xFFFF;
            setPixel(picture, stride, static_cast<int>(c), static_cast<int>(r), v, v, v);
        }
}

void MP_DrawGrid(uint16_t* picture, int width, int height, int stride, int divisions) {
    if (!picture || divisions <= 0 || width < 1 || height < 1)
        return;
    const float h1 = static_cast<float>(height - 1);
    const float w1 = static_cast<float>(width - 1);
    const float n = static_cast<float>(divisions);
    for (int i = 0; i <= divisions; ++i) {
        // There are divisions + 1 lines, both borders included. Multiplying before dividing lets
        // the last line land on row 0.
        const int row = static_cast<int>(h1 - static_cast<float>(i) * h1 / n);
        if (row >= 0 && row < height)
            for (int c = 0; c < width; c += 2)
                setPixel(picture, stride, c, row, 0xBFFF, 0xBFFF, 0xBFFF);
        const int col = static_cast<int>(static_cast<float>(i) * w1 / n);
        if (col >= 0 && col < width)
            for (int r = 0; r < height; r += 2)
                setPixel(picture, stride, col, r, 0xBFFF, 0xBFFF, 0xBFFF);
    }
}

int MP_DrawSplineCurve(uint16_t* picture, int width, int height, int stride, const float* pt) {
    if (!picture || !pt)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    MP_DrawGrid(picture, width, height, stride, 5);
    for (int c = 0; c < width; ++c) {
        // pt holds six points as x, y pairs, while the spline takes the six x values first and
        // then the six y values.
        const float y = MP_cubicSpline(static_cast<float>(c) / static_cast<float>(width), pt[0], pt[2], pt[4], pt[6],
                                       pt[8], pt[10], pt[1], pt[3], pt[5], pt[7], pt[9], pt[11], 0);
        int level;
        if (!truncSafe(static_cast<float>(height) * y, &level))
            continue;
        // Light grey inside 0..1; below 0 the curve turns blue and above 1 orange. The row is
        // clamped further down, so these parts run along the border and the colour is what tells
        // them apart.
        uint16_t r = 52000, g = 52000, b = 52000;
        if (y < 0.0f) {
            r = 16000;
            g = 16000;
        } else if (y > 1.0f) {
            g = 22000;
            b = 16000;
        }
        // Rows count downwards, so the level is subtracted. y = 0 gives row = height, one too far,
        // and is clamped to the last row.
        const int row = std::max(0, std::min(height - 1, height - level));
        for (int k = -1; k <= 1; ++k)
            setPixel(picture, stride, c, std::max(0, std::min(height - 1, row + k)), r, g, b);
    }
    // The markers come after the curve, so they stay on top where it passes through them.
    for (int i = 0; i < 6; ++i) {
        int mx, my;
        if (truncSafe(static_cast<float>(width) * pt[2 * i], &mx) &&
            truncSafe(static_cast<float>(height) * pt[2 * i + 1], &my))
            MP_DrawMarker(mx, height - my, width, height, stride, 4, picture);
    }
    return 0;
}

int MP_DrawLine(uint16_t* picture, int width, int height, float x0, float y0, float x1, float y1, uint16_t r,
                uint16_t g, uint16_t b) {
    // There is no stride argument: the width is also the row distance, so the picture must be
    // packed.
    return drawLinePoints(picture, width, height, x0, y0, x1, y1, r, g, b, 0);
}

int MP_DrawThickLine(uint16_t* picture, int width, int height, float x0, float y0, float x1, float y1, uint16_t r,
                     uint16_t g, uint16_t b) {
    // Radius 1 paints a 3 x 3 block at each point.
    return drawLinePoints(picture, width, height, x0, y0, x1, y1, r, g, b, 1);
}

// --- the position picker's picture ----------------------------------------------------------------------------

int MP_UI_DrawControlOverlay(int sourceWidth, int sourceHeight, const uint16_t* source, int W, int H,
                             uint32_t* target, const float* pt, uint16_t backgroundRed, uint16_t backgroundGreen,
                             uint16_t backgroundBlue, bool fill, bool image, bool position, bool line,
                             bool threePoint, bool spline, bool colour, int markerType) {
    // The flags are layers, painted in the order of the code, each over the ones before. pt is
    // read as x, y pairs in fractions of W and H, except that `colour` takes pt[2..4] as red,
    // green and blue. It must hold 2 values for `position`, 4 for `line`, 5 for `colour`, 6 for
    // `threePoint` and 12 for `spline`.
    if (!target || !pt)
        return -2;
    if (W < 1 || H < 1)
        return 0;
    // The overlay's own work picture: the engine's shared scratch buffer may be in use by a kernel on
    // another thread, and growing it here would free it under that kernel.
    thread_local std::vector<uint16_t> buffer;
    const size_t pixels = static_cast<size_t>(W) * static_cast<size_t>(H);
    try {
        // Clears every pixel, so nothing of the thread's previous picture shows through when
        // `fill` is off. The vector keeps its memory between calls, so repeated calls of one size
        // do not allocate.
        buffer.assign(pixels * 3, 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    uint16_t* work = buffer.data();

    if (fill)
        for (size_t i = 0; i < pixels; ++i) {
            work[i * 3] = backgroundRed;
            work[i * 3 + 1] = backgroundGreen;
            work[i * 3 + 2] = backgroundBlue;
        }

    if (W >= 2 && H >= 2) {
        const float fW = static_cast<float>(W);
        const float fH = static_cast<float>(H);
        const float px0 = fW * pt[0], py0 = fH * pt[1];

        if (image && source && sourceWidth >= 1 && sourceHeight >= 1) {
            MP_UI_zoomPreviewPicture(fW, fH, fW, static_cast<float>(sourceWidth), static_cast<float>(sourceHeight),
                                     0.0f, 0.0f, static_cast<float>(sourceWidth), static_cast<float>(sourceHeight),
                                     source, work);
            // Runs over the whole work picture, so fill colour left around the image turns grey
            // too.
            toGrey(work, pixels);
        }

        if (position) {
            MP_DrawGrid(work, W, H, W, 4);
            switch (markerType) {
            case 0:
                crossAndMarker(work, W, H, px0, py0);
                break;
            case 1: {
                // A star: 64 short black rays, then 16 yellow ones, each from radius 9 to the centre.
                for (int i = 0; i < 64; ++i) {
                    // 64 steps of pi / 32 make a full turn. The offsets are cut to whole pixels,
                    // so each ray starts at a whole distance from the centre.
                    const float a = static_cast<float>(i) * MP_PI / 32.0f;
                    MP_DrawLine(work, W, H, static_cast<float>(static_cast<int>(std::sin(a) * 9.0f)) + px0,
                                static_cast<float>(static_cast<int>(std::cos(a) * 9.0f)) + py0, px0, py0, 0, 0, 0);
                }
                for (int i = 0; i < 16; ++i) {
                    const float a = static_cast<float>(i) * MP_PI / 8.0f;
                    MP_DrawLine(work, W, H, static_cast<float>(static_cast<int>(std::sin(a) * 9.0f)) + px0,
                                static_cast<float>(static_cast<int>(std::cos(a) * 9.0f)) + py0, px0, py0, 65535,
                                65535, 0);
                }
                break;
            }
            case 2:
                // This marker brings its own picture, painted after the grid, so the cross has to
                // come last.
                MP_UI_zoomPreviewPicture(fW, fH, fW, MP_WARMUP_SIZE, MP_WARMUP_SIZE, 0.0f, 0.0f, MP_WARMUP_SIZE,
                                         MP_WARMUP_SIZE, MP_Tables.warmup, work);
                toGrey(work, pixels);
                crossAndMarker(work, W, H, px0, py0);
                break;
            case 3:
                MP_DrawThickLine(work, W, H, 0.0f, py0, fW, py0, 52000, 52000, 52000);
                crossAndMarker(work, W, H, px0, py0);
                break;
            default:
                break;
            }
        }

        if (line) {
            MP_DrawGrid(work, W, H, W, 4);
            const float px1 = fW * pt[2], py1 = fH * pt[3];
            const float dx = px1 - px0;
            const float dy = py1 - py0;
            const float len = std::sqrt(dx * dx + dy * dy);
            // The line through both ends, reaching 1000 pixels beyond them; with coincident ends there is no
            // direction, and only the markers are drawn.
            if (len > 0.0f && std::isfinite(len)) {
                // k * (dx, dy) is the direction at length 1000. For dx = 30 and dy = 40, len is 50
                // and k is 20, so each end moves by (600, 800). MP_DrawThickLine clips the part
                // outside.
                const float k = 1000.0f / len;
                MP_DrawThickLine(work, W, H, px0 - k * dx, py0 - k * dy, px1 + k * dx, py1 + k * dy, 52000, 52000,
                                 52000);
            }
            markerAt(work, W, H, px0, py0);
            markerAt(work, W, H, px1, py1);
        }

        if (threePoint) {
            const float x[3] = {px0, fW * pt[2], fW * pt[4]};
            const float y[3] = {py0, fH * pt[3], fH * pt[5]};
            // The modulo joins the third point back to the first, closing the triangle. The
            // markers wait for a second loop so that no side is drawn over them.
            for (int i = 0; i < 3; ++i)
                MP_DrawLine(work, W, H, x[i], y[i], x[(i + 1) % 3], y[(i + 1) % 3], 52000, 52000, 52000);
            for (int i = 0; i < 3; ++i)
                markerAt(work, W, H, x[i], y[i]);
        }

        if (spline) {
            // The picture seen through the curve: each pixel's luminance index (weights in 14 bits, summed in
            // 64 bits and kept to 0..255 for any weights) picks the curve value, shown at half brightness.
            uint16_t grey[256];
            for (int i = 0; i < 256; ++i) {
                const float v = MP_cubicSpline(static_cast<float>(i) / 255.0f, pt[0], pt[2], pt[4], pt[6], pt[8],
                                               pt[10], pt[1], pt[3], pt[5], pt[7], pt[9], pt[11], 1);
                grey[i] = static_cast<uint16_t>(std::isfinite(v) ? std::max(0.0f, std::min(1.0f, v)) * 32767.0f
                                                                 : 0.0f);
            }
            float fr, fg, fb;
            MP_UI_GetLuminanceWeights(&fr, &fg, &fb);
            int wr = 0, wg = 0, wb = 0;
            // A weight that is not finite stays 0, as preset above.
            truncSafe(static_cast<double>(fr) * 16384.0, &wr);
            truncSafe(static_cast<double>(fg) * 16384.0, &wg);
            truncSafe(static_cast<double>(fb) * 16384.0, &wb);
            for (size_t i = 0; i < pixels; ++i) {
                uint16_t* p = work + i * 3;
                const int64_t sum = static_cast<int64_t>(wr) * p[0] + static_cast<int64_t>(wg) * p[1] +
                                    static_cast<int64_t>(wb) * p[2];
                // The 14 weight bits and the low 8 bits of a channel are shifted out together.
                // With weights adding up to 16384, a grey of 32768 gives 2^29 >> 22 = 128.
                const int64_t index = std::max<int64_t>(0, std::min<int64_t>(255, sum >> 22));
                p[0] = p[1] = p[2] = grey[index];
            }
            // Drawn after the picture has been dimmed, so the curve, its grid and its markers keep
            // their full brightness.
            MP_DrawSplineCurve(work, W, H, W, pt);
        }

        if (colour) {
            MP_UI_zoomPreviewPicture(fW, fH, fW, MP_COLORWHEEL_SIZE, MP_COLORWHEEL_SIZE, 0.0f, 0.0f,
                                     MP_COLORWHEEL_SIZE, MP_COLORWHEEL_SIZE, MP_Tables.colorWheel, work);
            const auto channel = [](float v) {
                return static_cast<uint16_t>(std::isfinite(v) ? std::max(0.0f, std::min(1.0f, v)) * 65535.0f : 0.0f);
            };
            const uint16_t cr = channel(pt[2]), cg = channel(pt[3]), cb = channel(pt[4]);
            for (int r = 0; r < H; ++r) {
                // The distances to the nearest horizontal and vertical border are added, which
                // makes a triangle in each corner: 31 pixels along row 0, one fewer in each
                // further row, and a single one in row 30.
                const int dr = std::min(r, H - 1 - r);
                for (int c = 0; c < W; ++c)
                    if (dr + std::min(c, W - 1 - c) <= 30)
                        setPixel(work, W, c, r, cr, cg, cb);
            }
            crossAndMarker(work, W, H, px0, py0);
        }
    }

    // The high byte of each channel is kept, so 52000 becomes 203. The target has no stride of its
    // own: its rows must be W pixels apart.
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t* p = work + i * 3;
        target[i] = kOpaque | static_cast<uint32_t>(p[0] >> 8) << 16 | static_cast<uint32_t>(p[1] >> 8) << 8 |
                    static_cast<uint32_t>(p[2] >> 8);
    }
    return 0;
}
