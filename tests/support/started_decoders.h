// What the decoder tests share: a small picture for their loads, and the decoders the loads start, as the
// loader's hook tells them.
#pragma once

#include "engine/image/mp_decoder.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <FreeImage.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace oktest {

// Saves a 64 x 48 RGB picture as a PNG at `path` (its bytes a ramp of `step` along each line); false when it
// could not be saved.
inline bool saveSmallPicture(const QByteArray& path, unsigned step) {
    FIBITMAP* picture = FreeImage_Allocate(64, 48, 24);
    if (!picture)
        return false;
    for (unsigned y = 0; y < 48; ++y) {
        BYTE* line = FreeImage_GetScanLine(picture, y);
        for (unsigned x = 0; x < 64 * 3; ++x)
            line[x] = BYTE(x * step + y);
    }
    const bool saved = FreeImage_Save(FIF_PNG, picture, path.constData(), 0);
    FreeImage_Unload(picture);
    return saved;
}

// Waits until the process ends (a decoder that answered whole ends by itself, unwaited for by the program).
inline void awaitEnd(int pid) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return; // gone already
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, -1), 1);
    ::close(pidfd);
}

// The process ids of the decoders started while it lives.
class StartedDecoders {
  public:
    StartedDecoders() { MP_LoadSetDecoderStartedHook(&StartedDecoders::started, this); }
    ~StartedDecoders() { MP_LoadSetDecoderStartedHook(nullptr, nullptr); }
    StartedDecoders(const StartedDecoders&) = delete;
    StartedDecoders& operator=(const StartedDecoders&) = delete;

    std::vector<int> pids() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return pids_;
    }
    // Waits until one has started; its id.
    int first() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !pids_.empty(); });
        return pids_.front();
    }
    // Waits until each has ended.
    void awaitEnds() {
        for (int pid : pids())
            awaitEnd(pid);
    }

  private:
    static void started(int pid, void* self) {
        auto* me = static_cast<StartedDecoders*>(self);
        const std::lock_guard<std::mutex> lock(me->mutex_);
        me->pids_.push_back(pid);
        me->changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> pids_;
};

} // namespace oktest
