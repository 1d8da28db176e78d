// The main window's benchmark slot: it counts the use and runs the benchmark window built with the window.
#include "program_support.h"

#include "app/benchmark/HDRBenchmarkWindow.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "model/services/HDRStatistic.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using oktest::MainWindowTest;

TEST_F(MainWindowTest, BenchmarkCountsItsUseAndRunsTheWindow) {
    HDRMainWindow& w = build();
    // No kernel needs to run for this: the window's frames go to an observer that stops them.
    const MP_KernelCallObserver previous =
        OpenCLManager::setTestObserver([](const MP_KernelCall&) { return false; });
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = w.findChild<HDRBenchmarkWindow*>("benchmark_window");
        ASSERT_NE(dialog, nullptr);
        shown = dialog->isVisible();
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          dialog->exitButton()->mapTo(dialog, dialog->exitButton()->rect().center()));
    });
    ASSERT_TRUE(w.benchmarkAct->isEnabled());
    w.benchmarkAct->trigger();
    OpenCLManager::setTestObserver(previous);
    EXPECT_TRUE(shown);
    EXPECT_EQ(w.m_pStatistic->counter("m_iBenchmarkOpened"), 1);
}
