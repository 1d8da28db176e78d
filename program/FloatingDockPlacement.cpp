#include "program/FloatingDockPlacement.h"

#include <QDataStream>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace dock_placement {

namespace {

// The top-left corner that moves r as little as possible into area (the area's top-left when r is larger).
QPoint clampInto(const QRect& r, const QRect& area) {
    const int x = std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width() + 1));
    const int y = std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height() + 1));
    return {x, y};
}

bool clearOf(const QRect& r, const QList<QRect>& others) {
    return std::none_of(others.begin(), others.end(), [&r](const QRect& o) { return r.intersects(o); });
}

// Candidate positions along one axis: a grid over the room, its last position, and the given edges.
std::vector<int> axis(int first, int last, std::initializer_list<int> edges) {
    std::vector<int> values;
    constexpr int kStep = 8;
    for (int v = first; v <= last; v += kStep)
        values.push_back(v);
    values.push_back(last);
    for (int e : edges)
        if (e >= first && e <= last)
            values.push_back(e);
    return values;
}

} // namespace

QPoint place(const QRect& dock, const QRect& allowed, const QRect& free, const QList<QRect>& others) {
    const QSize size = dock.size();
    const QRect room = free.intersected(allowed);
    if (!room.isEmpty() && room.contains(dock) && clearOf(dock, others))
        return dock.topLeft();
    if (!room.isEmpty() && size.width() <= room.width() && size.height() <= room.height()) {
        // Beside and below the other docks, and every place of a fine grid over the room; the nearest one
        // that is clear of the others.
        constexpr int kGap = 4;
        std::vector<int> xEdges, yEdges;
        for (const QRect& o : others) {
            xEdges.push_back(o.left() - kGap - size.width());
            xEdges.push_back(o.right() + 1 + kGap);
            xEdges.push_back(o.left());
            yEdges.push_back(o.bottom() + 1 + kGap);
            yEdges.push_back(o.top() - kGap - size.height());
            yEdges.push_back(o.top());
        }
        const QPoint start = clampInto(dock, room);
        std::vector<int> xs = axis(room.left(), room.right() - size.width() + 1, {start.x()});
        std::vector<int> ys = axis(room.top(), room.bottom() - size.height() + 1, {start.y()});
        for (int e : xEdges)
            if (e >= room.left() && e <= room.right() - size.width() + 1)
                xs.push_back(e);
        for (int e : yEdges)
            if (e >= room.top() && e <= room.bottom() - size.height() + 1)
                ys.push_back(e);
        QPoint best;
        double bestDistance = std::numeric_limits<double>::max();
        for (int y : ys)
            for (int x : xs) {
                const QRect r(QPoint(x, y), size);
                if (!clearOf(r, others))
                    continue;
                const double distance = std::hypot(double(x - dock.left()), double(y - dock.top()));
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = r.topLeft();
                }
            }
        if (bestDistance < std::numeric_limits<double>::max())
            return best;
    }
    return clampInto(dock, allowed);
}

} // namespace dock_placement

namespace window_placement {

std::optional<QPoint> savedFrameTopLeft(const QByteArray& geometry) {
    // The layout QWidget::saveGeometry writes: magic number, major and minor version, frame geometry,
    // normal geometry, screen number, maximised and full-screen flags, ...
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame, normal;
    qint32 screen = 0;
    quint8 maximised = 0, fullScreen = 0;
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximised >> fullScreen;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CBu || major < 1 || maximised || fullScreen ||
        !frame.isValid())
        return std::nullopt;
    if (!QGuiApplication::screenAt(frame.topLeft()))
        return std::nullopt;
    return frame.topLeft();
}

} // namespace window_placement

FloatingDockPlacement::FloatingDockPlacement(QMainWindow* window, std::function<QRect()> pictureArea)
    : QObject(window), m_pWindow(window), m_pictureArea(std::move(pictureArea)) {
    window->installEventFilter(this);
}

namespace {

// True when the frame lies wholly on the available part of one screen.
bool fitsAScreen(const QRect& frame) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    return screen && screen->availableGeometry().contains(frame);
}

} // namespace

void FloatingDockPlacement::windowShown() {
    // Docks shown before the window (a restored layout, a picture or project named on the command line) were
    // put up first. The window manager took them for windows of their own, since the window they belong to
    // was not up yet, and lets the window cover them at the next click: they are put up once more, now as the
    // window's tool windows. Their stored places on the window are kept where they fit the screen: the window
    // may still be laying itself out, and its picture area is no measure yet.
    const QList<QPointer<QDockWidget>> upBefore = std::exchange(m_upBeforeWindow, {});
    for (const QPointer<QDockWidget>& dock : upBefore) {
        if (!dock || !dock->isFloating() || !dock->isVisible())
            continue;
        const QRect frame = dock->frameGeometry();
        if (!fitsAScreen(frame) || !m_pWindow->frameGeometry().contains(frame))
            placeNow(dock);
        m_keepPlace << dock;
        dock->hide();
        dock->show();
        m_keepPlace.removeAll(dock);
    }
}

void FloatingDockPlacement::makeToolWindow(QDockWidget* dock) {
    // A floating dock is a tool window of the main window: the window manager keeps it above the window
    // whatever the user clicks, and hides it with the window. The hint is given when the dock is put up.
    QWindow* own = dock->windowHandle();
    QWindow* window = m_pWindow->windowHandle();
    if (own && window && own->transientParent() != window)
        own->setTransientParent(window);
}

void FloatingDockPlacement::watch(QDockWidget* dock) {
    if (!dock || m_docks.contains(dock))
        return;
    m_docks << dock;
    dock->installEventFilter(this);
    connect(dock, &QObject::destroyed, this, [this, dock] {
        m_docks.removeAll(dock);
        m_putAt.remove(dock);
    });
}

void FloatingDockPlacement::placeNow(QDockWidget* dock) {
    if (!dock || !dock->isFloating() || !m_pWindow->isVisible() || m_pWindow->isMinimized())
        return;
    // The window's frame below its menu bar and the tool bars above its picture.
    QRect allowed = m_pWindow->frameGeometry();
    const QMenuBar* bar = m_pWindow->menuWidget() ? qobject_cast<QMenuBar*>(m_pWindow->menuWidget()) : nullptr;
    if (bar && bar->isVisible())
        allowed.setTop(std::max(allowed.top(), bar->mapToGlobal(QPoint(0, bar->height())).y()));
    for (const QToolBar* toolBar : m_pWindow->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (toolBar->isVisible() && !toolBar->isFloating() && m_pWindow->toolBarArea(toolBar) == Qt::TopToolBarArea)
            allowed.setTop(std::max(allowed.top(), toolBar->mapToGlobal(QPoint(0, toolBar->height())).y()));
    QRect free = m_pictureArea ? m_pictureArea() : QRect();
    if (free.isEmpty() && m_pWindow->centralWidget() && m_pWindow->centralWidget()->isVisible()) {
        QWidget* central = m_pWindow->centralWidget();
        free = QRect(central->mapToGlobal(QPoint(0, 0)), central->size());
    }
    QList<QRect> others;
    for (QDockWidget* other : m_docks)
        if (other != dock && other->isFloating() && other->isVisible())
            others << other->frameGeometry();
    const QRect frame = dock->frameGeometry();
    const QPoint to = dock_placement::place(frame, allowed, free, others);
    if (to != frame.topLeft())
        dock->move(to);
}

bool FloatingDockPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pWindow) {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            // The window is about to be put up; the docks already up went before it. They are seen to once the
            // window is on the screen: until then the window manager has not framed it, and its place and
            // that of its tool bars are not yet where the user will see them.
            for (QDockWidget* dock : m_docks)
                if (dock->isFloating() && dock->isVisible() && !m_upBeforeWindow.contains(dock))
                    m_upBeforeWindow << dock;
            if (QWindow* handle = m_pWindow->windowHandle(); handle && !handle->isExposed()) {
                m_pWindowHandle = handle;
                handle->installEventFilter(this);
            } else {
                QMetaObject::invokeMethod(this, [this] { windowShown(); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
    if (m_pWindowHandle && watched == m_pWindowHandle) {
        if (event->type() == QEvent::Expose && m_pWindowHandle->isExposed()) {
            m_pWindowHandle->removeEventFilter(this);
            m_pWindowHandle = nullptr;
            QMetaObject::invokeMethod(this, [this] { windowShown(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Move) {
        auto* dock = qobject_cast<QDockWidget*>(watched);
        if (dock && m_docks.contains(dock) && dock->isFloating()) {
            QWindow* own = dock->windowHandle();
            if (!event->spontaneous() || (own && own->isExposed())) {
                m_putAt[dock] = dock->pos();
            } else if (m_putAt.contains(dock) && dock->pos() != m_putAt.value(dock)) {
                // While the window manager puts the dock up it takes it into a frame of its own, and the
                // window system may then report the dock's place in that frame rather than on the screen,
                // though it shows the dock where it was put. The dock is told its place again, so that the
                // place it is saved at is the one it is shown at.
                dock->move(m_putAt.value(dock));
            }
        }
    }
    if (event->type() == QEvent::Show) {
        auto* dock = qobject_cast<QDockWidget*>(watched);
        if (dock && m_docks.contains(dock) && dock->isFloating())
            makeToolWindow(dock);
        if (dock && m_docks.contains(dock) && !m_keepPlace.contains(dock)) {
            // Placed before it appears, and once more when its own showing has settled its size.
            placeNow(dock);
            QPointer<QDockWidget> guard(dock);
            QMetaObject::invokeMethod(
                this,
                [this, guard] {
                    if (guard && guard->isVisible())
                        placeNow(guard);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
