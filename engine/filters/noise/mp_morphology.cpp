// Erode, Dilate and Doppler: each pixel against the weighted mean of the neighbours whose luminance is
// lower, higher or different, the weight growing with the luminance difference and with spatial closeness,
// mixed with the pixel through the mask curve. The rows write the scratch image, which is copied to the
// destination after the last batch (not after an abort), so source and destination may be one buffer.
//
// RemoveArtifacts: a parallel pass replaces each pixel of flat surroundings by a multi-scale mean and records
// the flatness; a serial pass re-quantises the result with error diffusion scaled by the flatness and lays it
// over the input. It reads its input from the destination.
#include "mp_glow_lens.h"
#include "mp_noise_frame.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// The values serve both as template arguments of the row code and as indices into the two task
// arrays in runRank, so the order here and there must agree.
enum Member { kErode = 0, kDilate = 1, kDoppler = 2 };

// KernelJob roles of the family.
constexpr int kWrap = 0;    // aux: panorama column table, column of x + kx at [c + x + kx]; null outside
constexpr int kSigma = 0;   // fval
constexpr int kGauss = 1;   // fval: Gaussian share g
// Bounds the stack table of SpatialWeights. runRank and rankRows both clamp to it, because a
// larger radius would index outside w.
constexpr int kMaxReach = 20;
constexpr int kSide = 2 * kMaxReach + 1;

// Shared block width of rankLanes and smoothPixels.
constexpr int kLanes = 16;
constexpr int kTileColumns = 512;
static_assert(kTileColumns <= MP_FINISH_CHUNK, "a tile's mask weights are computed in one call");

// The spatial weights of one task: (exp(-(kx^2 + ky^2) / sigma^2) * g + (1 - g)) / 65535.
struct SpatialWeights {
    float w[kSide][kSide];
    // Returns a pointer to the centre of the row, so callers index it with a signed kx. Only
    // offsets within the c given to fillWeights hold values; the rest of the table stays
    // uninitialised.
    const float* row(int ky) const { return w[kMaxReach + ky] + kMaxReach; }
};

// g blends between a Gaussian and a flat window: with g = 0 every weight is equal, with g = 1 and
// sigma = 4 the offset (4, 0) gets exp(-1) = 0.37 of the centre's weight. sigma must not be 0,
// since the centre would then compute 0 / 0.
void fillWeights(SpatialWeights& sw, int c, float sigma, float g) {
    const float s2 = sigma * sigma;
    for (int ky = -c; ky <= c; ++ky)
        for (int kx = -c; kx <= c; ++kx) {
            const float d = static_cast<float>(kx * kx + ky * ky);
            sw.w[kMaxReach + ky][kMaxReach + kx] = (std::exp(-d / s2) * g + (1.0f - g)) * MP_INV65535;
        }
}

// The weight factor of a neighbour of luminance N for the centre L: 0 when the member does not select it.
template <int K>
MP_ROW_INLINE int rank(int N, int L) {
    // For L = 30000 and N = 29000 Erode and Doppler give 1000 and Dilate gives 0. Equal luminance
    // gives 0 for all three, so such a neighbour adds nothing to the sums.
    if (K == kErode)
        return N < L ? L - N : 0;
    if (K == kDilate)
        return N > L ? N - L : 0;
    return N > L ? N - L : L - N;
}

// Holds borrowed pointers only. sw points at a table on the task's stack, so a context must not
// outlive the rankRows call that filled it.
struct RankContext {
    int w, h, c;
    const uint16_t* plane;
    const uint16_t* src;
    const int32_t* wrap;
    const SpatialWeights* sw;
    float lr, lg, lb;
    const float* curve;
};

// The centre luminance in 16-bit units from the float channels.
MP_ROW_INLINE int centreLum(const RankContext& k, MP_RGB s) {
    return MP_TruncToInt((s.r * k.lr + s.g * k.lg + s.b * k.lb) * 65535.0f);
}

// Effect from the sums: the mean of the selected neighbours mixed with the pixel by the curve.
MP_ROW_INLINE MP_RGB rankEffect(const RankContext& k, MP_RGB s, int L, float sr, float sg, float sb, float su) {
    // Starting from the pixel itself covers the case without a selected neighbour, such as Erode
    // on a local minimum: su is 0, the division is skipped and the mix below gives back s for
    // every curve value.
    MP_RGB m = s;
    if (su > 0.0f) {
        // Dividing by su turns the sums into a mean, and the constant brings 16-bit samples to the
        // float scale. Example for Erode with a grey centre of 21000 and two equally near
        // neighbours of 20000 and 18000: the ranks are 1000 and 3000, the mean is (1000 * 20000 +
        // 3000 * 18000) / 4000 = 18500.
        const float f = MP_INV65535 / su;
        m = {sr * f, sg * f, sb * f};
    }
    // The mask keeps the table index within 0..65535 whatever the float luminance came to.
    const float t = k.curve[L & 0xFFFF];
    const float u = 1.0f - t;
    return {u * s.r + t * m.r, u * s.g + t * m.g, u * s.b + t * m.b};
}

// One pixel anywhere: rows clipped, columns clipped or wrapped.
template <int K>
MP_ROW_INLINE MP_RGB rankPixel(const RankContext& k, int x, int y, MP_RGB s) {
    const int L = centreLum(k, s);
    // Neighbours beyond the top or bottom are left out, not repeated. The mean stays correct
    // because su counts only what was added.
    const int y0 = std::max(0, y - k.c), y1 = std::min(k.h - 1, y + k.c);
    const int kx0 = k.wrap ? -k.c : std::max(-k.c, -x);
    const int kx1 = k.wrap ? k.c : std::min(k.c, k.w - 1 - x);
    float sr = 0.0f, sg = 0.0f, sb = 0.0f, su = 0.0f;
    for (int sy = y0; sy <= y1; ++sy) {
        const float* wr = k.sw->row(sy - y);
        const size_t row = static_cast<size_t>(sy) * k.w;
        for (int kx = kx0; kx <= kx1; ++kx) {
            // The table starts at column -c, hence the offset. For width 100, c = 4, x = 1 and kx
            // = -3 the entry 2 holds column 98.
            const int sx = k.wrap ? k.wrap[k.c + x + kx] : x + kx;
            const size_t i = row + sx;
            const float u = static_cast<float>(rank<K>(k.plane[i], L)) * wr[kx];
            const uint16_t* p = k.src + 3 * i;
            sr += static_cast<float>(p[0]) * u;
            sg += static_cast<float>(p[1]) * u;
            sb += static_cast<float>(p[2]) * u;
            su += u;
        }
    }
    return rankEffect(k, s, L, sr, sg, sb, su);
}

// kLanes adjacent pixels x .. x + kLanes - 1 whose columns need neither clipping nor wrapping; each lane adds
// its samples in the order rankPixel does, so the bytes agree.
template <int K>
MP_ROW_INLINE void rankLanes(const RankContext& k, int x, int y, const int* L, float* sr, float* sg, float* sb,
                             float* su) {
    // The caller must guarantee x >= c and x + kLanes + c <= w, as no column is checked here. The
    // rows are still clipped.
    for (int i = 0; i < kLanes; ++i)
        sr[i] = sg[i] = sb[i] = su[i] = 0.0f;
    const int y0 = std::max(0, y - k.c), y1 = std::min(k.h - 1, y + k.c);
    for (int sy = y0; sy <= y1; ++sy) {
        const float* wr = k.sw->row(sy - y);
        const size_t row = static_cast<size_t>(sy) * k.w + x;
        for (int kx = -k.c; kx <= k.c; ++kx) {
            const float wv = wr[kx];
            const uint16_t* pl = k.plane + row + kx;
            const uint16_t* p = k.src + 3 * (row + kx);
            // One neighbour offset with one spatial weight is applied to all lanes, so the inner
            // loop runs over adjacent memory. Every lane still compares with its own centre L[i].
            for (int i = 0; i < kLanes; ++i) {
                const float u = static_cast<float>(rank<K>(pl[i], L[i])) * wv;
                sr[i] += static_cast<float>(p[3 * i]) * u;
                sg[i] += static_cast<float>(p[3 * i + 1]) * u;
                sb[i] += static_cast<float>(p[3 * i + 2]) * u;
                su[i] += u;
            }
        }
    }
}

// Task body of the three members. Full selects the variant of MP_TileRowFinish; the choice between
// both is made once per run in runRank. It reads job->src and writes only its own rows of
// job->dst, so batches may run side by side as long as the two buffers differ.
template <int K, bool Full>
MP_ROW_INLINE void rankRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const Params* params = t.params;
    RankContext k;
    k.w = job->width;
    k.h = job->height;
    // The clamp protects the stack table. The result must equal the c with which runRank built the
    // wrap table, because that c is also the offset into it.
    k.c = std::min(std::max(job->radius, 0), kMaxReach);
    k.plane = job->lumPlane;
    k.src = job->src;
    k.wrap = static_cast<const int32_t*>(job->aux[kWrap]);
    k.lr = params->lumr;
    k.lg = params->lumg;
    k.lb = params->lumb;
    k.curve = MP_WorkTableB;
    // The weights live on the task's stack: no allocation inside a task.
    SpatialWeights sw;
    fillWeights(sw, k.c, job->fval[kSigma], job->fval[kGauss]);
    k.sw = &sw;
    const int w = k.w;
    const MP_FinishState fin = MP_FinishBegin(params, w, k.h, 3, 4);
    // Columns lo..hi - 1 have their whole window inside the row. With w = 100 and c = 4 these are
    // 4..95, so a block starting at 80 reads up to column 99. Pixels outside go through rankPixel,
    // which clips or wraps.
    const int lo = k.c;
    const int hi = w - k.c;
    // A tile is walked down all rows of the batch before the next one starts, so consecutive rows
    // reuse neighbour rows that were just read.
    for (int tx = 0; tx < w; tx += kTileColumns) {
        const int tend = w - tx > kTileColumns ? tx + kTileColumns : w;
        for (int y = t.firstRow; y < t.endRow; ++y) {
            const size_t row = static_cast<size_t>(y) * w * 3;
            const uint16_t* srcRow = job->src + row;
            uint16_t* dstRow = job->dst + row;
            const MP_TileRowFinish<Full> emit(fin, y, tx, tend, srcRow, dstRow);
            auto single = [&](int x, MP_RGB px) { return rankPixel<K>(k, x, y, px); };
            emit.template walkBlocks<kLanes>(lo, hi, single, [&](int x, bool needed) {
                float sr[kLanes], sg[kLanes], sb[kLanes], su[kLanes];
                int L[kLanes];
                // Without needed, L and the sums stay uninitialised, so the effect lambda below
                // must not be evaluated for such a block.
                if (needed) {
                    for (int i = 0; i < kLanes; ++i)
                        L[i] = centreLum(k, MP_ReadPixel(srcRow + 3 * (x + i)));
                    rankLanes<K>(k, x, y, L, sr, sg, sb, su);
                }
                const int x0 = x;
                emit(x, x + kLanes, [&](int xx, MP_RGB px) {
                    // The lane is the distance from the block's first column; the sums of that
                    // lane belong to exactly this pixel.
                    const int i = xx - x0;
                    return rankEffect(k, px, L[i], sr[i], sg[i], sb[i], su[i]);
                });
            });
        }
    }
}

// Returns -1 when memory or the geometry sets fail, and 0 otherwise, also after an abort. The job
// record KernelJob is shared state, so two runs must not overlap. The plane and the wrap table are
// owned and freed here, the scratch image is not.
int runRank(int member, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    static const MP_TaskFunc full[3] = {MP_calcErodeRowsFull, MP_calcDilateRowsFull, MP_calcDopplerRowsFull};
    static const MP_TaskFunc fast[3] = {MP_calcErodeRowsFast, MP_calcDilateRowsFast, MP_calcDopplerRowsFast};
    const int R = MP_MorphologyRadius(params->p[0][0]);
    const float s1 = MP_SlotUnit(params->p[1][0]);
    // s1 steers width and shape together: at 0 sigma is R / 2 but g is 0, so distance has no
    // influence; at 0.5 sigma is 0.75 R and g about 0.59; at 1 sigma is R and the weights are
    // purely Gaussian.
    const float sigma = (s1 * 0.5f + 0.5f) * static_cast<float>(R);
    const float g = std::pow(s1, 0.75f);
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    auto* plane = static_cast<uint16_t*>(MP_NoiseAlloc(pixels * 2));
    uint8_t* scratch = plane ? MP_NoiseScratch(pixels * 6) : nullptr;
    const bool pano = MP_UI_GetPanoramaMode() != 0;
    const int c = std::min(R, kMaxReach);
    int32_t* wrap = nullptr;
    if (scratch && pano) {
        // The per-run modulo table of the panorama columns x - c .. x + c.
        wrap = static_cast<int32_t*>(MP_NoiseAlloc((static_cast<size_t>(width) + 2 * c) * sizeof(int32_t)));
        if (wrap)
            for (int i = 0; i < width + 2 * c; ++i) {
                // In C++ the remainder takes the sign of the dividend, so negative columns need
                // width added. The modulo also handles a window wider than the image: width 3 and
                // c = 10 give -10 % 3 = -1 for the first entry, thus column 2.
                const int m = (i - c) % width;
                wrap[i] = m < 0 ? m + width : m;
            }
    }
    // The order matters: the geometry sets are prepared only once all buffers exist. Freeing a
    // null pointer is allowed, so one exit serves every failure.
    if (!scratch || (pano && !wrap) || MP_PrepareGeometrySets(width, height, 4, params) < 0) {
        std::free(plane);
        std::free(wrap);
        return -1;
    }
    bool complete = MP_RunLumPlane(width, height, src, plane, params);
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    // Only the address is stored, so the fields filled in further down still reach the row tasks.
    tmpl.job = &KernelJob;
    // The rows read this curve through MP_WorkTableB, so the table has to be finished before they
    // start. As the call stands left of &&, it also runs when the plane is incomplete.
    complete = MP_RunTableTasks(MP_calcSplineTableSlot2B, tmpl) && complete;
    if (complete && !MP_UI_GetAbort()) {
        KernelJob.width = width;
        KernelJob.height = height;
        KernelJob.src = src;
        KernelJob.dst = reinterpret_cast<uint16_t*>(scratch);
        KernelJob.params = params;
        KernelJob.radius = c;
        KernelJob.lumPlane = plane;
        KernelJob.layerMethod = MP_LayerMethodId(params->p[3][0]);
        KernelJob.opacity = MP_LayerOpacity(params, 3);
        KernelJob.aux[kWrap] = wrap;
        KernelJob.fval[kSigma] = sigma;
        KernelJob.fval[kGauss] = g;
        const MP_TaskFunc rows = MP_NeedsFullRowTask(params, 3) ? full[member] : fast[member];
        complete = MP_NoiseRunBatches(rows, tmpl, height, 16, R > 4 ? 4 : 8);
        // The table is freed below while KernelJob lives on. A stale pointer would make a later
        // rankRows take the wrapping path through freed memory.
        KernelJob.aux[kWrap] = nullptr;
        // After an abort the scratch rows are partly unwritten: the destination keeps its content.
        if (complete && !MP_UI_GetAbort())
            std::memcpy(dst, scratch, pixels * 6);
    }
    std::free(plane);
    std::free(wrap);
    return 0;
}

// --- RemoveArtifacts ----------------------------------------------------------------------------------------

constexpr int kMaxScales = 10;
// These roles reuse the slot numbers of the rank family: kWork is the same aux entry as kWrap, and
// kExponent the same fval entry as kSigma. Each run must therefore set its own values before
// starting tasks.
constexpr int kWork = 0;     // aux: work copy
constexpr int kFlat = 1;     // aux: flatness plane
constexpr int kScales = 0;   // ival: scale count n
constexpr int kExponent = 0; // fval: curve exponent e
// Three full channels sum to 196605, which gives 0.9999. Luminance differences thus stay below 1
// in size and their mean square does too.
constexpr float kLumUnit = 5.085832e-6f;

// The scale radii 0, 1, 3, 7, ... (at most 2^n and less than the width) with their sample steps.
struct Scales {
    int count = 0;
    int radius[kMaxScales];
    int step[kMaxScales];
    float a[kMaxScales];
};

// For n = 3 and a wide image the radii are 0, 1, 3 and 7; the next, 15, exceeds the limit of 8. In
// general this gives n + 1 scales, so n = 9 fills kMaxScales exactly. Any width of at least 1
// yields the radius 0, so count is never 0 then.
Scales scalesOf(int n, int width, float e) {
    Scales s;
    const int limit = 1 << n;
    int r = 0, inc = 0;
    while (r <= limit && r < width && s.count < kMaxScales) {
        int step = 1;
        // The step doubles with the radius and so caps the cost: radius 3 samples 7 positions per
        // axis at step 1, while 7, 15 and 31 use steps 2, 4 and 8 and sample 8 each, at most 64
        // per scale.
        for (int lim = 4; r >= lim && step < 256; lim *= 2)
            step *= 2;
        s.radius[s.count] = r;
        s.step[s.count] = step;
        // Larger scales count less, and a higher e makes the fall steeper. For n = 3 and e = 2 the
        // weights are 1, 0.73, 0.51 and 0.33. The base stays positive because the index never
        // exceeds n.
        s.a[s.count] = std::pow(1.0f - static_cast<float>(s.count) / static_cast<float>(2 * n + 1), e);
        ++s.count;
        inc = inc == 0 ? 1 : inc * 2;
        r += inc;
    }
    return s;
}

struct SmoothSums {
    float MR, MG, MB, A, D;
    int T;
};

// N adjacent pixels from x on, columns clamped when Clamp (N = 1 then), in the same order for every N.
template <int N, bool Clamp>
MP_ROW_INLINE void smoothPixels(const uint16_t* img, int w, int h, const Scales& sc, int x, int y, uint16_t* work,
                                uint16_t* flat) {
    float MR[N], MG[N], MB[N], D[N], cl[N];
    for (int i = 0; i < N; ++i) {
        const uint16_t* p = img + (static_cast<size_t>(y) * w + x + i) * 3;
        MR[i] = MG[i] = MB[i] = D[i] = 0.0f;
        cl[i] = static_cast<float>(p[0] + p[1] + p[2]) * kLumUnit;
    }
    float A = 0.0f;
    int T = 0;
    for (int k = 0; k < sc.count; ++k) {
        const int r = sc.radius[k];
        const int step = sc.step[k];
        // Integer sums are exact and independent of the order; 64 samples of 65535 stay far below
        // the 32-bit limit. Only D is summed in float and needs the fixed order.
        int32_t R[N], G[N], B[N];
        for (int i = 0; i < N; ++i)
            R[i] = G[i] = B[i] = 0;
        for (int ky = -r; ky <= r; ky += step) {
            // Rows are clamped in both variants, which repeats the edge row. Unlike in rankPixel
            // no sample drops out, so the count m * m holds for every pixel.
            const int sy = std::min(std::max(y + ky, 0), h - 1);
            const uint16_t* row = img + static_cast<size_t>(sy) * w * 3;
            for (int kx = -r; kx <= r; kx += step) {
                if (Clamp) {
                    const int sx = std::min(std::max(x + kx, 0), w - 1);
                    const uint16_t* p = row + 3 * sx;
                    R[0] += p[0];
                    G[0] += p[1];
                    B[0] += p[2];
                    const float d = static_cast<float>(p[0] + p[1] + p[2]) * kLumUnit - cl[0];
                    D[0] += d * d;
                } else {
                    const uint16_t* p = row + 3 * (x + kx);
                    for (int i = 0; i < N; ++i) {
                        const int r0 = p[3 * i], g0 = p[3 * i + 1], b0 = p[3 * i + 2];
                        R[i] += r0;
                        G[i] += g0;
                        B[i] += b0;
                        // The deviation is taken from the centre pixel, not from the mean, and
                        // runs on over all scales without the weight a.
                        const float d = static_cast<float>(r0 + g0 + b0) * kLumUnit - cl[i];
                        D[i] += d * d;
                    }
                }
            }
        }
        // Must match the number of loop passes above: radius 15 with step 4 visits -15, -11, ...
        // 13, which is 30 / 4 + 1 = 8.
        const int m = 2 * r / step + 1;
        const float m2 = static_cast<float>(m * m);
        const float a = sc.a[k];
        for (int i = 0; i < N; ++i) {
            MR[i] += static_cast<float>(R[i]) * a / m2;
            MG[i] += static_cast<float>(G[i]) * a / m2;
            MB[i] += static_cast<float>(B[i]) * a / m2;
        }
        A += a;
        T += m * m;
    }
    for (int i = 0; i < N; ++i) {
        const size_t at = static_cast<size_t>(y) * w + x + i;
        const uint16_t* p = img + at * 3;
        // v is the mean squared luminance deviation over all samples of all scales. Example: v =
        // 0.01 stores a flatness of about 64880 and gives f = 0.15, so the result is 85 %
        // multi-scale mean and 15 % original. From v = 4/9 on f is 1 and the pixel is kept.
        const float v = D[i] / static_cast<float>(T);
        flat[at] = MP_Store16((1.0f - v) * 65535.0f);
        float f = std::sqrt(v > 0.0f ? v : 0.0f) * 1.5f;
        f = f < 1.0f ? f : 1.0f;
        work[at * 3] = MP_Store16((1.0f - f) * MR[i] / A + f * static_cast<float>(p[0]));
        work[at * 3 + 1] = MP_Store16((1.0f - f) * MG[i] / A + f * static_cast<float>(p[1]));
        work[at * 3 + 2] = MP_Store16((1.0f - f) * MB[i] / A + f * static_cast<float>(p[2]));
    }
}

// Reads only job->src and writes only its own rows of the work copy and the flatness plane, so the
// batches are independent of each other.
MP_ROW_INLINE void smoothRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    const int h = job->height;
    const Scales sc = scalesOf(job->ival[kScales], w, job->fval[kExponent]);
    const int reach = sc.count > 0 ? sc.radius[sc.count - 1] : 0;
    auto* work = static_cast<uint16_t*>(job->aux[kWork]);
    auto* flat = static_cast<uint16_t*>(job->aux[kFlat]);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        int x = 0;
        for (; x < w && x < reach; ++x)
            smoothPixels<1, true>(job->src, w, h, sc, x, y, work, flat);
        // The bound leaves room for the largest radius right of the last lane. Interior pixels
        // that no longer fill a block fall to the clamping loop below, which gives the same values
        // for them.
        for (; x + kLanes <= w - reach; x += kLanes)
            smoothPixels<kLanes, false>(job->src, w, h, sc, x, y, work, flat);
        for (; x < w; ++x)
            smoothPixels<1, true>(job->src, w, h, sc, x, y, work, flat);
    }
}
} // namespace

int MP_MorphologyRadius(float slider) {
    // Slider units 0, 0.5 and 1 give the radii 1, 5 and 10. The extra 0.01 keeps rounding from
    // turning the full 10 into 9.
    return static_cast<int>(MP_SlotUnit(slider) * 9.0f + 1.01f);
}

// Tasks are passed as function pointers, so every template variant gets a named function.
MP_ROW_CLONES void MP_calcErodeRowsFull(TaskFuncParams t) { rankRows<kErode, true>(t); }
MP_ROW_CLONES void MP_calcErodeRowsFast(TaskFuncParams t) { rankRows<kErode, false>(t); }
MP_ROW_CLONES void MP_calcDilateRowsFull(TaskFuncParams t) { rankRows<kDilate, true>(t); }
MP_ROW_CLONES void MP_calcDilateRowsFast(TaskFuncParams t) { rankRows<kDilate, false>(t); }
MP_ROW_CLONES void MP_calcDopplerRowsFull(TaskFuncParams t) { rankRows<kDoppler, true>(t); }
MP_ROW_CLONES void MP_calcDopplerRowsFast(TaskFuncParams t) { rankRows<kDoppler, false>(t); }
MP_ROW_CLONES void MP_calcRemoveArtifactsSmoothRows(TaskFuncParams t) { smoothRows(t); }

// The two unnamed integers are ignored: both buffers must hold three 16-bit channels per pixel.
int MP_calcPixelErode(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRank(kErode, w, h, s, d, p);
}
int MP_calcPixelDilate(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRank(kDilate, w, h, s, d, p);
}
int MP_calcPixelDoppler(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runRank(kDoppler, w, h, s, d, p);
}

// Allocates the buffers and runs the parallel pass. Null means failure with everything already
// freed. Any other result belongs to the caller, who must pass it to MP_RemoveArtifactsRelease
// even if complete is false.
MP_ArtifactsRun* MP_RemoveArtifactsPrepare(int width, int height, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0 || !dst || !params)
        return nullptr;
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    auto* run = new MP_ArtifactsRun;
    run->width = width;
    run->height = height;
    run->work = static_cast<uint16_t*>(MP_NoiseAlloc(pixels * 6));
    run->flat = run->work ? static_cast<uint16_t*>(MP_NoiseAlloc(pixels * 2)) : nullptr;
    // Testing flat covers both allocations, as it stays null when work could not be obtained.
    if (!run->flat || MP_PrepareGeometrySets(width, height, 4, params) < 0) {
        MP_RemoveArtifactsRelease(run);
        return nullptr;
    }
    // A higher first slider lowers the exponent from 9 to 1, which gives the wide scales more
    // weight. The second sets the range: 0.5 gives n = 5 and radii up to 31.
    const float e = (1.0f - MP_SlotUnit(params->p[0][0])) * 8.0f + 1.0f;
    const int n = static_cast<int>(MP_SlotUnit(params->p[1][0]) * 8.0f + 1.0f);
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = dst; // the input is the destination's content
    // The pass writes only to work and flat, so the input stays intact while neighbouring rows
    // still read it.
    KernelJob.dst = nullptr;
    KernelJob.params = params;
    KernelJob.aux[kWork] = run->work;
    KernelJob.aux[kFlat] = run->flat;
    KernelJob.ival[kScales] = n;
    KernelJob.fval[kExponent] = e;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    // The parallel pass reports into the first 70 % of the kernel's span.
    const MP_ProgressState kept = MP_KernelProgress;
    MP_KernelProgress.scale = kept.scale * 0.7f;
    run->complete = MP_NoiseRunBatches(MP_calcRemoveArtifactsSmoothRows, tmpl, height, 64, MP_CADENCE_EVERY) &&
                    !MP_UI_GetAbort();
    // The serial pass computes its own share from the full scale, so the shortened one must not
    // remain.
    MP_KernelProgress = kept;
    KernelJob.aux[kWork] = KernelJob.aux[kFlat] = nullptr;
    return run;
}

// Needs the destination unchanged since Prepare, because the result is laid over that content.
// Rows and pixels must run in ascending order: each pixel passes its error on to ones not yet
// quantised.
int MP_RemoveArtifactsSerial(MP_ArtifactsRun* run, uint16_t* dst, Params* params) {
    if (!run || !run->work || !run->flat)
        return -1;
    // After an abort the work copy is unfinished: nothing of it reaches the destination.
    if (!run->complete)
        return 0;
    const int w = run->width;
    const int h = run->height;
    const float s2 = MP_SlotUnit(params->p[2][0]);
    // Q is the number of levels per unit and falls steeply: s2 = 0 gives 65535, 0.01 about 315,
    // 0.5 about 59 and 1 gives 14.
    const float Q = (1.0f - std::pow(s2, 0.001f)) * 65521.0f + 14.0f;
    const float invQ = 1.0f / Q;
    const MP_FinishState fin = MP_FinishBegin(params, w, h, 3, 4);
    uint16_t* work = run->work;
    const uint16_t* flat = run->flat;
    auto diffuse = [&](size_t at, int hw, const int* eps) {
        const int64_t P = flat[at];
        for (int c = 0; c < 3; ++c) {
            // The shift by 11 undoes the factor 128 in eps and the sixteenths in hw; P scales the
            // error by the flatness. With P = 65535, hw = 7 and eps = 6 it adds 1343. eps is never
            // negative, since quantising rounds down, so only the upper end needs a limit.
            const int64_t v = work[at * 3 + c] + ((hw * P * eps[c]) >> 11);
            work[at * 3 + c] = static_cast<uint16_t>(v < 65535 ? v : 65535);
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x;
            uint16_t* o = dst + at * 3;
            const float m = MP_FinishWeight(fin, x, y);
            // A masked-out pixel keeps the destination's content and passes no error on; what it
            // received from its neighbours is dropped.
            if (m <= 0.0f) {
                MP_FinishSourcePixel(o, o);
                continue;
            }
            const uint16_t* wp = work + at * 3;
            float q[3];
            int eps[3];
            for (int c = 0; c < 3; ++c) {
                const float wv = static_cast<float>(wp[c]) * MP_INV65535;
                // Truncation picks the level below: for Q = 14 the value 0.55 becomes 7.7, then 7
                // and thus 0.5. The error 0.05 gives eps = 6. An error below 1/128 becomes 0, so
                // nothing is diffused once Q exceeds 128.
                q[c] = static_cast<float>(static_cast<int>(wv * Q)) * invQ;
                eps[c] = static_cast<int>((wv - q[c]) * 128.0f);
            }
            // Floyd-Steinberg shares of 7, 3, 5 and 1 sixteenths, all to pixels later in the scan.
            // The conditions keep each target inside the image; shares beyond an edge are lost.
            if (x < w - 1)
                diffuse(at + 1, 7, eps);
            if (x >= 1 && y < h - 1)
                diffuse(at + w - 1, 3, eps);
            if (y < h - 1)
                diffuse(at + w, 5, eps);
            if (x < w - 1 && y < h - 1)
                diffuse(at + w + 1, 1, eps);
            // o is passed as both input and output: it still holds the original pixel, over which
            // the quantised colour is laid with weight m.
            MP_FinishPixel(fin, o, {q[0], q[1], q[2]}, m, o);
        }
        // Maps the rows to the last 30 % of the span, following on from the parallel pass. A
        // negative step turns reporting off.
        if (y % 1024 == 0 && MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step,
                              (static_cast<float>(y) / static_cast<float>(h) * 0.3f + 0.7f) *
                                      MP_KernelProgress.scale +
                                  MP_KernelProgress.offset);
    }
    return 0;
}

// Also accepts null and a run whose buffers were only partly allocated, which is how Prepare uses
// it on failure.
void MP_RemoveArtifactsRelease(MP_ArtifactsRun* run) {
    if (!run)
        return;
    std::free(run->work);
    std::free(run->flat);
    delete run;
}

int MP_calcPixelRemoveArtifacts(int width, int height, uint16_t*, uint16_t* dst, int, int, Params* params) {
    // Checked here as well, because Prepare returns null for an empty image and that would be
    // reported as -1.
    if (width <= 0 || height <= 0)
        return 0;
    MP_ArtifactsRun* run = MP_RemoveArtifactsPrepare(width, height, dst, params);
    if (!run)
        return -1;
    const int r = MP_RemoveArtifactsSerial(run, dst, params);
    MP_RemoveArtifactsRelease(run);
    return r;
}
