// The channel operators: negative, sepia toning, channel gammas and the colour balance.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_channel_ops.h"
#include "engine/mp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace colourtest;

// Each test starts with four tasks set up by SetUp. One test below re-initialises the engine with
// other counts, up to 16, and the next test gets four again only because SetUp runs before it.
class ChannelOps : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
};

// Slots below layerSlot hold the operator's own parameters, so layerSlot doubles as their count in
// defaults() and in the bad-value loops; at 0, as for the negative, those loops have nothing to
// do. geometrySlot is where the tests attach a mask.
struct Member {
    const char* name;
    int layerSlot;
    int geometrySlot;
    int sliders; // slider slots 0..sliders-1
};
// Tests pick entries by position (0, 2 and 3), so a new member belongs at the end.
const Member kMembers[] = {
    {"MP_calcPixelNegative", 0, 1, 0},
    {"MP_calcPixelSepia", 2, 3, 0},
    {"MP_calcPixelGammaColor", 3, 4, 3},
    {"MP_calcPixelColorBalance", 3, 4, 3},
};

// A record with every slot of the member filled; the first slider is off its neutral middle so that the
// kernel runner does not skip the operator.
std::unique_ptr<Params> defaults(const Member& m) {
    auto p = newParams();
    // With sliders, slot 0 gets 0.3 and the later slots 0.5: gamma colour ends up with 0.3, 0.5,
    // 0.5.
    for (int k = 0; k < m.layerSlot; ++k)
        fillSlot(*p, k, k == 0 && m.sliders ? 0.3f : 0.5f);
    // The tone sits in elements 2 to 4 of slot 1 and replaces the even 0.5 fill. Three equal
    // components would give factors of 1 and so no tint.
    if (std::string(m.name) == "MP_calcPixelSepia") {
        p->p[1][2] = 0.9f;
        p->p[1][3] = 0.8f;
        p->p[1][4] = 0.6f;
    }
    setLayer(*p, m.layerSlot, 0, 100);
    return p;
}

TEST_F(ChannelOps, NegativeInvertsExactlyOnTheFastPathAndWithinOneOnTheFullPath) {
    const int W = 256, H = 256;
    const auto src = everyValueImage(W, H);
    std::vector<uint16_t> once(src.size()), twice(src.size());
    auto p = defaults(kMembers[0]);
    // run() takes a non-const source pointer, hence the cast; the comparisons below depend on src
    // keeping its values.
    ASSERT_EQ(run("MP_calcPixelNegative", W, H, const_cast<uint16_t*>(src.data()), once.data(), p.get()), 0);
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(once[i], 65535 - src[i]) << i;
    // Applying the operator twice must be lossless: 65535 - (65535 - c) = c in integers.
    ASSERT_EQ(run("MP_calcPixelNegative", W, H, once.data(), twice.data(), p.get()), 0);
    EXPECT_TRUE(twice == src);

    // A mask that weighs every pixel 1 takes the full row task: 1 - c in floats, written truncated.
    setMask(*p, 1, 0, kUnitMask);
    std::vector<uint16_t> full(src.size());
    ASSERT_EQ(run("MP_calcPixelNegative", W, H, const_cast<uint16_t*>(src.data()), full.data(), p.get()), 0);
    int worst = 0;
    // Truncating a float that lands just under a whole number loses one step, which is why the
    // full path is allowed a difference of 1.
    for (size_t i = 0; i < src.size(); ++i)
        worst = std::max(worst, std::abs(full[i] - (65535 - src[i])));
    EXPECT_LE(worst, 1);
}

// A pixel whose mask weight is 0 keeps its exact 16-bit source, whatever the operator does elsewhere; the
// full row task with a partial mask and a layer method gives the same bytes in place as into a second buffer.
TEST_F(ChannelOps, MaskedOutPixelsKeepTheirSourceAndInPlaceEqualsSeparate) {
    const int W = 97, H = 61;
    const auto src = everyValueImage(W, H);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        auto p = defaults(m);
        setMask(*p, m.geometrySlot, 0, kZeroMask);
        // The fill value differs from the image, so a row task that merely skipped masked-out
        // pixels, instead of copying the source into dst, would fail the comparison.
        std::vector<uint16_t> dst(src.size(), 12345);
        ASSERT_EQ(run(m.name, W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        EXPECT_TRUE(dst == src);

        auto q = defaults(m);
        setMask(*q, m.geometrySlot, 0, kCentreMask);
        setLayer(*q, m.layerSlot, 3, 60);
        std::vector<uint16_t> separate(src.size());
        std::vector<uint16_t> inPlace = src;
        ASSERT_EQ(run(m.name, W, H, const_cast<uint16_t*>(src.data()), separate.data(), q.get()), 0);
        ASSERT_EQ(run(m.name, W, H, inPlace.data(), inPlace.data(), q.get()), 0);
        EXPECT_TRUE(separate == inPlace);
        // Without this, two untouched copies of the source would pass the equality above.
        EXPECT_FALSE(separate == src);
        EXPECT_EQ(separate[0], src[0]); // the corner lies outside the ellipse
    }
}

TEST_F(ChannelOps, SepiaTonesTheLuminanceFadedInByTheCurve) {
    float k[3];
    // Each factor is 1 plus the component's distance from the mean: the mean of 0.9, 0.8 and 0.6
    // is 0.76667, so red gets 1 + 0.13333. The factors therefore average 1.
    MP_SepiaFactors(0.9f, 0.8f, 0.6f, k);
    EXPECT_NEAR(k[0], 1.13333f, 1e-5f);
    EXPECT_NEAR(k[1], 1.03333f, 1e-5f);
    EXPECT_NEAR(k[2], 0.83333f, 1e-5f);
    EXPECT_NEAR((k[0] + k[1] + k[2]) / 3.0f, 1.0f, 1e-6f);
    MP_SepiaFactors(0.4f, 0.4f, 0.4f, k);
    EXPECT_EQ((std::array<float, 3>{k[0], k[1], k[2]}), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));

    const int W = 256, H = 64;
    const auto src = everyValueImage(W, H);
    std::vector<uint16_t> dst(src.size());
    auto p = newParams();
    // Equal components make all three factors 1, so the toned colour is the plain luminance and
    // the expected value below needs no tint term.
    p->p[1][2] = p->p[1][3] = p->p[1][4] = 0.4f; // a grey tone
    setLayer(*p, 2, 0, 100);

    struct Case {
        float curve; // the curve's height at every luminance
        const char* what;
    };
    // The curve height is the blend weight: 1 gives only the luminance, 0 only the source, 0.5 the
    // mean of both.
    for (const Case c : {Case{1.0f, "grey image"}, Case{0.0f, "source"}, Case{0.5f, "half way"}}) {
        SCOPED_TRACE(c.what);
        flatCurve(*p, 0, c.curve);
        ASSERT_EQ(run("MP_calcPixelSepia", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
        int worst = 0;
        for (size_t i = 0; i < src.size(); i += 3) {
            const float lum = 0.3333f * src[i] / 65535.0f + 0.3334f * src[i + 1] / 65535.0f +
                              0.3333f * src[i + 2] / 65535.0f;
            for (int ch = 0; ch < 3; ++ch) {
                const float want = (lum * c.curve + (1.0f - c.curve) * src[i + ch] / 65535.0f) * 65535.0f;
                // Adding 0.999 before the cast rounds the error up, so 1.2 counts as 2 and 2.1 as
                // 3; the limit of 2 below really bounds the fractional error.
                worst = std::max(worst, static_cast<int>(std::fabs(dst[i + ch] - want) + 0.999f));
            }
        }
        EXPECT_LE(worst, 2);
    }
}

TEST_F(ChannelOps, GammaColorAtTheMiddleIsTheConversionAlone) {
    // The four values fit 1.995 - 1.99 * s, which is exactly 1 at the middle; NaN gives the same
    // exponent as slider 0.
    EXPECT_EQ(MP_GammaColorExponent(0.5f), 1.0f);
    EXPECT_NEAR(MP_GammaColorExponent(0.0f), 1.995f, 1e-6f);
    EXPECT_NEAR(MP_GammaColorExponent(1.0f), 0.005f, 1e-6f);
    EXPECT_NEAR(MP_GammaColorExponent(std::numeric_limits<float>::quiet_NaN()), 1.995f, 1e-6f);

    // Red runs through every 16-bit value once.
    const int W = 256, H = 256;
    const auto src = everyValueImage(W, H);
    std::vector<uint16_t> dst(src.size());
    auto p = defaults(kMembers[2]);
    // Undoes the 0.3 from defaults(), so all three sliders are at the middle and every exponent is
    // 1.
    p->p[0][0] = 0.5f;
    ASSERT_EQ(run("MP_calcPixelGammaColor", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    int lower = 0;
    for (size_t i = 0; i < src.size(); i += 3) {
        for (int ch = 0; ch < 3; ++ch) {
            // The result may only equal the source or fall one below it, as truncation never
            // rounds up.
            const int d = src[i + ch] - dst[i + ch];
            ASSERT_TRUE(d == 0 || d == 1) << i;
        }
        lower += src[i] - dst[i];
    }
    // Since red takes each value once, this counts the 16-bit values that lose one step on the way
    // to float and back. A plain copy would give 0.
    EXPECT_EQ(lower, 512);
}

TEST_F(ChannelOps, ColorBalanceAxesCorrectEachOther) {
    struct Case {
        float s[3];
        std::array<float, 3> e;
    };
    // Rows two and four move red alone to opposite ends, yet green and blue drop to 0.5025 both
    // times, so the correction does not mirror around 1. The last two rows feed sliders outside
    // 0..1 and pin exponents between 0 and 4.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}},
        {{1.0f, 0.5f, 0.5f}, {0.005f, 0.5025f, 0.5025f}},
        {{1.0f, 0.0f, 0.5f}, {0.0f, 1.4975f, 1.0f}},
        {{0.0f, 0.5f, 0.5f}, {1.995f, 0.5025f, 0.5025f}},
        {{-3.0f, 5.0f, 0.5f}, {3.4875f, 0.0f, 1.995f}},
        {{-3.0f, -3.0f, -3.0f}, {4.0f, 4.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        float e[3];
        MP_ColorBalanceExponents(c.s[0], c.s[1], c.s[2], e);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(e[ch], c.e[ch], 1e-5f) << c.s[0] << " " << c.s[1] << " " << c.s[2] << " ch " << ch;
    }

    // Red exponent 0: 0^0 = 1, so red is 65535 everywhere, black included.
    const int W = 256, H = 256;
    const auto src = everyValueImage(W, H);
    std::vector<uint16_t> dst(src.size());
    auto p = defaults(kMembers[3]);
    // With blue left at 0.5 these are the sliders of the third case above: exponents 0, 1.4975 and
    // 1.
    p->p[0][0] = 1.0f;
    p->p[1][0] = 0.0f;
    ASSERT_EQ(run("MP_calcPixelColorBalance", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
    for (size_t i = 0; i < dst.size(); i += 3)
        ASSERT_EQ(dst[i], 65535) << i;
    EXPECT_EQ(dst[3 * 65535 + 2], 0); // blue 0 stays 0 under exponent 1
}

TEST_F(ChannelOps, BadSliderValuesRunClean) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 5.0f, -3.0f,
                         std::numeric_limits<float>::max()};
    const int W = 33, H = 17;
    const auto src = everyValueImage(W, H);
    for (const Member& m : kMembers) {
        for (const float v : bad) {
            for (int slot = 0; slot < m.layerSlot; ++slot) {
                for (const bool full : {false, true}) {
                    // Fresh parameters for each run keep the bad value confined to one slot at a
                    // time.
                    auto p = defaults(m);
                    for (int i = 0; i < 12; ++i)
                        p->p[slot][i] = v;
                    // The mask selects the full row task, so both paths meet each bad value.
                    if (full)
                        setMask(*p, m.geometrySlot, 0, kCentreMask);
                    std::vector<uint16_t> dst(src.size());
                    EXPECT_EQ(run(m.name, W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0)
                        << m.name << " slot " << slot << " value " << v;
                }
            }
        }
    }
}

TEST_F(ChannelOps, TaskCountsGiveTheSameBytesAndEveryRowIsWritten) {
    // 211 rows do not divide evenly among 2 or 16 tasks, so the shares must differ in size.
    const int W = 317, H = 211;
    const auto src = everyValueImage(W, H);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        auto p = defaults(m);
        if (m.sliders)
            p->p[0][0] = 0.3f;
        setMask(*p, m.geometrySlot, 0, kCentreMask);
        std::vector<uint16_t> first;
        for (const int tasks : {1, 2, 16}) {
            ASSERT_EQ(initEngine(tasks), 0);
            std::vector<uint16_t> dst(src.size());
            ASSERT_EQ(run(m.name, W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()), 0);
            // The single-task run comes first and becomes the reference for 2 and 16 tasks.
            if (first.empty())
                first = dst;
            EXPECT_TRUE(dst == first) << "T " << tasks;
        }
    }

    struct Rows {
        int height, tasks;
    };
    // Each height leaves a remainder after an even split: 1537 = 4 * 384 + 1, 3074 = 8 * 384 + 2,
    // 6145 = 16 * 384 + 1. Black inverts to 65535, so a leftover row that no task took would still
    // show the fill value 7.
    for (const Rows r : {Rows{1537, 4}, Rows{3074, 8}, Rows{6145, 16}}) {
        ASSERT_EQ(initEngine(r.tasks), 0);
        const int w = 5;
        const auto black = uniformImage(w, r.height, 0, 0, 0);
        std::vector<uint16_t> dst(black.size(), 7);
        auto p = defaults(kMembers[0]);
        ASSERT_EQ(run("MP_calcPixelNegative", w, r.height, const_cast<uint16_t*>(black.data()), dst.data(), p.get()),
                  0);
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == 65535; })) << r.height;
    }
}

TEST_F(ChannelOps, TheNamesRunThroughTheKernelTable) {
    const auto src = uniformImage(8, 8, 1000, 30000, 60000);
    for (const Member& m : kMembers) {
        std::vector<uint16_t> dst(src.size());
        auto p = defaults(m);
        EXPECT_EQ(MP_RunKernelOnCPU(m.name, 8, 8, const_cast<uint16_t*>(src.data()), dst.data(), 6, 6, p.get(), -1,
                                    0, 1),
                  0)
            << m.name;
        // dst starts zeroed, so a non-zero first pixel shows that the named kernel wrote output
        // and did not just return 0. The sum is taken in int and cannot wrap.
        EXPECT_NE(dst[0] + dst[1] + dst[2], 0) << m.name;
    }
}

} // namespace
