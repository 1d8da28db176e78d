// The main window's exposure, Exif and histogram docks: built hidden under their names, shown by their
// actions with a picture, closed by the user, reset by a new project, and the exposure dock's weight preset
// in the window and in project files; the floating docks' places and, under a window manager, their staying
// above the window.
#include "program_support.h"
#include "workflow_support.h"

#include "app/project/CProjectStore.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/tools/crop_window.h"
#include "gui/viewers/hdr_exif_dock.h"
#include "gui/viewers/hdr_exposure_dock.h"
#include "gui/viewers/hdr_histogram_dock.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/viewers/preview_area.h"
#include "gui/widgets/hdr_collapsible.h"
#include "model/project/IProject.h"
#include "support/grab_dir.h"
#include "support/wm_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

#include <map>
#include <optional>
#include <string>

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

// Puts the window at the top left in its last stage and switches the histogram and the Exif dock on.
InfoDocks switchInfoDocksOn(HDRMainWindow& w) {
    w.move(0, 0);
    w.setWorkflowStage(3);
    QCoreApplication::processEvents();
    InfoDocks docks = infoDocks(w);
    clickToolButton(w, w.showHistogramAct);
    clickToolButton(w, w.showExifAct);
    return docks;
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

namespace {

// The rectangle of a widget on the screen.
QRect onScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// Where a shown floating dock may lie: inside the window's frame, below its menu bar, clear of every control
// of the window (tool bars, docked docks) when the picture area has room for it.
void expectPlacedClearOfControls(HDRMainWindow& w, QDockWidget* dock, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(dock->isVisible());
    ASSERT_TRUE(dock->isFloating());
    const QRect frame = dock->frameGeometry();
    EXPECT_TRUE(w.frameGeometry().contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                                   << frame.height();
    EXPECT_GE(frame.top(), onScreen(w.menuBar()).bottom() + 1);
    std::vector<QWidget*> controls = {w.m_pToolBar, w.m_pToolBarImage};
    for (QDockWidget* docked : w.findChildren<QDockWidget*>())
        if (docked->isVisible() && !docked->isFloating())
            controls.push_back(docked);
    for (QWidget* control : controls) {
        if (control && control->isVisible()) {
            EXPECT_FALSE(frame.intersects(onScreen(control))) << control->objectName().toStdString();
        }
    }
}

} // namespace

// Show the histogram and the Exif data, quit, start again: the docks come back shown with their switches
// pressed, on the window's frame clear of its controls; one click of a switch hides its dock, the next shows it.
TEST_F(WorkflowTest, FloatingInfoDocksComeBackAsTheyWereAfterARestart) {
    HDRMainWindow* w = &loadedWindow(320, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    InfoDocks docks = switchInfoDocksOn(*w);
    QCoreApplication::processEvents();
    ASSERT_TRUE(docks.histogram->isVisible());
    ASSERT_TRUE(docks.exif->isVisible());
    expectPlacedClearOfControls(*w, docks.histogram, "histogram, first shown");
    expectPlacedClearOfControls(*w, docks.exif, "Exif, first shown");
    EXPECT_FALSE(docks.histogram->frameGeometry().intersects(docks.exif->frameGeometry()));
    EXPECT_TRUE(oktest::keepGrab(w->grab(), "docks_first_run.png"));
    // The user moves both docks to free places of the picture; they come back there. (The places lie on the
    // test's screen: a restored floating dock is kept on its screen.)
    const QRect picture = onScreen(w->m_pPreview->scrollArea());
    const QRect screen = w->screen()->geometry();
    docks.histogram->move(picture.topLeft() + QPoint(20, 20));
    docks.exif->move(docks.histogram->frameGeometry().bottomLeft() + QPoint(0, 20));
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen.contains(docks.histogram->frameGeometry()) && screen.contains(docks.exif->frameGeometry()))
        << "the picture area is off the test's screen";
    ASSERT_FALSE(docks.histogram->frameGeometry().intersects(docks.exif->frameGeometry()));
    const QPoint histogramAt = docks.histogram->frameGeometry().topLeft();
    const QPoint exifAt = docks.exif->frameGeometry().topLeft();
    const QPoint windowAt = w->frameGeometry().topLeft();

    // Quit (the layout is written) and start again.
    ASSERT_TRUE(w->close());
    window.reset();
    // The stage-dock doubles went with the window; the new window gets new ones.
    presets.dock = new oktest::StageDockDouble(QStringLiteral("Presets"));
    exposure.dock = new oktest::StageDockDouble(QStringLiteral("Belichtungsreihe"));
    w = &loadedWindow(320, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->setWorkflowStage(3);
    QCoreApplication::processEvents();
    docks = infoDocks(*w);
    // The window opens where it was, not lower by a frame height.
    EXPECT_EQ(w->frameGeometry().topLeft(), windowAt);
    EXPECT_TRUE(w->showHistogramAct->isChecked());
    EXPECT_TRUE(w->showHistogramMenuAct->isChecked());
    EXPECT_TRUE(w->showExifAct->isChecked());
    ASSERT_TRUE(docks.histogram->isVisible());
    ASSERT_TRUE(docks.exif->isVisible());
    expectPlacedClearOfControls(*w, docks.histogram, "histogram, restored");
    expectPlacedClearOfControls(*w, docks.exif, "Exif, restored");
    EXPECT_EQ(docks.histogram->frameGeometry().topLeft(), histogramAt);
    EXPECT_EQ(docks.exif->frameGeometry().topLeft(), exifAt);
    EXPECT_TRUE(oktest::keepGrab(w->grab(), "docks_restored.png"));

    // Each switch matches its dock: the first click hides, the second shows again at the same place.
    for (auto [action, dock] : {std::pair<QAction*, QDockWidget*>{w->showHistogramAct, docks.histogram},
                                std::pair<QAction*, QDockWidget*>{w->showExifAct, docks.exif}}) {
        SCOPED_TRACE(dock->objectName().toStdString());
        const QPoint at = dock->frameGeometry().topLeft();
        clickToolButton(*w, action);
        EXPECT_FALSE(action->isChecked());
        EXPECT_FALSE(dock->isVisible());
        clickToolButton(*w, action);
        EXPECT_TRUE(action->isChecked());
        EXPECT_TRUE(dock->isVisible());
        EXPECT_EQ(dock->frameGeometry().topLeft(), at);
    }
}

// With a picture named on the command line the docks come back before the window, which is still laying
// itself out when it appears: the places they were left at are kept all the same.
TEST_F(WorkflowTest, FloatingDocksKeepTheirPlacesWithAPictureOnTheCommandLine) {
    HDRMainWindow* w = &loadedWindow(320, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    InfoDocks docks = switchInfoDocksOn(*w);
    // Both at the right of the picture area, one above the other, clear of the window's controls. (The part
    // of the picture on the test's screen: a restored floating dock is kept on its screen.)
    const QRect picture = onScreen(w->m_pPreview->scrollArea()).intersected(w->screen()->availableGeometry());
    docks.exif->move(picture.right() - docks.exif->frameGeometry().width() - 10, picture.top() + 30);
    docks.histogram->move(docks.exif->frameGeometry().left(), docks.exif->frameGeometry().bottom() + 20);
    QCoreApplication::processEvents();
    expectPlacedClearOfControls(*w, docks.histogram, "histogram, left");
    expectPlacedClearOfControls(*w, docks.exif, "Exif, left");
    const QPoint histogramAt = docks.histogram->frameGeometry().topLeft();
    const QPoint exifAt = docks.exif->frameGeometry().topLeft();
    ASSERT_TRUE(w->screen()->availableGeometry().contains(docks.histogram->frameGeometry()));
    ASSERT_TRUE(w->close());
    window.reset();
    presets.dock = new oktest::StageDockDouble(QStringLiteral("Presets"));
    exposure.dock = new oktest::StageDockDouble(QStringLiteral("Belichtungsreihe"));

    // The next start, as the program makes it: the picture opens while the window is built, the window
    // appears later.
    window = std::make_unique<HDRMainWindow>(file("picture.jpg"));
    w = window.get();
    docks = infoDocks(*w);
    ASSERT_TRUE(w->m_pExposureSeries);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Once the window is on the screen the docks are put up again as its tool windows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QDockWidget* dock : {static_cast<QDockWidget*>(docks.histogram), static_cast<QDockWidget*>(docks.exif)})
            if (!dock->isVisible() || !dock->windowHandle() || dock->windowHandle()->transientParent() != w->windowHandle())
                return false;
        return true;
    }));
    EXPECT_EQ(docks.exif->frameGeometry().topLeft(), exifAt);
    EXPECT_EQ(docks.histogram->frameGeometry().topLeft(), histogramAt);
}

// A dock that would open off the window (a layout written on a larger screen, or a position of none) opens
// on the window's frame instead, clear of its menu bar and controls.
TEST_F(WorkflowTest, AFloatingDockOutsideTheWindowOpensOnItsFrame) {
    HDRMainWindow& w = loadedWindow(320, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.setWorkflowStage(3);
    const InfoDocks docks = infoDocks(w);
    for (const QPoint& at : {QPoint(0, 0), QPoint(5000, 3000), w.frameGeometry().topLeft()}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        if (docks.histogram->isVisible())
            clickToolButton(w, w.showHistogramAct);
        ASSERT_FALSE(docks.histogram->isVisible());
        docks.histogram->move(at);
        clickToolButton(w, w.showHistogramAct);
        QCoreApplication::processEvents();
        expectPlacedClearOfControls(w, docks.histogram, "histogram");
    }
}

namespace {

// True when each dock lies above the window in the window manager's stack.
::testing::AssertionResult docksAboveTheWindow(const oktest::XDisplay& x, QWidget* window,
                                               std::initializer_list<QDockWidget*> docks) {
    const std::vector<xcb_window_t> order = x.stackingOrder();
    const int windowAt = oktest::stackPosition(order, xcb_window_t(window->winId()));
    if (windowAt < 0)
        return ::testing::AssertionFailure() << "the window manager does not list the window";
    for (QDockWidget* dock : docks) {
        const int dockAt = oktest::stackPosition(order, xcb_window_t(dock->winId()));
        if (dockAt < windowAt)
            return ::testing::AssertionFailure()
                   << dock->objectName().toStdString() << " at " << dockAt << " in the stack, the window at " << windowAt;
    }
    return ::testing::AssertionSuccess();
}

// The whole screen as the window manager shows it, kept when OK_GRAB_DIR is set.
bool keepScreen(const QString& name) {
    return oktest::keepGrab(QGuiApplication::primaryScreen()->grabWindow(0), name);
}

// The place of a widget's point on the screen as the X server has it: the window manager, not the program,
// has the last word on where a window lies.
QPoint onServer(const oktest::XDisplay& x, QWidget* widget, QPoint pos) {
    QWidget* top = widget->window();
    const std::optional<QPoint> corner = x.rootPosition(xcb_window_t(top->winId()));
    return corner ? *corner + widget->mapTo(top, pos) : widget->mapToGlobal(pos);
}

std::string text(QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }

// True when `upper` lies above `lower` in the window manager's stack.
bool stackedAbove(const oktest::XDisplay& x, QWidget* upper, QWidget* lower) {
    const std::vector<xcb_window_t> order = x.stackingOrder();
    return oktest::stackPosition(order, xcb_window_t(upper->winId())) >
           oktest::stackPosition(order, xcb_window_t(lower->winId()));
}

} // namespace

// Under a window manager the floating docks stay above the main window whatever the user clicks: into the
// picture, "Abbrechen" of the crop window, a colour filter. They come back with the layout at a start with a
// picture on the command line, as the program makes it: the picture opens while the window is built, so the
// docks are up before the window is.
TEST_F(WorkflowTest, FloatingDocksStayAboveTheWindowUnderAWindowManager) {
    if (!oktest::insideWindowManagerSession()) {
        oktest::runInWindowManagerSession();
        return;
    }
    oktest::XDisplay x;
    ASSERT_TRUE(x.isOpen());
    // Both docks shown when the user quits.
    HDRMainWindow* w = &loadedWindow(320, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->setWorkflowStage(3);
    clickToolButton(*w, w->showHistogramAct);
    clickToolButton(*w, w->showExifAct);
    std::map<QString, QPoint> shownAt;
    {
        const InfoDocks shown = infoDocks(*w);
        for (QDockWidget* dock : {static_cast<QDockWidget*>(shown.histogram), static_cast<QDockWidget*>(shown.exif)}) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
            const std::optional<QPoint> at = x.rootPosition(xcb_window_t(dock->winId()));
            ASSERT_TRUE(at);
            shownAt[dock->objectName()] = *at;
        }
    }
    ASSERT_TRUE(w->close());
    window.reset();
    presets.dock = new oktest::StageDockDouble(QStringLiteral("Presets"));
    exposure.dock = new oktest::StageDockDouble(QStringLiteral("Belichtungsreihe"));

    // The next start with the picture on the command line: the docks are on the screen before the window.
    window = std::make_unique<HDRMainWindow>(file("picture.jpg"));
    w = window.get();
    const InfoDocks docks = infoDocks(*w);
    ASSERT_TRUE(w->m_pExposureSeries);
    ASSERT_TRUE(docks.histogram->isVisible() && docks.exif->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(docks.histogram) && QTest::qWaitForWindowExposed(docks.exif));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return x.transientFor(xcb_window_t(docks.histogram->winId())) == xcb_window_t(w->winId()) &&
               x.transientFor(xcb_window_t(docks.exif->winId())) == xcb_window_t(w->winId()) &&
               docks.histogram->isVisible() && docks.exif->isVisible();
    })) << "the docks are no tool windows of the main window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(docks.histogram) && QTest::qWaitForWindowExposed(docks.exif));
    // Each dock comes back where it was shown at the end, and is where the program has it, the place it saves.
    for (QDockWidget* dock : {static_cast<QDockWidget*>(docks.histogram), static_cast<QDockWidget*>(docks.exif)}) {
        SCOPED_TRACE(dock->objectName().toStdString());
        const std::optional<QPoint> at = x.rootPosition(xcb_window_t(dock->winId()));
        ASSERT_TRUE(at);
        EXPECT_EQ(text(*at), text(shownAt[dock->objectName()]));
        EXPECT_EQ(text(*at), text(dock->geometry().topLeft()));
    }
    auto* postProcessing = qobject_cast<HDRPostProcessingDockWidget*>(w->m_pPostProcessingDockWidget);
    ASSERT_TRUE(postProcessing);
    if (!postProcessing->m_pColorFilterRedButton->isVisible())
        w->setWorkflowStage(3);
    ASSERT_TRUE(postProcessing->m_pColorFilterRedButton->isVisible());

    // A window of another program lies over the main window; each click raises the main window again, and the
    // docks come up with it.
    QWidget other;
    other.setGeometry(0, 0, 300, 200);
    auto comesOver = [&] {
        other.show();
        other.raise();
        other.activateWindow();
        return QTest::qWaitForWindowExposed(&other) && QTest::qWaitFor([&] { return stackedAbove(x, &other, w); });
    };
    // A click into the picture, clear of both docks.
    ASSERT_TRUE(comesOver());
    const QWidget* picture = w->m_pPreview->scrollArea();
    const QPoint inPicture = onServer(x, const_cast<QWidget*>(picture), QPoint(30, picture->height() / 2));
    for (QDockWidget* dock : {static_cast<QDockWidget*>(docks.histogram), static_cast<QDockWidget*>(docks.exif)})
        ASSERT_FALSE(QRect(onServer(x, dock, QPoint(0, 0)), dock->frameGeometry().size()).contains(inPicture));
    ASSERT_TRUE(x.click(inPicture)) << "the X server has no XTEST extension";
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(x, w, &other); }));
    EXPECT_TRUE(docksAboveTheWindow(x, w, {docks.histogram, docks.exif})) << "after a click into the picture";
    EXPECT_TRUE(keepScreen("wm_docks_after_click.png"));

    // Ctrl+E (the action's shortcut) opens the crop window; "Abbrechen" closes it and the main window is active
    // again.
    auto* crop = w->findChild<CCropWindow*>("crop_window", Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(crop);
    ASSERT_TRUE(w->saveResultImageAct->isEnabled());
    QTimer::singleShot(0, crop, [&x, crop] {
        if (!QTest::qWaitForWindowExposed(crop) ||
            !x.click(onServer(x, crop->cancelButton(), crop->cancelButton()->rect().center())))
            ADD_FAILURE() << "the crop window was not shown";
    });
    w->saveResultImageAct->trigger();
    EXPECT_FALSE(crop->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return oktest::stackPosition(x.stackingOrder(), xcb_window_t(crop->winId())) < 0 &&
               QApplication::activeWindow() == w;
    }));
    EXPECT_TRUE(docksAboveTheWindow(x, w, {docks.histogram, docks.exif})) << "after the crop window";
    EXPECT_TRUE(keepScreen("wm_docks_after_crop.png"));

    // A click on a colour filter.
    ASSERT_TRUE(comesOver());
    QPushButton* red = postProcessing->m_pColorFilterRedButton;
    ASSERT_TRUE(x.click(onServer(x, red, red->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stackedAbove(x, w, &other); }));
    EXPECT_TRUE(docksAboveTheWindow(x, w, {docks.histogram, docks.exif})) << "after a colour filter";
    EXPECT_TRUE(keepScreen("wm_docks_after_colour_filter.png"));
}
