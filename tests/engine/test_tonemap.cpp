// Local tone mapping: the luminance plane, radius and loop step, the ten kernels run by name through the
// kernel runner, their curves, and the faults of border pixels, stale tables, panorama wrap, bad input
// and aborts.
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/filters/tone/mp_tonemap.h"
#include "engine/filters/tone/mp_tonemap_curves.h"
#include "engine/mp_kernels.h"
#include "engine/mp_layer.h"
#include "engine/mp_progress.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using oktest::kNaN;
constexpr uint16_t kSentinel = 0xBEEF;
constexpr float k = MP_INV65535;

const char* const kAllKernels[] = {
    "MP_calcPixelTMmeanlog",   "MP_calcPixelTMmeandiff",     "MP_calcPixelTMmeanlin",
    "MP_calcPixelTMmeanexp",   "MP_calcPixelTMfattal",       "MP_calcPixelTMgradlum",
    "MP_calcPixelTMconstgradlum", "MP_calcPixelTMsigmoid",   "MP_calcPixelTMlummeangrad",
    "MP_calcPixelTMintense",
};

void setTasks(int tasks) {
    testing::internal::CaptureStdout();
    MP_UI_Init("", tasks);
    testing::internal::GetCapturedStdout();
    MP_UI_SetTimingLog(0);
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
}

// The operator's controls; defaults are those of "Tonemapping Mittelwert".
struct Controls {
    float radius = 0.5f;
    float strength = 0.701f;
    float compression = 0.25f;
    float macro = 0.5f;
    float micro = 0.0f;
    float mask = 1.0f; // the mask curve's constant value
    float method = 0.0f;
    float opacity = 100.0f;
    int loopstep = 1;
};

std::unique_ptr<Params> tmParams(const Controls& c = Controls()) {
    auto p = std::make_unique<Params>();
    std::memset(p.get(), 0, sizeof(Params));
    p->loopstep = c.loopstep;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = MP_UI_GetKernelExp();
    p->p[0][0] = c.radius;
    p->p[1][0] = c.strength;
    p->p[2][0] = c.compression;
    p->p[3][0] = c.macro;
    p->p[4][0] = c.micro;
    for (int i = 0; i < 6; ++i) {
        p->p[5][2 * i] = 0.2f * static_cast<float>(i);
        p->p[5][2 * i + 1] = c.mask;
    }
    p->p[6][0] = c.method;
    p->p[6][1] = c.opacity;
    return p;
}

int run(const char* name, int w, int h, uint16_t* src, uint16_t* dst, Params* p, int progressStep = -1) {
    return OpenCLManager::instance()->executeKernel(name, w, h, src, dst, 6, 6, p, progressStep, 0.0f, 1.0f);
}

// Runs on a copy of the source into a new image.
std::vector<uint16_t> runCopy(const char* name, int w, int h, const std::vector<uint16_t>& src,
                              const Controls& c, int* result = nullptr) {
    std::vector<uint16_t> in = src;
    std::vector<uint16_t> out(src.size(), kSentinel);
    auto p = tmParams(c);
    const int r = run(name, w, h, in.data(), out.data(), p.get());
    if (result)
        *result = r;
    EXPECT_EQ(in, src) << name << " wrote into its source";
    return out;
}

std::vector<uint16_t> uniformImage(int w, int h, uint16_t v) {
    return std::vector<uint16_t>(size_t(w) * h * 3, v);
}

// A source value as the kernels pass it through unchanged: trunc(v * k * 65535).
uint16_t throughFloat(uint16_t v) { return static_cast<uint16_t>((v * k) * 65535.0f); }

class ProgressAction {
public:
    explicit ProgressAction(void (*fn)(int, float)) : previous_(MP_SetProgressHook(fn)) {}
    ~ProgressAction() { MP_SetProgressHook(previous_); }

private:
    MP_ProgressHook previous_;
};

class ToneMap : public ::testing::Test {
protected:
    void SetUp() override { setTasks(4); }
    void TearDown() override {
        MP_UI_SetAbort(0);
        MP_UI_SetPanoramaMode(0);
        MP_TestFailToneMapScratch(false);
        MP_TestFailGeometryAllocation(false);
    }
};

// --- luminance plane and radius
// -----------------------------------------------------------------------------

TEST_F(ToneMap, LuminancePlaneIsTheFixedPointWeightedSum) {
    const uint16_t pixels[][3] = {{0, 0, 0},         {65535, 65535, 65535}, {65535, 0, 0}, {0, 65535, 0},
                                  {0, 0, 65535},     {1, 2, 3},             {12345, 54321, 999},
                                  {40000, 20000, 60000}};
    const int n = static_cast<int>(std::size(pixels));
    std::vector<uint16_t> src;
    for (const auto& px : pixels)
        src.insert(src.end(), px, px + 3);
    const float weightSets[][3] = {{0.2125f, 0.7154f, 0.0721f}, {0.3333f, 0.3334f, 0.3333f}};
    for (const auto& wts : weightSets) {
        Params p{};
        p.lumr = wts[0];
        p.lumg = wts[1];
        p.lumb = wts[2];
        std::vector<uint16_t> plane(n, kSentinel);
        ASSERT_TRUE(MP_RunLumPlane(n, 1, src.data(), plane.data(), &p));
        const int wr = static_cast<int>(wts[0] * 16384), wg = static_cast<int>(wts[1] * 16384),
                  wb = static_cast<int>(wts[2] * 16384);
        for (int i = 0; i < n; ++i) {
            const int R = pixels[i][0], G = pixels[i][1], B = pixels[i][2];
            EXPECT_EQ(plane[i], (wb * B + wg * G + wr * R) >> 14) << "pixel " << i << " weights " << wts[0];
        }
    }
    // White with the engine's default weights.
    Params p{};
    MP_UI_GetLuminanceWeights(&p.lumr, &p.lumg, &p.lumb);
    const uint16_t white[3] = {65535, 65535, 65535};
    uint16_t value = 0;
    ASSERT_TRUE(MP_RunLumPlane(1, 1, white, &value, &p));
    EXPECT_EQ(value, 65527);
}

// Weights of 0..1 take a narrower sum than weights beyond that range; both must give the clamped value of
// the wide sum, including at the edge where the narrow one is taken (three full weights on white) and just
// past it, where a narrow sum would wrap.
TEST_F(ToneMap, LuminancePlaneClampsForEveryWeightRange) {
    const uint16_t pixels[][3] = {{0, 0, 0},     {65535, 65535, 65535}, {65535, 0, 0},         {0, 65535, 0},
                                  {0, 0, 65535}, {12345, 54321, 999},   {40000, 20000, 60000}, {1, 65535, 2}};
    const int n = static_cast<int>(std::size(pixels));
    std::vector<uint16_t> src;
    for (const auto& px : pixels)
        src.insert(src.end(), px, px + 3);
    const float weightSets[][3] = {
        {1.0f, 1.0f, 1.0f},   {1.0001f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f},   {2.0f, 2.0f, 2.0f},
        {-0.5f, 1.5f, 0.2f},  {0.3f, -0.1f, 0.8f},   {50.0f, 40.0f, 70.0f}, {-3.0f, -2.0f, -1.0f},
        {1e30f, 0.5f, 0.5f},  {1.5f, 1.5f, 1.5f},    {4.0f, 0.01f, 0.0f},
    };
    for (const auto& wts : weightSets) {
        Params p{};
        p.lumr = wts[0];
        p.lumg = wts[1];
        p.lumb = wts[2];
        std::vector<uint16_t> plane(n, kSentinel);
        ASSERT_TRUE(MP_RunLumPlane(n, 1, src.data(), plane.data(), &p));
        const int64_t wr = MP_LumWeight14(wts[0]), wg = MP_LumWeight14(wts[1]), wb = MP_LumWeight14(wts[2]);
        for (int i = 0; i < n; ++i) {
            const int64_t s = (wb * pixels[i][2] + wg * pixels[i][1] + wr * pixels[i][0]) >> 14;
            const int64_t want = s < 0 ? 0 : (s > 65535 ? 65535 : s);
            EXPECT_EQ(plane[i], want) << "pixel " << i << " weights " << wts[0] << " " << wts[1] << " " << wts[2];
        }
    }
}

TEST_F(ToneMap, RadiusAndLoopStepRule) {
    const struct {
        float slider, multiplier;
        int loopstep;
        int radius, step;
    } cases[] = {
        {0.5f, 17.5f, 1, 240, 15}, // 250: step 1 + 250 / 17, radius down to a multiple of it
        {0.2f, 14.0f, 1, 96, 8},   // 100: step 8, 96
        {0.0f, 14.0f, 2, 1, 2},    // 0 is raised to 1, the step stays the loop step
        {-1.0f, 14.0f, 1, 1, 1},   // a negative slider is radius 0, not a negative step
        {3.0f, 14.0f, 1, 468, 36}, // 1500 is held at 500 before the step rule
        {kNaN, 14.0f, 1, 1, 1},
        {0.2f, 14.0f, 0, 96, 8},  // a loop step of 0 counts as 1
        {0.2f, 0.0f, 1, 1, 101},  // a divisor below 1 counts as 1
    };
    for (const auto& c : cases) {
        Params p{};
        p.loopstep = c.loopstep;
        p.previewscalingfactor = 1.0f;
        p.unit_kernel_multiplier = 1.0f;
        p.cpu_loopstep_mulitplier = c.multiplier;
        const MP_RadiusStep rs = MP_calcLoopstep(c.slider, 500.0f, &p);
        EXPECT_EQ(rs.radius, c.radius) << c.slider << " " << c.multiplier;
        EXPECT_EQ(rs.step, c.step) << c.slider << " " << c.multiplier;
    }
}

// The window against a plain enumeration of the lattice: rows -r, -r + step, ... and columns -h, -h + step,
// ... inside the image; in panorama mode every column offset wraps and a clipped first row starts at -y.
TEST_F(ToneMap, NeighbourhoodWindowVisitsTheLatticeInsideTheImage) {
    const struct {
        int width, height, radius, step;
        bool panorama;
    } cases[] = {{9, 7, 4, 1, false}, {9, 7, 5, 2, false}, {11, 6, 6, 3, false},
                 {4, 7, 5, 2, true},  {3, 5, 9, 4, true},  {12, 9, 1, 3, false}};
    for (const auto& c : cases) {
        auto p = tmParams();
        // The disc of the margin rule has this radius too.
        p->p[0][0] = (static_cast<float>(c.radius) + 0.5f) / 500.0f;
        p->unit_kernel_multiplier = 1.0f;
        MP_Neighbourhood nb;
        ASSERT_EQ(nb.prepare(c.width, c.height, c.radius, c.step, c.panorama, p.get()), 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                std::vector<std::array<int, 4>> seen, expected;
                nb.visit(x, y, [&](int ky, int kx, int sy, int sx) { seen.push_back({ky, kx, sy, sx}); });
                const int kyFirst = c.panorama && y - c.radius < 0 ? -y : -c.radius;
                for (int ky = kyFirst; ky <= c.radius; ky += c.step) {
                    if (y + ky < 0 || y + ky >= c.height)
                        continue;
                    const int h = std::min<int>(p->lx[500 + ky], 500);
                    for (int kx = -h; kx <= h; kx += c.step) {
                        if (c.panorama)
                            expected.push_back({ky, kx, y + ky, ((x + kx) % c.width + c.width) % c.width});
                        else if (x + kx >= 0 && x + kx < c.width)
                            expected.push_back({ky, kx, y + ky, x + kx});
                    }
                }
                ASSERT_EQ(seen, expected) << "case " << c.width << "x" << c.height << " r " << c.radius
                                          << " step " << c.step << " pixel " << x << ", " << y;
            }
    }
}

// --- curves ---------------------------------------------------------------------------------------------

TEST_F(ToneMap, CurvesAtTheirEdgeCases) {
    const MP_RGB c = {0.4f, 0.3f, 0.2f};
    const float s = 0.7f;
    auto same = [](const MP_RGB& a, const MP_RGB& b, float tol) {
        return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
    };
    // Fattal in a black neighbourhood darkens by the strength.
    EXPECT_TRUE(same(MP_TMcurveFattal(c, 0.3f, 0.0f, 0.2f, s), MP_TMscale(c, 1.0f - s), 1e-7f));
    // Mittelwert-Exponent in a black neighbourhood has gain 1.
    EXPECT_TRUE(same(MP_TMcurveMeanexp(c, 0.3f, 0.0f, 0.0f, s), c, 0.0f));
    // Intensity at lum0 = 0: q = 0 and a finite result.
    const MP_RGB intense = MP_TMcurveIntense(c, 0.0f, 0.5f, 0.1f, s);
    EXPECT_TRUE(std::isfinite(intense.r) && std::isfinite(intense.g) && std::isfinite(intense.b));
    EXPECT_TRUE(same(intense, {0.0f, 0.0f, 0.0f}, 0.0f));
    // Konstanter Gradient in a flat area.
    const float mean = 0.35f;
    EXPECT_TRUE(same(MP_TMcurveConstgradlum(c, 0.3f, mean, 0.0f, s),
                     MP_TMscale(c, (1.0f - s) + s * 0.75f / (mean + 0.01f)), 1e-6f));
    // Mittelwert-Gradient with a signed spread of exactly 0: t = 1 / (mean + 0.01).
    EXPECT_TRUE(same(MP_TMcurveLummeangrad(c, 0.3f, mean, 0.0f, s),
                     MP_TMscale(c, s * (1.0f / (mean + 0.01f)) + (1.0f - s)), 1e-6f));
    // Sigmoid at lum0 = 0.5 (index 32767) with spread 0 scales its colour term by about 0.7534; a positive
    // spread brightens further.
    const MP_RGB sig = MP_TMcurveSigmoid(c, 0.5f, 0.0f, 0.0f, 1.0f);
    const float term = (c.r / MP_TMcolorLength(c) + c.r) * 0.5f;
    EXPECT_NEAR(sig.r / term, 0.7534f, 1e-3f);
    EXPECT_GT(MP_TMcurveSigmoid(c, 0.5f, 0.0f, 0.05f, 1.0f).r, sig.r);
    // Surreal with its own colour as the mean colour and mean = lum0 keeps the hue.
    const MP_RGB sur = MP_TMcurveMeandiff(c, 0.3f, 0.3f, c, 1.0f);
    EXPECT_NEAR(sur.r / sur.b, c.r / c.b, 1e-5f);
}

TEST_F(ToneMap, MittelwertGain) {
    // Strength 0: s = 0.001, and the gain stays close to 1 for every neighbourhood mean: 0.9935 for a
    // white neighbourhood, 1.0042 for mean index 1, whose logarithm (2.2e-5) lies below the 0.001 of index 0.
    float lo = 2.0f, hi = 0.0f;
    for (int i = 0; i < MP_TABLE_SIZE; ++i) {
        const float g = MP_TMmeanlogGain(0.001f, i);
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    EXPECT_NEAR(lo, 0.9935f, 1e-4f);
    EXPECT_NEAR(hi, 1.0042f, 1e-4f);
    EXPECT_EQ(hi, MP_TMmeanlogGain(0.001f, 1));
    EXPECT_NEAR(MP_TMmeanlogGain(0.001f, 0), 1.00036f, 1e-5f);
    // Strength 1: about 1 / log2(1 + mean).
    const struct {
        int meanIndex;
        float gain, tol;
    } cases[] = {{32767, 1.7095f, 2e-3f}, {1000, 45.77f, 0.05f}, {0, 1000.0f, 0.05f}, {65535, 1.0f, 1e-3f}};
    for (const auto& c : cases)
        EXPECT_NEAR(MP_TMmeanlogGain(1.001f, c.meanIndex), c.gain, c.tol) << c.meanIndex;
}

// A uniform grey image: every sample has the pixel's own luminance, so the result follows from the light
// compression, the operator's curve and the detail mix alone. This ties each kernel to its strength value,
// curve and damping, for every pixel including the borders.
TEST_F(ToneMap, UniformImageFollowsEachOperatorsCurve) {
    struct Case {
        const char* name;
        Controls controls;
        float damping;
        bool surrealStrength;
        MP_RGB (*curve)(const MP_RGB&, float, float, float, float);
    };
    auto ctl = [](float strength, float macro, float micro) {
        Controls c;
        c.radius = 0.02f;
        c.strength = strength;
        c.macro = macro;
        c.micro = micro;
        return c;
    };
    const Case cases[] = {
        {"MP_calcPixelTMmeanlog", ctl(0.701f, 0.5f, 0.0f), 0.8f, false, nullptr},
        {"MP_calcPixelTMmeandiff", ctl(0.701f, 0.6f, 0.1f), 0.8f, true, nullptr},
        {"MP_calcPixelTMmeanlin", ctl(0.701f, 0.25f, 0.0f), 0.8f, false, MP_TMcurveMeanlin},
        {"MP_calcPixelTMmeanexp", ctl(0.701f, 0.5f, 0.0f), 0.8f, false, MP_TMcurveMeanexp},
        {"MP_calcPixelTMfattal", ctl(0.65f, 0.5f, 0.0f), 0.9f, false, MP_TMcurveFattal},
        {"MP_calcPixelTMgradlum", ctl(0.601f, 0.5f, 0.0f), 0.8f, false, MP_TMcurveGradlum},
        {"MP_calcPixelTMconstgradlum", ctl(0.601f, 0.5f, 0.0f), 0.8f, false, MP_TMcurveConstgradlum},
        {"MP_calcPixelTMsigmoid", ctl(0.701f, 0.4f, 0.0f), 0.8f, false, MP_TMcurveSigmoid},
        {"MP_calcPixelTMlummeangrad", ctl(0.401f, 0.5f, 0.0f), 0.8f, false, MP_TMcurveLummeangrad},
        {"MP_calcPixelTMintense", ctl(0.5f, 0.5f, 0.0f), 0.9f, false, MP_TMcurveIntense},
    };
    // Weights whose 14-bit forms sum to exactly 16384, so the plane holds the grey value itself; greys
    // whose float luminance indexes the same value, one dark and one bright enough for light compression.
    const float lw[3] = {0.25f, 0.5f, 0.25f};
    auto luminance = [&](float c) { return c * lw[1] + c * lw[0] + c * lw[2]; };
    std::vector<uint16_t> greys;
    for (int start : {20000, 56000}) {
        int v = start;
        while (MP_TableIndex(luminance(v * k) * 65535.0f) != v)
            ++v;
        greys.push_back(static_cast<uint16_t>(v));
    }
    const int w = 23, h = 17;
    for (const Case& cs : cases) {
        for (uint16_t v : greys) {
            std::vector<uint16_t> src = uniformImage(w, h, v);
            std::vector<uint16_t> dst(src.size(), kSentinel);
            auto p = tmParams(cs.controls);
            p->lumr = lw[0];
            p->lumg = lw[1];
            p->lumb = lw[2];
            ASSERT_EQ(run(cs.name, w, h, src.data(), dst.data(), p.get()), 0);

            const float c = v * k;
            const float lum0 = luminance(c);
            const float mean = static_cast<float>(v) * k;
            const float s1 = cs.controls.strength;
            const float s = cs.surrealStrength ? s1 * 0.99f + 0.01f : s1 + 0.001f;
            const MP_RGB c0 = {c, c, c};
            const MP_RGB c0b = MP_calcTMtonecompression(c0, lum0, cs.controls.compression, MP_PowerTable);
            MP_RGB ce;
            if (std::string(cs.name) == "MP_calcPixelTMmeanlog")
                ce = MP_TMscale(c0b, MP_TMmeanlogGain(s, v));
            else if (cs.surrealStrength)
                ce = MP_TMcurveMeandiff(c0b, lum0, mean, c0, s);
            else
                ce = cs.curve(c0b, lum0, mean, 0.0f, s);
            const MP_RGB mixed = MP_calcTMdampdetdark(c0b, ce, {lw[0], lw[1], lw[2]}, cs.damping, 0.0f,
                                                      cs.controls.macro, cs.controls.micro, lum0);
            const int expect = static_cast<int>(MP_Clamp01(mixed.r) * 65535.0f);
            ASSERT_NE(expect, throughFloat(v)) << cs.name << ": the case must change the grey";
            for (size_t i = 0; i < dst.size(); ++i)
                ASSERT_NEAR(dst[i], expect, 2) << cs.name << " grey " << v << " pixel " << i / 3;
        }
    }
}

// --- Mittelwert on images
// -----------------------------------------------------------------------------------

TEST_F(ToneMap, MittelwertLimits) {
    const int w = 61, h = 47;
    const auto noisy = oktest::patternImage(w, h, 11);

    // A mask curve 0 everywhere returns the source through the float conversion.
    Controls zeroMask;
    zeroMask.mask = 0.0f;
    auto out = runCopy("MP_calcPixelTMmeanlog", w, h, noisy, zeroMask);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], throughFloat(noisy[i])) << i;

    // Strength, macro detail and light compression at 0 change no value by more than 1 % (plus 1 unit).
    Controls gentle;
    gentle.strength = 0.0f;
    gentle.macro = 0.0f;
    gentle.compression = 0.0f;
    gentle.radius = 0.1f;
    out = runCopy("MP_calcPixelTMmeanlog", w, h, noisy, gentle);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], noisy[i], noisy[i] * 0.01 + 1.0) << i;

    // A uniform image stays uniform, borders included.
    const auto flat = uniformImage(w, h, 23456);
    out = runCopy("MP_calcPixelTMmeanlog", w, h, flat, Controls());
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_LE(*hi - *lo, 1);
    EXPECT_NE(*lo, 23456) << "the default operator changes a mid grey";
}

TEST_F(ToneMap, EdgesBarelyBleed) {
    const int w = 200, h = 100;
    std::vector<uint16_t> step(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                step[(size_t(y) * w + x) * 3 + c] = x < w / 2 ? 8000 : 50000;
    Controls c;
    c.radius = 0.1f;
    const auto out = runCopy("MP_calcPixelTMmeanlog", w, h, step, c);
    auto at = [&](int x, int y) { return static_cast<double>(out[(size_t(y) * w + x) * 3 + 1]); };
    for (int y : {0, 50, h - 1}) {
        EXPECT_LT(std::fabs(at(99, y) - at(59, y)), 0.01 * at(59, y)) << "row " << y;
        EXPECT_LT(std::fabs(at(100, y) - at(140, y)), 0.01 * at(140, y)) << "row " << y;
    }
}

TEST_F(ToneMap, LocalMasksAndOpacityUseTheFinishingStep) {
    const int w = 41, h = 31;
    const auto noisy = oktest::patternImage(w, h, 5);
    const auto plain = runCopy("MP_calcPixelTMmeanlog", w, h, noisy, Controls());

    // An additive mask in the middle: the corners keep the source, the centre gets the full effect.
    auto p = tmParams();
    const float mask[8] = {1.0f, 0.25f, 0.25f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f};
    std::memcpy(p->p[MP_TM_GEOMETRY_SLOT], mask, sizeof mask);
    std::vector<uint16_t> in = noisy, out(noisy.size(), kSentinel);
    ASSERT_EQ(run("MP_calcPixelTMmeanlog", w, h, in.data(), out.data(), p.get()), 0);
    // Every pixel is the source mixed with the unmasked result by its mask weight; outside the mask the
    // source stands as it is.
    int outside = 0, inside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float gw = MP_calcGeometryMethodOpacity(x, y, w, h, MP_TM_GEOMETRY_SLOT, p.get());
            (gw > 0.0f ? inside : outside)++;
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * w + x) * 3 + c;
                if (gw <= 0.0f) {
                    ASSERT_EQ(out[i], noisy[i]) << x << " " << y;
                } else {
                    const float mix = (1.0f - gw) * noisy[i] + gw * plain[i];
                    ASSERT_NEAR(out[i], mix, 2.0f) << x << " " << y << " weight " << gw;
                }
            }
        }
    EXPECT_GT(outside, 0);
    EXPECT_GT(inside, 0);
    EXPECT_NE(plain, noisy);

    // Opacity 0 returns the source through the float conversion, for every operator.
    Controls none;
    none.opacity = 0.0f;
    none.radius = 0.05f;
    for (const char* name : kAllKernels) {
        const auto o = runCopy(name, w, h, noisy, none);
        for (size_t i = 0; i < o.size(); ++i)
            ASSERT_EQ(o[i], throughFloat(noisy[i])) << name << " " << i;
    }
}

// --- every kernel by name
// -----------------------------------------------------------------------------------

TEST_F(ToneMap, InPlaceEqualsSeparateBuffers) {
    const int w = 40, h = 30;
    const auto noisy = oktest::patternImage(w, h, 7);
    Controls c;
    c.radius = 0.05f;
    for (const char* name : kAllKernels) {
        int result = -9;
        const auto separate = runCopy(name, w, h, noisy, c, &result);
        ASSERT_EQ(result, 0) << name;
        std::vector<uint16_t> image = noisy;
        auto p = tmParams(c);
        ASSERT_EQ(run(name, w, h, image.data(), image.data(), p.get()), 0) << name;
        EXPECT_EQ(image, separate) << name;
        EXPECT_NE(separate, noisy) << name << " changed nothing";
    }
}

TEST_F(ToneMap, ThreadCountDoesNotChangeTheResult) {
    const int w = 257, h = 131;
    const auto noisy = oktest::patternImage(w, h, 3);
    for (const char* name : {"MP_calcPixelTMmeanlog", "MP_calcPixelTMmeanlin", "MP_calcPixelTMmeandiff"}) {
        std::vector<std::vector<uint16_t>> results;
        for (int tasks : {1, 2, 16}) {
            setTasks(tasks);
            results.push_back(runCopy(name, w, h, noisy, Controls()));
        }
        EXPECT_EQ(results[0], results[1]) << name;
        EXPECT_EQ(results[0], results[2]) << name;
    }
}

TEST_F(ToneMap, EveryRowIsWritten) {
    const struct {
        int height, tasks;
    } cases[] = {{1537, 4}, {3074, 8}, {6145, 16}};
    const int w = 8;
    Controls c;
    c.radius = 0.01f;
    for (const auto& cs : cases) {
        setTasks(cs.tasks);
        const auto src = oktest::patternImage(w, cs.height, 9);
        for (const char* name : {"MP_calcPixelTMmeanlog", "MP_calcPixelTMmeandiff"}) {
            const auto out = runCopy(name, w, cs.height, src, c);
            // A written channel can equal the sentinel only by chance; a whole pixel cannot here.
            for (int y = 0; y < cs.height; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint16_t* px = &out[(size_t(y) * w + x) * 3];
                    ASSERT_FALSE(px[0] == kSentinel && px[1] == kSentinel && px[2] == kSentinel)
                        << name << " height " << cs.height << " T " << cs.tasks << " row " << y;
                }
        }
    }
}

// A border pixel whose window holds no sample (radius 1 with loop step 3) counts itself as its only
// neighbour: a uniform image stays uniform there too.
TEST_F(ToneMap, PixelsWithoutSamplesStayFinite) {
    const int w = 13, h = 9;
    const auto flat = uniformImage(w, h, 30000);
    Controls c;
    c.radius = 0.0f;
    c.loopstep = 3;
    for (const char* name : kAllKernels) {
        const auto out = runCopy(name, w, h, flat, c);
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        EXPECT_LE(*hi - *lo, 1) << name;
    }
}

TEST_F(ToneMap, ResultDoesNotDependOnEarlierRuns) {
    const int w = 60, h = 40;
    const auto noisy = oktest::patternImage(w, h, 13);
    for (const char* name : {"MP_calcPixelTMmeanlog", "MP_calcPixelTMmeandiff", "MP_calcPixelTMfattal"})
        for (float radius : {0.1f, 0.5f})
            for (int loopstep : {1, 3}) {
                Controls c;
                c.radius = radius;
                c.loopstep = loopstep;
                // Fresh tables, as at program start.
                std::fill(MP_SpatialWeights, MP_SpatialWeights + MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE,
                          0.0f);
                const auto fresh = runCopy(name, w, h, noisy, c);
                // The weight table full of NaN and a kernel shape left wide by an earlier record.
                std::fill(MP_SpatialWeights, MP_SpatialWeights + MP_WEIGHT_TABLE_SIZE * MP_WEIGHT_TABLE_SIZE,
                          kNaN);
                std::vector<uint16_t> in = noisy, out(noisy.size(), kSentinel);
                auto p = tmParams(c);
                std::fill(std::begin(p->lx), std::end(p->lx), int16_t(499));
                ASSERT_EQ(run(name, w, h, in.data(), out.data(), p.get()), 0);
                EXPECT_EQ(out, fresh) << name << " radius " << radius << " loopstep " << loopstep;
                // Straight to the dispatcher with the runner's header but a shape table that is wrong in
                // every row: the kernel builds its own.
                std::fill(std::begin(p->lx), std::end(p->lx), int16_t(499));
                std::fill(out.begin(), out.end(), kSentinel);
                ASSERT_EQ(MP_RunKernelOnCPU(name, w, h, in.data(), out.data(), 6, 6, p.get(), -1, 0.0f, 1.0f),
                          0);
                EXPECT_EQ(out, fresh)
                    << name << " radius " << radius << " loopstep " << loopstep << " (direct)";
            }
}

TEST_F(ToneMap, PanoramaWrapsTrulyAroundNarrowImages) {
    const int w = 5, h = 9;
    const auto narrow = oktest::patternImage(w, h, 17);
    std::vector<uint16_t> tiled(size_t(3 * w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            for (int c = 0; c < 3; ++c)
                tiled[(size_t(y) * 3 * w + x) * 3 + c] = narrow[(size_t(y) * w + x % w) * 3 + c];
    Controls c;
    c.radius = 1.0f; // half-widths far beyond the width
    MP_UI_SetPanoramaMode(1);
    for (const char* name : {"MP_calcPixelTMmeanlog", "MP_calcPixelTMmeandiff"}) {
        const auto one = runCopy(name, w, h, narrow, c);
        const auto three = runCopy(name, 3 * w, h, tiled, c);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(one[(size_t(y) * w + x) * 3 + ch], three[(size_t(y) * 3 * w + w + x) * 3 + ch])
                        << name << " x " << x << " y " << y;
    }
}

// --- bad input and failures
// ---------------------------------------------------------------------------------

TEST_F(ToneMap, OutOfRangeValuesRunToCompletion) {
    const int w = 16, h = 12;
    const auto noisy = oktest::patternImage(w, h, 21);
    struct Case {
        const char* what;
        float lum[3];
        float radius;
        bool nanSliders;
    };
    const Case cases[] = {
        {"weights 1, 1, -1", {1.0f, 1.0f, -1.0f}, 0.5f, false},
        {"weights 0.6 each", {0.6f, 0.6f, 0.6f}, 0.5f, false},
        {"radius -1", {0.3333f, 0.3334f, 0.3333f}, -1.0f, false},
        {"radius 3", {0.3333f, 0.3334f, 0.3333f}, 3.0f, false},
        {"NaN sliders", {0.3333f, 0.3334f, 0.3333f}, 0.5f, true},
    };
    for (const Case& cs : cases)
        for (const char* name : kAllKernels) {
            Controls c;
            c.radius = cs.radius;
            auto p = tmParams(c);
            p->lumr = cs.lum[0];
            p->lumg = cs.lum[1];
            p->lumb = cs.lum[2];
            if (cs.nanSliders)
                for (int s = 0; s < 5; ++s)
                    p->p[s][0] = kNaN;
            std::vector<uint16_t> in = noisy, out(noisy.size(), kSentinel);
            EXPECT_EQ(run(name, w, h, in.data(), out.data(), p.get()), 0) << name << ": " << cs.what;
        }

    // NaN sliders act as sliders at 0.
    auto p = tmParams();
    for (int s = 0; s < 5; ++s)
        p->p[s][0] = kNaN;
    std::vector<uint16_t> in = noisy, nanOut(noisy.size());
    ASSERT_EQ(run("MP_calcPixelTMmeanlog", w, h, in.data(), nanOut.data(), p.get()), 0);
    Controls zero;
    zero.radius = zero.strength = zero.compression = zero.macro = zero.micro = 0.0f;
    EXPECT_EQ(nanOut, runCopy("MP_calcPixelTMmeanlog", w, h, noisy, zero));
}

TEST_F(ToneMap, MissingMemoryLeavesTheDestinationUntouched) {
    const int w = 16, h = 12;
    const auto noisy = oktest::patternImage(w, h, 23);
    for (int which = 0; which < 2; ++which) {
        MP_TestFailToneMapScratch(which == 0);
        MP_TestFailGeometryAllocation(which == 1);
        for (const char* name : kAllKernels) {
            MP_FreeGeometryBuffers(); // the next preparation must allocate
            std::vector<uint16_t> in = noisy, out(noisy.size(), kSentinel);
            auto p = tmParams();
            EXPECT_EQ(run(name, w, h, in.data(), out.data(), p.get()), -1) << name << " case " << which;
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kSentinel; }))
                << name;
        }
    }
}

TEST_F(ToneMap, SurrealAbortedAfterItsFirstBatchLeavesTheDestination) {
    setTasks(2);
    const int w = 8, h = 300; // two batches of rows
    const auto noisy = oktest::patternImage(w, h, 29);
    ProgressAction abortOnFirstReport([](int, float) { MP_UI_SetAbort(1); });
    for (bool inPlace : {false, true}) {
        MP_UI_SetAbort(0);
        std::vector<uint16_t> in = noisy, out(noisy.size(), kSentinel);
        uint16_t* dst = inPlace ? in.data() : out.data();
        const std::vector<uint16_t> before(dst, dst + noisy.size());
        auto p = tmParams();
        ASSERT_EQ(run("MP_calcPixelTMmeandiff", w, h, in.data(), dst, p.get(), 0), 0);
        EXPECT_EQ(MP_UI_GetAbort(), 1) << "the hook was called";
        EXPECT_TRUE(std::equal(before.begin(), before.end(), dst)) << (inPlace ? "in place" : "separate");
    }
}

} // namespace
