// No operation starts inside another on the interface thread. A running operation pumps the event loop for
// its progress window, inside its kernel runs and before that window shows (and becomes modal): work that a
// timer or a queued call brings there waits until the operation has ended, and the running kernel goes on
// with its own picture.
#include "workflow_support.h"

#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "gui/tools/compare_dock.h"
#include "gui/widgets/hdr_progress.h"
#include "model/exposure/CExposureSeries.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using oktest::WorkflowTest;

namespace {

class OperationGateTest : public WorkflowTest {
  protected:
    // A loaded picture of width x height within the preview size (its progress windows show only after their
    // delay), the Sharpen preset chosen on the selected tile.
    HDRMainWindow& withSharpen(int width, int height) {
        HDRMainWindow& w = loadedWindow(width, height, 2.0f);
        stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
        presets.selected = &tile;
        w.updatePostProcessing(stack.get(), &tile);
        EXPECT_EQ(w.m_pCurrentPostProcessing, stack.get());
        EXPECT_GT(w.progressDelay(), 0) << "the picture is within the preview size";
        return w;
    }
    // A slider of the stack moved: the preview run of real-time mode, as the post-processing dock starts it.
    // Returns the result it computed.
    std::vector<uint16_t> sliderRun(HDRMainWindow& w) {
        stack->m_bModified = true;
        w.updateCurrentPostProcessing();
        int width = 0, height = 0;
        CPostProcessing::fullBufferSize(width, height);
        const uint16_t* result = CPostProcessing::fullBuffer();
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 1100);
        if (!result || width <= 0 || height <= 0)
            return {};
        return std::vector<uint16_t>(result, result + size_t(width) * size_t(height) * 3);
    }
    // Fires the action once, from the event pump of the first progress report inside a kernel run of an
    // operation on this thread, as the single-instance channel's poll timer or any other timer fires there.
    void atFirstReportInsideAKernel(std::function<void()> action) {
        fired = false;
        pump.setInterval(0);
        QObject::disconnect(&pump, nullptr, nullptr, nullptr);
        QObject::connect(&pump, &QTimer::timeout, [this, action] {
            if (fired || !MP_RunLock::heldByThisThread() || !HDRProgressThread::current())
                return;
            fired = true;
            pump.stop();
            action();
        });
        pump.start();
    }

    std::unique_ptr<CPostProcessing> stack;
    oktest::TileDouble tile;
    QTimer pump;
    bool fired = false;
};

} // namespace

// A later start hands a photo over while a slider's preview run computes Sharpen on a 640 x 1100 picture:
// the photo waits for the run, the run finishes with its own picture (its result is the one it computes
// alone), and the photo opens once the run has ended.
TEST_F(OperationGateTest, AHandOverDuringAPreviewRunOpensAfterTheRun) {
    HDRMainWindow& w = withSharpen(640, 1100);
    const std::vector<uint16_t> alone = sliderRun(w);
    ASSERT_FALSE(alone.empty());

    CExposureSeries* running = w.m_pExposureSeries;
    const QString next = jpeg("next.jpg", 667, 500);
    atFirstReportInsideAKernel([&] { w.receiveMessage(next); });
    const std::vector<uint16_t> withHandOver = sliderRun(w);
    ASSERT_TRUE(fired) << "the hand-over came inside the running kernel";
    EXPECT_EQ(w.m_pExposureSeries, running) << "nothing was opened during the run";
    EXPECT_TRUE(withHandOver == alone) << "the run computed its own picture to the end";

    // After the run the photo opens from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(w.m_pExposureSeries != running, 10000);
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_iWidth, 667);
    EXPECT_EQ(w.m_pExposureSeries->m_iHeight, 500);
}

// The window system resizes the compare dock while a slider's preview run computes (the user drags the main
// window's edge): the dock draws its view from the buffers the run writes once the run has ended, not inside
// it.
TEST_F(OperationGateTest, TheCompareDockResizedDuringAPreviewRunDrawsAfterTheRun) {
    HDRMainWindow& w = withSharpen(640, 1100);
    sliderRun(w);
    action("compareWindowAct")->trigger();
    auto* dock = w.findChild<CCompareDockWidget*>("compare_window");
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    QTest::qWait(50);
    ASSERT_FALSE(dock->compareLabel()->pixmap().isNull()) << "the dock shows the comparison";

    qint64 before = 0, inside = 0;
    atFirstReportInsideAKernel([&] {
        before = dock->compareLabel()->pixmap().cacheKey();
        dock->resize(dock->size() + QSize(30, 30));
        inside = dock->compareLabel()->pixmap().cacheKey();
    });
    sliderRun(w);
    ASSERT_TRUE(fired) << "the resize came inside the running kernel";
    EXPECT_EQ(inside, before) << "nothing was drawn inside the run";
    const qint64 afterRun = dock->compareLabel()->pixmap().cacheKey();
    QTRY_COMPARE_WITH_TIMEOUT(HDROperationGate::waiting(), 0, 5000);
    EXPECT_NE(dock->compareLabel()->pixmap().cacheKey(), afterRun) << "the view was drawn after the run";
}
