// A later start's hand-over as the running window meets it: while a modal question is open it waits for the
// question to end and is then asked about itself, and the window's language stays the one read at start.
#include "model/services/CApplicationSettings.h"
#include "workflow_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using HandOverTest = oktest::WorkflowTest;

TEST_F(HandOverTest, AHandOverWaitsUntilTheModalQuestionIsAnswered) {
    HDRMainWindow& w = loadedWindow(320, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QString next = jpeg("next.jpg", 64, 48);
    QStringList opened;
    HDRMainWindow::s_externalOpenRecorder = [&](const char* what, const QStringList& paths) {
        opened << QString::fromLatin1(what) + ":" + paths.join('|');
    };
    // Unsaved project work: quitting asks "Project not saved. Save it?" modally.
    MP_UI_SetProjectFlag(1);
    w.saveProjectAct->setEnabled(true);
    w.exitAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

    bool asked = false;
    QMessageBox* seen = nullptr;
    QWidget* activeAfterHandOver = nullptr;
    QStringList openedDuringQuestion;
    std::unique_ptr<oktest::QuestionAnswerer> answer;
    // Looks for the question every 10 ms while it is not yet there.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->isVisible())
            return;
        watch.stop();
        asked = true;
        seen = box;
        // The second start's command line arrives while the question is open, as the channel's poll
        // delivers it.
        w.receiveMessage(next);
        QTest::qWait(250);
        openedDuringQuestion = opened;
        activeAfterHandOver = QApplication::activeWindow();
        // The hand-over's own question may come up at once, inside the click below: "Nein" is ready for it.
        answer = std::make_unique<oktest::QuestionAnswerer>(QStringLiteral("no"), box);
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->objectName() == "cancel")
                QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  button->mapTo(box, button->rect().center()));
    });
    watch.start();
    QTest::keyClick(w.windowHandle(), Qt::Key_Q, Qt::ControlModifier);

    ASSERT_TRUE(asked);
    EXPECT_TRUE(openedDuringQuestion.isEmpty()) << "nothing is opened underneath the question";
    EXPECT_EQ(activeAfterHandOver, seen) << "the question stays on top";
    EXPECT_TRUE(w.isVisible()) << "cancel keeps the window";
    // Once the question is gone the hand-over is asked about on its own, since the work is still unsaved;
    // "Nein" lets it open.
    ASSERT_TRUE(answer);
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringList{"loadImage:" + next}, 5000);
    EXPECT_TRUE(answer->asked);
    HDRMainWindow::s_externalOpenRecorder = nullptr;
    MP_UI_SetProjectFlag(0);
}

TEST_F(HandOverTest, TheLanguageIsReadOnceAtStart) {
    CApplicationSettings* settings = CApplicationSettings::instance();
    const QString languageFile = oktest::settingsFolder() + "language.ini";
    QSettings(languageFile, QSettings::IniFormat).setValue("locale", "en_GB");
    settings->loadTranslation();
    ASSERT_EQ(settings->locale, "en_GB");

    HDRMainWindow& w = loadedWindow(320, 240);
    // Another start (or anything else) changes the file while this one runs.
    QSettings(languageFile, QSettings::IniFormat).setValue("locale", "de_DE");
    settings->previewMode = false;
    settings->realTimeMode = false;
    // The next picture begins with a new project.
    w.loadImage(jpeg("next.jpg", 64, 48));
    EXPECT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(settings->locale, "en_GB") << "the running window keeps its language";
    EXPECT_EQ(QSettings(languageFile, QSettings::IniFormat).value("locale").toString(), "de_DE")
        << "and does not write the file";
    EXPECT_TRUE(settings->previewMode) << "a new project switches both modes on";
    EXPECT_TRUE(settings->realTimeMode);
}

} // namespace
