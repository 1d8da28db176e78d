// A file written so that a failure never costs the user the file that was there before.
//
// The bytes go to a hidden temporary file beside the target (created exclusively, with the mode the new file
// will have), through one open handle whose every write is checked; commit() flushes, syncs the bytes to
// the disk, and only then renames the temporary file over the target. Any short write, a failed flush,
// sync or close, or a failed rename leaves the target as it was and removes the temporary file.
//
// A symbolic link is written through: the file it points to is replaced, the link stays. A file that
// exists keeps its permission bits (and, where the process may, its owner); a new file gets 0666 less the
// process's umask.
#pragma once

#include "model/services/StagedFile.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>

class OutputFile {
  public:
    explicit OutputFile(const QString& target);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the temporary file could not be created (missing folder, no permission, a name too long).
    bool isOpen() const { return file_ != nullptr; }
    // The path that commit() replaces: the target, or the file a symbolic link at the target points to.
    const QString& finalPath() const { return finalPath_; }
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

    // Flush, sync, close, rename. True only when every byte reached the disk and the target is replaced.
    bool commit();

  private:
    static unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static unsigned DLL_CALLCONV writeProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin);
    static long DLL_CALLCONV tellProc(fi_handle handle);
    bool rawWrite(const void* data, std::size_t bytes);

    FILE* file_ = nullptr;
    bool failed_ = false;
    bool committed_ = false;
    QString finalPath_;
    QString tempPath_;
    FreeImageIO io_{};
    int64_t insertAt_ = -1;
    QByteArray insertion_;
};
