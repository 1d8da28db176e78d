// The trials of the tests' decoder: the decoder program's own code (engine/image/decoder/) with these linked
// in, which the tests put in the decoder's place (MP_LoadSetDecoderProgram). Each does what MP_DecoderTrial
// names, as code a picture makes run in the decoder would, confined as every decoder is.
#include "engine/image/decoder/shares.h"
#include "engine/image/decoder/trials.h"
#include "engine/image/mp_decoder_wire.h"
#include "engine/image/mp_snapshot.h"
#include "engine/mp_console.h"
#include "tests/engine/trial_decoder/reach_out.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace decoder_trials {

namespace {

constexpr int kChannel = 4;

Asked g_asked;

[[noreturn]] void waitForEver() {
    for (;;)
        ::pause();
}

// Starts threads that wait, as many as asked that the system lets start (small stacks: the decoder's address
// space is not what bounds them); tells how many started.
void startThreads(int asked) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 << 10);
    int started = 0;
    for (int i = 0; i < asked; ++i) {
        pthread_t thread;
        if (::pthread_create(&thread, &attributes, [](void*) -> void* { waitForEver(); }, nullptr) == 0)
            ++started;
    }
    pthread_attr_destroy(&attributes);
    MP_Console("Threads: %d of %d\n", started, asked);
}

// Writes `megabytes` MB to standard error, as long as it is taken.
void floodError(int megabytes) {
    const std::vector<char> block(size_t(1) << 20, 'e');
    for (int i = 0; i < megabytes; ++i)
        for (size_t done = 0; done < block.size();) {
            const ssize_t written = ::write(STDERR_FILENO, block.data() + done, block.size() - done);
            if (written <= 0)
                return;
            done += static_cast<size_t>(written);
        }
}

void run() {
    switch (g_asked.kind) {
    case MP_TrialCrash:
        std::raise(SIGSEGV);
        break;
    case MP_TrialRunForever: {
        volatile uint64_t n = 0;
        for (;;)
            n = n + 1;
    }
    case MP_TrialAllocateForever: {
        // As a reader whose memory is given back when the failure unwinds it.
        std::vector<std::unique_ptr<char[]>> held;
        for (;;) {
            constexpr size_t kBlock = size_t(16) << 20;
            held.emplace_back(new char[kBlock]);
            std::memset(held.back().get(), 1, kBlock);
        }
    }
    case MP_TrialSleepForever:
    case MP_TrialClaimLargest:
        waitForEver();
    case MP_TrialReachOut:
        decoder_trial::reachOut(g_asked.program, static_cast<pid_t>(g_asked.part), g_asked.picture.c_str());
        waitForEver();
    case MP_TrialManyThreads:
        // The tasks of its user's its bound counted, then the threads.
        MP_Console("Counted: %lu\n", decoder_shares::counted());
        startThreads(3000);
        break;
    case MP_TrialFloodError:
        floodError(256);
        break;
    default:
        break;
    }
}

} // namespace

bool take(const Asked& asked) {
    g_asked = asked;
    if (asked.kind == MP_TrialAlterReading)
        mp_load::Snapshot::alterSecondReading(asked.part);
    return true;
}

void at(bool checked) {
    if (checked == g_asked.checked)
        run();
}

void claim(uint32_t* width, uint32_t* height, uint32_t* bytesPerPixel) {
    if (g_asked.kind != MP_TrialClaimLargest)
        return;
    // The largest a load takes: square, of one byte a pixel.
    uint64_t side = static_cast<uint64_t>(std::sqrt(static_cast<double>(g_asked.largest)));
    while (side * side > g_asked.largest)
        --side;
    *width = *height = static_cast<uint32_t>(side);
    *bytesPerPixel = 1;
}

void describing(const std::string& description) {
    if (g_asked.kind != MP_TrialCutAnswer)
        return;
    // Half of the description, then the end.
    char head[5] = {static_cast<char>(mp_load::wire::kBitmap)};
    const uint32_t n = static_cast<uint32_t>(description.size());
    std::memcpy(head + 1, &n, 4);
    mp_load::wire::sendAll(kChannel, head, sizeof head);
    mp_load::wire::sendAll(kChannel, description.data(), description.size() / 2);
    ::_exit(0);
}

void answeredWithout() {
    if (g_asked.kind == MP_TrialCutAnswer)
        ::_exit(0);
}

} // namespace decoder_trials
