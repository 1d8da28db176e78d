// The viewer windows and the benchmark over real photographs through the real window, for a look by eye: with
// OK_TEST_PHOTO naming a photograph and OK_GRAB_DIR a folder, the panorama viewer is dragged and zoomed by the
// wheel and the sequence player plays a browser series made of OK_TEST_PHOTOS (paths separated by ':', two or
// three; else OK_TEST_PHOTO twice); the benchmark runs its five phases over the loaded photograph. Each is saved
// there as a PNG. OK_GRAB_LOCALE "de" or "en" loads that translation; OK_GRAB_STYLE, a colour in hex, gives the
// window the free style of that base colour.
#include "../widgets/widgets_support.h"
#include "app/style/CStyleEngine.h"
#include "support/grab_dir.h"
#include "workflow_support.h"

#include "app/benchmark/HDRBenchmarkWindow.h"
#include "gui/viewers/panorama_view.h"
#include "gui/viewers/sequence_player.h"

#include <QScreen>
#include <QTranslator>

using oktest::WorkflowTest;

// The main window in the chosen language and style with OK_TEST_PHOTO loaded and a sharpening stack applied;
// the prefix names the grabs by language and style.
class PhotoTrial : public WorkflowTest {
  protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        photo = QString::fromLocal8Bit(qgetenv("OK_TEST_PHOTO"));
        if (photo.isEmpty() || !QFile::exists(photo) || qEnvironmentVariableIsEmpty("OK_GRAB_DIR"))
            GTEST_SKIP() << "OK_TEST_PHOTO and OK_GRAB_DIR name no photograph and grab folder";
        const QByteArray locale = qgetenv("OK_GRAB_LOCALE");
        if (!locale.isEmpty()) {
            ASSERT_TRUE(translation.load(QCoreApplication::applicationDirPath() + "/../../translations/tarvik_" +
                                         (locale == "en" ? "en_GB" : "de_DE") + ".qm"));
            QCoreApplication::installTranslator(&translation);
        }
        prefix = QString::fromLatin1(locale.isEmpty() ? "de" : locale.constData()) + "_" +
                 (qEnvironmentVariableIsEmpty("OK_GRAB_STYLE") ? "light" : "dark");
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(&translation);
        WorkflowTest::TearDown();
    }
    HDRMainWindow& openPhoto() {
        seam.reset();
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
        EXPECT_TRUE(w.m_pExposureSeries);
        stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
        w.updatePostProcessing(stack.get(), &tile);
        QCoreApplication::processEvents();
        return w;
    }

    QString photo;
    QString prefix;
    QTranslator translation;
    std::unique_ptr<CPostProcessing> stack;
    oktest::TileDouble tile;
};

TEST_F(PhotoTrial, ViewerWindowsOnRealPhotographs) {
    HDRMainWindow& w = openPhoto();
    ASSERT_TRUE(w.m_pExposureSeries);

    auto* panorama = w.findChild<HDRPanoramaView*>("panorama_window", Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(panorama);
    QTimer::singleShot(0, panorama, [&] {
        if (!QTest::qWaitForWindowExposed(panorama))
            return;
        QWidget* area = panorama->area();
        const QPointF start(area->width() / 2, area->height() / 2);
        oktest::input::press(area, start);
        for (int step = 1; step <= 6; ++step) {
            oktest::input::move(area, start - QPointF(40 * step, -8 * step));
            QTest::qWait(30);
        }
        oktest::input::release(area, start - QPointF(240, -48));
        oktest::input::wheel(area, start, QPoint(0, 120));
        QTest::qWait(600);
        EXPECT_TRUE(oktest::keepGrab(panorama->grab(), prefix + "_panorama.png"));
        QTest::mouseClick(panorama->windowHandle(), Qt::LeftButton, {},
                          panorama->exitButton()->mapTo(panorama, panorama->exitButton()->rect().center()));
    });
    w.panoramaView();
    EXPECT_GT(panorama->m_iRenderCount, 1);

    QStringList photos = QString::fromLocal8Bit(qgetenv("OK_TEST_PHOTOS")).split(':', Qt::SkipEmptyParts);
    if (photos.size() < 2)
        photos = {photo, photo};
    w.replaceSeries(nullptr);
    auto* series = new CExposureSeries();
    for (const QString& path : photos.mid(0, 3)) {
        CExposureBatch* picture = oktest::browserPicture(path);
        ASSERT_TRUE(picture) << path.toStdString();
        series->AddBatchExposure(picture);
    }
    ASSERT_EQ(series->m_exposures.size(), std::min(int(photos.size()), 3)) << "the photographs differ in size";
    w.replaceSeries(series);
    auto* player = w.findChild<CSequencePlayer*>("sequence_player_window", Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(player);
    QTimer::singleShot(0, player, [&] {
        if (!QTest::qWaitForWindowExposed(player))
            return;
        oktest::input::click(player->playButton());
        QTest::qWait(900);
        oktest::input::move(player->closeButton(), QPointF(5, 5));
        oktest::input::move(player->imageLabel(), QPointF(player->imageLabel()->width() / 2, 100));
        QTest::qWait(100);
        EXPECT_TRUE(oktest::keepGrab(player->grab(), prefix + "_sequence.png"));
        oktest::input::click(player->closeButton());
    });
    w.sequencePlayer();
    EXPECT_GT(player->m_fPosition, 0.0f);
}

// The benchmark opened by its action over a loaded photograph: it runs its five phases on the real clock; the
// running window (third phase) and the final page are kept, and the exit button closes it.
TEST_F(PhotoTrial, BenchmarkOverALoadedPhotograph) {
    HDRMainWindow& w = openPhoto();
    ASSERT_TRUE(w.m_pExposureSeries);
    auto* benchmark = w.findChild<HDRBenchmarkWindow*>("benchmark_window", Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(benchmark);
    QString runningPage;
    QTimer::singleShot(0, benchmark, [&] {
        if (!QTest::qWaitForWindowExposed(benchmark))
            return;
        QTest::qWait(25000);
        runningPage = benchmark->resultPage();
        EXPECT_TRUE(oktest::keepGrab(benchmark->grab(), prefix + "_benchmark_running.png"));
        EXPECT_TRUE(oktest::keepGrab(benchmark->screen()->grabWindow(benchmark->winId()),
                                     prefix + "_benchmark_screen.png"));
        QTest::qWait(27000);
        EXPECT_TRUE(oktest::keepGrab(benchmark->grab(), prefix + "_benchmark_final.png"));
        QPushButton* exit = benchmark->exitButton();
        QTest::mouseClick(benchmark->windowHandle(), Qt::LeftButton, {}, exit->mapTo(benchmark, exit->rect().center()));
    });
    w.benchmarkAct->trigger();
    EXPECT_FALSE(benchmark->isVisible());
    for (int phase = 1; phase <= 5; ++phase)
        EXPECT_GT(benchmark->frameCount(phase), 0.0f) << "phase " << phase;
    const QString marks = QCoreApplication::translate("Benchmark", "Marks");
    EXPECT_FALSE(runningPage.contains(marks)) << "no total while running";
    EXPECT_TRUE(benchmark->resultPage().contains(marks));
    EXPECT_TRUE(w.m_pExposureSeries) << "the photograph stays loaded";
}
