// Loading every generated texture into the registry at start-up (milliseconds per load).
#include "engine/mp_program_file.h"
#include "engine/mp_settings.h"
#include "program/HDRMainWindow.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The build folder's root: the textures lie beside the program there.
QString programFolder() { return QFileInfo(MP_ProgramFolderPath()).absolutePath(); }

void BM_LoadTextures(benchmark::State& state) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(programFolder());
    for (int slot = 2; slot <= 45; ++slot)
        MP_UI_SetTextureWanted(slot, 1);
    // The console line goes nowhere while timing.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    for (auto _ : state) {
        HDRMainWindow::loadTextures();
        benchmark::DoNotOptimize(MP_GetTextureData(2));
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null);
    state.counters["MB"] = MP_GetTextureMemory() / 1048576.0;
    MP_FreeTextures();
    QDir::setCurrent(previous);
}
BENCHMARK(BM_LoadTextures)->Unit(benchmark::kMillisecond);

} // namespace
