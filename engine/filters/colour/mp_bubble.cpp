/*
 * Redraws the picture as a grid of lit bubbles on black. MP_calcPixelBubble derives cell size,
 * structure mix and light direction, obtains a scratch image and a height buffer, and runs
 * drawBubbles in its fast or its full form. Each cell is averaged, its brightness sets the radius,
 * and a pixel is painted where the new bubble stands higher than what the buffer holds. A height
 * of 0 therefore marks a pixel no bubble has painted, which the full path finishes as black
 * afterwards. All drawing reads src and writes scratch; dst is written by one copy at the end.
 */
#include "mp_bubble.h"

#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_tasks.h"
#include "../noise/mp_noise_frame.h"
#include "mp_colour_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Draws all bubbles; Full selects the finishing step with the masks.
template <bool Full>
void drawBubbles(float a, const float L[3], float cf, int w, int h, const uint16_t* src, uint16_t* scratch,
                 float* heights, int cw, int ch, const MP_FinishState* fin) {
    const float lx = L[0], ly = L[1], lz = L[2];
    // The squared length of the light vector, used as the divisor of the highlight below.
    const float len2 = lx * lx + ly * ly + lz * lz;
    const size_t W = static_cast<size_t>(w);
    // The drawing box's reach beyond the cell, held to what the picture can use: a huge cell (a huge raster)
    // reaches over the whole picture either way, and the reach stays within the int range.
    const float span = static_cast<float>(std::max(w, h));
    // The limit is applied before the cast, because converting a float beyond the int range is
    // undefined. A NaN fails the comparison and yields span.
    const auto reachOf = [span](float v) { return static_cast<int>(v < span ? v : span); };
    for (int y0 = 0; y0 < h; y0 += ch) {
        const int ye = std::min(y0 + ch, h);
        for (int x0 = 0; x0 < w; x0 += cw) {
            const int xe = std::min(x0 + cw, w);
            // Cells at the right and lower edges are cut off, so the average divides by the pixels
            // really summed.
            const float n = static_cast<float>((xe - x0) * (ye - y0));
            // 64 bits are needed: a bright cell of 300 x 300 pixels sums to about 5.9e9 per
            // channel, past the 32-bit range.
            uint64_t sr = 0, sg = 0, sb = 0;
            for (int y = y0; y < ye; ++y) {
                const uint16_t* p = src + (static_cast<size_t>(y) * W + static_cast<size_t>(x0)) * 3;
                for (int x = x0; x < xe; ++x, p += 3) {
                    sr += p[0];
                    sg += p[1];
                    sb += p[2];
                }
            }
            const float k = MP_INV65535 / n;
            const float mr = static_cast<float>(sr) * k, mg = static_cast<float>(sg) * k,
                        mb = static_cast<float>(sb) * k;
            // The 0.5 keeps a radius even for a black cell. With cf = 10 the radius runs from
            // about 1.67 for black to 11.67 for white, so bright bubbles reach into neighbouring
            // cells.
            const float r = (mg + mr + mb + 0.5f) * 0.3333f * cf;
            // Half the radius measured in cells; the drawing box extends beyond the cell by this
            // share on either side.
            const float e = r / cf * 0.5f;
            // The small addend avoids a division by zero and keeps the height just above 0 at the
            // rim for ordinary radii.
            const float inv = 1.0f / (r + 0.001f);
            const int cx = (x0 + xe) >> 1, cy = (y0 + ye) >> 1;
            const int bx0 = std::max(0, x0 - reachOf(static_cast<float>(cw) * e));
            const int bx1 = std::min(w, x0 + reachOf((e + 1.0f) * static_cast<float>(cw)));
            const int by0 = std::max(0, y0 - reachOf(static_cast<float>(ch) * e));
            const int by1 = std::min(h, y0 + reachOf((e + 1.0f) * static_cast<float>(ch)));
            for (int y = by0; y < by1; ++y) {
                const float dy = static_cast<float>(y - cy);
                // The squared half chord of the circle in this row; a row that misses the circle
                // is skipped whole.
                const float D = r * r - dy * dy;
                if (!(D > 0.0f))
                    continue;
                for (int x = bx0; x < bx1; ++x) {
                    const float dx = static_cast<float>(x - cx);
                    if (!(dx * dx < D))
                        continue;
                    const float height = 1.0f - std::sqrt(dx * dx + dy * dy) * inv;
                    const size_t i = static_cast<size_t>(y) * W + static_cast<size_t>(x);
                    // The strict comparison lets the bubble drawn first keep the pixel when
                    // heights are equal.
                    if (!(height > heights[i]))
                        continue;
                    const uint16_t* s = src + i * 3;
                    uint16_t* d = scratch + i * 3;
                    float m = 1.0f;
                    if (Full) {
                        m = MP_FinishWeight(*fin, x, y);
                        // A pixel masked out shows the source, and its height stays 0, so it does
                        // not count as painted.
                        if (!(m > 0.0f)) {
                            MP_FinishSourcePixel(s, d);
                            continue;
                        }
                    }
                    heights[i] = height;
                    const float hs = std::sqrt(height);
                    const float nx = dx / static_cast<float>(cw), ny = dy / static_cast<float>(ch);
                    // The surface direction (nx, ny, hs) against the light, divided by the squared
                    // light length. A tilted light therefore peaks below 1: L = (0.5, 0, 1) has
                    // len2 1.25 and reaches at most 1.118 / 1.25 = 0.894.
                    float sh = (nx * lx + ny * ly + hs * lz) / (std::sqrt(nx * nx + ny * ny + hs * hs) * len2);
                    // Four squarings give the 16th power, which narrows the highlight; a peak of
                    // 0.894 falls to about 0.17.
                    sh *= sh;
                    sh *= sh;
                    sh *= sh;
                    sh *= sh;
                    // Highlight plus height shading. At the centre under a straight light this is
                    // about 2, hence the limit to 1 before storing; towards the rim the height
                    // part fades to 0.
                    const float kk = sh + hs;
                    const MP_RGB c0 = MP_ReadPixel(s);
                    // a = 0 gives the flat cell average and a = 1 the source's own pixel. The
                    // source is read here, not scratch, so a covered bubble leaves no trace in the
                    // colour.
                    const MP_RGB col = {((1.0f - a) * mr + a * c0.r) * kk, ((1.0f - a) * mg + a * c0.g) * kk,
                                        ((1.0f - a) * mb + a * c0.b) * kk};
                    if (Full) {
                        MP_FinishPixel(*fin, s, col, m, d);
                    } else {
                        d[0] = MP_Store01(std::min(col.r, 1.0f));
                        d[1] = MP_Store01(std::min(col.g, 1.0f));
                        d[2] = MP_Store01(std::min(col.b, 1.0f));
                    }
                }
            }
        }
        // Reports at every eighth row of cells. The 64-bit product matters because eight times a
        // huge cell height exceeds int, and a negative step turns reporting off.
        if (y0 % (8 * static_cast<int64_t>(ch)) == 0 && MP_KernelProgress.step >= 0)
            MP_ReportProgress(MP_KernelProgress.step, static_cast<float>(y0) / static_cast<float>(h) *
                                                          MP_KernelProgress.scale +
                                                      MP_KernelProgress.offset);
    }
}

} // namespace

float MP_BubbleCellSize(int width, int height, float slider) {
    // For 3000 x 2000 pixels and slider 0.5 this is 2000 * 0.5 * 0.05 + 3 = 53.
    const float cf = MP_MinF(static_cast<float>(width), static_cast<float>(height)) *
                         std::pow(MP_SlotValue(slider), 1.0f) * 0.05f +
                     3.0f;
    // A negative slider would shrink the cell below its smallest size (and to 0 divide the radius by 0); a huge
    // one is held where the bubble's radius and its ratio to the cell stay finite numbers. Far below that hold
    // one bubble covers the picture, with a height that no longer changes.
    return cf > 3.0f ? (cf < 1e30f ? cf : 1e30f) : 3.0f;
}

// The 0.05 lifts values just below a whole number: 52.96 becomes 53, while 52.9 stays 52.
int MP_BubbleCellPixels(float cf) { return std::max(3, MP_TruncToInt(cf + 0.05f)); }

void MP_DrawBubblesFast(float a, const float L[3], float cf, int width, int height, const uint16_t* src,
                        uint16_t* scratch, float* heights, int cw, int ch) {
    drawBubbles<false>(a, L, cf, width, height, src, scratch, heights, cw, ch, nullptr);
}

void MP_DrawBubblesFull(float a, const float L[3], float cf, int width, int height, const uint16_t* src,
                        uint16_t* scratch, float* heights, int cw, int ch, int layer, float opacity,
                        const Params* params) {
    MP_FinishState f = MP_FinishBegin(params, width, height, 3, 4);
    // The caller's layer method and opacity replace those MP_FinishBegin has set.
    f.method = layer;
    f.opacity = opacity;
    drawBubbles<true>(a, L, cf, width, height, src, scratch, heights, cw, ch, &f);
}

int MP_calcPixelBubble(int width, int height, uint16_t* src, uint16_t* dst, int, int dstBpp, Params* params) {
    if (width <= 0 || height <= 0 || !src || !dst || !params)
        return 0;
    const float cf = MP_BubbleCellSize(width, height, params->p[0][0]);
    const int c = MP_BubbleCellPixels(cf);
    const float a = MP_SlotValue(params->p[1][0]);
    // Sliders at 0.5 give (0, 0, 1), light from straight ahead. The fixed third component keeps
    // the squared length at 1 or more, so the highlight's divisor cannot vanish.
    const float L[3] = {MP_SlotValue(params->p[2][0]) - 0.5f, MP_SlotValue(params->p[2][1]) - 0.5f, 1.0f};
    const size_t image = MP_NoiseImageBytes(width, height, static_cast<size_t>(dstBpp > 0 ? dstBpp : 6));
    uint8_t* scratchBytes = MP_NoiseScratch(image);
    auto* heights = static_cast<float*>(MP_NoiseAlloc(MP_NoiseImageBytes(width, height, sizeof(float))));
    if (!scratchBytes || !heights) {
        // Either request may have failed; free accepts null. The scratch comes from
        // MP_NoiseScratch and is not freed on any path here.
        std::free(heights);
        return -1;
    }
    // Done before any drawing, so a failure leaves dst as it was.
    if (MP_PrepareGeometrySets(width, height, 4, params) < 0) {
        std::free(heights);
        return -1;
    }
    auto* scratch = reinterpret_cast<uint16_t*>(scratchBytes);
    // Zeroed scratch is what makes the gaps between bubbles black in the fast path.
    std::memset(scratchBytes, 0, image);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::fill(heights, heights + pixels, 0.0f);
    const int layer = MP_LayerMethodId(params->p[3][0]);
    const float opacity = MP_LayerOpacity(params, 3);
    if (MP_NeedsFullRowTask(params, 3)) {
        MP_DrawBubblesFull(a, L, cf, width, height, src, scratch, heights, c, c, layer, opacity, params);
        // The gaps need their own pass, because black is the effect there and must still go
        // through layer method, opacity and masks.
        MP_FinishState f = MP_FinishBegin(params, width, height, 3, 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                if (heights[i] != 0.0f)
                    continue;
                const uint16_t* s = src + i * 3;
                uint16_t* d = scratch + i * 3;
                const float m = MP_FinishWeight(f, x, y);
                if (!(m > 0.0f))
                    MP_FinishSourcePixel(s, d);
                else
                    MP_FinishPixel(f, s, {0.0f, 0.0f, 0.0f}, m, d);
            }
        }
    } else {
        MP_DrawBubblesFast(a, L, cf, width, height, src, scratch, heights, c, c);
    }
    std::memcpy(dst, scratch, image);
    std::free(heights);
    return 0;
}
