// The sequence outputs of a real photograph through the real window, its entries and its real dialogs: with
// OK_TEST_PHOTO naming a photograph and OK_GRAB_DIR a folder, the depth map, the web page, the movie, the
// synthetic series and the series export are made there from their entries, and every dialog and progress
// window is saved there as a PNG for a look by eye. The replace questions come up too: the movie and the
// synthetic series are made a second time under the same names, and the web export meets folders of its
// coming names made beforehand with links to other files in them, as another user could plant them. The language is the one start-up takes from the system's
// locale (LANG); OK_GRAB_STYLE names a style action (e.g. m_pStyleSheet3Act) that is triggered first.
#include "gui/operators/HDROperatorDockWidget.h"
#include "gui/operators/HDRPostProcessingDockWidget.h"
#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/hdr_progress.h"
#include "model/exposure/CExposureSeries.h"
#include "walk_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>

#include <vector>

using oktest::WorkflowTest;
using oktest::clickThroughWindow;

namespace {

// Types text into the window's focus widget key by key; letters beyond ASCII go with their own key code.
void typeThroughWindow(QWindow* window, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(window, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Answers each modal dialog through its window: a file or folder dialog gets the next prepared answer typed
// and Return (Escape when none is left), a question its accept button (a message its only button), a box
// of choices its first action button, anything else Return. Each
// is grabbed first; so is every progress window, once when it shows and once more when it has advanced, but
// a progress window is never answered.
class DialogDriver : public QObject {
public:
    DialogDriver(const QString& grabFolder, const QString& prefix, const QStringList& answers)
        : m_folder(grabFolder), m_prefix(prefix), m_answers(answers) {
        connect(&m_timer, &QTimer::timeout, this, &DialogDriver::poll);
        m_timer.start(50);
    }
    int answered = 0;
    QStringList titles;

private:
    // The window frame is not in the grab: its title goes to the console.
    void grab(QWidget* widget, const QString& what) {
        const QString name = QString("%1_%2.png").arg(m_prefix, what);
        widget->grab().save(m_folder + "/" + name);
        std::printf("grab %s: \"%s\"\n", qPrintable(name), qPrintable(widget->windowTitle()));
        std::fflush(stdout);
    }
    void poll() {
        if (HDRProgressThread* progress = HDRProgressThread::current()) {
            HDRProgressWindow* window = progress->window();
            if (window && window->isVisible()) {
                const int value = window->progressBar()->value();
                if (window != m_progress) {
                    m_progress = window;
                    m_progressGrabs = 0;
                }
                if (m_progressGrabs == 0 || (m_progressGrabs == 1 && value >= 40)) {
                    grab(window, QString("progress%1").arg(++m_progressCount));
                    ++m_progressGrabs;
                }
            }
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || qobject_cast<HDRProgressWindow*>(modal) || modal == m_last || !modal->isVisible() ||
            !modal->windowHandle() || !modal->windowHandle()->isExposed())
            return;
        m_last = modal;
        ++answered;
        titles << modal->windowTitle();
        grab(modal, QString("dialog%1").arg(answered));
        // Answered from a call of its own: a dialog that the answer opens (a warning of the file dialog, say)
        // is then met by the next poll instead of waiting behind this one.
        QTimer::singleShot(0, this, [this, dialog = QPointer<QWidget>(modal)] {
            if (dialog && dialog->isVisible())
                answer(dialog);
        });
    }
    void answer(QWidget* modal) {
        QWindow* window = modal->windowHandle();
        if (auto* question = dynamic_cast<HDRMessageBox*>(modal)) {
            clickThroughWindow(question->acceptButton() ? question->acceptButton() : question->rejectButton());
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* first = box->buttons().value(0);
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole) {
                    first = b;
                    break;
                }
            if (first)
                clickThroughWindow(first);
            return;
        }
        if (qobject_cast<QFileDialog*>(modal)) {
            if (m_answers.isEmpty()) {
                QTest::keyClick(window, Qt::Key_Escape);
                return;
            }
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            typeThroughWindow(window, m_answers.takeFirst());
            QTest::keyClick(window, Qt::Key_Return);
            return;
        }
        QTest::keyClick(window, Qt::Key_Return);
    }
    QTimer m_timer;
    QString m_folder;
    QString m_prefix;
    QStringList m_answers;
    QWidget* m_last = nullptr;
    HDRProgressWindow* m_progress = nullptr;
    int m_progressGrabs = 0;
    int m_progressCount = 0;
};

// Shows a group the window keeps hidden and makes its dock a window of its own, tall enough to show it;
// putGroupBack undoes both.
void offerGroup(QDockWidget* dock, QWidget* group) {
    dock->setFloating(true);
    dock->show();
    group->show();
    dock->setFixedHeight(900); // a floating dock keeps the height of its first row unless told otherwise
    dock->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
}

void putGroupBack(QDockWidget* dock, QWidget* group) {
    group->hide();
    dock->setMinimumHeight(0);
    dock->setMaximumHeight(QWIDGETSIZE_MAX);
    dock->setFloating(false);
}

} // namespace

TEST_F(WorkflowTest, SequenceOutputsOfARealPhotograph) {
    const QString photo = QString::fromLocal8Bit(qgetenv("OK_TEST_PHOTO"));
    const QString grabs = QString::fromLocal8Bit(qgetenv("OK_GRAB_DIR"));
    if (photo.isEmpty() || !QFile::exists(photo) || grabs.isEmpty())
        GTEST_SKIP() << "OK_TEST_PHOTO and OK_GRAB_DIR name no photograph and grab folder";
    // The language as start-up chooses it: no stored choice, so the system's locale decides.
    CApplicationSettings* settings = CApplicationSettings::instance();
    settings->setTranslationsFolder(QStringLiteral(OK_PROGRAM_DIR) + "/translations/");
    QFile::remove(CApplicationSettings::settingsFolder() + "language.ini");
    settings->loadTranslation();
    QCoreApplication::installTranslator(&settings->translator);
    QCoreApplication::installTranslator(&settings->qtTranslator);
    std::printf("language %s\n", qPrintable(settings->locale));

    seam.reset(); // the real dialogs
    oktest::PageRecorder pages;
    HDRMainWindow& w = build();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    if (const QByteArray style = qgetenv("OK_GRAB_STYLE"); !style.isEmpty()) {
        QAction* act = action(style.constData());
        ASSERT_TRUE(act) << style.constData();
        act->trigger();
    }
    selectAverageOperator(w);
    w.resize(1536, 900);
    w.loadImage(photo);
    ASSERT_TRUE(w.m_pExposureSeries);
    QCoreApplication::processEvents();
    w.grab().save(grabs + "/main.png");
    const QString out = grabs + "/files";
    QDir().mkpath(out);
    CExposureSeries* series = CExposureSeries::current();
    ASSERT_TRUE(series);

    {
        // Nothing fills a depth map yet: the trial lends the series its own picture as one.
        auto* dock = qobject_cast<HDROperatorDockWidget*>(w.m_pHDROperatorDock);
        ASSERT_TRUE(dock);
        offerGroup(dock, dock->m_pDepthMapGroup);
        const int width = series->currentWidth();
        const int height = series->currentHeight();
        std::vector<quint16> map(series->currentImage(),
                                 series->currentImage() + std::size_t(width) * std::size_t(height) * 3);
        series->m_pDepthMap = map.data();
        series->m_iDepthMapWidth = width;
        series->m_iDepthMapHeight = height;
        dock->grab().save(grabs + "/depth_dock.png");
        {
            DialogDriver driver(grabs, "depth", {out + "/depth"});
            clickThroughWindow(dock->m_pDepthSaveButton);
        }
        series->m_pDepthMap = nullptr;
        series->m_iDepthMapWidth = series->m_iDepthMapHeight = 0;
        EXPECT_TRUE(QFileInfo(out + "/depth.tiff").isFile());
        // Without a depth map the user is told why there is none.
        DialogDriver message(grabs, "depthnone", {});
        clickThroughWindow(dock->m_pDepthSaveButton);
        EXPECT_EQ(message.answered, 1) << message.titles.join(" | ").toStdString();
        putGroupBack(dock, dock->m_pDepthMapGroup);
    }
    auto* post = qobject_cast<HDRPostProcessingDockWidget*>(w.m_pPostProcessingDockWidget);
    ASSERT_TRUE(post);
    offerGroup(post, post->m_pWebAnimGroup);
    {
        clickThroughWindow(post->m_pWebAnimTitleEdit);
        typeThroughWindow(post->windowHandle(), QString::fromUtf8("Garten \xc3\xbc<b>"));
        clickThroughWindow(post->m_pWebAnimAuthorEdit);
        typeThroughWindow(post->windowHandle(), QStringLiteral("Autorin"));
        post->grab().save(grabs + "/web_dock.png");
        // The export's folder names of the coming minute, made beforehand with the page and the first frame
        // as links to files of the user's.
        QFile victim(out + "/victim.html");
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("the user's own page");
        victim.close();
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 60; ++second) {
            const QString planted = out + "/" + QCoreApplication::translate("Program", "VERSION_NAME ORVANE") +
                                    "_html_" + now.addSecs(second).toString("yyyyMMdd_HHmmss");
            QDir().mkpath(planted + "/ImageSequence");
            QFile::link(out + "/victim.html", planted + "/Web.html");
            QFile::link(out + "/victim.html", planted + "/ImageSequence/0000.jpg");
        }
        DialogDriver driver(grabs, "web", {out});
        clickThroughWindow(post->m_pWebAnimSaveButton);
        EXPECT_EQ(pages.opened, 1);
        QFile check(out + "/victim.html");
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), "the user's own page");
        ASSERT_FALSE(pages.urls.isEmpty());
        std::printf("web page %s\n", qPrintable(pages.urls.last().toLocalFile()));
        EXPECT_TRUE(QFileInfo(pages.urls.last().toLocalFile()).isFile());
        EXPECT_FALSE(QFileInfo(pages.urls.last().toLocalFile()).isSymLink());
    }
    {
        // No control is connected to the movie's slot: it is the movie's only entry.
        DialogDriver driver(grabs, "movie", {out + "/movie"});
        ASSERT_TRUE(QMetaObject::invokeMethod(post, "webAnimVideoSaveButtonClicked"));
        EXPECT_TRUE(QFileInfo(out + "/movie.mov").isFile());
        EXPECT_EQ(pages.opened, 2);
    }
    {
        // The same name again: the completed movie.mov exists, and the replace question decides.
        DialogDriver driver(grabs, "movieagain", {out + "/movie"});
        ASSERT_TRUE(QMetaObject::invokeMethod(post, "webAnimVideoSaveButtonClicked"));
        EXPECT_EQ(driver.answered, 2) << driver.titles.join(" | ").toStdString();
        EXPECT_EQ(pages.opened, 3);
    }
    putGroupBack(post, post->m_pWebAnimGroup);
    {
        // No editor is chosen yet: the chooser asks for one, and a harmless program is picked.
        DialogDriver driver(grabs, "series", {out + "/shot.tiff", QStringLiteral("/bin/true")});
        ASSERT_TRUE(QMetaObject::invokeMethod(&w, "createExposureSeries"));
        EXPECT_TRUE(QFileInfo(out + "/shot_03.tiff").isFile());
        EXPECT_EQ(driver.answered, 3) << driver.titles.join(" | ").toStdString();
    }
    {
        // Again under the same name: one question for the three files that exist.
        DialogDriver driver(grabs, "seriesagain", {out + "/shot.tiff"});
        ASSERT_TRUE(QMetaObject::invokeMethod(&w, "createExposureSeries"));
        EXPECT_EQ(driver.answered, 3) << driver.titles.join(" | ").toStdString();
    }
    {
        DialogDriver driver(grabs, "export", {out + "/series.tif"});
        ASSERT_TRUE(QMetaObject::invokeMethod(&w, "exportExposureSeries"));
        EXPECT_TRUE(QFileInfo(out + "/series_01.tif").isFile());
        EXPECT_EQ(driver.answered, 1) << driver.titles.join(" | ").toStdString();
    }
    w.grab().save(grabs + "/main_after.png");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QCoreApplication::removeTranslator(&settings->qtTranslator);
    QCoreApplication::removeTranslator(&settings->translator);
    settings->setTranslationsFolder(QString());
}
