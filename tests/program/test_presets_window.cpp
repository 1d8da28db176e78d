// The presets dock in the window with a real photograph: the highlighted tile's thumbnail and the main view's
// result come at once, the other thumbnails follow on the preview timer.
#include "gui/operators/HDRPresetsDockWidget.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "workflow_support.h"
#include "support/grab_dir.h"

#include <QLabel>
#include <QTest>

using oktest::WorkflowTest;

namespace {

// Loads one photograph into a shown window and checks in two phases: first what is ready as soon
// as the load returns, then what arrives while the event loop runs. The test is skipped where the
// photograph does not exist.
const char* const kPhoto =
    "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/embedded-book/assets/f3.jpg";

TEST_F(WorkflowTest, OpenedPhotographShowsTheAppliedTileAtOnceAndTheOthersFollow) {
    if (!QFile::exists(kPhoto))
        GTEST_SKIP() << "no photograph";
    HDRMainWindow& w = build();
    w.installExposureDock(&exposure);
    w.show();
    selectAverageOperator(w);
    w.resize(1536, 900);
    auto* dock = qobject_cast<HDRPresetsDockWidget*>(w.m_pPresetsDockWidget);
    ASSERT_TRUE(dock);
    ASSERT_EQ(dock->presetCount(), 12);

    w.loadImage(QString::fromLatin1(kPhoto));
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.workflowStage(), 3);
    EXPECT_TRUE(dock->isVisible());
    HDRPresetGroupBox* chosen = dock->selectedPreset();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->bCalculated);
    EXPECT_FALSE(chosen->previewLabel()->pixmap().isNull());
    // Compares pointers: the window works on the chosen tile's own stack.
    EXPECT_EQ(w.m_pCurrentPostProcessing, chosen->stack());
    EXPECT_FALSE(HDRImagePreview::previewLabel()->pixmap().isNull());
    // Nothing since the load has run the event loop here. With 12 tiles and the chosen one done,
    // at most 11 can be waiting, and at least one must be, or the load computed them all itself.
    int waiting = 0;
    for (HDRPresetGroupBox* tile : dock->tiles())
        waiting += tile->previewLabel()->pixmap().isNull() ? 1 : 0;
    EXPECT_GT(waiting, 0);

    // Waits at most 200 times 25 ms, about 5 seconds, and stops as soon as no tile is empty. The
    // wait runs the event loop, without which the preview timer could not fire.
    for (int i = 0; i < 200 && waiting > 0; ++i) {
        QTest::qWait(25);
        waiting = 0;
        for (HDRPresetGroupBox* tile : dock->tiles())
            waiting += tile->previewLabel()->pixmap().isNull() ? 1 : 0;
    }
    EXPECT_EQ(waiting, 0);
    oktest::keepGrab(dock->grab(), "d4-dock-f3.png");
    oktest::keepGrab(w.grab(), "d4-window-f3.png");
}

} // namespace
