#include "engine/mp_large_pages.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/auxv.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kLargePagesTunable = "glibc.malloc.hugetlb";
constexpr const char* kLargePages = "glibc.malloc.hugetlb=1";
// Set for the start again, and taken out of the environment as soon as it began: what the start again
// changed, to be put back. Its value is "<length of the name>:<name>" (the process name the system gave the
// first start) followed by "=<GLIBC_TUNABLES as the user set it>", or by "-" when the user had none. A C
// library that does not take the tunable never makes the program start a third time either.
constexpr const char* kStartedAgain = "ORVANE_KESTOVA_STARTED_AGAIN";
constexpr size_t kLongestName = 15; // the system's process names (TASK_COMM_LEN without the final zero)

// The process name the system gave this process; false when it gave none.
bool readProcessName(std::string* name) {
    char text[kLongestName + 1] = {};
    if (::prctl(PR_GET_NAME, text, 0, 0, 0) != 0)
        return false;
    name->assign(text);
    return !name->empty();
}

// Puts back what the start again changed, as its mark says. A mark that does not read as one is only taken
// out of the environment.
void undoStartAgain(const char* mark) {
    const std::string text(mark);
    ::unsetenv(kStartedAgain);
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2)
        return;
    size_t length = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return;
        length = length * 10 + static_cast<size_t>(text[i] - '0');
    }
    if (length == 0 || length > kLongestName || colon + 1 + length >= text.size())
        return;
    const std::string name = text.substr(colon + 1, length);
    const size_t asked = colon + 1 + length;
    if (text[asked] == '-' && asked + 1 == text.size())
        ::unsetenv(kTunables);
    else if (text[asked] == '=')
        ::setenv(kTunables, text.c_str() + asked + 1, 1);
    else
        return;
    // The start again ran /proc/self/exe, which the system names "exe": the program takes its own name back.
    ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}
} // namespace

void MP_StartWithLargePages(char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator takes the place of the C library's: the tunable would change nothing.
    (void)argv;
#else
    if (const char* mark = std::getenv(kStartedAgain)) {
        undoStartAgain(mark);
        return;
    }
    if (!argv || !argv[0])
        return;
    // Started through the dynamic loader (the system ran the loader as the program, which then has no loader
    // of its own): /proc/self/exe is the loader, which would take the program's first argument for the program
    // to run. The program goes on as started, without large pages.
    if (::getauxval(AT_BASE) == 0)
        return;
    // The user's own choice of large pages stands.
    const char* tunables = std::getenv(kTunables);
    if (tunables && std::strstr(tunables, kLargePagesTunable))
        return;
    std::string name;
    if (!readProcessName(&name))
        return;
    std::string mark = std::to_string(name.size()) + ":" + name;
    mark += tunables ? std::string("=") + tunables : std::string("-");
    const std::string asked =
        tunables && *tunables ? std::string(tunables) + ":" + kLargePages : std::string(kLargePages);
    if (::setenv(kTunables, asked.c_str(), 1) == 0 && ::setenv(kStartedAgain, mark.c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
    // Not started again: on as started, with the environment as it was.
    undoStartAgain(mark.c_str());
#endif
}
