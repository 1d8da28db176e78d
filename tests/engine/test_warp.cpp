// The geometric warps and the path blurs: where each one takes its samples, the neutral settings, progress,
// aborts, damaged records, thread counts and the kernel runner.
#include "test_noise_support.h"

#include "support/engine_fixtures.h"

#include "engine/filters/warp/mp_warp.h"
#include "engine/mp_catalogue.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "engine/mp_support.h"
#include "engine/mp_table_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace noisetest;

namespace {

// Slots are first indices into Params::p. The layer slot comes after every slider, position and
// curve slot of its kernel, so a loop up to it covers them, and the tests put the mask in the slot
// just behind it. A wrong index here would silently set up a different parameter.
struct WarpKernel {
    const char* name;
    int layer;    // layer slot
    int position; // position or line slot, -1 none
    int curve;    // curve slot, -1 none
};

// The table drives the tests that loop over the kernels, so a kernel missing here would get no
// abort, damage, thread or progress coverage. Its indices have to agree with the spline and
// geometry slots listed in CatalogueRowsAgreeWithTheKernels.
const WarpKernel kAll[] = {
    {"MP_calcPixelRotate", 4, 3, -1},      {"MP_calcPixelHorizon", 3, 2, -1},
    {"MP_calcPixelAddFrame", 2, 1, -1},    {"MP_calcPixelPerspective", 4, 3, -1},
    {"MP_calcPixelTwirl", 4, 3, -1},       {"MP_calcPixelMagnet", 4, 3, -1},
    {"MP_calcPixelAirbag", 3, 2, -1},      {"MP_calcPixelWaveDistort", 6, -1, 5},
    {"MP_calcPixelWarp", 4, 2, 3},         {"MP_calcPixelDirBlur", 3, 1, 2},
    {"MP_calcPixelDirSharpen", 3, 1, 2},   {"MP_calcPixelRadialBlur", 2, -1, -1},
};

// A record every kernel reads as doing something: sliders off their neutral values, the centre a little off
// the middle, a line of a tenth of the width, curves at 1 and a normal layer at 100 %.
std::unique_ptr<Params> active(const WarpKernel& k, float s = 0.7f) {
    // Order matters: the slider loop writes element 0 of each slot below the layer, including the
    // position and curve slots. Those two are then overwritten with proper values, so they must be
    // filled after the loop.
    auto p = params();
    for (int i = 0; i < k.layer; ++i)
        p->p[i][0] = s;
    // A centre uses the first two elements as x and y. A line uses all four, as the start x, start
    // y, end x and end y, each a fraction of the image size. Kernels with a centre get the other
    // two as well.
    if (k.position >= 0) {
        p->p[k.position][0] = 0.45f;
        p->p[k.position][1] = 0.55f;
        p->p[k.position][2] = 0.6f;
        p->p[k.position][3] = 0.5f;
    }
    if (k.curve >= 0)
        flatCurve(*p, k.curve, 1.0f);
    setLayer(*p, k.layer, 0, 100);
    return p;
}

// Each column has its own value, so an output value tells which column was sampled: with base 100
// and 100 per column, 29100 means column 290. Between columns, bilinear sampling gives values in
// proportion. The cast to 16 bits wraps, so the caller must keep base + (w - 1) * perColumn within
// 65535; 400 columns of 100 from 100 end at 40000.
Image columnRamp(int w, int h, int perColumn, int base = 0) {
    Image img(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint16_t>(base + x * perColumn);
    return img;
}

// The expected output of a kernel that leaves the pixels alone but still passes them through the
// float conversion. Comparing with the raw source instead could fail on rounding alone.
Image roundTripped(const Image& img) {
    Image out(img.size());
    for (size_t i = 0; i < img.size(); ++i)
        out[i] = roundTrip(img[i]);
    return out;
}

// Each test starts on 4 tasks. Tests that call initEngine with another count need not restore it,
// because SetUp runs again before the next one.
class Warps : public testing::Test {
protected:
    void SetUp() override { colourtest::initEngine(4); }
    // These switches are global to the process. They are reset here as well as in the tests, since
    // a failed ASSERT leaves a test before its own reset and would spoil the tests after it.
    void TearDown() override {
        MP_NoiseTestFailMemory(false);
        MP_TestFailGeometryAllocation(false);
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
        MP_UI_SetCalcForceMode(0);
    }
    // Calls the kernel directly, without the runner. The kernel gets a copy of src so that a write
    // into its input shows up in the comparison, and the output starts as 0xBEEF so that rows left
    // unwritten stand out. src must hold w * h * 3 values, as the output size is taken from it.
    Image run(const char* name, int w, int h, const Image& src, Params* p, int step = -1) {
        Image in = src, out(src.size(), 0xBEEF);
        EXPECT_EQ(cpu(name, w, h, in, out, p, step), 0) << name;
        EXPECT_EQ(in, src) << name << " wrote into its source";
        return out;
    }
};

} // namespace

// --- the mappings ---------------------------------------------------------------------------------------------

TEST_F(Warps, RotateAtItsDefaultsIsTheSwirlSamplersZoom) {
    // The reference goes straight through the swirl sampler with the same centre and twist. The
    // comparison is exact and without roundTripped, so the kernel has to store the sampler's
    // values unchanged.
    const int w = 61, h = 47;
    const Image src = oktest::patternImage(w, h, 7);
    auto p = params();
    p->p[0][0] = p->p[1][0] = 0.5f;
    p->p[3][0] = p->p[3][1] = 0.5f;
    setLayer(*p, 4, 0, 100);
    const Image out = run("MP_calcPixelRotate", w, h, src, p.get());
    Image ref(src.size());
    ASSERT_EQ(MP_StructureSwirl(w, h, src.data(), ref.data(), 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0), 0);
    EXPECT_EQ(out, ref);
    EXPECT_NE(out, src); // a zoom by 1 / 0.9995, not a copy
}

// The slider at 1 turns by +10 degrees and at 0 by -10. The dot starts 100 px right of the centre,
// so it should land at 100 * cos 10 = 98.5 and 100 * sin 10 = 17.4. Rows count downward, so a
// positive y lies below the centre.
TEST_F(Warps, HorizonTurnsADotByTenDegreesAndBlackensTheCorners) {
    const int w = 400, h = 300;
    Image src = flat(w, h, 20000);
    for (int c = 0; c < 3; ++c)
        px(src, w, 300, 150)[c] = 65535; // 100 px right of the centre
    struct Case {
        float minutes;
        float ex, ey;
    } cases[] = {{1.0f, 98.5f, 17.4f}, {0.0f, 98.5f, -17.4f}};
    for (const auto& c : cases) {
        auto p = params();
        p->p[0][0] = c.minutes;
        p->p[2][0] = p->p[2][1] = 0.5f;
        setLayer(*p, 3, 0, 100);
        Image out = run("MP_calcPixelHorizon", w, h, src, p.get());
        double sx = 0, sy = 0, sw = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The weight is the brightness above the grey background. Values at or below 20000
                // count as 0; otherwise the blackened corners would add negative weights and pull
                // the centroid away from the dot.
                const double v = px(out, w, x, y)[1] > 20000 ? px(out, w, x, y)[1] - 20000 : 0;
                sx += v * x;
                sy += v * y;
                sw += v;
            }
        // Stops before the division below if the dot has vanished from the output.
        ASSERT_GT(sw, 0.0) << c.minutes;
        EXPECT_NEAR(sx / sw, 200 + c.ex, 1.0) << c.minutes;
        EXPECT_NEAR(sy / sw, 150 + c.ey, 1.0) << c.minutes;
        // Relative to the centre, the corner (-200, -150) turns to about (-171, -182) or (-223,
        // -113), depending on the direction. Both lie outside the image, and by symmetry so do the
        // sources of the other corners.
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(px(out, w, x, y)[k], 0) << c.minutes << " corner " << x << "," << y;
    }
}

TEST_F(Warps, AddFrameLeavesAnExactBlackBorderAndSamplesInIntegers) {
    const int w = 400, h = 200;
    auto p = params();
    p->p[0][0] = 0.9f;
    p->p[1][0] = p->p[1][1] = 0.5f;
    setLayer(*p, 2, 0, 100);
    const Image grey = run("MP_calcPixelAddFrame", w, h, flat(w, h, 30000), p.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The sample position is (x - 200) * 1.0521 + 200. Column 9 gives -0.95 and is black,
            // column 10 gives 0.1 and is picture; column 390 gives 399.9 and column 391 gives
            // 400.95. Rows work alike around 100: row 5 gives 0.05, row 195 gives 199.95, and rows
            // 4 and 196 fall outside.
            const bool border = x <= 9 || x >= 391 || y <= 4 || y >= 196;
            ASSERT_EQ(px(const_cast<Image&>(grey), w, x, y)[0], border ? 0 : 30000) << x << "," << y;
        }
    // The fast task writes the integer samples; the full task (a mask of weight 1 everywhere) the same
    // values through the float conversion.
    const Image src = oktest::patternImage(w, h, 3);
    // This has to run before setMask changes the same record, because the mask is what selects the
    // full task.
    const Image fast = run("MP_calcPixelAddFrame", w, h, src, p.get());
    colourtest::setMask(*p, 3, 0, colourtest::kUnitMask);
    const Image full = run("MP_calcPixelAddFrame", w, h, src, p.get());
    EXPECT_EQ(full, roundTripped(fast));
    // 1 / 0.95 alone would put column 10 at exactly 0 and column 390 at exactly 400, right on the
    // image edges. The factor 0.9995 pulls both just inside, so the kernel and this model must use
    // it alike.
    const float f = (1.0f / 0.95f) * 0.9995f;
    // The last point is the bottom right pixel of the picture inside the frame. It samples at
    // (399.9, 199.95), where a bilinear lookup needs care at the edge.
    for (auto [x, y] : {std::pair{37, 21}, {200, 100}, {390, 195}}) {
        int r, g, b;
        MP_SampleBilinearInt((x - 200.0f) * f + 200.0f, (y - 100.0f) * f + 100.0f, w, h, src.data(), &r, &g, &b);
        const uint16_t* q = fast.data() + (static_cast<size_t>(y) * w + x) * 3;
        EXPECT_EQ(q[0], r);
        EXPECT_EQ(q[1], g);
        EXPECT_EQ(q[2], b);
    }
}

TEST_F(Warps, NeutralSettingsReturnTheSourceThroughTheConversion) {
    const int w = 40, h = 30;
    const Image src = oktest::patternImage(w, h, 11);
    // Perspective with both corrections at 0.5 and no zoom samples every pixel at its own place.
    auto persp = params();
    persp->p[0][0] = persp->p[1][0] = 0.5f;
    persp->p[3][0] = persp->p[3][1] = 0.5f;
    setLayer(*persp, 4, 0, 100);
    EXPECT_EQ(run("MP_calcPixelPerspective", w, h, src, persp.get()), roundTripped(src));
    // Warp of length 0 without glow takes one sample, the pixel itself.
    auto warp = params();
    warp->p[2][0] = warp->p[2][1] = 0.5f;
    flatCurve(*warp, 3, 1.0f);
    setLayer(*warp, 4, 0, 100);
    EXPECT_EQ(run("MP_calcPixelWarp", w, h, src, warp.get()), roundTripped(src));
    // RadialBlur of length 0 has no sample and keeps the pixel.
    auto radial = params();
    // The angle is set off its middle value to show that it has no effect while the length is 0.
    radial->p[1][0] = 0.8f;
    setLayer(*radial, 2, 0, 100);
    EXPECT_EQ(run("MP_calcPixelRadialBlur", w, h, src, radial.get()), roundTripped(src));
    // DirSharpen at strength 0, and any path kernel whose curve is 0 at every luminance.
    for (const char* name : {"MP_calcPixelDirSharpen", "MP_calcPixelDirBlur"}) {
        auto d = params();
        // Two different routes to neutral: the sharpener gets strength 0 with a full curve, the
        // blur strength 0.8 with a curve of 0. The line itself has a real length in both cases, so
        // a neutral result cannot come from an empty path.
        d->p[0][0] = std::string(name).find("Sharpen") != std::string::npos ? 0.0f : 0.8f;
        d->p[1][0] = 0.2f;
        d->p[1][1] = 0.3f;
        d->p[1][2] = 0.6f;
        d->p[1][3] = 0.7f;
        flatCurve(*d, 2, std::string(name).find("Sharpen") != std::string::npos ? 1.0f : 0.0f);
        setLayer(*d, 3, 0, 100);
        // One step of tolerance, since an average of equal samples may round one lower.
        EXPECT_LE(maxDiff(run(name, w, h, src, d.get()), roundTripped(src)), 1) << name;
    }
}

TEST_F(Warps, TwirlOfSizeZeroIsItsPureZoom) {
    const int w = 400, h = 300;
    const Image src = oktest::patternImage(w, h, 5);
    // Builds a fresh record on each call, so the twist is the sole difference between the images
    // compared below.
    auto twirl = [&](float twist) {
        auto p = params();
        p->p[0][0] = 0.0f;
        p->p[1][0] = twist;
        p->p[2][0] = 0.3f;
        p->p[3][0] = p->p[3][1] = 0.5f;
        setLayer(*p, 4, 0, 100);
        return run("MP_calcPixelTwirl", w, h, src, p.get());
    };
    const Image zoom = twirl(0.5f);
    for (float t : {0.0f, 0.2f, 1.0f})
        EXPECT_EQ(twirl(t), zoom) << t;
    // A real twirl moves the middle.
    auto p = params();
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.9f;
    p->p[3][0] = p->p[3][1] = 0.5f;
    setLayer(*p, 4, 0, 100);
    EXPECT_GT(maxDiff(run("MP_calcPixelTwirl", w, h, src, p.get()), zoom), 1000);
}

// With size 0.5 on a 400 px image the ring has a radius of 200 px, and pixels beyond it must keep
// their colour. The ramp varies by column alone, so the checks see horizontal shifts only.
TEST_F(Warps, MagnetPushesTheRingAndLeavesTheRest) {
    const int w = 400, h = 400;
    const Image src = columnRamp(w, h, 100, 100);
    auto p = params();
    p->p[0][0] = 1.0f;
    p->p[1][0] = 0.5f;
    p->p[3][0] = p->p[3][1] = 0.5f;
    setLayer(*p, 4, 0, 100);
    Image out = run("MP_calcPixelMagnet", w, h, src, p.get());
    // The pixel lies 100 px right of the centre and takes its colour from column 290, 10 px nearer
    // the centre, so the picture is pushed outward.
    EXPECT_NEAR(px(out, w, 300, 200)[0], 100 + 290 * 100, 1);
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {399, 399}, {0, 399}, {395, 390}, {40, 40}}) {
        const int d2 = (x - 200) * (x - 200) + (y - 200) * (y - 200);
        // Guards the choice of points: one inside the ring would be expected to move and would
        // make the next check meaningless.
        ASSERT_GT(d2, 200 * 200);
        EXPECT_NEAR(px(out, w, x, y)[0], 100 + x * 100, 1) << x << "," << y;
    }
    // The pixel at the centre of a ring of size 0 keeps its own colour (no 0 / 0 there).
    p->p[1][0] = 0.0f;
    out = run("MP_calcPixelMagnet", w, h, src, p.get());
    EXPECT_NEAR(px(out, w, 200, 200)[0], 100 + 200 * 100, 1);
}

TEST_F(Warps, AirbagWithoutDistortionStaysNearTheSource) {
    const int w = 400, h = 400;
    const Image src = columnRamp(w, h, 100, 100);
    auto p = params();
    p->p[2][0] = p->p[2][1] = 0.5f;
    setLayer(*p, 3, 0, 100);
    // At 100 per column, a difference of 8 is a shift of less than a tenth of a pixel. The bulge
    // below has to move some pixel by more than 5 columns.
    EXPECT_LE(maxDiff(run("MP_calcPixelAirbag", w, h, src, p.get()), src), 8);
    p->p[0][0] = 1.0f; // a real bulge magnifies the middle
    EXPECT_GT(maxDiff(run("MP_calcPixelAirbag", w, h, src, p.get()), src), 500);
}

// A flat image hides the displacement, as each sample has the same colour wherever it is taken.
// Whatever changes in the output therefore comes from the brightness term, which the curve
// switches off at 0 and on at 1.
TEST_F(Warps, WaveDistortBrightensThroughItsSecondWave) {
    const int w = 64, h = 48;
    const uint16_t grey = 26214; // 0.4
    const Image src = flat(w, h, grey);
    auto p = params();
    p->p[0][0] = 0.4f;
    p->p[1][0] = 0.7f;
    setLayer(*p, 6, 0, 100);
    p->anim_count = 3.0f;
    flatCurve(*p, 5, 0.0f);
    EXPECT_EQ(run("MP_calcPixelWaveDistort", w, h, src, p.get()), roundTripped(src));
    flatCurve(*p, 5, 1.0f);
    Image out = run("MP_calcPixelWaveDistort", w, h, src, p.get());
    // A model of the brightness term with the sines computed directly at the table's entries.
    const float W = w, H = h, anim = 3.0f;
    const float fx = 0.4f * 3.0f * 2.0f * MP_PI, fy = 0.7f * 3.0f * 2.0f * MP_PI;
    // Table positions wrap by masking, negative ones included. Wrapping does happen here: ux(1.7)
    // is 1.2 * 1.7 / 64 * 65535, about 2089 entries per pixel, so the argument passes the end of
    // the table after some 31 pixels.
    auto entry = [](float arg) { return static_cast<int>(static_cast<int64_t>(arg) & 0xFFFF); };
    auto sinT = [](int i) { return std::sin(static_cast<float>(i) * 1.5259022e-05f * MP_PI * 2.0f); };
    auto cosT = [](int i) { return std::cos(static_cast<float>(i) * 1.5259022e-05f * MP_PI * 2.0f); };
    // Turns a frequency into table entries per pixel: dividing by 2 pi gives turns, and 65535
    // entries make one turn.
    auto ux = [&](float m) { return (1.0f / W) * fx * m / 6.2831855f * 65535.0f; };
    auto uy = [&](float m) { return (1.0f / H) * fy * m / 6.2831855f * 65535.0f; };
    const float c = grey * MP_INV65535;
    const float lum = c * p->lumg + c * p->lumr + c * p->lumb;
    int worst = 0, brighter = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The brightness wave is evaluated at the position already displaced by the first
            // wave, which shifts by a tenth of the image size times the luminance. Using plain x
            // and y would put the pattern out of phase.
            const float nx = lum * W * 0.1f + x, ny = y - lum * H * 0.1f;
            const float x2 = ((nx * (1.0f / W) - 0.5f) + 0.5f) * W, y2 = ((ny * (1.0f / H) - 0.5f) + 0.5f) * H;
            const float q = cosT(entry((y2 - x2 + anim * 1.9f) * uy(2.1f))) +
                            sinT(entry((y2 + x2 - anim * 1.3f) * ux(1.7f)));
            float b = static_cast<float>(1.0 - std::fabs(static_cast<double>(q)) * 0.5);
            // q lies between -2 and 2, so b starts between 0 and 1 and the final gain between
            // 1.001 and 1.501. The grey of 26214 can reach about 39347, which leaves the output
            // clear of clipping.
            b = (b * b) * (b * b) * 0.5f + 0.001f + 1.0f;
            const int expect = static_cast<int>(b * c * 65535.0f);
            const int got = px(out, w, x, y)[0];
            worst = std::max(worst, std::abs(got - expect));
            brighter += got > grey + 100;
        }
    EXPECT_LE(worst, 1);
    // Makes sure the pattern is really visible. Agreement with the model would prove little if
    // nearly every pixel sat at the lowest gain.
    EXPECT_GT(brighter, w * h / 4);
}

TEST_F(Warps, WarpRaysRunTowardTheCentreAndStayInside) {
    const int w = 40, h = 30;
    const Image src = columnRamp(w, h, 1000, 1000);
    auto p = params();
    p->p[0][0] = 1.0f;
    p->p[1][0] = 0.0f;
    p->p[2][0] = 1.0f; // the centre on the right edge: rays toward column w - 1
    p->p[2][1] = 0.5f;
    flatCurve(*p, 3, 1.0f);
    setLayer(*p, 4, 0, 100);
    Image out = run("MP_calcPixelWarp", w, h, src, p.get());
    EXPECT_EQ(px(out, w, w - 1, 15)[0], roundTrip(px(const_cast<Image&>(src), w, w - 1, 15)[0])); // one sample
    // Glow is 0 and the ramp rises to the right, so a value above the pixel's own has to come from
    // samples on its right. The 8 columns nearest the centre are left out, as their rays are
    // short.
    for (int x = 0; x < w - 8; ++x)
        EXPECT_GT(px(out, w, x, 15)[0], 1000 + x * 1000) << x; // samples to the right of the pixel
    // A centre far outside the record's range is held to the image.
    p->p[2][0] = p->p[2][1] = -3.0f;
    out = run("MP_calcPixelWarp", w, h, src, p.get());
    EXPECT_EQ(px(out, w, 0, 0)[0], roundTrip(1000));
}

// --- the path blurs ---------------------------------------------------------------------------------------

TEST_F(Warps, DirBlurOfAZeroLineIsItsGlowTerm) {
    auto p = params();
    p->p[0][0] = 1.0f;
    p->p[1][0] = p->p[1][2] = 0.4f;
    p->p[1][1] = p->p[1][3] = 0.6f;
    flatCurve(*p, 2, 1.0f);
    setLayer(*p, 3, 0, 100);
    const Image out = run("MP_calcPixelDirBlur", 9, 7, flat(9, 7, 32768), p.get());
    EXPECT_EQ(out, flat(9, 7, 23167));
    auto s = params();
    s->p[0][0] = 1.0f;
    s->p[1][0] = s->p[1][2] = 0.4f;
    s->p[1][1] = s->p[1][3] = 0.6f;
    flatCurve(*s, 2, 1.0f);
    setLayer(*s, 3, 0, 100);
    const Image src = oktest::patternImage(9, 7, 2);
    EXPECT_LE(maxDiff(run("MP_calcPixelDirSharpen", 9, 7, src, s.get()), roundTripped(src)), 1);
}

// Columns 90 to 99 are bright and the rest black. From column 0 the path reaches columns -1 to -5:
// repeating the edge reads black column 0 for these, wrapping reads bright columns 99 to 95.
TEST_F(Warps, DirectionalPathWrapsInPanoramaModeAndRepeatsTheEdgeOtherwise) {
    const int w = 100, h = 6;
    Image src = flat(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 90; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                px(src, w, x, y)[c] = 60000;
    auto p = params();
    p->p[0][0] = 0.0f; // no glow: the plain path average
    p->p[1][0] = 0.3f;
    p->p[1][1] = 0.5f;
    p->p[1][2] = 0.7f; // a horizontal line of 40 px: the path reaches 5 px to the left
    p->p[1][3] = 0.5f;
    flatCurve(*p, 2, 1.0f);
    setLayer(*p, 3, 0, 100);
    Image clamped = run("MP_calcPixelDirBlur", w, h, src, p.get());
    EXPECT_EQ(px(clamped, w, 0, 3)[0], 0);
    MP_UI_SetPanoramaMode(1);
    Image wrapped = run("MP_calcPixelDirBlur", w, h, src, p.get());
    EXPECT_GT(px(wrapped, w, 0, 3)[0], 10000);
    // Line points far outside the image cannot leave the picture either.
    p->p[1][0] = -5.0f;
    p->p[1][2] = 6.0f;
    run("MP_calcPixelDirBlur", w, h, src, p.get());
    run("MP_calcPixelDirSharpen", w, h, src, p.get());
}

TEST_F(Warps, RadialBlurFollowsTheCircleAndTheRunnerSkipsItsNeutralRecord) {
    const int w = 40, h = 40; // the centre is pixel (20, 20)
    const Image src = oktest::patternImage(w, h, 9);
    auto p = params();
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.9f;
    setLayer(*p, 2, 0, 100);
    Image out = run("MP_calcPixelRadialBlur", w, h, src, p.get());
    // The exact centre samples only itself (n times, so the average may round one lower).
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(px(out, w, 20, 20)[c], roundTrip(px(const_cast<Image&>(src), w, 20, 20)[c]), 1);
    EXPECT_GT(maxDiff(out, src), 1000);
    // Length 0, angle 0.5 and layer method 0: the runner leaves the destination alone.
    auto neutral = params();
    neutral->p[1][0] = 0.5f;
    setLayer(*neutral, 2, 0, 100);
    Image in = src, dst(src.size(), 0xBEEF);
    // This call goes through the engine's runner instead of the fixture's run, so the CPU path has
    // to be forced first. The runner reports success although it writes nothing, which is why the
    // 0xBEEF fill must survive.
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    ASSERT_EQ(colourtest::run("MP_calcPixelRadialBlur", w, h, in.data(), dst.data(), neutral.get()), 0);
    EXPECT_EQ(dst, Image(src.size(), 0xBEEF));
}

// --- damaged records, leftovers, aborts, memory ----------------------------------------------------------

TEST_F(Warps, TablesLeftByAnEarlierKernelDoNotReachThePathBlurs) {
    // The hard step from black to white makes a change in the path weights visible. The first run
    // gives the reference, and the second runs after the shared work tables have been overwritten.
    const int w = 32, h = 16;
    Image src = flat(w, h, 65535);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 3; ++c)
                px(src, w, x, y)[c] = 0;
    for (const char* name : {"MP_calcPixelDirBlur", "MP_calcPixelDirSharpen"}) {
        auto p = params();
        p->p[0][0] = 0.8f;
        p->p[1][0] = 0.4f;
        p->p[1][1] = 0.5f;
        p->p[1][2] = 0.6f;
        p->p[1][3] = 0.5f;
        flatCurve(*p, 2, 0.7f);
        setLayer(*p, 3, 0, 100);
        const Image fresh = run(name, w, h, src, p.get());
        // NaN spreads through arithmetic, so a stale entry that enters an average upsets the
        // result instead of shifting it a little.
        for (int i = 0; i < MP_TABLE_SIZE; ++i)
            MP_WorkTableA[i] = MP_WorkTableB[i] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(run(name, w, h, src, p.get()), fresh) << name;
    }
}

namespace {
using oktest::abortOnReport;
} // namespace

// The two ways to stop differ in their return code: an abort still returns 0, refused memory
// returns -1. In both cases the destination must hold its earlier picture in full, with no rows
// half done.
TEST_F(Warps, AbortAndRefusedMemoryLeaveTheDestination) {
    const int w = 8, h = 600; // several batches on 4 tasks
    const Image src = oktest::patternImage(w, h, 3);
    const Image before = oktest::patternImage(w, h, 4);
    for (const WarpKernel& k : kAll) {
        auto p = active(k);
        Image in = src, dst = before;
        MP_SetProgressHook(abortOnReport);
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get(), 0), 0) << k.name;
        // The hook and the abort flag have to be cleared before the memory case, or the next call
        // would stop for the wrong reason.
        MP_SetProgressHook(nullptr);
        MP_UI_SetAbort(0);
        EXPECT_EQ(dst, before) << k.name;

        MP_NoiseTestFailMemory(true);
        EXPECT_EQ(cpu(k.name, w, h, in, dst, p.get()), -1) << k.name;
        EXPECT_EQ(dst, before) << k.name;
        MP_NoiseTestFailMemory(false);
    }
}

// One slot at a time is overwritten in an otherwise active record, up to and including the mask
// slot behind the layer, in both panorama modes. No pixels are compared: the test relies on run's
// own checks of the return code and the untouched source.
TEST_F(Warps, DamagedRecordsRunCleanWithFiniteOutput) {
    const int w = 23, h = 17;
    const Image src = oktest::patternImage(w, h, 8);
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -3.0f, -1.0f};
    for (int pano : {0, 1}) {
        MP_UI_SetPanoramaMode(pano);
        for (const WarpKernel& k : kAll)
            for (float v : bad)
                for (int slot = 0; slot <= k.layer + 1; ++slot) {
                    auto p = active(k);
                    for (int e = 0; e < 12; ++e)
                        p->p[slot][e] = v;
                    run(k.name, w, h, src, p.get());
                }
    }
    // A preview scale of 0 and animation counters that are not numbers.
    for (const WarpKernel& k : kAll) {
        // Panorama mode is still 1 from the last pass of the loop above.
        auto p = active(k);
        p->previewscalingfactor = 0.0f;
        p->anim_count = std::numeric_limits<float>::quiet_NaN();
        run(k.name, w, h, src, p.get());
    }
}

// --- threads, heights, buffers, progress --------------------------------------------------------------------

TEST_F(Warps, ThreadCountsHeightsAndInPlaceRunsAgree) {
    const int w = 37, h = 29;
    const Image src = oktest::patternImage(w, h, 12);
    for (const WarpKernel& k : kAll) {
        auto p = active(k);
        // The single task result is the reference, because it has no split between tasks that
        // could affect a pixel.
        colourtest::initEngine(1);
        const Image one = run(k.name, w, h, src, p.get());
        for (int t : {2, 16}) {
            colourtest::initEngine(t);
            EXPECT_EQ(run(k.name, w, h, src, p.get()), one) << k.name << " T=" << t;
        }
        // Calls cpu directly, since run copies its source and gives the kernel a separate output.
        // Equal results mean that no pixel was sampled after it had been overwritten.
        Image inPlace = src;
        ASSERT_EQ(cpu(k.name, w, h, inPlace, inPlace, p.get()), 0);
        EXPECT_EQ(inPlace, one) << k.name << " in place";
    }
    // Every row is written at heights that do not divide into the batches.
    for (auto [height, tasks] : {std::pair{1537, 4}, {3074, 8}, {6145, 16}}) {
        colourtest::initEngine(tasks);
        const Image tall = oktest::patternImage(3, height, 2);
        for (const WarpKernel& k : kAll) {
            auto p = active(k, 0.2f);
            const Image out = run(k.name, 3, height, tall, p.get());
            size_t untouched = 0;
            // A pixel counts as unwritten when its three channels all still hold the fill value; a
            // single channel could match it by chance.
            for (size_t i = 0; i < out.size(); i += 3)
                untouched += out[i] == 0xBEEF && out[i + 1] == 0xBEEF && out[i + 2] == 0xBEEF;
            EXPECT_EQ(untouched, 0u) << k.name << " height " << height;
        }
    }
}

TEST_F(Warps, ProgressFollowsEachKernelsCadence) {
    colourtest::initEngine(4);
    // 5120 rows at 4 * 64 = 256 rows per batch.
    const int w = 4, h = 20 * 4 * 64; // 20 batches
    const Image src = oktest::patternImage(w, h, 1);
    for (const WarpKernel& k : kAll) {
        const std::string n(k.name);
        // The mappings report every 8th batch. WaveDistort reports every 4th, at 0, 4, 8, 12 and
        // 16, which makes 5, and the path kernels report each of the 20.
        size_t expected = 3; // batches 0, 8 and 16
        if (n.find("WaveDistort") != std::string::npos)
            expected = 5;
        else if (n.find("Warp") != std::string::npos || n.find("Blur") != std::string::npos ||
                 n.find("Sharpen") != std::string::npos)
            expected = 20;
        auto p = active(k, 0.1f);
        oktest::ProgressRecorder rec;
        run(k.name, w, h, src, p.get(), 4);
        EXPECT_EQ(rec.calls().size(), expected) << k.name;
    }
    // With 8 tasks a batch takes 512 rows, so 64 rows fit into one batch and each cadence gives a
    // single report, for batch 0.
    colourtest::initEngine(8);
    const Image small = oktest::patternImage(5, 64, 1);
    for (const WarpKernel& k : kAll) {
        auto p = active(k, 0.1f);
        oktest::ProgressRecorder rec;
        run(k.name, 5, 64, small, p.get(), 4);
        EXPECT_EQ(rec.calls().size(), 1u) << k.name;
    }
}

// Compares the runner's output with a direct call over the full image. A runner that cut the image
// into tiles would change the centre and the sampling range of a warp, and the two would differ.
TEST_F(Warps, TheRunnerHandsThemTheWholeImage) {
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    const int w = 50, h = 700;
    const Image src = oktest::patternImage(w, h, 6);
    for (const WarpKernel& k : kAll) {
        EXPECT_TRUE(MP_IsGeometryKernel(k.name)) << k.name;
        auto p = active(k);
        Image in = src, out(src.size());
        // The runner hands the kernels the engine's animation counter, which WaveDistort reads.
        MP_UI_SetAnimCount(2.0f);
        ASSERT_EQ(colourtest::run(k.name, w, h, in.data(), out.data(), p.get()), 0) << k.name;
        // Reset by hand because TearDown leaves this counter alone. The direct call below takes
        // the value from its record instead.
        MP_UI_SetAnimCount(0.0f);
        auto q = active(k);
        q->anim_count = 2.0f;
        EXPECT_EQ(out, run(k.name, w, h, src, q.get())) << k.name;
    }
}

TEST_F(Warps, CatalogueRowsAgreeWithTheKernels) {
    struct Row {
        const char* name;
        int margin; // at s0 = 0.3 and a preview scale of 0.5
        // spline repeats the curve slot of kAll, with -1 for none, and geometry is the layer slot
        // plus one. Moving a kernel's parameters means changing both tables.
        int spline, geometry;
    };
    const Row rows[] = {
        {"MP_calcPixelRotate", 0, -1, 5},      {"MP_calcPixelHorizon", 0, -1, 4},
        {"MP_calcPixelAddFrame", 0, -1, 3},    {"MP_calcPixelPerspective", 0, -1, 5},
        {"MP_calcPixelTwirl", 0, -1, 5},       {"MP_calcPixelMagnet", 0, -1, 5},
        {"MP_calcPixelAirbag", 0, -1, 4},      {"MP_calcPixelWaveDistort", 0, 5, 7},
        {"MP_calcPixelWarp", 75, 3, 5},        {"MP_calcPixelDirBlur", 250, 2, 4},
        {"MP_calcPixelDirSharpen", 250, 2, 4}, {"MP_calcPixelRadialBlur", 30, -1, 3},
    };
    for (const Row& r : rows) {
        // The margin is computed from the record, so the slider and the preview scale must be set
        // before it is asked for. The pure mappings ask for no margin whatever their sliders move.
        auto p = params();
        p->p[0][0] = 0.3f;
        p->previewscalingfactor = 0.5f;
        EXPECT_TRUE(MP_IsGeometryKernel(r.name)) << r.name;
        EXPECT_EQ(MP_IsCPUOnlyKernel(r.name), 0) << r.name;
        EXPECT_EQ(MP_GetKernelMargin(r.name, p.get()), r.margin) << r.name;
        EXPECT_EQ(MP_GetSplineSlot(r.name), r.spline) << r.name;
        EXPECT_EQ(MP_GetGeometrySlot(r.name), r.geometry) << r.name;
    }
}
