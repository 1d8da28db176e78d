// The process id file of a start through `make run`: written by the start that keeps the window, removed by
// it when it ends, and only while the name still is the file it wrote.
#include "program/RunPidFile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

namespace {

QByteArray pidFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Puts a new file under the name in one step, as another start's staged write does.
void putPidFileInPlace(const QString& path, const QByteArray& bytes) {
    const QString staged = path + ".new";
    QFile file(staged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()), 0);
}

TEST(RunPidFile, TheEndRemovesOnlyTheFileThisProcessWrote) {
    const QByteArray ownLine = QByteArray::number(qint64(::getpid())) + "\n";
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const QString& file)> meanwhile; // while the program runs
        QString fileAtTheEnd; // relative to the temporary folder
        QByteArray left;      // what it holds after the end; "(none)" for no file
        bool removed;
    };
    const Case cases[] = {
        {"untouched", [](const QString&, const QString&) {}, "run/program.pid", "(none)", true},
        {"another start wrote its number",
         [](const QString&, const QString& file) { putPidFileInPlace(file, "4242\n"); }, "run/program.pid",
         "4242\n", false},
        {"another start wrote the same bytes",
         [&](const QString&, const QString& file) { putPidFileInPlace(file, ownLine); }, "run/program.pid",
         ownLine, false},
        {"removed by someone", [](const QString&, const QString& file) { QFile::remove(file); },
         "run/program.pid", "(none)", false},
        // The folder is held open: renamed, it is still the folder the file is removed from, and nothing
        // new under the old path is touched.
        {"folder renamed",
         [](const QString& folder, const QString&) {
             ASSERT_TRUE(QDir().rename(folder + "/run", folder + "/moved"));
             ASSERT_TRUE(QDir().mkpath(folder + "/run"));
             putPidFileInPlace(folder + "/run/program.pid", "77\n");
         },
         "moved/program.pid", "(none)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/run"));
        const QString file = dir.path() + "/run/program.pid";
        qputenv(kRunPidFileVariable, QFile::encodeName(file));
        ASSERT_TRUE(writeRunPidFile());
        EXPECT_FALSE(qEnvironmentVariableIsSet(kRunPidFileVariable));
        EXPECT_EQ(pidFileBytes(file), ownLine);
        c.meanwhile(dir.path(), file);
        EXPECT_EQ(removeRunPidFile(), c.removed);
        EXPECT_EQ(pidFileBytes(dir.path() + "/" + c.fileAtTheEnd), c.left);
        if (QString(c.name) == "folder renamed") {
            EXPECT_EQ(pidFileBytes(file), "77\n");
        }
        // Nothing is left under another name either.
        const QString endFolder = dir.path() + "/" + QFileInfo(c.fileAtTheEnd).path();
        const QStringList names =
            QDir(endFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(names.size(), c.left == "(none)" ? 0 : 1) << names.join(' ').toStdString();
        EXPECT_FALSE(removeRunPidFile()) << "once only";
    }
    // Nothing written, nothing removed.
    EXPECT_FALSE(writeRunPidFile());
    EXPECT_FALSE(removeRunPidFile());
}

} // namespace
