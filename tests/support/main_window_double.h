// The one recording double of the main window's services for every test layer: it installs itself for its
// lifetime (and puts back what was installed before), records every call the code under test makes and
// answers from its public fields. Tests extend this double rather than writing their own.
#pragma once

#include "model/exposure/CExposureSeries.h"
#include "model/services/IMainWindowServices.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace oktest {

class RecordingMainWindow : public IMainWindowServices {
  public:
    RecordingMainWindow() { previous_ = IMainWindowServices::install(this); }
    ~RecordingMainWindow() override;
    RecordingMainWindow(const RecordingMainWindow&) = delete;
    RecordingMainWindow& operator=(const RecordingMainWindow&) = delete;

    // --- answers ---
    bool postProcessingDock = false;
    bool exposureDock = false;
    QSize previewArea{0, 0};
    HDRStatistic* stats = nullptr; // not owned
    float compression = 0.0f;
    bool greyFlag = false;
    int counter = 0;
    QSize childWindowSize{0, 0};
    int level = -1;
    bool criticalBoxShown = true; // what showCriticalError answers

    // --- records ---
    int modified = 0;  // markProjectModified calls; each also raises `counter`, as the main window does
    int refreshed = 0; // refreshCompareDock calls
    std::vector<bool> resultReadyCalls;
    std::vector<bool> refreshSuppressedCalls;
    std::vector<QString> boxes; // "title|text" of each critical box
    std::vector<QString> removedDirs;
    std::vector<int> undoLevelsSet;
    // The undo store's calls in order: "save", "load <n>".
    std::vector<QString> undoCalls;
    // Run by saveUndoLevel and loadUndoLevel after recording, e.g. to append an entry to a history dock.
    std::function<void()> onSaveUndoLevel;
    std::function<void(int)> onLoadUndoLevel;

    bool resultReady() const { return !resultReadyCalls.empty() && resultReadyCalls.back(); }
    bool refreshSuppressed() const { return !refreshSuppressedCalls.empty() && refreshSuppressedCalls.back(); }

    void markProjectModified() override {
        ++modified;
        ++counter;
    }
    void refreshCompareDock() override { ++refreshed; }
    bool isPostProcessingDockVisible() const override { return postProcessingDock; }
    bool isExposureDockVisible() const override { return exposureDock; }
    QSize previewAreaSize() const override { return previewArea; }
    HDRStatistic* statistic() const override { return stats; }
    float compressionValue() const override { return compression; }
    void setResultReady(bool ready) override { resultReadyCalls.push_back(ready); }
    void setRefreshSuppressed(bool suppressed) override { refreshSuppressedCalls.push_back(suppressed); }
    bool showCriticalError(const QString& title, const QString& text) override {
        boxes.push_back(title + "|" + text);
        return criticalBoxShown;
    }
    bool greyPreview() const override { return greyFlag; }
    void setGreyPreview(bool on) override { greyFlag = on; }
    int changeCounter() const override { return counter; }
    void setChangeCounter(int count) override { counter = count; }
    QSize defaultChildWindowSize() const override { return childWindowSize; }
    int undoLevel() const override { return level; }
    void setUndoLevel(int l) override {
        undoLevelsSet.push_back(l);
        level = l;
    }
    void saveUndoLevel() override {
        undoCalls.push_back(QStringLiteral("save"));
        if (onSaveUndoLevel)
            onSaveUndoLevel();
    }
    void loadUndoLevel(int n) override {
        undoCalls.push_back(QStringLiteral("load %1").arg(n));
        if (onLoadUndoLevel)
            onLoadUndoLevel(n);
    }
    // Removes for real, as the main window does (links are never followed).
    bool removeDir(const QString& path) override {
        removedDirs.push_back(path);
        return removeDirectoryTree(path);
    }

    // --- the project store's side ---
    CExposureSeries* seriesHeld = nullptr; // owned by the double once replaceSeries handed it over
    int titleUpdates = 0;
    int newProjects = 0;
    bool newProjectAnswer = true;
    std::vector<QString> shownLoaded; // "loaded|postProcessing|fromList" of each showLoadedSeries
    int delay = 0;
    QString kernelName;
    std::vector<float> operatorBlock = std::vector<float>(10 * 256, 0.0f); // row-major 10 x 256
    QString projectsFolder; // the options' default projects folder
    QString resultFolder;   // the options' default result folder
    int maxUndo = 134217727;
    double undoReserveGB = 0.0;
    // The undo-history dock: absent unless set (pointsToDrop then answers -1).
    bool timelineDock = false;
    int dropAnswer = -1;
    bool loadingFlag = false;
    int dockLastIndex = -1;
    struct UndoEntry {
        std::vector<quint16> thumbnail;
        int index;
        QString title;
        bool updateTitleNow;
    };
    std::vector<UndoEntry> undoEntries;
    std::vector<int> removedUndoPoints;
    std::vector<QString> dockCalls; // "clear", "updateTitle", "dropOldest <max> <reserve> <n>", "setLoading <b>"
    // Run by newProject after recording (e.g. to drop the series as the main window does).
    std::function<void()> onNewProject;
    // Run by removeUndoPoint after recording.
    std::function<void(int)> onRemoveUndoPoint;

    CExposureSeries* series() const override { return seriesHeld; }
    void replaceSeries(CExposureSeries* s) override;
    void updateWindowTitle() override { ++titleUpdates; }
    bool newProject() override {
        ++newProjects;
        if (onNewProject)
            onNewProject();
        return newProjectAnswer;
    }
    void showLoadedSeries(bool loaded, bool postProcessing, bool fromList) override {
        shownLoaded.push_back(QStringLiteral("%1|%2|%3").arg(loaded).arg(postProcessing).arg(fromList));
    }
    int progressDelay() const override { return delay; }
    QString currentKernelName() const override { return kernelName; }
    void currentOperatorParameters(float (*block)[256]) const override {
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 256; ++j)
                block[i][j] = operatorBlock[static_cast<size_t>(i) * 256 + j];
    }
    // The series result the HDR operator dock measures (row-major 16-bit RGB; none while empty), the
    // preview-mode button's visibility and the depth-map saves asked for. `onSeriesBuffer` runs before each
    // answer, e.g. to change the result as a recomputation would.
    std::vector<quint16> seriesPixels;
    int seriesWidth = 0;
    int seriesHeight = 0;
    mutable int seriesBufferCalls = 0;
    std::function<void()> onSeriesBuffer;
    bool previewButtonVisible = false;
    int depthMapSaves = 0;
    const quint16* currentSeriesBuffer(int* width, int* height) const override {
        ++seriesBufferCalls;
        if (onSeriesBuffer)
            onSeriesBuffer();
        const bool any = !seriesPixels.empty();
        *width = any ? seriesWidth : 0;
        *height = any ? seriesHeight : 0;
        return any ? seriesPixels.data() : nullptr;
    }
    void saveDepthMap() override { ++depthMapSaves; }
    bool previewModeButtonVisible() const override { return previewButtonVisible; }
    QString defaultPath(int i) const override {
        return i == 0 ? projectsFolder : i == 3 ? resultFolder : QString();
    }
    int maxUndoLevels() const override { return maxUndo; }
    double undoSafetyMemory() const override { return undoReserveGB; }
    void addUndoPoint(const quint16* thumbnail, int width, int height, int index, const QString& title,
                      bool updateTitleNow) override {
        UndoEntry e{std::vector<quint16>(), index, title, updateTitleNow};
        if (thumbnail && width > 0 && height > 0)
            e.thumbnail.assign(thumbnail, thumbnail + static_cast<size_t>(width) * height * 3);
        undoEntries.push_back(e);
        dockLastIndex = index;
    }
    void removeUndoPoint(int index) override {
        removedUndoPoints.push_back(index);
        if (onRemoveUndoPoint)
            onRemoveUndoPoint(index);
    }
    void clearUndoPoints() override {
        dockCalls.push_back(QStringLiteral("clear"));
        if (!loadingFlag) {
            undoEntries.clear();
            dockLastIndex = -1;
        }
        loadingFlag = false;
    }
    void updateUndoTitle() override { dockCalls.push_back(QStringLiteral("updateTitle")); }
    int pointsToDrop(int maxCount, double minFreeGB) override {
        (void)maxCount;
        (void)minFreeGB;
        return timelineDock ? dropAnswer : -1;
    }
    void dropOldest(int maxCount, double minFreeGB, int expected) override {
        dockCalls.push_back(QStringLiteral("dropOldest %1 %2 %3").arg(maxCount).arg(minFreeGB).arg(expected));
    }
    void setLoading(bool loading) override {
        dockCalls.push_back(QStringLiteral("setLoading %1").arg(loading));
        loadingFlag = loading;
    }
    int lastUndoIndex() const override { return dockLastIndex; }
    void setLastUndoIndex(int index) override { dockLastIndex = index; }

  private:
    IMainWindowServices* previous_ = nullptr;
};

inline void RecordingMainWindow::replaceSeries(CExposureSeries* s) {
    if (s != seriesHeld)
        delete seriesHeld;
    seriesHeld = s;
}

inline RecordingMainWindow::~RecordingMainWindow() {
    delete seriesHeld;
    IMainWindowServices::install(previous_);
}

} // namespace oktest
