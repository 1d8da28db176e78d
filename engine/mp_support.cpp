#include "mp_support.h"

#include "mp_run_state.h"
#include "mp_settings.h"
#include "mp_table_tasks.h"
#include "mp_tasks.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

float MP_PowerTable[65536];

// --- samplers ---------------------------------------------------------------------------------------------

namespace {

// Whole-number part of a wrapped coordinate: n mod size in 0..size - 1.
inline int wrapIndex(int64_t n, int size) {
    int64_t m = n % size;
    return static_cast<int>(m < 0 ? m + size : m);
}

// A coordinate for the wrapping samplers: non-finite reads as 0; beyond +-1e15 it is limited so that its
// truncation fits 64 bits (floats there are whole numbers, so only the period count changes).
inline float safeWrapCoord(float v) {
    if (!std::isfinite(v))
        return 0.0f;
    return v < -1e15f ? -1e15f : (v > 1e15f ? 1e15f : v);
}

// Brings v into 0..size by a modulo that keeps the fraction; a negative value within one period is raised
// by exactly one single-precision addition.
inline float wrapFloat(float v, int size) {
    const float s = static_cast<float>(size);
    if (v < 0.0f) {
        if (v >= -s)
            return v + s;
        const float r = std::fmod(v, s);
        return r < 0.0f ? r + s : r;
    }
    return v;
}

inline void bilinearWrapped(float x, float y, int width, int height, const uint16_t* img, int out[3]) {
    x = wrapFloat(safeWrapCoord(x), width);
    y = wrapFloat(safeWrapCoord(y), height);
    const int64_t tx = static_cast<int64_t>(x);
    const int64_t ty = static_cast<int64_t>(y);
    const int x0 = wrapIndex(tx, width);
    const int y0 = wrapIndex(ty, height);
    const int x1 = x0 + 1 >= width ? 0 : x0 + 1;
    const int y1 = y0 + 1 >= height ? 0 : y0 + 1;
    const int fx = static_cast<int>((x - static_cast<float>(tx)) * 16384.0f);
    const int fy = static_cast<int>((y - static_cast<float>(ty)) * 16384.0f);
    const uint16_t* p00 = img + (static_cast<size_t>(y0) * width + x0) * 3;
    const uint16_t* p01 = img + (static_cast<size_t>(y1) * width + x0) * 3;
    const uint16_t* p10 = img + (static_cast<size_t>(y0) * width + x1) * 3;
    const uint16_t* p11 = img + (static_cast<size_t>(y1) * width + x1) * 3;
    for (int c = 0; c < 3; ++c) {
        const int left = (p00[c] * (16384 - fy) + p01[c] * fy) >> 14;
        const int right = (p10[c] * (16384 - fy) + p11[c] * fy) >> 14;
        out[c] = (left * (16384 - fx) + right * fx) >> 14;
    }
}

} // namespace

void MP_SampleNearest(float x, float y, int width, int height, const uint16_t* image, int* r, int* g, int* b) {
    const int tx = static_cast<int>(MP_SamplerCoord(x));
    const int ty = static_cast<int>(MP_SamplerCoord(y));
    const int cx = tx < 0 ? 0 : (tx >= width ? width - 1 : tx);
    const int cy = ty < 0 ? 0 : (ty >= height ? height - 1 : ty);
    const uint16_t* p = image + (static_cast<size_t>(cy) * width + cx) * 3;
    *r = p[0];
    *g = p[1];
    *b = p[2];
}

MP_RGB MP_tex2D16intSeemless(float x, float y, int width, int height, const uint16_t* image) {
    const int cx = wrapIndex(static_cast<int64_t>(safeWrapCoord(x)), width);
    const int cy = wrapIndex(static_cast<int64_t>(safeWrapCoord(y)), height);
    const uint16_t* p = image + (static_cast<size_t>(cy) * width + cx) * 3;
    return {p[0] * MP_INV65535, p[1] * MP_INV65535, p[2] * MP_INV65535};
}

MP_RGB MP_tex2D16intBilinearSeemless(float x, float y, int width, int height, const uint16_t* image) {
    int v[3];
    bilinearWrapped(x, y, width, height, image, v);
    return {v[0] * MP_INV65535, v[1] * MP_INV65535, v[2] * MP_INV65535};
}

float MP_SampleWrapG(float x, float y, int width, int height, const uint16_t* image) {
    int v[3];
    bilinearWrapped(x, y, width, height, image, v);
    return v[1] * MP_INV65535;
}

// --- six-point spline -------------------------------------------------------------------------------------

namespace {

// Knots X[1..6] and coefficients of segments 1..6 (index 0 unused).
struct Spline {
    float X[7];
    float a[7], b[7], c[7], d[7];
};

inline float guardZero(float v) { return v == 0.0f ? 0.001f : v; }

Spline buildSpline(const float x[6], const float y[6]) {
    Spline s;
    s.X[0] = s.a[0] = s.b[0] = s.c[0] = s.d[0] = 0.0f;
    s.X[1] = -0.01f;
    for (int i = 2; i <= 5; ++i)
        s.X[i] = x[i - 1];
    s.X[6] = 1.01f;
    for (int i = 1; i <= 6; ++i)
        s.a[i] = y[i - 1];
    float T[7] = {};
    for (int i = 1; i <= 5; ++i)
        T[i] = s.X[i + 1] - s.X[i];
    // Two equal inner knots give a zero interval; it gets the same 0.001 stand-in here as in the
    // back-substitution below, so the curve stays finite.
    float alpha[7] = {};
    for (int i = 2; i <= 5; ++i) {
        const float tp = guardZero(T[i - 1]);
        const float ti = guardZero(T[i]);
        alpha[i] = 3.0f * (s.a[i + 1] * tp - s.a[i] * (s.X[i + 1] - s.X[i - 1]) + s.a[i - 1] * ti) / (ti * tp);
    }
    float l[7] = {}, mu[7] = {}, z[7] = {};
    l[1] = 1.0f;
    for (int i = 2; i <= 5; ++i) {
        l[i] = guardZero(2.0f * (s.X[i + 1] - s.X[i - 1]) - T[i - 1] * mu[i - 1]);
        mu[i] = T[i] / l[i];
        z[i] = (alpha[i] - T[i - 1] * z[i - 1]) / l[i];
    }
    s.c[6] = 0.0f;
    s.b[6] = 0.0f;
    s.d[6] = 0.0f;
    for (int j = 5; j >= 1; --j) {
        s.c[j] = z[j] - mu[j] * s.c[j + 1];
        const float tj = guardZero(T[j]);
        s.b[j] = (s.a[j + 1] - s.a[j]) / tj - tj * (s.c[j + 1] + 2.0f * s.c[j]) / 3.0f;
        s.d[j] = (s.c[j + 1] - s.c[j]) / (3.0f * tj);
    }
    return s;
}

inline int segmentOf(const Spline& s, float x) {
    int k = 1;
    for (int i = 1; i <= 6; ++i)
        if (x >= s.X[i])
            k = i;
    return k;
}

inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

float MP_cubicSpline(float x, float x1, float x2, float x3, float x4, float x5, float x6, float y1, float y2,
                     float y3, float y4, float y5, float y6, int clamp) {
    if (y1 == y2 && y1 == y3 && y1 == y4 && y1 == y5 && y1 == y6)
        return y1;
    const float xs[6] = {x1, x2, x3, x4, x5, x6};
    const float ys[6] = {y1, y2, y3, y4, y5, y6};
    const Spline s = buildSpline(xs, ys);
    const int k = segmentOf(s, x);
    const float t = x - s.X[k];
    const float v = ((s.a[k] + s.b[k] * t) + (s.c[k] * t) * t) + ((s.d[k] * t) * t) * t;
    return clamp ? clamp01(v) : v;
}

void MP_calcSplineCoefficients(float x1, float x2, float x3, float x4, float x5, float x6, float y1, float y2,
                               float y3, float y4, float y5, float y6, Params* params) {
    const float xs[6] = {x1, x2, x3, x4, x5, x6};
    const float ys[6] = {y1, y2, y3, y4, y5, y6};
    const Spline s = buildSpline(xs, ys);
    params->xp[0] = -0.02f;
    params->a[0] = params->b[0] = params->c[0] = params->d[0] = 0.0f;
    for (int i = 1; i <= 6; ++i) {
        params->xp[i] = s.X[i];
        params->a[i] = s.a[i];
        params->b[i] = s.b[i];
        params->c[i] = s.c[i];
        params->d[i] = s.d[i];
    }
}

void MP_cubicSplineTable(int first, int end, float* table, float x1, float x2, float x3, float x4, float x5,
                         float x6, float y1, float y2, float y3, float y4, float y5, float y6) {
    const float xs[6] = {x1, x2, x3, x4, x5, x6};
    const float ys[6] = {y1, y2, y3, y4, y5, y6};
    const Spline s = buildSpline(xs, ys);
    first = std::max(first, 0);
    end = std::min(end, MP_TABLE_SIZE);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        const int k = segmentOf(s, x);
        const float t = x - s.X[k];
        table[i] = clamp01(((s.d[k] * t + s.c[k]) * t + s.b[k]) * t + s.a[k]);
    }
}

// --- box blur ---------------------------------------------------------------------------------------------

namespace {

template <bool Wrap>
inline int edgeIndex(int i, int n) {
    if (Wrap) {
        const int m = i % n;
        return m < 0 ? m + n : m;
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// (g * (S >> 8)) >> 8, kept to 16 bits.
template <typename Sum>
inline int16_t normalise(Sum sum, int32_t g) {
    return static_cast<int16_t>(static_cast<uint16_t>((g * static_cast<int32_t>(sum >> 8)) >> 8));
}

// A pass runs in two phases on the task pool: horizontal sliding sums of `in` into tmp, rows cut into
// slices, then vertical sliding sums of tmp into `out`, columns cut into strips. Each row and each column is
// summed by one task exactly as on one thread (integer sums, the same first window and the same steps), so the
// bytes do not depend on the number of tasks. Sum is int32_t whenever 2r values of 16 bits cannot overflow
// it, int64_t otherwise.
struct BoxJob {
    int width, height, r;
    int32_t g;
    const int16_t* in;
    int16_t* tmp;
    int16_t* out;
    void* colSums; // width sums; a strip uses its own columns
    int16_t* pads; // one row of width + 2r + 1 values per slice: the row with its edge columns on both sides
    size_t padLen;
};

template <bool Wrap, typename Sum>
void boxRows(TaskFuncParams t) {
    const auto& job = *static_cast<const BoxJob*>(t.job);
    const int width = job.width;
    const int r = job.r;
    const int32_t g = job.g;
    int16_t* pad = job.pads + job.padLen * static_cast<size_t>(t.sliceIndex);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const int16_t* row = job.in + static_cast<size_t>(y) * width;
        int16_t* out = job.tmp + static_cast<size_t>(y) * width;
        // pad[i] is column i - r; the window of column x is pad[x + 1 .. x + 2r].
        if (Wrap) {
            for (size_t i = 0; i < job.padLen; ++i)
                pad[i] = row[edgeIndex<true>(static_cast<int>(i) - r, width)];
        } else {
            for (int i = 0; i < r; ++i)
                pad[i] = row[0];
            std::memcpy(pad + r, row, static_cast<size_t>(width) * sizeof(int16_t));
            for (size_t i = static_cast<size_t>(r) + width; i < job.padLen; ++i)
                pad[i] = row[width - 1];
        }
        Sum s = 0;
        for (int i = 1; i <= 2 * r; ++i)
            s += pad[i];
        const int16_t* enter = pad + 2 * r + 1;
        const int16_t* leave = pad + 1;
        for (int x = 0; x < width; ++x) {
            out[x] = normalise(s, g);
            s += static_cast<Sum>(enter[x]) - static_cast<Sum>(leave[x]);
        }
    }
}

// Columns [tileStart, tileEnd) over every row.
template <bool Wrap, typename Sum>
void boxColumns(TaskFuncParams t) {
    const auto& job = *static_cast<const BoxJob*>(t.job);
    const int width = job.width;
    const int height = job.height;
    const int r = job.r;
    const int32_t g = job.g;
    const int c0 = t.tileStart;
    const int n = t.tileEnd - t.tileStart;
    Sum* sums = static_cast<Sum*>(job.colSums) + c0;
    const int16_t* tmp = job.tmp + c0;
    for (int x = 0; x < n; ++x)
        sums[x] = 0;
    for (int k = -r + 1; k <= r; ++k) {
        const int16_t* src = tmp + static_cast<size_t>(edgeIndex<Wrap>(k, height)) * width;
        for (int x = 0; x < n; ++x)
            sums[x] += src[x];
    }
    for (int y = 0; y < height; ++y) {
        int16_t* o = job.out + static_cast<size_t>(y) * width + c0;
        for (int x = 0; x < n; ++x)
            o[x] = normalise(sums[x], g);
        const int16_t* enter = tmp + static_cast<size_t>(edgeIndex<Wrap>(y + 1 + r, height)) * width;
        const int16_t* leave = tmp + static_cast<size_t>(edgeIndex<Wrap>(y - r + 1, height)) * width;
        for (int x = 0; x < n; ++x)
            sums[x] += static_cast<Sum>(enter[x]) - static_cast<Sum>(leave[x]);
    }
}

// Starts fn on `parts` slices of 0..n (rows, or columns with `columns`) and waits. A slice the pool does not
// take (the engine's abort flag refuses new tasks) runs on the calling thread: the blur always completes, so
// a plane blurred in place is never left half-way between two passes.
void runBoxPhase(MP_TaskFunc fn, BoxJob& job, int parts, int n, bool columns) {
    if (parts <= 1) {
        const TaskFuncParams all = {0, job.width, 0, job.height, 0, 1, nullptr, &job};
        fn(all);
        return;
    }
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, parts, nullptr, &job};
    int prev = 0;
    for (int k = 0; k < parts; ++k) {
        const int end = static_cast<int>(static_cast<int64_t>(k + 1) * n / parts);
        if (end <= prev)
            continue;
        TaskFuncParams a = tmpl;
        a.sliceIndex = k;
        if (columns) {
            a.tileStart = prev;
            a.tileEnd = end;
            a.firstRow = 0;
            a.endRow = job.height;
        } else {
            a.firstRow = prev;
            a.endRow = end;
        }
        if (!MP_StartTask(fn, a))
            fn(a);
        prev = end;
    }
    MP_WaitForAllTasks();
}

// Planes below this many pixels are blurred on the calling thread alone.
constexpr int64_t kBoxTaskPixels = int64_t(1) << 15;

template <bool Wrap, typename Sum>
void boxPasses(BoxJob& job, int passes, int parts) {
    for (int pass = 0; pass < passes; ++pass) {
        runBoxPhase(boxRows<Wrap, Sum>, job, std::min(parts, job.height), job.height, false);
        runBoxPhase(boxColumns<Wrap, Sum>, job, std::min(parts, job.width), job.width, true);
        job.in = job.out;
    }
}

std::atomic<bool> g_failMemory{false};

// A buffer of the blurs and the swirl; null under the test hook.
void* supportAlloc(size_t bytes) { return g_failMemory.load() ? nullptr : std::malloc(bytes); }

// The blurs' temporary plane (freed with std::free). A full-size plane from the heap is mapped afresh on every
// call, and faulting it in page by page (12,000 faults of 4 KB for 24 MP) took longer than all the passes: from
// 2 MB on it is aligned to 2 MB and asks for huge pages, so it faults in 2 MB at a time.
void* planeAlloc(size_t bytes) {
    constexpr size_t kHuge = size_t(2) << 20;
    if (g_failMemory.load())
        return nullptr;
    if (bytes < kHuge)
        return std::malloc(bytes);
    const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    if (rounded < bytes)
        return nullptr;
    void* p = std::aligned_alloc(kHuge, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE); // advice only
#endif
    return p;
}

// The temporary plane of the last blur is kept for the next one: a fresh plane, even of huge pages, is cleared by
// the system on its first touch, and that took as long as a pass, so that a three-pass blur cost little more than
// a one-pass one. One plane is kept, grown to the largest size asked; a blur that finds it in use (blurs on two
// threads at once) takes a plane of its own and frees it after.
struct KeptPlane {
    std::mutex mutex;
    void* data = nullptr;
    size_t bytes = 0;
    bool busy = false;
};
KeptPlane& keptPlane() {
    static KeptPlane k;
    return k;
}

void* takePlane(size_t bytes, bool& kept) {
    kept = false;
    if (g_failMemory.load())
        return nullptr;
    KeptPlane& k = keptPlane();
    {
        const std::lock_guard<std::mutex> lock(k.mutex);
        if (!k.busy) {
            if (k.bytes < bytes) {
                std::free(k.data);
                k.data = planeAlloc(bytes);
                k.bytes = k.data ? bytes : 0;
            }
            if (k.data) {
                k.busy = true;
                kept = true;
                return k.data;
            }
        }
    }
    return planeAlloc(bytes);
}

void givePlane(void* p, bool kept) {
    if (!kept) {
        std::free(p);
        return;
    }
    KeptPlane& k = keptPlane();
    const std::lock_guard<std::mutex> lock(k.mutex);
    k.busy = false;
}

template <bool Wrap>
int boxBlur(int width, int height, const uint16_t* src, uint16_t* dst, int dstBytes, const Params* params) {
    if (width < 1 || height < 1 || !src || !dst || !params)
        return 0;
    const float q = params->p[0][0] / params->p[1][0];
    const float s1 = params->p[1][0];
    if (!(q >= 1.0f) || !(s1 >= 1.0f))
        return 0;
    // The radius is lowered to width - 1 in the first pass and stays there.
    int r = q >= static_cast<float>(width) ? width - 1 : static_cast<int>(q);
    if (r >= width)
        r = width - 1;
    // A plane one pixel wide leaves no radius: nothing to blur (the normaliser would divide by zero).
    if (r < 1)
        return 0;
    const int passes = s1 >= 2147483647.0f ? INT_MAX : static_cast<int>(s1);
    // Row slices and column strips: one per task; a small plane (the brush's window) stays on the calling
    // thread, where it takes less time than starting a task.
    const int parts = static_cast<int64_t>(width) * height < kBoxTaskPixels ? 1 : std::max(1, MP_UI_GetThreadCount());
    const size_t n = static_cast<size_t>(width) * height;
    const size_t tmpBytes = n * static_cast<size_t>(std::max(dstBytes, 2));
    const bool wide = static_cast<int64_t>(2) * r * 32768 > INT32_MAX;
    const size_t padLen = static_cast<size_t>(width) + 2 * static_cast<size_t>(r) + 1;
    void* sums = supportAlloc(static_cast<size_t>(width) * (wide ? sizeof(int64_t) : sizeof(int32_t)));
    bool kept = false;
    auto* tmp = static_cast<int16_t*>(takePlane(tmpBytes, kept));
    auto* pads = static_cast<int16_t*>(supportAlloc(padLen * static_cast<size_t>(parts) * sizeof(int16_t)));
    if (!sums || !tmp || !pads) {
        std::free(sums);
        givePlane(tmp, kept);
        std::free(pads);
        return -1;
    }
    // The first pass reads the source; later passes read the destination, so the passes compound also when
    // source and destination are distinct planes.
    BoxJob job{width, height, r, 65536 / (2 * r), reinterpret_cast<const int16_t*>(src), tmp,
               reinterpret_cast<int16_t*>(dst), sums, pads, padLen};
    if (wide)
        boxPasses<Wrap, int64_t>(job, passes, parts);
    else
        boxPasses<Wrap, int32_t>(job, passes, parts);
    std::free(sums);
    givePlane(tmp, kept);
    std::free(pads);
    return 0;
}

} // namespace

void MP_SupportTestFailMemory(bool fail) { g_failMemory = fail; }

int MP_BoxBlur16(int width, int height, const uint16_t* src, uint16_t* dst, int /*srcBytes*/, int dstBytes,
                 const Params* params) {
    return boxBlur<false>(width, height, src, dst, dstBytes, params);
}

int MP_BoxBlur16Wrap(int width, int height, const uint16_t* src, uint16_t* dst, int /*srcBytes*/, int dstBytes,
                     const Params* params) {
    return boxBlur<true>(width, height, src, dst, dstBytes, params);
}

// --- swirl resampler --------------------------------------------------------------------------------------

namespace {
MP_RotateJob g_swirlJob;
} // namespace

int MP_StructureSwirl(int width, int height, const uint16_t* src, uint16_t* dst, float angle, float swirl,
                      float zoom, float centerX, float centerY, int seamless) {
    if (width < 1 || height < 1 || !src || !dst)
        return 0;
    const MP_RunLock lock; // work table A and the sampler's job record are shared
    const size_t bytes = static_cast<size_t>(width) * height * 3 * sizeof(uint16_t);
    auto* scratch = static_cast<uint16_t*>(supportAlloc(bytes));
    if (!scratch)
        return -1;

    TaskFuncParams tmpl = PreviewTaskTemplate;
    tmpl.job = &g_swirlJob;
    bool complete = MP_RunTableTasks(MP_calcSineTable, tmpl);

    MP_RotateJob& job = g_swirlJob;
    job.width = width;
    job.height = height;
    job.angle = (angle - 0.75f) * 2.0f * MP_PI;
    job.twist = ((1.0f - swirl) - 0.5f) * 0.01f;
    job.zoom = zoom + 1.0f;
    job.centerX = centerX * static_cast<float>(width);
    job.centerY = centerY * static_cast<float>(height);
    job.src = src;
    job.dst = scratch;
    const MP_TaskFunc rows = seamless ? MP_calcStructureSwirlRows : MP_calcRotateRowsFast;

    // Row batches cut in integers: task k of batch j ends at (j * T + k) * height / (T * nb), so the last
    // task of the last batch ends exactly at the height.
    const int T = std::max(1, MP_UI_GetThreadCount());
    const int nb = std::max(1, height / (T * 64));
    const int64_t parts = static_cast<int64_t>(T) * nb;
    int prev = 0;
    for (int j = 0; j < nb; ++j) {
        for (int k = 1; k <= T; ++k) {
            const int end = static_cast<int>((static_cast<int64_t>(j) * T + k) * height / parts);
            if (end > prev) {
                tmpl.firstRow = prev;
                tmpl.endRow = end;
                complete = MP_StartTask(rows, tmpl) && complete;
                prev = end;
            }
        }
        MP_WaitForAllTasks();
    }
    // After an abort the scratch image is partly unwritten: the destination keeps its content.
    if (complete)
        std::memcpy(dst, scratch, bytes);
    std::free(scratch);
    return 0;
}

// --- tone-mapping detail mix and power table --------------------------------------------------------------

void MP_calcPowerTable(TaskFuncParams t) {
    const float e = static_cast<const KernelJobRecord*>(t.job)->powerExponent;
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_PowerTable[i] = std::pow(static_cast<float>(i) * MP_INV65535, e);
}

void MP_BuildPowerTable(float s) {
    const MP_RunLock lock;
    KernelJob.powerExponent = ((s * 0.999f) + 1.0f) + 0.001f;
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.job = &KernelJob;
    MP_RunTableTasks(MP_calcPowerTable, tmpl);
}

void MP_SupportRunState(std::vector<MP_StateBlock>& blocks) {
    blocks.push_back({MP_PowerTable, sizeof MP_PowerTable});
    blocks.push_back({&g_swirlJob, sizeof g_swirlJob});
}
