/*
 * Routes the module's messages and the converter hook through process-wide function pointers,
 * which the setters swap while handing back the old one for a later restore.
 */
#include "plugin/PluginPlatform.h"

#include <cstdio>

namespace okplugin {

namespace {

// A stream needs no window; the 0 becomes the About selector's result through DoAbout.
int AboutToStandardError(void*, const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    return 0;
}

void WarningToStandardError(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

AboutPresenter g_about = AboutToStandardError;
WarningPresenter g_warning = WarningToStandardError;
ConverterHook g_converterHook = nullptr;

} // namespace

int ShowAboutText(void* hostWindow, const char* text) { return g_about(hostWindow, text); }

void ShowHostWarning(const char* text) { g_warning(text); }

AboutPresenter SetAboutPresenter(AboutPresenter presenter) {
    AboutPresenter previous = g_about;
    // Keeps the pointer from ever being null, so ShowAboutText calls it without a test.
    g_about = presenter ? presenter : AboutToStandardError;
    return previous;
}

WarningPresenter SetWarningPresenter(WarningPresenter presenter) {
    WarningPresenter previous = g_warning;
    g_warning = presenter ? presenter : WarningToStandardError;
    return previous;
}

// Null is stored as it is and means no hook, which is why RunConverterHook tests the pointer.
ConverterHook SetConverterHook(ConverterHook hook) {
    ConverterHook previous = g_converterHook;
    g_converterHook = hook;
    return previous;
}

void RunConverterHook(IConvertBuffer* converter) {
    if (g_converterHook)
        g_converterHook(converter);
}

} // namespace okplugin
