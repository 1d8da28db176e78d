#pragma once
// A small tmpfs mounted for one test, so that a write can fail the way it does on a full disk. Mounting needs
// root (as CI and these machines run the tests); elsewhere skipReason() says why the case cannot run.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace oktest {

class SmallTmpfs {
  public:
    explicit SmallTmpfs(const QString& mountPoint, const char* size = "size=4m") : m_path(mountPoint) {
        if (::geteuid() != 0) {
            m_skip = "mounting a small tmpfs needs root; the full-disk case is not run";
            return;
        }
        if (!QDir().mkpath(mountPoint)) {
            m_skip = "the mount point cannot be made";
            return;
        }
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, size) != 0) {
            m_skip = std::string("this system does not allow mounting a tmpfs here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& skipReason() const { return m_skip; }
    QString path() const { return m_path; }

    // Takes every byte that is left, down to the last one.
    void fill() const {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray one(1, 'x');
        while (filler.write(one) == 1 && filler.flush()) {
        }
    }
    bool drain() const { return QFile::remove(fillerPath()); }
    QString fillerPath() const { return m_path + QStringLiteral("/filler"); }

  private:
    QString m_path;
    bool m_mounted = false;
    std::string m_skip;
};

} // namespace oktest
