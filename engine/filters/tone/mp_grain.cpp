#include "mp_grain.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "mp_lumplane.h"
#include "mp_tone_frame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace mp_tone;

namespace {

// KernelJob fields.
constexpr int kWindow = 0; // aux: the neighbourhood window (BlackWhite)
constexpr int kPlane = 1;  // aux: luminance map (BlackWhite) or grain plane (AddGrain)
constexpr int kWhite = 0;  // fval: the white point s1
constexpr int kAmp = 0;    // ival: grain amplitude
constexpr int kSeed = 1;   // ival: random seed

template <bool Full>
void blackWhiteRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const auto* nb = static_cast<const MP_Neighbourhood*>(j.aux[kWindow]);
    const auto* map = static_cast<const uint16_t*>(j.aux[kPlane]);
    const float s1 = j.fval[kWhite];
    const float* B = MP_WorkTableB;
    const int w = j.width;
    int hist[256];
    pixelRows<Full>(t, 3, 4, [&](int x, int y, const MP_RGB& c) {
        std::memset(hist, 0, sizeof hist);
        int H = nb->visit(x, y, [&](int, int, int sy, int sx) { ++hist[map[static_cast<size_t>(sy) * w + sx]]; });
        // A window without a sample (a border pixel with a coarse loop step) counts the pixel itself.
        if (H == 0) {
            ++hist[map[static_cast<size_t>(y) * w + x]];
            H = 1;
        }
        const float prod = static_cast<float>(H) * s1;
        int K = 256; // the count is not exceeded within the 256 bins
        if (prod < static_cast<float>(H)) {
            const int n = prod > -1.0f ? static_cast<int>(prod) : -1;
            int sum = 0;
            for (int b = 0; b < 256; ++b) {
                sum += hist[b];
                if (sum > n) {
                    K = b + 1;
                    break;
                }
            }
        }
        const float l = lum(p, c);
        const float J = static_cast<float>(K) / 256.0f > l ? 0.0f : 1.0f;
        const float m = B[index16(l)];
        const float u = 1.0f - m;
        return MP_RGB{u * c.r + m * J, u * c.g + m * J, u * c.b + m * J};
    });
}

template <bool Full>
void grainRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const auto* plane = static_cast<const int16_t*>(j.aux[kPlane]);
    const int32_t wr = intWeight(p->lumr, 16383.0f), wg = intWeight(p->lumg, 16383.0f), wb = intWeight(p->lumb, 16383.0f);
    const float* A = MP_WorkTableA;
    const int w = j.width;
    if (Full) {
        pixelRows<true>(t, 3, 4, [&](int x, int y, const MP_RGB& c) {
            const size_t at = static_cast<size_t>(y) * w + x;
            const uint16_t* s = j.src + at * 3;
            const float m = A[intLum(wr, wg, wb, s[0], s[1], s[2])];
            const int n = plane[at];
            auto one = [&](int v, float f) {
                const int sum = std::clamp(v + n, 0, 65535);
                return static_cast<float>(sum) * MP_INV65535 * m + (1.0f - m) * f;
            };
            return MP_RGB{one(s[0], c.r), one(s[1], c.g), one(s[2], c.b)};
        });
        return;
    }
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        const uint16_t* s = j.src + row * 3;
        uint16_t* d = j.dst + row * 3;
        const int16_t* g = plane + row;
        for (int x = 0; x < w; ++x) {
            const uint16_t* sp = s + 3 * x;
            const float m = A[intLum(wr, wg, wb, sp[0], sp[1], sp[2])];
            const float u = 1.0f - m;
            const int n = g[x];
            for (int k = 0; k < 3; ++k) {
                const int v = sp[k];
                const int sum = std::clamp(v + n, 0, 65535);
                d[3 * x + k] = write16(static_cast<float>(sum) * m + u * static_cast<float>(v));
            }
        }
    }
}

// --- grain smoothing ----------------------------------------------------------------------------------------

// The mean of a window sum s of 2r values, s * g / 65536 with g = 65536 / 2r, rounded to the nearest value with
// halves away from zero. The grain is signed: the rounding treats a sum and its negation alike, so a plane of
// small values (-1 and 0 at the lowest strength) stays within them instead of dropping to a whole step below.
// With 16-bit samples |s * g| stays within 2^31, so 32 bits hold the product whenever they hold the sum.
template <typename Sum>
inline int16_t signedMean(Sum s, Sum g) {
    const Sum m = s * g;
    return static_cast<int16_t>((m + 32768 - (m < 0 ? 1 : 0)) >> 16);
}

template <bool Wrap>
inline int edgeOf(int i, int n) {
    if (Wrap) {
        const int m = i % n;
        return m < 0 ? m + n : m;
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// One pass of the grain blur: horizontal sliding sums of the plane into tmp, vertical sliding sums of tmp back
// into the plane. Sum is int32_t whenever 2r 16-bit values cannot overflow it, int64_t otherwise. pad holds
// width + 2r + 1 values: a row with its edge columns (repeated or wrapped) on both sides.
template <bool Wrap, typename Sum>
void smoothPass(int width, int height, int r, Sum g, int16_t* plane, int16_t* tmp, int16_t* pad, Sum* sums) {
    const int padLen = width + 2 * r + 1;
    for (int y = 0; y < height; ++y) {
        const int16_t* row = plane + static_cast<size_t>(y) * width;
        int16_t* t = tmp + static_cast<size_t>(y) * width;
        for (int i = 0; i < padLen; ++i) // pad[i] is column i - r
            pad[i] = row[edgeOf<Wrap>(i - r, width)];
        Sum s = 0;
        for (int i = 1; i <= 2 * r; ++i)
            s += pad[i];
        for (int x = 0; x < width; ++x) {
            t[x] = signedMean<Sum>(s, g);
            s += static_cast<Sum>(pad[x + 2 * r + 1]) - static_cast<Sum>(pad[x + 1]);
        }
    }
    for (int x = 0; x < width; ++x)
        sums[x] = 0;
    for (int k = -r + 1; k <= r; ++k) {
        const int16_t* in = tmp + static_cast<size_t>(edgeOf<Wrap>(k, height)) * width;
        for (int x = 0; x < width; ++x)
            sums[x] += in[x];
    }
    for (int y = 0; y < height; ++y) {
        int16_t* o = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            o[x] = signedMean<Sum>(sums[x], g);
        const int16_t* enter = tmp + static_cast<size_t>(edgeOf<Wrap>(y + 1 + r, height)) * width;
        const int16_t* leave = tmp + static_cast<size_t>(edgeOf<Wrap>(y - r + 1, height)) * width;
        for (int x = 0; x < width; ++x)
            sums[x] += static_cast<Sum>(enter[x]) - static_cast<Sum>(leave[x]);
    }
}

// The iterated box blur of the grain plane in place: `passes` passes of radius r (lowered to width - 1), each
// horizontal then vertical over the 2r values x - r + 1 .. x + r, edges repeated or wrapped. Returns false,
// leaving the plane as it was, when the work memory cannot be had or there is nothing to blur.
template <bool Wrap>
bool smoothGrain(int width, int height, int r, int passes, int16_t* plane) {
    r = std::min(r, width - 1);
    if (r < 1 || passes < 1 || height < 1)
        return false;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    const bool wide = static_cast<int64_t>(2) * r * 32768 > INT32_MAX;
    auto* tmp = static_cast<int16_t*>(allocate(n * sizeof(int16_t)));
    auto* pad = static_cast<int16_t*>(allocate((static_cast<size_t>(width) + 2 * static_cast<size_t>(r) + 1) *
                                               sizeof(int16_t)));
    void* sums = allocate(static_cast<size_t>(width) * (wide ? sizeof(int64_t) : sizeof(int32_t)));
    if (!tmp || !pad || !sums) {
        std::free(tmp);
        std::free(pad);
        std::free(sums);
        return false;
    }
    const int32_t g = 65536 / (2 * r);
    for (int pass = 0; pass < passes; ++pass) {
        if (wide)
            smoothPass<Wrap, int64_t>(width, height, r, g, plane, tmp, pad, static_cast<int64_t*>(sums));
        else
            smoothPass<Wrap, int32_t>(width, height, r, g, plane, tmp, pad, static_cast<int32_t*>(sums));
    }
    std::free(tmp);
    std::free(pad);
    std::free(sums);
    return true;
}

} // namespace

void MP_calcBlackWhiteMapRows(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const int32_t wr = intWeight(p->lumr, 16384.0f), wg = intWeight(p->lumg, 16384.0f), wb = intWeight(p->lumb, 16384.0f);
    auto* map = static_cast<uint16_t*>(j.aux[kPlane]);
    const size_t w = static_cast<size_t>(j.width);
    for (size_t i = static_cast<size_t>(t.firstRow) * w, end = static_cast<size_t>(t.endRow) * w; i < end; ++i) {
        const uint16_t* s = j.src + 3 * i;
        map[i] = static_cast<uint16_t>(intLum(wr, wg, wb, s[0], s[1], s[2]) >> 8);
    }
}

void MP_calcBlackWhiteRowsFull(TaskFuncParams t) { blackWhiteRows<true>(t); }
void MP_calcBlackWhiteRowsFast(TaskFuncParams t) { blackWhiteRows<false>(t); }

void MP_calcAddGrainNoiseRows(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    auto* plane = static_cast<int16_t*>(j.aux[kPlane]);
    const int a = j.ival[kAmp];
    const uint32_t seedTerm = static_cast<uint32_t>(j.ival[kSeed]) * 12727479u;
    const int w = j.width;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint32_t h = 7u * static_cast<uint32_t>(y) + 236u;
        uint32_t l = 13u * static_cast<uint32_t>(y) + 246u;
        const uint32_t dh = static_cast<uint32_t>(y) + 17u, dl = static_cast<uint32_t>(y) + 11u;
        int16_t* out = plane + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const uint32_t v = ((h * l * 51379u - seedTerm) >> 16) & 32767u;
            out[x] = static_cast<int16_t>(((static_cast<int32_t>(v) * 2 * a) >> 15) - a);
            h += dh;
            l += dl;
        }
    }
}

void MP_calcAddGrainRowsFull(TaskFuncParams t) { grainRows<true>(t); }
void MP_calcAddGrainRowsFast(TaskFuncParams t) { grainRows<false>(t); }

int MP_calcPixelBlackWhite(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    const MP_RadiusStep rs = MP_calcLoopstep(slider(params, 0), 500.0f, params);
    auto* map = reinterpret_cast<uint16_t*>(scratch(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
    if (!map)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 4, params) < 0)
        return -1;
    MP_Neighbourhood nb;
    if (nb.prepare(width, height, rs.radius, rs.step, MP_UI_GetPanoramaMode() != 0, params) != 0)
        return -1;
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, 3);
    KernelJob.radius = rs.radius;
    KernelJob.step = rs.step;
    KernelJob.fval[kWhite] = slider(params, 1);
    KernelJob.aux[kPlane] = map;
    bool complete = MP_RunSlices(MP_calcBlackWhiteMapRows, tmpl, height);
    complete = complete && MP_RunTableTasks(MP_calcSplineTableSlot2B, tmpl);
    if (complete) {
        KernelJob.aux[kWindow] = &nb;
        MP_RunRowBatches(MP_NeedsFullRowTask(params, 3) ? MP_calcBlackWhiteRowsFull : MP_calcBlackWhiteRowsFast, tmpl,
                         height, 4);
    }
    KernelJob.aux[kWindow] = nullptr;
    KernelJob.aux[kPlane] = nullptr;
    return 0;
}

int MP_calcPixelAddGrain(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    const float side = static_cast<float>(std::max(width, height));
    // Amplitude: held inside 0..32767 before the conversion (sliders below 0 give no grain).
    const float fa = clampf(side * (slider(params, 0) * 32766.0f) / 4000.0f + 1.0f, 0.0f, 32767.0f);
    const int a = static_cast<int>(fa);

    MP_FreeScratchBuffer();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* plane = static_cast<int16_t*>(allocate(pixels * sizeof(int16_t)));
    if (!plane)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 4, params) < 0) {
        std::free(plane);
        return -1;
    }
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, 3);
    KernelJob.ival[kAmp] = a;
    KernelJob.ival[kSeed] = MP_GetRandomSeed();
    KernelJob.aux[kPlane] = plane;
    bool complete = MP_RunTableTasks(MP_calcSplineTableSlot2A, tmpl);
    complete = complete && MP_RunRowBatches(MP_calcAddGrainNoiseRows, tmpl, height, MP_CADENCE_NONE);
    if (complete) {
        const float rb = std::max(side * slider(params, 1) * 0.05f * 0.48f - 1.0f, 1.0f);
        const int pb = rb < 2.0f ? 1 : (rb < 3.0f ? 2 : 3);
        // The radius as the shared box blur takes it from (rb, pb): trunc(rb / pb), at most width - 1. When the
        // smoothing cannot run the grain stays unsmoothed.
        const float q = rb / static_cast<float>(pb);
        const int r = q < static_cast<float>(width) ? static_cast<int>(q) : width - 1;
        if (MP_UI_GetPanoramaMode())
            smoothGrain<true>(width, height, r, pb, plane);
        else
            smoothGrain<false>(width, height, r, pb, plane);
        complete = !MP_UI_GetAbort();
    }
    if (complete)
        MP_RunRowBatches(MP_NeedsFullRowTask(params, 3) ? MP_calcAddGrainRowsFull : MP_calcAddGrainRowsFast, tmpl,
                         height, 8);
    KernelJob.aux[kPlane] = nullptr;
    std::free(plane);
    return 0;
}
