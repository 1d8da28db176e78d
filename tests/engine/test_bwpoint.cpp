// Black and white points, percentiles and exposure synthesis: table values, the record fields the manual
// kernels leave, the percentile thresholds on large images and with bad weights, and the failure path.
#include "engine/filters/tone/mp_bwpoint.h"
#include "engine/mp_kernels.h"
#include "engine/mp_layer.h"
#include "test_bwpoint_support.h"

#include <algorithm>
#include <cmath>

using namespace tonetest;

namespace {

class BwPoint : public ToneKernel {};

// Every 16-bit value once, as one row of 65536 / 3 + 1 pixels.
std::vector<uint16_t> allValues(int& width) {
    width = 65536 / 3 + 1;
    std::vector<uint16_t> img(static_cast<size_t>(width) * 3, 0);
    for (int i = 0; i < 65536; ++i)
        img[i] = static_cast<uint16_t>(i);
    return img;
}

TEST_F(BwPoint, TableStretchesTheIntervalAndShiftsWhenItIsEmpty) {
    const struct {
        float lo, hi;
        uint16_t in, out;
    } cases[] = {
        {0.2f, 0.7f, 13107, 0},     {0.2f, 0.7f, 13108, 1},     {0.2f, 0.7f, 32768, 39322},
        {0.2f, 0.7f, 45874, 65534}, {0.2f, 0.7f, 45875, 65535}, {0.2f, 0.7f, 65535, 65535},
        // lummax <= lummin: k = 1, a shift down by lummin and a clamp.
        {0.5f, 0.5f, 40000, static_cast<uint16_t>(((40000 * c) - 0.5f) * 65535.0f)},
        {0.5f, 0.3f, 20000, 0},
    };
    for (const auto& k : cases) {
        auto p = params();
        p->lummin = k.lo;
        p->lummax = k.hi;
        std::vector<uint16_t> img = {k.in, k.in, k.in};
        ASSERT_EQ(MP_calcPixelbwpoint(1, 1, img.data(), img.data(), 6, 6, p.get()), 0);
        EXPECT_EQ(img[0], k.out) << k.lo << " " << k.hi << " " << k.in;
    }
}

TEST_F(BwPoint, ManualKernelsLeaveTheirPointsAndKeepValuesAtTheFullRange) {
    int w = 0;
    const auto src = allValues(w);
    auto lower = [&](const std::vector<uint16_t>& out) {
        int n = 0;
        for (int i = 0; i < 65536; ++i) {
            EXPECT_TRUE(out[i] == i || out[i] == i - 1) << i;
            n += out[i] != i;
        }
        return n;
    };
    auto p = params();
    p->p[0][0] = 0.0f;
    p->p[1][0] = 1.0f;
    layer(p.get(), 2);
    std::vector<uint16_t> out(src.size());
    ASSERT_EQ(MP_calcPixelmanualbwpoint(w, 1, const_cast<uint16_t*>(src.data()), out.data(), 6, 6, p.get()), 0);
    EXPECT_EQ(p->lummin, 0.0f);
    EXPECT_EQ(p->lummax, 1.0f * 0.499f + 0.501f);
    EXPECT_EQ(lower(out), 512);
    EXPECT_EQ(out[257], 256);

    auto q = params();
    for (int k = 0; k < 6; ++k)
        q->p[k][0] = (k % 2) ? 1.0f : 0.0f;
    q->p[4][0] = 0.2f; // dark blue
    q->p[5][0] = 0.9f; // light blue
    layer(q.get(), 6);
    ASSERT_EQ(MP_calcPixelManualRGBpoint(w, 1, const_cast<uint16_t*>(src.data()), out.data(), 6, 6, q.get()), 0);
    EXPECT_EQ(q->lummin, 0.2f * 0.499f);
    EXPECT_EQ(q->lummax, 0.9f * 0.499f + 0.501f);
    q->p[4][0] = 0.0f;
    q->p[5][0] = 1.0f;
    ASSERT_EQ(MP_calcPixelManualRGBpoint(w, 1, const_cast<uint16_t*>(src.data()), out.data(), 6, 6, q.get()), 0);
    EXPECT_EQ(lower(out), 512);
}

TEST_F(BwPoint, SynthesisAddsOrSubtractsAndReExposureIsTheIdentityAtEqualValues) {
    auto p = params();
    const auto black = uniform(4, 3, 0, 0, 0);
    const auto white = uniform(4, 3, 65535, 65535, 65535);
    p->p[0][0] = 1.0f;
    EXPECT_EQ(runCopy("MP_calcPixelSyntheticExposePicture", 4, 3, black, p.get())[0], 32767); // + 0.5
    p->p[0][0] = 0.0f;
    const auto dark = runCopy("MP_calcPixelSyntheticExposePicture", 4, 3, white, p.get());
    // white x 1 - 0.125, the last table entry (lum above 0.999) being 1.
    EXPECT_EQ(dark[0], static_cast<uint16_t>((1.0f - 0.125f) * 65535.0f));

    int w = 0;
    const auto src = allValues(w);
    auto r = params();
    r->p[0][0] = 0.5f;
    r->p[1][0] = 0.5f;
    std::vector<uint16_t> out(src.size());
    ASSERT_EQ(MP_calcPixelReExposePicture(w, 1, const_cast<uint16_t*>(src.data()), out.data(), 6, 6, r.get()), 0);
    int lowered = 0;
    for (int i = 0; i < 65536; ++i) {
        ASSERT_TRUE(out[i] == i || out[i] == i - 1) << i;
        lowered += out[i] != i;
    }
    EXPECT_EQ(lowered, 33407);
    // A new value above the old one brightens.
    r->p[1][0] = 0.8f;
    ASSERT_EQ(MP_calcPixelReExposePicture(w, 1, const_cast<uint16_t*>(src.data()), out.data(), 6, 6, r.get()), 0);
    EXPECT_GT(out[20000], 20000);
}

TEST_F(BwPoint, PercentilesOfASingleBinAndOfBlack) {
    auto p = params();
    p->p[0][0] = 0.0f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 1.0f;
    layer(p.get(), 3);
    const auto grey = runCopy("MP_calcPixelpercentbwpoint", 8, 5, uniform(8, 5, 20000, 20000, 20000), p.get());
    EXPECT_GT(grey[0], 64000);
    const auto black = runCopy("MP_calcPixelpercentbwpoint", 8, 5, uniform(8, 5, 0, 0, 0), p.get());
    EXPECT_EQ(black, uniform(8, 5, 0, 0, 0));
}

// 4161 x 4035 pixels: in single precision the count reads 16 789 636, one more than there are, and the
// white threshold for "Lichter" 1 would be reached by no bin.
TEST_F(BwPoint, WhiteThresholdOfALargeImageIsReached) {
    const int64_t n = 4161LL * 4035LL;
    ASSERT_EQ(n, 16789635);
    int64_t thr[3];
    MP_PercentThresholds(n, 0.0f, 0.5f * 0.33f + 0.335f, 1.0f * 0.33f + 0.67f, thr);
    EXPECT_EQ(thr[0], 0);
    EXPECT_EQ(thr[2], n);
    std::vector<int> cum(65536, 0);
    for (int i = 30000; i < 65536; ++i)
        cum[i] = i < 50000 ? static_cast<int>(n / 2) : static_cast<int>(n); // highest non-empty bin 50000
    const MP_PercentPoints pts = MP_FindPercentPoints(cum.data(), thr);
    EXPECT_EQ(pts.white, 50000);
    EXPECT_EQ(pts.black, 0);
    EXPECT_EQ(pts.middle, 30000); // half the pixels lie in bins 30000..49999
    // Fractions beyond 1 or not a number stay within 0..N.
    MP_PercentThresholds(n, -1.0f, 2.0f, std::nanf(""), thr);
    EXPECT_EQ(thr[0], 0);
    EXPECT_EQ(thr[1], n);
    EXPECT_EQ(thr[2], 0);
}

// Weights that sum to 3 put white pixels far beyond the histogram's last bin.
TEST_F(BwPoint, WeightsAboveOneStayInsideTheHistogram) {
    auto p = params();
    p->lumr = p->lumg = p->lumb = 1.0f;
    p->p[1][0] = 0.5f;
    p->p[2][0] = 1.0f;
    layer(p.get(), 3);
    int result = -9;
    runCopy("MP_calcPixelpercentbwpoint", 6, 4, uniform(6, 4, 65535, 60000, 50000), p.get(), &result);
    EXPECT_EQ(result, 0);
}

// Without memory: -1 before any other step, the destination and the whole record untouched.
TEST_F(BwPoint, FailedScratchLeavesDestinationAndRecordUntouched) {
    const char* names[] = {"MP_calcPixelbwpoint", "MP_calcPixelmanualbwpoint", "MP_calcPixelautomaticbwpoint",
                           "MP_calcPixelManualRGBpoint", "MP_calcPixelReExposePicture"};
    const auto src = oktest::patternImage(9, 7);
    for (const char* name : names) {
        auto p = params();
        p->lummin = 0.1f;
        p->lummax = 0.8f;
        for (int k = 0; k < 8; ++k)
            p->p[k][0] = 0.3f;
        p->p[2][1] = p->p[0][1] = p->p[6][1] = 100.0f;
        p->p[1][0] = 0.7f;
        Params before;
        std::memcpy(&before, p.get(), sizeof(Params));
        MP_TestFailToneScratch(true);
        std::vector<uint16_t> in = src, out(src.size(), kSentinel);
        EXPECT_EQ(MP_FindKernel(name)(9, 7, in.data(), out.data(), 6, 6, p.get()), -1) << name;
        MP_TestFailToneScratch(false);
        EXPECT_EQ(out, std::vector<uint16_t>(src.size(), kSentinel)) << name;
        EXPECT_EQ(std::memcmp(&before, p.get(), sizeof(Params)), 0) << name;
    }
}

} // namespace
