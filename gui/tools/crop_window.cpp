/*
 * Runs the modal crop dialog: the user drags a frame over the current picture, types a subtitle
 * and gets both back as a result. Mouse events go from the label to the frame model, which moves
 * its edges in label pixels; the label then signals the dialog, which renders the picture again
 * for the new frame. The frame's image rectangle is filled by the first rendering after a reset
 * and kept until the next reset, so redrawing does not disturb a crop in progress. Subtitle
 * settings live in the dialog's data and are read by the label when it paints.
 */
#include "crop_window.h"

#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "gui/tools/geometry.h"
#include "gui/widgets/screen_seam.h"
#include "model/services/CPixmapRequest.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using _gui::RoundToInt;

namespace {

// Bits name the edges a handle moves: 1 left, 2 top, 4 right, 8 bottom; 16 moves the whole frame.
// So 3 is the top left corner and 12 the bottom right. The order must match the position table in
// placeHandles, and the move handle must stay last so that the others win in mouseMove.
constexpr int kHandleMasks[CCropFrame::kHandles] = {3, 6, 12, 9, 2, 8, 1, 4, 16};
constexpr int kMoveMask = 16;
constexpr int kHandleHover = 9;
// Width divided by height; a value of zero or less means a free shape. The index is the one
// OnAspectChanged receives.
constexpr float kAspectPresets[7] = {-1.0f, 1.0f, 2.0f, 1.3333334f, 1.7777778f, 0.5f, 0.6666667f};

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// When hi is below lo the result is lo; callers with a possibly inverted range rely on that.
int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

bool sameRect(const CRangedIntRect& a, const CRangedIntRect& b) {
    return a.x0() == b.x0() && a.y0() == b.y0() && a.x1() == b.x1() && a.y1() == b.y1();
}

QPoint eventPos(const QMouseEvent* e) { return e->position().toPoint(); }

} // namespace

// --- handles ------------------------------------------------------------------------------------------------

bool CCropHandle::hitTest(const QPoint& p) const {
    // Compares squared distances, so no root is needed. A point 5 and 7 pixels off gives 74,
    // within 81, and hits; 7 and 7 gives 98 and misses.
    const qint64 dx = p.x() - position.x(), dy = p.y() - position.y();
    return dx * dx + dy * dy <= qint64(kHandleHover) * kHandleHover;
}

void CCropHandle::clear() {
    visible = hovered = dragging = false;
    position = QPoint();
    grabOffset = QPoint();
}

void CCropHandle::paint(QPainter* painter) const {
    // The move handle has no mark of its own; it stands for the whole inside of the frame.
    if (!visible || mask == kMoveMask)
        return;
    const QPen pen = painter->pen();
    const QBrush brush = painter->brush();
    painter->setPen(QPen(hovered ? QColor(64, 64, 64) : QColor(32, 32, 32), 1, Qt::SolidLine));
    painter->setBrush(hovered ? QColor(255, 255, 255) : QColor(160, 160, 160));
    DrawHandleOfMask(painter, position, mask);
    painter->setPen(pen);
    painter->setBrush(brush);
}

// --- frame model --------------------------------------------------------------------------------------------

CCropFrame::CCropFrame() {
    // The frame owns its handles: they are created once here, reused through every reset and
    // deleted in the destructor.
    for (int i = 0; i < kHandles; ++i)
        m_pHandles[i] = new CCropHandle(this, kHandleMasks[i]);
    reset();
}

CCropFrame::~CCropFrame() {
    for (CCropHandle* h : m_pHandles)
        delete h;
}

// Emptying the image rectangle is what lets the next setImageRect take effect. Until then mouse
// input and painting do nothing, and the handles stay hidden until placeHandles runs.
void CCropFrame::reset() {
    m_fAspect = -1.0f;
    m_image.resetValues();
    m_frame.resetValues();
    for (CCropHandle* h : m_pHandles)
        h->clear();
}

void CCropFrame::setImageRect(const CRangedIntRect& view, float aspect) {
    // Called on each redraw, but only an empty rectangle is filled; otherwise every redraw would
    // throw away the user's frame.
    if (!m_image.isEmpty())
        return;
    m_fAspect = aspect;
    m_image.copyRanges(view);
    // The view's right and bottom are exclusive, while the frame works with the last pixel itself:
    // a view from 6 to 806 becomes an image from 6 to 805.
    m_image.setValues(view.x0(), view.y0(), view.x1() - 1, view.y1() - 1);
    m_image.lockRanges();
    fitToAspect(m_image);
}

// Finds the largest frame of the wanted shape inside r and centres it. For 800 x 600 and aspect 1,
// the height is the limit: the width becomes 600 with 100 left free on each side. For aspect 2 the
// width is the limit: the height becomes 400, again with 100 free above and below. A free shape
// takes all of r.
void CCropFrame::fitToAspect(const CRangedIntRect& r) {
    m_frame.copyRanges(m_image);
    const int w = r.x1() - r.x0(), h = r.y1() - r.y0();
    if (m_fAspect <= 0.0f || w <= 0 || h <= 0) {
        m_frame.setValues(r.x0(), r.y0(), r.x1(), r.y1());
        return;
    }
    int fw = w, fh = h;
    if (m_fAspect <= float(w) / float(h))
        fw = RoundToInt(float(h) * m_fAspect);
    else
        fh = RoundToInt(float(w) / m_fAspect);
    const int ox = std::max(0, (w - fw) / 2), oy = std::max(0, (h - fh) / 2);
    m_frame.setValues(r.x0() + ox, r.y0() + oy, r.x0() + ox + fw, r.y0() + oy + fh);
}

// Has to run after each change of the frame, because hit tests, dragging and painting use the
// stored handle positions and not the frame's edges.
void CCropFrame::placeHandles() {
    if (m_image.isEmpty())
        return;
    const int x0 = m_frame.x0(), y0 = m_frame.y0(), x1 = m_frame.x1(), y1 = m_frame.y1();
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const QPoint pos[kHandles] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {cx, y0},
                                  {cx, y1}, {x0, cy}, {x1, cy}, {cx, cy}};
    // Left and right handles need a wide enough frame, top and bottom handles a high enough one.
    // Corners need both and a free shape, since with a fixed aspect a drag is led by a single
    // edge.
    const bool wide = x1 - x0 >= kMinSize, high = y1 - y0 >= kMinSize;
    for (int i = 0; i < kHandles; ++i) {
        CCropHandle* h = m_pHandles[i];
        h->position = pos[i];
        const int m = h->mask;
        if (m == kMoveMask)
            h->visible = true;
        else if ((m & (1 | 4)) && (m & (2 | 8)))
            h->visible = m_fAspect <= 0.0f && wide && high;
        else if (m & (1 | 4))
            h->visible = wide;
        else
            h->visible = high;
    }
}

// A frame that covers the whole image has nowhere to move, so it reports no hit at all. Otherwise
// the edges count as inside.
bool CCropFrame::contains(const QPoint& p) const {
    if (m_image.isEmpty() || sameRect(m_frame, m_image))
        return false;
    return p.x() >= m_frame.x0() && p.x() <= m_frame.x1() && p.y() >= m_frame.y0() && p.y() <= m_frame.y1();
}

bool CCropFrame::isCropped() const { return !m_image.isEmpty() && !sameRect(m_frame, m_image); }

// Gives the frame as fractions of the image, which stay valid at any picture size. In an image
// from 6 to 806, a frame from 206 to 606 becomes 0.25 to 0.75. Without a crop the result is
// exactly the full range, with no rounding.
CRangedRect CCropFrame::relativeFrame() const {
    CRangedRect r;
    if (!isCropped()) {
        r.setRect(0.0f, 0.0f, 1.0f, 1.0f);
        return r;
    }
    const float w = float(m_image.x1() - m_image.x0()), h = float(m_image.y1() - m_image.y0());
    auto rel = [](int v, float size) { return float(std::max(0, v)) / size; };
    r.setRect(rel(m_frame.x0() - m_image.x0(), w), rel(m_frame.y0() - m_image.y0(), h),
              rel(m_frame.x1() - m_image.x0(), w), rel(m_frame.y1() - m_image.y0(), h));
    return r;
}

void CCropFrame::updateHover(const QPoint& p) {
    // A handle being dragged keeps its state. The move handle reacts to the whole inside of the
    // frame, so it can be hovered together with an edge or corner handle.
    for (CCropHandle* h : m_pHandles)
        if (h->visible && !h->dragging)
            h->hovered = h->mask == kMoveMask ? contains(p) : h->hitTest(p);
}

void CCropFrame::mousePress(QMouseEvent* event) {
    if (m_image.isEmpty() || event->button() != Qt::LeftButton)
        return;
    const QPoint p = eventPos(event);
    // Works on the hover state left by the last mouse move, and may mark several handles at once;
    // mouseMove picks one of them.
    for (CCropHandle* h : m_pHandles)
        if (h->visible && h->hovered) {
            h->dragging = true;
            // Remembering where the handle was gripped keeps the frame from jumping when the
            // pointer is not exactly on the handle's centre.
            h->grabOffset = p - h->position;
        }
}

// Moves the frame so that the handle follows the mouse, less the grip offset and held within the
// image. New edges are worked out from the current frame, then stored, and the handles are placed
// again so the next move starts from the right positions.
void CCropFrame::dragTo(CCropHandle* h, const QPoint& mouse) {
    const int ix0 = m_image.x0(), iy0 = m_image.y0(), ix1 = m_image.x1(), iy1 = m_image.y1();
    const QPoint p(clampInt(mouse.x() - h->grabOffset.x(), ix0, ix1),
                   clampInt(mouse.y() - h->grabOffset.y(), iy0, iy1));
    int x0 = m_frame.x0(), y0 = m_frame.y0(), x1 = m_frame.x1(), y1 = m_frame.y1();

    if (h->mask == kMoveMask) {
        const int w = x1 - x0, hh = y1 - y0;
        x0 += p.x() - h->position.x();
        y0 += p.y() - h->position.y();
        // The position is limited, not the edges, so the size survives at the border: in an image
        // from 0 to 799, a frame 300 wide stops at 499. The outer max keeps the upper limit from
        // falling below the lower one.
        x0 = clampInt(x0, ix0, std::max(ix0, ix1 - w));
        y0 = clampInt(y0, iy0, std::max(iy0, iy1 - hh));
        m_frame.setValues(x0, y0, x0 + w, y0 + hh);
        placeHandles();
        return;
    }

    const int m = h->mask;
    // The edges may come no closer than the minimum size; the limits themselves stay inside the image.
    auto leftEdge = [&](int v) { return std::min(v, clampInt(x1 - kMinSize, ix0, ix1)); };
    // These helpers capture the edges by reference, so each measures against the opposite edge as
    // it stands at the time of the call.
    auto topEdge = [&](int v) { return std::min(v, clampInt(y1 - kMinSize, iy0, iy1)); };
    auto rightEdge = [&](int v) { return std::max(v, clampInt(x0 + kMinSize, ix0, ix1)); };
    auto bottomEdge = [&](int v) { return std::max(v, clampInt(y0 + kMinSize, iy0, iy1)); };

    if (m_fAspect <= 0.0f) {
        if (m & 1)
            x0 = leftEdge(p.x());
        if (m & 2)
            y0 = topEdge(p.y());
        if (m & 4)
            x1 = rightEdge(p.x());
        if (m & 8)
            y1 = bottomEdge(p.y());
    } else {
        // With a fixed shape the dragged edge sets one side, and the other side grows or shrinks
        // evenly about its centre. Corner handles are hidden in this mode, so just one of the two
        // blocks below runs for a drag.
        const float a = m_fAspect;
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        if (m & (1 | 4)) {
            if (m & 1)
                x0 = leftEdge(p.x());
            else
                x1 = rightEdge(p.x());
            // Half the height that fits the new width. With aspect 2 and edges 500 apart, 501 / 4
            // rounds to 125, so the height spans 250. The +1 counts both edge pixels.
            int half = RoundToInt(float(x1 - x0 + 1) / (2.0f * a));
            // The half is limited by the room on the tighter side of the centre, but the floor of
            // 20 has the last word; the clamps at the end bring edges back into the image.
            half = std::max(20, std::min(half, std::min(cy - iy0, iy1 - cy)));
            y0 = cy - half;
            y1 = cy + half;
            // The height may have been limited, so the dragged edge is worked out again from it
            // while the opposite edge stays put. In the example above the width becomes 251 * 2 =
            // 502.
            if (m & 1)
                x0 = x1 - RoundToInt(float(y1 - y0 + 1) * a);
            else
                x1 = x0 + RoundToInt(float(y1 - y0 + 1) * a);
        }
        if (m & (2 | 8)) {
            if (m & 2)
                y0 = topEdge(p.y());
            else
                y1 = bottomEdge(p.y());
            // The same steps with the axes swapped: the height leads, and the aspect multiplies
            // where it divided before.
            int half = RoundToInt(float(y1 - y0 + 1) * a / 2.0f);
            half = std::max(20, std::min(half, std::min(cx - ix0, ix1 - cx)));
            x0 = cx - half;
            x1 = cx + half;
            if (m & 2)
                y0 = y1 - RoundToInt(float(x1 - x0 + 1) / a);
            else
                y1 = y0 + RoundToInt(float(x1 - x0 + 1) / a);
        }
        // The left and top edges are settled first, because the limits for the right and bottom
        // edges are measured from them. The inner clamps keep those limits inside the image even
        // when it is smaller than the minimum size.
        x0 = clampInt(x0, ix0, clampInt(x1 - kMinSize, ix0, ix1));
        y0 = clampInt(y0, iy0, clampInt(y1 - kMinSize, iy0, iy1));
        x1 = clampInt(x1, clampInt(x0 + kMinSize, ix0, ix1), ix1);
        y1 = clampInt(y1, clampInt(y0 + kMinSize, iy0, iy1), iy1);
    }
    m_frame.setValues(x0, y0, x1, y1);
    placeHandles();
}

void CCropFrame::mouseMove(QMouseEvent* event) {
    if (m_image.isEmpty())
        return;
    const QPoint pos = eventPos(event);
    // The first dragged handle in table order takes the move and the loop ends. A press near an
    // edge also marks the move handle, but that comes last, so the edge is resized instead of the
    // frame being shifted.
    for (CCropHandle* h : m_pHandles)
        if (h->visible && h->dragging) {
            dragTo(h, pos);
            return;
        }
    // With a button down the hover state is frozen, so passing over other handles does not light
    // them up.
    if (event->buttons() == Qt::NoButton)
        updateHover(pos);
}

void CCropFrame::mouseRelease(QMouseEvent* event) {
    if (m_image.isEmpty() || event->button() != Qt::LeftButton)
        return;
    // Ends the drag on all visible handles, since a press can have marked more than one. Hover is
    // then tested afresh, so a handle under the pointer lights up without waiting for a move.
    for (CCropHandle* h : m_pHandles)
        if (h->visible) {
            h->dragging = false;
            h->hovered = false;
            h->grabOffset = QPoint();
        }
    if (event->buttons() == Qt::NoButton)
        updateHover(eventPos(event));
}

// Leaving the label ends a drag as well as the hover. The frame stays where the last move put it.
void CCropFrame::leave() {
    for (CCropHandle* h : m_pHandles)
        if (h->visible) {
            h->hovered = false;
            h->dragging = false;
            h->grabOffset = QPoint();
        }
}

void CCropFrame::paint(QPainter* painter) const {
    if (m_image.isEmpty())
        return;
    const QPen pen = painter->pen();
    const QBrush brush = painter->brush();
    QPen edge(QColor(QRgb(MP_UI_GetAccentColor(1))), 1, Qt::DashDotLine);
    painter->setPen(edge);
    painter->setBrush(Qt::NoBrush);
    const int x0 = m_frame.x0(), y0 = m_frame.y0(), x1 = m_frame.x1(), y1 = m_frame.y1();
    painter->drawLine(x0, y0, x1, y0);
    painter->drawLine(x0, y0, x0, y1);
    painter->drawLine(x1, y0, x1, y1);
    painter->drawLine(x0, y1, x1, y1);
    painter->setPen(pen);
    painter->setBrush(brush);
    // While a drag is running only the outline is drawn, leaving the picture clear of handles.
    for (const CCropHandle* h : m_pHandles)
        if (h->visible && h->dragging)
            return;
    for (const CCropHandle* h : m_pHandles)
        h->paint(painter);
}

// --- view label ---------------------------------------------------------------------------------------------

CCropLabel::CCropLabel(CCropWindow* owner) : _gui::CBaseLabel(owner), m_pWindow(owner) {
    // Without tracking, move events arrive only while a button is held, and no handle would ever
    // be hovered and so none could be gripped.
    setMouseTracking(true);
}

// Turns the fractions of the rendered view into label pixels inside the border. m_view is computed
// anew each time, while the frame takes it over only after a reset.
void CCropLabel::layoutView(const float fractions[4], float aspect) {
    const int W = width(), H = height();
    CRangedIntRect outer;
    outer.setRanges(kBorder, W - kBorder, kBorder, H - kBorder);
    outer.expandToRanges();
    CRangedRect f;
    f.setRect(fractions[0], fractions[1], fractions[2], fractions[3]);
    m_view = CRangedIntRect::fromRelative(outer, f);
    m_frame.setImageRect(m_view, aspect);
}

void CCropLabel::resetView() {
    m_view = CRangedIntRect();
}

// The mouse handlers ask this first, so the frame gets no input before a picture has been
// rendered.
bool CCropLabel::hasPicture() const {
    const QPixmap pm = pixmap();
    return _gui::IsValidPixmap(&pm) && width() > 0 && height() > 0;
}

void CCropLabel::mousePressEvent(QMouseEvent* event) {
    if (hasPicture()) {
        m_frame.mousePress(event);
        // The signal leads straight to CCropWindow::updateView, so the view is already rendered
        // for the new state when the base class gets the event.
        emit SigUpdate();
    }
    QLabel::mousePressEvent(event);
}

void CCropLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (hasPicture()) {
        m_frame.mouseRelease(event);
        emit SigUpdate();
    }
    QLabel::mouseReleaseEvent(event);
}

void CCropLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click inside a cropped frame drops the crop. The signal that follows fills the
    // emptied frame again with the aspect held in the dialog's data.
    if (hasPicture() && m_frame.contains(eventPos(event))) {
        m_frame.reset();
        emit SigUpdate();
    }
    QLabel::mouseDoubleClickEvent(event);
}

void CCropLabel::mouseMoveEvent(QMouseEvent* event) {
    if (hasPicture()) {
        m_frame.mouseMove(event);
        emit SigUpdate();
    }
    QLabel::mouseMoveEvent(event);
}

void CCropLabel::leaveEvent(QEvent* event) {
    if (hasPicture()) {
        m_frame.leave();
        emit SigUpdate();
    }
    QLabel::leaveEvent(event);
}

void CCropLabel::paintEvent(QPaintEvent*) {
    const QPixmap pm = pixmap();
    if (!_gui::IsValidPixmap(&pm))
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The pixmap is scaled into the area within the border, the same area layoutView applies its
    // fractions to, so picture and frame line up. The border leaves space for handles that sit on
    // the image's edge.
    painter.drawPixmap(QRect(kBorder, kBorder, pm.width() - 2 * kBorder, pm.height() - 2 * kBorder), pm);
    // The subtitle is laid out in the cropped part, so its size and place change with the frame as
    // they will in the saved picture. The frame is painted last to stay on top.
    const CRangedIntRect r = CRangedIntRect::fromRelative(m_view, m_frame.relativeFrame());
    CCropWindow::drawSubtitle(&painter, r.x0(), r.y0(), r.x1(), r.y1(), m_pWindow->cropData(), true);
    m_frame.paint(&painter);
}

// --- dialog -------------------------------------------------------------------------------------------------

CCropWindow::CCropWindow(QWidget* parent) : QDialog(parent) {
    // The view takes 60 percent of the primary screen plus 12 pixels: 1920 x 1080 gives a label of
    // 1164 x 660.
    const QRect screen = ScreenSeam::primaryGeometry();
    m_iLabelWidth = 12 + int(0.6 * screen.width());
    m_iLabelHeight = 12 + int(0.6 * screen.height());

    setWindowIcon(QIcon::fromTheme("ProgrammSymbol"));
    setWindowTitle(tr("Crop Window Title"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The dialog takes its size from the layout and cannot be resized, so the view keeps the size
    // chosen above.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // View row.
    m_pLabel = new CCropLabel(this);
    m_pLabel->setFixedSize(m_iLabelWidth, m_iLabelHeight);
    connect(m_pLabel, &_gui::CBaseLabel::SigUpdate, this, &CCropWindow::OnUpdate);
    layout->addWidget(m_pLabel);

    // Subtitle row.
    auto* subtitle = new QHBoxLayout;
    subtitle->addSpacing(6);
    auto* caption = new QLabel(tr("Texteingabe"), this);
    caption->setFixedWidth(90);
    subtitle->addWidget(caption);
    m_pSubtitle = new QLineEdit(this);
    // The text field takes 80 percent of what is left beside the fixed controls: a label 1164 wide
    // gives 734 * 0.8, cut to 587. The minimum of 50 covers narrow screens.
    m_pSubtitle->setFixedWidth(std::max(50, int(float(m_iLabelWidth - 430) * 0.8f)));
    m_pSubtitle->setFixedHeight(26);
    m_pSubtitle->setMaxLength(1000);
    m_pSubtitle->setToolTip(toolTipText(tr("tooltip Crop Window SubTitle")));
    connect(m_pSubtitle, &QLineEdit::textChanged, this, &CCropWindow::OnSubTitleChanged);
    subtitle->addWidget(m_pSubtitle);
    auto iconButton = [this](const char* icon, const QString& tip) {
        auto* b = new QPushButton(this);
        b->setFixedSize(26, 26);
        b->setIcon(QIcon::fromTheme(icon));
        b->setCheckable(true);
        b->setToolTip(toolTipText(tip));
        return b;
    };
    m_pBackground = iconButton("CropTextBackground", tr("tooltip Crop Window Background"));
    connect(m_pBackground, &QPushButton::toggled, this, &CCropWindow::OnBackgroundChanged);
    subtitle->addWidget(m_pBackground);
    subtitle->addSpacing(50);
    m_pSizeGroup = new QButtonGroup(this);
    m_pSizeGroup->setExclusive(true);
    m_pSize[0] = iconButton("CropTextSmall", tr("tooltip Crop Window Font Small"));
    m_pSize[1] = iconButton("CropTextMedium", tr("tooltip Crop Window Font Normal"));
    m_pSize[2] = iconButton("CropTextLarge", tr("tooltip Crop Window Font Large"));
    for (int i = 0; i < 3; ++i) {
        // The button id is the font size index stored in the data, so the slot can take it over
        // unchanged.
        m_pSizeGroup->addButton(m_pSize[i], i);
        subtitle->addWidget(m_pSize[i]);
    }
    // idPressed comes from a press and not from setChecked, which is why resetControls needs no
    // signal blockers for the two groups.
    connect(m_pSizeGroup, &QButtonGroup::idPressed, this, &CCropWindow::OnSizeChanged);
    subtitle->addSpacing(50);
    m_pPositionGroup = new QButtonGroup(this);
    m_pPositionGroup->setExclusive(true);
    m_pPosition[0] = iconButton("CropTextBottom", tr("tooltip Crop Window Position Bottom"));
    m_pPosition[1] = iconButton("CropTextTop", tr("tooltip Crop Window Position Top"));
    for (int i = 0; i < 2; ++i) {
        m_pPositionGroup->addButton(m_pPosition[i], i);
        subtitle->addWidget(m_pPosition[i]);
    }
    connect(m_pPositionGroup, &QButtonGroup::idPressed, this, &CCropWindow::OnPositionChanged);
    subtitle->addSpacing(6);
    layout->addLayout(subtitle);

    // Button row.
    auto* buttons = new QHBoxLayout;
    buttons->addSpacing(6);
    auto textButton = [this](const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setFixedSize(76, 34);
        b->setToolTip(toolTipText(tip));
        return b;
    };
    m_pReset = textButton(tr("Reset"), tr("tooltip Crop Window Reset"));
    m_pSave = textButton(tr("Speichern"), tr("tooltip Crop Window Speichern"));
    m_pCancel = textButton(tr("Abbrechen"), tr("tooltip Crop Window Abbrechen"));
    connect(m_pReset, &QPushButton::clicked, this, &CCropWindow::OnResetClicked);
    connect(m_pSave, &QPushButton::clicked, this, &CCropWindow::OnSaveClicked);
    connect(m_pCancel, &QPushButton::clicked, this, &CCropWindow::OnCancelClicked);
    buttons->addWidget(m_pReset);
    buttons->addStretch();
    buttons->addWidget(m_pSave, 0, Qt::AlignRight);
    buttons->addWidget(m_pCancel, 0, Qt::AlignRight);
    buttons->addSpacing(6);
    layout->addLayout(buttons);

    m_pSave->setFocus();
    // Comes last because it writes to controls created above.
    resetControls();
}

CCropWindow::~CCropWindow() = default;

// Shows the dialog and collects the outcome. A cancelled dialog returns the result untouched;
// status 0 marks an accepted one. Nothing here clears the controls, so a later call starts with
// the text and frame of the one before, even after a cancel.
CropResult CCropWindow::execCrop() {
    CropResult result;
    if (m_reopenAt) {
        // Opened again where it was. A window put up once more hands the window manager the corner of its own
        // area where the manager takes a frame's, and would open lower by the frame's title each time. A new
        // native window given its whole geometry is placed by its own area, which the manager keeps where it
        // is and builds the frame around: the place needs no knowledge of the frame, whose size the manager
        // may tell the program only after the window is up (and which a closing may read stale).
        destroy();
        setGeometry(QRect(*m_reopenAt, size()));
    }
    const int answer = exec();
    // Noted after a cancel too, so the next opening finds the place either way.
    m_reopenAt = geometry().topLeft();
    if (answer != QDialog::Accepted)
        return result;
    const CCropFrame& frame = m_pLabel->frame();
    // The frame is handed over only for a real crop, while the subtitle settings are passed on in
    // any case: a picture can get text without being cropped.
    if (frame.isCropped()) {
        result.data.bValid = true;
        const auto f = m_pLabel->relativeFrame().rect();
        result.data.frame.x0 = f[0];
        result.data.frame.y0 = f[1];
        result.data.frame.x1 = f[2];
        result.data.frame.y1 = f[3];
    }
    result.data.strText = m_data.strText;
    result.data.bBackground = m_data.bBackground;
    result.data.strFont = m_data.strFont;
    result.data.iFontSize = m_data.iFontSize;
    result.data.bTextBottom = m_data.bTextBottom;
    result.data.fAspect = m_data.fAspect;
    result.status = 0;
    return result;
}

void CCropWindow::resetControls() {
    // The defaults go in first because the buttons below are checked from m_data. The function
    // does not redraw; OnResetClicked does that afterwards.
    m_data.setDefaults();
    m_pLabel->frame().reset();
    m_pLabel->resetView();
    // The controls are set quietly: their slots would only write the defaults back and redraw.
    const QSignalBlocker subtitleBlock(m_pSubtitle);
    const QSignalBlocker backgroundBlock(m_pBackground);
    m_pSubtitle->clear();
    m_pBackground->setChecked(m_data.bBackground);
    m_pPosition[m_data.bTextBottom ? 0 : 1]->setChecked(true);
    m_pSize[m_data.iFontSize]->setChecked(true);
}

// Renders in two passes over the same buffer. The first covers the full picture and yields the
// fractions the frame is laid out with; the second renders again with the frame's own fractions.
// The order matters: right after a reset the frame is empty until layoutView has run. Any failure
// returns early and leaves the previous pixmap in place.
void CCropWindow::updateView() {
    IToolImageSource* source = ToolImageSource();
    if (!source)
        return;
    const int W = m_iLabelWidth, H = m_iLabelHeight;
    if (W <= 2 * CCropLabel::kBorder || H <= 2 * CCropLabel::kBorder)
        return;
    int iw = 0, ih = 0;
    const uint16_t* image = source->currentResultBuffer(iw, ih);
    quint32* pixels = m_buffer.reserve(unsigned(W) * unsigned(H));
    if (!pixels)
        return;
    float f[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (MP_UI_CropView(W, H, pixels, iw, ih, image, 0.0f, 0.0f, 1.0f, 1.0f, &f[0], &f[1], &f[2], &f[3]) == 0)
        return;
    m_pLabel->layoutView(f, m_data.fAspect);
    m_pLabel->frame().placeHandles();
    const auto rel = m_pLabel->relativeFrame().rect();
    // The layout is already known, so the second pass asks for no fractions back.
    if (MP_UI_CropView(W, H, pixels, iw, ih, image, rel[0], rel[1], rel[2], rel[3], nullptr, nullptr, nullptr,
                       nullptr) != 1)
        return;
    // QImage wraps the buffer without copying it, so m_buffer has to outlive this image. A row
    // takes 4 * W bytes, 4656 for a width of 1164.
    QImage view(reinterpret_cast<uchar*>(pixels), W, H, 4 * W, QImage::Format_ARGB32);
    CPixmapRequest request(&view);
    m_pLabel->setPixmap(request.pixmap);
    update();
}

void CCropWindow::OnUpdate() { updateView(); }

void CCropWindow::OnAspectChanged(int index) {
    // Index 3 gives 4:3 and index 4 gives 16:9; anything outside the table falls back to a free
    // shape.
    m_data.fAspect = index >= 0 && index <= 6 ? kAspectPresets[index] : -1.0f;
    // The frame has to be emptied first, since setImageRect ignores a new aspect while it holds a
    // rectangle. An existing crop is lost with that.
    m_pLabel->frame().reset();
    m_pLabel->resetView();
    updateView();
}

void CCropWindow::OnBackgroundChanged(bool on) {
    m_data.bBackground = on;
    updateView();
}

void CCropWindow::OnSubTitleChanged(const QString& text) {
    // The text is not part of the rendered pixels; the label reads it from the data when it paints
    // after the new pixmap is set.
    m_data.strText = text;
    updateView();
}

void CCropWindow::OnSizeChanged(int id) {
    if (id >= 0 && id <= 2)
        m_data.iFontSize = id;
    updateView();
}

void CCropWindow::OnPositionChanged(int id) {
    // Id 0 is the bottom button, so the flag is the reverse of the id. Other ids leave it alone.
    if (id == 0)
        m_data.bTextBottom = true;
    else if (id == 1)
        m_data.bTextBottom = false;
    updateView();
}

void CCropWindow::OnResetClicked() {
    resetControls();
    updateView();
}

void CCropWindow::OnSaveClicked() { accept(); }

void CCropWindow::OnCancelClicked() { reject(); }

void CCropWindow::showEvent(QShowEvent* event) {
    // The constructor does not render, so the picture is made here, before the base class handles
    // the event.
    updateView();
    QDialog::showEvent(event);
}
