// Project side files of a 24-megapixel picture: the write (mode-8 packing of a copy and compression at
// level 1) and the read (decompression and unpacking) in MB/s of picture bytes with the compression ratio,
// with one engine task and all cores; the thumbnail part of an undo point; and the series' whole project load
// in seconds.
#include "bench_support.h"
#include "noisy_exposure.h"
#include "model/services/FolderHandle.h"

#include "engine/mp_settings.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/ProjectFiles.h"
#include "model/project/UndoFiles.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Puts the engine in the state that each benchmark here relies on: the given task count, where 0
// means all cores, then compressed temporary files at level 1. It runs first in each benchmark, so
// no case depends on what an earlier one left set.
void setUp(int tasks) {
    okbench::initEngine(tasks);
    MP_UI_SetCompressTemp(1);
    MP_UI_SetCompressionLevel(1);
}

// Three 16-bit colour channels plus the 16-bit mask make 8 bytes a pixel: 6000 x 4000 x 8 =
// 192,000,000 bytes before packing.
const double kPictureBytes = static_cast<double>(okbench::kWidth) * okbench::kHeight * 8;

void BM_SideFileWrite(benchmark::State& state) {
    setUp(static_cast<int>(state.range(0)));
    auto p = okbench::noisyExposure();
    QTemporaryDir dir;
    if (!p || !dir.isValid()) {
        state.SkipWithError("no memory or folder");
        return;
    }
    const QString image = dir.path() + "/CMap0000.dat", mask = dir.path() + "/MWMap0000.dat";
    // Each pass writes to the same two paths, so after the loop the folder holds one pair of files
    // for the ratio to measure.
    for (auto _ : state) {
        if (WriteSideFiles(p.get(), image, mask, 8) != 0)
            state.SkipWithError("write failed");
    }
    // kIsRate divides the total by the elapsed time: 10 passes of 192 MB in 2 s show as 960 MB/s.
    state.counters["MB/s"] = benchmark::Counter(kPictureBytes / 1e6 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
    // Unpacked size over the size of both files together, so 96 MB on disk would give 2.0.
    state.counters["ratio"] = kPictureBytes / static_cast<double>(QFileInfo(image).size() + QFileInfo(mask).size());
}
// Wall time is needed because the main thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_SideFileWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SideFileRead(benchmark::State& state) {
    setUp(static_cast<int>(state.range(0)));
    auto p = okbench::noisyExposure();
    QTemporaryDir dir;
    if (!p || !dir.isValid()) {
        state.SkipWithError("no memory or folder");
        return;
    }
    const QString image = dir.path() + "/CMap0000.dat", mask = dir.path() + "/MWMap0000.dat";
    // Written once, outside the timing; the mode, 8, has to match the one passed to the read
    // below.
    if (WriteSideFiles(p.get(), image, mask, 8) != 0) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        if (ReadSideFiles(p.get(), image, mask, 8) != 0)
            state.SkipWithError("read failed");
    }
    // Counts unpacked picture bytes, not file bytes, so the figure compares directly with the
    // write's.
    state.counters["MB/s"] = benchmark::Counter(kPictureBytes / 1e6 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SideFileRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The thumbnail part of an undo point: the result fitted into a 640 x 480 frame and the 160 x 120 thumbnail.
void BM_UndoFrame(benchmark::State& state) {
    setUp(static_cast<int>(state.range(0)));
    // Built before the loop, so making the picture is not timed.
    const std::vector<uint16_t> result = okbench::photo();
    UndoFiles::FrameLayout layout;
    std::vector<uint16_t> frame, thumbnail;
    for (auto _ : state) {
        if (!UndoFiles::buildFrame(result.data(), okbench::kWidth, okbench::kHeight, 1920, 0x404040, &layout,
                                   &frame, &thumbnail))
            state.SkipWithError("no frame");
    }
    okbench::reportMegapixels(state);
}
BENCHMARK(BM_UndoFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The series' part of a project load: keys, allocation, side files, previews.
void BM_ProjectLoad(benchmark::State& state) {
    setUp(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString data = dir.path() + "/Bench.orvanedata";
    const QString ini = dir.path() + "/Bench.orvaneProject";
    {
        // This block ends before the timing starts, so the settings object is destroyed, which
        // flushes the ini file to disk for the loads to read.
        auto series = std::make_unique<CExposureSeries>();
        auto p = okbench::noisyExposure();
        if (!p) {
            state.SkipWithError("no memory");
            return;
        }
        // The list holds a plain pointer, so the unique_ptr has to let go; otherwise it would
        // delete the exposure at the end of the block while the series still pointed to it.
        series->m_exposures.append(p.release());
        // The exposure is appended directly, so the master and the sizes are set by hand, equal to
        // those of noisyExposure: 6000 x 4000, preview 1500 x 1000.
        series->m_pMaster = series->m_exposures.first();
        series->m_iWidth = okbench::kWidth;
        series->m_iHeight = okbench::kHeight;
        series->m_iPreviewWidth = okbench::kWidth / 4;
        series->m_iPreviewHeight = okbench::kHeight / 4;
        QDir().mkpath(data);
        QSettings settings(ini, QSettings::IniFormat);
        if (!okbench::quietly([&] { return series->saveToProject(&settings, FolderHandle::open(data)); })) {
            state.SkipWithError("save failed");
            return;
        }
    }
    for (auto _ : state) {
        // A new series each pass makes every load start from empty; its construction and
        // destruction count in the time.
        CExposureSeries series;
        QSettings settings(ini, QSettings::IniFormat);
        okbench::quietly([&] {
            series.loadFromProject(&settings, FolderHandle::open(data));
            return 0;
        });
        // The load's own result is not looked at; an empty exposure list is what marks a failure.
        if (series.m_exposures.isEmpty())
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_ProjectLoad)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace
