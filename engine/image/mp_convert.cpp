#include "mp_convert.h"

#include "../mp_console.h"
#include "../mp_row_dispatch.h"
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
//   aux[1]         export: the 65536-entry table value -> float; float import: its power table, or null
//                  for the scalar formula
//   ival[0]        8-bit import and export: bytes per pixel (3 or 4)
//   ival[1]        8- and 16-bit export: the bitmap's pitch in bytes
//   ival[2]        8- and 16-bit export: the first scan line; a task's range counts from it
//   aux[2]         float import's scan pass: two floats per scan line, the range of the finite values of the
//                  lines a task scanned, in the slot of its first line
//   fval[0..3]     float import: minimum, maximum, exponent, range

static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2,
              "8-bit bitmaps hold their bytes as blue, green, red");

namespace {

constexpr int kJobBitmap = 0;
constexpr int kJobTable = 1;
constexpr int kJobRanges = 2;
constexpr int kJobPixelStep = 0;
constexpr int kJobPitch = 1;
constexpr int kJobFirstLine = 2;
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

// The scan lines first..end as row tasks; when the abort flag kept a task from starting, the calling thread
// converts them all (a line converts to the same bytes twice).
int runRowsComplete(MP_TaskFunc rows, PreviewJobRecord& job, int first, int end) {
    if (first >= end)
        return MP_CONVERT_OK;
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &job};
    // MP_RunSlices cuts 0..n: the slices are offset by `first` through the job's first line.
    job.ival[kJobFirstLine] = first;
    if (!MP_RunSlices(rows, tmpl, end - first)) {
        tmpl.firstRow = 0;
        tmpl.endRow = end - first;
        rows(tmpl);
    }
    return MP_CONVERT_OK;
}

inline size_t engineRowValues(const PreviewJobRecord* job) { return static_cast<size_t>(job->width) * 3; }

inline uint16_t* engineRow(const PreviewJobRecord* job, int scanLine) {
    return static_cast<uint16_t*>(job->dst) + static_cast<size_t>(job->height - 1 - scanLine) * engineRowValues(job);
}

constexpr int kLanes = 8;

// One value of the float import's scan pass: negative values and NaN become 0, +Inf the largest finite
// float; only finite values (negatives as 0) fold into the lane's minimum and maximum.
MP_ROW_INLINE void scanFloatValue(float& value, float& lo, float& hi) {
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

MP_ROW_INLINE uint32_t floatBits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Scans one line in lanes, so that the loop vectorises. A group of values is written back only when one of
// them changed (compared bit for bit, so -0 still becomes +0): a clean bitmap is only read.
MP_ROW_CLONES void scanFloatLine(float* __restrict row, size_t n, float* __restrict lo, float* __restrict hi) {
    size_t j = 0;
    for (; j + kLanes <= n; j += kLanes) {
        float clean[kLanes];
        uint32_t changed = 0;
        for (int k = 0; k < kLanes; ++k) {
            clean[k] = row[j + k];
            scanFloatValue(clean[k], lo[k], hi[k]);
            changed |= floatBits(clean[k]) ^ floatBits(row[j + k]);
        }
        if (changed)
            std::memcpy(row + j, clean, sizeof clean);
    }
    for (; j < n; ++j)
        scanFloatValue(row[j], lo[0], hi[0]);
}

// The scan pass as a row task: cleans the task's scan lines and leaves the smallest and the largest finite
// value it met (+Inf and 0 when there is none) in the slot of its first line.
void floatScanRows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    auto* bits = static_cast<uint8_t*>(const_cast<void*>(job->src));
    float lo[kLanes], hi[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        lo[k] = std::numeric_limits<float>::infinity();
        hi[k] = 0.0f;
    }
    const size_t n = engineRowValues(job);
    for (int i = t.firstRow; i < t.endRow; ++i)
        scanFloatLine(reinterpret_cast<float*>(bits + static_cast<size_t>(i) * static_cast<size_t>(job->stride)), n, lo, hi);
    for (int k = 1; k < kLanes; ++k) {
        lo[0] = lo[k] < lo[0] ? lo[k] : lo[0];
        hi[0] = hi[k] > hi[0] ? hi[k] : hi[0];
    }
    float* slot = static_cast<float*>(job->aux[kJobRanges]) + 2 * static_cast<size_t>(t.firstRow);
    slot[0] = lo[0];
    slot[1] = hi[0];
}

// --- the float import's power -----------------------------------------------------------------------------
//
// A value x becomes trunc(clamp(powf(t, e) * 65535, 0, 65535)) with t = (x - minimum) / range. Only the
// integer is kept, so a cheaper power that is known to lie close enough to powf's gives the same integer
// wherever no integer lies near the result; only values near an integer step take the scalar formula.
//
// The approximation, for 2^-126 <= t < 2: t = 2^E (1 + M / 2^23) with M = J * 2^17 + m (J the top 6 bits of
// the mantissa, m < 2^17). With t0 = 2^E (1 + J / 64), t = t0 (1 + q), q = m / (2^23 + J * 2^17) < 2^-6, and
//     A = 65535 t0^e * (1 + c1 q + c2 q^2 + c3 q^3 + c4 q^4),  c_k = binomial(e, k),
// in double, with 65535 t0^e from a per-run table over (E, J) and 1 / (2^23 + J * 2^17) from a table over J.
// Error bound, relative to V = 65535 t^e:
//   - truncation of the binomial series after q^4: at most |c5| q^5 (1 + q)^max(0, e - 5) <= |c5| 2^-30 for
//     0 < e <= 4;
//   - rounding in double: the table's pow (below one double ulp), the scaling, the quotient and about ten
//     multiplications and additions of values near 1 stay below 1e-13 together;
// so |A - V| <= d V with d = |c5| 2^-30 + 1e-13. For the scalar result: powf is accurate to one ulp (glibc's
// documented bound), |r - t^e| <= 2^-23 t^e, and the product with 65535 rounds once more (2^-24), so
//     |fl(r * 65535) - A| <= (2^-23 + 2^-24 + 2^-47 + d) / (1 - d) * A,
// taken with 1 % margin (which also covers the rounding of A -+ bound). When no integer lies in
// [A - bound, A + bound] (both ends limited to 65535), trunc of the scalar result is trunc(A - bound).
// Outside the table: t = +0 gives 0 (0^e = 0); 2 <= t <= +Inf gives 65535 (t^e > 1 by far, e >= 2^-10);
// t below 2^Estart with 65535 * 2^(Estart e) <= 0.5 gives 0; negatives, -0, NaN and the tiny values left
// take the scalar formula.

constexpr int kPowJBits = 6;
constexpr int kPowShift = 23 - kPowJBits;
constexpr int32_t kPowTwoBits = 0x40000000;  // 2.0f
constexpr int32_t kPowInfBits = 0x7F800000;  // +Inf
constexpr int kPowBlock = 256;

struct FloatPowerTable {
    double c[4] = {};
    double bound = 0.0;
    int32_t lowBits = 0;  // first value of the table (2^Estart)
    int32_t zeroBits = 1; // below this (and from +0 on) the result is 0
    double inv[1 << kPowJBits] = {};
    std::unique_ptr<double[]> a0; // 65535 t0^e, from lowBits up to 2.0 in steps of 2^kPowShift bits
};

// Builds the table for exponent e; false when the exponent lies outside the range the bound is proved for
// (the scalar formula then runs for every value).
bool buildFloatPowerTable(float exponent, FloatPowerTable& T) {
    const double e = exponent;
    if (!(e >= 1.0 / 1024.0 && e <= 4.0))
        return false;
    const double c1 = e, c2 = c1 * (e - 1.0) / 2.0, c3 = c2 * (e - 2.0) / 3.0, c4 = c3 * (e - 3.0) / 4.0;
    const double c5 = c4 * (e - 4.0) / 5.0;
    const double d = std::fabs(c5) * std::ldexp(1.0, -30) + 1e-13;
    T.c[0] = c1;
    T.c[1] = c2;
    T.c[2] = c3;
    T.c[3] = c4;
    T.bound = (std::ldexp(1.0, -23) + std::ldexp(1.0, -24) + std::ldexp(1.0, -47) + d) / (1.0 - d) * 1.01;
    // Every t < 2^Estart gives 65535 t^e < 65535 * 2^(-17) < 0.5 when Estart <= -17 / e.
    const double lowest = std::floor(-17.0 / e);
    const int estart = lowest < -126.0 ? -126 : static_cast<int>(lowest);
    T.lowBits = (estart + 127) << 23;
    T.zeroBits = lowest < -126.0 ? 1 : T.lowBits;
    for (int j = 0; j < (1 << kPowJBits); ++j)
        T.inv[j] = 1.0 / (8388608.0 + static_cast<double>(j) * (1 << kPowShift));
    const int32_t count = (kPowTwoBits - T.lowBits) >> kPowShift;
    T.a0.reset(new (std::nothrow) double[count]);
    if (!T.a0)
        return false;
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t b = static_cast<uint32_t>(T.lowBits) + (static_cast<uint32_t>(k) << kPowShift);
        float t0;
        std::memcpy(&t0, &b, sizeof t0);
        T.a0[k] = 65535.0 * std::pow(static_cast<double>(t0), e);
    }
    return true;
}

// An engine value from v = t^e * 65535, limited to 0..65535 and truncated. Written so that a NaN (never
// expected after the scan pass) also lands on 0.
MP_ROW_INLINE uint16_t engineValueOf(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    return static_cast<uint16_t>(v);
}

// The scalar formula of one value.
inline uint16_t floatImportValue(float x, float minimum, float range, float exponent) {
    return engineValueOf(std::pow((x - minimum) / range, exponent) * 65535.0f);
}

// One block of at most kPowBlock values through the approximation; exact[j] is set where the scalar formula
// has to decide.
MP_ROW_CLONES_WIDE void powerBlock(const float* __restrict in, uint16_t* __restrict out, uint8_t* __restrict exact,
                              int n, float minimum, float range, const double* __restrict a0,
                              const double* __restrict inv, const double* __restrict c, double bound,
                              int32_t lowBits, int32_t zeroBits) {
    const double c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3];
    const int32_t lowIndex = lowBits >> kPowShift;
    const int32_t lastIndex = ((kPowTwoBits - lowBits) >> kPowShift) - 1;
    const uint32_t tableSpan = static_cast<uint32_t>(kPowTwoBits - lowBits);
    const uint32_t fullSpan = static_cast<uint32_t>(kPowInfBits - kPowTwoBits);
    // The classes are masks on 32-bit values, without a branch, so the loop runs as vectors.
    for (int j = 0; j < n; ++j) {
        const float t = (in[j] - minimum) / range;
        uint32_t bits;
        std::memcpy(&bits, &t, sizeof bits);
        // All-ones masks of the classes (they do not overlap).
        const int32_t zero = -static_cast<int32_t>(bits < static_cast<uint32_t>(zeroBits));        // +0 .. below the table
        const int32_t table = -static_cast<int32_t>(bits - static_cast<uint32_t>(lowBits) < tableSpan); // 2^Estart <= t < 2
        const int32_t full = -static_cast<int32_t>(bits - static_cast<uint32_t>(kPowTwoBits) <= fullSpan); // 2 <= t <= +Inf
        // Lanes outside the table read an entry inside it and drop the result.
        int32_t k = static_cast<int32_t>(bits >> kPowShift) - lowIndex;
        k = k > 0 ? k : 0;
        k = k < lastIndex ? k : lastIndex;
        const double q = static_cast<double>(static_cast<int32_t>(bits & ((1u << kPowShift) - 1))) *
                         inv[(bits >> kPowShift) & ((1u << kPowJBits) - 1)];
        const double A = a0[k] * (1.0 + q * (c1 + q * (c2 + q * (c3 + q * c4))));
        const double B = A * bound;
        // A stays below 65535 * 2^4 * 1.1 for t < 2 (and for the lanes outside the table, which read an entry
        // of it), so the conversions cannot overflow; the limit to 65535 follows on the integers.
        int32_t il = static_cast<int32_t>(A - B);
        int32_t ih = static_cast<int32_t>(A + B);
        il = il < 65535 ? il : 65535;
        ih = ih < 65535 ? ih : 65535;
        const int32_t step = -static_cast<int32_t>(il != ih);
        out[j] = static_cast<uint16_t>((il & table) | (65535 & full));
        exact[j] = static_cast<uint8_t>((~(zero | table | full) | (table & step)) & 1);
    }
}

// One block with e == 1: powf(t, 1) is t itself.
MP_ROW_CLONES void linearBlock(const float* __restrict in, uint16_t* __restrict out, size_t n, float minimum,
                               float range) {
    for (size_t j = 0; j < n; ++j)
        out[j] = engineValueOf((in[j] - minimum) / range * 65535.0f);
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

template <int Step>
void engineToBytes(const uint16_t* __restrict in, uint8_t* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        uint8_t* p = out + static_cast<size_t>(Step) * x;
        p[FI_RGBA_RED] = static_cast<uint8_t>(in[3 * static_cast<size_t>(x) + 0] >> 8);
        p[FI_RGBA_GREEN] = static_cast<uint8_t>(in[3 * static_cast<size_t>(x) + 1] >> 8);
        p[FI_RGBA_BLUE] = static_cast<uint8_t>(in[3 * static_cast<size_t>(x) + 2] >> 8);
        if (Step == 4)
            p[FI_RGBA_ALPHA] = 255;
    }
}

// The 8- and 16-bit exports: the checks (MP_CONVERT_REJECTED with the error line on a mismatch), then the
// lines as row tasks.
int runExport(const char* function, MP_TaskFunc rows, const BitmapCheck& want, FIBITMAP* bitmap,
              const uint16_t* src, int width, int height, int firstLine, int endLine) {
    if (!bitmapMatches(function, bitmap, src, width, height, 0, want))
        return MP_CONVERT_REJECTED;
    if (firstLine < 0 || endLine > height || firstLine > endLine) {
        MP_Console("%s: scan lines %d..%d outside the bitmap's %d\r\n", function, firstLine, endLine, height);
        return MP_CONVERT_REJECTED;
    }
    PreviewJobRecord job;
    job.width = width;
    job.height = height;
    job.src = src;
    job.aux[kJobBitmap] = bitmap;
    job.ival[kJobPixelStep] = static_cast<int>(FreeImage_GetBPP(bitmap) / 8);
    job.ival[kJobPitch] = static_cast<int>(FreeImage_GetPitch(bitmap));
    return runRowsComplete(rows, job, firstLine, endLine);
}

// The line's bytes from `used` up to the pitch.
inline void clearPadding(uint8_t* line, size_t used, const PreviewJobRecord* job) {
    const size_t pitch = static_cast<size_t>(static_cast<unsigned>(job->ival[kJobPitch]));
    if (pitch > used)
        std::memset(line + used, 0, pitch - used);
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
    const auto* power = static_cast<const FloatPowerTable*>(job->aux[kJobTable]);
    const size_t n = engineRowValues(job);
    for (int i = t.firstRow; i < t.endRow; ++i) {
        const auto* in = reinterpret_cast<const float*>(bits + static_cast<size_t>(i) * static_cast<size_t>(job->stride));
        uint16_t* out = engineRow(job, i);
        if (exponent == 1.0f) {
            linearBlock(in, out, n, minimum, range);
            continue;
        }
        if (!power) {
            for (size_t j = 0; j < n; ++j)
                out[j] = floatImportValue(in[j], minimum, range, exponent);
            continue;
        }
        for (size_t j0 = 0; j0 < n; j0 += kPowBlock) {
            const int m = n - j0 < static_cast<size_t>(kPowBlock) ? static_cast<int>(n - j0) : kPowBlock;
            uint8_t exact[kPowBlock + 8];
            powerBlock(in + j0, out + j0, exact, m, minimum, range, power->a0.get(), power->inv, power->c,
                       power->bound, power->lowBits, power->zeroBits);
            std::memset(exact + m, 0, 8);
            // The few values near a step (about one in fifty) through the scalar formula: groups of eight
            // flags without one are passed over whole.
            for (int g = 0; g < m; g += 8) {
                uint64_t flags;
                std::memcpy(&flags, exact + g, sizeof flags);
                if (!flags)
                    continue;
                for (int j = g; j < g + 8 && j < m; ++j)
                    if (exact[j])
                        out[j0 + j] = floatImportValue(in[j0 + j], minimum, range, exponent);
            }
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

void MP_ToFreeImage8Rows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    auto* bitmap = static_cast<FIBITMAP*>(job->aux[kJobBitmap]);
    const auto* src = static_cast<const uint16_t*>(job->src);
    const size_t n = engineRowValues(job);
    const int step = job->ival[kJobPixelStep];
    for (int i = t.firstRow + job->ival[kJobFirstLine]; i < t.endRow + job->ival[kJobFirstLine]; ++i) {
        const uint16_t* in = src + static_cast<size_t>(job->height - 1 - i) * n;
        uint8_t* out = FreeImage_GetScanLine(bitmap, i);
        if (step == 4)
            engineToBytes<4>(in, out, job->width);
        else
            engineToBytes<3>(in, out, job->width);
        clearPadding(out, static_cast<size_t>(step) * static_cast<size_t>(job->width), job);
    }
}

void MP_ToFreeImageRGB16Rows(TaskFuncParams t) {
    const auto* job = static_cast<const PreviewJobRecord*>(t.job);
    auto* bitmap = static_cast<FIBITMAP*>(job->aux[kJobBitmap]);
    const auto* src = static_cast<const uint16_t*>(job->src);
    const size_t n = engineRowValues(job);
    static_assert(sizeof(FIRGB16) == 6, "a 48-bit pixel holds red, green and blue as the engine does");
    for (int i = t.firstRow + job->ival[kJobFirstLine]; i < t.endRow + job->ival[kJobFirstLine]; ++i) {
        uint8_t* out = FreeImage_GetScanLine(bitmap, i);
        std::memcpy(out, src + static_cast<size_t>(job->height - 1 - i) * n, n * sizeof(uint16_t));
        clearPadding(out, n * sizeof(uint16_t), job);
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

    // Scan pass, as row tasks: clean the values in the bitmap and find the range of the finite ones (each
    // task's range, folded here; minimum and maximum do not depend on the order). The minimum starts above
    // every finite value, so that the darkest value maps to 0 even in files whose values all lie above
    // 100000000; with no finite value at all it falls back to 100000000. Without memory for the slots the
    // calling thread scans every line itself.
    PreviewJobRecord scan;
    scan.width = width;
    scan.height = height;
    scan.stride = pitch;
    scan.src = bits;
    float single[2];
    std::unique_ptr<float[]> slots(new (std::nothrow) float[2 * static_cast<size_t>(height)]);
    int slotCount = 1;
    if (slots) {
        for (int i = 0; i < height; ++i) {
            slots[2 * static_cast<size_t>(i)] = std::numeric_limits<float>::infinity();
            slots[2 * static_cast<size_t>(i) + 1] = 0.0f;
        }
        scan.aux[kJobRanges] = slots.get();
        slotCount = height;
        if (runRows(floatScanRows, scan) != MP_CONVERT_OK)
            return MP_CONVERT_INCOMPLETE;
    } else {
        scan.aux[kJobRanges] = single;
        floatScanRows({0, 0, 0, height, 0, 1, nullptr, &scan});
    }
    const float* ranges = slots ? slots.get() : single;
    float minimum = ranges[0];
    float maximum = ranges[1];
    for (int i = 1; i < slotCount; ++i) {
        minimum = ranges[2 * static_cast<size_t>(i)] < minimum ? ranges[2 * static_cast<size_t>(i)] : minimum;
        maximum = ranges[2 * static_cast<size_t>(i) + 1] > maximum ? ranges[2 * static_cast<size_t>(i) + 1] : maximum;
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
    FloatPowerTable power; // e == 1 needs no power
    if (job.fval[kJobExponent] != 1.0f && buildFloatPowerTable(job.fval[kJobExponent], power))
        job.aux[kJobTable] = &power;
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

int MP_ToFreeImage8(int width, int height, FIBITMAP* bitmap, const uint16_t* src, int firstLine, int endLine) {
    return runExport("MP_ToFreeImage8", MP_ToFreeImage8Rows, {FIT_BITMAP, 24, 32, false}, bitmap, src, width, height,
                     firstLine, endLine);
}

int MP_ToFreeImageRGB16(int width, int height, FIBITMAP* bitmap, const uint16_t* src, int firstLine, int endLine) {
    return runExport("MP_ToFreeImageRGB16", MP_ToFreeImageRGB16Rows, {FIT_RGB16, 48, 48, false}, bitmap, src, width,
                     height, firstLine, endLine);
}
