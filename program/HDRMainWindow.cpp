/*
 * Builds the main window and leads a picture series from loading through merging and tone mapping
 * to output. The constructor creates actions, docks and child windows, restores the layout and
 * opens what the command line names. Workflow stages 0 to 4 decide which docks show; slots change
 * the series or the current stack, recompute under a progress window and redraw the preview. The
 * series, the selected exposure and the current stack are shared state: the last two are pointers
 * that must be dropped when what they point to goes. Tile and main runs use the same work buffer,
 * so their order matters.
 */
#include "program/HDRMainWindow.h"

#include "app/project/CProjectStore.h"
#include "app/benchmark/HDRBenchmarkWindow.h"
#include "app/statistic/HDRStatisticWindow.h"
#include "app/style/CStyleEngine.h"
#include "engine/mp_settings.h"
#include "engine/mp_settings_folder.h"
#include "engine/mp_tasks.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdrslider.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/IRawDevelopmentOptions.h"
#include "model/threads/CImageLoader.h"
#include "pipeline/LastSaveSettings.h"
#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/tools/stencil_painter.h"
#include "gui/viewers/hdr_timeline_dock.h"
#include "gui/widgets/application_cursors.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/safe_links.h"
#include "gui/widgets/screen_seam.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/ProjectFiles.h"
#include "model/services/HDRStatistic.h"
#include "program/FloatingDockPlacement.h"
#include "program/HDRAboutWindow.h"
#include "program/HDRInfoDockWidget.h"
#include "program/HDRStyleSelectWindow.h"
#include "program/post_processing_adapters.h"

#include <FreeImage.h>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QCheckBox>
#include <QStandardPaths>
#include <QWindow>
#include <QGuiApplication>

#include <cstdio>
#include <functional>

#ifndef OK_HOMEPAGE_URL
// Taken only when the build defines no address of its own.
#define OK_HOMEPAGE_URL "www.example.org/orvane-kestova"
#endif
#ifndef OK_UPDATEPAGE_URL
#define OK_UPDATEPAGE_URL "www.example.org/orvane-kestova"
#endif

// Not owning. The constructor sets it before anything else is built, and the destructor clears it
// if it still names that window.
HDRMainWindow* g_pMainWindow = nullptr;
// The number of nested pauses of the presets timer. At 0 the timer may run; PresetsPause and
// presetCombineClicked raise it, and ResumePresetsTimer lowers it.
int HDRMainWindow::s_iPresetsPause = 0;

namespace {

QString tooltipForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// Callers append a file name directly, as in "window.ini", so the path has to end with a
// separator.
QString settingsFolder() { return SettingsFolder::path(); }

// The representative colour and corner flag of each fixed style.
struct FixedStyle {
    int colour;
    bool rounded;
};
// The index is the style code: styleSheetActClicked takes entry k for the engine's styleAction(k).
// The order here must therefore follow the engine's order of actions.
constexpr FixedStyle kFixedStyles[7] = {{0x635F67, true},  {0x67675F, false}, {0x676767, true}, {0xBFBFBF, false},
                                        {0x5F5F67, true},  {0x6F5F5F, false}, {0x6F675F, true}};

// Sets the check mark without toggled reaching its listeners, for the cases where the dock or
// value behind the action has already changed. The earlier blocking state is put back rather than
// simply switched off, so a caller that had blocked the action itself keeps its block.
void setCheckedQuietly(QAction* action, bool on) {
    if (!action)
        return;
    const bool blocked = action->blockSignals(true);
    action->setChecked(on);
    action->blockSignals(blocked);
}

} // namespace

// The order of the steps matters. The actions exist before the docks and the layout code that read
// them, the tool bars before the preview that takes one of them, and every dock before the stored
// layout is laid over the default one. A new dock has to be created, and named, before step 20.
HDRMainWindow::HDRMainWindow(const QString& commandLine) : QMainWindow(nullptr), m_sCommandLine(commandLine) {
    // 1-2: members are set; the timer starts and the window becomes reachable.
    const auto started = std::chrono::steady_clock::now();
    // The window registers itself before its children are built, so that they can reach it through
    // these globals and hosts. A call that comes in early meets a window whose later members are
    // still null, which is why so many of the methods below test a dock or window before they use
    // it.
    g_pMainWindow = this;
    m_sHomepageUrl = QStringLiteral(OK_HOMEPAGE_URL);
    m_sUpdatepageUrl = QStringLiteral(OK_UPDATEPAGE_URL);
    WidgetHost::setHost(this);
    IMainWindowServices::install(this);
    PickerServices::setSeriesPictureSource(this);
    SetToolImageSource(this);

    // 3-7: settings folder, siblings, cursors, pixmap service, statistics.
    m_sSettingsFolder = settingsFolder();
    // Has to run before createActions, which fills the send-to box from the names found here.
    lookForInstalledProducts();
    InitCursors();
    // The automatic connection matters: when a worker thread emits the signal, the slot is queued
    // to the interface thread, the place where a QPixmap may be created.
    connect(this, &HDRMainWindow::CreatePixmapThreadSafeSignal, this, &HDRMainWindow::CreatePixmapThreadSafeSlot);
    m_pStatistic = new HDRStatistic(m_sSettingsFolder);
    count("m_iProgramStarted");

    // 8: the style.
    m_pStyleEngine = std::make_unique<CStyleEngine>(m_sSettingsFolder);
    m_pResultOutput = std::make_unique<CResultOutput>(this);
    // The style is loaded before the actions and menus, because createActions takes the style
    // actions and their menu from the engine. The three members are copies of the engine's state
    // and are refreshed in the same way after each style change.
    m_pStyleEngine->loadStyle();
    m_iStyleCode = m_pStyleEngine->styleCode();
    m_iStyleColor = m_pStyleEngine->styleColor();
    m_bStyleBorder = m_pStyleEngine->styleBorder();
    applyApplicationStyle();

    // 9 is the widget kit's (its icon theme); 10: actions, menus, tool bars.
    createActions();
    // Projects and undo points are kept by the store, which enables the save action on a change and gives the
    // undo action its level icon.
    m_pProjectStore = new CProjectStore(this, saveProjectAct, getUndoAct, this);
    createMenus();
    createToolBars();
    setContextMenuPolicy(Qt::NoContextMenu);

    // 11: the stage and information docks, each hidden once named.
    InstallExposureDock(this);
    auto* hdrOperatorDock = new HDROperatorDockWidget(tr("HDR Algorithmen"), this);
    // saveState and restoreState recognise docks and tool bars by their object names, so these
    // names are part of the stored layout. A dock that is renamed loses its stored place, and one
    // without a name cannot be restored.
    hdrOperatorDock->setObjectName("m_pHDROperatorDock");
    hdrOperatorDock->hide();
    m_pHDROperatorDock = hdrOperatorDock;
    InstallInfoDocks(this);
    createPresetsDock();
    auto* postProcessingDock = new HDRPostProcessingDockWidget(tr("Expertenmodus"), this);
    postProcessingDock->setObjectName("m_pPostProcessingDockWidget");
    postProcessingDock->hide();
    postProcessingDock->setSettingsFolder(m_sSettingsFolder);
    postProcessingDock->restoreCollapsedState();
    m_pPostProcessingDockWidget = postProcessingDock;
    // A change in a stage dock moves the workflow stage; the operator dock's changes recompute the series.
    connectDockVisibility(hdrOperatorDock);
    connectDockVisibility(postProcessingDock);
    connect(hdrOperatorDock, &HDROperatorDockWidget::operatorUpdated, this, &HDRMainWindow::operatorUpdated);
    connect(hdrOperatorDock, &HDROperatorDockWidget::operatorUpdatedForced, this,
            &HDRMainWindow::operatorUpdatedForced);
    connect(postProcessingDock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing, this,
            &HDRMainWindow::updateCurrentPostProcessing);
    HDRPostProcessingDockWidget::setHost(this);

    // 12: the start text.
    m_sStartText = tr("Orvane Kestova Start");
    // The text names a general start picture; it is swapped for this edition's, so "startup.png"
    // in any case becomes "orvanestartuppro.png".
    m_sStartText.replace("startup.png", QString("orvane") + "startuppro.png", Qt::CaseInsensitive);
    m_sStartText.replace("CODE_HOMEPAGEURL", m_sHomepageUrl, Qt::CaseInsensitive);

    // 13-14: the info dock and the start-page dock.
    m_pInfoDockWidget = new HDRInfoDockWidget(tr("Informationen"), this);
    m_pInfoDockWidget->setObjectName("m_pInfoDockWidget");
    m_pInfoDockWidget->setVisible(false);
    connect(m_pInfoDockWidget, &HDRInfoDockWidget::closeClicked, this, &HDRMainWindow::infoDockClosed);
    g_pInfoDock = m_pInfoDockWidget;

    m_pInfoDockWidgetStart = new HDRInfoDockWidget(QString(), this);
    m_pInfoDockWidgetStart->setObjectName("m_pInfoDockWidgetStart");
    m_pInfoDockWidgetStart->setVisible(true);
    // An empty widget in place of the title bar leaves the start page with nothing to drag, float
    // or close it by.
    m_pInfoDockWidgetStart->setTitleBarWidget(new QWidget(m_pInfoDockWidgetStart));
    m_pInfoDockWidgetStart->setSizeConstrained(false);

    // 15: the child windows that exist.
    createSettingsWindows();
    m_pAboutWindow = new HDRAboutWindow(this, m_sHomepageUrl);
    m_pAboutWindow->setObjectName("about_window");
    m_pStyleSelectWindow = new HDRStyleSelectWindow(this);
    m_pStyleSelectWindow->setObjectName("styleseelect_window");
    createPanoramaView();
    createGeometryPainter();
    {
        // The spot-repair window and the compare dock.
        auto* stencil = new CStencilPainter(this);
        stencil->setObjectName("stencil_painter_window");
        InstallStencilPainter(this, stencil);
        createSequencePlayer();
        InstallCompareDock(this);
    }
    m_pTimelineDock = new HDRTimelineDockWidget(tr("Timeline Window"), this);
    m_pTimelineDock->setObjectName("timeline_window");
    m_pTimelineDock->setVisible(false);
    connect(m_pTimelineDock, &HDRTimelineDockWidget::SigClosed, this, &HDRMainWindow::OnTimelineWindowClosed);
    createTextureSelector();
    m_pStatisticWindow = new HDRStatisticWindow(this, m_pStatistic);
    m_pStatisticWindow->setObjectName("statistic_window");
    m_pBenchmarkWindow = new HDRBenchmarkWindow(this);
    m_pBenchmarkWindow->setObjectName("benchmark_window");
    createCropWindow();
    createBatchWindow();
    createPresetCombineWindow();

    // 16: the preview with its tool bar.
    m_pPreview = new HDRImagePreview(this, m_pToolBarImage, false);
    setCentralWidget(m_pPreview);
    m_pPreview->setVisible(false);
    m_pToolBarImage->setVisible(false);
    connect(m_pPreview, &HDRImagePreview::showLimitsClicked, this, &HDRMainWindow::showLimitsClicked);
    connect(m_pPreview, &HDRImagePreview::showHeatmapClicked, this, &HDRMainWindow::showHeatmapClicked);
    connect(m_pPreview, &HDRImagePreview::geometryClicked, this, &HDRMainWindow::geometryClicked);
    connect(m_pPreview, &HDRImagePreview::alignScrollClicked, this, &HDRMainWindow::alignScrollClicked);
    connect(m_pPreview, &HDRImagePreview::alignRotateClicked, this, &HDRMainWindow::alignRotateClicked);
    connect(m_pPreview, &HDRImagePreview::alignZoomClicked, this, &HDRMainWindow::alignZoomClicked);
    connect(m_pPreview, &HDRImagePreview::alignDetailClicked, this, &HDRMainWindow::alignDetailClicked);
    connect(m_pPreview, &HDRImagePreview::alignMikroClicked, this, &HDRMainWindow::alignMikroClicked);
    // Connected before the layout is restored: the stored frame colour is applied by toggling the
    // action, so it reaches the preview only through this signal.
    connect(frameColorAct, &QAction::toggled, m_pPreview, &HDRImagePreview::updateFrameColor);
    new PreviewLink(m_pPreview); // the post-processing dock's link to the mode button and caption
    new AnimationLink(this);     // the dock's web and video buttons

    // 17: shortcuts, then the file-dialog filters.
    applyShortcuts();
    {
        // The picture types, led by one entry that holds them all, so the dialog opens listing every picture
        // the program reads; all files last.
        const QStringList types = {"JPEG (*.jpeg *.jpg *.jp2 *.jif)",
                                   "TIFF (*.tif *.tiff *.tif32)",
                                   "BMP (*.bmp)",
                                   "PNG (*.png)",
                                   "PSD (*.psd)",
                                   "PCX (*.pcx)",
                                   "TARGA (*.tga)",
                                   "Open EXR (*.exr)",
                                   "Radiance RGBE (*.hdr)",
                                   "Portable Floatmap (*.pfm)",
                                   "Canon RAW (*.cr2 *.crw)",
                                   "Fuji RAW (*.raf)",
                                   "Hasselblad RAW (*.fff *.3fr)",
                                   "Leica RAW (*.dng)",
                                   "Kodak RAW (*.kdc *.dcr)",
                                   "Minolta RAW (*.mrw)",
                                   "Nikon RAW (*.nef *.nrw *.nrf)",
                                   "Olympus RAW (*.orf)",
                                   "Panasonic RAW (*.rw2 *.raw *.rwl)",
                                   "Pentax RAW (*.pef)",
                                   "Samsung RAW (*.srw)",
                                   "Sony RAW (*.sr2 *.srf *.arw)",
                                   "Photo CD (*.pcd)",
                                   "Portable Pixmap (*.ppm)",
                                   "others (*.koa *.iff *.lbm *.pict *.pct *.pic *.sgi)"};
        QStringList patterns;
        // Cuts the patterns out of each entry: "Fuji RAW (*.raf)" gives "*.raf)" from the bracket
        // on, and without its last character "*.raf". Each entry must therefore end with its one
        // pair of brackets, with nothing after it.
        for (const QString& type : types)
            patterns << type.section('(', 1).chopped(1);
        m_sOpenImageFilter = tr("Alle Bilder") + " (" + patterns.join(' ') + ");;" + types.join(";;") + ";;" +
                             tr("Alle Dateien") + " (*.*)";
    }
    m_sSaveImageFilter = QString("TIF 8-Bit (*.tif)") + ";;Jpeg 8-Bit (*.jpg)" + ";;TIFF 16-Bit (*.tiff)" +
                         ";;PNG 16-Bit (*.png)" + ";;Jpeg 16-Bit (*.jp2)";
    m_sProjectFilter = ";;" + tr("Orvane-Kestova Projektdatei") + " (*.orvaneProject)";
    // The store was created with the actions, before the filter was put together, so it gets its
    // copy here.
    m_pProjectStore->m_sProjectFilter = m_sProjectFilter;

    // 18-19: icon, title, drops.
    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    updateWindowTitle();
    setAcceptDrops(true);

    // 20-23: default layout, then the stored one over it; stage docks hidden; the start page.
    restoreDefaultWindowState();
    // restoreDefaultWindowState counts itself as a reset. The call made by the start is not one
    // the user asked for, so it is taken off the count again.
    if (m_pStatistic)
        m_pStatistic->add("m_iWindowsResetted", -1);
    // Laid over the default, so whatever the settings file lacks keeps its default place. The
    // stage docks are hidden only afterwards, because the stored state may bring back docks that
    // were visible when the window last closed, while no picture is loaded yet.
    saveRestoreWindowState(false);
    hideStageDocks();
    m_pInfoDockWidget->setInfoText(m_sStartText);
    m_pInfoDockWidgetStart->setInfoText(m_sStartText);

    // 24: the textures of the offered operators.
    loadTextures();

    // 25: the console line.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("%lld ms - MainWindow Init\n", static_cast<long long>(elapsed));
    std::fflush(stdout);

    // 26: what the command line names.
    openFromCommandLine(m_sCommandLine);
}

// Qt deletes the child docks and windows only after this body has run, so everything that could
// lead them back to the half-destroyed window is cut here first: signals, the timer's connections,
// and the global registrations.
HDRMainWindow::~HDRMainWindow() {
    // The docks and windows go after this destructor: none of their last signals may reach this window.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    if (m_pPresetsRefreshTimer)
        m_pPresetsRefreshTimer->disconnect(this);
    m_pPresetsRefreshTimer = nullptr;
    // Deletes the series and clears the selected exposure that points into it.
    replaceSeries(nullptr);
    // The send-to box has no parent while it stands in no tool bar.
    if (m_pSelectedKestovaComboBox && !m_pSelectedKestovaComboBox->parent())
        delete m_pSelectedKestovaComboBox;
    m_pSelectedKestovaComboBox = nullptr;
    HDRPostProcessingDockWidget::setHost(nullptr);
    // This registration and those below are taken back only while they still name this window. If
    // another object has been registered since, it stays in force.
    if (PickerServices::seriesPictureSource() == this)
        PickerServices::setSeriesPictureSource(nullptr);
    if (ToolImageSource() == this)
        SetToolImageSource(nullptr);
    if (WidgetHost::host() == this)
        WidgetHost::setHost(nullptr);
    if (IMainWindowServices::current() == this)
        IMainWindowServices::install(nullptr);
    if (g_pMainWindow == this)
        g_pMainWindow = nullptr;
    // Created without a parent, so Qt does not delete it with the children.
    delete m_pStatistic;
    m_pStatistic = nullptr;
}

// ---- actions, menus, tool bars --------------------------------------------------------------------------

void HDRMainWindow::createActions() {
    // Creates the action as a child of the window and gives it the name, icon and starting state.
    // Nothing is connected yet, so setting a check mark here starts no slot. The object name is
    // the member's own name, by which an action can be found again.
    auto make = [this](QAction*& member, const char* name, const char* icon, const QString& text, bool enabled,
                       bool checkable = false, bool checked = false) {
        member = new QAction(QIcon::fromTheme(QString::fromLatin1(icon), QIcon()), text, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setEnabled(enabled);
        member->setCheckable(checkable);
        if (checkable)
            member->setChecked(checked);
    };
    make(newProjectAct, "newProjectAct", "newProject", tr("Startseite"), true);
    make(openProjectAct, "openProjectAct", "openProject", tr("Projekt öffnen..."), true);
    make(saveProjectAct, "saveProjectAct", "saveProject", tr("Projekt speichern"), false);
    make(saveProjectAsAct, "saveProjectAsAct", "saveProjectAs", tr("Projekt speichern unter..."), false);
    make(loadImageAct, "loadImageAct", "loadImage", tr("orvane kestova Einzelbild laden..."), true);
    make(exposureSeriesBrowseAct, "exposureSeriesBrowseAct", "batchbrowser", tr("Bilddaten-Browser..."), true);
    make(saveResultImageAct, "saveResultImageAct", "saveResultImage", tr("Ergebnisbild speichern..."), false);
    make(printResultImageAct, "printResultImageAct", "ErgebnisbildDrucken", tr("Ergebnisbild drucken..."), false);
    make(sendResultImageToKestovaAct, "sendResultImageToKestovaAct", "sendResultImageToKestova",
         tooltipForm(tr("Überträgt das aktuelle Bild an die ausgewählte Anwendung der 'kestova'-Produktfamilie.")),
         false);

    // Has no parent until fillToolBar puts it into the bar, and gets none again each time the bar
    // is cleared. In that state the window must delete it itself, as the destructor does.
    m_pSelectedKestovaComboBox = new QComboBox;
    for (const QString& name : m_lstKestovaNames)
        m_pSelectedKestovaComboBox->addItem(name);
    m_pSelectedKestovaComboBox->setToolTip(
        tooltipForm(tr("Wählen Sie eine Anwendung der 'kestova'-Produktfamilie für die Übertragung.")));
    m_pSelectedKestovaComboBox->adjustSize();
    m_pSelectedKestovaComboBox->setFixedWidth(m_pSelectedKestovaComboBox->width());
    m_pSelectedKestovaComboBox->setMaxVisibleItems(30);
    // Restored before the connection below, so that choosing the stored entry does not write it
    // straight back to the file.
    restoreSelectedApplication();
    connect(m_pSelectedKestovaComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDRMainWindow::SelectedKestovaComboBoxChanged);

    make(sendResultImageToAct, "sendResultImageToAct", "sendResultImageTo", tr("Ergebnisbild extern öffnen"), false);
    make(setUndoAct, "setUndoAct", "UndoSpeichern", tr("Undopunkt setzen"), false);
    make(getUndoAct, "getUndoAct", "UndoLaden", tr("Undopunkt holen"), false);
    make(timelineAct, "timelineAct", "Timeline", tr("Timeline"), false, true);
    make(sequencePlayerAct, "sequencePlayerAct", "SequencePlayer", tr("Bildsequenz Player"), false);
    make(panoramaViewAct, "panoramaViewAct", "panorama", tr("Panorama Viewer"), true);
    make(compareWindowAct, "compareWindowAct", "CompareWindow", tr("Compare Window"), true, true);
    make(exitAct, "exitAct", "ProgramQuit", tr("Beenden"), true);
    make(postProcessingAct, "postProcessingAct", "postProcessing", tr("Tonemapping/Post-Processing"), false, true);
    make(rawDevelopmentAct, "rawDevelopmentAct", "rawdevelopment", tr("RAW-Entwicklung orvane..."), true);
    make(restoreDefaultWindowStateAct, "restoreDefaultWindowStateAct", "ResetWindowPositions",
         tr("Fenster zurücksetzen"), true);
    make(propertiesAct, "propertiesAct", "properties", tr("Einstellungen..."), true);
    make(batchProcessingAct, "batchProcessingAct", "batch", tr("Stapelverarbeitung..."), true);
    make(homepageAct, "homepageAct", "Web", tr("Orvane Kestova Homepage"), true);
    make(updatePageAct, "updatePageAct", "Web", tr("Orvane Kestova updatePage"), true);
    make(helpAct, "helpAct", "Help", tr("Hilfe"), true);
    make(statisticAct, "statisticAct", "Statistic", tr("Statistik"), true);
    make(benchmarkAct, "benchmarkAct", "Benchmark", tr("Benchmark"), true);
    make(aboutAct, "aboutAct", "About", tr("Über Orvane Kestova..."), true);
    make(showInfoAct, "showInfoAct", "help", tr("Informationsfenster"), false, true);
    make(showExifAct, "showExifAct", "showExifInfo", tr("Exif"), false, true);
    make(showHistogramAct, "showHistogramAct", "histogramm", tr("Histogramm"), false, true);
    make(showFullscreenAct, "showFullscreenAct", "HideInterface", tr("Interface ein/ausblenden"), false, true);
    make(showHistogramMenuAct, "showHistogramMenuAct", "histogramm", tr("Histogramm"), false, true);

    m_pStyleEngine->createStyleActions(this);
    // Three parallel tables: entry i of the engine's members, of the window's members and of the
    // names must all mean the same action. The engine creates the actions, and the window keeps
    // second pointers to them. createStyleActions must have run before the pointers are read.
    QAction* CStyleEngine::*styleMembers[8] = {
        &CStyleEngine::m_pStyleSheet1Act, &CStyleEngine::m_pStyleSheet2Act, &CStyleEngine::m_pStyleSheet3Act,
        &CStyleEngine::m_pStyleSheet4Act, &CStyleEngine::m_pStyleSheet5Act, &CStyleEngine::m_pStyleSheet6Act,
        &CStyleEngine::m_pStyleSheet7Act, &CStyleEngine::m_pStyleSheetFreeAct};
    QAction** windowMembers[8] = {&m_pStyleSheet1Act, &m_pStyleSheet2Act, &m_pStyleSheet3Act,
                                  &m_pStyleSheet4Act, &m_pStyleSheet5Act, &m_pStyleSheet6Act,
                                  &m_pStyleSheet7Act, &m_pStyleSheetFreeAct};
    const char* styleNames[8] = {"m_pStyleSheet1Act", "m_pStyleSheet2Act", "m_pStyleSheet3Act",
                                 "m_pStyleSheet4Act", "m_pStyleSheet5Act", "m_pStyleSheet6Act",
                                 "m_pStyleSheet7Act", "m_pStyleSheetFreeAct"};
    for (int i = 0; i < 8; ++i) {
        *windowMembers[i] = (*m_pStyleEngine).*styleMembers[i];
        (*windowMembers[i])->setObjectName(QString::fromLatin1(styleNames[i]));
        // All eight share one slot, which tells them apart by sender().
        connect(*windowMembers[i], &QAction::triggered, this, &HDRMainWindow::styleSheetActClicked);
    }
    m_pStyleMenu = m_pStyleEngine->m_pStyleMenu;

    // Starts checked and without a text. The text comes from frameColorClicked, which runs for the
    // first time when restoreDefaultWindowState finds the action checked and toggles it off, so
    // the connection further down is needed before that.
    make(frameColorAct, "frameColorAct", "FrameColor", QString(), false, true, true);

    // The actions whose windows and work are part of this window connect now; the others stay disabled and
    // unconnected until their part of the program arrives.
    connect(timelineAct, &QAction::triggered, this, &HDRMainWindow::OnTimelineWindowAct);
    connect(exitAct, &QAction::triggered, this, &HDRMainWindow::exit);
    connect(restoreDefaultWindowStateAct, &QAction::triggered, this, &HDRMainWindow::resetWindowState);
    connect(homepageAct, &QAction::triggered, this, &HDRMainWindow::homepage);
    connect(updatePageAct, &QAction::triggered, this, &HDRMainWindow::updatePage);
    connect(aboutAct, &QAction::triggered, this, &HDRMainWindow::about);
    // The cast picks the overload without arguments, as a plain member pointer would be ambiguous.
    connect(statisticAct, &QAction::triggered, this, static_cast<void (HDRMainWindow::*)()>(&HDRMainWindow::statistic));
    connect(showInfoAct, &QAction::triggered, this, &HDRMainWindow::showInfoClicked);
    connect(showExifAct, &QAction::triggered, this, &HDRMainWindow::showExifClicked);
    connect(showHistogramAct, &QAction::triggered, this, &HDRMainWindow::showHistogramClicked);
    connect(showHistogramMenuAct, &QAction::triggered, this, &HDRMainWindow::showHistogramClicked);
    connect(showFullscreenAct, &QAction::triggered, this, &HDRMainWindow::showFullscreenClicked);
    connect(frameColorAct, &QAction::toggled, this, &HDRMainWindow::frameColorClicked);
    connect(openProjectAct, &QAction::triggered, this, &HDRMainWindow::openProject);
    connect(saveProjectAct, &QAction::triggered, this, &HDRMainWindow::saveProject);
    connect(saveProjectAsAct, &QAction::triggered, this, &HDRMainWindow::saveProjectAs);
    connect(setUndoAct, &QAction::triggered, this, &HDRMainWindow::setUndo);
    connect(getUndoAct, &QAction::triggered, this, &HDRMainWindow::getUndo);
    connect(newProjectAct, &QAction::triggered, this, &HDRMainWindow::newProject);
    connect(loadImageAct, &QAction::triggered, this, qOverload<>(&HDRMainWindow::loadImage));
    connect(exposureSeriesBrowseAct, &QAction::triggered, this, &HDRMainWindow::exposureSeriesBrowse);
    connect(batchProcessingAct, &QAction::triggered, this, &HDRMainWindow::batchProcessing);
    connect(postProcessingAct, &QAction::triggered, this, &HDRMainWindow::postProcessing);
    connect(saveResultImageAct, &QAction::triggered, this, qOverload<>(&HDRMainWindow::saveResultImage));
    connect(printResultImageAct, &QAction::triggered, this, &HDRMainWindow::printResultImage);
    connect(sendResultImageToAct, &QAction::triggered, this, &HDRMainWindow::sendResultImageTo);
    connect(sendResultImageToKestovaAct, &QAction::triggered, this, &HDRMainWindow::sendResultImageToKestova);
    connect(helpAct, &QAction::triggered, this, &HDRMainWindow::help);
    connect(compareWindowAct, &QAction::triggered, this, &HDRMainWindow::OnCompareWindowAct);
    connect(benchmarkAct, &QAction::triggered, this, &HDRMainWindow::benchmark);
    connect(panoramaViewAct, &QAction::triggered, this, &HDRMainWindow::panoramaView);
    connect(sequencePlayerAct, &QAction::triggered, this, &HDRMainWindow::sequencePlayer);
}

// Needs the actions and the style menu from createActions. A command can stand in several places,
// since menus and tool bars share the same QAction and with it the enabled state and the check
// mark.
void HDRMainWindow::createMenus() {
    m_pFileMenu = new QMenu(tr("Datei"), this);
    m_pFileMenu->addAction(newProjectAct);
    m_pFileMenu->addSeparator();
    m_pFileMenu->addAction(loadImageAct);
    m_pFileMenu->addAction(exposureSeriesBrowseAct);
    m_pFileMenu->addSeparator();
    m_pFileMenu->addAction(saveResultImageAct);
    m_pFileMenu->addAction(sendResultImageToAct);
    m_pFileMenu->addSeparator();
    m_pProjectMenu = new QMenu(tr("Projekte..."), this);
    m_pProjectMenu->setIcon(QIcon::fromTheme("menuProject"));
    m_pProjectMenu->addAction(openProjectAct);
    m_pProjectMenu->addAction(saveProjectAct);
    m_pProjectMenu->addAction(saveProjectAsAct);
    m_pFileMenu->addMenu(m_pProjectMenu);
    m_pFileMenu->addSeparator();
    m_pFileMenu->addAction(exitAct);

    m_pEditMenu = new QMenu(tr("Bearbeiten"), this);
    m_pEditMenu->addAction(postProcessingAct);

    m_pViewMenu = new QMenu(tr("Ansicht"), this);
    m_pViewMenu->addAction(showInfoAct);
    m_pViewMenu->addAction(showExifAct);
    m_pViewMenu->addAction(showHistogramMenuAct);
    m_pViewMenu->addSeparator();
    m_pViewMenu->addSeparator();
    m_pViewMenu->addMenu(m_pStyleMenu);
    m_pViewMenu->addSeparator();
    m_pViewMenu->addAction(frameColorAct);
    m_pViewMenu->addSeparator();
    m_pViewMenu->addAction(restoreDefaultWindowStateAct);
    updateStyleMenu();

    m_pExtrasMenu = new QMenu(tr("Extras"), this);
    m_pExtrasMenu->addAction(batchProcessingAct);
    m_pExtrasMenu->addAction(rawDevelopmentAct);
    m_pExtrasMenu->addSeparator();
    m_pExtrasMenu->addAction(propertiesAct);
    m_pExtrasMenu->addSeparator();
    m_pExtrasMenu->addAction(setUndoAct);
    m_pExtrasMenu->addAction(getUndoAct);

    m_pInfoMenu = new QMenu(tr("Information"), this);
    m_pInfoMenu->addAction(homepageAct);
    m_pInfoMenu->addAction(helpAct);
    m_pInfoMenu->addAction(updatePageAct);
    m_pInfoMenu->addSeparator();
    m_pInfoMenu->addAction(aboutAct);

    // The menu bar does not own the menus added to it; they belong to the window, which was given
    // to each as its parent.
    for (QMenu* menu : {m_pFileMenu, m_pEditMenu, m_pViewMenu, m_pExtrasMenu, m_pInfoMenu})
        menuBar()->addMenu(menu);
}

void HDRMainWindow::createToolBars() {
    auto make = [this](const char* name, const QString& title) {
        auto* bar = new QToolBar(title, this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setOrientation(Qt::Horizontal);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setIconSize(QSize(32, 32));
        // Disables the entry with which Qt's own list of docks and tool bars would let the user
        // hide the bar.
        bar->toggleViewAction()->setEnabled(false);
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        return bar;
    };
    m_pToolBar = make("toolBar", tr("Werkzeugleiste"));
    m_pToolBarImage = make("toolBarImage", tr("Bildfunktionen"));
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    addToolBar(Qt::TopToolBarArea, m_pToolBarImage);
    fillToolBar(false);
}

// Rebuilds the main tool bar as one of two fixed sets: the short one of the start page, with the
// ways to open something, or the full one for a loaded picture. It starts from an empty bar each
// time, so it can be called again in any state without doubling entries.
void HDRMainWindow::fillToolBar(bool imageLoaded) {
    if (m_pSelectedKestovaComboBox && m_pSelectedKestovaComboBox->parent() == m_pToolBar) {
        // Clearing the bar would delete the box with it; take it back first.
        m_pSelectedKestovaComboBox->hide();
        m_pSelectedKestovaComboBox->setParent(nullptr);
    }
    m_pToolBar->clear();
    if (!imageLoaded) {
        m_pToolBar->addAction(exposureSeriesBrowseAct);
        m_pToolBar->addSeparator();
        m_pToolBar->addAction(loadImageAct);
        m_pToolBar->addAction(openProjectAct);
        m_pToolBar->addSeparator();
        m_pToolBar->addAction(batchProcessingAct);
        return;
    }
    m_pToolBar->addAction(newProjectAct);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(saveProjectAct);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(postProcessingAct);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(saveResultImageAct);
    // Without a product found at the start, neither the send action nor its box appears, and the
    // box stays without a parent.
    if (!m_lstKestovaNames.isEmpty()) {
        m_pToolBar->addAction(sendResultImageToKestovaAct);
        m_pSelectedKestovaComboBox->setVisible(true);
        // setFixedWidth has set the minimum and maximum to the same value. Both are opened first,
        // or adjustSize could not find the width the entries need now; that width is then fixed
        // again.
        m_pSelectedKestovaComboBox->setMinimumWidth(0);
        m_pSelectedKestovaComboBox->setMaximumWidth(QWIDGETSIZE_MAX);
        m_pSelectedKestovaComboBox->adjustSize();
        m_pSelectedKestovaComboBox->setFixedWidth(m_pSelectedKestovaComboBox->width());
        m_pToolBar->addWidget(m_pSelectedKestovaComboBox);
    }
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(sendResultImageToAct);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(setUndoAct);
    m_pToolBar->addAction(getUndoAct);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(panoramaViewAct);
    m_pToolBar->addAction(compareWindowAct);
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(showInfoAct);
    m_pToolBar->addAction(showExifAct);
    m_pToolBar->addAction(showHistogramAct);
}

// The choice is stored by name and not by position, because the list is built anew at each start
// and its order can change. A stored name that is no longer there leaves the box on the entry it
// had.
void HDRMainWindow::restoreSelectedApplication() {
    if (!m_pSelectedKestovaComboBox)
        return;
    QSettings settings(settingsFolder() + "selectedexternal.ini", QSettings::IniFormat);
    if (!settings.contains("Selected"))
        return;
    const QString stored = settings.value("Selected").toString();
    // Does not stop at the first match: if the same name is listed twice, the last one is chosen.
    for (int i = 0; i < m_pSelectedKestovaComboBox->count(); ++i)
        if (m_pSelectedKestovaComboBox->itemText(i) == stored)
            m_pSelectedKestovaComboBox->setCurrentIndex(i);
}

void HDRMainWindow::storeSelectedApplication() {
    if (!m_pSelectedKestovaComboBox || m_lstKestovaNames.isEmpty())
        return;
    // An empty box gives -1. The index is also checked against the name list, since the name is
    // taken from there and not from the box.
    const int index = m_pSelectedKestovaComboBox->currentIndex();
    if (index < 0 || index >= m_lstKestovaNames.size())
        return;
    QSettings settings(settingsFolder() + "selectedexternal.ini", QSettings::IniFormat);
    settings.setValue("Selected", m_lstKestovaNames.at(index));
    // Writes the file at once instead of leaving it to a later moment.
    settings.sync();
}

void HDRMainWindow::SelectedKestovaComboBoxChanged(int index) {
    (void)index;
    storeSelectedApplication();
}

// Reads one ini file per product from a folder in the user's home and lists the products by family
// upwards, and within a family by version from 4 down to 0. Entries of family 1 version 2, family
// 0 version 1 and family 0 version 4 come out as 0/4, 0/1, 1/2. A missing folder gives an empty
// list.
void HDRMainWindow::lookForInstalledProducts() {
    m_lstKestovaNames.clear();
    m_lstKestovaApplications.clear();
    const QDir folder(QDir::homePath() + "/Kestova Series/");
    const QStringList files = folder.entryList({"*.ini"}, QDir::Files, QDir::Name);
    struct Entry {
        QString path, name, application;
        int family, version;
    };
    QVector<Entry> entries;
    int largest = 0;
    for (const QString& file : files) {
        QSettings ini(folder.filePath(file), QSettings::IniFormat);
        // Missing or unreadable numbers count as 0; missing texts stay empty and drop the entry in
        // the walk below.
        Entry entry{ini.value("Path").toString(), ini.value("Display_Name").toString(),
                    ini.value("Application").toString(), ini.value("Version_Family", 0).toInt(),
                    ini.value("Version_Version", 0).toInt()};
        // Families outside 0..16 are not ours to list; they also keep the walk below short.
        if (entry.family < 0 || entry.family > 16)
            continue;
        largest = qMax(largest, entry.family);
        entries.append(entry);
    }
    auto isProgram = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() && info.isFile() && info.isExecutable();
    };
    for (int family = 0; family <= largest; ++family) {
        // The walk is also a filter: an entry whose version lies outside 0 to 4 is read but
        // matches no pass and so is not listed. Family 2 with version 3 is left out by the test
        // inside.
        for (int version = 4; version >= 0; --version) {
            for (const Entry& entry : entries) {
                if (entry.family != family || entry.version != version || (family == 2 && version == 3))
                    continue;
                if (entry.name.isEmpty() || entry.application.isEmpty())
                    continue;
                // Two paths are built for the same product, from folder and display name and from
                // the application entry. Both must be executable files, and below they must lead
                // to the same file once links are resolved, so a link that points to the
                // registered program passes.
                const QString program = entry.path + "/" + entry.name;
                if (!isProgram(program) || !isProgram(entry.application))
                    continue;
                // The started program must be the registered one.
                if (QFileInfo(program).canonicalFilePath() != QFileInfo(entry.application).canonicalFilePath())
                    continue;
                // Both lists grow together, because position i in the box stands for application
                // i; selectedSiblingApplication depends on it.
                m_lstKestovaNames.append(entry.name);
                m_lstKestovaApplications.append(entry.application);
            }
        }
    }
    const QString line(61, QChar('_'));
    std::printf("%s\nLooking for installed Kestova products\n", line.toUtf8().constData());
    for (const QString& name : m_lstKestovaNames)
        std::printf("%s\n", name.toUtf8().constData());
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// ---- state of the window ----------------------------------------------------------------------------------

void HDRMainWindow::updateWindowTitle() {
    // The store names the project once it has one; the title follows it.
    if (m_pProjectStore)
        m_sProjectFile = m_pProjectStore->m_sProjectFile;
    QString project;
    // The enabled save action is this window's sign of unsaved work, and the star shows it: " -
    // name" when all is saved, " - *name" when it is not. Code that switches the action has to
    // update the title afterwards.
    if (!m_sProjectFile.isEmpty())
        project = " - " + QString(saveProjectAct && saveProjectAct->isEnabled() ? "*" : "") + m_sProjectFile;
    // All values go in with one arg call. Chained calls would search the text already filled in,
    // and a project name containing "%1" would be taken for a placeholder. The four empty values
    // leave "name edition - project".
    setWindowTitle(QString("%1 %2 %3%4%5%6%7")
                       .arg(QCoreApplication::translate("Program", "VERSION_NAME ORVANE"),
                            QCoreApplication::translate("Program", "ORVANE VERSION_PRO"), QString(), QString(),
                            QString(), QString(), project));
}

// Moves the program's name to the end. With the display name "Orvane Pro", the title "Orvane Pro -
// a.orvaneProject" leaves "- a.orvaneProject"; the dash is dropped and the result is
// "a.orvaneProject", an em dash and "Orvane Pro". With nothing left over, the name stands alone. A
// title that does not begin with the name, or an empty name, returns the title unchanged.
QString HDRMainWindow::frameTitle(const QString& title, const QString& displayName) {
    const QString trimmed = title.trimmed();
    if (displayName.isEmpty() || !trimmed.startsWith(displayName))
        return title;
    QString rest = trimmed.mid(displayName.size()).trimmed();
    if (rest.startsWith(QLatin1Char('-')))
        rest = rest.mid(1).trimmed();
    return rest.isEmpty() ? displayName : rest + QString::fromUtf8(" \u2014 ") + displayName;
}

bool HDRMainWindow::event(QEvent* event) {
    // The base class goes first: it hands the widget's title to the platform window, and the form
    // set below has to come after that to last.
    const bool handled = QMainWindow::event(event);
    // The widget keeps its title; the platform window gets the form that names the program once, also
    // after the widget hands its title over again (creation, a change of the modified state).
    switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::ModifiedChange:
    case QEvent::WinIdChange:
    case QEvent::Show:
        // There is no handle before the platform window is created; the events sent at its
        // creation and at its showing make up for that.
        if (QWindow* handle = windowHandle())
            handle->setTitle(frameTitle(windowTitle(), QGuiApplication::applicationDisplayName()));
        break;
    default:
        break;
    }
    return handled;
}

void HDRMainWindow::defaultChildWindowSize(int& width, int& height) const {
    // A third of the screen's width at a ratio of 4:3, so a screen 1920 wide gives 640 x 480. The
    // screen's height is not looked at.
    width = ScreenSeam::primaryGeometry().width() / 3;
    height = width * 3 / 4;
}

QSize HDRMainWindow::defaultChildWindowSize() const {
    int width = 0, height = 0;
    defaultChildWindowSize(width, height);
    return QSize(width, height);
}

void HDRMainWindow::hideStageDocks() {
    if (m_pExposureSeriesDock) {
        m_pExposureSeriesDock->raise();
        m_pExposureSeriesDock->hide();
    }
    if (m_pHDROperatorDock)
        m_pHDROperatorDock->hide();
    if (m_pPresetsDockWidget) {
        m_pPresetsDockWidget->raise();
        m_pPresetsDockWidget->hide();
    }
    if (m_pPostProcessingDockWidget)
        m_pPostProcessingDockWidget->hide();
    // With the docks hidden nothing shows the stack any more, so it must not be taken for the
    // current one by a later refresh. Only the pointer is dropped.
    m_pCurrentPostProcessing = nullptr;
    // The casts give the list one common element type. Each entry may still be null, as these
    // parts come and go separately.
    for (QWidget* widget : {static_cast<QWidget*>(m_pExifDock), static_cast<QWidget*>(m_pHistogramDock),
                            static_cast<QWidget*>(m_pPreview), static_cast<QWidget*>(m_pToolBarImage),
                            static_cast<QWidget*>(m_pCompareDock), static_cast<QWidget*>(m_pTimelineDock)})
        if (widget)
            widget->hide();
}

// The window owns the series and deletes the old one here. The selected exposure points into that
// series, so it has to be cleared in the same step. The test for the same pointer comes first,
// since otherwise the series would be deleted and then kept. Null leaves the window without a
// series.
void HDRMainWindow::replaceSeries(CExposureSeries* series) {
    if (m_pExposureSeries == series)
        return;
    delete m_pExposureSeries;
    m_pExposureSeries = series;
    m_pSelectedExposure = nullptr;
    m_bSelectedShowsPicture = true;
}

void HDRMainWindow::markProjectModified() {
    if (saveProjectAct)
        saveProjectAct->setEnabled(true);
    // The count goes up even without a timeline, because the increment stands on the left. The
    // first two results after discardWork has set it to 0 leave the timeline's selection alone;
    // from the third on it is dropped.
    if (++m_iResultCount > 2 && m_pTimelineDock)
        m_pTimelineDock->deselectAll();
    updateWindowTitle();
}

// ---- projects and undo points --------------------------------------------------------------------------

bool HDRMainWindow::removeDir(const QString& path) { return ::removeDir(path); }

// Without a store the level is -1, the same value discardWork sets when no undo point is left.
int HDRMainWindow::undoLevel() const { return m_pProjectStore ? m_pProjectStore->m_iUndoLevel : -1; }

void HDRMainWindow::setUndoLevel(int level) {
    if (m_pProjectStore)
        m_pProjectStore->setUndoLevel(level);
    // Read back from the store rather than taken from the argument, so the member mirrors the
    // level the store has settled on. The other undo methods end their work in the same way.
    m_iUndoLevel = undoLevel();
}

void HDRMainWindow::saveUndoLevel() {
    if (m_pProjectStore)
        m_pProjectStore->saveUndoLevel();
    m_iUndoLevel = undoLevel();
}

void HDRMainWindow::loadUndoLevel(int n) {
    if (m_pProjectStore)
        m_pProjectStore->loadUndoLevel(n);
    m_iUndoLevel = undoLevel();
}

// The callers look for one answer, -1, which means cancelled; without a store nothing is asked and
// the 0 lets them go on. The title is updated because a save can give the project a name and take
// away the star.
int HDRMainWindow::askSaveProject(bool withCancel) {
    const int answer = m_pProjectStore ? m_pProjectStore->askSaveProject(withCancel) : 0;
    updateWindowTitle();
    return answer;
}

void HDRMainWindow::clearUndo() {
    if (m_pProjectStore)
        m_pProjectStore->clearUndo();
    m_iUndoLevel = undoLevel();
}

void HDRMainWindow::openProject() {
    m_pProjectStore->openProject();
    updateWindowTitle();
}

void HDRMainWindow::saveProject() {
    m_pProjectStore->saveProject();
    updateWindowTitle();
}

void HDRMainWindow::saveProjectAs() {
    m_pProjectStore->saveProjectAs();
    updateWindowTitle();
}

void HDRMainWindow::setUndo() {
    m_pProjectStore->setUndo();
    m_iUndoLevel = undoLevel();
}

void HDRMainWindow::getUndo() {
    m_pProjectStore->getUndo();
    m_iUndoLevel = undoLevel();
    // The title follows too, since fetching an undo point can change whether there is something to
    // save.
    updateWindowTitle();
}

void HDRMainWindow::count(const char* key) {
    if (m_pStatistic)
        m_pStatistic->add(QString::fromLatin1(key), 1);
}

void HDRMainWindow::updateStyleMenu() {
    if (m_pStyleEngine)
        m_pStyleEngine->updateStyleMenu();
}

void HDRMainWindow::applyApplicationStyle() {
    if (m_pStyleEngine)
        m_pStyleEngine->applyApplicationStyle(this);
}

// ---- the widget kit's host ---------------------------------------------------------------------------------

std::optional<QRect> HDRMainWindow::mainWindowGeometry() const { return geometry(); }

bool HDRMainWindow::isInfoChecked() const { return showInfoAct && showInfoAct->isChecked(); }

// For callers other than the action itself. The check mark is set without signals, so the dock is
// shown or hidden by hand here. While the action is disabled, which means no picture is loaded,
// the dock stays hidden whatever the mark says, and the mark takes effect with the next load.
void HDRMainWindow::setInfoChecked(bool on) {
    setCheckedQuietly(showInfoAct, on);
    if (m_pInfoDockWidget)
        m_pInfoDockWidget->setVisible(showInfoAct->isEnabled() && showInfoAct->isChecked());
}

// Moves the mark alone. The dock is left as it is, in contrast to setInfoChecked.
void HDRMainWindow::showInfoClickedExternal(bool on) { setCheckedQuietly(showInfoAct, on); }

QString HDRMainWindow::infoHtml() const { return m_pInfoDockWidget ? m_pInfoDockWidget->infoHtml() : QString(); }

void HDRMainWindow::setInfoText(const QString& html) {
    if (m_pInfoDockWidget)
        m_pInfoDockWidget->setInfoText(html);
}

void HDRMainWindow::hideInfoDock() {
    if (m_pInfoDockWidget)
        m_pInfoDockWidget->hide();
}

// ---- service slots ----------------------------------------------------------------------------------------

void HDRMainWindow::exit() { close(); }

// key is looked up as a translation, and the translated text is the address, with a placeholder
// for the configured part. A language can thus lead to a page of its own. The placeholder is found
// in any case.
void HDRMainWindow::openWebPage(const char* key, const char* placeholder, const QString& address) {
    QString text = tr(key);
    text.replace(QString::fromLatin1(placeholder), address, Qt::CaseInsensitive);
    OpenWebLink(QUrl(text));
}

void HDRMainWindow::homepage() {
    count("m_iHomepageOpened");
    openWebPage("Homepage URL", "CODE_HOMEPAGEURL", m_sHomepageUrl);
}

void HDRMainWindow::updatePage() {
    count("m_iUpdatepageOpened");
    openWebPage("UpdatePage URL", "CODE_UPDATEPAGEURL", m_sUpdatepageUrl);
}

void HDRMainWindow::statistic() {
    if (m_pStatisticWindow)
        m_pStatisticWindow->exec();
}

void HDRMainWindow::benchmark() {
    count("m_iBenchmarkOpened");
    if (m_pBenchmarkWindow)
        m_pBenchmarkWindow->exec();
}

void HDRMainWindow::about() {
    count("m_iAboutOpened");
    if (m_pAboutWindow)
        m_pAboutWindow->exec();
}

void HDRMainWindow::OnCompareWindowAct() {
    if (m_pCompareDock)
        m_pCompareDock->setVisible(compareWindowAct->isChecked());
}

// The dock has gone by its own close button, so the mark is all that has to follow.
void HDRMainWindow::OnCompareWindowClosed() { setCheckedQuietly(compareWindowAct, false); }

void HDRMainWindow::OnTimelineWindowClosed() { setCheckedQuietly(timelineAct, false); }

void HDRMainWindow::showInfoClicked() {
    if (m_pInfoDockWidget)
        m_pInfoDockWidget->setVisible(showInfoAct->isEnabled() && showInfoAct->isChecked());
}

void HDRMainWindow::infoDockClosed() { setCheckedQuietly(showInfoAct, false); }

void HDRMainWindow::showExifClicked() {
    // Counts the openings only, not the closings.
    if (showExifAct->isChecked())
        count("m_iExifViewed");
    if (m_pExifDock)
        m_pExifDock->setVisible(showExifAct->isChecked());
}

void HDRMainWindow::exifDockClosed() { setCheckedQuietly(showExifAct, false); }

// The tool bar and the view menu have an action each for the same dock. The one that was clicked
// decides, and the other is brought to the same state without signals, or the two marks would
// drift apart. A call that comes from neither action does nothing.
void HDRMainWindow::showHistogramClicked() {
    QAction* from = qobject_cast<QAction*>(sender());
    QAction* other = nullptr;
    if (from == showHistogramAct)
        other = showHistogramMenuAct;
    else if (from == showHistogramMenuAct)
        other = showHistogramAct;
    else
        return;
    setCheckedQuietly(other, from->isChecked());
    if (m_pHistogramDock)
        m_pHistogramDock->setVisible(from->isChecked());
}

// Both marks are cleared, as the closed dock belongs to both actions.
void HDRMainWindow::histogramDockClosed() {
    setCheckedQuietly(showHistogramAct, false);
    setCheckedQuietly(showHistogramMenuAct, false);
}

void HDRMainWindow::frameColorClicked(bool on) {
    frameColorAct->setText(on ? tr("Rahmenfarbe: Ambient") : tr("Rahmenfarbe: Graukarte"));
}

// Ends one level of the pause. The count does not fall below 0, so a call without a matching pause
// does no harm to it. When the last level ends, the timer is started with 20 ms whether or not it
// was running before the pause.
void HDRMainWindow::ResumePresetsTimer() {
    if (s_iPresetsPause > 0)
        --s_iPresetsPause;
    if (s_iPresetsPause == 0 && m_pPresetsRefreshTimer)
        m_pPresetsRefreshTimer->start(20);
}

// The same pause as PresetsPause gives, written out here. exec runs an event loop of its own, so
// without the pause the timer could fire and render tiles while the window is open. The level is
// raised before exec and ended after it, whatever was chosen there.
void HDRMainWindow::presetCombineClicked() {
    if (s_iPresetsPause == 0 && m_pPresetsRefreshTimer)
        m_pPresetsRefreshTimer->stop();
    ++s_iPresetsPause;
    if (m_pPresetCombineWindow)
        m_pPresetCombineWindow->exec();
    ResumePresetsTimer();
}

// Works out the wanted style from the clicked action, starting from the stored values, so an
// unknown sender changes nothing. The result is saved first and then applied to everything that
// draws with it.
void HDRMainWindow::styleSheetActClicked() {
    const int storedCode = m_pStyleEngine->ReadStyleCode();
    const int storedColour = m_pStyleEngine->ReadStyleColor();
    const bool storedBorder = m_pStyleEngine->ReadStyleBorder();
    int code = storedCode;
    int colour = storedColour;
    bool border = storedBorder;
    QAction* from = qobject_cast<QAction*>(sender());
    for (int k = 0; k < 7; ++k) {
        if (from && from == m_pStyleEngine->styleAction(k)) {
            code = k;
            colour = kFixedStyles[k].colour;
            border = kFixedStyles[k].rounded;
        }
    }
    // The free style opens the selection with the stored colour and border, and reads both back
    // without looking at how the window was closed. Only a difference makes it the free style:
    // leaving the window unchanged while fixed style 3 is stored keeps code 3.
    if (from && from == m_pStyleSheetFreeAct && m_pStyleSelectWindow) {
        m_pStyleSelectWindow->setStyle(storedColour, storedBorder);
        m_pStyleSelectWindow->exec();
        colour = m_pStyleSelectWindow->m_iColor;
        border = m_pStyleSelectWindow->m_bBorder;
        if (colour != storedColour || border != storedBorder)
            code = CStyleEngine::kFreeStyleCode;
    }
    m_pStyleEngine->saveStyleCode(code, colour, border);
    // Taken from the engine after saving, so the members hold what is in force and not what was
    // asked for.
    m_iStyleCode = m_pStyleEngine->styleCode();
    m_iStyleColor = m_pStyleEngine->styleColor();
    m_bStyleBorder = m_pStyleEngine->styleBorder();
    // The action has already toggled its own check mark: put the marks right on every path.
    updateStyleMenu();
    // Restyling the whole application is skipped when nothing has changed. It stands after the
    // menu update, since the clicked action has moved its mark in this case too.
    if (code == storedCode && colour == storedColour && border == storedBorder)
        return;
    applyApplicationStyle();
    // The parts from here on take colours from the style themselves and are told only after the
    // new style is applied.
    if (m_pPreview)
        m_pPreview->updateFrameColor(m_pPreview->frameColorOn());
    if (auto* postProcessing = qobject_cast<HDRPostProcessingDockWidget*>(m_pPostProcessingDockWidget)) {
        postProcessing->updateStyle();
        if (postProcessing->isVisible())
            postProcessing->update();
    }
    refreshCompareDock();
}

// ---- layout -------------------------------------------------------------------------------------------------

void HDRMainWindow::resetWindowState() { restoreDefaultWindowState(); }

void HDRMainWindow::restoreDefaultWindowStateLayout() { restoreDefaultWindowState(); }

// Puts everything back to the built-in layout. It serves the user's command and the start, where
// the stored layout is then laid over it. Docks are placed first, then the window gets its size
// and place, and the floating docks are moved last because their positions are counted from the
// window's.
void HDRMainWindow::restoreDefaultWindowState() {
    count("m_iWindowsResetted");
    m_pToolBar->show();
    // Adding a bar that is already there moves it. The two calls in this order bring both bars
    // back to the top, the main one first.
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    addToolBar(Qt::TopToolBarArea, m_pToolBarImage);
    for (QDockWidget* dock : {m_pHDROperatorDock, m_pExposureSeriesDock, m_pPresetsDockWidget})
        if (dock) {
            // Ended before the dock is given its area, so that it is docked and not left floating.
            dock->setFloating(false);
            addDockWidget(Qt::LeftDockWidgetArea, dock);
        }
    if (m_pPostProcessingDockWidget) {
        m_pPostProcessingDockWidget->setFloating(false);
        addDockWidget(Qt::RightDockWidgetArea, m_pPostProcessingDockWidget);
    }
    if (m_pExifDock) {
        // The floating docks are given an area all the same, which tells the window where they
        // belong when they are docked.
        m_pExifDock->setFloating(true);
        addDockWidget(Qt::LeftDockWidgetArea, m_pExifDock);
        m_pExifDock->setVisible(showExifAct->isChecked());
        // Smaller than any dock can be, so it shrinks to its smallest allowed size.
        m_pExifDock->resize(0, 0);
    }
    if (m_pHistogramDock) {
        m_pHistogramDock->setFloating(true);
        addDockWidget(Qt::LeftDockWidgetArea, m_pHistogramDock);
        m_pHistogramDock->setVisible(showHistogramAct->isChecked());
    }
    m_pInfoDockWidget->setFloating(false);
    addDockWidget(Qt::BottomDockWidgetArea, m_pInfoDockWidget);
    setCheckedQuietly(showInfoAct, false);
    m_pInfoDockWidget->setVisible(false);
    // The size rules hold only while a series is loaded; without one the dock is left free.
    m_pInfoDockWidget->setSizeConstrained(m_pExposureSeries != nullptr);
    m_pInfoDockWidgetStart->setFloating(false);
    addDockWidget(Qt::TopDockWidgetArea, m_pInfoDockWidgetStart);
    // The info action is enabled only while there is work, so its state decides between the start
    // page and the normal view.
    m_pInfoDockWidgetStart->setVisible(!showInfoAct->isEnabled());
    // Toggled with its signals, unlike the marks set quietly above: the action's text and the
    // preview's frame follow through them.
    if (frameColorAct->isChecked())
        frameColorAct->toggle();
    if (m_pPreview)
        m_pPreview->setAdditionalChecked(false);

    const QRect screen = ScreenSeam::primaryGeometry();
    // Four fifths of the screen each way: 1920 x 1080 gives 1536 x 864.
    resize(int(float(screen.width()) * 0.8f), int(float(screen.height()) * 0.8f));
    const QRect available = ScreenSeam::primaryAvailableGeometry();
    // The frame and not the inner area is centred, so the title bar counts too. The available area
    // leaves out panels of the desktop.
    QRect frame = frameGeometry();
    frame.moveCenter(QPoint((available.left() + available.right()) / 2, (available.top() + available.bottom()) / 2));
    move(frame.topLeft());

    // 40 pixels in from the right edge: with the window at x = 192 and 1536 wide, a dock of 300
    // goes to 192 + 1536 - 300 - 40 = 1388.
    if (m_pExifDock)
        m_pExifDock->move(x() + width() - m_pExifDock->width() - 40, y() + 120);
    // The histogram goes under the Exif dock. That one begins at 120, so 170 plus its height
    // leaves a gap of 50. Without an Exif dock the histogram begins at 170.
    if (m_pHistogramDock)
        m_pHistogramDock->move(x() + width() - m_pHistogramDock->width() - 40,
                               y() + (m_pExifDock ? m_pExifDock->height() : 0) + 170);
    if (m_pCompareDock) {
        m_pCompareDock->setFloating(true);
        addDockWidget(Qt::LeftDockWidgetArea, m_pCompareDock);
        m_pCompareDock->setVisible(compareWindowAct->isChecked());
        m_pCompareDock->move(x() + 40, y() + 120);
        if (m_pCompare)
            m_pCompare->updateFloatingSize(true);
    }
}

// Writes or reads the layout, by the flag. Both halves have to use the same keys, and a key
// missing on reading leaves the current value alone.
void HDRMainWindow::saveRestoreWindowState(bool save) {
    QSettings ini(settingsFolder() + "window.ini", QSettings::IniFormat);
    auto size = [](QWidget* widget) { return widget ? widget->size() : QSize(0, 0); };
    if (save) {
        ini.setValue("window/geometry", saveGeometry());
        // The 0 is the version of the stored state. restoreState refuses a state of another
        // version, so the number has to match the one used in reading.
        ini.setValue("window/state", saveState(0));
        ini.setValue("presetsdock/width", size(m_pPresetsDockWidget).width());
        ini.setValue("presetsdock/height", size(m_pPresetsDockWidget).height());
        ini.setValue("infoact/checked", showInfoAct->isChecked());
        ini.setValue("infodock/width", size(m_pInfoDockWidget).width());
        ini.setValue("infodock/height", size(m_pInfoDockWidget).height());
        ini.setValue("exifact/checked", showExifAct->isChecked());
        ini.setValue("histogramact/checked", showHistogramAct->isChecked());
        ini.setValue("framecoloract/checked", frameColorAct->isChecked());
        ini.setValue("imagepreview/additional/checked", m_pPreview ? m_pPreview->isAdditionalChecked() : false);
        ini.setValue("comparewindowact/checked", compareWindowAct->isChecked());
        ini.setValue("timelinewindowact/checked", timelineAct->isChecked());
        ini.sync();
        return;
    }
    if (ini.contains("window/geometry")) {
        const QByteArray geometry = ini.value("window/geometry").toByteArray();
        // Back to the frame's own corner: the restore alone opens the window lower by a guessed frame height.
        if (restoreGeometry(geometry))
            if (const auto corner = window_placement::savedFrameTopLeft(geometry))
                move(*corner);
    }
    if (ini.contains("window/state"))
        restoreState(ini.value("window/state").toByteArray(), 0);
    // A stored size is used only when both values are present and each fits the screen.
    const QSize screen = ScreenSeam::primaryGeometry().size();
    auto storedSize = [&](const char* widthKey, const char* heightKey) -> std::optional<QSize> {
        if (!ini.contains(widthKey) || !ini.contains(heightKey))
            return std::nullopt;
        bool okWidth = false, okHeight = false;
        // The text is read as an unsigned number, so a negative or garbled entry fails here and
        // counts as absent. On a screen of 1920 x 1080, stored values of 2500 and 300 are dropped
        // together: one bad value makes the pair useless.
        const uint width = ini.value(widthKey).toUInt(&okWidth);
        const uint height = ini.value(heightKey).toUInt(&okHeight);
        if (!okWidth || !okHeight || width < 1 || height < 1 || width > uint(screen.width()) ||
            height > uint(screen.height()))
            return std::nullopt;
        return QSize(int(width), int(height));
    };
    if (auto presets = storedSize("presetsdock/width", "presetsdock/height"); presets && m_pPresetsDockWidget)
        m_pPresetsDockWidget->resize(*presets);
    // Only the mark is set; the dock's visibility is worked out from it further down, together
    // with the start page's.
    if (ini.contains("infoact/checked"))
        setCheckedQuietly(showInfoAct, ini.value("infoact/checked").toBool());
    if (auto info = storedSize("infodock/width", "infodock/height"))
        m_pInfoDockWidget->resize(*info);
    // The mark alone is restored for Exif, histogram and comparison. showLoadedSeries reads these
    // marks and shows the docks by them once a picture is there.
    if (ini.contains("exifact/checked"))
        setCheckedQuietly(showExifAct, ini.value("exifact/checked").toBool());
    if (ini.contains("histogramact/checked")) {
        const bool on = ini.value("histogramact/checked").toBool();
        setCheckedQuietly(showHistogramAct, on);
        setCheckedQuietly(showHistogramMenuAct, on);
    }
    // Toggled and not set quietly, as the text and the preview depend on the signal, and only when
    // the stored value differs, as a toggle would otherwise turn it the wrong way.
    if (ini.contains("framecoloract/checked") &&
        ini.value("framecoloract/checked").toBool() != frameColorAct->isChecked())
        frameColorAct->toggle();
    if (ini.contains("imagepreview/additional/checked") && m_pPreview)
        m_pPreview->setAdditionalChecked(ini.value("imagepreview/additional/checked").toBool());
    m_pInfoDockWidget->setVisible(showInfoAct->isEnabled() && showInfoAct->isChecked());
    m_pInfoDockWidgetStart->setVisible(!showInfoAct->isEnabled());
    if (ini.contains("comparewindowact/checked"))
        setCheckedQuietly(compareWindowAct, ini.value("comparewindowact/checked").toBool());
    if (ini.contains("timelinewindowact/checked"))
        setCheckedQuietly(timelineAct, ini.value("timelinewindowact/checked").toBool());
}

// Everything that can refuse the close comes before anything that cannot be undone. The undo
// points go only once the last question is answered, and the layout is stored while the docks are
// still in place.
void HDRMainWindow::closeEvent(QCloseEvent* event) {
    // During playback or a computation the window stays open, because the running work still uses
    // its parts.
    if (MP_UI_GetPlayback() == 1 || MP_UI_GetBusy() == 1) {
        event->ignore();
        return;
    }
    if (auto* postProcessing = qobject_cast<HDRPostProcessingDockWidget*>(m_pPostProcessingDockWidget))
        postProcessing->saveCollapsedState();
    // Ended before the layout is stored below, so that the hidden interface is not kept as the
    // layout for the next start.
    if (showFullscreenAct->isChecked())
        showFullscreenAct->trigger();
    // Unsaved project work is offered for saving; cancelling keeps the window open.
    if (MP_UI_GetProjectFlag() != 0 && saveProjectAct->isEnabled() && askSaveProject(true) == -1) {
        event->ignore();
        return;
    }
    clearUndo();
    // A progress window still open ends with the window.
    HDRProgressThread::finishCurrent();
    event->accept();
    saveRestoreWindowState(true);
    QMainWindow::closeEvent(event);
}

// ---- workflow stages ---------------------------------------------------------------------------------------

namespace {

HDRDockWidget* asDock(QWidget* widget) { return qobject_cast<HDRDockWidget*>(widget); }

// A null widget or a dock of another class is passed over.
void setDockActive(QWidget* widget, bool active) {
    if (HDRDockWidget* dock = asDock(widget))
        dock->setActive(active);
}

} // namespace

// Keeps the presets dock's preview timer from starting a tile preview while a slot computes: the slots share
// the work buffers with the tiles. Levels nest; the timer restarts when the outermost level ends.
class PresetsPause {
public:
    explicit PresetsPause(HDRMainWindow* window) : m_pWindow(window) {
        // Only the outermost level has to stop the timer; inner levels find it stopped already.
        // The count goes up in any case, so the levels match on the way out.
        if (HDRMainWindow::s_iPresetsPause == 0 && window->m_pPresetsRefreshTimer)
            window->m_pPresetsRefreshTimer->stop();
        ++HDRMainWindow::s_iPresetsPause;
    }
    // Ends the level on every way out of the block, including the many early returns of the slots.
    ~PresetsPause() { m_pWindow->ResumePresetsTimer(); }
    // A copy would end the same level twice and start the timer too early.
    PresetsPause(const PresetsPause&) = delete;
    PresetsPause& operator=(const PresetsPause&) = delete;

private:
    HDRMainWindow* m_pWindow;
};

namespace {

using ProgressWindow = std::unique_ptr<HDRProgressThread>;

// The window lasts as long as the returned pointer. Where a slot puts it in a block of its own,
// the block is there to end the window before the preview is redrawn.
ProgressWindow progressWindow(int steps, int delayMs) { return std::make_unique<HDRProgressThread>(steps, delayMs); }

} // namespace

// When set, it is called with the decoded list just before the series takes the pictures.
std::function<void(const VecSExp&)> HDRMainWindow::s_seriesListObserver;

void HDRMainWindow::setStageDock(QWidget* dock, bool visible) {
    if (dock)
        dock->setVisible(visible);
}

// Sets the visible docks from one number: 0 shows none, 1 and 2 show the exposure and operator
// docks, 3 and 4 the presets and post-processing docks. Within a pair the stage tells which dock
// comes to the front or is marked active. A number outside 0 to 4 counts as 0.
void HDRMainWindow::setWorkflowStage(int stage) {
    // Every stage dock must be there; the exposure dock only counts once the window has one.
    if (!m_pHDROperatorDock || !m_pPresetsDockWidget || !m_pPostProcessingDockWidget)
        return;
    if (stage < 0 || stage > 4)
        stage = 0;
    QWidget* exposure = m_pExposureSeriesDock;
    QWidget* docks[4] = {exposure, m_pHDROperatorDock, m_pPresetsDockWidget, m_pPostProcessingDockWidget};
    bool blocked[4] = {};
    // Showing a dock emits visibilityChanged, which leads through dockVisibilityChanged straight
    // back to this method with another stage. The signals are therefore blocked for the whole
    // change, and the earlier blocking state is put back at the end.
    for (int i = 0; i < 4; ++i)
        if (docks[i])
            blocked[i] = docks[i]->blockSignals(true);

    const bool seriesStage = stage == 1 || stage == 2;
    const bool presetsStage = stage == 3 || stage == 4;
    setStageDock(exposure, seriesStage);
    setStageDock(m_pHDROperatorDock, seriesStage);
    setStageDock(m_pPresetsDockWidget, presetsStage);
    setStageDock(m_pPostProcessingDockWidget, presetsStage);
    setDockActive(m_pPresetsDockWidget, stage == 3);
    setDockActive(m_pPostProcessingDockWidget, stage == 4);
    // Docks in one area may be stacked as tabs, and being visible does not put a dock in front.
    // Stage 1 brings none forward and leaves the order as it is.
    if (stage == 2)
        m_pHDROperatorDock->raise();
    else if (stage == 3)
        m_pPresetsDockWidget->raise();
    else if (stage == 4)
        m_pPostProcessingDockWidget->raise();
    // Only triggered is connected, so moving the mark here does not start postProcessing.
    postProcessingAct->setChecked(presetsStage);

    for (int i = 0; i < 4; ++i)
        if (docks[i])
            docks[i]->blockSignals(blocked[i]);
    m_iWorkflowStage = stage;
    if (auto* operatorDock = qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock))
        operatorDock->updateDynamicRangeLabel();
}

// A dock that the user brings up, also by clicking its tab, sets the matching stage. Hiding is
// ignored: a tab going to the back reports it as well, and the dock coming forward reports for
// itself. The sender tells which dock it was, so a direct call has no effect.
void HDRMainWindow::dockVisibilityChanged(bool visible) {
    if (!visible)
        return;
    QObject* from = sender();
    if (!from)
        return;
    if (m_pExposureSeriesDock && from == m_pExposureSeriesDock)
        setWorkflowStage(1);
    else if (from == m_pHDROperatorDock)
        setWorkflowStage(2);
    else if (m_pPresetsDockWidget && from == m_pPresetsDockWidget)
        setWorkflowStage(3);
    else if (from == m_pPostProcessingDockWidget)
        setWorkflowStage(4);
}

void HDRMainWindow::highlightPresetsDockWidget() {
    // Ignored while a project loads, so that parts being filled do not move the stage.
    if (!IProject::bLoading)
        setWorkflowStage(3);
}

void HDRMainWindow::highlightPostProcessingDockWidget() {
    if (!IProject::bLoading)
        setWorkflowStage(4);
}

void HDRMainWindow::connectDockVisibility(QWidget* dock) {
    // The unique connection keeps a dock that is handed over twice from reporting each change
    // twice.
    if (auto* dockWidget = qobject_cast<QDockWidget*>(dock))
        connect(dockWidget, &QDockWidget::visibilityChanged, this, &HDRMainWindow::dockVisibilityChanged,
                Qt::UniqueConnection);
}

// ---- the parts handed to the window ------------------------------------------------------------------------

namespace {

// Connects a signal of a part to the window's slot of the same signature when the part has it.
void connectByName(QObject* from, const char* signal, QObject* to, const char* slot) {
    if (!from)
        return;
    const QByteArray normalised = QMetaObject::normalizedSignature(signal);
    // A part without this signal is skipped quietly. The names are compared as text, so they must
    // be written exactly as the part declares its argument types, apart from the spaces, which the
    // normalising removes.
    if (from->metaObject()->indexOfSignal(normalised.constData()) < 0)
        return;
    // "2" and "1" are the marks that Qt's SIGNAL and SLOT macros put before a signature; names put
    // together at run time need them added by hand.
    QObject::connect(from, QByteArray("2" + normalised).constData(), to,
                     QByteArray("1" + QMetaObject::normalizedSignature(slot)).constData(), Qt::UniqueConnection);
}

} // namespace

// Takes over a new presets dock, or lets go of the old one when given null. The old dock's signals
// are cut first, since it may live on. Its timer comes along, because the pauses have to stop the
// timer of the dock that is now in use.
void HDRMainWindow::installPresetsDock(IPresetsDock* dock) {
    if (m_pPresetsDockWidget)
        m_pPresetsDockWidget->disconnect(this);
    m_pPresets = dock;
    m_pPresetsDockWidget = dock ? dock->dockWidget() : nullptr;
    m_pPresetsRefreshTimer = dock ? dock->previewTimer() : nullptr;
    if (!m_pPresetsDockWidget)
        return;
    m_pPresetsDockWidget->setFloating(false);
    addDockWidget(Qt::LeftDockWidgetArea, m_pPresetsDockWidget);
    // Hidden until a stage asks for it.
    m_pPresetsDockWidget->hide();
    connectDockVisibility(m_pPresetsDockWidget);
    connectByName(m_pPresetsDockWidget, "updatePostProcessing(CPostProcessing*,IPresetTile*)", this,
                  "updatePostProcessing(CPostProcessing*,IPresetTile*)");
    connectByName(m_pPresetsDockWidget, "updatePostProcessing(CPostProcessing*,IPresetTile*,bool)", this,
                  "updatePostProcessing(CPostProcessing*,IPresetTile*,bool)");
}

// Follows the same steps as the presets dock. Both the interface and its widget are kept: calls go
// through the first, while showing and placing go through the second. Each is null-tested on its
// own where it is used.
void HDRMainWindow::installExposureDock(IExposureDock* dock) {
    if (m_pExposureSeriesDock)
        m_pExposureSeriesDock->disconnect(this);
    m_pExposureDock = dock;
    m_pExposureSeriesDock = dock ? dock->dockWidget() : nullptr;
    if (!m_pExposureSeriesDock)
        return;
    m_pExposureSeriesDock->setFloating(false);
    addDockWidget(Qt::LeftDockWidgetArea, m_pExposureSeriesDock);
    m_pExposureSeriesDock->hide();
    connectDockVisibility(m_pExposureSeriesDock);
    QObject* from = m_pExposureSeriesDock;
    connectByName(from, "activateExposure(CExposure*,bool)", this, "activateExposure(CExposure*,bool)");
    connectByName(from, "syntheticExposure(CExposure*)", this, "syntheticExposure(CExposure*)");
    connectByName(from, "deleteExposure(CExposure*)", this, "deleteExposure(CExposure*)");
    connectByName(from, "displayExposureColour(CExposure*)", this, "displayExposureColour(CExposure*)");
    connectByName(from, "displayExposureWeightmap(CExposure*)", this, "displayExposureWeightmap(CExposure*)");
    connectByName(from, "globalWeightChanged(CExposure*,f32)", this, "globalWeightChanged(CExposure*,f32)");
    connectByName(from, "globalWeightChanged(CExposure*,float)", this, "globalWeightChanged(CExposure*,f32)");
    connectByName(from, "synExposureValueChanged(CExposure*,f32)", this, "synExposureValueChanged(CExposure*,f32)");
    connectByName(from, "synExposureValueChanged(CExposure*,float)", this,
                  "synExposureValueChanged(CExposure*,f32)");
    connectByName(from, "weightSliderUpdated()", this, "weightSliderUpdated()");
}

void HDRMainWindow::installExifDock(IExifDock* dock) {
    if (m_pExifDock)
        m_pExifDock->disconnect(this);
    m_pExif = dock;
    // A part whose widget is not a QDockWidget keeps working through its interface, but has no
    // dock to show, so the action for it stays disabled. The place of the dock is given later by
    // restoreDefaultWindowState.
    m_pExifDock = dock ? qobject_cast<QDockWidget*>(dock->dockWidget()) : nullptr;
    if (!m_pExifDock)
        return;
    m_pExifDock->hide();
    connectByName(m_pExifDock, "closeClicked()", this, "exifDockClosed()");
}

void HDRMainWindow::installHistogramDock(IHistogramDock* dock) {
    if (m_pHistogramDock)
        m_pHistogramDock->disconnect(this);
    m_pHistogram = dock;
    m_pHistogramDock = dock ? qobject_cast<QDockWidget*>(dock->dockWidget()) : nullptr;
    if (!m_pHistogramDock)
        return;
    m_pHistogramDock->hide();
    // The dock asks for a new histogram when its settings change and for the large view in the
    // preview; its close button clears both marks.
    connectByName(m_pHistogramDock, "updateHistogram()", this, "updateHistogram()");
    connectByName(m_pHistogramDock, "showHistogram()", this, "showHistogram()");
    connectByName(m_pHistogramDock, "closeClicked()", this, "histogramDockClosed()");
}

void HDRMainWindow::installCompareDock(ICompareDock* dock) {
    m_pCompare = dock;
    m_pCompareDock = dock ? qobject_cast<QDockWidget*>(dock->dockWidget()) : nullptr;
}

// ---- answers to the rest of the program ----------------------------------------------------------------------

bool HDRMainWindow::isPostProcessingDockVisible() const {
    return m_pPostProcessingDockWidget && m_pPostProcessingDockWidget->isVisible();
}

bool HDRMainWindow::isExposureDockVisible() const { return m_pExposureSeriesDock && m_pExposureSeriesDock->isVisible(); }

bool HDRMainWindow::presetsDockVisible() const { return m_pPresetsDockWidget && m_pPresetsDockWidget->isVisible(); }

QSize HDRMainWindow::previewAreaSize() const { return m_pPreview ? m_pPreview->scrollAreaSize() : QSize(0, 0); }

float HDRMainWindow::compressionValue() const {
    auto* dock = qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock);
    // Without the dock or its slider the value is 0.
    return dock && dock->m_pDynamicSlider ? dock->m_pDynamicSlider->relativeValue() : 0.0f;
}

void HDRMainWindow::setResultReady(bool ready) {
    if (m_pPreview)
        m_pPreview->setResultReady(ready);
}

void HDRMainWindow::setRefreshSuppressed(bool suppressed) {
    if (m_pPreview)
        m_pPreview->setRefreshSuppressed(suppressed);
}

bool HDRMainWindow::previewModeButtonVisible() const {
    return m_pPreview && m_pPreview->isPreviewModeButtonVisible();
}

QString HDRMainWindow::currentKernelName() const {
    auto* dock = qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock);
    return dock ? dock->currentKernelName() : QString();
}

void HDRMainWindow::currentOperatorParameters(float (*block)[256]) const {
    if (auto* dock = qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock)) {
        // The block is an array of rows of 256 floats. The address of its first number hands it on
        // as one flat run of floats.
        dock->currentOperatorParameters(&block[0][0]);
        return;
    }
    // Without the operator dock the interface's own version fills the block.
    IMainWindowServices::currentOperatorParameters(block);
}

// The delay in milliseconds before a progress window appears. Large pictures show it at once,
// smaller ones only if the work takes longer than half a second. With a preview size of 10, a 6000
// x 4000 series (24 megapixels) gives 0 and a 3000 x 2000 one (6) gives 500.
int HDRMainWindow::progressDelay() const {
    if (!m_pExposureSeries)
        return 0;
    const double megapixels =
        double(m_pExposureSeries->currentWidth()) * double(m_pExposureSeries->currentHeight()) / 1000000.0;
    return megapixels > double(MP_UI_GetPreviewSize()) ? 0 : 500;
}

void HDRMainWindow::refreshCompareDock() {
    // At the exposure stage alone there is nothing to refresh: either the operator dock or the
    // post-processing dock must be showing.
    if (!(m_pHDROperatorDock && m_pHDROperatorDock->isVisible()) && !isPostProcessingDockVisible())
        return;
    if (m_pCompare)
        m_pCompare->updateIfVisible();
    std::printf("m_pCompareDock->Refresh()\n");
    std::fflush(stdout);
}

// ---- buffers ------------------------------------------------------------------------------------------------

const uint16_t* HDRMainWindow::seriesSource(int& width, int& height, bool previewSize) const {
    // The size is set even when the picture behind it turns out to be null, so a caller has to
    // test the pointer and not the size alone. The flag chooses between the small preview picture
    // and the current one, each with its own size.
    width = height = 0;
    if (!m_pExposureSeries)
        return nullptr;
    if (previewSize) {
        width = qMax(0, m_pExposureSeries->m_iPreviewWidth);
        height = qMax(0, m_pExposureSeries->m_iPreviewHeight);
        return m_pExposureSeries->m_pPreviewImage;
    }
    width = qMax(0, m_pExposureSeries->currentWidth());
    height = qMax(0, m_pExposureSeries->currentHeight());
    return m_pExposureSeries->currentImage();
}

// Both pointers must be valid, as they are written without a test.
const quint16* HDRMainWindow::currentSeriesBuffer(int* width, int* height) const {
    int w = 0, h = 0;
    const quint16* pixels = currentSeriesBuffer(w, h);
    *width = w;
    *height = h;
    return pixels;
}

// The pixels belong to the series and go with it, so the pointer must not be kept after the series
// is replaced. Without pixels the size is 0 x 0.
uint16_t* HDRMainWindow::currentSeriesBuffer(int& width, int& height) const {
    const uint16_t* pixels = seriesSource(width, height, false);
    if (!pixels)
        width = height = 0;
    return const_cast<uint16_t*>(pixels);
}

// At the exposure stage the result is the series itself, afterwards the post-processing buffer.
// The size is the series' in both cases; it matches the buffer after a main run, which asks for
// exactly that size.
uint16_t* HDRMainWindow::currentResultBuffer(int& width, int& height) const {
    uint16_t* pixels = currentSeriesBuffer(width, height);
    if (m_pExposureSeries && !isExposureDockVisible())
        pixels = CPostProcessing::fullBuffer();
    return pixels;
}

uint16_t* HDRMainWindow::currentExposureBuffer(int& width, int& height) const {
    width = height = 0;
    if (!m_pExposureSeries)
        return nullptr;
    width = qMax(0, m_pExposureSeries->currentWidth());
    height = qMax(0, m_pExposureSeries->currentHeight());
    // The picture of the merged exposure with the size of the series. The size can be set while
    // the pointer is null.
    CExposure* active = m_pExposureSeries->FusedExposure();
    return active ? active->currentImage() : nullptr;
}

// The finished picture after post-processing, or null and 0 x 0 at the exposure stage, without a
// current stack or with an empty buffer. Here the size comes from the buffer itself.
uint16_t* HDRMainWindow::currentDisplayBuffer(int& width, int& height) const {
    width = height = 0;
    if (!m_pExposureSeries || isExposureDockVisible() || !m_pCurrentPostProcessing)
        return nullptr;
    CPostProcessing::fullBufferSize(width, height);
    uint16_t* pixels = CPostProcessing::fullBuffer();
    if (!pixels || width <= 0 || height <= 0) {
        width = height = 0;
        return nullptr;
    }
    return pixels;
}

void HDRMainWindow::refreshExposureDock() {
    if (m_pExposureDock && m_pExposureSeries)
        m_pExposureDock->resetDisplayToggle(m_pExposureSeries);
}

// ---- loading ------------------------------------------------------------------------------------------------

bool HDRMainWindow::rawDevelopmentAsked() const {
    // Used twice on the way of a load: openDecodedList ends its progress window by it, and
    // ensureExposureSeries opens the window by it. Both have to get the same answer, or the window
    // would open beneath a progress window.
    return MP_UI_GetOpenMode() == 1 && IRawDevelopmentOptions::current()->alwaysShow() && m_pRawDevelopmentWindow;
}

// Creates a series when there is none, and copies the chosen operator and its parameters into the
// series in either case. The operator slots count on the second part: they call this on an
// existing series to bring changed parameters into it.
void HDRMainWindow::ensureExposureSeries() {
    if (!m_pExposureSeries) {
        if (rawDevelopmentAsked())
            m_pRawDevelopmentWindow->exec();
        replaceSeries(new CExposureSeries());
    }
    m_pExposureSeries->m_hdrKernelName = currentKernelName();
    currentOperatorParameters(m_pExposureSeries->m_hdrParameters);
}

QString HDRMainWindow::dialogStartFolder(const QString& optionsFolder) const {
    return CResultOutput::dialogStartFolder(optionsFolder);
}

void HDRMainWindow::loadImage() { loadImage(QString()); }

void HDRMainWindow::loadImage(const QString& path) {
    // The work is given up only for a chosen replacement: the question about unsaved work comes first, then
    // the dialog, and a cancel at either leaves the window as it was.
    if (!confirmDiscard())
        return;
    QString file = path;
    if (file.isEmpty()) {
        const QString optionsFolder = m_pOptionsWindow ? m_pOptionsWindow->defaultImagePath() : QString();
        file = IDialogSeam::current()->getOpenFileName(this, tr("orvane kestova Einzelbild laden"),
                                                       dialogStartFolder(optionsFolder), m_sOpenImageFilter);
        // The folder is remembered only when the options name none of their own, since a
        // configured folder would be used at the next opening anyway.
        if (!file.isEmpty() && optionsFolder.isEmpty())
            saveLastSetting(file, QStringLiteral("lastDialogPath"), true);
    }
    if (file.isEmpty())
        return;
    count("m_iSingleImagesLoaded");
    openChosenFiles(QStringList{file});
}

void HDRMainWindow::loadExposureLatitude() { loadExposureLatitude(QStringList()); }

// Files handed in, as by the batch window, skip the dialog and with it the statistics and the
// remembered folder. The question about unsaved work comes in both cases, unless batchProcessing
// has already released the work.
void HDRMainWindow::loadExposureLatitude(const QStringList& files) {
    if (!confirmDiscard())
        return;
    QStringList list = files;
    if (list.isEmpty()) {
        const QString optionsFolder = m_pOptionsWindow ? m_pOptionsWindow->defaultSeriesPath() : QString();
        list = IDialogSeam::current()->getOpenFileNames(this, tr("Bildsequenz laden"),
                                                        dialogStartFolder(optionsFolder), m_sOpenImageFilter);
        if (!list.isEmpty()) {
            if (optionsFolder.isEmpty())
                saveLastSetting(list.first(), QStringLiteral("lastDialogPath"), true);
            if (m_pStatistic) {
                m_pStatistic->add(QStringLiteral("m_iExposureSeriesLoaded"), 1);
                m_pStatistic->add(QStringLiteral("m_iExposureSeriesImagesLoaded"), int(list.size()));
                m_pStatistic->add(QStringLiteral("m_iSeriesHighestImageAmount"), int(list.size()));
            }
        }
    }
    if (list.isEmpty())
        return;
    openChosenFiles(list);
}

// Only the paths count here. openDecodedList reads the files itself and fills in the bitmap and
// the value, which is -1.0f where the loader has none.
void HDRMainWindow::openChosenFiles(const QStringList& list) {
    VecSExp entries;
    for (const QString& file : list)
        entries.push_back(SExp{file, nullptr, -1.0f});
    openDecodedList(entries);
}

bool HDRMainWindow::openDecodedList(const VecSExp& list) {
    // Every file is decoded in parallel first, in full, while the work is still there: what does not give a
    // whole picture (no picture, a refused one, one the loader reports damaged or incomplete) is left out with
    // its error line, and only the pictures that did are handed on, in list order, already decoded.
    // One progress window carries the load from the read to the first result. Its stop button keeps the work
    // as it was for as long as the work is still there, up to the moment the work is given up for the new
    // pictures; from then on it is shown disabled, and the window stays until the load has ended.
    bool stopped = false; // outlives the progress window, whose stop button sets it
    ProgressWindow progress = progressWindow(loadStepCount(), 1000);
    HDRProgressWindow* shown = progress->window();
    QPushButton* stop = shown->showCancelButton(false);
    connect(stop, &QPushButton::clicked, this, [&stopped] { stopped = true; });
    // Lets waiting events run, without which a click on the stop button could not arrive, and then
    // says whether to go on. The loader asks it while it waits, and it is asked once more after
    // the last file.
    const auto keepGoing = [&stopped, shown] {
        // Input reaches only the progress window while it shows (it is modal); before, none is taken.
        QCoreApplication::processEvents(shown->isVisible() ? QEventLoop::AllEvents
                                                           : QEventLoop::ExcludeUserInputEvents);
        return !stopped && !HDRProgressThread::endingBySignal();
    };
    VecSExp decoded;
    {
        CImageLoader loader;
        for (const SExp& entry : list)
            loader.addFile(entry.path, true, true);
        // The user keeps control while a file takes long to read, or never ends: the stop, and the program's
        // end by a signal, end the load at once; a decode still running is left to end on its own, its
        // picture thrown away.
        loader.m_keepWaiting = keepGoing;
        loader.loadAll();
        // Path, bitmap and value are matched by position, so the three are joined here before the
        // failed files drop out. With the second of three files unreadable, the new list holds the
        // first and the third.
        for (int i = 0; i < list.size() && i < loader.m_bitmaps.size(); ++i)
            if (FIBITMAP* bitmap = loader.m_bitmaps.at(i)) {
                SExp entry{list.at(i).path, bitmap, loader.m_values.value(i, -1.0f)};
                decoded.push_back(entry);
            }
    }
    // The read hands its pictures over. A stop that came while the last file ended, or comes now, is still
    // taken: the work stays and the pictures go.
    if (!decoded.isEmpty() && !keepGoing()) {
        for (SExp& entry : decoded)
            FreeImage_Unload(entry.bitmap);
        decoded.clear();
    }
    // Nothing whole among them, or stopped: the work stays as it was. The load has ended there; a refusal
    // waits for "continue" alone, in the stop's place, under a full bar.
    if (decoded.isEmpty()) {
        stop->hide();
        shown->progressBar()->setValue(shown->progressBar()->maximum());
        return false;
    }
    // From here the work is given up: a stop could no longer keep it.
    stop->setEnabled(false);
    // The RAW development window that a new series may ask for first is not shown beneath a progress window.
    if (rawDevelopmentAsked())
        progress.reset();
    // The question about unsaved work has been answered in the callers; discardWork does not ask
    // again. If the progress window was ended just above, shown and stop point to something that
    // is gone and must not be used from here on.
    if (m_pExposureSeries)
        discardWork();
    loadExposureLatitudeVecSExp(decoded, std::move(progress));
    // Bitmaps the load did not reach (it stops once the series is full) are not kept.
    for (SExp& entry : decoded)
        if (entry.bitmap) {
            // A bitmap still in the list was not taken over. The loading therefore has to set to
            // null the entries whose bitmaps it took, or they would be freed twice.
            FreeImage_Unload(entry.bitmap);
            entry.bitmap = nullptr;
        }
    // The load may have removed the series again when none of the pictures could be used.
    return m_pExposureSeries != nullptr;
}

// Three steps are always there, and up to three more come from the options. Alignment counts once
// however many of its corrections are on: shift and motion together with ghost removal give 3 + 1
// + 1 = 5.
int HDRMainWindow::loadStepCount() {
    const IRawDevelopmentOptions* options = IRawDevelopmentOptions::current();
    int steps = 3;
    if (options->alignmentActive() &&
        (options->correctShift() || options->correctMotion() || options->correctMicroDetails()))
        ++steps;
    if (options->exposureOptimisationActive())
        ++steps;
    if (options->deghostActive())
        ++steps;
    return steps;
}

void HDRMainWindow::loadExposureLatitudeVecSExp(VecSExp& list, ProgressWindow progress) {
    ensureExposureSeries();
    {
        // The preparation shows its window at once: the read's window, when it carries on, or its own.
        if (progress)
            progress->window()->showPainted();
        else
            progress = progressWindow(loadStepCount(), 0);
        // Taken before the load, so that later comparisons have a starting point.
        m_pExposureSeries->StoreParameterSnapshot();
        if (s_seriesListObserver)
            s_seriesListObserver(list);
        m_pExposureSeries->LoadExposures(list);
        // An error of the load waits for "continue" alone, and the window ends before the series is shown.
        progress->window()->cancelButton()->hide();
        progress.reset();
    }
    // An empty series would count as loaded work everywhere else, so it is removed;
    // openDecodedList then reports the failure.
    if (m_pExposureSeries->m_exposures.isEmpty()) {
        replaceSeries(nullptr);
        return;
    }
    // Out-of-range types are brought to the nearest end, so 12 is counted under "m_iRawDevMotiv9".
    const int type = qBound(0, IRawDevelopmentOptions::current()->imageType(), 9);
    if (m_pStatistic)
        m_pStatistic->add(QStringLiteral("m_iRawDevMotiv%1").arg(type), 1);
    showLoadedSeries(false, false);
}

void HDRMainWindow::showLoadedSeries(bool fromProject, bool postProcessing, bool fromList) {
    (void)fromList;
    showLoadedSeries(fromProject, postProcessing);
}

// Brings the window from the start page to the working view. Freshly loaded pictures go straight
// to the presets; a project does so only if it was saved at that stage and otherwise returns to
// the exposures.
void HDRMainWindow::showLoadedSeries(bool fromProject, bool postProcessingStage) {
    const bool toPresets = !fromProject || postProcessingStage;
    MP_UI_SetGammaView(0);
    refreshPreview(false, true, false);
    showExifOf(m_pExposureSeries ? m_pExposureSeries->FusedExposure() : nullptr);

    // The docks change with their signals blocked: the stage is set once, at the end.
    QWidget* docks[4] = {m_pExposureSeriesDock, m_pHDROperatorDock, m_pPresetsDockWidget, m_pPostProcessingDockWidget};
    bool blocked[4] = {};
    for (int i = 0; i < 4; ++i)
        if (docks[i])
            blocked[i] = docks[i]->blockSignals(true);
    setStageDock(m_pExposureSeriesDock, !toPresets);
    setStageDock(m_pHDROperatorDock, !toPresets);
    setStageDock(m_pPresetsDockWidget, toPresets);
    setStageDock(m_pPostProcessingDockWidget, toPresets);
    for (int i = 0; i < 4; ++i)
        if (docks[i])
            docks[i]->blockSignals(blocked[i]);
    if (m_pExifDock)
        m_pExifDock->setVisible(showExifAct->isChecked());
    if (m_pHistogramDock)
        m_pHistogramDock->setVisible(showHistogramAct->isChecked());

    // Cleared so that no refresh runs the previous stack over the new series.
    forgetCurrentStack();
    if (m_pPreview) {
        m_pPreview->setVisible(true);
        // The button has a purpose only when the preview is smaller than the full picture.
        m_pPreview->setPreviewModeButtonVisible(MP_UI_GetPreviewScale() < 1.0f);
    }
    m_pToolBarImage->setVisible(true);

    if (m_pExposureSeries && m_pExposureSeries->ParametersChanged(true) && m_pPreview)
        m_pPreview->setResultReady(false);

    if (m_pExposureDock)
        m_pExposureDock->scrollToTop();
    // The info dock takes the start page's place: its size rules begin to hold, its action becomes
    // available and the stored mark decides whether it shows.
    m_pInfoDockWidget->setSizeConstrained(true);
    showInfoAct->setEnabled(true);
    m_pInfoDockWidget->setVisible(showInfoAct->isChecked());
    m_pInfoDockWidgetStart->hide();
    for (QAction* action : {saveProjectAsAct, frameColorAct, setUndoAct, timelineAct})
        action->setEnabled(true);
    fillToolBar(true);

    // The stage is set last, when docks, actions and tool bar are ready. postProcessing renders
    // the presets and ends by setting stage 3 itself.
    if (toPresets)
        postProcessing();
    else
        setWorkflowStage(1);
    if (m_pCompareDock)
        m_pCompareDock->setVisible(compareWindowAct->isChecked());
}

// False means that the user cancelled and the work is untouched.
bool HDRMainWindow::newProject() {
    if (!confirmDiscard())
        return false;
    discardWork();
    return true;
}

// True when the work may go. The question appears only if there is a series, the project flag is
// set and the save action is enabled; the tests stand before it so that it is skipped otherwise.
// m_bWorkReleased says that an earlier step has already settled the matter, which avoids asking
// twice.
bool HDRMainWindow::confirmDiscard() {
    return m_bWorkReleased || !m_pExposureSeries || MP_UI_GetProjectFlag() == 0 || !saveProjectAct->isEnabled() ||
           askSaveProject(true) != -1;
}

// Clears the work and returns to the start page without asking; callers go through confirmDiscard
// first. The series goes early, so the redraws that follow find none and empty the preview, while
// windows and docks with settings of their own are reset one by one.
void HDRMainWindow::discardWork() {
    m_bGreyPreview = true;
    m_bApplyPresetsAgain = true;
    // Left first, so that the docks are hidden and shown below in the normal interface.
    if (showFullscreenAct->isChecked())
        showFullscreenAct->trigger();
    if (!m_pExposureSeries) {
        // Nothing to reset, but a project the store may still hold is let go all the same: the folder it
        // holds open keeps the disk under it busy.
        if (m_pProjectStore)
            m_pProjectStore->closeProject();
        updateWindowTitle();
        return;
    }

    MP_UI_SetGammaView(0);
    // Still gets the old series, so it has to come before the series is deleted.
    if (m_pExposureDock)
        m_pExposureDock->resetDisplayToggle(m_pExposureSeries);
    replaceSeries(nullptr);

    editExposureLatitude();
    refreshPreview(false, true, false);
    hideStageDocks();
    {
        // The lock keeps computations off the scratch buffer while it is freed. The block ends it
        // at once, before the presets are loaded again.
        MP_RunLock lock;
        MP_FreeScratchBuffer();
    }
    // The language was read once, at start; a new project switches both working modes on again.
    CApplicationSettings::instance()->previewMode = true;
    CApplicationSettings::instance()->realTimeMode = true;

    if (m_pPreview)
        m_pPreview->resetModeButtons();
    frameColorAct->setEnabled(false);
    if (m_pPresets) {
        m_pPresets->reloadAllPresets();
        m_pPresets->clearPreviews();
    }
    if (auto* operatorDock = qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock)) {
        operatorDock->selectDefaultPreset();
        if (operatorDock->m_pDepthSmoothSlider)
            operatorDock->m_pDepthSmoothSlider->resetToDefault();
        if (operatorDock->m_pDepthInvertButton)
            operatorDock->m_pDepthInvertButton->setChecked(false);
    }
    if (m_pExposureDock)
        m_pExposureDock->ResetPresetToIndex(1);
    if (m_pExif)
        m_pExif->expandDefaultSections();
    resetViewerWindows();
    if (m_pCropWindow)
        m_pCropWindow->resetControls();
    if (m_pCompare)
        m_pCompare->reset();
    // Found by the object name the constructor gave it, among the direct children only. Changing
    // that name there would silently end the reset here.
    if (auto* stencil = findChild<CStencilPainter*>("stencil_painter_window", Qt::FindDirectChildrenOnly))
        stencil->reset();
    if (m_pTimelineDock)
        m_pTimelineDock->clear();

    // Disabled before the title is built at the end, or the title would still carry a star.
    saveProjectAct->setEnabled(false);
    saveProjectAsAct->setEnabled(false);
    // The work no longer belongs to its project: the store lets go of its name and of every folder and file
    // of it it holds open, so that a card or drive holding the project can be taken out.
    if (m_pProjectStore)
        m_pProjectStore->closeProject();
    m_sProjectFile.clear();
    // Set after the store has closed the project; -1 stands for no undo point.
    setUndoLevel(-1);
    m_iResultCount = 0;
    for (QAction* action : {setUndoAct, getUndoAct, timelineAct})
        action->setEnabled(false);
    fillToolBar(false);

    // Stage 0 hides the stage docks and clears the mark of the post-processing command.
    setWorkflowStage(0);
    m_pInfoDockWidget->setSizeConstrained(false);
    m_pInfoDockWidget->hide();
    m_pInfoDockWidget->setInfoText(m_sStartText);
    showInfoAct->setEnabled(false);
    m_pInfoDockWidgetStart->setInfoText(m_sStartText);
    m_pInfoDockWidgetStart->show();
    updateWindowTitle();
}

// Runs the batch window in one of two roles. As a browser it returns a series or file names to
// open, and the present work stays until these have loaded. As a batch run it begins with the work
// already put away.
bool HDRMainWindow::batchProcessing() {
    // The sender covers a click; the flag covers exposureSeriesBrowse being called from code.
    const bool browser = sender() == exposureSeriesBrowseAct || m_bBrowserRequest;
    // The browser hands over a series or nothing: the question about unsaved work comes first, and the work
    // goes only once a series it handed over has loaded. The batch run starts from a new project.
    const bool keepsWork = browser && m_pExposureSeries;
    // With work to keep, the question is only asked. For a batch run with a series loaded,
    // newProject asks and also discards. Either way a cancel ends it here.
    if (keepsWork ? !confirmDiscard() : m_pExposureSeries && !newProject())
        return false;
    // Remembered because the browser may leave another preview scale behind;
    // takeBackWorkAfterBrowser puts it back.
    const float previewScale = MP_UI_GetPreviewScale();
    VecSExp series;
    QStringList files;
    if (m_pBatchWindow) {
        count(browser ? "m_iImageBrowserOpened" : "m_iBatchProcessingOpened");
        m_pBatchWindow->setBrowserMode(browser);
        m_pBatchWindow->exec();
        {
            // The buffer the window worked with is freed under the lock before the work is taken
            // up again.
            MP_RunLock lock;
            MP_FreeScratchBuffer();
        }
        series = m_pBatchWindow->takeSeriesList();
        files = m_pBatchWindow->takeFileNames();
    }
    if (keepsWork && m_pExposureSeries)
        takeBackWorkAfterBrowser(previewScale);
    // A series list goes before file names; the latter are only looked at when the list is empty.
    if (!series.isEmpty())
        return openDecodedList(series);
    if (files.isEmpty()) {
        if (keepsWork)
            return false; // left without choosing: the work stays as it was
        // With the save action disabled, confirmDiscard has nothing to ask, so newProject goes
        // through without a question.
        saveProjectAct->setEnabled(false);
        return newProject();
    }
    // The question has been answered above, so the flag keeps loadExposureLatitude from putting it
    // a second time. It is cleared right after the call, as the next load must ask again.
    m_bWorkReleased = true;
    loadExposureLatitude(files);
    m_bWorkReleased = false;
    return true;
}

// The flag is up only during the call, so a later batch run is not taken for the browser.
bool HDRMainWindow::exposureSeriesBrowse() {
    m_bBrowserRequest = true;
    const bool result = batchProcessing();
    m_bBrowserRequest = false;
    return result;
}

// ---- showing ------------------------------------------------------------------------------------------------

void HDRMainWindow::histogramFlags(int flags[5]) const {
    if (m_pHistogram) {
        m_pHistogram->channels(flags);
        return;
    }
    // Without the dock: luminance and the three colours, not cumulative.
    const int defaults[5] = {1, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i)
        flags[i] = defaults[i];
}

QSize HDRMainWindow::histogramPictureSize() const { return m_pHistogram ? m_pHistogram->pictureSize() : QSize(0, 0); }

// Draws a histogram from an exposure if one is given, else from the post-processing buffer, and
// puts it into the dock or across the preview. In both cases it is drawn a second time at 32 x 28
// as the icon of the histogram action. With neither source nothing changes.
void HDRMainWindow::updateHistogramImages(IExposure* exposure, bool fromResult, int width, int height, bool toDock) {
    int f[5];
    histogramFlags(f);
    auto render = [&](int w, int h) -> QPixmap {
        if (exposure)
            return exposure->RenderHistogramPixmap(w, h, f[0], f[1], f[2], f[3], f[4]);
        if (fromResult)
            return CPostProcessing::bufferHistogram(w, h, f[0], f[1], f[2], f[3], f[4]);
        return QPixmap();
    };
    if (!exposure && !fromResult)
        return;
    if (toDock) {
        // The size test guards the dock alone, whose size is 0 x 0 while there is no dock. Toward
        // the preview showHistogram passes -1 x -1 for an exposure.
        if (m_pHistogram && width > 0 && height > 0)
            m_pHistogram->setPicture(render(width, height));
    } else if (m_pPreview) {
        m_pPreview->setPixmap(render(width, height));
    }
    const QPixmap icon = render(32, 28);
    if (!icon.isNull())
        showHistogramAct->setIcon(QIcon(icon));
}

void HDRMainWindow::showExifOf(CExposure* exposure) {
    if (m_pExif)
        m_pExif->setExposure(exposure);
}

// The commands that need a picture are switched together by this one call, which refreshPreview
// makes for both cases, with and without a series.
void HDRMainWindow::setSeriesActions(bool on) {
    for (QAction* action : {saveResultImageAct, printResultImageAct, sendResultImageToKestovaAct, sendResultImageToAct,
                            postProcessingAct})
        action->setEnabled(on);
    // The Exif and histogram switches stay off while their docks are not part of the window.
    showExifAct->setEnabled(on && m_pExifDock);
    showHistogramAct->setEnabled(on && m_pHistogramDock);
}

// Draws what the exposure stage shows. Without showSelected, or with nothing selected, that is the
// merged series, and the selection is dropped. Otherwise it is the selected exposure as a picture
// or as its weight map. updatePicture false leaves the pixels alone and refreshes only the dock
// and the actions. Without a series everything is emptied and disabled.
void HDRMainWindow::refreshPreview(bool showSelected, bool updatePicture, bool resetDock) {
    const bool any = m_pExposureSeries && !m_pExposureSeries->m_exposures.isEmpty();
    if (any) {
        const QSize histogram = histogramPictureSize();
        if (!showSelected || !m_pSelectedExposure) {
            if (updatePicture) {
                if (m_pPreview)
                    m_pPreview->setPixmap(m_pExposureSeries->RenderPixmap(-1, -1));
                updateHistogramImages(m_pExposureSeries, false, histogram.width(), histogram.height(), true);
            }
            // Dropped even when the picture is not redrawn, so that the highlights in the dock and
            // the selection agree.
            m_pSelectedExposure = nullptr;
            if (m_pExposureDock)
                m_pExposureDock->resetLabelHighlights();
        } else if (m_bSelectedShowsPicture) {
            if (updatePicture && m_pPreview)
                m_pPreview->setPixmap(m_pSelectedExposure->RenderPixmap(-1, -1));
        } else if (updatePicture) {
            if (m_pPreview)
                m_pPreview->setPixmap(m_pSelectedExposure->RenderWeightPixmap(-1, -1));
            updateHistogramImages(m_pSelectedExposure, false, histogram.width(), histogram.height(), true);
        }
        // The dock shows the series in full; its thumbnails-only form is not asked for here.
        (void)resetDock;
        if (m_pExposureDock)
            m_pExposureDock->setSeries(m_pExposureSeries, false);
        setSeriesActions(true);
    } else {
        if (m_pPreview)
            m_pPreview->clear();
        if (m_pExposureDock) {
            m_pExposureDock->setSeries(nullptr, false);
            m_pExposureDock->resetLabelHighlights();
        }
        setSeriesActions(false);
        showHistogramAct->setIcon(QIcon::fromTheme(QStringLiteral("histogramm")));
    }
    // Both also stand for "there is a series", but the histogram entry needs its dock as well.
    showHistogramMenuAct->setEnabled(any && m_pHistogramDock);
    showFullscreenAct->setEnabled(any);
}

void HDRMainWindow::recalculateExposureSeries() {
    if (!m_pExposureSeries)
        return;
    {
        // The block ends the progress window before the result is drawn.
        ProgressWindow progress = progressWindow(1, progressDelay());
        m_pExposureSeries->CalcHDR(true);
    }
    refreshPreview(false, true, false);
    setWorkflowStage(1);
}

// ---- processing -----------------------------------------------------------------------------------------------

namespace {

// One step under the title of the tone mapping. The step is registered before a message is sent
// for it. The caller holds the returned window for as long as it computes.
ProgressWindow postProcessingProgress(int delayMs) {
    ProgressWindow progress = progressWindow(1, delayMs);
    HDRProgressThread::registerStep(5, false);
    HDRProgressThread::message(5, QCoreApplication::translate("HDRMainWindow", "Berechne Post Processing"), 0);
    HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Tonemapping"));
    return progress;
}

} // namespace

// Only the pointer is let go; the stack itself is not deleted here.
void HDRMainWindow::forgetCurrentStack() { m_pCurrentPostProcessing = nullptr; }

void HDRMainWindow::refreshAllPresets() {
    if (m_pPresets)
        m_pPresets->updateAllPresets(true);
}

// Runs a stack over the full series into the shared buffer and shows the result. The steps depend
// on one another: the stack gets the series, the buffer is filled from it, the run works in the
// buffer, and the preview and histogram read it. If there is no source or no memory, the preview
// keeps its old picture.
void HDRMainWindow::mainRun(CPostProcessing* stack, bool thumbnail) {
    if (!stack || !m_pExposureSeries)
        return;
    stack->setExposureSeries(m_pExposureSeries);
    int width = 0, height = 0;
    const uint16_t* source = seriesSource(width, height, false);
    if (!source || width <= 0 || height <= 0)
        return;
    if (!CPostProcessing::allocateBuffer(source, width, height, width, height, thumbnail))
        return;
    stack->Process(m_pExposureSeries->m_iWidth, m_pExposureSeries->m_iHeight, thumbnail);
    if (m_pPreview)
        m_pPreview->setPixmap(CPostProcessing::bufferPixmap(true, false));
    const QSize histogram = histogramPictureSize();
    updateHistogramImages(nullptr, true, histogram.width(), histogram.height(), true);
}

void HDRMainWindow::takeBackWorkAfterBrowser(float previewScale) {
    // Makes this series the engine's current one again and puts its scale back before anything is
    // drawn from it.
    m_pExposureSeries->makeCurrent();
    MP_UI_SetPreviewScale(previewScale);
    if (m_pExposureDock)
        m_pExposureDock->setSeries(m_pExposureSeries, false);
    // The shown result was drawn from the engine's work buffer, which the browser's previews reused.
    if (m_pCurrentPostProcessing && !isExposureDockVisible()) {
        PresetsPause pause(this);
        ProgressWindow progress = postProcessingProgress(progressDelay());
        mainRun(m_pCurrentPostProcessing, false);
    }
}

// The same run for one preset tile, at the size of its label. It overwrites the buffer that
// mainRun uses, so where both are needed the tile comes first and the main run last; the buffer
// then holds the picture that is shown.
void HDRMainWindow::tileRun(CPostProcessing* stack, IPresetTile* tile, bool previewSize) {
    if (!stack || !tile || !m_pExposureSeries)
        return;
    stack->setExposureSeries(m_pExposureSeries);
    int width = 0, height = 0;
    const uint16_t* source = seriesSource(width, height, previewSize);
    if (!source || width <= 0 || height <= 0)
        return;
    const QSize label = tile->previewLabelSize();
    if (!CPostProcessing::allocateBuffer(source, width, height, label.width(), label.height(), true))
        return;
    stack->Process(m_pExposureSeries->m_iWidth, m_pExposureSeries->m_iHeight, true);
    // Follows directly on the run, before another run can fill the buffer with something else.
    tile->updatePreview();
}

// Reacts to a change in the post-processing dock. In real-time mode it renders the selected tile
// and then the main picture; otherwise it only marks the result as waiting for a refresh. The
// preset's buttons are enabled in both cases, except for a change of shared settings, which do not
// belong to a single preset.
void HDRMainWindow::updateCurrentPostProcessing() {
    PresetsPause pause(this);
    setWorkflowStage(4);
    CPostProcessing* stack = m_pCurrentPostProcessing;
    IPresetTile* tile = m_pPresets ? m_pPresets->selectedPreset() : nullptr;
    if (CApplicationSettings::instance()->realTimeMode) {
        if (stack) {
            // During playback the tile is left out, and only the main picture is computed for each
            // step.
            if (MP_UI_GetPlayback() != 1 && tile) {
                if (stack->m_bModified || stack->m_bRecalculate)
                    tileRun(stack, tile, false);
                if (stack->m_bModified && !stack->m_bSharedSettingsChanged)
                    tile->enablePresetButtons();
            }
            if (stack->m_bModified || stack->m_bRecalculate) {
                ProgressWindow progress = postProcessingProgress(progressDelay());
                mainRun(stack, false);
            }
        }
        refreshCompareDock();
        // Cleared only now, since the tests above still needed it.
        if (stack)
            stack->m_bSharedSettingsChanged = false;
        updateGeometryPainterIfVisible();
        return;
    }
    if (m_pPreview)
        m_pPreview->setResultReady(true);
    if (tile && stack && !stack->m_bSharedSettingsChanged)
        tile->enablePresetButtons();
    updateGeometryPainterIfVisible();
}

void HDRMainWindow::updatePostProcessing(CPostProcessing* stack, IPresetTile* tile) {
    PresetsPause pause(this);
    setWorkflowStage(3);
    if (m_pPreview)
        m_pPreview->setResultReady(false);
    if (stack) {
        ProgressWindow progress = postProcessingProgress(progressDelay());
        // Outside real-time mode earlier changes may not have been computed yet, so choosing a
        // preset forces the run.
        if (!CApplicationSettings::instance()->realTimeMode)
            stack->m_bRecalculate = true;
        // The inner call opens a pause of its own; the levels nest, and the timer starts again
        // only when this method ends.
        updatePostProcessing(stack, tile, false);
    }
}

// Two flags give four cases. A thumbnail without recalculation renders the tile and stops there. A
// thumbnail with recalculation renders the tile and the main picture. A full update with
// recalculation does both from the full source. A full update without it runs the main picture
// only if the stack is not the current one.
void HDRMainWindow::updatePostProcessing(CPostProcessing* stack, IPresetTile* tile, bool thumbnailOnly) {
    PresetsPause pause(this);
    if (stack) {
        const bool recalculate = stack->m_bRecalculate;
        bool onlyTile = false;
        if (thumbnailOnly || recalculate) {
            tileRun(stack, tile, thumbnailOnly);
            onlyTile = thumbnailOnly && !recalculate;
        }
        if (!onlyTile) {
            if (auto* postProcessingDock = qobject_cast<HDRPostProcessingDockWidget*>(m_pPostProcessingDockWidget))
                postProcessingDock->loadPostProcessing(stack);
            // Selecting the current stack again costs nothing, as its result is still valid.
            if (stack != m_pCurrentPostProcessing || recalculate)
                mainRun(stack, thumbnailOnly);
            // All marks are cleared before the one is set, so only the tile whose stack is shown
            // counts as calculated.
            if (m_pPresets)
                m_pPresets->resetCalculatedStates();
            if (tile)
                tile->setCalculated(true);
            m_pCurrentPostProcessing = stack;
        }
        refreshCompareDock();
        // Sets the picture again even when the main run was skipped, as the preview may be showing
        // something else in this state.
        if (!thumbnailOnly && m_pPreview && m_pPreview->autoFit())
            m_pPreview->setPixmap(CPostProcessing::bufferPixmap(true, false));
        stack->m_bRecalculate = false;
    }
    if (m_pExposureDock)
        m_pExposureDock->resetLabelHighlights();
}

// Enters the presets stage: all presets are rendered over the current result, and the stage
// changes when they are ready. The command's action can also be unchecked, which leads back
// instead; code that calls this directly does not come from the action and takes the forward way.
void HDRMainWindow::postProcessing() {
    // Unchecking the command leaves the presets for the series with its HDR operator, the way back to the
    // first stages (their docks are hidden while the presets show).
    if (sender() == postProcessingAct && !postProcessingAct->isChecked()) {
        setWorkflowStage(m_pExposureSeries ? 2 : 3);
        // setWorkflowStage returns before it reaches the mark when a stage dock is missing, so the
        // mark is set here once more from the stage that is in force.
        postProcessingAct->setChecked(workflowStage() >= 3);
        return;
    }
    MP_UI_SetGammaView(0);
    if (m_pPreview)
        m_pPreview->showBorderPixelButton();
    // Outside real-time mode, changes at the exposure stage may still wait for a refresh. They are
    // merged now, or the presets would be rendered over an outdated result.
    if (!CApplicationSettings::instance()->realTimeMode && isExposureDockVisible())
        refreshClicked();
    ProgressWindow progress = postProcessingProgress(progressDelay());
    refreshAllPresets();
    if (m_pPreview)
        m_pPreview->setResultReady(false);
    showExifOf(m_pExposureSeries ? m_pExposureSeries->FusedExposure() : nullptr);
    setWorkflowStage(3);
    refreshCompareDock();
}

// In real-time mode recalculates the series under a progress window and says whether a new result came;
// otherwise only marks the result as ready for a manual refresh.
bool HDRMainWindow::recalculateSeriesNow(bool forced) {
    // The answer false covers both "not calculated" and "nothing new", and the callers redraw only
    // on true.
    if (!CApplicationSettings::instance()->realTimeMode) {
        if (m_pPreview)
            m_pPreview->setResultReady(true);
        return false;
    }
    ProgressWindow progress = progressWindow(1, progressDelay());
    // The progress window ends with the return, so callers redraw after it has gone.
    return m_pExposureSeries->CalcHDR(forced);
}

// The order is the point here: the snapshot keeps the old parameters, ensureExposureSeries copies
// the new ones from the dock into the series, and only then can ParametersChanged see a
// difference. Taking the snapshot later would hide the change.
void HDRMainWindow::operatorUpdated() {
    if (m_pExposureSeries) {
        m_pExposureSeries->StoreParameterSnapshot();
        ensureExposureSeries();
        if (m_pExposureSeries->ParametersChanged(false)) {
            // A selected picture gives way to the new result, while a selected weight map stays
            // and is drawn again. With nothing selected the result is shown in either case.
            if (recalculateSeriesNow(false))
                refreshPreview(!(m_pSelectedExposure && m_bSelectedShowsPicture), true, true);
        }
    }
    setWorkflowStage(2);
}

// The same way without the comparison, for changes that have to be calculated even if the
// parameters look equal.
void HDRMainWindow::operatorUpdatedForced() {
    if (m_pExposureSeries) {
        m_pExposureSeries->StoreParameterSnapshot();
        ensureExposureSeries();
        if (recalculateSeriesNow(true))
            refreshPreview(!(m_pSelectedExposure && m_bSelectedShowsPicture), true, true);
    }
    setWorkflowStage(2);
}

// Carries out waiting changes on demand. At the exposure stage it merges the series again,
// provided the preview offers a refresh; after that stage it runs the current stack.
void HDRMainWindow::refreshClicked() {
    if (isExposureDockVisible()) {
        if (m_pExposureSeries && !m_pExposureSeries->m_exposures.isEmpty() && m_pPreview &&
            m_pPreview->isRefreshEnabled()) {
            {
                ProgressWindow progress = progressWindow(1, progressDelay());
                m_pExposureSeries->CalcHDR(false);
            }
            refreshPreview(true, true, true);
        }
    } else {
        // updateCurrentPostProcessing computes only in real-time mode, so the mode is switched on
        // for this one call and put back afterwards. The recalculation mark makes the stack run
        // even if it does not count as modified.
        CApplicationSettings* settings = CApplicationSettings::instance();
        const bool realTime = settings->realTimeMode;
        settings->realTimeMode = true;
        if (m_pCurrentPostProcessing)
            m_pCurrentPostProcessing->m_bRecalculate = true;
        updateCurrentPostProcessing();
        settings->realTimeMode = realTime;
        if (m_pCurrentPostProcessing)
            m_pCurrentPostProcessing->m_bRecalculate = false;
    }
    if (m_pPreview) {
        m_pPreview->setRefreshSuppressed(false);
        m_pPreview->setResultReady(false);
    }
}

// Switching the mode on catches up at once with what was only marked before.
void HDRMainWindow::realTimeModeToggled(bool on) {
    CApplicationSettings::instance()->realTimeMode = on;
    if (on)
        refreshClicked();
    else if (m_pPreview)
        m_pPreview->setResultReady(false);
}

void HDRMainWindow::previewModeToggled(bool on) {
    // The tiles use the same buffers, so their timer rests until everything here is done.
    PresetsPause pause(this);
    CApplicationSettings::instance()->previewMode = on;
    if (!m_pExposureSeries || m_pExposureSeries->m_exposures.isEmpty())
        return;
    const bool withStack = m_pCurrentPostProcessing && !isExposureDockVisible();
    {
        // Two steps when the stack runs as well, one for the merge alone. Both share one window,
        // which is why the run is written out here: updateCurrentPostProcessing would open a
        // window of its own.
        ProgressWindow progress = progressWindow(withStack ? 2 : 1, progressDelay());
        m_pExposureSeries->ParametersChanged(true);
        m_pExposureSeries->CalcHDR(false);
        if (withStack) {
            HDRProgressThread::registerStep(5, false);
            HDRProgressThread::message(5, tr("Berechne Post Processing"), 0);
            HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Tonemapping"));
            CPostProcessing* stack = m_pCurrentPostProcessing;
            stack->setExposureSeries(m_pExposureSeries);
            int width = 0, height = 0;
            const uint16_t* source = seriesSource(width, height, false);
            if (source && CPostProcessing::allocateBuffer(source, width, height, width, height, false))
                stack->Process(m_pExposureSeries->m_iWidth, m_pExposureSeries->m_iHeight, false);
            refreshCompareDock();
        }
    }
    // Drawn after the block, with the progress window gone.
    if (withStack) {
        if (m_pPreview)
            m_pPreview->setPixmap(CPostProcessing::bufferPixmap(true, false));
        const QSize histogram = histogramPictureSize();
        updateHistogramImages(nullptr, true, histogram.width(), histogram.height(), true);
    } else {
        refreshPreview(true, true, true);
    }
    if (m_pPreview) {
        m_pPreview->setResultReady(false);
        m_pPreview->actualSizeClicked();
    }
    if (auto* operatorDock = qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock))
        operatorDock->updateDynamicRangeLabel();
}

// ---- exposure slots --------------------------------------------------------------------------------------------

void HDRMainWindow::showExposurePixmap(CExposure* exposure, bool weightMap) {
    if (m_pPreview)
        m_pPreview->setPixmap(weightMap ? exposure->RenderWeightPixmap(-1, -1) : exposure->RenderPixmap(-1, -1));
    const QSize histogram = histogramPictureSize();
    updateHistogramImages(exposure, false, histogram.width(), histogram.height(), true);
    // The pair records what the preview shows: which exposure, and whether as a picture or as a
    // weight map. The display slots compare with it to tell a second click, and refreshPreview
    // draws by it.
    m_pSelectedExposure = exposure;
    m_bSelectedShowsPicture = !weightMap;
    showExifOf(exposure);
}

void HDRMainWindow::activateExposure(CExposure* exposure, bool active) {
    if (exposure && m_pExposureSeries) {
        // Taken before the change, so that the calculation can compare old and new.
        m_pExposureSeries->StoreParameterSnapshot();
        exposure->m_bActive = active;
        if (recalculateSeriesNow(false))
            refreshPreview(false, true, false);
    }
    setWorkflowStage(1);
}

// Adds or updates a synthetic exposure. One that is synthetic and has a file name goes through the
// whole preparation, like a loaded picture, and gets the longer step count and an immediate
// progress window; others are a single step with the usual delay.
void HDRMainWindow::syntheticExposure(CExposure* exposure) {
    if (m_pExposureSeries) {
        const int before = int(m_pExposureSeries->m_exposures.size());
        const bool named = exposure && exposure->m_bSynthetic && !exposure->FileName().isEmpty();
        {
            int steps = 1;
            int delay = progressDelay();
            if (named) {
                const IRawDevelopmentOptions* options = IRawDevelopmentOptions::current();
                // The largest count is 2 + 3 = 5. The corrections of the alignment are one step
                // together, as in loadStepCount.
                steps = 2;
                if (options->alignmentActive() &&
                    (options->correctShift() || options->correctMotion() || options->correctMicroDetails()))
                    ++steps;
                if (options->exposureOptimisationActive())
                    ++steps;
                if (options->deghostActive())
                    ++steps;
                delay = 0;
            }
            ProgressWindow progress = progressWindow(steps, delay);
            m_pExposureSeries->UpdateSyntheticExposure(exposure, -1.0f, true, true);
            if (named) {
                m_pExposureSeries->RunPreparation(exposure);
                m_pExposureSeries->CalcHDR(false);
            }
        }
        // If the number of exposures is the same, the selection may stay. If it changed, the
        // selected pointer may no longer be valid, so refreshPreview is told to drop it and show
        // the merged result.
        const bool unchanged = int(m_pExposureSeries->m_exposures.size()) == before;
        refreshPreview(unchanged, true, false);
        if (!CApplicationSettings::instance()->realTimeMode && !unchanged && m_pPreview)
            m_pPreview->setResultReady(true);
    }
    setWorkflowStage(1);
}

void HDRMainWindow::deleteExposure(CExposure* exposure) {
    if (exposure && m_pExposureSeries) {
        {
            ProgressWindow progress = progressWindow(1, progressDelay());
            // Cleared before the removal, since the pointer must not outlive the exposure; the
            // redraw below would otherwise read from it.
            if (exposure == m_pSelectedExposure)
                m_pSelectedExposure = nullptr;
            m_pExposureSeries->RemoveExposure(exposure, true, false);
        }
        refreshPreview(false, true, false);
        if (m_pPreview)
            m_pPreview->setResultReady(false);
    }
    setWorkflowStage(1);
}

// Works as a switch: the first click shows the exposure, a second click on the one already shown
// returns to the merged result. A weight map of the same exposure does not count as the second
// click and changes to the picture.
void HDRMainWindow::displayExposureColour(CExposure* exposure) {
    if (exposure && m_pExposureSeries) {
        if (exposure == m_pSelectedExposure && m_bSelectedShowsPicture)
            showResultImage();
        else
            showExposurePixmap(exposure, false);
    }
    setWorkflowStage(1);
}

// The counterpart for the weight map, with the same second click back to the result.
void HDRMainWindow::displayExposureWeightmap(CExposure* exposure) {
    if (exposure && m_pExposureSeries) {
        if (exposure == m_pSelectedExposure && !m_bSelectedShowsPicture)
            showResultImage();
        else
            showExposurePixmap(exposure, true);
    }
    setWorkflowStage(1);
}

void HDRMainWindow::globalWeightChanged(CExposure* exposure, f32 weight) {
    if (exposure && m_pExposureSeries) {
        // Tests the old weight, so it stands before the new one is stored. At -1.0f the chosen
        // preset stays; any other weight being changed moves the choice to entry 0.
        if (exposure->m_fGlobalWeight != -1.0f && m_pExposureDock)
            m_pExposureDock->ResetPresetToIndex(0);
        // Snapshot, change, comparison, in this order, or the new weight would be compared with
        // itself.
        m_pExposureSeries->StoreParameterSnapshot();
        exposure->m_fGlobalWeight = weight;
        if (m_pExposureSeries->ParametersChanged(false)) {
            if (recalculateSeriesNow(false))
                refreshPreview(true, true, true);
        }
    }
    setWorkflowStage(1);
}

void HDRMainWindow::synExposureValueChanged(CExposure* exposure, f32 value) {
    // An unchanged value does no work, which also ends a loop in case the dock reports a value it
    // has just been given.
    if (exposure && m_pExposureSeries && value != exposure->m_fExposureValue) {
        m_pExposureSeries->StoreParameterSnapshot();
        bool show = false;
        {
            ProgressWindow progress = progressWindow(2, progressDelay());
            // A synthetic exposure has no picture of its own to start from and is derived from the
            // merged one; a real one is developed again from itself. When the master changes, the
            // synthetic exposures are made anew.
            if (exposure->m_bSynthetic) {
                exposure->ReExposeFrom(m_pExposureSeries->FusedExposure(), value);
            } else {
                exposure->ReExpose(value);
                if (exposure == m_pExposureSeries->m_pMaster)
                    m_pExposureSeries->RecreateSyntheticExposures();
            }
            const bool realTime = CApplicationSettings::instance()->realTimeMode;
            // Outside real-time mode the exposure itself has changed without a merge, so the
            // display is refreshed all the same. In real-time mode it follows the merge and is
            // skipped if nothing new came out.
            show = !realTime || m_pExposureSeries->CalcHDR(false);
        }
        if (show)
            refreshPreview(true, true, true);
        if (m_pSelectedExposure)
            updateHistogram();
        if (!CApplicationSettings::instance()->realTimeMode && m_pPreview)
            m_pPreview->setResultReady(true);
    }
    setWorkflowStage(1);
}

void HDRMainWindow::weightSliderUpdated() {
    showResultImage();
    setWorkflowStage(1);
}

// ---- other slots --------------------------------------------------------------------------------------------

void HDRMainWindow::showResultImage() {
    // Going back to the result drops the selection, so the next click on any exposure shows it
    // instead of counting as a second click.
    if (m_pExposureSeries) {
        if (m_pPreview)
            m_pPreview->setPixmap(m_pExposureSeries->RenderPixmap(-1, -1));
        showExifOf(m_pExposureSeries->FusedExposure());
        const QSize histogram = histogramPictureSize();
        updateHistogramImages(m_pExposureSeries, false, histogram.width(), histogram.height(), true);
        m_pSelectedExposure = nullptr;
    }
    if (m_pExposureDock)
        m_pExposureDock->resetLabelHighlights();
    if (m_pPresets && presetsDockVisible())
        m_pPresets->resetLabelHighlights();
}

// Drops the current stack and renders every preset again over a changed result, which is then not ready yet.
void HDRMainWindow::renderPresetsAgain() {
    forgetCurrentStack();
    refreshAllPresets();
    if (m_pPreview)
        m_pPreview->setResultReady(false);
}

// At the exposure stage the series is simply drawn again. Later the visible picture comes from the
// presets, so these are all rendered again and the series picture is not put over them.
void HDRMainWindow::showLimitsClicked() {
    if (!m_pExposureSeries)
        return;
    refreshPreview(true, isExposureDockVisible(), false);
    if (!isExposureDockVisible()) {
        PresetsPause pause(this);
        ProgressWindow progress = postProcessingProgress(progressDelay());
        renderPresetsAgain();
    }
}

void HDRMainWindow::showHeatmapClicked() {
    if (!m_pExposureSeries)
        return;
    {
        // Half the usual delay: 250 ms in place of 500, while 0 stays 0.
        ProgressWindow progress = progressWindow(1, progressDelay() / 2);
        m_pExposureSeries->ParametersChanged(true);
        m_pExposureSeries->CalcHDR(false);
    }
    refreshPreview(true, isExposureDockVisible() || showFullscreenAct->isChecked(), true);
}

void HDRMainWindow::geometryClicked() {
    if (!m_pExposureSeries)
        return;
    // Goes back to its starting state, so a crop set for the old geometry does not carry over to
    // the new one.
    if (m_pCropWindow)
        m_pCropWindow->resetControls();
    PresetsPause pause(this);
    const bool exposureStage = isExposureDockVisible();
    // Kept to the end of the method, because the presets below belong to the same work: one step
    // for the merge and, after the exposure stage, a second for them.
    ProgressWindow progress = progressWindow(exposureStage ? 1 : 2, progressDelay());
    m_pExposureSeries->ParametersChanged(true);
    m_pExposureSeries->CalcHDR(false);
    refreshPreview(true, exposureStage, true);
    if (!exposureStage) {
        HDRProgressThread::registerStep(5, false);
        HDRProgressThread::message(5, tr("Berechne Post Processing"), 0);
        HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Tonemapping"));
        renderPresetsAgain();
    }
}

// Returns to the exposure stage. It has to work without a series as well, since discardWork calls
// it after deleting the series; the redraws then only empty the preview and the highlights.
void HDRMainWindow::editExposureLatitude() {
    MP_UI_SetGammaView(1);
    if (m_pPreview)
        m_pPreview->resetBorderPixelButton();
    refreshPreview(false, true, false);
    // Tested before the stage changes, so this concerns the way back from the later stages, where
    // the preview still holds a processed picture.
    if (!isExposureDockVisible())
        showResultImage();
    forgetCurrentStack();
    setWorkflowStage(1);
    refreshCompareDock();
}

void HDRMainWindow::editWeightMaps(bool on) {
    (void)on;
    editWeightMaps();
}

void HDRMainWindow::editWeightMaps() {
    MP_UI_SetGammaView(1);
    if (m_pPreview)
        m_pPreview->resetBorderPixelButton();
    refreshPreview(false, true, false);
    refreshCompareDock();
}

void HDRMainWindow::properties() {
    if (!m_pOptionsWindow)
        return;
    count("m_iOptionsOpened");
    m_pOptionsWindow->exec();
    // The window's answer is only acted on when an option has changed and there is a series to
    // calculate again.
    if (!m_pExposureSeries || !m_pOptionsWindow->changed())
        return;
    PresetsPause pause(this);
    if (m_pProjectStore)
        m_pProjectStore->pruneUndoLevels();
    {
        ProgressWindow progress = progressWindow(1, progressDelay());
        m_pExposureSeries->ParametersChanged(true);
        m_pExposureSeries->CalcHDR(false);
    }
    // At the exposure stage the merged series is the visible result. Later it is only the base of
    // the presets, which have to be rendered again over it.
    if (isExposureDockVisible()) {
        refreshPreview(true, true, false);
        return;
    }
    ProgressWindow progress = postProcessingProgress(progressDelay());
    renderPresetsAgain();
}

// Brings the dock's histogram up to date from the source that is visible: the selected exposure,
// the merged series, or after the exposure stage the post-processing buffer. Past that stage and
// without a current stack there is no source, and the dock keeps its picture.
void HDRMainWindow::updateHistogram() {
    if (!m_pExposureSeries)
        return;
    const QSize histogram = histogramPictureSize();
    if (isExposureDockVisible()) {
        IExposure* shown = m_pSelectedExposure ? static_cast<IExposure*>(m_pSelectedExposure) : m_pExposureSeries;
        updateHistogramImages(shown, false, histogram.width(), histogram.height(), true);
    } else if (m_pCurrentPostProcessing) {
        updateHistogramImages(nullptr, true, histogram.width(), histogram.height(), true);
    }
    // showHistogram leaves this state switched on, so a large histogram in the preview follows the
    // change too.
    if (m_pPreview && m_pPreview->autoFit())
        showHistogram();
}

// Draws the histogram across the preview in place of the picture. For the post-processing buffer
// it gets the size of the series, for an exposure -1 x -1. Switching on the automatic fit at the
// end is also what updateHistogram recognises this view by.
void HDRMainWindow::showHistogram() {
    if (!m_pExposureSeries)
        return;
    const int width = qMax(0, m_pExposureSeries->currentWidth());
    const int height = qMax(0, m_pExposureSeries->currentHeight());
    if (isExposureDockVisible()) {
        IExposure* shown = m_pSelectedExposure ? static_cast<IExposure*>(m_pSelectedExposure) : m_pExposureSeries;
        updateHistogramImages(shown, false, -1, -1, false);
    } else if (m_pCurrentPostProcessing) {
        updateHistogramImages(nullptr, true, width, height, false);
    }
    if (m_pPreview)
        m_pPreview->setAutoFit(true);
}

// ---- output ---------------------------------------------------------------------------------------------------

CropResult HDRMainWindow::execCrop() {
    if (m_pCropWindow)
        return m_pCropWindow->execCrop();
    // Without a crop window the host interface's own version answers.
    return IResultOutputHost::execCrop();
}

QString HDRMainWindow::resultFolder() const { return m_pOptionsWindow ? m_pOptionsWindow->defaultResultPath() : QString(); }

QString HDRMainWindow::selectedExternalEditor() const {
    return m_pOptionsWindow ? m_pOptionsWindow->externalEditor() : QString();
}

void HDRMainWindow::chooseExternalEditor() {
    if (m_pOptionsWindow)
        m_pOptionsWindow->chooseExternalEditor();
}

// False tells the caller that there is no such button and nothing was switched.
bool HDRMainWindow::togglePreviewModeButton() {
    if (!m_pPreview || !m_pPreview->previewModeButton())
        return false;
    m_pPreview->togglePreviewMode();
    return true;
}

QString HDRMainWindow::selectedSiblingApplication() const {
    // The box's position is used as an index into the applications, which were listed together
    // with the names. An empty box gives -1 and so an empty path.
    const int index = m_pSelectedKestovaComboBox ? m_pSelectedKestovaComboBox->currentIndex() : -1;
    return index >= 0 && index < m_lstKestovaApplications.size() ? m_lstKestovaApplications.at(index) : QString();
}

bool HDRMainWindow::saveResultImage() { return saveResultImage(QString(), false); }

bool HDRMainWindow::saveResultImage(const QString& path, bool sendTo) {
    // Output is the work of CResultOutput, here and in the methods below. It was given this window
    // as its host and asks it for folders, buffers and the crop.
    return m_pResultOutput->saveResultImage(path, sendTo);
}

bool HDRMainWindow::saveResultImageAndSendTo(const QString& program) {
    return m_pResultOutput->saveResultImageAndSendTo(program);
}

bool HDRMainWindow::sendResultImageTo() {
    return m_pResultOutput->sendResultImageTo();
}

bool HDRMainWindow::sendResultImageToKestova() {
    return m_pResultOutput->sendResultImageToKestova();
}

bool HDRMainWindow::startProgramDetached(const QString& program, const QStringList& arguments) {
    return m_pResultOutput->startProgramDetached(program, arguments);
}

bool HDRMainWindow::printResultImage() {
    return m_pResultOutput->printResultImage();
}

void HDRMainWindow::help() { m_pResultOutput->openHelp(); }

// ---- sequence outputs -----------------------------------------------------------------------------------------

void HDRMainWindow::saveDepthMap() { m_pResultOutput->saveDepthMap(); }

void HDRMainWindow::saveAnimationVideo(int quality, const QString& author, const QString& title) {
    m_pResultOutput->saveAnimationVideo(quality, author, title);
}

void HDRMainWindow::saveAnimationVideo(int, int, int quality, int, int, int, int, int, const QString& author,
                                       const QString& title) {
    // Quality, author and title are all that is used of this longer form; the numbers without
    // names are ignored.
    saveAnimationVideo(quality, author, title);
}

void HDRMainWindow::saveWebAnimation(int quality, const QString& author, const QString& title) {
    m_pResultOutput->saveWebAnimation(quality, author, title);
}

void HDRMainWindow::saveWebAnimation(int, int, int quality, int, int, int, int, int, const QString& author,
                                     const QString& title) {
    // As with the video, only quality, author and title are passed on.
    saveWebAnimation(quality, author, title);
}

void HDRMainWindow::createExposureSeries(QString path) { m_pResultOutput->createExposureSeries(path); }
void HDRMainWindow::createExposureSeries() { createExposureSeries(QString()); }
void HDRMainWindow::exportExposureSeries(QString path) { m_pResultOutput->exportExposureSeries(path); }
void HDRMainWindow::exportExposureSeries() { exportExposureSeries(QString()); }

float HDRMainWindow::compressionRelativeValue() const { return compressionValue(); }

void HDRMainWindow::setCompressionRelativeValue(float value) {
    auto* dock = qobject_cast<HDROperatorDockWidget*>(m_pHDROperatorDock);
    if (!dock || !dock->m_pDynamicSlider)
        return;
    // Setting the value from code must not look like a move by the user, which would start a
    // calculation. The blocker ends with the method and puts the earlier state back.
    const QSignalBlocker blocker(dock->m_pDynamicSlider);
    dock->m_pDynamicSlider->setRelativeValue(value);
}

// In screen coordinates, not those of the window.
QPoint HDRMainWindow::windowCentre() const { return mapToGlobal(rect().center()); }
