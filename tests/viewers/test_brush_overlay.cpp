// The mask brush's overlay on the preview's picture: the cursor disc at the stroke points that lie 3 pixels
// or more from the last drawn one, copies across the seam of a panorama source, the mouse position when no
// point is recorded, and nothing without a cursor image or with the overlay off.
#include "engine/fusion/mp_brush.h"
#include "engine/mp_settings.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/viewers/preview_area.h"
#include "viewers_support.h"

#include <QToolBar>
#include <QVBoxLayout>

namespace {

using namespace oktest;

// Draws brush strokes on a black 100 x 60 picture and compares the rendered label, whole or by
// single pixels, with expected pictures. SetUp builds the window and keeps plain_, the rendering
// without any overlay; withPoints then sets the overlay and renders the label again. Two
// engine-wide switches, the panorama source and the memory failure, outlive the window, so
// TearDown puts both back for the tests that follow, even when an assertion ended a test early.
class BrushOverlay : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        toolBar_ = new QToolBar(window_.get());
        layout->addWidget(toolBar_);
        preview_ = new HDRImagePreview(window_.get(), toolBar_);
        layout->addWidget(preview_);
        preview_->scrollArea()->setFixedSize(QSize(400, 300));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        QImage black(100, 60, QImage::Format_ARGB32);
        black.fill(qRgb(0, 0, 0));
        preview_->setPixmap(QPixmap::fromImage(black));
        plain_ = rendered(label());
        // One rendered pixel for each picture pixel: the tests read pixel(x, y) at the coordinates
        // they pass as stroke points.
        ASSERT_EQ(plain_.size(), QSize(100, 60));
    }
    void TearDown() override {
        MP_RepairTestFailMemory(false);
        MP_UI_SetPanoramaSource(0);
        // The window owns the tool bar and the preview as Qt children, so toolBar_ and preview_
        // dangle from here on.
        window_.reset();
        ViewerTest::TearDown();
    }
    _QPreviewLabel* label() { return preview_->label(); }
    QImage withPoints(const QVector<QPointF>& points, bool shown = true) {
        label()->setBrushOverlay(shown, QColor(200, 100, 50), 8.0, points);
        return rendered(label());
    }

    std::unique_ptr<QWidget> window_;
    QToolBar* toolBar_ = nullptr;
    HDRImagePreview* preview_ = nullptr;
    QImage plain_;
};

TEST_F(BrushOverlay, DrawsAtPointsThreePixelsApart) {
    const QImage first = withPoints({{10, 10}});
    EXPECT_NE(first, plain_);
    EXPECT_NE(first.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(first.pixel(30, 10), qRgb(0, 0, 0));
    const QImage firstAndThird = withPoints({{10, 10}, {14, 10}});
    EXPECT_NE(firstAndThird, first);
    // (11, 11) is 1.4 pixels from (10, 10) and is skipped. The last row tells the last drawn point
    // from the last listed one: (12, 12) is skipped at 2.8 pixels, and (14, 10) is also only 2.8
    // from it, but 4 from the drawn (10, 10), so it must appear.
    const struct {
        QVector<QPointF> points;
        const QImage* expected;
    } cases[] = {
        {{{10, 10}, {11, 11}}, &first},
        {{{10, 10}, {11, 11}, {14, 10}}, &firstAndThird},
        {{{10, 10}, {12, 12}, {14, 10}}, &firstAndThird},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withPoints(c.points), *c.expected) << c.points.size();
    // Saves a picture for viewing when the variable names a folder; no expectation depends on it.
    if (!qEnvironmentVariableIsEmpty("OK_GRAB_DIR")) {
        QImage grey(100, 60, QImage::Format_ARGB32);
        grey.fill(qRgb(90, 90, 90));
        preview_->setPixmap(QPixmap::fromImage(grey));
        label()->setBrushOverlay(true, QColor(255, 40, 40), 30.0, {{20, 30}, {40, 25}, {60, 30}, {80, 35}});
        rendered(label()).scaled(400, 240).save(qEnvironmentVariable("OK_GRAB_DIR") + "/brush_overlay.png");
    }
}

TEST_F(BrushOverlay, PanoramaSourceAddsCopiesAcrossTheSeam) {
    for (int panorama : {0, 1}) {
        MP_UI_SetPanoramaSource(panorama);
        // The disc sits 2 pixels from the right edge. Its copy one picture width to the left is
        // centred at 98 - 100 = -2, so its rim reaches pixel 1.
        const QImage shown = withPoints({{98, 30}});
        EXPECT_NE(shown.pixel(97, 30), qRgb(0, 0, 0));
        EXPECT_EQ(shown.pixel(1, 30) != qRgb(0, 0, 0), panorama == 1) << panorama;
    }
}

TEST_F(BrushOverlay, WithoutPointsTheMouseCarriesTheCursor) {
    // The move comes before the overlay is set, so the label already knows a mouse position when
    // it paints without points.
    input::mouse(label(), QEvent::MouseMove, QPointF(50.5, 30.5), Qt::NoButton);
    const QImage atMouse = withPoints({});
    const QImage once = withPoints({{50, 30}});
    EXPECT_EQ(atMouse.pixel(10, 10), qRgb(0, 0, 0));
    // Three layers of the faint disc are brighter than one.
    EXPECT_GT(qRed(atMouse.pixel(50, 30)), qRed(once.pixel(50, 30)));
}

TEST_F(BrushOverlay, NothingWhenOffOrWithoutACursorImage) {
    EXPECT_EQ(withPoints({{10, 10}}, false), plain_);
    // Switched on before the overlay is requested, so that the cursor image cannot be made; the
    // point is one that otherwise draws.
    MP_RepairTestFailMemory(true);
    label()->setBrushOverlay(true, QColor(1, 2, 3), 8.0, {{10, 10}});
    EXPECT_EQ(rendered(label()), plain_);
    EXPECT_EQ(MP_UI_BrushCursorImage(), nullptr);
}

} // namespace
