// The spot-repair window driven through its window on a 1920 x 1080 screen: its layout and control states,
// the two previews, the bulk actions, the reset, and a selection that must not disturb a hand-placed source.
#include "tools_support.h"

#include "engine/fusion/mp_stencil.h"
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "gui/tools/stencil_painter.h"
#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"
#include "pipeline/stencil_repair.h"
#include "support/dialog_seam_double.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>

#include <memory>
#include <random>
#include <vector>

namespace oktest {
namespace {

// Counts the searches that go through countingSearch(). Placing spots may search as well, so a
// test that checks the count zeroes it again right before the step it measures.
int g_searches = 0;
// Passes every argument on and returns the real result, so the sources found are the same with and
// without counting. It takes effect through setSearchFunction() on the view; a test that calls
// MP_StencilFindBestMatch() itself leaves the counter alone.
int countingSearch(float quality, int count, int index, const float* x, const float* y, const float* radius, int w,
                   int h, const uint16_t* image, float* sx, float* sy) {
    ++g_searches;
    return MP_StencilFindBestMatch(quality, count, index, x, y, radius, w, h, image, sx, sy);
}

// A gradient with a little noise, so that every source search has a clear answer.
std::vector<uint16_t> photoLike(int w, int h) {
    // Three 16-bit values per pixel. The factors are widened to size_t before they are multiplied,
    // so the product is not computed in int.
    std::vector<uint16_t> v(size_t(w) * size_t(h) * 3);
    // The fixed seed gives the same noise on every run. The pinned source positions in the
    // recalculation test depend on it, so changing the seed or the number of draws per pixel means
    // working those out again.
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other without padding: with w = 600, pixel (2, 1) starts at (600 +
            // 2) * 3 = 1806.
            uint16_t* p = &v[(size_t(y) * size_t(w) + size_t(x)) * 3];
            // One draw serves all three channels, so the noise changes a pixel's brightness rather
            // than its colour.
            const int n = int(rng() % 4000);
            // The ramp leaves room for the noise: at w = 600 the last column gives 599 * 60000 /
            // 600 = 59900, and with the largest noise 63899, still below 65535.
            p[0] = uint16_t(std::min(65535, x * 60000 / w + n));
            p[1] = uint16_t(std::min(65535, y * 60000 / h + n));
            p[2] = uint16_t(20000 + n);
        }
    return v;
}

// Runs the window without its modal loop: open() calls begin() and shows the dialog, the test
// drives it, and TearDown() hides it and calls end(). The helpers find controls by icon, text,
// title or width, because the dialog offers no accessors for them here, and they return null when
// nothing matches.
class StencilPainterTest : public WidgetKitTest {
protected:
    static void SetUpTestSuite() {
        WidgetKitTest::SetUpTestSuite();
        // Keeps whatever the initialisation prints out of the test log. The second argument is the
        // task count, which one test below varies.
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
    }
    void SetUp() override {
        WidgetKitTest::SetUp();
        // The screen size and the dialog seam have to be in place before the dialog is built,
        // since the expected view size follows from the screen. TearDown() undoes them in reverse,
        // after the dialog is gone.
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        IDialogSeam::install(&seam);
        dialog = std::make_unique<CStencilPainter>();
        // From here on the view's own source searches are counted.
        dialog->view()->setSearchFunction(&countingSearch);
        g_searches = 0;
    }
    void TearDown() override {
        // A test may already have destroyed the dialog. It may also have ended the run itself, so
        // end() has to accept being called a second time.
        if (dialog) {
            dialog->hide();
            dialog->end();
        }
        dialog.reset();
        IDialogSeam::install(nullptr);
        ScreenSeam::overrideScreenSize(std::nullopt);
        WidgetKitTest::TearDown();
    }

    // The first half of a run, then the window shown for the test to drive, with the pointer inside.
    void open(int w = 600, int h = 400) {
        // begin() receives a raw pointer into this buffer, so the buffer belongs to the fixture
        // and not to a local. Opening again replaces it, which is why a test that opens repeatedly
        // ends the previous run first.
        picture = photoLike(w, h);
        width = w;
        height = h;
        ASSERT_TRUE(dialog->begin(picture.data(), w, h));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QCursor::setPos(dialog->geometry().center());
        // The enter event is sent by hand because moving the cursor does not make every platform
        // deliver one.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), dialog->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(dialog.get(), &e);
    }
    CStencilLabel* view() { return dialog->view(); }
    // Turns a position given as fractions of the picture, the unit the spots use, into label
    // coordinates for mouse input.
    QPointF at(double x, double y) { return view()->toLabel(QPointF(x, y)); }
    QPushButton* button(const QString& icon) {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->icon().name() == icon || b->text() == icon)
                return b;
        return nullptr;
    }
    // The title carries the current spot count, so the group is matched by the fixed beginning of
    // its title.
    QGroupBox* spotGroup() {
        for (QGroupBox* g : dialog->findChildren<QGroupBox*>())
            if (g->title().startsWith("Korrektureinheiten") || g->title() == "Placeholder")
                return g;
        return nullptr;
    }
    // The two opacity sliders: the new-spot size (narrow) and the spot size (wide).
    _gui::HDROpacitySlider* newSizeSlider() { return sizeSlider(104); }
    _gui::HDROpacitySlider* spotSizeSlider() { return sizeSlider(172); }
    // The two sliders share a class and are told apart by width alone, so a layout change to 104
    // or 172 pixels must be repeated in the two callers.
    _gui::HDROpacitySlider* sizeSlider(int w) {
        for (auto* s : dialog->findChildren<_gui::HDROpacitySlider*>())
            if (s->width() == w)
                return s;
        return nullptr;
    }
    // Places a spot the way a user does, through the button and a click. Tests that only need a
    // spot to exist call placeSpot() on the view instead.
    void place(double x, double y) {
        input::click(button("StencilNew"));
        input::click(view(), at(x, y));
    }
    // Gives a null image when the dialog has no pixmap. The conversion puts the result in the same
    // format as converted(), so the two can be compared directly.
    QImage preview(int i) {
        QPixmap* p = dialog->pixmap(i);
        return p ? p->toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    }
    // Builds the expected preview from 16-bit data of the size last opened. ARGB32 rows take
    // exactly four bytes per pixel, so the image can be filled as one continuous block.
    QImage converted(const std::vector<uint16_t>& v) {
        QImage image(width, height, QImage::Format_ARGB32);
        MP_RGB16ToARGBThreaded(width, height, v.data(), reinterpret_cast<uint32_t*>(image.bits()));
        return image;
    }

    // Declared before the dialog, so it is destroyed after it.
    RecordingDialogSeam seam;
    std::unique_ptr<CStencilPainter> dialog;
    std::vector<uint16_t> picture;
    int width = 0;
    int height = 0;
};

TEST_F(StencilPainterTest, WindowLayoutTitleAndTheHundredSpotLimit) {
    open();
    // 70 % of the screen in both directions: 1920 * 0.7 = 1344 and 1080 * 0.7 = 756.
    EXPECT_EQ(view()->size(), QSize(1344, 756));
    EXPECT_EQ(dialog->navigator()->size(), QSize(172, 97));
    EXPECT_EQ(dialog->windowTitle(), "Stencil Painter");
    EXPECT_EQ(spotGroup()->title(), "Korrektureinheiten  ( 0/100 )");
    ASSERT_TRUE(view()->canEdit());
    for (double x : {0.2, 0.5, 0.8})
        place(x, 0.5);
    EXPECT_EQ(spotGroup()->title(), "Korrektureinheiten  ( 3/100 )");
    EXPECT_TRUE(button("StencilNew")->isEnabled());

    // Fills slots 3 to 99 directly, 97 spots on top of the three placed by mouse. This bypasses
    // the window, so refresh() is called before the title and button are read.
    for (int i = 3; i < 100; ++i)
        view()->spot(i)->assign(SStencilSpotValues{false, 0.01f, 0.01 * i, 0.2, 0.5, 0.5}, true);
    dialog->refresh();
    EXPECT_EQ(spotGroup()->title(), "Korrektureinheiten  ( 100/100 )");
    EXPECT_FALSE(button("StencilNew")->isEnabled());
}

TEST_F(StencilPainterTest, PictureTooTallToEditDisablesTheSpotControls) {
    open(1000, 6000);
    ASSERT_FALSE(view()->canEdit());
    // Goes straight to the view, because the button for new spots is expected to be disabled. The
    // two buttons that act on the whole list stay enabled.
    view()->placeSpot(QPointF(0.5, 0.5));
    dialog->refresh();
    for (const char* name : {"StencilNew", "StencilBestMatch", "StencilDelete"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(newSizeSlider()->slider()->isEnabled());
    EXPECT_FALSE(spotSizeSlider()->slider()->isEnabled());
    EXPECT_FLOAT_EQ(static_cast<_gui::COpacityGroupBox*>(spotGroup())->opacity(), 0.25f);
    EXPECT_TRUE(button("StencilRecalcAll")->isEnabled());
    EXPECT_TRUE(button("StencilDeleteAll")->isEnabled());
}

TEST_F(StencilPainterTest, NewSpotSizeSliderSpansTheRadiiAndEmptyRunsShowNothing) {
    // Fits the default radius of 0.025 on a straight line from 0.009 at 0 to 0.05 at 100: 0.016 /
    // 0.041 is about 0.39.
    EXPECT_EQ(newSizeSlider()->slider()->value(), 39);
    open();
    input::click(button("StencilNew"));
    QSlider* slider = newSizeSlider()->slider();
    for (auto [value, radius] : {std::pair{0, 0.009f}, std::pair{100, 0.05f}}) {
        slider->setValue(value);
        EXPECT_FLOAT_EQ(dialog->templateSpot().radius, radius);
    }
    // Closes the run that open() began before exec() is tried on the same dialog.
    dialog->hide();
    dialog->end();

    uint16_t pixel[3] = {1, 2, 3};
    // A null image, a zero width and a zero height. Nothing here would close the dialog, so exec()
    // has to return by itself or the test would hang.
    for (auto [image, w, h] : {std::tuple{static_cast<quint16*>(nullptr), 10, 10}, std::tuple{pixel, 0, 1},
                               std::tuple{pixel, 1, 0}}) {
        dialog->exec(image, w, h);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->pixmap(0), nullptr);
    }
}

TEST_F(StencilPainterTest, PreviewsShowThePictureItsRepairAndTheDetailView) {
    open(300, 200);
    const std::vector<uint16_t> original = picture;
    view()->placeSpot(QPointF(0.3, 0.4));
    view()->placeSpot(QPointF(0.7, 0.6));
    const StencilSpotList list = view()->spotList();

    // Builds the expected result with the engine directly: the repair is written to a copy while
    // the untouched picture is passed beside it.
    std::vector<uint16_t> repaired = picture;
    MP_StencilApply(list.count, list.x, list.y, list.radius, list.sourceX, list.sourceY, width, height,
                    repaired.data(), picture.data());
    // The detail view is computed from the repaired picture, so the repair has to come first. The
    // strength 0.5 is the default the reset test expects.
    std::vector<uint16_t> detail = repaired;
    MP_StencilEnhance(0.5f, width, height, detail.data(), detail.data());
    std::vector<uint16_t> detailOnly = picture;
    MP_StencilEnhance(0.5f, width, height, detailOnly.data(), detailOnly.data());

    struct Case {
        bool spots, variation;
        const std::vector<uint16_t>* want;
    } cases[] = {{true, false, &repaired}, {false, false, &picture}, {true, true, &detail}, {false, true, &detailOnly}};
    // Each case sets both switches, so no case depends on the state the previous one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spots " << c.spots << " variation " << c.variation);
        button("StencilActive")->setChecked(c.spots);
        button("StencilShowVariation")->setChecked(c.variation);
        EXPECT_EQ(preview(0), converted(*c.want));
        EXPECT_EQ(preview(1), converted(picture)) << "the navigator shows the picture unrepaired";
    }
    EXPECT_EQ(picture, original) << "the caller's picture is only read";

    // Mouse moves and hover changes do not render the previews again; a release after a drag does.
    const int renders = dialog->previewRenders();
    for (int i = 0; i < 10; ++i)
        input::move(view(), QPointF(200 + 10 * i, 300));
    // Delivers events still waiting in the queue, so a render they caused would show in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->previewRenders(), renders);
    // Hovers over the spot before pressing, then drags it by 0.02 of the picture width.
    input::move(view(), at(0.3, 0.4));
    input::press(view(), at(0.3, 0.4));
    input::move(view(), at(0.32, 0.4));
    input::release(view(), at(0.32, 0.4));
    // Asks for the picture before the count is read, so a render put off until then is included.
    // The whole drag may cost one render.
    dialog->pixmap(0);
    EXPECT_EQ(dialog->previewRenders(), renders + 1);
}

TEST_F(StencilPainterTest, PreviewsAreTheSameForEveryTaskCount) {
    std::vector<QImage> reference;
    // The single-task round comes first and supplies the reference for the other two.
    for (int tasks : {1, 2, 16}) {
        testing::internal::CaptureStdout();
        MP_UI_Init("", tasks);
        testing::internal::GetCapturedStdout();
        // Removes the spots of the previous round, so every round starts from the same state.
        dialog->reset();
        open(300, 200);
        view()->placeSpot(QPointF(0.3, 0.4));
        view()->placeSpot(QPointF(0.6, 0.5));
        button("StencilShowVariation")->setChecked(true);
        const std::vector<QImage> now = {preview(0), preview(1)};
        dialog->hide();
        dialog->end();
        if (reference.empty())
            reference = now;
        else
            EXPECT_EQ(now, reference) << tasks << " tasks";
    }
}

TEST_F(StencilPainterTest, RecalculateAllReportsEveryPositionAndDeleteAllAsksFirst) {
    open();
    for (double x : {0.2, 0.5, 0.8})
        view()->placeSpot(QPointF(x, 0.5));
    std::vector<std::pair<int, float>> reports;
    dialog->setProgressSink([&](int step, float value) { reports.emplace_back(step, value); });
    // Drops the searches made while the three spots were placed.
    g_searches = 0;
    testing::internal::CaptureStdout();
    input::click(button("StencilRecalcAll"));
    const std::string out = testing::internal::GetCapturedStdout();
    // Progress is reported 100 times although three spots exist, matching the spot limit and not
    // the number in use.
    ASSERT_EQ(reports.size(), 100u);
    for (const auto& r : reports)
        EXPECT_EQ(r.first, 19);
    EXPECT_FLOAT_EQ(reports.back().second, 1.0f);
    // A lower bound of one search per spot; the exact count is checked in a later test.
    EXPECT_GE(g_searches, 3);
    EXPECT_TRUE(QString::fromStdString(out).contains(QRegularExpression("OnRecalcAll: [0-9.e+-]+ ms\n")))
        << out;

    // The answer is set before the click, because the question is asked and answered while the
    // click is handled.
    seam.answer(IDialogSeam::Answer::Reject);
    input::click(button("StencilDeleteAll"));
    ASSERT_EQ(seam.requests.size(), 1u);
    EXPECT_EQ(seam.requests[0].question.text, "Sollen alle Korrekturen wirklich gelöscht werden?");
    EXPECT_EQ(seam.requests[0].question.acceptText, "Ja");
    EXPECT_EQ(seam.requests[0].question.rejectText, "Nein");
    EXPECT_EQ(view()->spotCount(), 3);
    seam.answer(IDialogSeam::Answer::Accept);
    input::click(button("StencilDeleteAll"));
    EXPECT_EQ(view()->spotCount(), 0);
    EXPECT_EQ(spotGroup()->title(), "Korrektureinheiten  ( 0/100 )");
}

TEST_F(StencilPainterTest, ResetRestoresTheNewProjectDefaults) {
    open();
    // Moves the settings away from their defaults first, so that reset() has something to restore.
    place(0.5, 0.5);
    button("StencilShowVariation")->setChecked(true);
    button("StencilActive")->setChecked(false);
    button("StencilShowSources")->setChecked(true);
    newSizeSlider()->slider()->setValue(90);
    dialog->reset();
    EXPECT_EQ(view()->spotCount(), 0);
    EXPECT_TRUE(dialog->areSpotsOn());
    EXPECT_FALSE(dialog->isVariationOn());
    EXPECT_FALSE(dialog->showSources());
    EXPECT_FLOAT_EQ(dialog->variationIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(dialog->templateSpot().radius, 0.025f);
    EXPECT_FALSE(dialog->isNewSpotMode());
    EXPECT_FALSE(button("StencilNew")->isChecked());
}

TEST_F(StencilPainterTest, SelectingASpotKeepsItsRadiusAndHandPlacedSource) {
    open();
    ASSERT_TRUE(view()->canEdit());
    // One spot with a radius off the slider's grid and a source the user put in place; another spot of a
    // different radius selected before it.
    view()->spot(0)->assign(SStencilSpotValues{true, 0.04f, 0.3, 0.5, 0.5, 0.5}, true);
    // Writing a rounded slider position back into the spot would change this radius, and searching
    // again would replace the source.
    view()->spot(1)->assign(SStencilSpotValues{false, 0.02345f, 0.7, 0.5, 0.8, 0.2}, true);
    dialog->refresh();
    input::move(view(), at(0.3, 0.5));
    input::click(view(), at(0.3, 0.5));
    ASSERT_EQ(view()->selectedSpot(), 0);
    // Zeroed after the first selection, so only switching to the second spot is measured.
    g_searches = 0;
    input::move(view(), at(0.7, 0.5));
    input::click(view(), at(0.7, 0.5));
    ASSERT_EQ(view()->selectedSpot(), 1);
    const SStencilSpotValues spot = view()->spotData(1);
    EXPECT_FLOAT_EQ(spot.radius, 0.02345f);
    EXPECT_FALSE(spot.automatic);
    EXPECT_EQ(QPointF(spot.sourceX, spot.sourceY), QPointF(0.8, 0.2));
    EXPECT_EQ(g_searches, 0);
    EXPECT_TRUE(button("StencilBestMatch")->isEnabled()) << "a manual source can be matched again";
}

// Recalculating all spots: automatic sources placed on other spots' targets, so that every search sends
// others looking again, and a hand-placed source lying on a target. The sources are pinned, each equals a
// search of that spot alone in the final list, and no spot is searched twice.
TEST_F(StencilPainterTest, RecalculateAllGivesEachSpotItsOwnSearchOnce) {
    open(240, 160);
    // The fields are automatic, radius, target x and y, then source x and y. Spots 0 and 1 start
    // on each other's targets, spot 2 on that of spot 1, spots 3 and 4 on that of spot 2, and spot
    // 5 on that of spot 3.
    const SStencilSpotValues spots[] = {
        {true, 0.06f, 0.2, 0.3, 0.5, 0.5},  {true, 0.05f, 0.5, 0.5, 0.2, 0.3}, {true, 0.05f, 0.8, 0.3, 0.5, 0.5},
        {false, 0.04f, 0.3, 0.8, 0.8, 0.3}, {true, 0.04f, 0.7, 0.75, 0.8, 0.3}, {true, 0.6f, 0.5, 0.9, 0.3, 0.8},
    };
    for (int i = 0; i < 6; ++i)
        view()->spot(i)->assign(spots[i], true);
    dialog->refresh();
    g_searches = 0;
    testing::internal::CaptureStdout();
    input::click(button("StencilRecalcAll"));
    testing::internal::GetCapturedStdout();
    // Six spots less the one with a hand-placed source.
    EXPECT_EQ(g_searches, 5);

    // The automatic sources fall on whole pixels of the 240 x 160 picture: the first is 65 / 240
    // and 47 / 160. Entry 3 is the hand-placed source, unchanged.
    const QPointF pinned[] = {{0.270833343, 0.293749988}, {0.425000012, 0.487500012}, {0.729166687, 0.306250006},
                              {0.8, 0.3},                 {0.754166663, 0.75},        {0.429166675, 0.90625}};
    const StencilSpotList list = view()->spotList();
    ASSERT_EQ(list.count, 6);
    for (int i = 0; i < 6; ++i) {
        const SStencilSpotValues v = view()->spotData(i);
        EXPECT_EQ(v.automatic, spots[i].automatic) << i;
        EXPECT_FLOAT_EQ(float(v.sourceX), float(pinned[i].x())) << i;
        EXPECT_FLOAT_EQ(float(v.sourceY), float(pinned[i].y())) << i;
        if (!v.automatic)
            continue;
        float sx = 0.0f, sy = 0.0f;
        testing::internal::CaptureStdout();
        // Searches again for this spot alone against the finished list. The input and function are
        // the same, so the result is compared exactly, while the pinned decimals are compared with
        // a tolerance.
        ASSERT_EQ(MP_StencilFindBestMatch(1.0f, list.count, i, list.x, list.y, list.radius, width, height,
                                          picture.data(), &sx, &sy),
                  0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(float(v.sourceX), sx) << i;
        EXPECT_EQ(float(v.sourceY), sy) << i;
    }
}

TEST_F(StencilPainterTest, RepairSpotsReachThePipelineOnlyWhileSwitchedOn) {
    // Building the dialog already makes it the current repair source, but it hands out no spots
    // before a run has begun.
    EXPECT_EQ(IStencilRepair::current(), dialog.get());
    StencilSpotList list{};
    EXPECT_FALSE(dialog->repairSpots(list));
    open();
    view()->placeSpot(QPointF(0.4, 0.4));
    ASSERT_TRUE(dialog->repairSpots(list));
    EXPECT_EQ(list.count, 1);
    // The spot still exists; the switch alone keeps it from the pipeline.
    button("StencilActive")->setChecked(false);
    EXPECT_FALSE(dialog->repairSpots(list));
    // Destroying the dialog must also withdraw it as the current source, or the pipeline would be
    // left with a dangling pointer.
    dialog.reset();
    EXPECT_EQ(IStencilRepair::current(), nullptr);
}

} // namespace
} // namespace oktest
