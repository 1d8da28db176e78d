// The undo points of the main window: folders "temp%d" in the settings folder, saved and loaded through the
// project save and open, pruned, cleared, and carried in and out of a project's data folder.
#include "app/project/ProjectStoreParts.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "engine/mp_settings_folder.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/UndoFiles.h"
#include "model/services/CModelProgress.h"
#include "model/services/HDRStatistic.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QSettings>

#include <cerrno>

#include <sys/stat.h>

using namespace projectstore;

// Every point is written whole into the new folder, or the save fails: a point without its files would load
// nothing, and the save that lost it would have removed the last folder that held it. A point the settings folder
// no longer holds has nothing to write and is left out (the load takes the points up to the first gap).
bool CProjectStore::copyUndoPointsInto(const FolderHandle& dataFolder, int* error) {
    const auto failed = [&](int reason) {
        *error = reason;
        return false;
    };
    const QString settings = settingsFolder();
    const FolderHandle store = FolderHandle::open(settings, nullptr, FolderHandle::LastLink::FollowAsKernel);
    if (!store.isValid())
        return failed(0);
    for (int i = 0; i <= m_iUndoLevel; ++i) {
        const QString name = UndoFiles::pointName(i);
        MP_Console("copyDir: %s -> %s\r\n", QFile::encodeName(UndoFiles::pointFolder(settings, i)).constData(),
                   QFile::encodeName(dataFolder.pathOf(name)).constData());
        errno = 0;
        if (!dataFolder.removeTree(name))
            return failed(errno);
        const FolderHandle source = store.subFolder(name);
        if (source.isValid()) {
            errno = 0;
            const FolderHandle target = dataFolder.makeSubFolder(name, 0700);
            if (!target.isValid() || !copyTreeAt(source, target))
                return failed(errno);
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
        errno = 0;
        if (!dataFolder.removeTree(stale))
            return failed(errno);
    }
    ProjectKeys timeline;
    if (!timeline.open())
        return failed(0);
    timeline.settings()->setValue(QStringLiteral("undolevel"), m_iUndoLevel);
    return timeline.writeTo(dataFolder, QStringLiteral("timeline.ini"), nullptr, error);
}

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
    // The whole point is checked before the work is given up for it, as an open checks a project (its files, its
    // keys, every side file decompressed to its size); the load reads what was checked. A point that would not
    // load leaves the work, its series and its project as they are, and says so.
    m_opened.reset();
    if (level < 0)
        return false;
    // (A point's side files are read packed, as its save wrote them.)
    const int compress = MP_UI_GetCompressTemp();
    MP_UI_SetCompressTemp(1);
    const bool checked = checkProject(path, true);
    MP_UI_SetCompressTemp(compress);
    if (!checked) {
        ProgressScope progress(0);
        CModelProgress::registerStep(kLoadStep, false);
        CModelProgress::setTitle(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Undopunkt holen")));
        CModelProgress::message(kLoadStep,
                                trWindow(QT_TRANSLATE_NOOP("HDRMainWindow",
                                                           "Der Undopunkt lässt sich nicht laden: seine Dateien sind "
                                                           "unvollständig oder beschädigt. Die Arbeit bleibt, wie "
                                                           "sie ist.")),
                                2, 1.0f);
        return false;
    }
    std::unique_ptr<OpenedProject> opened = std::move(m_opened);
    const QString savedPath = m_sProjectFile;
    const bool saveEnabled = m_pSaveProjectAct && m_pSaveProjectAct->isEnabled();
    const int projectFlag = MP_UI_GetProjectFlag();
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
