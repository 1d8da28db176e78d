#pragma once
// A real SMB share opened through the desktop for one test, as a photographer reaches a share from the file
// manager: a samba server of the test's own on 127.0.0.1 shares a folder of the test's temporary folder, and
// a plain user's D-Bus session with GVfs mounts it (gio mount), so that the share stands at its FUSE path
// $XDG_RUNTIME_DIR/gvfs/smb-share:server=127.0.0.1,share=…, where GVfs refuses a write after a read on one
// descriptor, makes no links and knows no rename flags. Everything of it lives under the work folder: samba's
// configuration, its private, state, lock and cache folders, the user's runtime, home and bus folders; samba
// listens on 445, or on a port of its own where 445 is taken.
//
// The share belongs to the user whose session mounts it: a FUSE mount without allow_other answers nobody
// else, root included. That user is "nobody", since dbus-daemon refuses a uid without an entry in the
// password database; he is also the share's SMB user, with a password of the test's own in samba's own
// password file. A test reaches the share through asUser() (a thread of its own) or UserScope (the calling
// thread, for the program's steps that run on the interface thread) and prepares or reads back its files as
// root in folder(), the shared folder itself. The share counts as mounted once a file written there as the
// user took his bytes: GVfs's first look-ups after a mount may answer with input/output errors.
//
// The samba may share further folders of the work folder (`others`), which the same session mounts beside the
// share (mountOther), as a user opens a second share of a server; and the user's session may be started anew
// (restart), as at his next login: the GVfs daemons and their D-Bus bus end and start again, and their FUSE
// mount comes back under another device number, as after a login where another FUSE mount took the one it
// had.
//
// Needs root, /dev/fuse and the programs of samba, gvfs-backends, gvfs-fuse and dbus (install-deps adds
// them); elsewhere skipReason() says what is missing or what failed, and the case is skipped with it. Every
// process it starts carries a mark of this share in its environment, by which the end finds each one (GVfs
// leaves its FUSE daemon to whoever adopts orphans: this process, for the share's lifetime) and ends it by
// its id, and the mount goes with them.
#include <QByteArray>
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
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oktest {

class GvfsShare {
  public:
    // The share `name` of the folder workFolder/`name`; everything else goes into workFolder (a test's
    // temporary folder, which is opened to be passed through: 0711).
    // With `others`, the samba shares the folders workFolder/<name> of those names too (mountOther).
    explicit GvfsShare(const QString& workFolder, const QString& name = QStringLiteral("share"),
                       const QStringList& others = {})
        : work_(workFolder), name_(name), folder_(workFolder + QLatin1Char('/') + name), others_(others),
          mark_(QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate())) {
        if (!findPrograms() || !prepareFolders() || !startSamba() || !startSession() || !mount())
            return;
        ready_ = true;
        std::printf("[   GVfs   ] %s of a samba of the test's own, mounted by %s at %s\n", qPrintable(uri()),
                    user_, qPrintable(path_));
        std::fflush(stdout);
    }
    ~GvfsShare() {
        endSession();
        endMarked(samba_, sambaMark(), QString());
        if (subreaper_)
            ::prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper_, 0, 0, 0);
    }
    GvfsShare(const GvfsShare&) = delete;
    GvfsShare& operator=(const GvfsShare&) = delete;

    // Mounted, taking what its user writes.
    bool mounted() const { return ready_; }
    const std::string& skipReason() const { return reason_; }
    // The share's FUSE path, as the user's programs reach it.
    const QString& path() const { return path_; }
    // The shared folder on the local disk.
    const QString& folder() const { return folder_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // Unmounted by the user's session and mounted anew, as the file manager does when the share is opened
    // again; true once a file written there as the user took his bytes (the first look-ups after the mount
    // may answer EIO), else false with the reason in skipReason().
    bool remount() { return remountAtOnce() && writable(); }
    // The same, returning as soon as GVfs has mounted the share, whether or not it answers yet: what a
    // program meets that opens a file there right after the user opened the share again. writable() waits for
    // it then.
    bool remountAtOnce() {
        if (mounted_ && !gio({QStringLiteral("mount"), QStringLiteral("-u"), uri()}))
            return fail("gio could not unmount " + uri().toStdString() + ": " + output_);
        mounted_ = false;
        return mountShare(name_, &path_) && (mounted_ = true);
    }
    // True once a file written on the share as the user took his bytes (and went again), else false with the
    // reason in skipReason().
    bool writable() {
        if (!answersWrites(path_))
            return fail("the share mounted anew does not take a file written as its user at " +
                        path_.toStdString());
        return true;
    }
    // The user's GVfs daemons and their D-Bus bus ended and started anew, as at his next login, the share
    // then mounted again (writable); their FUSE mount gets another device number than it had (one it might
    // take again is held by a mount of the test's own meanwhile). False with the reason in skipReason().
    bool restart() {
        const QString before = deviceOf(sub(QStringLiteral("run/gvfs")));
        endSession();
        // The kernel gives a new mount the lowest free number: small memory disks take numbers until one
        // holds the one GVfs had.
        QStringList holders;
        for (int n = 0; n < 32 && !before.isEmpty(); ++n) {
            const QString holder = sub(QStringLiteral("hold-%1").arg(n));
            if (!QDir().mkpath(holder) ||
                ::mount("tmpfs", QFile::encodeName(holder).constData(), "tmpfs", 0, "size=64k") != 0)
                break;
            holders << holder;
            if (deviceOf(holder) == before)
                break;
        }
        const bool started = startSession() && mount();
        for (const QString& holder : holders)
            ::umount2(QFile::encodeName(holder).constData(), MNT_DETACH);
        if (!started)
            return false;
        if (deviceOf(sub(QStringLiteral("run/gvfs"))) == before)
            return fail("GVfs's FUSE mount took its device number " + before.toStdString() + " again");
        return true;
    }
    // Mounts the further share `name` (one of `others`) in the user's session, beside the share; its FUSE
    // path in `path`. False with the reason in skipReason().
    bool mountOther(const QString& name, QString* path) {
        if (!others_.contains(name))
            return fail("the samba does not share " + name.toStdString());
        if (!mountShare(name, path))
            return false;
        if (!answersWrites(*path))
            return fail("the share " + name.toStdString() + " does not take a file written as its user");
        mountedOthers_ << name;
        return true;
    }

    // The calling thread as the share's user for its scope (real, effective and saved uid and gid, as FUSE
    // asks), root again at its end: it keeps the capability to take its ids back, which its permitted set
    // holds meanwhile. For a step of the program that runs on the interface thread. Threads started meanwhile
    // are the user's for good: the scope ends the global pool's threads at its end.
    class UserScope {
      public:
        explicit UserScope(const GvfsShare& share) {
            const int count = ::getgroups(0, nullptr);
            groups_.resize(size_t(std::max(count, 0)));
            if (count < 0 || ::getgroups(count, groups_.data()) != count)
                return;
            // The raw system calls change this thread's identity only (the C library's wrappers change every
            // thread's).
            taken_ = ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) == 0 && ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
                     ::syscall(SYS_setresgid, share.gid_, share.gid_, share.gid_) == 0 &&
                     ::syscall(SYS_setresuid, share.uid_, share.uid_, share.uid_) == 0;
            // The effective set is emptied as the uid leaves root; the ids are taken back with what stays
            // permitted.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            taken_ = taken_ && ::syscall(SYS_capget, &header, data) == 0;
            data[0].effective |= (1u << CAP_SETUID) | (1u << CAP_SETGID);
            taken_ = taken_ && ::syscall(SYS_capset, &header, data) == 0;
        }
        ~UserScope() {
            QThreadPool::globalInstance()->waitForDone();
            ::syscall(SYS_setresuid, 0, 0, 0);
            ::syscall(SYS_setresgid, 0, 0, 0);
            ::syscall(SYS_setgroups, groups_.size(), groups_.data());
            ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
        }
        UserScope(const UserScope&) = delete;
        UserScope& operator=(const UserScope&) = delete;
        bool taken() const { return taken_; }

      private:
        std::vector<gid_t> groups_;
        bool taken_ = false;
    };

    // Runs `step` on a thread of its own that has taken the user's uid and gid (real, effective and saved, as
    // the kernel's FUSE check asks) and keeps them until it ends; false when the thread could not take them.
    template <typename Step> bool asUser(Step&& step) const {
        bool taken = false;
        std::thread user([&] {
            // The raw system calls change this thread's identity only (the C library's wrappers change every
            // thread's).
            taken = ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
                    ::syscall(SYS_setresgid, gid_, gid_, gid_) == 0 &&
                    ::syscall(SYS_setresuid, uid_, uid_, uid_) == 0;
            if (taken)
                step();
        });
        user.join();
        return taken;
    }

  private:
    static constexpr const char* user_ = "nobody";
    static constexpr int kBoundMs = 30000;

    QString uri(const QString& name = QString()) const {
        const QString share = name.isEmpty() ? name_ : name;
        return port_ == 445 ? QStringLiteral("smb://127.0.0.1/") + share
                            : QStringLiteral("smb://127.0.0.1:%1/").arg(port_) + share;
    }
    // The marks in the environment of samba's processes and of the user's.
    QString sambaMark() const { return QStringLiteral("OKTEST_GVFS_SHARE=samba-") + mark_; }
    QString userMark() const { return QStringLiteral("OKTEST_GVFS_SHARE=user-") + mark_; }
    QString sub(const QString& name) const { return work_ + QStringLiteral("/gvfs-share/") + name; }
    bool fail(const std::string& reason) {
        reason_ = reason;
        return false;
    }

    bool findPrograms() {
        if (::geteuid() != 0)
            return fail("sharing a folder through samba and GVfs needs root");
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return fail("no /dev/fuse: FUSE cannot mount here");
        const struct passwd* user = ::getpwnam(user_);
        if (!user)
            return fail("no user \"nobody\" in the password database, which a D-Bus session asks for");
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        const QStringList system = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                    QStringLiteral("/sbin"), QStringLiteral("/bin")};
        smbd_ = QStandardPaths::findExecutable(QStringLiteral("smbd"), system);
        smbpasswd_ = QStandardPaths::findExecutable(QStringLiteral("smbpasswd"), system);
        dbus_ = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"), system);
        gio_ = QStandardPaths::findExecutable(QStringLiteral("gio"), system);
        bool daemons = true;
        for (const char* daemon : {"gvfsd", "gvfsd-fuse", "gvfsd-smb"})
            daemons &= QFileInfo(QStringLiteral("/usr/libexec/") + QLatin1String(daemon)).isExecutable();
        if (smbd_.isEmpty() || smbpasswd_.isEmpty() || dbus_.isEmpty() || gio_.isEmpty() || !daemons ||
            QStandardPaths::findExecutable(QStringLiteral("fusermount3"), system).isEmpty())
            return fail("smbd, smbpasswd (samba), dbus-run-session (dbus), gio, gvfsd-smb (gvfs-backends) or "
                        "gvfsd-fuse (gvfs-fuse) is not installed");
        return true;
    }

    bool prepareFolders() {
        for (const char* name :
             {"private", "state", "lock", "cache", "pid", "ncalrpc", "log", "run", "home", "bus"})
            if (!QDir().mkpath(sub(QLatin1String(name))))
                return fail("the share's folders cannot be made in " + work_.toStdString());
        QStringList shared = {folder_};
        for (const QString& other : others_)
            shared << work_ + QLatin1Char('/') + other;
        for (const QString& folder : shared)
            if (!QDir().mkpath(folder))
                return fail("the shared folder cannot be made");
        // The user passes through the work folder to his own folders and samba, acting as him, to the share.
        bool owned = ::chmod(QFile::encodeName(work_).constData(), 0711) == 0 &&
                     ::chmod(QFile::encodeName(work_ + QStringLiteral("/gvfs-share")).constData(), 0711) == 0;
        for (const QString& own :
             shared + QStringList{sub(QStringLiteral("run")), sub(QStringLiteral("home")),
                                  sub(QStringLiteral("bus"))})
            owned = owned && ::chown(QFile::encodeName(own).constData(), uid_, gid_) == 0 &&
                    ::chmod(QFile::encodeName(own).constData(), 0700) == 0;
        if (!owned)
            return fail("the share's folders cannot be given to the user");
        return true;
    }

    // 445 when it is free, else a port the system gives.
    static int freePort() {
        for (const int wanted : {445, 0}) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(uint16_t(wanted));
            socklen_t length = sizeof address;
            const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                               ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
            ::close(s);
            if (bound)
                return ntohs(address.sin_port);
        }
        return -1;
    }
    bool answers() const {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port_));
        const bool open = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(s);
        return open;
    }

    // Writes `text` as the file at `path`, whole.
    static bool writeText(const QString& path, const QString& text) {
        QFile file(path);
        const QByteArray bytes = text.toUtf8();
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    }

    bool startSamba() {
        port_ = freePort();
        if (port_ < 0)
            return fail("no port for samba on 127.0.0.1");
        const QString conf = sub(QStringLiteral("smb.conf"));
        if (!writeText(conf, QStringLiteral("[global]\n"
                                            "  server role = standalone server\n"
                                            "  workgroup = WORKGROUP\n"
                                            "  interfaces = 127.0.0.1\n"
                                            "  bind interfaces only = yes\n"
                                            "  smb ports = %1\n"
                                            "  disable netbios = yes\n"
                                            "  private dir = %2/private\n"
                                            "  state directory = %2/state\n"
                                            "  lock directory = %2/lock\n"
                                            "  cache directory = %2/cache\n"
                                            "  pid directory = %2/pid\n"
                                            "  ncalrpc dir = %2/ncalrpc\n"
                                            "  log file = %2/log/log.%m\n"
                                            "  passdb backend = tdbsam:%2/private/passdb.tdb\n"
                                            "  map to guest = never\n"
                                            "  load printers = no\n"
                                            "  printcap name = /dev/null\n"
                                            "  disable spoolss = yes\n"
                                            "%3")
                                 .arg(port_)
                                 .arg(work_ + QStringLiteral("/gvfs-share"), shareSections())))
            return fail("samba's configuration cannot be written");
        password_ =
            QStringLiteral("Kestova-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QProcess add;
        add.setProcessChannelMode(QProcess::MergedChannels);
        add.start(smbpasswd_, {QStringLiteral("-c"), conf, QStringLiteral("-s"), QStringLiteral("-a"),
                               QLatin1String(user_)});
        add.write((password_ + QLatin1Char('\n') + password_ + QLatin1Char('\n')).toUtf8());
        add.closeWriteChannel();
        if (!add.waitForFinished(kBoundMs) || add.exitStatus() != QProcess::NormalExit || add.exitCode() != 0)
            return fail("smbpasswd could not add the share's user: " + add.readAll().toStdString());

        // Processes of the share that their parents leave (GVfs's FUSE daemon, samba's helpers) come to this
        // process, which ends them by their ids and reaps them.
        int was = 0;
        if (::prctl(PR_GET_CHILD_SUBREAPER, &was, 0, 0, 0) == 0 &&
            ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0) {
            subreaper_ = true;
            wasSubreaper_ = was;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(sambaMark().section(QLatin1Char('='), 0, 0),
                           sambaMark().section(QLatin1Char('='), 1));
        samba_.setProcessEnvironment(environment);
        samba_.setProcessChannelMode(QProcess::MergedChannels);
        samba_.setStandardOutputFile(sub(QStringLiteral("log/smbd.out")));
        samba_.start(smbd_, {QStringLiteral("--foreground"), QStringLiteral("--debug-stdout"),
                             QStringLiteral("--configfile=") + conf});
        if (!samba_.waitForStarted(kBoundMs))
            return fail("smbd did not start");
        QElapsedTimer waited;
        waited.start();
        while (!answers()) {
            if (samba_.state() != QProcess::Running || waited.elapsed() > kBoundMs)
                return fail("samba cannot start: " + lastLines(sub(QStringLiteral("log/smbd.out"))));
            QThread::msleep(10);
        }
        return true;
    }

    // samba's sections of the share and of the others.
    QString shareSections() const {
        QString sections;
        for (const QString& name : QStringList{name_} + others_)
            sections += QStringLiteral("[%1]\n  path = %2\n  read only = no\n")
                            .arg(name, work_ + QLatin1Char('/') + name);
        return sections;
    }

    // The user's environment: his folders, the bus of his session, the share's mark; no remote volume
    // monitors (udisks and the like, which a session without a desktop has no use for).
    QProcessEnvironment userEnvironment() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), sub(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sub(QStringLiteral("run")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + sub(QStringLiteral("bus/socket")));
        environment.insert(QStringLiteral("GVFS_REMOTE_VOLUME_MONITOR_IGNORE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(userMark().section(QLatin1Char('='), 0, 0),
                           userMark().section(QLatin1Char('='), 1));
        return environment;
    }
    void asUserProcess(QProcess& process) const {
        process.setProcessEnvironment(userEnvironment());
        const uid_t uid = uid_;
        const gid_t gid = gid_;
        process.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(126);
        });
    }

    // The bus of the user's session listens in his own folder, not in /tmp.
    bool startSession() {
        const QString conf = sub(QStringLiteral("session.conf"));
        if (!writeText(
                conf,
                QStringLiteral(
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig>\n"
                    "  <type>session</type>\n"
                    "  <listen>unix:path=%1</listen>\n"
                    "  <standard_session_servicedirs/>\n"
                    "  <policy context=\"default\">\n"
                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                    "    <allow eavesdrop=\"true\"/>\n"
                    "    <allow own=\"*\"/>\n"
                    "  </policy>\n"
                    "</busconfig>\n")
                    .arg(sub(QStringLiteral("bus/socket")))))
            return fail("the session bus's configuration cannot be written");
        asUserProcess(session_);
        session_.setProcessChannelMode(QProcess::MergedChannels);
        session_.setStandardOutputFile(sub(QStringLiteral("log/session.out")));
        session_.start(dbus_, {QStringLiteral("--config-file=") + conf, QStringLiteral("--"),
                               QStringLiteral("/usr/libexec/gvfsd")});
        if (!session_.waitForStarted(kBoundMs))
            return fail("dbus-run-session did not start");
        // gvfsd mounts its FUSE folder once it holds its name on the bus: from then on gio finds it.
        QElapsedTimer waited;
        waited.start();
        while (!fuseMounted()) {
            if (session_.state() != QProcess::Running || waited.elapsed() > kBoundMs)
                return fail("the user's D-Bus session with gvfsd did not start: " +
                            lastLines(sub(QStringLiteral("log/session.out"))));
            QThread::msleep(10);
        }
        return true;
    }

    // Whether GVfs's FUSE folder of the user is mounted.
    bool fuseMounted() const {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray point = ' ' + QFile::encodeName(sub(QStringLiteral("run/gvfs"))) + ' ';
        for (const QByteArray& line : table.readAll().split('\n'))
            if (line.contains(point))
                return true;
        return false;
    }

    bool gio(const QStringList& arguments, const QByteArray& input = QByteArray()) {
        QProcess process;
        asUserProcess(process);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(gio_, arguments);
        process.write(input);
        process.closeWriteChannel();
        const bool done = process.waitForFinished(kBoundMs);
        output_ = process.readAll().toStdString();
        return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // The share, mounted and taking a file written as the user.
    bool mount() {
        if (!mountShare(name_, &path_))
            return false;
        mounted_ = true;
        return writable();
    }
    // gio mount of the share `name`, the user's name, domain and password answered on its input; its FUSE
    // path in `path`.
    bool mountShare(const QString& name, QString* path) {
        const QByteArray answers = QByteArray(user_) + "\nWORKGROUP\n" + password_.toUtf8() + '\n';
        if (!gio({QStringLiteral("mount"), uri(name)}, answers))
            return fail("gio could not mount " + uri(name).toStdString() + ": " + output_);
        const QString port = port_ == 445 ? QString() : QStringLiteral("port=%1,").arg(port_);
        *path = sub(QStringLiteral("run/gvfs/smb-share:")) + port +
                QStringLiteral("server=127.0.0.1,share=") + name;
        return true;
    }
    // Whether a file written at `path` as the user takes his bytes, tried until it does (for a while at
    // most); the file goes again.
    bool answersWrites(const QString& path) const {
        const QByteArray probe = QFile::encodeName(path + QStringLiteral("/.oktest-probe-") + mark_);
        static constexpr char kBytes[] = "probe";
        bool written = false;
        asUser([&] {
            QElapsedTimer waited;
            waited.start();
            while (!written && waited.elapsed() < kBoundMs) {
                const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                written = fd >= 0 && ::write(fd, kBytes, sizeof kBytes) == ssize_t(sizeof kBytes);
                written = fd >= 0 && ::close(fd) == 0 && written;
                written = ::unlink(probe.constData()) == 0 && written;
                if (!written)
                    QThread::msleep(10);
            }
        });
        return written;
    }
    // The user's session ended: the shares unmounted, gvfsd (whose bus ends with it) and every process of the
    // user's ended, GVfs's FUSE mount gone.
    void endSession() {
        for (const QString& other : mountedOthers_)
            gio({QStringLiteral("mount"), QStringLiteral("-u"), uri(other)});
        mountedOthers_.clear();
        if (mounted_)
            gio({QStringLiteral("mount"), QStringLiteral("-u"), uri()});
        mounted_ = false;
        endMarked(session_, userMark(), QStringLiteral("gvfsd"));
        unmountLeftover();
    }
    // The device number ("major:minor") of the mount at `point`, as the system lists it; empty when none is
    // there.
    static QString deviceOf(const QString& point) {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        if (!table.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray wanted = QFile::encodeName(point);
        QString device;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4 && fields.at(4) == wanted)
                device = QString::fromLatin1(fields.at(2)); // the last mount there is the one seen
        }
        return device;
    }

    // Ends the processes that carry `mark`, each by its id: the program `first` (gvfsd, whose session ends
    // with it) or else `process` itself, then whatever of them is left; each is waited for, and reaped where
    // it came to this process.
    void endMarked(QProcess& process, const QString& mark, const QString& first) {
        const std::vector<pid_t> marked = markedProcesses(mark);
        const pid_t own = pid_t(process.processId());
        if (!first.isEmpty())
            for (const pid_t pid : marked)
                if (nameOf(pid) == first)
                    end(pid);
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(kBoundMs);
            }
        }
        std::vector<pid_t> all = marked;
        for (const pid_t pid : markedProcesses(mark)) {
            if (pid != own)
                end(pid);
            all.push_back(pid);
        }
        for (const pid_t pid : all)
            if (pid != own)
                ::waitpid(pid, nullptr, WNOHANG);
    }
    // Asked to end, and killed when it has not ended after a while.
    static void end(pid_t pid) {
        const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
        if (handle < 0)
            return; // ended meanwhile
        ::kill(pid, SIGTERM);
        pollfd ended{handle, POLLIN, 0};
        if (::poll(&ended, 1, 10000) != 1) {
            ::kill(pid, SIGKILL);
            ::poll(&ended, 1, kBoundMs);
        }
        ::close(handle);
        ::waitpid(pid, nullptr, WNOHANG);
    }
    static std::vector<pid_t> markedProcesses(const QString& entry) {
        std::vector<pid_t> pids;
        const QByteArray mark = entry.toUtf8();
        for (const QString& entry :
             QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            QFile environ(QStringLiteral("/proc/") + entry + QStringLiteral("/environ"));
            if (!number || pid == ::getpid() || !environ.open(QIODevice::ReadOnly))
                continue;
            if (environ.readAll().split('\0').contains(mark))
                pids.push_back(pid);
        }
        return pids;
    }
    static QString nameOf(pid_t pid) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
    }
    // GVfs's FUSE daemon takes its mount with it as it ends; one it left is taken away.
    void unmountLeftover() {
        QElapsedTimer waited;
        waited.start();
        while (fuseMounted() && waited.elapsed() < 10000)
            QThread::msleep(10);
        if (fuseMounted())
            ::umount2(QFile::encodeName(sub(QStringLiteral("run/gvfs"))).constData(), MNT_DETACH);
    }
    static std::string lastLines(const QString& log) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().right(600).toStdString() : std::string();
    }

    QString work_, name_, folder_;
    QStringList others_, mountedOthers_;
    QString mark_, path_, password_;
    QString smbd_, smbpasswd_, dbus_, gio_;
    QProcess samba_, session_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    int port_ = -1;
    bool subreaper_ = false;
    int wasSubreaper_ = 0;
    bool mounted_ = false; // by gio (unmounted at the end)
    bool ready_ = false;
    std::string reason_, output_;
};

} // namespace oktest
