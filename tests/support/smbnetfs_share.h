#pragma once
// An SMB share for one test as a user reaches it with smbnetfs: one FUSE mount that shows each server and its shares
// as folders (<mount point>/127.0.0.1/share). smbnetfs renames no file still open (EBUSY), makes no links (EPERM) and
// knows no rename flags.
//
// smbnetfs reaches a server on the SMB port alone (445), which a samba of another test may hold: the share's samba
// and smbnetfs run in a network of their own (a network namespace whose loopback only they use), while the mount
// stands where every process of the test sees it. The samba shares a folder of the work folder as the user "nobody",
// with a password of the test's own in samba's own password file; its configuration and its folders, and smbnetfs's
// configuration (in a home folder of its own), lie in the work folder: nothing of the user's is read or written. The
// end unmounts the share and ends the processes by their ids.
//
// Needs root, /dev/fuse, unshare, nsenter and ip, smbd and smbpasswd (samba) and smbnetfs (install-deps adds them);
// elsewhere skipReason() says what is missing or what failed, and the case is skipped with it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <string>

#include <dirent.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oktest {

class SmbnetfsShare {
  public:
    // Everything goes into workFolder/smbnetfs (a test's temporary folder).
    explicit SmbnetfsShare(const QString& workFolder) : work_(workFolder + QStringLiteral("/smbnetfs")) {
        if (findPrograms() && prepare() && startNetwork() && startSamba() && mount()) {
            ready_ = true;
            std::printf("[ smbnetfs ] share of a samba of the test's own, mounted at %s\n", qPrintable(path_));
            std::fflush(stdout);
        }
    }
    ~SmbnetfsShare() {
        if (mounted_ && ::umount(QFile::encodeName(sub("mount")).constData()) != 0)
            ::umount2(QFile::encodeName(sub("mount")).constData(), MNT_DETACH); // something still held it open
        for (QProcess* process : {&samba_, &network_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }
    SmbnetfsShare(const SmbnetfsShare&) = delete;
    SmbnetfsShare& operator=(const SmbnetfsShare&) = delete;

    bool mounted() const { return ready_; }
    const std::string& skipReason() const { return reason_; }
    // The share's folder in the mount.
    const QString& path() const { return path_; }

  private:
    QString sub(const char* name) const { return work_ + QLatin1Char('/') + QLatin1String(name); }
    bool fail(const std::string& reason) {
        reason_ = reason;
        return false;
    }
    static bool write(const QString& path, const QString& text) {
        QFile file(path);
        const QByteArray bytes = text.toUtf8();
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // Runs `program` with `arguments` to its end; its output goes to output_.
    bool run(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray()) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!input.isEmpty()) {
            process.write(input);
            process.closeWriteChannel();
        }
        const bool done = process.waitForFinished(30000);
        output_ = process.readAll().toStdString();
        return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // The arguments that run `program` in the share's network.
    QStringList inNetwork(const QString& program) const {
        return {QStringLiteral("--net=/proc/%1/ns/net").arg(network_.processId()), QStringLiteral("--"), program};
    }

    bool findPrograms() {
        if (::geteuid() != 0)
            return fail("an SMB share mounted with smbnetfs in a network of its own needs root");
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return fail("no /dev/fuse: FUSE cannot mount here");
        const QStringList system = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                                    QStringLiteral("/bin")};
        for (const char* name : {"unshare", "nsenter", "ip", "smbd", "smbpasswd", "smbnetfs"}) {
            const QString found = QStandardPaths::findExecutable(QLatin1String(name), system);
            if (found.isEmpty())
                return fail("unshare, nsenter (util-linux), ip (iproute2), smbd, smbpasswd (samba) or smbnetfs "
                            "(smbnetfs) is not installed");
            programs_ << found;
        }
        const struct passwd* user = ::getpwnam("nobody");
        if (!user)
            return fail("no user \"nobody\" in the password database, which the share is shared as");
        uid_ = user->pw_uid;
        return true;
    }

    bool prepare() {
        for (const char* name : {"private", "state", "lock", "cache", "pid", "ncalrpc", "log", "share", "mount",
                                 "home/.smb"})
            if (!QDir().mkpath(sub(name)))
                return fail("the share's folders cannot be made in " + work_.toStdString());
        // samba, acting as the share's user, passes through the work folder to the share.
        for (const QString& folder : {QFileInfo(work_).absolutePath(), work_})
            if (::chmod(QFile::encodeName(folder).constData(), 0711) != 0)
                return fail("the work folder cannot be opened to the share's user");
        if (::chown(QFile::encodeName(sub("share")).constData(), uid_, uid_) != 0 ||
            ::chmod(QFile::encodeName(sub("share")).constData(), 0700) != 0)
            return fail("the shared folder cannot be given to the share's user");
        const QString conf = sub("smb.conf");
        password_ = QStringLiteral("Kestova-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), sub("home"));
        if (!write(conf, QStringLiteral("[global]\n"
                                        "  server role = standalone server\n"
                                        "  workgroup = WORKGROUP\n"
                                        "  interfaces = 127.0.0.1\n"
                                        "  bind interfaces only = yes\n"
                                        "  smb ports = 445\n"
                                        "  disable netbios = yes\n"
                                        "  private dir = %1/private\n"
                                        "  state directory = %1/state\n"
                                        "  lock directory = %1/lock\n"
                                        "  cache directory = %1/cache\n"
                                        "  pid directory = %1/pid\n"
                                        "  ncalrpc dir = %1/ncalrpc\n"
                                        "  log file = %1/log/log.%m\n"
                                        "  passdb backend = tdbsam:%1/private/passdb.tdb\n"
                                        "  map to guest = never\n"
                                        "  load printers = no\n"
                                        "  printcap name = /dev/null\n"
                                        "  disable spoolss = yes\n"
                                        "[share]\n"
                                        "  path = %1/share\n"
                                        "  read only = no\n")
                                 .arg(work_)) ||
            !write(sub("home/.smb/smbnetfs.conf"),
                   QStringLiteral("auth \"127.0.0.1\" \"nobody\" \"%1\"\nhost 127.0.0.1 visible=true\n").arg(password_)) ||
            ::chmod(QFile::encodeName(sub("home/.smb/smbnetfs.conf")).constData(), 0600) != 0)
            return fail("the share's configuration cannot be written");
        if (!run(programs_[4], {QStringLiteral("-c"), conf, QStringLiteral("-s"), QStringLiteral("-a"),
                                QStringLiteral("nobody")},
                 (password_ + QLatin1Char('\n') + password_ + QLatin1Char('\n')).toUtf8()))
            return fail("smbpasswd could not add the share's user: " + output_);
        return true;
    }

    // A network of the share's own, with its loopback up, held by a process that waits in it.
    bool startNetwork() {
        network_.setProcessChannelMode(QProcess::MergedChannels);
        network_.start(programs_[0], {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                                      QStringLiteral("-c"),
                                      programs_[2] + QStringLiteral(" link set lo up && echo up && exec sleep 3600")});
        if (!network_.waitForStarted(30000) || !network_.waitForReadyRead(30000) ||
            !network_.readAll().startsWith("up"))
            return fail("no network of the share's own (unshare --net)");
        return true;
    }

    bool startSamba() {
        samba_.setProcessChannelMode(QProcess::MergedChannels);
        samba_.setStandardOutputFile(sub("log/smbd.out"));
        samba_.start(programs_[1], inNetwork(programs_[3]) + QStringList{QStringLiteral("--foreground"),
                                                                          QStringLiteral("--debug-stdout"),
                                                                          QStringLiteral("--configfile=") +
                                                                              sub("smb.conf")});
        if (!samba_.waitForStarted(30000))
            return fail("smbd did not start");
        // It answers once it listens on the SMB port of the share's network.
        QElapsedTimer waited;
        waited.start();
        while (!run(programs_[1], inNetwork(QStringLiteral("/bin/bash")) +
                                      QStringList{QStringLiteral("-c"),
                                                  QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/445")})) {
            if (samba_.state() == QProcess::NotRunning || waited.elapsed() > 30000)
                return fail("samba does not answer in the share's network");
            QThread::msleep(20);
        }
        return true;
    }

    // smbnetfs, started in the share's network, goes on in the background once its mount stands; the share shows once
    // it has reached the samba and logged in.
    bool mount() {
        if (!run(programs_[1], inNetwork(programs_[5]) + QStringList{sub("mount")}))
            return fail("smbnetfs could not mount: " + output_);
        mounted_ = true;
        path_ = sub("mount") + QStringLiteral("/127.0.0.1/share");
        QElapsedTimer waited;
        waited.start();
        const auto answers = [&] {
            DIR* listed = ::opendir(QFile::encodeName(path_).constData());
            if (listed)
                ::closedir(listed);
            return listed != nullptr;
        };
        while (!answers()) {
            if (samba_.state() == QProcess::NotRunning || waited.elapsed() > 30000)
                return fail("smbnetfs does not show the share " + path_.toStdString());
            QThread::msleep(20);
        }
        return true;
    }

    QString work_, path_, password_;
    QStringList programs_; // unshare, nsenter, ip, smbd, smbpasswd, smbnetfs
    QProcessEnvironment environment_;
    QProcess network_, samba_;
    uid_t uid_ = 0;
    bool mounted_ = false;
    bool ready_ = false;
    std::string reason_, output_;
};

} // namespace oktest
