// The device twins of the geometric warps and path blurs: their rows of the tolerance table (the common
// checks of the tone comparison run over them) and the checks of their own: the twins whose mapping differs
// from the CPU's by design follow a host model of their own rule, every slider, position and line slot is
// read through the same clamp as on the CPU, and the directional path wraps round in panorama mode.
#include "test_opencl_tone_support.h"
#include "test_opencl_whole_views.h"

#include "engine/mp_catalogue.h"

#include <limits>

namespace oktest::ocl::tone {

// A smooth picture: per-channel waves that fade to black toward the border, horizontal and vertical
// neighbours at most 600 units apart. The fade keeps a sample that falls just inside the image on one road
// and just outside (black) on the other small: the outermost pixels are black themselves.
std::vector<uint16_t> smoothImage() {
    std::vector<uint16_t> img(static_cast<size_t>(kW) * kH * 3);
    const double pi = 3.14159265358979;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int d = std::min(std::min(x, kW - 1 - x), std::min(y, kH - 1 - y));
            const double fade = std::min(1.0, d / 80.0);
            for (int k = 0; k < 3; ++k) {
                const double base = 0.38 + 0.1 * std::sin(2.0 * pi * x / kW + 2.0 * k) *
                                               std::cos(pi * y / kH + k);
                img[(static_cast<size_t>(y) * kW + x) * 3 + k] = static_cast<uint16_t>(fade * base * 65535.0);
            }
        }
    return img;
}

namespace {

void centre(Params* p, int slot, float x, float y) {
    p->p[slot][0] = x;
    p->p[slot][1] = y;
}

void line(Params* p, int slot, float x1, float y1, float x2, float y2) {
    p->p[slot][0] = x1;
    p->p[slot][1] = y1;
    p->p[slot][2] = x2;
    p->p[slot][3] = y2;
}

// Every slider of slots [0, count) and the position or line of slot `pos` (-1: none) set to v.
std::function<void(Params*, float)> allTo(int count, int pos, int posValues = 2) {
    return [=](Params* p, float v) {
        for (int k = 0; k < count; ++k)
            p->p[k][0] = v;
        if (pos >= 0)
            for (int i = 0; i < posValues; ++i)
                p->p[pos][i] = v;
    };
}

const std::function<std::vector<uint16_t>()> kSmooth = smoothImage;

// RadialBlur's moved samples. Both roads take the same pixels up to a rounding of the position r x sin (r at
// most half the diagonal, the sine of float against the table's, a few units in the last place: below
// rmax x 2^-20 pixels); a sample moves by one pixel where its position lies within that of a pixel border, in
// x or in y, and its value then by the step to that neighbour. The result averages `count` samples, and where
// the arc leaves the image right after the pixel, count is 1: the largest difference is the largest step. On the
// mean each sample moves with a probability of 2 x rmax x 2^-20 an axis, by the mean step along it.
PhotoBound radialBlurBound(const Params&, int width, int height, const std::vector<uint16_t>& rgb) {
    const NeighbourSteps st = neighbourSteps(width, height, rgb);
    const double eps = 0.5 * std::hypot(double(width), double(height)) / 1048576.0;
    // Besides, the finishing step's rounding: a unit, half a unit on the mean.
    return {std::max(st.maxX, st.maxY) + 1, 2.0 * eps * (st.meanX + st.meanY) + 0.5};
}

// Airbag's position difference. The pixel at offset (dx, dy) from the position (fractions of the width and
// height, length l) samples at the position plus W dx f, H dy f. The device takes f = l^e / l / zoom; the CPU
// takes T / (l + 0.0001) / zoom with T = (2i / 65535)^e at i = trunc(l x 32767), whose argument lies at most
// l x 1.53e-5 + 3.05e-5 below l (the truncation, and 2 / 65535 against 1 / 32767). So l f differs by at most
// (e lmax^(e - 1) (lmax x 1.53e-5 + 3.05e-5) + 1e-4 lmax^(e - 1)) / zoom (e >= 1: the power's slope, then the
// 0.0001 of the divisor), lmax the farthest corner; times |dx| / l <= 1 and the width that is ax pixels along
// x, and ay along y with the height; the CPU's 14-bit bilinear weights add 2^-14 each. A bilinear sample moved
// by (ax, ay) changes by at most ax times the largest horizontal step plus ay times the largest vertical one of
// the pixels around it: each pixel's bound takes the steps around its own sample (the device's position). The
// CPU's factor is the smaller (its table argument lies below l, its divisor above it), so its sample lies between
// the position and the device's: inside wherever the device's is; only a device sample just outside the image
// (within ax, ay) may be black on the device's road alone (the whole value).
PhotoBound airbagBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    const double e = 1.0 + std::clamp(p.p[0][0], 0.0f, 1.0f) * 0.5;
    const double zoom = 1.0 + std::clamp(p.p[1][0], 0.0f, 1.0f);
    const double cx = std::clamp(p.p[2][0], 0.0f, 1.0f), cy = std::clamp(p.p[2][1], 0.0f, 1.0f);
    const double lmax = std::hypot(std::max(cx, 1.0 - cx), std::max(cy, 1.0 - cy));
    const double slope = std::pow(lmax, e - 1.0);
    const double lf = (e * slope * (lmax * 1.53e-5 + 3.05e-5) + 1e-4 * slope) / zoom;
    const double ax = width * lf + 1.0 / 16384.0, ay = height * lf + 1.0 / 16384.0;
    const double W = width, H = height;
    auto at = [&](int x, int y, int k) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return static_cast<int>(rgb[(static_cast<size_t>(y) * width + x) * 3 + k]);
    };
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x - W * cx) / W, dy = (y - H * cy) / H;
            const double l = std::sqrt(dx * dx + dy * dy);
            const double f = std::pow(l, e) / (l == 0.0 ? 0.0001 : l) / zoom;
            const double sx = f * dx * W + W * cx, sy = f * dy * H + H * cy;
            double b;
            const bool outside = sx < 0.0 || sx >= W || sy < 0.0 || sy >= H;
            if (outside && sx >= -ax && sx < W + ax && sy >= -ay && sy < H + ay) {
                b = 65535.0; // just outside: the CPU's sample may lie inside
            } else if (outside) {
                b = 0.0; // black on both roads
            } else {
                const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
                int sX = 0, sY = 0;
                for (int yy = y0 - 1; yy <= y0 + 2; ++yy)
                    for (int xx = x0 - 1; xx <= x0 + 2; ++xx)
                        for (int k = 0; k < 3; ++k) {
                            sX = std::max(sX, std::abs(at(xx + 1, yy, k) - at(xx, yy, k)));
                            sY = std::max(sY, std::abs(at(xx, yy + 1, k) - at(xx, yy, k)));
                        }
                b = ax * sX + ay * sY;
            }
            largest = std::max(largest, b);
            sum += b;
        }
    // Besides, the finishing step's rounding: a unit, half a unit on the mean.
    return {static_cast<int>(std::ceil(largest)) + 1, sum / (W * H) + 0.5};
}

} // namespace

const std::vector<ToneCase>& warpToneCases() {
    // The mapping kernels compare on the smooth picture: the CPU looks sine, cosine and powers up in
    // 65536-entry tables and samples with 14-bit weights, the device computes them directly (the sines at the
    // same 16-bit phase index) and samples with float weights; both move a sample by a small fraction of a
    // pixel, which the smooth picture turns into a few units.
    static const std::vector<ToneCase> cases = {
        {"MP_calcPixelRotate",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f, 0.5f, 0.0f});
               centre(p, 3, 0.5f, 0.5f);
           }},
          {"turned 18 degrees, twisted, zoomed, off centre",
           [](Params* p) {
               sliders(p, {0.55f, 0.6f, 0.2f});
               centre(p, 3, 0.45f, 0.55f);
           }}},
         // The device turns by the processor's own steps: its sine table, its arc tangent, its 14-bit sample,
         // no contraction. Measured 0 on the smooth picture and on whole 640 x 400 views of six camera
         // photographs at the defaults, every control at 0 and every control at 1 (before: 188 max at the
         // defaults, 818 at 0, and edge pixels black on one road only); 2 leaves room for the layer step's
         // rounding.
         2,
         0.05,
         "the processor's sine table, arc tangent and 14-bit sample on both roads",
         allTo(3, 3),
         kSmooth},
        {"MP_calcPixelHorizon",
         3,
         4,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f, 0.0f});
               centre(p, 2, 0.5f, 0.5f);
           }},
          {"ten degrees, zoomed",
           [](Params* p) {
               sliders(p, {1.0f, 0.1f});
               centre(p, 2, 0.5f, 0.5f);
           }}},
         // Rotate's steps without the twist (measured 0 on the smooth picture and on the whole views of six
         // camera photographs at the defaults and both control ends; before: 312, 919 and 276 max).
         2,
         0.05,
         "the processor's sine table, arc tangent and 14-bit sample on both roads",
         allTo(2, 2),
         kSmooth},
        {"MP_calcPixelAddFrame",
         2,
         3,
         {{"defaults", [](Params* p) { sliders(p, {0.9f}); centre(p, 1, 0.5f, 0.5f); }},
          {"zoom 0.8 off centre", [](Params* p) { sliders(p, {0.6f}); centre(p, 1, 0.4f, 0.6f); }}},
         // Both roads shrink by zoom / 0.9995; the device samples with float bilinear weights, the CPU with
         // 14-bit ones (measured 4 max, 0.44 mean on a photograph, whose frame edge pixels are not black).
         8,
         1.0,
         "14-bit against float bilinear weights (host model below)",
         allTo(1, 1),
         kSmooth,
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 4 max with every control at 1, 0.487 mean with every control at
         // 1; bounds with a quarter to spare.
         5,
         0.61},
        {"MP_calcPixelPerspective",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f, 0.5f, 0.0f});
               centre(p, 3, 0.5f, 0.5f);
           }},
          {"both keystones, zoomed",
           [](Params* p) {
               sliders(p, {0.7f, 0.35f, 0.1f});
               centre(p, 3, 0.5f, 0.5f);
           }}},
         8,
         1.0,
         "same mapping; 14-bit against float bilinear weights and the logarithm's last bits",
         allTo(3, 3),
         kSmooth,
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 3 max with every control at 0, 0.5 mean with every control at 0;
         // bounds with a quarter to spare.
         4,
         0.63},
        {"MP_calcPixelTwirl",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f, 0.55f, 0.0f});
               centre(p, 3, 0.5f, 0.5f);
           }},
          {"large, strong twist, zoomed",
           [](Params* p) {
               sliders(p, {0.8f, 0.8f, 0.1f});
               centre(p, 3, 0.5f, 0.5f);
           }}},
         // The processor's mapping on both roads, the twist term on the distance itself (measured 0 on the
         // smooth picture and on the whole views of six camera photographs at the defaults and both control
         // ends; before, with the distance times 0.9995 in the twist term on the device: 379, 444 and 64188
         // max, 3 % of values beyond 8 at 1).
         2,
         0.05,
         "the processor's sine table, arc tangent and 14-bit sample on both roads",
         allTo(3, 3),
         kSmooth},
        {"MP_calcPixelMagnet",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.25f, 0.5f, 0.0f});
               centre(p, 3, 0.5f, 0.5f);
           }},
          {"pushing, wider ring, zoomed, off centre",
           [](Params* p) {
               sliders(p, {0.9f, 0.6f, 0.1f});
               centre(p, 3, 0.45f, 0.5f);
           }}},
         8,
         1.0,
         "same mapping; 14-bit against float bilinear weights",
         allTo(3, 3),
         kSmooth,
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 4 max at the defaults, 0.297 mean with every control at 1; bounds
         // with a quarter to spare.
         5,
         0.38},
        {"MP_calcPixelAirbag",
         3,
         4,
         {{"defaults", [](Params* p) { sliders(p, {0.25f, 0.0f}); centre(p, 2, 0.5f, 0.5f); }},
          {"strong, zoomed, off centre", [](Params* p) { sliders(p, {0.8f, 0.1f}); centre(p, 2, 0.4f, 0.6f); }}},
         // l^e / l against (2i/65535)^e / (l + 0.0001) at the truncated index i of l * 32767: the samples
         // move by up to about a tenth of a pixel near the position (measured 13 max, 3.9 mean).
         16,
         5.0,
         "divides by the distance itself and powers directly on the device (host model below)",
         allTo(2, 2),
         kSmooth,
         // On camera photographs every sample moves (at "every control at 0" the device's factor is exactly 1
         // and the CPU's below it), so the bound is the position difference times the picture's own steps.
         -1,
         -1.0,
         -1.0,
         airbagBound},
        {"MP_calcPixelWaveDistort",
         6,
         7,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.3f, 0.3f, 0.3f, 0.3f, 0.0f});
               curve(p, 5, {0.2f, 0.5f, 0.8f, 1.0f, 1.0f, 1.0f});
           }},
          {"fast waves, large amplitudes, zoomed, full curve",
           [](Params* p) {
               sliders(p, {0.7f, 0.5f, 0.8f, 0.6f, 0.2f});
               curve(p, 5, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
           }}},
         16,
         2.0,
         // At animation counter 0, at the same phase indexes: sine, cosine and curve tables against direct
         // values and 14-bit against float weights. The brightness wave turns by about 0.25 rad per pixel
         // of its position, which the sample's luminance shifts, so the small sample differences are
         // amplified there (measured 14 max at the fast waves, 5 at the defaults, 1.3 mean).
         "sine, cosine and curve tables against direct values; 14-bit bilinear weights",
         allTo(5, -1),
         kSmooth,
         // On camera photographs a sub-pixel position difference meets steeper edges than on the smooth
         // fixture: measured 83 max / 2.5 mean at the control ends.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 82 max with every control at 1, 2.96 mean with every control at
         // 1; bounds with a quarter to spare.
         103,
         3.8},
        {"MP_calcPixelWarp",
         4,
         5,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f, 0.8f});
               centre(p, 2, 0.5f, 0.5f);
               curve(p, 3, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
           }},
          {"longest rays, little glow, off centre, lights masked",
           [](Params* p) {
               sliders(p, {1.0f, 0.3f});
               centre(p, 2, 0.3f, 0.6f);
               curve(p, 3, {1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.1f});
           }}},
         8,
         1.0,
         // The same samples on both roads (the device rounds every step of the ray as the CPU does); the
         // curve from a table at the truncated luminance against the spline itself (measured 1 max).
         "curve table at the quantised luminance against the spline",
         allTo(2, 2),
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1 max at the defaults, 0 mean at the defaults; bounds with a
         // quarter to spare.
         2,
         0.05},
        {"MP_calcPixelDirBlur",
         3,
         4,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f});
               line(p, 1, 0.45f, 0.5f, 0.55f, 0.5f);
               curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
           }},
          {"strong glow, long oblique line, shadows masked",
           [](Params* p) {
               sliders(p, {0.9f});
               line(p, 1, 0.2f, 0.3f, 0.7f, 0.8f);
               curve(p, 2, {0.1f, 0.3f, 0.6f, 0.9f, 1.0f, 1.0f});
           }}},
         8,
         1.0,
         // As Warp: the same path points on both roads (measured 1 max).
         "same samples; curve table at the quantised luminance against the spline",
         allTo(1, 1, 4),
         {},
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 1 max at the defaults, 0 mean at the defaults; bounds with a
         // quarter to spare.
         2,
         0.05},
        {"MP_calcPixelDirSharpen",
         3,
         4,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f});
               line(p, 1, 0.45f, 0.5f, 0.55f, 0.5f);
               curve(p, 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
           }},
          {"strong, steep line, lights masked",
           [](Params* p) {
               sliders(p, {0.8f});
               line(p, 1, 0.5f, 0.2f, 0.6f, 0.7f);
               curve(p, 2, {1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.1f});
           }}},
         8,
         1.0,
         // The device raises the difference, taken at the CPU table's 16-bit steps, to the power 0.65
         // itself; the curve as for DirBlur (measured 6 max).
         "power and curve computed directly against tables at quantised indexes",
         allTo(1, 1, 4),
         {},
         // On camera photographs the sharpening of a sub-pixel position difference on hard edges: measured 10
         // max / 0.1 mean at the defaults.
         // On whole 640 x 400 views of six photographs (each whole and its middle; the defaults and every
         // control at 0 and at 1): measured 25 max at the defaults, 0.142 mean with every control at 0;
         // bounds with a quarter to spare.
         32,
         0.18},
        {"MP_calcPixelRadialBlur",
         2,
         3,
         {{"defaults", [](Params* p) { sliders(p, {0.5f, 0.6f}); }},
          {"longest, turning the other way", [](Params* p) { sliders(p, {1.0f, 0.3f}); }}},
         // The twin walks the circle with the CPU's fixed-point angle and takes sine and cosine at the same
         // 16-bit index, so both roads read the same pixels; a sample position that lies within a rounding
         // error of a pixel border (an arc tangent or a sine one step apart) may still truncate the other way
         // and move one sample of n by one pixel (measured 11 max, 0.001 mean).
         24,
         0.5,
         "the CPU's fixed-point angle over the sine table's angles; a sample on a pixel border may truncate the "
         "other way",
         allTo(2, -1),
         kSmooth,
         // On camera photographs such a sample moves across a hard edge (with a float angle per sample the
         // roads parted by 11254 max / 26.5 mean). Where the arc leaves the image right after the pixel (its
         // bottom rows, turning downwards) the average holds one sample, so a moved one is the whole result.
         -1,
         -1.0,
         -1.0,
         radialBlurBound},
    };
    return cases;
}

} // namespace oktest::ocl::tone

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

class OpenCLWarp : public OpenCLTest {};

float unitOf(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// The device's sample: the pixels at floor(x), floor(x) + 1 (clamped) weighed by float fractions; black
// outside the image.
void sampleOrBlack(const std::vector<uint16_t>& src, float x, float y, float* out) {
    if (!(x >= 0.0f && x < static_cast<float>(kW) && y >= 0.0f && y < static_cast<float>(kH))) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = std::clamp(static_cast<int>(fx), 0, kW - 1), x1 = std::clamp(static_cast<int>(fx) + 1, 0, kW - 1);
    const int y0 = std::clamp(static_cast<int>(fy), 0, kH - 1), y1 = std::clamp(static_cast<int>(fy) + 1, 0, kH - 1);
    const float ax = x - fx, ay = y - fy;
    auto at = [&](int px, int py, int k) { return src[(static_cast<size_t>(py) * kW + px) * 3 + k] / 65535.0f; };
    for (int k = 0; k < 3; ++k) {
        const float top = at(x0, y0, k) * (1.0f - ax) + at(x1, y0, k) * ax;
        const float bottom = at(x0, y1, k) * (1.0f - ax) + at(x1, y1, k) * ax;
        out[k] = top * (1.0f - ay) + bottom * ay;
    }
}

// A host model of a twin: the effect of pixel (x, y) as fractions.
using Model = std::function<void(const std::vector<uint16_t>& src, const Params& p, int x, int y, float* out)>;

void addFrameModel(const std::vector<uint16_t>& src, const Params& p, int x, int y, float* out) {
    const float zoom = unitOf(p.p[0][0]) * 0.5f + 0.5f;
    const float cx = kW * unitOf(p.p[1][0]), cy = kH * unitOf(p.p[1][1]);
    const float f = (1.0f / zoom) * 0.9995f;
    sampleOrBlack(src, (x - cx) * f + cx, (y - cy) * f + cy, out);
}

void airbagModel(const std::vector<uint16_t>& src, const Params& p, int x, int y, float* out) {
    const float e = unitOf(p.p[0][0]) * 0.5f + 1.0f;
    const float zoom = unitOf(p.p[1][0]) + 1.0f;
    const float px = unitOf(p.p[2][0]), py = unitOf(p.p[2][1]);
    const float W = kW, H = kH;
    const float dx = (x - W * px) * (1.0f / W), dy = (y - H * py) * (1.0f / H);
    const float l = std::sqrt(dx * dx + dy * dy);
    const float f = (1.0f / zoom) * std::pow(l, e) / (l == 0.0f ? 0.0001f : l);
    sampleOrBlack(src, f * dx * W + W * px, f * dy * H + H * py, out);
}

// The twins whose mapping differs from the CPU's by design follow a host model of their own rule (2 units:
// float rounding of the same single-precision steps before the truncating write) and stay the same operator
// as the CPU (mean difference below 1 % of full scale).
TEST_F(OpenCLWarp, DesignedDifferencesFollowTheirOwnRule) {
    const std::pair<const char*, Model> models[] = {{"MP_calcPixelAddFrame", addFrameModel},
                                                    {"MP_calcPixelAirbag", airbagModel}};
    for (const auto& [kernel, model] : models) {
        const auto row = std::find_if(warpToneCases().begin(), warpToneCases().end(),
                                      [&](const ToneCase& c) { return std::string(c.kernel) == kernel; });
        ASSERT_NE(row, warpToneCases().end()) << kernel;
        const auto src = fixtureOf(*row);
        for (const Setting& s : row->settings) {
            auto p = baseParams();
            s.set(p.get());
            const auto device = runForced(kernel, MP_CALCMODE_OPENCL_CPU, src, *p);
            int worst = 0;
            size_t at = 0;
            std::vector<uint16_t> expected(src.size());
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    float out[3];
                    model(src, *p, x, y, out);
                    for (int k = 0; k < 3; ++k) {
                        const size_t i = (static_cast<size_t>(y) * kW + x) * 3 + k;
                        expected[i] = static_cast<uint16_t>(std::clamp(out[k], 0.0f, 1.0f) * 65535.0f);
                        const int e = std::abs(device[i] - expected[i]);
                        if (e > worst) {
                            worst = e;
                            at = i;
                        }
                    }
                }
            EXPECT_LE(worst, 2) << kernel << " / " << s.what << " at " << at << ": device " << device[at]
                                << ", model " << expected[at];
            const Diff d = compare(device, runForced(kernel, MP_CALCMODE_CPU, src, *p));
            EXPECT_LE(d.mean, 655.35) << kernel << " / " << s.what;
        }
    }
}

// Rotate, Horizon and Twirl decide on the device as on the processor which pixels of the turned picture take a
// sample and which are black, and sample alike, on whole views of camera photographs at the operator defaults
// and with every control at 0 and at 1 (centre in a corner, strongest twist, zoom 2): there a sample position
// a rounding step either side of the picture's edge, or a turn one phase index apart, turns a pixel black on
// one road only or moves it across the photograph's hard edges.
TEST_F(OpenCLWarp, TurnsAgreeWithTheProcessorAtThePictureEdges) {
    const auto& views = wholePhotographViews();
    if (views.empty())
        GTEST_SKIP() << "the camera photographs of mate-backgrounds (" << oktest::kCameraPhotographFolder
                     << ") are not installed: scripts/install-deps.sh installs them";
    setTasks(4);
    for (const char* kernel : {"MP_calcPixelRotate", "MP_calcPixelHorizon", "MP_calcPixelTwirl"}) {
        const auto row = std::find_if(warpToneCases().begin(), warpToneCases().end(),
                                      [&](const ToneCase& c) { return std::string(c.kernel) == kernel; });
        ASSERT_NE(row, warpToneCases().end()) << kernel;
        for (float end : {-1.0f, 0.0f, 1.0f}) {
            auto p = baseParams();
            row->settings.front().set(p.get());
            if (end >= 0.0f)
                row->outOfRange(p.get(), end);
            if (!MP_IsKernelActive(kernel, p.get()))
                applyPath(p.get(), Layered, row->layerSlot, row->geometrySlot);
            for (const oktest::CameraPhotograph& photo : views) {
                const std::string what = std::string(kernel) + " on " + photo.name +
                                         (end < 0.0f ? " / defaults" : end > 0.0f ? " / every control at 1"
                                                                                  : " / every control at 0");
                const auto cpu = runImage(kernel, MP_CALCMODE_CPU, photo.width, photo.height, photo.rgb, *p);
                const auto device =
                    runImage(kernel, MP_CALCMODE_OPENCL_CPU, photo.width, photo.height, photo.rgb, *p);
                // Pixels black on one road only: the two decided differently whether the sample lies inside.
                const auto peak = [](const std::vector<uint16_t>& img, size_t i) {
                    return std::max({img[i], img[i + 1], img[i + 2]});
                };
                size_t blackOnOne = 0;
                for (size_t i = 0; i < cpu.size(); i += 3)
                    if ((peak(cpu, i) == 0) != (peak(device, i) == 0) &&
                        std::max(peak(cpu, i), peak(device, i)) > row->maxDiff)
                        ++blackOnOne;
                EXPECT_EQ(blackOnOne, 0u) << what;
                const Diff d = compare(device, cpu);
                EXPECT_LE(d.max, row->maxDiff) << what << " at pixel " << d.at / 3 % photo.width << ", "
                                               << d.at / 3 / photo.width << ": device " << device[d.at] << ", CPU "
                                               << cpu[d.at];
                EXPECT_LE(d.mean, row->meanDiff) << what;
            }
        }
    }
}

// The smooth picture is what its rows rely on: neighbours at most 600 units apart, black outermost pixels.
TEST(OpenCLWarpFixture, SmoothPictureStepsStaySmall) {
    const auto img = smoothImage();
    int largest = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = img[(static_cast<size_t>(y) * kW + x) * 3 + k];
                if (x + 1 < kW)
                    largest = std::max(largest, std::abs(v - img[(static_cast<size_t>(y) * kW + x + 1) * 3 + k]));
                if (y + 1 < kH)
                    largest = std::max(largest, std::abs(v - img[(static_cast<size_t>(y + 1) * kW + x) * 3 + k]));
                if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) {
                    EXPECT_EQ(v, 0) << x << ", " << y;
                }
            }
    EXPECT_LE(largest, 600);
    EXPECT_GE(*std::max_element(img.begin(), img.end()), 20000);
}

// Every slider, position and line slot is read through the CPU's clamp: not finite counts as 0, the rest is
// kept within 0..1. So NaN, infinities and -3 give the run with 0 in that slot, 5 the run with 1, value for
// value on the device.
TEST_F(OpenCLWarp, SlotsAreReadThroughTheClamp) {
    const struct {
        float value, same;
    } values[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                  {std::numeric_limits<float>::infinity(), 0.0f},
                  {-std::numeric_limits<float>::infinity(), 0.0f},
                  {5.0f, 1.0f},
                  {-3.0f, 0.0f}};
    for (const ToneCase& c : warpToneCases()) {
        const auto src = fixtureOf(c);
        // Each row's pictures at its ends 0 and 1, run once for every value they stand for.
        std::vector<uint16_t> atEnd[2];
        for (int end : {0, 1}) {
            auto plain = baseParams();
            c.settings.back().set(plain.get());
            c.outOfRange(plain.get(), static_cast<float>(end));
            atEnd[end] = runForced(c.kernel, MP_CALCMODE_OPENCL_CPU, src, *plain);
        }
        for (const auto& v : values) {
            auto odd = baseParams();
            c.settings.back().set(odd.get());
            c.outOfRange(odd.get(), v.value);
            const auto a = runForced(c.kernel, MP_CALCMODE_OPENCL_CPU, src, *odd);
            EXPECT_TRUE(a == atEnd[v.same > 0.5f ? 1 : 0]) << c.kernel << " with " << v.value;
        }
    }
}

// In panorama mode the directional path wraps round the image on the device as on the CPU, also for a line
// whose points lie far outside it (they are clamped to the border); with the mode off the edge repeats.
TEST_F(OpenCLWarp, DirectionalPathsWrapInPanoramaMode) {
    const auto src = gradientNoiseImage(kW, kH);
    for (const char* kernel : {"MP_calcPixelDirBlur", "MP_calcPixelDirSharpen"}) {
        for (int pano : {1, 0}) {
            for (float far : {1.0f, 6.0f}) {
                auto p = baseParams();
                sliders(p.get(), {0.8f});
                line(p.get(), 1, 1.0f - far, 0.5f, far, 0.55f);
                curve(p.get(), 2, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
                MP_UI_SetPanoramaMode(pano);
                const auto cpu = runForced(kernel, MP_CALCMODE_CPU, src, *p);
                const auto device = runForced(kernel, MP_CALCMODE_OPENCL_CPU, src, *p);
                MP_UI_SetPanoramaMode(0);
                const Diff d = compare(device, cpu);
                EXPECT_LE(d.max, 8) << kernel << " panorama " << pano << " line end " << far << " at " << d.at
                                    << ": device " << device[d.at] << ", CPU " << cpu[d.at];
                EXPECT_LE(d.mean, 1.0) << kernel << " panorama " << pano;
            }
        }
    }
}

} // namespace
