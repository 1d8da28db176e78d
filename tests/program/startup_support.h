// Helpers of the start-up tests: standard output captured at the file descriptor, a scratch current folder
// laid out as the program folder, and a private home for the program started as a child process.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace oktest {

// Runs fn with standard output (stdio, streams and the descriptor) going into a file and returns what was
// written.
inline QString captureStdout(const std::function<void()>& fn) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/out.txt";
    std::cout.flush();
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    ::dup2(::fileno(file), STDOUT_FILENO);
    fn();
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::fclose(file);
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return QString::fromUtf8(in.readAll());
}

// Makes a fresh folder the current one for the object's lifetime.
class ScopedCurrentFolder {
  public:
    ScopedCurrentFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~ScopedCurrentFolder() { QDir::setCurrent(previous_); }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    QString previous_;
};

// A text file's UTF-8 contents; empty when it cannot be read.
inline QString readText(const QString& path) {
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
    // The settings folder lies in the configuration folder the environment names.
    QString settings() const { return dir_.path() + "/config/Orvane Kestova Pro/"; }
    // Where earlier versions kept it.
    QString legacySettings() const { return dir_.path() + "/Orvane Kestova Pro/"; }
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

} // namespace oktest
