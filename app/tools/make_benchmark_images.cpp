// Draws the benchmark window's two pictures: the 2560 x 512 grey test picture of five 512-pixel tiles, one
// subject per phase, and the 63 x 63 speedometer dial (a palette picture). Usage:
// make_benchmark_images <output folder>   (writes images/Benchmark1.png and images/Tacho.png)
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

QColor grey(int v) { return QColor(v, v, v); }

// Tile 1: soft relief shapes on a mid grey, for the surface light phase.
void reliefTile(QPainter& p) {
    QLinearGradient ground(0, 0, 512, 512);
    ground.setColorAt(0, grey(70));
    ground.setColorAt(1, grey(150));
    p.fillRect(0, 0, 512, 512, ground);
    for (int i = 0; i < 7; ++i) {
        QRadialGradient ball(60 + i * 66, 140 + 40 * std::sin(i * 1.3), 50);
        ball.setColorAt(0, grey(235));
        ball.setColorAt(1, grey(40));
        p.setBrush(ball);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(60 + i * 66, 140 + 40 * std::sin(i * 1.3)), 46, 46);
    }
    p.setPen(QPen(grey(20), 6));
    for (int y = 300; y < 500; y += 36)
        p.drawLine(20, y, 492, y + 20);
}

// Tile 2: a grid and circles, where rotation and lens distortion show.
void geometryTile(QPainter& p) {
    p.fillRect(0, 0, 512, 512, grey(200));
    p.setPen(QPen(grey(30), 3));
    for (int k = 0; k <= 512; k += 32) {
        p.drawLine(k, 0, k, 512);
        p.drawLine(0, k, 512, k);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(grey(90), 8));
    for (int r = 40; r < 256; r += 60)
        p.drawEllipse(QPointF(256, 256), r, r);
}

// Tile 3: fine detail of every scale for the detail phase.
void detailTile(QPainter& p) {
    p.fillRect(0, 0, 512, 512, grey(110));
    for (int y = 0; y < 512; y += 4)
        for (int x = 0; x < 512; x += 4) {
            const double v = 0.5 + 0.25 * std::sin(x * 0.11 + y * 0.03) + 0.25 * std::sin(std::hypot(x - 256.0, y - 256.0) * 0.2);
            p.fillRect(x, y, 4, 4, grey(int(40 + 180 * v)));
        }
}

// Tile 4: bright lights on a dark ground for the glow phase.
void lightsTile(QPainter& p) {
    p.fillRect(0, 0, 512, 512, grey(25));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        const QPointF c(40 + (i * 97) % 440, 40 + (i * 151) % 440);
        QRadialGradient glow(c, 60);
        glow.setColorAt(0, grey(255));
        glow.setColorAt(0.3, grey(160));
        glow.setColorAt(1, QColor(25, 25, 25, 0));
        p.setBrush(glow);
        p.drawEllipse(c, 60, 60);
    }
}

// Tile 5: clear outlines of simple bodies for the sketch phase.
void sketchTile(QPainter& p) {
    p.fillRect(0, 0, 512, 512, grey(235));
    p.setPen(QPen(grey(15), 5));
    p.setBrush(grey(170));
    p.drawRect(60, 260, 160, 180);
    QPainterPath roof;
    roof.moveTo(40, 260);
    roof.lineTo(140, 160);
    roof.lineTo(240, 260);
    roof.closeSubpath();
    p.drawPath(roof);
    p.setBrush(grey(120));
    p.drawEllipse(QPointF(370, 170), 80, 80);
    p.drawRoundedRect(290, 320, 180, 120, 20, 20);
}

QImage testPicture() {
    QImage image(2560, 512, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    void (*tiles[5])(QPainter&) = {reliefTile, geometryTile, detailTile, lightsTile, sketchTile};
    for (int i = 0; i < 5; ++i) {
        p.save();
        p.setClipRect(512 * i, 0, 512, 512);
        p.translate(512 * i, 0);
        tiles[i](p);
        p.restore();
    }
    return image;
}

// The dial: a dark face, a scale from -120 to +120 degrees (0 up) running from red through yellow to green.
QImage dial() {
    QImage image(63, 63, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(grey(200), 2));
    p.setBrush(grey(40));
    p.drawEllipse(QRectF(1.5, 1.5, 60, 60));
    p.translate(31.5, 31.5);
    for (int k = 0; k <= 24; ++k) {
        const double a = -120.0 + 10.0 * k;
        const double f = k / 12.0; // 0 red, 1 yellow, 2 green
        const QColor c = f < 1 ? QColor(255, int(255 * f), 0) : QColor(int(255 * (2 - f)), 255, 0);
        p.save();
        p.rotate(a);
        p.setPen(QPen(c, k % 4 == 0 ? 2.5 : 1.2));
        p.drawLine(QPointF(0, -27), QPointF(0, k % 4 == 0 ? -20 : -23));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(grey(16));
    p.drawEllipse(QPointF(0, 0), 4, 4);
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_benchmark_images <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + "/images";
    if (!QDir().mkpath(out))
        return 1;
    bool ok = testPicture().save(out + "/Benchmark1.png");
    ok = dial().save(out + "/Tacho.png") && ok;
    if (!ok)
        std::fprintf(stderr, "make_benchmark_images: cannot write into %s\n", qPrintable(out));
    return ok ? 0 : 1;
}
