// Shared set-up of the widget-kit tests: the application object, the kit's start-up and a recording
// double of the main window's side (support/widget_host_double.h).
#pragma once

#include "gui/widgets/widget_host.h"
#include "gui/widgets/widget_kit.h"
#include "support/qt_app.h"
#include "support/widget_host_double.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace oktest {

// Base of the widget tests: the kit is initialised once, and no host or resolver stays installed.
class WidgetKitTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitWidgetKit(); }
    void SetUp() override { WidgetHost::setStyleSheetResolver(&oktest::plainPalette); }
    void TearDown() override {
        WidgetHost::setHost(nullptr);
        WidgetHost::setStyleSheetResolver({});
        QCoreApplication::processEvents();
    }

};

// Counts events of one type delivered to an object.
class EventCounter : public QObject {
public:
    EventCounter(QObject* target, QEvent::Type type) : m_type(type) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

// Mouse, key and wheel input the way the window system delivers it: the event enters at the widget's
// top-level window, and Qt finds the widget under the pointer (or with the focus) from there, passing the
// application's event filters once for the window and once for the widget. Positions are given in the
// widget's own coordinates and may lie between pixels. Timestamps run far apart, so that no two presses
// ever make an unintended double click; the held buttons are kept with QTest's own state.
namespace input {

inline QWindow* windowOf(QWidget* w) { return w->window()->windowHandle(); }

// One mouse event at the widget's window; `gap` milliseconds after the previous one.
inline void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers = {}, int gap = QTest::mouseDoubleClickInterval + 1) {
    QWidget* top = w->window();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr) << "the widget's window is not shown";
    using QTestPrivate::qtestMouseButtons;
    if (type == QEvent::MouseButtonPress)
        qtestMouseButtons.setFlag(button, true);
    else if (type == QEvent::MouseButtonRelease)
        qtestMouseButtons.setFlag(button, false);
    QTest::lastMouseTimestamp += gap;
    const QPointF local = w->mapTo(top, pos);
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), qtestMouseButtons,
                        type == QEvent::MouseMove ? Qt::NoButton : button, type, modifiers, QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
}

inline void press(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, pos, button);
}
inline void release(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, pos, button);
}
// Moves the pointer; buttons pressed before stay held (a drag).
inline void move(QWidget* w, QPointF pos) { mouse(w, QEvent::MouseMove, pos, Qt::NoButton); }
inline void click(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    press(w, pos, button);
    release(w, pos, button);
}
inline void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    click(w, QPointF(w->width() / 2, w->height() / 2), button);
}
// Two clicks within the double-click time: Qt delivers the second press as a press and a double click.
inline void doubleClick(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, pos, button);
    mouse(w, QEvent::MouseButtonRelease, pos, button, {}, 10);
    mouse(w, QEvent::MouseButtonPress, pos, button, {}, 10);
    mouse(w, QEvent::MouseButtonRelease, pos, button, {}, 10);
}

// A key press and release at the widget's top-level window; Qt hands it to the focus widget.
inline void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(windowOf(w), k, modifiers);
    QCoreApplication::processEvents();
}
inline void keys(QWidget* w, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(windowOf(w), c.toLatin1());
    QCoreApplication::processEvents();
}

// A wheel turn at the widget's top-level window, marked as coming from the window system (only such wheel
// events propagate to the parent when a widget ignores them).
inline void wheel(QWidget* w, QPointF pos, QPoint angle) {
    QWidget* top = w->window();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr) << "the widget's window is not shown";
    const QPointF local = w->mapTo(top, pos);
    QWheelEvent e(local, window->mapToGlobal(local), QPoint(), angle, QTestPrivate::qtestMouseButtons, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QCoreApplication::instance()->notify(window, &e);
    QCoreApplication::processEvents();
}

} // namespace input

} // namespace oktest
