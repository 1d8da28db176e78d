// The assistant groups of the post-processing dock that the program keeps hidden: the structure assistant,
// whose settings every preset's stack keeps, the mood and optimizer assistants, which change no picture, the
// spot-repair and web-animation groups; and the receivers of the panorama box, the radius button and the
// filter group's expand and collapse.
#include "gui/operators/HDRPostProcessingDockWidget.h"

#include "engine/mp_settings.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/IMainWindowServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Set through setStencilPainter and shared by every dock instance, since it lives at file scope.
// Null until then; stencilOpenButtonClicked tests it before use, and nothing in this file deletes
// it.
IStencilPainterLink* s_stencil = nullptr;
// Same arrangement for the two web-animation save slots: while this is null they return without
// doing anything.
IAnimationLink* s_animation = nullptr;

// The tags make Qt treat the tooltip as rich text, so long tips wrap. The text goes in unescaped,
// so a "<" or "&" in a translation is read as markup.
QString wrapTip(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// A name the icon theme lacks yields an empty icon, so the button stays blank but keeps working.
QIcon themeIcon(const char* name) { return QIcon::fromTheme(QString::fromLatin1(name), QIcon()); }

// Looks up the keys that the tables below hold untranslated. The context must equal the one in
// their QT_TRANSLATE_NOOP marks, otherwise the German key itself is shown. Table strings without a
// mark, such as later uses of "andere", rely on the same text being marked in an earlier row.
QString trDock(const char* key) { return QCoreApplication::translate("HDRPostProcessingDockWidget", key); }

// ---- structure types ----

struct StructureClass {
    // Translation key, put through trDock when the slider gets its name.
    const char* name;
    // Six hex digits without "#", because setStructureType appends them to a string that already
    // ends in "#". Empty only in row 0, which gets no gradient.
    const char* end; // the gradient's end colour
};
// One row of four classes. The colours are separate from the gradient ends: "organisch" draws its
// slider towards 7fdf7f but sends 0x1FDF1F to the presets dock, so changing one does not change
// the other.
struct StructureType {
    StructureClass classes[4];
    unsigned colours[4];
};
// The row number is the structure type and also the index of the type's button, so order matters
// here and in kTypeButtons. Row 0 is "no type". In rows 8 to 10 the fourth class is "leer"; its
// slider stays hidden, but its value and colour are still sent.
const StructureType kStructureTypes[11] = {
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "leer"), ""}, {"leer", ""}, {"leer", ""}, {"leer", ""}},
     {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "organisch"), "7fdf7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "blauer Himmel"), "7f7fdf"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Wolken/Nebel"), "dfdfdf"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "andere"), "df7fdf"}},
     {0x1FDF1F, 0x1F1FDF, 0xDFDFDF, 0xDF1FDF}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Himmel"), "7f7fdf"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Holz/Steine"), "dfaf7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Beton/Wolken"), "dfdfdf"},
      {"andere", "df7fdf"}},
     {0x1F1FDF, 0xDFAF1F, 0xDFDFDF, 0xDF1FDF}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Sand"), "dfbf7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Wasser/Himmel"), "7f7fdf"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Wolken/Gischt"), "dfdfdf"},
      {"andere", "df7fdf"}},
     {0xDFBF1F, 0x1F1FDF, 0xDFDFDF, 0xDF1FDF}},
    {{{"Himmel", "7f7fdf"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Blüten"), "df7f7f"},
      {"organisch", "7fdf7f"},
      {"andere", "df7fdf"}},
     {0x1F1FDF, 0xDF1F1F, 0x1FDF1F, 0xDF1FDF}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "grünes Laub"), "7fdf7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Herbstlaub"), "df9f7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Himmel/Wolken"), "7f7fdf"},
      {"andere", "df7fdf"}},
     {0x1FDF1F, 0xDF5F1F, 0x1F1FDF, 0xDF1FDF}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Sand/Steine"), "dfaf7f"},
      {"organisch", "7fdf7f"},
      {"Himmel/Wolken", "7f7fdf"},
      {"andere", "df7fdf"}},
     {0xDF8F1F, 0x1FDF1F, 0x1F1FDF, 0xDF1FDF}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Schnee/Wolken"), "dfdfdf"},
      {"blauer Himmel", "7f7fdf"},
      {"organisch", "7fdf7f"},
      {"andere", "df7fdf"}},
     {0xDFDFDF, 0x1F1FDF, 0x1FDF1F, 0xDF1FDF}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "hohe Schärfe"), "df7f7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "mittlere Schärfe"), "7fdf7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "geringe Schärfe"), "7f7fdf"},
      {"leer", "dfdfdf"}},
     {0xDF1F1F, 0x1FDF1F, 0x1F1FDF, 0x0F0F0F}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Lichter"), "dfdf7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Mitteltöne"), "bfbfbf"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Schatten"), "7f7fdf"},
      {"leer", "dfdfdf"}},
     {0xDFDF7F, 0xBFBFBF, 0x1F1F7F, 0x0F0F0F}},
    {{{QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "kräftige Farbe"), "df7f7f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "normale Farbe"), "afaf5f"},
      {QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "gringe Farbe"), "afafaf"},
      {"leer", "dfdfdf"}},
     {0xDF1F1F, 0xDFDF7F, 0xAFAFAF, 0x0F0F0F}},
};

// Look of one type button; the tip is a translation key that buildStructureGroup translates before
// wrapping it.
struct TypeButton {
    const char* icon; // null: the text "-"
    const char* tip;
};
// Runs parallel to kStructureTypes: entry t describes the button that selects type t. Inserting a
// row in one table alone would pair icons with the wrong classes.
const TypeButton kTypeButtons[11] = {
    {nullptr, QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ keiner")},
    {"StrukturTyp_01_Wiese", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Landschaft")},
    {"StrukturTyp_02_Altstadt", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Altstadt")},
    {"StrukturTyp_03_Strand", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Strand")},
    {"StrukturTyp_04_Blume", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Blumen")},
    {"StrukturTyp_05_Wald", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Wald")},
    {"StrukturTyp_06_Wuste", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Wüste")},
    {"StrukturTyp_07_Schneeberg", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Schneeberge")},
    {"StrukturTyp_08_Sharpness", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Schärfe")},
    {"StrukturTyp_09_Luminanz", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Helligkeit")},
    {"StrukturTyp_10_Saturation", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Struktur Typ Farbe")},
};

// ---- moods ----

const char* const kMoodNames[22] = {
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "Benutzer"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: neutral"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: sommerlich & glamour"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: geheimnisvoll & dramatisch"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: verträumt & alt"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: glamour & sanft"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: winterlich & dramatisch"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: modern & verträumt"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: alt & geheimnisvoll"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: dramatisch & trist"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: sanft & konzentriert"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: abschweifend & geheimnisvoll"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: geheimnisvoll & verträumt"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: aufgebracht & dramatisch"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: sommerlich & cool"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: verträumt & sommerlich"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: modern & trist"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: trist & winterlich"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: cool & glamour"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: abschweifend & verträumt"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: dramatisch & alt"),
    QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "EM Preset: verträumt & abschweifend"),
};

// The seven target values of each named mood, entry 1 first.
const float MoodPresetTable[21][7] = {
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},      {0.65f, 0.5f, 0.5f, 0.7f, 0.55f, 0.55f, 0.5f},
    {0.5f, 0.7f, 0.5f, 0.4f, 0.2f, 0.5f, 0.5f},      {0.5f, 0.1f, 0.5f, 0.5f, 0.5f, 0.55f, 0.15f},
    {0.55f, 0.5f, 0.5f, 0.75f, 0.85f, 0.4f, 0.5f},   {0.25f, 0.8f, 0.5f, 0.4f, 0.6f, 0.5f, 0.5f},
    {0.55f, 0.25f, 0.5f, 0.55f, 0.5f, 0.45f, 0.7f},  {0.65f, 0.42f, 0.5f, 0.55f, 0.3f, 0.55f, 0.2f},
    {0.5f, 0.8f, 0.5f, 0.15f, 0.46f, 0.45f, 0.55f},  {0.5f, 0.4f, 0.5f, 0.5f, 0.75f, 0.8f, 0.5f},
    {0.5f, 0.55f, 0.5f, 0.5f, 0.3f, 0.15f, 0.5f},    {0.48f, 0.15f, 0.5f, 0.5f, 0.3f, 0.55f, 0.5f},
    {0.5f, 0.7f, 0.8f, 0.5f, 0.5f, 0.54f, 0.5f},     {0.9f, 0.5f, 0.25f, 0.55f, 0.5f, 0.5f, 0.5f},
    {0.65f, 0.15f, 0.5f, 0.7f, 0.5f, 0.6f, 0.5f},    {0.5f, 0.6f, 0.5f, 0.2f, 0.5f, 0.45f, 0.85f},
    {0.15f, 0.55f, 0.45f, 0.1f, 0.4f, 0.5f, 0.6f},   {0.5f, 0.55f, 0.2f, 0.85f, 0.6f, 0.5f, 0.5f},
    {0.5f, 0.15f, 0.5f, 0.5f, 0.42f, 0.15f, 0.63f},  {0.5f, 0.9f, 0.5f, 0.35f, 0.65f, 0.5f, 0.2f},
    {0.5f, 0.15f, 0.5f, 0.6f, 0.65f, 0.2f, 0.6f},
};

// One mood axis. The left icon and the low text belong to slider value 0, the high text and the
// right icon to 1, and 0.5 is neutral.
struct MoodRow {
    const char* leftIcon;
    const char* low;
    const char* high;
    const char* rightIcon;
    const char* tip;
};
// Row k belongs to column k of MoodPresetTable. For example "sommerlich & glamour" has 0.65 in
// column 0, towards "sommerlich", and 0.7 in column 3, towards "glamour". Reordering the rows
// would silently change what every preset means.
const MoodRow kMoodRows[7] = {
    {"Emotion_1_l_winter", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "winterlich"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "sommerlich"), "Emotion_1_r_sommer",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Season Slider")},
    {"Emotion_2_l_vertraeumt", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "verträumt"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "dramatisch"), "Emotion_2_r_dramatisch",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Dream Slider")},
    {"Emotion_3_l_cool", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "cool"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "aufgebracht"), "Emotion_3_r_aufgebracht",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Cool Slider")},
    {"Emotion_4_l_trist", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "trist"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "glamour"), "Emotion_4_r_glamour",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Happyness Slider")},
    {"Emotion_5_l_geheimnisvoll", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "geheimnisvoll"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "sanft"), "Emotion_5_r_sanft",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Secret Slider")},
    {"Emotion_6_l_abschweifend", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "abschweifend"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "konzentriert"), "Emotion_6_r_konzentriert",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Focus Slider")},
    {"Emotion_7_l_alt", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "alt"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "modern"), "Emotion_7_r_modern",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Age Slider")},
};

// ---- optimizer ----

struct OptimizerLine {
    // Icon theme name for themeIcon, not a translation key; the text members after it, except the
    // gradient, go through trDock.
    const char* icon;
    const char* text;
    const char* tip;
    const char* low;
    const char* high;
    const char* sliderTip;
    const char* gradient;
};
// The order must match the entries, buttonSlots and sliderSlots arrays in buildOptimizerGroup,
// which are walked with the same index. The unmarked "gering" and "hoch" of the last row are
// covered by the marks in the row before it.
const OptimizerLine kOptimizerLines[5] = {
    {"OptimizerEntrauschen", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "optimale Entrauschung"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Entrauschen Optimal"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "schwächer"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "stärker"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Entrauschen Slider"), "stop:0 #5f5f5f, stop:1 #5f5f5f"},
    {"OptimizerTonwert", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "optimaler Tonwert"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Gamma Optimal"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "dunkel"), QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "hell"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Gamma Slider"), "stop:0 #5f5f5f, stop:1 #5f5f5f"},
    {"OptimizerKlarheity", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "optimale Klarheit"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Klarheit Optimal"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "schwach"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "stark"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Klarheit Slider"), "stop:0 #5f5f5f, stop:1 #5f5f5f"},
    {"OptimizerColor", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "optimale Dynamik"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Farbdynamik Optimal"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "gering"), QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "hoch"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Farbdynamik Slider"), "stop:0 #5f5f5f, stop:1 #5f5f5f"},
    {"OptimizerScharf", QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "optimale Schärfe"),
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Schärfen Optimal"), "gering", "hoch",
     QT_TRANSLATE_NOOP("HDRPostProcessingDockWidget", "tooltip Schärfen Slider"), "stop:0 #3f3f3f, stop:1 #bfbfbf"},
};

// Expects a tip that is already translated and wraps it here, so callers must not wrap it again.
// The parent owns the button through Qt's object tree.
QPushButton* fixedButton(QWidget* parent, const char* icon, int w, int h, const QString& tip) {
    auto* b = new QPushButton(parent);
    // With a null icon the button comes back blank, and the caller is expected to set a text, as
    // the "-", "<<", "Random" and ">>" buttons do.
    if (icon)
        b->setIcon(themeIcon(icon));
    b->setFixedSize(w, h);
    b->setToolTip(wrapTip(tip));
    return b;
}

// A separator line whose border follows the interface style.
QWidget* separatorLine(QWidget* parent, int height) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(height);
    // The placeholder colour is no valid style-sheet colour until resolveStyleSheet has replaced
    // it. That happens once, when the line is built.
    line->setStyleSheet(WidgetHost::resolveStyleSheet("border: 1px solid #STYLE_BORDERCOLOR+1;"));
    return line;
}

} // namespace

// Stores the pointer without taking ownership, so the painter has to outlive its use here or be
// reset with null.
void HDRPostProcessingDockWidget::setStencilPainter(IStencilPainterLink* painter) { s_stencil = painter; }
// Replaces the link for all docks at once; ownership stays with the caller.
void HDRPostProcessingDockWidget::setAnimation(IAnimationLink* animation) { s_animation = animation; }

// Common ending of the slots that want an immediate update. The mark comes before the signal
// because directly connected receivers run inside the emit and should already find the stack
// marked.
void HDRPostProcessingDockWidget::markAndEmit() {
    markCurrentStack(true);
    emit updateCurrentPostProcessing();
}

// ---- structure assistant ------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::buildStructureGroup(QWidget* inner) {
    // Each type starts with its four classes at full strength. The sliders are also built at 1.0,
    // so the stored rows and the screen agree before the first click.
    for (auto& row : m_pfStructureTypeValues)
        std::fill(row, row + 4, 1.0f);
    m_pStructureGroup = new QGroupBox(tr("Struktur-Assistent"), inner);
    m_pStructureGroup->setMaximumWidth(260);
    m_pStructureGroup->setToolTip(wrapTip(tr("tooltip Struktur-Assistent")));
    auto* layout = new QVBoxLayout(m_pStructureGroup);

    // The "no type" button is narrower, carries a text instead of an icon and is the one checked
    // at the start.
    for (int t = 0; t < 11; ++t) {
        const TypeButton& entry = kTypeButtons[t];
        QPushButton* b = fixedButton(m_pStructureGroup, entry.icon, t == 0 ? 20 : 32, 22, trDock(entry.tip));
        if (!entry.icon)
            b->setText("-");
        // Being checkable means Qt has already flipped the state when clicked arrives;
        // structureTypButtonClicked depends on that. The buttons form no exclusive group, so for a
        // moment two of them can be checked until setStructureType clears the others.
        b->setCheckable(true);
        b->setChecked(t == 0);
        // The clicked signal is used rather than toggled because setChecked does not raise it.
        // setStructureType can therefore change the check marks without calling this slot again.
        connect(b, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::structureTypButtonClicked);
        m_pStructureTypeButtons[t] = b;
    }
    // Uses the same slot as the type buttons. It is not in m_pStructureTypeButtons, so the slot
    // finds no clicked type and skips straight to sending the settings.
    m_pStructureShowButton =
        fixedButton(m_pStructureGroup, "StructureShowDetection", 20, 22, tr("tooltip Struktur anzeigen"));
    m_pStructureShowButton->setCheckable(true);
    // Of no use without a type; setStructureType enables it together with the zero and full
    // buttons once a type other than 0 is chosen.
    m_pStructureShowButton->setEnabled(false);
    connect(m_pStructureShowButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::structureTypButtonClicked);
    // Carries the same icon as the full button; the place in the row tells them apart, zero to the
    // left of types 6 to 10 and full to the right.
    m_pStructureZeroButton = fixedButton(m_pStructureGroup, "StrukturSetValue", 20, 18, tr("tooltip Struktur Typ Zero"));
    m_pStructureZeroButton->setEnabled(false);
    connect(m_pStructureZeroButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::structureTypToZeroButtonClicked);
    m_pStructureFullButton = fixedButton(m_pStructureGroup, "StrukturSetValue", 20, 18, tr("tooltip Struktur Typ Full"));
    m_pStructureFullButton->setEnabled(false);
    connect(m_pStructureFullButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::structureTypToFullButtonClicked);

    auto* first = new QHBoxLayout;
    first->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    first->setSpacing(5);
    // Types 0 to 5 fill the first row, followed by the show button; types 6 to 10 go into the
    // second row between zero and full.
    for (int t = 0; t <= 5; ++t)
        first->addWidget(m_pStructureTypeButtons[t]);
    first->addWidget(m_pStructureShowButton);
    layout->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    second->setSpacing(5);
    second->addWidget(m_pStructureZeroButton);
    for (int t = 6; t <= 10; ++t)
        second->addWidget(m_pStructureTypeButtons[t]);
    second->addWidget(m_pStructureFullButton);
    layout->addLayout(second);

    m_pStructureSeparator1 = separatorLine(m_pStructureGroup, 2);
    m_pStructureSeparator1->setObjectName("m_pStructureSeparator1");
    m_pStructureSeparator1->hide();
    layout->addWidget(m_pStructureSeparator1);
    // Iterates by reference to the pointer, so each new slider lands in the member array. The
    // blank name is a placeholder until setStructureType supplies the class name.
    for (HDRSlider*& slider : m_pStructureValueSliders) {
        slider = new HDRSlider(m_pStructureGroup, " ", tr("0%"), tr("100%"), "%", 0, 100, 10, 1, false,
                               "stop:0 #3f3f3f, stop:1 #bfbfbf", false);
        slider->setToolTip(wrapTip(tr("tooltip Struktur Slider")));
        // Set before the connect below, so the slot cannot run while the group is half built.
        // structureSliderChanged reads all four class sliders and the smoothing slider, and the
        // later ones do not exist yet.
        slider->setRelativeValue(1.0f);
        slider->setKeyInterval(400.0);
        slider->hide();
        connect(slider, &HDRSlider::valueUpdated, this, &HDRPostProcessingDockWidget::structureSliderChanged);
        layout->addWidget(slider);
    }
    m_pStructureSeparator2 = separatorLine(m_pStructureGroup, 2);
    m_pStructureSeparator2->setObjectName("m_pStructureSeparator2");
    m_pStructureSeparator2->hide();
    layout->addWidget(m_pStructureSeparator2);
    m_pStructureSmoothSlider =
        new HDRSlider(m_pStructureGroup, tr("Glättung"), tr("0%"), tr("100%"), "%", 0, 100, 10, 1, false,
                      "stop:0 #3f3f3f, stop:0.05 #bfbfbf, stop:0.11 #3f3f3f, stop:0.18 #bfbfbf, stop:0.26 #3f3f3f, "
                      "stop:0.35 #bfbfbf, stop:0.45 #3f3f3f, stop:0.56 #bfbfbf, stop:0.68 #3f3f3f, "
                      "stop:0.82 #bfbfbf, stop:1 #3f3f3f",
                      false);
    m_pStructureSmoothSlider->setToolTip(wrapTip(tr("tooltip Struktur Glättung Slider")));
    // Value and reset default must stay the same, so that a reset brings back the starting
    // position of 0.25, shown as 25% on the 0 to 100 scale.
    m_pStructureSmoothSlider->setRelativeValue(0.25f);
    m_pStructureSmoothSlider->setRelativeDefault(0.25f);
    m_pStructureSmoothSlider->setKeyInterval(400.0);
    m_pStructureSmoothSlider->hide();
    connect(m_pStructureSmoothSlider, &HDRSlider::valueUpdated, this,
            &HDRPostProcessingDockWidget::structureSliderChanged);
    layout->addWidget(m_pStructureSmoothSlider);
    // Has to come after everything above: it touches every type button, both separators, the
    // smoothing slider and the four class sliders. It also fills m_uiStructureColors, which
    // sendStructureSettings reads.
    setStructureType(0);
    m_pStructureGroup->hide();
}

// Switches the display to a type: check marks, visibility, names, gradients and class colours. It
// neither moves a slider nor sends anything, so callers load the positions themselves and call
// sendStructureSettings when the change has to take effect.
void HDRPostProcessingDockWidget::setStructureType(int type) {
    for (QPushButton* b : m_pStructureTypeButtons)
        b->setChecked(false);
    // An out-of-range type leaves no type button checked and everything else as it was;
    // structureType() then reports 0.
    if (type < 0 || type > 10)
        return;
    const bool any = type != 0;
    // The show button is about to be disabled, and a check mark left on it could not be removed by
    // the user.
    if (!any)
        m_pStructureShowButton->setChecked(false);
    for (QPushButton* b : {m_pStructureShowButton, m_pStructureZeroButton, m_pStructureFullButton})
        b->setEnabled(any);
    // Must follow the loop that clears all buttons, otherwise the new type would lose its mark
    // again.
    m_pStructureTypeButtons[type]->setChecked(true);
    m_pStructureSeparator1->setVisible(any);
    m_pStructureSeparator2->setVisible(any);
    m_pStructureSmoothSlider->setVisible(any);
    const StructureType& entry = kStructureTypes[type];
    for (int k = 0; k < 4; ++k) {
        HDRSlider* slider = m_pStructureValueSliders[k];
        // The fourth slider appears for types 1 to 7 only. Type 8, for instance, shows three
        // sharpness classes and hides "leer".
        slider->setVisible(any && (k < 3 || type <= 7));
        slider->setName(trDock(entry.classes[k].name));
        // Type 0 gets a null string because its end colours are empty and would leave a bare "#"
        // in the gradient. Type 1 gives "stop:0 #3f3f3f, stop:1 #7fdf7f" for its first class.
        slider->setGradient(any ? QString("stop:0 #3f3f3f, stop:1 #") + entry.classes[k].end : QString());
        // Kept as a copy so that sendStructureSettings can pass the colours without looking up the
        // table again.
        m_uiStructureColors[k] = entry.colours[k];
    }
}

// Derives the type from the check marks, which are its only store. With none checked the result is
// 0. With two checked, as in the middle of a click, the higher index wins: if 3 was active and 1
// is clicked this returns 3, but if 5 is clicked it returns 5. The click slot therefore searches
// for the previous type itself.
int HDRPostProcessingDockWidget::structureType() const {
    int type = 0;
    for (int t = 0; t < 11; ++t)
        if (m_pStructureTypeButtons[t]->isChecked())
            type = t;
    return type;
}

// Loads smoothing and the four class values without notifying anybody. It does not write the row
// of the current type and does not send; the row is brought up to date at the next slider move or
// type click.
void HDRPostProcessingDockWidget::setStructureValues(float smooth, float value1, float value2, float value3,
                                                     float value4) {
    const float values[4] = {value1, value2, value3, value4};
    {
        // Keeps a valueUpdated signal from reaching structureSliderChanged, which would store and
        // send the class values before the new ones are loaded.
        const QSignalBlocker block(m_pStructureSmoothSlider);
        m_pStructureSmoothSlider->setRelativeValue(smooth);
    }
    setStructureClassValues(values);
}

// The argument may be a row of m_pfStructureTypeValues itself, as in the type click.
void HDRPostProcessingDockWidget::setStructureClassValues(const float values[4]) {
    for (int k = 0; k < 4; ++k) {
        // Without the block, a signal after the first slider would make structureSliderChanged
        // store one new and three old values into the row and send that mixture on.
        const QSignalBlocker block(m_pStructureValueSliders[k]);
        m_pStructureValueSliders[k]->setRelativeValue(values[k]);
    }
}

// Saves the four class positions as the memory of one type. The fourth is saved even where its
// slider is hidden; smoothing is not saved because it is common to all types.
void HDRPostProcessingDockWidget::storeStructureValues(int row) {
    if (row < 0 || row > 10)
        return;
    for (int k = 0; k < 4; ++k)
        m_pfStructureTypeValues[row][k] = m_pStructureValueSliders[k]->relativeValue();
}

// Hands type, smoothing, class values, show state and colours to the presets dock in one call,
// read straight from the widgets. The widgets and m_uiStructureColors must therefore be up to date
// first; without a presets dock nothing happens.
void HDRPostProcessingDockWidget::sendStructureSettings() {
    if (!g_pPresetsDock)
        return;
    const HDRSlider* const* v = m_pStructureValueSliders;
    g_pPresetsDock->setStructureDetection(structureType(), m_pStructureSmoothSlider->relativeValue(),
                                          v[0]->relativeValue(), v[1]->relativeValue(), v[2]->relativeValue(),
                                          v[3]->relativeValue(), m_pStructureShowButton->isChecked(),
                                          int(m_uiStructureColors[0]), int(m_uiStructureColors[1]),
                                          int(m_uiStructureColors[2]), int(m_uiStructureColors[3]));
}

// Serves the eleven type buttons and the show button. A type click saves the positions of the type
// being left, loads those of the new one and rebuilds the display; after that both kinds of click
// send the settings and update the picture.
void HDRPostProcessingDockWidget::structureTypButtonClicked() {
    QObject* from = sender();
    int clicked = -1;
    for (int t = 0; t < 11; ++t)
        if (from == m_pStructureTypeButtons[t])
            clicked = t;
    // Stays -1 for the show button, which must not touch rows or sliders.
    if (clicked >= 0) {
        // A click on the checked type has unchecked it: its own row keeps the positions, which stay as they
        // are.
        int previous = structureType();
        // With type 5 active, clicking 5 again arrives here unchecked. Its row is saved and
        // reloaded, and setStructureType checks it again, so a type is left only by choosing
        // another one or "-".
        if (!m_pStructureTypeButtons[clicked]->isChecked()) {
            previous = clicked;
        } else {
            // With type 3 active and 5 clicked, both are checked here and the loop finds 3. If no
            // other button is checked, the value from structureType() stands, which is then the
            // clicked type.
            for (int t = 0; t < 11; ++t)
                if (t != clicked && m_pStructureTypeButtons[t]->isChecked())
                    previous = t;
        }
        // Saving has to precede loading, because loading overwrites the sliders that hold the old
        // type's positions.
        storeStructureValues(previous);
        setStructureClassValues(m_pfStructureTypeValues[clicked]);
        setStructureType(clicked);
    }
    // Comes after setStructureType, so that the type, its colours and a show button cleared by
    // type 0 are what is sent.
    sendStructureSettings();
    // Read only now, since choosing type 0 has just unchecked the button.
    const bool showing = m_pStructureShowButton->isChecked();
    // The preview calls frame the update: running previews are stopped before the signal goes out,
    // and the presets are refreshed after it. While the detection is being shown, neither call is
    // made.
    if (!showing && g_pPresetsDock)
        g_pPresetsDock->stopPreviews();
    markAndEmit();
    if (!showing && g_pPresetsDock)
        g_pPresetsDock->updateAllPresets(true);
}

// Receives the class sliders and the smoothing slider alike. The row is stored at once, so the
// positions survive a later change of type.
void HDRPostProcessingDockWidget::structureSliderChanged() {
    storeStructureValues(structureType());
    sendStructureSettings();
    sharedSettingChanged();
}

// Does nothing when the four values are already 0, which spares a needless update. The hidden
// fourth slider of types 8 to 10 counts too, so three visible zeros alone do not stop it.
void HDRPostProcessingDockWidget::structureTypToZeroButtonClicked() {
    bool allZero = true;
    for (const HDRSlider* slider : m_pStructureValueSliders)
        allZero = allZero && slider->relativeValue() == 0.0f;
    if (!allZero)
        setAllStructureClasses(0.0f);
}

// Counterpart for full strength, tested with >= so that any value at or above 1 counts as full.
void HDRPostProcessingDockWidget::structureTypToFullButtonClicked() {
    bool allFull = true;
    for (const HDRSlider* slider : m_pStructureValueSliders)
        allFull = allFull && slider->relativeValue() >= 1.0f;
    if (!allFull)
        setAllStructureClasses(1.0f);
}

// Moves the four sliders silently, then sends and notifies once instead of up to four times. The
// row of the type is not written here; the next type click stores the sliders before it leaves the
// type.
void HDRPostProcessingDockWidget::setAllStructureClasses(float value) {
    const float values[4] = {value, value, value, value};
    setStructureClassValues(values);
    sendStructureSettings();
    sharedSettingChanged();
}

// ---- mood assistant -----------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::buildMoodGroup(QWidget* inner) {
    m_pMoodGroup = new QGroupBox(tr("Bildstimmungs-Assistent"), inner);
    m_pMoodGroup->setMinimumWidth(255);
    m_pMoodGroup->setMaximumWidth(260);
    m_pMoodGroup->setToolTip(wrapTip(tr("tooltip Emotions-Assistent")));
    auto* layout = new QVBoxLayout(m_pMoodGroup);

    m_pMoodCombo = new QComboBox(m_pMoodGroup);
    for (const char* name : kMoodNames)
        m_pMoodCombo->addItem(trDock(name));
    m_pMoodCombo->setToolTip(wrapTip(tr("Tooltip Emotion Combobox")));
    m_pMoodCombo->setMaxVisibleItems(30);
    // Entry 1 is the neutral preset with every value at 0.5, which is also where the sliders below
    // start. It is selected before the connect because applyMoodPreset would read sliders that do
    // not exist yet.
    m_pMoodCombo->setCurrentIndex(1);
    connect(m_pMoodCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &HDRPostProcessingDockWidget::emotionComboBoxIndexChanged);
    layout->addWidget(m_pMoodCombo);
    m_pMoodResetButton = fixedButton(m_pMoodGroup, "EmotionReset", 18, 18, tr("tooltip Emotion ResetButton"));
    connect(m_pMoodResetButton, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::emotionResetButtonClicked);
    layout->addWidget(m_pMoodResetButton, 1, Qt::AlignHCenter);

    for (int k = 0; k < 7; ++k) {
        const MoodRow& row = kMoodRows[k];
        auto* line = new QHBoxLayout;
        m_pMoodLeftButtons[k] = fixedButton(m_pMoodGroup, row.leftIcon, 32, 32, tr("tooltip EmotionButton"));
        m_pMoodRightButtons[k] = fixedButton(m_pMoodGroup, row.rightIcon, 32, 32, tr("tooltip EmotionButton"));
        auto* slider = new HDRSlider(m_pMoodGroup, trDock(row.low), trDock(row.high), 0, 100000);
        slider->setToolTip(wrapTip(trDock(row.tip)));
        slider->setGradient("stop:0 #5f5f5f, stop:1 #5f5f5f");
        // Centre is neutral, and the reset default is set to the same value.
        slider->setRelativeValue(0.5f);
        slider->setRelativeDefault(0.5f);
        slider->setKeyInterval(400.0);
        m_pMoodSliders[k] = slider;
        connect(slider, &HDRSlider::valueUpdated, this, &HDRPostProcessingDockWidget::emotionSliderChanged);
        // Both buttons of a row share one slot, which finds the row and the direction from
        // sender().
        for (QPushButton* b : {m_pMoodLeftButtons[k], m_pMoodRightButtons[k]})
            connect(b, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::emotionLRButtonClicked);
        line->addWidget(m_pMoodLeftButtons[k]);
        line->addWidget(slider);
        line->addWidget(m_pMoodRightButtons[k]);
        layout->addLayout(line);
    }
    layout->addSpacing(8);
    auto* scale = new QHBoxLayout;
    m_pMoodDecreaseButton = fixedButton(m_pMoodGroup, nullptr, 32, 24, tr("tooltip Emotion Decrease"));
    m_pMoodDecreaseButton->setText("<<");
    m_pMoodRandomButton = fixedButton(m_pMoodGroup, nullptr, 96, 32, tr("tooltip Emotion Random"));
    m_pMoodRandomButton->setText(tr("Random"));
    m_pMoodIncreaseButton = fixedButton(m_pMoodGroup, nullptr, 32, 24, tr("tooltip Emotion Increase"));
    m_pMoodIncreaseButton->setText(">>");
    scale->addWidget(m_pMoodDecreaseButton, 1, Qt::AlignLeft);
    scale->addWidget(m_pMoodRandomButton, 1, Qt::AlignHCenter);
    scale->addWidget(m_pMoodIncreaseButton, 1, Qt::AlignRight);
    layout->addLayout(scale);
    connect(m_pMoodDecreaseButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::decreaseEmotionButtonClicked);
    connect(m_pMoodRandomButton, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::randomEmotionButtonClicked);
    connect(m_pMoodIncreaseButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::increaseEmotionButtonClicked);
    // Both updates read all seven sliders, and the second also switches the decrease and increase
    // buttons, so they come after the last of these is built.
    updateMoodSliderGradients();
    updateMoodButtons();
    m_pMoodGroup->hide();
}

// The sliders are the only store of the mood; every mood method starts from this reading.
void HDRPostProcessingDockWidget::moodValues(float values[7]) const {
    for (int k = 0; k < 7; ++k)
        values[k] = m_pMoodSliders[k]->relativeValue();
}

// Writes the seven values and then refreshes gradients and buttons once. Choosing the matching
// combo entry and reporting the change are left to the caller.
void HDRPostProcessingDockWidget::setMoodValues(const float values[7]) {
    for (int k = 0; k < 7; ++k)
        m_pMoodSliders[k]->setRelativeValue(values[k]);
    updateMoodSliderGradients();
    updateMoodButtons();
}

// With notify false the sliders move but sharedSettingChanged is not called, for callers that
// report the change themselves.
void HDRPostProcessingDockWidget::applyMoodPreset(int index, bool notify) {
    float current[7];
    moodValues(current);
    // The combo index is one ahead of the table because entry 0 is the user's own mood: index 21
    // reads row 20. For 0 or an index outside the list the target is the current state, so the
    // comparison below ends the call.
    const float* target = index >= 1 && index <= 21 ? MoodPresetTable[index - 1] : current;
    if (std::equal(current, current + 7, target))
        return;
    float values[7];
    std::copy(target, target + 7, values);
    setMoodValues(values);
    if (notify)
        sharedSettingChanged();
}

// Stretches or shrinks the distance of every value from the neutral 0.5, keeping the proportions
// between the axes.
void HDRPostProcessingDockWidget::scaleMood(float factor) {
    float current[7];
    moodValues(current);
    float d[7];
    float largest = 0.0f;
    for (int k = 0; k < 7; ++k) {
        // Signed distance from neutral after scaling: 0.9 with factor 0.75 gives 0.3, and so a new
        // value of 0.8.
        d[k] = (current[k] - 0.5f) * factor;
        largest = std::max(largest, std::fabs(d[k]));
    }
    float target[7];
    for (int k = 0; k < 7; ++k)
        target[k] = (largest >= 0.5f ? d[k] / (2.0f * largest) : d[k]) + 0.5f;
    // A neutral mood scales to itself and must not trigger an update.
    if (std::equal(current, current + 7, target))
        return;
    setMoodValues(target);
    sharedSettingChanged();
}

// Paints a light band from the centre to the slider's position, so the direction and strength of
// the mood can be seen. At 0.8 the band runs from 0.5 to 0.785.
void HDRPostProcessingDockWidget::updateMoodSliderGradient(HDRSlider* slider) {
    const float m = slider->relativeValue();
    // The factor 0.95 keeps the position between 0.025 and 0.975, so the edge stops 0.001 outside
    // the band stay within 0 to 1 and the stops remain in rising order.
    const float b = (m - 0.5f) * 0.95f + 0.5f;
    const float lo = std::min(b, 0.5f);
    const float hi = std::max(b, 0.5f);
    QString stops = "stop:0 #5f5f5f";
    // The dark stop 0.001 before the light one gives the band a sharp edge instead of a long fade;
    // the stop after the band does the same on the other side.
    stops += QString::asprintf(", stop:%f #5f5f5f", double(lo - 0.001f));
    stops += QString::asprintf(", stop:%f #bfbfbf", double(lo));
    // At exactly 0.5 the band has no width, and a second stop at the same position would be
    // redundant.
    if (lo != hi)
        stops += QString::asprintf(", stop:%f #bfbfbf", double(hi));
    stops += QString::asprintf(", stop:%f #5f5f5f", double(hi + 0.001f));
    stops += ", stop:1 #5f5f5f";
    slider->setGradient(stops);
}

// Refreshes the whole set, because the slots that call it do not track which slider moved.
void HDRPostProcessingDockWidget::updateMoodSliderGradients() {
    for (HDRSlider* s : m_pMoodSliders)
        updateMoodSliderGradient(s);
}

// Enables the two scaling buttons only where scaling still has a visible effect; it must run after
// every change to the sliders.
void HDRPostProcessingDockWidget::updateMoodButtons() {
    float m[7];
    moodValues(m);
    bool nearEnd = false;
    bool allNearCentre = true;
    bool allAtCentre = true;
    for (const float v : m) {
        // One value within 0.01 of either end is enough to block increasing, since that axis has
        // no room left: 0.995 disables the button.
        nearEnd = nearEnd || std::fabs(v) < 0.01f || std::fabs(v - 1.0f) < 0.01f;
        // Decreasing stops being offered once every value lies within 0.03 of the centre. With all
        // at 0.52 decrease is off, while increase stays on.
        allNearCentre = allNearCentre && std::fabs(v - 0.5f) < 0.03f;
        allAtCentre = allAtCentre && std::fabs(v - 0.5f) < 0.01f;
    }
    const auto [lo, hi] = std::minmax_element(m, m + 7);
    // Neutral needs a small spread as well as closeness to the centre. Values of 0.495 and 0.5
    // count as neutral; 0.492 and 0.508 are each close enough but 0.016 apart, so increasing
    // remains possible.
    const bool neutral = *hi - *lo < 0.01f && allAtCentre;
    m_pMoodIncreaseButton->setEnabled(!nearEnd && !neutral);
    m_pMoodDecreaseButton->setEnabled(!allNearCentre && !neutral);
}

void HDRPostProcessingDockWidget::emotionComboBoxIndexChanged(int index) {
    // Entry 0 stands for positions set by hand, so choosing it leaves the sliders as they are.
    if (index > 0)
        applyMoodPreset(index, true);
}

void HDRPostProcessingDockWidget::emotionResetButtonClicked() {
    if (m_pMoodCombo->currentIndex() == 1)
        return;
    // Changing the index already runs emotionComboBoxIndexChanged, which applies the preset. The
    // direct call after it finds the sliders in place and returns, but still does the work if the
    // combo's signals are blocked.
    m_pMoodCombo->setCurrentIndex(1);
    applyMoodPreset(m_pMoodCombo->currentIndex(), true);
}

void HDRPostProcessingDockWidget::emotionLRButtonClicked() {
    float before[7];
    moodValues(before);
    QObject* from = sender();
    // Three clicks lead from the centre to an end, six across the whole range; the clamp absorbs
    // rounding and clicks at the end.
    const float step = 1.0f / 6.0f;
    for (int k = 0; k < 7; ++k) {
        if (from == m_pMoodLeftButtons[k])
            m_pMoodSliders[k]->setRelativeValue(std::clamp(before[k] - step, 0.0f, 1.0f));
        else if (from == m_pMoodRightButtons[k])
            m_pMoodSliders[k]->setRelativeValue(std::clamp(before[k] + step, 0.0f, 1.0f));
    }
    // Read back from the sliders rather than calculated, so a click at the end of the range shows
    // up as no change. The combo then keeps its entry and no update is sent.
    float after[7];
    moodValues(after);
    if (std::equal(before, before + 7, after))
        return;
    {
        // Selecting entry 0 only marks the mood as set by hand; the block keeps the combo's slot
        // out of it.
        const QSignalBlocker block(m_pMoodCombo);
        m_pMoodCombo->setCurrentIndex(0);
    }
    // The values are already in the sliders; this call is needed for the gradients and the scaling
    // buttons.
    setMoodValues(after);
    sharedSettingChanged();
}

// A slider move turns the mood into the user's own, whichever preset it started from.
void HDRPostProcessingDockWidget::emotionSliderChanged() {
    updateMoodSliderGradients();
    updateMoodButtons();
    {
        const QSignalBlocker block(m_pMoodCombo);
        m_pMoodCombo->setCurrentIndex(0);
    }
    sharedSettingChanged();
}

// Not the inverse of the increase: a distance of 0.4 becomes 0.3 here and 0.375 after one
// increase.
void HDRPostProcessingDockWidget::decreaseEmotionButtonClicked() { scaleMood(0.75f); }

void HDRPostProcessingDockWidget::increaseEmotionButtonClicked() { scaleMood(1.25f); }

// Draws seven values from a small generator held in the dock, limits their total distance from
// neutral and applies them as the user's own mood.
void HDRPostProcessingDockWidget::randomEmotionButtonClicked() {
    // Seeded on the first click and then continued, so quick repeated clicks go on along the
    // sequence instead of starting it again.
    if (!m_bMoodRandomStarted) {
        m_uMoodRandomState = quint32(MP_GetRandomSeed());
        m_bMoodRandomStarted = true;
    }
    float r[7];
    float sum = 0.0f;
    for (float& v : r) {
        // The unsigned 32-bit arithmetic wraps around on purpose; a signed type would overflow
        // with undefined behaviour.
        m_uMoodRandomState = m_uMoodRandomState * 214013u + 2531011u;
        // Bits 16 to 30 give 0 to 32767, and the division maps them to 0 to 1 with both ends
        // included.
        v = float((m_uMoodRandomState >> 16) & 0x7FFF) / 32767.0f;
        sum += std::fabs(v - 0.5f);
    }
    // Seven free values could differ from neutral by up to 3.5 in total. Anything above 1 is
    // scaled back to a total of 1: with a sum of 1.75, a value of 1.0 becomes about 0.786. Weaker
    // draws stay as they are, and the division cannot meet a zero.
    if (sum > 1.0f)
        for (float& v : r)
            v = (v - 0.5f) / sum + 0.5f;
    {
        const QSignalBlocker block(m_pMoodCombo);
        m_pMoodCombo->setCurrentIndex(0);
    }
    setMoodValues(r);
    sharedSettingChanged();
}

// ---- optimizer assistant ------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::buildOptimizerGroup(QWidget* inner) {
    m_pOptimizerGroup = new QGroupBox(tr("Optimierungs-Assistent"), inner);
    m_pOptimizerGroup->setMinimumWidth(255);
    m_pOptimizerGroup->setMaximumWidth(260);
    m_pOptimizerGroup->setToolTip(wrapTip(tr("tooltip Optimierungs-Assistent")));
    auto* layout = new QVBoxLayout(m_pOptimizerGroup);
    auto* row = new QHBoxLayout;
    m_pOptimizeAllActiveButton = new QPushButton(tr("Alle aktivieren"), m_pOptimizerGroup);
    m_pOptimizeAllActiveButton->setToolTip(wrapTip(tr("tooltip Optimize Alle aktivieren")));
    m_pOptimizeAllInactiveButton = new QPushButton(tr("Alle abschalten"), m_pOptimizerGroup);
    m_pOptimizeAllInactiveButton->setToolTip(wrapTip(tr("tooltip Optimize Alles abschalten")));
    for (QPushButton* b : {m_pOptimizeAllActiveButton, m_pOptimizeAllInactiveButton}) {
        b->setFixedHeight(20);
        row->addWidget(b);
    }
    layout->addLayout(row);
    layout->addSpacing(10);
    connect(m_pOptimizeAllActiveButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::optimizeAllActiveButtonClicked);
    connect(m_pOptimizeAllInactiveButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::optimizeAllInActiveButtonClicked);

    // These three arrays and kOptimizerLines are matched by position: index 1 pairs the "Tonwert"
    // texts with m_optGamma and index 2 the "Klarheit" texts with m_optContrast. A new entry needs
    // a place in all four and a larger loop bound.
    SOptimizerEntry* entries[5] = {&m_optDenoise, &m_optGamma, &m_optContrast, &m_optColor, &m_optSharpen};
    using Slot = void (HDRPostProcessingDockWidget::*)();
    // The slots take no argument that names their entry, so each entry has its own pair, chosen
    // here by index.
    const Slot buttonSlots[5] = {&HDRPostProcessingDockWidget::optimizeDenoiseButtonClicked,
                                 &HDRPostProcessingDockWidget::optimizeGammaButtonClicked,
                                 &HDRPostProcessingDockWidget::optimizeContrastButtonClicked,
                                 &HDRPostProcessingDockWidget::optimizeColorButtonClicked,
                                 &HDRPostProcessingDockWidget::optimizeSharpenButtonClicked};
    const Slot sliderSlots[5] = {&HDRPostProcessingDockWidget::optimizeDenoiseSliderChanged,
                                 &HDRPostProcessingDockWidget::optimizeGammaSliderChanged,
                                 &HDRPostProcessingDockWidget::optimizeContrastSliderChanged,
                                 &HDRPostProcessingDockWidget::optimizeColorSliderChanged,
                                 &HDRPostProcessingDockWidget::optimizeSharpenSliderChanged};
    for (int i = 0; i < 5; ++i) {
        const OptimizerLine& entry = kOptimizerLines[i];
        SOptimizerEntry& e = *entries[i];
        e.pButton = new QPushButton(themeIcon(entry.icon), trDock(entry.text), m_pOptimizerGroup);
        e.pButton->setToolTip(wrapTip(trDock(entry.tip)));
        e.pButton->setFixedHeight(32);
        e.pButton->setCheckable(true);
        e.pSlider = new HDRSlider(m_pOptimizerGroup, trDock(entry.low), trDock(entry.high), 0, 100);
        e.pSlider->setToolTip(wrapTip(trDock(entry.sliderTip)));
        e.pSlider->setGradient(entry.gradient);
        // Set before the connect, so building the group does not mark the stack as changed.
        e.pSlider->setRelativeValue(0.5f);
        e.pSlider->setRelativeDefault(0.5f);
        e.pSlider->hide();
        connect(e.pButton, &QPushButton::clicked, this, buttonSlots[i]);
        connect(e.pSlider, &HDRSlider::valueUpdated, this, sliderSlots[i]);
        layout->addWidget(e.pButton);
        layout->addWidget(e.pSlider);
    }
    // The entry is still created and connected like the others, so code that uses m_optColor finds
    // valid widgets.
    m_optColor.pButton->hide();
    m_pOptimizerGroup->hide();
}

// The button has already flipped when this runs. Switching on takes over the optimal trend;
// switching off leaves fTrend untouched, and the slider is not moved in either case. Both
// directions mark the stack and emit.
void HDRPostProcessingDockWidget::optimizerButtonClicked(SOptimizerEntry& entry) {
    if (entry.pButton->isChecked())
        entry.fTrend = entry.fOptimal;
    markAndEmit();
}

void HDRPostProcessingDockWidget::optimizerSliderChanged(SOptimizerEntry& entry) {
    // The trend is an offset from the entry's centre, not an absolute position: slider 0.7 with a
    // centre of 0.5 stores 0.2.
    entry.fTrend = entry.pSlider->relativeValue() - entry.fCenter;
    markAndEmit();
}

void HDRPostProcessingDockWidget::optimizeAllActiveButtonClicked() { markAndEmit(); }
void HDRPostProcessingDockWidget::optimizeAllInActiveButtonClicked() { markAndEmit(); }
// This pair and the ones below bind one entry each to the two shared methods, because the connect
// in buildOptimizerGroup needs slots without arguments.
void HDRPostProcessingDockWidget::optimizeDenoiseButtonClicked() { optimizerButtonClicked(m_optDenoise); }
void HDRPostProcessingDockWidget::optimizeDenoiseSliderChanged() { optimizerSliderChanged(m_optDenoise); }
void HDRPostProcessingDockWidget::optimizeGammaButtonClicked() { optimizerButtonClicked(m_optGamma); }
void HDRPostProcessingDockWidget::optimizeGammaSliderChanged() { optimizerSliderChanged(m_optGamma); }
void HDRPostProcessingDockWidget::optimizeContrastButtonClicked() { optimizerButtonClicked(m_optContrast); }
void HDRPostProcessingDockWidget::optimizeContrastSliderChanged() { optimizerSliderChanged(m_optContrast); }
void HDRPostProcessingDockWidget::optimizeColorButtonClicked() { optimizerButtonClicked(m_optColor); }
void HDRPostProcessingDockWidget::optimizeColorSliderChanged() { optimizerSliderChanged(m_optColor); }
void HDRPostProcessingDockWidget::optimizeSharpenButtonClicked() { optimizerButtonClicked(m_optSharpen); }
void HDRPostProcessingDockWidget::optimizeSharpenSliderChanged() { optimizerSliderChanged(m_optSharpen); }

// ---- spot repair and web animation --------------------------------------------------------------------------

void HDRPostProcessingDockWidget::buildStencilGroup(QWidget* inner) {
    m_pStencilGroup = new QGroupBox(tr("Kratzer/Sensorverunreinigungen"), inner);
    m_pStencilGroup->setMaximumWidth(260);
    m_pStencilGroup->setToolTip(wrapTip(tr("tooltip Kratzer & Sensorfehler")));
    auto* layout = new QVBoxLayout(m_pStencilGroup);
    auto* row = new QHBoxLayout;
    m_pStencilOpenButton = new QPushButton(tr("Korrekturfenster Öffnen"), m_pStencilGroup);
    m_pStencilOpenButton->setToolTip(wrapTip(tr("tooltip Korrekturfenster Öffnen")));
    m_pStencilOpenButton->setFixedHeight(22);
    m_pStencilViewButton = fixedButton(m_pStencilGroup, "StencilView", 22, 22, tr("tooltip Stencil an/aus"));
    m_pStencilViewButton->setCheckable(true);
    // Starts checked, the same state in which stencilOpenButtonClicked leaves it.
    m_pStencilViewButton->setChecked(true);
    row->addWidget(m_pStencilOpenButton);
    row->addWidget(m_pStencilViewButton);
    layout->addLayout(row);
    connect(m_pStencilOpenButton, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::stencilOpenButtonClicked);
    connect(m_pStencilViewButton, &QPushButton::clicked, this,
            &HDRPostProcessingDockWidget::stencilActiveButtonClicked);
    m_pStencilGroup->hide();
}

void HDRPostProcessingDockWidget::buildWebAnimGroup(QWidget* inner) {
    m_pWebAnimGroup = new QGroupBox(tr("Web-Animationen"), inner);
    m_pWebAnimGroup->setMaximumWidth(260);
    m_pWebAnimGroup->setToolTip(wrapTip(tr("tooltip Web-Animationen")));
    auto* layout = new QVBoxLayout(m_pWebAnimGroup);
    // Adds a captioned line to the group's layout and returns the edit for the caller to keep. The
    // widgets belong to the group and the row layout to the outer layout, so nothing has to be
    // deleted by hand.
    const auto textRow = [this, layout](const QString& caption, const QString& tip) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption, m_pWebAnimGroup);
        label->setFixedWidth(50);
        auto* edit = new QLineEdit(m_pWebAnimGroup);
        edit->setToolTip(wrapTip(tip));
        edit->setFixedHeight(22);
        row->addWidget(label);
        row->addWidget(edit);
        layout->addLayout(row);
        return edit;
    };
    m_pWebAnimTitleEdit = textRow(tr("Titel:"), tr("Tooltip WebAnim Title"));
    m_pWebAnimAuthorEdit = textRow(tr("Autor:"), tr("Tooltip WebAnim Autor"));
    layout->addWidget(separatorLine(m_pWebAnimGroup, 1));
    // The scale from 10 to 100 is repeated as numbers in webAnimQuality, so a change here needs
    // the same change there.
    m_pWebAnimQualitySlider = new HDRSlider(m_pWebAnimGroup, tr("Jpg-Qualität"), tr("gering"), tr("hoch"), "%", 10, 100,
                                            10, 1, false,
                                            "stop:0 #af3f3f, stop:0.25 #af3f3f, stop:0.35 #afaf3f, stop:0.65 #afaf3f, "
                                            "stop:0.75 #3faf3f, stop:1 #3faf3f",
                                            false);
    m_pWebAnimQualitySlider->setToolTip(wrapTip(tr("tooltip Jpg-Qualität")));
    // Corresponds to a quality of 80: 0.778 * 90 + 10 = 80.02, cut to 80.
    m_pWebAnimQualitySlider->setRelativeValue(0.778f);
    m_pWebAnimQualitySlider->setRelativeDefault(0.778f);
    layout->addWidget(m_pWebAnimQualitySlider);
    m_pWebAnimSaveButton = new QPushButton(themeIcon("AnimWeb"), tr("Web-Animation speichern"), m_pWebAnimGroup);
    m_pWebAnimSaveButton->setToolTip(wrapTip(tr("tooltip Web-Animation speichern")));
    m_pWebAnimSaveButton->setFixedHeight(40);
    layout->addWidget(m_pWebAnimSaveButton);
    connect(m_pWebAnimSaveButton, &QPushButton::clicked, this, &HDRPostProcessingDockWidget::webAnimSaveButtonClicked);
    m_pWebAnimGroup->hide();
}

// The engine holds the flag as 0 or 1. It is set before the emit, so an update started by the
// signal already sees the new state.
void HDRPostProcessingDockWidget::stencilActiveButtonClicked() {
    MP_UI_SetStencilActive(m_pStencilViewButton->isChecked() ? 1 : 0);
    markAndEmit();
}

// Refreshes the preview with the stencil switched off, runs the painter, then switches the stencil
// on and returns to the preview mode that was active before.
void HDRPostProcessingDockWidget::stencilOpenButtonClicked() {
    const int stencil = MP_UI_GetStencilActive();
    // Off while the preview is renewed below; the earlier state is kept and put back before the
    // painter starts.
    MP_UI_SetStencilActive(0);
    CApplicationSettings* settings = CApplicationSettings::instance();
    // Copied now because toggling changes the setting; the end of the method compares against this
    // copy.
    const bool before = settings->previewMode;
    IPreviewLink* preview = previewLink();
    // With preview mode off, turning it on is what renews the picture; with it already on, an
    // ordinary update is requested instead.
    if (!before) {
        if (preview)
            preview->togglePreviewMode();
    } else {
        markAndEmit();
    }
    // Lets waiting events be handled while the stencil is still off; restoring the flag first
    // would let them see it switched on.
    QCoreApplication::processEvents();
    MP_UI_SetStencilActive(stencil);
    if (s_stencil)
        s_stencil->exec();
    // setChecked does not raise clicked, so the engine flag has to be set separately. Both end up
    // on, whatever the state was before the painter ran.
    m_pStencilViewButton->setChecked(true);
    MP_UI_SetStencilActive(1);
    markCurrentStack(true);
    // The setting is read again, since it may have changed in the meantime. If it differs,
    // toggling restores the old mode in place of the plain signal; without a preview link, or with
    // the mode unchanged, the signal is emitted.
    if (settings->previewMode != before && preview)
        preview->togglePreviewMode();
    else
        emit updateCurrentPostProcessing();
}

// Converts the slider's 0 to 1 into 10 to 100 and drops the fraction, so the middle gives 55. The
// clamp only matters if the relative value leaves its range.
int HDRPostProcessingDockWidget::webAnimQuality() const {
    const float q = m_pWebAnimQualitySlider->relativeValue() * 90.0f + 10.0f;
    return int(std::clamp(q, 1.0f, 100.0f));
}

// Author comes before title in the call, the reverse of their order on screen. Both are strings,
// so the compiler would not notice a swap.
void HDRPostProcessingDockWidget::webAnimSaveButtonClicked() {
    if (s_animation)
        s_animation->saveWebAnimation(webAnimQuality(), m_pWebAnimAuthorEdit->text(), m_pWebAnimTitleEdit->text());
}

// Passes the same quality, author and title as the web export, but to the video writer.
void HDRPostProcessingDockWidget::webAnimVideoSaveButtonClicked() {
    if (s_animation)
        s_animation->saveAnimationVideo(webAnimQuality(), m_pWebAnimAuthorEdit->text(), m_pWebAnimTitleEdit->text());
}

// ---- panorama, radius and the filter row --------------------------------------------------------------------

void HDRPostProcessingDockWidget::panoramaModeClicked() {
    // Written before CalcHDR, so the recalculation starts with the new mode already in place.
    MP_UI_SetPanoramaMode(m_pPanoramaModeBox->isChecked() ? 1 : 0);
    // Without a loaded series there is nothing to recalculate, but the stack is still marked and
    // the signal still sent.
    if (CExposureSeries* series = IMainWindowServices::current()->series())
        series->CalcHDR(false, true);
    markAndEmit();
}

// Changes a display flag only, so unlike the panorama mode it needs no new HDR calculation.
void HDRPostProcessingDockWidget::radiusDisplayClicked() {
    MP_UI_SetRadiusDisplay(m_pRadiusDisplayButton->isChecked() ? 1 : 0);
    markAndEmit();
}

// Spacing and margins both default to values from the interface style, so each has to be cleared
// for the filter buttons to sit flush. The layout must already have been built.
void HDRPostProcessingDockWidget::removeFilterButtonMargins() {
    m_pFilterButtonLayout->setSpacing(0);
    m_pFilterButtonLayout->setContentsMargins(0, 0, 0, 0);
}
