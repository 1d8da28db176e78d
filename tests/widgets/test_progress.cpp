/*
 * Drives HDRProgressThread and its window through the static calls that engine and model code use:
 * steps are registered first, then fractions and messages raise the bar and fill the log of
 * whichever thread object is current. Calls made on the interface thread take effect at once,
 * while those from other threads wait until events are processed, so several tests pump the event
 * loop before they read the window. Ending a thread that has logged an error blocks until continue
 * is pressed, and endWithUser plays that user from a timer. Tests that use it create the thread on
 * the heap, because it may delete the object.
 */
#include "widgets_support.h"

#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "gui/widgets/hdr_progress.h"
#include "model/services/CModelProgress.h"
#include "support/engine_fixtures.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <cstring>
#include <memory>
#include <thread>

namespace {

using oktest::EventCounter;

// Returns the log one entry per text block, in order, so a test can compare it with a plain string
// list.
QStringList logLines(const HDRProgressWindow* window) {
    QStringList lines;
    const QTextDocument* doc = window->log()->document();
    // An empty QTextDocument still holds one empty block. Without this early return an untouched
    // log would read as one empty line, and the isEmpty() checks on the result would fail.
    if (doc->isEmpty())
        return lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

// What the progress window showed while finishing waited for the user.
struct ErrorWait {
    // continues counts the presses. The other fields are overwritten at each press, so they
    // describe the last wait, and they keep these defaults when no wait happened.
    int continues = 0;
    bool logVisible = false;
    bool continueVisible = false;
    int height = 0;
    QStringList log;
};

// Destroys (or finishes) a progress thread while a timer plays the user: whenever the continue button is
// visible it records the window and presses continue. Without an error state the timer never fires.
ErrorWait endWithUser(HDRProgressThread* thread, bool destroy) {
    ErrorWait seen;
    // The pointer is fetched while the thread still exists. The timer lambda uses it only while
    // the ending call processes events; once delete returns no event loop runs here any more, so
    // the pointer is not touched again.
    HDRProgressWindow* window = thread->window();
    QTimer timer;
    timer.setInterval(20);
    QElapsedTimer sinceClick;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The button stays visible until the thread has ended; a second press only counts as a second
        // wait when the first one was not enough.
        if (!window->continueButton()->isVisible() || (seen.continues > 0 && sinceClick.elapsed() < 1000))
            return;
        // The stopwatch starts at the first press. Until then continues is 0 and the condition
        // above does not read it, since an unstarted QElapsedTimer has no meaningful elapsed time.
        sinceClick.start();
        ++seen.continues;
        // The window is recorded before the click, because the click ends the wait and the window
        // may be gone soon after it.
        seen.logVisible = window->log()->isVisible();
        seen.continueVisible = true;
        seen.log = logLines(window);
        seen.height = window->height();
        window->continueButton()->click();
    });
    timer.start();
    // With destroy set, the caller's pointer is dangling once this function returns. Without it
    // the object stays with the caller, who still has to delete it.
    if (destroy)
        delete thread;
    else
        HDRProgressThread::finishCurrent();
    return seen;
}

class ProgressTest : public oktest::WidgetKitTest {
protected:
    void TearDown() override {
        // The current thread is process-wide state: one left over would receive the static calls
        // of the next test. It is checked before the base class tears down.
        EXPECT_EQ(HDRProgressThread::current(), nullptr) << "a test left a progress thread";
        oktest::WidgetKitTest::TearDown();
    }
};

TEST_F(ProgressTest, ShowDelayDecidesWhetherTheWindowAppears) {
    {
        // With a 500 ms delay and only 50 ms of event processing the operation ends before its
        // window is due. The count is read after the delete, so a show during the shutdown would
        // be noticed too.
        auto* late = new HDRProgressThread(1, 500);
        EventCounter shows(late->window(), QEvent::Show);
        QTest::qWait(50);
        delete late;
        EXPECT_EQ(shows.count, 0);
    }
    // A delay of 0 shows the window inside the constructor; the test runs no event loop before it
    // checks visibility.
    HDRProgressThread now(1, 0);
    EXPECT_TRUE(now.window()->isVisible());
    EXPECT_EQ(now.window()->windowTitle(), "Fortschritt");
}

// Counts the paint events of every widget inside a progress window.
class ProgressPaintCounter : public QObject {
  public:
    // A filter on the application sees the events of all widgets on the interface thread, so
    // labels and bars inside the window count without having to be found one by one.
    ProgressPaintCounter() { qApp->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget test comes first because the static_cast is valid only for widgets. window()
        // then climbs to the top level, and the cast to HDRProgressWindow gives null for paints
        // that belong to other windows.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<HDRProgressWindow*>(static_cast<QWidget*>(watched)->window()))
            ++count;
        // False passes the event on; true would swallow the paint that is being measured.
        return false;
    }
};

// Work on the interface thread holds the event loop: the window is painted when it shows, before the work
// goes on, and again with every report the work makes on that thread.
TEST_F(ProgressTest, TheWindowIsPaintedWhenItShowsAndWithEveryReport) {
    ProgressPaintCounter paints;
    {
        HDRProgressThread now(1, 0);
        // No events have been processed by the test itself, so any paint counted here was made by
        // the constructor.
        EXPECT_GT(paints.count, 0) << "the window showed without being painted";
        HDRProgressThread::registerStep(1, false);
        // Taken after the registration, so that only paints caused by the following report can
        // raise the count.
        const int before = paints.count;
        HDRProgressThread::progress(1, 0.5f);
        EXPECT_GT(paints.count, before);
    }
    {
        HDRProgressThread late(1, 20);
        QSignalSpy shown(&late, &HDRProgressThread::showWindow);
        HDRProgressThread::registerStep(1, false);
        // The work holds the interface thread past the show delay.
        QElapsedTimer work;
        work.start();
        // The loop sleeps and processes no events, so the signal can only be counted if another
        // thread emits it and the spy receives it directly. Ten seconds bound the wait should it
        // never come.
        while (shown.count() == 0 && work.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(shown.count(), 1);
        const int before = paints.count;
        // The window becomes visible within this call: the show request raised during the work has
        // had no event loop to run in until now.
        HDRProgressThread::progress(1, 0.5f);
        EXPECT_TRUE(late.window()->isVisible());
        EXPECT_GT(paints.count, before);
    }
}

TEST_F(ProgressTest, OverallProgressDrivesTheBar) {
    struct Report {
        int step;
        float value;
    };
    struct Case {
        const char* what;
        int stepCount;
        std::vector<int> steps;
        std::vector<Report> reports;
        int bar;
    };
    // The bar is the sum of the highest fraction per registered step, divided by the step count,
    // times 100, truncated and held at 100. One step at 0.5 of two gives 0.5 / 2 = 25; two full
    // steps against a count of one give 2.0, which clamps to 100; 0.999 gives 99.9 and so 99. The
    // NaN row keeps the earlier 0.3 and stays at 30.
    const Case cases[] = {
        {"half of one of two steps", 2, {3}, {{3, 0.5f}}, 25},
        {"a step never falls back", 2, {3}, {{3, 0.5f}, {3, 0.4f}, {3, -1.0f}}, 25},
        {"the bar truncates", 1, {1}, {{1, 0.999f}}, 99},
        {"more steps than the count clamp", 1, {1, 2}, {{1, 1.0f}, {2, 1.0f}}, 100},
        {"an unregistered step adds nothing", 1, {1}, {{7, 0.9f}}, 0},
        {"a zero step count divides nothing", 0, {1}, {{1, 0.0f}}, 0},
        {"NaN is not stored", 1, {1}, {{1, 0.3f}, {1, std::nanf("")}}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh thread per row keeps the stored maxima of one case out of the next. The bar is
        // read without pumping events, since reports from this thread arrive directly.
        HDRProgressThread thread(c.stepCount, 500);
        for (int step : c.steps)
            HDRProgressThread::registerStep(step, false);
        for (const Report& r : c.reports)
            HDRProgressThread::progress(r.step, r.value);
        EXPECT_EQ(thread.window()->progressBar()->value(), c.bar);
        EXPECT_TRUE(logLines(thread.window()).isEmpty()) << "a pure progress report adds no log line";
    }
}

TEST_F(ProgressTest, StaticOperationsWithoutAProgressThreadDoNothing) {
    // The precondition for everything below: each call looks up the current thread and has to
    // return quietly when there is none, without creating one.
    ASSERT_EQ(HDRProgressThread::current(), nullptr);
    HDRProgressThread::registerStep(1, true);
    HDRProgressThread::message(1, "a", 2);
    HDRProgressThread::message(1, "a", 2, 0.5f);
    HDRProgressThread::progress(1, 0.5f);
    HDRProgressThread::reportProgress(1, 0.5f);
    HDRProgressThread::setTitle("Video");
    HDRProgressThread::finishCurrent();
    EXPECT_EQ(HDRProgressThread::current(), nullptr);
}

TEST_F(ProgressTest, LogLinesAreColouredByKind) {
    // Without a style engine the lines keep their light colours (the engine's tones for each style are
    // measured in the style legibility tests).
    WidgetHost::setStyleSheetResolver({});
    auto* thread = new HDRProgressThread(1, 500);
    HDRProgressThread::registerStep(1, false);
    HDRProgressThread::message(1, "info", 0);
    HDRProgressThread::message(1, "warning", 1);
    HDRProgressThread::message(1, "error", 2);
    // Step -1 was never registered while the list is still open, so its text is logged but its
    // fraction 0.9 is ignored. The tags must come out literally, which shows that the text is
    // inserted as plain text and not as markup.
    HDRProgressThread::message(-1, "unregistered <b>note</b>", 0, 0.9f);
    HDRProgressThread::message(1, "", 1);

    const QTextDocument* doc = thread->window()->log()->document();
    const QColor expected[] = {QColor(128, 255, 128), QColor(255, 255, 128), QColor(255, 128, 128),
                               QColor(128, 255, 128)};
    // The assertion stops the test on a wrong line count, which also keeps the index into the four
    // expected colours in range in the loop below. The empty message sent last must not have added
    // a fifth line.
    ASSERT_EQ(logLines(thread->window()),
              QStringList({"info", "warning", "error", "unregistered <b>note</b>"}));
    int i = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i)
        EXPECT_EQ(b.begin().fragment().charFormat().foreground().color(), expected[i]) << "line " << i;
    EXPECT_EQ(thread->window()->progressBar()->value(), 0) << "an unregistered step moves no bar";

    // The log holds an error of kind 2, so the destruction waits once for the user.
    const ErrorWait seen = endWithUser(thread, true);
    EXPECT_EQ(seen.continues, 1);
}

TEST_F(ProgressTest, ClosedStepListDropsForeignMessages) {
    auto* thread = new HDRProgressThread(1, 500);
    // Passing true closes the step list after step 18. From then on a step outside the list loses
    // its whole message, text, kind and fraction alike, so the bar shows only 0.5 of one step,
    // which is 50.
    HDRProgressThread::registerStep(18, true);
    HDRProgressThread::registerStep(4, false); // no longer registers
    HDRProgressThread::message(4, "dropped", 2, 1.0f);
    HDRProgressThread::message(18, "kept", 0, 0.5f);
    EXPECT_EQ(logLines(thread->window()), QStringList({"kept"}));
    // An unknown step reads as -1, which tells it apart from a registered step that stands at 0.
    EXPECT_EQ(thread->stepProgress(4), -1.0f);
    EXPECT_EQ(thread->window()->progressBar()->value(), 50);
    const ErrorWait seen = endWithUser(thread, true);
    EXPECT_EQ(seen.continues, 0) << "a dropped error is no error";
}

TEST_F(ProgressTest, TitleIsBaseTitleAndText) {
    HDRProgressThread thread(1, 500);
    HDRProgressThread::setTitle("Video");
    QCoreApplication::processEvents();
    EXPECT_EQ(thread.window()->windowTitle(), "Fortschritt Video");
    // A new title replaces the earlier one instead of being appended to it. The second argument
    // follows the first directly and brings its own leading space, while the base title is
    // separated by a space that the window adds.
    HDRProgressThread::setTitle("Stapelverarbeitung", " 2/5");
    QCoreApplication::processEvents();
    EXPECT_EQ(thread.window()->windowTitle(), "Fortschritt Stapelverarbeitung 2/5");
}

TEST_F(ProgressTest, AnErrorWaitsForContinue) {
    auto* thread = new HDRProgressThread(1, 500);
    HDRProgressThread::registerStep(1, false);
    HDRProgressThread::message(1, "Datei kaputt", 2);
    const int heightBefore = thread->window()->height();
    const ErrorWait seen = endWithUser(thread, true);
    EXPECT_EQ(seen.continues, 1);
    EXPECT_TRUE(seen.logVisible);
    EXPECT_TRUE(seen.continueVisible);
    // last() must not be called on an empty list, so this has to stop the test. The line it then
    // reads is added by the wait itself, after the error that caused it.
    ASSERT_FALSE(seen.log.isEmpty());
    EXPECT_EQ(seen.log.last(), "Es ist ein Fehler aufgetreten, Protokoll oder fortfahren");
    EXPECT_GE(seen.height, heightBefore + 200) << "the window grows to show its log";
    EXPECT_EQ(HDRProgressThread::current(), nullptr);
}

TEST_F(ProgressTest, WarningsEndWithoutWaiting) {
    // The window is visible from the start, so the missing wait comes from the warning's kind 1
    // and not from a window that was never shown.
    auto* thread = new HDRProgressThread(1, 0);
    HDRProgressThread::registerStep(1, false);
    HDRProgressThread::message(1, "Achtung", 1);
    EXPECT_EQ(endWithUser(thread, true).continues, 0);
}

TEST_F(ProgressTest, ErrorFromAWorkerJustBeforeTheEndIsNotLost) {
    auto* thread = new HDRProgressThread(1, 500);
    HDRProgressThread::registerStep(3, false);
    // Sent from a job thread and not yet delivered to the window when the owner ends the operation.
    std::thread worker([] { HDRProgressThread::message(3, "Ausrichtung fehlgeschlagen", 2); });
    // After the join the message has certainly been sent, yet this thread has processed no events
    // since. The ending call therefore has to deliver queued messages before it decides whether to
    // wait for the user.
    worker.join();
    EXPECT_EQ(thread->window()->highestKind(), 0u) << "the message is still queued";
    const ErrorWait seen = endWithUser(thread, true);
    EXPECT_EQ(seen.continues, 1);
    EXPECT_EQ(seen.log, QStringList({"Ausrichtung fehlgeschlagen",
                                     "Es ist ein Fehler aufgetreten, Protokoll oder fortfahren"}));
}

TEST_F(ProgressTest, TheUserCannotCloseTheWindow) {
    HDRProgressThread thread(1, 0);
    ASSERT_TRUE(thread.window()->isVisible());
    // close() returns false when the close event is refused. The destructor at the end of the test
    // still has to take the window down.
    EXPECT_FALSE(thread.window()->close());
    EXPECT_TRUE(thread.window()->isVisible());
}

TEST_F(ProgressTest, DestroyingAnyProgressThreadLeavesNoneCurrent) {
    auto* first = new HDRProgressThread(1, 500);
    auto* second = new HDRProgressThread(1, 500);
    EXPECT_EQ(HDRProgressThread::current(), second);
    // The deleted thread is not the current one, yet the current pointer is cleared as well.
    // `second` stays alive without being reachable through the static calls and must be deleted
    // through its own pointer.
    delete first;
    EXPECT_EQ(HDRProgressThread::current(), nullptr);
    HDRProgressThread::message(-1, "nowhere", 2); // harmless, and no error for `second`
    EXPECT_TRUE(logLines(second->window()).isEmpty());
    EXPECT_EQ(endWithUser(second, true).continues, 0);
}

TEST_F(ProgressTest, FinishCurrentLeavesObjectAndWindowToTheOwner) {
    auto* thread = new HDRProgressThread(1, 0);
    HDRProgressThread::registerStep(1, false);
    HDRProgressThread::message(1, "Fehler", 2);
    const ErrorWait atClose = endWithUser(thread, false);
    EXPECT_EQ(atClose.continues, 1);
    EXPECT_TRUE(thread->isFinished());
    // Finishing ends the thread but does not clear the current pointer; only the deletion below
    // does that, as TearDown checks.
    EXPECT_EQ(HDRProgressThread::current(), thread);
    ASSERT_NE(thread->window(), nullptr);
    // The two lines are the error and the request to continue. The count shows that the log can
    // still be read after the thread has ended.
    EXPECT_EQ(logLines(thread->window()).size(), 2);
    // The owner's destruction does not ask a second time.
    EXPECT_EQ(endWithUser(thread, true).continues, 0);
}

TEST_F(ProgressTest, CancelButtonOnRequest) {
    // A delay of 0 is needed here, because children of a window that has not been shown report
    // isVisible() as false whatever their own state.
    HDRProgressThread thread(1, 0);
    HDRProgressWindow* window = thread.window();
    EXPECT_FALSE(window->cancelButton()->isVisible());
    QPushButton* cancel = window->showCancelButton(true);
    EXPECT_EQ(cancel, window->cancelButton());
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(window->waitIcon()->isVisible());
    EXPECT_FALSE(window->continueButton()->isVisible());
    EXPECT_TRUE(window->log()->isVisible());
}

// Every sender raises the same step; the stored maximum and the bar do not depend on the thread count.
TEST_F(ProgressTest, ConcurrentSendersAgree) {
    // The list holds 401 rising values. The expected maximum is read back from its end instead of
    // being written as 0.737, so rounding in the division cannot disturb the exact comparison
    // further down.
    std::vector<float> values;
    for (int k = 0; k <= 400; ++k)
        values.push_back(0.737f * float(k) / 400.0f);
    const float top = values.back();
    for (const int threads : {1, 2, 16}) {
        SCOPED_TRACE(threads);
        HDRProgressThread thread(1, 500);
        HDRProgressThread::registerStep(5, false);
        std::vector<std::thread> senders;
        for (int t = 0; t < threads; ++t)
            senders.emplace_back([&values] {
                // The values are shared by reference and only read; they outlive the senders
                // because all of them are joined before the loop body ends.
                for (float v : values)
                    HDRProgressThread::progress(5, v);
            });
        for (auto& s : senders)
            s.join();
        // Delivers what the senders queued for the window. The bar then shows int(73.7) = 73,
        // while the stored maximum must equal one of the sent values exactly, hence no tolerance.
        QCoreApplication::processEvents();
        EXPECT_EQ(thread.stepProgress(5), top);
        EXPECT_EQ(thread.window()->progressBar()->value(), int(top * 100.0f));
    }
}

TEST_F(ProgressTest, KernelRunsMoveTheBarThroughTheEngineHook) {
    // Keeps whatever the engine prints during its initialisation out of the test output.
    testing::internal::CaptureStdout();
    MP_UI_Init("", 2);
    testing::internal::GetCapturedStdout();
    const int w = 4, h = 64 * 20;
    auto src = oktest::patternImage(w, h, 1);
    std::vector<uint16_t> dst(src.size());
    auto params = std::make_unique<Params>();
    std::memset(params.get(), 0, sizeof(Params));

    HDRProgressThread thread(1, 500);
    // The same step number 5 is passed to the kernel run below, which links the engine's reports
    // to this registered step. The number of reports is not fixed, so the test compares the bar
    // with the stored fraction instead of a constant.
    HDRProgressThread::registerStep(5, false);
    ASSERT_EQ(MP_RunKernelOnCPU("MP_calcPixelYFlip", w, h, src.data(), dst.data(), 6, 6, params.get(), 5, 0.0f, 1.0f),
              0);
    QCoreApplication::processEvents();
    EXPECT_GT(thread.stepProgress(5), 0.0f);
    EXPECT_EQ(thread.window()->progressBar()->value(), int(thread.stepProgress(5) * 100.0f));
    MP_FreeScratchBuffer();
}

// The image model reports through its own interface; the widget kit hands those reports to the window.
TEST_F(ProgressTest, ModelReportsReachTheWindow) {
    auto* thread = new HDRProgressThread(1, 500);
    CModelProgress::registerStep(1, false);
    CModelProgress::message(1, "x.jpg: Datei konnte nicht geladen werden.", 2);
    CModelProgress::progress(1, 0.5f);
    // Gives reports that were queued on their way to the window a chance to arrive before the log
    // and the step are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(logLines(thread->window()), QStringList({"x.jpg: Datei konnte nicht geladen werden."}));
    EXPECT_FLOAT_EQ(thread->stepProgress(1), 0.5f);
    const ErrorWait seen = endWithUser(thread, true);
    EXPECT_EQ(seen.continues, 1) << "the model's error line puts the window into its error state";
}

} // namespace
