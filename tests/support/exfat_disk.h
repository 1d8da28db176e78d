#pragma once
// A real exFAT disk for one test, as memory cards of 64 GB and more and many external drives are formatted: an
// image file made with mkfs.exfat, on a loop device of its own, mounted by the FUSE driver exfat-fuse, which has
// no second links, no rename that never replaces, no exchange of two names and no O_TMPFILE, and gives every
// file a new inode number at each mount. Needs root, /dev/fuse, a free loop device and both programs (install-
// deps adds them); elsewhere skipReason() says what is missing, and the case is skipped with it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace oktest {

class ExfatDisk {
  public:
    // The image and the mount point go into `workFolder` (a test's temporary folder).
    explicit ExfatDisk(const QString& workFolder, const char* size = "64M")
        : image_(workFolder + QStringLiteral("/exfat.img")), mountPoint_(workFolder + QStringLiteral("/exfat")) {
        if (::geteuid() != 0) {
            reason_ = "mounting an exFAT disk needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "no /dev/fuse: FUSE cannot mount here";
            return;
        }
        const QStringList system = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                                    QStringLiteral("/bin")};
        mkfs_ = QStandardPaths::findExecutable(QStringLiteral("mkfs.exfat"), system);
        fuse_ = QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse"), system);
        losetup_ = QStandardPaths::findExecutable(QStringLiteral("losetup"), system);
        if (mkfs_.isEmpty() || fuse_.isEmpty() || losetup_.isEmpty()) {
            reason_ = "mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse) or losetup is not installed";
            return;
        }
        if (!QDir().mkpath(mountPoint_) || !run(QStringLiteral("truncate"), {QStringLiteral("-s"),
                                                                              QString::fromLatin1(size), image_}) ||
            !run(mkfs_, {image_})) {
            reason_ = "the exFAT image cannot be made: " + output_;
            return;
        }
        if (!run(losetup_, {QStringLiteral("-f"), QStringLiteral("--show"), image_})) {
            reason_ = "no loop device for the image: " + output_;
            return;
        }
        loop_ = QString::fromLocal8Bit(output_.c_str()).trimmed();
        if (!mount()) {
            reason_ = "exfat-fuse could not mount the image: " + output_;
            return;
        }
        // The test log names the real disks its tests mounted.
        std::printf("[  exFAT   ] an image of %s on a loop device, mounted by exfat-fuse at %s\n", size,
                    qPrintable(mountPoint_));
        std::fflush(stdout);
    }
    ~ExfatDisk() {
        if (!unmount())
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH); // something still held it open
        if (!loop_.isEmpty())
            run(losetup_, {QStringLiteral("-d"), loop_});
        QFile::remove(image_);
    }
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skipReason() const { return reason_; }
    // The mount point: the disk's top folder.
    const QString& path() const { return mountPoint_; }
    // Plugged out and in again: unmounted (nothing of the test may hold a file or folder of it open) and
    // mounted anew.
    bool remount() { return unmount() && mount(); }
    // Pulled out while in use: its driver ends at once, as it does when the card is gone, and every call on the
    // card fails from then on (ENOTCONN), on files and folders held open too. True once the driver has ended.
    bool pull() {
        const pid_t driver = driverPid();
        const int done = driver > 0 ? int(::syscall(SYS_pidfd_open, driver, 0)) : -1;
        if (done < 0 || ::kill(driver, SIGKILL) != 0)
            return false;
        pollfd ended{done, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, 30000) == 1;
        ::close(done);
        return gone;
    }
    // Put in again after pull(): the dead mount is taken away (what still holds a file of it keeps a dead
    // descriptor) and the card mounted anew.
    bool plugIn() {
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        mounted_ = false;
        return mount();
    }
    // Mounted at `mountPoint` from now on (made when missing): the card taken out of one reader and put into another,
    // or mounted by another user; a dead mount left by pull() is taken away first.
    bool moveTo(const QString& mountPoint) {
        if (!unmount())
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        mounted_ = false;
        mountPoint_ = mountPoint;
        return QDir().mkpath(mountPoint_) && mount();
    }
    // The kernel drops its caches (as memory pressure does while a large project goes to a slow card): every entry
    // of the card that nothing holds open takes a new number. False where the system does not let a test do so.
    static bool dropCaches() {
        ::sync();
        QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
        return drop.open(QIODevice::WriteOnly) && drop.write("2\n") == 2;
    }
    // The id the system gives the card's mount as it is now (-1: not known).
    int mountId() const {
        const int fd = ::open(QFile::encodeName(mountPoint_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int id = fd >= 0 ? mountOf(fd) : -1;
        if (fd >= 0)
            ::close(fd);
        return id;
    }
    // How many descriptors this process holds open on the mount `id`.
    static int descriptorsOn(int id) {
        int count = 0;
        for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            count += mountOf(entry.toInt()) == id;
        return count;
    }

  private:
    // The mount a descriptor of this process is open on (-1: not known).
    static int mountOf(int fd) {
        QFile info(QStringLiteral("/proc/self/fdinfo/") + QString::number(fd));
        if (!info.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("mnt_id:"))
                return line.mid(7).trimmed().toInt();
        return -1;
    }
    bool run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool done = process.waitForFinished(30000);
        output_ = process.readAll().toStdString();
        return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // The driver serving this card's mount point (it leaves the process that started it).
    pid_t driverPid() const {
        const QByteArray wanted = QFile::encodeName(mountPoint_);
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
            if (!number || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> arguments = cmdline.readAll().split('\0');
            if (arguments.contains(QFile::encodeName(loop_)) && arguments.contains(wanted))
                return pid;
        }
        return -1;
    }
    bool mount() {
        mounted_ = run(fuse_, {loop_, mountPoint_});
        return mounted_;
    }
    bool unmount() {
        if (!mounted_)
            return true;
        mounted_ = ::umount(QFile::encodeName(mountPoint_).constData()) != 0;
        return !mounted_;
    }

    QString image_, mountPoint_, loop_, mkfs_, fuse_, losetup_;
    std::string reason_, output_;
    bool mounted_ = false;
};

} // namespace oktest
