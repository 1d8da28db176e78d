// A grab of the shown main window into the build tree. Under Xvfb (QT_QPA_PLATFORM=xcb xvfb-run -s
// "-screen 0 1920x1080x24" program_tests --gtest_filter=*Grab*) it shows the window as a user sees it.
#include "program_support.h"

#include "program/HDRInfoDockWidget.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>
#include <QToolBar>
#include <QToolButton>

using oktest::MainWindowTest;

TEST_F(MainWindowTest, GrabOfTheShownWindowHasTheStartPageAndTheToolBarIcons) {
    if (QGuiApplication::platformName() != "offscreen")
        ScreenSeam::overrideScreenSize(std::nullopt); // the real 1920 x 1080 screen
    // The German interface as shipped, with the start page's picture from the program folder.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(OK_PROGRAM_DIR) + "/translations/tarvik_de_DE.qm"));
    QCoreApplication::installTranslator(&german);
    HDRMainWindow& w = build();
    w.m_pInfoDockWidgetStart->browser()->setSearchPaths({QStringLiteral(OK_PROGRAM_DIR)});
    w.m_pInfoDockWidgetStart->setInfoText(w.m_sStartText);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.windowHandle()));
    QTest::qWait(200);
    EXPECT_TRUE(w.m_pInfoDockWidgetStart->isVisible());
    const QImage image = w.grab().toImage();
    EXPECT_EQ(image.size(), w.size());
    const QString path = QStringLiteral(OK_BINARY_DIR) + "/main_window.png";
    EXPECT_TRUE(image.save(path)) << path.toStdString();

    // The start set's four buttons show drawn icons.
    int drawn = 0;
    for (QAction* action : w.m_pToolBar->actions()) {
        if (action->isSeparator())
            continue;
        auto* button = qobject_cast<QToolButton*>(w.m_pToolBar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        const QImage icon = button->icon().pixmap(32, 32).toImage();
        bool painted = false;
        for (int y = 0; y < icon.height() && !painted; ++y)
            for (int x = 0; x < icon.width() && !painted; ++x)
                painted = qAlpha(icon.pixel(x, y)) > 0;
        drawn += painted ? 1 : 0;
    }
    EXPECT_EQ(drawn, 4);
    EXPECT_TRUE(w.m_pInfoDockWidgetStart->infoText().contains("images/orvanestartuppro.png"));
    QCoreApplication::removeTranslator(&german);
}
