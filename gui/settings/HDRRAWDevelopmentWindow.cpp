/*
 * Builds the dialog in which the user sets raw development options and hands them to the rest of
 * the program through IRawDevelopmentOptions. The constructor creates the controls, connects them,
 * applies the defaults and only then publishes the window. Changes to the mirrored controls end in
 * refreshMirror(), which copies the widget states into m_mirror under a lock; the accessors read
 * that copy instead of the widgets. Hidden groups still exist and feed the mirror with their
 * values. White balance has three inputs, a preset list, a colour strip and a number box, which
 * meet in setColourTemperature().
 */
#include "gui/settings/HDRRAWDevelopmentWindow.h"

#include "engine/image/mp_statistics.h"
#include "engine/mp_illustrations.h"
#include "engine/mp_settings.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CPixmapRequest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Set at the end of the constructor and cleared by the destructor of the same window, so it is
// null outside that span. A second window replaces the first here.
HDRRAWDevelopmentWindow* s_pInstance = nullptr;

// Size in pixels of the drawn colour bar, not of the label that shows it; the label stretches the
// picture to its own size.
constexpr int kStripColumns = 100;
constexpr int kStripRows = 30;
// Both ends of the colour strip. The range of the number box and the two end labels repeat these
// figures as literals in buildWhiteBalanceGroup(), so a change here has to be made there too.
constexpr float kMinKelvin = 1000.0f;
constexpr float kMaxKelvin = 16500.0f;

// The markup makes Qt show the tip as rich text, which wraps long lines. The text is inserted
// unescaped, so a "<" or "&" in a translation counts as markup.
QString tip(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// The #STYLE_ words are placeholders and not valid style sheet syntax, so this string and the
// transparent one have to pass through WidgetHost::resolveStyleSheet() before a widget gets them.
const char* const kSpinBoxVisible =
    "QSpinBox { color: #STYLE_TEXTCOLOR; } QSpinBox::up-button { width: 0px; height: 0px; } "
    "QSpinBox::down-button { width: 0px; height: 0px; } QToolTip { background: qlineargradient(x1: 0, y1: 0, "
    "x2: 0, y2: 1, stop: 0 #STYLE_BACKGROUND+3, stop: 1 #STYLE_BACKGROUND+2); }";
// Same box with invisible digits, used while the automatic preset is chosen and a number would
// mislead.
const char* const kSpinBoxTransparent =
    "QSpinBox { color: transparent; } QSpinBox::up-button { width: 0px; height: 0px; } "
    "QSpinBox::down-button { width: 0px; height: 0px; } QToolTip { background: qlineargradient(x1: 0, y1: 0, "
    "x2: 0, y2: 1, stop: 0 #STYLE_BACKGROUND+3, stop: 1 #STYLE_BACKGROUND+2); }";
// Contains no placeholders, which is why whiteBalanceSpinboxChanged() can set it directly.
const char* const kSpinBoxBlack = "QSpinBox { color: black; } QSpinBox::up-button { width: 0px; height: 0px; } "
                                  "QSpinBox::down-button { width: 0px; height: 0px; }";

} // namespace

// ---- the chooser's two small widgets -----------------------------------------------------------------------

void HDRWhiteBalanceSpinBox::focusInEvent(QFocusEvent* event) {
    QSpinBox::focusInEvent(event);
    // The window answers by painting the digits black, so that a number hidden by the automatic
    // preset becomes readable as soon as the user enters the box.
    emit gotFocus();
}

void HDRWhiteBalanceLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    // A press already selects a value, so a single click works without any dragging.
    report(event);
}

void HDRWhiteBalanceLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    // Dragging sends a stream of values, and each one redraws the strip and refreshes the mirror.
    report(event);
}

// Maps the horizontal position linearly onto the Kelvin range. With a label 260 pixels wide, x =
// 130 gives 1000 + 15500 * 0.5 = 8750. A drag can leave the label, and x = -26 then gives -550, so
// the receiver has to clamp the value.
void HDRWhiteBalanceLabel::report(QMouseEvent* event) {
    const int w = width();
    // Guards the division below against a label without width.
    if (w <= 0)
        return;
    const int x = int(event->position().x());
    emit valueSelected(kMinKelvin + (kMaxKelvin - kMinKelvin) * float(x) / float(w));
}

// ---- the window ---------------------------------------------------------------------------------------------

HDRRAWDevelopmentWindow* HDRRAWDevelopmentWindow::instance() { return s_pInstance; }

// The name is appended without a separator, so the settings folder has to end with one. Reading in
// the constructor and writing in showAgainClicked() both use this path and must agree on it.
QString HDRRAWDevelopmentWindow::showAgainFile() {
    return CApplicationSettings::settingsFolder() + "rawdevshowagain.ini";
}

// Creates a group box owned by the window. A checkable box starts ticked in Qt, and
// defaultClicked() unticks it later. The fixed width of 300 is also what buildWhiteBalanceGroup()
// uses to size the colour strip.
QGroupBox* HDRRAWDevelopmentWindow::makeGroup(const QString& title, const QString& tooltip, bool checkable) {
    auto* group = new QGroupBox(title, this);
    group->setToolTip(tip(tooltip));
    group->setCheckable(checkable);
    group->setFixedWidth(300);
    // Ticking a group changes what the mirror reports as active. Toggles that arrive while the
    // window is still being built are dropped by the early return in refreshMirror().
    if (checkable)
        connect(group, &QGroupBox::toggled, this, &HDRRAWDevelopmentWindow::refreshMirror);
    return group;
}

HDRRAWDevelopmentWindow::HDRRAWDevelopmentWindow(QWidget* parent) : HDRInfoDialog(parent) {
    // The same value the automatic preset carries, set before any slot can copy the temperature
    // into the mirror.
    m_fTemperature = -1.0f;
    setWindowIcon(QIcon::fromTheme("rawdevelopment"));
    setWindowTitle(tr("RAW-Entwicklung orvane"));

    auto* outer = new QVBoxLayout;
    mainLayout()->addLayout(outer);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The order of the build calls sets the layout. All of them have to run before
    // defaultClicked(), which dereferences the controls without checking them.
    buildImageTypeGroup();
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_pImageTypeGroup, 0, Qt::AlignLeft);
    outer->addLayout(typeRow);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setAlignment(Qt::AlignTop);
    right->setAlignment(Qt::AlignTop);
    buildLeftColumn(left);
    buildRightColumn(right);
    columns->addLayout(left);
    columns->addLayout(right);
    outer->addLayout(columns);

    // The bottom row; "Fenster immer anzeigen" starts from the file.
    auto* bottom = new QHBoxLayout;
    m_pDefaultButton = new QPushButton(this);
    m_pDefaultButton->setIcon(QIcon::fromTheme("SetDefault"));
    m_pDefaultButton->setFixedSize(34, 34);
    // Push buttons in a dialog are auto-default in Qt, so Enter could trigger this one and reset
    // the settings; switching that off prevents it.
    m_pDefaultButton->setAutoDefault(false);
    m_pDefaultButton->setToolTip(tip(tr("RAW auf Standardwerte zurücksetzen")));
    connect(m_pDefaultButton, &QPushButton::clicked, this, &HDRRAWDevelopmentWindow::defaultClicked);
    m_pShowAgainCheckBox = new QCheckBox(tr("Fenster immer anzeigen"), this);
    m_pShowAgainCheckBox->setToolTip(tip(tr("Tooltip Fenster immer anzeigen")));
    {
        // The stored choice, unticked until the user ticks it; only the user's click writes the file.
        const QSettings file(showAgainFile(), QSettings::IniFormat);
        m_pShowAgainCheckBox->setChecked(file.value("rawdevshowagain", false).toBool());
    }
    connect(m_pShowAgainCheckBox, &QCheckBox::clicked, this, &HDRRAWDevelopmentWindow::showAgainClicked);
    m_pConfirmButton = new QPushButton(this);
    m_pConfirmButton->setIcon(QIcon::fromTheme("Continue"));
    m_pConfirmButton->setFixedSize(34, 34);
    m_pConfirmButton->setToolTip(tip(tr("RAW Bestätigen")));
    connect(m_pConfirmButton, &QPushButton::clicked, this, &HDRRAWDevelopmentWindow::confirmClicked);
    bottom->addWidget(m_pDefaultButton);
    bottom->addStretch(1);
    bottom->addWidget(m_pShowAgainCheckBox);
    bottom->addStretch(1);
    bottom->addWidget(m_pConfirmButton);
    outer->addLayout(bottom);

    // The white-balance chooser's signals.
    connect(m_pWhiteBalanceList, &QListWidget::currentRowChanged, this,
            qOverload<int>(&HDRRAWDevelopmentWindow::whiteBalanceSelected));
    // editingFinished comes on Enter and on loss of focus, so half-typed numbers are not applied.
    // Loss of focus commits the value of the box even if the text was not edited.
    connect(m_pTemperatureSpinBox, &QSpinBox::editingFinished, this,
            &HDRRAWDevelopmentWindow::whiteBalanceSpinboxUpdated);
    // whiteBalanceSelected() has one overload for a list row and one for a temperature; qOverload
    // picks the one that matches the signal, as the bare name would be ambiguous.
    connect(m_pTemperatureStrip, &HDRWhiteBalanceLabel::valueSelected, this,
            qOverload<f32>(&HDRRAWDevelopmentWindow::whiteBalanceSelected));
    connect(m_pTemperatureSpinBox, &HDRWhiteBalanceSpinBox::gotFocus, this,
            &HDRRAWDevelopmentWindow::whiteBalanceSpinboxChanged);
    // This only restyles the box and does not apply the value, so the setValue() calls made by the
    // white balance slots cannot start a loop. They do turn the digits black, which
    // whiteBalanceSelected(int) has to allow for.
    connect(m_pTemperatureSpinBox, &QSpinBox::valueChanged, this,
            &HDRRAWDevelopmentWindow::whiteBalanceSpinboxChanged);

    // Gives the controls their first state by the same path as the reset button. It runs after
    // both buttons tested by refreshMirror() exist, so the mirror is filled here for the first
    // time.
    defaultClicked();
    adjustSize();
    // Published only now, when the controls and the mirror hold valid defaults, so a reader that
    // finds the window never sees a half-built one.
    s_pInstance = this;
    IRawDevelopmentOptions::install(this);
    m_pConfirmButton->setFocus();
    createInfoPanel();
    refreshMirror();
}

HDRRAWDevelopmentWindow::~HDRRAWDevelopmentWindow() {
    // Closing a shown dialog moves the focus (the temperature box reports it): no control may reach the
    // slots of a window that is going away.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // A newer window may have installed itself in the meantime; its registration must survive the
    // end of this one.
    if (IRawDevelopmentOptions::current() == this)
        IRawDevelopmentOptions::install(nullptr);
    // The same rule for the static pointer: only the window it still points to may clear it.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

void HDRRAWDevelopmentWindow::buildImageTypeGroup() {
    m_pImageTypeGroup = makeGroup(tr("ImageType"), tr("Tooltip Groupbox ImageType"), false);
    // Lifts the fixed width set by makeGroup(): nine buttons of 44 pixels with eight gaps of 3
    // need 420 pixels, more than the 300 allowed there.
    m_pImageTypeGroup->setMinimumWidth(0);
    m_pImageTypeGroup->setMaximumWidth(QWIDGETSIZE_MAX);
    auto* row = new QHBoxLayout(m_pImageTypeGroup);
    row->setSpacing(3);
    const char* icons[9] = {"ImageType_01_Landschaft", "ImageType_02_Architektur", "ImageType_03_Nachtaufnahme",
                            "ImageType_04_Portrait",   "ImageType_05_Gewoelbe",    "ImageType_06_Innenraum",
                            "ImageType_07_Botanik",    "ImageType_08_Gewaesser",   "ImageType_09_Makroaufnahme"};
    const QString tips[9] = {tr("Tooltip ImageType Landschaft"),  tr("Tooltip ImageType Architektur"),
                             tr("Tooltip ImageType Nachtaufnahme"), tr("Tooltip ImageType Portrait"),
                             tr("Tooltip ImageType alteGewölbe"),   tr("Tooltip ImageType Innenaufnahmen"),
                             tr("Tooltip ImageType Botanik"),       tr("Tooltip ImageType Gewaesser"),
                             tr("Tooltip ImageType Makroaufnahme")};
    // The position in these arrays is the meaning of the button: refreshMirror() reports index i
    // as image type i + 1, so reordering the icons changes the numbers that readers get.
    for (int i = 0; i < 9; ++i) {
        auto* b = new QPushButton(m_pImageTypeGroup);
        b->setCheckable(true);
        b->setFixedSize(44, 34);
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icons[i])));
        b->setToolTip(tip(tips[i]));
        b->setAutoDefault(false);
        // clicked is sent for user clicks but not for setChecked(), so imageTypeClicked() can
        // untick the other buttons without calling itself. As toggled is not connected, code that
        // sets these buttons has to refresh the mirror itself.
        connect(b, &QPushButton::clicked, this, &HDRRAWDevelopmentWindow::imageTypeClicked);
        row->addWidget(b);
        m_pImageTypeButton[i] = b;
    }
    // These three are hidden but still created, because the loops over m_pImageTypeButton
    // dereference all nine entries. They stand for image types 3, 7 and 8.
    for (int i : {2, 6, 7})
        m_pImageTypeButton[i]->setVisible(false);
    m_pImageTypeGroup->setVisible(false);
}

// Fills the left column with scaling, colour space and white balance. A group hidden here keeps
// its controls, and their values still reach the mirror.
void HDRRAWDevelopmentWindow::buildLeftColumn(QVBoxLayout* column) {
    // Scaling (hidden).
    m_pScalingGroup = makeGroup(tr("Skalierung"), tr("RAW Skalierung Groupbox"), false);
    auto* scalingRow = new QHBoxLayout(m_pScalingGroup);
    m_pScalingSpinBox = new QDoubleSpinBox(m_pScalingGroup);
    m_pScalingSpinBox->setDecimals(0);
    m_pScalingSpinBox->setRange(10, 400);
    m_pScalingSpinBox->setSingleStep(10);
    m_pScalingSpinBox->setAccelerated(true);
    m_pScalingSpinBox->setSuffix(" %");
    m_pScalingSpinBox->setFixedSize(80, 24);
    m_pScalingSpinBox->setContextMenuPolicy(Qt::NoContextMenu);
    m_pScalingSpinBox->setToolTip(tip(tr("RAW Skalierung Spinbox")));
    connect(m_pScalingSpinBox, &QDoubleSpinBox::valueChanged, this, &HDRRAWDevelopmentWindow::refreshMirror);
    m_pScalingMethodComboBox = new QComboBox(m_pScalingGroup);
    m_pScalingMethodComboBox->setFixedSize(175, 24);
    m_pScalingMethodComboBox->setMaxVisibleItems(6);
    // The index is what scalingMethod() reports, so new entries belong at the end.
    // defaultClicked() chooses index 4, "O-Spline".
    m_pScalingMethodComboBox->addItems({tr("1st order BSpline"), tr("bilinear"), tr("cubic bspline"), tr("cubic"),
                                        tr("O-Spline"), tr("sinc filter")});
    m_pScalingMethodComboBox->setToolTip(tip(tr("RAW Skalierung Methode")));
    connect(m_pScalingMethodComboBox, &QComboBox::currentIndexChanged, this, &HDRRAWDevelopmentWindow::refreshMirror);
    scalingRow->addWidget(m_pScalingSpinBox);
    scalingRow->addWidget(m_pScalingMethodComboBox);
    column->addWidget(m_pScalingGroup);
    // An explicit hide stays in force when the window is shown; without it the group would appear
    // together with its parent.
    m_pScalingGroup->setVisible(false);

    // Colour space.
    m_pColourSpaceGroup = makeGroup(tr("Farbraum"), tr("RAW Farbraum Groupbox"), true);
    auto* colourLayout = new QVBoxLayout(m_pColourSpaceGroup);
    m_pColourSpaceComboBox = new QComboBox(m_pColourSpaceGroup);
    m_pColourSpaceComboBox->setFixedWidth(280);
    m_pColourSpaceComboBox->setMaxVisibleItems(16);
    // colourSpace() reports the position in this list, so its order is part of the contract with
    // the readers. The default, index 1, is Adobe RGB.
    m_pColourSpaceComboBox->addItems(
        {tr("Colorspace sRGB"), tr("Colorspace Adobe RGB"), tr("Colorspace ProPhoto RGB"), tr("Colorspace Apple RGB"),
         tr("Colorspace Best RGB"), tr("Colorspace Wide Gamut RGB"), tr("Colorspace Colormatch RGB"),
         tr("Colorspace NTSC RGB"), tr("Colorspace PAL/SECAM RGB"), tr("Colorspace Beta RGB"),
         tr("Colorspace Bruce RGB"), tr("Colorspace CIE RGB"), tr("Colorspace Don RGB 4"), tr("Colorspace ECI RGB"),
         tr("Colorspace Ekta Space PS5"), tr("Colorspace SMPTE-C RGB")});
    m_pColourSpaceComboBox->setToolTip(tip(tr("RAW Farbraum")));
    connect(m_pColourSpaceComboBox, &QComboBox::currentIndexChanged, this, &HDRRAWDevelopmentWindow::refreshMirror);
    colourLayout->addWidget(m_pColourSpaceComboBox);
    column->addWidget(m_pColourSpaceGroup);

    buildWhiteBalanceGroup();
    column->addWidget(m_pWhiteBalanceGroup);
}

// Builds the preset list above a small grid that holds the end labels, the number box and the
// colour strip. The signals are connected later in the constructor, so filling the list here
// starts no slot.
void HDRRAWDevelopmentWindow::buildWhiteBalanceGroup() {
    m_pWhiteBalanceGroup = makeGroup(tr("Weißabgleich"), tr("RAW WhiteBalance Groupbox"), true);
    auto* layout = new QVBoxLayout(m_pWhiteBalanceGroup);

    m_pWhiteBalanceList = new QListWidget(m_pWhiteBalanceGroup);
    m_pWhiteBalanceList->setFixedHeight(250);
    m_pWhiteBalanceList->setToolTip(tip(tr("RAW WhiteBalance Listbox")));
    struct Preset {
        QString text;
        int kelvin;
    };
    // Row 0 is the automatic choice with -1 in place of a temperature. The last row is never
    // offered to the user; it becomes the current row when a temperature comes from the strip or
    // the number box, so no preset looks selected. The slots find it as count() - 1, so new
    // presets go before it, and the literal 15 and 14 below must follow.
    const Preset presets[15] = {{tr("automatisch"), -1},
                                {tr("Kerzenschein"), 1500},
                                {tr("Glühbirne 60 Watt"), 2680},
                                {tr("Glühbirne 100 Watt"), 2800},
                                {tr("Glühbirne 200 Watt"), 3000},
                                {tr("Halogenlampe"), 3200},
                                {tr("Leuchtstofflampe"), 4000},
                                {tr("Morgen-/Abendsonne"), 5000},
                                {tr("Vor-/Nachmittagssonne"), 5500},
                                {tr("Mittagssonne"), 5700},
                                {tr("bedeckter Himmel"), 7000},
                                {tr("Nebel"), 8000},
                                {tr("Blauer Himmel (Schatten)"), 9000},
                                {tr("nördliches Himmelslicht"), 15000},
                                {QStringLiteral("###invisible###"), 0}};
    for (int i = 0; i < 15; ++i) {
        // Passing the list as parent both appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(presets[i].text, m_pWhiteBalanceList);
        // whiteBalanceSelected(int) reads the temperature back from this role, so the visible text
        // can be translated freely.
        item->setData(Qt::UserRole, presets[i].kelvin);
        // The automatic row has no temperature that could be turned into a colour, so it keeps the
        // plain background.
        if (i > 0) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            MP_ColorTemperatureToRGB(float(presets[i].kelvin), &r, &g, &b);
            // Tints the row with the colour of its light. Alpha 64 of 255 is about a quarter,
            // which keeps the text readable on top.
            item->setBackground(QColor(int(255.0f * r), int(255.0f * g), int(255.0f * b), 64));
        }
    }
    m_pWhiteBalanceList->setRowHidden(14, true);
    layout->addWidget(m_pWhiteBalanceList);

    auto* container = new QWidget(m_pWhiteBalanceGroup);
    container->setStyleSheet("background-color: transparent;");
    container->setFixedHeight(75);
    auto* grid = new QGridLayout(container);
    m_pMinTemperatureLabel = new QLabel(QString("%1K").arg(1000), container);
    m_pMinTemperatureLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pTemperatureCaption = new QLabel(tr("Farbtemperatur"), container);
    m_pTemperatureCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pTemperatureCaption->setMinimumWidth(100);
    m_pTemperatureSpinBox = new HDRWhiteBalanceSpinBox(container);
    m_pTemperatureSpinBox->setFixedWidth(40);
    m_pTemperatureSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // setValue() clamps to this range, so the box cannot show the -1 of the automatic preset.
    m_pTemperatureSpinBox->setRange(1000, 16500);
    m_pTemperatureSpinBox->setContextMenuPolicy(Qt::NoContextMenu);
    m_pTemperatureSpinBox->setToolTip(tip(tr("RAW WhiteBalance Temperatur Slider")));
    m_pMaxTemperatureLabel = new QLabel(QString("%1K").arg(16500), container);
    m_pMaxTemperatureLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pTemperatureStrip = new HDRWhiteBalanceLabel(container);
    // Stretches the 100 by 30 pixel picture over the whole label; report() works with the label
    // width and so does not depend on the picture size.
    m_pTemperatureStrip->setScaledContents(true);
    // No layout has run yet, but the fixed width from makeGroup() already applies, so this gives
    // 300 - 40 = 260 pixels.
    m_pTemperatureStrip->setFixedSize(m_pWhiteBalanceGroup->width() - 40, 30);
    m_pTemperatureStrip->setStyleSheet("QLabel { border-style: solid; border-width: 2px; border-color: black; }");
    grid->addWidget(m_pMinTemperatureLabel, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(m_pTemperatureCaption, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_pTemperatureSpinBox, 0, 2, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(m_pMaxTemperatureLabel, 0, 3, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(m_pTemperatureStrip, 1, 0, 1, 4, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(container);
}

// Fills the right column with denoising, exposure, alignment and de-ghosting. All four groups end
// up hidden, yet their controls must exist because refreshMirror() and defaultClicked() use them
// without null checks.
void HDRRAWDevelopmentWindow::buildRightColumn(QVBoxLayout* column) {
    auto mirrorOn = [this](QCheckBox* box) {
        connect(box, &QCheckBox::toggled, this, &HDRRAWDevelopmentWindow::refreshMirror);
    };

    // Denoising (hidden).
    m_pDenoiseGroup = makeGroup(tr("Entrauschen"), tr("RAW DeNoise Groupbox"), true);
    auto* denoise = new QVBoxLayout(m_pDenoiseGroup);
    auto* denoiseButtons = new QHBoxLayout;
    const QString denoiseCaptions[3] = {tr("Qualität normal"), tr("Qualität hoch"), tr("Qualität ultra")};
    const QString denoiseTips[3] = {tr("Tooltip DeNoise Quality normal"), tr("Tooltip DeNoise Quality hoch"),
                                    tr("Tooltip DeNoise Quality ultra")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(denoiseCaptions[i], m_pDenoiseGroup);
        b->setCheckable(true);
        b->setFixedHeight(22);
        b->setAutoDefault(false);
        b->setToolTip(tip(denoiseTips[i]));
        // The two signals share the work: clicked keeps the three buttons exclusive, while toggled
        // updates the mirror even when defaultClicked() changes a button from code.
        connect(b, &QPushButton::clicked, this, &HDRRAWDevelopmentWindow::denoiseQualityClicked);
        connect(b, &QPushButton::toggled, this, &HDRRAWDevelopmentWindow::refreshMirror);
        denoiseButtons->addWidget(b);
        m_pDenoiseQualityButton[i] = b;
    }
    m_pDenoiseSlider = new HDRSlider(m_pDenoiseGroup, tr("Schärfe"), tr("scharf"), tr("weich"), "%", 1, 100, 5, 1,
                                     false, " ", false);
    m_pDenoiseSlider->setDefaultValue(25);
    m_pDenoiseSlider->setToolTip(tip(tr("RAW DeNoise Slider Schärfe")));
    connect(m_pDenoiseSlider, &HDRSlider::valueUpdated, this, &HDRRAWDevelopmentWindow::refreshMirror);
    m_pDenoiseDarkCheckBox = new QCheckBox(tr("dunkle Bilder stärker entrauschen"), m_pDenoiseGroup);
    m_pDenoiseDarkCheckBox->setToolTip(tip(tr("RAW DeNoise dunklere Bilder")));
    m_pHotPixelCheckBox = new QCheckBox(tr("Hotpixel korrigieren"), m_pDenoiseGroup);
    m_pHotPixelCheckBox->setToolTip(tip(tr("RAW DeNoise HotPixel")));
    mirrorOn(m_pDenoiseDarkCheckBox);
    mirrorOn(m_pHotPixelCheckBox);
    denoise->addLayout(denoiseButtons);
    denoise->addWidget(m_pDenoiseSlider);
    denoise->addWidget(m_pDenoiseDarkCheckBox);
    denoise->addWidget(m_pHotPixelCheckBox);
    column->addWidget(m_pDenoiseGroup);
    m_pDenoiseGroup->setVisible(false);

    // Exposure optimisation (hidden).
    m_pOptimizeGroup = makeGroup(tr("Optimierung der Belichtung"), tr("RAW Optimize Groupbox"), true);
    auto* optimize = new QVBoxLayout(m_pOptimizeGroup);
    // The position in this array is what refreshMirror() and defaultClicked() use to address a
    // box, so captions and indices have to move together.
    const QString optimizeCaptions[4] = {tr("Belichtung optimieren"), tr("dunkle Bereiche farblich optimieren"),
                                         tr("Details in Lichtern extrahieren"),
                                         tr("original Sensordaten verwenden (RAW)")};
    const QString optimizeTips[4] = {tr("RAW Optimize Belichtung optimieren"), tr("RAW Optimize Darkgrey"),
                                     tr("RAW Optimize Lights"), tr("RAW Optimize SensorData")};
    for (int i = 0; i < 4; ++i) {
        m_pOptimizeCheckBox[i] = new QCheckBox(optimizeCaptions[i], m_pOptimizeGroup);
        m_pOptimizeCheckBox[i]->setToolTip(tip(optimizeTips[i]));
        mirrorOn(m_pOptimizeCheckBox[i]);
        optimize->addWidget(m_pOptimizeCheckBox[i]);
    }
    column->addWidget(m_pOptimizeGroup);
    m_pOptimizeGroup->setVisible(false);

    // Alignment (hidden); the quality rows sit in layouts that are never attached, the interpolation combo
    // in none.
    m_pAlignGroup = makeGroup(tr("Ausrichtung"), tr("RAW Alignment Groupbox"), true);
    auto* align = new QVBoxLayout(m_pAlignGroup);
    auto* alignRow1 = new QHBoxLayout;
    auto* alignRow2 = new QHBoxLayout;
    const QString alignCaptions[4] = {tr("Qualität schnell"), tr("Qualität normal"), tr("Qualität hoch"),
                                      tr("Qualität ultra")};
    const QString alignTips[4] = {tr("Tooltip Align Quality low"), tr("Tooltip Align Quality normal"),
                                  tr("Tooltip Align Quality high"), tr("Tooltip Align Quality Ultra")};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(alignCaptions[i], m_pAlignGroup);
        b->setCheckable(true);
        b->setFixedHeight(22);
        b->setAutoDefault(false);
        b->setToolTip(tip(alignTips[i]));
        b->setVisible(false);
        connect(b, &QPushButton::clicked, this, &HDRRAWDevelopmentWindow::alignQualityClicked);
        connect(b, &QPushButton::toggled, this, &HDRRAWDevelopmentWindow::refreshMirror);
        (i < 2 ? alignRow1 : alignRow2)->addWidget(b);
        m_pAlignQualityButton[i] = b;
    }
    // Never attached: the rows and their buttons stay hidden.
    delete alignRow1;
    // Deleting a layout does not delete the widgets added to it. The buttons belong to
    // m_pAlignGroup and stay valid for the loops over m_pAlignQualityButton.
    delete alignRow2;
    m_pAutoCropCheckBox = new QCheckBox(tr("automatischer Beschnitt ausgerichteter Bilder"), m_pAlignGroup);
    m_pAutoCropCheckBox->setToolTip(tip(tr("RAW automatischer Beschnitt")));
    mirrorOn(m_pAutoCropCheckBox);
    m_pInterpolationComboBox = new QComboBox(m_pAlignGroup);
    m_pInterpolationComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pInterpolationComboBox->addItems({tr("Interpolation keine"), tr("Interpolation linear"),
                                        tr("Interpolation quadratisch"), tr("Interpolation kubisch"),
                                        tr("Interpolation S-Kurve"), tr("Interpolation S-Kurve quadratisch"),
                                        tr("Interpolation S-Kurve kubisch")});
    m_pInterpolationComboBox->setToolTip(tip(tr("RAW tooltip Ausrichtungsartefakte reduzieren")));
    m_pInterpolationComboBox->setVisible(false);
    connect(m_pInterpolationComboBox, &QComboBox::currentIndexChanged, this, &HDRRAWDevelopmentWindow::refreshMirror);
    // The order fixes the index in Mirror::corrections: 0 shift, 1 rotation, 2 zoom, 3 motion, 4
    // micro details. The accessors rely on it.
    const QString correctionCaptions[5] = {tr("Verschiebung korrigieren"), tr("Kamerarotation korrigieren"),
                                           tr("Kamerazoom korrigieren"), tr("Bewegung/ Scherung/ Drehung korrigieren"),
                                           tr("Mikrodetails korrigieren")};
    const QString correctionTips[5] = {tr("RAW Align Verschiebung"), tr("RAW Align Rotate"), tr("RAW Align Rotate"),
                                       tr("RAW Align Ghosting/Details"), tr("RAW Align Mikrodetails")};
    align->addWidget(m_pAutoCropCheckBox);
    auto spacer = [this]() {
        auto* w = new QWidget(m_pAlignGroup);
        w->setFixedSize(5, 5);
        w->setStyleSheet("background-color: transparent;");
        return w;
    };
    align->addWidget(spacer());
    for (int i = 0; i < 5; ++i) {
        m_pCorrectionCheckBox[i] = new QCheckBox(correctionCaptions[i], m_pAlignGroup);
        m_pCorrectionCheckBox[i]->setToolTip(tip(correctionTips[i]));
        // This slot reads all five boxes and then uses m_pGeneticCheckBox, which is created
        // further down, so no box may be ticked from code before this function has finished.
        connect(m_pCorrectionCheckBox[i], &QCheckBox::toggled, this,
                &HDRRAWDevelopmentWindow::alignmentAlgorithmSelected);
        mirrorOn(m_pCorrectionCheckBox[i]);
        align->addWidget(m_pCorrectionCheckBox[i]);
    }
    m_pAccuracySlider = new HDRSlider(m_pAlignGroup, tr("Genauigkeit"), tr("gering"), tr("hoch"), "%", 1, 100, 5, 1,
                                      false, " ", false);
    m_pAccuracySlider->setRelativeDefault(0.5f);
    m_pAccuracySlider->setToolTip(tip(tr("RAW Align Genauigkeit Slider")));
    m_pSearchRadiusSlider = new HDRSlider(m_pAlignGroup, tr("Suchradius"), tr("gering"), tr("hoch"), "px", 0, 100, 5,
                                          1, false, " ", false);
    m_pSearchRadiusSlider->setRelativeDefault(0.5f);
    m_pSearchRadiusSlider->setToolTip(tip(tr("RAW Align Suchradius Slider")));
    for (HDRSlider* s : {m_pAccuracySlider, m_pSearchRadiusSlider}) {
        connect(s, &HDRSlider::valueUpdated, this, &HDRRAWDevelopmentWindow::refreshMirror);
        align->addWidget(s);
    }
    align->addWidget(spacer());
    m_pGeneticCheckBox = new QCheckBox(tr("genetischen Algorithmus verwenden"), m_pAlignGroup);
    m_pGeneticCheckBox->setToolTip(tip(tr("RAW genetischer Algorithmus")));
    mirrorOn(m_pGeneticCheckBox);
    align->addWidget(m_pGeneticCheckBox);
    column->addWidget(m_pAlignGroup);
    m_pAlignGroup->setVisible(false);

    // De-ghosting (hidden).
    m_pDeghostGroup = makeGroup(tr("Geisterbildkorrektur"), tr("RAW DeGhost Groupbox"), true);
    auto* deghost = new QVBoxLayout(m_pDeghostGroup);
    m_pLocalMTBCheckBox = new QCheckBox(tr("use local MTB"), m_pDeghostGroup);
    m_pLocalMTBCheckBox->setToolTip(tip(tr("tooltip use local MTB")));
    mirrorOn(m_pLocalMTBCheckBox);
    m_pDeghostSlider = new HDRSlider(m_pDeghostGroup, tr("Schärfe"), tr("schwach"), tr("stark"), "%", 1, 100, 5, 1,
                                     false, " ", false);
    m_pDeghostSlider->setRelativeDefault(0.5f);
    m_pDeghostSlider->setToolTip(tip(tr("RAW DeGhost Slider Schärfe")));
    connect(m_pDeghostSlider, &HDRSlider::valueUpdated, this, &HDRRAWDevelopmentWindow::refreshMirror);
    // Not connected to the mirror: showEvent() loads this box and confirmClicked() writes it back,
    // so closing the window without confirming leaves the panorama setting as it was.
    m_pPanoramaCheckBox = new QCheckBox(tr("panorama checkbox"), m_pDeghostGroup);
    m_pPanoramaCheckBox->setToolTip(tip(tr("tooltip panorama checkbox")));
    deghost->addWidget(m_pLocalMTBCheckBox);
    deghost->addWidget(m_pDeghostSlider);
    deghost->addWidget(m_pPanoramaCheckBox);
    column->addWidget(m_pDeghostGroup);
    m_pDeghostGroup->setVisible(false);
}

// ---- accessors ----------------------------------------------------------------------------------------------

HDRRAWDevelopmentWindow::Mirror HDRRAWDevelopmentWindow::mirror() const {
    // The result is copied before the lock is released, so the caller gets one complete state and
    // never a mix of an old and a new one.
    QMutexLocker lock(&m_mirrorLock);
    return m_mirror;
}

// Rebuilds the whole mirror from the widgets instead of patching one field, so any control can use
// it as its slot. It reads widgets and therefore has to run on the GUI thread.
void HDRRAWDevelopmentWindow::refreshMirror() {
    // Called while the controls are still being built: wait for the last of them.
    if (!m_pShowAgainCheckBox || !m_pConfirmButton)
        return;
    // Collected in a local copy first, so the lock is held only for the final assignment and
    // readers hardly wait.
    Mirror m;
    // 0 means that no image type is chosen; otherwise the number is the index plus one, so the
    // portrait button at index 3 gives 4.
    m.imageType = 0;
    for (int i = 0; i < 9; ++i)
        if (m_pImageTypeButton[i]->isChecked()) {
            m.imageType = i + 1;
            break;
        }
    m.scalingPercent = m_pScalingSpinBox->value();
    m.scalingMethod = m_pScalingMethodComboBox->currentIndex();
    m.colourSpaceActive = m_pColourSpaceGroup->isChecked();
    m.colourSpace = m_pColourSpaceComboBox->currentIndex();
    m.whiteBalanceActive = m_pWhiteBalanceGroup->isChecked();
    // Taken from the member and not from the number box, which holds whole numbers clamped to its
    // range and so cannot represent the automatic value.
    m.colourTemperature = m_fTemperature;
    m.denoiseActive = m_pDenoiseGroup->isChecked();
    // Used when no button is ticked, as happens for a moment while denoiseQualityClicked()
    // switches buttons. The default set by defaultClicked() is 0, not this value.
    m.denoiseQuality = 1;
    for (int i = 0; i < 3; ++i)
        if (m_pDenoiseQualityButton[i]->isChecked())
            m.denoiseQuality = i;
    // The sliders are mirrored by their relative value, not by the number shown with its unit.
    m.denoiseSharpness = m_pDenoiseSlider->relativeValue();
    m.denoiseDarkImages = m_pDenoiseDarkCheckBox->isChecked();
    m.correctHotPixels = m_pHotPixelCheckBox->isChecked();
    m.exposureOptimisationActive = m_pOptimizeGroup->isChecked();
    m.optimiseExposure = m_pOptimizeCheckBox[0]->isChecked();
    m.optimiseDarkColours = m_pOptimizeCheckBox[1]->isChecked();
    m.alignmentActive = m_pAlignGroup->isChecked();
    for (int i = 0; i < 5; ++i)
        m.corrections[i] = m_pCorrectionCheckBox[i]->isChecked();
    // Fallback for the moment without a ticked button; here it equals the choice made by
    // defaultClicked().
    m.alignQuality = 1;
    for (int i = 0; i < 4; ++i)
        if (m_pAlignQualityButton[i]->isChecked())
            m.alignQuality = i;
    m.searchRadius = m_pSearchRadiusSlider->relativeValue();
    m.alignAccuracy = m_pAccuracySlider->relativeValue();
    m.useGeneticAlgorithm = m_pGeneticCheckBox->isChecked();
    m.autoCrop = m_pAutoCropCheckBox->isChecked();
    m.alignInterpolation = m_pInterpolationComboBox->currentIndex();
    m.deghostActive = m_pDeghostGroup->isChecked();
    m.useLocalMTB = m_pLocalMTBCheckBox->isChecked();
    m.deghostStrength = m_pDeghostSlider->relativeValue();
    m.alwaysShow = m_pShowAgainCheckBox->isChecked();
    // From here to the end of the function readers are held back; everything above ran without the
    // lock.
    QMutexLocker lock(&m_mirrorLock);
    m_mirror = m;
}

// Each accessor copies the whole mirror under the lock and returns one field. Two calls in a row
// can therefore see two different states if the user changes a control in between.
int HDRRAWDevelopmentWindow::imageType() const { return mirror().imageType; }
double HDRRAWDevelopmentWindow::scalingPercent() const { return mirror().scalingPercent; }
int HDRRAWDevelopmentWindow::scalingMethod() const { return mirror().scalingMethod; }
bool HDRRAWDevelopmentWindow::colourSpaceActive() const { return mirror().colourSpaceActive; }
int HDRRAWDevelopmentWindow::colourSpace() const { return mirror().colourSpace; }
bool HDRRAWDevelopmentWindow::whiteBalanceActive() const { return mirror().whiteBalanceActive; }
// Reported even while the white balance group is unticked, so it has meaning only together with
// whiteBalanceActive(). The same holds for the values of the other checkable groups.
float HDRRAWDevelopmentWindow::colourTemperature() const { return mirror().colourTemperature; }
bool HDRRAWDevelopmentWindow::denoiseActive() const { return mirror().denoiseActive; }
int HDRRAWDevelopmentWindow::denoiseQuality() const { return mirror().denoiseQuality; }
float HDRRAWDevelopmentWindow::denoiseSharpness() const { return mirror().denoiseSharpness; }
bool HDRRAWDevelopmentWindow::denoiseDarkImages() const { return mirror().denoiseDarkImages; }
bool HDRRAWDevelopmentWindow::correctHotPixels() const { return mirror().correctHotPixels; }
bool HDRRAWDevelopmentWindow::exposureOptimisationActive() const { return mirror().exposureOptimisationActive; }
bool HDRRAWDevelopmentWindow::optimiseExposure() const { return mirror().optimiseExposure; }
bool HDRRAWDevelopmentWindow::optimiseDarkColours() const { return mirror().optimiseDarkColours; }
bool HDRRAWDevelopmentWindow::alignmentActive() const { return mirror().alignmentActive; }
bool HDRRAWDevelopmentWindow::correctShift() const { return mirror().corrections[0]; }
bool HDRRAWDevelopmentWindow::correctRotation() const { return mirror().corrections[1]; }
bool HDRRAWDevelopmentWindow::correctZoom() const { return mirror().corrections[2]; }
bool HDRRAWDevelopmentWindow::correctMotion() const { return mirror().corrections[3]; }
bool HDRRAWDevelopmentWindow::correctMicroDetails() const { return mirror().corrections[4]; }
int HDRRAWDevelopmentWindow::alignQuality() const { return mirror().alignQuality; }
float HDRRAWDevelopmentWindow::searchRadius() const { return mirror().searchRadius; }
float HDRRAWDevelopmentWindow::alignAccuracy() const { return mirror().alignAccuracy; }
bool HDRRAWDevelopmentWindow::useGeneticAlgorithm() const { return mirror().useGeneticAlgorithm; }
bool HDRRAWDevelopmentWindow::autoCrop() const { return mirror().autoCrop; }
int HDRRAWDevelopmentWindow::alignInterpolation() const { return mirror().alignInterpolation; }
bool HDRRAWDevelopmentWindow::deghostActive() const { return mirror().deghostActive; }
bool HDRRAWDevelopmentWindow::useLocalMTB() const { return mirror().useLocalMTB; }
float HDRRAWDevelopmentWindow::deghostStrength() const { return mirror().deghostStrength; }
bool HDRRAWDevelopmentWindow::alwaysShow() const { return mirror().alwaysShow; }

// ---- group states -------------------------------------------------------------------------------------------

void HDRRAWDevelopmentWindow::saveGroupStates() {
    // There is one saved state, so a second call overwrites the first and calls cannot be nested.
    m_bColourSpaceSaved = m_pColourSpaceGroup->isChecked();
    m_bWhiteBalanceSaved = m_pWhiteBalanceGroup->isChecked();
    m_bDenoiseSaved = m_pDenoiseGroup->isChecked();
    m_bOptimizeSaved = m_pOptimizeGroup->isChecked();
    m_bAlignSaved = m_pAlignGroup->isChecked();
    m_bDeghostSaved = m_pDeghostGroup->isChecked();
}

// Puts back the ticks stored by saveGroupStates(), which has to have run before. Only the group
// ticks return; the controls inside the groups are not touched.
void HDRRAWDevelopmentWindow::restoreGroupStates() {
    m_pColourSpaceGroup->setChecked(m_bColourSpaceSaved);
    m_pWhiteBalanceGroup->setChecked(m_bWhiteBalanceSaved);
    m_pDenoiseGroup->setChecked(m_bDenoiseSaved);
    m_pOptimizeGroup->setChecked(m_bOptimizeSaved);
    m_pAlignGroup->setChecked(m_bAlignSaved);
    m_pDeghostGroup->setChecked(m_bDeghostSaved);
    refreshMirror();
}

// Switches off all six optional steps but keeps the values inside the groups, so
// restoreGroupStates() brings back the former settings in full.
void HDRRAWDevelopmentWindow::clearGroupStates() {
    for (QGroupBox* g : {m_pColourSpaceGroup, m_pWhiteBalanceGroup, m_pDenoiseGroup, m_pOptimizeGroup, m_pAlignGroup,
                         m_pDeghostGroup})
        g->setChecked(false);
    refreshMirror();
}

// ---- slots --------------------------------------------------------------------------------------------------

void HDRRAWDevelopmentWindow::defaultClicked() {
    // Runs both from the constructor and from the reset button. The "Fenster immer anzeigen" box
    // and the panorama box are left alone, as their values are stored outside this set of options.
    m_pScalingSpinBox->setValue(100);
    m_pScalingMethodComboBox->setCurrentIndex(4);
    for (QPushButton* b : m_pImageTypeButton)
        b->setChecked(false);
    m_pColourSpaceGroup->setChecked(false);
    m_pColourSpaceComboBox->setCurrentIndex(1);
    m_pWhiteBalanceGroup->setChecked(false);
    {
        // The list stays silent while row 0 is selected, and the slot is then called by hand. That
        // way it runs exactly once, also when row 0 was already current and the list would have
        // sent no signal.
        const bool blocked = m_pWhiteBalanceList->blockSignals(true);
        m_pWhiteBalanceList->setCurrentRow(0);
        m_pWhiteBalanceList->blockSignals(blocked);
    }
    whiteBalanceSelected(0);
    m_pDenoiseQualityButton[0]->setChecked(true);
    m_pDenoiseQualityButton[1]->setChecked(false);
    m_pDenoiseQualityButton[2]->setChecked(false);
    m_pDenoiseGroup->setChecked(false);
    m_pDenoiseSlider->resetToDefault();
    m_pDenoiseDarkCheckBox->setChecked(true);
    m_pHotPixelCheckBox->setChecked(false);
    m_pOptimizeGroup->setChecked(false);
    m_pOptimizeCheckBox[0]->setChecked(true);
    m_pOptimizeCheckBox[1]->setChecked(false);
    m_pOptimizeCheckBox[2]->setChecked(false);
    m_pOptimizeCheckBox[3]->setChecked(true);
    m_pAlignGroup->setChecked(false);
    for (int i = 0; i < 4; ++i)
        m_pAlignQualityButton[i]->setChecked(i == 1);
    for (QCheckBox* box : m_pCorrectionCheckBox)
        box->setChecked(false);
    m_pAccuracySlider->resetToDefault();
    m_pSearchRadiusSlider->resetToDefault();
    m_pGeneticCheckBox->setChecked(false);
    m_pAutoCropCheckBox->setChecked(false);
    m_pInterpolationComboBox->setCurrentIndex(0);
    m_pDeghostGroup->setChecked(false);
    m_pLocalMTBCheckBox->setChecked(true);
    m_pDeghostSlider->resetToDefault();
    // The image type buttons do not report toggled, so without this call their reset might not
    // reach the mirror.
    refreshMirror();
}

// Unticks the other buttons but leaves the clicked one as the click made it. Clicking the active
// button again therefore leaves none ticked, and the image type becomes 0.
void HDRRAWDevelopmentWindow::imageTypeClicked() {
    for (QPushButton* b : m_pImageTypeButton)
        if (b != sender())
            b->setChecked(false);
    refreshMirror();
}

void HDRRAWDevelopmentWindow::denoiseQualityClicked() {
    for (QPushButton* b : m_pDenoiseQualityButton)
        b->setChecked(false);
    // A click on the ticked button has just unticked it; ticking the sender again means one
    // quality always stays chosen after a click, unlike with the image types.
    if (auto* b = qobject_cast<QPushButton*>(sender()))
        b->setChecked(true);
    refreshMirror();
}

// Works like denoiseQualityClicked(): clear all four, then tick the sender, so a second click on
// the same button does not leave the choice empty.
void HDRRAWDevelopmentWindow::alignQualityClicked() {
    for (QPushButton* b : m_pAlignQualityButton)
        b->setChecked(false);
    if (auto* b = qobject_cast<QPushButton*>(sender()))
        b->setChecked(true);
    refreshMirror();
}

void HDRRAWDevelopmentWindow::alignmentAlgorithmSelected() {
    bool any = false;
    for (QCheckBox* box : m_pCorrectionCheckBox)
        any = any || box->isChecked();
    // The genetic option is open to the user only while at least one correction is ticked.
    // Disabling the box does not clear its tick, and the mirror copies the tick.
    m_pGeneticCheckBox->setEnabled(any);
}

void HDRRAWDevelopmentWindow::showAgainClicked() {
    {
        // The inner block ends the life of the settings object, whose destructor writes the file,
        // before the mirror is refreshed.
        QSettings file(showAgainFile(), QSettings::IniFormat);
        file.setValue("rawdevshowagain", m_pShowAgainCheckBox->isChecked());
    }
    refreshMirror();
}

void HDRRAWDevelopmentWindow::confirmClicked() {
    // Stored before accept(), because that leads to done() and its closed() signal, and listeners
    // should already find the new value.
    MP_UI_SetPanoramaSource(m_pPanoramaCheckBox->isChecked() ? 1 : 0);
    accept();
}

void HDRRAWDevelopmentWindow::showEvent(QShowEvent* event) {
    if (IWidgetHost* host = WidgetHost::host()) {
        // Keeps the text the host shows now, so that done() can put it back when the window
        // closes.
        m_sSavedInfoText = host->infoHtml();
        host->setInfoText(tr("HDRRAWDevelopmentWindow orvane Topic") + tr("HDRRAWDevelopmentWindow orvane"));
    }
    // Loaded at each show, since the value can change elsewhere while the window is closed. Any
    // value other than 1 leaves the box unticked.
    m_pPanoramaCheckBox->setChecked(MP_UI_GetPanoramaSource() == 1);
    HDRInfoDialog::showEvent(event);
}

// Accepting and rejecting a dialog both pass through here, so the host text is restored whichever
// way the user leaves. closed() comes last, after the base class has dealt with the result.
void HDRRAWDevelopmentWindow::done(int result) {
    if (IWidgetHost* host = WidgetHost::host())
        host->setInfoText(m_sSavedInfoText);
    HDRInfoDialog::done(result);
    emit closed();
}

// ---- white balance ------------------------------------------------------------------------------------------

void HDRRAWDevelopmentWindow::setColourTemperature(float kelvin) {
    // Position of the temperature on the bar, 0 at the left end and 1 at the right: 8750 gives
    // 7750 / 15500 = 0.5. The automatic value -1 gives about -0.065, a position left of the bar.
    const float x = (kelvin - kMinKelvin) / (kMaxKelvin - kMinKelvin);
    std::vector<uint32_t> pixels(size_t(kStripColumns) * kStripRows);
    // The drawing call fills the buffer and also returns the temperature to keep; that result, not
    // the argument, goes to the mirror and the number box.
    m_fTemperature =
        MP_UI_DrawTemperatureBar(pixels.data(), kStripColumns, kStripRows, kStripColumns, kMinKelvin, kMaxKelvin, x);
    // QImage wraps the buffer without copying it, so the vector has to outlive the image. The row
    // length is in bytes: 100 pixels * 4 = 400.
    QImage image(reinterpret_cast<const uchar*>(pixels.data()), kStripColumns, kStripRows, kStripColumns * 4,
                 QImage::Format_ARGB32);
    CPixmapRequest request(&image);
    m_pTemperatureStrip->setPixmap(request.pixmap);
    refreshMirror();
}

void HDRRAWDevelopmentWindow::setSpinBoxStyle(bool visible) {
    // Resolved anew on each call, so the box follows the style in force at that moment.
    m_pTemperatureSpinBox->setStyleSheet(
        WidgetHost::resolveStyleSheet(QString::fromLatin1(visible ? kSpinBoxVisible : kSpinBoxTransparent)));
}

void HDRRAWDevelopmentWindow::whiteBalanceSelected(int row) {
    // The list reports -1 when it has no current row. The last row is rejected because the other
    // white balance slots select it after setting their own temperature, and its stored 0 would
    // overwrite that. With 15 rows, 0 to 13 pass.
    if (row < 0 || row >= m_pWhiteBalanceList->count() - 1)
        return;
    setColourTemperature(m_pWhiteBalanceList->item(row)->data(Qt::UserRole).toFloat());
    m_pTemperatureSpinBox->setValue(int(m_fTemperature));
    // Has to follow setValue(): a changed value turns the digits black through
    // whiteBalanceSpinboxChanged(), which would undo the hiding for row 0.
    setSpinBoxStyle(row != 0);
}

void HDRRAWDevelopmentWindow::whiteBalanceSelected(f32 kelvin) {
    // A drag beyond the strip delivers values outside the scale; they stop at its ends, so -550
    // becomes 1000.
    setColourTemperature(std::clamp(kelvin, kMinKelvin, kMaxKelvin));
    // Selecting the hidden last row clears the visible preset. The list signal this sends is
    // ignored by the row overload.
    m_pWhiteBalanceList->setCurrentRow(m_pWhiteBalanceList->count() - 1);
    m_pTemperatureSpinBox->setValue(int(m_fTemperature));
}

void HDRRAWDevelopmentWindow::whiteBalanceSpinboxUpdated() {
    // The box has already limited the number to its range, so no clamp is needed, and as the value
    // came from there it is not written back.
    setColourTemperature(float(m_pTemperatureSpinBox->value()));
    m_pWhiteBalanceList->setCurrentRow(m_pWhiteBalanceList->count() - 1);
}

// Makes the digits visible when the box gets the focus or a new value, so the user can see what is
// being typed even after the automatic preset had hidden the number.
void HDRRAWDevelopmentWindow::whiteBalanceSpinboxChanged() {
    m_pTemperatureSpinBox->setStyleSheet(QString::fromLatin1(kSpinBoxBlack));
}
