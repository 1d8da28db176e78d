// Chained device runs: the tone curve, brightness/contrast/gamma and the vignette run one after another with
// the image kept on the device between them. A chain must give exactly what the same three runs give
// unchained, each uploading its input and reading its output; a member forced onto the CPU takes the chain's
// image back and the chain goes on from its result.
#include "test_opencl_tone_support.h"

namespace {

using namespace oktest::ocl;
using namespace oktest::ocl::tone;

struct Member {
    const char* kernel;
    std::unique_ptr<Params> params;
};

std::vector<Member> members(bool masked) {
    std::vector<Member> m;
    m.push_back({"MP_calcPixelGradationLagrange", baseParams()});
    curve(m.back().params.get(), 0, {0.0f, 0.26f, 0.47f, 0.65f, 0.83f, 1.0f});
    m.push_back({"MP_calcPixelBasicTools", baseParams()});
    Params* b = m.back().params.get();
    b->p[0][0] = 0.6f;
    b->p[1][0] = 0.65f;
    b->p[2][0] = 0.3f;
    curve(b, 3, {1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.1f});
    if (masked)
        fullPath(b, 4, 5);
    m.push_back({"MP_calcPixelVignette", baseParams()});
    Params* v = m.back().params.get();
    v->p[0][0] = 0.3f;
    v->p[1][0] = 0.1f;
    v->p[2][0] = 0.5f;
    v->p[3][0] = v->p[3][1] = 0.5f;
    colour(v, 4, 1.0f, 0.9f, 0.8f);
    return m;
}

struct ChainRun {
    std::vector<uint16_t> out;
    std::vector<std::vector<uint16_t>> between; // the host destinations of the first two members
    std::string log;
};

// Runs the three members over the fixture in device mode 2, each on its own copy of its record and from the
// host destination of the one before; chained: flags (true, false), (false, false), (false, true).
ChainRun runChain(const std::vector<Member>& ms, bool chained) {
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    ChainRun r;
    std::vector<uint16_t> in = gradientNoiseImage(kW, kH);
    for (size_t i = 0; i < ms.size(); ++i) {
        std::vector<uint16_t> out(in.size(), 0xBEEF);
        Params copy = *ms[i].params;
        const bool writeInput = !chained || i == 0;
        const bool readOutput = !chained || i + 1 == ms.size();
        const RunResult res =
            run(ms[i].kernel, kW, kH, in.data(), out.data(), &copy, 6, 6, writeInput, readOutput);
        EXPECT_EQ(res.result, 0) << ms[i].kernel;
        r.log += res.log;
        if (i + 1 < ms.size())
            r.between.push_back(out);
        in = std::move(out);
    }
    r.out = std::move(in);
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    return r;
}

// Whether the log's timing line of `kernel` names `road` ("/OCL_CPU/" or "/CPU/").
bool ranOn(const std::string& log, const char* kernel, const char* road) {
    return log.find(std::string(kernel) + road) != std::string::npos;
}

class OpenCLChain : public OpenCLTest {};

TEST_F(OpenCLChain, ChainEqualsTheUnchainedDeviceRuns) {
    for (bool masked : {false, true}) {
        const auto ms = members(masked);
        const ChainRun single = runChain(ms, false);
        const ChainRun chain = runChain(ms, true);
        for (const Member& m : ms)
            EXPECT_TRUE(ranOn(chain.log, m.kernel, "/OCL_CPU/")) << m.kernel << "\n" << chain.log;
        EXPECT_TRUE(chain.out == single.out) << (masked ? "masked" : "plain");
        EXPECT_FALSE(chain.out == gradientNoiseImage(kW, kH));
        // The image stayed on the device: the members that leave it there write nothing into host memory.
        for (const auto& between : chain.between)
            EXPECT_TRUE(std::all_of(between.begin(), between.end(), [](uint16_t v) { return v == 0xBEEF; }));
    }
}

// With the force-CPU flag of BasicTools set, the chain brings its image back for that member, which runs
// on the CPU, and the vignette goes on from the CPU's result.
TEST_F(OpenCLChain, MemberForcedOntoTheCPUBreaksTheChainWithoutChangingTheResult) {
    const auto ms = members(false);
    ASSERT_STREQ(MP_GetForceCPUKernelName(3), "MP_calcPixelBasicTools");
    KernelForceCPUFlags[3] = 1;
    const ChainRun chain = runChain(ms, true);
    const ChainRun single = runChain(ms, false);
    EXPECT_TRUE(ranOn(chain.log, "MP_calcPixelGradationLagrange", "/OCL_CPU/")) << chain.log;
    EXPECT_TRUE(ranOn(chain.log, "MP_calcPixelBasicTools", "/CPU/")) << chain.log;
    EXPECT_TRUE(ranOn(chain.log, "MP_calcPixelVignette", "/OCL_CPU/")) << chain.log;
    EXPECT_TRUE(ranOn(single.log, "MP_calcPixelBasicTools", "/CPU/")) << single.log;
    // The first member left its result on the device; the CPU member took it from there.
    EXPECT_TRUE(std::all_of(chain.between[0].begin(), chain.between[0].end(),
                            [](uint16_t v) { return v == 0xBEEF; }));
    EXPECT_TRUE(chain.out == single.out);
    EXPECT_FALSE(chain.out == gradientNoiseImage(kW, kH));
}

} // namespace
