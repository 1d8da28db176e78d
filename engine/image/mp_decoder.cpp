#include "engine/image/mp_decoder.h"

#include "engine/image/mp_decoder_wire.h"
#include "engine/image/mp_format_checks.h"
#include "engine/image/mp_snapshot.h"
#include "engine/mp_console.h"
#include "engine/mp_program_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace mp_load;
using Clock = std::chrono::steady_clock;

std::mutex g_settingsMutex;
MP_DecoderLimits g_limits;
MP_DecoderTrial g_trial = MP_TrialNone;
bool g_trialChecked = true;
int64_t g_trialPart = -1;
bool g_useServer = true;
std::string g_decoderProgram; // set by the tests: in place of the decoder beside,
bool g_decoderServed = false;  // kept ready by a server of its own (else started directly)
void (*g_startedHook)(int, void*) = nullptr;
void* g_startedContext = nullptr;
bool g_pixelsOverChannel = false;
void (*g_handOverHook)(bool, void*) = nullptr;
void* g_handOverContext = nullptr;

thread_local MP_LoadCancel* t_cancel = nullptr;
thread_local uint64_t t_lastDecoderPeak = 0;

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a process reserves far more address space than it uses: its memory is bounded
// by what it holds (resident), looked at while the program waits for it.
constexpr bool kBoundByResidence = true;
#else
constexpr bool kBoundByResidence = false;
#endif

// The decoder program beside the running program's executable; empty when the program's folder is not known.
const std::string& decoderProgram() {
    static const std::string path = [] {
        const std::string& folder = MP_ProgramFolder();
        return folder.empty() ? std::string() : folder + "/" + kDecoderProgram;
    }();
    return path;
}

} // namespace

// The environment of a decoder: the program's own, and its allocator asked for large pages (the decoded
// picture is one large block, written once) unless the user's GLIBC_TUNABLES says how it uses them. The server
// binds every library call as it starts, so that the decoders it starts write none of those tables (each
// page written costs a decoder a copy of its own).
std::vector<std::string> mp_load::decoderEnvironment(bool server, char* const* from) {
    std::vector<std::string> env;
    if (server)
        env.emplace_back("LD_BIND_NOW=1");
    bool tunables = false;
    for (char* const* e = from; e && *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0) {
            tunables = true;
            if (entry.find("glibc.malloc.hugetlb", 15) == std::string::npos)
                entry += entry.size() > 15 ? ":glibc.malloc.hugetlb=1" : "glibc.malloc.hugetlb=1";
        }
        env.push_back(std::move(entry));
    }
    if (!tunables)
        env.emplace_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    return env;
}

unsigned mp_load::decoderThreads() {
    const long processors = ::sysconf(_SC_NPROCESSORS_CONF);
    return std::max(16u, 4u * static_cast<unsigned>(std::max(1L, processors)));
}

namespace {

// The text of /proc/<pid>/<what> (statm: pages; stat: clock ticks), as far as it fits; false when unreadable.
bool readProc(pid_t pid, const char* what, char* buffer, size_t size) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/%s", static_cast<int>(pid), what);
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, buffer, size - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    return true;
}

// The decoder's memory as its bound counts it: its address space, or (under the sanitizer) what it holds.
int64_t memoryOf(pid_t pid) {
    char text[256];
    if (!readProc(pid, "statm", text, sizeof text))
        return -1;
    long long size = 0, resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2)
        return -1;
    return (kBoundByResidence ? resident : size) * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
}

// The processor time the decoder has used, in seconds; -1 when unreadable.
double processorSecondsOf(pid_t pid) {
    char text[1024];
    if (!readProc(pid, "stat", text, sizeof text))
        return -1;
    // The command name in parentheses may hold blanks; the fields after it are numbered from the state (3).
    const char* after = std::strrchr(text, ')');
    if (!after)
        return -1;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Spawns the decoder program (`program`, the one beside when empty) in `mode` with `fds` as its descriptors
// 3, 4, ... and `errors` as its standard error (/dev/null when -1); its process id, or -1 (errno in `error`).
pid_t spawnDecoderProgram(const char* mode, const std::vector<int>& fds, int errors, int* error,
                          const std::string& chosen = std::string()) {
    const std::string& program = chosen.empty() ? decoderProgram() : chosen;
    if (program.empty()) {
        *error = ENOENT;
        return -1;
    }
    // Every descriptor above the numbers they take in the new process, so that no move overwrites another.
    std::vector<int> high;
    for (int fd : fds)
        high.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
    const int highErrors = errors >= 0 ? ::fcntl(errors, F_DUPFD_CLOEXEC, 10) : -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (size_t i = 0; i < high.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, high[i], 3 + static_cast<int>(i));
    // Nothing of the program's own: its standard error reaches no file of the program's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (highErrors >= 0)
        posix_spawn_file_actions_adddup2(&actions, highErrors, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3 + static_cast<int>(high.size()));
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string parent = std::to_string(::getpid());
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), const_cast<char*>(parent.c_str()),
                    nullptr};
    const std::vector<std::string> env = decoderEnvironment(std::strcmp(mode, "--serve") == 0, environ);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const bool copied = std::find(high.begin(), high.end(), -1) == high.end() && (errors < 0 || highErrors >= 0);
    *error = copied ? 0 : EMFILE;
    if (*error == 0) {
        // Output not yet written would otherwise come after what the new process writes.
        std::fflush(stdout);
        *error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : high)
        if (fd >= 0)
            ::close(fd);
    if (highErrors >= 0)
        ::close(highErrors);
    return *error == 0 ? pid : -1;
}

// The decoder program kept ready (its --serve mode): it starts a decoder for each picture as a copy of itself,
// which saves each load the program's start (tens of milliseconds, more under the sanitizers). It is started by
// a thread of its own that lives as long as the program, because a process started by a thread ends with that
// thread (and every decoder ends with the server).
class DecoderServer {
  public:
    // The server of the decoder program at `program` (empty: the one beside).
    static DecoderServer& of(const std::string& program) {
        static std::mutex mutex;
        // Never destroyed: threads may load while the program ends.
        static auto* servers = new std::vector<DecoderServer*>;
        const std::lock_guard<std::mutex> lock(mutex);
        for (DecoderServer* server : *servers)
            if (server->program_ == program)
                return *server;
        servers->push_back(new DecoderServer(program));
        return *servers->back();
    }

    // Starts the server now, in the background.
    void prepare() {
        const std::lock_guard<std::mutex> lock(mutex_);
        wantLocked();
    }

    // A decoder for the picture, the channel and its standard error: its process id and a descriptor of it (the
    // caller's). false when the server cannot give one.
    bool start(int picture, int channel, int errors, pid_t* pid, int* pidfd) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (socket_ < 0) {
            if (failures_ >= kMostFailures)
                return false;
            wantLocked();
            changed_.wait(lock, [this] { return !wanted_; });
            if (socket_ < 0)
                return false;
        }
        if (ask(picture, channel, errors, pid, pidfd))
            return true;
        // The server is gone (or answers no more): the next load starts another.
        ::close(socket_);
        socket_ = -1;
        ++failures_;
        return false;
    }

  private:
    static constexpr int kMostFailures = 3;

    explicit DecoderServer(std::string program) : program_(std::move(program)) {}

    void wantLocked() {
        if (socket_ >= 0 || wanted_)
            return;
        wanted_ = true;
        if (!keeper_) {
            keeper_ = true;
            std::thread([this] { keep(); }).detach();
        } else {
            changed_.notify_all();
        }
    }

    void keep() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return wanted_; });
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
                int error = 0;
                if (spawnDecoderProgram("--serve", {pair[1]}, -1, &error, program_) > 0) {
                    socket_ = pair[0];
                } else {
                    ::close(pair[0]);
                    ++failures_;
                }
                ::close(pair[1]);
            } else {
                ++failures_;
            }
            wanted_ = false;
            changed_.notify_all();
        }
    }

    bool ask(int picture, int channel, int errors, pid_t* pid, int* pidfd) {
        const char byte = 'd';
        const int fds[3] = {picture, channel, errors};
        if (!wire::sendWithDescriptors(socket_, &byte, 1, fds, 3))
            return false;
        // The server only starts a process: an answer that does not come within seconds will not come.
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1)
            return false;
        int32_t answer = 0;
        int given = -1;
        if (wire::receiveWithDescriptors(socket_, &answer, sizeof answer, &given, 1) != ssize_t(sizeof answer)) {
            if (given >= 0)
                ::close(given);
            return false;
        }
        if (answer <= 0 || given < 0) {
            // No process could be started this time; the server itself is sound.
            if (given >= 0)
                ::close(given);
            *pid = -1;
            *pidfd = -1;
            return true;
        }
        *pid = answer;
        *pidfd = given;
        return true;
    }

    const std::string program_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int socket_ = -1;
    bool wanted_ = false;
    bool keeper_ = false;
    int failures_ = 0;
};

// One decoder process, from its start to its end; ended and waited for when dropped.
class Decoder {
  public:
    Decoder() = default;
    ~Decoder() { finish(); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Starts the decoder with a descriptor of the picture; false (the end says why) when it did not start.
    bool start(int pictureFd, const MP_DecoderLimits& limits, MP_LoadCancel* cancel);
    // Takes `channel` as the channel of a decoder that said it is ready, with no process behind it.
    void adopt(int channel, const MP_DecoderLimits& limits);
    // The next message, at most `limit` bytes and the longest of its kind; false when the decoder ended, a
    // limit or the cancel came first, or the message is longer. It is allocated as its bytes arrive.
    bool receive(uint8_t* kind, std::string* payload, uint32_t limit = wire::kMaxMessage);
    // Exactly n bytes as they come.
    bool receiveRaw(void* dst, size_t n);
    bool send(uint8_t kind, const std::string& payload = std::string());
    // The turn's limits: processor seconds and memory beyond what the decoder held when it started.
    void setTurn(double seconds, uint64_t bytes);
    // The memory of the turn: the most the decoder could hold of what it hands over.
    uint64_t room() const { return room_; }
    // Whether nothing came after the last message read: a whole answer is a decoder's last word.
    bool quiet();
    // Ends it as stopped for an answer that does not hold together (`how` says what).
    void refuse(const char* how);
    // Copies n bytes from the decoder's memory at `address`, a piece at a time; false where the system does
    // not let it, or when the decoder failed (a cancel, a limit) between two pieces.
    bool copyOut(uint64_t address, void* dst, size_t n);
    // Waits until `fd` (another than the channel: the decoder's end is no failure here, it may have said all)
    // is ready for `events`; false when the cancel or a limit came first.
    bool waitFor(int fd, short events);
    // Ends it now (or, not `kill`, lets it end by itself a moment), as a failure of this end (unless one was
    // named before), and waits until it is gone.
    void fail(MP_DecoderEnd end, bool kill = true);
    // After a whole answer: it ends by itself (what still runs is ended).
    void finish();

    MP_DecoderEnd end() const { return end_; }
    const MP_DecoderLimits& limits() const { return limits_; }
    bool failed() const { return failed_; }
    const std::string& how() const { return how_; }

  private:
    // Waits until the channel is ready for `events`; false when something else ended the wait.
    bool wait(short events);
    // Waits until `fd` is ready; `onDecoder`: what is waited for is the decoder's (the channel), else this
    // side's own work (the decoder's end is then no failure).
    bool waitUntilReady(int fd, short events, bool onDecoder);
    // Whether the decoder may go on: no cancel, no limit passed; `waitedOn`: this side waits for the decoder,
    // which is then to use processor time now and then.
    bool ensureRunning(bool waitedOn);
    // Passes on what the decoder wrote to its standard error (at most `most` bytes are read now), up to
    // kDecoderErrorBytes in all; what comes after is read and dropped.
    void passErrorsOn(size_t most);
    void end(bool kill);

    pid_t pid_ = -1;
    bool child_ = false; // a process of this one (started directly): its status is read when it ends
    int sock_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    bool failed_ = false;
    MP_DecoderEnd end_ = MP_DecoderAnswered;
    std::string how_;
    MP_DecoderLimits limits_;
    MP_LoadCancel* cancel_ = nullptr;
    int64_t baseMemory_ = 0;
    uint64_t room_ = 0;
    int64_t memoryBound_ = -1; // watched by this side (under the sanitizer, or without a limit of the system's)
    double processorBound_ = -1; // watched by this side; the system's limit a second later stands behind it
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point nextLook_;
    double seenProcessor_ = -1; // the processor time it was last seen to have used,
    Clock::time_point busyAt_;  // and when (or when this side last worked itself, or a turn began)
    int errors_ = -1;           // its standard error, this side's end
    size_t errorsPassed_ = 0;
    bool errorsCut_ = false;
};

bool Decoder::start(int pictureFd, const MP_DecoderLimits& limits, MP_LoadCancel* cancel) {
    limits_ = limits;
    cancel_ = cancel;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        how_ = std::strerror(errno);
        fail(MP_DecoderUnavailable);
        return false;
    }
    sock_ = pair[0];
    ::fcntl(sock_, F_SETFL, ::fcntl(sock_, F_GETFL) | O_NONBLOCK);
    // The decoder gets an opening of its own of the picture (its offset and status flags are not the
    // caller's), the same file as the caller's descriptor; a plain copy where it cannot be had.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", pictureFd);
    int picture = ::open(self, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat mine {}, theirs {};
    ::fstat(pictureFd, &theirs);
    if (picture >= 0 && (::fstat(picture, &mine) != 0 || mine.st_dev != theirs.st_dev || mine.st_ino != theirs.st_ino)) {
        ::close(picture);
        picture = -1;
    }
    if (picture < 0)
        picture = ::fcntl(pictureFd, F_DUPFD_CLOEXEC, 0);

    int error = picture < 0 ? errno : 0;
    // Its standard error: a pipe this side reads and passes on (passErrorsOn).
    int errors[2] = {-1, -1};
    if (picture >= 0 && ::pipe2(errors, O_CLOEXEC) != 0) {
        error = errno;
        ::close(picture);
        picture = -1;
    }
    if (errors[0] >= 0) {
        errors_ = errors[0];
        ::fcntl(errors_, F_SETFL, ::fcntl(errors_, F_GETFL) | O_NONBLOCK);
    }
    bool useServer = true;
    std::string chosen;
    {
        const std::lock_guard<std::mutex> lock(g_settingsMutex);
        useServer = g_useServer && (g_decoderProgram.empty() || g_decoderServed);
        chosen = g_decoderProgram;
    }
    if (picture >= 0 && useServer &&
        DecoderServer::of(chosen).start(picture, pair[1], errors[1], &pid_, &pidfd_) && pid_ > 0) {
        child_ = false;
    } else if (picture >= 0) {
        pid_ = spawnDecoderProgram("--decode", {picture, pair[1]}, errors[1], &error, chosen);
        child_ = pid_ > 0;
        if (child_)
            pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    if (picture >= 0)
        ::close(picture);
    if (errors[1] >= 0)
        ::close(errors[1]);
    ::close(pair[1]);
    if (pid_ <= 0) {
        pid_ = -1;
        how_ = std::strerror(error ? error : ECHILD);
        fail(MP_DecoderUnavailable);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(g_settingsMutex);
        if (g_startedHook)
            g_startedHook(static_cast<int>(pid_), g_startedContext);
    }
    // Until it says it is ready it has read nothing of the picture: what it holds then is its own.
    busyAt_ = Clock::now();
    deadline_ = busyAt_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                              limits_.checkSeconds * limits_.wallFactor + limits_.wallMarginSeconds));
    uint8_t kind = 0;
    std::string payload;
    const bool ready = receive(&kind, &payload, 16) && kind == wire::kReady;
    wire::In form(payload);
    if (!ready || form.u32() != wire::kWireForm || !form.ok()) {
        if (how_.empty())
            how_ = ready ? "a decoder of another build" : "did not start";
        if (end_ == MP_DecoderStopped || !failed_) {
            failed_ = false;
            fail(MP_DecoderUnavailable);
        }
        return false;
    }
    baseMemory_ = std::max<int64_t>(0, memoryOf(pid_));
    // Reading a file's metadata may take memory in proportion to what the file holds (a layered TIFF's
    // layers lie in one field the reader reads whole): a few times the bytes it has on disk. A hole, which
    // costs its writer nothing, counts for nothing.
    const uint64_t held =
        uint64_t(std::max<int64_t>(0, std::min<int64_t>(theirs.st_size, int64_t(theirs.st_blocks) * 512)));
    setTurn(limits_.checkSeconds, limits_.checkBytes + 3 * held);
    return true;
}

void Decoder::adopt(int channel, const MP_DecoderLimits& limits) {
    limits_ = limits;
    sock_ = channel;
    ::fcntl(sock_, F_SETFL, ::fcntl(sock_, F_GETFL) | O_NONBLOCK);
    setTurn(limits_.checkSeconds, limits_.checkBytes);
}

void Decoder::setTurn(double seconds, uint64_t bytes) {
    room_ = bytes;
    busyAt_ = Clock::now();
    deadline_ = busyAt_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                              seconds * limits_.wallFactor + limits_.wallMarginSeconds));
    if (pid_ <= 0)
        return;
    const double used = std::max(0.0, processorSecondsOf(pid_));
    processorBound_ = used + seconds;
    rlimit cpu {};
    if (::prlimit(pid_, RLIMIT_CPU, nullptr, &cpu) == 0) {
        cpu.rlim_cur = std::min<rlim_t>(cpu.rlim_max, static_cast<rlim_t>(std::ceil(processorBound_ + 1)));
        ::prlimit(pid_, RLIMIT_CPU, &cpu, nullptr);
    }
    const uint64_t room = std::min<uint64_t>(bytes, uint64_t(1) << 46);
    bool bounded = false;
    if (!kBoundByResidence) {
        rlimit space {};
        if (::prlimit(pid_, RLIMIT_AS, nullptr, &space) == 0) {
            space.rlim_cur = std::min<rlim_t>(space.rlim_max, static_cast<rlim_t>(baseMemory_) + room);
            bounded = ::prlimit(pid_, RLIMIT_AS, &space, nullptr) == 0;
        }
    }
    memoryBound_ = bounded ? -1 : baseMemory_ + static_cast<int64_t>(room);
}

void Decoder::refuse(const char* how) {
    if (!failed_)
        how_ = how;
    fail(MP_DecoderStopped);
}

bool Decoder::quiet() {
    char byte = 0;
    ssize_t got;
    while ((got = ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    return got <= 0;
}

void Decoder::fail(MP_DecoderEnd end, bool kill) {
    if (!failed_) {
        failed_ = true;
        end_ = end;
    }
    this->end(kill);
}

void Decoder::end(bool kill) {
    if (pid_ > 0 && !ended_) {
        if (!kill) {
            // Ending by itself: a moment for that, so that its own end is the one seen.
            pollfd gone{pidfd_, POLLIN, 0};
            kill = pidfd_ < 0 || ::poll(&gone, 1, 2000) != 1;
        }
        if (kill) {
            if (pidfd_ < 0 || ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0)
                ::kill(pid_, SIGKILL);
        }
        if (child_) {
            int status = 0;
            pid_t got;
            while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
            }
            if (got == pid_ && failed_ && end_ == MP_DecoderStopped && how_.empty()) {
                if (WIFSIGNALED(status)) {
                    if (WTERMSIG(status) == SIGXCPU)
                        end_ = MP_DecoderTimedOut;
                    how_ = "signal " + std::to_string(WTERMSIG(status));
                } else if (WIFEXITED(status)) {
                    how_ = "exit " + std::to_string(WEXITSTATUS(status));
                }
            }
        } else if (pidfd_ >= 0) {
            // Not a process of this one: its end is waited for through its descriptor.
            pollfd gone{pidfd_, POLLIN, 0};
            while (::poll(&gone, 1, -1) < 0 && errno == EINTR) {
            }
        }
        ended_ = true;
    }
    // What it wrote before its end (a sanitizer's report): at most a pipe's worth is left unread.
    passErrorsOn(size_t(1) << 20);
    for (int* fd : {&sock_, &pidfd_, &errors_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void Decoder::passErrorsOn(size_t most) {
    char buffer[16 << 10];
    size_t taken = 0;
    while (errors_ >= 0 && taken < most) {
        const ssize_t got = ::read(errors_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            // Every writer is gone.
            ::close(errors_);
            errors_ = -1;
            return;
        }
        taken += static_cast<size_t>(got);
        const size_t passed = std::min(static_cast<size_t>(got), kDecoderErrorBytes - errorsPassed_);
        for (size_t done = 0; done < passed;) {
            const ssize_t written = ::write(STDERR_FILENO, buffer + done, passed - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += static_cast<size_t>(written);
        }
        errorsPassed_ += passed;
        if (passed < static_cast<size_t>(got) && !errorsCut_) {
            errorsCut_ = true;
            char line[96];
            const int n = std::snprintf(line, sizeof line,
                                        "\n(the decoder's standard error past %zu bytes was left out)\n",
                                        kDecoderErrorBytes);
            (void)!::write(STDERR_FILENO, line, static_cast<size_t>(n));
        }
    }
}

void Decoder::finish() {
    // After a whole answer the decoder ends by itself; one the server started is not waited for (the server
    // reaps it), only told to end in case it does not. One of this process's own is ended and reaped here, as
    // is whatever else still runs.
    if (pid_ > 0 && !ended_ && !failed_ && !child_) {
        if (pidfd_ >= 0)
            ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
        ended_ = true; // what is left of it, end() gives up
    }
    end(true);
}

bool Decoder::ensureRunning(bool waitedOn) {
    if (failed_)
        return false;
    if (cancel_ && cancel_->cancelled()) {
        fail(MP_DecoderCancelled);
        return false;
    }
    const Clock::time_point now = Clock::now();
    const bool late = now >= deadline_;
    // The decoder's idle time counts while this side waits for it, not while this side works itself (it may
    // wait for this side then).
    if (!waitedOn)
        busyAt_ = now;
    // What the system tells of the decoder is looked at every few milliseconds at most, and once more at the
    // deadline: a program that got no processor for a while still names the bound the decoder passed.
    if (late || now >= nextLook_) {
        nextLook_ = now + std::chrono::milliseconds(memoryBound_ >= 0 ? 10 : 50);
        if (memoryBound_ >= 0 && memoryOf(pid_) > memoryBound_) {
            fail(MP_DecoderOutOfMemory);
            return false;
        }
        if (processorBound_ >= 0) {
            const double used = processorSecondsOf(pid_);
            if (used >= processorBound_) {
                how_ = "processor time";
                fail(MP_DecoderTimedOut);
                return false;
            }
            // A decoder that uses no processor time does nothing this side waits for: whatever it claimed, it
            // is stopped after a while (its turn's time follows the size it claimed).
            if (used < 0 || used > seenProcessor_) {
                seenProcessor_ = used;
                busyAt_ = now;
            } else if (now - busyAt_ >= std::chrono::duration<double>(limits_.idleSeconds)) {
                how_ = "idle";
                fail(MP_DecoderStopped);
                return false;
            }
        }
    }
    if (late) {
        how_ = "time";
        fail(MP_DecoderTimedOut);
        return false;
    }
    return true;
}

bool Decoder::wait(short events) {
    return waitUntilReady(sock_, events, true);
}

bool Decoder::waitFor(int fd, short events) {
    return waitUntilReady(fd, events, false);
}

bool Decoder::waitUntilReady(int fd, short events, bool onDecoder) {
    bool ended = false;
    for (;;) {
        if (!ensureRunning(onDecoder))
            return false;
        // The processor time and (where this side watches it) the memory are looked at now and then.
        int timeout = static_cast<int>(std::min<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count() + 1,
            INT32_MAX));
        timeout = std::min(timeout, memoryBound_ >= 0 ? 10 : 100);
        if (cancel_ && cancel_->fd() < 0)
            timeout = std::min(timeout, 50);
        pollfd p[4] = {{fd, events, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t n = 1;
        if (cancel_ && cancel_->fd() >= 0)
            p[n++].fd = cancel_->fd();
        if (pidfd_ >= 0 && !ended)
            p[n++].fd = pidfd_;
        if (errors_ >= 0)
            p[n++].fd = errors_;
        const int ready = ::poll(p, n, std::max(0, timeout));
        if (ready < 0 && errno != EINTR) {
            how_ = "poll";
            fail(MP_DecoderStopped);
            return false;
        }
        if (ready <= 0)
            continue;
        if (p[0].revents)
            return true;
        for (nfds_t i = 1; i < n; ++i)
            if (p[i].revents && p[i].fd == errors_)
                passErrorsOn(size_t(64) << 10);
        for (nfds_t i = 1; i < n; ++i) {
            if (!p[i].revents || p[i].fd != pidfd_)
                continue;
            if (!onDecoder) {
                ended = true;
                continue;
            }
            // It ended; what it wrote before is still there to read.
            pollfd last{fd, events, 0};
            if (::poll(&last, 1, 0) > 0 && last.revents)
                return true;
            fail(MP_DecoderStopped, false);
            return false;
        }
        // The cancel's event: looked at in the next round.
    }
}

bool Decoder::receiveRaw(void* dst, size_t n) {
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
        // A long message (pixels over the channel) flows on while the cancel or a limit comes: looked at
        // between the readings.
        if (!ensureRunning(true))
            return false;
        const ssize_t got = ::recv(sock_, p, n, MSG_DONTWAIT);
        if (got > 0) {
            p += got;
            n -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // The channel ended: so did the decoder, or it is ending (its end tells how).
            fail(MP_DecoderStopped, false);
            return false;
        }
        if (!wait(POLLIN))
            return false;
    }
    return true;
}

bool Decoder::receive(uint8_t* kind, std::string* payload, uint32_t limit) {
    char head[5];
    if (!receiveRaw(head, sizeof head))
        return false;
    uint32_t n = 0;
    std::memcpy(&n, head + 1, 4);
    *kind = static_cast<uint8_t>(head[0]);
    if (n > std::min(limit, wire::longestMessage(*kind))) {
        refuse("message too long");
        return false;
    }
    // Room for the message is made as its bytes come, at most as much again as came: a message that claims
    // more than it brings costs no more than it brought.
    constexpr size_t kFirstRoom = 64 << 10;
    payload->clear();
    size_t done = 0;
    while (done < n) {
        const size_t more = std::min<size_t>(n, std::max(2 * done, kFirstRoom));
        payload->resize(more);
        if (!receiveRaw(payload->data() + done, more - done))
            return false;
        done = more;
    }
    return true;
}

bool Decoder::send(uint8_t kind, const std::string& payload) {
    std::string message(1, static_cast<char>(kind));
    const uint32_t n = static_cast<uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&n), 4);
    message += payload;
    size_t done = 0;
    while (done < message.size()) {
        const ssize_t sent = ::send(sock_, message.data() + done, message.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!wait(POLLOUT))
                return false;
            continue;
        }
        fail(MP_DecoderStopped);
        return false;
    }
    return true;
}

bool Decoder::copyOut(uint64_t address, void* dst, size_t n) {
    // A piece takes a few milliseconds: a cancel (or a limit) between two is met at once.
    constexpr size_t kPiece = size_t(8) << 20;
    size_t done = 0;
    while (done < n) {
        if (!ensureRunning(false))
            return false;
        const size_t piece = std::min(kPiece, n - done);
        iovec local{static_cast<char*>(dst) + done, piece};
        iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address + done)), piece};
        const ssize_t got = ::process_vm_readv(pid_, &local, 1, &remote, 1, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// The console line of a load its decoder did not answer, and the refusal it is.
FIBITMAP* refuseFor(const Decoder& decoder, const char* name, MP_LoadReport& r) {
    const MP_DecoderEnd end = decoder.end() == MP_DecoderAnswered ? MP_DecoderStopped : decoder.end();
    const MP_LoadReport kept = r;
    r = MP_LoadReport();
    r.width = kept.width;
    r.height = kept.height;
    r.decoder = end;
    switch (end) {
    case MP_DecoderOutOfMemory:
        r.outcome = MP_LoadTooLarge;
        r.reason = "memory";
        MP_Console("Picture too large: %s (%u x %u)\n", name, r.width, r.height);
        break;
    case MP_DecoderTimedOut:
        r.outcome = MP_LoadRefused;
        r.reason = "decoder took too long";
        MP_Console("Reading took too long: %s\n", name);
        break;
    case MP_DecoderCancelled:
        r.outcome = MP_LoadRefused;
        r.reason = "cancelled";
        MP_Console("Load cancelled: %s\n", name);
        break;
    case MP_DecoderUnavailable:
        r.outcome = MP_LoadRefused;
        r.reason = "decoder not started";
        MP_Console("Decoder not started: %s (%s)\n", name, decoder.how().c_str());
        break;
    default:
        r.outcome = MP_LoadRefused;
        r.reason = "decoder stopped";
        MP_Console("Decoder stopped: %s (%s)\n", name,
                   decoder.how().empty() ? "answer cut off" : decoder.how().c_str());
        break;
    }
    return nullptr;
}

struct BitmapUnloader {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using HeldBitmap = std::unique_ptr<FIBITMAP, BitmapUnloader>;

void handOverHook(bool copying) {
    void (*hook)(bool, void*) = nullptr;
    void* context = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_settingsMutex);
        hook = g_handOverHook;
        context = g_handOverContext;
    }
    if (hook)
        hook(copying, context);
}

// The bitmap a description names, made on a thread of its own while this one waits for it, for the decoder's
// end, a limit or the cancel: its pixels only take their address room, but a description may carry tags and
// colour profiles up to the room for metadata, whose making takes long, and a cancel does not wait for it. Null
// when the description does not hold together or the wait ended first (the decoder failed; what is made then is
// thrown away as it comes).
FIBITMAP* rebuildAside(Decoder& decoder, std::string payload, bool* hasThumbnail, wire::Bounds& bounds,
                       bool thumbnail) {
    struct Aside {
        std::string payload;
        wire::Bounds bounds; // the worker's own: it may outlive this call
        bool thumbnailAsked = false;
        std::mutex mutex;
        FIBITMAP* bitmap = nullptr;
        bool thumbnail = false;
        bool outOfMemory = false;
        bool done = false;
        bool abandoned = false;
        int ready = -1;
        ~Aside() {
            if (ready >= 0)
                ::close(ready);
        }
    };
    const auto rebuildHere = [](const std::string& description, bool* hasThumb, wire::Bounds& left,
                                bool thumb) {
        wire::In in(description);
        return wire::rebuildBitmap(in, hasThumb, left, thumb);
    };
    auto aside = std::make_shared<Aside>();
    aside->ready = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (aside->ready < 0)
        return rebuildHere(payload, hasThumbnail, bounds, thumbnail);
    aside->payload = std::move(payload);
    aside->bounds = bounds;
    aside->thumbnailAsked = thumbnail;
    std::thread worker;
    try {
        worker = std::thread([aside, rebuildHere] {
            bool thumbnail = false;
            FIBITMAP* b = nullptr;
            bool outOfMemory = false;
            try {
                b = rebuildHere(aside->payload, &thumbnail, aside->bounds, aside->thumbnailAsked);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            const std::lock_guard<std::mutex> lock(aside->mutex);
            if (aside->abandoned) {
                if (b)
                    FreeImage_Unload(b);
            } else {
                aside->bitmap = b;
                aside->thumbnail = thumbnail;
                aside->outOfMemory = outOfMemory;
            }
            aside->done = true;
            const uint64_t one = 1;
            (void)!::write(aside->ready, &one, sizeof one);
        });
    } catch (const std::system_error&) {
        return rebuildHere(aside->payload, hasThumbnail, bounds, thumbnail);
    }
    const bool made = decoder.waitFor(aside->ready, POLLIN);
    std::unique_lock<std::mutex> lock(aside->mutex);
    if (!made && !aside->done) {
        aside->abandoned = true;
        lock.unlock();
        worker.detach();
        return nullptr;
    }
    FIBITMAP* bitmap = aside->bitmap;
    const bool outOfMemory = aside->outOfMemory;
    *hasThumbnail = aside->thumbnail;
    bounds = aside->bounds;
    lock.unlock();
    worker.join();
    if (!made) {
        if (bitmap)
            FreeImage_Unload(bitmap);
        return nullptr;
    }
    if (outOfMemory)
        throw std::bad_alloc();
    return bitmap;
}

// Takes one bitmap the decoder describes (the picture, or its thumbnail), with its pixels, within what is
// left of the answer's bounds; null (the decoder failed) when the description or the pixels do not come
// whole, or the decoder failed meanwhile (a cancel, a limit).
FIBITMAP* takeBitmap(Decoder& decoder, bool* hasThumbnail, wire::Bounds& bounds, bool thumbnail) {
    uint8_t kind = 0;
    std::string payload;
    if (!decoder.receive(&kind, &payload))
        return nullptr;
    handOverHook(false);
    HeldBitmap bitmap(kind == wire::kBitmap
                          ? rebuildAside(decoder, std::move(payload), hasThumbnail, bounds, thumbnail)
                          : nullptr);
    if (!bitmap) {
        decoder.refuse(kind == wire::kBitmap ? "bitmap does not hold together" : "no bitmap");
        return nullptr;
    }
    const uint64_t bytes = wire::pixelBytes(bitmap.get());
    if (bytes == 0)
        return bitmap.release();
    if (!decoder.receive(&kind, &payload, 64))
        return nullptr;
    wire::In where(payload);
    const uint64_t address = where.u64();
    const uint64_t told = where.u64();
    if (kind != wire::kPixels || !where.ok() || told != bytes) {
        decoder.fail(MP_DecoderStopped);
        return nullptr;
    }
    handOverHook(true);
    bool overChannel = false;
    {
        const std::lock_guard<std::mutex> lock(g_settingsMutex);
        overChannel = g_pixelsOverChannel;
    }
    // Read straight out of the decoder's memory where the system lets this process; else over the channel.
    BYTE* bits = FreeImage_GetBits(bitmap.get());
    if (!overChannel && decoder.copyOut(address, bits, static_cast<size_t>(bytes))) {
        if (!decoder.send(wire::kTaken))
            return nullptr;
    } else if (decoder.failed() || !decoder.send(wire::kSend) ||
               !decoder.receiveRaw(bits, static_cast<size_t>(bytes))) {
        return nullptr;
    }
    return bitmap.release();
}

struct Request {
    uint8_t what = 0; // 0 a load, 1 the camera RAW probe
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    int flags = 0;
    const char* name = "";
};

// Starts a decoder for the picture and hands it the request; null when it did not start or take it.
std::unique_ptr<Decoder> startDecoder(int fd, const Request& request) {
    MP_DecoderLimits limits;
    wire::Out out;
    {
        const std::lock_guard<std::mutex> lock(g_settingsMutex);
        limits = g_limits;
        out.u8(request.what);
        out.i32(request.fif);
        out.i32(request.flags);
        out.u64(MP_LoadLargestPixels());
        out.u8(static_cast<uint8_t>(g_trial));
        out.u8(g_trialChecked ? 1 : 0);
        out.i64(g_trialPart);
        out.str(request.name);
    }
    auto decoder = std::make_unique<Decoder>();
    if (t_cancel && t_cancel->cancelled()) {
        decoder->fail(MP_DecoderCancelled);
        return decoder;
    }
    if (decoder->start(fd, limits, t_cancel))
        decoder->send(wire::kRequest, out.payload());
    return decoder;
}

// Whether the turn's limits are those of a read with pixels: its pixels are asked for, or the library's
// read without them decodes them all the same.
bool decodesPixels(FREE_IMAGE_FORMAT fif, int flags) {
    return (flags & FIF_LOAD_NOPIXELS) == 0 || mp_format::headerReadGrows(fif);
}

// Passes on a console line the decoder's road wrote; false for any other message, and for one that holds no
// line. A decoder that writes without end is heard no more.
bool relayedConsoleLine(uint8_t kind, wire::In& in, int* lines) {
    if (kind != wire::kConsole)
        return false;
    const std::string line = in.str();
    if (!in.ok() || !in.atEnd())
        return false;
    if (++*lines <= 1000)
        MP_Console("%s", line.c_str());
    return true;
}

// The widest pixel a picture decodes to (four floats).
constexpr unsigned kWidestPixel = 16;

FIBITMAP* answer(Decoder& decoder, FREE_IMAGE_FORMAT fif, const char* name, int flags, MP_LoadReport& r) {
    if (decoder.failed())
        return refuseFor(decoder, name, r);
    const MP_DecoderLimits& limits = decoder.limits();
    // Console lines come as the road writes them.
    int lines = 0;
    bool checked = false;
    for (;;) {
        uint8_t kind = 0;
        std::string payload;
        if (!decoder.receive(&kind, &payload))
            return refuseFor(decoder, name, r);
        wire::In in(payload);
        if (relayedConsoleLine(kind, in, &lines))
            continue;
        if (kind == wire::kChecked) {
            const uint64_t w = in.u32(), h = in.u32();
            const unsigned bytesPerPixel = in.u32();
            // The road turns once: a second turn would set the turn's limits afresh.
            if (checked || !in.ok() || !in.atEnd() || bytesPerPixel > kWidestPixel) {
                decoder.refuse(checked ? "a second checked turn" : "checked turn does not hold together");
                return refuseFor(decoder, name, r);
            }
            checked = true;
            r.width = static_cast<unsigned>(w);
            r.height = static_cast<unsigned>(h);
            // Whether the machine can hold the picture is the program's question (the decoder's address space
            // is bounded): the answer of the road in this process.
            if (decodesPixels(fif, flags) && !MP_PictureFits(w, h, std::max(1u, bytesPerPixel))) {
                decoder.fail(MP_DecoderAnswered);
                r.outcome = MP_LoadTooLarge;
                r.reason = "size";
                MP_Console("Picture too large: %s (%u x %u)\n", name, r.width, r.height);
                return nullptr;
            }
            if (decodesPixels(fif, flags) && w > 0 && h > 0) {
                const double megapixels = static_cast<double>(w * h) / 1e6;
                decoder.setTurn(limits.pixelSeconds + limits.secondsPerMegapixel * megapixels,
                                8 * w * h * std::max(4u, bytesPerPixel) + limits.pixelMarginBytes);
            }
            mp_load::runCheckedHook();
            if (!decoder.send(wire::kGo))
                return refuseFor(decoder, name, r);
            continue;
        }
        if (kind == wire::kOutOfMemory) {
            decoder.fail(MP_DecoderOutOfMemory);
            return refuseFor(decoder, name, r);
        }
        if (kind != wire::kAnswer) {
            decoder.refuse("message out of turn");
            return refuseFor(decoder, name, r);
        }
        MP_LoadReport told;
        const bool fits = wire::takeReport(in, &told);
        const uint8_t withBitmap = in.u8();
        t_lastDecoderPeak = in.u64();
        // A bitmap comes with a load that opened, and only with it.
        if (!fits || !in.ok() || !in.atEnd() || withBitmap > 1 ||
            (withBitmap == 1) != (told.outcome == MP_LoadOk)) {
            decoder.refuse("report does not hold together");
            return refuseFor(decoder, name, r);
        }
        HeldBitmap bitmap;
        if (withBitmap) {
            wire::Bounds bounds;
            bounds.pixelBytes = decoder.room();
            bool hasThumbnail = false;
            bitmap.reset(takeBitmap(decoder, &hasThumbnail, bounds, false));
            if (!bitmap)
                return refuseFor(decoder, name, r);
            if (hasThumbnail) {
                bool ofItsOwn = false;
                const HeldBitmap thumbnail(takeBitmap(decoder, &ofItsOwn, bounds, true));
                if (!thumbnail)
                    return refuseFor(decoder, name, r);
                FreeImage_SetThumbnail(bitmap.get(), thumbnail.get());
            }
        }
        if (!decoder.quiet()) {
            decoder.refuse("bytes after the answer");
            return refuseFor(decoder, name, r);
        }
        decoder.finish();
        r = told;
        return bitmap.release();
    }
}

} // namespace

MP_LoadCancel::MP_LoadCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MP_LoadCancel::~MP_LoadCancel() {
    if (fd_ >= 0)
        ::close(fd_);
}

void MP_LoadCancel::cancel() {
    if (cancelled_.exchange(true))
        return;
    if (fd_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
}

MP_LoadCancelScope::MP_LoadCancelScope(MP_LoadCancel* cancel) : previous_(t_cancel) { t_cancel = cancel; }

MP_LoadCancelScope::~MP_LoadCancelScope() { t_cancel = previous_; }

void MP_LoadPrepareDecoders() {
    DecoderServer::of(std::string()).prepare();
}

void MP_LoadSetDecoderLimits(const MP_DecoderLimits* limits) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_limits = limits ? *limits : MP_DecoderLimits();
}

MP_DecoderLimits MP_LoadDecoderLimits() {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_limits;
}

void MP_LoadSetDecoderTrial(MP_DecoderTrial trial, bool checked, int64_t part) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_trial = trial;
    g_trialChecked = checked;
    g_trialPart = part;
    Snapshot::alterSecondReading(trial == MP_TrialAlterReading ? part : -1);
}

void MP_LoadSetDecoderServer(bool use) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_useServer = use;
}

void MP_LoadSetDecoderProgram(const char* path, bool served) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_decoderProgram = path ? path : "";
    g_decoderServed = path && served;
}

void MP_LoadSetPixelsOverChannel(bool overChannel) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_pixelsOverChannel = overChannel;
}

void MP_LoadSetHandOverHook(void (*hook)(bool copying, void* context), void* context) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_handOverHook = hook;
    g_handOverContext = context;
}

void MP_LoadSetDecoderStartedHook(void (*hook)(int pid, void* context), void* context) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_startedHook = hook;
    g_startedContext = context;
}

FIBITMAP* mp_load::loadInDecoder(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags, MP_LoadReport& r) {
    r = MP_LoadReport();
    Request request;
    request.fif = fif;
    request.flags = flags;
    request.name = name;
    const std::unique_ptr<Decoder> decoder = startDecoder(fd, request);
    return answer(*decoder, fif, name, flags, r);
}

FIBITMAP* mp_load::answerFrom(int channel, FREE_IMAGE_FORMAT fif, const char* name, int flags,
                              MP_LoadReport& r) {
    r = MP_LoadReport();
    Decoder decoder;
    decoder.adopt(channel, MP_LoadDecoderLimits());
    return answer(decoder, fif, name ? name : "", flags, r);
}

uint64_t mp_load::lastDecoderPeakBytes() {
    return t_lastDecoderPeak;
}

bool mp_load::rawProbeInDecoder(int fd, const char* name) {
    Request request;
    request.what = 1;
    request.name = name ? name : "";
    const std::unique_ptr<Decoder> decoder = startDecoder(fd, request);
    for (int lines = 0; !decoder->failed();) {
        uint8_t kind = 0;
        std::string payload;
        if (!decoder->receive(&kind, &payload))
            break;
        wire::In in(payload);
        if (relayedConsoleLine(kind, in, &lines))
            continue;
        const bool taken = kind == wire::kProbed && in.u8() == 1 && in.ok() && in.atEnd() && decoder->quiet();
        decoder->finish();
        return taken;
    }
    return false;
}
