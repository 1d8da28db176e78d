// What a batch run reads, taken on the interface thread before the processing thread starts: per series
// box its title, file list and tick, the HDR operator with its parameter block and "Kompression", a copy of
// the chosen preset's stack, the post-processing dock's shared values, the target folder and the extension.
// While the run lasts, BatchRunServices stands in for the main window's services and the post-processing
// dock's shared settings: calls from the interface thread go on to them, calls from any other thread are
// answered from the snapshot and change nothing.
#pragma once

#include "model/exposure/CExposureSeries.h"
#include "model/services/IMainWindowServices.h"
#include "pipeline/CPostProcessing.h"

#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

struct BatchRunItem {
    QString title;
    VecSExp files;
    bool ticked = false;
};

struct BatchRunSnapshot {
    QVector<BatchRunItem> items; // in box order (index = box index)
    QString kernelName;
    float parameters[10][256] = {};
    float compression = 0.0f;
    std::shared_ptr<CPostProcessing> preset; // never null: an empty stack when no preset was chosen
    // The post-processing dock's shared values (valid when dockInstalled).
    bool dockInstalled = false;
    float greyColor = 0.0f, greySaturation = 0.0f;
    int filmType = -1;
    float filmIntensity = 0.0f, filmGrain = 0.0f;
    QVector<QVector<float>> filmTable;
    // The main window's answers the pipeline asks for on the way.
    bool postProcessingDockVisible = false;
    bool exposureDockVisible = false;
    QSize previewArea;
    QString targetFolder;
    QString extension;

    int tickedCount() const;
    // Copies the installed post-processing dock settings and main-window answers into the snapshot.
    void takeSharedSettings();
};

// Installed by the window from the start of a run until its end (on the interface thread, while no worker
// runs); uninstalling puts back what was installed before.
class BatchRunServices : public IMainWindowServices, public IPostProcessingDockSettings {
public:
    explicit BatchRunServices(std::shared_ptr<const BatchRunSnapshot> snapshot);
    ~BatchRunServices() override;

    void install();
    void uninstall();
    bool installedNow() const { return m_installed; }

    // --- IPostProcessingDockSettings
    float greyColor() const override;
    float greySaturation() const override;
    int filmType() const override;
    float filmIntensity() const override;
    float filmGrain() const override;
    int filmTableRows() const override;
    bool filmTableRow(int row, float values[kFilmRowSize]) const override;

    // --- IMainWindowServices
    void markProjectModified() override;
    void refreshCompareDock() override;
    bool isPostProcessingDockVisible() const override;
    bool isExposureDockVisible() const override;
    QSize previewAreaSize() const override;
    HDRStatistic* statistic() const override;
    float compressionValue() const override;
    void setResultReady(bool ready) override;
    void setRefreshSuppressed(bool suppressed) override;
    bool showCriticalError(const QString& title, const QString& text) override;
    bool greyPreview() const override;
    void setGreyPreview(bool on) override;
    int changeCounter() const override;
    void setChangeCounter(int count) override;
    QSize defaultChildWindowSize() const override;
    int undoLevel() const override;
    void setUndoLevel(int level) override;
    void saveUndoLevel() override;
    void loadUndoLevel(int n) override;
    bool removeDir(const QString& path) override;
    CExposureSeries* series() const override;
    void replaceSeries(CExposureSeries* series) override;
    void updateWindowTitle() override;
    bool newProject() override;
    void showLoadedSeries(bool loaded, bool postProcessing, bool fromList) override;
    int progressDelay() const override;
    QString currentKernelName() const override;
    void currentOperatorParameters(float (*block)[256]) const override;
    const quint16* currentSeriesBuffer(int* width, int* height) const override;
    void saveDepthMap() override;
    bool previewModeButtonVisible() const override;
    QString defaultPath(int i) const override;
    int maxUndoLevels() const override;
    double undoSafetyMemory() const override;
    void addUndoPoint(const quint16* thumbnail, int width, int height, int index, const QString& title,
                      bool updateTitleNow) override;
    void removeUndoPoint(int index) override;
    void clearUndoPoints() override;
    void updateUndoTitle() override;
    int pointsToDrop(int maxCount, double minFreeGB) override;
    void dropOldest(int maxCount, double minFreeGB, int expected) override;
    void setLoading(bool loading) override;
    int lastUndoIndex() const override;
    void setLastUndoIndex(int index) override;

    // True on the thread of the application object (or without one).
    static bool onInterfaceThread();

private:
    std::shared_ptr<const BatchRunSnapshot> m_snapshot;
    IMainWindowServices* m_services = nullptr;       // installed before; null: the defaults
    IPostProcessingDockSettings* m_dock = nullptr;   // installed before
    bool m_installed = false;
};
