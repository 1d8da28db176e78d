/*
 * Shows the zoomed picture inside a scroll area and turns mouse input into signals instead of
 * acting on it. The scroll area remembers where a press began and emits the distance dragged
 * since. The label converts hover and wheel positions from its own scaled coordinates to picture
 * pixels. The two also share the pressed flag: it changes in the area, which then repaints the
 * label, and the label's paint code reads it to decide on the navigator. Painting goes in layers,
 * picture first, then navigator, brush discs and playback strip, each on top of the one before.
 */
#include "gui/viewers/preview_area.h"

#include "engine/fusion/mp_brush.h"
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "gui/widgets/application_cursors.h"
#include "model/services/CPixmapRequest.h"
#include "model/services/IMainWindowServices.h"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The loupe enlarges 7 by 7 picture pixels to 105 by 105, so each cell is 15 screen pixels wide.
// The cell count is odd so that one cell lies in the middle.
constexpr int kLoupeSize = 105;
constexpr int kLoupeCells = 7;

// The picker has no flag of its own here: an application-wide override cursor stands for it, so
// any code that sets one suppresses panning and brings up the loupe.
bool pickerRunning() { return QApplication::overrideCursor() != nullptr; }

// The caption of the playback overlay, drawn twice for a drop shadow: black, then the colour 2 pixels up and
// to the left.
void drawShadowText(QPainter& painter, const QRect& box, const QString& text, int pointSize, const QColor& colour) {
    QFont font(QStringLiteral("sans-serif"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.setPen(colour);
    painter.drawText(box.translated(-2, -2), Qt::AlignCenter, text);
}

} // namespace

// --- _QScrollArea --------------------------------------------------------------------------------------------

_QScrollArea::_QScrollArea(QWidget* parent) : QScrollArea(parent) {}

_QScrollArea::~_QScrollArea() = default;

void _QScrollArea::mousePressEvent(QMouseEvent* event) {
    setCursor(ApplicationCursors::ClosedHand());
    m_pressPos = event->position().toPoint();
    m_iPressHValue = horizontalScrollBar()->value();
    m_iPressVValue = verticalScrollBar()->value();
    if (!m_bPressed) {
        m_bPressed = true;
        viewport()->update();
        if (widget())
            widget()->update();
    }
    QScrollArea::mousePressEvent(event);
}

void _QScrollArea::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton && !pickerRunning()) {
        const QPoint pos = event->position().toPoint();
        // The offset is press point minus current point. A press at x 300 dragged to 250 gives dx
        // 50, positive where the scroll value must grow for the picture to follow the mouse. The
        // scroll values at the press travel along because the current ones change during the drag.
        emit cursorDrag(m_pressPos.x() - pos.x(), m_pressPos.y() - pos.y(), quint32(std::max(0, m_iPressHValue)),
                        quint32(std::max(0, m_iPressVValue)));
    }
    QScrollArea::mouseMoveEvent(event);
}

void _QScrollArea::mouseReleaseEvent(QMouseEvent* event) {
    setCursor(ApplicationCursors::OpenHand());
    if (m_bPressed) {
        m_bPressed = false;
        // Both the viewport and the label need a repaint, since the flag just changed decides
        // whether the navigator is drawn.
        viewport()->update();
        if (widget())
            widget()->update();
    }
    QScrollArea::mouseReleaseEvent(event);
}

void _QScrollArea::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClick();
    QScrollArea::mouseDoubleClickEvent(event);
}

void _QScrollArea::resizeEvent(QResizeEvent* event) {
    emit sizeUpdated();
    QScrollArea::resizeEvent(event);
}

// --- _QPreviewLabel ------------------------------------------------------------------------------------------

_QPreviewLabel::_QPreviewLabel(_QScrollArea* area)
    : QLabel(area), m_pOwner(area), m_pLoupe(new QLabel(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint)),
      m_filmStrip(QStringLiteral(":/images/Filmstreifen.png")) {
    // Without tracking, move events would come only while a button is held, and neither the pixel
    // report nor the loupe would follow a hovering mouse.
    setMouseTracking(true);
    m_pLoupe->setFixedSize(kLoupeSize, kLoupeSize);
    m_pLoupe->hide();
}

// The loupe is a top-level window without a parent, so Qt's parent ownership does not delete it.
_QPreviewLabel::~_QPreviewLabel() { delete m_pLoupe; }

QImage _QPreviewLabel::greyImage(const QImage& image) {
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = row[x];
            // The weights add up to 32, so white stays 255 and no result can exceed it. Pure red
            // gives 11 * 255 / 32 = 87.
            const int g = (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) / 32;
            row[x] = qRgba(g, g, g, 255);
        }
    }
    return grey;
}

const QPixmap& _QPreviewLabel::greyPixmap(const QPixmap& pixmap) {
    // The null test is needed besides the key: painting in colour drops the grey pixmap but leaves
    // the key, which may still match.
    if (m_greyPixmap.isNull() || m_greyKey != pixmap.cacheKey()) {
        m_greyPixmap = QPixmap::fromImage(greyImage(pixmap.toImage()));
        m_greyKey = pixmap.cacheKey();
    }
    return m_greyPixmap;
}

void _QPreviewLabel::mouseMoveEvent(QMouseEvent* event) {
    m_mousePos = event->position();
    const QPixmap pm = pixmap();
    // A label without width has no pixel under the mouse.
    if (!pm.isNull() && width() >= 1) {
        // One ratio, taken from the widths, serves both axes, so the label must keep the picture's
        // proportions. A 1000 pixel picture on a 500 pixel label gives 2, and position 100 becomes
        // pixel 200.
        const float r = float(pm.width()) / float(width());
        const QPointF pos = event->position();
        const QPoint p(int(float(pos.x()) * r), int(float(pos.y()) * r));
        QRgb colour = qRgb(0, 0, 0);
        // Only the one pixel is converted to an image, not the whole pixmap. Outside the picture
        // the signal still goes out, with black and the unclamped position.
        if (p.x() >= 0 && p.y() >= 0 && p.x() < pm.width() && p.y() < pm.height())
            colour = pm.copy(p.x(), p.y(), 1, 1).toImage().pixel(0, 0);
        emit moveSignal(p, colour);
        if (pickerRunning())
            updateLoupe(pm, p, event->globalPosition());
        else
            m_pLoupe->hide();
    }
    QLabel::mouseMoveEvent(event);
}

void _QPreviewLabel::updateLoupe(const QPixmap& pm, QPoint p, const QPointF& globalPos) {
    const int half = kLoupeCells / 2;
    // The centre is kept 3 pixels away from the borders so that the whole block lies inside the
    // picture. At x 0 the centre becomes 3 and the block covers columns 0 to 6; the pixel under
    // the mouse is then not in the middle cell.
    const int cx = std::max(half, std::min(p.x(), pm.width() - 1 - half));
    const int cy = std::max(half, std::min(p.y(), pm.height() - 1 - half));
    const QImage block =
        pm.copy(cx - half, cy - half, kLoupeCells, kLoupeCells).toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<uint32_t> src, out;
    // A picture smaller than the block can yield fewer cells. In that case, or when memory runs
    // out, the loupe keeps its previous content and only moves.
    bool ok = block.width() == kLoupeCells && block.height() == kLoupeCells;
    if (ok) {
        try {
            src.resize(size_t(kLoupeCells) * kLoupeCells);
            out.resize(size_t(kLoupeSize) * kLoupeSize);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok) {
        for (int y = 0; y < kLoupeCells; ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(block.constScanLine(y)), kLoupeCells,
                        src.begin() + size_t(y) * kLoupeCells);
        MP_UI_DrawMagnifier(kLoupeSize, kLoupeSize, kLoupeCells, kLoupeCells,
                            reinterpret_cast<const uint8_t*>(src.data()), out.data());
        // The image borrows the memory of the vector, which therefore has to live until the pixmap
        // has been handed to the loupe.
        QImage image(reinterpret_cast<const uchar*>(out.data()), kLoupeSize, kLoupeSize, kLoupeSize * 4,
                     QImage::Format_ARGB32);
        CPixmapRequest request(&image);
        m_pLoupe->setPixmap(request.pixmap);
    }
    m_pLoupe->move(globalPos.toPoint() + QPoint(10, 10));
}

void _QPreviewLabel::wheelEvent(QWheelEvent* event) {
    const QPixmap pm = pixmap();
    const float r = (pm.isNull() || width() < 1) ? 0.0f : float(pm.width()) / float(width());
    const QPointF pos = event->position();
    QPoint delta = event->angleDelta();
    // The horizontal delta stands in when the vertical one is zero. Without a picture the ratio is
    // 0 and the position is reported as (0, 0).
    emit wheelZoom(delta.y() != 0 ? delta.y() : delta.x(), QPoint(int(float(pos.x()) * r), int(float(pos.y()) * r)));
    // Accepting the event keeps it from reaching the scroll area, which would otherwise scroll as
    // well.
    event->accept();
}

void _QPreviewLabel::enterEvent(QEnterEvent* event) {
    m_pLoupe->setVisible(pickerRunning());
    QLabel::enterEvent(event);
}

void _QPreviewLabel::leaveEvent(QEvent* event) {
    emit leaveSignal();
    m_pLoupe->hide();
    QLabel::leaveEvent(event);
}

void _QPreviewLabel::paintEvent(QPaintEvent*) {
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (IMainWindowServices::current()->greyPreview()) {
        painter.drawPixmap(rect(), greyPixmap(pm));
    } else {
        painter.drawPixmap(rect(), pm);
        // The grey copy is a whole picture's worth of memory: it goes once the colours are shown.
        m_greyPixmap = QPixmap();
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (m_pOwner && m_pOwner->isPressed() &&
        (width() > m_pOwner->width() || height() > m_pOwner->height()))
        paintNavigator(painter, pm);
    paintBrush(painter);

    if (!MP_UI_GetPlayback()) {
        // Resetting here makes the film strip start unshifted at the next playback.
        m_iFrameCounter = 0;
        return;
    }
    paintPlayback(painter);
}

void _QPreviewLabel::setBrushOverlay(bool shown, const QColor& colour, double diameter,
                                     const QVector<QPointF>& points) {
    m_brushShown = shown;
    m_brushColour = colour;
    m_brushDiameter = diameter;
    m_brushPoints = points;
    update();
}

void _QPreviewLabel::paintBrush(QPainter& painter) {
    if (!m_brushShown)
        return;
    constexpr int kCursor = 129;
    MP_UI_BrushCursor(kCursor, kCursor, m_brushColour.red(), m_brushColour.green(), m_brushColour.blue());
    const uint32_t* cursor = MP_UI_BrushCursorImage();
    if (!cursor)
        return;
    // The disc is a view onto the engine's cursor image, not a copy. It is always made at 129
    // pixels and scaled to the brush diameter when drawn.
    const QImage disc(reinterpret_cast<const uchar*>(cursor), kCursor, kCursor, kCursor * 4, QImage::Format_ARGB32);
    const double d = m_brushDiameter;
    const bool panorama = MP_UI_GetPanoramaSource() == 1;
    const auto drawAt = [&](QPointF p) {
        painter.drawImage(QRectF(p.x() - d / 2, p.y() - d / 2, d, d), disc);
        // A panorama's left and right edges meet, so the disc is repeated one label width to
        // either side. On a label 1000 wide, a disc of diameter 40 at x 5 spans -15 to 25, and its
        // copy fills 985 to 1000 at the right edge.
        if (panorama) {
            painter.drawImage(QRectF(p.x() - d / 2 + width(), p.y() - d / 2, d, d), disc);
            painter.drawImage(QRectF(p.x() - d / 2 - width(), p.y() - d / 2, d, d), disc);
        }
    };
    if (m_brushPoints.isEmpty()) {
        // Three passes on the same spot make the translucent disc stand out more than a single
        // stroke point.
        for (int i = 0; i < 3; ++i)
            drawAt(m_mousePos);
        return;
    }
    // Points closer than 3 pixels in both directions to the last drawn one would only darken the disc.
    QPointF last = m_brushPoints.first();
    drawAt(last);
    for (int i = 1; i < m_brushPoints.size(); ++i) {
        const QPointF p = m_brushPoints[i];
        if (std::abs(p.x() - last.x()) >= 3.0 || std::abs(p.y() - last.y()) >= 3.0) {
            drawAt(p);
            last = p;
        }
    }
}

void _QPreviewLabel::paintNavigator(QPainter& painter, const QPixmap& pm) {
    const int pw = pm.width(), ph = pm.height();
    const int areaW = m_pOwner->width(), areaH = m_pOwner->height();
    // The navigator gets at most 35 percent of the area, then one side shrinks to the picture's
    // proportions. An area of 1000 by 800 allows 350 by 280; a 4000 by 2000 picture then reduces
    // the height to 175.
    int nw = std::clamp(int(areaW * 0.35), 0, pw);
    int nh = std::clamp(int(areaH * 0.35), 0, ph);
    if (nw > 0 && nw <= pw && nh > 0 && nh <= ph) {
        if (double(nw) / nh >= double(pw) / ph)
            nw = int(double(nh) / ph * pw);
        else
            nh = int(double(nw) / pw * ph);
    } else {
        nw = pw;
        nh = ph;
    }
    if (nw <= 0 || nh <= 0)
        return;

    QWidget* view = m_pOwner->viewport();
    // The place is 20 pixels from the viewport's lower left corner, in label coordinates. A label
    // narrower than the area can make x negative, and one ending higher would cut the box off, so
    // both are pulled back inside the label.
    QPoint P = mapFrom(view, QPoint(20, areaH - nh - 20));
    if (P.x() < 0)
        P.setX(20);
    if (P.y() > height() - nh - 20 + 3)
        P.setY(height() - nh - 20);

    // The fast step to twice the size keeps the cost low for large pictures; the smooth halving
    // after it removes most of its roughness.
    const QPixmap small = pm.scaled(2 * nw, 2 * nh, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect box(P, QSize(nw, nh));
    painter.drawPixmap(P, small);
    painter.fillRect(box, QColor(0, 0, 0, 128));
    painter.setPen(QPen(QColor(0x1F, 0x1F, 0x1F), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(P - QPoint(1, 1), QSize(nw + 1, nh + 1)));

    // The viewport's corners, cut to the label, are scaled to navigator size. With a label 2000
    // wide showing 500 to 1500 and a navigator of 350, columns 87 to 262 are drawn again undimmed
    // and framed.
    QPoint v0 = mapFrom(view, QPoint(0, 0));
    QPoint v1 = mapFrom(view, QPoint(areaW, areaH));
    v0 = QPoint(std::max(0, v0.x()), std::max(0, v0.y()));
    v1 = QPoint(std::min(width(), v1.x()), std::min(height(), v1.y()));
    const int vx0 = int(double(v0.x()) / width() * nw), vy0 = int(double(v0.y()) / height() * nh);
    const int vx1 = int(double(v1.x()) / width() * nw), vy1 = int(double(v1.y()) / height() * nh);
    if (vx1 > vx0 && vy1 > vy0) {
        painter.drawPixmap(P + QPoint(vx0, vy0), small, QRect(vx0, vy0, vx1 - vx0, vy1 - vy0));
        painter.setPen(QPen(QColor(224, 224, 255), 2));
        painter.drawRect(QRect(P + QPoint(vx0, vy0), P + QPoint(vx1 - 1, vy1 - 1)));
    }
}

void _QPreviewLabel::paintPlayback(QPainter& painter) {
    const int w = m_filmStrip.width(), h = m_filmStrip.height();
    // A missing strip picture has no width to repeat; the captions are drawn all the same.
    if (w > 0 && h > 0) {
        const int shift = m_iFrameCounter % w;
        // The loop runs one strip width past the label because every tile is moved left by the
        // shift. With a 100 pixel strip, a label of 250 and counter 130, tiles start at -30, 70,
        // 170 and 270.
        for (int x = 0; x < width() + w; x += w) {
            painter.drawImage(QPoint(x - shift, 0), m_filmStrip);
            painter.drawImage(QPoint(x - shift, height() - h), m_filmStrip);
        }
    }

    const int areaW = m_pOwner ? m_pOwner->width() : width();
    const int areaH = m_pOwner ? m_pOwner->height() : height();
    const int extra = std::max(0, areaH - height());
    // Mapping from the viewport keeps the captions in place while the picture is scrolled. Both
    // boxes share this corner; the second is 42 pixels taller, so its centred text sits 21 pixels
    // lower.
    const QPoint top = m_pOwner ? mapFrom(m_pOwner->viewport(), QPoint(0, 30)) : QPoint(0, 30);
    const QString text = m_playbackText ? m_playbackText() : QString();
    drawShadowText(painter, QRect(top, QSize(areaW, 30 + extra)), text, 20, Qt::white);
    drawShadowText(painter, QRect(top, QSize(areaW, 72 + extra)), tr("Leertaste zum stoppen"), 12,
                   QColor(255, 255, 192));
    // The strip moves by one pixel per repaint, so its speed depends on how often the label is
    // painted.
    ++m_iFrameCounter;
}
