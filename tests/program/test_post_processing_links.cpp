// The main window's links to the post-processing dock: the batch window reads and sets the dock's structure
// type, the dock toggles the preview's mode button through the window's preview link, and the spot-repair
// adapter hands the painter the result the window shows.
#include "program_support.h"

#include "gui/batch/HDRBatchWindow.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/viewers/hdr_image_preview.h"
#include "model/services/CApplicationSettings.h"
#include "program/post_processing_adapters.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTest>
#include <QTranslator>

#include <tuple>
#include <vector>

namespace {

using PostProcessingLinks = oktest::MainWindowTest;

// Drives the built main window from outside and reads the effect in the post-processing dock,
// which dockOf finds among the window's children. One test shows and closes the batch window, one
// clicks the spot-repair button with a recording painter behind the adapter, and one only saves
// pictures, skipping itself unless a folder is set. The dock comes back null when the window holds
// none, so the tests assert it before use. Preview mode lives in the application settings
// singleton, so the test that switches it puts it back at the end.
HDRPostProcessingDockWidget* dockOf(HDRMainWindow& w) { return w.findChild<HDRPostProcessingDockWidget*>(); }

TEST_F(PostProcessingLinks, TheBatchWindowClearsAndRestoresTheStructureType) {
    // Keeps whatever the window prints while being built out of the test's output. The capture
    // must end before the assertions, since gtest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    testing::internal::GetCapturedStdout();
    HDRPostProcessingDockWidget* dock = dockOf(w);
    ASSERT_NE(dock, nullptr);
    auto* batch = w.findChild<HDRBatchWindow*>("batch_window");
    ASSERT_NE(batch, nullptr);
    // A value other than 0, so that both the clearing on show and the restoring on close change
    // something the test can see.
    dock->setStructureType(5);

    batch->setBrowserMode(false);
    batch->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->structureType(), 0);
    batch->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->structureType(), 5);
    // The value alone could be restored without the buttons following, so the button with the same
    // index is checked too.
    EXPECT_TRUE(dock->m_pStructureTypeButtons[5]->isChecked());
}

TEST_F(PostProcessingLinks, SpotRepairTogglesThePreviewButtonAndPaintsTheShownResult) {
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    testing::internal::GetCapturedStdout();
    HDRPostProcessingDockWidget* dock = dockOf(w);
    ASSERT_NE(dock, nullptr);
    QPushButton* mode = w.m_pPreview->previewModeButton();
    ASSERT_NE(mode, nullptr);

    // Stands in for the painter and records each call. Preview mode has to be read inside exec,
    // because by the time the click returns it is expected to be switched back.
    struct Painter : IStencilPainter {
        std::vector<std::tuple<uint16_t*, int, int>> calls;
        bool previewModeDuring = false;
        void exec(uint16_t* buffer, int width, int height) override {
            calls.emplace_back(buffer, width, height);
            previewModeDuring = CApplicationSettings::instance()->previewMode;
        }
    } painter;
    // Deleted by hand further down, while the local painter whose address it was given still
    // exists.
    auto* link = new StencilPainterLink(&w, &painter);

    CApplicationSettings* settings = CApplicationSettings::instance();
    const bool wasOn = settings->previewMode;
    // Starts from an unchecked button. The setting is read only after this toggle, and the counter
    // is connected later still, so this preparation is not counted: from off, the click gives 2
    // toggles, on before exec and off after it.
    if (mode->isChecked())
        mode->toggle();
    const bool before = settings->previewMode;
    int toggles = 0;
    QObject::connect(mode, &QPushButton::toggled, &w, [&toggles] { ++toggles; });
    dock->m_pStencilOpenButton->click();
    if (!before) {
        EXPECT_EQ(toggles, 2) << "on for the dialog and off again";
        EXPECT_TRUE(painter.previewModeDuring);
    }
    EXPECT_EQ(settings->previewMode, before);
    ASSERT_EQ(painter.calls.size(), 1u);
    // No real picture has a size of -1, so a buffer call that leaves the sizes unset cannot match
    // by chance.
    int width = -1;
    int height = -1;
    uint16_t* shown = w.currentDisplayBuffer(width, height);
    // Compares addresses, not contents: a copy with equal pixels would fail.
    EXPECT_EQ(std::get<0>(painter.calls[0]), shown);
    EXPECT_EQ(std::get<1>(painter.calls[0]), width);
    EXPECT_EQ(std::get<2>(painter.calls[0]), height);
    delete link;
    if (settings->previewMode != wasOn)
        mode->toggle();
}

} // namespace

// With OK_GRAB_DIR set: the post-processing dock with its hidden groups shown for a look, after a few clicks,
// in German and English and in a light and a dark style.
TEST_F(PostProcessingLinks, GrabOfTheDockWithItsHiddenGroups) {
    const QByteArray folder = qgetenv("OK_GRAB_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "OK_GRAB_DIR names no folder";
    for (const char* language : {"de_DE", "en_GB"}) {
        // Installed before the window is built, so its texts are already translated as they are
        // created.
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(OK_PROGRAM_DIR) + "/translations/tarvik_" + language + ".qm"));
        QCoreApplication::installTranslator(&translator);
        testing::internal::CaptureStdout();
        HDRMainWindow& w = build();
        testing::internal::GetCapturedStdout();
        w.resize(1600, 1000);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
        HDRPostProcessingDockWidget* dock = dockOf(w);
        ASSERT_NE(dock, nullptr);
        dock->show();
        for (QWidget* g : {static_cast<QWidget*>(dock->m_pLightGroup), static_cast<QWidget*>(dock->m_pStructureGroup),
                           static_cast<QWidget*>(dock->m_pMoodGroup), static_cast<QWidget*>(dock->m_pOptimizerGroup),
                           static_cast<QWidget*>(dock->m_pStencilGroup), static_cast<QWidget*>(dock->m_pWebAnimGroup)})
            g->show();
        dock->m_pPanoramaModeBox->click();
        dock->m_pStructureTypeButtons[3]->click();
        dock->m_pMoodCombo->setCurrentIndex(6);
        dock->m_pMoodIncreaseButton->click();
        dock->m_optContrast.pButton->click();
        const std::pair<QAction*, const char*> styles[] = {{w.m_pStyleSheet4Act, "style4"},
                                                             {w.m_pStyleSheet1Act, "style1"}};
        for (const auto& [style, name] : styles) {
            style->trigger();
            QTest::qWait(100);
            // Grows the dock's inner widget to its full size hint, so the grab covers the whole
            // content and not just the part that fits the dock.
            dock->innerWidget()->adjustSize();
            QWidget* inner = dock->innerWidget();
            // Two languages times two styles give four pictures, for example
            // dock_de_DE_style4.png.
            const QString path = QString::fromLocal8Bit(folder) + QString("/dock_%1_%2.png").arg(language, name);
            EXPECT_TRUE(inner->grab().save(path)) << path.toStdString();
        }
        // The window goes before its translator is removed, so it never gets the language change,
        // and the next round builds a fresh one.
        window.reset();
        QCoreApplication::removeTranslator(&translator);
    }
}
