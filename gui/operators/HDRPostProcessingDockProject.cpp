// The post-processing dock's keys in a project file: every filter, assistant and shared setting the dock
// shows is written; a load restores the filters, the grey conversion, the film type and the panorama and
// radius flags and puts the light and the structure assistant back to their starting state. Project files come
// from outside: a value that does not read as what its key holds counts as its default.
#include "gui/operators/HDRPostProcessingDockWidget.h"

#include "engine/mp_settings.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdrslider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>

#include <cmath>
#include <optional>

namespace {

const QString kPrefix = QStringLiteral("PostProcessingDock/");

QString key(const char* name) { return kPrefix + QLatin1String(name); }

// True only for "true" or "1" in any case; a missing key reads false.
bool readBool(const QSettings* settings, const char* name) {
    const QString text = settings->value(key(name)).toString().trimmed();
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// The key's finite float, or nothing when the key is missing or its value is not finite; unconvertible text
// reads 0.
std::optional<float> readFloat(const QSettings* settings, const char* name) {
    if (!settings->contains(key(name)))
        return std::nullopt;
    const float v = settings->value(key(name)).toFloat();
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// The key's int, or nothing when it is missing; unconvertible text reads 0.
std::optional<int> readInt(const QSettings* settings, const char* name) {
    if (!settings->contains(key(name)))
        return std::nullopt;
    return settings->value(key(name)).toInt();
}

} // namespace

bool HDRPostProcessingDockWidget::saveToProject(QSettings* settings, const FolderHandle&) {
    if (!settings)
        return false;
    const auto put = [settings](const char* name, const QVariant& value) { settings->setValue(key(name), value); };
    const auto rel = [](const HDRSlider* slider) { return QVariant(slider->relativeValue()); };
    put("ToneMapping", m_pTonemappingGroup->isExpanded());
    put("PostProcess", m_pFilterGroup->isExpanded());
    put("EnhanceButton", m_pFilterEnhanceButton->isChecked());
    put("GeometryButton", m_pFilterGeometryButton->isChecked());
    put("ExposureButton", m_pFilterExposureButton->isChecked());
    put("ColorizeButton", m_pFilterColorizeButton->isChecked());
    put("SmoothButton", m_pFilterSmoothButton->isChecked());
    put("ArtisticButton", m_pFilterArtisticButton->isChecked());
    put("PanoramaButton", m_pFilterPanoramaButton->isChecked());
    put("ParnoramaMode", m_pPanoramaModeBox->isChecked());
    put("RadiusDisplay", m_pRadiusDisplayButton->isChecked());
    put("GreyScaleColor", rel(m_pGreyHueSlider));
    put("GreyScaleSaturation", rel(m_pGreyIntensitySlider));
    put("FilmTyp", m_pFilmTypeCombo->currentIndex());
    put("FilmTypPrePost", MP_UI_GetFilmTypeMode());
    put("FilmTypIntensitySlider", rel(m_pFilmTypeIntensitySlider));
    put("FilmTypGrainingSlider", rel(m_pFilmTypeGrainingSlider));
    put("TonemappingMultipleMode", MP_UI_GetTMMultiple());
    put("StructureDetectionTyp", structureType());
    put("StructureDetectionValueSmooth", rel(m_pStructureSmoothSlider));
    for (int k = 0; k < 4; ++k)
        put(QString("StructureDetectionValue%1").arg(k + 1).toLatin1().constData(), rel(m_pStructureValueSliders[k]));
    for (int row = 0; row < 11; ++row)
        for (int k = 0; k < 4; ++k)
            put(QString::asprintf("StructureDetectionRecoverTyp%d/Value%d", row, k + 1).toLatin1().constData(),
                QVariant(m_pfStructureTypeValues[row][k]));
    const SOptimizerEntry* lines[5] = {&m_optDenoise, &m_optGamma, &m_optContrast, &m_optColor, &m_optSharpen};
    const char* const names[5] = {"DeNoise", "Gamma", "Contrast", "Color", "Sharpen"};
    for (int i = 0; i < 5; ++i)
        put((QString("Optimizer") + names[i] + "Checked").toLatin1().constData(), lines[i]->pButton->isChecked());
    for (int i = 0; i < 5; ++i)
        put((QString("Optimizer") + names[i] + "Trend").toLatin1().constData(), QVariant(lines[i]->fTrend));
    return true;
}

void HDRPostProcessingDockWidget::loadFromProject(QSettings* settings, const FolderHandle&) {
    if (!settings)
        return;
    // 1, 2: the two collapsible groups (a missing key collapses).
    m_pTonemappingGroup->setExpanded(readBool(settings, "ToneMapping"));
    m_pFilterGroup->setExpanded(readBool(settings, "PostProcess"));

    // 3, 4: the categories take their saved states (a missing key shows its category), the panorama filter
    // is off unless its key is on; the list follows once.
    const struct {
        QPushButton* button;
        const char* name;
    } categories[6] = {{m_pFilterEnhanceButton, "EnhanceButton"},   {m_pFilterGeometryButton, "GeometryButton"},
                       {m_pFilterExposureButton, "ExposureButton"}, {m_pFilterColorizeButton, "ColorizeButton"},
                       {m_pFilterSmoothButton, "SmoothButton"},     {m_pFilterArtisticButton, "ArtisticButton"}};
    for (const auto& c : categories)
        c.button->setChecked(!settings->contains(key(c.name)) || readBool(settings, c.name));
    m_pFilterPanoramaButton->setChecked(false);
    updateFilterList();
    if (readBool(settings, "PanoramaButton"))
        m_pFilterPanoramaButton->click();

    // 5, 6: the panorama box and the radius button with their engine flags.
    m_pPanoramaModeBox->setChecked(readBool(settings, "ParnoramaMode"));
    MP_UI_SetPanoramaMode(m_pPanoramaModeBox->isChecked() ? 1 : 0);
    m_pRadiusDisplayButton->setChecked(readBool(settings, "RadiusDisplay"));
    MP_UI_SetRadiusDisplay(m_pRadiusDisplayButton->isChecked() ? 1 : 0);

    // 7: the grey conversion, both values or neither.
    {
        const QSignalBlocker hueBlock(m_pGreyHueSlider);
        const QSignalBlocker intensityBlock(m_pGreyIntensitySlider);
        const std::optional<float> hue = readFloat(settings, "GreyScaleColor");
        const std::optional<float> intensity = readFloat(settings, "GreyScaleSaturation");
        m_pGreyHueSlider->setRelativeValue(hue && intensity ? *hue : 0.5f);
        m_pGreyIntensitySlider->setRelativeValue(hue && intensity ? *intensity : 0.0f);
        if (g_pPresetsDock)
            g_pPresetsDock->setGreyScale(m_pGreyHueSlider->relativeValue(), m_pGreyIntensitySlider->relativeValue());
    }

    // 8: the film type; an index outside the box selects entry 0.
    {
        const QSignalBlocker block(m_pFilmTypeCombo);
        m_pFilmTypeCombo->setCurrentIndex(0);
        const std::optional<int> film = readInt(settings, "FilmTyp");
        if (film && *film > 0 && *film < m_pFilmTypeCombo->count())
            m_pFilmTypeCombo->setCurrentIndex(*film);
        if (g_pPresetsDock)
            g_pPresetsDock->setFilmType(m_pFilmTypeCombo->currentIndex());
    }
    // 9 to 12: the graining default of the film's row (an empty box has none), the saved slider positions, and
    // the sliders shown for a film type other than entry 0.
    const int film = m_pFilmTypeCombo->currentIndex();
    if (film >= 0 && film < m_iFilmTypeCount) {
        m_pFilmTypeGrainingSlider->setRelativeDefault(m_pfFilmTypes[film][6]);
        m_pFilmTypeGrainingSlider->resetToDefault();
    }
    if (const std::optional<float> v = readFloat(settings, "FilmTypIntensitySlider"))
        m_pFilmTypeIntensitySlider->setRelativeValue(*v);
    if (const std::optional<float> v = readFloat(settings, "FilmTypGrainingSlider"))
        m_pFilmTypeGrainingSlider->setRelativeValue(*v);
    m_pFilmTypeIntensitySlider->setVisible(film >= 1);
    m_pFilmTypeGrainingSlider->setVisible(film >= 1);

    // 13: daylight.
    MP_UI_SetTMMultiple(0);
    updateLightButtons();

    // 14, 15: the film type's place, before (0) or after (any other value) the stack.
    const int mode = readInt(settings, "FilmTypPrePost").value_or(0) != 0 ? 1 : 0;
    MP_UI_SetFilmTypeMode(mode);
    {
        const QSignalBlocker preBlock(m_pFilmTypePreButton);
        const QSignalBlocker postBlock(m_pFilmTypePostButton);
        m_pFilmTypePreButton->setChecked(mode == 0);
        m_pFilmTypePostButton->setChecked(mode != 0);
    }

    // 16, 17: the structure assistant starts anew.
    setStructureType(0);
    setStructureValues(0.25f, 1.0f, 1.0f, 1.0f, 1.0f);
    publishSharedSettings();
}
