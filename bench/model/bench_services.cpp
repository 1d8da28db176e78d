// Cost of the application services that sit on hot paths: a usage-statistics add (which rewrites
// "statistic.ini" every time) and a worker's pixmap round trip through the interface thread.
#include "model/services/CPixmapRequest.h"
#include "model/services/HDRStatistic.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One GUI application for the whole run, made on the thread that runs the benchmarks (the interface
// thread of the pixmap round trips).
void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "model_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// Time per add, file rewrite included.
void BM_StatisticAdd(benchmark::State& state) {
    QTemporaryDir folder;
    HDRStatistic statistic(folder.path() + "/");
    for (auto _ : state)
        statistic.add("m_iImagesSaved", 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatisticAdd)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Worker threads that each make one pixmap request per round while the benchmark thread runs the event
// loop that serves them.
class RequestingWorkers {
public:
    RequestingWorkers(int count, int width, int height) : images_(count) {
        for (int i = 0; i < count; ++i) {
            images_[i] = QImage(width, height, QImage::Format_ARGB32);
            images_[i].fill(qRgb(i * 40, 90, 200));
            threads_.emplace_back([this, i] { run(i); });
        }
    }
    ~RequestingWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            t.join();
    }

    // One request from every worker, served on this thread.
    void round() {
        done_ = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++generation_;
        }
        wake_.notify_all();
        const int count = static_cast<int>(threads_.size());
        while (done_.load() < count)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

private:
    void run(int index) {
        int seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
            }
            CPixmapRequest request(&images_[index]);
            benchmark::DoNotOptimize(request.pixmap.cacheKey());
            ++done_;
        }
    }

    std::vector<QImage> images_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int generation_ = 0;
    bool stop_ = false;
    std::atomic<int> done_{0};
};

// Arguments: width, height, requesting threads. Items are requests.
void BM_PixmapRoundTrip(benchmark::State& state) {
    ensureGuiApplication();
    CPixmapService service;
    const int threads = static_cast<int>(state.range(2));
    RequestingWorkers workers(threads, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        workers.round();
    state.SetItemsProcessed(state.iterations() * threads);
}
BENCHMARK(BM_PixmapRoundTrip)
    ->Args({160, 120, 1})
    ->Args({160, 120, 4})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 4})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
