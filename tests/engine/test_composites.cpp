// The composite operators: the season look, the polarising look and the weighed black and white points equal
// their steps run by hand, measure what they should, fail without touching the destination and survive
// hostile records.
#include "test_colour_support.h"

#include "engine/filters/colour/mp_colour_hsv.h"
#include "engine/filters/colour/mp_colour_pixel.h"
#include "engine/filters/colour/mp_composites.h"
#include "engine/filters/colour/mp_histogram_equalize.h"
#include "engine/filters/noise/mp_glow_lens.h"
#include "engine/filters/noise/mp_noise.h"
#include "engine/filters/noise/mp_noise_frame.h"
#include "engine/filters/tone/mp_bwpoint.h"
#include "engine/filters/tone/mp_curves.h"
#include "engine/filters/tone/mp_tone_frame.h"
#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_progress.h"
#include "engine/mp_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>

namespace {

using namespace colourtest;

// Tests here turn on engine-wide switches: the abort flag, two hooks that make memory requests
// fail, the progress hook and the progress state. TearDown puts them all back, and it also runs
// when an ASSERT leaves a test early, so a failed test can't make the next one abort or run out of
// memory. A test that sets another global must add its reset there.
class Composites : public ::testing::Test {
protected:
    // Some tests restart the engine with other task counts, so each test begins again with four.
    void SetUp() override { initEngine(4); }
    void TearDown() override {
        MP_UI_SetAbort(0);
        MP_NoiseTestFailMemory(false);
        MP_TestFailToneScratch(false);
        MP_SetProgressHook(nullptr);
        MP_KernelProgress = MP_ProgressState{};
    }
};

using Image = std::vector<uint16_t>;

// Slot 0 holds the day, slot 1 the layer (method 0 at 100 percent). Slot 2 is the geometry slot
// and stays zero, so no mask is set unless a test adds one.
std::unique_ptr<Params> yeartimeParams(float day) {
    auto p = newParams();
    p->p[0][0] = day;
    setLayer(*p, 1, 0, 100);
    return p;
}
// Sliders in slots 0 to 2, the layer in slot 3 and an empty geometry slot 4. The defaults are the
// numbers worked into the hand-run chain of PolfilterAtItsDefaultsIsItsChain, so changing one
// means changing that test too.
std::unique_ptr<Params> polfilterParams(float d = 0.5f, float l = 0.75f, float f = 0.75f) {
    auto p = newParams();
    p->p[0][0] = d;
    p->p[1][0] = l;
    p->p[2][0] = f;
    setLayer(*p, 3, 0, 100);
    for (int i = 0; i < MP_KERNEL_LX_SIZE; ++i) // a small disc for the local contrast step
        p->lx[i] = static_cast<int16_t>(i < 4 ? 3 : 0);
    return p;
}
// The luminance points stay 0 from newParams; the operator writes the ones it measures into this
// record.
std::unique_ptr<Params> weighedParams(float spread) {
    auto p = newParams();
    p->p[0][0] = spread;
    setLayer(*p, 1, 0, 100);
    return p;
}

// A photograph-like picture: smooth colour gradients with a darker band, every channel well inside 0..65535.
Image gradientImage(int w, int h) {
    Image img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* p = img.data() + (static_cast<size_t>(y) * w + x) * 3;
            const float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
            // The bounds are whole-number divisions and both exclusive: with h = 90 the band
            // covers rows 31 to 44.
            const float band = (y > h / 3 && y < h / 2) ? 0.4f : 1.0f;
            // Red runs from 3000 to just under 58000 and falls to 1200 at the least inside the
            // band, the lowest value of the three channels. The casts therefore never leave the
            // 16-bit range, and a prefill such as 5 can't be mistaken for a source value.
            p[0] = static_cast<uint16_t>((3000 + 55000 * fx) * band);
            p[1] = static_cast<uint16_t>((8000 + 40000 * fy) * band);
            p[2] = static_cast<uint16_t>((20000 + 30000 * (1.0f - fx) * fy) * band);
        }
    return img;
}

using Dispatcher = int (*)(int, int, uint16_t*, uint16_t*, int, int, Params*);

// Checks the table look-up first, then the whole operator against its three steps: colour palette,
// colour temperature, light and shadow. One record P is reused for the steps, so each must
// overwrite what the one before left in the slots it reads.
TEST_F(Composites, YeartimeTablesAndItsStepsByHand) {
    // q = 1.9998 at "Tag" 0.5: almost exactly the summer entries.
    const MP_YeartimeValues v = MP_YeartimeTableValues(0.5f);
    // The widest gap between the two seasons is entry 3, from 0.85 to 0.58. At f = 0.9998 the mix
    // is still 0.0002 * 0.27 = 0.000054 away from summer, which fits the tolerance of 0.0001.
    const float summer[8] = {0.5f, 0.57f, 0.62f, 0.58f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(v.palette[k], summer[k], 1e-4f) << k;
    EXPECT_NEAR(v.temperature, 0.5f, 1e-4f);
    EXPECT_NEAR(v.light, 0.5f, 1e-4f);
    // The year ends where it began, and a day outside 0..1 (or not a number) stays in the tables.
    const MP_YeartimeValues first = MP_YeartimeTableValues(0.0f), last = MP_YeartimeTableValues(1.0f);
    EXPECT_NEAR(first.palette[0], 0.25f, 1e-6f);
    // The factor 0.9999 keeps day 1 just short of the full turn, 1 * 4 * 0.9999 = 3.9996, so the
    // mix doesn't quite reach the first season again and the tolerance is wider here.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(last.palette[k], first.palette[k], 3e-4f) << k;
    for (const float day : {5.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const MP_YeartimeValues o = MP_YeartimeTableValues(day);
        EXPECT_TRUE(std::isfinite(o.light) && o.light >= 0.1f && o.light <= 0.5f) << day;
    }

    const int W = 120, H = 90;
    auto src = gradientImage(W, H);
    auto p = yeartimeParams(0.5f);
    Image dst(src.size());
    ASSERT_EQ(run("MP_calcPixelYeartime", W, H, src.data(), dst.data(), p.get()), 0);

    // By hand, with q = 0.5 * 4 * 0.9999 = 1.9998 in single precision (season 1, f = q - 1).
    const float q = 0.5f * 4.0f * 0.9999f;
    const float f = q - 1.0f;
    // A linear mix of two neighbouring seasons: for the temperature, 0.0002 * 0.4 + 0.9998 * 0.5 =
    // 0.49998.
    auto mix = [f](float a, float b) { return (1.0f - f) * a + f * b; };
    auto P = newParams();
    const float spring[8] = {0.5f, 0.55f, 0.8f, 0.85f, 0.55f, 0.5f, 0.5f, 0.5f};
    // The palette takes its eight values from slots 0 to 7, which puts its layer in slot 8.
    for (int k = 0; k < 8; ++k)
        P->p[k][0] = mix(spring[k], summer[k]);
    setLayer(*P, 8, 0, 100);
    Image hand(src.size());
    ASSERT_EQ(MP_calcPixelColorPalette(W, H, src.data(), hand.data(), 6, 6, P.get()), 0);
    P->p[0][0] = mix(0.4f, 0.5f);
    // Six pairs of x and y with y = 1 throughout, so the curve is level at full height.
    const float flat[12] = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    std::memcpy(P->p[1], flat, sizeof flat);
    setLayer(*P, 2, 0, 100);
    // The palette step left its entry 3, about 0.58, in this slot. Without the clearing it would
    // be read as mask geometry.
    std::memset(P->p[3], 0, sizeof P->p[3]); // the caller's (empty) geometry slot
    // From here on the steps run in place on hand; only the first one reads src.
    ASSERT_EQ(MP_calcPixelColorTemperature(W, H, hand.data(), hand.data(), 6, 6, P.get()), 0);
    P->p[0][0] = 1.0f;
    P->p[1][0] = 0.0f;
    P->p[2][0] = mix(0.45f, 0.5f);
    P->p[3][0] = 0.5f;
    setLayer(*P, 4, 0, 100);
    std::memset(P->p[5], 0, sizeof P->p[5]);
    ASSERT_EQ(MP_calcPixelLightShadow(W, H, hand.data(), hand.data(), 6, 6, P.get()), 0);
    // The comparison is for identical pixels, so the sliders above must be worked out in float as
    // well: a difference in the last bit could tip a rounded channel value. The second check rules
    // out that both sides merely copied the source.
    EXPECT_TRUE(dst == hand);
    EXPECT_FALSE(dst == src);
    EXPECT_EQ(p->p[0][0], 0.5f); // the caller's record is not changed by the steps
}

// The chain is local contrast, soft contrast, light and shadow, colour light and shadow, tone
// curve, and the automatic black and white point. Each step after the first works in place on e,
// so the order is part of the expected result.
TEST_F(Composites, PolfilterAtItsDefaultsIsItsChain) {
    const int W = 96, H = 72;
    auto src = gradientImage(W, H);
    auto p = polfilterParams();
    Image dst(src.size());
    ASSERT_EQ(run("MP_calcPixelPolfilter", W, H, src.data(), dst.data(), p.get()), 0);

    const float bell[12] = {0, 0, 0.2f, 0.8f, 0.4f, 1, 0.6f, 1, 0.8f, 0.8f, 1, 0};
    // A copy of the whole record, since the local contrast step also needs the lx table and the
    // luminance weights. Working on a copy leaves p as the operator got it.
    auto P = std::make_unique<Params>(*p);
    Image e(src.size());
    P->p[0][0] = 1.0f;
    // Comes to 0.625.
    P->p[1][0] = 0.75f * 0.5f + 0.25f;
    std::memcpy(P->p[2], bell, sizeof bell);
    setLayer(*P, 3, 0, 100);
    std::memset(P->p[4], 0, sizeof P->p[4]);
    ASSERT_EQ(MP_calcPixelLocalContrast(W, H, src.data(), e.data(), 6, 6, P.get()), 0);
    // Comes to 0.425. The soft contrast step uses the same slot layout as the local contrast step,
    // so strength, bell curve, layer and empty geometry carry over and only slot 1 changes.
    P->p[1][0] = 0.5f - 0.15f * 0.5f;
    ASSERT_EQ(MP_calcPixelSoftContrast(W, H, e.data(), e.data(), 6, 6, P.get()), 0);
    P->p[1][0] = 0.0f;
    P->p[2][0] = 0.75f;
    P->p[3][0] = 0.5f;
    setLayer(*P, 4, 0, 100);
    std::memset(P->p[5], 0, sizeof P->p[5]);
    ASSERT_EQ(MP_calcPixelLightShadow(W, H, e.data(), e.data(), 6, 6, P.get()), 0);
    P->p[0][0] = 0.75f;
    P->p[1][0] = 0.5f;
    setLayer(*P, 2, 0, 100);
    std::memset(P->p[3], 0, sizeof P->p[3]);
    ASSERT_EQ(MP_calcPixelColorLightShadow(W, H, e.data(), e.data(), 6, 6, P.get()), 0);
    // k is 0.7, which lowers the inner knots from 0.2, 0.4, 0.6 and 0.8 to 0.14, 0.28, 0.42 and
    // 0.56. The end knots stay at 0 and 1.
    const float k = 1.0f - 0.4f * 0.75f;
    const float curve[12] = {0, 0, 0.2f, 0.2f * k, 0.4f, 0.4f * k, 0.6f, 0.6f * k, 0.8f, 0.8f * k, 1, 1};
    std::memcpy(P->p[0], curve, sizeof curve);
    setLayer(*P, 1, 0, 100);
    std::memset(P->p[2], 0, sizeof P->p[2]);
    ASSERT_EQ(MP_calcPixelGradationLagrange(W, H, e.data(), e.data(), 6, 6, P.get()), 0);
    // The extremes must be those of the picture after the curve, so the measuring belongs between
    // these two steps. They reach the last step through the record.
    MP_GetMinMaxLuminance(W, H, e.data(), &P->lummin, &P->lummax);
    setLayer(*P, 0, 0, 100);
    std::memset(P->p[1], 0, sizeof P->p[1]);
    ASSERT_EQ(MP_calcPixelautomaticbwpoint(W, H, e.data(), e.data(), 6, 6, P.get()), 0);
    EXPECT_TRUE(dst == e);
    EXPECT_FALSE(dst == src);
}

// Covers three cases: no pass possible, passes possible but none counted, and nine counted passes
// whose mean is compared with a measurement by hand.
TEST_F(Composites, WeighedBWMeasuresOverTheReducedCopies) {
    // Too narrow or too low for any pass: black 0 and white 1, the picture only converted.
    for (const auto& [w, h] : {std::pair<int, int>{9, 200}, {200, 10}}) {
        // By the limits in the loop further down, 9 * 0.2 = 1.8 is less than the width of 2 a pass
        // needs, and 10 * 0.2 = 2 isn't more than 2, as the height must be.
        auto src = gradientImage(w, h);
        auto p = weighedParams(0.5f);
        // Start values that are neither 0 nor 1, so the checks show that the operator wrote both
        // points.
        p->lummin = p->lummax = 0.5f;
        Image dst(src.size());
        ASSERT_EQ(run("MP_calcPixelWeighedBW", w, h, src.data(), dst.data(), p.get()), 0);
        EXPECT_EQ(p->lummin, 0.0f) << w;
        EXPECT_EQ(p->lummax, 1.0f) << w;
    }

    // A uniform dark picture at "Spreizung" 1 lies wholly below the lower clip: no pass counts, so the points
    // stay 0 and 1 and the picture comes back as it was (up to the 16-bit conversion).
    {
        const int W = 200, H = 150;
        // Gives 3276, a luminance of about 0.05, while the lower clip at spread 1 is 1 * 0.2 +
        // 0.0001 = 0.2001.
        const uint16_t v = static_cast<uint16_t>(0.05f * 65535.0f);
        auto src = uniformImage(W, H, v, v, v);
        auto p = weighedParams(1.0f);
        Image dst(src.size());
        ASSERT_EQ(run("MP_calcPixelWeighedBW", W, H, src.data(), dst.data(), p.get()), 0);
        EXPECT_EQ(p->lummin, 0.0f);
        EXPECT_EQ(p->lummax, 1.0f);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_LE(std::abs(int(dst[i]) - int(src[i])), 1) << i;
    }

    // A picture with a real range: the mean of the counted passes, each measured by hand on its reduction.
    const int W = 300, H = 200;
    auto src = gradientImage(W, H);
    for (const float spread : {0.0f, 0.6f}) {
        // A new record for each spread, because the run writes its measured points into it.
        auto p = weighedParams(spread);
        Image dst(src.size());
        ASSERT_EQ(run("MP_calcPixelWeighedBW", W, H, src.data(), dst.data(), p.get()), 0);
        // 0.0001 for spread 0 and 0.1201 for spread 0.6.
        const float clip = spread * 0.2f + 0.0001f;
        float g = 0.2f, sumMin = 0, sumMax = 0;
        int n = 0;
        Image reduced(src.size());
        // g shrinks in the loop header, so a skipped pass still moves on to the next size. It goes
        // 0.2, 0.14, 0.098 and so on; the ninth value is about 0.0115 and still passes, the tenth
        // about 0.0081 and fails the limit of 0.01. Hence the nine passes expected below.
        for (int i = 0; i < 10; ++i, g *= 0.7f) {
            if (!(g >= 0.01f && W * g >= 2.0f && H * g > 2.0f))
                continue;
            // The sizes are cut to whole pixels: the ninth pass gives 3.46 by 2.31, so 3 by 2.
            const float rw = static_cast<int>(W * g), rh = static_cast<int>(H * g);
            MP_ZoomThreaded(rw, rh, rw, W, H, 0, 0, W, H, src.data(), reduced.data());
            float lo, hi;
            MP_GetMinMaxLuminanceClip(clip, rw, rh, reduced.data(), &lo, &hi);
            // Dividing by n is right only if each of these passes counts, so none may come back
            // with its minimum above its maximum.
            ASSERT_LE(lo, hi);
            sumMin += lo;
            sumMax += hi;
            ++n;
        }
        EXPECT_EQ(n, 9);
        EXPECT_NEAR(p->lummin, sumMin / n, 1e-6f) << spread;
        EXPECT_NEAR(p->lummax, sumMax / n, 1e-6f) << spread;
        EXPECT_GT(p->lummin, 0.0f);
        EXPECT_LT(p->lummax, 1.0f);
        Image hand(src.size());
        // p now carries the points the run measured, so the plain black and white point step with
        // the same record has to give identical pixels.
        ASSERT_EQ(MP_calcPixelbwpoint(W, H, src.data(), hand.data(), 6, 6, p.get()), 0);
        EXPECT_TRUE(dst == hand) << spread;
    }
}

// One operator with a maker for a valid record and the slots where its layer and masks lie. The
// maker is a plain function pointer, so the lambdas in the table can't capture anything.
struct Op {
    const char* name;
    Dispatcher fn;
    std::unique_ptr<Params> (*params)();
    int layerSlot, geometrySlot;
};
// The order matters: the failure list in the next test picks operators by index 0 to 2, and its
// abort loop takes the first three entries. Add new operators at the end.
const Op kOps[] = {
    {"MP_calcPixelYeartime", MP_calcPixelYeartime, [] { return yeartimeParams(0.3f); }, 1, 2},
    {"MP_calcPixelPolfilter", MP_calcPixelPolfilter, [] { return polfilterParams(); }, 3, 4},
    {"MP_calcPixelWeighedBW", MP_calcPixelWeighedBW, [] { return weighedParams(0.4f); }, 1, 2},
    {"MP_calcPixelHistogramEqualize", MP_calcPixelHistogramEqualize, [] {
         auto p = newParams();
         p->p[0][0] = 0.8f;
         setLayer(*p, 1, 0, 100);
         return p;
     },
     1, 2},
};

// An abort raised by the first progress report, which comes from inside the first step.
void abortOnProgress(int, float) { MP_UI_SetAbort(1); }

// A failure returns -1 and an abort returns 0 with the flag still set. In both cases the
// destination must keep its prefilled value, so a caller never sees a half-finished picture.
TEST_F(Composites, FailuresAndAbortsLeaveTheDestination) {
    const int W = 150, H = 140; // more than one row batch, so the abort lands mid-step
    auto src = gradientImage(W, H);
    struct Failure {
        int op;
        void (*hook)(bool);
        const char* what;
    };
    const Failure failures[] = {
        {0, MP_NoiseTestFailMemory, "Yeartime without its effect buffer"},
        {1, MP_NoiseTestFailMemory, "Polfilter without its effect buffer"},
        {1, MP_TestFailToneScratch, "Polfilter's tone-curve step without scratch"},
        {2, MP_NoiseTestFailMemory, "WeighedBW without its buffers"},
        {2, MP_TestFailToneScratch, "WeighedBW's black and white point step without scratch"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        const Op& op = kOps[f.op];
        auto p = op.params();
        setMask(*p, op.geometrySlot, 0, kCentreMask);
        // Known points that a failed run must leave in the record, checked below along with the
        // pixels.
        p->lummin = 0.25f;
        p->lummax = 0.75f;
        Image dst(src.size(), 4321);
        f.hook(true);
        // Called directly and not through the runner, so the code checked is the operator's own.
        // EXPECT rather than ASSERT lets the test go on to switch the hook off again.
        EXPECT_EQ(op.fn(W, H, src.data(), dst.data(), 6, 6, p.get()), -1);
        f.hook(false);
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == 4321; }));
        EXPECT_EQ(p->lummin, 0.25f);
        EXPECT_EQ(p->lummax, 0.75f);
    }

    for (int i = 0; i < 3; ++i) {
        const Op& op = kOps[i];
        SCOPED_TRACE(op.name);
        // The first round sets the flag before the call; the second lets the progress hook raise
        // it while a step is running.
        for (const bool during : {false, true}) {
            auto p = op.params();
            setLayer(*p, op.layerSlot, 3, 60);
            Image dst(src.size(), 4321);
            if (during) {
                MP_SetProgressHook(abortOnProgress);
                MP_KernelProgress = MP_ProgressState{0, 0.0f, 1.0f};
            } else {
                MP_UI_SetAbort(1);
            }
            EXPECT_EQ(op.fn(W, H, src.data(), dst.data(), 6, 6, p.get()), 0);
            EXPECT_EQ(MP_UI_GetAbort(), 1) << during;
            // Flag, hook and progress state are cleared here as well as in TearDown, since the
            // next round or operator would otherwise start aborted.
            MP_UI_SetAbort(0);
            MP_SetProgressHook(nullptr);
            MP_KernelProgress = MP_ProgressState{};
            EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == 4321; })) << during;
        }
    }
}

TEST_F(Composites, MasksLayerMethodTaskCountsAndInPlace) {
    const int W = 317, H = 211;
    auto src = gradientImage(W, H);
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        // A mask that weighs nothing anywhere: the composite writes the exact source.
        auto zero = op.params();
        setMask(*zero, op.geometrySlot, 0, kZeroMask);
        Image kept(src.size(), 5);
        ASSERT_EQ(run(op.name, W, H, src.data(), kept.data(), zero.get()), 0);
        EXPECT_TRUE(kept == src);

        auto p = op.params();
        setLayer(*p, op.layerSlot, 3, 60);
        setMask(*p, op.geometrySlot, 0, kCentreMask);
        Image first;
        for (const int tasks : {1, 2, 16}) {
            ASSERT_EQ(initEngine(tasks), 0);
            auto q = op.params(); // HistogramEqualize and WeighedBW write into their record
            // The new record only supplies the memory; its contents are replaced by those of p, so
            // each run starts from the same layer and mask.
            std::memcpy(q.get(), p.get(), sizeof(Params));
            Image dst(src.size());
            ASSERT_EQ(run(op.name, W, H, src.data(), dst.data(), q.get()), 0);
            // The run with one task becomes the reference, so the comparison means something from
            // two tasks on.
            if (first.empty())
                first = dst;
            EXPECT_TRUE(dst == first) << "T " << tasks;
        }
        EXPECT_FALSE(first == src);
        Image inPlace = src;
        auto q = op.params();
        std::memcpy(q.get(), p.get(), sizeof(Params));
        // The engine still has 16 tasks here. An operator that read source pixels after
        // overwriting them would differ from first.
        ASSERT_EQ(run(op.name, W, H, inPlace.data(), inPlace.data(), q.get()), 0);
        EXPECT_TRUE(inPlace == first);
    }

    // Tall images: every row of the composite is written (a run prefilled with 7 equals one prefilled with 9).
    struct Rows {
        int height, tasks;
    };
    // The first run uses r.tasks and the second a single task, so the comparison also covers how
    // the rows are shared out. A row left out would show as 7 against 9.
    for (const Rows r : {Rows{1537, 4}, Rows{3074, 8}, Rows{6145, 16}}) {
        const int w = 5;
        auto tall = gradientImage(w, r.height);
        for (const Op& op : kOps) {
            SCOPED_TRACE(op.name);
            Image a(tall.size(), 7), b(tall.size(), 9);
            auto p = op.params();
            setLayer(*p, op.layerSlot, 3, 60);
            ASSERT_EQ(initEngine(r.tasks), 0);
            ASSERT_EQ(run(op.name, w, r.height, tall.data(), a.data(), p.get()), 0);
            p = op.params();
            setLayer(*p, op.layerSlot, 3, 60);
            ASSERT_EQ(initEngine(1), 0);
            ASSERT_EQ(run(op.name, w, r.height, tall.data(), b.data(), p.get()), 0);
            EXPECT_TRUE(a == b) << r.height;
        }
    }
}

// One slot at a time gets a bad value while the others stay valid, so a failure names the slot.
// Pixel values aren't checked, only the return code and the luminance points.
TEST_F(Composites, HostileSlidersRunCleanWithFiniteResults) {
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f};
    const int W = 64, H = 48;
    auto src = gradientImage(W, H);
    for (const Op& op : kOps) {
        for (const float v : bad) {
            // The upper bound is inclusive, so the layer's method and opacity get the bad values
            // too.
            for (int slot = 0; slot <= op.layerSlot; ++slot) {
                auto p = op.params();
                // Twelve floats cover the longest use of a slot here, a curve of six points, as
                // well as a single slider.
                for (int i = 0; i < 12; ++i)
                    p->p[slot][i] = v;
                setMask(*p, op.geometrySlot, 0, kCentreMask);
                Image dst(src.size());
                EXPECT_EQ(run(op.name, W, H, src.data(), dst.data(), p.get()), 0)
                    << op.name << " slot " << slot << " value " << v;
                EXPECT_TRUE(std::isfinite(p->lummin) && std::isfinite(p->lummax)) << op.name << " " << v;
            }
        }
    }
}

} // namespace
