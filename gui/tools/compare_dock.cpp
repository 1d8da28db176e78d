/*
 * Shows two renderings of one picture on either side of a movable split line, with a luminance
 * scale whose two markers set the thresholds for the view. Mouse handlers on the view and the
 * scale only change the state of the line or the markers and then emit SigUpdate, which the dock
 * answers with a full refresh. A refresh redraws the scale before the view, because the scale
 * fills the engine's zone table that the view reads. The rendered pixmaps carry pixels only; the
 * line, frame and markers are painted over them in the paint events. Resize and show events go
 * through the operation gate, while direct user input refreshes at once.
 */
#include "compare_dock.h"

#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "model/services/CPixmapRequest.h"
#include "model/services/IViewOptions.h"
#include "gui/widgets/hdr_progress.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int kDockSize = 282;

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// The alpha byte is forced to opaque, so whatever the engine returns in the top eight bits cannot
// make a pen or brush translucent.
QColor accent(int kind) { return QColor::fromRgb(QRgb(0xff000000u | unsigned(MP_UI_GetAccentColor(kind)))); }

// Wraps 32-bit ARGB pixels as a picture and turns it into a pixmap on the label.
void showPixels(QLabel* label, quint32* data, int w, int h) {
    // QImage borrows this memory without copying it, so the buffer must stay alive and unchanged
    // while the image is in use. The stride is 4 * w because rows are packed without padding.
    QImage image(reinterpret_cast<const uchar*>(data), w, h, 4 * w, QImage::Format_ARGB32);
    CPixmapRequest request(&image);
    label->setPixmap(request.pixmap);
}

// False until a first update has succeeded, which keeps the mouse handlers of both labels inert
// while there is nothing to point at.
bool hasPicture(const QLabel* label) {
    const QPixmap p = label->pixmap();
    return _gui::IsValidPixmap(&p);
}

} // namespace

// ---- split line ----------------------------------------------------------------------------------------------------

void CCompareSplitLine::reset() {
    hover = false;
    drag = false;
    grabOffset = QPoint();
    m_rect.resetValues();
}

void CCompareSplitLine::setImageRect(const CRangedIntRect& rect) {
    m_rect.resetValues();
    // A picture area under 10 pixels in either direction leaves the rectangle in its reset state,
    // and the other methods then treat the line as absent.
    if (rect.x1() - rect.x0() < 10 || rect.y1() - rect.y0() < 10)
        return;
    m_rect = rect;
    // The far edges become inclusive pixel positions: an area from 0 to 200 is kept as 0 to 199,
    // so contains() and the clipping can compare with <= and still stay on the picture.
    m_rect.setValues(rect.x0(), rect.y0(), rect.x1() - 1, rect.y1() - 1);
    m_rect.lockRanges();
}

bool CCompareSplitLine::contains(const QPoint& p) const {
    return !isEmpty() && p.x() >= m_rect.x0() && p.x() <= m_rect.x1() && p.y() >= m_rect.y0() &&
           p.y() <= m_rect.y1();
}

// The line at split 0.5. The direction of its end points matters: line() derives the shift from it
// and distanceTo() derives its sign, so swapping the ends of one orientation alone would change
// which way a growing split moves it.
QLine CCompareSplitLine::centreLine() const {
    const int x0 = m_rect.x0(), y0 = m_rect.y0(), x1 = m_rect.x1(), y1 = m_rect.y1();
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (w <= 0 || h <= 0)
        return QLine();
    const int cx = int(x0 + w * 0.5);
    const int cy = int(y0 + h * 0.5);
    switch (orientation) {
    case 2: return QLine(x0, cy, x1, cy);
    case 3: return QLine(x1, y0, x0, y1);
    case 4: return QLine(x0, y0, x1, y1);
    default: return QLine(cx, y0, cx, y1);
    }
}

// The distance the line covers as split goes from 0 to 1, measured at right angles to it. For the
// diagonals this is twice the distance from a corner to the diagonal: a 30 by 40 area gives 2 *
// 1200 / 50 = 48, so 24 pixels to each side of the centre.
double CCompareSplitLine::travelLength() const {
    const double w = m_rect.x1() - m_rect.x0();
    const double h = m_rect.y1() - m_rect.y0();
    if (w <= 0 || h <= 0)
        return 0.0;
    if (orientation == 1)
        return w;
    if (orientation == 2)
        return h;
    return 2.0 * w * h / std::sqrt(w * w + h * h);
}

QLine CCompareSplitLine::line() const {
    const QLine centre = centreLine();
    if (centre.isNull())
        return QLine();
    const double t = travelLength();
    // The drawn line keeps at least this far from both ends of its travel, so it cannot vanish
    // into an edge or corner. With a travel of 200 and a split of 0.02, the 4 pixels are raised to
    // 10 and d becomes -90. If the travel has no room for two margins, d stays 0 and the line
    // stays centred.
    const double margin = orientation <= 2 ? 10.0 : 20.0;
    double d = 0.0;
    if (t > 2.0 * margin)
        d = std::clamp(t * double(split.value()), margin, t - margin) - t / 2.0;
    // The normal is the line's direction turned by a quarter, so a positive d moves a vertical
    // line right and a horizontal one up. Both ends get the same offset, which keeps the line
    // parallel to its centre position.
    const double nx = double(centre.y2() - centre.y1());
    const double ny = -double(centre.x2() - centre.x1());
    const double length = std::hypot(nx, ny);
    const double ox = length > 0.0 ? nx / length * d : 0.0;
    const double oy = length > 0.0 ? ny / length * d : 0.0;
    QPoint p(int(std::lround(centre.x1() + ox)), int(std::lround(centre.y1() + oy)));
    QPoint q(int(std::lround(centre.x2() + ox)), int(std::lround(centre.y2() + oy)));
    // Moves each end point lying beyond an edge along the line onto that edge.
    auto clip = [this](QPoint& a, const QPoint& b) {
        const int x0 = m_rect.x0(), y0 = m_rect.y0(), x1 = m_rect.x1(), y1 = m_rect.y1();
        // The other coordinate is worked out first, because the slope needs the old position of
        // the end point. The test for equal coordinates avoids a division by zero on a line
        // parallel to the edge.
        auto toX = [&](int x) {
            if (b.x() != a.x())
                a.setY(a.y() + int(double(x - a.x()) * double(b.y() - a.y()) / double(b.x() - a.x())));
            a.setX(x);
        };
        auto toY = [&](int y) {
            if (b.y() != a.y())
                a.setX(a.x() + int(double(y - a.y()) * double(b.x() - a.x()) / double(b.y() - a.y())));
            a.setY(y);
        };
        if (a.x() < x0)
            toX(x0);
        if (a.y() < y0)
            toY(y0);
        if (a.x() > x1)
            toX(x1);
        if (a.y() > y1)
            toY(y1);
    };
    // The second call works against the end already moved by the first. That end still lies on the
    // same line apart from rounding, so the slope holds.
    clip(p, q);
    clip(q, p);
    return QLine(p, q);
}

QPoint CCompareSplitLine::midpoint() const {
    const QLine l = line();
    return QPoint(int(std::lround((l.x1() + l.x2()) / 2.0)), int(std::lround((l.y1() + l.y2()) / 2.0)));
}

// Signed distance in pixels from the line as drawn, margins included. For a vertical line at x =
// 100 a point at 120 gives -20 and one at 80 gives 20, so callers subtract the result from split
// to move the line towards the point. Without a line the result is FLT_MAX.
double CCompareSplitLine::distanceTo(const QPoint& p) const {
    const QLine l = line();
    const double length = std::hypot(double(l.x2() - l.x1()), double(l.y2() - l.y1()));
    if (length <= 0.0)
        return double(FLT_MAX);
    return (double(l.y1() - p.y()) * double(l.x1() - l.x2()) - double(l.x1() - p.x()) * double(l.y1() - l.y2())) /
           length;
}

// The drawn line as fractions of the picture area, the form handed to the engine's compare
// renderer. End points keep their order, and an empty area yields a default rectangle.
CRangedRect CCompareSplitLine::normalisedLine() const {
    CRangedRect r;
    if (isEmpty())
        return r;
    const QLine l = line();
    const double w = m_rect.x1() - m_rect.x0();
    const double h = m_rect.y1() - m_rect.y0();
    r.setRect(float((l.x1() - m_rect.x0()) / w), float((l.y1() - m_rect.y0()) / h),
              float((l.x2() - m_rect.x0()) / w), float((l.y2() - m_rect.y0()) / h));
    return r;
}

void CCompareSplitLine::testHover(const QPoint& p) {
    // Truncation to int widens the reach slightly: a distance of 12.9 still counts as 12. The area
    // test comes first, so an empty area never gets as far as the distance.
    hover = contains(p) && int(std::fabs(distanceTo(p))) <= 12;
}

void CCompareSplitLine::mouseMove(const QPoint& p, bool buttonHeld) {
    if (isEmpty())
        return;
    if (drag) {
        const double t = travelLength();
        // Moves split by the gap between the grabbed point and the drawn line. With a travel of
        // 200, split 0.5 and the line at 100, a pointer at 123 grabbed 3 pixels off gives a
        // distance of -20, so split becomes 0.6.
        if (t > 0.0)
            split.setValue(float(double(split.value()) - distanceTo(p - grabOffset) / t));
    } else if (!buttonHeld) {
        // Hover is tested only with no button down, so a drag begun elsewhere does not light the
        // line as it passes.
        testHover(p);
    }
}

void CCompareSplitLine::mousePress(const QPoint& p, bool left) {
    if (isEmpty() || !left || !contains(p))
        return;
    if (hover && !drag) {
        // Remembers how far from the line's midpoint the press fell, so the line does not jump to
        // the pointer when the drag starts.
        grabOffset = p - midpoint();
        drag = true;
        return;
    }
    const double t = travelLength();
    if (t <= 0.0)
        return;
    // A press away from the line brings the line to the pointer and, if it arrives within reach,
    // starts a drag in the same gesture. It may not arrive: a diagonal stops 20 pixels short of a
    // corner, beyond the hover reach of a press in that corner.
    split.setValue(float(double(split.value()) - distanceTo(p) / t));
    testHover(p);
    if (hover) {
        grabOffset = p - midpoint();
        drag = true;
    }
}

void CCompareSplitLine::mouseRelease(const QPoint& p) {
    if (isEmpty())
        return;
    hover = false;
    drag = false;
    grabOffset = QPoint();
    // Tested again after the clearing, so the line stays lit when the button is released over it.
    testHover(p);
}

void CCompareSplitLine::leave() {
    hover = false;
    drag = false;
    grabOffset = QPoint();
}

// ---- compare view --------------------------------------------------------------------------------------------------

CCompareLabel::CCompareLabel(QWidget* owner, const ICompareSource* const* source)
    : _gui::CBaseLabel(owner), m_ppSource(source) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setMinimumSize(100, 100);
    // The pixmap is as large as the label, so its size hint must not count in the layout, or the
    // label could not shrink again.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

// Renders the comparison at the label's size. With the exposure dock visible it sets the exposure
// buffer against the series buffer, otherwise the series buffer against the display buffer. Each
// early return leaves the previous pixmap in place.
void CCompareLabel::updateView(int zoneMode, bool swap, CLuminanceLabel* scale) {
    // The label holds the address of the dock's pointer, so a source that is set or replaced later
    // is picked up here at the next update.
    const ICompareSource* source = m_ppSource ? *m_ppSource : nullptr;
    if (!source)
        return;
    const bool exposureDock = source->isExposureDockVisible();
    int bw = 0, bh = 0, aw = 0, ah = 0;
    const quint16* before = exposureDock ? source->exposureBuffer(bw, bh) : source->seriesBuffer(bw, bh);
    const quint16* after = exposureDock ? source->seriesBuffer(aw, ah) : source->displayBuffer(aw, ah);
    // One line and one letterbox serve both buffers, so they must have identical, positive
    // dimensions.
    if (!before || !after || bw != aw || bh != ah || bw <= 0 || bh <= 0)
        return;
    const QRect contents = contentsRect();
    const int w = contents.width();
    const int h = contents.height();
    if (w <= 0 || h <= 0)
        return;
    float fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
    MP_UI_LetterboxRect(w, h, bw, bh, &fx0, &fy0, &fx1, &fy1);
    CRangedRect fractions;
    fractions.setRect(fx0, fy0, fx1, fy1);
    CRangedIntRect outer;
    outer.setRanges(0, w, 0, h);
    outer.expandToRanges();
    // The area must be set before normalisedLine() is read below, as the line's position depends
    // on it. The letterbox fractions are turned into label pixels here, which keeps the painted
    // line and mouse positions in the same coordinates.
    m_line.setImageRect(CRangedIntRect::fromRelative(outer, fractions));
    quint32* pixels = m_buffer.reserve(unsigned(w) * unsigned(h));
    if (!pixels)
        return;
    const auto line = m_line.normalisedLine().rect();
    const float low = scale ? scale->threshold(0).value() : 0.0f;
    const float high = scale ? scale->threshold(1).value() : 1.0f;
    const bool gamma = IViewOptions::current()->isGammaViewEnabled();
    {
        // The view reads the engine's zone table.
        MP_RunLock lock;
        MP_UI_CompareView(w, h, pixels, bw, bh, before, after, gamma ? 1 : 0, gamma && exposureDock ? 1 : 0, line[0],
                          line[1], line[2], line[3], swap ? 1 : 0, low, high, zoneMode);
    }
    showPixels(this, pixels, w, h);
}

void CCompareLabel::mousePressEvent(QMouseEvent* event) {
    if (hasPicture(this)) {
        m_line.mousePress(event->position().toPoint(), _gui::IsLeftButton(event->button()));
        // The line changes first and the signal follows, since the connected refresh renders from
        // the line's new position.
        emit SigUpdate();
    }
    QLabel::mousePressEvent(event);
}

void CCompareLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (hasPicture(this) && _gui::IsLeftButton(event->button())) {
        m_line.mouseRelease(event->position().toPoint());
        emit SigUpdate();
    }
    QLabel::mouseReleaseEvent(event);
}

void CCompareLabel::mouseMoveEvent(QMouseEvent* event) {
    if (hasPicture(this)) {
        m_line.mouseMove(event->position().toPoint(), event->buttons() != Qt::NoButton);
        // Sent on every move over a picture, even when nothing changed, so each move costs a full
        // refresh of scale and view.
        emit SigUpdate();
    }
    QLabel::mouseMoveEvent(event);
}

void CCompareLabel::leaveEvent(QEvent* event) {
    if (hasPicture(this)) {
        m_line.leave();
        emit SigUpdate();
    }
    QLabel::leaveEvent(event);
}

void CCompareLabel::paintEvent(QPaintEvent*) {
    const QPixmap p = pixmap();
    if (!_gui::IsValidPixmap(&p))
        return;
    QPainter painter(this);
    // Source mode replaces the background instead of blending with it; SourceOver returns below
    // for the antialiased line.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, p);
    if (m_line.isEmpty())
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const CRangedIntRect& r = m_line.imageRect();
    // The clip keeps the 3-pixel pen and its antialiased edge from spilling outside the picture.
    painter.setClipRect(QRect(QPoint(r.x0(), r.y0()), QPoint(r.x1(), r.y1())));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QLine l = m_line.line();
    // The line is drawn twice, a wide stroke under a narrow one, so that it stands out on bright
    // and dark pictures. Hover moves both strokes to the next accent colour.
    painter.setPen(QPen(accent(m_line.hover ? 1 : 0), 3, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(l);
    painter.setPen(QPen(accent(m_line.hover ? 2 : 1), 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(l);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent(0), 1, Qt::SolidLine));
    painter.drawRect(QRect(QPoint(r.x0() + 1, r.y0() + 1), QPoint(r.x1() - 2, r.y1() - 2)));
    painter.setPen(QPen(accent(1), 1, Qt::SolidLine));
    // QRect counts its corner pixels as inside, while a 1-pixel outline extends one pixel past
    // that width. Taking 1 off the far corner therefore puts the right and bottom edges exactly on
    // x1 and y1.
    painter.drawRect(QRect(QPoint(r.x0(), r.y0()), QPoint(r.x1() - 1, r.y1() - 1)));
}

// ---- luminance scale -----------------------------------------------------------------------------------------------

void CLuminanceMarker::clearMouse() {
    hover = false;
    dragging = false;
    grabOffset = 0;
}

CLuminanceLabel::CLuminanceLabel(QWidget* owner) : _gui::CBaseLabel(owner) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    resetMarkers();
}

void CLuminanceLabel::resetMarkers() {
    m_markers[0].value.setValue(0.0f);
    m_markers[1].value.setValue(1.0f);
    m_markers[0].clearMouse();
    m_markers[1].clearMouse();
}

CRangedFloat CLuminanceLabel::threshold(int index) const {
    if (index == 0 || index == 1)
        return m_markers[index].value;
    return CRangedFloat();
}

// Inverse of positionOf(). The bar is inset by 4 pixels on both sides to leave room for the marker
// triangles: at width 108, x = 4 gives 0 and x = 54 gives 0.5. Widths up to 8 have no bar and
// return 0, which avoids dividing by zero.
float CLuminanceLabel::valueAt(int x) const {
    const int w = width();
    if (w <= 8)
        return 0.0f;
    return float(std::clamp(x, 4, w - 5) - 4) / float(w - 8);
}

int CLuminanceLabel::positionOf(float v) const {
    const int w = width();
    // The upper bound is held at 4 or more because std::clamp requires ordered bounds, which w - 5
    // would break in a label narrower than 9 pixels.
    return std::clamp(_gui::RoundToInt(float(w - 8) * v + 4.0f), 4, std::max(4, w - 5));
}

void CLuminanceLabel::updateBar(int zoneMode) {
    const int w = width() - 8;
    // The 7 rows left free below the bar hold the marker triangles.
    const int h = height() - 7;
    if (w <= 0 || h <= 0)
        return;
    quint32* pixels = m_buffer.reserve(unsigned(w) * unsigned(h));
    if (!pixels)
        return;
    int ok = 0;
    {
        // The scale fills the engine's zone table the compare view reads.
        MP_RunLock lock;
        ok = MP_UI_SetZoneTable(w, h, pixels, m_markers[0].value.value(), m_markers[1].value.value(), zoneMode, 2);
    }
    if (ok)
        showPixels(this, pixels, w, h);
}

bool CLuminanceLabel::hits(const CLuminanceMarker& m, int x) const {
    // Only the horizontal distance counts, so the triangle and the whole height of the marker line
    // can be grabbed.
    return std::abs(x - positionOf(m.value.value())) <= 8;
}

void CLuminanceLabel::mouseMoveEvent(QMouseEvent* event) {
    if (hasPicture(this)) {
        const int x = event->position().toPoint().x();
        CLuminanceMarker& low = m_markers[0];
        CLuminanceMarker& high = m_markers[1];
        if (low.dragging) {
            // The markers keep a gap of 0.05, and the dragged one pushes the other. Moving low to
            // 0.70 with high at 0.72 pushes high to 0.75. The 0.95 limit on low leaves room for
            // that gap below 1.
            const float v = low.value.setValue(std::clamp(valueAt(x + low.grabOffset), 0.0f, 0.95f));
            if (v + 0.05f > high.value.value())
                high.value.setValue(std::min(1.0f, v + 0.05f));
        } else if (high.dragging) {
            const float v = high.value.setValue(std::clamp(valueAt(x + high.grabOffset), 0.05f, 1.0f));
            // The same rule from the other side: high dragged to 0.40 with low at 0.38 takes low
            // down to 0.35.
            low.value.setValue(std::max(0.0f, std::min(low.value.value(), v - 0.05f)));
        } else if (event->buttons() == Qt::NoButton) {
            for (CLuminanceMarker& m : m_markers)
                m.hover = hits(m, x);
        }
        emit SigUpdate();
    }
    QLabel::mouseMoveEvent(event);
}

void CLuminanceLabel::mousePressEvent(QMouseEvent* event) {
    if (hasPicture(this)) {
        const int x = event->position().toPoint().x();
        // Markers closer together than their reach can both be hovered, and then both start
        // dragging. The move handler asks low first, so low follows the pointer and high is only
        // pushed ahead.
        for (CLuminanceMarker& m : m_markers)
            if (m.hover && _gui::IsLeftButton(event->button())) {
                m.dragging = true;
                // Stored as marker minus pointer and added back while moving, the opposite sign to
                // the split line's grab offset.
                m.grabOffset = positionOf(m.value.value()) - x;
            }
        emit SigUpdate();
    }
    QLabel::mousePressEvent(event);
}

void CLuminanceLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (hasPicture(this)) {
        if (_gui::IsLeftButton(event->button()))
            for (CLuminanceMarker& m : m_markers) {
                m.clearMouse();
                m.hover = hits(m, event->position().toPoint().x());
            }
        emit SigUpdate();
    }
    QLabel::mouseReleaseEvent(event);
}

void CLuminanceLabel::leaveEvent(QEvent* event) {
    if (hasPicture(this)) {
        for (CLuminanceMarker& m : m_markers)
            m.clearMouse();
        emit SigUpdate();
    }
    QLabel::leaveEvent(event);
}

void CLuminanceLabel::paintEvent(QPaintEvent*) {
    const QPixmap p = pixmap();
    if (!_gui::IsValidPixmap(&p))
        return;
    const QRect scale(4, 0, width() - 8, height() - 7);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Draws into the inset bar rectangle, so the pixmap is stretched if the label has been resized
    // since the last update.
    painter.drawPixmap(scale, p);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool enabled = isEnabled();
    if (enabled) {
        painter.setPen(QPen(QColor(192, 0, 255), 1));
        // The two guide lines mark the drag limits: high cannot go below 0.05 and low cannot go
        // above 0.95.
        painter.drawLine(positionOf(0.05f), scale.top(), positionOf(0.05f), scale.bottom());
        painter.setPen(QPen(QColor(255, 192, 0), 1));
        painter.drawLine(positionOf(0.95f), scale.top(), positionOf(0.95f), scale.bottom());
    }
    painter.setPen(QPen(enabled ? accent(1) : accent(1).darker(255), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(scale.topLeft(), scale.bottomRight() - QPoint(1, 1)));
    if (!enabled)
        return;
    for (const CLuminanceMarker& m : m_markers) {
        const int x = positionOf(m.value.value());
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(m.hover ? QColor(255, 0, 0) : QColor(192, 0, 0), 1));
        painter.drawLine(x, scale.top(), x, scale.bottom());
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPointF apex(x, scale.bottom());
        const QPointF triangle[3] = {apex, apex + QPointF(-4, 8), apex + QPointF(4, 8)};
        painter.setPen(QPen(accent(m.hover ? 1 : 0), 1));
        painter.setBrush(accent(m.hover ? 2 : 1));
        painter.drawPolygon(triangle, 3);
    }
}

// ---- the dock ------------------------------------------------------------------------------------------------------

CCompareDockWidget::CCompareDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags) {
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setContentsMargins(0, 0, 0, 0);
    // The size set here applies to the docked state; updateFloatingSize() lifts it once the dock
    // floats.
    setFixedSize(kDockSize, kDockSize);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    setWidget(body);

    auto small = [body](const char* icon, const QString& tip, bool checkable) {
        auto* b = new QPushButton(body);
        b->setFixedSize(26, 26);
        b->setCheckable(checkable);
        if (icon)
            b->setIcon(QIcon::fromTheme(icon));
        b->setToolTip(toolTipText(tip));
        return b;
    };
    auto* top = new QHBoxLayout;
    top->addStretch();
    m_pGroup = new QButtonGroup(this);
    m_pGroup->setExclusive(true);
    const QString tips[4] = {tr("tooltip Compare Window Vertikal"), tr("tooltip Compare Window Horizontal"),
                             tr("tooltip Compare Window Diagonal1"), tr("tooltip Compare Window Diagonal2")};
    for (int i = 0; i < 4; ++i) {
        m_pOrientation[i] = small(nullptr, tips[i], true);
        m_pGroup->addButton(m_pOrientation[i], i);
        top->addWidget(m_pOrientation[i], 0, Qt::AlignCenter);
    }
    // The idPressed signal comes from user presses and not from setChecked(), so reset() has to
    // set the orientation itself. It also fires for the button already checked, which recentres
    // the line.
    connect(m_pGroup, &QButtonGroup::idPressed, this, &CCompareDockWidget::OnOrientationChanged);
    top->addSpacing(10);
    m_pSwap = small("CompareBufferFlip", tr("tooltip Compare Window Buffer Flip"), true);
    connect(m_pSwap, &QPushButton::toggled, this, &CCompareDockWidget::OnFlipSide);
    top->addWidget(m_pSwap, 0, Qt::AlignCenter);
    top->addStretch();
    column->addLayout(top);

    // Passes the address of the pointer rather than its value, so the label follows later changes
    // of the source.
    m_pCompare = new CCompareLabel(body, &m_pSource);
    connect(m_pCompare, &_gui::CBaseLabel::SigUpdate, this, &CCompareDockWidget::OnUpdate);
    column->addWidget(m_pCompare, 0);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_pLuminanceToggle =
        small("CompareLuminanceSelectOnOff", tr("tooltip Compare Window Luminance Toggle"), true);
    connect(m_pLuminanceToggle, &QPushButton::toggled, this, &CCompareDockWidget::OnLuminanceEnable);
    bottom->addWidget(m_pLuminanceToggle, 0, Qt::AlignRight);
    m_pModeButton = small(nullptr, tr("tooltip Compare Window Luminance Mode"), false);
    connect(m_pModeButton, &QPushButton::pressed, this, &CCompareDockWidget::OnLuminanceMode);
    bottom->addWidget(m_pModeButton, 0, Qt::AlignRight);
    m_pLuminance = new CLuminanceLabel(body);
    m_pLuminance->setFixedHeight(25);
    m_pLuminance->setMinimumWidth(26);
    m_pLuminance->setMaximumWidth(520);
    m_pLuminance->setToolTip(toolTipText(tr("tooltip Compare Window Luminance Thresholds")));
    connect(m_pLuminance, &_gui::CBaseLabel::SigUpdate, this, &CCompareDockWidget::OnUpdate);
    bottom->addWidget(m_pLuminance, 1, Qt::AlignBottom);
    bottom->addStretch();
    column->addLayout(bottom);

    // Must come last, since it reaches into the labels and buttons created above.
    reset();
}

// Returns all controls to their starting state. Unchecking a button that was on fires its toggled
// slot and thus a refresh, but nothing is redrawn at the end, so showing the final state is left
// to the next refresh.
void CCompareDockWidget::reset() {
    m_pCompare->line().reset();
    m_pLuminance->resetMarkers();
    m_pOrientation[0]->setChecked(true);
    m_pCompare->line().orientation = 1;
    m_pCompare->line().split.setValue(0.5f);
    m_pSwap->setChecked(false);
    m_pLuminanceToggle->setChecked(false);
    m_bSwap = false;
    m_bLuminance = false;
    m_iMode = 0;
    updateOrientationIcons();
    updateModeIcon();
}

bool CCompareDockWidget::updateIfVisible() {
    if (!isVisible())
        return false;
    refresh();
    return true;
}

void CCompareDockWidget::updateFloatingSize(bool adjust) {
    if (isFloating()) {
        setMinimumSize(kDockSize, kDockSize);
        // This is Qt's maximum widget size, and it removes the upper limit that setFixedSize()
        // imposed while docked.
        setMaximumSize(16777215, 16777215);
        if (adjust)
            adjustSize();
    } else {
        setFixedSize(kDockSize, kDockSize);
    }
}

// The order matters: the scale writes the zone table, the view reads it and sets the line's
// picture area, and the enabled states then depend on whether that area is empty.
void CCompareDockWidget::refresh() {
    const int zone = zoneMode();
    m_pLuminance->updateBar(zone);
    m_pCompare->updateView(zone, m_bSwap, m_pLuminance);
    updateEnabledStates();
    update();
}

void CCompareDockWidget::updateEnabledStates() {
    // Without a picture area there is no line to turn or swap, so those buttons are disabled. The
    // luminance toggle is left enabled, as it is the only way to turn the scale back on.
    const bool line = !m_pCompare->line().isEmpty();
    for (QPushButton* b : m_pOrientation)
        b->setEnabled(line);
    m_pSwap->setEnabled(line);
    m_pModeButton->setEnabled(m_bLuminance);
    m_pLuminance->setEnabled(m_bLuminance);
}

void CCompareDockWidget::updateOrientationIcons() {
    static const char* const plain[4] = {"CompareVertikal", "CompareHorizontal", "CompareDiagonal1", "CompareDiagonal2"};
    static const char* const flipped[4] = {"CompareVertikalFlipped", "CompareHorizontalFlipped",
                                           "CompareDiagonal1Flipped", "CompareDiagonal2Flipped"};
    for (int i = 0; i < 4; ++i)
        m_pOrientation[i]->setIcon(QIcon::fromTheme(m_bSwap ? flipped[i] : plain[i]));
}

void CCompareDockWidget::updateModeIcon() {
    static const char* const icons[3] = {"CompareLuminanceSelect1", "CompareLuminanceSelect2",
                                         "CompareLuminanceSelect3"};
    m_pModeButton->setIcon(QIcon::fromTheme(icons[std::clamp(m_iMode, 0, 2)]));
}

void CCompareDockWidget::OnUpdate() { refresh(); }

void CCompareDockWidget::OnOrientationChanged(int id) {
    if (id >= 0 && id <= 3) {
        // Button ids run from 0 to 3 and line orientations from 1 to 4. The split returns to the
        // middle because the old fraction was measured along a different direction.
        m_pCompare->line().orientation = id + 1;
        m_pCompare->line().split.setValue(0.5f);
    }
    refresh();
}

void CCompareDockWidget::OnFlipSide(bool on) {
    m_bSwap = on;
    updateOrientationIcons();
    refresh();
}

void CCompareDockWidget::OnLuminanceEnable(bool on) {
    m_bLuminance = on;
    refresh();
}

void CCompareDockWidget::OnLuminanceMode() {
    // Cycles through 0, 1, 2 and back to 0, matching the three icons.
    m_iMode = (m_iMode + 1) % 3;
    updateModeIcon();
    refresh();
}

void CCompareDockWidget::resizeEvent(QResizeEvent* event) {
    refreshWhenFree();
    QDockWidget::resizeEvent(event);
}

void CCompareDockWidget::refreshWhenFree() {
    // A resize or show from the window system also comes inside a running operation's progress reports: the
    // view is drawn from the buffers that operation computes on once it has ended, once however often asked.
    HDROperationGate::whenFree(this, [this] { refresh(); }, this);
}

void CCompareDockWidget::closeEvent(QCloseEvent* event) {
    emit SigClosed();
    QDockWidget::closeEvent(event);
}

void CCompareDockWidget::showEvent(QShowEvent* event) {
    // The size limits are set before the refresh is requested, without adjustSize(), so a floating
    // dock keeps the size the user gave it.
    updateFloatingSize(false);
    refreshWhenFree();
    QDockWidget::showEvent(event);
}
