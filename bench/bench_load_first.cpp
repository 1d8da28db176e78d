// The first load of a picture in a fresh process, the program's road against the library's own read of the same
// file by name, alternating: a 24-megapixel JPEG, a 24-megapixel 16-bit LZW TIFF and a 1920 x 1200 16-bit
// run-length PSD, all of photograph-like content, written by the benchmark. Each load runs in a process of its
// own (ok_load_once), so each meets the memory of a process that never loaded before, as the program's first
// open does. The program's road reads the picture in a decoder process: "loader" with the decoder program
// started ahead (as the program starts it at start-up), its pixels read out of the decoder's memory; "channel"
// the same with the pixels over the decoder's channel (as where the system does not let the program read the
// decoder's memory); "cold" with the decoder's start in the load. The library's own read runs like for like,
// with the allocator's large pages as the program ("library"), and as any program that reads a picture by
// name ("plain"); "floor" is the library's read and a copy into a second bitmap, what handing the picture into
// a bitmap of the program's own costs at the least (fresh memory, written once more). Counters are medians
// over the rounds: the wall time of the load (ms), with each road's spread (its slowest round less its
// fastest), the peak resident memory (MB, the decoder's added) and the program's excess over the library in
// both. With
// OK_BENCH_OTHER_LOAD_ONCE naming a driver of another build that answers as ok_load_once does, its "loader"
// joins the rounds ("other_ms", "other_peak_MB", and this build's loader against it), so two builds compare
// alternating. Run it on one core (taskset) to meet the load as a user's busy machine does.
// With OK_BENCH_WARM_MB, a process of its own writes that many MB of fresh memory and ends before each load, so
// that every road meets memory the system used a moment ago. Where the system's memory is a virtual machine's,
// memory left free for a few seconds may be handed back to the host and costs far more the first time it is
// written again (here 2 ms a MB against 0.1): without the warming, a road that writes more fresh memory than
// another (the program's road holds the picture twice while it hands it over) pays that besides its own work.
#include "tests/support/byte_writer.h"
#include "tests/support/photo_like_image.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// --- the pictures ------------------------------------------------------------------------------------------

// One row in the run-length coding PSD uses: repeats of 2 to 128 bytes as one byte, literals of up to 128.
void packRow(const uint8_t* row, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < n && literal < 128 &&
               !(i + literal + 1 < n && row[i + literal] == row[i + literal + 1]))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
}

std::vector<uint8_t> runLengthPsd(int w, int h) {
    const std::vector<uint16_t> img = oktest::photoLikeImage(w, h);
    std::vector<uint8_t> f;
    oktest::putRunLengthPsdHeader(f, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 16);
    std::vector<uint8_t> rows, counts, plain(static_cast<size_t>(w) * 2);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint16_t v = img[(static_cast<size_t>(y) * w + x) * 3 + c];
                plain[2 * x] = static_cast<uint8_t>(v >> 8);
                plain[2 * x + 1] = static_cast<uint8_t>(v);
            }
            const size_t before = rows.size();
            packRow(plain.data(), plain.size(), rows);
            oktest::putBE(counts, rows.size() - before, 2);
        }
    f.insert(f.end(), counts.begin(), counts.end());
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

FIBITMAP* photoBitmap(int w, int h, bool sixteen) {
    const std::vector<uint16_t> img = oktest::photoLikeImage(w, h);
    FIBITMAP* b = sixteen ? FreeImage_AllocateT(FIT_RGB16, w, h) : FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(b, h - 1 - y);
        const uint16_t* src = img.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            if (sixteen) {
                FIRGB16& p = reinterpret_cast<FIRGB16*>(line)[x];
                p.red = src[3 * x];
                p.green = src[3 * x + 1];
                p.blue = src[3 * x + 2];
            } else {
                line[3 * x + FI_RGBA_RED] = static_cast<BYTE>(src[3 * x] >> 8);
                line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(src[3 * x + 1] >> 8);
                line[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(src[3 * x + 2] >> 8);
            }
        }
    }
    return b;
}

struct Picture {
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    QByteArray path;
};

// The three pictures, written once for the run.
class Pictures {
  public:
    static const Pictures& instance() {
        static Pictures pictures;
        return pictures;
    }
    Picture jpeg, tiff, psd;

  private:
    Pictures() {
        jpeg = {FIF_JPEG, QFile::encodeName(dir_.path() + "/photo.jpg")};
        tiff = {FIF_TIFF, QFile::encodeName(dir_.path() + "/photo.tif")};
        psd = {FIF_PSD, QFile::encodeName(dir_.path() + "/photo.psd")};
        FIBITMAP* b = photoBitmap(6000, 4000, false);
        FreeImage_Save(FIF_JPEG, b, jpeg.path.constData(), 95);
        FreeImage_Unload(b);
        b = photoBitmap(6000, 4000, true);
        FreeImage_Save(FIF_TIFF, b, tiff.path.constData(), TIFF_LZW);
        FreeImage_Unload(b);
        const std::vector<uint8_t> bytes = runLengthPsd(1920, 1200);
        QFile f(QFile::decodeName(psd.path));
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    QTemporaryDir dir_;
};

// --- one load in a fresh process ---------------------------------------------------------------------------

// Writes megabytes of fresh memory (with large pages, as the loads) in a process of its own, which then ends.
void warmMemory(size_t megabytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        const size_t n = megabytes << 20;
        void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, n, MADV_HUGEPAGE);
            std::memset(p, 1, n);
        }
        ::_exit(0);
    }
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
}

struct LoadFigures {
    bool ok = false;
    double ms = 0.0;
    double peakMb = 0.0;
};

LoadFigures loadOnce(const char* driver, const char* road, const Picture& p) {
    LoadFigures figures;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return figures;
    const std::string format = std::to_string(static_cast<int>(p.fif));
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl(driver, driver, road, format.c_str(), p.path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return figures;
    long peak = 0;
    int loaded = 0;
    if (std::sscanf(out.c_str(), "%lf %ld %d", &figures.ms, &peak, &loaded) != 3)
        return figures;
    figures.ok = loaded == 1;
    figures.peakMb = static_cast<double>(peak) / 1024.0;
    return figures;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Argument: 0 JPEG, 1 TIFF, 2 PSD. Each iteration is one round: every road once (and the other build's), their
// order turned round every round.
void BM_FirstLoad(benchmark::State& state) {
    const Pictures& pictures = Pictures::instance();
    const Picture& p = state.range(0) == 0 ? pictures.jpeg : state.range(0) == 1 ? pictures.tiff : pictures.psd;
    const char* other = std::getenv("OK_BENCH_OTHER_LOAD_ONCE");
    const char* warm = std::getenv("OK_BENCH_WARM_MB");
    const size_t warmMegabytes = warm ? std::strtoul(warm, nullptr, 10) : 0;
    struct Road {
        const char* name;
        const char* driver;
        const char* road;
        std::vector<double> ms, peak;
    };
    std::vector<Road> roads = {{"loader", OK_LOAD_ONCE, "loader", {}, {}},
                               {"library", OK_LOAD_ONCE, "library", {}, {}},
                               {"channel", OK_LOAD_ONCE, "channel", {}, {}},
                               {"cold", OK_LOAD_ONCE, "cold", {}, {}},
                               {"plain", OK_LOAD_ONCE, "plain", {}, {}},
                               {"floor", OK_LOAD_ONCE, "floor", {}, {}}};
    if (other && *other)
        roads.push_back({"other", other, "loader", {}, {}});
    int round = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < roads.size(); ++i) {
            Road& r = roads[round % 2 ? roads.size() - 1 - i : i];
            if (warmMegabytes > 0)
                warmMemory(warmMegabytes);
            const LoadFigures f = loadOnce(r.driver, r.road, p);
            if (!f.ok) {
                state.SkipWithError("a load failed");
                return;
            }
            r.ms.push_back(f.ms);
            r.peak.push_back(f.peakMb);
        }
        ++round;
    }
    const double libraryMs = median(roads[1].ms);
    const auto over = [libraryMs](double ms) { return libraryMs > 0 ? 100.0 * (ms / libraryMs - 1.0) : 0.0; };
    for (const Road& r : roads) {
        const std::string name = r.name;
        state.counters[name + "_ms"] = median(r.ms);
        if (!r.ms.empty())
            state.counters[name + "_spread_ms"] =
                *std::max_element(r.ms.begin(), r.ms.end()) - *std::min_element(r.ms.begin(), r.ms.end());
        if (name != "library")
            state.counters[name + "_over_%"] = over(median(r.ms));
    }
    const double loaderPeak = median(roads[0].peak), libraryPeak = median(roads[1].peak);
    state.counters["loader_peak_MB"] = loaderPeak;
    state.counters["library_peak_MB"] = libraryPeak;
    state.counters["peak_over_MB"] = loaderPeak - libraryPeak;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(QFile::decodeName(p.path)).size()) / (1 << 20);
    if (roads.size() > 6) {
        const double otherMs = median(roads[6].ms);
        state.counters["other_peak_MB"] = median(roads[6].peak);
        state.counters["loader_vs_other_%"] = otherMs > 0 ? 100.0 * (median(roads[0].ms) / otherMs - 1.0) : 0.0;
    }
    state.SetLabel(p.fif == FIF_JPEG ? "24 MP JPEG" : p.fif == FIF_TIFF ? "24 MP 16-bit LZW TIFF" : "run-length PSD");
}
BENCHMARK(BM_FirstLoad)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
