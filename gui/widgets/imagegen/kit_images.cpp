// Draws the widget kit's cursors and theme icons into a folder at build time:
//   <out>/cursor/Cursor_<Name>.png           32 x 32 with alpha, the pointer tip at the cursor's hot spot
//   <out>/icons/silk/<16x16|32x32>/<name>.png
//   <out>/images/Filmstreifen.png
// Everything is drawn from simple shapes; no text, so no fonts are needed.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>

namespace {

const QColor kInk(20, 20, 20);
const QColor kPaper(250, 250, 250);

QPen inkPen(qreal width) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

bool save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Paints on a transparent square image in a 32-unit coordinate system.
QImage draw(int size, const std::function<void(QPainter&)>& paint) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    paint(p);
    p.end();
    return image;
}

void outlined(QPainter& p, const QPainterPath& path, const QColor& fill = kPaper) {
    p.setPen(inkPen(1.4));
    p.setBrush(fill);
    p.drawPath(path);
}

// ---- cursors

void arrow(QPainter& p) {
    QPainterPath path;
    path.addPolygon(QPolygonF({{0.5, 0.5}, {0.5, 21}, {5.5, 16.5}, {9.5, 25}, {13, 23.5}, {9, 15.5}, {15.5, 15.5}}));
    path.closeSubpath();
    outlined(p, path);
}

void pipette(QPainter& p) {
    // Tip in the first column of the last row.
    QPainterPath body;
    body.addPolygon(QPolygonF({{0.5, 31.5}, {2, 26}, {16, 12}, {20, 16}, {6, 30}}));
    body.closeSubpath();
    outlined(p, body);
    p.setPen(inkPen(1.4));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(17, 6, 9, 5), 1.5, 1.5);
    p.save();
    p.translate(24, 8);
    p.rotate(-45);
    p.drawEllipse(QRectF(-3, -4, 8, 8));
    p.restore();
}

void hand(QPainter& p, bool open) {
    // Centred on (8, 8).
    QPainterPath path;
    if (open) {
        for (int i = 0; i < 4; ++i)
            path.addRoundedRect(QRectF(1.5 + i * 3.6, 0.5 + (i == 0 || i == 3 ? 2 : 0), 3.2, 8), 1.6, 1.6);
        path.addRoundedRect(QRectF(-1.5, 7, 4, 6), 2, 2);
        path.addRoundedRect(QRectF(1.5, 6, 14, 10), 4, 4);
    } else {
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
        p.setPen(QPen(width > 2 ? kPaper : kInk, width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(16.5, 3), QPointF(16.5, 13));
        p.drawLine(QPointF(16.5, 20), QPointF(16.5, 30));
        p.drawLine(QPointF(3, 16.5), QPointF(13, 16.5));
        p.drawLine(QPointF(20, 16.5), QPointF(30, 16.5));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(16, 16, 1, 1));
}

// A tool whose working tip is the top-left pixel: a small corner mark at (0, 0) and the tool beside it.
void tipMark(QPainter& p) {
    p.setPen(inkPen(1.2));
    p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, 6));
    p.drawLine(QPointF(0.5, 0.5), QPointF(6, 0.5));
}

void stampRing(QPainter& p) {
    p.setPen(QPen(kInk, 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, 12, 12));
}

void brush(QPainter& p) {
    tipMark(p);
    QPainterPath bristles;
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
    drop.moveTo(2, 2);
    drop.cubicTo(14, 4, 24, 12, 24, 20);
    drop.cubicTo(24, 27, 16, 29, 12, 25);
    drop.cubicTo(6, 19, 4, 12, 2, 2);
    outlined(p, drop);
}

void ghost(QPainter& p) {
    tipMark(p);
    QPainterPath body;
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
    band.addPolygon(QPolygonF({{3, 12}, {12, 3}, {16, 7}, {7, 16}}));
    band.closeSubpath();
    outlined(p, band, QColor(235, 120, 140));
}

void dragDirection(QPainter& p) {
    // Four arrows around (8, 8).
    QPainterPath path;
    const QPointF c(8.5, 8.5);
    for (int i = 0; i < 4; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(90.0 * i);
        path.addPolygon(t.map(QPolygonF({{-1.5, -2}, {-1.5, -5}, {-3.5, -5}, {0, -8.5}, {3.5, -5}, {1.5, -5}, {1.5, -2}})));
        path.closeSubpath();
    }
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
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 23, 4, 4));
}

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
    p.setBrush(QColor(50, 60, 80));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    const QColor blades[3] = {QColor(240, 150, 40), QColor(230, 90, 50), QColor(250, 200, 70)};
    for (int i = 0; i < 6; ++i) {
        QTransform t;
        t.translate(16, 16);
        t.rotate(60.0 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(blades[i % 3]);
        p.drawPolygon(t.map(QPolygonF({{0, -12}, {10.4, -6}, {3, -2}, {-3, -6}})));
    }
    p.setBrush(QColor(20, 20, 30));
    p.drawEllipse(QRectF(12.5, 12.5, 7, 7));
}

void hourglass(QPainter& p) {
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
    p.drawPolygon(QPolygonF({{4, 7}, {16, 7}, {4, 17}}));
    p.setBrush(QColor(40, 60, 220));
    p.drawPolygon(QPolygonF({{28, 25}, {16, 25}, {28, 15}}));
}

void magnifier(QPainter& p) {
    // A lens with "1:1" drawn in strokes.
    p.setPen(QPen(kIconInk, 3, Qt::SolidLine, Qt::RoundCap));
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
    p.drawPolygon(QPolygonF({{9, 15}, {9, 23}, {17, 23}}));
}

void mirrorIcon(QPainter& p, bool vertical) {
    QTransform t;
    if (vertical) {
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
        t.translate(32, 0);
        t.scale(-1, 1);
    }
    p.setTransform(t, true);
    p.setPen(QPen(kIconInk, 1.4));
    p.setBrush(kIconPaper);
    p.drawRect(QRectF(12, 12, 16, 16));
    p.setPen(QPen(kBlue, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5, 5, 18, 18), 0, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF({{14, 1}, {14, 9}, {8, 5}}));
}

void timelineLoad(QPainter& p) {
    // An arrow out of a tray.
    p.setPen(QPen(kIconInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kIconPaper);
    p.drawPolyline(QPolygonF({{4, 18}, {4, 28}, {28, 28}, {28, 18}}));
    p.setBrush(QColor(70, 180, 80));
    p.drawPolygon(QPolygonF({{12, 4}, {20, 4}, {20, 13}, {25, 13}, {16, 23}, {7, 13}, {12, 13}}));
}

void timelineDelete(QPainter& p) {
    p.setPen(QPen(QColor(190, 40, 40), 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
}

// The film strip of the preview's playback overlay: a dark band with sprocket holes, repeated along the
// picture's top and bottom edges.
QImage filmStrip() {
    QImage image(48, 24, QImage::Format_ARGB32);
    image.fill(QColor(18, 18, 18));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 225, 215));
    for (int x = 4; x < 48; x += 12) {
        p.drawRoundedRect(QRectF(x, 3, 6, 5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(x, 16, 6, 5), 1.2, 1.2);
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir dir(out);
    if (!dir.mkpath("cursor") || !dir.mkpath("icons/silk/16x16") || !dir.mkpath("icons/silk/32x32")) {
        std::fprintf(stderr, "cannot create folders below %s\n", argv[1]);
        return 1;
    }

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
    bool ok = true;
    for (const auto& [name, paint] : cursors)
        ok = save(draw(32, paint), out + "/cursor/Cursor_" + name + ".png") && ok;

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
    };
    for (const int size : {16, 32})
        for (const auto& [name, paint] : icons)
            ok = save(draw(size, paint), QString("%1/icons/silk/%2x%2/%3.png").arg(out).arg(size).arg(name)) && ok;
    ok = dir.mkpath("images") && save(filmStrip(), out + "/images/Filmstreifen.png") && ok;
    return ok ? 0 : 1;
}
