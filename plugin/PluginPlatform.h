// The module's small platform layer: what it shows the user without a dialog toolkit of its own. On Linux the
// texts go to standard error. Tests replace the presenters to see what was shown.
#pragma once

class IConvertBuffer;

namespace okplugin {

// Shows the About text over the host window; the answer is the About selector's outcome (0 shown).
using AboutPresenter = int (*)(void* hostWindow, const char* text);
// Tells the user that the host lacks a callback this module needs.
using WarningPresenter = void (*)(const char* text);

int ShowAboutText(void* hostWindow, const char* text);
void ShowHostWarning(const char* text);

// Replace the presenters; null restores the standard-error ones. Both return the previous presenter.
AboutPresenter SetAboutPresenter(AboutPresenter presenter);
WarningPresenter SetWarningPresenter(WarningPresenter presenter);

// Test seam: called once per export right after the header was written, with the export's converter.
using ConverterHook = void (*)(IConvertBuffer* converter);
ConverterHook SetConverterHook(ConverterHook hook);
void RunConverterHook(IConvertBuffer* converter);

} // namespace okplugin
