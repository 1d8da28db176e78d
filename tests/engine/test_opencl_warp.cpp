// The device twins of the geometric warps and path blurs: their rows of the tolerance table (the common
// checks of the tone comparison run over them) and the checks of their own: the twins whose mapping differs
// from the CPU's by design follow a host model of their own rule, every slider, position and line slot is
// read through the same clamp as on the CPU, and the directional path wraps round in panorama mode.
#include "test_opencl_tone_support.h"
#include "test_opencl_whole_views.h"

#include "engine/filters/mp_slot.h"
#include "engine/mp_catalogue.h"

#include <cstring>
#include <limits>
#include <memory>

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

// Channel k of the pixel (x, y), the position held to the picture.
int warpClampedValue(const std::vector<uint16_t>& rgb, int width, int height, int x, int y, int k) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return static_cast<int>(rgb[(static_cast<size_t>(y) * width + x) * 3 + k]);
}

// The largest horizontal (sX) and vertical (sY) step of channel k around the cell at (x0, y0): a bilinear
// sample moved by (ax, ay) pixels moves by at most ax sX + ay sY.
void warpCellSteps(const std::vector<uint16_t>& rgb, int width, int height, int x0, int y0, int k, int& sX,
                   int& sY) {
    auto at = [&](int x, int y) { return warpClampedValue(rgb, width, height, x, y, k); };
    sX = sY = 0;
    for (int yy = y0; yy <= y0 + 1; ++yy)
        for (int xx = x0 - 1; xx <= x0 + 1; ++xx)
            sX = std::max(sX, std::abs(at(xx + 1, yy) - at(xx, yy)));
    for (int xx = x0; xx <= x0 + 1; ++xx)
        for (int yy = y0 - 1; yy <= y0 + 1; ++yy)
            sY = std::max(sY, std::abs(at(xx, yy + 1) - at(xx, yy)));
}

// Whether a sample position (sx, sy) lies within its slack of the picture's edge, inside on one road and outside
// (black) on the other: a knife edge.
bool warpSampleOnEdge(float sx, float sy, double slackX, double slackY, int width, int height) {
    const double W = width, H = height;
    const bool inside = sx >= 0.0f && sx < static_cast<float>(width) && sy >= 0.0f && sy < static_cast<float>(height);
    const bool nearEdge = std::fabs(sx) < slackX || std::fabs(sx - W) < slackX || std::fabs(sy) < slackY ||
                          std::fabs(sy - H) < slackY;
    return nearEdge && (inside || (sx > -slackX && sx < W + slackX && sy > -slackY && sy < H + slackY));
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
    auto at = [&](int x, int y, int k) { return warpClampedValue(rgb, width, height, x, y, k); };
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

// --- the derived photograph bounds of the mapping kernels and path blurs -----------------------------------

// A slot value as both roads read it (not finite: 0; else held within 0..1).
float warpSlot(const Params& p, int slot, int entry = 0) {
    return MP_SlotUnit(p.p[slot][entry]);
}

// The largest step between neighbouring entries of the CPU's table of the curve in slot `slot`, in 16-bit
// units. The CPU reads the curve at the luminance truncated to its 16-bit step, the device evaluates the same
// spline at the luminance itself: the two weights lie at most one table step apart, and a mix v a + (1 - v) c
// (a and c within 0..1) at most that step times |a - c| <= 1.
double warpCurveStepUnits(const Params& p, int slot) {
    std::vector<float> t(MP_TABLE_SIZE);
    const float* c = p.p[slot];
    MP_cubicSplineTable(0, MP_TABLE_SIZE, t.data(), c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5],
                        c[7], c[9], c[11]);
    double step = 0.0;
    for (int i = 0; i + 1 < MP_TABLE_SIZE; ++i)
        step = std::max(step, std::fabs(static_cast<double>(t[i + 1]) - static_cast<double>(t[i])));
    return step * 65535.0;
}

// What a CPU value v reads back as after the trip through v x (1/65535 in float) x 65535 and a truncating
// write (the float row tasks lose a unit on some values; the fast task that writes the integer sample does
// not).
int warpRoundTrip(int v) {
    return static_cast<int>(static_cast<float>(v) * MP_INV65535 * 65535.0f);
}

// The position of a mapping kernel's sample for pixel (x, y) as the host computes it with the kernel's float
// steps one by one, and how far the device's own evaluation may move it (px along x and y). The device
// program is built with -cl-mad-enable: each product may be fused with the sum after it (the host takes the
// fused and the unfused result of each such step and their gap, carried through the later steps), and its
// logarithm may lie some units in the last place from the processor's; its divisions and roots are the
// processor's (Rotate's exact agreement rests on that too).
struct WarpPosition {
    float sx, sy;
    double slackX, slackY;
};

// How far a x b + c lies fused from the same computed in two roundings.
double warpFusedGap(float a, float b, float c) {
    return std::fabs(static_cast<double>(std::fma(a, b, c)) - static_cast<double>(a * b + c));
}

// The bound of a mapping kernel whose roads sample one position two ways: the CPU with 14-bit weights and
// three truncating shifts (each losing below a unit), the device with float weights. At each pixel the host
// models both samples at the host's position, each written as its road writes it (the device truncates its
// float; the CPU writes its integer, through the float trip in the row tasks that take it), and takes their
// difference; the device's position may lie the slack away, which moves a bilinear sample by at most slack x
// the steps between the pixels around it (those of the neighbouring cells too, where it crosses into one). A
// host position within the slack of the picture's edge may be inside on one road and black on the other (the
// largest value of the picture's cell there). Besides, the device's float steps may round the last bit either
// way before its truncating write: a unit, half a unit on the mean.
template <class PositionFn>
PhotoBound warpSampleBound(int width, int height, const std::vector<uint16_t>& rgb, PositionFn&& position) {
    const double W = width, H = height;
    auto at = [&](int x, int y, int k) { return warpClampedValue(rgb, width, height, x, y, k); };
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const WarpPosition q = position(x, y);
            const bool inside = q.sx >= 0.0f && q.sx < static_cast<float>(width) && q.sy >= 0.0f &&
                                q.sy < static_cast<float>(height);
            const bool nearEdge = std::fabs(q.sx) < q.slackX || std::fabs(q.sx - W) < q.slackX ||
                                  std::fabs(q.sy) < q.slackY || std::fabs(q.sy - H) < q.slackY;
            if (nearEdge && (inside || (q.sx > -q.slackX && q.sx < W + q.slackX && q.sy > -q.slackY &&
                                        q.sy < H + q.slackY))) {
                // Black on one road, on the other a sample of the cell at the edge: at most its largest
                // value.
                const int ex = std::clamp(static_cast<int>(q.sx), 0, width - 1);
                const int ey = std::clamp(static_cast<int>(q.sy), 0, height - 1);
                for (int k = 0; k < 3; ++k) {
                    const double b = std::max(
                        {at(ex, ey, k), at(ex + 1, ey, k), at(ex, ey + 1, k), at(ex + 1, ey + 1, k)});
                    largest = std::max(largest, b);
                    sum += b;
                }
                continue;
            }
            if (!inside)
                continue; // black on both roads
            int cpu[3];
            MP_BilinearClamped(q.sx, q.sy, width, height, rgb.data(), cpu);
            // The device's sampler: columns trunc(x), trunc(x) + 1 (the second held to the image), float
            // weights.
            const float tx = std::trunc(q.sx), ty = std::trunc(q.sy);
            const int x0 = std::clamp(static_cast<int>(tx), 0, width - 1),
                      y0 = std::clamp(static_cast<int>(ty), 0, height - 1);
            const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const float ax = q.sx - tx, ay = q.sy - ty;
            for (int k = 0; k < 3; ++k) {
                const float p00 = static_cast<float>(at(x0, y0, k)) / 65535.0f,
                            p10 = static_cast<float>(at(x1, y0, k)) / 65535.0f;
                const float p01 = static_cast<float>(at(x0, y1, k)) / 65535.0f,
                            p11 = static_cast<float>(at(x1, y1, k)) / 65535.0f;
                const float top = p00 * (1.0f - ax) + p10 * ax, bottom = p01 * (1.0f - ax) + p11 * ax;
                const int device =
                    static_cast<int>(std::clamp(top * (1.0f - ay) + bottom * ay, 0.0f, 1.0f) * 65535.0f);
                const int apart =
                    std::max(std::abs(device - cpu[k]), std::abs(device - warpRoundTrip(cpu[k])));
                double moved = 0.0;
                if (q.slackX > 0.0 || q.slackY > 0.0) {
                    int sX = 0, sY = 0;
                    for (int yy = y0; yy <= y0 + 1; ++yy)
                        for (int xx = x0 - 1; xx <= x0 + 1; ++xx)
                            sX = std::max(sX, std::abs(at(xx + 1, yy, k) - at(xx, yy, k)));
                    for (int xx = x0; xx <= x0 + 1; ++xx)
                        for (int yy = y0 - 1; yy <= y0 + 1; ++yy)
                            sY = std::max(sY, std::abs(at(xx, yy + 1, k) - at(xx, yy, k)));
                    moved = q.slackX * sX + q.slackY * sY;
                }
                const double b = apart + moved;
                largest = std::max(largest, b);
                sum += b;
            }
        }
    return {static_cast<int>(std::ceil(largest)) + 1, sum / (3.0 * W * H) + 0.5};
}

// A logarithm's last bits: the device's may lie 3 units in the last place from the true value, the
// processor's within one; a unit in the last place is at most 2^-23 of the value (log 1 is 0 on both).
constexpr double kWarpLogUlps = 4.0 / 8388608.0;

// AddFrame: sx = (x - cx) f + cx, f = 0.9995 / zoom, on both roads; the device may fuse the product with the
// sum.
PhotoBound addFrameBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    const float zoom = warpSlot(p, 0) * 0.5f + 0.5f;
    const float cx = static_cast<float>(width) * warpSlot(p, 1, 0),
                cy = static_cast<float>(height) * warpSlot(p, 1, 1);
    const float f = (1.0f / zoom) * 0.9995f;
    return warpSampleBound(width, height, rgb, [&](int x, int y) {
        const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
        return WarpPosition{dx * f + cx, dy * f + cy, warpFusedGap(dx, f, cx), warpFusedGap(dy, f, cy)};
    });
}

// Perspective: y1 = (y - cy) Z + cy, l = ln((y1 - cy) / H sv + 1), y2 = y1 - (y1 - cy) l, the same along x
// with x1 and x2, then m = ln((x2 - cx) / W sh + 1) moves both by (x2 - cx) m and (y2 - cy) m. Every product
// may be fused with its sum (the gaps); a logarithm moves by its last bits and by its argument's gap over the
// argument (at least 1/2: |sv|, |sh| <= 1/2 and |y1 - cy| <= H); a moved y1 moves y2 (1 + |l|) times as much,
// a moved l |y1 - cy| times as much, and so on to the result.
PhotoBound perspectiveBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float sv = -(warpSlot(p, 0) - 0.5f), sh = -(warpSlot(p, 1) - 0.5f);
    const float Z = 1.0f / (warpSlot(p, 2) + 1.0f);
    const float cx = W * warpSlot(p, 3, 0), cy = H * warpSlot(p, 3, 1);
    return warpSampleBound(width, height, rgb, [&](int x, int y) {
        const float y1 = (static_cast<float>(y) - cy) * Z + cy;
        const float ay = (y1 - cy) / H;
        const float argL = ay * sv + 1.0f;
        const float l = std::log(argL);
        const float y2 = y1 - (y1 - cy) * l;
        const float x1 = (static_cast<float>(x) - cx) * Z + cx;
        const float x2 = x1 - (x1 - cx) * l;
        const float ax = (x2 - cx) / W;
        const float argM = ax * sh + 1.0f;
        const float m = std::log(argM);
        const float sx = x2 - (x2 - cx) * m, sy = y2 - (y2 - cy) * m;
        const double dy1 = warpFusedGap(static_cast<float>(y) - cy, Z, cy);
        const double dx1 = warpFusedGap(static_cast<float>(x) - cx, Z, cx);
        const double dl =
            kWarpLogUlps * std::fabs(l) + (warpFusedGap(ay, sv, 1.0f) + dy1 / H * std::fabs(sv)) / argL;
        const double dy2 =
            dy1 * (1.0 + std::fabs(l)) + std::fabs(y1 - cy) * dl + warpFusedGap(-(y1 - cy), l, y1);
        const double dx2 =
            dx1 * (1.0 + std::fabs(l)) + std::fabs(x1 - cx) * dl + warpFusedGap(-(x1 - cx), l, x1);
        const double dm =
            kWarpLogUlps * std::fabs(m) + (warpFusedGap(ax, sh, 1.0f) + dx2 / W * std::fabs(sh)) / argM;
        return WarpPosition{
            sx, sy, dx2 * (1.0 + std::fabs(m)) + std::fabs(x2 - cx) * dm + warpFusedGap(-(x2 - cx), m, x2),
            dy2 * (1.0 + std::fabs(m)) + std::fabs(y2 - cy) * dm + warpFusedGap(-(y2 - cy), m, y2)};
    });
}

// Magnet: a pixel at distance l < s from the centre moves by disp = s k (1 - v^8) toward it, then the zoom
// about the centre. Within the displacement the device may fuse dx dx + dy dy, (l / s - 0.5) 2 and 1 - v v:
// the host takes each gap and carries it through (the root halves the gap of q over l; v^8 moves 8 v^7 times
// as much as v, and v moves 2 / s times as much as l), a moved l moving the unit vector dx / l not at all in
// its direction and disp dx / l by disp's gap plus |disp| / l times l's. The zoom step may be fused too. A value
// that arrives moved may round to the neighbouring float at each later step (a unit in its last place each).
// A unit in the last place of v (the gap to the next float away from 0).
double warpUlp(float v) {
    const float a = std::fabs(v);
    return static_cast<double>(std::nextafter(a, std::numeric_limits<float>::infinity())) - a;
}

WarpPosition magnetPosition(const Params& p, int width, int height, int x, int y) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float k = (warpSlot(p, 0) * 2.0f - 1.0f) * 0.05f;
    const float s = std::min(W, H) * warpSlot(p, 1);
    const float iz = 1.0f / (warpSlot(p, 2) + 1.0f);
    const float cx = W * warpSlot(p, 3, 0), cy = H * warpSlot(p, 3, 1);
    const float xf = static_cast<float>(x), yf = static_cast<float>(y);
    const float dx = cx - xf, dy = cy - yf;
    const float qq = dx * dx + dy * dy;
    float xm = xf, ym = yf;
    double gapX = 0.0, gapY = 0.0;
    if (s * s >= qq && qq > 0.0f) {
        const float l = std::sqrt(qq);
        const float u = l * (1.0f / s) - 0.5f;
        float v = std::fabs(u * 2.0f);
        const float v1 = v;
        v = (v * v) * (v * v);
        const float disp = s * k * (1.0f - v * v);
        const double dq = warpFusedGap(dx, dx, dy * dy);
        const double dl = dq / (2.0 * l);
        const double dv = 2.0 * (dl / s + warpFusedGap(l, 1.0f / s, -0.5f));
        const double dv8 = 8.0 * std::pow(static_cast<double>(v1), 7.0) * dv + warpFusedGap(-v, v, 1.0f);
        const double dd = std::fabs(s * k) * dv8;
        const float mx = disp * dx / l, my = disp * dy / l;
        xm = xf + mx;
        ym = yf + my;
        // A moved value may round to the neighbouring float at every later step: the quotient's two roundings
        // and the sum's, each a unit in the last place.
        gapX = dd + std::fabs(disp) / l * dl;
        gapY = gapX + 2.0 * warpUlp(my) + warpUlp(ym);
        gapX += 2.0 * warpUlp(mx) + warpUlp(xm);
    }
    const float px = xm - cx, py = ym - cy;
    const float sx = px * iz + cx, sy = py * iz + cy;
    // The zoom step's fused gap, and where the position arrives moved, its own rounding to a neighbour.
    return WarpPosition{sx, sy, gapX * iz + warpFusedGap(px, iz, cx) + (gapX > 0.0 ? warpUlp(sx) : 0.0),
                        gapY * iz + warpFusedGap(py, iz, cy) + (gapY > 0.0 ? warpUlp(sy) : 0.0)};
}

// The device's float steps before its truncating write (a bilinear mix it may fuse): 2^-20 of full scale.
constexpr double kWarpDeviceBits = 65535.0 / (1 << 20);

// One pixel of warpSampleBound as the values both roads can hold there (16-bit units, before the truncating
// write): the CPU's integer sample (a unit below it where the float trip loses one), the device's float sample
// within its last bits, and the slack's move of the device's sample; b takes the pixel's bound of
// warpSampleBound (its mean). A position within the slack of the picture's edge (inside on one road, black on
// the other) is a knife edge: from black to the largest value of the cell there. Returns whether it is one.
bool warpSampleTwin(int width, int height, const std::vector<uint16_t>& rgb, const WarpPosition& q, double* lo,
                    double* hi, double* b) {
    auto at = [&](int x, int y, int k) { return warpClampedValue(rgb, width, height, x, y, k); };
    const bool inside =
        q.sx >= 0.0f && q.sx < static_cast<float>(width) && q.sy >= 0.0f && q.sy < static_cast<float>(height);
    if (warpSampleOnEdge(q.sx, q.sy, q.slackX, q.slackY, width, height)) {
        const int ex = std::clamp(static_cast<int>(q.sx), 0, width - 1);
        const int ey = std::clamp(static_cast<int>(q.sy), 0, height - 1);
        for (int k = 0; k < 3; ++k) {
            b[k] = std::max({at(ex, ey, k), at(ex + 1, ey, k), at(ex, ey + 1, k), at(ex + 1, ey + 1, k)});
            lo[k] = 0.0;
            hi[k] = b[k] + kWarpDeviceBits;
        }
        return true;
    }
    if (!inside) { // black on both roads
        for (int k = 0; k < 3; ++k) {
            b[k] = 0.0;
            lo[k] = 0.0;
            hi[k] = kWarpDeviceBits;
        }
        return false;
    }
    int cpu[3];
    MP_BilinearClamped(q.sx, q.sy, width, height, rgb.data(), cpu);
    const float tx = std::trunc(q.sx), ty = std::trunc(q.sy);
    const int x0 = std::clamp(static_cast<int>(tx), 0, width - 1), y0 = std::clamp(static_cast<int>(ty), 0, height - 1);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float ax = q.sx - tx, ay = q.sy - ty;
    for (int k = 0; k < 3; ++k) {
        const float p00 = static_cast<float>(at(x0, y0, k)) / 65535.0f, p10 = static_cast<float>(at(x1, y0, k)) / 65535.0f;
        const float p01 = static_cast<float>(at(x0, y1, k)) / 65535.0f, p11 = static_cast<float>(at(x1, y1, k)) / 65535.0f;
        const float top = p00 * (1.0f - ax) + p10 * ax, bottom = p01 * (1.0f - ax) + p11 * ax;
        const float dv = std::clamp(top * (1.0f - ay) + bottom * ay, 0.0f, 1.0f) * 65535.0f;
        const int device = static_cast<int>(dv);
        const int apart = std::max(std::abs(device - cpu[k]), std::abs(device - warpRoundTrip(cpu[k])));
        double moved = 0.0;
        if (q.slackX > 0.0 || q.slackY > 0.0) {
            int sX, sY;
            warpCellSteps(rgb, width, height, x0, y0, k, sX, sY);
            moved = q.slackX * sX + q.slackY * sY;
        }
        b[k] = apart + moved;
        const double cpuLo = warpRoundTrip(cpu[k]) < cpu[k] ? cpu[k] - 0.001 : cpu[k];
        lo[k] = std::min(cpuLo, static_cast<double>(dv) - moved - kWarpDeviceBits);
        hi[k] = std::max(static_cast<double>(cpu[k]), static_cast<double>(dv) + moved + kWarpDeviceBits);
    }
    return false;
}

// Magnet at one pixel: the two samplers at its position and the displacement's last bits (the pixel model, the
// tight check). The picture-wide largest difference leaves the knife edge out (a sample within the device's
// drift of the picture's edge: the values beyond it are held at their pixels); the mean is warpSampleBound's.
void magnetPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y, double lo[3],
                     double hi[3]) {
    double b[3];
    warpSampleTwin(w, h, rgb, magnetPosition(p, w, h, x, y), lo, hi, b);
}
PhotoBound magnetBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    TwinSpanBound off;
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double lo[3], hi[3], b[3];
            const bool edge = warpSampleTwin(width, height, rgb, magnetPosition(p, width, height, x, y), lo, hi, b);
            const uint16_t* s = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int k = 0; k < 3; ++k) {
                sum += b[k];
                if (!twinLayerSpan(p, 4, s[k], lo[k], hi[k]))
                    return {-1, -1.0};
                if (!edge)
                    off.add(lo[k], hi[k]);
            }
        }
    return {off.result().max, sum / (static_cast<double>(width) * height) + 0.5};
}

// Warp: both roads walk the same ray with the same float steps (the device rounds every step as the CPU does)
// and average the same pixels, given the same count N = max(1, trunc(D L)), D = (distance / diagonal)^0.6.
// Their powers are not the same function (the device's may lie up to 16 units in the last place from the
// processor's), and the arguments round once or twice more: where D L lies within L D 2^-18 of a whole number
// k, one road may average k - 1 samples and the other k (with a step of the ray of its own). The host walks
// both rays as the roads do and takes their averages' difference; the glow min(1, (a^2 + c^2) 0.707) moves by
// at most 1.414 times the average, so the result by at most (1 + 0.414 g) x that. Elsewhere only the curve's
// table step (see warpCurveStepUnits) and the last bit before the truncating write (a unit, half a unit on
// the mean) remain.
PhotoBound warpRayBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float length = warpSlot(p, 0) * 500.0f + 1.0f;
    const float g = warpSlot(p, 1);
    float cx = W * warpSlot(p, 2, 0), cy = H * warpSlot(p, 2, 1);
    if (cx >= W)
        cx = W - 1.0f;
    if (cy >= H)
        cy = H - 1.0f;
    const int L = std::max(1, static_cast<int>(length));
    const double Lf = L, diag = std::sqrt(static_cast<double>(W) * W + static_cast<double>(H) * H);
    const double curve = warpCurveStepUnits(p, 3);
    double largest = 0.0, sum = 0.0;
    // The average along the ray of N samples from (x, y), as both roads walk it and scale it (16-bit units).
    auto walk = [&](int x, int y, int N, double* avg) {
        const float step = (static_cast<float>(L) * 0.003f) / static_cast<float>(N);
        float xi = static_cast<float>(x), yi = static_cast<float>(y);
        int64_t total[3] = {0, 0, 0};
        for (int i = 0; i < N; ++i) {
            const int col = std::clamp(static_cast<int>(xi), 0, width - 1);
            const int row = std::clamp(static_cast<int>(yi), 0, height - 1);
            const uint16_t* s = &rgb[(static_cast<size_t>(row) * width + col) * 3];
            for (int k = 0; k < 3; ++k)
                total[k] += s[k];
            xi = xi + (cx - xi) * step;
            yi = yi + (cy - yi) * step;
        }
        for (int k = 0; k < 3; ++k)
            avg[k] =
                static_cast<double>(static_cast<float>(total[k]) * (1.5259022e-05f / static_cast<float>(N))) *
                65535.0;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double ex = cx - x, ey = cy - y;
            const double DL = std::pow(std::sqrt(ex * ex + ey * ey) / diag, 0.6) * Lf;
            const double k = std::round(DL);
            if (k < 1.0 || std::fabs(DL - k) > DL * (1.0 / 262144.0) + 1e-9)
                continue;
            double one[3], other[3];
            walk(x, y, static_cast<int>(k), one);
            walk(x, y, std::max(1, static_cast<int>(k) - 1), other);
            for (int c = 0; c < 3; ++c) {
                const double b = (1.0 + 0.414 * g) * std::fabs(one[c] - other[c]);
                largest = std::max(largest, b);
                sum += b;
            }
        }
    return {static_cast<int>(std::ceil(std::min(largest, 65535.0) + curve)) + 1,
            sum / (3.0 * static_cast<double>(width) * height) + curve + 0.5};
}

// DirBlur: both roads average the same pixels along the same path (the same float steps, products and sums
// rounded one by one) and mix them alike; only the curve's table step (warpCurveStepUnits) and the last bit
// before the truncating write (a unit, half a unit on the mean) differ.
PhotoBound dirBlurBound(const Params& p, int, int, const std::vector<uint16_t>&) {
    const double curve = warpCurveStepUnits(p, 2);
    return {static_cast<int>(std::ceil(curve)) + 1, curve + 0.5};
}

// DirSharpen: both roads take the same path average a and raise |a - c| to the power 0.65 at its 16-bit step
// i = trunc(|a - c| x 65535) (the CPU from its table of (i / 65535)^0.65, the device directly, a few units in
// the last place apart). They read the source c differently: the CPU as v x (1/65535 rounded to float), the
// device as v / 65535, which may lie a unit in the last place apart; where |a - c| lies on a whole 16-bit
// step that decides i one step either way, and the power's step P(i) - P(i - 1) is largest at the first one
// (65535^0.35, about 49 units). The host models both indexes from the path's sums and takes s x |P(i_device)
// - P(i_CPU)| at every value (s the strength; the curve's weight at most 1), plus the curve's table step and
// the last bit before the truncating write (a unit, half a unit on the mean).
PhotoBound dirSharpenStepBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float st = warpSlot(p, 0);
    const float ex = warpSlot(p, 1, 2) * W - warpSlot(p, 1, 0) * W;
    const float ey = warpSlot(p, 1, 3) * H - warpSlot(p, 1, 1) * H;
    const float dx = 0.125f * ex - (-0.125f * ex);
    const float dy = 0.125f * ey - (-0.125f * ey);
    int64_t len = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
    const int64_t step = std::max<int64_t>(
        1, static_cast<int64_t>(std::pow(static_cast<float>(std::max<int64_t>(len - 1000, 0)), 0.125f)));
    len = std::max<int64_t>(1, std::min<int64_t>(len, static_cast<int64_t>(p.previewscalingfactor * 500.0f)));
    const float add = static_cast<float>(step) / static_cast<float>(len);
    const float incX = dx * add, incY = dy * add, factor = add * (1.0f / 65535.0f);
    auto power = [](int i) { return std::pow(static_cast<double>(i) / 65535.0, 0.65); };
    const double curve = warpCurveStepUnits(p, 2);
    double largest = 0.0, sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float px = static_cast<float>(x) - 0.125f * ex, py = static_cast<float>(y) - 0.125f * ey;
            int64_t s[3] = {0, 0, 0};
            for (int64_t c = 0; c < len; c += step) {
                const int col = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(px), 0, width - 1));
                const int row =
                    static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(py), 0, height - 1));
                const uint16_t* q = &rgb[(static_cast<size_t>(row) * width + col) * 3];
                for (int k = 0; k < 3; ++k)
                    s[k] += q[k];
                px += incX;
                py += incY;
            }
            const uint16_t* src = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int k = 0; k < 3; ++k) {
                const float a = static_cast<float>(s[k]) * factor;
                const int iCpu =
                    static_cast<int>(std::fabs(a - static_cast<float>(src[k]) * MP_INV65535) * 65535.0f);
                const int iDevice = static_cast<int>(
                    std::floor(std::fabs(a - static_cast<float>(src[k]) / 65535.0f) * 65535.0f));
                const double b =
                    iCpu == iDevice ? 0.0 : st * std::fabs(power(iDevice) - power(iCpu)) * 65535.0;
                largest = std::max(largest, b);
                sum += b;
            }
        }
    return {static_cast<int>(std::ceil(largest + curve)) + 1,
            sum / (3.0 * static_cast<double>(width) * height) + curve + 0.5};
}

// WaveDistort: both roads take the same first sample position (the sine and cosine at the same 16-bit phase
// index, the CPU's from its table, the device's computed, at most 4 units in the last place apart: below 5e-7
// of the value, which moves the position by WA 5e-7 |sin| Z px) and sample it two ways, as the mapping
// kernels do (warpSampleBound). From there the sample's luminance steers the rest: the brightness wave reads
// its sines at indexes of arguments that move with it. The host follows both roads from their own samples
// (the CPU's 14-bit integer sample, the device's float one) through the four phase indexes, the brightness
// b^4 / 2 + 1.001 (b = 1 - |q| / 2) and the mix c (v B + 1 - v), and takes the written values' difference.
// What it cannot follow is the device's last bits: where one of the device's four arguments lies within its
// rounding of an index step (the sample's last bits, 2^-22, and its move by the position's slack, carried by the
// luminance into nx and ny, times u; the tables' 5e-7 through the amplitudes into X2 and Y2), that index may be
// one step off, which moves a sine by at most 2 pi / 65535, X2 or Y2 by WA 1.5 or HA 1.5 times that, q by the
// steps of its waves that moves them over (u per pixel, and one), and the result by c times twice half of q's
// move; the curve v (table step against the spline) by a table step times 0.501 c, for each 16-bit step the
// luminance may move. A value that arrives moved may round to the neighbouring float at each later step of a
// position (a unit in its last place each, carried through the steps after it: chainUlps); the pixel model
// showed the device there. Besides, the finishing step's rounding: a unit, half a unit on the mean. The roads
// agree at animation counter 0 only (the device's animation terms are 0.4 times the CPU's).
// One road's follow-up as above at one pixel: the knife edge (a sample within the tables' last bits of the
// picture's edge: black on one road, on the other at most the brightened cell's largest value) is told apart,
// and the values both roads can hold are given as a span (16-bit units, before the truncating write: each
// road's modelled value within the last bits of its float steps, the device's besides within its index steps
// and its sample's move); b takes the pixel's bound of the earlier picture-wide derivation (its mean).
struct WaveDistortTwin {
    float W, H, fx, fy, ax, ay, Z, iw, ih, ux1, uy1, ux3, uy3, ux17, uy21, WA, HA, lumr, lumg, lumb;
    double curve;
    bool animated;
    std::vector<float> table;
    static constexpr double step = 2.0 * 3.14159265358979 / 65535.0, tableBits = 5e-7, lumBits = 1.0 / 4194304.0;

    WaveDistortTwin(const Params& p, int width, int height) : table(MP_TABLE_SIZE) {
        W = static_cast<float>(width);
        H = static_cast<float>(height);
        const float pi = 3.1415927f;
        fx = warpSlot(p, 0) * 3.0f * 2.0f * pi;
        fy = warpSlot(p, 1) * 3.0f * 2.0f * pi;
        ax = warpSlot(p, 2) * 0.1f;
        ay = warpSlot(p, 3) * 0.1f;
        Z = 1.0f / (warpSlot(p, 4) + 1.0f);
        iw = 1.0f / W;
        ih = 1.0f / H;
        ux1 = iw * fx * 1.0f / 6.2831855f * 65535.0f;
        uy1 = ih * fy * 1.0f / 6.2831855f * 65535.0f;
        ux3 = iw * fx * 3.0f / 6.2831855f * 65535.0f;
        uy3 = ih * fy * 3.0f / 6.2831855f * 65535.0f;
        ux17 = iw * fx * 1.7f / 6.2831855f * 65535.0f;
        uy21 = ih * fy * 2.1f / 6.2831855f * 65535.0f;
        WA = W * ax;
        HA = H * ay;
        lumr = p.lumr;
        lumg = p.lumg;
        lumb = p.lumb;
        curve = warpCurveStepUnits(p, 5) / 65535.0;
        animated = p.anim_count != 0.0f && std::isfinite(p.anim_count);
        const float* c = p.p[5];
        MP_cubicSplineTable(0, MP_TABLE_SIZE, table.data(), c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5],
                            c[7], c[9], c[11]);
    }
    // The units in the last place a moved term A adds along ((A + t) i - 0.5) Z + 0.5) L, in pixels: each step of
    // the chain may round to the neighbouring float (its unit carried through the steps after it).
    double chainUlps(float A, float t, float i, float L) const {
        const float t1 = A + t, t2 = t1 * i, t3 = t2 - 0.5f, t4 = t3 * Z, t5 = t4 + 0.5f, t6 = t5 * L;
        return (warpUlp(A) + warpUlp(t1)) * i * Z * L + (warpUlp(t2) + warpUlp(t3)) * Z * L +
               (warpUlp(t4) + warpUlp(t5)) * L + warpUlp(t6);
    }
    static int phase(float v) { return static_cast<int>(static_cast<int64_t>(v) & 0xFFFF); }
    static float sine(int i) { return std::sin(static_cast<float>(i) * 1.5259022e-05f * 3.1415927f * 2.0f); }
    static float cosine(int i) { return std::cos(static_cast<float>(i) * 1.5259022e-05f * 3.1415927f * 2.0f); }
    // Whether an argument a (index a u) lies within its rounding d (in index steps) of a step.
    static bool nearStep(double a, double d) {
        const double f = a - std::floor(a);
        return f < d || 1.0 - f < d;
    }

    bool at(const std::vector<uint16_t>& rgb, int width, int height, int x, int y, double* lo, double* hi,
            double* bound) const {
        auto value = [&](int xx, int yy, int k) { return warpClampedValue(rgb, width, height, xx, yy, k); };
        if (animated) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = 0.0;
                hi[k] = bound[k] = 65535.0;
            }
            return false;
        }
        const float xf = static_cast<float>(x), yf = static_cast<float>(y);
        const float s1 = sine(phase(static_cast<float>(x + y) * ux1)), c1 = cosine(phase(static_cast<float>(y - x) * uy1));
        const float sx = ((WA * s1 + xf) * iw - 0.5f) * Z + 0.5f;
        const float sy = ((HA * c1 + yf) * ih - 0.5f) * Z + 0.5f;
        const float SX = sx * W, SY = sy * H;
        // 4 units in the last place of the sine or cosine (0 where it is 0 on both), and where it moves, each
        // later step of the position may round to the neighbouring float.
        const double slackX = WA * s1 == 0.0f ? 0.0 : WA * tableBits * std::fabs(s1) * Z + chainUlps(WA * s1, xf, iw, W);
        const double slackY = HA * c1 == 0.0f ? 0.0 : HA * tableBits * std::fabs(c1) * Z + chainUlps(HA * c1, yf, ih, H);
        const bool inside = SX >= 0.0f && SX < W && SY >= 0.0f && SY < H;
        const int cx0 = std::clamp(static_cast<int>(SX), 0, width - 1),
                  cy0 = std::clamp(static_cast<int>(SY), 0, height - 1);
        if (warpSampleOnEdge(SX, SY, slackX, slackY, width, height)) {
            // Black on one road: at most the brightened cell's largest value.
            for (int k = 0; k < 3; ++k) {
                bound[k] = std::min(65535.0, 1.501 * std::max({value(cx0, cy0, k), value(cx0 + 1, cy0, k),
                                                               value(cx0, cy0 + 1, k), value(cx0 + 1, cy0 + 1, k)}));
                lo[k] = 0.0;
                hi[k] = bound[k] + kWarpDeviceBits;
            }
            return true;
        }
        if (!inside) { // black on both roads
            for (int k = 0; k < 3; ++k) {
                bound[k] = 0.0;
                lo[k] = 0.0;
                hi[k] = kWarpDeviceBits;
            }
            return false;
        }
        int cpu[3];
        MP_BilinearClamped(SX, SY, width, height, rgb.data(), cpu);
        const float tx = std::trunc(SX), ty = std::trunc(SY);
        const int x1 = std::min(cx0 + 1, width - 1), y1 = std::min(cy0 + 1, height - 1);
        const float fax = SX - tx, fay = SY - ty;
        float roads[2][3];
        double moved[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < 3; ++k) {
            const float p00 = value(cx0, cy0, k) / 65535.0f, p10 = value(x1, cy0, k) / 65535.0f;
            const float p01 = value(cx0, y1, k) / 65535.0f, p11 = value(x1, y1, k) / 65535.0f;
            const float top = p00 * (1.0f - fax) + p10 * fax, bottom = p01 * (1.0f - fax) + p11 * fax;
            roads[0][k] = cpu[k] * MP_INV65535;
            roads[1][k] = top * (1.0f - fay) + bottom * fay;
            if (slackX > 0.0 || slackY > 0.0) {
                int sX, sY;
                warpCellSteps(rgb, width, height, cx0, cy0, k, sX, sY);
                moved[k] = slackX * sX + slackY * sY;
            }
        }
        float values[2][3];
        double edge = 0.0; // the device's index one step off, as a share of c
        for (int r = 0; r < 2; ++r) {
            const float* c = roads[r];
            const float lum = c[1] * lumg + c[0] * lumr + c[2] * lumb;
            const float nx = lum * W * 0.1f + xf, ny = yf - lum * H * 0.1f;
            const float a3 = (ny + nx) * ux3, a4 = (ny - nx) * uy3;
            const float sw3 = sine(phase(a3)), cw4 = cosine(phase(a4));
            const float X2 = (((WA * sw3 * 1.5f + nx) * iw - 0.5f) * Z + 0.5f) * W;
            const float Y2 = (((HA * cw4 * 1.5f + ny) * ih - 0.5f) * Z + 0.5f) * H;
            const float a21 = (Y2 - X2) * uy21, a17 = (Y2 + X2) * ux17;
            const float q = cosine(phase(a21)) + sine(phase(a17));
            float b = static_cast<float>(1.0 - std::fabs(static_cast<double>(q)) * 0.5);
            b = (b * b) * (b * b) * 0.5f + 0.001f + 1.0f;
            const float v = table[static_cast<size_t>(phase(lum * 65535.0f))];
            for (int k = 0; k < 3; ++k)
                values[r][k] = std::clamp(b * c[k] * v + (1.0f - v) * c[k], 0.0f, 1.0f) * 65535.0f;
            if (r == 1) {
                // The device's last bits: an argument within its rounding of a step (an index of a wave
                // without steps, u = 0, stays 0). Its luminance carries its sample's last bits and the sample's
                // move (moved, weighted as the luminance weighs the channels), and nx and ny round once more
                // where it moves; each later step of X2 and Y2 may round to the neighbouring float.
                const double dLum = (lumr * moved[0] + lumg * moved[1] + lumb * moved[2]) / 65535.0;
                const double dn = (lumBits + dLum) * 0.1 * (W + H) + warpUlp(nx) + warpUlp(ny);
                const double dX = Z * (std::max(WA, HA) * 1.5 * tableBits + dn) +
                                  std::max(chainUlps(WA * sw3 * 1.5f, nx, iw, W), chainUlps(HA * cw4 * 1.5f, ny, ih, H));
                double dX2 = dX, dY2 = dX;
                if (ux3 > 0.0f && nearStep(a3, dn * ux3))
                    dX2 += Z * WA * 1.5 * step;
                if (uy3 > 0.0f && nearStep(a4, dn * uy3))
                    dY2 += Z * HA * 1.5 * step;
                double dq = 0.0;
                const double d21 = (dX2 + dY2) * uy21, d17 = (dX2 + dY2) * ux17;
                if (uy21 > 0.0f && (nearStep(a21, d21) || dX2 + dY2 > 2.0 * dX))
                    dq += std::min(2.0, (d21 + 1.0) * step);
                if (ux17 > 0.0f && (nearStep(a17, d17) || dX2 + dY2 > 2.0 * dX))
                    dq += std::min(2.0, (d17 + 1.0) * step);
                edge = 2.0 * std::min(1.0, dq * 0.5) + 0.501 * curve * (1.0 + dLum * 65535.0);
            }
        }
        for (int k = 0; k < 3; ++k) {
            const double c = std::max(roads[0][k], roads[1][k]) * 65535.0;
            const double extra = 1.501 * moved[k] + c * edge;
            const int written0 = static_cast<int>(values[0][k]), written1 = static_cast<int>(values[1][k]);
            bound[k] = std::min(65535.0, std::abs(written1 - written0) + extra);
            lo[k] = std::min(static_cast<double>(values[0][k]), values[1][k] - extra) - kWarpDeviceBits;
            hi[k] = std::max(static_cast<double>(values[0][k]), values[1][k] + extra) + kWarpDeviceBits;
        }
        return false;
    }
};

// WaveDistort at one pixel (the pixel model, the tight check). The picture-wide largest difference leaves the
// knife edge out (the values beyond it are held at their pixels); the mean is the earlier derivation's.
void waveDistortPixelSpan(const Params& p, int w, int h, const std::vector<uint16_t>& rgb, int x, int y,
                          double lo[3], double hi[3]) {
    // The model of the record's settings, kept while they stay (its curve's table is a pass of its own).
    thread_local std::unique_ptr<WaveDistortTwin> twin;
    thread_local Params key;
    thread_local int keyW = -1, keyH = -1;
    const size_t slotBytes = 6 * sizeof(p.p[0]);
    if (!twin || keyW != w || keyH != h || std::memcmp(key.p, p.p, slotBytes) != 0 || key.lumr != p.lumr ||
        key.lumg != p.lumg || key.lumb != p.lumb || key.anim_count != p.anim_count) {
        twin = std::make_unique<WaveDistortTwin>(p, w, h);
        std::memcpy(key.p, p.p, slotBytes);
        key.lumr = p.lumr;
        key.lumg = p.lumg;
        key.lumb = p.lumb;
        key.anim_count = p.anim_count;
        keyW = w;
        keyH = h;
    }
    double b[3];
    twin->at(rgb, w, h, x, y, lo, hi, b);
}
PhotoBound waveDistortBound(const Params& p, int width, int height, const std::vector<uint16_t>& rgb) {
    const WaveDistortTwin twin(p, width, height);
    if (twin.animated)
        return {65535, 65535.0};
    TwinSpanBound off;
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double lo[3], hi[3], b[3];
            const bool edge = twin.at(rgb, width, height, x, y, lo, hi, b);
            const uint16_t* s = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int k = 0; k < 3; ++k) {
                sum += b[k];
                if (!twinLayerSpan(p, 6, s[k], lo[k], hi[k]))
                    return {-1, -1.0};
                if (!edge)
                    off.add(lo[k], hi[k]);
            }
        }
    return {off.result().max, sum / (3.0 * static_cast<double>(width) * height) + 0.5};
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
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.9f});
               centre(p, 1, 0.5f, 0.5f);
           }},
          {"zoom 0.8 off centre",
           [](Params* p) {
               sliders(p, {0.6f});
               centre(p, 1, 0.4f, 0.6f);
           }}},
         // Both roads shrink by zoom / 0.9995; the device samples with float bilinear weights, the CPU with
         // 14-bit ones (measured 4 max, 0.44 mean on a photograph, whose frame edge pixels are not black).
         8,
         1.0,
         "14-bit against float bilinear weights (host model below)",
         allTo(1, 1),
         kSmooth,
         // On camera photographs the same two samplers at the picture's own steps (host model of both, and
         // the device's fused position steps; addFrameBound).
         -1,
         -1.0,
         -1.0,
         addFrameBound},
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
         // On camera photographs the two samplers at the picture's own steps, the logarithms' last bits and
         // the fused steps moving the device's position (perspectiveBound).
         -1,
         -1.0,
         -1.0,
         perspectiveBound},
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
         // On camera photographs the two samplers at each pixel's position and the displacement's last bits
         // (magnetPixelSpan, the tight check); the picture-wide largest difference leaves out the knife edge
         // of a sample within the device's drift of the picture's edge (magnetBound).
         -1,
         -1.0,
         -1.0,
         magnetBound,
         magnetPixelSpan},
        {"MP_calcPixelAirbag",
         3,
         4,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.25f, 0.0f});
               centre(p, 2, 0.5f, 0.5f);
           }},
          {"strong, zoomed, off centre",
           [](Params* p) {
               sliders(p, {0.8f, 0.1f});
               centre(p, 2, 0.4f, 0.6f);
           }}},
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
         // On camera photographs the two samples' difference steers the brightness wave through the sample's
         // luminance, followed on both roads at each pixel (waveDistortPixelSpan, the tight check); the
         // picture-wide largest difference leaves out the knife edge of a sample within the tables' last bits
         // of the picture's edge (waveDistortBound).
         -1,
         -1.0,
         -1.0,
         waveDistortBound,
         waveDistortPixelSpan},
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
         // On camera photographs a count D L that lies on a whole number within the powers' last bits gives
         // the roads rays of different counts (measured 102 on a whole preview, at a hard edge); elsewhere
         // the curve's table step and the last bit (warpRayBound).
         -1,
         -1.0,
         -1.0,
         warpRayBound},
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
         // On camera photographs the same: the curve's table step and the last bit (dirBlurBound).
         -1,
         -1.0,
         -1.0,
         dirBlurBound},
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
         // On camera photographs the source read two ways decides the power's index one step apart where
         // the difference lies on a whole 16-bit step (flat areas, one unit off the path's mean: measured 25
         // at the defaults, half of the first step's 49 units); the host models both indexes
         // (dirSharpenStepBound).
         -1,
         -1.0,
         -1.0,
         dirSharpenStepBound},
        {"MP_calcPixelRadialBlur",
         2,
         3,
         {{"defaults",
           [](Params* p) {
               sliders(p, {0.5f, 0.6f});
           }},
          {"longest, turning the other way",
           [](Params* p) {
               sliders(p, {1.0f, 0.3f});
           }}},
         // The twin walks the circle with the CPU's fixed-point angle and takes sine and cosine at the same
         // 16-bit index, so both roads read the same pixels; a sample position that lies within a rounding
         // error of a pixel border (an arc tangent or a sine one step apart) may still truncate the other way
         // and move one sample of n by one pixel (measured 11 max, 0.001 mean).
         24,
         0.5,
         "the CPU's fixed-point angle over the sine table's angles; a sample on a pixel border may truncate "
         "the "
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
