// The main window's service slots: check marks kept in step, counters, web pages, the style menu, and the
// info dock's size rules.
#include "program_support.h"

#include "app/style/CStyleEngine.h"
#include "gui/widgets/safe_links.h"
#include "model/services/HDRStatistic.h"
#include "program/HDRInfoDockWidget.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMainWindow>
#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

using oktest::MainWindowTest;

namespace {

// Receives what the window hands to the desktop's URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Desktop URL handlers are process-wide and keyed by scheme. "file" is registered as well, so
    // that a file URL which slips past the window's check ends up in the list and fails the test
    // instead of starting a program. Qt calls "open" by name through the meta-object, so it must
    // stay a slot of a Q_OBJECT class.
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Gives the schemes back to the desktop; otherwise the registration would reach beyond the
    // test.
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // In the order of the calls; the tests rely on the positions and on the count.
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

// A translation of a few keys, installed for the lifetime of the object.
class KeyTranslator : public QTranslator {
  public:
    // Qt asks the translator installed last first, so these texts win over those of any translator
    // installed earlier.
    explicit KeyTranslator(QMap<QString, QString> texts) : texts_(std::move(texts)) {
        QCoreApplication::installTranslator(this);
    }
    ~KeyTranslator() override { QCoreApplication::removeTranslator(this); }
    // The base class counts as empty while no translation file is loaded; the texts here come from
    // the map instead.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        (void)context;
        (void)disambiguation;
        (void)n;
        // A key that is not in the map gives a null string, which Qt takes as "not translated
        // here" and looks further. The context is ignored, so a key matches wherever it is used.
        return texts_.value(QString::fromUtf8(source));
    }

  private:
    QMap<QString, QString> texts_;
};

} // namespace

TEST_F(MainWindowTest, HistogramActionsKeepEachOtherInStep) {
    HDRMainWindow& w = build();
    // trigger() does nothing on a disabled action.
    w.showHistogramAct->setEnabled(true);
    w.showHistogramMenuAct->setEnabled(true);
    w.showHistogramAct->trigger();
    EXPECT_TRUE(w.showHistogramMenuAct->isChecked());
    w.showHistogramMenuAct->trigger();
    EXPECT_FALSE(w.showHistogramAct->isChecked());
    w.showHistogramAct->trigger();
    // The trigger before this checked both actions again, so closing the dock has two marks to
    // clear.
    w.histogramDockClosed();
    EXPECT_FALSE(w.showHistogramAct->isChecked());
    EXPECT_FALSE(w.showHistogramMenuAct->isChecked());
    // Called without one of the two actions as sender, the slot changes nothing.
    w.showHistogramMenuAct->setChecked(true);
    w.showHistogramClicked();
    EXPECT_FALSE(w.showHistogramAct->isChecked());
}

TEST_F(MainWindowTest, ExifIsCountedOncePerCheckAndInfoFollowsItsAction) {
    HDRMainWindow& w = build();
    w.showExifAct->setEnabled(true);
    w.showExifAct->trigger();
    w.showExifAct->trigger();
    // The second trigger unchecks the action; a counter that ran on every click would stand at 2.
    EXPECT_EQ(w.m_pStatistic->counter("m_iExifViewed"), 1);

    // While the info action is disabled (start page) the dock stays hidden even when asked for.
    w.setInfoChecked(true);
    // isHidden() tells the dock's own state, while isVisible() would also depend on the main
    // window being shown.
    EXPECT_TRUE(w.m_pInfoDockWidget->isHidden());
    w.showInfoAct->setEnabled(true);
    w.setInfoChecked(true);
    EXPECT_FALSE(w.m_pInfoDockWidget->isHidden());
    w.m_pInfoDockWidget->close();
    EXPECT_FALSE(w.showInfoAct->isChecked());
}

TEST_F(MainWindowTest, WebPagesOpenOnlyForWebAddresses) {
    HDRMainWindow& w = build();
    UrlCatcher catcher;
    {
        KeyTranslator translation({{"Homepage URL", "https://CODE_HOMEPAGEURL"},
                                   {"UpdatePage URL", "https://code_updatepageurl/news"}});
        w.homepage();
        w.updatePage();
    }
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened.at(0), QUrl("https://www.example.org/orvane-kestova"));
    EXPECT_EQ(catcher.opened.at(1), QUrl("https://www.example.org/orvane-kestova/news"));
    {
        KeyTranslator translation({{"Homepage URL", "file:///etc/passwd"}});
        testing::internal::CaptureStdout();
        w.homepage();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "URL not opened: file:///etc/passwd\n");
    }
    EXPECT_EQ(catcher.opened.size(), 2);
    // Both homepage() calls count, the refused one too; updatePage() does not add to this counter.
    EXPECT_EQ(w.m_pStatistic->counter("m_iHomepageOpened"), 2);
}

TEST_F(MainWindowTest, TheStartTextNamesTheStartImageAndTheHomepage) {
    // Must be installed before build(), since the start text is already complete when build()
    // returns.
    KeyTranslator translation({{"Orvane Kestova Start", "<img src='images/STARTUP.png'> code_homepageurl"}});
    EXPECT_EQ(build().m_sStartText, "<img src='images/orvanestartuppro.png'> www.example.org/orvane-kestova");
}

TEST_F(MainWindowTest, TheLinkHelperRefusesEverythingButWebAndMail) {
    UrlCatcher catcher;
    // The upper-case scheme passes because QUrl stores schemes in lower case. A bare path and the
    // empty address have no scheme and are refused.
    const struct {
        const char* url;
        bool opens;
    } cases[] = {{"https://www.example.org/orvane-kestova", true},
                 {"HTTP://www.example.org", true},
                 {"mailto:someone@example.org", true},
                 {"file:///etc/passwd", false},
                 {"/usr/bin/xterm", false},
                 {"javascript:alert(1)", false},
                 {"", false}};
    for (const auto& c : cases) {
        catcher.opened.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(OpenWebLink(QUrl(QString::fromLatin1(c.url))), c.opens) << c.url;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(catcher.opened.size(), c.opens ? 1 : 0) << c.url;
        EXPECT_EQ(out.find("URL not opened: ") == 0, !c.opens) << c.url << out;
    }
}

TEST_F(MainWindowTest, ChoosingTheActiveFixedStyleKeepsItsCheckMark) {
    HDRMainWindow& w = build();
    QAction* style4 = w.m_pStyleSheet4Act;
    ASSERT_TRUE(style4->isChecked());
    style4->trigger(); // first start: the stored defaults become style 4's own colour and corners
    EXPECT_EQ(w.styleEngine()->ReadStyleColor(), 12566463);
    EXPECT_FALSE(w.styleEngine()->ReadStyleBorder());
    EXPECT_TRUE(style4->isChecked());
    // Outside an exclusive group, trigger() unchecks a checked action, so the mark has to survive
    // even when the style stays the same.
    style4->trigger(); // nothing changes now, and the mark stays
    EXPECT_TRUE(style4->isChecked());
    w.m_pStyleSheet2Act->trigger();
    EXPECT_TRUE(w.m_pStyleSheet2Act->isChecked());
    EXPECT_FALSE(style4->isChecked());
    EXPECT_EQ(w.styleEngine()->ReadStyleCode(), 1);
}

TEST_F(MainWindowTest, InfoDockSizeRulesFollowItsPlace) {
    HDRMainWindow& w = build();
    w.show();
    HDRInfoDockWidget* dock = w.m_pInfoDockWidget;
    EXPECT_EQ(dock->minimumSize(), QSize(1, 1));
    EXPECT_EQ(dock->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    w.showInfoAct->setEnabled(true);
    w.setInfoChecked(true);
    dock->setSizeConstrained(true);
    EXPECT_EQ(w.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    // Docked at the bottom, equal minimum and maximum fix the height; floating, the same call sets
    // a minimum size instead.
    EXPECT_EQ(dock->minimumHeight(), 188);
    EXPECT_EQ(dock->maximumHeight(), 188);
    dock->setFloating(true);
    dock->setSizeConstrained(true);
    EXPECT_EQ(dock->minimumSize(), QSize(282, 200));
    dock->setSizeConstrained(false);
    EXPECT_EQ(dock->minimumSize(), QSize(1, 1));

    dock->setInfoText("<b>fragment</b>");
    EXPECT_TRUE(dock->infoHtml().startsWith("<!DOCTYPE HTML"));
    EXPECT_TRUE(dock->infoHtml().contains("</html>"));
}

TEST_F(MainWindowTest, PresetPreviewsResumeOnlyWhenTheOutermostPauseEnds) {
    HDRMainWindow& w = build();
    QTimer previews;
    QDialog combine;
    // The window only borrows these two locals; the pointers are cleared at the end, before the
    // objects go out of scope.
    w.m_pPresetsRefreshTimer = &previews;
    w.m_pPresetCombineWindow = &combine;
    const struct {
        int pausedBefore;
        bool runsAfter;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        previews.start(1000);
        // The counter is static and outlives the window, so each round has to bring it back to 0.
        HDRMainWindow::s_iPresetsPause = c.pausedBefore;
        if (c.pausedBefore > 0)
            previews.stop();
        bool stoppedWhileOpen = false;
        // Queued before the call because presetCombineClicked() returns only after the dialog
        // closes. The lambda runs in the dialog's event loop, notes whether the previews stand
        // still, and closes it. Had it not run by then, the flag would still be false and the
        // check would fail.
        QTimer::singleShot(0, &combine, [&] {
            stoppedWhileOpen = !previews.isActive();
            combine.reject();
        });
        w.presetCombineClicked();
        EXPECT_TRUE(stoppedWhileOpen) << c.pausedBefore;
        EXPECT_EQ(HDRMainWindow::s_iPresetsPause, c.pausedBefore);
        EXPECT_EQ(previews.isActive(), c.runsAfter) << c.pausedBefore;
        if (c.runsAfter) {
            // Resuming restarts the timer with its own short interval, not with the 1000 ms set
            // above.
            EXPECT_EQ(previews.interval(), 20);
        }
        // Leaving the outer levels one by one restarts the previews only at the last.
        while (HDRMainWindow::s_iPresetsPause > 0) {
            // With 2 levels, the first pass goes from 2 to 1 and the timer must still be stopped
            // at the next check; the second goes from 1 to 0 and starts it. With 0 the loop is
            // skipped.
            EXPECT_FALSE(previews.isActive());
            w.ResumePresetsTimer();
        }
        EXPECT_TRUE(previews.isActive());
    }
    w.m_pPresetsRefreshTimer = nullptr;
    w.m_pPresetCombineWindow = nullptr;
}

#include "test_service_slots.moc"
