// One picture load in a process of its own, for the first-load benchmark (bench_load_first.cpp): the program's
// road (MP_LoadBitmap, which reads the picture in a decoder process), the loader's road in this process
// (mp_load::loadHere, the decoder's own part), or the library's own read of the same file by name
// (FreeImage_Load). The program's road starts its decoder program first, as the program does at start-up, and
// waits a moment for it, so that the load meets it ready as a user's first open does ("loader"); "channel" is
// the same with the pixels over the decoder's channel (as where the system does not let the program read the
// decoder's memory); "cold" starts the decoder with the load. Every road runs as the program does, with the
// allocator's large pages, the library's own read too ("library": like for like), except "plain": the
// library's own read as any program that reads a picture by name. "floor" is the library's own read and a copy
// of the picture into a second bitmap of this process: what a road that hands the picture into a bitmap of
// the program's own (fresh memory, written once more) costs at the least. Prints on its standard output (the load's
// own console lines and messages go nowhere) the wall time of the load in milliseconds, the peak resident
// memory in KB of this process and of the decoder added (the decoder's as it told), and whether a bitmap came
// back:
//   ok_load_once loader|channel|cold|here|library|plain|floor <format number> <file>
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"
#include "engine/mp_large_pages.h"

#include <FreeImage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long peakKilobytes() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    enum Road { Loader, Channel, Cold, Here, Library, Plain, Floor, Roads };
    const char* roads[Roads] = {"loader", "channel", "cold", "here", "library", "plain", "floor"};
    int road = -1;
    for (int i = 0; argc == 4 && i < Roads; ++i)
        if (std::strcmp(argv[1], roads[i]) == 0)
            road = i;
    if (road < 0) {
        std::fprintf(stderr, "usage: %s loader|channel|cold|here|library|plain|floor <format number> <file>\n", argv[0]);
        return 2;
    }
    // As the program runs: with the allocator's large pages (the program starts itself again with them).
    if (road != Plain)
        MP_StartWithLargePages(argv);
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(std::atoi(argv[2]));
    // The loader's console lines and the library's messages would mix with the figures.
    std::fflush(stdout);
    const int figures = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (figures < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0)
        return 3;
    if (road == Loader || road == Channel) {
        MP_LoadPrepareDecoders();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    MP_LoadSetPixelsOverChannel(road == Channel);
    const auto start = std::chrono::steady_clock::now();
    FIBITMAP* bitmap = nullptr;
    if (road == Loader || road == Channel || road == Cold) {
        bitmap = MP_LoadBitmap(fif, argv[3], 0);
    } else if (road == Here) {
        const int fd = MP_OpenPlainFileAt(AT_FDCWD, argv[3]);
        MP_LoadReport report;
        bitmap = fd >= 0 ? mp_load::loadHere(fif, fd, argv[3], 0, report) : nullptr;
    } else if (road == Floor) {
        FIBITMAP* read = FreeImage_Load(fif, argv[3], 0);
        bitmap = read ? FreeImage_Clone(read) : nullptr;
        if (read)
            FreeImage_Unload(read);
    } else {
        bitmap = FreeImage_Load(fif, argv[3], 0);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long peak = peakKilobytes() + static_cast<long>(mp_load::lastDecoderPeakBytes() / 1024);
    const bool loaded = bitmap != nullptr;
    if (bitmap)
        FreeImage_Unload(bitmap);
    std::fflush(stdout);
    ::dup2(figures, STDOUT_FILENO);
    std::printf("%.3f %ld %d\n", ms, peak, loaded ? 1 : 0);
    return loaded ? 0 : 1;
}
