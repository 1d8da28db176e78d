// The engine's door to the program-wide progress interface. The engine does not link the widget kit: the
// widget kit installs a hook here, and with no hook installed progress reports do nothing (as with no
// current progress window).
#pragma once

using MP_ProgressHook = void (*)(int step, float value);

// Installs the hook (null removes it) and returns the one installed before.
MP_ProgressHook MP_SetProgressHook(MP_ProgressHook hook);

// Reports the progress of a step, as the kernel dispatchers and the runner do.
void MP_ReportProgress(int step, float value);
