// Local white balance, chromatic-aberration correction, comic and pencil drawing; and what all seven of the
// neighbourhood drawing, painterly and bubble kernels share: refused memory, bad slot values, task counts,
// in-place runs and the runner's name table.
#include "test_noise_support.h"

#include "engine/filters/colour/mp_bubble.h"
#include "engine/filters/colour/mp_drawing.h"
#include "engine/filters/colour/mp_painting.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/rgb16_grab.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

using namespace noisetest;

namespace {

// The panorama mode, the refused-memory switch and the abort flag are global. TearDown also runs
// after a fatal failure, so a test that stops halfway does not pass them on to the next one.
class Drawing : public testing::Test {
protected:
    void SetUp() override {
        colourtest::initEngine(2);
        MP_UI_SetPanoramaMode(0);
    }
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        MP_NoiseTestFailMemory(false);
        MP_UI_SetAbort(0);
    }
};

// Takes the low 16 bits of the generator directly. The sequence of std::mt19937 is fixed by the
// standard for a given seed, so the picture is the same on every platform, which the standard
// distributions do not promise.
Image noiseImage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Image img(static_cast<size_t>(w) * h * 3);
    for (auto& v : img)
        v = static_cast<uint16_t>(rng() & 0xFFFF);
    return img;
}

// A smooth colour picture with edges: diagonal ramps and a bright block.
Image sceneImage(int w, int h) {
    Image img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* p = px(img, w, x, y);
            const bool block = x > w / 3 && x < 2 * w / 3 && y > h / 4 && y < 3 * h / 4;
            // The max keeps a picture one pixel wide or high from dividing by zero. Red runs from
            // 20000 to 50000 across the width and green from 10000 to 50000 down the height.
            p[0] = static_cast<uint16_t>(block ? 60000 : 20000 + 30000 * x / std::max(1, w - 1));
            p[1] = static_cast<uint16_t>(block ? 52000 : 10000 + 40000 * y / std::max(1, h - 1));
            // The remainder is at most 996, so blue reaches 30000 + 19920 = 49920 and cannot
            // overflow 16 bits.
            p[2] = static_cast<uint16_t>(block ? 9000 : 30000 + ((x * 131 + y * 71) % 997) * 20);
        }
    return img;
}

// Each kernel with a record at its operator's defaults (layer method 0 at 100 %, no mask).
struct KernelSetup {
    // Ties a kernel name to the function that fills its record. The sliders count is also the
    // index of the layer slot, so the number in the table and the slot that fill gives to setLayer
    // have to agree.
    const char* name;
    int sliders; // slider and position slots in front of the layer slot
    void (*fill)(Params&);
};

// Slot 0 sets the radius as a share of 500: 0.5 stands for 250 at full scale.
void lwbDefaults(Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.5f;
    setLayer(p, 2, 0, 100);
}
void caDefaults(Params& p) {
    p.p[0][0] = 0.4f;
    p.p[1][0] = 0.5f;
    setLayer(p, 2, 0, 100);
}
// Slot 4 is the odd one here: its values sit in fields 2 to 4, not in field 0. The layer therefore
// comes in slot 5.
void comicDefaults(Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.2f;
    p.p[2][0] = 0.15f;
    p.p[3][0] = 0.48f;
    p.p[4][2] = p.p[4][3] = p.p[4][4] = 0.01f;
    setLayer(p, 5, 0, 100);
}
// Slot 2 holds a curve instead of a slider value: twelve floats that pair up as (0, 0), (0.3, 0.2)
// and so on to (1, 1). The copy fills them in one go, so a slot must have room for at least
// twelve.
void pencilDefaults(Params& p) {
    p.p[0][0] = 0.75f;
    p.p[1][0] = 0.5f;
    const float curve[12] = {0.0f, 0.0f, 0.3f, 0.2f, 0.5f, 0.5f, 0.7f, 0.8f, 0.9f, 0.95f, 1.0f, 1.0f};
    std::memcpy(p.p[2], curve, sizeof curve);
    setLayer(p, 3, 0, 100);
}
void paintingDefaults(Params& p) {
    p.p[0][0] = 0.5f;
    p.p[1][0] = 0.5f;
    setLayer(p, 2, 0, 100);
}
// Slot 3 takes two values, in fields 0 and 1, yet counts as one slot; the layer is slot 4.
void oelbildDefaults(Params& p) {
    p.p[0][0] = 0.2f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.3f;
    p.p[3][0] = 0.2f;
    p.p[3][1] = 0.2f;
    setLayer(p, 4, 0, 100);
}
void bubbleDefaults(Params& p) {
    p.p[0][0] = 0.25f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.65f;
    p.p[2][1] = 0.35f;
    setLayer(p, 3, 0, 100);
}

// The tests on all seven kernels loop over this table, so a kernel added here is covered by them
// without further code, provided its slider count matches its layer slot.
const KernelSetup kAll[] = {
    {"MP_calcPixelLocalWhitebalance", 2, lwbDefaults}, {"MP_calcPixelChromaticAberration", 2, caDefaults},
    {"MP_calcPixelComicPaint", 5, comicDefaults},      {"MP_calcPixelPencilPaint", 3, pencilDefaults},
    {"MP_calcPixelPainting", 2, paintingDefaults},     {"MP_calcPixelOelbild", 4, oelbildDefaults},
    {"MP_calcPixelBubble", 3, bubbleDefaults},
};

// Gives a new record on each call. A run completes the record it is given, for example its quality
// and its window shape, so reusing one would carry state from one run into the next.
std::unique_ptr<Params> recordFor(const KernelSetup& k) {
    auto p = params();
    k.fill(*p);
    return p;
}

// Works on a copy of src and fills the output with a chosen value, so samples that a kernel fails
// to write stay visible. The status check is an EXPECT because a fatal assertion cannot be used in
// a function that returns a value.
Image runKernel(const char* name, int w, int h, const Image& src, Params* p, uint16_t prefill = 0) {
    Image in = src, out(src.size(), prefill);
    EXPECT_EQ(cpu(name, w, h, in, out, p), 0) << name;
    return out;
}

} // namespace

// --- LocalWhitebalance ------------------------------------------------------------------------------------

TEST_F(Drawing, LocalWhitebalanceKeepsNeutralAndBlackSurroundings) {
    struct Case {
        uint16_t v;
        const char* what;
    };
    // Grey surroundings: avg 1.99999 and every ac 1, a factor of about 0.99999; black: factor 1.
    for (const Case c : {Case{30000, "grey"}, Case{65535, "white"}, Case{0, "black"}}) {
        auto p = params();
        lwbDefaults(*p);
        // The full value in slot 1 makes any drift as large as it can get. A factor of 0.99999
        // takes 65535 to about 65534.3, which is why a difference of one unit is allowed.
        p->p[1][0] = 1.0f;
        const int w = 40, h = 30;
        Image src = flat(w, h, c.v);
        EXPECT_LE(maxDiff(runKernel("MP_calcPixelLocalWhitebalance", w, h, src, p.get()), src), 1) << c.what;
    }
}

// Slider 0 still gives radius 1, never an empty window, and the step stays the record's own
// loopstep. At the full slider the radius is 500 and the divisor 26 gives 500 / 26 = 19.2, which
// comes out as step 20.
TEST_F(Drawing, LocalWhitebalanceRadiusAndStep) {
    auto p = params();
    const MP_RadiusStep zero = MP_calcLoopstep(0.0f, 500.0f, p.get());
    EXPECT_EQ(zero.radius, 1);
    EXPECT_EQ(zero.step, p->loopstep);
    p->cpu_loopstep_mulitplier = 26.0f;
    const MP_RadiusStep full = MP_calcLoopstep(1.0f, 500.0f, p.get());
    EXPECT_EQ(full.radius, 500);
    EXPECT_EQ(full.step, 20);
}

// The centre pixel has the same value in all channels, so a difference in the result can only come
// from its surroundings, whose red is too strong.
TEST_F(Drawing, LocalWhitebalancePushesAwayFromAColourCast) {
    // A reddish picture with one neutral grey pixel: the grey pixel's red falls below its green and blue.
    const int w = 21, h = 21;
    Image src = colourtest::uniformImage(w, h, 50000, 30000, 30000);
    uint16_t* centre = px(src, w, 10, 10);
    centre[0] = centre[1] = centre[2] = 30000;
    auto p = params();
    lwbDefaults(*p);
    p->p[1][0] = 1.0f;
    Image out = runKernel("MP_calcPixelLocalWhitebalance", w, h, src, p.get());
    const uint16_t* c = px(out, w, 10, 10);
    EXPECT_LT(c[0], c[1]);
    // Green and blue have equal source values and equal surroundings, so they go through the same
    // arithmetic and must match exactly.
    EXPECT_EQ(c[1], c[2]);
}

TEST_F(Drawing, LocalWhitebalanceAtTheLargestRadiusReadsOnlyThisRunsTables) {
    // Radius 500 with step 20: the half-widths reach the edge of the 1001-wide weight table. A run after the
    // table is poisoned with NaN and the shape scrambled must equal a fresh run.
    const int w = 1100, h = 24;
    Image src = sceneImage(w, h);
    auto p = params();
    lwbDefaults(*p);
    p->p[0][0] = 1.0f;
    p->p[1][0] = 1.0f;
    p->cpu_loopstep_mulitplier = 26.0f;
    // The first run gives the yardstick. The second uses the same record and the same picture, so
    // the two spoiled tables are all that differs at its start.
    const Image fresh = runKernel("MP_calcPixelLocalWhitebalance", w, h, src, p.get());
    // NaN spreads through every sum it enters, so a single weight read before being rebuilt would
    // show in the output.
    std::fill(std::begin(MP_SpatialWeights), std::end(MP_SpatialWeights), std::numeric_limits<float>::quiet_NaN());
    // The values lie between -15000 and 14999, which fits int16_t and is far outside any real
    // window half-width.
    for (int i = 0; i < MP_KERNEL_LX_SIZE; ++i)
        p->lx[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    EXPECT_EQ(runKernel("MP_calcPixelLocalWhitebalance", w, h, src, p.get()), fresh);
}

// Without wrapping, column 0 sees columns 0 to 5. In panorama mode its window goes on at the right
// edge with columns 19 to 23, which lie in the bright part that starts at 16.
TEST_F(Drawing, NeighbourhoodsWrapInPanoramaMode) {
    // The right third is bright; with radius 5 column 0 reaches it only in panorama mode, for every kernel
    // with a window.
    const int w = 24, h = 9;
    Image src = flat(w, h, 20000);
    for (int y = 0; y < h; ++y)
        for (int x = 16; x < w; ++x) {
            uint16_t* q = px(src, w, x, y);
            q[0] = 65000;
            q[1] = 60000;
            q[2] = 5000;
        }
    const Image plain = flat(w, h, 20000);
    for (const auto& k : kAll) {
        if (std::strcmp(k.name, "MP_calcPixelPainting") == 0 || std::strcmp(k.name, "MP_calcPixelOelbild") == 0 ||
            std::strcmp(k.name, "MP_calcPixelBubble") == 0)
            continue;
        auto setup = [&k]() {
            auto p = recordFor(k);
            p->previewscalingfactor = 0.2f;
            // Chosen so that the radius is 5 for each kernel at a scale of 0.2: 0.05 * 500 * 0.2
            // for the white balance, and 0.5 * 50 * 0.2 or 25 * 0.2 for the others.
            p->p[0][0] = std::strcmp(k.name, "MP_calcPixelLocalWhitebalance") == 0 ? 0.05f : 0.5f;
            p->p[1][0] = 1.0f;
            return p;
        };
        Image out[2];
        for (int pano : {0, 1}) {
            MP_UI_SetPanoramaMode(pano);
            out[pano] = runKernel(k.name, w, h, src, setup().get());
        }
        MP_UI_SetPanoramaMode(0);
        // A picture without the bright part shows what column 0 looks like when the window cannot
        // reach it.
        const Image flatOut = runKernel(k.name, w, h, plain, setup().get());
        bool differs = false, same = true;
        for (int y = 0; y < h; ++y)
            for (int c = 0; c < 3; ++c) {
                const size_t i = static_cast<size_t>(y) * w * 3 + c;
                // The index has no x term, so only column 0 is compared. One changed sample proves
                // the wrap, but every sample has to equal the flat picture to prove that the plain
                // mode does not reach across.
                differs |= out[1][i] != out[0][i];
                same &= out[0][i] == flatOut[i];
            }
        EXPECT_TRUE(differs) << k.name;
        EXPECT_TRUE(same) << k.name;
    }
}

TEST_F(Drawing, LocalWhitebalanceOnAnImageNarrowerThanItsStepKeepsItsPixels) {
    // Radius 40 with divisor 1 gives step 41 and radius 1: the row lattice -1, 40 holds no row of a picture
    // one row high, so no pixel has a sample; each keeps its exact value.
    const int w = 10, h = 1;
    Image src = sceneImage(w, h);
    auto p = params();
    lwbDefaults(*p);
    p->p[0][0] = 0.08f;
    p->p[1][0] = 1.0f;
    p->cpu_loopstep_mulitplier = 1.0f;
    const MP_RadiusStep rs = MP_calcLoopstep(0.08f, 500.0f, p.get());
    // These two pin the setup. With any other radius or step a window might hold a sample, and the
    // test would pass or fail for a different reason.
    ASSERT_EQ(rs.radius, 1);
    ASSERT_EQ(rs.step, 41);
    // Compared with src itself and not with roundTrip: a pixel without samples is copied, not
    // converted to float and back.
    EXPECT_EQ(runKernel("MP_calcPixelLocalWhitebalance", w, h, src, p.get()), src);
}

// --- ChromaticAberration, ComicPaint, PencilPaint ---------------------------------------------------------

TEST_F(Drawing, ChromaticAberrationKeepsUniformColourAndPullsFringesToGrey) {
    auto p = params();
    caDefaults(*p);
    p->p[1][0] = 1.0f;
    {
        const int w = 16, h = 12;
        Image src = colourtest::uniformImage(w, h, 40000, 20000, 9000);
        Image out = runKernel("MP_calcPixelChromaticAberration", w, h, src, p.get());
        // Uniform colour still passes through the float conversion, so the expected value is
        // roundTrip of the source and not the source itself.
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(out[i], roundTrip(src[i])) << i;
    }
    // A grey edge (dark left, bright right) with a one-pixel magenta fringe column on the bright side.
    const int w = 30, h = 20, fringe = 15;
    // Both sides of the edge are neutral, so the magenta column is the only colour in the picture
    // and the spread between its channels measures the fringe directly.
    Image src(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t* q = px(src, w, x, y);
            const uint16_t v = x < fringe ? 10000 : 50000;
            q[0] = q[1] = q[2] = v;
            if (x == fringe) {
                q[0] = 60000;
                q[1] = 35000;
                q[2] = 55000;
            }
        }
    Image out = runKernel("MP_calcPixelChromaticAberration", w, h, src, p.get());
    const uint16_t* before = px(src, w, fringe, 10);
    const uint16_t* after = px(out, w, fringe, 10);
    // The spread is the largest channel minus the smallest, here 60000 - 35000 = 25000. The kernel
    // has to bring it below 12500.
    const int spreadBefore = std::max({before[0], before[1], before[2]}) - std::min({before[0], before[1], before[2]});
    const int spreadAfter = std::max({after[0], after[1], after[2]}) - std::min({after[0], after[1], after[2]});
    EXPECT_LT(spreadAfter, spreadBefore / 2);
    // The grey pixels far from the fringe stay grey.
    EXPECT_EQ(px(out, w, 2, 10)[0], px(out, w, 2, 10)[2]);
}

TEST_F(Drawing, ComicPaintTurnsBlackBlackAndAlwaysFinishes) {
    const int w = 20, h = 16;
    Image src = sceneImage(w, h);
    // The black square covers columns and rows 4 to 7, and the check at (5, 5) lies inside it.
    // Black must come out as exact 0 in each channel, with no tolerance.
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            std::fill(px(src, w, x, y), px(src, w, x, y) + 3, 0);
    auto p = params();
    comicDefaults(*p);
    Image out = runKernel("MP_calcPixelComicPaint", w, h, src, p.get());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(px(out, w, 5, 5)[c], 0);
    // A mask of weight 0 everywhere: every pixel is its exact source.
    colourtest::setMask(*p, 6, 0, colourtest::kZeroMask);
    EXPECT_EQ(runKernel("MP_calcPixelComicPaint", w, h, src, p.get()), src);
}

// A flat area has no edges, so its sketch is plain white, and the curve value says how much of
// that white replaces the picture.
TEST_F(Drawing, PencilPaintOnAFlatAreaFadesTowardsWhiteByTheCurve) {
    struct Case {
        float curveY;
        uint16_t value;
    };
    for (const Case c : {Case{0.0f, 30000}, Case{0.25f, 30000}, Case{1.0f, 12000}, Case{0.6f, 64000}}) {
        auto p = params();
        pencilDefaults(*p);
        flatCurve(*p, 2, c.curveY);
        const int w = 12, h = 10;
        Image src = colourtest::uniformImage(w, h, c.value, c.value, c.value);
        Image out = runKernel("MP_calcPixelPencilPaint", w, h, src, p.get());
        const float v = c.value / 65535.0f;
        // For 30000 and a curve value of 0.25 this is 0.75 * 30000 + 0.25 * 65535, about 38884.
        // With the curve at 1 the source drops out and the result is white whatever the value.
        const float expect = ((1.0f - c.curveY) * v + c.curveY) * 65535.0f;
        EXPECT_NEAR(out[0], expect, 1.5f) << c.curveY;
        // The first and the last sample belong to opposite corners, where the window is cut off by
        // the picture's edges.
        EXPECT_NEAR(out[out.size() - 1], expect, 1.5f) << c.curveY;
    }
}

TEST_F(Drawing, PencilPaintRadiusFollowsTheScale) {
    struct Case {
        float psf, ukm;
        int radius;
    };
    // The radius is 25 times both factors, cut to a whole number and held between 2 and 500. A
    // scale of 0.5 gives 12.5 and so 12, a scale of 0.05 gives 1.25 and is raised to 2, and 1000
    // gives 25000 and is cut to 500.
    for (const Case c : {Case{0.05f, 1.0f, 2}, Case{0.0f, 1.0f, 2}, Case{1.0f, 1.0f, 25}, Case{1.0f, 2.0f, 50},
                         Case{0.5f, 1.0f, 12}, Case{1000.0f, 1.0f, 500}}) {
        auto p = params();
        p->previewscalingfactor = c.psf;
        p->unit_kernel_multiplier = c.ukm;
        EXPECT_EQ(MP_PencilPaintRadius(p.get()), c.radius) << c.psf;
    }
}

TEST_F(Drawing, PencilPaintDrawsStrokesAtEdges) {
    // A hard edge turns dark near the edge and stays light on the flat parts (curve at 1: pure sketch).
    const int w = 60, h = 20;
    Image src(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::fill(px(src, w, x, y), px(src, w, x, y) + 3, static_cast<uint16_t>(x < w / 2 ? 2000 : 63000));
    auto p = params();
    pencilDefaults(*p);
    p->previewscalingfactor = 0.2f; // radius 5
    flatCurve(*p, 2, 1.0f);
    Image out = runKernel("MP_calcPixelPencilPaint", w, h, src, p.get());
    // Column 30 is the first bright one, right at the edge. Column 2 lies in the dark half, but
    // its window of radius 5 ends at column 7 and sees nothing but flat grey.
    EXPECT_LT(px(out, w, w / 2, 10)[1], px(out, w, 2, 10)[1]);
    // The source here is 2000, yet the result is full white: with the curve at 1 only the sketch
    // counts, and the sketch of a flat area is white.
    EXPECT_EQ(px(out, w, 2, 10)[1], 65535);
}

// --- all seven --------------------------------------------------------------------------------------------

TEST_F(Drawing, RefusedMemoryLeavesTheDestinationAndReturnsMinusOne) {
    const int w = 32, h = 24;
    const Image src = sceneImage(w, h);
    for (const auto& k : kAll) {
        auto p = recordFor(k);
        Image in = src, out(src.size(), 0x1234);
        MP_NoiseTestFailMemory(true);
        EXPECT_EQ(cpu(k.name, w, h, in, out, p.get()), -1) << k.name;
        // Switched off inside the loop so that the buffers and records of the next kernel are made
        // under normal conditions.
        MP_NoiseTestFailMemory(false);
        EXPECT_EQ(out, Image(src.size(), 0x1234)) << k.name;
        EXPECT_EQ(in, src) << k.name;
    }
}

// An aborted run returns 0 just as a complete one does, so the prefilled destination is the only
// evidence that it wrote nothing.
TEST_F(Drawing, AnAbortLeavesTheDestinationUnchanged) {
    const int w = 32, h = 24;
    const Image src = sceneImage(w, h);
    for (const char* name :
         {"MP_calcPixelLocalWhitebalance", "MP_calcPixelChromaticAberration", "MP_calcPixelComicPaint"}) {
        for (const auto& k : kAll) {
            if (std::strcmp(k.name, name) != 0)
                continue;
            // The scratch buffer holds another picture from a run before.
            auto p = recordFor(k);
            // Fills the scratch buffer with the noise picture. If the aborted run still copied
            // scratch to the destination, that noise would replace the 0x4321 values.
            runKernel(name, w, h, noiseImage(w, h, 5), p.get());
            Image in = src, out(src.size(), 0x4321);
            MP_UI_SetAbort(1);
            EXPECT_EQ(cpu(name, w, h, in, out, p.get()), 0) << name;
            MP_UI_SetAbort(0);
            EXPECT_EQ(out, Image(src.size(), 0x4321)) << name;
        }
    }
}

// Puts one bad value at a time into an otherwise valid record: 21 slots, 5 fields and 5 values
// make 525 runs, hence the small picture. Only the status is checked, as no particular picture is
// expected for such values.
TEST_F(Drawing, BadSlotValuesRunCleanly) {
    const int w = 23, h = 17;
    const Image src = sceneImage(w, h);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 5.0f, -3.0f};
    for (const auto& k : kAll) {
        // Stops before the layer slot, so blending method and opacity keep their normal values.
        for (int slot = 0; slot < k.sliders; ++slot) {
            for (int f = 0; f < 5; ++f) {
                for (float v : bad) {
                    auto p = recordFor(k);
                    p->p[slot][f] = v;
                    Image in = src, out(src.size());
                    EXPECT_EQ(cpu(k.name, w, h, in, out, p.get()), 0) << k.name << " slot " << slot << " " << v;
                }
            }
        }
    }
    // The depth limit is held between 1 and 1001, and NaN gives the lower bound. NaN compares
    // false with everything, so a clamp needs care about the order of its comparisons to get this.
    EXPECT_EQ(MP_PaintingDepthLimit(5.0f, 1.0f), 1001);
    EXPECT_EQ(MP_PaintingDepthLimit(-3.0f, 1.0f), 1);
    EXPECT_EQ(MP_PaintingDepthLimit(std::numeric_limits<float>::quiet_NaN(), 1.0f), 1);
}

TEST_F(Drawing, TaskCountsAndInPlaceRunsGiveTheSameBytes) {
    const int w = 37, h = 29;
    const Image src = sceneImage(w, h);
    for (const auto& k : kAll) {
        Image first;
        for (int tasks : {1, 2, 16}) {
            colourtest::initEngine(tasks);
            auto p = recordFor(k);
            // The fill value changes with the task count, 1111, 2222 and 17776. A sample that no
            // task writes would therefore differ between the runs instead of agreeing by chance.
            Image out = runKernel(k.name, w, h, src, p.get(), static_cast<uint16_t>(tasks * 1111));
            if (first.empty())
                first = out;
            EXPECT_EQ(out, first) << k.name << " tasks " << tasks;
        }
        auto p = recordFor(k);
        // Source and destination are one buffer here, with the 16 tasks left by the loop. A task
        // that read rows already overwritten by another would give different bytes.
        Image same = src;
        ASSERT_EQ(cpu(k.name, w, h, same, same, p.get()), 0);
        EXPECT_EQ(same, first) << k.name << " in place";
    }
}

TEST_F(Drawing, RowKernelsWriteEveryRowForUnevenHeights) {
    struct Case {
        int height, tasks;
    };
    const int w = 3;
    // Each height is one row more than a whole number of batches at 64 rows per task: 1537 = 6 *
    // 256 + 1 and 6145 = 6 * 1024 + 1. The single row left over is the one a wrong split would
    // lose.
    for (const Case c : {Case{1537, 4}, Case{6145, 16}}) {
        const Image src = sceneImage(w, c.height);
        for (const auto& k : kAll) {
            colourtest::initEngine(1);
            const Image ref = runKernel(k.name, w, c.height, src, recordFor(k).get(), 0);
            colourtest::initEngine(c.tasks);
            // The fill differs from the 0 of the reference run, so a row missed by either run, or
            // by both, shows up as a difference.
            const Image out = runKernel(k.name, w, c.height, src, recordFor(k).get(), 0xFFFF);
            EXPECT_EQ(out, ref) << k.name << " height " << c.height;
        }
    }
    colourtest::initEngine(2);
}

// Through the runner each kernel gives the bytes of a direct run with the record as the runner completed it
// (quality, loop-step multipliers, size, panorama flag): the runner adds nothing of its own to the result.
TEST_F(Drawing, TheSevenRunByNameOnTheProcessor) {
    const int w = 16, h = 12;
    const Image src = sceneImage(w, h);
    // Stays set until the end of the test. TearDown does not reset it, so the loop keeps to EXPECT
    // checks, which let the test go on to the line that does.
    MP_UI_SetCalcForceMode(1);
    for (const auto& k : kAll) {
        EXPECT_NE(MP_FindKernel(k.name), nullptr) << k.name;
        auto p = recordFor(k);
        Image in = src, viaRunner(src.size()), direct(src.size());
        EXPECT_EQ(colourtest::run(k.name, w, h, in.data(), viaRunner.data(), p.get()), 0) << k.name;
        // Rules out an empty success: two runs that both did nothing would also agree with each
        // other.
        EXPECT_NE(viaRunner, src) << k.name;
        // Reuses the record as the run before has completed it, so the order of the two calls
        // matters. With a fresh record the direct run would lack the quality and size values that
        // the runner fills in.
        EXPECT_EQ(MP_RunKernelOnCPU(k.name, w, h, in.data(), direct.data(), 6, 6, p.get(), -1, 0.0f, 1.0f), 0);
        EXPECT_EQ(direct, viaRunner) << k.name;
    }
    MP_UI_SetCalcForceMode(0);
}

// A photograph through all seven at their defaults: each changes it, and in place as with separate buffers.
// With OK_GRAB_DIR set the results are kept as pictures.
TEST_F(Drawing, PhotographThroughEveryKernel) {
    QImage photo(
        "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/embedded-book/assets/f3.jpg");
    // isNull covers a missing file and one that cannot be decoded; either way the test is skipped
    // and does not fail.
    if (photo.isNull())
        GTEST_SKIP() << "no photograph on this machine";
    // This format holds four 16-bit channels per pixel, which is what makes the cast of each line
    // to QRgba64 below valid.
    photo = photo.convertToFormat(QImage::Format_RGBX64);
    const int w = photo.width(), h = photo.height();
    Image src(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgba64*>(photo.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            uint16_t* q = px(src, w, x, y);
            q[0] = line[x].red();
            q[1] = line[x].green();
            q[2] = line[x].blue();
        }
    }
    const QString grabs = qEnvironmentVariable("OK_GRAB_DIR");
    for (const auto& k : kAll) {
        auto p = recordFor(k);
        // A quarter of the full scale shrinks the windows, which keeps a whole photograph
        // affordable for seven kernels, each run twice.
        p->previewscalingfactor = 0.25f;
        const Image out = runKernel(k.name, w, h, src, p.get());
        // Looks at the largest difference of any sample, so a change in one part of the picture is
        // enough; rounding alone stays far below 1000.
        EXPECT_GT(maxDiff(out, src), 1000) << k.name;
        Image inPlace = src;
        ASSERT_EQ(cpu(k.name, w, h, inPlace, inPlace, p.get()), 0);
        EXPECT_EQ(inPlace, out) << k.name;
        // Adding 12 skips the common prefix MP_calcPixel, so the file name ends in the part that
        // tells the kernels apart.
        if (!grabs.isEmpty())
            oktest::saveRgb16Png(out.data(), w, h, grabs + "/drawing_" + QString(k.name + 12) + ".png");
    }
}

// The catalogue keeps its own figures for each kernel, apart from the kernel code. A change in a
// kernel's slots or radius has to be made there too, and this test finds it when that is
// forgotten.
TEST_F(Drawing, CatalogueRowsAgreeWithTheKernels) {
    struct Row {
        const char* name;
        // The geometry slot is the one right after the layer slot, so it equals the sliders count
        // in kAll plus 1: 3 for two sliders, 6 for ComicPaint's five. A spline slot of -1 means
        // that the kernel has no curve.
        int geometrySlot, splineSlot;
        bool cpuOnly, wholeImage;
        int margin; // at slot 0 = 0.5 and full scale; -1: not checked
    };
    // The margins follow from slot 0 = 0.5: half of 500 is 250 for the white balance, while the
    // other checked kernels need 25.
    const Row rows[] = {
        {"MP_calcPixelLocalWhitebalance", 3, -1, false, false, 250},
        {"MP_calcPixelChromaticAberration", 3, -1, false, false, 25},
        {"MP_calcPixelComicPaint", 6, -1, false, false, 25},
        {"MP_calcPixelPencilPaint", 4, 2, false, false, 25},
        {"MP_calcPixelOelbild", 5, -1, true, true, 25},
        {"MP_calcPixelPainting", 3, -1, true, false, -1},
        {"MP_calcPixelBubble", 4, -1, true, false, -1},
    };
    // Cleared first, so that flags left set by an earlier test cannot affect what the catalogue
    // reports about processor-only kernels.
    std::fill(std::begin(KernelForceCPUFlags), std::end(KernelForceCPUFlags), 0);
    for (const Row& r : rows) {
        EXPECT_EQ(MP_GetGeometrySlot(r.name), r.geometrySlot) << r.name;
        EXPECT_EQ(MP_GetSplineSlot(r.name), r.splineSlot) << r.name;
        EXPECT_EQ(MP_IsCPUOnlyKernel(r.name) != 0, r.cpuOnly) << r.name;
        EXPECT_EQ(MP_IsGeometryKernel(r.name), r.wholeImage) << r.name;
        if (r.margin >= 0) {
            auto p = params();
            p->p[0][0] = 0.5f;
            EXPECT_EQ(MP_GetKernelMargin(r.name, p.get()), r.margin) << r.name;
        }
    }
}
