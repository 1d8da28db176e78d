// The spot-repair view driven through its window: zoom, pan and the mapping between label pixels and the
// picture, placing, ordering, deleting and clamping spots, and dragging their handles. A small window
// double hosts the view at 606 x 406 on a 3000 x 2000 picture; the source search is a counting double.
#include "tools_support.h"

#include "gui/tools/stencil_view.h"

#include <QImage>
#include <QPixmap>

#include <cmath>
#include <memory>
#include <vector>

namespace oktest {
namespace {

// The search double: counts calls, answers `result` and puts the source at `where`.
struct SearchDouble {
    // All state is static because the search is handed over as a bare function address with no
    // object behind it. It therefore carries over from test to test until reset() runs.
    static inline int calls = 0;
    static inline int result = 0;
    static inline QPointF where{0.2, 0.3};
    static int search(float, int count, int index, const float*, const float*, const float*, int, int,
                      const uint16_t*, float* sx, float* sy) {
        // Counted before the index check, so a refused call shows up in the count as well.
        ++calls;
        if (index < 0 || index >= count)
            return -2;
        // On a failing result the outputs stay untouched, which leaves the caller with whatever
        // source it already had.
        if (result == 0) {
            *sx = float(where.x());
            *sy = float(where.y());
        }
        return result;
    }
    static void reset() {
        calls = 0;
        result = 0;
        where = QPointF(0.2, 0.3);
    }
};

// Plays both the window around the label and the owner the label asks for picture, template and
// modes. The fields are public so that a test can change an answer between two events.
class StencilOwnerDouble : public QWidget, public IStencilLabelOwner {
public:
    StencilOwnerDouble(int w, int h, QSize labelSize)
        : width(w), height(h), pixels(size_t(w) * size_t(h) * 3, 30000), preview(150, 100) {
        // The preview has the picture's 3:2 shape at 150 x 100, so the same fractions address the
        // same place in both.
        preview.fill(Qt::darkGray);
        label = new CStencilLabel(this, this);
        label->setFixedSize(labelSize);
        label->move(0, 0);
        label->setSearchFunction(&SearchDouble::search);
        setFixedSize(labelSize);
        // The owner's half of an update: the label only signals, and layout, clamping and repaint
        // happen here. With the label as context the connection ends with it.
        QObject::connect(label, &_gui::CBaseLabel::SigUpdate, label, [this] {
            label->updateLayout();
            label->clampSpots();
            label->update();
        });
        // The mode lives in the owner. The label asks for a change by signal and reads the outcome
        // back through isNewSpotMode().
        QObject::connect(label, &CStencilLabel::SigSetNewStencil, label, [this](bool on) { newMode = on; });
    }
    const uint16_t* stencilImage(int& w, int& h) const override {
        // Size and pointer go to zero together, so hasImage = false is a consistent "no picture"
        // state.
        w = hasImage ? width : 0;
        h = hasImage ? height : 0;
        return hasImage ? pixels.data() : nullptr;
    }
    SStencilSpotValues templateSpot() const override { return spotTemplate; }
    bool isNewSpotMode() const override { return newMode; }
    bool showSources() const override { return sources; }
    bool isMouseInside() const override { return true; }
    QPixmap* pixmap(int) override { return hasImage ? &preview : nullptr; }

    // The picture's size, not the widget's: inside this class these names hide QWidget::width()
    // and height().
    int width, height;
    std::vector<uint16_t> pixels;
    QPixmap preview;
    CStencilLabel* label;
    SStencilSpotValues spotTemplate;
    bool hasImage = true;
    bool newMode = false;
    bool sources = false;
};

class StencilViewTest : public WidgetKitTest {
protected:
    void SetUp() override {
        WidgetKitTest::SetUp();
        // The counters outlive a test, so they are put back before the new view can search.
        SearchDouble::reset();
        owner = std::make_unique<StencilOwnerDouble>(3000, 2000, QSize(606, 406));
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
        // Laid out again once the window is exposed, so each test starts from the geometry of the
        // shown label.
        view()->updateLayout();
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, while what the base set up still
        // exists.
        owner.reset();
        WidgetKitTest::TearDown();
    }
    CStencilLabel* view() { return owner->label; }
    // The result holds only for the current zoom and pan, so call it after the last wheel step or
    // drag, not before.
    QPointF at(double x, double y) { return view()->toLabel(QPointF(x, y)); }
    void wheelUp(int steps) {
        // A delta of 120 is one wheel notch. Each notch multiplies the zoom by 1.1, so n steps
        // from the fitted view give 1.1^n.
        for (int i = 0; i < steps; ++i)
            input::wheel(view(), QPointF(300, 200), QPoint(0, 120));
    }
    // New-spot mode, then one press and release at the picture point.
    void place(double x, double y) {
        // The flag must be set before the click, since the press is what reads it. The view clears
        // it again through SigSetNewStencil.
        owner->newMode = true;
        input::click(view(), at(x, y));
    }

    std::unique_ptr<StencilOwnerDouble> owner;
};

TEST_F(StencilViewTest, ZoomGatesEditingAndStaysInItsRange) {
    EXPECT_FALSE(view()->canEdit());
    EXPECT_FLOAT_EQ(view()->zoom(), 1.0f);
    // 1.1^5 = 1.61 is still too small for editing and 1.1^6 = 1.77 is enough. That is why tests
    // that place spots with the mouse start with six steps.
    wheelUp(5);
    EXPECT_NEAR(view()->zoom(), 1.61f, 0.01f);
    EXPECT_FALSE(view()->canEdit());
    wheelUp(1);
    EXPECT_NEAR(view()->zoom(), 1.77f, 0.01f);
    EXPECT_TRUE(view()->canEdit());

    // 66 steps in all would reach far beyond 50, so this shows the upper limit. Going down, about
    // 42 steps cover 50 to 1, and the other steps of the 80 press against the lower limit.
    wheelUp(60);
    EXPECT_FLOAT_EQ(view()->zoom(), 50.0f); // 10 x 3000 / 600
    for (int i = 0; i < 80; ++i)
        input::wheel(view(), QPointF(300, 200), QPoint(0, -120));
    EXPECT_FLOAT_EQ(view()->zoom(), 1.0f);

    // A wheel step below the editable zoom ends new-spot mode; a double click off every spot resets the zoom.
    wheelUp(6);
    owner->newMode = true;
    // One notch takes 1.77 back to 1.61, across the editing limit.
    input::wheel(view(), QPointF(300, 200), QPoint(0, -120));
    EXPECT_FALSE(owner->newMode);
    wheelUp(3);
    input::doubleClick(view(), QPointF(300, 200));
    EXPECT_FLOAT_EQ(view()->zoom(), 1.0f);
}

TEST_F(StencilViewTest, FittedPictureIsPinnedAndZoomedOneFollowsThePan) {
    EXPECT_EQ(view()->visibleRect(), QRectF(0, 0, 1, 1));
    input::press(view(), QPointF(300, 200));
    input::move(view(), QPointF(100, 100));
    input::release(view(), QPointF(100, 100));
    // Exact equality is meant: with the whole picture in view a drag must not shift the centre at
    // all.
    EXPECT_EQ(view()->centre(), QPointF(0.5, 0.5));

    wheelUp(8);
    input::press(view(), QPointF(300, 200));
    // The pointer goes left and up, the picture follows it, and so the centre of the view moves
    // right and down in the picture.
    input::move(view(), QPointF(200, 150));
    input::release(view(), QPointF(200, 150));
    EXPECT_GT(view()->centre().x(), 0.5);
    EXPECT_GT(view()->centre().y(), 0.5);
    const QRectF visible = view()->visibleRect();
    EXPECT_LT(visible.width(), 1.0);
    EXPECT_GT(visible.x(), 0.0);
}

TEST_F(StencilViewTest, LabelPixelsAndPictureMapBothWays) {
    // Spots land under the pointer: the mapping back from a label pixel returns the point within one
    // display pixel, up to the right and bottom edges.
    const double pixelX = 1.0 / view()->displayRect().width();
    const QPointF q(0.99, 0.99);
    // toPoint() rounds to a whole label pixel, which costs up to half a pixel each way. The
    // tolerance of one display pixel covers that.
    const QPointF back = view()->toImage(view()->toLabel(q).toPoint());
    EXPECT_NEAR(back.x(), q.x(), pixelX);
    EXPECT_NEAR(back.y(), q.y(), 1.0 / view()->displayRect().height());

    wheelUp(15); // about 4.2
    input::press(view(), QPointF(300, 200));
    input::move(view(), QPointF(350, 250));
    input::release(view(), QPointF(350, 250));
    const QRectF v = view()->visibleRect();
    // Taken as a share of the visible part, so the point is on screen wherever the pan ended.
    const QPointF inside(v.x() + v.width() * 0.9, v.y() + v.height() * 0.8);
    const QPointF round = view()->toImage(view()->toLabel(inside).toPoint());
    EXPECT_NEAR(round.x(), inside.x(), 1.0 / view()->displayRect().width());
    EXPECT_NEAR(round.y(), inside.y(), 1.0 / view()->displayRect().height());
}

TEST_F(StencilViewTest, WithoutPictureOrRoomNothingIsMappedOrDrawn) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        if (variant == 0) {
            owner->hasImage = false;
        } else {
            // The 606 x 406 label shows the picture 600 pixels wide, so a 6 x 6 label has no room
            // left for it.
            owner->label->setFixedSize(6, 6);
        }
        view()->updateLayout();
        // (-1, -1) lies outside the 0 to 1 picture range and so cannot be mistaken for a real
        // point.
        EXPECT_EQ(view()->toImage(QPoint(3, 3)), QPointF(-1, -1));
        QPixmap grab(view()->size());
        grab.fill(Qt::magenta);
        // Empty render flags leave out the widget background that render() paints by default.
        // Magenta then survives unless the view itself paints.
        view()->render(&grab, QPoint(), QRegion(), QWidget::RenderFlags());
        const QImage image = grab.toImage();
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::magenta)) << "something was drawn";
        // The second variant needs its picture back, or it would pass for the reason of the first.
        owner->hasImage = true;
    }
}

TEST_F(StencilViewTest, PlacingOrdersBySizeAndStopsAtOneHundred) {
    wheelUp(6);
    owner->spotTemplate.radius = 0.02f;
    place(0.3, 0.5);
    owner->spotTemplate.radius = 0.04f;
    place(0.6, 0.5);
    EXPECT_FALSE(owner->newMode) << "one press places one spot";
    ASSERT_EQ(view()->spotCount(), 2);
    // The spot placed second now has index 0. An index kept from before a placement may therefore
    // name another spot.
    EXPECT_FLOAT_EQ(view()->spotData(0).radius, 0.04f) << "the larger spot applies first";
    EXPECT_NEAR(view()->spotData(0).targetX, 0.6, 0.002);

    // Direct calls skip mouse and mode. With two spots present, i runs from 2 to 99 and fills the
    // list exactly.
    for (int i = view()->spotCount(); i < 100; ++i)
        view()->placeSpot(QPointF(0.01 * i, 0.3));
    ASSERT_EQ(view()->spotCount(), 100);
    // A full list answers 100, one past the last valid index 99, so the result must be checked
    // before it is used as an index.
    EXPECT_EQ(view()->placeSpot(QPointF(0.5, 0.5)), 100);
    EXPECT_EQ(view()->spotCount(), 100);
    place(0.5, 0.7);
    EXPECT_FALSE(owner->newMode) << "the press ends new-spot mode even when nothing is placed";
    EXPECT_EQ(view()->spotCount(), 100);
}

TEST_F(StencilViewTest, DeletingMovesTheRestDownAndSelectsThePreviousSpot) {
    // Equal radii keep the order of placing, so the indexes 0, 1, 2 follow x = 0.2, 0.5, 0.8.
    for (double x : {0.2, 0.5, 0.8})
        view()->placeSpot(QPointF(x, 0.5));
    view()->spot(0)->target.selected = true;
    view()->deleteSelected();
    ASSERT_EQ(view()->spotCount(), 2);
    // The tolerance can be this tight because placeSpot() got the position directly, with no
    // rounding to label pixels.
    EXPECT_NEAR(view()->spotData(0).targetX, 0.5, 1e-9);
    EXPECT_NEAR(view()->spotData(1).targetX, 0.8, 1e-9);
    EXPECT_EQ(view()->selectedSpot(), 1) << "from position 0 the selection wraps to the last spot";

    view()->clearSpots();
    view()->placeSpot(QPointF(0.5, 0.5));
    view()->spot(0)->target.selected = true;
    view()->deleteSelected();
    EXPECT_EQ(view()->spotCount(), 0);
    // With no spot left there is nothing to wrap to, and -1 stands for no selection.
    EXPECT_EQ(view()->selectedSpot(), -1);
}

TEST_F(StencilViewTest, FailedSearchKeepsTheTemplateSourceAndSpotListPacksTheActiveSpots) {
    wheelUp(6);
    SearchDouble::result = -3;
    place(0.4, 0.6);
    ASSERT_EQ(view()->spotCount(), 1);
    SStencilSpotValues spot = view()->spotData(0);
    EXPECT_FALSE(spot.automatic);
    // (0.5, 0.5) is the template's own source, as the double wrote nothing.
    EXPECT_EQ(QPointF(spot.sourceX, spot.sourceY), QPointF(0.5, 0.5));

    // The manual source is drawn with its four ticks: the picture differs from the same spot automatic.
    owner->sources = true;
    auto grab = [&] {
        QPixmap p(view()->size());
        view()->render(&p);
        return p.toImage();
    };
    const QImage manual = grab();
    // Only this flag changes between the two grabs, so a difference in the images can come from
    // nothing else.
    view()->spot(0)->automatic = true;
    EXPECT_NE(manual, grab());

    SearchDouble::result = 0;
    view()->placeSpot(QPointF(0.7, 0.2));
    view()->placeSpot(QPointF(0.1, 0.9));
    view()->spot(0)->target.selected = true;
    view()->deleteSelected();
    const StencilSpotList& list = view()->spotList();
    ASSERT_EQ(list.count, 2);
    EXPECT_FLOAT_EQ(list.x[0], 0.7f);
    EXPECT_FLOAT_EQ(list.y[1], 0.9f);
    EXPECT_FLOAT_EQ(list.sourceX[0], 0.2f);
    EXPECT_FLOAT_EQ(list.radius[1], 0.025f);
    // The entry behind the last active spot reads zero, so the deleted third spot leaves no
    // remains in the list.
    EXPECT_EQ(list.x[2], 0.0f);
}

TEST_F(StencilViewTest, ClampingKeepsRadiusTargetAndSourceCircleInsideThePicture) {
    struct Case {
        float radius;
        double tx, ty, sx, sy;
        float wantRadius;
        double wantTx, wantSx, wantSy;
    };
    const double r = 0.05;
    const Case cases[] = {
        {0.2f, 1.5, 0.5, 0.0, 0.0, 0.05f, 2999.0 / 3000.0, r * 2000.0 / 3000.0, r},
        {0.001f, -0.3, 0.5, 1.0, 1.0, 0.009f, 0.0, 1.0 - 0.009 * 2000.0 / 3000.0, 1.0 - 0.009},
    };
    for (const Case& c : cases) {
        view()->clearSpots();
        view()->placeSpot(QPointF(0.5, 0.5));
        CStencilSpot* spot = view()->spot(0);
        spot->radius = c.radius;
        spot->targetX = c.tx;
        spot->targetY = c.ty;
        spot->sourceX = c.sx;
        spot->sourceY = c.sy;
        spot->clampToImage();
        EXPECT_FLOAT_EQ(spot->radius, c.wantRadius);
        EXPECT_DOUBLE_EQ(spot->targetX, c.wantTx);
        EXPECT_NEAR(spot->sourceX, c.wantSx, 1e-6);
        EXPECT_NEAR(spot->sourceY, c.wantSy, 1e-6);
    }
    EXPECT_NEAR(cases[0].wantSx, 0.0333, 1e-4);
}

TEST_F(StencilViewTest, DraggingTargetsAndSources) {
    wheelUp(6);
    owner->spotTemplate.radius = 0.03f;
    // Spot A's automatic source lies at (0.2, 0.3); spot B goes elsewhere, then its target is dragged onto A's
    // source: A searches again on release.
    SearchDouble::where = QPointF(0.35, 0.4);
    place(0.6, 0.6);
    SearchDouble::where = QPointF(0.7, 0.3);
    place(0.45, 0.6);
    // Both spots have the same radius, so the index is found by position instead of relying on the
    // order.
    const int a = std::abs(view()->spotData(0).targetX - 0.6) < 0.01 ? 0 : 1;
    const int b = 1 - a;
    ASSERT_NE(view()->spotData(b).targetX, view()->spotData(a).targetX);
    const QPointF bTarget = at(view()->spotData(b).targetX, view()->spotData(b).targetY);
    // The two placements have searched already, so the count starts again for the drag alone.
    SearchDouble::calls = 0;
    // The move comes first so that the handle under the pointer is known when the press arrives.
    input::move(view(), bTarget);
    input::press(view(), bTarget);
    ASSERT_EQ(view()->selectedSpot(), b);
    input::move(view(), at(0.35, 0.4));
    input::release(view(), at(0.35, 0.4));
    EXPECT_EQ(SearchDouble::calls, 2) << "the dragged spot and the spot whose source it now covers";

    // A manual source keeps its place.
    view()->spot(a)->sourceX = 0.35;
    view()->spot(a)->sourceY = 0.4;
    view()->spot(a)->automatic = false;
    SearchDouble::calls = 0;
    input::move(view(), at(0.35, 0.4));
    input::press(view(), at(0.35, 0.4));
    ASSERT_EQ(view()->selectedSpot(), b);
    input::move(view(), at(0.36, 0.4));
    input::release(view(), at(0.36, 0.4));
    // Only the dragged spot searches. The other one is still covered, but its source is manual.
    EXPECT_EQ(SearchDouble::calls, 1);
    EXPECT_EQ(QPointF(view()->spot(a)->sourceX, view()->spot(a)->sourceY), QPointF(0.35, 0.4));

    // The source handle of an unselected spot is out of reach until sources are shown; a dragged source
    // turns manual.
    view()->clearSpots();
    view()->placeSpot(QPointF(0.65, 0.65));
    CStencilSpot* spot = view()->spot(0);
    spot->sourceX = 0.4;
    spot->sourceY = 0.4;
    spot->automatic = true;
    input::move(view(), at(0.4, 0.4));
    EXPECT_EQ(spot->hoveredHandle(), 0);
    owner->sources = true;
    // Changing the owner's flag sends no event to the view, so another move is needed to look for
    // handles again. Handle 2 is the source, 0 means none.
    input::move(view(), at(0.4, 0.41));
    EXPECT_EQ(spot->hoveredHandle(), 2);
    input::press(view(), at(0.4, 0.41));
    input::move(view(), at(0.45, 0.41));
    input::release(view(), at(0.45, 0.41));
    EXPECT_FALSE(spot->automatic);
    EXPECT_NEAR(spot->sourceX, 0.45, 0.003);
}

} // namespace
} // namespace oktest
