// Helpers of the start-up tests: standard output captured at the file descriptor, and a scratch current
// folder laid out as the program folder.
#pragma once

#include <QDir>
#include <QFile>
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

} // namespace oktest
