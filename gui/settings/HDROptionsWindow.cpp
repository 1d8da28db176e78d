/*
 * Builds the two-page settings dialog and carries its values between the controls, the options
 * file and the engine's MP_UI_ setters. The constructor sets defaults, writes the file when it is
 * missing, reads it and applies the result, so the engine has its values as soon as the window
 * object exists. Later edits run through anythingChanged(), which enables the apply button;
 * applyClicked() stores and pushes them, and cancelClicked() reads the file back. The path, editor
 * and undo getters answer from a locked copy of the controls that refreshMirror() rebuilds, so a
 * call to them touches no widget.
 */
#include "gui/settings/HDROptionsWindow.h"

#include "engine/mp_illustrations.h"
#include "engine/mp_settings.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CPixmapRequest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Not an owner: the constructor sets it before the start-up sequence and the destructor clears it
// if it still names that window. instance() therefore gives null before the first window and after
// the last.
HDROptionsWindow* s_pInstance = nullptr;

// Indexed like the four sample-rate buttons. Entry 1 is the default of resetOptions() and the
// fallback of sampleRate(). loadOptions() finds the button with a tolerance of 0.01, so two
// entries must not come closer together than 0.02.
constexpr float kSampleRates[4] = {0.5f, 0.8f, 1.2f, 1.9f};
// In the order of the undo combo's entries, the last one belonging to "beliebig". The options file
// stores the row and not the number, so a new entry in the middle would change the meaning of
// files already written.
constexpr int kUndoLevels[6] = {1, 5, 10, 20, 50, 134217727};

// The markup makes Qt treat the tool tip as rich text, which it wraps over several lines. The text
// is not escaped, so a "<" in a translation would be read as markup.
QString tip(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

QString pictureSheet() {
    // The one arg() fills all three %1 marks, giving rgb(46,46,46). The #STYLE_BORDERCOLOR mark
    // means nothing to Qt and has to be replaced before the sheet reaches a widget.
    return WidgetHost::resolveStyleSheet(
        QString("border-style: inset; border-width: 2px; border-color: #STYLE_BORDERCOLOR; background: "
                "rgb(%1,%1,%1);")
            .arg(46));
}

// A stored value read for a control: nothing when the key is missing or its text is no finite number.
std::optional<double> storedNumber(const QSettings& file, const char* key) {
    if (!file.contains(key))
        return std::nullopt;
    bool ok = false;
    const double v = file.value(key).toDouble(&ok);
    // Qt reads texts such as "nan" and "inf" as numbers and reports success, so the check for a
    // finite value is needed besides ok; otherwise such a value would go straight into a slider or
    // spin box.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A stored row or mode: nothing when missing, not a whole number or outside first..last.
std::optional<int> storedIndex(const QSettings& file, const char* key, int first, int last) {
    if (!file.contains(key))
        return std::nullopt;
    bool ok = false;
    const int v = file.value(key).toInt(&ok);
    // An index out of range is dropped, not clamped: 7 for the rows 0..3 gives nothing, and the
    // caller then takes row 0 or leaves its control as it is.
    if (!ok || v < first || v > last)
        return std::nullopt;
    return v;
}

} // namespace

HDROptionsWindow* HDROptionsWindow::instance() { return s_pInstance; }

// Joined without a separator, so the text of the settings folder has to end with one.
QString HDROptionsWindow::optionsFile() { return CApplicationSettings::settingsFolder() + "options.ini"; }

// The order of the steps counts: the pages create the controls, the wiring needs them, and the
// start-up sequence at the end runs with the slots connected. m_bConstructing is cleared only
// after that sequence, which keeps a failed write from opening a message box.
HDROptionsWindow::HDROptionsWindow(QWidget* parent) : HDRInfoDialog(parent) {
    // 1: the frame.
    setWindowIcon(QIcon::fromTheme("properties"));
    setWindowTitle(tr("Einstellungen"));
    auto* outer = new QVBoxLayout;
    outer->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mainLayout()->addLayout(outer);

    // 2-4: the two pages.
    buildProgramPage();
    // Has to follow buildProgramPage(): it takes the width of its groups from the first group box
    // of that page.
    buildCalcPage();

    // 5: the tabs and the button row.
    m_pTabWidget = new QTabWidget(this);
    m_pTabWidget->setObjectName("options_programm_tab");
    // The order of the two tabs is fixed by other code: tabChanged() chooses its help text by
    // index 0 or 1, and showEvent() goes back to index 0 as the program page.
    m_pTabWidget->addTab(m_pProgramPage, tr("Programm"));
    m_pTabWidget->addTab(m_pCalcPage, tr("Berechnung"));
    outer->addWidget(m_pTabWidget);

    auto* buttons = new QHBoxLayout;
    m_pDefaultButton = new QPushButton(this);
    m_pDefaultButton->setIcon(QIcon::fromTheme("SetDefault"));
    m_pDefaultButton->setFixedSize(34, 34);
    m_pDefaultButton->setToolTip(tip(tr("Einstellungen auf Standardwerte zurücksetzen")));
    m_pConfirmButton = new QPushButton(tr("OK"), this);
    m_pConfirmButton->setToolTip(tip(tr("Einstellungen Bestätigen")));
    m_pCancelButton = new QPushButton(tr("Abbrechen"), this);
    m_pCancelButton->setToolTip(tip(tr("Einstellungen Abbrechen")));
    m_pApplyButton = new QPushButton(tr("Übernehmen"), this);
    m_pApplyButton->setToolTip(tip(tr("Einstellungen Übernehmen")));
    buttons->addWidget(m_pDefaultButton);
    buttons->addStretch(1);
    for (QPushButton* b : {m_pConfirmButton, m_pCancelButton, m_pApplyButton}) {
        // 76 x 34, wider where the language's text needs more room.
        b->setFixedHeight(34);
        b->setMinimumWidth(76);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        // Push buttons in a QDialog are auto-default, so without this the Enter key in a line edit
        // would click one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    m_pDefaultButton->setAutoDefault(false);
    outer->addLayout(buttons);

    // The wiring; the language combo is already filled and set, so only a user's choice reaches it.
    for (int i = 0; i < 4; ++i) {
        // textChanged also comes for setText(), so loadOptions() and resetOptions() pass through
        // anythingChanged() too and enable the apply button. applyClicked() or showEvent() turns
        // it off again afterwards.
        connect(m_pPathEdit[i], &QLineEdit::textChanged, this, &HDROptionsWindow::anythingChanged);
        connect(m_pExternalEdit[i], &QLineEdit::textChanged, this, &HDROptionsWindow::anythingChanged);
        connect(m_pPathButton[i], &QPushButton::clicked, this, &HDROptionsWindow::selectPathClicked);
        // clicked and not toggled: setChecked() emits no clicked, so checkExternalRow() can set
        // all four boxes from inside the slot without starting it again. The preview and
        // sample-rate buttons depend on the same difference.
        connect(m_pExternalCheckBox[i], &QCheckBox::clicked, this, &HDROptionsWindow::selectExternalCheckboxClicked);
        connect(m_pExternalButton[i], &QPushButton::clicked, this, &HDROptionsWindow::selectExternalClicked);
    }
    for (QDoubleSpinBox* box : {m_pGammaSpinBox, m_pUndoSafetySpinBox, m_pPreviewSizeSpinBox})
        connect(box, &QDoubleSpinBox::valueChanged, this, &HDROptionsWindow::anythingChanged);
    for (QCheckBox* box : {m_pGammaViewCheckBox, m_pOpenCLCheckBox, m_pToolTipsCheckBox})
        connect(box, &QCheckBox::toggled, this, &HDROptionsWindow::anythingChanged);
    for (QComboBox* combo : {m_pLanguageComboBox, m_pUndoMaxAmount, m_pBlurModeComboBox})
        connect(combo, &QComboBox::currentIndexChanged, this, &HDROptionsWindow::anythingChanged);
    connect(m_pCompressionSlider, &HDRSlider::valueUpdated, this, &HDROptionsWindow::CompressionLevelChanged);
    connect(m_pUndoSaveCheckBox, &QCheckBox::clicked, this, &HDROptionsWindow::UndoSaveChanged);
    connect(m_pPreviewOneToOneButton, &QPushButton::clicked, this, &HDROptionsWindow::previewSizeClicked);
    connect(m_pPreviewFastButton, &QPushButton::clicked, this, &HDROptionsWindow::previewSizeClicked);
    connect(m_pQualitySlider, &HDRSlider::valueUpdated, this, &HDROptionsWindow::qualityChanged);
    connect(m_pSuperquadricSlider, &HDRSlider::valueUpdated, this, &HDROptionsWindow::qualityChanged);
    for (QPushButton* b : m_pSampleRateButton)
        connect(b, &QPushButton::clicked, this, &HDROptionsWindow::sampleRateClicked);
    connect(m_pOptimizeSlider, &HDRSlider::valueUpdated, this, &HDROptionsWindow::optimizeChanged);
    connect(m_pTM3dRSlider, &HDRSlider::valueUpdated, this, &HDROptionsWindow::TM3dChanged);
    connect(m_pLuminancePresetsComboBox, &QComboBox::currentIndexChanged, this,
            &HDROptionsWindow::luminancePresetSelected);
    for (HDRSlider* s : {m_pLuminanceRSlider, m_pLuminanceGSlider, m_pLuminanceBSlider})
        connect(s, &HDRSlider::valueUpdated, this, &HDROptionsWindow::luminanceSliderUpdated);
    connect(m_pTabWidget, &QTabWidget::currentChanged, this, &HDROptionsWindow::tabChanged);
    connect(m_pDefaultButton, &QPushButton::clicked, this, &HDROptionsWindow::defaultClicked);
    connect(m_pConfirmButton, &QPushButton::clicked, this, &HDROptionsWindow::confirmClicked);
    connect(m_pCancelButton, &QPushButton::clicked, this, &HDROptionsWindow::cancelClicked);
    connect(m_pApplyButton, &QPushButton::clicked, this, &HDROptionsWindow::applyClicked);

    // 6: the start-up sequence: defaults, the file written when missing, read, and written back in full.
    s_pInstance = this;
    IViewOptions::install(this);
    // The defaults come first because loadOptions() leaves many controls alone when their key is
    // missing or unreadable; they must already hold a usable value then.
    resetOptions(true, false);
    resetOptions(false, true);
    if (!QFileInfo::exists(optionsFile()))
        applyClicked();
    loadOptions();
    // This pass brings the loaded values to the engine, as loadOptions() itself sends just a few
    // of them. It also adds the keys that an existing file lacked.
    applyClicked();
    m_bConstructing = false;
    m_pConfirmButton->setFocus();
    createInfoPanel();
    refreshMirror();
}

// The child widgets outlive this body, since QWidget's destructor deletes them later, when the
// members and slots of this class are already gone. The connections are therefore cut here.
HDROptionsWindow::~HDROptionsWindow() {
    // Closing a shown dialog moves the focus and may change its controls: none may reach a window that is
    // going away.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // Withdrawn only while it still names this window, so that another one installed in the
    // meantime stays in place.
    if (IViewOptions::current() == this)
        IViewOptions::install(nullptr);
    if (s_pInstance == this)
        s_pInstance = nullptr;
    // Allocated by the first luminanceUpdated() and kept until here; delete[] accepts the null
    // pointer of a window that never drew the wheel.
    delete[] m_pColorWheelPixels;
    m_pColorWheelPixels = nullptr;
}

// ---- construction ---------------------------------------------------------------------------------------

void HDROptionsWindow::buildProgramPage() {
    // This runs before the wiring in the constructor, so the values set on the controls below
    // reach none of the slots yet.
    m_pProgramPage = new QWidget(this);
    m_pProgramPage->setObjectName("properties_program");
    auto* page = new QVBoxLayout(m_pProgramPage);

    // Default folders; the exposure-series row is built but never shown.
    auto* pathGroup = new QGroupBox(tr("Standardpfade"), m_pProgramPage);
    auto* pathGrid = new QGridLayout(pathGroup);
    // The row number is the key to a folder everywhere: 0 projects, 1 series, 2 single pictures, 3
    // results. The edits, the buttons, the mirror, defaultPath() and the key table in
    // loadOptions() all count this way.
    const QString pathCaptions[4] = {tr("Projekte"), tr("Belichtungsreihen"), tr("Einzelbilder"),
                                     tr("Ergebnisbilder")};
    const QString pathTips[4] = {tr("PATH_PROJECTS"), tr("PATH_SERIES"), tr("PATH_SINGLE"), tr("PATH_RESULTS")};
    for (int i = 0; i < 4; ++i) {
        m_pPathLabel[i] = new QLabel(pathCaptions[i], pathGroup);
        m_pPathEdit[i] = new QLineEdit(pathGroup);
        m_pPathEdit[i]->setFixedSize(400, 24);
        // Takes away the line edit's own cut, copy and paste menu.
        m_pPathEdit[i]->setContextMenuPolicy(Qt::NoContextMenu);
        m_pPathEdit[i]->setToolTip(tip(pathTips[i]));
        m_pPathButton[i] = new QPushButton("...", pathGroup);
        m_pPathButton[i]->setFixedSize(64, 32);
        m_pPathButton[i]->setAutoDefault(false);
        m_pPathButton[i]->setToolTip(tip(tr("Pfad auswählen")));
        pathGrid->addWidget(m_pPathLabel[i], i, 0);
        pathGrid->addWidget(m_pPathEdit[i], i, 1);
        pathGrid->addWidget(m_pPathButton[i], i, 2);
        // Hidden but still created, since the loops over the four rows use each pointer. Its text
        // is still read from and written to "paths/series", and defaultPath(1) returns it.
        if (i == 1) {
            m_pPathLabel[i]->setVisible(false);
            m_pPathEdit[i]->setVisible(false);
            m_pPathButton[i]->setVisible(false);
        }
    }
    page->addWidget(pathGroup);

    // External editors.
    auto* externalGroup = new QGroupBox(tr("Externe Programme"), m_pProgramPage);
    auto* externalGrid = new QGridLayout(externalGroup);
    const QString editorCaptions[4] = {tr("Bildbearbeiter"), tr("Bildbearbeiter CS6"), tr("Bildbearbeiter LR4"),
                                       tr("Bildbearbeiter ELE11")};
    for (int i = 0; i < 4; ++i) {
        // Check boxes that act as an exclusive choice: checkExternalRow() keeps one of the four
        // checked, and m_iExternalIndex holds the same row for the mirror and the file.
        m_pExternalCheckBox[i] = new QCheckBox(editorCaptions[i], externalGroup);
        m_pExternalCheckBox[i]->setFixedWidth(160);
        m_pExternalEdit[i] = new QLineEdit(externalGroup);
        m_pExternalEdit[i]->setFixedSize(400, 24);
        m_pExternalEdit[i]->setContextMenuPolicy(Qt::NoContextMenu);
        if (i == 0)
            m_pExternalEdit[i]->setToolTip(tip(tr("EXTERNAL_EDITOR")));
        m_pExternalButton[i] = new QPushButton("...", externalGroup);
        m_pExternalButton[i]->setFixedSize(64, 32);
        m_pExternalButton[i]->setAutoDefault(false);
        m_pExternalButton[i]->setToolTip(tip(tr("Programm auswählen")));
        externalGrid->addWidget(m_pExternalCheckBox[i], i, 0);
        externalGrid->addWidget(m_pExternalEdit[i], i, 1);
        externalGrid->addWidget(m_pExternalButton[i], i, 2);
    }
    page->addWidget(externalGroup);

    // Gamma (hidden).
    m_pGammaGroup = new QGroupBox(tr("Gamma Optionen"), m_pProgramPage);
    auto* gammaLayout = new QVBoxLayout(m_pGammaGroup);
    auto* gammaRow = new QHBoxLayout;
    m_pGammaSpinBox = new QDoubleSpinBox(m_pGammaGroup);
    m_pGammaSpinBox->setFixedSize(50, 24);
    // The spin box clamps and rounds what setValue() gets: a stored gamma of 12 becomes 9.9, and
    // 2.24 becomes 2.2. loadOptions() leans on this and checks only that the entry is a number.
    m_pGammaSpinBox->setRange(0.1, 9.9);
    m_pGammaSpinBox->setDecimals(1);
    m_pGammaSpinBox->setSingleStep(0.1);
    m_pGammaSpinBox->setAccelerated(true);
    m_pGammaSpinBox->setToolTip(tip(tr("Tooltip HDR Gamma Wert")));
    gammaRow->addWidget(new QLabel(tr("HDR Gamma-Wert"), m_pGammaGroup));
    gammaRow->addWidget(m_pGammaSpinBox);
    gammaRow->addWidget(new QLabel(tr("Wird nur bei Fließkomma-Bildformaten genutzt."), m_pGammaGroup));
    gammaLayout->addLayout(gammaRow);
    m_pGammaViewCheckBox = new QCheckBox(tr("HDR-Gamma in der Bildanzeige"), m_pGammaGroup);
    m_pGammaViewCheckBox->setToolTip(tip(tr("Tooltip HDR Gamma View")));
    gammaLayout->addWidget(m_pGammaViewCheckBox);
    m_pGammaViewCheckBox->setVisible(false);
    page->addWidget(m_pGammaGroup);
    // Hiding the group removes it from view only. The gamma is still reset, loaded, stored and
    // handed to the engine with the rest.
    m_pGammaGroup->setVisible(false);

    // Language: the locales whose translation loads, the current one selected without signals.
    auto* languageGroup = new QGroupBox(tr("Sprache"), m_pProgramPage);
    auto* languageRow = new QHBoxLayout(languageGroup);
    m_pLanguageComboBox = new QComboBox(languageGroup);
    m_pLanguageComboBox->setFixedWidth(150);
    struct Language {
        const char* locale;
        QString name;
    };
    const Language languages[6] = {{"de_DE", tr("Deutsch")},     {"en_GB", tr("English GB")},
                                   {"en_US", tr("English US")},  {"fr_FR", tr("French")},
                                   {"it_IT", tr("Italian")},     {"es_ES", tr("Espanol")}};
    CApplicationSettings* settings = CApplicationSettings::instance();
    // The rows depend on which translations load, so a row number says nothing lasting about a
    // language. The locale goes along as item data, and the code searches and reads by that.
    for (const Language& l : languages)
        if (settings->testLocale(QString::fromLatin1(l.locale)))
            m_pLanguageComboBox->addItem(l.name, QString::fromLatin1(l.locale));
    // With an empty combo, currentData() would be invalid and pushEngineValues() would hand
    // setLocale() an empty text. One entry is therefore added even when no translation loads.
    if (m_pLanguageComboBox->count() == 0)
        m_pLanguageComboBox->addItem(languages[1].name, QString::fromLatin1(languages[1].locale));
    selectLanguageQuietly();
    languageRow->addWidget(new QLabel(tr("Anzeigesprache"), languageGroup));
    languageRow->addWidget(m_pLanguageComboBox);
    languageRow->addWidget(new QLabel(tr("Erfordert einen Neustart des Programms."), languageGroup));
    languageRow->addStretch(1);
    page->addWidget(languageGroup);

    // GPU (hidden); the box works only when the engine chooses per kernel.
    m_pGpuGroup = new QGroupBox(tr("GPU Beschleunigung"), m_pProgramPage);
    auto* gpuLayout = new QVBoxLayout(m_pGpuGroup);
    m_pOpenCLCheckBox = new QCheckBox(tr("OpenCL verwenden"), m_pGpuGroup);
    m_pOpenCLCheckBox->setToolTip(tip(tr("OpenCL aktivieren/deaktivieren")));
    m_pOpenCLCheckBox->setEnabled(MP_UI_GetCalcForceMode() == 0);
    if (!m_pOpenCLCheckBox->isEnabled())
        m_pGpuGroup->setTitle(m_pGpuGroup->title() + " (" + tr("OpenCL nicht verfügbar") + ")");
    gpuLayout->addWidget(m_pOpenCLCheckBox);
    page->addWidget(m_pGpuGroup);
    m_pGpuGroup->setVisible(false);

    // Tool tips (hidden).
    m_pToolTipsGroup = new QGroupBox(tr("Groupbox ToolTips"), m_pProgramPage);
    auto* toolTipsLayout = new QVBoxLayout(m_pToolTipsGroup);
    m_pToolTipsCheckBox = new QCheckBox(tr("ToolTips Aktivieren"), m_pToolTipsGroup);
    m_pToolTipsCheckBox->setToolTip(tip(tr("ToolTips aktivieren/deaktivieren")));
    m_pToolTipsCheckBox->setChecked(true);
    toolTipsLayout->addWidget(m_pToolTipsCheckBox);
    page->addWidget(m_pToolTipsGroup);
    m_pToolTipsGroup->setVisible(false);

    // Project compression.
    auto* compressionGroup = new QGroupBox(tr("Projekte"), m_pProgramPage);
    auto* compressionRow = new QHBoxLayout(compressionGroup);
    m_pCompressionSlider = new HDRSlider(compressionGroup, tr("Stufe"), tr("aus"), tr("hoch"), " ", 0, 5, 1, 1, true,
                                         "stop:0 #2f2f2f, stop:0.5 #7f7f7f, stop:1 #dfdfdf", true);
    m_pCompressionSlider->setDefaultValue(2);
    m_pCompressionSlider->setFixedWidth(220);
    m_pCompressionSlider->setToolTip(tip(tr("Tooltip Projektkompression")));
    compressionRow->addWidget(new QLabel(tr("Kompression"), compressionGroup));
    compressionRow->addWidget(m_pCompressionSlider);
    compressionRow->addStretch(1);
    page->addWidget(compressionGroup);

    // Undo (hidden); the safety range comes from the settings folder's drive.
    m_pUndoGroup = new QGroupBox(tr("Undo"), m_pProgramPage);
    auto* undoGrid = new QGridLayout(m_pUndoGroup);
    m_pUndoSaveCheckBox = new QCheckBox(tr("Undo Stufen in Projekten speichern"), m_pUndoGroup);
    m_pUndoSaveCheckBox->setToolTip(tip(tr("Tooltip Undo in Projekten speichern")));
    m_pUndoMaxAmount = new QComboBox(m_pUndoGroup);
    m_pUndoMaxAmount->setFixedWidth(100);
    m_pUndoMaxAmount->addItems({"1", "5", "10", "20", "50", tr("beliebig")});
    m_pUndoMaxAmount->setToolTip(tip(tr("tooltip m_pUndoMaxAmount")));
    m_pUndoSafetySpinBox = new QDoubleSpinBox(m_pUndoGroup);
    m_pUndoSafetySpinBox->setFixedSize(60, 24);
    m_pUndoSafetySpinBox->setDecimals(0);
    m_pUndoSafetySpinBox->setSingleStep(1);
    m_pUndoSafetySpinBox->setAccelerated(true);
    m_pUndoSafetySpinBox->setSuffix(" GB");
    m_pUndoSafetySpinBox->setToolTip(tip(tr("Tooltip UndoSafetySpeicherplatz")));
    {
        const QString folder = CApplicationSettings::settingsFolder();
        // On a first start the settings folder may not exist yet, and the disk query below is
        // asked about this very path.
        QDir().mkpath(folder);
        double total = -1.0, free = -1.0;
        MP_GetDiskSpace(QFile::encodeName(folder).constData(), &total, &free);
        // A total of 476.9 gives the range 1 to 476 and the start value floor(47.69) = 47. A total
        // of 8 gives floor(0.8) = 0, which the spin box raises to 1. If total stays at -1, the
        // range shrinks to 1..1 and no value is set.
        m_pUndoSafetySpinBox->setRange(1.0, std::max(1.0, std::floor(total)));
        if (total > 0.0)
            m_pUndoSafetySpinBox->setValue(std::floor(total / 10.0));
    }
    undoGrid->addWidget(new QLabel(tr("Undo-Speicherung"), m_pUndoGroup), 0, 0);
    undoGrid->addWidget(m_pUndoSaveCheckBox, 0, 1);
    undoGrid->addWidget(new QLabel(tr("maximale Undo-Stufen"), m_pUndoGroup), 1, 0);
    undoGrid->addWidget(m_pUndoMaxAmount, 1, 1);
    undoGrid->addWidget(new QLabel(tr("minimal freier Speicherplatz"), m_pUndoGroup), 2, 0);
    undoGrid->addWidget(m_pUndoSafetySpinBox, 2, 1);
    page->addWidget(m_pUndoGroup);
    m_pUndoGroup->setVisible(false);

    // Preview size.
    auto* previewGroup = new QGroupBox(tr("Groupbox Previewgröße"), m_pProgramPage);
    auto* previewRow = new QHBoxLayout(previewGroup);
    m_pPreviewOneToOneButton = new QPushButton(tr("1:1 Pixel"), previewGroup);
    m_pPreviewOneToOneButton->setToolTip(tip(tr("Tooltip 1:1 Pixel")));
    m_pPreviewFastButton = new QPushButton(tr("schnell"), previewGroup);
    m_pPreviewFastButton->setToolTip(tip(tr("Tooltip Schnell")));
    for (QPushButton* b : {m_pPreviewOneToOneButton, m_pPreviewFastButton}) {
        // Two separate toggles rather than an exclusive button group, because both may be up: that
        // is preview mode 0, in which the size field counts. previewSizeClicked() keeps them from
        // being down together.
        b->setCheckable(true);
        b->setFixedSize(120, 18);
        b->setAutoDefault(false);
    }
    m_pPreviewSizeSpinBox = new QDoubleSpinBox(previewGroup);
    m_pPreviewSizeSpinBox->setFixedSize(150, 24);
    m_pPreviewSizeSpinBox->setRange(0.3, 2.5);
    m_pPreviewSizeSpinBox->setDecimals(2);
    m_pPreviewSizeSpinBox->setSingleStep(0.1);
    m_pPreviewSizeSpinBox->setAccelerated(true);
    m_pPreviewSizeSpinBox->setSuffix(" " + tr("Megapixel"));
    m_pPreviewSizeSpinBox->setToolTip(tip(tr("Tooltip HDR Preview Size")));
    previewRow->addWidget(new QLabel(tr("Previewgröße"), previewGroup));
    previewRow->addWidget(m_pPreviewOneToOneButton);
    previewRow->addWidget(m_pPreviewFastButton);
    previewRow->addWidget(m_pPreviewSizeSpinBox);
    previewRow->addStretch(1);
    page->addWidget(previewGroup);

    // Read after the rows are in the group, because the size hint comes from its contents.
    const int width = pathGroup->sizeHint().width();
    languageGroup->setMinimumWidth(width);
    m_pGpuGroup->setMinimumWidth(width);
}

void HDROptionsWindow::buildCalcPage() {
    m_pCalcPage = new QWidget(this);
    m_pCalcPage->setObjectName("properties_calc");
    auto* page = new QVBoxLayout(m_pCalcPage);
    const QString sheet = pictureSheet();

    auto* qualityGroup = new QGroupBox(tr("Qualität"), m_pCalcPage);
    auto* qualityLayout = new QVBoxLayout(qualityGroup);
    auto* warning = new QLabel(tr("Warnung CalcOptions"), qualityGroup);
    warning->setAlignment(Qt::AlignLeft);
    warning->setWordWrap(true);
    qualityLayout->addWidget(warning);
    auto* qualityRow = new QHBoxLayout;
    auto* qualitySliders = new QVBoxLayout;
    m_pQualitySlider = new HDRSlider(qualityGroup, tr("Berechnungsqualität"), tr("minimal"), tr("maximal"), "%", 1,
                                     200, 5, 1, true, "stop:0 #3f3f3f, stop:1 #bfbfbf", true);
    m_pQualitySlider->setDefaultValue(100);
    m_pQualitySlider->setToolTip(tip(tr("m_pQualitySlider")));
    m_pSuperquadricSlider = new HDRSlider(qualityGroup, tr("Superquadrik"), tr("klein"), tr("groß"), "%", 1, 100, 5,
                                          1, true, "stop:0 #3f3f3f, stop:1 #bfbfbf", true);
    m_pSuperquadricSlider->setDefaultValue(50);
    m_pSuperquadricSlider->setToolTip(tip(tr("m_pSuperquadricSlider")));
    for (HDRSlider* s : {m_pQualitySlider, m_pSuperquadricSlider}) {
        s->setFixedWidth(320);
        qualitySliders->addWidget(s);
    }
    qualityRow->addLayout(qualitySliders);
    m_pQualityLabel = new QLabel(qualityGroup);
    // The fixed size makes width() and height() right before the dialog is ever shown. The drawing
    // methods run during construction and take the size of their pictures from the labels.
    m_pQualityLabel->setFixedSize(101, 101);
    m_pQualityLabel->setAlignment(Qt::AlignCenter);
    // drawQualityFigure() shows the quality through the size of the picture; scaling it to fill
    // the label would make every setting look equally large.
    m_pQualityLabel->setScaledContents(false);
    m_pQualityLabel->setStyleSheet(sheet);
    m_pQualityLabel->setToolTip(tip(tr("m_pQualityLabel")));
    qualityRow->addWidget(m_pQualityLabel);
    qualityLayout->addLayout(qualityRow);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(new QLabel(tr("Abtastrate"), qualityGroup));
    const QString rateCaptions[4] = {tr("niedrig"), tr("normal"), tr("hoch"), tr("ultra")};
    for (int i = 0; i < 4; ++i) {
        // Button i stands for kSampleRates[i]. The buttons have no exclusive group;
        // sampleRateClicked() releases the others by hand.
        m_pSampleRateButton[i] = new QPushButton(rateCaptions[i], qualityGroup);
        m_pSampleRateButton[i]->setCheckable(true);
        m_pSampleRateButton[i]->setFixedSize(160, 18);
        m_pSampleRateButton[i]->setAutoDefault(false);
        m_pSampleRateButton[i]->setToolTip(tip(tr("Tooltip Abtastrate low")));
        rateRow->addWidget(m_pSampleRateButton[i]);
    }
    qualityLayout->addLayout(rateRow);
    page->addWidget(qualityGroup);

    // "HDR Optionen" (hidden).
    m_pHdrGroup = new QGroupBox(tr("HDR Optionen"), m_pCalcPage);
    auto* hdrLayout = new QVBoxLayout(m_pHdrGroup);
    auto* blurRow = new QHBoxLayout;
    m_pBlurModeComboBox = new QComboBox(m_pHdrGroup);
    m_pBlurModeComboBox->setFixedWidth(150);
    m_pBlurModeComboBox->addItem(tr("Linear"), 0);
    m_pBlurModeComboBox->addItem(tr("Bilinear"), 1);
    m_pBlurModeComboBox->addItem(tr("Trilinear"), 2);
    m_pBlurModeComboBox->addItem(tr("Quadlinear"), 3);
    m_pBlurModeComboBox->setToolTip(tip(tr("m_pBlurModeComboBox")));
    blurRow->addWidget(new QLabel(tr("Glättungsmodus"), m_pHdrGroup));
    blurRow->addWidget(m_pBlurModeComboBox);
    hdrLayout->addLayout(blurRow);
    auto* line = new QWidget(m_pHdrGroup);
    line->setFixedHeight(1);
    line->setStyleSheet(WidgetHost::resolveStyleSheet("border: 1px solid #STYLE_BORDERCOLOR+3;"));
    hdrLayout->addWidget(line);
    auto* optimizeRow = new QHBoxLayout;
    m_pOptimizeSlider = new HDRSlider(m_pHdrGroup, tr("Belichtungskurve"), tr("dunkel"), tr("hell"), "%", -100, 100,
                                      5, 1, false, "stop:0 #0f0f0f, stop:1 #efefef", true);
    m_pOptimizeSlider->setDefaultValue(0);
    m_pOptimizeSlider->setValueSilently(0);
    m_pOptimizeSlider->setFixedWidth(320);
    m_pOptimizeSlider->setToolTip(tip(tr("m_pOptimizeSlider")));
    m_pOptimizeLabel = new QLabel(m_pHdrGroup);
    m_pOptimizeLabel->setFixedSize(101, 101);
    m_pOptimizeLabel->setAlignment(Qt::AlignCenter);
    m_pOptimizeLabel->setStyleSheet(sheet);
    m_pOptimizeLabel->setToolTip(tip(tr("m_pOptimizeLabel")));
    optimizeRow->addWidget(m_pOptimizeSlider);
    optimizeRow->addWidget(m_pOptimizeLabel);
    hdrLayout->addLayout(optimizeRow);
    page->addWidget(m_pHdrGroup);
    m_pHdrGroup->setVisible(false);

    // Tone mapping (hidden); its slider reaches the engine only when moved.
    m_pToneMappingGroup = new QGroupBox(tr("Tonemapping Optionen"), m_pCalcPage);
    auto* toneLayout = new QVBoxLayout(m_pToneMappingGroup);
    m_pTM3dRSlider = new HDRSlider(m_pToneMappingGroup, tr("Iterationen"), tr("keine"), tr("maximal"), " ", 0, 20, 1,
                                   1, false, "stop:0 #1f1f1f, stop:1 #dfdfdf", true);
    m_pTM3dRSlider->setDefaultValue(2);
    m_pTM3dRSlider->setFixedWidth(320);
    m_pTM3dRSlider->setToolTip(tip(tr("Tooltip Options m_pTM3dRSlider")));
    toneLayout->addWidget(m_pTM3dRSlider);
    page->addWidget(m_pToneMappingGroup);
    m_pToneMappingGroup->setVisible(false);

    // Luminance conversion.
    auto* luminanceGroup = new QGroupBox(tr("Luminanzkonvertierung"), m_pCalcPage);
    auto* luminanceLayout = new QVBoxLayout(luminanceGroup);
    auto* presetRow = new QHBoxLayout;
    m_pLuminancePresetsComboBox = new QComboBox(luminanceGroup);
    m_pLuminancePresetsComboBox->setFixedWidth(150);
    // The item data is the preset number for the engine and differs from the row: SDTV is row 2
    // with number 3, HDTV is row 3 with number 2. The options file stores the row,
    // MP_GetLuminancePreset() gets the data, and -1 marks the user's own weights.
    m_pLuminancePresetsComboBox->addItem(tr("Benutzer"), -1);
    m_pLuminancePresetsComboBox->addItem(tr("Linear"), 1);
    m_pLuminancePresetsComboBox->addItem(tr("SDTV"), 3);
    m_pLuminancePresetsComboBox->addItem(tr("HDTV"), 2);
    m_pLuminancePresetsComboBox->setToolTip(tip(tr("m_pLuminancePresetsComboBox")));
    presetRow->addWidget(new QLabel(tr("Voreinstellungen"), luminanceGroup));
    presetRow->addWidget(m_pLuminancePresetsComboBox);
    presetRow->addStretch(1);
    luminanceLayout->addLayout(presetRow);
    auto* luminanceRow = new QHBoxLayout;
    auto* weightSliders = new QVBoxLayout;
    m_pLuminanceRSlider = new HDRSlider(luminanceGroup, tr("Rot"), "", "", "%", 0, 100, 5, 1, true,
                                        "stop:0 #080000, stop:1 #f80000", true);
    m_pLuminanceRSlider->setToolTip(tip(tr("m_pLuminanceRSlider")));
    m_pLuminanceGSlider = new HDRSlider(luminanceGroup, tr("Grün"), "", "", "%", 0, 100, 5, 1, true,
                                        "stop:0 #000800, stop:1 #00f800", true);
    m_pLuminanceGSlider->setToolTip(tip(tr("m_pLuminanceGSlider")));
    m_pLuminanceBSlider = new HDRSlider(luminanceGroup, tr("Blau"), "", "", "%", 0, 100, 5, 1, true,
                                        "stop:0 #000008, stop:1 #0000f8", true);
    m_pLuminanceBSlider->setToolTip(tip(tr("m_pLuminanceBSlider")));
    for (HDRSlider* s : {m_pLuminanceRSlider, m_pLuminanceGSlider, m_pLuminanceBSlider}) {
        s->setDefaultValue(50);
        s->setValueSilently(50);
        s->setFixedWidth(320);
        weightSliders->addWidget(s);
    }
    luminanceRow->addLayout(weightSliders);
    m_pLuminanceColorLabel = new QLabel(luminanceGroup);
    m_pLuminanceColorLabel->setToolTip(tip(tr("m_pLuminanceColorLabel")));
    m_pLuminanceGrayLabel = new QLabel(luminanceGroup);
    m_pLuminanceGrayLabel->setToolTip(tip(tr("m_pLuminanceGrayLabel")));
    auto* arrow = new QLabel(luminanceGroup);
    arrow->setFixedSize(34, 101);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setPixmap(QIcon::fromTheme("PfeilRechts").pixmap(16, 16));
    for (QLabel* l : {m_pLuminanceColorLabel, m_pLuminanceGrayLabel}) {
        l->setFixedSize(101, 101);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(sheet);
    }
    luminanceRow->addWidget(m_pLuminanceColorLabel);
    luminanceRow->addWidget(arrow);
    luminanceRow->addWidget(m_pLuminanceGrayLabel);
    luminanceLayout->addLayout(luminanceRow);
    page->addWidget(luminanceGroup);

    // The first group box made on the program page is the folder group, so the groups of both
    // pages get the same least width. A group box created before it would take over that part, and
    // a page without any would give a null pointer here.
    const int width = m_pProgramPage->findChild<QGroupBox*>()->sizeHint().width();
    for (QGroupBox* g : {qualityGroup, m_pHdrGroup, luminanceGroup})
        g->setMinimumWidth(width);
}

// ---- accessors --------------------------------------------------------------------------------------------

HDROptionsWindow::Mirror HDROptionsWindow::mirror() const {
    // The caller gets a copy made under the lock, so a later refreshMirror() cannot change values
    // the caller is still using.
    QMutexLocker lock(&m_mirrorLock);
    return m_mirror;
}

// Reads the widgets and so belongs to the interface thread. It must run after each change of a
// mirrored control or member, because the getters do not see the change before that.
void HDROptionsWindow::refreshMirror() {
    Mirror m;
    // Copies of their own: the controls' texts share their storage with code inside the toolkit, which other
    // threads must never reach, even through a reference count.
    auto own = [](const QString& text) { return QString(text.unicode(), text.size()); };
    for (int i = 0; i < 4; ++i) {
        m.paths[i] = m_pPathEdit[i] ? own(m_pPathEdit[i]->text()) : QString();
        m.editors[i] = m_pExternalEdit[i] ? own(m_pExternalEdit[i]->text()) : QString();
    }
    m.externalIndex = m_iExternalIndex;
    m.undoRow = m_pUndoMaxAmount ? m_pUndoMaxAmount->currentIndex() : 5;
    m.undoSafety = m_pUndoSafetySpinBox ? m_pUndoSafetySpinBox->value() : 1.0;
    m.gammaView = m_pGammaViewCheckBox && m_pGammaViewCheckBox->isChecked();
    m.applied = m_bApplied;
    // The lock covers just the handing over. The copy is built before it, so a reader on another
    // thread does not wait while the widgets are read.
    QMutexLocker lock(&m_mirrorLock);
    m_mirror = std::move(m);
}

// A blank field stays blank, so the caller can tell that no folder was set. A text that names no
// existing folder gives the working folder instead. A row outside 0..3 gives an empty text.
QString HDROptionsWindow::defaultPath(int i) const {
    if (i < 0 || i > 3)
        return QString();
    const QString text = mirror().paths[i];
    if (!text.isEmpty() && !QFileInfo(text).isDir())
        return QDir::currentPath();
    return text;
}

// Unlike defaultPath() this offers no substitute: an empty result covers a wrong row, a blank
// field and a file that is missing or cannot be executed. The file is looked at on each call, so
// an editor removed during the run is noticed.
QString HDROptionsWindow::externalEditorPath(int i) const {
    if (i < 0 || i > 3)
        return QString();
    const QString text = mirror().editors[i];
    if (text.isEmpty())
        return QString();
    const QFileInfo info(text);
    return info.isFile() && info.isExecutable() ? text : QString();
}

QString HDROptionsWindow::selectedExternalEditor() const { return externalEditorPath(mirror().externalIndex); }

// Row 2 gives 10 levels. A row outside the table, such as the -1 of a combo without a selection,
// counts as the last entry.
int HDROptionsWindow::maxUndoLevels() const {
    const int row = mirror().undoRow;
    return row >= 0 && row < 6 ? kUndoLevels[row] : kUndoLevels[5];
}

double HDROptionsWindow::undoSafetyMemory() const { return mirror().undoSafety; }

bool HDROptionsWindow::isGammaViewEnabled() const { return mirror().gammaView; }

// True once applyClicked() has run since the dialog was last shown, because showEvent() clears the
// flag. It is set at the start of applyClicked(), so it does not tell whether the file could be
// written.
bool HDROptionsWindow::wasApplied() const { return mirror().applied; }

// ---- store ------------------------------------------------------------------------------------------------

void HDROptionsWindow::resetOptions(bool programTab, bool calculationTab) {
    // The defaults go into the controls; the options file changes only with the next
    // applyClicked(). The language combo keeps its choice.
    if (programTab) {
        for (int i = 0; i < 4; ++i) {
            m_pPathEdit[i]->clear();
            m_pExternalEdit[i]->clear();
        }
        // The index and the check boxes are separate state: the file and the mirror take the
        // index, the user sees the boxes. They have to be set together.
        m_iExternalIndex = 0;
        checkExternalRow(0);
        m_pOpenCLCheckBox->setChecked(m_pOpenCLCheckBox->isEnabled());
        m_pGammaSpinBox->setValue(2.2);
        m_pGammaViewCheckBox->setChecked(false);
        m_pCompressionSlider->setRelativeValue(0.2f);
        m_pUndoSaveCheckBox->setChecked(true);
        double total = -1.0, free = -1.0;
        MP_GetDiskSpace(QFile::encodeName(CApplicationSettings::settingsFolder()).constData(), &total, &free);
        if (total > 0.0)
            m_pUndoSafetySpinBox->setValue(std::floor(total / 10.0));
        m_pUndoMaxAmount->setCurrentIndex(5);
        m_pPreviewSizeSpinBox->setValue(1.0);
        m_pPreviewSizeSpinBox->setEnabled(true);
        m_pPreviewOneToOneButton->setChecked(false);
        m_pPreviewFastButton->setChecked(false);
    }
    if (calculationTab) {
        m_pQualitySlider->setValueSilently(100);
        m_pSuperquadricSlider->setValueSilently(50);
        for (int i = 0; i < 4; ++i)
            m_pSampleRateButton[i]->setChecked(i == 1);
        // Drawn once here, after both sliders have their values, because the figure depends on the
        // two of them.
        drawQualityFigure();
        m_pBlurModeComboBox->setCurrentIndex(1);
        m_pOptimizeSlider->setValueSilently(0);
        optimizeChanged();
        m_pTM3dRSlider->setRelativeValue(0.1f);
        // Choosing the row that is already current emits no currentIndexChanged. The slot is
        // called by hand in that case, or the weight sliders would not be set to the preset and
        // the grey wheel would not be drawn.
        if (m_pLuminancePresetsComboBox->currentIndex() == 1)
            luminancePresetSelected();
        else
            m_pLuminancePresetsComboBox->setCurrentIndex(1);
    }
    refreshMirror();
}

void HDROptionsWindow::loadOptions() {
    // A missing or unreadable entry leaves most controls as they are. The folder fields and the
    // first editor become empty instead, the editor index goes to 0 and the gamma view is switched
    // off.
    QSettings file(optionsFile(), QSettings::IniFormat);
    const char* pathKeys[4] = {"paths/projects", "paths/series", "paths/single", "paths/results"};
    for (int i = 0; i < 4; ++i)
        m_pPathEdit[i]->setText(file.value(pathKeys[i]).toString());
    m_pExternalEdit[0]->setText(file.value("external/editor").toString());
    const char* editorKeys[3] = {"external/editor_cs6", "external/editor_lr4", "external/editor_ele11"};
    // The first editor has been read above, so key i belongs to row i + 1: "external/editor_cs6"
    // fills row 1.
    for (int i = 0; i < 3; ++i)
        if (file.contains(editorKeys[i]))
            m_pExternalEdit[i + 1]->setText(file.value(editorKeys[i]).toString());

    m_iExternalIndex = storedIndex(file, "external/index", 0, 3).value_or(0);
    checkExternalRow(m_iExternalIndex);

    if (const auto gamma = storedNumber(file, "gamma/value"))
        m_pGammaSpinBox->setValue(*gamma);
    m_pGammaViewCheckBox->setChecked(file.value("gamma/view", false).toBool());

    // The language is not in this file; the combo follows the locale held by CApplicationSettings.
    // After a cancel this also takes back a choice that was not applied.
    selectLanguageQuietly();

    if (m_pOpenCLCheckBox->isEnabled())
        m_pOpenCLCheckBox->setChecked(file.value("OpenCL/activated", false).toBool());
    else
        m_pOpenCLCheckBox->setChecked(false);
    if (MP_UI_GetCalcForceMode() == 0)
        m_pOpenCLCheckBox->setChecked(true);

    if (const auto level = storedNumber(file, "compression/level")) {
        m_pCompressionSlider->setRelativeValue(float(*level));
        // The level is computed from the value the slider now holds rather than from the file's
        // number, so the engine and the display agree even where the slider had to adjust it.
        MP_UI_SetCompressionLevel(int(m_pCompressionSlider->relativeValue() * 5.0f));
    }
    if (file.contains("compression/undosave")) {
        m_pUndoSaveCheckBox->setChecked(file.value("compression/undosave").toBool());
        MP_UI_SetUndoFlag(0);
    }
    if (const auto row = storedIndex(file, "compression/undoamountindex", 0, 5))
        m_pUndoMaxAmount->setCurrentIndex(*row);
    if (const auto safety = storedNumber(file, "compression/undosafetymem"))
        m_pUndoSafetySpinBox->setValue(*safety);
    if (const auto size = storedNumber(file, "previewsize/value"))
        m_pPreviewSizeSpinBox->setValue(*size);
    if (const auto mode = storedIndex(file, "previewsize/mode", 0, 2)) {
        setPreviewMode(*mode);
        MP_UI_SetPreviewMode(*mode);
    }

    if (const auto quality = storedNumber(file, "quality/quality"))
        m_pQualitySlider->setRelativeValue(float(*quality));
    if (const auto exponent = storedNumber(file, "quality/kernelexp"))
        m_pSuperquadricSlider->setRelativeValue(float(*exponent));
    if (const auto rate = storedNumber(file, "quality/samplerate")) {
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            // The rates lie much further apart than 0.01, so one button at most can match, even
            // for a slightly inexact number such as 0.799. A stored 1.0 matches none, and button 1
            // with 0.8 is taken below.
            const bool on = std::fabs(*rate - double(kSampleRates[i])) < 0.01;
            m_pSampleRateButton[i]->setChecked(on);
            any = any || on;
        }
        if (!any)
            m_pSampleRateButton[1]->setChecked(true);
        drawQualityFigure();
    }

    if (const auto preset = storedIndex(file, "luminance/preset", 0, 3)) {
        // The preset has to come before the weights. A changed row starts
        // luminancePresetSelected(), which writes the preset's own weights into the sliders, and
        // the stored weights then replace them.
        m_pLuminancePresetsComboBox->setCurrentIndex(*preset);
        const char* weightKeys[3] = {"luminance/r", "luminance/g", "luminance/b"};
        HDRSlider* weights[3] = {m_pLuminanceRSlider, m_pLuminanceGSlider, m_pLuminanceBSlider};
        for (int i = 0; i < 3; ++i)
            if (const auto w = storedNumber(file, weightKeys[i]))
                weights[i]->setRelativeValue(float(*w));
        // Needed for row 0 or an unchanged row, where no preset slot redraws the wheels, and for
        // the other rows because the weights were changed after that slot ran.
        luminanceUpdated();
    }
    refreshMirror();
}

// The weights come as arguments because the caller has the engine's exact values, which the
// sliders may show rounded. The result tells whether the file really reached the disk.
bool HDROptionsWindow::writeOptions(float r, float g, float b) {
    const QString path = optionsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    // The file is rebuilt from the controls each time, so a key that is not written below
    // disappears from it. A new option therefore needs a line here as well as in loadOptions().
    file.clear();
    file.setValue("paths/projects", m_pPathEdit[0]->text());
    file.setValue("paths/series", m_pPathEdit[1]->text());
    file.setValue("paths/single", m_pPathEdit[2]->text());
    file.setValue("paths/results", m_pPathEdit[3]->text());
    file.setValue("external/editor", m_pExternalEdit[0]->text());
    file.setValue("external/editor_cs6", m_pExternalEdit[1]->text());
    file.setValue("external/editor_lr4", m_pExternalEdit[2]->text());
    file.setValue("external/editor_ele11", m_pExternalEdit[3]->text());
    file.setValue("external/index", m_iExternalIndex);
    file.setValue("gamma/value", m_pGammaSpinBox->value());
    file.setValue("gamma/view", m_pGammaViewCheckBox->isChecked());
    file.setValue("OpenCL/activated", int(m_pOpenCLCheckBox->checkState()));
    file.setValue("compression/level", m_pCompressionSlider->relativeValue());
    file.setValue("compression/undosave", m_pUndoSaveCheckBox->isChecked());
    file.setValue("compression/undoamountindex", m_pUndoMaxAmount->currentIndex());
    file.setValue("compression/undosafetymem", m_pUndoSafetySpinBox->value());
    file.setValue("previewsize/value", m_pPreviewSizeSpinBox->value());
    file.setValue("previewsize/mode", previewMode());
    file.setValue("quality/quality", m_pQualitySlider->relativeValue());
    file.setValue("quality/kernelexp", m_pSuperquadricSlider->relativeValue());
    file.setValue("quality/samplerate", sampleRate());
    file.setValue("luminance/preset", m_pLuminancePresetsComboBox->currentIndex());
    file.setValue("luminance/r", r);
    file.setValue("luminance/g", g);
    file.setValue("luminance/b", b);
    // QSettings holds its changes in memory and writes them later. Without sync() the status below
    // would be asked before the write was tried, and a failure would go unnoticed.
    file.sync();
    return file.status() == QSettings::NoError;
}

// The luminance weights are absent because applyClicked() has already sent them, and the
// tone-mapping repeats are sent by TM3dChanged() alone.
void HDROptionsWindow::pushEngineValues() {
    MP_UI_SetGamma(float(m_pGammaSpinBox->value()));
    CApplicationSettings::instance()->setLocale(m_pLanguageComboBox->currentData().toString());
    MP_UI_SetCalcForceMode(m_pOpenCLCheckBox->isChecked() ? 0 : 1);
    // The slider's share is cut down to a whole level: 0.6 times 5 gives level 3.
    MP_UI_SetCompressionLevel(int(m_pCompressionSlider->relativeValue() * 5.0f));
    MP_UI_SetUndoFlag(0);
    MP_UI_SetPreviewSize(float(m_pPreviewSizeSpinBox->value()));
    MP_UI_SetPreviewMode(previewMode());
    // Share 1 gives 1. Share 0.5 gives 0.625 to the power 1.464, about 0.50. Share 0 still gives
    // about 0.13, because the 0.25 keeps the quality above zero.
    MP_UI_SetQuality(powf(m_pQualitySlider->relativeValue() * 0.75f + 0.25f, 1.464f));
    // Runs against the slider: share 0 gives 7, 0.5 gives 3.5 and 1 gives 0. drawQualityFigure()
    // uses the same formula, and both must change together or the picture no longer shows what the
    // engine gets.
    MP_UI_SetKernelExp((1.0f - m_pSuperquadricSlider->relativeValue()) * 7.0f);
    MP_UI_SetSampleRate(sampleRate());
}

// Serves the apply and OK buttons and the constructor. The engine gets the values even when the
// file cannot be written, so they hold for this run; after such a failure the apply button is
// enabled, and the user can try again.
void HDROptionsWindow::applyClicked() {
    m_bApplied = true;
    // The luminance weights are normalised by the engine first; the normalised ones are stored.
    MP_UI_SetLuminanceWeights(m_pLuminanceRSlider->relativeValue(), m_pLuminanceGSlider->relativeValue(),
                              m_pLuminanceBSlider->relativeValue());
    float r = 0.0f, g = 0.0f, b = 0.0f;
    MP_UI_GetLuminanceWeights(&r, &g, &b);
    m_pLuminanceRSlider->setRelativeValue(r);
    m_pLuminanceGSlider->setRelativeValue(g);
    m_pLuminanceBSlider->setRelativeValue(b);

    // The stored weights are the engine's; the sliders show them as close as their steps allow.
    const bool written = writeOptions(r, g, b);
    pushEngineValues();
    refreshMirror();
    if (written) {
        m_pApplyButton->setEnabled(false);
        return;
    }
    // During construction the window is not on the screen yet, so a failed write is reported on
    // the console instead of in a message box.
    if (m_bConstructing) {
        std::printf("Options not saved - %s\n", QFile::encodeName(optionsFile()).constData());
        std::fflush(stdout);
        return;
    }
    IDialogSeam::Question question;
    question.icon = QMessageBox::Warning;
    question.title = tr("Einstellungen");
    question.text = tr("Die Einstellungen konnten nicht gespeichert werden.");
    question.rejectText = tr("Ok");
    IDialogSeam::current()->ask(this, question);
    m_pApplyButton->setEnabled(true);
}

// ---- controls ---------------------------------------------------------------------------------------------

float HDROptionsWindow::sampleRate() const {
    for (int i = 0; i < 4; ++i)
        if (m_pSampleRateButton[i]->isChecked())
            return kSampleRates[i];
    // Reached while no button is down; the value is that of button 1, the default.
    return 0.8f;
}

// The numbers 0, 1 and 2 are shared by the file entry "previewsize/mode", setPreviewMode() and the
// engine. If both buttons were down, the fast mode would win.
int HDROptionsWindow::previewMode() const {
    if (m_pPreviewFastButton->isChecked())
        return 2;
    return m_pPreviewOneToOneButton->isChecked() ? 1 : 0;
}

// setChecked() emits no clicked, so previewSizeClicked() does not run and the size field has to be
// locked here as well. The field keeps its number while locked, and writeOptions() still stores
// it.
void HDROptionsWindow::setPreviewMode(int mode) {
    m_pPreviewSizeSpinBox->setEnabled(true);
    m_pPreviewOneToOneButton->setChecked(mode == 1);
    m_pPreviewFastButton->setChecked(mode == 2);
    if (mode == 1 || mode == 2)
        m_pPreviewSizeSpinBox->setEnabled(false);
}

void HDROptionsWindow::selectLanguageQuietly() {
    const QString current = CApplicationSettings::instance()->locale;
    const int row = m_pLanguageComboBox->findData(current);
    // A change of row would reach anythingChanged(), which opens the restart message for this
    // combo. The earlier blocking state is put back afterwards instead of simply being switched
    // off, so a caller that has blocked the signals itself is not disturbed.
    const bool blocked = m_pLanguageComboBox->blockSignals(true);
    m_pLanguageComboBox->setCurrentIndex(row >= 0 ? row : 0);
    m_pLanguageComboBox->blockSignals(blocked);
}

// The row must lie in 0..3; any other number would leave all four boxes unchecked.
void HDROptionsWindow::checkExternalRow(int row) {
    for (int i = 0; i < 4; ++i)
        m_pExternalCheckBox[i]->setChecked(i == row);
}

void HDROptionsWindow::anythingChanged() {
    // Several slots call this method directly, and then sender() is the control that started them,
    // or null when no signal is being handled. The restart message therefore appears for a change
    // of the language combo alone.
    if (sender() && sender() == m_pLanguageComboBox) {
        IDialogSeam::Question question;
        question.icon = QMessageBox::Warning;
        question.text = tr("Erfordert einen Neustart des Programms.");
        question.rejectText = tr("Ok");
        IDialogSeam::current()->ask(this, question);
    }
    m_pApplyButton->setEnabled(true);
    refreshMirror();
}

void HDROptionsWindow::selectPathClicked() {
    int row = 0;
    for (int i = 0; i < 4; ++i)
        if (sender() == m_pPathButton[i])
            row = i;
    const QString folder = IDialogSeam::current()->getExistingDirectory(this, tr("Pfad auswählen"),
                                                                        m_pPathEdit[row]->text(),
                                                                        QFileDialog::ShowDirsOnly);
    // A cancelled chooser gives an empty text and the field stays as it was. A new folder emits
    // textChanged, which enables the apply button and refreshes the mirror, so nothing more is
    // needed here.
    if (!folder.isEmpty())
        m_pPathEdit[row]->setText(folder);
}

void HDROptionsWindow::selectExternalClicked() {
    int row = -1;
    for (int i = 0; i < 4; ++i)
        if (sender() && sender() == m_pExternalButton[i])
            row = i;
    // Without a row button as sender, the checked editor is meant. Counting down makes the lowest
    // checked row win, and row 0 remains when none is checked.
    if (row < 0) {
        row = 0;
        for (int i = 3; i >= 0; --i)
            if (m_pExternalCheckBox[i]->isChecked())
                row = i;
    }
    const QString program = IDialogSeam::current()->getOpenFileName(this, tr("Programm auswählen"),
                                                                    programChooserStart(row), tr("Programme (*)"));
    if (!program.isEmpty()) {
        // Remembered apart from the fields so that the chooser of another row can start in the
        // same folder. It is not stored and lasts as long as the window object.
        m_sLastProgramChoice = program;
        m_pExternalEdit[row]->setText(QDir::toNativeSeparators(program));
    }
}

// The row's own program when its folder is there; else the folder of the program chosen last (in this run,
// else in another row), else the home folder. A dialog given no usable folder would open in the program's
// working folder, which is nothing of the user's. A bare name ("display") or any other relative one names no
// folder of its own: it counts as none, or the folder would be taken from that very working folder.
QString HDROptionsWindow::programChooserStart(int row) const {
    const auto folderOf = [](const QString& program) {
        // The field holds native separators, as selectExternalClicked() writes them, while Qt's
        // path functions work with forward slashes.
        const QString path = QDir::fromNativeSeparators(program);
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return QString();
        const QString folder = QFileInfo(path).absolutePath();
        return QFileInfo(folder).isDir() ? folder : QString();
    };
    const QString own = m_pExternalEdit[row]->text();
    // The whole path goes back, not just its folder, so that a file dialog can have the present
    // program selected.
    if (!folderOf(own).isEmpty())
        return own;
    // Tried in this order: the last choice of this run, then the other rows from top to bottom. An
    // empty entry yields no folder and is passed over.
    QStringList earlier{m_sLastProgramChoice};
    for (int i = 0; i < 4; ++i)
        if (i != row)
            earlier << m_pExternalEdit[i]->text();
    for (const QString& program : earlier) {
        const QString folder = folderOf(program);
        if (!folder.isEmpty())
            return folder;
    }
    return QDir::homePath();
}

void HDROptionsWindow::selectExternalCheckboxClicked() {
    int row = 0;
    for (int i = 0; i < 4; ++i)
        if (sender() == m_pExternalCheckBox[i])
            row = i;
    // A click on the checked box unchecks it: the first editor is then the chosen one, shown and returned.
    if (!m_pExternalCheckBox[row]->isChecked())
        row = 0;
    // A click on box 2 while box 0 is checked arrives here with both checked; row is 2, and
    // checkExternalRow(2) unchecks box 0. The index must be set before anythingChanged(), which
    // copies it into the mirror.
    m_iExternalIndex = row;
    checkExternalRow(row);
    anythingChanged();
}

// Resets just the page in view. Nothing is stored yet, so cancelling brings the old values back
// from the file.
void HDROptionsWindow::defaultClicked() {
    if (m_pTabWidget->currentWidget() == m_pProgramPage)
        resetOptions(true, false);
    else
        resetOptions(false, true);
    anythingChanged();
}

void HDROptionsWindow::confirmClicked() {
    applyClicked();
    accept();
}

void HDROptionsWindow::cancelClicked() {
    // The window is not reloaded when it is shown again, so the controls return to the file's
    // values here. Otherwise the mirror and the next showing would still carry the edits the user
    // has dropped.
    loadOptions();
    reject();
}

void HDROptionsWindow::CompressionLevelChanged() {
    MP_UI_SetCompressionLevel(int(m_pCompressionSlider->relativeValue() * 5.0f));
    anythingChanged();
}

void HDROptionsWindow::UndoSaveChanged() {
    MP_UI_SetUndoFlag(0);
    anythingChanged();
}

void HDROptionsWindow::TM3dChanged() {
    // The share 0.1 that resetOptions() sets gives 2 repeats, the same number as the slider's
    // default value.
    MP_UI_SetTMRepeat(int(m_pTM3dRSlider->relativeValue() * 20.0f));
    anythingChanged();
}

void HDROptionsWindow::previewSizeClicked() {
    // clicked arrives after the button has changed state. A second click on a pressed button
    // therefore finds both up, the size field is freed, and previewMode() gives 0.
    if (sender() == m_pPreviewOneToOneButton)
        m_pPreviewFastButton->setChecked(false);
    else if (sender() == m_pPreviewFastButton)
        m_pPreviewOneToOneButton->setChecked(false);
    m_pPreviewSizeSpinBox->setEnabled(!m_pPreviewOneToOneButton->isChecked() && !m_pPreviewFastButton->isChecked());
    anythingChanged();
}

void HDROptionsWindow::sampleRateClicked() {
    // Clearing all four and then pressing the sender leaves one button down even when the user
    // clicks the one that was already pressed. Unlike the preview buttons, these cannot all be
    // switched off by a click.
    for (QPushButton* b : m_pSampleRateButton)
        b->setChecked(false);
    if (auto* b = qobject_cast<QPushButton*>(sender()))
        b->setChecked(true);
    anythingChanged();
}

void HDROptionsWindow::showPicture(QLabel* label, const uint32_t* pixels, int width, int height) {
    // QImage does not copy the pixels; it refers to the caller's buffer, which must live until the
    // pixmap is made. The buffer has to hold width times height packed values of the form
    // 0xAARRGGBB, without gaps between the rows.
    QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_ARGB32);
    CPixmapRequest request(&image);
    label->setPixmap(request.pixmap);
}

void HDROptionsWindow::drawQualityFigure() {
    // The picture grows with the quality: share 0 gives 0.4, or 40 of the label's 101 pixels, 0.5
    // gives 68 and 1 gives 95. The clamp below needs a label of at least 5 pixels a side.
    const float s = m_pQualitySlider->relativeValue() * 0.55f + 0.4f;
    const int w = m_pQualityLabel->width();
    const int h = m_pQualityLabel->height();
    const int width = std::clamp(int(float(w) * s), 5, w);
    const int height = std::clamp(int(float(h) * s), 5, h);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    MP_UI_DrawQualityCurve(pixels.data(), width, height, width, (1.0f - m_pSuperquadricSlider->relativeValue()) * 7.0f);
    showPicture(m_pQualityLabel, pixels.data(), width, height);
}

void HDROptionsWindow::qualityChanged() {
    drawQualityFigure();
    anythingChanged();
}

void HDROptionsWindow::optimizeChanged() {
    const int w = m_pOptimizeLabel->width();
    const int h = m_pOptimizeLabel->height();
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    // Share 1 gives the power 0.25, share 0.5 gives 2.125 and share 0 gives 4, so the exponent
    // falls as the slider rises.
    MP_UI_DrawPowerCurve(pixels.data(), w, h, w, (1.0f - m_pOptimizeSlider->relativeValue()) * 3.75f + 0.25f);
    showPicture(m_pOptimizeLabel, pixels.data(), w, h);
    anythingChanged();
}

void HDROptionsWindow::luminanceUpdated() {
    const int w = m_pLuminanceColorLabel->width();
    const int h = m_pLuminanceColorLabel->height();
    // The coloured wheel does not depend on the weights, so it is drawn once and kept. The buffer
    // keeps the size of that first call, which fits because the label has a fixed size.
    if (!m_pColorWheelPixels) {
        m_pColorWheelPixels = new uint32_t[size_t(w) * size_t(h)];
        MP_UI_DrawColorWheel(m_pColorWheelPixels, w, h, w);
        ++m_iColorWheelDraws;
        showPicture(m_pLuminanceColorLabel, m_pColorWheelPixels, w, h);
    }
    // The grey wheel depends on all three weights and is drawn anew on each call.
    std::vector<uint32_t> grey(size_t(w) * size_t(h));
    MP_UI_DrawLumaWheel(grey.data(), w, h, w, m_pLuminanceRSlider->relativeValue(),
                        m_pLuminanceGSlider->relativeValue(), m_pLuminanceBSlider->relativeValue());
    showPicture(m_pLuminanceGrayLabel, grey.data(), w, h);
    anythingChanged();
}

void HDROptionsWindow::luminancePresetSelected() {
    const int row = m_pLuminancePresetsComboBox->currentIndex();
    // Row 0 stands for the user's own weights and has none to load. The early return also lets
    // luminanceSliderUpdated() switch to row 0 without losing the slider position the user has
    // just set.
    if (row <= 0)
        return;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    MP_GetLuminancePreset(m_pLuminancePresetsComboBox->itemData(row).toInt(), &r, &g, &b);
    m_pLuminanceRSlider->setRelativeValue(r);
    m_pLuminanceGSlider->setRelativeValue(g);
    m_pLuminanceBSlider->setRelativeValue(b);
    luminanceUpdated();
}

void HDROptionsWindow::luminanceSliderUpdated() {
    HDRSlider* s = qobject_cast<HDRSlider*>(sender());
    if (!s)
        return;
    // Picks the two sliders that were not moved: green and blue for red, red and blue for green,
    // red and green for blue.
    HDRSlider* p = s == m_pLuminanceRSlider ? m_pLuminanceGSlider : m_pLuminanceRSlider;
    HDRSlider* q = s == m_pLuminanceBSlider ? m_pLuminanceGSlider : m_pLuminanceBSlider;
    m_pLuminancePresetsComboBox->setCurrentIndex(0);
    const float a = s->relativeValue();
    const float c = p->relativeValue() + q->relativeValue();
    float pShare = 0.5f, qShare = 0.5f;
    // With both other weights near zero their ratio means nothing and the division could fail, so
    // they share the rest equally: moving red to 0.6 while green and blue are 0 gives 0.2 each.
    if (c > 0.01f) {
        pShare = p->relativeValue() / c;
        qShare = q->relativeValue() / c;
    }
    // The others fill what the moved slider leaves, in their old ratio. With red moved to 0.4,
    // green at 0.6 and blue at 0.2, the shares are 0.75 and 0.25, which gives green 0.45 and blue
    // 0.15.
    p->setRelativeValue(pShare * (1.0f - a));
    q->setRelativeValue(qShare * (1.0f - a));
    // The moved slider is set again from what the other two now hold, so the three still add up to
    // 1 if steps rounded those values.
    s->setRelativeValue(1.0f - (p->relativeValue() + q->relativeValue()));
    luminanceUpdated();
}

void HDROptionsWindow::tabChanged(int index) {
    IWidgetHost* host = WidgetHost::host();
    if (index == 0 || index == 1) {
        const QString text = index == 0 ? tr("HDROptionsWindow Programm orvane") +
                                              tr("HDROptionsWindow Compression") + tr("HDROptionsWindow Previewsize")
                                        : tr("HDROptionsWindow Berechnung orvane");
        if (host)
            host->setInfoText(text);
    }
    // Read back from the host rather than taken from the text above, so the panel shows what the
    // host holds. An index other than 0 or 1 leaves the text alone but still refreshes the panel.
    if (m_pInfoBrowser && host)
        m_pInfoBrowser->setHtml(host->infoHtml());
}

// ---- show and close ---------------------------------------------------------------------------------------

void HDROptionsWindow::showEvent(QShowEvent* event) {
    m_bApplied = false;
    // Has to be saved before tabChanged() replaces the host's text; done() puts it back.
    if (IWidgetHost* host = WidgetHost::host())
        m_sSavedInfoText = host->infoHtml();
    // setCurrentIndex(0) emits nothing when the first tab is already current, so the help text is
    // then set by a direct call.
    if (m_pTabWidget->currentIndex() == 0)
        tabChanged(0);
    else
        m_pTabWidget->setCurrentIndex(0);
    // Loading and resetting enable the button through anythingChanged(). A freshly shown window
    // has no edits of the user's, so it starts disabled.
    m_pApplyButton->setEnabled(false);
    refreshMirror();
    HDRInfoDialog::showEvent(event);
}

// QDialog's accept() and reject() both end here, so the saved help text is restored in one place
// for either way of closing.
void HDROptionsWindow::done(int result) {
    if (IWidgetHost* host = WidgetHost::host())
        host->setInfoText(m_sSavedInfoText);
    HDRInfoDialog::done(result);
}
