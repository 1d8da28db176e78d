/*
 * Checks the small widget helpers: cursors, the opacity slider, the context-menu button, shadowed
 * drawing, and the pulse, fit, rounding and range functions. Most cases sit in tables, and the
 * loops over them set a SCOPED_TRACE so that a failure names its row. Tests that depend on real
 * mouse input or on painting show their widget and wait until it is exposed before they send
 * events or count paints. The plain value helpers come last and run without the widget fixture.
 */
#include "widgets_support.h"

#include "gui/widgets/application_cursors.h"
#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/ranged_values.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>

namespace {

using KitTest = oktest::WidgetKitTest;

TEST_F(KitTest, CursorsLoadWithTheirHotSpots) {
    InitCursors();
    const struct {
        ApplicationCursors::Id id;
        QPoint hotSpot;
    } rows[] = {
        {ApplicationCursors::ArrowId, {0, 0}},        {ApplicationCursors::PipetteId, {0, 31}},
        {ApplicationCursors::ClosedHandId, {8, 8}},   {ApplicationCursors::OpenHandId, {8, 8}},
        {ApplicationCursors::CrossId, {16, 16}},      {ApplicationCursors::PaintId, {0, 0}},
        {ApplicationCursors::PaintStampId, {0, 0}},   {ApplicationCursors::SmoothId, {0, 0}},
        {ApplicationCursors::SmoothStampId, {0, 0}},  {ApplicationCursors::DeGhostId, {0, 0}},
        {ApplicationCursors::ClearId, {0, 0}},        {ApplicationCursors::ClearStampId, {0, 0}},
        {ApplicationCursors::DragDirectionId, {8, 8}},
    };
    // Compares the table with the enum's own count, so a new cursor id without a row stops the
    // test here instead of going unchecked.
    ASSERT_EQ(std::size(rows), size_t(ApplicationCursors::Count));
    for (const auto& row : rows) {
        SCOPED_TRACE(ApplicationCursors::resourcePath(row.id));
        // Loads the picture directly from its resource path, apart from the cursor code. A QImage
        // that cannot be loaded is null with size 0 x 0, so a missing resource fails at the size
        // check.
        const QImage image(QString::fromLatin1(ApplicationCursors::resourcePath(row.id)));
        ASSERT_EQ(image.size(), QSize(32, 32));
        EXPECT_TRUE(image.hasAlphaChannel());
        const QCursor cursor = ApplicationCursors::cursor(row.id);
        // A cursor built from a pixmap reports BitmapCursor; any standard shape here would mean
        // the picture was not used.
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.hotSpot(), row.hotSpot);
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    }
    EXPECT_EQ(ApplicationCursors::Pipette().hotSpot(), QPoint(0, 31));
}

// The slider works in whole percent, so a value read back is the rounded one: 0.333 becomes 33 and
// returns 0.33, and 0.005 is half a percent and rounds up to 1. Values outside 0 to 1 are clamped,
// and NaN counts as 0.
TEST_F(KitTest, OpacitySliderValues) {
    const struct {
        float set;
        int slider;
        float value;
    } cases[] = {
        {0.333f, 33, 0.33f}, {1.7f, 100, 1.0f}, {-0.4f, 0, 0.0f}, {0.005f, 1, 0.01f}, {std::nanf(""), 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        _gui::HDROpacitySlider slider(nullptr, "Deckkraft", "-", "+");
        // Start at 50, which is no row's result, so that every setValue() below is a real change
        // and has to report. The spies are attached afterwards and do not see this step.
        slider.slider()->setValue(50);
        QSignalSpy updated(&slider, &_gui::HDROpacitySlider::SigValueUpdated);
        QSignalSpy finished(&slider, &_gui::HDROpacitySlider::SigControlFinished);
        QSignalSpy dragging(&slider, &_gui::HDROpacitySlider::SigControlUpdated);
        slider.setValue(c.set);
        EXPECT_EQ(slider.slider()->value(), c.slider);
        EXPECT_FLOAT_EQ(slider.value(), c.value);
        // A value set by code counts as a finished change: one update and one finish, but no drag
        // report.
        EXPECT_EQ(updated.count(), 1);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(dragging.count(), 0);
    }
    _gui::HDROpacitySlider slider(nullptr, "c", "l", "r");
    slider.setDefaultValue(std::nanf(""));
    EXPECT_EQ(slider.slider()->defaultValue(), 0);
}

// Asks the style where the handle is drawn, in the slider's own coordinates. The option is filled
// by hand because QSlider keeps its initStyleOption() protected. Range and position must be
// copied, or the style would place the handle for a default range. upsideDown keeps its default of
// false, which suits a horizontal slider running left to right without inverted appearance.
QRect handleRect(const _gui::COpacitySlider* slider) {
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
}

// A double click as the window system delivers it: press, release, then the second press as a double
// click, and its release.
void doubleClick(QWidget* widget, QPoint pos) { oktest::input::doubleClick(widget, QPointF(pos)); }

TEST_F(KitTest, OpacitySliderMouse) {
    _gui::HDROpacitySlider composite(nullptr, "Größe", "-", "+");
    composite.resize(240, 50);
    composite.show();
    _gui::COpacitySlider* slider = composite.slider();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&composite));

    // A click beside the handle centres the handle under the pointer.
    slider->setValue(0);
    // Three quarters along the slider, clearly past the middle, so a click that only moved by a
    // small page step from 0 would fail the check for more than 50.
    const QPoint target(slider->width() * 3 / 4, slider->height() / 2);
    oktest::input::click(slider, QPointF(target));
    EXPECT_GT(slider->value(), 50);
    // One pixel of tolerance, because the handle can only stand at whole slider values and not at
    // every pixel.
    EXPECT_NEAR(handleRect(slider).center().x(), target.x(), 1);

    // A double click on the handle restores the default value.
    doubleClick(slider, handleRect(slider).center());
    // No default has been set yet, so 50 is the one the slider is created with.
    EXPECT_EQ(slider->value(), 50);
    composite.setDefaultValue(0.2f);
    // Moves the handle away from the new default first. handleRect() is then asked again, since
    // the double click has to land where the handle stands now.
    slider->setValue(90);
    doubleClick(slider, handleRect(slider).center());
    EXPECT_EQ(slider->value(), 20);

    // A double click beside the handle moves it there and does not reset it.
    const QPoint left(slider->width() / 8, slider->height() / 2);
    doubleClick(slider, left);
    // An eighth of the width lies below the default of 20, so this check fails if the double click
    // resets the slider after moving it.
    EXPECT_LT(slider->value(), 20);
    EXPECT_NEAR(handleRect(slider).center().x(), left.x(), 1);
}

TEST_F(KitTest, EqualOpacityDoesNotRepaint) {
    _gui::HDROpacitySlider composite(nullptr, "c", "l", "r");
    composite.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&composite));
    // Counting starts after the window is exposed, so the first paint is not included.
    oktest::EventCounter paints(composite.slider(), QEvent::Paint);
    composite.setOpacity(1.0f);
    // The slider starts fully opaque, so 1.0 is no change.
    EXPECT_EQ(paints.count, 0);
    composite.setOpacity(0.5f);
    // No event loop runs between the call and this check; a paint that was merely scheduled would
    // still count 0.
    EXPECT_EQ(paints.count, 1) << "a new opacity repaints at once";
    EXPECT_FLOAT_EQ(composite.slider()->opacity(), 0.5f);
}

// Counts the context-menu events that reach the parent. Qt passes such an event on from a child
// that ignores it, so the count shows whether the button let it through.
class MenuParent : public QWidget {
public:
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

TEST_F(KitTest, ContextButtonReportsOnlyWhenAllowed) {
    const struct {
        const char* what;
        int id;
        bool enabled;
        bool onlyWhenChecked;
        bool checked;
        // True when the button is enabled, its id is not -1, and it is checked wherever
        // onlyWhenChecked is set.
        bool emits;
    } cases[] = {
        {"plain", 4, true, false, false, true},
        {"no menu id", -1, true, false, false, false},
        {"disabled", 4, false, false, false, false},
        {"unchecked, only when checked", 4, true, true, false, false},
        {"checked, only when checked", 4, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuParent parent;
        parent.resize(120, 60);
        // Owned by the parent, which deletes it at the end of each round.
        auto* button = new _gui::CContextMenuPushButton(&parent);
        button->setGeometry(10, 10, 80, 30);
        button->setCheckable(true);
        button->setChecked(c.checked);
        button->setEnabled(c.enabled);
        button->setContextMenuId(c.id);
        button->setContextMenuOnlyWhenChecked(c.onlyWhenChecked);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy spy(button, &_gui::CContextMenuPushButton::SigContextMenu);
        // A right click through the window: Qt turns it into the context-menu request.
        oktest::input::click(button, QPointF(2, 3), Qt::RightButton);
        // Fatal on purpose: spy.at(0) below may only be read when a signal was recorded.
        ASSERT_EQ(spy.count(), c.emits ? 1 : 0);
        if (c.emits) {
            EXPECT_EQ(spy.at(0).at(0).toInt(), c.id);
            // The signal carries the global position, ready for placing a menu, while the click
            // was given in button coordinates.
            EXPECT_EQ(spy.at(0).at(1).toPoint(), button->mapToGlobal(QPoint(2, 3)));
        }
        if (c.enabled) { // Qt itself keeps events away from disabled widgets
            EXPECT_EQ(parent.menus, 1) << "the parent still gets the event";
        }
    }
}

TEST_F(KitTest, ShadowedLineDrawsItsShadowBelowRight) {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 1));
    _gui::DrawShadowedLine(&painter, QLine(2, 5, 15, 5));
    _gui::DrawShadowedCircle(&painter, QPoint(10, 14), 0); // nothing for radius 0
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red)) << "the painter is restored";
    // The painter has to be finished before the image is read.
    painter.end();
    EXPECT_EQ(image.pixelColor(8, 5), QColor(Qt::red));
    // The shadow lies one pixel below the line: the line is at y = 5, the dark grey at y = 6.
    EXPECT_EQ(image.pixelColor(8, 6), QColor(0x2E, 0x2E, 0x2E));
    EXPECT_EQ(image.pixelColor(10, 14), QColor(Qt::white));
}

TEST(KitHelpers, ValuesTable) {
    EXPECT_FLOAT_EQ(_gui::PulsePhase(3000, 2000, 0), 1.0f);
    EXPECT_FLOAT_EQ(_gui::PulsePhase(3000, 2000, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(_gui::PulsePhase(500, 2000, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(_gui::PulsePhase(0, 2000, 0.5f), 0.0f);
    // With 0 as the second argument the result is 0, not a division by zero.
    EXPECT_FLOAT_EQ(_gui::PulsePhase(500, 0, 0), 0.0f);

    const QColor from(0, 100, 200, 255), to(200, 100, 0, 55);
    // The colour runs to the second one at 0.5 and back again, alpha included. At 0.25 it is half
    // way: red (0 + 200) / 2 = 100 and alpha (255 + 55) / 2 = 155. Outside 0 to 1 it is the first
    // colour.
    EXPECT_EQ(_gui::PulseColor(from, to, 0.25f), QColor(100, 100, 100, 155));
    EXPECT_EQ(_gui::PulseColor(from, to, 0.5f), to);
    EXPECT_EQ(_gui::PulseColor(from, to, 0.75f), QColor(100, 100, 100, 155));
    EXPECT_EQ(_gui::PulseColor(from, to, 1.2f), from);
    EXPECT_EQ(_gui::PulseColor(from, to, -0.1f), from);

    // The largest size with the given proportions that fits: 2:1 in 100 x 200 is limited by the
    // width, giving 100 x 50. Proportions with a zero side return the whole area.
    EXPECT_EQ(_gui::FitSizeKeepAspect(QSizeF(200, 100), QSizeF(1, 1)), QSizeF(100, 100));
    EXPECT_EQ(_gui::FitSizeKeepAspect(QSizeF(100, 200), QSizeF(2, 1)), QSizeF(100, 50));
    EXPECT_EQ(_gui::FitSizeKeepAspect(QSizeF(100, 200), QSizeF(0, 1)), QSizeF(100, 200));

    // Halves are rounded away from zero, in both directions.
    EXPECT_EQ(_gui::RoundToInt(-2.5f), -3);
    EXPECT_EQ(_gui::RoundToInt(2.5f), 3);
    EXPECT_EQ(_gui::RoundToInt(-0.49f), 0);

    EXPECT_FLOAT_EQ(CRangedFloat(1.5f).value(), 1.0f);
    CRangedFloat f;
    // setValue() returns the value as stored, that is after clamping, with NaN turned into 0.
    EXPECT_FLOAT_EQ(f.setValue(-0.2f), 0.0f);
    EXPECT_FLOAT_EQ(f.setValue(0.4f), 0.4f);
    EXPECT_FLOAT_EQ(f.setValue(std::nanf("")), 0.0f);
    EXPECT_FLOAT_EQ(CRangedFloat(std::nanf("")).value(), 0.0f);

    CRangedRect rect;
    rect.setRect(0.8f, 0.1f, 0.2f, 1.4f);
    // Each number is clamped by itself and none are swapped: the third stays smaller than the
    // first, and just 1.4 changes, to 1.0.
    EXPECT_EQ(rect.rect(), (std::array<float, 4>{0.8f, 0.1f, 0.2f, 1.0f}));
    EXPECT_EQ(CRangedPoint(-1.0f, std::nanf("")).point(), std::make_pair(0.0f, 0.0f));
}

} // namespace
