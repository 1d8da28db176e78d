// The OpenCL probe's kept result: reused while the installation stays the same, the probe run again when an
// ICD file, a driver library, the loader, the probe program or the choosing environment changed.
#include "program/OpenCLProbeCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void setTime(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// An installation in a folder of its own: vendors/ with one ICD file naming a driver by its bare name, the
// driver and the loader in lib/, the probe program.
class Installation {
  public:
    Installation() {
        writeFile(vendors() + "/one.icd", "libdriver.so.1\n");
        writeFile(lib() + "/libdriver.so.1", QByteArray(100, 'd'));
        writeFile(lib() + "/libOpenCL.so.1", QByteArray(50, 'l'));
        writeFile(probe(), QByteArray(20, 'p'));
        for (const QString& file : {lib() + "/libdriver.so.1", lib() + "/libOpenCL.so.1", probe()})
            setTime(file, kTime);
    }
    QString vendors() const { return dir_.path() + "/vendors"; }
    QString lib() const { return dir_.path() + "/lib"; }
    QString early() const { return dir_.path() + "/early"; }
    QString probe() const { return dir_.path() + "/OpenCLCheck"; }
    QString cache() const { return dir_.path() + "/settings/openclcheck.ini"; }
    OpenCLProbeCache::Installation where() const {
        OpenCLProbeCache::Installation w;
        w.vendors = vendors();
        w.libraryFolders = {early(), lib()};
        w.loaderNames = {"libOpenCL.so.1"};
        w.probe = probe();
        w.environment = environment;
        return w;
    }
    QStringList environment = {"OCL_ICD_VENDORS="};

    static inline const QDateTime kTime = QDateTime::fromMSecsSinceEpoch(1600000000000);

  private:
    QTemporaryDir dir_;
};

// Counts the probe's runs; each run answers the next number from `first` on.
struct Probe {
    int runs = 0;
    int first = 3;
    std::function<int()> fn() {
        return [this] { return first + runs++; };
    }
};

TEST(OpenCLProbeCache, KeepsTheAnswerUntilTheInstallationChanges) {
    struct Case {
        const char* change;
        std::function<void(Installation&)> apply;
        bool probesAgain;
    } cases[] = {
        {"nothing", [](Installation&) {}, false},
        {"the ICD file names another driver",
         [](Installation& i) { writeFile(i.vendors() + "/one.icd", "libother.so\n"); }, true},
        {"the driver grew", [](Installation& i) { writeFile(i.lib() + "/libdriver.so.1", QByteArray(101, 'd')); },
         true},
        {"the driver's time",
         [](Installation& i) { setTime(i.lib() + "/libdriver.so.1", Installation::kTime.addSecs(60)); }, true},
        {"a second ICD file", [](Installation& i) { writeFile(i.vendors() + "/two.icd", "libdriver.so.1\n"); },
         true},
        {"a file that is no ICD file", [](Installation& i) { writeFile(i.vendors() + "/notes.txt", "x"); }, false},
        {"the driver in an earlier folder",
         [](Installation& i) { writeFile(i.early() + "/libdriver.so.1", QByteArray(100, 'd')); }, true},
        {"the loader", [](Installation& i) { setTime(i.lib() + "/libOpenCL.so.1", Installation::kTime.addDays(1)); },
         true},
        {"the probe program", [](Installation& i) { writeFile(i.probe(), QByteArray(21, 'p')); }, true},
        {"the environment", [](Installation& i) { i.environment = {"OCL_ICD_VENDORS=/elsewhere"}; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Installation installation;
        Probe probe;
        EXPECT_EQ(OpenCLProbeCache::probeResult(installation.cache(), installation.where(), probe.fn()), 3);
        EXPECT_EQ(probe.runs, 1);
        c.apply(installation);
        const int expected = c.probesAgain ? 4 : 3;
        EXPECT_EQ(OpenCLProbeCache::probeResult(installation.cache(), installation.where(), probe.fn()), expected);
        EXPECT_EQ(probe.runs, c.probesAgain ? 2 : 1);
        // The new answer is the kept one from now on.
        EXPECT_EQ(OpenCLProbeCache::probeResult(installation.cache(), installation.where(), probe.fn()), expected);
        EXPECT_EQ(probe.runs, c.probesAgain ? 2 : 1);
    }
}

TEST(OpenCLProbeCache, KeepsOnlyAnAnswerAndIgnoresADamagedFile) {
    Installation installation;
    // A probe that is missing, crashed or timed out answered nothing: the next start runs it again.
    Probe failing;
    failing.first = -3;
    EXPECT_EQ(OpenCLProbeCache::probeResult(installation.cache(), installation.where(), failing.fn()), -3);
    EXPECT_FALSE(QFileInfo::exists(installation.cache()));
    // "OpenCL may not be used" is an answer and is kept like "may be used".
    Probe refusing;
    refusing.first = 5;
    EXPECT_EQ(OpenCLProbeCache::probeResult(installation.cache(), installation.where(), refusing.fn()), 5);
    EXPECT_EQ(OpenCLProbeCache::probeResult(installation.cache(), installation.where(), refusing.fn()), 5);
    EXPECT_EQ(refusing.runs, 1);

    const QString key = QSettings(installation.cache(), QSettings::IniFormat).value("installation").toString();
    for (const QString& result : {QString("x"), QString("-1"), QString()}) {
        SCOPED_TRACE(result.toStdString());
        {
            QSettings kept(installation.cache(), QSettings::IniFormat);
            kept.setValue("installation", key);
            kept.setValue("result", result);
        }
        Probe probe;
        probe.first = 0;
        EXPECT_EQ(OpenCLProbeCache::probeResult(installation.cache(), installation.where(), probe.fn()), 0);
        EXPECT_EQ(probe.runs, 1);
    }

    // A cache file that cannot be written (a folder in its place) costs a probe run on every start.
    Installation blocked;
    QDir().mkpath(blocked.cache());
    Probe probe;
    EXPECT_EQ(OpenCLProbeCache::probeResult(blocked.cache(), blocked.where(), probe.fn()), 3);
    EXPECT_EQ(OpenCLProbeCache::probeResult(blocked.cache(), blocked.where(), probe.fn()), 4);
}

TEST(OpenCLProbeCache, TheSystemInstallationNamesTheIcdFilesAndTheirDrivers) {
    const QByteArray saved = qgetenv("OCL_ICD_VENDORS");
    qunsetenv("OCL_ICD_VENDORS");
    const OpenCLProbeCache::Installation system = OpenCLProbeCache::systemInstallation("/nowhere/OpenCLCheck");
    const QString key = QString::fromUtf8(OpenCLProbeCache::installationKey(system));
    EXPECT_TRUE(key.contains("probe /nowhere/OpenCLCheck missing\n")) << key.toStdString();
    // The machine's ICD files name drivers found in the linker's folders (the OpenCL CPU runtime is installed).
    const QStringList icdFiles = QDir("/etc/OpenCL/vendors").entryList({"*.icd"}, QDir::Files);
    ASSERT_FALSE(icdFiles.isEmpty());
    for (const QString& name : icdFiles)
        EXPECT_TRUE(key.contains("icd /etc/OpenCL/vendors/" + name + " ")) << key.toStdString();
    int drivers = 0;
    for (const QString& line : key.split('\n')) {
        if (line.startsWith("driver ")) {
            ++drivers;
            EXPECT_FALSE(line.endsWith(" missing")) << line.toStdString();
        }
    }
    EXPECT_GE(drivers, icdFiles.size());
    EXPECT_TRUE(key.contains("\nloader /")) << key.toStdString();

    // The loader's variable moves the ICD files elsewhere.
    QTemporaryDir vendors;
    writeFile(vendors.path() + "/mine.icd", "/opt/mine/libmine.so\n");
    qputenv("OCL_ICD_VENDORS", QFile::encodeName(vendors.path()));
    const QString moved = QString::fromUtf8(
        OpenCLProbeCache::installationKey(OpenCLProbeCache::systemInstallation("/nowhere/OpenCLCheck")));
    EXPECT_TRUE(moved.contains("env OCL_ICD_VENDORS=" + vendors.path() + "\n"));
    EXPECT_TRUE(moved.contains("icd " + vendors.path() + "/mine.icd ")) << moved.toStdString();
    EXPECT_TRUE(moved.contains("driver /opt/mine/libmine.so missing\n")) << moved.toStdString();
    EXPECT_FALSE(moved.contains("/etc/OpenCL/vendors/"));
    if (saved.isNull())
        qunsetenv("OCL_ICD_VENDORS");
    else
        qputenv("OCL_ICD_VENDORS", saved);
}

} // namespace
