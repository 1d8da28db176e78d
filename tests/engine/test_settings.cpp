/*
 * Checks the engine's process-wide settings and small helpers through their plain function calls:
 * a value goes in with a setter and is read back with its getter. The fixture starts the engine
 * anew before each test, because settings, texture slots and random state live in the engine and
 * not in the test. Table-driven tests send several setter and getter pairs through one loop. The
 * others follow a sequence in which later expectations rest on earlier calls, as with the preview
 * divisor or the calculation mode. Tests that raise a memory limit set it back to 0 at their end.
 */
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace {

class EngineSettings : public ::testing::Test {
protected:
    // The start-up output is captured and dropped. The capture has to be closed here, since
    // googletest allows one stdout capture at a time and two tests below open their own.
    void SetUp() override {
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
    }
};

// One table row: in goes to set, out is what get must then return, and what labels a failure.
struct FloatClamp {
    const char* what;
    std::function<void(float)> set;
    std::function<float()> get;
    float in, out;
};

TEST_F(EngineSettings, SettersClampFloatValues) {
    const FloatClamp cases[] = {
        {"preview size", MP_UI_SetPreviewSize, MP_UI_GetPreviewSize, 0.05f, 0.1f},
        {"preview size", MP_UI_SetPreviewSize, MP_UI_GetPreviewSize, 3.0f, 3.0f},
        {"preview scale", MP_UI_SetPreviewScale, MP_UI_GetPreviewScale, 1.5f, 1.0f},
        {"preview scale", MP_UI_SetPreviewScale, MP_UI_GetPreviewScale, -2.0f, 0.0f},
        {"gamma", MP_UI_SetGamma, MP_UI_GetGamma, 0.0f, 0.01f},
        {"gamma", MP_UI_SetGamma, MP_UI_GetGamma, 12.0f, 9.99f},
        {"gamma", MP_UI_SetGamma, MP_UI_GetGamma, 1.8f, 1.8f},
    };
    // Each row sets and reads back before the next one overwrites the same setting. Gamma shows
    // both ends and the middle: 0 becomes 0.01, 12 becomes 9.99 and 1.8 stays.
    for (const auto& c : cases) {
        c.set(c.in);
        EXPECT_FLOAT_EQ(c.get(), c.out) << c.what << " " << c.in;
    }
}

// Every float setting of the engine: a value that is not finite is refused and the one set before stays. The
// values set first are inside every clamp range, so they are stored as given.
TEST_F(EngineSettings, NonFiniteValuesKeepThePreviousValue) {
    // NaN compares false with everything, so a plain min/max clamp may let it through. Infinity
    // must be refused too and not clamped: after 1.8 the gamma has to stay 1.8 and not become
    // 9.99.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Builds a getter for one weight, since the engine hands out all three together. The channel
    // is captured by value because the returned function outlives this call.
    auto luminance = [](int channel) {
        return [channel] {
            float w[3];
            MP_UI_GetLuminanceWeights(&w[0], &w[1], &w[2]);
            return w[channel];
        };
    };
    struct Setter {
        const char* what;
        std::function<void(float)> set;
        std::function<float()> get;
        float before;
    };
    // The weight rows put the bad value in one place and keep the other two at their final values.
    // 0.25 + 0.25 + 0.5 is 1, so normalising leaves them exact and the strict comparison below can
    // hold.
    const Setter setters[] = {
        {"preview size", MP_UI_SetPreviewSize, MP_UI_GetPreviewSize, 2.5f},
        {"preview scale", MP_UI_SetPreviewScale, MP_UI_GetPreviewScale, 0.25f},
        {"kernel exponent", MP_UI_SetKernelExp, MP_UI_GetKernelExp, 3.0f},
        {"quality", MP_UI_SetQuality, MP_UI_GetQuality, 0.75f},
        {"sample rate", MP_UI_SetSampleRate, MP_UI_GetSampleRate, 0.6f},
        {"animation counter", MP_UI_SetAnimCount, MP_UI_GetAnimCount, 7.0f},
        {"gamma", MP_UI_SetGamma, MP_UI_GetGamma, 1.8f},
        {"playback frame time", MP_UI_SetPlaybackFrameTime, MP_UI_GetPlaybackFrameTime, 40.0f},
        {"slider value", MP_UI_SetSliderValue, MP_UI_GetSliderValue, 0.3f},
        {"style factor", MP_UI_SetStyleFactor, MP_UI_GetStyleFactor, 1.5f},
        {"maximum allocation of mode 2", [](float v) { MP_UI_SetMaxMemAllocSize(2, v); },
         [] { return static_cast<float>(MP_UI_GetMaxMemAllocSize(2)); }, 4096.0f},
        {"red weight", [](float v) { MP_UI_SetLuminanceWeights(v, 0.25f, 0.5f); }, luminance(0), 0.25f},
        {"green weight", [](float v) { MP_UI_SetLuminanceWeights(0.25f, v, 0.5f); }, luminance(1), 0.25f},
        {"blue weight", [](float v) { MP_UI_SetLuminanceWeights(0.25f, 0.25f, v); }, luminance(2), 0.5f},
    };
    for (const Setter& s : setters) {
        s.set(s.before);
        // Stops the test when the starting value was not stored, because the checks after it would
        // then compare with the wrong number.
        ASSERT_EQ(s.get(), s.before) << s.what;
        for (float v : {nan, inf, -inf}) {
            s.set(v);
            EXPECT_EQ(s.get(), s.before) << s.what << " set to " << v;
        }
    }
    // The weights as a whole: none of them moved.
    float w[3];
    // Each weight row above reads back its own channel alone, so a change in the other two would
    // show up here.
    MP_UI_GetLuminanceWeights(&w[0], &w[1], &w[2]);
    EXPECT_EQ(w[0], 0.25f);
    EXPECT_EQ(w[1], 0.25f);
    EXPECT_EQ(w[2], 0.5f);
    // Back to 0, the limit at which CalcModeFollowsTheDeviceLimits expects mode 2 to be
    // unavailable.
    MP_UI_SetMaxMemAllocSize(2, 0);
}

// The display gamma table of the views follows the gamma; a refused gamma neither spoils it nor has it built
// again on every view.
TEST_F(EngineSettings, DisplayGammaTableStaysFiniteAndIsBuiltOnce) {
    MP_UI_SetGamma(1.8f);
    const int* table = MP_DisplayGammaTable();
    // Read after the first table call, so the build for gamma 1.8 is already counted and any later
    // increase is an extra build.
    const long builds = MP_DisplayGammaTableBuildCount();
    // A copy of all 65536 entries, since a rebuild could write into the memory that table points
    // to.
    const std::vector<int> expected(table, table + 65536);
    // 0 and full scale map to themselves, as 0 and 1 do under any positive exponent.
    EXPECT_EQ(expected[0], 0);
    EXPECT_EQ(expected[65535], 65535);
    for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
        MP_UI_SetGamma(v);
        // Several views for each refused gamma: a NaN that got stored would differ from itself in
        // a "has the gamma changed" test and cause a build on each call.
        for (int view = 0; view < 3; ++view) {
            const int* t = MP_DisplayGammaTable();
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), t)) << "gamma set to " << v;
        }
    }
    EXPECT_EQ(MP_DisplayGammaTableBuildCount(), builds);
}

TEST_F(EngineSettings, SettersClampIntValues) {
    MP_UI_SetCompressionLevel(9);
    EXPECT_EQ(MP_UI_GetCompressionLevel(), 5);
    MP_UI_SetCompressionLevel(-1);
    EXPECT_EQ(MP_UI_GetCompressionLevel(), 0);
    MP_UI_SetTMRepeat(-3);
    EXPECT_EQ(MP_UI_GetTMRepeat(), 0);
    MP_UI_SetTMRepeat(4);
    EXPECT_EQ(MP_UI_GetTMRepeat(), 4);
}

TEST_F(EngineSettings, CalcModeFollowsTheDeviceLimits) {
    MP_UI_SetMaxMemAllocSize(2, 0);
    MP_UI_SetMaxMemAllocSize(3, 0);
    // With no memory limit for modes 2 and 3 a request for 3 falls back to 1. Once mode 2 has a
    // limit the same request ends at 2, and so does the out-of-range 7. Mode 3 is granted after
    // its own limit is set.
    MP_UI_SetCalcMode(3);
    EXPECT_EQ(MP_UI_GetCalcMode(), 1);
    MP_UI_SetMaxMemAllocSize(2, 1e9);
    MP_UI_SetCalcMode(3);
    EXPECT_EQ(MP_UI_GetCalcMode(), 2);
    MP_UI_SetCalcMode(7);
    EXPECT_EQ(MP_UI_GetCalcMode(), 2);
    MP_UI_SetMaxMemAllocSize(3, 2e9);
    MP_UI_SetCalcMode(3);
    EXPECT_EQ(MP_UI_GetCalcMode(), 3);
    // The picture size is derived from the mode's allocation limit: 2e9 / 12 / 1e6 is about
    // 166.67.
    EXPECT_DOUBLE_EQ(MP_UI_GetMaxPictureSize(3), 2e9 / 12 / 1e6);
    MP_UI_SetCalcMode(1);
    EXPECT_EQ(MP_UI_GetCalcMode(), 1);
    MP_UI_SetMaxMemAllocSize(2, 0);
    MP_UI_SetMaxMemAllocSize(3, 0);
}

TEST_F(EngineSettings, LuminanceWeightsAreNormalised) {
    // The weights are divided by their sum: 1, 1, 2 add up to 4 and become 0.25, 0.25, 0.5.
    EXPECT_FLOAT_EQ(MP_UI_SetLuminanceWeights(1, 1, 2), 0.25f);
    float r, g, b;
    MP_UI_GetLuminanceWeights(&r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.25f);
    EXPECT_FLOAT_EQ(g, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    // A zero sum leaves the weights as they were.
    MP_UI_SetLuminanceWeights(0, 0, 0);
    // A null output means that weight is not wanted, so the getter has to skip it.
    MP_UI_GetLuminanceWeights(&r, nullptr, &b);
    EXPECT_FLOAT_EQ(r, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.5f);

    // Starts from -1, which no preset below yields, so an output that was not written would be
    // noticed.
    float pr = -1, pg = -1, pb = -1;
    MP_GetLuminancePreset(2, &pr, &pg, &pb);
    EXPECT_FLOAT_EQ(pr, 0.2125f);
    EXPECT_FLOAT_EQ(pg, 0.7154f);
    EXPECT_FLOAT_EQ(pb, 0.0721f);
    MP_GetLuminancePreset(9, &pr, &pg, &pb);
    EXPECT_FLOAT_EQ(pr, 0.2125f) << "an unknown preset leaves the outputs";
    MP_GetLuminancePreset(3, &pr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pr, 0.299f);
}

TEST_F(EngineSettings, RandomGeneratorSequence) {
    MP_SetRandomSeed(0);
    // One step from 0 gives 0 x 214013 + 2531011 = 2531011; bits 16 to 30 of that are the result,
    // 2531011 / 65536 = 38. MP_Random keeps the full value as its state.
    EXPECT_EQ(MP_Random(), 38);
    EXPECT_EQ(MP_GetRandomSeed(), 2531011);
    // The step keeps only the 15-bit result as the new state.
    MP_SetRandomSeed(0);
    MP_RandomStep();
    EXPECT_EQ(MP_GetRandomSeed(), 38);
    // The state wraps around in 32 bits.
    MP_SetRandomSeed(-1);
    // Unsigned arithmetic, because signed overflow is undefined in C++. Modulo 2^32 this is
    // 2531011 - 214013 = 2316998, so the number drawn is 35.
    const uint32_t expected = 0xFFFFFFFFu * 214013u + 2531011u;
    EXPECT_EQ(MP_Random(), static_cast<int>((expected >> 16) & 0x7FFF));
    EXPECT_EQ(static_cast<uint32_t>(MP_GetRandomSeed()), expected);
}

TEST_F(EngineSettings, LimitImageSizeHalvesAndRecordsTheDivisor) {
    int w = 0, h = 0;
    // 1.2 billion pixels become 300 million after one halving of both sides, which gives divisor
    // 2.
    MP_UI_LimitImageSize(40000, 30000, &w, &h);
    EXPECT_EQ(w, 20000);
    EXPECT_EQ(h, 15000);
    EXPECT_EQ(MP_UI_GetPreviewDivisor(), 2);
    MP_UI_LimitImageSize(100, 100, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(MP_UI_GetPreviewDivisor(), 2) << "small sizes keep the previous divisor";
    // Area limit: 30000 x 20000 pixels exceed 536870911 and are halved once.
    MP_UI_LimitImageSize(30000, 20000, &w, &h);
    EXPECT_EQ(w, 15000);
    EXPECT_EQ(h, 10000);
    EXPECT_EQ(MP_UI_GetPreviewDivisor(), 2);
    // 24 million pixels need no halving but do set the divisor to 1, unlike the 100 x 100 case
    // above, which leaves it alone.
    MP_UI_LimitImageSize(6000, 4000, &w, &h);
    EXPECT_EQ(MP_UI_GetPreviewDivisor(), 1);
}

TEST_F(EngineSettings, AccentColourKinds) {
    MP_UI_SetAccentColor(0xC08040);
    // Kind 2 is 1.5 times each channel, capped at 255: C0 (192) would be 288 and becomes FF, 80
    // becomes C0, 40 becomes 60. Kind 0 is half of each channel and kind 1 the colour as set.
    EXPECT_EQ(MP_UI_GetAccentColor(2), 0xFFC060);
    EXPECT_EQ(MP_UI_GetAccentColor(0), 0x604020);
    EXPECT_EQ(MP_UI_GetAccentColor(1), 0xC08040);
    MP_UI_SetAccentColor(0x8F8F8F);
}

TEST_F(EngineSettings, TextureRegistry) {
    // One index below the slots and one past them: allocation fails, the getters report an empty
    // slot and the wanted flag is not kept.
    for (int slot : {-1, 512}) {
        EXPECT_EQ(MP_UI_AllocTexture(slot, 4, 4, 6, 1), -1);
        EXPECT_EQ(MP_GetTextureData(slot), nullptr);
        EXPECT_EQ(MP_GetTextureWidth(slot), -1);
        EXPECT_EQ(MP_GetTextureHeight(slot), -1);
        MP_UI_SetTextureWanted(slot, 1);
        EXPECT_EQ(MP_UI_GetTextureWanted(slot), 0);
    }
    ASSERT_EQ(MP_UI_AllocTexture(7, 16, 8, 6, 3), 0);
    EXPECT_EQ(MP_GetTextureWidth(7), 16);
    EXPECT_EQ(MP_GetTextureHeight(7), 8);
    EXPECT_EQ(MP_GetTextureKind(7), 3);
    const uint16_t* data = MP_GetTextureData(7);
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 16 * 8 * 3; ++i)
        ASSERT_EQ(data[i], 0) << "a reserved slot reads as black until filled";
    ASSERT_EQ(MP_UI_AllocTexture(9, 10, 10, 6, 0), 0);
    // Six bytes per pixel, three 16-bit values: (128 + 100) x 6 = 1368 for the two slots together.
    EXPECT_DOUBLE_EQ(MP_GetTextureMemory(), (16.0 * 8 + 100) * 6);

    // A failed allocation leaves the slot empty.
    EXPECT_EQ(MP_UI_AllocTexture(7, 1 << 30, 1 << 30, 6, 3), -1);
    EXPECT_EQ(MP_GetTextureData(7), nullptr);
    EXPECT_EQ(MP_GetTextureWidth(7), -1);
    EXPECT_EQ(MP_GetTextureKind(7), -1);

    MP_UI_SetTextureWanted(9, 1);
    EXPECT_EQ(MP_UI_GetTextureWanted(9), 1);
    MP_FreeTextures();
    EXPECT_EQ(MP_GetTextureData(9), nullptr);
    EXPECT_DOUBLE_EQ(MP_GetTextureMemory(), 0.0);
}

TEST_F(EngineSettings, RestartEmptiesAndFreesTheTextureSlots) {
    ASSERT_EQ(MP_UI_AllocTexture(11, 64, 32, 6, 1), 0);
    MP_UI_SetTextureWanted(11, 1);
    // A second start empties the slots; in the sanitizer build the leak check at exit fails the binary
    // when their pictures were dropped instead of freed.
    testing::internal::CaptureStdout();
    MP_UI_Init("", 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(MP_GetTextureData(11), nullptr);
    EXPECT_EQ(MP_GetTextureWidth(11), -1);
    EXPECT_EQ(MP_UI_GetTextureWanted(11), 0);
    EXPECT_DOUBLE_EQ(MP_GetTextureMemory(), 0.0);
}

TEST_F(EngineSettings, ProbeImageCapacityUsesSixtyFourBitSizes) {
    // 32 pictures of 60000 bytes are under 2 MB, so the answer is the probe's ceiling and not the
    // memory of the machine.
    EXPECT_EQ(MP_ProbeImageCapacity(100, 100, 6), 32);
    // 2^20 x 2^20 pixels of 64 bytes: in 32 bits the size wraps to 0 and every probe would "succeed";
    // in 64 bits two images exceed any address space, so the machine holds one.
    EXPECT_EQ(MP_ProbeImageCapacity(1 << 20, 1 << 20, 64), 1);
}

TEST_F(EngineSettings, DiskSpace) {
    double total = 0, free = 0;
    MP_GetDiskSpace("/", &total, &free);
    EXPECT_GT(total, 0.0);
    EXPECT_GE(free, 0.0);
    MP_GetDiskSpace("/no/such/folder/anywhere", &total, &free);
    // A failed query overwrites both outputs with -1, so the numbers from the call before cannot
    // be mistaken for an answer.
    EXPECT_EQ(total, -1.0);
    EXPECT_EQ(free, -1.0);
}

TEST_F(EngineSettings, TimerCountsMilliseconds) {
    const double start = MP_TimeNow();
    MP_TimerStart();
    // Being volatile keeps the compiler from removing the loop.
    volatile double sink = 0;
    for (int i = 0; i < 100000; ++i)
        sink = sink + i;
    EXPECT_GE(MP_TimerElapsed(), 0.0);
    EXPECT_GE(MP_TimeSince(start), MP_TimerElapsed());
}

TEST_F(EngineSettings, ScalarHelpers) {
    // Matches long side with long side and short with short: 40 / 100 and 20 / 50 are both 0.4.
    // Pairing by position would give 0.2 and 0.8.
    EXPECT_FLOAT_EQ(MP_FitRatio(100, 50, 20, 40), 0.4f);
    EXPECT_EQ(MP_Sign(0.0f), 0.0f);
    EXPECT_EQ(MP_Sign(-3.0f), -1.0f);
    EXPECT_EQ(MP_ClampF(2.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(MP_Clamp(-2, 0, 9), 0);
    EXPECT_FLOAT_EQ(MP_LogBase(8.0f, 2.0f), 3.0f);
    float zero[3] = {0, 0, 0};
    // A zero vector has no direction, and about 1 / sqrt(3) per component comes back instead of a
    // division by zero. The array passed in is rewritten too, as zero[2] shows.
    const MP_Float3 n = MP_Normalize3(zero);
    EXPECT_FLOAT_EQ(n.x, 0.57734996f);
    EXPECT_FLOAT_EQ(zero[2], 0.57734996f);
    float v[3] = {3, 0, 4};
    MP_Normalize3(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
}

TEST_F(EngineSettings, DebugCountersPrintZero) {
    testing::internal::CaptureStdout();
    // The reset comes first because the counters may hold values from earlier work in the same
    // process.
    MP_ResetDebugCounters();
    MP_PrintDebugCounters();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "c1:0\r\nc2:0\r\nc3:0\r\nc4:0\r\nc5:0\r\nc6:0\r\nc7:0\r\nc8:0\r\nc9:0\r\n");
}

} // namespace
