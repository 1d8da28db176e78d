// The non-local-means kernels: DeNoiseHD and HDSharpen compare R, G and B each on its own, DeNoiseLumHD and
// HDLumSharpen compare luminance and give one weight to a candidate's three channels. All tasks read a float
// copy of the source in the scratch buffer, so the kernels run in place: R, G, B side by side, and for the
// luminance pair a luminance plane after them.
#include "mp_denoise_hd_blocks.h"
#include "../mp_slot.h"

// Each of the four entry points at the end calls runHD, which turns the sliders into settings and
// fills the job record. It then runs three stages in a fixed order: the work tables, the float
// copy, the kernel tasks. The kernels look up candidate weights in work table A by distance and
// the effect's strength in table B by luminance, so both tables and the copy must be complete
// before a kernel task starts.
std::atomic<bool> MP_HDForceGeneral{false};

namespace {
// Both tables share the quality index: index 4 gives patch radius 2 and search radius 5. Entries
// must stay within 3 here and kMaxSearch below, since context() cuts larger radii down.
constexpr int kQKernel[10] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 3};
constexpr int kQSearch[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Returns -1 when the scratch buffer or the geometry sets fail. An empty image and an abort both
// return 0, like a finished run.
int runHD(bool lum, int effect, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    if (width <= 0 || height <= 0)
        return 0;
    const MP_HDSettings s = MP_calcHDSettings(params, lum ? 0.09f : 0.27f);
    // Four floats a pixel with the luminance plane, three without.
    float* copy = reinterpret_cast<float*>(MP_NoiseScratch(MP_NoiseImageBytes(width, height, lum ? 16 : 12)));
    if (!copy)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 4, params) < 0)
        return -1;
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.dst = dst;
    KernelJob.params = params;
    KernelJob.fval[kH] = s.h;
    KernelJob.ival[kPatchK] = s.K;
    KernelJob.ival[kSearchL] = s.L;
    KernelJob.aux[kCopy] = copy;
    KernelJob.layerMethod = MP_LayerMethodId(params->p[3][0]);
    KernelJob.opacity = MP_LayerOpacity(params, 3);
    TaskFuncParams tmpl = KernelTaskTemplate;
    tmpl.params = params;
    tmpl.job = &KernelJob;
    bool complete = MP_RunTableTasks(MP_calcHDTables, tmpl);
    complete = MP_RunSlices(lum ? MP_calcFloatRGBLRows : MP_calcFloatRGBRows, tmpl, height) && complete;
    // Leaving here keeps the kernels from reading a partly filled table or copy; dst is still
    // unwritten.
    if (!complete || MP_UI_GetAbort())
        return 0;
    // The weights fall to 0 with the distance: the blocks read no entry past the first of the last run of zeros.
    int zeroFrom = 65536;
    while (zeroFrom > 0 && MP_WorkTableA[zeroFrom - 1] == 0.0f && !std::signbit(MP_WorkTableA[zeroFrom - 1]))
        --zeroFrom;
    // Without trailing zeros the scan stays at 65536; the cap keeps the index on the table's last
    // entry.
    KernelJob.ival[kZeroFrom] = std::min(zeroFrom, 65535);
    const bool full = MP_NeedsFullRowTask(params, 3);
    if (lum) {
        static const MP_TaskFunc tasks[2][2] = {{MP_calcDeNoiseLumHDColumnsFast, MP_calcDeNoiseLumHDColumnsFull},
                                                {MP_calcHDLumSharpenColumnsFast, MP_calcHDLumSharpenColumnsFull}};
        MP_NoiseRunStrips(tasks[effect != kMean][full], tmpl, width, height);
    } else {
        static const MP_TaskFunc tasks[2][2] = {{MP_calcDeNoiseHDRowsFast, MP_calcDeNoiseHDRowsFull},
                                                {MP_calcHDSharpenRowsFast, MP_calcHDSharpenRowsFull}};
        // The last argument drops at index 5, where a pixel's work jumps from 61 candidates x 13
        // offsets to 85 x 25.
        MP_NoiseRunBatches(tasks[effect != kMean][full], tmpl, height, 16, s.qi >= 5 ? 1 : 4);
    }
    return 0;
}
} // namespace

MP_HDSettings MP_calcHDSettings(const Params* params, float hf) {
    const float s0 = MP_SlotValue(params->p[0][0]);
    const float noise = std::pow(s0, 2.0f);
    // A factor of 0.75 gives g = 0.5 and halves the strength.
    const float g = std::pow(1.0f - params->previewscalingfactor, 0.5f);
    MP_HDSettings s;
    // The small addend keeps 1 / (h * h) finite when the noise slider is 0.
    s.h = (1.0f - g) * (noise * hf) + 0.000001f;
    // The quality slider indexes ten-entry tables; values outside 0..1 (or NaN) are held to its ends.
    const float q = MP_SlotValue(params->p[1][0]) * 9.0f + 0.1f;
    // Slider 0.5 gives q = 4.6 and index 4. NaN fails both comparisons and lands on 0.
    s.qi = q >= 9.0f ? 9 : (q > 0.0f ? static_cast<int>(q) : 0);
    s.K = kQKernel[s.qi];
    s.L = kQSearch[s.qi];
    return s;
}

// Writes out[i], not out[i - first], so tasks fill separate ranges of one table. With h = 0.1,
// entry 6554 (distance 0.1) gets exp(-1), about 0.37.
void MP_FillHDDistanceWeights(float h, int first, int end, float* out) {
    const float k = 1.0f / (h * h);
    for (int i = first; i < end; ++i) {
        const float fi = static_cast<float>(i);
        out[i] = std::exp(-(((fi * MP_INV65535) * fi) * MP_INV65535) * k);
    }
}

// The centre weighs 1, a direct neighbour 0.37, a diagonal one 0.14; callers divide by the sum.
float MP_HDPatchWeight(int kx, int ky) { return std::exp(-static_cast<float>(kx * kx + ky * ky) / 1.0f); }

// Switch it between runs: chromaRows reads the flag once per task, pixel() again for each pixel.
void MP_HDTestForceGeneralPath(bool on) { MP_HDForceGeneral = on; }

// firstRow and endRow count table entries here, not image rows.
void MP_calcHDTables(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    MP_FillHDDistanceWeights(job->fval[kH], t.firstRow, t.endRow, MP_WorkTableA);
    const float* q = t.params->p[2];
    MP_cubicSplineTable(t.firstRow, t.endRow, MP_WorkTableB, q[0], q[2], q[4], q[6], q[8], q[10], q[1], q[3], q[5],
                        q[7], q[9], q[11]);
}

void MP_calcFloatRGBRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    auto* copy = static_cast<float*>(job->aux[kCopy]);
    const size_t w = static_cast<size_t>(job->width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* in = job->src + static_cast<size_t>(y) * w * 3;
        float* out = copy + static_cast<size_t>(y) * w * 3;
        for (size_t i = 0; i < w * 3; ++i)
            out[i] = static_cast<float>(in[i]) * MP_INV65535;
    }
}

void MP_calcFloatRGBLRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    auto* copy = static_cast<float*>(job->aux[kCopy]);
    const Params* p = t.params;
    const size_t w = static_cast<size_t>(job->width);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* in = job->src + static_cast<size_t>(y) * w * 3;
        float* out = copy + static_cast<size_t>(y) * w * 3;
        // The plane's start must match c.plane in context().
        float* lum = copy + static_cast<size_t>(job->height) * w * 3 + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            const float r = static_cast<float>(in[3 * x]) * MP_INV65535;
            const float g = static_cast<float>(in[3 * x + 1]) * MP_INV65535;
            const float b = static_cast<float>(in[3 * x + 2]) * MP_INV65535;
            out[3 * x] = r;
            out[3 * x + 1] = g;
            out[3 * x + 2] = b;
            // Adds the terms in the order writePixel uses, so both luminances round alike.
            lum[x] = p->lumg * g + p->lumr * r + p->lumb * b;
        }
    }
}

namespace {
// The form the processor takes: wide, AVX2 or the baseline compiled here.
void chromaRowsAny(TaskFuncParams t, int effect, bool full) {
    // AVX-512 processors also have AVX2, so the wide form must be asked for first.
    if (MP_RowWide())
        MP_HDChromaRowsWide(t, effect, full);
    else if (MP_RowAvx2())
        MP_HDChromaRowsAvx2(t, effect, full);
    else
        chromaRows<false>(t, effect, full);
}
} // namespace

// Full applies the finish weight, layer method and opacity in writePixel; Fast stores the clamped
// result directly.
void MP_calcDeNoiseHDRowsFull(TaskFuncParams t) { chromaRowsAny(t, kMean, true); }
void MP_calcDeNoiseHDRowsFast(TaskFuncParams t) { chromaRowsAny(t, kMean, false); }
void MP_calcHDSharpenRowsFull(TaskFuncParams t) { chromaRowsAny(t, kSharpen, true); }
void MP_calcHDSharpenRowsFast(TaskFuncParams t) { chromaRowsAny(t, kSharpen, false); }

int MP_calcPixelDeNoiseHD(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runHD(false, kMean, w, h, s, d, p);
}
int MP_calcPixelHDSharpen(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runHD(false, kSharpen, w, h, s, d, p);
}
int MP_calcPixelDeNoiseLumHD(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runHD(true, kMean, w, h, s, d, p);
}
// For a pixel of 0.5 with mean 0.4, plain sharpening gives 0.6; this effect adds a fifth of the
// gain, 0.62.
int MP_calcPixelHDLumSharpen(int w, int h, uint16_t* s, uint16_t* d, int, int, Params* p) {
    return runHD(true, kLumSharpen, w, h, s, d, p);
}
