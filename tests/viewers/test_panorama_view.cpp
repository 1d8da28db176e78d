// The panorama viewer: its view size from the screen, the camera moved by the wheel and by drags through the
// window, the frame step, the mouse options in "panorama.ini" and the timer of each show.
#include "viewers_support.h"

#include "gui/viewers/panorama_view.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"

#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <cmath>

namespace {

using namespace oktest;

// The clock of the frame step: each reading moves it on by `g_step` nanoseconds.
double g_clock = 0.0;
double g_step = 0.0;
// Returns the time before moving on, so two readings in a row differ by exactly one step; with a
// step of 0 every measured duration is 0. It works on globals because it is installed as a plain
// function pointer, which can carry no state.
double fakeNow() {
    const double t = g_clock;
    g_clock += g_step;
    return t;
}

// A picture source with fixed content: 512 x 256 pixels of three 16-bit values, computed from the
// index and so the same in every run. The size reported by currentResultBuffer must match the
// vector, since the reader gets only a bare pointer. The vector keeps ownership; the cast is
// needed because a const method hands out a writable pointer.
class Equirectangular : public IToolImageSource {
public:
    Equirectangular() : pixels(size_t(512) * 256 * 3) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint16_t((i * 2654435761u) >> 16);
    }
    uint16_t* currentResultBuffer(int& w, int& h) const override {
        w = 512;
        h = 256;
        return const_cast<uint16_t*>(pixels.data());
    }
    std::vector<uint16_t> pixels;
};

class PanoramaViewTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // A fixed screen makes the view size, and with it the drag and wheel positions,
        // independent of the machine running the tests.
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        SliderClock::setNowFunction(&fakeNow);
        g_clock = 0.0;
        g_step = 0.0;
        SetToolImageSource(&picture);
    }
    void TearDown() override {
        // The source is registered by address and is a member of this fixture, so it is taken back
        // before the fixture goes away. The clock and screen overrides are global too and would
        // reach into later tests.
        SetToolImageSource(nullptr);
        SliderClock::setNowFunction(nullptr);
        ScreenSeam::overrideScreenSize(std::nullopt);
        ViewerTest::TearDown();
    }
    // Shown, with its timer stopped so that only the test steps the camera.
    std::unique_ptr<HDRPanoramaView> shownView() {
        auto view = std::make_unique<HDRPanoramaView>();
        // The show starts the frame timer; it is stopped before any event is handled, so no tick can render
        // while the window waits to be exposed.
        view->show();
        if (view->timer())
            view->timer()->stop();
        // EXPECT, not ASSERT, because the function returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    // Removes each reason for the next step to draw: speeds, a zoom still on its way to its
    // target, a requested redraw and the automatic movement. Leaving out one of them could let the
    // camera render again.
    void still(HDRPanoramaView& view) {
        auto& c = view.m_camera;
        c.yawSpeed = c.pitchSpeed = 0.0f;
        c.zoomTarget = c.zoom;
        c.redraw = false;
        c.automatic = false;
    }

    Equirectangular picture;
};

// Views are twice as wide as high and normally take four fifths of the screen's width: 1920 gives
// 1536 x 768. For 1280 x 500 that would be 1024 x 512, higher than the screen, so the view shrinks
// to 960 x 480. The override comes before the constructor, which already fixes the size.
TEST_F(PanoramaViewTest, ViewSizeFollowsTheScreen) {
    struct Case {
        QSize screen, view;
    } cases[] = {{{1920, 1080}, {1536, 768}}, {{1280, 500}, {960, 480}}, {{1000, 2000}, {800, 400}}};
    for (const Case& c : cases) {
        ScreenSeam::overrideScreenSize(c.screen);
        HDRPanoramaView view;
        EXPECT_EQ(QSize(view.m_iViewWidth, view.m_iViewHeight), c.view) << c.screen.width();
        EXPECT_EQ(view.area()->size(), c.view);
        EXPECT_EQ(view.label()->size(), c.view);
    }
}

TEST_F(PanoramaViewTest, WheelSetsTheZoomTargetFromTheCurrentZoom) {
    auto view = shownView();
    const QPointF centre(view->area()->width() / 2, view->area()->height() / 2);
    view->m_camera.zoom = 2.0f;
    // Differs from the current zoom to show which one counts: 2 * 1.48 = 2.96 is expected, while
    // starting from the old target would give more than 10.
    view->m_camera.zoomTarget = 7.0f;
    view->automaticButton()->setChecked(true);
    view->m_camera.automatic = true;
    input::wheel(view->area(), centre, QPoint(0, 120));
    EXPECT_FLOAT_EQ(view->m_camera.zoomTarget, 2.0f * 1.48f);
    EXPECT_FALSE(view->m_camera.automatic);
    EXPECT_FALSE(view->automaticButton()->isChecked());
    view->m_camera.zoom = 0.5f;
    input::wheel(view->area(), centre, QPoint(0, -120));
    // A step down is not the exact inverse of a step up: 0.5 / 1.48 would be about 0.338.
    EXPECT_FLOAT_EQ(view->m_camera.zoomTarget, 0.33333334f);
    view->m_camera.zoom = 9.0f;
    input::wheel(view->area(), centre, QPoint(0, 240));
    // A single step up would already reach 9 * 1.48 = 13.32, so the target is cut to 10.
    EXPECT_FLOAT_EQ(view->m_camera.zoomTarget, 10.0f);
}

TEST_F(PanoramaViewTest, DragSetsSpeedsThatDecayAfterRelease) {
    auto view = shownView();
    view->m_camera.zoom = 1.0f;
    const QPointF start(900, 400);
    input::press(view->area(), start);
    input::move(view->area(), start - QPointF(100, 0));
    // The speed follows the distance from the press point: 300 pixels give 0.02, the same as the
    // single move of 300 further down. Adding up the moves would count 400, the last one alone
    // 200.
    input::move(view->area(), start - QPointF(300, 0));
    input::release(view->area(), start - QPointF(300, 0));
    EXPECT_FLOAT_EQ(view->m_camera.yawSpeed, 0.02f);
    EXPECT_FLOAT_EQ(view->m_camera.pitchSpeed, 0.0f);

    // Moving without a button held turns nothing.
    view->m_camera.yawSpeed = 0.0f;
    input::move(view->area(), start);
    EXPECT_EQ(view->m_camera.yawSpeed, 0.0f);

    // Inverted horizontally; dragging down tilts the view down (positive pitch speed).
    input::click(view->horizontalInvertButton());
    ASSERT_TRUE(view->m_bHorizontalInvert);
    input::press(view->area(), start);
    // The same 300 pixels to the left now turn the other way. Vertically a pixel counts double: 75
    // pixels give 0.01, where horizontally it takes 150.
    input::move(view->area(), start + QPointF(-300, 75));
    input::release(view->area(), start + QPointF(-300, 75));
    EXPECT_FLOAT_EQ(view->m_camera.yawSpeed, -0.02f);
    EXPECT_FLOAT_EQ(view->m_camera.pitchSpeed, 0.01f);

    view->m_fFrameInterval = 12.0f;
    const float yaw = view->m_camera.yaw;
    view->calcView();
    // The step first moves with the old speed, then slows it. With an interval of 12, yaw changes
    // by 12 * -0.02 / 30 = -0.008 and the speed is multiplied by 0.98, giving -0.0196.
    EXPECT_FLOAT_EQ(view->m_camera.yaw, yaw + 12.0f * -0.02f / 30.0f);
    EXPECT_FLOAT_EQ(view->m_camera.yawSpeed, -0.02f * (1.0f - 12.0f * 0.05f / 30.0f));
}

TEST_F(PanoramaViewTest, PitchStopsAtTheLimits) {
    auto view = shownView();
    // Either speed overshoots in a single step. The second round starts at the upper limit and
    // must cross the whole range; the speed has to drop to 0 so that the camera does not keep
    // pushing against the limit.
    for (float speed : {500.0f, -500.0f}) {
        view->m_camera.pitchSpeed = speed;
        view->calcView();
        EXPECT_EQ(view->m_camera.pitch, speed > 0 ? HDRPanoramaView::kPitchLimit : -HDRPanoramaView::kPitchLimit);
        EXPECT_EQ(view->m_camera.pitchSpeed, 0.0f);
    }
}

TEST_F(PanoramaViewTest, StillCameraRendersNothingUntilReset) {
    auto view = shownView();
    EXPECT_EQ(view->m_iRenderCount, 1); // the show's first frame
    EXPECT_FALSE(view->label()->pixmap().isNull());
    still(*view);
    view->calcView();
    view->calcView();
    EXPECT_EQ(view->m_iRenderCount, 1);

    view->m_camera.automaticTick = 40;
    view->m_camera.yaw = 2.0f;
    input::click(view->resetButton());
    EXPECT_EQ(view->m_camera.yaw, -1.57f);
    EXPECT_EQ(view->m_camera.zoom, 1.3f);
    // Reset restores the view but leaves the tick of the automatic movement alone.
    EXPECT_EQ(view->m_camera.automaticTick, 40);
    view->calcView();
    EXPECT_EQ(view->m_iRenderCount, 2);

    // Without a picture the step still runs and measures itself, but renders nothing.
    SetToolImageSource(nullptr);
    // Steps are in nanoseconds, so 4e6 is 4 ms: the start and end of the measurement are one
    // reading apart.
    g_step = 4e6;
    // Asks for a frame explicitly, so that only the missing picture can be the reason for drawing
    // none.
    view->m_camera.redraw = true;
    view->calcView();
    EXPECT_EQ(view->m_iRenderCount, 2);
    EXPECT_FLOAT_EQ(view->label()->m_fRenderTime, 4.0f);
}

TEST_F(PanoramaViewTest, MouseOptionsRoundTripThroughTheSettingsFile) {
    {
        // The block destroys the first view, so the one built later can know the options only from
        // the file.
        auto view = shownView();
        input::click(view->verticalInvertButton());
        input::click(view->horizontalInvertButton());
        EXPECT_TRUE(view->m_bVerticalInvert && view->m_bHorizontalInvert);
    }
    QSettings ini(HDRPanoramaView::settingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(ini.value("mousevertikalinvert").toBool());
    EXPECT_TRUE(ini.value("mousehorizontalinvert").toBool());

    auto view = shownView();
    EXPECT_TRUE(view->m_bVerticalInvert);
    EXPECT_TRUE(view->verticalInvertButton()->isChecked());
    EXPECT_TRUE(view->horizontalInvertButton()->isChecked());
    input::click(view->horizontalInvertButton());
    // Read while the view is still open: the click itself has to save, not the closing.
    QSettings again(HDRPanoramaView::settingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(again.value("mousevertikalinvert").toBool());
    EXPECT_FALSE(again.value("mousehorizontalinvert").toBool());
}

TEST_F(PanoramaViewTest, EachShowStartsOneTimerFromTheMeasuredFrame) {
    HDRPanoramaView view;
    // The view may have timers of its own, so the test counts the difference and not a total.
    const int timersBefore = int(view.findChildren<QTimer*>().size());
    g_step = 10e6; // every clock reading 10 ms later: a frame takes 10 ms
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.timer());
    EXPECT_FLOAT_EQ(view.m_fFrameInterval, 16.0f);
    // calcView scales movement by the stored interval, so the timer must run at that same interval
    // or the camera would turn at the wrong speed.
    EXPECT_EQ(view.timer()->interval(), 16);
    EXPECT_TRUE(view.timer()->isActive());

    // A second show without closing replaces the timer.
    view.hide();
    view.show();
    // One more than before, not two: the timer of the first show must be gone although the view
    // was only hidden, or two timers would step the same camera.
    EXPECT_EQ(int(view.findChildren<QTimer*>().size()), timersBefore + 1);

    input::click(view.exitButton());
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.timer(), nullptr);
    EXPECT_EQ(int(view.findChildren<QTimer*>().size()), timersBefore);
}

} // namespace
