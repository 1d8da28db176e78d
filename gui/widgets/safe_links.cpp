/*
 * Compares an address's lower-cased scheme with a fixed list before the desktop sees it; refusals
 * are flushed to standard output at once.
 */
#include "gui/widgets/safe_links.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdio>

bool OpenWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto")) {
        QDesktopServices::openUrl(url);
        return true;
    }
    std::printf("URL not opened: %s\n", url.toString().toUtf8().constData());
    std::fflush(stdout);
    return false;
}
