// The data folder of a save: its hidden name, the folder a load reads, the new folder a save makes and starts
// with the last one's entries, how it takes the data folder's name, and how the new project file takes the
// project file's name on every file system.
#include "app/project/ProjectStoreParts.h"

#include "engine/mp_console.h"
#include "model/services/StagedFile.h"
#include "model/services/WriteProblem.h"

#include <QRandomGenerator>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace projectstore {

// A save writes the side files into a new folder of its own beside the project file (a fresh hidden name),
// names that folder in the new project file ("DataStaging"), puts the project file in place, and only then
// gives the new folder the data folder's name and removes the old one. A load reads the folder the project
// file names while that is still there (a save cut off between those steps), else the data folder, each only
// when it holds the state the file records; a file saved without the key reads the data folder. So the bundle
// on disk is at every moment the last good project or the new one, and a save never writes into a folder it did
// not make. Where the file system lacks a call a step would rather take (exFAT and FAT have no second links and no
// exchange of two names, FUSE drivers and network shares no rename that never replaces), the step takes a road
// that needs it not, with the same promises as far as the file system allows.
//
// The folder beside the project may be one that others write too (a shared folder with the sticky bit, a
// group folder): a name alone proves nothing there. Everything goes through folders held open by
// descriptor (FolderHandle): the project's folder, opened once; the new data folder, held from its creation,
// which every participant writes relative to and which takes the data folder's name only while its hidden
// name still is that folder; and on a load the data folder checked, which every participant reads. The
// folder a save left is the user's own and nobody else may write it while it is staged; a folder of another
// user under either name is never read, never carried into a save and never removed. On a disk that keeps no
// owners (a card or share mounted for every user: each entry shows one owner that is not the user's) nothing tells
// one user's entries from another's, and what shows the disk's one owner is the user's (FolderHandle::usersOwn).
//
// Nor does a name tell one of the user's projects from another: another member of a group folder may rename
// the user's folders there (not change what is in them). So every folder a save makes carries the project's
// identity ("project.id", recorded in the file as "ProjectId"), and a folder under any of the project's names
// is read, carried or removed only when it carries that identity; one of a project saved before identities
// carries none, and is the project's only while its file records none either.
//
// A copy of a project (file and data folder, as a file manager, cp or an archive's restore copies them)
// records the identity of the project it was copied from. So each save records in the file where it wrote it
// ("SavedFile": its own device and inode) and its data folder ("SavedData"), and each folder it makes records
// its own place when it is made ("project.place"). A file whose data folder is the one its save made there
// (recording its own place, holding the file's state: however many names the file has and whoever rewrote it), or
// opened under the place it records through its one link, is the project's own file; any other (a copy, a second
// link to a file whose folder is a copy, a file saved before files recorded their place, a disk that gives new
// inode numbers at each mount) is not yet a project of its own: its open takes as its own only the data folder it
// read, and only when that does not record its own place either (one that does is the folder of the file whose
// save made it), and its first save gives it an identity of its own (HeldProject).
//
// A place tells only what a save may take for the project's own while it saves: it is no lasting mark (tools
// rewrite files, restores and disks give numbers back). What lasts is the state each save gives what it
// writes (ProjectIdentity): a save removes a folder or file only when it is a state of the project's own that
// it may replace (the one it holds, or one that was never committed: what a save that was cut off left, or one a
// cut-off save replaced, while its own record proves it), never an earlier committed state (a backup kept through a
// second link, a copy, a folder moved aside).
// Anything else of the user's that stands under the data folder's name is moved aside under a name of its own
// (".<data folder>.kept.XXXXXX"), once, and the new data take the visible name: after every save the project's
// data stand under the project's own name. What stands under a name of the project's leftovers and carries its
// identity without being its own is moved aside the same way; each save says what it kept aside, once, as
// information. Another user's entry is not the user's to move: it stays, and the save says where the data are.

QString dataFolderName(const ProjectPaths& paths) {
    return paths.projectName + QStringLiteral(".orvanedata");
}

// "." + the data folder's name + ".XXXXXX", shortened for long names as the staged files' names are.
QString stagingPattern(const ProjectPaths& paths) {
    return temporaryNamePattern(dataFolderName(paths));
}

// Letters and digits only, as the random part of a staged name.
bool isRandomPart(const QString& text) {
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

bool isStagingName(const QString& name, const QString& pattern) {
    return name.size() == pattern.size() && name.startsWith(pattern.chopped(6)) && isRandomPart(name.right(6));
}

// `pattern` with its last six characters drawn at random.
QString randomName(const QString& pattern) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = pattern;
    for (int i = 0; i < 6; ++i)
        name[name.size() - 6 + i] =
            QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return name;
}

FolderHandle cutOffCandidate(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged) {
    errno = ENOENT;
    if (!isStagingName(staged, stagingPattern(paths)))
        return {};
    FolderHandle cutOff = folder.subFolder(staged);
    if (cutOff.isValid() && !cutOff.ownedByUser()) {
        errno = EPERM;
        return {};
    }
    return cutOff;
}

// The folder under the hidden name of a cut-off save the file names (`staged`), where that is what the file's save
// made, to be read. Anyone may make a folder under that name beside a project in a shared folder, and another member
// may rename one of the user's there (a backup of an older state, say, since anyone who can read the file reads the
// name). So it must be the user's own, carry the identity and hold the state the file records (a copy of what the
// save made, if anything, holds the same data); where the file is not the user's own (another member may have written
// it to name such a folder), record its own place too; a file saved before states reads it only while nobody else
// may write it. (Whether a save may replace it is the rules' to say: SaveRules::findLastProject.)
FolderHandle openCutOffFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged,
                              const ProjectIdentity& identity, bool usersFile, int* refused) {
    FolderHandle cutOff = cutOffCandidate(folder, paths, staged);
    if (!cutOff.isValid()) {
        if (refused && isReadRefusal(errno))
            *refused = errno;
        return {};
    }
    DataFolderId carried;
    const bool made = identity.reads(cutOff, &carried) &&
                      (identity.state.isEmpty() ? !cutOff.othersMayWrite() : usersFile || carried.placed);
    if (refused)
        *refused = carried.error;
    return made ? std::move(cutOff) : FolderHandle();
}

// The folder that holds the side files of the project `identity` names, opened in `folder`: the folder of a
// cut-off save the file names, where that is what the file's save made (openCutOffFolder), else the data folder.
// The data folder itself is read only when it is the user's own and holds what the file records; another user's
// gives Foreign, another project's OtherProject, another state of the project (an older backup renamed there,
// say), a missing one, a link or anything else Incomplete. Where the disk refused to give either folder or one of its
// marks (isReadRefusal), nothing tells what it holds: Unreadable, with what and why in `refused`.
FolderHandle openDataFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged,
                            const ProjectIdentity& identity, bool usersFile, ProjectProblem* problem,
                            ReadRefusal* refused) {
    *problem = ProjectProblem::None;
    const auto refusal = [&](const QString& path, int error) {
        *problem = ProjectProblem::Unreadable;
        if (refused)
            *refused = {path, error};
        return FolderHandle();
    };
    int cutOffRefused = 0;
    if (FolderHandle cutOff = openCutOffFolder(folder, paths, staged, identity, usersFile, &cutOffRefused);
        cutOff.isValid())
        return cutOff;
    if (cutOffRefused)
        return refusal(folder.pathOf(staged), cutOffRefused);
    FolderHandle data = folder.subFolder(dataFolderName(paths));
    if (!data.isValid()) {
        if (isReadRefusal(errno))
            return refusal(paths.dataFolder, errno);
        *problem = ProjectProblem::Incomplete;
        return {};
    }
    if (!data.ownedByUser()) {
        *problem = ProjectProblem::Foreign;
        return {};
    }
    DataFolderId carried;
    if (!identity.reads(data, &carried)) {
        if (carried.error)
            return refusal(paths.dataFolder, carried.error);
        const bool ours = carried.kind == DataFolderId::Id ? carried.id == identity.id : identity.acceptsNone;
        *problem = ours ? ProjectProblem::Incomplete : ProjectProblem::OtherProject;
        return {};
    }
    return data;
}

// Whether the data folder held open is the one the save of the project file with the keys `keys` made where it
// made it (FolderSavedWithFile), and the file is that save's under its own name (`paths`): it records the hidden
// name that save gave the folder beside it under this name. A copy of the file under another project's name
// records the other name's, and a folder another member renamed to that project's data folder name is not its.
bool savedWithFileHere(const QSettings& keys, const ProjectPaths& paths, const FolderHandle& data) {
    return isStagingName(keys.value(QLatin1String(kStagingKey)).toString(), stagingPattern(paths)) &&
           FolderSavedWithFile(keys, data);
}

bool standsWhereSaved(const QSettings& keys, const FolderHandle& folder, const QString& name) {
    const QString disk = keys.value(QLatin1String(kSavedDiskKey)).toString();
    const QString path = keys.value(QLatin1String(kSavedPathKey)).toString();
    QString diskNow, pathNow;
    return !disk.isEmpty() && !path.isEmpty() && !folder.keepsNumbers() &&
           folder.placeOnDisk(name, &diskNow, &pathNow) && diskNow == disk && pathNow == path;
}

// Whether the user's file with the keys `keys` (its status `file`) is its project's own, with the data folder
// `data` held open beside it in `folder` under the project's names `paths`: that folder is the one its save made
// where it made it (savedWithFileHere: however many names the file has, whoever rewrote it), or the file records its
// own place (through its one link, where `oneLink` asks for it) and its data folder records its own place, or is the
// folder the file records as saved with it, or that folder stands under another name of `folder` (another member
// moved it off and put a copy under the name: the file is still the project's, the copy is not its data). Where the
// disk numbers entries anew, none of those places lasts: there the file that stands where its save wrote it
// (standsWhereSaved) is its own beside a data folder that holds its identity and state (a copy of that folder holds
// nothing else). A
// hard-link copy (cp -al: a second link to the file, which keeps the one its save made once that save is replaced,
// beside a copy of the folder, which records the place of one no longer there) is none of these.
bool ownProjectFile(const QSettings& keys, const struct stat& file, const ProjectPaths& paths,
                    const FolderHandle& folder, const FolderHandle& data, bool oneLink) {
    if (!IsProjectId(keys.value(QLatin1String(kProjectIdKey)).toString()) || !data.isValid())
        return false;
    if (savedWithFileHere(keys, paths, data))
        return true;
    if (standsWhereSaved(keys, folder, paths.fileName)) {
        const ProjectIdentity identity = ProjectIdentity::of(keys);
        return !identity.state.isEmpty() && identity.reads(data);
    }
    if ((oneLink && file.st_nlink != 1) || !RecordsPlace(keys, kSavedFileKey, file.st_dev, file.st_ino))
        return false;
    if (ReadDataFolderId(data).placed || RecordsPlace(keys, kSavedDataKey, data.device(), data.inode()))
        return true;
    dev_t device = 0;
    ino_t inode = 0;
    if (!RecordedPlace(keys, kSavedDataKey, &device, &inode))
        return false;
    for (const QString& name : folder.entries()) {
        struct stat st {};
        if (name != dataFolderName(paths) && folder.statAt(name, &st) && S_ISDIR(st.st_mode) && st.st_dev == device &&
            st.st_ino == inode && FolderSavedWithFile(keys, folder.subFolder(name)))
            return true;
    }
    return false;
}

// Makes a folder beside the data folder under a fresh hidden name that is not `avoid`, which only the user
// may write (the mode of the project's data folder the save found, `lastData`, less the others' write bits,
// else what any new folder gets less them); settleDataFolder() gives it its mode once it is the data folder.
// Invalid when none could be made, with the system's reason in `error`.
FolderHandle makeStagingFolder(const FolderHandle& folder, const ProjectPaths& paths, const FolderHandle& lastData,
                               const QString& avoid, QString* made, int* error) {
    *error = 0;
    const QString pattern = stagingPattern(paths);
    unsigned mode = newFolderMode();
    struct stat st {};
    if (lastData.isValid() && FolderHandle::statFd(lastData.fd(), &st) == 0)
        mode = st.st_mode & 07777;
    mode &= ~unsigned(S_IWGRP | S_IWOTH);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = randomName(pattern);
        if (name == avoid)
            continue;
        FolderHandle created = folder.makeSubFolder(name, 0700);
        if (created.isValid()) {
            struct stat own {};
            if (FolderHandle::statFd(created.fd(), &own) == 0)
                FolderHandle::chmodFd(created.fd(), mode | (own.st_mode & S_ISGID)); // the group bit it took stays
            *made = name;
            return created;
        }
        *error = errno;
        if (*error != EEXIST)
            return {}; // not a name taken: the folder cannot be made, or what was made is not the user's
    }
    *error = EEXIST;
    return {};
}

namespace {

// The entries of the folder held open, each with its kind and, for a file, its size, as its status reads. (Not the
// time of its last change: a cloud drive shows the time its server keeps, to the second, once it uploaded the file.)
std::map<QString, std::pair<unsigned, qint64>> listing(const FolderHandle& folder) {
    std::map<QString, std::pair<unsigned, qint64>> entries;
    for (const QString& name : folder.entries()) {
        struct stat st {};
        if (folder.statAt(name, &st))
            entries[name] = {unsigned(st.st_mode & S_IFMT), S_ISREG(st.st_mode) ? qint64(st.st_size) : 0};
    }
    return entries;
}

} // namespace

bool namesFolder(const FolderHandle& folder, const QString& name, const FolderHandle& held) {
    if (folder.holds(name, held))
        return true;
    if (folder.keepsNumbers() || !held.isValid())
        return false;
    struct stat st {};
    if (!folder.statAt(name, &st) || !S_ISDIR(st.st_mode) || !folder.usersOwn(st))
        return false;
    // Its entries, not what they hold: a cloud drive reads nothing of a folder renamed while its files wait to be
    // uploaded (rclone with its cache answers EIO meanwhile), but lists them. A folder of the project holds its marks,
    // which the save wrote moments ago (its state, and the mark of the save that replaces it).
    const auto own = listing(held);
    const auto there = listing(folder.subFolder(name));
    return own.count(QLatin1String(kProjectIdFile)) && own.count(QLatin1String(kProjectStateFile)) &&
           there == own;
}

bool readsBack(const FolderHandle& folder, const QString& state) {
    constexpr int kBoundMs = 15000, kFirstPauseMs = 50, kLongestPauseMs = 500;
    // Its state, and the first byte of each of its files (one a cloud drive still uploads reads nothing).
    const auto back = [&] {
        if (ReadDataFolderId(folder).state != state)
            return false;
        for (const QString& name : folder.entries()) {
            struct stat st {};
            char first = 0;
            const int fd = folder.statAt(name, &st) && S_ISREG(st.st_mode) && st.st_size > 0
                               ? folder.openForRead(name, -1)
                               : -2;
            const bool read = fd == -2 || (fd >= 0 && ::read(fd, &first, 1) == 1);
            if (fd >= 0)
                ::close(fd);
            if (!read)
                return false;
        }
        return true;
    };
    bool read = back();
    for (int waited = 0, pause = kFirstPauseMs; !read && waited < kBoundMs;
         waited += pause, pause = std::min(pause * 2, kLongestPauseMs)) {
        pauseBeforeRereading(pause);
        read = back();
    }
    return read;
}

// Starts the new folder with the entries of the last save's, so that a save changes what it writes and keeps
// the rest, as a save into the folder itself did: files as second links to the same data (a copy where the
// file system has none, as exFAT), links as links, folders entry by entry. The last save's folder stays as it
// is; the savers replace files by new ones, never writing into one. An entry of another user is left out, and so are
// the names in `leaveOut` (the new folder's marks, written already) and the new file of a mark a cut-off save left
// under its hidden name; the files in `linkedOnly` only take a second name (which keeps their mode for their
// replacements), never a copy.
bool carryEntries(const FolderHandle& from, const FolderHandle& to, const QStringList& leaveOut,
                  const QStringList& linkedOnly) {
    bool ok = true;
    for (const QString& name : from.entries()) {
        if (leaveOut.contains(name) || isMarkStagingName(name))
            continue;
        const QByteArray bytes = encoded(name);
        struct stat st {};
        if (!from.statAt(name, &st)) {
            ok = false;
        } else if (!from.usersOwn(st)) {
            continue;
        } else if (S_ISLNK(st.st_mode)) {
            const QString text = from.linkText(name);
            ok = !text.isEmpty() && ::symlinkat(encoded(text).constData(), to.fd(), bytes.constData()) == 0 && ok;
        } else if (S_ISDIR(st.st_mode)) {
            const FolderHandle source = from.subFolder(name);
            const FolderHandle target = to.makeSubFolder(name, 0700);
            // (A disk that keeps no modes, as an SMB share opened through the desktop, fails nothing for it.)
            ok = source.isValid() && target.isValid() && carryEntries(source, target) &&
                 (FolderHandle::chmodFd(target.fd(), st.st_mode & 07777) == 0 || FolderHandle::lacksCall(errno)) && ok;
        } else if (S_ISREG(st.st_mode)) {
            if (FolderHandle::linkAt(from.fd(), bytes.constData(), to.fd(), bytes.constData()) != 0 &&
                !linkedOnly.contains(name))
                ok = copyFileAt(from, name, to, -1) && ok;
        } // pipes, devices and sockets are no part of a project
    }
    return ok;
}

// Once the new project file is in place: the new folder takes the data folder's name (and the mode of the
// user's own data folder the save found, the rules' `lastData` held open since, or a new folder's), then the last
// good save's folder goes (the save then sweeps what cut-off saves left). What stands under the data folder's name
// is judged by the rules (SaveRules::underDataFolderName): only the folder the save found (`lastData`, the same
// device and inode) is ever removed, through the descriptor held; anything else of the user's there is kept aside
// under a name of its own (the rules record it), and the new folder takes the name; another user's entry is not the
// user's to move: it stays, and the new folder stays under its hidden name, which the project file names (`beside`
// says what holds the name). The mode is never read from what stands under the data folder's name now: in a folder
// others may write, another user can put his own folder there, and his permissions are his, not the user's. The new
// folder is renamed only while its hidden name still is the folder the save wrote, and must be the data folder
// afterwards; otherwise the last good data folder stays (or comes back) under its name and the save fails. Until
// the new folder is renamed the project file names it, so a load finds the new data at every step; a step that fails
// leaves it so.
Settled settleDataFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& stagingName,
                         const FolderHandle& newFolder, SaveRules& rules, QString* beside) {
    const FolderHandle& lastData = rules.lastData;
    const QString dataName = dataFolderName(paths);
    const QString state = ReadDataFolderId(newFolder).state; // (read while it stands under the name it was made under)
    struct stat held {};
    if (FolderHandle::statFd(newFolder.fd(), &held) != 0 || !namesFolder(folder, stagingName, newFolder)) {
        MP_Console("%s: no longer the folder of this save\r\n", encoded(folder.pathOf(stagingName)).constData());
        return Settled::Failed;
    }
    unsigned mode = newFolderMode();
    struct stat own {};
    if (lastData.isValid() && FolderHandle::statFd(lastData.fd(), &own) == 0)
        mode = own.st_mode & 07777;
    const auto besideAnother = [&](const QString& name) {
        MP_Console("%s: another user's, or it could not be moved: left as it is\r\n",
                   encoded(folder.pathOf(name)).constData());
        *beside = name;
        return Settled::Beside;
    };
    // Keeps the user's entry `name` aside; false when it is not the user's (it then gets back the name it had
    // where that is free).
    const auto keepAside = [&](const QString& name) {
        return !rules.keepAside(name, KeptAside::DataFolder, dataName, true).isEmpty();
    };
    QString away;
    struct stat there {};
    if (folder.statAt(dataName, &there)) {
        const Verdict verdict = rules.underDataFolderName(there);
        if (verdict == Verdict::Leave || (verdict == Verdict::KeepAside && !keepAside(dataName)))
            return besideAnother(dataName);
        if (verdict == Verdict::Remove) {
            away = moveOff(folder, dataName, stagingPattern(paths));
            if (away.isEmpty()) {
                MP_Console("rename: %s failed\r\n", encoded(paths.dataFolder).constData());
                return Settled::Failed;
            }
            if (!namesFolder(folder, away, lastData)) {
                // Something else had the name when it was moved, or has taken the hidden name since. The user's
                // own is kept aside; another user's entry stays where it is (no save of the user's removes it).
                struct stat moved {};
                if (folder.statAt(away, &moved) && folder.usersOwn(moved))
                    keepAside(away);
                away.clear();
            }
        }
    }
    const auto putBack = [&] {
        if (!away.isEmpty())
            folder.renameTo(away, folder, dataName, nullptr, false);
    };
    if (!folder.renameTo(stagingName, folder, dataName, nullptr, false)) {
        MP_Console("rename: %s -> %s failed\r\n", encoded(folder.pathOf(stagingName)).constData(),
                   encoded(paths.dataFolder).constData());
        putBack();
        return Settled::Failed;
    }
    if (!namesFolder(folder, dataName, newFolder)) {
        // Another folder was put under the hidden name between the check and the rename: it goes back there
        // and the last good data folder takes its name again.
        MP_Console("%s: no longer the folder of this save\r\n", encoded(folder.pathOf(stagingName)).constData());
        if (!away.isEmpty())
            folder.exchange(dataName, folder, away);
        return Settled::Failed;
    }
    FolderHandle::chmodFd(newFolder.fd(), mode | (held.st_mode & S_ISGID));
    folder.sync();
    // Where the disk gives entries numbers of its own, what it took may not read back at once (a cloud drive that
    // uploads files a while after their close reads nothing, or nothing yet, of a folder renamed meanwhile): the
    // project is saved once its data read back at their name, for the opens and saves that follow.
    if (!folder.keepsNumbers())
        readsBack(folder.subFolder(dataName), state);
    step(ProjectStep::DataFolderPlaced, away);
    if (!away.isEmpty())
        discardFolder(folder, away, lastData);
    return Settled::DataFolder;
}

namespace {

// Writes `n` bytes of `data` to the open file `out`; false with errno.
bool writeAllTo(int out, const char* data, qint64 n) {
    for (qint64 done = 0; done < n;) {
        const ssize_t w = ::write(out, data + done, size_t(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

// Writes a copy of the file `name` of `folder`, which must still be the file `there`, as the new file `copyName`
// (created exclusively, never through a link) with the mode of the user's own file: its bytes read through one
// descriptor and synced. Where `parked` is given and the file holds the bytes the save read as the last file
// (parked->read), the copy holds parked->marked instead: the last file marked as parked by this save. False with
// errno; a copy begun is removed again.
bool copyAs(const FolderHandle& folder, const QString& name, const struct stat& there, const QString& copyName,
            const ParkedCopy* parked) {
    struct stat read {};
    const int in = folder.openForRead(name, -1, nullptr, &read);
    if (in < 0)
        return false;
    if (read.st_dev != there.st_dev || read.st_ino != there.st_ino) {
        ::close(in);
        errno = EAGAIN; // it changed: looked at again
        return false;
    }
    // The last file is small: read whole, it is told from anything else by its bytes.
    bool last = false;
    if (parked && read.st_size == parked->read.size()) {
        QByteArray whole;
        last = FolderHandle::readOpened(::dup(in), read.st_size, ProjectKeys::kMaxProjectFileBytes, &whole) &&
               whole == parked->read;
        if (::lseek(in, 0, SEEK_SET) != 0) {
            ::close(in);
            return false;
        }
    }
    const int out = folder.createFile(copyName, 0600);
    struct stat made {};
    bool ok = out >= 0 && FolderHandle::statFd(out, &made) == 0;
    if (ok)
        StagedAttributes(folder.fd(), name).applyTo(out);
    if (ok && last) {
        ok = writeAllTo(out, parked->marked.constData(), parked->marked.size());
    } else {
        char buffer[1 << 16];
        for (qint64 left = read.st_size; ok;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0 && left == 0;
                if (!ok && n == 0)
                    errno = EAGAIN; // shorter than it was: changed while read
                break;
            }
            ok = writeAllTo(out, buffer, n);
            left -= n;
        }
    }
    ok = ok && ::fsync(out) == 0;
    const int error = errno;
    ::close(in);
    if (out >= 0)
        ::close(out);
    if (!ok && out >= 0 && folder.sameEntry(copyName, made))
        folder.remove(copyName);
    errno = error;
    return ok;
}

// On a file system that cannot trade places (exFAT, FAT, network shares), or whose numbers do not last: the new file
// (under `keeper`, its first hidden name, which its keys record for the file it replaces) first moves to another
// hidden name; then what stands under the project file's name (`there`, a file) takes `keeper` as a second name,
// where the file system has links and keeps its numbers, else a copy of its bytes does (the last file a copy marked
// as parked by this save, `parked`); then the new file replaces it under the name, while the name still is `there`.
// The name so holds the old file or the new one at every moment, and the old one ends under `keeper` as where the
// exchange leaves it (its status in `kept`: a copy is a file of its own). False with the system's error number in
// `error`, EAGAIN when the name changed meanwhile; the new file then stays staged (under whichever hidden name it
// has) and nothing is kept under `keeper`.
bool keepThenReplace(const FolderHandle& folder, const QString& name, StagedFile& file, const struct stat& there,
                     const QString& keeper, struct stat* kept, int* error, const ParkedCopy* parked) {
    const auto fail = [&](int reason) {
        *error = reason;
        return false;
    };
    if (file.stagingName() == keeper) {
        const QString moved = moveOff(folder, keeper, temporaryNamePattern(name));
        if (moved.isEmpty())
            return fail(errno);
        if (!file.movedTo(moved))
            return fail(EINVAL); // someone else's file had taken the hidden name: it stays where it went
    }
    // A second name is a mark of the file only where its number lasts; elsewhere the save parks a copy it marks.
    const bool linked =
        !parked && FolderHandle::linkAt(folder.fd(), encoded(name).constData(), folder.fd(), encoded(keeper).constData()) == 0;
    if (!linked) {
        // (A FUSE driver may answer a link it cannot make with an input/output error: rclone does.)
        if (!parked && errno != EPERM && errno != EMLINK && !FolderHandle::lacksCall(errno) &&
            !(errno == EIO && !folder.keepsNumbers()))
            return fail(errno);
        if (!copyAs(folder, name, there, keeper, parked))
            return fail(errno);
    }
    if (!folder.statAt(keeper, kept) || !S_ISREG(kept->st_mode))
        return fail(EAGAIN);
    // Only what this save put under the name goes again: the second name of `there`, or the copy.
    const auto dropKeeper = [&] {
        if (folder.sameEntry(keeper, *kept))
            folder.remove(keeper);
    };
    if (!folder.sameEntry(name, there)) {
        dropKeeper();
        return fail(EAGAIN);
    }
    if (!file.commit()) {
        dropKeeper();
        return fail(file.error());
    }
    return true;
}

} // namespace

// Puts the save's new project file `file` (finished, still under its hidden name, as created: `made`) under
// the project file's name `name` without ever replacing anything unseen: where nothing stands there it is
// renamed (never over a name taken meanwhile), else it trades places with what stands there in one step, which
// is then under the new file's hidden name (`displaced`; its status as it stood under the name in `was`, and as it
// stands now in `kept`). A folder under the name gets it back and fails the save (EISDIR). On a file system that
// cannot trade places, what stands there is kept under that hidden name first and the new file replaces it
// (keepThenReplace); so it is where the disk keeps no numbers and the save parks the last file as a marked copy
// (`parked`), which no exchange of names could mark. False with the system's error number in `error` (the new file
// then stays staged). What stands there is kept under `keeper`: the new file's first hidden name, or where the disk
// gives an entry a new number when it is renamed, a fresh one.
bool placeProjectFile(const FolderHandle& folder, const QString& name, StagedFile& file, const struct stat& made,
                      const QString& keeper, QString* displaced, struct stat* was, struct stat* kept, int* error,
                      const ParkedCopy* parked) {
    if (parked && folder.keepsNumbers())
        parked = nullptr; // the last file itself is parked there, known by its place and its links
    displaced->clear();
    const auto fail = [&](int reason) {
        *error = reason;
        return false;
    };
    bool placed = false, letGo = false;
    for (int attempt = 0; attempt < 100 && !placed; ++attempt) {
        const QString staged = file.stagingName();
        // The hidden name must still be the file written: someone could have put his own there.
        struct stat now {};
        if (!folder.statAt(staged, &now) || !S_ISREG(now.st_mode) || now.st_dev != made.st_dev ||
            now.st_ino != made.st_ino)
            return fail(EINVAL);
        if (folder.renameTo(staged, folder, name, nullptr, false)) {
            placed = true;
            break;
        }
        // A share that renames no file still open (smbnetfs) renames it once it is let go (synced).
        if (errno == EBUSY && !letGo && (letGo = file.letGo()))
            continue;
        if (errno != EEXIST)
            return fail(errno);
        if (!parked && folder.exchange(staged, folder, name)) {
            if (folder.statAt(staged, was)) {
                if (S_ISDIR(was->st_mode)) {
                    folder.exchange(staged, folder, name);
                    return fail(EISDIR);
                }
                *displaced = staged;
                *kept = *was;
            }
            placed = true;
            break;
        }
        if (!parked && errno == ENOENT)
            continue; // the name was freed meanwhile
        if (!parked && !FolderHandle::lacksCall(errno))
            return fail(errno);
        struct stat there {};
        if (!folder.statAt(name, &there))
            continue;
        if (S_ISDIR(there.st_mode))
            return fail(EISDIR);
        if (keepThenReplace(folder, name, file, there, keeper, kept, error, parked)) {
            *displaced = keeper;
            *was = there;
            step(ProjectStep::ProjectFileNamed, name);
            return true;
        }
        if (*error != EAGAIN)
            return false;
    }
    if (!placed)
        return fail(EEXIST);
    step(ProjectStep::ProjectFileNamed, name);
    folder.sync();
    return true;
}

} // namespace projectstore
