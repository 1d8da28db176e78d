#pragma once
// A cloud drive for one test, as rclone mounts one: `rclone serve webdav` serves a folder of the test's own on
// 127.0.0.1 (a port the system gives it), and `rclone mount` mounts that WebDAV remote with the cache mode asked for.
// rclone gives a file or folder a new number when it is renamed and answers `link` with EIO; without its cache (mode
// off, rclone's default) it takes a file only written front to back: a write anywhere but at the end of what it has
// answers ESPIPE, and so does a read of a file being written. Modes writes and full take every usual call.
//
// The remote is named in the environment of rclone's processes only (RCLONE_CONFIG_DAV_*), RCLONE_CONFIG names a file
// of the work folder that nobody writes, and rclone's cache and spool folders lie in the work folder too: nothing of
// the user's rclone configuration is read or touched, and nothing is left outside the work folder. The mount is
// awaited in the system's mount table, the end unmounts it and ends both processes by their ids.
//
// Needs /dev/fuse and rclone (install-deps adds it); elsewhere skipReason() says what is missing, and the case is
// skipped with it. Where both are there and the drive does not mount, problem() says why and the case fails.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace oktest {

class RcloneMount {
  public:
    // rclone's --vfs-cache-mode.
    enum class Cache { Off, Writes, Full };

    // The served folder, the mount point and rclone's own files go into `workFolder` (a test's temporary folder).
    // With its cache, rclone uploads a file `writeBackMs` after its close (negative: rclone's own delay, 5 s); a test
    // that saves many times in a row shortens it, what a save meets meanwhile is the same.
    RcloneMount(const QString& workFolder, Cache cache, int writeBackMs = -1)
        : work_(workFolder), served_(workFolder + QStringLiteral("/served")),
          mountPoint_(workFolder + QStringLiteral("/drive")),
          cache_(cache == Cache::Off      ? QStringLiteral("off")
                 : cache == Cache::Writes ? QStringLiteral("writes")
                                          : QStringLiteral("full")),
          writeBack_(writeBackMs >= 0 ? QStringLiteral("%1ms").arg(writeBackMs) : QString()) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skip_ = "no /dev/fuse: FUSE cannot mount here";
            return;
        }
        rclone_ = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone_.isEmpty()) {
            skip_ = "rclone (rclone) is not installed";
            return;
        }
        fusermount_ = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
        if (fusermount_.isEmpty())
            fusermount_ = QStandardPaths::findExecutable(QStringLiteral("fusermount"));
        for (const QString& folder : {served_, mountPoint_, sub("cache"), sub("tmp")})
            if (!QDir().mkpath(folder)) {
                problem_ = "the folder " + folder.toStdString() + " cannot be made";
                return;
            }
        if (!serve() || !mount())
            return;
        std::printf("[  rclone  ] %s serving %s, mounted with --vfs-cache-mode %s at %s\n", qPrintable(url_),
                    qPrintable(served_), qPrintable(cache_), qPrintable(mountPoint_));
        std::fflush(stdout);
    }
    ~RcloneMount() {
        unmount();
        stop(server_);
    }
    RcloneMount(const RcloneMount&) = delete;
    RcloneMount& operator=(const RcloneMount&) = delete;

    bool mounted() const { return mounted_; }
    // Why the machine cannot have the drive (the case is skipped), and why it did not mount where it can (it fails).
    const std::string& skipReason() const { return skip_; }
    const std::string& problem() const { return problem_; }
    // The mount point, and the folder of this machine the drive shows there (the server's side).
    const QString& path() const { return mountPoint_; }
    const QString& served() const { return served_; }
    // Unmounted (nothing of the test may hold a file or folder of it open) and mounted anew, the server the same.
    bool remount() { return unmount() && mount(); }

  private:
    QString sub(const char* name) const { return work_ + QLatin1Char('/') + QLatin1String(name); }

    // rclone's environment: this process's without any rclone setting of the user's, the remote `dav:` named, the
    // configuration file and the temporary folder in the work folder.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith(QLatin1String("RCLONE_")))
                env.remove(key);
        env.insert(QStringLiteral("RCLONE_CONFIG"), sub("rclone.conf"));
        env.insert(QStringLiteral("TMPDIR"), sub("tmp"));
        if (!url_.isEmpty()) {
            env.insert(QStringLiteral("RCLONE_CONFIG_DAV_TYPE"), QStringLiteral("webdav"));
            env.insert(QStringLiteral("RCLONE_CONFIG_DAV_URL"), url_);
            env.insert(QStringLiteral("RCLONE_CONFIG_DAV_VENDOR"), QStringLiteral("other"));
        }
        return env;
    }
    // Starts rclone with `arguments`, its words going to the log `log` of the work folder.
    void start(QProcess& process, const QStringList& arguments, const char* log) const {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(sub(log));
        process.start(rclone_, arguments);
    }
    std::string logOf(const char* log) const {
        QFile file(sub(log));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
    }

    // The WebDAV server, on a port the system gives it: its address is the one its log says it started on. Looked
    // at until it says so or ends (at most 30 seconds).
    bool serve() {
        start(server_, {QStringLiteral("serve"), QStringLiteral("webdav"), served_, QStringLiteral("--addr"),
                        QStringLiteral("127.0.0.1:0")},
              "serve.log");
        const QRegularExpression started(QStringLiteral("started on (http://127\\.0\\.0\\.1:[0-9]+)/"));
        for (int i = 0; i < 3000 && url_.isEmpty(); ++i) {
            QFile log(sub("serve.log"));
            const QRegularExpressionMatch match = log.open(QIODevice::ReadOnly)
                                                      ? started.match(QString::fromUtf8(log.readAll()))
                                                      : QRegularExpressionMatch();
            if (match.hasMatch())
                url_ = match.captured(1);
            else if (server_.waitForFinished(10) || server_.state() == QProcess::NotRunning)
                break;
        }
        if (url_.isEmpty())
            problem_ = "rclone serve webdav did not start: " + logOf("serve.log");
        return !url_.isEmpty();
    }
    // Whether the mount point is a mount of its own now, by the system's mount table.
    bool isMount() const {
        const QByteArray point = QFile::encodeName(mountPoint_);
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : mounts.readAll().split('\n'))
            if (line.split(' ').value(4) == point)
                return true;
        return false;
    }
    // rclone mount in the foreground, looked at in the mount table until the mount is there or rclone has ended (at
    // most 30 seconds).
    bool mount() {
        QStringList arguments = {QStringLiteral("mount"),          QStringLiteral("dav:"), mountPoint_,
                                 QStringLiteral("--vfs-cache-mode"), cache_,               QStringLiteral("--cache-dir"),
                                 sub("cache")};
        if (!writeBack_.isEmpty())
            arguments << QStringLiteral("--vfs-write-back") << writeBack_;
        start(mounter_, arguments, "mount.log");
        for (int i = 0; i < 3000 && !mounted_; ++i) {
            mounted_ = isMount();
            if (!mounted_ && (mounter_.waitForFinished(10) || mounter_.state() == QProcess::NotRunning))
                break;
        }
        if (!mounted_) {
            problem_ = "rclone mount did not mount the drive: " + logOf("mount.log");
            stop(mounter_);
        }
        return mounted_;
    }
    // The mount goes (root unmounts it himself, a plain user through fusermount), and rclone mount ends with it.
    bool unmount() {
        if (mounted_) {
            const QByteArray point = QFile::encodeName(mountPoint_);
            bool done = ::geteuid() == 0 ? ::umount2(point.constData(), 0) == 0
                                         : QProcess::execute(fusermount_, {QStringLiteral("-u"), mountPoint_}) == 0;
            if (!done)
                done = ::umount2(point.constData(), MNT_DETACH) == 0; // something still holds it
            mounted_ = !done;
        }
        // It ends once the mount has gone (and what it still had to upload is uploaded).
        if (mounter_.state() != QProcess::NotRunning && !mounter_.waitForFinished(30000))
            stop(mounter_);
        return !mounted_;
    }
    // Ends `process` (SIGTERM, and SIGKILL when it has not ended ten seconds later).
    static void stop(QProcess& process) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    QString work_, served_, mountPoint_, cache_, writeBack_;
    QString rclone_, fusermount_, url_;
    QProcess server_, mounter_;
    bool mounted_ = false;
    std::string skip_, problem_;
};

} // namespace oktest
