/*
 * Checks what the engine's kernel catalogue answers for a kernel name and, where the answer
 * depends on settings, a parameter record: whether the kernel changes the image, its margin and
 * work pack size, its curve and mask slots, and its families. The tests run tables of cases
 * against zeroed records in which a case sets just the values that matter to it. Other loops walk
 * the whole catalogue by index to check counts, uniqueness and slot ranges. The tests share the
 * global force-CPU flags: the family counts need them at 0, so the test that changes them holds a
 * ForceFlagsGuard.
 */
#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"

#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using oktest::zeroParams;

// The catalogue matches whole names only, so a short name passed without this prefix reads as an
// unknown kernel. That kernel counts as active, and a case expecting true would then pass without
// testing its rule.
std::string full(const char* kernel) {
    return std::string("MP_calcPixel") + kernel;
}

// Restores the force-CPU flags a test changes.
class ForceFlagsGuard {
  public:
    // The byte count comes from saved_, so saved_ must have as many elements as the global flag
    // array.
    ForceFlagsGuard() { std::memcpy(saved_, KernelForceCPUFlags, sizeof saved_); }
    // Runs at scope exit, also when an ASSERT leaves the test early, so changed flags do not reach
    // a later test that counts CPU-only kernels.
    ~ForceFlagsGuard() { std::memcpy(KernelForceCPUFlags, saved_, sizeof saved_); }

  private:
    int saved_[MP_FORCE_CPU_FLAG_COUNT];
};

// One slot value: p[slot][entry] = value.
struct SlotValue {
    // Entry 0 of a slot holds its slider or layer method. A curve uses entries 0 to 11 as x, y
    // pairs, so entry 3 is the height of the second point.
    int slot, entry;
    float value;
};

// Values are written in list order, so the last one wins if a slot and entry appear twice. Entries
// not listed keep what the record held, and both indices must lie inside Params::p.
void fill(Params* p, const std::vector<SlotValue>& values) {
    for (const auto& v : values)
        p->p[v.slot][v.entry] = v.value;
}

// --- neutral parameters
// ----------------------------------------------------------------------------------------

struct ActiveCase {
    // Short name, completed by full() before the lookup.
    const char* kernel;
    // Written over a zeroed record; an empty list therefore tests the kernel with all its slots at
    // 0.
    std::vector<SlotValue> values;
    bool active;
};

TEST(CatalogueNeutral, DecidesWhetherAKernelChangesTheImage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Six x, y points on y = x. The second is 0.0005 too high (0.2005 at x 0.2), which must still
    // count as neutral, so an exact comparison of x and y would fail here.
    const std::vector<SlotValue> diagonal = {{0, 0, 0.0f}, {0, 1, 0.0f}, {0, 2, 0.2f},  {0, 3, 0.2005f},
                                             {0, 4, 0.4f}, {0, 5, 0.4f}, {0, 6, 0.6f},  {0, 7, 0.6f},
                                             {0, 8, 0.8f}, {0, 9, 0.8f}, {0, 10, 1.0f}, {0, 11, 1.0f}};
    std::vector<SlotValue> offDiagonal = diagonal;
    // Element 3 is the height of the second point: 0.3 at x 0.2 is 0.1 off the diagonal, far
    // outside the tolerance.
    offDiagonal[3].value = 0.3f;
    std::vector<SlotValue> diagonalWithLayer = diagonal;
    // Slot 1 is the layer slot of GradationLagrange, whose masks are in slot 2. The curve itself
    // stays neutral, so only the layer method can make this case active.
    diagonalWithLayer.push_back({1, 0, 2.0f});

    // The near-neutral cases bracket the tolerance from both sides: Sharpen at 0.0009 is still
    // neutral, while LightShadow at 0.9985, which is 0.0015 below its neutral 1.0, is already
    // active.
    const ActiveCase cases[] = {
        // Strength 0 with the normal layer method; opacity and masks are not looked at.
        {"Sharpen", {}, false},
        {"Sharpen", {{2, 1, 40.0f}, {3, 0, 0.5f}, {3, 1, 0.5f}}, false},
        {"Sharpen", {{2, 0, 3.0f}}, true},
        {"Sharpen", {{0, 0, 0.002f}}, true},
        {"Sharpen", {{0, 0, 0.0009f}}, false},
        // ColorMix tests s0 <= 0, not the tolerance.
        {"ColorMix", {{0, 0, 0.0005f}}, true},
        {"ColorMix", {{0, 0, -0.1f}}, false},
        // BasicTools looks at its three sliders and its layer, never at the curve in slot 3.
        {"BasicTools", {{0, 0, 0.5f}, {1, 0, 0.5f}, {2, 0, 0.5f}, {3, 0, 0.9f}, {3, 1, 0.1f}}, false},
        {"BasicTools", {{0, 0, 0.5f}, {1, 0, 0.502f}, {2, 0, 0.5f}}, true},
        // White colour in entries 2..4 of slot 0.
        {"Whitebalance", {{0, 2, 0.8f}, {0, 3, 0.8f}, {0, 4, 0.8005f}}, false},
        {"Whitebalance", {{0, 2, 0.8f}, {0, 3, 0.8f}, {0, 4, 0.802f}}, true},
        {"GradationLagrange", diagonal, false},
        {"GradationLagrange", offDiagonal, true},
        {"GradationLagrange", diagonalWithLayer, true},
        {"LightShadow", {{0, 0, 0.9985f}, {2, 0, 0.5f}, {3, 0, 0.5f}}, true},
        {"LightShadow", {{0, 0, 1.0f}, {2, 0, 0.5f}, {3, 0, 0.5f}}, false},
        {"ColorTemperature", {{0, 0, 0.353851852f}}, false},
        {"ColorTemperature", {{0, 0, 0.36f}}, true},
        {"SoftRGBContrast", {}, false},
        {"LocalContrast", {{1, 0, 0.25f}}, false},
        {"LocalContrast", {{1, 0, 0.3f}}, true},
        // A value that is not a finite number reads as 0, as in the kernels: Sharpen at NaN is neutral as at 0,
        // ColorBalance at NaN as active as at 0.
        {"Sharpen", {{0, 0, nan}}, false},
        {"ColorBalance", {{0, 0, nan}, {1, 0, 0.5f}, {2, 0, 0.5f}}, true},
        // Kernels without a rule are always active.
        {"YFlip", {}, true},
        {"Enhance", {}, true},
    };
    for (const auto& c : cases) {
        // A new record for each case, so that no value of an earlier case can make a later one
        // active.
        auto p = zeroParams();
        fill(p.get(), c.values);
        EXPECT_EQ(MP_IsKernelActive(full(c.kernel).c_str(), p.get()), c.active) << c.kernel;
    }
}

// Every neutral rule ends with the kernel's layer slot, the slot before its geometry slot: a non-normal
// layer method there makes the kernel active. This ties the neutral table to the geometry table.
TEST(CatalogueNeutral, LayerSlotIsTheSlotBeforeTheMasks) {
    // Sliders whose neutral position is the middle: entry 0 of slots 0 to 7 at 0.5. The shorter
    // lists are the first 6, 3 and 2 of these, for kernels with fewer such sliders.
    std::vector<SlotValue> mids8, mids6, mids3, mids2;
    for (int k = 0; k < 8; ++k)
        mids8.push_back({k, 0, 0.5f});
    mids6.assign(mids8.begin(), mids8.begin() + 6);
    mids3.assign(mids8.begin(), mids8.begin() + 3);
    mids2.assign(mids8.begin(), mids8.begin() + 2);
    // Points at other x positions than in the test above, again with y equal to x: neutral means
    // lying on the diagonal, not having particular points.
    const std::vector<SlotValue> diagonal = {{0, 0, 0.1f}, {0, 1, 0.1f}, {0, 2, 0.3f},  {0, 3, 0.3f},
                                             {0, 4, 0.5f}, {0, 5, 0.5f}, {0, 6, 0.7f},  {0, 7, 0.7f},
                                             {0, 8, 0.9f}, {0, 9, 0.9f}, {0, 10, 1.0f}, {0, 11, 1.0f}};
    // The slot values, over a zeroed record, at which each kernel leaves the image alone. An empty
    // list means that zero is already neutral.
    const struct {
        const char* kernel;
        std::vector<SlotValue> neutral;
    } kernels[] = {
        {"Sharpen", {}},
        {"DeNoiseAverage", {}},
        {"DeNoiseMedian", {}},
        {"DeNoiseMinMax", {}},
        {"ColorTint", {}},
        {"AddGrain", {}},
        {"LightShadow", {{0, 0, 1.0f}, {2, 0, 0.5f}, {3, 0, 0.5f}}},
        {"manualbwpoint", {{1, 0, 1.0f}}},
        {"RedEyes", {}},
        {"LocalWhitebalance", {{0, 0, 0.7f}}},
        {"ColorBalance", mids3},
        {"ColorIntensity", {{0, 0, 0.5f}}},
        {"ColorMix", {}},
        {"ColorPalette", mids8},
        {"HSL", mids3},
        {"BasicTools", mids3},
        {"HueShift", mids6},
        {"HueExpose", mids6},
        {"ColorLightShadow", mids2},
        {"Whitebalance", {{0, 2, 0.3f}, {0, 3, 0.3f}, {0, 4, 0.3f}}},
        {"ImageBloom", {{0, 0, 0.7f}}},
        {"RadialBlur", {{1, 0, 0.5f}}},
        {"ColorTemperature", {{0, 0, 0.353851852f}}},
        {"ImageSmooth", {{0, 0, 0.7f}}},
        {"GradationLagrange", diagonal},
        {"SoftContrast", {{1, 0, 0.5f}}},
        {"LocalContour", {{1, 0, 0.5f}}},
        {"SoftRGBContrast", {}},
        {"LocalContrast", {{1, 0, 0.25f}}},
        {"ColorContrast", {{1, 0, 0.25f}}},
    };
    for (const auto& k : kernels) {
        const std::string name = full(k.kernel);
        // The layer slot is derived from the geometry slot: Sharpen has its masks in slot 3, so
        // its layer method is p[2][0]. The assertion on g must come first, since a slot of -1 or 0
        // would index before the array.
        const int g = MP_GetGeometrySlot(name.c_str());
        ASSERT_GE(g, 1) << k.kernel;
        auto p = zeroParams();
        fill(p.get(), k.neutral);
        // Must hold before the layer method is changed. Otherwise the check after it would be true
        // whatever slot g - 1 means.
        EXPECT_FALSE(MP_IsKernelActive(name.c_str(), p.get())) << k.kernel;
        p->p[g - 1][0] = 1.0f;
        EXPECT_TRUE(MP_IsKernelActive(name.c_str(), p.get())) << k.kernel;
    }
}

// --- names
// -----------------------------------------------------------------------------------------------------

TEST(CatalogueNames, MatchWholeNamesOnly) {
    auto p = zeroParams();
    // Near misses of a real name: a shortened one, one with a letter added, one without the
    // prefix, one in lower case and the bare prefix. The null pointer must be accepted as well.
    const char* notKernels[] = {"MP_calcPixelSharp",
                                "MP_calcPixelSharpenX",
                                "Sharpen",
                                "mp_calcpixelsharpen",
                                "MP_calcPixel",
                                "",
                                nullptr};
    for (const char* name : notKernels) {
        // The trace message must not be built from a null pointer, hence the substitute text.
        SCOPED_TRACE(name ? name : "(null)");
        // An unknown kernel gets the cautious answers: it counts as changing the image and has a
        // margin of 500 pixels, while the slot lookups give -1 and the family tests say no.
        EXPECT_TRUE(MP_IsKernelActive(name, p.get()));
        EXPECT_EQ(MP_GetKernelMargin(name, p.get()), 500);
        EXPECT_EQ(MP_GetSplineSlot(name), -1);
        EXPECT_EQ(MP_GetGeometrySlot(name), -1);
        EXPECT_EQ(MP_IsCPUOnlyKernel(name), 0);
        EXPECT_FALSE(MP_IsGeometryKernel(name));
        EXPECT_FALSE(MP_IsHDKernel(name));
        EXPECT_FALSE(MP_IsToneMappingKernel(name));
        EXPECT_FALSE(MP_IsFocusStackKernel(name));
        EXPECT_EQ(MP_GetKernelScale(name), 1.0f);
    }
    // The TM prefix names ten kernels but is none of them.
    EXPECT_FALSE(MP_IsToneMappingKernel("MP_calcPixelTM"));
}

TEST(CatalogueNames, KnowsEveryDispatcherAndNoNameStartsAnother) {
    const int n = MP_GetCatalogueSize();
    ASSERT_EQ(n, 170);
    EXPECT_EQ(MP_GetCatalogueName(-1), nullptr);
    EXPECT_EQ(MP_GetCatalogueName(n), nullptr);
    EXPECT_STREQ(MP_GetCatalogueName(0), "MP_calcPixelCombinedPrePass");
    EXPECT_STREQ(MP_GetCatalogueName(n - 1), "MP_calcPixelSuperquadric");

    // Duplicates collapse in the set, so its size equals n only if all the names differ.
    std::set<std::string> names;
    for (int i = 0; i < n; ++i)
        names.insert(MP_GetCatalogueName(i));
    EXPECT_EQ(static_cast<int>(names.size()), n);
    // Compares the start of b with the whole of a. If b is shorter than a, the comparison is
    // unequal, so no length check is needed.
    for (const auto& a : names)
        for (const auto& b : names)
            EXPECT_FALSE(a != b && b.compare(0, a.size(), a) == 0) << a << " starts " << b;

    // Every kernel of the CPU name table is known (a known kernel never gets the unknown margin).
    auto p = zeroParams();
    // Slot 0 stays at 0 in this record. This matters because 500 is also what TMsigmoid gives at
    // slider 1 and scale 1, where it could not be told from the unknown margin.
    for (int i = 0; i < MP_KernelTableSize(); ++i) {
        const char* name = MP_KernelTable()[i].name;
        EXPECT_TRUE(names.count(name)) << name;
        EXPECT_NE(MP_GetKernelMargin(name, p.get()), 500) << name;
    }
}

TEST(CatalogueNames, FamilyListsHaveTheirMembers) {
    // The boolean tests add 1 per member. MP_IsCPUOnlyKernel returns a raw flag value instead, so
    // its result is compared with 1 before it is added.
    int geometry = 0, hd = 0, cpuOnly = 0, toneMapping = 0, focus = 0;
    for (int i = 0; i < MP_GetCatalogueSize(); ++i) {
        const char* name = MP_GetCatalogueName(i);
        geometry += MP_IsGeometryKernel(name);
        hd += MP_IsHDKernel(name);
        cpuOnly += MP_IsCPUOnlyKernel(name) == 1;
        toneMapping += MP_IsToneMappingKernel(name);
        focus += MP_IsFocusStackKernel(name);
    }
    EXPECT_EQ(geometry, 27);
    EXPECT_EQ(hd, 4);
    EXPECT_EQ(cpuOnly, 54); // the force-CPU flags are all 0 here
    EXPECT_EQ(toneMapping, 10);
    EXPECT_EQ(focus, 8);

    EXPECT_TRUE(MP_IsGeometryKernel("MP_calcPixelYFlip"));
    EXPECT_FALSE(MP_IsGeometryKernel("MP_calcPixelXFlip"));
    EXPECT_TRUE(MP_IsHDKernel("MP_calcPixelHDLumSharpen"));
    EXPECT_TRUE(MP_IsToneMappingKernel("MP_calcPixelTMintense"));
    EXPECT_TRUE(MP_IsFocusStackKernel("MP_calcPixelHDRfocusstackpyramidmce"));
}

// --- CPU-only kernels and force-CPU flags
// ----------------------------------------------------------------------

TEST(CatalogueCPUOnly, FixedListAndRawForceFlags) {
    // Must be created before the first flag is written, because it restores what it saw at
    // construction.
    ForceFlagsGuard guard;
    EXPECT_EQ(MP_IsCPUOnlyKernel("MP_calcPixelBokehBlur"), 1);
    EXPECT_EQ(MP_IsCPUOnlyKernel("MP_calcPixelTMmeandiff"), 0);
    EXPECT_EQ(MP_IsCPUOnlyKernel("MP_calcPixelHDRfocusstackmse"), 0);
    EXPECT_EQ(MP_IsCPUOnlyKernel("MP_calcPixelHDRfocusstackpyramidmse"), 1);

    // Flag i belongs to the kernel at index i; the raw value comes back (7 stays 7).
    EXPECT_STREQ(MP_GetForceCPUKernelName(0), "MP_calcPixelReExposePicture");
    EXPECT_STREQ(MP_GetForceCPUKernelName(5), "MP_calcPixelNegative");
    EXPECT_STREQ(MP_GetForceCPUKernelName(23), "MP_calcPixelLocalWhitebalance");
    EXPECT_STREQ(MP_GetForceCPUKernelName(47), "MP_calcPixelFastHDRabsdist");
    EXPECT_EQ(MP_GetForceCPUKernelName(-1), nullptr);
    EXPECT_EQ(MP_GetForceCPUKernelName(48), nullptr);

    // A different value for each flag, so that a name tied to the wrong index gives a wrong number
    // and not just another nonzero one.
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        KernelForceCPUFlags[i] = 100 + i;
    KernelForceCPUFlags[5] = 7;
    std::set<std::string> flagged;
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i) {
        const char* name = MP_GetForceCPUKernelName(i);
        flagged.insert(name);
        // The flags before i are already back at 0 and those after it still hold their values, so
        // a lookup that reads a neighbour's flag fails here.
        EXPECT_EQ(MP_IsCPUOnlyKernel(name), i == 5 ? 7 : 100 + i) << name;
        // A flagged kernel is never on the fixed list, so its flag decides alone.
        KernelForceCPUFlags[i] = 0;
        EXPECT_EQ(MP_IsCPUOnlyKernel(name), 0) << name;
    }
    // 48 different names: no kernel owns two flags.
    EXPECT_EQ(flagged.size(), 48u);
}

// --- margins and work packs
// ------------------------------------------------------------------------------------

TEST(CatalogueMargin, FollowsEachKernelsRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The expected margins follow from the slider s0 and the preview scale f. Enhance gives 0.5 x
    // 0.25 x 500 = 62.5, cut to 62, and RadialBlur gives 0.5 x 1 x 200 = 100. BokehBlur keeps 256
    // even at a scale of 0.
    const struct {
        const char* kernel;
        float s0, f;
        int margin;
    } cases[] = {
        {"Enhance", 0.5f, 0.25f, 62}, // 62.5 truncated
        {"TMsigmoid", 1.0f, 1.0f, 500},
        {"DeNoiseVariance", 0.5f, 1.0f, 25},
        {"HDRfocusstacklin", 1.0f, 0.5f, 25},
        {"RadialBlur", 0.5f, 1.0f, 100},
        {"DirBlur", 0.9f, 0.5f, 250}, // the slider does not count
        {"AddReflector", 0.0f, 1.0f, 50},
        {"PencilPaint", 0.0f, 1.0f, 25},
        {"HDRlinBlurHorVer", 7.9f, 0.1f, 7},   // slot 0 holds the radius itself
        {"HDRlinBlurHorVer", -7.9f, 1.0f, -7}, // toward zero
        {"BokehBlur", 0.0f, 0.0f, 256},
        {"HDSharpen", 0.0f, 0.0f, 80},
        {"Doppler", 0.0f, 0.0f, 10},
        {"CombinedPrePass", 0.0f, 0.0f, 2},
        {"SubSharpen", 0.9f, 1.0f, 1},
        {"YFlip", 1.0f, 1.0f, 0},
        {"Superquadric", 1.0f, 1.0f, 0},
        // Values that no slider gives stay defined: NaN is 0, overflow saturates.
        {"Enhance", nan, 1.0f, 0},
        {"Enhance", 1e30f, 1.0f, std::numeric_limits<int>::max()},
        {"Enhance", -inf, 1.0f, std::numeric_limits<int>::min()},
        {"HDRlinBlurHorVer", nan, 1.0f, 0},
    };
    for (const auto& c : cases) {
        auto p = zeroParams();
        p->p[0][0] = c.s0;
        p->previewscalingfactor = c.f;
        EXPECT_EQ(MP_GetKernelMargin(full(c.kernel).c_str(), p.get()), c.margin) << c.kernel << " " << c.s0;
    }
}

TEST(CatalogueMargin, PixelsPerPackBySizeClassAndExponent) {
    // Sets the base size that the expected factors multiply: a factor of 32 stands for 32 x 8192 =
    // 262144 pixels.
    MP_UI_SetPixelPerKernelPack(8192);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The margin times the quality gives b, which selects a class value c; the factor is (exponent
    // + 1) x 0.5 x c, kept within 2 to 256. At exponent 1 it is c itself, 80 for b 31. Exponent
    // 999 gives 40000, cut to 256, and exponent -1 gives 0, raised to 2.
    const struct {
        const char* name;
        float s0, f, quality, exponent;
        int factor;
    } cases[] = {
        {"MP_calcPixelNoSuchKernel", 0.0f, 1.0f, 1.0f, 1.0f, 32}, // margin 500
        {"MP_calcPixelSharpen", 0.0f, 1.0f, 1.0f, 1.0f, 128},     // margin 1: no exponent
        {"MP_calcPixelSharpen", 0.0f, 1.0f, 1.0f, 999.0f, 128},
        {"MP_calcPixelDeNoiseHD", 0.0f, 1.0f, 1.0f, 999.0f, 4}, // HD kernels always 4
        {"MP_calcPixelDeNoiseLumHD", 0.0f, 1.0f, 0.1f, 0.01f, 4},
        {"MP_calcPixelEnhance", 0.5f, 0.25f, 1.0f, 3.0f, 144},   // b 62: c 72, (3 + 1) x 0.5 x 72
        {"MP_calcPixelEnhance", 0.5f, 0.25f, 0.5f, 1.0f, 80},    // b 31
        {"MP_calcPixelEnhance", 0.5f, 0.25f, 0.5f, 999.0f, 256}, // capped
        {"MP_calcPixelEnhance", 0.5f, 0.25f, 0.5f, -1.0f, 2},    // raised to 2
        {"MP_calcPixelEnhance", 0.5f, 0.25f, 0.5f, nan, 2},      // undefined exponent: the floor
        {"MP_calcPixelErode", 0.0f, 1.0f, 0.2f, 1.0f, 128},      // b = 2
        {"MP_calcPixelErode", 0.0f, 1.0f, 0.3f, 1.0f, 112},      // b = 3
        {"MP_calcPixelBokehBlur", 0.0f, 1.0f, 1.0f, 1.0f, 40},   // 256
        {"MP_calcPixelBokehBlur", 0.0f, 1.0f, 2.0f, 1.0f, 32},   // 512
    };
    for (const auto& c : cases) {
        auto p = zeroParams();
        p->p[0][0] = c.s0;
        p->previewscalingfactor = c.f;
        p->unit_kernel_multiplier = c.quality;
        p->kernel_exponent = c.exponent;
        EXPECT_EQ(MP_GetPixelPerKernelPack(c.name, p.get()), c.factor * 8192) << c.name << " " << c.exponent;
    }
}

// --- slots
// -----------------------------------------------------------------------------------------------------

TEST(CatalogueSlots, CurveAndMaskSlots) {
    // Where a kernel has both, the curve comes before the layer slot and the layer directly before
    // the masks: Sharpen has them in slots 1, 2 and 3. Sepia shows that a gap is allowed, with its
    // curve in 0, layer in 2 and masks in 3.
    const struct {
        const char* kernel;
        int spline, geometry;
    } cases[] = {
        {"GradationLagrange", 0, 2}, {"Sepia", 0, 3},         {"Sharpen", 1, 3},
        {"ColorContrast", 2, 4},     {"Enhance", 3, 5},       {"TMmeandiff", 5, 7},
        {"WaveDistort", 5, 7},       {"StructureTone", 7, 9}, {"Negative", -1, 1},
        {"ColorPalette", -1, 9},     {"Superquadric", -1, 7}, {"YFlip", -1, -1},
        {"XFlip", -1, -1},           {"HDRaverage", -1, -1},  {"bwpoint", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MP_GetSplineSlot(full(c.kernel).c_str()), c.spline) << c.kernel;
        EXPECT_EQ(MP_GetGeometrySlot(full(c.kernel).c_str()), c.geometry) << c.kernel;
    }
    // Masks are never in slot 0 (there would be no layer slot before them) or 8; a curve slot is a slot.
    for (int i = 0; i < MP_GetCatalogueSize(); ++i) {
        const char* name = MP_GetCatalogueName(i);
        const int g = MP_GetGeometrySlot(name);
        EXPECT_TRUE(g == -1 || (g >= 1 && g <= 9 && g != 8)) << name;
        // Either -1 for no curve or a valid first index into Params::p, so a caller needs to test
        // only for -1.
        const int s = MP_GetSplineSlot(name);
        EXPECT_TRUE(s >= -1 && s < MP_MAX_PARAMETER) << name;
    }
}

} // namespace
