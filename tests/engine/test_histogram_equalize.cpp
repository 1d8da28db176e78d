// Histogram equalisation: the curve it writes for known pictures, the identity without samples, and the
// picture the tone-curve kernel makes of it.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_histogram_equalize.h"
#include "engine/mp_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using namespace colourtest;

class HistogramEqualize : public ::testing::Test {
protected:
    void SetUp() override { initEngine(4); }
};

// The strength sits in the first float of slot 0, the same slot the kernel later overwrites with
// its curve, so each run needs a fresh record: after a run that float holds the curve's first x,
// 0, and no longer the strength.
std::unique_ptr<Params> equalizeParams(float s0) {
    auto p = newParams();
    fillSlot(*p, 0, s0); // the curve floats hold other values before the call
    setLayer(*p, 1, 0, 100);
    return p;
}

using Curve = std::array<float, 12>;
// Six x, y pairs with x at 0, 0.2 and so on up to 1; here y equals x in each, so the curve changes
// nothing.
constexpr Curve kIdentity = {0.0f, 0.0f, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f};

TEST_F(HistogramEqualize, CurveOfKnownPictures) {
    struct Case {
        const char* what;
        uint16_t grey; // uniform grey, or 0 with everyValue for the ramp image
        bool everyValue;
        float s0;
        Curve want;
    };
    // 19661 / 65535 is about 0.3. That case's y values fall from 0.88 to 0.87 between x 0.6 and
    // 0.8, so the curve need not be monotonic.
    const Case cases[] = {
        {"strength 0", 0, true, 0.0f, kIdentity},
        {"uniform 0.3 at strength 1", 19661, false, 1.0f,
         {0.0f, 0.0f, 0.2f, 0.13f, 0.4f, 0.82f, 0.6f, 0.88f, 0.8f, 0.87f, 1.0f, 1.0f}},
        {"all black", 0, false, 1.0f, kIdentity},
        {"all white", 65535, false, 1.0f, kIdentity},
    };
    const int W = 96, H = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag decides, not the grey: "strength 0" and "all black" both carry grey 0, but just
        // the first takes the ramp.
        const auto src = c.everyValue ? everyValueImage(W, H) : uniformImage(W, H, c.grey, c.grey, c.grey);
        auto p = equalizeParams(c.s0);
        std::vector<uint16_t> dst(src.size());
        ASSERT_EQ(run("MP_calcPixelHistogramEqualize", W, H, const_cast<uint16_t*>(src.data()), dst.data(), p.get()),
                  0);
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(std::isfinite(p->p[0][i])) << i;
            EXPECT_NEAR(p->p[0][i], c.want[i], 1e-6f) << i;
        }
    }
}

TEST_F(HistogramEqualize, ThePictureIsTheToneCurveOfItsCurve) {
    const int W = 150, H = 100;
    auto src = everyValueImage(W, H);
    for (size_t i = 0; i < src.size(); ++i) // a dark picture, so the curve pulls
        src[i] = static_cast<uint16_t>(src[i] / 3);
    auto p = equalizeParams(0.8f);
    setMask(*p, 2, 0, kCentreMask);
    std::vector<uint16_t> dst(src.size()), again(src.size());
    ASSERT_EQ(run("MP_calcPixelHistogramEqualize", W, H, src.data(), dst.data(), p.get()), 0);
    // Index 5 is the y of the third point, whose x is 0.4; the identity would leave it at 0.4.
    EXPECT_GT(p->p[0][5], 0.4f); // the middle point rises for a dark picture
    // The same record goes in again on purpose: slot 0 now holds the curve written by the first
    // run, and layer and mask are unchanged, so both pictures must agree in every value.
    ASSERT_EQ(run("MP_calcPixelGradationLagrange", W, H, src.data(), again.data(), p.get()), 0);
    EXPECT_TRUE(dst == again);
    // Without this check, two kernels that merely copied the source would pass the comparison
    // above.
    EXPECT_FALSE(dst == src);
}

TEST_F(HistogramEqualize, HostileValuesGiveAFiniteCurve) {
    const int W = 31, H = 20;
    const auto src = everyValueImage(W, H);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float v : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f}) {
        for (int target = 0; target < 3; ++target) { // strength, layer slot, luminance weights
            auto p = equalizeParams(0.7f);
            // Targets 0 and 1 double as slot indices into the record; in slot 0 the hostile value
            // also replaces the strength of 0.7.
            if (target == 2)
                p->lumr = p->lumg = p->lumb = v;
            else
                for (int i = 0; i < 12; ++i)
                    p->p[target][i] = v;
            std::vector<uint16_t> dst(src.size());
            EXPECT_EQ(run("MP_calcPixelHistogramEqualize", W, H, const_cast<uint16_t*>(src.data()), dst.data(),
                          p.get()),
                      0);
            for (int i = 0; i < 12; ++i)
                ASSERT_TRUE(std::isfinite(p->p[0][i])) << target << " " << v << " " << i;
        }
    }
}

} // namespace
