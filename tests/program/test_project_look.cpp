// The look of a picture survives its project: a blue grey filter at full intensity and the infrared film
// type, set over a preset, are saved with the project, and a new window that opens the project shows the same
// settings, the same chosen preset and the same preview; an undo point set before the filter changes brings
// the look back as well. Side files written raw give the picture back byte for byte; packed ones (the
// default, and always for undo points) give back what the packing keeps, and the preview stays within its
// loss.
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "model/services/FolderHandle.h"
#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPresetsDockWidget.h"
#include "gui/viewers/hdr_image_preview.h"
#include "gui/widgets/hdr_exposure_label.h"
#include "workflow_support.h"

#include "app/project/CProjectStore.h"
#include "engine/image/mp_codec.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/IProject.h"
#include "support/photo_like_image.h"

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
    int width = 0, height = 0;
    QImage preview;
    std::vector<uint16_t> picture; // the full-size picture the result is computed from
};

Look lookOf(HDRMainWindow& w) {
    QCoreApplication::processEvents();
    auto* dock = w.findChild<HDRPostProcessingDockWidget*>();
    Look look;
    look.hue = dock->m_pGreyHueSlider->relativeValue();
    look.intensity = dock->m_pGreyIntensitySlider->relativeValue();
    look.film = dock->m_pFilmTypeCombo->currentIndex();
    look.preview = HDRImagePreview::previewLabel()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    if (w.m_pExposureSeries && w.m_pExposureSeries->m_exposures.size() == 1) {
        const CExposure* p = w.m_pExposureSeries->m_exposures.front();
        look.picture.assign(p->m_pImage, p->m_pImage + size_t(p->m_iWidth) * size_t(p->m_iHeight) * 3);
        look.width = p->m_iWidth;
        look.height = p->m_iHeight;
    }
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

// Every setting of the window as its project holds it: the keys of every participant but the series, whose
// picture is compared on its own.
QMap<QString, QString> settingsOf(const QString& folder) {
    EXPECT_TRUE(QDir().mkpath(folder));
    QSettings file(folder + "/settings.ini", QSettings::IniFormat);
    file.clear();
    for (int slot = 0; slot < IProject::kSlotCount; ++slot)
        if (IProject* p = IProject::participant(slot); p && !dynamic_cast<CExposureSeries*>(p)) {
            EXPECT_TRUE(p->saveToProject(&file, FolderHandle::open(folder)));
        }
    QMap<QString, QString> keys;
    for (const QString& key : file.allKeys())
        keys.insert(key, file.value(key).toString());
    EXPECT_GT(keys.size(), 78) << "the post-processing dock's keys and more";
    return keys;
}

// A click on the tile's thumbnail through the window, as the mouse gives it.
void clickTile(HDRMainWindow& w, HDRPresetGroupBox* tile) {
    w.findChild<HDRPresetsDockWidget*>()->tileArea()->ensureWidgetVisible(tile);
    QCoreApplication::processEvents();
    QWidget* label = tile->previewLabel();
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      label->mapTo(&w, label->rect().center()));
}

// A JPEG of the landscape-like picture: textures, hard edges and grain, which the packing's block transform
// cannot keep exactly (smooth ramps it nearly does).
void writePhotoJpeg(const QString& path, int w, int h) {
    const std::vector<uint16_t> picture = oktest::photoLikeImage(w, h);
    FIBITMAP* b = FreeImage_Allocate(w, h, 24);
    ASSERT_TRUE(b);
    for (int y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const uint16_t* rgb = &picture[(size_t(y) * size_t(w) + size_t(x)) * 3];
            line[x * 3 + FI_RGBA_RED] = BYTE(rgb[0] >> 8);
            line[x * 3 + FI_RGBA_GREEN] = BYTE(rgb[1] >> 8);
            line[x * 3 + FI_RGBA_BLUE] = BYTE(rgb[2] >> 8);
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, b, QFile::encodeName(path).constData(), JPEG_QUALITYSUPERB));
    FreeImage_Unload(b);
}

// The picture as packed side files give it back: packed and unpacked with the project's mode.
std::vector<uint16_t> packedAndUnpacked(const Look& look, int mode) {
    std::vector<uint16_t> picture = look.picture;
    EXPECT_EQ(MP_PackImage(picture.data(), look.width, look.height, mode), 0);
    EXPECT_EQ(MP_UnpackImage(picture.data(), look.width, look.height, mode), 0);
    return picture;
}

// What the packing may change, as its block transform is built: each coefficient is kept to the nearest step
// of 64 of the orthonormal 8 x 8 transform, so (the transform keeping sums of squares) a block's error has a
// root mean square of at most 32, plus 1 for the truncating inverse; single values reach further where the
// errors of a block add up, up to the codec's own bound of 128. The preview follows the preset: its tone
// mapping works on logarithms and its local contrast steepens, so in the deepest shadows a few values move by
// many levels while the mean stays far below one. Measured on this picture: worst 29 levels, mean 0.065, one
// value in sixteen moved. A fault that loses more than the packing (another mode, a shifted row, a lost
// channel) moves the mean by whole levels.
void expectWithinPackingLoss(const Look& got, const Look& before) {
    ASSERT_EQ(got.picture.size(), before.picture.size());
    int worst = 0;
    double squares = 0.0;
    for (size_t i = 0; i < got.picture.size(); ++i) {
        const int d = std::abs(int(got.picture[i]) - int(before.picture[i]));
        worst = std::max(worst, d);
        squares += double(d) * d;
    }
    EXPECT_LE(worst, 128);
    EXPECT_LE(std::sqrt(squares / double(got.picture.size())), 33.0);

    ASSERT_EQ(got.preview.size(), before.preview.size());
    worst = 0;
    double sum = 0.0;
    for (int y = 0; y < got.preview.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(got.preview.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(before.preview.constScanLine(y));
        for (int x = 0; x < got.preview.width(); ++x)
            for (const int d : {std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x]))}) {
                worst = std::max(worst, d);
                sum += d;
            }
    }
    EXPECT_LE(worst, 48);
    EXPECT_LT(sum / (3.0 * got.preview.width() * got.preview.height()), 0.25);
}

TEST_F(WorkflowTest, TheLookOfAPictureSurvivesItsProject) {
    const QString photo = file("photo.jpg");
    writePhotoJpeg(photo, 480, 360);
    const int compress = MP_UI_GetCompressTemp();
    const auto restoreCompression = qScopeGuard([compress] { MP_UI_SetCompressTemp(compress); });
    // The same look saved twice: with the side files written raw and packed (the default).
    const QString projects[] = {file("raw.orvaneProject"), file("packed.orvaneProject")};
    Look saved;
    QMap<QString, QString> savedSettings;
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
        ASSERT_FALSE(saved.preview.isNull());
        ASSERT_FALSE(saved.picture.empty());
        savedSettings = settingsOf(file("saved"));
        for (int packed : {0, 1}) {
            MP_UI_SetCompressTemp(packed);
            w.projectStore()->m_sProjectFile = projects[packed];
            EXPECT_TRUE(w.projectStore()->saveProjectFile());
        }
        EXPECT_EQ(lookOf(w).picture, saved.picture) << "the save packs a copy, not the picture shown";
        window.reset();
    }
    MP_UI_SetFilmTypeMode(0);
    HDRMainWindow& w = build();
    selectAverageOperator(w);
    w.show();
    Look loaded;
    for (int packed : {0, 1}) {
        SCOPED_TRACE(packed ? "side files packed" : "side files raw");
        MP_UI_SetCompressTemp(packed);
        w.projectStore()->openProject(projects[packed]);
        loaded = lookOf(w);
        emit w.findChild<HDRPostProcessingDockWidget*>()->updateCurrentPostProcessing();
        EXPECT_TRUE(lookOf(w).preview == loaded.preview) << "a recomputation gives the same bytes";
        expectSameSettings(loaded, saved);
        EXPECT_EQ(settingsOf(file("loaded")), savedSettings);
        if (packed) {
            EXPECT_EQ(loaded.picture, packedAndUnpacked(saved, 8))
                << "the packing loses what it says, no more";
            expectWithinPackingLoss(loaded, saved);
        } else {
            EXPECT_EQ(loaded.picture, saved.picture);
            EXPECT_TRUE(loaded.preview == saved.preview)
                << "the reopened project shows the preview it was saved with";
        }
    }

    // An undo point set before the filter changes brings the look back. Undo points are written packed even
    // with the switch off, and the switch stays off.
    MP_UI_SetCompressTemp(0);
    w.setUndoAct->trigger();
    auto* dock = w.findChild<HDRPostProcessingDockWidget*>();
    dock->m_pColorFilterRedButton->click();
    dock->m_pGreyIntensitySlider->setValueSilently(40);
    emit dock->m_pGreyIntensitySlider->valueUpdated();
    dock->m_pFilmTypeCombo->setCurrentIndex(0);
    ASSERT_NE(lookOf(w).film, loaded.film);
    w.getUndoAct->trigger();
    EXPECT_EQ(MP_UI_GetCompressTemp(), 0);
    const Look restored = lookOf(w);
    expectSameSettings(restored, loaded);
    EXPECT_EQ(settingsOf(file("undone")), savedSettings);
    EXPECT_EQ(restored.picture, packedAndUnpacked(loaded, 8));
    expectWithinPackingLoss(restored, loaded);
}

} // namespace
