/*
 * Tests engine start and shutdown, the lookup tables, the colour wheel and the align quality
 * setting against fixed expected values. The engine keeps its tables and settings in globals that
 * outlive a test, so most tests start it again first and several put changed values back at the
 * end. Printed lines are part of the checked behaviour, so stdout is captured around the calls.
 */
#include "engine/fusion/mp_align_settings.h"
#include "engine/mp_colorwheel.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Callers that ignore the returned text use this only to keep the start's lines out of the test
// log.
std::string startEngineQuietly(int tasks) {
    testing::internal::CaptureStdout();
    MP_UI_Init("/textures", tasks);
    return oktest::stripCR(testing::internal::GetCapturedStdout());
}

TEST(EngineInit, BuildsTablesAndPrintsItsLines) {
    const std::string out = startEngineQuietly(3);
    EXPECT_EQ(out, "Align Quality: 1\nMP_UI_CalcZoomTable: 1\n");
    EXPECT_EQ(MP_UI_GetThreadCount(), 3);
    EXPECT_STREQ(MP_GetTexturePath(), "/textures");

    EXPECT_EQ(MP_Tables.zoom[0], 0);
    EXPECT_EQ(MP_Tables.zoom[32768], 8192);
    EXPECT_EQ(MP_Tables.zoom[65535], 16384);
    EXPECT_FLOAT_EQ(MP_Tables.logTab[0], 0.001f);
    EXPECT_FLOAT_EQ(MP_Tables.logTab[65535], 1.0f);
    EXPECT_FLOAT_EQ(MP_Tables.negExp[0], 1.0f);
    EXPECT_FLOAT_EQ(MP_Tables.negExp[65535], std::exp(-1.0f));
    // Index i stands for the input i / 65535, so the last entry is the value at exactly 1.
    EXPECT_FLOAT_EQ(MP_Tables.sqrtTab[16384], std::sqrt(16384.0f / 65535.0f));

    // The wheel is 80 x 80 pixels, row by row, three 16-bit values each. Steps of 7 and 5 sample
    // 12 rows and 16 columns. Channels are truncated, not rounded, so the expected values use a
    // plain cast.
    for (int y = 0; y < 80; y += 7) {
        for (int x = 0; x < 80; x += 5) {
            float r, g, b;
            MP_ColorWheelRGB(x / 80.0f, y / 80.0f, &r, &g, &b);
            const uint16_t* px = &MP_Tables.colorWheel[(y * 80 + x) * 3];
            ASSERT_EQ(px[0], static_cast<uint16_t>(r * 65535.0f)) << x << "," << y;
            ASSERT_EQ(px[1], static_cast<uint16_t>(g * 65535.0f)) << x << "," << y;
            ASSERT_EQ(px[2], static_cast<uint16_t>(b * 65535.0f)) << x << "," << y;
        }
    }
    EXPECT_EQ(MP_AlignSettings.maxPasses, 5);
    EXPECT_EQ(MP_AlignDetailSwitch, 1);
    EXPECT_EQ(MP_BrushModeFlag, 0);
}

TEST(EngineInit, ZeroTasksMeansOne) {
    startEngineQuietly(0);
    EXPECT_EQ(MP_UI_GetThreadCount(), 1);
    // The task count is global; later tests get 4 again.
    startEngineQuietly(4);
}

TEST(EngineInit, ResetsSettingsButKeepsProgramStartValues) {
    startEngineQuietly(4);
    MP_UI_SetGamma(1.0f);
    MP_UI_SetPanoramaMode(1);
    MP_UI_SetAbort(1);
    MP_UI_SetPreviewScale(0.25f);
    MP_SetRandomSeed(77);
    MP_UI_SetPixelPerKernelPack(100);
    MP_UI_SetCalcForceMode(1);
    // The second start resets gamma, panorama mode and abort, while preview scale, seed, kernel
    // pack and force mode survive it.
    startEngineQuietly(4);
    EXPECT_FLOAT_EQ(MP_UI_GetGamma(), 2.2f);
    EXPECT_EQ(MP_UI_GetPanoramaMode(), 0);
    EXPECT_EQ(MP_UI_GetAbort(), 0);
    EXPECT_FLOAT_EQ(MP_UI_GetPreviewScale(), 0.25f);
    EXPECT_EQ(MP_GetRandomSeed(), 77);
    EXPECT_EQ(MP_UI_GetPixelPerKernelPack(), 100);
    EXPECT_EQ(MP_UI_GetCalcForceMode(), 1);
    // Another start would not undo these, so they are set back by hand.
    MP_UI_SetPreviewScale(1.0f);
    MP_UI_SetPixelPerKernelPack(8192);
    MP_UI_SetCalcForceMode(0);
}

TEST(EngineInit, ShutdownFreesEngineMemory) {
    startEngineQuietly(4);
    ASSERT_NE(MP_GetScratchBuffer(1024), nullptr);
    ASSERT_EQ(MP_UI_AllocTexture(3, 8, 8, 6, 0), 0);
    // The cursor takes over this block: the test does not free it and expects shutdown to clear
    // the pointer.
    MP_BrushCursor.image = static_cast<uint32_t*>(std::malloc(64));
    MP_BrushCursor.size = 64;
    MP_UI_Shutdown();
    EXPECT_EQ(MP_GetScratchSize(), 0u);
    EXPECT_EQ(MP_GetTextureData(3), nullptr);
    EXPECT_EQ(MP_BrushCursor.image, nullptr);
}

TEST(ZoomTable, KindsAreMonotoneAndSymmetric) {
    startEngineQuietly(4);
    testing::internal::CaptureStdout();
    for (int kind = 1; kind <= 6; ++kind) {
        MP_UI_CalcZoomTable(kind);
        EXPECT_EQ(MP_Tables.zoom[0], 0) << kind;
        EXPECT_EQ(MP_Tables.zoom[65535], 16384) << kind;
        // Equal neighbours are allowed, since 65536 entries share the 16385 values 0..16384.
        for (int i = 1; i < 65536; ++i)
            ASSERT_LE(MP_Tables.zoom[i - 1], MP_Tables.zoom[i]) << "kind " << kind << " at " << i;
    }
    MP_UI_CalcZoomTable(4);
    // Mirrored entries add up to the full 16384, as 0 + 16384 at i = 0; the tolerance of 2 absorbs
    // rounding.
    for (int i = 0; i < 65536; i += 97)
        ASSERT_NEAR(MP_Tables.zoom[i] + MP_Tables.zoom[65535 - i], 16384, 2) << i;
    // An unknown kind still prints its number but leaves zeros. Entry 0 could not show this, being
    // 0 for kinds 1 to 6 too.
    MP_UI_CalcZoomTable(9);
    EXPECT_EQ(MP_Tables.zoom[40000], 0);
    const std::string out = oktest::stripCR(testing::internal::GetCapturedStdout());
    EXPECT_NE(out.find("MP_UI_CalcZoomTable: 9\n"), std::string::npos);
    // Leaves the shared table at kind 1, which a start also builds.
    MP_UI_CalcZoomTable(1);
}

TEST(ColorWheel, KnownColours) {
    float r, g, b;
    MP_ColorWheelRGB(0.5f, 0.5f, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 1.0f);
    MP_ColorWheelRGB(0.5f, 0.0f, &r, &g, &b);
    EXPECT_FLOAT_EQ(r + g + b, 0.0f);
    MP_ColorWheelRGB(0.0f, 0.0f, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0.0f);
    // A coordinate that is not a number gives black, like the corner above.
    MP_ColorWheelRGB(std::nanf(""), 0.5f, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0.0f);
    // Halfway between the white centre and the black edge point at (0.5, 0).
    MP_ColorWheelRGB(0.5f, 0.25f, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(g, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.25f);
}

TEST(AlignQuality, OutOfRangeCountsAsNormal) {
    testing::internal::CaptureStdout();
    MP_UI_SetAlignQuality(3);
    EXPECT_EQ(MP_AlignSettings.meshPatience, 90);
    EXPECT_FLOAT_EQ(MP_AlignSettings.shiftRange, 0.24f);
    // 8 falls back to quality 1, and the printed line shows the quality used, not the one asked
    // for.
    MP_UI_SetAlignQuality(8);
    EXPECT_EQ(MP_AlignSettings.rotateAngleSteps, 10);
    EXPECT_EQ(oktest::stripCR(testing::internal::GetCapturedStdout()), "Align Quality: 3\nAlign Quality: 1\n");
}

} // namespace
