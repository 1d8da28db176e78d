#pragma once
// A network share for one test, mounted with sshfs as a user mounts a folder of another computer without root: sshfs
// talks to the machine's own SFTP server program through a small script of the test's (`-o ssh_command=`), so no SSH
// daemon runs. sshfs refuses rename's flags (no rename that never replaces, no exchange), makes second links but shows
// each name of a file under a number of its own (it numbers entries by path) with one link, and gives an entry a new
// number once it has forgotten it; when its server ends, its mount goes and the empty folder beneath stays. Mounted by
// root, or by a plain user (his own FUSE mount, which nobody else may enter, root included). Needs /dev/fuse, sshfs and
// the SFTP server (install-deps adds them) and, for a plain user's mount, a user the system names (fusermount3 asks
// for his name); elsewhere skipReason() says what is missing, and the case is skipped with it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oktest {

class SshfsShare {
  public:
    // The served folder, the script and the mount point go into `workFolder` (a test's temporary folder, which the
    // user `user` may enter); with `user` 0 root mounts the share. With `serverUser`, the server reads and writes the
    // served folder as that user, as another computer's account does (root then finds there what that user may read).
    explicit SshfsShare(const QString& workFolder, uid_t user = 0, uid_t serverUser = 0)
        : served_(workFolder + QStringLiteral("/served")), mountPoint_(workFolder + QStringLiteral("/share")),
          script_(workFolder + QStringLiteral("/sftp-server.sh")), pidFile_(workFolder + QStringLiteral("/sftp.pid")),
          user_(user) {
        if (::geteuid() != 0) {
            reason_ = "mounting a share for another user needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "no /dev/fuse: FUSE cannot mount here";
            return;
        }
        sshfs_ = QStandardPaths::findExecutable(QStringLiteral("sshfs"));
        fusermount_ = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
        const QString server = QStringLiteral("/usr/lib/openssh/sftp-server");
        if (sshfs_.isEmpty() || fusermount_.isEmpty() || !QFile::exists(server)) {
            reason_ = "sshfs (sshfs) or the SFTP server (openssh-sftp-server) is not installed";
            return;
        }
        if (user_ != 0 && ::getpwuid(user_) == nullptr) {
            reason_ = "the system names no user " + std::to_string(user_) + ", whom fusermount3 asks for";
            return;
        }
        QFile script(script_);
        const QByteArray asServer =
            serverUser == 0 ? QByteArray()
                            : "setpriv --reuid=" + QByteArray::number(serverUser) +
                                  " --regid=" + QByteArray::number(serverUser) + " --clear-groups ";
        if (!QDir().mkpath(served_) || !QDir().mkpath(mountPoint_) || !script.open(QIODevice::WriteOnly) ||
            script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile_) + "'\nexec " + asServer +
                         QFile::encodeName(server) + "\n") <= 0) {
            reason_ = "the share's folders or its server script cannot be made";
            return;
        }
        script.close();
        ::chmod(QFile::encodeName(script_).constData(), 0755);
        if (serverUser != 0 && ::chown(QFile::encodeName(served_).constData(), serverUser, serverUser) != 0) {
            reason_ = "the served folder cannot be given to the server's user";
            return;
        }
        if (user_ != 0) {
            for (const QString& path : {served_, mountPoint_, script_, QFileInfo(pidFile_).absolutePath()})
                if (::chown(QFile::encodeName(path).constData(), user_, user_) != 0) {
                    reason_ = "the share's folders cannot be given to its user";
                    return;
                }
        }
        if (!mount()) {
            reason_ = "sshfs could not mount the share: " + output_;
            return;
        }
        std::printf("[  sshfs   ] localhost:%s mounted by uid %u at %s\n", qPrintable(served_), unsigned(user_),
                    qPrintable(mountPoint_));
        std::fflush(stdout);
    }
    ~SshfsShare() {
        if (mounted_ && !unmount())
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    SshfsShare(const SshfsShare&) = delete;
    SshfsShare& operator=(const SshfsShare&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skipReason() const { return reason_; }
    // The mount point, and the folder of this machine the share shows there.
    const QString& path() const { return mountPoint_; }
    const QString& served() const { return served_; }
    // Unmounted (nothing of the test may hold a file or folder of it open) and mounted anew.
    bool remount() { return unmount() && mount(); }
    // The server ends (the network changes, the laptop sleeps, the other computer restarts): sshfs loses its
    // connection and ends, and its mount goes. True once the mount point is a mount no more.
    bool end() {
        QFile pid(pidFile_);
        const pid_t server = pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().trimmed().toInt()) : 0;
        if (server <= 0 || ::kill(server, SIGKILL) != 0)
            return false;
        mounted_ = !waitForMount(false);
        return !mounted_;
    }

  private:
    // Runs `program` with `arguments`, as the share's user where there is one.
    bool run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (user_ != 0) {
            const QString id = QString::number(user_);
            process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + id,
                                                                   QStringLiteral("--regid=") + id,
                                                                   QStringLiteral("--clear-groups"), program} +
                                                          arguments);
        } else {
            process.start(program, arguments);
        }
        const bool done = process.waitForFinished(30000);
        output_ = process.readAll().toStdString();
        return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // Whether the mount point is a mount of its own now (by the system's mount list: a plain user's share refuses
    // even root a look at it), looked at until it is `wanted` (at most ten seconds: sshfs ends a moment after its
    // server).
    bool waitForMount(bool wanted) const {
        const QByteArray point = QFile::encodeName(mountPoint_);
        for (int i = 0; i < 1000; ++i) {
            QFile mounts(QStringLiteral("/proc/self/mountinfo"));
            bool isMount = false;
            if (mounts.open(QIODevice::ReadOnly))
                for (const QByteArray& line : mounts.readAll().split('\n'))
                    isMount = isMount || line.split(' ').value(4) == point;
            if (isMount == wanted)
                return true;
            ::usleep(10000);
        }
        return false;
    }
    bool mount() {
        mounted_ = run(sshfs_, {QStringLiteral("-o"), QStringLiteral("ssh_command=") + script_,
                                QStringLiteral("localhost:") + served_, mountPoint_}) &&
                   waitForMount(true);
        return mounted_;
    }
    bool unmount() {
        if (!mounted_)
            return true;
        mounted_ = !run(fusermount_, {QStringLiteral("-u"), mountPoint_});
        return !mounted_;
    }

    QString served_, mountPoint_, script_, pidFile_;
    uid_t user_ = 0;
    QString sshfs_, fusermount_;
    bool mounted_ = false;
    std::string reason_, output_;
};

} // namespace oktest
