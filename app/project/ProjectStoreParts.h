// What the project store's parts share: the save's progress step and its texts, the test hook of its steps, and
// the declarations by which one part calls another (the data folder of a save, what a save removes or keeps
// aside, the entries a load reads, the save's steps). Only the store's own files include it.
#pragma once

#include "app/project/CProjectStore.h"
#include "model/project/ProjectFiles.h"
#include "model/services/FolderHandle.h"
#include "model/services/IMainWindowServices.h"
#include "model/services/StagedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

class HDRProgressThread;

struct OpenedProject;
struct HeldProject;

namespace projectstore {

constexpr int kSaveStep = 9;
constexpr int kLoadStep = 10; // the series' load step, which an undo point that would not load ends with its line
constexpr int kRecoveryStep = 16;
constexpr int kCleanStep = 17;
constexpr const char* kProjectSuffix = ".orvaneProject";
// The hidden name of the folder a save wrote, which its project file records.
constexpr const char* kStagingKey = "DataStaging";
// The largest "timeline.ini" and "datetime.ini" read: one key each.
constexpr qint64 kMaxSmallIniBytes = 64 * 1024;
// The largest "undo.jpg" read: a JPEG of quality 98 of a third of the widest screens stays far below it.
constexpr qint64 kMaxUndoPictureBytes = 32 * 1024 * 1024;

inline IMainWindowServices* services() {
    return IMainWindowServices::current();
}

inline QString trWindow(const char* text) {
    return QCoreApplication::translate("HDRMainWindow", text);
}

inline QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A progress window for the length of one operation, when the dialogs show any.
class ProgressScope {
  public:
    explicit ProgressScope(int delayMs);
    ~ProgressScope();

  private:
    std::unique_ptr<HDRProgressThread> thread_;
};

QString settingsFolder();
QString dateTimeText();
// Tells the tests' hook (CProjectStore::setStepHook) that a save or a load reached `at`.
void step(ProjectStep at, const QString& name);
// Waits `ms` before a read the disk refused is tried again (the window's events go on; tests record the pauses).
void pauseBeforeRereading(int ms);

// --- the data folder of a save (ProjectDataFolders.cpp) ---
QString dataFolderName(const ProjectPaths& paths);
QString stagingPattern(const ProjectPaths& paths);
bool isRandomPart(const QString& text);
bool isStagingName(const QString& name, const QString& pattern);
QString randomName(const QString& pattern);

// Why a project cannot be read: nothing wrong, damaged or incomplete (a missing data folder, a link or no
// folder under its name), its data folder is another user's, it is not this project's, or the disk refused to give
// what the open read (an input/output error, no permission: isReadRefusal).
enum class ProjectProblem { None, Incomplete, Foreign, OtherProject, Unreadable };

// What the disk refused to give an open: the path of what could not be read and the disk's error number.
struct ReadRefusal {
    QString path;
    int error = 0;
};

// The user's own folder under the hidden name of a cut-off save a file names (`staged`, a name of the staging
// pattern); invalid for anything else (errno says why).
FolderHandle cutOffCandidate(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged);
// Where the disk refused to give the folder or one of its marks (isReadRefusal), its error number goes to `refused`
// (else 0).
FolderHandle openCutOffFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged,
                              const ProjectIdentity& identity, bool usersFile = true, int* refused = nullptr);
FolderHandle openDataFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& staged,
                            const ProjectIdentity& identity, bool usersFile, ProjectProblem* problem,
                            ReadRefusal* refused = nullptr);
bool savedWithFileHere(const QSettings& keys, const ProjectPaths& paths, const FolderHandle& data);
// Whether the file `name` of `folder` stands where the save of the keys `keys` wrote it, on a disk that numbers entries
// anew (FolderHandle::keepsNumbers): on the disk and at the path on it the keys record ("SavedDisk", "SavedPath").
bool standsWhereSaved(const QSettings& keys, const FolderHandle& folder, const QString& name);
bool ownProjectFile(const QSettings& keys, const struct stat& file, const ProjectPaths& paths,
                    const FolderHandle& folder, const FolderHandle& data, bool oneLink);
FolderHandle makeStagingFolder(const FolderHandle& folder, const ProjectPaths& paths, const FolderHandle& lastData,
                               const QString& avoid, QString* made, int* error);
bool carryEntries(const FolderHandle& from, const FolderHandle& to, const QStringList& leaveOut = {},
                  const QStringList& linkedOnly = {});
// Whether `name` in `folder` is the folder held open as `held`: by the number it shows, as a rule; where the disk gives
// an entry a new number when it is renamed (rclone numbers entries by their paths) or as it loads it, by what it lists:
// the same entries, each of the same kind and size, among them the marks a save wrote into it moments ago (a copy made
// before has not the mark of the save that replaces it, and no twin has the files of a save's new folder).
bool namesFolder(const FolderHandle& folder, const QString& name, const FolderHandle& held);
// Waits, a bounded time, until the folder held open reads back the state `state` as its mark and the first byte of
// each of its files, where the disk does not give back at once what it took (a cloud drive uploading it answers EIO,
// or gives an empty file); false when it still does not.
bool readsBack(const FolderHandle& folder, const QString& state);

// How a save's new folder ended: the data folder; still under its hidden name, beside another user's entry
// under the data folder's name (the project file names it there, so the project opens with the new data); or
// not placed at all (the save fails).
enum class Settled { DataFolder, Beside, Failed };

class SaveRules;
Settled settleDataFolder(const FolderHandle& folder, const ProjectPaths& paths, const QString& stagingName,
                         const FolderHandle& newFolder, SaveRules& rules, QString* beside);
// The last file a save parks as a copy where the disk keeps no numbers: the bytes the save read as the last file, and
// the text it writes in their place, marked as parked by the save ("ParkedBy").
struct ParkedCopy {
    QByteArray read, marked;
};
bool placeProjectFile(const FolderHandle& folder, const QString& name, StagedFile& file, const struct stat& made,
                      const QString& keeper, QString* displaced, struct stat* was, struct stat* kept, int* error,
                      const ParkedCopy* parked = nullptr);

// --- what a save removes, keeps aside and says, or leaves (ProjectRemovals.cpp) ---
bool isLeftoverFileName(const QString& name, const QString& pattern);
bool isFolderMark(const QString& name);
// Whether `name` is the new file of a folder's mark under its hidden name, as a save cut off while it wrote the mark
// leaves it: never part of what a folder holds for its project.
bool isMarkStagingName(const QString& name);
void discardFolder(const FolderHandle& folder, const QString& name, const FolderHandle& held);
bool holdsNoProjectData(const FolderHandle& folder);

// What a save does with an entry it meets under one of the project's names: removes it (it is the project's own,
// which the save replaces), keeps it aside under a name of its own and says so (the user's, and not that), or leaves
// it where it is (another user's, another project's, a link).
enum class Verdict { Remove, KeepAside, Leave };

// A project file that a save parked, as the file that replaced it records it: the hidden name it waits under
// ("SupersededFile") until that save settled its folder and removed it, the state it holds ("Superseded", empty where
// that is no state), and, where
// the save recorded them, its place and its number of links as the save read it ("SupersededPlace",
// "SupersededLinks"; empty and -1 in files of earlier versions). A save cut off before it removed the file leaves it
// there.
struct Parked {
    QString name, state, place;
    qint64 links = -1;
    // The record of the file the keys' save parked.
    static Parked recordedIn(const QSettings& keys);
};

// What a save kept aside and says: where it stood (`from`), under which name it is kept (`as`), and what it was.
struct KeptAside {
    enum Kind {
        DataFolder,     // the user's folder under the data folder's name, not the project's last data folder
        LastFile,       // the user's file under the project file's name, not the project's last file
        OthersFile,     // another user's file under the project file's name
        LeftoverFolder, // a folder under a name of a cut-off save's, kin of the project's
        LeftoverFile,   // a file under a name of a cut-off save's, kin of the project's or no project file
    };
    Kind kind;
    QString from, as;
};

// The one place that says, for every entry a save meets under the project's names, whether the save removes it,
// keeps it aside and says so, or leaves it, from what the save holds and what the project's files record. Its
// rule stands at the head of ProjectRemovals.cpp; the save's steps (ProjectSave), the data folder's settling
// (settleDataFolder) and the open that hands a project to the window (heldAfterOpen) ask it. It also keeps the
// entries aside (keepAside), and records what it kept for the save to say.
class SaveRules {
  public:
    SaveRules(const FolderHandle& folder, const ProjectPaths& paths);

    // --- what the project's files record and the save holds, as the save finds the last good project ---
    // Takes what stands under the project file's name (its keys `last` and status `file`, null keys: no file of the
    // user's there) and the user's folder under the data folder's name (`underName`, invalid: none) for the last
    // good project, by the project the work belongs to (`held`, null: the work belongs to none under this name) or
    // else by what the file records: the identity the save carries, whether the file is the project's own, the
    // hidden names it records, and the folders the save may replace and starts with.
    void findLastProject(const QSettings* last, const struct stat& file, const HeldProject* held,
                         FolderHandle underName);

    ProjectIdentity identity;   // the project's, which the save carries and removes by
    bool ownFile = false;       // what stood under the project file's name is the project's own last file
    struct stat lastFile {};    // that file as read
    QString lastId, lastState;  // the identity and the state that file records
    QString lastStaging;        // the hidden name the last file gives its data folder
    // The folder of a cut-off save the last file names, and the data folder, each when it is the project's own to
    // replace; else the folder the work was read from (the folder the save starts with, not to be replaced).
    FolderHandle cutOff, lastData, heldData;
    // What saves cut off before they removed what they replaced left parked: the file the last file's save parked,
    // while it stands where that save's record says (parkedBy), then the file that file's save parked, and so on.
    std::vector<Parked> parked;
    // What the save made: the last file under the hidden name the new file had first, where it waits while the folder
    // settles (on a disk without exchange and links, a copy of it), and its status there.
    QString keptFile;
    struct stat keptStat {};
    QStringList keep; // names the sweep leaves (the new folder beside another user's entry)

    // --- the answers ---
    // What stood under the project file's name when the new file took it (its status `was`, under the hidden name
    // `displaced` now): the project's own last file is removed once the folder is settled (it waits there); anything
    // else is kept aside.
    Verdict displacedFile(const struct stat& was, const QString& displaced) const;
    // The last file waiting under the new file's first hidden name, once the new folder is settled.
    Verdict keptLastFile() const;
    // What stands under the data folder's name (its status `there`) as the new folder takes the name.
    Verdict underDataFolderName(const struct stat& there) const;
    // What stands under a name of the data folder's staging pattern (the user's folder `name`, held open as
    // `inside`).
    Verdict leftoverFolder(const QString& name, const FolderHandle& inside) const;
    // What stands under a name of the project file's leftovers (the user's regular file `name`), read once by
    // descriptor (its status as read goes to `read`, and `held` holds it open for what the save then does with it);
    // `besideOwn`: the file whose lock the name would be went.
    Verdict leftoverFile(const QString& name, bool besideOwn, struct stat* read, HeldFile* held) const;

    // --- keeping aside ---
    // Moves the entry `name` to a fresh name of the kept pattern of `kind` beside it, never over anything, and
    // records it as kept from `from` (empty: `name`). With `usersOnly`, an entry that turns out another user's once
    // moved goes back under its name and counts as not kept. The name it is kept under, or empty (errno says why).
    QString keepAside(const QString& name, KeptAside::Kind kind, const QString& from = QString(),
                      bool usersOnly = false);
    std::vector<KeptAside> kept; // in the order kept

  private:
    // Whether `id` is the project's identity: its own, or one it knew before.
    bool knowsId(const QString& id) const;
    // Whether the user's file read under the record's hidden name (its keys, its status as read) is the file the
    // record's save parked: it holds the project's identity and the state the record names, and it is the copy that
    // save wrote, marked with its state `parker` ("ParkedBy"), or, where the disk keeps its numbers
    // (FolderHandle::keepsNumbers), the file itself, showing the place and the count of links the record gives (a file
    // of an earlier version records neither: it proves nothing). Where every entry shows one owner (a card mounted for
    // the user, or by root), the identity and the state tell it: anyone who may write the folder may remove any entry
    // there by hand. Elsewhere (a disk that keeps owners but not numbers: sshfs, bindfs) nothing else does.
    bool parkedBy(const Parked& record, const QSettings& keys, const struct stat& st, const QString& parker) const;
    // Whether the file (its keys, its status) is the file its own save wrote as the project file here: it shows the
    // place it records, through one link, or, where the disk numbers entries anew, it records the disk and the path
    // of the project file's name (standsWhereSaved). A copy of another project's file records another's.
    bool savedHere(const QSettings& keys, const struct stat& st) const;
    // Whether a folder that carries `carried` (as ProjectIdentity::claim read it) holds a state a save of the project
    // replaced: it carries the project's identity and the mark of a save whose state is proven (`proven`), or, where
    // every entry shows one owner, the state of a file a cut-off save parked (parked; on a disk that keeps its numbers,
    // where it records its own place too).
    bool replacedFolder(const DataFolderId& carried) const;
    // The states whose saves' marks of a replaced folder prove it the project's own: the state the project's own file
    // holds, where the project has an identity of its own, and the state of each parked file that is the file its own
    // save wrote here (savedHere).
    QStringList proven;
    // Whether the file `name` (its status `now`) holds the last file the save knew as `known`: it shows that number,
    // or, where the disk gave it another, it is the user's and holds the last file's identity and state (the last
    // file or a copy of it) while no entry of the folder shows `known` with them.
    bool holdsLastFile(const QString& name, const struct stat& now, const struct stat& known) const;

    const FolderHandle& folder_;
    const ProjectPaths& paths_;
};

// Whether the file `file` (by the number it showed) stands under a name of `folder`, still holding the identity `id`
// and the state `state`.
bool fileStandsIn(const FolderHandle& folder, const struct stat& file, const QString& id, const QString& state);

// The name an entry kept aside takes: ".<name>.kept.XXXXXX".
QString keptPattern(const QString& name);
QString moveOff(const FolderHandle& folder, const QString& from, const QString& pattern);

// --- the entries a load reads (ProjectEntries.cpp) ---
// The files of an undo point a load takes over, each with the most bytes it may hold: the point's project
// file, its picture, its thumbnail and its date, and in its data folder the side files (as large as the
// point's keys allow), the preset copies, the identity and the state. Nothing else of a point is read or copied.
struct PointFile {
    QString folder; // "" for the point itself, else its data folder's name
    QString name;
    qint64 maxSize;
    qint64 sideLength; // a side file's length before encoding; -1 for other files
};

bool undoPointSound(const FolderHandle& point, std::vector<PointFile>* files, QString* offending);
bool projectEntriesSound(const FolderHandle& data, QString* offending);

// --- the store (CProjectStore.cpp) ---
// The project file at `path` and its data folder, opened once: the file's keys read by descriptor into a
// private copy, the data folder a load reads (openDataFolder) held open.
std::unique_ptr<OpenedProject> openProjectFiles(const QString& path);

// The project the work belongs to once the open of `opened` (its keys `keys`) loaded it: what its next save may
// take for the project's own (ProjectRemovals.cpp).
std::unique_ptr<HeldProject> heldAfterOpen(const QString& path, const OpenedProject& opened, const QSettings& keys);

} // namespace projectstore

// A project opened for a load: its folder, its keys as read once (and the file's status as read), and the
// data folder a load reads.
struct OpenedProject {
    QString path;
    projectstore::ProjectProblem problem = projectstore::ProjectProblem::None;
    projectstore::ReadRefusal refused; // for Unreadable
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
    QString state;          // as its file records it
    // What its own file records of the file its last save replaced (and that one's state), and the identities it had
    // before: nothing for a project opened through a copy or another user's file.
    projectstore::Parked parked;
    QStringList formerIds;
    QStringList history;
    FolderHandle data;      // the folder its open read, or the folder its last save made
    bool dataOwn = false;   // whether that folder is its own, to be replaced by its save
    bool lostDisk = false;  // it let go of that folder as its disk had gone
    struct stat file {};    // the project file its open read or its last save wrote

    // The identity its save carries and removes by, with the folder it holds as the disk shows it now in the
    // project's folder `folder`.
    ProjectIdentity identity(const FolderHandle& folder) const;
    // Whether the file read under the project file's name (its keys, and its status from the descriptor it
    // was read through) in `folder` is this project's own: the user's, holding the identity this project knows (its
    // own, or the one its file recorded while it has none) and the state it holds: the file its open read or its
    // last save wrote, one that records its own place (for a project with an identity of its own), or one a tool,
    // a sync client or a disk gave a new number (a file rewritten with its bytes, a card mounted anew, entries the
    // kernel dropped from its caches), but no copy another member put under the name while that file still stands
    // under another name of the folder. A file of a project saved before identities is its own only as the very file
    // its open read, and a file saved before states only where it records its own place.
    bool ownsFile(const QSettings& keys, const struct stat& st, const FolderHandle& folder) const;
    // The status of the folder it holds, read afresh through the descriptor; false where it gives none or its disk
    // has gone (FolderHandle::diskGone: pulled out, or put in again, and what the window held went with the mount).
    bool dataNow(struct stat* now) const;
    // Whether the disk it is on has gone: the folder it holds is on a disk that answers no more or was taken away, or
    // it let go of that folder for it (dropDataIfGone). A folder the user deleted is no disk gone.
    bool diskGone() const;
    // Whether the project's own disk is back at `folder`, its path once the disk it was on went: the user's file under
    // the project file's name holds the identity this project knows and stands where its save wrote it (on the disk
    // and at the path it records, standsWhereSaved, or where the disk keeps its numbers, at the place it records). It
    // may hold another state (saved meanwhile on another computer): the save then keeps it aside. A copy of the project
    // on another card mounted at the same folder records the disk it was copied from.
    bool lastFileStandsIn(const FolderHandle& folder) const;
    // Lets go of the folder it holds where its disk has gone: a card pulled out cannot be mounted again from its
    // device while anything of the old mount is held open.
    void dropDataIfGone();
    // Whether the file its open read or its last save wrote stands under another name of `folder`, still holding
    // the identity and the state it held.
    bool heldFileStandsIn(const FolderHandle& folder) const;
};

// One save of the project file the store names, in its steps: the last good project found, the new folder
// written, the file in place, the folder settled, what is kept aside, the sweep. Each step's rule is in its
// comment; a step that fails has said why and leaves the last good project as it was.
struct ProjectSave {
    explicit ProjectSave(CProjectStore& s)
        : store(s), file(s.m_sProjectFile), paths(file), dataName(projectstore::dataFolderName(paths)) {}

    bool openFolder();
    void findLastProject();
    bool writeNewFolder();
    bool putFileInPlace();
    bool settleFolder();
    void holdNewState();
    void sweep();

    CProjectStore& store;
    const QString file;
    const ProjectPaths paths;
    const QString dataName;
    FolderHandle folder; // the project's folder, held open
    ProjectKeys keys;    // the new project file's
    // The last good project as the save finds it (its keys), and what the save may do with what it meets.
    ProjectKeys last;
    projectstore::SaveRules rules{folder, paths};
    struct stat dataState {};
    bool dataThere = false;
    // What the save makes.
    QString state;
    QStringList history;
    QString stagingName;  // the new folder's hidden name
    FolderHandle dataFolder;
    FolderHandle replacedCutOff; // the folder of the cut-off save the last file names, which the save replaces
    struct stat held {};  // the new folder as written
    struct stat placedFile {}; // the new file as it was made
    std::unique_ptr<HeldProject> lastHeld;
    QStringList formerIds; // the identities the project had before the one the save gives it
    projectstore::Parked parked; // what the new file records of the last file it replaces (no name: none)
    QString reads;        // where the project reads its data (the data folder, or the new folder's hidden name)

    QString text(const char* source) const { return projectstore::trWindow(source); }
    // Every error line ends the save: the bar stands full under it instead of where the save stopped.
    void report(const QString& path, const QString& what) const;
    // The same with the reason, in the words of every writer of the program.
    void reportWhy(const QString& path, int error) const;
    QString notCreated() const;
    // The line of a save that failed: where the project was saved before (`lastSaved`), that it could not be saved
    // and that the project as last saved is unchanged, or, once the new file took the name (`placed`), that it may
    // already be replaced by the new one; else that it could not be created. With the reason of `error` (-1: the part
    // that failed has said why; on a disk that has gone, that it can no longer be reached).
    void reportFailed(int error, bool placed = false) const;
    // Whether the save ends with its disk still there; else it fails, and says so.
    bool ended() const;
    bool lastSaved = false; // a project stands under the file's name as the window or the user's file last saved it
    // What the save kept aside, for the user to know: no error, nothing to answer; said in the save's log and,
    // once its progress has ended, in a box of its own.
    void note(const QString& line);
    // Says what the rules kept aside from the `from`-th entry on, each once.
    void sayKept(size_t from);
    QStringList notes;
    void discardNewFolder() const;
};
