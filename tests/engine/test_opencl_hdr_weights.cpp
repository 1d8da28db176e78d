// The neighbourhood and focus-stacking weight kernels on the device road: the device program holds none of
// them, so a run forced onto the OpenCL CPU device falls back to the CPU with the device's error line and
// gives the CPU's bytes; the four the catalogue keeps on the CPU never reach the device. The kernel speed
// test times the five weight kernels it lists with the real kernels.
//
// Tolerance: none. Every run here ends on the CPU kernel, so the bytes must be equal.
#include "test_opencl_support.h"

#include "engine/mp_kernels.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace oktest::ocl;

const char* const kWeightKernels[] = {
    "MP_calcPixelHDRlinear",        "MP_calcPixelHDRlumrgb",
    "MP_calcPixelHDRloglinear",     "MP_calcPixelHDRquadriclinear",
    "MP_calcPixelHDRsatlig",        "MP_calcPixelHDRlumentropy",
    "MP_calcPixelHDRdetail",        "MP_calcPixelHDRrgbdetail",
    "MP_calcPixelHDRfocusstacklin", "MP_calcPixelHDRfocusstacklum",
    "MP_calcPixelHDRfocusstackrgb", "MP_calcPixelHDRfocusstackvar",
    "MP_calcPixelHDRfocusstackmse", "MP_calcPixelHDRfocusstackmce",
    "MP_calcPixelHDRfocusstackpyramidmse", "MP_calcPixelHDRfocusstackpyramidmce"};

std::vector<std::string> g_created;
decltype(MP_OpenCLApi::clCreateKernel) g_realCreate = nullptr;

cl_kernel CL_API_CALL recordCreate(cl_program program, const char* name, cl_int* err) {
    g_created.emplace_back(name ? name : "");
    return g_realCreate(program, name, err);
}

std::unique_ptr<Params> weightParams() {
    auto p = zeroParams();
    p->lumr = 0.299f;
    p->lumg = 0.587f;
    p->lumb = 0.114f;
    p->p[0][0] = 0.1f;
    p->p[1][0] = 0.4f;
    p->p[2][0] = 0.8f;
    p->p[3][0] = 0.3f;
    p->p[5][0] = 1.0f;
    return p;
}

class OpenCLWeights : public OpenCLTest {};

TEST_F(OpenCLWeights, TheDeviceRoadFallsBackToTheCPUBytes) {
    const int w = 41, h = 29;
    auto src = oktest::patternImage(w, h, 17);
    ApiSwap<decltype(MP_OpenCLApi::clCreateKernel)> swap(&MP_OpenCLApi::clCreateKernel, recordCreate, &g_realCreate);
    for (const char* name : kWeightKernels) {
        const bool cpuOnly = MP_IsCPUOnlyKernel(name) != 0;
        auto params = weightParams();

        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        std::vector<uint16_t> onCpu(static_cast<size_t>(w) * h, 7);
        const RunResult cpu = run(name, w, h, src.data(), onCpu.data(), params.get(), 6, 2);
        ASSERT_EQ(cpu.result, 0) << name;

        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
        g_created.clear();
        std::vector<uint16_t> forced(static_cast<size_t>(w) * h, 7);
        const RunResult dev = run(name, w, h, src.data(), forced.data(), params.get(), 6, 2);
        EXPECT_EQ(dev.result, 0) << name;
        EXPECT_EQ(forced, onCpu) << name;
        EXPECT_EQ(dev.log.find("unknown kernel"), std::string::npos) << dev.log;
        const bool tried = std::find(g_created.begin(), g_created.end(), name) != g_created.end();
        const bool errorLine = dev.log.find("ERROR checkErr: clCreateKernel") != std::string::npos;
        if (cpuOnly) {
            EXPECT_FALSE(tried) << name << " reached the device";
            EXPECT_FALSE(errorLine) << dev.log;
        } else {
            EXPECT_TRUE(tried) << name << " never asked the device";
            EXPECT_TRUE(errorLine) << name << ":\n" << dev.log;
        }
    }
}

TEST_F(OpenCLWeights, TheSpeedTestTimesTheRealWeightKernels) {
    OpenCLManager* m = OpenCLManager::instance();
    std::fill(KernelForceCPUFlags, KernelForceCPUFlags + MP_FORCE_CPU_FLAG_COUNT, 5);
    testing::internal::CaptureStdout();
    m->checkKernelSpeeds(48, 40);
    const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
    for (const char* name : {"MP_calcPixelHDRlumentropy", "MP_calcPixelHDRlumrgb", "MP_calcPixelHDRlinear",
                             "MP_calcPixelHDRquadriclinear", "MP_calcPixelHDRsatlig"}) {
        EXPECT_NE(log.find(std::string(name) + " --> "), std::string::npos) << name << "\n" << log;
        EXPECT_EQ(log.find(std::string("unknown kernel: ") + name), std::string::npos) << log;
    }
    // The flags of those five are comparisons (41, 42, 43, 45, 46); logarithmic luminance is not timed (44).
    for (int flag : {41, 42, 43, 45, 46})
        EXPECT_TRUE(KernelForceCPUFlags[flag] == 0 || KernelForceCPUFlags[flag] == 1) << "flag " << flag;
    EXPECT_EQ(KernelForceCPUFlags[44], 0);
}

} // namespace
