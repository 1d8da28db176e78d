// The statistics dialog: its fixed layout and a report that is rebuilt at every showing.
#include "app/statistic/HDRStatisticWindow.h"
#include "model/scoped_home.h"
#include "model/services/HDRStatistic.h"

#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// The window is built once and shown twice, with the counter raised while it is hidden. A report
// built only in the constructor would still say 1 at the second showing.
TEST(StatisticWindow, ShowsAFreshReportAtEveryShowing) {
    oktest::ScopedHome home;
    HDRStatistic statistic(home.settingsFolder());
    statistic.add("m_iAboutOpened", 1);
    HDRStatisticWindow window(nullptr, &statistic);

    EXPECT_EQ(window.windowTitle(), "Statistic Window Title");
    ASSERT_NE(window.browser(), nullptr);
    EXPECT_EQ(window.browser()->size(), QSize(600, 600));
    // Equal minimum and maximum sizes pin the browser, so no layout can stretch or shrink it away
    // from 600 by 600.
    EXPECT_EQ(window.browser()->minimumSize(), window.browser()->maximumSize());
    EXPECT_TRUE(window.browser()->isReadOnly());
    ASSERT_NE(window.exitButton(), nullptr);
    EXPECT_EQ(window.exitButton()->text(), "Statistic Exit");
    EXPECT_EQ(window.exitButton()->minimumSize(), QSize(76, 34));
    EXPECT_EQ(window.exitButton()->maximumSize(), QSize(76, 34));
    EXPECT_EQ(window.exitButton()->toolTip(), "<H4><p>tooltip StatistikWindow verlassen</p></H4><p></p>");

    window.show();
    EXPECT_TRUE(window.browser()->toPlainText().contains("About Fenster angezeigt: 1"));

    window.exitButton()->click();
    EXPECT_FALSE(window.isVisible());
    // The count accumulates: the 1 added before the window was built plus this 1 gives the 2
    // expected in the next report.
    statistic.add("m_iAboutOpened", 1);
    window.show();
    EXPECT_TRUE(window.browser()->toPlainText().contains("About Fenster angezeigt: 2"));
    window.close();
}

} // namespace
