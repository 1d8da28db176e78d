#include "mp_convert.h"

#include "../mp_console.h"
#include "../mp_settings.h"
#include "../mp_tasks.h"

#include <FreeImage.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

// The values of one conversion travel in a record of its own call (not the process-wide PreviewJob), so
// nothing a row task reads can be changed by another operation while it runs.
//   width, height  size of the bitmap and of the engine image
//   stride         the bitmap's pitch in bytes
//   src / dst      first scan line of the bitmap or the engine image, by direction
//   aux[0]         the bitmap (for FreeImage_GetScanLine)
//   aux[1]         export: the 65536-entry table value -> float
//   ival[0]        8-bit import: bytes per pixel (3 or 4)
//   fval[0..3]     float import: minimum, maximum, exponent, range

static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2,
              "8-bit bitmaps hold their bytes as blue, green, red");

namespace {

constexpr int kJobBitmap = 0;
constexpr int kJobTable = 1;
constexpr int kJobPixelStep = 0;
constexpr int kJobMin = 0;
constexpr int kJobMax = 1;
constexpr int kJobExponent = 2;
constexpr int kJobRange = 3;

// 1/65535 as a single-precision constant.
constexpr float kInv65535 = 1.5259022e-05f;

struct BitmapCheck {
    FREE_IMAGE_TYPE type;
    unsigned bitsA;       // accepted bits per pixel
    unsigned bitsB;
    bool pitchUsed;       // the pitch argument must equal the bitmap's pitch
};

// Checks the bitmap against the caller's arguments; prints one error line and returns false when they
// do not match or a pointer is null.
bool bitmapMatches(const char* function, FIBITMAP* bitmap, const void* image, int width, int height, int pitch,
                   const BitmapCheck& want) {
    if (!bitmap || !image || !FreeImage_HasPixels(bitmap) || !FreeImage_GetBits(bitmap)) {
        MP_Console("%s: no bitmap or no image\r\n", function);
        return false;
    }
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bits = FreeImage_GetBPP(bitmap);
    const unsigned bw = FreeImage_GetWidth(bitmap);
    const unsigned bh = FreeImage_GetHeight(bitmap);
    const unsigned bpitch = FreeImage_GetPitch(bitmap);
    const uint64_t rowBytes = static_cast<uint64_t>(bw) * (bits / 8);
    bool ok = type == want.type && (bits == want.bitsA || bits == want.bitsB);
    ok = ok && width > 0 && height > 0 && static_cast<uint64_t>(width) == bw &&
         static_cast<uint64_t>(height) == bh;
    ok = ok && static_cast<uint64_t>(bpitch) >= rowBytes && static_cast<uint64_t>(FreeImage_GetLine(bitmap)) >= rowBytes;
    if (want.pitchUsed)
        ok = ok && pitch >= 0 && static_cast<unsigned>(pitch) == bpitch;
    if (!ok)
        MP_Console("%s: bitmap does not match (type %d, %u bits, %u x %u, pitch %u; expected %d x %d, pitch %d)\r\n",
                   function, static_cast<int>(type), bits, bw, bh, bpitch, width, height, pitch);
    return ok;
}

int runRows(MP_TaskFunc rows, PreviewJobRecord& job) {
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &job};
    return MP_RunSlices(rows, tmpl, job.height) ? MP_CONVERT_OK : MP_CONVERT_INCOMPLETE;
}

inline size_t engineRowValues(const PreviewJobRecord* job) { return static_cast<size_t>(job->width) * 3; }

inline uint16_t* engineRow(const PreviewJobRecord* job, int scanLine) {
    return static_cast<uint16_t*>(job->dst) + static_cast<size_t>(job->height - 1 - scanLine) * engineRowValues(job);
}

constexpr int kLanes = 8;

// One value of the float import's scan pass: negative values and NaN become 0, +Inf the largest finite
// float; only finite values (negatives as 0) fold into the lane's minimum and maximum.
inline void scanFloatValue(float& value, float& lo, float& hi) {
    const float x = value;
    const bool finite = std::fabs(x) <= FLT_MAX; // false for NaN and both infinities
    float clean = x > 0.0f ? x : 0.0f;
    clean = clean < FLT_MAX ? clean : FLT_MAX;
    value = clean;
    const float forLo = finite ? clean : std::numeric_limits<float>::infinity();
    const float forHi = finite ? clean : 0.0f;
    lo = forLo < lo ? forLo : lo;
    hi = forHi > hi ? forHi : hi;
}

// Scans one line in lanes, so that the loop vectorises.
void scanFloatLine(float* __restrict row, size_t n, float* __restrict lo, float* __restrict hi) {
    size_t j = 0;
    for (; j + kLanes <= n; j += kLanes)
        for (int k = 0; k < kLanes; ++k)
            scanFloatValue(row[j + k], lo[k], hi[k]);
    for (; j < n; ++j)
        scanFloatValue(row[j], lo[0], hi[0]);
}

template <int Step>
void bytesToEngine(const uint8_t* __restrict in, uint16_t* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = in + static_cast<size_t>(Step) * x;
        out[3 * static_cast<size_t>(x) + 0] = static_cast<uint16_t>(p[FI_RGBA_RED] << 8);
        out[3 * static_cast<size_t>(x) + 1] = static_cast<uint16_t>(p[FI_RGBA_GREEN] << 8);
        out[3 * static_cast<size_t>(x) + 2] = static_cast<uint16_t>(p[FI_RGBA_BLUE] << 8);
    }
}

} // namespace

// --- row tasks -------------------------------------------------------------------------------------------

void MP_FromFreeImageRGB16Rows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    const auto* bits = static_cast<const uint8_t*>(job->src);
    const size_t rowBytes = engineRowValues(job) * sizeof(uint16_t);
    for (int i = t.firstRow; i < t.endRow; ++i)
        std::memcpy(engineRow(job, i), bits + static_cast<size_t>(i) * static_cast<size_t>(job->stride), rowBytes);
}

void MP_FromFreeImage8Rows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    auto* bitmap = static_cast<FIBITMAP*>(job->aux[kJobBitmap]);
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const uint8_t* in = FreeImage_GetScanLine(bitmap, i);
        if (job->ival[kJobPixelStep] == 4)
            bytesToEngine<4>(in, engineRow(job, i), job->width);
        else
            bytesToEngine<3>(in, engineRow(job, i), job->width);
    }
}

void MP_FromFreeImageFloatRows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    const auto* bits = static_cast<const uint8_t*>(job->src);
    const float minimum = job->fval[kJobMin];
    const float range = job->fval[kJobRange];
    const float exponent = job->fval[kJobExponent];
    const size_t n = engineRowValues(job);
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const auto* in = reinterpret_cast<const float*>(bits + static_cast<size_t>(i) * static_cast<size_t>(job->stride));
        uint16_t* out = engineRow(job, i);
        for (size_t j = 0; j < n; ++j) {
            float v = std::pow((in[j] - minimum) / range, exponent) * 65535.0f;
            // Written so that a NaN (never expected after the scan pass) also lands on 0.
            v = v > 0.0f ? v : 0.0f;
            v = v < 65535.0f ? v : 65535.0f;
            out[j] = static_cast<uint16_t>(v);
        }
    }
}

void MP_ToFreeImageFloatRows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    auto* bitmap = static_cast<FIBITMAP*>(job->aux[kJobBitmap]);
    const auto* table = static_cast<const float*>(job->aux[kJobTable]);
    const auto* src = static_cast<const uint16_t*>(job->src);
    const size_t n = engineRowValues(job);
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const uint16_t* __restrict in = src + static_cast<size_t>(job->height - 1 - i) * n;
        auto* __restrict out = reinterpret_cast<float*>(FreeImage_GetScanLine(bitmap, i));
        for (size_t j = 0; j < n; ++j)
            out[j] = table[in[j]];
    }
}

// --- entry points ----------------------------------------------------------------------------------------

int MP_FromFreeImageRGB16(int width, int height, FIBITMAP* bitmap, int pitch, uint16_t* dst) {
    if (!bitmapMatches("MP_FromFreeImageRGB16", bitmap, dst, width, height, pitch, {FIT_RGB16, 48, 48, true}))
        return MP_CONVERT_REJECTED;
    PreviewJobRecord job;
    job.width = width;
    job.height = height;
    job.stride = pitch;
    job.src = FreeImage_GetBits(bitmap);
    job.dst = dst;
    return runRows(MP_FromFreeImageRGB16Rows, job);
}

int MP_FromFreeImage8(int width, int height, FIBITMAP* bitmap, int pitch, uint16_t* dst) {
    if (!bitmapMatches("MP_FromFreeImage8", bitmap, dst, width, height, pitch, {FIT_BITMAP, 24, 32, false}))
        return MP_CONVERT_REJECTED;
    PreviewJobRecord job;
    job.width = width;
    job.height = height;
    job.dst = dst;
    job.aux[kJobBitmap] = bitmap;
    job.ival[kJobPixelStep] = static_cast<int>(FreeImage_GetLine(bitmap) / FreeImage_GetWidth(bitmap));
    return runRows(MP_FromFreeImage8Rows, job);
}

int MP_FromFreeImageFloat(int width, int height, FIBITMAP* bitmap, int pitch, uint16_t* dst) {
    if (!bitmapMatches("MP_FromFreeImageFloat", bitmap, dst, width, height, pitch, {FIT_RGBF, 96, 96, true}))
        return MP_CONVERT_REJECTED;
    uint8_t* bits = FreeImage_GetBits(bitmap);

    // Scan pass: clean the values in the bitmap and find the range of the finite ones. The minimum
    // starts above every finite value, so that the darkest value maps to 0 even in files whose values
    // all lie above 100000000; with no finite value at all it falls back to 100000000.
    float lo[kLanes], hi[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        lo[k] = std::numeric_limits<float>::infinity();
        hi[k] = 0.0f;
    }
    const size_t n = static_cast<size_t>(width) * 3;
    for (int i = 0; i < height; ++i)
        scanFloatLine(reinterpret_cast<float*>(bits + static_cast<size_t>(i) * static_cast<size_t>(pitch)), n, lo, hi);
    float minimum = lo[0];
    float maximum = hi[0];
    for (int k = 1; k < kLanes; ++k) {
        minimum = lo[k] < minimum ? lo[k] : minimum;
        maximum = hi[k] > maximum ? hi[k] : maximum;
    }
    if (minimum > FLT_MAX)
        minimum = 100000000.0f;
    if (!(minimum < maximum)) {
        maximum = minimum + 0.001f;
        // For large values the 0.001 vanishes in single precision; the range must stay above 0.
        if (!(maximum > minimum))
            maximum = std::nextafter(minimum, FLT_MAX);
    }
    const float range = maximum - minimum;
    const float add = range > 1.0f ? static_cast<float>(std::log(std::log(static_cast<double>(range)) + 1.0)) : 0.0f;
    MP_Console("Min: %f | Max: %f -> add: %f\r\n", static_cast<double>(minimum), static_cast<double>(maximum),
               static_cast<double>(add));

    PreviewJobRecord job;
    job.width = width;
    job.height = height;
    job.stride = pitch;
    job.src = bits;
    job.dst = dst;
    job.fval[kJobMin] = minimum;
    job.fval[kJobMax] = maximum;
    job.fval[kJobExponent] = 1.0f / (MP_UI_GetGamma() + add);
    job.fval[kJobRange] = range;
    return runRows(MP_FromFreeImageFloatRows, job);
}

int MP_ToFreeImageFloat(int width, int height, FIBITMAP* bitmap, const uint16_t* src) {
    if (!bitmapMatches("MP_ToFreeImageFloat", bitmap, src, width, height, 0, {FIT_RGBF, 96, 96, false}))
        return MP_CONVERT_REJECTED;
    // Only 65536 inputs exist: one power per value, not per pixel.
    std::unique_ptr<float[]> table(new (std::nothrow) float[65536]);
    if (!table) {
        MP_Console("MP_ToFreeImageFloat: out of memory\r\n");
        return MP_CONVERT_REJECTED;
    }
    const float gamma = MP_UI_GetGamma();
    for (int v = 0; v < 65536; ++v)
        table[v] = std::pow(static_cast<float>(v) * kInv65535, gamma);

    PreviewJobRecord job;
    job.width = width;
    job.height = height;
    job.src = src;
    job.aux[kJobBitmap] = bitmap;
    job.aux[kJobTable] = table.get();
    return runRows(MP_ToFreeImageFloatRows, job);
}
