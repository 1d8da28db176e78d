#include "widget_kit.h"

#include "engine/mp_progress.h"
#include "hdr_progress.h"

#include <QIcon>
#include <QStringList>

const char* const kWidgetKitIconTheme = "silk";

void InitWidgetKit() {
    qRegisterMetaType<SMessage>("SMessage");
    qRegisterMetaType<f32>("f32");

    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral(":/icons"))) {
        paths.prepend(QStringLiteral(":/icons"));
        QIcon::setThemeSearchPaths(paths);
    }
    QIcon::setThemeName(QString::fromLatin1(kWidgetKitIconTheme));

    MP_SetProgressHook(&HDRProgressThread::reportProgress);
}
