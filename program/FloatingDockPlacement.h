// Where the main window's floating docks open. A floating dock opens inside the main window's frame, never
// over its menu bar or the tool bars at its top, and, when there is room, over the picture area only, so that it covers none of the
// window's controls (menu bar, tool bars, docked docks) and none of the other floating docks. A dock that
// already lies there stays where it is.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QWindow>

#include <functional>
#include <optional>

class QByteArray;
class QDockWidget;
class QMainWindow;

namespace dock_placement {

// The top-left corner for a floating dock whose frame is `dock` (global coordinates). `allowed` is the part
// of the main window's frame below its menu bar and top tool bars, `free` the picture area (covers no control) and `others`
// the frames of the other shown floating docks. The dock stays when it lies in `free` clear of the others;
// otherwise it goes to the nearest place in `free` clear of them (beside or below another dock, or at the
// free area's top right); with no such place it is moved as little as possible into `allowed`.
QPoint place(const QRect& dock, const QRect& allowed, const QRect& free, const QList<QRect>& others);

} // namespace dock_placement

namespace window_placement {

// The frame's top-left corner stored in a byte array of QWidget::saveGeometry, when the window was neither
// maximised nor full screen and the corner lies on a screen now; none otherwise. The window's own restore
// places the client area by a guessed frame height, so a window moved back to this corner after its restore
// opens where it was, not lower by the difference at every start.
std::optional<QPoint> savedFrameTopLeft(const QByteArray& geometry);

} // namespace window_placement

// Places the given floating docks of a main window each time one of them is shown (the default layout, a
// restored layout and the user's switches all open them through a show), and puts them up as tool windows of
// the main window, which the window manager keeps above it. Docks shown before the window keep their places
// where these fit the screen. `pictureArea` gives the global rectangle of the picture area, empty while there
// is none.
class FloatingDockPlacement : public QObject {
public:
    FloatingDockPlacement(QMainWindow* window, std::function<QRect()> pictureArea);

    // Watches the dock; it must be a child of the window.
    void watch(QDockWidget* dock);
    // Places the dock now when it floats and the window is shown.
    void placeNow(QDockWidget* dock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowShown();
    void makeToolWindow(QDockWidget* dock);

    QMainWindow* m_pWindow;
    std::function<QRect()> m_pictureArea;
    QList<QDockWidget*> m_docks;
    QList<QPointer<QDockWidget>> m_upBeforeWindow; // shown before the window was
    QList<QDockWidget*> m_keepPlace;               // put up once more where they are
    QPointer<QWindow> m_pWindowHandle;             // the window's, watched until it is on the screen
    QHash<QDockWidget*, QPoint> m_putAt;           // where each dock was put last (program, user or window manager)
};
