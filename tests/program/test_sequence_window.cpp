// The sequence outputs' entries in the real main window: the HDR operator dock's depth-map button and the
// post-processing dock's web-animation button reach the window's commands.
#include "program_support.h"

#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "model/exposure/CExposureSeries.h"
#include "support/dialog_seam_double.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

using SequenceWindow = oktest::MainWindowTest;
using oktest::clickThroughWindow;
using Kind = oktest::RecordingDialogSeam::Kind;

TEST_F(SequenceWindow, DepthMapButtonReachesTheWindowsCommand) {
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    w.ensureExposureSeries();
    testing::internal::GetCapturedStdout();
    auto* dock = w.findChild<HDROperatorDockWidget*>();
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->m_pDepthMapGroup->isHidden()) << "the group is not offered";

    CExposureSeries* series = CExposureSeries::current();
    ASSERT_NE(series, nullptr);
    std::vector<quint16> map(8 * 6 * 3, 1000);
    series->m_pDepthMap = map.data();
    series->m_iDepthMapWidth = 8;
    series->m_iDepthMapHeight = 6;

    oktest::RecordingDialogSeam seam;
    oktest::ScopedDialogSeam guard(&seam);
    dock->setFloating(true);
    dock->show();
    dock->m_pDepthMapGroup->show();
    dock->setFixedHeight(900); // the dock keeps the height of its first row unless told otherwise
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    testing::internal::CaptureStdout();
    clickThroughWindow(dock->m_pDepthSaveButton);
    const std::string console = testing::internal::GetCapturedStdout();
    series->m_pDepthMap = nullptr;
    series->m_iDepthMapWidth = series->m_iDepthMapHeight = 0;

    const auto saves = seam.of(Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u) << console;
    EXPECT_EQ(saves[0].caption, "Tiefenkarte speichern");
    EXPECT_TRUE(saves[0].startPath.endsWith("_depthmap"));
}

TEST_F(SequenceWindow, WebAnimationButtonReachesTheWindowsCommand) {
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    testing::internal::GetCapturedStdout();
    auto* dock = w.findChild<HDRPostProcessingDockWidget*>();
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    dock->show();
    dock->m_pWebAnimGroup->show();
    dock->resize(420, 1000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    // Without a result the command ends before its dialog with its console line.
    testing::internal::CaptureStdout();
    clickThroughWindow(dock->m_pWebAnimSaveButton);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("saveWebAnimation: no series"), std::string::npos) << console;
}

} // namespace
