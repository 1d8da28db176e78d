// The wheel over a dock: its combo boxes, sliders and spin boxes change only while they have the focus;
// otherwise the wheel scrolls the dock's scroll area.
#include "widgets_support.h"

#include "gui/widgets/wheel_guard.h"

#include <QComboBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using WheelGuardTest = oktest::WidgetKitTest;

// A main window with a dock whose scroll area holds one control of each kind above a tall filler, and a
// combo box of the same kind outside any dock.
struct DockWindow {
    DockWindow() {
        auto* dock = new QDockWidget(QStringLiteral("Dock"), &window);
        area = new QScrollArea(dock);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        combo = new QComboBox;
        // Adding items to an empty combo box selects the first, so it starts at index 0 and a
        // downward wheel step has room to move it to 1.
        combo->addItems({QStringLiteral("Normal"), QStringLiteral("Lighten"), QStringLiteral("Darken")});
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        // Mid-range, so a step either way would show; at 0 a downward turn could change nothing
        // and the test could not tell.
        slider->setValue(50);
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(slider), static_cast<QWidget*>(spin)})
            layout->addWidget(w);
        auto* filler = new QWidget;
        // Far taller than the 400-pixel window, so the scroll bar has a range to move through.
        filler->setFixedHeight(3000);
        layout->addWidget(filler);
        area->setWidget(content);
        area->setWidgetResizable(true);
        dock->setWidget(area);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        outside = new QComboBox;
        outside->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        window.setCentralWidget(outside);
        window.resize(700, 400);
        window.show();
        // The wheel helper needs the native window handle, which exists only once the window is
        // shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Any widget other than the combo box or slider reads as the spin box, so `outside` must not
    // be passed here.
    int value(QWidget* w) const {
        if (w == combo)
            return combo->currentIndex();
        if (w == slider)
            return slider->value();
        return spin->value();
    }
    // Owns the whole widget tree through Qt parenting; the pointers below are plain references and
    // are never deleted here.
    QMainWindow window;
    QScrollArea* area = nullptr;
    QComboBox* combo = nullptr;
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
    QComboBox* outside = nullptr;
};

TEST_F(WheelGuardTest, ControlsInADockTakeTheWheelOnlyWithFocus) {
    DockWindow d;
    for (QWidget* control : {static_cast<QWidget*>(d.combo), static_cast<QWidget*>(d.slider),
                             static_cast<QWidget*>(d.spin)}) {
        SCOPED_TRACE(control->metaObject()->className());
        // Takes the focus away from the control the previous round left focused.
        d.outside->setFocus();
        d.area->verticalScrollBar()->setValue(0);
        const int before = d.value(control);
        oktest::input::wheel(control, QPointF(control->rect().center()), QPoint(0, -120));
        EXPECT_EQ(d.value(control), before) << "the wheel changed a control it only passed over";
        EXPECT_GT(d.area->verticalScrollBar()->value(), 0) << "the dock did not scroll";

        // The first turn scrolled the content; the control must be back under the pointer, because
        // Qt looks up the wheel's target by position.
        d.area->verticalScrollBar()->setValue(0);
        control->setFocus();
        ASSERT_TRUE(control->hasFocus());
        oktest::input::wheel(control, QPointF(control->rect().center()), QPoint(0, -120));
        // Only a difference is checked, since the direction varies: a downward turn raises the
        // combo box's index but lowers the spin box's value.
        EXPECT_NE(d.value(control), before) << "a focused control ignored the wheel";
    }
}

TEST_F(WheelGuardTest, ControlsOutsideTheDocksKeepTheirWheel) {
    DockWindow d;
    // Keeps the focus off `outside`, so its step from 0 to 1 shows that no focus is needed there.
    d.combo->setFocus();
    oktest::input::wheel(d.outside, QPointF(d.outside->rect().center()), QPoint(0, -120));
    EXPECT_EQ(d.outside->currentIndex(), 1);
    // A scroll bar shares QAbstractSlider with QSlider, yet must not count as a guarded control,
    // even inside a dock.
    EXPECT_EQ(WheelGuard::wheelControl(d.area->verticalScrollBar()), nullptr);
}

} // namespace
