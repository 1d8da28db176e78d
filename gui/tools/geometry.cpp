/*
 * Draws the tool's image view and lets the user place, move and resize rectangular shapes over it
 * with the mouse. Shapes store their centre and size as fractions of the image rectangle, and
 * convert to label pixels on demand, so they keep their place when the label changes size. The
 * label's refresh computes that rectangle first, then repositions the handles, then renders the
 * picture. Mouse events pass from the label to the shapes in use, and from a selected shape to its
 * handles. Finished drags and selections are reported by signals.
 */
#include "geometry.h"

#include "engine/image/mp_view.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "model/services/CPixmapRequest.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

using _gui::RoundToInt;

namespace {

// Mask bits are 1 left, 2 top, 4 right, 8 bottom. The first four entries are therefore corners,
// such as 3 for top left, and the last four are single edges.
constexpr int kHandleMasks[CGeometry::kHandles] = {3, 6, 12, 9, 1, 2, 4, 8};
constexpr int kCentreHover = 12;
constexpr int kHandleHover = 9;
// Visible handles stand at least 21 px from the centre on each axis they move, so two of them are
// at least 21 px apart. That is more than two hover radii (18 px), and the pointer can hover over
// only one at a time.
constexpr int kHandleHide = 21;
// One pixel more than kHandleHide, so shrinking a shape by dragging does not by itself bring a
// handle close enough to the centre to be hidden.
constexpr int kMinHalfSize = 22;
constexpr int kHitMargin = 8;

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Compares squared distances in 64 bits, so large coordinates cannot overflow, and counts the
// circle's edge as inside. With radius 9, an offset of (5, 7) gives 74 against 81 and is inside,
// while (7, 7) gives 98 and is outside.
bool within(const QPoint& a, const QPoint& b, int radius) {
    const qint64 dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy <= qint64(radius) * radius;
}

QPoint eventPos(const QMouseEvent* e) { return e->position().toPoint(); }

} // namespace

// --- handles ------------------------------------------------------------------------------------------------

void CGeometryHandle::clear() {
    visible = hovered = dragging = false;
    position = QPoint();
    grabOffset = QPoint();
}

// Reads the label's image rectangle, so it must run after that rectangle is set. The handle is
// hidden first, which leaves it hidden on the early return.
void CGeometryHandle::update() {
    visible = false;
    const GeometryRect f = owner->frameRect();
    const CRangedIntRect& img = owner->label->imageRect();
    if (f.isEmpty() || img.isEmpty())
        return;
    const QPoint m = owner->centre();
    const bool movesX = (mask & (1 | 4)) != 0;
    const bool movesY = (mask & (2 | 8)) != 0;
    const int x = (mask & 1) ? f.x0 : (mask & 4) ? f.x1 : m.x();
    const int y = (mask & 2) ? f.y0 : (mask & 8) ? f.y1 : m.y();
    position = QPoint(x, y);
    // An edge handle is tested only on the axis it moves, since on the other it sits at the centre
    // by design. A corner must pass on both. With the centre at x 100 and the left edge at 80, the
    // distance 20 is below 21 and the left handles are hidden.
    visible = !((movesX && std::abs(x - m.x()) < kHandleHide) || (movesY && std::abs(y - m.y()) < kHandleHide));
}

void CGeometryHandle::mouseMove(QMouseEvent* event) {
    if (!visible || owner->label->imageRect().isEmpty())
        return;
    const QPoint pos = eventPos(event);
    if (dragging) {
        // Subtracting the grab offset keeps the handle at the same distance from the pointer as
        // when it was pressed, instead of jumping under it.
        const QPoint p = pos - grabOffset;
        const QPoint m = owner->centre();
        QPoint half = owner->halfSize();
        // The drag sets a half size measured from the centre, so the opposite edge moves by the
        // same amount. The lower limit also stops the frame from turning over when the pointer
        // crosses the centre. An axis missing from the mask keeps its present size.
        if (mask & 1)
            half.setX(std::max(kMinHalfSize, m.x() - p.x()));
        else if (mask & 4)
            half.setX(std::max(kMinHalfSize, p.x() - m.x()));
        if (mask & 2)
            half.setY(std::max(kMinHalfSize, m.y() - p.y()));
        else if (mask & 8)
            half.setY(std::max(kMinHalfSize, p.y() - m.y()));
        owner->setHalfSize(half.x(), half.y());
        return;
    }
    // Hover changes only while no button is held. A press later trusts this flag, so it acts on
    // the handle found by the last move event.
    hovered = event->buttons() == Qt::NoButton && within(pos, position, kHandleHover);
}

// Corners are tested before edges, because a corner mask contains two edge bits. The signs turn
// the arms of the corner shape towards the inside of the frame: top left uses (1, 1), bottom right
// (-1, -1). Other masks draw nothing.
void DrawHandleOfMask(QPainter* painter, const QPoint& position, int mask) {
    if ((mask & 3) == 3)
        DrawCornerHandle(painter, position, 1, 1);
    else if ((mask & 6) == 6)
        DrawCornerHandle(painter, position, -1, 1);
    else if ((mask & 12) == 12)
        DrawCornerHandle(painter, position, -1, -1);
    else if ((mask & 9) == 9)
        DrawCornerHandle(painter, position, 1, -1);
    else if (mask == 1 || mask == 4)
        DrawEdgeHandle(painter, position, false);
    else if (mask == 2 || mask == 8)
        DrawEdgeHandle(painter, position, true);
}

void CGeometryHandle::paint(QPainter* painter) const {
    if (!visible)
        return;
    painter->setBrush(QBrush(hovered ? QColor(255, 255, 255) : QColor(160, 160, 160), Qt::SolidPattern));
    painter->setPen(QPen(QBrush(QColor(32, 32, 32)), 1, Qt::SolidLine));
    DrawHandleOfMask(painter, position, mask);
}

// The table describes a corner whose arms run right and down, and the signs mirror it. With sx =
// -1 the point (9, 1) becomes (-9, 1), so the arm runs left.
void DrawCornerHandle(QPainter* painter, const QPoint& position, int sx, int sy) {
    static const int d[11][2] = {{-1, -3}, {7, -3}, {9, -1}, {9, 1},  {7, 3},  {3, 3},
                                 {3, 7},   {1, 9},  {-1, 9}, {-3, 7}, {-3, -1}};
    QPoint pts[11];
    for (int i = 0; i < 11; ++i)
        pts[i] = QPoint(position.x() + d[i][0] * sx, position.y() + d[i][1] * sy);
    _gui::DrawPolygon(painter, pts, 11);
}

void DrawEdgeHandle(QPainter* painter, const QPoint& position, bool horizontalEdge) {
    static const int vertical[8][2] = {{-3, -7}, {-1, -9}, {1, -9}, {3, -7}, {3, 7}, {1, 9}, {-1, 9}, {-3, 7}};
    static const int horizontal[8][2] = {{-9, -1}, {-7, -3}, {7, -3}, {9, -1}, {9, 1}, {7, 3}, {-7, 3}, {-9, 1}};
    const int(*d)[2] = horizontalEdge ? horizontal : vertical;
    QPoint pts[8];
    for (int i = 0; i < 8; ++i)
        pts[i] = QPoint(position.x() + d[i][0], position.y() + d[i][1]);
    _gui::DrawPolygon(painter, pts, 8);
}

// --- shapes -------------------------------------------------------------------------------------------------

CGeometry::CGeometry(CGeometryLabel* label, int index) : index(index), label(label) {
    for (int i = 0; i < kHandles; ++i)
        handles[i] = new CGeometryHandle(this, kHandleMasks[i]);
}

CGeometry::~CGeometry() {
    for (CGeometryHandle* h : handles)
        delete h;
}

// Clears the direction, values and handles but not the state or the grab offset, which callers
// must set themselves.
void CGeometry::reset() {
    direction = 0;
    for (CRangedFloat& v : value)
        v.setValue(0.0f);
    for (CGeometryHandle* h : handles)
        h->clear();
}

// The sizes are half extents, so 0.25 gives a frame half as wide and half as high as the image. On
// an image 400 px wide the half width is 100 and the frame runs from 100 to 300 px from its left
// edge. Selecting the shape is left to the caller.
void CGeometry::setDefaults(bool additive) {
    reset();
    direction = additive ? 1 : 2;
    value[SizeH].setValue(0.25f);
    value[SizeV].setValue(0.25f);
    value[Sharpness].setValue(0.5f);
    value[Exponent].setValue(0.5f);
    value[Intensity].setValue(1.0f);
    value[CentreX].setValue(0.5f);
    value[CentreY].setValue(0.5f);
}

// The other shape must not be this one, because the reset clears the values before they are read.
// The copy comes out Idle, whatever state the source was in.
void CGeometry::copyFrom(const CGeometry& other) {
    state = Idle;
    grabOffset = QPoint();
    reset();
    direction = other.direction;
    for (int i = 0; i < ValueCount; ++i)
        value[i].setValue(other.value[i].value());
}

// The slot is cleared before the picker is checked, so a null picker leaves it empty. The eight
// floats are the direction followed by the values in enum order. A direction that does not round
// to 1 or 2 becomes 0.
void CGeometry::loadFromPicker(HDRPositionPicker* picker) {
    state = Idle;
    grabOffset = QPoint();
    reset();
    if (!picker)
        return;
    float f[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    picker->getQuad(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], index);
    const int d = RoundToInt(f[0]);
    direction = (d == 1 || d == 2) ? d : 0;
    for (int i = 0; i < ValueCount; ++i)
        value[i].setValue(f[i + 1]);
}

void CGeometry::saveToPicker(HDRPositionPicker* picker) const {
    if (!picker)
        return;
    const float d = direction == 1 ? 1.0f : direction == 2 ? 2.0f : 0.0f;
    picker->setQuad(d, value[0].value(), value[1].value(), value[2].value(), value[3].value(), value[4].value(),
                    value[5].value(), value[6].value(), index);
}

// Each slot owns eight floats, so slot 2 writes entries 16 to 23. Unless the display mode is 2, an
// Idle shape writes nothing, and its entry keeps the zeros the caller must have put there.
void CGeometry::writeOverlayEntry(float* block) const {
    if (!block)
        return;
    if (label->ownerDisplayMode() != 2 && !(state >= Hovered && state <= Resizing))
        return;
    float* e = block + 8 * index;
    e[0] = direction == 1 ? 1.0f : direction == 2 ? 2.0f : 0.0f;
    for (int i = 0; i < ValueCount; ++i)
        e[i + 1] = value[i].value();
}

QColor CGeometry::colour() const {
    if (direction == 1)
        return QColor(128, 255, 128);
    if (direction == 2)
        return QColor(255, 128, 128);
    return QColor(0, 0, 0);
}

GeometryValues CGeometry::values() const {
    GeometryValues v;
    v.direction = direction;
    for (int i = 0; i < ValueCount; ++i)
        v.values[i] = value[i].value();
    return v;
}

// The width is x1 - x0 because both ends belong to the image, so the fraction 1 lands exactly on
// x1. With x0 = 6 and x1 = 406, the fraction 0.5 gives 206.
QPoint CGeometry::centre() const {
    const CRangedIntRect& r = label->imageRect();
    if (r.isEmpty())
        return QPoint();
    const int w = r.x1() - r.x0(), h = r.y1() - r.y0();
    return QPoint(clampInt(r.x0() + RoundToInt(float(w) * value[CentreX].value()), r.x0(), r.x1()),
                  clampInt(r.y0() + RoundToInt(float(h) * value[CentreY].value()), r.y0(), r.y1()));
}

// The limit is the whole width and not half of it, so a shape centred on one edge can still reach
// the opposite one. frameRect() cuts off what falls outside.
QPoint CGeometry::halfSize() const {
    const CRangedIntRect& r = label->imageRect();
    if (r.isEmpty())
        return QPoint();
    const int w = r.x1() - r.x0(), h = r.y1() - r.y0();
    return QPoint(clampInt(RoundToInt(float(w) * value[SizeH].value()), 0, w),
                  clampInt(RoundToInt(float(h) * value[SizeV].value()), 0, h));
}

// Turns pixels back into fractions with the same divisor halfSize() multiplies by. The empty check
// comes first because there is no usable width to divide by.
void CGeometry::setHalfSize(int w, int h) {
    const CRangedIntRect& r = label->imageRect();
    if (r.isEmpty())
        return;
    value[SizeH].setValue(float(w) / float(r.x1() - r.x0()));
    value[SizeV].setValue(float(h) / float(r.y1() - r.y0()));
}

GeometryRect CGeometry::frameRect() const {
    const CRangedIntRect& r = label->imageRect();
    if (r.isEmpty())
        return {};
    const QPoint m = centre(), s = halfSize();
    return {clampInt(m.x() - s.x(), r.x0(), r.x1()), clampInt(m.y() - s.y(), r.y0(), r.y1()),
            clampInt(m.x() + s.x(), r.x0(), r.x1()), clampInt(m.y() + s.y(), r.y0(), r.y1())};
}

// The margin extends past the image into the border, up to the outer rectangle, so that handles
// lying on the image edge can also be pressed from outside.
GeometryRect CGeometry::hitRect() const {
    const CRangedIntRect& img = label->imageRect();
    const CRangedIntRect& out = label->outerRect();
    const GeometryRect f = frameRect();
    if (img.isEmpty() || out.isEmpty() || f.isEmpty())
        return {};
    return {clampInt(f.x0 - kHitMargin, out.x0(), out.x1()), clampInt(f.y0 - kHitMargin, out.y0(), out.y1()),
            clampInt(f.x1 + kHitMargin, out.x0(), out.x1()), clampInt(f.y1 + kHitMargin, out.y0(), out.y1())};
}

void CGeometry::setCentre(const QPoint& p) {
    const CRangedIntRect& r = label->imageRect();
    if (r.isEmpty())
        return;
    value[CentreX].setValue(float(p.x() - r.x0()) / float(r.x1() - r.x0()));
    value[CentreY].setValue(float(p.y() - r.y0()) / float(r.y1() - r.y0()));
}

// Changes this shape only. Callers clear the other states first, which keeps a single shape
// selected.
void CGeometry::selectAndSignal() {
    state = Selected;
    emit SigSelectionChanged();
}

// Moves alone switch between Idle and Hovered, and a held button freezes that choice. In Selected
// the handles just update their hover flags, while in Resizing the dragged one also changes the
// size.
void CGeometry::mouseMove(QMouseEvent* event) {
    switch (state) {
    case Idle:
    case Hovered:
        if (event->buttons() == Qt::NoButton)
            state = within(eventPos(event), centre(), kCentreHover) ? Hovered : Idle;
        break;
    case Selected:
    case Resizing:
        for (CGeometryHandle* h : handles)
            h->mouseMove(event);
        break;
    case Moving:
        setCentre(eventPos(event) - grabOffset);
        break;
    }
}

void CGeometry::mousePress(QMouseEvent* event) {
    if (!_gui::IsLeftButton(event->button()))
        return;
    // clearStates() resets this shape too, so selecting must follow it. The code then carries on
    // with the state Selected, which lets a single press both select a shape and start dragging
    // it.
    if (state == Hovered) {
        label->clearStates();
        selectAndSignal();
    }
    if (state != Selected)
        return;
    const QPoint pos = eventPos(event);
    // A press outside the hit area drops the selection and starts no drag.
    if (!hitRect().contains(pos) || hitRect().isEmpty()) {
        label->clearStates();
        return;
    }
    bool anyDragging = false;
    for (CGeometryHandle* h : handles) {
        if (h->visible && h->hovered) {
            h->dragging = true;
            h->grabOffset = pos - h->position;
        }
        anyDragging = anyDragging || (h->visible && h->dragging);
    }
    if (anyDragging) {
        state = Resizing;
    } else {
        state = Moving;
        // Remembers where in the shape it was grabbed. With the centre at x 200 and a press at 205
        // the offset is 5, so moving the pointer to 215 puts the centre at 210.
        grabOffset = pos - centre();
    }
}

void CGeometry::mouseRelease(QMouseEvent* event) {
    const bool left = _gui::IsLeftButton(event->button());
    // The state before the release is kept because the code below changes it, and the signal at
    // the end depends on whether a drag has just ended.
    const State before = state;
    if (left) {
        for (CGeometryHandle* h : handles) {
            if (!h->visible)
                continue;
            h->dragging = false;
            h->hovered = false;
            h->grabOffset = QPoint();
        }
        if (state == Moving) {
            state = Selected;
            grabOffset = QPoint();
        } else if (state == Resizing) {
            state = Selected;
        }
    }
    // Handled as a move in the new state, so the hover flags cleared above are worked out again at
    // the release point. SigUpdateGeometry then goes out once per drag, even if the pointer never
    // moved.
    mouseMove(event);
    if ((before == Moving || before == Resizing) && state == Selected)
        emit SigUpdateGeometry();
}

void CGeometry::paintFrame(QPainter* painter) const {
    // These range tests rely on the order of the State enum: Hovered, then Selected, and no active
    // state after Resizing.
    if (state < Hovered || state > Resizing)
        return;
    const GeometryRect f = frameRect();
    if (f.x1 < f.x0 || f.y1 < f.y0)
        return;
    // The difference mode belongs to the outline only; the marker and handles keep their own colours.
    painter->save();
    painter->setBrush(Qt::NoBrush);
    if (state >= Selected)
        painter->setCompositionMode(QPainter::CompositionMode_Difference);
    auto dashedPair = [&](const QLine& a, const QLine& b) {
        // Dash and gap scale with the line, so each side shows about 21 dashes at any size. A 128
        // px line gets 2 px dashes and 4 px gaps, a period of 6. A line of length zero keeps the
        // solid pen, as its pattern would be all zeros.
        const qreal len = std::hypot(qreal(a.dx()), qreal(a.dy()));
        QPen pen(QColor(255, 255, 255));
        pen.setWidth(1);
        if (len > 0) {
            // Qt measures dash patterns in pen widths; the width is 1.
            pen.setDashPattern({len / 64.0, len / 32.0});
        }
        painter->setPen(pen);
        painter->drawLine(a);
        painter->drawLine(b);
    };
    dashedPair(QLine(f.x0, f.y0, f.x1, f.y0), QLine(f.x0, f.y1, f.x1, f.y1));
    dashedPair(QLine(f.x0, f.y0, f.x0, f.y1), QLine(f.x1, f.y0, f.x1, f.y1));
    painter->restore();
}

void CGeometry::paintCross(QPainter* painter) const {
    if (state < Hovered || state > Resizing || label->imageRect().isEmpty())
        return;
    const GeometryRect f = frameRect();
    const QPoint m = centre();
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QBrush(QColor(255, 255, 255)), 1, Qt::DotLine));
    if (state >= Selected)
        painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->drawLine(m, QPoint(f.x0, m.y()));
    painter->drawLine(m, QPoint(f.x1, m.y()));
    painter->drawLine(m, QPoint(m.x(), f.y0));
    painter->drawLine(m, QPoint(m.x(), f.y1));
    painter->restore();
}

// Leaves antialiasing on and the pen off, so the caller must save and restore the painter. Handles
// painted afterwards are antialiased because of this and set their own pen and brush.
void CGeometry::paintMarker(QPainter* painter) const {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    QColor core, ring;
    if (state >= Hovered && state <= Resizing) {
        core = colour();
        ring = QColor(0, 0, 0);
    } else {
        // An Idle shape pulses over 2000 ms, the period at which advancePhase() wraps, so there is
        // no jump at the wrap. The ring's offset of 0.5 puts it half a cycle away from the core.
        const float t = label->phase();
        core = _gui::PulseColor(QColor(64, 64, 64), colour(), _gui::PulsePhase(t, 2000.0f, 0.0f));
        ring = _gui::PulseColor(QColor(0, 0, 0), QColor(128, 128, 128), _gui::PulsePhase(t, 2000.0f, 0.5f));
    }
    const QPoint m = centre();
    // The circles go from large to small, since each covers the middle of the one before and
    // leaves only its rim visible.
    painter->setBrush(ring);
    _gui::DrawCircle(painter, m, 5);
    painter->setBrush(core);
    _gui::DrawCircle(painter, m, 4);
    painter->setBrush(core.lighter(120));
    _gui::DrawCircle(painter, m, 2);
}

// --- the view -----------------------------------------------------------------------------------------------

CGeometryLabel::CGeometryLabel(QWidget* painter) : _gui::CBaseLabel(painter) {
    // The cast gives null when the parent does not implement the interface. The owner getters then
    // report the mouse as outside, mode 0 and strength 1.
    m_pOwnerValues = dynamic_cast<IGeometryLabelOwner*>(painter);
    std::memset(m_overlay, 0, sizeof(m_overlay));
    for (int i = 0; i < kShapes; ++i) {
        m_shapes[i] = new CGeometry(this, i);
        // Owners without the slots (a bare host) simply get no calls.
        if (painter && painter->metaObject()->indexOfSlot("OnUpdateGeometry()") >= 0)
            connect(m_shapes[i], SIGNAL(SigUpdateGeometry()), painter, SLOT(OnUpdateGeometry()));
        if (painter && painter->metaObject()->indexOfSlot("OnSelectionChanged()") >= 0)
            connect(m_shapes[i], SIGNAL(SigSelectionChanged()), painter, SLOT(OnSelectionChanged()));
    }
    // Without tracking, Qt sends move events only while a button is held, and hovering could not
    // work.
    setMouseTracking(true);
    reset();
}

CGeometryLabel::~CGeometryLabel() {
    for (CGeometry*& s : m_shapes) {
        delete s;
        s = nullptr;
    }
}

bool CGeometryLabel::ownerMouseInside() const { return m_pOwnerValues && m_pOwnerValues->isMouseInside(); }
int CGeometryLabel::ownerDisplayMode() const { return m_pOwnerValues ? m_pOwnerValues->displayMode() : 0; }
float CGeometryLabel::ownerDisplayStrength() const {
    return m_pOwnerValues ? m_pOwnerValues->displayStrength() : 1.0f;
}

void CGeometryLabel::reset() {
    m_phase = 0.0f;
    m_outer.resetValues();
    m_image.resetValues();
    for (CGeometry* s : m_shapes) {
        s->state = CGeometry::Idle;
        s->grabOffset = QPoint();
        s->reset();
    }
    std::memset(m_overlay, 0, sizeof(m_overlay));
}

// An early return leaves the previous picture in place. The size check also guarantees that the
// inner area, and with it the pixel buffer, has a positive width and height.
void CGeometryLabel::updateView() {
    IToolImageSource* source = ToolImageSource();
    if (!source)
        return;
    int iw = 0, ih = 0;
    const uint16_t* image = source->currentResultBuffer(iw, ih);
    if (!image || iw <= 0 || ih <= 0)
        return;
    const QRect c = contentsRect();
    const int W = c.width(), H = c.height();
    if (W <= 2 * kBorder || H <= 2 * kBorder)
        return;

    m_outer.setRanges(0, W - 1, 0, H - 1);
    float l = 0, t = 0, r = 1, b = 1;
    MP_UI_LetterboxRect(W - 2 * kBorder, H - 2 * kBorder, iw, ih, &l, &t, &r, &b);
    m_image.setRanges(kBorder, W - kBorder - 1, kBorder, H - kBorder - 1);
    // The rectangle first takes the whole inner area, because the letterbox fractions are relative
    // to that area and not to the label.
    m_image.expandToRanges();
    CRangedRect fractions;
    fractions.setRect(l, t, r, b);
    m_image = CRangedIntRect::fromRelative(m_image, fractions);
    m_image.lockRanges();
    // The image lies at least kBorder inside the label, so growing it by kBorder on each side
    // stays within the outer ranges.
    m_outer.setValues(m_image.x0() - kBorder, m_image.y0() - kBorder, m_image.x1() + kBorder,
                      m_image.y1() + kBorder);
    m_outer.lockRanges();

    // Must follow the new image rectangle, from which the handles take their positions. After a
    // shape is added or dragged, its handles catch up here.
    for (CGeometry* s : m_shapes)
        if (s->inUse())
            for (CGeometryHandle* h : s->handles)
                h->update();

    const float* block = nullptr;
    int count = 0;
    // Otherwise the renderer gets a null block and a count of 0. The block is cleared on each
    // pass, because shapes that write nothing would leave their old entries behind.
    if (ownerMouseInside() && ownerDisplayMode() != 0) {
        std::memset(m_overlay, 0, sizeof(m_overlay));
        for (CGeometry* s : m_shapes)
            s->writeOverlayEntry(m_overlay);
        block = m_overlay;
        count = 8 * kShapes;
    }

    const int vw = W - 2 * kBorder, vh = H - 2 * kBorder;
    quint32* pixels = m_buffer.reserve(unsigned(vw) * unsigned(vh));
    if (!pixels)
        return;
    if (MP_UI_GeometryView(vw, vh, pixels, iw, ih, image, block, count, ownerDisplayStrength()) != 1)
        return;
    // QImage only wraps the buffer and does not own it, so the pixels must stay alive while the
    // image is in use.
    QImage view(reinterpret_cast<uchar*>(pixels), vw, vh, 4 * vw, QImage::Format_ARGB32);
    CPixmapRequest request(&view);
    setPixmap(request.pixmap);
}

void CGeometryLabel::advancePhase(float ms) {
    const QPixmap pm = pixmap();
    if (!_gui::IsValidPixmap(&pm))
        return;
    const float p = m_phase + ms;
    // Wraps into 0 to 2000: 4100 becomes 100, and -100 becomes 1900. The negated comparison below
    // also turns a NaN into 0, which a plain test for a negative value would miss.
    m_phase = p - 2000.0f * std::floor(p / 2000.0f);
    if (!(m_phase > 0.0f))
        m_phase = 0.0f;
}

// A Hovered shape does not count as selected. Returns -1 when there is no selection.
int CGeometryLabel::selectedIndex() const {
    for (int i = 0; i < kShapes; ++i) {
        const CGeometry::State s = m_shapes[i]->state;
        if (s == CGeometry::Selected || s == CGeometry::Moving || s == CGeometry::Resizing)
            return i;
    }
    return -1;
}

void CGeometryLabel::clearStates() {
    for (CGeometry* s : m_shapes)
        s->state = CGeometry::Idle;
}

// Takes the first free slot. When all are taken it returns without touching the selection.
void CGeometryLabel::addShape(bool additive) {
    for (CGeometry* s : m_shapes) {
        if (s->inUse())
            continue;
        clearStates();
        s->setDefaults(additive);
        s->state = CGeometry::Selected;
        emit s->SigSelectionChanged();
        return;
    }
}

void CGeometryLabel::selectShape(unsigned index) {
    if (index >= unsigned(kShapes) || !m_shapes[index]->inUse())
        return;
    clearStates();
    m_shapes[index]->state = CGeometry::Selected;
    emit m_shapes[index]->SigSelectionChanged();
}

// Wraps around between slot 0 and the highest used slot. With last = 2, next from 2 gives 0 and
// previous from 0 gives 2. With no selection, next starts at 0 and previous at the last. This
// counts on the used slots having no gaps, which deleteSelected() preserves.
void CGeometryLabel::selectOther(bool next) {
    int last = -1;
    for (int i = 0; i < kShapes; ++i)
        if (m_shapes[i]->inUse())
            last = i;
    if (last < 0)
        return;
    const int s = selectedIndex();
    int target;
    if (next)
        target = s + 1 <= last ? s + 1 : 0;
    else
        target = (s >= 1 && s - 1 <= last) ? s - 1 : last;
    selectShape(unsigned(target));
}

GeometryValues CGeometryLabel::selectedValues() const {
    const int s = selectedIndex();
    return s < 0 ? GeometryValues() : m_shapes[s]->values();
}

void CGeometryLabel::duplicateSelected() {
    // The index must be read before clearStates(), which wipes the selection it comes from. The
    // free slot is also found first, so a full list keeps its selection.
    const int s = selectedIndex();
    if (s < 0)
        return;
    CGeometry* free = nullptr;
    for (CGeometry* g : m_shapes)
        if (!g->inUse()) {
            free = g;
            break;
        }
    if (!free)
        return;
    clearStates();
    free->copyFrom(*m_shapes[s]);
    free->value[CGeometry::CentreX].setValue(0.5f);
    free->value[CGeometry::CentreY].setValue(0.5f);
    free->state = CGeometry::Selected;
    emit free->SigSelectionChanged();
}

// Later shapes move down one slot to close the gap: deleting slot 1 of 0, 1 and 2 puts the old 2
// into 1. The last slot is then emptied, and the highest used one becomes selected. If none
// remains, no selection signal is sent.
void CGeometryLabel::deleteSelected() {
    const int s = selectedIndex();
    if (s < 0)
        return;
    clearStates();
    for (int j = s; j < kShapes - 1; ++j) {
        CGeometry* g = m_shapes[j];
        g->grabOffset = QPoint();
        g->copyFrom(*m_shapes[j + 1]);
    }
    CGeometry* lastShape = m_shapes[kShapes - 1];
    lastShape->state = CGeometry::Idle;
    lastShape->grabOffset = QPoint();
    lastShape->reset();
    for (int i = kShapes - 1; i >= 0; --i)
        if (m_shapes[i]->inUse()) {
            m_shapes[i]->state = CGeometry::Selected;
            emit m_shapes[i]->SigSelectionChanged();
            break;
        }
}

void CGeometryLabel::invertSelected() {
    const int s = selectedIndex();
    if (s < 0)
        return;
    CGeometry* g = m_shapes[s];
    if (g->direction == 1)
        g->direction = 2;
    else if (g->direction == 2)
        g->direction = 1;
}

// Without a valid pixmap the shapes see no mouse input. Otherwise SigUpdate goes out once, after
// all shapes in use have handled the event.
void CGeometryLabel::mousePressEvent(QMouseEvent* event) {
    const QPixmap pm = pixmap();
    if (_gui::IsValidPixmap(&pm)) {
        for (CGeometry* s : m_shapes)
            if (s->inUse())
                s->mousePress(event);
        emit SigUpdate();
    }
    QLabel::mousePressEvent(event);
}

void CGeometryLabel::mouseReleaseEvent(QMouseEvent* event) {
    const QPixmap pm = pixmap();
    if (_gui::IsValidPixmap(&pm)) {
        for (CGeometry* s : m_shapes)
            if (s->inUse())
                s->mouseRelease(event);
        emit SigUpdate();
    }
    QLabel::mouseReleaseEvent(event);
}

void CGeometryLabel::mouseMoveEvent(QMouseEvent* event) {
    const QPixmap pm = pixmap();
    if (_gui::IsValidPixmap(&pm)) {
        for (CGeometry* s : m_shapes)
            if (s->inUse())
                s->mouseMove(event);
        emit SigUpdate();
    }
    QLabel::mouseMoveEvent(event);
}

void CGeometryLabel::paintEvent(QPaintEvent*) {
    const QPixmap pm = pixmap();
    if (!_gui::IsValidPixmap(&pm))
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The pixmap covers the inner area, so the kBorder offset lines it up with the label
    // coordinates the shapes are drawn in.
    painter.drawPixmap(kBorder, kBorder, pm);
    if (!ownerMouseInside())
        return;
    for (CGeometry* s : m_shapes) {
        if (!s->inUse())
            continue;
        painter.save();
        s->paintFrame(&painter);
        s->paintCross(&painter);
        s->paintMarker(&painter);
        // Handles are not drawn in the Moving state, and return when the drag ends in Selected.
        if (s->state == CGeometry::Selected || s->state == CGeometry::Resizing)
            for (CGeometryHandle* h : s->handles)
                h->paint(&painter);
        painter.restore();
    }
}
