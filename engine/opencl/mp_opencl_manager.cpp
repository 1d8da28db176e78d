#include "mp_opencl_manager.h"

#include "../filters/noise/mp_hd_weights.h"
#include "../filters/noise/mp_noise.h"
#include "../filters/tone/mp_lumplane.h"
#include "../mp_catalogue.h"
#include "../mp_console.h"
#include "../mp_kernels.h"
#include "../mp_settings.h"
#include "../mp_support.h"
#include "../mp_table_tasks.h"
#include "../mp_tasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int kBandHeight = 500;           // output rows of one band
constexpr double kMaxPixels = 715827882.0; // largest pixel count whose 6-byte image fits 32-bit sizes
constexpr float kLoopStepFactor = 17.5f;
constexpr int kMaxRadius = MP_MAX_KERNEL_HEIGHT;
constexpr float kDetailMaxRadius = 500.0f; // largest radius of the detail kernels' slider

const char* const kModeNames[] = {"none", "CPU", "OCL_CPU", "OCL_GPU"};

const char* modeName(int mode) {
    return mode >= 0 && mode <= 3 ? kModeNames[mode] : kModeNames[0];
}

std::mutex g_instanceMutex;
OpenCLManager* g_OpenCLManager = nullptr;
std::atomic<MP_DeviceRunner*> g_deviceRunner{nullptr};
MP_KernelCallObserver g_observer; // guarded by the run lock


double byteSum(int srcBpp, int dstBpp) {
    return static_cast<double>(srcBpp) + static_cast<double>(dstBpp);
}

MP_DeviceRun deviceRun(const char* name, int mode, int width, int height, const uint16_t* src, uint16_t* dst,
                       int srcBpp, int dstBpp, Params* params, int radius, int progressStep,
                       float progressOffset, float progressScale, bool writeInput, bool readOutput) {
    MP_DeviceRun run;
    run.name = name;
    run.mode = mode;
    run.width = width;
    run.height = height;
    run.src = src;
    run.dst = dst;
    run.srcBpp = srcBpp;
    run.dstBpp = dstBpp;
    run.params = params;
    run.radius = radius;
    run.pixelsPerPack = MP_GetPixelPerKernelPack(name, params);
    run.progressStep = progressStep;
    run.progressOffset = progressOffset;
    run.progressScale = progressScale;
    run.writeInput = writeInput;
    run.readOutput = readOutput;
    return run;
}

// Enhance weighs its samples on the device by the spatial weights the CPU road reads: the same table task,
// radius and scale as its CPU dispatcher fill the engine's table, and `table` receives the radius followed
// by rows -r..r of it, 1001 entries each (every column, so any half-width of the kernel shape finds its
// weights). False when the table could not be had (an abort while it was built, no memory for the copy).
// Runs under the run lock.
bool attachEnhanceTable(MP_DeviceRun& run, std::vector<float>& table) {
    // The radius of the device's window, which takes the device's loop-step multiplier.
    Params shape = *run.params;
    shape.cpu_loopstep_mulitplier = shape.gpu_loopstep_mulitplier;
    const float s0 = std::isfinite(shape.p[0][0]) ? shape.p[0][0] : 0.0f;
    const int r = MP_calcLoopstep(s0, kDetailMaxRadius, &shape).radius;
    if (!MP_RunGaussWeightTable(r, 65535.0f / static_cast<float>(r * 2 * r), MP_MAX_KERNEL_HEIGHT))
        return false;
    const size_t rows = static_cast<size_t>(2 * r + 1);
    try {
        table.assign(1 + rows * MP_WEIGHT_TABLE_SIZE, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    table[0] = static_cast<float>(r);
    std::memcpy(table.data() + 1,
                MP_SpatialWeights + static_cast<size_t>(MP_MAX_KERNEL_HEIGHT - r) * MP_WEIGHT_TABLE_SIZE,
                rows * MP_WEIGHT_TABLE_SIZE * sizeof(float));
    run.table = table.data();
    run.tableFloats = table.size();
    return true;
}

// The non-local-means kernels weigh their candidates on the device by the distance weights of their CPU road,
// which the host builds once per run: entries 0..65535 of work table A for the run's h, then the 7 x 7 patch
// weights, offset (kx, ky) at 65536 + (ky + 3) x 7 + kx + 3.
bool attachHDTable(MP_DeviceRun& run, std::vector<float>& table, float hf) {
    const float h = MP_calcHDSettings(run.params, hf).h;
    try {
        table.assign(65536 + 49, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    MP_FillHDDistanceWeights(h, 0, 65536, table.data());
    for (int ky = -3; ky <= 3; ++ky)
        for (int kx = -3; kx <= 3; ++kx)
            table[65536 + static_cast<size_t>((ky + 3) * 7 + kx + 3)] = MP_HDPatchWeight(kx, ky);
    run.table = table.data();
    run.tableFloats = table.size();
    return true;
}

// Rotate, Horizon and Twirl turn by the processor's sine table, which the host copies for the run: the device
// takes the same sine and cosine at the same phase index and so reaches the same source positions.
bool attachSineTable(MP_DeviceRun& run, std::vector<float>& table) {
    try {
        table.assign(MP_TABLE_SIZE, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    MP_FillSineTable(0, MP_TABLE_SIZE, table.data());
    run.table = table.data();
    run.tableFloats = table.size();
    return true;
}

// The kernels that read a table the host builds for the run as their sixth argument; the others take none.
// False when the table could not be had: the run then leaves the device alone.
bool attachWeightTable(MP_DeviceRun& run, std::vector<float>& table) {
    const std::string name = run.name;
    if (name == "MP_calcPixelEnhance")
        return attachEnhanceTable(run, table);
    if (name == "MP_calcPixelDeNoiseHD" || name == "MP_calcPixelHDSharpen")
        return attachHDTable(run, table, 0.27f);
    if (name == "MP_calcPixelDeNoiseLumHD" || name == "MP_calcPixelHDLumSharpen")
        return attachHDTable(run, table, 0.09f);
    if (name == "MP_calcPixelRotate" || name == "MP_calcPixelHorizon" || name == "MP_calcPixelTwirl")
        return attachSineTable(run, table);
    return true;
}

} // namespace

OpenCLManager* OpenCLManager::instance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_OpenCLManager)
        g_OpenCLManager = new OpenCLManager();
    return g_OpenCLManager;
}

void OpenCLManager::destroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete g_OpenCLManager;
    g_OpenCLManager = nullptr;
}

bool OpenCLManager::hasInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_OpenCLManager != nullptr;
}

MP_DeviceRunner* OpenCLManager::setDeviceRunner(MP_DeviceRunner* runner) {
    return g_deviceRunner.exchange(runner);
}

MP_DeviceRunner* OpenCLManager::deviceRunner() {
    return g_deviceRunner.load();
}

MP_KernelCallObserver OpenCLManager::setTestObserver(MP_KernelCallObserver observer) {
    const MP_RunLock lock;
    std::swap(observer, g_observer);
    return observer;
}

int OpenCLManager::chooseCalcMode(double pixels, double needBytes, bool cpuOnly, int forcedMode,
                                  double maxAllocCPUDevice, double maxAllocGPUDevice) {
    int mode = MP_CALCMODE_CPU;
    if (pixels <= kMaxPixels && !cpuOnly) {
        if (maxAllocCPUDevice > needBytes)
            mode = MP_CALCMODE_OPENCL_CPU;
        if (maxAllocGPUDevice > needBytes)
            mode = MP_CALCMODE_OPENCL_GPU;
    }
    if (forcedMode != 0 && !cpuOnly)
        mode = forcedMode;
    return mode;
}

MP_RunLayout OpenCLManager::chooseLayout(int width, int height, int radius, bool geometryKernel, int mode,
                                         double maxAlloc, int srcBpp, int dstBpp) {
    const double wholeBytes =
        static_cast<double>(width) * static_cast<double>(height) * byteSum(srcBpp, dstBpp);
    if (static_cast<long long>(height) < static_cast<long long>(radius) + kBandHeight || geometryKernel ||
        maxAlloc > wholeBytes)
        return MP_RunLayout::Whole;
    if (mode == MP_CALCMODE_OPENCL_CPU || mode == MP_CALCMODE_OPENCL_GPU)
        return MP_RunLayout::Bands;
    return MP_RunLayout::CPU;
}

void OpenCLManager::buildRadiusTable(int radius, Params* params) {
    if (!params || radius > kMaxRadius || radius < 0)
        return;
    // A negative or NaN exponent would make every half-width NaN; it counts as 0, the square shape.
    float e = params->kernel_exponent;
    if (!(e >= 0.0f))
        e = 0.0f;
    const float r = static_cast<float>(radius);
    const float inv = radius > 0 ? 1.0f / r : 0.0f;
    const float shapeExponent = 2.0f / e; // +inf for e = 0: every row spans the full width
    const float outerExponent = e * 0.5f;
    for (int d = 0; d <= radius; ++d) {
        const float w = r * powf(1.0f - powf(static_cast<float>(d) * inv, shapeExponent), outerExponent);
        int v = MP_TruncToInt(w);
        if (v % 2 == 0)
            v += 1;
        params->lx[kMaxRadius + d] = static_cast<int16_t>(v);
        params->lx[kMaxRadius - d] = static_cast<int16_t>(v);
    }
}

int OpenCLManager::runOnCPU(const char* name, int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                            int dstBpp, Params* params, int progressStep, float progressOffset,
                            float progressScale) {
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
    params->unit_kernel_multiplier = MP_UI_GetQuality();
    const float margin = static_cast<float>(MP_GetKernelMargin(name, params));
    buildRadiusTable(std::max(1, MP_TruncToInt(margin * params->unit_kernel_multiplier)), params);
    return MP_RunKernelOnCPU(name, width, height, src, dst, srcBpp, dstBpp, params, progressStep,
                             progressOffset, progressScale);
}

int OpenCLManager::executeKernel(const char* kernelName, int width, int height, uint16_t* src, uint16_t* dst,
                                 int srcBpp, int dstBpp, Params* params, int progressStep,
                                 float progressOffset, float progressScale, bool writeInput,
                                 bool readOutput) {
    const MP_RunLock lock; // one run at a time; a kernel may run another inside its own run
    // Every later look-up, the device kernel name and the log line use this call's own copy of the name.
    const std::string nameCopy = kernelName ? kernelName : "";
    const char* name = nameCopy.c_str();

    if (g_observer) {
        auto call = std::make_unique<MP_KernelCall>();
        call->name = nameCopy;
        call->width = width;
        call->height = height;
        call->src = src;
        call->dst = dst;
        call->srcBpp = srcBpp;
        call->dstBpp = dstBpp;
        call->progressStep = progressStep;
        call->progressOffset = progressOffset;
        call->progressScale = progressScale;
        call->writeInput = writeInput;
        call->readOutput = readOutput;
        call->panoramaMode = MP_UI_GetPanoramaMode();
        if (params)
            std::memcpy(&call->params, params, sizeof(Params));
        const MP_KernelCallObserver observer = g_observer; // the observer may replace itself
        if (!observer(*call))
            return 0;
    }

    if (MP_UI_GetAbort() != 0)
        return 0;
    MP_TimerStart();
    if (!params)
        return -2;
    if (!MP_IsKernelActive(name, params))
        return 0;

    const int splineSlot = MP_GetSplineSlot(name);
    if (splineSlot >= 0) {
        const float* c = params->p[splineSlot]; // (x, y) pairs of the six control points
        MP_calcSplineCoefficients(c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5], c[7], c[9], c[11],
                                  params);
    }

    params->panoramamode = MP_UI_GetPanoramaMode();
    params->height = height;
    params->y_offset = 0;
    params->width = width;

    // Calculation mode: a device only when a band of the kernel fits its largest allocation.
    const int margin = std::max(1, MP_GetKernelMargin(name, params));
    const bool cpuOnly = MP_IsCPUOnlyKernel(name) != 0;
    const double bandNeed =
        static_cast<double>(width) * (2.0 * margin + kBandHeight) * byteSum(srcBpp, dstBpp);
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
    MP_UI_SetCalcMode(chooseCalcMode(
        static_cast<double>(width) * static_cast<double>(height), bandNeed, cpuOnly, MP_UI_GetCalcForceMode(),
        MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU), MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU)));

    params->unit_kernel_multiplier = MP_UI_GetQuality();
    params->anim_count = MP_UI_GetAnimCount();
    const float loopStep = MP_GetKernelScale(name) * MP_UI_GetSampleRate() * kLoopStepFactor;
    params->gpu_loopstep_mulitplier = loopStep;
    params->cpu_loopstep_mulitplier = loopStep;

    const int radius = std::max(1, MP_TruncToInt(static_cast<float>(margin) * params->unit_kernel_multiplier));
    buildRadiusTable(radius, params);

    const int mode = MP_UI_GetCalcMode();
    const MP_RunLayout layout = chooseLayout(width, height, radius, MP_IsGeometryKernel(name), mode,
                                             MP_UI_GetMaxMemAllocSize(mode), srcBpp, dstBpp);
    int result = 0;
    bool banded = false;
    if (layout == MP_RunLayout::Whole) {
        result = executeKernelWhole(name, width, height, src, dst, srcBpp, dstBpp, params, progressStep,
                                    progressOffset, progressScale, writeInput, readOutput);
    } else {
        // Bands and the CPU work in host memory: a chain member first takes the chain's image back.
        std::unique_ptr<uint16_t[]> chainInput;
        uint16_t* source = src;
        result = fetchChainInput(width, height, srcBpp, writeInput, chainInput, source);
        if (result == 0) {
            if (layout == MP_RunLayout::Bands) {
                if (MP_DeviceRunner* device = deviceRunner()) {
                    MP_DeviceRun run = deviceRun(name, mode, width, height, source, dst, srcBpp, dstBpp, params,
                                                 radius, progressStep, progressOffset, progressScale, writeInput,
                                                 readOutput);
                    std::vector<float> table;
                    banded = attachWeightTable(run, table) && device->runBands(run) == 0;
                }
            }
            if (!banded)
                result = runOnCPU(name, width, height, source, dst, srcBpp, dstBpp, params, progressStep,
                                  progressOffset, progressScale);
        }
        dropChain();
    }

    if (MP_UI_GetTimingLog())
        MP_Console("%11.4f ms %s/%s/%s(%d,%d),Err:%d\r\n", MP_TimerElapsed(), name,
                   modeName(MP_UI_GetCalcMode()), banded ? "zerlegt" : "komplett", radius, kMaxRadius,
                   result);
    return result;
}

int OpenCLManager::executeKernelWhole(const char* kernelName, int width, int height, uint16_t* src,
                                      uint16_t* dst, int srcBpp, int dstBpp, Params* params, int progressStep,
                                      float progressOffset, float progressScale, bool writeInput,
                                      bool readOutput) {
    const MP_RunLock lock;
    const std::string nameCopy = kernelName ? kernelName : "";
    const char* name = nameCopy.c_str();
    if (!params)
        return -2;

    // A device only when the whole image, input and output, fits its largest allocation.
    const bool cpuOnly = MP_IsCPUOnlyKernel(name) != 0;
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    MP_UI_SetCalcMode(MP_CALCMODE_CPU);
    MP_UI_SetCalcMode(chooseCalcMode(
        pixels, pixels * byteSum(srcBpp, dstBpp), cpuOnly, MP_UI_GetCalcForceMode(),
        MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU), MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU)));
    params->unit_kernel_multiplier = MP_UI_GetQuality();

    const int mode = MP_UI_GetCalcMode();
    if (mode == MP_CALCMODE_OPENCL_CPU || mode == MP_CALCMODE_OPENCL_GPU) {
        if (MP_DeviceRunner* device = deviceRunner()) {
            MP_DeviceRun run = deviceRun(name, mode, width, height, src, dst, srcBpp, dstBpp, params, 0,
                                         progressStep, progressOffset, progressScale, writeInput, readOutput);
            std::vector<float> table;
            if (attachWeightTable(run, table) && device->runWhole(run) == 0)
                return 0;
        }
    }
    // The CPU (or a failed device run, which leaves the chain's image where it was).
    std::unique_ptr<uint16_t[]> chainInput;
    uint16_t* source = src;
    int result = fetchChainInput(width, height, srcBpp, writeInput, chainInput, source);
    if (result == 0)
        result = runOnCPU(name, width, height, source, dst, srcBpp, dstBpp, params, progressStep,
                          progressOffset, progressScale);
    dropChain();
    return result;
}

int OpenCLManager::fetchChainInput(int width, int height, int srcBpp, bool writeInput,
                                   std::unique_ptr<uint16_t[]>& holder, uint16_t*& source) {
    MP_DeviceRunner* device = deviceRunner();
    if (writeInput || holdChain_ || !device || width <= 0 || height <= 0 || srcBpp <= 0)
        return 0;
    const size_t bytes =
        static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(srcBpp);
    // An image of another size on the device is no input of this run (the chain was left); the run then
    // takes its own source, as a run that uploads it would.
    if (device->chainImageBytes() != bytes)
        return 0;
    holder.reset(new (std::nothrow) uint16_t[(bytes + 1) / 2]);
    if (!holder)
        return -1;
    const int result = device->downloadChainImage(holder.get(), bytes);
    if (result != 0)
        return result;
    source = holder.get();
    return 0;
}

void OpenCLManager::dropChain() {
    // The result of this run is in host memory; whatever the device still holds is out of date.
    if (holdChain_)
        return;
    if (MP_DeviceRunner* device = deviceRunner())
        device->releaseChain();
}
