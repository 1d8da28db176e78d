// The sequence player on real series of two and three batch pictures and on a five-frame source: speed
// range and frames, the animation driven by timer ticks, the timeline, the defaults button and the caption.
#include "viewers_support.h"

#include "gui/viewers/sequence_player.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"
#include "model/exposure/ISequenceFrames.h"

#include <FreeImage.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace oktest;

// Time in nanoseconds handed to the slider clock. It is a global because the hook takes a plain
// function pointer, so SetUp sets it again before each test.
double g_playerClock = 0.0;
double fakePlayerNow() { return g_playerClock; }

// A developed batch picture of one grey (600 x 500, the batch's smallest accepted size).
CExposureBatch* batchPicture(const QString& path, uint8_t grey) {
    // The helper keeps the bitmap and frees it itself below, whether or not the picture could be
    // opened and loaded.
    FIBITMAP* bitmap = FreeImage_Allocate(600, 500, 24);
    // At 24 bits a row is 3 * 600 = 1800 bytes, so the fill sets all three channels of each pixel
    // to the same grey.
    for (int y = 0; y < 500; ++y)
        std::fill(FreeImage_GetScanLine(bitmap, y), FreeImage_GetScanLine(bitmap, y) + 3 * 600, grey);
    auto* picture = new CExposureBatch();
    // Whatever Open and Load print is swallowed. GoogleTest allows one stdout capture at a time,
    // so it has to end before either return.
    testing::internal::CaptureStdout();
    const bool ok = picture->Open(path, bitmap) && picture->Load(bitmap, -1.0f);
    testing::internal::GetCapturedStdout();
    FreeImage_Unload(bitmap);
    // A picture that fails to open or load is deleted here and reported as null, which makeSeries
    // turns into a test failure.
    if (!ok) {
        delete picture;
        return nullptr;
    }
    return picture;
}

// Five frames of 40 x 20 with planes, owned by the double.
class FiveFrames : public ISequenceFrames {
public:
    FiveFrames() {
        for (int i = 0; i < 5; ++i) {
            // Each frame passes a different last argument, 1 to 5.
            images[i] = patternImage(40, 20, uint32_t(i + 1));
            // 800 is 40 * 20, one entry per pixel. The weights run from 0 to 40000 over the five
            // frames and the masks from -2000 to 2000, so each frame has its own constant value.
            weights[i].assign(800, uint16_t(i * 10000));
            masks[i].assign(800, int16_t(i * 1000 - 2000));
        }
    }
    int SequenceFrameCount() const override { return 5; }
    QSize SequenceFrameSize() const override { return {40, 20}; }
    const uint16_t* ExposureBuffer(int i) const override { return images[clamp(i)].data(); }
    const uint16_t* WeightMap(int i) const override { return weights[clamp(i)].data(); }
    const int16_t* MaskMap(int i) const override { return masks[clamp(i)].data(); }
    QString ExposureFileName(int i) const override { return QString("frame%1.tif").arg(clamp(i)); }
    // Keeps every accessor inside the arrays: index -1 reads frame 0 and index 7 reads frame 4.
    static int clamp(int i) { return std::clamp(i, 0, 4); }

    std::vector<uint16_t> images[5];
    std::vector<uint16_t> weights[5];
    std::vector<int16_t> masks[5];
};

class SequencePlayerTest : public ViewerTest {
protected:
    // The screen size and the clock are replaced before any player exists, so a player meets the
    // fixed values from its construction on.
    void SetUp() override {
        ViewerTest::SetUp();
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        SliderClock::setNowFunction(&fakePlayerNow);
        g_playerClock = 1e9;
    }
    // Undoes the setup in reverse. The player goes before the series it shows, and both go while
    // the fake clock and screen size are still in place.
    void TearDown() override {
        player.reset();
        series.reset();
        SliderClock::setNowFunction(nullptr);
        ScreenSeam::overrideScreenSize(std::nullopt);
        ViewerTest::TearDown();
    }
    // A current series of the given greys as batch pictures.
    void makeSeries(std::initializer_list<uint8_t> greys) {
        // Destroys the old series before the new one is constructed. The assignment alone would
        // build the new one first and have both alive for a moment.
        series.reset();
        series = std::make_unique<CExposureSeries>();
        int k = 0;
        for (uint8_t g : greys) {
            CExposureBatch* p = batchPicture(QString("/pictures/p%1.jpg").arg(k++), g);
            ASSERT_TRUE(p);
            series->AddBatchExposure(p);
        }
        ASSERT_EQ(series->m_exposures.size(), int(greys.size()));
    }
    // Shown, with its timer stopped: the test ticks it.
    void showPlayer() {
        // Keeps a player the test has already made, so that a frame source can be set on it before
        // it is shown.
        if (!player)
            player = std::make_unique<CSequencePlayer>();
        player->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(player.get()));
        // Without this, real timer events would mix with the ticks of the test and the expected
        // positions and render counts would no longer be exact.
        player->timer()->stop();
    }
    void tick(double ms) {
        // Milliseconds to nanoseconds: 100 ms adds 1e8. The clock has to move before OnTimer runs,
        // or the tick would see no time pass.
        g_playerClock += ms * 1e6;
        player->OnTimer();
    }

    std::unique_ptr<CExposureSeries> series;
    std::unique_ptr<CSequencePlayer> player;
};

TEST_F(SequencePlayerTest, SpeedRangeAndFramesFollowThePictureCount) {
    // The step count is 255 for each neighbouring pair plus one: two pictures give 1 * 255 + 1 =
    // 256, three give 2 * 255 + 1 = 511.
    struct Case {
        std::initializer_list<uint8_t> greys;
        float minimum, maximum, speed;
        int steps;
    } cases[] = {{{60, 200}, 0.2f, 5.0f, 0.8f, 256}, {{40, 120, 230}, 0.24f, 6.0f, 1.2f, 511}};
    for (const Case& c : cases) {
        // The player is dropped before makeSeries replaces the series, and showPlayer then builds
        // a new one that takes its speed range from the new picture count.
        player.reset();
        makeSeries(c.greys);
        showPlayer();
        EXPECT_FLOAT_EQ(player->m_fSpeedMinimum, c.minimum);
        EXPECT_FLOAT_EQ(player->m_fSpeedMaximum, c.maximum);
        EXPECT_FLOAT_EQ(player->m_fDefaultSpeed, c.speed);
        EXPECT_FLOAT_EQ(player->m_fSpeed, c.speed);
        EXPECT_EQ(player->m_iStepCount, c.steps);
        EXPECT_FALSE(player->imageLabel()->pixmap().isNull());
        EXPECT_FALSE(player->timelineLabel()->pixmap().isNull());
    }
    // Three pictures: the middle is the start of the second pair, the end the last pair at full fraction.
    struct Place {
        // A quarter of the way is expected at 127 / 256, about 0.496, and not at exactly one half
        // of the first pair.
        float position;
        int a, b;
        float fraction;
    } places[] = {{0.0f, 0, 1, 0.0f}, {0.25f, 0, 1, 127.0f / 256.0f}, {0.5f, 1, 2, 0.0f}, {1.0f, 1, 2, 1.0f}};
    for (const Place& p : places) {
        player->updateFrames(p.position);
        EXPECT_EQ(player->m_iFrameA, p.a) << p.position;
        EXPECT_EQ(player->m_iFrameB, p.b) << p.position;
        EXPECT_FLOAT_EQ(player->m_fFraction, p.fraction) << p.position;
    }
}

TEST_F(SequencePlayerTest, PlayingAdvancesAndTurnsAtTheEndsByMode) {
    makeSeries({40, 120, 230});
    showPlayer();
    input::click(player->playButton());
    ASSERT_TRUE(player->m_bPlaying);
    tick(100);
    // 100 ms move the position by 0.04. That agrees with the default speed of 1.2 over three
    // pictures: 1.2 * 0.1 / 3.
    EXPECT_NEAR(player->m_fPosition, 0.04f, 1e-6f);

    // Back and forth: bounces at the end and turns.
    player->m_fPosition = 0.99f;
    // 0.99 + 0.04 would be 1.03. The overshoot is dropped, not reflected: the position stops at
    // exactly 1 and the next tick starts down from there.
    tick(100);
    EXPECT_EQ(player->m_fPosition, 1.0f);
    EXPECT_EQ(player->m_fDirection, -1.0f);
    tick(100);
    EXPECT_NEAR(player->m_fPosition, 0.96f, 1e-6f);
    player->m_fPosition = 0.01f;
    tick(100);
    EXPECT_EQ(player->m_fPosition, 0.0f);
    EXPECT_EQ(player->m_fDirection, 1.0f);

    // Forward jumps back to the start; backward runs down and jumps to the end.
    input::click(player->modeGroup()->button(1));
    EXPECT_EQ(player->m_iMode, 1);
    player->m_fPosition = 0.99f;
    tick(100);
    // Here too the overshoot is lost: 1.03 becomes 0 and not 0.03.
    EXPECT_EQ(player->m_fPosition, 0.0f);
    input::click(player->modeGroup()->button(2));
    // The direction changes with the click on the mode button, before any tick.
    EXPECT_EQ(player->m_fDirection, -1.0f);
    player->m_fPosition = 0.01f;
    tick(100);
    EXPECT_EQ(player->m_fPosition, 1.0f);

    input::click(player->playButton());
    EXPECT_FALSE(player->m_bPlaying);
    // The clock goes on but the position must stay where playing stopped.
    tick(100);
    EXPECT_EQ(player->m_fPosition, 1.0f);
}

TEST_F(SequencePlayerTest, TicksRenderThePictureEveryFiftyMsAndTheTimelineEveryTick) {
    makeSeries({40, 120, 230});
    showPlayer();
    // Showing the player has already rendered both labels, so the test compares differences and
    // not totals.
    const int pictures = player->imageLabel()->m_iRenderCount;
    const int timelines = player->timelineLabel()->m_iRenderCount;
    // Ten ticks of 10 ms are 100 ms: two pictures at one per 50 ms, but ten timelines. Playing has
    // not been started, so this rendering does not depend on it.
    for (int i = 0; i < 10; ++i)
        tick(10);
    EXPECT_EQ(player->imageLabel()->m_iRenderCount - pictures, 2);
    EXPECT_EQ(player->timelineLabel()->m_iRenderCount - timelines, 10);

    // A press on the timeline moves the position there and holds it while dragged.
    input::click(player->playButton());
    CSequenceTimelineLabel* timeline = player->timelineLabel();
    const QRectF strip = timeline->m_rectStrip;
    const qreal y = strip.center().y();
    input::press(timeline, QPointF(strip.left() + 0.25 * strip.width(), y));
    tick(100);
    EXPECT_NEAR(player->m_fPosition, 0.25f, 0.01f);
    input::move(timeline, QPointF(strip.left() + 0.5 * strip.width(), y));
    tick(100);
    EXPECT_NEAR(player->m_fPosition, 0.5f, 0.01f);
    input::release(timeline, QPointF(strip.left() + 0.5 * strip.width(), y));
    tick(100);
    // After the release playing goes on from the place of the drag: 0.5 + 0.04.
    EXPECT_NEAR(player->m_fPosition, 0.54f, 0.01f);
}

TEST_F(SequencePlayerTest, DefaultsButtonIsDisabledExactlyAtTheDefaults) {
    makeSeries({60, 200});
    showPlayer();
    QPushButton* defaults = player->defaultsButton();
    EXPECT_FALSE(defaults->isEnabled());
    input::click(player->modeGroup()->button(1));
    EXPECT_TRUE(defaults->isEnabled());
    input::click(defaults);
    EXPECT_EQ(player->m_iMode, 0);
    EXPECT_FALSE(defaults->isEnabled());

    // Blending off, then the speed within and beyond 1 % of its range.
    input::click(player->blendButton());
    EXPECT_FALSE(player->m_bBlend);
    EXPECT_TRUE(defaults->isEnabled());
    input::click(defaults);
    EXPECT_TRUE(player->m_bBlend);
    EXPECT_TRUE(player->blendButton()->isChecked());
    // With two pictures the range is 5.0 - 0.2 = 4.8, so 0.009 of it is a deviation of about 0.043
    // and 0.02 of it about 0.096.
    const float range = player->m_fSpeedMaximum - player->m_fSpeedMinimum;
    player->m_fSpeed = player->m_fDefaultSpeed + 0.009f * range;
    // The speed was written straight into the field, so the button's state has to be worked out
    // again by hand.
    player->updateControls();
    EXPECT_FALSE(defaults->isEnabled());
    player->m_fSpeed = player->m_fDefaultSpeed + 0.02f * range;
    player->updateControls();
    EXPECT_TRUE(defaults->isEnabled());

    // initDefaults puts every setting back.
    player->m_iMode = 2;
    player->m_fBlendWeight = 0.1f;
    player->m_fPosition = 0.7f;
    player->initDefaults();
    EXPECT_EQ(player->m_iMode, 0);
    EXPECT_EQ(player->m_fBlendWeight, 0.75f);
    EXPECT_EQ(player->m_fPosition, 0.0f);
    // initDefaults leaves the speed at 0, not at the 0.8 that a series of two pictures has as its
    // default.
    EXPECT_EQ(player->m_fSpeed, 0.0f);
}

TEST_F(SequencePlayerTest, OnePictureRendersNothing) {
    makeSeries({120});
    showPlayer();
    EXPECT_TRUE(player->imageLabel()->pixmap().isNull());
    EXPECT_TRUE(player->timelineLabel()->pixmap().isNull());
    // With a single picture there is no pair to blend, so even after a click on play the position
    // stays at 0.
    input::click(player->playButton());
    tick(100);
    EXPECT_EQ(player->m_fPosition, 0.0f);
    EXPECT_TRUE(player->imageLabel()->pixmap().isNull());
}

TEST_F(SequencePlayerTest, FiveFramesPlayThroughWithStripAndCaption) {
    FiveFrames five;
    player = std::make_unique<CSequencePlayer>();
    // The source is set before showPlayer, which keeps this player. No series is made here, so the
    // frames come from the double.
    player->setFrameSource([&five] { return &five; });
    showPlayer();
    EXPECT_EQ(player->m_iStepCount, 4 * 255 + 1);
    EXPECT_FALSE(player->timelineLabel()->pixmap().isNull());
    EXPECT_EQ(player->timelineLabel()->pixmap().size(), player->timelineLabel()->m_rectStrip.size().toSize());
    for (float position : {0.1f, 0.4f, 0.8f, 1.0f}) {
        player->m_fPosition = position;
        // 50 ms is the picture's render interval, so each tick is long enough to draw the new
        // position.
        tick(50);
        EXPECT_LT(player->m_iFrameA, player->m_iFrameB);
        EXPECT_FALSE(player->imageLabel()->pixmap().isNull());
    }

    // The picture fills the label's width at the frames' aspect of 2:1.
    CSequenceImageLabel* image = player->imageLabel();
    EXPECT_EQ(image->pixmap().width(), image->width() - 6);
    EXPECT_EQ(image->pixmap().height(), (image->width() - 6) / 2);

    // The caption: white text at the bottom while the pointer is over the picture.
    auto whitePixels = [&] {
        // Counts pure white pixels in the lowest quarter of the label. The mask drops the alpha
        // byte.
        const QImage shot = rendered(image);
        int n = 0;
        for (int y = shot.height() * 3 / 4; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += (shot.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
        return n;
    };
    // No white without the caption, so the white pixels counted later can only come from its text.
    EXPECT_EQ(whitePixels(), 0);
    // The pointer is first put on another widget, so that the next move enters the picture.
    input::move(player->closeButton(), QPointF(5, 5));
    input::move(image, QPointF(image->width() / 2, image->height() / 2));
    EXPECT_TRUE(image->m_bShowFileName);
    EXPECT_GT(whitePixels(), 20);
}

} // namespace
