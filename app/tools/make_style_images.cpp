// Draws the check-box and combo-box images of the application style sheet into a folder:
// checkbox_{checked,unchecked}[_hover|_pressed|_disabled].png (15 x 15) and
// combobox_downarrow[_on].png (9 x 6). Run by the build; the images are compiled in beside the sheet.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

// One state of the check box: the suffix goes between the base name and ".png", and mark colours
// the tick, so it has no effect on an unchecked box.
struct Look {
    const char* suffix;
    QColor top, bottom, frame, mark;
};

bool drawCheckBox(const QString& path, const Look& look, bool checked) {
    QImage img(15, 15, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient face(0, 0, 0, 15);
    face.setColorAt(0, look.top);
    face.setColorAt(1, look.bottom);
    p.setPen(QPen(look.frame, 1));
    p.setBrush(face);
    // The 1-pixel pen is centred on the outline, so edges at 0.5 and 14.5 cover exactly pixels 0
    // and 14; whole-number edges would smear the frame over two pixels.
    p.drawRoundedRect(QRectF(0.5, 0.5, 14, 14), 2, 2);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(3.5, 7.5);
        tick.lineTo(6.2, 10.5);
        tick.lineTo(11.5, 4.0);
        // Without this the face gradient would also fill the area enclosed by the open tick.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(look.mark, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
    // Painting has to be finished before the image is written, while the painter object itself
    // lives until the return.
    p.end();
    return img.save(path, "PNG");
}

bool drawArrow(const QString& path, const QColor& colour) {
    QImage img(9, 6, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The tip sits at half the 9-pixel width, with half a pixel left free above and below.
    const QPointF tri[3] = {QPointF(0, 0.5), QPointF(9, 0.5), QPointF(4.5, 5.5)};
    p.drawPolygon(tri, 3);
    p.end();
    return img.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_style_images <output folder>\n");
        return 2;
    }
    // The folder must already exist, since saving an image creates no directories.
    const QString folder = QString::fromLocal8Bit(argv[1]) + "/";
    // Only the pressed face runs from dark to light (0x90 to 0xb8 in red), which makes it look
    // sunken.
    const Look looks[] = {
        {"", QColor(0xd8, 0xd8, 0xd8), QColor(0xa8, 0xa8, 0xa8), QColor(0x1f, 0x1f, 0x1f),
         QColor(0x20, 0x20, 0x28)},
        {"_hover", QColor(0xf0, 0xf0, 0xf8), QColor(0xc0, 0xc0, 0xcc), QColor(0xbf, 0xbf, 0xcf),
         QColor(0x10, 0x10, 0x18)},
        {"_pressed", QColor(0x90, 0x90, 0x9c), QColor(0xb8, 0xb8, 0xc4), QColor(0x1f, 0x1f, 0x1f),
         QColor(0x10, 0x10, 0x18)},
        {"_disabled", QColor(0x70, 0x70, 0x70), QColor(0x60, 0x60, 0x60), QColor(0x3f, 0x3f, 0x3f),
         QColor(0x48, 0x48, 0x48)},
    };
    bool ok = true;
    for (const Look& look : looks) {
        // The drawing call stands before "&& ok", so one failed file doesn't stop the remaining
        // ones from being drawn.
        ok = drawCheckBox(folder + "checkbox_checked" + look.suffix + ".png", look, true) && ok;
        ok = drawCheckBox(folder + "checkbox_unchecked" + look.suffix + ".png", look, false) && ok;
    }
    ok = drawArrow(folder + "combobox_downarrow.png", QColor(0xe1, 0xe1, 0xe1)) && ok;
    ok = drawArrow(folder + "combobox_downarrow_on.png", QColor(0xff, 0xff, 0xff)) && ok;
    if (!ok)
        std::fprintf(stderr, "make_style_images: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
