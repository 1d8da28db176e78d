// Shared set-up of the kernel benchmarks: a 6000 x 4000 16-bit RGB photograph-sized image and the
// megapixels-per-second counter.
#pragma once

#include "engine/mp_params.h"
#include "engine/mp_settings.h"

#include <QThread>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace okbench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

inline std::vector<uint16_t> photo() {
    std::vector<uint16_t> img(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t s = 12345;
    for (auto& v : img) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint16_t>(s >> 16);
    }
    return img;
}

inline std::unique_ptr<Params> zeroParams() {
    auto p = std::make_unique<Params>();
    std::memset(p.get(), 0, sizeof(Params));
    return p;
}

// Sends stdout to /dev/null while it lives: engine start-up, import and development print console lines on
// every run, which would bury the benchmark table.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

// Starts the engine with the task count of a benchmark: 1, or 0 for all cores.
inline void initEngine(int tasks) {
    QuietStdout quiet;
    MP_UI_Init("", tasks > 0 ? tasks : QThread::idealThreadCount());
}

inline void reportMegapixels(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

} // namespace okbench
