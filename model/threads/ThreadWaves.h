// The wave rule shared by the job pool and the file loader: threads of a list are started in list order, at
// most a limit at a time, and every thread of a wave is waited for before the next wave starts. The caller
// blocks until every thread has run.
#pragma once

#include <QThread>
#include <QVector>

#include <atomic>

// The order between what a thread wrote in run() and the thread that waited for it with QThread::wait(),
// stated in an atomic: a release as run() ends (Mark, whatever way run() returns) and an acquire after the
// wait (waitedFor). wait() orders the two already; the atomic says it in a form that a data-race checker
// sees too (it cannot look into Qt's locks).
class ThreadDoneFence {
  public:
    class Mark {
      public:
        explicit Mark(ThreadDoneFence& fence) : m_fence(fence) {}
        ~Mark() { m_fence.m_done.store(true, std::memory_order_release); }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

      private:
        ThreadDoneFence& m_fence;
    };
    // True when run() has ended.
    bool waitedFor() const { return m_done.load(std::memory_order_acquire); }
    // For a thread object that runs again.
    void reset() { m_done.store(false, std::memory_order_relaxed); }

  private:
    std::atomic<bool> m_done{false};
};

// Runs the threads of `threads` in waves of at most `limit` (at least 1). beforeStart(thread) is called just
// before a thread is started, afterWait() after each wait for a thread of the wave; waitFor(thread) waits
// for a started thread to end and returns false when the caller gives up waiting (the threads still running
// are left to the caller). Returns true when every thread has run; false when the caller gave up, or when a
// whole wave could not start a single thread (the system refuses new threads): the threads never started
// are left so, and the caller reports them as failed instead of waiting forever.
// A thread class holds a ThreadDoneFence m_doneFence that its run() marks.
template <typename Thread, typename BeforeStart, typename AfterWait, typename WaitFor>
bool RunThreadsInWaves(const QVector<Thread*>& threads, int limit, BeforeStart beforeStart, AfterWait afterWait,
                       WaitFor waitFor) {
    const int cap = limit < 1 ? 1 : limit;
    QVector<Thread*> wave;
    wave.reserve(cap);
    for (;;) {
        bool allFinished = true;
        for (Thread* thread : threads)
            if (!thread->isFinished()) {
                allFinished = false;
                break;
            }
        if (allFinished)
            return true;

        wave.clear();
        for (Thread* thread : threads) {
            if (thread->isRunning() || thread->isFinished())
                continue;
            beforeStart(thread);
            thread->start(QThread::InheritPriority);
            // A thread that the system refused to create is neither running nor finished.
            if (thread->isRunning() || thread->isFinished())
                wave.append(thread);
            if (wave.size() >= cap)
                break;
        }
        if (wave.isEmpty())
            return false;
        for (Thread* thread : wave) {
            if (!waitFor(thread))
                return false;
            thread->m_doneFence.waitedFor();
            afterWait();
        }
    }
}

// The same, each thread waited for until it ends.
template <typename Thread, typename BeforeStart, typename AfterWait>
bool RunThreadsInWaves(const QVector<Thread*>& threads, int limit, BeforeStart beforeStart,
                       AfterWait afterWait) {
    return RunThreadsInWaves(threads, limit, beforeStart, afterWait, [](Thread* thread) {
        thread->wait();
        return true;
    });
}
