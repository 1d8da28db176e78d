/*
 * Turns 16-bit RGB exposures into weight maps, blurs those maps and fuses the weighted exposures
 * into 16-bit, float, false-colour or single-channel results. A weight kernel fills the shared
 * KernelJob record, runs its table pass where it has one, then its row pass, so two kernels must
 * not overlap. The blur runs on the calling thread through one intermediate plane. The 16-bit and
 * float fusions both go through fuseRow, which leaves channel sums in units of 1/8192 for its
 * caller to scale. Work buffers belong to a single call; the luminance statistics and the
 * memory-failure switch are globals.
 */
#include "mp_merge.h"
#include "mp_weight_frame.h"

#include "../filters/colour/mp_colour_frame.h"
#include "../mp_progress.h"
#include "../mp_settings.h"
#include "../mp_support.h"
#include "../mp_tasks.h"

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> g_failMemory{false};

// Luminance statistics of the fusion, as the series computation resets them.
constexpr float kLumMinReset = 1e10f;
// The minimum and reference start far above the maximum. MP_MergeRange then sees a reference equal
// to the minimum, and its low curve value is 0.
constexpr float kLumRefReset = 1e10f;
constexpr float kLumMaxReset = 1e-8f;
float g_lumMin = kLumMinReset;
float g_lumRef = kLumRefReset;
float g_lumMax = kLumMaxReset;

// Memory from here is released with std::free. A null result means either a real shortage or the
// test switch, and callers treat both alike.
void* allocMemory(size_t bytes) {
    if (g_failMemory.load())
        return nullptr;
    return std::malloc(bytes);
}

// --- fusion rows --------------------------------------------------------------------------------------------

// The entries taking part (image, weight map and mask map set).
int takingPart(const HDRMergeContext& ctx, int entries[HDR_MERGE_ENTRIES]) {
    // Only the first n slots of entries are filled, in ascending entry order; the rest stay unset
    // and must not be read.
    int n = 0;
    for (int e = 0; e < HDR_MERGE_ENTRIES; ++e)
        if (ctx.images[e] && ctx.weights[e] && ctx.masks[e])
            entries[n++] = e;
    return n;
}

// Row buffers of one call: the weight sums, one weight (then share) row per entry and the three channel sums.
struct FusionRows {
    int32_t* q = nullptr;
    // Indexed by entry number, not by position in the list from takingPart, so readers go through
    // entries[i].
    int32_t* w[HDR_MERGE_ENTRIES] = {};
    int32_t* acc = nullptr;

    // Call once per object with a positive width: a second call would lose the first buffers.
    // Every row is requested even after a failure, and whatever was obtained is released by the
    // destructor, since the pointers start as null and freeing null does nothing.
    bool allocate(int width) {
        const size_t n = static_cast<size_t>(width);
        q = static_cast<int32_t*>(allocMemory(n * sizeof(int32_t)));
        acc = static_cast<int32_t*>(allocMemory(n * 3 * sizeof(int32_t)));
        bool ok = q && acc;
        for (auto& row : w) {
            row = static_cast<int32_t*>(allocMemory(n * sizeof(int32_t)));
            ok = ok && row;
        }
        return ok;
    }
    ~FusionRows() {
        std::free(q);
        std::free(acc);
        for (auto* row : w)
            std::free(row);
    }
};

// The weighted channel sums of image row y in shares of 1/8192. Each share is (w << 13) / S in 64 bits and
// the shares' remainder goes to the largest weight (the first of equal ones), so the shares of a pixel sum to
// exactly 8192: one exposure keeps its values, and a weight that moves smoothly moves the result smoothly.
void fuseRow(const HDRMergeContext& ctx, const int* entries, int n, int y, FusionRows& b) {
    const int width = ctx.width;
    const size_t base = static_cast<size_t>(y) * static_cast<size_t>(width);
    int32_t* S = b.q;
    std::memset(S, 0, static_cast<size_t>(width) * sizeof(int32_t));
    std::memset(b.acc, 0, static_cast<size_t>(width) * 3 * sizeof(int32_t));
    for (int i = 0; i < n; ++i) {
        const int e = entries[i];
        const uint16_t* W = ctx.weights[e] + base;
        const int16_t* M = ctx.masks[e] + base;
        int32_t* w = b.w[e];
        for (int x = 0; x < width; ++x) {
            // The mask counts double and may be negative, so the sum is taken in signed 32 bits;
            // its largest value, 65535 + 2 * 32767 = 131069, fits easily. The floor of 32 keeps
            // every weight positive, so the divisor in MP_FusionShares is never zero. For example
            // W = 100 with M = -50 gives 0 and is raised to 32.
            const int32_t v = static_cast<int32_t>(W[x]) + 2 * static_cast<int32_t>(M[x]);
            w[x] = v < 32 ? 32 : v;
            S[x] += w[x];
        }
    }
    // The shortcut gives what MP_FusionShares would compute for a single weight, (w << 13) / w =
    // 8192, without a division per pixel.
    if (n == 1) {
        // One exposure: its share is the whole.
        int32_t* w = b.w[entries[0]];
        for (int x = 0; x < width; ++x)
            w[x] = 8192;
    } else {
        // The weight rows become the shares in place.
        int32_t wi[HDR_MERGE_ENTRIES];
        int32_t fi[HDR_MERGE_ENTRIES];
        // The rows are laid out per entry while the shares are needed per pixel, so each pixel's
        // weights are gathered first. All of them are read into wi before any share overwrites
        // them.
        for (int x = 0; x < width; ++x) {
            for (int i = 0; i < n; ++i)
                wi[i] = b.w[entries[i]][x];
            MP_FusionShares(wi, n, fi);
            for (int i = 0; i < n; ++i)
                b.w[entries[i]][x] = fi[i];
        }
    }
    for (int i = 0; i < n; ++i) {
        const int e = entries[i];
        const uint16_t* img = ctx.images[e] + base * 3;
        const int32_t* f = b.w[e];
        int32_t* acc = b.acc;
        for (int x = 0; x < width; ++x) {
            // The shares of a pixel are not negative and add up to 8192, so a channel sum is at
            // most 8192 * 65535 = 536862720 and stays within int32_t whatever the number of
            // entries.
            acc[3 * x] += f[x] * img[3 * x];
            acc[3 * x + 1] += f[x] * img[3 * x + 1];
            acc[3 * x + 2] += f[x] * img[3 * x + 2];
        }
    }
}

} // namespace

// Truncating each quotient loses less than one unit per weight, and the loss is added back to a
// single share. Weights 100, 300, 300 sum to 700 and give 1170, 3510, 3510, together 8190; the
// missing 2 go to the second weight, making 1170, 3512, 3510.
void MP_FusionShares(const int32_t* weights, int n, int32_t* shares) {
    int64_t sum = 0;
    int largest = 0;
    for (int i = 0; i < n; ++i) {
        sum += weights[i];
        // The strict comparison keeps the earliest of equal weights, which makes the result
        // independent of anything but the input order.
        if (weights[i] > weights[largest])
            largest = i;
    }
    if (n <= 0)
        return;
    // Without a positive sum there is nothing to divide by, so the first exposure takes the whole
    // and the shares still add up to 8192.
    if (sum <= 0) {
        for (int i = 0; i < n; ++i)
            shares[i] = i == 0 ? 8192 : 0;
        return;
    }
    int32_t total = 0;
    for (int i = 0; i < n; ++i) {
        // The weight is widened before the shift because a value of 262144 or more, shifted by 13,
        // no longer fits a signed 32-bit integer.
        shares[i] = static_cast<int32_t>((static_cast<int64_t>(weights[i]) << 13) / sum);
        total += shares[i];
    }
    shares[largest] += 8192 - total;
}

namespace {

// The result may have first at or past end, for instance when the request lies outside the
// picture; the row loops of the callers then do not run.
void limitRows(const HDRMergeContext& ctx, int* first, int* end) {
    *first = std::max(0, *first);
    *end = std::min(ctx.height, *end);
}

// --- weight kernels -----------------------------------------------------------------------------------------

using namespace mp_weights;

// A table kernel: scratch table, table tasks, then the look-up rows.
int runTableKernel(int width, int height, uint16_t* src, uint16_t* dst, Params* params, MP_TaskFunc table,
                   MP_TaskFunc rows) {
    if (width <= 0 || height <= 0)
        return 0;
    const WeightSlots slots(params);
    uint8_t* scratch = weightScratch(kWeightTableBytes);
    // Leaving before the job is started means that no task runs and the destination keeps its
    // contents.
    if (!scratch)
        return -1;
    startJob(width, height, src, dst, params);
    storeSlots(slots);
    KernelJob.aux[0] = scratch;
    // The row pass may look up any entry of the table, so the table pass has to come before it.
    MP_RunTableTasks(table, KernelTaskTemplate);
    MP_RunColourRows(rows, KernelTaskTemplate, height, MP_CADENCE_NONE);
    return 0;
}

// --- blur -----------------------------------------------------------------------------------------------------

// Column (or row) i mapped into 0..n-1 by wrapping or by the nearest edge; |i| stays below 2n.
inline int edge(int i, int n, bool wrap) {
    if (i >= 0 && i < n)
        return i;
    // A single step of n is enough only because the blur keeps c below the width. With n = 10,
    // column -3 becomes 7 when wrapping and 0 otherwise; column 12 becomes 2 or 9.
    if (wrap)
        return i < 0 ? i + n : i - n;
    return i < 0 ? 0 : n - 1;
}

// Keeps a running sum of 2c values, so the cost per pixel does not depend on the radius. The sum
// starts over columns -c to c-1 and each step moves it one column on, so pixel x averages columns
// x-c+1 to x+c. The input and output must be different planes, because columns already passed are
// read again when they leave the window.
void blurRows(const uint16_t* in, uint16_t* out, int width, int height, int c, int32_t k, bool wrap) {
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = in + static_cast<size_t>(y) * width;
        uint16_t* o = out + static_cast<size_t>(y) * width;
        int32_t sum = 0;
        for (int i = -c; i < c; ++i)
            sum += row[edge(i, width, wrap)];
        for (int x = 0; x < width; ++x) {
            sum += row[edge(x + c, width, wrap)];
            sum -= row[edge(x - c, width, wrap)];
            // k is 65536 / (2c), so the two shifts by 8 together divide by the window length.
            // Shifting the sum first keeps the product in 32 bits, as a full window times k would
            // come near 2^32. With c = 2 and a flat row of 2560, the sum is 10240, then 40 * 16384
            // >> 8 = 2560.
            o[x] = static_cast<uint16_t>(((sum >> 8) * k) >> 8);
        }
    }
}

// Returns whether any value of `out` changed.
bool blurColumns(const uint16_t* in, uint16_t* out, int32_t* sums, int width, int height, int c, int32_t k) {
    // One running sum per column lets the vertical pass read memory row by row. The starting sums
    // cover rows -c to c-1: the c rows above the picture count as copies of row 0, and the next
    // loop adds rows 0 to c-1.
    const size_t w = static_cast<size_t>(width);
    for (size_t x = 0; x < w; ++x)
        sums[x] = c * static_cast<int32_t>(in[x]);
    for (int r = 0; r < c; ++r) {
        const uint16_t* row = in + static_cast<size_t>(std::min(r, height - 1)) * w;
        for (size_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    uint16_t changed = 0;
    for (int y = 0; y < height; ++y) {
        // Rows past the top or bottom repeat the edge row, also in panorama mode, since only
        // columns wrap. The limits also cover a radius larger than the height.
        const uint16_t* add = in + static_cast<size_t>(std::min(y + c, height - 1)) * w;
        const uint16_t* sub = in + static_cast<size_t>(std::max(y - c, 0)) * w;
        uint16_t* o = out + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            sums[x] += static_cast<int32_t>(add[x]) - static_cast<int32_t>(sub[x]);
            const uint16_t v = static_cast<uint16_t>(((sums[x] >> 8) * k) >> 8);
            // Collects every bit that differs from what the output held before. This says
            // something about convergence only when that old content was the input of the pass.
            changed |= static_cast<uint16_t>(o[x] ^ v);
            o[x] = v;
        }
    }
    return changed != 0;
}

} // namespace

// --- fusion -----------------------------------------------------------------------------------------------------

void MP_MergeResetLumStats() {
    g_lumMin = kLumMinReset;
    g_lumRef = kLumRefReset;
    g_lumMax = kLumMaxReset;
}

void MP_MergeTestSetLumStats(float minimum, float reference, float maximum) {
    g_lumMin = minimum;
    g_lumRef = reference;
    g_lumMax = maximum;
}

void MP_TestFailFusionMemory(bool fail) { g_failMemory.store(fail); }

bool MP_FusionMemoryRefused() { return g_failMemory.load(); }

// The context is only read and the row buffers belong to the call, so calls on separate row ranges
// write to separate parts of the output. A missing output is checked before the entries and
// therefore returns 0 even when no entry takes part.
int MP_MergeRows(const HDRMergeContext* ctx, int firstRow, int endRow) {
    if (!ctx || !ctx->output || ctx->width <= 0)
        return 0;
    int entries[HDR_MERGE_ENTRIES];
    const int n = takingPart(*ctx, entries);
    if (n == 0)
        return -2;
    limitRows(*ctx, &firstRow, &endRow);
    if (firstRow >= endRow)
        return 0;
    FusionRows rows;
    if (!rows.allocate(ctx->width))
        return -1;
    const size_t w = static_cast<size_t>(ctx->width);
    for (int y = firstRow; y < endRow; ++y) {
        fuseRow(*ctx, entries, n, y, rows);
        uint16_t* out = ctx->output + static_cast<size_t>(y) * w * 3;
        for (size_t i = 0; i < 3 * w; ++i) {
            // Removes the 8192 scale of the shares. A lone exposure comes back exactly: 1234 *
            // 8192 >> 13 = 1234.
            const int32_t v = rows.acc[i] >> 13;
            out[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
        }
    }
    return 0;
}

// Works in two passes over the bitmap: the first stores the fused values and finds their extremes,
// the second stretches them in place. The extremes come from the requested rows alone, so two
// calls on two halves of a picture would each stretch by their own range.
int MP_MergeToFloat(HDRMergeContext* ctx, int firstRow, int endRow, int progressStep) {
    if (!ctx || !ctx->floatImage)
        return 0;
    int entries[HDR_MERGE_ENTRIES];
    const int n = takingPart(*ctx, entries);
    FIBITMAP* bmp = ctx->floatImage;
    // A bitmap wider than the context is accepted and its extra columns are left alone. The height
    // must match exactly, because the row flip below counts from it.
    if (n == 0 || ctx->width <= 0 || ctx->height <= 0 || FreeImage_GetImageType(bmp) != FIT_RGBF ||
        FreeImage_GetWidth(bmp) < static_cast<unsigned>(ctx->width) ||
        FreeImage_GetHeight(bmp) != static_cast<unsigned>(ctx->height))
        return -2;
    limitRows(*ctx, &firstRow, &endRow);
    FusionRows rows;
    if (!rows.allocate(ctx->width))
        return -1;

    const int height = ctx->height;
    const size_t w = static_cast<size_t>(ctx->width);
    const float gamma = MP_UI_GetGamma();
    auto report = [progressStep](float value) {
        if (progressStep >= 0)
            MP_ReportProgress(progressStep, value);
    };
    // FreeImage stores the bottom line first, so image row 0 goes to the last scan line.
    auto line = [bmp, height](int r) { return reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bmp, height - 1 - r)); };

    // Both start beyond the values they will meet, so the first pixel replaces lo. If no row is
    // processed, hi stays below lo and no stretch is applied.
    float lo = 100000.0f;
    float hi = 0.0f;
    for (int r = firstRow; r < endRow; ++r) {
        if (r % 128 == 0)
            report(static_cast<float>(r) / static_cast<float>(height) * 0.4f);
        fuseRow(*ctx, entries, n, r, rows);
        FIRGBF* px = line(r);
        for (size_t x = 0; x < w; ++x) {
            // The factor is 2^-29, which undoes the 8192 of the shares and divides by 65536 in one
            // step. A full channel of 65535 becomes about 0.99998.
            const float v[3] = {rows.acc[3 * x] * 1.862645149230957e-09f, rows.acc[3 * x + 1] * 1.862645149230957e-09f,
                                rows.acc[3 * x + 2] * 1.862645149230957e-09f};
            px[x].red = v[0];
            px[x].green = v[1];
            px[x].blue = v[2];
            for (float c : v) {
                if (lo > c)
                    lo = c;
                if (c > hi)
                    hi = c;
            }
        }
    }
    report(0.25f);

    // Equal extremes (a uniform picture) have no range to stretch: the fused values, already 0..1, only take
    // the gamma.
    const bool stretch = hi > lo;
    // With extremes 0.2 and 0.7 the scale is 2, so 0.45 becomes 0.5 before the gamma.
    const float scale = stretch ? 1.0f / (hi - lo) : 1.0f;
    const float offset = stretch ? lo : 0.0f;
    for (int r = firstRow; r < endRow; ++r) {
        if (r % 128 == 0)
            report(static_cast<float>(r) / static_cast<float>(height) * 0.4f + 0.4f);
        FIRGBF* px = line(r);
        for (size_t x = 0; x < w; ++x) {
            // All three channels share one offset and scale, which stretches the picture without
            // shifting its colour balance per channel. As lo is the minimum over every channel,
            // the base of the power is not negative.
            px[x].red = std::pow((px[x].red - offset) * scale, gamma);
            px[x].green = std::pow((px[x].green - offset) * scale, gamma);
            px[x].blue = std::pow((px[x].blue - offset) * scale, gamma);
        }
    }
    report(0.8f);
    return 0;
}

// Puts the reference and the maximum, both measured from the minimum, through the same exponential
// curve and returns the ratio of the two results. With statistics 0, 0.5 and 1 and one exposure, x
// is 1.25 and y is 2.5, giving about 2.95 and 21.2 and a ratio near 7.2.
double MP_MergeRange(const HDRMergeContext* ctx, float* low, float* high) {
    int entries[HDR_MERGE_ENTRIES];
    const int n = ctx ? takingPart(*ctx, entries) : 0;
    const double lo = g_lumMin, ref = g_lumRef, hi = g_lumMax;
    const double range = hi - lo;
    // This is log2(n + 1) + 1.5: 2.5 for one exposure, 1.5 for none or for a null context.
    const float ev = static_cast<float>(std::log(static_cast<double>(n + 1))) / static_cast<float>(std::log(2.0)) + 1.5f;
    const double k = static_cast<double>(ev) * (1.0 / range);
    const double x = (ref - lo) * k;
    const double f = std::pow((std::exp(x) - 1.0) * 0.75 + x * 0.25, 1.39);
    // The range cancels out, so for a finite non-zero range y equals ev up to rounding and the
    // high value depends only on the number of exposures.
    const double y = range * k;
    const double g = std::pow((std::exp(y) - 1.0) * 0.75 + y * 0.25, 1.39);
    if (low)
        *low = static_cast<float>(f);
    if (high)
        *high = static_cast<float>(g);
    // A low value of zero, as after a reset, or one that is not a number fails this test and
    // yields 1.0 instead of a division.
    return f > 0.0 ? g / f : 1.0;
}

// Blends linearly between six colours over five equal segments. Entry 128 gives t = 2.5, halfway
// between cyan and green, so it holds 0, 65535, 32767.
void MP_MergeFalseColorTable(uint16_t table[256][3]) {
    static const float ref[6][3] = {{1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 256; ++i) {
        // Dividing by 256 rather than 255 keeps t below 5 for the last entry (about 4.98), so d +
        // 1 never passes the sixth colour.
        const float t = (static_cast<float>(i) * 0.00390625f) * 5.0f;
        const int d = static_cast<int>(std::floor(t));
        const float l = t - static_cast<float>(d);
        for (int k = 0; k < 3; ++k)
            table[i][k] = static_cast<uint16_t>(static_cast<int>((l * ref[d + 1][k] + (1.0f - l) * ref[d][k]) * 65535.0f));
    }
}

// Needs only the images; weight and mask maps play no part, so an entry that the fusion leaves out
// can still be shown here.
int MP_MergeFalseColor(const HDRMergeContext* ctx, int firstRow, int endRow) {
    if (!ctx || !ctx->output)
        return 0;
    int withImage = 0;
    for (auto* img : ctx->images)
        withImage += img ? 1 : 0;
    if (withImage == 0)
        return -2;
    limitRows(*ctx, &firstRow, &endRow);
    uint16_t table[256][3];
    MP_MergeFalseColorTable(table);
    const int32_t h = 65536 / withImage;
    const size_t w = static_cast<size_t>(std::max(0, ctx->width));
    for (int y = firstRow; y < endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w * 3;
        uint16_t* out = ctx->output + row;
        for (size_t x = 0; x < w; ++x) {
            int32_t s = 0;
            for (auto* img : ctx->images)
                if (img)
                    s += img[row + 3 * x] + img[row + 3 * x + 1] + img[row + 3 * x + 2];
            // The channel mean is cut to 8 bits and then divided by the number of images through
            // the 16.16 factor h. One image with pixel 30000, 20000, 10000 has a mean of 20000,
            // which gives 78 after the shift, and h = 65536 leaves it at 78.
            int32_t index = (((s / 3) >> 8) * h) >> 16;
            index = index < 0 ? 0 : (index > 255 ? 255 : index);
            out[3 * x] = table[index][0];
            out[3 * x + 1] = table[index][1];
            out[3 * x + 2] = table[index][2];
        }
    }
    return 0;
}

int MP_MergeWeightView(const HDRMergeContext* ctx, int firstRow, int endRow, int invert) {
    if (!ctx || !ctx->output || !ctx->weightView)
        return 0;
    if (!ctx->images[0] || !ctx->weights[0] || !ctx->masks[0])
        return -2;
    limitRows(*ctx, &firstRow, &endRow);
    const size_t w = static_cast<size_t>(std::max(0, ctx->width));
    for (int y = firstRow; y < endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            // The same combination as in fuseRow, but limited at 0 instead of 32. W = 1000 with M
            // = -600 gives -200, shown as 0, or as 65535 when inverted.
            int32_t v = static_cast<int32_t>(ctx->weights[0][row + x]) + 2 * static_cast<int32_t>(ctx->masks[0][row + x]);
            v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
            ctx->weightView[row + x] = static_cast<uint16_t>(invert ? 65535 - v : v);
        }
    }
    return 0;
}

// --- weight kernels ---------------------------------------------------------------------------------------------

void MP_calcHDRaverageRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    // The weight was worked out once by MP_calcPixelHDRaverage; each task only fills its rows with
    // it and reads no source pixel.
    const uint16_t v = static_cast<uint16_t>(job.ival[0]);
    const size_t w = static_cast<size_t>(job.width);
    std::fill(job.dst + static_cast<size_t>(t.firstRow) * w, job.dst + static_cast<size_t>(t.endRow) * w, v);
}

void MP_calcFastHDRentropyTable(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float s3 = job.fval[0], W = job.fval[1], s5 = job.fval[3];
    uint16_t* table = tableOf(job);
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        // The small offset keeps the base above zero at i = 0, where the logarithm in the next
        // step has no finite value.
        const float v = MP_Pow((static_cast<float>(i) * 0.999f + 0.001f) * kX, s5);
        // The term -v * log2(v) vanishes at v = 1 and is largest near v = 0.37, so middle levels
        // gain the most weight; v = 0.5 gives 0.5.
        const float e = -(MP_Log2(v) * v);
        table[i] = weightOf((1.0f - std::fabs(s3 - e)) * e * W);
    }
}

void MP_calcFastHDRabsdistTable(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float s3 = job.fval[0], W = job.fval[1], s5 = job.fval[3];
    // For s3 of zero or more, h is at least 1, so the division below is defined. With s3 = 0.5, h
    // is 1.25 and a level x of 0.5 gets (1 - 0) * W * (0.75 * s5 / 1.25) = 0.6 * W * s5.
    const float h = s3 * 0.5f + 1.0f;
    uint16_t* table = tableOf(job);
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * kX;
        table[i] = weightOf((1.0f - std::fabs(s3 - x)) * W * (std::fabs(h - x) * s5 / h));
    }
}

void MP_calcFastHDRdistanceTable(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float s3 = job.fval[0], W = job.fval[1], bp = job.fval[2], s5 = job.fval[3];
    uint16_t* table = tableOf(job);
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float v = MP_Pow(static_cast<float>(i) * kX, s5);
        // Rates the distance from mid level: v = 0.5 gives log2(2) = 1, while v = 0 and v = 1 give
        // log2(1) = 0. Adding 1 keeps the argument of the logarithm between 1 and 2 for v in 0..1.
        // A v of 0.25 gives log2(1.5), about 0.585, before the power bp.
        const float e = MP_Pow(MP_Log2((1.0f - MP_Fabs(0.5f - v) * 2.0f) + 1.0f), bp);
        table[i] = weightOf((1.0f - std::fabs(s3 - e)) * e * W);
    }
}

// Shared by the table kernels: the curve is already in the table, so a pixel costs one luminance
// index and one look-up. The source advances three values per pixel, the destination one.
void MP_calcFastHDRLutRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    uint32_t k[3];
    lumInts(t.params, 16383.0f, k);
    const uint16_t* table = tableOf(job);
    const size_t w = static_cast<size_t>(job.width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = job.src + static_cast<size_t>(y) * w * 3;
        uint16_t* d = job.dst + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x)
            d[x] = table[lumIndex(k, s + 3 * x)];
    }
}

void MP_calcFastHDRentropyRows(TaskFuncParams t) { MP_calcFastHDRLutRows(t); }

void MP_calcFastHDRrgrbgbTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float bp = job.fval[2], s5 = job.fval[3];
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * kX;
        // Both tables are globals filled here and read by MP_calcFastHDRrgrbgbRows, so nothing
        // else may write them between the two passes.
        MP_WorkTableA[i] = MP_Pow(x, bp);
        // A negative exponent would raise dark levels above 1; the luminance level stays a 16-bit value.
        MP_WorkTableInt[i] = static_cast<int>(MP_Clamp01(MP_Pow(x, s5)) * 65535.0f);
    }
}

void MP_calcFastHDRrgrbgbRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float s3 = job.fval[0], W = job.fval[1];
    uint32_t k[3];
    // The scale 16384 belongs to the shift by 14 in the colour-difference sum below; the two have
    // to change together.
    lumInts(t.params, 16384.0f, k);
    const size_t w = static_cast<size_t>(job.width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = job.src + static_cast<size_t>(y) * w * 3;
        uint16_t* d = job.dst + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            const uint16_t* p = s + 3 * x;
            const float Lp = static_cast<float>(MP_WorkTableInt[lumIndex(k, p)]) * kX;
            const int R = p[0], G = p[1], B = p[2];
            // Each channel difference is weighted by the factor of the channel it leaves out: the
            // difference of channels 0 and 1 takes k[2], and so on. A grey pixel has dd = 0 and
            // uses the first table entry.
            uint32_t dd = (static_cast<uint32_t>(std::abs(R - G)) * k[2] + static_cast<uint32_t>(std::abs(R - B)) * k[1] +
                           static_cast<uint32_t>(std::abs(G - B)) * k[0]) >>
                          14;
            // dd indexes MP_WorkTableA, so it is held at the last 16-bit level should the weighted
            // sum exceed it.
            dd = dd < 65535u ? dd : 65535u;
            d[x] = weightOf((1.0f - std::fabs(s3 - Lp)) * MP_WorkTableA[dd] * W);
        }
    }
}

int MP_calcPixelHDRaverage(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const WeightSlots slots(params);
    startJob(width, height, src, dst, params);
    KernelJob.ival[0] = weightOf(slots.s2);
    MP_RunColourRows(MP_calcHDRaverageRows, KernelTaskTemplate, height, MP_CADENCE_NONE);
    return 0;
}

int MP_calcPixelFastHDRentropy(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runTableKernel(width, height, src, dst, params, MP_calcFastHDRentropyTable, MP_calcFastHDRentropyRows);
}

int MP_calcPixelFastHDRdistance(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runTableKernel(width, height, src, dst, params, MP_calcFastHDRdistanceTable, MP_calcFastHDRLutRows);
}

int MP_calcPixelFastHDRabsdist(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runTableKernel(width, height, src, dst, params, MP_calcFastHDRabsdistTable, MP_calcFastHDRLutRows);
}

// Uses the global work tables instead of the scratch buffer, so it has no memory failure to
// report. The table pass must precede the row pass, which reads both tables.
int MP_calcPixelFastHDRrgrbgb(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const WeightSlots slots(params);
    startJob(width, height, src, dst, params);
    storeSlots(slots);
    MP_RunTableTasks(MP_calcFastHDRrgrbgbTables, KernelTaskTemplate);
    MP_RunColourRows(MP_calcFastHDRrgrbgbRows, KernelTaskTemplate, height, MP_CADENCE_NONE);
    return 0;
}

// --- weight-map blur --------------------------------------------------------------------------------------------

int MP_HDRlinBlurRadius(float s0, float s1) {
    if (!std::isfinite(s0) || !std::isfinite(s1) || !(s1 > 0.0f))
        return 0;
    const float q = s0 / s1;
    // Written as a negated comparison so that a quotient that is not a number would also give 0.
    // Slots 10 and 4 give 2.5, hence radius 2.
    if (!(q >= 1.0f))
        return 0;
    // The limit comes from the 32-bit sum in blurRows, which briefly holds 2c + 1 values because
    // it adds before it subtracts. At 16383 that is at most 32767 * 65535 = 2147385345, which
    // fits; at 16384 it would not. An infinite quotient also ends here.
    return q >= 16383.0f ? 16383 : static_cast<int>(q);
}

int MP_calcPixelHDRlinBlurHorVer(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!src || !dst || !params)
        return -2;
    if (width <= 0 || height <= 0)
        return 0;
    int c = MP_HDRlinBlurRadius(params->p[0][0], params->p[1][0]);
    const float s1 = params->p[1][0];
    // The count is s1 without its fraction. Converting a float too large for int is undefined, so
    // such values become INT_MAX before the cast.
    const int passes = c > 0 ? (s1 >= 2147483647.0f ? INT_MAX : static_cast<int>(s1)) : 0;

    const size_t w = static_cast<size_t>(width);
    const size_t plane = w * static_cast<size_t>(height);
    // The intermediate plane holds one u16 per pixel, whatever the destination's declared pixel size.
    int32_t* sums = static_cast<int32_t*>(allocMemory(w * sizeof(int32_t)));
    uint16_t* mid = static_cast<uint16_t*>(allocMemory(plane * sizeof(uint16_t)));
    // Either buffer may have been obtained when the other was not, so both are released. This
    // comes before the radius test, so a refused allocation returns -1 even when there is nothing
    // to blur.
    if (!sums || !mid) {
        std::free(sums);
        std::free(mid);
        return -1;
    }
    if (c <= 0) {
        std::free(sums);
        std::free(mid);
        return 0;
    }

    const bool wrap = MP_UI_GetPanoramaMode() != 0;
    const uint16_t* in = src;
    for (int pass = 0; pass < passes; ++pass) {
        // Keeps every column index within one width of the picture, as edge requires. The reduced
        // radius also applies to the vertical step and to k.
        if (c >= width)
            c = width - 1;
        if (c < 1) {
            // A one-pixel-wide plane has no horizontal neighbourhood: the input goes through unchanged.
            if (in != dst)
                std::memmove(dst, in, plane * sizeof(uint16_t));
            break;
        }
        const int32_t k = 65536 / (2 * c);
        blurRows(in, mid, width, height, c, k, wrap);
        // The horizontal result sits in mid, so dst can be both input and output of a pass. The
        // changed flag is used only once in equals dst; in a first pass between different planes
        // it would compare against unrelated old content.
        const bool changed = blurColumns(mid, dst, sums, width, height, c, k);
        // A pass that reproduces its own input is a fixed point: every further pass would give the same plane,
        // so a huge pass count ends here instead of running on.
        if (in == dst && !changed)
            break;
        in = dst;
    }
    std::free(sums);
    std::free(mid);
    return 0;
}
