// Shared set-up of the OpenCL tests: the runtime is loaded, the OpenCL CPU device (mode 2) measured and the
// kernel program built once per test binary; each test then lets mode 2 run by giving it its limit, and
// takes it away again afterwards so that the other engine tests stay on the CPU.
//
// A machine without an OpenCL driver skips these tests with a message; one whose driver is installed but
// does not start fails them.
#pragma once

#include "engine/mp_catalogue.h"
#include "engine/mp_progress.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/engine_fixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace oktest::ocl {

// The build folder: the test binary lies in <build>/tests/engine.
inline QString buildDir() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QDir(QFileInfo(exe.symLinkTarget()).absolutePath() + QStringLiteral("/../..")).absolutePath();
}

// Whether an OpenCL driver is registered with the loader.
inline bool driverInstalled() {
    if (std::getenv("OCL_ICD_VENDORS"))
        return true;
    return !QDir(QStringLiteral("/etc/OpenCL/vendors"))
                .entryList({QStringLiteral("*.icd")}, QDir::Files)
                .isEmpty();
}

struct Env {
    bool ready = false;
    std::string initLog;   // console output of loadLibrary, setMaxMemAllocSize(2) and init(2)
    double maxAlloc = 0.0; // mode 2's largest allocation as measured
};

// Loads the runtime, measures mode 2 and builds its program; false when any step fails.
inline bool startMode2(std::string* log, double* maxAlloc) {
    testing::internal::CaptureStdout();
    OpenCLManager* m = OpenCLManager::instance();
    bool ok = m->loadLibrary() && m->setMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU) == 0;
    *maxAlloc = MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU);
    ok = ok && *maxAlloc > 0.0 && m->init(MP_CALCMODE_OPENCL_CPU) == 0;
    *log = oktest::stripCR(testing::internal::GetCapturedStdout());
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
    return ok;
}

inline Env& env() {
    static Env e = [] {
        Env r;
        // PoCL compiles the program once and keeps it in its cache; a folder of the build serves every run.
        const QByteArray cache = (buildDir() + QStringLiteral("/pocl-cache")).toLocal8Bit();
        setenv("POCL_CACHE_DIR", cache.constData(), 0);
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
        r.ready = startMode2(&r.initLog, &r.maxAlloc);
        return r;
    }();
    // Another test may have dropped the manager (and with it the device objects): start mode 2 again.
    if (e.ready && !OpenCLManager::instance()->program(MP_CALCMODE_OPENCL_CPU)) {
        std::string log;
        e.ready = startMode2(&log, &e.maxAlloc);
    }
    return e;
}

// Skips (no driver) or fails (driver that does not start) the calling test.
#define OK_REQUIRE_OPENCL()                                                                                  \
    do {                                                                                                     \
        if (!oktest::ocl::driverInstalled())                                                                 \
            GTEST_SKIP() << "no OpenCL driver installed (pocl-opencl-icd): OpenCL tests skipped";            \
        ASSERT_TRUE(oktest::ocl::env().ready) << "OpenCL driver installed but not usable:\n"                 \
                                              << oktest::ocl::env().initLog;                                 \
    } while (0)

inline std::unique_ptr<Params> zeroParams() {
    auto p = std::make_unique<Params>();
    std::memset(p.get(), 0, sizeof(Params));
    return p;
}

// Swaps one entry of the OpenCL table for a wrapper while it lives. `saved` keeps the real entry for the
// wrapper to call.
template <typename F> class ApiSwap {
  public:
    ApiSwap(F MP_OpenCLApi::*entry, F wrapper, F* saved) : entry_(entry) {
        MP_OpenCLApi& api = OpenCLManager::instance()->api();
        previous_ = api.*entry_;
        *saved = previous_;
        api.*entry_ = wrapper;
    }
    ~ApiSwap() { OpenCLManager::instance()->api().*entry_ = previous_; }
    ApiSwap(const ApiSwap&) = delete;
    ApiSwap& operator=(const ApiSwap&) = delete;

  private:
    F MP_OpenCLApi::*entry_;
    F previous_;
};

struct RunResult {
    int result;
    std::string log; // console output, line ends without "\r"
};

inline RunResult run(const char* name, int w, int h, uint16_t* src, uint16_t* dst, Params* params,
                     int srcBpp = 6, int dstBpp = 6, bool writeInput = true, bool readOutput = true,
                     int progressStep = -1) {
    testing::internal::CaptureStdout();
    const int result = OpenCLManager::instance()->executeKernel(
        name, w, h, src, dst, srcBpp, dstBpp, params, progressStep, 0.0f, 1.0f, writeInput, readOutput);
    return {result, oktest::stripCR(testing::internal::GetCapturedStdout())};
}

// The error of creating `name` from the mode-2 program (CL_SUCCESS when the program holds it); the kernel
// is released again.
inline cl_int createKernelError(const char* name) {
    OpenCLManager* m = OpenCLManager::instance();
    cl_int err = CL_SUCCESS;
    cl_kernel k = m->api().clCreateKernel(m->program(MP_CALCMODE_OPENCL_CPU), name, &err);
    if (k)
        m->api().clReleaseKernel(k);
    return k ? err : (err == CL_SUCCESS ? CL_INVALID_KERNEL : err);
}

// The last timing line of a log, or "".
inline std::string timingLine(const std::string& log) {
    std::string found;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        const std::string line =
            log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(" ms MP_calcPixel") != std::string::npos)
            found = line;
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return found;
}

// The test fixture: mode 2 usable (its measured limit), nothing forced, timing lines on. Everything it
// changes is put back afterwards.
class OpenCLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OK_REQUIRE_OPENCL();
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
        OpenCLManager::setDeviceRunner(OpenCLManager::instance()->openCLRunner());
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_CPU, 1073741824.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        MP_UI_SetTimingLog(1);
    }
    void TearDown() override {
        MP_UI_SetAbort(0);
        MP_SetProgressHook(nullptr);
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
        MP_UI_SetCalcMode(MP_CALCMODE_CPU);
        std::memset(KernelForceCPUFlags, 0, sizeof KernelForceCPUFlags);
        if (MP_DeviceRunner* runner = OpenCLManager::instance()->openCLRunner())
            runner->releaseChain();
    }
};

} // namespace oktest::ocl
