// The compare dock driven through its window: the pair it shows either side of the split line, swapping,
// dragging the line and the luminance markers, the zone highlights, the reset and its docked size.
#include "tools_support.h"

#include "engine/mp_settings.h"
#include "gui/tools/compare_dock.h"

#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace oktest {
namespace {

// Each pixel takes three 16-bit values, all set to v, so the picture is a neutral grey. The sizes
// are widened before multiplying so that the product is not computed in int.
std::vector<quint16> flat(int w, int h, quint16 v) { return std::vector<quint16>(size_t(w) * size_t(h) * 3, v); }

// Feeds the dock from three vectors that a test can replace between updates. Each vector's size is
// kept in a separate field, found by comparing the vector's address, so set() must be given one of
// this object's own members: an unrelated vector would overwrite exposureSize.
class SourceDouble : public ICompareSource {
public:
    bool isExposureDockVisible() const override { return exposureDock; }
    const quint16* exposureBuffer(int& w, int& h) const override { return give(exposure, w, h); }
    const quint16* seriesBuffer(int& w, int& h) const override { return give(series, w, h); }
    const quint16* displayBuffer(int& w, int& h) const override { return give(display, w, h); }
    // Replacing a vector invalidates the pointers handed out before, and nothing here notifies the
    // dock. The tests therefore call updateIfVisible() after each change they want drawn.
    void set(std::vector<quint16>& target, int w, int h, quint16 v) {
        target = flat(w, h, v);
        (&target == &series ? seriesSize : &target == &display ? displaySize : exposureSize) = QSize(w, h);
    }
    bool exposureDock = false;
    std::vector<quint16> exposure, series, display;
    QSize exposureSize, seriesSize, displaySize;

private:
    // Takes v by reference because its address selects the size; a copy would always match
    // exposureSize. A buffer never set gives null, with w and h at -1 from the default QSize.
    const quint16* give(const std::vector<quint16>& v, int& w, int& h) const {
        const QSize s = &v == &series ? seriesSize : &v == &display ? displaySize : exposureSize;
        w = s.width();
        h = s.height();
        return v.empty() ? nullptr : v.data();
    }
};

class CompareDockTest : public WidgetKitTest {
protected:
    // Hides the base class's static function, so that one has to be called explicitly. Standard
    // output is captured around MP_UI_Init to keep anything it prints out of the test's output;
    // its second argument is the task count that the last test varies.
    static void SetUpTestSuite() {
        WidgetKitTest::SetUpTestSuite();
        testing::internal::CaptureStdout();
        MP_UI_Init("", 4);
        testing::internal::GetCapturedStdout();
    }
    void SetUp() override {
        WidgetKitTest::SetUp();
        // Before (the series result) black, after (the displayed result) white.
        source.set(source.series, 400, 300, 0);
        source.set(source.display, 400, 300, 65535);
        host = std::make_unique<QMainWindow>();
        // The main window is the dock's parent and deletes it, which is why the fixture holds only
        // a plain pointer.
        dock = new CCompareDockWidget("Compare Window", host.get());
        dock->setSource(&source);
        host->addDockWidget(Qt::LeftDockWidgetArea, dock);
        host->resize(800, 600);
        host->show();
        // The first update has to wait for exposure, since updateIfVisible() does its work only
        // for a visible dock.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        dock->updateIfVisible();
    }
    void TearDown() override {
        // Destroys the dock along with its window while the source it reads from still exists, and
        // before the base fixture is torn down.
        host.reset();
        WidgetKitTest::TearDown();
    }
    CCompareLabel* view() { return dock->compareLabel(); }
    CLuminanceLabel* scale() { return dock->luminanceLabel(); }
    QImage shown() { return view()->pixmap().toImage(); }
    // Built from two corners, a QRect includes both, so its width is x1 - x0 + 1. The tests use
    // these coordinates directly as pixel positions in shown().
    QRect imageRect() {
        const CRangedIntRect& r = view()->line().imageRect();
        return QRect(QPoint(r.x0(), r.y0()), QPoint(r.x1(), r.y1()));
    }
    // The order matters to callers: the tests use the first four entries as the orientation
    // buttons, and entry 0 is the one left checked by a reset.
    std::vector<QPushButton*> buttons() {
        std::vector<QPushButton*> v;
        for (QPushButton* b : dock->findChildren<QPushButton*>())
            v.push_back(b);
        return v;
    }
    // Icon names change with the dock's state, so a button is looked up anew for each use. A name
    // that no button currently shows gives null.
    QPushButton* byIcon(const QString& name) {
        for (QPushButton* b : buttons())
            if (b->icon().name() == name)
                return b;
        return nullptr;
    }

    SourceDouble source;
    std::unique_ptr<QMainWindow> host;
    CCompareDockWidget* dock = nullptr;
};

TEST_F(CompareDockTest, BeforeAndAfterSitEitherSideAndSwap) {
    EXPECT_EQ(dock->size(), QSize(282, 282)) << "docked";
    const QRect r = imageRect();
    ASSERT_FALSE(r.isEmpty());
    const int y = r.center().y();
    EXPECT_EQ(qGray(shown().pixel(r.left() + 5, y)), 0);
    EXPECT_EQ(qGray(shown().pixel(r.right() - 5, y)), 255);
    ASSERT_NE(byIcon("CompareVertikal"), nullptr);

    // The click exchanges the two sides and also renames the icons of all four orientation
    // buttons, not just that of the active one.
    input::click(byIcon("CompareBufferFlip"));
    EXPECT_TRUE(dock->isSwapped());
    EXPECT_EQ(qGray(shown().pixel(r.left() + 5, y)), 255);
    EXPECT_EQ(qGray(shown().pixel(r.right() - 5, y)), 0);
    for (const char* name : {"CompareVertikalFlipped", "CompareHorizontalFlipped", "CompareDiagonal1Flipped",
                             "CompareDiagonal2Flipped"})
        EXPECT_NE(byIcon(name), nullptr) << name;

    // Buffers of different sizes leave the last picture.
    const qint64 key = view()->pixmap().cacheKey();
    // The series stays 400 x 300 while the display becomes 200 x 300. A pixmap's cache key changes
    // when it is replaced or painted on, so an equal key proves that the old picture was left
    // alone.
    source.set(source.display, 200, 300, 30000);
    dock->updateIfVisible();
    EXPECT_EQ(view()->pixmap().cacheKey(), key);

    // Removing a dock widget from its main window also hides it, hence the explicit show() before
    // the floating size is checked.
    host->removeDockWidget(dock);
    dock->setFloating(true);
    dock->show();
    dock->updateFloatingSize(true);
    EXPECT_GE(dock->width(), 282);
    EXPECT_GE(dock->height(), 282);
}

TEST_F(CompareDockTest, PressBesideTheLineMovesItThereAndDragsIt) {
    const QRect r = imageRect();
    // A quarter of the way across is well away from the line, which starts at the middle, so the
    // press has to bring the line to the pointer before the drag can begin.
    const QPoint target(r.left() + r.width() / 4, r.center().y());
    input::move(view(), target);
    input::press(view(), target);
    EXPECT_TRUE(view()->line().drag);
    EXPECT_NEAR(view()->line().midpoint().x(), target.x(), 1);
    input::move(view(), target + QPoint(30, 0));
    input::release(view(), target + QPoint(30, 0));
    EXPECT_FALSE(view()->line().drag);
    EXPECT_NEAR(view()->line().line().x1(), target.x() + 30, 1);
    // The line is upright here, so one end's x gives the split. Sampling 3 px to either side keeps
    // clear of the line itself.
    const int split = view()->line().line().x1();
    EXPECT_EQ(qGray(shown().pixel(split - 3, r.center().y())), 0);
    EXPECT_EQ(qGray(shown().pixel(split + 3, r.center().y())), 255);
}

TEST_F(CompareDockTest, TinyPicturesEmptyTheLineAndShortTravelKeepsItCentred) {
    // 1000 x 6 px letterboxed into the view leaves under 10 px of height.
    source.set(source.series, 1000, 6, 0);
    source.set(source.display, 1000, 6, 65535);
    dock->updateIfVisible();
    EXPECT_TRUE(view()->line().isEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(buttons()[size_t(i)]->isEnabled());
    EXPECT_FALSE(byIcon("CompareBufferFlip")->isEnabled());
    // With an empty line a click must change nothing, so the split is compared exactly rather than
    // within a tolerance.
    const float before = view()->line().split.value();
    input::click(view(), QPointF(20, view()->height() / 2));
    EXPECT_EQ(view()->line().split.value(), before);

    // Image rectangles whose travel is at most twice the margin: the line stays at the centre.
    struct Case {
        // Orientations 1 and 2 are limited by width and height, 20 px here; the diagonals 3 and 4
        // are allowed 40. Corner to corner, a 28 x 28 square measures about 39.6, just within
        // that.
        int orientation, w, h;
    } cases[] = {{1, 20, 100}, {2, 100, 20}, {3, 28, 28}, {4, 20, 200}};
    for (const Case& c : cases) {
        CCompareSplitLine line;
        CRangedIntRect rect;
        rect.setRanges(0, 500, 0, 500);
        rect.setValues(0, 0, c.w + 1, c.h + 1);
        line.setImageRect(rect);
        line.orientation = c.orientation;
        // Confirms that the case really is one of short travel; otherwise the comparison below
        // would test something else.
        ASSERT_LE(line.travelLength(), c.orientation <= 2 ? 20.0 : 40.0);
        // The two ends of the split's range would push the line furthest from the centre, so they
        // are the values to try.
        for (float s : {0.0f, 1.0f}) {
            line.split.setValue(s);
            EXPECT_EQ(line.line(), line.centreLine()) << c.orientation << " " << s;
        }
    }
}

TEST_F(CompareDockTest, MarkersKeepTheirGapAndZonesHighlightOnlyTheirLuminances) {
    input::click(byIcon("CompareLuminanceSelectOnOff"));
    ASSERT_TRUE(scale()->isEnabled());
    const int y = scale()->height() / 2;
    auto drag = [&](int from, int to) {
        input::move(scale(), QPointF(from, y));
        input::press(scale(), QPointF(from, y));
        input::move(scale(), QPointF(to, y));
        input::release(scale(), QPointF(to, y));
    };
    // The lower marker is aimed at 0.97 while the upper one stands at 1.0. The gap of 0.05 stops
    // it at 0.95, and the upper marker does not give way.
    drag(scale()->positionOf(0.0f), scale()->positionOf(0.97f));
    EXPECT_FLOAT_EQ(scale()->threshold(0).value(), 0.95f);
    EXPECT_FLOAT_EQ(scale()->threshold(1).value(), 1.0f);
    // In this direction the upper marker does push: brought down to about 0.3, it takes the lower
    // one from 0.95 to about 0.25.
    drag(scale()->positionOf(1.0f), scale()->positionOf(0.3f));
    EXPECT_NEAR(scale()->threshold(1).value(), 0.3f, 0.01f);
    EXPECT_NEAR(scale()->threshold(0).value(), scale()->threshold(1).value() - 0.05f, 1e-6f);

    // Mid grey before and after; thresholds 0.3 and 0.7.
    scale()->marker(0).value.setValue(0.3f);
    scale()->marker(1).value.setValue(0.7f);
    const QRect r = imageRect();
    // Both buffers get the same grey, so the side of the split line does not matter. A plain pixel
    // shows the high byte of the value, for example 32767 >> 8 = 127; any other value in the 4 x 4
    // block means a highlight was drawn. A block is read because a pattern can leave single pixels
    // untouched.
    auto hatched = [&](quint16 grey) {
        source.set(source.series, 400, 300, grey);
        source.set(source.display, 400, 300, grey);
        dock->updateIfVisible();
        const QImage image = shown();
        for (int dx = 0; dx < 4; ++dx)
            for (int dy = 0; dy < 4; ++dy)
                if (qGray(image.pixel(r.center().x() + dx, r.center().y() + dy)) != grey >> 8)
                    return true;
        return false;
    };
    struct Case {
        int mode;
        quint16 grey;
        // Mode 1 marks the luminances up to the lower marker, 2 those between the markers and 3
        // those above the upper one. The first grey sits right at the edge: 0.3 * 65535 is cut to
        // 19660, a luminance of about 0.29999, just under the marker.
        bool want;
    } cases[] = {{1, quint16(0.3 * 65535), true}, {1, quint16(0.5 * 65535), false},
                 {2, quint16(0.5 * 65535), true}, {2, quint16(0.9 * 65535), false},
                 {3, quint16(0.9 * 65535), true}, {3, quint16(0.5 * 65535), false}};
    for (const Case& c : cases) {
        // The zone button's icon names the current mode and a click moves on to another, so the
        // button is found again by its new name on each pass.
        while (dock->zoneMode() != c.mode)
            input::click(byIcon(dock->zoneMode() == 1   ? "CompareLuminanceSelect1"
                                : dock->zoneMode() == 2 ? "CompareLuminanceSelect2"
                                                        : "CompareLuminanceSelect3"));
        EXPECT_EQ(hatched(c.grey), c.want) << "mode " << c.mode << " grey " << c.grey;
    }
}

TEST_F(CompareDockTest, ResetRestoresTheDefaultsAndCloseIsAnnounced) {
    input::click(byIcon("CompareLuminanceSelectOnOff"));
    input::click(byIcon("CompareBufferFlip"));
    // Selects another orientation, so that the reset has this to undo as well as the zones, the
    // swap, a marker and the split.
    input::click(buttons()[2]);
    scale()->marker(0).value.setValue(0.4f);
    view()->line().split.setValue(0.8f);
    dock->reset();
    dock->updateIfVisible();
    EXPECT_EQ(view()->line().orientation, 1);
    EXPECT_FLOAT_EQ(view()->line().split.value(), 0.5f);
    EXPECT_FLOAT_EQ(scale()->threshold(0).value(), 0.0f);
    EXPECT_FLOAT_EQ(scale()->threshold(1).value(), 1.0f);
    EXPECT_EQ(dock->zoneMode(), 0);
    EXPECT_FALSE(dock->isSwapped());
    for (QPushButton* b : buttons())
        if (b->isCheckable()) {
            // Covers the other checkable buttons as well as the orientations: after a reset only
            // the first may be checked.
            EXPECT_EQ(b->isChecked(), b == buttons()[0]) << b->icon().name().toStdString();
        }

    bool visibleAtSignal = false;
    // The slot runs during the emission, so it records whether the dock was still visible at that
    // moment; checking after close() would come too late.
    QObject::connect(dock, &CCompareDockWidget::SigClosed, dock, [&] { visibleAtSignal = dock->isVisible(); });
    QSignalSpy closed(dock, &CCompareDockWidget::SigClosed);
    dock->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(visibleAtSignal);
    EXPECT_FALSE(dock->updateIfVisible());
}

TEST_F(CompareDockTest, ViewIsTheSameForEveryTaskCount) {
    // Turns the luminance selection on, so the comparison covers the view with that feature
    // active.
    input::click(byIcon("CompareLuminanceSelectOnOff"));
    std::vector<QImage> images;
    for (int tasks : {1, 2, 16}) {
        testing::internal::CaptureStdout();
        // Initialises again with a new task count before the same picture is redrawn. The images
        // must match pixel for pixel, so dividing the work differently may not show anywhere.
        MP_UI_Init("", tasks);
        testing::internal::GetCapturedStdout();
        source.set(source.display, 400, 300, 30000);
        dock->updateIfVisible();
        images.push_back(shown());
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0], images[2]);
}

} // namespace
} // namespace oktest
