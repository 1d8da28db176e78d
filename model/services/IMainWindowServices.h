// What the image model asks of the main window: marking the project as changed, refreshing the compare dock,
// the post-processing dock's visibility, the size of the preview's scroll area, the usage statistics, the
// HDR operator dock's "Kompression" value, the critical-error box, the grey start view, the change counter,
// the default child-window size and the undo store's level, saving, loading and folder removal. The main
// window implements this interface and installs itself; with none installed every call does nothing, the
// area is 0 x 0, there is no statistics object, the value is 0, no box is shown and the undo level is -1.
#pragma once

#include <QSize>
#include <QString>

class CExposureSeries;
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

    // --- the project store's side of the main window ---
    // The main window's series (owned by the main window; null while there is none) and its replacement: the
    // main window deletes the series it held and keeps `series`.
    virtual CExposureSeries* series() const { return nullptr; }
    virtual void replaceSeries(CExposureSeries* series) { (void)series; }
    virtual void updateWindowTitle() {}
    // Starts a new, empty work (asking about unsaved work where it must); false when the user cancelled.
    virtual bool newProject() { return true; }
    // The two halves of newProject for a road that chooses its file in between: the question about unsaved
    // work (false when the user cancelled it), and the new, empty work without another question.
    virtual bool confirmDiscard() { return true; }
    virtual void discardWork() { newProject(); }
    // Shows the series a load brought, in the workflow stage the project was saved in.
    virtual void showLoadedSeries(bool loaded, bool postProcessing, bool fromList) {
        (void)loaded;
        (void)postProcessing;
        (void)fromList;
    }
    // The show delay of the progress window of a result computation, in milliseconds.
    virtual int progressDelay() const { return 0; }
    // The HDR operator dock: its kernel name (empty with none) and its 10 x 256 parameter block (copied
    // into `block`; zero with none).
    virtual QString currentKernelName() const { return QString(); }
    virtual void currentOperatorParameters(float (*block)[256]) const {
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 256; ++j)
                block[i][j] = 0.0f;
    }
    // The current series result as 16-bit RGB pixels (the preview-size buffers while preview mode is on, else
    // the full-size ones), with its size; null and 0 x 0 without a series.
    virtual const quint16* currentSeriesBuffer(int* width, int* height) const {
        *width = 0;
        *height = 0;
        return nullptr;
    }
    // Saves the series' depth map as a grey image, asking the user for the file.
    virtual void saveDepthMap() {}
    // Whether the image preview's preview-mode button is visible (false without a preview).
    virtual bool previewModeButtonVisible() const { return false; }
    // The options: the folder field i (0 projects; empty when none is set), the maximum number of undo
    // points and the free disk space in GB the undo store keeps.
    virtual QString defaultPath(int i) const {
        (void)i;
        return QString();
    }
    // The folder a file dialog starts in: the options' folder when one is set, else the folder last used,
    // else the picture's, else the user's Pictures folder. Without a window only the first is known.
    virtual QString dialogStartFolder(const QString& optionsFolder) const { return optionsFolder; }
    virtual int maxUndoLevels() const { return 134217727; }
    virtual double undoSafetyMemory() const;

    // The undo-history dock (none installed: pointsToDrop answers -1 and the rest does nothing).
    virtual void addUndoPoint(const quint16* thumbnail, int width, int height, int index, const QString& title,
                              bool updateTitleNow) {
        (void)thumbnail;
        (void)width;
        (void)height;
        (void)index;
        (void)title;
        (void)updateTitleNow;
    }
    virtual void removeUndoPoint(int index) { (void)index; }
    virtual void clearUndoPoints() {}
    virtual void updateUndoTitle() {}
    virtual int pointsToDrop(int maxCount, double minFreeGB) {
        (void)maxCount;
        (void)minFreeGB;
        return -1;
    }
    virtual void dropOldest(int maxCount, double minFreeGB, int expected) {
        (void)maxCount;
        (void)minFreeGB;
        (void)expected;
    }
    // The dock's loading flag (kept entries through the next clear) and its last point index.
    virtual void setLoading(bool loading) { (void)loading; }
    virtual int lastUndoIndex() const { return -1; }
    virtual void setLastUndoIndex(int index) { (void)index; }

    // The removal removeDir stands for, for the main window and test doubles alike: a link inside the tree is
    // removed as a link; a link given as `path` itself is removed, its target kept. True when nothing of the
    // tree is left (also when `path` did not exist).
    static bool removeDirectoryTree(const QString& path);
};
