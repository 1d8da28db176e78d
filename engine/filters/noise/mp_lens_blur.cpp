// TiltShift, TiltFog and TiltColor: effects that grow with a pixel's distance from a user-drawn line (in
// units of width and height), and BokehBlur: a blur with the shape of a lens aperture from a texture, gathered
// on a reduced copy and laid back at full size.
//
// TiltShift writes the scratch image and copies it at the end (not after an abort); TiltFog and TiltColor
// read only the pixel they write. BokehBlur composites from its reduced result only when the gather
// finished.
#include "mp_glow_lens.h"
#include "mp_noise_frame.h"

#include "../../image/mp_resample.h"
#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// KernelJob roles of the line kernels.
constexpr int kWindow = 0; // aux: TiltShift's MP_Neighbourhood
// The indices from here to kTableB share one fval array and must stay distinct within a run.
// BokehBlur uses the low ones again for other values, so each run fills its own before starting
// tasks.
constexpr int kLineX1 = 0; // fval: the line
constexpr int kLineY1 = 1;
constexpr int kLineX2 = 2;
constexpr int kLineY2 = 3;
constexpr int kSize = 4;   // fval: g
constexpr int kAmount = 5; // fval: density (fog) or intensity (colour)
constexpr int kStruct = 6; // fval: structure (fog)
constexpr int kColR = 7;   // fval: fog or tint colour
constexpr int kColG = 8;
constexpr int kColB = 9;
constexpr int kTableC = 10; // fval: colour exponent c (TiltShift tables)
constexpr int kTableB = 11; // fval: band exponent b

enum Line { kShift = 0, kFog = 1, kColor = 2 };

// Values that hold for a whole task, read from the job and parameter records once instead of for
// each pixel.
struct LineContext {
    int w, h;
    float x1, y1, x2, y2;
    float invW, invH;
    float lr, lg, lb;
};

LineContext lineContext(const KernelJobRecord* job, const Params* p) {
    LineContext c;
    c.w = job->width;
    c.h = job->height;
    c.x1 = job->fval[kLineX1];
    c.y1 = job->fval[kLineY1];
    c.x2 = job->fval[kLineX2];
    c.y2 = job->fval[kLineY2];
    c.invW = 1.0f / static_cast<float>(c.w);
    c.invH = 1.0f / static_cast<float>(c.h);
    c.lr = p->lumr;
    c.lg = p->lumg;
    c.lb = p->lumb;
    return c;
}

MP_ROW_INLINE float distanceAt(const LineContext& c, int x, int y) {
    // Both axes are scaled to 0..1, so distance is a share of the image and not a count of pixels.
    // With a level line at 0.5 in an image 2000 high, row 500 lies 0.25 away.
    return MP_LineDistance(static_cast<float>(x) / static_cast<float>(c.w), static_cast<float>(y) / static_cast<float>(c.h),
                           c.x1, c.y1, c.x2, c.y2);
}

// --- TiltShift -----------------------------------------------------------------------------------------------

// The disc mean of pixel (x, y) in raw channel sums; the number of samples is returned (0: none).
MP_ROW_INLINE int discSums(const MP_Neighbourhood& nb, const uint16_t* src, int w, int x, int y, int64_t* s) {
    // The sums are 64 bits wide because about 32 thousand full-scale samples already fill a signed
    // 32-bit value.
    s[0] = s[1] = s[2] = 0;
    int first, last;
    nb.rows(y, first, last);
    int count = 0;
    for (int ky = first; ky <= last; ky += nb.step) {
        // Offsets above the pixel are negative, so the table of half widths is shifted by
        // MP_MAX_KERNEL_HEIGHT.
        const int hw = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        int kf, kl;
        nb.columns(x, hw, kf, kl);
        // The pointer stands on column x of the sampled row, so kx indexes it directly, with
        // negative values reaching to the left.
        const uint16_t* row = src + (static_cast<size_t>(y + ky) * w + x) * 3;
        for (int kx = kf; kx <= kl; kx += nb.step, ++count) {
            s[0] += row[3 * kx];
            s[1] += row[3 * kx + 1];
            s[2] += row[3 * kx + 2];
        }
    }
    // Near a border the clipped disc has fewer samples, so the divisor must be this count and not
    // the interior one.
    return count;
}

// The number of neighbouring pixels summed together; the arrays in shiftRows and the blocks it
// walks use the same value.
constexpr int kLanes = 8;

// Sums of kLanes adjacent pixels whose disc columns lie inside the image.
MP_ROW_INLINE void discLanes(const MP_Neighbourhood& nb, const uint16_t* src, int w, int x, int y, int64_t* sr,
                             int64_t* sg, int64_t* sb) {
    for (int i = 0; i < kLanes; ++i)
        sr[i] = sg[i] = sb[i] = 0;
    int first, last;
    nb.rows(y, first, last);
    for (int ky = first; ky <= last; ky += nb.step) {
        const int hw = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        const uint16_t* row = src + (static_cast<size_t>(y + ky) * w + x) * 3;
        // There is no clipping here: the caller must pass an x for which all lanes have their full
        // disc inside the image. The steps must also match interiorCount, which supplies the
        // divisor.
        for (int kx = -hw; kx <= hw; kx += nb.step) {
            const uint16_t* p = row + 3 * kx;
            // The same sample offset is added for all lanes at once, as each lane's disc is the
            // same shape moved by one pixel.
            for (int i = 0; i < kLanes; ++i) {
                sr[i] += p[3 * i];
                sg[i] += p[3 * i + 1];
                sb[i] += p[3 * i + 2];
            }
        }
    }
}

MP_ROW_INLINE MP_RGB shiftEffect(const LineContext& c, int x, int y, MP_RGB s, int count, const int64_t* sum) {
    // Without any sample the source colour stands in for the mean, which also avoids a division by
    // zero.
    MP_RGB mean = s;
    if (count > 0) {
        const float k = MP_INV65535 / static_cast<float>(count);
        mean = {static_cast<float>(sum[0]) * k, static_cast<float>(sum[1]) * k, static_cast<float>(sum[2]) * k};
    }
    const float d = distanceAt(c, x, y);
    // The blur share grows with distance and is full from 0.5 of the image on.
    const float q = std::min(2.0f * d, 1.0f);
    const float wv = MP_WorkTableB[MP_TableIndex(q * 65535.0f)];
    MP_RGB e = s;
    // Blending towards the mean three times strengthens the share: a weight of 0.25 leaves 0.75
    // cubed of the source, so the mean ends up with about 0.58.
    for (int i = 0; i < 3; ++i) {
        const float u = 1.0f - wv;
        e = {u * e.r + wv * mean.r, u * e.g + wv * mean.g, u * e.b + wv * mean.b};
    }
    const float* A = MP_WorkTableA;
    const float er = A[MP_ModIndex(e.r * 65535.0f)];
    const float eg = A[MP_ModIndex(e.g * 65535.0f)];
    const float eb = A[MP_ModIndex(e.b * 65535.0f)];
    const float l1 = e.r + e.g + e.b;
    const float l2 = er + eg + eb;
    // The factor restores the channel sum the colour had before the curve, so the curve changes
    // saturation and not brightness, apart from the cap at 1. Curve values summing to 0.8 for an
    // input sum of 1.2 are scaled by 1.5. Black has sum 0 and keeps factor 1.
    const float f = l2 > 0.0f ? l1 / l2 : 1.0f;
    return {std::min(er * f, 1.0f), std::min(eg * f, 1.0f), std::min(eb * f, 1.0f)};
}


// Samples of an interior pixel of row y: the lattice rows times their lattice columns.
int interiorCount(const MP_Neighbourhood& nb, int y) {
    // Interior pixels of one row all have the same number of samples, so it is worked out once per
    // row. A half width of 6 with step 3 visits -6, -3, 0, 3, 6, which is 12 / 3 + 1 = 5.
    int first, last;
    nb.rows(y, first, last);
    int n = 0;
    for (int ky = first; ky <= last; ky += nb.step)
        n += 2 * nb.half[MP_MAX_KERNEL_HEIGHT + ky] / nb.step + 1;
    return n;
}

template <bool Full>
MP_ROW_INLINE void shiftRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const LineContext c = lineContext(job, t.params);
    const MP_Neighbourhood& nb = *static_cast<const MP_Neighbourhood*>(job->aux[kWindow]);
    const int w = c.w;
    const MP_FinishState fin = MP_FinishBegin(t.params, w, c.h, 4, 5);
    // Between lo and hi even the widest disc row stays inside the image, which is what discLanes
    // needs. Other columns go through the clipping path with its own count.
    const int lo = nb.widest;
    const int hi = w - nb.widest;
    constexpr int kTile = 512;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w * 3;
        const uint16_t* srcRow = job->src + row;
        uint16_t* dstRow = job->dst + row;
        const int inner = interiorCount(nb, y);
        auto single = [&](int x, MP_RGB s) {
            int64_t sum[3];
            const int n = discSums(nb, job->src, w, x, y, sum);
            return shiftEffect(c, x, y, s, n, sum);
        };
        for (int tx = 0; tx < w; tx += kTile) {
            const int tend = std::min(w, tx + kTile);
            const MP_TileRowFinish<Full> emit(fin, y, tx, tend, srcRow, dstRow);
            emit.template walkBlocks<kLanes>(lo, hi, single, [&](int x, bool needed) {
                // The sums start at zero so that the lambda below reads defined values even when
                // the gathering is left out.
                int64_t sr[kLanes] = {}, sg[kLanes] = {}, sb[kLanes] = {};
                if (needed)
                    discLanes(nb, job->src, w, x, y, sr, sg, sb);
                const int x0 = x;
                emit(x, x + kLanes, [&](int xx, MP_RGB s) {
                    // The sums are held by lane, so the pixel's offset from the start of the block
                    // picks its own.
                    const int i = xx - x0;
                    const int64_t sum[3] = {sr[i], sg[i], sb[i]};
                    return shiftEffect(c, xx, y, s, inner, sum);
                });
            });
        }
    }
}

// --- TiltFog and TiltColor -------------------------------------------------------------------------------------

template <bool Full>
MP_ROW_INLINE void fogRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const LineContext c = lineContext(job, t.params);
    const float g = job->fval[kSize];
    const float density = job->fval[kAmount];
    const float structure = job->fval[kStruct];
    const float fog[3] = {job->fval[kColR], job->fval[kColG], job->fval[kColB]};
    const MP_FinishState fin = MP_FinishBegin(t.params, c.w, c.h, 5, 6);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * c.w * 3;
        const uint16_t* srcRow = job->src + row;
        uint16_t* dstRow = job->dst + row;
        auto weight = [&](int x, MP_RGB s) {
            const float L = s.r * c.lr + s.g * c.lg + s.b * c.lb;
            // q is 0 on the line and reaches 1 at the distance 1 / (2g), where the fog ends; with
            // g = 0 it stays 0 and the fog covers the whole image evenly.
            const float q = std::min(distanceAt(c, x, y) * 2.0f * g, 1.0f);
            // Fog is densest on the line and thinner on bright pixels. With q = 0.4, density 0.5,
            // L = 0.5 and structure 1 the weight is 0.84 * 0.5 * 0.5 = 0.21.
            return (1.0f - q * q) * density * (1.0f - L * structure);
        };
        if (!Full) {
            for (int x = 0; x < c.w; ++x) {
                const uint16_t* s = srcRow + 3 * x;
                // The weight works on colours in 0..1, but the blend stays in 16-bit units, so the
                // fog colour is scaled by 65535 there.
                const float wv = weight(x, MP_ReadPixel(s));
                for (int k = 0; k < 3; ++k)
                    dstRow[3 * x + k] = MP_Store16((1.0f - wv) * static_cast<float>(s[k]) + fog[k] * 65535.0f * wv);
            }
            continue;
        }
        MP_FinishRow(fin, y, 0, c.w, srcRow, dstRow, [&](int x, MP_RGB s) -> MP_RGB {
            const float wv = weight(x, s);
            const float u = 1.0f - wv;
            return {u * s.r + wv * fog[0], u * s.g + wv * fog[1], u * s.b + wv * fog[2]};
        });
    }
}

template <bool Full>
MP_ROW_INLINE void colorRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const LineContext c = lineContext(job, t.params);
    const float g = job->fval[kSize];
    const float I = job->fval[kAmount];
    const float tint[3] = {job->fval[kColR], job->fval[kColG], job->fval[kColB]};
    const MP_FinishState fin = MP_FinishBegin(t.params, c.w, c.h, 4, 5);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * c.w * 3;
        MP_FinishOrStoreRow<Full>(fin, y, 0, c.w, job->src + row, job->dst + row, [&](int x, MP_RGB s) -> MP_RGB {
            const float L = s.r * c.lr + s.g * c.lg + s.b * c.lb;
            // Here q is the share of the tint itself, so the colouring grows away from the line,
            // while fog fades in that direction.
            const float q = std::min(distanceAt(c, x, y) * 2.0f * g, 1.0f);
            const float u = 1.0f - q;
            // The tint is scaled by the pixel's luminance, so the coloured part keeps light and
            // shade.
            const MP_RGB T = {L * tint[0] * q + u * s.r, L * tint[1] * q + u * s.g, L * tint[2] * q + u * s.b};
            const float LT = T.r * c.lr + T.g * c.lg + T.b * c.lb;
            // f brings the tinted colour back to the source luminance; the small addend keeps
            // black from dividing by zero.
            const float f = L / (LT + 0.001f);
            const float k = 1.0f - I;
            return {std::min(T.r * f * I + k * T.r, 1.0f), std::min(T.g * f * I + k * T.g, 1.0f),
                    std::min(T.b * f * I + k * T.b, 1.0f)};
        });
    }
}

// The line of slot `slot` into the job record.
void lineIntoJob(const Params* p, int slot) {
    // The first four entries of the slot are the two end points, each in units of width and height
    // as distanceAt expects.
    KernelJob.fval[kLineX1] = MP_SlotUnit(p->p[slot][0]);
    KernelJob.fval[kLineY1] = MP_SlotUnit(p->p[slot][1]);
    KernelJob.fval[kLineX2] = MP_SlotUnit(p->p[slot][2]);
    KernelJob.fval[kLineY2] = MP_SlotUnit(p->p[slot][3]);
}
void colourIntoJob(const Params* p, int slot) {
    // The colour sits in entries 2 to 4 of its slot.
    KernelJob.fval[kColR] = MP_SlotUnit(p->p[slot][2]);
    KernelJob.fval[kColG] = MP_SlotUnit(p->p[slot][3]);
    KernelJob.fval[kColB] = MP_SlotUnit(p->p[slot][4]);
}

// Fills the part of the shared record that all kernels here need. It leaves fval, ival and aux
// alone, so values set earlier survive and each caller must supply its own.
void commonJob(int width, int height, uint16_t* src, uint16_t* dst, Params* params, int layerSlot) {
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[layerSlot][0]);
    KernelJob.opacity = MP_LayerOpacity(params, layerSlot);
}

// TiltFog and TiltColor: direct, in place per pixel.
int runLine(int kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    // The same slots are written into the MP_FinishBegin calls of fogRows and colorRows; the masks
    // prepared here serve those calls, so both places must change together.
    const int layerSlot = kind == kFog ? 5 : 4;
    if (MP_PrepareGeometrySets(width, height, layerSlot + 1, params) < 0)
        return -1;
    commonJob(width, height, src, dst, params, layerSlot);
    const float s0 = MP_SlotUnit(params->p[0][0]);
    if (kind == kFog) {
        // A larger slider gives a smaller g and so a wider band: 0 gives g = 4 and fog up to 0.125
        // from the line, 0.5 gives g = 2 and 0.25.
        KernelJob.fval[kSize] = 4.0f - 4.0f * s0;
        KernelJob.fval[kAmount] = MP_SlotUnit(params->p[1][0]);
        KernelJob.fval[kStruct] = MP_SlotUnit(params->p[2][0]);
        lineIntoJob(params, 3);
        colourIntoJob(params, 4);
    } else {
        // Here a larger slider shortens the way to full tint: 0.5 gives g = 1, with full tint from
        // a distance of 0.5 on; 0 gives no tint.
        KernelJob.fval[kSize] = 2.0f * s0;
        KernelJob.fval[kAmount] = MP_SlotUnit(params->p[1][0]);
        lineIntoJob(params, 2);
        colourIntoJob(params, 3);
    }
    const bool full = MP_NeedsFullRowTask(params, layerSlot);
    const MP_TaskFunc rows = kind == kFog ? (full ? MP_calcTiltFogRowsFull : MP_calcTiltFogRowsFast)
                                          : (full ? MP_calcTiltColorRowsFull : MP_calcTiltColorRowsFast);
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    // The rows go straight into dst. That works in place because each pixel depends only on its
    // own source colour and position.
    MP_NoiseRunBatches(rows, tmpl, height, 64, 8);
    return 0;
}

// --- BokehBlur -----------------------------------------------------------------------------------------------

constexpr int kWeights = 0;  // aux: four floats per reduced pixel
constexpr int kReduced = 1;  // aux: reduced copy
constexpr int kResult = 2;   // aux: reduced result
constexpr int kMask = 3;     // aux: shape mask
constexpr int kTw = 0;       // ival
constexpr int kTh = 1;
constexpr int kSw = 2;
constexpr int kSh = 3;
constexpr int kZ = 0;        // fval: blur size z
constexpr int kSat = 1;      // fval: saturation factor k
constexpr int kGlow = 2;     // fval: glow exponent

MP_ROW_INLINE void bokehWeightRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int sw = job->ival[kSw];
    const auto* red = static_cast<const uint16_t*>(job->aux[kReduced]);
    auto* wb = static_cast<float*>(job->aux[kWeights]);
    // The weights are integers scaled by 2^14, undone by the shift below. Their products with
    // 16-bit channels can add up to more than 32 bits hold, hence int64_t.
    const int64_t wr = MP_LumWeight14(t.params->lumr);
    const int64_t wg = MP_LumWeight14(t.params->lumg);
    const int64_t wbl = MP_LumWeight14(t.params->lumb);
    const float* A = MP_WorkTableA;
    for (int y = t.firstRow; y < t.endRow; ++y)
        for (int x = 0; x < sw; ++x) {
            const size_t i = static_cast<size_t>(y) * sw + x;
            const uint16_t* p = red + 3 * i;
            int64_t l = (wr * p[0] + wg * p[1] + wbl * p[2]) >> 14;
            // Luminance weights need not add up to exactly 1, so the value is clamped before it
            // indexes the table.
            l = l < 0 ? 0 : (l > 65535 ? 65535 : l);
            wb[4 * i] = p[0];
            wb[4 * i + 1] = p[1];
            wb[4 * i + 2] = p[2];
            // The fourth value is the pixel's weight in the gather. With glow exponent 2 a
            // luminance of 0.5 counts 0.25, so highlights dominate; with exponent 0 all pixels
            // count the same.
            wb[4 * i + 3] = A[l];
        }
}

// Gathers the blur for one column slice: the shape mask is stretched over a square window around
// each reduced pixel, and the weighted mean of the covered pixels is stored. Input and result are
// separate buffers, so slices don't disturb each other.
void bokehGatherRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int tw = job->ival[kTw], th = job->ival[kTh];
    const int sw = job->ival[kSw], sh = job->ival[kSh];
    const float z = job->fval[kZ];
    const float* wb = static_cast<const float*>(job->aux[kWeights]);
    const auto* red = static_cast<const uint16_t*>(job->aux[kReduced]);
    auto* out = static_cast<uint16_t*>(job->aux[kResult]);
    const uint8_t* mask = static_cast<const uint8_t*>(job->aux[kMask]);
    const uint8_t* left = mask + static_cast<size_t>(tw) * th;
    const uint8_t* right = left + th;
    const MP_FinishState fin = MP_FinishBegin(t.params, sw, sh, 6, 7);
    // A slice count of 0 must not give a step of 0, which would loop forever.
    const int step = std::max(1, t.sliceCount);
    for (int y = t.firstRow; y < t.endRow; ++y)
        for (int x = t.sliceIndex; x < sw; x += step) {
            const size_t at = static_cast<size_t>(y) * sw + x;
            const MP_RGB s = MP_ReadPixel(red + 3 * at);
            const float m = MP_FinishWeight(fin, x, y);
            // The window shrinks with the square of the mask weight, so the blur narrows towards
            // unmasked areas. Clearing the lowest bit makes the size even, so D / 2 is exact: 21
            // becomes 20.
            const int D = MP_TruncToInt(static_cast<float>(tw) * m * m * z) & ~1;
            MP_RGB res = s;
            if (D >= 2) {
                const int x0 = x - D / 2, y0 = y - D / 2;
                // hx and hy are mask texels per window pixel: a window of 50 over a shape 200 wide
                // gives hx = 4.
                const float hx = (1.0f / static_cast<float>(D)) * static_cast<float>(tw);
                const float hy = (1.0f / static_cast<float>(D)) * static_cast<float>(th);
                // The column step in 16.16 fixed point, held at 1 or more because the next line
                // divides by it.
                const int64_t M = std::max<int64_t>(1, static_cast<int64_t>(hx * 65536.0f));
                // The reverse step, window pixels per texel, with 15 fractional bits. For hx = 4,
                // M is 262144 and Q is 8192, so 40 texels become 40 * 8192 >> 15 = 10 window
                // columns.
                const int64_t Q = (int64_t(1) << 31) / M;
                // The window is cut to the image: J and I0 are its first column and row inside, K
                // and I1 the ends. With x0 = -3 the columns start at J = 3.
                const int J = std::max(0, -x0);
                const int K = x0 + D > sw ? sw - x0 : D;
                const int I0 = std::max(0, -y0);
                const int I1 = y0 + D > sh ? sh - y0 : D;
                // O and S are the mask columns that belong to the cut window's start and end; the
                // row extents are compared with them.
                const int O = static_cast<int>(static_cast<float>(J) * hx);
                const int S = static_cast<int>(static_cast<float>(K) * hx);
                float sr = 0.0f, sg = 0.0f, sb = 0.0f, su = 0.0f;
                for (int i = I0; i < I1; ++i) {
                    const int V = std::min(th - 1, static_cast<int>(static_cast<float>(i) * hy));
                    // A left extent of tw marks a mask row without any shape, which adds nothing.
                    const int Wl = left[V];
                    if (Wl >= tw)
                        continue;
                    const int Wr = right[V];
                    int jb = J;
                    int64_t pos = O;
                    // Columns left of the shape are skipped, and the mask position is computed
                    // again for the new start so that the mask stays aligned with the window.
                    if (O < Wl) {
                        jb = static_cast<int>(((Wl - O) * Q >> 15) + J);
                        pos = static_cast<int64_t>(static_cast<float>(jb) * hx);
                    }
                    // The right end is drawn in the same way. With hx = 4, K = 50, S = 200 and Wr
                    // = 159 the 41 spare texels are 10 columns, so the loop ends before 40.
                    const int je = Wr < S ? static_cast<int>(K - ((S - Wr) * Q >> 15)) : K;
                    const uint8_t* mrow = mask + static_cast<size_t>(V) * tw;
                    const float* wrow = wb + 4 * (static_cast<size_t>(y0 + i) * sw + x0);
                    int64_t fp = pos << 16;
                    for (int j = jb; j < je; ++j, fp += M) {
                        // The cap keeps the last steps inside the mask row when rounding has
                        // carried the position past its end.
                        const int64_t col = std::min<int64_t>(fp >> 16, tw - 1);
                        const float* q = wrow + 4 * j;
                        // A pixel counts by the mask's brightness at its place times its own glow
                        // weight.
                        const float u = static_cast<float>(mrow[col]) * q[3];
                        sr += u * q[0];
                        sg += u * q[1];
                        sb += u * q[2];
                        su += u;
                    }
                }
                // Dividing by the weight sum keeps windows cut by the border from turning dark. If
                // all weights are zero, as over pure black with a glow exponent above 0, the
                // source pixel stays.
                if (su > 0.0f) {
                    const float f = MP_INV65535 / su;
                    res = {sr * f, sg * f, sb * f};
                }
                if (m < 1.0f) {
                    const float k = 1.0f - m;
                    res = {k * s.r + m * res.r, k * s.g + m * res.g, k * s.b + m * res.b};
                }
            }
            out[3 * at] = MP_Store01(res.r);
            out[3 * at + 1] = MP_Store01(res.g);
            out[3 * at + 2] = MP_Store01(res.b);
        }
}

// Enlarges the reduced result to full size with bilinear sampling, adjusts its saturation and lays
// it over the source. It needs masks prepared for the full size, unlike bokehGatherRows.
void bokehCompositeRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width, h = job->height;
    const int sw = job->ival[kSw], sh = job->ival[kSh];
    const float k = job->fval[kSat];
    const auto* res = static_cast<const uint16_t*>(job->aux[kResult]);
    const MP_FinishState fin = MP_FinishBegin(t.params, w, h, 6, 7);
    const float fx = static_cast<float>(sw) / static_cast<float>(w);
    const int step = std::max(1, t.sliceCount);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const float yy = static_cast<float>(y) * static_cast<float>(sh) / static_cast<float>(h);
        for (int x = t.sliceIndex; x < w; x += step) {
            const size_t at = (static_cast<size_t>(y) * w + x) * 3;
            const uint16_t* sp = job->src + at;
            uint16_t* dp = job->dst + at;
            const float m = MP_FinishWeight(fin, x, y);
            // Where the mask is zero the source pixel goes through, without sampling or saturation
            // change.
            if (m <= 0.0f) {
                MP_FinishSourcePixel(sp, dp);
                continue;
            }
            const MP_RGB s = MP_ReadPixel(sp);
            const MP_RGB c = MP_tex2D16intBilinear(static_cast<float>(x) * fx, yy, sw, sh, res);
            // k mixes the blurred colour with its grey: 0 leaves it, 1 gives pure grey, and
            // negative values push channels away from grey. For k = -1 the colour (0.6, 0.4, 0.2)
            // with mean 0.4 becomes about (0.8, 0.4, 0).
            const float grey = (c.r + c.g + c.b) * 0.3333f * k;
            const float u = 1.0f - k, v = 1.0f - m;
            const MP_RGB e = {(u * c.r + grey) * m + v * s.r, (u * c.g + grey) * m + v * s.g,
                              (u * c.b + grey) * m + v * s.b};
            MP_FinishPixel(fin, sp, e, m, dp);
        }
    }
}

// Batches of about T x 64 rows of `rows`, each run by T tasks over interleaved columns, with progress after
// every batch. Returns whether every task started.
bool runColumnBatches(MP_TaskFunc fn, TaskFuncParams& tmpl, int rows) {
    const int T = std::max(1, MP_UI_GetThreadCount());
    // With 1080 rows and 8 threads this gives 1080 / 512 = 2 batches of 540; fewer rows than T *
    // 64 still make one batch.
    const int nb = std::max(1, rows / (T * 64));
    const float fr = static_cast<float>(rows);
    bool complete = true;
    for (int j = 0; j < nb; ++j) {
        const int a = std::min(rows, static_cast<int>(static_cast<float>(j) / static_cast<float>(nb) * fr));
        // The end uses the same expression as the next batch's start, so batches neither overlap
        // nor leave gaps. The last one ends at rows itself, whatever the rounding.
        const int b = j == nb - 1 ? rows
                                  : std::min(rows, static_cast<int>(static_cast<float>(j + 1) / static_cast<float>(nb) * fr));
        if (b > a) {
            // All tasks get the same rows, but task i takes only columns i, i + T, i + 2T and so
            // on, which spreads costly masked areas over all threads.
            for (int i = 0; i < T; ++i) {
                tmpl.firstRow = a;
                tmpl.endRow = b;
                tmpl.sliceIndex = i;
                tmpl.sliceCount = T;
                // The start comes first in the expression, so the remaining slices are still
                // started after one has failed.
                complete = MP_StartTask(fn, tmpl) && complete;
            }
            // The wait keeps batches apart, and no task of this run is left working when the
            // caller releases its buffers.
            MP_WaitForAllTasks();
        }
        if (MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step,
                              static_cast<float>(b) / fr * MP_KernelProgress.scale + MP_KernelProgress.offset);
    }
    // The template goes back to a single slice, so that a later run with it covers whole rows.
    tmpl.sliceIndex = 0;
    tmpl.sliceCount = 1;
    return complete;
}
} // namespace

MP_ROW_CLONES void MP_calcTiltShiftRowsFull(TaskFuncParams t) { shiftRows<true>(t); }
MP_ROW_CLONES void MP_calcTiltShiftRowsFast(TaskFuncParams t) { shiftRows<false>(t); }
MP_ROW_CLONES void MP_calcTiltFogRowsFull(TaskFuncParams t) { fogRows<true>(t); }
MP_ROW_CLONES void MP_calcTiltFogRowsFast(TaskFuncParams t) { fogRows<false>(t); }
MP_ROW_CLONES void MP_calcTiltColorRowsFull(TaskFuncParams t) { colorRows<true>(t); }
MP_ROW_CLONES void MP_calcTiltColorRowsFast(TaskFuncParams t) { colorRows<false>(t); }
MP_ROW_CLONES void MP_calcBokehWeightRows(TaskFuncParams t) { bokehWeightRows(t); }
MP_ROW_CLONES void MP_calcBokehGatherRows(TaskFuncParams t) { bokehGatherRows(t); }
MP_ROW_CLONES void MP_calcBokehCompositeRows(TaskFuncParams t) { bokehCompositeRows(t); }

void MP_calcTiltShiftTables(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const float c = job->fval[kTableC];
    const float b = job->fval[kTableB];
    // Dividing by ln(2)^c makes the colour curve end at exactly 1 for full scale, apart from
    // rounding, whatever c is.
    const float norm = 1.0f / std::pow(std::log(2.0f), c);
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = std::pow(std::log(x + 1.0f), c) * norm;
        MP_WorkTableB[i] = std::pow(x, b);
    }
}

// With exponent 0 every entry is 1, including the first, since pow(0, 0) is 1; the gather is then
// a plain mean over the shape.
void MP_calcBokehGlowTable(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const float e = job->fval[kGlow];
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * MP_INV65535, e);
}

void MP_calcBokehShapeMask(const uint16_t* turned, uint8_t* mask, int tw, int th) {
    const size_t n = static_cast<size_t>(tw) * th;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const size_t i = static_cast<size_t>(y) * tw + x;
            // Writing from the back turns the shape by 180 degrees while it is reduced to the high
            // byte of green.
            mask[n - 1 - i] = static_cast<uint8_t>(turned[3 * i + 1] >> 8);
        }
    for (int j = 0; j < th; ++j) {
        const uint8_t* row = mask + static_cast<size_t>(j) * tw;
        // A row without any value of 9 or more keeps these start values, and the left extent tw is
        // what makes the gather skip it.
        int l = tw, r = 0;
        for (int x = 0; x < tw; ++x)
            if (row[x] >= 9) {
                l = std::min(l, x);
                r = x;
            }
        mask[n + j] = static_cast<uint8_t>(l);
        mask[n + th + j] = static_cast<uint8_t>(r);
    }
}

int MP_calcPixelTiltShift(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const MP_RadiusStep rs = MP_calcLoopstep(MP_SlotUnit(params->p[0][0]), 500.0f, params);
    const float s1 = MP_SlotUnit(params->p[1][0]);
    const float s2 = MP_SlotUnit(params->p[2][0]);
    // The band exponent runs from 0.001 to 3.991. It stays above 0, so the blur share is still 0
    // on the line itself.
    const float b = s1 * 3.99f + 0.001f;
    // Two straight pieces meet at s2 = 0.5, where both give 1.25; the lower one starts at 0, the
    // upper one ends at 6.25. With c = 0 the curve is 1 everywhere, and shiftEffect then turns the
    // pixel to the grey of its channel mean.
    const float c = s2 < 0.5f ? s2 * 0.25f * 10.0f : (s2 - 0.375f) * 10.0f;
    const size_t bytes = MP_NoiseImageBytes(width, height);
    // Discs read neighbours from src, so the rows write to a separate image; otherwise a dst
    // shared with src would feed blurred pixels back into the sums.
    uint8_t* scratch = MP_NoiseScratch(bytes);
    if (!scratch)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 5, params) < 0)
        return -1;
    MP_Neighbourhood nb;
    if (nb.prepare(width, height, rs.radius, rs.step, false, params) != 0)
        return -1;
    commonJob(width, height, src, reinterpret_cast<uint16_t*>(scratch), params, 4);
    KernelJob.radius = nb.radius;
    KernelJob.step = nb.step;
    // The exponents must be in the record before the table tasks start, and the tables must be
    // complete before the rows read them.
    KernelJob.fval[kTableC] = c;
    KernelJob.fval[kTableB] = b;
    lineIntoJob(params, 3);
    KernelJob.aux[kWindow] = &nb;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    bool complete = MP_RunTableTasks(MP_calcTiltShiftTables, tmpl);
    if (complete && !MP_UI_GetAbort()) {
        const MP_TaskFunc rows = MP_NeedsFullRowTask(params, 4) ? MP_calcTiltShiftRowsFull : MP_calcTiltShiftRowsFast;
        complete = MP_NoiseRunBatches(rows, tmpl, height, 64, MP_CADENCE_EVERY);
        // After an abort the scratch rows are partly unwritten: the destination keeps its content.
        if (complete && !MP_UI_GetAbort())
            std::memcpy(dst, scratch, bytes);
    }
    // nb is a local object, so the shared record must not keep its address after this function
    // returns.
    KernelJob.aux[kWindow] = nullptr;
    return 0;
}

int MP_calcPixelTiltFog(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runLine(kFog, w, h, s, d, p);
}
int MP_calcPixelTiltColor(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runLine(kColor, w, h, s, d, p);
}

int MP_calcPixelBokehBlur(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    // The slider selects slots 68 to 99. The small addend keeps a value just under a whole number
    // from being truncated to the slot below: 3 / 31 gives 3.05 and so slot 71.
    const int slot = 68 + static_cast<int>(MP_SlotUnit(params->p[0][0]) * 31.0f + 0.05f);
    const uint16_t* texture = MP_GetTextureData(slot);
    const int tw = MP_GetTextureWidth(slot);
    const int th = MP_GetTextureHeight(slot);
    // The row extents are stored in bytes: a shape wider than 255 cannot be described.
    if (!texture || tw < 1 || th < 1 || tw > 255)
        return -1;
    // The reduced copy has 0.3 to 0.5 of the image's side lengths, so the gather visits at most
    // about a quarter of the pixels.
    float a = MP_SlotUnit(params->p[5][0]) * 0.2f + 0.3f;
    a = std::min(std::max(a, 0.01f), 1.0f);
    const int sw = std::max(1, static_cast<int>(static_cast<float>(width) * a));
    const int sh = std::max(1, static_cast<int>(static_cast<float>(height) * a));
    // The blur size carries the factor a because the window is measured on the reduced copy. A
    // slider of 0.2, preview factor 1 and a = 0.5 give z = 0.5, so a shape 200 wide covers 100
    // reduced or about 200 full-size pixels.
    const float z = MP_SlotUnit(params->p[1][0]) * params->previewscalingfactor * 5.0f * a;
    // Slider 0 gives k = 1 and a grey blur, 0.5 gives 0 and leaves colours alone, 1 gives -1 and
    // stronger colours.
    const float k = (1.0f - MP_SlotUnit(params->p[4][0])) * 2.0f - 1.0f;
    const float glow = 2.0f * MP_SlotUnit(params->p[3][0]);
    const float turn = 1.0f - MP_SlotUnit(params->p[2][0]) - 0.0166f;

    // The destructor releases the four heap buffers on every way out; pointers still null are
    // harmless to free. The weights come from the scratch buffer and so are not listed here.
    struct Buffers {
        void* turned = nullptr;
        void* mask = nullptr;
        void* reduced = nullptr;
        void* result = nullptr;
        ~Buffers() {
            std::free(turned);
            std::free(mask);
            std::free(reduced);
            std::free(result);
        }
    } buf;
    const size_t reducedBytes = MP_NoiseImageBytes(sw, sh);
    buf.turned = MP_NoiseAlloc(MP_NoiseImageBytes(tw, th));
    buf.mask = MP_NoiseAlloc(static_cast<size_t>(tw) * (static_cast<size_t>(th) + 2));
    buf.reduced = MP_NoiseAlloc(reducedBytes);
    buf.result = MP_NoiseAlloc(reducedBytes);
    // Sixteen bytes a pixel hold the four floats that bokehWeightRows writes: three channels and
    // the glow weight.
    uint8_t* weights = MP_NoiseScratch(MP_NoiseImageBytes(sw, sh, 16));
    if (!buf.turned || !buf.mask || !buf.reduced || !buf.result || !weights)
        return -1;
    auto* turned = static_cast<uint16_t*>(buf.turned);
    auto* mask = static_cast<uint8_t*>(buf.mask);
    auto* reduced = static_cast<uint16_t*>(buf.reduced);
    auto* result = static_cast<uint16_t*>(buf.result);
    // The shape turned about its centre; a turn that cannot run leaves nothing to gather with.
    if (MP_StructureSwirl(tw, th, texture, turned, turn, 0.0f, 0.0f, 0.5f, 0.5f, 0) != 0)
        return -1;
    if (MP_UI_GetAbort())
        return 0;
    MP_calcBokehShapeMask(turned, mask, tw, th);
    MP_ZoomThreaded(static_cast<float>(sw), static_cast<float>(sh), static_cast<float>(sw), static_cast<float>(width),
                    static_cast<float>(height), 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), src,
                    reduced);
    if (MP_UI_GetAbort())
        return 0;

    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    // The exponent goes in ahead of commonJob because the table is built first.
    KernelJob.fval[kGlow] = glow;
    bool complete = MP_RunTableTasks(MP_calcBokehGlowTable, tmpl);
    // The gather reads the masks at reduced size, so they are prepared for sw x sh here and again
    // at full size before the composite.
    if (MP_PrepareGeometrySets(sw, sh, 7, params) < 0)
        return -1;
    commonJob(width, height, src, dst, params, 6);
    KernelJob.aux[kWeights] = weights;
    KernelJob.aux[kReduced] = reduced;
    KernelJob.aux[kResult] = result;
    KernelJob.aux[kMask] = mask;
    KernelJob.ival[kTw] = tw;
    KernelJob.ival[kTh] = th;
    KernelJob.ival[kSw] = sw;
    KernelJob.ival[kSh] = sh;
    KernelJob.fval[kZ] = z;
    KernelJob.fval[kSat] = k;
    // All weights must be finished before the gather starts, because a window reaches into rows
    // written by other tasks.
    complete = MP_RunSlices(MP_calcBokehWeightRows, tmpl, sh) && complete;
    if (complete)
        complete = runColumnBatches(MP_calcBokehGatherRows, tmpl, sh);
    // After an abort the reduced result is partly unwritten: nothing is composited.
    if (complete && !MP_UI_GetAbort()) {
        // The gather is over, so the masks can now be replaced by the full-size ones that the
        // composite looks up by image position.
        if (MP_PrepareGeometrySets(width, height, 7, params) < 0)
            return -1;
        runColumnBatches(MP_calcBokehCompositeRows, tmpl, height);
    }
    // The heap buffers are freed on return, so their addresses are taken out of the shared record.
    for (int i = 0; i < 4; ++i)
        KernelJob.aux[i] = nullptr;
    return 0;
}
