// Opening a picture file through FreeImage, without trusting what the library trusts.
//
// Every picture the program reads goes through MP_LoadBitmapFromFile, on the one descriptor the picture was
// opened with (MP_OpenPlainFileAt). The whole road of one picture, the checks below and the library's reads,
// runs in a decoder process of its own (mp_decoder.h): whatever a file does to the library there, a crash, a
// read that never ends or an allocation without bound, ends as a refusal of the load, never as the end of the
// program. Before any pixel is decoded the road
//  - reads the picture's size from its header alone and refuses a picture larger than the engine can hold
//    (`MP_LoadTooLarge`): a few hundred bytes of JPEG or PPM can claim a 30000 x 30000 picture;
//  - checks the header fields of the formats whose reader trusts them (Radiance .hdr, PSD, GIF, JPEG 2000)
//  and
//    refuses a file whose sizes or offsets do not fit (`MP_LoadRefused`); formats whose reader cannot be
//    checked that way are refused outright (MP_LoadFormatAllowed), and so is a JPEG 2000 or WebP file of 4 GB
//    or more (their readers describe the file's length in 32 bits);
//  - in a JPEG, walks every Exif directory (entry count x 12 and every value inside the segment); a segment
//    that does not fit is left out of what the library reads: the picture opens without its Exif data;
//  - in a TIFF, reads the directories the reader decodes (the picture's and its thumbnail's) with libtiff and
//    refuses one whose samples the reader would copy by sizes that disagree (mp_tiff_layout.h), and one whose
//    thumbnail (decoded also when only the header is asked for) or tile is larger than a picture it loads;
//  - in a TIFF, clears the count of a non-empty IPTC entry in what the library reads (the library copies
//    each dataset by the length it declares, past the end of the block) and reads the datasets itself,
//    bounds-checked, into the bitmap's IPTC metadata.
// The library reads the file through a view that leaves out or overwrites those few bytes; the file itself
// is never changed. Checks and library read through one snapshot (mp_snapshot.h): the library decodes the
// bytes the checks read, whatever is written into the file meanwhile; once a part the library reads again
// differs from its first reading, nothing more is handed over, and the load is refused. The library's reads
// are bounded by what the header names: the read without pixels by the room metadata may take, the read
// with pixels by what a picture of its size can take. Memory a load cannot have is refused as too large.
// Signed 16-bit and 32-bit integer pictures are converted to float (which the float import takes); double and
// complex pictures are refused. When the library reports trouble while reading, the load counts as damaged:
// the picture is kept where it decoded.
#pragma once

#include <FreeImage.h>

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <cstdint>
#include <vector>

#include <sys/stat.h>

enum MP_LoadOutcome {
    MP_LoadOk = 0,       // a bitmap came back
    MP_LoadFailed = 1,   // the library could not read the file (missing, unreadable, no picture)
    MP_LoadTooLarge = 2, // the header names a picture larger than the engine can hold, or the memory the
                         // load asked for could not be had
    MP_LoadRefused = 3,  // damaged header, a format that is not opened, or a sample type without import
};

// How the decoder process of a load ended when it gave no whole answer. The outcome is then MP_LoadTooLarge
// for MP_DecoderOutOfMemory, MP_LoadRefused for every other end.
enum MP_DecoderEnd {
    MP_DecoderAnswered = 0,    // it answered whole (or the load ended before one was needed)
    MP_DecoderStopped = 1,     // it ended by a signal, or before its answer was whole: the picture stopped it
    MP_DecoderTimedOut = 2,    // it used up the processor time, or the time, its reading may take
    MP_DecoderOutOfMemory = 3, // it outgrew the memory its reading may take
    MP_DecoderCancelled = 4,   // the load was cancelled (MP_LoadCancel)
    MP_DecoderUnavailable = 5, // the decoder program could not be started
};

struct MP_LoadReport {
    MP_LoadOutcome outcome = MP_LoadFailed;
    bool damaged = false;     // the library reported trouble while reading (the picture may be incomplete)
    bool exifDropped = false; // a JPEG's Exif segment did not fit and was left out
    unsigned width = 0;       // the size the header names (0 when unknown)
    unsigned height = 0;
    const char* reason = ""; // for MP_LoadRefused: a short console text
    bool changed = false;    // refused: someone wrote the file while it was read
    MP_DecoderEnd decoder = MP_DecoderAnswered; // how the decoder process ended a load it did not answer
};

// Whether path (in the file system's encoding) names a regular file, links followed. Only a look at the name:
// a file opened afterwards may be another one. Pictures are opened with MP_OpenPlainFileAt instead.
bool MP_IsPlainFile(const char* path);

// Opens `name` in the folder open as `folderFd` (AT_FDCWD: the working folder; an absolute name ignores it)
// for reading, once: without following a link at the name (errno ELOOP), without waiting on a pipe or a
// device (O_NONBLOCK), and keeps it only when the open descriptor is a regular file (else errno EINVAL). The
// descriptor reads blocking from then on; its status goes to `st` when given. -1 when refused. Every read of
// a picture, its type, header, pixels and metadata, then goes through this one descriptor.
int MP_OpenPlainFileAt(int folderFd, const char* name, struct stat* st = nullptr);

// The format of the picture open as `fd`, from its content, as the library's own detection finds it (its
// camera RAW probe, which parses the file, in a decoder); when the content names none, from the ending of
// `name` (`byContent` then false). FIF_UNKNOWN for a descriptor that is no regular file.
FREE_IMAGE_FORMAT MP_PictureFileType(int fd, const char* name, bool* byContent = nullptr);

// Reads the picture open as `fd` (a regular file; the descriptor stays the caller's and its offset is not
// moved) with the checks above; the outcome goes to `report` when given. `name` only names the file in the
// console lines (one for each refused file, dropped Exif segment and damaged load).
FIBITMAP* MP_LoadBitmapFromFile(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags,
                                MP_LoadReport* report = nullptr);

// The same for a path (in the file system's encoding, QFile::encodeName): opened once with
// MP_OpenPlainFileAt (a link at the name is not followed, a path that names no regular file fails without
// being read), then read as above. For tools and tests; the program opens pictures through PictureFile.
FIBITMAP* MP_LoadBitmap(FREE_IMAGE_FORMAT fif, const char* path, int flags, MP_LoadReport* report = nullptr);

// Whether files of this format are opened at all: formats whose reader offers no header-only road, or whose
// header the loader does not check, are refused.
bool MP_LoadFormatAllowed(FREE_IMAGE_FORMAT fif);

// The largest picture (width x height) the engine takes: its 16-bit RGB buffers must stay below 2^31 bytes
// of words (715,827,882 pixels), and the machine must be able to hold the picture twice
// (MP_ProbeImageCapacity). bytesPerPixel is the decoded size of one pixel.
bool MP_PictureFits(uint64_t width, uint64_t height, unsigned bytesPerPixel);

// Lowers the largest picture MP_LoadBitmap decodes below the engine's maximum (0 restores it). The mutation
// driver and the tests use it to keep damaged files that claim large sizes quick to refuse.
void MP_LoadLimitPixels(uint64_t pixels);

// The largest picture (width x height, in pixels) a load takes now: the engine's maximum, or the lower limit
// MP_LoadLimitPixels set.
uint64_t MP_LoadLargestPixels();

// Whether a load was refused because its picture is larger than the largest a load takes: the outcome is
// MP_LoadTooLarge and the size the header names is past MP_LoadLargestPixels. The other MP_LoadTooLarge
// outcomes are pictures within the largest whose load could not have the memory it needed (or whose reading ran
// past what a picture of their size takes).
bool MP_LoadPastLargest(const MP_LoadReport& report);

// A function MP_LoadBitmapFromFile calls on the loading thread once the picture's checks passed, right before
// the library reads the picture for its pixels (nullptr: none); the decoder waits meanwhile. The tests use it
// to change the file at that moment.
void MP_LoadSetCheckedHook(void (*hook)(void* context), void* context);

// Starts, in the background, the decoder program that is kept ready to start a decoder for each load (the
// first load otherwise starts it). The program calls it early at start-up.
void MP_LoadPrepareDecoders();

// A cancel for the loads of other threads. A thread that loads under it (MP_LoadCancelScope) has its decoder
// ended at once when `cancel` is called, from any thread: that load is refused (MP_DecoderCancelled), and so is
// every later one under it, without a decoder.
class MP_LoadCancel {
  public:
    MP_LoadCancel();
    ~MP_LoadCancel();
    MP_LoadCancel(const MP_LoadCancel&) = delete;
    MP_LoadCancel& operator=(const MP_LoadCancel&) = delete;

    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Readable once cancelled; -1 when the system gave no event descriptor (the wait then looks now and then).
    int fd() const { return fd_; }

  private:
    std::atomic<bool> cancelled_{false};
    int fd_ = -1;
};

// The loads of this thread run under `cancel` while the scope lives (null: under none).
class MP_LoadCancelScope {
  public:
    explicit MP_LoadCancelScope(MP_LoadCancel* cancel);
    ~MP_LoadCancelScope();
    MP_LoadCancelScope(const MP_LoadCancelScope&) = delete;
    MP_LoadCancelScope& operator=(const MP_LoadCancelScope&) = delete;

  private:
    MP_LoadCancel* previous_;
};

// The IPTC entry of a TIFF's first directory.
struct MP_TiffIptc {
    int64_t countAt = -1; // byte offset of the entry's count field; -1 without an entry or with a count of 0
    int countWidth = 4;   // width of the count field (8 in a BigTIFF)
    int64_t blockAt = -1; // where the block lies; -1 when it lies outside the file or its type is unknown
    int64_t blockBytes = 0; // its length
};

// Finds the IPTC entry of a TIFF's first directory. false when `file` is no TIFF or has no such entry with a
// non-zero count. `file` is open for reading; its position is left anywhere.
bool MP_FindTiffIptc(QIODevice& file, MP_TiffIptc* entry);

// One dataset of an IPTC block.
struct MP_IptcDataset {
    int record = 0;
    int tag = 0;
    QByteArray data;
};

// The datasets of an IPTC block, from its first marker byte on, up to the first dataset that does not fit
// the block (a header cut off, a length running past the end, the extended length form) or the first byte
// after a dataset that is no marker (padding).
std::vector<MP_IptcDataset> MP_ReadIptcDatasets(const QByteArray& block);

// Where a JPEG's Exif segments do not fit: the byte offset and length (marker included) of each APP1 Exif
// segment one of whose directories runs past the segment, or whose values lie outside it, in file order.
// `file` is open for reading; its position is left anywhere.
struct MP_ByteRange {
    int64_t at = 0;
    int64_t bytes = 0;
};
std::vector<MP_ByteRange> MP_FindBadExifSegments(QIODevice& file);
