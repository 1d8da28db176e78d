// What a decoder shares with everything else the user runs is bounded, whatever code a picture makes run in
// it: the threads it starts (each a task of the user's and one of the system's process numbers), what it
// writes to its standard error (which reaches no file of the program's), and the time it holds a load while
// it does nothing, whatever size it claimed. Each is tried by the tests' decoder (tests/engine/trial_decoder),
// confined as every decoder is, on both roads: started by the decoder program kept ready, and by the loading
// thread itself; each with the user namespace the system gives and without one, as where the system refuses it
// (a container's filter, the most namespaces reached). The decoder the program ships runs no such trial.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "support/child_command.h"
#include "support/started_decoders.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder_shares_test {

// The roads a decoder comes by: started by the decoder program kept ready or by the loading thread, with the
// user namespace the system gives or without one (the tests' decoder under its second name, which the system
// refuses one: tests/engine/trial_decoder/without_user_namespace.cpp).
struct Road {
    const char* name;
    bool server;
    bool withoutUserNamespace;
};
const Road kRoads[] = {
    {"started by the decoder program kept ready", true, false},
    {"started by the loading thread", false, false},
    {"started by the decoder program kept ready, without a user namespace", true, true},
    {"started by the loading thread, without a user namespace", false, true},
};

using oktest::StartedDecoders;

// The user of the test that starts a program of a user's without privileges: no other test's process runs as
// this user, so that the user's tasks are that test's alone.
constexpr uid_t kPlainUser = 65532;
// Set in the environment of that user's program (the holder below).
constexpr const char* kHoldAsUser = "OK_DECODER_SHARES_AS_USER";

// Whether the system gives a process of this user a user namespace of its own, in which the decoder's threads
// are counted alone (elsewhere its bound counts the tasks of its user's besides: decoder/shares.h).
bool userNamespaceGiven() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 1;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole text of a file of /proc ("" when it cannot be read).
std::string procText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after `key` in a process's status, -1 when it has none.
long statusNumber(const std::string& status, const char* key) {
    const size_t at = status.find(key);
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + std::strlen(key), nullptr, 10);
}

// The user a decoder of this process runs as: the administrator's leaves for the system's unprivileged one.
uid_t decoderUser() {
    if (::getuid() != 0)
        return ::getuid();
    const std::string overflow = procText("/proc/sys/kernel/overflowuid");
    return overflow.empty() ? 65534u : static_cast<uid_t>(std::stoul(overflow));
}

// What the system shows of a decoder as it waits at the checked turn.
struct DecoderSeen {
    bool seen = false;
    long user = -1;              // its real user
    rlim_t limit = 0;            // its process limit (soft)
    long tasks = -1;             // its own tasks
    unsigned long systemsTasks = 0; // every task of the system's
    bool ownUserNamespace = false;
};

DecoderSeen seeDecoder(pid_t pid) {
    DecoderSeen seen;
    const std::string at = "/proc/" + std::to_string(pid);
    const std::string status = procText(at + "/status");
    const std::string limits = procText(at + "/limits");
    const size_t line = limits.find("Max processes");
    if (status.empty() || line == std::string::npos)
        return seen;
    seen.seen = true;
    seen.user = statusNumber(status, "\nUid:");
    seen.tasks = statusNumber(status, "\nThreads:");
    // "Max processes   <soft>   <hard>   processes", each "unlimited" or a number.
    std::istringstream fields(limits.substr(line + std::strlen("Max processes")));
    std::string soft;
    fields >> soft;
    seen.limit = soft == "unlimited" ? RLIM_INFINITY : std::strtoull(soft.c_str(), nullptr, 10);
    // The fourth field of the system's load: running/all tasks.
    const std::string load = procText("/proc/loadavg");
    const size_t slash = load.find('/');
    seen.systemsTasks = slash == std::string::npos ? 0 : std::strtoul(load.c_str() + slash + 1, nullptr, 10);
    // The map of ids is shown as the reader's namespace sees it: the same as this process's in the same one.
    seen.ownUserNamespace = procText(at + "/uid_map") != procText("/proc/self/uid_map");
    return seen;
}

// Seen at the checked turn of a load: the decoder, and a program the decoder's user started then.
struct Moment {
    StartedDecoders* decoders = nullptr;
    bool startAProgram = false;
    DecoderSeen seen;
    int startError = -1; // of the program, errno's
    int status = -1;     // its wait status
};

void atTheCheckedTurn(void* context) {
    auto* m = static_cast<Moment*>(context);
    m->seen = seeDecoder(m->decoders->first());
    if (!m->startAProgram)
        return;
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    m->startError = ::posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
    if (m->startError == 0)
        ::waitpid(pid, &m->status, 0);
}

// The tasks of its user's the tests' decoder told its bound counted ("Counted: <n>"), 0 when it told none.
unsigned long countedTold(const std::string& console) {
    std::smatch told;
    return std::regex_search(console, told, std::regex("Counted: ([0-9]+)")) ? std::stoul(told[1].str()) : 0;
}

// The threads the tests' decoder told it started ("Threads: <n> of 3000"), -1 when it told none.
long threadsTold(const std::string& console) {
    std::smatch told;
    return std::regex_search(console, told, std::regex("Threads: ([0-9]+) of 3000")) ? std::stol(told[1].str()) : -1;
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
        MP_LoadSetCheckedHook(nullptr, nullptr);
    }

    // The tests' decoder on `road`, running `trial`.
    static void useTrial(const Road& road, MP_DecoderTrial trial, bool checked) {
        MP_LoadSetDecoderProgram(road.withoutUserNamespace ? OK_TRIAL_DECODER_WITHOUT_USER_NAMESPACE : OK_TRIAL_DECODER,
                                 true);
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

    // Loads the picture on `road` while code in the decoder asks for 3000 threads, the decoder seen at its
    // checked turn (a program of its user's started then where `startAProgram`): what was seen there, and
    // the threads the decoder told it started (-1 when it told none). The load opens the picture.
    Moment loadAskingForThreads(const Road& road, bool startAProgram, long& told) {
        useTrial(road, MP_TrialManyThreads, false);
        StartedDecoders started;
        Moment moment;
        moment.decoders = &started;
        moment.startAProgram = startAProgram;
        MP_LoadSetCheckedHook(atTheCheckedTurn, &moment);
        const MP_LoadReport report = load();
        MP_LoadSetCheckedHook(nullptr, nullptr);
        EXPECT_EQ(report.outcome, MP_LoadOk) << console_;
        told = threadsTold(console_);
        EXPECT_GE(told, 0) << console_;
        EXPECT_EQ(started.pids().size(), 1u);
        started.awaitEnds();
        moment.decoders = nullptr;
        return moment;
    }

    QTemporaryDir dir_;
    QByteArray path_;
    std::string console_;
};

// Code in a decoder asks for 3000 threads before the checks: at most the decoder's bound of them start (a
// few for each processor), and the load goes on to its end, here the picture opened. The bound is the process
// limit the decoder holds as it waits at the checked turn, its threads started: in a user namespace of its own,
// its first task and mp_load::decoderThreads() more; without one, the tasks of its user's it counted as it took
// its picture (it tells them: far fewer than the system's) and as many more, never more than the limit the
// program started it with. As the tests run, as the system's administrator, whom no limit binds: the decoder
// runs as another user.
TEST_F(DecoderShares, ADecoderStartsAtMostItsBoundOfThreads) {
    const bool given = userNamespaceGiven();
    const unsigned long bound = mp_load::decoderThreads();
    rlimit program{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &program), 0);
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        long told = -1;
        const Moment moment = loadAskingForThreads(road, false, told);
        const DecoderSeen& seen = moment.seen;
        ASSERT_GE(told, 0);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.user, long(decoderUser()));
        EXPECT_EQ(seen.ownUserNamespace, given && !road.withoutUserNamespace);
        EXPECT_LE(seen.limit, program.rlim_cur);
        EXPECT_LT(rlim_t(told), seen.limit);
        if (seen.ownUserNamespace) {
            EXPECT_LE(seen.limit, 1 + bound);
            EXPECT_LE(static_cast<unsigned long>(told), bound);
        } else {
            // The limit is its user's tasks as it counted them and the bound more, within the program's limit;
            // what it counted are its user's tasks, far fewer than the system's (which the limit once followed).
            const unsigned long counted = countedTold(console_);
            EXPECT_GT(counted, 0u) << console_;
            EXPECT_EQ(seen.limit, std::min(program.rlim_cur, rlim_t(counted + bound)));
            EXPECT_LT(counted, seen.systemsTasks) << "it started " << told;
        }
    }
}

// A user without privileges whose process limit is 100 tasks opens a picture where the system gives no user
// namespace, and code in the decoder asks for 3000 threads before the checks: the decoder's limit stays within
// the user's 100, and while the decoder holds what it started, at its checked turn, another program of the
// user's starts. On both roads; the user's program is this test binary started again (the holder below).
TEST_F(DecoderShares, AnotherProgramOfTheUsersStartsWhileADecoderWithoutANamespaceAsksForThreads) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a program as another user needs root";
    const std::string self = oktest::thisProgramFile();
    ASSERT_FALSE(self.empty());
    const oktest::ChildCommand command(
        {self, "--gtest_filter=DecoderShares.DISABLED_HoldsLoadsOfAUsersWithoutANamespace",
         "--gtest_also_run_disabled_tests"},
        {std::string(kHoldAsUser) + "=1"});
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &limit), 0);
    limit.rlim_cur = 100;
    ASSERT_GE(limit.rlim_max, limit.rlim_cur);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t user = ::fork();
    if (user == 0) {
        // Only calls that take no lock another thread of the test may have held at the fork (the C library's
        // changes of user would change every thread's).
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        const bool became = ::syscall(SYS_prlimit64, 0, RLIMIT_NPROC, &limit, nullptr) == 0 &&
                            ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
                            ::syscall(SYS_setresgid, kPlainUser, kPlainUser, kPlainUser) == 0 &&
                            ::syscall(SYS_setresuid, kPlainUser, kPlainUser, kPlainUser) == 0;
        if (became)
            ::execve(command.program(), command.argv(), command.envp());
        ::_exit(127);
    }
    ::close(out[1]);
    ASSERT_GT(user, 0);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(user, &status, 0), user);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("[  PASSED  ] 1 test."), std::string::npos) << "the user's program ran no test";
}

// The user's program of the test above: opens the picture on both roads without a user namespace, sees the
// decoder and starts /bin/true at the checked turn. Runs only when started so.
TEST_F(DecoderShares, DISABLED_HoldsLoadsOfAUsersWithoutANamespace) {
    if (!std::getenv(kHoldAsUser))
        GTEST_SKIP() << "started by AnotherProgramOfTheUsersStartsWhileADecoderWithoutANamespaceAsksForThreads";
    ASSERT_EQ(::getuid(), kPlainUser);
    rlimit program{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &program), 0);
    ASSERT_EQ(program.rlim_cur, 100u);
    for (const Road& road : kRoads) {
        if (!road.withoutUserNamespace)
            continue;
        SCOPED_TRACE(road.name);
        long told = -1;
        const Moment moment = loadAskingForThreads(road, true, told);
        const DecoderSeen& seen = moment.seen;
        ASSERT_TRUE(seen.seen);
        EXPECT_FALSE(seen.ownUserNamespace);
        EXPECT_EQ(seen.user, long(kPlainUser));
        EXPECT_LE(seen.limit, program.rlim_cur) << "it started " << told << " threads";
        EXPECT_EQ(moment.startError, 0) << std::strerror(moment.startError) << "; the decoder counted "
                                        << countedTold(console_) << " tasks of the user's and had " << seen.tasks;
        EXPECT_TRUE(WIFEXITED(moment.status) && WEXITSTATUS(moment.status) == 0);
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
        // (It takes the namespace the system gives: it has no second name.)
        if (road.withoutUserNamespace)
            continue;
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
