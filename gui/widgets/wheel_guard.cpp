#include "wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

void WheelGuard::install() {
    static QPointer<WheelGuard> guard;
    if (guard || !qApp)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
}

QWidget* WheelGuard::wheelControl(QWidget* widget) {
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QScrollBar*>(w) || qobject_cast<QAbstractScrollArea*>(w))
            return nullptr;
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
    }
    return nullptr;
}

namespace {

// The scroll area of a dock around the control, or null.
QScrollArea* dockScrollArea(QWidget* control) {
    QScrollArea* area = nullptr;
    for (QWidget* w = control->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    for (QWidget* w = area; w; w = w->parentWidget())
        if (qobject_cast<QDockWidget*>(w))
            return area;
    return nullptr;
}

// The widget a wheel event at the window system's window goes to: the one under the pointer.
QWidget* widgetUnderWheel(QWindow* window, const QWheelEvent* wheel) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window)
            continue;
        const QPoint at = wheel->position().toPoint();
        QWidget* child = top->childAt(at);
        return child ? child : top;
    }
    return nullptr;
}

} // namespace

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // The event is caught where it enters, at the window: Qt would otherwise hand the keyboard focus to a
    // control that takes the focus by the wheel before the control sees the event.
    QWidget* target = nullptr;
    if (auto* window = qobject_cast<QWindow*>(watched))
        target = widgetUnderWheel(window, wheel);
    else if (watched->isWidgetType())
        target = static_cast<QWidget*>(watched);
    QWidget* control = target ? wheelControl(target) : nullptr;
    if (!control || control->hasFocus())
        return false;
    QScrollArea* area = dockScrollArea(control);
    if (!area)
        return false;
    // The wheel goes to the scroll area's viewport instead, at the same place on the screen.
    QWidget* viewport = area->viewport();
    const QPointF global = wheel->globalPosition();
    QWheelEvent moved(viewport->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                      wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(viewport, &moved);
    return true;
}
