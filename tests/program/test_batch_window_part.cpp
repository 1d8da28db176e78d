// The main window's batch window: built once as a named child, it lists the HDR operator dock's presets, follows
// the dock's current preset and sizes its series list by the main window's height.
#include "program_support.h"

#include "gui/batch/HDRBatchWindow.h"
#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPresetsDockWidget.h"

#include <QComboBox>
#include <QScrollArea>

namespace {

using BatchWindowPartTest = oktest::MainWindowTest;

TEST_F(BatchWindowPartTest, TheBatchWindowReadsTheOperatorDockAndTheWindowHeight) {
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    testing::internal::GetCapturedStdout();
    auto* batch = w.findChild<HDRBatchWindow*>("batch_window");
    ASSERT_NE(batch, nullptr);
    auto* dock = w.findChild<HDROperatorDockWidget*>();
    ASSERT_NE(dock, nullptr);
    ASSERT_GT(dock->m_pPresetCombo->count(), 1);
    dock->m_pPresetCombo->setCurrentIndex(dock->m_pPresetCombo->count() - 1);
    w.resize(1200, 1000);

    batch->setBrowserMode(false);
    batch->show();
    QStringList texts;
    for (int i = 0; i < batch->hdrPresetCombo()->count(); ++i)
        texts << batch->hdrPresetCombo()->itemText(i);
    QStringList dockTexts;
    for (int i = 0; i < dock->m_pPresetCombo->count(); ++i)
        dockTexts << dock->m_pPresetCombo->itemText(i);
    EXPECT_EQ(texts, dockTexts);
    EXPECT_EQ(batch->hdrPresetCombo()->currentText(), dock->m_pPresetCombo->currentText());
    EXPECT_EQ(batch->seriesArea()->height(), std::max(w.height() - 440, 315));
    // The post-processing presets are the presets dock's tiles, in tile order.
    auto* presets = w.findChild<HDRPresetsDockWidget*>();
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(batch->presetCombo()->count(), presets->presetCount());
    ASSERT_GT(presets->presetCount(), 0);
    for (int i = 0; i < presets->presetCount(); ++i)
        EXPECT_EQ(batch->presetCombo()->itemText(i), presets->presetAt(i)->title()) << i;
    batch->grab().save("/tmp/b1-program-batch.png");
    batch->close();
    EXPECT_EQ(MP_UI_GetBatchMode(), 0);
}

} // namespace
