// Tone, detail, channel and artistic kernels through the kernel runner: the OpenCL CPU device (whole image and 500-row bands)
// against the CPU kernels with one task and with all cores, on a 6000 x 4000 photograph and on a 1-megapixel
// preview, and the chain tone curve -> basic tools -> vignette against its three members run one by one.
//
// A case whose device kernel is not in the built program, or whose road does not exist for the kernel,
// reports that instead of measuring the CPU fallback.
#include "bench_support.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_settings.h"
#include "engine/mp_tasks.h"
#include "engine/opencl/mp_opencl_manager.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace {

using okbench::Road;
using okbench::kCPUOneTask;
using okbench::kCPUAllCores;
using okbench::kDeviceWhole;
using okbench::kDeviceBands;
enum Size { kPhoto, kPreview };

struct Frame {
    int width, height;
};

// The photograph, and a 3:2 preview of about one megapixel.
Frame frameOf(Size size) {
    return size == kPhoto ? Frame{okbench::kWidth, okbench::kHeight} : Frame{1224, 817};
}

// Slot helpers.
void curve(Params* p, int slot, std::initializer_list<float> ys) {
    int i = 0;
    for (float y : ys) {
        p->p[slot][2 * i] = 0.2f * static_cast<float>(i);
        p->p[slot][2 * i + 1] = y;
        ++i;
    }
}
void layer(Params* p, int slot) {
    p->p[slot][0] = 0.0f;
    p->p[slot][1] = 100.0f;
}
void clear(Params* p, int slot) {
    std::fill(p->p[slot], p->p[slot] + MP_MAX_PARAMETERSETS, 0.0f);
}

// A record as the operators hand it over: the engine's luminance weights and kernel shape, the preview's
// scale (a preview of the photograph shrinks every radius with it), and the kernel's controls.
std::unique_ptr<Params> record(Frame f, const std::function<void(Params*)>& controls) {
    auto p = okbench::zeroParams();
    p->loopstep = 1;
    MP_UI_GetLuminanceWeights(&p->lumr, &p->lumg, &p->lumb);
    p->previewscalingfactor = static_cast<float>(f.width) / static_cast<float>(okbench::kWidth);
    p->kernel_exponent = MP_UI_GetKernelExp();
    controls(p.get());
    return p;
}

void gradationControls(Params* p) {
    curve(p, 0, {0.0f, 0.26f, 0.47f, 0.65f, 0.83f, 1.0f});
    layer(p, 1);
    clear(p, 2);
}
void basicToolsControls(Params* p) {
    p->p[0][0] = 0.6f;
    p->p[1][0] = 0.65f;
    p->p[2][0] = 0.3f;
    curve(p, 3, {1.0f, 0.9f, 0.7f, 0.5f, 0.3f, 0.1f});
    layer(p, 4);
    clear(p, 5);
}
void vignetteControls(Params* p) {
    p->p[0][0] = p->p[1][0] = p->p[2][0] = p->p[3][0] = 0.5f;
    p->p[3][1] = 0.5f;
    layer(p, 5);
    clear(p, 6);
}
void lensCorrectionControls(Params* p) {
    p->p[0][0] = 0.5f;
    p->p[1][0] = 0.5f;
    p->p[1][1] = 0.5f;
    layer(p, 2);
    clear(p, 3);
}
std::function<void(Params*)> enhanceControls(float radius) {
    return [radius](Params* p) {
        p->p[0][0] = radius;
        p->p[1][0] = 0.6f;
        p->p[2][0] = 0.1f;
        curve(p, 3, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        layer(p, 4);
        clear(p, 5);
    };
}

// Sets up the engine for a road; false (with the reason reported) when the road cannot run every kernel
// given on the device.
bool prepare(benchmark::State& state, Road road, Frame f, std::initializer_list<const char*> kernels,
             const Params* p) {
    const double limit = okbench::startRoad(state, road);
    if (limit <= 0.0)
        return limit == 0.0;
    for (const char* name : kernels)
        if (!okbench::deviceHasKernel(name)) {
            state.SkipWithError((std::string(name) + ": no device twin in the built program yet").c_str());
            return false;
        }
    const double wholeBytes = static_cast<double>(f.width) * f.height * 12.0;
    if (road == kDeviceBands) {
        // Bands: mode 2's limit below the whole image and above one band with its context rows, as the
        // runner would choose on a device with less memory.
        for (const char* name : kernels) {
            if (MP_IsGeometryKernel(name)) {
                state.SkipWithError((std::string(name) + " works on the whole image: no banded road").c_str());
                return false;
            }
            Params copy = *p;
            const int radius = std::max(1, static_cast<int>(MP_GetKernelMargin(name, &copy) * MP_UI_GetQuality()));
            if (OpenCLManager::chooseLayout(f.width, f.height, radius, false, MP_CALCMODE_OPENCL_CPU,
                                            0.75 * wholeBytes, 6, 6) != MP_RunLayout::Bands ||
                static_cast<double>(f.width) * (500.0 + 2.0 * radius) * 12.0 >= 0.75 * wholeBytes) {
                state.SkipWithError((std::string(name) + ": this image is too small for bands").c_str());
                return false;
            }
        }
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 0.75 * wholeBytes);
    } else {
        if (limit <= wholeBytes) {
            state.SkipWithError("the image does not fit the device's largest allocation");
            return false;
        }
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
    }
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    return true;
}

// Whether the last run took the road asked for: a device run that failed ends on the CPU.
bool onRoad(Road road) {
    const int expected = road == kDeviceWhole || road == kDeviceBands ? MP_CALCMODE_OPENCL_CPU : MP_CALCMODE_CPU;
    return MP_UI_GetCalcMode() == expected;
}

int runKernel(const char* name, Frame f, uint16_t* src, uint16_t* dst, Params* params, bool writeInput = true,
              bool readOutput = true) {
    return OpenCLManager::instance()->executeKernel(name, f.width, f.height, src, dst, 6, 6, params, -1, 0.0f,
                                                    0.0f, writeInput, readOutput);
}

// Arguments: the road (0 CPU one task, 1 CPU all cores, 2 device whole image, 3 device bands) and the size
// (0 the photograph, 1 the preview).
void runRoad(benchmark::State& state, const char* kernel, const std::function<void(Params*)>& controls) {
    const Road road = static_cast<Road>(state.range(0));
    const Frame f = frameOf(static_cast<Size>(state.range(1)));
    auto params = record(f, controls);
    if (!prepare(state, road, f, {kernel}, params.get()))
        return;
    auto src = okbench::photo(f.width, f.height);
    std::vector<uint16_t> dst(src.size());
    // Warm-up (scratch memory, device kernel); a device road that fell back to the CPU is not measured.
    if (runKernel(kernel, f, src.data(), dst.data(), params.get()) != 0 || !onRoad(road)) {
        state.SkipWithError("the kernel did not run on its road");
        okbench::finishRoad();
        return;
    }
    for (auto _ : state) {
        runKernel(kernel, f, src.data(), dst.data(), params.get());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state, f.width, f.height);
    okbench::finishRoad();
}

void BM_ToneGradationLagrange(benchmark::State& s) {
    runRoad(s, "MP_calcPixelGradationLagrange", gradationControls);
}
void BM_ToneBasicTools(benchmark::State& s) {
    runRoad(s, "MP_calcPixelBasicTools", basicToolsControls);
}
void BM_ToneVignette(benchmark::State& s) {
    runRoad(s, "MP_calcPixelVignette", vignetteControls);
}
void BM_ToneLensCorrection(benchmark::State& s) {
    runRoad(s, "MP_calcPixelLensCorrection", lensCorrectionControls);
}
void BM_ToneEnhanceRadius025(benchmark::State& s) {
    runRoad(s, "MP_calcPixelEnhance", enhanceControls(0.25f));
}
void BM_ToneEnhanceRadius050(benchmark::State& s) {
    runRoad(s, "MP_calcPixelEnhance", enhanceControls(0.5f));
}

// The channel, artistic and frame twins at their operators' defaults, for information against the CPU.
void BM_ColourNegative(benchmark::State& s) {
    runRoad(s, "MP_calcPixelNegative", [](Params* p) {
        layer(p, 0);
        clear(p, 1);
    });
}
void BM_ColourSepia(benchmark::State& s) {
    runRoad(s, "MP_calcPixelSepia", [](Params* p) {
        curve(p, 0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        p->p[1][2] = 0.9f;
        p->p[1][3] = 0.8f;
        p->p[1][4] = 0.6f;
        layer(p, 2);
        clear(p, 3);
    });
}
void BM_ColourGammaColor(benchmark::State& s) {
    runRoad(s, "MP_calcPixelGammaColor", [](Params* p) {
        p->p[0][0] = 0.4f;
        p->p[1][0] = 0.5f;
        p->p[2][0] = 0.6f;
        layer(p, 3);
        clear(p, 4);
    });
}
void BM_ColourColorBalance(benchmark::State& s) {
    runRoad(s, "MP_calcPixelColorBalance", [](Params* p) {
        p->p[0][0] = 0.4f;
        p->p[1][0] = 0.3f;
        p->p[2][0] = 0.6f;
        layer(p, 3);
        clear(p, 4);
    });
}
void BM_ColourPsycho(benchmark::State& s) {
    runRoad(s, "MP_calcPixelPsycho", [](Params* p) {
        p->p[0][0] = p->p[1][0] = 0.5f;
        p->p[2][0] = 0.25f;
        curve(p, 3, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        layer(p, 4);
        clear(p, 5);
    });
}
void BM_ColourPopart(benchmark::State& s) {
    runRoad(s, "MP_calcPixelPopart", [](Params* p) {
        p->p[0][0] = 0.12f;
        p->p[1][0] = p->p[2][0] = 0.5f;
        p->p[3][0] = 0.0f;
        p->p[4][0] = 1.0f;
        layer(p, 5);
        clear(p, 6);
    });
}
void BM_ColourBorder(benchmark::State& s) {
    runRoad(s, "MP_calcPixelBorder", [](Params* p) {
        p->p[0][0] = 0.4f;
        p->p[1][0] = 0.05f;
        p->p[2][2] = p->p[2][3] = p->p[2][4] = 1.0f;
        layer(p, 3);
        clear(p, 4);
    });
}

// --- the colour twins against their CPU road -----------------------------------------------------------

// One twin on the device against the CPU road with all cores, on the same picture and record. The device is
// measured by the benchmark loop; the CPU road is timed over three runs before it. Counters: cpu_ms and
// device_ms per run and cpu_over_device, above 1 where the device is faster. Argument: the size (0 the
// photograph, 1 the preview).
void runTwinRatio(benchmark::State& state, const char* kernel, const std::function<void(Params*)>& controls) {
    using Clock = std::chrono::steady_clock;
    const Frame f = frameOf(static_cast<Size>(state.range(0)));
    auto params = record(f, controls);
    auto src = okbench::photo(f.width, f.height);
    std::vector<uint16_t> dst(src.size());
    okbench::startRoad(state, kCPUAllCores);
    runKernel(kernel, f, src.data(), dst.data(), params.get());
    const auto c0 = Clock::now();
    for (int i = 0; i < 3; ++i)
        runKernel(kernel, f, src.data(), dst.data(), params.get());
    const double cpuMs = std::chrono::duration<double, std::milli>(Clock::now() - c0).count() / 3.0;
    okbench::finishRoad();
    if (!prepare(state, kDeviceWhole, f, {kernel}, params.get()))
        return;
    if (runKernel(kernel, f, src.data(), dst.data(), params.get()) != 0 || !onRoad(kDeviceWhole)) {
        state.SkipWithError("the kernel did not run on the device");
        okbench::finishRoad();
        return;
    }
    double deviceMs = 0.0;
    for (auto _ : state) {
        const auto d0 = Clock::now();
        runKernel(kernel, f, src.data(), dst.data(), params.get());
        benchmark::ClobberMemory();
        deviceMs += std::chrono::duration<double, std::milli>(Clock::now() - d0).count();
    }
    deviceMs /= static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["cpu_ms"] = cpuMs;
    state.counters["device_ms"] = deviceMs;
    state.counters["cpu_over_device"] = deviceMs > 0.0 ? cpuMs / deviceMs : 0.0;
    okbench::reportMegapixels(state, f.width, f.height);
    okbench::finishRoad();
}

void sliderControls(Params* p, std::initializer_list<float> values, int layerSlot) {
    int slot = 0;
    for (float v : values)
        p->p[slot++][0] = v;
    layer(p, layerSlot);
    clear(p, layerSlot + 1);
}

void BM_TwinColorTemperature(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelColorTemperature", [](Params* p) {
        curve(p, 1, {1.0f, 0.8f, 0.5f, 0.3f, 0.1f, 0.0f});
        sliderControls(p, {0.9f}, 2);
    });
}
void BM_TwinDaytime(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelDaytime", [](Params* p) {
        curve(p, 1, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        sliderControls(p, {0.8f}, 2);
    });
}
void BM_TwinGreyscale(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelGreyscale", [](Params* p) { sliderControls(p, {0.9f, 0.7f, 0.5f, 0.4f, 0.1f, 0.3f}, 6); });
}
void BM_TwinUnderWater(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelUnderWater", [](Params* p) { sliderControls(p, {0.5f}, 1); });
}
void BM_TwinColorSolarize(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelColorSolarize", [](Params* p) { sliderControls(p, {0.5f}, 1); });
}
void BM_TwinColorIntensity(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelColorIntensity", [](Params* p) {
        curve(p, 1, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        sliderControls(p, {0.85f}, 2);
    });
}
void BM_TwinColorMix(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelColorMix", [](Params* p) {
        p->p[1][2] = 0.9f;
        p->p[1][3] = 0.6f;
        p->p[1][4] = 0.3f;
        sliderControls(p, {0.5f}, 2);
    });
}
void BM_TwinColorTint(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelColorTint", [](Params* p) {
        curve(p, 1, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
        sliderControls(p, {0.5f}, 2);
    });
}
void BM_TwinRedEyes(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelRedEyes", [](Params* p) { sliderControls(p, {0.5f}, 1); });
}
void BM_TwinHSL(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelHSL", [](Params* p) {
        curve(p, 3, {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f});
        sliderControls(p, {0.7f, 0.7f, 0.6f}, 4);
    });
}
void BM_TwinHueShift(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelHueShift", [](Params* p) { sliderControls(p, {0.6f, 0.4f, 0.7f, 0.3f, 0.55f, 0.45f}, 6); });
}
void BM_TwinHueExpose(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelHueExpose", [](Params* p) { sliderControls(p, {0.8f, 0.6f, 0.5f, 0.4f, 0.2f, 0.5f}, 6); });
}
void BM_TwinColorPalette(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelColorPalette",
                 [](Params* p) { sliderControls(p, {0.8f, 0.9f, 0.7f, 0.5f, 0.3f, 0.2f, 0.5f, 0.6f}, 8); });
}
void BM_TwinMandelbrot(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelMandelbrot", [](Params* p) {
        p->p[0][0] = 0.0241f;
        p->p[2][0] = 0.25f;
        p->p[3][0] = p->p[3][1] = 0.5f;
        p->p[4][2] = 0.5f;
        p->p[4][3] = p->p[4][4] = 0.7f;
        layer(p, 5);
        clear(p, 6);
    });
}
void BM_TwinColorSpaceConversion(benchmark::State& s) {
    runTwinRatio(s, "MP_calcPixelColorSpaceConversion", [](Params* p) {
        const float toXYZ[9] = {0.4124f, 0.3576f, 0.1805f, 0.2126f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9505f};
        const float toWide[9] = {1.3460f, -0.2556f, -0.0511f, -0.5446f, 1.5082f, 0.0205f, 0.0f, 0.0f, 1.2123f};
        std::copy(toXYZ, toXYZ + 9, p->p[3]);
        std::copy(toWide, toWide + 9, p->p[4]);
    });
}
void bothSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"preview"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_TwinColorTemperature)->Apply(bothSizes);
BENCHMARK(BM_TwinDaytime)->Apply(bothSizes);
BENCHMARK(BM_TwinGreyscale)->Apply(bothSizes);
BENCHMARK(BM_TwinUnderWater)->Apply(bothSizes);
BENCHMARK(BM_TwinColorSolarize)->Apply(bothSizes);
BENCHMARK(BM_TwinColorIntensity)->Apply(bothSizes);
BENCHMARK(BM_TwinColorMix)->Apply(bothSizes);
BENCHMARK(BM_TwinColorTint)->Apply(bothSizes);
BENCHMARK(BM_TwinRedEyes)->Apply(bothSizes);
BENCHMARK(BM_TwinHSL)->Apply(bothSizes);
BENCHMARK(BM_TwinHueShift)->Apply(bothSizes);
BENCHMARK(BM_TwinHueExpose)->Apply(bothSizes);
BENCHMARK(BM_TwinColorPalette)->Apply(bothSizes);
BENCHMARK(BM_TwinMandelbrot)->Apply(bothSizes);
BENCHMARK(BM_TwinColorSpaceConversion)->Apply(bothSizes);

// The speed test of a start with OpenCL at its full size (1730 x 1730), once, with its verdict lines on the
// console: each names the kernel, the road chosen and both times. Counter: the whole test in seconds.
void BM_KernelSpeedTest(benchmark::State& state) {
    const double limit = okbench::startRoad(state, kDeviceWhole);
    if (limit <= 0.0)
        return;
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, limit);
    MP_UI_SetCalcForceMode(MP_CALCMODE_NONE);
    std::fill(KernelForceCPUFlags, KernelForceCPUFlags + MP_FORCE_CPU_FLAG_COUNT, 0);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        OpenCLManager::instance()->checkKernelSpeeds();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["total_s"] = seconds;
    std::fill(KernelForceCPUFlags, KernelForceCPUFlags + MP_FORCE_CPU_FLAG_COUNT, 0);
    okbench::finishRoad();
}
BENCHMARK(BM_KernelSpeedTest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Whole and banded: every road on both sizes.
void allRoads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"road", "preview"});
    for (int size = 0; size <= 1; ++size)
        for (int road = 0; road <= 3; ++road)
            b->Args({road, size});
}
// Whole-image kernels and the neighbourhood kernel: no banded case asked for.
void wholeRoads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"road", "preview"});
    for (int size = 0; size <= 1; ++size)
        for (int road = 0; road <= 2; ++road)
            b->Args({road, size});
}
BENCHMARK(BM_ToneGradationLagrange)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneBasicTools)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneVignette)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneLensCorrection)->Apply(wholeRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneEnhanceRadius025)->Apply(wholeRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneEnhanceRadius050)->Apply(wholeRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourNegative)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourSepia)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourGammaColor)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourColorBalance)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourPsycho)->Apply(allRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourPopart)->Apply(wholeRoads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourBorder)->Apply(wholeRoads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chain tone curve -> basic tools -> vignette. Arguments: the road (0 CPU one task, 1 CPU all cores,
// 2 device, each member uploading and downloading the image, 3 device chained: one upload, one download)
// and the size. Megapixels per second count the image once per chain.
void BM_ToneChain(benchmark::State& state) {
    const int roadArg = static_cast<int>(state.range(0));
    const Road road = roadArg >= 2 ? kDeviceWhole : static_cast<Road>(roadArg);
    const bool chained = roadArg == 3;
    const Frame f = frameOf(static_cast<Size>(state.range(1)));
    const char* kernels[] = {"MP_calcPixelGradationLagrange", "MP_calcPixelBasicTools", "MP_calcPixelVignette"};
    std::unique_ptr<Params> params[] = {record(f, gradationControls), record(f, basicToolsControls),
                                        record(f, vignetteControls)};
    if (!prepare(state, road, f, {kernels[0], kernels[1], kernels[2]}, params[0].get()))
        return;
    auto image0 = okbench::photo(f.width, f.height);
    auto work = image0;
    const auto runChain = [&] {
        int result = 0;
        for (int i = 0; i < 3; ++i)
            result |= runKernel(kernels[i], f, work.data(), work.data(), params[i].get(), !chained || i == 0,
                                !chained || i == 2);
        return result;
    };
    if (runChain() != 0 || !onRoad(road)) {
        state.SkipWithError("the chain did not run on its road");
        okbench::finishRoad();
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        work = image0; // every pass starts from the same picture
        state.ResumeTiming();
        runChain();
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state, f.width, f.height);
    okbench::finishRoad();
}
BENCHMARK(BM_ToneChain)
    ->ArgNames({"road", "preview"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
