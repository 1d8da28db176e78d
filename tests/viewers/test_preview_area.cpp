// The preview's picture area: panning, the painted overlays and the loupe, driven through the window and
// rendered into images.
#include "gui/viewers/hdr_image_preview.h"
#include "gui/viewers/preview_area.h"
#include "gui/widgets/hdrslider.h"
#include "viewers_support.h"

#include "engine/mp_settings.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using namespace oktest;

class PreviewArea : public ViewerTest {
protected:
    void build(QSize area = QSize(1000, 800)) {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        toolBar_ = new QToolBar(window_.get());
        layout->addWidget(toolBar_);
        preview_ = new HDRImagePreview(window_.get(), toolBar_);
        layout->addWidget(preview_);
        preview_->scrollArea()->setFixedSize(area);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        MP_UI_SetPlayback(0);
        window_.reset();
        ViewerTest::TearDown();
    }
    _QPreviewLabel* label() { return preview_->label(); }
    _QScrollArea* area() { return preview_->scrollArea(); }
    QScrollBar* hbar() { return area()->horizontalScrollBar(); }
    // A label point inside the visible part of the picture.
    QPointF visible(QPoint viewportPoint) {
        return QPointF(label()->mapFrom(area()->viewport(), viewportPoint)) + QPointF(0.5, 0.5);
    }

    std::unique_ptr<QWidget> window_;
    QToolBar* toolBar_ = nullptr;
    HDRImagePreview* preview_ = nullptr;
};

TEST_F(PreviewArea, GreyStartViewWeighsTheChannels) {
    build();
    QImage picture(30, 10, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 10; ++y)
            picture.setPixel(x, y, colours[x / 10]);
    preview_->setPixmap(QPixmap::fromImage(picture));
    struct Case {
        bool grey;
        int red, green, blue; // what the three blocks show, as grey or in red, green, blue
    };
    for (const Case c : {Case{true, 87, 127, 39}, Case{false, 255, 255, 255}}) {
        SCOPED_TRACE(c.grey);
        main_.greyFlag = c.grey;
        const QImage shown = rendered(label());
        ASSERT_EQ(shown.size(), QSize(30, 10));
        if (c.grey) {
            EXPECT_EQ(shown.pixel(5, 5), qRgb(87, 87, 87));
            EXPECT_EQ(shown.pixel(15, 5), qRgb(127, 127, 127));
            EXPECT_EQ(shown.pixel(25, 5), qRgb(39, 39, 39));
        } else {
            EXPECT_EQ(shown.pixel(5, 5), colours[0]);
            EXPECT_EQ(shown.pixel(15, 5), colours[1]);
            EXPECT_EQ(shown.pixel(25, 5), colours[2]);
        }
    }
    // The grey copy follows a new picture of the same size.
    main_.greyFlag = true;
    preview_->setPixmap(solidPixmap(30, 10, QColor(255, 255, 255)));
    EXPECT_EQ(rendered(label()).pixel(5, 5), qRgb(255, 255, 255));
    // Without a pixmap nothing is drawn.
    preview_->clear();
    EXPECT_EQ(boxOf(rendered(label()), qRgb(255, 255, 255)), QRect());
}

TEST_F(PreviewArea, NavigatorOnlyWhilePanningAPictureLargerThanTheArea) {
    build();
    const QRgb frame = qRgb(0x1F, 0x1F, 0x1F);
    preview_->setPixmap(solidPixmap(4000, 1000, QColor(100, 100, 100)));
    ASSERT_EQ(label()->size(), QSize(4000, 1000));
    EXPECT_EQ(boxOf(rendered(label()), frame), QRect());

    const QPointF at = visible(QPoint(500, 400));
    input::press(label(), at);
    ASSERT_TRUE(area()->isPressed());
    const QImage pressed = rendered(label());
    const QRect box = boxOf(pressed, frame);
    // 350 x 280 fitted to 4:1 is 350 x 87; the frame lies just around it.
    EXPECT_EQ(box.size(), QSize(352, 89));
    // 20 pixels from the left and bottom of the visible part.
    const QPoint P = box.topLeft() + QPoint(1, 1);
    EXPECT_EQ(P, label()->mapFrom(area()->viewport(), QPoint(20, 800 - 87 - 20)));
    // The navigator is the picture darkened, with the visible part bright and framed.
    EXPECT_EQ(qRed(pressed.pixel(P + QPoint(2, 2))), 50);
    EXPECT_FALSE(boxOf(pressed, qRgb(224, 224, 255)).isEmpty());
    input::release(label(), at);
    EXPECT_FALSE(area()->isPressed());
    EXPECT_EQ(boxOf(rendered(label()), frame), QRect());

    // A picture that fits shows no navigator, even while pressed.
    preview_->setPixmap(solidPixmap(900, 700, QColor(100, 100, 100)));
    input::press(label(), QPointF(450, 350));
    EXPECT_TRUE(area()->isPressed());
    EXPECT_EQ(boxOf(rendered(label()), frame), QRect());
    input::release(label(), QPointF(450, 350));
}

TEST_F(PreviewArea, DraggingPansUnlessThePickerRuns) {
    build();
    preview_->setPixmap(solidPixmap(4000, 1000, QColor(100, 100, 100)));
    struct Case {
        const char* name;
        int start, dx;
        bool picker;
        int expected;
    };
    const Case cases[] = {
        {"right 50", 500, 50, false, 450},
        {"left 30", 500, -30, false, 530},
        {"clamped at 0", 20, 50, false, 0},
        {"picker running", 500, 50, true, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hbar()->setValue(c.start);
        if (c.picker)
            QApplication::setOverrideCursor(Qt::CrossCursor);
        const QPointF from = visible(QPoint(400, 400));
        input::press(label(), from);
        EXPECT_EQ(area()->cursor().pixmap().toImage(), ApplicationCursors::ClosedHand().pixmap().toImage());
        input::move(label(), from + QPointF(c.dx, 0));
        EXPECT_EQ(hbar()->value(), c.expected);
        input::release(label(), from + QPointF(c.dx, 0));
        EXPECT_FALSE(area()->isPressed());
        EXPECT_EQ(area()->cursor().pixmap().toImage(), ApplicationCursors::OpenHand().pixmap().toImage());
        if (c.picker)
            QApplication::restoreOverrideCursor();
    }
}

TEST_F(PreviewArea, LoupeShowsTheBlockAroundThePixelClampedInside) {
    build();
    QImage picture(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgb(x * 6, y * 8, 77));
    preview_->setPixmap(QPixmap::fromImage(picture));
    preview_->zoomSlider()->setValueSilently(200);
    preview_->resizeLabel(false);
    QLabel* loupe = label()->loupe();

    // Without the picker the loupe stays hidden.
    input::move(label(), QPointF(41, 21));
    EXPECT_FALSE(loupe->isVisible());

    QApplication::setOverrideCursor(Qt::CrossCursor);
    struct Case {
        QPointF labelPos; // at 200 %: pixmap pixel = label position / 2
        QPoint centre;    // pixmap pixel in the loupe's centre cell
    };
    const Case cases[] = {
        {QPointF(41, 21), QPoint(20, 10)},
        {QPointF(1, 1), QPoint(3, 3)},
        {QPointF(79, 59), QPoint(36, 26)},
    };
    input::move(window_.get(), QPointF(1, 1)); // out, so the next move enters the label
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre.x());
        input::move(label(), c.labelPos);
        EXPECT_TRUE(loupe->isVisible());
        EXPECT_EQ(loupe->size(), QSize(105, 105));
        const QPoint global = label()->mapToGlobal(c.labelPos).toPoint();
        EXPECT_EQ(loupe->pos(), global + QPoint(10, 10));
        const QImage shown = loupe->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(105, 105));
        // Cells of 15 pixels: the centre cell's inside, its white border, and the cell left of it.
        EXPECT_EQ(shown.pixel(52, 52), picture.pixel(c.centre));
        EXPECT_EQ(shown.pixel(45, 52), qRgb(255, 255, 255));
        EXPECT_EQ(shown.pixel(37, 52), picture.pixel(c.centre - QPoint(1, 0)));
    }
    // Leaving hides it.
    input::move(window_.get(), QPointF(1, 1));
    EXPECT_FALSE(loupe->isVisible());
}

TEST_F(PreviewArea, WheelReportsThePixmapPixelAndNeverScrolls) {
    build();
    preview_->setPixmap(solidPixmap(4000, 1000, Qt::gray));
    preview_->zoomSlider()->setValueSilently(200);
    preview_->resizeLabel(false);
    hbar()->setValue(1000);
    QSignalSpy wheel(label(), &_QPreviewLabel::wheelZoom);
    const QPoint labelPoint = label()->mapFrom(area()->viewport(), QPoint(300, 300));
    input::wheel(label(), labelPoint, QPoint(0, -120));
    ASSERT_EQ(wheel.count(), 1);
    const QPoint reported = wheel.at(0).at(1).toPoint();
    EXPECT_EQ(reported, QPoint(labelPoint.x() / 2, labelPoint.y() / 2));
    // The wheel zoomed one step down instead of scrolling.
    EXPECT_EQ(preview_->zoom(), 181);
}

TEST_F(PreviewArea, PlaybackOverlayMovesTheStripAndDrawsCaptions) {
    build();
    preview_->setPixmap(solidPixmap(600, 400, QColor(40, 40, 40)));
    preview_->setPlaybackText("Kontrast 50");
    const QImage strip = label()->filmStrip();
    ASSERT_FALSE(strip.isNull());

    MP_UI_SetPlayback(1);
    const QImage first = rendered(label());
    EXPECT_EQ(label()->frameCounter(), 1);
    const QImage second = rendered(label());
    EXPECT_EQ(label()->frameCounter(), 2);
    // Along both edges the strip moves one pixel to the left a frame.
    for (int x = 0; x < 100; ++x) {
        ASSERT_EQ(second.pixel(x, 2), first.pixel(x + 1, 2)) << x;
        ASSERT_EQ(second.pixel(x, 400 - 3), first.pixel(x + 1, 400 - 3)) << x;
    }
    EXPECT_EQ(first.pixel(0, 2), strip.pixel(0, 2));
    // Caption (white) and hint (light yellow) pixels between the strips.
    const QImage middle = first.copy(0, strip.height(), 600, 400 - 2 * strip.height());
    EXPECT_FALSE(boxOf(middle, qRgb(255, 255, 255)).isEmpty());
    EXPECT_FALSE(boxOf(middle, qRgb(255, 255, 192)).isEmpty());

    // After playback the next repaint has no strip and the counter restarts.
    MP_UI_SetPlayback(0);
    const QImage after = rendered(label());
    EXPECT_EQ(label()->frameCounter(), 0);
    EXPECT_EQ(after.pixel(0, 2), qRgb(40, 40, 40));
    MP_UI_SetPlayback(1);
    EXPECT_EQ(rendered(label()).pixel(0, 2), first.pixel(0, 2));

    // A strip without width is skipped; the captions are still drawn and the paint returns.
    label()->setFilmStrip(QImage());
    const QImage noStrip = rendered(label());
    EXPECT_EQ(noStrip.pixel(0, 2), qRgb(40, 40, 40));
    EXPECT_FALSE(boxOf(noStrip, qRgb(255, 255, 255)).isEmpty());
    EXPECT_EQ(label()->frameCounter(), 2);
}

} // namespace
