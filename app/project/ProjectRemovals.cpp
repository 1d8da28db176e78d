// What a save removes, what it keeps aside and says, and what it leaves: the one place that answers for every
// entry a save meets under the project's names (SaveRules), from what the save holds and what the project's files
// record; the save's steps, the settling of the data folder and the open that hands a project to the window ask it.
//
// The words. The project's own file is the user's file under the project file's name that stands where its save wrote
// it: the file the window's project opened as its own or last saved (HeldProject: opened through a file that records
// its own place through its one link, or whose data folder is the one its save made there, or, where the disk numbers
// entries anew, that stands on the disk and at the path its save recorded), or, for a save under another name, such a
// file there (ownProjectFile). Only its record names what the project's cut-off saves left ("SupersededFile" and what
// follows it, "FormerIds"): a project opened through a copy or another user's file has no identity of its own yet and
// follows no record. A mark is what a save writes into what it leaves for a later save to remove, with its own new
// state, which no copy made before the save and no other save carries (ProjectFiles.h): "ParkedBy" in the copy of the
// last file it parks where the disk keeps no numbers, and "project.successor" in each data folder it replaces.
//
// The rule. A save removes only what is the project's own and either its own making or replaced by it:
//  1. what it made itself and did not commit: its new folder and its new file when it fails;
//  2. the project's last file, once the new file has its name and the new folder is the data folder: the last file
//     is the user's file under the project file's name that the window's project knows as its own (the identity and
//     the state it last saved or opened, HeldProject::ownsFile), or, for any other name, the user's file whose data
//     folder is its save's (ownProjectFile); it waits under the new file's first hidden name until then (where the
//     disk keeps no numbers, as a copy marked with the save's state), and is known there by the number it showed when
//     the save read it, by that mark, or by the identity and the state it holds;
//  3. the data folder it found under the data folder's name, when that carries the project's identity in a state
//     the project may replace (ProjectIdentity::owns: the state the project holds, or one never committed), or was
//     replaced by a save of the project (6);
//  4. the folder of a cut-off save the last file names as its data folder ("DataStaging"), on the same terms;
//  5. what cut-off saves of the project left under the names of its leftovers: folders that are its own on the
//     same terms or hold nothing of any project; files that record its identity and a state never committed, or
//     hold nothing; and the lock an earlier version's save left beside such a file;
//  6. what saves of the project cut off after their new file took the name (before they removed what they replaced)
//     left, known by the own file's record and those saves' marks, never by what a copy carries as well: the file the
//     last file's save parked under the hidden name the own file records ("SupersededFile"), where it is the file that
//     record describes (SaveRules::parkedBy: the copy that save marked with its state; on a disk that keeps its
//     numbers, the file itself, showing the place and the count of links the save read, "SupersededPlace" and
//     "SupersededLinks", which a file of an earlier version does not record), then the file that file's save parked,
//     and so on; and the folders such a save marked as replaced (SaveRules::replacedFolder: the mark of the own file's
//     state, or of the state of a parked file that is the file its save wrote here). Identity and state prove a
//     project's lineage, which every copy carries, and a member may rename a copy of any state to any name: alone they
//     decide only where every entry shows one owner (a card mounted for another user, or by root), and anyone who may
//     write the folder may remove any entry in it by hand. Anything a save cannot prove so is kept aside and said.
// A save writes only onto the disk its project is on: where that disk went while the window held the project, only
// onto the project's own disk come back (HeldProject::lastFileStandsIn), never onto another disk now at its path.
// Anything else of the user's under those names (a copy, a backup, an earlier committed state, what an older
// version left, the file of another project's or a file that is no project file) is moved aside once, under a name
// of its own (".<name>.kept.XXXXXX", which no save takes for anything), and the save says so as information. Another
// user's entry, a link and another project's file or folder under a leftover name are left where they are; another
// user's file under the project file's name is moved aside (the new file takes the name) and said, and another
// user's entry under the data folder's name stays, the new folder beside it under its hidden name, which the
// project file names. A save never removes an earlier committed state of the project but those its own cut-off saves'
// records name (6), and it removes or keeps aside a file or folder only while its name still is the one it judged: a
// folder it holds open, a file held open while it is judged (let go before it goes) or known by what it holds. A
// disk that numbers its entries as it loads them (exFAT, FAT) gives what nobody holds open a new number whenever the
// kernel drops it from its caches, within one save too: a number that was not held decides nothing alone (where it
// no longer matches, what the entry holds decides, or the step looks again).
//
// Inside the new folder everything is the save's own: the undo points it copies anew replace what it carried.
#include "app/project/ProjectStoreParts.h"

#include "engine/mp_console.h"

#include <QSettings>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace projectstore;

namespace projectstore {


// Whether `name` is a file a save of the project file leaves when it is cut off: its new file under the
// pattern (".<name>.orvaneProject.XXXXXX"), or what the settings class made beside such a file while
// writing it by name in earlier versions (the lock "<new file>.lock" and the new content
// "<new file>.XXXXXX").
bool isLeftoverFileName(const QString& name, const QString& pattern) {
    if (isStagingName(name, pattern))
        return true;
    const QString staged = name.left(pattern.size());
    const QString rest = name.mid(pattern.size());
    if (!isStagingName(staged, pattern))
        return false;
    if (rest == QLatin1String(".lock"))
        return true;
    return rest.size() == 7 && rest.at(0) == QLatin1Char('.') && isRandomPart(rest.mid(1));
}

// The marks a save gives each folder it makes, written before anything else: its place, its state, its
// identity (last: a folder without it holds nothing of any project); and the mark of the save that replaces it.
bool isFolderMark(const QString& name) {
    return name == QLatin1String(kProjectIdFile) || name == QLatin1String(kProjectStateFile) ||
           name == QLatin1String(kProjectPlaceFile) || name == QLatin1String(kProjectSuccessorFile);
}

// Removes a folder of the project's (a failed save's, a cut-off save's, the last data folder) by its
// descriptor: its entries are removed inside the folder held (its identity, the mark of the save that replaces it,
// its state and then its place last, and only once everything else went, so that what a removal that failed or was
// cut off leaves is still known as the project's, or as holding nothing of any project), and the emptied folder only
// while its name still is that folder; a folder put under the name meanwhile stays.
void discardFolder(const FolderHandle& folder, const QString& name, const FolderHandle& held) {
    if (!held.isValid())
        return;
    bool rest = true;
    for (const QString& entry : held.entries()) {
        if (!isFolderMark(entry))
            rest = held.removeTree(entry) && rest;
    }
    if (!rest)
        return;
    // Where the disk numbers entries anew, the name is known by what the folder lists, its marks among them, which go
    // next (only an empty folder is ever removed by its name: one that holds no marks either may go as it is).
    const bool named = folder.keepsNumbers() || namesFolder(folder, name, held) || held.entries().isEmpty();
    for (const char* mark : {kProjectIdFile, kProjectSuccessorFile, kProjectStateFile, kProjectPlaceFile})
        held.remove(QLatin1String(mark));
    struct stat own {};
    if (FolderHandle::statFd(held.fd(), &own) == 0 && named && (!folder.keepsNumbers() || folder.sameEntry(name, own)))
        ::unlinkat(folder.fd(), encoded(name).constData(), AT_REMOVEDIR);
}

bool isMarkStagingName(const QString& name) {
    static const QString patterns[] = {temporaryNamePattern(QLatin1String(kProjectIdFile)),
                                       temporaryNamePattern(QLatin1String(kProjectStateFile)),
                                       temporaryNamePattern(QLatin1String(kProjectPlaceFile)),
                                       temporaryNamePattern(QLatin1String(kProjectSuccessorFile))};
    return std::any_of(std::begin(patterns), std::end(patterns),
                       [&](const QString& pattern) { return isStagingName(name, pattern); });
}

// Whether the folder holds nothing of any project: no entry, or only what a save makes before its identity
// is in place (its place and its state, and the new files of the marks under their hidden names). A save cut
// off that early, or a removal cut off after the identity went, leaves such a folder.
bool holdsNoProjectData(const FolderHandle& folder) {
    for (const QString& name : folder.entries()) {
        if (name == QLatin1String(kProjectIdFile))
            return false;
        if (!isFolderMark(name) && !isMarkStagingName(name))
            return false;
    }
    return true;
}

// Whether `bytes` are what the settings class's lock file holds: the process id, the program's name and the host's
// name, each on a line of its own, and perhaps a line or two more.
bool lockFileText(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    bool number = false;
    return bytes.endsWith('\n') && lines.size() >= 4 && lines.size() <= 6 && lines.first().toLongLong(&number) > 0 &&
           number;
}

// The name an entry kept aside takes beside the project: ".<name>.kept.XXXXXX" for the name `name` it
// stood under or belongs to (a long name shortened before ".kept"), which no save of any project takes for a
// leftover or a data folder.
QString keptPattern(const QString& name) {
    const QString mark = QStringLiteral(".kept");
    QString pattern = temporaryNamePattern(name, 255 - int(mark.size()));
    pattern.insert(pattern.size() - 7, mark);
    return pattern;
}

// Moves the entry `from` to a fresh name of `pattern` beside it, never over anything. The name, or empty with
// errno when it could not be moved.
QString moveOff(const FolderHandle& folder, const QString& from, const QString& pattern) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = randomName(pattern);
        if (folder.renameTo(from, folder, name, nullptr, false))
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}


// --- the rules ----------------------------------------------------------------------------------------------

SaveRules::SaveRules(const FolderHandle& folder, const ProjectPaths& paths) : folder_(folder), paths_(paths) {}

// The last good project: its identity, which the save carries and removes by (ProjectIdentity), and the folders of
// its state. Under the file name of the project the work belongs to, it is the one that project's open read or its
// last save wrote (the held project): what stands under the name then is the project's own file only when it is the
// user's and that project's (HeldProject::ownsFile), and anything else (a copy, another project's file, another
// state of the project) is not, whose identity and keys the save does not take (it keeps the file aside and says
// so). Under any other name (a save as, an undo point) it is the identity of the user's own project file there that
// is its project's own (ownProjectFile), or a new project's. Of the folders: the cut-off save's the project file
// names and the data folder, each when it is the project's own to replace (the only folders under those names the
// save may remove); and the folder the work was read from, wherever it stands now (another member moved it off the
// name, or it is no folder the project may replace, as the one a copy's open read): the new folder starts with the
// entries of the first of these there is.
void SaveRules::findLastProject(const QSettings* last, const struct stat& file, const HeldProject* held,
                                FolderHandle underName) {
    lastFile = file;
    Parked record;
    // Only the record of the project's own file names what its cut-off saves left: a project opened through a copy or
    // through another user's file has no identity of its own yet, and follows no record.
    bool ownRecord = false;
    if (held) {
        identity = held->identity(folder_);
        ownRecord = !held->id.isEmpty();
        if (ownRecord)
            record = held->parked;
    }
    if (last) {
        if (held) {
            ownFile = held->ownsFile(*last, lastFile, folder_);
        } else {
            // Its data folder is the one it reads: the folder of a cut-off save it names, else the data folder.
            const FolderHandle cutOffRead = openCutOffFolder(
                folder_, paths_, last->value(QLatin1String(kStagingKey)).toString(), ProjectIdentity::of(*last));
            const FolderHandle& reads = cutOffRead.isValid() ? cutOffRead : underName;
            ownFile = reads.ownedByUser() && ownProjectFile(*last, lastFile, paths_, folder_, reads, false);
            ownRecord = ownFile;
            if (ownFile) {
                identity = ProjectIdentity::savedBy(*last);
                // Where the disk numbers entries anew, the folder the file reads, holding its identity and state, is
                // known by the number it shows while the save holds it.
                if (!folder_.keepsNumbers() && !identity.state.isEmpty() && identity.reads(reads)) {
                    identity.device = reads.device();
                    identity.inode = reads.inode();
                }
            }
        }
        if (ownFile) {
            lastId = last->value(QLatin1String(kProjectIdKey)).toString();
            lastState = last->value(QLatin1String(kSavedStateKey)).toString();
            lastStaging = last->value(QLatin1String(kStagingKey)).toString();
            if (ownRecord)
                record = Parked::recordedIn(*last);
            // The cut-off save's folder is replaced where it is the project's own and nobody else may write it, or it
            // holds the state the window read (a disk that gives every folder the same permissions, as exFAT does,
            // lets everyone write every folder).
            cutOff = cutOffCandidate(folder_, paths_, lastStaging);
            DataFolderId carried;
            const bool owned = cutOff.isValid() && identity.owns(cutOff, &carried);
            const bool heldState = !identity.state.isEmpty() && carried.state == identity.state;
            if (cutOff.isValid() && !(owned && (!cutOff.othersMayWrite() || heldState)))
                cutOff = FolderHandle();
        } else if (ownRecord) {
            // Another save of the project committed the file under its name (on another computer, through another
            // mount, while the window held it): its states are committed, not what a cut-off save of this one left.
            const ProjectIdentity there = ProjectIdentity::of(*last);
            if (there.id == identity.id && !there.state.isEmpty()) {
                for (const QString& committed : QStringList{there.state} + there.history)
                    if (!identity.committed(committed) && identity.history.size() < kMaxSaveHistory)
                        identity.history.append(committed);
            }
        }
    }
    if (!IsProjectId(identity.id))
        identity = ProjectIdentity{NewProjectId()}; // a new project
    // The state the project's own file holds proves what its save marked as replaced; so does that of each file a
    // cut-off save parked, where it is the file its own save wrote as the project's file here.
    if (ownRecord && IsProjectId(identity.state))
        proven.append(identity.state);
    // The files cut-off saves parked, each where the record of the file after it says.
    const QString pattern = temporaryNamePattern(paths_.fileName);
    QString parker = identity.state;
    while (parked.size() < size_t(kMaxSaveHistory) && isStagingName(record.name, pattern) &&
           std::none_of(parked.begin(), parked.end(), [&](const Parked& p) { return p.name == record.name; })) {
        ProjectKeys keys;
        struct stat st {};
        if (!keys.read(folder_, record.name, &st) || !parkedBy(record, *keys.settings(), st, parker))
            break;
        parked.push_back(record);
        if (savedHere(*keys.settings(), st) && !proven.contains(record.state))
            proven.append(record.state);
        parker = record.state;
        record = Parked::recordedIn(*keys.settings());
    }
    lastData = std::move(underName);
    DataFolderId underNameHolds;
    if (lastData.isValid() &&
        (!lastData.ownedByUser() || !(identity.owns(lastData, &underNameHolds) || replacedFolder(underNameHolds))))
        lastData = FolderHandle();
    struct stat heldNow {};
    if (!cutOff.isValid() && !lastData.isValid() && held && held->dataNow(&heldNow) && held->data.ownedByUser() &&
        !held->data.othersMayWrite())
        heldData = held->data.duplicate();
}

Parked Parked::recordedIn(const QSettings& keys) {
    bool number = false;
    const qint64 links = keys.value(QLatin1String(kSupersededLinksKey)).toLongLong(&number);
    const QString state = keys.value(QLatin1String(kSupersededKey)).toString();
    return {keys.value(QLatin1String(kSupersededFileKey)).toString(), IsProjectId(state) ? state : QString(),
            keys.value(QLatin1String(kSupersededPlaceKey)).toString(), number && links > 0 ? links : -1};
}

bool SaveRules::knowsId(const QString& id) const {
    return IsProjectId(id) && (id == identity.id || identity.knewId(id));
}

bool SaveRules::parkedBy(const Parked& record, const QSettings& keys, const struct stat& st,
                         const QString& parker) const {
    if (!S_ISREG(st.st_mode) || !folder_.usersOwn(st) || !IsProjectId(record.state) ||
        !knowsId(keys.value(QLatin1String(kProjectIdKey)).toString()) ||
        keys.value(QLatin1String(kSavedStateKey)).toString() != record.state)
        return false;
    // The copy the parking save wrote, marked with its own state.
    if (IsProjectId(parker) && keys.value(QLatin1String(kParkedByKey)).toString() == parker)
        return true;
    // The file itself, parked by an exchange of names or a second link: the place and the count of links its save read.
    // A file of an earlier version records neither, and proves nothing.
    if (folder_.keepsNumbers())
        return !record.place.isEmpty() && record.place == PlaceText(st.st_dev, st.st_ino) &&
               qint64(st.st_nlink) == record.links;
    // Where every entry shows one owner, anyone who may write the folder may remove any entry in it by hand.
    return !folder_.keepsOwners();
}

bool SaveRules::savedHere(const QSettings& keys, const struct stat& st) const {
    return folder_.keepsNumbers() ? RecordsPlace(keys, kSavedFileKey, st.st_dev, st.st_ino) && st.st_nlink == 1
                                  : standsWhereSaved(keys, folder_, paths_.fileName);
}

namespace {

// Whether the file `name` of `folder` records the identity `id` and the state `state` (its status as read to `st`).
bool recordsIdAndState(const FolderHandle& folder, const QString& name, const QString& id, const QString& state,
                       struct stat* st = nullptr) {
    ProjectKeys keys;
    return keys.read(folder, name, st) && keys.settings()->value(QLatin1String(kProjectIdKey)).toString() == id &&
           keys.settings()->value(QLatin1String(kSavedStateKey)).toString() == state;
}

} // namespace

// The last file is known by the number it showed when the save read it, or, where the disk gave it a new one since
// (exFAT and FAT number anew what the kernel dropped from its caches), by the identity and the state it holds: a file
// that holds them is the last file or a copy of it, and removing a copy loses nothing. It is not held open meanwhile:
// a FUSE driver keeps a file that is replaced or removed while open under a hidden name of its own until it is let
// go, which a card pulled out before then keeps for good.
bool SaveRules::holdsLastFile(const QString& name, const struct stat& now, const struct stat& known) const {
    if (now.st_dev == known.st_dev && now.st_ino == known.st_ino)
        return true;
    // A copy another member put under the name is not it while the file the save knew stands under another name.
    struct stat st {};
    return IsProjectId(lastId) && IsProjectId(lastState) &&
           recordsIdAndState(folder_, name, lastId, lastState, &st) && folder_.usersOwn(st) &&
           !fileStandsIn(folder_, known, lastId, lastState);
}

Verdict SaveRules::displacedFile(const struct stat& was, const QString& displaced) const {
    return ownFile && holdsLastFile(displaced, was, lastFile) ? Verdict::Remove : Verdict::KeepAside;
}

Verdict SaveRules::keptLastFile() const {
    struct stat now {};
    return !keptFile.isEmpty() && folder_.statAt(keptFile, &now) && holdsLastFile(keptFile, now, keptStat)
               ? Verdict::Remove
               : Verdict::Leave;
}

bool fileStandsIn(const FolderHandle& folder, const struct stat& file, const QString& id, const QString& state) {
    for (const QString& name : folder.entries()) {
        struct stat st {};
        if (folder.statAt(name, &st) && S_ISREG(st.st_mode) && st.st_dev == file.st_dev && st.st_ino == file.st_ino &&
            recordsIdAndState(folder, name, id, state))
            return true;
    }
    return false;
}

Verdict SaveRules::underDataFolderName(const struct stat& there) const {
    if (lastData.isValid() && namesFolder(folder_, dataFolderName(paths_), lastData))
        return Verdict::Remove;
    return folder_.usersOwn(there) ? Verdict::KeepAside : Verdict::Leave;
}

bool SaveRules::replacedFolder(const DataFolderId& carried) const {
    if (carried.kind != DataFolderId::Id || !knowsId(carried.id))
        return false;
    // Marked by a save of the project's own as the folder it replaces.
    if (IsProjectId(carried.successor) && proven.contains(carried.successor))
        return true;
    // Where every entry shows one owner, the state a cut-off save's parked file holds tells its folder.
    return !folder_.keepsOwners() && (carried.placed || !folder_.keepsNumbers()) &&
           std::any_of(parked.begin(), parked.end(), [&](const Parked& p) { return p.state == carried.state; });
}

Verdict SaveRules::leftoverFolder(const QString& name, const FolderHandle& inside) const {
    if (!inside.isValid() || !inside.ownedByUser())
        return Verdict::Leave;
    DataFolderId carried;
    const ProjectIdentity::Claim claim = identity.claim(inside, &carried);
    if (claim == ProjectIdentity::Own || holdsNoProjectData(inside) || replacedFolder(carried))
        return Verdict::Remove;
    return claim == ProjectIdentity::Kin && folder_.holds(name, inside) ? Verdict::KeepAside : Verdict::Leave;
}

// A file of the project file's leftover pattern, read once by descriptor. Removed: a new project file of a cut-off
// save of the project (it records the project's identity and a state that was never committed, or holds nothing
// yet), a project file a save of the project replaced, recording its own place, under the hidden name that save
// recorded (superseded()), or the lock file an earlier version's save left beside its new file (`besideOwn`: that
// file is the project's own and went). Kept aside: a project file that carries the project's identity, or what its
// file recorded, or an identity the project had before, and is none of those (a copy of the project's file, an
// earlier committed state kept through a second link, the file a cut-off first save of a copy replaced, a file of an
// older version's cut-off save); and any other file of the user's that is no project file (a photograph, notes:
// another member may rename any of the user's files to the pattern). Left: one that records another identity, or
// none while the project has one (another member may rename the user's file of another project to the pattern).
Verdict SaveRules::leftoverFile(const QString& name, bool besideOwn, struct stat* read, HeldFile* held) const {
    if (besideOwn && name.endsWith(QLatin1String(".lock"))) {
        QByteArray bytes;
        const int fd = folder_.openForRead(name, 1024, nullptr, read);
        *held = HeldFile::of(fd);
        if (fd >= 0 && FolderHandle::readOpened(fd, read->st_size, 1024, &bytes) && lockFileText(bytes))
            return Verdict::Remove;
    }
    ProjectKeys keys;
    if (!keys.read(folder_, name, read, held)) {
        // Larger than a project file can be, or no file to read: no project file at all.
        *held = HeldFile(folder_.openForRead(name, -1, nullptr, read));
        return held->isOpen() || folder_.statAt(name, read) ? Verdict::KeepAside : Verdict::Leave;
    }
    if (read->st_size == 0)
        return Verdict::Remove; // holds nothing: a new file of a save cut off before it wrote its keys
    const QSettings& settings = *keys.settings();
    const bool hasId = settings.contains(QLatin1String(kProjectIdKey));
    if (!hasId && !settings.contains(QStringLiteral("Version")))
        return Verdict::KeepAside; // no project file
    const QString recorded = settings.value(QLatin1String(kProjectIdKey)).toString();
    const bool ours = hasId && IsProjectId(identity.id) && recorded == identity.id;
    const QString state = settings.value(QLatin1String(kSavedStateKey)).toString();
    // A file a cut-off save parked, where the record of the file after it says; and the last file this save parked,
    // which it knows by its own record.
    for (size_t level = 0; level < parked.size(); ++level) {
        if (name == parked[level].name &&
            parkedBy(parked[level], settings, *read, level == 0 ? identity.state : parked[level - 1].state))
            return Verdict::Remove;
    }
    if (!keptFile.isEmpty() && name == keptFile && holdsLastFile(name, *read, keptStat))
        return Verdict::Remove;
    if (ours && IsProjectId(state)) {
        // Never committed: wherever it stands now, or where it was made for a project saved before states.
        const bool placed = RecordsPlace(settings, kSavedFileKey, read->st_dev, read->st_ino);
        if (!identity.committed(state) && (placed || !identity.state.isEmpty()))
            return Verdict::Remove;
    }
    const bool opened = hasId ? identity.knewId(recorded) : identity.acceptsNone;
    return ours || opened ? Verdict::KeepAside : Verdict::Leave;
}

QString SaveRules::keepAside(const QString& name, KeptAside::Kind kind, const QString& from, bool usersOnly) {
    const bool aFolder = kind == KeptAside::DataFolder || kind == KeptAside::LeftoverFolder;
    const QString as = moveOff(folder_, name, keptPattern(aFolder ? dataFolderName(paths_) : paths_.fileName));
    if (as.isEmpty())
        return {};
    struct stat moved {};
    if (usersOnly && (!folder_.statAt(as, &moved) || !folder_.usersOwn(moved))) {
        // Someone else's had taken the name meanwhile: it gets its name back where that is free.
        folder_.renameTo(as, folder_, name, nullptr, false);
        errno = EPERM;
        return {};
    }
    kept.push_back({kind, from.isEmpty() ? name : from, as});
    return as;
}

// The work belongs to the opened project now: known by the identity and the state its file records when the file is
// the project's own (ownProjectFile): the user's, whose data folder read is the one its save made where it made it
// (however many names the file has, wherever it stands now: a tool may have rewritten it, a snapshot given it a
// second name), or which records its own place, opened through its one link, beside the folder its save made; else
// (a file that records no identity, a copy of another project, a second link to a file whose folder is a copy, a
// file saved before files recorded their place, a disk that gives new inode numbers at each mount) by the file and
// the data folder read, until its next save gives it an identity of its own. It holds the data folder read, and
// takes it for its own as its file says: for the project's own file, a folder that holds the state the file records
// (or, for a file saved before states, the folder the file records as saved with it; any other is not: a copy of it
// that another member put under the name); for any other file, the folder read unless it records its own place or
// is the folder the file records as saved with it (the folder of the file whose save made it, which another member
// may have put under this file's name).
std::unique_ptr<HeldProject> heldAfterOpen(const QString& path, const OpenedProject& opened,
                                           const QSettings& settings) {
    auto held = std::make_unique<HeldProject>();
    held->path = path;
    held->file = opened.file;
    const ProjectIdentity identity = ProjectIdentity::savedBy(settings);
    held->state = identity.state;
    held->history = identity.history;
    held->data = opened.data.duplicate();
    if (opened.folder.usersOwn(opened.file) && !identity.acceptsNone &&
        ownProjectFile(settings, opened.file, ProjectPaths(path), opened.folder, opened.data, true)) {
        held->id = identity.id;
        // Only the project's own file names what its cut-off saves left, and the identities it had before.
        held->parked = Parked::recordedIn(settings);
        held->formerIds = identity.formerIds;
        // Where the disk numbers entries anew, the folder its own file reads (its identity and state) is its own.
        held->dataOwn = identity.owns(opened.data) ||
                        (!opened.folder.keepsNumbers() && !identity.state.isEmpty() && identity.reads(opened.data));
    } else {
        held->copied = identity.acceptsNone ? QString() : identity.id;
        held->dataOwn = !RecordsPlace(settings, kSavedDataKey, opened.data.device(), opened.data.inode()) &&
                        !ReadDataFolderId(opened.data).placed;
    }
    return held;
}

} // namespace projectstore

// --- the project the window holds --------------------------------------------------------------------------

bool HeldProject::ownsFile(const QSettings& keys, const struct stat& st, const FolderHandle& folder) const {
    if (!folder.usersOwn(st))
        return false;
    const QString recorded = keys.value(QLatin1String(kProjectIdKey)).toString();
    const bool held = st.st_dev == file.st_dev && st.st_ino == file.st_ino;
    if (id.isEmpty() && copied.isEmpty())
        return held && !keys.contains(QLatin1String(kProjectIdKey));
    if (recorded != (id.isEmpty() ? copied : id) || keys.value(QLatin1String(kSavedStateKey)).toString() != state)
        return false;
    if (held || (!id.isEmpty() && RecordsPlace(keys, kSavedFileKey, st.st_dev, st.st_ino)))
        return true;
    return !state.isEmpty() && !heldFileStandsIn(folder);
}

bool HeldProject::heldFileStandsIn(const FolderHandle& folder) const {
    return fileStandsIn(folder, file, id.isEmpty() ? copied : id, state);
}
