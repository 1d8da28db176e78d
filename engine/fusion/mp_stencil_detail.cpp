// The detail view of the spot-repair painter: a grey picture whose brightness grows with the local
// luminance gradient, mixed with a little of each pixel's colour and stretched to the full range.
#include "engine/filters/tone/mp_bwpoint.h"
#include "engine/fusion/mp_brush.h"
#include "engine/fusion/mp_stencil.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_tasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The values of one detail-view call, read by its row and table tasks.
struct DetailRecord {
    int width = 0;
    int height = 0;
    const uint16_t* src = nullptr;
    uint16_t* dst = nullptr;
    // Holds one luminance value per pixel, row after row without gaps. The luminance pass fills
    // it, the blur smooths it in place and the detail pass only reads it.
    uint16_t* plane = nullptr;
    float exponent = 0.0f;
    // Share of the grey level in 256ths; the pixel's own colour gets the remaining 256 - blend.
    int blend = 256;
    float* power = nullptr; // 65536 entries, the call's own
};

// Runs fn over 0..n in bands: band b (1..T) ends at min(n, trunc(b * n / T)); empty bands get no task.
void runBands(MP_TaskFunc fn, DetailRecord* job, int n) {
    // The division truncates, yet the last band ends exactly at n, so the bands cover 0..n without
    // gap or overlap. With n = 10 and 4 tasks they end at 2, 5, 7 and 10. The product is formed in
    // 64 bits so that it cannot overflow.
    const int tasks = std::max(1, MP_UI_GetThreadCount());
    int begin = 0;
    for (int b = 1; b <= tasks; ++b) {
        const int end = std::min<int64_t>(n, static_cast<int64_t>(b) * n / tasks);
        if (end > begin) {
            TaskFuncParams t{};
            t.firstRow = begin;
            t.endRow = end;
            t.sliceIndex = b - 1;
            t.sliceCount = tasks;
            t.job = job;
            MP_StartTask(fn, t);
            begin = end;
        }
    }
    // Waiting here keeps the caller's stack record valid while tasks use it, and lets the next
    // pass rely on finished results.
    MP_WaitForAllTasks();
}

std::atomic<bool> g_skipStretch{false};

} // namespace

void MP_StencilTestSkipStretch(bool skip) { g_skipStretch = skip; }

// Weights green double and shifts by 3, not 2, so white gives 262140 >> 3 = 32767. That is the
// largest value the signed 16-bit reads of the detail pass can take.
void MP_StencilLuminanceRows(TaskFuncParams t) {
    auto* job = static_cast<DetailRecord*>(t.job);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* in = job->src + static_cast<size_t>(y) * job->width * 3;
        uint16_t* out = job->plane + static_cast<size_t>(y) * job->width;
        for (int x = 0; x < job->width; ++x)
            out[x] = static_cast<uint16_t>((in[x * 3] + 2 * in[x * 3 + 1] + in[x * 3 + 2]) >> 3);
    }
}

// Tabulates the response curve over 0..65535, sparing the detail pass a power call per pixel. The
// doubled exponent runs from 1.6 at strength 0, which darkens weak gradients, to 0.6 at strength
// 1, which lifts them.
void MP_StencilPowerTableRows(TaskFuncParams t) {
    auto* job = static_cast<DetailRecord*>(t.job);
    const float e2 = 2.0f * job->exponent;
    for (int i = t.firstRow; i < t.endRow; ++i)
        job->power[i] = std::pow(static_cast<float>(i) * (1.0f / 65535.0f), e2) * 65535.0f;
}

// Differences come from the plane alone and each channel is read just before it is overwritten, so
// source and destination may be the same image.
void MP_StencilDetailRows(TaskFuncParams t) {
    auto* job = static_cast<DetailRecord*>(t.job);
    const int w = job->width, h = job->height;
    const int b = job->blend;
    const auto* plane = reinterpret_cast<const int16_t*>(job->plane);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        // Rows and columns beyond the border are clamped to the edge, so border pixels are
        // compared with repeated edge values.
        const int16_t* rows[3] = {plane + static_cast<size_t>(std::max(y - 1, 0)) * w,
                                  plane + static_cast<size_t>(y) * w,
                                  plane + static_cast<size_t>(std::min(y + 1, h - 1)) * w};
        const uint16_t* in = job->src + static_cast<size_t>(y) * w * 3;
        uint16_t* out = job->dst + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            const float c = rows[1][x];
            const int cols[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    if (i == 1 && j == 1)
                        continue;
                    const float d = c - static_cast<float>(rows[j][cols[i]]);
                    sum += d * d * 1.1642243e-10f;
                }
            // Together with the factor above, this yields the root of half the summed squared
            // differences: eight neighbours each 1000 away give 2000, and eight at 32767 give
            // 65534. The cap below keeps the index inside the table.
            const float g = std::sqrt(sum) * 65535.0f;
            const int gi = std::min(65535, static_cast<int>(g));
            const int tv = static_cast<int>(job->power[gi]);
            for (int k = 0; k < 3; ++k)
                out[x * 3 + k] = static_cast<uint16_t>((in[x * 3 + k] * (256 - b) + tv * b) >> 8);
        }
    }
}

void MP_StencilEnhance(float strength, int width, int height, const uint16_t* source, uint16_t* destination) {
    if (!source || !destination || width < 1 || height < 1)
        return;
    // The black and white point below uses the kernel job record, the scratch buffer and the mask buffers.
    MP_RunLock lock;
    auto* plane = static_cast<uint16_t*>(MP_RepairAlloc(static_cast<uint64_t>(width) * height * 2));
    std::unique_ptr<float[]> power(new (std::nothrow) float[65536]);
    if (!plane || !power) {
        // Either allocation may have failed alone; freeing a null plane has no effect.
        std::free(plane);
        return;
    }
    // The slider's range: 0..1 (a value that is not a number counts as 0).
    strength = std::isnan(strength) ? 0.0f : std::max(0.0f, std::min(1.0f, strength));
    DetailRecord job;
    job.width = width;
    job.height = height;
    job.src = source;
    job.dst = destination;
    job.plane = plane;
    job.exponent = 0.8f - 0.5f * strength;
    // Truncation gives 245 at strength 0 and 256 at strength 1.
    job.blend = static_cast<int>((0.96f + 0.04f * strength) * 256.0f);
    job.power = power.get();
    runBands(MP_StencilLuminanceRows, &job, height);
    auto params = std::make_unique<Params>();
    std::memset(params.get(), 0, sizeof(Params));
    params->p[0][0] = 6.0f;
    params->p[1][0] = 2.0f;
    // Smooths the plane before gradients are taken from it, so it must run between the luminance
    // and detail passes.
    MP_BoxBlur16(width, height, plane, plane, 2, 2, params.get());
    runBands(MP_StencilPowerTableRows, &job, 65536);
    runBands(MP_StencilDetailRows, &job, height);
    std::free(plane);
    if (g_skipStretch)
        return;

    // Clears the blur's slot values before the same record is reused for the black and white
    // point.
    std::memset(params.get(), 0, sizeof(Params));
    params->loopstep = MP_UI_GetLoopstep();
    MP_UI_GetLuminanceWeights(&params->lumr, &params->lumg, &params->lumb);
    params->kernel_exponent = MP_UI_GetKernelExp();
    params->previewscalingfactor = 1.0f;
    // Measures the blended result, so it has to follow the detail pass; the stretch then works in
    // place on destination.
    MP_GetMinMaxLuminance(static_cast<float>(width), static_cast<float>(height), destination, &params->lummin,
                          &params->lummax);
    params->p[0][0] = 0.0f;
    params->p[0][1] = 100.0f;
    MP_calcPixelautomaticbwpoint(width, height, destination, destination, 6, 6, params.get());
}
