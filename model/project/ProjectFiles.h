// The files of a project beside its INI file: the side files of the series in the data folder (raw, or a
// 4-byte big-endian count followed by a zlib stream, the layout qCompress writes), the folder copy and
// removal that projects and undo points use, and the checks of a project's frame keys. Everything here
// runs on any thread and keeps no state, apart from the write limits that tests set.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

#include <sys/stat.h>

class CExposure;
class FolderHandle;
class HeldFile;
class QSettings;
class QTemporaryFile;
class StagedFile;

// A file of the user's own in the program's private working folder (which nobody else may enter), for the
// readers and writers that take a path (the settings class, the preset reader and writer): what they read
// is copied in from a held folder, what they write is copied out through a StagedFile. Removed with the
// object.
class PrivateCopy {
  public:
    PrivateCopy();
    ~PrivateCopy();
    // A new file holding `bytes`; false when none could be made.
    bool open(const QByteArray& bytes = QByteArray());
    QString path() const;
    // The file's bytes as they are now.
    bool read(QByteArray* out) const;

  private:
    std::unique_ptr<QTemporaryFile> file_;
};

// The keys of a project file held in a private copy. The settings class reads and writes its files by
// name, so it gets a file of the user's own in the program's private working folder (which nobody else may
// enter), never the project's own file: that is read once by descriptor into the copy, and written only
// through the descriptor of a save's new file from the copy's bytes, which are the settings class's own
// INI text.
class ProjectKeys {
  public:
    ProjectKeys();
    ~ProjectKeys();
    // An empty copy (a save), or one holding `bytes` (a project file as read). False when no private
    // copy could be made; bytes that are no INI text give settings() with an error status.
    bool open(const QByteArray& bytes = QByteArray());
    // Opens the copy of the file `name` of `folder`, read by descriptor (a regular file of at most
    // kMaxProjectFileBytes; never through a link), whose status (its owner among it) goes to `st` as that
    // descriptor gives it; `held`, when given, holds the file open from then on (a disk then keeps its number).
    // False when it cannot be read.
    bool read(const FolderHandle& folder, const QString& name, struct stat* st = nullptr, HeldFile* held = nullptr);
    QSettings* settings() const { return settings_.get(); }
    // The bytes of the private copy as they stand: the file's as read, while no key was set.
    bool bytes(QByteArray* out) const { return copy_.read(out); }
    // The keys as the settings class writes them; false when they could not be written.
    bool text(QByteArray* out);
    // Writes the keys as the file `name` of `folder` (StagedFile). `staged` is called once the new
    // file exists, before a byte is written (tests put something in its place there). On failure `error`
    // holds the system's error number of the step that failed (0 when it gave none).
    bool writeTo(const FolderHandle& folder, const QString& name, void (*staged)(const QString&) = nullptr,
                 int* error = nullptr);
    // Completes the keys once the new file exists, before they are written: it gets the keys, the new file's
    // status as created and its hidden name (a save records the file's own place there).
    using Completion = std::function<void(QSettings&, const struct stat& made, const QString& stagingName)>;
    // The same up to the last step: the keys written and synced as the new file for `name`, still under its
    // hidden name, with its status as created in `made`; null on failure (`error` as above). `complete`, when
    // given, is called before the keys are written.
    std::unique_ptr<StagedFile> stage(const FolderHandle& folder, const QString& name, struct stat* made,
                                      void (*staged)(const QString&) = nullptr, int* error = nullptr,
                                      const Completion& complete = {});

    // The largest project file read. A project's keys take a few kilobytes; the HDR operator dock's
    // parameter slots some ten more.
    static constexpr qint64 kMaxProjectFileBytes = 16 * 1024 * 1024;

  private:
    PrivateCopy copy_;
    std::unique_ptr<QSettings> settings_;
};

// Writes `length` bytes to `path` through a new file of its own (StagedFile: a fresh name, created
// exclusively, the old file's mode) that replaces the target only when every byte went out; with the
// engine's temp-compression switch on the file holds the compressed form at the engine's compression level.
// Returns true on FAILURE (the job ORs it into its error flag); the old file is then untouched.
bool WriteBufferFile(const char* data, qint64 length, const QString& path);
// The same for the file `name` in `folder`.
bool WriteBufferFileAt(const FolderHandle& folder, const QString& name, const char* data, qint64 length);
// Reads the side file at `path` into exactly `length` bytes of `destination`. Returns true on success.
// Refused (false, destination contents unspecified) when the file is missing, a link or no regular file (a
// pipe is refused at once, never waited on), when a raw file is not
// exactly `length` bytes, or when a compressed file's count differs from `length` or its stream does not
// give exactly that many bytes. Nothing is ever written beyond `length` bytes.
bool ReadBufferFile(char* destination, qint64 length, const QString& path);
// The same for the file `name` in `folder` (a file larger than a side file of `length` bytes can be is
// refused without reading it).
bool ReadBufferFileAt(const FolderHandle& folder, const QString& name, char* destination, qint64 length);

// Whether the side file at `path` can hold `length` bytes, decided from its size and header alone (before
// anything is allocated for it): a regular file of exactly `length` bytes, or with the compression switch
// on, a count of `length` and a stream long enough to give that many bytes.
bool SideFileFits(const QString& path, qint64 length);
bool SideFileFits(const FolderHandle& folder, const QString& name, qint64 length);
// The most bytes a side file of `length` bytes takes on disk: `length` raw, or with the compression switch
// on the count and zlib's bound for a stream of `length` bytes.
qint64 SideFileBound(qint64 length);

// Whether ReadBufferFile would accept the side file at `path` for `length` bytes, found by reading and
// decompressing all of it without keeping the bytes (the check before the work is given up for a project).
bool SideFileDecodes(const QString& path, qint64 length);
bool SideFileDecodes(const FolderHandle& folder, const QString& name, qint64 length);

// Tests only: every side file write fails once it would take the file past `bytes` bytes (negative:
// no limit, the default).
void SetSideFileWriteLimit(qint64 bytes);

// The side-file jobs. Writing packs a copy of the picture's image with `mode` (the picture in memory is
// never touched) unless the picture is synthetic, and writes it and the mask map as new files that replace
// `imageFile` and `maskFile` only when both are complete; 0 on success, else the system's error number of the
// step that failed, -1 when it gave none (the old files then stay). Reading fills the picture's full image and mask map; 0 on success, else 1 when the image
// file was refused, 2 when the mask file was.
// The files are named in `folder`, which every read and write goes through.
int WriteSideFiles(CExposure* picture, const FolderHandle& folder, const QString& imageFile, const QString& maskFile,
                   int mode);
int ReadSideFiles(CExposure* picture, const FolderHandle& folder, const QString& imageFile, const QString& maskFile,
                  int mode);
// The same with paths (both files in one folder, opened without following a link at its name).
int WriteSideFiles(CExposure* picture, const QString& imageFile, const QString& maskFile, int mode);
int ReadSideFiles(CExposure* picture, const QString& imageFile, const QString& maskFile, int mode);

// Names derived from a project path: the file name (after the last "/"), the project name (the file name up
// to its last "."), the folder (up to the last "/") and the data folder (folder + "/" + name +
// ".orvanedata").
struct ProjectPaths {
    explicit ProjectPaths(const QString& projectPath);
    QString fileName;
    QString projectName;
    QString folder;
    QString dataFolder;
};

// --- which project a data folder belongs to ---
// A name in a folder others may rename in proves nothing, so a project's data folder carries its project's
// identity: a random id that the project file records under "ProjectId" and that each save writes into the
// folder it makes, as the file "project.id" (the id and a line end). A project saved before identities
// records none, and its folders carry none.
constexpr const char* kProjectIdKey = "ProjectId";
constexpr const char* kProjectIdFile = "project.id";
constexpr qint64 kProjectIdFileBytes = 33; // the id and its line end

// A new id: 32 lower-case hexadecimal digits from the system's random source.
QString NewProjectId();
// The id a project without one of its own takes at its next save (a project saved before identities, a copy
// of another project, a file opened through more than one link, a file on a disk that gives new inode numbers at
// each mount): derived from the project file its open read, from the id and the state that file recorded (empty:
// none) and the path it stands at. A file at another path (a copy, another name of the same file) takes another;
// the same file read again, also after its disk was mounted anew, the same. A save cut off before its new file
// took the project file's name and the save after it so take the same id, and the later save knows what the
// earlier one left as the project's.
QString DerivedProjectId(const QString& recorded, const QString& state, const QString& path);
// Whether `text` has the form NewProjectId() gives.
bool IsProjectId(const QString& text);

// What a data folder says of its project: nothing (no "project.id" there), an id, or an entry under that
// name that gives none (a link, no regular file, a size or text of no id); whether it records its own place;
// and the state it holds (below).
struct DataFolderId {
    enum Kind { None, Id, Unreadable };
    Kind kind = None;
    QString id;
    bool placed = false; // its "project.place" names the folder's own device and inode
    QString state;       // its "project.state": the state of the save that made it (empty: none)
    QString successor;   // its "project.successor": the state of the save that replaces it (empty: none)
    int error = 0;       // the disk refused to give one of its marks (isReadRefusal: its error number), else 0
};
// Read through the folder held open, never through a link.
DataFolderId ReadDataFolderId(const FolderHandle& folder);
// Writes `id` as the folder's "project.id" (StagedFile, through the folder held open). False when it could
// not be written, with the system's error number in `error` (0 when it gave none).
bool WriteDataFolderId(const FolderHandle& folder, const QString& id, int* error = nullptr);

// --- where a project was saved ---
// A copy of a project (its file and data folder copied, as a file manager, cp or an archive's restore does)
// records the same identity as the project it was copied from. So each save records where it made what it
// made: in the project file the file's own device and inode ("SavedFile") and its data folder's ("SavedData"),
// each as "<device> <inode>", and in each folder it makes, when it makes it, the folder's own place as the
// file "project.place" (the same text and a line end). A file or folder renamed or moved on its file system
// keeps its inode; a copy gets one of its own, so that it records a place that is not its own. Files and
// folders saved before record none. A place tells a save what it may take for the project's own while it
// saves; it is no lasting mark of a file (tools rewrite files, restores and disks give numbers back).
constexpr const char* kSavedFileKey = "SavedFile";
constexpr const char* kSavedDataKey = "SavedData";
constexpr const char* kProjectPlaceFile = "project.place";
constexpr qint64 kProjectPlaceFileBytes = 64; // two 20-digit numbers, a blank and a line end, with room
// The text a place is recorded as.
QString PlaceText(dev_t device, ino_t inode);
// Whether the keys record `key` as the place `device` and `inode`.
bool RecordsPlace(const QSettings& settings, const char* key, dev_t device, ino_t inode);
// The place the keys record under `key`; false when they record none (or a text of no place).
bool RecordedPlace(const QSettings& settings, const char* key, dev_t* device, ino_t* inode);
// Where a disk gives no lasting numbers (FolderHandle::keepsNumbers: exFAT, FAT, FUSE drivers), a place tells
// nothing once the kernel has let go of an entry. So a save there also records what lasts of where it wrote the file:
// the disk's name and the file's path on that disk ("SavedDisk", "SavedPath", FolderHandle::placeOnDisk). A file that
// stands where its save wrote it is known as that save's file whatever numbers the disk shows (a card put in again,
// entries the kernel dropped from its caches); a copy under another name, in another folder or on another disk stands
// elsewhere.
constexpr const char* kSavedDiskKey = "SavedDisk";
constexpr const char* kSavedPathKey = "SavedPath";
// Records the folder's own place in it, as "project.place" (StagedFile, through the folder held open). False
// when it could not be written, with the system's error number in `error` (0 when it gave none).
bool WriteDataFolderPlace(const FolderHandle& folder, int* error = nullptr);

// --- which state of a project a file or folder holds ---
// Each save gives what it writes a state of its own, a random text of NewProjectId()'s form: the project file
// records it ("SavedState") and the folder holds it ("project.state"). A file reads only a folder that holds the
// state it records. A state once committed (its file took the project file's name) is in the history of every
// later file ("SaveHistory": the states committed, the file's own first, at most kMaxSaveHistory); a state that is
// in no history was never committed: what a save that was cut off left. A file also records the state its save
// replaced ("Superseded"), the hidden name the replaced project file had while the save put its new folder in
// place ("SupersededFile"), and the identities the project had before its own, newest first ("FormerIds": a save
// that gives the project an identity of its own adds the one the replaced state carried; files of an earlier
// version record only that one, as "SupersededId"), so that a later save knows what cut-off saves left of it, also
// where each mount of a disk gave the project a new identity. An earlier committed state (a backup kept through a
// second link to a file, a folder moved away) is in the history and is never taken for a leftover. Files and
// folders saved before states record none.
constexpr const char* kSavedStateKey = "SavedState";
constexpr const char* kSaveHistoryKey = "SaveHistory";
constexpr const char* kSupersededKey = "Superseded";
constexpr const char* kSupersededFileKey = "SupersededFile";
constexpr const char* kSupersededIdKey = "SupersededId";
// The file a save replaced, as that save read it: its place and its number of links ("SupersededPlace", "<device>
// <inode>", and "SupersededLinks"). Where the disk keeps its numbers, a later save knows the file the save parked under
// the hidden name "SupersededFile" by them alone: a copy has a number of its own, and a second link made since (or one
// gone since) another count of links.
constexpr const char* kSupersededPlaceKey = "SupersededPlace";
constexpr const char* kSupersededLinksKey = "SupersededLinks";
constexpr const char* kFormerIdsKey = "FormerIds";
constexpr const char* kProjectStateFile = "project.state";
constexpr int kMaxSaveHistory = 100;
// Writes `state` as the folder's "project.state" (StagedFile, through the folder held open). False when it
// could not be written, with the system's error number in `error` (0 when it gave none).
bool WriteDataFolderState(const FolderHandle& folder, const QString& state, int* error = nullptr);

// --- what a save marks as its own doing ---
// A number the disk shows proves nothing once the entry was let go (exFAT, FAT and FUSE drivers number entries as
// they load them; sshfs by path; rclone anew at each rename), and a copy carries every key and mark of what it was
// copied from. So a save marks what it leaves to be removed by a later save with its own new state, which no other
// save and no copy made before it carries: the copy of the project file it replaces, which it parks under the new
// file's first hidden name on a disk without lasting numbers, holds "ParkedBy" (the state of the save that parked
// it), and each data folder it replaces holds "project.successor" (the state of the save that replaces it, a state
// and a line end), written before the new file takes the project file's name. A later save that follows the record
// of the user's own project file knows by them what cut-off saves of the project left; a file or folder another
// member renamed to those names carries no such mark (he may rename the user's entries, not write into them).
constexpr const char* kParkedByKey = "ParkedBy";
constexpr const char* kProjectSuccessorFile = "project.successor";
// Writes `state` as the folder's "project.successor" (StagedFile, through the folder held open). False when it could
// not be written, with the system's error number in `error` (0 when it gave none).
bool WriteDataFolderSuccessor(const FolderHandle& folder, const QString& state, int* error = nullptr);
// The states of the keys' history that have the form of a state (the others are passed over).
QStringList SaveHistory(const QSettings& settings);
// Whether the folder held open is the one the save of the project file with these keys made, where that save
// made it: it records its own place, carries the identity the file records and holds the state the file records.
// Wherever the file stands now and however many names it has, it is then that save's file (a file another
// member wrote is never asked about). A copy of the folder, and a folder of a save before states, is not.
bool FolderSavedWithFile(const QSettings& keys, const FolderHandle& folder);

// The identity of one project: the id its saves carry, the state it holds, and which folders are its own.
//
// Reading: a project reads a data folder that carries the id its file records and holds the state its file
// records, or, for a file that records none (a project saved before identities), one that carries none (reads()).
//
// Replacing and removing (claim()): a copy of a data folder carries the same id as the folder it was copied
// from. So a folder is the project's own only where a save of the project made it: it records its own place
// and carries the project's id, and holds a state that is not an earlier committed one (the state the project
// holds, or one that was never committed: a cut-off save's; the state a cut-off save replaced is its own only while
// that save's record proves it, which the project store's rules ask). A folder that
// carries the project's id and a state never committed is its own wherever it stands (a disk mounted anew gives
// it a new place; a copy of it holds nothing the project lacks). A folder of a
// save before states is its own only as the one folder below. Besides those, one folder may be the project's
// own by the place the project knows it under (`device` and `inode`; none when both are 0): the folder a file
// that records its own place records as saved with it ("SavedData": a folder of a save before folders recorded
// their place or their state), or the data folder that the open of a project read through a file that is not
// the one its last save wrote (a copy, a file saved before files recorded their place), when that folder does
// not record its place either: one that does belongs to the file whose save made it.
//
// A project opened through a file that is not the one its last save wrote takes an identity of its own at its
// next save (DerivedProjectId, as `id`); `opened` is then the id its file recorded (empty: none, with
// `acceptsNone`). A folder that carries the project's id, or what its file recorded, or an identity the project
// had before (`formerIds`), without being its own is kin: a copy of the project's folder, the project it was
// copied from, an earlier committed state, what a cut-off first save of a copy left, what saves cut off on a disk
// mounted anew between them left, a folder that an older version of the program left. Saves keep kin aside under
// a name of its own and say so.
struct ProjectIdentity {
    QString id;
    bool acceptsNone = false;
    QString opened{};
    dev_t device = 0;
    ino_t inode = 0;
    QString state{};       // the state the project holds (empty: a file saved before states)
    QString superseded{};  // the state its last save replaced (empty: none)
    QStringList formerIds{}; // the identities it had before `id`, newest first
    QStringList history{}; // the committed states it descends from
    // The folder the project holds (`device` and `inode`) stands under no name of its folder any more: the disk was
    // pulled out and put in again, and what the window held went with that mount. A folder that carries the
    // project's id, or what its file recorded, and holds the state the project holds is then its own wherever it
    // stands: a disk that gives new numbers proves nothing by a place, and a copy of that folder holds nothing the
    // project lacks.
    bool heldFolderGone = false;

    // What a folder is to the project: its own, kin, or another project's (or no project's).
    enum Claim { Own, Kin, Other };

    // The identity the keys of a project file give (a recorded text that is no id matches no folder).
    static ProjectIdentity of(const QSettings& settings);
    // The same for a file that records its own place: for a file saved before states, the folder it records as
    // saved with it is its own too.
    static ProjectIdentity savedBy(const QSettings& settings);
    // The identity of a project opened without one, whose one folder without a place is `folder` (none when
    // invalid).
    static ProjectIdentity noneBut(const FolderHandle& folder);
    // The identity of a project opened through a file that is not the one its last save wrote: its file
    // recorded `recorded`, and `folder` is its one folder without a place (none when invalid).
    static ProjectIdentity copyOf(const QString& recorded, const FolderHandle& folder);
    // Whether the project reads the folder held open as its data folder: it carries the identity and, where the
    // project holds a state, that state. What it carries goes to `carried`.
    bool reads(const FolderHandle& folder, DataFolderId* carried = nullptr) const;
    // What the folder held open is to this project; what it carries goes to `carried`.
    Claim claim(const FolderHandle& folder, DataFolderId* carried = nullptr) const;
    // Whether the folder held open is this project's own.
    bool owns(const FolderHandle& folder, DataFolderId* carried = nullptr) const {
        return claim(folder, carried) == Own;
    }
    // Whether `carried` is an id the project knew before its own: what its file recorded when it was opened, or one
    // it had before.
    bool knewId(const QString& carried) const {
        return (!opened.isEmpty() && carried == opened) || formerIds.contains(carried);
    }
    // Whether `state` was committed: the state the project holds, or one in its history.
    bool committed(const QString& state) const;
    // Whether `state` is one the project may take for a leftover of its own: never committed, or the state
    // it holds.
    bool leftoverState(const QString& state) const;
};

// Copies the folder tree `source` into `destination` (made with its parents when missing). Links inside
// the source are neither followed nor copied. An existing target file fails unless `overwrite` is set.
// False when the source folder is missing or anything failed.
bool copyDir(const QString& source, const QString& destination, bool overwrite);
// Copies the regular file `name` of `from` (at most `maxSize` bytes; never through a link, never waiting
// on a pipe) as a new file `name` of `to`, with its mode. False when it was refused or not all copied, with
// errno saying why (a full disk: ENOSPC); nothing of it is then left in `to`.
bool copyFileAt(const FolderHandle& from, const QString& name, const FolderHandle& to, qint64 maxSize);
// Tests only: every copy of copyFileAt fails as on a full disk (ENOSPC) once the copies from this call on would
// write more than `bytes` bytes in all (negative: no limit, the default).
void SetCopyWriteLimit(qint64 bytes);
// Copies the tree of `from` into `to` by descriptor: regular files and folders of the user's own; links,
// pipes, devices and entries of other users are left out. An existing entry of `to` is replaced. False at the
// first entry that could not be copied whole, with errno saying why; what was copied until then stays in `to`.
bool copyTreeAt(const FolderHandle& from, const FolderHandle& to);
// Deletes the folder tree at `path`. A link is removed as a link, its target kept, also when `path` itself
// is one. True when nothing is left (also when nothing was there).
bool removeDir(const QString& path);

// The series keys of a project with a count of one or more describe a picture this program can hold:
// width and height at least 1, width x height x 3 below 2^31, the preview sides within 1 .. the full sides,
// the scale finite within (0, 1]. True as well for a count of 0.
bool ProjectSeriesKeysValid(QSettings* settings);
