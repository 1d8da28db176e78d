// Points HOME at a fresh temporary folder for the lifetime of the object, so the per-user settings folder
// of the code under test lies inside it; the previous HOME comes back afterwards.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace oktest {

class ScopedHome {
  public:
    ScopedHome() : previous_(qgetenv("HOME")) { qputenv("HOME", dir_.path().toLocal8Bit()); }
    // A home inside the given folder (for instance a memory file system, where writes are not flushed to a
    // disk).
    explicit ScopedHome(const QString& base) : dir_(base + "/ok_home_XXXXXX"), previous_(qgetenv("HOME")) {
        qputenv("HOME", dir_.path().toLocal8Bit());
    }
    ~ScopedHome() { qputenv("HOME", previous_); }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString path() const { return dir_.path(); }
    // The per-user settings folder inside this home, ending in "/".
    QString settingsFolder() const { return dir_.path() + "/Orvane Kestova Pro/"; }

  private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

} // namespace oktest
