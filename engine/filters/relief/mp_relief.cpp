// The relief and material shadings. Per pixel: the slope (gx, gy) from a disc of the float luminance plane
// with signed distance weights W1 (row and column offsets) and their magnitudes W2, the normal (gx, gy, 1)
// against the light vector, and a factor |cos|^e * (e / 2 + 1) from a power table (AddReflector computes its
// power directly). The disc is the kernel shape of the runner's margin rule, built by the dispatcher itself
// (so a direct caller gets the same disc); its columns wrap in panorama mode. The weight rows belong to the run
// and are filled out to the widest half-width of the disc, so no sample reads a weight another run left.
#include "mp_relief.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_tasks.h"
#include "../noise/mp_noise_frame.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Shades a picture as if its brightness were a surface under a lamp. runRelief sets up the light,
// the neighbourhood, the luminance plane, the weights and the power table; the row tasks then turn
// each pixel's window into a slope, the slope into a light factor and the factor into a colour.
// The tasks get their input through KernelJob, its aux slots and MP_WorkTableA, which are shared,
// so these must be filled before the rows start and two runs must not overlap. The Kind values
// index the table in infoOf, so both orders must agree.
enum Kind { kLight = 0, kWax = 1, kPlastic = 2, kSoft = 3, kReflector = 4 };

constexpr int kRunSlot = 0;   // KernelJob.aux: the ReliefRun of the run
constexpr int kPlaneSlot = 1; // KernelJob.aux: the float luminance plane
// In pixels of the full-size picture, before the preview scale and the kernel multiplier are
// applied.
constexpr int kMaxRadius = 50;
constexpr int kTile = 256; // columns whose slopes a row task keeps at once
constexpr int kLanes = 16; // adjacent pixels summed side by side
constexpr float kInv32768 = 3.0517578e-05f;
// This is 1 / sqrt(3), one component of the unit vector with equal red, green and blue.
constexpr float kUnitDirection = 0.57734996f;

// Everything the rows of one run read besides the job record.
struct ReliefRun {
    float W1[MP_KERNEL_LX_SIZE] = {}; // signed weight of offset d at [500 + d]
    float W2[MP_KERNEL_LX_SIZE] = {}; // |W1|
    float lx = 0.0f, ly = 0.0f, lz = 0.1f;
    float lenL = 1.0f;
    float gain = 1.0f;
    float tone = 0.0f;                // SoftRelief: toning k
    float T[3] = {0.0f, 0.0f, 0.0f}; // SoftRelief: tone colour
    float V[3] = {0.0f, 0.0f, 0.0f}; // AddReflector: tint
    float m = 0.0f;                   // AddReflector: 1 / (max(V) + 0.001)
    // Both pointers are borrowed: nb is a local of runRelief and plane is scratch memory, so the
    // record must not be used after that call.
    const MP_Neighbourhood* nb = nullptr;
    const float* plane = nullptr;
};

// Light, wax and plastic read slot 0 as radius, 1 as exponent, 2 as position and 3 as layer. Soft
// relief puts blur in 2, toning in 3 and colour in 5, which moves position to 4 and layer to 6.
// The reflector has just position, tint and layer.
constexpr int layerSlotOf(int kind) { return kind == kSoft ? 6 : (kind == kReflector ? 2 : 3); }
constexpr int positionSlotOf(int kind) { return kind == kSoft ? 4 : (kind == kReflector ? 0 : 2); }

// --- slope estimate ---------------------------------------------------------------------------------------------

struct Slope {
    float gx, gy;
};

// Dividing by the weight sum gives a weighted mean difference, so a common scale of the weights
// drops out. The sum is 0 when no sample lies beside the centre, as in a picture one column wide;
// the plain sum, 0, is then returned instead of 0 / 0.
inline Slope slopeOf(float gain, float Sw, float Sx, float Sr, float Sy) {
    return {Sw > 0.0f ? gain * Sx / Sw : Sx, Sr > 0.0f ? gain * Sy / Sr : Sy};
}

// The sums of one pixel through the window's clipping or wrapping.
MP_ROW_INLINE Slope pixelSlope(const ReliefRun& run, int w, int x, int y, float c) {
    const MP_Neighbourhood& nb = *run.nb;
    // Moved to the middle of the arrays, so a signed offset can be the index.
    const float* W1 = run.W1 + MP_MAX_KERNEL_HEIGHT;
    const float* W2 = run.W2 + MP_MAX_KERNEL_HEIGHT;
    int first, last;
    nb.rows(y, first, last);
    float Sw = 0.0f, Sx = 0.0f, Sy = 0.0f, Sr = 0.0f;
    for (int ky = first; ky <= last; ++ky) {
        const int h = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        const float* row = run.plane + static_cast<size_t>(y + ky) * w;
        const float wy = W1[ky];
        int n = 0;
        if (nb.panorama) {
            // After this shift wrap[kx] is the picture column for x + kx, also when x + kx is
            // negative or past the right edge.
            const int32_t* wrap = nb.wrap + nb.widest + x;
            for (int kx = -h; kx <= h; ++kx) {
                const float t = c - row[wrap[kx]];
                Sw += W2[kx];
                Sx += t * W1[kx];
                Sy += t * wy;
            }
            n = 2 * h + 1;
        } else {
            int kf, kl;
            nb.columns(x, h, kf, kl);
            for (int kx = kf; kx <= kl; ++kx) {
                const float t = c - row[x + kx];
                Sw += W2[kx];
                Sx += t * W1[kx];
                Sy += t * wy;
            }
            // A range with kl < kf holds no samples and must count as 0, or it would lower Sr.
            n = kl >= kf ? kl - kf + 1 : 0;
        }
        // Each sample of the row adds to Sy with the same weight, so their number times its
        // magnitude is the row's share of the divisor.
        Sr += static_cast<float>(n) * W2[ky];
    }
    return slopeOf(run.gain, Sw, Sx, Sr, Sy);
}

// kLanes adjacent pixels far from the left and right edges: every one sees the whole row of its window, so
// the weights are shared and the sums run side by side, each pixel adding its samples in the same order as
// pixelSlope.
MP_ROW_INLINE void laneSlopes(const ReliefRun& run, int w, int x, int y, const float* c, Slope* out) {
    const MP_Neighbourhood& nb = *run.nb;
    const float* W1 = run.W1 + MP_MAX_KERNEL_HEIGHT;
    const float* W2 = run.W2 + MP_MAX_KERNEL_HEIGHT;
    int first, last;
    nb.rows(y, first, last);
    float Sx[kLanes], Sy[kLanes];
    for (int i = 0; i < kLanes; ++i)
        Sx[i] = Sy[i] = 0.0f;
    float Sw = 0.0f, Sr = 0.0f;
    for (int ky = first; ky <= last; ++ky) {
        const int h = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        const float* row = run.plane + static_cast<size_t>(y + ky) * w + x;
        const float wy = W1[ky];
        for (int kx = -h; kx <= h; ++kx) {
            const float w1 = W1[kx];
            const float* q = row + kx;
            Sw += W2[kx];
            for (int i = 0; i < kLanes; ++i) {
                const float t = c[i] - q[i];
                Sx[i] += t * w1;
                Sy[i] += t * wy;
            }
        }
        Sr += static_cast<float>(2 * h + 1) * W2[ky];
    }
    for (int i = 0; i < kLanes; ++i)
        out[i] = slopeOf(run.gain, Sw, Sx[i], Sr, Sy[i]);
}

// --- light and effect -------------------------------------------------------------------------------------------

inline float factorOf(const ReliefRun& run, Slope s) {
    const float cosine =
        (s.gy * run.ly + s.gx * run.lx + run.lz) / (std::sqrt(s.gy * s.gy + s.gx * s.gx + 1.0f) * run.lenL);
    return MP_WorkTableA[MP_TableIndex(std::fabs(cosine) * 65535.0f)];
}

inline float lumOf(MP_RGB v, float lr, float lg, float lb) { return v.g * lg + v.r * lr + v.b * lb; }

template <int K>
inline MP_RGB effectOf(const ReliefRun& run, MP_RGB B, float c, Slope s, float lr, float lg, float lb) {
    if (K == kReflector) {
        // The normal's upright part is 0.125 here instead of 1, and 0.015625 is its square, so a
        // given slope counts eight times as much against it.
        const float cosine = (s.gy * run.ly + s.gx * run.lx + run.lz * 0.125f) /
                             (std::sqrt(s.gy * s.gy + s.gx * s.gx + 0.015625f) * run.lenL);
        // The highlight scales with the pixel's own luminance, so black pixels, with c = 0, get
        // nothing added.
        const float o = std::pow(std::fabs(cosine), 8.001f) * (8.001f * 0.5f + 1.0f) * (c * 0.95f) * run.lenL;
        const float m = run.m;
        // m brings the strongest tint channel close to 1: (0.5, 0.25, 0) becomes about (0.998,
        // 0.499, 0). The tint thus sets the hue much more than the strength.
        return {B.r + m * run.V[0] * o, B.g + m * run.V[1] * o, B.b + m * run.V[2] * o};
    }
    const float f = factorOf(run, s);
    // The factor lifts the channels that are darker than itself: (0.2, 0.6, 0.9) with f = 0.5
    // becomes (0.5, 0.6, 0.9).
    if (K == kPlastic)
        return {std::max(B.r, f), std::max(B.g, f), std::max(B.b, f)};
    const MP_RGB S = {f * B.r, f * B.g, f * B.b};
    if (K != kSoft)
        return S;
    const float k = run.tone;
    const float u = 1.0f - k;
    MP_RGB X = S;
    // Each pass turns the colour towards the direction of X + T and mixes the result with the
    // untoned S. The second pass starts from the first one's result but again mixes in S. With k =
    // 0, P is 0 and u is 1, so S comes through unchanged up to the clamp.
    for (int pass = 0; pass < 2; ++pass) {
        const MP_RGB sum = {X.r + run.T[0], X.g + run.T[1], X.b + run.T[2]};
        const float n2 = sum.r * sum.r + sum.g * sum.g + sum.b * sum.b;
        // A zero sum has no direction, so the grey one is used and the division by len is avoided.
        MP_RGB d = {kUnitDirection, kUnitDirection, kUnitDirection};
        if (n2 > 0.0f) {
            const float len = std::sqrt(n2);
            d = {sum.r / len, sum.g / len, sum.b / len};
        }
        // P scales d so that it carries about k times the luminance of X; the 0.001 keeps the
        // divisor above 0 when d has no luminance.
        const float P = lumOf(X, lr, lg, lb) / (lumOf(d, lr, lg, lb) + 0.001f) * k;
        X = {P * d.r + u * S.r, P * d.g + u * S.g, P * d.b + u * S.b};
    }
    return {MP_Clamp01(X.r), MP_Clamp01(X.g), MP_Clamp01(X.b)};
}

// --- row tasks --------------------------------------------------------------------------------------------------

template <int K, bool Full>
MP_ROW_INLINE void reliefRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const ReliefRun& run = *static_cast<const ReliefRun*>(job->aux[kRunSlot]);
    const Params* params = t.params;
    const int w = job->width;
    const float lr = params->lumr, lg = params->lumg, lb = params->lumb;
    const int layerSlot = layerSlotOf(K);
    const MP_FinishState fin = MP_FinishBegin(params, w, job->height, layerSlot, layerSlot + 1);
    const int widest = run.nb->widest;
    // Blocks of kLanes pixels start where every window column lies inside the row.
    const int lo = widest;
    // With w = 100 and widest = 20, blocks start at 20, 36 and 52. One at 68 would reach column
    // 103, so 68 to 99 are done one by one, as are 0 to 19.
    const int hi = w - widest;
    float c[kTile];
    Slope s[kTile];
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t at = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = job->src + at;
        uint16_t* dstRow = job->dst + at;
        for (int tx = 0; tx < w; tx += kTile) {
            const int tend = w - tx > kTile ? tx + kTile : w;
            for (int x = tx; x < tend; ++x) {
                const uint16_t* px = srcRow + 3 * x;
                // This path weights the raw 16-bit channels and scales the sum once. Its rounding
                // can differ from that of the other branch, so the two are not interchangeable bit
                // for bit.
                if (K == kLight && !Full)
                    c[x - tx] = (static_cast<float>(px[1]) * lg + static_cast<float>(px[0]) * lr +
                                 static_cast<float>(px[2]) * lb) *
                                MP_INV65535;
                else
                    c[x - tx] = lumOf(MP_ReadPixel(px), lr, lg, lb);
            }
            int x = tx;
            while (x < tend) {
                // The last test keeps a block inside the tile, because c and s have just kTile
                // entries.
                if (x >= lo && x + kLanes <= hi && x + kLanes <= tend) {
                    laneSlopes(run, w, x, y, c + (x - tx), s + (x - tx));
                    x += kLanes;
                } else {
                    s[x - tx] = pixelSlope(run, w, x, y, c[x - tx]);
                    ++x;
                }
            }
            if (Full) {
                // c and s are indexed from the start of the tile, hence xx - tx, while the
                // finishing code works with picture columns.
                MP_FinishRow(fin, y, tx, tend, srcRow, dstRow, [&](int xx, MP_RGB B) {
                    return effectOf<K>(run, B, c[xx - tx], s[xx - tx], lr, lg, lb);
                });
            } else if (K == kLight) {
                for (int xx = tx; xx < tend; ++xx) {
                    // The factor is applied to the 16-bit values directly, with no conversion to
                    // 0..1 and back.
                    const float f = factorOf(run, s[xx - tx]);
                    const uint16_t* px = srcRow + 3 * xx;
                    uint16_t* out = dstRow + 3 * xx;
                    const uint16_t r = px[0], g = px[1], b = px[2];
                    out[0] = MP_Store16(static_cast<float>(r) * f);
                    out[1] = MP_Store16(static_cast<float>(g) * f);
                    out[2] = MP_Store16(static_cast<float>(b) * f);
                }
            } else {
                for (int xx = tx; xx < tend; ++xx)
                    MP_WritePixelClamped(
                        effectOf<K>(run, MP_ReadPixel(srcRow + 3 * xx), c[xx - tx], s[xx - tx], lr, lg, lb),
                        dstRow + 3 * xx);
            }
        }
    }
}

// --- weights ----------------------------------------------------------------------------------------------------

inline float signOf(int d) { return d > 0 ? 1.0f : (d < 0 ? -1.0f : 0.0f); }

// Fills offsets -ext..ext of the run's weight rows for radius r.
void fillWeights(ReliefRun& run, int kind, int r, int ext) {
    const float rr = static_cast<float>(r * r);
    for (int d = -ext; d <= ext; ++d) {
        float w1;
        if (kind == kLight) {
            // For r = 2 and d = 1 this is 1 / (4 * pi) * exp(-1 / 4), about 0.062.
            w1 = signOf(d) / (rr * MP_PI) * std::exp(-static_cast<float>(d * d) / rr);
        } else if (kind == kReflector) {
            // Same formula as for the light, but the exponential is taken in double and then
            // rounded, so merging the two branches could change the last bits.
            const float e = static_cast<float>(std::exp(static_cast<double>(-static_cast<float>(d * d) / rr)));
            w1 = signOf(d) / (rr * MP_PI) * e;
        } else {
            // Falls off slowly with distance: r = 4 gives 2 at d = 1, 1 at d = 3 and -1 at d = -3.
            w1 = signOf(d) * static_cast<float>(r) / static_cast<float>((d < 0 ? -d : d) + 1);
        }
        run.W1[MP_MAX_KERNEL_HEIGHT + d] = w1;
        run.W2[MP_MAX_KERNEL_HEIGHT + d] = std::fabs(w1);
    }
}

// full goes through the finishing code for the layer, fast writes the effect straight to dst.
struct KindInfo {
    MP_TaskFunc full, fast;
};

// The index is not checked, so kind must be one of the five Kind values.
const KindInfo& infoOf(int kind) {
    static const KindInfo info[5] = {
        {MP_calcLightTunerRowsFull, MP_calcLightTunerRowsFast},
        {MP_calcWaxPaintRowsFull, MP_calcWaxPaintRowsFast},
        {MP_calcPlasticsRowsFull, MP_calcPlasticsRowsFast},
        {MP_calcSoftReliefRowsFull, MP_calcSoftReliefRowsFast},
        {MP_calcAddReflectorRowsFull, MP_calcAddReflectorRowsFast},
    };
    return info[kind];
}

// The lower limit keeps r * r from becoming a zero divisor, the upper one keeps offsets inside the
// weight rows.
inline int clampRadius(int v) { return std::min(std::max(v, 1), MP_MAX_KERNEL_HEIGHT); }

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Returns -1 when memory or a preparation step fails. Invalid arguments and an abort return 0 like
// a finished run, so 0 does not prove that dst was written. Up to the final row tasks dst is left
// alone.
int runRelief(int kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    const int layerSlot = layerSlotOf(kind);
    const float f = params->previewscalingfactor;
    const float q = params->unit_kernel_multiplier;

    // Radius without a loop step, and the disc of the runner's margin rule for the same kernel.
    const float s0 = kind == kReflector ? 1.0f : MP_SlotUnit(params->p[0][0]);
    const float maxRadius = static_cast<float>(kMaxRadius);
    // r shapes the weights and disc the window, and they can differ because margin is truncated
    // before it is multiplied by q. With s0 * 50 * f = 10.6 and q = 3, r is 31, but margin is 10
    // and disc 30.
    const int r = clampRadius(MP_TruncToInt(s0 * maxRadius * f * q));
    const int margin = kind == kReflector ? MP_TruncToInt(maxRadius * f) : MP_TruncToInt(s0 * maxRadius * f);
    const int disc = clampRadius(MP_TruncToInt(static_cast<float>(std::min(margin, 1 << 20)) * q));

    auto run = std::make_unique<ReliefRun>();
    const int ps = positionSlotOf(kind);
    // A position of 0.5 becomes 0, so a centred light comes from straight ahead and favours no
    // side.
    const float px = MP_SlotUnit(params->p[ps][0]) - 0.5f;
    const float py = MP_SlotUnit(params->p[ps][1]) - 0.5f;
    float exponent = 8.001f;
    // Gain sets how strongly a brightness step tilts the surface. The 0.001 keeps the exponent
    // above 0; at setting 0 the shading almost vanishes, as a cosine of 0.5 gives 0.5^0.001 *
    // 1.0005 = 0.9998.
    switch (kind) {
    case kLight:
        run->lx = px * 0.5f;
        run->ly = py * 0.5f;
        run->lz = 0.1f;
        run->gain = 1.0f;
        exponent = MP_SlotUnit(params->p[1][0]) * 2.0f + 0.001f;
        break;
    case kWax:
    case kPlastic:
        run->lx = px;
        run->ly = py;
        run->lz = 0.1f;
        run->gain = 10.0f;
        exponent = MP_SlotUnit(params->p[1][0]) * 2.0f + 0.001f;
        break;
    case kSoft:
        run->lx = px * 0.95f;
        run->ly = py * 0.95f;
        run->lz = 0.1f;
        run->gain = 40.0f;
        exponent = MP_SlotUnit(params->p[1][0]) * 1.5f + 0.001f;
        run->tone = MP_SlotUnit(params->p[3][0]);
        for (int i = 0; i < 3; ++i)
            run->T[i] = MP_SlotUnit(params->p[5][2 + i]);
        break;
    default:
        run->lx = px * 0.5f;
        run->ly = py * 0.5f;
        run->lz = 0.15f;
        run->gain = 1.0f;
        for (int i = 0; i < 3; ++i)
            run->V[i] = MP_SlotUnit(params->p[1][2 + i]);
        // The 0.001 keeps m finite for a black tint, whose zero channels then add nothing.
        run->m = 1.0f / (std::max(run->V[0], std::max(run->V[1], run->V[2])) + 0.001f);
        break;
    }
    run->lenL = std::sqrt(run->lx * run->lx + run->ly * run->ly + run->lz * run->lz);

    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    auto* plane = reinterpret_cast<float*>(MP_NoiseScratch(pixels * sizeof(float)));
    if (!plane)
        return -1;
    std::unique_ptr<uint16_t, FreeDeleter> plane16;
    // Soft relief blurs its luminance as 16-bit values first and needs this extra plane. The smart
    // pointer frees it on the early returns too.
    if (kind == kSoft) {
        plane16.reset(static_cast<uint16_t*>(MP_NoiseAlloc(pixels * sizeof(uint16_t))));
        if (!plane16)
            return -1;
    }
    if (MP_PrepareGeometrySets(width, height, layerSlot + 1, params) < 0)
        return -1;
    // The row tasks reach this local through run->nb, so it must live until they have finished.
    MP_Neighbourhood nb;
    if (nb.prepare(width, height, r, 1, MP_UI_GetPanoramaMode() != 0, params, disc) != 0)
        return -1;

    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    // Filled before the first task because the plane tasks already read the record; dst and the
    // run are added once the preparation has succeeded.
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.params = params;
    KernelJob.aux[kPlaneSlot] = plane;
    bool complete = true;
    if (kind == kSoft) {
        KernelJob.lumPlane = plane16.get();
        complete = MP_RunSlices(MP_calcSoftReliefLumRows, tmpl, height);
        if (!complete || MP_UI_GetAbort())
            return 0;
        // Box radius trunc(max(W, H) * (s2 * 0.05 + 0.001) * 0.5), two passes, wrapping at the edges. A blur
        // that cannot have its memory stops the run: an unblurred plane would shade every pixel's noise.
        const float size = static_cast<float>(std::max(width, height)) *
                           (MP_SlotUnit(params->p[2][0]) * 0.05f + 0.001f) * 0.5f;
        auto blur = std::make_unique<Params>();
        // Twice the truncated radius is passed on. A longer side of 1010 and a setting of 0.5 give
        // 1010 * 0.026 * 0.5 = 13.13, so radius 13 and the value 26.
        blur->p[0][0] = static_cast<float>(2 * MP_TruncToInt(size));
        blur->p[1][0] = 2.0f;
        if (MP_BoxBlur16Wrap(width, height, plane16.get(), plane16.get(), 2, 2, blur.get()) != 0)
            return -1;
        complete = MP_RunSlices(MP_calcSoftReliefFloatRows, tmpl, height);
        // Cleared before the buffer is freed, so the shared record keeps no pointer to released
        // memory.
        KernelJob.lumPlane = nullptr;
        plane16.reset();
    } else {
        complete = MP_RunSlices(MP_calcLumPlaneFloatRows, tmpl, height);
    }

    // Must follow nb.prepare, which determines widest. Offsets beyond r still need a weight if the
    // window reaches them.
    fillWeights(*run, kind, r, std::max(r, nb.widest));
    if (kind != kReflector) {
        KernelJob.powerExponent = exponent;
        complete = MP_RunTableTasks(MP_calcReliefPowerTable, tmpl) && complete;
    }
    // Last way out before dst is written: an unfinished plane or table would shade the picture
    // with leftover values.
    if (!complete || MP_UI_GetAbort())
        return 0;

    run->nb = &nb;
    run->plane = plane;
    KernelJob.dst = dst;
    KernelJob.radius = r;
    KernelJob.step = 1;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[layerSlot][0]);
    KernelJob.opacity = MP_LayerOpacity(params, layerSlot);
    KernelJob.aux[kRunSlot] = run.get();
    const KindInfo& k = infoOf(kind);
    MP_RunRowBatches(MP_NeedsFullRowTask(params, layerSlot) ? k.full : k.fast, tmpl, height, MP_CADENCE_EVERY);
    // run and nb end with this call, so the shared record must not go on pointing at them.
    KernelJob.aux[kRunSlot] = nullptr;
    KernelJob.aux[kPlaneSlot] = nullptr;
    return 0;
}

} // namespace

// --- plane and table tasks --------------------------------------------------------------------------------------

void MP_calcLumPlaneFloatRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* p = t.params;
    const int32_t wr = MP_LumWeight14(p->lumr), wg = MP_LumWeight14(p->lumg), wb = MP_LumWeight14(p->lumb);
    const size_t w = static_cast<size_t>(job->width);
    auto* plane = static_cast<float*>(job->aux[kPlaneSlot]);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* in = job->src + static_cast<size_t>(y) * w * 3;
        float* out = plane + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x)
            out[x] = static_cast<float>(MP_LumPlaneValue(wr, wg, wb, in[3 * x], in[3 * x + 1], in[3 * x + 2])) *
                     MP_INV65535;
    }
}

void MP_calcSoftReliefLumRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* p = t.params;
    const int64_t wr = MP_LumWeight14(p->lumr), wg = MP_LumWeight14(p->lumg), wb = MP_LumWeight14(p->lumb);
    const size_t w = static_cast<size_t>(job->width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* in = job->src + static_cast<size_t>(y) * w * 3;
        uint16_t* out = job->lumPlane + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            // Half scale, so that the blur, which reads the plane as signed 16-bit values, sees 0..32767.
            const int64_t v = (wb * in[3 * x + 2] + wr * in[3 * x] + wg * in[3 * x + 1]) >> 15;
            // White with weights adding up to 16384 gives 65535 * 16384 >> 15 = 32767. The clamp
            // covers weights that add up to more or to less than 0.
            out[x] = static_cast<uint16_t>(v < 0 ? 0 : (v > 32767 ? 32767 : v));
        }
    }
}

// Brings the half-scale plane back to about 0..1, so 32767 becomes 0.99997 and pixelSlope can
// compare it with c.
void MP_calcSoftReliefFloatRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const size_t w = static_cast<size_t>(job->width);
    auto* plane = static_cast<float*>(job->aux[kPlaneSlot]);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* in = job->lumPlane + static_cast<size_t>(y) * w;
        float* out = plane + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x)
            out[x] = static_cast<float>(in[x]) * kInv32768;
    }
}

// firstRow and endRow count table entries here and not picture rows. Entry i stands for a cosine
// of i / 65535: with e = 2.001 the last entry is 2.0005 and a cosine of 0.5 gives about 0.5.
void MP_calcReliefPowerTable(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const float e = job->powerExponent;
    const float scale = e * 0.5f + 1.0f;
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * MP_INV65535, e) * scale;
}

// Each wrapper fixes one Kind and one path. A further Kind needs both wrappers and an entry in
// infoOf at its own index.
MP_ROW_CLONES void MP_calcLightTunerRowsFull(TaskFuncParams t) { reliefRows<kLight, true>(t); }
MP_ROW_CLONES void MP_calcLightTunerRowsFast(TaskFuncParams t) { reliefRows<kLight, false>(t); }
MP_ROW_CLONES void MP_calcWaxPaintRowsFull(TaskFuncParams t) { reliefRows<kWax, true>(t); }
MP_ROW_CLONES void MP_calcWaxPaintRowsFast(TaskFuncParams t) { reliefRows<kWax, false>(t); }
MP_ROW_CLONES void MP_calcPlasticsRowsFull(TaskFuncParams t) { reliefRows<kPlastic, true>(t); }
MP_ROW_CLONES void MP_calcPlasticsRowsFast(TaskFuncParams t) { reliefRows<kPlastic, false>(t); }
MP_ROW_CLONES void MP_calcSoftReliefRowsFull(TaskFuncParams t) { reliefRows<kSoft, true>(t); }
MP_ROW_CLONES void MP_calcSoftReliefRowsFast(TaskFuncParams t) { reliefRows<kSoft, false>(t); }
MP_ROW_CLONES void MP_calcAddReflectorRowsFull(TaskFuncParams t) { reliefRows<kReflector, true>(t); }
MP_ROW_CLONES void MP_calcAddReflectorRowsFast(TaskFuncParams t) { reliefRows<kReflector, false>(t); }

// The entry points differ just in the kind they pass on; the two unnamed ints are ignored.
int MP_calcPixelLightTuner(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRelief(kLight, w, h, s, d, p);
}
int MP_calcPixelWaxPaint(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRelief(kWax, w, h, s, d, p);
}
int MP_calcPixelPlastics(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRelief(kPlastic, w, h, s, d, p);
}
int MP_calcPixelSoftRelief(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRelief(kSoft, w, h, s, d, p);
}
int MP_calcPixelAddReflector(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRelief(kReflector, w, h, s, d, p);
}
