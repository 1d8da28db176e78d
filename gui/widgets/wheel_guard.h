// Keeps the mouse wheel from editing what the pointer only passes over: inside a scroll area of a dock,
// combo boxes, sliders and spin boxes take the wheel only while they have the keyboard focus; otherwise the
// wheel scrolls the scroll area, as it would over any other part of the dock.
#pragma once

#include <QObject>

class QWidget;

class WheelGuard : public QObject {
    Q_OBJECT
  public:
    // Installs the one guard on the application (InitWidgetKit calls it); calling it again does nothing.
    static void install();

    // The control (combo box, slider other than a scroll bar, spin box) that a wheel over `widget` would
    // change, or null when there is none.
    static QWidget* wheelControl(QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};
