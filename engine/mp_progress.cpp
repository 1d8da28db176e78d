#include "mp_progress.h"

#include <atomic>

namespace {
std::atomic<MP_ProgressHook> g_hook{nullptr};
}

MP_ProgressHook MP_SetProgressHook(MP_ProgressHook hook) { return g_hook.exchange(hook); }

void MP_ReportProgress(int step, float value) {
    if (MP_ProgressHook hook = g_hook.load())
        hook(step, value);
}
