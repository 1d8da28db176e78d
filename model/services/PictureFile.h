// A picture file, opened once and read only through that one descriptor.
//
// Every road that reads a picture the user or a file names (the load threads, the metadata read, a save's
// master file, the batch's scan) opens it here: its folder is held by descriptor (FolderHandle, a link at the
// folder's name under the link rule), the picture itself is opened in it once without waiting on a pipe or a
// device and kept only when the open descriptor is a regular file. The type detection, the header and size
// checks, the decode, the metadata and a RAW file's embedded preview then all read that descriptor; the
// name is never opened again, so a picture swapped for a pipe or a link meanwhile changes nothing.
//
// A link at the picture's name is followed only under the folder handle's link rule (the link belongs to the
// user, or to the owner of a folder nobody else may write), link by link, each judged on the link itself
// (opened with O_PATH, never by its name a second time).
#pragma once

#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <QString>
#include <QtGlobal>

class PictureFile {
  public:
    PictureFile() = default;
    ~PictureFile();
    PictureFile(PictureFile&& other) noexcept;
    PictureFile& operator=(PictureFile&& other) noexcept;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Opens the picture at `path`. Not open when the name is missing, is no regular file (a pipe, a device, a
    // folder), is a link the rule does not follow, or cannot be opened; the reason in errno (ENOENT missing,
    // EINVAL no regular file, EPERM another user's link, ENOTDIR no folder on the way, EACCES a folder that
    // may not be entered or a file that may not be read), its text in the user's language in `problem`
    // (refusal) and the cause in `cause`.
    static PictureFile open(const QString& path, QString* problem = nullptr, int* cause = nullptr);

    // The cause a refused open gives beside the errno values: the file is there, but may not be read.
    static constexpr int kFileNotReadable = -1;
    // The text, in the user's language, of the cause a refused open gave (an errno value or
    // kFileNotReadable): the file does not exist, is no regular file, is another user's link, its folder is
    // missing or cannot be read, it may not be read; for any other the system's text.
    static QString refusal(int cause);
    // The text, in the user's language, of a load its decoder did not answer: the picture stopped the decoder,
    // reading it took too long, the decoder could not be started. Empty for any other load (a cancelled one
    // too: nobody waits for its answer).
    static QString decoderRefusal(const MP_LoadReport& report);
    // The text, in the user's language, of a load refused because its picture is larger than the largest the
    // program opens (MP_LoadPastLargest), naming the picture's size and the largest. Empty for any other load
    // (one refused as too large for want of memory too).
    static QString sizeRefusal(const MP_LoadReport& report);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const QString& path() const { return path_; }
    // The size as the open descriptor's status gave it.
    qint64 size() const { return size_; }

    // The picture's format from its content, else from the ending of its name (`byContent` false then);
    // FIF_UNKNOWN when not open.
    FREE_IMAGE_FORMAT format(bool* byContent = nullptr) const;
    // Reads the picture (MP_LoadBitmapFromFile) from the open descriptor; null when not open.
    FIBITMAP* load(FREE_IMAGE_FORMAT fif, int flags, MP_LoadReport* report = nullptr) const;

  private:
    static PictureFile openFile(const QString& path, int* error);
    void close();

    int fd_ = -1;
    qint64 size_ = 0;
    QString path_;
    QByteArray name_; // the path in the file system's encoding, for the console lines
};
