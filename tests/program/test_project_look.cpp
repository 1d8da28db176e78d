// The look of a picture survives its project: a blue grey filter at full intensity and the infrared film type,
// set over a preset, are saved with the project, and a new window that opens the project shows the same
// settings, the same chosen preset and the same preview, byte for byte; an undo point set before the filter
// changes brings the look back as well.
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "workflow_support.h"

#include "app/project/CProjectStore.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>

namespace {

using oktest::WorkflowTest;

struct Look {
    float hue = 0.0f;
    float intensity = 0.0f;
    int film = -1;
    int preset = -1; // the highlighted tile
    QImage preview;
};

Look lookOf(HDRMainWindow& w) {
    QCoreApplication::processEvents();
    auto* dock = w.findChild<HDRPostProcessingDockWidget*>();
    Look look;
    look.hue = dock->m_pGreyHueSlider->relativeValue();
    look.intensity = dock->m_pGreyIntensitySlider->relativeValue();
    look.film = dock->m_pFilmTypeCombo->currentIndex();
    look.preview = HDRImagePreview::previewLabel()->pixmap().toImage();
    const auto* presets = w.findChild<HDRPresetsDockWidget*>();
    for (int i = 0; i < presets->presetCount(); ++i)
        if (presets->presetAt(i)->isHighlighted())
            look.preset = i;
    return look;
}

void expectSameSettings(const Look& a, const Look& b) {
    EXPECT_EQ(a.preset, b.preset);
    EXPECT_EQ(a.film, b.film);
    EXPECT_FLOAT_EQ(a.hue, b.hue);
    EXPECT_FLOAT_EQ(a.intensity, b.intensity);
    EXPECT_EQ(a.preview.size(), b.preview.size());
}

// A click on the tile's thumbnail through the window, as the mouse gives it.
void clickTile(HDRMainWindow& w, HDRPresetGroupBox* tile) {
    w.findChild<HDRPresetsDockWidget*>()->tileArea()->ensureWidgetVisible(tile);
    QCoreApplication::processEvents();
    QWidget* label = tile->previewLabel();
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier, label->mapTo(&w, label->rect().center()));
}

TEST_F(WorkflowTest, TheLookOfAPictureSurvivesItsProject) {
    const QString project = file("look.orvaneProject");
    const QString photo = jpeg("photo.jpg", 480, 360);
    Look saved;
    // The side files are written raw: their packed form is lossy, and the look, not the picture codec, is
    // what is compared here.
    const int compress = MP_UI_GetCompressTemp();
    MP_UI_SetCompressTemp(0);
    const auto restoreCompression = qScopeGuard([compress] { MP_UI_SetCompressTemp(compress); });
    {
        HDRMainWindow& w = build();
        selectAverageOperator(w);
        w.show();
        w.loadImage(photo);
        ASSERT_TRUE(w.m_pExposureSeries);
        auto* presets = w.findChild<HDRPresetsDockWidget*>();
        ASSERT_TRUE(presets && presets->presetCount() > 1);
        HDRPresetGroupBox* tile = presets->presetAt(1);
        clickTile(w, tile);
        ASSERT_TRUE(tile->isHighlighted());
        auto* dock = w.findChild<HDRPostProcessingDockWidget*>();
        dock->m_pColorFilterBlueButton->click();
        dock->m_pGreyIntensitySlider->setValueSilently(100);
        emit dock->m_pGreyIntensitySlider->valueUpdated();
        const int infrared = dock->m_pFilmTypeCombo->findText("Orvane Infrarot");
        ASSERT_GT(infrared, 0);
        dock->m_pFilmTypeCombo->setCurrentIndex(infrared);
        saved = lookOf(w);
        w.projectStore()->m_sProjectFile = project;
        EXPECT_TRUE(w.projectStore()->saveProjectFile());
        ASSERT_FALSE(saved.preview.isNull());
        window.reset();
    }
    MP_UI_SetFilmTypeMode(0);
    HDRMainWindow& w = build();
    selectAverageOperator(w);
    w.show();
    w.projectStore()->openProject(project);
    const Look loaded = lookOf(w);
    emit w.findChild<HDRPostProcessingDockWidget*>()->updateCurrentPostProcessing();
    const Look again = lookOf(w);
    EXPECT_TRUE(again.preview == loaded.preview) << "a recomputation gives the same bytes";
    expectSameSettings(loaded, saved);
    EXPECT_TRUE(loaded.preview == saved.preview) << "the reopened project shows the preview it was saved with";

    // An undo point set before the filter changes brings the look back. Undo points always pack their side
    // files, so the preview is compared by its size only.
    w.setUndoAct->trigger();
    auto* dock = w.findChild<HDRPostProcessingDockWidget*>();
    dock->m_pColorFilterRedButton->click();
    dock->m_pGreyIntensitySlider->setValueSilently(40);
    emit dock->m_pGreyIntensitySlider->valueUpdated();
    dock->m_pFilmTypeCombo->setCurrentIndex(0);
    ASSERT_NE(lookOf(w).film, loaded.film);
    w.getUndoAct->trigger();
    expectSameSettings(lookOf(w), loaded);
}

} // namespace
