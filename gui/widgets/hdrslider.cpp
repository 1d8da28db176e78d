/*
 * Builds a labelled slider from an inner slider and a spin box laid out inside an outer
 * QAbstractSlider, which holds the committed value. User input from either child ends in
 * setValueSilently(), which snaps the value and writes it to all three objects with their signals
 * blocked, so no change echoes back. emitIfChanged() then announces a value that differs from the
 * last one announced, and controlFinished() marks the end of an interaction. Values set from code
 * go through the same silent path and announce nothing. Key throttling and double-press detection
 * share the replaceable clock in SliderClock.
 */
#include "hdrslider.h"

#include "widget_host.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Null selects the engine clock.
std::atomic<SliderClock::NowFunction> g_now{nullptr};

// The spin box without its arrow buttons.
const char* const kSpinBoxSheet =
    "QSpinBox::up-button { width: 0px; height: 0px; } QSpinBox::down-button { width: 0px; height: 0px; }";

constexpr int kNone = INT_MAX; // no value emitted yet

// A relative value as the setters read it: not a number counts as 0.
inline float relative(float x) { return std::isnan(x) ? 0.0f : x; }

// A value computed in double, limited to the int range (truncated toward zero).
inline int toIntClamped(double v) {
    if (std::isnan(v))
        return 0;
    // Limiting comes before the cast because converting a double outside the int range is
    // undefined behaviour.
    return static_cast<int>(std::max(static_cast<double>(INT_MIN), std::min(static_cast<double>(INT_MAX), v)));
}

inline double roundHalfAway(double v) { return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The keyboard step chosen from the span of the range.
int automaticStep(int minimum, int maximum) {
    // The span is taken in 64 bits because maximum - minimum can exceed int. A range of 0..100
    // gives 5.1, cut to 5, so the step is 5; 0..255 gives 12.85, cut to 12, so the step is 10.
    const float g = std::trunc(static_cast<float>(static_cast<int64_t>(maximum) - minimum) / 20.0f + 0.1f);
    if (g < 2.0f)
        return 1;
    if (g < 3.0f)
        return 2;
    if (g < 8.0f)
        return 5;
    if (g < 16.0f)
        return 10;
    if (g < 37.0f)
        return 25;
    if (g < 75.0f)
        return 50;
    if (g < 175.0f)
        return 100;
    if (g < 375.0f)
        return 250;
    if (g < 750.0f)
        return 500;
    return 1000;
}

QLabel* captionLabel(const QString& text, Qt::Alignment alignment, const char* sheet, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(alignment);
    label->setStyleSheet(WidgetHost::resolveStyleSheet(QString::fromLatin1(sheet)));
    return label;
}

} // namespace

// --- clock --------------------------------------------------------------------------------------------------

namespace SliderClock {

void setNowFunction(NowFunction now) { g_now.store(now); }

double now() {
    const NowFunction fn = g_now.load();
    return fn ? fn() : MP_TimeNow();
}

// The start must come from now() on the same clock. A replacement function counts nanoseconds and
// the result is in milliseconds: a difference of 200,000,000 gives 200.
double since(double start) {
    const NowFunction fn = g_now.load();
    return fn ? (fn() - start) / 1e9 * 1000.0 : MP_TimeSince(start);
}

} // namespace SliderClock

// --- spin box and inner slider ------------------------------------------------------------------------------

_QSpinBox::_QSpinBox(QWidget* parent) : QSpinBox(parent) {}

// Without focus the wheel event is passed on to the parent, so scrolling over the box does not
// alter the number.
void _QSpinBox::wheelEvent(QWheelEvent* event) {
    if (hasFocus())
        QSpinBox::wheelEvent(event);
    else
        event->ignore();
}

_QSlider::_QSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

void _QSlider::mousePressEvent(QMouseEvent* event) { QSlider::mousePressEvent(event); }

void _QSlider::mouseReleaseEvent(QMouseEvent* event) {
    // With page step 0 a press on the groove does nothing by itself: its release moves the handle there.
    if (!isSliderDown() && width() > 0) {
        const double x = event->position().x();
        const double span = static_cast<double>(maximum()) - minimum();
        // The span is widened by one step at each end so that both limits are easy to hit;
        // setValue() cuts the excess. With 0..100 and a width of 200, x = 100 gives 0.5 * 102 - 1
        // = 50, x = 0 gives -1 and becomes 0, x = 200 gives 101 and becomes 100. The handle is not
        // down here, so the resulting valueChanged commits the value at once.
        setValue(toIntClamped(std::trunc(x / width() * (span + 2.0) + minimum() - 1.0)));
    }
    QSlider::mouseReleaseEvent(event);
}

void _QSlider::keyPressEvent(QKeyEvent* event) {
    // Auto-repeated keys would race the handle across the range: at most one key press per interval.
    if (SliderClock::since(m_fLastKeyTime) >= m_fKeyInterval) {
        // The time is stored only for a key that is let through, so dropped repeats do not prolong
        // the wait. With an interval of 100 ms, after a key accepted at 0, those at 30, 60 and 90
        // are dropped and one at 120 passes.
        m_fLastKeyTime = SliderClock::now();
        QSlider::keyPressEvent(event);
    } else {
        // A dropped key is still accepted; otherwise it would travel on to the parent widgets.
        event->accept();
    }
}

// --- HDRSlider ----------------------------------------------------------------------------------------------

HDRSlider::HDRSlider(QWidget* parent, const QString& name, const QString& lowCaption, const QString& highCaption,
                     const QString& unit, int minimum, int maximum, int step, int grating, bool tracking,
                     const QString& gradient, bool centeredLayout)
    : QAbstractSlider(parent), m_bTracking(tracking) {
    build(name, lowCaption, highCaption, unit, minimum, maximum, step, grating, gradient, true, centeredLayout);
}

HDRSlider::HDRSlider(QWidget* parent, const QString& name, const QString& lowCaption, const QString& highCaption,
                     bool centeredLayout)
    : QAbstractSlider(parent), m_bTracking(false) {
    // The one-character gradient makes setGradient() leave the groove's style alone.
    build(name, lowCaption, highCaption, tr("%"), 0, 100, 5, 1, QStringLiteral(" "), true, centeredLayout);
}

HDRSlider::HDRSlider(QWidget* parent, const QString& lowCaption, const QString& highCaption)
    : QAbstractSlider(parent), m_bTracking(false) {
    // The placeholder name and unit stay hidden, because the value display is switched off.
    build(QStringLiteral("UNDEFINED"), lowCaption, highCaption, QStringLiteral("XXX"), 0, 100, 5, 1,
          QStringLiteral(" "), false, false);
}

HDRSlider::HDRSlider(QWidget* parent, const QString& lowCaption, const QString& highCaption, int minimum,
                     int maximum)
    : QAbstractSlider(parent), m_bTracking(false) {
    build(QStringLiteral("UNDEFINED"), lowCaption, highCaption, QStringLiteral("XXX"), minimum, maximum, 5, 1,
          QStringLiteral(" "), false, false);
}

HDRSlider::~HDRSlider() = default;

void HDRSlider::build(const QString& name, const QString& lowCaption, const QString& highCaption,
                      const QString& unit, int minimum, int maximum, int step, int grating, const QString& gradient,
                      bool valueDisplayShown, bool centeredLayout) {
    m_sName = name;
    m_sUnit = unit;
    m_bResetOnDoubleClick = true;

    // State.
    QAbstractSlider::setRange(minimum, maximum);
    m_fLastPressTime = 0.0;
    m_iLastEmittedValue = kNone;
    // Read back rather than taken from the parameters, since setRange() raises a maximum that lies
    // below the minimum. rescaleRadius() computes from these initial limits, so repeated rescaling
    // does not accumulate.
    m_iInitialMinimum = this->minimum();
    m_iInitialMaximum = this->maximum();
    m_bIsRadius = false;
    // A step of 5 means "choose from the range", so a caller cannot force a literal 5 on a wide
    // range. The range has to be set before this line and before the default below.
    setSingleStep(step == 5 ? automaticStep(this->minimum(), this->maximum()) : step);
    setPageStep(0);
    setRelativeDefault(0.5f);
    // snapped() divides by the grating, so 0 becomes 1, which leaves values unchanged.
    m_uGrating = grating == 0 ? 1u : static_cast<unsigned>(grating);

    // Caption row.
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignTop);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* captions = new QHBoxLayout();
    captions->setSpacing(0);
    captions->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(captions);
    captions->addWidget(captionLabel(lowCaption, Qt::AlignLeft | Qt::AlignBottom, "font: 9px;", this));

    m_pSpinBox = new _QSpinBox(this);
    m_pNameLabel = new QLabel(name, this);
    m_pUnitLabel = new QLabel(unit, this);
    m_pNameLabel->setStyleSheet(WidgetHost::resolveStyleSheet(QStringLiteral("font: 10px;")));
    m_pUnitLabel->setStyleSheet(WidgetHost::resolveStyleSheet(QStringLiteral("font: 11px;")));
    m_pSpinBox->setFixedWidth(40);
    if (centeredLayout) {
        auto* centre = new QHBoxLayout();
        centre->addStretch(8);
        m_pNameLabel->setAlignment(Qt::AlignVCenter);
        centre->addWidget(m_pNameLabel);
        m_pLeftSpacer = new QSpacerItem(4, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        centre->addSpacerItem(m_pLeftSpacer);
        m_pSpinBox->setAlignment(Qt::AlignVCenter);
        centre->addWidget(m_pSpinBox);
        m_pRightSpacer = new QSpacerItem(4, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        centre->addSpacerItem(m_pRightSpacer);
        m_pUnitLabel->setAlignment(Qt::AlignVCenter);
        centre->addWidget(m_pUnitLabel);
        centre->addStretch(8);
        captions->addLayout(centre);
    } else {
        m_pNameLabel->setMinimumWidth(90);
        m_pNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        captions->addWidget(m_pNameLabel);
        captions->addSpacing(2);
        captions->addWidget(m_pSpinBox);
        captions->addSpacing(2);
        m_pUnitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        captions->addWidget(m_pUnitLabel);
    }
    captions->addWidget(captionLabel(highCaption, Qt::AlignRight | Qt::AlignBottom, "font: 9px;", this));

    // StrongFocus leaves out focus by wheel, which a spin box accepts by default; the focus test
    // in _QSpinBox::wheelEvent() depends on this.
    m_pSpinBox->setFocusPolicy(Qt::StrongFocus);
    m_pSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pSpinBox->setRange(this->minimum(), this->maximum());
    m_pSpinBox->setValue(value());
    m_pSpinBox->setStyleSheet(WidgetHost::resolveStyleSheet(QString::fromLatin1(kSpinBoxSheet)));
    m_pSpinBox->setContextMenuPolicy(Qt::NoContextMenu);
    // A typed number is reported when editing ends, not at each digit; otherwise typing 120 would
    // commit 1 and 12 on the way.
    m_pSpinBox->setKeyboardTracking(false);
    // Connected after the range and value are set, because spinboxUpdated() uses m_pSlider, which
    // is created further down.
    connect(m_pSpinBox, &QSpinBox::valueChanged, this, &HDRSlider::spinboxUpdated);

    m_pNameLabel->setVisible(valueDisplayShown);
    setLabelsVisible(valueDisplayShown);

    // Slider row.
    auto* sliderRow = new QHBoxLayout();
    sliderRow->setSpacing(0);
    sliderRow->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(sliderRow);
    m_pSlider = new _QSlider(Qt::Horizontal, this);
    m_pSlider->setFixedHeight(14);
    m_pSlider->setRange(this->minimum(), this->maximum());
    m_pSlider->setSingleStep(singleStep());
    m_pSlider->setPageStep(pageStep());
    m_pSlider->setValue(value());
    // The inner slider tracks even when m_bTracking is false, so the spin box can follow the drag;
    // sliderUpdated() decides whether the drag is committed.
    m_pSlider->setTracking(true);
    sliderRow->addWidget(m_pSlider);
    setGradient(gradient);

    // Slots run in the order of connection, and this one must be first. With a grating of 10 and
    // the handle at 17, the box gets 17 here and then 20 from sliderUpdated(); in the reverse
    // order it would be left showing 17.
    connect(m_pSlider, &QSlider::valueChanged, this, &HDRSlider::updateSpinBoxValue);
    connect(m_pSlider, &QSlider::valueChanged, this, &HDRSlider::sliderUpdated);
    connect(m_pSlider, &QSlider::sliderReleased, this, &HDRSlider::sliderUpdated);
    connect(m_pSlider, &QSlider::sliderPressed, this, &HDRSlider::sliderClicked);
}

// Rounds to the nearest multiple of the grating, counted from zero and not from the minimum, with
// halves going up. For a grating of 10, 17 gives 22 - 2 = 20, and -13 gives -8 with remainder 2,
// so -10. The result may lie outside the range; setValue() limits it afterwards.
int HDRSlider::snapped(int v) const {
    // Signed 64-bit arithmetic with a floor modulo: negative values snap like positive ones.
    const int64_t g = m_uGrating;
    const int64_t s = static_cast<int64_t>(v) + g / 2;
    int64_t m = s % g;
    if (m < 0)
        m += g;
    return static_cast<int>(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, s - m)));
}

// The common path for storing a value. The children receive value() rather than v, so they show
// the number after snapping and limiting. m_iLastEmittedValue is left alone; callers that need it
// changed do so themselves.
void HDRSlider::setValueSilently(int v) {
    {
        const QSignalBlocker block(this);
        QAbstractSlider::setValue(snapped(v));
    }
    const QSignalBlocker blockSpin(m_pSpinBox);
    const QSignalBlocker blockSlider(m_pSlider);
    m_pSpinBox->setValue(value());
    m_pSlider->setValue(value());
}

float HDRSlider::relativeValue() const {
    const int64_t span = static_cast<int64_t>(maximum()) - minimum();
    if (span == 0)
        return 0.0f;
    return static_cast<float>(static_cast<int64_t>(value()) - minimum()) / static_cast<float>(span);
}

float HDRSlider::relativeValueClamped() const {
    const int64_t span = static_cast<int64_t>(maximum()) - minimum();
    if (span <= 0)
        return 0.0f;
    return std::max(0.0f, std::min(1.0f, relativeValue()));
}

void HDRSlider::setRelativeValue(float x) {
    x = std::max(0.0f, std::min(1.0f, relative(x)));
    const int64_t span = static_cast<int64_t>(maximum()) - minimum();
    // Using span + 1 gives the truncation a margin, so relativeValue() converts back to the same
    // number: 29 of 0..100 is 0.29, and 101 * 0.29 = 29.29 gives 29, where a product just under 29
    // would give 28. At x = 1 the result is one above the maximum and is limited when stored.
    const float steps = std::trunc(static_cast<float>(span + 1) * x);
    setValueSilently(toIntClamped(static_cast<double>(steps) + minimum()));
}

// Rounds to the nearest value instead of truncating: on 0..10, 0.25 gives 2.5 and so 3, while
// setRelativeValue() gives 2. An x outside 0..1 is limited at the end.
void HDRSlider::setRelativeValueRounded(float x) {
    const double span = static_cast<double>(maximum()) - minimum();
    const double v = minimum() + roundHalfAway(span * static_cast<double>(relative(x)));
    setValueSilently(toIntClamped(std::max<double>(minimum(), std::min<double>(maximum(), v))));
}

void HDRSlider::restoreRelativeValue(float x) {
    setRelativeValue(x);
    // Records the stored value as already announced, so committing it again unchanged emits no
    // valueUpdated().
    m_iLastEmittedValue = m_pSlider->value();
}

// Limited to the range but not snapped; snapping happens when the default is applied.
void HDRSlider::setDefaultValue(int v) { m_iDefaultValue = std::max(minimum(), std::min(maximum(), v)); }

float HDRSlider::relativeDefaultValue() const {
    const int64_t span = static_cast<int64_t>(maximum()) - minimum();
    if (span == 0)
        return 0.0f;
    return static_cast<float>(static_cast<int64_t>(m_iDefaultValue) - minimum()) / static_cast<float>(span);
}

void HDRSlider::setRelativeDefault(float x) {
    x = std::max(0.0f, std::min(1.0f, relative(x)));
    const double span = static_cast<double>(maximum()) - minimum();
    // Multiplies by the span, not span + 1, so the default for 0.5 on 0..255 is 127 while
    // setRelativeValue(0.5) selects 128.
    setDefaultValue(toIntClamped(minimum() + std::trunc(span * static_cast<double>(x))));
}

void HDRSlider::setRelativeDefaultRounded(float x) {
    const double span = static_cast<double>(maximum()) - minimum();
    setDefaultValue(toIntClamped(minimum() + roundHalfAway(span * static_cast<double>(relative(x)))));
}

void HDRSlider::resetToDefault() {
    setValueSilently(m_iDefaultValue);
    // Forgetting the last announced value makes the next user change emit valueUpdated() even if
    // it returns to that value.
    m_iLastEmittedValue = kNone;
}

void HDRSlider::setGradient(const QString& stops) {
    if (stops.length() > 1)
        m_pSlider->setStyleSheet(WidgetHost::resolveStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, ") +
            stops + QStringLiteral("); }")));
}

void HDRSlider::setSpinBoxWidth(int width) { m_pSpinBox->setFixedWidth(width); }

void HDRSlider::setLabelsVisible(bool visible) {
    if (m_pSpinBox && m_pUnitLabel) {
        m_pSpinBox->setVisible(visible);
        m_pUnitLabel->setVisible(visible);
    }
    // The spacers exist only in the centred layout. They shrink to 0 with the hidden box and unit
    // so that no gap remains, and the layout must be invalidated for changeSize() to take effect.
    if (m_pLeftSpacer && m_pRightSpacer) {
        const int w = visible ? 4 : 0;
        m_pLeftSpacer->changeSize(w, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_pRightSpacer->changeSize(w, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (layout())
            layout()->invalidate();
    }
}

void HDRSlider::setName(const QString& name) {
    m_sName = name;
    m_pNameLabel->setText(name);
}

void HDRSlider::setEnabledSilently(bool enabled) {
    {
        const QSignalBlocker block(this);
        QAbstractSlider::setEnabled(enabled);
    }
    // Must follow the state change, because the style is chosen from isEnabled().
    updateSpinBoxStyle();
}

void HDRSlider::updateSpinBoxStyle() {
    // The sheet is rebuilt from the base each time, so enabling the slider drops the colour rule
    // and the digits reappear.
    QString sheet = QString::fromLatin1(kSpinBoxSheet);
    if (!isEnabled()) {
        // The digits take the box's own background colour, so the number disappears.
        const QColor c = m_pSpinBox->palette().color(m_pSpinBox->backgroundRole());
        sheet += QLatin1Char(' ') + QString::asprintf("QSpinBox { color : rgba( %i, %i, %i, %i ); }", c.red(),
                                                      c.green(), c.blue(), c.alpha());
    }
    m_pSpinBox->setStyleSheet(WidgetHost::resolveStyleSheet(sheet));
}

void HDRSlider::setKeyInterval(double milliseconds) { m_pSlider->m_fKeyInterval = milliseconds; }

void HDRSlider::emitIfChanged(int v) {
    if (v != m_iLastEmittedValue) {
        // Stored before the signal, so a slot that leads back here with the same value does not
        // emit again.
        m_iLastEmittedValue = v;
        emit valueUpdated();
    }
}

// Runs on each inner value change and on release. A drag without tracking commits nothing until
// the release, when the handle is no longer down; with tracking, each change is committed and
// followed by controlUpdated(). Keys and groove clicks arrive with the handle up and so commit and
// finish at once. controlFinished() is emitted even if the value stayed the same.
void HDRSlider::sliderUpdated() {
    const bool held = m_pSlider->isSliderDown();
    if (!held || m_bTracking) {
        setValueSilently(m_pSlider->value());
        // Read again after the silent set, which may have moved the handle to a snapped value.
        emitIfChanged(m_pSlider->value());
    }
    if (held) {
        if (m_bTracking)
            emit controlUpdated();
    } else {
        emit controlFinished();
    }
}

void HDRSlider::spinboxUpdated() {
    setValueSilently(m_pSpinBox->value());
    // Keeps the box quiet while listeners run, so a change they cause in it does not start this
    // slot again.
    const QSignalBlocker block(m_pSpinBox);
    emitIfChanged(m_pSlider->value());
    emit controlFinished();
}

void HDRSlider::sliderClicked() {
    if (!m_bResetOnDoubleClick)
        return;
    // A second press on the handle within 200 ms restores the default. This is silent; clearing
    // the last announced value makes the following release announce it through sliderUpdated().
    if (SliderClock::since(m_fLastPressTime) <= 200.0) {
        setValueSilently(m_iDefaultValue);
        m_iLastEmittedValue = kNone;
    }
    m_fLastPressTime = SliderClock::now();
}

void HDRSlider::updateSpinBoxValue(int value) {
    // Without the block, spinboxUpdated() would commit the value in the middle of a drag, even
    // with tracking off.
    const QSignalBlocker block(m_pSpinBox);
    m_pSpinBox->setValue(value);
}

// Sets the maximum to twice the initial one times the quality, keeping the relative position of
// value and default. With an initial maximum of 100, quality 0.5 gives 100 and quality 1 gives
// 200; going from 100 to 200, a default of 50 becomes 100 and a value of 30 becomes 60.
void HDRSlider::rescaleRadius() {
    const double quality = MP_UI_GetQuality();
    const double scaled = quality * m_iInitialMaximum * 2.0 + 0.5;
    if (!std::isfinite(scaled))
        return;
    const int newMaximum = toIntClamped(std::trunc(scaled));
    const int oldMaximum = maximum();
    // Called at each paint of a radius slider, so an unchanged maximum must end here without
    // touching the widgets.
    if (newMaximum == oldMaximum)
        return;
    MP_Console("SliderMax from %d to %d\n", oldMaximum, newMaximum);
    const QSignalBlocker blockSelf(this);
    const QSignalBlocker blockSlider(m_pSlider);
    const QSignalBlocker blockSpin(m_pSpinBox);
    // Taken before setRange(), which changes the span and may limit the value.
    const float r = relativeValue();
    const int d = m_iDefaultValue;
    QAbstractSlider::setRange(m_iInitialMinimum, newMaximum);
    if (oldMaximum > 0) {
        const float factor = static_cast<float>(maximum()) / static_cast<float>(oldMaximum);
        setDefaultValue(toIntClamped(std::trunc((static_cast<double>(d) - minimum()) * factor + m_iInitialMinimum +
                                                0.5)));
    }
    // The children's ranges must be updated before the value is restored, or they would cut it to
    // their old maximum.
    m_pSlider->setRange(minimum(), maximum());
    m_pSpinBox->setRange(minimum(), maximum());
    setRelativeValue(r);
}

void HDRSlider::paintEvent(QPaintEvent* event) {
    // The range follows the quality at paint time, so a hidden radius slider keeps its old range
    // until it is next painted.
    if (m_bIsRadius) {
        rescaleRadius();
        if (IWidgetHost* host = WidgetHost::host())
            host->setRadiusText(m_sName);
    }
    QWidget::paintEvent(event);
}

// The base class would change only the outer value and leave the spin box and inner slider behind,
// so wheel events, like the keys below, are passed to the parent.
void HDRSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

void HDRSlider::keyPressEvent(QKeyEvent* event) { event->ignore(); }
