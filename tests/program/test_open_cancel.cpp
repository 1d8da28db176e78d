// Opening over a picture with unsaved work, through the window's menus with the mouse: the question about
// the work comes first, then the file dialog, and the picture is given up only for a chosen file. A cancel
// at the dialog leaves the window as it was; a chosen file replaces the picture without a second question.
#include "app/project/CProjectStore.h"
#include "gui/viewers/hdr_image_preview.h"
#include "program/HDRInfoDockWidget.h"
#include "workflow_support.h"

#include <QMenu>
#include <QMenuBar>

using oktest::RecordingDialogSeam;
using oktest::WorkflowTest;

namespace {

// The project dialogs: the open dialog answers from a queue (empty: cancelled) and records its calls.
class ProjectDialogs : public IProjectUi {
  public:
    ProjectDialogs() { previous_ = IProjectUi::install(this); }
    ~ProjectDialogs() override { IProjectUi::install(previous_); }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        ++opens;
        return answer;
    }
    void warnIncomplete(QWidget*) override { ++warnings; }
    void warnIncompatible(QWidget*) override { ++warnings; }
    int screenWidth() const override { return 1920; }
    bool showsProgress() const override { return false; }

    QString answer;
    int opens = 0;
    int warnings = 0;

  private:
    IProjectUi* previous_ = nullptr;
};

// Answers every save question that shows while it lives with "Nein", through the box's window, and counts
// them.
class NoToEveryQuestion : public QObject {
  public:
    NoToEveryQuestion() {
        connect(&timer_, &QTimer::timeout, this, &NoToEveryQuestion::poll);
        timer_.start(10);
    }
    int questions = 0;

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || box == answered_)
            return;
        auto* no = box->findChild<QAbstractButton*>(QStringLiteral("no"));
        if (!no)
            return;
        answered_ = box;
        ++questions;
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier, no->mapTo(box, no->rect().center()));
    }
    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

using oktest::clickInMenu;
using oktest::openFileMenu;

} // namespace

TEST_F(WorkflowTest, CancellingTheFileDialogAfterTheQuestionKeepsThePicture) {
    HDRMainWindow& w = loadedWindow(640, 500);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    CExposureSeries* const series = w.m_pExposureSeries;
    ASSERT_TRUE(series);
    ProjectDialogs projectDialogs;
    MP_UI_SetProjectFlag(1);
    w.saveProjectAct->setEnabled(true); // unsaved work
    const QString title = w.windowTitle();
    const QPixmap shown = HDRImagePreview::previewLabel()->pixmap();

    const struct Road {
        const char* name;
        std::function<void()> open;
        std::function<int()> dialogs; // how often the road's file dialog was shown so far
    } roads[] = {
        {"Datei > single picture",
         [&] {
             openFileMenu(w);
             clickInMenu(w.m_pFileMenu, w.loadImageAct);
         },
         [&] { return int(dialogs.of(RecordingDialogSeam::Kind::OpenFile).size()); }},
        {"Datei > Projekte... > Projekt öffnen...",
         [&] {
             openFileMenu(w);
             clickInMenu(w.m_pFileMenu, w.m_pProjectMenu->menuAction());
             clickInMenu(w.m_pProjectMenu, w.openProjectAct);
         },
         [&] { return projectDialogs.opens; }},
        {"series", [&] { w.loadExposureLatitude(); },
         [&] { return int(dialogs.of(RecordingDialogSeam::Kind::OpenFiles).size()); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const int shownBefore = road.dialogs();
        NoToEveryQuestion answers;
        road.open();
        EXPECT_EQ(answers.questions, 1);
        EXPECT_EQ(road.dialogs(), shownBefore + 1) << "the file dialog comes after the question";
        // The dialog was cancelled: the window is as it was.
        ASSERT_EQ(w.m_pExposureSeries, series);
        EXPECT_EQ(series->m_exposures.size(), 1);
        EXPECT_EQ(w.workflowStage(), 3);
        EXPECT_TRUE(w.m_pPreview->isVisible());
        EXPECT_FALSE(w.m_pInfoDockWidgetStart->isVisible());
        EXPECT_EQ(HDRImagePreview::previewLabel()->pixmap().cacheKey(), shown.cacheKey());
        EXPECT_TRUE(w.saveProjectAct->isEnabled()) << "the work is still unsaved";
        EXPECT_TRUE(w.saveResultImageAct->isEnabled());
        EXPECT_EQ(w.windowTitle(), title);
    }
    if (const QByteArray folder = qgetenv("OK_GRAB_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(folder) + "/open_cancelled_keeps_picture.png"));
    }

    // A file that holds no picture: the picture stays as well.
    {
        NoToEveryQuestion answers;
        dialogs.answerFile(textFile("notes.txt"));
        openFileMenu(w);
        clickInMenu(w.m_pFileMenu, w.loadImageAct);
        EXPECT_EQ(answers.questions, 1);
        EXPECT_EQ(w.m_pExposureSeries, series);
        EXPECT_EQ(w.workflowStage(), 3);
        EXPECT_TRUE(w.saveProjectAct->isEnabled());
    }

    // A chosen picture replaces the work after the one question.
    NoToEveryQuestion answers;
    const QString next = jpeg("next.jpg", 320, 240);
    dialogs.answerFile(next);
    openFileMenu(w);
    clickInMenu(w.m_pFileMenu, w.loadImageAct);
    EXPECT_EQ(answers.questions, 1);
    ASSERT_TRUE(w.m_pExposureSeries);
    ASSERT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
    EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), next);
    EXPECT_EQ(w.workflowStage(), 3);
    MP_UI_SetProjectFlag(0);
}
