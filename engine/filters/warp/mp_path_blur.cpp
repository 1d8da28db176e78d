// The path blurs: the average of the source along a straight path through each pixel (directional blur
// with a glow, directional sharpening that takes a motion blur back out) or along the circle through it
// around the image centre (radial blur). All three finish through layer, opacity and masks in one task.
#include "mp_warp.h"
#include "mp_warp_frame.h"

#include "../../mp_settings.h"
#include "../../mp_table_tasks.h"

#include <algorithm>
#include <cmath>

using namespace mp_warp;

namespace {

// KernelJob.fval entries.
constexpr int kX1 = 0, kY1 = 1, kX2 = 2, kY2 = 3; // the line's end points in pixels
constexpr int kAmount = 4;                        // DirBlur: glow g; DirSharpen: strength s
constexpr int kAngle = 5;                         // RadialBlur: A
// KernelJob.ival entries.
constexpr int kSamples = 0; // RadialBlur: n

// The directional path of a task: `samples` points from the pixel minus `start`, advancing by `inc`.
struct Path {
    float startX, startY, incX, incY, factor;
    int64_t len, step;

    explicit Path(const KernelJobRecord& j, float previewScale) {
        const float ex = j.fval[kX2] - j.fval[kX1];
        const float ey = j.fval[kY2] - j.fval[kY1];
        const float dx = 0.125f * ex - (-0.125f * ex);
        const float dy = 0.125f * ey - (-0.125f * ey);
        startX = 0.125f * ex;
        startY = 0.125f * ey;
        len = MP_TruncIndex(std::sqrt(dx * dx + dy * dy));
        // The sample step grows only for paths longer than 1000 pixels, before the length is limited.
        step = std::max<int64_t>(1, MP_TruncIndex(std::pow(static_cast<float>(std::max<int64_t>(len - 1000, 0)), 0.125f)));
        len = std::max<int64_t>(1, std::min<int64_t>(len, MP_TruncIndex(previewScale * 500.0f)));
        const float add = static_cast<float>(step) / static_cast<float>(len);
        incX = dx * add;
        incY = dy * add;
        factor = add * (1.0f / 65535.0f);
    }

    // The average colour along the path of pixel (x, y). Columns wrap in panorama mode (modulo the width)
    // and clamp otherwise; rows always clamp.
    MP_RGB average(int x, int y, int width, int height, const uint16_t* src, bool pano) const {
        float px = static_cast<float>(x) - startX;
        float py = static_cast<float>(y) - startY;
        int64_t sr = 0, sg = 0, sb = 0;
        // A path whose ends lie a pixel inside the image needs neither wrap nor clamp (the sums of the
        // increments stay far within that pixel).
        const float n = static_cast<float>((len + step - 1) / step);
        const float ex = px + incX * n, ey = py + incY * n;
        const float wl = static_cast<float>(width) - 2.0f, hl = static_cast<float>(height) - 2.0f;
        if (px >= 1.0f && px <= wl && ex >= 1.0f && ex <= wl && py >= 1.0f && py <= hl && ey >= 1.0f && ey <= hl) {
            for (int64_t c = 0; c < len; c += step) {
                const uint16_t* s =
                    src + (static_cast<size_t>(static_cast<int>(py)) * width + static_cast<size_t>(static_cast<int>(px))) * 3;
                sr += s[0];
                sg += s[1];
                sb += s[2];
                px += incX;
                py += incY;
            }
            return {static_cast<float>(sr) * factor, static_cast<float>(sg) * factor, static_cast<float>(sb) * factor};
        }
        for (int64_t c = 0; c < len; c += step) {
            int64_t col = MP_TruncIndex(px);
            int64_t row = MP_TruncIndex(py);
            if (pano) {
                col %= width;
                if (col < 0)
                    col += width;
            } else {
                col = std::min<int64_t>(std::max<int64_t>(col, 0), width - 1);
            }
            row = std::min<int64_t>(std::max<int64_t>(row, 0), height - 1);
            const uint16_t* s = src + (static_cast<size_t>(row) * width + static_cast<size_t>(col)) * 3;
            sr += s[0];
            sg += s[1];
            sb += s[2];
            px += incX;
            py += incY;
        }
        return {static_cast<float>(sr) * factor, static_cast<float>(sg) * factor, static_cast<float>(sb) * factor};
    }
};

// DirBlur and DirSharpen: the path average turned into the kernel's colour a by `combine`, mixed with the
// source through the "Maskierung" curve of the luminance (work table A).
template <class Combine>
void directionalRows(const TaskFuncParams& t, Combine&& combine) {
    const KernelJobRecord& j = job(t);
    const Params* p = t.params;
    const Path path(j, p->previewscalingfactor);
    const float lr = p->lumr, lg = p->lumg, lb = p->lumb;
    const float* curve = MP_WorkTableA;
    rowsOf<true>(t, j.width, j.height, j.src, j.dst, 3, 4, [&](int y) {
        const bool pano = MP_UI_GetPanoramaMode() != 0;
        return [&, y, pano](int x, const MP_RGB& s) -> MP_RGB {
            const float lum = s.g * lg + s.r * lr + s.b * lb;
            const MP_RGB avg = path.average(x, y, j.width, j.height, j.src, pano);
            const MP_RGB a = combine(avg, s);
            const float v = curve[MP_WrapIndex16(lum * 65535.0f)];
            const float u = 1.0f - v;
            return {v * a.r + u * s.r, v * a.g + u * s.g, v * a.b + u * s.b};
        };
    });
}

void radialRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = t.params;
    const int w = j.width, h = j.height;
    const float hw = static_cast<float>(w) * 0.5f, hh = static_cast<float>(h) * 0.5f;
    const int64_t n = j.ival[kSamples];
    const int64_t inc = MP_TruncIndex((1.0f / p->previewscalingfactor) * 0.002f * j.fval[kAngle] * 2670136.0f);
    const float* sine = MP_WorkTableA;
    rowsOf<true>(t, w, h, j.src, j.dst, 2, 3, [&](int y) {
        const float dy = static_cast<float>(y) - hh;
        return [&, dy](int x, const MP_RGB& s) -> MP_RGB {
            const float dx = static_cast<float>(x) - hw;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The angle in fixed point: 8 fraction bits over the 65536 entries of the sine table.
            int64_t J = MP_TruncIndex((std::atan2(dy, dx) - 1.5707964f) * 2670136.0f);
            int64_t sr = 0, sg = 0, sb = 0, count = 0;
            for (int64_t k = 0; k < n; ++k) {
                const int i = static_cast<int>(static_cast<uint64_t>(J >> 8) & 0xFFFFu);
                // r is at most half the image's diagonal, so both positions convert without a check.
                const int sx = static_cast<int>(hw - r * sine[i]);
                const int sy = static_cast<int>(r * sine[(i + 0x4000) & 0xFFFF] + hh);
                if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                    const uint16_t* q = j.src + (static_cast<size_t>(sy) * w + static_cast<size_t>(sx)) * 3;
                    sr += q[0];
                    sg += q[1];
                    sb += q[2];
                    ++count;
                }
                J += inc;
            }
            if (count < 1)
                return s;
            const float f = (1.0f / 65535.0f) / static_cast<float>(count);
            return {static_cast<float>(sr) * f, static_cast<float>(sg) * f, static_cast<float>(sb) * f};
        };
    });
}

const Frame kDirBlur = {3, 4, MP_CADENCE_EVERY, MP_calcSplineTableSlot2A, MP_calcDirBlurRows, nullptr};
const Frame kDirSharpen = {3, 4, MP_CADENCE_EVERY, MP_calcDirSharpenTables, MP_calcDirSharpenRows, nullptr};
const Frame kRadialBlur = {2, 3, MP_CADENCE_EVERY, MP_calcSineTable, MP_calcRadialBlurRows, nullptr};

// The line of slot 1 in pixels and the slider of slot 0.
void* directionalJob(const Params* p, int width, int height) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    KernelJob.fval[kX1] = unit(p, 1, 0) * W;
    KernelJob.fval[kY1] = unit(p, 1, 1) * H;
    KernelJob.fval[kX2] = unit(p, 1, 2) * W;
    KernelJob.fval[kY2] = unit(p, 1, 3) * H;
    KernelJob.fval[kAmount] = unit(p, 0);
    return &KernelJob;
}

} // namespace

void MP_calcDirBlurRows(TaskFuncParams t) {
    const float g = job(t).fval[kAmount];
    directionalRows(t, [g](const MP_RGB& a, const MP_RGB& s) -> MP_RGB {
        auto glow = [](float v, float w) { return std::min(1.0f, (v * v + w * w) * 0.707f); };
        const float k = 1.0f - g;
        return {k * a.r + g * glow(a.r, s.r), k * a.g + g * glow(a.g, s.g), k * a.b + g * glow(a.b, s.b)};
    });
}

void MP_calcDirSharpenRows(TaskFuncParams t) {
    const float st = job(t).fval[kAmount];
    const float* power = MP_WorkTableB;
    directionalRows(t, [st, power](const MP_RGB& a, const MP_RGB& s) -> MP_RGB {
        auto back = [&](float avg, float src) {
            const float P = power[MP_WrapIndex16(std::fabs(avg - src) * 65535.0f)];
            const float v = avg >= src ? src - P : src + P;
            return (1.0f - st) * src + st * v;
        };
        return {back(a.r, s.r), back(a.g, s.g), back(a.b, s.b)};
    });
}

void MP_calcRadialBlurRows(TaskFuncParams t) { radialRows(t); }

void MP_calcDirSharpenTables(TaskFuncParams t) {
    const int first = std::max(0, t.firstRow), end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i)
        MP_WorkTableB[i] = std::pow(static_cast<float>(i) * (1.0f / 65535.0f), 0.65f);
    MP_calcSplineTableSlot2A(t);
}

int MP_calcPixelDirBlur(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kDirBlur, width, height, src, dst, params,
               [&](uint16_t*) { return directionalJob(params, width, height); });
}

int MP_calcPixelDirSharpen(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kDirSharpen, width, height, src, dst, params,
               [&](uint16_t*) { return directionalJob(params, width, height); });
}

int MP_calcPixelRadialBlur(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return run(kRadialBlur, width, height, src, dst, params, [&](uint16_t*) -> void* {
        const float l = unit(params, 0);
        const float a = unit(params, 1);
        // At most 200 samples at full size; a preview takes fewer.
        KernelJob.ival[kSamples] =
            static_cast<int>(std::min<int64_t>(MP_TruncIndex(l * 200.0f * params->previewscalingfactor), 1 << 20));
        KernelJob.fval[kAngle] = ((1.0f - a) - 0.5f) * 2.0f * 3.1415927f;
        return &KernelJob;
    });
}
