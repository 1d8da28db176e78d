#include "engine/image/mp_decoder.h"

#include "engine/image/mp_decoder_wire.h"
#include "engine/image/mp_format_checks.h"
#include "engine/image/mp_snapshot.h"
#include "engine/mp_console.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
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
void (*g_startedHook)(int, void*) = nullptr;
void* g_startedContext = nullptr;

thread_local MP_LoadCancel* t_cancel = nullptr;

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a process reserves far more address space than it uses: its memory is bounded
// by what it holds (resident), looked at while the program waits for it.
constexpr bool kBoundByResidence = true;
#else
constexpr bool kBoundByResidence = false;
#endif

// The decoder program beside the running executable; empty when the executable's folder is not known.
const std::string& decoderProgram() {
    static const std::string path = [] {
        std::string self(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
        if (n <= 0 || n >= static_cast<ssize_t>(self.size()))
            return std::string();
        self.resize(static_cast<size_t>(n));
        const size_t slash = self.rfind('/');
        if (slash == std::string::npos)
            return std::string();
        return self.substr(0, slash + 1) + kDecoderProgram;
    }();
    return path;
}

// The environment of a decoder: the program's own, and its allocator asked for large pages (the decoded
// picture is one large block, written once).
std::vector<std::string> decoderEnvironment() {
    std::vector<std::string> env;
    bool tunables = false;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0) {
            entry += entry.size() > 15 ? ":glibc.malloc.hugetlb=1" : "glibc.malloc.hugetlb=1";
            tunables = true;
        }
        env.push_back(std::move(entry));
    }
    if (!tunables)
        env.emplace_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    return env;
}

// A number from a line of /proc/<pid>/ (statm: pages; stat: clock ticks); -1 when unreadable.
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

// One decoder process, from its start to its end; ended and waited for when dropped.
class Decoder {
  public:
    Decoder() = default;
    ~Decoder() { finish(); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Starts the decoder with a descriptor of the picture; false (the end says why) when it did not start.
    bool start(int pictureFd, const MP_DecoderLimits& limits, MP_LoadCancel* cancel);
    // The next message, at most `limit` bytes; false when the decoder ended, a limit or the cancel came
    // first, or the message is longer.
    bool receive(uint8_t* kind, std::string* payload, uint32_t limit = wire::kMaxMessage);
    // Exactly n bytes as they come.
    bool receiveRaw(void* dst, size_t n);
    bool send(uint8_t kind, const std::string& payload = std::string());
    // The turn's limits: processor seconds and memory beyond what the decoder held when it started.
    void setTurn(double seconds, uint64_t bytes);
    // Copies n bytes from the decoder's memory at `address`; false where the system does not let it.
    bool copyOut(uint64_t address, void* dst, size_t n);
    // Ends it now, as a failure of this end (unless one was named before).
    void fail(MP_DecoderEnd end);
    // Waits for its end after a whole answer (it ends by itself then).
    void finish();

    MP_DecoderEnd end() const { return end_; }
    const MP_DecoderLimits& limits() const { return limits_; }
    bool failed() const { return failed_; }
    const std::string& how() const { return how_; }

  private:
    // Waits until the channel is ready for `events`; false when something else ended the wait.
    bool wait(short events);
    bool ensureRunning();
    void reap(bool kill);

    pid_t pid_ = -1;
    int sock_ = -1;
    int pidfd_ = -1;
    bool exited_ = false;
    bool failed_ = false;
    MP_DecoderEnd end_ = MP_DecoderAnswered;
    std::string how_;
    MP_DecoderLimits limits_;
    MP_LoadCancel* cancel_ = nullptr;
    int64_t baseMemory_ = 0;
    int64_t memoryBound_ = -1; // watched by the program (the sanitizer's build); -1: none
    Clock::time_point deadline_ = Clock::time_point::max();
};

bool Decoder::start(int pictureFd, const MP_DecoderLimits& limits, MP_LoadCancel* cancel) {
    limits_ = limits;
    cancel_ = cancel;
    const std::string& program = decoderProgram();
    if (program.empty()) {
        fail(MP_DecoderUnavailable);
        how_ = "no program folder";
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        fail(MP_DecoderUnavailable);
        how_ = std::strerror(errno);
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
    if (picture >= 0 && (::fstat(picture, &mine) != 0 || ::fstat(pictureFd, &theirs) != 0 ||
                         mine.st_dev != theirs.st_dev || mine.st_ino != theirs.st_ino)) {
        ::close(picture);
        picture = -1;
    }
    if (picture < 0)
        picture = ::fcntl(pictureFd, F_DUPFD_CLOEXEC, 0);
    // Both above the numbers they take in the decoder, so that neither move overwrites the other.
    const int childPicture = picture >= 0 ? ::fcntl(picture, F_DUPFD_CLOEXEC, 10) : -1;
    const int childChannel = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    if (picture >= 0)
        ::close(picture);
    ::close(pair[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, childPicture, 3);
    posix_spawn_file_actions_adddup2(&actions, childChannel, 4);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string parent = std::to_string(::getpid());
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--decode"),
                    const_cast<char*>(parent.c_str()), nullptr};
    const std::vector<std::string> env = decoderEnvironment();
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int spawned = EBADF;
    if (childPicture >= 0 && childChannel >= 0) {
        // Output not yet written would otherwise come after the decoder's lines.
        std::fflush(stdout);
        spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : {childPicture, childChannel})
        if (fd >= 0)
            ::close(fd);
    if (spawned != 0) {
        pid_ = -1;
        fail(MP_DecoderUnavailable);
        how_ = std::strerror(spawned);
        return false;
    }
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    {
        const std::lock_guard<std::mutex> lock(g_settingsMutex);
        if (g_startedHook)
            g_startedHook(static_cast<int>(pid_), g_startedContext);
    }
    // Until it says it is ready it has read nothing of the picture: what it holds then is its own.
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                   limits_.checkSeconds * limits_.wallFactor + limits_.wallMarginSeconds));
    uint8_t kind = 0;
    std::string payload;
    if (!receive(&kind, &payload, 0) || kind != wire::kReady) {
        fail(MP_DecoderUnavailable);
        how_ = "did not start";
        return false;
    }
    baseMemory_ = std::max<int64_t>(0, memoryOf(pid_));
    setTurn(limits_.checkSeconds, limits_.checkBytes);
    return true;
}

void Decoder::setTurn(double seconds, uint64_t bytes) {
    const double used = std::max(0.0, processorSecondsOf(pid_));
    rlimit cpu {};
    if (::prlimit(pid_, RLIMIT_CPU, nullptr, &cpu) == 0) {
        cpu.rlim_cur = std::min<rlim_t>(cpu.rlim_max, static_cast<rlim_t>(std::ceil(used + seconds)));
        ::prlimit(pid_, RLIMIT_CPU, &cpu, nullptr);
    }
    const uint64_t room = std::min<uint64_t>(bytes, uint64_t(1) << 46);
    if (kBoundByResidence) {
        memoryBound_ = baseMemory_ + static_cast<int64_t>(room);
    } else {
        rlimit space {};
        if (::prlimit(pid_, RLIMIT_AS, nullptr, &space) == 0) {
            space.rlim_cur = std::min<rlim_t>(space.rlim_max, static_cast<rlim_t>(baseMemory_) + room);
            ::prlimit(pid_, RLIMIT_AS, &space, nullptr);
        }
    }
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                   seconds * limits_.wallFactor + limits_.wallMarginSeconds));
}

void Decoder::fail(MP_DecoderEnd end) {
    if (!failed_) {
        failed_ = true;
        end_ = end;
    }
    reap(true);
}

void Decoder::reap(bool kill) {
    if (pid_ > 0 && !exited_) {
        if (kill)
            ::kill(pid_, SIGKILL);
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        exited_ = true;
        if (got == pid_ && failed_ && end_ == MP_DecoderStopped && how_.empty()) {
            if (WIFSIGNALED(status)) {
                if (WTERMSIG(status) == SIGXCPU)
                    end_ = MP_DecoderTimedOut;
                how_ = "signal " + std::to_string(WTERMSIG(status));
            } else if (WIFEXITED(status)) {
                // The decoder's own end when memory it asked for could not be had outside the road.
                if (WEXITSTATUS(status) == 3)
                    end_ = MP_DecoderOutOfMemory;
                how_ = "exit " + std::to_string(WEXITSTATUS(status));
            }
        }
    }
    for (int* fd : {&sock_, &pidfd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void Decoder::finish() {
    // After a whole answer the decoder ends by itself; whatever still runs is ended.
    if (pid_ > 0 && !exited_ && !failed_) {
        if (sock_ >= 0)
            ::shutdown(sock_, SHUT_RDWR);
        reap(true);
    }
    reap(true);
}

bool Decoder::ensureRunning() {
    if (failed_)
        return false;
    if (cancel_ && cancel_->cancelled()) {
        fail(MP_DecoderCancelled);
        return false;
    }
    if (Clock::now() >= deadline_) {
        fail(MP_DecoderTimedOut);
        how_ = "time";
        return false;
    }
    if (memoryBound_ >= 0) {
        const int64_t held = memoryOf(pid_);
        if (held > memoryBound_) {
            fail(MP_DecoderOutOfMemory);
            return false;
        }
    }
    return true;
}

bool Decoder::wait(short events) {
    for (;;) {
        if (!ensureRunning())
            return false;
        // Without an event for the cancel or the decoder's end, and for the memory watch, it looks now and
        // then.
        int timeout = static_cast<int>(std::min<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count() + 1,
            INT32_MAX));
        if (memoryBound_ >= 0)
            timeout = std::min(timeout, 10);
        if (pidfd_ < 0 || (cancel_ && cancel_->fd() < 0))
            timeout = std::min(timeout, 50);
        pollfd p[3] = {{sock_, events, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t n = 1;
        if (cancel_ && cancel_->fd() >= 0)
            p[n++].fd = cancel_->fd();
        if (pidfd_ >= 0)
            p[n++].fd = pidfd_;
        const int ready = ::poll(p, n, std::max(0, timeout));
        if (ready < 0 && errno != EINTR) {
            fail(MP_DecoderStopped);
            how_ = "poll";
            return false;
        }
        if (ready <= 0)
            continue;
        if (p[0].revents)
            return true;
        for (nfds_t i = 1; i < n; ++i) {
            if (!p[i].revents)
                continue;
            if (p[i].fd == pidfd_) {
                // It ended; what it wrote before is still there to read.
                const short more = p[0].events;
                pollfd last{sock_, more, 0};
                if (::poll(&last, 1, 0) > 0 && (last.revents & more))
                    return true;
                fail(MP_DecoderStopped);
                return false;
            }
        }
        // The cancel's event: looked at in the next round.
    }
}

bool Decoder::receiveRaw(void* dst, size_t n) {
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
        const ssize_t got = ::recv(sock_, p, n, MSG_DONTWAIT);
        if (got > 0) {
            p += got;
            n -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            fail(MP_DecoderStopped);
            if (how_.empty() && got == 0)
                how_.clear();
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
    if (n > limit) {
        fail(MP_DecoderStopped);
        how_ = "message too long";
        return false;
    }
    *kind = static_cast<uint8_t>(head[0]);
    payload->resize(n);
    return receiveRaw(payload->data(), n);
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
    size_t done = 0;
    while (done < n) {
        iovec local{static_cast<char*>(dst) + done, n - done};
        iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address + done)), n - done};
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

// Takes one bitmap the decoder describes, with its pixels; null (the decoder failed) when the description or
// the pixels do not come whole.
FIBITMAP* takeBitmap(Decoder& decoder, bool* hasThumbnail) {
    uint8_t kind = 0;
    std::string payload;
    if (!decoder.receive(&kind, &payload))
        return nullptr;
    wire::In in(payload);
    HeldBitmap bitmap(kind == wire::kBitmap ? wire::rebuildBitmap(in, hasThumbnail) : nullptr);
    if (!bitmap) {
        decoder.fail(MP_DecoderStopped);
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
    // Read straight out of the decoder's memory where the system lets this process; else over the channel.
    BYTE* bits = FreeImage_GetBits(bitmap.get());
    if (decoder.copyOut(address, bits, static_cast<size_t>(bytes))) {
        if (!decoder.send(wire::kTaken))
            return nullptr;
    } else if (!decoder.send(wire::kSend) || !decoder.receiveRaw(bits, static_cast<size_t>(bytes))) {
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
        out.u64(mp_load::pixelLimit());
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

FIBITMAP* answer(Decoder& decoder, FREE_IMAGE_FORMAT fif, const char* name, int flags, MP_LoadReport& r) {
    if (decoder.failed())
        return refuseFor(decoder, name, r);
    const MP_DecoderLimits& limits = decoder.limits();
    // Console lines come as the road writes them; a decoder that writes without end is heard no more.
    int lines = 0;
    for (;;) {
        uint8_t kind = 0;
        std::string payload;
        if (!decoder.receive(&kind, &payload))
            return refuseFor(decoder, name, r);
        wire::In in(payload);
        if (kind == wire::kConsole) {
            const std::string line = in.str();
            if (in.ok() && ++lines <= 1000)
                MP_Console("%s", line.c_str());
            continue;
        }
        if (kind == wire::kChecked) {
            const uint64_t w = in.u32(), h = in.u32();
            const unsigned bytesPerPixel = in.u32();
            r.width = static_cast<unsigned>(w);
            r.height = static_cast<unsigned>(h);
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
        if (kind != wire::kAnswer) {
            decoder.fail(MP_DecoderStopped);
            return refuseFor(decoder, name, r);
        }
        MP_LoadReport told;
        const bool fits = wire::takeReport(in, &told);
        const bool withBitmap = in.u8() != 0;
        if (!fits || !in.ok() || !in.atEnd()) {
            decoder.fail(MP_DecoderStopped);
            return refuseFor(decoder, name, r);
        }
        HeldBitmap bitmap;
        if (withBitmap) {
            bool hasThumbnail = false;
            bitmap.reset(takeBitmap(decoder, &hasThumbnail));
            if (!bitmap)
                return refuseFor(decoder, name, r);
            if (hasThumbnail) {
                bool more = false;
                HeldBitmap thumbnail(takeBitmap(decoder, &more));
                if (!thumbnail || more) {
                    decoder.fail(MP_DecoderStopped);
                    return refuseFor(decoder, name, r);
                }
                FreeImage_SetThumbnail(bitmap.get(), thumbnail.get());
            }
        }
        decoder.finish();
        r = told;
        if (bitmap && r.outcome != MP_LoadOk)
            r.outcome = MP_LoadOk;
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
        if (kind == wire::kConsole) {
            const std::string line = in.str();
            if (in.ok() && ++lines <= 1000)
                MP_Console("%s", line.c_str());
            continue;
        }
        const bool taken = kind == wire::kProbed && in.u8() == 1 && in.ok() && in.atEnd();
        decoder->finish();
        return taken;
    }
    return false;
}
