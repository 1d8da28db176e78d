#include "engine/mp_large_pages.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kLargePages = "glibc.malloc.hugetlb=1";
// Set for the start again: a C library that does not take the tunable never makes it start a third time.
constexpr const char* kStartedAgain = "ORVANE_KESTOVA_STARTED_AGAIN";
} // namespace

void MP_StartWithLargePages(char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator takes the place of the C library's: the tunable would change nothing.
    (void)argv;
#else
    if (std::getenv(kStartedAgain)) {
        ::unsetenv(kStartedAgain);
        return;
    }
    const char* tunables = std::getenv(kTunables);
    std::string asked = tunables ? tunables : "";
    if (asked.find("glibc.malloc.hugetlb") != std::string::npos || !argv || !argv[0])
        return;
    asked += asked.empty() ? kLargePages : std::string(":") + kLargePages;
    if (::setenv(kTunables, asked.c_str(), 1) != 0 || ::setenv(kStartedAgain, "1", 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not started again: on as started, with the environment as it was.
    if (tunables)
        ::setenv(kTunables, tunables, 1);
    else
        ::unsetenv(kTunables);
    ::unsetenv(kStartedAgain);
#endif
}
