// The main window's batch window: built once as a named child, it lists the HDR operator dock's presets, follows
// the dock's current preset and sizes its series list by the main window's height; a run with the window's own
// docks writes what the interface thread computes.
#include "program_support.h"
#include "support/batch_results.h"

#include "gui/batch/HDRBatchWindow.h"
#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPresetGroupBox.h"
#include "gui/operators/HDRPresetsDockWidget.h"

#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "pipeline/CPostProcessing.h"
#include "pipeline/ImageWriter.h"
#include "support/grab_dir.h"

#include <FreeImage.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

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
    oktest::keepGrab(batch->grab(), "b1-program-batch.png");
    batch->close();
    EXPECT_EQ(MP_UI_GetBatchMode(), 0);
}

} // namespace

// The run through the main window's own peers: the HDR operator dock's current operator and a shipped
// factory preset of the presets dock. Three 600 x 500 photographs processed by the batch window's worker
// give the same bytes as the same list, operator and preset on the interface thread, at 1, 2 and 16 engine
// tasks, with never more than one full-size series alive.
namespace {

// The run with real kernels takes long under the sanitizers.
bool waitLong(const std::function<bool()>& condition) { return oktest::waitUntil(condition, 300000); }

void writePhoto(const QString& path, int seed) {
    const int w = 600, h = 500;
    FIBITMAP* bitmap = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < w; ++x) {
            row[3 * x + FI_RGBA_RED] = BYTE((x * 255 / w + seed * 37) & 0xFF);
            row[3 * x + FI_RGBA_GREEN] = BYTE((y * 255 / h + seed * 11) & 0xFF);
            row[3 * x + FI_RGBA_BLUE] = BYTE(((x * y) / 97 + seed * 53) & 0xFF);
        }
    }
    EXPECT_TRUE(FreeImage_Save(FIF_PNG, bitmap, QFile::encodeName(path).constData(), 0)) << path.toStdString();
    FreeImage_Unload(bitmap);
}

// What the interface thread gives for one photograph with the dock's operator and the preset's stack.
void referenceResult(HDROperatorDockWidget& dock, const CPostProcessing& stack, const QString& photo,
                     const QString& out) {
    CApplicationSettings* settings = CApplicationSettings::instance();
    const bool before = settings->previewMode;
    settings->previewMode = false;
    {
        CExposureSeries series;
        series.m_bBatchSeries = true; // no project bookkeeping in the window; the computation is the same
        series.m_hdrKernelName = dock.currentKernelName();
        dock.currentOperatorParameters(&series.m_hdrParameters[0][0]);
        VecSExp list(1);
        list[0].path = photo;
        series.LoadExposures(list);
        ASSERT_FALSE(series.m_exposures.isEmpty());
        CPostProcessing preset(stack);
        preset.setExposureSeries(&series);
        ASSERT_TRUE(CPostProcessing::allocateBuffer(series.m_pImage, series.m_iWidth, series.m_iHeight,
                                                    series.m_iWidth, series.m_iHeight, false));
        preset.Process(series.m_iWidth, series.m_iHeight, false);
        ASSERT_TRUE(writeImageFile(out, CPostProcessing::fullBuffer(), 100, false, series.m_iWidth,
                                   series.m_iHeight, series.m_exposures.first()->FilePath(), nullptr));
        preset.setExposureSeries(nullptr);
    }
    settings->previewMode = before;
}

TEST_F(BatchWindowPartTest, ARunWithTheOperatorDockAndAFactoryPresetEqualsTheInterfaceThreadAtAnyTaskCount) {
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    testing::internal::GetCapturedStdout();
    auto* batch = w.findChild<HDRBatchWindow*>("batch_window");
    auto* dock = w.findChild<HDROperatorDockWidget*>();
    auto* presets = w.findChild<HDRPresetsDockWidget*>();
    ASSERT_TRUE(batch && dock && presets);
    ASSERT_FALSE(dock->currentKernelName().isEmpty());

    // A factory preset whose kernels draw no random numbers and read no animation counter: tone mapping and
    // local contrast ("Natürlich ausgewogen").
    const QStringList wanted{"MP_calcPixelTMmeanlog", "MP_calcPixelLocalContrast"};
    int presetIndex = -1;
    for (int i = 0; i < presets->presetCount() && presetIndex < 0; ++i) {
        QStringList kernels;
        if (const CPostProcessing* tileStack = presets->presetAt(i)->stack())
            for (const SOperator& op : tileStack->m_operators)
                kernels << op.Kernel;
        if (kernels == wanted && presets->presetAt(i)->title().contains(QString::fromUtf8("Natürlich ausgewogen")))
            presetIndex = i;
    }
    ASSERT_GE(presetIndex, 0);
    const CPostProcessing* stack = presets->presetAt(presetIndex)->stack();

    QTemporaryDir source, target, refs;
    for (int i = 0; i < 3; ++i)
        writePhoto(source.path() + QString("/p%1.png").arg(i), i + 1);

    const int tasksBefore = MP_UI_GetThreadCount();
    for (int tasks : {1, 2, 16}) {
        testing::internal::CaptureStdout();
        MP_UI_Init("", tasks);
        // The interface thread's pictures, made once with one task: a run at any task count gives them.
        if (tasks == 1) {
            for (int i = 0; i < 3; ++i)
                referenceResult(*dock, *stack, source.path() + QString("/p%1.png").arg(i),
                                refs.path() + QString("/p%1_png.jpg").arg(i));
        }
        for (const QString& f : QDir(target.path()).entryList(QDir::Files))
            QFile::remove(target.path() + "/" + f);
        HDRBatchWindow::resetRunSeriesCount();

        batch->setBrowserMode(false);
        batch->show();
        batch->sourceEdit()->setText(source.path());
        ASSERT_TRUE(waitLong([batch] { return !batch->isLoading() && batch->previewsDone(); }));
        ASSERT_EQ(batch->seriesWidgets().size(), 3);
        batch->targetEdit()->setText(target.path());
        batch->formatCombo()->setCurrentIndex(batch->formatCombo()->findData(".jpg"));
        batch->presetCombo()->setCurrentIndex(presetIndex);
        ASSERT_TRUE(waitLong([batch] { return batch->previewsDone(); }));
        if (tasks == 1)
            oktest::keepGrab(batch->grab(), "b1-program-batch-run.png");
        batch->startClicked();
        ASSERT_TRUE(waitLong([batch] { return !batch->isRunning(); }));
        testing::internal::GetCapturedStdout();

        oktest::expectThreeResultsEqual(target.path(), refs.path(), "p", tasks);
        EXPECT_EQ(HDRBatchWindow::peakRunSeries(), 1) << "one full-size series at a time";
        EXPECT_EQ(HDRBatchWindow::liveRunSeries(), 0);
        batch->close();
    }
    testing::internal::CaptureStdout();
    MP_UI_Init("", tasksBefore);
    testing::internal::GetCapturedStdout();
}

} // namespace
