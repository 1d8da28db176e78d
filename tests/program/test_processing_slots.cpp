// The processing slots on a loaded picture with a stack read from a preset file: what each computes (the
// main run on the series size, the tile run on the tile's thumbnail), with real-time calculation on and off,
// the preview-mode switch, the presets timer's pause around every slot, and every slot without a current
// stack.
#include "gui/viewers/hdr_image_preview.h"
#include "workflow_support.h"

#include "engine/mp_progress.h"
#include "engine/mp_settings.h"

#include <QCoreApplication>
#include <QTimer>

using oktest::WorkflowTest;

namespace {

// Counts the runs of the stack's Sharpen: on the main buffer (the series size) and on a tile's thumbnail.
class RunCounter {
  public:
    RunCounter() { kernels_.runKernels = true; }
    int main() const { return count(true); }
    int tile() const { return count(false); }
    int mainWidth() const {
        for (const auto& c : kernels_.calls)
            if (c.call.name == "MP_calcPixelSharpen" && c.call.width > 160)
                return c.call.width;
        return 0;
    }
    void clear() { kernels_.calls.clear(); }

  private:
    int count(bool main) const {
        int n = 0;
        for (const auto& c : kernels_.calls)
            if (c.call.name == "MP_calcPixelSharpen")
                n += (c.call.width > 160) == main;
        return n;
    }
    oktest::KernelRecorder kernels_;
};

class ProcessingTest : public WorkflowTest {
  protected:
    // A loaded picture of width x height, the preset stack chosen on the selected tile.
    HDRMainWindow& withPreset(int width = 640, int height = 500, float previewMegapixels = 0.0f) {
        HDRMainWindow& w = loadedWindow(width, height, previewMegapixels);
        stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
        presets.selected = &tile;
        w.updatePostProcessing(stack.get(), &tile);
        EXPECT_EQ(w.m_pCurrentPostProcessing, stack.get());
        EXPECT_TRUE(tile.calculated);
        return w;
    }
    static void setRealTime(bool on) { CApplicationSettings::instance()->realTimeMode = on; }

    std::unique_ptr<CPostProcessing> stack;
    oktest::TileDouble tile;
};

} // namespace

TEST_F(ProcessingTest, WithRealTimeOffAChangeOnlyMarksTheResultUntilRefresh) {
    HDRMainWindow& w = withPreset();
    setRealTime(false);
    w.m_pPreview->setResultReady(false);
    ASSERT_FALSE(w.m_pPreview->isRefreshEnabled());

    RunCounter runs;
    stack->m_bModified = true;
    w.updateCurrentPostProcessing();
    EXPECT_EQ(runs.main() + runs.tile(), 0);
    EXPECT_TRUE(w.m_pPreview->isRefreshEnabled());
    EXPECT_EQ(tile.buttonEnables, 1);
    EXPECT_EQ(w.workflowStage(), 4);
    // A change of the shared settings leaves the tile's buttons alone.
    stack->m_bSharedSettingsChanged = true;
    w.updateCurrentPostProcessing();
    EXPECT_EQ(tile.buttonEnables, 1);
    stack->m_bSharedSettingsChanged = false;

    // Refresh: one main run, real time stays off, nothing left to recalculate.
    w.refreshClicked();
    EXPECT_EQ(runs.main(), 1);
    EXPECT_FALSE(CApplicationSettings::instance()->realTimeMode);
    EXPECT_FALSE(stack->m_bRecalculate);
    EXPECT_FALSE(w.m_pPreview->isRefreshEnabled());
}

TEST_F(ProcessingTest, WithRealTimeOnAChangeComputesTheTileAndTheResult) {
    HDRMainWindow& w = withPreset();
    RunCounter runs;
    stack->m_bModified = true;
    w.updateCurrentPostProcessing();
    EXPECT_EQ(runs.main(), 1);
    EXPECT_EQ(runs.tile(), 1);
    EXPECT_EQ(tile.buttonEnables, 1);
    // The main run took the change; without a selected tile the next one computes the result only and
    // touches no tile button.
    EXPECT_FALSE(stack->m_bModified);
    stack->m_bModified = true;
    presets.selected = nullptr;
    runs.clear();
    w.updateCurrentPostProcessing();
    EXPECT_EQ(runs.main(), 1);
    EXPECT_EQ(runs.tile(), 0);
    EXPECT_EQ(tile.buttonEnables, 1);
    // Nothing modified: nothing computed.
    runs.clear();
    w.updateCurrentPostProcessing();
    EXPECT_EQ(runs.main() + runs.tile(), 0);
}

TEST_F(ProcessingTest, ChoosingTheCurrentPresetRecomputesOnlyWithRealTimeOff) {
    HDRMainWindow& w = withPreset();
    struct Case {
        bool realTime;
        int mainRuns;
    };
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.realTime);
        setRealTime(c.realTime);
        RunCounter runs;
        w.updatePostProcessing(stack.get(), &tile);
        EXPECT_EQ(runs.main(), c.mainRuns);
        EXPECT_EQ(w.m_pCurrentPostProcessing, stack.get());
        EXPECT_FALSE(stack->m_bRecalculate);
        EXPECT_EQ(w.workflowStage(), 3);
    }
}

TEST_F(ProcessingTest, ATilePreviewRequestComputesOnlyTheTile) {
    HDRMainWindow& w = withPreset();
    auto other = oktest::presetFromFile(file("other.ini"), {oktest::sharpenOperator(0.8f)});
    oktest::TileDouble otherTile;
    auto* dock = qobject_cast<HDRPostProcessingDockWidget*>(w.m_pPostProcessingDockWidget);
    ASSERT_TRUE(dock);
    ASSERT_EQ(dock->m_pCurrentPostProcessing, stack.get());

    RunCounter runs;
    w.updatePostProcessing(other.get(), &otherTile, true);
    EXPECT_EQ(runs.tile(), 1);
    EXPECT_EQ(runs.main(), 0);
    EXPECT_EQ(otherTile.previews, 1);
    EXPECT_FALSE(otherTile.calculated);
    EXPECT_EQ(w.m_pCurrentPostProcessing, stack.get());
    EXPECT_EQ(dock->m_pCurrentPostProcessing, stack.get());
}

TEST_F(ProcessingTest, LeavingPreviewModeRecomputesTheSeriesAndTheStackAtFullSize) {
    const float previousSize = MP_UI_GetPreviewSize();
    HDRMainWindow& w = withPreset(800, 600, 0.1f);
    ASSERT_LT(w.m_pExposureSeries->currentWidth(), 800);
    w.m_pPreview->setResultReady(true);
    w.m_pPreview->zoomInClicked();
    ASSERT_NE(w.m_pPreview->zoom(), 100);

    RunCounter runs;
    w.previewModeToggled(false);
    EXPECT_FALSE(CApplicationSettings::instance()->previewMode);
    EXPECT_EQ(w.m_pExposureSeries->currentWidth(), 800);
    EXPECT_EQ(runs.main(), 1);
    EXPECT_EQ(runs.mainWidth(), 800);
    EXPECT_EQ(HDRImagePreview::previewLabel()->pixmap().width(), 800);
    EXPECT_EQ(w.m_pPreview->zoom(), 100);
    EXPECT_FALSE(w.m_pPreview->isRefreshEnabled());
    EXPECT_EQ(HDRProgressThread::current(), nullptr);
    MP_UI_SetPreviewSize(previousSize);
}

TEST_F(ProcessingTest, NestedSlotsPauseThePresetsTimerOnceAndResumeItAtTheOuterExit) {
    HDRMainWindow& w = withPreset();
    presets.timer.start(5000);
    setRealTime(false); // the choice then recomputes the tile inside the nested call
    bool activeInside = true;
    int levelInside = 0;
    tile.onPreview = [&] {
        activeInside = presets.timer.isActive();
        levelInside = HDRMainWindow::s_iPresetsPause;
    };
    w.updatePostProcessing(stack.get(), &tile);
    EXPECT_FALSE(activeInside);
    EXPECT_EQ(levelInside, 2);
    EXPECT_TRUE(presets.timer.isActive());
    EXPECT_EQ(presets.timer.interval(), 20);
    EXPECT_EQ(HDRMainWindow::s_iPresetsPause, 0);

    // A slot that returns early resumes the timer too.
    presets.timer.start(5000);
    w.replaceSeries(nullptr);
    w.previewModeToggled(true);
    EXPECT_TRUE(presets.timer.isActive());
    EXPECT_EQ(presets.timer.interval(), 20);
    EXPECT_EQ(HDRMainWindow::s_iPresetsPause, 0);
}

// The result the browser's previews displaced is computed again as the browser closes, with a progress window
// whose reports pump the event loop: the presets timer is paused through that run, as through every slot, so
// no tile preview starts inside it on the engine's shared buffers.
namespace {
bool g_timerActiveAtAReport = false;
int g_reports = 0;
QTimer* g_presetsTimer = nullptr;
MP_ProgressHook g_kitHook = nullptr;
void recordingHook(int step, float value) {
    ++g_reports;
    g_timerActiveAtAReport = g_timerActiveAtAReport || g_presetsTimer->isActive();
    if (g_kitHook)
        g_kitHook(step, value);
}
} // namespace

TEST_F(ProcessingTest, TheResultComputedAgainAfterTheBrowserPausesThePresetsTimer) {
    HDRMainWindow& w = withPreset();
    presets.timer.start(5000);
    g_presetsTimer = &presets.timer;
    g_reports = 0;
    g_timerActiveAtAReport = false;
    g_kitHook = MP_SetProgressHook(&recordingHook);
    w.installBatchWindow(&batch);
    EXPECT_FALSE(w.exposureSeriesBrowse()); // left without a choice: the work stays and is computed again
    w.installBatchWindow(nullptr);
    MP_SetProgressHook(g_kitHook);
    EXPECT_EQ(batch.runs, 1);
    EXPECT_GT(g_reports, 0);
    EXPECT_FALSE(g_timerActiveAtAReport);
    EXPECT_TRUE(presets.timer.isActive());
    EXPECT_EQ(presets.timer.interval(), 20);
    EXPECT_EQ(HDRMainWindow::s_iPresetsPause, 0);
}

// Every slot with a current stack, then with none (the presets dock shown, nothing chosen): none crashes,
// none leaves a progress window or a pause behind.
TEST_F(ProcessingTest, EverySlotRunsWithAndWithoutACurrentStack) {
    HDRMainWindow& w = withPreset();
    struct Slot {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Slot> slotList = {
        {"updateCurrentPostProcessing", [&] { w.updateCurrentPostProcessing(); }},
        {"updateCurrentPostProcessing, real time off",
         [&] {
             setRealTime(false);
             w.updateCurrentPostProcessing();
             setRealTime(true);
         }},
        {"refreshClicked", [&] { w.refreshClicked(); }},
        {"realTimeModeToggled", [&] { w.realTimeModeToggled(false), w.realTimeModeToggled(true); }},
        {"previewModeToggled", [&] { w.previewModeToggled(false), w.previewModeToggled(true); }},
        {"updatePostProcessing(null)", [&] { w.updatePostProcessing(nullptr, nullptr); }},
        {"updatePostProcessing(null, thumbnail)", [&] { w.updatePostProcessing(nullptr, &tile, true); }},
        {"showLimitsClicked", [&] { w.showLimitsClicked(); }},
        {"showHeatmapClicked", [&] { w.showHeatmapClicked(); }},
        {"geometryClicked", [&] { w.geometryClicked(); }},
        {"updateHistogram", [&] { w.updateHistogram(); }},
        {"showHistogram", [&] { w.showHistogram(); }},
        {"recalculateExposureSeries", [&] { w.recalculateExposureSeries(); }},
        {"postProcessing", [&] { w.postProcessing(); }},
        {"editWeightMaps", [&] { w.editWeightMaps(); }},
        {"editExposureLatitude", [&] { w.editExposureLatitude(); }},
    };
    for (bool withStack : {true, false}) {
        for (const Slot& slot : slotList) {
            SCOPED_TRACE(std::string(slot.name) + (withStack ? " with a stack" : " without a stack"));
            w.setWorkflowStage(3);
            if (withStack)
                w.updatePostProcessing(stack.get(), &tile);
            else
                w.m_pCurrentPostProcessing = nullptr;
            slot.run();
            EXPECT_EQ(HDRProgressThread::current(), nullptr);
            EXPECT_EQ(HDRMainWindow::s_iPresetsPause, 0);
            EXPECT_TRUE(w.m_pExposureSeries);
        }
    }
}
