// A real photograph through the window: opened from its file, it ends in the presets stage with its picture
// in the preview; with OK_GRAB_DIR set, the shown window is saved there as a PNG for a look by eye.
#include "gui/viewers/hdr_image_preview.h"
#include "workflow_support.h"

#include <QLabel>

using oktest::WorkflowTest;

TEST_F(WorkflowTest, ARealPhotographOpensIntoThePresetsStage) {
    const QString photo = QString::fromLocal8Bit(qgetenv("OK_TEST_PHOTO"));
    if (photo.isEmpty() || !QFile::exists(photo))
        GTEST_SKIP() << "OK_TEST_PHOTO names no photograph";
    HDRMainWindow& w = buildWithDocks();
    selectAverageOperator(w);
    w.resize(1536, 864);
    w.loadImage(photo);
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.workflowStage(), 3);
    const QPixmap shown = HDRImagePreview::previewLabel()->pixmap();
    EXPECT_EQ(shown.size(), QSize(w.m_pExposureSeries->currentWidth(), w.m_pExposureSeries->currentHeight()));
    auto stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
    oktest::TileDouble tile;
    w.updatePostProcessing(stack.get(), &tile);
    QCoreApplication::processEvents();
    if (const QByteArray folder = qgetenv("OK_GRAB_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(folder) + "/main_window_photo.png"));
    }
}
