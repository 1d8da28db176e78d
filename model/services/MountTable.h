// The mount an open descriptor lies on, as the system lists it (/proc/self/mountinfo), and what lasts of it: the
// name of the disk behind it, and where on that disk a folder stands. A card put in again, a share mounted anew or a
// disk the system mounts at another place keeps that name and those paths; the numbers the kernel gives the mount
// (its device number, its id) do not last.
#pragma once

#include <QString>

struct MountEntry {
    int id = -1;
    unsigned major = 0, minor = 0; // the device number the system gives the mounted file system
    QString root;                  // the folder of the file system that the mount shows (a bind mount's)
    QString mountPoint;            // where it is mounted
    QString type;                  // the file system's type ("ext4", "fuseblk", "fuse.sshfs", …)
    QString source;                // what was mounted ("/dev/sdb1", "host:/folder", "tmpfs", …)
};

enum class MountListing { Listed, NotListed, Unknown };

// The mount the descriptor `fd` is open on: Listed with its entry, NotListed where the system has taken the mount
// away, Unknown where /proc does not tell.
MountListing FindMount(int fd, MountEntry* entry = nullptr);

// The lasting name of the disk behind the mount: a block device by the file system's UUID where the system
// names it so (/dev/disk/by-uuid), else by the disk image a loop device reads, else by the device's path; a
// share by the type and the place it was mounted from ("fuse.sshfs host:/folder"); a share the desktop opened
// through GVfs by its folder on GVfs's mount (below); anything else by its type, source and device number
// (that of one mount only).
//
// `path` is a path on the mount, as PathOnDisk gives it, and becomes the path on the disk named. GVfs shows
// every share a user opened under one FUSE mount of his login (gvfsd-fuse), whose device number is new at
// every login, each share as a folder of its top named by its server and share
// ("smb-share:server=…,share=…"): a path there is on the disk of that share, named by that folder, at the
// path below it.
QString DiskNameOf(const MountEntry& entry, QString* path);

// Where the folder open as `fd` stands on its disk: the path from the top of the file system, "/" first, as the
// mount `entry` shows it (empty where the system does not tell).
QString PathOnDisk(int fd, const MountEntry& entry);
