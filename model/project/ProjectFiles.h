// The files of a project beside its INI file: the side files of the series in the data folder (raw, or a
// 4-byte big-endian count followed by a zlib stream, the layout qCompress writes), the folder copy and
// removal that projects and undo points use, and the checks of a project's frame keys. Everything here
// runs on any thread and keeps no state, apart from the write limit that tests set.
#pragma once

#include <QString>
#include <QtGlobal>

class CExposure;
class QSettings;

// Writes `length` bytes to `path` through a new file of its own (StagedFile: a fresh name, created
// exclusively, the old file's mode) that replaces the target only when every byte went out; with the
// engine's temp-compression switch on the file holds the compressed form at the engine's compression level.
// Returns true on FAILURE (the job ORs it into its error flag); the old file is then untouched.
bool WriteBufferFile(const char* data, qint64 length, const QString& path);
// Reads the side file at `path` into exactly `length` bytes of `destination`. Returns true on success.
// Refused (false, destination contents unspecified) when the file is missing, a link or no regular file (a
// pipe is refused at once, never waited on), when a raw file is not
// exactly `length` bytes, or when a compressed file's count differs from `length` or its stream does not
// give exactly that many bytes. Nothing is ever written beyond `length` bytes.
bool ReadBufferFile(char* destination, qint64 length, const QString& path);

// Whether the side file at `path` can hold `length` bytes, decided from its size and header alone (before
// anything is allocated for it): a regular file of exactly `length` bytes, or with the compression switch
// on, a count of `length` and a stream long enough to give that many bytes.
bool SideFileFits(const QString& path, qint64 length);

// Whether ReadBufferFile would accept the side file at `path` for `length` bytes, found by reading and
// decompressing all of it without keeping the bytes (the check before the work is given up for a project).
bool SideFileDecodes(const QString& path, qint64 length);

// Tests only: every side file write fails once it would take the file past `bytes` bytes (negative:
// no limit, the default).
void SetSideFileWriteLimit(qint64 bytes);

// The side-file jobs. Writing packs a copy of the picture's image with `mode` (the picture in memory is
// never touched) unless the picture is synthetic, and writes it and the mask map as new files that replace
// `imageFile` and `maskFile` only when both are complete; 0 on success, -1 when a file or the copy failed
// (the old files then stay). Reading fills the picture's full image and mask map; 0 on success, else 1 when the image
// file was refused, 2 when the mask file was.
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

// Copies the folder tree `source` into `destination` (made with its parents when missing). Links inside
// the source are neither followed nor copied. An existing target file fails unless `overwrite` is set.
// False when the source folder is missing or anything failed.
bool copyDir(const QString& source, const QString& destination, bool overwrite);
// Deletes the folder tree at `path`. A link is removed as a link, its target kept, also when `path` itself
// is one. True when nothing is left (also when nothing was there).
bool removeDir(const QString& path);

// The series keys of a project with a count of one or more describe a picture this program can hold:
// width and height at least 1, width x height x 3 below 2^31, the preview sides within 1 .. the full sides,
// the scale finite within (0, 1]. True as well for a count of 0.
bool ProjectSeriesKeysValid(QSettings* settings);
