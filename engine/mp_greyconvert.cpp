#include "mp_greyconvert.h"

#include "mp_row_dispatch.h"
#include "mp_tasks.h"

#include <cmath>

namespace {

// Channel weights of the six filters on the circle: red, yellow, green, cyan, blue, magenta.
const float kFilters[6][3] = {
    {1.0f, 0.1f, 0.1f}, {1.0f, 1.0f, 0.1f}, {0.1f, 1.0f, 0.1f},
    {0.1f, 1.0f, 1.0f}, {0.1f, 0.1f, 1.0f}, {1.0f, 0.1f, 1.0f},
};

} // namespace

void MP_ConvertBWWeights(float position, float strength, float weights[3]) {
    // Positions come from preset files: a negative one must not index before the table, a NaN must not be
    // converted to an integer.
    if (!std::isfinite(position))
        position = 0.0f;
    if (!std::isfinite(strength))
        strength = 0.0f;
    if (position < 0.0f || position >= 6.0f) {
        position = std::fmod(position, 6.0f);
        if (position < 0.0f)
            position += 6.0f;
        if (position >= 6.0f) // a tiny negative remainder plus 6 rounds up to 6
            position = 0.0f;
    }
    const int i = static_cast<int>(position);
    const int i0 = i % 6;
    const int i1 = (i + 1) % 6;
    const float t = position - std::floor(position);
    for (int c = 0; c < 3; ++c)
        weights[c] =
            ((1.0f - t) * kFilters[i0][c] + t * kFilters[i1][c]) * strength + (1.0f - strength) * 0.5f;
}

void MP_ConvertBW(float position, float strength, const uint16_t* src, uint16_t* dst, int width, int height) {
    if (!src || !dst || width < 1 || height < 1)
        return;
    const MP_RunLock lock; // PreviewJob is shared with the operations a kernel runs inside its own run
    MP_ConvertBWWeights(position, strength, PreviewJob.fval);
    PreviewJob.width = width;
    PreviewJob.height = height;
    PreviewJob.src = src;
    PreviewJob.dst = dst;
    TaskFuncParams tmpl = PreviewTaskTemplate;
    tmpl.job = &PreviewJob;
    MP_RunSlices(MP_ConvertBWRows, tmpl, height);
}

namespace {

// One row of n pixels, a piece at a time: the grey values of the piece into a plane, then the plane spread
// over the three channels, two loops that run as vectors over adjacent pixels. Source and destination may be
// the same row: a piece is read whole before it is written.
constexpr size_t kPiece = 512;

MP_ROW_CLONES void greyRow(const uint16_t* in, uint16_t* out, size_t n, float wr, float wg, float wb, float norm) {
    for (size_t x0 = 0; x0 < n; x0 += kPiece) {
        const size_t m = n - x0 < kPiece ? n - x0 : kPiece;
        uint16_t grey[kPiece];
        const uint16_t* ip = in + 3 * x0;
        for (size_t x = 0; x < m; ++x) {
            const size_t i = 3 * x;
            float g = (static_cast<float>(ip[i + 1]) * wg + static_cast<float>(ip[i]) * wr +
                       static_cast<float>(ip[i + 2]) * wb) *
                      norm;
            // Below 0 (and NaN) gives 0, above 65535 gives 65535.
            g = g > 0.0f ? (g < 65535.0f ? g : 65535.0f) : 0.0f;
            grey[x] = static_cast<uint16_t>(static_cast<int32_t>(g));
        }
        uint16_t* op = out + 3 * x0;
        for (size_t x = 0; x < m; ++x) {
            const uint16_t v = grey[x];
            op[3 * x] = v;
            op[3 * x + 1] = v;
            op[3 * x + 2] = v;
        }
    }
}

} // namespace

void MP_ConvertBWRows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    const float wr = job->fval[0];
    const float wg = job->fval[1];
    const float wb = job->fval[2];
    const float sum = wr + wg + wb;
    const float n = sum > 0.0f ? 1.0f / sum : 1.0f;
    const size_t width = static_cast<size_t>(job->width);
    const auto* in = static_cast<const uint16_t*>(job->src);
    auto* out = static_cast<uint16_t*>(job->dst);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * width * 3;
        greyRow(in + row, out + row, width, wr, wg, wb, n);
    }
}
