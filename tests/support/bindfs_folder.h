#pragma once
// A group folder reached through FUSE that keeps owners, as a team's folder on a server reached through sshfs, or a
// disk mounted with bindfs or ntfs-3g with permissions is: bindfs shows a folder of the test's at another path, with
// the owners, modes and permission rules of the disk below (another member may rename the user's entries there, not
// remove what is in his folders), but as a FUSE driver, of which no call tells whether its numbers last, and without
// rename flags. Needs root, /dev/fuse and bindfs (install-deps adds it); elsewhere skipReason() says what is missing,
// and the case is skipped with it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace oktest {

class BindfsFolder {
  public:
    // Shows `source` at `mountPoint` (made when missing), for every user (each one's permissions apply).
    BindfsFolder(const QString& source, const QString& mountPoint) : mountPoint_(mountPoint) {
        if (::geteuid() != 0) {
            reason_ = "mounting a folder through bindfs for every user needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "no /dev/fuse: FUSE cannot mount here";
            return;
        }
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (bindfs.isEmpty()) {
            reason_ = "bindfs is not installed";
            return;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // bindfs ends once the mount stands, its driver going on in the background.
        process.start(bindfs, {QStringLiteral("-o"), QStringLiteral("allow_other"), source, mountPoint_});
        const bool done = QDir().mkpath(mountPoint_) && process.waitForFinished(30000) &&
                          process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!done) {
            reason_ = "bindfs could not mount the folder: " + process.readAll().toStdString();
            return;
        }
        mounted_ = true;
        std::printf("[  bindfs  ] a group folder through FUSE at %s\n", QFile::encodeName(mountPoint_).constData());
    }
    ~BindfsFolder() {
        if (mounted_ && ::umount(QFile::encodeName(mountPoint_).constData()) != 0)
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH); // something still held it open
    }
    BindfsFolder(const BindfsFolder&) = delete;
    BindfsFolder& operator=(const BindfsFolder&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& skipReason() const { return reason_; }
    const QString& path() const { return mountPoint_; }

  private:
    QString mountPoint_;
    std::string reason_;
    bool mounted_ = false;
};

} // namespace oktest
