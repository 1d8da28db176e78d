/*
 * Maps kernel names to dispatcher functions and runs one of them on the CPU over caller-supplied
 * 16-bit picture buffers. A constant table pairs each name with its dispatcher; it can be read
 * entry by entry from outside or searched by exact name. A run takes the run lock, stores the
 * progress settings in the shared MP_KernelProgress, checks the pointers, looks the name up and
 * hands over to the dispatcher. The parameter record belongs to the caller, who can prepare it
 * with the defaults set here, then write the filter's own values and start the run.
 */
#include "mp_kernels.h"

#include "mp_console.h"
#include "mp_settings.h"
#include "mp_tasks.h"

#include "filters/tone/mp_mirror.h"
#include "filters/tone/mp_tonemap.h"
#include "filters/tone/mp_bwpoint.h"
#include "filters/tone/mp_curves.h"
#include "filters/tone/mp_detail.h"
#include "filters/tone/mp_grain.h"
#include "filters/tone/mp_lens.h"
#include "filters/tone/mp_prepass.h"
#include "filters/colour/mp_border.h"
#include "filters/colour/mp_channel_ops.h"
#include "filters/colour/mp_colour_hsv.h"
#include "filters/colour/mp_histogram_equalize.h"
#include "filters/colour/mp_colour_pixel.h"
#include "filters/colour/mp_colour_space.h"
#include "filters/colour/mp_bubble.h"
#include "filters/colour/mp_painting.h"
#include "filters/colour/mp_drawing.h"
#include "filters/colour/mp_composites.h"
#include "filters/colour/mp_mandelbrot.h"
#include "filters/colour/mp_palette_mosaic.h"
#include "filters/colour/mp_popart.h"
#include "filters/colour/mp_psycho.h"
#include "fusion/mp_focus_stack.h"
#include "fusion/mp_hdr_neighbourhood.h"
#include "fusion/mp_merge.h"
#include "filters/noise/mp_noise.h"
#include "filters/warp/mp_warp.h"
#include "filters/noise/mp_smooth.h"
#include "filters/noise/mp_glow_lens.h"
#include "filters/texture/mp_texture.h"
#include "filters/overlay/mp_overlay.h"
#include "filters/relief/mp_relief.h"

#include <cstring>

namespace {
// In the engine's fixed order; each kernel family adds its dispatchers as it lands.
const MP_KernelEntry kKernelTable[] = {
    {"MP_calcPixelCombinedPrePass", MP_calcPixelCombinedPrePass},
    {"MP_calcPixelYFlip", MP_calcPixelYFlip},
    {"MP_calcPixelXFlip", MP_calcPixelXFlip},
    {"MP_calcPixelEnhance", MP_calcPixelEnhance},
    {"MP_calcPixelColorEnhance", MP_calcPixelColorEnhance},
    {"MP_calcPixelArtworkEnhance", MP_calcPixelArtworkEnhance},
    {"MP_calcPixelOilpaint", MP_calcPixelOilpaint},
    {"MP_calcPixelTMmeandiff", MP_calcPixelTMmeandiff},
    {"MP_calcPixelTMmeanlog", MP_calcPixelTMmeanlog},
    {"MP_calcPixelTMmeanlin", MP_calcPixelTMmeanlin},
    {"MP_calcPixelTMmeanexp", MP_calcPixelTMmeanexp},
    {"MP_calcPixelTMfattal", MP_calcPixelTMfattal},
    {"MP_calcPixelTMgradlum", MP_calcPixelTMgradlum},
    {"MP_calcPixelTMconstgradlum", MP_calcPixelTMconstgradlum},
    {"MP_calcPixelTMsigmoid", MP_calcPixelTMsigmoid},
    {"MP_calcPixelTMlummeangrad", MP_calcPixelTMlummeangrad},
    {"MP_calcPixelTMintense", MP_calcPixelTMintense},
    {"MP_calcPixelDeNoiseAverage", MP_calcPixelDeNoiseAverage},
    {"MP_calcPixelSubDeNoiseAverage", MP_calcPixelSubDeNoiseAverage},
    {"MP_calcPixelDeNoiseMedian", MP_calcPixelDeNoiseMedian},
    {"MP_calcPixelDeNoiseVariance", MP_calcPixelDeNoiseVariance},
    {"MP_calcPixelDeNoiseMinMax", MP_calcPixelDeNoiseMinMax},
    {"MP_calcPixelDeNoiseIterative", MP_calcPixelDeNoiseIterative},
    {"MP_calcPixelDeNoiseHD", MP_calcPixelDeNoiseHD},
    {"MP_calcPixelDeNoiseLumHD", MP_calcPixelDeNoiseLumHD},
    {"MP_calcPixelSyntheticExposePicture", MP_calcPixelSyntheticExposePicture},
    {"MP_calcPixelReExposePicture", MP_calcPixelReExposePicture},
    {"MP_calcPixelLocalWhitebalance", MP_calcPixelLocalWhitebalance},
    {"MP_calcPixelColorIntensity", MP_calcPixelColorIntensity},
    {"MP_calcPixelColorMix", MP_calcPixelColorMix},
    {"MP_calcPixelColorTemperature", MP_calcPixelColorTemperature},
    {"MP_calcPixelDaytime", MP_calcPixelDaytime},
    {"MP_calcPixelYeartime", MP_calcPixelYeartime},
    {"MP_calcPixelPolfilter", MP_calcPixelPolfilter},
    {"MP_calcPixelWeighedBW", MP_calcPixelWeighedBW},
    {"MP_calcPixelColorTint", MP_calcPixelColorTint},
    {"MP_calcPixelbwpoint", MP_calcPixelbwpoint},
    {"MP_calcPixelmanualbwpoint", MP_calcPixelmanualbwpoint},
    {"MP_calcPixelautomaticbwpoint", MP_calcPixelautomaticbwpoint},
    {"MP_calcPixelManualRGBpoint", MP_calcPixelManualRGBpoint},
    {"MP_calcPixelLightShadow", MP_calcPixelLightShadow},
    {"MP_calcPixelColorLightShadow", MP_calcPixelColorLightShadow},
    {"MP_calcPixelChromaticAberration", MP_calcPixelChromaticAberration},
    {"MP_calcPixelComicPaint", MP_calcPixelComicPaint},
    {"MP_calcPixelPencilPaint", MP_calcPixelPencilPaint},
    {"MP_calcPixelChannelSmooth", MP_calcPixelChannelSmooth},
    {"MP_calcPixelImageSmooth", MP_calcPixelImageSmooth},
    {"MP_calcPixelVeilingGlare", MP_calcPixelVeilingGlare},
    {"MP_calcPixelLocalContrast", MP_calcPixelLocalContrast},
    {"MP_calcPixelLocalContour", MP_calcPixelLocalContour},
    {"MP_calcPixelColorContrast", MP_calcPixelColorContrast},
    {"MP_calcPixelColorSmooth", MP_calcPixelColorSmooth},
    {"MP_calcPixelSkySmooth", MP_calcPixelColorSmooth},
    {"MP_calcPixelImageBloom", MP_calcPixelImageBloom},
    {"MP_calcPixelNeonLight", MP_calcPixelNeonLight},
    {"MP_calcPixelSharpen", MP_calcPixelSharpen},
    {"MP_calcPixelHDSharpen", MP_calcPixelHDSharpen},
    {"MP_calcPixelHDLumSharpen", MP_calcPixelHDLumSharpen},
    {"MP_calcPixelSubSharpen", MP_calcPixelSubSharpen},
    {"MP_calcPixelBasicTools", MP_calcPixelBasicTools},
    {"MP_calcPixelAddGrain", MP_calcPixelAddGrain},
    {"MP_calcPixelHSL", MP_calcPixelHSL},
    {"MP_calcPixelHueShift", MP_calcPixelHueShift},
    {"MP_calcPixelHueExpose", MP_calcPixelHueExpose},
    {"MP_calcPixelVignette", MP_calcPixelVignette},
    {"MP_calcPixelCenterLight", MP_calcPixelCenterLight},
    {"MP_calcPixelLensCorrection", MP_calcPixelLensCorrection},
    {"MP_calcPixelChromaticMove", MP_calcPixelChromaticMove},
    {"MP_calcPixelFocus", MP_calcPixelFocus},
    {"MP_calcPixelBokehBlur", MP_calcPixelBokehBlur},
    {"MP_calcPixelTiltShift", MP_calcPixelTiltShift},
    {"MP_calcPixelTiltFog", MP_calcPixelTiltFog},
    {"MP_calcPixelTiltColor", MP_calcPixelTiltColor},
    {"MP_calcPixelHistogramEqualize", MP_calcPixelHistogramEqualize},
    {"MP_calcPixelWhitebalance", MP_calcPixelWhitebalance},
    {"MP_calcPixelGradationLagrange", MP_calcPixelGradationLagrange},
    {"MP_calcPixelBleachBypass", MP_calcPixelBleachBypass},
    {"MP_calcPixelPosterize", MP_calcPixelPosterize},
    {"MP_calcPixelLightTuner", MP_calcPixelLightTuner},
    {"MP_calcPixelWaxPaint", MP_calcPixelWaxPaint},
    {"MP_calcPixelSoftRelief", MP_calcPixelSoftRelief},
    {"MP_calcPixelOelbild", MP_calcPixelOelbild},
    {"MP_calcPixelPlastics", MP_calcPixelPlastics},
    {"MP_calcPixelAddReflector", MP_calcPixelAddReflector},
    {"MP_calcPixelUnderWater", MP_calcPixelUnderWater},
    {"MP_calcPixelColorSolarize", MP_calcPixelColorSolarize},
    {"MP_calcPixelGreyscale", MP_calcPixelGreyscale},
    {"MP_calcPixelNegative", MP_calcPixelNegative},
    {"MP_calcPixelGammaColor", MP_calcPixelGammaColor},
    {"MP_calcPixelSepia", MP_calcPixelSepia},
    {"MP_calcPixelColorBalance", MP_calcPixelColorBalance},
    {"MP_calcPixelColorPalette", MP_calcPixelColorPalette},
    {"MP_calcPixelMandelbrot", MP_calcPixelMandelbrot},
    {"MP_calcPixelC64", MP_calcPixelC64},
    {"MP_calcPixelPainting", MP_calcPixelPainting},
    {"MP_calcPixelBubble", MP_calcPixelBubble},
    {"MP_calcPixelAirbag", MP_calcPixelAirbag},
    {"MP_calcPixelRotate", MP_calcPixelRotate},
    {"MP_calcPixelAddFrame", MP_calcPixelAddFrame},
    {"MP_calcPixelPerspective", MP_calcPixelPerspective},
    {"MP_calcPixelHorizon", MP_calcPixelHorizon},
    {"MP_calcPixelTwirl", MP_calcPixelTwirl},
    {"MP_calcPixelMagnet", MP_calcPixelMagnet},
    {"MP_calcPixelWarp", MP_calcPixelWarp},
    {"MP_calcPixelDirBlur", MP_calcPixelDirBlur},
    {"MP_calcPixelDirSharpen", MP_calcPixelDirSharpen},
    {"MP_calcPixelRadialBlur", MP_calcPixelRadialBlur},
    {"MP_calcPixelWaveDistort", MP_calcPixelWaveDistort},
    {"MP_calcPixelBorder", MP_calcPixelBorder},
    {"MP_calcPixelColorSpaceConversion", MP_calcPixelColorSpaceConversion},
    {"MP_calcPixelSinCity", MP_calcPixelSinCity},
    {"MP_calcPixelInvSinCity", MP_calcPixelInvSinCity},
    {"MP_calcPixelStars", MP_calcPixelStars},
    {"MP_calcPixelMoon", MP_calcPixelMoon},
    {"MP_calcPixelGlasStruct", MP_calcPixelGlasStruct},
    {"MP_calcPixelCubify", MP_calcPixelCubify},
    {"MP_calcPixelStructureTone", MP_calcPixelStructureTone},
    {"MP_calcPixelStructureDust", MP_calcPixelStructureDust},
    {"MP_calcPixelStructureLight", MP_calcPixelStructureLight},
    {"MP_calcPixelStructureDouble", MP_calcPixelStructureDouble},
    {"MP_calcPixelStructureFilmframe", MP_calcPixelStructureFilmframe},
    {"MP_calcPixelStructureProjection", MP_calcPixelStructureProjection},
    {"MP_calcPixelStructureVignette", MP_calcPixelStructureVignette},
    {"MP_calcPixelStructureCloth", MP_calcPixelStructureCloth},
    {"MP_calcPixelStructureCrack", MP_calcPixelStructureCrack},
    {"MP_calcPixelStructureStone", MP_calcPixelStructureStone},
    {"MP_calcPixelStructurePaper", MP_calcPixelStructurePaper},
    {"MP_calcPixelStructureMetal", MP_calcPixelStructureMetal},
    {"MP_calcPixelStructurePuzzle", MP_calcPixelStructurePuzzle},
    {"MP_calcPixelBlackWhite", MP_calcPixelBlackWhite},
    {"MP_calcPixelLensFlare", MP_calcPixelLensFlare},
    {"MP_calcPixelRain", MP_calcPixelRain},
    {"MP_calcPixelSnow", MP_calcPixelSnow},
    {"MP_calcPixelAirBubbles", MP_calcPixelAirBubbles},
    {"MP_calcPixelSoapBubbles", MP_calcPixelSoapBubbles},
    {"MP_calcPixelRegenbogen", MP_calcPixelRegenbogen},
    {"MP_calcPixelPolarLight", MP_calcPixelPolarLight},
    {"MP_calcPixelPopart", MP_calcPixelPopart},
    {"MP_calcPixelPsycho", MP_calcPixelPsycho},
    {"MP_calcPixelSoftContrast", MP_calcPixelSoftContrast},
    {"MP_calcPixelSoftRGBContrast", MP_calcPixelSoftRGBContrast},
    {"MP_calcPixelRemoveArtifacts", MP_calcPixelRemoveArtifacts},
    {"MP_calcPixelpercentbwpoint", MP_calcPixelpercentbwpoint},
    {"MP_calcPixelErode", MP_calcPixelErode},
    {"MP_calcPixelDilate", MP_calcPixelDilate},
    {"MP_calcPixelDoppler", MP_calcPixelDoppler},
    {"MP_calcPixelRedEyes", MP_calcPixelRedEyes},
    {"MP_calcPixelHDRaverage", MP_calcPixelHDRaverage},
    {"MP_calcPixelFastHDRentropy", MP_calcPixelFastHDRentropy},
    {"MP_calcPixelFastHDRdistance", MP_calcPixelFastHDRdistance},
    {"MP_calcPixelFastHDRrgrbgb", MP_calcPixelFastHDRrgrbgb},
    {"MP_calcPixelHDRlumentropy", MP_calcPixelHDRlumentropy},
    {"MP_calcPixelHDRlumrgb", MP_calcPixelHDRlumrgb},
    {"MP_calcPixelHDRlinear", MP_calcPixelHDRlinear},
    {"MP_calcPixelHDRloglinear", MP_calcPixelHDRloglinear},
    {"MP_calcPixelHDRquadriclinear", MP_calcPixelHDRquadriclinear},
    {"MP_calcPixelHDRsatlig", MP_calcPixelHDRsatlig},
    {"MP_calcPixelFastHDRabsdist", MP_calcPixelFastHDRabsdist},
    {"MP_calcPixelHDRdetail", MP_calcPixelHDRdetail},
    {"MP_calcPixelHDRrgbdetail", MP_calcPixelHDRrgbdetail},
    {"MP_calcPixelHDRfocusstacklin", MP_calcPixelHDRfocusstacklin},
    {"MP_calcPixelHDRfocusstacklum", MP_calcPixelHDRfocusstacklum},
    {"MP_calcPixelHDRfocusstackrgb", MP_calcPixelHDRfocusstackrgb},
    {"MP_calcPixelHDRfocusstackvar", MP_calcPixelHDRfocusstackvar},
    {"MP_calcPixelHDRfocusstackmse", MP_calcPixelHDRfocusstackmse},
    {"MP_calcPixelHDRfocusstackmce", MP_calcPixelHDRfocusstackmce},
    {"MP_calcPixelHDRfocusstackpyramidmse", MP_calcPixelHDRfocusstackpyramidmse},
    {"MP_calcPixelHDRfocusstackpyramidmce", MP_calcPixelHDRfocusstackpyramidmce},
    {"MP_calcPixelHDRlinBlurHorVer", MP_calcPixelHDRlinBlurHorVer},
};
} // namespace

// Resets the whole record, not just its header fields: every byte becomes zero first, then the few
// fields whose default is not zero are filled in. Call it before setting any filter-specific
// value, because whatever the record held earlier is lost, pointers included. The pointer is used
// without a check, so it must refer to a complete Params.
void MP_ClearParamsStandardHeader(Params* params) {
    // Has to stay the first step, as it would wipe the defaults written below. A byte-wise clear
    // also requires Params to remain a plain data type; a member with a constructor or virtual
    // functions would be corrupted by it.
    std::memset(params, 0, sizeof(Params));
    // The loop step, luminance weights and kernel exponent are fetched from the settings at this
    // moment. A record kept for later runs does not follow a settings change until it is prepared
    // again.
    params->loopstep = MP_UI_GetLoopstep();
    MP_UI_GetLuminanceWeights(&params->lumr, &params->lumg, &params->lumb);
    // These two start as a range inside 0..1, leaving a tenth free at either end; after the clear
    // alone both limits would be 0 and the range would be empty.
    params->lummin = 0.1f;
    params->lummax = 0.9f;
    // 1 is the neutral value for a factor. The 0 left by the clear would turn every product with
    // it into 0.
    params->previewscalingfactor = 1.0f;
    params->kernel_exponent = MP_UI_GetKernelExp();
}

// Gives access to the first entry of the constant table, which exists for the whole run of the
// program and must not be freed. No terminating entry marks its end, so a loop over it has to take
// its bound from MP_KernelTableSize.
const MP_KernelEntry* MP_KernelTable() { return kKernelTable; }
// Divides the bytes of the whole array by those of one entry, so the count follows the table when
// a line is added or removed. With 16-byte entries, three of them would give 48 / 16 = 3. This
// works only while kKernelTable is visible as an array; applied to the pointer from MP_KernelTable
// it would give a wrong number.
int MP_KernelTableSize() { return static_cast<int>(sizeof kKernelTable / sizeof kKernelTable[0]); }

// Searches the table from the top and returns the dispatcher of the first entry whose name is
// equal, or null. The names are the keys, not the functions: MP_calcPixelSkySmooth and
// MP_calcPixelColorSmooth lead to the same dispatcher. The table is never written, so the search
// itself needs no lock.
MP_KernelDispatcher MP_FindKernel(const char* name) {
    // strcmp has no defined result for a null pointer, so a missing name is treated like an
    // unknown one.
    if (!name)
        return nullptr;
    // The comparison covers the full name and is case-sensitive, so a prefix such as
    // MP_calcPixelHDR matches nothing. MP_calcPixelXFlip, the third entry, is found on the third
    // comparison. If a name were entered twice, the later entry would never be reached.
    for (const auto& e : kKernelTable)
        if (std::strcmp(e.name, name) == 0)
            return e.dispatcher;
    // Callers have to test for this null before calling through the result, as MP_RunKernelOnCPU
    // does.
    return nullptr;
}

// Returns -2 when a picture or the record is missing, 0 when the name is not in the table, and
// otherwise whatever the dispatcher returns. The sizes and the two bpp values are passed on as
// given, without a check here.
int MP_RunKernelOnCPU(const char* name, int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                      int dstBpp, Params* params, int progressStep, float progressOffset, float progressScale) {
    // The lock object lives until the function returns, by whichever path. It must come before the
    // progress writes, so that they and the dispatcher's work fall under the same hold.
    const MP_RunLock lock;
    // The progress values are stored ahead of the argument check, so even a call that ends with -2
    // or 0 replaces those of the previous run.
    MP_KernelProgress.step = progressStep;
    MP_KernelProgress.offset = progressOffset;
    MP_KernelProgress.scale = progressScale;
    // Every dispatcher reads its record; without one there is nothing to run, as with the kernel runner.
    if (!src || !dst || !params)
        return -2;
    // The name is resolved only after the pointer check: a call with both a missing buffer and an
    // unknown name returns -2 and prints nothing.
    const MP_KernelDispatcher dispatcher = MP_FindKernel(name);
    if (!dispatcher) {
        // A null name also arrives here, since the lookup gives null for it; the empty string
        // stands in because %s must not receive a null pointer. Neither picture has been touched
        // at this point.
        MP_Console("unknown kernel: %s\r\n", name ? name : "");
        return 0;
    }
    // Runs in the calling thread's call, still under the lock, and its result goes back to the
    // caller unchanged.
    return dispatcher(width, height, src, dst, srcBpp, dstBpp, params);
}
