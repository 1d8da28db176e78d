#include "mp_composites.h"

#include "mp_colour_frame.h"
#include "mp_colour_hsv.h"
#include "mp_colour_pixel.h"

#include "../../image/mp_resample.h"
#include "../../image/mp_statistics.h"
#include "../../mp_layer.h"
#include "../../mp_progress.h"
#include "../../mp_settings.h"
#include "../../mp_tasks.h"
#include "../noise/mp_glow_lens.h"
#include "../noise/mp_noise.h"
#include "../noise/mp_noise_frame.h"
#include "../tone/mp_bwpoint.h"
#include "../tone/mp_curves.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeBuffer {
    void operator()(void* p) const { std::free(p); }
};
using ImageBuffer = std::unique_ptr<uint16_t, FreeBuffer>;

// An image-sized buffer of the operator's own (the shared scratch buffer belongs to the steps).
ImageBuffer imageBuffer(int width, int height) {
    return ImageBuffer(static_cast<uint16_t*>(MP_NoiseAlloc(MP_NoiseImageBytes(width, height))));
}

void setLayer(Params& p, int slot, float method, float opacityPercent) {
    p.p[slot][0] = method;
    p.p[slot][1] = opacityPercent;
}
void clearSlot(Params& p, int slot) { std::memset(p.p[slot], 0, sizeof p.p[slot]); }
void setCurve(Params& p, int slot, const float (&xy)[12]) { std::memcpy(p.p[slot], xy, sizeof xy); }

// How a step ended: it failed for lack of memory (-1 for the operator), the engine was aborted while it ran
// (the effect buffer is incomplete: the operator ends without touching the destination), or it finished.
enum class Step { Failed, Aborted, Done };
Step stepResult(int rc) {
    if (rc != 0)
        return Step::Failed;
    return MP_UI_GetAbort() ? Step::Aborted : Step::Done;
}
int endOf(Step s) { return s == Step::Failed ? -1 : 0; }

// Lays the effect buffer over the source into the destination with the operator's layer method, opacity and
// local masks, or copies it when all three are neutral.
int compositeFinish(int width, int height, uint16_t* src, uint16_t* dst, const uint16_t* effect, Params* params,
                    int layerSlot, int geometrySlot, MP_TaskFunc rows) {
    if (MP_PrepareGeometrySets(width, height, geometrySlot, params) < 0)
        return -1;
    const int method = MP_LayerMethodId(params->p[layerSlot][0]);
    const float opacity = MP_LayerOpacity(params, layerSlot);
    if (method > 0 || opacity < 1.0f || params->geometry_needed != 0) {
        KernelJob.width = width;
        KernelJob.height = height;
        KernelJob.src = src;
        KernelJob.dst = dst;
        KernelJob.params = params;
        KernelJob.layerMethod = method;
        KernelJob.opacity = opacity;
        KernelJob.aux[MP_COMPOSITE_EFFECT] = const_cast<uint16_t*>(effect);
        TaskFuncParams tmpl = KernelTaskTemplate;
        tmpl.params = params;
        tmpl.job = &KernelJob;
        MP_RunColourRows(rows, tmpl, height, 0);
        KernelJob.aux[MP_COMPOSITE_EFFECT] = nullptr;
    } else {
        std::memcpy(dst, effect, MP_NoiseImageBytes(width, height));
    }
    return 0;
}

bool emptyRun(int width, int height, const uint16_t* src, const uint16_t* dst, const Params* params) {
    return width <= 0 || height <= 0 || !src || !dst || !params;
}

// Season tables: January, spring, summer, autumn and January again.
constexpr float kPaletteTable[8][5] = {
    {0.25f, 0.5f, 0.5f, 0.95f, 0.25f},   // red
    {0.28f, 0.55f, 0.57f, 0.92f, 0.28f}, // orange
    {0.3f, 0.8f, 0.62f, 0.8f, 0.3f},     // yellow
    {0.4f, 0.85f, 0.58f, 0.65f, 0.4f},   // green
    {0.5f, 0.55f, 0.5f, 0.43f, 0.5f},    // sky blue
    {0.5f, 0.5f, 0.5f, 0.42f, 0.5f},     // royal blue
    {0.46f, 0.5f, 0.5f, 0.47f, 0.46f},   // purple
    {0.4f, 0.5f, 0.5f, 0.5f, 0.4f},      // magenta
};
constexpr float kTemperatureTable[5] = {0.28f, 0.4f, 0.5f, 0.39f, 0.28f};
constexpr float kLightTable[5] = {0.1f, 0.45f, 0.5f, 0.25f, 0.1f};

// The bell-shaped mask curve of the polarising look: full effect in the middle tones, none at the ends.
constexpr float kBellCurve[12] = {0.0f, 0.0f, 0.2f, 0.8f, 0.4f, 1.0f, 0.6f, 1.0f, 0.8f, 0.8f, 1.0f, 0.0f};

} // namespace

MP_YeartimeValues MP_YeartimeTableValues(float day) {
    const float q = MP_SlotUnit(day) * 4.0f * 0.9999f;
    int i = static_cast<int>(q);
    i = i < 0 ? 0 : (i > 3 ? 3 : i);
    const float f = q - static_cast<float>(i);
    auto at = [i, f](const float (&T)[5]) { return (1.0f - f) * T[i] + f * T[i + 1]; };
    MP_YeartimeValues v{};
    for (int k = 0; k < 8; ++k)
        v.palette[k] = at(kPaletteTable[k]);
    v.temperature = at(kTemperatureTable);
    v.light = at(kLightTable);
    return v;
}

// Slots: 0 "Tag", 1 layer, 2 geometry. The caller's masks act in each step and once more in the composite.
int MP_calcPixelYeartime(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                         Params* params) {
    if (emptyRun(width, height, src, dst, params))
        return 0;
    const MP_YeartimeValues v = MP_YeartimeTableValues(params->p[0][0]);
    ImageBuffer effect = imageBuffer(width, height);
    if (!effect)
        return -1;
    auto P = std::make_unique<Params>(*params);
    float masks[MP_MAX_PARAMETERSETS];
    std::memcpy(masks, params->p[2], sizeof masks);

    for (int k = 0; k < 8; ++k)
        P->p[k][0] = v.palette[k];
    setLayer(*P, 8, 0.0f, 100.0f);
    std::memcpy(P->p[9], masks, sizeof masks);
    Step s = stepResult(MP_calcPixelColorPalette(width, height, src, effect.get(), srcBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    constexpr float kFlat[12] = {0.0f, 1.0f, 0.2f, 1.0f, 0.4f, 1.0f, 0.6f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};
    P->p[0][0] = v.temperature;
    setCurve(*P, 1, kFlat);
    setLayer(*P, 2, 0.0f, 100.0f);
    std::memcpy(P->p[3], masks, sizeof masks);
    s = stepResult(MP_calcPixelColorTemperature(width, height, effect.get(), effect.get(), dstBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    P->p[0][0] = 1.0f;
    P->p[1][0] = 0.0f;
    P->p[2][0] = v.light;
    P->p[3][0] = 0.5f;
    setLayer(*P, 4, 0.0f, 100.0f);
    std::memcpy(P->p[5], masks, sizeof masks);
    s = stepResult(MP_calcPixelLightShadow(width, height, effect.get(), effect.get(), dstBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    if (compositeFinish(width, height, src, dst, effect.get(), params, 1, 2, MP_calcLayerCompositeRowsGeo2) != 0)
        return -1;
    return 0;
}

// Slots: 0 "Details", 1 "Lichter", 2 "Farbe", 3 layer, 4 geometry. The steps run without masks.
int MP_calcPixelPolfilter(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params) {
    if (emptyRun(width, height, src, dst, params))
        return 0;
    const float D = MP_SlotUnit(params->p[0][0]);
    const float L = MP_SlotUnit(params->p[1][0]);
    const float F = MP_SlotUnit(params->p[2][0]);
    ImageBuffer buffer = imageBuffer(width, height);
    if (!buffer)
        return -1;
    uint16_t* e = buffer.get();
    auto P = std::make_unique<Params>(*params);

    P->p[0][0] = 1.0f;
    P->p[1][0] = 0.75f * D + 0.25f;
    setCurve(*P, 2, kBellCurve);
    setLayer(*P, 3, 0.0f, 100.0f);
    clearSlot(*P, 4);
    Step s = stepResult(MP_calcPixelLocalContrast(width, height, src, e, srcBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    P->p[0][0] = 1.0f;
    P->p[1][0] = 0.5f - 0.15f * D;
    setCurve(*P, 2, kBellCurve);
    setLayer(*P, 3, 0.0f, 100.0f);
    clearSlot(*P, 4);
    s = stepResult(MP_calcPixelSoftContrast(width, height, e, e, dstBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    P->p[0][0] = 1.0f;
    P->p[1][0] = 0.0f;
    P->p[2][0] = L;
    P->p[3][0] = 0.5f;
    setLayer(*P, 4, 0.0f, 100.0f);
    clearSlot(*P, 5);
    s = stepResult(MP_calcPixelLightShadow(width, height, e, e, dstBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    P->p[0][0] = F;
    P->p[1][0] = 0.5f;
    setLayer(*P, 2, 0.0f, 100.0f);
    clearSlot(*P, 3);
    s = stepResult(MP_calcPixelColorLightShadow(width, height, e, e, dstBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    // A larger "Lichter" lowers the middle of the curve.
    const float k = 1.0f - 0.4f * L;
    const float curve[12] = {0.0f, 0.0f, 0.2f, 0.2f * k, 0.4f, 0.4f * k, 0.6f, 0.6f * k, 0.8f, 0.8f * k, 1.0f, 1.0f};
    setCurve(*P, 0, curve);
    setLayer(*P, 1, 0.0f, 100.0f);
    clearSlot(*P, 2);
    s = stepResult(MP_calcPixelGradationLagrange(width, height, e, e, dstBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    MP_GetMinMaxLuminance(static_cast<float>(width), static_cast<float>(height), e, &P->lummin, &P->lummax);
    setLayer(*P, 0, 0.0f, 100.0f);
    clearSlot(*P, 1);
    s = stepResult(MP_calcPixelautomaticbwpoint(width, height, e, e, dstBpp, dstBpp, P.get()));
    if (s != Step::Done)
        return endOf(s);

    if (compositeFinish(width, height, src, dst, e, params, 3, 4, MP_calcLayerCompositeRowsGeo4) != 0)
        return -1;
    return 0;
}

// Slots: 0 "Spreizung", 1 layer, 2 geometry.
int MP_calcPixelWeighedBW(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params) {
    if (emptyRun(width, height, src, dst, params))
        return 0;
    const float clip = MP_SlotValue(params->p[0][0]) * 0.2f + 0.0001f;
    ImageBuffer effect = imageBuffer(width, height);
    ImageBuffer reduced = effect ? imageBuffer(width, height) : ImageBuffer();
    if (!effect || !reduced)
        return -1;

    // Black and white points over up to nine reductions, from a fifth of each side down. A pass in which no
    // luminance lies between the clips measures nothing (its minimum lies above its maximum) and is not
    // counted: it would pull the black point towards 2 and the white point towards 0.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const MP_ProgressState progress = MP_KernelProgress;
    double sumMin = 0.0, sumMax = 0.0;
    int passes = 0;
    float g = 0.2f;
    for (int i = 0; i < 10; ++i) {
        if (g >= 0.01f && w * g >= 2.0f && h * g > 2.0f) {
            const float rw = static_cast<float>(static_cast<int>(w * g));
            const float rh = static_cast<float>(static_cast<int>(h * g));
            MP_ZoomThreaded(rw, rh, rw, w, h, 0.0f, 0.0f, w, h, src, reduced.get());
            if (MP_UI_GetAbort())
                return 0; // the reduced copy may be incomplete
            float lo = 0.0f, hi = 0.0f;
            MP_GetMinMaxLuminanceClip(clip, rw, rh, reduced.get(), &lo, &hi);
            if (lo <= hi) {
                sumMin += lo;
                sumMax += hi;
                ++passes;
            }
        }
        MP_ReportProgress(progress.step, static_cast<float>(i) / 10.0f * progress.scale + progress.offset);
        g *= 0.7f;
    }
    const float oldMin = params->lummin, oldMax = params->lummax;
    params->lummin = passes > 0 ? static_cast<float>(sumMin / passes) : 0.0f;
    params->lummax = passes > 0 ? static_cast<float>(sumMax / passes) : 1.0f;
    reduced.reset();

    const Step s = stepResult(MP_calcPixelbwpoint(width, height, src, effect.get(), srcBpp, dstBpp, params));
    if (s == Step::Failed) { // a failed run leaves the caller's record as it was
        params->lummin = oldMin;
        params->lummax = oldMax;
    }
    if (s != Step::Done)
        return endOf(s);
    if (compositeFinish(width, height, src, dst, effect.get(), params, 1, 2, MP_calcLayerCompositeRowsGeo2) != 0)
        return -1;
    return 0;
}
