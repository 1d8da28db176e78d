// The store's face: what the main window calls to save, open and load a project and to keep its undo points, and
// the project the work belongs to (m_held) between those calls. A save runs in the steps of ProjectSave
// (ProjectSave.cpp), whose new folder is settled as ProjectDataFolders.cpp says; what a save removes, keeps aside
// or leaves under the project's names is decided in one place, SaveRules (ProjectRemovals.cpp), whose opening comment
// states the rule. An open checks the whole project (checkProject: the file and data folder opened once, the keys,
// the entries of ProjectEntries.cpp, every side file) before the work is given up for it, and the load reads what was
// checked. The dialogs, the save question among them, are ProjectDialogs.cpp's; the undo points
// ProjectUndoPoints.cpp's.
#include "app/project/CProjectStore.h"

#include "app/project/ProjectStoreParts.h"

#include "engine/mp_console.h"
#include "gui/widgets/hdr_progress.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/IProject.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CModelProgress.h"
#include "model/services/HDRStatistic.h"
#include "model/services/WriteProblem.h"
#include "pipeline/LastSaveSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace projectstore {

ProgressScope::ProgressScope(int delayMs) {
    if (IProjectUi::current()->showsProgress())
        thread_ = std::make_unique<HDRProgressThread>(1, delayMs);
}

ProgressScope::~ProgressScope() = default;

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


} // namespace projectstore

using namespace projectstore;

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
    // A name without the project's ending (as written, in these letters) gets it, but for the name of a project file
    // that stands there under the ending in other letters, on a disk whose names ignore case: the dialog asked about
    // that file, and the save replaces it under its ending as written. So on such a disk a name typed in other letters
    // than a project's file there is that file, spelt as its folder lists it: the user's own project, which the save
    // then knows as such, is replaced under its own name. The file dialog asked about the name as typed; the name the
    // save writes is asked about here where it is another entry. "Nein" saves nothing.
    const QString suffix = QLatin1String(kProjectSuffix);
    // The name its folder lists for the file the disk reaches under `typed`, where that is another spelling of it
    // (such a disk reaches the file under any spelling, though its folder lists it only as written; a FUSE driver
    // even gives each spelling a number of its own); empty where it lists `typed` itself or reaches no file there.
    const auto listedAs = [](const QString& typed) {
        struct stat reached {};
        if (::lstat(encoded(typed).constData(), &reached) != 0 || !S_ISREG(reached.st_mode))
            return QString();
        const QFileInfo info(typed);
        const QStringList names =
            QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (names.contains(info.fileName()))
            return QString();
        QStringList spellings;
        for (const QString& name : names)
            if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
                spellings << name;
        return spellings.size() == 1 ? info.absolutePath() + QLatin1Char('/') + spellings.first() : QString();
    };
    const QString typedListed = listedAs(path);
    const bool typedInOtherLetters = !path.endsWith(suffix) && typedListed.endsWith(suffix);
    QString named = path.endsWith(suffix) ? path : typedInOtherLetters ? typedListed : path + suffix;
    if (const QString listed = listedAs(named); listed.endsWith(suffix))
        named = listed;
    const bool askedByDialog = named == path || named == typedListed;
    struct stat there {};
    if (!askedByDialog && ::lstat(encoded(named).constData(), &there) == 0 && !S_ISDIR(there.st_mode) &&
        !IProjectUi::current()->confirmReplace(m_pWindow, named))
        return false;
    rememberDialogFolder(path);
    const QString lastProject = m_sProjectFile;
    m_sProjectFile = named;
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

bool CProjectStore::saveProjectFile() {
    m_iSaveMode = 8;
    QStringList notes;
    const bool saved = [&] {
        ProgressScope progress(0);
        CModelProgress::registerStep(kSaveStep, false);
        ProjectSave save(*this);
        const auto done = [&](bool ok) {
            notes = save.notes;
            // A disk that has gone is let go before the progress waits for the user to read why the save failed: he
            // may put the card in again meanwhile.
            if (m_held)
                m_held->dropDataIfGone();
            return ok;
        };
        if (!save.openFolder())
            return done(false);
        save.findLastProject();
        if (!save.writeNewFolder() || !save.putFileInPlace())
            return done(false); // the work stays marked as unsaved
        if (!save.settleFolder())
            return done(false);
        save.sweep();
        if (!save.ended())
            return done(false);
        // Only now is the project saved: every part written, the file and the folder in place.
        CModelProgress::progress(kSaveStep, 1.0f);
        CModelProgress::message(kSaveStep, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Projekt gespeichert")), 0);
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
    if (services()->series()) {
        // Giving up the work closes its project; the one checked for this load stays open for it.
        std::unique_ptr<OpenedProject> checked = std::move(m_opened);
        services()->discardWork();
        m_opened = std::move(checked);
    }
    m_sProjectFile = path;
    loadProjectFile();
}

void CProjectStore::closeProject() {
    m_sProjectFile.clear();
    m_held.reset();
    m_opened.reset();
}

namespace {

std::unique_ptr<OpenedProject> openOnce(const QString& path) {
    auto opened = std::make_unique<OpenedProject>();
    opened->path = path;
    const ProjectPaths paths(path);
    const QString folder = paths.folder.isEmpty() ? QStringLiteral("/") : paths.folder;
    opened->folder = FolderHandle::open(folder, nullptr, FolderHandle::LastLink::FollowAsKernel);
    if (!opened->folder.isValid() || !opened->keys.read(opened->folder, paths.fileName, &opened->file)) {
        const int error = errno;
        opened->problem = isReadRefusal(error) ? ProjectProblem::Unreadable : ProjectProblem::Incomplete;
        opened->refused = {opened->folder.isValid() ? path : folder, error};
        return opened;
    }
    const QSettings& settings = *opened->keys.settings();
    opened->data = openDataFolder(opened->folder, paths, settings.value(QLatin1String(kStagingKey)).toString(),
                                  ProjectIdentity::of(settings), opened->folder.usersOwn(opened->file),
                                  &opened->problem, &opened->refused);
    return opened;
}

} // namespace

namespace {
std::function<void(int)> g_openPause;
} // namespace

// Waits `ms` before a read the disk refused is tried again. On the interface thread its events go on meanwhile: the
// window paints and answers the desktop, user input waits, and what waits for the end of an operation waits for the
// open or the save too.
void projectstore::pauseBeforeRereading(int ms) {
    if (g_openPause) {
        g_openPause(ms);
        return;
    }
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    const HDROperationGate::Hold busy;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace {

// Whether the disk refused what the open read as a share does for a while: an input/output error (GVfs at its
// first look-ups after the share was mounted again, for up to about two seconds), or its server not reached.
bool refusedForAWhile(const OpenedProject& opened) {
    return opened.problem == ProjectProblem::Unreadable &&
           (opened.refused.error == EIO || opened.refused.error == ENOTCONN);
}

} // namespace

void CProjectStore::setOpenPause(std::function<void(int)> pause) {
    g_openPause = std::move(pause);
}

// A disk may refuse a read once and give it at the next: an open the disk refused is tried once more at once.
// One it refused as a share does for a while after it was mounted again is tried again after pauses that
// grow, for about three seconds in all; what the last try was refused then is the open's line.
std::unique_ptr<OpenedProject> projectstore::openProjectFiles(const QString& path) {
    std::unique_ptr<OpenedProject> opened = openOnce(path);
    if (opened->problem == ProjectProblem::Unreadable)
        opened = openOnce(path);
    constexpr int kBoundMs = 3000, kFirstPauseMs = 50, kLongestPauseMs = 400;
    for (int waited = 0, pause = kFirstPauseMs; refusedForAWhile(*opened) && waited < kBoundMs;
         waited += pause, pause = std::min(pause * 2, kLongestPauseMs)) {
        pauseBeforeRereading(pause);
        opened = openOnce(path);
    }
    return opened;
}

bool CProjectStore::acceptOpened(const OpenedProject& opened, bool quiet) {
    IProjectUi* ui = IProjectUi::current();
    switch (opened.problem) {
    case ProjectProblem::None:
        return true;
    case ProjectProblem::Foreign:
        MP_Console("%s: the data folder belongs to another user\r\n",
                   encoded(ProjectPaths(opened.path).dataFolder).constData());
        if (!quiet)
            ui->warnForeign(m_pWindow);
        return false;
    case ProjectProblem::OtherProject: {
        const QString data = ProjectPaths(opened.path).dataFolder;
        MP_Console("%s: the data folder is not this project's\r\n", encoded(data).constData());
        if (!quiet)
            ui->warnOtherProject(
                m_pWindow, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Der Datenordner „%1“ gehört nicht zu diesem "
                                                                       "Projekt; seine Daten werden nicht als die des "
                                                                       "Projekts gelesen."))
                               .arg(data));
        return false;
    }
    case ProjectProblem::Unreadable: {
        const ReadRefusal& refused = opened.refused;
        MP_Console("%s: could not be read (%s)\r\n", encoded(refused.path).constData(), std::strerror(refused.error));
        if (!quiet)
            ui->warnUnreadable(
                m_pWindow, trWindow(QT_TRANSLATE_NOOP("HDRMainWindow", "Das Projekt lässt sich nicht öffnen: „%1“ kann "
                                                                       "nicht gelesen werden (%2)."))
                               .arg(refused.path, readProblemText(refused.error, refused.path)));
        return false;
    }
    case ProjectProblem::Incomplete:
        break;
    }
    if (!quiet)
        ui->warnIncomplete(m_pWindow);
    return false;
}

namespace {

// Keeps what a check reports to the progress window to itself while it lives: a check whose caller says in its own
// words why it failed shows no window of its own.
class QuietProgress : public IProgressSink {
  public:
    QuietProgress() : previous_(CModelProgress::install(this)) {}
    ~QuietProgress() override { CModelProgress::install(previous_); }
    void registerStep(int, bool) override {}
    void message(int, const QString&, int, float) override {}
    void progress(int, float) override {}
    void setTitle(const QString&, const QString&) override {}

  private:
    IProgressSink* previous_;
};

} // namespace

bool CProjectStore::checkProject(const QString& path, bool quiet) {
    m_opened.reset();
    // The side files are read where the load will read them: in the folder opened here, which the load
    // takes over.
    std::unique_ptr<OpenedProject> opened = openProjectFiles(path);
    if (!acceptOpened(*opened, quiet))
        return false;
    QSettings* settings = opened->keys.settings();
    if (settings->status() != QSettings::NoError || settings->value(QStringLiteral("Version")).toInt() != 300 ||
        !ProjectSeriesKeysValid(settings)) {
        if (!quiet)
            IProjectUi::current()->warnIncompatible(m_pWindow);
        return false;
    }
    // Files a load would read through links (another project's side files, anyone's file), a preset that
    // would hold the window, or an undo point with anything but its own files within their sizes: the
    // project is refused as damaged while the work is still there.
    QString offending;
    if (!projectEntriesSound(opened->data, &offending)) {
        MP_Console("%s: no file of the project's own\r\n", encoded(offending).constData());
        if (!quiet)
            IProjectUi::current()->warnIncomplete(m_pWindow);
        return false;
    }
    std::optional<QuietProgress> silent;
    std::optional<ProgressScope> progress;
    if (quiet)
        silent.emplace();
    else
        progress.emplace(0);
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
    // The work belongs to this project now, as the rules say (heldAfterOpen).
    m_held = heldAfterOpen(m_sProjectFile, *opened, settings);
    if (m_pSaveProjectAct)
        m_pSaveProjectAct->setEnabled(false);
    step(ProjectStep::SeriesLoaded, opened->data.path());
    struct stat timeline {};
    if (opened->data.statAt(QStringLiteral("timeline.ini"), &timeline) && S_ISREG(timeline.st_mode))
        restoreUndoPoints(opened->data);
    services()->updateWindowTitle();
    return true;
}
