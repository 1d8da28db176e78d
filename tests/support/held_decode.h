// A decode that does not return: the load thread's decode of the file named `held` (its name without folder)
// waits until the test releases it. Released and the load threads given up waited for at the end of the
// scope.
#pragma once

#include "model/exposure/CExposure.h"
#include "model/threads/CImageLoader.h"

#include <QString>

#include <condition_variable>
#include <mutex>

namespace oktest {

class HeldDecode {
  public:
    explicit HeldDecode(const QString& held) {
        CLoadThread::setBeforeDecodeHook([this, held](const QString& path) {
            if (FileNameFromPath(path) != held)
                return;
            std::unique_lock<std::mutex> lock(mutex_);
            reached_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        });
    }
    ~HeldDecode() {
        release();
        CImageLoader::waitForAbandonedLoads(30000);
        CLoadThread::setBeforeDecodeHook(nullptr);
    }
    HeldDecode(const HeldDecode&) = delete;
    HeldDecode& operator=(const HeldDecode&) = delete;

    // The held decode has begun (and waits).
    bool reached() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reached_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false, released_ = false;
};

} // namespace oktest
