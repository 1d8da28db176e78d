// The main window's compare dock and spot-repair window: both are built as the window's children, the compare
// action shows the dock and closing the dock unchecks the action, a new project resets both, and the
// post-processing dock's stencil button opens the spot-repair window.
#include "program_support.h"
#include "workflow_support.h"

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/tools/compare_dock.h"
#include "gui/tools/stencil_painter.h"
#include "gui/widgets/gui_opacity.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using oktest::MainWindowTest;
using oktest::WorkflowTest;

TEST_F(MainWindowTest, CompareActionShowsTheDockAndClosingUnchecksIt) {
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    testing::internal::GetCapturedStdout();
    auto* dock = w.findChild<CCompareDockWidget*>("compare_window");
    auto* painter = w.findChild<CStencilPainter*>("stencil_painter_window");
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(painter, nullptr);
    EXPECT_TRUE(dock->isHidden());

    QAction* compare = action("compareWindowAct");
    ASSERT_TRUE(compare->isEnabled());
    compare->trigger();
    EXPECT_TRUE(compare->isChecked());
    EXPECT_FALSE(dock->isHidden());
    dock->close();
    EXPECT_FALSE(compare->isChecked()) << "closing the dock unchecks its action";
}

// With a picture loaded, a new project puts both tools back to their start: the spot-repair window loses its
// spots and its toggles, the compare dock its line, orientation, side and zones.
TEST_F(WorkflowTest, ANewProjectResetsTheSpotRepairWindowAndTheCompareDock) {
    HDRMainWindow& w = loadedWindow(320, 240);
    auto* dock = w.findChild<CCompareDockWidget*>("compare_window");
    auto* painter = w.findChild<CStencilPainter*>("stencil_painter_window");
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(painter, nullptr);

    for (int i = 0; i < 2; ++i) {
        SStencilSpotValues v;
        v.automatic = false;
        v.radius = 0.04f;
        v.targetX = 0.3 + 0.4 * i;
        painter->view()->spot(i)->assign(v, true);
    }
    painter->OnEnableStencils(false);
    painter->OnEnableVariation(true);
    painter->OnShowSources(true);
    dock->OnOrientationChanged(2);
    dock->OnFlipSide(true);
    dock->OnLuminanceEnable(true);
    dock->compareLabel()->line().split.setValue(0.2f);
    dock->luminanceLabel()->marker(0).value.setValue(0.3f);
    dock->luminanceLabel()->marker(1).value.setValue(0.6f);
    ASSERT_EQ(painter->view()->spotCount(), 2);

    ASSERT_TRUE(w.newProject());
    EXPECT_EQ(painter->view()->spotCount(), 0);
    EXPECT_TRUE(painter->areSpotsOn());
    EXPECT_FALSE(painter->isVariationOn());
    EXPECT_FALSE(painter->showSources());
    EXPECT_FLOAT_EQ(painter->variationIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(painter->templateSpot().radius, 0.025f);
    StencilSpotList list{};
    EXPECT_FALSE(painter->repairSpots(list) && list.count > 0) << "no spot reaches the next result";

    EXPECT_EQ(dock->compareLabel()->line().orientation, 1);
    EXPECT_FLOAT_EQ(dock->compareLabel()->line().split.value(), 0.5f);
    EXPECT_FALSE(dock->isSwapped());
    EXPECT_EQ(dock->zoneMode(), 0);
    EXPECT_FLOAT_EQ(dock->luminanceLabel()->threshold(0).value(), 0.0f);
    EXPECT_FLOAT_EQ(dock->luminanceLabel()->threshold(1).value(), 1.0f);
}

// The stencil button of the post-processing dock (its group shown for the run) opens the real spot-repair
// window on the picture the window shows; a spot placed there with New and a click stays after "Beenden".
// With OK_GRAB_DIR set, the window and the compare dock are grabbed in the dark style for a look.
TEST_F(WorkflowTest, TheStencilButtonOpensTheSpotRepairWindowOnTheShownPicture) {
    HDRMainWindow& w = loadedWindow(640, 427);
    w.resize(1600, 1000);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    const QByteArray folder = qgetenv("OK_GRAB_DIR");
    if (!folder.isEmpty())
        w.m_pStyleSheet4Act->trigger();
    auto* dock = w.findChild<HDRPostProcessingDockWidget*>();
    auto* painter = w.findChild<CStencilPainter*>("stencil_painter_window");
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(painter, nullptr);
    dock->show();
    dock->m_pStencilGroup->show();
    QPushButton* open = dock->m_pStencilOpenButton;
    // A post-processed result on show, as after a click on a preset.
    auto stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
    oktest::TileDouble tile;
    w.updatePostProcessing(stack.get(), &tile);
    QTest::qWait(50);
    ASSERT_TRUE(open->isVisible());
    int shownWidth = 0, shownHeight = 0;
    ASSERT_NE(w.currentDisplayBuffer(shownWidth, shownHeight), nullptr);

    QPushButton* newSpot = nullptr;
    QPushButton* finish = nullptr;
    for (QPushButton* b : painter->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Beenden"))
            finish = b;
        // New is the first checkable button of the spot group.
        if (!newSpot && b->isCheckable() && dynamic_cast<_gui::COpacityPushButton*>(b))
            newSpot = b;
    }
    ASSERT_NE(finish, nullptr);
    ASSERT_NE(newSpot, nullptr);
    bool ran = false;
    // The dialog's own loop runs the check once the window is shown.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, painter, [&] {
        if (!painter->isVisible())
            return;
        poll.stop();
        ran = true;
        if (!QTest::qWaitForWindowExposed(painter)) {
            ADD_FAILURE() << "the spot-repair window was not shown";
            painter->reject();
            return;
        }
        int width = 0, height = 0;
        EXPECT_NE(painter->stencilImage(width, height), nullptr);
        EXPECT_EQ(QSize(width, height), QSize(shownWidth, shownHeight));
        QWindow* handle = painter->windowHandle();
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, newSpot->mapTo(painter, newSpot->rect().center()));
        CStencilLabel* view = painter->view();
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, view->mapTo(painter, view->rect().center()));
        EXPECT_EQ(view->spotCount(), 1) << "New and a click place a spot";
        if (!folder.isEmpty()) {
            EXPECT_TRUE(painter->grab().save(QString::fromLocal8Bit(folder) + "/spot_repair_window.png"));
        }
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, finish->mapTo(painter, finish->rect().center()));
    });
    poll.start();
    QTest::mouseClick(open->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      open->mapTo(open->window(), open->rect().center()));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(painter->isVisible());
    EXPECT_EQ(painter->view()->spotCount(), 1);

    if (!folder.isEmpty()) {
        w.findChild<QAction*>("compareWindowAct")->trigger();
        auto* compare = w.findChild<CCompareDockWidget*>("compare_window");
        ASSERT_NE(compare, nullptr);
        QTest::qWait(100);
        compare->updateIfVisible();
        EXPECT_TRUE(compare->grab().save(QString::fromLocal8Bit(folder) + "/compare_dock.png"));
    }
}
