// The peer operations behind bench_peer.h and the memory-bound copy (BM_Memcpy).
#include "bench_peer.h"
#include "bench_support.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef OK_HAVE_PEER
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#endif

namespace okbench {

#ifdef OK_HAVE_PEER
namespace {

// Side of the square the non-local means runs on: the full picture would take minutes per round; speed per
// pixel does not depend on the picture's size once it is far larger than the search window.
constexpr int kNlMeansSide = 1000;

// The Mat built over px.data() only borrows the vector's memory, which is freed on return; clone()
// makes the copy the caller then owns.
cv::Mat photo16() {
    std::vector<uint16_t> px = photo();
    return cv::Mat(kHeight, kWidth, CV_16UC3, px.data()).clone();
}

// Seconds per call of fn: one call to warm up, then calls until a second has passed (at least two).
template <class Fn> double secondsPerCall(Fn&& fn) {
    fn();
    int calls = 0;
    const LoopClock clock;
    // The untimed call above lets dst be allocated, so the loop measures the operation alone. A
    // 0.3 s operation runs four times (1.2 s / 4); a 2 s one still runs twice.
    do {
        fn();
        ++calls;
    } while (calls < 2 || clock.seconds() < 1.0);
    return clock.seconds() / calls;
}

// Every input is converted before secondsPerCall, so conversions stay out of the figure. A new
// Peer needs a case here, since without one s stays 0 and the result is 0, which reportPeer treats
// as no figure.
double measure(Peer peer) {
    const cv::Mat src16 = photo16();
    cv::Mat dst;
    double pixels = static_cast<double>(kWidth) * kHeight;
    double s = 0.0;
    switch (peer) {
    case Peer::Bilateral13: {
        cv::Mat f;
        // Scaling 65535 to 1.0 puts the picture in the range that the colour sigma of 0.1 is meant
        // for.
        src16.convertTo(f, CV_32FC3, 1.0 / 65535.0);
        s = secondsPerCall([&] { cv::bilateralFilter(f, dst, 13, 0.1, 3.0); });
        break;
    }
    case Peer::MedianBlur3:
        s = secondsPerCall([&] { cv::medianBlur(src16, dst, 3); });
        break;
    case Peer::NlMeansColored: {
        cv::Mat b8;
        // 65535 / 257 = 255, so the 16-bit range maps exactly onto 8 bits. Only the top left
        // square is converted, and pixels must shrink with it to 1 MP or the speed would come out
        // 24 times too high.
        src16(cv::Rect(0, 0, kNlMeansSide, kNlMeansSide)).convertTo(b8, CV_8UC3, 1.0 / 257.0);
        pixels = static_cast<double>(kNlMeansSide) * kNlMeansSide;
        s = secondsPerCall([&] { cv::fastNlMeansDenoisingColored(b8, dst, 3.0f, 3.0f, 7, 21); });
        break;
    }
    case Peer::Lut8: {
        cv::Mat b8, table(1, 256, CV_8U);
        src16.convertTo(b8, CV_8UC3, 1.0 / 257.0);
        // A falling ramp from 255 at i = 0 to 128 at i = 255; the single-channel table serves all
        // three channels.
        for (int i = 0; i < 256; ++i)
            table.at<uint8_t>(i) = static_cast<uint8_t>(255 - i / 2);
        s = secondsPerCall([&] { cv::LUT(b8, table, dst); });
        break;
    }
    case Peer::Transform3x3: {
        const cv::Matx33f m(0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f);
        s = secondsPerCall([&] { cv::transform(src16, dst, m); });
        break;
    }
    case Peer::ConvertFloat: {
        cv::Mat f;
        src16.convertTo(f, CV_32FC3, 1.0 / 65535.0);
        s = secondsPerCall([&] { f.convertTo(dst, CV_16UC3, 65535.0); });
        break;
    }
    case Peer::Flip:
        s = secondsPerCall([&] { cv::flip(src16, dst, 1); });
        break;
    case Peer::Blur3x3:
        s = secondsPerCall([&] { cv::blur(src16, dst, cv::Size(3, 3)); });
        break;
    case Peer::BoxBlur4:
    case Peer::BoxBlur40: {
        cv::Mat plane;
        cv::extractChannel(src16, plane, 1);
        // Halving keeps the samples inside the signed range: without it everything above 32767
        // would saturate to one value.
        plane.convertTo(plane, CV_16S, 0.5);
        const int k = peer == Peer::BoxBlur4 ? 4 : 40;
        s = secondsPerCall([&] { cv::blur(plane, dst, cv::Size(k, k)); });
        break;
    }
    case Peer::Resize:
        // The speed counts source pixels, as pixels stays at the full picture although the output
        // has a quarter of them.
        s = secondsPerCall([&] { cv::resize(src16, dst, cv::Size(kWidth / 2, kHeight / 2), 0, 0, cv::INTER_LINEAR); });
        break;
    }
    // 24 MP in 0.05 s gives 480 MP/s.
    return s > 0.0 ? pixels / 1e6 / s : 0.0;
}

} // namespace

bool havePeer() { return true; }

double peerMegapixels(Peer peer, int tasks) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, double> known;
    // The lock is held through the measurement too, because the library's thread count is
    // process-wide and two measurements at once would disturb each other.
    std::lock_guard<std::mutex> lock(mutex);
    // Resolving 0 before building the key lets 0 and an explicit 8 share one entry on an
    // eight-thread machine.
    const int threads = tasks > 0 ? tasks : QThread::idealThreadCount();
    const std::pair<int, int> key(static_cast<int>(peer), threads);
    auto it = known.find(key);
    if (it != known.end())
        return it->second;
    const int before = cv::getNumThreads();
    cv::setNumThreads(threads);
    const double mps = measure(peer);
    cv::setNumThreads(before);
    known[key] = mps;
    return mps;
}

double peerSamplesPerPixel(Peer peer) {
    switch (peer) {
    case Peer::Bilateral13: {
        // The filter's disc: offsets within radius 6.
        int n = 0;
        // Counts 113 of the 169 positions in the 13 x 13 square.
        for (int i = -6; i <= 6; ++i)
            for (int j = -6; j <= 6; ++j)
                n += i * i + j * j <= 36;
        return n;
    }
    case Peer::NlMeansColored:
        return 21.0 * 21.0; // candidates of the search window
    // A 0 makes reportPeer compare plain megapixels.
    default:
        return 0.0;
    }
}

#else

bool havePeer() { return false; }
double peerMegapixels(Peer, int) { return 0.0; }
double peerSamplesPerPixel(Peer) { return 0.0; }

#endif

void reportPeer(benchmark::State& state, Peer peer, int tasks, double seconds, int width, int height,
                double samplesPerPixel) {
    if (!havePeer() || seconds <= 0.0 || state.iterations() == 0)
        return;
    // The first request for a peer and thread count runs the whole measurement here, so call this
    // after the timed loop, with seconds already taken.
    const double peerMps = peerMegapixels(peer, tasks);
    if (peerMps <= 0.0)
        return;
    const double mps = static_cast<double>(width) * height / 1e6 * static_cast<double>(state.iterations()) / seconds;
    double ratio = mps / peerMps;
    const double peerSamples = peerSamplesPerPixel(peer);
    // A kernel at 10 MP/s reading 1000 samples against a peer at 50 MP/s reading 113 gives 10000 /
    // 5650, about 1.77, where plain speeds would give 0.2.
    if (samplesPerPixel > 0.0 && peerSamples > 0.0)
        ratio = (mps * samplesPerPixel) / (peerMps * peerSamples);
    state.counters["peer MP/s"] = peerMps;
    state.counters["ratio"] = ratio;
}

namespace {

// The picture's bytes copied once per iteration: one thread, or all cores on equal bands.
void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 6;
    // Both vectors are filled on construction, so their pages are already touched when timing
    // starts.
    std::vector<uint8_t> src(bytes, 1), dst(bytes);
    const int threads = state.range(0) == 1 ? 1 : QThread::idealThreadCount();
    for (auto _ : state) {
        if (threads == 1) {
            std::memcpy(dst.data(), src.data(), bytes);
        } else {
            std::vector<std::thread> jobs;
            // Rounded up so that the bands cover every byte; the clamps below shorten the last
            // ones. Ten bytes on four threads give 3, 3, 3 and 1.
            const size_t band = (bytes + threads - 1) / threads;
            for (int i = 0; i < threads; ++i) {
                const size_t a = std::min(bytes, band * i), b = std::min(bytes, band * (i + 1));
                // a and b are captured by value because they end with this loop pass, while the
                // thread may still be running.
                jobs.emplace_back([&, a, b] { std::memcpy(dst.data() + a, src.data() + a, b - a); });
            }
            for (auto& j : jobs)
                j.join();
        }
        benchmark::ClobberMemory();
    }
    reportMegapixels(state);
}
// Real time is needed because the copying happens in other threads, which the calling thread's CPU
// time would not include.
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace okbench
