// The geometric warps: for every destination pixel the source position it takes its colour from (a
// bilinear sample, black outside the image), or for Warp the average along a ray toward a centre.
#include "mp_warp.h"
#include "mp_warp_frame.h"

#include "../../mp_run_state.h"
#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"

#include <algorithm>
#include <cmath>

using namespace mp_warp;

namespace {

// KernelJob.fval entries of this file.
constexpr int kZoom = 0;
// Centre of the effect. zoomAndCentre stores it in pixels, but Airbag stores the bare fractions of
// width and height, so its rows scale them themselves.
constexpr int kCx = 1, kCy = 2;
// The same index means something else in each kernel: kA is sv in Perspective, size in Twirl, k in
// Magnet, fx in WaveDistort and the glow in Warp. A dispatcher's writes and its row task's reads
// have to change together.
constexpr int kA = 3, kB = 4, kC = 5, kD = 6; // kernel-specific values, named at each kernel
// The image diagonal in pixels, by which the rows divide a pixel's distance from the centre.
constexpr int kDiag = 7;                      // Warp
// KernelJob.ival entries.
constexpr int kLength = 0; // Warp: L

// Rotate and Horizon read this record (the swirl sampler keeps one of its own).
MP_RotateJob g_rotateJob;

// sin a and cos a through the sine table: index trunc(a * 10430.378), its low 16 bits.
inline void sineOf(float a, float* s, float* c) {
    // The factor is 65536 / (2 * pi), so one full turn covers the 65536 entries and negative
    // angles wrap round. The cosine is the sine a quarter turn (16384 entries) further on. Work
    // table A must hold the sine table, so a kernel calling this needs MP_calcSineTable in its
    // frame.
    const int k = MP_WrapIndex16(a * 10430.378f);
    *s = MP_WorkTableA[k];
    *c = MP_WorkTableA[(k + 16384) & 0xFFFF];
}

// --- Rotate and Horizon -----------------------------------------------------------------------------------

void rotateFull(const TaskFuncParams& t, int layerSlot, int geometrySlot) {
    // The job here is the rotation record, not KernelJob, so job(t) must not be used in this
    // function.
    const MP_RotateJob& j = *static_cast<const MP_RotateJob*>(t.job);
    // The mapping runs from destination to source, so the zoom enters as its inverse. The factor
    // 0.9995 pulls samples slightly inward: at zoom 1 a pixel 1000 away from the centre reads
    // 999.5 away.
    const float scale = (1.0f / j.zoom) * 0.9995f;
    rowsOf<true>(t, j.width, j.height, j.src, j.dst, layerSlot, geometrySlot, [&](int y) {
        const float dy = static_cast<float>(y) - j.centerY;
        return [&j, scale, dy](int x, const MP_RGB&) {
            float u, v;
            MP_RotateSourceAt(j, MP_WorkTableA, scale, static_cast<float>(x) - j.centerX, dy, &u, &v);
            return sampleOrBlack(u, v, j.width, j.height, j.src);
        };
    });
}

// --- AddFrame ---------------------------------------------------------------------------------------------

struct FrameMap {
    // The centre maps to itself and other pixels read f times as far from it. With zoom 0.5, f is
    // 1.999, so a pixel 100 to the right of the centre reads 199.9 to the right: the picture
    // shrinks and what lies beyond the source turns black.
    float f, cx, cy;
    explicit FrameMap(const KernelJobRecord& j)
        : f((1.0f / j.fval[kZoom]) * 0.9995f), cx(j.fval[kCx]), cy(j.fval[kCy]) {}
    float sx(int x) const { return (static_cast<float>(x) - cx) * f + cx; }
    float sy(int y) const { return (static_cast<float>(y) - cy) * f + cy; }
};

// Neither axis of the map depends on the other, so the source row is computed once per destination
// row.
void addFrameFull(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const FrameMap m(j);
    rowsOf<true>(t, j.width, j.height, j.src, j.dst, 2, 3, [&](int y) {
        const float sy = m.sy(y);
        return [&, sy](int x, const MP_RGB&) { return sampleOrBlack(m.sx(x), sy, j.width, j.height, j.src); };
    });
}

// The fast task writes the integer sample itself, without the trip through fractions.
void addFrameFast(const TaskFuncParams& t) {
    // This loop does not go through rowsOf, so the source pixel, the layer slot and the geometry
    // slot play no part in the result.
    const KernelJobRecord& j = job(t);
    const FrameMap m(j);
    const float w = static_cast<float>(j.width), h = static_cast<float>(j.height);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const float sy = m.sy(y);
        uint16_t* out = j.dst + static_cast<size_t>(y) * j.width * 3;
        for (int x = 0; x < j.width; ++x) {
            const float sx = m.sx(x);
            int r = 0, g = 0, b = 0;
            // The bounds are tested before sampling. Outside them, or for a NaN position, r, g and
            // b keep their 0 and black is written, so no pixel of the row keeps its old content.
            if (sx >= 0.0f && sx < w && sy >= 0.0f && sy < h)
                MP_SampleBilinearInt(sx, sy, j.width, j.height, j.src, &r, &g, &b);
            out[3 * x] = static_cast<uint16_t>(r);
            out[3 * x + 1] = static_cast<uint16_t>(g);
            out[3 * x + 2] = static_cast<uint16_t>(b);
        }
    }
}

// --- Perspective ------------------------------------------------------------------------------------------

template <bool Full>
void perspectiveRows(const TaskFuncParams& t) {
    // Full and fast rows share this mapping and differ just in the rowsOf variant they use. The
    // correction runs in two stages, first vertical and then horizontal on the already corrected
    // point, so the order matters.
    const KernelJobRecord& j = job(t);
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    // Z arrives already inverted from the dispatcher, so it is multiplied here, where Rotate,
    // Twirl and Magnet divide by their zoom.
    const float Z = j.fval[kZoom], cx = j.fval[kCx], cy = j.fval[kCy];
    const float sv = j.fval[kA], sh = j.fval[kB];
    rowsOf<Full>(t, j.width, j.height, j.src, j.dst, 4, 5, [&](int y) {
        // The row's vertical correction, once per row.
        const float y1 = (static_cast<float>(y) - cy) * Z + cy;
        // With sv within -0.5..0.5 and an offset of at most one image height, the argument stays
        // within 0.5..1.5, where the logarithm is defined. An offset of half the height with sv =
        // 0.5 gives l = ln(1.25) = 0.223, so y2 keeps about 78 % of the offset. sv = 0 gives l = 0
        // and no change.
        const float l = std::log((y1 - cy) / H * sv + 1.0f);
        const float y2 = y1 - (y1 - cy) * l;
        return [&, l, y2](int x, const MP_RGB&) {
            const float x1 = (static_cast<float>(x) - cx) * Z + cx;
            // The row's l also scales the horizontal offset, so the width covered changes from row
            // to row and vertical lines converge.
            const float x2 = x1 - (x1 - cx) * l;
            // The horizontal stage mirrors the vertical one: m depends on the column and scales
            // both offsets. It starts from x2 and y2, not from the raw pixel.
            const float m = std::log((x2 - cx) / W * sh + 1.0f);
            return sampleOrBlack(x2 - (x2 - cx) * m, y2 - (y2 - cy) * m, j.width, j.height, j.src);
        };
    });
}

// --- Twirl ------------------------------------------------------------------------------------------------

template <bool Full>
void twirlRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    const float cx = j.fval[kCx], cy = j.fval[kCy];
    const float size = j.fval[kA], twist = j.fval[kB];
    // Radius of the twirled disc in pixels, measured on the shorter side: 4000 x 3000 with size
    // 0.5 gives 750.
    const float r2 = std::min(W, H) * size * 0.5f;
    const float f = (1.0f / j.fval[kZoom]) * 0.9995f;
    rowsOf<Full>(t, j.width, j.height, j.src, j.dst, 4, 5, [&](int y) {
        const float dy = static_cast<float>(y) - cy;
        return [&, dy](int x, const MP_RGB&) {
            const float dx = static_cast<float>(x) - cx;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The quarter turn taken off here is undone by the way the sample is built below: -(d
            // * sin a) gives dx back and d * cos a gives dy. Without a twist and at zoom 1 the
            // pixel thus maps almost onto itself. Changing one of the two places alone would
            // rotate the whole image.
            float a = std::atan2(dy, dx) - 1.5707964f;
            // The added angle is d * twist * (1 - d / r2)^2. It is 0 at the centre and fades
            // smoothly to 0 at the rim, so no seam shows there. With r2 = 750 and twist = 0.005 it
            // peaks at d = 250 with 1.25 * 4/9 = 0.56 radians. Since d is not negative, the
            // condition also keeps r2 = 0 out of the division.
            if (r2 > d)
                a = a + ((d * twist) * (1.0f - d / r2)) * (1.0f - d / r2);
            float s, c;
            sineOf(a, &s, &c);
            return sampleOrBlack(-(d * s) * f + cx, d * c * f + cy, j.width, j.height, j.src);
        };
    });
}

// --- Magnet -----------------------------------------------------------------------------------------------

template <bool Full>
void magnetRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    const float cx = j.fval[kCx], cy = j.fval[kCy];
    const float k = j.fval[kA];
    // Radius of the affected disc in pixels, a share of the shorter side.
    const float s = std::min(W, H) * j.fval[kB];
    const float iz = 1.0f / j.fval[kZoom];
    rowsOf<Full>(t, j.width, j.height, j.src, j.dst, 4, 5, [&](int y) {
        const float yf = static_cast<float>(y);
        // dx and dy point from the pixel to the centre, so a positive k samples nearer to the
        // centre and a negative k farther away.
        const float dy = cy - yf;
        return [&, yf, dy](int x, const MP_RGB&) {
            const float xf = static_cast<float>(x);
            const float dx = cx - xf;
            const float q = dx * dx + dy * dy;
            float xm = xf, ym = yf;
            // The pixel at the centre stays where it is (with a ring of size 0 its weight would be 0 * inf).
            if (s * s >= q && q > 0.0f) {
                // The weight is 1 - |2 * l / s - 1|^8: 0 at the centre and at the rim, 1 halfway
                // and close to 1 in between, for example 0.996 at l = s / 4. With s = 1000 and k =
                // 0.05 the sample moves by 50 pixels at l = 500. The zero at both ends keeps the
                // picture continuous.
                const float l = std::sqrt(q);
                float v = std::fabs((l * (1.0f / s) - 0.5f) * 2.0f);
                v = (v * v) * (v * v);
                const float disp = s * k * (1.0f - v * v);
                xm = xf + disp * dx / l;
                ym = yf + disp * dy / l;
            }
            // The zoom follows the displacement, so the size of the disc is measured in the
            // destination and does not grow with the zoom.
            return sampleOrBlack((xm - cx) * iz + cx, (ym - cy) * iz + cy, j.width, j.height, j.src);
        };
    });
}

// --- Airbag -----------------------------------------------------------------------------------------------

template <bool Full>
void airbagRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    const float px = j.fval[kCx], py = j.fval[kCy];
    const float iz = 1.0f / j.fval[kZoom];
    const float iw = 1.0f / W, ih = 1.0f / H;
    const float* A = MP_WorkTableA;
    rowsOf<Full>(t, j.width, j.height, j.src, j.dst, 3, 4, [&](int y) {
        // Offsets are divided by width and height separately, so l is equal along ellipses with
        // the image's proportions, not along circles.
        const float dy = (static_cast<float>(y) - H * py) * ih;
        return [&, dy](int x, const MP_RGB&) {
            const float dx = (static_cast<float>(x) - W * px) * iw;
            const float l = std::sqrt(dx * dx + dy * dy);
            // The table holds (2 * i / 65535)^e, so index l * 32767 reads about l^e and f is about
            // l^(e - 1) / zoom. For e = 1.5 and l = 0.25 the table gives 0.125 and f is 0.5, so
            // the sample lies half as far out. With the centre inside the image l is at most
            // 1.415, index 46340, which does not wrap. The 0.0001 avoids 0 / 0 at the centre.
            const float f = iz * A[MP_WrapIndex16(l * 32767.0f)] / (l + 0.0001f);
            return sampleOrBlack(f * dx * W + W * px, f * dy * H + H * py, j.width, j.height, j.src);
        };
    });
}

// --- WaveDistort ------------------------------------------------------------------------------------------

template <bool Full>
void waveDistortRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = t.params;
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    const float iw = 1.0f / W, ih = 1.0f / H;
    const float fx = j.fval[kA], fy = j.fval[kB], ax = j.fval[kC], ay = j.fval[kD], Z = j.fval[kZoom];
    // A NaN or infinite animation counter counts as 0, because it would otherwise spread into the
    // phases of the waves.
    const float anim = std::isfinite(p->anim_count) ? p->anim_count : 0.0f;
    const float lr = p->lumr, lg = p->lumg, lb = p->lumb;
    // Table steps per pixel for wave number fx and multiplier m. With W = 1000, fx = 2 * pi and m
    // = 1 this is 65.535, so 1000 pixels run through the table once.
    auto ux = [&](float m) { return iw * fx * m / 6.2831855f * 65535.0f; };
    auto uy = [&](float m) { return ih * fy * m / 6.2831855f * 65535.0f; };
    const float ux1 = ux(1.0f), ux3 = ux(3.0f), ux17 = ux(1.7f);
    const float uy1 = uy(1.0f), uy3 = uy(3.0f), uy21 = uy(2.1f);
    const float* curve = MP_WorkTableA;
    const float* sinT = MP_WorkTableB;
    const float* cosT = MP_WorkTableC;
    // Wave amplitudes in pixels: ax = 0.1 on a width of 4000 moves a sample by up to 400.
    const float WA = W * ax, HA = H * ay;
    rowsOf<Full>(t, j.width, j.height, j.src, j.dst, 6, 7, [&](int y) {
        const float yf = static_cast<float>(y);
        return [&, y, yf](int x, const MP_RGB&) -> MP_RGB {
            // The x shift depends on x + y and the y shift on y - x, so the two waves run along
            // opposite diagonals. The shifted position is divided by the image size, scaled by Z
            // around 0.5 and turned back into pixels, which puts the zoom's fixed point at the
            // middle of the image.
            const float xf = static_cast<float>(x);
            const float sx =
                ((WA * sinT[MP_WrapIndex16((static_cast<float>(x + y) + anim * 5.0f) * ux1)] + xf) * iw - 0.5f) * Z + 0.5f;
            const float sy =
                ((HA * cosT[MP_WrapIndex16((static_cast<float>(y - x) - anim * 6.7f) * uy1)] + yf) * ih - 0.5f) * Z + 0.5f;
            const float SX = sx * W, SY = sy * H;
            // Written as a negated test so that a NaN position also ends in black. The sampling
            // below relies on a position inside the image.
            if (!(SX >= 0.0f && SX < W && SY >= 0.0f && SY < H))
                return {0.0f, 0.0f, 0.0f};
            const MP_RGB c = MP_tex2D16intBilinear(SX, SY, j.width, j.height, j.src);
            const float lum = c.g * lg + c.r * lr + c.b * lb;
            // The sampled brightness shifts the start of the second wave: luminance 1 moves it a
            // tenth of the width to the right and a tenth of the height up. The light pattern
            // therefore follows the picture content.
            const float nx = lum * W * 0.1f + xf;
            const float ny = yf - lum * H * 0.1f;
            const float x2 =
                ((WA * sinT[MP_WrapIndex16((ny + nx + anim * 2.1f) * ux3)] * 1.5f + nx) * iw - 0.5f) * Z + 0.5f;
            const float y2 =
                ((HA * cosT[MP_WrapIndex16((ny - nx - anim * 2.5f) * uy3)] * 1.5f + ny) * ih - 0.5f) * Z + 0.5f;
            // This second position serves the light pattern alone. It goes into wrapped table
            // indices and addresses no pixel, so it needs no bounds test.
            const float X2 = x2 * W, Y2 = y2 * H;
            const float q = cosT[MP_WrapIndex16((Y2 - X2 + anim * 1.9f) * uy21)] +
                            sinT[MP_WrapIndex16((Y2 + X2 - anim * 1.3f) * ux17)];
            // q lies within -2..2, so b starts within 0..1 and is largest where the two waves
            // cancel. The fourth power narrows this to thin bright lines: q = 0 gives a gain of
            // 1.501, |q| = 1 gives 1.032 and |q| = 2 gives 1.001.
            float b = static_cast<float>(1.0 - std::fabs(static_cast<double>(q)) * 0.5);
            b = (b * b) * (b * b) * 0.5f + 0.001f + 1.0f;
            // The mask curve decides how much of the gain a pixel gets. At v = 0 the colour keeps
            // its brightness but is still displaced.
            const float v = curve[MP_WrapIndex16(lum * 65535.0f)];
            const float u = 1.0f - v;
            return {b * c.r * v + u * c.r, b * c.g * v + u * c.g, b * c.b * v + u * c.b};
        };
    });
}

// --- Warp -------------------------------------------------------------------------------------------------

template <bool Full>
void warpRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = t.params;
    const int w = j.width, h = j.height;
    const float cx = j.fval[kCx], cy = j.fval[kCy], g = j.fval[kA], invDiag = 1.0f / j.fval[kDiag];
    const int L = j.ival[kLength];
    const float Lf = static_cast<float>(L);
    const float lr = p->lumr, lg = p->lumg, lb = p->lumb;
    const float* curve = MP_WorkTableA;
    rowsOf<Full>(t, w, h, j.src, j.dst, 4, 5, [&](int y) {
        const float yf = static_cast<float>(y);
        return [&, yf](int x, const MP_RGB& c) -> MP_RGB {
            const float xf = static_cast<float>(x);
            const float ex = cx - xf, ey = cy - yf;
            // Distance from the centre as a share of the diagonal. The power 0.6 raises small
            // shares, so pixels near the centre still get a fair number of samples.
            const float D = std::pow(std::sqrt(ex * ex + ey * ey) * invDiag, 0.6f);
            // L = 501 and a distance of half the diagonal give 0.66 * 501, so N = 330. The minimum
            // of 1 keeps the divisions by N valid, also for the pixel at the centre itself.
            const int64_t N = std::max<int64_t>(1, MP_TruncIndex(D * Lf));
            // N steps leave about exp(-0.003 * L) of the way to the centre, nearly regardless of
            // N. L = 501 leaves 22 % and L = 101 about 74 %, so L sets how far the blur reaches
            // and N just how finely it is sampled. With N = 1 the step can exceed 1, but the
            // position it leads to is not read.
            const float step = (Lf * 0.003f) / static_cast<float>(N);
            int64_t sr = 0, sg = 0, sb = 0;
            float xi = xf, yi = yf;
            for (int64_t i = 0; i < N; ++i) {
                // Each step moves at most 3/4 of the remaining way (t <= 0.75 once N >= 2), so every sample
                // lies between the pixel and the centre, both inside the image.
                const int col = static_cast<int>(xi);
                // Neither coordinate is negative, so the cast rounds down to the pixel that
                // contains the point.
                const int row = static_cast<int>(yi);
                const uint16_t* s = j.src + (static_cast<size_t>(row) * w + static_cast<size_t>(col)) * 3;
                sr += s[0];
                sg += s[1];
                sb += s[2];
                xi = xi + (cx - xi) * step;
                yi = yi + (cy - yi) * step;
            }
            // One factor both averages the N samples and maps 0..65535 to 0..1.
            const float k = 1.5259022e-05f / static_cast<float>(N);
            const MP_RGB avg = {static_cast<float>(sr) * k, static_cast<float>(sg) * k, static_cast<float>(sb) * k};
            // The glow darkens dim colours and brightens light ones: two inputs of 0.5 give 0.35,
            // two of 0.9 give 1.15, cut to 1. The balance point for equal inputs is 0.707.
            auto glow = [](float a, float b) { return std::min(1.0f, (a * a + b * b) * 0.707f); };
            const float lum = c.g * lg + c.r * lr + c.b * lb;
            const float v = curve[MP_WrapIndex16(lum * 65535.0f)];
            const float u = 1.0f - v;
            const float q = 1.0f - g;
            return {u * c.r + v * (glow(avg.r, c.r) * g + q * avg.r), u * c.g + v * (glow(avg.g, c.g) * g + q * avg.g),
                    u * c.b + v * (glow(avg.b, c.b) * g + q * avg.b)};
        };
    });
}

// --- frames -----------------------------------------------------------------------------------------------

const Frame kRotate = {4, 5, 8, MP_calcSineTable, MP_calcRotateRowsFull, MP_calcRotateRowsFast};
// The first two numbers repeat the layer and geometry slots that the full rows pass to rowsOf.
// Both places have to be changed together.
const Frame kHorizon = {3, 4, 8, MP_calcSineTable, MP_calcHorizonRowsFull, MP_calcHorizonRowsFast};
// No table task here: the AddFrame rows read no work table. The same holds for Perspective and
// Magnet.
const Frame kAddFrame = {2, 3, 8, nullptr, MP_calcAddFrameRowsFull, MP_calcAddFrameRowsFast};
const Frame kPerspective = {4, 5, 8, nullptr, MP_calcPerspectiveRowsFull, MP_calcPerspectiveRowsFast};
const Frame kTwirl = {4, 5, 8, MP_calcSineTable, MP_calcTwirlRowsFull, MP_calcTwirlRowsFast};
const Frame kMagnet = {4, 5, 8, nullptr, MP_calcMagnetRowsFull, MP_calcMagnetRowsFast};
// The Airbag rows read their power curve from work table A, which this table task fills using the
// exponent in the same job.
const Frame kAirbag = {3, 4, 8, MP_calcAirbagPowerTable, MP_calcAirbagRowsFull, MP_calcAirbagRowsFast};
const Frame kWaveDistort = {6, 7, 4, MP_calcWaveDistortTables, MP_calcWaveDistortRowsFull,
                            MP_calcWaveDistortRowsFast};
// The table task fills work table A with the mask curve of slot 3, which the rows look up by
// luminance.
const Frame kWarp = {4, 5, MP_CADENCE_EVERY, MP_calcSplineTableSlot3A, MP_calcWarpRowsFull, MP_calcWarpRowsFast};

// The rotation record of Rotate and Horizon.
void* rotateJob(int width, int height, const uint16_t* src, uint16_t* image, float angle, float twist, float zoom,
                float cx, float cy) {
    // The record is shared by Rotate and Horizon and outlives this call, so the returned pointer
    // stays valid for the tasks. The next run of either kernel overwrites it.
    MP_RotateJob& r = g_rotateJob;
    r.width = width;
    r.height = height;
    r.angle = angle;
    r.twist = twist;
    r.zoom = zoom;
    r.centerX = static_cast<float>(width) * cx;
    r.centerY = static_cast<float>(height) * cy;
    r.src = src;
    // The destination is the image that run hands to the callback, not the dst argument of the
    // dispatcher.
    r.dst = image;
    return &r;
}

// Zoom and centre (in pixels) of the KernelJob kernels.
void zoomAndCentre(const Params* p, int width, int height, float zoom, int positionSlot) {
    // The zoom is stored as given. Perspective passes the inverse while AddFrame, Twirl and Magnet
    // pass the zoom itself, matching what their rows do with it.
    KernelJob.fval[kZoom] = zoom;
    KernelJob.fval[kCx] = static_cast<float>(width) * unit(p, positionSlot, 0);
    KernelJob.fval[kCy] = static_cast<float>(height) * unit(p, positionSlot, 1);
}

} // namespace

// --- row and table tasks ----------------------------------------------------------------------------------

void MP_calcRotateRowsFull(TaskFuncParams t) { rotateFull(t, 4, 5); }
// Same rows as Rotate, but Horizon has one slider less, so its layer and geometry slots sit one
// lower.
void MP_calcHorizonRowsFull(TaskFuncParams t) { rotateFull(t, 3, 4); }
// Horizon is the rotation without its twist term (the record's twist is 0).
void MP_calcHorizonRowsFast(TaskFuncParams t) { MP_calcRotateRowsFast(t); }
void MP_calcAddFrameRowsFull(TaskFuncParams t) { addFrameFull(t); }
void MP_calcAddFrameRowsFast(TaskFuncParams t) { addFrameFast(t); }
void MP_calcPerspectiveRowsFull(TaskFuncParams t) { perspectiveRows<true>(t); }
void MP_calcPerspectiveRowsFast(TaskFuncParams t) { perspectiveRows<false>(t); }
void MP_calcTwirlRowsFull(TaskFuncParams t) { twirlRows<true>(t); }
void MP_calcTwirlRowsFast(TaskFuncParams t) { twirlRows<false>(t); }
void MP_calcMagnetRowsFull(TaskFuncParams t) { magnetRows<true>(t); }
void MP_calcMagnetRowsFast(TaskFuncParams t) { magnetRows<false>(t); }
void MP_calcAirbagRowsFull(TaskFuncParams t) { airbagRows<true>(t); }
void MP_calcAirbagRowsFast(TaskFuncParams t) { airbagRows<false>(t); }
void MP_calcWaveDistortRowsFull(TaskFuncParams t) { waveDistortRows<true>(t); }
void MP_calcWaveDistortRowsFast(TaskFuncParams t) { waveDistortRows<false>(t); }
void MP_calcWarpRowsFull(TaskFuncParams t) { warpRows<true>(t); }
void MP_calcWarpRowsFast(TaskFuncParams t) { warpRows<false>(t); }

void MP_calcWaveDistortTables(TaskFuncParams t) {
    const int first = std::max(0, t.firstRow), end = std::min(MP_TABLE_SIZE, t.endRow);
    const float* p = t.params->p[5];
    // Table A is the mask curve. The six points of slot 5 lie as alternating pairs in p, and the
    // call takes the six even entries first and then the six odd ones.
    MP_cubicSplineTable(first, end, MP_WorkTableA, p[0], p[2], p[4], p[6], p[8], p[10], p[1], p[3], p[5], p[7], p[9],
                        p[11]);
    for (int i = first; i < end; ++i) {
        // Index 65535 stands for a full turn, the same scale that ux and uy in the rows use to
        // turn pixels into table steps.
        const float a = static_cast<float>(i) * 1.5259022e-05f * MP_PI * 2.0f;
        MP_WorkTableB[i] = std::sin(a);
        MP_WorkTableC[i] = std::cos(a);
    }
}

void MP_calcAirbagPowerTable(TaskFuncParams t) {
    const int first = std::max(0, t.firstRow), end = std::min(MP_TABLE_SIZE, t.endRow);
    // The exponent comes from the job, so the dispatcher has to set it before this task runs. The
    // factor 2 below lets the table cover distances from 0 to 2.
    const float e = job(t).powerExponent;
    for (int i = first; i < end; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * 2.0f * 1.5259022e-05f, e);
}

// --- dispatchers ------------------------------------------------------------------------------------------

int MP_calcPixelRotate(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kRotate, width, height, src, dst, params, [&](uint16_t* image) {
        const Params* p = params;
        // A slider value of 0.5 gives an angle of -pi/2 and a twist of 0. The twist is divided by
        // the preview scale because distances in a reduced preview are shorter: at scale 0.25 it
        // becomes four times as large.
        return rotateJob(width, height, src, image, ((1.0f - unit(p, 0)) - 0.75f) * 2.0f * MP_PI,
                         ((1.0f - unit(p, 1)) - 0.5f) * 0.01f / p->previewscalingfactor, unit(p, 2) + 1.0f,
                         unit(p, 3, 0), unit(p, 3, 1));
    });
}

int MP_calcPixelHorizon(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kHorizon, width, height, src, dst, params, [&](uint16_t* image) {
        const Params* p = params;
        // The slider covers 10 degrees to either side, since 0.5 / 18 of a turn is 10 degrees. At
        // 0.5 the angle is 1.5 * pi, the same direction as the -pi/2 that Rotate has at its
        // middle.
        const float angle = (((1.0f - (unit(p, 0) - 0.5f) / 18.0f) + 0.5f) - 0.75f) * 2.0f * MP_PI;
        return rotateJob(width, height, src, image, angle, 0.0f, unit(p, 1) + 1.0f, unit(p, 2, 0), unit(p, 2, 1));
    });
}

int MP_calcPixelAddFrame(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kAddFrame, width, height, src, dst, params, [&](uint16_t*) -> void* {
        // The zoom runs from 0.5 to 1, so the picture is reduced to make room for the border and
        // not enlarged.
        zoomAndCentre(params, width, height, unit(params, 0) * 0.5f + 0.5f, 1);
        return &KernelJob;
    });
}

int MP_calcPixelPerspective(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kPerspective, width, height, src, dst, params, [&](uint16_t*) -> void* {
        zoomAndCentre(params, width, height, 1.0f / (unit(params, 2) + 1.0f), 3);
        // The middle of either slider gives 0, for which the logarithm in the rows is 0 and the
        // correction vanishes.
        KernelJob.fval[kA] = -(unit(params, 0) - 0.5f); // sv
        KernelJob.fval[kB] = -(unit(params, 1) - 0.5f); // sh
        return &KernelJob;
    });
}

int MP_calcPixelTwirl(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kTwirl, width, height, src, dst, params, [&](uint16_t*) -> void* {
        zoomAndCentre(params, width, height, unit(params, 2) + 1.0f, 3);
        // The 0.001 keeps the radius above 0 when the slider stands at 0.
        KernelJob.fval[kA] = unit(params, 0) + 0.001f;                                                // size
        KernelJob.fval[kB] = ((1.0f - unit(params, 1)) - 0.5f) * 0.01f / params->previewscalingfactor; // twist
        return &KernelJob;
    });
}

int MP_calcPixelMagnet(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kMagnet, width, height, src, dst, params, [&](uint16_t*) -> void* {
        zoomAndCentre(params, width, height, unit(params, 2) + 1.0f, 3);
        // Runs from -0.05 to 0.05, with no displacement at the middle of the slider.
        KernelJob.fval[kA] = (unit(params, 0) * 2.0f - 1.0f) * 0.05f; // k
        KernelJob.fval[kB] = unit(params, 1);                         // size
        return &KernelJob;
    });
}

int MP_calcPixelAirbag(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kAirbag, width, height, src, dst, params, [&](uint16_t*) -> void* {
        // Exponent 1 to 1.5. At 1 the table is linear and the rows reduce to a nearly plain zoom.
        KernelJob.powerExponent = unit(params, 0) * 0.5f + 1.0f;
        KernelJob.fval[kZoom] = unit(params, 1) + 1.0f;
        // The position stays relative; the tasks multiply by the width and height.
        KernelJob.fval[kCx] = unit(params, 2, 0);
        KernelJob.fval[kCy] = unit(params, 2, 1);
        return &KernelJob;
    });
}

int MP_calcPixelWaveDistort(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kWaveDistort, width, height, src, dst, params, [&](uint16_t*) -> void* {
        // The slider's full range gives three waves across the width, written as an angle; the
        // rows divide the 2 * pi out again.
        KernelJob.fval[kA] = unit(params, 0) * 3.0f * 2.0f * MP_PI; // fx
        KernelJob.fval[kB] = unit(params, 1) * 3.0f * 2.0f * MP_PI; // fy
        KernelJob.fval[kC] = unit(params, 2) * 0.1f;                // ax
        KernelJob.fval[kD] = unit(params, 3) * 0.1f;                // ay
        KernelJob.fval[kZoom] = 1.0f / (unit(params, 4) + 1.0f);    // Z
        return &KernelJob;
    });
}

int MP_calcPixelWarp(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kWarp, width, height, src, dst, params, [&](uint16_t*) -> void* {
        const float W = static_cast<float>(width), H = static_cast<float>(height);
        const float length = unit(params, 0) * 500.0f + 1.0f;
        float cx = W * unit(params, 2, 0), cy = H * unit(params, 2, 1);
        // A position at the far edge would lie one past the last column: W = 4000 becomes 3999.
        // The rows read along the ray without a bounds test and depend on a centre inside the
        // image.
        if (cx >= W)
            cx = W - 1.0f;
        if (cy >= H)
            cy = H - 1.0f;
        KernelJob.fval[kCx] = cx;
        KernelJob.fval[kCy] = cy;
        KernelJob.fval[kA] = unit(params, 1); // glow
        KernelJob.ival[kLength] = std::max(1, static_cast<int>(length));
        // Centre and pixel both lie inside the image, so their distance does not exceed this
        // diagonal and N in the rows stays at or below L.
        KernelJob.fval[kDiag] = static_cast<float>(std::sqrt(static_cast<double>(H * H + W * W)));
        return &KernelJob;
    });
}

// The record lives in the unnamed namespace, so its address and size are handed out from here.
void MP_WarpRunState(std::vector<MP_StateBlock>& blocks) { blocks.push_back({&g_rotateJob, sizeof g_rotateJob}); }
