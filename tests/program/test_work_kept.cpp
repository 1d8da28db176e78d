// The user's picture, its preset and its stack stay until their replacement has been chosen and loaded: a
// later start's file and a drop ask about unsaved work as the File menu does; a file or project that does not
// open, or a picture the loader reports damaged or incomplete, leaves the window exactly as it was with the
// error shown; leaving the picture browser without choosing keeps the picture; a load's stop keeps the work
// for as long as it is offered.
#include "app/project/CProjectStore.h"
#include "gui/batch/HDRBatchWindow.h"
#include "gui/viewers/hdr_image_preview.h"
#include "model/services/CModelProgress.h"
#include "program/HDRApplication.h"
#include "program/HDRInfoDockWidget.h"
#include "program/ProgramStartup.h"
#include "running_instance.h"
#include "startup_support.h"
#include "../support/held_decode.h"
#include "workflow_support.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

using oktest::WorkflowTest;

namespace {

// Answers every save question that shows while it lives with the button of the given name ("yes", "no",
// "cancel"), through the box's window, and counts the questions.
class SaveQuestionAnswers : public QObject {
  public:
    explicit SaveQuestionAnswers(QString button) : button_(std::move(button)) {
        connect(&timer_, &QTimer::timeout, this, &SaveQuestionAnswers::poll);
        timer_.start(10);
    }
    int questions = 0;
    // Runs once while the first question is open, before it is answered.
    std::function<void()> whileFirstOpen;

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || box == answered_)
            return;
        auto* button = box->findChild<QAbstractButton*>(button_);
        if (!button)
            return;
        answered_ = box;
        ++questions;
        if (questions == 1 && whileFirstOpen) {
            timer_.stop();
            whileFirstOpen();
            timer_.start(10);
        }
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(box, button->rect().center()));
    }
    QString button_;
    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

// The model's error lines while it lives, passed on to the progress window as before.
class ErrorLines : public IProgressSink {
  public:
    ErrorLines() { previous_ = CModelProgress::install(this); }
    ~ErrorLines() override { CModelProgress::install(previous_); }
    void registerStep(int step, bool closeList) override {
        if (previous_)
            previous_->registerStep(step, closeList);
    }
    void message(int step, const QString& text, int kind, float value) override {
        if (kind == 2) {
            QMutexLocker lock(&mutex_);
            lines_ << text;
        }
        if (previous_)
            previous_->message(step, text, kind, value);
    }
    void progress(int step, float value) override {
        if (previous_)
            previous_->progress(step, value);
    }
    void setTitle(const QString& text, const QString& suffix) override {
        if (previous_)
            previous_->setTitle(text, suffix);
    }
    QStringList lines() {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

  private:
    IProgressSink* previous_ = nullptr;
    QMutex mutex_;
    QStringList lines_;
};

// The project dialogs: the open dialog answers with `answer`; the two warnings are counted.
class ProjectDialogs : public IProjectUi {
  public:
    ProjectDialogs() { previous_ = IProjectUi::install(this); }
    ~ProjectDialogs() override { IProjectUi::install(previous_); }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
    void warnIncomplete(QWidget*) override { warnings << "incomplete"; }
    void warnIncompatible(QWidget*) override { warnings << "incompatible"; }
    int screenWidth() const override { return 1920; }

    QString answer;
    QStringList warnings;

  private:
    IProjectUi* previous_ = nullptr;
};

using oktest::clickInMenu;
using oktest::openFileMenu;

// Drags the data over the window and drops it, as the platform delivers a drop.
void dropOn(HDRMainWindow& w, QMimeData* data) {
    QWindow* handle = w.windowHandle();
    const QPoint at(w.width() / 2, w.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted())
        move.acceptProposedAction();
    QCoreApplication::sendEvent(handle, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray randomBytes(int n) {
    QByteArray bytes(n, '\0');
    QRandomGenerator generator(73);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The end of a JPEG's scan header: everything before it is the file's header.
int scanStart(const QByteArray& jpeg) {
    const int sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return -1;
    return sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
}

// What the user sees of the work: compared before and after a refused open.
struct WorkSeen {
    CExposureSeries* series = nullptr;
    QString picture;
    int stage = -1;
    QImage shown;
    QString title;
    bool unsaved = false;
    bool previewShown = false;
    bool startPageShown = false;
    CPostProcessing* stack = nullptr;

    static WorkSeen of(HDRMainWindow& w) {
        WorkSeen seen;
        seen.series = w.m_pExposureSeries;
        seen.picture = w.m_pExposureSeries && !w.m_pExposureSeries->m_exposures.isEmpty()
                           ? w.m_pExposureSeries->m_exposures[0]->FilePath()
                           : QString();
        seen.stage = w.workflowStage();
        seen.shown = HDRImagePreview::previewLabel()->pixmap().toImage();
        seen.title = w.windowTitle();
        seen.unsaved = w.saveProjectAct->isEnabled();
        seen.previewShown = w.m_pPreview->isVisible();
        seen.startPageShown = w.m_pInfoDockWidgetStart->isVisible();
        seen.stack = w.m_pCurrentPostProcessing;
        return seen;
    }
};

void expectSame(const WorkSeen& before, HDRMainWindow& w) {
    const WorkSeen now = WorkSeen::of(w);
    EXPECT_EQ(now.series, before.series) << "the series was replaced";
    EXPECT_EQ(CExposureSeries::current(), before.series);
    EXPECT_EQ(now.picture.toStdString(), before.picture.toStdString());
    EXPECT_EQ(now.stage, before.stage);
    EXPECT_TRUE(now.shown == before.shown) << "the shown picture changed";
    EXPECT_EQ(now.title.toStdString(), before.title.toStdString());
    EXPECT_EQ(now.unsaved, before.unsaved);
    EXPECT_EQ(now.previewShown, before.previewShown);
    EXPECT_EQ(now.startPageShown, before.startPageShown);
    EXPECT_EQ(now.stack, before.stack);
}

class WorkKeptTest : public WorkflowTest {
  protected:
    // A shown window with a picture whose look changed: the project flag on, "Projekt speichern" enabled
    // (the title shows "*" once the work has a project file).
    HDRMainWindow& windowWithUnsavedWork() {
        HDRMainWindow& w = loadedWindow(640, 500);
        w.resize(1000, 700);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
        MP_UI_SetProjectFlag(1);
        w.markProjectModified();
        EXPECT_TRUE(w.saveProjectAct->isEnabled());
        return w;
    }
    void TearDown() override {
        MP_UI_SetProjectFlag(0);
        WorkflowTest::TearDown();
    }
};

// ---- fault 1: a later start and a drop ask first ----------------------------------------------------------

using oktest::RunningInstance;

TEST_F(WorkKeptTest, ALaterStartAsksBeforeItReplacesUnsavedWork) {
    HDRMainWindow& w = windowWithUnsavedWork();
    const QString first = file("picture.jpg");
    const QString second = jpeg("second.jpg", 640, 500);
    RunningInstance running(w);
    const WorkSeen before = WorkSeen::of(w);

    // Cancel: everything stays, the hand-over is dropped with a console line.
    {
        SaveQuestionAnswers answers("cancel");
        const QString console = oktest::captureStdout([&] {
            running.startAgain({second});
            EXPECT_TRUE(QTest::qWaitFor([&] { return answers.questions == 1 && HDROperationGate::waiting() == 0; }, 60000));
            QTest::qWait(300);
        });
        EXPECT_TRUE(running.allHandedOver());
        EXPECT_EQ(answers.questions, 1);
        expectSame(before, w);
        EXPECT_TRUE(console.contains("Message received: " + second)) << console.toStdString();
        EXPECT_TRUE(console.contains("Open cancelled, the work is kept: " + second)) << console.toStdString();
    }

    // A question is open (Ctrl+L) when a later start hands over: Cancel there does not let the hand-over
    // through; it is asked about on its own afterwards, and Cancel again keeps the work.
    {
        w.loadImageAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
        SaveQuestionAnswers answers("cancel");
        answers.whileFirstOpen = [&] {
            const int received = running.received;
            running.startAgain({second});
            EXPECT_TRUE(QTest::qWaitFor([&] { return running.received > received; }, 60000));
        };
        w.activateWindow();
        QTest::keyClick(w.windowHandle(), Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.questions == 2 && HDROperationGate::waiting() == 0; }, 60000));
        QTest::qWait(300);
        EXPECT_EQ(answers.questions, 2) << "the menu's question, then the hand-over's own";
        expectSame(before, w);
        EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), first);
    }

    // "Nein": the later start's picture replaces the work.
    {
        SaveQuestionAnswers answers("no");
        running.startAgain({second});
        // Told by the picture's path, not by the series' address: the new series may well be allocated
        // where the discarded one lived.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return w.m_pExposureSeries && w.m_pExposureSeries->m_exposures.size() == 1 &&
                   w.m_pExposureSeries->m_exposures[0]->FilePath() == second;
        }, 60000));
        EXPECT_EQ(answers.questions, 1);
    }

    // Nothing unsaved: the next start's picture opens at once, without a question.
    {
        const QString third = jpeg("third.jpg", 640, 500);
        w.saveProjectAct->setEnabled(false);
        SaveQuestionAnswers answers("cancel");
        running.startAgain({third});
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return w.m_pExposureSeries && w.m_pExposureSeries->m_exposures.size() == 1 &&
                   w.m_pExposureSeries->m_exposures[0]->FilePath() == third;
        }, 60000));
        EXPECT_EQ(answers.questions, 0);
    }
    EXPECT_TRUE(running.allHandedOver());
}

TEST_F(WorkKeptTest, ADropAsksOnceBeforeItReplacesUnsavedWork) {
    HDRMainWindow& w = windowWithUnsavedWork();
    const QString next = jpeg("dropped.jpg", 640, 500);
    const WorkSeen before = WorkSeen::of(w);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(next)});
    {
        SaveQuestionAnswers answers("cancel");
        dropOn(w, &data);
        EXPECT_EQ(answers.questions, 1);
        expectSame(before, w);
    }
    {
        SaveQuestionAnswers answers("no");
        dropOn(w, &data);
        EXPECT_EQ(answers.questions, 1) << "one question, not a second one from the open";
        ASSERT_TRUE(w.m_pExposureSeries);
        ASSERT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
        EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), next);
    }
}

// ---- faults 2 and 3: a file or project that does not open, a damaged picture -------------------------------

TEST_F(WorkKeptTest, APictureOrProjectThatDoesNotOpenLeavesTheWindowAsItWas) {
    HDRMainWindow& w = windowWithUnsavedWork();
    ProjectDialogs projectDialogs;

    // Projects made by the program itself, then damaged.
    const QString sound = jpeg("sound.jpg", 640, 500);
    const auto saveProject = [&](const QString& name) {
        const QString path = file(name + ".orvaneProject");
        w.projectStore()->m_sProjectFile = path;
        EXPECT_TRUE(w.projectStore()->saveProjectFile());
        w.projectStore()->m_sProjectFile.clear();
        w.markProjectModified();
        w.updateWindowTitle();
        return path;
    };
    const QString cutProject = saveProject("cut");
    {
        const QString side = file("cut.orvanedata/CMap0000.dat");
        const QByteArray bytes = readAll(side);
        ASSERT_GT(bytes.size(), 1000);
        writeBytes(side, bytes.left(bytes.size() / 2));
    }
    const QString randomProject = file("random.orvaneProject");
    writeBytes(randomProject, randomBytes(4096));
    ASSERT_TRUE(QDir().mkpath(file("random.orvanedata")));

    const QByteArray jpegBytes = readAll(sound);
    ASSERT_GT(scanStart(jpegBytes), 0);
    const QString randomJpeg = file("random.jpg");
    writeBytes(randomJpeg, randomBytes(100 * 1024));
    const QString headerOnly = file("header.jpg");
    writeBytes(headerOnly, jpegBytes.left(scanStart(jpegBytes)));
    const QString cutJpeg = file("cut.jpg");
    writeBytes(cutJpeg, jpegBytes.left(jpegBytes.size() * 6 / 10));

    const QString damaged = QStringLiteral("Datei ist beschädigt oder unvollständig");
    const struct Case {
        const char* name;
        bool project; // chosen in "Projekt öffnen..." (else "Einzelbild laden")
        QString path;
        QString errorLine;   // a part of the error line the progress window shows, if any
        QString warning;     // the project warning shown, if any
    } cases[] = {
        {"random bytes named .jpg", false, randomJpeg, "random.jpg: ", {}},
        {"a JPEG cut after its header", false, headerOnly, "header.jpg: " + damaged, {}},
        {"a JPEG cut in its picture data", false, cutJpeg, "cut.jpg: " + damaged, {}},
        {"a project whose CMap0000.dat is cut", true, cutProject, "CMap0000.dat: Projekt could not be loaded", {}},
        {"a project file of random bytes", true, randomProject, {}, "incompatible"},
        {"a JPEG chosen as a project", true, sound, {}, "incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkSeen before = WorkSeen::of(w);
        ErrorLines errors;
        projectDialogs.warnings.clear();
        projectDialogs.answer = c.path;
        if (!c.project)
            dialogs.answerFile(c.path);
        const int continues = continueClicker.presses;
        SaveQuestionAnswers answers("no");
        openFileMenu(w);
        if (c.project) {
            clickInMenu(w.m_pFileMenu, w.m_pProjectMenu->menuAction());
            clickInMenu(w.m_pProjectMenu, w.openProjectAct);
        } else {
            clickInMenu(w.m_pFileMenu, w.loadImageAct);
        }
        EXPECT_EQ(answers.questions, 1);
        expectSame(before, w);
        if (!c.errorLine.isEmpty()) {
            const QStringList lines = errors.lines();
            EXPECT_TRUE(lines.filter(c.errorLine).size() == 1) << lines.join('\n').toStdString();
            EXPECT_GT(continueClicker.presses, continues) << "the progress window showed the error";
        }
        EXPECT_EQ(projectDialogs.warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        if (const QByteArray folder = qgetenv("OK_GRAB_DIR"); !folder.isEmpty())
            w.grab().save(QString::fromLocal8Bit(folder) + "/refused_" + QFileInfo(c.path).fileName() + ".png");
    }

    // The sound project and picture still open over the work after the same question.
    for (const QString& path : {sound}) {
        SaveQuestionAnswers answers("no");
        dialogs.answerFile(path);
        openFileMenu(w);
        clickInMenu(w.m_pFileMenu, w.loadImageAct);
        EXPECT_EQ(answers.questions, 1);
        ASSERT_TRUE(w.m_pExposureSeries);
        EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), path);
    }
}

TEST_F(WorkKeptTest, ADamagedPictureIsRefusedOnEveryOpenRoad) {
    HDRMainWindow& w = buildWithDocks();
    selectAverageOperator(w);
    const QByteArray bytes = readAll(jpeg("whole.jpg", 640, 500));
    const QString cut = file("cut.jpg");
    writeBytes(cut, bytes.left(bytes.size() * 6 / 10));

    // From the start page: nothing opens, the start page stays.
    {
        ErrorLines errors;
        w.loadImage(cut);
        EXPECT_EQ(w.m_pExposureSeries, nullptr);
        EXPECT_TRUE(w.m_pInfoDockWidgetStart->isVisible());
        EXPECT_EQ(errors.lines().filter("cut.jpg: Datei ist beschädigt oder unvollständig").size(), 1);
    }
    // In a list, the damaged file is left out and the whole ones load.
    {
        ErrorLines errors;
        const QString whole = file("whole.jpg");
        w.loadExposureLatitude(QStringList{cut, whole});
        ASSERT_TRUE(w.m_pExposureSeries);
        ASSERT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
        EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), whole);
        EXPECT_EQ(errors.lines().filter("cut.jpg: ").size(), 1);
    }
    // Handed over by a later start, and dropped: the picture is kept.
    const WorkSeen before = WorkSeen::of(w);
    w.receiveMessage(cut);
    expectSame(before, w);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(cut)});
    dropOn(w, &data);
    expectSame(before, w);
}

// ---- fault 6: the picture browser ---------------------------------------------------------------------------

TEST_F(WorkKeptTest, LeavingThePictureBrowserWithoutChoosingKeepsThePicture) {
    HDRMainWindow& w = windowWithUnsavedWork();
    auto* browser = w.findChild<HDRBatchWindow*>("batch_window");
    ASSERT_TRUE(browser);
    const WorkSeen before = WorkSeen::of(w);

    // "Nein" to the question, then "Beenden" in the browser.
    SaveQuestionAnswers answers("no");
    QTimer leave;
    int left = 0;
    QObject::connect(&leave, &QTimer::timeout, [&] {
        if (!browser->isVisible() || !browser->windowHandle() || !browser->windowHandle()->isExposed() ||
            QApplication::activeModalWidget() != browser)
            return;
        leave.stop();
        ++left;
        QPushButton* close = browser->closeButton();
        QTest::mouseClick(browser->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          close->mapTo(browser, close->rect().center()));
    });
    leave.start(20);
    w.exposureSeriesBrowseAct->trigger();
    EXPECT_EQ(answers.questions, 1);
    EXPECT_EQ(left, 1);
    expectSame(before, w);
    EXPECT_TRUE(w.saveResultImageAct->isEnabled());

    // The browser hands over a series with a damaged picture only: still kept. A whole one replaces the work.
    w.installBatchWindow(&batch);
    const QByteArray bytes = readAll(jpeg("whole.jpg", 640, 500));
    const QString cut = file("cut.jpg");
    writeBytes(cut, bytes.left(bytes.size() * 6 / 10));
    {
        SaveQuestionAnswers no("no");
        batch.seriesList = {SExp{cut, nullptr, -1.0f}};
        EXPECT_FALSE(w.exposureSeriesBrowse());
        expectSame(before, w);
    }
    {
        SaveQuestionAnswers no("no");
        batch.seriesList = {SExp{file("whole.jpg"), nullptr, -1.0f}};
        EXPECT_TRUE(w.exposureSeriesBrowse());
        ASSERT_TRUE(w.m_pExposureSeries);
        EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), file("whole.jpg"));
    }
    w.installBatchWindow(nullptr);
}

} // namespace

// A picture whose decode does not return: the progress window's cancel ends the load at once, the work stays
// exactly as it was, and the decode's late picture goes nowhere once it ends.
TEST_F(WorkKeptTest, CancellingALoadWhoseDecodeDoesNotReturnKeepsTheWork) {
    HDRMainWindow& w = windowWithUnsavedWork();
    const QString held = jpeg("held.jpg", 640, 500);
    oktest::HeldDecode decode("held.jpg");
    const WorkSeen before = WorkSeen::of(w);
    ErrorLines errors;
    // The user presses cancel once the progress window shows while the decode holds.
    QTimer presser;
    bool pressed = false;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        HDRProgressThread* progress = HDRProgressThread::current();
        if (pressed || !decode.reached() || !progress || !progress->window()->isVisible())
            return;
        QPushButton* cancel = progress->window()->cancelButton();
        if (!cancel->isVisible() || !progress->window()->windowHandle())
            return;
        pressed = true;
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    presser.start(10);
    SaveQuestionAnswers answers("no");
    w.loadImage(held);
    presser.stop();
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(decode.released()) << "the load ended only once the decode did";
    expectSame(before, w);
    EXPECT_TRUE(errors.lines().isEmpty()) << errors.lines().join('\n').toStdString();

    decode.release();
    EXPECT_TRUE(CImageLoader::waitForAbandonedLoads(30000));
    // The ended thread deletes itself from this thread's events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expectSame(before, w);
}

namespace {

// Runs `atHandOver` once, on this thread, when the read of a load reports that its last file has ended (the
// loader's picture is handed over next); every report passes on to the progress window as before.
class HandOverMoment : public IProgressSink {
  public:
    explicit HandOverMoment(std::function<void()> atHandOver) : atHandOver_(std::move(atHandOver)) {
        previous_ = CModelProgress::install(this);
    }
    ~HandOverMoment() override { CModelProgress::install(previous_); }
    void registerStep(int step, bool closeList) override {
        if (previous_)
            previous_->registerStep(step, closeList);
    }
    void message(int step, const QString& text, int kind, float value) override {
        if (previous_)
            previous_->message(step, text, kind, value);
    }
    void progress(int step, float value) override {
        if (previous_)
            previous_->progress(step, value);
        if (step == 1 && value >= 1.0f && atHandOver_ && QThread::currentThread() == qApp->thread())
            std::exchange(atHandOver_, nullptr)();
    }
    void setTitle(const QString& text, const QString& suffix) override {
        if (previous_)
            previous_->setTitle(text, suffix);
    }

  private:
    IProgressSink* previous_ = nullptr;
    std::function<void()> atHandOver_;
};

} // namespace

// The stop of a load after its decode, with the load's window on screen: as the read hands its picture over
// the work is still there and the stop keeps it exactly as it was; once the work has been given up for the new
// picture, the same window stays on screen until the picture is in, and its stop is no longer offered.
TEST_F(WorkKeptTest, AStopAfterTheDecodeKeepsTheWorkOrIsNotOffered) {
    const struct Row {
        const char* moment;
        bool atHandOver; // else while the new picture is prepared
    } rows[] = {{"as the read hands the picture over", true}, {"while the picture is prepared", false}};
    // The first row keeps the work as it was, for the second to start from.
    HDRMainWindow& w = windowWithUnsavedWork();
    const QString next = jpeg("next.jpg", 640, 500);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.moment);
        const WorkSeen before = WorkSeen::of(w);
        ErrorLines errors;
        // The decode waits until the load's window is on screen, as a large picture's does.
        oktest::HeldDecode decode("next.jpg");
        QTimer shows;
        QObject::connect(&shows, &QTimer::timeout, [&] {
            HDRProgressThread* progress = HDRProgressThread::current();
            if (decode.reached() && progress && progress->window()->isVisible() && progress->window()->windowHandle())
                decode.release();
        });
        shows.start(10);

        QPointer<HDRProgressWindow> seen; // the window on screen as the read hands over
        bool shownAtHandOver = false;
        // Clicks the load's stop when it is offered (shown and enabled); true when it was.
        const auto clickStop = [] {
            QPushButton* stop = HDRProgressThread::current()->window()->cancelButton();
            if (!stop->isVisible() || !stop->isEnabled())
                return false;
            QTest::mouseClick(stop, Qt::LeftButton);
            return true;
        };
        bool stoppedAtHandOver = false;
        HandOverMoment handOver([&] {
            seen = HDRProgressThread::current() ? HDRProgressThread::current()->window() : nullptr;
            shownAtHandOver = seen && seen->isVisible();
            if (row.atHandOver)
                stoppedAtHandOver = clickStop();
        });
        bool prepared = false;
        HDRMainWindow::s_seriesListObserver = [&](const VecSExp&) {
            prepared = true;
            HDRProgressThread* progress = HDRProgressThread::current();
            ASSERT_TRUE(progress);
            EXPECT_TRUE(seen && progress->window() == seen && seen->isVisible())
                << "the window closed before the new picture was in";
            EXPECT_FALSE(clickStop()) << "a stop is offered once the work has gone";
        };
        SaveQuestionAnswers answers("no");
        w.loadImage(next);
        HDRMainWindow::s_seriesListObserver = nullptr;
        shows.stop();
        EXPECT_TRUE(decode.released());
        EXPECT_TRUE(shownAtHandOver) << "the window was not on screen at the hand-over";
        EXPECT_TRUE(errors.lines().isEmpty()) << errors.lines().join('\n').toStdString();
        if (row.atHandOver) {
            EXPECT_TRUE(stoppedAtHandOver);
            EXPECT_FALSE(prepared);
            expectSame(before, w);
        } else {
            EXPECT_TRUE(prepared);
            ASSERT_TRUE(w.m_pExposureSeries);
            ASSERT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
            EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), next);
            EXPECT_EQ(w.workflowStage(), 3);
        }
        EXPECT_EQ(HDRProgressThread::current(), nullptr);
    }
}
