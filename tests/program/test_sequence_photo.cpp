// The sequence outputs of a real photograph through the real window and its real dialogs: with
// OK_TEST_PHOTO naming a photograph and OK_GRAB_DIR a folder, the movie, the web page and the synthetic
// series are made there, and every dialog and progress window is saved there as a PNG for a look by eye.
// OK_GRAB_LOCALE "de" or "en" loads the German or the English translation; OK_GRAB_STYLE, a colour in hex
// (e.g. 202020), gives the window the free style of that base colour instead of the default one.
#include "app/style/CStyleEngine.h"
#include "gui/widgets/hdr_progress.h"
#include "workflow_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTranslator>

using oktest::WorkflowTest;

namespace {

// Answers each modal dialog through its window: a file or folder dialog gets the prepared target typed and
// Return, a question box its first button, anything else Return; each is grabbed first, and so is every
// progress window that shows.
class DialogDriver : public QObject {
public:
    DialogDriver(const QString& grabFolder, const QString& prefix) : m_folder(grabFolder), m_prefix(prefix) {
        connect(&m_timer, &QTimer::timeout, this, &DialogDriver::poll);
        m_timer.start(100);
    }
    QString target;
    int answered = 0;

private:
    void grab(QWidget* widget, const QString& what) {
        widget->grab().save(QString("%1/%2_%3.png").arg(m_folder, m_prefix, what));
    }
    void poll() {
        if (HDRProgressThread* progress = HDRProgressThread::current())
            if (progress->window() && progress->window()->isVisible() && !m_progressGrabbed) {
                m_progressGrabbed = true;
                grab(progress->window(), "progress");
            }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || !modal->isVisible() || !modal->windowHandle())
            return;
        m_last = modal;
        ++answered;
        grab(modal, QString("dialog%1").arg(answered));
        QWindow* window = modal->windowHandle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* first = box->buttons().value(0);
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole) {
                    first = b;
                    break;
                }
            if (first)
                QTest::mouseClick(window, Qt::LeftButton, {}, first->mapTo(modal, first->rect().center()));
            return;
        }
        if (qobject_cast<QFileDialog*>(modal)) {
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            for (QChar c : target)
                QTest::keyClick(window, c.toLatin1());
            QTest::keyClick(window, Qt::Key_Return);
            return;
        }
        QTest::keyClick(window, Qt::Key_Return);
    }
    QTimer m_timer;
    QString m_folder;
    QString m_prefix;
    QWidget* m_last = nullptr;
    bool m_progressGrabbed = false;
};

} // namespace

TEST_F(WorkflowTest, SequenceOutputsOfARealPhotograph) {
    const QString photo = QString::fromLocal8Bit(qgetenv("OK_TEST_PHOTO"));
    const QString grabs = QString::fromLocal8Bit(qgetenv("OK_GRAB_DIR"));
    if (photo.isEmpty() || !QFile::exists(photo) || grabs.isEmpty())
        GTEST_SKIP() << "OK_TEST_PHOTO and OK_GRAB_DIR name no photograph and grab folder";
    QTranslator translation;
    const QByteArray locale = qgetenv("OK_GRAB_LOCALE");
    if (!locale.isEmpty()) {
        ASSERT_TRUE(translation.load(QCoreApplication::applicationDirPath() + "/../../translations/tarvik_" +
                                     (locale == "en" ? "en_GB" : "de_DE") + ".qm"));
        QCoreApplication::installTranslator(&translation);
    }
    seam.reset(); // the real dialogs
    HDRMainWindow& w = buildWithDocks(false);
    bool styleColourRead = false;
    const int styleColour = qEnvironmentVariable("OK_GRAB_STYLE").toInt(&styleColourRead, 16);
    if (styleColourRead) {
        w.styleEngine()->saveStyleCode(CStyleEngine::kFreeStyleCode, styleColour, true);
        w.applyApplicationStyle();
    }
    selectAverageOperator(w);
    w.resize(1536, 864);
    w.loadImage(photo);
    ASSERT_TRUE(w.m_pExposureSeries);
    auto stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
    oktest::TileDouble tile;
    w.updatePostProcessing(stack.get(), &tile);
    QCoreApplication::processEvents();
    const QString out = grabs + "/files";
    QDir().mkpath(out);
    {
        DialogDriver driver(grabs, "movie");
        driver.target = out + "/movie";
        w.saveAnimationVideo(90, "Autor", QString::fromUtf8("Titel \xc3\xbc"));
        EXPECT_TRUE(QFileInfo(out + "/movie.mov").isFile());
    }
    {
        DialogDriver driver(grabs, "web");
        driver.target = out;
        w.saveWebAnimation(90, "Autor", QString::fromUtf8("Titel \xc3\xbc"));
    }
    {
        DialogDriver driver(grabs, "series");
        driver.target = out + "/shot.tiff";
        w.createExposureSeries();
        EXPECT_TRUE(QFileInfo(out + "/shot_03.tiff").isFile());
    }
    QCoreApplication::removeTranslator(&translation);
}
