// The main window's compare dock and spot-repair window: both are built as the window's children, the compare
// action shows the dock and closing the dock unchecks the action.
#include "program_support.h"

#include "gui/tools/compare_dock.h"
#include "gui/tools/stencil_painter.h"

#include <QTest>

using oktest::MainWindowTest;

TEST_F(MainWindowTest, CompareActionShowsTheDockAndClosingUnchecksIt) {
    testing::internal::CaptureStdout();
    HDRMainWindow& w = build();
    testing::internal::GetCapturedStdout();
    auto* dock = w.findChild<CCompareDockWidget*>("compare_window");
    auto* painter = w.findChild<CStencilPainter*>("stencil_painter_window");
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(painter, nullptr);
    EXPECT_TRUE(dock->isHidden());

    QAction* compare = action("compareWindowAct");
    ASSERT_TRUE(compare->isEnabled());
    compare->trigger();
    EXPECT_TRUE(compare->isChecked());
    EXPECT_FALSE(dock->isHidden());
    dock->close();
    EXPECT_FALSE(compare->isChecked()) << "closing the dock unchecks its action";
}
