// The program as a whole, started as a child process with its own home: the language-only mode, the
// start-up log, one instance per user with the hand-over of command lines, and the end by SIGTERM.
#include "startup_support.h"
#include "pipeline/CodecBuffers.h"
#include "support/wm_session.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBuildFolder = QStringLiteral(OK_PROGRAM_DIR);
const char* const kProgramName = "orvane-kestova-professional";

using oktest::readText;

using oktest::ProgramHome;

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

// A 300 x 200 photo of black and white squares of 50 pixels.
QImage squares() {
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, ((x / 50 + y / 50) % 2) ? 0xFFFFFFFFu : 0xFF000000u);
    return picture;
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

// Every file below the folder with its bytes and modification time.
QMap<QString, QPair<QByteArray, qint64>> snapshot(const QString& folder) {
    QMap<QString, QPair<QByteArray, qint64>> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(path, {file.readAll(), QFileInfo(path).lastModified().toMSecsSinceEpoch()});
    }
    return files;
}

// Reads the process's standard output until it holds the text; everything read is appended to out.
bool waitForOutput(QProcess& process, QString& out, const QString& text, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!out.contains(text) && clock.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        out += QString::fromUtf8(process.readAllStandardOutput());
    }
    out += QString::fromUtf8(process.readAllStandardOutput());
    return out.contains(text);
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
        if (c.otherRunning) {
            ASSERT_TRUE(lock.tryLock(0));
        }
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

// The folder and everything in it belong to the user alone.
void expectPrivate(const QString& folder) {
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)
        << folder.toStdString();
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            continue;
        const QFile::Permissions expected =
            entry.isDir() ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                QFile::WriteUser | QFile::ExeUser
                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        EXPECT_EQ(entry.permissions() & 0x7777, expected) << entry.filePath().toStdString();
    }
}

TEST(StartupProcess, AStartWithoutTheProbeFallsBackToTheCpuAndLogsInOrder) {
    ProgramFolder folder(false);
    ProgramHome home;
    // Settings an earlier version left in the home folder, readable by all as it made them.
    ASSERT_TRUE(QDir().mkpath(home.legacySettings() + "keep"));
    QSettings(home.legacySettings() + "options.ini", QSettings::IniFormat).setValue("paths/projects", "/mine");
    QSettings(home.legacySettings() + "keep/notes.ini", QSettings::IniFormat).setValue("level", 3);
    QFile::setPermissions(home.legacySettings() + "options.ini", QFile::ReadOwner | QFile::WriteOwner |
                                                                     QFile::ReadGroup | QFile::ReadOther);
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
    const QString console = QString::fromUtf8(process->readAllStandardOutput());
    EXPECT_TRUE(console.contains(QRegularExpression("Startup-Time: \\d+ ms")));
    EXPECT_TRUE(QFileInfo::exists(home.settings() + "window.ini")) << "closing writes the layout";

    // The earlier folder moved to the configuration folder whole, once, and the console says so; the
    // folder and its files are the user's alone.
    EXPECT_TRUE(console.contains("Settings folder moved: " + home.path() + "/Orvane Kestova Pro -> " +
                                 home.path() + "/config/Orvane Kestova Pro\n"))
        << console.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.legacySettings()));
    EXPECT_EQ(QSettings(home.settings() + "options.ini", QSettings::IniFormat).value("paths/projects").toString(),
              "/mine");
    EXPECT_EQ(QSettings(home.settings() + "keep/notes.ini", QSettings::IniFormat).value("level").toInt(), 3);
    for (const char* file : {"startup.log", "plugin.ini", "options.ini", "statistic.ini", "window.ini"})
        EXPECT_TRUE(QFileInfo::exists(home.settings() + file)) << file;
    expectPrivate(home.settings());
}

// The heaps of the C library's memory arenas beside the main one in a process: each is reserved as 64 MB
// aligned to its size, of which the part in use is readable and writable and the rest is not accessible.
int arenaHeaps(qint64 pid) {
    QFile maps(QString("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    struct Range {
        quint64 from, to;
        QByteArray access;
    };
    std::vector<Range> anonymous;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 5 || fields[4] != "0") // a file's mapping or a named one
            continue;
        const QList<QByteArray> bounds = fields[0].split('-');
        anonymous.push_back({bounds.value(0).toULongLong(nullptr, 16), bounds.value(1).toULongLong(nullptr, 16),
                             fields[1]});
    }
    constexpr quint64 kHeap = quint64(64) << 20;
    int heaps = 0;
    for (size_t i = 0; i + 1 < anonymous.size(); ++i) {
        const Range& used = anonymous[i];
        const Range& rest = anonymous[i + 1];
        if (used.from % kHeap == 0 && used.access.startsWith("rw") && rest.access.startsWith("---") &&
            rest.from == used.to && rest.to == used.from + kHeap)
            ++heaps;
    }
    return heaps;
}

// Every thread that allocates while others do would get an arena of its own, which keeps what was freed in
// it: over a session of opens the program's memory grew with them. After start-up and the open of a picture
// the threads of the load, the conversion and the preview share one arena beside the main one.
TEST(StartupProcess, TheThreadsOfStartUpAndAnOpenShareOneMemoryArena) {
    if (!codecBuffersReplaceMalloc())
        GTEST_SKIP() << "the sanitizer's allocator has no arenas of the C library";
    ProgramHome home;
    QTemporaryDir pictures;
    QImage picture(1200, 800, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / picture.width(), y * 255 / picture.height(), (x ^ y) & 255));
    const QString photo = pictures.path() + "/gradient.jpg";
    ASSERT_TRUE(picture.save(photo));
    auto process = start(kBuildFolder + "/" + kProgramName, {photo}, home);
    // The window opens the picture while it is built, before start-up ends.
    ASSERT_TRUE(waitForStart(home, *process)) << process->readAllStandardError().toStdString();
    ASSERT_TRUE(home.log().contains(" Load: " + photo + "\n")) << home.log().toStdString();
    const int heaps = arenaHeaps(process->processId());
    EXPECT_GE(heaps, 0);
    EXPECT_LE(heaps, 1);
    EXPECT_EQ(endByTerm(*process), 0) << process->readAllStandardError().toStdString();
}

TEST(StartupProcess, SigtermEndsAStartWithAnOpenPictureWithoutAQuestion) {
    ProgramHome home;
    QTemporaryDir pictures;
    const QString photo = pictures.path() + "/squares.png";
    ASSERT_TRUE(squares().save(photo));
    auto process = start(kBuildFolder + "/" + kProgramName, {photo}, home);
    ASSERT_TRUE(waitForStart(home, *process)) << process->readAllStandardError().toStdString();
    EXPECT_TRUE(home.log().contains("Argc: 2 Argv: " + photo + "\n"));
    // The picture leaves unsaved work; a signal cannot wait for the save question.
    EXPECT_EQ(endByTerm(*process), 0) << process->readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.settings() + "window.ini"));
}

TEST(StartupProcess, ALaterStartHandsItsCommandLineOverAndWritesNothing) {
    ProgramHome home;
    auto owner = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(waitForStart(home, *owner)) << owner->readAllStandardError().toStdString();
    // The probe runs on the OpenCL CPU runtime here: no GPU, so the CPU is forced.
    expectInOrder(home.log(), {"OpenCLCheck.exe = 0", "g_OpenCLManager.setMaxMemAllocSize finished, error: -1",
                               "siErrorFlag: -1", "call MP_UI_SetCalcForceMode(MP_CALCMODE_CPU)"});

    // Every file of the user's as the running program left it: the log, "plugin.ini", the language, the
    // family's registration.
    const auto filesOfTheUser = [&] {
        auto files = snapshot(home.path());
        for (auto it = files.begin(); it != files.end();)
            it = it.key().startsWith(home.path() + "/tmp/") || it.key().startsWith(home.path() + "/runtime/")
                     ? files.erase(it)
                     : std::next(it);
        return files;
    };
    const auto before = filesOfTheUser();
    ASSERT_TRUE(before.contains(home.settings() + "startup.log"));
    ASSERT_TRUE(before.contains(home.settings() + "plugin.ini"));

    // Relative arguments are made absolute against the folder the second start was made from. The second
    // start is a program of another folder, in another language.
    ProgramFolder elsewhere(false);
    QProcessEnvironment german = home.environment();
    german.insert("LANG", "de_AT.UTF-8");
    german.insert("LC_ALL", "de_AT.UTF-8");
    QTemporaryDir from;
    QProcess sender;
    sender.setProcessEnvironment(german);
    sender.setWorkingDirectory(from.path());
    sender.start(elsewhere.program(), {"a", "b"});
    ASSERT_TRUE(sender.waitForFinished(120000));
    EXPECT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();
    // Its lines go to its own console.
    expectInOrder(QString::fromUtf8(sender.readAllStandardOutput()),
                  {"Programm-ID: ", "Application already running: terminating",
                   "SendMessage: " + from.path() + "/a " + from.path() + "/b"});
    QString ownerOut;
    EXPECT_TRUE(waitForOutput(*owner, ownerOut, "Message received: " + from.path() + "/a " + from.path() + "/b\n"))
        << ownerOut.toStdString();
    const auto after = filesOfTheUser();
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << "changed: " << it.key().toStdString();

    // Without arguments an empty text is handed over.
    auto empty = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(empty->waitForFinished(120000));
    EXPECT_EQ(empty->exitCode(), 0);
    EXPECT_TRUE(waitForOutput(*owner, ownerOut, "Message received: \n"));

    // An owner killed outright leaves its segment and lock behind; the next start owns the channel.
    ::kill(pid_t(owner->processId()), SIGKILL);
    owner->waitForFinished(30000);
    QFile::remove(home.settings() + "startup.log");
    auto next = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(waitForStart(home, *next)) << next->readAllStandardError().toStdString();
    EXPECT_EQ(endByTerm(*next), 0);
    EXPECT_FALSE(QString::fromUtf8(next->readAllStandardOutput()).contains("Application already running"));
}

// Under `make run` the environment names a process id file: the start that keeps the window writes its id
// there; a later start that hands its command line over and ends leaves it naming the window, and the window's
// start removes it when it ends.
TEST(StartupProcess, OnlyTheStartThatKeepsTheWindowWritesTheProcessIdFile) {
    ProgramHome home;
    const QString pidFile = home.path() + "/program.pid";
    QProcessEnvironment environment = home.environment();
    environment.insert("ORVANE_KESTOVA_PID_FILE", pidFile);
    QProcess owner;
    owner.setProcessEnvironment(environment);
    owner.start(kBuildFolder + "/" + kProgramName, {});
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(waitForStart(home, owner)) << owner.readAllStandardError().toStdString();
    const QByteArray ownerLine = QByteArray::number(owner.processId()) + "\n";
    EXPECT_EQ(readText(pidFile).toUtf8(), ownerLine);

    QProcess later;
    later.setProcessEnvironment(environment);
    later.start(kBuildFolder + "/" + kProgramName, {});
    ASSERT_TRUE(later.waitForFinished(120000));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(later.readAllStandardOutput()).contains("Application already running: terminating"));
    EXPECT_EQ(readText(pidFile).toUtf8(), ownerLine);
    EXPECT_EQ(endByTerm(owner), 0);
    // Ended, the window's start takes its file away: no script signals a process that got its number later.
    EXPECT_FALSE(QFileInfo::exists(pidFile));
    EXPECT_EQ(QDir(home.path()).entryList({"*program.pid*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// Without $XDG_RUNTIME_DIR the channel lies in the user's cache folder: the names in the shared temporary
// folder that another user took first block neither the first start nor the hand-over of the next.
TEST(StartupProcess, WithoutARuntimeFolderNamesTakenInTheTemporaryFolderBlockNoHandOver) {
    ProgramHome home;
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    for (const QString& name : {"orvane-kestova-" + QString::number(::geteuid()),
                                "runtime-" + QString::fromLocal8Bit(me->pw_name)}) {
        const QByteArray folder = QFile::encodeName(home.path() + "/tmp/" + name);
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
    }
    QProcessEnvironment environment = home.environment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.remove("XDG_CACHE_HOME");

    QProcess owner;
    owner.setProcessEnvironment(environment);
    owner.start(kBuildFolder + "/" + kProgramName, {});
    ASSERT_TRUE(owner.waitForStarted(10000));
    ASSERT_TRUE(waitForStart(home, owner)) << owner.readAllStandardError().toStdString();

    QTemporaryDir from;
    QProcess sender;
    sender.setProcessEnvironment(environment);
    sender.setWorkingDirectory(from.path());
    sender.start(kBuildFolder + "/" + kProgramName, {"a"});
    ASSERT_TRUE(sender.waitForFinished(120000));
    const QString sent = QString::fromUtf8(sender.readAllStandardOutput());
    EXPECT_EQ(sender.exitCode(), 0) << sent.toStdString() << sender.readAllStandardError().toStdString();
    EXPECT_TRUE(sent.contains("SendMessage: " + from.path() + "/a")) << sent.toStdString();
    QString ownerOut;
    EXPECT_TRUE(waitForOutput(owner, ownerOut, "Message received: " + from.path() + "/a\n")) << ownerOut.toStdString();
    EXPECT_EQ(endByTerm(owner), 0);

    const QFileInfo channelFolder(home.path() + "/.cache/orvane-kestova");
    EXPECT_TRUE(channelFolder.isDir());
    EXPECT_EQ(channelFolder.ownerId(), ::geteuid());
    EXPECT_EQ(channelFolder.permissions() & 0x0077, QFileDevice::Permissions());
}

TEST(StartupProcess, SigtermEndsTheProgramWhileALoadErrorWaitsForContinue) {
    ProgramHome home;
    QTemporaryDir pictures;
    // Bytes that are no picture, under a picture's name: the load fails and the progress window keeps its
    // error open until "continue" is pressed.
    const QString broken = pictures.path() + "/broken.jpg";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    file.write(noise);
    file.close();

    auto owner = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(waitForStart(home, *owner)) << owner->readAllStandardError().toStdString();
    auto sender = start(kBuildFolder + "/" + kProgramName, {broken}, home);
    ASSERT_TRUE(sender->waitForFinished(120000));
    QString out;
    ASSERT_TRUE(waitForOutput(*owner, out, "Load: " + broken)) << out.toStdString();
    ::kill(pid_t(owner->processId()), SIGTERM);
    const bool ended = owner->waitForFinished(60000);
    EXPECT_TRUE(ended) << "SIGTERM must end the program without a click";
    if (!ended) {
        ::kill(pid_t(owner->processId()), SIGKILL);
        owner->waitForFinished(30000);
        return;
    }
    EXPECT_EQ(owner->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(owner->exitCode(), 0) << owner->readAllStandardError().toStdString();
}

// A signal that comes while a handed-over photo's load runs (its decoding has ended, its conversion, HDR step
// and previews follow under progress windows that pump the event loop, where the signal's notifier fires):
// the program ends once the load has ended, normally and without a crash.
TEST(StartupProcess, SigtermDuringALoadEndsTheProgramAfterTheLoad) {
    ProgramHome home;
    QTemporaryDir pictures;
    QImage ramps(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < ramps.height(); ++y)
        for (int x = 0; x < ramps.width(); ++x)
            ramps.setPixel(x, y, qRgb(x * 255 / ramps.width(), y * 255 / ramps.height(), (x ^ y) & 0xFF));
    const QString photo = pictures.path() + "/ramps.jpg";
    ASSERT_TRUE(ramps.save(photo, "JPG", 90));

    auto owner = start(kBuildFolder + "/" + kProgramName, {}, home);
    ASSERT_TRUE(waitForStart(home, *owner)) << owner->readAllStandardError().toStdString();
    auto sender = start(kBuildFolder + "/" + kProgramName, {photo}, home);
    ASSERT_TRUE(sender->waitForFinished(120000));
    QString out;
    ASSERT_TRUE(waitForOutput(*owner, out, "Load: " + photo)) << out.toStdString();
    ASSERT_FALSE(out.contains("Command Line Load:")) << "the load still runs";
    ::kill(pid_t(owner->processId()), SIGTERM);
    const bool ended = owner->waitForFinished(60000);
    EXPECT_TRUE(ended);
    if (!ended) {
        ::kill(pid_t(owner->processId()), SIGKILL);
        owner->waitForFinished(30000);
        return;
    }
    out += QString::fromUtf8(owner->readAllStandardOutput());
    EXPECT_EQ(owner->exitStatus(), QProcess::NormalExit) << owner->readAllStandardError().toStdString();
    EXPECT_EQ(owner->exitCode(), 0);
    // The load ran to its end: the opening of the hand-over returned before the program ended.
    EXPECT_TRUE(out.contains("Command Line Load:")) << out.toStdString();
}

// The program started with a photo whose window, once shown, plays the real-time preview of a slider (the test
// build holds it at its second step until it is asked to stop, so that it lasts whatever the machine's speed).
class PlayingProgram {
  public:
    PlayingProgram() {
        photo = pictures.path() + "/squares.jpg";
        EXPECT_TRUE(squares().save(photo, "JPG", 95));
        QProcessEnvironment environment = home.environment();
        environment.insert("OK_TEST_PLAY_PREVIEW", "1");
        process.setProcessEnvironment(environment);
        process.start(kBuildFolder + "/" + kProgramName, {photo});
        EXPECT_TRUE(process.waitForStarted(10000));
    }
    // Waits until the preview plays.
    bool waitForPreview() { return waitForOutput(process, out, "Preview held\n", 180000); }
    // Sends SIGTERM and waits for the end; false when the program did not end.
    bool endByTerm() {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(60000);
        out += QString::fromUtf8(process.readAllStandardOutput());
        return ended;
    }

    ProgramHome home;
    QTemporaryDir pictures;
    QString photo;
    QProcess process;
    QString out;
};

// SIGTERM while the preview plays stops it and ends the program, as it does when nothing plays.
TEST(StartupProcess, SigtermDuringARealTimePreviewEndsTheProgram) {
    PlayingProgram program;
    ASSERT_TRUE(program.waitForPreview()) << program.out.toStdString();
    ASSERT_TRUE(program.endByTerm()) << "SIGTERM must end the program while its preview plays\n"
                                     << program.out.toStdString();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit)
        << program.process.readAllStandardError().toStdString();
    EXPECT_EQ(program.process.exitCode(), 0);
    expectInOrder(program.out, {"Preview held\n", "Preview ended\n"});
}

// A later start hands a photo over while the preview plays: the channel is read during the preview, so the
// hand-over is taken then (and waits for the preview to open). SIGTERM still ends the program; a program that is
// ending opens nothing that waits (its question about the unsaved work would hold the end).
TEST(StartupProcess, AHandOverDuringARealTimePreviewIsTakenWhileItPlays) {
    PlayingProgram program;
    ASSERT_TRUE(program.waitForPreview()) << program.out.toStdString();
    const QString handed = program.pictures.path() + "/handed.jpg";
    ASSERT_TRUE(QImage(program.photo).scaled(200, 300).save(handed, "JPG", 95));
    auto sender = start(kBuildFolder + "/" + kProgramName, {handed}, program.home);
    ASSERT_TRUE(sender->waitForFinished(120000));
    EXPECT_EQ(sender->exitCode(), 0) << sender->readAllStandardOutput().toStdString();
    EXPECT_TRUE(waitForOutput(program.process, program.out, "Message received: " + handed + "\n", 60000))
        << program.out.toStdString();
    EXPECT_FALSE(program.out.contains("Preview ended")) << "the hand-over was taken while the preview played\n"
                                                        << program.out.toStdString();

    ASSERT_TRUE(program.endByTerm()) << "SIGTERM must end the program while its preview plays\n"
                                     << program.out.toStdString();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit)
        << program.process.readAllStandardError().toStdString();
    EXPECT_EQ(program.process.exitCode(), 0);
    expectInOrder(program.out, {"Preview held\n", "Message received: " + handed + "\n", "Preview ended\n"});
    EXPECT_FALSE(program.out.contains("Command Line Load:")) << program.out.toStdString();
}

// The program's own client windows on a display, as the window manager lists them.
class ProgramWindows {
  public:
    ProgramWindows(const oktest::XDisplay& x, qint64 pid) : x_(x), pid_(uint32_t(pid)) {}
    // The shown windows of the program other than its splash screen.
    std::vector<xcb_window_t> shown() const {
        std::vector<xcb_window_t> result;
        const xcb_atom_t splash = x_.atom("_NET_WM_WINDOW_TYPE_SPLASH");
        for (xcb_window_t window : x_.windows(x_.root(), x_.atom("_NET_CLIENT_LIST"))) {
            const std::vector<uint32_t> pid = x_.values(window, x_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
            const std::vector<uint32_t> types = x_.values(window, x_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
            if (pid == std::vector<uint32_t>{pid_} && std::find(types.begin(), types.end(), splash) == types.end())
                result.push_back(window);
        }
        return result;
    }

  private:
    const oktest::XDisplay& x_;
    uint32_t pid_;
};

// A first start whose command line opens nothing keeps its load's refusal open until "continue" is pressed, before
// its window shows; a later start hands a photo over meanwhile. Pressed, the window comes up with the photo, and
// the program runs until it is ended: no window that closes before the window shows (the refusal's, the
// hand-over's progress window) ends it.
TEST(StartupProcess, AHandOverDuringTheStartsLoadRefusalOpensOnceContinued) {
    oktest::WindowManagerSession session;
    QString reason;
    if (!session.start(&reason))
        GTEST_SKIP() << "needs a display with a window manager: " << reason.toStdString();
    oktest::XDisplay x(session.display());
    ASSERT_TRUE(x.isOpen());

    ProgramHome home;
    QTemporaryDir pictures;
    const QString photo = pictures.path() + "/squares.jpg";
    ASSERT_TRUE(squares().save(photo, "JPG", 95));
    const QString misspelt = pictures.path() + "/sqaures.jpg";

    QProcessEnvironment onDisplay = home.environment();
    onDisplay.insert("DISPLAY", QString::fromLatin1(session.display()));
    onDisplay.insert("QT_QPA_PLATFORM", "xcb");
    QProcess owner;
    owner.setProcessEnvironment(onDisplay);
    owner.start(kBuildFolder + "/" + kProgramName, {misspelt});
    ASSERT_TRUE(owner.waitForStarted(10000));
    const ProgramWindows windows(x, owner.processId());

    // The refusal: the load's progress window, grown by its log, with "continue" in its bottom right corner.
    xcb_window_t refusal = 0;
    QElapsedTimer clock;
    clock.start();
    while (!refusal && clock.elapsed() < 180000 && owner.state() != QProcess::NotRunning) {
        for (xcb_window_t window : windows.shown())
            if (x.size(window).value_or(QSize()).height() > 150)
                refusal = window;
        if (!refusal)
            owner.waitForFinished(50);
    }
    ASSERT_NE(refusal, 0u) << owner.readAllStandardOutput().toStdString();
    ASSERT_EQ(windows.shown().size(), 1u) << "only the refusal shows; the window comes after it";

    // The later start hands the photo over and ends.
    auto sender = start(kBuildFolder + "/" + kProgramName, {photo}, home);
    ASSERT_TRUE(sender->waitForFinished(120000));
    ASSERT_EQ(sender->exitCode(), 0) << sender->readAllStandardOutput().toStdString();

    // "Continue", pressed as the mouse presses it.
    const std::optional<QPoint> corner = x.rootPosition(refusal);
    const std::optional<QSize> size = x.size(refusal);
    ASSERT_TRUE(corner && size);
    ASSERT_TRUE(x.click(*corner + QPoint(size->width() - 10 - 17, size->height() - 5 - 17)));

    // The window comes up (the one titled with the program's name alone) after the photo was loaded.
    QString out;
    EXPECT_TRUE(waitForOutput(owner, out, "Command Line Load:", 180000)) << out.toStdString();
    EXPECT_TRUE(out.contains("Message received: " + photo + "\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("Load: " + photo + "\n")) << out.toStdString();
    bool windowShown = false;
    clock.restart();
    while (!windowShown && clock.elapsed() < 60000 && owner.state() != QProcess::NotRunning) {
        for (xcb_window_t window : windows.shown())
            windowShown = windowShown || x.title(window) == "Orvane Kestova Pro";
        if (!windowShown)
            owner.waitForFinished(50);
    }
    out += QString::fromUtf8(owner.readAllStandardOutput());
    EXPECT_TRUE(windowShown) << out.toStdString();
    ASSERT_EQ(owner.state(), QProcess::Running) << "the program ended on its own (exit code " << owner.exitCode()
                                                << ")\n" << out.toStdString();
    EXPECT_EQ(endByTerm(owner), 0) << owner.readAllStandardError().toStdString();
}


// The same start, with a later start handing over a name that is not there either: its refusal comes up while
// the program runs its event loop and the window has not shown yet. Continued then, it closes as the program's
// only shown window, and the program goes on and shows its window.
TEST(StartupProcess, AHandedOverRefusalContinuedBeforeTheWindowShowsEndsNothing) {
    oktest::WindowManagerSession session;
    QString reason;
    if (!session.start(&reason))
        GTEST_SKIP() << "needs a display with a window manager: " << reason.toStdString();
    oktest::XDisplay x(session.display());
    ASSERT_TRUE(x.isOpen());

    ProgramHome home;
    QTemporaryDir pictures;
    const QString firstMissing = pictures.path() + "/sqaures.jpg";
    const QString handedMissing = pictures.path() + "/sqares.jpg";

    QProcessEnvironment onDisplay = home.environment();
    onDisplay.insert("DISPLAY", QString::fromLatin1(session.display()));
    onDisplay.insert("QT_QPA_PLATFORM", "xcb");
    QProcess owner;
    owner.setProcessEnvironment(onDisplay);
    owner.start(kBuildFolder + "/" + kProgramName, {firstMissing});
    ASSERT_TRUE(owner.waitForStarted(10000));
    const ProgramWindows windows(x, owner.processId());
    // A refusal is a progress window grown by its log; the window is the one titled with the program's name alone.
    const auto tallWindow = [&](xcb_window_t other) -> xcb_window_t {
        for (xcb_window_t window : windows.shown())
            if (window != other && x.size(window).value_or(QSize()).height() > 150)
                return window;
        return 0;
    };
    const auto windowShows = [&] {
        for (xcb_window_t window : windows.shown())
            if (x.title(window) == "Orvane Kestova Pro")
                return true;
        return false;
    };
    const auto pressContinue = [&](xcb_window_t refusal) {
        const std::optional<QPoint> corner = x.rootPosition(refusal);
        const std::optional<QSize> size = x.size(refusal);
        return corner && size && x.click(*corner + QPoint(size->width() - 10 - 17, size->height() - 5 - 17));
    };
    const auto waitFor = [&](const std::function<bool()>& condition, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < timeoutMs && owner.state() != QProcess::NotRunning)
            owner.waitForFinished(20);
        return condition();
    };

    // The start's own refusal, before the event loop runs; the later start's hand-over waits in the channel.
    xcb_window_t first = 0;
    ASSERT_TRUE(waitFor([&] { return (first = tallWindow(0)) != 0; }, 180000))
        << owner.readAllStandardOutput().toStdString();
    auto sender = start(kBuildFolder + "/" + kProgramName, {handedMissing}, home);
    ASSERT_TRUE(sender->waitForFinished(120000));
    ASSERT_EQ(sender->exitCode(), 0) << sender->readAllStandardOutput().toStdString();
    ASSERT_TRUE(pressContinue(first));

    // Continued, the start ends and the window's show is 2.5 s away; the hand-over is taken at once and
    // refused with a progress window of its own.
    QString out;
    ASSERT_TRUE(waitForOutput(owner, out, "Message received: " + handedMissing + "\n", 60000)) << out.toStdString();
    xcb_window_t handed = 0;
    ASSERT_TRUE(waitFor([&] { return (handed = tallWindow(first)) != 0; }, 60000)) << out.toStdString();
    // What this test is about needs the refusal to be continued while the window has not shown yet.
    ASSERT_FALSE(windowShows()) << "the window showed before the handed-over refusal could be continued: this "
                                   "run cannot tell whether closing a window before the window shows ends the "
                                   "program";
    ASSERT_TRUE(pressContinue(handed));

    EXPECT_TRUE(waitFor(windowShows, 60000));
    out += QString::fromUtf8(owner.readAllStandardOutput());
    ASSERT_EQ(owner.state(), QProcess::Running) << "the program ended on its own (exit code " << owner.exitCode()
                                                << ")\n" << out.toStdString();
    EXPECT_EQ(endByTerm(owner), 0) << owner.readAllStandardError().toStdString();
}

} // namespace
