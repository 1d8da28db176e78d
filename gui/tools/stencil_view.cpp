/*
 * Shows a picture with up to kMaxSpots repair spots and turns mouse input into zooming, panning
 * and edits of those spots. Positions are stored as fractions of the picture; updateLayout derives
 * the display rectangle from zoom and centre, and toLabel, toImage and pixelRadius depend on it,
 * so it must follow a change of either. Active spots fill the front of m_pSpots, largest first
 * after a sort, and searching, sorting and deleting rely on that packing. An edit runs the match
 * search for the spot and for spots whose source it touches, then signals for a new preview.
 */
#include "stencil_view.h"

#include "engine/mp_settings.h"
#include "gui/widgets/tool_types.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Radii are fractions of the shorter picture side, not pixels: on a 3000 by 2000 picture these
// limits are 18 and 100 picture pixels.
constexpr float kMinRadius = 0.009f;
constexpr float kMaxRadius = 0.05f;

// The upper bound is excluded, so a fraction that passes and is multiplied by the width stays
// below the width. The point (-1, -1) that toImage returns without a layout fails here too, which
// keeps presses and hovering out of an empty view.
bool insideUnit(const QPointF& q) { return q.x() >= 0.0 && q.x() < 1.0 && q.y() >= 0.0 && q.y() < 1.0; }

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QColor accent(int kind) { return QColor::fromRgb(QRgb(0xff000000u | unsigned(MP_UI_GetAccentColor(kind)))); }

} // namespace

// ---- handles ---------------------------------------------------------------------------------------------------

QPointF CStencilHandle::position() const {
    return m_iKind == Target ? QPointF(m_pSpot->targetX, m_pSpot->targetY)
                             : QPointF(m_pSpot->sourceX, m_pSpot->sourceY);
}

void CStencilHandle::setPosition(const QPointF& q) {
    if (m_iKind == Target) {
        m_pSpot->targetX = q.x();
        m_pSpot->targetY = q.y();
    } else {
        m_pSpot->sourceX = q.x();
        m_pSpot->sourceY = q.y();
    }
}

void CStencilHandle::clearFlags() {
    hovered = false;
    selected = false;
    offsetX = 0.0;
    offsetY = 0.0;
}

// A left press on a hovered handle stores the gap between pointer and handle centre, so that the
// handle doesn't jump to the pointer when the drag starts. With the centre at 0.50 and a press at
// 0.52 the offset is 0.02, and dragging to 0.60 puts the centre at 0.58. Another button on a
// hovered handle changes nothing.
void CStencilHandle::grab(const QPointF& q, bool left) {
    if (hovered) {
        if (left) {
            selected = true;
            offsetX = q.x() - position().x();
            offsetY = q.y() - position().y();
        }
        return;
    }
    selected = false;
    offsetX = 0.0;
    offsetY = 0.0;
}

float CStencilHandle::radius() const { return m_pSpot->owner()->pixelRadius(m_pSpot->radius); }

// Updates the hover flag and, during a drag, the position. The flag is left as it was when the
// handle takes no part, so updateHover has to clear it beforehand.
void CStencilHandle::mouseMove(const QPoint& p, const QPointF& q, bool held) {
    const CStencilLabel* view = m_pSpot->owner();
    // A source circle that isn't drawn mustn't catch the pointer: it reacts when sources are shown
    // or its spot is selected.
    const bool takesPart = insideUnit(q) && (m_iKind == Target || (view->data() && view->data()->showSources()) ||
                                             m_pSpot->isSelected());
    if (takesPart) {
        const QPointF c = m_iKind == Target ? m_pSpot->targetPos() : m_pSpot->sourcePos();
        hovered = distance(QPointF(p), c) <= double(radius());
    }
    // This step doesn't depend on takesPart, so a drag goes on when the pointer leaves the
    // picture. The position isn't limited here; clampToImage does that.
    if (selected && held) {
        setPosition(QPointF(q.x() - offsetX, q.y() - offsetY));
        // A source placed by hand must stay there, and findBestMatch skips spots that aren't
        // automatic.
        if (m_iKind == Source)
            m_pSpot->automatic = false;
    }
}

QPen CStencilHandle::pen() const { return m_pSpot->pen(); }

void CStencilHandle::paint(QPainter* painter) const {
    const QPointF c = m_iKind == Target ? m_pSpot->targetPos() : m_pSpot->sourcePos();
    const float r = radius();
    painter->setPen(pen());
    // At a zoom too small for editing, the circles would be too small to tell apart, so a cross of
    // fixed size marks the place.
    if (!m_pSpot->owner()->canEdit()) {
        _gui::DrawShadowedCross(painter, c, 6.0f);
        return;
    }
    const QPoint centre = c.toPoint();
    if (m_iKind == Target) {
        _gui::DrawShadowedCircle(painter, centre, int(r));
        return;
    }
    // The starts are 45 apart and the span is 22, which gives the source a dashed ring with dashes
    // and gaps of nearly equal length, unlike the closed ring of the target.
    for (int start : {-11, 34, 79, 124, 169, 214, 259, 304})
        _gui::DrawShadowedArc(painter, centre, int(r), start, 22);
    // Four diagonal ticks mark a source that was set by hand or found no match. They run from the
    // corners of the square round the circle halfway to the centre: for r = 20, from (20, 20) to
    // (10, 10) relative to the centre, so they cross the ring.
    if (!m_pSpot->automatic) {
        for (const QPointF dir : {QPointF(1, 1), QPointF(1, -1), QPointF(-1, 1), QPointF(-1, -1)}) {
            const QPointF from = c + dir * double(r);
            const QPointF to = from + (c - from) * 0.5;
            _gui::DrawShadowedLine(painter, QLineF(from, to).toLine());
        }
    }
}

// ---- spots -----------------------------------------------------------------------------------------------------

CStencilSpot::CStencilSpot(CStencilLabel* owner) : m_pOwner(owner) { clear(); }

// Resets the handle flags as well as the values, which assign doesn't do. Code that reuses a slot
// for another spot therefore clears it first, or the old selection would carry over.
void CStencilSpot::clear() {
    active = false;
    automatic = true;
    radius = 0.025f;
    targetX = targetY = sourceX = sourceY = 0.5;
    target.clearFlags();
    source.clearFlags();
}

void CStencilSpot::assign(const SStencilSpotValues& v, bool isActive) {
    active = isActive;
    automatic = v.automatic;
    radius = v.radius;
    targetX = v.targetX;
    targetY = v.targetY;
    sourceX = v.sourceX;
    sourceY = v.sourceY;
}

SStencilSpotValues CStencilSpot::values() const {
    SStencilSpotValues v;
    v.automatic = automatic;
    v.radius = radius;
    v.targetX = targetX;
    v.targetY = targetY;
    v.sourceX = sourceX;
    v.sourceY = sourceY;
    return v;
}

// Returns 0 for none, 1 for the target and 2 for the source. The source wins where both circles
// lie under the pointer.
int CStencilSpot::hoveredHandle() const {
    if (!active)
        return 0;
    if (source.hovered)
        return 2;
    return target.hovered ? 1 : 0;
}

void CStencilSpot::moveBy(double dx, double dy) {
    targetX += dx;
    targetY += dy;
}

// Keeps the target's centre on a pixel of the picture and the source's whole circle inside it. It
// needs the picture rectangle from updateLayout: an empty one counts as 1 by 1, which forces the
// target to 0.
void CStencilSpot::clampToImage() {
    const QRectF image = m_pOwner->imageRect();
    const double w = std::max(image.width(), 1.0);
    const double h = std::max(image.height(), 1.0);
    radius = std::clamp(radius, kMinRadius, kMaxRadius);
    // The last pixel starts at (w - 1) / w, for example 0.999 for a width of 1000.
    targetX = std::clamp(targetX, 0.0, (w - 1.0) / w);
    targetY = std::clamp(targetY, 0.0, (h - 1.0) / h);
    const double r = radius;
    double rx = r;
    double ry = r;
    // The radius refers to the shorter side, so it is a smaller fraction of the longer one. For
    // 2000 by 1000 and radius 0.05 the circle is 50 pixels, hence rx = 0.025 and ry = 0.05.
    if (w > h)
        rx = r * h / w;
    else if (h > w)
        ry = r * w / h;
    sourceX = std::clamp(sourceX, rx, 1.0 - rx);
    sourceY = std::clamp(sourceY, ry, 1.0 - ry);
}

void CStencilSpot::unselect() {
    target.selected = false;
    source.selected = false;
}

void CStencilSpot::grab(const QPointF& q, bool left) {
    if (!active)
        return;
    // The target is offered the press first. The check is repeated for the source, so once the
    // target is selected the source is skipped and one press can't hold both handles.
    for (CStencilHandle* handle : {&target, &source})
        if (!m_pOwner->hasSelectedSpot())
            handle->grab(q, left);
}

QPointF CStencilSpot::targetPos() const { return m_pOwner->toLabel(QPointF(targetX, targetY)); }
QPointF CStencilSpot::sourcePos() const { return m_pOwner->toLabel(QPointF(sourceX, sourceY)); }

// Tells whether this spot's source circle meets the other's target circle, where a bare touch
// counts. The distance is taken in label pixels because equal fractions are different lengths
// along the two axes of a picture that isn't square.
bool CStencilSpot::sourceTouches(const CStencilSpot& other) const {
    if (!active || !other.active)
        return false;
    return distance(sourcePos(), other.targetPos()) <=
           double(m_pOwner->pixelRadius(radius) + m_pOwner->pixelRadius(other.radius));
}

QPen CStencilSpot::pen() const {
    QColor colour(0xA0, 0xA0, 0xA0);
    if (m_pOwner->canEdit()) {
        if (isSelected())
            colour = Qt::white;
        else if (isHovered())
            colour = QColor(0xE0, 0xE0, 0x64);
    }
    return QPen(colour, 1, Qt::SolidLine);
}

void CStencilSpot::paint(QPainter* painter) const {
    if (!active)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPointF s = sourcePos();
    const QPointF t = targetPos();
    QLineF link(s, t);
    // Circles are drawn at this zoom, so the line is cut back by the radius at both ends to run
    // from rim to rim. With length 100 and r = 20 it starts 20 from the source centre and is 60
    // long. Overlapping circles leave a length of 0, and coinciding centres skip the division.
    if (m_pOwner->canEdit()) {
        const double r = double(m_pOwner->pixelRadius(radius));
        const double length = link.length();
        if (length > 0.0) {
            const QPointF unit = (t - s) / length;
            const QPointF from = s + unit * r;
            const double rest = std::max(0.0, length - 2.0 * r);
            link = QLineF(from, from + unit * rest);
        }
    }
    const bool showAll = m_pOwner->data() && m_pOwner->data()->showSources();
    if (!showAll && !isHovered() && !isSelected()) {
        target.paint(painter);
        return;
    }
    painter->setPen(pen());
    _gui::DrawShadowedLine(painter, link.toLine());
    source.paint(painter);
    target.paint(painter);
}

// ---- the view --------------------------------------------------------------------------------------------------

CStencilLabel::CStencilLabel(QWidget* owner, IStencilLabelOwner* data)
    : _gui::CBaseLabel(owner), m_pData(data), m_pSearch(&MP_StencilFindBestMatch) {
    setMouseTracking(true);
    for (auto& spot : m_pSpots)
        spot = new CStencilSpot(this);
    resetView();
}

CStencilLabel::~CStencilLabel() {
    for (auto& spot : m_pSpots)
        delete spot;
}

// Resets zoom, centre, layout and mouse state but leaves the spots alone; clearSpots is the
// separate step for those. The rectangles stay empty until the next updateLayout, and until then
// the coordinate methods return their fallback values.
void CStencilLabel::resetView() {
    m_fZoom = 1.0f;
    m_dCentreX = m_dCentreY = 0.5;
    m_dRatioX = m_dRatioY = 1.0;
    m_mouseFraction = QPointF();
    m_panAnchor = QPointF();
    m_viewRect = m_imageRect = m_displayRect = QRectF();
    m_dCentreMin[0] = m_dCentreMin[1] = 0.0;
    m_dCentreExtent[0] = m_dCentreExtent[1] = 0.0;
    m_mouseImage = QPointF();
    m_bPanning = false;
    m_bMouseInside = false;
    m_list = StencilSpotList{};
}

void CStencilLabel::clearSpots() {
    for (auto* spot : m_pSpots)
        spot->clear();
}

bool CStencilLabel::hasImage() const {
    int w = 0;
    int h = 0;
    return m_pData && m_pData->stencilImage(w, h) && w > 0 && h > 0;
}

// Fits the picture into the view, scales it by the zoom and limits the centre so that no gap opens
// beside a picture larger than the view. The rectangles are emptied first, so an early return
// leaves a state the other methods recognise as having no layout.
void CStencilLabel::updateLayout() {
    m_viewRect = m_imageRect = m_displayRect = QRectF();
    const QRect contents = contentsRect();
    int w = 0;
    int h = 0;
    const uint16_t* image = m_pData ? m_pData->stencilImage(w, h) : nullptr;
    if (contents.isEmpty() || !image || w <= 0 || h <= 0 || !(m_fZoom > 0.0f) || contents.width() <= 6 ||
        contents.height() <= 6)
        return;
    // Leaves a margin of 3 pixels on each side for the frame, which is why contents of 6 pixels or
    // less are refused above.
    m_viewRect = QRectF(contents).adjusted(3, 3, -3, -3);
    m_imageRect = QRectF(0, 0, w, h);
    const QSizeF fitted = _gui::FitSizeKeepAspect(m_viewRect.size(), m_imageRect.size());
    // How much larger the view is than the fitted picture along each axis. A 2000 by 1000 picture
    // in an 800 by 600 view is fitted to 800 by 400, giving 1 and 1.5. Panning uses these to turn
    // pointer travel into picture travel.
    m_dRatioX = m_viewRect.width() / fitted.width();
    m_dRatioY = m_viewRect.height() / fitted.height();
    const QSizeF display = fitted * double(m_fZoom);
    const double view[2] = {m_viewRect.width(), m_viewRect.height()};
    const double shown[2] = {display.width(), display.height()};
    double* centre[2] = {&m_dCentreX, &m_dCentreY};
    double offset[2] = {0.0, 0.0};
    for (int axis = 0; axis < 2; ++axis) {
        const double half = view[axis] / 2.0;
        // Along an axis where the picture fits, the centre is pinned to 0.5, which centres the
        // picture and makes panning ineffective there.
        if (view[axis] - shown[axis] >= 0.0) {
            m_dCentreMin[axis] = 0.5;
            m_dCentreExtent[axis] = 0.0;
        } else {
            // The centre can come no closer to an edge than half the view. With 1600 pixels shown
            // in a view of 800 it ranges from 0.25 to 0.75; at 0.25 the offset is 400 - 1600 *
            // 0.25 = 0, so the picture's left edge meets the view's.
            const double minimum = std::clamp(half / shown[axis], 0.0, 1.0);
            const double maximum = std::clamp(1.0 - half / shown[axis], 0.0, 1.0);
            m_dCentreMin[axis] = minimum;
            m_dCentreExtent[axis] = maximum - minimum;
        }
        *centre[axis] = std::clamp(*centre[axis], m_dCentreMin[axis], m_dCentreMin[axis] + m_dCentreExtent[axis]);
        offset[axis] = std::clamp(half - shown[axis] * *centre[axis], half - shown[axis], half);
    }
    m_displayRect = QRectF(m_viewRect.x() + offset[0], m_viewRect.y() + offset[1], display.width(), display.height());
}

// Editing needs the smallest permitted spot to have a radius of at least 6 pixels on screen, so
// the shorter displayed side must be about 667 pixels or more.
bool CStencilLabel::canEdit() const {
    if (m_displayRect.isEmpty())
        return false;
    return std::min(m_displayRect.width(), m_displayRect.height()) * double(kMinRadius) >= 6.0;
}

// Converts a label point to picture fractions. Points in the empty border beside the picture give
// values below 0 or from 1 upwards, so callers test the result with insideUnit.
QPointF CStencilLabel::toImage(const QPoint& p) const {
    if (m_viewRect.isEmpty() || m_displayRect.isEmpty())
        return {-1.0, -1.0};
    const QRect c = contentsRect();
    const double cw = double(c.right() - c.left() + 1);
    const double ch = double(c.bottom() - c.top() + 1);
    const QPointF f = ContentsFraction(this, p);
    const double dx = m_displayRect.x();
    const double dy = m_displayRect.y();
    const double x = std::clamp(cw * f.x() - dx, -dx, m_viewRect.width() - dx) / m_displayRect.width();
    const double y = std::clamp(ch * f.y() - dy, -dy, m_viewRect.height() - dy) / m_displayRect.height();
    return {x, y};
}

QPointF CStencilLabel::toLabel(const QPointF& q) const {
    if (m_displayRect.isEmpty())
        return {0.0, 0.0};
    return {m_displayRect.width() * q.x() + m_displayRect.x(), m_displayRect.height() * q.y() + m_displayRect.y()};
}

float CStencilLabel::pixelRadius(float fraction) const {
    if (m_displayRect.isEmpty())
        return 0.0f;
    return float(double(fraction) * std::min(m_displayRect.width(), m_displayRect.height()));
}

void CStencilLabel::zoomBy(float factor) {
    if (m_viewRect.isEmpty() || m_imageRect.isEmpty())
        return;
    // For a 4000 by 3000 picture in a 1000 by 800 view the limits are 40 and 37.5, and the larger
    // one counts; at 40 a picture pixel covers 10 view pixels. The inner maximum keeps the limit
    // at 1 or more for small pictures, as std::clamp needs.
    const float maximum =
        float(std::max(std::max(1.0, 10.0 * m_imageRect.width() / m_viewRect.width()),
                       std::max(1.0, 10.0 * m_imageRect.height() / m_viewRect.height())));
    m_fZoom = std::clamp(m_fZoom * factor, 1.0f, maximum);
    updateLayout();
}

// The part of the picture in view, in picture fractions. A gap d before the picture means it is
// centred and fits, so view - 2d is its full displayed length and the result is 0 to 1. Otherwise
// the hidden part -d gives the start.
QRectF CStencilLabel::visibleRect() const {
    if (m_viewRect.isEmpty() || m_displayRect.isEmpty())
        return QRectF(0, 0, 0, 0);
    auto axis = [](double displayPos, double viewPos, double view, double display, double& start, double& length) {
        const double d = displayPos - viewPos;
        if (d >= 0.0) {
            start = 0.0;
            length = view - 2.0 * d;
        } else {
            start = -d / display;
            length = view;
        }
        length /= display;
    };
    double x, w, y, h;
    axis(m_displayRect.x(), m_viewRect.x(), m_viewRect.width(), m_displayRect.width(), x, w);
    axis(m_displayRect.y(), m_viewRect.y(), m_viewRect.height(), m_displayRect.height(), y, h);
    return QRectF(x, y, w, h);
}

int CStencilLabel::spotCount() const {
    int n = 0;
    for (auto* spot : m_pSpots)
        if (spot->active)
            ++n;
    return n;
}

int CStencilLabel::selectedSpot() const {
    for (int i = 0; i < kMaxSpots; ++i)
        if (m_pSpots[i]->active && m_pSpots[i]->isSelected())
            return i;
    return -1;
}

int CStencilLabel::hoveredSpot() const {
    for (int i = 0; i < kMaxSpots; ++i)
        if (m_pSpots[i]->active && m_pSpots[i]->isHovered())
            return i;
    return -1;
}

SStencilSpotValues CStencilLabel::spotData(int index) const {
    if (index >= 0 && index < kMaxSpots && m_pSpots[index]->active)
        return m_pSpots[index]->values();
    return SStencilSpotValues{};
}

// Rebuilds m_list from the active spots on each call, so the returned reference shows the new
// contents after the next call. Entries match slot numbers as long as the active spots are packed
// at the front.
const StencilSpotList& CStencilLabel::spotList() {
    m_list = StencilSpotList{};
    for (auto* spot : m_pSpots) {
        if (!spot->active)
            continue;
        const int n = m_list.count++;
        m_list.x[n] = float(spot->targetX);
        m_list.y[n] = float(spot->targetY);
        m_list.sourceX[n] = float(spot->sourceX);
        m_list.sourceY[n] = float(spot->sourceY);
        m_list.radius[n] = spot->radius;
    }
    return m_list;
}

// Searches a source for an automatic spot, passing the whole list along with its index. A result
// of 0 supplies the source position. Otherwise the source stays put and the spot stops being
// automatic, so later edits don't search again.
void CStencilLabel::findBestMatch(int index) {
    if (index < 0 || index >= kMaxSpots || !m_pSpots[index]->active || !hasImage() || !m_pSpots[index]->automatic)
        return;
    // Within a batch a slot is searched once, although rematchOverlapping may ask for it
    // repeatedly; further requests just signal for a preview. The marks belong to slot numbers, so
    // spots mustn't be reordered during a batch.
    if (m_bSearchBatch && m_bSearched[index]) {
        emit SigCreatePixmap();
        return;
    }
    const StencilSpotList& list = spotList();
    if (index >= list.count)
        return;
    int w = 0;
    int h = 0;
    const uint16_t* image = m_pData->stencilImage(w, h);
    float sx = 0.0f;
    float sy = 0.0f;
    const int result = m_pSearch ? m_pSearch(1.0f, list.count, index, list.x, list.y, list.radius, w, h, image, &sx, &sy)
                                 : -2;
    CStencilSpot* spot = m_pSpots[index];
    m_bSearched[index] = m_bSearchBatch;
    if (result == 0) {
        spot->sourceX = sx;
        spot->sourceY = sy;
    } else {
        spot->automatic = false;
    }
    emit SigCreatePixmap();
}

void CStencilLabel::beginSearchBatch() {
    m_bSearchBatch = true;
    std::fill(std::begin(m_bSearched), std::end(m_bSearched), false);
}

void CStencilLabel::endSearchBatch() {
    m_bSearchBatch = false;
}

// A source lying on the target of the changed spot would copy from an area that is itself under
// repair, so those spots get a new search. Spots with a hand-placed source are skipped by
// findBestMatch.
void CStencilLabel::rematchOverlapping(int index) {
    if (index < 0 || index >= kMaxSpots || !m_pSpots[index]->active)
        return;
    for (int j = 0; j < kMaxSpots; ++j)
        if (j != index && m_pSpots[j]->sourceTouches(*m_pSpots[index]))
            findBestMatch(j);
}

void CStencilLabel::sortBySize() {
    const int n = spotCount();
    // Stable, so spots of equal radius keep the order in which they were placed.
    std::stable_sort(m_pSpots, m_pSpots + n,
                     [](const CStencilSpot* a, const CStencilSpot* b) { return a->radius > b->radius; });
}

// Fills the first free slot, with the template supplying everything but the target. The searches
// come before the sort because they use the slot number n, which the sort may give to another
// spot. A full table adds nothing and returns kMaxSpots.
int CStencilLabel::placeSpot(const QPointF& q) {
    const int n = spotCount();
    if (n >= kMaxSpots)
        return n;
    SStencilSpotValues values = m_pData ? m_pData->templateSpot() : SStencilSpotValues{};
    values.targetX = q.x();
    values.targetY = q.y();
    m_pSpots[n]->assign(values, true);
    findBestMatch(n);
    rematchOverlapping(n);
    sortBySize();
    return n;
}

void CStencilLabel::unselectAll() {
    for (auto* spot : m_pSpots)
        if (spot->active)
            spot->unselect();
}

void CStencilLabel::clampSpots() {
    for (auto* spot : m_pSpots)
        if (spot->active)
            spot->clampToImage();
}

void CStencilLabel::deleteSelected() {
    int s = selectedSpot();
    if (s < 0)
        return;
    // Closes the gap by copying the later spots down one slot, which keeps both the packing and
    // the size order. Deleting B from A, B, C leaves A, C and an empty last slot.
    for (int i = s; i < kMaxSpots - 1; ++i) {
        m_pSpots[i]->clear();
        m_pSpots[i]->assign(m_pSpots[i + 1]->values(), m_pSpots[i + 1]->active);
    }
    m_pSpots[kMaxSpots - 1]->clear();
    // Selects the spot before the deleted one. From slot 0 the search wraps to the last slot and
    // walks down to the last active spot; if none is left, nothing is selected.
    for (int tries = 0; tries < kMaxSpots; ++tries) {
        unselectAll();
        s = s == 0 ? kMaxSpots - 1 : s - 1;
        if (m_pSpots[s]->active) {
            m_pSpots[s]->target.selected = true;
            break;
        }
    }
    emit SigCreatePixmap();
}

// Steps from start to the next active spot, wrapping at both ends. A start of -1 going forward
// begins at slot 0. It selects the target handle, and after kMaxSpots tries without an active spot
// the selection stays empty.
void CStencilLabel::selectOther(int start, bool forward) {
    for (int tries = 0; tries < kMaxSpots; ++tries) {
        start += forward ? 1 : -1;
        unselectAll();
        if (start < 0 || start >= kMaxSpots)
            start = forward ? 0 : kMaxSpots - 1;
        if (m_pSpots[start]->active) {
            m_pSpots[start]->target.selected = true;
            m_pSpots[start]->source.selected = false;
            break;
        }
    }
}

// The step is given in picture pixels, so its effect doesn't depend on the zoom: 1 moves the
// target by 1/2000 of a picture 2000 wide.
void CStencilLabel::moveSelected(const QPoint& d) {
    const int s = selectedSpot();
    if (s < 0 || m_imageRect.isEmpty())
        return;
    m_pSpots[s]->moveBy(d.x() / m_imageRect.width(), d.y() / m_imageRect.height());
    findBestMatch(s);
    rematchOverlapping(s);
}

void CStencilLabel::updateHover(const QPoint& p, const QPointF& q, bool held) {
    for (auto* spot : m_pSpots)
        if (spot->active)
            spot->target.hovered = spot->source.hovered = false;
    // The selected spot is tested first so that it keeps the pointer while it is dragged across
    // others.
    const int s = selectedSpot();
    if (s >= 0) {
        m_pSpots[s]->target.mouseMove(p, q, held);
        m_pSpots[s]->source.mouseMove(p, q, held);
    }
    // Going from the back reaches the smaller spots first in the sorted order, so a small spot
    // lying on a large one can still be picked. The loop stops at the first hit.
    for (int i = kMaxSpots - 1; i >= 0; --i) {
        if (hoveredSpot() >= 0)
            break;
        if (!m_pSpots[i]->active)
            continue;
        m_pSpots[i]->target.mouseMove(p, q, held);
        m_pSpots[i]->source.mouseMove(p, q, held);
    }
}

// The centre is stored unchecked; the next updateLayout limits it.
void CStencilLabel::OnSetZoomCenter(QPointF centre) {
    m_dCentreX = centre.x();
    m_dCentreY = centre.y();
    emit SigUpdate();
}

void CStencilLabel::storeMouse(const QPoint& p) {
    m_mouseFraction = ContentsFraction(this, p);
    m_mouseImage = toImage(p);
}

void CStencilLabel::OnWheel(int delta, QPoint position) {
    // The factors are reciprocals, so a step in and a step out return to the same zoom unless a
    // limit was reached.
    zoomBy(delta < 0 ? 0.9090909f : 1.1f);
    // Zooming moves the picture under a resting pointer, so its picture position is taken after
    // zoomBy has renewed the layout.
    storeMouse(position);
    if (!canEdit())
        emit SigSetNewStencil(false);
    emit SigUpdate();
}

void CStencilLabel::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    storeMouse(p);
    const QPointF q = m_mouseImage;
    const bool left = _gui::IsLeftButton(event->button());
    // Must come before the grab: CStencilSpot::grab does nothing while a spot is selected.
    unselectAll();
    if (insideUnit(q)) {
        if (m_pData && m_pData->isNewSpotMode()) {
            // One press ends the mode, even if it places no spot because of its button or the
            // zoom.
            emit SigSetNewStencil(false);
            if (canEdit() && left) {
                const int n = placeSpot(q);
                if (n < kMaxSpots) {
                    updateHover(p, q, left);
                    m_pSpots[n]->grab(q, left);
                }
            }
        } else if (hoveredSpot() < 0) {
            if (left) {
                m_bPanning = true;
                m_panAnchor = m_mouseFraction;
            }
        } else if (canEdit()) {
            m_pSpots[hoveredSpot()]->grab(q, left);
        }
    }
    emit SigUpdate();
    _gui::CBaseLabel::mousePressEvent(event);
}

void CStencilLabel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    storeMouse(p);
    if (m_bPanning) {
        // The centre moves against the pointer, so the picture follows the hand. With a ratio of 1
        // and zoom 2, a drag over 0.1 of the contents shifts the centre by 0.05. The anchor then
        // advances, so each event adds just its own travel.
        m_dCentreX -= (m_mouseFraction.x() - m_panAnchor.x()) * m_dRatioX / double(m_fZoom);
        m_dCentreY -= (m_mouseFraction.y() - m_panAnchor.y()) * m_dRatioY / double(m_fZoom);
        m_panAnchor = m_mouseFraction;
    } else if (canEdit()) {
        updateHover(p, m_mouseImage, _gui::IsLeftButtonHeld(event->buttons()));
    }
    emit SigUpdate();
    _gui::CBaseLabel::mouseMoveEvent(event);
}

void CStencilLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_bPanning) {
        const int s = selectedSpot();
        // The search waits for the release instead of running on each move of a drag. It covers
        // the spot itself and those whose source the new target position touches.
        if (s >= 0) {
            findBestMatch(s);
            rematchOverlapping(s);
        }
        emit SigCreatePixmap();
    }
    m_bPanning = false;
    m_panAnchor = QPointF();
    emit SigUpdate();
    _gui::CBaseLabel::mouseReleaseEvent(event);
}

// On a source circle this asks to toggle the automatic match, and on a target circle it does
// nothing. Elsewhere, or when the zoom is too small for editing, it returns to the fitted picture.
void CStencilLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    const int hovered = hoveredSpot();
    if (canEdit() && hovered >= 0) {
        if (m_pSpots[hovered]->hoveredHandle() == 2)
            emit SigToggleBestMatch();
    } else {
        m_fZoom = 1.0f;
        emit SigUpdate();
    }
    _gui::CBaseLabel::mouseDoubleClickEvent(event);
}

void CStencilLabel::wheelEvent(QWheelEvent* event) {
    OnWheel(event->angleDelta().y(), event->position().toPoint());
    _gui::CBaseLabel::wheelEvent(event);
}

void CStencilLabel::enterEvent(QEnterEvent* event) {
    m_bMouseInside = true;
    emit SigUpdate();
    _gui::CBaseLabel::enterEvent(event);
}

void CStencilLabel::leaveEvent(QEvent* event) {
    m_bMouseInside = false;
    emit SigUpdate();
    _gui::CBaseLabel::leaveEvent(event);
}

// The lines lie on the edge of the contents, in the margin outside m_viewRect, so the picture
// drawn later with that clip doesn't cover them.
void CStencilLabel::paintFrame(QPainter* painter) const {
    const QRect c = contentsRect();
    painter->setPen(QPen(accent(0), 1, Qt::SolidLine));
    painter->drawLine(c.bottomLeft(), c.bottomRight());
    painter->drawLine(c.topRight(), c.bottomRight());
    painter->setPen(QPen(accent(1), 1, Qt::SolidLine));
    painter->drawLine(c.topLeft(), c.topRight());
    painter->drawLine(c.topLeft(), c.bottomLeft());
}

// Three passes put plain spots at the bottom, hovered ones above them and selected ones on top.
// Inactive slots are dropped by CStencilSpot::paint.
void CStencilLabel::paintSpots(QPainter* painter) const {
    for (int pass = 0; pass < 3; ++pass)
        for (const auto* spot : m_pSpots) {
            const bool selected = spot->isSelected();
            const bool hovered = spot->isHovered();
            const bool draw = pass == 0 ? (!selected && !hovered) : pass == 1 ? (hovered && !selected) : selected;
            if (draw)
                spot->paint(painter);
        }
}

// Previews the circle a press would create, at the template's radius scaled to the current zoom.
void CStencilLabel::paintCursor(QPainter* painter) const {
    if (!m_pData || !m_pData->isNewSpotMode() || !m_bMouseInside || !insideUnit(m_mouseImage))
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Qt::white, 1, Qt::SolidLine));
    _gui::DrawShadowedCircle(painter, toLabel(m_mouseImage).toPoint(),
                             int(pixelRadius(m_pData->templateSpot().radius)));
}

void CStencilLabel::paintEvent(QPaintEvent*) {
    QPixmap* preview = m_pData ? m_pData->pixmap(0) : nullptr;
    if (!preview || preview->isNull() || m_viewRect.isEmpty() || m_displayRect.isEmpty() || m_imageRect.isEmpty())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    paintFrame(&painter);
    painter.setClipRect(m_viewRect);
    painter.drawPixmap(m_displayRect, *preview, QRectF(preview->rect()));
    if (m_pData->isMouseInside()) {
        // The picture was copied over the background in Source mode; the spots need SourceOver so
        // that their smoothed edges blend with it. The narrower clip keeps circles near an edge
        // off the empty border.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(m_viewRect.intersected(m_displayRect));
        paintSpots(&painter);
        paintCursor(&painter);
    }
}
