// One save of a project file, in its steps (ProjectSave), and the project a window's work belongs to
// (HeldProject), by which a save tells the project's own file and folders from anything else under their names.
#include "app/project/ProjectStoreParts.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/IProject.h"
#include "model/project/UndoFiles.h"
#include "model/services/CModelProgress.h"
#include "model/services/StagedFile.h"
#include "model/services/WriteProblem.h"

#include <QDir>
#include <QSettings>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace projectstore;

ProjectIdentity HeldProject::identity(const FolderHandle& folder) const {
    ProjectIdentity identity;
    const FolderHandle none;
    const FolderHandle& own = dataOwn ? data : none;
    if (id.isEmpty()) {
        identity = copied.isEmpty() ? ProjectIdentity::noneBut(own) : ProjectIdentity::copyOf(copied, own);
        identity.id = DerivedProjectId(copied, state, path); // (without an id, the state its file records)
    } else {
        identity.id = id;
    }
    // The folder it holds is known by the place the disk gives it now; where it stands under no name of the folder
    // any more, by the identity and the state it holds.
    struct stat now {};
    identity.device = 0;
    identity.inode = 0;
    bool stands = false;
    if (own.isValid() && dataNow(&now)) {
        identity.device = now.st_dev;
        identity.inode = now.st_ino;
        const auto standsAt = [&](const QString& name) {
            struct stat st {};
            return folder.statAt(name, &st) && S_ISDIR(st.st_mode) && st.st_dev == now.st_dev &&
                   st.st_ino == now.st_ino;
        };
        // Under the data folder's name, as a rule; else anywhere in the folder.
        stands = standsAt(dataFolderName(ProjectPaths(path)));
        const QStringList names = stands ? QStringList() : folder.entries();
        stands = stands || std::any_of(names.begin(), names.end(), standsAt);
    }
    identity.heldFolderGone = dataOwn && !stands;
    identity.state = state;
    identity.superseded = parked.state;
    identity.formerIds = formerIds;
    identity.history = history;
    return identity;
}

bool HeldProject::dataNow(struct stat* now) const {
    return data.isValid() && FolderHandle::statFd(data.fd(), now) == 0 && now->st_nlink > 0 && !data.diskGone();
}

bool HeldProject::diskGone() const {
    return lostDisk || (data.isValid() && data.diskGone());
}

bool HeldProject::lastFileStandsIn(const FolderHandle& folder) const {
    ProjectKeys keys;
    struct stat st {};
    const QString name = ProjectPaths(path).fileName;
    if (!keys.read(folder, name, &st) || !folder.usersOwn(st))
        return false;
    const QSettings& read = *keys.settings();
    const QString recorded = read.value(QLatin1String(kProjectIdKey)).toString();
    if (!IsProjectId(recorded) || recorded != (id.isEmpty() ? copied : id))
        return false;
    return folder.keepsNumbers() ? RecordsPlace(read, kSavedFileKey, st.st_dev, st.st_ino)
                                 : standsWhereSaved(read, folder, name);
}

void HeldProject::dropDataIfGone() {
    struct stat now {};
    if (data.isValid() && !dataNow(&now)) {
        lostDisk = lostDisk || data.diskGone() || FolderHandle::statFd(data.fd(), &now) != 0;
        data = FolderHandle();
    }
}

void ProjectSave::report(const QString& path, const QString& what) const {
    CModelProgress::message(kSaveStep,
                            text(QT_TRANSLATE_NOOP("HDRMainWindow", "Dateifehler:")) + QLatin1Char(' ') + path +
                                QLatin1Char(' ') + what,
                            2, 1.0f);
}

void ProjectSave::reportWhy(const QString& path, int error) const {
    report(path, notCreated() + QStringLiteral(": ") + writeProblemText(error, path));
}

QString ProjectSave::notCreated() const {
    return text(QT_TRANSLATE_NOOP("HDRMainWindow", "konnte nicht erstellt werden"));
}

void ProjectSave::reportFailed(int error, bool placed) const {
    QString what =
        lastSaved ? text(QT_TRANSLATE_NOOP("HDRMainWindow", "konnte nicht gespeichert werden")) : notCreated();
    // Whatever call failed, on a disk that has gone its true cause is that the disk can no longer be reached.
    if (error >= 0 && folder.diskGone())
        error = ENOTCONN;
    if (error >= 0)
        what += QStringLiteral(": ") + writeProblemText(error, file);
    if (lastSaved && placed)
        what += text(QT_TRANSLATE_NOOP("HDRMainWindow",
                                       "; das zuletzt gespeicherte Projekt kann schon durch die neue Fassung ersetzt sein"));
    else if (lastSaved)
        what += text(QT_TRANSLATE_NOOP("HDRMainWindow", "; das zuletzt gespeicherte Projekt ist unverändert"));
    report(file, what);
}

void ProjectSave::note(const QString& line) {
    CModelProgress::message(kSaveStep, line, 0);
    notes.append(line);
}

// The new folder goes, and the folders the save would have replaced stay the project's as they were.
void ProjectSave::discardNewFolder() const {
    discardFolder(folder, stagingName, dataFolder);
    for (const FolderHandle* replaced : {&replacedCutOff, &rules.lastData})
        if (replaced->isValid() && IsProjectId(state) && ReadDataFolderId(*replaced).successor == state)
            replaced->remove(QLatin1String(kProjectSuccessorFile));
}

// The folders of the path are made first (an undo point's folder comes into being here); the project's folder
// is then held open, and everything of the save happens in it. The keys go to a private copy first and reach
// the project's folder only through the descriptor of a new file of the save's own, which replaces the project
// file only when the whole save worked: a failed save leaves the last good project as it was. The data folder
// is the user's own real folder or not there; a link is refused, never followed, and so is another user's
// folder under the name (a save could not put its own in place of it), and a file there.
//
// A save of the project the window holds writes only onto the disk that project is on. Where that disk has gone (a
// card pulled out, a share that ended while the laptop slept), its path leads to the folder the disk was mounted on,
// on another disk, or nowhere, or to another card mounted at the same folder: the save makes no folder then, and
// writes into the folder only where the project's own disk is back there (HeldProject::lastFileStandsIn: the card put
// in again, which numbers everything anew and may come back under another device number, or the same one another card
// had); else it fails, saying that the disk can no longer be reached.
bool ProjectSave::openFolder() {
    lastSaved = store.m_held && store.m_held->path == file;
    const HeldProject* heldProject = lastSaved ? store.m_held.get() : nullptr;
    const bool heldGone = heldProject && heldProject->diskGone();
    errno = 0;
    const bool folderMade = !paths.folder.isEmpty() && (heldGone || QDir().mkpath(paths.folder));
    int folderError = folderMade ? 0 : errno;
    if (folderMade) {
        folder = FolderHandle::open(paths.folder, nullptr, FolderHandle::LastLink::FollowAsKernel);
        if (!folder.isValid())
            folderError = heldGone ? ENOTCONN : errno;
    }
    if (folder.isValid() && heldGone && !heldProject->lastFileStandsIn(folder)) {
        folder = FolderHandle();
        folderError = ENOTCONN;
    }
    if (!folder.isValid()) {
        reportFailed(folderError);
        return false;
    }
    if (!keys.open()) {
        reportFailed(0);
        return false;
    }
    QSettings* settings = keys.settings();
    settings->setValue(QStringLiteral("Version"), 300);
    settings->setValue(QStringLiteral("PostProcessing"), !services()->isExposureDockVisible());
    settings->setValue(QStringLiteral("SaveMode"), store.m_iSaveMode);
    dataThere = folder.statAt(dataName, &dataState);
    if (dataThere && (S_ISLNK(dataState.st_mode) || (S_ISDIR(dataState.st_mode) && !folder.usersOwn(dataState)))) {
        report(paths.dataFolder, text(QT_TRANSLATE_NOOP("HDRMainWindow", "Projektdateien unvollständig.")));
        return false;
    }
    if (dataThere && !S_ISDIR(dataState.st_mode)) {
        reportWhy(paths.dataFolder, EEXIST); // a file holds the data folder's name
        return false;
    }
    return true;
}

// The last good project, as the rules take it (SaveRules::findLastProject): the file under the project file's name
// is read through one descriptor, its owner checked there, and the folder under the data folder's name is held open.
void ProjectSave::findLastProject() {
    struct stat lastFile {};
    const bool hadFile = last.read(folder, paths.fileName, &lastFile);
    const HeldProject* heldProject = store.m_held && store.m_held->path == file ? store.m_held.get() : nullptr;
    rules.findLastProject(hadFile && folder.usersOwn(lastFile) ? last.settings() : nullptr, lastFile, heldProject,
                          dataThere ? folder.subFolder(dataName) : FolderHandle());
    lastSaved = lastSaved || rules.ownFile;
}

// The new folder: made beside the data folder under a fresh hidden name (never the one the last file names),
// which only the user may write. It records its own place, holds the new state and carries the identity from
// the start, written through its descriptor (its place first: a folder cut off before its identity holds
// nothing of any project); then it takes the entries of the folder the save starts with (carryEntries; the side
// files the series writes anew only as second names, the undo points not at all where the save copies them
// anew), every participant writes its files into it, and the undo points go there, each whole. A part that could
// not be written fails the save (the part that failed has said why, the save's line with the system's reason where
// one is known) and the folder goes; so it does when its hidden name is no longer the folder written, which the
// project file may name only while it is.
bool ProjectSave::writeNewFolder() {
    int error = 0;
    const bool pointsAnew = MP_UI_GetUndoFlag() && store.m_iUndoLevel >= 0;
    dataFolder = makeStagingFolder(folder, paths, rules.lastData, rules.lastStaging, &stagingName, &error);
    state = NewProjectId();
    bool carried = dataFolder.isValid() && WriteDataFolderPlace(dataFolder, &error) &&
                   WriteDataFolderState(dataFolder, state, &error) &&
                   WriteDataFolderId(dataFolder, rules.identity.id, &error);
    const FolderHandle& source = rules.cutOff.isValid()     ? rules.cutOff
                                 : rules.lastData.isValid() ? rules.lastData
                                                            : rules.heldData;
    if (carried && source.isValid()) {
        // What a series that takes part writes anew in any case is carried only where the disk has second links:
        // elsewhere (exFAT) a carried file is a copy, for a 24 MP picture of hundreds of megabytes, which the save
        // then replaces.
        QStringList rewritten;
        for (int slot = 0; slot < IProject::kSlotCount && rewritten.isEmpty(); ++slot)
            if (dynamic_cast<CExposureSeries*>(IProject::participant(slot)))
                rewritten = CExposureSeries::SavedSideFiles();
        // Nor are the undo points, where the save copies them anew from the settings folder: each is written once.
        QStringList leftOut = {QLatin1String(kProjectIdFile), QLatin1String(kProjectStateFile),
                               QLatin1String(kProjectPlaceFile), QLatin1String(kProjectSuccessorFile)};
        if (pointsAnew)
            for (const QString& name : source.entries())
                if (UndoFiles::isPointFolderName(name) || name == QLatin1String("timeline.ini"))
                    leftOut << name;
        errno = 0;
        carried = carryEntries(source, dataFolder, leftOut, rewritten);
        error = carried ? 0 : errno;
    }
    if (!dataFolder.isValid() || !carried) {
        discardNewFolder();
        // Nothing of the project could be written beside it: the project file names the failure.
        reportFailed(error);
        return false;
    }
    replacedCutOff = std::move(rules.cutOff);
    rules.heldData = FolderHandle();
    step(ProjectStep::DataFolderMade, stagingName);
    QSettings* settings = keys.settings();
    settings->setValue(QLatin1String(kStagingKey), stagingName);
    settings->setValue(QLatin1String(kProjectIdKey), rules.identity.id);

    if (CExposureSeries* series = services()->series())
        series->m_iProjectPackMode = store.m_iSaveMode;
    // A part that failed has said why; the save's own line gives the system's reason as well where the part knew
    // one (a full disk, a disk pulled out), and the points are not written after a part that failed.
    int partError = -1;
    bool ok = IProject::saveAll(settings, dataFolder, &partError);
    if (ok && pointsAnew)
        ok = store.copyUndoPointsInto(dataFolder, &partError);
    if (!ok) {
        reportFailed(partError > 0 ? partError : -1);
        discardNewFolder();
        return false;
    }
    if (FolderHandle::statFd(dataFolder.fd(), &held) != 0 || !namesFolder(folder, stagingName, dataFolder)) {
        report(paths.dataFolder, notCreated());
        discardNewFolder();
        return false;
    }
    // The folders the save replaces carry its state from now on, before its file can take the name: a later save that
    // follows the new file's record knows them by it, wherever a cut-off leaves them.
    for (const FolderHandle* replaced : {&replacedCutOff, &rules.lastData})
        if (replaced->isValid())
            WriteDataFolderSuccessor(*replaced, state);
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
    const ProjectIdentity& identity = rules.identity;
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
    // A save that gives the project an identity of its own adds the one the state it replaces carried to those the
    // project had, by which later saves know what cut-off ones left of its earlier states.
    formerIds = identity.formerIds;
    if (!identity.opened.isEmpty() && identity.opened != identity.id && !formerIds.contains(identity.opened))
        formerIds.prepend(identity.opened);
    while (formerIds.size() > kMaxSaveHistory)
        formerIds.removeLast();
    settings->remove(QLatin1String(kSupersededIdKey));
    if (formerIds.isEmpty())
        settings->remove(QLatin1String(kFormerIdsKey));
    else
        settings->setValue(QLatin1String(kFormerIdsKey), formerIds);
    int error = 0;
    struct stat made {}, was {}, kept {};
    QString displaced, keeper;
    const bool replacesOwn = rules.ownFile;
    // Where the disk gives no lasting numbers, what lasts of the file's place.
    QString disk, onDisk;
    if (folder.keepsNumbers() || !folder.placeOnDisk(paths.fileName, &disk, &onDisk))
        disk.clear(), onDisk.clear();
    parked = {QString(), identity.state, PlaceText(rules.lastFile.st_dev, rules.lastFile.st_ino),
              qint64(rules.lastFile.st_nlink)};
    // Where the disk keeps no numbers, the last file waits as a copy marked with the new state.
    ParkedCopy parkedCopy;
    ProjectKeys marked;
    const bool markParked = replacesOwn && !folder.keepsNumbers() && last.bytes(&parkedCopy.read) &&
                            marked.open(parkedCopy.read);
    if (markParked) {
        marked.settings()->setValue(QLatin1String(kParkedByKey), state);
        if (!marked.text(&parkedCopy.marked))
            parkedCopy.marked.clear();
    }
    const std::unique_ptr<StagedFile> staged = keys.stage(
        folder, paths.fileName, &made, [](const QString& name) { step(ProjectStep::ProjectFileStaged, name); },
        &error, [&](QSettings& written, const struct stat& own, const QString& name) {
            written.setValue(QLatin1String(kSavedFileKey), PlaceText(own.st_dev, own.st_ino));
            if (!disk.isEmpty()) {
                written.setValue(QLatin1String(kSavedDiskKey), disk);
                written.setValue(QLatin1String(kSavedPathKey), onDisk);
            }
            // The last file waits under the new file's first hidden name until the folder is settled; where a rename
            // gives an entry a new number (rclone), under a fresh hidden name of its own, so that the new file need
            // not be renamed off its first name, after which the save would no longer know it.
            keeper = name;
            if (!folder.keepsNumbers()) {
                struct stat taken {};
                do
                    keeper = randomName(temporaryNamePattern(paths.fileName));
                while (keeper == name || folder.statAt(keeper, &taken));
            }
            if (replacesOwn) {
                parked.name = keeper;
                written.setValue(QLatin1String(kSupersededFileKey), keeper);
                written.setValue(QLatin1String(kSupersededPlaceKey), parked.place);
                written.setValue(QLatin1String(kSupersededLinksKey), parked.links);
            }
        });
    if (staged)
        step(ProjectStep::ProjectFileWritten, staged->stagingName());
    if (!staged || !placeProjectFile(folder, paths.fileName, *staged, made, keeper, &displaced, &was, &kept, &error,
                                     markParked && !parkedCopy.marked.isEmpty() ? &parkedCopy : nullptr)) {
        reportFailed(error);
        discardNewFolder();
        return false;
    }
    placedFile = made;
    if (displaced.isEmpty())
        return true;
    if (rules.displacedFile(was, displaced) == Verdict::Remove) {
        rules.keptFile = displaced;
        rules.keptStat = kept;
        return true;
    }
    const size_t from = rules.kept.size();
    if (rules.keepAside(displaced, folder.usersOwn(was) ? KeptAside::LastFile : KeptAside::OthersFile).isEmpty()) {
        error = errno;
        if (folder.diskGone()) {
            // The new file holds the name on a disk that went before what it displaced could be judged: the work
            // belongs to the new state, which the next save (the card put in again) finishes.
            holdNewState();
            reportFailed(ENOTCONN, true);
            return false;
        }
        // It gets its name back; the new file goes with the save.
        folder.renameTo(displaced, folder, paths.fileName);
        reportFailed(error);
        discardNewFolder();
        return false;
    }
    sayKept(from);
    return true;
}

// The work belongs to the project the new file names, in the new state, holding the new folder as its own.
void ProjectSave::holdNewState() {
    store.m_held = std::make_unique<HeldProject>();
    HeldProject& saved = *store.m_held;
    saved.path = file;
    saved.id = rules.identity.id;
    saved.state = state;
    saved.parked = parked;
    saved.formerIds = formerIds;
    saved.history = history;
    saved.data = dataFolder.duplicate();
    saved.file = placedFile;
    saved.dataOwn = true;
}

// The folder settled: with the project file in place, the work belongs to the project the file names, with the
// new state; the new folder takes the data folder's name (settleDataFolder), what else of the user's stood there
// is kept aside and said, and the last good project file goes. When the new folder is no longer under its hidden
// name (someone else moved it), the last good project file comes back, with the last good data folder, and the
// save fails; when another user's entry holds the data folder's name, the new folder stays under its hidden name,
// which the project file names, and the save says where the project reads its data.
bool ProjectSave::settleFolder() {
    lastHeld = std::move(store.m_held);
    holdNewState();
    step(ProjectStep::ProjectFilePlaced, stagingName);
    QString beside;
    const size_t from = rules.kept.size();
    const Settled settled = settleDataFolder(folder, paths, stagingName, dataFolder, rules, &beside);
    sayKept(from);
    const auto dropKept = [&] {
        if (rules.keptLastFile() == Verdict::Remove)
            folder.remove(rules.keptFile);
    };
    if (settled == Settled::Failed) {
        bool restored = false;
        if (!namesFolder(folder, stagingName, dataFolder)) {
            restored =
                rules.keptLastFile() == Verdict::Remove && folder.renameTo(rules.keptFile, folder, paths.fileName);
            if (restored)
                store.m_held = std::move(lastHeld);
            discardNewFolder();
        }
        dropKept();
        // A disk that has gone took the rest of the save with it: the new file may have reached it.
        if (!restored && folder.diskGone())
            reportFailed(ENOTCONN, true);
        else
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
        rules.keep = QStringList{stagingName, beside};
    }
    return true;
}

// The sweep: what cut-off saves of the project left under the names of its leftovers goes or is kept aside and
// said, once, as the rules say; another user's entries and links stay. A file goes, or is kept aside, only while it
// is the one read. With a shortened pattern another project's could match: nothing is touched.
void ProjectSave::sweep() {
    const QString folderPattern = stagingPattern(paths);
    const QString filePattern = temporaryNamePattern(paths.fileName);
    const bool folders = folderPattern == QStringLiteral(".") + dataName + QStringLiteral(".XXXXXX");
    const bool files = filePattern == QStringLiteral(".") + paths.fileName + QStringLiteral(".XXXXXX");
    if (!folders && !files)
        return;
    const size_t from = rules.kept.size();
    QStringList names = folder.entries();
    names.sort();
    const auto keepAside = [&](const QString& name, KeptAside::Kind kind) {
        if (rules.keepAside(name, kind).isEmpty())
            MP_Console("%s: could not be kept aside\r\n", encoded(folder.pathOf(name)).constData());
    };
    QStringList removedFiles; // the project's own files this sweep removed (each sorts before its lock)
    for (const QString& name : names) {
        const bool folderName = folders && isStagingName(name, folderPattern);
        const bool fileName = files && isLeftoverFileName(name, filePattern);
        if ((!folderName && !fileName) || rules.keep.contains(name))
            continue;
        struct stat st {};
        if (!folder.statAt(name, &st) || !folder.usersOwn(st))
            continue;
        if (folderName && S_ISDIR(st.st_mode)) {
            const FolderHandle inside = folder.subFolder(name);
            const Verdict verdict = rules.leftoverFolder(name, inside);
            if (verdict == Verdict::Remove)
                discardFolder(folder, name, inside);
            else if (verdict == Verdict::KeepAside)
                keepAside(name, KeptAside::LeftoverFolder);
        } else if (fileName && S_ISREG(st.st_mode)) {
            struct stat read {};
            HeldFile held;
            const bool besideOwn = name.endsWith(QLatin1String(".lock")) && removedFiles.contains(name.chopped(5));
            const Verdict verdict = rules.leftoverFile(name, besideOwn, &read, &held);
            const bool same = folder.sameEntry(name, read);
            // Let go before it goes: a FUSE driver keeps a file removed while open under a hidden name till then.
            held.reset();
            if (!same)
                continue;
            if (verdict == Verdict::Remove && folder.remove(name))
                removedFiles << name;
            else if (verdict == Verdict::KeepAside)
                keepAside(name, KeptAside::LeftoverFile);
        }
    }
    sayKept(from);
}

// The save's end: the disk is still there. One pulled out once the new file took the name took the last steps with
// it (the folder settled, what the save replaced removed), and what reached it before is not known: the save fails
// and says so; the next one, with the card put in again, finishes what this one began.
bool ProjectSave::ended() const {
    if (!folder.diskGone())
        return true;
    reportFailed(ENOTCONN, true);
    return false;
}

// Each entry kept aside is said once, in the words of what it was: the file under the project file's name first,
// then the folder under the data folder's name, then what cut-off saves left, folders before files.
void ProjectSave::sayKept(size_t from) {
    std::vector<KeptAside> said(rules.kept.begin() + qsizetype(from), rules.kept.end());
    std::stable_sort(said.begin(), said.end(), [](const KeptAside& a, const KeptAside& b) { return a.kind < b.kind; });
    for (const KeptAside& k : said) {
        const char* line = nullptr;
        switch (k.kind) {
        case KeptAside::LastFile:
            line = QT_TRANSLATE_NOOP("HDRMainWindow",
                                     "Die Datei „%1“ lässt sich nicht als die zuletzt gespeicherte Projektdatei dieses "
                                     "Projekts erkennen und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, "
                                     "können Sie sie löschen.");
            break;
        case KeptAside::OthersFile:
            line = QT_TRANSLATE_NOOP("HDRMainWindow",
                                     "Die Datei „%1“ gehört einem anderen Benutzer und bleibt als „%2“ erhalten.");
            break;
        case KeptAside::DataFolder:
            line = QT_TRANSLATE_NOOP("HDRMainWindow",
                                     "Der Ordner „%1“ lässt sich nicht als der zuletzt gespeicherte Datenordner "
                                     "dieses Projekts erkennen und bleibt als „%2“ erhalten; die Daten des Projekts "
                                     "stehen jetzt unter „%1“. Wenn Sie ihn nicht brauchen, können Sie ihn löschen.");
            break;
        case KeptAside::LeftoverFolder:
            line = QT_TRANSLATE_NOOP("HDRMainWindow",
                                     "„%1“ lässt sich nicht als Rest eines abgebrochenen Speicherns dieses Projekts "
                                     "erkennen (es kann eine Kopie seiner Daten sein oder ein Rest einer älteren "
                                     "Programmversion) und bleibt als „%2“ erhalten. Wenn Sie ihn nicht brauchen, "
                                     "können Sie ihn löschen.");
            break;
        case KeptAside::LeftoverFile:
            line = QT_TRANSLATE_NOOP("HDRMainWindow",
                                     "„%1“ lässt sich nicht als Projektdatei eines abgebrochenen Speicherns dieses "
                                     "Projekts erkennen (es kann eine Kopie oder eine frühere Fassung sein) und bleibt "
                                     "als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.");
            break;
        }
        // The project file is named as the window names it; anything else by where it stood in the folder.
        const bool projectFile = k.kind == KeptAside::LastFile || k.kind == KeptAside::OthersFile;
        note(text(line).arg(projectFile ? file : folder.pathOf(k.from), folder.pathOf(k.as)));
    }
}
