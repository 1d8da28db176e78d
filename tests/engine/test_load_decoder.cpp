// The decoder process as the program meets its ends: whatever a picture does to the decoder (a crash, a read
// that computes or waits without end, an allocation without bound, an answer cut off half-way) ends the load
// as a refusal with its own cause, within the decoder's limits; the program goes on loading, and no decoder
// is left running, also after a cancel or after the program itself ended. Whatever a decoder answers (the
// code a picture makes run in it may answer anything) is taken only where it holds together and stays within
// its bounds.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "support/resident_memory.h"

#include <gtest/gtest.h>

#include <QByteArray>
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
#include <regex>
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
        MP_LoadSetDecoderProgram(nullptr);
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

// A decoder that lies (tests/engine/lying_decoder) in its place: each lie in its answer ends the load refused
// as a stopped decoder, within the decoder's limits, and costs this process no more memory than the lie's
// bound (what it sent, a few times, where it sent much; else a few megabytes). Its truth, in the same form,
// opens.
TEST_F(LoadDecoder, EachLieInADecodersAnswerIsRefusedAsAStoppedDecoder) {
    MP_LoadSetDecoderProgram(OK_LYING_DECODER);
    MP_DecoderLimits limits;
    limits.wallFactor = 1;
    limits.wallMarginSeconds = 0;
    MP_LoadSetDecoderLimits(&limits);
    const auto loadTelling = [this](const char* lie, MP_LoadReport* report, long* grownKilobytes) {
        QFile told(dir_.path() + "/lie");
        EXPECT_TRUE(told.open(QIODevice::WriteOnly | QIODevice::Truncate));
        told.write(lie);
        told.close();
        path_ = QFile::encodeName(told.fileName());
        const oktest::ResidentGrowth growth;
        FIBITMAP* b = load(report);
        *grownKilobytes = growth.kilobytes();
        return b;
    };
    {
        MP_LoadReport report;
        long grown = 0;
        FIBITMAP* b = loadTelling("truth", &report, &grown);
        ASSERT_NE(b, nullptr) << console_;
        EXPECT_EQ(report.decoder, MP_DecoderAnswered);
        EXPECT_EQ(FreeImage_GetWidth(b), 4u);
        EXPECT_EQ(FreeImage_GetScanLine(b, 1)[5], BYTE(7 * 5 + 3));
        FITAG* artist = nullptr;
        EXPECT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, b, "Artist", &artist));
        ASSERT_NE(FreeImage_GetICCProfile(b), nullptr);
        EXPECT_EQ(FreeImage_GetICCProfile(b)->size, 16);
        ASSERT_NE(FreeImage_GetThumbnail(b), nullptr);
        EXPECT_EQ(FreeImage_GetWidth(FreeImage_GetThumbnail(b)), 2u);
        FreeImage_Unload(b);
    }
    constexpr long kFew = 48 << 10; // kilobytes
    const struct Case {
        const char* lie;
        long mostKilobytes;
    } cases[] = {
        {"a tag without its value (text)", kFew},
        {"a tag without its value (numbers)", kFew},
        {"a tag's count past its length", kFew},
        {"a tag's value past the message", kFew},
        {"more tags than were sent", kFew},
        {"a tag of a type the library does not know", kFew},
        {"a second checked turn", kFew},
        {"a message claiming 1 GB", kFew},
        {"a description claiming 200 MB of which 64 KB come", kFew},
        // 35 MB sent, of tags that took the program 300 MB
        {"over a million tags", 3 * (35 << 10) + kFew},
        {"a huge thumbnail", kFew},
        {"a picture larger than its checked turn", kFew},
        {"an answer in pieces", kFew},
        {"a console line amid the answer", kFew},
        {"bytes after the answer", kFew},
        {"a reason the road does not have", kFew},
        {"a picture with a refusal", kFew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lie);
        StartedDecoders decoders;
        MP_LoadReport report;
        long grown = 0;
        FIBITMAP* b = loadTelling(c.lie, &report, &grown);
        EXPECT_EQ(b, nullptr);
        if (b)
            FreeImage_Unload(b);
        EXPECT_EQ(report.outcome, MP_LoadRefused);
        EXPECT_EQ(report.decoder, MP_DecoderStopped);
        EXPECT_NE(console_.find("Decoder stopped: " + path_.toStdString()), std::string::npos) << console_;
        if (grown >= 0) {
            EXPECT_LE(grown, c.mostKilobytes);
        }
        for (int pid : decoders.pids())
            awaitEnd(pid);
    }
}

// Every text the road refuses a load with (the format checks', the TIFF layout check's and the road's own, as
// their sources write them, and the library's format names) is one the program takes back from a decoder's
// report as the road's own; a text of the decoder's own is none.
TEST(LoadDecoderReport, EveryTextTheRoadRefusesWithIsOneTheProgramTakesBack) {
    const struct Source {
        const char* file;
        const char* texts; // the text is the first group
    } sources[] = {
        {"engine/image/mp_format_checks.cpp", R"re((?:damaged\(|return |problem = |reason = )"([^"]+)")re"},
        {"engine/image/mp_tiff_layout.cpp", R"re("(TIFF [^"]+)")re"},
        {"engine/image/mp_load.cpp", R"re(refuse(?:Load\(r, path,|\() MP_Load\w+, "([^"]+)")re"},
        {"engine/image/decoder/decoder_main.cpp", R"re(reason = "([^"]+)")re"},
    };
    int found = 0;
    for (const Source& source : sources) {
        QFile file(QStringLiteral(OK_SOURCE_ROOT "/") + source.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << source.file;
        const std::string text = file.readAll().toStdString();
        const std::regex texts(source.texts);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), texts); it != std::sregex_iterator();
             ++it) {
            const std::string reason = (*it)[1].str();
            ++found;
            const char* kept = mp_load::roadReason(reason);
            ASSERT_NE(kept, nullptr) << source.file << ": \"" << reason << "\"";
            EXPECT_EQ(reason, kept);
        }
    }
    EXPECT_GT(found, 80) << "the sources' refusals were not found";
    for (const FREE_IMAGE_FORMAT fif : {FIF_PNG, FIF_RAW, FIF_PCD})
        EXPECT_NE(mp_load::roadReason(FreeImage_GetFormatFromFIF(fif)), nullptr);
    EXPECT_EQ(mp_load::roadReason("a text of the decoder's own"), nullptr);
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
