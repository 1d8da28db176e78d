// The kernel speed test and "kernel.ini": per measured kernel, whether it runs faster on the CPU than in the
// automatic choice, kept between program starts together with a start counter that repeats the test on
// every 20th start with OpenCL.
#include "mp_opencl_manager.h"

#include "../mp_catalogue.h"
#include "../mp_console.h"
#include "../mp_kernels.h"
#include "../mp_settings.h"
#include "../mp_settings_folder.h"
#include "../mp_tasks.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

constexpr const char* kSeparator = "_____________________________________________________________";
constexpr const char* kCounterKey = "forceCPU_MP_loaded";
constexpr int kReadFlagCount = 38; // flags 0..37 are read back; the rest are written only
constexpr unsigned kTestInterval = 20;
constexpr int kImageSize = 1730;
constexpr int kSmallSize = 500; // the image of the two high-definition denoise measurements

// The key of force-CPU flag `index`: "forceCPU_" + the kernel name, with the one historic spelling of the
// local white balance.
QString flagKey(int index) {
    const char* name = MP_GetForceCPUKernelName(index);
    if (name && std::strcmp(name, "MP_calcPixelLocalWhitebalance") == 0)
        return QStringLiteral("forceCPU_MP_calcPixelLocalWhiteBalance");
    return QStringLiteral("forceCPU_") + QString::fromLatin1(name ? name : "");
}

int flagIndex(const char* kernel) {
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        if (std::strcmp(MP_GetForceCPUKernelName(i), kernel) == 0)
            return i;
    return -1;
}

// A stored value read as an unsigned 32-bit number; anything else (missing, text, negative) is 0.
quint64 readUnsigned(const QSettings& ini, const QString& key) {
    bool ok = false;
    const uint v = ini.value(key).toString().trimmed().toUInt(&ok);
    return ok ? v : 0;
}

// The test image's values: 0..32766, from a generator of its own so that the engine's random state (which
// film grain reads) stays as it was.
class TestImageRandom {
  public:
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

  private:
    uint32_t state_ = 0x2F6B1D3u;
};

// Slot helpers of the measurement table.
void curve(Params& p, int k) {
    static const float points[12] = {0.0f, 0.0f, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f};
    std::copy(points, points + 12, p.p[k]);
}
void layer(Params& p, int k) {
    p.p[k][0] = 0.0f;
    p.p[k][1] = 100.0f;
}
void clear(Params& p, int k) {
    std::fill(p.p[k], p.p[k] + MP_MAX_PARAMETERSETS, 0.0f);
}
void hdrWeights(Params& p) {
    p.p[0][0] = 0.0f;
    p.p[1][0] = 0.5f;
    p.p[2][0] = 0.5f;
    p.p[3][0] = 0.5f;
    p.p[5][0] = 0.5f;
}

struct Measurement {
    const char* kernel;
    bool small;   // 500 x 500 instead of the whole test image
    int dstBpp;   // 6, or 2 for the weight kernels
    bool chained; // works on the image held on the device, passes the copy time
    std::function<void(Params&)> setSlots;
};

// The measurements in their order.
const Measurement* measurements(int& count) {
    static const Measurement table[] = {
        {"MP_calcPixelReExposePicture", false, 6, true,
         [](Params& p) {
             p.p[0][0] = 0.5f;
             p.p[1][0] = 0.5f;
         }},
        {"MP_calcPixelSyntheticExposePicture", false, 6, true, [](Params& p) { p.p[0][0] = 0.4f; }},
        {"MP_calcPixelmanualbwpoint", false, 6, true,
         [](Params& p) {
             layer(p, 2);
             p.p[0][0] = 0.1f;
             p.p[1][0] = 0.9f;
             clear(p, 3);
         }},
        {"MP_calcPixelBasicTools", false, 6, true,
         [](Params& p) {
             curve(p, 3);
             layer(p, 4);
             p.p[0][0] = 0.4f;
             p.p[1][0] = 0.5f;
             p.p[2][0] = 0.6f;
             clear(p, 5);
         }},
        {"MP_calcPixelColorTint", false, 6, true,
         [](Params& p) {
             curve(p, 1);
             layer(p, 2);
             p.p[0][0] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelNegative", false, 6, true,
         [](Params& p) {
             layer(p, 0);
             clear(p, 1);
         }},
        {"MP_calcPixelGreyscale", false, 6, true,
         [](Params& p) {
             layer(p, 6);
             for (int k = 0; k <= 5; ++k)
                 p.p[k][0] = 0.5f;
             clear(p, 7);
         }},
        {"MP_calcPixelColorSolarize", false, 6, true,
         [](Params& p) {
             layer(p, 1);
             p.p[0][0] = 0.25f;
             clear(p, 2);
         }},
        {"MP_calcPixelGammaColor", false, 6, true,
         [](Params& p) {
             layer(p, 3);
             p.p[0][0] = 0.5f;
             p.p[1][0] = 0.5f;
             p.p[2][0] = 0.5f;
             clear(p, 4);
         }},
        {"MP_calcPixelColorIntensity", false, 6, true,
         [](Params& p) {
             curve(p, 1);
             layer(p, 2);
             p.p[0][0] = 0.4f;
             clear(p, 3);
         }},
        {"MP_calcPixelColorTemperature", false, 6, true,
         [](Params& p) {
             curve(p, 1);
             layer(p, 2);
             p.p[0][0] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelColorBalance", false, 6, true,
         [](Params& p) {
             layer(p, 3);
             p.p[0][0] = 0.4f;
             p.p[1][0] = 0.3f;
             p.p[2][0] = 0.6f;
             clear(p, 4);
         }},
        {"MP_calcPixelWhitebalance", false, 6, true,
         [](Params& p) {
             layer(p, 1);
             p.p[0][2] = 0.3f;
             p.p[0][3] = 0.5f;
             p.p[0][4] = 0.7f;
             clear(p, 2);
         }},
        {"MP_calcPixelGradationLagrange", false, 6, true,
         [](Params& p) {
             static const float points[12] = {0.0f, 0.0f, 0.3f, 0.2f, 0.4f, 0.4f,
                                              0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f};
             std::copy(points, points + 12, p.p[0]);
             p.p[1][0] = 100.0f;
         }},
        {"MP_calcPixelUnderWater", false, 6, true,
         [](Params& p) {
             p.p[0][0] = 0.5f;
             p.p[1][0] = 100.0f;
             clear(p, 2);
         }},
        {"MP_calcPixelDeNoiseMedian", false, 6, true,
         [](Params& p) {
             curve(p, 1);
             layer(p, 2);
             p.p[0][0] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelDeNoiseAverage", false, 6, true,
         [](Params& p) {
             curve(p, 1);
             layer(p, 2);
             p.p[0][0] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelSepia", false, 6, true,
         [](Params& p) {
             curve(p, 0);
             layer(p, 2);
             p.p[1][0] = 0.5f;
             p.p[1][1] = 0.5f;
             p.p[1][2] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelPosterize", false, 6, true,
         [](Params& p) {
             layer(p, 1);
             p.p[0][0] = 0.5f;
             clear(p, 2);
         }},
        {"MP_calcPixelSharpen", false, 6, true,
         [](Params& p) {
             curve(p, 1);
             layer(p, 2);
             p.p[0][0] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelLocalWhitebalance", false, 6, true,
         [](Params& p) {
             layer(p, 2);
             p.p[0][0] = 0.01f;
             p.p[1][0] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelLightShadow", false, 6, true,
         [](Params& p) {
             layer(p, 4);
             p.p[0][0] = 0.4f;
             p.p[1][0] = 0.6f;
             p.p[2][0] = 0.4f;
             p.p[3][0] = 0.6f;
             clear(p, 5);
         }},
        {"MP_calcPixelColorLightShadow", false, 6, true,
         [](Params& p) {
             layer(p, 2);
             p.p[0][0] = 0.4f;
             p.p[1][0] = 0.6f;
             clear(p, 3);
         }},
        {"MP_calcPixelHSL", false, 6, true,
         [](Params& p) {
             curve(p, 3);
             layer(p, 4);
             p.p[0][0] = 0.4f;
             p.p[1][0] = 0.6f;
             p.p[2][0] = 0.7f;
             clear(p, 5);
         }},
        {"MP_calcPixelVignette", false, 6, true,
         [](Params& p) {
             layer(p, 5);
             p.p[0][0] = 0.5f;
             p.p[1][0] = 0.5f;
             p.p[2][0] = 0.5f;
             p.p[3][0] = 0.5f;
             p.p[3][1] = 0.5f;
             clear(p, 6);
         }},
        {"MP_calcPixelLensCorrection", false, 6, true,
         [](Params& p) {
             layer(p, 2);
             p.p[0][0] = 0.5f;
             p.p[1][0] = 0.5f;
             p.p[1][1] = 0.5f;
             clear(p, 3);
         }},
        {"MP_calcPixelAirbag", false, 6, true,
         [](Params& p) {
             layer(p, 3);
             p.p[0][0] = 0.5f;
             p.p[1][0] = 0.5f;
             p.p[2][0] = 0.5f;
             p.p[2][1] = 0.5f;
             clear(p, 4);
         }},
        {"MP_calcPixelWaveDistort", false, 6, true,
         [](Params& p) {
             curve(p, 5);
             layer(p, 6);
             for (int k = 0; k <= 4; ++k)
                 p.p[k][0] = 0.5f;
             clear(p, 7);
         }},
        {"MP_calcPixelColorPalette", false, 6, true,
         [](Params& p) {
             layer(p, 8);
             p.p[0][0] = 0.4f;
             for (int k = 1; k <= 7; ++k)
                 p.p[k][0] = 0.5f;
             clear(p, 9);
         }},
        {"MP_calcPixelBleachBypass", false, 6, true,
         [](Params& p) {
             curve(p, 2);
             layer(p, 3);
             p.p[0][0] = 0.25f;
             p.p[1][0] = 0.5f;
             clear(p, 4);
         }},
        {"MP_calcPixelColorSpaceConversion", false, 6, true,
         [](Params& p) {
             for (int i = 0; i <= 8; ++i)
                 p.p[0][i] = 0.5f;
         }},
        {"MP_calcPixelHDRaverage", false, 2, false, [](Params& p) { p.p[2][0] = 0.1f; }},
        {"MP_calcPixelFastHDRentropy", false, 2, false,
         [](Params& p) {
             p.p[2][0] = 0.5f;
             p.p[3][0] = 0.5f;
             p.p[5][0] = 0.5f;
         }},
        {"MP_calcPixelFastHDRrgrbgb", false, 2, false,
         [](Params& p) {
             p.p[1][0] = 0.5f;
             p.p[2][0] = 0.5f;
             p.p[3][0] = 0.5f;
             p.p[5][0] = 0.5f;
         }},
        {"MP_calcPixelFastHDRdistance", false, 2, false,
         [](Params& p) {
             p.p[1][0] = 0.5f;
             p.p[2][0] = 0.5f;
             p.p[3][0] = 0.5f;
             p.p[5][0] = 0.5f;
         }},
        {"MP_calcPixelHDRlumentropy", false, 2, false, hdrWeights},
        {"MP_calcPixelHDRlumrgb", false, 2, false, hdrWeights},
        {"MP_calcPixelHDRlinear", false, 2, false, hdrWeights},
        {"MP_calcPixelHDRquadriclinear", false, 2, false, hdrWeights},
        {"MP_calcPixelHDRsatlig", false, 2, false, hdrWeights},
        {"MP_calcPixelFastHDRabsdist", false, 2, false,
         [](Params& p) {
             p.p[2][0] = 0.5f;
             p.p[3][0] = 0.5f;
             p.p[5][0] = 0.5f;
         }},
        {"MP_calcPixelDeNoiseHD", true, 6, true,
         [](Params& p) {
             curve(p, 2);
             layer(p, 3);
             p.p[0][0] = 0.5f;
             p.p[1][0] = 0.445f;
             clear(p, 4);
         }},
        {"MP_calcPixelDeNoiseLumHD", true, 6, true,
         [](Params& p) {
             curve(p, 2);
             layer(p, 3);
             p.p[0][0] = 0.5f;
             p.p[1][0] = 0.445f;
             clear(p, 4);
         }},
    };
    count = static_cast<int>(sizeof table / sizeof table[0]);
    return table;
}

// Writes the start counter into its line of the file, keeping the order of the other keys. False when the
// file has no such line in its general section (the caller then lets QSettings add it).
bool replaceCounterLine(const QString& path, int counter) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = in.readAll();
    in.close();
    QList<QByteArray> lines = content.split('\n');
    bool general = true; // keys before any section belong to the general section
    bool replaced = false;
    for (QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('[')) {
            general = t == "[General]";
            continue;
        }
        const int eq = t.indexOf('=');
        if (!general || replaced || eq < 0 || t.left(eq).trimmed() != kCounterKey)
            continue;
        line =
            QByteArray(kCounterKey) + '=' + QByteArray::number(counter) + (line.endsWith('\r') ? "\r" : "");
        replaced = true;
    }
    if (!replaced)
        return false;
    QSaveFile out(path);
    const QByteArray text = lines.join('\n');
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        out.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

QString OpenCLManager::kernelIniPath() {
    return SettingsFolder::path() + QStringLiteral("kernel.ini");
}

bool OpenCLManager::loadKernelIni() {
    const QString path = kernelIniPath();
    if (!QFileInfo(path).isFile())
        return false;
    QSettings ini(path, QSettings::IniFormat);
    // Compared in 64 bits: the largest stored value plus one must not wrap round to a small count.
    const quint64 counter = readUnsigned(ini, QString::fromLatin1(kCounterKey)) + 1;
    if (counter >= kTestInterval) {
        startCounter_ = 0;
        return false;
    }
    startCounter_ = static_cast<int>(counter);
    for (int i = 0; i < kReadFlagCount; ++i) {
        const quint64 v = readUnsigned(ini, flagKey(i));
        KernelForceCPUFlags[i] = static_cast<int>(std::min<quint64>(v, INT_MAX));
    }
    if (!replaceCounterLine(path, startCounter_)) {
        ini.setValue(QString::fromLatin1(kCounterKey), startCounter_);
        ini.sync();
    }
    return true;
}

void OpenCLManager::saveKernelIni() {
    // Written by hand so that the keys stay in their fixed order (the counter, then the flags by index);
    // QSettings reads the file back. The file is replaced whole or not at all.
    const QString path = kernelIniPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray text("[General]\n");
    text += kCounterKey;
    text += '=' + QByteArray::number(startCounter_) + '\n';
    for (int i = 0; i < MP_FORCE_CPU_FLAG_COUNT; ++i)
        text += flagKey(i).toLatin1() + '=' + QByteArray::number(KernelForceCPUFlags[i]) + '\n';
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        file.cancelWriting();
}

bool OpenCLManager::cpuIsFaster(double tCPUMs, double copyTimeMs, double tAutoMs) {
    const double limit = static_cast<double>(0.98f);
    return (tCPUMs + copyTimeMs) / tAutoMs < limit;
}

bool OpenCLManager::compareKernelSpeed(const char* name, int width, int height, const uint16_t* src,
                                       uint16_t* dst, int srcBpp, int dstBpp, Params* params, bool writeInput,
                                       bool readOutput, double copyTimeMs) {
    const MP_RunLock lock; // the chain's image on the device belongs to this measurement
    uint16_t* source = const_cast<uint16_t*>(src); // read only: source and destination are distinct here
    MP_UI_SetTimingLog(0);

    // Chained, neither timed run moves the image: the copy time stands for the transfers, added to the CPU
    // side alone. A run off the device road (the CPU-forced one, or an automatic one whose kernel has no
    // device version) computes from the host source and leaves the chain's image on the device.
    struct ChainHold {
        bool& flag;
        const bool before;
        ChainHold(bool& f, bool on) : flag(f), before(f) { flag = on; }
        ~ChainHold() { flag = before; }
    } hold(holdChain_, !writeInput || !readOutput);

    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    MP_TimerStart();
    executeKernel(name, width, height, source, dst, srcBpp, dstBpp, params, -1, 0.0f, 0.0f, writeInput,
                  readOutput);
    const double tCPU = MP_TimerElapsed();

    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    if (!writeInput && width > 0 && height > 0 && srcBpp > 0) {
        // No image of this size on the device (the chain starts here, or held an image of another size):
        // one untimed run puts it there, as the first member of a chain would.
        const size_t bytes =
            static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(srcBpp);
        MP_DeviceRunner* device = deviceRunner();
        if (device && device->chainImageBytes() != bytes)
            executeKernel(name, width, height, source, dst, srcBpp, dstBpp, params, -1, 0.0f, 0.0f, true,
                          false);
    }
    MP_UI_SetCalcMode(MP_CALCMODE_CPU); // a run that is skipped or ends on the CPU leaves it so
    MP_TimerStart();
    executeKernel(name, width, height, source, dst, srcBpp, dstBpp, params, -1, 0.0f, 0.0f, writeInput,
                  readOutput);
    const double tAuto = MP_TimerElapsed();
    // The automatic run took the device only when the run left a device mode behind: a kernel the device
    // program lacks, or a device run that failed, ended on the CPU, and its time says nothing of the device.
    const int road = MP_UI_GetCalcMode();
    const bool ranOnDevice = road == MP_CALCMODE_OPENCL_CPU || road == MP_CALCMODE_OPENCL_GPU;

    const bool cpu = !ranOnDevice || cpuIsFaster(tCPU, copyTimeMs, tAuto);
    if (cpu)
        MP_Console("%s --> CPU: %f vs GPU: %f\r\n", name ? name : "", tCPU, tAuto);
    else
        MP_Console("%s --> GPU: %f vs CPU: %f\r\n", name ? name : "", tAuto, tCPU);
    if (!ranOnDevice)
        MP_Console("%s: no run on the device, CPU forced\r\n", name ? name : "");
    MP_UI_SetTimingLog(1);
    return cpu;
}

void OpenCLManager::checkKernelSpeeds() {
    checkKernelSpeeds(kImageSize, kImageSize);
}

void OpenCLManager::checkKernelSpeeds(int width, int height) {
    const MP_RunLock lock; // the measurements chain through the device's buffers from one to the next
    MP_Console("%s\r\n", kSeparator);
    MP_Console("Checking kernel specific execution speeds\r\n");
    if (width <= 0 || height <= 0)
        return;
    const size_t values = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    std::unique_ptr<uint16_t[]> src(new (std::nothrow) uint16_t[values]);
    std::unique_ptr<uint16_t[]> dst(new (std::nothrow) uint16_t[values]);
    if (!src || !dst)
        return;
    TestImageRandom random;
    for (size_t i = 0; i < values; ++i)
        src[i] = static_cast<uint16_t>(random.next() % 32767);
    std::memset(dst.get(), 0, values * sizeof(uint16_t));

    auto params = std::make_unique<Params>();
    MP_ClearParamsStandardHeader(params.get());

    // Buffer copy time: the same kernel with and without the transfers of the image.
    const char* copyKernel = "MP_calcPixelNegative";
    MP_Console("Calulating GPU buffer copy time ...\r\n");
    clear(*params, 1);
    executeKernel(copyKernel, width, height, src.get(), dst.get(), 6, 6, params.get(), -1, 0.0f, 0.0f, true,
                  true);
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    clear(*params, 1);
    MP_TimerStart();
    executeKernel(copyKernel, width, height, src.get(), dst.get(), 6, 6, params.get(), -1, 0.0f, 0.0f, true,
                  true);
    const double tWith = MP_TimerElapsed();
    clear(*params, 1);
    executeKernel(copyKernel, width, height, src.get(), dst.get(), 6, 6, params.get(), -1, 0.0f, 0.0f, true,
                  false);
    clear(*params, 1);
    MP_TimerStart();
    executeKernel(copyKernel, width, height, src.get(), dst.get(), 6, 6, params.get(), -1, 0.0f, 0.0f, false,
                  false);
    const double tWithout = MP_TimerElapsed();
    const double copyTime = tWith - tWithout;
    MP_Console("Time with Buffercopy: %f\r\n", tWith);
    MP_Console("Time without Buffercopy: %f\r\n", tWithout);
    MP_Console("Time Buffercopy: %f\r\n", copyTime);

    int count = 0;
    const Measurement* table = measurements(count);
    for (int i = 0; i < count; ++i) {
        const Measurement& m = table[i];
        m.setSlots(*params);
        const int w = m.small ? std::min(width, kSmallSize) : width;
        const int h = m.small ? std::min(height, kSmallSize) : height;
        const bool cpu = compareKernelSpeed(m.kernel, w, h, src.get(), dst.get(), 6, m.dstBpp, params.get(),
                                            !m.chained, !m.chained, m.chained ? copyTime : 0.0);
        const int index = flagIndex(m.kernel);
        if (index >= 0)
            KernelForceCPUFlags[index] = cpu ? 1 : 0;
    }
    const int deNoiseHD = flagIndex("MP_calcPixelDeNoiseHD");
    KernelForceCPUFlags[flagIndex("MP_calcPixelHDSharpen")] = KernelForceCPUFlags[deNoiseHD];
    KernelForceCPUFlags[flagIndex("MP_calcPixelHDLumSharpen")] = KernelForceCPUFlags[deNoiseHD];
    KernelForceCPUFlags[flagIndex("MP_calcPixelHDRloglinear")] = 0;

    // The last measurements leave their image on the device; nothing later reads it.
    if (MP_DeviceRunner* device = deviceRunner())
        device->releaseChain();
}
