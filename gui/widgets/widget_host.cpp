/*
 * Keeps two process-wide hooks, the style-sheet resolver and the main window's interface, and
 * centres widgets with the latter's help. The resolver is shared under a mutex, while the host is
 * a plain atomic pointer that is not owned.
 */
#include "widget_host.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <memory>

namespace {

// The resolver may be installed while sheets are resolved elsewhere; each call works on its own copy.
QMutex g_resolverMutex;
// Shared ownership keeps a resolver alive for a call still running while another one is installed.
std::shared_ptr<const WidgetHost::StyleSheetResolver> g_resolver;

std::atomic<IWidgetHost*> g_host{nullptr};

} // namespace

namespace WidgetHost {

void setStyleSheetResolver(StyleSheetResolver resolver) {
    QMutexLocker lock(&g_resolverMutex);
    if (resolver)
        g_resolver = std::make_shared<const StyleSheetResolver>(std::move(resolver));
    else
        g_resolver.reset();
}

QString resolveStyleSheet(const QString& sheet) {
    std::shared_ptr<const StyleSheetResolver> resolver;
    {
        // The lock covers only the copy. The resolver runs unlocked, so it may call back into
        // these functions without a deadlock.
        QMutexLocker lock(&g_resolverMutex);
        resolver = g_resolver;
    }
    return resolver ? (*resolver)(sheet) : sheet;
}

void setHost(IWidgetHost* host) { g_host.store(host); }

IWidgetHost* host() { return g_host.load(); }

std::optional<QRect> centringGeometry() {
    // An installed host has the last word: if it offers no geometry, the screen is not tried.
    if (IWidgetHost* h = host())
        return h->mainWindowGeometry();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return screen->availableGeometry();
    return std::nullopt;
}

} // namespace WidgetHost

void CenterOnMainWindow(QWidget* widget) {
    if (!widget)
        return;
    const std::optional<QRect> area = WidgetHost::centringGeometry();
    if (!area)
        return;
    // Halves of the sums, truncated toward zero; 64 bits so that no sum can overflow.
    const int cx = static_cast<int>((static_cast<qint64>(area->left()) + area->right()) / 2);
    const int cy = static_cast<int>((static_cast<qint64>(area->top()) + area->bottom()) / 2);
    // move() places a window by its frame, so the frame is centred, not the inner area.
    QRect frame = widget->frameGeometry();
    frame.moveCenter(QPoint(cx, cy));
    widget->move(frame.topLeft());
}
