// What the image model asks of the main window: marking the project as changed, refreshing the compare dock,
// the post-processing dock's visibility, the size of the preview's scroll area, the usage statistics, the
// HDR operator dock's "Kompression" value and the critical-error box. The main window implements this
// interface and installs itself; with none installed every call does nothing, the area is 0 x 0, there is no
// statistics object, the value is 0 and no box is shown.
#pragma once

#include <QSize>
#include <QString>

class HDRStatistic;

class IMainWindowServices {
  public:
    virtual ~IMainWindowServices() = default;

    // The installed services, or the do-nothing defaults. Never null.
    static IMainWindowServices* current();
    // Installs the services (null: back to the defaults; not owned) and returns the ones installed before.
    static IMainWindowServices* install(IMainWindowServices* services);
    // True when some main window has installed itself.
    static bool installed();

    virtual void markProjectModified() {}
    virtual void refreshCompareDock() {}
    virtual bool isPostProcessingDockVisible() const { return false; }
    // The exposure dock's visibility: while it shows, saving and printing take the series result.
    virtual bool isExposureDockVisible() const { return false; }
    virtual QSize previewAreaSize() const { return QSize(0, 0); }
    virtual HDRStatistic* statistic() const { return nullptr; }
    virtual float compressionValue() const { return 0.0f; }
    // The image preview after an aborted post-processing run: a result is ready, and its next result notice
    // leaves the refresh button alone.
    virtual void setResultReady(bool ready) { (void)ready; }
    virtual void setRefreshSuppressed(bool suppressed) { (void)suppressed; }
    // Shows a critical message box without parent (an OK button); called on the interface thread only.
    // Returns false when no box could be shown.
    virtual bool showCriticalError(const QString& title, const QString& text) {
        (void)title;
        (void)text;
        return false;
    }
};
