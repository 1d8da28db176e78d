// The subtitle text mask the image writer burns into saved pictures: only black and white pixels, where the
// text rectangle puts them, scaled by the size choice, and the same from a worker thread.
#include "tools_support.h"

#include "gui/tools/crop_window.h"
#include "support/grab_dir.h"

#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace oktest {
namespace {

QImage mask(const CropData& data, int w = 3000, int h = 2000, bool withBand = false) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    if (withBand)
        CCropWindow::drawSubtitle(&p, 0, 0, w, h, data, true);
    else
        CCropWindow::paintSubtitle(&p, data);
    return image;
}

// Bounding box of the non-black pixels; counts pixels that are neither black nor white.
QRect textBox(const QImage& image, int* others = nullptr) {
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x] & 0xFFFFFF;
            if (c == 0)
                continue;
            if (c != 0xFFFFFF)
                ++n;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (others)
        *others = n;
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

CropData subtitle(int size, bool bottom = true, bool band = false) {
    CropData d;
    d.strText = "Herbst am See";
    d.iFontSize = size;
    d.bTextBottom = bottom;
    d.bBackground = band;
    return d;
}

TEST(Subtitle, MaskIsBlackAndWhiteCentredAboveTheBottomMarginWithoutABand) {
    int others = -1;
    const QRect box = textBox(mask(subtitle(1, true, true)), &others);
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(others, 0);
    EXPECT_LE(box.bottom(), 2000 - 100 - 1);
    EXPECT_GT(box.bottom(), 2000 - 100 - 67); // bottom-aligned: within a line of the margin
    EXPECT_NEAR(box.left(), 3000 - 1 - box.right(), 6); // centred
    // At the top the text starts below the top margin.
    const QRect top = textBox(mask(subtitle(1, false)));
    EXPECT_GE(top.top(), 100);
    EXPECT_LT(top.top(), 100 + 67);
}

TEST(Subtitle, SizesScaleThePointSize) {
    const int normal = textBox(mask(subtitle(1))).width();
    struct Case {
        int size;
        double ratio;
    };
    for (const Case& c : {Case{0, 30.0 / 40.0}, Case{2, 30.0 / 20.0}}) {
        const int width = textBox(mask(subtitle(c.size))).width();
        EXPECT_NEAR(double(width) / double(normal), c.ratio, 0.08) << c.size;
    }
    // An unknown size or an empty device draws nothing.
    EXPECT_TRUE(textBox(mask(subtitle(3))).isNull());
    QImage empty(0, 10, QImage::Format_RGB32);
    QPainter p(&empty);
    CCropWindow::paintSubtitle(&p, subtitle(1));
}

TEST(Subtitle, AWorkerThreadDrawsTheSamePixelsAndThePreviewShowsTheBand) {
    const CropData d = subtitle(1, true, true);
    const QImage here = mask(d, 1200, 800);
    const QImage there = QtConcurrent::run([d] { return mask(d, 1200, 800); }).result();
    EXPECT_EQ(here, there);
    // The preview's band: grey pixels around the text.
    int others = 0;
    textBox(mask(d, 1200, 800, true), &others);
    EXPECT_GT(others, 0);
    oktest::keepGrab(mask(d, 1200, 800, true), "t1-subtitle-band.png");
}

} // namespace
} // namespace oktest
