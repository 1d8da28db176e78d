#include "app/project/CProjectStore.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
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
#include "model/services/StagedFile.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"
#include "pipeline/LastSaveSettings.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTime>

#include <memory>
#include <vector>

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

// An INI file of a save, written as a new file of the save's own (StagedFile) that replaces `path` only on
// commit(); a link or an old file at `path` is never written through. Not committed, the new file goes.
class StagedSettings {
  public:
    explicit StagedSettings(const QString& path) : file_(path) {
        if (file_.finishForRewrite())
            settings_ = std::make_unique<QSettings>(file_.stagingPath(), QSettings::IniFormat);
    }
    // Null when no new file could be made.
    QSettings* settings() const { return settings_.get(); }
    // Writes the keys so far; false when they did not reach the file.
    bool sync() {
        if (!settings_ || !settings_->isWritable())
            return false;
        settings_->sync();
        return settings_->status() == QSettings::NoError;
    }
    // Writes the keys and puts the file in place of `path`.
    bool commit() {
        const bool written = sync();
        settings_.reset();
        return written && replaceableTarget(file_.target()) && file_.commit();
    }

  private:
    StagedFile file_;
    std::unique_ptr<QSettings> settings_;
};

const char* const kQuestionSheet =
    "QLabel { color: #STYLE_TEXTCOLOR; } QMessageBox { background-color: #STYLE_BACKGROUND; } QPushButton { "
    "min-width:85px; min-height: 20px;  background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "#STYLE_BACKGROUND+3, stop: 1 #STYLE_BACKGROUND+2); border: 1px solid qlineargradient(x1: 0, y1: 0, x2: 0, "
    "y2: 1, stop: 0 #STYLE_BORDERCOLOR+1, stop: 1 #STYLE_BORDERCOLOR+3); border-radius: STYLE_BORDERRADIUS-1; "
    "color: #STYLE_TEXTCOLOR+1; } QPushButton:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: "
    "1, stop: 0 #STYLE_MAINCOLOR-2, stop: 1 #STYLE_MAINCOLOR-2); border-radius: STYLE_BORDERRADIUS-1; border: 1px "
    "solid #STYLE_MAINCOLOR+3; }";

} // namespace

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
    m_sProjectFile = path.endsWith(QLatin1String(kProjectSuffix)) ? path : path + QLatin1String(kProjectSuffix);
    addStatistic("m_iProjectsSaved");
    return saveProjectFile();
}

bool CProjectStore::copyUndoPointsInto(const QString& dataFolder) {
    const QString settings = settingsFolder();
    for (int i = 0; i <= m_iUndoLevel; ++i) {
        const QString destination = dataFolder + QLatin1Char('/') + UndoFiles::pointName(i);
        const QString source = UndoFiles::pointFolder(settings, i);
        MP_Console("copyDir: %s -> %s\r\n", QFile::encodeName(source).constData(),
                   QFile::encodeName(destination).constData());
        removeDir(destination);
        copyDir(source, destination, true);
        CModelProgress::progress(kSaveStep, static_cast<float>(i + 1) / static_cast<float>(m_iUndoLevel + 1) * 0.25f +
                                                0.75f);
    }
    for (int i = m_iUndoLevel + 1; i <= UndoFiles::kMaxLevel; ++i) {
        const QString stale = dataFolder + QLatin1Char('/') + UndoFiles::pointName(i);
        if (!QFileInfo::exists(stale))
            break;
        MP_Console("removeDir: %s\r\n", QFile::encodeName(stale).constData());
        removeDir(stale);
    }
    StagedSettings timeline(dataFolder + QStringLiteral("/timeline.ini"));
    if (!timeline.settings())
        return false;
    timeline.settings()->setValue(QStringLiteral("undolevel"), m_iUndoLevel);
    return timeline.commit();
}

bool CProjectStore::saveProjectFile() {
    m_iSaveMode = 8;
    ProgressScope progress(0);
    CModelProgress::registerStep(kSaveStep, false);
    const QString notCreated = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "konnte nicht erstellt werden"));
    const QString fileError = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Dateifehler:"));
    const ProjectPaths paths(m_sProjectFile);

    // The folders of the path are made first (an undo point's folder comes into being here).
    const bool folderMade = !paths.folder.isEmpty() && QDir().mkpath(paths.folder);
    // The keys go to a new file of the save's own beside the project file, which replaces it only when the
    // whole save worked: a failed save leaves the last good project as it was.
    std::unique_ptr<StagedSettings> staged;
    if (folderMade)
        staged = std::make_unique<StagedSettings>(m_sProjectFile);
    QSettings* settings = staged ? staged->settings() : nullptr;
    if (settings) {
        settings->setValue(QStringLiteral("Version"), 300);
        settings->setValue(QStringLiteral("PostProcessing"), !services()->isExposureDockVisible());
        settings->setValue(QStringLiteral("SaveMode"), m_iSaveMode);
    }
    if (!settings || !staged->sync()) {
        CModelProgress::message(kSaveStep, fileError + QLatin1Char(' ') + m_sProjectFile + QLatin1Char(' ') + notCreated,
                                2);
        return false;
    }

    const QFileInfo dataInfo(paths.dataFolder);
    if (!dataInfo.isDir() && (dataInfo.exists() || dataInfo.isSymLink() || !QDir().mkpath(paths.dataFolder))) {
        CModelProgress::message(kSaveStep, fileError + QLatin1Char(' ') + paths.folder + QLatin1Char(' ') + notCreated,
                                2);
        return false;
    }

    if (CExposureSeries* series = services()->series())
        series->m_iProjectPackMode = m_iSaveMode;
    bool ok = IProject::saveAll(settings, paths.dataFolder);
    if (MP_UI_GetUndoFlag() && m_iUndoLevel >= 0)
        ok = copyUndoPointsInto(paths.dataFolder) && ok;
    if (!staged->sync() || (ok && !staged->commit())) {
        CModelProgress::message(kSaveStep, fileError + QLatin1Char(' ') + m_sProjectFile + QLatin1Char(' ') + notCreated,
                                2);
        ok = false;
    }
    staged.reset(); // removes the new file unless it replaced the project file
    if (!ok)
        return false; // the work stays marked as unsaved
    CModelProgress::progress(kSaveStep, 1.0f);
    if (m_pSaveProjectAct)
        m_pSaveProjectAct->setEnabled(false);
    services()->updateWindowTitle();
    return true;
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
    if (services()->series())
        services()->discardWork();
    m_sProjectFile = path;
    loadProjectFile();
}

bool CProjectStore::loadProjectFile() {
    const ProjectPaths paths(m_sProjectFile);
    const QFileInfo fileInfo(m_sProjectFile);
    if (!fileInfo.isFile() || !QFileInfo(paths.dataFolder).isDir()) {
        IProjectUi::current()->warnIncomplete(m_pWindow);
        m_sProjectFile.clear();
        services()->updateWindowTitle();
        return false;
    }
    QSettings settings(m_sProjectFile, QSettings::IniFormat);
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
        IProject::loadAll(&settings, paths.dataFolder);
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
    if (m_pSaveProjectAct)
        m_pSaveProjectAct->setEnabled(false);
    if (QFileInfo(paths.dataFolder + QStringLiteral("/timeline.ini")).isFile())
        restoreUndoPoints(paths.dataFolder);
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
    const bool saved = saveProjectFile();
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
    // The point's files are checked before the work is given up for them.
    const ProjectPaths paths(path);
    if (level < 0 || !QFileInfo(path).isFile() || !QFileInfo(paths.dataFolder).isDir()) {
        IProjectUi::current()->warnIncomplete(m_pWindow);
        return false;
    }
    const QString savedPath = m_sProjectFile;
    const bool saveEnabled = m_pSaveProjectAct && m_pSaveProjectAct->isEnabled();
    const int projectFlag = MP_UI_GetProjectFlag();
    const int compress = MP_UI_GetCompressTemp();
    MP_UI_SetProjectFlag(0);
    MP_UI_SetCompressTemp(1);
    const int undoLevel = m_iUndoLevel;
    const int lastIndex = services()->lastUndoIndex();

    services()->newProject();
    m_sProjectFile = path;
    const bool loaded = loadProjectFile();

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

void CProjectStore::restoreUndoPoints(const QString& dataFolder) {
    QSettings timeline(dataFolder + QStringLiteral("/timeline.ini"), QSettings::IniFormat);
    const int stored = timeline.value(QStringLiteral("undolevel"), 0).toInt();
    // Only the points the folder really holds, without gaps, come back.
    setUndoLevel(UndoFiles::restorableLevel(dataFolder, stored));
    const int last = m_iUndoLevel;
    const QString settings = settingsFolder();
    {
        ProgressScope progress(0);
        CModelProgress::registerStep(kRecoveryStep, false);
        CModelProgress::setTitle(trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Undo recovery")));
        CModelProgress::progress(kRecoveryStep, 0.0f);
        for (int i = 0; i <= last; ++i) {
            const QString source = dataFolder + QLatin1Char('/') + UndoFiles::pointName(i);
            const QString destination = UndoFiles::pointFolder(settings, i);
            MP_Console("copyDir: %s -> %s\r\n", QFile::encodeName(source).constData(),
                       QFile::encodeName(destination).constData());
            removeDir(destination);
            copyDir(source, destination, true);
            CModelProgress::progress(kRecoveryStep, static_cast<float>(i + 1) / static_cast<float>(last + 1) * 0.8f);
        }
        services()->clearUndoPoints();
        std::vector<uint16_t> thumbnail;
        for (int i = 0; i <= last; ++i) {
            const QString point = dataFolder + QLatin1Char('/') + UndoFiles::pointName(i);
            UndoFiles::readThumbnail(point + QStringLiteral("/undo.dat"), &thumbnail);
            const QString dateTime =
                QSettings(point + QStringLiteral("/datetime.ini"), QSettings::IniFormat).value(QStringLiteral("datetime")).toString();
            services()->addUndoPoint(thumbnail.data(), UndoFiles::kThumbWidth, UndoFiles::kThumbHeight, i, dateTime,
                                     i == last);
            CModelProgress::progress(kRecoveryStep,
                                     static_cast<float>(i + 1) / static_cast<float>(last + 1) * 0.2f + 0.8f);
        }
        CModelProgress::progress(kRecoveryStep, 1.0f);
    }
    pruneUndoLevels();
}
