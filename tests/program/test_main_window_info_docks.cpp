// The main window's exposure, Exif and histogram docks: built hidden under their names, shown by their
// actions with a picture, closed by the user, reset by a new project, and the exposure dock's weight preset
// in the window and in project files.
#include "program_support.h"
#include "workflow_support.h"

#include "app/project/CProjectStore.h"
#include "gui/viewers/hdr_exif_dock.h"
#include "gui/viewers/hdr_exposure_dock.h"
#include "gui/viewers/hdr_histogram_dock.h"
#include "gui/widgets/hdr_collapsible.h"
#include "model/project/IProject.h"
#include "support/grab_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

using oktest::WorkflowTest;

namespace {

struct InfoDocks {
    HDRExposureDockWidget* exposure;
    HDRExifDockwidget* exif;
    HDRHistogramDockWidget* histogram;
};

InfoDocks infoDocks(HDRMainWindow& w) {
    return {w.findChild<HDRExposureDockWidget*>("m_pExposureSeriesDock"),
            w.findChild<HDRExifDockwidget*>("m_pExifDock"),
            w.findChild<HDRHistogramDockWidget*>("m_pHistogramDock")};
}

// A left click at a point of a widget, delivered to its top-level window.
void click(QWidget* widget, QPoint pos) {
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, pos));
    QCoreApplication::processEvents();
}

// Clicks the tool bar button of an action.
void clickToolButton(HDRMainWindow& w, QAction* action) {
    QWidget* button = w.m_pToolBar->widgetForAction(action);
    ASSERT_TRUE(button && button->isVisible());
    click(button, button->rect().center());
}

} // namespace

TEST_F(WorkflowTest, InfoDocksAreBuiltHiddenAndTheStageDocksTakeTheFirstProjectSlotsInOrder) {
    HDRMainWindow& w = build();
    w.show();
    const InfoDocks docks = infoDocks(w);
    ASSERT_TRUE(docks.exposure && docks.exif && docks.histogram);
    for (QDockWidget* dock : {static_cast<QDockWidget*>(docks.exposure), static_cast<QDockWidget*>(docks.exif),
                              static_cast<QDockWidget*>(docks.histogram)})
        EXPECT_FALSE(dock->isVisible()) << dock->objectName().toStdString();
    // A project is saved and loaded in slot order: exposure, HDR operator, presets, post-processing.
    EXPECT_EQ(IProject::participant(0), static_cast<IProject*>(docks.exposure));
    EXPECT_EQ(IProject::participant(1), dynamic_cast<IProject*>(w.m_pHDROperatorDock));
    EXPECT_EQ(IProject::participant(2), dynamic_cast<IProject*>(w.m_pPresetsDockWidget));
    EXPECT_EQ(IProject::participant(3), dynamic_cast<IProject*>(w.m_pPostProcessingDockWidget));
    EXPECT_NE(IProject::participant(2), nullptr);
    EXPECT_NE(IProject::participant(3), nullptr);
}

TEST_F(WorkflowTest, ExifAndHistogramActionsShowTheirDocksWithThePicture) {
    HDRMainWindow& w = buildWithDocks(false);
    selectAverageOperator(w);
    w.loadImage(jpeg("picture.jpg", 320, 240));
    ASSERT_TRUE(w.m_pExposureSeries);
    const InfoDocks docks = infoDocks(w);
    EXPECT_EQ(docks.exposure->row()->exposure(), w.m_pExposureSeries->m_exposures.first());
    EXPECT_TRUE(docks.exposure->row()->isVisibleTo(docks.exposure));

    clickToolButton(w, w.showExifAct);
    EXPECT_TRUE(docks.exif->isVisible());
    EXPECT_TRUE(docks.exif->windowTitle().endsWith(": picture.jpg")) << docks.exif->windowTitle().toStdString();

    // In the exposure stage the histogram follows the series.
    w.setWorkflowStage(1);
    clickToolButton(w, w.showHistogramAct);
    ASSERT_TRUE(docks.histogram->isVisible());
    const QImage plain = docks.histogram->m_pPicture->pixmap().toImage();
    ASSERT_EQ(plain.size(), QSize(270, 160));
    click(docks.histogram->m_pCumulative, QPoint(6, docks.histogram->m_pCumulative->height() / 2));
    ASSERT_TRUE(docks.histogram->m_pCumulative->isChecked());
    const QImage cumulative = docks.histogram->m_pPicture->pixmap().toImage();
    EXPECT_EQ(cumulative.size(), QSize(270, 160));
    EXPECT_NE(cumulative, plain);

    docks.histogram->close();
    EXPECT_FALSE(docks.histogram->isVisible());
    EXPECT_FALSE(w.showHistogramAct->isChecked());
    EXPECT_FALSE(w.showHistogramMenuAct->isChecked());
}

TEST_F(WorkflowTest, NewProjectFoldsTheExifSectionsBackAndEmptiesTheExposureRow) {
    HDRMainWindow& w = buildWithDocks(false);
    selectAverageOperator(w);
    w.loadImage(jpeg("picture.jpg", 320, 240));
    const InfoDocks docks = infoDocks(w);
    docks.exif->section(0)->setExpanded(false);
    docks.exif->section(4)->setExpanded(true);
    ASSERT_TRUE(docks.exposure->row()->exposure());

    ASSERT_TRUE(w.newProject());
    EXPECT_TRUE(docks.exif->section(0)->isExpanded());
    EXPECT_FALSE(docks.exif->section(4)->isExpanded());
    EXPECT_EQ(docks.exposure->row()->exposure(), nullptr);
    EXPECT_TRUE(docks.exposure->row()->isHidden());
    EXPECT_EQ(docks.exposure->title(), QStringLiteral("Belichtungsreihe"));
}

TEST_F(WorkflowTest, ExposurePresetStaysUntilTheWeightMovesAndTravelsWithTheProject) {
    HDRMainWindow& w = buildWithDocks(false);
    selectAverageOperator(w);
    w.loadImage(jpeg("picture.jpg", 320, 240));
    ASSERT_TRUE(w.m_pExposureSeries);
    w.setWorkflowStage(1);
    const InfoDocks docks = infoDocks(w);
    ASSERT_TRUE(docks.exposure->isVisible());
    EXPECT_TRUE(oktest::keepGrab(docks.exposure->grab(), "exposure_dock.png"));
    CExposure* picture = w.m_pExposureSeries->m_exposures.first();

    // A preset: the window takes the weight the preset gave and keeps the entry.
    docks.exposure->presetCombo()->setCurrentIndex(2);
    EXPECT_EQ(docks.exposure->presetCombo()->currentIndex(), 2);
    EXPECT_NE(picture->m_fGlobalWeight, -1.0f);
    EXPECT_FLOAT_EQ(picture->m_fGlobalWeight, docks.exposure->row()->m_pWeightSlider->relativeValue());

    // The user's weight makes the entry "custom".
    auto* spin = docks.exposure->row()->m_pWeightSlider->findChild<QSpinBox*>();
    ASSERT_TRUE(spin && spin->isVisible());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    spin->selectAll();
    for (char c : {'3', '0'})
        QTest::keyClick(spin->window()->windowHandle(), c);
    QTest::keyClick(spin->window()->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(docks.exposure->row()->m_pWeightSlider->value(), 30);
    EXPECT_EQ(docks.exposure->presetCombo()->currentIndex(), 0);

    // A saved entry comes back with its project.
    docks.exposure->ResetPresetToIndex(3);
    const QString project = file("weights.orvaneProject");
    w.projectStore()->m_sProjectFile = project;
    ASSERT_TRUE(w.projectStore()->saveProjectFile());
    ASSERT_TRUE(w.newProject());
    EXPECT_EQ(docks.exposure->presetCombo()->currentIndex(), 1);
    w.projectStore()->openProject(project);
    EXPECT_EQ(docks.exposure->presetCombo()->currentIndex(), 3);
}
