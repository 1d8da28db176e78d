// The export module on a 24 MP document (6000 x 4000) through the simulated host: Prepare, Start (the file
// written chunk by chunk, at most 10000 pixels and one write a chunk) and Finish, in megabytes of file per
// second. HOME and the runtime folder point at a private temporary folder, so no program is started (the
// export ends with the launch's -30901 after the file was written) and the file lands there.
#include "plugin/HandOff.h"
#include "plugin/host/SimulatedHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& PrivateFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/okplugin-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        const std::string path = made ? made : "/tmp";
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        return path;
    }();
    return folder;
}

void Export(benchmark::State& state, int16_t mode, int16_t depth) {
    PrivateFolder();
    const okhost::Document document = okhost::PatternDocument(mode, depth, 3, 6000, 4000);
    const double fileBytes = 6000.0 * 4000.0 * 3.0 * (depth == 32 ? 4.0 : 2.0);
    for (auto _ : state) {
        okhost::SimulatedHost host;
        host.setDocument(document);
        const int16_t code = host.exportDocument();
        if (code != okplugin::ResultLaunchFailed) {
            state.SkipWithError("export failed");
            break;
        }
    }
    // The last file goes; the folders stay for the next case.
    RemovePlainFiles(PrivateFolder() + "/TarvikImport");
    state.counters["MB"] = benchmark::Counter(fileBytes / 1e6 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_PluginExport_RGB8(benchmark::State& state) { Export(state, okplugin::ModeRGB, 8); }
void BM_PluginExport_RGB16(benchmark::State& state) { Export(state, okplugin::ModeRGB48, 16); }
void BM_PluginExport_RGB32(benchmark::State& state) { Export(state, okplugin::ModeRGB96, 32); }

BENCHMARK(BM_PluginExport_RGB8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PluginExport_RGB16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PluginExport_RGB32)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
