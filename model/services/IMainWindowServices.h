// What the image model asks of the main window: marking the project as changed, refreshing the compare dock,
// the post-processing dock's visibility, the size of the preview's scroll area, the usage statistics, the
// HDR operator dock's "Kompression" value, the critical-error box, the grey start view, the change counter,
// the default child-window size and the undo store's level, saving, loading and folder removal. The main
// window implements this interface and installs itself; with none installed every call does nothing, the
// area is 0 x 0, there is no statistics object, the value is 0, no box is shown and the undo level is -1.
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

    // The grey start view: set when the main window is built and when a new project begins, cleared once the
    // presets have been applied again; the preview draws its picture in grey while it is set.
    virtual bool greyPreview() const { return false; }
    virtual void setGreyPreview(bool on) { (void)on; }
    // The number of results since the last undo point (0 after a new project, 2 right after an undo point
    // was saved). Raised only by markProjectModified; the setter is for the project's start and the undo store.
    virtual int changeCounter() const { return 0; }
    virtual void setChangeCounter(int count) { (void)count; }
    // The size of a child window: a third of the screen width wide, three quarters of that high.
    virtual QSize defaultChildWindowSize() const { return QSize(0, 0); }

    // The undo store: the level of the newest point (-1 none), saving the current state as a new point and
    // loading point n as the current project.
    virtual int undoLevel() const { return -1; }
    virtual void setUndoLevel(int level) { (void)level; }
    virtual void saveUndoLevel() {}
    virtual void loadUndoLevel(int n) { (void)n; }
    // Deletes a folder with all its files and subfolders, never following a symbolic link (a link is removed,
    // not what it points to). False when something could not be removed or nothing is installed.
    virtual bool removeDir(const QString& path) {
        (void)path;
        return false;
    }

    // The removal removeDir stands for, for the main window and test doubles alike: a link inside the tree is
    // removed as a link; a link given as `path` itself is removed, its target kept. True when nothing of the
    // tree is left (also when `path` did not exist).
    static bool removeDirectoryTree(const QString& path);
};
