// What a save removes, and what it keeps aside instead: the folders and files of its project that it may
// replace (a failed save's new folder, the last data folder, what cut-off saves of the project left), and anything
// else of the user's under the project's names, which it moves aside under a name of its own and says.
#include "app/project/ProjectStoreParts.h"

#include "engine/mp_console.h"

#include <QSettings>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether `bytes` are what the settings class's lock file holds: the process id, the program's name and the host's
// name, each on a line of its own, and perhaps a line or two more.
bool lockFileText(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    bool number = false;
    return bytes.endsWith('\n') && lines.size() >= 4 && lines.size() <= 6 && lines.first().toLongLong(&number) > 0 &&
           number;
}

// What a file of the project file's leftover pattern is to the project (`identity`), read once by descriptor
// (its status as read goes to `read`). Its own, which a save removes: a new project file of a cut-off save of the
// project (it records the project's identity and a state that was never committed, or holds nothing yet), a
// project file a save of the project replaced, recording its own place, under the hidden name that save recorded
// (`superseded`), or the lock file an earlier version's save left beside its new file (`besideOwn`: that file is
// the project's own and went). Kin, which a save keeps aside: a project file that carries the project's identity,
// or what its file recorded, or an identity the project had before, and is none of those (a copy of the project's
// file, an earlier committed state kept through a second link, the file a cut-off first save of a copy replaced,
// a file of an older version's cut-off save); and any other file of the user's that is no project file (a
// photograph, notes: another member may rename any of the user's files to the pattern). Another project's: one
// that records another identity, or none while the project has one (another member may rename the user's file of
// another project to the pattern).
ProjectIdentity::Claim leftoverFileClaim(const FolderHandle& folder, const QString& name,
                                         const ProjectIdentity& identity, const std::vector<Superseded>& superseded,
                                         bool besideOwn, struct stat* read) {
    if (besideOwn && name.endsWith(QLatin1String(".lock"))) {
        QByteArray bytes;
        const int fd = folder.openForRead(name, 1024, nullptr, read);
        if (fd >= 0 && FolderHandle::readOpened(fd, read->st_size, 1024, &bytes) && lockFileText(bytes))
            return ProjectIdentity::Own;
    }
    ProjectKeys keys;
    if (!keys.read(folder, name, read))
        // Larger than a project file can be, or no file to read: no project file at all.
        return folder.statAt(name, read) ? ProjectIdentity::Kin : ProjectIdentity::Other;
    if (read->st_size == 0)
        return ProjectIdentity::Own; // holds nothing: a new file of a save cut off before it wrote its keys
    const QSettings& settings = *keys.settings();
    const bool hasId = settings.contains(QLatin1String(kProjectIdKey));
    if (!hasId && !settings.contains(QStringLiteral("Version")))
        return ProjectIdentity::Kin; // no project file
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

// What saves that were cut off left beside the project: folders under the data folder's staging pattern that
// are the project's own (ProjectIdentity::claim) or hold nothing of any project, and the files of the project
// file's pattern (isLeftoverFileName) that are its own leftovers (leftoverFileClaim). Only the user's own real
// folders and files go; a link, another user's entry and another project's folder or file under such a name
// stay where they are, and so do the names in `keep`. Kin under such a name is the user's and carries the
// project's identity without being a leftover of it, or is no project file at all: it is kept aside under a name
// of its own (keptPattern), which the save says (`folders` and `files`), so that no later save meets it again.
// With a shortened pattern another project's could match: nothing is touched.
SweptBeside removeLeftovers(const FolderHandle& folder, const ProjectPaths& paths, const ProjectIdentity& identity,
                            const std::vector<Superseded>& superseded, const QStringList& keep) {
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
    QStringList removedFiles; // the project's own files this sweep removed (each sorts before its lock)
    for (const QString& name : names) {
        const bool folderName = folders && isStagingName(name, folderPattern);
        const bool fileName = files && isLeftoverFileName(name, filePattern);
        if ((!folderName && !fileName) || keep.contains(name))
            continue;
        struct stat st {};
        if (!folder.statAt(name, &st) || !folder.usersOwn(st))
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
            const bool besideOwn = name.endsWith(QLatin1String(".lock")) && removedFiles.contains(name.chopped(5));
            const ProjectIdentity::Claim claim =
                leftoverFileClaim(folder, name, identity, superseded, besideOwn, &read);
            if (claim == ProjectIdentity::Own && folder.sameEntry(name, read) && folder.remove(name))
                removedFiles << name;
            else if (claim == ProjectIdentity::Kin && folder.sameEntry(name, read))
                keepAside(name, keptPattern(paths.fileName), &swept.files);
        }
    }
    return swept;
}

} // namespace projectstore
