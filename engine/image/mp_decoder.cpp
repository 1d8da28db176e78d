#include "engine/image/mp_decoder.h"

#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::mutex g_settingsMutex;
MP_DecoderLimits g_limits;
MP_DecoderTrial g_trial = MP_TrialNone;
bool g_trialChecked = true;
int64_t g_trialPart = -1;
void (*g_startedHook)(int, void*) = nullptr;
void* g_startedContext = nullptr;

thread_local MP_LoadCancel* t_cancel = nullptr;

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
}

void MP_LoadSetDecoderStartedHook(void (*hook)(int pid, void* context), void* context) {
    const std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_startedHook = hook;
    g_startedContext = context;
}

FIBITMAP* mp_load::loadInDecoder(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags, MP_LoadReport& r) {
    return loadHere(fif, fd, name, flags, r);
}

bool mp_load::rawProbeInDecoder(int fd, const char*) {
    return rawProbeHere(fd);
}
