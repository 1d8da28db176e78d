// Points HOME at a fresh temporary folder for the lifetime of the object, and XDG_DATA_HOME and
// XDG_CONFIG_HOME at folders inside it, so the per-user settings folder (in the configuration folder) and
// the desktop registration of the code under test lie inside it; the previous values come back afterwards.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

namespace oktest {

class ScopedHome {
  public:
    ScopedHome() { enter(); }
    // A home inside the given folder (for instance a memory file system, where writes are not flushed to a
    // disk).
    explicit ScopedHome(const QString& base) : dir_(base + "/ok_home_XXXXXX") { enter(); }
    ~ScopedHome() {
        restore("HOME", home_);
        restore("XDG_DATA_HOME", data_);
        restore("XDG_CONFIG_HOME", config_);
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString path() const { return dir_.path(); }
    // The per-user settings folder inside this home, ending in "/".
    QString settingsFolder() const { return configFolder() + "/Orvane Kestova Pro/"; }
    QString dataFolder() const { return dir_.path() + "/.local/share"; }
    QString configFolder() const { return dir_.path() + "/.config"; }

  private:
    struct Saved {
        bool set = false;
        QByteArray value;
    };
    static Saved save(const char* name) { return {qEnvironmentVariableIsSet(name), qgetenv(name)}; }
    static void restore(const char* name, const Saved& saved) {
        if (saved.set)
            qputenv(name, saved.value);
        else
            qunsetenv(name);
    }
    void enter() {
        home_ = save("HOME");
        data_ = save("XDG_DATA_HOME");
        config_ = save("XDG_CONFIG_HOME");
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", dataFolder().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", configFolder().toLocal8Bit());
    }

    QTemporaryDir dir_;
    Saved home_, data_, config_;
};

} // namespace oktest
