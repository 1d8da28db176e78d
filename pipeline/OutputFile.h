// A file written so that a failure never costs the user the file that was there before.
//
// The bytes go to a hidden temporary file beside the target (created exclusively, with the mode the new file
// will have), through one open handle whose every write is checked; commit() flushes, syncs the bytes to
// the disk, and only then renames the temporary file over the target. Any short write, a failed flush,
// sync or close, or a failed rename leaves the target as it was and removes the temporary file.
//
// Given a path, its folder is opened once (FolderHandle) and everything happens relative to it. A link at
// the name is followed only where the kernel's rule for sticky folders would follow it: the user's own link,
// or the link of the owner of a folder nobody else may write (then the file it names is replaced, the link
// stays, as with any program writing through the user's link). Any other link is replaced as a name, never
// written through, and a dangling one never makes the file it names.
// Given a folder the caller holds open and a name in it (OutputTarget::inFolder), the name itself is
// replaced, never a link's target, and nothing outside that folder is touched even when its path is taken
// over meanwhile; with an OutputBatch the finished file waits under its temporary name until the batch puts
// every file of a set in place. The user's own file that exists keeps its permission bits (and, where the
// process may, its group); a new file, or one in place of another user's, gets 0666 less the umask.
#pragma once

#include "model/services/FolderHandle.h"
#include "model/services/StagedFile.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <vector>

class OutputBatch;

// Where an output file goes: a path (implicitly), or a name in a folder open as a descriptor.
struct OutputTarget {
    OutputTarget(const QString& path) : path(path) {} // NOLINT: a path is the usual target
    // `fileName` in the folder open as `folderFd` (kept open by the caller while the file or its batch
    // lives); `folderPath` names that folder in messages. With `batch`, commit() leaves the finished file to
    // the batch.
    static OutputTarget inFolder(int folderFd, const QString& folderPath, const QString& fileName,
                                 OutputBatch* batch = nullptr);
    // The same for a folder held by a handle (kept by the caller while the file or its batch lives).
    static OutputTarget inFolder(const FolderHandle& folder, const QString& fileName, OutputBatch* batch = nullptr);
    // The same target under another name in the same place.
    OutputTarget renamed(const QString& newPath) const;

    QString path; // the path messages name
    int folderFd = -1;
    QString fileName;
    OutputBatch* batch = nullptr;
};

// Finished files that take their names together, all or none: place() first looks at every name (a folder,
// or in a sticky folder another user's entry that the kernel lets nobody but him replace, keeps the whole
// set out), then puts the files in place in the order they were committed, each swapped with what had its
// name so the old file can be put back; a file that cannot take its name puts every one before it back.
// Whatever was not placed, and the old files once all are placed, is removed when the batch ends.
class OutputBatch {
  public:
    OutputBatch() = default;
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // True when every file took its name; else false with the path of the first that could not in
    // `failedPath` (and its reason in `problem`, in the words of writeProblemText): then no file of the set
    // took its name, the old ones are where they were, and the new ones are removed.
    bool place(QString* failedPath, QString* problem = nullptr);
    int size() const { return static_cast<int>(entries_.size()); }

    // How place() finds `name` in `folder` (held open): 0 when the name is free or what has it may be
    // replaced (`taken` says which); else the error that keeps the whole set out: EISDIR for a folder, EPERM
    // for another user's entry in a sticky folder, the system's error when the name cannot be looked at.
    static int refusalAt(const FolderHandle& folder, const QString& fileName, bool* taken = nullptr);

  private:
    friend class OutputFile;
    struct Entry {
        FolderHandle folder; // its own handle of the folder the file was made in
        QByteArray staged;
        QByteArray name;
        QString path;
        bool holdsStaged = true; // something of the batch's (the new file or the old one) has the staged name
        int placed = 0;          // 0 not placed, 1 swapped with the old entry, 2 under a name that was free,
                                 // 3 over the old entry without a way back (a file system without swaps)
    };
    void add(Entry entry) { entries_.push_back(std::move(entry)); }
    void discard();
    std::vector<Entry> entries_;
};

class OutputFile {
  public:
    explicit OutputFile(const QString& target);
    // A name in a folder held open is replaced as a name; a folder at that name makes no file.
    explicit OutputFile(const OutputTarget& target);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the temporary file could not be created (missing folder, no permission, a name too long).
    bool isOpen() const { return file_ != nullptr; }
    // Why the file could not be made, written or put in place (the system's text for the failed step, or the
    // folder handle's reason); empty while nothing failed, or when a caller's own step failed (fail()).
    const QString& problem() const { return problem_; }
    // The path that commit() replaces: the target, or the file a followed link at a target path points to.
    const QString& finalPath() const { return finalPath_; }
    // The temporary file's name in the folder the file is made in.
    const QString& tempPath() const { return tempPath_; }

    // Checked writes at the current position; a short write marks the file as failed.
    bool write(const void* data, std::size_t bytes);
    std::size_t read(void* data, std::size_t bytes);
    bool seek(int64_t offset, int whence);
    int64_t tell();
    int64_t size();
    // Marks the file failed (for a caller whose own step went wrong).
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

    // Bytes put into the stream once `at` bytes have been written in sequence (for chunks a library
    // cannot write itself); written only when the stream passes that position with plain writes.
    void insertAt(int64_t at, const QByteArray& bytes);

    // A FreeImage handle that writes, reads and seeks through this file.
    FreeImageIO* io() { return &io_; }
    fi_handle handle() { return this; }

    // Flush, sync, close, rename. True only when every byte reached the disk and the target is replaced
    // (with a batch: handed to it).
    bool commit();

  private:
    static unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static unsigned DLL_CALLCONV writeProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin);
    static long DLL_CALLCONV tellProc(fi_handle handle);
    bool rawWrite(const void* data, std::size_t bytes);
    bool resolve(const QString& target);
    bool failWith(int error);

    void open(int fd);

    FILE* file_ = nullptr;
    FolderHandle ownFolder_; // the folder of a path target, opened by this file
    int folderFd_ = -1;      // the folder the file is made in (the caller's, or ownFolder_'s)
    QString fileName_;  // the name in that folder
    OutputBatch* batch_ = nullptr;
    bool failed_ = false;
    bool committed_ = false;
    QString finalPath_;
    QString tempPath_;
    QString problem_;
    FreeImageIO io_{};
    int64_t insertAt_ = -1;
    QByteArray insertion_;
};
