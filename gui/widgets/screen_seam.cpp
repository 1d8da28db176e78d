/*
 * Answers both geometry queries from one process-wide optional size, tested on each call before
 * the platform is asked, so a change made by overrideScreenSize shows at the next query.
 */
#include "gui/widgets/screen_seam.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
std::optional<QSize> g_override;
}

namespace ScreenSeam {

QRect primaryGeometry() {
    if (g_override)
        return QRect(QPoint(0, 0), *g_override);
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QRect primaryAvailableGeometry() {
    if (g_override)
        return QRect(QPoint(0, 0), *g_override);
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void overrideScreenSize(std::optional<QSize> size) { g_override = size; }

} // namespace ScreenSeam
