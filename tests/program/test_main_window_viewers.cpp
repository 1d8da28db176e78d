// The main window's viewer windows: the panorama viewer and the sequence player built as named children in
// construction order, run from their actions on the window's picture and series, and reset by a new project.
#include "workflow_support.h"

#include "gui/viewers/panorama_view.h"
#include "gui/viewers/sequence_player.h"

namespace oktest {
namespace {

// Gives the position of the first direct child with this object name. Qt appends a child to its
// parent's list when it gets that parent, so while no widget is raised or lowered, a smaller index
// means the child was built earlier. The order test below relies on this.
int childIndex(const QObject& parent, const char* name) {
    const QObjectList children = parent.children();
    for (int i = 0; i < children.size(); ++i)
        if (children[i]->objectName() == QLatin1String(name))
            return i;
    // -1 lies below every real index, so a missing window on the right of an EXPECT_LT fails the
    // comparison: 5 < -1 is false.
    return -1;
}

TEST_F(MainWindowTest, ViewerWindowsAreNamedChildrenInConstructionOrder) {
    HDRMainWindow& w = build();
    auto* panorama = w.findChild<HDRPanoramaView*>("panorama_window", Qt::FindDirectChildrenOnly);
    auto* player = w.findChild<CSequencePlayer*>("sequence_player_window", Qt::FindDirectChildrenOnly);
    ASSERT_NE(panorama, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(panorama->isVisible());
    EXPECT_FALSE(player->isVisible());
    EXPECT_LT(childIndex(w, "styleseelect_window"), childIndex(w, "panorama_window"));
    EXPECT_LT(childIndex(w, "panorama_window"), childIndex(w, "geometry_painter_window"));
    EXPECT_LT(childIndex(w, "stencil_painter_window"), childIndex(w, "sequence_player_window"));
    EXPECT_LT(childIndex(w, "sequence_player_window"), childIndex(w, "timeline_window"));
    // Both sizes are checked while the windows are still hidden, so they must be set without a
    // first show.
    EXPECT_EQ(QSize(panorama->m_iViewWidth, panorama->m_iViewHeight), QSize(1536, 768));
    EXPECT_EQ(player->imageLabel()->size(), QSize(960, 540));
}

TEST_F(WorkflowTest, PanoramaActionCountsAndTurnsTheViewOfTheResult) {
    HDRMainWindow& w = loadedWindow();
    auto stack = presetFromFile(file("preset.ini"), {sharpenOperator()});
    TileDouble tile;
    // Runs the preset on the loaded picture so that the window holds a result buffer, which the
    // viewer is then opened on.
    w.updatePostProcessing(stack.get(), &tile);
    int width = 0, height = 0;
    ASSERT_NE(w.currentResultBuffer(width, height), nullptr);
    auto* panorama = w.findChild<HDRPanoramaView*>("panorama_window", Qt::FindDirectChildrenOnly);
    ASSERT_NE(panorama, nullptr);
    QAction* act = action("panoramaViewAct");
    ASSERT_TRUE(act->isEnabled());
    // The counter may already hold earlier openings, so the test compares against this value plus
    // one.
    const int opened = counter("m_iPanoramaViewerOpened");
    bool rendered = false;
    float yawSpeed = 0.0f;
    // Queued before the trigger, because the trigger returns only after the viewer has closed. The
    // timer fires inside the viewer's event loop, and the captured locals outlive it.
    QTimer::singleShot(0, panorama, [&] {
        if (!QTest::qWaitForWindowExposed(panorama)) {
            ADD_FAILURE() << "the panorama viewer was not shown";
            return;
        }
        rendered = panorama->m_iRenderCount > 0 && !panorama->label()->pixmap().isNull();
        // A fixed zoom and a stopped timer keep the drag repeatable: no tick comes between the
        // mouse events and the reading of yawSpeed.
        panorama->m_camera.zoom = 1.0f;
        panorama->timer()->stop();
        QWindow* window = panorama->windowHandle();
        // Mouse events go to the viewer's native window, so the point is mapped from the area to
        // the viewer. The drag runs from x 800 to x 500 in the area, and this move to the left
        // must give a positive speed of 0.02.
        const QPoint at = panorama->area()->mapTo(panorama, QPoint(800, 400));
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at - QPoint(300, 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at - QPoint(300, 0));
        yawSpeed = panorama->m_camera.yawSpeed;
        QTest::mouseClick(window, Qt::LeftButton, {},
                          panorama->exitButton()->mapTo(panorama, panorama->exitButton()->rect().center()));
    });
    act->trigger();
    EXPECT_TRUE(rendered);
    EXPECT_FLOAT_EQ(yawSpeed, 0.02f);
    EXPECT_FALSE(panorama->isVisible());
    // The timer exists only while the viewer runs, so the lambda can stop it but nothing may use
    // it after the close.
    EXPECT_EQ(panorama->timer(), nullptr);
    EXPECT_EQ(counter("m_iPanoramaViewerOpened"), opened + 1);
}

TEST_F(WorkflowTest, SequencePlayerPlaysTheWindowsSeriesAndOnlyRewritesTheStatistics) {
    HDRMainWindow& w = buildWithDocks(false);
    auto* player = w.findChild<CSequencePlayer*>("sequence_player_window", Qt::FindDirectChildrenOnly);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(action("sequencePlayerAct")->isEnabled());
    w.replaceSeries(nullptr);
    auto* series = new CExposureSeries();
    for (const char* name : {"a.jpg", "b.jpg"}) {
        CExposureBatch* picture = browserPicture(jpeg(name, 800, 600));
        ASSERT_TRUE(picture);
        series->AddBatchExposure(picture);
    }
    w.replaceSeries(series);
    ASSERT_EQ(CExposureSeries::current(), series);
    bool shown = false;
    QTimer::singleShot(0, player, [&] {
        if (!QTest::qWaitForWindowExposed(player)) {
            ADD_FAILURE() << "the sequence player was not shown";
            return;
        }
        shown = !player->imageLabel()->pixmap().isNull() && !player->timelineLabel()->pixmap().isNull();
        QTest::mouseClick(player->windowHandle(), Qt::LeftButton, {},
                          player->closeButton()->mapTo(player, player->closeButton()->rect().center()));
    });
    // Its key names no counter: every counter stays, and the statistics file is written again.
    const QString statistics = w.m_sSettingsFolder + "statistic.ini";
    // With the old file gone, finding it after the run proves that it was written again.
    ASSERT_TRUE(QFile::remove(statistics));
    QMap<QString, int> before;
    for (int i = 0; i < HDRStatistic::kCounterCount; ++i)
        before.insert(HDRStatistic::counterName(i), counter(HDRStatistic::counterName(i)));
    // Blocks until the queued click closes the player, so the checks below see the finished run.
    w.sequencePlayer();
    EXPECT_TRUE(QFileInfo(statistics).isFile());
    for (int i = 0; i < HDRStatistic::kCounterCount; ++i)
        EXPECT_EQ(counter(HDRStatistic::counterName(i)), before.value(HDRStatistic::counterName(i)))
            << HDRStatistic::counterName(i);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(player->isVisible());
    EXPECT_EQ(player->m_iStepCount, 256);
}

TEST_F(WorkflowTest, NewProjectResetsTheViewerWindows) {
    HDRMainWindow& w = loadedWindow();
    auto* panorama = w.findChild<HDRPanoramaView*>("panorama_window", Qt::FindDirectChildrenOnly);
    auto* player = w.findChild<CSequencePlayer*>("sequence_player_window", Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(panorama && player);
    // Each value set here differs from the one expected after the reset, for example yaw 2.5
    // against -1.57, so a field that newProject leaves alone fails its check. Neither viewer is
    // opened in this test.
    panorama->m_camera.yaw = 2.5f;
    panorama->m_camera.zoom = 4.0f;
    panorama->m_camera.redraw = false;
    player->m_iMode = 2;
    player->m_fPosition = 0.6f;
    player->m_bBlend = false;
    ASSERT_TRUE(w.newProject());
    EXPECT_EQ(panorama->m_camera.yaw, -1.57f);
    EXPECT_EQ(panorama->m_camera.zoom, 1.3f);
    EXPECT_TRUE(panorama->m_camera.redraw);
    EXPECT_EQ(player->m_iMode, 0);
    EXPECT_EQ(player->m_fPosition, 0.0f);
    EXPECT_TRUE(player->m_bBlend);
}

} // namespace
} // namespace oktest
