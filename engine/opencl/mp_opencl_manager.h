// The kernel runner: the one entry through which the program runs a pixel kernel by name. It skips kernels
// whose parameters are neutral, completes the header of the caller's Params, builds the kernel-shape table,
// chooses between the CPU dispatcher and an OpenCL device, runs the whole image or bands of 500 rows, falls
// back to the CPU whenever the device run fails, and prints one timing line.
//
// The device work itself is done by a device runner (MP_DeviceRunner) that the OpenCL back-end registers;
// with none registered every run takes the CPU road.
#pragma once

#include "../mp_params.h"

#include <cstdint>
#include <functional>
#include <string>

// --- the device road
// -----------------------------------------------------------------------------------------

// Everything a device needs for one run.
struct MP_DeviceRun {
    const char* name = nullptr; // full kernel name, valid during the call
    int mode = 0;               // calculation mode of the run: 2 (OpenCL CPU) or 3 (OpenCL GPU)
    int width = 0;
    int height = 0;
    const uint16_t* src = nullptr;
    uint16_t* dst = nullptr;
    int srcBpp = 6;
    int dstBpp = 6;
    Params* params = nullptr;
    int radius = 0;        // rows of neighbourhood above and below a band (band runs)
    int pixelsPerPack = 0; // MP_GetPixelPerKernelPack of the kernel
    int progressStep = -1;
    float progressOffset = 0.0f;
    float progressScale = 0.0f;
    bool writeInput = true; // chain flags; only whole-image runs honour them
    bool readOutput = true;
};

// Runs a kernel on an OpenCL device. Both calls return 0 when the destination holds the result (or the run
// was aborted) and a failure code otherwise (-1 device memory, -6 an OpenCL error); on failure the runner
// runs the kernel on the CPU from the host source.
class MP_DeviceRunner {
  public:
    virtual ~MP_DeviceRunner() = default;
    // The whole image at once, through the persistent device buffers of a chain.
    virtual int runWhole(const MP_DeviceRun& run) = 0;
    // Bands of 500 output rows with `radius` rows of context above and below.
    virtual int runBands(const MP_DeviceRun& run) = 0;
};

// Where a run goes after the calculation mode is chosen.
enum class MP_RunLayout {
    Whole, // OpenCLManager::executeKernelWhole (which itself may end on the CPU)
    Bands, // bands on the device of the current mode
    CPU,   // the CPU dispatcher
};

// --- test observer
// -------------------------------------------------------------------------------------------

// What a test observer sees of one executeKernel call, before anything of the run happens.
struct MP_KernelCall {
    std::string name;
    int width = 0;
    int height = 0;
    const uint16_t* src = nullptr;
    const uint16_t* dst = nullptr;
    int srcBpp = 0;
    int dstBpp = 0;
    int progressStep = -1;
    float progressOffset = 0.0f;
    float progressScale = 0.0f;
    bool writeInput = true;
    bool readOutput = true;
    int panoramaMode = 0; // MP_UI_GetPanoramaMode at the call
    Params params = {};   // the record as the caller passed it (all zero for a null record)
};

// Returns true to let the real run go ahead, false to stop it (executeKernel then returns 0 and touches
// nothing).
using MP_KernelCallObserver = std::function<bool(const MP_KernelCall&)>;

// --- the manager
// ---------------------------------------------------------------------------------------------

class OpenCLManager {
  public:
    // The process-wide instance, made on first use.
    static OpenCLManager* instance();
    // Deletes the instance; a later instance() makes a new one.
    static void destroyInstance();

    // Runs the named kernel. Returns 0, or the CPU dispatcher's result (-1 scratch memory or texture missing,
    // -2 null source or destination). The destination is left untouched when the kernel is skipped (neutral
    // parameters) or the engine is aborting. One run at a time: a second thread waits until the first run
    // has returned; a kernel may run another kernel from inside its own run.
    int executeKernel(const char* name, int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                      int dstBpp, Params* params, int progressStep, float progressOffset, float progressScale,
                      bool writeInput = true, bool readOutput = true);
    // Runs the kernel over the whole image: on a device when the image fits it, otherwise on the CPU.
    int executeKernelWhole(const char* name, int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                           int dstBpp, Params* params, int progressStep, float progressOffset,
                           float progressScale, bool writeInput, bool readOutput);
    // Fills lx with the superellipse of radius r (0..500) and the record's kernel_exponent: row offset dy
    // spans columns -lx[500 + dy]..lx[500 + dy], always an odd count. Other radii write nothing.
    void buildRadiusTable(int radius, Params* params);

    // The calculation mode a run asks for: CPU (1) unless the kernel may use a device (not CPU-only, at most
    // 715827882 pixels) and a device's largest allocation is above needBytes (the GPU preferred), or a forced
    // mode (not 0) says otherwise. MP_UI_SetCalcMode then falls back when the asked mode has no device.
    static int chooseCalcMode(double pixels, double needBytes, bool cpuOnly, int forcedMode,
                              double maxAllocCPUDevice, double maxAllocGPUDevice);
    // Whole image, bands or CPU for a run in `mode` whose device allows maxAlloc bytes in one allocation.
    static MP_RunLayout chooseLayout(int width, int height, int radius, bool geometryKernel, int mode,
                                     double maxAlloc, int srcBpp, int dstBpp);

    // Registers the device runner of the OpenCL back-end (null: none) and returns the one registered before.
    // The runner is not owned.
    static MP_DeviceRunner* setDeviceRunner(MP_DeviceRunner* runner);
    static MP_DeviceRunner* deviceRunner();

    // Tests only: installs an observer of every executeKernel call (empty: none) and returns the previous
    // one.
    static MP_KernelCallObserver setTestObserver(MP_KernelCallObserver observer);

    OpenCLManager(const OpenCLManager&) = delete;
    OpenCLManager& operator=(const OpenCLManager&) = delete;

  private:
    OpenCLManager() = default;
    ~OpenCLManager() = default;

    // The CPU road shared by both entries (steps "CPU run and fallback").
    int runOnCPU(const char* name, int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                 int dstBpp, Params* params, int progressStep, float progressOffset, float progressScale);
};
