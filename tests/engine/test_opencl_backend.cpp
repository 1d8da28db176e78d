// The OpenCL back-end on the OpenCL CPU device: loading the runtime, measuring the device, building the
// program, and launching a kernel in packs of rows.
#include "test_opencl_support.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

using namespace oktest::ocl;

// Splits at line feeds only, so callers strip carriage returns first when they compare whole
// lines. A final line feed adds no empty entry ("a\nb\n" gives two lines), and an empty log gives
// an empty vector.
std::vector<std::string> lines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

size_t countPrefix(const std::string& log, const std::string& prefix) {
    size_t n = 0;
    // rfind with position 0 can match only at the start of the line, so a prefix that turns up
    // later in the line does not count.
    for (const std::string& l : lines(log))
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The whole line must be equal; a line with anything before or after the text does not match.
bool hasLine(const std::string& log, const std::string& text) {
    const auto all = lines(log);
    return std::find(all.begin(), all.end(), text) != all.end();
}

class OpenCLBackend : public OpenCLTest {};

// --- loading and measuring
// ------------------------------------------------------------------------------------

TEST_F(OpenCLBackend, LoadsTheRuntimeByNameOrReportsThatItCannot) {
    // Loads the runtime, makes a load fail, then loads it again. The last step matters to the
    // tests that follow, because the failed load leaves the shared manager without its entry
    // points.
    OpenCLManager* m = OpenCLManager::instance();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m->loadLibrary());
    std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
    // The log shows the name with .dll added to the plain library name. On an empty log at(0)
    // throws, which fails the test instead of reading past the end.
    EXPECT_EQ(lines(log).at(0), "OpenCL.dll loaded");
    EXPECT_EQ(countPrefix(log, "SUCCESS checkFuncPtr: "), 22u) << log;
    EXPECT_NE(log.find("SUCCESS checkFuncPtr: clFinish 0x"), std::string::npos) << log;
    EXPECT_TRUE(m->api().complete());

    m->setLibraryName(QStringLiteral("OpenCL_does_not_exist"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m->loadLibrary());
    log = oktest::stripCR(testing::internal::GetCapturedStdout());
    // Put back before the checks, so the reload at the end finds the real library again.
    m->setLibraryName(QStringLiteral("OpenCL"));
    EXPECT_EQ(log, "OpenCL.dll could not be loaded\n");
    // Without entry points nothing is attempted.
    EXPECT_FALSE(m->api().complete());
    testing::internal::CaptureStdout();
    // The entry points found by the first load are gone after the failed one, so the measurement
    // gives up with -1 instead of calling through them.
    EXPECT_EQ(m->setMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU), -1);
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m->loadLibrary());
    testing::internal::GetCapturedStdout();
}

// Receives the genuine entry from ApiSwap, so the replacement below can pass on the queries it
// does not answer itself.
cl_int(CL_API_CALL* realGetDeviceInfo)(cl_device_id, cl_device_info, size_t, void*, size_t*) = nullptr;
cl_int CL_API_CALL oldVersionDeviceInfo(cl_device_id d, cl_device_info what, size_t size, void* value,
                                        size_t* ret) {
    // "OpenCL 1.0 test" has 15 characters and a closing null, hence the 16. A query for the size
    // alone has a null value and goes to the real function, as does a buffer that is too short.
    if (what == CL_DEVICE_VERSION && value && size >= 16) {
        std::strcpy(static_cast<char*>(value), "OpenCL 1.0 test");
        if (ret)
            *ret = 16;
        return CL_SUCCESS;
    }
    return realGetDeviceInfo(d, what, size, value, ret);
}

TEST_F(OpenCLBackend, MeasuresTheDeviceAndRefusesOpenCL10) {
    OpenCLManager* m = OpenCLManager::instance();
    cl_platform_id platform = nullptr;
    ASSERT_EQ(m->api().clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
    cl_device_id device = nullptr;
    ASSERT_EQ(m->api().clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, nullptr), CL_SUCCESS);
    // Asked from the device directly, so the limit the manager stores can be checked against an
    // independent figure.
    cl_ulong reported = 0;
    ASSERT_EQ(
        m->api().clGetDeviceInfo(device, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof reported, &reported, nullptr),
        CL_SUCCESS);

    testing::internal::CaptureStdout();
    EXPECT_EQ(m->setMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU), 0);
    const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
    // The stored limit stays 131072 bytes below what the device reports: 1073741824 would become
    // 1073610752.
    EXPECT_EQ(MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU), static_cast<double>(reported) - 131072.0);
    EXPECT_TRUE(hasLine(log, "OpenCLManager::setMaxMemAllocSize")) << log;
    // The number is the OpenCL device type bit: 2 for a CPU and 4 for a GPU, not the calculation
    // mode.
    EXPECT_TRUE(hasLine(log, "Device Type: 2")) << log;

    {
        // The manager sees the old version only while this object lives; the block keeps the
        // replacement away from the GPU query below.
        ApiSwap<decltype(MP_OpenCLApi::clGetDeviceInfo)> swap(&MP_OpenCLApi::clGetDeviceInfo,
                                                              oldVersionDeviceInfo, &realGetDeviceInfo);
        testing::internal::CaptureStdout();
        EXPECT_EQ(m->setMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU), -1);
        testing::internal::GetCapturedStdout();
        // The successful measurement above had stored a limit, so 0 shows that a refusal clears
        // the old value rather than keeping it.
        EXPECT_EQ(MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_CPU), 0.0);
    }

    // This machine has no GPU device: mode 3 is refused and keeps its limit at 0.
    cl_uint gpus = 0;
    // Asks only for the count. When there is no such device the call returns an error, so its
    // result is ignored and gpus starts at 0.
    m->api().clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, &gpus);
    if (gpus == 0) {
        // A made-up limit, so the 0 expected below must have been written by the refused
        // measurement.
        MP_UI_SetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU, 123.0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(m->setMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU), -1);
        const std::string gpuLog = oktest::stripCR(testing::internal::GetCapturedStdout());
        EXPECT_EQ(MP_UI_GetMaxMemAllocSize(MP_CALCMODE_OPENCL_GPU), 0.0);
        EXPECT_TRUE(hasLine(gpuLog, "Device Type: 4")) << gpuLog;
    }
}

// --- initialising mode 2
// ----------------------------------------------------------------------------------------

TEST_F(OpenCLBackend, InitBuildsTheProgramWithItsKernels) {
    // The log was captured when the shared environment initialised mode 2; this test does not run
    // init itself.
    const std::string& log = env().initLog;
    EXPECT_TRUE(hasLine(log, "Initializing OpenCL: CPU")) << log;
    // The time varies, so only its form is checked. The group at the start ties the digits to the
    // beginning of a line, since ^ alone matches just the start of the whole log.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\n)\\d+ ms - OpenCL Init\n"))
                    .match(QString::fromStdString(log))
                    .hasMatch())
        << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // An ASSERT, because creating kernels below makes no sense without a program.
    ASSERT_NE(OpenCLManager::instance()->program(MP_CALCMODE_OPENCL_CPU), nullptr);
    for (const char* name : {"MP_calcPixelYFlip", "MP_calcPixelXFlip", "MP_calcPixelHDRaverage"})
        EXPECT_EQ(createKernelError(name), CL_SUCCESS) << name;
    // Kernels of a section that is not built do not exist in the program.
    EXPECT_EQ(createKernelError("MP_calcPixelTMmeanlog"), CL_INVALID_KERNEL_NAME);
}

// Properties of each queue request in order, cleared by the test before it calls init.
std::vector<cl_command_queue_properties> g_queueCalls;
cl_command_queue(CL_API_CALL* realCreateQueue)(cl_context, cl_device_id, cl_command_queue_properties,
                                               cl_int*) = nullptr;
// Stands in for a device without out-of-order queues: such a request gets a null queue and an
// error code, others go to the real function. err may be null in this API, so it is tested before
// it is written.
cl_command_queue CL_API_CALL inOrderOnly(cl_context c, cl_device_id d, cl_command_queue_properties p,
                                         cl_int* err) {
    g_queueCalls.push_back(p);
    if (p & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) {
        if (err)
            *err = CL_INVALID_QUEUE_PROPERTIES;
        return nullptr;
    }
    return realCreateQueue(c, d, p, err);
}

TEST_F(OpenCLBackend, InitTakesAnInOrderQueueWhenOutOfOrderIsRefused) {
    OpenCLManager* m = OpenCLManager::instance();
    g_queueCalls.clear();
    {
        ApiSwap<decltype(MP_OpenCLApi::clCreateCommandQueue)> swap(&MP_OpenCLApi::clCreateCommandQueue,
                                                                   inOrderOnly, &realCreateQueue);
        testing::internal::CaptureStdout();
        EXPECT_EQ(m->init(MP_CALCMODE_OPENCL_CPU), 0);
        const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(hasLine(
            log, "call clCreateCommandQueue(cpu_context, devices[0], command_queue_properties, &err)"))
            << log;
        // The refused first attempt is an expected step and must not be logged as an error.
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
    // Exactly two requests: out-of-order first, then one with no properties. The count is asserted
    // because the lines below index the vector.
    ASSERT_EQ(g_queueCalls.size(), 2u);
    EXPECT_EQ(g_queueCalls[0],
              static_cast<cl_command_queue_properties>(CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE));
    EXPECT_EQ(g_queueCalls[1], 0u);
    ASSERT_NE(m->queue(MP_CALCMODE_OPENCL_CPU), nullptr);

    // The in-order queue runs kernels like the other.
    const int w = 33, h = 17;
    auto src = oktest::patternImage(w, h, 5);
    std::vector<uint16_t> dst(src.size(), 0), cpu(src.size(), 0);
    auto params = zeroParams();
    // The CPU result is the reference. The mode is then forced to OpenCL, and the timing line
    // proves that the second picture did not come from the CPU fallback.
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    run("MP_calcPixelXFlip", w, h, src.data(), cpu.data(), params.get());
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    const RunResult r = run("MP_calcPixelXFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(dst, cpu);
    EXPECT_NE(timingLine(r.log).find("/OCL_CPU/komplett"), std::string::npos) << r.log;

    testing::internal::CaptureStdout();
    // Initialises again with the real function back in place, so later tests do not inherit the
    // in-order queue.
    EXPECT_EQ(m->init(MP_CALCMODE_OPENCL_CPU), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(OpenCLBackend, WithoutTheProgramFileEveryRunFallsBackToTheCPU) {
    OpenCLManager* m = OpenCLManager::instance();
    m->setProgramResource(QStringLiteral(":/kernels/no_such_program.cl"));
    testing::internal::CaptureStdout();
    const int result = m->init(MP_CALCMODE_OPENCL_CPU);
    const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
    // Restored right after init, since the manager is shared and later inits need the real
    // program.
    m->setProgramResource(QStringLiteral(":/kernels/MP_calc.cl"));
    EXPECT_EQ(result, 0) << log; // the two feature lines alone build
    // The label in the log stays MP_calc.cl although another resource name was set.
    EXPECT_TRUE(hasLine(log, "ERROR checkErr: MP_calc.cl (-1)")) << log;

    const int w = 40, h = 20;
    auto src = oktest::patternImage(w, h, 6);
    std::vector<uint16_t> dst(src.size(), 0), cpu(src.size(), 0);
    auto params = zeroParams();
    MP_UI_SetCalcForceMode(MP_CALCMODE_CPU);
    run("MP_calcPixelXFlip", w, h, src.data(), cpu.data(), params.get());
    MP_UI_SetCalcForceMode(MP_CALCMODE_OPENCL_CPU);
    const RunResult r = run("MP_calcPixelXFlip", w, h, src.data(), dst.data(), params.get());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(dst, cpu);
    // The program exists but holds no kernels, so the failure comes only when the kernel is
    // created: -46 is CL_INVALID_KERNEL_NAME. The runner then computes on the CPU and still
    // returns 0.
    EXPECT_NE(r.log.find("ERROR checkErr: clCreateKernel (-46)"), std::string::npos) << r.log;
    // The leading slash matters: "/OCL_CPU/komplett" does not contain "/CPU/komplett".
    EXPECT_NE(timingLine(r.log).find("/CPU/komplett"), std::string::npos) << r.log;

    testing::internal::CaptureStdout();
    // Builds the full program again for the tests that follow.
    EXPECT_EQ(m->init(MP_CALCMODE_OPENCL_CPU), 0);
    testing::internal::GetCapturedStdout();
}

// --- packs of rows
// ------------------------------------------------------------------------------------------------

struct Range {
    // Offset, global size and local size of one launch, each as columns then rows.
    size_t x0, y0, w, h, lw, lh;
};
std::vector<Range> g_ranges;
cl_int(CL_API_CALL* realEnqueue)(cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*,
                                 const size_t*, cl_uint, const cl_event*, cl_event*) = nullptr;
// Notes the range and then launches it for real. It reads two entries of offset, global and local
// without a test, so it fits only two-dimensional launches that pass all three arrays.
cl_int CL_API_CALL recordEnqueue(cl_command_queue q, cl_kernel k, cl_uint dims, const size_t* offset,
                                 const size_t* global, const size_t* local, cl_uint n, const cl_event* wait,
                                 cl_event* e) {
    g_ranges.push_back({offset[0], offset[1], global[0], global[1], local[0], local[1]});
    return realEnqueue(q, k, dims, offset, global, local, n, wait, e);
}

TEST_F(OpenCLBackend, EnqueuesPacksOfRowsAndTheLeftoverColumns) {
    OpenCLManager* m = OpenCLManager::instance();
    const MP_OpenCLApi& api = m->api();
    cl_context context = m->context(MP_CALCMODE_OPENCL_CPU);
    cl_command_queue queue = m->queue(MP_CALCMODE_OPENCL_CPU);
    const cl_uint width = 300, rows = 1100;
    cl_int err = CL_SUCCESS;
    // Six bytes a pixel, three channels of 16 bits. The cast makes the product a size_t from the
    // first factor on.
    const size_t bytes = size_t(width) * rows * 6;
    cl_mem in = api.clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &err);
    cl_mem out = api.clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &err);
    cl_mem par = api.clCreateBuffer(context, CL_MEM_READ_ONLY, sizeof(Params), nullptr, &err);
    cl_kernel kernel = api.clCreateKernel(m->program(MP_CALCMODE_OPENCL_CPU), "MP_calcPixelXFlip", &err);
    ASSERT_EQ(err, CL_SUCCESS);
    api.clSetKernelArg(kernel, 0, sizeof width, &width);
    api.clSetKernelArg(kernel, 1, sizeof rows, &rows);
    api.clSetKernelArg(kernel, 2, sizeof in, &in);
    api.clSetKernelArg(kernel, 3, sizeof out, &out);
    api.clSetKernelArg(kernel, 4, sizeof par, &par);
    // Set by hand because the test calls enqueueKernel2D directly instead of going through the
    // runner.
    MP_UI_SetCalcMode(MP_CALCMODE_OPENCL_CPU);
    ASSERT_EQ(MP_UI_GetCalcMode(), MP_CALCMODE_OPENCL_CPU);

    ApiSwap<decltype(MP_OpenCLApi::clEnqueueNDRangeKernel)> swap(&MP_OpenCLApi::clEnqueueNDRangeKernel,
                                                                 recordEnqueue, &realEnqueue);
    const struct {
        const char* what;
        unsigned firstRow, rows, pixelsPerPack;
        // In launch order: the 256 wide block pack by pack, then the 300 - 256 = 44 columns left.
        // In the first case 1000 rows make three packs of 300 and one of 100; in the second, 900
        // rows divide evenly and no empty pack may follow. In the third, both blocks start at row
        // 40, and 128000 pixels hold all 500 rows at once.
        std::vector<Range> expected;
    } cases[] = {
        // 256 + 44 columns; 76800 pixels are 300 rows of 256, and 1745 rows (more than all) of 44.
        {"packs and remainder",
         0,
         1000,
         76800,
         {{0, 0, 256, 300, 256, 1},
          {0, 300, 256, 300, 256, 1},
          {0, 600, 256, 300, 256, 1},
          {0, 900, 256, 100, 256, 1},
          {256, 0, 44, 1000, 44, 1}}},
        {"whole packs only",
         0,
         900,
         76800,
         {{0, 0, 256, 300, 256, 1},
          {0, 300, 256, 300, 256, 1},
          {0, 600, 256, 300, 256, 1},
          {256, 0, 44, 900, 44, 1}}},
        {"from row 40", 40, 500, 256 * 500, {{0, 40, 256, 500, 256, 1}, {256, 40, 44, 500, 44, 1}}},
    };
    for (const auto& c : cases) {
        g_ranges.clear();
        testing::internal::CaptureStdout();
        const int result =
            m->enqueueKernel2D(kernel, c.firstRow, width, c.rows, c.pixelsPerPack, queue, -1, 0, 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 0) << c.what << "\n" << log;
        // Asserted, because the loop below indexes g_ranges by the expected count.
        ASSERT_EQ(g_ranges.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Range& a = g_ranges[i];
            const Range& e = c.expected[i];
            EXPECT_TRUE(a.x0 == e.x0 && a.y0 == e.y0 && a.w == e.w && a.h == e.h && a.lw == e.lw &&
                        a.lh == e.lh)
                << c.what << " range " << i << ": offset (" << a.x0 << "," << a.y0 << ") size (" << a.w << ","
                << a.h << ") local (" << a.lw << "," << a.lh << ")";
        }
    }

    // A pack smaller than a row is no range: an error at once, not a loop.
    g_ranges.clear();
    testing::internal::CaptureStdout();
    // 200 pixels divided by 256 columns give 0 whole rows, so stepping by packs would never
    // advance.
    EXPECT_EQ(m->enqueueKernel2D(kernel, 0, width, 100, 200, queue, -1, 0, 0), -6);
    const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(g_ranges.empty());
    // The error carries the name of the enqueue call, although the empty g_ranges shows that it
    // was never made.
    EXPECT_NE(log.find("ERROR checkErr: clEnqueueNDRangeKernel ("), std::string::npos) << log;

    // Abort set beforehand: nothing is enqueued, and that is no error.
    MP_UI_SetAbort(1);
    EXPECT_EQ(m->enqueueKernel2D(kernel, 0, width, 100, 76800, queue, -1, 0, 0), 0);
    // Cleared at once, as a flag left set would make later launches do nothing and still return 0.
    MP_UI_SetAbort(0);
    EXPECT_TRUE(g_ranges.empty());

    api.clReleaseKernel(kernel);
    api.clReleaseMemObject(in);
    api.clReleaseMemObject(out);
    api.clReleaseMemObject(par);
}

} // namespace
