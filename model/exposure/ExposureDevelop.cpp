// RAW development and re-exposure of a picture: every operation runs named kernels on the full image (and
// the preview follows it), with 6 bytes a pixel in and out, no progress step, and both chain flags set.
#include "model/exposure/CExposure.h"

#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_console.h"
#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/exposure/ColourSpaces.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CModelProgress.h"
#include "model/services/IRawDevelopmentOptions.h"

#include <QCoreApplication>

#include <FreeImage.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Progress step of the development messages.
constexpr int kDevelopStep = 2;

// The six points (0, 1), (0.2, 1) ... (1, 1) as x, y pairs: a curve that leaves every brightness alone.
constexpr float kFlatCurve[12] = {0.0f, 1.0f, 0.2f, 1.0f, 0.4f, 1.0f, 0.6f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};

// A cleared record with the header the image model fills: loop step 1, the luminance weights, preview
// scaling factor 1 and the kernel exponent.
std::unique_ptr<Params> newParams() {
    // The nothrow form gives null instead of an exception when memory is short, so every caller
    // tests the result and reports the shortage itself.
    std::unique_ptr<Params> p(new (std::nothrow) Params);
    if (!p)
        return p;
    // Clearing the whole record first means that a parameter slot a caller does not set reaches
    // the kernel as 0 and not as leftover memory.
    std::memset(p.get(), 0, sizeof(Params));
    p->loopstep = 1;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = MP_UI_GetKernelExp();
    return p;
}

// The image is both source and target, so the kernel's result replaces the picture. A null image
// or an empty size is skipped silently, which lets ReExpose pass the preview without checking that
// there is one. The 6 bytes a pixel are three 16-bit channels.
void runInPlace(const char* kernel, int width, int height, uint16_t* image, Params* params) {
    if (!image || width < 1 || height < 1)
        return;
    OpenCLManager::instance()->executeKernel(kernel, width, height, image, image, 6, 6, params, -1, 0.0f,
                                             0.0f, true, true);
}

// Runs with the engine's panorama switch on, so that neighbourhoods wrap around horizontally.
void runInPlaceWrapped(const char* kernel, int width, int height, uint16_t* image, Params* params) {
    // The panorama mode is a setting of the engine and not of this call: it is remembered here and
    // put back after the run, otherwise later kernels would run with it switched on.
    const int panorama = MP_UI_GetPanoramaMode();
    MP_UI_SetPanoramaMode(1);
    runInPlace(kernel, width, height, image, params);
    MP_UI_SetPanoramaMode(panorama);
}

QString developText(const char* text) {
    return QCoreApplication::translate("IExposure", text);
}

float averageLuminance(int width, int height, const uint16_t* image) {
    return MP_UI_GetAverageLuminance(static_cast<float>(width), static_cast<float>(height), image);
}

} // namespace

// --- re-exposure -------------------------------------------------------------------------------------------

void CExposure::AutoExpose(float targetLuminance) {
    // The comparison is negated so that NaN is turned away as well as a negative target. Develop
    // calls this method for every picture, and one without a usable target keeps its brightness.
    if (!(targetLuminance >= 0.0f))
        return;
    const int forcedMode = MP_UI_GetCalcForceMode();
    const int timingLog = MP_UI_GetTimingLog();
    MP_UI_SetCalcForceMode(1);
    MP_UI_SetTimingLog(0);

    // ReExpose hands this member to the kernel as the starting value, so it has to be neutral
    // before the slider is worked out around 0.5.
    m_fExposureValue = 0.5f;
    const float current = averageLuminance(m_iWidth, m_iHeight, m_pImage);
    const float d = targetLuminance - current;
    const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f);
    // The small exponent makes even slight differences move the slider far, and the sign chooses
    // the side of 0.5. A difference of 0.1 gives 0.1^0.175 = 0.668 and a slider of about 0.83, a
    // difference of -0.1 about 0.17, and equal luminances exactly 0.5.
    float s = std::pow(std::fabs(d), 0.175f) * sign * 0.5f + 0.5f;
    // A difference of -1 would give a slider of 0; the lower limit keeps it at 0.01.
    s = s < 0.01f ? 0.01f : (s > 1.0f ? 1.0f : s);
    ReExpose(s);
    // The brightened or darkened picture is the new neutral.
    m_fExposureValue = 0.5f;
    // The last figure is the luminance ReExpose has measured on the changed image, so the line
    // shows how close the result came to the target.
    MP_Console("Raw:%f, Preview:%f - Slider:%f -> New:%f\n", static_cast<double>(current),
               static_cast<double>(targetLuminance), static_cast<double>(s),
               static_cast<double>(m_fAverageLuminance));

    MP_UI_SetTimingLog(timingLog);
    MP_UI_SetCalcForceMode(forcedMode);
}

// The kernel gets the value the pixels stand at now and the value they should have, and works on
// the pixels themselves. m_fExposureValue must therefore describe the present state of the image,
// and it is replaced only after both buffers have been run.
void CExposure::ReExpose(float value) {
    std::unique_ptr<Params> params = newParams();
    if (!params) {
        reportOutOfMemory();
        return;
    }
    params->p[0][0] = m_fExposureValue;
    params->p[1][0] = value;
    runInPlace("MP_calcPixelReExposePicture", m_iPreviewWidth, m_iPreviewHeight, m_pPreviewImage,
               params.get());
    runInPlace("MP_calcPixelReExposePicture", m_iWidth, m_iHeight, m_pImage, params.get());
    m_fExposureValue = value;
    m_fAverageLuminance = averageLuminance(m_iWidth, m_iHeight, m_pImage);
}

// Without a master the picture goes back to its own file through Reload; with one it becomes a
// synthetic copy of the master's current image, exposed to the given value.
bool CExposure::ReExposeFrom(CExposure* master, float value) {
    if (!master) {
        if (m_filePath.isEmpty())
            return false;
        m_bSynthetic = false;
        return Reload();
    }
    const uint16_t* source = master->currentImage();
    if (!source)
        return false;
    // A picture without an image, or one whose size no longer matches the master's, takes the master's sizes:
    // the kernel reads and writes both buffers at one size.
    if (!m_pImage || m_iWidth != master->m_iWidth || m_iHeight != master->m_iHeight ||
        m_iPreviewWidth != master->m_iPreviewWidth || m_iPreviewHeight != master->m_iPreviewHeight) {
        // Allocate takes no sizes as arguments, so all four members are set before it is called.
        m_iWidth = master->m_iWidth;
        m_iHeight = master->m_iHeight;
        m_iPreviewWidth = master->m_iPreviewWidth;
        m_iPreviewHeight = master->m_iPreviewHeight;
        if (!Allocate())
            return false;
    }
    m_bSynthetic = true;
    // A negative value stands for "no value given" and becomes the neutral 0.5: -1 gives 0.5,
    // while 0.7 stays 0.7.
    m_fExposureValue = value < 0.0f ? 0.5f : value;
    // Only the one buffer that currentImage() returns is filled below, so the preview mode in
    // force at this moment is kept with the picture.
    m_bPreviewModeAtSynthesis = previewModeOn();

    std::unique_ptr<Params> params = newParams();
    if (!params) {
        reportOutOfMemory();
        return false;
    }
    // The master's pixels count as neutral whatever its own exposure value is, so the run goes
    // from 0.5 to the new value.
    params->p[0][0] = 0.5f;
    params->p[1][0] = m_fExposureValue;
    // The target is fetched only now because Allocate above may have replaced the buffers.
    uint16_t* target = currentImage();
    const int w = currentWidth();
    const int h = currentHeight();
    if (!target || w < 1 || h < 1)
        return false;
    // Source and target are different buffers here, unlike in runInPlace: the master is the input
    // and this picture takes the result. The cast is needed because the input parameter is not
    // const.
    OpenCLManager::instance()->executeKernel("MP_calcPixelReExposePicture", w, h,
                                             const_cast<uint16_t*>(source), target, 6, 6, params.get(), -1,
                                             0.0f, 0.0f, true, true);
    m_fAverageLuminance = averageLuminance(w, h, target);
    return true;
}

// --- development -------------------------------------------------------------------------------------------

bool CExposure::Develop(FIBITMAP*& bitmap, float targetLuminance) {
    // 1. Fresh buffers; the painted masks stay. Buffers Load has just allocated are fresh already.
    const bool allocated = std::exchange(m_bAllocatedForDevelop, false);
    // Used in two places: at the start for buffers left from an earlier development, and after a
    // refused bitmap for those Load had allocated, which would otherwise stay behind without a
    // picture in them.
    auto freeBuffers = [this] {
        freeFullImage();
        freePreviewImage();
        freeWeightMaps();
    };
    if (!allocated)
        freeBuffers();

    // A bitmap of another size than the picture would be written past the image: refused.
    if (bitmap && FreeImage_HasPixels(bitmap) &&
        (static_cast<int64_t>(FreeImage_GetWidth(bitmap)) != m_iWidth ||
         static_cast<int64_t>(FreeImage_GetHeight(bitmap)) != m_iHeight)) {
        MP_Console("Develop: bitmap %u x %u does not fit the picture %d x %d\r\n", FreeImage_GetWidth(bitmap),
                   FreeImage_GetHeight(bitmap), m_iWidth, m_iHeight);
        if (allocated)
            freeBuffers();
        // Develop takes over the bitmap: every way out unloads it and sets the caller's pointer to
        // null, so that the caller cannot use or unload it a second time.
        FreeImage_Unload(bitmap);
        bitmap = nullptr;
        return false;
    }

    // 2.
    if (!allocated && !Allocate()) {
        if (bitmap)
            FreeImage_Unload(bitmap);
        bitmap = nullptr;
        return false;
    }
    // Two records, because the denoising kernel of step 5 has a slot layout of its own, while
    // prePass gathers its settings over several steps and is run at the end.
    std::unique_ptr<Params> denoise = newParams();
    std::unique_ptr<Params> prePass = newParams();
    if (!denoise || !prePass) {
        reportOutOfMemory();
        if (bitmap)
            FreeImage_Unload(bitmap);
        bitmap = nullptr;
        return false;
    }

    // 3. The picture.
    double start = MP_TimeNow();
    // A null bitmap, one without pixels or one of an unsupported type writes nothing, and the
    // image stays as it was allocated.
    own_FreeImage_ConvertToRGB16(bitmap, m_pImage, true);
    MP_Console("%11.4f ms own_FreeImage_ConvertToRGB16\r\n", MP_TimeSince(start));
    if (bitmap)
        FreeImage_Unload(bitmap);
    bitmap = nullptr;

    // 4. A RAW file to the brightness of its embedded preview.
    AutoExpose(targetLuminance);

    const IRawDevelopmentOptions* options = IRawDevelopmentOptions::current();
    const bool denoiseOn = options->denoiseActive();
    // Quality 1 and 2 run a separate kernel in step 5; quality 0 is only noted in the pre-pass
    // record in step 11.
    const int quality = options->denoiseQuality();
    const float slider = options->denoiseSharpness();
    const bool darkImages = options->denoiseDarkImages();

    // 5. Luminance denoising at high and ultra quality.
    if (denoiseOn && (quality == 1 || quality == 2)) {
        // The noise is measured after AutoExpose, on the brightness at which the kernel will work.
        const float base = MP_EstimateNoise(m_iWidth, m_iHeight, m_pImage, 2);
        // With the option for dark images the exponent runs from 0.08 for a black picture over 0.1
        // at luminance 0.5 to 0.12 for a white one. For a slider below 1 a smaller exponent means
        // a larger sigma, so dark pictures are denoised more strongly.
        const float power =
            darkImages ? 0.12f - (1.0f - averageLuminance(m_iWidth, m_iHeight, m_pImage)) * 0.04f : 0.1f;
        // A slider of 0.5 with power 0.1 gives 0.933, a noise estimate of 0.04 gives 0.2, and
        // sigma becomes about 0.187.
        float sigma = std::pow(slider, power) * std::pow(base, 0.5f);
        // Limits sigma to 0 to 1; NaN fails the first comparison and becomes 0.
        sigma = sigma > 0.0f ? (sigma < 1.0f ? sigma : 1.0f) : 0.0f;
        MP_Console("DeNoiseLumHD -> sigma: %f -> %f\r\n", static_cast<double>(base),
                   static_cast<double>(sigma));
        denoise->p[0][0] = sigma;
        denoise->p[1][0] = quality == 2 ? 0.667f : 0.334f;
        std::memcpy(denoise->p[2], kFlatCurve, sizeof(kFlatCurve));
        denoise->p[3][0] = 0.0f;
        denoise->p[3][1] = 100.0f;
        runInPlace("MP_calcPixelDeNoiseLumHD", m_iWidth, m_iHeight, m_pImage, denoise.get());
    }

    // 6.-7. The pre-pass record; first the hot pixels, through the median.
    if (denoiseOn && options->correctHotPixels()) {
        CModelProgress::message(
            kDevelopStep, named(developText(QT_TRANSLATE_NOOP("IExposure", "Hotpixel werden entfernt"))), 0);
        prePass->p[0][0] = 1.0f;
        std::memcpy(prePass->p[1], kFlatCurve, sizeof(kFlatCurve));
        prePass->p[2][0] = 0.0f;
        prePass->p[2][1] = 100.0f;
        runInPlaceWrapped("MP_calcPixelDeNoiseMedian", m_iWidth, m_iHeight, m_pImage, prePass.get());
    }

    // 8.-9. Dark areas.
    int flags = 0;
    // The median may have left its curve in p[1] and its range in p[2]. The slots the later steps
    // rely on are therefore given their "off" values here and below, whichever options are active.
    prePass->p[1][0] = 0.0f;
    if (options->exposureOptimisationActive() && options->optimiseDarkColours()) {
        CModelProgress::message(
            kDevelopStep,
            named(developText(QT_TRANSLATE_NOOP("IExposure", "dunkle Bereiche werden optimiert"))), 0);
        // Each step that has work for the pre-pass sets a bit of its own: 1 dark areas, 2 white
        // balance, 4 denoising, 8 colour space. Step 13 chooses the kernel by them.
        flags |= 1;
        prePass->p[1][0] = 1.0f;
    }

    // 10. White balance.
    prePass->p[2][0] = 1.0f;
    prePass->p[2][1] = 1.0f;
    prePass->p[2][2] = 1.0f;
    if (options->whiteBalanceActive()) {
        CModelProgress::message(
            kDevelopStep, named(developText(QT_TRANSLATE_NOOP("IExposure", "Weißabgleich wird berechnet"))),
            0);
        flags |= 2;
        start = MP_TimeNow();
        // The white value is taken from the image as the earlier steps have left it and written
        // straight into the three slots, replacing the 1s.
        MP_GetWhiteValue(options->colourTemperature(), static_cast<float>(m_iWidth),
                         static_cast<float>(m_iHeight), m_pImage, &prePass->p[2][0], &prePass->p[2][1],
                         &prePass->p[2][2]);
        MP_Console("%11.4f ms MP_GetWhiteValue r:%f g:%f b:%f\r\n", MP_TimeSince(start),
                   static_cast<double>(prePass->p[2][0]), static_cast<double>(prePass->p[2][1]),
                   static_cast<double>(prePass->p[2][2]));
    }

    // 11. Normal denoising inside the pre-pass.
    prePass->p[0][0] = -1.0f;
    if (denoiseOn && quality == 0) {
        CModelProgress::message(
            kDevelopStep, named(developText(QT_TRANSLATE_NOOP("IExposure", "Entrauschen wird berechnet"))),
            0);
        flags |= 4;
        prePass->p[0][0] = std::pow(slider, 0.5f);
        if (darkImages) {
            start = MP_TimeNow();
            const float lum = averageLuminance(m_iWidth, m_iHeight, m_pImage);
            // Moves the value towards 1 by the share the picture lacks in brightness: a slider of
            // 0.25 gives 0.5, and a luminance of 0.4 raises it to 0.5 + 0.5 x 0.6 = 0.8. At
            // luminance 1 it stays at 0.5.
            prePass->p[0][0] += (1.0f - prePass->p[0][0]) * (1.0f - lum);
            MP_Console("%11.4f ms MP_UI_GetAverageLuminance Lum:%f -> Schärfe:%f\r\n", MP_TimeSince(start),
                       static_cast<double>(lum), static_cast<double>(prePass->p[0][0]));
        }
    }

    // 12. sRGB to XYZ, then XYZ to the chosen space.
    ColourMatrixToSlot(kColourSpaces[0].toXYZ, prePass->p[3]);
    // By default the second matrix leads back to sRGB, so a combined pre-pass without a chosen
    // space changes no colour space.
    ColourMatrixToSlot(kColourSpaces[0].fromXYZ, prePass->p[4]);
    if (options->colourSpaceActive()) {
        const int space = options->colourSpace();
        // Index 0 is the space the picture is already in and needs no conversion; an index outside
        // the table is ignored, and the picture stays in sRGB.
        if (space > 0 && space < kColourSpaceCount) {
            ColourMatrixToSlot(kColourSpaces[space].fromXYZ, prePass->p[4]);
            // If this remains the only bit, step 13 runs the plain conversion without wrapping;
            // together with others the combined kernel gets the same matrices. With no bit set no
            // kernel runs.
            flags |= 8;
        }
    }

    // 13.
    if (flags == 8)
        runInPlace("MP_calcPixelColorSpaceConversion", m_iWidth, m_iHeight, m_pImage, prePass.get());
    else if (flags != 0)
        runInPlaceWrapped("MP_calcPixelCombinedPrePass", m_iWidth, m_iHeight, m_pImage, prePass.get());

    // 14. The series builds the preview after aligning.
    if (options->alignmentActive() &&
        (options->correctShift() || options->correctMotion() || options->correctMicroDetails()))
        return true;

    // 15.
    start = MP_TimeNow();
    // The whole image is scaled into the preview, and only now, so that the preview shows the
    // result of every step before.
    MP_UI_zoomPreviewPicture(static_cast<float>(m_iPreviewWidth), static_cast<float>(m_iPreviewHeight),
                             static_cast<float>(m_iPreviewWidth), static_cast<float>(m_iWidth),
                             static_cast<float>(m_iHeight), 0.0f, 0.0f, static_cast<float>(m_iWidth),
                             static_cast<float>(m_iHeight), m_pImage, m_pPreviewImage);
    MP_Console("%11.4f ms MP_UI_zoomPreviewPicture(%d,%d) to (%d,%d)\r\n", MP_TimeSince(start), m_iWidth,
               m_iHeight, m_iPreviewWidth, m_iPreviewHeight);
    return true;
}

// The short form for batches: conversion and exposure only, with none of the development options.
// Unlike CExposure::Develop it does not unload the bitmap on any path, so that stays with the
// caller.
bool CExposureBatch::Develop(FIBITMAP*& bitmap, float targetLuminance) {
    freeFullImage();
    freePreviewImage();
    freeWeightMaps();

    // Both sides need at least 500 pixels, so 4000 x 499 is refused. The old buffers are gone by
    // then, and a refusal leaves the picture without an image.
    if (!bitmap || !FreeImage_HasPixels(bitmap) || FreeImage_GetWidth(bitmap) < 500 ||
        FreeImage_GetHeight(bitmap) < 500)
        return false;
    // A bitmap of another size than the picture would be written past the image: refused.
    if (static_cast<int64_t>(FreeImage_GetWidth(bitmap)) != m_iWidth ||
        static_cast<int64_t>(FreeImage_GetHeight(bitmap)) != m_iHeight)
        return false;
    if (!Allocate())
        return false;

    own_FreeImage_ConvertToRGB16(bitmap, m_pImage, true);
    AutoExpose(targetLuminance);

    if (previewModeOn()) {
        MP_UI_zoomPreviewPicture(static_cast<float>(m_iPreviewWidth), static_cast<float>(m_iPreviewHeight),
                                 static_cast<float>(m_iPreviewWidth), static_cast<float>(m_iWidth),
                                 static_cast<float>(m_iHeight), 0.0f, 0.0f, static_cast<float>(m_iWidth),
                                 static_cast<float>(m_iHeight), m_pImage, m_pPreviewImage);
        // In preview mode the full image is only the source of the preview, so it may be freed
        // only after the scaling.
        freeFullImage();
    }
    return true;
}
