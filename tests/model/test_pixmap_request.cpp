// Pixmap requests: direct conversion on the interface thread, queued conversion for workers while the event
// loop runs, overlapping workers each getting their own result, and no service at all.
#include "model/services/CPixmapRequest.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Format_ARGB32 stores the exact colour, and qRgb sets alpha to 255, so the tests can compare a
// pixel read back from the pixmap with the qRgb value they filled in.
QImage filledImage(int width, int height, QRgb colour) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Runs the interface thread's event loop until the flag is set, or until a generous limit passes, so that a
// lost request shows as a failure instead of a hung test.
bool serveUntil(const std::atomic<bool>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // Handles pending events for at most about 5 ms and then returns, so the flag and the time
        // limit are checked again even while requests keep arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class PixmapRequestTest : public testing::Test {
  protected:
    // Held by pointer so that a test can destroy the service early with reset(). Each test gets a
    // new one, and it is gone again before the tests that need no service.
    std::unique_ptr<CPixmapService> service = std::make_unique<CPixmapService>();
};

TEST_F(PixmapRequestTest, InterfaceThreadRequestConvertsAtOnceWithoutSignal) {
    ASSERT_EQ(CPixmapService::instance(), service.get());
    QSignalSpy spy(service.get(), &CPixmapService::CreatePixmapThreadSafeSignal);
    QImage image = filledImage(32, 16, qRgb(200, 10, 30));

    CPixmapRequest request(&image);

    ASSERT_FALSE(request.pixmap.isNull());
    EXPECT_EQ(request.pixmap.size(), QSize(32, 16));
    EXPECT_EQ(request.pixmap.toImage().pixel(5, 5), qRgb(200, 10, 30));
    // The signal is the queued road for workers; a count of zero shows that this request was
    // converted directly.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PixmapRequestTest, SetImageReplacesThePixmapAndDefaultRequestIsNull) {
    CPixmapRequest request;
    EXPECT_TRUE(request.pixmap.isNull());
    EXPECT_EQ(request.image, nullptr);

    // The two images differ in width, height and colour, so a pixmap kept from the first call
    // would be noticed.
    QImage first = filledImage(8, 8, qRgb(1, 2, 3));
    QImage second = filledImage(20, 4, qRgb(40, 50, 60));
    request.setImage(&first);
    EXPECT_EQ(request.pixmap.size(), QSize(8, 8));
    request.setImage(&second);
    EXPECT_EQ(request.pixmap.size(), QSize(20, 4));
    EXPECT_EQ(request.pixmap.toImage().pixel(0, 0), qRgb(40, 50, 60));
}

TEST_F(PixmapRequestTest, WorkerRequestIsConvertedByTheEventLoop) {
    QSignalSpy spy(service.get(), &CPixmapService::CreatePixmapThreadSafeSignal);
    QImage image = filledImage(160, 120, qRgb(9, 99, 199));
    // Plain variables suffice here: the worker writes them and this thread reads them only after
    // join().
    QSize result;
    QRgb pixel = 0;
    std::atomic<bool> done{false};

    std::thread worker([&] {
        CPixmapRequest request(&image);
        result = request.pixmap.size();
        pixel = request.pixmap.isNull() ? 0 : request.pixmap.toImage().pixel(3, 3);
        done = true;
    });
    const bool served = serveUntil(done);
    if (!served)
        service.reset(); // releases a worker that would otherwise wait forever
    // Joined before the assertions, because a failing ASSERT leaves the function, and destroying a
    // thread that is still joinable ends the process.
    worker.join();

    ASSERT_TRUE(served);
    EXPECT_EQ(result, QSize(160, 120));
    EXPECT_EQ(pixel, qRgb(9, 99, 199));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PixmapRequestTest, OverlappingWorkersEachGetTheirOwnPixmap) {
    constexpr int kWorkers = 4;
    constexpr int kRequests = 50;
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is captured by value because the loop goes on changing w; the counters
        // captured by reference outlive the threads, which are joined below.
        workers.emplace_back([&, w] {
            for (int i = 0; i < kRequests; ++i) {
                // Size and colour identify the request: worker 2 in round 4 asks for 25 x 27
                // filled with qRgb(120, 4, 0). The widths of the workers (10 to 12, 17 to 19, 24
                // to 26, 31 to 33) never overlap, so a result handed to the wrong worker is
                // counted.
                const QSize size(10 + w * 7 + i % 3, 5 + w * 11);
                QImage image = filledImage(size.width(), size.height(), qRgb(w * 60, i, 0));
                CPixmapRequest request(&image);
                // The size is compared first, so no pixel is read from a null or wrongly sized
                // pixmap.
                if (request.pixmap.size() != size ||
                    request.pixmap.toImage().pixel(0, 0) != qRgb(w * 60, i, 0))
                    ++wrong;
            }
            // The increment yields a different value to each worker, so just the last one to
            // finish sees 4 and ends the event loop.
            if (++finished == kWorkers)
                done = true;
        });
    }
    const bool served = serveUntil(done);
    if (!served)
        service.reset();
    for (auto& t : workers)
        t.join();

    ASSERT_TRUE(served);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PixmapRequestWithoutService, InterfaceThreadConvertsAndWorkerGetsNullAtOnce) {
    ASSERT_EQ(CPixmapService::instance(), nullptr);
    QImage image = filledImage(12, 6, qRgb(7, 7, 7));

    CPixmapRequest direct(&image);
    EXPECT_EQ(direct.pixmap.size(), QSize(12, 6));

    bool null = false;
    // No event loop runs here: a worker that waited for one would never return.
    std::thread worker([&] {
        CPixmapRequest request(&image);
        null = request.pixmap.isNull();
    });
    worker.join();
    EXPECT_TRUE(null);
}

TEST(PixmapServiceLifetime, DestroyingTheServiceReleasesAWaitingWorker) {
    auto service = std::make_unique<CPixmapService>();
    QImage image = filledImage(4, 4, qRgb(1, 1, 1));
    std::atomic<bool> started{false};
    bool null = false;

    // The event loop never runs, so the worker can only return through the service's end.
    std::thread worker([&] {
        started = true;
        CPixmapRequest request(&image);
        null = request.pixmap.isNull();
    });
    while (!started.load())
        std::this_thread::yield();
    // The flag only tells that the thread runs, not that its request is waiting; the pause gives
    // it time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Must come before join(): with no event loop running, joining first would wait on a worker
    // that nothing releases.
    service.reset();
    worker.join();

    EXPECT_TRUE(null);
    EXPECT_EQ(CPixmapService::instance(), nullptr);
}

TEST(PixmapServiceRegistration, FirstServiceIsTheProcessWideOne) {
    CPixmapService first;
    {
        CPixmapService second;
        EXPECT_EQ(CPixmapService::instance(), &first);
    }
    // Checked again after the second service is destroyed, since its end must not clear the
    // registration of the first.
    EXPECT_EQ(CPixmapService::instance(), &first);
}

} // namespace
