// Why a file could not be written, in the user's words. One wording for every writer of the program: the
// picture writer, the project save and the series export all name the cause the same way.
#pragma once

#include <QString>

// Why a file at `path` could not be written, from the system's error number (0: the reason is not known): a
// full or read-only disk, a folder that may not be written or is missing, a folder or a file that holds the
// name, another user's file in a shared folder, a name too long, a name with a character the disk refuses (as
// exFAT and FAT disks refuse ':' and '?'), a way of writing the disk does not support (EOPNOTSUPP), a disk that takes
// files only written front to back (ESPIPE), a file or disk in use (EBUSY), the reasons of network shares and their
// servers (ESTALE, ETIMEDOUT, EHOSTDOWN, EREMOTEIO); any other number in the system's own words. The texts belong to
// the translation context "HDRMainWindow".
QString writeProblemText(int error, const QString& path);

// Whether `error` is a disk's refusal to give what was read (an input/output error, no permission, a disk that went
// or answers no more), not that nothing is there (ENOENT) or that what is there is no plain file or folder.
bool isReadRefusal(int error);
// Why the file or folder at `path` could not be read, in the same words: no permission to read it, or what
// writeProblemText says of the disk (a read or write error, a disk that can no longer be reached).
QString readProblemText(int error, const QString& path);
