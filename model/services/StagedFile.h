// A file that replaces another only once it is complete.
//
// The bytes go to a new file of its own beside the target: a fresh hidden name in the target's folder,
// created exclusively (never through a name or a link that is already there), with the mode of the user's
// own file it will replace (and its group, where the process may) or, for a new file or one of another
// user, 0666 less the umask. The target's folder is held open from the start (FolderHandle): the new file is
// made, given its mode and renamed relative to that folder, never by its path again. commit() syncs it and
// renames it over the target only while the hidden name still is the file it made (the same device and
// inode: in a folder others may write, someone could have put his own file or a link there, which would
// then take the target's name); a link at the target is replaced, never written through. Whatever is not
// committed is removed again, only while the hidden name is still the file's own. The new file stays open from its
// creation until it is committed or removed: a disk that numbers its entries as it loads them (exFAT, FAT) then keeps
// its number, by which the hidden name is told to still be it.
#pragma once

#include "model/services/FolderHandle.h"

#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

// The mode bits a new file gets from open(…, 0666): 0666 less the umask, read without changing it.
unsigned newFileMode();
// The mode bits a new folder gets from mkdir(…, 0777): 0777 less the umask.
unsigned newFolderMode();

// The temporary name beside `fileName` for a file system whose names hold at most `limit` bytes: "." + the
// name + ".XXXXXX", the name shortened (on a character boundary) when the whole would not fit.
QString temporaryNamePattern(const QString& fileName, int limit = 255);

// The mode and group a new file takes over from the user's own regular file at `target`; a new file's mode
// (newFileMode()) when there is none, or when it belongs to another user (whose permissions are his, not the
// user's: a file of his open to everyone would make the user's new file open to everyone).
struct StagedAttributes {
    StagedAttributes() = default; // no attributes yet: mode 0
    explicit StagedAttributes(const QString& target);
    // The same for the name `fileName` in the folder open as `folderFd` (never through a link there).
    StagedAttributes(int folderFd, const QString& fileName);
    // Gives the open file these attributes (the owner where the process may).
    void applyTo(int fd) const;
    unsigned mode = 0;
    bool keepOwner = false;
    unsigned uid = 0, gid = 0;
};

// Creates the new file for `target` under a fresh name in its folder (O_CREAT | O_EXCL | O_NOFOLLOW), with
// the attributes of the file at `target`. Returns the open descriptor (read and write) and the name in
// `stagingPath`; -1 when no file could be created.
int createStagingFile(const QString& target, QString* stagingPath);
// The same in the folder open as `folderFd`, for the name `fileName` there; the new name (without folder)
// in `stagingName`. Nothing outside that folder is touched, whatever happens to its path meanwhile.
int createStagingFileAt(int folderFd, const QString& fileName, QString* stagingName);

class StagedFile {
  public:
    // `target`'s folder is opened once (a link the user chose as the folder is followed under the link rule).
    explicit StagedFile(const QString& target);
    // The name `fileName` in the folder `folder` holds open (the file keeps its own handle of it).
    StagedFile(const FolderHandle& folder, const QString& fileName);
    ~StagedFile(); // removes the new file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The new file is made and takes bytes (until finish()).
    bool isOpen() const { return fd_ >= 0 && !finished_; }
    const QString& target() const { return target_; }
    const QString& stagingPath() const { return stagingPath_; }
    // The folder held open and the new file's name in it.
    const FolderHandle& folder() const { return folder_; }
    const QString& stagingName() const { return stagingName_; }
    // Why the file could not be made, written or put in place (the system's text), empty otherwise.
    const QString& problem() const { return problem_; }
    // The system's error number behind problem() (0 when none is known).
    int error() const { return error_; }
    // Bytes written so far.
    qint64 pos() const { return written_; }

    // Writes every byte or marks the file failed.
    bool write(const char* data, qint64 length);
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

    // Syncs the new file; true only when every byte reached the disk. The file stays staged (and held open).
    bool finish();
    // finish(), then renames the new file over the target while its hidden name still is the file made.
    // True only when the target is replaced.
    bool commit();
    // finish(), then lets go of the new file (gives it its attributes and closes it), for a caller that renames it
    // itself on a disk that renames no file still open (smbnetfs: EBUSY). True when every byte reached the disk.
    bool letGo();
    // The new file was renamed to the hidden name `stagingName` in its folder (by its caller, never over anything):
    // commit() and the removal of what is not committed take it from there. False, and nothing changes, when that
    // name is not the file made.
    bool movedTo(const QString& stagingName);

  private:
    void begin();
    bool failWith(int error);
    // Whether the hidden name still is the file this object made (any regular file after a rewrite).
    bool stillOwnFile() const;

    FolderHandle folder_;
    QString fileName_;
    StagedAttributes attributes_;
    QString target_;
    QString stagingPath_;
    QString stagingName_;
    QString problem_;
    int error_ = 0;
    int fd_ = -1;
    struct stat made_ {}; // the new file as created: its device and inode tell it from anything put there later
    qint64 written_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    bool committed_ = false;
};

// Whether a rename can put a file in place of `target`: nothing there, or anything but a folder.
bool replaceableTarget(const QString& target);
// The same for the name `fileName` in the folder `folder` holds.
bool replaceableTarget(const FolderHandle& folder, const QString& fileName);
