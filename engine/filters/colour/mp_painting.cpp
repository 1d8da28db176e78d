/*
 * Paints a picture as flat patches: connected regions are grown from seeds, and each pixel takes
 * the mean colour of its region. Both operators fill a label buffer with -1, scan seeds in rings
 * from the centre, and grow each region with a stack of pending visits, all in the calling thread.
 * The finished labels then feed the sums and counts, which row tasks read through KernelJob.
 * Painting compares pixels with the seed's colour; Oelbild compares neighbouring luminance values
 * and finally runs a relief over its own result.
 */
#include "mp_painting.h"

#include "mp_colour_frame.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_tasks.h"
#include "../noise/mp_noise_frame.h"
#include "../relief/mp_relief.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// KernelJob values of the region-mean rows, beside width, height, src, dst, layer method and opacity:
//   aux[0] the labels (int per pixel), aux[1] the region sums (three doubles per region), aux[2] the counts.
// Of the plane rows: lumPlane.

namespace {

constexpr int kLabels = 0;
constexpr int kSums = 1;
constexpr int kCounts = 2;

// Figures of the latest run that finished its growth; a run that returns earlier leaves the
// previous ones standing.
MP_PaintingRunInfo gLastRun;
MP_OelbildReliefRecorder gRecorder = nullptr;

const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// A visit is only a candidate: the label and tolerance are tested when it is taken, so one pixel
// can be pending several times.
struct Visit {
    int x, y, depth;
    float tol; // Painting: the tolerance; Oelbild: the plane value the visit comes from (as an int)
};

// The pending visits of one growth: a fixed block sized by the depth limit (every growth path is at most
// `limit` long and each visited pixel adds at most `perLevel` visits beyond itself).
struct VisitStack {
    Visit* v = nullptr;
    long size = 0;
    long capacity = 0;
    long peak = 0;
    // Must succeed before the first push. The stack owns the block and frees it in its destructor,
    // so a copied Grower would free it twice; pass it by reference.
    bool allocate(long cap) {
        capacity = cap;
        v = static_cast<Visit*>(MP_NoiseAlloc(static_cast<size_t>(cap) * sizeof(Visit)));
        return v != nullptr;
    }
    ~VisitStack() { std::free(v); }
    void push(int x, int y, int depth, float tol) {
        // A visit that does not fit is dropped instead of being written past the block.
        if (size < capacity)
            v[size++] = {x, y, depth, tol};
        // The peak covers the whole run, because a new growth resets only the size.
        peak = std::max(peak, size);
    }
    // Takes the next visit; on a wrapped picture an x one step outside comes back in from the other side.
    Visit pop(bool wrapped, int width) {
        Visit next = v[--size];
        if (wrapped) {
            if (next.x < 0)
                next.x += width;
            else if (next.x >= width)
                next.x -= width;
        }
        return next;
    }
};

// The state the growth routines share with the dispatcher.
struct Grower {
    // The labels, source and plane are borrowed; only the stack is owned here. The limit must be
    // at least 1, or a seed would stay unlabelled.
    int w = 0, h = 0;
    int limit = 1;
    int* labels = nullptr;
    const uint16_t* src = nullptr;
    const uint16_t* plane = nullptr;
    int region = 0;
    float tol0 = 0.0f; // Painting
    int tol = 0;       // Oelbild
    VisitStack stack;
};

// Flood fill over the four direct neighbours, measured against the seed's colour, so a region
// cannot drift along a gradient. The last visit pushed is taken first, so growth runs upwards
// before it spreads to the other sides.
void fillPainting(Grower& g, int sx, int sy, bool wrapped) {
    const size_t seed = static_cast<size_t>(sy) * static_cast<size_t>(g.w) + static_cast<size_t>(sx);
    const int sr = g.src[seed * 3], sg = g.src[seed * 3 + 1], sb = g.src[seed * 3 + 2];
    VisitStack& st = g.stack;
    st.size = 0;
    st.push(sx, sy, 0, g.tol0);
    while (st.size > 0) {
        const Visit v = st.pop(wrapped, g.w);
        // On a wrapped picture visits are pushed without edge tests. The pop brings x back in, but
        // the top and bottom do not join, so rows outside are discarded here before they are used
        // as an index.
        if (wrapped && (v.y < 0 || v.y >= g.h))
            continue;
        // Depth is the length of the path taken, not the distance from the seed, so a winding path
        // can use up the limit close to where it began.
        if (v.depth >= g.limit)
            continue;
        const size_t i = static_cast<size_t>(v.y) * static_cast<size_t>(g.w) + static_cast<size_t>(v.x);
        if (g.labels[i] != -1)
            continue;
        // The seed always founds its region, whatever the tolerance.
        if (v.depth > 0) {
            const int t = MP_TruncToInt(v.tol);
            const uint16_t* p = g.src + i * 3;
            if (std::abs(sr - p[0]) > t || std::abs(sg - p[1]) > t || std::abs(sb - p[2]) > t)
                continue;
        }
        g.labels[i] = g.region;
        const int d = v.depth + 1;
        // The tolerance shrinks by 0.2 % per step: 10000 at the seed is about 8186 after 100
        // steps.
        const float nt = v.tol * 0.998f;
        if (wrapped || v.y + 1 < g.h)
            st.push(v.x, v.y + 1, d, nt);
        if (wrapped || v.x + 1 < g.w)
            st.push(v.x + 1, v.y, d, nt);
        if (wrapped || v.x >= 1)
            st.push(v.x - 1, v.y, d, nt);
        if (wrapped || v.y >= 1)
            st.push(v.x, v.y - 1, d, nt);
    }
}

// Grows over all eight neighbours and compares each pixel with the one it was reached from, so a
// region can follow a slow gradient that would leave the seed's tolerance.
void growOelbild(Grower& g, int sx, int sy, int seedValue, bool wrapped) {
    VisitStack& st = g.stack;
    st.size = 0;
    st.push(sx, sy, 0, static_cast<float>(seedValue));
    const size_t w = static_cast<size_t>(g.w);
    while (st.size > 0) {
        const Visit v = st.pop(wrapped, g.w);
        if (v.x < 0 || v.x >= g.w || v.y < 0 || v.y >= g.h || v.depth >= g.limit)
            continue;
        const size_t i = static_cast<size_t>(v.y) * w + static_cast<size_t>(v.x);
        if (g.labels[i] != -1)
            continue;
        const int value = g.plane[i];
        // The allowed difference falls by one per step. With a tolerance of 100, depth 1 admits
        // 99, depth 100 only equal values and depth 101 nothing; a tolerance of 0 leaves
        // single-pixel regions. The 64-bit subtraction cannot overflow for very negative
        // tolerances.
        if (v.depth > 0 && std::abs(static_cast<int>(v.tol) - value) > static_cast<int64_t>(g.tol) - v.depth)
            continue;
        g.labels[i] = g.region;
        struct Next {
            int x, y, value;
        } next[8];
        int n = 0;
        static const int kOff[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (const auto& o : kOff) {
            int nx = v.x + o[0];
            const int ny = v.y + o[1];
            if (ny < 0 || ny >= g.h)
                continue;
            // The column is wrapped before the plane and labels are read, since both lookups need
            // an index inside the row.
            if (wrapped)
                nx = ((nx % g.w) + g.w) % g.w;
            else if (nx < 0 || nx >= g.w)
                continue;
            const size_t j = static_cast<size_t>(ny) * w + static_cast<size_t>(nx);
            if (g.labels[j] == -1)
                next[n++] = {nx, ny, g.plane[j]};
        }
        // Sorted upwards but pushed from the end, the neighbour with the smallest value is taken
        // first: 30, 10, 20 are visited as 10, 20, 30. The stable sort makes equal values follow
        // the order of kOff, which keeps the regions repeatable.
        std::stable_sort(next, next + n, [](const Next& a, const Next& b) { return a.value < b.value; });
        for (int k = n - 1; k >= 0; --k)
            st.push(next[k].x, next[k].y, v.depth + 1, static_cast<float>(value));
    }
}

// The seed scan in square rings around the centre; `grow` runs from every unlabelled ring pixel.
template <class GrowFn>
void seedScan(Grower& g, float progressShare, GrowFn&& grow) {
    // Ring o holds the pixels whose larger axis distance from the centre is o, and the rings
    // together reach every pixel. As each seed labels itself, no -1 is left after the scan, which
    // the region sums rely on when they use labels as indices.
    const int cx = g.w >> 1, cy = g.h >> 1;
    const int rings = (std::max(g.w, g.h) >> 1) + 1;
    for (int o = 0; o < rings; ++o) {
        const int y0 = std::max(cy - o, 0), y1 = std::min(cy + o, g.h - 1);
        const int x0 = std::max(cx - o, 0), x1 = std::min(cx + o, g.w - 1);
        for (int y = y0; y <= y1; ++y) {
            // Rows between the ring's top and bottom have only two ring pixels, 2 * o apart: with
            // cx = 10 and o = 3 these are x = 7 and x = 13.
            const int stepX = (y == y0 || y == y1) ? 1 : std::max(2 * o, 1);
            for (int x = x0; x <= x1; x += stepX) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(g.w) + static_cast<size_t>(x);
                // Where the picture's edge cuts the ring, the first or last row is walked in full
                // although it is no ring edge; the distance test rejects its inner pixels.
                if (g.labels[i] != -1 || std::max(std::abs(cx - x), std::abs(cy - y)) != o)
                    continue;
                grow(x, y);
                // Advancing after each growth makes the final value the number of regions, which
                // sizes the sums and counts.
                ++g.region;
            }
        }
        if (o % 511 == 0 && MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step,
                              static_cast<float>(o) / static_cast<float>(rings) * MP_KernelProgress.scale *
                                      progressShare +
                                  MP_KernelProgress.offset);
    }
}

// Sums and counts of every region, then the mean rows into the destination. Returns -1 when the sums or
// counts cannot be had (nothing written).
int paintRegionMeans(Grower& g, uint16_t* dst, Params* params, int layerSlot) {
    const size_t regions = static_cast<size_t>(std::max(g.region, 1));
    auto* sums = static_cast<double*>(MP_NoiseAlloc(regions * 3 * sizeof(double)));
    auto* counts = static_cast<int*>(MP_NoiseAlloc(regions * sizeof(int)));
    if (!sums || !counts) {
        std::free(sums);
        std::free(counts);
        return -1;
    }
    std::memset(sums, 0, regions * 3 * sizeof(double));
    std::memset(counts, 0, regions * sizeof(int));
    const size_t pixels = static_cast<size_t>(g.w) * static_cast<size_t>(g.h);
    // The sums are complete before any row is written, so the destination may be the source
    // picture itself.
    for (size_t i = 0; i < pixels; ++i) {
        const size_t r = static_cast<size_t>(g.labels[i]);
        const uint16_t* p = g.src + i * 3;
        sums[r * 3] += p[0] * static_cast<double>(MP_INV65535);
        sums[r * 3 + 1] += p[1] * static_cast<double>(MP_INV65535);
        sums[r * 3 + 2] += p[2] * static_cast<double>(MP_INV65535);
        ++counts[r];
    }
    KernelJob.width = g.w;
    KernelJob.height = g.h;
    KernelJob.src = g.src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[layerSlot][0]);
    KernelJob.opacity = MP_LayerOpacity(params, layerSlot);
    // The full row task has no other way to learn the layer slot, and it takes the slot after it
    // as the geometry.
    KernelJob.ival[0] = layerSlot;
    KernelJob.aux[kLabels] = g.labels;
    KernelJob.aux[kSums] = sums;
    KernelJob.aux[kCounts] = counts;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    const bool full = MP_NeedsFullRowTask(params, layerSlot);
    MP_RunRowBatches(full ? MP_calcRegionMeanRowsFull : MP_calcRegionMeanRowsFast, tmpl, g.h, MP_CADENCE_NONE);
    // The job is global and outlives this call, so its pointers are cleared before the sums and
    // counts are freed.
    KernelJob.aux[kLabels] = KernelJob.aux[kSums] = KernelJob.aux[kCounts] = nullptr;
    std::free(sums);
    std::free(counts);
    return 0;
}

inline MP_RGB regionMean(const KernelJobRecord& job, size_t i) {
    const auto* labels = static_cast<const int*>(job.aux[kLabels]);
    const auto* sums = static_cast<const double*>(job.aux[kSums]);
    const auto* counts = static_cast<const int*>(job.aux[kCounts]);
    const size_t r = static_cast<size_t>(labels[i]);
    // The count is at least 1, because the pixel being painted was itself counted under this
    // label. Two pixels of 0.2 and 0.6 sum to 0.8 and give 0.4.
    const double k = 1.0 / counts[r];
    return {static_cast<float>(k * sums[r * 3]), static_cast<float>(k * sums[r * 3 + 1]),
            static_cast<float>(k * sums[r * 3 + 2])};
}

bool prepareGrower(Grower& g, int width, int height, uint16_t* src, long perLevel) {
    g.w = width;
    g.h = height;
    g.src = src;
    g.region = 0;
    // The limit must already be set. Each labelled pixel removes one visit and adds at most
    // perLevel + 1, and the extra entry is for the seed: limit 1001 with 3 per level needs 3004
    // visits, with 7 per level 7008.
    const long cap = perLevel * g.limit + 1;
    return g.stack.allocate(cap);
}

void recordRun(const Grower& g, double growthMs) {
    gLastRun.regions = g.region;
    gLastRun.peakStack = g.stack.peak;
    gLastRun.stackCapacity = g.stack.capacity;
    gLastRun.growthMs = growthMs;
    gLastRun.meansMs = 0.0;
}

int timedRegionMeans(Grower& g, uint16_t* dst, Params* params, int layerSlot) {
    const double start = MP_TimeNow();
    const int r = paintRegionMeans(g, dst, params, layerSlot);
    gLastRun.meansMs = MP_TimeSince(start);
    return r;
}

} // namespace

int MP_PaintingDepthLimit(float slider, float previewScale) {
    // The limit follows the square of the preview scale. Slider 0.5 gives 436 at scale 1 and 109
    // at scale 0.5.
    const float v = std::pow(MP_SlotValue(slider), 1.2f) * 1000.0f * std::pow(MP_SlotValue(previewScale), 2.0f) + 1.0f;
    // A negative slider gives NaN here; it counts as the smallest limit.
    if (!(v >= 1.0f))
        return 1;
    // Bounded before the cast, which also keeps the visit stack small.
    return v >= 1001.0f ? 1001 : static_cast<int>(v);
}

MP_PaintingRunInfo MP_PaintingLastRun() { return gLastRun; }
void MP_OelbildSetReliefRecorder(MP_OelbildReliefRecorder fn) { gRecorder = fn; }

void MP_calcOelbildLumRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const size_t w = static_cast<size_t>(job.width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = job.src + static_cast<size_t>(y) * w * 3;
        uint16_t* p = job.lumPlane + static_cast<size_t>(y) * w;
        // Green counts twice. The sum is formed as an int and reaches at most 4 * 65535, so the
        // shifted result fits 16 bits; 1000, 2000, 3000 gives 2000.
        for (size_t x = 0; x < w; ++x)
            p[x] = static_cast<uint16_t>((s[3 * x] + 2 * s[3 * x + 1] + s[3 * x + 2]) >> 2);
    }
}

void MP_calcRegionMeanRowsFast(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const size_t w = static_cast<size_t>(job.width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = MP_DstRow(job, y);
        for (size_t x = 0; x < w; ++x) {
            const MP_RGB e = regionMean(job, static_cast<size_t>(y) * w + x);
            d[3 * x] = MP_Store01(e.r);
            d[3 * x + 1] = MP_Store01(e.g);
            d[3 * x + 2] = MP_Store01(e.b);
        }
    }
}

void MP_calcRegionMeanRowsFull(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const int layerSlot = job.ival[0];
    // The pairs are slots 2 and 3 for Painting, 4 and 5 for Oelbild, matching the geometry slot
    // each dispatcher prepares.
    const MP_FinishState f = MP_FinishBegin(t.params, job.width, job.height, layerSlot, layerSlot + 1);
    const size_t w = static_cast<size_t>(job.width);
    for (int y = t.firstRow; y < t.endRow; ++y)
        MP_ColourFinishRow(f, y, job.width, MP_SrcRow(job, y), MP_DstRow(job, y),
                           [&](int x, const uint16_t*) { return regionMean(job, static_cast<size_t>(y) * w + x); });
}

int MP_calcPixelPainting(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    Grower g;
    g.limit = MP_PaintingDepthLimit(params->p[0][0], params->previewscalingfactor);
    // Slider 0.5 gives 19660.5 on the 16-bit scale, compared per channel after truncation.
    g.tol0 = MP_SlotValue(params->p[1][0]) * 0.6f * 65535.0f;
    auto* labels = reinterpret_cast<int*>(MP_NoiseScratch(MP_NoiseImageBytes(width, height, 4)));
    if (!labels || !prepareGrower(g, width, height, src, 3))
        return -1;
    // The last step that can fail before the growth; nothing has been written to the destination
    // up to here.
    if (MP_PrepareGeometrySets(width, height, 3, params) < 0)
        return -1;
    g.labels = labels;
    std::fill(labels, labels + static_cast<size_t>(width) * static_cast<size_t>(height), -1);
    const bool wrapped = MP_UI_GetPanoramaMode() != 0;
    const double growth = MP_TimeNow();
    seedScan(g, 1.0f, [&](int x, int y) { fillPainting(g, x, y, wrapped); });
    recordRun(g, MP_TimeSince(growth));
    return timedRegionMeans(g, dst, params, 2);
}

int MP_calcPixelOelbild(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                        Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    Grower g;
    g.limit = MP_PaintingDepthLimit(params->p[1][0], params->previewscalingfactor);
    // Slider 0.5 gives 3932 on the 16-bit luminance scale, from which the growth subtracts the
    // depth.
    g.tol = MP_TruncToInt(MP_SlotValue(params->p[2][0]) * 0.04f * 3.0f * 65535.0f);
    auto* labels = reinterpret_cast<int*>(MP_NoiseScratch(MP_NoiseImageBytes(width, height, 4)));
    if (!labels)
        return -1;
    // Owned by this function: it is freed on the early returns that follow and as soon as the
    // growth is done.
    auto* plane = static_cast<uint16_t*>(MP_NoiseAlloc(MP_NoiseImageBytes(width, height, 2)));
    if (!plane || !prepareGrower(g, width, height, src, 7)) {
        std::free(plane);
        return -1;
    }
    // The relief works on a copy of the record as the caller handed it over, taken before the mask
    // preparation rewrites the geometry fields.
    Params relief = *params;
    float savedSlot5[MP_MAX_PARAMETERSETS];
    std::memcpy(savedSlot5, params->p[5], sizeof savedSlot5);
    if (MP_PrepareGeometrySets(width, height, 5, params) < 0) {
        std::free(plane);
        return -1;
    }
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.lumPlane = plane;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    // The growth reads neighbours in any direction, so the whole plane must be ready before the
    // seed scan starts.
    MP_RunSlices(MP_calcOelbildLumRows, tmpl, height);
    KernelJob.lumPlane = nullptr;

    g.labels = labels;
    g.plane = plane;
    std::fill(labels, labels + static_cast<size_t>(width) * static_cast<size_t>(height), -1);
    const bool wrapped = MP_UI_GetPanoramaMode() != 0;
    const double growth = MP_TimeNow();
    // The growth reports only the first half of the progress range; the region means bring it to
    // three quarters and the relief has the rest.
    seedScan(g, 0.5f, [&](int x, int y) {
        growOelbild(g, x, y, plane[static_cast<size_t>(y) * static_cast<size_t>(width) + x], wrapped);
    });
    recordRun(g, MP_TimeSince(growth));
    std::free(plane);
    g.plane = nullptr;
    if (timedRegionMeans(g, dst, params, 4) < 0)
        return -1;
    if (MP_KernelProgress.step >= 0)
        MP_ReportProgress(MP_KernelProgress.step, MP_KernelProgress.scale * 0.75f + MP_KernelProgress.offset);

    // The relief gets the same layer method and opacity as the painted regions, with the opacity
    // multiplied back to the slot's scale of 100.
    const int layer = MP_LayerMethodId(params->p[4][0]);
    const float opacity = MP_LayerOpacity(params, 4);
    relief.p[1][0] = 0.5f;
    // The relief position is squeezed to the middle of its range: 0 becomes 0.35, 0.5 stays 0.5
    // and 1 becomes 0.65.
    relief.p[2][0] = MP_SlotValue(params->p[3][0]) * 0.3f + 0.35f;
    relief.p[2][1] = MP_SlotValue(params->p[3][1]) * 0.3f + 0.35f;
    relief.p[3][0] = static_cast<float>(layer);
    relief.p[3][1] = opacity * 100.0f;
    // The geometry goes over with its values from before the mask preparation, moved from slot 5
    // to slot 4.
    std::memcpy(relief.p[4], savedSlot5, sizeof savedSlot5);
    // Called before the relief, so the recorder sees the finished record and the destination still
    // without relief.
    if (gRecorder)
        gRecorder(width, height, dst, dst, &relief);
    // The relief's result is not looked at: without its memory the painted picture stays as it is.
    MP_calcPixelWaxPaint(width, height, dst, dst, srcBpp, dstBpp, &relief);
    return 0;
}
