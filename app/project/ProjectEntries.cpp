// The entries a load reads of a project's data folder, checked before the work is given up for it: the side
// files, the preset copies, "timeline.ini" and the undo points with everything in them.
#include "app/project/ProjectStoreParts.h"

#include "model/project/UndoFiles.h"
#include "pipeline/CPostProcessing.h"

#include <QSettings>

#include <sys/stat.h>

namespace projectstore {

namespace {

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


} // namespace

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

} // namespace projectstore
