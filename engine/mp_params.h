// The parameter record of every pixel kernel, the task argument and the two process-wide job records.
//
// Params is the byte image of the structure the OpenCL kernel program declares: the same 12736 bytes go to
// the device, so field order, widths and offsets are fixed (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MP_MAX_PARAMETER = 10;
constexpr int MP_MAX_PARAMETERSETS = 256;
constexpr int MP_MAX_GEOMETRYSETS = 32;
constexpr int MP_MAX_KERNEL_HEIGHT = 500;
constexpr int MP_KERNEL_LX_SIZE = 2 * MP_MAX_KERNEL_HEIGHT + 1;

struct Params {
    int32_t loopstep;
    float lumr, lumg, lumb;
    float lummin, lummax;
    float previewscalingfactor;
    float kernel_exponent;
    float anim_count;
    float gpu_loopstep_mulitplier;
    float cpu_loopstep_mulitplier;
    float unit_kernel_multiplier;
    int32_t panoramamode;
    int32_t geometry_needed;
    int32_t geometry_addidx[MP_MAX_GEOMETRYSETS];
    int32_t geometry_addam;
    int32_t geometry_subidx[MP_MAX_GEOMETRYSETS];
    int32_t geometry_subam;
    int32_t width;
    int32_t height;
    int32_t y_offset;
    float a[7], b[7], c[7], d[7], xp[7];
    float p[MP_MAX_PARAMETER][MP_MAX_PARAMETERSETS];
    int16_t lx[MP_KERNEL_LX_SIZE];
    int32_t depthmapwidth;  // reserved
    int32_t depthmapheight; // reserved
    uint64_t depthmap;      // reserved reference, never read
};

static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "32-bit fields");
static_assert(sizeof(Params) == 12736, "Params must match the device structure byte for byte");
static_assert(offsetof(Params, loopstep) == 0);
static_assert(offsetof(Params, lumr) == 4);
static_assert(offsetof(Params, lumg) == 8);
static_assert(offsetof(Params, lumb) == 12);
static_assert(offsetof(Params, lummin) == 16);
static_assert(offsetof(Params, lummax) == 20);
static_assert(offsetof(Params, previewscalingfactor) == 24);
static_assert(offsetof(Params, kernel_exponent) == 28);
static_assert(offsetof(Params, anim_count) == 32);
static_assert(offsetof(Params, gpu_loopstep_mulitplier) == 36);
static_assert(offsetof(Params, cpu_loopstep_mulitplier) == 40);
static_assert(offsetof(Params, unit_kernel_multiplier) == 44);
static_assert(offsetof(Params, panoramamode) == 48);
static_assert(offsetof(Params, geometry_needed) == 52);
static_assert(offsetof(Params, geometry_addidx) == 56);
static_assert(offsetof(Params, geometry_addam) == 184);
static_assert(offsetof(Params, geometry_subidx) == 188);
static_assert(offsetof(Params, geometry_subam) == 316);
static_assert(offsetof(Params, width) == 320);
static_assert(offsetof(Params, height) == 324);
static_assert(offsetof(Params, y_offset) == 328);
static_assert(offsetof(Params, a) == 332);
static_assert(offsetof(Params, b) == 360);
static_assert(offsetof(Params, c) == 388);
static_assert(offsetof(Params, d) == 416);
static_assert(offsetof(Params, xp) == 444);
static_assert(offsetof(Params, p) == 472);
static_assert(offsetof(Params, lx) == 10712);
static_assert(offsetof(Params, depthmapwidth) == 12716);
static_assert(offsetof(Params, depthmapheight) == 12720);
static_assert(offsetof(Params, depthmap) == 12728);

struct KernelJobRecord;
struct PreviewJobRecord;

// The argument of every engine task, passed by value.
struct TaskFuncParams {
    int tileStart;  // second (column or tile) range of the tiled kernels
    int tileEnd;
    int firstRow;   // first row or table index of the task
    int endRow;     // exclusive
    int sliceIndex;
    int sliceCount;
    Params* params;
    void* job;      // KernelJobRecord* or PreviewJobRecord*
};
static_assert(sizeof(TaskFuncParams) == 40, "the task argument is 40 bytes");

// The job record of the pixel kernels. A dispatcher fills it before its row tasks start; the tasks read
// only it, the Params record and their TaskFuncParams. Kernel families keep their own values in the
// general-purpose fields and name them in their sources.
struct KernelJobRecord {
    int width = 0;
    int height = 0;
    const uint16_t* src = nullptr;
    uint16_t* dst = nullptr;
    int layerMethod = 0;
    float opacity = 1.0f;
    Params* params = nullptr;
    int radius = 0;
    int step = 1;
    uint8_t* scratch = nullptr;
    int srcBpp = 6;
    int dstBpp = 6;
    int weightColumns = 0;      // column extent of the spatial weight table, 0 = radius
    float weightScale = 0.0f;   // index scale of the spatial weight table
    float powerExponent = 1.0f; // exponent of the power table
    uint16_t* lumPlane = nullptr; // 16-bit luminance plane of MP_calcLumPlaneRows (rows of width values)
    void* aux[8] = {};
    int ival[16] = {};
    float fval[32] = {};
};

// The job record of the operations that are not pixel kernels (resampling, display, conversions, codec,
// swirl sampler, spot search). Distinct from KernelJob so that a kernel may run one such operation.
struct PreviewJobRecord {
    int width = 0;
    int height = 0;
    int stride = 0;
    const void* src = nullptr;
    void* dst = nullptr;
    int srcWidth = 0;
    int srcHeight = 0;
    int dstWidth = 0;
    int dstHeight = 0;
    float region[4] = {};
    void* aux[8] = {};
    int ival[16] = {};
    float fval[32] = {};
    double dval[8] = {};
};

extern KernelJobRecord KernelJob;
extern PreviewJobRecord PreviewJob;
// Task templates of the two job records; a dispatcher fills its template and starts tasks with copies.
extern TaskFuncParams KernelTaskTemplate;
extern TaskFuncParams PreviewTaskTemplate;
