// The decoder process as the program meets its ends: whatever a picture does to the decoder (a crash, a read
// that computes or waits without end, an allocation without bound, an answer cut off half-way) ends the load
// as a refusal with its own cause, within the decoder's limits; the program goes on loading, and no decoder
// is left running, also after a cancel or after the program itself ended. Whatever a decoder answers (the
// code a picture makes run in it may answer anything) is taken only where it holds together and stays within
// its bounds.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "engine/image/mp_own_pixels.h"
#include "engine/mp_console.h"
#include "support/child_command.h"
#include "support/resident_memory.h"
#include "support/started_decoders.h"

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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

using oktest::awaitEnd;
using oktest::StartedDecoders;

class LoadDecoder : public testing::Test {
  protected:
    void SetUp() override {
        // The decoder that runs the trials asked for, on both roads.
        MP_LoadSetDecoderProgram(OK_TRIAL_DECODER, true);
        ASSERT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.path() + "/picture.png");
        ASSERT_TRUE(oktest::saveSmallPicture(path_, 3));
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
        // What came of the pixels, not what the picture would take
        {"pixels cut off after 64 KB of 108 MB", kFew},
        {"an answer in pieces", kFew},
        {"a console line amid the answer", kFew},
        {"bytes after the answer", kFew},
        {"a reason the road does not have", kFew},
        {"a picture with a refusal", kFew},
    };
    const size_t ownPixels = MP_OwnPixelBitmaps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lie);
        StartedDecoders decoders;
        MP_LoadReport report;
        long grown = 0;
        FIBITMAP* b = loadTelling(c.lie, &report, &grown);
        EXPECT_EQ(b, nullptr);
        if (b)
            FreeImage_Unload(b);
        // A bitmap made for the answer went with the refusal.
        EXPECT_EQ(MP_OwnPixelBitmaps(), ownPixels);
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

// Starts this test binary again as a program that runs the one test `test` (a holder below), with descriptor 3
// the writing end of `report` and the environment's entries `extra` besides this one's; its process id.
pid_t startHolder(const char* test, int report, const std::vector<std::string>& extra) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report, 3);
    const std::string filter = std::string("--gtest_filter=") + test;
    const std::string self = oktest::thisProgramFile();
    if (self.empty())
        return -1;
    const oktest::ChildCommand command({self, filter}, extra);
    pid_t program = -1;
    if (::posix_spawn(&program, command.program(), &actions, nullptr, command.argv(), command.envp()) != 0)
        program = -1;
    posix_spawn_file_actions_destroy(&actions);
    return program;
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
    // The server of the decoder in use (another program's may run besides), and the decoder it made ahead (the
    // one handed out for the load above has ended or ends).
    int server = 0;
    for (const auto& [pid, command] : childrenOf(::getpid()))
        if (command.rfind(OK_TRIAL_DECODER " --serve ", 0) == 0)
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
    const pid_t program =
        startHolder("LoadDecoderHolder.HoldsALoad", ids[1], {"OK_HOLD_A_LOAD=" + path_.toStdString()});
    ASSERT_GT(program, 0);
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
    MP_LoadSetDecoderProgram(OK_TRIAL_DECODER, true);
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

// What the system tells of a process: whether it still runs (neither ended nor stopped), and the signals
// pending for it or for any of its threads ("" when none).
struct ProcessSeen {
    bool running = false;
    std::string pending;
};

ProcessSeen processSeen(pid_t pid) {
    ProcessSeen seen;
    const auto field = [](const std::string& path, const char* name) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(name, 0) == 0)
                return line.substr(std::strlen(name));
        return std::string();
    };
    const std::string at = "/proc/" + std::to_string(pid);
    seen.running = field(at + "/status", "State:").find_first_of("RSD") != std::string::npos;
    const auto note = [&seen](const std::string& what, const std::string& mask) {
        if (mask.find_first_not_of("0\t ") != std::string::npos)
            seen.pending += what + mask + " ";
    };
    note("process:", field(at + "/status", "ShdPnd:"));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(at + "/task", error))
        note("thread " + task.path().filename().string() + ":", field(task.path().string() + "/status", "SigPnd:"));
    return seen;
}

// Code a picture makes run in the decoder tries, once the filter is in place, every call that would reach
// another process (signals sent outright or by a descriptor's readiness to the program, another process of
// the user's or its process group; locks and leases on the picture; probes of another process), learn of
// files by name, or let the decoder outlive the program (its parent-death signal cleared), and then waits
// without end. Each call is refused as the table says; neither the program nor the other process receives a
// signal (both hold every signal they can blocked, so that one sent stays pending where it is seen); and the
// program killed, its decoders end, on both roads: a decoder the kept-ready decoder program started, and one
// the loading thread started itself. The program is this test binary started again (the holder below).
TEST_F(LoadDecoder, CodeInADecoderReachesNoOtherProcessAndEndsWithTheProgram) {
    const std::map<std::string, std::string> expected = {
        {"fcntl F_SETOWN the program", "EPERM"},
        {"fcntl F_SETFL O_ASYNC", "EPERM"},
        {"fcntl F_SETOWN_EX another process", "EPERM"},
        {"fcntl F_SETSIG SIGKILL", "EPERM"},
        {"fcntl F_SETOWN_EX a thread of the program", "EPERM"},
        {"fcntl F_SETOWN a process group", "EPERM"},
        {"fcntl F_SETOWN_EX a process group", "EPERM"},
        {"ioctl FIOSETOWN the program", "EPERM"},
        {"ioctl FIOASYNC", "EPERM"},
        {"fcntl F_SETPIPE_SZ", "EPERM"},
        {"pipe2 O_DIRECT", "EPERM"},
        {"kill the program", "EPERM"},
        {"kill another process", "EPERM"},
        {"kill every process", "EPERM"},
        {"kill its process group", "EPERM"},
        {"tgkill the program", "EPERM"},
        {"tkill the program", "EPERM"},
        {"pidfd_open the program", "EPERM"},
        {"fcntl F_SETLK on the picture", "EPERM"},
        {"fcntl F_SETLKW on the picture", "EPERM"},
        {"fcntl F_OFD_SETLK on the picture", "EPERM"},
        {"fcntl F_GETLK on the picture", "EPERM"},
        {"fcntl F_OFD_GETLK on the picture", "EPERM"},
        {"flock the picture", "EPERM"},
        {"fcntl F_SETLEASE on the picture", "EPERM"},
        {"fcntl F_NOTIFY", "EPERM"},
        {"fcntl F_SETFL O_DIRECT on the picture", "EPERM"},
        {"prlimit64 of the program", "EPERM"},
        // As the C library takes it for a thread of the decoder's own: no answer.
        {"sched_getaffinity of the program", "ENOSYS"},
        {"clock_gettime of the program's processor time", "EPERM"},
        {"get_robust_list of the program", "EPERM"},
        {"process_vm_writev to the program", "EPERM"},
        {"ptrace the program", "EPERM"},
        {"sendmsg over the channel", "EPERM"},
        {"recvmsg over the channel", "EPERM"},
        {"send out of band over the channel", "EPERM"},
        {"membarrier across the system", "EPERM"},
        {"madvise MADV_HWPOISON", "EPERM"},
        {"clone a process", "EPERM"},
        {"clone a thread in a namespace of its own", "EPERM"},
        {"clone3", "ENOSYS"},
        {"setsid", "EPERM"},
        // A name that is there and one that is not: the same answer.
        {"newfstatat the picture's name", "EACCES"},
        {"newfstatat a name not there", "EACCES"},
        {"newfstatat a name with AT_EMPTY_PATH", "EACCES"},
        {"newfstatat the working folder", "EBADF"},
        {"statx the picture's name", "ENOSYS"},
        {"statx the picture's descriptor", "ENOSYS"},
        {"openat the picture's name", "EACCES"},
        {"openat a name not there", "EACCES"},
        {"faccessat the picture's name", "EPERM"},
        {"readlinkat the picture's name", "EPERM"},
        // The status of a descriptor it holds is answered, by either call.
        {"newfstatat the picture's descriptor", "answered"},
        {"fstat the picture's descriptor", "answered"},
        {"prctl PR_SET_CHILD_SUBREAPER", "EPERM"},
        {"prctl PR_SET_PTRACER", "EPERM"},
        {"prctl PR_SET_DUMPABLE", "EPERM"},
        {"prctl PR_SET_PDEATHSIG 0", "EPERM"},
        // The same calls as the reading makes them.
        {"fcntl F_GETFL of the picture", "answered"},
        {"prlimit64 of itself", "answered"},
        {"sched_getaffinity of itself", "answered"},
        {"clock_gettime of its own processor time", "answered"},
    };

    // What this test started, ended whatever becomes of the test.
    struct Started {
        pid_t program = -1, other = -1;
        int hold = -1;
        std::vector<int> pidfds;
        ~Started() {
            for (int pidfd : pidfds) {
                ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
                ::close(pidfd);
            }
            if (program > 0) {
                ::kill(program, SIGKILL);
                ::waitpid(program, nullptr, 0);
            }
            if (hold >= 0)
                ::close(hold);
            if (other > 0) {
                ::kill(other, SIGKILL);
                ::waitpid(other, nullptr, 0);
            }
        }
    } started;

    // The other process: a process group's leader, every signal it can block blocked; it ends when `hold`
    // closes, and says on `ready` that it is set.
    int hold[2], ready[2], report[2];
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, nullptr);
        ::setpgid(0, 0);
        ::close(hold[1]);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        char got = 0;
        while (::read(hold[0], &got, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    ::close(ready[1]);
    started.hold = hold[1];
    ASSERT_GT(other, 0);
    started.other = other;
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t program = startHolder("LoadDecoderHolder.HoldsLoadsThatReachOut", report[1],
                                      {"OK_REACH_OUT=" + path_.toStdString(),
                                       "OK_REACH_OUT_OTHER=" + std::to_string(other)});
    ::close(report[1]);
    ASSERT_GT(program, 0);
    started.program = program;

    // The holder's report: each decoder's id as it starts, then its lines, until both are done (or the holder
    // ended). The bound only limits a failure.
    struct Decoder {
        int pidfd = -1;
        std::map<std::string, std::string> told;
        bool done = false;
    };
    std::vector<Decoder> decoders;
    std::string text;
    const std::string prefix = "Reaching out: ";
    while (decoders.size() < 2 || !decoders.back().done) {
        const size_t end = text.find('\n');
        if (end == std::string::npos) {
            pollfd more{report[0], POLLIN, 0};
            char chunk[4096];
            const ssize_t n = ::poll(&more, 1, 30000) == 1 ? ::read(report[0], chunk, sizeof chunk) : -1;
            if (n <= 0)
                break;
            text.append(chunk, size_t(n));
            continue;
        }
        const std::string line = text.substr(0, end);
        text.erase(0, end + 1);
        if (line.rfind("Decoder ", 0) == 0) {
            Decoder d;
            d.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(line.substr(8)), 0));
            EXPECT_GE(d.pidfd, 0) << line;
            if (d.pidfd >= 0)
                started.pidfds.push_back(d.pidfd);
            decoders.push_back(d);
        } else if (line.rfind(prefix, 0) == 0 && !decoders.empty()) {
            const std::string what = line.substr(prefix.size());
            const size_t colon = what.rfind(": ");
            if (what == "done")
                decoders.back().done = true;
            else if (colon != std::string::npos)
                decoders.back().told[what.substr(0, colon)] = what.substr(colon + 2);
        }
    }
    ::close(report[0]);

    ASSERT_EQ(decoders.size(), 2u);
    const char* roads[] = {"started by the decoder program kept ready", "started by the loading thread"};
    for (size_t i = 0; i < decoders.size(); ++i) {
        SCOPED_TRACE(roads[i]);
        EXPECT_TRUE(decoders[i].done);
        for (const auto& [call, refusal] : expected) {
            const auto told = decoders[i].told.find(call);
            if (told == decoders[i].told.end())
                ADD_FAILURE() << "not tried: " << call;
            else
                EXPECT_EQ(told->second, refusal) << call;
        }
        for (const auto& [call, end] : decoders[i].told)
            EXPECT_TRUE(expected.count(call)) << "a call the table lacks: " << call << ": " << end;
    }

    // Every signal sent to either is pending there now: each was sent by a call that returned before the
    // decoder wrote its last line.
    for (const auto& [who, pid] :
         {std::pair<const char*, pid_t>{"the program", program}, {"the other process", other}}) {
        const ProcessSeen seen = processSeen(pid);
        EXPECT_TRUE(seen.running) << who;
        EXPECT_EQ(seen.pending, "") << who << " was signalled";
    }

    // The program killed, both decoders end. The bound only limits a failure.
    ASSERT_EQ(::kill(program, SIGKILL), 0);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);
    started.program = -1;
    for (size_t i = 0; i < decoders.size(); ++i) {
        pollfd ended{decoders[i].pidfd, POLLIN, 0};
        EXPECT_TRUE(decoders[i].pidfd < 0 || ::poll(&ended, 1, 30000) == 1)
            << "the decoder " << roads[i] << " outlived the program";
    }
    ::close(hold[1]);
    started.hold = -1;
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    started.other = -1;
    EXPECT_TRUE(WIFEXITED(status)) << "the other process ended by signal " << WTERMSIG(status);
}

// The program of the test above. Blocks every signal it can before any thread of its own starts (a thread
// takes the mask of the one that starts it), so that any signal sent to it stays pending. Loads the picture
// with decoders that reach out: the first started by the decoder program kept ready, the second, once the
// first is done, by the loading thread itself. Tells on descriptor 3 each decoder's id ("Decoder <pid>") and
// passes on every console line; holds both loads until it is killed. Runs only when started so.
TEST(LoadDecoderHolder, HoldsLoadsThatReachOut) {
    const char* picture = std::getenv("OK_REACH_OUT");
    if (!picture)
        GTEST_SKIP() << "started by LoadDecoder.CodeInADecoderReachesNoOtherProcessAndEndsWithTheProgram";
    std::error_code error;
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/task", error),
                            std::filesystem::directory_iterator()),
              1)
        << "threads run already: signals sent to this process could reach one that does not block them";
    sigset_t all;
    sigfillset(&all);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &all, nullptr), 0);

    static std::mutex mutex;
    static std::condition_variable changed;
    static int done = 0;
    MP_ConsoleSetSink([](const char* line) {
        (void)!::write(3, line, std::strlen(line));
        if (std::strcmp(line, "Reaching out: done\n") == 0) {
            const std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_all();
        }
    });
    MP_LoadSetDecoderStartedHook(
        [](int pid, void*) {
            const std::string line = "Decoder " + std::to_string(pid) + "\n";
            (void)!::write(3, line.data(), line.size());
        },
        nullptr);
    MP_LoadSetDecoderProgram(OK_TRIAL_DECODER, true);
    MP_LoadSetDecoderTrial(MP_TrialReachOut, false, std::atoll(std::getenv("OK_REACH_OUT_OTHER")));
    const auto load = [picture] {
        MP_LoadReport report;
        MP_LoadBitmap(FIF_PNG, picture, 0, &report);
    };
    std::thread first(load);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return done == 1; });
    }
    MP_LoadSetDecoderServer(false);
    std::thread second(load);
    first.join();
    second.join();
    ADD_FAILURE() << "the loads ended";
}

} // namespace
