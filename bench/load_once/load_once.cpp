// One picture load in a process of its own, for the first-load benchmark (bench_load_first.cpp): the loader's
// road (MP_LoadBitmap) or the library's own read of the same file by name (FreeImage_Load). Prints on its
// standard output (the load's own console lines and messages go nowhere) the CPU time of the load in
// milliseconds, the process's peak resident memory in KB before and after it, and whether a bitmap came back:
//   ok_load_once loader|library <format number> <file>
#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double cpuMilliseconds() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long peakKilobytes() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "loader") != 0 && std::strcmp(argv[1], "library") != 0)) {
        std::fprintf(stderr, "usage: %s loader|library <format number> <file>\n", argv[0]);
        return 2;
    }
    const bool loader = std::strcmp(argv[1], "loader") == 0;
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(std::atoi(argv[2]));
    // The loader's console lines and the library's messages would mix with the figures.
    std::fflush(stdout);
    const int figures = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (figures < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0)
        return 3;
    const long peakBefore = peakKilobytes();
    const double start = cpuMilliseconds();
    FIBITMAP* bitmap = loader ? MP_LoadBitmap(fif, argv[3], 0) : FreeImage_Load(fif, argv[3], 0);
    const double cpu = cpuMilliseconds() - start;
    const long peakAfter = peakKilobytes();
    const bool loaded = bitmap != nullptr;
    if (bitmap)
        FreeImage_Unload(bitmap);
    std::fflush(stdout);
    ::dup2(figures, STDOUT_FILENO);
    std::printf("%.3f %ld %ld %d\n", cpu, peakBefore, peakAfter, loaded ? 1 : 0);
    return loaded ? 0 : 1;
}
