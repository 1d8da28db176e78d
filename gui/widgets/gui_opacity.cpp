/*
 * Custom Qt widgets that paint themselves at a set opacity, followed by painter, pulse and
 * rounding helpers. The slider, group box and button hand a painter carrying m_fOpacity to the
 * current style, while the label draws its text directly. HDROpacitySlider stacks three captions
 * over a COpacitySlider; floats enter through percentOf, return through value(), and the slider's
 * signals are condensed in SliderUpdated. The slider's mouse handlers share m_bJumped and
 * m_bResetDone, which keep the events of one double click from undoing each other.
 */
#include "gui_opacity.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <QTextOption>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace _gui {

// The owner is kept as a plain pointer. Qt deletes children with their parent, so it stays usable
// as long as the label is not moved to another parent.
CBaseLabel::CBaseLabel(QWidget* owner) : QLabel(owner), m_pOwner(owner) {}

CContextMenuPushButton::CContextMenuPushButton(QWidget* parent) : QPushButton(parent) {}

void CContextMenuPushButton::contextMenuEvent(QContextMenuEvent* event) {
    // Id -1 is the initial value and means that no menu is set. The conditions only hold back the
    // signal; the event is passed on either way.
    if (isEnabled() && m_iContextMenuId != -1 && (!m_bOnlyWhenChecked || isChecked()))
        emit SigContextMenu(m_iContextMenuId, event->globalPos());
    // The plain widget handler ignores the event, so the parent may still show its own menu.
    QWidget::contextMenuEvent(event);
}

// ---- opacity widgets

COpacityLabel::COpacityLabel(const QString& text, QWidget* parent) : COpacityBase<QLabel>(text, parent) {}

// Only the text is drawn, with default text options, so it starts at the top left and the label's
// own alignment, pixmap and rich text do not show.
void COpacityLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_fOpacity);
    painter.drawText(QRectF(contentsRect()), text(), QTextOption());
}

COpacitySlider::COpacitySlider(QWidget* parent) : COpacityBase<QSlider>(Qt::Horizontal, parent) {
    setRange(0, 100);
    setSingleStep(5);
    // No page step: a click beside the handle does not step, its release moves the handle there.
    setPageStep(0);
    // Makes Qt send the hover events that event() turns into handle highlighting.
    setAttribute(Qt::WA_Hover);
}

QRect COpacitySlider::handleRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

// Repaints only when the pointer enters or leaves the handle, not on each move. The handle
// rectangle comes fresh from the style, so after setValue the test uses the new position.
void COpacitySlider::updateHover(const QPoint& pos) {
    const int hovered = isOnHandle(pos) ? int(QStyle::SC_SliderHandle) : 0;
    if (hovered != m_iHoveredControl) {
        m_iHoveredControl = hovered;
        repaint();
    }
}

void COpacitySlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_fOpacity);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Only groove and handle are requested, so tick marks are not drawn. The active part is what
    // lets the style highlight the handle.
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    opt.activeSubControls = QStyle::SubControls(m_iHoveredControl);
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}

void COpacitySlider::mousePressEvent(QMouseEvent* event) {
    m_bJumped = false;
    QSlider::mousePressEvent(event);
}

// Maps the pointer to a value unless it is on the handle or a double click has just reset the
// slider. With a groove from 0 to 99 and a handle 10 wide at 20 to 29, a release at x = 60 gives p
// = 60 - 24 + 20 = 56, spanEnd = 89, and 56 / 89 x 100 = 62.9, so the value becomes 63.
void COpacitySlider::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!isOnHandle(pos) && !m_bResetDone) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const int spanEnd = std::max(groove.left(), groove.right() - handle.width());
        // The handle's left edge when its centre sits under the pointer.
        const int p = std::clamp(pos.x() - (handle.left() + handle.right()) / 2 + handle.left(), groove.left(), spanEnd);
        int v = 0;
        // A groove no wider than the handle leaves no travel; the value then stays 0 and the
        // division by zero is avoided.
        if (spanEnd > groove.left()) {
            const float f = float(p - groove.left()) / float(spanEnd - groove.left()) * 100.0f;
            v = std::clamp(RoundToInt(f), 0, 100);
        }
        setValue(v);
        updateHover(pos);
        // This move puts the handle under the pointer, so a second quick click would hit it and
        // look like a reset request. The flag makes mouseDoubleClickEvent ignore that click.
        m_bJumped = true;
    }
    m_bResetDone = false;
    QSlider::mouseReleaseEvent(event);
}

// Qt delivers press, release, double click, release. After the reset the handle may no longer be
// under the pointer, so m_bResetDone stops the final release from moving it back there.
void COpacitySlider::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (isOnHandle(pos) && !m_bJumped) {
        setValue(m_iDefaultValue);
        updateHover(pos);
        m_bResetDone = true;
    }
    // The QWidget default forwards to mousePressEvent, which clears m_bJumped for the next click.
    QWidget::mouseDoubleClickEvent(event);
}

bool COpacitySlider::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        updateHover(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    default:
        break;
    }
    return QSlider::event(event);
}

COpacityGroupBox::COpacityGroupBox(QWidget* parent) : COpacityBase<QGroupBox>(parent) {}

// Fades the frame and title only; child widgets paint themselves and keep their own opacity.
void COpacityGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_fOpacity);
    QStyleOptionGroupBox opt;
    initStyleOption(&opt);
    style()->drawComplexControl(QStyle::CC_GroupBox, &opt, &painter, this);
}

COpacityPushButton::COpacityPushButton(QWidget* parent) : COpacityBase<QPushButton>(parent) {}

void COpacityPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_fOpacity);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    style()->drawControl(QStyle::CE_PushButton, &opt, &painter, this);
}

// ---- composite opacity slider

namespace {
// v x 100 rounded half away from zero into 0..100; NaN gives 0 (rounding it would be undefined).
int percentOf(float v) {
    float x = v * 100.0f;
    // The negated test is also true for NaN. Both limits apply before the conversion to int, so
    // 1.7 gives 170, then 100, and infinity never reaches RoundToInt.
    if (!(x > 0.0f))
        x = 0.0f;
    if (x > 100.0f)
        x = 100.0f;
    return RoundToInt(x);
}
} // namespace

HDROpacitySlider::HDROpacitySlider(QWidget* parent, const QString& centreText, const QString& leftText,
                                   const QString& rightText)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* captions = new QHBoxLayout;
    captions->setSpacing(0);
    captions->setContentsMargins(0, 0, 0, 0);
    m_pLeftCaption = new COpacityLabel(leftText, this);
    m_pCentreCaption = new COpacityLabel(centreText, this);
    m_pRightCaption = new COpacityLabel(rightText, this);
    captions->addWidget(m_pLeftCaption, 0, Qt::AlignLeft);
    captions->addWidget(m_pCentreCaption, 0, Qt::AlignHCenter);
    captions->addWidget(m_pRightCaption, 0, Qt::AlignRight);
    column->addLayout(captions);

    auto* sliderRow = new QHBoxLayout;
    m_pSlider = new COpacitySlider(this);
    sliderRow->addWidget(m_pSlider);
    column->addLayout(sliderRow);

    connect(m_pSlider, &QSlider::valueChanged, this, &HDROpacitySlider::SliderUpdated);
    // Ending a drag need not change the value, so valueChanged alone would miss it; sliderReleased
    // reports the end.
    connect(m_pSlider, &QSlider::sliderReleased, this, &HDROpacitySlider::SliderUpdated);
    setOpacity(1.0f);
}

void HDROpacitySlider::setValue(float v) { m_pSlider->setValue(percentOf(v)); }

// The slider holds whole percents, so setValue(0.374f) reads back as 0.37.
float HDROpacitySlider::value() const { return std::clamp(float(m_pSlider->value()) / 100.0f, 0.0f, 1.0f); }

// Only stores the value for a later double click; the handle does not move.
void HDROpacitySlider::setDefaultValue(float v) { m_pSlider->setDefaultValue(percentOf(v)); }

// Hides the non-virtual QWidget::setEnabled: a call through this type affects the slider alone,
// one through a QWidget pointer the whole widget.
void HDROpacitySlider::setEnabled(bool enabled) { m_pSlider->setEnabled(enabled); }

// Single steps move by 5; page steps change nothing because the page step is 0.
void HDROpacitySlider::triggerAction(QAbstractSlider::SliderAction action) { m_pSlider->triggerAction(action); }

// The text completes a qlineargradient argument list, so it must use that syntax, such as "stop:0
// black, stop:1 white". It replaces the slider's previous style sheet.
void HDROpacitySlider::setGradient(const QString& stops) {
    if (stops.size() > 1)
        m_pSlider->setStyleSheet(
            "QSlider::groove:horizontal { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, " + stops + "); }");
}

void HDROpacitySlider::setOpacity(float opacity) {
    m_pSlider->setOpacity(opacity);
    m_pLeftCaption->setOpacity(opacity);
    m_pCentreCaption->setOpacity(opacity);
    m_pRightCaption->setOpacity(opacity);
}

// While the handle is held, signals go out only with tracking on. Once it is up, each change or
// release emits SigValueUpdated and then SigControlFinished; this includes a setValue from code
// that changes the value.
void HDROpacitySlider::SliderUpdated() {
    const bool held = m_pSlider->isSliderDown();
    if (!held || m_bTracking)
        emit SigValueUpdated();
    if (!held)
        emit SigControlFinished();
    else if (m_bTracking)
        emit SigControlUpdated();
}

// ---- free helpers

int ScaledSize(int px) { return px; }

void DrawCircle(QPainter* painter, const QPoint& centre, int radius) {
    if (radius <= 0)
        return;
    // QRect includes both corners, so radius 3 at (10, 10) spans 7 to 13, with the centre pixel in
    // the middle.
    painter->drawEllipse(QRect(QPoint(centre.x() - radius, centre.y() - radius),
                               QPoint(centre.x() + radius, centre.y() + radius)));
}

void DrawArc(QPainter* painter, const QPoint& centre, int radius, int startDegrees, int spanDegrees) {
    if (radius <= 0 || spanDegrees <= 0)
        return;
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so 90 becomes
    // 1440.
    painter->drawArc(QRect(QPoint(centre.x() - radius, centre.y() - radius),
                           QPoint(centre.x() + radius, centre.y() + radius)),
                     startDegrees * 16, spanDegrees * 16);
}

void DrawPolygon(QPainter* painter, const QPoint* points, unsigned count) {
    if (count == 0 || !points)
        return;
    painter->drawPolygon(points, int(count), Qt::OddEvenFill);
}

namespace {
// Copies the current pen, keeping its line style and caps, so call it while the caller's pen is
// still set.
QPen shadowPen(const QPainter* painter) {
    QPen pen = painter->pen();
    pen.setWidth(2);
    pen.setColor(QColor(0x2E, 0x2E, 0x2E));
    return pen;
}
} // namespace

// The shadow goes first, one pixel right and down, so the line covers it. Saving and restoring
// hands the painter back unchanged.
void DrawShadowedLine(QPainter* painter, const QLine& line) {
    painter->save();
    const QPen pen = painter->pen();
    painter->setPen(shadowPen(painter));
    painter->drawLine(line.translated(1, 1));
    painter->setPen(pen);
    painter->drawLine(line);
    painter->restore();
}

void DrawShadowedCircle(QPainter* painter, const QPoint& centre, int radius) {
    painter->save();
    if (radius > 0) {
        const QPen pen = painter->pen();
        painter->setPen(shadowPen(painter));
        DrawCircle(painter, centre + QPoint(1, 1), radius);
        painter->setPen(pen);
        DrawCircle(painter, centre, radius);
    }
    painter->restore();
}

void DrawShadowedArc(QPainter* painter, const QPoint& centre, int radius, int startDegrees, int spanDegrees) {
    painter->save();
    const QPen pen = painter->pen();
    painter->setPen(shadowPen(painter));
    DrawArc(painter, centre + QPoint(1, 1), radius, startDegrees, spanDegrees);
    painter->setPen(pen);
    DrawArc(painter, centre, radius, startDegrees, spanDegrees);
    painter->restore();
}

// The centre snaps to whole coordinates and size is the side of the enclosing square: size 9 at
// (10.4, 20.6) runs from (5.5, 16.5) to (14.5, 25.5).
void DrawCross(QPainter* painter, const QPointF& centre, float size) {
    const float cx = float(RoundToInt(float(centre.x())));
    const float cy = float(RoundToInt(float(centre.y())));
    const float h = size / 2.0f;
    painter->drawLine(QPointF(cx - h, cy - h), QPointF(cx + h, cy + h));
    painter->drawLine(QPointF(cx + h, cy - h), QPointF(cx - h, cy + h));
}

// Both passes share one centre, unlike the other shadowed shapes, so the dark stroke shows as an
// edge around a thinner pen.
void DrawShadowedCross(QPainter* painter, const QPointF& centre, float size) {
    painter->save();
    const QPen pen = painter->pen();
    painter->setPen(shadowPen(painter));
    DrawCross(painter, centre, size);
    painter->setPen(pen);
    DrawCross(painter, centre, size);
    painter->restore();
}

bool IsValidPixmap(const QPixmap* pixmap) { return pixmap && !pixmap->isNull(); }

bool IsLeftButton(Qt::MouseButton button) { return button == Qt::LeftButton; }

// Tests the set of held buttons, so it suits move events, where no single button caused the event.
bool IsLeftButtonHeld(Qt::MouseButtons buttons) { return buttons.testFlag(Qt::LeftButton); }

// The cast truncates toward zero, so 2.5 becomes 3 and -2.5 becomes -3. The argument must be
// finite and fit an int.
int RoundToInt(float x) { return x >= 0.0f ? int(x + 0.5f) : int(x - 0.5f); }

// Keeps the limiting side: for a 4:3 target, 200 x 100 becomes about 133.3 x 100, and 100 x 200
// becomes 100 x 75.
QSizeF FitSizeKeepAspect(const QSizeF& size, const QSizeF& target) {
    if (size.width() <= 0 || size.height() <= 0 || target.width() <= 0 || target.height() <= 0)
        return size;
    const qreal r = target.width() / target.height();
    if (size.width() / size.height() > r)
        return QSizeF(r * size.height(), size.height());
    return QSizeF(size.width(), size.width() / r);
}

// Without a positive offset the pulse runs once and stays at 1; with one it wraps and repeats. At
// t = 3 and period 2, offset 0 gives 1 and offset 0.25 gives 0.75.
float PulsePhase(float t, float period, float offset) {
    if (!(t > 0.0f) || !(period > 0.0f))
        return 0.0f;
    float p = t / period;
    if (offset > 0.0f) {
        p += offset;
        p -= std::floor(p);
    }
    return std::clamp(p, 0.0f, 1.0f);
}

// The weight rises to 1 at phase 0.5 and falls again, so 0.25 and 0.75 both mix halfway. A phase
// outside 0 to 1, or NaN, gives the from colour.
QColor PulseColor(const QColor& from, const QColor& to, float phase) {
    float w = 0.0f;
    if (phase >= 0.0f && phase <= 0.5f)
        w = 2.0f * phase;
    else if (phase > 0.5f && phase <= 1.0f)
        w = 2.0f - 2.0f * phase;
    // Each channel stays between its two end values, whichever of them is the larger.
    const auto channel = [w](int a, int b) {
        const int v = a + int(float(b - a) * w);
        return std::clamp(v, std::min(a, b), std::max(a, b));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

// Blocks the calling thread; on the GUI thread nothing repaints or reacts meanwhile.
void SleepMs(unsigned milliseconds) { QThread::msleep(milliseconds); }

} // namespace _gui
