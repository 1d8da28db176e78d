// The batch window: the user points it at a folder, sees every picture as a series with its thumbnail and
// its result under the chosen HDR operator and preset, and lets a worker thread compute every ticked series
// at full size into a target folder. In browser mode it is an image browser that hands one series to the
// main window.
#pragma once

#include "gui/batch/BatchRunSnapshot.h"
#include "gui/widgets/hdr_dialogs.h"
#include "model/exposure/CExposureSeries.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QSemaphore>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class CExposureBatch;
class HDRBatchExposureWidget;
class HDRBatchLoadThread;
class HDRBatchScanThread;
class HDRBatchPreviewsThread;
class HDRBatchProcessThread;
class HDRProgressThread;
class IBatchOperatorDock;
class IBatchPresetSource;
class IBatchWindowHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

class HDRBatchWindow : public HDRInfoDialog {
    Q_OBJECT
public:
    // The three peers are not owned and must outlive the window; any may be null (then nothing is read
    // from it and the host's defaults answer).
    HDRBatchWindow(QWidget* parent, IBatchOperatorDock* operatorDock, IBatchPresetSource* presets,
                   IBatchWindowHost* host);
    ~HDRBatchWindow() override;

    void setBrowserMode(bool browser);
    bool browserMode() const { return m_iBrowserMode != 0; }
    void setDroppedPath(const QString& folder) { m_sDroppedPath = folder; }
    // The file list of the series to open in the main window (empty when none); taking it empties it.
    VecSExp seriesToOpen() const { return m_seriesToOpen; }
    VecSExp takeSeriesToOpen();

    // The scan extensions, in order.
    static const QStringList& scanExtensions();

    // --- the controls, for the program and tests
    QLineEdit* sourceEdit() const { return m_pSourceEdit; }
    QLineEdit* targetEdit() const { return m_pTargetEdit; }
    QCheckBox* recursiveCheck() const { return m_pRecursiveCheck; }
    QComboBox* formatCombo() const { return m_pFormatCombo; }
    QComboBox* hdrPresetCombo() const { return m_pHDRPresetCombo; }
    QComboBox* presetCombo() const { return m_pPresetCombo; }
    QCheckBox* panoramaCheck() const { return m_pPanoramaCheck; }
    QGroupBox* processingGroup() const { return m_pProcessingGroup; }
    QGroupBox* targetGroup() const { return m_pTargetGroup; }
    QGroupBox* imagesGroup() const { return m_pImagesGroup; }
    QScrollArea* seriesArea() const { return m_pScrollArea; }
    QLabel* statusLabel() const { return m_pStatusLabel; }
    QProgressBar* progressBar() const { return m_pProgressBar; }
    QPushButton* defaultButton() const { return m_pDefaultButton; }
    QPushButton* cancelButton() const { return m_pCancelButton; }
    QPushButton* startButton() const { return m_pStartButton; }
    QPushButton* closeButton() const { return m_pCloseButton; }
    QLabel* hoverPreview() const { return m_pHoverPreview; }
    // The files the last scan or run skipped, one line each: the file name and why.
    QListWidget* skippedList() const { return m_pSkippedList; }
    const QVector<HDRBatchExposureWidget*>& seriesWidgets() const { return m_seriesWidgets; }
    int visibleSeriesCount() const;
    // The source folder is being listed or its files loaded.
    bool isLoading() const { return m_bLoading || m_pScanThread != nullptr; }
    bool isScanning() const { return m_pScanThread != nullptr; }
    bool previewsDone() const { return m_bPreviewsDone; }
    bool isRunning() const { return m_pProcessThread != nullptr; }
    const QString& scannedFolder() const { return m_sScannedFolder; }

    // The full-size series of a run that live now and the most that lived at once since the last reset.
    static int liveRunSeries();
    static int peakRunSeries();
    static void resetRunSeriesCount();

    // Operations of the scan and the series list.
    HDRBatchExposureWidget* addSeriesWidget(CExposureBatch* image);
    void clearSeriesWidgets();
    void scanSourceFolder();
    void stopLoading();
    bool startLoadThreads();
    void startPreviews(int first, int second, bool recompute);
    void stopPreviews();
    void startProcessing();

public slots:
    void selectSource();
    void selectTarget();
    void recursiveClicked();
    void defaultClicked();
    void startClicked();
    void cancelClicked();
    void prepare();
    void rawDevelopmentClosed();
    void panoramaModeClicked();
    void operatorSelected(int index);
    void presetSelected(int index);
    void contextMenuOpenSeriesAsProject();
    void contextMenuRemoveSeries();
    void disableBatchExposure(quint32 i);
    // The slot of the target line edit; the source takes part only once its entry is finished (Return, the
    // focus leaving it, the folder chooser or a text set by the program), never while the user types.
    void pathChanged(const QString& text);
    void sourceEntered();
    // The end of a load thread of scan `scan` (a stopped scan's late results are ignored).
    void loadThreadFinished(HDRBatchLoadThread* thread, quint32 scan);
    void calculatePreview(quint32 index, quint32 pass);
    void previewsThreadFinished();
    void progressCancelRequested();
    void batchProcessFinished();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    // Runs the work the processing thread queued for the interface thread.
    void runWindowRequests();
    void sourceTextChanged(const QString& text);

private:
    // Runs `work` on the interface thread and waits for it (called by the processing thread). The request
    // travels in a queue under a std::mutex and its end is signalled by a condition variable, so the order of
    // the two threads' steps is plain to a data-race checker too.
    void runOnWindowThread(const std::function<void()>& work);
    // A run's box k is processed: it is unticked and hidden (its series went already).
    void hideProcessedSeries(quint32 k);
    void setImagesTitle(bool withCount);
    void releaseLoadThread(HDRBatchLoadThread* thread);
    // The listing of the current scan ended: the files are loaded. A cancelled listing's end only frees it.
    void scanThreadEnded(HDRBatchScanThread* thread);
    // Ends the running listing without waiting for it (it ends by itself at its next entry).
    void cancelScan();
    // Cancels every listing and waits for it (closing and destruction).
    void endScans();
    void addSkippedFile(const QString& path, const QString& reason);
    void clearSkippedFiles();

    IBatchOperatorDock* m_pOperatorDock;
    IBatchPresetSource* m_pPresets;
    IBatchWindowHost* m_pHost;
    std::unique_ptr<IBatchWindowHost> m_pDefaultHost; // when none was given

    QLineEdit* m_pSourceEdit = nullptr;
    QPushButton* m_pSourceButton = nullptr;
    QCheckBox* m_pRecursiveCheck = nullptr;
    QLineEdit* m_pTargetEdit = nullptr;
    QPushButton* m_pTargetButton = nullptr;
    QComboBox* m_pFormatCombo = nullptr;
    QPushButton* m_pRawButton = nullptr;
    QComboBox* m_pHDRPresetCombo = nullptr;
    QCheckBox* m_pPanoramaCheck = nullptr;
    QComboBox* m_pPresetCombo = nullptr;
    QGroupBox* m_pSourceGroup = nullptr;
    QGroupBox* m_pTargetGroup = nullptr;
    QGroupBox* m_pProcessingGroup = nullptr;
    QGroupBox* m_pImagesGroup = nullptr;
    QString m_sImagesTitle;
    QScrollArea* m_pScrollArea = nullptr;
    QWidget* m_pSeriesContent = nullptr;
    QVBoxLayout* m_pSeriesLayout = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QProgressBar* m_pProgressBar = nullptr;
    QPushButton* m_pDefaultButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    QPushButton* m_pStartButton = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    QLabel* m_pHoverPreview = nullptr;
    QLabel* m_pSkippedLabel = nullptr;
    QListWidget* m_pSkippedList = nullptr;

    int m_iBrowserMode = 0;
    QVector<HDRBatchExposureWidget*> m_seriesWidgets;
    QString m_sScannedFolder;
    QString m_sEnteredSource; // the source as the user last finished it
    QString m_sDroppedPath;
    QString m_sSavedInfoText;
    int m_savedPanorama = 0, m_savedTimingLog = 0, m_savedStructureType = 0, m_savedTMMultiple = 0;
    VecSExp m_seriesToOpen;
    bool m_bRunRequested = false;

    // Listing, loading and previews.
    HDRBatchScanThread* m_pScanThread = nullptr;
    QVector<HDRBatchScanThread*> m_endingScans; // cancelled listings not yet ended
    int m_iScanSkipped = 0;                     // files of the current scan that were skipped
    QVector<HDRBatchLoadThread*> m_loadThreads;
    quint32 m_uScan = 0;
    int m_iLoaded = 0;
    int m_iRunning = 0;
    bool m_bLoading = false;
    HDRBatchPreviewsThread* m_pPreviewsThread = nullptr;
    QSemaphore m_previewTurn;
    quint32 m_uPreviewPass = 0;
    bool m_bPreviewsDone = false;
    int m_iPreviewFirst = -1, m_iPreviewSecond = -1;
    bool m_bRecompute = true;

    // The run.
    HDRProgressThread* m_pProgressThread = nullptr;
    std::atomic<bool> m_bCancel{false};
    HDRBatchProcessThread* m_pProcessThread = nullptr;
    std::unique_ptr<BatchRunServices> m_pRunServices;
    struct WindowRequest {
        std::function<void()> work;
        bool done = false;
    };
    std::mutex m_requestMutex;
    std::condition_variable m_requestDone;
    std::deque<WindowRequest*> m_requests;

    QRecursiveMutex m_lock;
};
