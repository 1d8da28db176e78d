// Sky and weather painted into a photograph: a starry sky above the horizon where the picture resembles the
// sky colour, rain streaks, and a moon disc with its glow. Every random decision comes from the engine's
// generator, seeded with a fixed value at the start of the run.
#include "mp_overlay.h"
#include "mp_overlay_frame.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../noise/mp_noise_frame.h"
#include "../texture/mp_texture_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace mp_texture;

namespace {

// Paints stars, rain or a moon into a 16-bit RGB image, one effect per dispatcher. A dispatcher
// checks its arguments, fills the shared KernelJob record and then starts tasks that read the
// record back through their parameters. Stars and moon are drawn into a cleared scratch layer that
// is afterwards composited with the source, whereas rain is blended straight into the destination.
// The MP_WorkTable arrays are shared state as well: stars keep a power curve in table B, rain
// keeps the start rows of its drops there. The order of steps matters, since tables and layers
// must be complete before the row tasks that read them, and the order of random draws decides the
// picture.
constexpr int32_t kSeed = 0x12345678;
constexpr int kSkyCadence = 8;

// KernelJob entries: aux[kLayer] the layer the kernel draws (stars, moon), aux[kMoonTex] the moon texture;
// fval[0] stays free for the additive composite's strength.
constexpr int kLayer = 1, kMoonTex = 2;
// The star and moon indices overlap in fval (1 is the exponent for stars, the radius for the
// moon), so an index has meaning only in a job set up by its own dispatcher.
constexpr int kExponent = 1, kHorizon = 2, kSkyR = 3, kSkyG = 4, kSkyB = 5;
constexpr int kRadius = 1, kLx = 2, kLy = 3, kLz = 4, kColR = 5, kColG = 6, kColB = 7, kPhase = 8, kGlow = 9,
              kGlowRadius = 10;
constexpr int kCx = 0, kCy = 1, kHalf = 2, kGlowHalf = 3, kPano = 4, kTexW = 5, kTexH = 6;

// The task carries its job as an untyped pointer. Dispatchers write their parameters after
// beginSkyJob and before starting tasks, so the values are in place when this is read.
inline const KernelJobRecord& job(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// v modulo n into 0..n-1 for any v.
inline int64_t wrap(int64_t v, int64_t n) {
    // The remainder in C++ takes the sign of v, so -1 % 10 is -1 and needs one n added to become
    // 9. A single addition is enough because m is always above -n; n must be positive.
    const int64_t m = v % n;
    return m < 0 ? m + n : m;
}

// Passes an empty texture to beginJob; the moon hands its texture to the tasks through
// aux[kMoonTex] instead.
TaskFuncParams beginSkyJob(int width, int height, const uint16_t* src, uint16_t* dst, Params* p, int layerSlot) {
    return beginJob(width, height, src, dst, p, layerSlot, Texture());
}

// --- Stars -------------------------------------------------------------------------------------------------

struct StarDraws {
    float a1, a2, a3, a4, D;
    float peak[3];
};

// One star's seven draws, in the generator's order.
StarDraws drawStar(float size) {
    StarDraws s;
    s.a1 = static_cast<float>(MP_Random() & 0x7fff) / 32767.0f;
    s.a2 = static_cast<float>(MP_Random() & 0x7fff) / 32767.0f;
    s.a3 = static_cast<float>(MP_Random() & 0x7fff) / 32767.0f;
    s.a4 = static_cast<float>(MP_Random() & 0x7fff) / 32767.0f;
    // This draw is discarded but must stay: without it the later values of this star, and the
    // stars after it, would come from different positions in the sequence.
    MP_Random();
    // The radius runs from 0.001 to just under 40 times size. The small constant keeps it above
    // zero, because stampStar divides by it.
    s.D = static_cast<float>(MP_Random() & 0x3fff) * (1.0f / 16384.0f) * size * 40.0f + 0.001f;
    const float c = static_cast<float>(MP_Random() & 0x3fff) / 16383.0f * 2.0f;
    float A, baseR, baseB;
    // c picks a tint between bluish (0), white (around 1) and reddish (2), with A as the amount of
    // white. At c = 0 the peaks are 26214, 39321 and 65535; from A = 0.375 upwards all three
    // channels reach the 65535 limit and the star is pure white.
    if (c < 1.0f) {
        A = c;
        baseR = 0.2f;
        baseB = 0.5f;
    } else {
        A = 2.0f - c;
        baseR = 0.5f;
        baseB = 0.2f;
    }
    const float Bp = 1.0f - A;
    s.peak[0] = std::min((baseR * Bp + A) * 131070.0f, 65535.0f);
    s.peak[1] = std::min((0.3f * Bp + A) * 131070.0f, 65535.0f);
    s.peak[2] = std::min((baseB * Bp + A) * 131070.0f, 65535.0f);
    return s;
}

// Max-combines one star into the layer; rows and columns wrap around the image whatever its size.
void stampStar(const StarDraws& s, int width, int height, uint16_t* layer) {
    // a1 and a2 can be exactly 1, which puts the centre one past the last column or row; the wrap
    // below brings it back to 0.
    const int cx = static_cast<int>(static_cast<float>(width) * s.a1);
    const int cy = static_cast<int>(static_cast<float>(height) * s.a2);
    // a3 and a4 shift the centre by up to one pixel towards the top left, so the box reaches e =
    // int(D + 1) to that side. With D = 2.5 the offsets run from -3 to 2, enough for any shift.
    const int e = static_cast<int>(s.D + 1.0f);
    const float D2 = s.D * s.D;
    for (int dy = -e; dy < e; ++dy) {
        const size_t row = static_cast<size_t>(wrap(cy + dy, height)) * static_cast<size_t>(width);
        const float fy = static_cast<float>(dy) + s.a4;
        for (int dx = -e; dx < e; ++dx) {
            const float fx = static_cast<float>(dx) + s.a3;
            const float d2 = fx * fx + fy * fy;
            if (!(D2 > d2))
                continue;
            // The cubed falloff gives a small bright core: halfway out r is 0.5 and the star has
            // an eighth of its peak. Taking the maximum makes overlaps independent of drawing
            // order, also where a star larger than the image wraps onto itself.
            const float r = 1.0f - std::sqrt(d2) / s.D;
            const float v = r * r * r;
            uint16_t* px = layer + (row + static_cast<size_t>(wrap(cx + dx, width))) * 3;
            for (int c = 0; c < 3; ++c)
                px[c] = std::max<uint16_t>(px[c], static_cast<uint16_t>(static_cast<int>(v * s.peak[c])));
        }
    }
}

// Both variants share this body. It mixes each pixel towards the star layer by a weight made of
// height above the horizon, likeness to the sky colour and darkness. Since it is a mix and not an
// addition, the empty black parts of the layer darken the sky between the stars.
template <bool Full>
void starsRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const uint16_t* layer = static_cast<const uint16_t*>(j.aux[kLayer]);
    // The offset keeps a black sky colour from being a zero-length vector, which could not be
    // normalised. The pixels get the same offset below.
    float sky[3] = {j.fval[kSkyR] + 0.001f, j.fval[kSkyG] + 0.001f, j.fval[kSkyB] + 0.001f};
    const MP_Float3 n = MP_Normalize3(sky);
    const float H = j.fval[kHorizon];
    const int w = j.width;
    MP_FinishState fin{};
    if (Full)
        fin = MP_FinishBegin(p, j.width, j.height, 5, 6);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        const float fy = static_cast<float>(y);
        // Falls from 1 in the top row to 0 at the horizon: with H = 400, row 100 gives 0.75. When
        // H is 0 the comparison fails for row 0 too, so there is no division by zero.
        const float above = H > fy ? (H - fy) / H : 0.0f;
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, j.src + row, j.dst + row, [&](int x, const MP_RGB& s) {
            float weight = 0.0f;
            if (above > 0.0f) {
                const float qr = s.r + 0.001f, qg = s.g + 0.001f, qb = s.b + 0.001f;
                const float inv = 1.0f / std::sqrt(qr * qr + qg * qg + qb * qb);
                // Both colours are scaled to unit length first, so this compares hue and
                // saturation and leaves brightness out.
                const float diff = std::fabs(n.y - qg * inv) + std::fabs(n.x - qr * inv) + std::fabs(n.z - qb * inv);
                // An exact match looks up entry 65535, which is 1 for any exponent. A difference
                // of 0.3 lands near 0.9 of the table, which gives about 0.9 at exponent 1 but only
                // about 0.007 at exponent 47.
                weight = above * MP_WorkTableB[MP_ModIndex((1.0f - diff * 0.33333f) * 65535.0f)];
            }
            const float lum = s.g * p->lumg + s.r * p->lumr + s.b * p->lumb;
            // Bright areas such as clouds hold back the stars: luminance 0.5 leaves 75 % of the
            // weight, luminance 1 leaves none.
            weight *= 1.0f - lum * lum;
            const uint16_t* tp = layer + row + 3 * static_cast<size_t>(x);
            const float v = 1.0f - weight;
            return MP_RGB{v * s.r + weight * (tp[0] * MP_INV65535), v * s.g + weight * (tp[1] * MP_INV65535),
                          v * s.b + weight * (tp[2] * MP_INV65535)};
        });
    }
}

// --- Rain --------------------------------------------------------------------------------------------------

// Blends a pixel towards 80 % white with weight a (0..16383).
inline void rainBlend(uint16_t* px, int64_t a) {
    // 52428 is 80 % of 65535. The two weights add up to 16383, so after the shift by 14 the result
    // stays within 16 bits, provided a keeps to its range.
    for (int c = 0; c < 3; ++c)
        px[c] = static_cast<uint16_t>((static_cast<int64_t>(px[c]) * (16383 - a) + a * 52428) >> 14);
}

// --- Moon --------------------------------------------------------------------------------------------------

// The columns of relative offsets a moon row visits: all of -e .. e-1 whose column lies in the image, or in
// panorama mode at most one image width of them, centred on the moon, each wrapped into the image.
struct MoonColumns {
    int lo, hi; // relative offsets [lo, hi)
    MoonColumns(int cx, int e, int width, bool pano) {
        if (pano) {
            lo = -e;
            hi = e;
            // Without this limit a glow wider than the panorama would visit a column twice and add
            // its light twice. With width 100 and e = 80 the range shrinks from -80..79 to
            // -50..49.
            if (hi - lo > width) {
                lo = -(width / 2);
                hi = lo + width;
            }
        } else {
            // When the moon lies outside the image this can leave hi at or below lo, and the
            // column loop then does nothing.
            lo = std::max(-e, -cx);
            hi = std::min(e, width - cx);
        }
    }
};

// Outside panorama mode there is no bounds check here; the offset must come from the MoonColumns
// range built with the same arguments.
inline int moonColumn(int cx, int j, int width, bool pano) {
    return pano ? static_cast<int>(wrap(static_cast<int64_t>(cx) + j, width)) : cx + j;
}

// Walks the moon layer's rows [firstRow, endRow) of a sphere of half size e and the given radius around the
// job's centre, relative to it (row r is offset r - e). For every pixel inside the sphere's outline on the side
// the light falls on it calls fn(px, row offset, column offset, distance from the centre in radii, shading).
template <class Fn>
void litSphereRows(const TaskFuncParams& t, int e, float radius, Fn&& fn) {
    const KernelJobRecord& j = job(t);
    uint16_t* layer = static_cast<uint16_t*>(j.aux[kLayer]);
    const int cx = j.ival[kCx], cy = j.ival[kCy];
    const bool pano = j.ival[kPano] != 0;
    const float q = 1.0f / radius;
    const float Lx = j.fval[kLx], Ly = j.fval[kLy], Lz = j.fval[kLz];
    const float L2 = Lx * Lx + Ly * Ly + Lz * Lz;
    const MoonColumns cols(cx, e, j.width, pano);
    for (int r = t.firstRow; r < t.endRow; ++r) {
        const int g = r - e;
        // Rows are clipped even in panorama mode; only columns wrap. The row range of the task
        // counts from the top of the sphere, not of the image.
        const int y = cy + g;
        if (y < 0 || y >= j.height)
            continue;
        uint16_t* line = layer + static_cast<size_t>(y) * static_cast<size_t>(j.width) * 3;
        for (int jj = cols.lo; jj < cols.hi; ++jj) {
            // Squared in 64 bits, so large glow radii cannot overflow an int.
            const int64_t sq = static_cast<int64_t>(g) * g + static_cast<int64_t>(jj) * jj;
            const float rho = std::sqrt(static_cast<float>(sq)) * q;
            if (!(rho < 1.0f))
                continue;
            // With this depth the normal is not of unit length: at rho = 0.5 its square is 0.25 +
            // 0.5 = 0.75. That is why N below divides by the lengths of both the normal and the
            // light.
            const float z = std::sqrt(1.0f - rho);
            const float nx = static_cast<float>(jj) * q, ny = static_cast<float>(g) * q;
            const float K = nx * Lx + ny * Ly + z * Lz;
            // The light vector points away from the light, so a negative product means the surface
            // faces it. Pixels on the dark side are never passed to fn and keep what the layer
            // holds.
            if (!(K < 0.0f))
                continue;
            const float N = std::sqrt((nx * nx + ny * ny + z * z) * L2);
            // Runs from just above 0.01 at the edge of the light to 1 at the centre of a fully lit
            // sphere; the extra factor z darkens the rim.
            const float shade = -(K / N) * z * 0.99f + 0.01f;
            fn(line + static_cast<size_t>(moonColumn(cx, jj, j.width, pano)) * 3, g, jj, rho, shade);
        }
    }
}

// The layer the stars and the moon are drawn into: the scratch buffer of one image, taken before the geometry
// sets below geometrySlots are prepared; null when either cannot be had.
uint16_t* layerScratch(int width, int height, int geometrySlots, Params* p) {
    auto* layer = reinterpret_cast<uint16_t*>(MP_NoiseScratch(MP_NoiseImageBytes(width, height)));
    if (!layer || MP_PrepareGeometrySets(width, height, geometrySlots, p) < 0)
        return nullptr;
    return layer;
}

} // namespace

// --- tasks -------------------------------------------------------------------------------------------------

void MP_calcStarsPowerTable(TaskFuncParams t) {
    // The row range of this task counts table entries. Entry i holds (i / 65535) to the exponent,
    // and the star rows read it, so the whole table must be done before they start.
    const float exponent = job(t).fval[kExponent];
    const int first = std::max(0, t.firstRow), end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i)
        MP_WorkTableB[i] = std::pow(static_cast<float>(i) * (1.0f / 65535.0f), exponent);
}

// Expects a cleared layer, because stars only ever raise values. Reseeding repeats the same stars
// on each run, and as positions are fractions of width and height they keep their relative places
// at other image sizes.
void MP_StarsPlace(int width, int height, uint16_t* layer, const Params* p) {
    if (!layer || !p || width <= 0 || height <= 0)
        return;
    MP_SetRandomSeed(kSeed);
    const float density = unit(p, 0);
    // Squaring gives finer control at the low end: 0.5 yields 2500 stars, 1 yields 10000, and 0
    // yields none.
    const float count = density * density * 10000.0f;
    const float size = unit(p, 1) * previewScale(p);
    for (int j = 0; static_cast<float>(j) < count; ++j)
        stampStar(drawStar(size), width, height, layer);
}

void MP_calcStarsRowsFull(TaskFuncParams t) { starsRows<true>(t); }
void MP_calcStarsRowsFast(TaskFuncParams t) { starsRows<false>(t); }

// The row range counts drops in the work tables, not image rows. Drops may cross the same pixels,
// and each blend reads and rewrites them, so ranges run at the same time could lose each other's
// updates.
void MP_calcRainDrops(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    const int width = j.width, height = j.height;
    uint16_t* img = j.dst;
    const float slope = j.fval[MP_RAIN_SLOPE];
    for (int i = t.firstRow; i < t.endRow; ++i) {
        // The dispatcher marks the slots it has filled with 0xffff; other values are skipped.
        if (MP_WorkTableInt[i] != 0xffff)
            continue;
        const float alpha = MP_WorkTableC[i];
        const float length = MP_WorkTableD[i];
        int64_t row = wrap(MP_TruncIndex(MP_WorkTableB[i]), height);
        float x = MP_WorkTableA[i];
        const int64_t steps = MP_TruncIndex(length);
        // Finite because the dispatcher stores no length below 1.
        const float invLength = 1.0f / length;
        for (int64_t k = 0; k < steps; ++k) {
            const float pk = static_cast<float>(k) * invLength;
            // The streak brightens over its first 80 % and fades quickly after that: 0.5 at 40 %
            // of its length, 1 at 80 %, 0.5 again at 90 %.
            const float f = pk < 0.8f ? pk * 1.25f : 1.0f - (pk - 0.8f) * 5.0f;
            const int64_t u = MP_TruncIndex(x);
            const float fr = x - static_cast<float>(u);
            const float w1 = (1.0f - fr) * alpha * f;
            const int64_t a1 = static_cast<int64_t>(w1 * 16383.0f);
            const int64_t a2 = static_cast<int64_t>((1.0f - w1) * alpha * f * 16383.0f);
            uint16_t* line = img + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
            rainBlend(line + static_cast<size_t>(wrap(u, width)) * 3, a1);
            rainBlend(line + static_cast<size_t>(wrap(u + 1, width)) * 3, a2);
            // A streak that leaves the bottom goes on at the top, and the column wrap does the
            // same for slanted streaks at the sides.
            row = row + 1 == height ? 0 : row + 1;
            x += slope;
        }
    }
}

void MP_calcMoonDiscRows(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    const uint16_t* tex = static_cast<const uint16_t*>(j.aux[kMoonTex]);
    const int Tw = j.ival[kTexW], Th = j.ival[kTexH];
    const int e = j.ival[kHalf];
    const float col[3] = {j.fval[kColR], j.fval[kColG], j.fval[kColB]};
    // Stores instead of adding, so this pass has to run before the glow, which it would otherwise
    // wipe out inside the disc.
    litSphereRows(t, e, j.fval[kRadius], [&](uint16_t* px, int g, int jj, float, float shade) {
        // The texture is laid flat over the square of side 2e: offset -e maps to 0 and offset 0 to
        // the middle, 512 for a texture 1024 wide.
        const MP_RGB c = MP_tex2D16intBilinear(static_cast<float>(Tw) * (static_cast<float>(jj) / e * 0.5f + 0.5f),
                                               (static_cast<float>(g) / e * 0.5f + 0.5f) * static_cast<float>(Th),
                                               Tw, Th, tex);
        const float cc[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k)
            px[k] = MP_Store16(cc[k] * (col[k] * 65535.0f) * shade);
    });
}

void MP_calcMoonGlowRows(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    // Ties the glow to the lit part of the moon: 1.5 at phase 0.5, 0.75 at 0.25, and 0 at either
    // end.
    const float phase = (1.0f - std::fabs(j.fval[kPhase] - 0.5f) * 2.0f) * 1.5f;
    const float gain = 65535.0f * (j.fval[kGlow] * 3.0f) * 0.25f;
    const float col[3] = {j.fval[kColR], j.fval[kColG], j.fval[kColB]};
    litSphereRows(t, j.ival[kGlowHalf], j.fval[kGlowRadius], [&](uint16_t* px, int, int, float M, float shade) {
        // Fades linearly to nothing at the glow radius. The glow also covers the disc and
        // brightens it.
        const float w = phase * (1.0f - M) * shade;
        for (int k = 0; k < 3; ++k) {
            const int64_t add = MP_TruncIndex(w * col[k] * gain);
            // The limit is needed even on an empty layer: at full glow and phase 0.5 the centre of
            // a white moon adds about 73700.
            px[k] = static_cast<uint16_t>(std::min<int64_t>(65535, std::max<int64_t>(0, px[k] + add)));
        }
    });
}

// Adds the layer, scaled by the strength, to the source in 14-bit fixed point; the sum works out
// as 16384 * s + e * layer. At strength 0.5, source 40000 and layer 20000 give 50000, while layer
// 60000 would give 70000 and is held at 65535.
void MP_calcMoonRowsFast(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    const uint16_t* layer = static_cast<const uint16_t*>(j.aux[MP_COMPOSITE_EFFECT]);
    const int64_t e = MP_TruncIndex(j.fval[MP_COMPOSITE_K] * 16384.0f);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(j.width) * 3;
        for (size_t i = row; i < row + static_cast<size_t>(j.width) * 3; ++i) {
            const int64_t s = j.src[i];
            const int64_t m = e * (layer[i] + s) + (16384 - e) * s;
            j.dst[i] = m > 0x3fffffff ? 65535 : static_cast<uint16_t>(m >> 14);
        }
    }
}

// --- dispatchers -------------------------------------------------------------------------------------------

int MP_calcPixelStars(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p || !src || !dst)
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    uint16_t* layer = layerScratch(width, height, 6, p);
    if (!layer)
        return -1;
    TaskFuncParams tmpl = beginSkyJob(width, height, src, dst, p, 5);
    KernelJob.aux[kLayer] = layer;
    // Setting 0 gives exponent 1, a loose match; setting 1 gives 47, which admits only colours
    // very close to the chosen sky.
    KernelJob.fval[kExponent] = unit(p, 2) * 46.0f + 1.0f;
    KernelJob.fval[kHorizon] = unit(p, 3, 1) * static_cast<float>(height);
    KernelJob.fval[kSkyR] = unit(p, 4, 2);
    KernelJob.fval[kSkyG] = unit(p, 4, 3);
    KernelJob.fval[kSkyB] = unit(p, 4, 4);
    if (!MP_RunTableTasks(MP_calcStarsPowerTable, tmpl))
        return 0;
    // The scratch buffer may hold earlier contents, and any leftover would survive the maximum in
    // stampStar.
    std::memset(layer, 0, MP_NoiseImageBytes(width, height));

    MP_StarsPlace(width, height, layer, p);

    // The full variant is needed when the finishing step has work to do; otherwise the fast one
    // only blends and stores.
    const MP_TaskFunc rows = MP_NeedsFullRowTask(p, 5) ? MP_calcStarsRowsFull : MP_calcStarsRowsFast;
    MP_RunRowBatches(rows, tmpl, height, kSkyCadence);
    return 0;
}

int MP_calcPixelRain(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    // The streaks are drawn into the destination, which starts as the source; the scratch copy is the base of
    // the finishing pass.
    int rc = 0;
    uint16_t* base = MP_BeginOnSourceCopy(width, height, src, dst, p, 0, true, rc);
    if (!base)
        return rc;

    MP_SetRandomSeed(kSeed);
    const float De = unit(p, 0), Ln = unit(p, 1), Di = unit(p, 2), Tr = unit(p, 3);
    // The count follows the image size: 4000 by 3000 gives about 3500 drops at density 0 and
    // 350000 at density 1.
    const int64_t n = MP_TruncIndex(static_cast<float>(width + height) * 50.0f * (De * 0.99f + 0.01f));
    // Grows more slowly than the image: at a height of 3000 the longest streak is about 122 rows.
    const float Lmax = std::pow(static_cast<float>(height), 0.6f) * (Ln * 0.99f + 0.01f);
    TaskFuncParams tmpl = beginSkyJob(width, height, base, dst, p, 4);
    // Columns moved per row, from -1 to 1; the middle setting 0.5 gives vertical rain.
    KernelJob.fval[MP_RAIN_SLOPE] = (Di - 0.5f) * 2.0f;
    // The tables hold MP_TABLE_SIZE drops, so larger counts are made and drawn in chunks. The
    // generator is not reseeded in between, so chunking does not alter the pattern.
    for (int64_t s0 = 0; s0 < n; s0 += MP_TABLE_SIZE) {
        // An abort starts no further chunk (a set flag starts no task either); the caller drops the result.
        if (MP_UI_GetAbort())
            return 0;
        const int count = static_cast<int>(std::min<int64_t>(MP_TABLE_SIZE, n - s0));
        for (int i = 0; i < count; ++i) {
            // Start rows are not random: they advance evenly from top to bottom over the n drops.
            // Column, opacity and length use one draw each, in this order.
            MP_WorkTableB[i] = static_cast<float>(s0 + i) / static_cast<float>(n) * static_cast<float>(height);
            MP_WorkTableA[i] = static_cast<float>(MP_Random() & 0x7fff) * (1.0f / 32768.0f) * static_cast<float>(width);
            MP_WorkTableC[i] = static_cast<float>(MP_Random() & 0x7fff) * (1.0f / 32768.0f) * 0.4f * (1.0f - Tr);
            // Between half and all of Lmax, but at least 1, so that the division by the length in
            // MP_calcRainDrops holds.
            MP_WorkTableD[i] = std::max(
                (static_cast<float>(MP_Random() & 0x7fff) * (1.0f / 32768.0f) * 0.5f + 0.5f) * Lmax, 1.0f);
            MP_WorkTableInt[i] = 0xffff;
        }
        TaskFuncParams t = tmpl;
        t.firstRow = 0;
        t.endRow = count;
        // Called directly for the whole chunk, so the drops are blended one after another and the
        // tables are free for refilling on return.
        MP_calcRainDrops(t);
        if (MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step, static_cast<float>(s0) / static_cast<float>(n) *
                                                          MP_KernelProgress.scale +
                                                          MP_KernelProgress.offset);
    }

    if (MP_PrepareGeometrySets(width, height, 5, p) < 0)
        return 0;
    // Without finishing work the destination already holds the result. Otherwise the composite
    // takes the clean copy as source and the streaked destination as effect, and writes over the
    // latter.
    if (MP_NeedsFullRowTask(p, 4)) {
        KernelJob.src = base;
        KernelJob.dst = dst;
        KernelJob.aux[MP_COMPOSITE_EFFECT] = dst;
        MP_RunRowBatches(MP_calcLayerCompositeRowsGeo5, tmpl, height, kSkyCadence);
    }
    return 0;
}

int MP_calcPixelMoon(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p || !src || !dst)
        return -1;
    const Texture tex = readTexture(1);
    if (tex.empty())
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    uint16_t* layer = layerScratch(width, height, 7, p);
    if (!layer)
        return -1;
    std::memset(layer, 0, MP_NoiseImageBytes(width, height));

    const float Sz = unit(p, 0), Ph = unit(p, 1), In = unit(p, 2), Fa = unit(p, 3), Gl = unit(p, 4);
    const float ps = previewScale(p);
    const float size = ps > 0.0f ? Sz * ps / ps : Sz;
    // The radius is half the shorter side times the size setting, plus 1 so that it can be
    // inverted even at size 0: 4000 by 3000 at 0.2 gives 301.
    const float R = static_cast<float>(std::min(width, height)) * size * 0.5f + 1.0f;
    const double phi = static_cast<double>(Ph) * M_PI * 2.0;
    const float g = 2.0f * Fa;
    float col[3];
    // The tint goes from white through pale yellow (255, 240, 96) at Fa = 0.5 to orange (255, 96,
    // 32) at 1. At Fa = 0.25 green is about 0.97 and blue about 0.69.
    if (g < 1.0f) {
        const float b = (1.0f - g) * 255.0f;
        col[0] = (g * 255.0f + b) / 255.0f;
        col[1] = (g * 240.0f + b) / 255.0f;
        col[2] = (g * 96.0f + b) / 255.0f;
    } else {
        const float u = g - 1.0f;
        col[0] = ((1.0f - u) * 255.0f + u * 255.0f) / 255.0f;
        col[1] = ((1.0f - u) * 240.0f + u * 96.0f) / 255.0f;
        col[2] = ((1.0f - u) * 96.0f + u * 32.0f) / 255.0f;
    }
    // The glow reaches from one moon radius at Gl = 0 to seven at 1.
    const float Rg = R * (Gl * 3.0f * 2.0f + 1.0f);
    const int L = static_cast<int>(R + 1.0f), Lg = static_cast<int>(Rg + 1.0f);

    TaskFuncParams tmpl = beginSkyJob(width, height, src, dst, p, 6);
    KernelJobRecord& j = KernelJob;
    j.aux[kLayer] = layer;
    j.aux[kMoonTex] = const_cast<uint16_t*>(tex.data);
    j.ival[kTexW] = tex.width;
    j.ival[kTexH] = tex.height;
    j.ival[kCx] = static_cast<int>(static_cast<float>(width) * unit(p, 5, 0));
    j.ival[kCy] = static_cast<int>(static_cast<float>(height) * unit(p, 5, 1));
    j.ival[kHalf] = L;
    j.ival[kGlowHalf] = Lg;
    j.ival[kPano] = MP_UI_GetPanoramaMode() ? 1 : 0;
    j.fval[kRadius] = R;
    j.fval[kGlowRadius] = Rg;
    // Phase 0 points the light at the viewer, so nothing is lit; 0.5 points it away from the
    // viewer for a full moon; 0.25 lights the left side. The vector's length stays near 2, so it
    // is never zero.
    j.fval[kLx] = static_cast<float>(2.0 * std::sin(phi));
    j.fval[kLy] = static_cast<float>(-0.4 * std::sin(phi));
    j.fval[kLz] = static_cast<float>(2.0 * std::cos(phi));
    j.fval[kColR] = col[0];
    j.fval[kColG] = col[1];
    j.fval[kColB] = col[2];
    j.fval[kPhase] = Ph;
    j.fval[kGlow] = Gl;
    // 2 * L rows cover the offsets -L to L - 1. The disc must be finished before the glow is added
    // on top.
    if (!MP_RunRowBatches(MP_calcMoonDiscRows, tmpl, 2 * L, MP_CADENCE_NONE))
        return 0;
    if (!MP_RunRowBatches(MP_calcMoonGlowRows, tmpl, 2 * Lg, MP_CADENCE_NONE))
        return 0;

    // Both composite variants take the finished layer and its strength from these two slots.
    j.aux[MP_COMPOSITE_EFFECT] = layer;
    j.fval[MP_COMPOSITE_K] = In;
    const MP_TaskFunc rows = MP_NeedsFullRowTask(p, 6) ? MP_calcLayerCompositeAddRowsGeo7 : MP_calcMoonRowsFast;
    MP_RunRowBatches(rows, tmpl, height, kSkyCadence);
    return 0;
}
