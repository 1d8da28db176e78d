// The program as a whole, started as a child process with its own home: the language-only mode, the
// start-up log, one instance per user with the hand-over of command lines, and the end by SIGTERM.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

const QString kBuildFolder = QStringLiteral(OK_PROGRAM_DIR);
const char* const kProgramName = "orvane-kestova-professional";

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A private home (with its data, configuration, temporary and runtime folders) for the starts of one test.
class ProgramHome {
  public:
    ProgramHome() {
        for (const char* sub : {"data", "config", "tmp", "runtime"})
            QDir(dir_.path()).mkpath(sub);
        QFile::setPermissions(dir_.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return dir_.path(); }
    QString settings() const { return dir_.path() + "/Orvane Kestova Pro/"; }
    QString log() const { return readText(settings() + "startup.log"); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        env.insert("XDG_DATA_HOME", dir_.path() + "/data");
        env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
        env.insert("TMPDIR", dir_.path() + "/tmp");
        env.insert("XDG_RUNTIME_DIR", dir_.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LSAN_OPTIONS", "suppressions=" OK_SOURCE_ROOT "/tests/lsan.supp");
        return env;
    }

  private:
    QTemporaryDir dir_;
};

// A program folder of its own: the program linked in, its data folders beside it, the probe only when asked.
class ProgramFolder {
  public:
    explicit ProgramFolder(bool withProbe) : dir_(QStringLiteral(OK_BINARY_DIR "/startup_XXXXXX")) {
        link(kProgramName);
        if (withProbe)
            link("OpenCLCheck");
        for (const char* data : {"settings", "textures", "translations", "images", "help"})
            QFile::link(kBuildFolder + "/" + data, dir_.path() + "/" + data);
    }
    void link(const QString& name) {
        EXPECT_EQ(::link(QFile::encodeName(kBuildFolder + "/" + name).constData(),
                         QFile::encodeName(dir_.path() + "/" + name).constData()),
                  0)
            << name.toStdString();
    }
    QString path() const { return dir_.path(); }
    QString program() const { return dir_.path() + "/" + kProgramName; }

  private:
    QTemporaryDir dir_;
};

std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments, const ProgramHome& home,
                                const QString& workingFolder = QString()) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(home.environment());
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
    process->start(program, arguments);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

// Waits until the log says start-up is over (the main window built).
bool waitForStart(const ProgramHome& home, QProcess& process) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 180000) {
        if (home.log().contains("Starting..."))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForFinished(200);
    }
    return false;
}

// The lines of a log that are among the expected ones must appear in the expected order.
void expectInOrder(const QString& log, const QStringList& expected) {
    int from = 0;
    for (const QString& line : expected) {
        const int at = log.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing or out of order: " << line.toStdString() << "\n" << log.toStdString();
        if (at >= 0)
            from = at + line.size();
    }
}

int endByTerm(QProcess& process) {
    ::kill(pid_t(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return process.exitCode();
}

TEST(StartupProcess, LanguageOnlyModeWritesTheSharedFilesAndEnds) {
    ProgramFolder folder(false);
    // A second program of the family in the same folder, later in name order.
    QFile sibling(folder.path() + "/zz-Kestova-viewer.exe");
    ASSERT_TRUE(sibling.open(QIODevice::WriteOnly));
    sibling.close();
    sibling.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        QStringList arguments;
        QString locale; // after the run; "keep" = untouched
        bool otherRunning;
    } cases[] = {{{"-InitializeAndExit", "-Lang_FR"}, "fr_FR", false},
                 {{"-InitializeAndExit", "-Lang_DE"}, "de_DE", true},
                 {{"-InitializeAndExit", "-Lang_XX"}, "keep", false},
                 {{"-InitializeAndExit"}, "keep", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ProgramHome home;
        QDir().mkpath(home.settings());
        QSettings(home.settings() + "language.ini", QSettings::IniFormat).setValue("locale", "keep");
        // Another instance is running while the lock is held.
        QLockFile lock(home.settings() + "instance.lock");
        if (c.otherRunning)
            ASSERT_TRUE(lock.tryLock(0));
        auto process = start(folder.program(), c.arguments, home);
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.settings() + "startup.log"));
        EXPECT_FALSE(QFileInfo::exists(home.settings() + "window.ini"));
        EXPECT_EQ(QSettings(home.settings() + "language.ini", QSettings::IniFormat).value("locale").toString(),
                  c.locale);

        // "ApplicationPath" at top level, in the [General] section.
        const QString plugin = readText(home.settings() + "plugin.ini");
        EXPECT_TRUE(plugin.contains("[General]\nApplicationPath=" + folder.path() + "\n")) << plugin.toStdString();

        QSettings series(home.path() + "/Kestova Series/Orvane Kestova Pro.ini", QSettings::IniFormat);
        EXPECT_EQ(series.value("Path").toString(), folder.path());
        EXPECT_EQ(series.value("Display_Name").toString(), "zz-Kestova-viewer");
        EXPECT_EQ(series.value("Application").toString(), folder.path() + "/zz-Kestova-viewer.exe");
        EXPECT_EQ(series.value("Version_Family").toInt(), 2);
        EXPECT_EQ(series.value("Version_Version").toInt(), 3);
        EXPECT_EQ(series.value("Version_Major").toInt(), 1);
        EXPECT_EQ(series.value("Version_Minor").toInt(), 14);
        EXPECT_EQ(series.value("Version_Build").toInt(), 2132);
    }
}

TEST(StartupProcess, AStartWithoutTheProbeFallsBackToTheCpuAndLogsInOrder) {
    ProgramFolder folder(false);
    ProgramHome home;
    auto process = start(folder.program(), {}, home);
    ASSERT_TRUE(waitForStart(home, *process)) << process->readAllStandardError().toStdString();
    const QString log = home.log();
    expectInOrder(log, {"Programm-ID: TIJTDX_NCBCMWY_1_3_69W83H5F", "Programm-Version: 1.14.2132",
                        "Setting IdealThreadCount: ", "CPU -> possible maximum picture size: 89.4785 Megapixel",
                        "OpenCLCheck.exe = -", "siErrorFlag: -1", "OpenCL init failed",
                        "call MP_UI_SetCalcForceMode(MP_CALCMODE_CPU)", "OpenCL initialisation finished",
                        "Argc: 1 Argv: \n", "Texture Memory: ", "Starting..."});
    EXPECT_FALSE(log.contains("Startup-Time"));
    EXPECT_FALSE(QFileInfo::exists(home.settings() + "kernel.ini"));

    // Alone in its folder, the program itself is the family's entry.
    QSettings series(home.path() + "/Kestova Series/Orvane Kestova Pro.ini", QSettings::IniFormat);
    EXPECT_EQ(series.value("Display_Name").toString(), kProgramName);
    EXPECT_EQ(series.value("Application").toString(), folder.program());

    // The project type is registered in the user's data folder.
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/data/mime/packages/orvane-kestova-project.xml"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/data/applications/orvane-kestova.desktop"));

    EXPECT_EQ(endByTerm(*process), 0) << process->readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(process->readAllStandardOutput()).contains(QRegularExpression("Startup-Time: \\d+ ms")));
    EXPECT_TRUE(QFileInfo::exists(home.settings() + "window.ini")) << "closing writes the layout";
}

TEST(StartupProcess, SigtermEndsAStartWithAnOpenPictureWithoutAQuestion) {
    ProgramHome home;
    QTemporaryDir pictures;
    QImage squares(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            squares.setPixel(x, y, ((x / 50 + y / 50) % 2) ? 0xFFFFFFFFu : 0xFF000000u);
    const QString photo = pictures.path() + "/squares.png";
    ASSERT_TRUE(squares.save(photo));
    auto process = start(kBuildFolder + "/" + kProgramName, {photo}, home);
    ASSERT_TRUE(waitForStart(home, *process)) << process->readAllStandardError().toStdString();
    EXPECT_TRUE(home.log().contains("Argc: 2 Argv: " + photo + "\n"));
    // The picture leaves unsaved work; a signal cannot wait for the save question.
    EXPECT_EQ(endByTerm(*process), 0) << process->readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.settings() + "window.ini"));
}

TEST(StartupProcess, ALaterStartHandsItsCommandLineToTheRunningOne) {
    ProgramHome home;
    auto owner = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(waitForStart(home, *owner)) << owner->readAllStandardError().toStdString();
    // The probe runs on the OpenCL CPU runtime here: no GPU, so the CPU is forced.
    expectInOrder(home.log(), {"OpenCLCheck.exe = 0", "g_OpenCLManager.setMaxMemAllocSize finished, error: -1",
                               "siErrorFlag: -1", "call MP_UI_SetCalcForceMode(MP_CALCMODE_CPU)"});

    // Relative arguments are made absolute against the folder the second start was made from.
    QTemporaryDir from;
    auto sender = start(kBuildFolder + "/" + kProgramName, {"a", "b"}, home, from.path());
    ASSERT_TRUE(sender->waitForFinished(120000));
    EXPECT_EQ(sender->exitCode(), 0);
    expectInOrder(home.log(), {"Programm-ID: ", "Application already running: terminating",
                               "SendMessage: " + from.path() + "/a " + from.path() + "/b"});
    QString ownerOut;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && !ownerOut.contains("Message received: " + from.path() + "/a " + from.path() + "/b")) {
        owner->waitForReadyRead(200);
        ownerOut += QString::fromUtf8(owner->readAllStandardOutput());
    }
    EXPECT_TRUE(ownerOut.contains("Message received: " + from.path() + "/a " + from.path() + "/b\n"))
        << ownerOut.toStdString();

    // Without arguments an empty text is handed over.
    auto empty = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(empty->waitForFinished(120000));
    EXPECT_EQ(empty->exitCode(), 0);
    clock.restart();
    while (clock.elapsed() < 30000 && !ownerOut.contains("Message received: \n")) {
        owner->waitForReadyRead(200);
        ownerOut += QString::fromUtf8(owner->readAllStandardOutput());
    }
    EXPECT_TRUE(ownerOut.contains("Message received: \n"));

    // An owner killed outright leaves its segment and lock behind; the next start owns the channel.
    ::kill(pid_t(owner->processId()), SIGKILL);
    owner->waitForFinished(30000);
    auto next = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(waitForStart(home, *next)) << next->readAllStandardError().toStdString();
    EXPECT_FALSE(home.log().contains("Application already running"));
    EXPECT_EQ(endByTerm(*next), 0);
}

} // namespace
