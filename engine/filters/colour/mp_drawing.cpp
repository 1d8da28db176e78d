/*
 * Four neighbourhood effects on a 16-bit RGB image: a local colour balance, a desaturation of
 * colour-varied areas, a posterised painting with lines and a pencil drawing. A dispatcher derives
 * the radius, prepares the window, fills the lookup tables and the shared KernelJob, then runs a
 * row task in batches. Each row task builds an effect object from KernelJob, and runRows calls it
 * per pixel and applies layer method, opacity and masks. The tables and KernelJob are global, so
 * they must be complete before the rows start and only one kernel can use them at a time. Three
 * kernels write to scratch and copy to the destination at the end; PencilPaint writes there
 * directly.
 */
#include "mp_drawing.h"

#include "mp_colour_frame.h"

#include "../../mp_layer.h"
#include "../../mp_row_dispatch.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "../../mp_tasks.h"
#include "../noise/mp_noise_frame.h"
#include "../tone/mp_lumplane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// KernelJob values of this family, beside width, height, src, dst, layer method, opacity, radius, step,
// weightScale and lumPlane:
//   aux[0]   the MP_Neighbourhood of the run (half-widths and the panorama wrap table)
//   fval[0]  LocalWhitebalance: strength s1 * 0.45; ChromaticAberration: power s1 * 20;
//            ComicPaint and PencilPaint: the edge exponent
//   fval[1]  ComicPaint: solarisation s2 * 2 + 1; PencilPaint: hardness
//   fval[2]  ComicPaint: posterise step
//   fval[3..5] ComicPaint: line colour

namespace {

// kWindow indexes aux, the others index fval. kSolar and kHardness share entry 1 because they
// belong to different effects, and kLine is the first of three consecutive entries.
constexpr int kWindow = 0;
constexpr int kStrength = 0;
constexpr int kSolar = 1;
constexpr int kHardness = 1;
constexpr int kPosterise = 2;
constexpr int kLine = 3;

const KernelJobRecord& jobOf(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }
// The cast is unchecked: aux[kWindow] is valid only while the dispatcher that owns the window is
// running its rows.
const MP_Neighbourhood& windowOf(const KernelJobRecord& job) {
    return *static_cast<const MP_Neighbourhood*>(job.aux[kWindow]);
}

// Offset (0, 0) lies at row and column MP_MAX_KERNEL_HEIGHT of the table, so negative offsets fall
// before it; ky selects the row and kx the column.
inline float weightAt(int kx, int ky) {
    return MP_SpatialWeights[static_cast<size_t>(MP_MAX_KERNEL_HEIGHT + ky) * MP_WEIGHT_TABLE_SIZE +
                             static_cast<size_t>(MP_MAX_KERNEL_HEIGHT + kx)];
}

// The luminance of a 0..1 colour as a table index trunc(lum * 65535), clamped.
inline int lumIndex(const MP_LumWeights& lw, MP_RGB c) { return MP_UnitIndex(c.g * lw.g + c.r * lw.r + c.b * lw.b); }

// Rows of the clipped window that reads every row: -y when y < r, else -r; h - 1 - y when y + r >= h - 1.
inline void clippedRows(int y, int r, int height, int& first, int& last) {
    // With height 100 and r = 5, row 2 gives -2..5 and row 97 gives -5..2, so y + ky stays within
    // 0..99.
    first = y < r ? -y : -r;
    last = y + r >= height - 1 ? height - 1 - y : r;
}
// The same clipping for columns, but lx is the half-width of the disc at this row and not the
// radius.
inline void clippedColumns(int x, int lx, int width, int& first, int& last) {
    first = x < lx ? -x : -lx;
    last = x + lx >= width - 1 ? width - 1 - x : lx;
}

// Calls fn(ky, kx, sy, sx) over the window of pixel (x, y) that reads every `step`-th row and column, rows
// from -y (or -r) and columns from -x (or -lx), the columns wrapped in panorama mode.
template <class Fn>
MP_ROW_INLINE void visitClipped(const MP_Neighbourhood& nb, int x, int y, int step, Fn&& fn) {
    int ky0, ky1;
    clippedRows(y, nb.radius, nb.height, ky0, ky1);
    // Stepping starts at the clipped edge and not at the centre. With radius 5 and step 2 an
    // interior pixel reads rows -5, -3, -1, 1, 3 and 5, so its own row is left out; near the top
    // edge the pattern shifts with y.
    for (int ky = ky0; ky <= ky1; ky += step) {
        const int lx = nb.half[MP_MAX_KERNEL_HEIGHT + ky];
        const int sy = y + ky;
        if (nb.panorama) {
            // Shifting the pointer by widest lets kx run from -widest without leaving the front of
            // the table, and w[kx] is then the wrapped column. Only columns wrap; rows are clipped
            // in panorama mode too.
            const int32_t* w = nb.wrap + nb.widest + x;
            for (int kx = -lx; kx <= lx; kx += step)
                fn(ky, kx, sy, static_cast<int>(w[kx]));
        } else {
            int kx0, kx1;
            clippedColumns(x, lx, nb.width, kx0, kx1);
            for (int kx = kx0; kx <= kx1; kx += step)
                fn(ky, kx, sy, x + kx);
        }
    }
}

// The index is computed in size_t, so the product of row and width cannot overflow an int on large
// images.
inline const uint16_t* pixelAt(const KernelJobRecord& job, int x, int y) {
    return job.src + (static_cast<size_t>(y) * static_cast<size_t>(job.width) + static_cast<size_t>(x)) * 3;
}

// Full or fast rows of an effect: effect(x, y, source pixel, &e) returns false when the pixel keeps its source.
template <bool Full, class EffectFn>
void runRows(const TaskFuncParams& t, int layerSlot, EffectFn&& effect) {
    // layerSlot holds method and opacity, and the slot after it holds the masks. With Full false
    // neither is read and the effect is written as it is.
    const KernelJobRecord& job = jobOf(t);
    MP_FinishState f{};
    if (Full)
        f = MP_FinishBegin(t.params, job.width, job.height, layerSlot, layerSlot + 1);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* srow = MP_SrcRow(job, y);
        uint16_t* drow = MP_DstRow(job, y);
        for (int x = 0; x < job.width; ++x) {
            const uint16_t* s = srow + 3 * static_cast<size_t>(x);
            uint16_t* d = drow + 3 * static_cast<size_t>(x);
            const float w = Full ? MP_FinishWeight(f, x, y) : 1.0f;
            // Written as a negation so that a weight that is not a number also keeps the source.
            // The pixel still has to be written, because in three of the kernels d lies in a
            // scratch image that is later copied whole.
            if (!(w > 0.0f)) {
                MP_FinishSourcePixel(s, d);
                continue;
            }
            MP_RGB e;
            if (!effect(x, y, s, e)) {
                MP_FinishSourcePixel(s, d);
                continue;
            }
            if (Full)
                MP_FinishPixel(f, s, e, w, d);
            else
                MP_WritePixelClamped(e, d);
        }
    }
}

// --- LocalWhitebalance ------------------------------------------------------------------------------------

struct LocalWhitebalanceEffect {
    // job must stay declared before nb: members are initialised in declaration order, and nb is
    // looked up through job. Both are references, so the effect must not outlive the run.
    const KernelJobRecord& job;
    const MP_Neighbourhood& nb;
    MP_LumWeights lw;
    float s;
    explicit LocalWhitebalanceEffect(const TaskFuncParams& t)
        : job(jobOf(t)), nb(windowOf(job)), lw(MP_ReadLumWeights(t.params)), s(job.fval[kStrength]) {}
    // Averages the surroundings with weights for closeness and similar luminance, squares the
    // mean, scales its largest channel to 1 and lowers the channels that dominate it. A mean of
    // 0.6, 0.3, 0.3 becomes 0.36, 0.09, 0.09 and then 1, 0.25, 0.25, so avg is about 1.5. At s =
    // 0.45 red is multiplied by 0.5 x 0.5 x 0.45 + 0.55 = 0.66 and the others by about 1.25.
    bool operator()(int x, int y, const uint16_t* px, MP_RGB& e) const {
        const MP_RGB c0 = MP_ReadPixel(px);
        const int lum0 = lumIndex(lw, c0);
        const uint16_t* plane = job.lumPlane;
        const float* A = MP_WorkTableA;
        const float* C = MP_WorkTableC;
        const size_t w = static_cast<size_t>(job.width);
        float sr = 0.0f, sg = 0.0f, sb = 0.0f, sw = 0.0f;
        nb.visit(x, y, [&](int ky, int kx, int sy, int sx) {
            const size_t i = static_cast<size_t>(sy) * w + static_cast<size_t>(sx);
            // Both luminances are 16-bit values, so the difference stays within 0..65535 and
            // indexes the table directly.
            const int d = std::abs(lum0 - static_cast<int>(plane[i]));
            const float weight = C[d] * weightAt(kx, ky);
            const uint16_t* q = job.src + i * 3;
            sr += q[0] * weight;
            sg += q[1] * weight;
            sb += q[2] * weight;
            sw += weight;
        });
        // A window without a sample (an image narrower than the sample step) keeps the pixel.
        if (!(sw > 0.0f))
            return false;
        // The sums hold 16-bit sample values, so one factor both divides by the total weight and
        // brings the mean to 0..1 for the table index.
        const float q = MP_INV65535 / sw;
        float a[3] = {A[MP_UnitIndex(sr * q)], A[MP_UnitIndex(sg * q)], A[MP_UnitIndex(sb * q)]};
        float mx = a[0];
        if (a[1] > mx)
            mx = a[1];
        if (a[2] > mx)
            mx = a[2];
        // A black mean leaves all three at 0; avg is then 1 and each gain becomes s + (1 - s) = 1,
        // so the pixel keeps its colour.
        if (mx > 0.0f) {
            const float inv = 1.0f / mx;
            a[0] *= inv;
            a[1] *= inv;
            a[2] *= inv;
        }
        const float avg = (a[0] + a[1] + a[2]) * 0.33333f + 1.0f;
        // The gain mixes the squared distance from avg with 1 by the strength s. For a neutral
        // mean (1, 1, 1) the distance is 0.99999, so grey surroundings leave the pixel practically
        // unchanged.
        auto chan = [&](float ac, float c) {
            const float d = avg - ac;
            return (d * d * s + (1.0f - s)) * c;
        };
        e = {chan(a[0], c0.r), chan(a[1], c0.g), chan(a[2], c0.b)};
        return true;
    }
};

// --- ChromaticAberration ----------------------------------------------------------------------------------

struct ChromaticAberrationEffect {
    const KernelJobRecord& job;
    const MP_Neighbourhood& nb;
    float power;
    explicit ChromaticAberrationEffect(const TaskFuncParams& t)
        : job(jobOf(t)), nb(windowOf(job)), power(job.fval[kStrength]) {}
    // Fades the pixel towards its own luminance according to how much the colours around it differ
    // from its own. The difference is weighted by distance and luminance similarity, so neighbours
    // of like brightness but other colour count most.
    bool operator()(int x, int y, const uint16_t* px, MP_RGB& e) const {
        const MP_RGB c0 = MP_ReadPixel(px);
        const int r0 = static_cast<int>(c0.r * 65535.0f);
        const int g0 = static_cast<int>(c0.g * 65535.0f);
        const int b0 = static_cast<int>(c0.b * 65535.0f);
        const uint16_t* plane = job.lumPlane;
        const size_t w = static_cast<size_t>(job.width);
        const int lum0 = plane[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
        const float* A = MP_WorkTableA;
        float sw = 0.0f, sd = 0.0f;
        visitClipped(nb, x, y, 1, [&](int ky, int kx, int sy, int sx) {
            const size_t i = static_cast<size_t>(sy) * w + static_cast<size_t>(sx);
            const float weight = A[std::abs(lum0 - static_cast<int>(plane[i]))] * weightAt(kx, ky);
            const uint16_t* q = job.src + i * 3;
            // The sum of the three channel differences reaches at most 196605, which the factor
            // applied after the loop brings to about 1.
            const int diff = std::abs(r0 - q[0]) + std::abs(g0 - q[1]) + std::abs(b0 - q[2]);
            sw += weight;
            sd += static_cast<float>(diff) * weight;
        });
        // Average differences up to 0.02 have no effect. Above that the power sets the slope: an
        // average of 0.05 at power 10 gives (0.05 - 0.02) x 10 = 0.3, so the pixel moves 30
        // percent of the way to grey.
        float t = sw > 0.0f ? (sd * 5.0858321e-06f / sw - 0.02f) * power : 0.0f;
        t = MP_Clamp01(t);
        const float l = static_cast<float>(lum0) * t * MP_INV65535;
        const float k = 1.0f - t;
        e = {c0.r * k + l, c0.g * k + l, c0.b * k + l};
        return true;
    }
};

// --- ComicPaint -------------------------------------------------------------------------------------------

struct ComicPaintEffect {
    const KernelJobRecord& job;
    const MP_Neighbourhood& nb;
    MP_LumWeights lw;
    // Integer luminance weights for the samples: this effect has no luminance plane and works out
    // each neighbour's luminance while it visits the window.
    int32_t wr, wg, wb;
    float solar, step;
    MP_RGB line;
    explicit ComicPaintEffect(const TaskFuncParams& t)
        : job(jobOf(t)), nb(windowOf(job)), lw(MP_ReadLumWeights(t.params)), wr(MP_LumWeight14(lw.r)),
          wg(MP_LumWeight14(lw.g)), wb(MP_LumWeight14(lw.b)), solar(job.fval[kSolar]), step(job.fval[kPosterise]),
          line{job.fval[kLine], job.fval[kLine + 1], job.fval[kLine + 2]} {}
    // Takes the colour from the mean of the window and its brightness from the pixel's folded
    // luminance, blends in the line colour where the luminance varies, and scales the result to a
    // posterised luminance.
    bool operator()(int x, int y, const uint16_t* px, MP_RGB& e) const {
        const MP_RGB c0 = MP_ReadPixel(px);
        const float lumf = c0.g * lw.g + c0.r * lw.r + c0.b * lw.b;
        const int lum0 = MP_UnitIndex(lumf);
        const float* A = MP_WorkTableA;
        float sl = 0.0f;
        int64_t n = 0;
        // The sums need 64 bits: a disc of radius 500 read at every second row and column has
        // about 196,000 samples, and at 65535 each they would overflow 32 bits.
        uint64_t sr = 0, sg = 0, sb = 0;
        visitClipped(nb, x, y, 2, [&](int, int, int sy, int sx) {
            const uint16_t* q = pixelAt(job, sx, sy);
            const int lum1 = MP_LumPlaneValue(wr, wg, wb, q[0], q[1], q[2]);
            // The table raises the difference to a small power, so slight differences already
            // count strongly: at exponent 0.181 a difference of 0.01 gives about 0.43.
            sl += A[std::abs(lum0 - lum1)];
            ++n;
            sr += q[0];
            sg += q[1];
            sb += q[2];
        });
        float edge = 0.0f;
        float mean[3] = {0.0f, 0.0f, 0.0f};
        if (n > 0) {
            edge = sl / static_cast<float>(n);
            const float k = 1.0f / static_cast<float>(n) * MP_INV65535;
            mean[0] = static_cast<float>(sr) * k;
            mean[1] = static_cast<float>(sg) * k;
            mean[2] = static_cast<float>(sb) * k;
        }
        // Folds the multiplied luminance into a triangle wave between 0 and 1. At solar = 3 a
        // luminance of 0.5 gives 1.5 and folds to 0.5, while 0.8 gives 2.4, wraps to 0.4 and stays
        // there. At solar = 1 the luminance passes through.
        float sol = std::fmod(lumf * solar, 2.0f);
        if (sol > 1.0f)
            sol = 1.0f - (sol - 1.0f);
        if (sol > 0.0f && lumf > 0.0f) {
            MP_Normalize3(mean);
            float mx = mean[0];
            if (mean[1] > mx)
                mx = mean[1];
            if (mean[2] > mx)
                mx = mean[2];
            // One factor for two scalings: largest channel to 1, then to sol. A mean in the ratio
            // 1 : 0.5 : 0.25 with sol = 0.6 becomes 0.6, 0.3, 0.15.
            const float k = 1.0f / mx * sol;
            mean[0] *= k;
            mean[1] *= k;
            mean[2] *= k;
        }
        // An average up to 0.5 draws no line; above it the fourth root makes the line rise
        // steeply. An edge of 0.55 gives 0.1, a root of 0.56 and v = 0.19, so the line colour
        // already takes about 81 percent.
        float g = (edge - 0.5f) * 2.0f;
        g = g < 0.0f ? 0.0f : std::sqrt(std::sqrt(g));
        const float v = (1.0f - g) * (1.0f - g);
        // Turns the natural logarithm into log2(1 + mean), which keeps 0 and 1 in place and lifts
        // the middle: 0.5 becomes about 0.585.
        const float inv2 = 1.0f / std::log(2.0f);
        const float lineK = 1.0f - v;
        // Rounds the luminance down to a multiple of step and expresses that as a gain. Luminance
        // 0.5 with step 0.2 gives 0.4 / 0.5 = 0.8. A luminance below one step gives 0, which turns
        // the line colour black as well; the 0.001 only avoids dividing by zero.
        const float gain = (lumf - std::fmod(lumf, step)) / (lumf <= 0.0f ? 0.001f : lumf);
        e = {(std::log(mean[0] + 1.0f) * inv2 * v + line.r * lineK) * gain,
             (std::log(mean[1] + 1.0f) * inv2 * v + line.g * lineK) * gain,
             (std::log(mean[2] + 1.0f) * inv2 * v + line.b * lineK) * gain};
        (void)x;
        (void)y;
        return true;
    }
};

// --- PencilPaint ------------------------------------------------------------------------------------------

struct PencilPaintEffect {
    const KernelJobRecord& job;
    const MP_Neighbourhood& nb;
    MP_LumWeights lw;
    explicit PencilPaintEffect(const TaskFuncParams& t)
        : job(jobOf(t)), nb(windowOf(job)), lw(MP_ReadLumWeights(t.params)) {}
    // Blends the pixel with paper white by the tone curve L and darkens that white where the
    // luminance varies (K). For a channel of 0.3 with L = 0.8 and K = 0.5 the result is 0.2 x 0.3
    // + 0.8 x 0.5 = 0.46.
    bool operator()(int x, int y, const uint16_t* px, MP_RGB& e) const {
        const MP_RGB c0 = MP_ReadPixel(px);
        const int lum0 = lumIndex(lw, c0);
        const uint16_t* plane = job.lumPlane;
        const size_t w = static_cast<size_t>(job.width);
        const float* A = MP_WorkTableA;
        float s = 0.0f;
        int64_t n = 0;
        visitClipped(nb, x, y, 1, [&](int, int, int sy, int sx) {
            s += A[std::abs(lum0 - static_cast<int>(plane[static_cast<size_t>(sy) * w + static_cast<size_t>(sx)]))];
            ++n;
        });
        // Maps an average of 0.4..1 to about 0..1, so weak texture below 0.4 draws no stroke; an
        // average of 0.7 gives 0.5.
        const float J = (n > 0 ? s / static_cast<float>(n) - 0.4f : -0.4f) * 1.66666f;
        // Negative values are settled before the lookup, because the table covers 0..1 only.
        const float K = J < 0.0f ? 0.0f : MP_WorkTableC[MP_ModIndex(J * 65535.0f)];
        const float L = MP_WorkTableB[lum0 & 0xFFFF];
        const float k = 1.0f - L, white = L * (1.0f - K);
        e = {k * c0.r + white, k * c0.g + white, k * c0.b + white};
        return true;
    }
};

// --- dispatcher steps -------------------------------------------------------------------------------------

void setCommonJob(int width, int height, const uint16_t* src, uint16_t* dst, Params* params, int layerSlot) {
    // Leaves radius, step, fval, aux and lumPlane alone, so a dispatcher may fill those before or
    // after this call. dst is where the rows write, which for three kernels is the scratch image.
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[layerSlot][0]);
    KernelJob.opacity = MP_LayerOpacity(params, layerSlot);
}

// The template points at KernelJob and does not copy it, so fields set after this call still reach
// the tasks, provided they are set before the tasks run.
TaskFuncParams taskTemplate(Params* params) {
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    return tmpl;
}

// The disc radius of the runner's margin rule for a kernel whose margin is trunc(p * factor * psf): the margin
// times the quality multiplier, limited to 1..500.
int marginDisc(float slider, float factor, const Params* params) {
    // Truncates twice, before and after the quality multiplier, so it can differ from
    // MP_DrawingRadius, which truncates once: a product of 9.75 with multiplier 2 gives 9 and then
    // 18 here, but 19 there.
    const int margin = MP_TruncToInt(MP_SlotValue(slider) * factor * params->previewscalingfactor);
    const int disc = MP_TruncToInt(static_cast<float>(margin) * params->unit_kernel_multiplier);
    return std::min(std::max(disc, 1), MP_MAX_KERNEL_HEIGHT);
}

// The abort flag is tested as well as the runner's result, so output is used only when neither
// reports an interruption.
bool finished(bool complete) { return complete && !MP_UI_GetAbort(); }

} // namespace

// --- derived values ---------------------------------------------------------------------------------------

int MP_DrawingRadius(float slider, float maxRadius, const Params* params) {
    // The lower limit of 1 also keeps the divisor r * r in the ChromaticAberration weight scale
    // from being zero.
    const float v = MP_SlotValue(slider) * maxRadius * params->previewscalingfactor * params->unit_kernel_multiplier;
    const int r = MP_TruncToInt(v);
    return std::min(std::max(r, 1), MP_MAX_KERNEL_HEIGHT);
}

// No slider takes part: the radius is 25 pixels times the preview scale and the quality
// multiplier, and at least 2.
int MP_PencilPaintRadius(const Params* params) {
    const int r = MP_TruncToInt(params->previewscalingfactor * 25.0f * params->unit_kernel_multiplier);
    return std::min(std::max(r, 2), MP_MAX_KERNEL_HEIGHT);
}

// --- table tasks ------------------------------------------------------------------------------------------

void MP_calcLocalWhitebalanceTables(TaskFuncParams t) {
    // In the table tasks firstRow and endRow are ranges of table entries and not image rows. Each
    // entry depends on its own index alone, so the ranges can be filled in any order.
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = std::pow(x, 2.0f);
        // The offset keeps entry 0 finite: equal luminance weighs 1000, and the largest difference
        // weighs about 1.
        MP_WorkTableC[i] = 1.0f / (x + 0.001f);
    }
}

void MP_calcChromaticAberrationTable(TaskFuncParams t) {
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = 1.0f / (static_cast<float>(i) * MP_INV65535 + 0.05f);
}

void MP_calcComicPaintTable(TaskFuncParams t) {
    // Read from KernelJob, so the dispatcher must store the exponent before it starts this task.
    const float e = jobOf(t).fval[kStrength] + 0.001f;
    for (int i = t.firstRow; i < t.endRow; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * MP_INV65535, e);
}

void MP_calcPencilPaintTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    // Both exponents come from KernelJob and must be stored before this task runs.
    const float e = job.fval[kStrength] + 0.001f;
    const float hard = job.fval[kHardness];
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const float x = static_cast<float>(i) * MP_INV65535;
        MP_WorkTableA[i] = std::pow(x, e);
        MP_WorkTableC[i] = std::pow(x, hard);
    }
    // The slot holds the curve as six pairs, while the spline call takes the six first values and
    // then the six second ones, hence the even entries before the odd.
    const float* c = t.params->p[2];
    float v[12];
    for (int k = 0; k < 12; ++k)
        v[k] = MP_SlotValue(c[k]);
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableB, v[0], v[2], v[4], v[6], v[8], v[10], v[1], v[3], v[5],
                        v[7], v[9], v[11]);
}

// --- row tasks --------------------------------------------------------------------------------------------

void MP_calcLocalWhitebalanceRowsFull(TaskFuncParams t) { runRows<true>(t, 2, LocalWhitebalanceEffect(t)); }
void MP_calcLocalWhitebalanceRowsFast(TaskFuncParams t) { runRows<false>(t, 2, LocalWhitebalanceEffect(t)); }
void MP_calcChromaticAberrationRowsFull(TaskFuncParams t) { runRows<true>(t, 2, ChromaticAberrationEffect(t)); }
void MP_calcChromaticAberrationRowsFast(TaskFuncParams t) { runRows<false>(t, 2, ChromaticAberrationEffect(t)); }
// ComicPaint has no fast variant, so its finishing stage runs even when layer, opacity and masks
// are neutral.
void MP_calcComicPaintRows(TaskFuncParams t) { runRows<true>(t, 5, ComicPaintEffect(t)); }
void MP_calcPencilPaintRowsFull(TaskFuncParams t) { runRows<true>(t, 3, PencilPaintEffect(t)); }
void MP_calcPencilPaintRowsFast(TaskFuncParams t) { runRows<false>(t, 3, PencilPaintEffect(t)); }

// --- dispatchers ------------------------------------------------------------------------------------------

int MP_calcPixelLocalWhitebalance(int width, int height, uint16_t* src, uint16_t* dst, int, int dstBpp,
                                  Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    const MP_RadiusStep rs = MP_calcLoopstep(MP_SlotValue(params->p[0][0]), 500.0f, params);
    const int r = rs.radius;
    const float sW = 65535.0f / static_cast<float>(2 * r * r);
    const size_t image = MP_NoiseImageBytes(width, height, static_cast<size_t>(dstBpp > 0 ? dstBpp : 6));
    // The result goes to scratch because later rows still read their neighbours from src; writing
    // straight to dst would feed them changed pixels if both are the same image.
    uint8_t* scratch = MP_NoiseScratch(image);
    if (!scratch)
        return -1;
    // The scratch buffer is taken by the result here, so the plane has an allocation of its own
    // that must be freed on every way out from this point.
    auto* plane = static_cast<uint16_t*>(MP_NoiseAlloc(MP_NoiseImageBytes(width, height, 2)));
    if (!plane)
        return -1;
    MP_Neighbourhood nb;
    if (MP_PrepareGeometrySets(width, height, 3, params) < 0 ||
        nb.prepare(width, height, r, rs.step, MP_UI_GetPanoramaMode() != 0, params) != 0) {
        std::free(plane);
        return -1;
    }
    TaskFuncParams tmpl = taskTemplate(params);
    bool complete = MP_RunLumPlane(width, height, src, plane, params);
    complete = complete && MP_RunGaussWeightTable(nb.radius, sW, nb.widest);
    // This table task reads no KernelJob field, so it may run before the job is filled below.
    complete = complete && MP_RunTableTasks(MP_calcLocalWhitebalanceTables, tmpl);
    if (finished(complete)) {
        setCommonJob(width, height, src, reinterpret_cast<uint16_t*>(scratch), params, 2);
        KernelJob.radius = nb.radius;
        KernelJob.step = nb.step;
        KernelJob.weightScale = sW;
        KernelJob.lumPlane = plane;
        KernelJob.fval[kStrength] = MP_SlotValue(params->p[1][0]) * 0.45f;
        // The address of a local object: it is cleared again after the run so that KernelJob does
        // not keep a pointer to a window that no longer exists.
        KernelJob.aux[kWindow] = &nb;
        const bool full = MP_NeedsFullRowTask(params, 2);
        complete = MP_RunRowBatches(full ? MP_calcLocalWhitebalanceRowsFull : MP_calcLocalWhitebalanceRowsFast, tmpl,
                                    height, MP_CADENCE_EVERY);
        KernelJob.aux[kWindow] = nullptr;
        // Copying only after a finished run leaves the destination with its former content when
        // the run is aborted; the return value is 0 in that case too.
        if (finished(complete))
            std::memcpy(dst, scratch, image);
    }
    // Reached on the aborted path as well. The shared job lets go of the plane before the memory
    // is freed.
    KernelJob.lumPlane = nullptr;
    std::free(plane);
    return 0;
}

int MP_calcPixelChromaticAberration(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    const int r = MP_DrawingRadius(params->p[0][0], 50.0f, params);
    const float sW = 65535.0f / static_cast<float>(r * r);
    const size_t pixels = MP_NoiseImageBytes(width, height, 1);
    // Eight bytes for each pixel: two for the luminance plane and six for the RGB result behind
    // it. For 5000 pixels the plane takes bytes 0..9999 and the result 10000..39999.
    uint8_t* scratch = MP_NoiseScratch(pixels * 8);
    if (!scratch)
        return -1;
    auto* plane = reinterpret_cast<uint16_t*>(scratch);
    auto* result = reinterpret_cast<uint16_t*>(scratch + pixels * 2);
    MP_Neighbourhood nb;
    // The disc passed last follows the twice-truncated margin rule, so it can differ slightly from
    // r, which sets the weight scale.
    if (MP_PrepareGeometrySets(width, height, 3, params) < 0 ||
        nb.prepare(width, height, r, 1, MP_UI_GetPanoramaMode() != 0, params, marginDisc(params->p[0][0], 50.0f, params)) !=
            0)
        return -1;
    TaskFuncParams tmpl = taskTemplate(params);
    bool complete = MP_RunLumPlane(width, height, src, plane, params);
    complete = complete && MP_RunGaussWeightTable(nb.radius, sW, nb.widest);
    complete = complete && MP_RunTableTasks(MP_calcChromaticAberrationTable, tmpl);
    // Nothing needs undoing here: the plane lies in the scratch buffer, and this function has not
    // yet put any pointer into KernelJob.
    if (!finished(complete))
        return 0;
    setCommonJob(width, height, src, result, params, 2);
    KernelJob.radius = nb.radius;
    KernelJob.step = 1;
    KernelJob.weightScale = sW;
    KernelJob.lumPlane = plane;
    KernelJob.fval[kStrength] = MP_SlotValue(params->p[1][0]) * 20.0f;
    KernelJob.aux[kWindow] = &nb;
    const bool full = MP_NeedsFullRowTask(params, 2);
    complete = MP_RunRowBatches(full ? MP_calcChromaticAberrationRowsFull : MP_calcChromaticAberrationRowsFast, tmpl,
                                height, MP_CADENCE_EVERY);
    KernelJob.aux[kWindow] = nullptr;
    KernelJob.lumPlane = nullptr;
    if (finished(complete))
        std::memcpy(dst, result, pixels * 6);
    return 0;
}

int MP_calcPixelComicPaint(int width, int height, uint16_t* src, uint16_t* dst, int, int dstBpp, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    const int r = MP_DrawingRadius(params->p[0][0], 50.0f, params);
    const size_t image = MP_NoiseImageBytes(width, height, static_cast<size_t>(dstBpp > 0 ? dstBpp : 6));
    uint8_t* scratch = MP_NoiseScratch(image);
    if (!scratch)
        return -1;
    MP_Neighbourhood nb;
    if (MP_PrepareGeometrySets(width, height, 6, params) < 0 ||
        nb.prepare(width, height, r, 1, MP_UI_GetPanoramaMode() != 0, params, marginDisc(params->p[0][0], 50.0f, params)) !=
            0)
        return -1;
    setCommonJob(width, height, src, reinterpret_cast<uint16_t*>(scratch), params, 5);
    KernelJob.radius = nb.radius;
    // The effect passes its own literal 2 to visitClipped and does not read this field, so a
    // change of step has to be made in both places.
    KernelJob.step = 2;
    // The slider takes this from 0.18 down to 0.10. A smaller exponent lifts small differences
    // further, so a higher setting draws more lines.
    KernelJob.fval[kStrength] = 1.0f - (MP_SlotUnit(params->p[1][0]) * 0.08f + 0.82f);
    KernelJob.fval[kSolar] = MP_SlotValue(params->p[2][0]) * 2.0f + 1.0f;
    // Runs from 0.302 at slider 0 down to 0.005 at slider 1. The added 0.005 keeps the step above
    // zero, which the fmod in the effect needs.
    KernelJob.fval[kPosterise] = (0.3f - MP_SlotUnit(params->p[3][0]) * 0.3f) * 0.99f + 0.005f;
    // The line colour sits in entries 2 to 4 of the layer slot's predecessor, slot 4.
    for (int c = 0; c < 3; ++c)
        KernelJob.fval[kLine + c] = MP_SlotUnit(params->p[4][2 + c]);
    TaskFuncParams tmpl = taskTemplate(params);
    // Must follow the fval assignments, because the table is built from the exponent stored there.
    if (!finished(MP_RunTableTasks(MP_calcComicPaintTable, tmpl)))
        return 0;
    KernelJob.aux[kWindow] = &nb;
    const bool complete = MP_RunRowBatches(MP_calcComicPaintRows, tmpl, height, MP_CADENCE_EVERY);
    KernelJob.aux[kWindow] = nullptr;
    if (finished(complete))
        std::memcpy(dst, scratch, image);
    return 0;
}

int MP_calcPixelPencilPaint(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    const int r = MP_PencilPaintRadius(params);
    // Scratch holds only the luminance plane. The effect reads neighbours from that plane and from
    // src just the pixel it is replacing, so the rows can write straight into dst even when both
    // are the same image.
    uint8_t* scratch = MP_NoiseScratch(MP_NoiseImageBytes(width, height, 2));
    if (!scratch)
        return -1;
    auto* plane = reinterpret_cast<uint16_t*>(scratch);
    // The disc of the margin rule (25 pixels times the scale) never holds fewer rows than the radius of 2.
    const int disc = std::max(marginDisc(1.0f, 25.0f, params), r);
    MP_Neighbourhood nb;
    if (MP_PrepareGeometrySets(width, height, 4, params) < 0 ||
        nb.prepare(width, height, r, 1, MP_UI_GetPanoramaMode() != 0, params, disc) != 0)
        return -1;
    // Stored ahead of the table run, which reads both values. The edge exponent goes from 0.26
    // down to 0.10 as the slider rises.
    KernelJob.fval[kStrength] = 1.0f - (MP_SlotUnit(params->p[0][0]) * 0.16f + 0.74f);
    // Runs from 0.9 at slider 0 to 0.4 at slider 1. The smaller exponent darkens faint strokes: an
    // edge value of 0.5 becomes about 0.54 at the low end and 0.76 at the high end.
    KernelJob.fval[kHardness] = (1.0f - MP_SlotUnit(params->p[1][0])) * 0.5f + 0.4f;
    TaskFuncParams tmpl = taskTemplate(params);
    bool complete = MP_RunLumPlane(width, height, src, plane, params);
    complete = complete && MP_RunTableTasks(MP_calcPencilPaintTables, tmpl);
    if (!finished(complete))
        return 0;
    setCommonJob(width, height, src, dst, params, 3);
    KernelJob.radius = nb.radius;
    KernelJob.step = 1;
    KernelJob.lumPlane = plane;
    KernelJob.aux[kWindow] = &nb;
    const bool full = MP_NeedsFullRowTask(params, 3);
    // No copy follows, so the result of the run is not needed. After an abort dst holds whatever
    // rows were already written.
    MP_RunRowBatches(full ? MP_calcPencilPaintRowsFull : MP_calcPencilPaintRowsFast, tmpl, height, MP_CADENCE_EVERY);
    KernelJob.aux[kWindow] = nullptr;
    KernelJob.lumPlane = nullptr;
    return 0;
}
