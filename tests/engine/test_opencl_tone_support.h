// Shared fixture of the device-twin comparisons: the gradient-plus-noise image, a record with the
// engine's luminance weights, slot setters, the layered and masked paths, one forced run through the
// runner and the difference of two results. Each kernel family adds its rows to the tolerance table in
// its own file; the common checks run over all rows.
#pragma once

#include "test_opencl_support.h"

#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_support.h"
#include "support/photo_like_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>

namespace oktest::ocl::tone {

using namespace oktest::ocl;
using oktest::photoLikeImage;

inline constexpr int kW = 257; // odd width: the second pass of the CPU row split has width 1
inline constexpr int kH = 131;

// Gradients that differ per channel, plus noise, kept between about 1 % and 75 % so that no tone gain used
// here drives a channel above 1 (where the CPU clips before the layer step and the device does not).
inline std::vector<uint16_t> gradientNoiseImage(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    uint32_t s = 12345u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                s = s * 1664525u + 1013904223u;
                const double fx = static_cast<double>(x) / (w - 1), fy = static_cast<double>(y) / (h - 1);
                const double base = k == 0   ? 0.7 * fx + 0.05 * fy
                                    : k == 1 ? 0.6 * fy + 0.1 * fx
                                             : 0.35 * (fx + fy);
                const double noise = (static_cast<double>(s >> 16) / 65535.0 - 0.5) * 0.04;
                const double v = std::clamp(0.01 + base + noise, 0.0, 0.76);
                img[(static_cast<size_t>(y) * w + x) * 3 + k] = static_cast<uint16_t>(v * 65535.0);
            }
    return img;
}

// A record with the engine's luminance weights, loop step 1, preview scale 1 and 100 % opacity everywhere.
inline std::unique_ptr<Params> baseParams() {
    auto p = zeroParams();
    p->loopstep = 1;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = 1.0f;
    p->kernel_exponent = MP_UI_GetKernelExp();
    for (auto& slot : p->p)
        slot[1] = 100.0f;
    return p;
}

inline void curve(Params* p, int slot, std::initializer_list<float> ys) {
    int i = 0;
    for (float y : ys) {
        p->p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p->p[slot][2 * i + 1] = y;
        ++i;
    }
}

inline void colour(Params* p, int slot, float r, float g, float b) {
    p->p[slot][2] = r;
    p->p[slot][3] = g;
    p->p[slot][4] = b;
}

// Layer method 3 (multiply) at 60 %.
inline void layered(Params* p, int layerSlot) {
    p->p[layerSlot][0] = 3.0f;
    p->p[layerSlot][1] = 60.0f;
}

// Layer method 3 at 60 % and one additive soft mask around the image centre.
inline void fullPath(Params* p, int layerSlot, int geometrySlot) {
    layered(p, layerSlot);
    float* g = p->p[geometrySlot];
    std::fill(g, g + MP_MAX_PARAMETERSETS, 0.0f);
    g[0] = 1.0f;  // additive
    g[1] = 0.35f; // half width
    g[2] = 0.4f;  // half height
    g[3] = 0.5f;  // soft edge
    g[4] = 0.5f;  // ellipse
    g[5] = 0.9f;  // intensity
    g[6] = 0.45f;
    g[7] = 0.55f;
}

// The three paths every twin is compared on: plain, through layer method 3 at 60 %, and through that layer
// plus one additive mask.
enum Path { Plain, Layered, Masked };
constexpr Path kPaths[] = {Plain, Layered, Masked};

inline void applyPath(Params* p, Path path, int layerSlot, int geometrySlot) {
    if (path == Layered)
        layered(p, layerSlot);
    if (path == Masked)
        fullPath(p, layerSlot, geometrySlot);
}

inline const char* pathLabel(Path path) {
    return path == Layered ? " / layer 3 at 60 %" : path == Masked ? " / layer 3 at 60 % and a mask" : "";
}

// The neighbour steps of a picture: the largest and the mean absolute difference of one channel between
// horizontal (x) and vertical (y) neighbours, over the three channels, in 16-bit units. A sample that one road
// takes a fraction a of a pixel away from the other's (bilinear between the four pixels around it) differs by at
// most a times the step between those pixels, so a position difference of (ax, ay) pixels moves a value by at most
// ax x maxX + ay x maxY.
struct NeighbourSteps {
    int maxX = 0, maxY = 0;
    double meanX = 0.0, meanY = 0.0;
};
inline NeighbourSteps neighbourSteps(int w, int h, const std::vector<uint16_t>& rgb) {
    NeighbourSteps s;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = rgb[(static_cast<size_t>(y) * w + x) * 3 + k];
                if (x + 1 < w) {
                    const int d = std::abs(rgb[(static_cast<size_t>(y) * w + x + 1) * 3 + k] - v);
                    s.maxX = std::max(s.maxX, d);
                    sx += d;
                }
                if (y + 1 < h) {
                    const int d = std::abs(rgb[(static_cast<size_t>(y + 1) * w + x) * 3 + k] - v);
                    s.maxY = std::max(s.maxY, d);
                    sy += d;
                }
            }
    s.meanX = w > 1 ? sx / (3.0 * (w - 1) * h) : 0.0;
    s.meanY = h > 1 ? sy / (3.0 * w * (h - 1)) : 0.0;
    return s;
}

// What a row's cause can reach on one picture at the record's settings: the largest and the mean difference
// (16-bit units); a negative figure leaves the row's constant.
struct PhotoBound {
    int max = -1;
    double mean = -1.0;
};
using PhotoBoundFn =
    std::function<PhotoBound(const Params&, int width, int height, const std::vector<uint16_t>& rgb)>;
// What a row's cause lets one pixel's values be, modelled at that pixel alone: lo[k] and hi[k] take the
// smallest and the largest value (16-bit units, before the truncating write, before any layer step) that
// either road can hold for channel k of the pixel at (x, y) of the picture at the record's settings. A value
// that is no number on one road (lo > hi or NaN) stands for the whole range.
using PixelSpanFn = std::function<void(const Params&, int width, int height, const std::vector<uint16_t>& rgb,
                                       int x, int y, double lo[3], double hi[3])>;

// For every pixel of a picture, over the square of half-size r around it (clipped to the picture; it holds
// the disc of radius r), in 0..1: the largest spread of one channel (largest minus smallest value), the
// length of the per-channel minima (every weighted mean of the window has each channel at or above its
// minimum) and the largest channel value. Sliding maxima and minima along the rows, then along the columns
// (each value enters and leaves a queue once, whatever r).
struct WindowExtremes {
    std::vector<float> spread, low, high;
};
inline WindowExtremes windowExtremes(int w, int h, const std::vector<uint16_t>& rgb, int r) {
    WindowExtremes out;
    const size_t n = static_cast<size_t>(w) * h;
    out.spread.assign(n, 0.0f);
    out.low.assign(n, 0.0f);
    out.high.assign(n, 0.0f);
    std::vector<int> plane(n), hi(n), lo(n), hi2(n), lo2(n), q(static_cast<size_t>(std::max(w, h)));
    auto slide = [&](const int* in, int* o, int len, size_t stride, bool more) {
        int head = 0, tail = 0, next = 0;
        for (int i = 0; i < len; ++i) {
            for (const int last = std::min(len - 1, i + r); next <= last; ++next) {
                const int v = in[next * stride];
                while (tail > head && (more ? in[q[tail - 1] * stride] <= v : in[q[tail - 1] * stride] >= v))
                    --tail;
                q[tail++] = next;
            }
            while (q[head] < i - r)
                ++head;
            o[i * stride] = in[q[head] * stride];
        }
    };
    std::vector<double> low2(n, 0.0);
    for (int k = 0; k < 3; ++k) {
        for (size_t i = 0; i < n; ++i)
            plane[i] = rgb[i * 3 + k];
        for (int y = 0; y < h; ++y) {
            const size_t at = static_cast<size_t>(y) * w;
            slide(&plane[at], &hi[at], w, 1, true);
            slide(&plane[at], &lo[at], w, 1, false);
        }
        for (int x = 0; x < w; ++x) {
            slide(&hi[x], &hi2[x], h, static_cast<size_t>(w), true);
            slide(&lo[x], &lo2[x], h, static_cast<size_t>(w), false);
        }
        for (size_t i = 0; i < n; ++i) {
            out.spread[i] = std::max(out.spread[i], static_cast<float>(hi2[i] - lo2[i]) / 65535.0f);
            out.high[i] = std::max(out.high[i], static_cast<float>(hi2[i]) / 65535.0f);
            const double l = lo2[i] / 65535.0;
            low2[i] += l * l;
        }
    }
    for (size_t i = 0; i < n; ++i)
        out.low[i] = static_cast<float>(std::sqrt(low2[i]));
    return out;
}

// For every pixel the largest spread (largest minus smallest value of one channel, over the three channels) of
// the square window of half-size r around it, clipped to the picture, in 0..1: it holds the disc of radius r.
inline std::vector<float> windowSpreads(int w, int h, const std::vector<uint16_t>& rgb, int r) {
    return windowExtremes(w, h, rgb, r).spread;
}

// Two weighted means of the same values whose weights differ by a factor within [a, b] (ratio R = b / a) lie at
// most (sqrt(R) - 1) / (sqrt(R) + 1) of the values' spread apart (the worst case: two values, the weight ratio
// at its two ends). The hull factor of a weight ratio R.
inline double hullFactor(double R) { return (std::sqrt(R) - 1.0) / (std::sqrt(R) + 1.0); }

// The bound of a row whose roads weigh one window differently: at each pixel the cause moves its result by at
// most F(spread of its window) (0..1 units, held to 1); the largest and the mean of that over the picture, plus
// the finishing step's rounding (one unit, half a unit on the mean).
template <class F>
PhotoBound windowBound(int w, int h, const std::vector<uint16_t>& rgb, int r, F&& f) {
    const std::vector<float> spread = windowSpreads(w, h, rgb, r);
    double largest = 0.0, sum = 0.0;
    for (float s : spread) {
        const double b = std::min(1.0, f(static_cast<double>(s)));
        largest = std::max(largest, b);
        sum += b;
    }
    return {static_cast<int>(std::ceil(largest * 65535.0)) + 1, sum / static_cast<double>(spread.size()) * 65535.0 + 0.5};
}

struct Setting {
    const char* what;
    std::function<void(Params*)> set;
    bool neutral = false; // the runner skips the kernel at this setting
};

// One row of the tolerance table.
struct ToneCase {
    const char* kernel;
    int layerSlot, geometrySlot;
    std::vector<Setting> settings; // the operator defaults first
    int maxDiff;                   // largest absolute difference, 16-bit units
    double meanDiff;               // mean absolute difference, 16-bit units
    const char* reason;
    std::function<void(Params*, float)> outOfRange; // sets every control of the kernel to one value
    // The picture the row is compared on; empty: the gradient-plus-noise image. Kernels that move pixels by
    // fractions of a pixel compare on a smooth picture, where a position difference times the step between
    // neighbours stays small instead of measuring the noise.
    std::function<std::vector<uint16_t>()> fixture = {};
    // The bounds on the camera photographs of test_opencl_photographs.cpp (previews and full-scale middles, at
    // the defaults and at the control ends) where they differ from maxDiff and meanDiff: a photograph's hard
    // edges, clipped highlights, deep shadows and saturated colour weigh a documented difference more than the
    // fixture does: a constant the row's cause gives for any picture, with its derivation beside the row;
    // -1: the row's.
    int photoMaxDiff = -1;
    double photoMeanDiff = -1.0;
    // Rows whose roads decide by different rules by design (a pixel takes one of two outcomes, so single
    // values can move by the whole distance between them) bound on photographs the share of values that
    // differ by more than maxDiff instead of the largest difference; -1: the largest difference is bounded.
    double photoShareBeyond = -1.0;
    // Bounds on a camera photograph derived from the row's cause and the picture's own neighbour steps (a
    // position difference of a fraction of a pixel); where set, they take the place of photoMaxDiff and
    // photoMeanDiff for the figures they give.
    PhotoBoundFn photoBound = {};
    // Where a picture-wide bound of the cause is loose (a window's hull, a decision that can fall either way at
    // a few values), the cause modelled at single pixels (each road's window sums, weights and decisions at that
    // pixel, on the host): on photographs every value of the pixels that differ most and of a regular grid over
    // the view must lie within the integers its span crosses (twinPixelChecks in test_opencl_photographs.cpp).
    PixelSpanFn pixelSpan = {};
};

inline std::vector<uint16_t> fixtureOf(const ToneCase& c) {
    return c.fixture ? c.fixture() : gradientNoiseImage(kW, kH);
}

struct Diff {
    int max = 0;
    double mean = 0.0;
    size_t at = 0;
};

inline Diff compare(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    Diff d;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int e = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        sum += e;
        if (e > d.max) {
            d.max = e;
            d.at = i;
        }
    }
    d.mean = sum / static_cast<double>(a.size());
    return d;
}

// The share (0..1) of values of a and b that differ by more than bound.
inline double shareBeyond(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int bound) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > bound ? 1 : 0;
    return a.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(a.size());
}

// Sets the first sliders of a record, slot by slot.
inline void sliders(Params* p, std::initializer_list<float> values) {
    int slot = 0;
    for (float v : values)
        p->p[slot++][0] = v;
}

// Sets the first N sliders of a record to one value.
inline void allSliders(Params* p, float v, int sliders) {
    for (int k = 0; k < sliders; ++k)
        p->p[k][0] = v;
}

inline void setTasks(int tasks) {
    testing::internal::CaptureStdout();
    MP_UI_Init("", tasks);
    testing::internal::GetCapturedStdout();
}

// One run through the runner in the forced mode; checks the road the timing line names (the runner does not
// run a kernel at a neutral setting, so then neither road may touch the destination) and that the source
// stays. The operator defaults are compared through the layered and masked paths, which are not neutral.
inline std::vector<uint16_t> runForced(const char* name, int mode, const std::vector<uint16_t>& src,
                                       const Params& p, bool neutral = false) {
    MP_UI_SetCalcForceMode(mode);
    std::vector<uint16_t> in = src, out(src.size(), 0xBEEF);
    Params copy = p;
    const RunResult r = run(name, kW, kH, in.data(), out.data(), &copy);
    EXPECT_EQ(r.result, 0) << name;
    if (neutral) {
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 0xBEEF; }))
            << name << " ran at a neutral setting";
    } else {
        const char* road = mode == MP_CALCMODE_CPU ? "/CPU/" : "/OCL_CPU/";
        EXPECT_NE(timingLine(r.log).find(std::string(name) + road), std::string::npos) << name << "\n"
                                                                                       << r.log;
    }
    EXPECT_TRUE(in == src) << name << " wrote into its source";
    return out;
}

// The CPU result with one task, which must give the same bytes with 2 and 16 tasks, and then the device's
// result with 4 tasks; what names the case in a failure.
struct TwinResults {
    std::vector<uint16_t> cpu, device;
};
inline TwinResults runTwins(const char* kernel, const std::vector<uint16_t>& src, const Params& p,
                            const std::string& what, bool neutral = false) {
    TwinResults r;
    setTasks(1);
    r.cpu = runForced(kernel, MP_CALCMODE_CPU, src, p, neutral);
    for (int tasks : {2, 16}) {
        setTasks(tasks);
        EXPECT_TRUE(runForced(kernel, MP_CALCMODE_CPU, src, p, neutral) == r.cpu)
            << what << ", " << tasks << " tasks";
    }
    setTasks(4);
    r.device = runForced(kernel, MP_CALCMODE_OPENCL_CPU, src, p, neutral);
    return r;
}

// One run of a w x h image in the forced mode; checks the road and the layout that the timing line names.
inline std::vector<uint16_t> runImage(const char* name, int mode, int w, int h,
                                      const std::vector<uint16_t>& src, const Params& p,
                                      const char* layout = "komplett") {
    MP_UI_SetCalcForceMode(mode);
    std::vector<uint16_t> in = src, out(src.size(), 0xBEEF);
    Params copy = p;
    const RunResult r = run(name, w, h, in.data(), out.data(), &copy);
    EXPECT_EQ(r.result, 0) << name;
    const std::string road = std::string(name) + (mode == MP_CALCMODE_CPU ? "/CPU/" : "/OCL_CPU/") + layout;
    EXPECT_NE(timingLine(r.log).find(road), std::string::npos) << road << "\n" << r.log;
    EXPECT_TRUE(in == src) << name << " wrote into its source";
    return out;
}

// Row y of a w-pixel-wide image.
inline std::vector<uint16_t> rowOf(const std::vector<uint16_t>& img, int w, int y) {
    const auto first = img.begin() + static_cast<std::ptrdiff_t>(y) * w * 3;
    return std::vector<uint16_t>(first, first + static_cast<std::ptrdiff_t>(w) * 3);
}

// The fixture of the neighbourhood families, whose tests may switch the panorama mode on.
class OpenCLPanoramaTest : public OpenCLTest {
  protected:
    void TearDown() override {
        MP_UI_SetPanoramaMode(0);
        OpenCLTest::TearDown();
    }
};

// Whether the device gives the same values with packs of 512 and of 65536 pixels.
inline bool samePerPackSize(const char* kernel, const std::vector<uint16_t>& src, const Params& p) {
    const int saved = MP_UI_GetPixelPerKernelPack();
    MP_UI_SetPixelPerKernelPack(512);
    const auto small = runForced(kernel, MP_CALCMODE_OPENCL_CPU, src, p);
    MP_UI_SetPixelPerKernelPack(65536);
    const auto large = runForced(kernel, MP_CALCMODE_OPENCL_CPU, src, p);
    MP_UI_SetPixelPerKernelPack(saved);
    return small == large;
}

// The local-mask weight differs between the roads by design: the device evaluates it from the slot with
// powers and uses the mask sizes without the 0.999/0.001 guard, the CPU reads a 16384-entry ramp at a
// fixed-point distance. The guard alone moves the normalised distance by up to 0.2 %, which changes the
// weight by up to about 0.004 where the soft edge is steepest; times an effect that moves a channel by at
// most about half the scale this is some 130 units. Measured: 46 max, 5.4 mean.
inline constexpr int kMaskMaxAllowance = 130;
inline constexpr double kMaskMeanAllowance = 8.0;

// The local-mask weight as the device evaluates it: from the unprepared slot, the sizes without a guard,
// the row shifted by y_offset, powers instead of a ramp table.
inline float deviceMaskWeight(int x, int y, const Params& p, int slot) {
    const float eps = 0.001f;
    float weight = -1.0f, sub = -1.0f;
    bool additive = false;
    const float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    const float px = static_cast<float>(x), py = static_cast<float>(y + p.y_offset);
    for (int i = 0; i < 32; ++i) {
        const float* g = &p.p[slot][i * 8];
        if (g[0] == 0.0f)
            continue;
        additive = additive || g[0] == 1.0f;
        const float s = (1.0f - g[3]) * (2.0f - eps) + eps;
        const float e = g[4] * (1.0f - eps) + eps;
        const float k = e < 0.5f ? e * 2.0f + 1.0f : ((e - 0.5f) * 8.0f) * ((e - 0.5f) * 8.0f) + 2.0f;
        const float dy = std::fabs(py - g[7] * h) / (h * g[2]);
        if (!(dy <= 1.0f))
            continue;
        float dx = std::fabs(px - g[6] * w);
        if (p.panoramamode)
            dx = std::min(dx, std::min(std::fabs(px - w - g[6] * w), std::fabs(px + w - g[6] * w)));
        dx /= w * g[1];
        if (!(dx < 1.0f))
            continue;
        const float len = std::pow(dx, k) + std::pow(dy, k);
        if (len <= 1.0f) {
            const float v = std::pow(1.0f - std::pow(len, 1.0f / (k * 0.08f + 0.92f)), s) * g[5];
            if (g[0] == 1.0f)
                weight = std::max(weight, v);
            else if (g[0] == 2.0f)
                sub = std::max(sub, v);
        }
    }
    if (weight < 0.0f)
        weight = additive ? 0.0f : 1.0f;
    if (sub >= 0.0f)
        weight -= sub;
    return std::clamp(weight, 0.0f, 1.0f);
}

// The device's finishing step of one pixel for the layer methods these tests use (0, normal, and 3,
// multiply): the layer method mixed by its opacity and clamped, then the mask weight.
inline void deviceFinish(const float* in, float* e, const Params& p, int layerSlot, int geometrySlot, int x,
                         int y) {
    const int method = static_cast<int>(p.p[layerSlot][0]);
    const float opacity = p.p[layerSlot][1] * 0.01f;
    const float w = deviceMaskWeight(x, y, p, geometrySlot);
    for (int k = 0; k < 3; ++k) {
        const float r = method == 3 ? in[k] * e[k] : e[k];
        e[k] = std::clamp(r * opacity + in[k] * (1.0f - opacity), 0.0f, 1.0f);
        e[k] = e[k] * w + in[k] * (1.0f - w);
    }
}

// The rows of the tolerance table, one function per kernel family (each in its own test file).
const std::vector<ToneCase>& mainRoadToneCases();
const std::vector<ToneCase>& lensToneCases();
const std::vector<ToneCase>& detailToneCases();
const std::vector<ToneCase>& lensBlurToneCases();
const std::vector<ToneCase>& smoothToneCases();
const std::vector<ToneCase>& warpToneCases();
const std::vector<ToneCase>& reliefToneCases();
const std::vector<ToneCase>& colourEffectToneCases();
const std::vector<ToneCase>& drawingToneCases();
const std::vector<ToneCase>& colourToneCases();
const std::vector<ToneCase>& noiseFrameToneCases();

// --- spans of the two roads' values (the per-pixel colour and lens rows) ------------------------------------
//
// Where the values both roads hold for one channel before the truncating write lie within [lo, hi] (16-bit
// units), the two writes differ by at most floor(hi) - floor(lo), both held to 0..65535 first: the integers
// the span crosses. A row that computes that span at each value from its cause gets the largest and the mean
// of it over the picture as its bound.
struct TwinSpanBound {
    double largest = 0.0, sum = 0.0;
    size_t count = 0;
    void add(double lo, double hi) {
        if (!(lo <= hi)) { // a value that is no number on one road: the whole range
            lo = 0.0;
            hi = 65535.0;
        }
        const double b = std::floor(std::clamp(hi, 0.0, 65535.0)) - std::floor(std::clamp(lo, 0.0, 65535.0));
        largest = std::max(largest, b);
        sum += b;
        ++count;
    }
    PhotoBound result() const { return {static_cast<int>(largest), count ? sum / static_cast<double>(count) : 0.0}; }
};

// The layer step the photograph sweep puts in front of a neutral setting, on a span of effect values [lo, hi]
// over the base value b (16-bit units): method 3 (multiply) at opacity o gives o b e / 65535 + (1 - o) b, rising
// in e; method 0 at full opacity leaves the effect. The finishing step's own float rounding (a few operations
// on values up to 1: well within 2^-21 of full scale) widens the span. False for any other layer.
inline bool twinLayerSpan(const Params& p, int layerSlot, double b, double& lo, double& hi) {
    const float m = p.p[layerSlot][0];
    const double o = std::clamp(static_cast<double>(p.p[layerSlot][1]) * 0.01, 0.0, 1.0);
    if (m == 0.0f && o >= 1.0)
        return true;
    if (m != 3.0f)
        return false;
    const double k = o * b / 65535.0, base = (1.0 - o) * b, slack = 65535.0 / (1 << 21);
    lo = k * lo + base - slack;
    hi = k * hi + base + slack;
    return true;
}

// The spans of a picture through `span(x, y, s, lo, hi)` (s the pixel's three 16-bit values), then the layer
// step of layer slot `layerSlot` (-1: none); {-1, -1} (the row's own bounds) for a layer the sweep does not use.
template <class Span>
PhotoBound twinSpanBound(const Params& p, int layerSlot, int w, int h, const std::vector<uint16_t>& rgb,
                         Span&& span) {
    TwinSpanBound acc;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t* s = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            double lo[3], hi[3];
            span(x, y, s, lo, hi);
            for (int k = 0; k < 3; ++k) {
                if (layerSlot >= 0 && !twinLayerSpan(p, layerSlot, s[k], lo[k], hi[k]))
                    return {-1, -1.0};
                acc.add(lo[k], hi[k]);
            }
        }
    return acc.result();
}

// ---- The luminance plane's lag and a window's extremes (the smoothing and detail rows' bounds) --------------

// The CPU roads take a neighbour's luminance from the 16-bit plane, whose weights are held in Q14 (each
// truncated to a multiple of 1 / 16384), and the pixel's own from its colour through the float weights,
// truncated: the plane lies up to sum(w - trunc(16384 w) / 16384) x the largest channel below the luminance
// (some 8 units at white with the engine's weights), and each truncation adds up to a unit. So a CPU
// difference of two luminances lies within planeLag(p, top) 16-bit units of the device's float difference,
// top (0..1) the largest channel value involved.
inline double planeLag(const Params& p, double top = 1.0) {
    double lag = 0.0;
    for (float w : {p.lumr, p.lumg, p.lumb})
        lag += static_cast<double>(w) - std::floor(static_cast<double>(w) * 16384.0) / 16384.0;
    return lag * 65535.0 * top + 2.0;
}

// Each pixel's luminance both ways, in 0..1: in double from the record's float weights (the device's), and the
// CPU's 16-bit plane value (14-bit weights, truncated); delta the largest gap of the two over the picture.
struct TwinLuminances {
    std::vector<double> exact, plane;
    double delta = 0.0;
};
inline TwinLuminances twinLuminances(const Params& p, int w, int h, const std::vector<uint16_t>& rgb) {
    const int32_t wr = MP_LumWeight14(p.lumr), wg = MP_LumWeight14(p.lumg), wb = MP_LumWeight14(p.lumb);
    const size_t n = static_cast<size_t>(w) * h;
    TwinLuminances out;
    out.exact.resize(n);
    out.plane.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t* c = &rgb[3 * i];
        out.exact[i] = (p.lumr * double(c[0]) + p.lumg * double(c[1]) + p.lumb * double(c[2])) / 65535.0;
        out.plane[i] = MP_LumPlaneValue(wr, wg, wb, c[0], c[1], c[2]) / 65535.0;
        out.delta = std::max(out.delta, std::fabs(out.exact[i] - out.plane[i]));
    }
    return out;
}

// The largest and the mean of a per-pixel bound (0..1 units, held to 1) over a picture of `pixels` pixels,
// plus the finishing step's rounding: both roads truncate, so values a and b write at most |a - b| + 1 apart.
template <class F>
PhotoBound pixelBoundOf(size_t pixels, F&& f) {
    double largest = 0.0, sum = 0.0;
    for (size_t i = 0; i < pixels; ++i) {
        const double b = std::min(1.0, f(i));
        largest = std::max(largest, b);
        sum += b;
    }
    return {static_cast<int>(std::ceil(largest * 65535.0)) + 1,
            sum / static_cast<double>(std::max<size_t>(pixels, 1)) * 65535.0 + 1.0};
}

// ---- Spans with knife edges (rows whose decision can fall either way at a few values) ---------------------
//
// Where a decision of the row (a value exactly on a boundary) can fall either way within the modelled rounding,
// the span at that pixel holds both outcomes, up to the whole range. Such a row gives its pixel model that span
// (ToneCase::pixelSpan) and bounds its picture-wide largest difference away from those pixels: the photograph
// check holds every value beyond that figure at its pixel (twinPixelChecks). `span(x, y, s, lo, hi)` gives the
// pixel's span (s its three 16-bit values) and whether it lies on a knife edge; the mean counts every pixel.
template <class Span>
PhotoBound twinSpanBoundOffEdges(const Params& p, int layerSlot, int w, int h, const std::vector<uint16_t>& rgb,
                                 Span&& span) {
    TwinSpanBound all, off;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t* s = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            double lo[3], hi[3];
            const bool edge = span(x, y, s, lo, hi);
            for (int k = 0; k < 3; ++k) {
                if (layerSlot >= 0 && !twinLayerSpan(p, layerSlot, s[k], lo[k], hi[k]))
                    return {-1, -1.0};
                all.add(lo[k], hi[k]);
                if (!edge)
                    off.add(lo[k], hi[k]);
            }
        }
    return {off.result().max, all.result().mean};
}

} // namespace oktest::ocl::tone
