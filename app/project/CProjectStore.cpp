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

#include <cerrno>
#include <climits>
#include <cstdio>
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

// --- the data folder of a save ---------------------------------------------------------------------------
// A save writes the side files into a new folder of its own beside the project file (a fresh hidden name),
// names that folder in the new project file ("DataStaging"), puts the project file in place, and only then
// gives the new folder the data folder's name and removes the old one. A load reads the folder the project
// file names while that is still there (a save cut off between those steps), else the data folder; a file
// saved without the key reads the data folder. So the bundle on disk is at every moment the last good
// project or the new one, and a save never writes into a folder it did not make.
//
// The folder beside the project may be one that others write too (a shared folder with the sticky bit, a
// group folder): a name alone proves nothing there. The folder a save left is the user's own and nobody
// else may write it while it is staged; a folder of another user under either name is never read, never
// carried into a save and never removed.

constexpr const char* kStagingKey = "DataStaging";

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// What is at `path`, the last name not followed: Private, the user's own folder that nobody else may write;
// Shared, the user's own folder that others may write; Foreign, another user's folder; Other, a link
// (whatever it points to), a file or anything else. The folder is judged by the descriptor it was opened as,
// not by a second look at the name.
enum class FolderState { Missing, Private, Shared, Foreign, Other };

FolderState folderState(const QString& path) {
    const int fd = ::open(encoded(path).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FolderState::Missing : FolderState::Other;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known || !S_ISDIR(st.st_mode))
        return FolderState::Other;
    if (st.st_uid != ::geteuid())
        return FolderState::Foreign;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? FolderState::Shared : FolderState::Private;
}

bool ownFolder(FolderState state) {
    return state == FolderState::Private || state == FolderState::Shared;
}

// "." + the data folder's name + ".XXXXXX", shortened for long names as the staged files' names are.
QString stagingPattern(const ProjectPaths& paths) {
    return temporaryNamePattern(paths.projectName + QStringLiteral(".orvanedata"));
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

// The folder that holds the side files of the project whose keys `settings` holds: the folder of a cut-off
// save the file names, when that is the user's own and nobody else may write it; else the data folder, when
// that is the user's own. Empty (refused) when the data folder is missing or anything under either name is
// a link, no folder or another user's.
QString dataFolderOf(const ProjectPaths& paths, const QSettings& settings) {
    const QString staged = settings.value(QLatin1String(kStagingKey)).toString();
    if (isStagingName(staged, stagingPattern(paths))) {
        const QString path = paths.folder + QLatin1Char('/') + staged;
        switch (folderState(path)) {
        case FolderState::Private:
            return path;
        case FolderState::Foreign:
        case FolderState::Other:
            return QString(); // not the save's own folder: never read
        case FolderState::Shared:  // others could have put anything into it
        case FolderState::Missing: // the save that made it went through
            break;
        }
    }
    return ownFolder(folderState(paths.dataFolder)) ? paths.dataFolder : QString();
}

// Gives the folder at `path` the mode `mode` when it is the user's own real folder (never through a link).
void setFolderMode(const QString& path, unsigned mode) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
        mode |= st.st_mode & S_ISGID; // the group bit it took from a group folder stays, as with any new folder
        if ((st.st_mode & 07777) != mode)
            ::fchmod(fd, mode);
    }
    ::close(fd);
}

// Makes a folder beside the data folder under a fresh hidden name that is not `avoid`, which only the user
// may write (the data folder's mode less the others' write bits, else what any new folder gets less them);
// settleDataFolder() gives it its mode once it is the data folder. Empty when none could be made.
QString makeStagingFolder(const ProjectPaths& paths, const QString& avoid) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString pattern = stagingPattern(paths);
    unsigned mode = newFolderMode();
    struct stat st {};
    if (::lstat(encoded(paths.dataFolder).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        mode = st.st_mode & 07777;
    mode &= ~unsigned(S_IWGRP | S_IWOTH);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = pattern;
        for (int i = 0; i < 6; ++i)
            name[name.size() - 6 + i] =
                QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        if (name == avoid)
            continue;
        const QString path = paths.folder + QLatin1Char('/') + name;
        if (::mkdir(encoded(path).constData(), 0700) == 0) {
            setFolderMode(path, mode);
            return path;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

// Starts the new folder with the entries of the last save's, so that a save changes what it writes and keeps
// the rest, as a save into the folder itself did: files as second links to the same data (a copy where the
// file system has none), links as links, folders entry by entry. The last save's folder stays as it is; the
// savers replace files by new ones (StagedFile), never writing into one. An entry of another user is left
// out: nothing of someone else's starts a save of the user's. False when an entry could not be carried over.
bool carryEntries(const QString& from, const QString& to) {
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    bool ok = true;
    for (const QFileInfo& entry : entries) {
        const QString source = from + QLatin1Char('/') + entry.fileName();
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const QByteArray sourceName = encoded(source), targetName = encoded(target);
        struct stat st {};
        if (::lstat(sourceName.constData(), &st) != 0) {
            ok = false;
        } else if (st.st_uid != ::geteuid()) {
            continue;
        } else if (S_ISLNK(st.st_mode)) {
            char link[PATH_MAX];
            const ssize_t n = ::readlink(sourceName.constData(), link, sizeof link - 1);
            if (n >= 0) {
                link[n] = '\0';
                ok = ::symlink(link, targetName.constData()) == 0 && ok;
            } else {
                ok = false;
            }
        } else if (S_ISDIR(st.st_mode)) {
            ok = ::mkdir(targetName.constData(), 0700) == 0 && carryEntries(source, target) &&
                 ::chmod(targetName.constData(), st.st_mode & 07777) == 0 && ok;
        } else if (S_ISREG(st.st_mode)) {
            if (::link(sourceName.constData(), targetName.constData()) != 0)
                ok = QFile::copy(source, target) && ok;
        } // pipes, devices and sockets are no part of a project
    }
    return ok;
}

// Whether `name` is a file a save of the project file leaves when it is cut off: its new file under the
// pattern (".<name>.orvaneProject.XXXXXX"), or what the settings class made beside that file while writing
// it (the lock "<new file>.lock" and the new content "<new file>.XXXXXX").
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

// What saves that were cut off left beside the project: folders under the data folder's staging pattern and
// the files of the project file's (isLeftoverFileName). Only the user's own real folders and files go; a
// link or another user's entry under such a name stays. With a shortened pattern another project's could
// match: nothing goes.
void removeLeftovers(const ProjectPaths& paths) {
    const QString folderPattern = stagingPattern(paths);
    const QString filePattern = temporaryNamePattern(paths.fileName);
    const bool folders =
        folderPattern == QStringLiteral(".") + paths.projectName + QStringLiteral(".orvanedata.XXXXXX");
    const bool files = filePattern == QStringLiteral(".") + paths.fileName + QStringLiteral(".XXXXXX");
    if (!folders && !files)
        return;
    const QStringList names =
        QDir(paths.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const bool folderName = folders && isStagingName(name, folderPattern);
        const bool fileName = files && isLeftoverFileName(name, filePattern);
        if (!folderName && !fileName)
            continue;
        const QString path = paths.folder + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(encoded(path).constData(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        if (folderName && S_ISDIR(st.st_mode))
            removeDir(path);
        else if (fileName && S_ISREG(st.st_mode))
            ::unlink(encoded(path).constData());
    }
}

// Once the new project file is in place: the new folder takes the data folder's name (and the mode the data
// folder had, or a new folder's), then the last good save's folder and whatever cut-off saves left beside it
// go. Until the new folder is renamed the project file names it, so a load finds the new data at every step;
// a step that fails leaves it so. False when the new folder could not take the data folder's name.
bool settleDataFolder(const ProjectPaths& paths, const QString& newFolder) {
    unsigned mode = newFolderMode();
    QString away;
    struct stat st {};
    if (::lstat(encoded(paths.dataFolder).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
        away = makeStagingFolder(paths, QString());
        if (away.isEmpty() || std::rename(encoded(paths.dataFolder).constData(), encoded(away).constData()) != 0) {
            MP_Console("rename: %s -> %s failed\r\n", encoded(paths.dataFolder).constData(), encoded(away).constData());
            if (!away.isEmpty())
                ::rmdir(encoded(away).constData());
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    if (std::rename(encoded(newFolder).constData(), encoded(paths.dataFolder).constData()) != 0) {
        MP_Console("rename: %s -> %s failed\r\n", encoded(newFolder).constData(), encoded(paths.dataFolder).constData());
        return false;
    }
    setFolderMode(paths.dataFolder, mode);
    const int folder = ::open(encoded(paths.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (!away.isEmpty())
        removeDir(away);
    removeLeftovers(paths);
    return true;
}

// --- the entries a load reads -----------------------------------------------------------------------------

bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether every entry of `dataFolder` that a load reads is the project's own: the side files, the preset
// copies the presets dock reads back ("orvanepp_v3_*.ini", "orvanepp_vu_*.ini"), "timeline.ini" and the
// undo points with everything in them are no links, and every preset copy is a preset as the presets dock's
// start-up and import take one (CPostProcessing::presetFileProblem: a plain file of a preset's size and
// operator count; more would hold the window while it is read and at every preview). The first offending
// path goes to `offending`.
bool projectEntriesSound(const QString& dataFolder, QString* offending) {
    const QDir folder(dataFolder);
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const auto refuse = [&](const QString& path) {
        *offending = path;
        return false;
    };
    for (const QString& name : folder.entryList({QStringLiteral("CMap*.dat"), QStringLiteral("MWMap*.dat"),
                                                 QStringLiteral("timeline.ini")},
                                                all, QDir::Name))
        if (isLink(folder.filePath(name)))
            return refuse(folder.filePath(name));
    for (const QString& name :
         folder.entryList({QStringLiteral("orvanepp_v3_*.ini"), QStringLiteral("orvanepp_vu_*.ini")}, all, QDir::Name)) {
        const QString path = folder.filePath(name);
        struct stat st {};
        if (::lstat(encoded(path).constData(), &st) != 0 || S_ISLNK(st.st_mode) ||
            (S_ISREG(st.st_mode) && !CPostProcessing::presetFileProblem(path).isEmpty()))
            return refuse(path);
    }
    for (const QString& name : folder.entryList(all, QDir::Name)) {
        if (!UndoFiles::isPointFolderName(name))
            continue;
        const QString point = folder.filePath(name);
        if (isLink(point))
            return refuse(point);
        QDirIterator inside(point, all, QDirIterator::Subdirectories); // links are not followed
        while (inside.hasNext()) {
            const QString path = inside.next();
            if (isLink(path))
                return refuse(path);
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
    const auto report = [&](const QString& path, const QString& what) {
        CModelProgress::message(kSaveStep, fileError + QLatin1Char(' ') + path + QLatin1Char(' ') + what, 2);
    };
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
        report(m_sProjectFile, notCreated);
        return false;
    }

    // The data folder is the user's own real folder or not there; a link is refused, never followed, and
    // so is another user's folder under the name (a save could not put its own in place of it).
    const QString incomplete = trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projektdateien unvollständig."));
    const FolderState dataState = folderState(paths.dataFolder);
    if (dataState == FolderState::Foreign || (dataState == FolderState::Other && QFileInfo(paths.dataFolder).isSymLink())) {
        report(paths.dataFolder, incomplete);
        return false;
    }
    if (dataState == FolderState::Other) {
        report(paths.folder, notCreated);
        return false;
    }
    // The folder of the last good save, whose entries the new folder starts with (only ever the user's own:
    // a folder of someone else's that the last file names is passed over for the data folder), and the name
    // that save's file gives: the new folder never takes it.
    QString lastFolder, lastStaging;
    if (QFileInfo(m_sProjectFile).isFile()) {
        const QSettings last(m_sProjectFile, QSettings::IniFormat);
        lastStaging = last.value(QLatin1String(kStagingKey)).toString();
        lastFolder = dataFolderOf(paths, last);
    }
    if (lastFolder.isEmpty() && ownFolder(dataState))
        lastFolder = paths.dataFolder;
    const QString dataFolder = makeStagingFolder(paths, lastStaging);
    if (dataFolder.isEmpty() || (!lastFolder.isEmpty() && !carryEntries(lastFolder, dataFolder))) {
        if (!dataFolder.isEmpty())
            removeDir(dataFolder);
        report(paths.folder, notCreated);
        return false;
    }
    settings->setValue(QLatin1String(kStagingKey), QFileInfo(dataFolder).fileName());

    if (CExposureSeries* series = services()->series())
        series->m_iProjectPackMode = m_iSaveMode;
    bool ok = IProject::saveAll(settings, dataFolder);
    if (MP_UI_GetUndoFlag() && m_iUndoLevel >= 0)
        ok = copyUndoPointsInto(dataFolder) && ok;
    if (!staged->sync() || (ok && !staged->commit())) {
        report(m_sProjectFile, notCreated);
        ok = false;
    }
    staged.reset(); // removes the new file unless it replaced the project file
    if (!ok) {
        removeDir(dataFolder);
        return false; // the work stays marked as unsaved
    }
    // The project file names the new folder from here on; a folder that cannot take the data folder's name
    // leaves the save unfinished, and it says so.
    if (!settleDataFolder(paths, dataFolder)) {
        report(paths.dataFolder, notCreated);
        return false;
    }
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
    // A project that would not load leaves the work as it was, with the load's own message.
    if (!checkProject(path))
        return;
    if (services()->series())
        services()->discardWork();
    m_sProjectFile = path;
    loadProjectFile();
}

QString CProjectStore::projectDataFolder(const QString& path) {
    if (!QFileInfo(path).isFile())
        return QString();
    const QSettings settings(path, QSettings::IniFormat);
    return dataFolderOf(ProjectPaths(path), settings);
}

bool CProjectStore::checkProject(const QString& path) {
    // The side files are read where the load would read them.
    const QString dataFolder = projectDataFolder(path);
    if (dataFolder.isEmpty()) {
        IProjectUi::current()->warnIncomplete(m_pWindow);
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError || settings.value(QStringLiteral("Version")).toInt() != 300 ||
        !ProjectSeriesKeysValid(&settings)) {
        IProjectUi::current()->warnIncompatible(m_pWindow);
        return false;
    }
    // Files a load would read through links (another project's side files, anyone's file) or a preset that
    // would hold the window: the project is refused as damaged while the work is still there.
    QString offending;
    if (!projectEntriesSound(dataFolder, &offending)) {
        MP_Console("%s: no file of the project's own\r\n", encoded(offending).constData());
        IProjectUi::current()->warnIncomplete(m_pWindow);
        return false;
    }
    ProgressScope progress(0);
    return CExposureSeries::ProjectSideFilesSound(&settings, dataFolder);
}

bool CProjectStore::loadProjectFile() {
    const QString dataFolder = projectDataFolder(m_sProjectFile);
    if (dataFolder.isEmpty()) {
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
        IProject::loadAll(&settings, dataFolder);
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
    if (QFileInfo(dataFolder + QStringLiteral("/timeline.ini")).isFile())
        restoreUndoPoints(dataFolder);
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
    if (level < 0 || projectDataFolder(path).isEmpty()) {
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
