// The main window builds the preset combination window over its presets dock and runs it with the presets'
// previews paused.
#include "program_support.h"

#include "gui/operators/HDRPresetCombineWindow.h"
#include "gui/operators/HDRPresetsDockWidget.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using oktest::MainWindowTest;

// Runs the combination window twice from the main window, with the presets' pause count at 0 and
// at 1, and compares the timer and the count before, during and after. A local timer takes the
// place of the window's own, which is put back at the end because the local one dies with the
// test.
TEST_F(MainWindowTest, CombineWindowRunsWithThePresetPreviewsPaused) {
    HDRMainWindow& w = build();
    auto* combine = qobject_cast<HDRPresetCombineWindow*>(w.m_pPresetCombineWindow);
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->parentWidget(), &w);

    QTimer* own = w.m_pPresetsRefreshTimer;
    QTimer previews;
    w.m_pPresetsRefreshTimer = &previews;
    // From 0 the timer must run again afterwards; from 1 an outer pause is still held, so it must
    // stay stopped.
    const struct {
        int pausedBefore;
        bool runsAfter;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        previews.start(1000);
        HDRMainWindow::s_iPresetsPause = c.pausedBefore;
        if (c.pausedBefore > 0)
            previews.stop();
        bool stoppedWhileOpen = false;
        int choices = -1;
        // Queued before the call below, because it has to run in the event loop while the window
        // is open. If it never ran, choices would stay -1 and the comparison with the preset count
        // would fail.
        QTimer::singleShot(0, combine, [&] {
            stoppedWhileOpen = !previews.isActive();
            choices = combine->presetBoxA()->count();
            QPushButton* cancel = combine->cancelButton();
            QTest::mouseClick(combine->windowHandle(), Qt::LeftButton, {},
                              cancel->mapTo(combine, cancel->rect().center()));
        });
        w.presetCombineClicked();
        EXPECT_TRUE(stoppedWhileOpen) << c.pausedBefore;
        EXPECT_FALSE(combine->isVisible());
        // The window offered the dock's presets.
        auto* dock = w.findChild<HDRPresetsDockWidget*>("m_pPresetsDockWidget");
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(choices, dock->presetCount());
        EXPECT_EQ(HDRMainWindow::s_iPresetsPause, c.pausedBefore);
        EXPECT_EQ(previews.isActive(), c.runsAfter) << c.pausedBefore;
        // Started at 1000 ms, so an interval of 20 shows a restart by the resume.
        if (c.runsAfter) {
            EXPECT_EQ(previews.interval(), 20);
        }
        // The count is static and would carry over into later tests; the second case leaves it at
        // 1.
        while (HDRMainWindow::s_iPresetsPause > 0)
            w.ResumePresetsTimer();
    }
    w.m_pPresetsRefreshTimer = own;
    // Closing without confirmation leaves no scratch file behind.
    EXPECT_TRUE(QDir(HDRPresetsDockWidget::userFolder()).entryList({"_temp*.ini"}, QDir::AllEntries).isEmpty());
}

} // namespace
