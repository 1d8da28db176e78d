// The device road of the kernel runner on the OpenCL CPU device against the CPU kernels: whole images,
// bands, weight kernels, abort, and chains that keep the image on the device.
//
// Tolerances: the mirrors copy 16-bit values on both roads, so they must agree bit for bit; HDRaverage
// writes a value fixed by its formula, checked exactly and against its CPU twin.
#include "test_opencl_support.h"

#include <QRegularExpression>

#include <functional>

namespace {

using namespace oktest::ocl;

// Every 16-bit value at least once (257 x 131 x 3 > 65536), in an order that makes misplaced pixels show.
std::vector<uint16_t> everyValueImage(int w, int h) {
    std::vector<uint16_t> img(static_cast<size_t>(w) * h * 3);
    // 40503 is odd, so multiplying by it modulo 65536 maps any 65536 consecutive indices onto
    // 65536 different values. The sequence starts 0, 40503, 15470 (81006 - 65536), so neighbouring
    // samples lie far apart. An image with fewer than 65536 samples would no longer cover the
    // whole range.
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<uint16_t>((i * 40503u) & 0xFFFF);
    return img;
}

// Runs one kernel on the CPU with the given thread count and returns its output as the reference
// for a device run. The forced mode is put back afterwards, but the thread count set through
// MP_UI_Init stays in force for whatever runs next.
std::vector<uint16_t> cpuResult(const char* name, int w, int h, const std::vector<uint16_t>& src,
                                int threads) {
    testing::internal::CaptureStdout();
    MP_UI_Init("", threads);
    testing::internal::GetCapturedStdout();
    std::vector<uint16_t> in = src, out(src.size(), 0);
    auto params = zeroParams();
    // Read after MP_UI_Init, so the mode restored below is the one that holds once the
    // initialisation is done. XFlipRunsInBandsWhenOnlyABandFits sets no mode itself and depends on
    // this being put back.
    const int forced = MP_UI_GetCalcForceMode();
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    const RunResult r = run(name, w, h, in.data(), out.data(), params.get());
    MP_UI_SetCalcForceMode(forced);
    // Without this check a reference computed on the device would go unnoticed, and the comparison
    // would set the device against itself.
    EXPECT_NE(timingLine(r.log).find("/CPU/komplett"), std::string::npos) << r.log;
    return out;
}

class OpenCLRoad : public OpenCLTest {};

TEST_F(OpenCLRoad, MirrorsEqualTheCPUBitForBit) {
    const int w = 257, h = 131;
    const auto src = everyValueImage(w, h);
    for (const char* name : {"MP_calcPixelYFlip", "MP_calcPixelXFlip"}) {
        // The single-threaded result is the reference. The runs with 2 and 16 threads must match
        // it first, so that a difference in how the threads share the rows is not mistaken for a
        // device error.
        const auto cpu1 = cpuResult(name, w, h, src, 1);
        EXPECT_EQ(cpuResult(name, w, h, src, 2), cpu1) << name;
        EXPECT_EQ(cpuResult(name, w, h, src, 16), cpu1) << name;

        std::vector<uint16_t> in = src, out(src.size(), 0);
        auto params = zeroParams();
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
        const RunResult r = run(name, w, h, in.data(), out.data(), params.get());
        EXPECT_EQ(r.result, 0);
        // Equal pixels alone would not show which road was taken, as a fallback to the CPU gives
        // the same image. The log line has to name the device, the whole-image run and error 0.
        EXPECT_NE(timingLine(r.log).find(std::string(name) + "/OCL_CPU/komplett(1,500),Err:0"),
                  std::string::npos)
            << r.log;
        EXPECT_TRUE(out == cpu1) << name;
        EXPECT_EQ(in, src) << name;
    }
}

// What the runner hands the device for each band: the row count (argument 1) and y_offset of the record.
std::vector<cl_uint> g_bandRows;
std::vector<int> g_yOffsets;
// The API table holds plain C function pointers, so the recorders can capture nothing: what they
// record and the original entry they forward to have to live at namespace scope. The original must
// be stored here before a recorder is first called.
cl_int(CL_API_CALL* realSetArg)(cl_kernel, cl_uint, size_t, const void*) = nullptr;
cl_int CL_API_CALL recordSetArg(cl_kernel k, cl_uint index, size_t size, const void* value) {
    // The size is tested as well as the index because the value is read as a cl_uint; an argument
    // 1 of another size is passed on unread.
    if (index == 1 && size == sizeof(cl_uint))
        g_bandRows.push_back(*static_cast<const cl_uint*>(value));
    return realSetArg(k, index, size, value);
}
cl_int(CL_API_CALL* realWrite)(cl_command_queue, cl_mem, cl_bool, size_t, size_t, const void*, cl_uint,
                               const cl_event*, cl_event*) = nullptr;
cl_int CL_API_CALL recordWrite(cl_command_queue q, cl_mem b, cl_bool blocking, size_t offset, size_t size,
                               const void* data, cl_uint n, const cl_event* wait, cl_event* e) {
    // The parameter record is told from the image data by its byte count alone. A band of 800 x
    // 501 pixels at 6 bytes is 2404800 bytes, far from the size of the record.
    if (size == sizeof(Params))
        g_yOffsets.push_back(static_cast<const Params*>(data)->y_offset);
    return realWrite(q, b, blocking, offset, size, data, n, wait, e);
}

TEST_F(OpenCLRoad, XFlipRunsInBandsWhenOnlyABandFits) {
    const int w = 800, h = 1000;
    const auto src = oktest::patternImage(w, h, 31);
    const auto cpu = cpuResult("MP_calcPixelXFlip", w, h, src, 4);
    // A band needs 800 x 502 x 12 = 4819200 bytes, the whole image 9600000.
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6);
    // The recorders append, so rows or offsets left from an earlier recording would break the
    // exact comparison below.
    g_bandRows.clear();
    g_yOffsets.clear();
    std::vector<uint16_t> in = src, out(src.size(), 0);
    auto params = zeroParams();
    RunResult r;
    {
        // Both hooks are confined to this block, so that just the one banded run is recorded and
        // not the CPU reference above.
        ApiSwap<decltype(MP_OpenCLApi::clSetKernelArg)> a(&MP_OpenCLApi::clSetKernelArg, recordSetArg,
                                                          &realSetArg);
        ApiSwap<decltype(MP_OpenCLApi::clEnqueueWriteBuffer)> b(&MP_OpenCLApi::clEnqueueWriteBuffer,
                                                                recordWrite, &realWrite);
        r = run("MP_calcPixelXFlip", w, h, in.data(), out.data(), params.get());
    }
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(out == cpu);
    // Two bands of 501 rows starting at 0 and 499 cover rows 0 to 500 and 499 to 999. Rows 499 and
    // 500 thus lie in both bands, and 499 + 501 reaches exactly the height of 1000.
    EXPECT_EQ(g_bandRows, (std::vector<cl_uint>{501, 501}));
    EXPECT_EQ(g_yOffsets, (std::vector<int>{0, 499}));
    // The pattern is anchored at both ends, so it also fixes the form of the timing line:
    // milliseconds with four decimals, then kernel, device, band marker, work sizes and error
    // code, with nothing after them.
    const QRegularExpression line(
        QStringLiteral("^\\s*\\d+\\.\\d{4} ms MP_calcPixelXFlip/OCL_CPU/zerlegt\\(1,500\\),Err:0$"));
    EXPECT_TRUE(line.match(QString::fromStdString(timingLine(r.log))).hasMatch()) << r.log;
}

TEST_F(OpenCLRoad, AbortDuringBandsLeavesTheDestinationAsItWas) {
    const int w = 800, h = 1000;
    auto src = oktest::patternImage(w, h, 32);
    std::vector<uint16_t> dst(src.size(), 0x5A5A);
    const auto untouched = dst;
    // Earlier runs leave their rows in the staging buffer; an aborted band run must not copy them out.
    MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6);
    auto params = zeroParams();
    // This run completes and fills the staging buffer with real rows. Its destination is a
    // temporary vector, which lives until the end of the full expression and so outlasts the call.
    run("MP_calcPixelXFlip", w, h, src.data(), std::vector<uint16_t>(src.size()).data(), params.get());

    // Raises the abort flag from inside the run, at the first progress report, instead of before
    // the start, where the run might never get as far as its bands.
    MP_SetProgressHook([](int, float) { MP_UI_SetAbort(1); });
    const RunResult r =
        run("MP_calcPixelXFlip", w, h, src.data(), dst.data(), params.get(), 6, 6, true, true, 3);
    // Hook and flag are global. The hook goes first, so that nothing can raise the flag again once
    // it is cleared; a flag left set would carry over into later tests.
    MP_SetProgressHook(nullptr);
    MP_UI_SetAbort(0);
    // An aborted run still returns 0, so the result does not tell it from a finished one; the
    // unchanged destination is what shows the abort.
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(dst == untouched);
}

TEST_F(OpenCLRoad, HDRaverageWritesItsWeightEverywhere) {
    const int w = 37, h = 11;
    // The expected value is weight x 65535, truncated and held to 1..65535: 0.625 gives 40959.375
    // and so 40959, 1.5 is cut to 65535, and both 0 and -1 end at 1, not 0.
    const struct {
        float weight;
        uint16_t expected;
    } cases[] = {{0.625f, 40959}, {1.5f, 65535}, {-1.0f, 1}, {0.0f, 1}, {1.0f, 65535}};
    auto src = oktest::patternImage(w, h, 3);
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    for (const auto& c : cases) {
        // One 16-bit value per pixel, hence the 2 output bytes per pixel passed to run against 6
        // for the input. The fill value 7 is none of the expected results, so a pixel left
        // unwritten shows.
        std::vector<uint16_t> weights(static_cast<size_t>(w) * h, 7);
        auto params = zeroParams();
        params->p[2][0] = c.weight;
        const RunResult r =
            run("MP_calcPixelHDRaverage", w, h, src.data(), weights.data(), params.get(), 6, 2);
        EXPECT_EQ(r.result, 0);
        EXPECT_NE(timingLine(r.log).find("/OCL_CPU/komplett"), std::string::npos) << r.log;
        EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [&](uint16_t v) { return v == c.expected; }))
            << c.weight << " gave " << weights[0];

        // The CPU twin writes the same weights.
        MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
        std::vector<uint16_t> cpu(weights.size(), 7);
        const RunResult onCpu = run("MP_calcPixelHDRaverage", w, h, src.data(), cpu.data(), params.get(), 6, 2);
        // The device mode is set just once before the loop, so it has to be restored here or the
        // next case would run its device half on the CPU.
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
        EXPECT_EQ(onCpu.result, 0);
        EXPECT_NE(timingLine(onCpu.log).find("/CPU/komplett"), std::string::npos) << onCpu.log;
        EXPECT_EQ(cpu, weights) << c.weight;
    }
}

// --- chains
// -----------------------------------------------------------------------------------------------------

cl_kernel(CL_API_CALL* realCreateKernel)(cl_program, const char*, cl_int*) = nullptr;
// Refuses a single kernel by name and forwards the others, so one chain member fails while its
// neighbours still run on the device. realCreateKernel must be set before this is installed.
cl_kernel CL_API_CALL noXFlipKernel(cl_program p, const char* name, cl_int* err) {
    if (std::strcmp(name, "MP_calcPixelXFlip") == 0) {
        if (err)
            *err = CL_INVALID_KERNEL_NAME;
        return nullptr;
    }
    return realCreateKernel(p, name, err);
}
cl_int(CL_API_CALL* realRead)(cl_command_queue, cl_mem, cl_bool, size_t, size_t, void*, cl_uint,
                              const cl_event*, cl_event*) = nullptr;
// Fails every read without forwarding it; realRead merely gives ApiSwap a place to keep the
// original entry.
cl_int CL_API_CALL failingRead(cl_command_queue, cl_mem, cl_bool, size_t, size_t, void*, cl_uint,
                               const cl_event*, cl_event*) {
    return CL_OUT_OF_RESOURCES;
}

// One chain member: write sends the host image to the device before the step, read fetches the
// result back after it. With both false the step works purely on what the previous one left on the
// device.
struct ChainStep {
    const char* name;
    bool write, read;
    int inSlot, outSlot; // the slots after the step, starting from input slot 0
};
// A step that leaves its result on the device exchanges the slots, so its output becomes the next
// input: (0,1) turns into (1,0) and then back into (0,1). The last step reads back and exchanges
// nothing.
const ChainStep kChain[] = {{"MP_calcPixelYFlip", true, false, 1, 0},
                            {"MP_calcPixelXFlip", false, false, 0, 1},
                            {"MP_calcPixelYFlip", false, true, 0, 1}};

// Runs the three-member chain on one buffer (the way the pipeline passes it); returns the runs' logs.
std::string runChain(std::vector<uint16_t>& image, int w, int h, std::vector<int>* results = nullptr,
                     bool checkSlots = false) {
    std::string log;
    OpenCLManager* m = OpenCLManager::instance();
    // A chain an earlier run left off the device keeps its slots exchanged; either buffer serves.
    const int start = m->inputSlot();
    for (const ChainStep& s : kChain) {
        auto params = zeroParams();
        const RunResult r =
            run(s.name, w, h, image.data(), image.data(), params.get(), 6, 6, s.write, s.read);
        log += r.log;
        if (results)
            results->push_back(r.result);
        if (checkSlots) {
            // The XOR shifts the table to the actual start: with start 1 the expected input slot 1
            // after the first step becomes 0. This works because the slots are 0 and 1 and always
            // differ, which the caller asserts first.
            EXPECT_EQ(m->inputSlot(), s.inSlot ^ start) << s.name;
            EXPECT_EQ(m->outputSlot(), s.outSlot ^ start) << s.name;
        }
    }
    return log;
}

TEST_F(OpenCLRoad, AChainEqualsTheUnchainedRuns) {
    const int w = 64, h = 48;
    const auto src = oktest::patternImage(w, h, 41);
    std::vector<uint16_t> expected = src;
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    for (const ChainStep& s : kChain) {
        auto params = zeroParams();
        run(s.name, w, h, expected.data(), expected.data(), params.get());
    }
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);

    OpenCLManager* m = OpenCLManager::instance();
    ASSERT_EQ(m->outputSlot(), 1 - m->inputSlot());
    std::vector<uint16_t> image = src;
    const std::string log = runChain(image, w, h, nullptr, true);
    EXPECT_TRUE(image == expected);
    // Searching for "/CPU/" does not hit "/OCL_CPU/", where an underscore precedes CPU, so a match
    // means that a member really left the device.
    EXPECT_EQ(log.find("/CPU/"), std::string::npos) << log;
    // The step that reads back ends the chain, and neither buffer may outlive it.
    EXPECT_EQ(m->persistentBuffer(0), nullptr);
    EXPECT_EQ(m->persistentBuffer(1), nullptr);
}

// A member that cannot run whole on the device computes from the chain's image, not from the stale host
// buffer, and the members after it take their input from the host again.
TEST_F(OpenCLRoad, AChainStaysRightWhenAMemberLeavesTheDevice) {
    // The size matters for the band case: 800 x 1000 x 12 = 9600000 bytes exceed the limit of 6e6
    // set there, while a band still fits.
    const int w = 800, h = 1000;
    const auto src = oktest::patternImage(w, h, 42);
    std::vector<uint16_t> expected = src;
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    for (const ChainStep& s : kChain) {
        auto params = zeroParams();
        run(s.name, w, h, expected.data(), expected.data(), params.get());
    }

    const struct {
        const char* what;
        std::function<void()> setUp;
        const char* expectedLine;
    } cases[] = {
        {"kernel creation fails", [] { OpenCLManager::instance()->api().clCreateKernel = noXFlipKernel; },
         "ERROR checkErr: clCreateKernel (-46)"},
        {"force-CPU flag", [] { KernelForceCPUFlags[15] = 1; }, "MP_calcPixelXFlip/CPU/komplett"},
        // Forced mode 2 runs the whole-image mirrors on the device; the whole XFlip does not fit its limit.
        {"bands", [] { MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, 6e6); },
         "MP_calcPixelXFlip/OCL_CPU/zerlegt"},
    };
    OpenCLManager* m = OpenCLManager::instance();
    // Saved by hand, as the first case installs noXFlipKernel without ApiSwap. It has to happen
    // before setUp, because the hook forwards the YFlip members through this pointer.
    realCreateKernel = m->api().clCreateKernel;
    for (const auto& c : cases) {
        MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
        c.setUp();
        std::vector<uint16_t> image = src;
        std::vector<int> results;
        const std::string log = runChain(image, w, h, &results);
        // All three changes are undone whichever case ran, so no case inherits the obstacle of the
        // one before.
        m->api().clCreateKernel = realCreateKernel;
        KernelForceCPUFlags[15] = 0;
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU, env().maxAlloc);
        EXPECT_EQ(results, (std::vector<int>{0, 0, 0})) << c.what;
        EXPECT_TRUE(image == expected) << c.what;
        // The image would also be right if the obstacle had no effect; this line proves that the
        // intended detour was taken.
        EXPECT_NE(log.find(c.expectedLine), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(m->persistentBuffer(0), nullptr) << c.what;
        EXPECT_EQ(m->persistentBuffer(1), nullptr) << c.what;
    }

    // When the chain's image cannot be brought back, the member reports it and writes nothing.
    std::vector<uint16_t> image = src;
    auto params = zeroParams();
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    // Opens a chain and leaves it open: the flipped image exists just on the device, while the
    // host buffer still holds src.
    run("MP_calcPixelYFlip", w, h, image.data(), image.data(), params.get(), 6, 6, true, false);
    RunResult r;
    {
        // The failing kernel creation forces XFlip off the device, so it needs the chain's image
        // on the host, and the failing read then denies it that image.
        ApiSwap<decltype(MP_OpenCLApi::clCreateKernel)> a(&MP_OpenCLApi::clCreateKernel, noXFlipKernel,
                                                          &realCreateKernel);
        ApiSwap<decltype(MP_OpenCLApi::clEnqueueReadBuffer)> b(&MP_OpenCLApi::clEnqueueReadBuffer,
                                                               failingRead, &realRead);
        r = run("MP_calcPixelXFlip", w, h, image.data(), image.data(), params.get(), 6, 6, false, true);
    }
    EXPECT_NE(r.result, 0);
    EXPECT_NE(r.log.find("ERROR checkErr: clEnqueueReadBuffer (-5)"), std::string::npos) << r.log;
    // Still src means two things: the YFlip result never arrived, and XFlip did not compute from
    // the stale host image instead.
    EXPECT_TRUE(image == src);
    EXPECT_EQ(m->persistentBuffer(0), nullptr);
    EXPECT_EQ(m->persistentBuffer(1), nullptr);
}

TEST_F(OpenCLRoad, BuffersLeftByAChainAreMadeAnewForAnotherSize) {
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    OpenCLManager* m = OpenCLManager::instance();
    auto small = oktest::patternImage(500, 500, 51);
    auto params = zeroParams();
    // Neither run reads back, so the chain stays open and both buffers remain, sized for 500 x
    // 500. The asserts below make sure of that, since without leftovers the test would prove
    // nothing.
    run("MP_calcPixelYFlip", 500, 500, small.data(), small.data(), params.get(), 6, 6, true, false);
    run("MP_calcPixelXFlip", 500, 500, small.data(), small.data(), params.get(), 6, 6, false, false);
    ASSERT_NE(m->persistentBuffer(0), nullptr);
    ASSERT_NE(m->persistentBuffer(1), nullptr);

    const int w = 800, h = 600;
    const auto src = oktest::patternImage(w, h, 52);
    const auto cpu = cpuResult("MP_calcPixelXFlip", w, h, src, 4);
    std::vector<uint16_t> in = src, out(src.size(), 0);
    // 800 x 600 needs 2880000 bytes at 6 per pixel against 1500000 for the small image, so reusing
    // a leftover buffer would overrun it. This run also reads back, after which both buffers must
    // be gone.
    const RunResult r = run("MP_calcPixelXFlip", w, h, in.data(), out.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(timingLine(r.log).find("/OCL_CPU/komplett"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    EXPECT_TRUE(out == cpu);
    EXPECT_EQ(m->persistentBuffer(0), nullptr);
    EXPECT_EQ(m->persistentBuffer(1), nullptr);
}

} // namespace
