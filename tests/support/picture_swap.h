// Another user swapping a picture's name with his own entry (a named pipe, or a link to one of the user's
// private photos) in a folder both may write, from a process of his own, with renameat2 RENAME_EXCHANGE in a
// loop, while a test reads the picture again and again; a watchdog lets a reader stuck on the pipe go (a
// writer that opens and closes it ends the reader's wait), so a failure is reported instead of holding the
// suite. The folder holds the
// picture "photo.jpg" and the other user's entry "in.jpg".
#pragma once

#include "acting_user.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <stdio.h>
#include <new>
#include <thread>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oktest {

// The other user's swapping, in a process of his own identity, until stopped. The counters live in memory
// the two processes share; the child makes system calls only (the test process has threads of its own).
class Swapper {
  public:
    explicit Swapper(const QString& folder) {
        void* shared = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        shared_ = new (shared) Shared;
        const QByteArray encoded = QFile::encodeName(folder);
        pid_ = ::fork();
        if (pid_ == 0) {
            const ActingUser other(kOtherUser);
            const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (!other.ok() || fd < 0)
                ::_exit(1);
            while (!shared_->stop.load()) {
                if (::renameat2(fd, "photo.jpg", fd, "in.jpg", RENAME_EXCHANGE) == 0)
                    shared_->swaps.fetch_add(1);
                else
                    shared_->failures.fetch_add(1);
            }
            ::_exit(0);
        }
    }
    ~Swapper() {
        stop();
        if (shared_)
            ::munmap(shared_, sizeof(Shared));
    }
    void stop() {
        if (shared_)
            shared_->stop = true;
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
    }
    long swaps() const { return shared_ ? shared_->swaps.load() : 0; }
    long failures() const { return shared_ ? shared_->failures.load() : 0; }

  private:
    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0}, failures{0};
    };
    static_assert(std::atomic<long>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "the counters are shared between processes");
    Shared* shared_ = nullptr;
    pid_t pid_ = -1;
};

// Lets a reader blocked in opening the pipe go: a writer that opens and closes it ends the reader's wait.
inline void releasePipeReaders(const QString& folder) {
    for (int round = 0; round < 200; ++round)
        for (const char* name : {"/photo.jpg", "/in.jpg"}) {
            const int fd = ::open(QFile::encodeName(folder + name).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
}

struct Tally {
    int shared = 0, secret = 0, refused = 0, loads = 0;
};

// Runs `readOnce` (which returns the width of what it read: `sharedWidth` for the picture, `privateWidth` for
// the private photo, 0 for nothing) again and again on a thread of
// its own while the other user swaps, for a bounded number of rounds and at most `seconds`; a watchdog
// ends a read stuck in the pipe. `stuck` tells whether the watchdog had to.
inline Tally readWhileSwapping(const QString& folder, const std::function<unsigned()>& readOnce, unsigned sharedWidth,
                               unsigned privateWidth, bool* stuck) {
    Swapper swapper(folder);
    std::atomic<bool> stopReading{false};
    auto reading = std::async(std::launch::async, [&] {
        Tally t;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        // Reads go on until enough of them ran while the names were being swapped (a busy machine may
        // start the swapping late), within the time bound.
        while (!stopReading.load() && (t.loads < 600 || swapper.swaps() < 200) &&
               std::chrono::steady_clock::now() < end) {
            const unsigned width = readOnce();
            ++t.loads;
            if (width == sharedWidth)
                ++t.shared;
            else if (width == privateWidth)
                ++t.secret;
            else
                ++t.refused;
        }
        return t;
    });
    *stuck = reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    stopReading = true;
    swapper.stop();
    if (*stuck)
        while (reading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            releasePipeReaders(folder);
    EXPECT_GT(swapper.swaps(), 0) << "the other user could not swap the names (" << swapper.failures()
                                  << " refused)";
    return reading.get();
}

} // namespace oktest
