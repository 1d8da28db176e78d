#include "mp_progress.h"

#include "mp_run_state.h"

#include <atomic>

namespace {
std::atomic<MP_ProgressHook> g_hook{nullptr};
}

MP_ProgressHook MP_SetProgressHook(MP_ProgressHook hook) { return g_hook.exchange(hook); }

void MP_ReportProgress(int step, float value) {
    if (MP_ProgressHook hook = g_hook.load()) {
        // The hook may pump the interface's events, and work started there runs inside this thread's run: as
        // an inner run (mp_run_state.h), which leaves the reporting kernel's state as it was.
        const MP_ReportScope report;
        hook(step, value);
    }
}
