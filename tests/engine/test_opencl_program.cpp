// The shared part of the kernel program: the device record and the helpers every device kernel uses, run
// through small probe kernels built together with the program and compared with the CPU's forms.
//
// Tolerances: the helpers compute in single precision like the CPU, but the program is built with
// "-cl-mad-enable" (products and sums fused) and OpenCL 1.x divides to 2.5 ulp; 1e-5 absolute covers both for
// values of order 1. The layer methods divide by values as small as 0.001 before their clamp, so they are
// compared at 1e-4.
#include "test_opencl_support.h"

#include "engine/filters/tone/mp_lumplane.h"
#include "engine/mp_layer.h"
#include "engine/mp_support.h"

#include <QFile>

#include <array>
#include <cmath>

namespace {

using namespace oktest::ocl;

const char* const kProbes = R"CL(
__kernel void probe_offsets(__global int* out, STRUCTTYPE Params* params)
{
    __global char* base = (__global char*)params;
    out[0] = (int)((__global char*)&params->width - base);
    out[1] = (int)((__global char*)&params->y_offset - base);
    out[2] = (int)((__global char*)&params->p[0][0] - base);
    out[3] = (int)((__global char*)&params->lx[0] - base);
    out[4] = params->width;
    out[5] = params->lx[1000];
}

/* Layer method `in[0]` at opacity in[1] for colour pairs (base, effect) in in[2..]. */
__kernel void probe_layer(__global const float* in, __global float* out)
{
    int i = get_global_id(0);
    int method = (int)in[0];
    float opacity = in[1];
    __global const float* c = in + 2 + i * 6;
    float4 r = MP_calcLayerMethodOpacity((float4)(c[0], c[1], c[2], 0.0f), (float4)(c[3], c[4], c[5], 0.0f), method, opacity);
    out[i * 3] = r.x;
    out[i * 3 + 1] = r.y;
    out[i * 3 + 2] = r.z;
}

/* Mask weight of geometry slot 1 at (in[2*i], in[2*i+1]) of the buffer. */
__kernel void probe_mask(__global const int* in, __global float* out, STRUCTTYPE Params* params)
{
    int i = get_global_id(0);
    out[i] = MP_calcGeometryMethodOpacity(in[2 * i], in[2 * i + 1], 100, 100, 1, params);
}

/* The curve from the record's coefficients and from the six points of slot 0, at x = i / 65535. */
__kernel void probe_spline(__global float* out, STRUCTTYPE Params* params)
{
    int i = get_global_id(0);
    float x = (float)i / 65535.0f;
    __global const float* c = params->p[0];
    out[2 * i] = MP_cubicSplineFromCoefficients(x, params);
    out[2 * i + 1] = MP_cubicSpline(x, c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5], c[7], c[9], c[11]);
}

/* The wrapping samplers at column in[3*i] and row in[3*i+1] of a 5 x 3 image whose red value is the index of
 * the pixel; in[3*i+2] picks the sampler. */
__kernel void probe_wrap(__global const int* in, __global const ushort* image, __global float* out)
{
    int i = get_global_id(0);
    int x = in[3 * i], y = in[3 * i + 1];
    float4 v = in[3 * i + 2] == 0 ? MP_tex2D16intSeemless(x, y, 5, 3, image) : MP_tex2D16intForBilinearSeemless(x, y, 5, 3, image);
    out[i] = v.x * 65535.0f;
}

/* Radius and step of the neighbourhood frame for radius slot in[i]. */
__kernel void probe_frame(__global const float* in, __global int* out, STRUCTTYPE Params* params)
{
    int i = get_global_id(0);
    int2 rs = MP_frameRadius(in[i], MP_MAX_TM_KERNELSIZE, params);
    out[2 * i] = rs.x;
    out[2 * i + 1] = rs.y;
}
)CL";

// The program with the probes, built once per test binary (again only when mode 2 was initialised anew).
cl_program probeProgram() {
    static cl_program program = nullptr;
    static cl_context builtFor = nullptr;
    OpenCLManager* m = OpenCLManager::instance();
    cl_context context = m->context(MP_CALCMODE_OPENCL_CPU);
    if (program && builtFor == context)
        return program;
    if (program)
        m->api().clReleaseProgram(program);
    program = nullptr;
    builtFor = context;
    QFile file(QStringLiteral(":/kernels/MP_calc.cl"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray source =
        QByteArray("#define FEATURE_FILTERLIST_GEOMETRY \r\n#define FEATURE_FILTERLIST_LAYEREFFECT \r\n") +
        file.readAll() + kProbes;
    const char* text = source.constData();
    const size_t length = static_cast<size_t>(source.size());
    cl_int err = CL_SUCCESS;
    cl_program p = m->api().clCreateProgramWithSource(context, 1, &text, &length, &err);
    cl_device_id device = m->device(MP_CALCMODE_OPENCL_CPU);
    if (err != CL_SUCCESS) {
        ADD_FAILURE() << "clCreateProgramWithSource " << err;
        return nullptr;
    }
    err = m->api().clBuildProgram(p, 1, &device, "-cl-mad-enable", nullptr, nullptr);
    if (err != CL_SUCCESS) {
        testing::internal::CaptureStdout();
        m->checkBuildErr(err, "probe program", device, p);
        ADD_FAILURE() << testing::internal::GetCapturedStdout();
        m->api().clReleaseProgram(p);
        return nullptr;
    }
    program = p;
    return program;
}

// Runs probe `name` over `items` work items with the given buffers as arguments, in order; buffers marked
// as output are read back.
struct Arg {
    void* data;
    size_t bytes;
    bool output;
};

void runProbe(const char* name, size_t items, std::vector<Arg> args) {
    OpenCLManager* m = OpenCLManager::instance();
    const MP_OpenCLApi& api = m->api();
    cl_context context = m->context(MP_CALCMODE_OPENCL_CPU);
    cl_command_queue queue = m->queue(MP_CALCMODE_OPENCL_CPU);
    cl_program program = probeProgram();
    ASSERT_NE(program, nullptr);
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = api.clCreateKernel(program, name, &err);
    ASSERT_EQ(err, CL_SUCCESS) << name;
    std::vector<cl_mem> buffers;
    for (cl_uint i = 0; i < args.size(); ++i) {
        cl_mem b = api.clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, args[i].bytes,
                                      args[i].data, &err);
        ASSERT_EQ(err, CL_SUCCESS);
        buffers.push_back(b);
        api.clSetKernelArg(kernel, i, sizeof b, &b);
    }
    const size_t global = items;
    ASSERT_EQ(api.clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr),
              CL_SUCCESS);
    // The queue may run out of order: the kernel ends before anything is read.
    ASSERT_EQ(api.clFinish(queue), CL_SUCCESS);
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].output)
            api.clEnqueueReadBuffer(queue, buffers[i], CL_TRUE, 0, args[i].bytes, args[i].data, 0, nullptr,
                                    nullptr);
    api.clFinish(queue);
    for (cl_mem b : buffers)
        api.clReleaseMemObject(b);
    api.clReleaseKernel(kernel);
}

class OpenCLProgram : public OpenCLTest {};

TEST_F(OpenCLProgram, TheDeviceRecordHasTheHostLayout) {
    auto params = zeroParams();
    params->width = 4711;
    params->lx[1000] = -3;
    int out[6] = {};
    runProbe("probe_offsets", 1, {{out, sizeof out, true}, {params.get(), sizeof(Params), false}});
    EXPECT_EQ(out[0], 320);
    EXPECT_EQ(out[1], 328);
    EXPECT_EQ(out[2], 472);
    EXPECT_EQ(out[3], 10712);
    EXPECT_EQ(out[4], 4711);
    EXPECT_EQ(out[5], -3);
}

TEST_F(OpenCLProgram, LayerMethodsMatchTheCPUAndAddFiveOfTheirOwn) {
    // Colour pairs (base, effect) over the corners and the middle of the range.
    const float v[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f};
    std::vector<std::array<float, 6>> pairs;
    for (float b : v)
        for (float e : v)
            pairs.push_back({b, e, 1.0f - b, e * 0.5f, (b + e) * 0.5f, 1.0f - e});
    const size_t n = pairs.size();
    for (int method = 0; method <= 31; ++method) {
        for (float opacity : {1.0f, 0.6f}) {
            std::vector<float> in = {static_cast<float>(method), opacity};
            for (const auto& p : pairs)
                in.insert(in.end(), p.begin(), p.end());
            std::vector<float> out(n * 3, -1.0f);
            runProbe("probe_layer", n,
                     {{in.data(), in.size() * sizeof(float), false},
                      {out.data(), out.size() * sizeof(float), true}});
            for (size_t i = 0; i < n; ++i) {
                const auto& p = pairs[i];
                const MP_RGB cpu =
                    MP_calcLayerMethodOpacity({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, method, opacity);
                EXPECT_NEAR(out[i * 3], cpu.r, 1e-4f)
                    << "method " << method << " opacity " << opacity << " pair " << i;
                EXPECT_NEAR(out[i * 3 + 1], cpu.g, 1e-4f)
                    << "method " << method << " opacity " << opacity << " pair " << i;
                EXPECT_NEAR(out[i * 3 + 2], cpu.b, 1e-4f)
                    << "method " << method << " opacity " << opacity << " pair " << i;
            }
        }
    }

    // Device-only methods over a grey base, and ids beyond 36 that act as method 0.
    const struct {
        int method;
        float base, effect, expected;
    } own[] = {
        {34, 0.5f, 1.0f, 0.74975f},    // highlights: q = 1.5 * 0.333, half the effect
        {32, 0.5f, 1.0f, 0.75025f},    // shadows: q = 1 - 0.4995
        {33, 0.5f, 1.0f, 0.9995f},     // mid-tones: q = 1 - 0.0005 * 2
        {35, 0.5f, 1.0f, 0.99900175f}, // greys: d = 0.0004995 only (0.333, not a third), q = (1 - d)^4
        {36, 0.5f, 1.0f, 0.57474874f}, // colours: q = d^(1/4)
        {40, 0.5f, 0.8f, 0.8f},        {37, 0.2f, 1.4f, 1.0f}, // taken as it is, then clamped
        {-2, 0.2f, 0.3f, 0.3f},
    };
    for (const auto& c : own) {
        std::vector<float> in = {
            static_cast<float>(c.method), 1.0f, c.base, c.base, c.base, c.effect, c.effect, c.effect};
        std::vector<float> out(3, -1.0f);
        runProbe(
            "probe_layer", 1,
            {{in.data(), in.size() * sizeof(float), false}, {out.data(), out.size() * sizeof(float), true}});
        for (float o : out)
            EXPECT_NEAR(o, c.expected, 1e-5f) << "method " << c.method;
    }
}

TEST_F(OpenCLProgram, TheMaskWeightUsesTheImageRowOfABand) {
    auto params = zeroParams();
    params->width = 100;
    params->height = 9000;
    // One additive mask of intensity 1 around image row 4500, 10 % of the height high.
    float* g = params->p[1];
    g[0] = 1.0f; // additive
    g[1] = 0.2f; // horizontal half size
    g[2] = 0.1f; // vertical half size
    g[3] = 1.0f; // hard edge
    g[4] = 0.5f; // ellipse
    g[5] = 1.0f; // intensity
    g[6] = 0.5f;
    g[7] = 0.5f;
    const int at[] = {50, 0, 50, 4500, 95, 0};
    float band[3] = {}, whole[3] = {};
    params->y_offset = 4500;
    runProbe("probe_mask", 3,
             {{const_cast<int*>(at), sizeof at, false},
              {band, sizeof band, true},
              {params.get(), sizeof(Params), false}});
    params->y_offset = 0;
    runProbe("probe_mask", 3,
             {{const_cast<int*>(at), sizeof at, false},
              {whole, sizeof whole, true},
              {params.get(), sizeof(Params), false}});
    EXPECT_GT(band[0], 0.99f);    // buffer row 0 of the band is image row 4500: the centre
    EXPECT_EQ(band[0], whole[1]); // the same weight as row 4500 of a whole-image run
    EXPECT_EQ(whole[0], 0.0f);    // row 0 of the image lies outside the mask
    EXPECT_EQ(band[2], 0.0f);     // beyond the mask's half width
}

TEST_F(OpenCLProgram, CurvesMatchTheCPUTable) {
    const float points[][12] = {
        {0.0f, 0.0f, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f},
        {0.0f, 0.1f, 0.15f, 0.4f, 0.35f, 0.5f, 0.6f, 0.55f, 0.85f, 0.9f, 1.0f, 0.95f},
        {0.0f, 1.0f, 0.3f, 0.2f, 0.5f, 0.9f, 0.7f, 0.1f, 0.9f, 0.8f, 1.0f, 0.0f}, // overshoots, clamped
    };
    std::vector<float> table(65536);
    for (const auto& c : points) {
        auto params = zeroParams();
        std::copy(c, c + 12, params->p[0]);
        MP_calcSplineCoefficients(c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5], c[7], c[9], c[11],
                                  params.get());
        MP_cubicSplineTable(0, 65536, table.data(), c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5],
                            c[7], c[9], c[11]);
        std::vector<float> out(2 * 65536, -1.0f);
        runProbe("probe_spline", 65536,
                 {{out.data(), out.size() * sizeof(float), true}, {params.get(), sizeof(Params), false}});
        float worstCoeff = 0.0f, worstPoints = 0.0f;
        for (int i = 0; i < 65536; ++i) {
            worstCoeff = std::max(worstCoeff, std::fabs(out[2 * i] - table[i]));
            worstPoints = std::max(worstPoints, std::fabs(out[2 * i + 1] - table[i]));
        }
        EXPECT_LE(worstCoeff, 1e-5f) << c[3];
        EXPECT_LE(worstPoints, 1e-5f) << c[3];
    }
}

// The wrapping samplers reach the right pixel from any distance: a neighbourhood wider than a narrow
// panorama must not read outside the buffer.
TEST_F(OpenCLProgram, WrappingSamplersWrapAnyDistance) {
    std::vector<uint16_t> image(5 * 3 * 3, 0);
    for (int i = 0; i < 15; ++i)
        image[i * 3] = static_cast<uint16_t>(i);
    const struct {
        int x, y, sampler, expected; // expected: pixel index y * 5 + x after wrapping
    } cases[] = {
        {-1, 1, 0, 9},   {5, 1, 0, 5}, {-7, 1, 0, 8},  {13, 2, 0, 13}, {-16, 0, 0, 4}, // one row, x wrapped
        {-1, -1, 1, 14}, {6, 4, 1, 6}, {-11, 7, 1, 9}, {12, -5, 1, 7},                 // both wrapped
    };
    const size_t n = sizeof cases / sizeof cases[0];
    std::vector<int> in;
    for (const auto& c : cases)
        in.insert(in.end(), {c.x, c.y, c.sampler});
    std::vector<float> out(n, -1.0f);
    runProbe("probe_wrap", n,
             {{in.data(), in.size() * sizeof(int), false},
              {image.data(), image.size() * 2, false},
              {out.data(), out.size() * sizeof(float), true}});
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(out[i], static_cast<float>(cases[i].expected), 1e-3f) << "case " << i;
}

TEST_F(OpenCLProgram, NeighbourhoodRadiusAndStepMatchTheCPU) {
    const float sliders[] = {0.0f, 0.001f, 0.1f, 0.37f, 1.0f, 2.0f, -1.0f};
    const size_t n = sizeof sliders / sizeof sliders[0];
    for (int loopstep : {1, 3, 0}) {
        auto params = zeroParams();
        params->previewscalingfactor = 1.0f;
        params->unit_kernel_multiplier = 1.0f;
        params->loopstep = loopstep;
        params->gpu_loopstep_mulitplier = params->cpu_loopstep_mulitplier = 17.5f;
        std::vector<int> out(2 * n, -1);
        runProbe("probe_frame", n,
                 {{const_cast<float*>(sliders), sizeof sliders, false},
                  {out.data(), out.size() * sizeof(int), true},
                  {params.get(), sizeof(Params), false}});
        for (size_t i = 0; i < n; ++i) {
            const MP_RadiusStep cpu = MP_calcLoopstep(sliders[i], 500.0f, params.get());
            EXPECT_EQ(out[2 * i], cpu.radius) << "slider " << sliders[i] << " loopstep " << loopstep;
            EXPECT_EQ(out[2 * i + 1], cpu.step) << "slider " << sliders[i] << " loopstep " << loopstep;
        }
    }
}

} // namespace
