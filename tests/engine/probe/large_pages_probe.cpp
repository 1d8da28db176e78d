// A program that starts as the photo program does: MP_StartWithLargePages first thing in main(). It is built
// without the sanitizers (under them the program does not start itself again), and tells on standard output,
// one line each:
//   name <its process name, /proc/self/comm>
//   arg <each of its arguments, the first included>
//   started <each entry of the environment its process was started with, as main() found it>
//   own <each entry of its environment now>
//   child <each entry of the environment of a program it starts (/usr/bin/env)>
//   file <its own executable file, as the engine finds it (MP_ProgramFile)>
// The engine's own start again and its finding of the program's file, compiled here without the sanitizers
// (the engine's sources stay the engine's alone in the build's list of compilations, whose flags are compared
// across the builds).
#include "engine/mp_large_pages.cpp"
#include "engine/mp_program_file.cpp"
#include "tests/support/child_command.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The entries of a list of zero-terminated texts.
std::vector<std::string> entries(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\0', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// The environment /usr/bin/env is started with from here, as every program the photo program starts.
bool childEnvironment(std::vector<std::string>* out) {
    char program[] = "/usr/bin/env";
    char zero[] = "-0";
    char* argv[] = {program, zero, nullptr};
    std::string text;
    if (oktest::runForOutput(program, argv, environ, &text) != 0)
        return false;
    *out = entries(text);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The environment as it came, read before anything is put back (not from /proc/self/environ: the C
    // library writes into those texts as it reads its tunables).
    std::vector<std::string> started;
    for (char** e = environ; e && *e; ++e)
        started.push_back(*e);
    MP_StartWithLargePages(argv);
    MP_ProgramFile();
    // (MP_SystemFileText is the engine's, compiled in above.)
    std::string name = MP_SystemFileText("/proc/self/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    std::printf("name %s\n", name.c_str());
    for (int i = 0; i < argc; ++i)
        std::printf("arg %s\n", argv[i]);
    for (const std::string& e : started)
        std::printf("started %s\n", e.c_str());
    for (char** e = environ; e && *e; ++e)
        std::printf("own %s\n", *e);
    std::vector<std::string> child;
    if (!childEnvironment(&child))
        return 3;
    for (const std::string& e : child)
        std::printf("child %s\n", e.c_str());
    std::printf("file %s\n", MP_ProgramFile().c_str());
    return 0;
}
