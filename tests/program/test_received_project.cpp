// The program as a whole, started with a received project on its command line: everything the project's
// undo points hold is checked before the work is given up, so a named pipe among them is refused at once
// (with the damaged-project message, which waits for its click) instead of holding the start for good, and
// SIGTERM still ends the program while that message stands; SIGTERM also ends it while a picture's decode
// does not return (the test builds hold the decode of the file OK_TEST_HOLD_DECODE names).
#include "startup_support.h"

#include "../support/acting_user.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdio>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBuildFolder = QStringLiteral(OK_PROGRAM_DIR);
const char* const kProgramName = "orvane-kestova-professional";

using oktest::ProgramHome;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The keys of a saved project of one 16 x 16 picture at `picture`.
void writeProjectKeys(const QString& projectFile, const QString& picture) {
    QSettings keys(projectFile, QSettings::IniFormat);
    keys.setValue("Version", 300);
    keys.setValue("PostProcessing", false);
    keys.setValue("SaveMode", 8);
    keys.setValue("ExposureSeries/Size", 1u);
    keys.setValue("ExposureSeries/Width", 16u);
    keys.setValue("ExposureSeries/Height", 16u);
    keys.setValue("ExposureSeries/WidthPrev", 16u);
    keys.setValue("ExposureSeries/HeightPrev", 16u);
    keys.setValue("ExposureSeries/ScalingFactor", 1.0f);
    keys.setValue("Exposure0000/FileName", QFileInfo(picture).fileName());
    keys.setValue("Exposure0000/FilePath", picture);
    keys.setValue("Exposure0000/Active", true);
    keys.setValue("Exposure0000/Master", true);
    keys.setValue("Exposure0000/Synthetic", false);
}

// A whole project of a 16 x 16 picture with one undo point, as a colleague would send it: the project
// file, its side files (compressed as a save writes them) and the point's files, with `undo.dat` a named
// pipe nobody writes to.
void makeReceivedProject(const QString& folder) {
    const QString data = folder + "/Trip.orvanedata";
    ASSERT_TRUE(QDir().mkpath(data + "/temp0/undo.orvanedata"));
    writeProjectKeys(folder + "/Trip.orvaneProject", "/photos/trip.tif");
    ASSERT_TRUE(writeFile(data + "/CMap0000.dat", qCompress(QByteArray(16 * 16 * 6, '\x40'))));
    ASSERT_TRUE(writeFile(data + "/MWMap0000.dat", qCompress(QByteArray(16 * 16 * 2, '\0'))));
    QSettings(data + "/timeline.ini", QSettings::IniFormat).setValue("undolevel", 0);
    ASSERT_TRUE(QFile::copy(folder + "/Trip.orvaneProject", data + "/temp0/undo.orvaneProject"));
    ASSERT_TRUE(QFile::copy(data + "/CMap0000.dat", data + "/temp0/undo.orvanedata/CMap0000.dat"));
    ASSERT_TRUE(QFile::copy(data + "/MWMap0000.dat", data + "/temp0/undo.orvanedata/MWMap0000.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(data + "/temp0/undo.dat").constData(), 0644), 0);
}

TEST(ReceivedProject, APipeInAnUndoPointIsRefusedBeforeAnythingOfItIsRead) {
    ProgramHome home;
    QTemporaryDir received;
    makeReceivedProject(received.path());
    const QString project = received.path() + "/Trip.orvaneProject";

    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.start(kBuildFolder + "/" + kProgramName, {project});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The refusal names the pipe on the console; the load never reached it. A start that hangs in the pipe
    // never writes the line, and the wait ends at its bound.
    const QString refusal = received.path() + "/Trip.orvanedata/temp0/undo.dat: no file of the project's own";
    QElapsedTimer clock;
    clock.start();
    qint64 opened = -1;
    while (clock.elapsed() < 90000 && program.state() != QProcess::NotRunning && !home.log().contains(refusal)) {
        if (opened < 0 && home.log().contains("Argc: 2"))
            opened = clock.elapsed(); // the window is being built and opens the project
        program.waitForFinished(20);
    }
    const QString log = home.log();
    EXPECT_TRUE(log.contains(refusal)) << log.toStdString();
    if (opened >= 0 && log.contains(refusal))
        std::printf("refused %lld ms after the window began to open the project\n",
                    static_cast<long long>(clock.elapsed() - opened));
    EXPECT_FALSE(log.contains("copyDir:")) << "nothing of the point was copied";
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/config/Orvane Kestova Pro/temp0"));
    EXPECT_EQ(program.state(), QProcess::Running) << "the refusal waits for its click";
    // SIGTERM ends the program as "Beenden" would, also while the refusal waits inside the window's building.
    program.terminate();
    const bool ended = program.waitForFinished(30000);
    EXPECT_TRUE(ended) << "SIGTERM left the refusal standing";
    if (!ended) {
        program.kill();
        program.waitForFinished(30000);
    } else {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}

// A project saved in a group folder beside its picture, whose picture another member of the group has
// replaced by a named pipe nobody writes to: the program started with the project opens it, the picture's
// metadata read gives nothing at once instead of holding the window, the window is built and shown, and
// SIGTERM ends the program.
TEST(ReceivedProject, APipeInThePicturesPlaceLeavesTheWindowUsable) {
    ProgramHome home;
    QTemporaryDir root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString folder = root.path() + "/group";
    const QByteArray encodedFolder = QFile::encodeName(folder);
    ASSERT_EQ(::mkdir(encodedFolder.constData(), 0700), 0);
    ASSERT_EQ(::chown(encodedFolder.constData(), 0, oktest::kOtherUser), 0);
    ASSERT_EQ(::chmod(encodedFolder.constData(), 02775), 0);
    const QString picture = folder + "/trip.jpg";
    writeProjectKeys(folder + "/Trip.orvaneProject", picture);
    const QString data = folder + "/Trip.orvanedata";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(writeFile(data + "/CMap0000.dat", qCompress(QByteArray(16 * 16 * 6, '\x40'))));
    ASSERT_TRUE(writeFile(data + "/MWMap0000.dat", qCompress(QByteArray(16 * 16 * 2, '\0'))));
    {
        // The other member's pipe where the picture was.
        const oktest::ActingUser other(oktest::kOtherUser);
        ASSERT_TRUE(other.ok());
        ASSERT_EQ(::mkfifo(QFile::encodeName(picture).constData(), 0644), 0);
    }

    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.start(kBuildFolder + "/" + kProgramName, {folder + "/Trip.orvaneProject"});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The start log ends with "Starting..." once the window, which opens the project, is built; a metadata
    // read held by the pipe never gets there, and the wait ends at its bound.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 40000 && program.state() != QProcess::NotRunning && !home.log().contains("Starting..."))
        program.waitForFinished(20);
    const QString log = home.log();
    const bool built = log.contains("Starting...");
    EXPECT_TRUE(built) << "the window was never built\n" << log.toStdString();
    EXPECT_TRUE(log.contains("OpenProject: " + folder + "/Trip.orvaneProject")) << log.toStdString();
    EXPECT_TRUE(log.contains(" ms LoadExif()")) << log.toStdString();
    // The window shows (2.5 s after it was built) and waits for its user.
    program.waitForFinished(3500);
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    const bool ended = program.waitForFinished(built ? 30000 : 3000);
    if (!ended) {
        // A start still held in the pipe: let the reader go, so that the program can end.
        const int writer = ::open(QFile::encodeName(picture).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
    EXPECT_TRUE(ended) << "SIGTERM did not end the program";
    if (ended) {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}

TEST(HeldLoad, SigtermEndsTheProgramWhileADecodeDoesNotReturn) {
    oktest::ProgramHome home;
    QTemporaryDir pictures;
    const QString held = pictures.path() + "/held.jpg";
    {
        FIBITMAP* bitmap = FreeImage_Allocate(64, 48, 24);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, QFile::encodeName(held).constData(), 90));
        FreeImage_Unload(bitmap);
    }
    QProcess program;
    QProcessEnvironment env = home.environment();
    env.insert("OK_TEST_HOLD_DECODE", "held.jpg");
    program.setProcessEnvironment(env);
    program.start(kBuildFolder + "/" + kProgramName, {held});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The picture on the command line is being decoded, and the decode holds.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && program.state() != QProcess::NotRunning &&
           !home.log().contains("Decode held: " + held))
        program.waitForFinished(20);
    ASSERT_TRUE(home.log().contains("Decode held: " + held)) << home.log().toStdString();

    clock.restart();
    program.terminate();
    const bool ended = program.waitForFinished(30000);
    EXPECT_TRUE(ended) << "SIGTERM did not end the program while the decode held";
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
        return;
    }
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
