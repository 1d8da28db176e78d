/*
 * Checks HDRSlider, which combines an inner slider and a spin box and keeps a value of its own
 * that can be snapped to a grating. User input reaches the inner widgets through their top-level
 * window, and the control reports it through valueUpdated, controlUpdated and controlFinished,
 * while the silent setters emit nothing. The fixture replaces the clock behind the double click
 * and the key throttle, so those tests advance time by hand. Tests that use pointer positions need
 * a slider made by shown(), since the positions depend on the laid-out width.
 */
#include "gui/widgets/hdrslider.h"
#include "support/engine_fixtures.h"
#include "widgets_support.h"

#include "engine/mp_settings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A settable clock for the double click and the key throttle (ticks in nanoseconds).
double g_fakeTicks = 0.0;
double fakeNow() { return g_fakeTicks; }
// One millisecond is 1e6 ticks, so a gap of 150 ms adds 1.5e8 to the clock.
void advanceMs(double ms) { g_fakeTicks += ms * 1e6; }

class Slider : public oktest::WidgetKitTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so clock and quality are changed
        // only while it is in place.
        WidgetKitTest::SetUp();
        g_fakeTicks = 5e12; // far from the zero that stands for "never pressed"
        SliderClock::setNowFunction(&fakeNow);
    }
    void TearDown() override {
        // The clock function and the quality factor are shared by the whole process. Both are put
        // back here so that neither the fake clock nor a quality of 0.25 reaches the next test.
        SliderClock::setNowFunction(nullptr);
        MP_UI_SetQuality(0.5f);
        WidgetKitTest::TearDown();
    }

    // The default step of 5 asks for the automatic step derived from the span; any other number is
    // used as given. The one-character gradient leaves the groove without a style sheet.
    static std::unique_ptr<HDRSlider> make(int minimum, int maximum, int grating = 1, bool tracking = false,
                                           int step = 5) {
        return std::make_unique<HDRSlider>(nullptr, "Radius", "niedrig", "hoch", "px", minimum, maximum, step,
                                           grating, tracking, " ", false);
    }
    // Shown at a known width, so that pointer positions mean values.
    static std::unique_ptr<HDRSlider> shown(int minimum, int maximum, int grating = 1, bool tracking = false,
                                            int step = 5) {
        auto s = make(minimum, maximum, grating, tracking, step);
        s->resize(320, 60);
        s->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
        return s;
    }
    // Both helpers return children owned by the control, so the pointers end with it and must not
    // be deleted.
    static _QSlider* inner(HDRSlider* s) { return s->findChild<_QSlider*>(); }
    static _QSpinBox* spin(HDRSlider* s) { return s->findChild<_QSpinBox*>(); }

    // Asks the style where it draws the handle, from an option filled with the slider's present
    // state. The result depends on the slider position, so it has to be computed again after every
    // change of value.
    static QPoint handleCentre(QSlider* slider) {
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = slider->sliderPosition();
        opt.sliderValue = slider->value();
        opt.subControls = QStyle::SC_All;
        return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
    }
    // Mouse input through the slider's top-level window, as real input arrives.
    static void press(QWidget* w, QPoint pos) { oktest::input::press(w, QPointF(pos)); }
    // Moves count as a drag only between press() and release(). The positions are in the
    // coordinates of the given widget.
    static void moveHeld(QWidget* w, QPoint pos) { oktest::input::move(w, QPointF(pos)); }
    static void release(QWidget* w, QPoint pos) { oktest::input::release(w, QPointF(pos)); }
};

// Counting starts when the object is created, so tests build it after their setup, and whatever
// was emitted before stays out of the totals.
struct Spies {
    explicit Spies(HDRSlider* s)
        : updated(s, &HDRSlider::valueUpdated), control(s, &HDRSlider::controlUpdated),
          finished(s, &HDRSlider::controlFinished) {}
    QSignalSpy updated, control, finished;
    int total() const { return updated.count() + control.count() + finished.count(); }
};

// ---- values

TEST_F(Slider, GratingSnapsToTheNearestMultipleAlsoBelowZero) {
    // Snapping goes to the nearest multiple: 12 / 5 = 2.4 gives 10, 13 / 5 = 2.6 gives 15, and -18
    // / 5 = -3.6 gives -20. A grating of 0 leaves the value as requested. Requests outside the
    // range end at its limits, as 140 does at 100.
    const struct {
        int minimum, maximum, grating, requested, expected;
    } cases[] = {
        {0, 100, 5, 12, 10},     {0, 100, 5, 13, 15},     {0, 100, 0, 13, 13},     {0, 100, 1, 77, 77},
        {-100, 100, 5, -12, -10}, {-100, 100, 5, -13, -15}, {-100, 100, 5, -18, -20}, {0, 180, 90, 130, 90},
        {0, 180, 90, 136, 180},  {0, 100, 5, 140, 100},   {0, 100, 5, -40, 0},
    };
    for (const auto& k : cases) {
        auto s = make(k.minimum, k.maximum, k.grating);
        s->setValueSilently(k.requested);
        // Control, inner slider and spin box must agree after a silent change too, although no
        // signal announces it to the outside.
        EXPECT_EQ(s->value(), k.expected) << "grating " << k.grating << " requested " << k.requested;
        EXPECT_EQ(inner(s.get())->value(), k.expected);
        EXPECT_EQ(spin(s.get())->value(), k.expected);
    }
}

TEST_F(Slider, AutomaticStepFollowsTheSpan) {
    // The automatic step is about a twentieth of the span, taken to a round number: 1..500 gives
    // 499 / 20 = 24.95 and so 25, and 0..180 gives 9 and so 10. The reversed range 50..10 still
    // yields a usable step of 1.
    const struct {
        int minimum, maximum, step;
    } cases[] = {{0, 30, 1}, {0, 38, 2}, {0, 60, 5},     {0, 100, 5},     {0, 180, 10},
                 {1, 500, 25}, {0, 1000, 50}, {0, 2000, 100}, {0, 20000, 1000}, {50, 10, 1}};
    for (const auto& k : cases) {
        auto s = make(k.minimum, k.maximum);
        EXPECT_EQ(s->singleStep(), k.step) << k.minimum << ".." << k.maximum;
        EXPECT_EQ(inner(s.get())->singleStep(), k.step);
    }
    EXPECT_EQ(make(0, 2000, 1, false, 7)->singleStep(), 7) << "any other step is taken as given";
}

TEST_F(Slider, ConstructorFormsAndTheirDisplay) {
    HDRSlider percent(nullptr, "Stärke", "wenig", "viel", true);
    // The short forms take neither name nor unit. They get the placeholder texts listed below and
    // hide their number.
    HDRSlider shortForm(nullptr, "niedrig", "hoch");
    HDRSlider shortRange(nullptr, "niedrig", "hoch", -50, 50);
    const struct {
        HDRSlider* s;
        const char* name;
        const char* unit;
        int minimum, maximum, step;
        bool numberShown;
    } cases[] = {{&percent, "Stärke", "%", 0, 100, 5, true},
                 {&shortForm, "UNDEFINED", "XXX", 0, 100, 5, false},
                 {&shortRange, "UNDEFINED", "XXX", -50, 50, 5, false}};
    for (const auto& k : cases) {
        EXPECT_EQ(k.s->name(), QString::fromUtf8(k.name));
        EXPECT_EQ(k.s->unit(), QString::fromUtf8(k.unit));
        EXPECT_EQ(k.s->minimum(), k.minimum);
        EXPECT_EQ(k.s->maximum(), k.maximum);
        EXPECT_EQ(k.s->singleStep(), k.step);
        EXPECT_EQ(k.s->pageStep(), 0);
        EXPECT_FLOAT_EQ(k.s->relativeDefaultValue(), 0.5f);
        EXPECT_FALSE(k.s->m_bTracking);
        EXPECT_TRUE(k.s->m_bResetOnDoubleClick);
        EXPECT_FALSE(k.s->m_bIsRadius);
        // isHidden() is used because these controls are never shown: isVisible() would be false
        // for every child, whether or not the control had hidden it.
        EXPECT_EQ(spin(k.s)->isHidden(), !k.numberShown) << k.name;
        EXPECT_TRUE(inner(k.s)->styleSheet().isEmpty()) << "a one-character gradient leaves the groove alone";
    }
    shortForm.setLabelsVisible(true);
    EXPECT_FALSE(spin(&shortForm)->isHidden());
    // A gradient of more than one character is placed into a horizontal qlineargradient on the
    // inner slider, so the string has to consist of valid gradient stops.
    percent.setGradient("stop:0 #000, stop:1 #fff");
    EXPECT_TRUE(inner(&percent)->styleSheet().contains("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #000"));
}

TEST_F(Slider, RelativeValuesRoundTripAndCoverTheRange) {
    auto s = make(0, 10);
    s->setRelativeValue(1.0f);
    EXPECT_EQ(s->value(), 10);
    EXPECT_EQ(s->relativeValue(), 1.0f);
    s->setRelativeValue(0.5f);
    EXPECT_EQ(s->value(), 5);

    auto p = make(0, 100);
    // Going to a fraction and back must return each integer exactly. This is not a given: 0.29f
    // lies slightly below 0.29, so a plain truncation of 0.29f * 100 in double precision would
    // return 28.
    for (int v = 0; v <= 100; ++v) {
        p->setValueSilently(v);
        p->setRelativeValue(p->relativeValue());
        ASSERT_EQ(p->value(), v);
    }

    // Not a number reads as 0; out-of-range values clamp; rounding goes half away from zero.
    auto r = make(20, 80);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value is moved to 60 before each NaN, since a control already at its minimum of 20 could
    // not show that the call had any effect.
    r->setValueSilently(60);
    r->setRelativeValue(nan);
    EXPECT_EQ(r->value(), 20);
    r->setValueSilently(60);
    r->setRelativeValueRounded(nan);
    EXPECT_EQ(r->value(), 20);
    r->setRelativeValue(3.0f);
    EXPECT_EQ(r->value(), 80);
    r->setRelativeValueRounded(-2.0f);
    EXPECT_EQ(r->value(), 20);
    r->setRelativeValueRounded(0.125f); // 7.5 -> 8
    EXPECT_EQ(r->value(), 28);
    r->setRelativeValueRounded(0.12f); // 7.2 -> 7
    EXPECT_EQ(r->value(), 27);
    r->setValueSilently(50);
    EXPECT_FLOAT_EQ(r->relativeValue(), 0.5f);
    EXPECT_FLOAT_EQ(r->relativeValueClamped(), 0.5f);

    // Defaults: half way at first, truncated, rounded, clamped.
    EXPECT_FLOAT_EQ(r->relativeDefaultValue(), 0.5f);
    // The default is an integer inside 20..80, so a fraction is quantised: 0.125 * 60 = 7.5 is
    // truncated to 7 and reads back as 7 / 60, while the rounding form below stores 8. A default
    // of 500 is held at 80 and reads as 1.
    r->setRelativeDefault(0.125f);
    EXPECT_FLOAT_EQ(r->relativeDefaultValue(), 7.0f / 60.0f);
    r->setRelativeDefaultRounded(0.125f);
    EXPECT_FLOAT_EQ(r->relativeDefaultValue(), 8.0f / 60.0f);
    r->setRelativeDefault(nan);
    EXPECT_EQ(r->relativeDefaultValue(), 0.0f);
    r->setDefaultValue(500);
    EXPECT_EQ(r->relativeDefaultValue(), 1.0f);

    // An empty range reads 0 everywhere.
    auto e = make(5, 5);
    EXPECT_EQ(e->relativeValue(), 0.0f);
    EXPECT_EQ(e->relativeValueClamped(), 0.0f);
    EXPECT_EQ(e->relativeDefaultValue(), 0.0f);
    e->setRelativeValue(0.7f);
    EXPECT_EQ(e->value(), 5);
}

TEST_F(Slider, SilentSettersEmitNothingAndDecideWhatTheNextUpdateReports) {
    auto s = make(0, 100);
    Spies spies(s.get());
    // The control is itself a QAbstractSlider. Its inherited signal must stay quiet as well, or
    // code connected to the base class would see the silent changes.
    QSignalSpy baseChanged(s.get(), &QAbstractSlider::valueChanged);
    s->setValueSilently(30);
    s->setRelativeValue(0.4f);
    s->setRelativeValueRounded(0.45f);
    s->setDefaultValue(10);
    s->setRelativeDefault(0.2f);
    s->restoreRelativeValue(0.6f);
    s->resetToDefault();
    s->setEnabledSilently(false);
    s->setEnabledSilently(true);
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(baseChanged.count(), 0);

    // After a restore the restored value counts as reported; after a reset the value is reported again;
    // any other silent change is reported by the next update.
    const struct {
        const char* what;
        std::function<void(HDRSlider*)> set;
        int reported;
    } cases[] = {
        {"restore", [](HDRSlider* x) { x->restoreRelativeValue(0.3f); }, 0},
        {"relative", [](HDRSlider* x) { x->setRelativeValue(0.7f); }, 1},
        {"reset to the value last reported", [](HDRSlider* x) { x->resetToDefault(); }, 1},
    };
    for (const auto& k : cases) {
        k.set(s.get());
        const int before = spies.updated.count();
        const int finishedBefore = spies.finished.count();
        // An update emits controlFinished each time, but valueUpdated only when the value still
        // counts as unreported. The two counts are therefore compared separately, as differences
        // from before the call.
        s->sliderUpdated(); // what a key press or a release runs
        EXPECT_EQ(spies.updated.count() - before, k.reported) << k.what;
        EXPECT_EQ(spies.finished.count() - finishedBefore, 1) << k.what;
    }
}

// ---- signals from the user

TEST_F(Slider, DragWithoutTrackingReportsOnceOnRelease) {
    auto s = shown(0, 100);
    _QSlider* sl = inner(s.get());
    Spies spies(s.get());
    // The start point is fixed before the press, and each move is an offset from it. Asking for
    // the handle again during the drag would give a point that moves along.
    const QPoint start = handleCentre(sl);
    press(sl, start);
    for (int dx = 10; dx <= 120; dx += 10)
        moveHeld(sl, start + QPoint(dx, 0));
    EXPECT_GT(sl->value(), 20);
    EXPECT_EQ(spin(s.get())->value(), sl->value()) << "the spin box follows the handle";
    // During the drag only the inner slider and the spin box change. Code that reads the control
    // itself keeps getting the old value, which matches the absence of signals.
    EXPECT_EQ(s->value(), 0) << "the control's value waits for the release";
    EXPECT_EQ(spies.total(), 0);
    release(sl, start + QPoint(120, 0));
    EXPECT_EQ(spies.updated.count(), 1);
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(spies.control.count(), 0);
    EXPECT_EQ(s->value(), sl->value());
}

TEST_F(Slider, DragWithTrackingReportsEveryChangedSnappedValue) {
    auto s = shown(0, 100, 5, true);
    _QSlider* sl = inner(s.get());
    Spies spies(s.get());
    QSignalSpy moves(sl, &QSlider::valueChanged);
    const QPoint start = handleCentre(sl);
    press(sl, start);
    std::vector<int> snappedSeen;
    int finishedDuringDrag = 0;
    for (int dx = 3; dx <= 90; dx += 3) {
        moveHeld(sl, start + QPoint(dx, 0));
        snappedSeen.push_back(s->value());
        // This adds the running total after every move, so the sum stays 0 only if no
        // controlFinished came at any point of the drag.
        finishedDuringDrag += spies.finished.count();
    }
    // One valueUpdated per change of the snapped value (the first change counts too), one controlUpdated
    // per move of the handle.
    int changes = 0, last = std::numeric_limits<int>::max();
    for (int v : snappedSeen)
        if (v != last) {
            ++changes;
            last = v;
        }
    // Shows that the drag really moved the handle many times; with few or no moves the comparisons
    // of counts below would prove little.
    EXPECT_GT(moves.count(), 15);
    EXPECT_EQ(s->value() % 5, 0);
    EXPECT_EQ(spies.control.count(), moves.count());
    EXPECT_EQ(spies.updated.count(), changes);
    EXPECT_EQ(finishedDuringDrag, 0);
    release(sl, start + QPoint(90, 0));
    EXPECT_EQ(spies.finished.count(), 1);
}

TEST_F(Slider, SpinBoxEntryReportsValueAndFinish) {
    auto s = shown(0, 100, 5);
    Spies spies(s.get());
    _QSpinBox* box = spin(s.get());
    box->setFocus();
    // Selecting the old text makes the typed digits replace it instead of being inserted next to
    // it.
    box->selectAll();
    oktest::input::keys(box, "42");
    EXPECT_EQ(spies.total(), 0) << "typing alone reports nothing";
    // Return commits the entry: 42 is snapped to 40 by the grating of 5, and one value report and
    // one finish follow.
    oktest::input::key(box, Qt::Key_Return);
    EXPECT_EQ(s->value(), 40);
    EXPECT_EQ(inner(s.get())->value(), 40);
    EXPECT_EQ(spies.updated.count(), 1);
    EXPECT_EQ(spies.finished.count(), 1);
}

// ---- input details

TEST_F(Slider, DoubleClickOnTheHandleRestoresTheDefault) {
    const struct {
        double gapMs;
        bool resetEnabled;
        int valueAfter;
        int reportedOnSecondRelease;
    } cases[] = {{150, true, 50, 1}, {250, true, 80, 0}, {150, false, 80, 0}};
    // The 150 ms gap counts as a double click and the 250 ms gap does not, so the limit lies
    // between them. The third case shows that the short gap does nothing once the reset is
    // switched off.
    for (const auto& k : cases) {
        auto s = shown(0, 100);
        s->m_bResetOnDoubleClick = k.resetEnabled;
        s->setValueSilently(80);
        _QSlider* sl = inner(s.get());
        press(sl, handleCentre(sl));
        release(sl, handleCentre(sl));
        // The spies start after the first click, whose release has already reported 80. A second
        // release without a reset then has nothing new to report and only finishes.
        Spies spies(s.get());
        advanceMs(k.gapMs);
        press(sl, handleCentre(sl));
        // The second press stays silent even when it is recognised as a double click; the default
        // is reported by the release that follows.
        EXPECT_EQ(spies.total(), 0);
        release(sl, handleCentre(sl));
        EXPECT_EQ(s->value(), k.valueAfter) << k.gapMs << " ms";
        EXPECT_EQ(spin(s.get())->value(), k.valueAfter);
        EXPECT_EQ(spies.updated.count(), k.reportedOnSecondRelease) << k.gapMs << " ms";
        EXPECT_EQ(spies.finished.count(), 1);
    }
}

TEST_F(Slider, ClickOnTheGrooveMovesTheHandleThereOnRelease) {
    for (const auto& range : {std::pair<int, int>{0, 100}, {10, 90}}) {
        auto s = shown(range.first, range.second);
        // Places the handle near the right end, so that the click at the left edge hits the groove
        // and not the handle.
        s->setValueSilently(range.second - 10);
        _QSlider* sl = inner(s.get());
        Spies spies(s.get());
        const QPoint nearLeft(1, sl->height() / 2);
        press(sl, nearLeft);
        EXPECT_EQ(s->value(), range.second - 10) << "the press alone does nothing";
        release(sl, nearLeft);
        EXPECT_EQ(s->value(), range.first);
        EXPECT_EQ(spies.updated.count(), 1);
        EXPECT_EQ(spies.finished.count(), 1);

        // Half way along the groove: truncate(x / width * (span + 2) + minimum - 1).
        const QPoint middle(sl->width() / 2, sl->height() / 2);
        press(sl, middle);
        release(sl, middle);
        const int span = range.second - range.first;
        EXPECT_EQ(s->value(), static_cast<int>(std::trunc(double(middle.x()) / sl->width() * (span + 2) +
                                                          range.first - 1)));
    }
}

TEST_F(Slider, HeldArrowKeyIsThrottled) {
    // The hundred presses come at 0, 10, ... 990 ms. An interval of 100 ms accepts those at 0,
    // 100, ... 900, which makes 10 steps; 400 ms accepts 0, 400 and 800, which makes 3; an
    // interval of 0 lets all of them through.
    const struct {
        double intervalMs;
        int steps;
    } cases[] = {{100, 10}, {400, 3}, {0, 100}};
    for (const auto& k : cases) {
        // With a step of 1 and a start at 0, the final value equals the number of accepted
        // presses.
        auto s = shown(0, 1000, 1, false, 1);
        s->setKeyInterval(k.intervalMs);
        _QSlider* sl = inner(s.get());
        sl->setFocus();
        // One second of auto-repeat at one key every 10 ms, through the window to the focused slider.
        for (int i = 0; i < 100; ++i) {
            // The first press is a real one and the later ones carry the auto-repeat flag, with a
            // single release at the end, as when a key is held down.
            qt_handleKeyEvent(oktest::input::windowOf(sl), QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(),
                              i > 0);
            advanceMs(10);
        }
        qt_handleKeyEvent(oktest::input::windowOf(sl), QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString());
        EXPECT_EQ(s->value(), k.steps) << k.intervalMs << " ms interval";
    }
}

TEST_F(Slider, WheelOverAnUnfocusedSpinBoxScrollsTheParent) {
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    // The control belongs to the parent on the stack, which deletes it, so no smart pointer is
    // used here.
    auto* s = new HDRSlider(&parent, "Stärke", "niedrig", "hoch", "%", 0, 100, 5, 1, false, " ", false);
    layout->addWidget(s);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    s->setValueSilently(50);
    oktest::EventCounter parentWheels(&parent, QEvent::Wheel);
    oktest::EventCounter sliderWheels(s, QEvent::Wheel);
    oktest::EventCounter boxWheels(spin(s), QEvent::Wheel);
    _QSpinBox* box = spin(s);
    // Showing the window may have given the spin box the focus, which would make it use the wheel
    // itself.
    box->clearFocus();
    ASSERT_FALSE(box->hasFocus());
    const auto wheel = [&] {
        oktest::input::wheel(box, QPointF(box->width() / 2, box->height() / 2), QPoint(0, 120));
    };
    wheel();
    // Each level sees the event once: the box refuses it, then the control does, and so it reaches
    // the parent, where a scroll area could use it.
    EXPECT_EQ(boxWheels.count, 1);
    EXPECT_EQ(sliderWheels.count, 1);
    EXPECT_EQ(parentWheels.count, 1);
    EXPECT_EQ(s->value(), 50);
    EXPECT_EQ(box->value(), 50);

    // With the focus the wheel changes the number.
    parent.activateWindow();
    box->setFocus();
    // Window activation and focus may arrive later through the event loop, so the test waits for
    // them before it turns the wheel again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    wheel();
    // The parent's count stays at 1 because the focused box consumes the second event. The new
    // number is not fixed here, only that it differs from 50 and reaches the control.
    EXPECT_EQ(parentWheels.count, 1);
    EXPECT_NE(box->value(), 50);
    EXPECT_EQ(s->value(), box->value());
}

TEST_F(Slider, DisabledControlHidesItsNumber) {
    auto s = make(0, 100);
    _QSpinBox* box = spin(s.get());
    // The style sheet is saved beforehand, because disabling appends a colour rule to it and
    // enabling has to remove exactly that rule again.
    const QString plain = box->styleSheet();
    s->setEnabledSilently(false);
    EXPECT_FALSE(s->isEnabled());
    // A widget's palette answers for its present enabled state, so the background colour is read
    // after the control has been disabled.
    const QColor bg = box->palette().color(box->backgroundRole());
    const QString digits = QString::asprintf("QSpinBox { color : rgba( %i, %i, %i, %i ); }", bg.red(), bg.green(),
                                             bg.blue(), bg.alpha());
    EXPECT_EQ(box->styleSheet(), plain + " " + digits);
    EXPECT_EQ(box->palette().color(QPalette::Text), bg) << "the digits are drawn in the background colour";
    s->setEnabledSilently(true);
    EXPECT_TRUE(s->isEnabled());
    EXPECT_EQ(box->styleSheet(), plain);
    EXPECT_NE(box->palette().color(QPalette::Text), bg);
}

// ---- radius controls

TEST_F(Slider, RadiusControlFollowsTheQualityFactorSilently) {
    oktest::RecordingHost host;
    WidgetHost::setHost(&host);
    auto s = make(0, 500);
    // The flag is a public member and is set after construction. It has to be in place before the
    // first paint, since painting is where the control checks the quality factor.
    s->m_bIsRadius = true;
    s->setValueSilently(100);
    Spies spies(s.get());

    MP_UI_SetQuality(0.25f);
    testing::internal::CaptureStdout();
    // grab() renders the control without showing it and so triggers the paint that performs the
    // rescaling. Changing the quality alone leaves the maximum as it was.
    s->grab();
    const std::string console = oktest::stripCR(testing::internal::GetCapturedStdout());
    EXPECT_EQ(console, "SliderMax from 500 to 250\n");
    // At quality 0.5 the maximum is 500, so 0.25 gives 500 * 0.25 / 0.5 = 250. The value keeps its
    // relative position: 100 of 500 is 0.2, which is 50 of 250. Inner slider and spin box must get
    // the same limit.
    EXPECT_EQ(s->maximum(), 250);
    EXPECT_EQ(inner(s.get())->maximum(), 250);
    EXPECT_EQ(spin(s.get())->maximum(), 250);
    EXPECT_FLOAT_EQ(s->relativeValue(), 0.2f);
    EXPECT_FLOAT_EQ(s->relativeDefaultValue(), 0.5f);
    EXPECT_EQ(spies.total(), 0);
    ASSERT_EQ(host.radiusTexts.size(), 1u);
    EXPECT_EQ(host.radiusTexts[0], "Radius");

    // Unchanged quality: no rescaling, but the name goes to the preview on every paint.
    testing::internal::CaptureStdout();
    s->grab();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(host.radiusTexts.size(), 2u);

    // Back to 0.5: the initial maximum returns.
    MP_UI_SetQuality(0.5f);
    testing::internal::CaptureStdout();
    s->grab();
    EXPECT_EQ(oktest::stripCR(testing::internal::GetCapturedStdout()), "SliderMax from 250 to 500\n");
    EXPECT_EQ(s->maximum(), 500);
    EXPECT_FLOAT_EQ(s->relativeDefaultValue(), 0.5f);

    // Other controls neither rescale nor report.
    auto plain = make(0, 500);
    MP_UI_SetQuality(0.25f);
    plain->grab();
    EXPECT_EQ(plain->maximum(), 500);
    // Three paints of the radius control gave three texts. The plain control's paint adds none,
    // although the quality has changed again.
    EXPECT_EQ(host.radiusTexts.size(), 3u);
}

} // namespace
