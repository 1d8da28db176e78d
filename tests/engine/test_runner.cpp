/*
 * Drives OpenCLManager with kernel names, pixel buffers and parameter records, and checks the
 * return code, the destination pixels and the console timing line. Choices of mode and layout are
 * checked as plain functions over tables of cases; full runs go through the run() helper, which
 * captures stdout around executeKernel. Device runs go to test doubles registered through scoped
 * guards, and a double fills the destination with a mark, so the pixels tell whether device or CPU
 * produced them. Calculation mode, memory limits, the abort flag and the registered device are
 * state shared by the process, so the fixture resets modes and limits around its tests.
 */
#include "engine/mp_catalogue.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_support.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "support/engine_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using oktest::zeroParams;

// Fill value put into a destination before a run that must not write, so that a single changed
// value shows up in the comparison.
constexpr uint16_t kSentinel = 0xBEEF;
// Written by the device doubles in place of real pixels. It differs from a mirrored source image,
// so a destination full of it means the device result was kept and no CPU pass followed.
constexpr uint16_t kDeviceMark = 0x1234;

// Independent reference for the XFlip kernel. Columns are swapped but the three channels of a
// pixel keep their order: with w = 4, output pixel 0 takes all three values from input pixel 3,
// and pixel 1 from pixel 2.
std::vector<uint16_t> mirrorColumns(const std::vector<uint16_t>& img, int w, int h) {
    std::vector<uint16_t> out(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    img[(static_cast<size_t>(y) * w + (w - 1 - x)) * 3 + c];
    return out;
}

struct RunResult {
    int result;
    std::string log; // console output of the run, line ends without "\r"
};

// Runs one kernel with 6 bytes per pixel on both sides, which is three 16-bit channels. GoogleTest
// allows one stdout capture at a time for the whole process, so this must not be called from
// several threads or inside another capture; the threaded test calls executeKernel directly for
// that reason.
RunResult run(const char* name, int w, int h, uint16_t* src, uint16_t* dst, Params* params, int step = -1,
              float offset = 0.0f, float scale = 0.0f, bool writeInput = true, bool readOutput = true) {
    testing::internal::CaptureStdout();
    const int result = OpenCLManager::instance()->executeKernel(name, w, h, src, dst, 6, 6, params, step,
                                                                offset, scale, writeInput, readOutput);
    return {result, oktest::stripCR(testing::internal::GetCapturedStdout())};
}

// The timing line of a run, or "" when it printed none.
std::string timingLine(const std::string& log) {
    // Walks the log line by line and keeps the last match, so other output before or after the
    // timing line does no harm. A last line without a line end is still looked at, because a
    // missing "\n" makes the end the end of the log.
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

// True when `log` is exactly one console line "%11.4f ms " + rest.
bool isTimingLine(const std::string& log, const std::string& rest) {
    // Parses by hand in three steps: padding blanks, at least one digit, then a point. After that
    // come the fraction and the fixed text.
    size_t i = 0;
    while (i < log.size() && log[i] == ' ')
        ++i;
    const size_t intStart = i;
    while (i < log.size() && std::isdigit(static_cast<unsigned char>(log[i])))
        ++i;
    if (i == intStart || i >= log.size() || log[i] != '.')
        return false;
    // The increment steps over the point, so the fraction is counted from its first digit.
    const size_t fracStart = ++i;
    while (i < log.size() && std::isdigit(static_cast<unsigned char>(log[i])))
        ++i;
    // Here i is the width of the printed number with its padding. "%11.4f" pads to at least 11
    // characters, so 0.1234 has five blanks in front and ends at i = 11, while a longer number
    // simply ends later. Comparing up to npos makes the rest of the log match in full, so a second
    // line after the first fails.
    return i - fracStart == 4 && i >= 11 && log.compare(i, std::string::npos, " ms " + rest + "\n") == 0;
}

// A device that records what it is asked and marks the destination when it "succeeds".
class DeviceDouble : public MP_DeviceRunner {
  public:
    // Return codes the double hands back, set by the test before a run. 0 counts as success and
    // marks the destination; any other value leaves it unwritten, so that pixels found there
    // afterwards must come from the CPU fallback.
    int wholeResult = 0;
    int bandsResult = 0;
    std::vector<MP_DeviceRun> wholeRuns, bandRuns;
    std::vector<std::string> names; // the name pointer of a run lives only during the call

    int runWhole(const MP_DeviceRun& r) override {
        names.push_back(r.name);
        wholeRuns.push_back(r);
        if (wholeResult == 0)
            mark(r);
        return wholeResult;
    }
    int runBands(const MP_DeviceRun& r) override {
        names.push_back(r.name);
        bandRuns.push_back(r);
        if (bandsResult == 0)
            mark(r);
        return bandsResult;
    }

  private:
    // The size in bytes is halved because dst is counted in 16-bit values: 800 x 1000 pixels at 6
    // bytes give 2400000 values.
    static void mark(const MP_DeviceRun& r) {
        std::fill_n(r.dst, static_cast<size_t>(r.width) * r.height * r.dstBpp / 2, kDeviceMark);
    }
};

// Registers a device for one scope and puts the earlier one back. The guard does not own the
// device, so declare the device first: locals are destroyed in reverse order, and the registration
// then ends before the device does.
class ScopedDevice {
  public:
    explicit ScopedDevice(MP_DeviceRunner* d) : previous_(OpenCLManager::setDeviceRunner(d)) {}
    ~ScopedDevice() { OpenCLManager::setDeviceRunner(previous_); }

  private:
    MP_DeviceRunner* previous_;
};

// Same pattern for the call observer. Guards may be nested: the inner one replaces the outer
// observer and restores it at the end of its block.
class ScopedObserver {
  public:
    explicit ScopedObserver(MP_KernelCallObserver o)
        : previous_(OpenCLManager::setTestObserver(std::move(o))) {}
    ~ScopedObserver() { OpenCLManager::setTestObserver(previous_); }

  private:
    MP_KernelCallObserver previous_;
};

class Runner : public ::testing::Test {
  protected:
    // Output printed during initialisation is captured and thrown away so it does not mix with the
    // test report. The timing log is switched on here because most log checks below depend on it.
    void SetUp() override {
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
        resetModes();
        MP_UI_SetTimingLog(1);
    }
    // These settings outlive a test, so they are put back here even when an ASSERT has left the
    // test body early.
    void TearDown() override {
        resetModes();
        MP_UI_SetAbort(0);
        MP_UI_SetAnimCount(0.0f);
        MP_UI_SetPanoramaMode(0);
        std::memset(KernelForceCPUFlags, 0, sizeof KernelForceCPUFlags);
    }
    // With both device limits at 0 no memory need fits, so a run stays on the CPU until a test
    // raises a limit or forces a mode.
    static void resetModes() {
        MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_CPU, 1073741824.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.0);
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 0.0);
        MP_UI_SetCalcMode(MP_CALCMODE_CPU);
    }
};

// --- skipped runs
// ----------------------------------------------------------------------------------------------

TEST_F(Runner, AbortOrNeutralParametersLeaveTheDestinationAlone) {
    const int w = 16, h = 12;
    auto src = oktest::patternImage(w, h, 3);
    std::vector<uint16_t> dst(src.size(), kSentinel);
    const std::vector<uint16_t> untouched = dst;

    auto params = zeroParams();
    MP_UI_SetAbort(1);
    RunResult r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
    // An aborted run returns 0 like a finished one, and only the empty log and untouched pixels
    // tell them apart. The flag has to come down before the next case, which expects the same
    // outcome for a different reason and would otherwise pass without testing it.
    MP_UI_SetAbort(0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(dst, untouched);

    // Sharpen at strength 0 with the normal layer method: nothing runs, even with its own dispatcher.
    r = run("MP_calcPixelSharpen", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(dst, untouched);

    // A name nobody knows runs nothing either, but it is a run: it has a timing line.
    r = run("MP_calcPixelNoSuchKernel", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(timingLine(r.log), "");
    EXPECT_EQ(dst, untouched);
}

// --- kernel shape
// --------------------------------------------------------------------------------------------

TEST_F(Runner, RadiusTableIsAnOddSuperellipse) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // Even radii come out one larger and odd ones stay: 10 gives a centre half-width of 11, 7
        // gives 7, 0 gives 1 and 500 gives 501. The lower exponents here give fuller shapes, up to
        // the full square at 0.
        int radius;
        float exponent;
        std::vector<std::pair<int, int>> expected; // (dy, half-width); mirrored below the centre
    } cases[] = {
        {10, 2.0f, {{0, 11}, {5, 5}, {10, 1}}},
        {10, 0.0f, {{0, 11}, {3, 11}, {9, 11}, {10, 11}}}, // square: r made odd in every row
        {7, 0.0f, {{0, 7}, {7, 7}}},
        {10, -1.0f, {{0, 11}, {10, 11}}},        // a negative exponent counts as 0
        {10, nan, {{0, 11}, {5, 11}, {10, 11}}}, // so does NaN
        {0, 4.0f, {{0, 1}}},
        {500, 4.0f, {{0, 501}, {500, 1}}},
    };
    for (const auto& c : cases) {
        auto p = zeroParams();
        // Every row starts at -7, a value the builder does not produce, so rows it skipped can be
        // told from rows it wrote.
        std::fill(std::begin(p->lx), std::end(p->lx), int16_t(-7));
        p->kernel_exponent = c.exponent;
        OpenCLManager::instance()->buildRadiusTable(c.radius, p.get());
        for (const auto& [dy, half] : c.expected) {
            // Index 500 is the centre row, and row dy is stored at 500 + dy and 500 - dy with the
            // same half-width.
            EXPECT_EQ(p->lx[500 + dy], half) << "r " << c.radius << " e " << c.exponent << " dy " << dy;
            EXPECT_EQ(p->lx[500 - dy], half) << "r " << c.radius << " e " << c.exponent << " dy " << -dy;
        }
        // A row left at -7 fails here as well, since -7 % 2 is -1 in C++. The upper bound is
        // radius + 1 because of the rounding up to odd: 11 for radius 10, while for radius 7 the
        // bound is 8 and the largest odd value below it is 7.
        for (int d = 0; d <= c.radius; ++d)
            EXPECT_TRUE(p->lx[500 + d] % 2 == 1 && p->lx[500 + d] <= std::max(1, c.radius + 1)) << d;
        // Rows beyond the radius keep what they held.
        if (c.radius < 500) {
            // The guard leaves out radius 500, whose rows already reach indices 0 and 1000; a
            // further row would lie outside the range the table is indexed by.
            EXPECT_EQ(p->lx[500 + c.radius + 1], -7);
            EXPECT_EQ(p->lx[500 - c.radius - 1], -7);
        }
    }
    // Outside 0..500 nothing is written.
    for (int radius : {501, -1, std::numeric_limits<int>::max()}) {
        // The largest int is among the radii because adding 1 to it overflows, so the range test
        // has to come before any arithmetic on the radius.
        auto p = zeroParams();
        std::fill(std::begin(p->lx), std::end(p->lx), int16_t(-7));
        p->kernel_exponent = 2.0f;
        OpenCLManager::instance()->buildRadiusTable(radius, p.get());
        EXPECT_TRUE(std::all_of(std::begin(p->lx), std::end(p->lx), [](int16_t v) { return v == -7; }))
            << radius;
    }
}

// --- the CPU road
// ----------------------------------------------------------------------------------------------

TEST_F(Runner, PrintsOneTimingLinePerRun) {
    const int w = 40, h = 30;
    auto src = oktest::patternImage(w, h, 11);
    std::vector<uint16_t> dst(src.size(), 0);
    auto params = zeroParams();
    RunResult r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
    EXPECT_TRUE(isTimingLine(r.log, "MP_calcPixelYFlip/CPU/komplett(1,500),Err:0")) << r.log;

    // Switching the log off must silence the line without skipping the kernel. The destination
    // still holds the row-mirrored image from the first run, so the column-mirrored result proves
    // a new run took place.
    MP_UI_SetTimingLog(0);
    r = run("MP_calcPixelXFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(dst, mirrorColumns(src, w, h));
}

TEST_F(Runner, CompletesTheHeaderAndTheCurveCoefficients) {
    const int w = 8, h = 4;
    auto src = oktest::patternImage(w, h, 5);
    std::vector<uint16_t> dst(src.size(), 0);
    // Set before the run because the runner copies these settings into the header of the parameter
    // record when it executes.
    MP_UI_SetPanoramaMode(1);
    MP_UI_SetQuality(0.75f);
    MP_UI_SetAnimCount(3.0f);
    MP_UI_SetSampleRate(0.8f);

    auto params = zeroParams();
    // Twelve values read as pairs: those at even positions are passed first to
    // MP_calcSplineCoefficients below, those at odd positions after them.
    const float curve[12] = {0.0f, 0.1f, 0.2f, 0.35f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.85f, 1.0f, 0.95f};
    std::copy(std::begin(curve), std::end(curve), params->p[0]);
    // Deliberately wrong header values. The run has to replace them, y_offset 77 by 0 and width -3
    // by 8, so a caller cannot pass its own through.
    params->y_offset = 77;
    params->width = -3;
    (void)run("MP_calcPixelGradationLagrange", w, h, src.data(), dst.data(), params.get());

    EXPECT_EQ(params->width, w);
    EXPECT_EQ(params->height, h);
    EXPECT_EQ(params->y_offset, 0);
    EXPECT_EQ(params->panoramamode, 1);
    EXPECT_EQ(params->unit_kernel_multiplier, 0.75f);
    EXPECT_EQ(params->anim_count, 3.0f);
    // Both multipliers are the sample rate times 17.5, here about 14. The product is written out
    // so that the exact float comparison rounds the same way.
    EXPECT_EQ(params->cpu_loopstep_mulitplier, 0.8f * 17.5f);
    EXPECT_EQ(params->gpu_loopstep_mulitplier, 0.8f * 17.5f);
    EXPECT_EQ(params->lx[500], 1); // margin 0 gives radius 1

    auto expected = zeroParams();
    MP_calcSplineCoefficients(curve[0], curve[2], curve[4], curve[6], curve[8], curve[10], curve[1], curve[3],
                              curve[5], curve[7], curve[9], curve[11], expected.get());
    // Compares all 35 floats bit for bit, which holds only if the runner feeds the slots to the
    // coefficient function in the same order.
    EXPECT_EQ(std::memcmp(params->a, expected->a, sizeof(float) * 7 * 5), 0);
    // The slots are as the caller filled them.
    EXPECT_TRUE(std::equal(std::begin(curve), std::end(curve), params->p[0]));
}

TEST_F(Runner, PassesProgressToTheCPUDispatcher) {
    const int w = 30, h = 300;
    auto src = oktest::patternImage(w, h, 2);
    std::vector<uint16_t> dst(src.size(), 0);
    auto params = zeroParams();
    // Has to exist before the run so that it can take down the progress calls made during it.
    oktest::ProgressRecorder recorder;
    // Offset 0.25 and scale 0.5 place this run in a part of a longer progress bar: a finished
    // fraction f is reported as 0.25 + 0.5 * f, so the values lie between 0.25 and 0.75 and the
    // last one is 0.75.
    RunResult r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get(), 2, 0.25f, 0.5f);
    EXPECT_EQ(r.result, 0);
    const auto calls = recorder.calls();
    // An ASSERT, since back() on an empty list below would be undefined.
    ASSERT_FALSE(calls.empty());
    for (const auto& c : calls) {
        EXPECT_EQ(c.first, 2);
        EXPECT_GE(c.second, 0.25f);
        EXPECT_LE(c.second, 0.75f);
    }
    EXPECT_FLOAT_EQ(calls.back().second, 0.75f);
}

// --- mode and layout
// -------------------------------------------------------------------------------------------

TEST(RunnerChoice, CalculationMode) {
    const double big = 1e12;
    // The rows fix an order of precedence. CPU-only beats a forced mode, a forced mode beats the
    // memory limits, and among devices that fit the GPU wins. The limit must be strictly larger
    // than the need: 4.8e6 bytes against a limit of 4.8e6 gives the CPU, against 6e6 the device.
    const struct {
        double pixels, need;
        bool cpuOnly;
        int forced;
        double cpuDevice, gpuDevice;
        int mode;
    } cases[] = {
        {800.0 * 1000, 4.8e6, false, 0, 0.0, 0.0, 1}, // no device
        {800.0 * 1000, 4.8e6, false, 0, 6e6, 0.0, 2},
        {800.0 * 1000, 4.8e6, false, 0, 6e6, 6e6, 3},   // the GPU is preferred
        {800.0 * 1000, 4.8e6, false, 0, 4.8e6, 0.0, 1}, // the limit must be above the need
        {800.0 * 1000, 4.8e6, true, 0, big, big, 1},    // CPU-only
        {800.0 * 1000, 4.8e6, true, 3, big, big, 1},    // ... also against a forced mode
        {800.0 * 1000, 4.8e6, false, 1, big, big, 1},   // forced CPU
        {800.0 * 1000, 4.8e6, false, 2, 0.0, big, 2},   // forced mode wins (the settings fall back)
        {30000.0 * 30000, 1e6, false, 0, big, big, 1},  // beyond 715827882 pixels
        {715827882.0, 1e6, false, 0, big, big, 3},
        {715827883.0, 1e6, false, 0, big, big, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            OpenCLManager::chooseCalcMode(c.pixels, c.need, c.cpuOnly, c.forced, c.cpuDevice, c.gpuDevice),
            c.mode)
            << c.pixels << " " << c.need << " " << c.cpuOnly << " " << c.forced;
}

TEST(RunnerChoice, WholeImageBandsOrCPU) {
    // Input and output together take 800 x 1000 x 12 = 9600000 bytes, and the limit must exceed
    // that for a whole run. Otherwise bands are used, provided the height is at least radius +
    // 500: with radius 150 a height of 650 qualifies and 600 does not, and the latter runs whole
    // even at a limit of 1e3. The last row needs that sum to be formed without int overflow.
    const struct {
        int width, height, radius;
        bool geometry;
        int mode;
        double maxAlloc;
        MP_RunLayout layout;
    } cases[] = {
        {800, 1000, 10, false, 2, 6e6, MP_RunLayout::Bands},
        {800, 1000, 10, false, 3, 6e6, MP_RunLayout::Bands},
        {800, 1000, 10, false, 1, 6e6, MP_RunLayout::CPU},
        {800, 1000, 10, false, 2, 9.6e6 + 1, MP_RunLayout::Whole}, // input and output fit
        {800, 1000, 10, false, 2, 9.6e6, MP_RunLayout::Bands},
        {800, 1000, 10, true, 2, 6e6, MP_RunLayout::Whole},  // geometry kernels never run in bands
        {800, 600, 150, false, 2, 1e3, MP_RunLayout::Whole}, // 600 < 150 + 500
        {800, 650, 150, false, 2, 1e3, MP_RunLayout::Bands},
        {30000, 30000, 1, false, 1, 1073741824.0, MP_RunLayout::CPU},
        {800, 1000, std::numeric_limits<int>::max(), false, 2, 1e3, MP_RunLayout::Whole},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            OpenCLManager::chooseLayout(c.width, c.height, c.radius, c.geometry, c.mode, c.maxAlloc, 6, 6),
            c.layout)
            << c.width << "x" << c.height << " r " << c.radius << " mode " << c.mode << " limit "
            << c.maxAlloc;
}

// --- the device road through a double
// --------------------------------------------------------------------------

TEST_F(Runner, BandsOnTheDeviceAndFallbackToTheCPU) {
    const int w = 800, h = 1000;
    auto src = oktest::patternImage(w, h, 21);
    std::vector<uint16_t> dst(src.size(), 0);
    // Band need 800 x 502 x 12 = 4819200 bytes, whole image 9600000.
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6);
    // The limit of 6e6 lies between the two figures above, so a band fits and the whole image does
    // not. The GPU limit is still 0, which leaves the OpenCL CPU device as the mode.
    DeviceDouble device;
    ScopedDevice scoped(&device);

    auto params = zeroParams();
    RunResult r = run("MP_calcPixelXFlip", w, h, src.data(), dst.data(), params.get(), 4, 0.0f, 1.0f);
    EXPECT_EQ(r.result, 0);
    // Stops the test if no band run was recorded, because element 0 is read next.
    ASSERT_EQ(device.bandRuns.size(), 1u);
    EXPECT_TRUE(device.wholeRuns.empty());
    const MP_DeviceRun& band = device.bandRuns[0];
    EXPECT_EQ(device.names[0], "MP_calcPixelXFlip");
    EXPECT_EQ(band.mode, MP_CALCMODE_OPENCL_CPU);
    EXPECT_EQ(band.radius, 1);
    EXPECT_EQ(band.progressStep, 4);
    EXPECT_EQ(band.pixelsPerPack, MP_GetPixelPerKernelPack("MP_calcPixelXFlip", params.get()));
    EXPECT_EQ(band.params, params.get());
    // Every value carries the mark, so the CPU did not run over the result after the device had
    // succeeded.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == kDeviceMark; }));
    EXPECT_NE(timingLine(r.log).find("MP_calcPixelXFlip/OCL_CPU/zerlegt(1,500),Err:0"), std::string::npos)
        << r.log;

    // A failing device: the CPU result, and the line says so.
    device.bandsResult = -6;
    // Clears the marks of the first run. The double writes nothing when it fails, so the mirrored
    // image can only come from the CPU. The count of 2 shows the device was tried first, and the
    // result of 0 that its error -6 is not passed on once the fallback has worked.
    std::fill(dst.begin(), dst.end(), 0);
    r = run("MP_calcPixelXFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(device.bandRuns.size(), 2u);
    EXPECT_EQ(dst, mirrorColumns(src, w, h));
    EXPECT_NE(timingLine(r.log).find("MP_calcPixelXFlip/CPU/komplett(1,500),Err:0"), std::string::npos)
        << r.log;
}

TEST_F(Runner, WholeImageOnTheDeviceKeepsTheChainFlags) {
    const int w = 64, h = 48;
    auto src = oktest::patternImage(w, h, 8);
    std::vector<uint16_t> dst(src.size(), 0);
    // The image needs only 64 x 48 x 12 = 36864 bytes, so it fits whole on the GPU device.
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 1e9);
    DeviceDouble device;
    ScopedDevice scoped(&device);

    auto params = zeroParams();
    // The last two arguments switch off uploading the input and reading back the output. The
    // runner has to hand both flags to the device unchanged.
    RunResult r =
        run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get(), -1, 0.0f, 0.0f, false, false);
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(device.wholeRuns.size(), 1u);
    EXPECT_TRUE(device.bandRuns.empty());
    EXPECT_EQ(device.wholeRuns[0].mode, MP_CALCMODE_OPENCL_GPU);
    EXPECT_FALSE(device.wholeRuns[0].writeInput);
    EXPECT_FALSE(device.wholeRuns[0].readOutput);
    EXPECT_EQ(dst[0], kDeviceMark);
    EXPECT_NE(timingLine(r.log).find("MP_calcPixelYFlip/OCL_GPU/komplett(1,500),Err:0"), std::string::npos)
        << r.log;

    device.wholeResult = -1;
    r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
    EXPECT_NE(timingLine(r.log).find("/CPU/komplett"), std::string::npos) << r.log;
}

TEST_F(Runner, StaysOnTheCPUWhenTheKernelOrImageSaysSo) {
    const int w = 64, h = 48;
    auto src = oktest::patternImage(w, h, 9);
    std::vector<uint16_t> dst(src.size(), 0);
    // Both limits are far above what the small image needs, so memory cannot be the reason when a
    // run below ends on the CPU.
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 1e12);
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 1e12);
    DeviceDouble device;
    ScopedDevice scoped(&device);
    auto params = zeroParams();

    // A CPU-only kernel against forced mode 3 (no dispatcher yet for this one: the result is 0 either way).
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_GPU);
    params->p[0][0] = 3.0f;
    RunResult r = run("MP_calcPixelHDRlinBlurHorVer", w, h, src.data(), dst.data(), params.get());
    EXPECT_NE(timingLine(r.log).find("/CPU/komplett(1,500)"), std::string::npos) << r.log;

    // A kernel whose force-CPU flag is set.
    KernelForceCPUFlags[15] = 1; // XFlip
    // The forced GPU mode from the case before is still active, so this also shows that the
    // kernel's own flag outranks it.
    r = run("MP_calcPixelXFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(dst, mirrorColumns(src, w, h));
    EXPECT_NE(timingLine(r.log).find("/CPU/komplett"), std::string::npos) << r.log;
    KernelForceCPUFlags[15] = 0;

    // Forced CPU.
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
    EXPECT_NE(timingLine(r.log).find("/CPU/komplett"), std::string::npos) << r.log;
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);

    // 30000 x 30000 pixels are too many for a device; the null buffers end on the CPU with -2.
    r = run("MP_calcPixelXFlip", 30000, 30000, nullptr, nullptr, params.get());
    // Unlike a skipped run, this one reports its error twice, as the return value and in the
    // timing line.
    EXPECT_EQ(r.result, -2);
    EXPECT_NE(timingLine(r.log).find("MP_calcPixelXFlip/CPU/komplett(1,500),Err:-2"), std::string::npos)
        << r.log;

    // Covers all the runs above at once: the device was not even asked, which rules out a failed
    // attempt followed by a fallback.
    EXPECT_TRUE(device.wholeRuns.empty());
    EXPECT_TRUE(device.bandRuns.empty());

    // Device limits but no device registered: the CPU does the work.
    OpenCLManager::setDeviceRunner(nullptr);
    // The limits are still 1e12, so only the missing registration keeps this run on the CPU. The
    // guard restores the earlier runner at the end of the test regardless of this manual change.
    r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
}

// --- observer, locking and bad input
// ---------------------------------------------------------------------------

TEST_F(Runner, ObserverSeesEachCallAndMayStopIt) {
    const int w = 16, h = 8;
    auto src = oktest::patternImage(w, h, 4);
    std::vector<uint16_t> dst(src.size(), kSentinel);
    std::vector<MP_KernelCall> calls;
    // Captured by reference, so the test can change the observer's answer later without
    // registering a new one.
    bool allow = false;
    ScopedObserver observer([&](const MP_KernelCall& c) {
        calls.push_back(c);
        return allow;
    });
    MP_UI_SetPanoramaMode(1);
    auto params = zeroParams();
    // Non-zero values in a slot and a header field give the byte comparison below something to
    // find if the record were not copied in full.
    params->p[3][5] = 0.625f;
    params->previewscalingfactor = 0.5f;

    RunResult r =
        run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get(), 7, 0.125f, 0.25f, true, false);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.log, "");
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == kSentinel; }));
    ASSERT_EQ(calls.size(), 1u);
    const MP_KernelCall& c = calls[0];
    EXPECT_EQ(c.name, "MP_calcPixelYFlip");
    EXPECT_EQ(c.width, w);
    EXPECT_EQ(c.height, h);
    EXPECT_EQ(c.src, src.data());
    EXPECT_EQ(c.dst, dst.data());
    EXPECT_EQ(c.srcBpp, 6);
    EXPECT_EQ(c.dstBpp, 6);
    EXPECT_EQ(c.progressStep, 7);
    EXPECT_EQ(c.progressOffset, 0.125f);
    EXPECT_EQ(c.progressScale, 0.25f);
    EXPECT_TRUE(c.writeInput);
    EXPECT_FALSE(c.readOutput);
    EXPECT_EQ(c.panoramaMode, 1);
    // The observer is called before the runner completes the header, so width is still 0 in its
    // copy. As the comparison is made after the run, it also shows that a stopped run leaves the
    // caller's record as it was.
    EXPECT_EQ(std::memcmp(&c.params, params.get(), sizeof(Params)), 0); // as passed, header untouched
    EXPECT_EQ(c.params.width, 0);

    // Letting it through runs the kernel; an observer that raises the abort flag stops it the same way.
    allow = true;
    r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
    {
        // Returns true, so the stop can only come from the abort flag. The runner therefore has to
        // test that flag after calling the observer, not just before.
        ScopedObserver aborting([](const MP_KernelCall&) {
            MP_UI_SetAbort(1);
            return true;
        });
        // The run before left a flipped image here, so the sentinel has to be restored before an
        // untouched destination can be recognised.
        std::fill(dst.begin(), dst.end(), kSentinel);
        r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
        EXPECT_EQ(r.log, "");
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == kSentinel; }));
        MP_UI_SetAbort(0);
    }
}

// A device that measures how many runs are inside it at once, and runs a nested kernel the first time.
class OverlapDevice : public MP_DeviceRunner {
  public:
    // Atomic because the runs come from several threads, and counting must stay correct even if
    // the runner let two of them in together.
    std::atomic<int> inside{0}, maxInside{0}, calls{0};
    std::vector<uint16_t> nestedSrc = oktest::patternImage(10, 6, 77),
                          nestedDst = std::vector<uint16_t>(180, 0);
    // Starts at a value the test does not accept, so a nested run that did not happen is noticed.
    int nestedResult = -100;

    int runWhole(const MP_DeviceRun& r) override {
        // Returns before the counters are touched. The nested run thus neither adds to calls nor
        // raises maxInside to 2, which would look like two threads overlapping.
        if (nesting())
            return -6; // the nested run falls back to the CPU
        const int now = ++inside;
        int seen = maxInside.load();
        // Raises the maximum without a lock. A failed exchange reloads seen with the current
        // maximum, and the loop ends once the new value is stored or another thread has stored one
        // at least as large.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        if (calls++ == 0) {
            nesting() = true;
            auto p = zeroParams();
            // Called while the outer run is still in progress on the same thread. A lock that the
            // same thread cannot take twice would hang here.
            nestedResult = OpenCLManager::instance()->executeKernel("MP_calcPixelXFlip", 10, 6,
                                                                    nestedSrc.data(), nestedDst.data(), 6, 6,
                                                                    p.get(), -1, 0, 0, true, true);
            nesting() = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // widens the window a second run would use
        std::fill_n(r.dst, static_cast<size_t>(r.width) * r.height * 3, kDeviceMark);
        --inside;
        return 0;
    }
    int runBands(const MP_DeviceRun&) override { return -6; }

  private:
    // Per thread, so only the nesting run itself sees it.
    static bool& nesting() {
        thread_local bool on = false;
        return on;
    }
};

TEST_F(Runner, OneRunAtATimeAndKernelsMayNest) {
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 1e9);
    // The threads call executeKernel without capturing stdout, so timing lines would end up in the
    // test report.
    MP_UI_SetTimingLog(0);
    OverlapDevice device;
    ScopedDevice scoped(&device);

    const int threads = 4, runsEach = 5, w = 32, h = 16;
    std::vector<std::thread> pool;
    std::atomic<int> wrong{0};
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            auto src = oktest::patternImage(w, h, t + 1);
            for (int i = 0; i < runsEach; ++i) {
                std::vector<uint16_t> dst(src.size(), 0);
                // A fresh record for each run, because the runner writes into its header and
                // threads must not share one.
                auto params = zeroParams();
                const int result = OpenCLManager::instance()->executeKernel(
                    "MP_calcPixelYFlip", w, h, src.data(), dst.data(), 6, 6, params.get(), -1, 0, 0, true,
                    true);
                // The mark is required as well as the result, since a fallback to the CPU would
                // also return 0.
                if (result != 0 || dst[0] != kDeviceMark)
                    ++wrong;
            }
        });
    // Joining comes before the checks because nestedResult and nestedDst are plain members written
    // by one of the threads.
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // 4 threads with 5 runs each make 20 outer calls; the nested one is not counted.
    EXPECT_EQ(device.calls.load(), threads * runsEach);
    EXPECT_EQ(device.maxInside.load(), 1);
    EXPECT_EQ(device.nestedResult, 0);
    EXPECT_EQ(device.nestedDst, mirrorColumns(device.nestedSrc, 10, 6));
}

TEST_F(Runner, BadInputCausesNoCrash) {
    const int w = 16, h = 8;
    auto src = oktest::patternImage(w, h, 6);
    std::vector<uint16_t> dst(src.size(), kSentinel);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // A null record or name.
    RunResult r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), nullptr);
    // A null record is an error, whereas the null name below behaves like an unknown kernel: it
    // returns 0 and writes nothing.
    EXPECT_EQ(r.result, -2);
    auto params = zeroParams();
    r = run(nullptr, w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint16_t v) { return v == kSentinel; }));

    // Slot and header values no control gives. A value that is no finite number reads as 0, so a record of
    // nothing else is as neutral as one of zeros: the curve kernel is then skipped, and prints no timing line.
    const struct {
        const char* name;
        float value;
        float exponent;
        // Whether a timing line is expected. The return code cannot show this, as a skipped run
        // also gives 0. The YFlip row still runs with every slot reading as 0, because an all-zero
        // record is not neutral for that kernel.
        bool runs;
    } cases[] = {
        {"MP_calcPixelEnhance", nan, 4.0f, true},
        {"MP_calcPixelEnhance", 1e30f, nan, true},
        {"MP_calcPixelEnhance", -inf, -3.0f, true},
        {"MP_calcPixelHDRlinBlurHorVer", 3e9f, 4.0f, true},
        {"MP_calcPixelGradationLagrange", nan, 4.0f, false},
        {"MP_calcPixelGradationLagrange", inf, 4.0f, false},
        {"MP_calcPixelYFlip", nan, nan, true},
    };
    for (const auto& c : cases) {
        auto p = zeroParams();
        // Treats the two-dimensional slot array as one run of floats, so every slot of every set
        // receives the odd value.
        std::fill(&p->p[0][0], &p->p[0][0] + MP_MAX_PARAMETER * MP_MAX_PARAMETERSETS, c.value);
        p->previewscalingfactor = 1.0f;
        p->kernel_exponent = c.exponent;
        r = run(c.name, w, h, src.data(), dst.data(), p.get());
        // The exact code is left open, 0 or a negative error, because the point is that the call
        // returns in an orderly way.
        EXPECT_LE(r.result, 0) << c.name << " " << c.value;
        EXPECT_EQ(timingLine(r.log) != "", c.runs) << c.name << " " << c.value;
        // Whatever the radius, the shape table stays within its bounds.
        for (int16_t v : p->lx)
            EXPECT_TRUE(v >= 0 && v <= 501) << c.name << " " << c.value;
    }
    // The instance can be dropped and made again.
    OpenCLManager::destroyInstance();
    // Clears the destination so that the flipped image has to come from the instance created anew
    // by the next call.
    std::fill(dst.begin(), dst.end(), 0);
    r = run("MP_calcPixelYFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(dst, oktest::mirrorRows(src, w, h));
}

} // namespace
