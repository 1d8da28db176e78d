// The main window's project and undo actions reach the project store, and a close request asks about unsaved
// project work and removes the undo points, in that order.
#include "app/project/CProjectStore.h"
#include "program/HDRInfoDockWidget.h"
#include "program_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

using oktest::MainWindowTest;

namespace {

// File dialogs that answer without a window and remember what they were asked.
class RecordingProjectUi : public IProjectUi {
  public:
    QString saveFileName(QWidget* parent, const QString&, const QString&, const QString& filter) override {
        parents << parent;
        filters << filter;
        return QString();
    }
    QString openFileName(QWidget* parent, const QString&, const QString&, const QString& filter) override {
        parents << parent;
        filters << filter;
        return QString();
    }
    void warnIncomplete(QWidget*) override {}
    void warnIncompatible(QWidget*) override {}
    int screenWidth() const override { return 1920; }
    bool showsProgress() const override { return false; }

    QList<QWidget*> parents;
    QStringList filters;
};

// Answers the next modal question by clicking the button of the given object name through its window, and
// records the question's text.
class QuestionAnswerer : public QObject {
  public:
    explicit QuestionAnswerer(QString button) : m_button(std::move(button)) {
        QTimer::singleShot(0, this, &QuestionAnswerer::poll);
    }
    QString text;
    bool asked = false;

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle()) {
            QTimer::singleShot(10, this, &QuestionAnswerer::poll);
            return;
        }
        asked = true;
        text = box->informativeText();
        if (const QByteArray folder = qgetenv("OK_GRAB_DIR"); !folder.isEmpty())
            box->grab().save(QString::fromLocal8Bit(folder) + "/main_window_close_question.png");
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->objectName() == m_button) {
                QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  button->mapTo(box, button->rect().center()));
                return;
            }
        box->reject();
    }
    QString m_button;
};

void makeUndoPoint(const QString& name) {
    QDir().mkpath(oktest::settingsFolder() + name);
    QFile file(oktest::settingsFolder() + name + "/undo.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[x]\n");
}

} // namespace

TEST_F(MainWindowTest, ProjectActionsOpenTheStoresDialogsOnTheWindow) {
    RecordingProjectUi ui;
    IProjectUi* previous = IProjectUi::install(&ui);
    HDRMainWindow& w = build();
    ASSERT_NE(w.projectStore(), nullptr);
    EXPECT_TRUE(w.openProjectAct->isEnabled());
    w.openProjectAct->trigger();
    w.saveProjectAct->setEnabled(true);
    w.saveProjectAct->trigger();     // no project file yet: asks for a name first
    w.saveProjectAsAct->setEnabled(true);
    w.saveProjectAsAct->trigger();
    IProjectUi::install(previous);
    ASSERT_EQ(ui.parents.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ui.parents[i], &w);
        EXPECT_EQ(ui.filters[i], w.m_sProjectFilter);
    }
    // Cancelled dialogs leave the work without a project.
    EXPECT_EQ(w.windowTitle(), "VERSION_NAME ORVANE ORVANE VERSION_PRO ");
    EXPECT_EQ(w.undoLevel(), -1);
}

TEST_F(MainWindowTest, CloseAsksAboutUnsavedProjectsAndClearsTheUndoPoints) {
    struct Case {
        const char* name;
        int projectFlag;
        bool unsaved;
        const char* answer; // the button pressed, or null when no question may come
        bool closes;
    };
    const Case cases[] = {
        {"no project", 0, true, nullptr, true},
        {"saved project", 1, false, nullptr, true},
        {"unsaved, Abbrechen", 1, true, "cancel", false},
        {"unsaved, Nein", 1, true, "no", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(oktest::settingsFolder() + "window.ini");
        QFile::remove(oktest::settingsFolder() + "collapsibles.ini");
        makeUndoPoint("temp0");
        makeUndoPoint("temp1");
        HDRMainWindow& w = build();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        MP_UI_SetProjectFlag(c.projectFlag);
        w.saveProjectAct->setEnabled(c.unsaved);
        QuestionAnswerer answerer(c.answer ? c.answer : "cancel");
        w.exitAct->trigger();
        MP_UI_SetProjectFlag(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(answerer.asked, c.answer != nullptr);
        if (answerer.asked) {
            EXPECT_EQ(answerer.text, "Projekt nicht gespeichert. Speichern?");
        }
        EXPECT_EQ(w.isVisible(), !c.closes);
        // A refused close keeps the undo points and writes no layout.
        EXPECT_EQ(QFileInfo::exists(oktest::settingsFolder() + "temp0"), !c.closes);
        EXPECT_EQ(QFileInfo::exists(oktest::settingsFolder() + "temp1"), !c.closes);
        EXPECT_EQ(QFile::exists(oktest::settingsFolder() + "window.ini"), c.closes);
        // The post-processing dock keeps its open groups before the question comes.
        EXPECT_TRUE(QFile::exists(oktest::settingsFolder() + "collapsibles.ini"));
        EXPECT_EQ(w.saveProjectAct->isEnabled(), c.unsaved);
        QDir(oktest::settingsFolder() + "temp0").removeRecursively();
        QDir(oktest::settingsFolder() + "temp1").removeRecursively();
    }
}

TEST_F(MainWindowTest, TheStageDocksAreBuiltHiddenAndTakeTheirDefaultSides) {
    HDRMainWindow& w = build();
    auto* hdr = w.findChild<QDockWidget*>("m_pHDROperatorDock");
    auto* post = w.findChild<QDockWidget*>("m_pPostProcessingDockWidget");
    ASSERT_NE(hdr, nullptr);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(hdr->windowTitle(), "HDR Algorithmen");
    EXPECT_EQ(post->windowTitle(), "Expertenmodus");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(hdr->isHidden());
    EXPECT_TRUE(post->isHidden());
    EXPECT_EQ(w.dockWidgetArea(hdr), Qt::LeftDockWidgetArea);
    EXPECT_EQ(w.dockWidgetArea(post), Qt::RightDockWidgetArea);
    EXPECT_FALSE(hdr->isFloating());
    EXPECT_FALSE(post->isFloating());
    // Shown as a loaded series shows them: the start page gives way.
    w.m_pInfoDockWidgetStart->hide();
    hdr->show();
    post->show();
    QCoreApplication::processEvents();
    if (const QByteArray folder = qgetenv("OK_GRAB_DIR"); !folder.isEmpty())
        w.grab().save(QString::fromLocal8Bit(folder) + "/main_window_stage_docks.png");
    // Starting a new work hides them again.
    w.hideStageDocks();
    EXPECT_TRUE(hdr->isHidden());
    EXPECT_TRUE(post->isHidden());
}
