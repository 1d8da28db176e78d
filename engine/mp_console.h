// Console lines of the engine. They go to stdout, which the application redirects into its start-up log.
#pragma once

#if defined(__GNUC__)
#define MP_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define MP_PRINTF_FORMAT(a, b)
#endif

// Prints one formatted console line (the format carries its own line end) and flushes it.
void MP_Console(const char* format, ...) MP_PRINTF_FORMAT(1, 2);

// Sends every console line to `sink` instead of stdout (null: stdout again). The decoder process hands its
// lines to the program this way.
void MP_ConsoleSetSink(void (*sink)(const char* line));
