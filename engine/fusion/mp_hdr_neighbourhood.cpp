/*
 * Turns a 3-channel 16-bit image into one weight a pixel, from how strongly the pixel's
 * surroundings differ from it. Each entry point hands its NeighbourRun to runNeighbourKernel,
 * which sets up the window, the scratch buffer and the job, then runs the plane, table and window
 * tasks. The tasks pass nothing to each other directly: planes travel through the scratch buffer,
 * curves through the shared work tables, and settings through KernelJob and
 * MP_CurrentWeightWindow. A phase must therefore be complete before the next one reads its
 * results. The window tasks share one shape: closeness of the pixel's level to s3, times a measure
 * taken over the window, times W.
 */
#include "mp_hdr_neighbourhood.h"

#include "mp_weight_frame.h"
#include "mp_weight_window.h"

#include "../filters/tone/mp_lumplane.h"
#include "../mp_row_dispatch.h"
#include "../mp_table_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// KernelJob values of the family (beside those of the weight frame: fval[0] s3, fval[1] W, fval[2] bp,
// fval[3] s5): aux[1] and aux[2] the planes in the scratch buffer, lumPlane the u16 luminance plane, and the
// window in MP_CurrentWeightWindow.

using namespace mp_weights;

namespace {

// Dividing std::log by this gives the base 2 logarithm, so a difference of 1 between two logs
// means a doubling.
constexpr float kLn2 = 0.6931472f;

// Both factors are widened before the multiplication, so the offset of a late row in a large image
// cannot overflow int.
inline size_t at(int width, int y) { return static_cast<size_t>(y) * static_cast<size_t>(width); }

// The cast is unchecked: a window task must ask for the same element type that the plane task of
// its run wrote.
template <class T>
inline T* planeOf(const KernelJobRecord& job, int k) {
    return static_cast<T*>(job.aux[k]);
}

// The spatial weight of offset (kx, ky).
inline const float* spatialRow(int ky) {
    // The pointer is moved to the centre column, so callers index it with a signed kx. Row ky = 0
    // lies MP_MAX_KERNEL_HEIGHT rows into the table, which leaves room for negative ky as well.
    return MP_SpatialWeights + static_cast<size_t>(MP_MAX_KERNEL_HEIGHT + ky) * MP_WEIGHT_TABLE_SIZE +
           MP_MAX_KERNEL_HEIGHT;
}

// Visits the window of pixel (x, y) on the grid anchored at its clipped first row and column, in steps of
// `step`: fn(row index of the sample's row, sample column, kx, ky). Returns the number of samples.
template <class Fn>
MP_ROW_INLINE int scanWindow(const MP_WeightWindow& win, int step, int x, int y, int width, int height, Fn&& fn) {
    int ky0, ky1;
    MP_WindowSpan(y, win.radius, height, ky0, ky1);
    int n = 0;
    // With a step above 1 the grid starts at the clipped edge and not at the pixel, so the centre
    // may be skipped. A span of -3..3 in steps of 2 visits -3, -1, 1, 3, while one clipped to 0..3
    // visits 0 and 2.
    for (int ky = ky0; ky <= ky1; ky += step) {
        int kx0, kx1;
        // Each row has its own half-width, so the window need not be a rectangle. The table is
        // offset so that negative ky finds its entry.
        MP_WindowSpan(x, win.half[MP_MAX_KERNEL_HEIGHT + ky], width, kx0, kx1);
        const size_t row = at(width, y + ky);
        for (int kx = kx0; kx <= kx1; kx += step) {
            fn(row, x + kx, kx, ky);
            ++n;
        }
    }
    // Clipping and step both change the count, so a plain average has to divide by this value and
    // not by a fixed window area.
    return n;
}

// Float luminance of a pixel on 0..1 (the clamped luminance weights of the record).
inline float floatLum(const MP_LumWeights& l, const uint16_t* s) {
    return static_cast<float>(s[0]) * kX * l.r + static_cast<float>(s[1]) * kX * l.g +
           static_cast<float>(s[2]) * kX * l.b;
}

// An integer table entry from a float on 0..65535, clamped (NaN as 0).
inline int levelEntry(float v) { return MP_TableIndex(v * 65535.0f); }

// --- the run ------------------------------------------------------------------------------------------------

enum PlaneBytes { kPlane2 = 2, kPlane4 = 4, kPlane8 = 8 };

// Describes one kernel as data for runNeighbourKernel. The table task may be null, but plane and
// window are run without a check and must be set.
struct NeighbourRun {
    MP_TaskFunc table = nullptr;     // table phase (after the plane, or before it with tableFirst)
    MP_TaskFunc plane = nullptr;     // plane phase
    MP_TaskFunc window = nullptr;    // window phase
    // Two bytes hold one u16 plane; eight hold two planes of 4-byte elements, one behind the
    // other.
    int planeBytes = kPlane2;        // scratch bytes a pixel
    bool lumPlane = false;           // the plane is the u16 luminance plane of MP_calcLumPlaneRows
    bool tableFirst = false;         // "logarithmische Luminanz": table, plane, spatial weights, window
    bool spatial = false;            // fills the spatial weights before the window phase
};

// Runs one kernel from start to end. Several window tasks read src again, at rows outside their
// own slice, so dst must not overlap src. An empty image is a success with nothing written.
int runNeighbourKernel(int width, int height, uint16_t* src, uint16_t* dst, Params* params, const NeighbourRun& run) {
    if (width <= 0 || height <= 0)
        return 0;
    const WeightSlots slots(params);
    MP_WeightWindow& win = MP_CurrentWeightWindow;
    MP_PrepareWeightWindow(params, &win);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The buffer is obtained before the job starts and before a task runs, so a failure here
    // leaves the destination as it was.
    uint8_t* scratch = weightScratch(pixels * static_cast<size_t>(run.planeBytes));
    if (!scratch)
        return -1;
    startJob(width, height, src, dst, params);
    storeSlots(slots);
    KernelJob.scratch = scratch;
    KernelJob.aux[1] = scratch;
    // The second plane begins halfway through the buffer. For 1000 pixels at 8 bytes the buffer
    // has 8000 bytes and this points at byte 4000, just behind the first plane's 1000 four-byte
    // elements. Kernels with a single u16 plane must not use it.
    KernelJob.aux[2] = scratch + pixels * static_cast<size_t>(run.planeBytes / 2);
    // The same memory as aux[1], under the name that the window tasks fed by MP_calcLumPlaneRows
    // read.
    KernelJob.lumPlane = reinterpret_cast<uint16_t*>(scratch);

    // MP_calcHDRloglinearPlaneRows looks its levels up in MP_WorkTableB, so for that kernel the
    // table has to be filled before the plane phase.
    if (run.tableFirst && run.table)
        MP_RunTableTasks(run.table, KernelTaskTemplate);
    MP_RunSlices(run.plane, KernelTaskTemplate, height);
    if (run.spatial) {
        // Out to the widest half-width: an even radius has odd half-widths one beyond it.
        const float r = static_cast<float>(win.radius);
        // The falloff factor shrinks with the square of the radius: 65535 / 25 = 2621.4 for radius
        // 5, a quarter of that for radius 10.
        MP_RunGaussWeightTable(win.radius, 65535.0f / (r * r), win.widest);
    }
    if (!run.tableFirst && run.table)
        MP_RunTableTasks(run.table, KernelTaskTemplate);
    // The window tasks take their step from the job, so these must be set before the last phase
    // starts.
    KernelJob.radius = win.radius;
    KernelJob.step = win.step;
    MP_RunColourRows(run.window, KernelTaskTemplate, height, MP_CADENCE_NONE);
    return 0;
}

// --- "detail" energy ------------------------------------------------------------------------------------------

// E of row y (four clamped neighbours) by `energy`, then the row's 4-sums.
template <class Energy>
MP_ROW_INLINE void energyRows(const TaskFuncParams& t, Energy&& energy) {
    const KernelJobRecord& job = jobOf(t);
    const int width = job.width, height = job.height;
    // E holds one energy a pixel; Q holds at x the sum of E at x..x + 3, which lets the window
    // task add four pixels with one load.
    float* E = planeOf<float>(job, 1);
    float* Q = planeOf<float>(job, 2);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* row = job.src + at(width, y) * 3;
        // At the border the missing neighbour is replaced by the pixel itself, whose difference is
        // 0, so edge pixels simply collect less energy. Neighbour rows come from src and not from
        // E, so slices do not depend on each other.
        const uint16_t* up = job.src + at(width, std::max(y - 1, 0)) * 3;
        const uint16_t* down = job.src + at(width, std::min(y + 1, height - 1)) * 3;
        float* e = E + at(width, y);
        for (int x = 0; x < width; ++x) {
            const uint16_t* p = row + 3 * x;
            const uint16_t* l = row + 3 * std::max(x - 1, 0);
            const uint16_t* r = row + 3 * std::min(x + 1, width - 1);
            e[x] = energy(p, up + 3 * x) + energy(p, down + 3 * x) + energy(p, l) + energy(p, r);
        }
        float* q = Q + at(width, y);
        // The last three entries of each row in Q are never written, because their sums would run
        // past the row. A row of E with 1, 2, 3, 4, 5 gives Q = 10, 14 and three undefined
        // entries, so a reader must stop where four pixels still fit.
        for (int x = 0; x + 3 < width; ++x)
            q[x] = e[x] + e[x + 1] + e[x + 2] + e[x + 3];
    }
}

} // namespace

// --- plane tasks --------------------------------------------------------------------------------------------

void MP_calcHDRlinearLumRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    uint32_t k[3];
    lumInts(t.params, 16383.0f, k);
    uint16_t* plane = planeOf<uint16_t>(job, 1);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = job.src + at(job.width, y) * 3;
        uint16_t* d = plane + at(job.width, y);
        // The stored value is later used as an index into MP_WorkTableIntF, so it must stay within
        // that table.
        for (int x = 0; x < job.width; ++x)
            d[x] = static_cast<uint16_t>(lumIndex(k, s + 3 * x));
    }
}

// Keeps two values a pixel: the integer luminance and how far the channels lie from it, a measure
// of colourfulness that is 0 when all three channels equal the luminance.
void MP_calcHDRlumrgbPlaneRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    uint32_t k[3];
    lumInts(t.params, 16384.0f, k);
    int32_t* L = planeOf<int32_t>(job, 1);
    float* sp = planeOf<float>(job, 2);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = job.src + at(job.width, y) * 3;
        const size_t o = at(job.width, y);
        for (int x = 0; x < job.width; ++x) {
            const uint16_t* p = s + 3 * x;
            const int l = static_cast<int>(lumIndex(k, p));
            L[o + x] = l;
            // The shift keeps the sum of three 16-bit differences inside the table range: 3 *
            // 65535 >> 2 is 49151. Channels 1000, 2000, 3000 around a luminance of 2000 give 2000
            // >> 2 = 500. MP_calcHDRlumrgbTables multiplies by 4 to undo it.
            sp[o + x] = static_cast<float>((std::abs(p[0] - l) + std::abs(p[1] - l) + std::abs(p[2] - l)) >> 2);
        }
    }
}

void MP_calcHDRloglinearPlaneRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_LumWeights l = MP_ReadLumWeights(t.params);
    float* P = planeOf<float>(job, 1);
    float* LP = planeOf<float>(job, 2);
    const float* B = MP_WorkTableB;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = job.src + at(job.width, y) * 3;
        const size_t o = at(job.width, y);
        for (int x = 0; x < job.width; ++x) {
            // MP_calcHDRloglinearWindowRows derives its centre level by the same lookup; the two
            // must stay alike, or a pixel would differ from itself.
            const float v = B[levelEntry(floatLum(l, s + 3 * x))];
            P[o + x] = v;
            // Its logarithm once a pixel, not once a window position.
            LP[o + x] = std::log(v + 0.001f) / kLn2;
        }
    }
}

// V is the larger of the first two channels and S the smaller divided by the larger; the third
// channel is not read. Channels 20000 and 40000 give S = 0.5, equal ones give 1.
void MP_calcHDRsatligPlaneRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    float* V = planeOf<float>(job, 1);
    float* S = planeOf<float>(job, 2);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const uint16_t* s = job.src + at(job.width, y) * 3;
        const size_t o = at(job.width, y);
        for (int x = 0; x < job.width; ++x) {
            const float a = static_cast<float>(s[3 * x]) * kX;
            const float b = static_cast<float>(s[3 * x + 1]) * kX;
            const float v = a > b ? a : b;
            const float m = a > b ? b : a;
            V[o + x] = v;
            // When both channels are 0 the ratio would be 0 / 0, and a NaN here would spread into
            // the sums of every window that touches the pixel.
            S[o + x] = v == 0.0f ? 0.0f : m / v;
        }
    }
}

// The energy is the squared luminance difference in raw 16-bit units; the window task scales it by
// kX twice before taking the root.
MP_ROW_CLONES void MP_calcHDRdetailEnergyRows(TaskFuncParams t) {
    const MP_LumWeights l = MP_ReadLumWeights(t.params);
    energyRows(t, [l](const uint16_t* p, const uint16_t* n) {
        const float L = static_cast<float>(p[1]) * l.g + static_cast<float>(p[0]) * l.r + static_cast<float>(p[2]) * l.b;
        const float Ln = static_cast<float>(n[1]) * l.g + static_cast<float>(n[0]) * l.r + static_cast<float>(n[2]) * l.b;
        const float d = Ln - L;
        return d * d;
    });
}

// The energy is the largest channel difference, not squared. The window task takes the root of the
// summed energy here too, so the weight follows the root of the differences and not their root
// mean square form.
MP_ROW_CLONES void MP_calcHDRrgbdetailEnergyRows(TaskFuncParams t) {
    energyRows(t, [](const uint16_t* p, const uint16_t* n) {
        const float r = std::fabs(static_cast<float>(n[0]) - static_cast<float>(p[0]));
        const float g = std::fabs(static_cast<float>(n[1]) - static_cast<float>(p[1]));
        const float b = std::fabs(static_cast<float>(n[2]) - static_cast<float>(p[2]));
        const float m = r > g ? r : g;
        return m > b ? m : b;
    });
}

// --- table tasks --------------------------------------------------------------------------------------------

void MP_calcHDRlinearTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float bp = job.fval[2], s5 = job.fval[3];
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * kX;
        // Indexed by the difference of two levels from MP_WorkTableIntF. As those levels are
        // clamped to 0..65535, their absolute difference is always a valid index here.
        MP_WorkTableInt[i] = levelEntry(MP_Pow(x, bp));
        MP_WorkTableIntF[i] = levelEntry(MP_Pow(x, s5));
    }
}

void MP_calcHDRlumrgbTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float bp = job.fval[2];
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * kX;
        // The factor 4 undoes the >> 2 of the plane, so the curve sees the full sum of channel
        // differences.
        MP_WorkTableA[i] = std::pow(x * 4.0f, bp);
        // Turns a luminance difference into a similarity weight: 1000 for no difference, about 2
        // for a difference of 0.5. The added 0.001 prevents a division by zero.
        MP_WorkTableC[i] = 1.0f / (x + 0.001f);
    }
}

void MP_calcHDRloglinearTable(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float s5 = job.fval[3];
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i)
        MP_WorkTableB[i] = MP_Pow(static_cast<float>(i) * kX, s5);
}

void MP_calcHDRquadriclinearTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float bp = job.fval[2], s5 = job.fval[3];
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * kX;
        // Indexed by a level difference and raised to four times bp, which pushes small
        // differences close to 0.
        MP_WorkTableA[i] = MP_Pow(x, 4.0f * bp);
        MP_WorkTableC[i] = 1.0f / (x + 0.001f);
        MP_WorkTableInt[i] = levelEntry(MP_Pow(x, s5));
    }
}

void MP_calcHDRsatligTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float bp = job.fval[2];
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * kX;
        MP_WorkTableA[i] = MP_Pow(x, bp);
        MP_WorkTableC[i] = 1.0f / (x + 0.001f);
    }
}

void MP_calcHDRlumentropyTables(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const float bp = job.fval[2], s5 = job.fval[3];
    int first, end;
    tableRange(t, &first, &end);
    for (int i = first; i < end; ++i) {
        const float x = static_cast<float>(i) * kX;
        MP_WorkTableA[i] = MP_Pow(x, 0.1f);
        // An entropy term, -x * log2(x). Scaling and shifting x keeps the logarithm's argument at
        // 0.001 or above, so x = 0 gives 0 and not a NaN; x = 0.5 gives about 0.499.
        MP_WorkTableB[i] = -(MP_Log2(x * 0.999f + 0.001f) * x);
        // The index covers sums from 0 to 2, hence the factor 2: entry 32767 stands for a sum of
        // about 1. The window task's 32767.5 is the matching scale, and the two have to change
        // together.
        MP_WorkTableC[i] = MP_Pow(2.0f * x, bp);
        MP_WorkTableD[i] = 1.0f / (x + 0.001f);
        MP_WorkTableInt[i] = levelEntry(MP_Pow(x, s5));
    }
}

// --- window tasks -------------------------------------------------------------------------------------------

MP_ROW_CLONES void MP_calcHDRlinearWindowRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const float s3 = job.fval[0], W = job.fval[1];
    const int width = job.width, height = job.height, step = job.step;
    const uint16_t* plane = planeOf<uint16_t>(job, 1);
    const int* E = MP_WorkTableInt;
    const int* F = MP_WorkTableIntF;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* own = plane + at(width, y);
        for (int x = 0; x < width; ++x) {
            const int c = F[own[x]];
            // An entry can reach 65535, so from 32769 samples on the sum could exceed 32 bits.
            int64_t acc = 0;
            const int n = scanWindow(win, step, x, y, width, height, [&](size_t row, int sx, int, int) {
                acc += E[std::abs(F[plane[row + sx]] - c)];
            });
            // The first factor falls linearly with the distance from s3: a level of 0.25 with s3 =
            // 0.5 gives 0.75. The rest is the plain average over the n samples, without spatial
            // weights.
            const float v = (1.0f - std::fabs(s3 - static_cast<float>(c) * kX)) * (static_cast<float>(acc) * kX) /
                            static_cast<float>(n) * W;
            d[x] = weightOf(v);
        }
    }
}

// Averages the colourfulness of the samples, weighted by nearness and by similar luminance, so
// pixels across a strong edge count little.
MP_ROW_CLONES void MP_calcHDRlumrgbWindowRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const MP_LumWeights l = MP_ReadLumWeights(t.params);
    const float s3 = job.fval[0], W = job.fval[1];
    const int width = job.width, height = job.height, step = job.step;
    const int32_t* L = planeOf<int32_t>(job, 1);
    const float* sp = planeOf<float>(job, 2);
    const float* A = MP_WorkTableA;
    const float* C = MP_WorkTableC;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* s = job.src + at(width, y) * 3;
        for (int x = 0; x < width; ++x) {
            const float l0 = floatLum(l, s + 3 * x);
            const float inv = 1.0f / (l0 + 0.001f);
            const int i0 = levelEntry(l0);
            float sum = 0.0f, tot = 0.0f;
            scanWindow(win, step, x, y, width, height, [&](size_t row, int sx, int kx, int ky) {
                const float q = inv * sp[row + sx];
                // Dark pixels make the quotient large: with l0 = 0 inv is 1000, and a plane value
                // of 100 gives 100000. Clamping before the cast keeps the index in the table and
                // the conversion to int defined.
                const int a = q < 65535.0f ? static_cast<int>(q) : 65535;
                const float g = C[std::abs(i0 - L[row + sx])] * spatialRow(ky)[kx];
                sum += g;
                tot += g * A[a];
            });
            // Dividing by the summed weights makes this a weighted mean, so windows cut by the
            // image edge are not penalised for having fewer samples.
            d[x] = weightOf((1.0f - std::fabs(s3 - l0)) * tot / sum * W);
        }
    }
}

MP_ROW_CLONES void MP_calcHDRloglinearWindowRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const MP_LumWeights l = MP_ReadLumWeights(t.params);
    const float s3 = job.fval[0], W = job.fval[1], bp = job.fval[2];
    const int width = job.width, height = job.height, step = job.step;
    const float* P = planeOf<float>(job, 1);
    const float* LP = planeOf<float>(job, 2);
    const float* B = MP_WorkTableB;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* s = job.src + at(width, y) * 3;
        for (int x = 0; x < width; ++x) {
            const float A0 = B[levelEntry(floatLum(l, s + 3 * x))];
            const float la = std::log(A0 + 0.001f) / kLn2;
            float sum = 0.0f, tot = 0.0f;
            scanWindow(win, step, x, y, width, height, [&](size_t row, int sx, int kx, int ky) {
                const float J = P[row + sx];
                // The base 2 log of the ratio between sample and centre level, so a sample twice
                // as bright gives about 1. Squaring removes the sign, which also keeps std::pow
                // from a negative base.
                const float K = LP[row + sx] - la;
                const float g = spatialRow(ky)[kx] / (std::fabs(A0 - J) + 0.001f);
                sum += std::pow(K * K, bp) * g;
                tot += g;
            });
            const float v = MP_Clamp01((1.0f - std::fabs(s3 - A0)) * sum / tot * W * 150.0f);
            // The fourth root lifts small values: v = 1/16 becomes 0.5 and then 32768. Starting at
            // 1 and adding up to 65534 keeps the result in 1..65535, so no pixel gets weight 0.
            d[x] = static_cast<uint16_t>(static_cast<int>(std::sqrt(std::sqrt(v)) * 65534.0f + 1.0f));
        }
    }
}

// The same level difference picks both the sample's similarity weight (C) and its contrast (A).
// Both levels are clamped table entries, so dd stays within 0..65535.
MP_ROW_CLONES void MP_calcHDRquadriclinearWindowRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const float s3 = job.fval[0], W = job.fval[1];
    const int width = job.width, height = job.height, step = job.step;
    const uint16_t* plane = job.lumPlane;
    const float* A = MP_WorkTableA;
    const float* C = MP_WorkTableC;
    const int* E = MP_WorkTableInt;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* own = plane + at(width, y);
        for (int x = 0; x < width; ++x) {
            const int u = E[own[x]];
            float sum = 0.0f, tot = 0.0f;
            scanWindow(win, step, x, y, width, height, [&](size_t row, int sx, int kx, int ky) {
                const int dd = std::abs(u - E[plane[row + sx]]);
                const float g = spatialRow(ky)[kx] * C[dd];
                sum += g * A[dd];
                tot += g;
            });
            const float v = MP_Clamp01((1.0f - std::fabs(s3 - static_cast<float>(u) * 1.52587890625e-05f)) * sum /
                                       tot * W * 150.0f);
            // Three square roots make an eighth root, the strongest lift among these kernels: v =
            // 1/256 becomes 0.5 and so a weight of 32768.
            d[x] = static_cast<uint16_t>(static_cast<int>(std::sqrt(std::sqrt(std::sqrt(v))) * 65534.0f + 1.0f));
        }
    }
}

MP_ROW_CLONES void MP_calcHDRsatligWindowRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const MP_LumWeights l = MP_ReadLumWeights(t.params);
    uint32_t k[3];
    lumInts(t.params, 16383.0f, k);
    const float s3 = job.fval[0], W = job.fval[1];
    const int width = job.width, height = job.height, step = job.step;
    const float* V = planeOf<float>(job, 1);
    const float* S = planeOf<float>(job, 2);
    const float* A = MP_WorkTableA;
    const float* C = MP_WorkTableC;
    const uint16_t* src = job.src;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* s = src + at(width, y) * 3;
        const size_t o = at(width, y);
        for (int x = 0; x < width; ++x) {
            const float l0 = floatLum(l, s + 3 * x);
            const int K = levelEntry(l0);
            const float V0 = V[o + x], S0 = S[o + x];
            float sum = 0.0f, tot = 0.0f;
            scanWindow(win, step, x, y, width, height, [&](size_t row, int sx, int kx, int ky) {
                // Both scratch planes are taken by V and S, so the sample's luminance is worked
                // out again from src at each window position.
                const int Ln = static_cast<int>(lumIndex(k, src + (row + sx) * 3));
                const float g = C[std::abs(K - Ln)] * spatialRow(ky)[kx];
                sum += g;
                // Differences of S and V lie in 0..1 and are halved before the lookup, so only the
                // lower half of the table is used: 0.4 lands near entry 13107. Each sample adds
                // two terms but only one g to sum, so the quotient can reach twice a table value.
                tot += g * A[MP_TableIndex(std::fabs(S[row + sx] - S0) * 0.5f * 65535.0f)] +
                       g * A[MP_TableIndex(std::fabs(V[row + sx] - V0) * 0.5f * 65535.0f)];
            });
            const float v = MP_Clamp01((1.0f - std::fabs(s3 - l0)) * tot / sum * W * 10.0f);
            // A single square root, so v = 0.25 becomes 0.5 and a weight of 32768.
            d[x] = static_cast<uint16_t>(static_cast<int>(std::sqrt(v) * 65534.0f + 1.0f));
        }
    }
}

MP_ROW_CLONES void MP_calcHDRlumentropyWindowRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const float s3 = job.fval[0], W = job.fval[1];
    const int width = job.width, height = job.height, step = job.step;
    const uint16_t* plane = job.lumPlane;
    const float* A = MP_WorkTableA;
    const float* B = MP_WorkTableB;
    const float* C = MP_WorkTableC;
    const float* D = MP_WorkTableD;
    const int* E = MP_WorkTableInt;
    // s3 is brought to the integer scale of the levels once, so the loop can compare it with h0
    // directly.
    const int level = static_cast<int>(s3 * 65535.0f);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* own = plane + at(width, y);
        for (int x = 0; x < width; ++x) {
            const int h0 = E[own[x]];
            float sum = 0.0f, tot = 0.0f;
            scanWindow(win, step, x, y, width, height, [&](size_t row, int sx, int kx, int ky) {
                const int kk = E[plane[row + sx]];
                const int dd = std::abs(h0 - kk);
                const float g = spatialRow(ky)[kx] * D[dd];
                // Adds the entropy term of the sample's own level to a term that grows with its
                // difference from the centre.
                float J = B[kk] + A[dd];
                // The bounds keep the index below within 0..65535, since 2 * 32767.5 = 65535. A
                // NaN fails the first comparison and becomes 0.
                J = J > 0.0f ? (J < 2.0f ? J : 2.0f) : 0.0f;
                sum += g * C[static_cast<int>(J * 32767.5f)];
                tot += g;
            });
            const float v = (1.0f - static_cast<float>(std::abs(level - h0)) * kX) * sum / tot * W;
            d[x] = weightOf(v);
        }
    }
}

// Sums the energy plane over the window and takes its root. It visits every position and ignores
// the step, since the 4-sums in Q only fit a window without gaps.
MP_ROW_CLONES void MP_calcHDRdetailWindowRows(TaskFuncParams t) {
    const KernelJobRecord& job = jobOf(t);
    const MP_WeightWindow& win = MP_CurrentWeightWindow;
    const float s3 = job.fval[0], W = job.fval[1];
    const int width = job.width, height = job.height, r = win.radius;
    const float* E = planeOf<float>(job, 1);
    const float* Q = planeOf<float>(job, 2);
    // Pixels whose windows no edge cuts have windows of one shape: eight of them sum side by side, each
    // pixel's terms in its own order.
    constexpr int kBlock = 8;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint16_t* d = job.dst + at(width, y);
        const uint16_t* s = job.src + at(width, y) * 3;
        int ky0, ky1;
        MP_WindowSpan(y, r, height, ky0, ky1);
        int widest = 0;
        // The largest half-width among the rows in use decides how far from the left and right
        // edges the block path may work.
        for (int ky = ky0; ky <= ky1; ++ky)
            widest = std::max<int>(widest, win.half[MP_MAX_KERNEL_HEIGHT + ky]);
        int x = 0;
        while (x < width) {
            // The last pixel of the block, x + 7, must still have its whole window inside the row.
            // Images narrower than 2 * widest + 8 are handled by the single-pixel path alone.
            if (x >= widest && x + kBlock <= width - widest) {
                float total[kBlock] = {};
                int n = 0;
                for (int ky = ky0; ky <= ky1; ++ky) {
                    const int h = win.half[MP_MAX_KERNEL_HEIGHT + ky];
                    // A half-width of 3 gives 7 columns: one entry of Q covers the first four and
                    // three entries of E the rest. Rows clipped at the top or bottom are clipped
                    // alike for all eight pixels, so they share n.
                    const int len = 2 * h + 1;
                    const size_t base = at(width, y + ky) + static_cast<size_t>(x - h);
                    n += len;
                    int c = 0;
                    for (; c + 4 <= len; c += 4)
                        for (int j = 0; j < kBlock; ++j)
                            total[j] += Q[base + c + j];
                    for (; c < len; ++c)
                        for (int j = 0; j < kBlock; ++j)
                            total[j] += E[base + c + j];
                }
                for (int j = 0; j < kBlock; ++j) {
                    const uint16_t* p = s + 3 * (x + j);
                    // A plain channel mean, not the weighted luminance of the other kernels. The
                    // integer sum is at most 196605 and cannot overflow.
                    const float m = static_cast<float>(p[0] + p[1] + p[2]) * kX * 0.3333f;
                    d[x + j] = weightOf((1.0f - std::fabs(s3 - m)) * std::sqrt(total[j] * kX * kX) /
                                        static_cast<float>(n) * W);
                }
                x += kBlock;
                continue;
            }
            // Pixels near the left and right edges, and leftovers too few for a block. Terms are
            // added in the same order as in the block path; changing one path alone could make
            // equal windows round differently.
            const uint16_t* p = s + 3 * x;
            const float m = static_cast<float>(p[0] + p[1] + p[2]) * kX * 0.3333f;
            float total = 0.0f;
            int n = 0;
            for (int ky = ky0; ky <= ky1; ++ky) {
                int kx0, kx1;
                MP_WindowSpan(x, win.half[MP_MAX_KERNEL_HEIGHT + ky], width, kx0, kx1);
                const size_t row = at(width, y + ky);
                int c = x + kx0;
                const int end = x + kx1 + 1;
                n += end - c;
                // The clipped end is at most width, so four columns always fit and the unwritten
                // tail of Q is never read.
                if (end - c >= 4)
                    for (; c + 4 <= end; c += 4)
                        total += Q[row + c];
                for (; c < end; ++c)
                    total += E[row + c];
            }
            d[x] = weightOf((1.0f - std::fabs(s3 - m)) * std::sqrt(total * kX * kX) / static_cast<float>(n) * W);
            ++x;
        }
    }
}

// --- dispatchers --------------------------------------------------------------------------------------------

// What each kernel runs: table, plane and window tasks, scratch bytes a pixel, luminance plane, table first,
// spatial weights.
namespace {
// A flat average, so no spatial weights are filled. The values follow the field order of
// NeighbourRun, where swapping two flags would go unnoticed by the compiler.
const NeighbourRun kLinear = {MP_calcHDRlinearTables, MP_calcHDRlinearLumRows, MP_calcHDRlinearWindowRows,
                           kPlane2, false, false, false};
const NeighbourRun kLumrgb = {MP_calcHDRlumrgbTables, MP_calcHDRlumrgbPlaneRows, MP_calcHDRlumrgbWindowRows,
                           kPlane8, false, false, true};
// "logarithmische Luminanz": its plane keeps the level and its logarithm, and the table comes first.
const NeighbourRun kLoglinear = {MP_calcHDRloglinearTable, MP_calcHDRloglinearPlaneRows, MP_calcHDRloglinearWindowRows,
                                 kPlane8, false, true, true};
// MP_calcLumPlaneRows supplies the plane, and the window task reads it through lumPlane and not
// through aux[1].
const NeighbourRun kQuadriclinear = {MP_calcHDRquadriclinearTables, MP_calcLumPlaneRows,
                                     MP_calcHDRquadriclinearWindowRows, kPlane2, false, false, true};
const NeighbourRun kSatlig = {MP_calcHDRsatligTables, MP_calcHDRsatligPlaneRows, MP_calcHDRsatligWindowRows,
                           kPlane8, false, false, true};
const NeighbourRun kLumentropy = {MP_calcHDRlumentropyTables, MP_calcLumPlaneRows, MP_calcHDRlumentropyWindowRows,
                           kPlane2, false, false, true};
// The energy is used as it is, without a curve, so there is no table phase.
const NeighbourRun kDetail = {nullptr, MP_calcHDRdetailEnergyRows, MP_calcHDRdetailWindowRows,
                           kPlane8, false, false, false};
const NeighbourRun kRgbdetail = {nullptr, MP_calcHDRrgbdetailEnergyRows, MP_calcHDRdetailWindowRows,
                           kPlane8, false, false, false};
} // namespace

// The two unnamed arguments are ignored: the tasks assume three 16-bit channels in and one 16-bit
// value out, with no padding between rows.
int MP_calcPixelHDRlinear(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kLinear);
}

int MP_calcPixelHDRlumrgb(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kLumrgb);
}

int MP_calcPixelHDRloglinear(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kLoglinear);
}

int MP_calcPixelHDRquadriclinear(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kQuadriclinear);
}

int MP_calcPixelHDRsatlig(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kSatlig);
}

int MP_calcPixelHDRlumentropy(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kLumentropy);
}

int MP_calcPixelHDRdetail(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kDetail);
}

int MP_calcPixelHDRrgbdetail(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* params) {
    return runNeighbourKernel(width, height, src, dst, params, kRgbdetail);
}
