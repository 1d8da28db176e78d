#include "app/project/CProjectStore.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "engine/mp_settings_folder.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/IProject.h"
#include "model/project/ProjectFiles.h"
#include "model/project/UndoFiles.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CModelProgress.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"
#include "model/services/FolderHandle.h"
#include "model/services/StagedFile.h"
#include "model/services/WriteProblem.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/LastSaveSettings.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSaveStep = 9;
constexpr int kRecoveryStep = 16;
constexpr int kCleanStep = 17;
constexpr const char* kProjectSuffix = ".orvaneProject";

IProjectUi g_realUi;
IProjectUi* g_ui = nullptr;

IMainWindowServices* services() {
    return IMainWindowServices::current();
}

QString trWindow(const char* text) {
    return QCoreApplication::translate("HDRMainWindow", text);
}

// A progress window for the length of one operation, when the dialogs show any.
class ProgressScope {
  public:
    ProgressScope(int delayMs) {
        if (IProjectUi::current()->showsProgress())
            thread_ = std::make_unique<HDRProgressThread>(1, delayMs);
    }

  private:
    std::unique_ptr<HDRProgressThread> thread_;
};

QString settingsFolder() {
    return CApplicationSettings::settingsFolder();
}

QString dateTimeText() {
    return QDate::currentDate().toString(Qt::TextDate) + QStringLiteral(" - ") +
           QTime::currentTime().toString(Qt::TextDate);
}

std::function<void(ProjectStep, const QString&)> g_stepHook;

void step(ProjectStep at, const QString& name) {
    if (g_stepHook)
        g_stepHook(at, name);
}

// --- the data folder of a save ---------------------------------------------------------------------------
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
// user under either name is never read, never carried into a save and never removed.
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
// it may replace (the one it holds, the one its last save replaced, or one that was never committed: what a
// save that was cut off left), never an earlier committed state (a backup kept through a second link, a copy).
// Anything else of the user's that stands under the data folder's name is moved aside under a name of its own
// (".<data folder>.kept.XXXXXX"), once, and the new data take the visible name: after every save the project's
// data stand under the project's own name. What stands under a name of the project's leftovers and carries its
// identity without being its own is moved aside the same way; each save says what it kept aside, once, as
// information. Another user's entry is not the user's to move: it stays, and the save says where the data are.

constexpr const char* kStagingKey = "DataStaging";

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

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

// Why a project cannot be read: nothing wrong, damaged or incomplete (a missing data folder, a link or no
// folder under its name), its data folder is another user's, or it is not this project's.
enum class ProjectProblem { None, Incomplete, Foreign, OtherProject };

// What a save made under the cut-off save's name is looked for: to read it (a load), or to take it as the project's
// own to carry and replace (a save).
enum class CutOff { Read, Replace };

// The folder under the hidden name of a cut-off save the file names (`staged`), where that is what the file's save
// made. Anyone may make a folder under that name beside a project in a shared folder, and another member may
// rename one of the user's there (a backup of an older state, say, since anyone who can read the file reads the
// name). So it must be the user's own and:
// - to read it, carry the identity and hold the state the file records (a copy of what the save made, if anything,
//   holds the same data); where the file is not the user's own (another member may have written it to name such a
//   folder), record its own place too; a file saved before states reads it only while nobody else may write it;
// - to replace it, be the project's own (ProjectIdentity::owns) and nobody else may write it, or hold the state
//   the window read (a disk that gives every folder the same permissions, as exFAT does, lets everyone write every
//   folder).
FolderHandle openCutOffFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged,
                              const ProjectIdentity& identity, CutOff use, bool usersFile = true) {
    if (!isStagingName(staged, stagingPattern(paths)))
        return {};
    FolderHandle cutOff = folder.subFolder(staged);
    if (!cutOff.isValid() || !cutOff.ownedByUser())
        return {};
    DataFolderId carried;
    const bool closed = !cutOff.othersMayWrite();
    const bool made = use == CutOff::Read
                          ? identity.reads(cutOff, &carried) &&
                                (identity.state.isEmpty() ? closed : usersFile || carried.placed)
                          : identity.owns(cutOff, &carried) &&
                                (closed || (!identity.state.isEmpty() && carried.state == identity.state));
    return made ? std::move(cutOff) : FolderHandle();
}

// The folder that holds the side files of the project `identity` names, opened in `folder`: the folder of a
// cut-off save the file names, where that is what the file's save made (openCutOffFolder), else the data folder.
// The data folder itself is read only when it is the user's own and holds what the file records; another user's
// gives Foreign, another project's OtherProject, another state of the project (an older backup renamed there,
// say), a missing one, a link or anything else Incomplete.
FolderHandle openDataFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged,
                            const ProjectIdentity& identity, bool usersFile, ProjectProblem* problem) {
    *problem = ProjectProblem::None;
    if (FolderHandle cutOff = openCutOffFolder(folder, paths, staged, identity, CutOff::Read, usersFile);
        cutOff.isValid())
        return cutOff;
    FolderHandle data = folder.subFolder(dataFolderName(paths));
    if (!data.isValid()) {
        *problem = ProjectProblem::Incomplete;
        return {};
    }
    if (!data.ownedByUser()) {
        *problem = ProjectProblem::Foreign;
        return {};
    }
    DataFolderId carried;
    if (!identity.reads(data, &carried)) {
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
                ::fchmod(created.fd(), mode | (own.st_mode & S_ISGID)); // the group bit it took stays
            *made = name;
            return created;
        }
        *error = errno;
        struct stat there {};
        if (!folder.statAt(name, &there))
            return {}; // not taken: the folder cannot be made
    }
    *error = EEXIST;
    return {};
}

// Starts the new folder with the entries of the last save's, so that a save changes what it writes and keeps
// the rest, as a save into the folder itself did: files as second links to the same data (a copy where the
// file system has none, as exFAT), links as links, folders entry by entry. The last save's folder stays as it
// is; the savers replace files by new ones, never writing into one. An entry of another user is left out, and so are
// the names in `leaveOut` (the new folder's identity and place, written already); the files in `linkedOnly` only
// take a second name (which keeps their mode for their replacements), never a copy.
bool carryEntries(const FolderHandle& from, const FolderHandle& to, const QStringList& leaveOut = {},
                  const QStringList& linkedOnly = {}) {
    bool ok = true;
    for (const QString& name : from.entries()) {
        if (leaveOut.contains(name))
            continue;
        const QByteArray bytes = encoded(name);
        struct stat st {};
        if (!from.statAt(name, &st)) {
            ok = false;
        } else if (st.st_uid != ::geteuid()) {
            continue;
        } else if (S_ISLNK(st.st_mode)) {
            const QString text = from.linkText(name);
            ok = !text.isEmpty() && ::symlinkat(encoded(text).constData(), to.fd(), bytes.constData()) == 0 && ok;
        } else if (S_ISDIR(st.st_mode)) {
            const FolderHandle source = from.subFolder(name);
            const FolderHandle target = to.makeSubFolder(name, 0700);
            ok = source.isValid() && target.isValid() && carryEntries(source, target) &&
                 ::fchmod(target.fd(), st.st_mode & 07777) == 0 && ok;
        } else if (S_ISREG(st.st_mode)) {
            if (FolderHandle::linkAt(from.fd(), bytes.constData(), to.fd(), bytes.constData()) != 0 &&
                !linkedOnly.contains(name))
                ok = copyFileAt(from, name, to, -1) && ok;
        } // pipes, devices and sockets are no part of a project
    }
    return ok;
}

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
// identity (last: a folder without it holds nothing of any project).
bool isFolderMark(const QString& name) {
    return name == QLatin1String(kProjectIdFile) || name == QLatin1String(kProjectStateFile) ||
           name == QLatin1String(kProjectPlaceFile);
}

// Removes a folder of the project's (a failed save's, a cut-off save's, the last data folder) by its
// descriptor: its entries are removed inside the folder held (its identity, its state and then its place last,
// and only once everything else went, so that what a removal that failed or was cut off leaves is still known
// as the project's, or as holding nothing of any project), and the emptied folder only while its name still is
// that folder; a folder put under the name meanwhile stays.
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
    for (const char* mark : {kProjectIdFile, kProjectStateFile, kProjectPlaceFile})
        held.remove(QLatin1String(mark));
    struct stat own {};
    if (FolderHandle::statFd(held.fd(), &own) == 0 && folder.sameEntry(name, own))
        ::unlinkat(folder.fd(), encoded(name).constData(), AT_REMOVEDIR);
}

// Whether the folder holds nothing of any project: no entry, or only what a save makes before its identity
// is in place (its place and its state, and the new files of the marks under their hidden names). A save cut
// off that early, or a removal cut off after the identity went, leaves such a folder.
bool holdsNoProjectData(const FolderHandle& folder) {
    const QString patterns[] = {temporaryNamePattern(QLatin1String(kProjectIdFile)),
                                temporaryNamePattern(QLatin1String(kProjectStateFile)),
                                temporaryNamePattern(QLatin1String(kProjectPlaceFile))};
    for (const QString& name : folder.entries()) {
        if (name == QLatin1String(kProjectIdFile))
            return false;
        if (isFolderMark(name))
            continue;
        if (std::none_of(std::begin(patterns), std::end(patterns),
                         [&](const QString& pattern) { return isStagingName(name, pattern); }))
            return false;
    }
    return true;
}

// A project file that a save replaced, under the hidden name its replacement recorded (its state and that
// name): the save that put the replacement in place moves it off once its folder is settled, and one cut off
// before leaves it there.
struct Superseded {
    QString state, name;
};

// What a file of the project file's leftover pattern is to the project (`identity`), read once by descriptor
// (its status as read goes to `read`). Its own, which a save removes: no project file at all (a lock file of an
// earlier version), a new project file of a cut-off save of the project (it records the project's identity and
// a state that was never committed), or a project file a save of the project replaced, recording its own place,
// under the hidden name that save recorded (`superseded`). Kin, which a save keeps aside: a project file that
// carries the project's identity, or what its file recorded, or what the state its last save replaced carried, and
// is none of those (a copy of the project's file, an earlier committed state kept through a second link, the file
// a cut-off first save of a copy replaced, a file of an older version's cut-off save; another member may rename
// any of them to the pattern). Another project's: one that records another identity,
// or none while the project has one (another member may rename the user's file of another project to the
// pattern).
ProjectIdentity::Claim leftoverFileClaim(const FolderHandle& folder, const QString& name,
                                         const ProjectIdentity& identity, const std::vector<Superseded>& superseded,
                                         struct stat* read) {
    ProjectKeys keys;
    if (!keys.read(folder, name, read))
        return ProjectIdentity::Other;
    const QSettings& settings = *keys.settings();
    const bool hasId = settings.contains(QLatin1String(kProjectIdKey));
    if (!hasId && !settings.contains(QStringLiteral("Version")))
        return ProjectIdentity::Own; // no project file
    const QString recorded = settings.value(QLatin1String(kProjectIdKey)).toString();
    const bool ours = hasId && IsProjectId(identity.id) && recorded == identity.id;
    const QString state = settings.value(QLatin1String(kSavedStateKey)).toString();
    if (ours && IsProjectId(state)) {
        // Never committed: wherever it stands now, or where it was made for a project saved before states.
        const bool placed = RecordsPlace(settings, kSavedFileKey, read->st_dev, read->st_ino);
        if (!identity.committed(state) && (placed || !identity.state.isEmpty()))
            return ProjectIdentity::Own;
        for (const Superseded& s : superseded) {
            if (placed && !s.name.isEmpty() && s.state == state && s.name == name)
                return ProjectIdentity::Own;
        }
    }
    const bool opened = hasId ? identity.knewId(recorded) : identity.acceptsNone;
    return ours || opened ? ProjectIdentity::Kin : ProjectIdentity::Other;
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

// What a save left beside the project and says: the folders and files it kept aside, each as the name it
// found it under and the name it keeps it under.
struct KeptAside {
    QString from, as;
};

// What saves that were cut off left beside the project: folders under the data folder's staging pattern that
// are the project's own (ProjectIdentity::claim) or hold nothing of any project, and the files of the project
// file's pattern (isLeftoverFileName) that are its own leftovers (leftoverFileClaim). Only the user's own real
// folders and files go; a link, another user's entry and another project's folder or file under such a name
// stay where they are, and so do the names in `keep`. Kin under such a name is the user's and carries the
// project's identity without being a leftover of it: it is kept aside under a name of its own (keptPattern),
// which the save says (`folders` and `files`), so that no later save meets it again. With a shortened pattern
// another project's could match: nothing is touched.
struct SweptBeside {
    std::vector<KeptAside> folders, files;
};

SweptBeside removeLeftovers(const FolderHandle& folder, const ProjectPaths& paths, const ProjectIdentity& identity,
                            const std::vector<Superseded>& superseded, const QStringList& keep = {}) {
    const QString folderPattern = stagingPattern(paths);
    const QString filePattern = temporaryNamePattern(paths.fileName);
    const bool folders = folderPattern == QStringLiteral(".") + dataFolderName(paths) + QStringLiteral(".XXXXXX");
    const bool files = filePattern == QStringLiteral(".") + paths.fileName + QStringLiteral(".XXXXXX");
    SweptBeside swept;
    if (!folders && !files)
        return swept;
    QStringList names = folder.entries();
    names.sort();
    const auto keepAside = [&](const QString& name, const QString& pattern, std::vector<KeptAside>* kept) {
        const QString as = moveOff(folder, name, pattern);
        if (as.isEmpty())
            MP_Console("%s: could not be kept aside\r\n", encoded(folder.pathOf(name)).constData());
        else
            kept->push_back({name, as});
    };
    for (const QString& name : names) {
        const bool folderName = folders && isStagingName(name, folderPattern);
        const bool fileName = files && isLeftoverFileName(name, filePattern);
        if ((!folderName && !fileName) || keep.contains(name))
            continue;
        struct stat st {};
        if (!folder.statAt(name, &st) || st.st_uid != ::geteuid())
            continue;
        if (folderName && S_ISDIR(st.st_mode)) {
            const FolderHandle inside = folder.subFolder(name);
            if (!inside.isValid() || !inside.ownedByUser())
                continue;
            const ProjectIdentity::Claim claim = identity.claim(inside);
            if (claim == ProjectIdentity::Own || holdsNoProjectData(inside))
                discardFolder(folder, name, inside);
            else if (claim == ProjectIdentity::Kin && folder.holds(name, inside))
                keepAside(name, keptPattern(dataFolderName(paths)), &swept.folders);
        } else if (fileName && S_ISREG(st.st_mode)) {
            // A file goes, or is kept aside, only while it is the one read.
            struct stat read {};
            const ProjectIdentity::Claim claim = leftoverFileClaim(folder, name, identity, superseded, &read);
            if (claim == ProjectIdentity::Own && folder.sameEntry(name, read))
                folder.remove(name);
            else if (claim == ProjectIdentity::Kin && folder.sameEntry(name, read))
                keepAside(name, keptPattern(paths.fileName), &swept.files);
        }
    }
    return swept;
}

// How a save's new folder ended: the data folder; still under its hidden name, beside another user's entry
// under the data folder's name (the project file names it there, so the project opens with the new data); or
// not placed at all (the save fails).
enum class Settled { DataFolder, Beside, Failed };

// Once the new project file is in place: the new folder takes the data folder's name (and the mode of the
// user's own data folder the save found, `lastData` held open since, or a new folder's), then the last good
// save's folder goes (the save then sweeps what cut-off saves left, removeLeftovers). `lastData` is invalid
// when the save found no folder under the name that it may replace. The mode is never read from what stands
// under the data folder's name now: in a folder others may write, another user can put his own folder there,
// and his permissions are his, not the user's. Only the folder the save found (`lastData`, the same device and
// inode) is ever removed, through the descriptor held. Anything else of the user's under the name (a folder of
// another state, of a copy, of another project, renamed there) is moved aside under a name of its own
// (keptPattern; `kept` says where), and the new folder takes the name. Another user's entry under the name is
// not the user's to move: it stays, and the new folder stays under its hidden name, which the project file
// names (`beside` says what holds the name). The new folder is renamed only while its hidden name still is the
// folder the save wrote, and must be the data folder afterwards; otherwise the last good data folder stays (or
// comes back) under its name and the save fails. Until the new folder is renamed the project file names it, so
// a load finds the new data at every step; a step that fails leaves it so.
Settled settleDataFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& stagingName,
                         const FolderHandle& newFolder, const FolderHandle& lastData, QString* beside,
                         std::vector<KeptAside>* kept) {
    const QString dataName = dataFolderName(paths);
    struct stat held {};
    if (FolderHandle::statFd(newFolder.fd(), &held) != 0 || !folder.sameEntry(stagingName, held)) {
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
        const QString as = moveOff(folder, name, keptPattern(dataName));
        struct stat moved {};
        if (as.isEmpty() || !folder.statAt(as, &moved))
            return false;
        if (moved.st_uid != ::geteuid()) {
            folder.renameTo(as, folder, name, nullptr, false);
            return false;
        }
        kept->push_back({dataName, as});
        return true;
    };
    QString away;
    struct stat there {};
    if (folder.statAt(dataName, &there)) {
        if (!folder.holds(dataName, lastData)) {
            if (there.st_uid != ::geteuid() || !keepAside(dataName))
                return besideAnother(dataName);
        } else {
            away = moveOff(folder, dataName, stagingPattern(paths));
            if (away.isEmpty()) {
                MP_Console("rename: %s failed\r\n", encoded(paths.dataFolder).constData());
                return Settled::Failed;
            }
            if (!folder.holds(away, lastData)) {
                // Something else had the name when it was moved, or has taken the hidden name since. The user's
                // own is kept aside; another user's entry stays where it is (no save of the user's removes it).
                struct stat moved {};
                if (folder.statAt(away, &moved) && moved.st_uid == ::geteuid())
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
    if (!folder.sameEntry(dataName, held)) {
        // Another folder was put under the hidden name between the check and the rename: it goes back there
        // and the last good data folder takes its name again.
        MP_Console("%s: no longer the folder of this save\r\n", encoded(folder.pathOf(stagingName)).constData());
        if (!away.isEmpty())
            folder.exchange(dataName, folder, away);
        return Settled::Failed;
    }
    ::fchmod(newFolder.fd(), mode | (held.st_mode & S_ISGID));
    folder.sync();
    step(ProjectStep::DataFolderPlaced, away);
    if (!away.isEmpty())
        discardFolder(folder, away, lastData);
    return Settled::DataFolder;
}

// Writes a copy of the file `name` of `folder`, which must still be the file `there`, as the new file `copyName`
// (created exclusively, never through a link) with the mode of the user's own file: its bytes read through one
// descriptor and synced. False with errno; a copy begun is removed again.
bool copyAs(const FolderHandle& folder, const QString& name, const struct stat& there, const QString& copyName) {
    struct stat read {};
    const int in = folder.openForRead(name, -1, nullptr, &read);
    if (in < 0)
        return false;
    if (read.st_dev != there.st_dev || read.st_ino != there.st_ino) {
        ::close(in);
        errno = EAGAIN; // it changed: looked at again
        return false;
    }
    const int out = folder.createFile(copyName, 0600);
    struct stat made {};
    bool ok = out >= 0 && FolderHandle::statFd(out, &made) == 0;
    if (ok)
        StagedAttributes(folder.fd(), name).applyTo(out);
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
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        left -= n;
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

// On a file system that cannot trade places (exFAT, FAT, network shares): the new file (under `keeper`, its first
// hidden name, which its keys record for the file it replaces) first moves to another hidden name; then what
// stands under the project file's name (`there`, a file) takes `keeper` as a second name, where the file system
// has links, else a copy of its bytes does; then the new file replaces it under the name, while the name still is
// `there`. The name so holds the old file or the new one at every moment, and the old one ends under `keeper` as
// where the exchange leaves it (its status in `kept`: a copy is a file of its own). False with the system's error
// number in `error`, EAGAIN when the name changed meanwhile; the new file then stays staged (under whichever
// hidden name it has) and nothing is kept under `keeper`.
bool keepThenReplace(const FolderHandle& folder, const QString& name, StagedFile& file, const struct stat& there,
                     const QString& keeper, struct stat* kept, int* error) {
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
    if (FolderHandle::linkAt(folder.fd(), encoded(name).constData(), folder.fd(), encoded(keeper).constData()) != 0) {
        if (errno != EPERM && errno != EMLINK && !FolderHandle::lacksCall(errno))
            return fail(errno);
        if (!copyAs(folder, name, there, keeper))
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

// Puts the save's new project file `file` (finished, still under its hidden name, as created: `made`) under
// the project file's name `name` without ever replacing anything unseen: where nothing stands there it is
// renamed (never over a name taken meanwhile), else it trades places with what stands there in one step, which
// is then under the new file's hidden name (`displaced`; its status as it stood under the name in `was`, and as it
// stands now in `kept`). A folder under the name gets it back and fails the save (EISDIR). On a file system that
// cannot trade places, what stands there is kept under that hidden name first and the new file replaces it
// (keepThenReplace). False with the system's error number in `error` (the new file then stays staged).
bool placeProjectFile(const FolderHandle& folder, const QString& name, StagedFile& file, const struct stat& made,
                      QString* displaced, struct stat* was, struct stat* kept, int* error) {
    displaced->clear();
    const QString keeper = file.stagingName();
    const auto fail = [&](int reason) {
        *error = reason;
        return false;
    };
    bool placed = false;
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
        if (errno != EEXIST)
            return fail(errno);
        if (folder.exchange(staged, folder, name)) {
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
        if (errno == ENOENT)
            continue; // the name was freed meanwhile
        if (!FolderHandle::lacksCall(errno))
            return fail(errno);
        struct stat there {};
        if (!folder.statAt(name, &there))
            continue;
        if (S_ISDIR(there.st_mode))
            return fail(EISDIR);
        if (keepThenReplace(folder, name, file, there, keeper, kept, error)) {
            *displaced = keeper;
            *was = there;
            return true;
        }
        if (*error != EAGAIN)
            return false;
    }
    if (!placed)
        return fail(EEXIST);
    folder.sync();
    return true;
}

// --- the entries a load reads -----------------------------------------------------------------------------

// The largest "timeline.ini" and "datetime.ini" read: one key each.
constexpr qint64 kMaxSmallIniBytes = 64 * 1024;
// The largest "undo.jpg" read: a JPEG of quality 98 of a third of the widest screens stays far below it.
constexpr qint64 kMaxUndoPictureBytes = 32 * 1024 * 1024;

bool isPresetCopyName(const QString& name) {
    return name.endsWith(QLatin1String(".ini")) &&
           (name.startsWith(QLatin1String("orvanepp_v3_")) || name.startsWith(QLatin1String("orvanepp_vu_")));
}

// A preset copy the presets dock would read: a preset as its start-up and import take one, a plain file of
// a preset's size and operator count (CPostProcessing::presetTextProblem); more would hold the window while
// it is read and at every tile preview.
bool presetCopySound(const FolderHandle& folder, const QString& name) {
    QByteArray text;
    return folder.readFile(name, CPostProcessing::kMaxPresetFileSize, &text) &&
           CPostProcessing::presetTextProblem(text).isEmpty();
}

// Whether the folder tree `folder` holds a link anywhere (folders are entered by descriptor only).
bool holdsLink(const FolderHandle& folder, QString* offending, int depth = 0) {
    for (const QString& name : folder.entries()) {
        struct stat st {};
        if (!folder.statAt(name, &st))
            continue;
        if (S_ISLNK(st.st_mode) || (S_ISDIR(st.st_mode) && depth > 16)) {
            *offending = folder.pathOf(name);
            return true;
        }
        if (S_ISDIR(st.st_mode)) {
            const FolderHandle inner = folder.subFolder(name);
            if (!inner.isValid()) {
                *offending = folder.pathOf(name);
                return true;
            }
            if (holdsLink(inner, offending, depth + 1))
                return true;
        }
    }
    return false;
}

// The files of an undo point a load takes over, each with the most bytes it may hold: the point's project
// file, its picture, its thumbnail and its date, and in its data folder the side files (as large as the
// point's keys allow), the preset copies, the identity and the state. Nothing else of a point is read or copied.
struct PointFile {
    QString folder; // "" for the point itself, else its data folder's name
    QString name;
    qint64 maxSize;
    qint64 sideLength; // a side file's length before encoding; -1 for other files
};

// Checks an undo point of a project's data folder like the project's own side files: no links anywhere in
// it, and each known file a regular file within its known size (a pipe or a device is refused at once,
// never waited on; a side file must fit the size its keys give). The files a restore copies go to `files`.
// False with the first offending path.
bool undoPointSound(const FolderHandle& point, std::vector<PointFile>* files, QString* offending) {
    files->clear();
    if (holdsLink(point, offending))
        return false;
    const auto refuse = [&](const FolderHandle& folder, const QString& name) {
        *offending = folder.pathOf(name);
        return false;
    };
    const QString project = QStringLiteral("undo.orvaneProject");
    const QString dataName = QStringLiteral("undo.orvanedata");
    const struct {
        const char* name;
        qint64 maxSize;
    } known[] = {{"undo.orvaneProject", ProjectKeys::kMaxProjectFileBytes},
                 {"undo.jpg", kMaxUndoPictureBytes},
                 {"undo.dat", UndoFiles::kThumbBytes},
                 {"datetime.ini", kMaxSmallIniBytes}};
    for (const auto& k : known) {
        const QString name = QLatin1String(k.name);
        struct stat st {};
        if (!point.statAt(name, &st))
            continue; // a point may lack any of them; its load or its entry says so
        if (!S_ISREG(st.st_mode) || st.st_size > k.maxSize)
            return refuse(point, name);
        files->push_back({QString(), name, k.maxSize, -1});
    }
    struct stat st {};
    if (!point.statAt(dataName, &st))
        return true;
    const FolderHandle data = point.subFolder(dataName);
    if (!data.isValid())
        return refuse(point, dataName);
    // The side files' sizes follow from the point's keys.
    qint64 pixels = -1;
    ProjectKeys keys;
    if (point.statAt(project, &st) && keys.read(point, project)) {
        QSettings* s = keys.settings();
        if (ProjectSeriesKeysValid(s) && s->value(QStringLiteral("ExposureSeries/Size")).toInt() >= 1)
            pixels = s->value(QStringLiteral("ExposureSeries/Width")).toLongLong() *
                     s->value(QStringLiteral("ExposureSeries/Height")).toLongLong();
    }
    for (const QString& name : data.entries()) {
        qint64 length = -1;
        if (name == QLatin1String("CMap0000.dat"))
            length = pixels < 0 ? -1 : pixels * 6;
        else if (name == QLatin1String("MWMap0000.dat"))
            length = pixels < 0 ? -1 : pixels * 2;
        else if (isPresetCopyName(name)) {
            if (!presetCopySound(data, name))
                return refuse(data, name);
            files->push_back({dataName, name, CPostProcessing::kMaxPresetFileSize, -1});
            continue;
        } else if (name == QLatin1String(kProjectIdFile) || name == QLatin1String(kProjectStateFile)) {
            // The point's identity and state (both of an id's size), which its project file reads by.
            struct stat id {};
            if (!data.statAt(name, &id) || !S_ISREG(id.st_mode) || id.st_size > kProjectIdFileBytes)
                return refuse(data, name);
            files->push_back({dataName, name, kProjectIdFileBytes, -1});
            continue;
        } else {
            continue; // no file of a point: never read
        }
        if (length < 0 || !SideFileFits(data, name, length))
            return refuse(data, name);
        files->push_back({dataName, name, SideFileBound(length), length});
    }
    return true;
}

// Whether every entry of the data folder that a load reads is the project's own: the side files, the
// preset copies the presets dock reads back ("orvanepp_v3_*.ini", "orvanepp_vu_*.ini"), "timeline.ini" and
// the undo points with everything in them. No links, every preset copy a plain file of a preset's size (a
// file far larger would hold the window while it is read), and every undo point sound (undoPointSound).
// The first offending path goes to `offending`.
bool projectEntriesSound(const FolderHandle& data, QString* offending) {
    const auto refuse = [&](const QString& name) {
        *offending = data.pathOf(name);
        return false;
    };
    QStringList names = data.entries();
    names.sort();
    for (const QString& name : names) {
        struct stat st {};
        if (!data.statAt(name, &st))
            continue;
        if ((name.startsWith(QLatin1String("CMap")) || name.startsWith(QLatin1String("MWMap"))) &&
            name.endsWith(QLatin1String(".dat"))) {
            if (S_ISLNK(st.st_mode))
                return refuse(name);
        } else if (name == QLatin1String("timeline.ini")) {
            if (!S_ISREG(st.st_mode) || st.st_size > kMaxSmallIniBytes)
                return refuse(name);
        } else if (isPresetCopyName(name)) {
            if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && !presetCopySound(data, name)))
                return refuse(name);
        } else if (UndoFiles::isPointFolderName(name)) {
            if (S_ISLNK(st.st_mode))
                return refuse(name);
            if (!S_ISDIR(st.st_mode))
                continue;
            const FolderHandle point = data.subFolder(name);
            std::vector<PointFile> files;
            if (!point.isValid())
                return refuse(name);
            if (!undoPointSound(point, &files, offending))
                return false;
        }
    }
    return true;
}

const char* const kQuestionSheet =
    "QLabel { color: #STYLE_TEXTCOLOR; } QMessageBox { background-color: #STYLE_BACKGROUND; } QPushButton { "
    "min-width:85px; min-height: 20px;  background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "#STYLE_BACKGROUND+3, stop: 1 #STYLE_BACKGROUND+2); border: 1px solid qlineargradient(x1: 0, y1: 0, x2: 0, "
    "y2: 1, stop: 0 #STYLE_BORDERCOLOR+1, stop: 1 #STYLE_BORDERCOLOR+3); border-radius: STYLE_BORDERRADIUS-1; "
    "color: #STYLE_TEXTCOLOR+1; } QPushButton:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
    "1, stop: 0 #STYLE_MAINCOLOR-2, stop: 1 #STYLE_MAINCOLOR-2); border-radius: STYLE_BORDERRADIUS-1; border: 1px "
    "solid #STYLE_MAINCOLOR+3; }";

} // namespace

// A project opened for a load: its folder, its keys as read once (and the file's status as read), and the
// data folder a load reads.
struct OpenedProject {
    QString path;
    ProjectProblem problem = ProjectProblem::None;
    FolderHandle folder;
    ProjectKeys keys;
    struct stat file {};
    FolderHandle data;
};

// The project the work belongs to, as its open read it or its last save wrote it. A save under its file's
// name carries this identity and removes by it alone: a file another member puts under the name lends it no
// other. A project opened through its own file (one that records its own place, opened through its one link)
// keeps the identity and the state the file records, and takes the data folder its open read for its own when
// that holds the state the file records (or, for a file saved before states, is the folder the file records as
// saved with it). A project opened without an identity of its own takes one at its first save (derived from
// the file its open read), and until then knows the file its open read and takes the data folder its open read
// for its own when that does not record its own place: a project saved before identities, and a project opened
// through a file that is not the one its last save wrote (a copy of another project, file and folder, which
// records the other's identity; a file a tool rewrote; a second link to a file; a file saved before files
// recorded their place). Either way it holds the folder its open read, whose entries its next save starts
// with. After a save it holds the folder the save made, as its own.
struct HeldProject {
    QString path;
    QString id;             // empty: none of its own yet
    QString copied;         // without one: the identity the file recorded (empty: none)
    QString state, superseded, supersededFile, supersededId; // as its file records them
    QStringList history;
    FolderHandle data;      // the folder its open read, or the folder its last save made
    bool dataOwn = false;   // whether that folder is its own, to be replaced by its save
    struct stat file {};    // the project file its open read or its last save wrote

    ProjectIdentity identity() const {
        ProjectIdentity identity;
        const FolderHandle none;
        const FolderHandle& own = dataOwn ? data : none;
        if (id.isEmpty()) {
            identity = copied.isEmpty() ? ProjectIdentity::noneBut(own) : ProjectIdentity::copyOf(copied, own);
            identity.id = DerivedProjectId(copied, state, path); // (without an id, the state its file records)
        } else {
            identity.id = id;
            if (own.isValid()) {
                identity.device = own.device();
                identity.inode = own.inode();
            }
        }
        identity.state = state;
        identity.superseded = superseded;
        identity.supersededId = supersededId;
        identity.history = history;
        return identity;
    }
    // Whether the file read under the project file's name (its keys, and its status from the descriptor it
    // was read through) in `folder` is this project's own: the user's, and for a project opened without an
    // identity the very file its open read, still recording what it recorded then; else a file that holds this
    // identity and the state the project holds: the file its open read or its last save wrote, one that records
    // its own place, or one a tool or a sync client rewrote with its bytes (a new file in place of that file, which
    // is gone), but no copy another member put under the name while that file still stands under another name of
    // the folder. A file saved before states is its own only where it records its own place.
    bool ownsFile(const QSettings& keys, const struct stat& st, const FolderHandle& folder) const {
        if (st.st_uid != ::geteuid())
            return false;
        const QString recorded = keys.value(QLatin1String(kProjectIdKey)).toString();
        const bool held = st.st_dev == file.st_dev && st.st_ino == file.st_ino;
        if (id.isEmpty())
            return held && (copied.isEmpty() ? !keys.contains(QLatin1String(kProjectIdKey)) : recorded == copied);
        if (recorded != id || keys.value(QLatin1String(kSavedStateKey)).toString() != state)
            return false;
        if (held || RecordsPlace(keys, kSavedFileKey, st.st_dev, st.st_ino))
            return true;
        return !state.isEmpty() && !heldFileStandsIn(folder);
    }
    // Whether the file its open read or its last save wrote stands under another name of `folder`, still a file
    // of this project's.
    bool heldFileStandsIn(const FolderHandle& folder) const {
        for (const QString& name : folder.entries()) {
            struct stat st {};
            ProjectKeys keys;
            if (folder.statAt(name, &st) && S_ISREG(st.st_mode) && st.st_dev == file.st_dev &&
                st.st_ino == file.st_ino && keys.read(folder, name) &&
                keys.settings()->value(QLatin1String(kProjectIdKey)).toString() == id)
                return true;
        }
        return false;
    }
};

// --- dialogs ----------------------------------------------------------------------------------------------

// The project dialogs are the kit's file dialogs: the project type is the only entry of their list, and a
// start folder that does not exist opens its nearest parent.
QString IProjectUi::saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter) {
    return IDialogSeam::current()->getSaveFileName(parent, caption, startPath, filter);
}

QString IProjectUi::openFileName(QWidget* parent, const QString& caption, const QString& startFolder,
                                 const QString& filter) {
    return IDialogSeam::current()->getOpenFileName(parent, caption, startFolder, filter);
}

void IProjectUi::warnIncomplete(QWidget* parent) {
    QMessageBox::warning(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")),
                         trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projektdateien unvollständig.")),
                         QMessageBox::Cancel);
}

void IProjectUi::warnForeign(QWidget* parent) {
    QMessageBox::warning(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")),
                         trWindow(QT_TRANSLATE_NOOP("HDRMainWindow",
                                                    "Der Datenordner des Projekts gehört einem anderen Benutzer. "
                                                    "Kopieren Sie das Projekt und seinen Datenordner in einen "
                                                    "eigenen Ordner.")),
                         QMessageBox::Cancel);
}

void IProjectUi::warnOtherProject(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")), text, QMessageBox::Cancel);
}

void IProjectUi::tellKeptAside(QWidget* parent, const QStringList& lines) {
    QMessageBox::information(parent, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt speichern")),
                             lines.join(QStringLiteral("\n\n")), QMessageBox::Ok);
}

void IProjectUi::warnIncompatible(QWidget* parent) {
    HDRMessageBox box(parent, QMessageBox::Warning, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")),
                      trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projektdateien sind nicht kompatibel.")),
                      QString(), trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Ok")));
    box.exec();
}

int IProjectUi::screenWidth() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

IProjectUi* IProjectUi::current() {
    return g_ui ? g_ui : &g_realUi;
}

IProjectUi* IProjectUi::install(IProjectUi* ui) {
    IProjectUi* previous = g_ui;
    g_ui = ui;
    return previous;
}

// --- the store --------------------------------------------------------------------------------------------

CProjectStore::CProjectStore(QWidget* window, QAction* saveProjectAct, QAction* getUndoAct, QObject* parent)
    : QObject(parent), m_pWindow(window), m_pSaveProjectAct(saveProjectAct), m_pGetUndoAct(getUndoAct) {
    m_sProjectFilter = QStringLiteral(";;") +
                       trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Orvane-Kestova Projektdatei")) +
                       QStringLiteral("(*") + QLatin1String(kProjectSuffix) + QStringLiteral(")");
}

CProjectStore::~CProjectStore() = default;

void CProjectStore::setStepHook(std::function<void(ProjectStep, const QString&)> hook) {
    g_stepHook = std::move(hook);
}

QString CProjectStore::startFolder() const {
    const QString folder = services()->dialogStartFolder(services()->defaultPath(0));
    return folder.isEmpty() ? loadLastSetting(QStringLiteral("lastDialogPath")) : folder;
}

void CProjectStore::rememberDialogFolder(const QString& path) const {
    if (services()->defaultPath(0).isEmpty())
        saveLastSetting(path, QStringLiteral("lastDialogPath"), true);
}

void CProjectStore::addStatistic(const char* key) const {
    if (HDRStatistic* statistic = services()->statistic())
        statistic->add(QString::fromLatin1(key), 1);
}

bool CProjectStore::saveProject() {
    return m_sProjectFile.isEmpty() ? saveProjectAs() : saveProjectFile();
}

bool CProjectStore::saveProjectAs() {
    CExposureSeries* series = services()->series();
    QString name = series ? series->SeriesName(100) : QString();
    if (name.isEmpty())
        name = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "MyProject"));
    const QString path =
        IProjectUi::current()->saveFileName(m_pWindow, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt speichern")),
                                            startFolder() + QLatin1Char('/') + name, m_sProjectFilter);
    if (path.isEmpty())
        return false;
    rememberDialogFolder(path);
    const QString lastProject = m_sProjectFile;
    m_sProjectFile = path.endsWith(QLatin1String(kProjectSuffix)) ? path : path + QLatin1String(kProjectSuffix);
    // Under another name the work becomes the project of that name: the user's own project whose file stands
    // there (replaced, as the dialog asked), or a new one. Under its own name it stays the project it is.
    const bool renamed = m_sProjectFile != lastProject;
    std::unique_ptr<HeldProject> lastHeld = renamed ? std::move(m_held) : nullptr;
    addStatistic("m_iProjectsSaved");
    if (saveProjectFile())
        return true;
    // The new name was never written: the work keeps the project it had, which the title goes on naming.
    m_sProjectFile = lastProject;
    if (renamed)
        m_held = std::move(lastHeld);
    services()->updateWindowTitle();
    return false;
}

bool CProjectStore::copyUndoPointsInto(const FolderHandle& dataFolder) {
    const QString settings = settingsFolder();
    const FolderHandle store = FolderHandle::open(settings, nullptr, FolderHandle::LastLink::FollowAsKernel);
    bool ok = store.isValid();
    for (int i = 0; ok && i <= m_iUndoLevel; ++i) {
        const QString name = UndoFiles::pointName(i);
        MP_Console("copyDir: %s -> %s\r\n", QFile::encodeName(UndoFiles::pointFolder(settings, i)).constData(),
                   QFile::encodeName(dataFolder.pathOf(name)).constData());
        dataFolder.removeTree(name);
        const FolderHandle source = store.subFolder(name);
        if (source.isValid()) {
            const FolderHandle target = dataFolder.makeSubFolder(name, 0700);
            if (target.isValid())
                copyTreeAt(source, target);
        }
        CModelProgress::progress(kSaveStep, static_cast<float>(i + 1) / static_cast<float>(m_iUndoLevel + 1) * 0.25f +
                                                0.75f);
    }
    for (int i = m_iUndoLevel + 1; i <= UndoFiles::kMaxLevel; ++i) {
        const QString stale = UndoFiles::pointName(i);
        struct stat st {};
        if (!dataFolder.statAt(stale, &st))
            break;
        MP_Console("removeDir: %s\r\n", QFile::encodeName(dataFolder.pathOf(stale)).constData());
        dataFolder.removeTree(stale);
    }
    ProjectKeys timeline;
    if (!ok || !timeline.open())
        return false;
    timeline.settings()->setValue(QStringLiteral("undolevel"), m_iUndoLevel);
    return timeline.writeTo(dataFolder, QStringLiteral("timeline.ini"));
}

// One save of the project file the store names, in its steps: the last good project found, the new folder
// written, the file in place, the folder settled, what is kept aside, the sweep. Each step's rule is in its
// comment; a step that fails has said why and leaves the last good project as it was.
struct ProjectSave {
    explicit ProjectSave(CProjectStore& s)
        : store(s), file(s.m_sProjectFile), paths(file), dataName(dataFolderName(paths)) {}

    bool openFolder();
    void findLastProject();
    bool writeNewFolder();
    bool putFileInPlace();
    bool settleFolder();
    void sweep();

    CProjectStore& store;
    const QString file;
    const ProjectPaths paths;
    const QString dataName;
    FolderHandle folder; // the project's folder, held open
    ProjectKeys keys;    // the new project file's
    // The last good project as the save finds it.
    ProjectKeys last;
    struct stat lastFile {};
    bool ownFile = false;       // what stands under the file's name is the project's own last file
    ProjectIdentity identity;   // the project's, which the save carries and removes by
    QString lastStaging;        // the hidden name the last file gives its data folder
    QString lastSupersededFile; // the hidden name the last file gives the file it replaced
    struct stat dataState {};
    bool dataThere = false;
    FolderHandle cutOff, lastData, heldData;
    // What the save makes.
    QString state;
    QStringList history;
    QString stagingName;  // the new folder's hidden name
    FolderHandle dataFolder;
    struct stat held {};  // the new folder as written
    QString fileStaging;  // the new file's hidden name, which the last file takes while the folder settles
    struct stat placedFile {}; // the new file as it was made
    QString keptFile;     // the last file, under that name
    struct stat keptStat {}; // what stands under that name (on a disk without exchange and links, a copy)
    std::unique_ptr<HeldProject> lastHeld;
    QString reads;        // where the project reads its data (the data folder, or the new folder's hidden name)
    QStringList keep;     // names the sweep leaves

    QString text(const char* source) const { return trWindow(source); }
    // Every error line ends the save: the bar stands full under it instead of where the save stopped.
    void report(const QString& path, const QString& what) const {
        CModelProgress::message(kSaveStep,
                                text(QT_TRANSLATE_NOOP("HDRMainWindow", "Dateifehler:")) + QLatin1Char(' ') + path +
                                    QLatin1Char(' ') + what,
                                2, 1.0f);
    }
    // The same with the reason, in the words of every writer of the program.
    void reportWhy(const QString& path, int error) const {
        report(path, notCreated() + QStringLiteral(": ") + writeProblemText(error, path));
    }
    QString notCreated() const { return text(QT_TRANSLATE_NOOP("HDRMainWindow", "konnte nicht erstellt werden")); }
    // What the save kept aside, for the user to know: no error, nothing to answer; said in the save's log and,
    // once its progress has ended, in a box of its own.
    void note(const QString& line) {
        CModelProgress::message(kSaveStep, line, 0);
        notes.append(line);
    }
    QStringList notes;
    void discardNewFolder() const { discardFolder(folder, stagingName, dataFolder); }
};

// The folders of the path are made first (an undo point's folder comes into being here); the project's folder
// is then held open, and everything of the save happens in it. The keys go to a private copy first and reach
// the project's folder only through the descriptor of a new file of the save's own, which replaces the project
// file only when the whole save worked: a failed save leaves the last good project as it was. The data folder
// is the user's own real folder or not there; a link is refused, never followed, and so is another user's
// folder under the name (a save could not put its own in place of it), and a file there.
bool ProjectSave::openFolder() {
    errno = 0;
    const bool folderMade = !paths.folder.isEmpty() && QDir().mkpath(paths.folder);
    int folderError = folderMade ? 0 : errno;
    if (folderMade) {
        folder = FolderHandle::open(paths.folder, nullptr, FolderHandle::LastLink::FollowAsKernel);
        if (!folder.isValid())
            folderError = errno;
    }
    if (!folder.isValid()) {
        reportWhy(file, folderError);
        return false;
    }
    if (!keys.open()) {
        reportWhy(file, 0);
        return false;
    }
    QSettings* settings = keys.settings();
    settings->setValue(QStringLiteral("Version"), 300);
    settings->setValue(QStringLiteral("PostProcessing"), !services()->isExposureDockVisible());
    settings->setValue(QStringLiteral("SaveMode"), store.m_iSaveMode);
    dataThere = folder.statAt(dataName, &dataState);
    if (dataThere && (S_ISLNK(dataState.st_mode) || (S_ISDIR(dataState.st_mode) && dataState.st_uid != ::geteuid()))) {
        report(paths.dataFolder, text(QT_TRANSLATE_NOOP("HDRMainWindow", "Projektdateien unvollständig.")));
        return false;
    }
    if (dataThere && !S_ISDIR(dataState.st_mode)) {
        reportWhy(paths.dataFolder, EEXIST); // a file holds the data folder's name
        return false;
    }
    return true;
}

// The last good project: its identity, which the save carries and removes by (ProjectIdentity), and the folders
// of its state. Under the file name of the project the work belongs to, it is the one that project's open read
// or its last save wrote (the held project): what stands under the name then is the project's own file only
// when it is the user's and that project's (HeldProject::ownsFile), and anything else (a copy, another
// project's file, another state of the project) is not, whose identity and keys the save does not take (it
// keeps the file aside and says so). Under any other name (a save as, an undo point) it is the identity of the
// user's own project file there that records its own place, or a new project's. The file under the name is
// read through one descriptor, its owner checked there. Of the folders: the cut-off save's the project file
// names and the data folder, each when it is the project's own to replace (the only folders under those names
// the save may remove); and the folder the work was read from, wherever it stands now (another member moved it
// off the name, or it is no folder the project may replace, as the one a copy's open read): the new folder
// starts with the entries of the first of these there is.
void ProjectSave::findLastProject() {
    const bool hadFile = last.read(folder, paths.fileName, &lastFile);
    const HeldProject* heldProject = store.m_held && store.m_held->path == file ? store.m_held.get() : nullptr;
    if (heldProject) {
        identity = heldProject->identity();
        lastSupersededFile = heldProject->supersededFile;
    }
    FolderHandle underName = dataThere ? folder.subFolder(dataName) : FolderHandle();
    if (hadFile && lastFile.st_uid == ::geteuid()) {
        const QSettings& lastKeys = *last.settings();
        if (heldProject) {
            ownFile = heldProject->ownsFile(lastKeys, lastFile, folder);
        } else {
            ownFile = IsProjectId(lastKeys.value(QLatin1String(kProjectIdKey)).toString()) &&
                      (RecordsPlace(lastKeys, kSavedFileKey, lastFile.st_dev, lastFile.st_ino) ||
                       (underName.ownedByUser() && savedWithFileHere(lastKeys, paths, underName)));
            if (ownFile)
                identity = ProjectIdentity::savedBy(lastKeys);
        }
        if (ownFile) {
            lastStaging = lastKeys.value(QLatin1String(kStagingKey)).toString();
            lastSupersededFile = lastKeys.value(QLatin1String(kSupersededFileKey)).toString();
            cutOff = openCutOffFolder(folder, paths, lastStaging, identity, CutOff::Replace);
        }
    }
    if (!IsProjectId(identity.id))
        identity = ProjectIdentity{NewProjectId()}; // a new project
    lastData = std::move(underName);
    if (lastData.isValid() && (!lastData.ownedByUser() || !identity.owns(lastData)))
        lastData = FolderHandle();
    if (!cutOff.isValid() && !lastData.isValid() && heldProject && heldProject->data.isValid() &&
        heldProject->data.ownedByUser() && !heldProject->data.othersMayWrite())
        heldData = heldProject->data.duplicate();
}

// The new folder: made beside the data folder under a fresh hidden name (never the one the last file names),
// which only the user may write. It records its own place, holds the new state and carries the identity from
// the start, written through its descriptor (its place first: a folder cut off before its identity holds
// nothing of any project); then it takes the entries of the folder the save starts with (carryEntries; the side
// files the series writes anew only as second names), every participant writes its files into it, and the undo
// points go there. A part that could not be written fails the save (the part that failed has said why) and the
// folder goes; so it does when its hidden name is no longer the folder written, which the project file may name
// only while it is.
bool ProjectSave::writeNewFolder() {
    int error = 0;
    dataFolder = makeStagingFolder(folder, paths, lastData, lastStaging, &stagingName, &error);
    state = NewProjectId();
    bool carried = dataFolder.isValid() && WriteDataFolderPlace(dataFolder, &error) &&
                   WriteDataFolderState(dataFolder, state, &error) &&
                   WriteDataFolderId(dataFolder, identity.id, &error);
    const FolderHandle& source = cutOff.isValid() ? cutOff : lastData.isValid() ? lastData : heldData;
    if (carried && source.isValid()) {
        // What a series that takes part writes anew in any case is carried only where the disk has second links:
        // elsewhere (exFAT) a carried file is a copy, for a 24 MP picture of hundreds of megabytes, which the save
        // then replaces.
        QStringList rewritten;
        for (int slot = 0; slot < IProject::kSlotCount && rewritten.isEmpty(); ++slot)
            if (dynamic_cast<CExposureSeries*>(IProject::participant(slot)))
                rewritten = CExposureSeries::SavedSideFiles();
        errno = 0;
        carried = carryEntries(source, dataFolder,
                               {QLatin1String(kProjectIdFile), QLatin1String(kProjectStateFile),
                                QLatin1String(kProjectPlaceFile)},
                               rewritten);
        error = carried ? 0 : errno;
    }
    if (!dataFolder.isValid() || !carried) {
        discardNewFolder();
        // Nothing of the project could be written beside it: the project file names the failure.
        reportWhy(file, error);
        return false;
    }
    cutOff = FolderHandle();
    heldData = FolderHandle();
    step(ProjectStep::DataFolderMade, stagingName);
    QSettings* settings = keys.settings();
    settings->setValue(QLatin1String(kStagingKey), stagingName);
    settings->setValue(QLatin1String(kProjectIdKey), identity.id);

    if (CExposureSeries* series = services()->series())
        series->m_iProjectPackMode = store.m_iSaveMode;
    bool ok = IProject::saveAll(settings, dataFolder);
    if (MP_UI_GetUndoFlag() && store.m_iUndoLevel >= 0)
        ok = store.copyUndoPointsInto(dataFolder) && ok;
    if (!ok) {
        report(file, notCreated());
        discardNewFolder();
        return false;
    }
    if (FolderHandle::statFd(dataFolder.fd(), &held) != 0 || !folder.sameEntry(stagingName, held)) {
        report(paths.dataFolder, notCreated());
        discardNewFolder();
        return false;
    }
    return true;
}

// The new project file records where and what it saves: its own place (as created) and the new folder's, by
// which a later open tells the project's own file from a copy of it; the new state and the history of committed
// states before it; the state it replaces and the hidden name the last file takes meanwhile. It takes the
// project file's name from whatever stands there (placeProjectFile). The last good project file stays under
// that hidden name until the new folder is the data folder, so that a save that cannot settle puts it back;
// anything else (a file of another project's or another user's, a copy, another state of the project) is kept
// aside under a name of its own, and the save says so.
bool ProjectSave::putFileInPlace() {
    QSettings* settings = keys.settings();
    settings->setValue(QLatin1String(kSavedDataKey), PlaceText(dataFolder.device(), dataFolder.inode()));
    settings->setValue(QLatin1String(kSavedStateKey), state);
    history = QStringList{state};
    for (const QString& committed : QStringList{identity.state} + identity.history) {
        if (IsProjectId(committed) && !history.contains(committed) && history.size() < kMaxSaveHistory)
            history.append(committed);
    }
    settings->setValue(QLatin1String(kSaveHistoryKey), history);
    if (IsProjectId(identity.state))
        settings->setValue(QLatin1String(kSupersededKey), identity.state);
    else
        settings->remove(QLatin1String(kSupersededKey));
    settings->remove(QLatin1String(kSupersededFileKey));
    // A save that gives the project an identity of its own records the one the state it replaces carried, by which
    // the next save knows what a cut-off one left of that state.
    if (!identity.opened.isEmpty() && identity.opened != identity.id)
        settings->setValue(QLatin1String(kSupersededIdKey), identity.opened);
    else
        settings->remove(QLatin1String(kSupersededIdKey));
    int error = 0;
    struct stat made {}, was {}, kept {};
    QString displaced;
    const bool replacesOwn = ownFile;
    const std::unique_ptr<StagedFile> staged = keys.stage(
        folder, paths.fileName, &made, [](const QString& name) { step(ProjectStep::ProjectFileStaged, name); },
        &error, [replacesOwn](QSettings& written, const struct stat& own, const QString& name) {
            written.setValue(QLatin1String(kSavedFileKey), PlaceText(own.st_dev, own.st_ino));
            if (replacesOwn)
                written.setValue(QLatin1String(kSupersededFileKey), name);
        });
    if (staged)
        step(ProjectStep::ProjectFileWritten, staged->stagingName());
    const QString firstName = staged ? staged->stagingName() : QString();
    if (!staged || !placeProjectFile(folder, paths.fileName, *staged, made, &displaced, &was, &kept, &error)) {
        reportWhy(file, error);
        discardNewFolder();
        return false;
    }
    if (replacesOwn)
        fileStaging = firstName;
    placedFile = made;
    if (displaced.isEmpty())
        return true;
    if (ownFile && was.st_dev == lastFile.st_dev && was.st_ino == lastFile.st_ino) {
        keptFile = displaced;
        keptStat = kept;
        return true;
    }
    const QString as = moveOff(folder, displaced, keptPattern(paths.fileName));
    if (as.isEmpty()) {
        // It gets its name back; the new file goes with the save.
        error = errno;
        folder.renameTo(displaced, folder, paths.fileName);
        reportWhy(file, error);
        discardNewFolder();
        return false;
    }
    if (was.st_uid == ::geteuid())
        note(text(QT_TRANSLATE_NOOP("HDRMainWindow",
                                    "Die Datei „%1“ lässt sich nicht als die zuletzt gespeicherte Projektdatei "
                                    "dieses Projekts erkennen und bleibt als „%2“ erhalten. Wenn Sie sie nicht "
                                    "brauchen, können Sie sie löschen."))
                 .arg(file, folder.pathOf(as)));
    else
        note(text(QT_TRANSLATE_NOOP("HDRMainWindow",
                                    "Die Datei „%1“ gehört einem anderen Benutzer und bleibt als „%2“ erhalten."))
                 .arg(file, folder.pathOf(as)));
    return true;
}

// The folder settled: with the project file in place, the work belongs to the project the file names, with the
// new state; the new folder takes the data folder's name (settleDataFolder), what else of the user's stood there
// is kept aside and said, and the last good project file goes. When the new folder is no longer under its hidden
// name (someone else moved it), the last good project file comes back, with the last good data folder, and the
// save fails; when another user's entry holds the data folder's name, the new folder stays under its hidden name,
// which the project file names, and the save says where the project reads its data.
bool ProjectSave::settleFolder() {
    step(ProjectStep::ProjectFilePlaced, stagingName);
    lastHeld = std::move(store.m_held);
    store.m_held = std::make_unique<HeldProject>();
    HeldProject& saved = *store.m_held;
    saved.path = file;
    saved.id = identity.id;
    saved.state = state;
    saved.superseded = identity.state;
    saved.supersededFile = fileStaging;
    if (!identity.opened.isEmpty() && identity.opened != identity.id)
        saved.supersededId = identity.opened;
    saved.history = history;
    saved.data = dataFolder.duplicate();
    saved.file = placedFile;
    saved.dataOwn = true;
    QString beside;
    std::vector<KeptAside> kept;
    const Settled settled = settleDataFolder(folder, paths, stagingName, dataFolder, lastData, &beside, &kept);
    for (const KeptAside& k : kept)
        note(text(QT_TRANSLATE_NOOP("HDRMainWindow",
                                    "Der Ordner „%1“ lässt sich nicht als der zuletzt gespeicherte Datenordner "
                                    "dieses Projekts erkennen und bleibt als „%2“ erhalten; die Daten des Projekts "
                                    "stehen jetzt unter „%1“. Wenn Sie ihn nicht brauchen, können Sie ihn löschen."))
                 .arg(folder.pathOf(k.from), folder.pathOf(k.as)));
    const auto dropKept = [&] {
        if (!keptFile.isEmpty() && folder.sameEntry(keptFile, keptStat))
            folder.remove(keptFile);
    };
    if (settled == Settled::Failed) {
        if (!folder.sameEntry(stagingName, held)) {
            if (!keptFile.isEmpty() && folder.sameEntry(keptFile, keptStat) &&
                folder.renameTo(keptFile, folder, paths.fileName))
                store.m_held = std::move(lastHeld);
            discardNewFolder();
        }
        dropKept();
        report(paths.dataFolder, notCreated());
        return false;
    }
    dropKept();
    reads = paths.dataFolder;
    if (settled == Settled::Beside) {
        reads = folder.pathOf(stagingName);
        report(folder.pathOf(beside),
               text(QT_TRANSLATE_NOOP("HDRMainWindow", "ist nicht der Datenordner, den das Speichern vorfand, und "
                                                       "bleibt unberührt; das Projekt liest seine Daten aus „%1“"))
                   .arg(reads));
        keep = QStringList{stagingName, beside};
    }
    return true;
}

// The sweep: what cut-off saves of the project left goes (removeLeftovers, by the identity the save found: the
// state it replaced and states never committed; the project file a save replaced, under the hidden name that
// save recorded); kin under those names is kept aside, and the save says so, once.
void ProjectSave::sweep() {
    const std::vector<Superseded> superseded = {{identity.superseded, lastSupersededFile},
                                                {identity.state, fileStaging}};
    const SweptBeside swept = removeLeftovers(folder, paths, identity, superseded, keep);
    for (const KeptAside& k : swept.folders)
        note(text(QT_TRANSLATE_NOOP("HDRMainWindow",
                                    "„%1“ lässt sich nicht als Rest eines abgebrochenen Speicherns dieses Projekts "
                                    "erkennen (es kann eine Kopie seiner Daten sein oder ein Rest einer älteren "
                                    "Programmversion) und bleibt als „%2“ erhalten. Wenn Sie ihn nicht brauchen, "
                                    "können Sie ihn löschen."))
                 .arg(folder.pathOf(k.from), folder.pathOf(k.as)));
    for (const KeptAside& k : swept.files)
        note(text(QT_TRANSLATE_NOOP("HDRMainWindow",
                                    "„%1“ lässt sich nicht als Projektdatei eines abgebrochenen Speicherns dieses "
                                    "Projekts erkennen (es kann eine Kopie oder eine frühere Fassung sein) und bleibt "
                                    "als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen."))
                 .arg(folder.pathOf(k.from), folder.pathOf(k.as)));
}

bool CProjectStore::saveProjectFile() {
    m_iSaveMode = 8;
    QStringList notes;
    const bool saved = [&] {
        ProgressScope progress(0);
        CModelProgress::registerStep(kSaveStep, false);
        ProjectSave save(*this);
        const auto done = [&](bool ok) {
            notes = save.notes;
            return ok;
        };
        if (!save.openFolder())
            return false;
        save.findLastProject();
        if (!save.writeNewFolder() || !save.putFileInPlace())
            return done(false); // the work stays marked as unsaved
        if (!save.settleFolder())
            return done(false);
        save.sweep();
        CModelProgress::progress(kSaveStep, 1.0f);
        return done(true);
    }();
    if (saved) {
        if (m_pSaveProjectAct)
            m_pSaveProjectAct->setEnabled(false);
        services()->updateWindowTitle();
    }
    // (A program that ends by a signal shows nothing more: it is not waited for.)
    if (!notes.isEmpty() && !HDRProgressThread::endingBySignal())
        IProjectUi::current()->tellKeptAside(m_pWindow, notes);
    return saved;
}

QMessageBox* CProjectStore::createSaveQuestion(bool withCancel) {
    auto* box = new QMessageBox();
    box->setIcon(QMessageBox::Question);
    box->setText(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Warnung")));
    box->setInformativeText(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt nicht gespeichert. Speichern?")));
    QPushButton* yes = box->addButton(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Ja")), QMessageBox::ActionRole);
    QPushButton* no = box->addButton(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Nein")), QMessageBox::ActionRole);
    yes->setObjectName(QStringLiteral("yes"));
    no->setObjectName(QStringLiteral("no"));
    if (withCancel) {
        QPushButton* cancel =
            box->addButton(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Abbrechen")), QMessageBox::ActionRole);
        cancel->setObjectName(QStringLiteral("cancel"));
    }
    box->setEscapeButton(no); // closing the box answers "Nein"
    box->setStyleSheet(WidgetHost::resolveStyleSheet(QString::fromLatin1(kQuestionSheet)));
    return box;
}

int CProjectStore::askSaveProject(bool withCancel) {
    std::unique_ptr<QMessageBox> box(createSaveQuestion(withCancel));
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    const QString name = clicked ? clicked->objectName() : QString();
    if (name == QLatin1String("cancel"))
        return -1;
    if (name != QLatin1String("yes"))
        return 0;
    box.reset();
    return saveProject() ? 1 : -1;
}

void CProjectStore::openProject(const QString& givenPath) {
    // The work is given up only for a chosen file: the question about unsaved work comes first, then the
    // dialog, and a cancel at either leaves the work as it was.
    if (services()->series() && !services()->confirmDiscard())
        return;
    QString path = givenPath;
    if (path.isEmpty()) {
        path = IProjectUi::current()->openFileName(
            m_pWindow, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt laden")), startFolder(), m_sProjectFilter);
        if (!path.isEmpty())
            rememberDialogFolder(path);
        addStatistic("m_iProjectsLoaded");
    }
    if (path.isEmpty())
        return;
    // A project that would not load leaves the work as it was, with the load's own message.
    if (!checkProject(path))
        return;
    step(ProjectStep::ProjectChecked, m_opened ? m_opened->data.path() : QString());
    if (services()->series())
        services()->discardWork();
    m_sProjectFile = path;
    loadProjectFile();
}

// The project file at `path` and its data folder, opened once: the file's keys read by descriptor into a
// private copy, the data folder a load reads (openDataFolder) held open.
static std::unique_ptr<OpenedProject> openProjectFiles(const QString& path) {
    auto opened = std::make_unique<OpenedProject>();
    opened->path = path;
    const ProjectPaths paths(path);
    opened->folder = FolderHandle::open(paths.folder.isEmpty() ? QStringLiteral("/") : paths.folder, nullptr,
                                        FolderHandle::LastLink::FollowAsKernel);
    if (!opened->folder.isValid() || !opened->keys.read(opened->folder, paths.fileName, &opened->file)) {
        opened->problem = ProjectProblem::Incomplete;
        return opened;
    }
    const QSettings& settings = *opened->keys.settings();
    opened->data = openDataFolder(opened->folder, paths, settings.value(QLatin1String(kStagingKey)).toString(),
                                  ProjectIdentity::of(settings), opened->file.st_uid == ::geteuid(),
                                  &opened->problem);
    return opened;
}

bool CProjectStore::acceptOpened(const OpenedProject& opened) {
    switch (opened.problem) {
    case ProjectProblem::None:
        return true;
    case ProjectProblem::Foreign:
        MP_Console("%s: the data folder belongs to another user\r\n",
                   encoded(ProjectPaths(opened.path).dataFolder).constData());
        IProjectUi::current()->warnForeign(m_pWindow);
        return false;
    case ProjectProblem::OtherProject: {
        const QString data = ProjectPaths(opened.path).dataFolder;
        MP_Console("%s: the data folder is not this project's\r\n", encoded(data).constData());
        IProjectUi::current()->warnOtherProject(
            m_pWindow, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Der Datenordner „%1“ gehört nicht zu diesem "
                                                                   "Projekt; seine Daten werden nicht als die des "
                                                                   "Projekts gelesen."))
                           .arg(data));
        return false;
    }
    case ProjectProblem::Incomplete:
        break;
    }
    IProjectUi::current()->warnIncomplete(m_pWindow);
    return false;
}

bool CProjectStore::checkProject(const QString& path) {
    m_opened.reset();
    // The side files are read where the load will read them: in the folder opened here, which the load
    // takes over.
    std::unique_ptr<OpenedProject> opened = openProjectFiles(path);
    if (!acceptOpened(*opened))
        return false;
    QSettings* settings = opened->keys.settings();
    if (settings->status() != QSettings::NoError || settings->value(QStringLiteral("Version")).toInt() != 300 ||
        !ProjectSeriesKeysValid(settings)) {
        IProjectUi::current()->warnIncompatible(m_pWindow);
        return false;
    }
    // Files a load would read through links (another project's side files, anyone's file), a preset that
    // would hold the window, or an undo point with anything but its own files within their sizes: the
    // project is refused as damaged while the work is still there.
    QString offending;
    if (!projectEntriesSound(opened->data, &offending)) {
        MP_Console("%s: no file of the project's own\r\n", encoded(offending).constData());
        IProjectUi::current()->warnIncomplete(m_pWindow);
        return false;
    }
    ProgressScope progress(0);
    if (!CExposureSeries::ProjectSideFilesSound(settings, opened->data))
        return false;
    m_opened = std::move(opened);
    return true;
}

bool CProjectStore::loadProjectFile() {
    m_held.reset();
    // The project checkProject opened for this file, else the file opened now.
    std::unique_ptr<OpenedProject> opened = std::move(m_opened);
    if (!opened || opened->path != m_sProjectFile)
        opened = openProjectFiles(m_sProjectFile);
    if (!acceptOpened(*opened)) {
        m_sProjectFile.clear();
        services()->updateWindowTitle();
        return false;
    }
    QSettings& settings = *opened->keys.settings();
    m_iSaveMode = settings.contains(QStringLiteral("SaveMode")) ? settings.value(QStringLiteral("SaveMode")).toInt() : 3;
    MP_Console("Loading with Mode: %d\r\n", m_iSaveMode);
    // A file of another version, or keys that describe no picture this program can hold, is not read on.
    if (settings.status() != QSettings::NoError || settings.value(QStringLiteral("Version")).toInt() != 300 ||
        !ProjectSeriesKeysValid(&settings)) {
        IProjectUi::current()->warnIncompatible(m_pWindow);
        m_sProjectFile.clear();
        return false;
    }

    auto* series = new CExposureSeries();
    series->m_iProjectPackMode = m_iSaveMode;
    services()->replaceSeries(series);
    {
        ProgressScope progress(0);
        IProject::loadAll(&settings, opened->data);
    }
    series->m_hdrKernelName = services()->currentKernelName();
    services()->currentOperatorParameters(series->m_hdrParameters);
    if (series->m_exposures.isEmpty()) {
        services()->newProject();
        return false;
    }
    {
        ProgressScope progress(services()->progressDelay());
        series->ParametersChanged(true);
        series->CalcHDR(false);
    }
    services()->showLoadedSeries(true, settings.value(QStringLiteral("PostProcessing")).toBool(), false);
    // The work belongs to this project now: known by the identity and the state its file records when the file
    // is the project's own: the user's, whose data folder read is the one its save made where it made it (however
    // many names the file has, wherever it stands now: a tool may have rewritten it, a snapshot given it a second
    // name), or which records its own place, opened through its one link; else (a file that records no identity, a
    // copy of another project, a second link to a file whose folder is a copy, a file saved before files recorded
    // their place, a disk that gives new inode numbers at each mount) by the file and the data folder read, until
    // its next save gives it an identity of its own. It holds the data folder read, and takes it for its own as
    // its file says: for the project's own file, a folder that holds the state the file records (or, for a file
    // saved before states, the folder the file records as saved with it; any other is not: a copy of it that
    // another member put under the name); for any other file, the folder read unless it records its own place or
    // is the folder the file records as saved with it (the folder of the file whose save made it, which another
    // member may have put under this file's name).
    m_held = std::make_unique<HeldProject>();
    m_held->path = m_sProjectFile;
    m_held->file = opened->file;
    const ProjectIdentity identity = ProjectIdentity::savedBy(settings);
    m_held->state = identity.state;
    m_held->superseded = identity.superseded;
    m_held->supersededFile = settings.value(QLatin1String(kSupersededFileKey)).toString();
    m_held->supersededId = identity.supersededId;
    m_held->history = identity.history;
    m_held->data = opened->data.duplicate();
    const bool usersFile = opened->file.st_uid == ::geteuid() && !identity.acceptsNone && IsProjectId(identity.id);
    const bool ownPlace = opened->file.st_nlink == 1 &&
                          RecordsPlace(settings, kSavedFileKey, opened->file.st_dev, opened->file.st_ino);
    if (usersFile && (savedWithFileHere(settings, ProjectPaths(m_sProjectFile), opened->data) || ownPlace)) {
        m_held->id = identity.id;
        m_held->dataOwn = identity.owns(opened->data);
    } else {
        m_held->copied = identity.acceptsNone ? QString() : identity.id;
        m_held->dataOwn = !RecordsPlace(settings, kSavedDataKey, opened->data.device(), opened->data.inode()) &&
                          !ReadDataFolderId(opened->data).placed;
    }
    if (m_pSaveProjectAct)
        m_pSaveProjectAct->setEnabled(false);
    step(ProjectStep::SeriesLoaded, opened->data.path());
    struct stat timeline {};
    if (opened->data.statAt(QStringLiteral("timeline.ini"), &timeline) && S_ISREG(timeline.st_mode))
        restoreUndoPoints(opened->data);
    services()->updateWindowTitle();
    return true;
}

// --- undo points ------------------------------------------------------------------------------------------

QString CProjectStore::undoIconName(int level) {
    if (level < 0)
        return QStringLiteral("UndoLaden");
    if (level >= 10)
        return QStringLiteral("UndoLaden10p");
    return QString::asprintf("UndoLaden%02d", level + 1);
}

void CProjectStore::setUndoLevel(int level) {
    m_iUndoLevel = level < 0 ? -1 : level;
    if (m_pGetUndoAct) {
        m_pGetUndoAct->setEnabled(m_iUndoLevel >= 0);
        m_pGetUndoAct->setIcon(QIcon::fromTheme(undoIconName(m_iUndoLevel)));
    }
}

void CProjectStore::setUndo() {
    saveUndoLevel();
    pruneUndoLevels();
}

void CProjectStore::getUndo() {
    const int level = m_iUndoLevel;
    if (level < 0)
        return;
    services()->setLoading(true);
    if (!loadUndoLevel(level)) {
        services()->setLoading(false); // nothing was loaded: the dock's next clear is an ordinary one
        return;
    }
    services()->removeUndoPoint(level);
}

bool CProjectStore::saveUndoLevel() {
    const QString savedPath = m_sProjectFile;
    const bool saveEnabled = m_pSaveProjectAct && m_pSaveProjectAct->isEnabled();
    const int undoFlag = MP_UI_GetUndoFlag();
    const int previousLevel = m_iUndoLevel;
    MP_UI_SetUndoFlag(0);

    const int level = m_iUndoLevel + 1;
    setUndoLevel(level);
    services()->setChangeCounter(2);
    const QString settings = settingsFolder();
    const QString folder = UndoFiles::pointFolder(settings, level);
    m_sProjectFile = UndoFiles::pointProject(settings, level);

    const int compress = MP_UI_GetCompressTemp();
    const int multi = MP_UI_GetMultiThreading();
    MP_UI_SetCompressTemp(1);
    MP_UI_SetMultiThreading(1);
    // The point is a project of its own; the work stays the project it belongs to.
    std::unique_ptr<HeldProject> held = std::move(m_held);
    const bool saved = saveProjectFile();
    m_held = std::move(held);
    MP_UI_SetCompressTemp(compress);
    MP_UI_SetMultiThreading(multi);

    auto restore = [&] {
        if (m_pSaveProjectAct)
            m_pSaveProjectAct->setEnabled(saveEnabled);
        MP_UI_SetUndoFlag(undoFlag);
        m_sProjectFile = savedPath;
        services()->updateWindowTitle();
    };
    if (!saved) {
        // A point that cannot be loaded again is not kept.
        removeDir(folder);
        setUndoLevel(previousLevel);
        restore();
        return false;
    }
    if (m_pGetUndoAct)
        m_pGetUndoAct->setEnabled(true);
    if (m_pSaveProjectAct)
        m_pSaveProjectAct->setEnabled(saveEnabled);

    // The thumbnail of the result as the user sees it.
    CExposureSeries* series = services()->series();
    const uint16_t* source = nullptr;
    int width = 0, height = 0;
    if (services()->isExposureDockVisible()) {
        if (series) {
            source = series->currentImage();
            width = series->currentWidth();
            height = series->currentHeight();
        }
    } else {
        source = CPostProcessing::fullBuffer();
        CPostProcessing::fullBufferSize(width, height);
    }
    UndoFiles::FrameLayout layout;
    std::vector<uint16_t> frame, thumbnail;
    if (UndoFiles::buildFrame(source, width, height, IProjectUi::current()->screenWidth(), MP_UI_GetBackgroundColor(),
                              &layout, &frame, &thumbnail)) {
        writeImageFile(folder + QStringLiteral("/undo.jpg"), frame.data(), 98, false, layout.frameWidth,
                       layout.frameHeight, QString(), nullptr);
        UndoFiles::writeThumbnail(thumbnail, folder + QStringLiteral("/undo.dat"));
        services()->addUndoPoint(thumbnail.data(), UndoFiles::kThumbWidth, UndoFiles::kThumbHeight, level,
                                 dateTimeText(), true);
        QSettings dateTime(folder + QStringLiteral("/datetime.ini"), QSettings::IniFormat);
        dateTime.setValue(QStringLiteral("datetime"), dateTimeText());
    }
    addStatistic("m_iUndoSaved");
    MP_UI_SetUndoFlag(undoFlag);
    m_sProjectFile = savedPath;
    services()->updateWindowTitle();
    return true;
}

bool CProjectStore::loadUndoLevel(int level) {
    const QString settings = settingsFolder();
    const QString path = UndoFiles::pointProject(settings, level);
    // The point's files are opened before the work is given up for them; the load reads what was opened.
    m_opened.reset();
    std::unique_ptr<OpenedProject> opened = level < 0 ? nullptr : openProjectFiles(path);
    if (!opened || !acceptOpened(*opened))
        return false;
    const QString savedPath = m_sProjectFile;
    const bool saveEnabled = m_pSaveProjectAct && m_pSaveProjectAct->isEnabled();
    const int projectFlag = MP_UI_GetProjectFlag();
    const int compress = MP_UI_GetCompressTemp();
    MP_UI_SetProjectFlag(0);
    MP_UI_SetCompressTemp(1);
    const int undoLevel = m_iUndoLevel;
    const int lastIndex = services()->lastUndoIndex();

    std::unique_ptr<HeldProject> held = std::move(m_held);
    services()->newProject();
    m_sProjectFile = path;
    m_opened = std::move(opened);
    const bool loaded = loadProjectFile();
    // The work restored from the point still belongs to the project it belonged to.
    m_held = std::move(held);

    services()->setLastUndoIndex(lastIndex);
    setUndoLevel(undoLevel);
    MP_UI_SetCompressTemp(compress);
    MP_UI_SetProjectFlag(projectFlag);
    if (m_pGetUndoAct)
        m_pGetUndoAct->setEnabled(true);
    if (m_pSaveProjectAct)
        m_pSaveProjectAct->setEnabled(saveEnabled);
    addStatistic("m_iUndoLoaded");
    m_sProjectFile = savedPath;
    services()->updateWindowTitle();
    services()->updateUndoTitle();
    return loaded;
}

void CProjectStore::pruneUndoLevels() {
    const int maxCount = services()->maxUndoLevels();
    const double reserve = services()->undoSafetyMemory();
    const int n = services()->pointsToDrop(maxCount, reserve);
    if (n <= 0)
        return;
    ProgressScope progress(0);
    CModelProgress::registerStep(kCleanStep, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Undo-Daten bereinigen"));
    services()->dropOldest(maxCount, reserve, n);
}

void CProjectStore::clearUndo() {
    const QString settings = settingsFolder();
    const QStringList names = UndoFiles::pointFolders(settings);
    ProgressScope progress(0);
    CModelProgress::registerStep(kCleanStep, false);
    CModelProgress::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Undo-Daten bereinigen"));
    for (int i = 0; i < names.size(); ++i) {
        const QString path = QDir(settings).filePath(names.at(i));
        removeDir(path);
        MP_Console("removeDir: %s\r\n", QFile::encodeName(path).constData());
        CModelProgress::progress(kCleanStep, static_cast<float>(i + 1) / static_cast<float>(names.size()));
    }
    services()->clearUndoPoints();
}

void CProjectStore::restoreUndoPoints(const FolderHandle& dataFolder) {
    int stored = 0;
    {
        QByteArray bytes;
        ProjectKeys timeline;
        if (dataFolder.readFile(QStringLiteral("timeline.ini"), kMaxSmallIniBytes, &bytes) && timeline.open(bytes))
            stored = timeline.settings()->value(QStringLiteral("undolevel"), 0).toInt();
    }
    // Only the points the folder really holds, without gaps, come back.
    setUndoLevel(UndoFiles::restorableLevel(dataFolder, stored));
    const int last = m_iUndoLevel;
    const QString settings = settingsFolder();
    SettingsFolder::ensure();
    const FolderHandle store = FolderHandle::open(settings, nullptr, FolderHandle::LastLink::FollowAsKernel);
    {
        ProgressScope progress(0);
        CModelProgress::registerStep(kRecoveryStep, false);
        CModelProgress::setTitle(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Undo recovery")));
        CModelProgress::progress(kRecoveryStep, 0.0f);
        // Each point's checked files are copied from the folder held open into a new point folder of the
        // settings folder, read by descriptor; nothing else of a point is read.
        for (int i = 0; i <= last; ++i) {
            const QString name = UndoFiles::pointName(i);
            MP_Console("copyDir: %s -> %s\r\n", QFile::encodeName(dataFolder.pathOf(name)).constData(),
                       QFile::encodeName(UndoFiles::pointFolder(settings, i)).constData());
            store.removeTree(name);
            const FolderHandle source = dataFolder.subFolder(name);
            std::vector<PointFile> files;
            QString offending;
            if (source.isValid() && undoPointSound(source, &files, &offending)) {
                const FolderHandle target = store.makeSubFolder(name, 0700);
                FolderHandle targetData, sourceData;
                for (const PointFile& f : files) {
                    if (!f.folder.isEmpty() && !targetData.isValid()) {
                        sourceData = source.subFolder(f.folder);
                        targetData = target.makeSubFolder(f.folder, 0700);
                    }
                    if (f.folder.isEmpty())
                        copyFileAt(source, f.name, target, f.maxSize);
                    else
                        copyFileAt(sourceData, f.name, targetData, f.maxSize);
                }
            } else if (!offending.isEmpty()) {
                MP_Console("%s: no file of the project's own\r\n", encoded(offending).constData());
            }
            CModelProgress::progress(kRecoveryStep, static_cast<float>(i + 1) / static_cast<float>(last + 1) * 0.8f);
        }
        services()->clearUndoPoints();
        // The entries show what was copied: the copies lie in the user's own settings folder.
        std::vector<uint16_t> thumbnail;
        for (int i = 0; i <= last; ++i) {
            const FolderHandle point = store.subFolder(UndoFiles::pointName(i));
            UndoFiles::readThumbnail(point, &thumbnail);
            QString dateTime;
            QByteArray bytes;
            ProjectKeys date;
            if (point.readFile(QStringLiteral("datetime.ini"), kMaxSmallIniBytes, &bytes) && date.open(bytes))
                dateTime = date.settings()->value(QStringLiteral("datetime")).toString();
            services()->addUndoPoint(thumbnail.data(), UndoFiles::kThumbWidth, UndoFiles::kThumbHeight, i, dateTime,
                                     i == last);
            CModelProgress::progress(kRecoveryStep,
                                     static_cast<float>(i + 1) / static_cast<float>(last + 1) * 0.2f + 0.8f);
        }
        CModelProgress::progress(kRecoveryStep, 1.0f);
    }
    pruneUndoLevels();
}
