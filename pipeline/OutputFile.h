// A file written so that a failure never costs the user the file that was there before.
//
// The bytes go to a hidden temporary file beside the target (created exclusively, with the mode the new file
// will have), through one open descriptor whose every write is checked; commit() writes out what the stream still
// holds, syncs the bytes to the disk, and only then renames the temporary file over the target. Any short write, a
// failed sync or close, or a failed rename leaves the target as it was and removes the temporary file.
//
// The stream never reads back from the disk what it holds: some disks refuse a write on a descriptor that was read
// (an SMB share opened through the desktop, GVfs, answers EOPNOTSUPP), and others take a file's bytes only in the
// order of the file (a cloud drive mounted by rclone without its cache refuses a write anywhere but at the end of
// what it has, ESPIPE, and every read). Every byte written passes through pages of kPageBytes at their place in the
// file, held in memory; a page let go is written to the disk at its place with a positioned write (pwrite, no seek
// and no read of the descriptor), a write where no page can be held any more goes to the disk the same way, and a
// seek only moves the stream's position. How long a page is held follows the course of the codec (Course):
//   - FrontToBack, for a codec that never goes back (JPEG, PNG, HDR, PFM): a page goes to the disk as soon as it and
//     every byte before it are written, so the file reaches the disk strictly in its order, one page held at a time.
//     A byte skipped to be written later (JPEG 2000 leaves its codestream's box header for the end) holds every page
//     from its own on until it is written; a byte never written is a zero, written in its place at commit().
//   - GoesBack, for a codec that reads back and rewrites what it wrote (TIFF's writer reads its header and its
//     directory again, EXR's rewrites its table of lines at the file's head): the first page (the header every
//     format begins with) is held until commit(), and of the others the kRecentPages used last (a codec's directory
//     at the file's end); at most 1 + kRecentPages pages (5 MiB) whatever the size of the file, so a larger file
//     reaches the disk out of order, which a disk that takes files only in order refuses (ESPIPE).
// A read takes the bytes from the pages, and those of the file's length that nothing was ever written to as zeros;
// only what a page held and let go is read from the disk, and a disk that refuses writes after a read then fails the
// file with that reason. A file given up (not committed) is removed; a FUSE driver that uploads a file at its close
// (rclone without its cache) uploads a file never written only after close() returned, and so brings it back after
// its name was removed: such a file gets one byte before it is closed, which makes close() finish the upload.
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
#include <memory>
#include <utility>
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

// What the disk answers to the writes of an output file, for tests: the error number of a write on a descriptor that
// has been read (GVfs, whose handle of an open file either reads or writes, answers EOPNOTSUPP), and of a write
// anywhere but at the end of what the descriptor wrote before (rclone without its cache answers ESPIPE); 0: the
// system's own answer.
struct OutputFileAnswers {
    int writeAfterRead = 0;
    int writeOutOfOrder = 0;
};

class OutputFile {
  public:
    // The size of a page of the stream, and how many pages besides the first it holds going back (the ones used last).
    static constexpr std::size_t kPageBytes = std::size_t(1) << 20;
    static constexpr int kRecentPages = 4;

    // How the codec writing the file goes through it (see above): it never goes back, or it reads back and rewrites.
    enum class Course { FrontToBack, GoesBack };

    explicit OutputFile(const QString& target, Course course = Course::FrontToBack);
    // A name in a folder held open is replaced as a name; a folder at that name makes no file.
    explicit OutputFile(const OutputTarget& target, Course course = Course::FrontToBack);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Tests only: the answers the descriptors of every output file give from now on (the default: the system's own).
    static void answerAs(const OutputFileAnswers& answers);

    // False when the temporary file could not be created (missing folder, no permission, a name too long).
    bool isOpen() const { return fd_ >= 0; }
    // Why the file could not be made, written or put in place (the system's text for the failed step, or the
    // folder handle's reason); empty while nothing failed, or when a caller's own step failed (fail()).
    const QString& problem() const { return problem_; }
    // The system's error number behind problem() (0 when none is known).
    int error() const { return error_; }
    // The path that commit() replaces: the target, or the file a followed link at a target path points to.
    const QString& finalPath() const { return finalPath_; }
    // The temporary file's name in the folder the file is made in.
    const QString& tempPath() const { return tempPath_; }

    // Checked writes at the current position; a write the disk refuses marks the file as failed (errno then holds
    // the disk's answer).
    bool write(const void* data, std::size_t bytes);
    // Reads what was written at the current position (see above: from the disk only what no page holds any more).
    std::size_t read(void* data, std::size_t bytes);
    // Moves the position (SEEK_SET, SEEK_CUR or SEEK_END of what was written); false, with EINVAL, before the start.
    bool seek(int64_t offset, int whence);
    int64_t tell();
    // The file's length: the end of the furthest byte written.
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

    // Write out the pages, sync, close, rename. True only when every byte reached the disk and the target is replaced
    // (with a batch: handed to it).
    bool commit();

  private:
    static unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static unsigned DLL_CALLCONV writeProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin);
    static long DLL_CALLCONV tellProc(fi_handle handle);
    // A page of the stream: the file's bytes from index * kPageBytes, of which the first `filled` were written (or
    // lie before a byte that was: zeros there).
    struct Page {
        int64_t index = -1;
        std::size_t filled = 0;
        uint64_t lastUse = 0;
        std::unique_ptr<char[]> bytes;
    };
    bool rawWrite(const void* data, std::size_t bytes);
    bool resolve(const QString& target);
    bool failWith(int error);
    // The page holding `index`, made when none does and the page was never let go (going back: another one let go for
    // it); null where the bytes are on the disk already or a page let go cannot be written.
    Page* pageFor(int64_t index, bool make);
    bool letGo(Page& page);
    // Front to back: the bytes [from, to) written, the gaps before them noted; the pages every byte of which and of
    // the file before them is written go to the disk.
    void noteWritten(int64_t from, int64_t to);
    bool writeOutWhole();
    bool onDisk(int64_t index) const { return std::size_t(index) < onDisk_.size() && onDisk_[std::size_t(index)]; }
    // The descriptor's own reads and writes, at a place (as the disk answers them: answerAs).
    bool writeAt(const char* data, std::size_t bytes, int64_t at);
    std::size_t readAt(char* data, std::size_t bytes, int64_t at);

    void open(int fd);
    // Closes a file given up (see above: written to once, so that its close finishes with it).
    void giveUp();

    int fd_ = -1;
    int error_ = 0;
    int64_t position_ = 0;
    int64_t length_ = 0;
    uint64_t uses_ = 0;
    Course course_ = Course::FrontToBack;
    std::vector<Page> pages_;  // going back: the first page and the ones used last; front to back: in the file's order
    std::vector<bool> onDisk_; // by index: the pages let go to the disk
    std::vector<std::pair<int64_t, int64_t>> gaps_; // front to back: the ranges before length_ never written, in order
    std::vector<std::unique_ptr<char[]>> spare_;    // front to back: the memory of pages written out, for the next
    bool readFromDisk_ = false;
    int64_t writtenEnd_ = 0;   // the end of the descriptor's last write
    bool wroteToDisk_ = false; // a write of the descriptor was taken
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
