/*
 * Formats a console line and hands it to the callback held in one atomic pointer, or, while that
 * is null, to stdout with a flush.
 */
#include "mp_console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
std::atomic<void (*)(const char*)> g_sink{nullptr};
} // namespace

void MP_Console(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (void (*sink)(const char*) = g_sink.load()) {
        // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the second
        // pass.
        va_list again;
        va_copy(again, args);
        const int n = std::vsnprintf(nullptr, 0, format, again);
        va_end(again);
        if (n >= 0) {
            std::string line(static_cast<size_t>(n), '\0');
            std::vsnprintf(line.data(), line.size() + 1, format, args);
            sink(line.c_str());
        }
        va_end(args);
        return;
    }
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void MP_ConsoleSetSink(void (*sink)(const char* line)) {
    g_sink = sink;
}
