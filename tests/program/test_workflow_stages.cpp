// The workflow stages: which stage dock shows, which is active and raised, the check of
// "Tonemapping/Post-Processing", the guard against missing docks, the docks' own visibility and the
// highlight requests.
#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "model/project/IProject.h"
#include "workflow_support.h"

#include <QSignalSpy>

using oktest::WorkflowTest;

namespace {

// Switches a real main window between workflow stages and compares its state with what each stage
// should show. The presets and exposure docks are doubles that buildWithDocks() installs, while
// the operator and post-processing docks are the window's own. Stages are reached three ways: by a
// direct setWorkflowStage() call, by a dock becoming visible, and by a highlight request. The
// table drives only the direct route; the other cases spell out their expected stage.
struct StageRow {
    int stage;
    bool exposure, hdr, presets, postProcessing; // visible
    bool presetsActive, postProcessingActive;
    bool actionChecked;
};

// Stage 7 stands for a number out of range: it must behave like stage 0, with no dock visible and
// the action unchecked.
constexpr StageRow kStages[] = {
    {0, false, false, false, false, false, false, false}, {1, true, true, false, false, false, false, false},
    {2, true, true, false, false, false, false, false},   {3, false, false, true, true, true, false, true},
    {4, false, false, true, true, false, true, true},     {7, false, false, false, false, false, false, false},
};

// The active dock is recognised by the ">> " prefix in its window title, so the check needs no
// access to the dock's internals.
bool framed(QDockWidget* dock) { return dock->windowTitle().startsWith(">> "); }

} // namespace

TEST_F(WorkflowTest, EachStageShowsItsDocksAndNoVisibilitySignalComesBack) {
    HDRMainWindow& w = buildWithDocks();
    // QDockWidget normally emits visibilityChanged when shown or hidden, so a count of zero at the
    // end means the switches kept this dock silent. The spy starts after the window is shown,
    // which leaves out signals from building it.
    QSignalSpy visibility(w.m_pPresetsDockWidget, &QDockWidget::visibilityChanged);
    // Every order of switching: each stage from each other stage.
    for (const StageRow& from : kStages) {
        // The inner loop also covers a stage following itself, giving 6 x 6 = 36 pairs.
        for (const StageRow& row : kStages) {
            SCOPED_TRACE(testing::Message() << "from " << from.stage << " to " << row.stage);
            w.setWorkflowStage(from.stage);
            w.setWorkflowStage(row.stage);
            // Going from 4 to 7, for example, must report 0 and not 7 or the earlier 4.
            EXPECT_EQ(w.workflowStage(), row.stage > 4 ? 0 : row.stage);
            EXPECT_EQ(w.m_pExposureSeriesDock->isVisible(), row.exposure);
            EXPECT_EQ(w.m_pHDROperatorDock->isVisible(), row.hdr);
            EXPECT_EQ(w.m_pPresetsDockWidget->isVisible(), row.presets);
            EXPECT_EQ(w.m_pPostProcessingDockWidget->isVisible(), row.postProcessing);
            EXPECT_EQ(framed(w.m_pPresetsDockWidget), row.presetsActive);
            EXPECT_EQ(framed(w.m_pPostProcessingDockWidget), row.postProcessingActive);
            EXPECT_EQ(w.postProcessingAct->isChecked(), row.actionChecked);
        }
    }
    EXPECT_EQ(visibility.count(), 0);
}

TEST_F(WorkflowTest, StagesNeedEveryStageDockAndTheWindowBuildsItsExposureDock) {
    {
        // Without its presets dock the window changes nothing.
        HDRMainWindow& w = build();
        w.m_pPresetsDockWidget = nullptr;
        w.show();
        w.setWorkflowStage(2);
        EXPECT_EQ(w.workflowStage(), 0);
        EXPECT_FALSE(w.m_pHDROperatorDock->isVisible());
        EXPECT_FALSE(w.postProcessingAct->isChecked());
        // The post-processing dock exists here, yet it must stay hidden because another stage dock
        // is missing.
        w.setWorkflowStage(3);
        EXPECT_FALSE(w.m_pPostProcessingDockWidget->isVisible());
    }
    // The window's own exposure dock goes with the series stages like the operator dock.
    HDRMainWindow& w = buildWithDocks(false);
    w.setWorkflowStage(2);
    EXPECT_EQ(w.workflowStage(), 2);
    EXPECT_TRUE(w.m_pHDROperatorDock->isVisible());
    // Stops the test here on null, since the next line dereferences the pointer.
    ASSERT_NE(w.m_pExposureSeriesDock, nullptr);
    EXPECT_TRUE(w.m_pExposureSeriesDock->isVisible());
    w.setWorkflowStage(3);
    EXPECT_FALSE(w.m_pExposureSeriesDock->isVisible());
}

TEST_F(WorkflowTest, ADockThatBecomesVisibleMovesTheStageAndHidingItDoesNot) {
    HDRMainWindow& w = buildWithDocks();
    struct Case {
        const char* name;
        QDockWidget* HDRMainWindow::*dock;
        int stage;
    };
    const Case cases[] = {{"exposure", &HDRMainWindow::m_pExposureSeriesDock, 1},
                          {"hdr operator", &HDRMainWindow::m_pHDROperatorDock, 2},
                          {"presets", &HDRMainWindow::m_pPresetsDockWidget, 3},
                          {"post-processing", &HDRMainWindow::m_pPostProcessingDockWidget, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stage 0 hides all four docks, so show() is a real change. Without this, the operator
        // dock could still be visible from stage 1, and showing it again would not move the stage
        // to 2.
        w.setWorkflowStage(0);
        (w.*c.dock)->show();
        EXPECT_EQ(w.workflowStage(), c.stage);
        (w.*c.dock)->hide();
        EXPECT_EQ(w.workflowStage(), c.stage);
    }
}

TEST_F(WorkflowTest, HighlightRequestsSwitchStagesExceptWhileAProjectLoads) {
    HDRMainWindow& w = buildWithDocks();
    w.highlightPresetsDockWidget();
    EXPECT_EQ(w.workflowStage(), 3);
    w.highlightPostProcessingDockWidget();
    EXPECT_EQ(w.workflowStage(), 4);

    // Starts from a stage neither request leads to, so a request that got through would show.
    w.setWorkflowStage(1);
    IProject::bLoading = true;
    w.highlightPresetsDockWidget();
    w.highlightPostProcessingDockWidget();
    // The flag is static and outlives this test, so it is cleared before the checks.
    IProject::bLoading = false;
    EXPECT_EQ(w.workflowStage(), 1);
    EXPECT_TRUE(w.m_pExposureSeriesDock->isVisible());
}

TEST_F(WorkflowTest, EverySwitchRefreshesTheDynamicRangeLabel) {
    HDRMainWindow& w = buildWithDocks();
    auto* dock = qobject_cast<HDROperatorDockWidget*>(w.m_pHDROperatorDock);
    ASSERT_TRUE(dock);
    oktest::ScopedPreviewMode fullSize(false);
    auto* series = new CExposureSeries();
    series->m_fDynamicRange = 255.0f;
    w.replaceSeries(series);
    for (int stage : {0, 1, 2, 3, 4}) {
        // Empties the label so that text left from replaceSeries() or the previous round cannot
        // satisfy the check; a range of 255.0 must reappear as "255:1".
        dock->m_pDynamicRangeLabel->setText(QString());
        w.setWorkflowStage(stage);
        EXPECT_TRUE(dock->m_pDynamicRangeLabel->text().contains("255:1")) << stage;
    }
    w.replaceSeries(nullptr);
}
