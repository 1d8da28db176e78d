/*
 * Drives the batch dialog and its background work on the interface thread. A usable source folder
 * is listed by a scan thread, its pictures are read by loader threads started one after another,
 * and each picture that loads becomes a series box. A preview pass then visits the boxes by index,
 * paced by a semaphore, and after it the run can start from a snapshot of the settings. The
 * threads report back through queued signals, so late deliveries are sorted out by scan and pass
 * numbers. Boxes keep their index until the list is cleared, because the previews and the run
 * address them by it.
 */
#include "gui/batch/HDRBatchWindow.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "gui/batch/HDRBatchExposureWidget.h"
#include "gui/batch/HDRBatchThreads.h"
#include "gui/batch/batch_peers.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposure.h"
#include "pipeline/LastSaveSettings.h"

#include <FreeImage.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

// The markup makes Qt treat the tooltip as rich text, which it wraps over several lines; plain
// text would stay on one long line. The text goes in unescaped, so a "<" or "&" in a translation
// is read as markup.
QString tooltipForm(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// #STYLE_MAINCOLOR-2 is no style sheet colour. showEvent() passes the sheet through
// WidgetHost::resolveStyleSheet() before it is set on the hover preview.
const char* kPreviewSheet = ".QLabel { border: 2px outset; border-color: #STYLE_MAINCOLOR-2; border-radius: 0px; }";

// Counts the series the run has made through its create call and not yet given back through
// release; g_peakRunSeries keeps the highest count reached. Both change on the interface thread
// and are atomic so that other threads can read them.
std::atomic<int> g_liveRunSeries{0};
std::atomic<int> g_peakRunSeries{0};

// A relative path is refused because it would be resolved against the working directory of the
// process, so a half-typed name could match a folder the user did not mean.
bool isUsableFolder(const QString& text) {
    if (text.isEmpty() || QDir::isRelativePath(text))
        return false;
    return QFileInfo(text).isDir();
}

// The text is passed as an argument to "%s", not as the format itself, so a percent sign in a
// folder name is printed as it stands.
void consoleLine(const QString& text) { MP_Console("%s\n", text.toLocal8Bit().constData()); }

} // namespace

// Entries are lower-case, carry their dot and are compared with the end of a path. Longer forms
// therefore need entries of their own: "a.tiff" ends with ".tiff" but not with ".tif". The list is
// built on the first call and lives as long as the program, so the reference stays valid.
const QStringList& HDRBatchWindow::scanExtensions() {
    static const QStringList list = {
        ".jpg", ".jpeg", ".jif", ".tif", ".tiff", ".tif32", ".png", ".jp2", ".bmp", ".psd", ".pcx", ".tga",
        ".pcd", ".ppm", ".koa", ".iff", ".lbm", ".pict", ".pct", ".pic", ".sgi", ".exr", ".hdr", ".pfm",
        ".dng", ".cr2", ".crw", ".raf", ".fff", ".3fr", ".kdc", ".dcr", ".mrw", ".nef", ".nrw", ".nrf",
        ".orf", ".rw2", ".raw", ".rwl", ".pef", ".srw", ".sr2", ".srf", ".arw"};
    return list;
}

int HDRBatchWindow::liveRunSeries() { return g_liveRunSeries.load(); }
int HDRBatchWindow::peakRunSeries() { return g_peakRunSeries.load(); }
// The peak restarts at the present live count and not at zero, so a reset in the middle of a run
// does not leave a peak below the number of series that exist.
void HDRBatchWindow::resetRunSeriesCount() { g_peakRunSeries = g_liveRunSeries.load(); }

// --- construction ----------------------------------------------------------------------------------------

HDRBatchWindow::HDRBatchWindow(QWidget* parent, IBatchOperatorDock* operatorDock, IBatchPresetSource* presets,
                               IBatchWindowHost* host)
    : HDRInfoDialog(parent), m_pOperatorDock(operatorDock), m_pPresets(presets), m_pHost(host) {
    // Without a host the window makes a default one and owns it, which is why the rest of the code
    // uses m_pHost without a null test. The operator dock and the preset source may stay null and
    // are tested at each use.
    if (!m_pHost) {
        m_pDefaultHost = std::make_unique<IBatchWindowHost>();
        m_pHost = m_pDefaultHost.get();
    }
    // This state is common to the boxes and outlives the window. The destructor takes the pointers
    // back.
    HDRBatchExposureWidget::Shared& shared = HDRBatchExposureWidget::shared();
    shared.operatorDock = m_pOperatorDock;
    shared.presets = m_pPresets;

    auto* content = new QVBoxLayout;
    content->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // Source and target side by side.
    auto* topRow = new QHBoxLayout;
    content->addLayout(topRow);
    m_pSourceGroup = new QGroupBox(tr("Quelldaten"), this);
    {
        auto* column = new QVBoxLayout(m_pSourceGroup);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(tr("Quellordner:"), m_pSourceGroup);
        label->setFixedWidth(100);
        row->addWidget(label);
        m_pSourceEdit = new QLineEdit(m_pSourceGroup);
        m_pSourceEdit->setFixedWidth(200);
        row->addWidget(m_pSourceEdit);
        m_pSourceButton = new QPushButton("...", m_pSourceGroup);
        m_pSourceButton->setFixedSize(64, 24);
        m_pSourceButton->setToolTip(tooltipForm(tr("Tooltip Quellpfad auswählen")));
        row->addWidget(m_pSourceButton);
        column->addLayout(row);
        m_pRecursiveCheck = new QCheckBox(tr("Unterverzeichnisse einbeziehen"), m_pSourceGroup);
        m_pRecursiveCheck->setToolTip(tooltipForm(tr("Checkbox rekursiv")));
        m_pRecursiveCheck->setChecked(false);
        column->addWidget(m_pRecursiveCheck);
    }
    topRow->addWidget(m_pSourceGroup);
    m_pTargetGroup = new QGroupBox(tr("Ausgabedaten"), this);
    {
        auto* column = new QVBoxLayout(m_pTargetGroup);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(tr("Zielordner:"), m_pTargetGroup);
        label->setFixedWidth(100);
        row->addWidget(label);
        m_pTargetEdit = new QLineEdit(m_pTargetGroup);
        m_pTargetEdit->setFixedWidth(200);
        row->addWidget(m_pTargetEdit);
        m_pTargetButton = new QPushButton("...", m_pTargetGroup);
        m_pTargetButton->setFixedSize(64, 24);
        m_pTargetButton->setToolTip(tooltipForm(tr("Tooltip Ausgabepfad auswählen")));
        row->addWidget(m_pTargetButton);
        column->addLayout(row);
        auto* formatRow = new QHBoxLayout;
        auto* formatLabel = new QLabel(tr("Zielformat:"), m_pTargetGroup);
        formatLabel->setFixedWidth(100);
        formatRow->addWidget(formatLabel);
        m_pFormatCombo = new QComboBox(m_pTargetGroup);
        m_pFormatCombo->setFixedWidth(200);
        m_pFormatCombo->setToolTip(tooltipForm(tr("Speicherformat wählen")));
        // The item data is the extension that startProcessing() puts into the snapshot, and it
        // alone tells the two TIFF entries apart: ".tif" for 8 bit, ".tiff" for 16 bit. The order
        // matters too, as defaultClicked() picks the entry at index 1, the 8-bit Jpeg.
        m_pFormatCombo->addItem("TIF 8-Bit (*.tif)", ".tif");
        m_pFormatCombo->addItem("Jpeg 8-Bit (*.jpg)", ".jpg");
        m_pFormatCombo->addItem("TIFF 16-Bit (*.tiff)", ".tiff");
        m_pFormatCombo->addItem("PNG 16-Bit (*.png)", ".png");
        m_pFormatCombo->addItem("Jpeg 16-Bit (*.jp2)", ".jp2");
        formatRow->addWidget(m_pFormatCombo);
        formatRow->addStretch();
        column->addLayout(formatRow);
    }
    topRow->addWidget(m_pTargetGroup);

    // Processing.
    m_pProcessingGroup = new QGroupBox(tr("Verarbeitung"), this);
    {
        auto* column = new QVBoxLayout(m_pProcessingGroup);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(tr("HDR Vorbereitung orvane:"), m_pProcessingGroup);
        label->setFixedWidth(100);
        label->setWordWrap(true);
        row->addWidget(label);
        m_pRawButton = new QPushButton(QIcon::fromTheme("rawdevelopmentSmall"), QString(), m_pProcessingGroup);
        m_pRawButton->setFixedSize(64, 24);
        m_pRawButton->setToolTip(tooltipForm(tr("Tooltip HDR Vorbereiten orvane")));
        row->addWidget(m_pRawButton);
        m_pHDRPresetCombo = new QComboBox(m_pProcessingGroup);
        m_pHDRPresetCombo->setFixedWidth(200);
        m_pHDRPresetCombo->setMaxVisibleItems(15);
        m_pHDRPresetCombo->setToolTip(tooltipForm(tr("Batch HDR Preset")));
        // Although hidden, the box stays in use: defaultClicked() and operatorSelected() hand its
        // current text to the operator dock.
        m_pHDRPresetCombo->hide();
        row->addWidget(m_pHDRPresetCombo);
        m_pPanoramaCheck = new QCheckBox(tr("360 Grad Panorama mode"), m_pProcessingGroup);
        m_pPanoramaCheck->setToolTip(tooltipForm(tr("tooltip 360 Grad Panorama mode")));
        row->addWidget(m_pPanoramaCheck);
        row->addStretch();
        column->addLayout(row);
        auto* presetRow = new QHBoxLayout;
        auto* presetLabel = new QLabel(tr("PP Voreinstellung Vexa/Orvane:"), m_pProcessingGroup);
        presetLabel->setFixedWidth(100);
        presetLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        presetLabel->setWordWrap(true);
        presetRow->addWidget(presetLabel);
        m_pPresetCombo = new QComboBox(m_pProcessingGroup);
        m_pPresetCombo->setFixedWidth(200);
        m_pPresetCombo->setMaxVisibleItems(15);
        m_pPresetCombo->setToolTip(tooltipForm(tr("Batch PostProcessing Preset")));
        presetRow->addWidget(m_pPresetCombo);
        presetRow->addStretch();
        column->addLayout(presetRow);
    }
    content->addWidget(m_pProcessingGroup);

    // The series list.
    m_sImagesTitle = tr("Bilder");
    m_pImagesGroup = new QGroupBox(m_sImagesTitle, this);
    {
        auto* column = new QVBoxLayout(m_pImagesGroup);
        m_pScrollArea = new QScrollArea(m_pImagesGroup);
        m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pScrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
        m_pScrollArea->setAlignment(Qt::AlignTop);
        m_pScrollArea->setMinimumWidth(802);
        m_pScrollArea->setFixedHeight(405);
        m_pScrollArea->setToolTip(tooltipForm(tr("Batch Einzelbildbereich")));
        // Made without a parent because setWidget() below takes ownership. The layout has to be in
        // place before that call, and its fixed-size constraint makes the content grow and shrink
        // with the boxes.
        m_pSeriesContent = new QWidget;
        m_pSeriesLayout = new QVBoxLayout(m_pSeriesContent);
        m_pSeriesLayout->setSizeConstraint(QLayout::SetFixedSize);
        m_pSeriesLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Boxes added later appear above earlier ones, so index 0 of m_seriesWidgets is the lowest
        // box on screen.
        m_pSeriesLayout->setDirection(QBoxLayout::BottomToTop);
        m_pScrollArea->setWidget(m_pSeriesContent);
        column->addWidget(m_pScrollArea);
        // The files a scan or a run skipped, shown only when there are some.
        m_pSkippedLabel = new QLabel(m_pImagesGroup);
        m_pSkippedLabel->hide();
        column->addWidget(m_pSkippedLabel);
        m_pSkippedList = new QListWidget(m_pImagesGroup);
        m_pSkippedList->setFixedHeight(90);
        m_pSkippedList->setSelectionMode(QAbstractItemView::NoSelection);
        m_pSkippedList->hide();
        column->addWidget(m_pSkippedList);
    }
    content->addWidget(m_pImagesGroup);
    content->addSpacing(4);
    m_pStatusLabel = new QLabel(this);
    content->addWidget(m_pStatusLabel);
    m_pProgressBar = new QProgressBar(this);
    // The load fills the first 80 of these 100 steps and the preview pass the remaining 20.
    m_pProgressBar->setRange(0, 100);
    m_pProgressBar->setTextVisible(true);
    m_pProgressBar->setValue(0);
    m_pProgressBar->setEnabled(false);
    content->addWidget(m_pProgressBar);

    auto* buttons = new QHBoxLayout;
    m_pDefaultButton = new QPushButton(QIcon::fromTheme("SetDefault"), QString(), this);
    m_pDefaultButton->setFixedSize(34, 34);
    m_pDefaultButton->setToolTip(tooltipForm(tr("Stapelverarbeitung auf Standardwerte zurücksetzen")));
    buttons->addWidget(m_pDefaultButton, 0, Qt::AlignLeft | Qt::AlignBottom);
    buttons->addStretch();
    m_pCancelButton = new QPushButton(tr("Abbrechen"), this);
    m_pCancelButton->setFixedSize(76, 34);
    m_pCancelButton->setToolTip(tooltipForm(tr("Stapelverarbeitung Abbrechen")));
    buttons->addWidget(m_pCancelButton);
    m_pStartButton = new QPushButton(this);
    m_pStartButton->setFixedSize(76, 34);
    m_pStartButton->setToolTip(tooltipForm(tr("Stapelverarbeitung starten")));
    buttons->addWidget(m_pStartButton);
    m_pCloseButton = new QPushButton(tr("Batchbutton Beenden"), this);
    m_pCloseButton->setFixedSize(76, 34);
    m_pCloseButton->setToolTip(tooltipForm(tr("Browser beenden")));
    m_pCloseButton->hide();
    buttons->addWidget(m_pCloseButton, 0, Qt::AlignRight | Qt::AlignBottom);
    content->addLayout(buttons);

    mainLayout()->addLayout(content);

    connect(m_pSourceEdit, &QLineEdit::textChanged, this, &HDRBatchWindow::sourceTextChanged);
    connect(m_pSourceEdit, &QLineEdit::editingFinished, this, &HDRBatchWindow::sourceEntered);
    // An edit of the target also ends in pathChanged(), which ignores the text it is given and
    // looks at the last finished source entry. With a valid, already scanned source nothing
    // happens.
    connect(m_pTargetEdit, &QLineEdit::textChanged, this, &HDRBatchWindow::pathChanged);
    connect(m_pSourceButton, &QPushButton::clicked, this, &HDRBatchWindow::selectSource);
    connect(m_pTargetButton, &QPushButton::clicked, this, &HDRBatchWindow::selectTarget);
    // clicked() is sent for the user's click and not for setChecked(), so the reset in
    // defaultClicked() can tick the box without starting a scan.
    connect(m_pRecursiveCheck, &QCheckBox::clicked, this, &HDRBatchWindow::recursiveClicked);
    connect(m_pRawButton, &QPushButton::clicked, this, &HDRBatchWindow::prepare);
    connect(m_pHDRPresetCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDRBatchWindow::operatorSelected);
    connect(m_pPanoramaCheck, &QCheckBox::clicked, this, &HDRBatchWindow::panoramaModeClicked);
    connect(m_pPresetCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &HDRBatchWindow::presetSelected);
    connect(m_pDefaultButton, &QPushButton::clicked, this, &HDRBatchWindow::defaultClicked);
    connect(m_pCancelButton, &QPushButton::clicked, this, &HDRBatchWindow::cancelClicked);
    connect(m_pStartButton, &QPushButton::clicked, this, &HDRBatchWindow::startClicked);
    connect(m_pCloseButton, &QPushButton::clicked, this, &HDRBatchWindow::cancelClicked);

    setWindowIcon(QIcon::fromTheme("batch"));
    setWindowTitle(tr("Stapelverarbeitung"));
    setMouseTracking(true);

    // A top-level window without a parent: no widget deletes it, so the destructor does.
    m_pHoverPreview = new QLabel(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    m_pHoverPreview->resize(300, 300);
    m_pHoverPreview->hide();
    shared.hoverPreview = m_pHoverPreview;
    shared.shownLabel = nullptr;

    // The panel is built before the loop below, so that findChildren() also reaches push buttons
    // the panel may add.
    createInfoPanel();
    // Return in a folder field finishes the entry; it presses no button of the window.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

HDRBatchWindow::~HDRBatchWindow() {
    // The fields lose their focus as the window goes, which must not reach this half-destroyed window.
    disconnect(m_pSourceEdit, nullptr, this, nullptr);
    disconnect(m_pTargetEdit, nullptr, this, nullptr);
    if (m_pProcessThread) {
        m_bCancel = true;
        // The run may be waiting for a call on this thread.
        while (!m_pProcessThread->wait(10))
            QCoreApplication::processEvents();
        batchProcessFinished();
    }
    // This only moves a listing still under way to m_endingScans; endScans() then waits for it.
    // The loaders and the preview pass are ended before the boxes are deleted, as both lead to
    // work on those boxes.
    stopLoading();
    endScans();
    stopPreviews();
    clearSeriesWidgets();
    // A pointer is cleared only if it still holds the value this window stored, so one that has
    // been replaced since then is left alone.
    HDRBatchExposureWidget::Shared& shared = HDRBatchExposureWidget::shared();
    if (shared.hoverPreview == m_pHoverPreview) {
        shared.hoverPreview = nullptr;
        shared.shownLabel = nullptr;
    }
    if (shared.operatorDock == m_pOperatorDock)
        shared.operatorDock = nullptr;
    if (shared.presets == m_pPresets)
        shared.presets = nullptr;
    delete m_pHoverPreview;
}

// --- modes, show and close -------------------------------------------------------------------------------

void HDRBatchWindow::setBrowserMode(bool browser) {
    // addSeriesWidget() and showEvent() read this flag, so the mode has to be chosen before the
    // window is shown: the info text, the start folder and the kind of box depend on it.
    m_iBrowserMode = browser ? 1 : 0;
    const int height = m_pHost->mainWindowHeight();
    setWindowTitle(browser ? tr("Bilddaten-Browser") : tr("Stapelverarbeitung"));
    m_pSourceEdit->setFixedWidth(browser ? 627 : 200);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pProcessingGroup, m_pTargetGroup, m_pStatusLabel,
                                                      m_pDefaultButton, m_pCancelButton, m_pStartButton})
        w->setVisible(!browser);
    m_pCloseButton->setVisible(browser);
    // The list takes what the main window leaves, down to a minimum. A main window 1000 high gives
    // 700 in browser mode and 560 in batch mode; one 600 high would give 300 and 160, so the
    // minimums 415 and 315 apply.
    m_pScrollArea->setFixedHeight(browser ? std::max(height - 300, 415) : std::max(height - 440, 315));
}

// Hands the list over once: a second call returns an empty one. It is filled by
// contextMenuOpenSeriesAsProject() and emptied when the window is next shown, so it has to be
// fetched between the two.
VecSExp HDRBatchWindow::takeSeriesToOpen() {
    VecSExp list = m_seriesToOpen;
    m_seriesToOpen.clear();
    return list;
}

// Saves the program-wide settings that batch work needs switched off; closeEvent() puts them back.
// The selection boxes are filled before defaultClicked(), which searches them, and the start
// folder is entered after it, because the reset empties the source field.
void HDRBatchWindow::showEvent(QShowEvent* event) {
    MP_UI_SetBatchMode(1);
    m_savedStructureType = m_pHost->structureType();
    m_pHost->setStructureType(0);
    m_savedTimingLog = MP_UI_GetTimingLog();
    MP_UI_SetTimingLog(0);
    m_savedTMMultiple = MP_UI_GetTMMultiple();
    MP_UI_SetTMMultiple(0);

    setStyleSheet(WidgetHost::resolveStyleSheet(".QScrollArea { background-color: #STYLE_BACKGROUND; }"));
    m_pHoverPreview->setStyleSheet(WidgetHost::resolveStyleSheet(kPreviewSheet));

    m_pHost->setSavedInfoText(m_pHost->infoText());
    m_pHost->setInfoText(m_iBrowserMode ? tr("HDRBatchWindowBrowser Infotext orvane")
                                        : tr("HDRBatchWindow Infotext orvane"));

    {
        // Filling an empty combo box selects its first entry and would send currentIndexChanged(),
        // which starts a preview pass. The same goes for the operator presets below.
        const QSignalBlocker blocker(m_pPresetCombo);
        m_pPresetCombo->clear();
        const int n = m_pPresets ? m_pPresets->presetCount() : 0;
        for (int i = 0; i < n; ++i)
            m_pPresetCombo->addItem(m_pPresets->presetTitle(i));
    }
    {
        const QSignalBlocker blocker(m_pHDRPresetCombo);
        m_pHDRPresetCombo->clear();
        if (m_pOperatorDock)
            m_pHDRPresetCombo->addItems(m_pOperatorDock->presetTexts());
    }

    defaultClicked();

    QString start;
    // A later source overrides an earlier one: the last dialog folder, then the host's image path,
    // then a dropped path. In batch mode only a dropped path counts; without one the field stays
    // empty.
    if (m_iBrowserMode) {
        start = loadLastSetting("lastDialogPath");
        const QString image = m_pHost->defaultImagePath();
        if (!image.isEmpty())
            start = image;
    }
    if (!m_sDroppedPath.isEmpty()) {
        start = m_sDroppedPath;
        m_sDroppedPath.clear();
    }
    // setText() clears the field's modified mark, so sourceTextChanged() takes this as a finished
    // entry and the scan starts at once.
    if (!start.isEmpty())
        m_pSourceEdit->setText(start);

    m_seriesToOpen.clear();

    // The setting is still the user's here: defaultClicked() above unticks the check box with
    // setChecked(), which sends no clicked() and so does not reach panoramaModeClicked().
    m_savedPanorama = MP_UI_GetPanoramaMode();
    m_pPanoramaCheck->setChecked(false);
    MP_UI_SetPanoramaMode(0);

    HDRInfoDialog::showEvent(event);
}

// Counterpart of showEvent(): each saved value goes back to where it was read. The listing is told
// to stop but not waited for, so closing does not hang on a slow folder; scanThreadEnded() deletes
// the thread later.
void HDRBatchWindow::closeEvent(QCloseEvent* event) {
    cancelScan();
    MP_UI_SetTimingLog(m_savedTimingLog);
    MP_UI_SetPanoramaMode(m_savedPanorama);
    m_pHost->setStructureType(m_savedStructureType);
    MP_UI_SetTMMultiple(m_savedTMMultiple);
    MP_UI_SetBatchMode(0);
    HDRInfoDialog::closeEvent(event);
}

// Puts back the info text that showEvent() stored with the host. The reset empties the source
// field, which through pathChanged() ends loading and previews and deletes the boxes.
void HDRBatchWindow::done(int result) {
    m_pHost->setInfoText(m_pHost->savedInfoText());
    defaultClicked();
    MP_UI_SetAnimCount(0.0f);
    HDRInfoDialog::done(result);
}

// --- controls --------------------------------------------------------------------------------------------

void HDRBatchWindow::defaultClicked() {
    // Emptying the source comes first. Loading and previews have ended and the list is empty by
    // the time the other controls change, so their signals find no boxes to work on.
    m_pSourceEdit->setText(QString());
    sourceEntered(); // also when the user had emptied the field without finishing the entry
    m_pRecursiveCheck->setChecked(true);
    m_pTargetEdit->setText(QString());
    m_pFormatCombo->setCurrentIndex(1);
    if (m_pOperatorDock) {
        // When the dock's preset is not in the list, the combo box keeps its entry and the dock is
        // switched to that one below, so both name the same preset afterwards.
        const int found = m_pHDRPresetCombo->findText(m_pOperatorDock->currentPresetText(), Qt::MatchExactly |
                                                                                                  Qt::MatchCaseSensitive);
        if (found >= 0) {
            const QSignalBlocker blocker(m_pHDRPresetCombo);
            m_pHDRPresetCombo->setCurrentIndex(found);
        }
        m_pOperatorDock->selectPresetQuietly(m_pHDRPresetCombo->currentText());
    }
    // -1 is the "nothing selected" index of an empty combo box. A real change of index runs
    // presetSelected() and startPreviews(), which finds no boxes and reports an empty source
    // folder; the status text is therefore set after this line.
    m_pPresetCombo->setCurrentIndex(m_pPresetCombo->count() > 0 ? 0 : -1);
    m_pPanoramaCheck->setChecked(false);
    m_pStatusLabel->setText(tr("Bitte gültigen Quell & Zielordner wählen..."));
    m_pStartButton->setText(tr("Starten"));
    m_pStartButton->setEnabled(true);
    HDRBatchExposureWidget::hideHoverPreview();
    m_bRunRequested = false;
}

// The chooser opens at the folder in the field or, if that is empty, at the host's series path,
// then at the last one used. The choice is remembered only when the host names no series path.
// Cancelling the dialog changes nothing.
void HDRBatchWindow::selectSource() {
    QString start = m_pSourceEdit->text();
    const QString series = m_pHost->defaultSeriesPath();
    if (start.isEmpty()) {
        start = loadLastSetting("lastDialogPath");
        if (!series.isEmpty())
            start = series;
    }
    const QString folder = IDialogSeam::current()->getExistingDirectory(this, tr("Quellpfad auswählen"), start,
                                                                        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    if (series.isEmpty())
        saveLastSetting(folder, "lastDialogPath", false);
    // Emptying the field first makes choosing the same folder again count as a change. The empty
    // text clears m_sScannedFolder, so the second setText() starts a fresh scan; without it the
    // field would send no signal.
    m_pSourceEdit->setText(QString());
    m_pSourceEdit->setText(folder);
}

// Works like selectSource(), with the host's result path in place of the series path.
void HDRBatchWindow::selectTarget() {
    QString start = m_pTargetEdit->text();
    const QString result = m_pHost->defaultResultPath();
    if (start.isEmpty()) {
        start = loadLastSetting("lastDialogPath");
        if (!result.isEmpty())
            start = result;
    }
    const QString folder = IDialogSeam::current()->getExistingDirectory(this, tr("Zielpfad auswählen"), start,
                                                                        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    if (result.isEmpty())
        saveLastSetting(folder, "lastDialogPath", false);
    m_pTargetEdit->setText(QString());
    m_pTargetEdit->setText(folder);
}

// The folder itself is unchanged, so pathChanged() would do nothing. The list is therefore emptied
// and the scan started directly, with the new state of the check box.
void HDRBatchWindow::recursiveClicked() {
    stopLoading();
    stopPreviews();
    clearSeriesWidgets();
    scanSourceFolder();
}

// Removed boxes stay in m_seriesWidgets to keep the other indices valid, so the size of the list
// is not the number the user sees.
int HDRBatchWindow::visibleSeriesCount() const {
    int n = 0;
    for (HDRBatchExposureWidget* w : m_seriesWidgets)
        n += w && !w->isRemoved() ? 1 : 0;
    return n;
}

// Asks for whatever is missing, first the source, then the target, and gives up when the answer
// leaves no usable folder. Then the run starts at once or is only noted in m_bRunRequested, which
// previewsThreadFinished() picks up.
void HDRBatchWindow::startClicked() {
    const int count = m_sScannedFolder.isEmpty() ? 0 : visibleSeriesCount();
    if (count == 0) {
        selectSource();
        if (m_sScannedFolder.isEmpty())
            return;
    }
    if (!isUsableFolder(m_pTargetEdit->text())) {
        selectTarget();
        if (!isUsableFolder(m_pTargetEdit->text()))
            return;
    }
    QMutexLocker locker(&m_lock);
    m_bRunRequested = true;
    // While a folder is still being listed m_bLoading is false. What holds the run back then is
    // m_bPreviewsDone, which stopPreviews() cleared when the new folder was entered.
    if (m_bLoading || !m_bPreviewsDone) {
        m_pStartButton->setEnabled(false);
        m_pStartButton->setText(tr("starte..."));
    } else {
        startProcessing();
    }
}

void HDRBatchWindow::cancelClicked() { close(); }

void HDRBatchWindow::prepare() {
    // Kept for rawDevelopmentClosed(), which hands it back to the host once the RAW development
    // window has gone.
    m_sSavedInfoText = m_pHost->savedInfoText();
    m_pHost->showRawDevelopment();
}

void HDRBatchWindow::rawDevelopmentClosed() {
    if (!isVisible())
        return;
    m_pHost->setSavedInfoText(m_sSavedInfoText);
    m_pHost->hideInfoDock();
    // The info state can have been switched while the other window was open. Button and panel
    // follow the host, and the window is placed again because its size changes with the panel.
    if (m_pInfoButton && m_pInfoButton->isChecked() != m_pHost->isInfoChecked()) {
        m_pInfoButton->setChecked(m_pHost->isInfoChecked());
        if (m_pInfoBrowser)
            m_pInfoBrowser->setVisible(m_pInfoButton->isChecked());
        AdjustAndCenterOnMainWindow(this, false);
    }
}

void HDRBatchWindow::panoramaModeClicked() { MP_UI_SetPanoramaMode(m_pPanoramaCheck->isChecked() ? 1 : 0); }

void HDRBatchWindow::operatorSelected(int) {
    // m_lock must be recursive: startPreviews() takes it again, and so does the stopPreviews()
    // call inside it.
    QMutexLocker locker(&m_lock);
    if (m_pOperatorDock)
        m_pOperatorDock->selectPresetQuietly(m_pHDRPresetCombo->currentText());
    // -1, -1 stands for every box. The last argument is handed to updatePreview() as its recompute
    // flag: true for a new operator, false for the post-processing preset in presetSelected().
    startPreviews(-1, -1, true);
}

void HDRBatchWindow::presetSelected(int) {
    QMutexLocker locker(&m_lock);
    // The index goes into the shared state because startProcessing() reads it from there to copy
    // the preset for the run.
    HDRBatchExposureWidget::shared().presetIndex = m_pPresetCombo->currentIndex();
    startPreviews(-1, -1, false);
}

// --- the series list -------------------------------------------------------------------------------------

void HDRBatchWindow::setImagesTitle(bool withCount) {
    m_pImagesGroup->setTitle(withCount ? m_sImagesTitle + QString(": %1").arg(visibleSeriesCount())
                                       : m_sImagesTitle);
}

// On a null return the picture still belongs to the caller, and loadThreadFinished() deletes it.
// The signals are connected after the picture is accepted, so a refused box leaves nothing behind.
HDRBatchExposureWidget* HDRBatchWindow::addSeriesWidget(CExposureBatch* image) {
    auto* widget = new HDRBatchExposureWidget(m_iBrowserMode != 0);
    m_pSeriesLayout->addWidget(widget);
    m_seriesWidgets.append(widget);
    if (!widget->addExposure(image)) {
        // The series refused the picture: it leaves no box behind.
        m_seriesWidgets.removeLast();
        delete widget;
        return nullptr;
    }
    m_pSeriesContent->adjustSize();
    m_pImagesGroup->setTitle(m_sImagesTitle + QString(": %1").arg(visibleSeriesCount()));
    connect(widget, &HDRBatchExposureWidget::openSeriesAsProject, this,
            &HDRBatchWindow::contextMenuOpenSeriesAsProject);
    connect(widget, &HDRBatchExposureWidget::removeSeries, this, &HDRBatchWindow::contextMenuRemoveSeries);
    HDRBatchExposureWidget::hideHoverPreview();
    return widget;
}

// Takes a series out without shortening the list. The box is unticked, so the snapshot marks it as
// not to be computed, then hidden, and its series is given up. An index past the end is ignored.
void HDRBatchWindow::disableBatchExposure(quint32 i) {
    HDRBatchExposureWidget::hideHoverPreview();
    if (i >= quint32(m_seriesWidgets.size()))
        return;
    HDRBatchExposureWidget* widget = m_seriesWidgets[int(i)];
    if (widget->isCheckable())
        widget->setChecked(false);
    widget->hide();
    widget->releaseSeries();
    setImagesTitle(true);
}

// Unlike disableBatchExposure(), this leaves the series in the box. The run gives it back through
// its release call, which lowers the live count only while the box still holds a series.
void HDRBatchWindow::hideProcessedSeries(quint32 k) {
    HDRBatchExposureWidget::hideHoverPreview();
    if (k >= quint32(m_seriesWidgets.size()))
        return;
    HDRBatchExposureWidget* widget = m_seriesWidgets[int(k)];
    if (widget->isCheckable())
        widget->setChecked(false);
    widget->hide();
    setImagesTitle(true);
}

// Callers end the loading and the preview pass first, since indices into this list mean nothing
// once it is empty.
void HDRBatchWindow::clearSeriesWidgets() {
    m_bCancel = false;
    HDRBatchExposureWidget::hideHoverPreview();
    for (int i = m_seriesWidgets.size() - 1; i >= 0; --i) {
        m_pSeriesLayout->removeWidget(m_seriesWidgets[i]);
        delete m_seriesWidgets[i];
    }
    m_seriesWidgets.clear();
    setImagesTitle(false);
}

void HDRBatchWindow::contextMenuRemoveSeries() {
    // sender() is set only during a signal from a box. For another caller the cast gives null,
    // indexOf() returns -1 and nothing is removed.
    const int index = m_seriesWidgets.indexOf(qobject_cast<HDRBatchExposureWidget*>(sender()));
    if (index >= 0)
        disableBatchExposure(quint32(index));
}

void HDRBatchWindow::contextMenuOpenSeriesAsProject() {
    auto* widget = qobject_cast<HDRBatchExposureWidget*>(sender());
    if (widget && m_seriesWidgets.contains(widget)) {
        widget->collectFiles();
        m_seriesToOpen = widget->fileList();
    }
    // Closing can lead through done() to clearSeriesWidgets(), which deletes the box whose signal
    // is being handled here. The short delay lets that signal return first.
    QTimer::singleShot(5, this, &QWidget::close);
}

// --- scan and loading ------------------------------------------------------------------------------------

void HDRBatchWindow::sourceTextChanged(const QString&) {
    // While the user types, the entry is not finished: nothing is looked at until Return, the focus leaving
    // the field or the folder chooser. A text the program sets is an entry of its own.
    if (!m_pSourceEdit->isModified())
        sourceEntered();
}

void HDRBatchWindow::sourceEntered() {
    // The finished entry is kept apart from the field's text, so a change of the target does not
    // pick up a source the user is still typing.
    m_sEnteredSource = m_pSourceEdit->text();
    pathChanged(m_sEnteredSource);
}

void HDRBatchWindow::pathChanged(const QString&) {
    const QString source = m_sEnteredSource;
    // An unusable source drops everything that belonged to the old one. Clearing m_sScannedFolder
    // means that entering the same folder again later starts a new scan.
    if (!isUsableFolder(source)) {
        stopLoading();
        stopPreviews();
        m_sScannedFolder.clear();
        clearSeriesWidgets();
        clearSkippedFiles();
        m_pStatusLabel->setText(tr("Bitte gültigen Quell & Zielordner wählen..."));
        return;
    }
    // An unchanged folder is left alone. Return followed by the loss of focus, or an edit of the
    // target, would otherwise throw away the list and read the folder again.
    if (source != m_sScannedFolder) {
        // A new folder starts from an empty list: the old scan's boxes and passes end first.
        stopLoading();
        stopPreviews();
        clearSeriesWidgets();
        m_sScannedFolder = source;
        scanSourceFolder();
    }
}

void HDRBatchWindow::scanSourceFolder() {
    stopLoading();
    clearSkippedFiles();
    m_pStatusLabel->setText(tr("Der Quellordner wird nach Dateien durchsucht."));
    consoleLine("LoadPath: " + m_sScannedFolder);
    // The listing runs on a thread of its own; the window stays live and a new entry cancels it.
    m_pScanThread = new HDRBatchScanThread(m_sScannedFolder, m_pRecursiveCheck->isChecked(), this);
    // The lambda captures this copy and not the member, because m_pScanThread may already name a
    // newer scan, or none, when the queued signal is handled.
    HDRBatchScanThread* thread = m_pScanThread;
    connect(thread, &HDRBatchScanThread::runEnded, this, [this, thread] { scanThreadEnded(thread); },
            Qt::QueuedConnection);
    thread->start(QThread::LowPriority);
}

// Does not wait: the thread moves to m_endingScans and scanThreadEnded() deletes it when its
// signal arrives. Its listing is no longer used from here on.
void HDRBatchWindow::cancelScan() {
    if (!m_pScanThread)
        return;
    m_pScanThread->cancel();
    m_endingScans.append(m_pScanThread);
    m_pScanThread = nullptr;
}

// The blocking form for the destructor, where no later event could delete the threads.
void HDRBatchWindow::endScans() {
    cancelScan();
    for (HDRBatchScanThread* thread : m_endingScans) {
        thread->blockSignals(true);
        thread->wait();
        thread->m_doneFence.waitedFor();
        delete thread;
    }
    m_endingScans.clear();
}

void HDRBatchWindow::scanThreadEnded(HDRBatchScanThread* thread) {
    // A cancelled scan: its results are dropped and just the thread object is cleaned up.
    if (m_endingScans.removeOne(thread)) {
        thread->wait();
        thread->m_doneFence.waitedFor();
        delete thread;
        return;
    }
    if (thread != m_pScanThread)
        return;
    // runEnded is sent from inside run(), so the thread may still be on its way out. Deleting a
    // QThread that is still running ends the program, hence the wait. The results are copied out
    // before the delete.
    thread->wait();
    thread->m_doneFence.waitedFor();
    const int listed = thread->m_iListed;
    const QStringList kept = thread->m_kept;
    m_pScanThread = nullptr;
    delete thread;

    consoleLine(QString("Batchfiles before Extension Filter: %1").arg(listed));
    consoleLine(QString("Batchfiles after Extension Filter: %1").arg(kept.size()));
    if (kept.isEmpty()) {
        startPreviews(-1, -1, true); // no series: says so and lets a pending start lapse
        return;
    }
    // The number travels with each loader's signal, so an end reported for an earlier scan can be
    // told apart in loadThreadFinished().
    const quint32 scan = ++m_uScan;
    // Each file gets its own thread object right away, but startLoadThreads() sets one going at a
    // time: a folder with 500 pictures makes 500 objects and one running decoder.
    for (const QString& path : kept) {
        auto* loader = new HDRBatchLoadThread(path, this);
        connect(loader, &HDRBatchLoadThread::runEnded, this, [this, loader, scan] { loadThreadFinished(loader, scan); },
                Qt::QueuedConnection);
        m_loadThreads.append(loader);
    }
    m_pStatusLabel->setText(tr("Order wird nach Bildmaterial durchsucht..."));
    m_bLoading = startLoadThreads();
    if (m_bLoading) {
        m_pProgressBar->setValue(0);
        m_pProgressBar->setEnabled(true);
    }
}

void HDRBatchWindow::addSkippedFile(const QString& path, const QString& reason) {
    // The parent argument inserts the item into the list, which then owns it. The full path in the
    // tooltip and the bare reason in the item data are what batchProcessFinished() needs to
    // rebuild the entry after its reset.
    auto* item = new QListWidgetItem(QFileInfo(path).fileName() + ": " + reason, m_pSkippedList);
    item->setToolTip(path);
    item->setData(Qt::UserRole, reason);
    m_pSkippedLabel->setText(tr("Übersprungene Dateien: %1").arg(m_pSkippedList->count()));
    m_pSkippedLabel->show();
    m_pSkippedList->show();
}

void HDRBatchWindow::clearSkippedFiles() {
    m_iScanSkipped = 0;
    m_pSkippedList->clear();
    m_pSkippedLabel->hide();
    m_pSkippedList->hide();
}

// Starts the first loader that has not run yet, so files are read in list order. m_iRunning is
// raised only if one was found; false means none is left. loadThreadFinished() calls this again
// after each file.
bool HDRBatchWindow::startLoadThreads() {
    QMutexLocker locker(&m_lock);
    int started = 0;
    for (HDRBatchLoadThread* thread : m_loadThreads) {
        if (!thread->isRunning() && !thread->isFinished()) {
            thread->start(QThread::IdlePriority);
            started = 1;
            break;
        }
    }
    m_iRunning += started;
    return started > 0;
}

// Finished loaders stay in m_loadThreads until stopLoading(), which comes through here again.
// Setting the pointer to null keeps the bitmap from being unloaded twice.
void HDRBatchWindow::releaseLoadThread(HDRBatchLoadThread* thread) {
    if (thread->m_pBitmap)
        FreeImage_Unload(thread->m_pBitmap);
    thread->m_pBitmap = nullptr;
}

void HDRBatchWindow::loadThreadFinished(HDRBatchLoadThread* thread, quint32 scan) {
    // The picture is converted on this thread: when an operation runs here (the RAW development window over
    // this one computes and reports progress), that waits until it has ended. The thread stays listed until
    // then and is looked up again.
    if (HDROperationGate::busy()) {
        HDROperationGate::whenFree(this, [this, thread, scan] { loadThreadFinished(thread, scan); });
        return;
    }
    QMutexLocker locker(&m_lock);
    // A late call may carry a pointer to a deleted loader, so it is only compared, not followed,
    // until these tests pass. The scan number is needed as well because a new loader can be given
    // the address of an old one.
    if (!m_bLoading || scan != m_uScan || !m_loadThreads.contains(thread))
        return;
    // The results were published before the signal; the thread itself is waited for when it is deleted.
    if (!thread->m_doneFence.waitedFor())
        thread->wait();
    if (thread->m_outcome != HDRBatchLoadThread::Outcome::Loaded) {
        // Unreadable, damaged or incomplete: listed with the reason, never a series.
        ++m_iScanSkipped;
        addSkippedFile(thread->m_path, HDRBatchLoadThread::outcomeText(thread->m_outcome, thread->m_report));
    } else {
        auto* image = new CExposureBatch();
        if (image->Open(thread->m_path, thread->m_pBitmap) && image->Load(thread->m_pBitmap, thread->m_fValue)) {
            if (!addSeriesWidget(image))
                delete image;
        } else {
            delete image;
        }
    }
    // Done after each file and not once at the end, so that full buffers do not pile up over a
    // long scan.
    for (int i = m_seriesWidgets.size() - 1; i >= 0; --i)
        if (CExposureSeries* series = m_seriesWidgets[i]->series())
            series->ReleaseFullBuffer();
    releaseLoadThread(thread);
    ++m_iLoaded;
    // Skipped files count as well, so the bar reaches 80 even if some could not be read. After 5
    // of 20 files it stands at 100 * 0.8 * 5 / 20 = 20.
    m_pProgressBar->setValue(int(m_pProgressBar->maximum() * 0.8 * m_iLoaded / m_loadThreads.size()));
    --m_iRunning;

    // If m_iRunning is still 0 after the call below, no file is left and the load is over.
    // m_bLoading has to be cleared before startPreviews(), which returns at once while it is set.
    if (m_iRunning == 0) {
        startLoadThreads();
        if (m_iRunning == 0) {
            m_pProgressBar->setValue(int(m_pProgressBar->maximum() * 0.8));
            m_bLoading = false;
            for (HDRBatchExposureWidget* widget : m_seriesWidgets)
                widget->setReady(true);
            startPreviews(-1, -1, true);
        }
    }
}

void HDRBatchWindow::stopLoading() {
    cancelScan();
    {
        QMutexLocker locker(&m_lock);
        // Covers loaders in each state: for one not started or already finished, wait() returns at
        // once. An end signal that was queued before the block is turned away in
        // loadThreadFinished(), since m_bLoading is false by then.
        for (HDRBatchLoadThread* thread : m_loadThreads) {
            thread->blockSignals(true);
            // A started thread is waited for, never ended by force (its decoder is: at once); whatever it read
            // is freed here.
            thread->m_cancel.cancel();
            thread->wait();
            thread->m_doneFence.waitedFor();
            releaseLoadThread(thread);
            delete thread;
        }
        m_loadThreads.clear();
        m_iLoaded = 0;
        m_iRunning = 0;
        m_bLoading = false;
    }
    m_pProgressBar->setValue(0);
    m_pProgressBar->setEnabled(false);
}

// --- the preview pass ------------------------------------------------------------------------------------

void HDRBatchWindow::startPreviews(int first, int second, bool recompute) {
    QMutexLocker locker(&m_lock);
    // A preset or operator changed during the load starts no pass of its own; the pass at the end
    // of the load covers the new boxes with the choice made.
    if (m_bLoading)
        return;
    m_bRecompute = recompute;
    if (!m_seriesWidgets.isEmpty()) {
        // Has to come before the two assignments below, because stopPreviews() sets both indices
        // back to -1.
        stopPreviews();
        m_iPreviewFirst = first;
        m_iPreviewSecond = second;
        m_pStatusLabel->setText(tr("Previews der gefundenen Bilder werden erzeugt..."));
        const quint32 pass = ++m_uPreviewPass;
        m_pPreviewsThread = new HDRBatchPreviewsThread(m_seriesWidgets.size(), pass, &m_previewTurn);
        connect(m_pPreviewsThread, &HDRBatchPreviewsThread::calculatePreview, this,
                &HDRBatchWindow::calculatePreview, Qt::QueuedConnection);
        // The end of the pass may start a requested run: not inside an operation running on this thread.
        connect(m_pPreviewsThread, &HDRBatchPreviewsThread::runEnded, this,
                [this, pass] {
                    // whenFree() may run this later, when another pass has begun or the thread is
                    // gone; the pass number and the pointer are therefore tested inside.
                    HDROperationGate::whenFree(this, [this, pass] {
                        if (pass == m_uPreviewPass && m_pPreviewsThread)
                            previewsThreadFinished();
                    });
                },
                Qt::QueuedConnection);
        m_pPreviewsThread->start(QThread::IdlePriority);
    } else {
        m_pStatusLabel->setText(tr("Der Quellordner enthält keine Bilddateien."));
        m_pProgressBar->setValue(0);
        m_bPreviewsDone = true;
        // Nothing to run: a start pressed while the folder was read lapses.
        m_bRunRequested = false;
        m_pStartButton->setText(tr("Starten"));
        m_pStartButton->setEnabled(true);
    }
}

// Ends the pass and waits for its thread. The flag is set before the turn is released, so that the
// woken thread finds it. Clearing m_bPreviewsDone makes a press on start wait for the next pass.
void HDRBatchWindow::stopPreviews() {
    QMutexLocker locker(&m_lock);
    m_bPreviewsDone = false;
    if (m_pPreviewsThread) {
        m_pPreviewsThread->blockSignals(true);
        m_pPreviewsThread->stop();
        m_previewTurn.release();
        m_pPreviewsThread->wait();
        m_pPreviewsThread->m_doneFence.waitedFor();
        delete m_pPreviewsThread;
        m_pPreviewsThread = nullptr;
    }
    // No turn of an ended pass is left for the next one.
    m_previewTurn.tryAcquire(m_previewTurn.available());
    // Requests of the ended pass may still be queued for this window; with the number raised,
    // calculatePreview() ignores them.
    ++m_uPreviewPass;
    m_iPreviewFirst = -1;
    m_iPreviewSecond = -1;
}

void HDRBatchWindow::calculatePreview(quint32 index, quint32 pass) {
    // An outdated request returns without releasing the turn. The semaphore serves the newer pass
    // by now, and an extra turn would let that pass run ahead of the window.
    if (pass != m_uPreviewPass)
        return;
    // The request may come while an operation runs on this thread and reports progress (the RAW development
    // window over this one): the preview is computed once that has ended, and the previews' thread waits for
    // its turn meanwhile.
    if (HDROperationGate::busy()) {
        HDROperationGate::whenFree(this, [this, index, pass] { calculatePreview(index, pass); });
        return;
    }
    const int count = m_seriesWidgets.size();
    // An index past the end computes nothing but still releases the turn below; otherwise the
    // previews' thread would go on waiting.
    if (index < quint32(count)) {
        // With -1, -1 each box is computed; otherwise just the two named ones. The pass still
        // steps through the rest, which moves the bar and passes the turn on.
        if ((m_iPreviewFirst == -1 && m_iPreviewSecond == -1) || int(index) == m_iPreviewFirst ||
            int(index) == m_iPreviewSecond)
            m_seriesWidgets[int(index)]->updatePreview(m_bRecompute);
        const int maximum = m_pProgressBar->maximum();
        // Continues from the 80 the load left. With four boxes, index 1 gives 80 + 9.99..., cut to
        // 89, and the last gives 99; previewsThreadFinished() sets the full 100.
        m_pProgressBar->setValue(int(maximum * 0.8 + maximum * 0.19999999f * (index + 1) / count));
    }
    m_previewTurn.release();
}

void HDRBatchWindow::previewsThreadFinished() {
    m_pProgressBar->setValue(m_pProgressBar->maximum());
    m_iPreviewFirst = -1;
    m_iPreviewSecond = -1;
    m_pStatusLabel->setText(tr("Bilder anpassen oder Berechnung starten"));
    QMutexLocker locker(&m_lock);
    m_bPreviewsDone = true;
    // A start pressed during the load or the previews takes effect here. The request stays set
    // until defaultClicked() clears it, and the thread test prevents a second run beside the
    // first.
    if (m_bRunRequested && !m_pProcessThread)
        startProcessing();
}

// --- the run ---------------------------------------------------------------------------------------------

void HDRBatchWindow::startProcessing() {
    if (m_pProcessThread)
        return;
    m_pProgressThread = new HDRProgressThread(1, 0);
    m_bCancel = false;
    HDRProgressThread::registerStep(11, true);
    HDRProgressThread::message(11, tr("Progress Stapelverarbeitung starten"), 1);
    HDRProgressThread::setTitle(QCoreApplication::translate("ProgressWindowTitle", "Stapelverarbeitung"));

    // The file lists are collected while the series still exist; then the series are given up, so
    // the run begins without the preview series in memory.
    for (HDRBatchExposureWidget* widget : m_seriesWidgets) {
        widget->collectFiles();
        widget->releaseSeries();
    }
    if (QPushButton* button = m_pProgressThread->window()->showCancelButton(true))
        connect(button, &QPushButton::clicked, this, &HDRBatchWindow::progressCancelRequested);

    // Everything the run reads, taken here on the interface thread.
    auto snapshot = std::make_shared<BatchRunSnapshot>();
    // Unticked and removed boxes get an item too. The position in the snapshot is thus the box
    // index that create, release and hideProcessedSeries() work with.
    for (HDRBatchExposureWidget* widget : m_seriesWidgets) {
        BatchRunItem item;
        item.title = widget->title();
        item.files = widget->fileList();
        item.ticked = widget->isTicked();
        snapshot->items.append(item);
    }
    if (m_pOperatorDock) {
        snapshot->kernelName = m_pOperatorDock->currentKernelName();
        m_pOperatorDock->currentOperatorParameters(&snapshot->parameters[0][0]);
        snapshot->compression = m_pOperatorDock->compression();
    }
    CPostProcessing* preset = m_pPresets ? m_pPresets->presetAt(HDRBatchExposureWidget::shared().presetIndex) : nullptr;
    // The run gets a copy, so that changes to the preset during the run do not reach it. Without a
    // preset source or a matching entry a default-constructed object is used.
    snapshot->preset = preset ? std::make_shared<CPostProcessing>(*preset) : std::make_shared<CPostProcessing>();
    snapshot->takeSharedSettings();
    snapshot->targetFolder = m_pTargetEdit->text();
    snapshot->extension = m_pFormatCombo->currentData().toString();

    // Installed before the thread starts and uninstalled in batchProcessFinished() after it has
    // ended, so the services are in place for the whole run. The presets timer is paused for the
    // same span.
    m_pRunServices = std::make_unique<BatchRunServices>(snapshot);
    m_pRunServices->install();
    m_pHost->pausePresetsTimer(true);

    HDRBatchProcessThread::SeriesCalls calls;
    // Called on the run's thread; the inner function runs on the interface thread. Capturing the
    // local by reference works because runOnWindowThread() returns only after that function has
    // finished.
    calls.create = [this](int box) {
        CExposureSeries* made = nullptr;
        runOnWindowThread([this, box, &made] {
            made = new CExposureSeries();
            made->m_bBatchSeries = true;
            if (box >= 0 && box < m_seriesWidgets.size())
                m_seriesWidgets[box]->setSeries(made);
            const int live = ++g_liveRunSeries;
            int peak = g_peakRunSeries.load();
            // When the exchange fails, it reloads peak with the current value and the comparison
            // is made again. With live 2 and peak 1 the peak becomes 2; with live 1 and peak 2 the
            // loop ends at once.
            while (live > peak && !g_peakRunSeries.compare_exchange_weak(peak, live)) {
            }
        });
        return made;
    };
    calls.release = [this](int box) {
        runOnWindowThread([this, box] {
            // The count goes down only if the box holds a series, so a second release for the same
            // box does not lower it again.
            if (box >= 0 && box < m_seriesWidgets.size() && m_seriesWidgets[box]->series()) {
                m_seriesWidgets[box]->releaseSeries();
                --g_liveRunSeries;
            }
        });
    };
    m_pProcessThread = new HDRBatchProcessThread(snapshot, &m_bCancel, calls);
    connect(m_pProcessThread, &HDRBatchProcessThread::removeBatchExposure, this, &HDRBatchWindow::hideProcessedSeries,
            Qt::QueuedConnection);
    connect(m_pProcessThread, &HDRBatchProcessThread::seriesSkipped, this, &HDRBatchWindow::addSkippedFile,
            Qt::QueuedConnection);
    connect(m_pProcessThread, &HDRBatchProcessThread::runEnded, this, &HDRBatchWindow::batchProcessFinished,
            Qt::QueuedConnection);
    m_pProcessThread->start(QThread::InheritPriority);
}

// Runs the work on the interface thread and blocks the caller until it is done. Must not be called
// on the interface thread, which would then wait for itself. The request lives on the caller's
// stack; the queue may point to it because this function does not return earlier.
void HDRBatchWindow::runOnWindowThread(const std::function<void()>& work) {
    WindowRequest request{work};
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.push_back(&request);
    }
    QMetaObject::invokeMethod(this, "runWindowRequests", Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_requestMutex);
    // The condition is tested under the mutex before sleeping, so work that finished before this
    // line is noticed and a spurious wake-up goes back to waiting.
    m_requestDone.wait(lock, [&request] { return request.done; });
}

// Serves requests until the queue is empty. One call may therefore handle several, and a later
// queued call that finds none returns.
void HDRBatchWindow::runWindowRequests() {
    for (;;) {
        WindowRequest* request = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_requestMutex);
            if (m_requests.empty())
                return;
            request = m_requests.front();
            m_requests.pop_front();
        }
        // Runs without the mutex, so another thread can queue a request while the work is under
        // way.
        request->work();
        {
            std::lock_guard<std::mutex> lock(m_requestMutex);
            // Set under the mutex so that the waiting thread cannot miss it between its test and
            // its sleep. Once this is set the request may vanish with its caller's stack, so it is
            // not touched again.
            request->done = true;
        }
        m_requestDone.notify_all();
    }
}

void HDRBatchWindow::progressCancelRequested() {
    // The flag is set before the message: sending it processes events, which may bring the next request.
    if (!m_bCancel.exchange(true))
        HDRProgressThread::message(11, tr("Wird abgebrochen"), 1);
}

// Ends the run on the interface thread: waits for the thread, takes its counts, removes the run's
// services and resets the window. A call without a run does nothing.
void HDRBatchWindow::batchProcessFinished() {
    if (!m_pProcessThread)
        return;
    m_pProcessThread->wait();
    m_pProcessThread->m_doneFence.waitedFor();
    // Boxes the run hid and series it skipped whose signals are still queued.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Read before the thread is deleted and before defaultClicked(), which sets m_iScanSkipped to
    // 0. Two files skipped by the scan and one series skipped by the run are reported as 3.
    const int written = m_pProcessThread->m_iWritten;
    const int skipped = m_iScanSkipped + m_pProcessThread->m_iSkipped;
    const bool cancelled = m_pProcessThread->m_bCancelled;
    delete m_pProgressThread;
    m_pProgressThread = nullptr;
    delete m_pProcessThread;
    m_pProcessThread = nullptr;
    if (m_pRunServices)
        m_pRunServices->uninstall();
    m_pRunServices.reset();
    m_pHost->pausePresetsTimer(false);
    // The reset empties the source and the list; what was skipped stays in view beside the summary.
    QList<QListWidgetItem*> skippedItems;
    // takeItem() passes ownership to this function, so the entries survive the clearing in
    // defaultClicked(). addSkippedFile() makes new items from them and the old ones are deleted.
    while (m_pSkippedList->count() > 0)
        skippedItems.append(m_pSkippedList->takeItem(0));
    defaultClicked();
    for (QListWidgetItem* item : skippedItems)
        addSkippedFile(item->toolTip(), item->data(Qt::UserRole).toString());
    qDeleteAll(skippedItems);
    // Set after defaultClicked(), which writes its own prompt into the status line.
    m_pStatusLabel->setText((cancelled ? tr("Abgebrochen: %1 geschrieben, %2 übersprungen")
                                       : tr("Fertig: %1 geschrieben, %2 übersprungen"))
                                .arg(written)
                                .arg(skipped));
    // The reset above emptied the bar; a run that went through to its end shows it full beside its summary.
    if (!cancelled)
        m_pProgressBar->setValue(m_pProgressBar->maximum());
}
