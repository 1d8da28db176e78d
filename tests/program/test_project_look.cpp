// The look of a picture survives its project: a blue grey filter at full intensity and the infrared film type,
// set over a preset, are saved with the project, and a new window that opens the project shows the same
// settings and the same preview, byte for byte.
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "gui/viewers/hdr_image_preview.h"
#include "workflow_support.h"

#include "app/project/CProjectStore.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

namespace {

using oktest::WorkflowTest;

struct Look {
    float hue = 0.0f;
    float intensity = 0.0f;
    int film = -1;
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
    return look;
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
        presets->labelClicked(tile);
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
    EXPECT_EQ(loaded.film, saved.film);
    EXPECT_FLOAT_EQ(loaded.hue, saved.hue);
    EXPECT_FLOAT_EQ(loaded.intensity, saved.intensity);
    EXPECT_EQ(loaded.preview.size(), saved.preview.size());
    EXPECT_TRUE(loaded.preview == saved.preview) << "the reopened project shows the preview it was saved with";
}

} // namespace
