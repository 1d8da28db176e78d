// The settings of the post-processing dock that every stack shares: the grey conversion with its colour
// filters, the film types read from the program's settings folder, and the tone-mapping light. The pipeline
// takes them over at the start of every run.
#include "gui/operators/HDRPostProcessingDockWidget.h"

#include "engine/mp_console.h"
#include "engine/mp_program_file.h"
#include "engine/mp_settings.h"
#include "gui/widgets/hdrslider.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

// Null as long as no presets dock is linked, so each use in the dock tests it before calling.
IPresetsDockLink* g_pPresetsDock = nullptr;

namespace {

// The names of the shipped film types, for the translations.
[[maybe_unused]] const char* const kShippedFilmTypeNames[] = {
    QT_TRANSLATE_NOOP("FilmTypes", "kein Filmtyp"),   QT_TRANSLATE_NOOP("FilmTypes", "Orvane Klar"),
    QT_TRANSLATE_NOOP("FilmTypes", "Orvane Sonne"),   QT_TRANSLATE_NOOP("FilmTypes", "Orvane Nebel"),
    QT_TRANSLATE_NOOP("FilmTypes", "Orvane Infrarot"),
};

// The markup makes Qt treat the tip as rich text, which wraps long lines. The text goes in
// unescaped, so tags inside a translation take effect.
QString wrapTip(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// The value attributes of a film type, in the columns of the film table.
const char* const kFilmColumns[IPostProcessingDockSettings::kFilmRowSize] = {
    "gradation", "brightness", "contrast", "denoisesharp", "saturation", "temperature", "grainstrength", "grainsize",
    "pal_red",   "pal_ora",    "pal_yel",  "pal_grn",      "pal_cya",    "pal_blu",     "pal_pur",       "pal_mag",
    "infrared"};

// A film value: anything that is not a finite number reads as 0.
float filmValue(const QDomElement& e, const char* name) {
    // A missing attribute gives an empty text, for which toFloat leaves ok false. Texts such as
    // "nan" and "inf" convert with ok true, so the finite test is needed as well.
    bool ok = false;
    const float v = e.attribute(QLatin1String(name)).toFloat(&ok);
    return ok && std::isfinite(v) ? v : 0.0f;
}

// The colour filters in button order: icon, tooltip key, hue and strength positions.
struct ColourFilter {
    // Name looked up in the icon theme; a theme without it leaves the button blank.
    const char* icon;
    // Marked for translation here and translated with tr() when the button is built.
    const char* tip;
    // Position on the hue slider from 0 to 1. The slider spans 0 to 360 degrees, so 1/12 stands
    // for 30 degrees and 2/3 for 240.
    float hue;
    // Position on the intensity slider from 0 to 1. That slider spans 0 to 300 percent, so 0.333
    // comes to about 100 percent.
    float strength;
};
// White and cyan share the hue 0.5 and differ in strength alone: white with 0.0 brings both
// sliders back to their starting positions. The order must match the button arrays in
// buildGreyGroup and farbfilterButtonClicked, which use the same index.
const ColourFilter kColourFilters[8] = {
    {"Farbfilter_weiss", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter weiss"), 0.5f, 0.0f},
    {"Farbfilter_rot", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter rot"), 0.0f, 0.333f},
    {"Farbfilter_orange", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter orange"), 1.0f / 12.0f,
     0.333f},
    {"Farbfilter_gelb", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter gelb"), 1.0f / 6.0f,
     0.333f},
    {"Farbfilter_grun", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter grun"), 1.0f / 3.0f,
     0.333f},
    {"Farbfilter_cyan", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter cyan"), 0.5f, 0.333f},
    {"Farbfilter_blau", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter blau"), 2.0f / 3.0f,
     0.333f},
    {"Farbfilter_violett", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Tooltip Farbfilter violett"),
     5.0f / 6.0f, 0.333f},
};

} // namespace

// The constructor falls back on this path when it is given an empty one.
QString HDRPostProcessingDockWidget::defaultFilmTypesPath() {
    return MP_ProgramFolderPath() + "/settings/filmtypes_orvane.xml";
}

// ---- construction -------------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::buildGreyGroup(QWidget* inner) {
    // Must run before publishSharedSettings or any slot that ends there, since those read both
    // grey sliders without a null test.
    m_pGreyGroup = new QGroupBox(tr("Grauwandlung"), inner);
    m_pGreyGroup->setMaximumWidth(260);
    auto* layout = new QVBoxLayout(m_pGreyGroup);
    auto* row = new QHBoxLayout;
    // Addresses of the members, so that the loop can store each new button in its named field.
    // Entry i belongs to kColourFilters[i].
    QPushButton** buttons[8] = {&m_pColorFilterWhiteButton,  &m_pColorFilterRedButton,   &m_pColorFilterOrangeButton,
                                &m_pColorFilterYellowButton, &m_pColorFilterGreenButton, &m_pColorFilterCyanButton,
                                &m_pColorFilterBlueButton,   &m_pColorFilterVioletButton};
    for (int i = 0; i < 8; ++i) {
        auto* b = new QPushButton(m_pGreyGroup);
        b->setFixedSize(18, 18);
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(kColourFilters[i].icon), QIcon()));
        b->setToolTip(wrapTip(tr(kColourFilters[i].tip)));
        // The eight buttons share one slot, which tells them apart by sender().
        connect(b, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::farbfilterButtonClicked);
        row->addWidget(b);
        *buttons[i] = b;
    }
    layout->addLayout(row);

    m_pGreyHueSlider = new HDRSlider(m_pGreyGroup, tr("Farbton"), tr("0°"), tr("360°"), QString::fromUtf8("°"), 0,
                                     360, 10, 1, false,
                                     "stop:0.0 #ff0000, stop:0.16 #ffff00, stop:0.33 #00ff00, stop:0.5 #00ffff, "
                                     "stop:0.66 #0000ff, stop:0.83 #ff00ff, stop:1.0 #ff00ff",
                                     false);
    m_pGreyHueSlider->setToolTip(wrapTip(tr("tooltip Greyscale Farbton Slider")));
    // The position is set first so that value() then yields the matching slider value, 180 for the
    // middle of 0 to 360, and that becomes the default.
    m_pGreyHueSlider->setRelativeValue(0.5f);
    m_pGreyHueSlider->setDefaultValue(m_pGreyHueSlider->value());
    m_pGreyHueSlider->setKeyInterval(400.0);
    layout->addWidget(m_pGreyHueSlider);

    m_pGreyIntensitySlider = new HDRSlider(m_pGreyGroup, tr("Intensität"), tr("schwach"), tr("stark"), "%", 0, 300,
                                           10, 1, false, "stop:0 #7f7f7f, stop:1 #ffffff", false);
    m_pGreyIntensitySlider->setToolTip(wrapTip(tr("tooltip Greyscale Intensity Slider")));
    m_pGreyIntensitySlider->setDefaultValue(0);
    m_pGreyIntensitySlider->setValueSilently(0);
    m_pGreyIntensitySlider->setKeyInterval(400.0);
    layout->addWidget(m_pGreyIntensitySlider);

    // Connected after the start values are set. GreyScaleChanged ends in publishSharedSettings,
    // which reads the film box and its sliders, and these are built only after this group.
    connect(m_pGreyHueSlider, &HDRSlider::valueUpdated, this, &HDRPostProcessingDockWidget::GreyScaleChanged);
    connect(m_pGreyIntensitySlider, &HDRSlider::valueUpdated, this, &HDRPostProcessingDockWidget::GreyScaleChanged);
}

// Builds the box empty; readFilmTypes fills it afterwards. The constructor connects the box's
// index signal itself, once the entries are in.
void HDRPostProcessingDockWidget::buildFilmTypeGroup(QWidget* inner) {
    m_pFilmTypeGroup = new QGroupBox(tr("Filmtyp"), inner);
    m_pFilmTypeGroup->setMaximumWidth(260);
    auto* layout = new QVBoxLayout(m_pFilmTypeGroup);
    layout->setContentsMargins(11, 5, 11, 11);

    auto* row = new QHBoxLayout;
    m_pFilmTypeCombo = new QComboBox(m_pFilmTypeGroup);
    m_pFilmTypeCombo->setToolTip(wrapTip(tr("Tooltip Filmtyp")));
    row->addWidget(m_pFilmTypeCombo);
    auto* gap = new QLabel(m_pFilmTypeGroup);
    gap->setFixedWidth(5);
    row->addWidget(gap);
    // Builds one of the two place buttons. They are checkable but not in an exclusive group, so
    // their click slots keep exactly one of them pressed.
    const auto modeButton = [this](const char* icon, const QString& tip, bool checked) {
        auto* b = new QPushButton(m_pFilmTypeGroup);
        b->setFixedSize(20, 20);
        b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon), QIcon()));
        b->setToolTip(wrapTip(tip));
        b->setCheckable(true);
        b->setChecked(checked);
        return b;
    };
    // The buttons start from the mode the engine already holds, 0 for before the stack and 1 for
    // after it, instead of setting one.
    const int mode = MP_UI_GetFilmTypeMode();
    m_pFilmTypePreButton = modeButton("FilmTypPre", tr("Tooltip Filmtyp PreButton"), mode == 0);
    m_pFilmTypePostButton = modeButton("FilmTypPost", tr("Tooltip Filmtyp PostButton"), mode == 1);
    row->addWidget(m_pFilmTypePreButton);
    row->addWidget(m_pFilmTypePostButton);
    layout->addLayout(row);

    m_pFilmTypeIntensitySlider = new HDRSlider(m_pFilmTypeGroup, tr("Intensität"), tr("schwach"), tr("stark"), "%", 0,
                                               100, 10, 1, false, "stop:0 #1f1f1f, stop:1 #dfdfdf", false);
    m_pFilmTypeIntensitySlider->setToolTip(wrapTip(tr("tooltip Filmtype Intensity Slider")));
    m_pFilmTypeIntensitySlider->setDefaultValue(100);
    m_pFilmTypeIntensitySlider->setValueSilently(100);
    m_pFilmTypeIntensitySlider->setKeyInterval(400.0);
    // Both film sliders start hidden because no film type beyond entry 0 is chosen yet;
    // filmTypIndexChanged shows them from index 1 on.
    m_pFilmTypeIntensitySlider->hide();
    layout->addWidget(m_pFilmTypeIntensitySlider);

    m_pFilmTypeGrainingSlider =
        new HDRSlider(m_pFilmTypeGroup, tr("Körnung"), tr("gering"), tr("hoch"), "%", 0, 100, 10, 1, false,
                      "stop:0 #6f6f6f, stop:0.1 #8f8f8f, stop:0.2 #5f5f5f, stop:0.3 #9f9f9f, stop:0.4 #5f5f5f, "
                      "stop:0.5 #afafaf, stop:0.6 #4f4f4f, stop:0.7 #bfbfbf, stop:0.8 #3f3f3f, stop:0.9 #cfcfcf, "
                      "stop:1 #2f2f2f",
                      false);
    m_pFilmTypeGrainingSlider->setToolTip(wrapTip(tr("tooltip Filmtype Graining Slider")));
    // A starting value that holds until a film is chosen; filmTypIndexChanged then replaces the
    // default with the one from the film's table row.
    m_pFilmTypeGrainingSlider->setDefaultValue(20);
    m_pFilmTypeGrainingSlider->setValueSilently(20);
    m_pFilmTypeGrainingSlider->setKeyInterval(400.0);
    m_pFilmTypeGrainingSlider->hide();
    layout->addWidget(m_pFilmTypeGrainingSlider);

    connect(m_pFilmTypePreButton, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::filmTypPreButtonClicked);
    connect(m_pFilmTypePostButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::filmTypPostButtonClicked);
    connect(m_pFilmTypeIntensitySlider, &HDRSlider::valueUpdated, this,
            &HDRPostProcessingDockWidget::filmTypIntensitySliderChanged);
    connect(m_pFilmTypeGrainingSlider, &HDRSlider::valueUpdated, this,
            &HDRPostProcessingDockWidget::filmTypGrainingSliderChanged);
}

// Unlike the film place, the light is not taken from the engine: daylight is pressed and then
// written to it.
void HDRPostProcessingDockWidget::buildLightGroup(QWidget* inner) {
    m_pLightGroup = new QGroupBox(tr("Lichtwirkung"), inner);
    m_pLightGroup->setMaximumWidth(260);
    m_pLightGroup->setToolTip(wrapTip(tr("tooltip Lichtwirkung im Tonemapping")));
    auto* layout = new QHBoxLayout(m_pLightGroup);
    // The three buttons are checkable and share one slot, which finds the pressed one by sender()
    // and releases the others.
    const auto button = [this, layout](const QString& text, const QString& tip, bool checked) {
        auto* b = new QPushButton(text, m_pLightGroup);
        b->setCheckable(true);
        b->setChecked(checked);
        b->setFixedHeight(20);
        b->setToolTip(wrapTip(tip));
        connect(b, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::tonemappingMultipleButtonClicked);
        layout->addWidget(b);
        return b;
    };
    m_pLightDayButton = button(tr("Tageslicht"), tr("tooltip Lichtwirkung Tageslicht"), true);
    m_pLightDuskButton = button(tr("Dämmerung"), tr("tooltip Lichtwirkung Dämmerung"), false);
    m_pLightNightButton = button(tr("Nacht"), tr("tooltip Lichtwirkung Nacht"), false);
    // Needs all three buttons, as it reads each of them. With daylight pressed it sets the
    // engine's mode to 0.
    applyLightButtons();
}

// Each accepted entry adds one box item and one table row together, so the box index is also the
// row number. filmTypIndexChanged, filmType and filmTableRow rely on this; skipping an entry must
// therefore happen before either is added.
void HDRPostProcessingDockWidget::readFilmTypes(const QString& path) {
    // A file that cannot be opened or parsed gives an empty document. The loop then finds nothing,
    // the box stays empty and its index stays -1.
    const QDomDocument doc = readXml(path, "filmtypes.xml");

    QByteArray names;
    // Finds operator elements at any depth below the root, in document order.
    const QDomNodeList entries = doc.documentElement().elementsByTagName("operator");
    for (int i = 0; i < entries.size() && m_iFilmTypeCount < kMaxFilmTypes; ++i) {
        const QDomElement e = entries.at(i).toElement();
        // A missing version converts to 0 and passes; 300 is still taken and 301 is skipped.
        if (e.attribute("visible") != QLatin1String("1") || e.attribute("version").toInt() > 300)
            continue;
        const QString name = e.attribute("name");
        // The combo box shows the name in the interface language; the console keeps the file's name.
        m_pFilmTypeCombo->addItem(QCoreApplication::translate("FilmTypes", name.toUtf8().constData()));
        // The loop condition has already made sure that a row is free. The first accepted entry
        // gets row 0 and leaves the count at 1.
        float* row = m_pfFilmTypes[m_iFilmTypeCount++];
        for (int c = 0; c < kFilmRowSize; ++c)
            row[c] = filmValue(e, kFilmColumns[c]);
        names += name.toUtf8() + ", ";
    }
    // The names go in as an argument and not as the format, so a percent sign in a name is printed
    // as it stands.
    MP_Console("filmtypes: %s\n", names.constData());
}

// ---- the shared settings as the pipeline reads them ---------------------------------------------------------

void HDRPostProcessingDockWidget::publishSharedSettings() const {
    // Copies the widget values into plain fields that the getters return, so that a caller on
    // another thread need not touch a widget. Code that changes the widgets with their signals
    // blocked, as loading a project does, has to call this itself.
    m_fGreyColor = m_pGreyHueSlider->relativeValue();
    m_fGreySaturation = m_pGreyIntensitySlider->relativeValue();
    m_iFilmType = m_pFilmTypeCombo->currentIndex();
    m_fFilmIntensity = m_pFilmTypeIntensitySlider->relativeValue();
    m_fFilmGrain = m_pFilmTypeGrainingSlider->relativeValue();
}

void HDRPostProcessingDockWidget::publishOnInterfaceThread() const {
    // Qt widgets may be read only on the thread that owns them. On that thread a getter refreshes
    // the fields first; on another one it returns what was published last.
    if (QThread::currentThread() == thread())
        publishSharedSettings();
}

float HDRPostProcessingDockWidget::greyColor() const {
    publishOnInterfaceThread();
    return m_fGreyColor;
}

float HDRPostProcessingDockWidget::greySaturation() const {
    publishOnInterfaceThread();
    return m_fGreySaturation;
}

// Is -1 while the film box is empty. filmTableRow refuses that index, so the result can be passed
// on to it.
int HDRPostProcessingDockWidget::filmType() const {
    publishOnInterfaceThread();
    return m_iFilmType;
}

float HDRPostProcessingDockWidget::filmIntensity() const {
    publishOnInterfaceThread();
    return m_fFilmIntensity;
}

float HDRPostProcessingDockWidget::filmGrain() const {
    publishOnInterfaceThread();
    return m_fFilmGrain;
}

int HDRPostProcessingDockWidget::filmTableRows() const { return m_iFilmTypeCount; }

// Returns false and leaves values untouched for a row outside the table or a null target.
bool HDRPostProcessingDockWidget::filmTableRow(int row, float values[kFilmRowSize]) const {
    if (row < 0 || row >= m_iFilmTypeCount || !values)
        return false;
    // The array parameter is really a pointer, so sizeof(values) would give the size of a pointer;
    // the length is therefore spelled out. The caller must supply room for kFilmRowSize floats.
    std::memcpy(values, m_pfFilmTypes[row], sizeof(float) * kFilmRowSize);
    return true;
}

// ---- notification -------------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::sharedSettingChanged() {
    // Published before the signal goes out, so that a pipeline run started by it reads the new
    // values even from another thread.
    publishSharedSettings();
    if (g_pPresetsDock)
        g_pPresetsDock->stopPreviews();
    // The stack is marked before the signal, so the receivers already find it marked. The presets
    // are refreshed last, after the current stack has been announced.
    markCurrentStack(true);
    emit updateCurrentPostProcessing();
    if (g_pPresetsDock)
        g_pPresetsDock->updateAllPresets(true);
}

// ---- film types ---------------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::filmTypIndexChanged() {
    // Switching films discards the user's slider positions: intensity returns to full and grain to
    // the new film's own default.
    const int index = m_pFilmTypeCombo->currentIndex();
    // An empty box has the index -1: no film type, no sliders, no row to read.
    const bool shown = index >= 1;
    m_pFilmTypeIntensitySlider->setVisible(shown);
    m_pFilmTypeGrainingSlider->setVisible(shown);
    m_pFilmTypeIntensitySlider->setRelativeValue(1.0f);
    // Column 6 is "grainstrength". An index without a table row keeps the previous default, to
    // which the slider is then reset.
    if (index >= 0 && index < m_iFilmTypeCount)
        m_pFilmTypeGrainingSlider->setRelativeDefault(m_pfFilmTypes[index][6]);
    m_pFilmTypeGrainingSlider->resetToDefault();
    if (g_pPresetsDock)
        g_pPresetsDock->setFilmType(index);
    // The stack holds its own copy of the index and must get it before sharedSettingChanged
    // announces the change.
    if (m_pCurrentPostProcessing)
        m_pCurrentPostProcessing->setFilmType(index);
    sharedSettingChanged();
}

void HDRPostProcessingDockWidget::filmTypIntensitySliderChanged() { sharedSettingChanged(); }

void HDRPostProcessingDockWidget::filmTypGrainingSliderChanged() { sharedSettingChanged(); }

void HDRPostProcessingDockWidget::filmTypPreButtonClicked() {
    // A checkable button has already toggled when clicked arrives. Checked now means it was off
    // before, a real switch; unchecked means the active button was pressed again, so it is pressed
    // back in and nothing is recomputed.
    const bool switched = m_pFilmTypePreButton->isChecked();
    m_pFilmTypePreButton->setChecked(true);
    m_pFilmTypePostButton->setChecked(false);
    if (switched)
        SetFilmTypPrePost();
}

void HDRPostProcessingDockWidget::filmTypPostButtonClicked() {
    // Mirror of the other button: a second click on the active place only restores the pressed
    // look.
    const bool switched = m_pFilmTypePostButton->isChecked();
    m_pFilmTypePostButton->setChecked(true);
    m_pFilmTypePreButton->setChecked(false);
    if (switched)
        SetFilmTypPrePost();
}

void HDRPostProcessingDockWidget::SetFilmTypPrePost() {
    // Reads the state of the first button, so the caller must have set both buttons before.
    MP_UI_SetFilmTypeMode(m_pFilmTypePreButton->isChecked() ? 0 : 1);
    // With entry 0 or an empty box there is no film type to move, so the mode is stored but
    // neither stack nor presets are recomputed.
    if (m_pFilmTypeCombo->currentIndex() < 1)
        return;
    sharedSettingChanged();
}

// ---- grey conversion ----------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::GreyScaleChanged() {
    const float color = m_pGreyHueSlider->relativeValue();
    const float saturation = m_pGreyIntensitySlider->relativeValue();
    // Presets and current stack get the pair before sharedSettingChanged triggers their refresh.
    if (g_pPresetsDock)
        g_pPresetsDock->setGreyScale(color, saturation);
    if (m_pCurrentPostProcessing) {
        m_pCurrentPostProcessing->setGreyScaleColor(color);
        m_pCurrentPostProcessing->setGreyScaleSaturation(saturation);
    }
    sharedSettingChanged();
}

void HDRPostProcessingDockWidget::farbfilterButtonClicked() {
    const QPushButton* buttons[8] = {m_pColorFilterWhiteButton,  m_pColorFilterRedButton,   m_pColorFilterOrangeButton,
                                     m_pColorFilterYellowButton, m_pColorFilterGreenButton, m_pColorFilterCyanButton,
                                     m_pColorFilterBlueButton,   m_pColorFilterVioletButton};
    // Sender is null when the slot is called directly; then no button matches and the sliders keep
    // their positions.
    QObject* from = sender();
    for (int i = 0; i < 8; ++i)
        if (from == buttons[i]) {
            // A click on red, for example, sets the hue to 0.0 and the strength to 0.333.
            m_pGreyHueSlider->setRelativeValue(kColourFilters[i].hue);
            m_pGreyIntensitySlider->setRelativeValue(kColourFilters[i].strength);
            break;
        }
    // Runs after both sliders have moved, so the pair it hands on belongs to one filter.
    GreyScaleChanged();
}

// ---- tone-mapping light -------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::applyLightButtons() {
    // Writes the pressed button's number to the engine. With none pressed the mode stays as it is,
    // and with several the last one tested would win, so callers press exactly one.
    if (m_pLightDayButton->isChecked())
        MP_UI_SetTMMultiple(0);
    if (m_pLightDuskButton->isChecked())
        MP_UI_SetTMMultiple(1);
    if (m_pLightNightButton->isChecked())
        MP_UI_SetTMMultiple(2);
}

// The opposite direction of applyLightButtons: the buttons follow the engine. A mode other than 1
// or 2 shows as daylight and is not written back. setChecked does not emit clicked, so the click
// slot does not run.
void HDRPostProcessingDockWidget::updateLightButtons() {
    const int mode = MP_UI_GetTMMultiple();
    m_pLightDayButton->setChecked(mode != 1 && mode != 2);
    m_pLightDuskButton->setChecked(mode == 1);
    m_pLightNightButton->setChecked(mode == 2);
}

void HDRPostProcessingDockWidget::tonemappingMultipleButtonClicked() {
    // Read before the buttons are applied, to detect a click that changes nothing. Going from dusk
    // to night turns 1 into 2 and recomputes; clicking dusk again leaves 1 and returns.
    const int old = MP_UI_GetTMMultiple();
    QObject* from = sender();
    // Also presses the active button back in, which its own click has just released.
    for (QPushButton* b : {m_pLightDayButton, m_pLightDuskButton, m_pLightNightButton})
        b->setChecked(b == from);
    applyLightButtons();
    if (MP_UI_GetTMMultiple() == old)
        return;
    if (g_pPresetsDock)
        g_pPresetsDock->stopPreviews();
    // From here the steps are those of sharedSettingChanged without the publishing, since the
    // light lives in the engine and not among the published fields.
    markCurrentStack(true);
    emit updateCurrentPostProcessing();
    if (g_pPresetsDock)
        g_pPresetsDock->updateAllPresets(true);
}
