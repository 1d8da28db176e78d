// The device's shared bilinear sampler against the CPU at coordinates just below a power of two. There x + 1
// rounds up in float (63.9999962 + 1 gives 65), so a sampler that takes the second column as floor(x + 1)
// blends columns 63 and 65 instead of 63 and 64. The lens correction draws every pixel towards the centre
// with a factor just below 1 next to it; on a 125 x 62 picture with strength 0 and the centre in the middle,
// pixel (64, 31) reads column 63.9999962 at row 31 and pixel (63, 32) reads row 31.9999981 at column 63.
// Both roads compute these positions in the same float steps (with or without fused multiply-adds).
#include "test_opencl_tone_support.h"

#include <cmath>

namespace oktest::ocl {

namespace {

constexpr int kSW = 125;
constexpr int kSH = 62;

// Red steps between columns 64 and 65, green between rows 32 and 33, blue at both: a sample that reaches one
// column or row too far shows the step in full.
std::vector<uint16_t> stepImage() {
    std::vector<uint16_t> img(static_cast<size_t>(kSW) * kSH * 3);
    for (int y = 0; y < kSH; ++y)
        for (int x = 0; x < kSW; ++x) {
            uint16_t* p = img.data() + (static_cast<size_t>(y) * kSW + x) * 3;
            p[0] = static_cast<uint16_t>(x > 64 ? 42000 : 20000);
            p[1] = static_cast<uint16_t>(y > 32 ? 45000 : 15000);
            p[2] = static_cast<uint16_t>(10000 + (x > 64 ? 20000 : 0) + (y > 32 ? 25000 : 0));
        }
    return img;
}

std::vector<uint16_t> runOn(int mode, const std::vector<uint16_t>& src, const Params& p) {
    MP_UI_SetCalcForceMode(mode);
    std::vector<uint16_t> in = src, out(src.size(), 0xBEEF);
    Params copy = p;
    const RunResult r = run("MP_calcPixelLensCorrection", kSW, kSH, in.data(), out.data(), &copy);
    EXPECT_EQ(r.result, 0);
    const char* road = mode == MP_CALCMODE_CPU ? "/CPU/" : "/OCL_CPU/";
    EXPECT_NE(timingLine(r.log).find(std::string("MP_calcPixelLensCorrection") + road), std::string::npos)
        << r.log;
    return out;
}

} // namespace

class OpenCLSampler : public OpenCLTest {};

TEST_F(OpenCLSampler, LensCorrectionJustBelowAPowerOfTwoReadsTheNextColumnAndRowLikeTheCPU) {
    // The positions the two pixels draw from, as both roads compute them.
    const float w = kSW, h = kSH, dz = 10.0f, m = h;
    auto drawn = [&](int x, int y, float* tx, float* ty) {
        const float dx = (w / m) * (static_cast<float>(x) * (1.0f / w) - 0.5f);
        const float dy = (static_cast<float>(y) * (1.0f / h) - 0.5f) * (h / m);
        const float f = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
        *tx = (static_cast<float>(x) - w * 0.5f) * f + w * 0.5f;
        *ty = (static_cast<float>(y) - h * 0.5f) * f + h * 0.5f;
    };
    float tx = 0.0f, ty = 0.0f;
    drawn(64, 31, &tx, &ty);
    ASSERT_EQ(tx, std::nextafter(64.0f, 0.0f));
    ASSERT_EQ(ty, 31.0f);
    drawn(63, 32, &tx, &ty);
    ASSERT_EQ(tx, 63.0f);
    ASSERT_EQ(ty, std::nextafter(32.0f, 0.0f));

    auto p = tone::baseParams();
    p->p[0][0] = 0.0f; // strength 0: dz = 10
    p->p[1][0] = 0.5f;
    p->p[1][1] = 0.5f;
    const auto src = stepImage();
    const auto cpu = runOn(MP_CALCMODE_CPU, src, *p);
    const auto dev = runOn(MP_CALCMODE_OPENCL_CPU, src, *p);

    struct Probe {
        int x, y;
        uint16_t expected[3]; // the source pixel at column trunc(tx) + 1 (fraction almost 1), row trunc(ty) + 1
    };
    const Probe probes[] = {
        {64, 31, {20000, 15000, 10000}}, // column 63.9999962: column 64, not 65
        {63, 32, {20000, 15000, 10000}}, // row 31.9999981: row 32, not 33
    };
    for (const Probe& pr : probes)
        for (int c = 0; c < 3; ++c) {
            const size_t i = (static_cast<size_t>(pr.y) * kSW + pr.x) * 3 + c;
            EXPECT_LE(std::abs(int(dev[i]) - int(cpu[i])), 1)
                << "pixel (" << pr.x << ", " << pr.y << ") channel " << c << ": device " << dev[i] << ", CPU "
                << cpu[i];
            EXPECT_LE(std::abs(int(dev[i]) - int(pr.expected[c])), 1)
                << "pixel (" << pr.x << ", " << pr.y << ") channel " << c;
        }
    // Elsewhere the roads differ only by the CPU's 14-bit weights across the steps.
    const tone::Diff d = tone::compare(cpu, dev);
    EXPECT_LE(d.max, 3) << "at pixel " << d.at / 3 % kSW << ", " << d.at / 3 / kSW;
}

} // namespace oktest::ocl
