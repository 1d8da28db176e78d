// The kernel runner: the one entry through which the program runs a pixel kernel by name. It skips kernels
// whose parameters are neutral, completes the header of the caller's Params, builds the kernel-shape table,
// chooses between the CPU dispatcher and an OpenCL device, runs the whole image or bands of 500 rows, falls
// back to the CPU whenever the device run fails, and prints one timing line.
//
// The device work itself is done by a device runner (MP_DeviceRunner) that the OpenCL back-end registers;
// with none registered every run takes the CPU road.
#pragma once

#include "../mp_params.h"
#include "mp_opencl_api.h"

#include <QLibrary>
#include <QString>
#include <QVarLengthArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
    // A table the kernel reads as its sixth argument (null: the kernel takes five). Uploaded once per run,
    // for every band alike.
    const float* table = nullptr;
    size_t tableFloats = 0;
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

    // Chains. After a whole-image run that did not read its output, the chain's image stays on the device
    // for the next member. These report its size in bytes (0: no image on the device), bring it back into
    // host memory (0, or a failure code after an error line) and release it once the chain has left the
    // device.
    virtual size_t chainImageBytes() const { return 0; }
    virtual int downloadChainImage(uint16_t* host, size_t bytes) {
        (void)host;
        (void)bytes;
        return -6;
    }
    virtual void releaseChain() {}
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

class OpenCLDeviceRunner;

class OpenCLManager {
  public:
    // The process-wide instance, made on first use.
    static OpenCLManager* instance();
    // Deletes the instance; a later instance() makes a new one.
    static void destroyInstance();
    // True while an instance exists; makes none.
    static bool hasInstance();

    // --- the kernel runner ----------------------------------------------------------------------------

    // Runs the named kernel. Returns 0, or the CPU dispatcher's result (-1 scratch memory or texture missing,
    // -2 null source or destination). The destination is left untouched when the kernel is skipped (neutral
    // parameters) or the engine is aborting. One run at a time: a second thread waits until the first run
    // has returned; a kernel may run another kernel from inside its own run.
    //
    // Chains: writeInput false takes the input from the image the previous run left on the device, and
    // readOutput false leaves the result there. When a member cannot run whole on that device, the chain's
    // image is brought back to the host first and the member computes from it; should that transfer fail,
    // the run returns -6 with the destination untouched. Such a member's result is in host memory only: the
    // chain has left the device, and the next member, though told not to upload, uploads its own source.
    // Precondition of every chain: that is right only when the member's source holds the chain's current
    // image, that is when the chain runs on one buffer (source and destination the same) or each member's
    // source is the destination of the member before.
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

    // Registers a device runner (null: none) and returns the one registered before. The runner is not
    // owned. OpenCLManager::init registers the manager's own OpenCL runner once a mode is initialised.
    static MP_DeviceRunner* setDeviceRunner(MP_DeviceRunner* runner);
    static MP_DeviceRunner* deviceRunner();
    // The manager's own OpenCL runner (registered or not).
    MP_DeviceRunner* openCLRunner() const;

    // Tests only: installs an observer of every executeKernel call (empty: none) and returns the previous
    // one.
    static MP_KernelCallObserver setTestObserver(MP_KernelCallObserver observer);

    // --- the OpenCL back-end --------------------------------------------------------------------------

    // Loads the runtime ("OpenCL" version 1 first, then "OpenCL") and resolves the 22 entry points.
    bool loadLibrary();
    // Measures the device of mode 2 (OpenCL CPU) or 3 (OpenCL GPU) and stores its largest single
    // allocation (less 128 KiB) with MP_UI_SetMaxMemAllocSize. 0, or -1 (the limit stays 0).
    int setMaxMemAllocSize(int mode);
    // Creates the mode's context, queue and program (built from ":/kernels/MP_calc.cl"). 0, or -1.
    int init(int mode);
    // Launches a kernel whose arguments are set over rows firstRow .. firstRow + rows - 1 of its buffers, in
    // packs of about pixelsPerPack pixels, each finished before the next; progress and the abort flag are
    // looked at between packs. 0 when done or aborted, -6 after an OpenCL error.
    int enqueueKernel2D(cl_kernel kernel, unsigned firstRow, unsigned width, unsigned rows,
                        unsigned pixelsPerPack, cl_command_queue queue, int progressStep,
                        float progressOffset, float progressScale);
    // True for code 0; otherwise prints "ERROR checkErr: label (code)".
    bool checkErr(int code, const char* label);
    // As checkErr for a program build, followed by the build log.
    bool checkBuildErr(int code, const char* label, cl_device_id device, cl_program program);
    // Prints "SUCCESS checkFuncPtr: name pointer" or the same with "ERROR "; true for a resolved pointer.
    bool checkFuncPtr(const void* pointer, const char* name);
    // Sets the engine's pixels per kernel pack to 8192 and logs it.
    void calcPixelPerKernelPack();

    // --- kernel speed test and "kernel.ini" -----------------------------------------------------------

    // Reads "kernel.ini" from the settings folder: false when it is missing or the speed test is due (every
    // 20th start), otherwise counts the start, loads the force-CPU flags 0..37 and returns true.
    bool loadKernelIni();
    // Writes the start counter and all 48 force-CPU flags.
    void saveKernelIni();
    // Times every measured kernel on the CPU and in the automatic mode on a 1730 x 1730 random image and
    // sets the force-CPU flags.
    void checkKernelSpeeds();
    // The same on an image of the given size (tests use small ones).
    void checkKernelSpeeds(int width, int height);
    // Times one kernel forced to the CPU and in the automatic mode; true when the CPU is to be forced: the
    // CPU was faster, or the automatic run did not run on the device (its kernel is not in the device program
    // or the device run fell back), which a line after the verdict says.
    // Chained (writeInput or readOutput false), the measurement works on the image the chain keeps on the
    // device and moves it in neither timed run: a run that leaves the device road computes from the host
    // source and leaves the chain's image where it is, and a chain whose image is not on the device (or is
    // of another size) receives it in an untimed run before the automatic one.
    bool compareKernelSpeed(const char* name, int width, int height, const uint16_t* src, uint16_t* dst,
                            int srcBpp, int dstBpp, Params* params, bool writeInput, bool readOutput,
                            double copyTimeMs);
    // The rule of compareKernelSpeed: (tCPU + copy time) / tAuto below 0.98 (the single-precision constant
    // widened to double). tAuto 0 never forces the CPU.
    static bool cpuIsFaster(double tCPUMs, double copyTimeMs, double tAutoMs);
    // The file: "kernel.ini" in the per-user settings folder (SettingsFolder::path).
    static QString kernelIniPath();
    // The start counter as loadKernelIni left it.
    int kernelStartCounter() const { return startCounter_; }

    // --- state, for tests and benchmarks --------------------------------------------------------------

    // The entry points. Tests may swap single entries for wrappers; the product never does.
    MP_OpenCLApi& api() { return api_; }
    int lastError() const { return lastError_; }
    cl_context context(int mode) const;
    cl_command_queue queue(int mode) const;
    cl_program program(int mode) const;
    cl_device_id device(int mode) const;
    cl_mem persistentBuffer(int index) const {
        return index == 0 || index == 1 ? persistent_[index] : nullptr;
    }
    int inputSlot() const { return inputSlot_; }
    int outputSlot() const { return outputSlot_; }
    // Tests only: the runtime's file name (default "OpenCL") and the program resource.
    void setLibraryName(const QString& name) { libraryName_ = name; }
    void setProgramResource(const QString& path) { programResource_ = path; }

    OpenCLManager(const OpenCLManager&) = delete;
    OpenCLManager& operator=(const OpenCLManager&) = delete;

  private:
    friend class OpenCLDeviceRunner;

    OpenCLManager();
    ~OpenCLManager();

    // The CPU road shared by both entries (steps "CPU run and fallback").
    int runOnCPU(const char* name, int width, int height, uint16_t* src, uint16_t* dst, int srcBpp,
                 int dstBpp, Params* params, int progressStep, float progressOffset, float progressScale);
    // Before a run off the whole-image device road: a member told not to upload its input computes from the
    // chain's image, brought back into `holder`; `source` then points there. 0, or the failure code.
    int fetchChainInput(int width, int height, int srcBpp, bool writeInput,
                        std::unique_ptr<uint16_t[]>& holder, uint16_t*& source);
    // After a run off that road: the chain's image is no longer the current one.
    void dropChain();
    // While set (during a chained speed measurement), runs off the device road compute from their host
    // source and leave the chain's image on the device: fetchChainInput and dropChain do nothing.
    bool holdChain_ = false;
    // Releases the context, queue and program of one mode.
    void releaseMode(int mode);

    // Fields of the back-end.
    cl_int lastError_ = CL_SUCCESS;
    cl_context cpuContext_ = nullptr;
    cl_command_queue cpuQueue_ = nullptr;
    cl_program cpuProgram_ = nullptr;
    cl_context gpuContext_ = nullptr;
    cl_command_queue gpuQueue_ = nullptr;
    cl_program gpuProgram_ = nullptr;
    cl_mem persistent_[2] = {nullptr, nullptr};
    int inputSlot_ = 0;
    int outputSlot_ = 1;
    QVarLengthArray<cl_event, 256> waitEvents_;
    QVarLengthArray<cl_event, 256> kernelEvents_;
    QLibrary library_;
    MP_OpenCLApi api_;

    // Implementation state.
    size_t persistentBytes_[2] = {0, 0}; // sizes of the persistent buffers
    bool chainOnDevice_ = false;         // the input-slot buffer holds the chain's current image
    int chainMode_ = 0;                  // the mode whose context holds the persistent buffers
    cl_device_id devices_[4] = {};       // the first device of modes 2 and 3
    struct DeviceLimits {
        bool known = false;
        size_t maxWorkGroupSize = 1;
        size_t maxWorkItemSize0 = 1;
    };
    DeviceLimits limits_[4];
    QString libraryName_ = QStringLiteral("OpenCL");
    QString programResource_ = QStringLiteral(":/kernels/MP_calc.cl");
    std::unique_ptr<OpenCLDeviceRunner> runner_;
    int startCounter_ = 0;
};
