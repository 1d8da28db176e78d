// The decoder process as the program meets its ends: whatever a picture does to the decoder (a crash, a read
// that computes or waits without end, an allocation without bound, an answer cut off half-way) ends the load
// as a refusal with its own cause, within the decoder's limits; the program goes on loading, and no decoder is
// left running, also after a cancel or after the program itself ended.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The process ids of the decoders started while it lives.
class StartedDecoders {
  public:
    StartedDecoders() { MP_LoadSetDecoderStartedHook(&StartedDecoders::started, this); }
    ~StartedDecoders() { MP_LoadSetDecoderStartedHook(nullptr, nullptr); }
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

// Waits until the process ends (a decoder that answered whole ends by itself, unwaited for by the program).
void awaitEnd(int pid) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return; // gone already
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, -1), 1);
    ::close(pidfd);
}

class LoadDecoder : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        FIBITMAP* picture = FreeImage_Allocate(64, 48, 24);
        for (unsigned y = 0; y < 48; ++y) {
            BYTE* line = FreeImage_GetScanLine(picture, y);
            for (unsigned x = 0; x < 64 * 3; ++x)
                line[x] = BYTE(x * 3 + y);
        }
        path_ = QFile::encodeName(dir_.path() + "/picture.png");
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture, path_.constData(), 0));
        FreeImage_Unload(picture);
    }
    void TearDown() override {
        MP_LoadSetDecoderTrial(MP_TrialNone);
        MP_LoadSetDecoderLimits(nullptr);
    }

    // Loads the picture with pixels (or without), the console lines caught.
    FIBITMAP* load(MP_LoadReport* report, int flags = 0) {
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmap(FIF_PNG, path_.constData(), flags, report);
        console_ = testing::internal::GetCapturedStdout();
        return b;
    }

    QTemporaryDir dir_;
    QByteArray path_;
    std::string console_;
};

// Each way a decoder can end without a whole answer, before the checks and after them: the load is refused with
// its own cause and console line, the decoder is gone, and the next load opens the picture.
TEST_F(LoadDecoder, EveryEndOfADecoderIsARefusalWithItsCause) {
    MP_DecoderLimits limits;
    limits.secondsPerMegapixel = 0;
    limits.checkBytes = 64u << 20;
    limits.pixelMarginBytes = 64u << 20;
    limits.wallFactor = 1;
    // Time bounds a decoder that computes or waits without end: a second. Every other end comes by itself or
    // by the memory bound, also on a machine so busy that a decoder gets little of a core: its time bound is
    // far off, so that no other end can come first.
    constexpr double kShort = 1, kFarOff = 60;
    struct Case {
        const char* what;
        MP_DecoderTrial trial;
        MP_LoadOutcome outcome;
        MP_DecoderEnd end; // for the allocation: either its own answer or the end for memory
        const char* line;
        double seconds;
    } cases[] = {
        {"a crash", MP_TrialCrash, MP_LoadRefused, MP_DecoderStopped, "Decoder stopped: ", kFarOff},
        {"a computation without end", MP_TrialRunForever, MP_LoadRefused, MP_DecoderTimedOut,
         "Reading took too long: ", kShort},
        {"a wait without end", MP_TrialSleepForever, MP_LoadRefused, MP_DecoderTimedOut, "Reading took too long: ",
         kShort},
        // The memory bound makes the allocation fail (an answer of its own) or ends the decoder.
        {"an allocation without bound", MP_TrialAllocateForever, MP_LoadTooLarge, MP_DecoderOutOfMemory,
         "Picture too large: ", kFarOff},
        {"an answer cut off half-way", MP_TrialCutAnswer, MP_LoadRefused, MP_DecoderStopped,
         "Decoder stopped: ", kFarOff},
    };
    for (const Case& c : cases) {
        for (const bool checked : {false, true}) {
            if (c.trial == MP_TrialCutAnswer && !checked)
                continue; // the answer comes after the checks alone
            SCOPED_TRACE(std::string(c.what) + (checked ? " once the checks passed" : " before the checks"));
            limits.checkSeconds = limits.pixelSeconds = limits.wallMarginSeconds = c.seconds;
            MP_LoadSetDecoderLimits(&limits);
            MP_LoadSetDecoderTrial(c.trial, checked);
            StartedDecoders decoders;
            MP_LoadReport report;
            FIBITMAP* b = load(&report);
            EXPECT_EQ(b, nullptr);
            if (b)
                FreeImage_Unload(b);
            EXPECT_EQ(report.outcome, c.outcome);
            if (c.end == MP_DecoderOutOfMemory)
                EXPECT_TRUE(report.decoder == MP_DecoderAnswered || report.decoder == MP_DecoderOutOfMemory)
                    << report.decoder;
            else
                EXPECT_EQ(report.decoder, c.end);
            EXPECT_NE(console_.find(c.line + path_.toStdString()), std::string::npos) << console_;
            // The decoder ends (one the program ended is gone before the load returns; one that answered ends
            // by itself).
            ASSERT_EQ(decoders.pids().size(), 1u);
            awaitEnd(decoders.pids().front());

            // The program goes on: the same picture opens with the next decoder.
            MP_LoadSetDecoderTrial(MP_TrialNone);
            MP_LoadSetDecoderLimits(nullptr);
            MP_LoadReport next;
            FIBITMAP* again = load(&next);
            ASSERT_NE(again, nullptr) << next.reason;
            EXPECT_EQ(next.outcome, MP_LoadOk);
            EXPECT_EQ(next.decoder, MP_DecoderAnswered);
            EXPECT_EQ(FreeImage_GetWidth(again), 64u);
            FreeImage_Unload(again);
            for (int pid : decoders.pids())
                awaitEnd(pid);
        }
    }
}

// A cancel from another thread ends the decoder that computes without end at once: the load is refused as
// cancelled, its decoder is gone, and a later load under the same cancel starts none.
TEST_F(LoadDecoder, ACancelEndsTheDecoderAtOnce) {
    MP_LoadSetDecoderTrial(MP_TrialRunForever, true);
    StartedDecoders decoders;
    MP_LoadCancel cancel;
    // The checked turn: the decoder runs on, without end, once this returns.
    static std::atomic<bool> reached;
    reached = false;
    MP_LoadSetCheckedHook([](void*) { reached = true; }, nullptr);
    MP_LoadReport report;
    FIBITMAP* b = nullptr;
    std::chrono::steady_clock::time_point cancelled;
    std::thread loading([&] {
        const MP_LoadCancelScope scope(&cancel);
        b = MP_LoadBitmap(FIF_PNG, path_.constData(), 0, &report);
    });
    const int pid = decoders.first();
    // The decoder's end is the event: the cancel comes once it computes.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);
    while (!reached)
        std::this_thread::yield();
    cancelled = std::chrono::steady_clock::now();
    cancel.cancel();
    loading.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    MP_LoadSetCheckedHook(nullptr, nullptr);
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 0), 1) << "the decoder still runs after the load returned";
    ::close(pidfd);
    RecordProperty("seconds_from_cancel_to_the_loads_end", std::to_string(seconds));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(report.outcome, MP_LoadRefused);
    EXPECT_EQ(report.decoder, MP_DecoderCancelled);

    MP_LoadSetDecoderTrial(MP_TrialNone);
    const MP_LoadCancelScope scope(&cancel);
    MP_LoadReport later;
    EXPECT_EQ(MP_LoadBitmap(FIF_PNG, path_.constData(), 0, &later), nullptr);
    EXPECT_EQ(later.decoder, MP_DecoderCancelled);
    EXPECT_EQ(decoders.pids().size(), 1u);
}

// A cancel while a decoded picture is handed over (its bitmap being made in this process, its pixels being
// copied, out of the decoder's memory or over the channel) ends the load as cancelled, and the decoder is gone
// when the load returns. The picture is large enough that neither is instant (23 MB of pixels); the hook fires
// the cancel on the loading thread at that moment.
TEST_F(LoadDecoder, ACancelWhileThePictureIsHandedOverEndsTheLoadAtOnce) {
    const QByteArray large = QFile::encodeName(dir_.path() + "/large.tif");
    {
        FIBITMAP* picture = FreeImage_AllocateT(FIT_RGB16, 2400, 1600);
        ASSERT_NE(picture, nullptr);
        for (unsigned y = 0; y < 1600; ++y) {
            auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(picture, y));
            for (unsigned x = 0; x < 2400; ++x)
                line[x] = FIRGB16{WORD(x * 27), WORD(y * 41), WORD(x ^ y)};
        }
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, picture, large.constData(), TIFF_NONE));
        FreeImage_Unload(picture);
    }
    struct Moment {
        MP_LoadCancel* cancel = nullptr;
        StartedDecoders* decoders = nullptr;
        bool copying = false; // the moment: the pixels about to be copied, else the bitmap about to be made
        int pidfd = -1;
        std::chrono::steady_clock::time_point cancelled;
    };
    for (const bool overChannel : {false, true}) {
        for (const bool copying : {false, true}) {
            const std::string what = std::string(copying ? "copying the pixels" : "making the bitmap") +
                                     (overChannel ? " over the channel" : " out of the decoder's memory");
            SCOPED_TRACE(what);
            MP_LoadSetPixelsOverChannel(overChannel);
            StartedDecoders decoders;
            MP_LoadCancel cancel;
            Moment moment;
            moment.cancel = &cancel;
            moment.decoders = &decoders;
            moment.copying = copying;
            MP_LoadSetHandOverHook(
                [](bool copyingNow, void* context) {
                    auto* m = static_cast<Moment*>(context);
                    if (copyingNow != m->copying || m->cancel->cancelled())
                        return;
                    m->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m->decoders->first(), 0));
                    m->cancelled = std::chrono::steady_clock::now();
                    m->cancel->cancel();
                },
                &moment);
            MP_LoadReport report;
            FIBITMAP* b = nullptr;
            {
                const MP_LoadCancelScope scope(&cancel);
                testing::internal::CaptureStdout();
                b = MP_LoadBitmap(FIF_TIFF, large.constData(), 0, &report);
                testing::internal::GetCapturedStdout();
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - moment.cancelled).count();
            MP_LoadSetHandOverHook(nullptr, nullptr);
            MP_LoadSetPixelsOverChannel(false);
            ASSERT_TRUE(cancel.cancelled()) << "the hand-over was not reached";
            ASSERT_GE(moment.pidfd, 0);
            pollfd ended{moment.pidfd, POLLIN, 0};
            EXPECT_EQ(::poll(&ended, 1, 0), 1) << "the decoder still runs after the load returned";
            ::close(moment.pidfd);
            RecordProperty("seconds_from_cancel_to_the_loads_end " + what, std::to_string(seconds));
            EXPECT_EQ(b, nullptr);
            if (b)
                FreeImage_Unload(b);
            EXPECT_EQ(report.outcome, MP_LoadRefused);
            EXPECT_EQ(report.decoder, MP_DecoderCancelled);
        }
    }
    // Loads go on: the picture opens whole both ways.
    for (const bool overChannel : {false, true}) {
        MP_LoadSetPixelsOverChannel(overChannel);
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmap(FIF_TIFF, large.constData(), 0, &report);
        testing::internal::GetCapturedStdout();
        MP_LoadSetPixelsOverChannel(false);
        ASSERT_NE(b, nullptr) << report.reason;
        const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(b, 1599));
        EXPECT_EQ(line[2399].red, WORD(2399 * 27));
        EXPECT_EQ(line[2399].green, WORD(1599 * 41));
        EXPECT_EQ(line[2399].blue, WORD(2399 ^ 1599));
        FreeImage_Unload(b);
    }
}

// The children of process `parent` as /proc tells them: process id and command line (its words joined by
// blanks).
std::vector<std::pair<int, std::string>> childrenOf(int parent) {
    std::vector<std::pair<int, std::string>> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype after = text.lastIndexOf(')');
        int ppid = 0;
        if (after < 0 || std::sscanf(text.constData() + after + 1, " %*c %d", &ppid) != 1 || ppid != parent)
            continue;
        QFile command("/proc/" + entry + "/cmdline");
        if (command.open(QIODevice::ReadOnly))
            children.emplace_back(pid, command.readAll().replace('\0', ' ').toStdString());
    }
    return children;
}

// The decoder made ahead for the next load may be gone when that load comes (ended by the system, as when
// memory runs short): the load gets one made then, and opens the picture.
TEST_F(LoadDecoder, ADecoderMadeAheadThatIsGoneGivesWayToOneMadeNow) {
    MP_LoadReport report;
    FIBITMAP* first = load(&report);
    ASSERT_NE(first, nullptr) << report.reason;
    FreeImage_Unload(first);
    // The server, and the decoder it made ahead (the one handed out for the load above has ended or ends).
    int server = 0;
    for (const auto& [pid, command] : childrenOf(::getpid()))
        if (command.find(" --serve ") != std::string::npos)
            server = pid;
    ASSERT_GT(server, 0) << "no decoder server";
    int ahead = 0;
    while (ahead == 0) {
        for (const auto& [pid, command] : childrenOf(server))
            ahead = pid;
        if (ahead == 0)
            std::this_thread::yield();
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ahead, 0));
    ASSERT_GE(pidfd, 0);
    ASSERT_EQ(::kill(ahead, SIGKILL), 0);
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, -1), 1);
    ::close(pidfd);

    // The decoder of the next load: the server's (a copy of it), not the one killed.
    static int parentOfNext;
    parentOfNext = 0;
    MP_LoadSetDecoderStartedHook(
        [](int pid, void*) {
            QFile stat(QString("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return;
            const QByteArray text = stat.readAll();
            const qsizetype after = text.lastIndexOf(')');
            if (after >= 0)
                std::sscanf(text.constData() + after + 1, " %*c %d", &parentOfNext);
        },
        nullptr);
    FIBITMAP* b = load(&report);
    MP_LoadSetDecoderStartedHook(nullptr, nullptr);
    ASSERT_NE(b, nullptr) << report.reason << console_;
    EXPECT_EQ(report.outcome, MP_LoadOk);
    EXPECT_EQ(FreeImage_GetWidth(b), 64u);
    FreeImage_Unload(b);
    EXPECT_EQ(parentOfNext, server);
}

// The program that started a decoder ends (killed, so that nothing of its own tears anything down): its decoder
// ends with it. The program here is this test binary, started again to hold one load whose decoder computes
// without end; it writes the decoder's id into a pipe.
TEST_F(LoadDecoder, ADecoderEndsWithTheProgram) {
    int ids[2];
    ASSERT_EQ(::pipe2(ids, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ids[1], 3);
    const std::string filter = "--gtest_filter=LoadDecoderHolder.HoldsALoad";
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    ASSERT_GT(n, 0);
    self.resize(size_t(n));
    char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("OK_HOLD_A_LOAD=" + path_.toStdString());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t program = -1;
    ASSERT_EQ(::posix_spawn(&program, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ids[1]);
    int decoder = 0;
    ASSERT_EQ(::read(ids[0], &decoder, sizeof decoder), ssize_t(sizeof decoder));
    ::close(ids[0]);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, decoder, 0));
    ASSERT_GE(pidfd, 0);
    ASSERT_EQ(::kill(program, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    // The decoder's end is the event waited for (no longer a child of anyone here, it is not reaped here).
    pollfd ended{pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, -1), 1);
    ::close(pidfd);
}

// The program of the test above: holds a load whose decoder computes without end, having told its id on
// descriptor 3. Runs only when started so.
TEST(LoadDecoderHolder, HoldsALoad) {
    const char* picture = std::getenv("OK_HOLD_A_LOAD");
    if (!picture)
        GTEST_SKIP() << "started by LoadDecoder.ADecoderEndsWithTheProgram";
    MP_LoadSetDecoderTrial(MP_TrialRunForever, true);
    MP_LoadSetDecoderStartedHook(
        [](int pid, void*) {
            (void)!::write(3, &pid, sizeof pid);
        },
        nullptr);
    MP_LoadReport report;
    MP_LoadBitmap(FIF_PNG, picture, 0, &report);
    ADD_FAILURE() << "the load ended";
}

} // namespace
