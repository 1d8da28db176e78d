// The engine as a whole: the name table in its order, every row of the catalogue naming kernels of the table,
// and every kernel of the table run through the kernel runner on the CPU with its textures present: clean,
// equal for any task count, and with a local mask acting only inside it.
#include "catalogue_record.h"
#include "test_texture_support.h"

#include "support/engine_fixtures.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lists below leave this prefix out. It is added before a lookup and cut off again when table
// names are compared with the lists.
const std::string kPrefix = "MP_calcPixel";

// Splits at white space. The lists are joined from adjacent string literals, so each literal but
// the last needs its trailing space: without it, the last name of one line and the first of the
// next would become one word.
std::vector<std::string> words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    // Extraction skips runs of spaces and ends the loop at the end of the text, so no empty word
    // is stored.
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The 169 kernels in the table's order.
const char* const kNameTable =
    "CombinedPrePass YFlip XFlip Enhance ColorEnhance ArtworkEnhance Oilpaint TMmeandiff TMmeanlog TMmeanlin "
    "TMmeanexp TMfattal TMgradlum TMconstgradlum TMsigmoid TMlummeangrad TMintense DeNoiseAverage "
    "SubDeNoiseAverage DeNoiseMedian DeNoiseVariance DeNoiseMinMax DeNoiseIterative DeNoiseHD DeNoiseLumHD "
    "SyntheticExposePicture ReExposePicture LocalWhitebalance ColorIntensity ColorMix ColorTemperature "
    "Daytime Yeartime Polfilter WeighedBW ColorTint bwpoint manualbwpoint automaticbwpoint ManualRGBpoint "
    "LightShadow ColorLightShadow ChromaticAberration ComicPaint PencilPaint ChannelSmooth ImageSmooth "
    "VeilingGlare LocalContrast LocalContour ColorContrast ColorSmooth SkySmooth ImageBloom NeonLight Sharpen "
    "HDSharpen HDLumSharpen SubSharpen BasicTools AddGrain HSL HueShift HueExpose Vignette CenterLight "
    "LensCorrection ChromaticMove Focus BokehBlur TiltShift TiltFog TiltColor HistogramEqualize Whitebalance "
    "GradationLagrange BleachBypass Posterize LightTuner WaxPaint SoftRelief Oelbild Plastics AddReflector "
    "UnderWater ColorSolarize Greyscale Negative GammaColor Sepia ColorBalance ColorPalette Mandelbrot C64 "
    "Painting Bubble Airbag Rotate AddFrame Perspective Horizon Twirl Magnet Warp DirBlur DirSharpen "
    "RadialBlur WaveDistort Border ColorSpaceConversion SinCity InvSinCity Stars Moon GlasStruct Cubify "
    "StructureTone StructureDust StructureLight StructureDouble StructureFilmframe StructureProjection "
    "StructureVignette StructureCloth StructureCrack StructureStone StructurePaper StructureMetal "
    "StructurePuzzle BlackWhite LensFlare Rain Snow AirBubbles SoapBubbles Regenbogen PolarLight Popart "
    "Psycho SoftContrast SoftRGBContrast RemoveArtifacts percentbwpoint Erode Dilate Doppler RedEyes "
    "HDRaverage FastHDRentropy FastHDRdistance FastHDRrgrbgb HDRlumentropy HDRlumrgb HDRlinear HDRloglinear "
    "HDRquadriclinear HDRsatlig FastHDRabsdist HDRdetail HDRrgbdetail HDRfocusstacklin HDRfocusstacklum "
    "HDRfocusstackrgb HDRfocusstackvar HDRfocusstackmse HDRfocusstackmce HDRfocusstackpyramidmse "
    "HDRfocusstackpyramidmce HDRlinBlurHorVer";;

// Which kernels each margin applies to, at s0 = 0.5 and previewscalingfactor 0.5; every kernel is in one row.
const struct {
    // Follows from slider 0.5 and scale 0.5: the Enhance row is 500 x 0.5 x 0.5 = 125, the
    // DeNoiseVariance row 50 x 0.5 x 0.5 = 12.5, cut to 12. DirBlur ignores the slider and gets
    // 500 x 0.5 = 250. Rows with equal margins stay apart where their rules differ.
    int margin;
    const char* kernels;
} kMargins[] = {
    {125,
        "Enhance ColorEnhance ArtworkEnhance Oilpaint TMmeandiff TMmeanlog TMmeanlin TMmeanexp TMfattal "
        "TMgradlum TMconstgradlum TMsigmoid TMlummeangrad TMintense LocalWhitebalance Polfilter ChannelSmooth "
        "ImageSmooth VeilingGlare LocalContrast LocalContour ColorContrast ColorSmooth SkySmooth ImageBloom "
        "Focus TiltShift Warp BlackWhite"},
    {12,
        "DeNoiseVariance DeNoiseIterative ChromaticAberration ComicPaint LightTuner WaxPaint SoftRelief "
        "Oelbild Plastics HDRlinear HDRlumrgb HDRloglinear HDRquadriclinear HDRsatlig HDRlumentropy HDRdetail "
        "HDRrgbdetail HDRfocusstacklin HDRfocusstacklum HDRfocusstackrgb HDRfocusstackvar HDRfocusstackmse "
        "HDRfocusstackmce HDRfocusstackpyramidmse HDRfocusstackpyramidmce"},
    {50,
        "RadialBlur"},
    {250,
        "DirBlur DirSharpen"},
    {25,
        "AddReflector"},
    {12,
        "PencilPaint"},
    {0,
        "HDRlinBlurHorVer"},
    {256,
        "BokehBlur"},
    {80,
        "DeNoiseHD DeNoiseLumHD HDSharpen HDLumSharpen"},
    {10,
        "Erode Dilate Doppler"},
    {2,
        "CombinedPrePass DeNoiseAverage SubDeNoiseAverage"},
    {1,
        "DeNoiseMedian DeNoiseMinMax Sharpen SubSharpen"},
    {0,
        "YFlip XFlip SyntheticExposePicture ReExposePicture ColorIntensity ColorMix ColorTemperature Daytime "
        "Yeartime WeighedBW ColorTint bwpoint manualbwpoint automaticbwpoint ManualRGBpoint LightShadow "
        "ColorLightShadow BasicTools AddGrain HSL HueShift HueExpose Vignette CenterLight LensCorrection "
        "ChromaticMove NeonLight TiltFog TiltColor HistogramEqualize Whitebalance GradationLagrange "
        "BleachBypass Posterize UnderWater ColorSolarize Greyscale Negative GammaColor Sepia ColorBalance "
        "ColorPalette Mandelbrot C64 Painting Bubble Airbag Rotate AddFrame Perspective Horizon Twirl Magnet "
        "WaveDistort Border ColorSpaceConversion SinCity InvSinCity Stars Moon GlasStruct Cubify "
        "StructureTone StructureDust StructureLight StructureDouble StructureFilmframe StructureProjection "
        "StructureVignette StructureCloth StructureCrack StructureStone StructurePaper StructureMetal "
        "StructurePuzzle RedEyes Superquadric HDRaverage FastHDRentropy FastHDRrgrbgb FastHDRdistance "
        "FastHDRabsdist LensFlare Rain Snow AirBubbles SoapBubbles Regenbogen PolarLight Popart Psycho "
        "SoftContrast SoftRGBContrast RemoveArtifacts percentbwpoint"},
};

// The slot of each kernel's local masks (-1: it has none); every kernel is in one row.
const struct {
    // The layer slot is the one before, so a kernel in row 3 has its layer method in slot 2. No
    // row has slot 0 or 8.
    int slot;
    const char* kernels;
} kGeometrySlots[] = {
    {1,
        "automaticbwpoint Negative"},
    {2,
        "C64 ColorSolarize GradationLagrange HistogramEqualize Oilpaint Posterize RedEyes UnderWater "
        "WeighedBW Whitebalance Yeartime"},
    {3,
        "AddFrame AddReflector ArtworkEnhance ChromaticAberration ColorIntensity ColorLightShadow ColorMix "
        "ColorTemperature ColorTint Daytime DeNoiseAverage DeNoiseMedian DeNoiseMinMax InvSinCity "
        "LensCorrection LocalWhitebalance manualbwpoint Painting RadialBlur Sepia Sharpen SinCity "
        "StructureFilmframe"},
    {4,
        "AddGrain Airbag BlackWhite BleachBypass Border Bubble ColorBalance ColorContrast ColorSmooth "
        "DeNoiseHD DeNoiseLumHD DeNoiseVariance Dilate DirBlur DirSharpen Doppler Erode Focus GammaColor "
        "GlasStruct HDLumSharpen HDSharpen Horizon ImageSmooth LensFlare LightTuner LocalContour "
        "LocalContrast PencilPaint percentbwpoint Plastics Polfilter RemoveArtifacts SkySmooth Snow "
        "SoftContrast SoftRGBContrast VeilingGlare WaxPaint"},
    {5,
        "BasicTools CenterLight ChannelSmooth ColorEnhance Cubify DeNoiseIterative Enhance HSL ImageBloom "
        "LightShadow Magnet NeonLight Oelbild Perspective Psycho Rain Rotate StructureCloth StructureCrack "
        "StructurePaper StructureProjection StructurePuzzle StructureVignette TiltColor TiltShift Twirl Warp"},
    {6,
        "AirBubbles ChromaticMove ComicPaint Mandelbrot Popart SoapBubbles Stars StructureMetal TiltFog "
        "Vignette"},
    {7,
        "BokehBlur Greyscale HueExpose HueShift ManualRGBpoint Moon PolarLight Regenbogen SoftRelief "
        "StructureDouble StructureDust StructureLight StructureStone Superquadric TMmeandiff TMmeanlog "
        "TMmeanlin TMmeanexp TMfattal TMgradlum TMconstgradlum TMsigmoid TMlummeangrad TMintense WaveDistort"},
    {9,
        "ColorPalette StructureTone"},
    {-1,
        "bwpoint CombinedPrePass ColorSpaceConversion XFlip YFlip SubSharpen SubDeNoiseAverage "
        "SyntheticExposePicture ReExposePicture HDRlinBlurHorVer HDRaverage FastHDRentropy FastHDRrgrbgb "
        "FastHDRdistance FastHDRabsdist HDRlinear HDRlumrgb HDRloglinear HDRquadriclinear HDRsatlig "
        "HDRlumentropy HDRdetail HDRrgbdetail HDRfocusstacklin HDRfocusstacklum HDRfocusstackrgb "
        "HDRfocusstackvar HDRfocusstackmse HDRfocusstackmce HDRfocusstackpyramidmse HDRfocusstackpyramidmce"},
};

// The family lists.
const struct {
    const char* family;
    // A plain function pointer, which the CPU-only row fills with a lambda that captures nothing.
    // That lambda compares with 1, so a force-CPU flag set to 1 would also make its kernel a
    // member: the list holds only while those flags are 0.
    bool (*test)(const char*);
    const char* kernels;
} kFamilies[] = {
    {"whole image", MP_IsGeometryKernel,
     "YFlip Rotate AddFrame Perspective Horizon Twirl Vignette Magnet Warp DirBlur DirSharpen Airbag Focus Border "
     "RadialBlur LensCorrection ChromaticMove UnderWater WaveDistort CenterLight TiltFog TiltColor TiltShift "
     "Mandelbrot Popart Oelbild Superquadric"},
    {"high definition", MP_IsHDKernel, "DeNoiseHD DeNoiseLumHD HDSharpen HDLumSharpen"},
    {"CPU only", [](const char* n) { return MP_IsCPUOnlyKernel(n) == 1; },
     "CombinedPrePass HDRlinBlurHorVer HistogramEqualize AddGrain bwpoint automaticbwpoint Stars Moon GlasStruct C64 "
     "Painting Oelbild Bubble Cubify StructureTone StructureDust StructureLight StructureDouble StructureFilmframe "
     "StructureProjection StructureVignette StructureCloth StructureCrack StructureStone StructurePaper "
     "StructureMetal StructurePuzzle BlackWhite LensFlare Rain Snow AirBubbles SoapBubbles Regenbogen PolarLight "
     "Yeartime Polfilter WeighedBW SoftContrast SoftRGBContrast RemoveArtifacts percentbwpoint DeNoiseIterative "
     "Erode Dilate Doppler SoftRelief BokehBlur ManualRGBpoint NeonLight HDRdetail HDRrgbdetail "
     "HDRfocusstackpyramidmse HDRfocusstackpyramidmce"},
    {"tone mapping", MP_IsToneMappingKernel,
     "TMmeandiff TMmeanlog TMmeanlin TMmeanexp TMfattal TMgradlum TMconstgradlum TMsigmoid TMlummeangrad TMintense"},
    {"focus stack", MP_IsFocusStackKernel,
     "HDRfocusstacklin HDRfocusstacklum HDRfocusstackrgb HDRfocusstackvar HDRfocusstackmse HDRfocusstackmce "
     "HDRfocusstackpyramidmse HDRfocusstackpyramidmce"},
};

// Full names with their prefix, in table order; the order test depends on nothing being sorted
// here.
std::vector<std::string> tableNames() {
    std::vector<std::string> out;
    for (int i = 0; i < MP_KernelTableSize(); ++i)
        out.push_back(MP_KernelTable()[i].name);
    return out;
}

// Comparing the two vectors checks content and order at once, so a new kernel must be entered in
// kNameTable at the same position as in the engine's table.
TEST(NameTable, HoldsEveryKernelInItsOrder) {
    std::vector<std::string> want;
    for (const std::string& w : words(kNameTable))
        want.push_back(kPrefix + w);
    // Checks the list itself first. Two names run together by a missing space would show up here
    // as a wrong count, before the long comparison fails.
    ASSERT_EQ(want.size(), 169u);
    const std::vector<std::string> have = tableNames();
    EXPECT_EQ(have, want);
    // The set drops duplicates, so equal sizes mean that no name occurs twice.
    const std::set<std::string> unique(have.begin(), have.end());
    EXPECT_EQ(unique.size(), have.size());
    for (const std::string& a : have)
        for (const std::string& b : have)
            EXPECT_FALSE(a != b && b.compare(0, a.size(), a) == 0) << a << " starts " << b;
    // Sky smoothing is colour smoothing under a name of its own.
    EXPECT_EQ(MP_FindKernel("MP_calcPixelSkySmooth"), MP_FindKernel("MP_calcPixelColorSmooth"));
}

// Each margin and geometry row names kernels of the table (or Superquadric, which has no CPU arithmetic), each
// kernel in exactly one row, and the catalogue gives every kernel the value of its row.
TEST(CatalogueTables, EveryRowNamesTableKernelsAndEveryKernelHasOneRow) {
    // Short names of the 169 table kernels. With Superquadric, which is in the catalogue but not
    // in the table, they make the 170 names that the rows below must cover.
    std::set<std::string> all;
    for (const std::string& n : tableNames())
        all.insert(n.substr(kPrefix.size()));
    all.insert("Superquadric");
    ASSERT_EQ(all.size(), 170u);

    // The record behind the numbers in kMargins. Changing either value changes the expected margin
    // of every row that depends on the slider or the scale.
    auto p = oktest::zeroParams();
    p->p[0][0] = 0.5f;
    p->previewscalingfactor = 0.5f;
    std::map<std::string, int> margins, geometrySlots;
    for (const auto& row : kMargins)
        for (const std::string& k : words(row.kernels)) {
            EXPECT_TRUE(all.count(k)) << k;
            // emplace leaves an existing entry alone and returns false in second, which is how a
            // kernel listed twice is found.
            EXPECT_TRUE(margins.emplace(k, row.margin).second) << k << " in two margin rows";
            EXPECT_EQ(MP_GetKernelMargin((kPrefix + k).c_str(), p.get()), row.margin) << k;
        }
    for (const auto& row : kGeometrySlots)
        for (const std::string& k : words(row.kernels)) {
            EXPECT_TRUE(all.count(k)) << k;
            EXPECT_TRUE(geometrySlots.emplace(k, row.slot).second) << k << " in two geometry rows";
            EXPECT_EQ(MP_GetGeometrySlot((kPrefix + k).c_str()), row.slot) << k;
        }
    // Completes the proof of one row per kernel: the names in the map are distinct and were
    // checked to be in all, so equal sizes mean that none was left out.
    EXPECT_EQ(margins.size(), all.size());
    EXPECT_EQ(geometrySlots.size(), all.size());
    EXPECT_EQ(MP_GetKernelMargin("MP_calcPixelNoSuchKernel", p.get()), 500);

    // The family lists, the force-CPU rows and the curve slots name table kernels only; a family's test is
    // true for its members and for no other kernel.
    for (const auto& family : kFamilies) {
        const std::vector<std::string> members = words(family.kernels);
        const std::set<std::string> in(members.begin(), members.end());
        // Runs over all kernels and not just the members, so a family test that answers yes for a
        // kernel outside its list fails too.
        for (const std::string& k : all) {
            // Superquadric is left out of the comparison with the family tests. The loop over the
            // members still accepts it in the whole image row, because it was added to all.
            if (k != "Superquadric") {
                EXPECT_EQ(family.test((kPrefix + k).c_str()), in.count(k) == 1) << family.family << ": " << k;
            }
        }
        for (const std::string& k : members)
            EXPECT_TRUE(all.count(k)) << family.family << ": " << k;
    }
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i) {
        const char* name = MP_GetForceCPUKernelName(i);
        // Stops before a null name reaches the lookup and the failure message.
        ASSERT_NE(name, nullptr) << i;
        EXPECT_NE(MP_FindKernel(name), nullptr) << name;
    }
    for (const std::string& k : all) {
        const int spline = MP_GetSplineSlot((kPrefix + k).c_str());
        // A kernel without masks has no layer slot to compare with, so 10 serves as an upper limit
        // for its curve slot. For StructureTone the masks are in 9 and the layer in 8, so its
        // curve in 7 passes.
        const int layer = geometrySlots[k] < 0 ? 10 : geometrySlots[k] - 1;
        if (spline >= 0) {
            EXPECT_LT(spline, layer) << k << ": the curve lies below the layer";
        }
    }
}

// --- every kernel through the runner ----------------------------------------------------------------------------

constexpr int kW = 64;
// A small picture, since the tests below run the whole kernel table, one of them three times. The
// sides differ, so swapped width and height are more likely to show.
constexpr int kH = 48;


// Runs one kernel on copies, so the caller's picture stays unchanged and can serve the next
// kernel. A failed run is reported, but the destination is still returned and compared by the
// caller.
std::vector<uint16_t> runKernel(const std::string& name, const std::vector<uint16_t>& picture, Params* p) {
    // Bytes per pixel; 6 is three 16-bit channels. The helper receives both by reference and can
    // set other sizes for a kernel that reads or writes another format.
    int srcBpp = 6, dstBpp = 6;
    oktest::kernelPixelSizes(name, srcBpp, dstBpp);
    // Half the byte count is the number of 16-bit values: 64 x 48 x 6 / 2 = 9216. The picture must
    // hold at least that many, because the copy takes them from its start without a check.
    std::vector<uint16_t> src(picture.begin(), picture.begin() + size_t(kW) * kH * srcBpp / 2);
    // A picture destination starts as the picture: some kernels read their image there (the pipeline runs them
    // in place).
    std::vector<uint16_t> dst = dstBpp == 6 ? src : std::vector<uint16_t>(size_t(kW) * kH * dstBpp / 2, 0xBEEF);
    // Set again before each run. Otherwise the random numbers would depend on how many kernels had
    // run before, and runs with different task counts could not be compared.
    MP_SetRandomSeed(4711); // the grain follows the engine's seed
    // Keeps the kernels' console output out of the test log. The capture must be ended after the
    // run, since GoogleTest allows only one at a time.
    testing::internal::CaptureStdout();
    const int r = OpenCLManager::instance()->executeKernel(name.c_str(), kW, kH, src.data(), dst.data(), srcBpp,
                                                           dstBpp, p, -1, 0.0f, 1.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0) << name;
    return dst;
}

// Every texture slot holds a picture: the textures the kernels' tests use, small ones in all other slots.
void putTextures() {
    // The order matters: the textures with a particular content go in first, then the dust sheets
    // in slots 62 to 67. The last loop fills only slots that are still empty, so it cannot replace
    // any of them.
    texturetest::putEveryTexture();
    for (int slot = 62; slot <= 67; ++slot)
        texturetest::putDustSheet(slot);
    for (int slot = 0; slot < MP_TEXTURE_SLOTS; ++slot)
        if (!MP_GetTextureData(slot))
            texturetest::putBumps(slot, 16, 12);
}

// Gives each test an engine with two tasks, filled texture slots and the CPU forced as the place
// of calculation.
class EveryKernel : public testing::Test {
  protected:
    void SetUp() override {
        oktest::initEngine(2);
        putTextures();
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    }
    // Lifts the forced CPU mode and sets four tasks, so that later tests in the same process do
    // not inherit this fixture's settings.
    void TearDown() override {
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        oktest::initEngine(4);
    }
};

// The run with one task supplies the reference bytes, and the runs with 2 and 16 must match them
// exactly. A kernel whose result depends on how the image is divided among tasks fails here.
TEST_F(EveryKernel, RunsCleanWithEqualBytesForAnyTaskCount) {
    const std::vector<uint16_t> picture = oktest::patternImage(kW, kH, 11);
    std::map<std::string, std::vector<uint16_t>> reference;
    // 1 must stay first: the other counts compare with what it stored, and a name missing from the
    // map would yield an empty image.
    for (int tasks : {1, 2, 16}) {
        // Starts the engine anew with this task count, then repeats the texture and CPU mode steps
        // of SetUp so that all three rounds begin alike.
        oktest::initEngine(tasks);
        putTextures();
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        for (const std::string& name : tableNames()) {
            // A new record for each run, because kernels can write results into it: the manual
            // black and white point kernel, for one, leaves lummin and lummax there. A reused
            // record could change the next run.
            auto p = oktest::catalogueRecord(name);
            const std::vector<uint16_t> out = runKernel(name, picture, p.get());
            if (tasks == 1)
                reference[name] = out;
            else
                EXPECT_TRUE(out == reference[name]) << name << " with " << tasks << " tasks";
        }
    }
    // Sky smoothing gives colour smoothing's bytes.
    EXPECT_EQ(reference["MP_calcPixelSkySmooth"], reference["MP_calcPixelColorSmooth"]);
}

// An additive mask over the left third: every value of the right third stays within 1 of the source.
TEST_F(EveryKernel, AdditiveMaskOverTheLeftThirdLeavesTheRightThird) {
    // One source for all the kernels. It is also the expected result in the right third, so no
    // reference run is needed.
    const std::vector<uint16_t> picture = oktest::patternImage(kW, kH, 5);
    for (const std::string& name : tableNames()) {
        const int g = MP_GetGeometrySlot(name.c_str());
        // Kernels without a mask slot cannot be limited to a region, and -1 must not be used as an
        // index below.
        if (g < 0)
            continue;
        // The record supplies the kernel's own settings. Just the first eight entries of its mask
        // slot are replaced, so the other slots and entries stay as the record has them.
        auto p = oktest::catalogueRecord(name);
        float* mask = p->p[g];
        mask[0] = 1.0f;         // additive
        // A centre at 1/6 and a half width of 1/6 span 0 to 1/3 of the width, here about columns 0
        // to 21. Both values must change together if the mask is to keep its left edge at 0.
        mask[1] = 1.0f / 6.0f;  // half the width of a third
        mask[2] = 1.0f;         // the whole height
        mask[3] = 1.0f;         // hard edge
        mask[4] = 1.0f;         // rectangle
        mask[5] = 1.0f;         // full effect inside
        mask[6] = 1.0f / 6.0f;  // centred on the left third
        mask[7] = 0.5f;
        const std::vector<uint16_t> out = runKernel(name, picture, p.get());
        int worst = 0;
        // The columns checked start at 2 x 64 / 3 + 1 = 43, so more than 20 columns lie between
        // the mask's edge and the first value compared.
        for (int y = 0; y < kH; ++y)
            for (int x = 2 * kW / 3 + 1; x < kW; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Three values per pixel, row by row: column 43 of row 0 starts at value 129.
                    // The same index serves both images, so a kernel with masks must write three
                    // 16-bit channels per pixel.
                    const size_t i = (size_t(y) * kW + x) * 3 + c;
                    // The values are unsigned 16-bit, so both are made int first to give a signed
                    // difference for abs.
                    worst = std::max(worst, std::abs(int(out[i]) - int(picture[i])));
                }
        // A difference of 1 is allowed because a value that goes through float and is truncated on
        // the way back can come out one lower, even where the kernel has no effect. One message
        // with the largest difference replaces thousands of single ones.
        EXPECT_LE(worst, 1) << name;
    }
}

} // namespace
