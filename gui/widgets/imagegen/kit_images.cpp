// Draws the widget kit's cursors and theme icons into a folder at build time:
//   <out>/cursor/Cursor_<Name>.png           32 x 32 with alpha, the pointer tip at the cursor's hot spot
//   <out>/icons/silk/<16x16|32x32>/<name>.png
//   <out>/images/Filmstreifen.png
// Everything is drawn from simple shapes; no text, so no fonts are needed.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The two ends of the cursors' contrast: a near-black outline around a near-white fill, so that a
// pointer shows its shape over dark and over bright pictures alike.
const QColor kInk(20, 20, 20);
const QColor kPaper(250, 250, 250);

QPen inkPen(qreal width) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Reports a failed file on stderr and returns false, so that the caller can go on with the other
// images and still end with an error. The format is named explicitly and does not depend on the
// extension. The folder must exist already; saving an image creates none.
bool save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Paints on a transparent square image in a 32-unit coordinate system.
QImage draw(int size, const std::function<void(QPainter&)>& paint) {
    // A new QImage has undefined pixels, so the transparent fill has to come before the first
    // stroke; without it the background would be random memory.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor is a floating-point 32.0 on purpose: 16 / 32 in integers would be 0 and nothing
    // would be drawn. A size of 16 gives a factor of 0.5, 32 gives 1 and 256 gives 8, so one paint
    // function serves all sizes.
    p.scale(size / 32.0, size / 32.0);
    paint(p);
    // Ends painting before the image leaves the function, so that the caller never gets an image
    // with an active painter on it.
    p.end();
    return image;
}

// The 1.4 wide outline is centred on the path, so the shape grows by 0.7 units on each side of the
// given points. Pen and brush stay set on the painter afterwards; whatever is drawn next has to
// choose its own.
void outlined(QPainter& p, const QPainterPath& path, const QColor& fill = kPaper) {
    p.setPen(inkPen(1.4));
    p.setBrush(fill);
    p.drawPath(path);
}

// ---- cursors

void arrow(QPainter& p) {
    QPainterPath path;
    // The tip sits at (0.5, 0.5), the centre of the first pixel, so that the visible point and a
    // hot spot in the top-left pixel agree. A polygon added to a path is not closed by itself:
    // closeSubpath() supplies the last edge from (15.5, 15.5) back to the tip.
    path.addPolygon(QPolygonF({{0.5, 0.5}, {0.5, 21}, {5.5, 16.5}, {9.5, 25}, {13, 23.5}, {9, 15.5}, {15.5, 15.5}}));
    path.closeSubpath();
    outlined(p, path);
}

// Serves as a cursor and as an icon. The glass tube is drawn first, then the dark collar and the
// bulb over its upper end.
void pipette(QPainter& p) {
    // Tip in the first column of the last row.
    QPainterPath body;
    // The first point (0.5, 31.5) is the centre of the bottom-left pixel of a 32-pixel cursor.
    // Moving it would separate the visible tip from the point that is picked.
    body.addPolygon(QPolygonF({{0.5, 31.5}, {2, 26}, {16, 12}, {20, 16}, {6, 30}}));
    body.closeSubpath();
    outlined(p, body);
    p.setPen(inkPen(1.4));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(17, 6, 9, 5), 1.5, 1.5);
    // Translation and rotation are for the bulb alone; save() and restore() keep them from
    // reaching later drawing. As the bulb is a circle, turning it only moves its centre: from (25,
    // 8) to about (24.7, 7.3), in line with the slanted tube.
    p.save();
    p.translate(24, 8);
    p.rotate(-45);
    p.drawEllipse(QRectF(-3, -4, 8, 8));
    p.restore();
}

// Both forms use the same palm rectangle, so that the hand stays in place when the cursor changes
// between open and closed; only the fingers and the thumb differ.
void hand(QPainter& p, bool open) {
    // Centred on (8, 8).
    QPainterPath path;
    if (open) {
        // The fingers start 3.6 units apart and are 3.2 wide, at x = 1.5, 5.1, 8.7 and 12.3. The
        // two outer ones begin 2 units lower than the middle ones, at y 2.5 instead of 0.5.
        for (int i = 0; i < 4; ++i)
            path.addRoundedRect(QRectF(1.5 + i * 3.6, 0.5 + (i == 0 || i == 3 ? 2 : 0), 3.2, 8), 1.6, 1.6);
        path.addRoundedRect(QRectF(-1.5, 7, 4, 6), 2, 2);
        path.addRoundedRect(QRectF(1.5, 6, 14, 10), 4, 4);
    } else {
        // The folded fingers are 4.5 long instead of 8 and start level at y 3.5. They reach down
        // to y 8 and so overlap the palm, which begins at y 6.
        for (int i = 0; i < 4; ++i)
            path.addRoundedRect(QRectF(2 + i * 3.4, 3.5, 3.2, 4.5), 1.6, 1.6);
        path.addRoundedRect(QRectF(1.5, 6, 14, 10), 4, 4);
    }
    p.setPen(inkPen(1.2));
    p.setBrush(kPaper);
    QPainterPath united;
    for (const QPolygonF& poly : path.toFillPolygons()) {
        QPainterPath part;
        part.addPolygon(poly);
        united = united.united(part);
    }
    p.drawPath(united.simplified());
}

void cross(QPainter& p) {
    // Centred on (16, 16).
    for (const qreal width : {3.2, 1.2}) {
        // The loop draws the same four arms twice: first 3.2 wide in the light colour, then 1.2
        // wide in ink. The order matters, since the dark line must lie on top; a light rim of (3.2
        // - 1.2) / 2 = 1 unit remains on both sides and keeps the cross visible on dark pictures.
        // Flat caps end the arms exactly at 13 and 20, which leaves the middle free.
        p.setPen(QPen(width > 2 ? kPaper : kInk, width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(16.5, 3), QPointF(16.5, 13));
        p.drawLine(QPointF(16.5, 20), QPointF(16.5, 30));
        p.drawLine(QPointF(3, 16.5), QPointF(13, 16.5));
        p.drawLine(QPointF(20, 16.5), QPointF(30, 16.5));
    }
    // Without a pen the square covers exactly the pixel (16, 16) of a 32-pixel image; an outline
    // would widen the dot and cover the pixels around the target.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(16, 16, 1, 1));
}

// A tool whose working tip is the top-left pixel: a small corner mark at (0, 0) and the tool beside it.
void tipMark(QPainter& p) {
    // Drawn before the tool, so that the tool lies over the mark where they meet. The two strokes
    // run from the centre of the first pixel to 6, one down and one to the right.
    p.setPen(inkPen(1.2));
    p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, 6));
    p.drawLine(QPointF(0.5, 0.5), QPointF(6, 0.5));
}

void stampRing(QPainter& p) {
    p.setPen(QPen(kInk, 1.2, Qt::DashLine));
    // The tool before it leaves a solid brush on the painter; without this line the ring would be
    // a filled disc that hides the tool's tip.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, 12, 12));
}

void brush(QPainter& p) {
    tipMark(p);
    QPainterPath bristles;
    // The outline starts and ends at (2, 2), close to the working tip, so it needs no
    // closeSubpath(). The handle follows as a second shape because it has another fill and must
    // cover the lower end of the bristles.
    bristles.moveTo(2, 2);
    bristles.cubicTo(8, 3, 11, 6, 12, 12);
    bristles.lineTo(8, 14);
    bristles.cubicTo(6, 9, 4, 6, 2, 2);
    outlined(p, bristles, QColor(60, 60, 60));
    QPainterPath handle;
    handle.addPolygon(QPolygonF({{10, 14}, {13, 11}, {29, 27}, {27, 29}}));
    handle.closeSubpath();
    outlined(p, handle);
}

void smudge(QPainter& p) {
    tipMark(p);
    QPainterPath drop;
    // Three curves lead around the drop and back to the start at (2, 2). The pointed end therefore
    // lies at the corner mark and the round one away from it.
    drop.moveTo(2, 2);
    drop.cubicTo(14, 4, 24, 12, 24, 20);
    drop.cubicTo(24, 27, 16, 29, 12, 25);
    drop.cubicTo(6, 19, 4, 12, 2, 2);
    outlined(p, drop);
}

void ghost(QPainter& p) {
    tipMark(p);
    QPainterPath body;
    // The outline runs up the left side, over the head and down the right side; the zigzag between
    // y 28 and 25 is the hem. The head's control points lie at y 4, but the curve only comes three
    // quarters of the way from 14 towards them: its top is at 14 - 0.75 x 10 = 6.5.
    body.moveTo(6, 28);
    body.lineTo(6, 14);
    body.cubicTo(6, 4, 24, 4, 24, 14);
    body.lineTo(24, 28);
    body.lineTo(21, 25);
    body.lineTo(18, 28);
    body.lineTo(15, 25);
    body.lineTo(12, 28);
    body.lineTo(9, 25);
    body.closeSubpath();
    outlined(p, body);
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(10, 11, 3, 4));
    p.drawEllipse(QRectF(17, 11, 3, 4));
    // Comes last, so that the red stroke crosses out the finished figure. It lies over the body
    // and the eyes.
    p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 28), QPointF(27, 6));
}

void eraser(QPainter& p) {
    tipMark(p);
    QPainterPath body;
    body.addPolygon(QPolygonF({{3, 12}, {12, 3}, {28, 19}, {19, 28}}));
    body.closeSubpath();
    outlined(p, body);
    QPainterPath band;
    // The coloured end reuses the body's corners (3, 12) and (12, 3) and shifts both by (4, 4)
    // along the body's long edges. A change of the body's corners has to be repeated here, or the
    // band no longer fits.
    band.addPolygon(QPolygonF({{3, 12}, {12, 3}, {16, 7}, {7, 16}}));
    band.closeSubpath();
    outlined(p, band, QColor(235, 120, 140));
}

void dragDirection(QPainter& p) {
    // Four arrows around (8, 8).
    QPainterPath path;
    // One arrow is described as pointing up from the origin and turned into place four times.
    // QTransform applies the last call first: a point is rotated about the origin, then moved to
    // c. The tip (0, -8.5) lands on (8.5, 0), (17, 8.5), (8.5, 17) and (0, 8.5).
    const QPointF c(8.5, 8.5);
    for (int i = 0; i < 4; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(90.0 * i);
        path.addPolygon(t.map(QPolygonF({{-1.5, -2}, {-1.5, -5}, {-3.5, -5}, {0, -8.5}, {3.5, -5}, {1.5, -5}, {1.5, -2}})));
        path.closeSubpath();
    }
    // The stems start 2 units from c, which is just where this 4 x 4 square ends, so it fills the
    // gap between them. simplified() merges the pieces before the outline is drawn, which keeps
    // inner edges out of the picture.
    path.addRect(QRectF(c.x() - 2, c.y() - 2, 4, 4));
    outlined(p, path.simplified());
}

// ---- icons

void help(QPainter& p) {
    p.setPen(QPen(QColor(30, 70, 150), 1.5));
    p.setBrush(QColor(70, 130, 210));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QPainterPath mark;
    mark.moveTo(11.5, 12.5);
    mark.cubicTo(11.5, 6.5, 21, 6.5, 21, 12);
    mark.cubicTo(21, 16, 16, 16, 16, 20);
    p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath() also fills an open path, joining its ends by a straight line. With the blue brush
    // still set, the bow of the question mark would become a solid patch.
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 23, 4, 4));
}

// One arrow with two directions: the base lies at y 21 and the tip at 9 for up, at 11 and 23 for
// down. The presets dock's move buttons use the same pictures under their own names.
void collapsibleArrow(QPainter& p, bool up) {
    p.setPen(QPen(QColor(40, 40, 40), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(170, 170, 170));
    if (up)
        p.drawPolygon(QPolygonF({{6, 21}, {16, 9}, {26, 21}}));
    else
        p.drawPolygon(QPolygonF({{6, 11}, {16, 23}, {26, 11}}));
}

void programSymbol(QPainter& p) {
    // An aperture: six blades inside a ring.
    p.setPen(QPen(QColor(30, 30, 40), 1.5));
    // The dark disc is the ground for the blades. The symbol is also drawn at 256 pixels and,
    // enlarged, on the start picture, so its coordinates must stay relative to the 32-unit square.
    p.setBrush(QColor(50, 60, 80));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    const QColor blades[3] = {QColor(240, 150, 40), QColor(230, 90, 50), QColor(250, 200, 70)};
    for (int i = 0; i < 6; ++i) {
        // A blade is given around the origin, turned by 60 degrees per step and then moved to the
        // centre (16, 16). Three colours for six blades give opposite ones the same colour, since
        // i and i + 3 have the same remainder.
        QTransform t;
        t.translate(16, 16);
        t.rotate(60.0 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(blades[i % 3]);
        // The outer corners (0, -12) and (10.4, -6) both lie 12 units from the centre and 60
        // degrees apart, so the second corner of one blade meets the first corner of the next.
        p.drawPolygon(t.map(QPolygonF({{0, -12}, {10.4, -6}, {3, -2}, {-3, -6}})));
    }
    p.setBrush(QColor(20, 20, 30));
    p.drawEllipse(QRectF(12.5, 12.5, 7, 7));
}

void hourglass(QPainter& p) {
    // The glass goes first, then the two heaps of sand inside it, then the end plates. The plates
    // are drawn last with a thicker pen, so that they cover the glass's upper and lower edge.
    p.setPen(QPen(QColor(60, 50, 30), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(245, 235, 200));
    p.drawPolygon(QPolygonF({{8, 5}, {24, 5}, {17.5, 16}, {24, 27}, {8, 27}, {14.5, 16}}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(215, 165, 60));
    p.drawPolygon(QPolygonF({{11, 8}, {21, 8}, {16, 15}}));
    p.drawPolygon(QPolygonF({{16, 20}, {22, 26}, {10, 26}}));
    p.setPen(QPen(QColor(60, 50, 30), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 4.5), QPointF(26, 4.5));
    p.drawLine(QPointF(6, 27.5), QPointF(26, 27.5));
}

// Written under three names: for the progress display, for confirming a settings dialog and for a
// slider's real-time preview. A change here shows in all three places.
void continueIcon(QPainter& p) {
    p.setPen(QPen(QColor(20, 90, 30), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(70, 180, 80));
    p.drawPolygon(QPolygonF({{9, 5}, {27, 16}, {9, 27}}));
}

void stopIcon(QPainter& p) {
    p.setPen(QPen(QColor(120, 20, 20), 1.5));
    p.setBrush(QColor(210, 60, 50));
    p.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
}

// ---- the image preview's and the history dock's icons

const QColor kIconInk(40, 44, 52);
const QColor kBlue(70, 130, 210);
const QColor kIconPaper(235, 238, 242);
// The tile of a switch that is off.
const QColor kFilterOff(150, 150, 156);

// The ground for several icons that add their marks on top. It leaves its own pen and brush on the
// painter, so the callers set theirs before they go on.
void frameIcon(QPainter& p) {
    p.setPen(QPen(kIconInk, 1.5));
    p.setBrush(kIconPaper);
    p.drawRoundedRect(QRectF(3, 6, 26, 20), 2, 2);
}

void previewMode(QPainter& p) {
    // A small picture inside a large one.
    frameIcon(p);
    p.setPen(QPen(kIconInk, 1.2));
    p.setBrush(kBlue);
    p.drawRect(QRectF(7, 10, 10, 8));
}

void realtimeMode(QPainter& p) {
    // A lightning bolt.
    p.setPen(QPen(QColor(120, 80, 10), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(250, 200, 60));
    p.drawPolygon(QPolygonF({{19, 3}, {8, 18}, {15, 18}, {12, 29}, {24, 13}, {17, 13}}));
}

void refreshIcon(QPainter& p) {
    // A circular arrow.
    p.setPen(QPen(QColor(30, 110, 50), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 60 degrees and spans 280, up to 340, which leaves a gap of 80 degrees on the
    // right. Its start, at about (21, 7.3), lies under the arrow head drawn next.
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 110, 50));
    p.drawPolygon(QPolygonF({{18, 2}, {26, 7}, {18, 12}}));
}

void borderPixel(QPainter& p) {
    // A picture with a red and a blue corner: clipped highlights and shadows.
    frameIcon(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    // Both triangles have their right angle one unit inside the picture's frame, at (4, 7) and
    // (28, 25), so that the frame's line stays visible around them.
    p.drawPolygon(QPolygonF({{4, 7}, {16, 7}, {4, 17}}));
    p.setBrush(QColor(40, 60, 220));
    p.drawPolygon(QPolygonF({{28, 25}, {16, 25}, {28, 15}}));
}

void magnifier(QPainter& p) {
    // A lens with "1:1" drawn in strokes.
    p.setPen(QPen(kIconInk, 3, Qt::SolidLine, Qt::RoundCap));
    // The handle comes before the lens, which then covers its inner end: (20, 20) is about 9.9
    // units from the lens's centre (13, 13), just inside its radius of 10.
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(QPen(kIconInk, 1.8));
    p.setBrush(kIconPaper);
    p.drawEllipse(QRectF(3, 3, 20, 20));
    p.setPen(QPen(kIconInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 9), QPointF(9, 17));
    p.drawLine(QPointF(17, 9), QPointF(17, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(kIconInk);
    p.drawEllipse(QRectF(12, 10, 2, 2));
    p.drawEllipse(QRectF(12, 14, 2, 2));
}

void zoomFit(QPainter& p) {
    frameIcon(p);
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& c : {QPointF(7, 10), QPointF(25, 10), QPointF(25, 22), QPointF(7, 22)}) {
        // Picks the direction from the corner towards the middle, so that one body draws all four
        // brackets. For (25, 10) this gives dx = -4 and dy = 3: one stroke to (21, 10) and one to
        // (25, 13).
        const double dx = c.x() < 16 ? 4 : -4, dy = c.y() < 16 ? 3 : -3;
        p.drawLine(c, c + QPointF(dx, 0));
        p.drawLine(c, c + QPointF(0, dy));
    }
}

void geometry(QPainter& p) {
    // A set square.
    p.setPen(QPen(kIconInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(240, 190, 80));
    p.drawPolygon(QPolygonF({{4, 4}, {4, 28}, {28, 28}}));
    p.setBrush(kIconPaper);
    // The opening of the set square is painted in the light paper colour; it is not transparent,
    // so the button's background does not show through it.
    p.drawPolygon(QPolygonF({{9, 15}, {9, 23}, {17, 23}}));
}

void mirrorIcon(QPainter& p, bool vertical) {
    QTransform t;
    if (vertical) {
        // Turns the picture by 90 degrees about (16, 16); the last call acts first, so the centre
        // is moved to the origin, rotated and moved back. The corner (14, 6) becomes (26, 14) and
        // the blue half moves from the left to the top. Without the flag the transform stays the
        // identity.
        t.translate(16, 16);
        t.rotate(90);
        t.translate(-16, -16);
    }
    p.setPen(QPen(kIconInk, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kBlue);
    p.drawPolygon(t.map(QPolygonF({{14, 6}, {14, 26}, {3, 26}})));
    p.setBrush(kIconPaper);
    p.drawPolygon(t.map(QPolygonF({{18, 6}, {18, 26}, {29, 26}})));
    p.setPen(QPen(kIconInk, 1, Qt::DashLine));
    p.drawLine(t.map(QLineF(16, 2, 16, 30)));
}

void rotateIcon(QPainter& p, bool left) {
    QTransform t;
    if (!left) {
        // The picture is described for a turn to the left; the other direction is its mirror
        // image, x becoming 32 - x. The arrow tip at x 8 thus moves to 24.
        t.translate(32, 0);
        t.scale(-1, 1);
    }
    // The second argument combines t with the scale that draw() has set. Without it t would
    // replace that scale, and a 16-pixel icon would be drawn at full 32-unit size and cut off.
    p.setTransform(t, true);
    p.setPen(QPen(kIconInk, 1.4));
    p.setBrush(kIconPaper);
    p.drawRect(QRectF(12, 12, 16, 16));
    p.setPen(QPen(kBlue, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // A quarter circle about (14, 14) from three o'clock anticlockwise to the top, where it ends
    // at (14, 5). The arrow head's base is centred on that point, so arc and head have to be moved
    // together.
    p.drawArc(QRectF(5, 5, 18, 18), 0, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF({{14, 1}, {14, 9}, {8, 5}}));
}

void timelineLoad(QPainter& p) {
    // An arrow out of a tray.
    p.setPen(QPen(kIconInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kIconPaper);
    // A polyline stays open at the top, which a polygon would close. The arrow drawn afterwards
    // points down and ends with its tip at (16, 23), between the tray's walls.
    p.drawPolyline(QPolygonF({{4, 18}, {4, 28}, {28, 28}, {28, 18}}));
    p.setBrush(QColor(70, 180, 80));
    p.drawPolygon(QPolygonF({{12, 4}, {20, 4}, {20, 13}, {25, 13}, {16, 23}, {7, 13}, {12, 13}}));
}

void timelineDelete(QPainter& p) {
    p.setPen(QPen(QColor(190, 40, 40), 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
}

// ---- the main window's icons: a coloured tile with a white symbol

enum class Glyph { Page, Folder, Disk, DiskPlus, Picture, Grid, Printer, Send, Open, UndoSet, UndoGet, Clock,
                   Play, Panorama, Compare, Quit, Sliders, Raw, Reset, Gear, Stack, Globe, Question, Bars, Gauge,
                   Info, Exif, Histogram, Eye, Frame, Palette, Brush, Check, Ring, Plus, ArrowTop, ArrowBottom,
                   ArrowUp, Dot, Star, SetSquare, Sun, Wave, Checker };

void glyphTile(QPainter& p, const QColor& colour, Glyph glyph) {
    // The border is derived from the tile's colour: darker(150) divides the brightness by 1.5. A
    // new tile therefore needs only one colour in the table.
    p.setPen(QPen(colour.darker(150), 1.2));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    const QPen line(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    // Draws a shaft and an open head with the current pen. d is the unit vector along the shaft
    // and n the one across it; the barbs end 5 units back and 4 to either side. From (16, 25) to
    // (16, 7) they end at (20, 12) and (12, 12). The lower bound of 1.0 prevents a division by
    // zero when both points are the same. Inside this function the name hides the cursor's
    // arrow().
    auto arrow = [&](QPointF from, QPointF to) {
        p.drawLine(from, to);
        const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
        const QPointF n(-d.y(), d.x());
        p.drawLine(to, to - d * 5 + n * 4);
        p.drawLine(to, to - d * 5 - n * 4);
    };
    // Starts with the white pen and no brush, so the symbols are outlines unless a case sets a
    // brush itself. There is no default: a new Glyph value without a case of its own would give an
    // empty coloured tile.
    switch (glyph) {
    case Glyph::Page:
        p.drawPolygon(QPolygonF({{9, 6}, {19, 6}, {24, 11}, {24, 26}, {9, 26}}));
        break;
    case Glyph::Folder:
        p.drawPolygon(QPolygonF({{6, 10}, {13, 10}, {15, 12}, {26, 12}, {26, 24}, {6, 24}}));
        break;
    case Glyph::Disk:
    // Both disks share the body and the shutter; the variant adds a plus in the free lower part,
    // centred on (16, 20).
    case Glyph::DiskPlus:
        p.drawRect(QRectF(7, 7, 18, 18));
        p.drawRect(QRectF(11, 7, 10, 6));
        if (glyph == Glyph::DiskPlus) {
            p.drawLine(QPointF(16, 17), QPointF(16, 23));
            p.drawLine(QPointF(13, 20), QPointF(19, 20));
        }
        break;
    case Glyph::Picture:
        p.drawRect(QRectF(6, 8, 20, 16));
        p.drawPolyline(QPolygonF({{8, 22}, {14, 15}, {18, 19}, {21, 16}, {25, 22}}));
        break;
    case Glyph::Grid:
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p.drawRect(QRectF(7 + 6.5 * i, 7 + 6.5 * j, 4.5, 4.5));
        break;
    case Glyph::Printer:
        p.drawRect(QRectF(6, 13, 20, 9));
        p.drawRect(QRectF(10, 6, 12, 7));
        p.drawRect(QRectF(10, 19, 12, 7));
        break;
    case Glyph::Send:
        p.drawRect(QRectF(6, 11, 11, 13));
        arrow({13, 17}, {26, 8});
        break;
    case Glyph::Open:
        p.drawRect(QRectF(6, 10, 16, 16));
        arrow({14, 18}, {26, 6});
        break;
    case Glyph::UndoSet:
    case Glyph::UndoGet:
        // The arc starts at the top and runs anticlockwise for 270 degrees, which leaves the upper
        // right quarter open. One arrow rises from the centre to above the ring, the other starts
        // at the arc's beginning (16, 8) and points left, along the ring's direction.
        p.drawArc(QRectF(8, 8, 16, 16), 90 * 16, 270 * 16);
        if (glyph == Glyph::UndoSet)
            arrow({16, 16}, {16, 5});
        else
            arrow({16, 8}, {9, 8});
        break;
    case Glyph::Clock:
        p.drawEllipse(QRectF(6, 6, 20, 20));
        p.drawPolyline(QPolygonF({{16, 9}, {16, 16}, {21, 19}}));
        break;
    case Glyph::Play:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{11, 7}, {25, 16}, {11, 25}}));
        break;
    case Glyph::Panorama:
        p.drawPolygon(QPolygonF({{4, 10}, {16, 8}, {28, 10}, {28, 22}, {16, 24}, {4, 22}}));
        break;
    case Glyph::Compare:
        p.drawRect(QRectF(5, 8, 22, 16));
        p.drawLine(QPointF(16, 5), QPointF(16, 27));
        break;
    case Glyph::Quit:
        p.drawLine(QPointF(9, 9), QPointF(23, 23));
        p.drawLine(QPointF(23, 9), QPointF(9, 23));
        break;
    case Glyph::Sliders:
        // The knobs move 5 units to the right from row to row, at (11, 9), (16, 16) and (21, 23),
        // so that the three sliders show different settings.
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(7, 9 + 7 * i), QPointF(25, 9 + 7 * i));
            p.drawEllipse(QPointF(11 + 5 * i, 9 + 7 * i), 2, 2);
        }
        break;
    case Glyph::Raw:
        p.drawRect(QRectF(5, 9, 22, 15));
        p.drawEllipse(QRectF(11, 11, 10, 10));
        p.drawLine(QPointF(9, 9), QPointF(12, 6));
        break;
    case Glyph::Reset:
        p.drawRect(QRectF(6, 6, 20, 20));
        p.drawLine(QPointF(6, 12), QPointF(26, 12));
        p.drawLine(QPointF(12, 12), QPointF(12, 26));
        break;
    case Glyph::Gear:
        p.drawEllipse(QRectF(10, 10, 12, 12));
        // Eight teeth, 45 degrees apart, run from radius 7 to radius 10. The ring has radius 6, so
        // the 2.4 wide pen makes the teeth touch it.
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265 / 4;
            p.drawLine(QPointF(16 + 7 * std::cos(a), 16 + 7 * std::sin(a)),
                       QPointF(16 + 10 * std::cos(a), 16 + 10 * std::sin(a)));
        }
        break;
    case Glyph::Stack:
        // The three squares are shifted by 3 units each and the last one ends at 12 + 14 = 26. No
        // brush is set, so all their edges remain visible through one another.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(6 + 3 * i, 6 + 3 * i, 14, 14));
        break;
    case Glyph::Globe:
        p.drawEllipse(QRectF(6, 6, 20, 20));
        p.drawEllipse(QRectF(12, 6, 8, 20));
        p.drawLine(QPointF(6, 16), QPointF(26, 16));
        break;
    case Glyph::Question: {
        QPainterPath mark;
        mark.moveTo(11.5, 12.5);
        mark.cubicTo(11.5, 6.5, 21, 6.5, 21, 12);
        mark.cubicTo(21, 16, 16, 16, 16, 20);
        p.drawPath(mark);
        // A point is drawn as large as the pen: with round caps this is a dot 2.4 units wide. Flat
        // caps would not give the round dot under the question mark.
        p.drawPoint(QPointF(16, 25));
        break;
    }
    case Glyph::Bars:
    case Glyph::Histogram:
        for (int i = 0; i < 4; ++i) {
            // Two symbols from one loop. The statistic bars rise steadily with heights 5, 9, 13
            // and 17; the histogram has a hump with 8, 16, 16 and 8. The lines start at y 25 and
            // go up, hence the subtraction below.
            const double h = glyph == Glyph::Bars ? 5 + 4 * i : (i == 1 || i == 2 ? 16 : 8);
            p.drawLine(QPointF(9 + 5 * i, 25), QPointF(9 + 5 * i, 25 - h));
        }
        break;
    case Glyph::Gauge:
        p.drawArc(QRectF(6, 8, 20, 20), 0, 180 * 16);
        arrow({16, 18}, {22, 11});
        break;
    case Glyph::Info:
        p.drawLine(QPointF(16, 14), QPointF(16, 25));
        p.drawPoint(QPointF(16, 8));
        break;
    case Glyph::Exif:
        p.drawRect(QRectF(6, 10, 20, 14));
        p.drawEllipse(QRectF(12, 13, 8, 8));
        p.drawLine(QPointF(9, 7), QPointF(14, 7));
        break;
    case Glyph::Eye:
        p.drawEllipse(QRectF(5, 10, 22, 12));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(13, 13, 6, 6));
        break;
    case Glyph::Frame:
        p.drawRect(QRectF(6, 6, 20, 20));
        p.setBrush(QColor(128, 128, 128));
        p.drawRect(QRectF(11, 11, 10, 10));
        break;
    case Glyph::Palette:
        p.drawEllipse(QRectF(6, 7, 20, 18));
        p.setBrush(Qt::white);
        for (const QPointF c : {QPointF(12, 12), QPointF(18, 11), QPointF(21, 17)})
            p.drawEllipse(c, 1.5, 1.5);
        break;
    case Glyph::Brush:
        p.drawLine(QPointF(9, 23), QPointF(23, 9));
        p.drawEllipse(QRectF(6, 21, 5, 5));
        break;
    case Glyph::Check:
        p.drawPolyline(QPolygonF({{8, 16}, {14, 22}, {24, 10}}));
        break;
    case Glyph::Ring:
        p.drawEllipse(QRectF(9, 9, 14, 14));
        break;
    case Glyph::Plus:
        p.drawLine(QPointF(16, 8), QPointF(16, 24));
        p.drawLine(QPointF(8, 16), QPointF(24, 16));
        break;
    case Glyph::ArrowTop:
        p.drawLine(QPointF(8, 7), QPointF(24, 7));
        arrow({16, 25}, {16, 11});
        break;
    case Glyph::ArrowBottom:
        p.drawLine(QPointF(8, 25), QPointF(24, 25));
        arrow({16, 7}, {16, 21});
        break;
    case Glyph::ArrowUp:
        arrow({16, 25}, {16, 7});
        break;
    case Glyph::Dot:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(12, 12, 8, 8));
        break;
    case Glyph::Star: {
        QPolygonF star;
        // Ten corners in steps of 36 degrees, with radius 10 for even and 4.5 for odd i. As y
        // grows downwards, the start angle of minus a quarter turn points up: the first corner is
        // (16, 6.5).
        for (int i = 0; i < 10; ++i) {
            const double a = -3.14159265 / 2 + i * 3.14159265 / 5, r = i % 2 ? 4.5 : 10;
            star << QPointF(16 + r * std::cos(a), 16.5 + r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
    }
    case Glyph::SetSquare:
        p.drawPolygon(QPolygonF({{7, 7}, {7, 25}, {25, 25}}));
        p.drawPolygon(QPolygonF({{11, 15}, {11, 21}, {17, 21}}));
        break;
    case Glyph::Sun:
        p.drawEllipse(QRectF(12, 12, 8, 8));
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265 / 4;
            p.drawLine(QPointF(16 + 7 * std::cos(a), 16 + 7 * std::sin(a)),
                       QPointF(16 + 10 * std::cos(a), 16 + 10 * std::sin(a)));
        }
        break;
    case Glyph::Wave: {
        // Each row is one full wave, up and then down, around y 12 and y 20. The control points
        // lie 5 units off the line, but the curve swings out only 3.75 units, three quarters of
        // that.
        for (int row = 0; row < 2; ++row) {
            QPainterPath wave;
            const double y = 12 + 8 * row;
            wave.moveTo(6, y);
            wave.cubicTo(10, y - 5, 12, y - 5, 16, y);
            wave.cubicTo(20, y + 5, 22, y + 5, 26, y);
            p.drawPath(wave);
        }
        break;
    }
    case Glyph::Checker:
        p.drawRect(QRectF(7, 7, 18, 18));
        // The cells are filled without a pen so that they stay exactly 6 units wide and fill the
        // frame from 7 to 25. Five of the nine are white, those with an even i + j; the others
        // show the tile's colour.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if ((i + j) % 2 == 0)
                    p.drawRect(QRectF(7 + 6 * i, 7 + 6 * j, 6, 6));
        break;
    }
}

// A number drawn from strokes as on a seven-segment display, in the lower right corner of an icon: the
// level of the undo point the undo button loads next. A "+" after it for "more than".
void cornerNumber(QPainter& p, int number, bool more) {
    // Indexed by the digit; bit s of an entry switches on seg[s] below. The order of the lines in
    // seg and the bits of this table belong together: changing one alone garbles the digits.
    static const int segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // The number must not be negative: a minus sign has no digit value and could not index the
    // table.
    const QString digits = QString::number(number);
    const double w = 4.5, h = 9, gap = 2.2;
    // The number is aligned to the right edge at 30 and grows to the left. One digit takes 4.5 +
    // 2.2 = 6.7 units, so left is 23.3; "10" with the plus takes 13.4 + 6 = 19.4, so left is 10.6.
    const double total = digits.size() * (w + gap) + (more ? 6 : 0);
    const double left = 30 - total, top = 19.5;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    // A dark plate under the digits keeps them readable on any tile colour. It starts 2 units
    // before the first digit and ends at 30, where the number's space ends.
    p.drawRoundedRect(QRectF(left - 2, top - 2, total + 2, h + 4), 2, 2);
    p.setPen(QPen(QColor(255, 230, 120), 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < digits.size(); ++i) {
        const int bits = segments[digits[i].digitValue()];
        const double x = left + i * (w + gap), m = top + h / 2;
        const QLineF seg[7] = {{x, top, x + w, top},       {x + w, top, x + w, m},   {x + w, m, x + w, top + h},
                               {x, top + h, x + w, top + h}, {x, m, x, top + h},       {x, top, x, m},
                               {x, m, x + w, m}};
        for (int s = 0; s < 7; ++s)
            if (bits & (1 << s))
                p.drawLine(seg[s]);
    }
    if (more) {
        // The plus goes into the 6 units reserved in total. For "10" x is 10.6 + 13.4 + 2 = 26,
        // and both strokes cross at (26.5, 24), the middle height of the digits.
        const double x = left + digits.size() * (w + gap) + 2, m = top + h / 2;
        p.drawLine(QLineF(x - 1.5, m, x + 2.5, m));
        p.drawLine(QLineF(x + 0.5, m - 2, x + 0.5, m + 2));
    }
}


// The film strip of the preview's playback overlay: a dark band with sprocket holes, repeated along the
// picture's top and bottom edges.
// A colour filter of the grey conversion: a glass disc of the filter's colour with a light reflex.
void colourFilter(QPainter& p, const QColor& colour) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(colour);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(Qt::NoPen);
    // The reflex is white with an alpha of 110 out of 255, so the filter's colour still shows
    // through it.
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QRectF(9, 7, 9, 6));
}

// The film type's place: a film frame with an arrow into it from the left (before the filters) or out of
// it to the right (after them).
void filmTypeMode(QPainter& p, bool before) {
    // Frame and arrow change places, while the arrow points right in both cases. Before the
    // filters the frame covers x 12 to 29 and the arrow 2 to 11; after them the frame covers 3 to
    // 20 and the arrow 21 to 30.
    const qreal left = before ? 12 : 3;
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(left, 5, 17, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 225, 215));
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(left + 2, 7.5 + 5 * i, 2.5, 2.5));
        p.drawRect(QRectF(left + 12.5, 7.5 + 5 * i, 2.5, 2.5));
    }
    p.setBrush(QColor(120, 170, 220));
    p.drawRect(QRectF(left + 6, 9, 5, 14));
    p.setBrush(QColor(200, 60, 40));
    const qreal x = before ? 2 : 21;
    p.drawPolygon(QPolygonF({{x, 11}, {x + 9, 16}, {x, 21}}));
}

// ---- the geometry painter's and the crop window's buttons

// A shape of the geometry painter: an ellipse in a frame.
void shapeEllipse(QPainter& p, const QRectF& r, const QColor& fill) {
    p.setPen(QPen(kIconInk, 1.4));
    p.setBrush(fill);
    p.drawEllipse(r);
}

// The sign is centred on (24, 24), in the corner that the ellipse of geometryAdd() leaves mostly
// free. It has to be drawn after the ellipse to lie on top.
void plusMinus(QPainter& p, bool plus, const QColor& colour) {
    p.setPen(QPen(colour, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QLineF(19, 24, 29, 24));
    if (plus)
        p.drawLine(QLineF(24, 19, 24, 29));
}

void geometryAdd(QPainter& p, bool positive) {
    shapeEllipse(p, QRectF(3, 5, 20, 16), positive ? kIconPaper : QColor(70, 72, 80));
    plusMinus(p, positive, positive ? QColor(40, 160, 60) : QColor(200, 50, 40));
}

void geometryInvert(QPainter& p) {
    shapeEllipse(p, QRectF(4, 6, 24, 20), kIconPaper);
    QPainterPath half;
    half.moveTo(16, 6);
    // The arc begins at the top of the ellipse, where moveTo() has just placed the path, and
    // sweeps 180 degrees anticlockwise over the left side. Closing the path draws the straight
    // edge down the middle, so exactly the left half turns dark.
    half.arcTo(QRectF(4, 6, 24, 20), 90, 180);
    half.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 52, 60));
    p.drawPath(half);
}

void geometryDuplicate(QPainter& p) {
    // The darker copy behind comes first and the light one partly covers it. The same picture
    // serves for duplicating a shape and for copying it.
    shapeEllipse(p, QRectF(3, 4, 18, 14), QColor(200, 205, 215));
    shapeEllipse(p, QRectF(11, 13, 18, 14), kIconPaper);
}

void geometryDelete(QPainter& p) {
    shapeEllipse(p, QRectF(3, 5, 20, 16), kIconPaper);
    p.setPen(QPen(QColor(200, 50, 40), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QLineF(19, 19, 28, 28));
    p.drawLine(QLineF(28, 19, 19, 28));
}

// The shape buttons of an operator page: edit the shape in the painter, copy it, paste the copied one.
void geometryEdit(QPainter& p) {
    shapeEllipse(p, QRectF(3, 5, 20, 16), kIconPaper);
    p.setPen(QPen(kIconInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(240, 190, 80));
    p.drawPolygon(QPolygonF({{16, 27}, {17, 22}, {27, 12}, {31, 16}, {21, 26}}));
    p.setBrush(kIconInk);
    // The dark point of the pencil repeats its tip (16, 27) and ends on the two edges that meet
    // there. If the pencil is moved, these three points have to move with it.
    p.drawPolygon(QPolygonF({{16, 27}, {16.6, 24.4}, {18.6, 26.4}}));
}

void geometryPaste(QPainter& p) {
    p.setPen(QPen(kIconInk, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(190, 150, 100));
    p.drawRoundedRect(QRectF(5, 4, 22, 26), 2, 2);
    p.setBrush(QColor(200, 205, 215));
    p.drawRoundedRect(QRectF(11, 2, 10, 5), 1.5, 1.5);
    // The shape is drawn last, on top of the board and its clip. shapeEllipse() sets its own pen
    // and brush, so nothing has to be reset before the call.
    shapeEllipse(p, QRectF(8, 11, 16, 14), kIconPaper);
}

// A texture: a tile of alternating light and dark cells.
void textureSelect(QPainter& p) {
    p.setPen(QPen(kIconInk, 1.4));
    p.setBrush(QColor(200, 170, 120));
    p.drawRect(QRectF(3.5, 3.5, 25, 25));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 90, 60));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if ((i + j) % 2 == 0)
                p.drawRect(QRectF(4 + 5 * i, 4 + 5 * j, 5, 5));
}

// The display modes: none, the selected shape, all shapes.
void geometryShow(QPainter& p, int shapes) {
    // shapes is the number of outlines shown as visible, counted from the start of r: 0, 1 or 3 in
    // the icon table. Those below it are solid and half filled, the others dashed and empty; with
    // 1 the first ellipse stands out from two dashed ones. For 0 the dashes are grey as well.
    p.setPen(QPen(kIconInk, 1.2));
    p.setBrush(QColor(90, 95, 105));
    p.drawRect(QRectF(2.5, 4.5, 27, 23));
    const QRectF r[3] = {{6, 8, 12, 10}, {15, 15, 11, 9}, {5, 19, 9, 6}};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(shapes == 0 ? QColor(150, 155, 165) : kIconPaper, 1.2, i < shapes ? Qt::SolidLine
                                                                                        : Qt::DashLine));
        p.setBrush(i < shapes ? QBrush(QColor(250, 250, 250, 150)) : QBrush(Qt::NoBrush));
        p.drawEllipse(r[i]);
    }
}

// The spot-repair window: a spot circle with its dashed source, and the marks of each button.
void stencilSpot(QPainter& p, int mark) {
    // The picture, the dashed source and the spot are common to all variants; the switch then adds
    // the mark on top. A value without a case, such as the 0 of the table, leaves the plain
    // picture.
    p.setPen(QPen(QColor(90, 95, 105), 1.2));
    p.setBrush(QColor(120, 150, 120));
    p.drawRect(QRectF(2.5, 4.5, 27, 23));
    // Stays in force for the rest of the function: the circles and marks are outlines, and the
    // picture remains visible inside them.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kIconPaper, 1.4, Qt::DashLine));
    p.drawEllipse(QRectF(5, 8, 10, 10));
    p.setPen(QPen(kIconPaper, 1.6));
    p.drawEllipse(QRectF(16, 13, 11, 11));
    p.drawLine(QLineF(14, 15, 17, 17));
    QPen ink(QColor(200, 50, 40), 2.6, Qt::SolidLine, Qt::RoundCap);
    switch (mark) {
    case 1: // new
        p.setPen(QPen(QColor(40, 150, 60), 3.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QLineF(24, 2, 24, 12));
        p.drawLine(QLineF(19, 7, 29, 7));
        break;
    case 2: // delete one
    case 3: // delete all
        p.setPen(ink);
        p.drawLine(QLineF(19, 19, 28, 28));
        p.drawLine(QLineF(28, 19, 19, 28));
        // Deleting all adds a second cross over the dashed circle to the one already drawn over
        // the spot.
        if (mark == 3) {
            p.drawLine(QLineF(4, 6, 13, 15));
            p.drawLine(QLineF(13, 6, 4, 15));
        }
        break;
    case 4: // best match
    case 5: // recalculate all
        p.setPen(QPen(QColor(240, 200, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
        // An open ring from 30 degrees over 280, with a gap of 80 degrees on the right.
        // Recalculating all adds a smaller ring with the same centre and the same gap.
        p.drawArc(QRectF(7, 7, 18, 18), 30 * 16, 280 * 16);
        if (mark == 5)
            p.drawArc(QRectF(11, 11, 10, 10), 30 * 16, 280 * 16);
        break;
    case 6: // show sources
        p.setPen(QPen(QColor(240, 200, 60), 1.6, Qt::DashLine));
        // Lies around the dashed source circle with the same centre (10, 13) and a radius of 6
        // instead of 5, which highlights the source.
        p.drawEllipse(QRectF(4, 7, 12, 12));
        break;
    case 7: // variation (detail view)
        p.setPen(QPen(kIconInk, 1.0));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QLineF(4 + 6 * i, 26, 10 + 6 * i, 6));
        break;
    default: // spots on
        break;
    }
}

// The compare dock: a split picture, dark before the line and light after it (swapped when flipped).
void compareSplit(QPainter& p, int orientation, bool flipped) {
    // QRectF puts its right and bottom edge at position plus size, here 29, unlike the integer
    // QRect, which ends one pixel earlier. The corner functions used below therefore meet the
    // fixed values 16 and 29 exactly.
    const QRectF r(3, 3, 26, 26);
    // Flipping exchanges the two colours and leaves the dividing line where it is.
    const QColor before = flipped ? QColor(235, 235, 235) : QColor(45, 45, 50);
    const QColor after = flipped ? QColor(45, 45, 50) : QColor(235, 235, 235);
    p.setPen(Qt::NoPen);
    // The second colour first fills the whole square, and the other one then covers its part. This
    // needs one polygon per orientation instead of two, and no gap can appear along the dividing
    // line.
    p.setBrush(after);
    p.drawRect(r);
    p.setBrush(before);
    QPolygonF part;
    // The part covered is the left half for 0, the upper half for 1, the triangle at the top left
    // for 2 and the triangle at the bottom left for any other value. The two diagonals run in
    // opposite directions.
    switch (orientation) {
    case 0: part = QPolygonF({r.topLeft(), QPointF(16, 3), QPointF(16, 29), r.bottomLeft()}); break;
    case 1: part = QPolygonF({r.topLeft(), r.topRight(), QPointF(29, 16), QPointF(3, 16)}); break;
    case 2: part = QPolygonF({r.topLeft(), r.topRight(), r.bottomLeft()}); break;
    default: part = QPolygonF({r.topLeft(), r.bottomRight(), r.bottomLeft()}); break;
    }
    p.drawPolygon(part);
    p.setPen(QPen(QColor(230, 160, 30), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// The luminance zones: a grey ramp with the highlighted zones marked.
void luminanceSelect(QPainter& p, int mode) {
    // Twenty-six columns, one unit wide, from grey 20 to 20 + 25 x 9 = 245. The step must be kept
    // small enough for the last column to stay within 255.
    for (int i = 0; i < 26; ++i) {
        const int g = 20 + i * 9;
        p.fillRect(QRectF(3 + i, 8, 1, 16), QColor(g, g, g));
    }
    p.setPen(Qt::NoPen);
    // The marks are translucent with an alpha of 170, so that the ramp's greys can still be told
    // apart beneath them. Mode 1 marks two zones between the middle and the ends, mode 2 the
    // middle and mode 3 both ends; any other mode gets a red frame around the whole ramp.
    p.setBrush(QColor(230, 60, 200, 170));
    if (mode == 1) {
        p.drawRect(QRectF(7, 8, 4, 16));
        p.drawRect(QRectF(21, 8, 4, 16));
    } else if (mode == 2) {
        p.drawRect(QRectF(9, 8, 14, 16));
    } else if (mode == 3) {
        p.drawRect(QRectF(3, 8, 6, 16));
        p.drawRect(QRectF(23, 8, 6, 16));
    } else {
        p.setPen(QPen(QColor(200, 40, 40), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 8, 26, 16));
    }
}

// A letter A drawn from strokes, scaled about the baseline's centre.
void letterA(QPainter& p, qreal scale, const QColor& colour) {
    const QPointF base(16, 26);
    // Offsets are scaled from the baseline's centre, so letters of different size stand on the
    // same line. The top lies at 26 - 22 x scale: y 13.9 for 0.55 and y 2.9 for 1.05.
    auto at = [&](qreal x, qreal y) { return QPointF(base.x() + x * scale, base.y() + y * scale); };
    // The stroke grows with the root of the scale, so small letters do not become too thin: at
    // 0.55 the pen is about 1.9 units wide, where a proportional one would have 1.4.
    p.setPen(QPen(colour, 2.6 * std::sqrt(scale), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({at(-10, 0), at(0, -22), at(10, 0)}));
    p.drawLine(QLineF(at(-5.5, -8), at(5.5, -8)));
}

void cropTextBackground(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 64));
    p.drawRoundedRect(QRectF(2, 8, 28, 18), 2, 2);
    letterA(p, 0.72, kIconPaper);
}

void cropTextPosition(QPainter& p, bool bottom) {
    p.setPen(QPen(kIconInk, 1.2));
    p.setBrush(QColor(120, 160, 200));
    p.drawRect(QRectF(2.5, 4.5, 27, 23));
    p.setPen(QPen(kIconPaper, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The two positions lie 7 units above and below the picture's middle at y 16, so the icons are
    // mirror images of each other.
    const qreal y = bottom ? 23 : 9;
    p.drawLine(QLineF(9, y, 23, y));
}

// Works in pixels without the 32-unit scale, as the strip is not square. Its outer parts have to
// fit together when the image is repeated side by side.
QImage filmStrip() {
    QImage image(48, 24, QImage::Format_ARGB32);
    image.fill(QColor(18, 18, 18));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 225, 215));
    // Four holes at x = 4, 16, 28 and 40, each 6 wide with 6 between them. The last one ends at
    // 46; the 2 pixels left and the 4 at the start of the next copy give the same gap of 6, so the
    // repetition has no seam. The width must remain a multiple of the step of 12.
    for (int x = 4; x < 48; x += 12) {
        p.drawRoundedRect(QRectF(x, 3, 6, 5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(x, 16, 6, 5), 1.2, 1.2);
    }
    return image;
}

} // namespace

// The exit status tells the build what happened: 0 when everything was written, 1 when a folder or
// file failed, 2 for a wrong call. No Qt application object is created; painting shapes into a
// QImage does not need one.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir dir(out);
    // mkpath() also creates missing parent folders and succeeds when the folder exists, so a
    // repeated run into the same place works. This has to happen before the first save, as saving
    // creates no folder.
    if (!dir.mkpath("cursor") || !dir.mkpath("icons/silk/16x16") || !dir.mkpath("icons/silk/32x32")) {
        std::fprintf(stderr, "cannot create folders below %s\n", argv[1]);
        return 1;
    }

    // The name becomes part of the file name, the function draws the picture. The lambdas fix a
    // flag or lay the stamp ring over a tool; the ring is called second so that it ends up on top.
    const std::pair<const char*, std::function<void(QPainter&)>> cursors[] = {
        {"Arrow", arrow},
        {"Pipette", pipette},
        {"ClosedHand", [](QPainter& p) { hand(p, false); }},
        {"OpenHand", [](QPainter& p) { hand(p, true); }},
        {"Cross", cross},
        {"Paint", brush},
        {"PaintStamp", [](QPainter& p) { brush(p); stampRing(p); }},
        {"Smooth", smudge},
        {"SmoothStamp", [](QPainter& p) { smudge(p); stampRing(p); }},
        {"DeGhost", ghost},
        {"Clear", eraser},
        {"ClearStamp", [](QPainter& p) { eraser(p); stampRing(p); }},
        {"DragDirection", dragDirection},
    };
    // In the lines below save() stands to the left of "&& ok", so it also runs after an earlier
    // failure: the remaining files are still written and each failure is reported. With the
    // operands exchanged the first error would stop all later images.
    bool ok = true;
    for (const auto& [name, paint] : cursors)
        ok = save(draw(32, paint), out + "/cursor/Cursor_" + name + ".png") && ok;

    // A function may stand under several names; each name gets a file of its own, so renaming or
    // removing one entry does not touch the others.
    const std::pair<const char*, std::function<void(QPainter&)>> icons[] = {
        {"help", help},
        {"CollapsableArrowUp", [](QPainter& p) { collapsibleArrow(p, true); }},
        {"CollapsableArrowDown", [](QPainter& p) { collapsibleArrow(p, false); }},
        {"ProgrammSmybol", programSymbol},
        {"ProgressWait", hourglass},
        {"ProgressContinue", continueIcon},
        {"ProgressStop", stopIcon},
        {"Pipette", pipette},
        {"PreviewMode", previewMode},
        {"RealtimeMode", realtimeMode},
        {"RealtimeModeRefresh", refreshIcon},
        {"BorderPixel", borderPixel},
        {"Zoom1to1", magnifier},
        {"ZoomFit2Screen", zoomFit},
        {"Geometrie", geometry},
        {"Mirror", [](QPainter& p) { mirrorIcon(p, false); }},
        {"Flip", [](QPainter& p) { mirrorIcon(p, true); }},
        {"RotateLeft", [](QPainter& p) { rotateIcon(p, true); }},
        {"RotateRight", [](QPainter& p) { rotateIcon(p, false); }},
        {"TimelineLoad", timelineLoad},
        {"TimelineDelete", timelineDelete},
        {"ExposureDelete", timelineDelete},
        {"ProgrammSymbol", programSymbol},
        // the settings dialogs: confirm, and the arrow from the colour wheel to its grey form
        {"Continue", continueIcon},
        {"PfeilRechts",
         [](QPainter& p) {
             p.setPen(QPen(QColor(40, 40, 44), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(QColor(200, 200, 205));
             p.drawPolygon(QPolygonF({{4, 12}, {17, 12}, {17, 5}, {29, 16}, {17, 27}, {17, 20}, {4, 20}}));
         }},
        // the post-processing dock's grey conversion and film type
        {"Farbfilter_weiss", [](QPainter& p) { colourFilter(p, QColor(245, 245, 245)); }},
        {"Farbfilter_rot", [](QPainter& p) { colourFilter(p, QColor(220, 30, 30)); }},
        {"Farbfilter_orange", [](QPainter& p) { colourFilter(p, QColor(245, 140, 20)); }},
        {"Farbfilter_gelb", [](QPainter& p) { colourFilter(p, QColor(245, 220, 30)); }},
        {"Farbfilter_grun", [](QPainter& p) { colourFilter(p, QColor(40, 170, 60)); }},
        {"Farbfilter_cyan", [](QPainter& p) { colourFilter(p, QColor(30, 200, 210)); }},
        {"Farbfilter_blau", [](QPainter& p) { colourFilter(p, QColor(40, 70, 210)); }},
        {"Farbfilter_violett", [](QPainter& p) { colourFilter(p, QColor(150, 50, 200)); }},
        {"FilmTypPre", [](QPainter& p) { filmTypeMode(p, true); }},
        {"FilmTypPost", [](QPainter& p) { filmTypeMode(p, false); }},
        // the presets dock's move buttons
        {"PresetUp", [](QPainter& p) { collapsibleArrow(p, true); }},
        {"PresetDown", [](QPainter& p) { collapsibleArrow(p, false); }},
        // the geometry painter's and the crop window's buttons
        {"GeometryAddPositive", [](QPainter& p) { geometryAdd(p, true); }},
        {"GeometryAddNegative", [](QPainter& p) { geometryAdd(p, false); }},
        {"GeometryInvert", geometryInvert},
        {"GeometryDuplicate", geometryDuplicate},
        {"GeometrySingleDelete", geometryDelete},
        {"GeometryShowNone", [](QPainter& p) { geometryShow(p, 0); }},
        {"GeometryShowSingle", [](QPainter& p) { geometryShow(p, 1); }},
        {"GeometryShowAll", [](QPainter& p) { geometryShow(p, 3); }},
        {"CropTextBackground", cropTextBackground},
        {"CropTextSmall", [](QPainter& p) { letterA(p, 0.55, kIconInk); }},
        {"CropTextMedium", [](QPainter& p) { letterA(p, 0.8, kIconInk); }},
        {"CropTextLarge", [](QPainter& p) { letterA(p, 1.05, kIconInk); }},
        {"CropTextBottom", [](QPainter& p) { cropTextPosition(p, true); }},
        {"CropTextTop", [](QPainter& p) { cropTextPosition(p, false); }},
        // the operator pages: the shape buttons, the texture choice and the real-time preview of a slider
        {"GeometryEdit", geometryEdit},
        {"GeometryCopy", geometryDuplicate},
        {"GeometryPaste", geometryPaste},
        {"GeometryDelete", geometryDelete},
        {"TextureSelect", textureSelect},
        {"Play", continueIcon},
        // the spot-repair window and the compare dock
        {"StencilNew", [](QPainter& p) { stencilSpot(p, 1); }},
        {"StencilDelete", [](QPainter& p) { stencilSpot(p, 2); }},
        {"StencilDeleteAll", [](QPainter& p) { stencilSpot(p, 3); }},
        {"StencilBestMatch", [](QPainter& p) { stencilSpot(p, 4); }},
        {"StencilRecalcAll", [](QPainter& p) { stencilSpot(p, 5); }},
        {"StencilShowSources", [](QPainter& p) { stencilSpot(p, 6); }},
        {"StencilShowVariation", [](QPainter& p) { stencilSpot(p, 7); }},
        {"StencilActive", [](QPainter& p) { stencilSpot(p, 0); }},
        {"CompareVertikal", [](QPainter& p) { compareSplit(p, 0, false); }},
        {"CompareHorizontal", [](QPainter& p) { compareSplit(p, 1, false); }},
        {"CompareDiagonal1", [](QPainter& p) { compareSplit(p, 2, false); }},
        {"CompareDiagonal2", [](QPainter& p) { compareSplit(p, 3, false); }},
        {"CompareVertikalFlipped", [](QPainter& p) { compareSplit(p, 0, true); }},
        {"CompareHorizontalFlipped", [](QPainter& p) { compareSplit(p, 1, true); }},
        {"CompareDiagonal1Flipped", [](QPainter& p) { compareSplit(p, 2, true); }},
        {"CompareDiagonal2Flipped", [](QPainter& p) { compareSplit(p, 3, true); }},
        {"CompareBufferFlip", [](QPainter& p) { compareSplit(p, 0, true); }},
        {"CompareLuminanceSelectOnOff", [](QPainter& p) { luminanceSelect(p, 0); }},
        {"CompareLuminanceSelect1", [](QPainter& p) { luminanceSelect(p, 1); }},
        {"CompareLuminanceSelect2", [](QPainter& p) { luminanceSelect(p, 2); }},
        {"CompareLuminanceSelect3", [](QPainter& p) { luminanceSelect(p, 3); }},
    };
    // The main window's actions and menus.
    const struct {
        // The file name without folder and extension; the loop below writes it once for 16 and
        // once for 32 pixels. These tiles share their folders with the icons table, whose loop
        // runs later: a name used in both would end up with the icon's picture.
        const char* name;
        QColor colour;
        // Many entries share a symbol, and the tile's colour tells them apart, as with the
        // category filters, whose switched-off form is the same glyph on grey.
        Glyph glyph;
    } tiles[] = {
        {"newProject", QColor(70, 130, 90), Glyph::Page},
        {"openProject", QColor(200, 150, 50), Glyph::Folder},
        {"saveProject", QColor(60, 100, 170), Glyph::Disk},
        {"saveProjectAs", QColor(60, 100, 170), Glyph::DiskPlus},
        {"loadImage", QColor(200, 120, 40), Glyph::Picture},
        {"batchbrowser", QColor(150, 110, 60), Glyph::Grid},
        {"saveResultImage", QColor(40, 130, 150), Glyph::Disk},
        {"ErgebnisbildDrucken", QColor(90, 90, 100), Glyph::Printer},
        {"sendResultImageToKestova", QColor(150, 70, 150), Glyph::Send},
        {"sendResultImageTo", QColor(110, 80, 160), Glyph::Open},
        {"UndoSpeichern", QColor(70, 140, 70), Glyph::UndoSet},
        {"UndoLaden", QColor(170, 120, 40), Glyph::UndoGet},
        {"Timeline", QColor(80, 110, 150), Glyph::Clock},
        {"SequencePlayer", QColor(60, 140, 110), Glyph::Play},
        // the panorama viewer's and the sequence player's buttons
        {"MouseInvertVertikal", QColor(90, 110, 120), Glyph::ArrowUp},
        {"MouseInvertHorizontal", QColor(90, 110, 120), Glyph::Compare},
        {"SequenceEnableBlend", QColor(60, 140, 110), Glyph::Stack},
        {"SequenceFlipFlop", QColor(60, 140, 110), Glyph::Wave},
        {"SequenceForward", QColor(60, 140, 110), Glyph::Play},
        {"SequenceBackward", QColor(60, 140, 110), Glyph::UndoGet},
        {"SequencePlay", QColor(40, 120, 170), Glyph::Play},
        {"panorama", QColor(60, 120, 170), Glyph::Panorama},
        {"CompareWindow", QColor(120, 120, 130), Glyph::Compare},
        {"ProgramQuit", QColor(180, 60, 50), Glyph::Quit},
        {"postProcessing", QColor(170, 90, 40), Glyph::Sliders},
        {"rawdevelopment", QColor(90, 90, 70), Glyph::Raw},
        {"ResetWindowPositions", QColor(100, 110, 130), Glyph::Reset},
        {"properties", QColor(110, 110, 110), Glyph::Gear},
        {"batch", QColor(130, 90, 60), Glyph::Stack},
        // the batch window's RAW development button and its series boxes' menu
        {"rawdevelopmentSmall", QColor(90, 90, 70), Glyph::Raw},
        {"BatchSeriesLoad", QColor(200, 150, 50), Glyph::Open},
        {"BatchSeriesDeactivate", QColor(120, 120, 130), Glyph::Eye},
        {"BatchSeriesDelete", QColor(180, 60, 50), Glyph::Quit},
        {"Web", QColor(40, 110, 180), Glyph::Globe},
        {"Help", QColor(70, 130, 210), Glyph::Question},
        {"Statistic", QColor(90, 140, 60), Glyph::Bars},
        {"Benchmark", QColor(180, 110, 40), Glyph::Gauge},
        {"About", QColor(70, 130, 210), Glyph::Info},
        {"showExifInfo", QColor(100, 100, 140), Glyph::Exif},
        {"histogramm", QColor(60, 60, 70), Glyph::Histogram},
        {"HideInterface", QColor(90, 110, 120), Glyph::Eye},
        {"FrameColor", QColor(150, 150, 150), Glyph::Frame},
        {"StyleMenu", QColor(140, 80, 120), Glyph::Palette},
        {"menuProject", QColor(200, 150, 50), Glyph::Folder},
        {"StyleSheet1", QColor(0x63, 0x5F, 0x67), Glyph::Brush},
        {"StyleSheet2", QColor(0x67, 0x67, 0x5F), Glyph::Brush},
        {"StyleSheet3", QColor(0x67, 0x67, 0x67), Glyph::Brush},
        {"StyleSheet4", QColor(0xBF, 0xBF, 0xBF), Glyph::Brush},
        {"StyleSheet5", QColor(0x5F, 0x5F, 0x67), Glyph::Brush},
        {"StyleSheet6", QColor(0x6F, 0x5F, 0x5F), Glyph::Brush},
        {"StyleSheet7", QColor(0x6F, 0x67, 0x5F), Glyph::Brush},
        {"StyleSheetFree", QColor(160, 90, 140), Glyph::Palette},
        // the settings dialogs: reset, and the motifs of the RAW development window
        {"SetDefault", QColor(170, 120, 40), Glyph::Reset},
        {"ImageType_01_Landschaft", QColor(70, 140, 70), Glyph::Picture},
        {"ImageType_02_Architektur", QColor(120, 120, 130), Glyph::Grid},
        {"ImageType_03_Nachtaufnahme", QColor(30, 40, 90), Glyph::Picture},
        {"ImageType_04_Portrait", QColor(190, 140, 110), Glyph::Eye},
        {"ImageType_05_Gewoelbe", QColor(130, 100, 70), Glyph::Frame},
        {"ImageType_06_Innenraum", QColor(170, 150, 110), Glyph::Frame},
        {"ImageType_07_Botanik", QColor(60, 150, 60), Glyph::Brush},
        {"ImageType_08_Gewaesser", QColor(40, 110, 180), Glyph::Picture},
        {"ImageType_09_Makroaufnahme", QColor(130, 80, 150), Glyph::Eye},
        // the HDR operator dock's depth map
        {"TiefenkarteSpeichern", QColor(70, 70, 90), Glyph::Disk},
        // the presets dock's tiles
        {"PresetCopy", QColor(70, 120, 170), Glyph::Stack},
        {"PresetToDefault", QColor(170, 120, 40), Glyph::Reset},
        {"PresetSave", QColor(60, 100, 170), Glyph::Disk},
        {"PresetEdit", QColor(110, 90, 150), Glyph::Brush},
        {"PresetDelete", QColor(180, 60, 50), Glyph::Quit},
        // the preset combination window
        {"PresetCombine", QColor(70, 130, 110), Glyph::Stack},
        {"PresetCombineAdd", QColor(40, 150, 70), Glyph::Plus},
        // the post-processing dock's assistants, spot repair, web animation and radius display
        {"StrukturTyp_01_Wiese", QColor(70, 150, 70), Glyph::Picture},
        {"StrukturTyp_02_Altstadt", QColor(150, 120, 90), Glyph::Grid},
        {"StrukturTyp_03_Strand", QColor(210, 180, 90), Glyph::Picture},
        {"StrukturTyp_04_Blume", QColor(200, 80, 120), Glyph::Brush},
        {"StrukturTyp_05_Wald", QColor(40, 110, 50), Glyph::Picture},
        {"StrukturTyp_06_Wuste", QColor(210, 150, 70), Glyph::Picture},
        {"StrukturTyp_07_Schneeberg", QColor(170, 180, 200), Glyph::Picture},
        {"StrukturTyp_08_Sharpness", QColor(180, 70, 70), Glyph::Eye},
        {"StrukturTyp_09_Luminanz", QColor(200, 190, 90), Glyph::Gauge},
        {"StrukturTyp_10_Saturation", QColor(150, 70, 170), Glyph::Palette},
        {"StructureShowDetection", QColor(90, 110, 150), Glyph::Eye},
        {"StrukturSetValue", QColor(110, 110, 120), Glyph::Sliders},
        {"EmotionReset", QColor(170, 120, 40), Glyph::Reset},
        {"Emotion_1_l_winter", QColor(120, 160, 210), Glyph::Picture},
        {"Emotion_1_r_sommer", QColor(230, 170, 50), Glyph::Picture},
        {"Emotion_2_l_vertraeumt", QColor(170, 150, 200), Glyph::Eye},
        {"Emotion_2_r_dramatisch", QColor(120, 40, 40), Glyph::Eye},
        {"Emotion_3_l_cool", QColor(70, 150, 190), Glyph::Gauge},
        {"Emotion_3_r_aufgebracht", QColor(200, 70, 40), Glyph::Gauge},
        {"Emotion_4_l_trist", QColor(110, 110, 120), Glyph::Picture},
        {"Emotion_4_r_glamour", QColor(210, 170, 60), Glyph::Palette},
        {"Emotion_5_l_geheimnisvoll", QColor(60, 50, 90), Glyph::Question},
        {"Emotion_5_r_sanft", QColor(210, 170, 190), Glyph::Brush},
        {"Emotion_6_l_abschweifend", QColor(130, 150, 130), Glyph::Globe},
        {"Emotion_6_r_konzentriert", QColor(60, 120, 80), Glyph::Eye},
        {"Emotion_7_l_alt", QColor(140, 110, 70), Glyph::Clock},
        {"Emotion_7_r_modern", QColor(60, 140, 170), Glyph::Grid},
        {"OptimizerEntrauschen", QColor(90, 120, 150), Glyph::Sliders},
        {"OptimizerTonwert", QColor(120, 120, 120), Glyph::Histogram},
        {"OptimizerKlarheity", QColor(70, 150, 160), Glyph::Eye},
        {"OptimizerColor", QColor(160, 80, 160), Glyph::Palette},
        {"OptimizerScharf", QColor(170, 90, 60), Glyph::Gauge},
        {"StencilView", QColor(100, 130, 100), Glyph::Eye},
        {"AnimWeb", QColor(60, 110, 170), Glyph::Globe},
        // the post-processing dock's operator lists: the category filters, on and off
        {"FilterListAllActive", QColor(70, 130, 90), Glyph::Grid},
        {"FilterListEnhanceActive", QColor(200, 150, 50), Glyph::Star},
        {"FilterListGeometryActive", QColor(60, 120, 170), Glyph::SetSquare},
        {"FilterListLuminanceActive", QColor(210, 160, 40), Glyph::Sun},
        {"FilterListColorActive", QColor(170, 70, 120), Glyph::Palette},
        {"FilterListSmoothActive", QColor(60, 140, 150), Glyph::Wave},
        {"FilterListArtisticActive", QColor(120, 90, 160), Glyph::Brush},
        {"FilterListPanoramaActive", QColor(60, 120, 170), Glyph::Panorama},
        {"FilterListAllInActive", kFilterOff, Glyph::Grid},
        {"FilterListEnhanceInActive", kFilterOff, Glyph::Star},
        {"FilterListGeometryInActive", kFilterOff, Glyph::SetSquare},
        {"FilterListLuminanceInActive", kFilterOff, Glyph::Sun},
        {"FilterListColorInActive", kFilterOff, Glyph::Palette},
        {"FilterListSmoothInActive", kFilterOff, Glyph::Wave},
        {"FilterListArtisticInActive", kFilterOff, Glyph::Brush},
        {"FilterListPanoramaInActive", kFilterOff, Glyph::Panorama},
        // the operator lists' context menus
        {"KontextMenuActive", QColor(70, 140, 70), Glyph::Check},
        {"KontextMenuInactive", kFilterOff, Glyph::Ring},
        {"KontextMenuTMadd", QColor(70, 140, 70), Glyph::Plus},
        {"KontextMenuToDefault", QColor(170, 120, 40), Glyph::Reset},
        {"KontextMenuDuplicate", QColor(70, 120, 170), Glyph::Stack},
        {"KontextMenuDelete", QColor(180, 60, 50), Glyph::Quit},
        {"KontextMenuDeleteAll", QColor(140, 40, 40), Glyph::Quit},
        {"KontextMenuTop", QColor(60, 100, 170), Glyph::ArrowTop},
        {"KontextMenuBottom", QColor(60, 100, 170), Glyph::ArrowBottom},
        {"StacklistAllActive", QColor(70, 140, 70), Glyph::Check},
        {"StacklistAllInActive", kFilterOff, Glyph::Ring},
        {"StacklistUptothis", QColor(60, 100, 170), Glyph::ArrowUp},
        {"StacklistOnlythis", QColor(60, 100, 170), Glyph::Dot},
        // the chosen filters' radius display
        {"RadiusDisplay", QColor(90, 110, 130), Glyph::Ring},
    };
    // Both sizes are drawn from the shapes; the small one is not a reduced copy of the large one.
    // In the path, one arg(size) fills both places marked %2, so 16 gives the folder 16x16.
    for (const int size : {16, 32})
        for (const auto& tile : tiles)
            ok = save(draw(size, [&](QPainter& p) { glyphTile(p, tile.colour, tile.glyph); }),
                      QString("%1/icons/silk/%2x%2/%3.png").arg(out).arg(size).arg(tile.name)) && ok;
    // The undo button's icon names the level it loads next: "UndoLaden01" to "UndoLaden10", then "UndoLaden10p".
    for (const int size : {16, 32})
        for (int level = 1; level <= 11; ++level)
            ok = save(draw(size,
                           [&](QPainter& p) {
                               // The same colour and symbol as the plain "UndoLaden" tile, so that
                               // the button changes only its number. The digits come second and
                               // lie over the finished tile.
                               glyphTile(p, QColor(170, 120, 40), Glyph::UndoGet);
                               // The eleventh round stands for everything above ten: min(11, 10)
                               // draws a 10 and the flag adds the plus. Levels up to 10 are drawn
                               // as they are, and their file names are padded to two digits, so
                               // level 3 becomes "03".
                               cornerNumber(p, std::min(level, 10), level > 10);
                           }),
                      level > 10 ? QString("%1/icons/silk/%2x%2/UndoLaden10p.png").arg(out).arg(size)
                                 : QString("%1/icons/silk/%2x%2/UndoLaden%3.png")
                                       .arg(out)
                                       .arg(size)
                                       .arg(level, 2, 10, QChar('0'))) &&
                 ok;
    // The icons are plain drawings without the coloured tile. The paint functions know nothing of
    // the size, since draw() sets the scale before it calls them.
    for (const int size : {16, 32})
        for (const auto& [name, paint] : icons)
            ok = save(draw(size, paint), QString("%1/icons/silk/%2x%2/%3.png").arg(out).arg(size).arg(name)) && ok;
    // This folder is created here and not with the others above; the two images after the film
    // strip go into it too, so this line must come first. If it cannot be created, the strip is
    // skipped and the result is a failure.
    ok = dir.mkpath("images") && save(filmStrip(), out + "/images/Filmstreifen.png") && ok;
    // The program's icon for the desktop entry, and the start page's picture.
    ok = save(draw(256, programSymbol), out + "/images/orvane-kestova.png") && ok;
    {
        // A picture of 480 x 200 pixels, painted directly because draw() makes square images only.
        // Coordinates from here on are pixels, and the transparent fill keeps the corners outside
        // the rounded panel clear.
        QImage start(480, 200, QImage::Format_ARGB32);
        start.fill(Qt::transparent);
        QPainter p(&start);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs from y 0 to y 200, the full height of the image. If the image's height
        // changes, this end point has to follow, or the lower colour is reached too early or too
        // late.
        QLinearGradient sky(0, 0, 0, 200);
        sky.setColorAt(0, QColor(40, 46, 60));
        sky.setColorAt(1, QColor(95, 95, 100));
        p.setPen(Qt::NoPen);
        p.setBrush(sky);
        p.drawRoundedRect(QRectF(0, 0, 480, 200), 14, 14);
        // Enlarges the 32-unit symbol four times to 128 pixels and places it at (40, 36), which
        // centres it vertically: (200 - 128) / 2 = 36. restore() brings back pixel coordinates for
        // the frames that follow.
        p.save();
        p.translate(40, 36);
        p.scale(4, 4);
        programSymbol(p);
        p.restore();
        // A row of exposures from dark to bright, as a series is.
        for (int i = 0; i < 5; ++i) {
            // The greys are 40, 90, 140, 190 and 240. With a step of 50 a sixth frame would exceed
            // 255 and give an invalid colour.
            const int grey = 40 + i * 50;
            p.setPen(QPen(QColor(20, 20, 24), 2));
            p.setBrush(QColor(grey, grey, grey));
            // The frames start 52 pixels apart and are 44 wide, so 8 remain between them; the last
            // one ends at 408 + 44 = 452, inside the panel. Every second frame sits 8 pixels
            // lower.
            p.drawRoundedRect(QRectF(200 + i * 52, 60 + (i % 2) * 8, 44, 64), 4, 4);
        }
        // Painting has to be finished before the image is written to its file in the next line.
        p.end();
        ok = save(start, out + "/images/orvanestartuppro.png") && ok;
    }
    // A single failed image is enough for status 1, even though the other files have been written;
    // the messages on stderr name the ones that failed.
    return ok ? 0 : 1;
}
