// "kernel.ini", the kernel speed test and the OpenCL probe program.
#include "test_opencl_support.h"

#include "engine/opencl/mp_opencl_probe.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <QSettings>

#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace oktest::ocl;

// HOME, and the configuration folder in it, in a fresh temporary folder while it lives.
class ScopedHome {
  public:
    ScopedHome() : previous_(qgetenv("HOME")), previousConfig_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/.config")).toLocal8Bit());
    }
    ~ScopedHome() {
        qputenv("HOME", previous_);
        if (previousConfig_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previousConfig_);
    }
    QString iniPath() const { return dir_.path() + QStringLiteral("/.config/Orvane Kestova Pro/kernel.ini"); }
    void write(const QByteArray& text) const {
        QDir().mkpath(dir_.path() + QStringLiteral("/.config/Orvane Kestova Pro"));
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private:
    QTemporaryDir dir_;
    QByteArray previous_;
    QByteArray previousConfig_;
};

std::string flagKey(int i) {
    return i == 23 ? std::string("forceCPU_MP_calcPixelLocalWhiteBalance")
                   : std::string("forceCPU_") + MP_GetForceCPUKernelName(i);
}

// A file with the counter and every one of the 48 flags set to `flag`.
QByteArray iniWith(const char* counter, const char* flag) {
    QByteArray text = QByteArray("[General]\nforceCPU_MP_loaded=") + counter + "\n";
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        text += QByteArray::fromStdString(flagKey(i)) + "=" + flag + "\n";
    return text;
}

class KernelIni : public ::testing::Test {
  protected:
    void TearDown() override { std::memset(KernelForceCPUFlags, 0, sizeof KernelForceCPUFlags); }
};

TEST_F(KernelIni, SavesTheCounterAndAllFlagsInTheirOrder) {
    OpenCLManager* m = OpenCLManager::instance();
    {
        // A start on which the test is due sets the counter back to 0, as at a first start.
        ScopedHome due;
        due.write(iniWith("19", "0"));
        ASSERT_FALSE(m->loadKernelIni());
    }
    ScopedHome home;
    EXPECT_FALSE(m->loadKernelIni()); // no file
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        KernelForceCPUFlags[i] = i % 3 == 0 ? 1 : 0;
    m->saveKernelIni();

    std::istringstream in(home.read().toStdString());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u + MP_FORCE_CPU_FLAG_COUNT);
    EXPECT_EQ(lines[0], "[General]");
    EXPECT_EQ(lines[1], "forceCPU_MP_loaded=0");
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        EXPECT_EQ(lines[2 + i], flagKey(i) + "=" + (i % 3 == 0 ? "1" : "0"));
}

TEST_F(KernelIni, CountsStartsAndReadsTheFirst38Flags) {
    OpenCLManager* m = OpenCLManager::instance();
    const struct {
        const char* what;
        QByteArray file;
        bool loaded;
        int counter;    // the counter afterwards
        int flagsSetTo; // the value of flags 0..37 afterwards (-1: not read)
    } cases[] = {
        {"counter 18", iniWith("18", "1"), true, 19, 1},
        {"counter 19: the test is due", iniWith("19", "1"), false, 0, -1},
        {"counter 0", iniWith("0", "2"), true, 1, 2},
        {"counter beyond 32 bits less one", iniWith("4294967295", "1"), false, 0, -1},
        {"counter that is no number", iniWith("abc", "1"), true, 1, 1},
        {"flags that are no numbers", iniWith("3", "abc"), true, 4, 0},
        {"negative flags", iniWith("3", "-1"), true, 4, 0},
        {"no counter", QByteArray("[General]\nforceCPU_MP_calcPixelXFlip=1\n"), true, 1, -1},
    };
    for (const auto& c : cases) {
        ScopedHome home;
        home.write(c.file);
        std::memset(KernelForceCPUFlags, 0, sizeof KernelForceCPUFlags);
        EXPECT_EQ(m->loadKernelIni(), c.loaded) << c.what;
        EXPECT_EQ(m->kernelStartCounter(), c.counter) << c.what;
        if (c.flagsSetTo >= 0) {
            for (int i = 0; i < 38; ++i)
                EXPECT_EQ(KernelForceCPUFlags[i], c.flagsSetTo) << c.what << " flag " << i;
        }
        // The ten flags from 38 on are written but never read.
        for (int i = 38; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
            EXPECT_EQ(KernelForceCPUFlags[i], 0) << c.what << " flag " << i;
        const QByteArray after = home.read();
        if (c.loaded) {
            // The counter is written back in its place; nothing else changes.
            QByteArray expected = c.file;
            const int at = expected.indexOf("forceCPU_MP_loaded=");
            if (at >= 0) {
                const int end = expected.indexOf('\n', at);
                expected.replace(at, end - at, "forceCPU_MP_loaded=" + QByteArray::number(c.counter));
                EXPECT_EQ(after, expected) << c.what;
            } else {
                EXPECT_NE(after.indexOf("forceCPU_MP_loaded=1"), -1) << c.what;
                EXPECT_NE(after.indexOf("forceCPU_MP_calcPixelXFlip=1"), -1) << c.what;
            }
        } else {
            EXPECT_EQ(after, c.file) << c.what; // nothing written when the test is due
        }
    }

    // Flag 23 is read from its historic key only.
    ScopedHome home;
    std::memset(KernelForceCPUFlags, 0, sizeof KernelForceCPUFlags);
    home.write("[General]\nforceCPU_MP_loaded=1\nforceCPU_MP_calcPixelLocalWhitebalance=1\n");
    EXPECT_TRUE(m->loadKernelIni());
    EXPECT_EQ(KernelForceCPUFlags[23], 0);
    home.write("[General]\nforceCPU_MP_loaded=11\nforceCPU_MP_calcPixelLocalWhiteBalance=1\n");
    EXPECT_TRUE(m->loadKernelIni());
    EXPECT_EQ(KernelForceCPUFlags[23], 1);
}

TEST(KernelSpeedRule, ForcesTheCPUBelow98Percent) {
    const struct {
        double tCPU, copy, tAuto;
        bool cpu;
    } cases[] = {
        {90, 8, 100, true},        // 0.98 in double lies below the widened single-precision 0.98
        {91, 8, 100, false},       // 0.99
        {98.00001, 0, 100, false}, // just above the widened constant
        {50, 0, 0, false},         // tAuto 0: infinite quotient
        {0, 0, 0, false},          // 0 / 0
        {100, -5, 100, true},      // a negative copy time is used as it is
        {10, 0, 100, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenCLManager::cpuIsFaster(c.tCPU, c.copy, c.tAuto), c.cpu)
            << c.tCPU << " + " << c.copy << " vs " << c.tAuto;
}

class KernelSpeed : public OpenCLTest {};

// Passes everything on to the OpenCL runner and keeps the names of the kernels it ran on the device.
class DeviceRunsByName : public MP_DeviceRunner {
  public:
    explicit DeviceRunsByName(MP_DeviceRunner* real) : real_(real) {}
    int runWhole(const MP_DeviceRun& run) override { return keep(run, real_->runWhole(run)); }
    int runBands(const MP_DeviceRun& run) override { return keep(run, real_->runBands(run)); }
    size_t chainImageBytes() const override { return real_->chainImageBytes(); }
    int downloadChainImage(uint16_t* host, size_t bytes) override { return real_->downloadChainImage(host, bytes); }
    void releaseChain() override { real_->releaseChain(); }
    std::set<std::string> ran;

  private:
    int keep(const MP_DeviceRun& run, int result) {
        if (result == 0 && run.name)
            ran.insert(run.name);
        return result;
    }
    MP_DeviceRunner* real_;
};

TEST_F(KernelSpeed, TheTestSetsTheFlagsAndLeavesNothingBehind) {
    OpenCLManager* m = OpenCLManager::instance();
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        KernelForceCPUFlags[i] = 5;
    // Airbag, WaveDistort, Negative, GammaColor, ColorBalance, Sepia and LocalWhitebalance start free to use
    // the device (a set force flag would keep them on the processor while they are measured).
    for (int i : {29, 30, 5, 8, 9, 20, 23})
        KernelForceCPUFlags[i] = 0;
    MP_SetRandomSeed(12345);
    DeviceRunsByName device(m->openCLRunner());
    OpenCLManager::setDeviceRunner(&device);
    testing::internal::CaptureStdout();
    m->checkKernelSpeeds(48, 40);
    const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
    OpenCLManager::setDeviceRunner(m->openCLRunner());

    EXPECT_NE(log.find("Checking kernel specific execution speeds\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Calulating GPU buffer copy time ...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nTime with Buffercopy: "), std::string::npos) << log;
    EXPECT_NE(log.find("\nTime without Buffercopy: "), std::string::npos) << log;
    EXPECT_NE(log.find("\nTime Buffercopy: "), std::string::npos) << log;
    EXPECT_NE(log.find("MP_calcPixelHDRaverage --> "), std::string::npos) << log;

    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i) {
        if (i == 15 || i == 16)
            EXPECT_EQ(KernelForceCPUFlags[i], 5) << "mirrors are not measured, flag " << i;
        else
            EXPECT_TRUE(KernelForceCPUFlags[i] == 0 || KernelForceCPUFlags[i] == 1) << "flag " << i;
    }
    EXPECT_EQ(KernelForceCPUFlags[35], KernelForceCPUFlags[33]); // HDSharpen follows DeNoiseHD
    EXPECT_EQ(KernelForceCPUFlags[36], KernelForceCPUFlags[33]); // so does HDLumSharpen
    EXPECT_EQ(KernelForceCPUFlags[44], 0);                       // HDRloglinear
    // Airbag (flag 29), WaveDistort (flag 30), Negative (5), GammaColor (8), ColorBalance (9), Sepia (20) and
    // LocalWhitebalance (23) have device forms: their flags come from a comparison of a device run with a
    // processor run, and no kernel creation failed on the way (the lines since the previous verdict hold no
    // creation error and no unknown kernel).
    for (const char* kernel : {"MP_calcPixelAirbag", "MP_calcPixelWaveDistort", "MP_calcPixelNegative",
                               "MP_calcPixelGammaColor", "MP_calcPixelColorBalance", "MP_calcPixelSepia",
                               "MP_calcPixelLocalWhitebalance"}) {
        const size_t verdict = log.find(std::string(kernel) + " --> ");
        ASSERT_NE(verdict, std::string::npos) << kernel << "\n" << log;
        const size_t previous = log.rfind(" --> ", verdict);
        const size_t from = previous == std::string::npos ? 0 : log.find('\n', previous);
        const std::string own = log.substr(from, log.find('\n', verdict) - from);
        EXPECT_EQ(own.find("clCreateKernel"), std::string::npos) << kernel << "\n" << own;
        EXPECT_EQ(own.find("unknown kernel"), std::string::npos) << kernel << "\n" << own;
        EXPECT_EQ(device.ran.count(kernel), 1u) << kernel << " was not run on the device";
    }
    EXPECT_EQ(MP_GetRandomSeed(), 12345);
    EXPECT_EQ(MP_UI_GetCalcForceMode(), MP_CALCMODE_NONE);
    EXPECT_EQ(MP_UI_GetTimingLog(), 1);
    EXPECT_EQ(m->persistentBuffer(0), nullptr);
    EXPECT_EQ(m->persistentBuffer(1), nullptr);
}

// The comparisons of the speed test, in their order.
const char* const kComparisons[] = {
    "ReExposePicture", "SyntheticExposePicture", "manualbwpoint", "BasicTools", "ColorTint", "Negative",
    "Greyscale", "ColorSolarize", "GammaColor", "ColorIntensity", "ColorTemperature", "ColorBalance",
    "Whitebalance", "GradationLagrange", "UnderWater", "DeNoiseMedian", "DeNoiseAverage", "Sepia", "Posterize",
    "Sharpen", "LocalWhitebalance", "LightShadow", "ColorLightShadow", "HSL", "Vignette", "LensCorrection",
    "Airbag", "WaveDistort", "ColorPalette", "BleachBypass", "ColorSpaceConversion", "HDRaverage",
    "FastHDRentropy", "FastHDRrgrbgb", "FastHDRdistance", "HDRlumentropy", "HDRlumrgb", "HDRlinear",
    "HDRquadriclinear", "HDRsatlig", "FastHDRabsdist", "DeNoiseHD", "DeNoiseLumHD",
};

// Counts the kernels the device enqueues, by the name of the device run that enqueues them.
std::string g_running;
std::map<std::string, int>* g_enqueues = nullptr;
decltype(MP_OpenCLApi::clEnqueueNDRangeKernel) g_realLaunch = nullptr;
cl_int CL_API_CALL countLaunch(cl_command_queue q, cl_kernel k, cl_uint dims, const size_t* offset,
                               const size_t* global, const size_t* local, cl_uint n, const cl_event* wait,
                               cl_event* e) {
    const cl_int result = g_realLaunch(q, k, dims, offset, global, local, n, wait, e);
    if (g_enqueues && result == CL_SUCCESS)
        ++(*g_enqueues)[g_running];
    return result;
}
class NamingRunner : public MP_DeviceRunner {
  public:
    explicit NamingRunner(MP_DeviceRunner* real) : real_(real) {}
    int runWhole(const MP_DeviceRun& run) override { return named(run, [&] { return real_->runWhole(run); }); }
    int runBands(const MP_DeviceRun& run) override { return named(run, [&] { return real_->runBands(run); }); }
    size_t chainImageBytes() const override { return real_->chainImageBytes(); }
    int downloadChainImage(uint16_t* host, size_t bytes) override { return real_->downloadChainImage(host, bytes); }
    void releaseChain() override { real_->releaseChain(); }

  private:
    template <typename F> int named(const MP_DeviceRun& run, F f) {
        g_running = run.name ? run.name : "";
        const int result = f();
        g_running.clear();
        return result;
    }
    MP_DeviceRunner* real_;
};

// A start that runs the speed test: every comparison in its order; a flag comes from a comparison only when
// the automatic run took the device, and every comparison whose kernel the device program lacks (the HDR
// weights) sets the CPU and says so. Then "kernel.ini" holds the counter 0 and the 48 flags.
TEST_F(KernelSpeed, OnlyDeviceRunsGiveADeviceFlag) {
    OpenCLManager* m = OpenCLManager::instance();
    ScopedHome home;
    home.write(iniWith("19", "1")); // this start is the 20th: the test is due, no flag is read
    std::memset(KernelForceCPUFlags, 0, sizeof KernelForceCPUFlags);
    KernelForceCPUFlags[15] = 1; // the mirrors keep what they had
    KernelForceCPUFlags[16] = 0;
    std::map<std::string, int> enqueues;
    g_enqueues = &enqueues;
    NamingRunner runner(m->openCLRunner());
    OpenCLManager::setDeviceRunner(&runner);
    testing::internal::CaptureStdout();
    {
        ApiSwap<decltype(MP_OpenCLApi::clEnqueueNDRangeKernel)> swap(&MP_OpenCLApi::clEnqueueNDRangeKernel,
                                                                     countLaunch, &g_realLaunch);
        ASSERT_FALSE(m->loadKernelIni());
        m->checkKernelSpeeds(48, 40);
        m->saveKernelIni();
    }
    const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
    OpenCLManager::setDeviceRunner(m->openCLRunner());
    g_enqueues = nullptr;

    // The verdict lines, in the table's order, and no unknown kernel.
    std::vector<std::string> verdicts;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" --> ");
        if (arrow != std::string::npos)
            verdicts.push_back(line.substr(0, arrow));
    }
    std::vector<std::string> expected;
    for (const char* k : kComparisons)
        expected.push_back(std::string("MP_calcPixel") + k);
    ASSERT_EQ(expected.size(), 43u);
    EXPECT_EQ(verdicts, expected) << log;
    EXPECT_EQ(log.find("unknown kernel"), std::string::npos) << log;

    std::string lacking;
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& name = expected[i];
        const int test = static_cast<int>(i) + 1;
        const bool hdrWeight = test >= 33 && test <= 41;
        const bool onDevice = createKernelError(name.c_str()) == CL_SUCCESS;
        if (hdrWeight) {
            EXPECT_FALSE(onDevice) << name << " is in the device program";
        }
        const bool noted = log.find(name + ": no run on the device, CPU forced\n") != std::string::npos;
        if (onDevice) {
            EXPECT_GT(enqueues[name], 0) << "test " << test << ", " << name << ": no device enqueue";
            EXPECT_FALSE(noted) << name;
        } else {
            // Whatever the two times were, the flag says CPU and the line says why.
            EXPECT_EQ(enqueues[name], 0) << "test " << test << ", " << name;
            EXPECT_TRUE(noted) << name << "\n" << log;
            EXPECT_NE(log.find(name + " --> CPU: "), std::string::npos) << name;
            for (int f = 0; f < MP_FORCE_CPU_FLAG_COUNT; ++f)
                if (name == MP_GetForceCPUKernelName(f)) {
                    EXPECT_EQ(KernelForceCPUFlags[f], 1) << name;
                }
            if (!hdrWeight)
                lacking += name + " ";
        }
    }
    // Which kernels the program must hold is the program test's matter; here they only must not get a flag
    // from a run on the processor.
    if (!lacking.empty())
        std::cout << "device forms missing in this build (their program test fails): " << lacking << "\n";

    EXPECT_EQ(KernelForceCPUFlags[36], KernelForceCPUFlags[33]); // HDLumSharpen follows DeNoiseHD
    EXPECT_EQ(KernelForceCPUFlags[44], 0);                       // HDRloglinear is not measured
    EXPECT_EQ(KernelForceCPUFlags[15], 1);
    EXPECT_EQ(KernelForceCPUFlags[16], 0);

    QSettings ini(home.iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("forceCPU_MP_loaded")).toString(), QStringLiteral("0"));
    const QStringList keys = ini.allKeys();
    EXPECT_EQ(keys.size(), MP_FORCE_CPU_FLAG_COUNT + 1);
    for (int f = 0; f < MP_FORCE_CPU_FLAG_COUNT; ++f) {
        const QString v = ini.value(QString::fromStdString(flagKey(f))).toString();
        EXPECT_TRUE(v == QStringLiteral("0") || v == QStringLiteral("1")) << flagKey(f) << " = " << v.toStdString();
    }
}

// --- the chained measurement's transfers
// ---------------------------------------------------------------------------------------------

// What one compareKernelSpeed call does, call by call of executeKernel (0: the CPU-forced run, last: the timed
// automatic run): the transfers of the device's API larger than a Params record, and the chain requests the
// device runner receives.
struct Recording {
    int call = -1;
    struct Event {
        int call;
        std::string what; // "write <bytes>", "read <bytes>", "download", "release", "whole <flags>"
    };
    std::vector<Event> events;
    void add(const std::string& what) { events.push_back({call, what}); }
    int calls() const { return call + 1; }
    std::vector<std::string> of(int c) const {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.call == c)
                out.push_back(e.what);
        return out;
    }
};
Recording* g_rec = nullptr;
decltype(MP_OpenCLApi::clEnqueueWriteBuffer) g_write = nullptr;
decltype(MP_OpenCLApi::clEnqueueReadBuffer) g_read = nullptr;

cl_int CL_API_CALL recordBufferWrite(cl_command_queue q, cl_mem b, cl_bool blocking, size_t offset,
                                     size_t bytes, const void* host, cl_uint n, const cl_event* wait, cl_event* e) {
    if (g_rec && bytes > sizeof(Params))
        g_rec->add("write " + std::to_string(bytes));
    return g_write(q, b, blocking, offset, bytes, host, n, wait, e);
}

cl_int CL_API_CALL recordBufferRead(cl_command_queue q, cl_mem b, cl_bool blocking, size_t offset,
                                    size_t bytes, void* host, cl_uint n, const cl_event* wait, cl_event* e) {
    if (g_rec && bytes > sizeof(Params))
        g_rec->add("read " + std::to_string(bytes));
    return g_read(q, b, blocking, offset, bytes, host, n, wait, e);
}

// The device runner's recording wrapper: passes everything on to the OpenCL runner.
class RecordingRunner : public MP_DeviceRunner {
  public:
    explicit RecordingRunner(MP_DeviceRunner* real) : real_(real) {}
    int runWhole(const MP_DeviceRun& run) override {
        g_rec->add(std::string("whole ") + (run.writeInput ? "w" : "-") + (run.readOutput ? "r" : "-"));
        return real_->runWhole(run);
    }
    int runBands(const MP_DeviceRun& run) override {
        g_rec->add("bands");
        return real_->runBands(run);
    }
    size_t chainImageBytes() const override { return real_->chainImageBytes(); }
    int downloadChainImage(uint16_t* host, size_t bytes) override {
        g_rec->add("download");
        return real_->downloadChainImage(host, bytes);
    }
    void releaseChain() override {
        g_rec->add("release");
        real_->releaseChain();
    }

  private:
    MP_DeviceRunner* real_;
};

class ChainedMeasurement : public OpenCLTest {};

// One chained compareKernelSpeed call per case, with the chain's image on the device, of another size, or
// not there at all, for a kernel the device program has and for one it lacks. Neither timed run moves the
// image; where it is missing, one untimed automatic run between them puts it on the device.
TEST_F(ChainedMeasurement, NoImageCrossesTheBusInsideTheTimedRuns) {
    OpenCLManager* m = OpenCLManager::instance();
    const int w = 64, h = 48;
    const size_t imageBytes = static_cast<size_t>(w) * h * 6;
    const char* onDevice = "MP_calcPixelGradationLagrange";
    ASSERT_EQ(createKernelError(onDevice), CL_SUCCESS);
    const float curve[12] = {0.0f, 0.0f, 0.3f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f};
    auto measureParams = [&] {
        auto p = zeroParams();
        p->kernel_exponent = 4.0f;
        p->previewscalingfactor = 1.0f;
        std::copy(curve, curve + 12, p->p[0]);
        p->p[0][0] = 0.5f;    // the first slider of the kernels that have one (the curve's first x is fixed)
        p->p[1][1] = 100.0f;  // full opacity wherever the kernel keeps its layer slot
        p->p[2][1] = 100.0f;
        return p;
    };
    const char* cpuOnly = nullptr; // a measured kernel the program lacks, while there is one
    for (const char* k : {"MP_calcPixelSharpen", "MP_calcPixelColorTemperature", "MP_calcPixelSepia",
                          "MP_calcPixelNegative", "MP_calcPixelHSL"})
        if (!cpuOnly && createKernelError(k) != CL_SUCCESS && MP_IsKernelActive(k, measureParams().get()))
            cpuOnly = k;
    ASSERT_TRUE(MP_IsKernelActive(onDevice, measureParams().get()));

    enum Chain { OnDevice, OtherSize, None };
    const struct {
        const char* what;
        Chain chain;
        bool deviceKernel;
    } cases[] = {
        {"image on the device, device kernel", OnDevice, true},
        {"image on the device, kernel without a device version", OnDevice, false},
        {"no image on the device, device kernel", None, true},
        {"image of another size, device kernel", OtherSize, true},
        {"no image on the device, kernel without a device version", None, false},
    };
    const auto src = oktest::patternImage(w + 8, h, 31);
    for (const auto& c : cases) {
        if (!c.deviceKernel && !cpuOnly)
            continue;
        const char* kernel = c.deviceKernel ? onDevice : cpuOnly;
        SCOPED_TRACE(c.what);
        std::vector<uint16_t> dst(src.size(), 0);
        auto params = measureParams();

        // The chain as the measurements before this one left it.
        m->openCLRunner()->releaseChain();
        if (c.chain != None) {
            auto first = zeroParams();
            std::copy(curve, curve + 12, first->p[0]);
            first->p[1][1] = 100.0f;
            const int cw = c.chain == OnDevice ? w : w + 8;
            ASSERT_EQ(run(onDevice, cw, h, const_cast<uint16_t*>(src.data()), dst.data(), first.get(), 6, 6,
                          true, false)
                          .result,
                      0);
            ASSERT_EQ(m->openCLRunner()->chainImageBytes(), static_cast<size_t>(cw) * h * 6);
        }

        Recording rec;
        g_rec = &rec;
        RecordingRunner recorder(m->openCLRunner());
        OpenCLManager::setDeviceRunner(&recorder);
        const MP_KernelCallObserver before = OpenCLManager::setTestObserver([](const MP_KernelCall&) {
            ++g_rec->call;
            return true;
        });
        {
            ApiSwap<decltype(MP_OpenCLApi::clEnqueueWriteBuffer)> a(&MP_OpenCLApi::clEnqueueWriteBuffer,
                                                                    recordBufferWrite, &g_write);
            ApiSwap<decltype(MP_OpenCLApi::clEnqueueReadBuffer)> b(&MP_OpenCLApi::clEnqueueReadBuffer,
                                                                   recordBufferRead, &g_read);
            testing::internal::CaptureStdout();
            m->compareKernelSpeed(kernel, w, h, src.data(), dst.data(), 6, 6, params.get(), false, false, 1.0);
            testing::internal::GetCapturedStdout();
        }
        OpenCLManager::setTestObserver(before);
        OpenCLManager::setDeviceRunner(m->openCLRunner());
        g_rec = nullptr;

        ASSERT_EQ(rec.calls(), c.chain == OnDevice ? 2 : 3);
        // The CPU-forced run: nothing on the device, nothing brought back, nothing released.
        EXPECT_TRUE(rec.of(0).empty()) << ::testing::PrintToString(rec.of(0));
        // The timed automatic run: the image stays where it is.
        EXPECT_EQ(rec.of(rec.calls() - 1), std::vector<std::string>{"whole --"});
        if (rec.calls() == 3) {
            // The untimed run in between uploads the source and keeps the result on the device.
            const std::vector<std::string> between = rec.of(1);
            EXPECT_EQ(between.front(), "whole w-");
            if (c.deviceKernel) {
                EXPECT_EQ(between, (std::vector<std::string>{"whole w-", "write " + std::to_string(imageBytes)}));
            }
        }
        if (c.deviceKernel) {
            EXPECT_EQ(m->openCLRunner()->chainImageBytes(), imageBytes);
        } else if (c.chain == OnDevice) {
            EXPECT_EQ(m->openCLRunner()->chainImageBytes(), imageBytes) << "the chain's image stayed";
        }
    }
    m->openCLRunner()->releaseChain();
}

// --- the probe program
// ------------------------------------------------------------------------------------------

TEST(OpenCLProbe, ExitCodeOrANegativeResult) {
    const QString probe = buildDir() + QStringLiteral("/OpenCLCheck");
    // The probe compiles a kernel with the CPU runtime, which on a busy test machine can take longer than the
    // program's own limit; this test is about the answer, so it waits longer than the program would.
    const int patientMs = 10 * MP_OPENCL_PROBE_TIMEOUT_MS;
    if (driverInstalled())
        EXPECT_EQ(MP_RunOpenCLProbeProgram(probe, patientMs), 0) << probe.toStdString();
    else
        EXPECT_NE(MP_RunOpenCLProbeProgram(probe, patientMs), 0);

    QTemporaryDir dir;
    EXPECT_EQ(MP_RunOpenCLProbeProgram(dir.path() + QStringLiteral("/OpenCLCheck"), 1000), MP_PROBE_MISSING);
    EXPECT_EQ(MP_RunOpenCLProbeProgram(QStringLiteral("OpenCLCheck"), 1000),
              MP_PROBE_MISSING); // not absolute

    // A program that hangs is ended after the timeout.
    const QString sleeper = dir.path() + QStringLiteral("/sleeper");
    {
        QFile f(sleeper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec sleep 20\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(MP_RunOpenCLProbeProgram(sleeper, 1000), MP_PROBE_TIMEOUT);

    // A crash and a plain failure.
    const QString crasher = dir.path() + QStringLiteral("/crasher");
    {
        QFile f(crasher);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nkill -SEGV $$\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(MP_RunOpenCLProbeProgram(crasher, 5000), MP_PROBE_CRASHED);
}

} // namespace
