// The run: results written from the worker equal those of the interface thread, at any task count; the
// messages, cancelling, a vanished file, a start during loading, unticked series; what the worker may
// touch, the preview-mode flag and how many full-size series live at once.
#include "batch_support.h"

#include "gui/batch/HDRBatchThreads.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrslider.h"
#include "model/exposure/CExposure.h"
#include "model/services/CApplicationSettings.h"
#include "pipeline/ImageWriter.h"
#include "support/main_window_double.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <FreeImage.h>

#include <cstring>
#include <mutex>
#include <set>

namespace {

using oktest::BatchWindowFixture;
using oktest::waitUntil;
using oktest::writePicture;

// Every thread that reached the main window's services, the docks or the host.
struct ThreadLog {
    // The lock is needed because note() may be called from several threads at once. The set keeps
    // a thread once, however many calls it makes, so a test can compare it with the exact set it
    // expects.
    std::mutex mutex;
    std::set<QThread*> threads;
    void note() {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(QThread::currentThread());
    }
};

// Each override notes the calling thread first and then hands on to RecordingMainWindow, so the
// window double behaves as it does without the log.
class RecordingServices : public oktest::RecordingMainWindow {
public:
    explicit RecordingServices(ThreadLog& log) : log_(log) {}
    void markProjectModified() override {
        log_.note();
        RecordingMainWindow::markProjectModified();
    }
    float compressionValue() const override {
        log_.note();
        return RecordingMainWindow::compressionValue();
    }
    bool isPostProcessingDockVisible() const override {
        log_.note();
        return RecordingMainWindow::isPostProcessingDockVisible();
    }
    void setResultReady(bool ready) override {
        log_.note();
        RecordingMainWindow::setResultReady(ready);
    }
    void setRefreshSuppressed(bool on) override {
        log_.note();
        RecordingMainWindow::setRefreshSuppressed(on);
    }
    HDRStatistic* statistic() const override {
        log_.note();
        return RecordingMainWindow::statistic();
    }
    void refreshCompareDock() override {
        log_.note();
        RecordingMainWindow::refreshCompareDock();
    }

private:
    ThreadLog& log_;
};

class RecordingDockSettings : public IPostProcessingDockSettings {
public:
    // install() hands back the settings that were in place; the destructor puts them back. Objects
    // of this class must therefore end in the reverse order of their creation.
    explicit RecordingDockSettings(ThreadLog& log) : log_(log) { previous_ = install(this); }
    ~RecordingDockSettings() override { install(previous_); }
    float greyColor() const override { return note(0.5f); }
    float greySaturation() const override { return note(0.0f); }
    int filmType() const override { return int(note(0.0f)); }
    float filmIntensity() const override { return note(0.0f); }
    float filmGrain() const override { return note(0.0f); }
    int filmTableRows() const override { return int(note(0.0f)); }
    // 0 is not above 1, so the answer is false for any row and the float pointer stays untouched,
    // but the call is still logged.
    bool filmTableRow(int, float*) const override { return note(0.0f) > 1.0f; }

private:
    // Lets a getter log and return its value in one expression. It can be const because log_ is a
    // reference, and the log it refers to is not part of this object.
    float note(float v) const {
        log_.note();
        return v;
    }
    ThreadLog& log_;
    IPostProcessingDockSettings* previous_ = nullptr;
};

// Presses the progress window's continue button whenever it shows (an error line keeps the window open).
class ContinuePresser {
public:
    // The button is polled every 20 ms because the test can't know when it appears. The timer
    // fires only while the interface thread handles events, as it does inside waitUntil(). Each
    // pointer is checked since a run may have no progress window yet or any more.
    ContinuePresser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (HDRProgressThread* p = HDRProgressThread::current())
                if (p->window() && p->window()->continueButton() && p->window()->continueButton()->isVisible())
                    p->window()->continueButton()->click();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Collects the run's progress lines (text and kind) from the moment it is attached.
struct MessageLog {
    std::mutex mutex;
    std::vector<std::pair<QString, int>> lines;
    std::function<void(const SMessage&)> onMessage;
    // Needs a running progress thread, so it is called after startClicked(); lines sent before
    // that are missed. The connection holds a plain pointer to this log, which must outlive the
    // run.
    void attach() {
        HDRProgressThread* p = HDRProgressThread::current();
        ASSERT_NE(p, nullptr);
        QObject::connect(p, &HDRProgressThread::sendMessage, p,
                         [this](SMessage m, f32) {
                             {
                                 // The direct connection runs this in whichever thread sends the
                                 // message, while count() is called from the test's thread, hence
                                 // the lock.
                                 std::lock_guard<std::mutex> lock(mutex);
                                 lines.emplace_back(m.text, m.kind);
                             }
                             // Called after the lock is released, so a handler may itself call
                             // count() without blocking on the mutex. It still runs in the sending
                             // thread and must queue anything meant for the window.
                             if (onMessage)
                                 onMessage(m);
                         },
                         Qt::DirectConnection);
    }
    int count(const QString& text, int kind) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& l : lines)
            n += l.first == text && l.second == kind ? 1 : 0;
        return n;
    }
};

class BatchRunTest : public BatchWindowFixture {
protected:
    void SetUp() override {
        BatchWindowFixture::SetUp();
        // The run's series counters belong to the class and not to one window, so a peak from an
        // earlier test would otherwise count here.
        HDRBatchWindow::resetRunSeriesCount();
    }
    void TearDown() override {
        // The clock function is global too. It is reset here and not at the end of the test, so
        // that a test that stops early does not leave its false clock to the next one.
        SliderClock::setNowFunction(nullptr);
        BatchWindowFixture::TearDown();
    }

    // Scans the source folder, sets the target and format and the second preset, and presses start.
    void startRun(const QString& extension = ".jpg", const std::function<void()>& beforeStart = {}) {
        showIn(false);
        // This capture stays open when the function returns; waitForRun() ends it. The two have to
        // be called in pairs, as only one capture of stdout can be open at a time.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(scan(source.path()));
        window->targetEdit()->setText(target.path());
        window->formatCombo()->setCurrentIndex(window->formatCombo()->findData(extension));
        window->presetCombo()->setCurrentIndex(1);
        // Start is pressed with all previews done, so the run need not wait for them first;
        // StartDuringLoadingWaitsForThePreviewsAndUntickedSeriesAreOnlyHidden covers that wait.
        ASSERT_TRUE(waitUntil([this] { return window->previewsDone(); }));
        if (beforeStart)
            beforeStart();
        window->startClicked();
    }
    bool waitForRun() {
        // Allows five minutes. The capture is ended on a timeout as well, so the next test can
        // open its own.
        const bool ended = waitUntil([this] { return !window->isRunning(); }, 300000);
        testing::internal::GetCapturedStdout();
        return ended;
    }
    QStringList written() const { return QDir(target.path()).entryList(QDir::Files, QDir::Name); }

    // What the same list, operator and preset give on the interface thread.
    void reference(const QString& picture, const QString& out) {
        CApplicationSettings* settings = CApplicationSettings::instance();
        // The picture is computed with previewMode off, and the old value is put back at the end.
        const bool before = settings->previewMode;
        settings->previewMode = false;
        {
            // The inner block destroys the series and the post-processing object before
            // previewMode gets its old value back.
            CExposureSeries series;
            series.m_hdrKernelName = dock.kernel;
            dock.currentOperatorParameters(&series.m_hdrParameters[0][0]);
            VecSExp list(1);
            list[0].path = picture;
            series.LoadExposures(list);
            // A failed load shows only as an empty exposure list, and first() further down needs
            // at least one entry.
            ASSERT_FALSE(series.m_exposures.isEmpty());
            CPostProcessing preset(presets.tools);
            preset.setExposureSeries(&series);
            // The shared full buffer must have the picture's size before Process() runs, because
            // writeImageFile() then takes its pixels from fullBuffer().
            ASSERT_TRUE(CPostProcessing::allocateBuffer(series.m_pImage, series.m_iWidth, series.m_iHeight,
                                                        series.m_iWidth, series.m_iHeight, false));
            preset.Process(series.m_iWidth, series.m_iHeight, false);
            ASSERT_TRUE(writeImageFile(out, CPostProcessing::fullBuffer(), 100, false, series.m_iWidth,
                                       series.m_iHeight, series.m_exposures.first()->FilePath(), nullptr));
        }
        settings->previewMode = before;
    }
};

TEST_F(BatchRunTest, WorkerResultsEqualTheInterfaceThreadsAtAnyTaskCount) {
    for (int i = 0; i < 3; ++i)
        writePicture(file(QString("s%1.png").arg(i)), 600, 500, i + 1);
    QTemporaryDir refs;
    ThreadLog log;
    // One task has to come first: the reference pictures are made in that pass, and the passes
    // with 2 and 16 tasks are compared with the same files.
    for (int tasks : {1, 2, 16}) {
        testing::internal::CaptureStdout();
        MP_UI_Init("", tasks);
        testing::internal::GetCapturedStdout();
        // Results of the pass before must go. Left there, they would hold the names the new run
        // wants, and the comparison could read old pictures.
        for (const QString& f : QDir(target.path()).entryList(QDir::Files))
            QFile::remove(target.path() + "/" + f);
        {
            // The recorders live only in this block, so they are gone before the results are
            // compared and the next task count starts.
            RecordingServices services(log);
            services.compression = dock.kompression;
            RecordingDockSettings dockSettings(log);
            // The interface thread's pictures, made once with one task: a run at any task count gives them.
            if (tasks == 1) {
                testing::internal::CaptureStdout();
                // The reference names follow the run's own naming, in which s0.png becomes
                // s0_png.jpg, so the two folders can be compared name by name.
                for (int i = 0; i < 3; ++i)
                    reference(file(QString("s%1.png").arg(i)), refs.path() + QString("/s%1_png.jpg").arg(i));
                testing::internal::GetCapturedStdout();
            }

            // The references ran on the interface thread and may have logged it. After clearing,
            // its entry can only come from the scan and the run below.
            log.threads.clear();
            startRun();
            ASSERT_TRUE(waitForRun());
            // Equality asks for two things: no other thread was logged, and the interface thread
            // was logged at least once, so an unused recorder fails as well.
            EXPECT_EQ(log.threads, std::set<QThread*>{QCoreApplication::instance()->thread()})
                << "only the interface thread reaches the main window and the post-processing dock";
        }
        oktest::expectThreeResultsEqual(target.path(), refs.path(), "s", tasks);
        EXPECT_LE(HDRBatchWindow::peakRunSeries(), 1) << "at most one full-size series at a time";
        EXPECT_EQ(HDRBatchWindow::liveRunSeries(), 0);
        EXPECT_TRUE(window->seriesWidgets().isEmpty()) << "the reset after the run empties the list";
        window->close();
    }
    // Puts the engine back to the 4 tasks the test environment started it with, for the tests that
    // follow.
    testing::internal::CaptureStdout();
    MP_UI_Init("", 4);
    testing::internal::GetCapturedStdout();
}

// A clock in nanoseconds that moves on by 30 seconds with each call, whatever time has really
// passed. The static value goes on growing between calls, so only differences count.
double thirtySecondsPerCall() {
    static double now = 0.0;
    now += 30.0e9;
    return now;
}

TEST_F(BatchRunTest, MessagesCountTheSeriesAndEstimateTheRest) {
    for (int i = 0; i < 4; ++i)
        writePicture(file(QString("m%1.png").arg(i)), 600, 500, i);
    // Set before the run starts, so that its start time and its later readings come from the same
    // clock.
    SliderClock::setNowFunction(&thirtySecondsPerCall);
    MessageLog messages;
    startRun();
    messages.attach();
    ASSERT_TRUE(waitForRun());
    // One series took 30 seconds on the false clock and three are left: 3 x 30 = 90 seconds, shown
    // as 1 minute 30 seconds.
    EXPECT_EQ(messages.count(QString::fromUtf8("1/4 abgeschlossen - geschätze Restzeit: 1 Minute 30 Sekunden"), 1), 1);
    EXPECT_EQ(messages.count("4/4 abgeschlossen", 1), 1);
    EXPECT_EQ(messages.count("Speichere m3_png.jpg", 0), 1);
    EXPECT_EQ(messages.count("Bildvorbereitung: m3_png", 0), 1);
    EXPECT_EQ(written().size(), 4);
}

TEST_F(BatchRunTest, CancellingTwiceLogsOnceAndTheSeriesInProgressIsWritten) {
    for (int i = 0; i < 3; ++i)
        writePicture(file(QString("c%1.png").arg(i)), 600, 500, i);
    MessageLog messages;
    // The handler runs in the sending thread, so it queues both requests to the window's thread.
    // They are sent when the first series is already being prepared, which is why that one is
    // still finished.
    messages.onMessage = [this](const SMessage& m) {
        if (m.text.startsWith("Bildvorbereitung:"))
            for (int i = 0; i < 2; ++i)
                QMetaObject::invokeMethod(window.get(), [this] { window->progressCancelRequested(); },
                                          Qt::QueuedConnection);
    };
    startRun();
    messages.attach();
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(messages.count("Wird abgebrochen", 1), 1);
    // The run starts at the end of the list: of c0, c1 and c2 it takes c2 first and, once
    // cancelled, never gets to the other two.
    EXPECT_EQ(written(), QStringList({"c2_png.jpg"})) << "the newest series first, then the run stops";
}

TEST_F(BatchRunTest, AVanishedFileIsReportedAndTheRunGoesOn) {
    writePicture(file("a.png"), 600, 500, 1);
    writePicture(file("b.png"), 600, 500, 2);
    ContinuePresser presser;
    MessageLog messages;
    showIn(false);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scan(source.path()));
    // The file is removed between scan and start. The series is therefore in the list, and only
    // the run's own loading finds the file gone.
    QFile::remove(file("b.png"));
    window->targetEdit()->setText(target.path());
    window->startClicked();
    messages.attach();
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(messages.count("Belichtungsreihe konnte nicht geladen werden.", 1), 1);
    // b is the last in the list and so is tried first; the result of a shows that the run went on
    // after the error.
    EXPECT_EQ(written(), QStringList({"a_png.jpg"}));
}

TEST_F(BatchRunTest, StartDuringLoadingWaitsForThePreviewsAndUntickedSeriesAreOnlyHidden) {
    // The pictures are large so that loading still goes on when start is pressed; the check of
    // isLoading() below fails if it does not.
    for (int i = 0; i < 3; ++i)
        writePicture(file(QString("u%1.png").arg(i)), 2400, 2000, i);
    showIn(false);
    window->targetEdit()->setText(target.path());
    testing::internal::CaptureStdout();
    window->sourceEdit()->setText(source.path());
    // The second condition ends the wait when loading finished without a series being seen, so the
    // test fails at the next check and not by a timeout.
    ASSERT_TRUE(waitUntil([this] { return !window->seriesWidgets().isEmpty() || !window->isLoading(); }));
    ASSERT_TRUE(window->isLoading()) << "the files load too fast for this test";
    window->startClicked();
    EXPECT_TRUE(dialogs.requests.empty()) << "a scanned series is there: no folder dialog";
    EXPECT_FALSE(window->startButton()->isEnabled());
    EXPECT_EQ(window->startButton()->text(), "starte...");
    // Untick the middle series as soon as it exists, and watch every box being hidden.
    ASSERT_TRUE(waitUntil([this] { return window->seriesWidgets().size() >= 2; }));
    window->seriesWidgets()[1]->setChecked(false);
    // The reset after the run empties the list of boxes. A QPointer turns null when its box is
    // deleted, so the counts below never touch a dead one.
    std::vector<QPointer<HDRBatchExposureWidget>> boxes;
    int hidden = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (HDRBatchExposureWidget* w : window->seriesWidgets())
            if (std::find(boxes.begin(), boxes.end(), w) == boxes.end())
                boxes.emplace_back(w);
        hidden = 0;
        for (const auto& b : boxes)
            hidden += b && b->isRemoved() ? 1 : 0;
        // A short run may begin and end between two checks. A file in the target folder then shows
        // that it took place.
        return window->isRunning() || !written().isEmpty();
    }));
    ASSERT_TRUE(waitUntil([&] {
        int now = 0;
        for (const auto& b : boxes)
            now += b && b->isRemoved() ? 1 : 0;
        // The highest count is kept, because it falls again once the boxes are deleted after the
        // run.
        hidden = std::max(hidden, now);
        return !window->isRunning();
    }, 300000));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(written(), QStringList({"u0_png.jpg", "u2_png.jpg"}));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_GE(hidden, 2) << "boxes are hidden as the run passes them";
}

TEST_F(BatchRunTest, ThePreviewModeFlagEndsAsItWas) {
    writePicture(file("f.png"), 600, 500, 1);
    for (bool before : {false, true}) {
        // The flag is set just before start, when scan and previews are done, so only the run
        // itself meets the value under test.
        startRun(".jpg", [before] { CApplicationSettings::instance()->previewMode = before; });
        ASSERT_TRUE(waitForRun());
        EXPECT_EQ(written().size(), 1);
        EXPECT_EQ(CApplicationSettings::instance()->previewMode.load(), before);
        // Scan and previews of the next pass start with the flag on, as at the fixture's start,
        // whatever value this pass tested.
        CApplicationSettings::instance()->previewMode = true;
        window->close();
        // The folder is emptied so that the single file counted in the next pass can only be its
        // own result.
        for (const QString& f : QDir(target.path()).entryList(QDir::Files))
            QFile::remove(target.path() + "/" + f);
    }
    CApplicationSettings::instance()->previewMode = true;
}

} // namespace
