// Opening pictures up to the first result: the dialogs and their counters, the test of every file before the
// series loads the list, the load's progress steps, a load that ends with nothing, the window after one
// picture, the progress windows' delay, a new project and the hand-over from the batch window.
#include "app/project/CProjectStore.h"
#include "engine/mp_settings.h"
#include "gui/viewers/hdr_image_preview.h"
#include "program/HDRInfoDockWidget.h"
#include "support/continue_presser.h"
#include "workflow_support.h"

#include <QLabel>
#include <QToolBar>

using oktest::WorkflowTest;

namespace {

// The preview size of the engine for a test's lifetime.
class ScopedPreviewSize {
  public:
    // The initialiser reads the engine's size before the body overwrites it, so previous_ holds
    // the value from before this object. Nested scopes therefore unwind correctly in reverse
    // order.
    explicit ScopedPreviewSize(float megapixels) : previous_(MP_UI_GetPreviewSize()) {
        MP_UI_SetPreviewSize(megapixels);
    }
    // Runs on an early return from a failed ASSERT as well, so a failing test does not pass its
    // preview size on to the next one.
    ~ScopedPreviewSize() { MP_UI_SetPreviewSize(previous_); }

  private:
    float previous_;
};

// Looks in the bar's own action list, so the answer is about placement alone: a disabled or hidden
// action still counts as held.
bool holds(QToolBar* bar, QAction* action) { return bar->actions().contains(action); }

} // namespace

TEST_F(WorkflowTest, OpeningCountsOnlyWhatTheUserChose) {
    HDRMainWindow& w = buildWithDocks();
    selectAverageOperator(w);

    // Cancelled: nothing counted, nothing loaded.
    w.loadImage();
    // An ASSERT, because the next line calls back(), which needs a request to be there.
    ASSERT_EQ(dialogs.of(oktest::RecordingDialogSeam::Kind::OpenFile).size(), 1u);
    EXPECT_EQ(dialogs.requests.back().caption, "orvane kestova Einzelbild laden");
    EXPECT_EQ(counter("m_iSingleImagesLoaded"), 0);
    EXPECT_EQ(w.m_pExposureSeries, nullptr);

    // A path given: counted once and loaded.
    w.loadImage(jpeg("one.jpg", 640, 500));
    // The step from 0 to 1 also shows that the cancelled dialog above left the counter alone.
    EXPECT_EQ(counter("m_iSingleImagesLoaded"), 1);
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_hdrKernelName, "MP_calcPixelHDRaverage");

    // Three files chosen in the series dialog: one series, three pictures, a highest amount of three.
    const QStringList three = {jpeg("a.jpg", 640, 500), jpeg("b.jpg", 640, 500), jpeg("c.jpg", 640, 500)};
    // The answer has to be queued before the call, since the dialog is answered while
    // loadExposureLatitude() runs.
    dialogs.answerFiles(three);
    w.loadExposureLatitude();
    EXPECT_EQ(dialogs.requests.back().caption, "Bildsequenz laden");
    EXPECT_EQ(counter("m_iExposureSeriesLoaded"), 1);
    EXPECT_EQ(counter("m_iExposureSeriesImagesLoaded"), 3);
    EXPECT_EQ(counter("m_iSeriesHighestImageAmount"), 3);
    // The series takes one picture; the others are reported as not loaded.
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
    EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), three[0]);
    // Files handed in directly are not counted as a dialog choice.
    w.loadExposureLatitude(three.mid(0, 2));
    // Two more files went in, yet the counters stay at 1 and 3; had they been counted, they would
    // read 2 and 5.
    EXPECT_EQ(counter("m_iExposureSeriesLoaded"), 1);
    EXPECT_EQ(counter("m_iExposureSeriesImagesLoaded"), 3);
}

TEST_F(WorkflowTest, OnlyFilesThatPassTheTestReachTheSeriesInListOrder) {
    HDRMainWindow& w = buildWithDocks();
    selectAverageOperator(w);
    std::vector<VecSExp> seen;
    // Must be in place before the load. It keeps a copy of each list it is handed, so the size of
    // seen tells how often a list was passed on.
    HDRMainWindow::s_seriesListObserver = [&](const VecSExp& list) { seen.push_back(list); };
    const QString a = jpeg("a.jpg", 640, 500);
    const QString notes = textFile("notes.txt");
    const QString b = jpeg("b.jpg", 640, 500);
    w.loadExposureLatitude(QStringList{a, notes, b});
    ASSERT_EQ(seen.size(), 1u);
    // Three paths go in and the text file drops out of the middle, which leaves a at index 0 and b
    // at index 1. The size is asserted first because the checks below index into the list.
    ASSERT_EQ(seen[0].size(), 2);
    EXPECT_EQ(seen[0][0].path, a);
    EXPECT_EQ(seen[0][1].path, b);
    // Decoded in full by the test, and not read a second time by the series.
    EXPECT_NE(seen[0][0].bitmap, nullptr);
    EXPECT_NE(seen[0][1].bitmap, nullptr);
    ASSERT_TRUE(w.m_pExposureSeries);
    // The list keeps both pictures that passed, but the series takes one of them: passing the test
    // and being taken are separate decisions.
    EXPECT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
}

TEST_F(WorkflowTest, TheLoadHasAStepForEachPreparationTheOptionsAskFor) {
    struct Case {
        bool alignment, shift, motion, micro, optimise, deghost;
        int steps;
    };
    // Three steps are the base. Alignment adds one if at least one of shift, motion and micro is
    // on with it, however many there are; without alignment those three add nothing, and alone it
    // adds nothing. Optimise and deghost add one each. The last row has alignment with shift,
    // optimise and deghost: 3 + 1 + 1 + 1 = 6.
    const Case cases[] = {
        {false, false, false, false, false, false, 3}, {true, false, false, false, false, false, 3},
        {false, true, true, true, false, false, 3},    {true, true, false, false, false, false, 4},
        {true, false, true, false, false, false, 4},   {true, false, false, true, false, false, 4},
        {true, true, true, true, false, false, 4},     {false, false, false, false, true, false, 4},
        {false, false, false, false, false, true, 4},  {true, true, false, false, true, true, 6},
    };
    for (const Case& c : cases) {
        // A new double for each row keeps the switches of one row out of the next. loadStepCount()
        // takes no arguments, so the double must be alive when it is called.
        oktest::RawOptionsDouble options;
        options.alignmentOn = c.alignment;
        options.shift = c.shift;
        options.motion = c.motion;
        options.microDetails = c.micro;
        options.exposureOn = c.optimise;
        options.deghost = c.deghost;
        EXPECT_EQ(HDRMainWindow::loadStepCount(), c.steps)
            << c.alignment << c.shift << c.motion << c.micro << c.optimise << c.deghost;
    }
}

TEST_F(WorkflowTest, ALoadThatEndsWithoutPicturesLeavesTheWindowAsItWas) {
    HDRMainWindow& w = buildWithDocks();
    selectAverageOperator(w);
    // Two ways to end with nothing: a file that is no picture, and a path with no file behind it.
    // Both run on the same window, so the second also shows that the first left it fit for another
    // try.
    for (const QString& input : {textFile("notes.txt"), file("missing.jpg")}) {
        SCOPED_TRACE(input.toStdString());
        w.loadImage(input);
        EXPECT_EQ(w.m_pExposureSeries, nullptr);
        // Stage 0 is the start state, the same value that newProject() returns the window to.
        EXPECT_EQ(w.workflowStage(), 0);
        EXPECT_TRUE(w.m_pInfoDockWidgetStart->isVisible());
        EXPECT_FALSE(w.m_pPreview->isVisible());
        EXPECT_TRUE(holds(w.m_pToolBar, w.loadImageAct));
        EXPECT_FALSE(w.saveResultImageAct->isEnabled());
        EXPECT_FALSE(w.m_pPresetsDockWidget->isVisible());
    }
    // A picture first, then a list that holds none: the picture is not given up for nothing.
    w.loadImage(jpeg("one.jpg", 640, 500));
    // Kept to compare addresses below: the check is that the same series object stays in place,
    // not that an equal one was loaded again.
    CExposureSeries* const series = w.m_pExposureSeries;
    ASSERT_TRUE(series);
    w.loadExposureLatitude(QStringList{textFile("other.txt")});
    EXPECT_EQ(w.m_pExposureSeries, series);
    // Stage 3 is where a finished load leaves the window; falling back to 0 would mean that the
    // failed list had reset it.
    EXPECT_EQ(w.workflowStage(), 3);
    EXPECT_FALSE(w.m_pInfoDockWidgetStart->isVisible());
}

TEST_F(WorkflowTest, OnePictureEndsInThePresetsStageWithTheImageTools) {
    HDRMainWindow& w = loadedWindow(1200, 900);
    CExposureSeries* series = w.m_pExposureSeries;
    ASSERT_TRUE(series);

    const QPixmap picture = HDRImagePreview::previewLabel()->pixmap();
    // Compared with the series' current size and not with 1200 by 900, because the preview may be
    // smaller than the picture.
    EXPECT_EQ(picture.size(), QSize(series->currentWidth(), series->currentHeight()));
    // A null pixmap has the size 0 by 0, so the size check alone would pass if the series reported
    // zero as well.
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(w.workflowStage(), 3);
    EXPECT_TRUE(w.m_pPresetsDockWidget->isVisible());
    EXPECT_TRUE(presets.calls.contains("updateAllPresets"));

    for (QAction* a : {w.saveResultImageAct, w.printResultImageAct, w.sendResultImageToAct,
                       w.sendResultImageToKestovaAct, w.postProcessingAct, w.showExifAct, w.showHistogramAct,
                       w.showHistogramMenuAct})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w.postProcessingAct->isChecked());
    EXPECT_TRUE(w.showHistogramAct->icon().availableSizes().contains(QSize(32, 28)));

    // The bar's content is exchanged by the load: at the start it offers loading and the batch
    // window, now it offers a new project and saving instead.
    EXPECT_TRUE(holds(w.m_pToolBar, w.newProjectAct));
    EXPECT_TRUE(holds(w.m_pToolBar, w.saveResultImageAct));
    EXPECT_FALSE(holds(w.m_pToolBar, w.loadImageAct));
    EXPECT_TRUE(w.m_pPreview->isVisible());
    EXPECT_TRUE(w.m_pToolBarImage->isVisible());
    EXPECT_FALSE(w.m_pInfoDockWidgetStart->isVisible());
    // The counterpart is in the new project test, where the constraint has to be lifted again.
    EXPECT_TRUE(w.m_pInfoDockWidget->sizeConstrained());
    EXPECT_TRUE(w.showInfoAct->isEnabled());
    // The load must leave no progress window registered as the current one.
    EXPECT_EQ(HDRProgressThread::current(), nullptr);
}

TEST_F(WorkflowTest, ThePreviewModeButtonShowsOnlyWhenThePreviewIsSmallerThanThePicture) {
    struct Case {
        float previewMegapixels;
        bool reduced;
    };
    // The picture has 1200 x 900 = 1.08 megapixels, so 0.25 forces a reduced preview and 8.0
    // leaves room for the full size.
    for (const Case c : {Case{0.25f, true}, Case{8.0f, false}}) {
        SCOPED_TRACE(c.previewMegapixels);
        // Set after the window is built: its options window pushes the stored preview size at start.
        HDRMainWindow& w = buildWithDocks();
        selectAverageOperator(w);
        ScopedPreviewSize size(c.previewMegapixels);
        w.loadImage(jpeg("picture.jpg", 1200, 900));
        ASSERT_TRUE(w.m_pExposureSeries);
        // Checks the premise of the row first; the next line then ties the button to the engine's
        // scale and not to the table.
        EXPECT_EQ(MP_UI_GetPreviewScale() < 1.0f, c.reduced);
        EXPECT_EQ(w.previewModeButtonVisible(), MP_UI_GetPreviewScale() < 1.0f);
        // Ends this round's window while its preview size is still in force, before the next round
        // builds another. The reference w must not be used after this.
        window.reset();
    }
}

TEST_F(WorkflowTest, ProgressWindowsWaitOnlyForPicturesWithinThePreviewSize) {
    HDRMainWindow& w = build();
    ScopedPreviewSize size(2.0f);
    // With no series loaded there is no picture size to judge by, and the delay is 0.
    EXPECT_EQ(w.progressDelay(), 0);
    struct Case {
        int width, height;
        bool previewMode;
        int delay;
    };
    // The limit is the 2.0 megapixels set above. 1733 x 1154 = 1,999,882 pixels lies just under it
    // and waits 500, while 1800 x 1200 = 2,160,000 lies over it and gets 0.
    const Case cases[] = {
        {6000, 4000, false, 0},   // 24 MP at full size: at once
        {1500, 1000, false, 500}, // 1.5 MP: within the preview size
        {1500, 1000, true, 500},
        {1733, 1154, false, 500}, // just below 2 MP
        {1800, 1200, false, 0},   // 2.16 MP
    };
    for (const Case& c : cases) {
        // A bare series with nothing but its sizes, which is enough for the delay. Full and
        // preview size are the same here, so the mode of a row does not change its pixel count.
        auto* series = new CExposureSeries();
        series->m_iWidth = c.width;
        series->m_iHeight = c.height;
        series->m_iPreviewWidth = c.width;
        series->m_iPreviewHeight = c.height;
        // The window takes the raw pointer over; the test does not delete it.
        w.replaceSeries(series);
        // Holds for this one check and ends with the round, so the mode does not leak into the
        // next row.
        oktest::ScopedPreviewMode mode(c.previewMode);
        EXPECT_EQ(w.progressDelay(), c.delay) << c.width << " x " << c.height;
    }
    // Takes the last bare series out of the window before the test ends.
    w.replaceSeries(nullptr);
}

TEST_F(WorkflowTest, ProgressDelayOfALoaded24MegapixelSeriesFollowsThePreviewMode) {
    ScopedPreviewSize size(2.0f);
    // A real load, unlike the bare series of the test before: full and preview size now differ, so
    // the same series can fall on either side of the limit.
    HDRMainWindow& w = loadedWindow(6000, 4000);
    ASSERT_TRUE(w.m_pExposureSeries);
    {
        oktest::ScopedPreviewMode full(false);
        EXPECT_EQ(w.progressDelay(), 0);
    }
    oktest::ScopedPreviewMode preview(true);
    // The preview fits within 2 megapixels although the picture has 24, so switching the mode
    // alone turns 0 into 500.
    EXPECT_EQ(w.progressDelay(), 500);
}

TEST_F(WorkflowTest, CancellingTheSaveQuestionKeepsTheSeries) {
    HDRMainWindow& w = loadedWindow(640, 500);
    CExposureSeries* series = w.m_pExposureSeries;
    // Flag and enabled save action together stand for a project with unsaved changes, which brings
    // up the question. The flag belongs to the engine and not to the window, so the test clears it
    // at the end.
    MP_UI_SetProjectFlag(1);
    w.saveProjectAct->setEnabled(true);
    {
        // Must exist before newProject(), which does not return until the question is answered.
        oktest::QuestionAnswerer answer(QStringLiteral("cancel"));
        EXPECT_FALSE(w.newProject());
        // Without this check, a newProject() that returned false for another reason would pass as
        // a cancelled question.
        EXPECT_TRUE(answer.asked);
    }
    EXPECT_EQ(w.m_pExposureSeries, series);
    EXPECT_EQ(w.workflowStage(), 3);
    // Every opening path stops at the cancelled question.
    {
        oktest::QuestionAnswerer answer(QStringLiteral("cancel"));
        w.loadImage(jpeg("next.jpg", 640, 500));
    }
    EXPECT_EQ(w.m_pExposureSeries, series);
    // The 1 comes from loadedWindow(). The cancelled load was given a path, but it stops before
    // counting.
    EXPECT_EQ(counter("m_iSingleImagesLoaded"), 1);
    MP_UI_SetProjectFlag(0);
}

TEST_F(WorkflowTest, ANewProjectReturnsToTheStartState) {
    HDRMainWindow& w = loadedWindow(640, 500);
    // The values are moved away from their start state first; otherwise the checks after
    // newProject() would pass without a reset.
    w.m_bGreyPreview = false;
    w.m_iResultCount = 5;
    w.setUndoLevel(3);
    for (QAction* a : {w.saveProjectAct, w.saveProjectAsAct, w.setUndoAct, w.getUndoAct, w.timelineAct})
        a->setEnabled(true);
    const QString titleBefore = w.windowTitle();
    ASSERT_TRUE(w.projectStore());
    w.projectStore()->m_sProjectFile = "/p/x.orvaneProject";
    w.updateWindowTitle();
    // Makes sure that the project name did reach the title. If it had not, the later comparison
    // with titleBefore would prove nothing.
    ASSERT_NE(w.windowTitle(), titleBefore);

    EXPECT_TRUE(w.newProject());
    EXPECT_EQ(w.m_pExposureSeries, nullptr);
    EXPECT_EQ(w.workflowStage(), 0);
    EXPECT_EQ(exposure.toggleResets, 1);
    EXPECT_EQ(exposure.presetIndex, 1);
    EXPECT_TRUE(presets.calls.contains("reloadAllPresets"));
    EXPECT_TRUE(presets.calls.contains("clearPreviews"));
    EXPECT_TRUE(holds(w.m_pToolBar, w.loadImageAct));
    EXPECT_TRUE(holds(w.m_pToolBar, w.batchProcessingAct));
    EXPECT_FALSE(holds(w.m_pToolBar, w.saveResultImageAct));
    EXPECT_EQ(w.m_iResultCount, 0);
    // No undo point is expressed as -1, not as 0; the test had set the level to 3.
    EXPECT_EQ(w.undoLevel(), -1);
    for (QAction* a : {w.saveProjectAct, w.saveProjectAsAct, w.setUndoAct, w.getUndoAct, w.timelineAct,
                       w.showInfoAct, w.frameColorAct, w.saveResultImageAct})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(w.m_pInfoDockWidget->sizeConstrained());
    EXPECT_FALSE(w.m_pInfoDockWidget->isVisible());
    // Both information windows get the start text back, although just the start one is visible.
    EXPECT_EQ(w.m_pInfoDockWidget->infoText(), w.m_sStartText);
    EXPECT_TRUE(w.m_pInfoDockWidgetStart->isVisible());
    EXPECT_EQ(w.m_pInfoDockWidgetStart->infoText(), w.m_sStartText);
    EXPECT_TRUE(w.m_sProjectFile.isEmpty());
    // The title is built from the store's project file, so getting the old title back shows that
    // the name set above is gone from it.
    EXPECT_EQ(w.windowTitle(), titleBefore);
    EXPECT_TRUE(w.m_bGreyPreview);
    EXPECT_TRUE(w.m_bApplyPresetsAgain);
    EXPECT_EQ(w.m_pCurrentPostProcessing, nullptr);
}

TEST_F(WorkflowTest, TheBatchWindowHandsBackASeriesFileNamesOrNothing) {
    HDRMainWindow& w = buildWithDocks();
    selectAverageOperator(w);
    w.installBatchWindow(&batch);

    // A series list: loaded.
    batch.seriesList.append(SExp{jpeg("a.jpg", 640, 500), nullptr, -1.0f});
    EXPECT_TRUE(w.batchProcessing());
    EXPECT_EQ(batch.runs, 1);
    EXPECT_FALSE(batch.browser);
    EXPECT_EQ(counter("m_iBatchProcessingOpened"), 1);
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);

    // File names, in browser mode: the old series goes, the files are tested and loaded.
    batch.fileNames = {jpeg("b.jpg", 640, 500), textFile("c.txt"), jpeg("d.jpg", 640, 500)};
    EXPECT_TRUE(w.exposureSeriesBrowse());
    EXPECT_TRUE(batch.browser);
    EXPECT_EQ(counter("m_iImageBrowserOpened"), 1);
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
    EXPECT_EQ(w.m_pExposureSeries->m_exposures[0]->FilePath(), file("b.jpg"));

    // Nothing: "Projekt speichern" off and a new project.
    w.saveProjectAct->setEnabled(true);
    EXPECT_TRUE(w.batchProcessing());
    // Two batch calls and one browse call: both entries go through the same installed window and
    // differ in its browser mode.
    EXPECT_EQ(batch.runs, 3);
    EXPECT_EQ(w.m_pExposureSeries, nullptr);
    EXPECT_FALSE(w.saveProjectAct->isEnabled());
    EXPECT_EQ(w.workflowStage(), 0);
}

// Two pictures on the command line: the series takes the first and refuses the other with an error line that
// keeps the progress window open. The load has ended there, and its bar says so.
TEST_F(WorkflowTest, ARefusedPictureEndsTheLoadsBarInFull) {
    HDRMainWindow& w = buildWithDocks();
    selectAverageOperator(w);
    const QString a = jpeg("a.jpg", 640, 500);
    const QString b = jpeg("b.jpg", 640, 500);
    // Has to be there before the load starts, since the refusal holds the progress window open
    // until its button is pressed.
    oktest::ContinuePresser presser;
    // Keeps the console output of the load out of the test log; the captured text is dropped.
    testing::internal::CaptureStdout();
    // Both paths travel in one string, parted by a blank, as a command line would hand them over.
    w.openFromCommandLine(a + " " + b);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_exposures.size(), 1);
    ASSERT_EQ(presser.presses, 1) << "the refusal waits for the user";
    EXPECT_TRUE(presser.log.contains("Es konnten nicht alle Bilder geladen werden.")) << presser.log.toStdString();
    // The bar is full although one of two pictures was refused: it shows that the load has ended,
    // not how many pictures got in.
    EXPECT_EQ(presser.bar, 100);
}
