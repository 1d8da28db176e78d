// The placed texture overlays: one window of a texture over the whole picture, toned, added as light,
// blended as a second exposure, multiplied as a frame, used as a projection surface or as a vignette.
#include "mp_overlay.h"

#include "../../image/mp_resample.h"
#include "../../image/mp_statistics.h"
#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "../noise/mp_noise_frame.h"
#include "../texture/mp_texture_frame.h"
#include "../tone/mp_bwpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace mp_texture;

namespace {

// KernelJob.fval entries of these kernels.
constexpr int kA = 0, kHue = 1, kSat = 2, kPx = 3, kPy = 4, kZ = 5, kShadow = 6, kHigh = 7, kK = 8, kQ = 9,
              kD = 10, kMirror = 11;

inline const KernelJobRecord& job(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// Brightness by the weights held in the parameters, used for toning and for the mask lookup.
inline float lum(const Params* p, const MP_RGB& c) { return p->lumr * c.r + p->lumg * c.g + p->lumb * c.b; }
inline MP_RGB mul(const MP_RGB& c, float f) { return {c.r * f, c.g * f, c.b * f}; }
// wa is the share of a and the rest comes from b; the result is not limited to 0..1.
inline MP_RGB mix(const MP_RGB& a, const MP_RGB& b, float wa) {
    const float wb = 1.0f - wa;
    return {wa * a.r + wb * b.r, wa * a.g + wb * b.g, wa * a.b + wb * b.b};
}
// Caps the top only, so negative values pass through, unlike in clamp01.
inline MP_RGB atMost1(const MP_RGB& c) { return {std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f)}; }
inline MP_RGB clamp01(const MP_RGB& c) { return {MP_Clamp01(c.r), MP_Clamp01(c.g), MP_Clamp01(c.b)}; }

// Hue (degrees) and saturation shift of a texture colour through HSV.
MP_RGB colourShift(const MP_RGB& T, float hueShift, float satShift) {
    const float mx = std::max(std::max(T.r, T.g), T.b);
    const float mn = std::min(std::min(T.r, T.g), T.b);
    float delta = mx - mn;
    if (!(delta > 0.0f))
        delta = 0.001f;
    float hue = 0.0f, sat = 0.0f, value = 0.0f;
    // Black keeps value 0, so it stays black whatever the shifts are.
    if (mx != 0.0f) {
        sat = delta / mx;
        // Each branch gives a position from its primary colour in sixths of the colour circle: red
        // at 0, green at 2, blue at 4.
        if (T.r == mx)
            hue = (T.g - T.b) / delta;
        else if (T.g == mx)
            hue = (T.b - T.r) / delta + 2.0f;
        else
            hue = (T.r - T.g) / delta + 4.0f;
        hue *= 60.0f;
        if (hue < 0.0f)
            hue += 360.0f;
        value = MP_Clamp01(mx);
    }
    // A grey texture takes on colour when satShift is positive: its hue counts as red, turned by
    // hueShift.
    sat = std::min(std::max(sat + satShift, 0.001f), 1.0f);
    // One correction in each direction is enough, because the shift set by colourShiftOf lies
    // between -180 and 180 degrees.
    hue += hueShift;
    if (hue < 0.0f)
        hue += 360.0f;
    if (hue >= 360.0f)
        hue -= 360.0f;
    // Splits the hue into a sector and a fraction: 210 degrees gives 3.5, so sector 3 with f =
    // 0.5.
    const float h6 = hue * 0.016666666f;
    int i = static_cast<int>(std::floor(h6));
    const float f = h6 - static_cast<float>(i);
    const float p = (1.0f - sat) * value;
    const float qv = (1.0f - f * sat) * value;
    const float t = (1.0f - (1.0f - f) * sat) * value;
    // The largest channel gets value, the smallest p, and the middle one qv or t depending on
    // whether it falls or rises within the sector.
    switch (i) {
    case 0: return {value, t, p};
    case 1: return {qv, value, p};
    case 2: return {p, value, t};
    case 3: return {p, qv, value};
    case 4: return {t, p, value};
    default: return {value, p, qv};
    }
}

// The mask curve entry of a pixel's luminance (work table B).
inline float maskOf(const Params* p, const MP_RGB& s) { return MP_WorkTableB[MP_ModIndex(lum(p, s) * 65535.0f)]; }

// Rows [firstRow, endRow) of the job's source into its scratch image; effect(x, y, source) gives the
// colour, which the fast task clamps and the full task finishes.
template <bool Full, class Effect>
inline void placedRows(const TaskFuncParams& t, int layerSlot, int geometrySlot, Effect&& effect) {
    const KernelJobRecord& j = job(t);
    const int w = j.width;
    MP_FinishState fin{};
    if (Full)
        fin = MP_FinishBegin(j.params, j.width, j.height, layerSlot, geometrySlot);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        // Widened before multiplying, so the offset of a large picture does not overflow an int.
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, j.src + row, j.dst + row,
                                  [&](int x, const MP_RGB& s) { return effect(x, y, s); });
    }
}

// --- StructureTone ---------------------------------------------------------------------------------------

template <bool Full>
void toneRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const Texture tex = jobTexture(j);
    const float a = j.fval[kA], hue = j.fval[kHue], sat = j.fval[kSat], z = j.fval[kZ];
    const float sh = j.fval[kShadow], hl = j.fval[kHigh];
    const float invW = 1.0f / static_cast<float>(j.width), invH = 1.0f / static_cast<float>(j.height);
    const float TW = static_cast<float>(tex.width), TH = static_cast<float>(tex.height);
    placedRows<Full>(t, 8, 9, [&](int x, int y, const MP_RGB& S) {
        // Reads a centred window covering the share z of the texture: z = 0.95 spans 0.025 to
        // 0.975 of its width, and the next line does the same for the height.
        const float tx = (static_cast<float>(x) * invW * z + (1.0f - 0.5f) * (1.0f - z)) * TW;
        const float ty = (static_cast<float>(y) * invH * z + 0.5f * (1.0f - z)) * TH;
        const MP_RGB U = colourShift(MP_tex2D16intBilinear(tx, ty, tex.width, tex.height, tex.data), hue, sat);
        const float L = lum(p, S);
        // Tints the source brightness with the texture colour, then rescales so the result has the
        // source's luminance again. With L = 0.4 and a texture luminance of 0.5, the tint falls to
        // 0.2 and is doubled to 0.4.
        MP_RGB Ul = mul(U, L);
        const float s = lum(p, Ul);
        // A black texture pixel gives s = 0 and stays black, without a division by zero.
        if (s > 0.0f)
            Ul = mul(Ul, L / s);
        MP_RGB M = mix(Ul, S, a);
        // The small offset keeps X above 0 for black, since the steps below divide by it.
        float X = lum(p, M) + 0.001f;
        if (X < 0.5f) {
            // Pulls dark pixels towards 0.5 by the share sh: X = 0.2 with sh = 0.5 aims at 0.35, a
            // factor of about 1.75.
            const float f = ((1.0f - sh) * X + sh * 0.5f) * 0.999f / X;
            M = {(M.r + 0.001f) * f, (M.g + 0.001f) * f, (M.b + 0.001f) * f};
        }
        // Measured again, because the shadow step may have changed the brightness. The bright half
        // is then pulled down towards 0.5 in the same way by hl.
        X = lum(p, M) + 0.001f;
        if (X > 0.5f) {
            const float f = ((1.0f - hl) * X + hl * 0.5f) * 0.999f / X;
            M = {(M.r + 0.001f) * f, (M.g + 0.001f) * f, (M.b + 0.001f) * f};
        }
        // The mask is looked up from the source's luminance, not the toned one, so the affected
        // tones don't depend on the texture.
        const MP_RGB E = mix(M, S, maskOf(p, S));
        return Full ? atMost1(E) : E;
    });
}

// --- StructureLight and StructureDouble --------------------------------------------------------------------

// The half-size window of the light and double textures, placed by the position (px, py): at(x, y) reads the
// job's texture bilinearly under the pixel (x, y).
struct HalfWindow {
    Texture tex;
    // ox and oy are the window's left and top as shares of the texture. The window is half the
    // texture wide, so a position of 0.5 gives 0.25 to 0.75, and a position of 1 gives 0 to 0.5.
    float invW2, H, ox, oy, TW, TH;
    explicit HalfWindow(const KernelJobRecord& j)
        : tex(jobTexture(j)), invW2(0.5f / static_cast<float>(j.width)), H(static_cast<float>(j.height)),
          ox((1.0f - j.fval[kPx]) * 0.5f), oy((1.0f - j.fval[kPy]) * 0.5f), TW(static_cast<float>(tex.width)),
          TH(static_cast<float>(tex.height)) {}
    // invW2 already holds the half scale, so x = width would land exactly half a texture to the
    // right of ox.
    float tx(int x) const { return (static_cast<float>(x) * invW2 + ox) * TW; }
    float ty(int y) const { return (static_cast<float>(y) / H * 0.5f + oy) * TH; }
    MP_RGB at(int x, int y) const { return MP_tex2D16intBilinear(tx(x), ty(y), tex.width, tex.height, tex.data); }
};

template <bool Full>
void lightRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const HalfWindow win(j);
    const float a = j.fval[kA], hue = j.fval[kHue], sat = j.fval[kSat];
    placedRows<Full>(t, 6, 7, [&](int x, int y, const MP_RGB& S) {
        const MP_RGB U = colourShift(win.at(x, y), hue, sat);
        const float m = maskOf(p, S);
        const float n = 1.0f - m;
        // Works out to S + m * a * U, capped at 1: the texture can only add light. S = 0.6, U =
        // 0.8, a = 0.5 and m = 1 give 1.0.
        return atMost1({n * S.r + m * (U.r * a + S.r), n * S.g + m * (U.g * a + S.g), n * S.b + m * (U.b * a + S.b)});
    });
}

template <bool Full>
void doubleRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Params* p = j.params;
    const HalfWindow win(j);
    const float a = j.fval[kA], k = j.fval[kK], sat = j.fval[kSat];
    placedRows<Full>(t, 6, 7, [&](int x, int y, const MP_RGB& S) {
        // The hue shift is fixed at 0 here; only the saturation can be changed.
        const MP_RGB U = colourShift(win.at(x, y), 0.0f, sat);
        const float b = 1.0f - a;
        // The texture's contrast is scaled about mid grey before it is blended in. With k = 2 a
        // value of 0.75 becomes 1.0, and with k = 0 the texture turns into flat grey.
        MP_RGB D{b * S.r + ((U.r - 0.5f) * k + 0.5f) * a, b * S.g + ((U.g - 0.5f) * k + 0.5f) * a,
                 b * S.b + ((U.b - 0.5f) * k + 0.5f) * a};
        // The fast path limits the blend before the mask mixes it with the source; the full path
        // carries the wider range through and caps it only afterwards.
        if (!Full)
            D = clamp01(D);
        const MP_RGB E = mix(D, S, maskOf(p, S));
        return Full ? atMost1(E) : E;
    });
}

// --- StructureFilmframe and StructureProjection --------------------------------------------------------------

template <bool Full>
void filmframeRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float f = j.fval[kA];
    // Stretches the whole texture over the picture, so its proportions follow the picture's.
    const float kx = (1.0f / static_cast<float>(j.width)) * static_cast<float>(tex.width);
    const float invH = 1.0f / static_cast<float>(j.height);
    placedRows<Full>(t, 2, 3, [&](int x, int y, const MP_RGB& S) {
        const MP_RGB T = MP_tex2D16intBilinear(kx * static_cast<float>(x),
                                               static_cast<float>(y) * invH * static_cast<float>(tex.height),
                                               tex.width, tex.height, tex.data);
        const float g = 1.0f - f;
        // Fades between the source (f = 0) and the product of texture and source (f = 1). T = 0.5,
        // S = 0.8 and f = 0.5 give 0.2 + 0.4 = 0.6. No tone mask takes part here.
        return MP_RGB{T.r * S.r * f + g * S.r, T.g * S.g * f + g * S.g, T.b * S.b * f + g * S.b};
    });
}

template <bool Full>
void projectionRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float e = j.fval[kA], P = j.fval[kK];
    const bool mirror = j.fval[kMirror] != 0.0f;
    const float W = static_cast<float>(j.width), H = static_cast<float>(j.height);
    const float invW = 1.0f / W;
    // The pixel handed in is ignored, because the colour is fetched from a displaced place in the
    // source.
    placedRows<Full>(t, 4, 5, [&](int x, int y, const MP_RGB&) {
        const float fx = static_cast<float>(x) * invW, fy = static_cast<float>(y) / H;
        // The texture's red serves as added light; its green sets both the displacement and the
        // shading.
        const MP_RG T = MP_SampleBilinearRG(static_cast<float>(tex.width) * fx, static_cast<float>(tex.height) * fy,
                                            tex.width, tex.height, tex.data);
        // Equals P / (P + T.g): a green of 0 leaves the pixel in place, while P = 2 with a green
        // of 1 gives 0.667.
        const float u = -P / (-P - T.g);
        // Moves the reading point towards the centre as u drops: at the left edge u = 0.667 reads
        // from about 0.167 of the width.
        float ax = 0.5f - (0.5f - fx) * u, ay = 0.5f - (0.5f - fy) * u;
        // Flips both axes, which turns the projected picture by 180 degrees.
        if (mirror) {
            ax = 1.0f - ax;
            ay = 1.0f - ay;
        }
        // May read any row of the source, so the output has to go to a separate image, as runFrame
        // arranges.
        const MP_RGB S = MP_tex2D16intBilinear(W * ax, H * ay, j.width, j.height, j.src);
        // Full brightness at a green of 0, down to half at a green of 1.
        const float shade = (1.0f - T.g) * 0.5f + 0.5f;
        const float light = (1.0f - e) * T.r;
        return clamp01({(S.r * e + light) * shade, (S.g * e + light) * shade, (S.b * e + light) * shade});
    });
}

// --- StructureVignette -----------------------------------------------------------------------------------

// The texture's green (0..1) at the vignette window of pixel (x, y); rowTy is the row's texel y.
inline float vignetteTexel(const KernelJobRecord& j, const Texture& tex, int x, float rowTy) {
    // The column's place from -1 at the left edge through 0 in the middle to 1 at the right.
    const float cv = (static_cast<float>(x) / static_cast<float>(j.width) - 0.5f) * 2.0f;
    // The table holds the curve for positive values only, so the sign is put back by hand. With an
    // exponent of 2, cv = -0.5 becomes -0.25.
    const float cw = cv < 0.0f ? -MP_WorkTableA[MP_ModIndex(-cv * 65535.0f)] : MP_WorkTableA[MP_ModIndex(cv * 65535.0f)];
    // The window covers three quarters of the texture and the position moves it over the remaining
    // quarter: kPx = 1 reads 0 to 0.75 and kPx = 0 reads 0.25 to 1.
    const float tx = ((cw * 0.5f + 0.5f) * 0.75f + (1.0f - j.fval[kPx]) * 0.25f) * static_cast<float>(tex.width);
    return static_cast<float>(MP_SampleGreen(tx, rowTy, tex.width, tex.height, tex.data)) * (1.0f / 65535.0f);
}

// The vertical counterpart of the column mapping. It calls pow directly instead of using the
// table, as it is needed just once per row.
inline float vignetteRowTy(const KernelJobRecord& j, const Texture& tex, int y) {
    const float rv = (static_cast<float>(y) / static_cast<float>(j.height) - 0.5f) * 2.0f;
    const float mag = std::pow(std::fabs(rv), j.fval[kQ]);
    const float rw = rv < 0.0f ? -mag : (rv > 0.0f ? mag : 0.0f);
    return ((rw * 0.5f + 0.5f) * 0.75f + (1.0f - j.fval[kPy]) * 0.25f) * static_cast<float>(tex.height);
}

// A texel of 1 leaves the pixel unchanged for either sign of d. A positive d darkens where the
// texel is lower: c = 0.5 and d = 1 give 0.5. A negative d brightens there: c = 0.5 and d = -1
// give 1.5.
inline float vignetteFactor(float c, float d) {
    return d >= 0.0f ? c * d + 1.0f - d : (2.0f - c) * (-d) + 1.0f + d;
}

void vignetteRowsFull(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float d = j.fval[kD];
    float rowTy = 0.0f;
    // The effect is called per pixel, so the row's texel position is remembered here. The start
    // value -1 matches no row and forces the first calculation.
    int rowOf = -1;
    placedRows<true>(t, 4, 5, [&](int x, int y, const MP_RGB& S) {
        if (y != rowOf) {
            rowTy = vignetteRowTy(j, tex, y);
            rowOf = y;
        }
        return mul(S, vignetteFactor(vignetteTexel(j, tex, x, rowTy), d));
    });
}

// On the 16-bit values: a factor of exactly 1 gives the source back unchanged.
void vignetteRowsFast(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float d = j.fval[kD];
    const int w = j.width;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const float rowTy = vignetteRowTy(j, tex, y);
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        const uint16_t* s = j.src + row;
        uint16_t* o = j.dst + row;
        for (int x = 0; x < w; ++x) {
            const float f = vignetteFactor(vignetteTexel(j, tex, x, rowTy), d);
            for (int c = 0; c < 3; ++c) {
                float v = static_cast<float>(s[3 * x + c]) * f;
                // With d above 1 the factor can be negative, so the lower limit matters as much as
                // the upper. Written this way, a NaN also ends up as 0.
                v = v > 0.0f ? (v < 65535.0f ? v : 65535.0f) : 0.0f;
                o[3 * x + c] = static_cast<uint16_t>(v);
            }
        }
    }
}

// --- the frame, run to its end -----------------------------------------------------------------------------

enum class Outcome { Refused, Aborted, Done };

// The texture frame: scratch image and test, before() (false: -1), masks, setup(KernelJob), phases and the
// copy back when every batch ran.
template <class Before, class Setup>
Outcome runFrame(const Frame& f, const Texture& tex, bool ownOk, int width, int height, const uint16_t* src,
                 uint16_t* dst, Params* params, Before&& before, Setup&& setup) {
    // Tested before the size, so a missing texture or buffer is refused even for an empty picture.
    if (!params || !src || !dst || tex.empty() || !ownOk)
        return Outcome::Refused;
    // An empty picture counts as done with nothing written, so a caller with work to do afterwards
    // has to test the size itself.
    if (width <= 0 || height <= 0)
        return Outcome::Done;
    uint16_t* image = scratchImage(tex, ownOk, width, height);
    // before() runs only after the checks and the scratch image have succeeded, so a refused call
    // up to here skips its work.
    if (!image || !before())
        return Outcome::Refused;
    if (MP_PrepareGeometrySets(width, height, f.geometrySlot, params) < 0)
        return Outcome::Refused;
    // The rows write into the scratch image, which keeps the source readable throughout, even
    // where source and destination are the same buffer.
    TaskFuncParams tmpl = beginJob(width, height, src, image, params, f.layerSlot, tex);
    // Fills the slider slots before the phases start, since the table task may need them too.
    setup(KernelJob);
    // A stopped run returns before the copy, so the destination keeps its former content.
    if (!runPhases(f, tmpl, height))
        return Outcome::Aborted;
    copyImage(dst, image, width, height);
    return Outcome::Done;
}

// A stopped run reports 0 just like a finished one; only a refusal gives -1.
inline int resultOf(Outcome o) { return o == Outcome::Refused ? -1 : 0; }

// For the overlays whose texture can be read as it is.
const auto kNothingBefore = [] { return true; };

// Hue shift in degrees and saturation shift of two slider slots.
inline void colourShiftOf(const Params* p, int hueSlot, int satSlot, KernelJobRecord& j) {
    // The middle of the slider means no change: 0.5 gives 0 degrees and 0.75 gives 90. A negative
    // slot stands for an overlay without a hue slider.
    j.fval[kHue] = hueSlot >= 0 ? (unit(p, hueSlot) - 0.5f) * 360.0f : 0.0f;
    j.fval[kSat] = unit(p, satSlot) * 2.0f - 1.0f;
}

} // namespace

float MP_StructureToneWindow(float w) {
    const float g = std::fmod(std::fabs(0.5f - w), 0.25f);
    return 0.95f - (0.5f - std::fabs(0.5f - 4.0f * g)) * 0.85f;
}

// --- row and table tasks ---------------------------------------------------------------------------------

void MP_calcStructureToneRowsFull(TaskFuncParams t) { toneRows<true>(t); }
// These wrappers give the template versions the plain task signature that a Frame stores; each
// overlay hands over its full and its fast task as a pair.
void MP_calcStructureToneRowsFast(TaskFuncParams t) { toneRows<false>(t); }
void MP_calcStructureLightRowsFull(TaskFuncParams t) { lightRows<true>(t); }
void MP_calcStructureLightRowsFast(TaskFuncParams t) { lightRows<false>(t); }
void MP_calcStructureDoubleRowsFull(TaskFuncParams t) { doubleRows<true>(t); }
void MP_calcStructureDoubleRowsFast(TaskFuncParams t) { doubleRows<false>(t); }
void MP_calcStructureFilmframeRowsFull(TaskFuncParams t) { filmframeRows<true>(t); }
void MP_calcStructureFilmframeRowsFast(TaskFuncParams t) { filmframeRows<false>(t); }
void MP_calcStructureProjectionRowsFull(TaskFuncParams t) { projectionRows<true>(t); }
void MP_calcStructureProjectionRowsFast(TaskFuncParams t) { projectionRows<false>(t); }
void MP_calcStructureVignetteRowsFull(TaskFuncParams t) { vignetteRowsFull(t); }
void MP_calcStructureVignetteRowsFast(TaskFuncParams t) { vignetteRowsFast(t); }

// Uses the exponent that the dispatcher's setup puts into kQ, so it has to run after the setup and
// before the rows that look up their columns.
void MP_calcStructureVignetteTable(TaskFuncParams t) {
    const float q = job(t).fval[kQ];
    const int first = std::max(0, t.firstRow), end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * (1.0f / 65535.0f), q);
}

// --- dispatchers -----------------------------------------------------------------------------------------

int MP_calcPixelStructureTone(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture registry = readTexture(textureSlot(p, 0, 140, 171));
    // The texture turned by "Winkel", read by the rows; freed on every way out.
    OwnBuffer turned = registry.empty() ? OwnBuffer() : allocate(registry.bytes());
    // Takes the size of the registered texture but points at the turned copy, so the rows read the
    // copy and the registered pixels stay as they are.
    Texture tex = registry;
    tex.data = turned.get();
    const float w = unit(p, 2);
    // Called by runFrame as its before() step. Until then the turned buffer holds no picture, and
    // a non-zero result from the swirl refuses the call.
    const auto turn = [&] {
        return MP_StructureSwirl(registry.width, registry.height, registry.data, turned.get(), 1.0f - w, 0.5f, 0.0f,
                                 0.5f, 0.5f, 0) == 0;
    };
    const Frame f{8, 9, 4, MP_calcSplineTableSlot7B, MP_calcStructureToneRowsFull, MP_calcStructureToneRowsFast};
    // A failed allocation leaves turned empty, which runFrame receives as ownOk = false and
    // answers with a refusal.
    return resultOf(runFrame(f, tex, static_cast<bool>(turned), width, height, src, dst, p, turn,
                             [&](KernelJobRecord& j) {
                                 j.fval[kA] = unit(p, 1);
                                 // The same setting that turns the texture picks the window, so
                                 // the two have to stay in step.
                                 j.fval[kZ] = MP_StructureToneWindow(w);
                                 colourShiftOf(p, 3, 4, j);
                                 j.fval[kShadow] = unit(p, 5);
                                 j.fval[kHigh] = unit(p, 6);
                             }));
}

int MP_calcPixelStructureLight(int width, int height, uint16_t* src, uint16_t* dst, int, int dstBpp, Params* p) {
    if (!p)
        return -1;
    const Texture tex = readTexture(textureSlot(p, 0, 110, 133));
    // The geometry slot as the caller gave it, before the mask preparation rewrites it: the black and white
    // point reads it again.
    float geometry[MP_MAX_PARAMETERSETS];
    // Needs the full length of one parameter slot, since the whole slot is put back later.
    std::memcpy(geometry, p->p[7], sizeof geometry);
    const Frame f{6, 7, 4, MP_calcSplineTableSlot5B, MP_calcStructureLightRowsFull, MP_calcStructureLightRowsFast};
    const Outcome o = runFrame(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        j.fval[kA] = unit(p, 1);
        colourShiftOf(p, 2, 3, j);
        j.fval[kPx] = unit(p, 4, 0);
        j.fval[kPy] = unit(p, 4, 1);
    });
    // The size is tested again because runFrame also reports Done for an empty picture, which has
    // nothing to measure.
    if (o != Outcome::Done || width <= 0 || height <= 0)
        return resultOf(o);
    // Both values are read before the parameters are cleared just below.
    const float method = static_cast<float>(MP_LayerMethodId(p->p[6][0]));
    const float opacity = MP_LayerOpacity(p, 6) * 100.0f;
    // The black and white point step takes its settings from the same Params with another slot
    // layout. Slot 0 gets the method and opacity, slot 1 the saved geometry, and the rest stay 0.
    // The caller's slider values are gone after this call.
    std::memset(p->p, 0, sizeof p->p);
    p->p[0][0] = method;
    p->p[0][1] = opacity;
    std::memcpy(p->p[1], geometry, sizeof geometry);
    // Measured on the finished overlay, not on the source, so it has to follow runFrame and come
    // before the correction, which works in place on the destination.
    MP_GetMinMaxLuminance(static_cast<float>(width), static_cast<float>(height), dst, &p->lummin, &p->lummax);
    MP_calcPixelautomaticbwpoint(width, height, dst, dst, dstBpp, dstBpp, p);
    return 0;
}

int MP_calcPixelStructureDouble(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    // Kept in a variable because slot 280 is handled differently from the others in the range.
    const int slot = textureSlot(p, 0, 280, 291);
    const Texture tex = readTexture(slot);
    const auto resample = [&] {
        // For this slot the texture is made from the picture itself, scaled to the texture's size,
        // so the second exposure shows the same picture. The slot's former pixels are overwritten.
        if (slot == 280)
            MP_ZoomThreaded(static_cast<float>(tex.width), static_cast<float>(tex.height),
                            static_cast<float>(tex.width), static_cast<float>(width), static_cast<float>(height), 0.0f,
                            0.0f, static_cast<float>(width), static_cast<float>(height), src,
                            MP_GetTextureData(slot));
        return true;
    };
    const Frame f{6, 7, 4, MP_calcSplineTableSlot5B, MP_calcStructureDoubleRowsFull,
                  MP_calcStructureDoubleRowsFast};
    return resultOf(runFrame(f, tex, true, width, height, src, dst, p, resample, [&](KernelJobRecord& j) {
        // Halved, so the full slider blends source and texture in equal parts.
        j.fval[kA] = unit(p, 1) * 0.5f;
        j.fval[kK] = unit(p, 2) * 2.0f;
        // The -1 marks the missing hue slider; slot 3 holds the saturation.
        colourShiftOf(p, -1, 3, j);
        j.fval[kPx] = unit(p, 4, 0);
        j.fval[kPy] = unit(p, 4, 1);
    }));
}

int MP_calcPixelStructureFilmframe(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture tex = readTexture(textureSlot(p, 0, 300, 323));
    // No table task is given, as the rows look up neither a mask nor a curve.
    const Frame f{2, 3, 4, nullptr, MP_calcStructureFilmframeRowsFull, MP_calcStructureFilmframeRowsFast};
    return resultOf(runFrame(f, tex, true, width, height, src, dst, p, kNothingBefore,
                             [&](KernelJobRecord& j) { j.fval[kA] = unit(p, 1); }));
}

int MP_calcPixelStructureProjection(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture tex = readTexture(textureSlot(p, 0, 340, 345));
    const Frame f{4, 5, 4, nullptr, MP_calcStructureProjectionRowsFull, MP_calcStructureProjectionRowsFast};
    return resultOf(runFrame(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        // Keeps the picture's share between 0.1 and 0.9, so both the picture and the added light
        // contribute at either end of the slider.
        j.fval[kA] = unit(p, 1) * 0.8f + 0.1f;
        // Runs from 5 at slider 0 down to 2 at slider 1. A smaller value displaces more, and
        // staying at 2 or above keeps the rows' division away from zero.
        j.fval[kK] = (1.0f - unit(p, 2)) * 3.0f + 2.0f;
        // The record holds floats, so the switch is stored as 1 or 0 and tested against 0 by the
        // rows.
        j.fval[kMirror] = unit(p, 3) > 0.5f ? 1.0f : 0.0f;
    }));
}

int MP_calcPixelStructureVignette(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture tex = readTexture(textureSlot(p, 0, 240, 260));
    const Frame f{4, 5, 4, MP_calcStructureVignetteTable, MP_calcStructureVignetteRowsFull,
                  MP_calcStructureVignetteRowsFast};
    return resultOf(runFrame(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        // Runs from -2 to 2. At slider 0.5 it is 0, the factor is 1 and the fast path gives the
        // source back.
        j.fval[kD] = unit(p, 1) * 4.0f - 2.0f;
        // The exponent runs from 1, an even mapping, to 2, which enlarges the middle of the
        // texture. The table task and the row mapping both read it.
        j.fval[kQ] = unit(p, 2) + 1.0f;
        j.fval[kPx] = unit(p, 3, 0);
        j.fval[kPy] = unit(p, 3, 1);
    }));
}
