// The program's one top-level window: owner of every dock, child window, action, menu and tool bar, of the
// current series and of the usage statistics, and the host through which the other layers reach the window.
#pragma once

#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/tool_types.h"
#include "model/exposure/CExposure.h"
#include "pipeline/CPostProcessing.h"
#include "gui/widgets/widget_host.h"
#include "model/services/IMainWindowServices.h"
#include "program/CResultOutput.h"
#include "program/MainWindowParts.h"

#include <QMainWindow>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

#include <chrono>
#include <functional>
#include <memory>

class CExposure;
class CExposureSeries;
class CProjectStore;
class HDRAboutWindow;
class HDRBenchmarkWindow;
class HDRStyleSelectWindow;
class CPostProcessing;
class CStyleEngine;
class HDRImagePreview;
class HDRInfoDockWidget;
class HDRStatistic;
class HDRStatisticWindow;
class HDRTimelineDockWidget;
class QAction;
class QComboBox;
class QDialog;
class QTimer;
class QDockWidget;
class QMenu;
class QToolBar;

class HDRMainWindow : public QMainWindow,
                      public IWidgetHost,
                      public IMainWindowServices,
                      public ICurrentSeriesPicture,
                      public IPostProcessingDockHost,
                      public IResultOutputHost,
                      public IToolImageSource {
    Q_OBJECT
public:
    explicit HDRMainWindow(const QString& commandLine = QString());
    ~HDRMainWindow() override;

    // --- window parts -----------------------------------------------------------------------------------
    void createActions();
    void createMenus();
    void createToolBars();
    // Clears "toolBar" and fills it with the image set (true) or the start set (false).
    void fillToolBar(bool imageLoaded);
    void restoreSelectedApplication();
    void storeSelectedApplication();
    // Fills the display names and program paths of the installed sibling programs of the family.
    void lookForInstalledProducts();
    void hideStageDocks();
    void updateWindowTitle() override;
    // What the window frame shows for a title that names the program first: the platform appends " — " and
    // the application's display name to every title that does not end with it, so the rest of the title goes
    // in front and the name stays at the end, named once. Other titles go through unchanged.
    static QString frameTitle(const QString& title, const QString& displayName);
    void defaultChildWindowSize(int& width, int& height) const;
    QSize defaultChildWindowSize() const override;
    QString homepageUrl() const override { return m_sHomepageUrl; }
    // Places tool bars and docks in their default areas (and counts a reset).
    void restoreDefaultWindowStateLayout();
    // Writes (true) or restores (false) the layout kept in "window.ini".
    void saveRestoreWindowState(bool save);
    void updateStyleMenu();
    void applyApplicationStyle();
    CStyleEngine* styleEngine() const { return m_pStyleEngine.get(); }

    // --- IWidgetHost ------------------------------------------------------------------------------------
    std::optional<QRect> mainWindowGeometry() const override;
    bool isInfoChecked() const override;
    void setInfoChecked(bool on) override;
    void showInfoClickedExternal(bool on) override;
    QString infoHtml() const override;
    void setInfoText(const QString& html) override;
    void hideInfoDock() override;

    // --- IMainWindowServices ----------------------------------------------------------------------------
    void markProjectModified() override;
    HDRStatistic* statistic() const override { return m_pStatistic; }
    CExposureSeries* series() const override { return m_pExposureSeries; }
    void replaceSeries(CExposureSeries* series) override;
    bool removeDir(const QString& path) override;
    int undoLevel() const override;
    void setUndoLevel(int level) override;
    void saveUndoLevel() override;
    void loadUndoLevel(int n) override;
    // The options' folder i: 0 projects, 1 exposure series, 2 single images, 3 result pictures.
    QString defaultPath(int i) const override;

    // --- the window's answers to the rest of the program ------------------------------------------------
    void refreshCompareDock() override;
    bool isPostProcessingDockVisible() const override;
    bool isExposureDockVisible() const override;
    QSize previewAreaSize() const override;
    float compressionValue() const override;
    void setResultReady(bool ready) override;
    void setRefreshSuppressed(bool suppressed) override;
    bool greyPreview() const override { return m_bGreyPreview; }
    void setGreyPreview(bool on) override { m_bGreyPreview = on; }
    int changeCounter() const override { return m_iResultCount; }
    void setChangeCounter(int count) override { m_iResultCount = count; }
    void showLoadedSeries(bool fromProject, bool postProcessing, bool fromList) override;
    int progressDelay() const override;
    QString currentKernelName() const override;
    void currentOperatorParameters(float (*block)[256]) const override;
    const quint16* currentSeriesBuffer(int* width, int* height) const override;
    bool previewModeButtonVisible() const override;

    // --- IResultOutputHost: what the output commands ask of the window ---------------------------------
    QWidget* dialogParent() override { return this; }
    CropResult execCrop() override;
    QString resultFolder() const override;
    QString selectedExternalEditor() const override;
    void chooseExternalEditor() override;
    bool togglePreviewModeButton() override;
    QString selectedSiblingApplication() const override;
    float compressionRelativeValue() const override;
    void setCompressionRelativeValue(float value) override;
    QPoint windowCentre() const override;
    // The output commands (save, send, print, help) the window forwards its actions to.
    CResultOutput* resultOutput() const { return m_pResultOutput.get(); }

    // --- workflow stages, loading and processing -------------------------------------------------------
    // 0 none, 1 exposure series, 2 HDR operator, 3 presets, 4 post-processing; other values act as 0.
    void setWorkflowStage(int stage);
    int workflowStage() const { return m_iWorkflowStage; }
    // Makes sure a series exists and hands it the HDR operator dock's kernel and parameter block; a new
    // series first shows the RAW development window when rawDevelopmentAsked().
    void ensureExposureSeries();
    bool rawDevelopmentAsked() const;
    void showLoadedSeries(bool fromProject, bool postProcessing);
    // Renders the histogram of an exposure, else (fromResult) of the main work buffer, into the histogram
    // dock (toDock) or the preview, and a 32 x 28 icon of it into the first "Histogramm" action.
    void updateHistogramImages(IExposure* exposure, bool fromResult, int width, int height, bool toDock);
    void refreshPreview(bool showSelected, bool updatePicture, bool resetDock);
    void recalculateExposureSeries();
    void refreshExposureDock();
    // The buffers the viewers and tools read: the series result by preview mode; the result (the main work
    // buffer while the exposure dock is hidden); the active exposure; the processed picture on display.
    // Null and 0 x 0 where there is nothing.
    uint16_t* currentSeriesBuffer(int& width, int& height) const;
    uint16_t* currentResultBuffer(int& width, int& height) const override;
    uint16_t* currentExposureBuffer(int& width, int& height) const;
    uint16_t* currentDisplayBuffer(int& width, int& height) const;

    // Hands the window one of its parts (not owned; null removes it). A dock is placed, hidden, and its
    // visibility and signals are connected.
    void installPresetsDock(IPresetsDock* dock);
    // Builds the presets dock ("Voreinstellungen") and installs it.
    void createPresetsDock();
    // Builds the preset combination window over the presets dock (construction step 15).
    void createPresetCombineWindow();
    void installExposureDock(IExposureDock* dock);
    void installExifDock(IExifDock* dock);
    void installHistogramDock(IHistogramDock* dock);
    void installCompareDock(ICompareDock* dock);
    void installCropWindow(ICropWindow* window) { m_pCropWindow = window; }
    void installOptionsWindow(IOptionsWindow* window) { m_pOptionsWindow = window; }
    void installRawDevelopmentWindow(IRawDevelopmentWindow* window) { m_pRawDevelopmentWindow = window; }
    void installBatchWindow(IBatchWindow* window) { m_pBatchWindow = window; }
    // Builds the options window ("options_window") and the RAW development window and installs them
    // (MainWindowOptions.cpp).
    void createSettingsWindows();
    // The image tools, built as children named "geometry_painter_window", "texture_selector_window" and
    // "crop_window" (MainWindowTools.cpp); the painter follows a reprocessed result while it is shown.
    void createGeometryPainter();
    void createTextureSelector();
    void createCropWindow();
    // The panorama viewer ("panorama_window") and the sequence player ("sequence_player_window"), and their
    // reset for a new project (MainWindowViewers.cpp).
    void createPanoramaView();
    void createSequencePlayer();
    void resetViewerWindows();
    void updateGeometryPainterIfVisible();
    // Builds the batch window with its adapters to the HDR operator dock, the options, the RAW development
    // window and the info dock, and installs it (MainWindowBatch.cpp).
    void createBatchWindow();
    IPresetsDock* presetsDock() const { return m_pPresets; }
    // The progress steps of loading a list: 3, plus one each for alignment with a correction, exposure
    // optimisation and deghosting as the RAW development options ask.
    static int loadStepCount();
    // Tests only: sees each tested list right before the series loads it.
    static std::function<void(const VecSExp&)> s_seriesListObserver;
    IExposureDock* exposureDock() const { return m_pExposureDock; }

    // --- projects and undo points (kept by the project store) -------------------------------------------
    CProjectStore* projectStore() const { return m_pProjectStore; }
    // The question about unsaved work: 1 saved, 0 not saved ("Nein"), -1 cancelled or the save failed.
    int askSaveProject(bool withCancel);
    // Removes every undo point.
    void clearUndo();

    // --- ICurrentSeriesPicture --------------------------------------------------------------------------
    std::optional<SSeriesPicture> currentSeriesPicture() const override { return std::nullopt; }

    // The presets-dock pause counter shared with the processing code; ResumePresetsTimer leaves one level.
    static int s_iPresetsPause;
    void ResumePresetsTimer();

    // --- members read and written by the parts of the window --------------------------------------------
    CExposureSeries* m_pExposureSeries = nullptr;
    CPostProcessing* m_pCurrentPostProcessing = nullptr;
    // The exposure the preview shows instead of the result (null: the result), and whether it shows its
    // picture (true) or its weight map.
    CExposure* m_pSelectedExposure = nullptr;
    bool m_bSelectedShowsPicture = true;
    // The change counter: 0 after a new project, raised with every new result.
    int m_iResultCount = 0;
    // The new-project flags: the grey start view, and the presets dock's request to apply its presets again.
    bool m_bGreyPreview = true;
    bool m_bApplyPresetsAgain = false;
    int m_iWorkflowStage = 0;
    QString m_sProjectFile;
    int m_iSaveMode = 8;
    int m_iUndoLevel = -1;
    int m_iMaxUndoLevel = -1;
    QString m_sSettingsFolder;
    int m_iStyleCode = 3;
    int m_iStyleColor = 0x5F5F5F;
    bool m_bStyleBorder = true;
    QString m_sStartText;
    QString m_sHomepageUrl;
    QString m_sUpdatepageUrl;
    QString m_sOpenImageFilter;
    QString m_sSaveImageFilter;
    QString m_sProjectFilter;
    QStringList m_lstKestovaNames;
    QStringList m_lstKestovaApplications;
    QComboBox* m_pSelectedKestovaComboBox = nullptr;
    HDRStatistic* m_pStatistic = nullptr;

    QMutex m_PixmapMutex;
    QWaitCondition m_PixmapWait;
    bool m_bPixmapDone = false;

    QAction* newProjectAct = nullptr;
    QAction* openProjectAct = nullptr;
    QAction* saveProjectAct = nullptr;
    QAction* saveProjectAsAct = nullptr;
    QAction* loadImageAct = nullptr;
    QAction* exposureSeriesBrowseAct = nullptr;
    QAction* saveResultImageAct = nullptr;
    QAction* printResultImageAct = nullptr;
    QAction* sendResultImageToKestovaAct = nullptr;
    QAction* sendResultImageToAct = nullptr;
    QAction* setUndoAct = nullptr;
    QAction* getUndoAct = nullptr;
    QAction* timelineAct = nullptr;
    QAction* sequencePlayerAct = nullptr;
    QAction* panoramaViewAct = nullptr;
    QAction* compareWindowAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* postProcessingAct = nullptr;
    QAction* rawDevelopmentAct = nullptr;
    QAction* restoreDefaultWindowStateAct = nullptr;
    QAction* propertiesAct = nullptr;
    QAction* batchProcessingAct = nullptr;
    QAction* homepageAct = nullptr;
    QAction* updatePageAct = nullptr;
    QAction* helpAct = nullptr;
    QAction* statisticAct = nullptr;
    QAction* benchmarkAct = nullptr;
    QAction* aboutAct = nullptr;
    QAction* showInfoAct = nullptr;
    QAction* showExifAct = nullptr;
    QAction* showHistogramAct = nullptr;
    QAction* showFullscreenAct = nullptr;
    QAction* showHistogramMenuAct = nullptr;
    QAction* m_pStyleSheet1Act = nullptr;
    QAction* m_pStyleSheet2Act = nullptr;
    QAction* m_pStyleSheet3Act = nullptr;
    QAction* m_pStyleSheet4Act = nullptr;
    QAction* m_pStyleSheet5Act = nullptr;
    QAction* m_pStyleSheet6Act = nullptr;
    QAction* m_pStyleSheet7Act = nullptr;
    QAction* m_pStyleSheetFreeAct = nullptr;
    QAction* frameColorAct = nullptr;

    QMenu* m_pFileMenu = nullptr;
    QMenu* m_pProjectMenu = nullptr;
    QMenu* m_pEditMenu = nullptr;
    QMenu* m_pViewMenu = nullptr;
    QMenu* m_pStyleMenu = nullptr;
    QMenu* m_pExtrasMenu = nullptr;
    QMenu* m_pInfoMenu = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QToolBar* m_pToolBarImage = nullptr;

    // Docks built by later parts of the program stay null until they exist; every use checks.
    QDockWidget* m_pExposureSeriesDock = nullptr;
    QDockWidget* m_pHDROperatorDock = nullptr;
    QDockWidget* m_pExifDock = nullptr;
    QDockWidget* m_pHistogramDock = nullptr;
    QDockWidget* m_pPresetsDockWidget = nullptr;
    QDockWidget* m_pPostProcessingDockWidget = nullptr;
    QDockWidget* m_pCompareDock = nullptr;
    HDRInfoDockWidget* m_pInfoDockWidget = nullptr;
    HDRInfoDockWidget* m_pInfoDockWidgetStart = nullptr;
    HDRTimelineDockWidget* m_pTimelineDock = nullptr;
    HDRStatisticWindow* m_pStatisticWindow = nullptr;
    HDRBenchmarkWindow* m_pBenchmarkWindow = nullptr;
    HDRAboutWindow* m_pAboutWindow = nullptr;
    HDRStyleSelectWindow* m_pStyleSelectWindow = nullptr;
    // The preset combination window and the presets dock's preview timer, once those parts exist.
    QDialog* m_pPresetCombineWindow = nullptr;
    QTimer* m_pPresetsRefreshTimer = nullptr;
    HDRImagePreview* m_pPreview = nullptr;

    // The joined command line, opened once start-up has finished.
    QString m_sCommandLine;

    // --- start-up: shortcuts, textures, opening from outside (MainWindowStartup.cpp) ---------------------
    void applyShortcuts();
    static void loadTextures();
    static void loadTextureFile(const QString& name, int slot, int width, int height, int bytesPerPixel, int kind);
    // Opens the project, picture or list of pictures a command line names.
    void openFromCommandLine(const QString& commandLine);
    // Tests only: when set, sees each open from outside ("openProject", "loadImage", "loadExposureLatitude",
    // "setDroppedPath", "exposureSeriesBrowse" with its paths) instead of the open.
    static std::function<void(const char*, const QStringList&)> s_externalOpenRecorder;

signals:
    void CreatePixmapThreadSafeSignal();

public slots:
    void SelectedKestovaComboBoxChanged(int index);
    void exit();
    void homepage();
    void updatePage();
    void statistic();
    void benchmark();
    void about();
    void sequencePlayer();
    void panoramaView();
    void OnCompareWindowAct();
    void OnCompareWindowClosed();
    void OnTimelineWindowClosed();
    void showInfoClicked();
    void infoDockClosed();
    void showExifClicked();
    void exifDockClosed();
    void showHistogramClicked();
    void histogramDockClosed();
    void frameColorClicked(bool on);
    void presetCombineClicked();
    void styleSheetActClicked();
    void restoreDefaultWindowState();
    void resetWindowState();
    void CreatePixmapThreadSafeSlot() {}
    // A later start's command line, handed over through the single-instance channel.
    void receiveMessage(QString message);
    void alignScrollClicked() {}
    void alignRotateClicked() {}
    void alignZoomClicked() {}
    void alignDetailClicked() {}
    void alignMikroClicked() {}
    void weightDrawQuit() {}
    void OnTimelineWindowAct() {}
    void showFullscreenClicked() {}
    void showLimitsClicked();
    void showHeatmapClicked();
    void geometryClicked();
    // Workflow and loading.
    void dockVisibilityChanged(bool visible);
    void highlightPresetsDockWidget();
    void highlightPostProcessingDockWidget() override;
    void loadImage(const QString& path);
    void loadImage();
    void loadExposureLatitude(const QStringList& files);
    void loadExposureLatitude();
    bool newProject() override;
    // The two halves of newProject, for the roads that choose a file in between: the question about unsaved
    // work (false when the user cancelled it) and the new, empty work without another question.
    bool confirmDiscard() override;
    void discardWork() override;
    bool batchProcessing();
    bool exposureSeriesBrowse();
    // Processing.
    void updateCurrentPostProcessing();
    void updatePostProcessing(CPostProcessing* stack, IPresetTile* tile);
    void updatePostProcessing(CPostProcessing* stack, IPresetTile* tile, bool thumbnailOnly);
    void postProcessing();
    void operatorUpdated();
    void operatorUpdatedForced();
    void refreshClicked();
    void realTimeModeToggled(bool on);
    void previewModeToggled(bool on);
    void activateExposure(CExposure* exposure, bool active);
    void syntheticExposure(CExposure* exposure);
    void deleteExposure(CExposure* exposure);
    void displayExposureColour(CExposure* exposure);
    void displayExposureWeightmap(CExposure* exposure);
    void globalWeightChanged(CExposure* exposure, f32 weight);
    void synExposureValueChanged(CExposure* exposure, f32 value);
    void weightSliderUpdated();
    void showResultImage();
    void editExposureLatitude();
    void editWeightMaps(bool on);
    void editWeightMaps();
    void properties();
    // Runs the RAW development window modally.
    void rawDevelopment();
    void updateHistogram();
    void showHistogram();
    void openProject();
    void saveProject();
    void saveProjectAs();
    void setUndo();
    void getUndo();
    // Output: saving, sending, printing, help.
    bool saveResultImage(const QString& path, bool sendTo = false);
    bool saveResultImage();
    bool saveResultImageAndSendTo(const QString& program);
    bool sendResultImageTo();
    bool sendResultImageToKestova();
    bool startProgramDetached(const QString& program, const QStringList& arguments);
    bool printResultImage();
    void help();
    // Sequence outputs: the depth map, the animations and the exposure series for an external editor.
    void saveDepthMap() override;
    void saveAnimationVideo(int quality, const QString& author, const QString& title);
    void saveAnimationVideo(int, int, int quality, int, int, int, int, int, const QString& author,
                            const QString& title);
    void saveWebAnimation(int quality, const QString& author, const QString& title);
    void saveWebAnimation(int, int, int quality, int, int, int, int, int, const QString& author,
                          const QString& title);
    void createExposureSeries(QString path);
    void createExposureSeries();
    void exportExposureSeries(QString path);
    void exportExposureSeries();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class PresetsPause;
    void count(const char* key);
    // Pieces the processing slots share.
    bool presetsDockVisible() const;
    const uint16_t* seriesSource(int& width, int& height, bool previewSize) const;
    void mainRun(CPostProcessing* stack, bool thumbnail);
    void tileRun(CPostProcessing* stack, IPresetTile* tile, bool previewSize);
    void refreshAllPresets();
    void forgetCurrentStack();
    void setStageDock(QWidget* dock, bool visible);
    void histogramFlags(int flags[5]) const;
    QSize histogramPictureSize() const;
    void showExifOf(CExposure* exposure);
    void showExposurePixmap(CExposure* exposure, bool weightMap);
    void connectDockVisibility(QWidget* dock);
    bool recalculateSeriesNow(bool forced);
    void renderPresetsAgain();
    QString dialogStartFolder(const QString& optionsFolder) const override;
    void setSeriesActions(bool on);
    void openFromOutside(const char* what, const QStringList& paths);
    // Whether the work may go for a picture or project that comes from outside (a later start's hand-over, a
    // drop): without unsaved work at once; with it only after the question the File menu's open asks, false
    // when the user cancelled it (or the save it asked for failed).
    bool mayReplaceWorkFromOutside();
    // Decodes the chosen files in full and, when any gives a whole picture, gives up the work for them and
    // loads them.
    void openChosenFiles(const QStringList& files);
    // The same for a list of entries; true when a series was loaded. Files without a whole picture are left
    // out with their error line; with none left, or when the stop was clicked before the work was given up
    // for the new pictures, the work stays exactly as it was.
    bool openDecodedList(const VecSExp& list);
    // Loads the list into a new series and shows it, under `progress` when the read's window carries on
    // (its stop disabled), else under a window of its own.
    void loadExposureLatitudeVecSExp(VecSExp& list, std::unique_ptr<HDRProgressThread> progress = nullptr);
    // After the browser was left without a series: the kept series is the current one again and the views
    // show it again (the browser's pictures used the same engine buffers and preview scale).
    void takeBackWorkAfterBrowser(float previewScale);
    // Set while an open runs whose question about the work was already answered (a hand-over, a drop, the
    // browser): the open asks no second time.
    bool m_bWorkReleased = false;
    // The engine's project flag as it was before the command line being opened changed it; -1 outside.
    int m_iCallerProjectFlag = -1;

    IPresetsDock* m_pPresets = nullptr;
    IExposureDock* m_pExposureDock = nullptr;
    IExifDock* m_pExif = nullptr;
    IHistogramDock* m_pHistogram = nullptr;
    ICompareDock* m_pCompare = nullptr;
    ICropWindow* m_pCropWindow = nullptr;
    IOptionsWindow* m_pOptionsWindow = nullptr;
    IRawDevelopmentWindow* m_pRawDevelopmentWindow = nullptr;
    IBatchWindow* m_pBatchWindow = nullptr;
    bool m_bBrowserRequest = false;
    void openWebPage(const char* key, const char* placeholder, const QString& address);

    std::unique_ptr<CStyleEngine> m_pStyleEngine;
    std::unique_ptr<CResultOutput> m_pResultOutput;
    CProjectStore* m_pProjectStore = nullptr;
};

// The one main window, set early in its construction.
extern HDRMainWindow* g_pMainWindow;
