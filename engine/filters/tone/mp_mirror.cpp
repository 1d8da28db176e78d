#include "mp_mirror.h"

#include "../../mp_tasks.h"

#include <cstring>

// Both mirrors assemble the result in the scratch buffer and copy it at the end, so the source and the
// destination may be the same image. The copy is skipped when an abort kept rows from being written:
// the destination then keeps its previous content instead of receiving stale scratch rows.

namespace {
constexpr int kBpp = 6; // engine image: three 16-bit channels

int runMirror(MP_TaskFunc rows, int width, int height, uint16_t* src, uint16_t* dst, Params* params) {
    const size_t bytes = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) * kBpp;
    if (bytes == 0)
        return 0;
    uint8_t* scratch = MP_GetScratchBuffer(bytes);
    if (!scratch)
        return -1;
    KernelJob.width = width;
    KernelJob.height = height;
    KernelJob.src = src;
    KernelJob.scratch = scratch;
    KernelJob.params = params;
    KernelTaskTemplate.params = params;
    KernelTaskTemplate.job = &KernelJob;
    const bool complete = MP_RunRowBatches(rows, KernelTaskTemplate, height, 8);
    if (complete)
        std::memcpy(dst, scratch, bytes);
    return 0;
}
} // namespace

void MP_calcYFlipRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const size_t rowBytes = static_cast<size_t>(job->width) * kBpp;
    const auto* src = reinterpret_cast<const uint8_t*>(job->src);
    for (int y = t.firstRow; y < t.endRow; ++y)
        std::memcpy(job->scratch + static_cast<size_t>(y) * rowBytes,
                    src + static_cast<size_t>(job->height - 1 - y) * rowBytes, rowBytes);
}

void MP_calcXFlipRows(TaskFuncParams t) {
    const auto* job = static_cast<const KernelJobRecord*>(t.job);
    const int w = job->width;
    const size_t rowValues = static_cast<size_t>(w) * 3;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* __restrict in = job->src + static_cast<size_t>(y) * rowValues;
        uint16_t* __restrict out = reinterpret_cast<uint16_t*>(job->scratch) + static_cast<size_t>(y) * rowValues;
        const uint16_t* last = in + rowValues - 3;
        for (int x = 0; x < w; ++x) {
            const uint16_t* p = last - 3 * static_cast<size_t>(x);
            out[3 * static_cast<size_t>(x) + 0] = p[0];
            out[3 * static_cast<size_t>(x) + 1] = p[1];
            out[3 * static_cast<size_t>(x) + 2] = p[2];
        }
    }
}

int MP_calcPixelYFlip(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runMirror(MP_calcYFlipRows, width, height, src, dst, params);
}

int MP_calcPixelXFlip(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runMirror(MP_calcXFlipRows, width, height, src, dst, params);
}
