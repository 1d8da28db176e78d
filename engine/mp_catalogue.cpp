/*
 * Answers questions about a kernel from its full name, some of them with its parameters as well:
 * how wide a margin it needs, whether it leaves the picture unchanged, whether it must run on the
 * CPU, how large its pixel packs are and which slots it uses. Nearly every answer takes the same
 * path: the common prefix is cut off, and the rest is searched for from the front of a constant
 * table. The margin also feeds the pack size, so a changed margin entry changes both. Apart from
 * the writable flags in KernelForceCPUFlags, the state here is constant or built once.
 */
#include "mp_catalogue.h"

#include "mp_settings.h"
#include "filters/mp_slot.h"

#include <cmath>
#include <cstring>
#include <iterator>

// One flag for each name of kForceCPUKernels, at the same index. All start at 0, so until
// something sets one, MP_IsCPUOnlyKernel answers non-zero only for the names of kCPUOnlyKernels.
// No lock guards the array.
int KernelForceCPUFlags[MP_FORCE_CPU_FLAG_COUNT] = {};

namespace {

// Every list holds kernel names without the common prefix.
constexpr char kPrefix[] = "MP_calcPixel";
// sizeof also counts the terminating zero, hence the minus 1: 13 bytes of array give a prefix
// length of 12.
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

// The name table of the CPU dispatcher in its order, then Superquadric, which exists only on the device.
const char* const kKernels[] = {
    "CombinedPrePass",
    "YFlip",
    "XFlip",
    "Enhance",
    "ColorEnhance",
    "ArtworkEnhance",
    "Oilpaint",
    "TMmeandiff",
    "TMmeanlog",
    "TMmeanlin",
    "TMmeanexp",
    "TMfattal",
    "TMgradlum",
    "TMconstgradlum",
    "TMsigmoid",
    "TMlummeangrad",
    "TMintense",
    "DeNoiseAverage",
    "SubDeNoiseAverage",
    "DeNoiseMedian",
    "DeNoiseVariance",
    "DeNoiseMinMax",
    "DeNoiseIterative",
    "DeNoiseHD",
    "DeNoiseLumHD",
    "SyntheticExposePicture",
    "ReExposePicture",
    "LocalWhitebalance",
    "ColorIntensity",
    "ColorMix",
    "ColorTemperature",
    "Daytime",
    "Yeartime",
    "Polfilter",
    "WeighedBW",
    "ColorTint",
    "bwpoint",
    "manualbwpoint",
    "automaticbwpoint",
    "ManualRGBpoint",
    "LightShadow",
    "ColorLightShadow",
    "ChromaticAberration",
    "ComicPaint",
    "PencilPaint",
    "ChannelSmooth",
    "ImageSmooth",
    "VeilingGlare",
    "LocalContrast",
    "LocalContour",
    "ColorContrast",
    "ColorSmooth",
    "SkySmooth",
    "ImageBloom",
    "NeonLight",
    "Sharpen",
    "HDSharpen",
    "HDLumSharpen",
    "SubSharpen",
    "BasicTools",
    "AddGrain",
    "HSL",
    "HueShift",
    "HueExpose",
    "Vignette",
    "CenterLight",
    "LensCorrection",
    "ChromaticMove",
    "Focus",
    "BokehBlur",
    "TiltShift",
    "TiltFog",
    "TiltColor",
    "HistogramEqualize",
    "Whitebalance",
    "GradationLagrange",
    "BleachBypass",
    "Posterize",
    "LightTuner",
    "WaxPaint",
    "SoftRelief",
    "Oelbild",
    "Plastics",
    "AddReflector",
    "UnderWater",
    "ColorSolarize",
    "Greyscale",
    "Negative",
    "GammaColor",
    "Sepia",
    "ColorBalance",
    "ColorPalette",
    "Mandelbrot",
    "C64",
    "Painting",
    "Bubble",
    "Airbag",
    "Rotate",
    "AddFrame",
    "Perspective",
    "Horizon",
    "Twirl",
    "Magnet",
    "Warp",
    "DirBlur",
    "DirSharpen",
    "RadialBlur",
    "WaveDistort",
    "Border",
    "ColorSpaceConversion",
    "SinCity",
    "InvSinCity",
    "Stars",
    "Moon",
    "GlasStruct",
    "Cubify",
    "StructureTone",
    "StructureDust",
    "StructureLight",
    "StructureDouble",
    "StructureFilmframe",
    "StructureProjection",
    "StructureVignette",
    "StructureCloth",
    "StructureCrack",
    "StructureStone",
    "StructurePaper",
    "StructureMetal",
    "StructurePuzzle",
    "BlackWhite",
    "LensFlare",
    "Rain",
    "Snow",
    "AirBubbles",
    "SoapBubbles",
    "Regenbogen",
    "PolarLight",
    "Popart",
    "Psycho",
    "SoftContrast",
    "SoftRGBContrast",
    "RemoveArtifacts",
    "percentbwpoint",
    "Erode",
    "Dilate",
    "Doppler",
    "RedEyes",
    "HDRaverage",
    "FastHDRentropy",
    "FastHDRdistance",
    "FastHDRrgrbgb",
    "HDRlumentropy",
    "HDRlumrgb",
    "HDRlinear",
    "HDRloglinear",
    "HDRquadriclinear",
    "HDRsatlig",
    "FastHDRabsdist",
    "HDRdetail",
    "HDRrgbdetail",
    "HDRfocusstacklin",
    "HDRfocusstacklum",
    "HDRfocusstackrgb",
    "HDRfocusstackvar",
    "HDRfocusstackmse",
    "HDRfocusstackmce",
    "HDRfocusstackpyramidmse",
    "HDRfocusstackpyramidmce",
    "HDRlinBlurHorVer",
    "Superquadric",
};
// Valid catalogue indices run from 0 to this count minus 1. An index is simply the position in
// kKernels, so a name inserted in the middle shifts the index of each name after it.
constexpr int kKernelCount = static_cast<int>(std::size(kKernels));
// A forgotten comma makes the compiler join two neighbouring strings into one name; the count then
// falls short and the build stops here. A name added on purpose needs this number changed too.
static_assert(kKernelCount == 170, "169 named dispatchers and the device-only Superquadric");

// The measured kernels in the order of "kernel.ini".
const char* const kForceCPUKernels[MP_FORCE_CPU_FLAG_COUNT] = {
    "MP_calcPixelReExposePicture",
    "MP_calcPixelSyntheticExposePicture",
    "MP_calcPixelmanualbwpoint",
    "MP_calcPixelBasicTools",
    "MP_calcPixelColorTint",
    "MP_calcPixelNegative",
    "MP_calcPixelGreyscale",
    "MP_calcPixelColorSolarize",
    "MP_calcPixelGammaColor",
    "MP_calcPixelColorBalance",
    "MP_calcPixelColorIntensity",
    "MP_calcPixelColorTemperature",
    "MP_calcPixelWhitebalance",
    "MP_calcPixelGradationLagrange",
    "MP_calcPixelBleachBypass",
    "MP_calcPixelXFlip",
    "MP_calcPixelYFlip",
    "MP_calcPixelUnderWater",
    "MP_calcPixelDeNoiseMedian",
    "MP_calcPixelDeNoiseAverage",
    "MP_calcPixelSepia",
    "MP_calcPixelPosterize",
    "MP_calcPixelSharpen",
    "MP_calcPixelLocalWhitebalance",
    "MP_calcPixelLightShadow",
    "MP_calcPixelColorLightShadow",
    "MP_calcPixelHSL",
    "MP_calcPixelVignette",
    "MP_calcPixelLensCorrection",
    "MP_calcPixelAirbag",
    "MP_calcPixelWaveDistort",
    "MP_calcPixelColorPalette",
    "MP_calcPixelColorSpaceConversion",
    "MP_calcPixelDeNoiseHD",
    "MP_calcPixelDeNoiseLumHD",
    "MP_calcPixelHDSharpen",
    "MP_calcPixelHDLumSharpen",
    "MP_calcPixelHDRaverage",
    "MP_calcPixelFastHDRentropy",
    "MP_calcPixelFastHDRrgrbgb",
    "MP_calcPixelFastHDRdistance",
    "MP_calcPixelHDRlumentropy",
    "MP_calcPixelHDRlumrgb",
    "MP_calcPixelHDRlinear",
    "MP_calcPixelHDRloglinear",
    "MP_calcPixelHDRquadriclinear",
    "MP_calcPixelHDRsatlig",
    "MP_calcPixelFastHDRabsdist",
};

// Membership here is independent of kGeometrySlots further down: YFlip is listed here without
// having a slot there, while Negative has a slot there but is not listed here.
const char* const kGeometryKernels[] = {
    "YFlip",      "Rotate",         "AddFrame",      "Perspective", "Horizon",     "Twirl",        "Vignette",
    "Magnet",     "Warp",           "DirBlur",       "DirSharpen",  "Airbag",      "Focus",        "Border",
    "RadialBlur", "LensCorrection", "ChromaticMove", "UnderWater",  "WaveDistort", "CenterLight",  "TiltFog",
    "TiltColor",  "TiltShift",      "Mandelbrot",    "Popart",      "Oelbild",     "Superquadric",
};

// These four get a fixed factor in MP_GetPixelPerKernelPack, and their margin in kMargins is a
// constant 80.
const char* const kHDKernels[] = {"DeNoiseHD", "DeNoiseLumHD", "HDSharpen", "HDLumSharpen"};

// MP_IsCPUOnlyKernel looks here before it looks at the flags, so no flag can take a kernel of this
// list off the CPU. The list shares no name with kForceCPUKernels.
const char* const kCPUOnlyKernels[] = {
    "CombinedPrePass",
    "HDRlinBlurHorVer",
    "HistogramEqualize",
    "AddGrain",
    "bwpoint",
    "automaticbwpoint",
    "Stars",
    "Moon",
    "GlasStruct",
    "C64",
    "Painting",
    "Oelbild",
    "Bubble",
    "Cubify",
    "StructureTone",
    "StructureDust",
    "StructureLight",
    "StructureDouble",
    "StructureFilmframe",
    "StructureProjection",
    "StructureVignette",
    "StructureCloth",
    "StructureCrack",
    "StructureStone",
    "StructurePaper",
    "StructureMetal",
    "StructurePuzzle",
    "BlackWhite",
    "LensFlare",
    "Rain",
    "Snow",
    "AirBubbles",
    "SoapBubbles",
    "Regenbogen",
    "PolarLight",
    "Yeartime",
    "Polfilter",
    "WeighedBW",
    "SoftContrast",
    "SoftRGBContrast",
    "RemoveArtifacts",
    "percentbwpoint",
    "DeNoiseIterative",
    "Erode",
    "Dilate",
    "Doppler",
    "SoftRelief",
    "BokehBlur",
    "ManualRGBpoint",
    "NeonLight",
    "HDRdetail",
    "HDRrgbdetail",
    "HDRfocusstackpyramidmse",
    "HDRfocusstackpyramidmce",
};
// As with kKernels, this also catches a forgotten comma, which would merge two names into one that
// matches nothing.
static_assert(std::size(kCPUOnlyKernels) == 54, "54 kernels always run on the CPU");

// All ten share their entries in the other tables as well: margin rule kSlider500, spline slot 5
// and geometry slot 7. A new kernel of this group needs a line in each of them.
const char* const kToneMappingKernels[] = {
    "TMmeandiff", "TMmeanlog",      "TMmeanlin", "TMmeanexp",     "TMfattal",
    "TMgradlum",  "TMconstgradlum", "TMsigmoid", "TMlummeangrad", "TMintense",
};

// The two pyramid kernels are also in kCPUOnlyKernels; the lists may overlap, since each one
// answers a separate question.
const char* const kFocusStackKernels[] = {
    "HDRfocusstacklin", "HDRfocusstacklum", "HDRfocusstackrgb",        "HDRfocusstackvar",
    "HDRfocusstackmse", "HDRfocusstackmce", "HDRfocusstackpyramidmse", "HDRfocusstackpyramidmce",
};

// --- neighbourhood margins
// -----------------------------------------------------------------------------------

enum MarginRule {
    // In these rules s0 is the first value of slot 0 and f is previewscalingfactor. With s0 = 0.5
    // and f = 0.5 this rule gives 0.5 x 500 x 0.5 = 125 pixels.
    kSlider500,  // s0 x 500 x f
    kSlider50,   // s0 x 50 x f
    kSlider200,  // s0 x 200 x f
    // The three kScale rules leave s0 out, so the margin follows the preview scale alone: f = 0.5
    // gives 250 here, whatever the slider says.
    kScale500,   // f x 500
    kScale50,    // f x 50
    kScale25,    // f x 25
    // Not multiplied by f: an s0 of 12 means 12 pixels at any preview scale.
    kSliderOnly, // s0 holds the radius in pixels
    // Also independent of f, and the one rule that reads MarginEntry::value.
    kFixed,      // a constant
};

// One row of kMargins. The name is in the short form, without the prefix, because findEntry
// compares it with what kernelPart leaves over.
struct MarginEntry {
    const char* name;
    MarginRule rule;
    // Stays 0 in the rows of the other rules, where nothing reads it.
    int value; // the constant of kFixed
};

// The order of the rows is free as long as a name appears once, since the first match wins. A
// misspelt name does not fail: the kernel it was meant for is then simply not found here and gets
// margin 0 from kKernels.
const MarginEntry kMargins[] = {
    {"Enhance", kSlider500, 0},
    {"ColorEnhance", kSlider500, 0},
    {"ArtworkEnhance", kSlider500, 0},
    {"Oilpaint", kSlider500, 0},
    {"TMmeandiff", kSlider500, 0},
    {"TMmeanlog", kSlider500, 0},
    {"TMmeanlin", kSlider500, 0},
    {"TMmeanexp", kSlider500, 0},
    {"TMfattal", kSlider500, 0},
    {"TMgradlum", kSlider500, 0},
    {"TMconstgradlum", kSlider500, 0},
    {"TMsigmoid", kSlider500, 0},
    {"TMlummeangrad", kSlider500, 0},
    {"TMintense", kSlider500, 0},
    {"LocalWhitebalance", kSlider500, 0},
    {"Polfilter", kSlider500, 0},
    {"ChannelSmooth", kSlider500, 0},
    {"ImageSmooth", kSlider500, 0},
    {"VeilingGlare", kSlider500, 0},
    {"LocalContrast", kSlider500, 0},
    {"LocalContour", kSlider500, 0},
    {"ColorContrast", kSlider500, 0},
    {"ColorSmooth", kSlider500, 0},
    {"SkySmooth", kSlider500, 0},
    {"ImageBloom", kSlider500, 0},
    {"Focus", kSlider500, 0},
    {"TiltShift", kSlider500, 0},
    {"Warp", kSlider500, 0},
    {"BlackWhite", kSlider500, 0},

    {"DeNoiseVariance", kSlider50, 0},
    {"DeNoiseIterative", kSlider50, 0},
    {"ChromaticAberration", kSlider50, 0},
    {"ComicPaint", kSlider50, 0},
    {"LightTuner", kSlider50, 0},
    {"WaxPaint", kSlider50, 0},
    {"SoftRelief", kSlider50, 0},
    {"Oelbild", kSlider50, 0},
    {"Plastics", kSlider50, 0},
    {"HDRlinear", kSlider50, 0},
    {"HDRlumrgb", kSlider50, 0},
    {"HDRloglinear", kSlider50, 0},
    {"HDRquadriclinear", kSlider50, 0},
    {"HDRsatlig", kSlider50, 0},
    {"HDRlumentropy", kSlider50, 0},
    {"HDRdetail", kSlider50, 0},
    {"HDRrgbdetail", kSlider50, 0},
    {"HDRfocusstacklin", kSlider50, 0},
    {"HDRfocusstacklum", kSlider50, 0},
    {"HDRfocusstackrgb", kSlider50, 0},
    {"HDRfocusstackvar", kSlider50, 0},
    {"HDRfocusstackmse", kSlider50, 0},
    {"HDRfocusstackmce", kSlider50, 0},
    {"HDRfocusstackpyramidmse", kSlider50, 0},
    {"HDRfocusstackpyramidmce", kSlider50, 0},

    {"RadialBlur", kSlider200, 0},
    {"DirBlur", kScale500, 0},
    {"DirSharpen", kScale500, 0},
    {"AddReflector", kScale50, 0},
    {"PencilPaint", kScale25, 0},
    {"HDRlinBlurHorVer", kSliderOnly, 0},
    {"BokehBlur", kFixed, 256},
    {"DeNoiseHD", kFixed, 80},
    {"DeNoiseLumHD", kFixed, 80},
    {"HDSharpen", kFixed, 80},
    {"HDLumSharpen", kFixed, 80},
    {"Erode", kFixed, 10},
    {"Dilate", kFixed, 10},
    {"Doppler", kFixed, 10},
    {"CombinedPrePass", kFixed, 2},
    {"DeNoiseAverage", kFixed, 2},
    {"SubDeNoiseAverage", kFixed, 2},
    {"DeNoiseMedian", kFixed, 1},
    {"DeNoiseMinMax", kFixed, 1},
    {"Sharpen", kFixed, 1},
    {"SubSharpen", kFixed, 1},
};
// Every other kernel of kKernels has margin 0; a name that is no kernel's has 500.
constexpr int kUnknownMargin = 500;

// --- slots
// ---------------------------------------------------------------------------------------------------

struct SlotEntry {
    // Short form without the prefix, as in the other tables that findEntry searches.
    const char* name;
    // 0 is a real slot, which is why the lookups report a missing entry as -1 and not as 0.
    int slot;
};

// Grouped by slot number for the reader only; the search goes by name. A kernel that is absent has
// no spline slot.
const SlotEntry kSplineSlots[] = {
    {"GradationLagrange", 0},
    {"Sepia", 0},

    {"ColorIntensity", 1},
    {"ColorTemperature", 1},
    {"ColorTint", 1},
    {"Daytime", 1},
    {"DeNoiseAverage", 1},
    {"DeNoiseMedian", 1},
    {"DeNoiseMinMax", 1},
    {"Sharpen", 1},

    {"BleachBypass", 2},
    {"ColorContrast", 2},
    {"DeNoiseHD", 2},
    {"DeNoiseLumHD", 2},
    {"DeNoiseVariance", 2},
    {"Dilate", 2},
    {"DirBlur", 2},
    {"DirSharpen", 2},
    {"Doppler", 2},
    {"Erode", 2},
    {"HDLumSharpen", 2},
    {"HDSharpen", 2},
    {"ImageSmooth", 2},
    {"LocalContour", 2},
    {"LocalContrast", 2},
    {"PencilPaint", 2},
    {"SoftContrast", 2},
    {"SoftRGBContrast", 2},
    {"VeilingGlare", 2},

    {"BasicTools", 3},
    {"DeNoiseIterative", 3},
    {"Enhance", 3},
    {"HSL", 3},
    {"ImageBloom", 3},
    {"Psycho", 3},
    {"Warp", 3},

    {"TMmeandiff", 5},
    {"TMmeanlog", 5},
    {"TMmeanlin", 5},
    {"TMmeanexp", 5},
    {"TMfattal", 5},
    {"TMgradlum", 5},
    {"TMconstgradlum", 5},
    {"TMsigmoid", 5},
    {"TMlummeangrad", 5},
    {"TMintense", 5},
    {"StructureDouble", 5},
    {"StructureLight", 5},
    {"WaveDistort", 5},

    {"StructureTone", 7},
};

// Every kernel of kSplineSlots is here as well, with a slot two higher, such as ColorTint with 1
// and 3 or StructureTone with 7 and 9. The one exception is Sepia, with 0 and 3.
const SlotEntry kGeometrySlots[] = {
    {"automaticbwpoint", 1},
    {"Negative", 1},

    {"C64", 2},
    {"ColorSolarize", 2},
    {"GradationLagrange", 2},
    {"HistogramEqualize", 2},
    {"Oilpaint", 2},
    {"Posterize", 2},
    {"RedEyes", 2},
    {"UnderWater", 2},
    {"WeighedBW", 2},
    {"Whitebalance", 2},
    {"Yeartime", 2},

    {"AddFrame", 3},
    {"AddReflector", 3},
    {"ArtworkEnhance", 3},
    {"ChromaticAberration", 3},
    {"ColorIntensity", 3},
    {"ColorLightShadow", 3},
    {"ColorMix", 3},
    {"ColorTemperature", 3},
    {"ColorTint", 3},
    {"Daytime", 3},
    {"DeNoiseAverage", 3},
    {"DeNoiseMedian", 3},
    {"DeNoiseMinMax", 3},
    {"InvSinCity", 3},
    {"LensCorrection", 3},
    {"LocalWhitebalance", 3},
    {"manualbwpoint", 3},
    {"Painting", 3},
    {"RadialBlur", 3},
    {"Sepia", 3},
    {"Sharpen", 3},
    {"SinCity", 3},
    {"StructureFilmframe", 3},

    {"AddGrain", 4},
    {"Airbag", 4},
    {"BlackWhite", 4},
    {"BleachBypass", 4},
    {"Border", 4},
    {"Bubble", 4},
    {"ColorBalance", 4},
    {"ColorContrast", 4},
    {"ColorSmooth", 4},
    {"DeNoiseHD", 4},
    {"DeNoiseLumHD", 4},
    {"DeNoiseVariance", 4},
    {"Dilate", 4},
    {"DirBlur", 4},
    {"DirSharpen", 4},
    {"Doppler", 4},
    {"Erode", 4},
    {"Focus", 4},
    {"GammaColor", 4},
    {"GlasStruct", 4},
    {"HDLumSharpen", 4},
    {"HDSharpen", 4},
    {"Horizon", 4},
    {"ImageSmooth", 4},
    {"LensFlare", 4},
    {"LightTuner", 4},
    {"LocalContour", 4},
    {"LocalContrast", 4},
    {"PencilPaint", 4},
    {"percentbwpoint", 4},
    {"Plastics", 4},
    {"Polfilter", 4},
    {"RemoveArtifacts", 4},
    {"SkySmooth", 4},
    {"Snow", 4},
    {"SoftContrast", 4},
    {"SoftRGBContrast", 4},
    {"VeilingGlare", 4},
    {"WaxPaint", 4},

    {"BasicTools", 5},
    {"CenterLight", 5},
    {"ChannelSmooth", 5},
    {"ColorEnhance", 5},
    {"Cubify", 5},
    {"DeNoiseIterative", 5},
    {"Enhance", 5},
    {"HSL", 5},
    {"ImageBloom", 5},
    {"LightShadow", 5},
    {"Magnet", 5},
    {"NeonLight", 5},
    {"Oelbild", 5},
    {"Perspective", 5},
    {"Psycho", 5},
    {"Rain", 5},
    {"Rotate", 5},
    {"StructureCloth", 5},
    {"StructureCrack", 5},
    {"StructurePaper", 5},
    {"StructureProjection", 5},
    {"StructurePuzzle", 5},
    {"StructureVignette", 5},
    {"TiltColor", 5},
    {"TiltShift", 5},
    {"Twirl", 5},
    {"Warp", 5},

    {"AirBubbles", 6},
    {"ChromaticMove", 6},
    {"ComicPaint", 6},
    {"Mandelbrot", 6},
    {"Popart", 6},
    {"SoapBubbles", 6},
    {"Stars", 6},
    {"StructureMetal", 6},
    {"TiltFog", 6},
    {"Vignette", 6},

    {"BokehBlur", 7},
    {"Greyscale", 7},
    {"HueExpose", 7},
    {"HueShift", 7},
    {"ManualRGBpoint", 7},
    {"Moon", 7},
    {"PolarLight", 7},
    {"Regenbogen", 7},
    {"SoftRelief", 7},
    {"StructureDouble", 7},
    {"StructureDust", 7},
    {"StructureLight", 7},
    {"StructureStone", 7},
    {"Superquadric", 7},
    {"TMmeandiff", 7},
    {"TMmeanlog", 7},
    {"TMmeanlin", 7},
    {"TMmeanexp", 7},
    {"TMfattal", 7},
    {"TMgradlum", 7},
    {"TMconstgradlum", 7},
    {"TMsigmoid", 7},
    {"TMlummeangrad", 7},
    {"TMintense", 7},
    {"WaveDistort", 7},

    {"ColorPalette", 9},
    {"StructureTone", 9},
};

// --- neutral parameters
// --------------------------------------------------------------------------------------

constexpr float kEps = 0.001f;

// A slot's first value as the kernels read it: a value that is not a finite number reads as 0.
float slot(const Params* p, int k) {
    // Reads only the first value of slot k. Neither p nor k is checked, so the caller needs a
    // valid record and a slot that exists in it.
    return MP_SlotValue(p->p[k][0]);
}
// There is no lower bound: 0.001 and every negative value count as zero too.
bool atZero(float s) {
    return s <= kEps;
}
// There is no upper bound, so 1.5 counts as full just as 0.999 does.
bool atFull(float s) {
    return s >= 0.999f;
}
// For sliders whose neutral place is the middle; both limits belong to the range.
bool mid(float s) {
    return s >= 0.499f && s <= 0.501f;
}
// Unlike atZero this tests both sides: with v = 0 a value of -0.5 fails here but passes atZero.
bool approx(float s, float v) {
    return std::fabs(s - v) <= kEps;
}
// Both ends are included: allMid(p, 0, 2) tests the slots 0, 1 and 2.
bool allMid(const Params* p, int first, int last) {
    for (int k = first; k <= last; ++k)
        if (!mid(slot(p, k)))
            return false;
    return true;
}

// Each rule tells whether the kernel's parameters leave the image unchanged. The values are read as the kernels
// read them, so a record with a non-finite value in a tested place counts as neutral exactly where 0 does.
using NeutralRule = bool (*)(const Params*);

// Pairs a short kernel name with its rule. Several kernels may share one rule, and the pointer is
// called without a null check, so every row needs one.
struct NeutralEntry {
    const char* name;
    NeutralRule neutral;
};

// Slot 1 is left out on purpose of the rule: it is the spline slot of all five kernels that use
// this rule, so its content alone does not make them active.
bool neutralStrengthLayer2(const Params* p) {
    return atZero(slot(p, 0)) && atZero(slot(p, 2));
}
// Slots 1 and 2 have no say: with slots 0 and 3 at zero the kernel is neutral whatever they hold.
bool neutralAddGrain(const Params* p) {
    return atZero(slot(p, 0)) && atZero(slot(p, 3));
}
// The neutral places differ from slot to slot, so a record of zeros is not neutral here: slot 0
// has to be full and slots 2 and 3 in the middle.
bool neutralLightShadow(const Params* p) {
    return atFull(slot(p, 0)) && atZero(slot(p, 1)) && mid(slot(p, 2)) && mid(slot(p, 3)) &&
           atZero(slot(p, 4));
}
// Neutral is 0 in slot 0 and 1 in slot 1. A record of zeros therefore counts as active.
bool neutralManualBwPoint(const Params* p) {
    return atZero(slot(p, 0)) && atFull(slot(p, 1)) && atZero(slot(p, 2));
}
bool neutralRedEyes(const Params* p) {
    return atZero(slot(p, 0)) && atZero(slot(p, 1));
}
// Slot 0 is not tested. It is the slider from which kMargins derives this kernel's margin, so a
// neutral kernel can still report a margin above 0.
bool neutralLocalWhitebalance(const Params* p) {
    return atZero(slot(p, 1)) && atZero(slot(p, 2));
}
bool neutralColorBalance(const Params* p) {
    return allMid(p, 0, 2) && atZero(slot(p, 3));
}
// Slot 1, the spline slot of this kernel, is skipped.
bool neutralColorIntensity(const Params* p) {
    return mid(slot(p, 0)) && atZero(slot(p, 2));
}
// Slot 0 is compared with exactly 0 and without the tolerance of atZero: 0.0005 there already
// makes the kernel active.
bool neutralColorMix(const Params* p) {
    return slot(p, 0) <= 0.0f && atZero(slot(p, 2));
}
bool neutralColorPalette(const Params* p) {
    return allMid(p, 0, 7) && atZero(slot(p, 8));
}
// Serves BasicTools as well. Slot 3 is skipped; it is the spline slot of both kernels.
bool neutralHSL(const Params* p) {
    return allMid(p, 0, 2) && atZero(slot(p, 4));
}
bool neutralHueShift(const Params* p) {
    return allMid(p, 0, 5) && atZero(slot(p, 6));
}
bool neutralColorLightShadow(const Params* p) {
    return allMid(p, 0, 1) && atZero(slot(p, 2));
}
// Slot 0 is neutral when its values at 2, 3 and 4 agree with each other, whatever their level. All
// three pairs are compared because a tolerance does not carry over: 0.5, 0.5008 and 0.5016 pass
// the first two tests, but the outer two differ by 0.0016 and fail the third.
bool neutralWhitebalance(const Params* p) {
    const float r = MP_SlotValue(p->p[0][2]), g = MP_SlotValue(p->p[0][3]), b = MP_SlotValue(p->p[0][4]);
    return approx(r, g) && approx(g, b) && approx(r, b) && atZero(slot(p, 1));
}
// Slot 0, the slider behind the margin, is not tested, and neither are slots 2 and 3.
bool neutralImageBloom(const Params* p) {
    return atZero(slot(p, 1)) && atZero(slot(p, 4));
}
bool neutralRadialBlur(const Params* p) {
    return atZero(slot(p, 0)) && mid(slot(p, 1)) && atZero(slot(p, 2));
}
// Slot 0 is neutral only within 0.001 of this constant; zero is not neutral, so a cleared record
// counts as active.
bool neutralColorTemperature(const Params* p) {
    return approx(slot(p, 0), 0.353851852f) && atZero(slot(p, 2));
}
// Slot 0 sets only the margin as far as this file goes and is not tested; slot 2 is the spline
// slot and is skipped too.
bool neutralImageSmooth(const Params* p) {
    return atZero(slot(p, 1)) && atZero(slot(p, 3));
}
// Slot 0 holds six pairs at the indices 0 to 11. A pair is neutral when its two values agree
// within 0.001: 0.2 with 0.2005 passes, 0.2 with 0.25 makes the kernel active.
bool neutralGradation(const Params* p) {
    for (int i = 0; i < 6; ++i)
        if (!approx(MP_SlotValue(p->p[0][2 * i]), MP_SlotValue(p->p[0][2 * i + 1])))
            return false;
    return atZero(slot(p, 1));
}
bool neutralSoftContrast(const Params* p) {
    return approx(slot(p, 1), 0.5f) && atZero(slot(p, 3));
}
// approx and not atZero, so a negative value in slot 1 counts as a change.
bool neutralSoftRGBContrast(const Params* p) {
    return approx(slot(p, 1), 0.0f) && atZero(slot(p, 3));
}
bool neutralLocalContrast(const Params* p) {
    return approx(slot(p, 1), 0.25f) && atZero(slot(p, 3));
}

// A kernel without a row here always counts as active. In every rule the highest slot tested has
// to be at zero, and it lies one below the kernel's number in kGeometrySlots: 2 and 3 for Sharpen,
// 8 and 9 for ColorPalette. When a slot number moves, look at the rule as well.
const NeutralEntry kNeutralRules[] = {
    {"Sharpen", neutralStrengthLayer2},
    {"DeNoiseAverage", neutralStrengthLayer2},
    {"DeNoiseMedian", neutralStrengthLayer2},
    {"DeNoiseMinMax", neutralStrengthLayer2},
    {"ColorTint", neutralStrengthLayer2},
    {"AddGrain", neutralAddGrain},
    {"LightShadow", neutralLightShadow},
    {"manualbwpoint", neutralManualBwPoint},
    {"RedEyes", neutralRedEyes},
    {"LocalWhitebalance", neutralLocalWhitebalance},
    {"ColorBalance", neutralColorBalance},
    {"ColorIntensity", neutralColorIntensity},
    {"ColorMix", neutralColorMix},
    {"ColorPalette", neutralColorPalette},
    {"HSL", neutralHSL},
    {"BasicTools", neutralHSL},
    {"HueShift", neutralHueShift},
    {"HueExpose", neutralHueShift},
    {"ColorLightShadow", neutralColorLightShadow},
    {"Whitebalance", neutralWhitebalance},
    {"ImageBloom", neutralImageBloom},
    {"RadialBlur", neutralRadialBlur},
    {"ColorTemperature", neutralColorTemperature},
    {"ImageSmooth", neutralImageSmooth},
    {"GradationLagrange", neutralGradation},
    {"SoftContrast", neutralSoftContrast},
    {"LocalContour", neutralSoftContrast},
    {"SoftRGBContrast", neutralSoftRGBContrast},
    {"LocalContrast", neutralLocalContrast},
    {"ColorContrast", neutralLocalContrast},
};

// --- helpers
// -------------------------------------------------------------------------------------------------

// The kernel part of a full kernel name, or null when the name does not start with the common prefix.
const char* kernelPart(const char* name) {
    // The comparison is case-sensitive. The result points into the caller's string and lives only
    // as long as that does; the bare prefix gives an empty string, which matches no table entry.
    if (!name || std::strncmp(name, kPrefix, kPrefixLength) != 0)
        return nullptr;
    return name + kPrefixLength;
}

// Takes the array by reference so that its length comes from the type; a plain pointer would not
// compile. A null name or one without the prefix is in no list.
template <size_t N> bool inList(const char* name, const char* const (&list)[N]) {
    const char* k = kernelPart(name);
    if (!k)
        return false;
    for (const char* entry : list)
        if (std::strcmp(entry, k) == 0)
            return true;
    return false;
}

// Works for any table whose entries have a `name` in short form. The result points into the
// constant table, so it stays valid and is not to be freed; null means no entry.
template <typename Entry, size_t N> const Entry* findEntry(const char* name, const Entry (&table)[N]) {
    const char* k = kernelPart(name);
    if (!k)
        return nullptr;
    for (const Entry& e : table)
        if (std::strcmp(e.name, k) == 0)
            return &e;
    return nullptr;
}

// Compares the whole name, prefix included, because kForceCPUKernels keeps full names, unlike the
// other lists.
int forceCPUIndex(const char* name) {
    if (!name)
        return -1;
    // The table has to fill all its places: too few names would leave null pointers at its end,
    // which strcmp must not be given.
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        if (std::strcmp(kForceCPUKernels[i], name) == 0)
            return i;
    return -1;
}


} // namespace

// The index is the one of KernelForceCPUFlags, so a caller can pair each flag with its kernel; an
// index out of range gives null.
const char* MP_GetForceCPUKernelName(int index) {
    return index >= 0 && index < MP_FORCE_CPU_FLAG_COUNT ? kForceCPUKernels[index] : nullptr;
}

int MP_GetCatalogueSize() {
    return kKernelCount;
}

const char* MP_GetCatalogueName(int index) {
    if (index < 0 || index >= kKernelCount)
        return nullptr;
    // Full names are built once; the table itself keeps the short form the other lists use.
    static const struct FullNames {
        // 64 bytes hold the 12 of the prefix, up to 51 of the short name and the terminating zero.
        // The longest names, such as HDRfocusstackpyramidmse with 23 characters, take 35.
        char names[kKernelCount][64];
        // Runs at the first call with a valid index; the language makes other threads wait until
        // this initialisation of a local static is done.
        FullNames() {
            for (int i = 0; i < kKernelCount; ++i) {
                std::strcpy(names[i], kPrefix);
                // The limit excludes the terminating zero, which strncat writes in addition: 64 -
                // 12 - 1 = 51. A longer name would be cut, and the cut name would no longer be
                // found in the tables.
                std::strncat(names[i], kKernels[i], sizeof names[i] - kPrefixLength - 1);
            }
        }
    } full;
    // The string belongs to the static table: it stays valid between calls, and the caller must
    // not free it.
    return full.names[index];
}

// A null or unknown name counts as active, as does a kernel without a rule. params is read only
// when a rule exists and must then not be null.
bool MP_IsKernelActive(const char* name, const Params* params) {
    const NeutralEntry* e = findEntry(name, kNeutralRules);
    return !(e && e->neutral(params));
}

bool MP_IsGeometryKernel(const char* name) {
    return inList(name, kGeometryKernels);
}
bool MP_IsHDKernel(const char* name) {
    return inList(name, kHDKernels);
}
bool MP_IsToneMappingKernel(const char* name) {
    return inList(name, kToneMappingKernels);
}
bool MP_IsFocusStackKernel(const char* name) {
    return inList(name, kFocusStackKernels);
}

// A kernel fixed to the CPU gives 1; otherwise the flag's own value is passed on, so a caller
// should test for non-zero. A name in neither list gives 0.
int MP_IsCPUOnlyKernel(const char* name) {
    if (inList(name, kCPUOnlyKernels))
        return 1;
    const int i = forceCPUIndex(name);
    return i >= 0 ? KernelForceCPUFlags[i] : 0;
}

int MP_GetKernelMargin(const char* name, const Params* params) {
    const MarginEntry* e = findEntry(name, kMargins);
    // Two different misses: a known kernel without an entry needs no neighbours, while a null or
    // unknown name gets the wide margin. params is not touched on this path.
    if (!e)
        return inList(name, kKernels) ? 0 : kUnknownMargin;
    // Read before the rule is known, so params must be valid even for a kernel with a fixed
    // margin.
    const float s0 = params->p[0][0];
    const float f = params->previewscalingfactor;
    switch (e->rule) {
    case kSlider500:
        return MP_TruncToInt(s0 * 500.0f * f);
    case kSlider50:
        return MP_TruncToInt(s0 * 50.0f * f);
    case kSlider200:
        return MP_TruncToInt(s0 * 200.0f * f);
    case kScale500:
        return MP_TruncToInt(f * 500.0f);
    case kScale50:
        return MP_TruncToInt(f * 50.0f);
    case kScale25:
        return MP_TruncToInt(f * 25.0f);
    case kSliderOnly:
        return MP_TruncToInt(s0);
    case kFixed:
        break;
    }
    return e->value;
}

// Turns the margin into a pack size: the wider the neighbourhood, the smaller the pack. For
// BokehBlur with a multiplier of 1, b is 256, which picks c = 40; an exponent of 1 keeps it at 40,
// and the result is 40 times the base size. params is needed for every name, known or not.
int MP_GetPixelPerKernelPack(const char* name, const Params* params) {
    const int b =
        MP_TruncToInt(static_cast<float>(MP_GetKernelMargin(name, params)) * params->unit_kernel_multiplier);
    int c;
    // The steps have to stay in rising order, since the first limit that b does not exceed
    // decides. A negative b also ends up in the first one.
    if (b <= 2)
        c = 128;
    else if (b <= 10)
        c = 112;
    else if (b <= 20)
        c = 96;
    else if (b <= 30)
        c = 88;
    else if (b <= 50)
        c = 80;
    else if (b <= 70)
        c = 72;
    else if (b <= 110)
        c = 64;
    else if (b <= 150)
        c = 56;
    else if (b <= 250)
        c = 48;
    else if (b <= 350)
        c = 40;
    else if (b <= 450)
        c = 36;
    else
        c = 32;
    // An exponent of 1 leaves c as it is, 0 halves it and 3 doubles it. Kernels with b up to 2
    // keep 128 whatever the exponent.
    if (b > 2)
        c = MP_TruncToInt((params->kernel_exponent + 1.0f) * 0.5f * static_cast<float>(c));
    int factor;
    // The HD kernels ignore the ladder and the exponent altogether.
    if (MP_IsHDKernel(name))
        factor = 4;
    else
        factor = c < 2 ? 2 : (c > 256 ? 256 : c);
    return factor * MP_UI_GetPixelPerKernelPack();
}

// -1 for a kernel without a spline slot and for a null or unknown name; test for >= 0, because
// slot 0 is valid.
int MP_GetSplineSlot(const char* name) {
    const SlotEntry* e = findEntry(name, kSplineSlots);
    return e ? e->slot : -1;
}

// Same convention as MP_GetSplineSlot. The answer does not depend on MP_IsGeometryKernel, so ask
// the two separately.
int MP_GetGeometrySlot(const char* name) {
    const SlotEntry* e = findEntry(name, kGeometrySlots);
    return e ? e->slot : -1;
}

// The name is not looked at, so any argument, null included, gives 1.
float MP_GetKernelScale(const char*) {
    return 1.0f;
}
