// Procedural light added to the picture: a lens flare, a rainbow arc and an aurora curtain.
#include "mp_overlay.h"
#include "mp_overlay_frame.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../noise/mp_noise_frame.h"
#include "../texture/mp_texture_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

using namespace mp_texture;

namespace {

// Draws three light effects onto a 16-bit RGB picture. A dispatcher checks its input, fills the
// shared KernelJob record with slider values and starts a row task, which reads the same fval
// slots back for its band of rows. The flare and the aurora draw into the destination while a
// copied base stays untouched, and a second pass combines the two when the layer settings need it.
// The rainbow works straight from the source and finishes inside its own row task. Its power table
// in MP_WorkTableB has to be filled before its rows run.
constexpr int kLightCadence = 8;
constexpr float kPi = 3.14159265358979f;

// The job pointer is untyped, so this cast holds only for tasks started with a KernelJobRecord, as
// the dispatchers below do.
inline const KernelJobRecord& job(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// --- lens flare ----------------------------------------------------------------------------------------------

struct FlareElement {
    // t places the element on the line from the light through the picture centre: 0 is the light,
    // 1 the centre, 2 the light mirrored. size is a share of half the shorter side, and r, g, b
    // are weights later multiplied by the intensity.
    float t, size, r, g, b;
    // Picks the brightness curve in MP_calcLensFlareRows; values other than 1 to 3 draw a thin
    // ring.
    int type;
};
// The row task keeps its visible elements in an array of the same 19 entries, so both sizes have
// to change together.
const FlareElement kFlare[19] = {
    {-0.72f, 0.11f, 0.12f, 0.12f, 0.26f, 3}, {-0.55f, 0.04f, 0.12f, 0.28f, 0.16f, 2},
    {-0.3f, 0.15f, 0.16f, 0.15f, 0.1f, 1},   {0.0f, 1.0f, 0.4f, 0.4f, 0.4f, 2},
    {0.0f, 0.43f, 0.08f, 0.04f, 0.04f, 4},   {0.55f, 0.1f, 0.1f, 0.1f, 0.26f, 3},
    {0.6f, 0.2f, 0.12f, 0.12f, 0.26f, 3},    {0.65f, 0.13f, 0.15f, 0.2f, 0.25f, 3},
    {0.9f, 0.11f, 0.18f, 0.17f, 0.12f, 3},   {1.05f, 0.01f, 0.1f, 0.3f, 0.1f, 2},
    {1.2f, 0.02f, 0.1f, 0.2f, 0.1f, 2},      {1.35f, 0.12f, 0.18f, 0.17f, 0.12f, 3},
    {1.45f, 0.17f, 0.18f, 0.17f, 0.12f, 3},  {1.48f, 0.08f, 0.18f, 0.17f, 0.12f, 3},
    {1.7f, 0.09f, 0.08f, 0.14f, 0.06f, 3},   {1.73f, 0.04f, 0.06f, 0.08f, 0.16f, 2},
    {2.1f, 0.28f, 0.19f, 0.17f, 0.04f, 3},   {2.4f, 0.5f, 0.1f, 0.1f, 0.1f, 4},
    {2.9f, 0.9f, 0.09f, 0.05f, 0.03f, 4},
};
// Slots of KernelJob.fval, written by the flare dispatcher and read by its row task.
constexpr int kFlareI = 0, kFlareS = 1, kFlareLx = 2, kFlareLy = 3;

// u is 0 at the centre and 1 at the edge. The value climbs to 1 at u = 0.9 and drops back to 0 at
// u = 1, so u = 0.95 gives 0.5.
inline float discRim(float u) { return u < 0.9f ? u / 0.9f : 1.0f - (u - 0.9f) * 10.0f; }

// --- rainbow -----------------------------------------------------------------------------------------------

const float kRainbowR[23] = {0, 135, 125, 69, 18, 8, 4, 5, 9, 27, 70, 135, 196, 235, 250, 253, 254, 254, 253, 253, 250, 176, 0};
// The three colour tables share one index. Their first and last stops are 0, so the band fades to
// black at both edges.
const float kRainbowG[23] = {0, 2, 6, 21, 57, 118, 183, 229, 248, 253, 254, 254, 252, 247, 234, 209, 172, 126, 83, 49, 26, 12, 0};
const float kRainbowB[23] = {0, 127, 182, 228, 244, 249, 238, 203, 143, 78, 31, 10, 5, 4, 4, 4, 5, 11, 19, 25, 21, 12, 0};
constexpr int kRbI = 0, kRbR = 1, kRbU = 2, kRbLeft = 3, kRbRight = 4, kRbPx = 5, kRbPy = 6;

// NaN means that no position is forced. It is a plain float read by the row tasks, so it should
// change only while none of them runs.
float gForcedRho = std::numeric_limits<float>::quiet_NaN();
// The highest colour stop read since the last rainbow call reset it, or -1 when no pixel lay in
// the arc.
std::atomic<int> gLastIndex{-1};

template <bool Full>
void rainbowRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const float I = j.fval[kRbI], u = j.fval[kRbU], left = j.fval[kRbLeft], right = j.fval[kRbRight];
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    // The radii follow the longer side, and s below is 1 when the size slider stands at 0.5.
    const float half = std::max(W, H) * 0.5f;
    const float s = 2.0f * j.fval[kRbR];
    // The centre sits 0.3 of the height below the chosen position, so a position of 0.5 puts it at
    // 0.8 of the height.
    const float cx = W * j.fval[kRbPx], cy = H * (j.fval[kRbPy] + 0.3f);
    // The band lies evenly around half * s. With u = 0.75 it runs from 0.75 to 1.25 times that
    // radius.
    const float inner = half * u * s, outer = (2.0f - u) * half * s;
    const float inner2 = inner * inner, outer2 = outer * outer;
    // A radius of 0 would divide by zero here; the value 1 is harmless because no pixel then
    // passes the ring test.
    const float q = outer2 > 0.0f ? 1.0f / outer2 : 1.0f;
    const float span = (2.0f - u) - u;
    const float k = span > 0.0f ? 1.0f / span : 1.0f;
    const float forced = gForcedRho;
    int maxIndex = -1;
    MP_FinishState fin{};
    if (Full)
        fin = MP_FinishBegin(j.params, j.width, j.height, 6, 7);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(j.width) * 3;
        // Both differences are centre minus pixel, so the angle a below is 0 at the left, 0.5
        // straight up and 1 at the right. Pixels below the centre give a negative a.
        const float dy = cy - static_cast<float>(y);
        MP_FinishOrStoreRow<Full>(fin, y, 0, j.width, j.src + row, j.dst + row, [&](int x, const MP_RGB& c) {
            const float dx = cx - static_cast<float>(x);
            const float d2 = dx * dx + dy * dy;
            if (!(inner2 < d2 && d2 < outer2))
                return c;
            const float a = std::atan2(dy, dx) / kPi;
            if (!(a >= left && a <= 1.0f - right))
                return c;
            // An exponent within 0.06 of 1 that changes with the angle, so the colour bands waver
            // slightly along the arc.
            const float e = (std::sin(a * 6.35f * kPi) + std::cos(a * 5.39f * kPi)) * 0.03f + 1.0f;
            // The distance becomes 0 at the inner edge and 1 at the outer one. With u = 0.75 a
            // pixel at half * s gives (1 - 0.75) * 2 = 0.5.
            float rho = (std::sqrt(d2 * q) * (2.0f - u) - u) * k;
            // Only NaN differs from itself, so this is true just when a test has set a value.
            if (forced == forced)
                rho = forced;
            // The power is applied outwards from the middle on each side. The base stays
            // non-negative, and 0, 0.5 and 1 keep their places for every e.
            const float m = rho > 0.5f ? 0.5f + 0.5f * std::pow((rho - 0.5f) * 2.0f, e)
                                       : 0.5f - 0.5f * std::pow((0.5f - rho) * 2.0f, e);
            const float S = m * 22.0f;
            // Brightness peaks at the middle stop, S = 11, and falls to 0 at both edges, shaped by
            // the power table.
            float U = MP_WorkTableB[MP_ModIndex((1.0f - std::fabs(S - 11.0f) * 0.0909091f) * 65535.0f)];
            // At the outer edge S reaches 22: the last stop is read with weight 1, never the one beyond.
            const int i = std::min(std::max(static_cast<int>(S), 0), 21);
            const float f = S - static_cast<float>(i);
            // Counts the upper stop only when it carries weight, so S = 5.0 records 5 and S = 5.2
            // records 6.
            maxIndex = std::max(maxIndex, f > 0.0f ? i + 1 : i);
            const float col[3] = {((1.0f - f) * kRainbowR[i] + f * kRainbowR[i + 1]) / 256.0f,
                                  ((1.0f - f) * kRainbowG[i] + f * kRainbowG[i + 1]) / 256.0f,
                                  ((1.0f - f) * kRainbowB[i] + f * kRainbowB[i + 1]) / 256.0f};
            // Fades the arc in over the first 0.1 of angle after the left limit; halfway through,
            // the factor is 0.5 to the power 0.75, about 0.59.
            if (a < left + 0.1f)
                U *= std::pow((a - left) * 10.0f, 0.75f);
            // The matching fade before the right limit. The lower bound of 0 keeps a rounding
            // error from handing pow a negative base, which would give NaN.
            if (a > 0.9f - right)
                U *= std::pow(std::max(1.0f - (a - (0.9f - right)) * 10.0f, 0.0f), 0.75f);
            // The share of mid grey mixed into the colour: between 0.01 and 0.59 depending on the
            // angle, then scaled by the brightness.
            const float w = ((std::sin(a * 7.31f * kPi) + std::cos(a * 5.73f * kPi)) * 0.5f * 0.29f + 0.3f) * U;
            const float add[3] = {((1.0f - w) * col[0] + w * 0.5f) * U * I, ((1.0f - w) * col[1] + w * 0.5f) * U * I,
                                  ((1.0f - w) * col[2] + w * 0.5f) * U * I};
            return MP_RGB{std::min(c.r + add[0], 1.0f), std::min(c.g + add[1], 1.0f), std::min(c.b + add[2], 1.0f)};
        });
    }
    // Raises the shared maximum without a lock. A failed exchange reloads seen, so the loop ends
    // once this batch has stored its index or another has stored one at least as high.
    int seen = gLastIndex.load();
    while (maxIndex > seen && !gLastIndex.compare_exchange_weak(seen, maxIndex)) {
    }
}

// --- aurora ------------------------------------------------------------------------------------------------

const int kProfile[13] = {1, 7, 18, 35, 56, 81, 102, 119, 134, 145, 152, 112, 1};
// fval: shape factors 0..8, then these.
constexpr int kAuX1 = 9, kAuY1 = 10, kAuDx = 11, kAuDy = 12, kAuN = 13, kAuPhi = 14, kAuG = 15, kAuH = 16,
              kAuR = 17, kAuGc = 18, kAuB = 19;
constexpr int kAuFirst = 0; // ival: the first row of the extent

// The curtain's geometry, unpacked from the job. The dispatcher uses it to find the rows to
// process and the row task to draw, so both have to go through the same formulas.
struct Aurora {
    float f[9], x1, y1, dx, dy, N, phi, H;
    int width, height;
    // Reads the slots at once, so the dispatcher has to fill them before it builds one.
    explicit Aurora(const KernelJobRecord& j) {
        for (int i = 0; i < 9; ++i)
            f[i] = j.fval[i];
        x1 = j.fval[kAuX1];
        y1 = j.fval[kAuY1];
        dx = j.fval[kAuDx];
        dy = j.fval[kAuDy];
        N = j.fval[kAuN];
        phi = j.fval[kAuPhi];
        H = j.fval[kAuH];
        width = j.width;
        height = j.height;
    }
    // The phase of step n, running from 0 to just under pi * phi. N is at least 1, so the division
    // is defined.
    float kappa(int n) const { return static_cast<float>(n) / N * kPi * phi; }
    // The straight line from x1 over dx plus two waves that together shift it by at most 8 percent
    // of dx.
    float column(int n, float kap) const {
        return std::sin(kap * f[0]) * dx * 0.05f + std::sin(kap * f[1]) * dx * 0.03f +
               (static_cast<float>(n) / N * dx + x1);
    }
    // Top row and height of the curtain at step n; yb is the line's row there.
    void span(float kap, float yb, int* top, int* hgt) const {
        // The height is 0.55 to 0.85 of height * H, shrinking towards the bottom of the picture.
        // With 1000 rows, H = 0.5, flat waves and the line at row 500 it is 0.7 * 500 * 0.6 = 210.
        // It is kept at 1 or more because the row task divides by it.
        const float fh = static_cast<float>(height);
        const int64_t ybi = MP_TruncIndex(yb);
        *hgt = static_cast<int>(std::max<int64_t>(
            1, MP_TruncIndex((std::sin(kap * f[3]) * 0.05f + std::sin(kap * f[2]) * 0.1f + 0.7f) * (fh * H) *
                             (1.0f - static_cast<float>(ybi) / fh * 0.8f))));
        *hgt = std::min(*hgt, 1 << 28);
        // The curtain is centred on the line's row plus a small wave. The limits on top and height
        // keep their sum inside an int.
        const int64_t yc = ybi + MP_TruncIndex((std::sin(kap * f[7]) * dy * 0.05f + std::sin(kap * f[8]) * dy * 0.03f) *
                                               0.5f * phi);
        *top = static_cast<int>(std::max<int64_t>(std::min<int64_t>(yc - (*hgt >> 1), 1 << 29), -(1 << 29)));
    }
};

} // namespace

// Fixes the position across the band for later rainbow runs until it is called again; NaN restores
// normal drawing.
void MP_RegenbogenTestForceBand(float rho) { gForcedRho = rho; }
int MP_RegenbogenTestLastIndex() { return gLastIndex.load(); }

// --- tasks -------------------------------------------------------------------------------------------------

void MP_calcLensFlareRows(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    const float I = j.fval[kFlareI], S = j.fval[kFlareS], lx = j.fval[kFlareLx], ly = j.fval[kFlareLy];
    const float m = std::min(W, H) * 0.5f;
    // An element with its position, radius and colour worked out once per batch instead of once
    // per pixel.
    struct Kept {
        float x, y, r2, inv, col[3];
        int type;
    } kept[19];
    int count = 0;
    for (const FlareElement& e : kFlare) {
        Kept k;
        // With W = 1000 and the light at 0.2, the element with t = 2.1 lands at 2.1 * (500 - 200)
        // + 200 = 830.
        k.x = e.t * (W * 0.5f - W * lx) + W * lx;
        k.y = e.t * (H * 0.5f - H * ly) + H * ly;
        const float r = m * e.size * (2.0f * S);
        k.r2 = r * r;
        // An element of radius 0 covers no pixel, so the stand-by inverse of 1 only avoids the
        // division.
        k.inv = k.r2 == 0.0f ? 1.0f : 1.0f / k.r2;
        k.col[0] = e.r * I;
        k.col[1] = e.g * I;
        k.col[2] = e.b * I;
        k.type = e.type;
        // Drops elements whose circle misses this batch's rows, which shortens the loop run for
        // each pixel.
        if (static_cast<float>(t.firstRow) <= k.y + r && k.y - r < static_cast<float>(t.endRow))
            kept[count++] = k;
    }
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(j.width) * 3;
        for (int x = 0; x < j.width; ++x) {
            const uint16_t* s = j.src + row + 3 * static_cast<size_t>(x);
            float c[3] = {s[0] * MP_INV65535, s[1] * MP_INV65535, s[2] * MP_INV65535};
            for (int e = 0; e < count; ++e) {
                const Kept& k = kept[e];
                const float ey = k.y - static_cast<float>(y), ex = k.x - static_cast<float>(x);
                const float d2 = ey * ey + ex * ex;
                if (!(k.r2 > d2))
                    continue;
                // F is 1 at the centre and 0 at the rim.
                const float F = 1.0f - std::sqrt(d2 * k.inv);
                float v = 0.0f;
                switch (k.type) {
                case 1: v = discRim(1.0f - F); break;
                case 2: v = F * F; break;
                // F to the power 0.75 pushes the bright rim outwards: the peak needs F^0.75 = 0.1,
                // which is about 95 percent of the radius.
                case 3: v = discRim(1.0f - std::sqrt(std::sqrt(F * F * F))); break;
                default: {
                    // A ring over the outer tenth of the radius: 0 at u = 0.9, 1 at 0.95 and back
                    // to 0 at the rim.
                    const float u = 1.0f - F;
                    if (u >= 0.9f)
                        v = u < 0.95f ? (u - 0.9f) * 20.0f : 1.0f - (u - 0.95f) * 20.0f;
                }
                }
                // Overlapping elements add up freely; the sum is capped only when the pixel is
                // stored.
                for (int ch = 0; ch < 3; ++ch)
                    c[ch] += v * k.col[ch];
            }
            uint16_t* d = j.dst + row + 3 * static_cast<size_t>(x);
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = MP_Store16(std::min(c[ch], 1.0f) * 65535.0f);
        }
    }
}

// Stores (i / 65535)^0.85 for each index. The range is cut to the table because a task's rows may
// reach past its end.
void MP_calcRegenbogenPowerTable(TaskFuncParams t) {
    const int first = std::max(0, t.firstRow), end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i)
        MP_WorkTableB[i] = std::pow(static_cast<float>(i) * (1.0f / 65535.0f), 0.85f);
}

void MP_calcRegenbogenRowsFast(TaskFuncParams t) { rainbowRows<false>(t); }
void MP_calcRegenbogenRowsFull(TaskFuncParams t) { rainbowRows<true>(t); }

// Walks the steps of the curve, not the pixels. Each batch repeats the whole walk but writes only
// its own rows, so batches don't touch each other's pixels.
void MP_calcPolarLightRows(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    const Aurora a(j);
    // Slices count from 0, so the first row of the extent is added back: with an extent starting
    // at 120, rows 0 to 10 become 120 to 130.
    const int first = t.firstRow + j.ival[kAuFirst], end = t.endRow + j.ival[kAuFirst];
    const float G = j.fval[kAuG];
    const float colour[3] = {j.fval[kAuR], j.fval[kAuGc], j.fval[kAuB]};
    const float h2 = a.N * 0.5f;
    // A start value behind every real column, so the first step counts as forward in either
    // direction.
    float P = a.dx > 0.0f ? -1e9f : (a.dx < 0.0f ? 1e9f : 0.0f);
    for (int n = 0; static_cast<float>(n) < a.N; ++n) {
        const float kap = a.kappa(n);
        const float X = a.column(n, kap);
        const int64_t O = MP_TruncIndex(X);
        // The waves can carry the curve backwards. Skipping those steps keeps columns already
        // drawn from being brightened again; a vertical line (dx = 0) accepts each step.
        const bool forward = a.dx > 0.0f ? X > P : (a.dx < 0.0f ? X < P : true);
        // Each step writes columns O and O + 1, so O has to stay below width - 1.
        if (!forward || O < 1 || O >= a.width - 1)
            continue;
        P = X;
        // e is 1 at the start of the curve and 0 in its middle, so 1 - e * e fades both ends. A
        // quarter of the way along, e = 0.5 gives 0.75.
        const float e = std::fabs(h2 - static_cast<float>(n)) * (1.0f / h2);
        const float Q = (std::sin(kap * a.f[4]) * 0.15f + std::sin(kap * a.f[5]) * 0.1f + std::sin(kap * a.f[6]) * 0.05f +
                         0.4f) *
                        (1.0f - e * e);
        if (!(Q * G > 0.05f))
            continue;
        int top, hgt;
        a.span(kap, static_cast<float>(n) / a.N * a.dy + a.y1, &top, &hgt);
        // The step's light is shared between two columns: a fraction of 0.25 gives 75 percent to O
        // and 25 percent to its neighbour.
        const float fr = X - static_cast<float>(O);
        int64_t w0[3], w1[3];
        for (int c = 0; c < 3; ++c) {
            // Weights in 1/256 units: colour 1, G = 10, Q = 0.4 and fr = 0.25 give 0.75 * 4 * 256
            // = 768.
            w0[c] = MP_TruncIndex((1.0f - fr) * colour[c] * G * Q * 256.0f);
            w1[c] = MP_TruncIndex(fr * colour[c] * G * Q * 256.0f);
        }
        const float step = 12.0f / static_cast<float>(hgt);
        for (int64_t i = std::max<int64_t>(0, static_cast<int64_t>(first) - top); i < hgt && top + i < end; ++i) {
            if (top + i < 0)
                continue;
            const float tt = static_cast<float>(i) * step;
            // Rounding could bring tt to 12; the limit keeps k + 1 on the last profile entry.
            const int k = std::min(static_cast<int>(tt), 11);
            const int64_t g = static_cast<int64_t>((tt - static_cast<float>(k)) * 256.0f);
            // At tt = 2.5, k = 2 and g = 128 give (18 + 35) * 128 = 6784. With a weight of 768 the
            // shift by 16 then adds 79 to the channel.
            const int64_t prof = kProfile[k] * (256 - g) + kProfile[k + 1] * g;
            uint16_t* px = j.dst + (static_cast<size_t>(top + i) * static_cast<size_t>(a.width) + O) * 3;
            for (int c = 0; c < 3; ++c) {
                px[c] = static_cast<uint16_t>(std::min<int64_t>(65535, px[c] + std::max<int64_t>(0, (prof * w0[c]) >> 16)));
                px[3 + c] =
                    static_cast<uint16_t>(std::min<int64_t>(65535, px[3 + c] + std::max<int64_t>(0, (prof * w1[c]) >> 16)));
            }
        }
    }
}

// --- dispatchers -------------------------------------------------------------------------------------------

int MP_calcPixelLensFlare(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    int rc = 0;
    // The destination needs no copy of the source, since the row task writes each of its pixels
    // from the base.
    uint16_t* base = MP_BeginOnSourceCopy(width, height, src, dst, p, 4, false, rc);
    if (!base)
        return rc;
    TaskFuncParams tmpl = beginJob(width, height, base, dst, p, 3, Texture());
    KernelJob.fval[kFlareI] = unit(p, 0);
    KernelJob.fval[kFlareS] = unit(p, 1);
    KernelJob.fval[kFlareLx] = unit(p, 2, 0);
    KernelJob.fval[kFlareLy] = unit(p, 2, 1);
    if (!MP_RunRowBatches(MP_calcLensFlareRows, tmpl, height, kLightCadence))
        return 0;
    // The finishing pass reads the untouched base as its source and the drawn flare through aux.
    if (MP_NeedsFullRowTask(p, 3)) {
        KernelJob.aux[MP_COMPOSITE_EFFECT] = dst;
        MP_RunRowBatches(MP_calcLayerCompositeRowsGeo5, tmpl, height, MP_CADENCE_NONE);
    }
    return 0;
}

int MP_calcPixelRegenbogen(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p || !src || !dst)
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    if (MP_PrepareGeometrySets(width, height, 7, p) < 0)
        return -1;
    TaskFuncParams tmpl = beginJob(width, height, src, dst, p, 6, Texture());
    KernelJob.fval[kRbI] = unit(p, 0);
    KernelJob.fval[kRbR] = unit(p, 1);
    // The slider narrows u from 0.99 to 0.75, which widens the band from a thin line to half of
    // its middle radius.
    KernelJob.fval[kRbU] = 1.0f - (unit(p, 2) * 0.24f + 0.01f);
    KernelJob.fval[kRbLeft] = unit(p, 3) * 0.4f;
    // The slider runs the other way from the left one: 0 cuts 0.4 of the half circle off the right
    // end and 1 cuts nothing.
    KernelJob.fval[kRbRight] = 0.5f - (unit(p, 4) * 0.4f + 0.1f);
    KernelJob.fval[kRbPx] = unit(p, 5, 0);
    KernelJob.fval[kRbPy] = unit(p, 5, 1);
    // Cleared before any row runs, so the test function reports this call alone.
    gLastIndex = -1;
    if (!MP_RunTableTasks(MP_calcRegenbogenPowerTable, tmpl))
        return 0;
    MP_RunRowBatches(MP_NeedsFullRowTask(p, 6) ? MP_calcRegenbogenRowsFull : MP_calcRegenbogenRowsFast, tmpl, height,
                     kLightCadence);
    return 0;
}

int MP_calcPixelPolarLight(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    // The curtain is added to the destination, which starts as the source.
    int rc = 0;
    // The destination has to start as the source because the rows only add light to the pixels
    // they reach.
    uint16_t* base = MP_BeginOnSourceCopy(width, height, src, dst, p, 7, true, rc);
    if (!base)
        return rc;

    const float W = static_cast<float>(width), Hf = static_cast<float>(height);
    const float x1 = W * unit(p, 4, 0), y1 = Hf * unit(p, 4, 1);
    const float dx = W * unit(p, 4, 2) - x1, dy = Hf * unit(p, 4, 3) - y1;
    // Ten steps per pixel of line length, so neighbouring steps leave no gaps: dx = 300 and dy =
    // 400 give 5000 steps.
    const float N = std::max(1.0f, std::sqrt(dx * dx + dy * dy) * 10.0f);
    // The fixed seed makes the same sliders draw the same curtain on each run.
    MP_SetRandomSeed(0x12345678);
    const float V = unit(p, 3);
    // The slider sets how often the generator is reseeded from its own output, 50 times at 0.5,
    // and so selects one of a series of curtain shapes.
    for (int i = 0; static_cast<float>(i) < V * 100.0f; ++i) {
        const int r1 = MP_Random(), r2 = MP_Random();
        MP_SetRandomSeed((r1 << 15) + r2);
    }
    const float factors[9] = {2.97f, 5.77f, 1.79f, 7.53f, 5.34f, 13.97f, 37.33f, 3.75f, 11.11f};
    TaskFuncParams tmpl = beginJob(width, height, base, dst, p, 6, Texture());
    KernelJobRecord& j = KernelJob;
    // Each wave frequency is stretched by a random factor from 1 to about 2.24. The draws depend
    // on their order, so an extra MP_Random call before them would change the shape.
    for (int i = 0; i < 9; ++i)
        j.fval[i] = (static_cast<float>(MP_Random() & 0x7fff) / 26384.0f + 1.0f) * factors[i];
    j.fval[kAuX1] = x1;
    j.fval[kAuY1] = y1;
    j.fval[kAuDx] = dx;
    j.fval[kAuDy] = dy;
    j.fval[kAuN] = N;
    j.fval[kAuPhi] = unit(p, 2) * 0.7f;
    j.fval[kAuG] = 25.0f * unit(p, 0);
    j.fval[kAuH] = unit(p, 1);
    j.fval[kAuR] = unit(p, 5, 2);
    j.fval[kAuGc] = unit(p, 5, 3);
    j.fval[kAuB] = unit(p, 5, 4);

    // The rows the curtain can reach.
    const Aurora a(j);
    // Starts as an empty extent: if no step falls inside the picture, R stays below S and no row
    // task runs.
    int64_t S = height, R = 0;
    for (int n = 0; static_cast<float>(n) < N; ++n) {
        const float kap = a.kappa(n);
        const int64_t X = MP_TruncIndex(a.column(n, kap));
        // Slightly wider than the row task's own column test, so the extent takes in the columns
        // drawn there.
        if (X < 0 || X >= width)
            continue;
        int top, hgt;
        a.span(kap, static_cast<float>(n) * dy / N + y1, &top, &hgt);
        S = std::min<int64_t>(S, top);
        R = std::max<int64_t>(R, static_cast<int64_t>(top) + hgt);
    }
    // A curtain from row -40 to 300 in a picture of 200 rows is cut to rows 0 to 200.
    S = std::max<int64_t>(S, 0);
    R = std::min<int64_t>(R, height);
    if (R > S) {
        j.ival[kAuFirst] = static_cast<int>(S);
        if (!MP_RunSlices(MP_calcPolarLightRows, tmpl, static_cast<int>(R - S)))
            return 0;
    }
    if (MP_NeedsFullRowTask(p, 6)) {
        j.aux[MP_COMPOSITE_EFFECT] = dst;
        MP_RunRowBatches(MP_calcLayerCompositeRowsGeo7, tmpl, height, MP_CADENCE_NONE);
    }
    return 0;
}
