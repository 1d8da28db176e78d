// The operation gate: what counts as an operation running on this thread, and work put off from the progress
// window's event pump running once the operation has ended, in order, once per key, never for a context
// that is gone.
#include "widgets_support.h"

#include "engine/mp_tasks.h"
#include "gui/widgets/hdr_progress.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

namespace {

struct Running {
    const char* name;
    // Begins the operation; it ends when the returned holder goes.
    std::function<std::shared_ptr<void>()> begin;
};

const std::vector<Running>& runningCases() {
    static const std::vector<Running> cases = {
        {"a progress window of this thread is current",
         [] { return std::shared_ptr<void>(std::make_shared<HDRProgressThread>(1, 600000)); }},
        {"inside a kernel run", [] { return std::shared_ptr<void>(std::make_shared<MP_RunLock>()); }},
        // The real-time slider preview, from its click until the click returns.
        {"a hold of the interface thread",
         [] { return std::shared_ptr<void>(std::make_shared<HDROperationGate::Hold>()); }},
    };
    return cases;
}

void settle() {
    // The kept work is looked at from the event loop every few tens of milliseconds.
    QTest::qWait(120);
}

TEST(OperationGate, WorkWaitsForTheOperationOnThisThreadOnly) {
    EXPECT_FALSE(HDROperationGate::busy());
    int ran = 0;
    HDROperationGate::whenFree(nullptr, [&] { ++ran; });
    EXPECT_EQ(ran, 1) << "nothing runs: at once";

    for (const Running& c : runningCases()) {
        SCOPED_TRACE(c.name);
        ran = 0;
        {
            const std::shared_ptr<void> operation = c.begin();
            EXPECT_TRUE(HDROperationGate::busy());
            bool busyElsewhere = true;
            std::thread([&] { busyElsewhere = HDROperationGate::busy(); }).join();
            EXPECT_FALSE(busyElsewhere) << "another thread runs no operation";
            HDROperationGate::whenFree(nullptr, [&] { ++ran; });
            EXPECT_EQ(ran, 0);
            EXPECT_EQ(HDROperationGate::waiting(), 1);
            // The event loop runs inside the operation (its progress reports): the work still waits.
            settle();
            EXPECT_EQ(ran, 0);
        }
        EXPECT_FALSE(HDROperationGate::busy());
        EXPECT_EQ(ran, 0) << "not inside the end of the operation either";
        settle();
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(HDROperationGate::waiting(), 0);
    }
}

// A timer fires inside a progress report of a running operation and gives its work to the gate: the work runs
// after the operation, in the order given, once for a key given twice (with the latest work), and not at all
// for a context deleted meanwhile.
TEST(OperationGate, WorkFromTheProgressPumpRunsAfterTheOperationInOrder) {
    QStringList ran;
    QObject keeper;
    auto gone = std::make_unique<QObject>();
    const int key = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ASSERT_TRUE(HDROperationGate::busy());
        HDROperationGate::whenFree(&keeper, [&] { ran << "first"; });
        HDROperationGate::whenFree(&keeper, [&] { ran << "refresh 1"; }, &key);
        HDROperationGate::whenFree(gone.get(), [&] { ran << "of a gone context"; });
        HDROperationGate::whenFree(nullptr, [&] { ran << "second"; });
        HDROperationGate::whenFree(&keeper, [&] { ran << "refresh 2"; }, &key);
    });
    {
        HDRProgressThread operation(1, 600000);
        HDRProgressThread::registerStep(0, true);
        timer.start(0);
        for (int i = 1; i <= 5 && ran.isEmpty(); ++i) {
            HDRProgressThread::progress(0, i * 0.2f);
            QTest::qWait(10);
        }
        EXPECT_FALSE(timer.isActive()) << "the timer fired inside the operation";
        EXPECT_TRUE(ran.isEmpty());
        gone.reset();
    }
    settle();
    EXPECT_EQ(ran, (QStringList{"first", "refresh 2", "second"}));
}

} // namespace
