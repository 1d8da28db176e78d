// The crop window driven through its window: the modal run and its result, dragging the frame's edges and
// its inside, double clicks, the aspect fit, leaving the label during a drag, the subtitle controls and the
// preview's band, and a real photograph.
#include "tools_support.h"

#include "gui/tools/crop_window.h"
#include "gui/widgets/screen_seam.h"
#include "support/wm_session.h"
#include "support/grab_dir.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace oktest {
namespace {

struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}
Rect rectOf(const CRangedIntRect& r) { return {r.x0(), r.y0(), r.x1(), r.y1()}; }

// How long a window may take to come up before a test gives up on it: a watchdog only, generous for a window
// manager and an X server on a machine with every core busy.
constexpr int kShownWithin = 20000;

class CropWindowTest : public WidgetKitTest {
protected:
    void SetUp() override {
        WidgetKitTest::SetUp();
        ScreenSeam::overrideScreenSize(QSize(1920, 1080));
        SetToolImageSource(&picture);
        dialog = std::make_unique<CCropWindow>();
    }
    void TearDown() override {
        dialog.reset();
        SetToolImageSource(nullptr);
        ScreenSeam::overrideScreenSize(std::nullopt);
        WidgetKitTest::TearDown();
    }

    void open() {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        ASSERT_FALSE(frame().imageRect().isEmpty());
    }
    // Runs execCrop; `during` drives the shown dialog inside the modal run and must end it.
    CropResult run(const std::function<void()>& during) {
        QTimer::singleShot(0, dialog.get(), [this, during] {
            if (!QTest::qWaitForWindowExposed(dialog.get(), kShownWithin))
                ADD_FAILURE() << "the dialog was not shown";
            during();
        });
        return dialog->execCrop();
    }

    CCropLabel* label() { return dialog->label(); }
    CCropFrame& frame() { return label()->frame(); }
    Rect image() { return rectOf(frame().imageRect()); }
    Rect cropped() { return rectOf(frame().frameRect()); }
    // Hovers the point, then drags from it to `to` with the left button.
    void drag(QPoint from, QPoint to) {
        input::move(label(), from);
        input::press(label(), from);
        input::move(label(), (from + to) / 2);
        input::move(label(), to);
        input::release(label(), to);
    }
    QPoint handle(int i) { return frame().handle(i)->position; }
    // Clicks into the subtitle edit and types.
    void type(const QString& text) {
        input::click(dialog->subtitleEdit());
        input::keys(dialog->subtitleEdit(), text);
    }

    ResultPictureDouble picture{600, 400};
    std::unique_ptr<CCropWindow> dialog;
};

enum { TopLeft, TopRight, BottomRight, BottomLeft, Top, Bottom, Left, Right, Move };

TEST_F(CropWindowTest, WindowShowsTheViewTheSubtitleRowAndTheButtons) {
    open();
    EXPECT_EQ(label()->size(), QSize(1164, 660));
    EXPECT_EQ(dialog->windowTitle(), "Crop Window Title");
    EXPECT_TRUE(dialog->windowModality() == Qt::WindowModal);
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l != label())
            texts << l->text();
    EXPECT_EQ(texts, QStringList{"Texteingabe"});
    EXPECT_EQ(dialog->resetButton()->text(), "Reset");
    EXPECT_EQ(dialog->saveButton()->text(), "Speichern");
    EXPECT_EQ(dialog->cancelButton()->text(), "Abbrechen");
    EXPECT_LT(dialog->resetButton()->x(), dialog->saveButton()->x());
    EXPECT_LT(dialog->saveButton()->x(), dialog->cancelButton()->x());
    EXPECT_EQ(dialog->subtitleEdit()->width(), int((1164 - 430) * 0.8));
    EXPECT_EQ(dialog->subtitleEdit()->maxLength(), 1000);
    EXPECT_EQ(dialog->focusWidget(), dialog->saveButton());
    // Defaults: no band, bottom, normal size.
    EXPECT_FALSE(dialog->backgroundButton()->isChecked());
    EXPECT_TRUE(dialog->positionButton(0)->isChecked());
    EXPECT_TRUE(dialog->sizeButton(1)->isChecked());
    // A fresh picture: the frame covers the letterboxed image (inclusive edges), every handle is shown.
    const Rect v = rectOf(label()->viewRect());
    EXPECT_EQ(image(), (Rect{v.x0, v.y0, v.x1 - 1, v.y1 - 1}));
    EXPECT_EQ(cropped(), image());
    EXPECT_EQ(v.y0, 6);
    EXPECT_EQ(v.y1, 660 - 6);
    EXPECT_EQ((v.x0 + v.x1) / 2, 1164 / 2);
    for (int i = 0; i < CCropFrame::kHandles; ++i)
        EXPECT_TRUE(frame().handle(i)->visible) << i;
    EXPECT_EQ(handle(Right), QPoint(image().x1, (image().y0 + image().y1) / 2));
    oktest::keepGrab(dialog->grab(), "t1-crop-window.png");
}

TEST_F(CropWindowTest, AcceptingAtOnceGivesTheWholePictureAndCancelOrCloseGiveStatusOne) {
    CropResult r = run([this] { input::click(dialog->saveButton()); });
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.data.bValid);
    EXPECT_EQ(r.data.frame.x0, 0.0f);
    EXPECT_EQ(r.data.frame.y0, 0.0f);
    EXPECT_EQ(r.data.frame.x1, 1.0f);
    EXPECT_EQ(r.data.frame.y1, 1.0f);
    EXPECT_EQ(r.data.iFontSize, 1);
    EXPECT_TRUE(r.data.bTextBottom);

    // A crop and a subtitle do not survive a cancel or the close button: the result is the default.
    const std::function<void()> cancels[2] = {[this] { input::click(dialog->cancelButton()); },
                                              [this] { dialog->windowHandle()->close(); }};
    for (const auto& cancel : cancels) {
        r = run([this, cancel] {
            drag(handle(Left), handle(Left) + QPoint(100, 0));
            type("x");
            cancel();
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.data.bValid);
        EXPECT_TRUE(r.data.strText.isEmpty());
        EXPECT_EQ(r.data.frame.x0, 0.0f);
    }
}

TEST_F(CropWindowTest, EdgesStopFortyPixelsApartAndTheInsideMovesTheWholeFrame) {
    open();
    const Rect full = image();
    drag(handle(Left), QPoint(full.x1 + 50, handle(Left).y()));
    EXPECT_EQ(cropped(), (Rect{full.x1 - 40, full.y0, full.x1, full.y1}));
    EXPECT_TRUE(frame().handle(Left)->visible);
    EXPECT_TRUE(frame().handle(TopLeft)->visible);

    drag(handle(Bottom), handle(Bottom) - QPoint(0, 2000));
    EXPECT_EQ(cropped(), (Rect{full.x1 - 40, full.y0, full.x1, full.y0 + 40}));

    // A corner moves both of its edges.
    drag(handle(TopLeft), QPoint(full.x0 + 100, full.y0 - 30));
    EXPECT_EQ(cropped(), (Rect{full.x0 + 100, full.y0, full.x1, full.y0 + 40}));

    // Dragged by its inside past the left border, the frame stops there at its width.
    drag(handle(BottomRight), QPoint(full.x1 - 50, full.y0 + 200));
    const Rect before = cropped();
    const int w = before.x1 - before.x0, h = before.y1 - before.y0;
    const QPoint inside(before.x0 + 30, before.y0 + 30);
    ASSERT_TRUE(frame().contains(inside));
    drag(inside, inside - QPoint(5000, 0));
    EXPECT_EQ(cropped(), (Rect{full.x0, before.y0, full.x0 + w, before.y0 + h}));
    drag(QPoint(full.x0 + 30, before.y0 + 30), QPoint(full.x0 + 5000, before.y0 + 5000));
    EXPECT_EQ(cropped(), (Rect{full.x1 - w, full.y1 - h, full.x1, full.y1}));
}

TEST_F(CropWindowTest, DoubleClickRestoresOnlyACroppedFrame) {
    open();
    const Rect full = image();
    // On the uncropped frame nothing happens, not even the view rectangle changes.
    input::doubleClick(label(), QPoint(600, 300));
    EXPECT_EQ(cropped(), full);

    drag(handle(Right), handle(Right) - QPoint(300, 0));
    drag(handle(Top), handle(Top) + QPoint(0, 100));
    ASSERT_TRUE(frame().isCropped());
    // Outside the frame a double click does nothing either.
    input::doubleClick(label(), QPoint(full.x1 - 20, full.y0 + 20));
    EXPECT_TRUE(frame().isCropped());
    input::doubleClick(label(), QPoint(full.x0 + 100, full.y0 + 200));
    EXPECT_FALSE(frame().isCropped());
    EXPECT_EQ(cropped(), full);
}

TEST_F(CropWindowTest, AnAspectFitsACentredFrameWithoutCornerHandles) {
    open();
    const Rect full = image();
    const int w = full.x1 - full.x0, h = full.y1 - full.y0;
    dialog->OnAspectChanged(3);
    EXPECT_FLOAT_EQ(dialog->cropData().fAspect, 1.3333334f);
    const int fw = _gui::RoundToInt(float(h) * 1.3333334f);
    const int ox = (w - fw) / 2;
    EXPECT_EQ(cropped(), (Rect{full.x0 + ox, full.y0, full.x0 + ox + fw, full.y1}));
    for (int i : {TopLeft, TopRight, BottomRight, BottomLeft})
        EXPECT_FALSE(frame().handle(i)->visible) << i;
    for (int i : {Top, Bottom, Left, Right, Move})
        EXPECT_TRUE(frame().handle(i)->visible) << i;

    // An edge keeps the ratio and the centre across the other axis.
    const Rect before = cropped();
    drag(handle(Right), handle(Right) - QPoint(200, 0));
    const Rect after = cropped();
    EXPECT_EQ(after.x0, before.x0);
    const double ratio = double(after.x1 - after.x0) / double(after.y1 - after.y0 + 1);
    EXPECT_NEAR(ratio, 4.0 / 3.0, 0.02);
    EXPECT_NEAR((after.y0 + after.y1) / 2, (before.y0 + before.y1) / 2, 1);

    // Outside the table the aspect is free again.
    dialog->OnAspectChanged(7);
    EXPECT_EQ(dialog->cropData().fAspect, -1.0f);
    EXPECT_EQ(cropped(), full);
    EXPECT_TRUE(frame().handle(TopLeft)->visible);
}

TEST_F(CropWindowTest, LeavingTheLabelEndsADrag) {
    open();
    const QPoint from = handle(Left);
    input::move(label(), from);
    input::press(label(), from);
    input::move(label(), from + QPoint(100, 0));
    ASSERT_TRUE(frame().handle(Left)->dragging);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(dialog->windowHandle(), &leave);
    QCoreApplication::processEvents();
    for (int i = 0; i < CCropFrame::kHandles; ++i) {
        EXPECT_FALSE(frame().handle(i)->dragging) << i;
        EXPECT_FALSE(frame().handle(i)->hovered) << i;
    }
    const Rect stopped = cropped();
    input::move(label(), from + QPoint(300, 0));
    input::release(label(), from + QPoint(300, 0));
    EXPECT_EQ(cropped(), stopped);
    EXPECT_EQ(stopped.x0, from.x() + 100);
}

TEST_F(CropWindowTest, ASecondRunOffersTheFirstOnesFrameAndSubtitleUntilReset) {
    CropResult first = run([this] {
        drag(handle(Left), handle(Left) + QPoint(image().x1 - image().x0, 0) / 2);
        type("Abend");
        input::click(dialog->backgroundButton());
        input::click(dialog->sizeButton(2));
        input::click(dialog->positionButton(1));
        input::click(dialog->saveButton());
    });
    ASSERT_EQ(first.status, 0);
    EXPECT_TRUE(first.data.bValid);
    EXPECT_NEAR(first.data.frame.x0, 0.5f, 0.01f);
    EXPECT_EQ(first.data.frame.y0, 0.0f);
    EXPECT_EQ(first.data.frame.x1, 1.0f);
    EXPECT_EQ(first.data.frame.y1, 1.0f);
    EXPECT_EQ(first.data.strText, "Abend");
    EXPECT_TRUE(first.data.bBackground);
    EXPECT_EQ(first.data.iFontSize, 2);
    EXPECT_FALSE(first.data.bTextBottom);
    EXPECT_EQ(first.data.strFont, "Arial");

    CropResult second = run([this] { input::click(dialog->saveButton()); });
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.data.bValid);
    EXPECT_EQ(second.data.frame.x0, first.data.frame.x0);
    EXPECT_EQ(second.data.strText, "Abend");
    EXPECT_EQ(second.data.iFontSize, 2);

    dialog->resetControls();
    EXPECT_TRUE(dialog->subtitleEdit()->text().isEmpty());
    EXPECT_FALSE(dialog->backgroundButton()->isChecked());
    EXPECT_TRUE(dialog->sizeButton(1)->isChecked());
    EXPECT_TRUE(dialog->positionButton(0)->isChecked());
    CropResult third = run([this] { input::click(dialog->saveButton()); });
    EXPECT_EQ(third.status, 0);
    EXPECT_FALSE(third.data.bValid);
    EXPECT_EQ(third.data.frame.x0, 0.0f);
    EXPECT_TRUE(third.data.strText.isEmpty());
    EXPECT_EQ(third.data.iFontSize, 1);
    EXPECT_TRUE(third.data.bTextBottom);

    // The Reset button does the same inside a run.
    CropResult fourth = run([this] {
        drag(handle(Top), handle(Top) + QPoint(0, 100));
        type("x");
        input::click(dialog->resetButton());
        input::click(dialog->saveButton());
    });
    EXPECT_FALSE(fourth.data.bValid);
    EXPECT_TRUE(fourth.data.strText.isEmpty());
}

// The preview draws the subtitle into the frame with the band; white text pixels lie near the frame's bottom.
TEST_F(CropWindowTest, PreviewShowsTheSubtitleInTheFrameWithTheBand) {
    open();
    drag(handle(Bottom), handle(Bottom) - QPoint(0, 200));
    type("Sonnenuntergang");
    const QImage plain = label()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    input::click(dialog->backgroundButton());
    ASSERT_TRUE(dialog->cropData().bBackground);
    const QImage banded = label()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    oktest::keepGrab(banded, "t1-crop-band.png");

    const Rect f = cropped();
    int white = 0, darker = 0, whiteOutside = 0, changedOutside = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb a = plain.pixel(x, y), b = banded.pixel(x, y);
            const bool inFrame = x >= f.x0 && x <= f.x1 && y >= f.y0 && y <= f.y1;
            const bool isWhite = (a & 0xFFFFFF) == 0xFFFFFF;
            if (isWhite && inFrame)
                ++white;
            if (isWhite && !inFrame)
                ++whiteOutside;
            if (qGray(b) < qGray(a))
                (inFrame ? darker : changedOutside) += 1;
        }
    EXPECT_GT(white, 50) << "the text is drawn in white";
    EXPECT_EQ(whiteOutside, 0);
    EXPECT_GT(darker, 500) << "the band darkens the picture around the text";
    EXPECT_EQ(changedOutside, 0);
}

// Under a window manager that frames the dialog, each opening comes up where the last one was: its own area
// and its frame, not lower by the frame's title at any opening after the first.
TEST_F(CropWindowTest, ReopensWhereItWasUnderAWindowManager) {
    if (!insideWindowManagerSession()) {
        runInWindowManagerSession();
        return;
    }
    XDisplay x;
    ASSERT_TRUE(x.isOpen());
    // The main window it belongs to, as in the program.
    QWidget owner;
    owner.resize(1500, 950);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, kShownWithin));
    dialog = std::make_unique<CCropWindow>(&owner);
    const auto gone = qScopeGuard([this] { dialog.reset(); }); // before its owner
    std::vector<QPoint> corners, frames;
    for (int opening = 0; opening < 3; ++opening) {
        // Should the click miss the button, the dialog is not left up for good.
        QTimer missed;
        missed.setSingleShot(true);
        QObject::connect(&missed, &QTimer::timeout, dialog.get(), [&] {
            ADD_FAILURE() << "the click did not reach \"Abbrechen\" at opening " << opening;
            dialog->reject();
        });
        const CropResult r = run([&] {
            // The window manager's news, waited for: it has framed the dialog and published the frame, and the
            // place it gave has reached the dialog. The server has the place of the dialog's own area.
            const auto id = xcb_window_t(dialog->winId());
            std::optional<QPoint> at;
            std::optional<QMargins> frame;
            const bool framed = QTest::qWaitFor(
                [&] {
                    at = x.rootPosition(id);
                    frame = x.frameExtents(id);
                    return at && frame && dialog->geometry().topLeft() == *at;
                },
                kShownWithin);
            if (!framed) {
                ADD_FAILURE() << "the window manager did not frame the dialog at opening " << opening;
                dialog->reject();
                return;
            }
            corners.push_back(*at);
            frames.push_back(*at - QPoint(frame->left(), frame->top()));
            // "Abbrechen" clicked through the server, as the user's mouse does: the click reaches the dialog
            // after everything the window manager told it before.
            QPushButton* cancel = dialog->cancelButton();
            missed.start(10000);
            EXPECT_TRUE(x.click(*at + cancel->mapTo(dialog.get(), cancel->rect().center())));
        });
        EXPECT_EQ(r.status, 1);
    }
    ASSERT_EQ(corners.size(), 3u);
    for (size_t i = 1; i < corners.size(); ++i) {
        EXPECT_EQ(corners[i], corners[0]) << corners[i].y() - corners[0].y() << " px lower at opening " << i + 1;
        EXPECT_EQ(frames[i], frames[0]) << "the frame " << frames[i].y() - frames[0].y() << " px lower at opening "
                                        << i + 1;
    }
}

// A real photograph through the window: the part outside the frame is dimmed, the inside is the picture.
TEST(CropWindowPhotograph, ShowsARealPhotographAndDimsOutsideTheFrame) {
    const QString path = "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/"
                         "embedded-book/assets/f3.jpg";
    QImage photo(path);
    if (photo.isNull())
        GTEST_SKIP() << "no photograph at " << path.toStdString();
    InitWidgetKit();
    photo = photo.convertToFormat(QImage::Format_RGBX64);
    ResultPictureDouble picture(photo.width(), photo.height());
    for (int y = 0; y < photo.height(); ++y) {
        const quint16* row = reinterpret_cast<const quint16*>(photo.constScanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            for (int c = 0; c < 3; ++c)
                picture.pixels[(size_t(y) * size_t(photo.width()) + size_t(x)) * 3 + size_t(c)] = row[4 * x + c];
    }
    ScreenSeam::overrideScreenSize(QSize(1920, 1080));
    SetToolImageSource(&picture);
    {
        CCropWindow dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        CCropFrame& frame = dialog.label()->frame();
        const QImage full = dialog.label()->grab().toImage();
        const QPoint right = frame.handle(Right)->position;
        input::move(dialog.label(), right);
        input::press(dialog.label(), right);
        input::move(dialog.label(), right - QPoint(300, 0));
        input::release(dialog.label(), right - QPoint(300, 0));
        input::click(dialog.subtitleEdit());
        input::keys(dialog.subtitleEdit(), "Orvane");
        const QImage cropped = dialog.label()->grab().toImage();
        oktest::keepGrab(dialog.grab(), "t1-crop-photo.png");
        const QPoint outside(frame.frameRect().x1() + 100, frame.frameRect().y0() + 50);
        const QPoint inside(frame.frameRect().x0() + 50, frame.frameRect().y0() + 50);
        EXPECT_EQ(cropped.pixel(inside), full.pixel(inside));
        EXPECT_NE(cropped.pixel(outside), full.pixel(outside));
    }
    SetToolImageSource(nullptr);
    ScreenSeam::overrideScreenSize(std::nullopt);
}

} // namespace
} // namespace oktest
