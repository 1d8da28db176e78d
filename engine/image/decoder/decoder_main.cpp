// orvane-kestova-decoder: reads one picture for the program, in a process of its own.
//
// The program starts it (engine/image/mp_decoder.cpp) once as
//   orvane-kestova-decoder --serve <the program's process id>
// with a socket as descriptor 3, over which it asks for a decoder for each picture (serve() below); where that
// is not to be had, as
//   orvane-kestova-decoder --decode <the program's process id>
// with the picture open as descriptor 3, its channel to the program as descriptor 4 and a pipe the program
// reads as its standard error. A decoder bounds its threads (shares.h), ends with its parent, closes every
// other descriptor, confines itself (sandbox.h), says it is ready, takes the request, runs the loader's road
// for the picture (mp_load::loadHere) and hands the result back: its console lines as they come, the size the
// header names at the checked turn (where it waits for the program's word), the report, and the bitmap with
// its thumbnail. Then it ends. The program sets its other limits from outside.
#include "engine/image/decoder/sandbox.h"
#include "engine/image/decoder/shares.h"
#include "engine/image/decoder/trials.h"
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_decoder_wire.h"
#include "engine/image/mp_snapshot.h"
#include "engine/mp_console.h"

#include <FreeImage.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
// Memory is bounded by the program, which ends the decoder when it holds too much; a short quarantine keeps
// what it holds close to what it uses. It ends without looking for leaks (it ends at once, by _exit). Its
// reports name no allocation's stack (its filter leaves it no way to name their functions anyway): keeping
// those stacks made each decoder write pages of its own it does not need; the same road in the tests' own
// processes and under the fuzzers keeps them.
const char* __asan_default_options() {
    return "allocator_may_return_null=1:detect_leaks=0:quarantine_size_mb=16:intercept_tls_get_addr=0:"
           "malloc_context_size=0";
}
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}
#endif

namespace {

using namespace mp_load;

constexpr int kPicture = 3;
constexpr int kChannel = 4;

// Exit codes the program reads: the channel was lost, memory outside the road could not be had, the request
// asked for what this decoder does not do.
constexpr int kChannelLost = 4;
constexpr int kOutOfMemory = 3;
constexpr int kNotTaken = 5;

[[noreturn]] void lost() {
    ::_exit(kChannelLost);
}

void send(uint8_t kind, const wire::Out& out) {
    if (!wire::sendMessage(kChannel, kind, out.payload()))
        lost();
}

void sendLine(const char* line) {
    wire::Out out;
    out.str(line);
    send(wire::kConsole, out);
}

// The program's process, as it named itself.
pid_t g_program = 0;

class ChannelTurns : public Turns {
  public:
    void checked(const MP_LoadReport& r, unsigned bytesPerPixel) override {
        uint32_t width = r.width, height = r.height, bytes = bytesPerPixel;
        decoder_trials::claim(&width, &height, &bytes);
        wire::Out out;
        out.u32(width);
        out.u32(height);
        out.u32(bytes);
        send(wire::kChecked, out);
        uint8_t kind = 0;
        std::string payload;
        if (!wire::receiveMessage(kChannel, &kind, &payload, 0) || kind != wire::kGo)
            lost();
        decoder_trials::at(true);
    }
};

// Sends a bitmap's description and, on the program's word, its pixels.
void sendBitmap(FIBITMAP* bitmap, bool withThumbnail) {
    wire::Out out;
    wire::describeBitmap(out, bitmap, withThumbnail);
    decoder_trials::describing(out.payload());
    send(wire::kBitmap, out);
    const uint64_t bytes = wire::pixelBytes(bitmap);
    if (bytes == 0)
        return;
    wire::Out where;
    where.u64(reinterpret_cast<uintptr_t>(FreeImage_GetBits(bitmap)));
    where.u64(bytes);
    send(wire::kPixels, where);
    uint8_t kind = 0;
    std::string payload;
    if (!wire::receiveMessage(kChannel, &kind, &payload, 0))
        lost();
    if (kind == wire::kSend && !wire::sendAll(kChannel, FreeImage_GetBits(bitmap), static_cast<size_t>(bytes)))
        lost();
}

int decode() {
    wire::Out ready;
    ready.u32(wire::kWireForm);
    send(wire::kReady, ready);
    uint8_t kind = 0;
    std::string payload;
    if (!wire::receiveMessage(kChannel, &kind, &payload, 1u << 20) || kind != wire::kRequest)
        lost();
    wire::In in(payload);
    const uint8_t what = in.u8();
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(in.i32());
    const int flags = in.i32();
    const uint64_t pixelLimit = in.u64();
    decoder_trials::Asked asked;
    asked.kind = static_cast<MP_DecoderTrial>(in.u8());
    asked.checked = in.u8() != 0;
    asked.part = in.i64();
    const std::string name = in.str();
    if (!in.ok())
        lost();
    asked.program = g_program;
    asked.picture = name;
    asked.largest = pixelLimit;
    // A request for what this decoder does not do is not taken: nothing of the picture was read.
    if (!decoder_trials::take(asked))
        ::_exit(kNotTaken);
    MP_LoadLimitPixels(pixelLimit);
    leaveRoomToProgram();

    if (what == 1) {
        wire::Out out;
        out.u8(rawProbeHere(kPicture) ? 1 : 0);
        send(wire::kProbed, out);
        return 0;
    }

    MP_LoadReport report;
    FIBITMAP* bitmap = nullptr;
    try {
        decoder_trials::at(false);
        ChannelTurns turns;
        bitmap = loadHere(fif, kPicture, name.c_str(), flags, report, &turns);
    } catch (const std::bad_alloc&) {
        report = MP_LoadReport();
        report.outcome = MP_LoadTooLarge;
        report.reason = "memory";
        MP_Console("Picture too large: %s (%u x %u)\n", name.c_str(), 0u, 0u);
    }
    wire::Out answer;
    wire::putReport(answer, report);
    answer.u8(bitmap ? 1 : 0);
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    answer.u64(uint64_t(usage.ru_maxrss) * 1024);
    send(wire::kAnswer, answer);
    if (bitmap) {
        FIBITMAP* thumbnail = FreeImage_GetThumbnail(bitmap);
        sendBitmap(bitmap, true);
        if (thumbnail)
            sendBitmap(thumbnail, false);
    } else {
        decoder_trials::answeredWithout();
    }
    return 0;
}

// This process ends with its parent, also when the parent ended before this line.
void endWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(kChannelLost);
}

// Makes this process, its picture and channel in place, a decoder: it holds no other descriptor, its console
// lines go over the channel, and it is confined.
void confineDecoder() {
    ::close_range(static_cast<unsigned>(kChannel) + 1, ~0u, 0);
    MP_ConsoleSetSink(sendLine);
    decoder_sandbox::confine();
}

// Runs the decoder on the picture and channel in place; ends the process.
[[noreturn]] void runConfined() {
    int status = 0;
    try {
        status = decode();
    } catch (const std::bad_alloc&) {
        // Told without asking for memory.
        static const char outOfMemory[5] = {static_cast<char>(wire::kOutOfMemory), 0, 0, 0, 0};
        wire::sendAll(kChannel, outOfMemory, sizeof outOfMemory);
        status = kOutOfMemory;
    }
    // Nothing is torn down: the process ends.
    ::_exit(status);
}

// Runs the decoder in this process, its picture, channel and standard error in place; ends the process.
[[noreturn]] void runDecoder(pid_t parent) {
    decoder_shares::prepare(mp_load::decoderThreads());
    decoder_shares::bound(mp_load::decoderThreads());
    endWithParent(parent);
    confineDecoder();
    runConfined();
}

// A decoder made ahead holds its end of a socket to the server here until its picture and channel come.
constexpr int kWaiting = 5;

// A decoder the server made ahead (a copy of the server, `waiting` its end of their socket): it bounds its
// threads, ends with the server and holds nothing else at once, waits for its picture, its channel and its
// standard error, puts them in place, is confined and runs. Without them (the server ended) it ends. Until its
// picture comes it is the server's copy and runs the server's code alone: the filter goes on once the
// descriptors are taken, so that it never needs to allow receiving descriptors (the filter is made in the
// server before the copy, putting it on costs microseconds).
[[noreturn]] void runAhead(pid_t server, int waiting) {
    if (waiting != kWaiting && ::dup2(waiting, kWaiting) != kWaiting)
        ::_exit(kChannelLost);
    ::close_range(kPicture, kChannel, 0);
    ::close_range(static_cast<unsigned>(kWaiting) + 1, ~0u, 0);
    // Before anything is waited for: what it takes is no part of a load.
    decoder_shares::prepare(mp_load::decoderThreads(), kWaiting);
    endWithParent(server);
    int fds[3] = {-1, -1, -1};
    char byte = 0;
    if (wire::receiveWithDescriptors(kWaiting, &byte, 1, fds, 3) != 1 || fds[0] < 0)
        ::_exit(kChannelLost);
    ::close(kWaiting);
    // Each to its place (picture, channel, standard error), by way of numbers none of the places has.
    const int places[3] = {kPicture, kChannel, 2};
    for (int& fd : fds) {
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        ::close(fd);
        fd = high;
    }
    for (int i = 0; i < 3; ++i) {
        if (fds[i] < 0 || ::dup3(fds[i], places[i], 0) != places[i])
            ::_exit(kChannelLost);
        ::close(fds[i]);
    }
    decoder_shares::bound(mp_load::decoderThreads());
    confineDecoder();
    runConfined();
}

// A decoder made ahead, as the server holds it.
struct Ahead {
    pid_t pid = -1;
    int pidfd = -1;  // its end is watched through it (-1 where the system gives none)
    int socket = -1; // the server's end of their socket

    bool made() const { return pid > 0; }
    // Whether it has ended (a process it started may hold its end of their socket a moment longer).
    bool gone() const {
        pollfd ended{pidfd, POLLIN, 0};
        return pidfd >= 0 ? ::poll(&ended, 1, 0) != 0 : ::kill(pid, 0) != 0;
    }
    void drop() {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        for (int fd : {pidfd, socket})
            if (fd >= 0)
                ::close(fd);
        *this = Ahead();
    }
};

// Makes a decoder ahead: a copy of this server waiting for its picture (confined once it has it). Not made
// (none) where the system gives no process.
Ahead makeAhead(pid_t self) {
    Ahead ahead;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return ahead;
    const pid_t copy = ::fork();
    if (copy == 0) {
        ::close(pair[0]);
        runAhead(self, pair[1]);
    }
    ::close(pair[1]);
    if (copy < 0) {
        ::close(pair[0]);
        return ahead;
    }
    // (A copy that is gone meanwhile is found gone as it is handed its picture.)
    if (decoder_shares::administrator())
        decoder_shares::writeIdsFor(copy, pair[0]);
    ahead.pid = copy;
    ahead.socket = pair[0];
    ahead.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, copy, 0));
    return ahead;
}

// Hands the picture, channel and standard error to the decoder made ahead; false when it is gone.
bool handOver(const Ahead& ahead, const int fds[3]) {
    const char byte = 'd';
    return wire::sendWithDescriptors(ahead.socket, &byte, 1, fds, 3);
}

// Keeps a decoder ready to start for the program: on each request over its socket (descriptor 3), a picture,
// a channel and a standard error, it hands them to a copy of itself that runs the decoder with them, and
// answers the copy's process id and a descriptor of it. It reads no picture itself, so every copy starts from the same clean state.
// The copy is made ahead (forked while nothing waits for it): one as the server starts, the next once the
// decoder handed out last has ended, so that the program's next load meets one that waits, and making it takes
// nothing from a load under way; a request that finds none makes one then.
[[noreturn]] void serve(pid_t program) {
    constexpr int kServer = 3;
    endWithParent(program);
    ::close_range(kServer + 1, ~0u, 0);
    // Its copies end unwaited for: nobody here waits for them.
    std::signal(SIGCHLD, SIG_IGN);
    // What every copy would otherwise make anew (each page it writes costs it a copy of its own): the
    // snapshot's key, the filter.
    Snapshot::drawKey();
    decoder_sandbox::prepare();
    const pid_t self = ::getpid();
    Ahead ahead = makeAhead(self);
    int handed = -1; // the descriptor of the decoder handed out last, until it ends
    for (;;) {
        pollfd ready[2] = {{kServer, POLLIN, 0}, {handed, POLLIN, 0}};
        if (::poll(ready, handed >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(0);
        }
        if (ready[0].revents == 0) {
            // The decoder handed out last has ended: the next one is made now.
            ::close(handed);
            handed = -1;
            if (!ahead.made())
                ahead = makeAhead(self);
            continue;
        }
        char byte = 0;
        int fds[3] = {-1, -1, -1};
        if (wire::receiveWithDescriptors(kServer, &byte, 1, fds, 3) <= 0)
            ::_exit(0);
        int32_t answer = -EINVAL;
        int pidfd = -1;
        if (fds[0] >= 0) {
            // The one made ahead, else (it is gone, or none was made) one made now.
            for (int tries = 0; tries < 2; ++tries) {
                if (!ahead.made())
                    ahead = makeAhead(self);
                if (!ahead.made()) {
                    answer = -EAGAIN;
                    break;
                }
                if (handOver(ahead, fds) && !ahead.gone()) {
                    answer = ahead.pid;
                    pidfd = ahead.pidfd;
                    ::close(ahead.socket);
                    ahead = Ahead();
                    break;
                }
                ahead.drop();
            }
        }
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        const bool sent = wire::sendWithDescriptors(kServer, &answer, sizeof answer, &pidfd, pidfd >= 0 ? 1 : 0);
        if (pidfd >= 0) {
            // Watched until it ends (the next decoder is made then).
            if (handed >= 0)
                ::close(handed);
            handed = pidfd;
        }
        if (!sent)
            ::_exit(0);
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool decoding = argc == 3 && std::strcmp(argv[1], "--decode") == 0;
    const bool serving = argc == 3 && std::strcmp(argv[1], "--serve") == 0;
    if (!decoding && !serving) {
        std::fprintf(stderr, "%s reads pictures for Orvane Kestova; the program starts it.\n", argv[0]);
        return 2;
    }
    const auto program = static_cast<pid_t>(std::strtol(argv[2], nullptr, 10));
    g_program = program;
    // No file grows by anything a decoder writes (its standard error is a pipe the program reads, its other
    // descriptors a picture read only, a channel and /dev/null), nor can it be let to.
    const rlimit noFile{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &noFile);
    // One heap for every thread (a reader's worker threads): the program bounds the address space.
    ::mallopt(M_ARENA_MAX, 1);
    if (serving)
        serve(program);
    runDecoder(program);
}
