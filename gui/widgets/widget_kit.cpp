/*
 * Wires the kit to the program in one pass: message types, icon theme, wheel guard and the two
 * progress routes. The engine reports through a plain function hook, the image model through a
 * sink object that forwards each call to HDRProgressThread.
 */
#include "widget_kit.h"

#include "engine/mp_progress.h"
#include "hdr_progress.h"
#include "model/services/CModelProgress.h"
#include "wheel_guard.h"

#include <QIcon>
#include <QStringList>

const char* const kWidgetKitIconTheme = "silk";

namespace {

// Hands the image model's progress reports to the progress window.
class ProgressWindowSink : public IProgressSink {
  public:
    void registerStep(int step, bool closeList) override { HDRProgressThread::registerStep(step, closeList); }
    void message(int step, const QString& text, int kind, float value) override {
        HDRProgressThread::message(step, text, kind, value);
    }
    void progress(int step, float value) override { HDRProgressThread::progress(step, value); }
    void setTitle(const QString& text, const QString& suffix) override { HDRProgressThread::setTitle(text, suffix); }
};

// Static storage, because install receives only its address and the object has to outlive the
// start-up call.
ProgressWindowSink g_progressWindowSink;

} // namespace

void InitWidgetKit() {
    // Queued signals between threads can carry these types only once they are registered.
    qRegisterMetaType<SMessage>("SMessage");
    qRegisterMetaType<f32>("f32");

    QStringList paths = QIcon::themeSearchPaths();
    // The test keeps a repeated call from adding the path twice.
    if (!paths.contains(QStringLiteral(":/icons"))) {
        paths.prepend(QStringLiteral(":/icons"));
        QIcon::setThemeSearchPaths(paths);
    }
    QIcon::setThemeName(QString::fromLatin1(kWidgetKitIconTheme));

    WheelGuard::install();
    MP_SetProgressHook(&HDRProgressThread::reportProgress);
    CModelProgress::install(&g_progressWindowSink);
}
