// Draws the 256 x 256 stop icon of the abort picture: a red octagon with a white rim and a white bar on a
// black (transparent) background. Usage: ok_pipeline_images <output.png>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ok_pipeline_images <output.png>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(QFileInfo(out).absolutePath());

    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF octagon;
    for (int k = 0; k < 8; ++k) {
        const double a = (22.5 + 45.0 * k) * M_PI / 180.0;
        octagon << QPointF(128.0 + 120.0 * std::cos(a), 128.0 + 120.0 * std::sin(a));
    }
    painter.setPen(QPen(Qt::white, 8));
    painter.setBrush(QColor(200, 20, 20));
    painter.drawPolygon(octagon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(56, 112, 144, 32));
    painter.end();
    return image.save(out, "PNG") ? 0 : 1;
}
