// The one recording double of the main window's services for every test layer: it installs itself for its
// lifetime (and puts back what was installed before), records every call the code under test makes and
// answers from its public fields. Tests extend this double rather than writing their own.
#pragma once

#include "model/services/IMainWindowServices.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace oktest {

class RecordingMainWindow : public IMainWindowServices {
  public:
    RecordingMainWindow() { previous_ = IMainWindowServices::install(this); }
    ~RecordingMainWindow() override { IMainWindowServices::install(previous_); }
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

  private:
    IMainWindowServices* previous_ = nullptr;
};

} // namespace oktest
