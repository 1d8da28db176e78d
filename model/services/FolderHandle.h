// A folder held open by descriptor, and everything done in it.
//
// The folder is opened once, without following a link at its name, and its owner and mode are read from
// the open descriptor. Every file and sub-folder is then created, read, renamed and removed relative to that
// descriptor: a name is never checked and then used again by its path, so a folder renamed away or a link
// put in its place meanwhile changes nothing the handle does.
//
// Files are created exclusively and never through a link (O_CREAT | O_EXCL | O_NOFOLLOW), read only when
// they are regular files within a size the caller gives (O_NOFOLLOW | O_NONBLOCK: a pipe never blocks),
// and folders are entered and removed without following links.
//
// The link rule: a link at a target name is followed only where the kernel's own rule for sticky folders
// would follow it, whatever the system's setting: the link belongs to the user, or to the owner of a folder
// nobody else may write. Any other link is a name like any other, replaced, never written through.
//
// A folder the user may enter but not list (search permission without read permission, as 0711) is held
// by its place alone (O_PATH): everything by name in it works as on any folder, since the system checks the
// same search permission there as on a path through it; only listing its names (entries, removeTree of a
// folder) and writing it to the disk (sync) cannot, and are refused.
//
// A file system may lack a call the handle's writes would rather take (exFAT and FAT have no second links,
// FUSE drivers no no-replace rename, most file systems off Linux no exchange): renameTo() then takes a road that
// needs it not, and the callers of exchange() and of links have one of their own. Tests make the calls answer as
// such a file system does (FileSystemAnswers).
//
// A disk may keep no owners: an exFAT or FAT card mounted by root without a uid of the user's, a share that maps
// every file to one user. Every entry there shows one owner that is not the user's, files he makes included, and
// nothing tells one user's entries from another's. A handle finds this out (keepsOwners) only when an entry shows
// another owner than the user, by a file it makes and removes again; where the disk keeps none, the user's own
// (usersOwn, ownedByUser) is what shows the owner the disk gives every entry.
//
// Every failure leaves its reason in errno, and the system's text for it (or the handle's own, translated
// text) in the `problem` a caller passes: ENOTDIR no plain folder (a link included), EINVAL no regular file,
// EPERM another user's, EFBIG larger than the caller's bound, EACCES a folder that cannot be entered or
// listed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

// What the file system answers to the calls whose absence a writer takes a road around, for tests: the error
// number each such call gives (0: the system's own answer), a salt mixed into every inode number read, as a
// disk without lasting inode numbers gives new ones when it is mounted again, and the one owner every entry shows
// on a disk that keeps no owners.
struct FileSystemAnswers {
    int link = 0;      // linkat (exFAT and FAT: EPERM)
    int noReplace = 0; // renameat2 RENAME_NOREPLACE onto a free name (FUSE: EINVAL); a taken name is EEXIST, as the
                       // kernel checks it before the file system is asked
    int exchange = 0;  // renameat2 RENAME_EXCHANGE of two names that exist (EINVAL)
    int tmpFile = 0;   // openat O_TMPFILE (EOPNOTSUPP)
    quint64 inodeSalt = 0;
    // Every entry's owner as its status reads, with every permission bit set for everyone, as an exFAT or FAT card
    // mounted by another user with umask 0 shows them (-1: the system's own answer).
    long long owner = -1;
    // A second name of a file (linkat) shows under a number of its own, each name with one link, as sshfs numbers its
    // entries by path; a rename takes the number along.
    bool linksApart = false;
    // Opens for reading of an entry of this name, in any folder, fail with `refusedError` the next `refusedTimes`
    // times, as a disk that answers reads with errors does (a share's first look-ups after it was mounted again: EIO; a
    // mark no one may read: EACCES).
    char refusedName[64] = {};
    int refusedError = 0;
    int refusedTimes = 0;
    // fchmod of a file or a folder (chmodFd): an SMB share opened through the desktop (GVfs) keeps no modes
    // and answers EOPNOTSUPP.
    int mode = 0;
    // A rename gives the entry a new number, which every look-up by name and every descriptor opened from then on
    // show, while a descriptor opened before keeps the number it had (rclone numbers entries by their paths).
    bool renumbersAtRename = false;
    // A rename of a file this process holds open is refused with EBUSY (an SMB share mounted with smbnetfs).
    bool busyWhileOpen = false;
};

// A file held open by descriptor (closed with the object). While it is held, a disk that numbers its entries as it
// loads them (exFAT and FAT, through the kernel or FUSE: an entry the kernel dropped from its caches gets a new number
// at its next look-up) keeps the number the file shows, so that its status read before stays true of it under every
// name it has.
class HeldFile {
  public:
    HeldFile() = default;
    explicit HeldFile(int fd) : fd_(fd) {}
    ~HeldFile() { reset(); }
    HeldFile(HeldFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Holds a descriptor of its own of the open file `fd` (nothing when that cannot be had).
    static HeldFile of(int fd);
    void reset();

  private:
    int fd_ = -1;
};

class FolderHandle {
  public:
    // How a link at the folder's own name is met by open().
    enum class LastLink {
        Refuse,         // a link is refused: the folder is opened only when the name itself is a folder
        FollowAsKernel, // followed under the link rule of the folder that holds it (a folder the user chose)
    };

    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder at `path` (O_RDONLY | O_DIRECTORY | O_NOFOLLOW; O_PATH when it may be entered but
    // not read). Invalid with the reason in `problem` when the name is no folder, a link (unless `lastLink`
    // allows it) or cannot be opened.
    static FolderHandle open(const QString& path, QString* problem = nullptr,
                             LastLink lastLink = LastLink::Refuse);
    // Takes over the open folder descriptor `fd` (closed by the handle from now on); invalid when it is
    // no folder.
    static FolderHandle adopt(int fd, const QString& path, QString* problem = nullptr);
    // A second handle of the same open folder (its own descriptor).
    FolderHandle duplicate() const;

    // The system calls of the writers in folders, as the file system answers them (FileSystemAnswers): -1 with
    // errno on failure. statFd and statAtFd (which never follows a link) give the inode numbers every comparison
    // of the program's writers uses.
    static int linkAt(int fromFd, const char* from, int toFd, const char* to);
    static int renameAt(int fromFd, const char* from, int toFd, const char* to, unsigned flags);
    static int openAt(int fd, const char* name, int flags, mode_t mode = 0);
    static int statFd(int fd, struct stat* st);
    static int statAtFd(int fd, const char* name, struct stat* st);
    // fchmod of the open file or folder `fd`. A disk that keeps no modes answers EOPNOTSUPP (lacksCall()): a
    // mode it cannot keep fails nothing the caller does.
    static int chmodFd(int fd, mode_t mode);
    // Tests only: the answers every call above gives from now on (the default: the system's own); a new salt
    // renumbers every entry, as a disk mounted anew does.
    static void answerAs(const FileSystemAnswers& answers);
    // Tests only: the kernel dropping its caches of a disk that numbers its entries as it loads them (exFAT, FAT,
    // FUSE): every entry this process does not hold open takes the numbers of `salt` from now on, while what it
    // holds open keeps the numbers it shows (until a later drop finds it closed).
    static void renumberUnheld(quint64 salt);

    // Opens the folder `name` relative to the folder open as `at` (AT_FDCWD: the working folder) for
    // reading, else, where only search permission allows it, by its place (O_PATH); a link at the last name
    // is followed only with `followLast`. The descriptor, or -1 with errno.
    static int openFolderAt(int at, const char* name, bool followLast);

    bool isValid() const { return fd_ >= 0; }
    // The folder could be opened for reading: its names can be listed. False for one held by its place.
    bool listable() const { return fd_ >= 0 && readable_; }
    int fd() const { return fd_; }
    const QString& path() const { return path_; }
    // The path messages use for `name` in this folder.
    QString pathOf(const QString& name) const;

    // As read from the open descriptor when the handle was made.
    uid_t owner() const { return stat_.st_uid; }
    gid_t group() const { return stat_.st_gid; }
    unsigned mode() const { return stat_.st_mode & 07777; }
    dev_t device() const { return stat_.st_dev; }
    ino_t inode() const { return stat_.st_ino; }
    // The folder is the user's own (usersOwn of its status as the handle read it).
    bool ownedByUser() const;
    // Whether an entry of this folder (or the folder itself), as its status reads, is the user's own: it shows his
    // uid, or, on a disk that keeps no owners, the owner that disk shows for every entry.
    bool usersOwn(const struct stat& st) const;
    // Whether the disk of this folder keeps owners: false where a file the user makes in it shows another owner.
    // Asked of the disk once per handle (handles of the same disk made from it take the answer over); a folder the
    // user may not write keeps its owners as far as anyone can tell.
    bool keepsOwners() const;
    // Someone but its owner may add or remove names: the group or other write bit, on a disk that keeps owners (one
    // that keeps none shows every bit on every entry, and no check there tells one user from another).
    bool othersMayWrite() const { return (stat_.st_mode & (S_IWGRP | S_IWOTH)) != 0 && keepsOwners(); }
    bool sticky() const { return (stat_.st_mode & S_ISVTX) != 0; }

    // The folder `name` in this one (never through a link).
    FolderHandle subFolder(const QString& name, QString* problem = nullptr) const;
    // Makes the folder `name` (mkdirat with `mode`, less the umask) and opens what was made: invalid
    // unless it is a plain folder of the user's (ownedByUser; errno then is EPERM). A name already there is refused
    // (errno then is EEXIST, as mkdirat left it).
    FolderHandle makeSubFolder(const QString& name, unsigned mode, QString* problem = nullptr) const;

    // Creates the new file `name` (O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW) with `mode` less the umask;
    // the open descriptor, or -1 (a name already there, a link included, is refused).
    int createFile(const QString& name, unsigned mode, QString* problem = nullptr) const;
    // Opens the regular file `name` for reading (never through a link, never blocking on a pipe or a
    // device) when it holds at most `maxSize` bytes (negative: any size); its status in `st`. The
    // descriptor reads blocking from then on; -1 when refused.
    int openForRead(const QString& name, qint64 maxSize, QString* problem = nullptr,
                    struct stat* st = nullptr) const;
    // Reads the whole regular file `name` of at most `maxSize` bytes into `out`.
    bool readFile(const QString& name, qint64 maxSize, QByteArray* out, QString* problem = nullptr) const;
    // Reads the regular file open as `fd` (blocking, `size` bytes by its status) to its end into `out`, at most
    // `maxSize` bytes (negative: any size; a file grown beyond it is refused); closes `fd` in any case.
    static bool readOpened(int fd, qint64 size, qint64 maxSize, QByteArray* out, QString* problem = nullptr);

    // Renames `from` in this folder to `toName` in `to` (renameat). With `replace` false, nothing already
    // at `toName` is replaced (renameat2 RENAME_NOREPLACE): the rename fails with EEXIST. On a file system
    // without that rename a file takes a second name that cannot replace anything and loses the first, where it
    // has links and keeps its numbers (keepsNumbers: a second name keeps the file's number there, by which the
    // caller still knows it); else the name is looked at and, while free, renamed to (a rename takes the number
    // along, also on FUSE drivers that number each name of a file on its own): what appears there in the moment
    // between is replaced, which such a file system cannot refuse (a folder only an empty folder).
    bool renameTo(const QString& from, const FolderHandle& to, const QString& toName, QString* problem = nullptr,
                  bool replace = true) const;
    // Swaps the entries `a` here and `b` in `to` in one step (renameat2 RENAME_EXCHANGE); both must exist. A file
    // system without the exchange fails it with EINVAL (or ENOSYS, EOPNOTSUPP: lacksCall()).
    bool exchange(const QString& a, const FolderHandle& to, const QString& b, QString* problem = nullptr) const;
    // Removes the entry `name` (a link itself, never what it names); false for a folder.
    bool remove(const QString& name, QString* problem = nullptr) const;
    // Removes the empty folder `name` (never through a link).
    bool removeFolder(const QString& name, QString* problem = nullptr) const;
    // Removes `name` and, when it is a folder, everything in it: folders are entered only by descriptor
    // without following links, links are removed as names. True when `name` is gone.
    bool removeTree(const QString& name, QString* problem = nullptr) const;
    // The names in the folder ("." and ".." left out), read through the descriptor.
    QStringList entries(QString* problem = nullptr) const;

    // The status of the entry `name` itself (a link is not followed).
    bool statAt(const QString& name, struct stat* st) const;
    // Whether `name` still is the entry `expected` describes (the same device and inode).
    bool sameEntry(const QString& name, const struct stat& expected) const;
    // Whether `name` here still is the folder `folder` holds open (a folder of the same device and inode,
    // not a link or another folder put under that name).
    bool holds(const QString& name, const FolderHandle& folder) const;
    // The text of the link `name`; empty when it is no link.
    QString linkText(const QString& name) const;
    // The link rule: true when `name` is a link that may be followed (it belongs to the user, or to the
    // owner of this folder while nobody else may write it). False for anything that is no link.
    bool mayFollowLinkAt(const QString& name) const;
    // The same rule for a link and the folder that holds it, both as their status reads now.
    static bool mayFollowLink(const struct stat& link, const struct stat& folder);

    // Whether `error` says the file system lacks the call that gave it (not that the call was refused).
    static bool lacksCall(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

    // Writes the folder's names to the disk (fsync of the folder; false for a folder that is not listable).
    bool sync() const;
    // Whether the disk of the folder held has gone: it answers no more (a card pulled out, its driver ended or its
    // device gone), or the system has taken its mount away meanwhile (as a desktop does, lazily, for a card pulled
    // out). The kernel answers a folder's status from its caches for a while after its disk went; the disk's own
    // figures, which this asks for, only its driver gives. A card cannot be mounted again from its device while
    // anything of its dead mount is held open.
    bool diskGone() const;
    // Whether the number an entry shows (its inode) stays its own for as long as it stands, under every name it has:
    // false where the disk numbers entries as it loads them (exFAT and FAT through the kernel, and FUSE drivers, which
    // give an entry a number of their own unless they pass on the file system's, which no call tells), and where it
    // has no second links (a copy stands in for one there). Such a number tells nothing of an entry once it was let
    // go.
    bool keepsNumbers() const;
    // What lasts of the place of the entry `name` in this folder: the name of the disk it is on and its path on that
    // disk (MountTable.h), which a card put in again, a share mounted anew and a disk mounted elsewhere keep. False
    // where the system does not tell.
    bool placeOnDisk(const QString& name, QString* disk, QString* path) const;

  private:
    FolderHandle(int fd, const QString& path, const struct stat& st);
    // renameAt as the disk answers it, before the tests' renumbering.
    static int renameAtOnDisk(int fromFd, const char* from, int toFd, const char* to, unsigned flags);
    void close();
    // The answer of `from` about its disk's owners, when it has one and this handle is a folder of the same disk.
    void takeOwnersFrom(const FolderHandle& from) const;

    int fd_ = -1;
    bool readable_ = false;
    QString path_;
    struct stat stat_ {};
    // Whether the disk keeps owners: -1 not asked yet, 1 it does, 0 it keeps none and shows `diskOwner_` for all.
    mutable signed char keepsOwners_ = -1;
    mutable uid_t diskOwner_ = 0;
    // Whether the file system's type keeps its numbers (keepsNumbers): -1 not asked yet.
    mutable signed char keepsNumbers_ = -1;
};
