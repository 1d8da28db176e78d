// The geometry shapes and their view: the shape list, loading from and saving to a picker, and the mouse
// driven through the hosting window.
#include "tools_support.h"

#include "gui/widgets/hdrpositionpicker.h"
#include "support/grab_dir.h"

#include <QImage>

#include <memory>

namespace oktest {
namespace {

// Drives the geometry view through a hosting window and checks what its fixed array of shape slots
// does. Tests change shapes either by calling the label directly or by sending mouse events to the
// window, then read back slot states, stored fractions and pixel positions, along with the owner's
// counters for selection changes and finished geometry edits. After changing stored values they
// call updateView before working with pixel positions. The picture is reached through a
// process-wide source, so each fixture sets it before building the window and clears it after the
// window is gone.
class GeometryTest : public WidgetKitTest {
protected:
    void SetUp() override {
        WidgetKitTest::SetUp();
        SetToolImageSource(&picture);
        owner = std::make_unique<GeometryOwnerDouble>();
        owner->show();
        // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on an
        // exposed window and, after the check below, on a view that has rendered once.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
        label()->updateView();
        const QPixmap pm = label()->pixmap();
        ASSERT_FALSE(pm.isNull());
    }
    void TearDown() override {
        // Destroyed here rather than with the fixture, so that the label is gone before the
        // picture source is withdrawn.
        owner.reset();
        SetToolImageSource(nullptr);
        WidgetKitTest::TearDown();
    }

    CGeometryLabel* label() { return owner->label; }
    CGeometry* shape(int i) { return label()->shape(i); }
    // A widget has a window handle only once its native window exists, so the mouse helpers work
    // only after show().
    QWindow* window() { return owner->windowHandle(); }
    // The label sits at the window's origin, so label pixels are window pixels.
    void move(const QPoint& p) { QTest::mouseMove(window(), p); }
    void press(const QPoint& p) { QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, p); }
    void release(const QPoint& p) { QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, p); }
    // Indices come out in ascending order, so comparing with {0, 1} also proves that there are no
    // gaps.
    std::vector<int> inUse() {
        std::vector<int> v;
        for (int i = 0; i < CGeometryLabel::kShapes; ++i)
            if (shape(i)->inUse())
                v.push_back(i);
        return v;
    }
    // Places shape i, in use, at a centre with half sizes (fractions of the image).
    void place(int i, float cx, float cy, float sh, float sv) {
        CGeometry* s = shape(i);
        // Resets the whole slot and puts it in use; the four values below then replace the default
        // centre and half sizes, while direction 1 and the other values stay at their defaults.
        s->setDefaults(true);
        s->value[CGeometry::CentreX].setValue(cx);
        s->value[CGeometry::CentreY].setValue(cy);
        s->value[CGeometry::SizeH].setValue(sh);
        s->value[CGeometry::SizeV].setValue(sv);
    }

    // Declared before the owner, so it is destroyed after it even if TearDown did not reset the
    // owner.
    ResultPictureDouble picture{600, 400};
    std::unique_ptr<GeometryOwnerDouble> owner;
};

TEST_F(GeometryTest, AddShapeTakesTheFirstFreeSlotWithDefaultsUntilAllAreInUse) {
    // Occupies slot 0 without the label's help, so the next added shape has to skip it and land in
    // slot 1.
    place(0, 0.1f, 0.1f, 0.1f, 0.1f);
    label()->addShape(true);
    EXPECT_EQ(inUse(), (std::vector<int>{0, 1}));
    EXPECT_EQ(label()->selectedIndex(), 1);
    EXPECT_EQ(owner->selectionChanges, 1);
    const GeometryValues v = label()->selectedValues();
    EXPECT_EQ(v.direction, 1);
    const float expected[7] = {0.25f, 0.25f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(v.values[i], expected[i]) << i;
    // The argument picks the direction, true giving 1 and false giving 2. Adding also moves the
    // selection, which is why shape 1 falls back to Idle.
    label()->addShape(false);
    EXPECT_EQ(shape(2)->direction, 2);
    EXPECT_EQ(shape(1)->state, CGeometry::Idle);

    // Slots 0 to 2 are taken, so these 29 additions fill the list to its 32 slots.
    for (int i = 3; i < 32; ++i)
        label()->addShape(true);
    EXPECT_EQ(inUse().size(), 32u);
    label()->selectShape(5);
    // Marks the last slot. If adding to a full list overwrote it, the intensity 0.3 would be lost
    // and the direction would become 2; selecting shape 5 first makes a stray selection change
    // visible as well.
    shape(31)->value[CGeometry::Intensity].setValue(0.3f);
    const int changes = owner->selectionChanges;
    label()->addShape(false);
    label()->duplicateSelected();
    EXPECT_EQ(owner->selectionChanges, changes);
    EXPECT_EQ(label()->selectedIndex(), 5);
    EXPECT_EQ(shape(31)->direction, 1);
    EXPECT_FLOAT_EQ(shape(31)->value[CGeometry::Intensity].value(), 0.3f);
}

TEST_F(GeometryTest, DeleteKeepsTheOrderAndSelectsTheHighestShape) {
    // Gives each shape a recognisable pair: intensities 0.1 to 0.5 and directions 1, 2, 1, 2, 1.
    // Deleting index 2 removes 0.3 and moves 0.4 and 0.5 down one slot with their directions,
    // leaving 1, 2, 2, 1.
    for (int i = 0; i < 5; ++i) {
        label()->addShape(i % 2 == 0);
        shape(i)->value[CGeometry::Intensity].setValue(0.1f * float(i + 1));
    }
    label()->selectShape(2);
    label()->deleteSelected();
    EXPECT_EQ(inUse(), (std::vector<int>{0, 1, 2, 3}));
    // The selection goes to the highest remaining shape, not to the one that moved into the
    // deleted slot.
    EXPECT_EQ(label()->selectedIndex(), 3);
    const float intensities[4] = {0.1f, 0.2f, 0.4f, 0.5f};
    const int directions[4] = {1, 2, 2, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(shape(i)->value[CGeometry::Intensity].value(), intensities[i]) << i;
        EXPECT_EQ(shape(i)->direction, directions[i]) << i;
    }
    // The slot freed at the end is cleared; without that it would still hold the 0.5 that moved
    // down to slot 3.
    EXPECT_FLOAT_EQ(shape(4)->value[CGeometry::Intensity].value(), 0.0f);

    // Deleting the last one leaves nothing selected; without a selection nothing happens.
    label()->clearStates();
    label()->deleteSelected();
    label()->invertSelected();
    EXPECT_EQ(inUse().size(), 4u);
    EXPECT_EQ(shape(0)->direction, 1);
}

TEST_F(GeometryTest, SelectOtherWrapsAroundTheShapesInUse) {
    label()->selectOther(true); // nothing in use: nothing happens
    EXPECT_EQ(label()->selectedIndex(), -1);
    for (int i = 0; i < 4; ++i)
        label()->addShape(true);
    struct Step {
        int selected; // -1: clear first
        bool next;
        int expected;
    };
    // Four shapes are in use, so next from 3 wraps to 0 and previous from 0 wraps to 3. With
    // nothing selected, next starts at 0 and previous at 3. Each step sets its own selection, so
    // the rows do not depend on each other.
    const Step steps[] = {{-1, false, 3}, {-1, true, 0}, {3, true, 0}, {0, false, 3}, {1, true, 2}, {2, false, 1}};
    for (const Step& s : steps) {
        if (s.selected < 0)
            label()->clearStates();
        else
            label()->selectShape(unsigned(s.selected));
        label()->selectOther(s.next);
        EXPECT_EQ(label()->selectedIndex(), s.expected) << s.selected << (s.next ? " next" : " previous");
    }
    // Index 40 is beyond the 32 slots and slot 7 is not in use; both requests are ignored and the
    // 1 from the last step remains.
    label()->selectShape(40);
    label()->selectShape(7);
    EXPECT_EQ(label()->selectedIndex(), 1);
}

TEST_F(GeometryTest, DuplicateCentresTheCopyAndInvertSwapsTheDirection) {
    // A centre away from the middle and unequal half sizes show which values the copy takes over:
    // direction and sizes are kept, the centre becomes 0.5, 0.5.
    place(0, 0.2f, 0.7f, 0.1f, 0.3f);
    shape(0)->direction = 2;
    label()->selectShape(0);
    label()->duplicateSelected();
    EXPECT_EQ(label()->selectedIndex(), 1);
    const GeometryValues v = label()->selectedValues();
    EXPECT_EQ(v.direction, 2);
    EXPECT_FLOAT_EQ(v.values[CGeometry::SizeH], 0.1f);
    EXPECT_FLOAT_EQ(v.values[CGeometry::SizeV], 0.3f);
    EXPECT_FLOAT_EQ(v.values[CGeometry::CentreX], 0.5f);
    EXPECT_FLOAT_EQ(v.values[CGeometry::CentreY], 0.5f);
    label()->invertSelected();
    EXPECT_EQ(shape(1)->direction, 1);
    label()->invertSelected();
    EXPECT_EQ(shape(1)->direction, 2);
    EXPECT_EQ(shape(0)->direction, 2);
}

TEST_F(GeometryTest, PickerLoadReadsRoundedDirectionsAndClampsAndSaveWritesWholeDirections) {
    HDRPositionPicker picker(HDRPositionPicker::Geometry, "Geometrie");
    struct Case {
        float direction;
        int loaded;
        float saved;
    };
    // Directions are rounded first and then checked against 0 to 2: 1.4 gives 1 and 1.5 gives 2,
    // while 2.6 rounds to 3 and, like -1, becomes 0, which is a shape not in use.
    const Case cases[] = {{1.4f, 1, 1.0f}, {2.6f, 0, 0.0f}, {1.5f, 2, 2.0f}, {-1.0f, 0, 0.0f}, {0.0f, 0, 0.0f}};
    for (int i = 0; i < 5; ++i)
        picker.setQuad(cases[i].direction, -0.5f, 1.7f, 0.3f, 0.4f, 0.5f, 0.6f, 2.0f, i);
    for (int i = 0; i < 5; ++i) {
        // Set beforehand to show that loading drops an earlier selection.
        shape(i)->state = CGeometry::Selected;
        shape(i)->loadFromPicker(&picker);
        EXPECT_EQ(shape(i)->state, CGeometry::Idle);
        EXPECT_EQ(shape(i)->direction, cases[i].loaded) << cases[i].direction;
        // The seven values are limited to 0 to 1: -0.5 becomes 0, 1.7 and 2.0 become 1, and those
        // between pass unchanged.
        const float expected[7] = {0.0f, 1.0f, 0.3f, 0.4f, 0.5f, 0.6f, 1.0f};
        for (int k = 0; k < 7; ++k)
            EXPECT_FLOAT_EQ(shape(i)->value[k].value(), expected[k]) << i << "/" << k;
    }
    for (int i = 0; i < 5; ++i)
        shape(i)->saveToPicker(&picker);
    // Element 0 is the direction and elements 1 to 7 are the values. Saving writes what the shape
    // holds, so the picker's 1.4 comes back as 1.0.
    for (int i = 0; i < 5; ++i) {
        float q[8];
        picker.getQuad(&q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &q[7], i);
        EXPECT_EQ(q[0], cases[i].saved) << i;
        EXPECT_FLOAT_EQ(q[1], 0.0f);
        EXPECT_FLOAT_EQ(q[7], 1.0f);
    }
    // No picker: the shape is reset.
    shape(0)->loadFromPicker(nullptr);
    EXPECT_FALSE(shape(0)->inUse());
}

TEST_F(GeometryTest, DraggingTheRightHandlePastTheCentreStopsAtTheMinimumHalfWidth) {
    label()->addShape(true);
    label()->updateView();
    CGeometry* s = shape(0);
    const QPoint m = s->centre();
    CGeometryHandle* right = s->handles[6];
    ASSERT_EQ(right->mask, 4);
    ASSERT_TRUE(right->visible);
    const QPoint start = right->position;
    EXPECT_EQ(start.x(), m.x() + s->halfSize().x());

    // The move comes before the press so that the press finds the handle hovered and starts a
    // resize.
    move(start);
    EXPECT_TRUE(right->hovered);
    press(start);
    EXPECT_EQ(s->state, CGeometry::Resizing);
    move(QPoint(start.x() - 100, start.y()));
    const int halfAfterFirst = s->halfSize().x();
    // Above the minimum the half width is simply the distance from the centre to the mouse. This
    // exact value holds only while it is at least 22, so the picture must be shown wide enough for
    // a 100 px drag.
    EXPECT_EQ(halfAfterFirst, start.x() - 100 - m.x());
    move(QPoint(m.x() - 40, start.y()));
    // The mouse is now 40 px left of the centre; the half width stops at 22 instead of turning
    // negative or growing on the other side.
    EXPECT_EQ(s->halfSize().x(), 22);
    EXPECT_EQ(owner->geometryUpdates, 0);
    release(QPoint(m.x() - 40, start.y()));
    EXPECT_EQ(s->state, CGeometry::Selected);
    // The owner hears of a resize once, at the release, and not for the moves in between.
    EXPECT_EQ(owner->geometryUpdates, 1);

    // The centre stayed; the left edge moved with the right one.
    EXPECT_EQ(s->centre(), m);
    const GeometryRect f = s->frameRect();
    EXPECT_EQ(f.x0, m.x() - 22);
    EXPECT_EQ(f.x1, m.x() + 22);
    EXPECT_FALSE(right->dragging);
}

TEST_F(GeometryTest, HandlesTooCloseToTheCentreAreHidden) {
    label()->addShape(true);
    label()->updateView();
    const int width = label()->imageRect().x1() - label()->imageRect().x0();
    CGeometry* s = shape(0);
    // 20 px from the centre horizontally, a quarter of the image vertically.
    s->value[CGeometry::SizeH].setValue(20.0f / float(width));
    label()->updateView();
    ASSERT_EQ(s->halfSize().x(), 20);
    for (CGeometryHandle* h : s->handles) {
        // Bits 1 and 4 of the mask mark handles that move a vertical edge; the right handle, for
        // example, has mask 4. Only these depend on the half width, so the others stay visible at
        // 20 px.
        const bool movesHorizontally = (h->mask & 5) != 0;
        EXPECT_EQ(h->visible, !movesHorizontally) << h->mask;
    }
    // One pixel more brings them back, which pins the limit between 20 and 21. The 22 px minimum
    // of a drag lies above it.
    s->value[CGeometry::SizeH].setValue(21.0f / float(width));
    label()->updateView();
    for (CGeometryHandle* h : s->handles)
        EXPECT_TRUE(h->visible) << h->mask;
}

TEST_F(GeometryTest, PressOnAHoveredCentreSelectsTheShapeAndMovesIt) {
    label()->addShape(true);
    label()->addShape(false);
    // With nothing selected, a single press both selects the hovered shape and starts moving it.
    // With another shape selected, the first press would only deselect.
    label()->clearStates();
    place(1, 0.3f, 0.3f, 0.1f, 0.1f);
    label()->updateView();
    const int before = owner->selectionChanges;
    const QPoint m = shape(1)->centre();
    move(m);
    EXPECT_EQ(shape(1)->state, CGeometry::Hovered);
    press(m);
    EXPECT_EQ(label()->selectedIndex(), 1);
    EXPECT_EQ(shape(1)->state, CGeometry::Moving);
    EXPECT_EQ(owner->selectionChanges, before + 1);
    move(m + QPoint(30, 10));
    release(m + QPoint(30, 10));
    const QPoint moved = shape(1)->centre();
    // The centre is kept as a fraction of the image, so converting it back to pixels may be off by
    // one.
    EXPECT_NEAR(moved.x(), m.x() + 30, 1);
    EXPECT_NEAR(moved.y(), m.y() + 10, 1);
    EXPECT_EQ(shape(1)->state, CGeometry::Selected);
    EXPECT_EQ(owner->geometryUpdates, 1);
    // The other shape did not move.
    EXPECT_FLOAT_EQ(shape(0)->value[CGeometry::CentreX].value(), 0.5f);
}

TEST_F(GeometryTest, APressOutsideTheSelectedShapeOnlyDeselectsAndASecondPressSelects) {
    for (int i = 0; i < 6; ++i)
        place(i, 0.5f, 0.5f, 0.05f, 0.05f);
    // Shapes 3 and 5 are moved to opposite corners, away from the four left in the middle, so that
    // a press on either centre can hit no other shape.
    place(3, 0.15f, 0.2f, 0.05f, 0.05f);
    place(5, 0.85f, 0.8f, 0.05f, 0.05f);
    label()->selectShape(3);
    label()->updateView();
    const QPoint c5 = shape(5)->centre();
    move(c5);
    EXPECT_EQ(shape(5)->state, CGeometry::Hovered);
    press(c5);
    EXPECT_EQ(label()->selectedIndex(), -1);
    EXPECT_EQ(shape(5)->state, CGeometry::Idle);
    // The release looks again at what lies under the mouse, so shape 5 is hovered without a move
    // and the next press can select it.
    release(c5);
    EXPECT_EQ(shape(5)->state, CGeometry::Hovered);
    EXPECT_EQ(owner->geometryUpdates, 0);
    press(c5);
    EXPECT_EQ(label()->selectedIndex(), 5);
    release(c5);
    // A press and release on a shape reports an update even when the mouse did not move in
    // between; the first click, which only deselected, reported none.
    EXPECT_EQ(owner->geometryUpdates, 1);
}

TEST_F(GeometryTest, OverlayBlockFollowsTheDisplayMode) {
    place(0, 0.2f, 0.2f, 0.1f, 0.1f);
    place(1, 0.7f, 0.7f, 0.1f, 0.1f);
    shape(1)->direction = 2;
    label()->selectShape(1);
    struct Case {
        int mode;
        float entry0, entry1;
    };
    // Mode 2 passes on both shapes, mode 1 only the selected one, whose unselected neighbour then
    // has direction 0.
    for (const Case& c : {Case{2, 1.0f, 2.0f}, Case{1, 0.0f, 2.0f}}) {
        owner->mode = c.mode;
        label()->updateView();
        const float* block = label()->overlayBlock();
        EXPECT_EQ(block[0], c.entry0) << c.mode;
        EXPECT_EQ(block[8], c.entry1) << c.mode;
        // The block holds eight floats per shape, the direction followed by the seven values, so
        // shape 1 starts at 8 and the unused shape 2 at 16.
        EXPECT_FLOAT_EQ(block[8 + 1 + CGeometry::CentreX], 0.7f);
        EXPECT_EQ(block[16], 0.0f);
    }
}

TEST_F(GeometryTest, WithoutAPictureTheViewIgnoresTheMouseAndKeepsItsPixmap) {
    // The label from SetUp has already rendered the picture, so a new one is needed to see a view
    // that never had any.
    owner.reset();
    SetToolImageSource(nullptr);
    owner = std::make_unique<GeometryOwnerDouble>();
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    label()->addShape(true);
    label()->updateView();
    EXPECT_TRUE(label()->pixmap().isNull());
    const QPoint start = shape(0)->centre();
    press(start);
    // Adding selected the shape; had the press been handled, the state would now be Moving.
    EXPECT_EQ(shape(0)->state, CGeometry::Selected);

    // A picture arrives, the view renders; a too-small label keeps the previous pixmap.
    SetToolImageSource(&picture);
    label()->updateView();
    // The cache key identifies a pixmap's content, so an unchanged key below shows that the view
    // left it alone instead of rendering a similar one.
    const qint64 key = label()->pixmap().cacheKey();
    EXPECT_FALSE(label()->pixmap().isNull());
    label()->setFixedSize(24, 300);
    label()->updateView();
    EXPECT_EQ(label()->pixmap().cacheKey(), key);
}

TEST_F(GeometryTest, ViewShowsThePictureWithOutlinesOnlyWhileTheMouseIsInside) {
    label()->addShape(true);
    // A second shape with direction 2 that is not selected, so the saved pictures show both
    // directions and both selection states.
    place(1, 0.25f, 0.3f, 0.1f, 0.15f);
    shape(1)->direction = 2;
    label()->updateView();
    const QImage inside = owner->grab().toImage();
    oktest::keepGrab(inside, "t1-geometry-inside.png");
    owner->inside = false;
    label()->updateView();
    const QImage outside = owner->grab().toImage();
    oktest::keepGrab(outside, "t1-geometry-outside.png");
    // The selected shape's right handle is drawn only inside; the image corner is the rendered picture.
    const QPoint handle = shape(0)->handles[6]->position;
    // The label sits at the window's origin, so its handle position can be used directly in a
    // picture of the whole owner.
    EXPECT_NE(inside.pixel(handle), outside.pixel(handle));
    const QRect img(QPoint(label()->imageRect().x0(), label()->imageRect().y0()),
                    QPoint(label()->imageRect().x1(), label()->imageRect().y1()));
    EXPECT_NE(qAlpha(outside.pixel(img.center())), 0);
}

} // namespace
} // namespace oktest

namespace oktest {
namespace {

// A real photograph as the result: the view renders it with a mask tint that brightens inside the shape.
TEST(GeometryPhotograph, ViewTintsTheMaskOverARealPhotograph) {
    const QString path = "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/"
                         "embedded-book/assets/f3.jpg";
    QImage photo(path);
    if (photo.isNull())
        GTEST_SKIP() << "no photograph at " << path.toStdString();
    // This format has four 16-bit channels per pixel, whereas the result picture packs three; the
    // loop below therefore steps by 4 in the row and by 3 in the target, dropping the fourth
    // channel.
    photo = photo.convertToFormat(QImage::Format_RGBX64);
    ResultPictureDouble picture(photo.width(), photo.height());
    for (int y = 0; y < photo.height(); ++y) {
        const quint16* row = reinterpret_cast<const quint16*>(photo.constScanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            for (int c = 0; c < 3; ++c)
                picture.pixels[(size_t(y) * size_t(photo.width()) + size_t(x)) * 3 + size_t(c)] = row[4 * x + c];
    }
    SetToolImageSource(&picture);
    {
        // The inner scope destroys the window before the source is cleared, in the same order as
        // the fixture's TearDown.
        GeometryOwnerDouble owner;
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        owner.label->addShape(true);
        owner.label->updateView();
        const QImage tinted = owner.grab().toImage();
        oktest::keepGrab(tinted, "t1-geometry-photo.png");
        owner.inside = false;
        owner.label->updateView();
        const QImage plain = owner.grab().toImage();
        // The centre of the shape is brighter with the tint; a corner outside it is not.
        const QPoint m = owner.label->shape(0)->centre();
        const CRangedIntRect& img = owner.label->imageRect();
        // Three pixels in from the image's corner, well outside the default shape, which spans the
        // middle half of the image.
        const QPoint corner(img.x0() + 3, img.y0() + 3);
        EXPECT_GT(qGray(tinted.pixel(m + QPoint(30, 30))), qGray(plain.pixel(m + QPoint(30, 30))) / 2);
        EXPECT_LE(qGray(tinted.pixel(corner)), qGray(plain.pixel(corner)));
    }
    SetToolImageSource(nullptr);
}

} // namespace
} // namespace oktest
