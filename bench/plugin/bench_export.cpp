// The export module on a 24 MP document (6000 x 4000) through the simulated host: Prepare, Start (the file
// written chunk by chunk, at most 10000 pixels and one write a chunk) and Finish, in megabytes of file per
// second. HOME and the runtime folder point at a private temporary folder, so no program is started (the
// export ends with the launch's -30901 after the file was written) and the file lands there.
#include "plugin/HandOff.h"
#include "plugin/host/SimulatedHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The private folder of the runs; a plain array, so it outlives every object destroyed at exit.
char g_folder[64] = "";

// Removes what the runs left: the last export file and the folders made for the runs.
void RemovePrivateFolder() {
    const std::string folder = g_folder;
    RemovePlainFiles(folder + "/TarvikImport");
    ::rmdir((folder + "/TarvikImport").c_str());
    ::rmdir(folder.c_str());
}

void UsePrivateFolder() {
    if (g_folder[0] != '\0')
        return;
    char pattern[] = "/tmp/okplugin-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    std::strcpy(g_folder, made ? made : "/tmp");
    ::setenv("HOME", g_folder, 1);
    ::setenv("XDG_RUNTIME_DIR", g_folder, 1);
    if (made)
        std::atexit(RemovePrivateFolder);
}

// One host keeps the document and the module's globals from export to export, as a host application does;
// filling the document is outside the timed region.
void Export(benchmark::State& state, int16_t mode, int16_t depth) {
    UsePrivateFolder();
    okhost::SimulatedHost host;
    host.setDocument(okhost::PatternDocument(mode, depth, 3, 6000, 4000));
    const double fileBytes = 6000.0 * 4000.0 * 3.0 * (depth == 32 ? 4.0 : 2.0);
    for (auto _ : state) {
        const int16_t code = host.exportDocument();
        if (code != okplugin::ResultLaunchFailed) {
            state.SkipWithError("export failed");
            break;
        }
        // What the host recorded of this export.
        host.requests.clear();
        host.progress.clear();
        host.results.clear();
        host.selectors.clear();
    }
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
