// No operation starts inside another on the interface thread. A running operation pumps the event loop for
// its progress window, inside its kernel runs and before that window shows (and becomes modal): work that a
// timer or a queued call brings there waits until the operation has ended, and the running kernel goes on
// with its own picture.
#include "workflow_support.h"

#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "gui/tools/compare_dock.h"
#include "gui/widgets/hdr_progress.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "program/HDRApplication.h"
#include "running_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using oktest::WorkflowTest;

namespace {

class OperationGateTest : public WorkflowTest {
  protected:
    // A loaded picture of width x height within the preview size (its progress windows show only after their
    // delay), the Sharpen preset chosen on the selected tile.
    HDRMainWindow& withSharpen(int width, int height) {
        HDRMainWindow& w = loadedWindow(width, height, 2.0f);
        stack = oktest::presetFromFile(file("preset.ini"), {oktest::sharpenOperator()});
        presets.selected = &tile;
        w.updatePostProcessing(stack.get(), &tile);
        EXPECT_EQ(w.m_pCurrentPostProcessing, stack.get());
        EXPECT_GT(w.progressDelay(), 0) << "the picture is within the preview size";
        return w;
    }
    // A slider of the stack moved: the preview run of real-time mode, as the post-processing dock starts it.
    // Returns the result it computed.
    std::vector<uint16_t> sliderRun(HDRMainWindow& w) {
        stack->m_bModified = true;
        w.updateCurrentPostProcessing();
        int width = 0, height = 0;
        CPostProcessing::fullBufferSize(width, height);
        const uint16_t* result = CPostProcessing::fullBuffer();
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 1100);
        if (!result || width <= 0 || height <= 0)
            return {};
        return std::vector<uint16_t>(result, result + size_t(width) * size_t(height) * 3);
    }
    // Fires the action once, from the event pump of the first progress report inside a kernel run of an
    // operation on this thread, as the single-instance channel's poll timer or any other timer fires there.
    void atFirstReportInsideAKernel(std::function<void()> action) {
        atFirstPumpWhere([] { return MP_RunLock::heldByThisThread() && HDRProgressThread::current(); },
                         std::move(action));
    }
    // Fires the action once, from the first event pump of an operation where `inside` holds.
    void atFirstPumpWhere(std::function<bool()> inside, std::function<void()> action) {
        fired = false;
        pump.setInterval(0);
        QObject::disconnect(&pump, nullptr, nullptr, nullptr);
        QObject::connect(&pump, &QTimer::timeout, [this, inside, action] {
            if (fired || !inside())
                return;
            fired = true;
            pump.stop();
            action();
        });
        pump.start();
    }
    // The window system's drag-enter and drop of the files on the window, as another program's drag brings
    // them: they are no user input to the widget kit, so an operation's event pump delivers them. Says whether
    // the window took the drag (and, in dropTaken, whether it took the drop).
    static bool dragAndDrop(HDRMainWindow& w, const QStringList& paths, bool* dropTaken = nullptr) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint at = w.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &drop);
        if (dropTaken)
            *dropTaken = drop.isAccepted();
        return true;
    }
    // The width and height of the window's series, 0 x 0 without one.
    static QSize seriesSize(const HDRMainWindow& w) {
        return w.m_pExposureSeries ? QSize(w.m_pExposureSeries->m_iWidth, w.m_pExposureSeries->m_iHeight) : QSize();
    }

    // What the window opens from outside from now on, in order, into `opened`; the recorder goes with the test.
    void recordOpens() {
        HDRMainWindow::s_externalOpenRecorder = [this](const char* what, const QStringList& paths) {
            opened.emplace_back(what, paths);
        };
    }
    void TearDown() override {
        HDRMainWindow::s_externalOpenRecorder = nullptr;
        WorkflowTest::TearDown();
    }

    std::unique_ptr<CPostProcessing> stack;
    oktest::TileDouble tile;
    QTimer pump;
    bool fired = false;
    std::vector<std::pair<std::string, QStringList>> opened;
};

} // namespace

// A later start hands a photo over while a slider's preview run computes Sharpen on a 640 x 1100 picture:
// the photo waits for the run, the run finishes with its own picture (its result is the one it computes
// alone), and the photo opens once the run has ended.
TEST_F(OperationGateTest, AHandOverDuringAPreviewRunOpensAfterTheRun) {
    HDRMainWindow& w = withSharpen(640, 1100);
    const std::vector<uint16_t> alone = sliderRun(w);
    ASSERT_FALSE(alone.empty());

    CExposureSeries* running = w.m_pExposureSeries;
    const QString next = jpeg("next.jpg", 667, 500);
    atFirstReportInsideAKernel([&] { w.receiveMessage(next); });
    const std::vector<uint16_t> withHandOver = sliderRun(w);
    ASSERT_TRUE(fired) << "the hand-over came inside the running kernel";
    EXPECT_EQ(w.m_pExposureSeries, running) << "nothing was opened during the run";
    EXPECT_TRUE(withHandOver == alone) << "the run computed its own picture to the end";

    // After the run the photo opens from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(w.m_pExposureSeries != running, 10000);
    ASSERT_TRUE(w.m_pExposureSeries);
    EXPECT_EQ(w.m_pExposureSeries->m_iWidth, 667);
    EXPECT_EQ(w.m_pExposureSeries->m_iHeight, 500);
}

// The window system resizes the compare dock while a slider's preview run computes (the user drags the main
// window's edge): the dock draws its view from the buffers the run writes once the run has ended, not inside
// it.
TEST_F(OperationGateTest, TheCompareDockResizedDuringAPreviewRunDrawsAfterTheRun) {
    HDRMainWindow& w = withSharpen(640, 1100);
    sliderRun(w);
    action("compareWindowAct")->trigger();
    auto* dock = w.findChild<CCompareDockWidget*>("compare_window");
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    QTest::qWait(50);
    ASSERT_FALSE(dock->compareLabel()->pixmap().isNull()) << "the dock shows the comparison";

    qint64 before = 0, inside = 0;
    atFirstReportInsideAKernel([&] {
        before = dock->compareLabel()->pixmap().cacheKey();
        dock->resize(dock->size() + QSize(30, 30));
        inside = dock->compareLabel()->pixmap().cacheKey();
    });
    sliderRun(w);
    ASSERT_TRUE(fired) << "the resize came inside the running kernel";
    EXPECT_EQ(inside, before) << "nothing was drawn inside the run";
    const qint64 afterRun = dock->compareLabel()->pixmap().cacheKey();
    QTRY_COMPARE_WITH_TIMEOUT(HDROperationGate::waiting(), 0, 5000);
    EXPECT_NE(dock->compareLabel()->pixmap().cacheKey(), afterRun) << "the view was drawn after the run";
}

// A photo dragged from another program and dropped on the window while an HDR operator slider's recalculation
// of a 640 x 1100 picture runs (before its progress window shows): the drop is taken, the recalculation ends
// on its own series, and the photo opens after it.
TEST_F(OperationGateTest, APictureDroppedDuringTheHdrStepOpensAfterIt) {
    HDRMainWindow& w = loadedWindow(640, 1100, 2.0f);
    ASSERT_GT(w.progressDelay(), 0) << "the picture is within the preview size";
    ASSERT_EQ(seriesSize(w), QSize(640, 1100));
    const QString dropped = jpeg("dropped.jpg", 667, 500);

    bool taken = false;
    QSize inside;
    atFirstPumpWhere([] { return MP_UI_GetBusy() == 1 && HDRProgressThread::current(); }, [&] {
        taken = dragAndDrop(w, {dropped});
        inside = seriesSize(w);
    });
    // An HDR operator slider moved: the dock's parameter changes and the window recalculates the series.
    auto* dock = qobject_cast<HDROperatorDockWidget*>(w.m_pHDROperatorDock);
    ASSERT_TRUE(dock);
    const int row = dock->m_pOperatorList->currentRow();
    ASSERT_GE(row, 0);
    HDRSlider* slider = nullptr;
    for (HDRSlider* s : dock->m_pParameterSliders[size_t(row)])
        if (!slider && s)
            slider = s;
    ASSERT_TRUE(slider);
    {
        const QSignalBlocker blocker(slider);
        slider->setRelativeValue(0.8f);
    }
    w.operatorUpdated();
    ASSERT_TRUE(fired) << "the drop came inside the HDR step";
    EXPECT_TRUE(taken) << "the window takes the drag while the step runs";
    EXPECT_EQ(inside, QSize(640, 1100)) << "nothing was opened inside the HDR step";

    QTRY_COMPARE_WITH_TIMEOUT(seriesSize(w), QSize(667, 500), 10000);
    EXPECT_EQ(counter("m_iDragDropLoadImage"), 1);
}

// What a drop names waits for a slider's preview run of Sharpen on a 640 x 1100 picture, dropped at the first
// progress report inside its kernel: the run computes its own picture to the end, and the drop is opened (or
// refused) after it.
TEST_F(OperationGateTest, WhatIsDroppedDuringAPreviewRunIsOpenedAfterTheRun) {
    HDRMainWindow& w = withSharpen(640, 1100);
    const std::vector<uint16_t> alone = sliderRun(w);
    ASSERT_FALSE(alone.empty());

    std::vector<std::pair<std::string, QStringList>> opened;
    struct Case {
        const char* name;
        QStringList paths;
        std::vector<std::string> opens; // what the window opens after the run, in order
        bool warns;          // the warning about several files
    };
    const QString folder = file("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::vector<Case> cases = {
        {"a photo", {jpeg("dropped.jpg", 667, 500)}, {"loadImage"}, false},
        {"a project", {file("work.orvaneProject")}, {"openProject"}, false},
        {"a folder", {folder}, {"setDroppedPath", "exposureSeriesBrowse"}, false},
        {"two photos", {file("a.jpg"), file("b.jpg")}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t questionsBefore = dialogs.requests.size();
        HDRMainWindow::s_externalOpenRecorder = [&](const char* what, const QStringList& paths) {
            opened.emplace_back(what, paths);
        };
        opened.clear();
        bool taken = false;
        std::vector<std::pair<std::string, QStringList>> openedInside;
        size_t questionsInside = 0;
        atFirstReportInsideAKernel([&] {
            taken = dragAndDrop(w, c.paths);
            openedInside = opened;
            questionsInside = dialogs.requests.size() - questionsBefore;
        });
        const std::vector<uint16_t> withDrop = sliderRun(w);
        ASSERT_TRUE(fired) << "the drop came inside the running kernel";
        EXPECT_TRUE(taken);
        EXPECT_TRUE(openedInside.empty()) << "nothing was opened inside the run";
        EXPECT_EQ(questionsInside, 0u) << "nothing was asked inside the run";
        EXPECT_TRUE(withDrop == alone) << "the run computed its own picture to the end";

        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), c.opens.size(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(HDROperationGate::waiting(), 0, 5000);
        QTest::qWait(50);
        ASSERT_EQ(opened.size(), c.opens.size());
        for (size_t i = 0; i < opened.size(); ++i)
            EXPECT_EQ(opened[i].first, c.opens[i]);
        if (!opened.empty()) {
            EXPECT_EQ(opened.front().second, QStringList{c.paths.first()});
        }
        EXPECT_EQ(dialogs.requests.size() - questionsBefore, c.warns ? 1u : 0u);
        HDRMainWindow::s_externalOpenRecorder = nullptr;
    }
    // The photo opens for real after the run.
    atFirstReportInsideAKernel([&] { dragAndDrop(w, {file("dropped.jpg")}); });
    sliderRun(w);
    ASSERT_TRUE(fired);
    EXPECT_EQ(seriesSize(w), QSize(640, 1100)) << "nothing was opened inside the run";
    QTRY_COMPARE_WITH_TIMEOUT(seriesSize(w), QSize(667, 500), 10000);
}

// What comes from outside while a slider's preview run of Sharpen on a 640 x 1100 picture computes (hand-overs of
// later starts and drops, two of them at the first progress report inside its kernel) waits for the run in one
// queue: each opens once, after the run, in the order it came.
TEST_F(OperationGateTest, HandOversAndDropsDuringARunOpenAfterItInTheOrderTheyCame) {
    HDRMainWindow& w = withSharpen(640, 1100);
    sliderRun(w);
    const QString first = jpeg("first.jpg", 667, 500);
    const QString second = jpeg("second.jpg", 500, 667);
    enum Road { HandOver, Drop };
    const auto arrive = [&](Road road, const QString& path) {
        if (road == HandOver)
            w.receiveMessage(path);
        else
            EXPECT_TRUE(dragAndDrop(w, {path}));
    };
    struct Case {
        const char* name;
        Road firstRoad, secondRoad;
    } cases[] = {{"a hand-over, then a drop", HandOver, Drop},
                 {"a drop, then a hand-over", Drop, HandOver},
                 {"two drops", Drop, Drop},
                 {"two hand-overs", HandOver, HandOver}};
    std::vector<std::pair<std::string, QStringList>> opened;
    HDRMainWindow::s_externalOpenRecorder = [&](const char* what, const QStringList& paths) {
        opened.emplace_back(what, paths);
    };
    const std::vector<std::pair<std::string, QStringList>> inOrder = {{"loadImage", {first}},
                                                                      {"loadImage", {second}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        size_t openedInside = 0;
        atFirstReportInsideAKernel([&] {
            arrive(c.firstRoad, first);
            arrive(c.secondRoad, second);
            openedInside = opened.size();
        });
        sliderRun(w);
        ASSERT_TRUE(fired) << "both came inside the running kernel";
        EXPECT_EQ(openedInside, 0u) << "nothing was opened inside the run";
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), inOrder.size(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(HDROperationGate::waiting(), 0, 5000);
        EXPECT_EQ(opened, inOrder);
    }
    HDRMainWindow::s_externalOpenRecorder = nullptr;

    // For real: the window ends on the picture asked for last.
    {
        const Case& c = cases[0];
        SCOPED_TRACE(c.name);
        const int dropsBefore = counter("m_iDragDropLoadImage");
        atFirstReportInsideAKernel([&] {
            arrive(c.firstRoad, first);
            arrive(c.secondRoad, second);
        });
        sliderRun(w);
        ASSERT_TRUE(fired);
        EXPECT_EQ(seriesSize(w), QSize(640, 1100)) << "nothing was opened inside the run";
        QTRY_COMPARE_WITH_TIMEOUT(HDROperationGate::waiting(), 0, 20000);
        EXPECT_EQ(seriesSize(w), QSize(500, 667)) << "the second picture came last";
        EXPECT_EQ(counter("m_iDragDropLoadImage"), dropsBefore + 1);
    }
}

namespace {

// The application's filter of the real-time slider preview on every event of this test application, as the
// program's application object filters its events.
class PlaybackFilter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return HDRApplication::filterPlaybackEvent(event, watched);
    }
};

// The play button of the first slider of the window's stack (Sharpen), its row selected, in preview mode.
QPushButton* firstPlayButton(HDRMainWindow& w) {
    auto* dock = qobject_cast<HDRPostProcessingDockWidget*>(w.m_pPostProcessingDockWidget);
    if (!dock || dock->m_pChosenList->count() == 0)
        return nullptr;
    dock->m_pChosenList->setCurrentRow(0);
    const int t = dock->operatorIndexOfRow(0);
    if (t < 0 || dock->m_arrOperatorControls[t].sliderButtons.isEmpty())
        return nullptr;
    CApplicationSettings::instance()->previewMode = true;
    return dock->m_arrOperatorControls[t].sliderButtons[0];
}

// The step hook of the real-time preview while it lives.
class StepHook {
  public:
    explicit StepHook(std::function<void(int, bool)> hook) {
        HDRPostProcessingDockWidget::setPlaybackStepHook(std::move(hook));
    }
    ~StepHook() { HDRPostProcessingDockWidget::setPlaybackStepHook(nullptr); }
};

} // namespace

// A picture dragged from another program and released over the window while the real-time preview of a
// slider (its play button) runs: the drag and the drop are taken, nothing is opened while the preview runs,
// and the picture opens once it has ended.
TEST_F(OperationGateTest, APictureDroppedDuringASlidersRealTimePreviewIsTakenAndOpensAfterIt) {
    HDRMainWindow& w = withSharpen(640, 1100);
    auto* dock = qobject_cast<HDRPostProcessingDockWidget*>(w.m_pPostProcessingDockWidget);
    ASSERT_TRUE(dock);
    ASSERT_GT(dock->m_pChosenList->count(), 0);
    dock->m_pChosenList->setCurrentRow(0);
    const int t = dock->operatorIndexOfRow(0);
    ASSERT_GE(t, 0);
    ASSERT_FALSE(dock->m_arrOperatorControls[t].sliderButtons.isEmpty());
    QPushButton* play = dock->m_arrOperatorControls[t].sliderButtons[0];
    CApplicationSettings::instance()->previewMode = true;
    const QString dropped = jpeg("dropped.jpg", 667, 500);
    PlaybackFilter filter;
    qApp->installEventFilter(&filter);

    // Timers stand still while the preview runs; queued calls are delivered at each of its steps. The drop
    // comes at the first step, and then the preview is asked to stop.
    bool dragTaken = false, dropTaken = false, playing = false;
    QSize inside;
    std::function<void()> atFirstStep = [&] {
        if (MP_UI_GetPlayback() != 1) {
            QMetaObject::invokeMethod(qApp, atFirstStep, Qt::QueuedConnection);
            return;
        }
        playing = true;
        dragTaken = dragAndDrop(w, {dropped}, &dropTaken);
        inside = seriesSize(w);
        MP_UI_SetPlaybackStop(1);
    };
    QMetaObject::invokeMethod(qApp, atFirstStep, Qt::QueuedConnection);
    play->click();
    qApp->removeEventFilter(&filter);
    ASSERT_TRUE(playing) << "the drop came while the preview ran";
    EXPECT_EQ(MP_UI_GetPlayback(), 0);
    EXPECT_TRUE(dragTaken) << "the window takes the drag while the preview runs";
    EXPECT_TRUE(dropTaken) << "and the drop";
    EXPECT_EQ(inside, QSize(640, 1100)) << "nothing was opened while the preview ran";
    QTRY_COMPARE_WITH_TIMEOUT(seriesSize(w), QSize(667, 500), 10000);
    EXPECT_EQ(counter("m_iDragDropLoadImage"), 1);
}

using OpenedList = std::vector<std::pair<std::string, QStringList>>;

// "what: file name" for each opening, in order.
std::vector<std::string> named(const OpenedList& opened) {
    std::vector<std::string> names;
    for (const auto& o : opened)
        names.push_back(o.first + ": " + QFileInfo(o.second.value(0)).fileName().toStdString());
    return names;
}

// A later start of the program hands a photo over while the real-time preview of a slider plays, and a photo is
// dropped on the window after it, while the preview still plays: the channel is read during the preview, so the
// hand-over is taken when it comes and waits ahead of the drop. Both open once the preview has ended, in the order
// they came.
TEST_F(OperationGateTest, AHandOverDuringASlidersRealTimePreviewOpensBeforeALaterDrop) {
    HDRMainWindow& w = withSharpen(640, 1100);
    QPushButton* play = firstPlayButton(w);
    ASSERT_TRUE(play);
    const QString handed = jpeg("handed.jpg", 667, 500);
    const QString dropped = jpeg("dropped.jpg", 500, 667);
    oktest::RunningInstance running(w);
    recordOpens();
    PlaybackFilter filter;
    qApp->installEventFilter(&filter);

    // The preview is held at its second step, processing events as its steps do, until the hand-over has come
    // (or a minute has passed); then the photo is dropped and the preview asked to stop.
    bool playing = false, receivedWhilePlaying = false, dropTaken = false;
    size_t openedWhilePlaying = 0;
    {
        StepHook hook([&](int step, bool last) {
            if (last || step != 1)
                return;
            playing = MP_UI_GetPlayback() == 1;
            running.startAgain({handed});
            QElapsedTimer clock;
            clock.start();
            while (running.received == 0 && clock.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            receivedWhilePlaying = running.received == 1 && MP_UI_GetPlayback() == 1;
            ASSERT_TRUE(dragAndDrop(w, {dropped}, &dropTaken));
            openedWhilePlaying = opened.size();
            MP_UI_SetPlaybackStop(1);
        });
        play->click();
    }
    qApp->removeEventFilter(&filter);
    ASSERT_TRUE(playing) << "the preview played";
    EXPECT_TRUE(receivedWhilePlaying) << "the hand-over was taken while the preview played";
    EXPECT_TRUE(dropTaken);
    EXPECT_EQ(openedWhilePlaying, 0u) << "nothing was opened while the preview played";
    EXPECT_TRUE(running.allHandedOver());

    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), size_t(2), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(HDROperationGate::waiting(), 0, 5000);
    EXPECT_EQ(named(opened), (std::vector<std::string>{"loadImage: handed.jpg", "loadImage: dropped.jpg"}))
        << "the hand-over came first";
}

// A photo dropped while the real-time preview of a slider plays waits for it. In the preview's last step, its
// playback over but its last frame still to come, the events it processes bring a later start's hand-over (as the
// channel's poll, or the gate's retry of what waits, may fire there): nothing opens inside the preview, which
// ends on its own picture and stack; once its click has returned both open, in the order they came.
TEST_F(OperationGateTest, NothingOpensInTheLastStepOfASlidersRealTimePreview) {
    HDRMainWindow& w = withSharpen(640, 1100);
    QPushButton* play = firstPlayButton(w);
    ASSERT_TRUE(play);
    const QString dropped = jpeg("dropped.jpg", 667, 500);
    const QString handed = jpeg("handed.jpg", 500, 667);
    recordOpens();
    PlaybackFilter filter;
    qApp->installEventFilter(&filter);

    int lastStep = -1;
    bool dropTaken = false, busyInLastStep = false, playingInLastStep = true;
    size_t openedInLastStep = 0;
    {
        StepHook hook([&](int step, bool last) {
            if (!last) {
                if (step == 1) {
                    ASSERT_TRUE(dragAndDrop(w, {dropped}, &dropTaken));
                    MP_UI_SetPlaybackStop(1);
                }
                return;
            }
            lastStep = step;
            playingInLastStep = MP_UI_GetPlayback() == 1;
            busyInLastStep = HDROperationGate::busy();
            w.receiveMessage(handed);
            openedInLastStep = opened.size();
        });
        play->click();
    }
    qApp->removeEventFilter(&filter);
    ASSERT_EQ(lastStep, 1) << "the stop asked for at the second step made it the last";
    EXPECT_TRUE(dropTaken);
    EXPECT_FALSE(playingInLastStep) << "the last step comes after playback has ended";
    EXPECT_TRUE(busyInLastStep) << "the preview is an operation until its click returns";
    EXPECT_EQ(openedInLastStep, 0u) << "nothing was opened inside the preview's last step";
    EXPECT_EQ(seriesSize(w), QSize(640, 1100));

    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), size_t(2), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(HDROperationGate::waiting(), 0, 5000);
    EXPECT_EQ(named(opened), (std::vector<std::string>{"loadImage: dropped.jpg", "loadImage: handed.jpg"}));
}
