/*
 * Derives a 16-bit weight for each pixel of an RGB image from how much its surroundings vary. A
 * first pass fills a scratch plane with a value per pixel; a second sums or compares that plane
 * over a shaped window and turns the result into a weight with W and a threshold. One-scale runs
 * do this once, while pyramid runs do it at full, half and quarter size and average the results.
 * The plan of a run lives in the global KernelJob and MP_CurrentWeightWindow, which the row tasks
 * read, so two runs must not overlap.
 */
#include "mp_focus_stack.h"

#include "mp_weight_frame.h"
#include "mp_weight_window.h"

#include "../filters/tone/mp_lumplane.h"
#include "../image/mp_resample.h"
#include "../mp_row_dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

// KernelJob values of the family: width, height, src, dst of the image the passes work on (a pyramid level),
// radius, lumPlane (Lin, Lum), aux[1] the float plane and aux[2] its 4-sums, aux[3] the pyramids'
// accumulators, fval[1] W, fval[4] the threshold, ival[1] the pyramids' level count; the window in
// MP_CurrentWeightWindow.

using namespace mp_weights;

namespace {

constexpr float kInv = 1.0f / 65535.0f;

std::atomic<MP_FocusLevelHook> g_levelHook{nullptr};
std::atomic<int> g_failParts{0};

inline size_t at(int width, int y) { return static_cast<size_t>(y) * static_cast<size_t>(width); }

// Brightness of one pixel with its channels scaled to 0..1. The Rgb and Var kernels divide by it,
// which makes their measure relative to how bright the pixel is.
inline float floatLum(const MP_LumWeights& l, const uint16_t* s) {
    return static_cast<float>(s[0]) * kInv * l.r + static_cast<float>(s[1]) * kInv * l.g +
           static_cast<float>(s[2]) * kInv * l.b;
}

struct FocusKind {
    // K scales slot s3 into the base threshold. P is the power by which images above one megapixel
    // lower that base; with P = 0, as in kLin, size has no effect.
    float K;
    float P;
    MP_TaskFunc pass1;
    MP_TaskFunc pass2;
    bool lumPlane; // pass 1 is MP_calcLumPlaneRows (u16 plane); otherwise the two float planes
};

const FocusKind kLin{0.13f, 0.0f, MP_calcLumPlaneRows, MP_calcFocusLinRows, true};
const FocusKind kLum{0.29f, 0.01f, MP_calcLumPlaneRows, MP_calcFocusLumRows, true};
const FocusKind kRgb{0.32f, 0.05f, MP_calcFocusRgbGradientRows, MP_calcFocusRgbRows, false};
const FocusKind kVar{0.2f, 0.05f, MP_calcFocusVarDeviationRows, MP_calcFocusVarRows, false};
const FocusKind kMse{0.05f, 0.45f, MP_calcFocusMseDiffRows, MP_calcFocusMseRows, false};
const FocusKind kMce{0.006f, 0.11f, MP_calcFocusMceDiffRows, MP_calcFocusMceRows, false};
// The pyramid kinds run the same two passes as their one-scale counterparts and differ from them
// in K alone.
const FocusKind kPyramidMse{0.08f, 0.45f, MP_calcFocusMseDiffRows, MP_calcFocusMseRows, false};
const FocusKind kPyramidMce{0.007f, 0.11f, MP_calcFocusMceDiffRows, MP_calcFocusMceRows, false};

// Radius (and the window), W and threshold of a run, from the full size; stored in KernelJob.
void prepareRun(const FocusKind& kind, int width, int height, Params* params) {
    const WeightSlots slots(params);
    // The window has to be ready before runPasses copies its radius and before any pass 2 task
    // reads its row widths.
    MP_PrepareWeightWindow(params, &MP_CurrentWeightWindow);
    const float s0 = MP_SlotUnit(params->p[0][0]);
    KernelJob.fval[1] = slots.W;
    // A pyramid run comes here once, so all its levels share one threshold and one window. On the
    // half and quarter images the same radius therefore reaches two and four times as far in the
    // picture.
    KernelJob.fval[4] = MP_FocusThreshold(slots.s3 * kind.K, kind.P, s0, width, height);
}

// Both passes over a width x height image into `out`; the scratch planes are set in KernelJob.
void runPasses(const FocusKind& kind, int width, int height, const uint16_t* src, uint16_t* out, uint8_t* scratch,
               Params* params) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // These are the sizes of the level being worked on, not of the whole run. The pyramid puts the
    // full size back before it accumulates.
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = out;
    KernelJob.params = params;
    KernelJob.scratch = scratch;
    // The scratch bytes have two views: one u16 plane, or two float planes back to back.
    // kind.lumPlane decides which view a run uses and how much the caller has to allocate.
    KernelJob.lumPlane = reinterpret_cast<uint16_t*>(scratch);
    KernelJob.aux[1] = scratch;
    KernelJob.aux[2] = scratch + pixels * sizeof(float);
    KernelJob.radius = MP_CurrentWeightWindow.radius;
    KernelJob.step = 1;
    KernelTaskTemplate.params = params;
    // Tasks reach the job through this pointer, so later changes to KernelJob reach the next set
    // of tasks without a new template. The pyramid's accumulate and average steps rely on that.
    KernelTaskTemplate.job = &KernelJob;
    // Pass 1 must have finished on every row before pass 2 starts, because a window reaches into
    // rows that other tasks fill.
    MP_RunSlices(kind.pass1, KernelTaskTemplate, height);
    MP_RunColourRows(kind.pass2, KernelTaskTemplate, height, MP_CADENCE_NONE);
}

int runOneScale(const FocusKind& kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    // An empty image counts as success with nothing written. -1 is returned for missing memory,
    // before any pass has written to dst.
    if (width <= 0 || height <= 0)
        return 0;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* scratch = weightScratch(pixels * (kind.lumPlane ? sizeof(uint16_t) : 2 * sizeof(float)));
    if (!scratch)
        return -1;
    startJob(width, height, src, dst, params);
    prepareRun(kind, width, height, params);
    runPasses(kind, width, height, src, dst, scratch, params);
    return 0;
}

bool aborted() { return MP_UI_GetAbort() != 0; }

int runPyramid(const FocusKind& kind, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int fail = g_failParts.load();
    uint8_t* scratch = weightScratch(pixels * 2 * sizeof(float));
    if (!scratch)
        return -1;
    // Holds a reduced RGB image followed by its one-channel result, four values a pixel. At 1000 x
    // 800 the half level takes 800000 of the 3200000 values; a 1 x 1 image needs all four, because
    // its levels do not shrink.
    uint16_t* level = (fail & 1) || MP_FusionMemoryRefused()
                          ? nullptr
                          : static_cast<uint16_t*>(std::malloc(pixels * 4 * sizeof(uint16_t)));
    // Cleared memory, since every level is added on top. 32 bits are needed: three full weights
    // sum to 196605, beyond 16 bits.
    uint32_t* acc = (fail & 2) || MP_FusionMemoryRefused()
                        ? nullptr
                        : static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t)));
    if (!level || !acc) {
        std::free(level);
        std::free(acc);
        return -1;
    }
    startJob(width, height, src, dst, params);
    prepareRun(kind, width, height, params);
    // The average step divides by this number, so it has to match the number of scales in the loop
    // below.
    KernelJob.ival[1] = 3;
    // Read once, so that all levels of a run report to the same hook.
    const MP_FocusLevelHook hook = g_levelHook.load();

    static const float kScales[3] = {1.0f, 0.5f, 0.25f};
    bool complete = true;
    for (int l = 0; l < 3 && complete; ++l) {
        const float s = kScales[l];
        // A level keeps at least one row and one column: the resamplers take no empty image.
        const int B = std::max(1, static_cast<int>(static_cast<float>(width) * s));
        const int A = std::max(1, static_cast<int>(static_cast<float>(height) * s));
        // The full-size level needs no resampling: it reads src and writes its weights straight
        // into dst.
        const uint16_t* in = src;
        uint16_t* out = dst;
        if (l > 0) {
            // Both smaller levels are reduced from src itself, not from the level before, so the
            // half level's buffer can be overwritten by the quarter level.
            MP_ZoomThreaded(static_cast<float>(B), static_cast<float>(A), static_cast<float>(B),
                            static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f,
                            static_cast<float>(width), static_cast<float>(height), src, level);
            in = level;
            out = level + static_cast<size_t>(B) * static_cast<size_t>(A) * 3;
            if (aborted())
                break;
        }
        runPasses(kind, B, A, in, out, scratch, params);
        if (hook)
            hook(l, B, A);
        if (aborted())
            break;
        if (l > 0) {
            // The small weight map is enlarged into dst. dst thus serves as the working picture of
            // each level in turn, and its earlier content is already held in acc.
            MP_ResampleThreaded3(static_cast<float>(width), static_cast<float>(height), static_cast<float>(width),
                                 static_cast<float>(B), static_cast<float>(A), 0.0f, 0.0f, static_cast<float>(B),
                                 static_cast<float>(A), out, dst);
            if (aborted())
                break;
        }
        // runPasses left the level's size and output in the job. Without resetting them, a smaller
        // level would add up just part of the picture, and from the wrong buffer.
        KernelJob.width = width;
        KernelJob.height = height;
        KernelJob.dst = dst;
        KernelJob.aux[3] = acc;
        // A false result ends the loop and also skips the averaging, since the sums would then not
        // cover every row.
        complete = MP_RunSlices(MP_calcFocusAccumulateRows, KernelTaskTemplate, height);
    }
    // A break out of the loop leaves complete true, so the abort flag is asked again. An aborted
    // run skips the averaging but still returns 0: the return value does not tell it apart from a
    // finished one.
    if (complete && !aborted()) {
        KernelJob.width = width;
        KernelJob.height = height;
        KernelJob.dst = dst;
        KernelJob.aux[3] = acc;
        MP_RunSlices(MP_calcFocusAverageRows, KernelTaskTemplate, height);
    }
    std::free(level);
    std::free(acc);
    return 0;
}

// --- pass 1 ---------------------------------------------------------------------------------------------------

// The plane value of every pixel of the task's rows by fn(pixel, up, down, left, right, and for the diagonals
// the rows above and below with the clamped columns), then the row's 4-sums.
struct Around {
    // Each pointer leads to the first of three channels. At an image edge the missing side
    // neighbour is the pixel itself, so it adds no difference.
    const uint16_t* p;
    const uint16_t* up;
    const uint16_t* down;
    const uint16_t* left;
    const uint16_t* right;
    const uint16_t* upLeft;
    const uint16_t* upRight;
    const uint16_t* downLeft;
    const uint16_t* downRight;
};

template <class Fn>
MP_ROW_INLINE void planeRows(const TaskFuncParams& t, Fn&& fn) {
    const KernelJobRecord& job = jobOf(t);
    const int width = job.width, height = job.height;
    float* Aplane = static_cast<float*>(job.aux[1]);
    float* Qplane = static_cast<float*>(job.aux[2]);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* row = job.src + at(width, y) * 3;
        // Neighbour rows come from the source image, not from the plane, so tasks can fill their
        // rows in any order.
        const uint16_t* up = job.src + at(width, std::max(y - 1, 0)) * 3;
        const uint16_t* down = job.src + at(width, std::min(y + 1, height - 1)) * 3;
        float* a = Aplane + at(width, y);
        for (int x = 0; x < width; ++x) {
            const int xl = 3 * std::max(x - 1, 0), xr = 3 * std::min(x + 1, width - 1), xc = 3 * x;
            const Around n{row + xc, up + xc, down + xc, row + xl, row + xr, up + xl, up + xr, down + xl, down + xr};
            a[x] = fn(n);
        }
        float* q = Qplane + at(width, y);
        // With values 1, 2, 3, 4, 5 the first two sums are 10 and 14. The last three entries of a
        // row stay unset, so a reader may take a group just where all four pixels lie in the row.
        for (int x = 0; x + 3 < width; ++x)
            q[x] = a[x] + a[x + 1] + a[x + 2] + a[x + 3];
    }
}

inline int absDiff3(const uint16_t* a, const uint16_t* b) {
    // The channels become int before the subtraction, so a negative difference does not wrap. The
    // largest result is 3 * 65535 = 196605.
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

inline int64_t squares3(const uint16_t* n, const uint16_t* p) {
    const int64_t r = n[0] - p[0], g = n[1] - p[1], b = n[2] - p[2];
    return r * r + g * g + b * b;
}

inline float cube(const uint16_t* n, int c) {
    // c is the channel sum of the centre pixel, which makes e the difference of the channel means
    // on a 0..1 scale. A difference of 0.1 becomes 0.001, so small variations count for very
    // little.
    const float e = std::fabs(static_cast<float>(n[0] + n[1] + n[2] - c) * kInv * 0.33333f);
    return e * e * e;
}

// --- pass 2 ---------------------------------------------------------------------------------------------------

// Σ of the float plane over the window of (x, y) and its pixel count: window rows of more than eight pixels add
// full groups of four from the 4-sum plane from their first pixel on, the rest singly.
MP_ROW_INLINE float windowSum(const float* A, const float* Q, const MP_WeightWindow& win, int x, int y, int width,
                              int height, int& count) {
    int ky0, ky1;
    MP_WindowSpan(y, win.radius, height, ky0, ky1);
    float sum = 0.0f;
    int n = 0;
    for (int ky = ky0; ky <= ky1; ++ky) {
        int kx0, kx1;
        // ky runs from negative to positive, and the offset moves it to a valid index of half. The
        // span is cut to the image, so x + kx0 and x + kx1 are real columns.
        MP_WindowSpan(x, win.half[MP_MAX_KERNEL_HEIGHT + ky], width, kx0, kx1);
        const size_t row = at(width, y + ky);
        int c = x + kx0;
        const int end = x + kx1 + 1;
        // Pixels outside the image are not counted. A window at the border is averaged over fewer
        // pixels instead of being pulled down by missing ones.
        n += end - c;
        // A row of 11 pixels takes two groups from Q and three single values from A; a row of 7
        // takes seven singles.
        if (end - c > 8)
            for (; c + 4 <= end; c += 4)
                sum += Q[row + c];
        for (; c < end; ++c)
            sum += A[row + c];
    }
    count = n;
    return sum;
}

// Pixels a block of the interior: their windows have the same shape, so their sums run side by side, each
// pixel's terms still added in its own order (rows downwards, groups of four, then the single values).
constexpr int kBlock = 8;

// The columns [first, end) whose windows on the rows ky0..ky1 are nowhere cut by the image's edges.
inline void interiorColumns(const MP_WeightWindow& win, int ky0, int ky1, int width, int& first, int& end) {
    int widest = 0;
    for (int ky = ky0; ky <= ky1; ++ky)
        widest = std::max<int>(widest, win.half[MP_MAX_KERNEL_HEIGHT + ky]);
    // With a widest half of 3 in 100 columns the range is 3 to 97. In an image narrower than the
    // window end falls below first, and no block is formed.
    first = widest;
    end = width - widest;
}

// Pass 2 of the kernels over the float plane: fn(Σ, N, source pixel) gives v before the threshold.
template <class Fn>
MP_ROW_INLINE void planeWindowRows(const TaskFuncParams& t, Fn&& fn) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const int width = job.width, height = job.height;
    const float W = job.fval[1], thr = job.fval[4];
    const float* A = static_cast<const float*>(job.aux[1]);
    const float* Q = static_cast<const float*>(job.aux[2]);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* s = job.src + at(width, y) * 3;
        int ky0, ky1, xa, xb;
        MP_WindowSpan(y, win.radius, height, ky0, ky1);
        interiorColumns(win, ky0, ky1, width, xa, xb);
        int x = 0;
        while (x < width) {
            // Single pixels lead up to xa, blocks of eight fill the interior, and single pixels
            // finish the row, including a remainder of fewer than eight.
            if (x >= xa && x + kBlock <= xb) {
                float sum[kBlock] = {};
                int n = 0;
                for (int ky = ky0; ky <= ky1; ++ky) {
                    const int h = win.half[MP_MAX_KERNEL_HEIGHT + ky];
                    const int len = 2 * h + 1;
                    // The first window pixel of column x on this row. The window of pixel x + j is
                    // the same run shifted by j, so one loop serves all eight.
                    const size_t base = at(width, y + ky) + static_cast<size_t>(x - h);
                    n += len;
                    int c = 0;
                    // Same limit of eight and same order of adding as in windowSum. Float sums
                    // depend on their order, so a change to one has to be made in both, or
                    // interior and edge pixels would be summed differently.
                    if (len > 8)
                        for (; c + 4 <= len; c += 4)
                            for (int j = 0; j < kBlock; ++j)
                                sum[j] += Q[base + c + j];
                    for (; c < len; ++c)
                        for (int j = 0; j < kBlock; ++j)
                            sum[j] += A[base + c + j];
                }
                for (int j = 0; j < kBlock; ++j)
                    d[x + j] = weightOf(fn(sum[j], static_cast<float>(n), s + 3 * (x + j)) * W - thr);
                x += kBlock;
                continue;
            }
            int n = 0;
            const float sum = windowSum(A, Q, win, x, y, width, height, n);
            d[x] = weightOf(fn(sum, static_cast<float>(n), s + 3 * x) * W - thr);
            ++x;
        }
    }
}

} // namespace

float MP_FocusThreshold(float base, float power, float s0, int width, int height) {
    // The product is formed in 64 bits, as a large image can exceed an int.
    const float mp = static_cast<float>(static_cast<int64_t>(width) * static_cast<int64_t>(height)) / 1e6f;
    // Four million pixels with a power of 0.45 divide the base by about 1.87; images up to one
    // megapixel keep it unchanged.
    if (mp > 1.0f)
        base = base / std::pow(mp, power);
    // Both slopes meet at a factor of 1 for s0 = 0.75. An s0 of 0.5 gives 0.25 * 3.5 + 1 = 1.875,
    // and an s0 of 1 gives 1 - 0.25 * 1.8 = 0.55.
    const float f = s0 > 0.75f ? 1.8f : 3.5f;
    return base * ((0.75f - s0) * f + 1.0f);
}

MP_ROW_CLONES void MP_calcFocusRgbGradientRows(TaskFuncParams t) {
    planeRows(t, [](const Around& n) {
        const int D = absDiff3(n.up, n.p) + absDiff3(n.down, n.p) + absDiff3(n.left, n.p) + absDiff3(n.right, n.p);
        // Mean of twelve differences, four neighbours by three channels, in whole numbers: a D of
        // 30 is stored as 2.
        return static_cast<float>(D / 12);
    });
}

MP_ROW_CLONES void MP_calcFocusVarDeviationRows(TaskFuncParams t) {
    uint32_t k[3];
    lumInts(t.params, 16384.0f, k);
    planeRows(t, [&k](const Around& n) {
        const int y[5] = {static_cast<int>(lumIndex(k, n.p)), static_cast<int>(lumIndex(k, n.left)),
                          static_cast<int>(lumIndex(k, n.up)), static_cast<int>(lumIndex(k, n.down)),
                          static_cast<int>(lumIndex(k, n.right))};
        // Brightness values 100, 110, 90, 100, 100 have the mean 100 and the total deviation 20,
        // which is stored as 4. Both divisions drop their fraction.
        const int m = (y[0] + y[1] + y[2] + y[3] + y[4]) / 5;
        const int dev = std::abs(y[0] - m) + std::abs(y[1] - m) + std::abs(y[2] - m) + std::abs(y[3] - m) +
                        std::abs(y[4] - m);
        return static_cast<float>(dev / 5);
    });
}

MP_ROW_CLONES void MP_calcFocusMseDiffRows(TaskFuncParams t) {
    planeRows(t, [](const Around& n) {
        // One term reaches 3 * 65535^2, beyond 32 bits.
        return static_cast<float>(squares3(n.up, n.p) + squares3(n.down, n.p) + squares3(n.left, n.p) +
                                  squares3(n.right, n.p));
    });
}

MP_ROW_CLONES void MP_calcFocusMceDiffRows(TaskFuncParams t) {
    planeRows(t, [](const Around& n) {
        const int c = n.p[0] + n.p[1] + n.p[2];
        const float sides = cube(n.up, c) + cube(n.down, c) + cube(n.left, c) + cube(n.right, c);
        const float diagonals = cube(n.upLeft, c) + cube(n.upRight, c) + cube(n.downLeft, c) + cube(n.downRight, c);
        // Sides count twice and diagonals once, and 4 * 2 + 4 = 12 is the total weight. The
        // absolute value inside cube lets brighter and darker neighbours add up instead of
        // cancelling.
        return std::sqrt((2.0f * sides + diagonals) / 12.0f);
    });
}

MP_ROW_CLONES void MP_calcFocusLinRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const int width = job.width, height = job.height;
    const float W = job.fval[1], thr = job.fval[4];
    const uint16_t* Y = job.lumPlane;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* own = Y + at(width, y);
        int ky0, ky1, xa, xb;
        MP_WindowSpan(y, win.radius, height, ky0, ky1);
        interiorColumns(win, ky0, ky1, width, xa, xb);
        int x = 0;
        while (x < width) {
            if (x >= xa && x + kBlock <= xb) {
                // Integer sums: the same whatever the order.
                int64_t S[kBlock] = {};
                int64_t N = 0;
                for (int ky = ky0; ky <= ky1; ++ky) {
                    const int h = win.half[MP_MAX_KERNEL_HEIGHT + ky];
                    const uint16_t* row = Y + at(width, y + ky) + (x - h);
                    // A row sum fits 32 bits up to 32768 pixels of 65535. It is then added to the
                    // 64-bit total, which covers the whole window.
                    int32_t rs[kBlock] = {};
                    for (int k = 0; k <= 2 * h; ++k)
                        for (int j = 0; j < kBlock; ++j)
                            rs[j] += row[k + j];
                    for (int j = 0; j < kBlock; ++j)
                        S[j] += rs[j];
                    N += 2 * h + 1;
                }
                for (int j = 0; j < kBlock; ++j) {
                    // The distance of the pixel from the window's mean, multiplied by N to stay in
                    // whole numbers. A pixel of 1000 in a window of 9 that sums to 8100 gives 900,
                    // and the later division by N makes it 100.
                    const int64_t dd = N * own[x + j] - S[j];
                    d[x + j] = weightOf(static_cast<float>(dd < 0 ? -dd : dd) * (kInv / static_cast<float>(N)) * W - thr);
                }
                x += kBlock;
                continue;
            }
            int64_t S = 0;
            int64_t N = 0;
            for (int ky = ky0; ky <= ky1; ++ky) {
                int kx0, kx1;
                MP_WindowSpan(x, win.half[MP_MAX_KERNEL_HEIGHT + ky], width, kx0, kx1);
                // Here row points at column x itself, so kx counts from it and may be negative;
                // the block path starts its row at the window's left end.
                const uint16_t* row = Y + at(width, y + ky) + x;
                int32_t rs = 0;
                for (int kx = kx0; kx <= kx1; ++kx)
                    rs += row[kx];
                S += rs;
                N += kx1 - kx0 + 1;
            }
            const int64_t dd = N * own[x] - S;
            d[x] = weightOf(static_cast<float>(dd < 0 ? -dd : dd) * (kInv / static_cast<float>(N)) * W - thr);
            ++x;
        }
    }
}

MP_ROW_CLONES void MP_calcFocusLumRows(TaskFuncParams t) {
    // Adds the distance of each window pixel from the centre one, so opposite differences do not
    // cancel. For 0, 1000, 2000 around 1000 this gives 2000 / 3, while the Lin kernel, which
    // compares with the mean, gives 0.
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const int width = job.width, height = job.height;
    const float W = job.fval[1], thr = job.fval[4];
    const uint16_t* Y = job.lumPlane;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* own = Y + at(width, y);
        int ky0, ky1, xa, xb;
        MP_WindowSpan(y, win.radius, height, ky0, ky1);
        interiorColumns(win, ky0, ky1, width, xa, xb);
        int x = 0;
        while (x < width) {
            if (x >= xa && x + kBlock <= xb) {
                int32_t c[kBlock];
                for (int j = 0; j < kBlock; ++j)
                    c[j] = own[x + j];
                float sum[kBlock] = {};
                float N = 0.0f;
                for (int ky = ky0; ky <= ky1; ++ky) {
                    const int h = win.half[MP_MAX_KERNEL_HEIGHT + ky];
                    const uint16_t* row = Y + at(width, y + ky) + (x - h);
                    int32_t rs[kBlock] = {};
                    for (int k = 0; k <= 2 * h; ++k)
                        for (int j = 0; j < kBlock; ++j)
                            rs[j] += std::abs(c[j] - static_cast<int32_t>(row[k + j]));
                    // The row sums are whole numbers: each pixel adds them as floats, row after row.
                    for (int j = 0; j < kBlock; ++j)
                        sum[j] += static_cast<float>(rs[j]);
                    // All windows of a block have the same shape, so one count serves the eight
                    // pixels.
                    N += static_cast<float>(2 * h + 1);
                }
                for (int j = 0; j < kBlock; ++j)
                    d[x + j] = weightOf((kInv / N) * sum[j] * W - thr);
                x += kBlock;
                continue;
            }
            const int c = own[x];
            float sum = 0.0f, N = 0.0f;
            for (int ky = ky0; ky <= ky1; ++ky) {
                int kx0, kx1;
                MP_WindowSpan(x, win.half[MP_MAX_KERNEL_HEIGHT + ky], width, kx0, kx1);
                const uint16_t* row = Y + at(width, y + ky) + x;
                int32_t rs = 0;
                for (int kx = kx0; kx <= kx1; ++kx)
                    rs += std::abs(c - static_cast<int>(row[kx]));
                sum += static_cast<float>(rs);
                N += static_cast<float>(kx1 - kx0 + 1);
            }
            // The factors are multiplied in the same order as in the block path, so both paths
            // round alike.
            d[x] = weightOf((kInv / N) * sum * W - thr);
            ++x;
        }
    }
}

MP_ROW_CLONES void MP_calcFocusRgbRows(TaskFuncParams t) {
    const MP_LumWeights l = MP_ReadLumWeights(t.params);
    planeWindowRows(t, [l](float sum, float n, const uint16_t* p) {
        // The added 0.001 keeps a black pixel from dividing by zero; its factor before the 0.3333
        // is 1000. With the 12 and the 4 that 0.3333 nearly cancels, leaving the window mean of
        // the plane relative to brightness.
        const float q = (1.0f / (floatLum(l, p) + 0.001f)) * 0.3333f;
        return ((sum * 12.0f) * q * kInv) / (4.0f * n);
    });
}

MP_ROW_CLONES void MP_calcFocusVarRows(TaskFuncParams t) {
    const MP_LumWeights l = MP_ReadLumWeights(t.params);
    planeWindowRows(t, [l](float sum, float n, const uint16_t* p) {
        // The two fives cancel, so this is the window mean of the deviations relative to the
        // pixel's brightness.
        return ((sum * 5.0f) * (1.0f / (floatLum(l, p) + 0.001f)) * kInv) / (5.0f * n);
    });
}

MP_ROW_CLONES void MP_calcFocusMseRows(TaskFuncParams t) {
    // kInv is applied twice because the plane holds squares of 16-bit differences. The root is
    // taken of the sum and the count divides afterwards, so this is not the root of the mean.
    planeWindowRows(t, [](float sum, float n, const uint16_t*) { return std::sqrt(sum * kInv * kInv) / n; });
}

MP_ROW_CLONES void MP_calcFocusMceRows(TaskFuncParams t) {
    // Plain window mean; no kInv is needed, since cube has already scaled the values.
    planeWindowRows(t, [](float sum, float n, const uint16_t*) { return sum / n; });
}

void MP_calcFocusAccumulateRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    uint32_t* acc = static_cast<uint32_t*>(job.aux[3]);
    // Rows are stored without gaps, so a task's rows form one run of indices. Tasks with separate
    // rows touch separate accumulators and need no lock.
    const size_t first = at(job.width, t.firstRow), end = at(job.width, t.endRow);
    for (size_t i = first; i < end; ++i)
        acc[i] += job.dst[i];
}

void MP_calcFocusAverageRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const uint32_t* acc = static_cast<const uint32_t*>(job.aux[3]);
    // The floor of 1 guards the division against a level count of zero.
    const uint32_t levels = static_cast<uint32_t>(std::max(1, job.ival[1]));
    const size_t first = at(job.width, t.firstRow), end = at(job.width, t.endRow);
    // Whole-number mean: 100, 200 and 301 give 601 / 3 = 200. As the sum holds one 16-bit weight
    // per level, the quotient fits 16 bits again.
    for (size_t i = first; i < end; ++i)
        job.dst[i] = static_cast<uint16_t>(acc[i] / levels);
}

void MP_TestSetFocusLevelHook(MP_FocusLevelHook hook) { g_levelHook.store(hook); }
// Value 1 refuses the level buffer and value 2 the accumulators; 3 refuses both. Just the pyramid
// runs look at it.
void MP_TestFailFocusMemory(int parts) { g_failParts.store(parts); }

// This and the entry points below ignore their two unnamed ints and differ in the kind and the
// runner they pick.
int MP_calcPixelHDRfocusstacklin(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runOneScale(kLin, w, h, src, dst, p);
}
int MP_calcPixelHDRfocusstacklum(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runOneScale(kLum, w, h, src, dst, p);
}
int MP_calcPixelHDRfocusstackrgb(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runOneScale(kRgb, w, h, src, dst, p);
}
int MP_calcPixelHDRfocusstackvar(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runOneScale(kVar, w, h, src, dst, p);
}
int MP_calcPixelHDRfocusstackmse(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runOneScale(kMse, w, h, src, dst, p);
}
int MP_calcPixelHDRfocusstackmce(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runOneScale(kMce, w, h, src, dst, p);
}
// Needs working memory beyond the scratch planes, about 12 bytes a pixel, and returns -1 if any of
// it is refused.
int MP_calcPixelHDRfocusstackpyramidmse(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runPyramid(kPyramidMse, w, h, src, dst, p);
}
int MP_calcPixelHDRfocusstackpyramidmce(int w, int h, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return runPyramid(kPyramidMce, w, h, src, dst, p);
}
