/*
 * Applies four adjustments to each pixel in one pass: a 3x3 neighbourhood correction, a pull of
 * dark pixels towards grey, white-balance gains and two chained 3x3 matrices. The dispatcher puts
 * the slider values and the panorama flag into KernelJob before the batches start, and the row
 * task reads them from there. Channels stay in float from the first step to the last, so they are
 * turned back into 16 bits just once.
 */
#include "mp_prepass.h"

#include "../../mp_settings.h"
#include "mp_lumplane.h"
#include "mp_tone_frame.h"

#include <cmath>
#include <cstring>

// The rows are written into the scratch copy and copied to the destination after the last batch, so the
// call may run in place; after an abort the copy is left out and the destination keeps its content.

using namespace mp_tone;

namespace {
constexpr int kS = 0, kD = 1, kWr = 2, kWg = 3, kWb = 4; // KernelJob.fval
constexpr int kPanorama = 0;                            // KernelJob.ival
} // namespace

// Reads source rows y - 1 to y + 1, which can belong to another batch, so the source must stay
// unchanged until the last batch has ended. Writes go to the task's own rows of the scratch copy.
void MP_calcCombinedPrePassRows(TaskFuncParams t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const int w = j.width, h = j.height;
    const float s = j.fval[kS], dd = j.fval[kD];
    const float wr = j.fval[kWr], wg = j.fval[kWg], wb = j.fval[kWb];
    const bool panorama = j.ival[kPanorama] != 0;
    const float f = MP_INV65535;
    const float lr = p->lumr, lg = p->lumg, lb = p->lumb;
    const int32_t ir = intWeight(lr, 16383.0f), ig = intWeight(lg, 16383.0f), ib = intWeight(lb, 16383.0f);
    float M1[9], M2[9];
    for (int i = 0; i < 9; ++i) {
        M1[i] = finite(p->p[3][i]);
        M2[i] = finite(p->p[4][i]);
    }
    const float s4 = s * s * s * s;
    // At s = 1 the range factor is 1 and l is 1; at s = 0 they are 11 and 0, which leaves the
    // pixel as it was. A negative s skips the step.
    const float kScale = 1.0f + 10.0f * (1.0f - s4);
    const float l = s >= 0.0f ? std::pow(s, 0.25f) : 0.0f;
    // Raising one weight lowers its own channel and lifts the others: 0.3, 0, 0 gives m = 1.1 and
    // gains of about 0.8, 1.1, 1.1. Equal weights give gains close to 1.
    const float m = (wr + wg + wb) * 0.33333f + 1.0f;
    const float gR = m - wr, gG = m - wg, gB = m - wb;
    auto* out = reinterpret_cast<uint16_t*>(j.scratch);

    for (int y = t.firstRow; y < t.endRow; ++y) {
        const int y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < h ? y + 1 : h - 1;
        for (int x = 0; x < w; ++x) {
            const uint16_t* sp = j.src + (static_cast<size_t>(y) * w + x) * 3;
            float R = sp[0], G = sp[1], B = sp[2];
            // 1. Neighbourhood correction.
            if (s >= 0.0f) {
                const float Yf = (lg * G + lr * R + lb * B) * f * 65535.0f;
                const float Y = static_cast<float>(MP_TableIndex(Yf));
                int cols[3], nc = 0;
                // Columns wrap but rows stay clipped. At width 1 the same column is taken three
                // times, which count includes, so the mean still holds.
                if (panorama) {
                    cols[nc++] = x > 0 ? x - 1 : w - 1;
                    cols[nc++] = x;
                    cols[nc++] = x + 1 < w ? x + 1 : 0;
                } else {
                    if (x > 0)
                        cols[nc++] = x - 1;
                    cols[nc++] = x;
                    if (x + 1 < w)
                        cols[nc++] = x + 1;
                }
                int sum = 0, mn = 65535, mx = 0, count = 0;
                for (int yy = y0; yy <= y1; ++yy)
                    for (int c = 0; c < nc; ++c) {
                        const uint16_t* q = j.src + (static_cast<size_t>(yy) * w + cols[c]) * 3;
                        const int yn = intLum(ir, ig, ib, q[0], q[1], q[2]);
                        sum += yn;
                        mn = yn < mn ? yn : mn;
                        mx = yn > mx ? yn : mx;
                        ++count;
                    }
                // A flat window needs no correction.
                if (mx - mn > 0) {
                    // With kScale 1, a range of 13107 gives k = 0.2; a mean of 0.3 over a centre
                    // of 0.2 gives N = 1.49 and a = 1.39. Once k reaches 1, a is 1 and strong
                    // edges stay unchanged. The 0.001 keeps a black centre from dividing by zero.
                    const float k = std::fmin(kScale * static_cast<float>(mx - mn) * f, 1.0f);
                    const float N = (static_cast<float>(sum) / static_cast<float>(count) * f) / (Y * f + 0.001f);
                    const float a = k + (1.0f - k) * N; // c -> (1 - l) c + l (k c + (1 - k) N c)
                    R = (1.0f - l) * R + l * (a * R);
                    G = (1.0f - l) * G + l * (a * G);
                    B = (1.0f - l) * B + l * (a * B);
                }
            }
            // 2. Dark-area step, towards the grey value in channel scale.
            const float L = (lg * G + lr * R + lb * B) * f;
            if (L < 0.5f) {
                // The pull fades to zero at L = 0.5, so there is no visible step there. L = 0.25
                // gives h2 = 0.25: with dd = 1 each channel moves a quarter of the way to T.
                const float hh = (0.5f - L) * 2.0f;
                const float h2 = hh * hh;
                const float T = L * 65535.0f;
                R = (1.0f - dd) * R + dd * ((1.0f - h2) * R + h2 * T);
                G = (1.0f - dd) * G + dd * ((1.0f - h2) * G + h2 * T);
                B = (1.0f - dd) * B + dd * ((1.0f - h2) * B + h2 * T);
            }
            // 3. White balance.
            R *= gR;
            G *= gG;
            B *= gB;
            // 4. Colour conversion.
            const float X = M1[0] * R + M1[1] * G + M1[2] * B;
            const float Yc = M1[3] * R + M1[4] * G + M1[5] * B;
            const float Z = M1[6] * R + M1[7] * G + M1[8] * B;
            uint16_t* dp = out + (static_cast<size_t>(y) * w + x) * 3;
            // The p[4] matrix works on the result of the p[3] matrix, both stored row by row;
            // their order matters.
            dp[0] = write16(M2[0] * X + M2[1] * Yc + M2[2] * Z);
            dp[1] = write16(M2[3] * X + M2[4] * Yc + M2[5] * Z);
            dp[2] = write16(M2[6] * X + M2[7] * Yc + M2[8] * Z);
        }
    }
}

int MP_calcPixelCombinedPrePass(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    if (!params)
        return -2;
    if (width < 1 || height < 1)
        return 0;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 6;
    uint8_t* copy = scratch(bytes);
    if (!copy)
        return -1;
    TaskFuncParams tmpl = beginJob(width, height, src, dst, params, -1);
    KernelJob.fval[kS] = slider(params, 0);
    KernelJob.fval[kD] = slider(params, 1);
    KernelJob.fval[kWr] = slider(params, 2, 0);
    KernelJob.fval[kWg] = slider(params, 2, 1);
    KernelJob.fval[kWb] = slider(params, 2, 2);
    KernelJob.ival[kPanorama] = MP_UI_GetPanoramaMode() != 0 ? 1 : 0;
    KernelJob.radius = 1;
    KernelJob.scratch = copy;
    if (MP_RunRowBatches(MP_calcCombinedPrePassRows, tmpl, height, MP_CADENCE_NONE))
        std::memcpy(dst, copy, bytes);
    // An aborted run also returns 0.
    return 0;
}
