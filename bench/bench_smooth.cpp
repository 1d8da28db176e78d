// The variance, min/max, iterative and average denoisers and the edge-preserving smoothing family on a
// photograph: 6000 x 4000 at previewscalingfactor 1 and the 1500 x 1000 preview at 0.25, one task (argument
// 1), two tasks (2) and all cores (0). Besides megapixels per second they report the samples an interior pixel
// reads, the peer (where the peer library is built in: its bilateral filter per sample, its 3 x 3 box mean per
// pixel beside the average denoisers) and, on the runs with more tasks, the parallel efficiency against the
// one-task run of the same case divided by the task count. ImageSmooth and DeNoiseVariance also run on
// the OpenCL CPU device, for information.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/filters/noise/mp_smooth.h"
#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_kernels.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// One benchmark setting: which kernel to run, its first control, a function for the remaining
// controls, and the picture size. runCase and runRoad turn it into a parameter record through
// fill.
struct Case {
    const char* kernel;
    // Goes into p[0][0]; samplesPerPixel derives the radius from the same value, so the two stay
    // in step.
    float s0;
    void (*controls)(Params&); // the kernel's other controls at their defaults
    // True selects the quarter-size picture and, with it, a scaling factor of 0.25.
    bool preview;
};

// Writes six x, y pairs into the slot, x at even and y at odd indices: i = 3 puts 0.6 at index 6
// and 1 at index 7. With y at 1 throughout, the curve is flat.
void curveOne(Params& p, int slot) {
    for (int i = 0; i < 6; ++i) {
        p.p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p.p[slot][2 * i + 1] = 1.0f;
    }
}

// Like the other control functions, this sets only what differs from zero and relies on fill
// having cleared the record first.
void varianceControls(Params& p) {
    p.p[1][0] = 0.25f;
    curveOne(p, 2);
    p.p[3][1] = 100.0f;
}
void minMaxControls(Params& p) {
    curveOne(p, 1);
    p.p[2][1] = 100.0f;
}
void iterativeOnePass(Params& p) {
    p.p[1][0] = 0.0f;
    p.p[2][0] = 0.25f;
    curveOne(p, 3);
    p.p[4][1] = 100.0f;
}
void iterativeTenPasses(Params& p) {
    // The two iterative cases differ only in p[1][0], so it must be overwritten after this call,
    // which sets it to 0.
    iterativeOnePass(p);
    p.p[1][0] = 1.0f;
}
void channelControls(Params& p) {
    p.p[1][0] = p.p[2][0] = p.p[3][0] = 0.5f;
    p.p[4][1] = 100.0f;
}
void imageControls(Params& p) {
    p.p[1][0] = 0.25f;
    curveOne(p, 2);
    p.p[3][1] = 100.0f;
}
void veilingControls(Params& p) {
    p.p[1][0] = 0.5f;
    curveOne(p, 2);
    p.p[3][1] = 100.0f;
}
void colourControls(Params& p) {
    p.p[1][0] = 0.5f;
    p.p[2][2] = p.p[2][3] = p.p[2][4] = 1.0f;
    p.p[3][1] = 100.0f;
}
void focusControls(Params& p) {
    p.p[1][0] = 0.5f;
    p.p[2][0] = p.p[2][1] = 0.5f;
    p.p[3][1] = 100.0f;
}

void averageControls(Params& p) {
    curveOne(p, 1);
    p.p[2][1] = 100.0f;
}
void subAverageControls(Params& p) { p.p[1][0] = 0.3f; }

// Compares the text of the name, not the pointer. The answer decides both the fixed count of 9
// samples and the choice of the box mean as peer.
bool averageKernel(const Case& c) {
    return std::strcmp(c.kernel, "MP_calcPixelDeNoiseAverage") == 0 ||
           std::strcmp(c.kernel, "MP_calcPixelSubDeNoiseAverage") == 0;
}

void fill(Params& p, const Case& c) {
    // Clearing comes first and c.controls last, so that no value from an earlier case survives and
    // a case may override the common settings.
    std::memset(&p, 0, sizeof(Params));
    p.loopstep = 1;
    p.lumr = 0.2125f;
    p.lumg = 0.7154f;
    p.lumb = 0.0721f;
    // Must agree with the picture size runCase chooses, a quarter in each direction for the
    // preview.
    p.previewscalingfactor = c.preview ? 0.25f : 1.0f;
    p.kernel_exponent = 2.0f;
    p.cpu_loopstep_mulitplier = 14.0f;
    p.gpu_loopstep_mulitplier = 14.0f;
    p.unit_kernel_multiplier = 1.0f;
    p.p[0][0] = c.s0;
    c.controls(p);
}

// Samples an interior pixel reads (for the min/max denoiser and the iterative passes: 9 a pass).
double samplesPerPixel(const Case& c, Params& p, int w, int h) {
    // p must already be filled for this case, because its scaling factor and multiplier enter the
    // radius.
    const std::string name = c.kernel;
    if (name == "MP_calcPixelDeNoiseMinMax" || averageKernel(c))
        return 9.0;
    MP_Neighbourhood nb;
    if (name == "MP_calcPixelDeNoiseVariance" || name == "MP_calcPixelDeNoiseIterative") {
        // A control of 0.2 gives radius 10 at full size; on the preview it gives 2.5, truncated to
        // 2. The lower bound of 1 keeps a small control from producing an empty neighbourhood.
        const float r0 = c.s0 * 50.0f * p.previewscalingfactor * p.unit_kernel_multiplier;
        const int r = std::max(static_cast<int>(r0), 1);
        // The disc size truncates before the unit multiplier is applied, whereas r truncates after
        // it; with the multiplier at 1, as fill sets it, both come out equal.
        const int disc = std::max(static_cast<int>(static_cast<float>(static_cast<int>(c.s0 * 50.0f * p.previewscalingfactor)) *
                                                   p.unit_kernel_multiplier),
                                  1);
        nb.prepare(w, h, r, 1, false, &p, disc);
    } else {
        // The remaining kernels get radius and step together from MP_calcLoopstep, so a step above
        // 1 lowers the count of samples read.
        const MP_RadiusStep rs = MP_calcLoopstep(c.s0, 500.0f, &p);
        nb.prepare(w, h, rs.radius, rs.step, false, &p);
    }
    return static_cast<double>(nb.interiorSamples());
}

// The map lives as long as the process, which lets a run with more tasks find the speed that an
// earlier one-task run stored.
std::map<std::string, double>& oneTaskFigures() {
    static std::map<std::string, double> m;
    return m;
}

void runCase(benchmark::State& state, const Case& c) {
    const int tasks = static_cast<int>(state.range(0));
    okbench::initEngine(tasks);
    MP_UI_SetTimingLog(0);
    const int w = c.preview ? okbench::kWidth / 4 : okbench::kWidth;
    const int h = c.preview ? okbench::kHeight / 4 : okbench::kHeight;
    auto src = okbench::photo(w, h);
    std::vector<uint16_t> dst(src.size());
    auto params = okbench::zeroParams();
    // The engine's scratch buffer allocated and touched before the clock starts, as every render after the
    // program's first one finds it.
    const size_t scratch = static_cast<size_t>(w) * h * 8;
    // Writing the whole buffer, 192 MB at full size, makes the system supply its pages now and not
    // during the first timed iteration.
    std::memset(MP_GetScratchBuffer(scratch), 0, scratch);
    // Started directly before the loop and read directly after it; work placed in between would
    // lower mps and both ratios drawn from it.
    const okbench::LoopClock clock;
    for (auto _ : state) {
        // Refilled for each iteration, as the kernel receives a writable record and every run
        // should begin from the same values.
        fill(*params, c);
        MP_RunKernelOnCPU(c.kernel, w, h, src.data(), dst.data(), 6, 6, params.get(), -1, 0.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    const double seconds = clock.seconds();
    okbench::reportMegapixels(state, w, h);
    // Filled once more so that the sample count rests on the case's own values, not on what the
    // last run left behind.
    fill(*params, c);
    const double samples = samplesPerPixel(c, *params, w, h);
    state.counters["samples/px"] = samples;
    // The average denoisers are compared per pixel, with no sample count passed, since both sides
    // use a 3 x 3 window. The min/max and iterative kernels get no peer, and the others are set
    // against the bilateral filter per sample.
    if (averageKernel(c))
        okbench::reportPeer(state, okbench::Peer::Blur3x3, tasks, seconds, w, h);
    else if (std::string(c.kernel) != "MP_calcPixelDeNoiseMinMax" && std::string(c.kernel) != "MP_calcPixelDeNoiseIterative")
        okbench::reportPeer(state, okbench::Peer::Bilateral13, tasks, seconds, w, h, samples);
    const double mps = static_cast<double>(w) * h / 1e6 * static_cast<double>(state.iterations()) / seconds;
    // The address of the control function is part of the key because the two iterative cases share
    // kernel, first control and size; without it the ten-pass run could be measured against the
    // one-pass figure.
    const std::string key = std::string(c.kernel) + std::to_string(c.s0) + (c.preview ? "p" : "") +
                            std::to_string(reinterpret_cast<uintptr_t>(c.controls));
    // A repeated one-task run overwrites its entry, so the latest figure counts. If no one-task
    // run came before, the efficiency counter is simply left out.
    if (tasks == 1) {
        oneTaskFigures()[key] = mps;
    } else if (oneTaskFigures().count(key)) {
        // With 100 MP/s on one task and 180 on two, this gives 1.8 / 2 = 0.9. For 0 tasks the
        // divisor is the machine's thread count, kept at 1 or more.
        state.counters["efficiency"] =
            mps / oneTaskFigures()[key] / (tasks > 0 ? tasks : std::max(1, QThread::idealThreadCount()));
    }
    MP_FreeScratchBuffer();
}

// ImageSmooth or DeNoiseVariance through the runner on the CPU (all cores) or the OpenCL CPU device.
void runRoad(benchmark::State& state, const Case& c, okbench::Road road) {
    // A negative limit means the road cannot be run, and the benchmark ends before any engine
    // setting is changed.
    const double limit = okbench::startRoad(state, road);
    if (limit < 0.0)
        return;
    // Only a positive limit leads to the device: it becomes the allocation limit, and the
    // calculation mode is forced to match.
    if (limit > 0.0) {
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    }
    // The picture is full size whatever the case says, so only cases with preview false belong
    // here; a preview case would pair a scaling factor of 0.25 with the large picture.
    auto src = okbench::photo();
    std::vector<uint16_t> dst(src.size());
    auto params = okbench::zeroParams();
    for (auto _ : state) {
        fill(*params, c);
        okbench::quietly([&] {
            return OpenCLManager::instance()->executeKernel(c.kernel, okbench::kWidth, okbench::kHeight, src.data(),
                                                            dst.data(), 6, 6, params.get(), -1, 0.0f, 1.0f);
        });
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
    okbench::finishRoad();
}

// The first control sets the window: 0.2 gives a radius of 10 pixels, 1.0 gives 50, and 0.2 on the
// preview gives 2.
const Case kVariance02{"MP_calcPixelDeNoiseVariance", 0.2f, varianceControls, false};
const Case kVariance10{"MP_calcPixelDeNoiseVariance", 1.0f, varianceControls, false};
const Case kVariance02Preview{"MP_calcPixelDeNoiseVariance", 0.2f, varianceControls, true};
const Case kMinMax{"MP_calcPixelDeNoiseMinMax", 0.5f, minMaxControls, false};
const Case kMinMaxPreview{"MP_calcPixelDeNoiseMinMax", 0.5f, minMaxControls, true};
const Case kIterative1{"MP_calcPixelDeNoiseIterative", 0.2f, iterativeOnePass, false};
const Case kIterative10{"MP_calcPixelDeNoiseIterative", 0.2f, iterativeTenPasses, false};
const Case kImage{"MP_calcPixelImageSmooth", 0.5f, imageControls, false};
const Case kImagePreview{"MP_calcPixelImageSmooth", 0.5f, imageControls, true};
const Case kChannel{"MP_calcPixelChannelSmooth", 0.5f, channelControls, false};
const Case kVeiling{"MP_calcPixelVeilingGlare", 0.75f, veilingControls, false};
const Case kVeilingPreview{"MP_calcPixelVeilingGlare", 0.75f, veilingControls, true};
const Case kColour{"MP_calcPixelColorSmooth", 0.5f, colourControls, false};
const Case kFocus{"MP_calcPixelFocus", 0.75f, focusControls, false};
const Case kAverage{"MP_calcPixelDeNoiseAverage", 0.1f, averageControls, false};
const Case kSubAverage{"MP_calcPixelSubDeNoiseAverage", 0.6f, subAverageControls, false};

} // namespace

// Defines the benchmark function under the name that appears in the output and registers it.
// Arg(1) must stay first, because the runs with 2 and 0 need its stored speed for their
// efficiency.
#define OK_SMOOTH_BENCH(bm, c)                                                                                   \
    static void bm(benchmark::State& state) { runCase(state, c); }                                               \
    BENCHMARK(bm)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()

OK_SMOOTH_BENCH(BM_DeNoiseVariance02, kVariance02);
OK_SMOOTH_BENCH(BM_DeNoiseVariance10, kVariance10);
OK_SMOOTH_BENCH(BM_DeNoiseVariance02Preview, kVariance02Preview);
OK_SMOOTH_BENCH(BM_DeNoiseMinMax, kMinMax);
OK_SMOOTH_BENCH(BM_DeNoiseMinMaxPreview, kMinMaxPreview);
OK_SMOOTH_BENCH(BM_DeNoiseIterativeOnePass, kIterative1);
OK_SMOOTH_BENCH(BM_DeNoiseIterativeTenPasses, kIterative10);
OK_SMOOTH_BENCH(BM_ImageSmooth05, kImage);
OK_SMOOTH_BENCH(BM_ImageSmooth05Preview, kImagePreview);
OK_SMOOTH_BENCH(BM_ChannelSmooth, kChannel);
OK_SMOOTH_BENCH(BM_VeilingGlare075, kVeiling);
OK_SMOOTH_BENCH(BM_VeilingGlare075Preview, kVeilingPreview);
OK_SMOOTH_BENCH(BM_ColorSmooth, kColour);
OK_SMOOTH_BENCH(BM_Focus, kFocus);
OK_SMOOTH_BENCH(BM_DeNoiseAverage, kAverage);
OK_SMOOTH_BENCH(BM_SubDeNoiseAverage, kSubAverage);

static void BM_ImageSmoothRoads(benchmark::State& state) {
    runRoad(state, kImage, static_cast<okbench::Road>(state.range(0)));
}
// The arguments are Road values, not task counts as in the runs above.
BENCHMARK(BM_ImageSmoothRoads)
    ->Arg(okbench::kCPUAllCores)
    ->Arg(okbench::kDeviceWhole)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
static void BM_DeNoiseVarianceRoads(benchmark::State& state) {
    runRoad(state, kVariance02, static_cast<okbench::Road>(state.range(0)));
}
BENCHMARK(BM_DeNoiseVarianceRoads)
    ->Arg(okbench::kCPUAllCores)
    ->Arg(okbench::kDeviceWhole)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
