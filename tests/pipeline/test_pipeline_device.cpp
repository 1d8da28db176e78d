// A stack of operators with device forms, run chained on the OpenCL CPU device, against the same stack
// forced onto the CPU.
//
// Tolerance: the device forms of GradationLagrange (12 units) and BasicTools (8 units) differ from their CPU
// twins by the table quantisation documented with the kernels' own comparison; chained, the second kernel
// receives the first one's difference with a gain near 1, so the stack is held to the sum of both bounds.
// A Sharpen operator between them has no device form: the chain must bring its image back to the CPU and
// go on from there, within the same bound.
#include "pipeline/CPostProcessing.h"
#include "operator_fixture.h"
#include "engine/mp_settings.h"
#include "engine/test_opencl_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using oktest::makeOperator;

SOperator gradation() {
    return makeOperator("MP_calcPixelGradationLagrange",
                        {{2, {0.0f, 0.0f, 0.2f, 0.26f, 0.4f, 0.47f, 0.6f, 0.65f, 0.8f, 0.83f, 1.0f, 1.0f}},
                         {5, {0.0f, 100.0f}},
                         {6, {}}});
}

SOperator basicTools() {
    return makeOperator("MP_calcPixelBasicTools",
                        {{0, {0.6f}},
                         {0, {0.65f}},
                         {0, {0.3f}},
                         {2, {0.0f, 1.0f, 0.2f, 0.9f, 0.4f, 0.7f, 0.6f, 0.5f, 0.8f, 0.3f, 1.0f, 0.1f}},
                         {5, {0.0f, 100.0f}},
                         {6, {}}});
}

SOperator sharpen() {
    return makeOperator("MP_calcPixelSharpen", {{0, {0.5f}},
                                                {2, {0.0f, 1.0f, 0.2f, 1.0f, 0.4f, 1.0f, 0.6f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f}},
                                                {5, {0.0f, 100.0f}},
                                                {6, {}}});
}

class PipelineDevice : public oktest::ocl::OpenCLTest {
  protected:
    std::vector<uint16_t> process(CPostProcessing& pp, int forcedMode) {
        MP_UI_SetCalcForceMode(forcedMode);
        EXPECT_TRUE(CPostProcessing::allocateBuffer(source_.data(), kW, kH, kW, kH, false));
        testing::internal::CaptureStdout();
        pp.Process(kW, kH, false);
        log_ = testing::internal::GetCapturedStdout();
        const uint16_t* buf = CPostProcessing::fullBuffer();
        std::vector<uint16_t> out(buf, buf + static_cast<size_t>(kW) * kH * 3);
        CPostProcessing::freeBuffers();
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        return out;
    }
    static int maxDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    }

    static constexpr int kW = 257, kH = 131;
    const std::vector<uint16_t> source_ = oktest::patternImage(kW, kH, 21);
    std::string log_;
};

TEST_F(PipelineDevice, ChainedStackMatchesTheCPU) {
    const int tolerance = 12 + 8;
    struct Stack {
        const char* what;
        std::vector<SOperator> operators;
        const char* deviceKernel; // a kernel that must have run on the device
    };
    const Stack stacks[] = {
        {"GradationLagrange, BasicTools", {gradation(), basicTools()}, "MP_calcPixelBasicTools/OCL_CPU"},
        {"with Sharpen between", {gradation(), sharpen(), basicTools()}, "MP_calcPixelGradationLagrange/OCL_CPU"},
    };
    for (const Stack& s : stacks) {
        CPostProcessing pp;
        pp.m_operators = s.operators;
        const std::vector<uint16_t> cpu = process(pp, MP_CALCMODE_CPU);
        const std::vector<uint16_t> device = process(pp, MP_CALCMODE_OPENCL_CPU);
        EXPECT_NE(log_.find(s.deviceKernel), std::string::npos) << s.what << "\n" << log_;
        EXPECT_NE(cpu, source_) << s.what;
        EXPECT_LE(maxDifference(cpu, device), tolerance) << s.what;
    }
}

} // namespace
