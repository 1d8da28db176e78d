// The about dialog: version line, the homepage in the legal notice, its boxes and its button.
#include "program_support.h"

#include "model/services/HDRStatistic.h"
#include "program/HDRAboutWindow.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>

using oktest::MainWindowTest;

namespace {

// Feeds the dialog one chosen legal notice without a translation file. The object is registered
// with the application from construction to destruction, so it must exist before the dialog that
// reads the notice is built.
class NoticeTranslator : public QTranslator {
  public:
    explicit NoticeTranslator(QString notice) : notice_(std::move(notice)) { QCoreApplication::installTranslator(this); }
    ~NoticeTranslator() override { QCoreApplication::removeTranslator(this); }
    // The base class counts as empty when no file is loaded, and installTranslator() would then
    // return false and announce no language change.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override {
        // A null string means "not translated here", so Qt falls back to the source text and other
        // labels keep their keys.
        return QByteArray(source) == "ORVANE About copyright text & links" ? notice_ : QString();
    }

  private:
    QString notice_;
};

} // namespace

TEST(AboutWindow, VersionBoxNamesTheVersionAndPutsTheHomepageIntoTheNotice) {
    const char* notices[] = {"see CODE_HOMEPAGEURL", "see code_homepageurl", "see Code_HomePageUrl"};
    for (const char* notice : notices) {
        NoticeTranslator translation(QString::fromLatin1(notice));
        HDRAboutWindow about(nullptr, "www.example.org/orvane-kestova");
        const QString text = about.versionBrowser()->toPlainText();
        EXPECT_TRUE(text.contains("V1.14.02132")) << text.toStdString();
        EXPECT_TRUE(text.contains("see www.example.org/orvane-kestova")) << notice << text.toStdString();
        EXPECT_FALSE(text.contains("homepageurl", Qt::CaseInsensitive)) << notice;
    }
}

TEST(AboutWindow, WithoutATranslationTheBoxesShowTheirKeys) {
    HDRAboutWindow about(nullptr, "x");
    QStringList titles;
    for (QGroupBox* box : about.groups())
        titles << box->title();
    EXPECT_EQ(titles, QStringList({"About Groupbox Version", "About Groupbox Credits", "About Groupbox License"}));
    EXPECT_EQ(about.okButton()->size(), QSize(76, 34));
    EXPECT_EQ(about.okButton()->toolTip(), "<H4><p>About verlassen</p></H4><p></p>");
    about.show();
    const QImage grab = about.grab().toImage();
    EXPECT_TRUE(grab.save(QStringLiteral(OK_BINARY_DIR) + "/about_window.png"));
}

TEST_F(MainWindowTest, AboutCountsItsUseAndRunsTheDialog) {
    HDRMainWindow& w = build();
    bool shown = false;
    // Queued before the trigger because shown is checked right after it: the timer has to fire in
    // the event loop that runs inside trigger(), where the click on the button ends the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = w.findChild<HDRAboutWindow*>("about_window");
        ASSERT_NE(dialog, nullptr);
        shown = dialog->isVisible();
        dialog->okButton()->click();
    });
    w.aboutAct->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(w.m_pStatistic->counter("m_iAboutOpened"), 1);
}
