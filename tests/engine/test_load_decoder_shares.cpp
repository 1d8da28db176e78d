// What a decoder shares with everything else the user runs is bounded, whatever code a picture makes run in
// it: the threads it starts (each a task of the user's and one of the system's process numbers), what it
// writes to its standard error (which reaches no file of the program's), and the time it holds a load while
// it does nothing, whatever size it claimed. Each is tried by the tests' decoder (tests/engine/trial_decoder),
// confined as every decoder is, on both roads: started by the decoder program kept ready, and by the loading
// thread itself. The decoder the program ships runs no such trial.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "support/child_command.h"
#include "support/started_decoders.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder_shares_test {

// The roads a decoder comes by.
struct Road {
    const char* name;
    bool server;
};
const Road kRoads[] = {{"started by the decoder program kept ready", true},
                       {"started by the loading thread", false}};

using oktest::StartedDecoders;

// Whether the system gives a process of this user a user namespace of its own, in which the decoder's threads
// are counted alone (elsewhere its bound counts every task of the system's besides: decoder/shares.h).
bool userNamespaceGiven() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 1;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every task of the system's now.
unsigned long tasksOfTheSystem() {
    std::ifstream loadavg("/proc/loadavg");
    std::string text;
    std::getline(loadavg, text);
    const size_t slash = text.find('/');
    return slash == std::string::npos ? 0 : std::stoul(text.substr(slash + 1));
}

class DecoderShares : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.path() + "/picture.png");
        ASSERT_TRUE(oktest::saveSmallPicture(path_, 5));
    }
    void TearDown() override {
        MP_LoadSetDecoderTrial(MP_TrialNone);
        MP_LoadSetDecoderProgram(nullptr);
        MP_LoadSetDecoderServer(true);
        MP_LoadSetDecoderLimits(nullptr);
        MP_LoadLimitPixels(0);
    }

    // The tests' decoder on `road`, running `trial`.
    static void useTrial(const Road& road, MP_DecoderTrial trial, bool checked) {
        MP_LoadSetDecoderProgram(OK_TRIAL_DECODER, true);
        MP_LoadSetDecoderServer(road.server);
        MP_LoadSetDecoderTrial(trial, checked);
    }

    // Loads the picture, its console lines caught; the bitmap is dropped.
    MP_LoadReport load() {
        MP_LoadReport report;
        testing::internal::CaptureStdout();
        FIBITMAP* b = MP_LoadBitmap(FIF_PNG, path_.constData(), 0, &report);
        console_ = testing::internal::GetCapturedStdout();
        if (b) {
            EXPECT_EQ(FreeImage_GetWidth(b), 64u);
            FreeImage_Unload(b);
        }
        return report;
    }

    QTemporaryDir dir_;
    QByteArray path_;
    std::string console_;
};

// Code in a decoder asks for 3000 threads before the checks: at most the decoder's bound of them start (a
// few for each processor; as the tests run, as the system's administrator too), and the load goes on to its
// end, here the picture opened.
TEST_F(DecoderShares, ADecoderStartsAtMostItsBoundOfThreads) {
    const bool alone = userNamespaceGiven();
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        useTrial(road, MP_TrialManyThreads, false);
        StartedDecoders started;
        const MP_LoadReport report = load();
        EXPECT_EQ(report.outcome, MP_LoadOk) << console_;
        std::smatch told;
        ASSERT_TRUE(std::regex_search(console_, told, std::regex("Threads: ([0-9]+) of 3000"))) << console_;
        EXPECT_EQ(started.pids().size(), 1u);
        started.awaitEnds();
        EXPECT_LE(std::stoul(told[1].str()), mp_load::decoderThreads() + (alone ? 0 : tasksOfTheSystem()))
            << (alone ? "" : "without a user namespace");
    }
}

// Code in a decoder writes 256 MB to its standard error: this process's standard error (a file here, as a
// desktop's login often makes it) grows by no more than what the program passes on, which comes first, and a
// line that says the rest was left out. The load goes on to its end.
TEST_F(DecoderShares, WhatADecoderWritesToItsStandardErrorIsPassedOnUpToItsBound) {
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        const QByteArray errors =
            QFile::encodeName(dir_.path() + "/errors-" + (road.server ? "server" : "direct"));
        const int file = ::open(errors.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        std::fflush(stderr);
        const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        ASSERT_GE(kept, 0);
        ASSERT_EQ(::dup2(file, STDERR_FILENO), STDERR_FILENO);
        ::close(file);
        // Started now, the decoder program kept ready holds nothing of this process's earlier standard error.
        useTrial(road, MP_TrialFloodError, false);
        StartedDecoders started;
        const MP_LoadReport report = load();
        started.awaitEnds();
        std::fflush(stderr);
        ::dup2(kept, STDERR_FILENO);
        ::close(kept);

        EXPECT_EQ(report.outcome, MP_LoadOk) << console_;
        struct stat grown {};
        ASSERT_EQ(::stat(errors.constData(), &grown), 0);
        const std::string note = "\n(the decoder's standard error past " +
                                 std::to_string(mp_load::kDecoderErrorBytes) + " bytes was left out)\n";
        ASSERT_EQ(uint64_t(grown.st_size), mp_load::kDecoderErrorBytes + note.size());
        QFile written(QFile::decodeName(errors));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray head = written.read(qint64(mp_load::kDecoderErrorBytes));
        EXPECT_EQ(head, QByteArray(int(mp_load::kDecoderErrorBytes), 'e'));
        EXPECT_EQ(written.readAll().toStdString(), note);
    }
}

// A decoder claims at the checked turn the largest picture a load takes, which gives its turn hours, then
// waits, using no processor time. With every other bound of time far off (so that only the decoder's idleness
// can end the load within the test's minute), the load is refused as a stopped decoder, idle, and the decoder
// is gone. The program's own work while the decoder waits on it does not count: with the hand-over held longer
// than the idle while (the bitmap about to be made, the pixels about to be copied), a picture opens.
TEST_F(DecoderShares, ADecoderThatWaitsIsStoppedWhateverItClaimed) {
    // The largest a load takes, as far as this machine can hold it (the program asks that at the checked turn).
    uint64_t largest = MP_LoadLargestPixels();
    const auto side = [&largest] {
        uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(largest)));
        while (s * s > largest)
            --s;
        return s;
    };
    while (!MP_PictureFits(side(), side(), 1))
        largest /= 2;
    MP_LoadLimitPixels(largest);
    MP_DecoderLimits limits;
    limits.checkSeconds = 3600;
    limits.idleSeconds = 2;
    MP_LoadSetDecoderLimits(&limits);
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        useTrial(road, MP_TrialClaimLargest, true);
        StartedDecoders started;
        const MP_LoadReport report = load();
        EXPECT_EQ(report.outcome, MP_LoadRefused);
        EXPECT_EQ(report.decoder, MP_DecoderStopped);
        EXPECT_NE(console_.find("Decoder stopped: " + path_.toStdString() + " (idle)"), std::string::npos)
            << console_;
        // The claim was taken: the turn's bounds followed it.
        EXPECT_EQ(uint64_t(report.width), side());
        EXPECT_EQ(uint64_t(report.height), side());
        ASSERT_EQ(started.pids().size(), 1u);
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, started.pids().front(), 0));
        pollfd ended{pidfd, POLLIN, 0};
        EXPECT_TRUE(pidfd < 0 || ::poll(&ended, 1, 0) == 1) << "the decoder still runs after the load returned";
        if (pidfd >= 0)
            ::close(pidfd);
    }

    limits.idleSeconds = 1;
    MP_LoadSetDecoderLimits(&limits);
    useTrial(kRoads[0], MP_TrialNone, true);
    MP_LoadSetHandOverHook([](bool, void*) { std::this_thread::sleep_for(std::chrono::seconds(2)); }, nullptr);
    const MP_LoadReport opened = load();
    MP_LoadSetHandOverHook(nullptr, nullptr);
    EXPECT_EQ(opened.outcome, MP_LoadOk) << console_;
}

// The decoder the program ships runs no trial: a load that asks for one (here the reaching out of the
// confinement's test) is refused as a stopped decoder before anything of the trial ran, on both roads, and
// loads go on. None of the trials' code is in its file.
TEST_F(DecoderShares, TheDecoderTheProgramShipsRunsNoTrial) {
    MP_DecoderLimits limits;
    limits.checkSeconds = 2;
    limits.wallFactor = 1;
    limits.wallMarginSeconds = 0;
    MP_LoadSetDecoderLimits(&limits);
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        MP_LoadSetDecoderServer(road.server);
        MP_LoadSetDecoderTrial(MP_TrialReachOut, false, ::getpid());
        const MP_LoadReport refused = load();
        EXPECT_EQ(refused.outcome, MP_LoadRefused);
        EXPECT_EQ(refused.decoder, MP_DecoderStopped);
        EXPECT_EQ(console_.find("Reaching out"), std::string::npos) << console_;
        MP_LoadSetDecoderTrial(MP_TrialNone);
        const MP_LoadReport opened = load();
        EXPECT_EQ(opened.outcome, MP_LoadOk) << console_;
    }
    const std::string self = oktest::thisProgramFile();
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    QFile shipped(QFile::decodeName(QByteArray::fromStdString(folder + mp_load::kDecoderProgram)));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
    const QByteArray code = shipped.readAll();
    for (const char* text : {"Reaching out", "Threads: %d of %d"})
        EXPECT_FALSE(code.contains(text)) << text;
}

} // namespace decoder_shares_test

using namespace decoder_shares_test;
