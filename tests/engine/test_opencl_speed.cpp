// "kernel.ini", the kernel speed test and the OpenCL probe program.
#include "test_opencl_support.h"

#include "engine/opencl/mp_opencl_probe.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <sstream>

namespace {

using namespace oktest::ocl;

// HOME in a fresh temporary folder while it lives.
class ScopedHome {
  public:
    ScopedHome() : previous_(qgetenv("HOME")) { qputenv("HOME", dir_.path().toLocal8Bit()); }
    ~ScopedHome() { qputenv("HOME", previous_); }
    QString iniPath() const { return dir_.path() + QStringLiteral("/Orvane Kestova Pro/kernel.ini"); }
    void write(const QByteArray& text) const {
        QDir().mkpath(dir_.path() + QStringLiteral("/Orvane Kestova Pro"));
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

TEST_F(KernelSpeed, TheTestSetsTheFlagsAndLeavesNothingBehind) {
    OpenCLManager* m = OpenCLManager::instance();
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        KernelForceCPUFlags[i] = 5;
    MP_SetRandomSeed(12345);
    testing::internal::CaptureStdout();
    m->checkKernelSpeeds(48, 40);
    const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());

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
    EXPECT_EQ(MP_GetRandomSeed(), 12345);
    EXPECT_EQ(MP_UI_GetCalcForceMode(), MP_CALCMODE_NONE);
    EXPECT_EQ(MP_UI_GetTimingLog(), 1);
    EXPECT_EQ(m->persistentBuffer(0), nullptr);
    EXPECT_EQ(m->persistentBuffer(1), nullptr);
}

// --- the probe program
// ------------------------------------------------------------------------------------------

TEST(OpenCLProbe, ExitCodeOrANegativeResult) {
    const QString probe = buildDir() + QStringLiteral("/OpenCLCheck");
    if (driverInstalled())
        EXPECT_EQ(MP_RunOpenCLProbeProgram(probe, MP_OPENCL_PROBE_TIMEOUT_MS), 0) << probe.toStdString();
    else
        EXPECT_NE(MP_RunOpenCLProbeProgram(probe, MP_OPENCL_PROBE_TIMEOUT_MS), 0);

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
