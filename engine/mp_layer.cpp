/*
 * Computes blend methods between a base and an effect colour, and prepares the local masks whose
 * weights the header's finishing step reads. A preparation turns each mask's eight slot floats
 * into pixel units, splits its shape into one fixed-point term per column and one per row, and
 * tabulates its falloff as a ramp. A pixel then needs one addition and one table read per mask.
 * Buffers come first, then ramps and column terms, then column ranges, and last the row terms with
 * the lists of masks reaching each row. All of this lives in MP_Geometry and g_job, so two
 * preparations must not overlap.
 */
#include "mp_layer.h"

#include "mp_settings.h"
#include "mp_tasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Outlives the single run: buffers are kept for later images that fit, and ramps for later runs
// whose masks have the same falloff.
MP_GeometryBuffers MP_Geometry;

namespace {

// --- layer methods ----------------------------------------------------------------------------------------

inline float vividLight(float b, float e) {
    // Darkens for a base up to 0.5 and brightens above it; the epsilon keeps both divisors above
    // zero for a base in 0..1. With e = 0.8, b = 0.25 gives 1 - 0.2 / 0.501 = 0.60, while b = 0.75
    // gives 0.8 / 0.501 = 1.60, which the callers' clamp brings to 1.
    return b <= 0.5f ? 1.0f - (1.0f - e) / (2.0f * b + MP_EPSILON) : e / (2.0f * (1.0f - b) + MP_EPSILON);
}

// The methods that act on each channel alone.
inline float channelMethod(float b, float e, int id) {
    // Results may leave 0..1 and are not clamped here, because the opacity mix comes first. Method
    // 16 with 0.7 and 0.6 gives 1.3; at opacity 0.5 over the base 0.7 that becomes 1.0, where an
    // early clamp would give 0.85.
    switch (id) {
    case 1:
        return std::max(b, e);
    case 2:
        return std::min(b, e);
    case 3:
        return b * e;
    case 4:
        return (b + e) / 2.0f;
    case 5:
        // An effect below 0 can make the product negative; the floor at 0 keeps the square root
        // from returning NaN.
        return std::sqrt(std::max(0.0f, b * e * (b + e) * 0.5f));
    case 6:
        return b + (e - b) * 2.0f;
    case 7:
        return std::fabs(e - b);
    case 8:
        return 1.0f - std::fabs(1.0f - e - b);
    case 9:
        return 1.0f - (1.0f - b) * (1.0f - e);
    case 10:
        return b + e - 2.0f * b * e;
    case 11:
        // The smaller value squared over the larger: 0.2 and 0.8 give 0.04 / 0.801 = 0.05, in
        // either order.
        return b < e ? b * b / (e + MP_EPSILON) : e * e / (b + MP_EPSILON);
    case 12: {
        // The effect may arrive below 0, which the square root in the second branch cannot take.
        const float ep = std::max(e, 0.0f);
        return b <= 0.5f ? (2.0f * b - 1.0f) * (ep - ep * ep) + ep : (2.0f * b - 1.0f) * (std::sqrt(ep) - ep) + ep;
    }
    case 13:
        return b <= 0.5f ? 2.0f * b * e : 1.0f - 2.0f * (1.0f - b) * (1.0f - e);
    case 14:
        return e / (1.0f - b + MP_EPSILON);
    case 15:
        return 1.0f - (1.0f - e) / (b + MP_EPSILON);
    case 16:
        return b + e;
    case 17:
        return b + e - 1.0f;
    case 18:
        return e + 2.0f * b - 1.0f;
    case 19:
        return vividLight(b, e);
    case 20: {
        // Holds the effect to the window 2b - 1 .. 2b: for b = 0.8 that is 0.6 .. 1.6, so e = 0.3
        // becomes 0.6 and e = 0.9 stays.
        const float lo = 2.0f * b - 1.0f;
        const float hi = 2.0f * b;
        return e < lo ? lo : (e > hi ? hi : e);
    }
    case 21:
        return vividLight(b, e) < 0.5f ? 0.0f : 1.0f;
    case 22:
        return e * e / (1.0f - b + MP_EPSILON);
    case 23:
        // An effect above 1 would make the divisor zero or negative, so the difference is held at
        // 0 before the epsilon is added.
        return b * b / (std::max(0.0f, 1.0f - e) + MP_EPSILON);
    case 24:
        return std::min(e, b) - std::max(e, b) + 1.0f;
    case 25:
        return e / (b + MP_EPSILON);
    case 26:
        return std::sqrt(std::max(0.0f, b * b * b + e * e * e));
    case 27:
        return std::sqrt(0.5f * (b * b + e * e));
    case 31:
        return (1.0f - e) * e + b;
    default:
        return e;
    }
}

} // namespace

// Methods 28 to 30 need the mean of the effect's three channels and are worked out here; the
// others go through channelMethod one channel at a time.
MP_RGB MP_calcLayerMethod(MP_RGB b, MP_RGB e, int id) {
    switch (id) {
    case 28:
    case 29: {
        // Method 29 adds half the distance from the base to the effect's mean, method 28 takes it
        // away. For a grey effect of 0.6 over a base of 0.2, that gives about 0.8 and 0.4.
        const float q = (e.r + e.g + e.b) * 0.333f;
        const float s = id == 28 ? -0.5f : 0.5f;
        return {e.r + s * (q - b.r), e.g + s * (q - b.g), e.b + s * (q - b.b)};
    }
    case 30: {
        const float q = (e.r + e.g + e.b) * 0.33333f;
        // One decision for the whole pixel, so the channels never take different branches. Both
        // formulas return the base at e = 0.5, so a grey effect passes the threshold without a
        // jump.
        if (q < 0.5f)
            return {2.0f * b.r * e.r, 2.0f * b.g * e.g, 2.0f * b.b * e.b};
        return {1.0f - 2.0f * (1.0f - b.r) * (1.0f - e.r), 1.0f - 2.0f * (1.0f - b.g) * (1.0f - e.g),
                1.0f - 2.0f * (1.0f - b.b) * (1.0f - e.b)};
    }
    default:
        // Ids 32 to 36 get through MP_LayerMethodId but have no formula, so they act like the
        // normal method.
        if (id < 1 || id > 31)
            return e;
        return {channelMethod(b.r, e.r, id), channelMethod(b.g, e.g, id), channelMethod(b.b, e.b, id)};
    }
}

// Takes the same steps in the same order as MP_FinishPixel before its mask mix; a change to one
// must be made in the other to keep their results equal.
MP_RGB MP_calcLayerMethodOpacity(MP_RGB b, MP_RGB e, int id, float opacity) {
    opacity = MP_SlotUnit(opacity);
    if (id > 0)
        e = MP_calcLayerMethod(b, e, id);
    if (opacity < 1.0f) {
        const float k = 1.0f - opacity;
        e = {k * b.r + opacity * e.r, k * b.g + opacity * e.g, k * b.b + opacity * e.b};
    }
    return {MP_Clamp01(e.r), MP_Clamp01(e.g), MP_Clamp01(e.b)};
}

// --- local masks ------------------------------------------------------------------------------------------

namespace {

// Counts completed ramp passes, not attempts, so reuse of a ramp can be observed from outside.
std::atomic<long> g_rampBuilds{0};
bool g_failAllocation = false;

// What the preparation tasks read: the image size, the panorama flag and the masks to work on.
struct GeometryJob {
    // Set up by MP_PrepareGeometrySets before the first pass; the tasks only read it.
    int width = 0;
    int height = 0;
    bool panorama = false;
    int rampMask = 0;                   // mask whose ramp a ramp task fills
    int used[MP_MAX_GEOMETRYSETS] = {}; // masks acting as additive or subtractive
    int usedCount = 0;
    const Params* params = nullptr;
};
// Handed to the tasks by address, so its fields must not change while a pass is running.
GeometryJob g_job;

// The mask buffers are all allocated through here, which lets the test hook make any of them fail.
void* allocZeroed(size_t bytes) {
    if (g_failAllocation)
        return nullptr;
    return std::calloc(bytes, 1);
}

// The fixed-point term of a distance already scaled by the prepared size: b^exponent with 28 fraction bits,
// or twice one (outside) when b is beyond 1 or the power is not a usable number.
inline int32_t termOf(float b, float exponent) {
    // Written as a negation so that NaN counts as outside too. Twice one keeps the sum of two
    // outside terms at 2^30, which fits in 32 bits. Inside, b = 0.5 with exponent 2 gives 0.25 *
    // 2^28; an equal row term makes the sum half of one, which is ramp entry 8192 after the shift
    // by 14.
    if (!(b <= 1.0f))
        return 2 * MP_GEOMETRY_ONE;
    const float t = std::pow(b, exponent) * static_cast<float>(MP_GEOMETRY_ONE);
    return (t >= 0.0f && t <= static_cast<float>(MP_GEOMETRY_ONE)) ? static_cast<int32_t>(t) : 2 * MP_GEOMETRY_ONE;
}

void rampTask(TaskFuncParams t) {
    const GeometryJob& job = *static_cast<const GeometryJob*>(t.job);
    const int m = job.rampMask;
    const MP_PreparedMask& g = MP_Geometry.masks[m];
    // Exponent 1 gives a power of 1, exponent 2 gives 1 / 1.08; higher exponents lower it further.
    const float power = 1.0f / (g.exponent * MP_GEOMETRY_SHARPNESS_EXP + 0.92f);
    const float step = 1.0f / 16383.0f;
    float* ramp = MP_Geometry.ramps[m];
    for (int j = t.firstRow; j < t.endRow; ++j) {
        // Entry 0 is the mask's centre and holds the full intensity; the last entry is the rim.
        // With power 1, sharpness 2 and intensity 1, the middle of the ramp holds about 0.5 * 0.5
        // = 0.25. Non-finite results become 0 so that no weight turns into NaN.
        const float v = std::pow(1.0f - std::pow(static_cast<float>(j) * step, power), g.sharpness) * g.intensity;
        ramp[j] = std::isfinite(v) ? v : 0.0f;
    }
}

void columnTermTask(TaskFuncParams t) {
    const GeometryJob& job = *static_cast<const GeometryJob*>(t.job);
    const float w = static_cast<float>(job.width);
    for (int u = 0; u < job.usedCount; ++u) {
        const int m = job.used[u];
        const MP_PreparedMask& g = MP_Geometry.masks[m];
        int32_t* terms = MP_Geometry.terms[m];
        for (int x = t.firstRow; x < t.endRow; ++x) {
            const float fx = static_cast<float>(x);
            float d = std::fabs(fx - g.centerx);
            // The left and right edges of a panorama meet, so the shortest way round counts. With
            // width 1000 and centre 950, column 10 is 60 pixels away (10 + 1000 - 950), not 940.
            if (job.panorama)
                d = std::min(std::min(std::fabs(fx - w - g.centerx), d), std::fabs(fx + w - g.centerx));
            terms[2 * x] = termOf(d * g.sizeh, g.exponent);
        }
    }
}

// Vertical terms of every used mask and the row lists, for rows [firstRow, endRow).
void rowTermTask(TaskFuncParams t) {
    const GeometryJob& job = *static_cast<const GeometryJob*>(t.job);
    const Params* p = job.params;
    for (int u = 0; u < job.usedCount; ++u) {
        const int m = job.used[u];
        const MP_PreparedMask& g = MP_Geometry.masks[m];
        int32_t* terms = MP_Geometry.terms[m];
        // The terms of these rows must be finished for every mask before the list loop below reads
        // them. Rows use the odd entries and columns the even ones.
        for (int y = t.firstRow; y < t.endRow; ++y)
            terms[2 * y + 1] = termOf(std::fabs(static_cast<float>(y) - g.centery) * g.sizev, g.exponent);
    }
    for (int y = t.firstRow; y < t.endRow; ++y) {
        uint8_t* add = MP_Geometry.addList + static_cast<size_t>(y) * MP_MAX_GEOMETRYSETS;
        int n = 0;
        for (int i = 0; i < p->geometry_addam; ++i) {
            const int m = p->geometry_addidx[i];
            // A mask whose row term alone is outside cannot reach any pixel of the row, so leaving
            // it out spares the per-pixel loop.
            if (MP_Geometry.terms[m][2 * y + 1] < MP_GEOMETRY_ONE)
                add[n++] = static_cast<uint8_t>(m);
        }
        MP_Geometry.addCount[y] = n;
        uint8_t* sub = MP_Geometry.subList + static_cast<size_t>(y) * MP_MAX_GEOMETRYSETS;
        n = 0;
        for (int i = 0; i < p->geometry_subam; ++i) {
            const int m = p->geometry_subidx[i];
            if (MP_Geometry.terms[m][2 * y + 1] < MP_GEOMETRY_ONE)
                sub[n++] = static_cast<uint8_t>(m);
        }
        MP_Geometry.subCount[y] = n;
    }
}

// Runs task fn over 0..n sliced over the engine's task count; false when a slice did not start (abort).
bool runPass(void (*fn)(TaskFuncParams), int n) {
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &g_job};
    return MP_RunSlices(fn, tmpl, n);
}

// A mask's eight floats as the preparation reads them: a value that is not a finite number reads as 0, as
// every slot value does (a direction of NaN or +-Inf leaves the mask unused).
void maskValues(const float* set, float* s) {
    for (int k = 0; k < 8; ++k)
        s[k] = MP_SlotValue(set[k]);
}

MP_PreparedMask prepare(const float* set, int width, int height) {
    float s[8];
    maskValues(set, s);
    MP_PreparedMask g;
    g.direction = s[0];
    // A size of 0 still leaves a thousandth of the image width, which avoids a division by zero; a
    // size of 1 gives a half-width of the full image width.
    g.sizeh = 1.0f / ((s[1] * 0.999f + 0.001f) * static_cast<float>(width));
    g.sizev = 1.0f / ((s[2] * 0.999f + 0.001f) * static_cast<float>(height));
    g.sharpness = (1.0f - s[3]) * 1.999f + 0.001f;
    const float f = s[4] * 0.999f + 0.001f;
    // The exponent sets the outline: 1 is a diamond, 2 an ellipse, and higher values approach a
    // rectangle. It runs from 1 to 2 below the middle and from 2 to 18 above it, and both branches
    // give 2 at f = 0.5.
    if (f < 0.5f) {
        g.exponent = f * 2.0f + 1.0f;
    } else {
        const float q = (f - 0.5f) * 8.0f;
        g.exponent = q * q + 2.0f;
    }
    g.intensity = s[5];
    g.centerx = s[6] * static_cast<float>(width);
    g.centery = s[7] * static_cast<float>(height);
    return g;
}

// Equal keys compare bit for bit, so a NaN key matches itself and its ramp is not rebuilt every run.
bool sameKey(const float* key, const MP_PreparedMask& g) {
    const float now[3] = {g.sharpness, g.exponent, g.intensity};
    return std::memcmp(key, now, sizeof(now)) == 0;
}

} // namespace

int MP_EnsureGeometryBuffers(int width, int height) {
    MP_GeometryBuffers& G = MP_Geometry;
    // Columns and rows share each mask's buffer, so it is sized by the longer side: a 6000 x 4000
    // image needs 6000 entries, or 12000 integers per mask.
    const int entries = std::max(1, std::max(width, height));
    if (G.termEntries < entries) {
        for (auto*& t : G.terms) {
            std::free(t);
            t = nullptr;
        }
        G.termEntries = 0;
        for (auto*& t : G.terms) {
            t = static_cast<int32_t*>(allocZeroed(static_cast<size_t>(entries) * 2 * sizeof(int32_t)));
            if (!t) {
                // Releases the row lists as well, so a failure leaves sizes of 0 and null pointers
                // rather than a partial set.
                MP_FreeGeometryBuffers();
                return -1;
            }
        }
        G.termEntries = entries;
    }
    const int rows = std::max(1, height);
    if (G.listRows < rows) {
        std::free(G.addList);
        std::free(G.subList);
        std::free(G.addCount);
        std::free(G.subCount);
        G.listRows = 0;
        const size_t n = static_cast<size_t>(rows);
        G.addList = static_cast<uint8_t*>(allocZeroed(n * MP_MAX_GEOMETRYSETS));
        G.subList = static_cast<uint8_t*>(allocZeroed(n * MP_MAX_GEOMETRYSETS));
        G.addCount = static_cast<int32_t*>(allocZeroed(n * sizeof(int32_t)));
        G.subCount = static_cast<int32_t*>(allocZeroed(n * sizeof(int32_t)));
        if (!G.addList || !G.subList || !G.addCount || !G.subCount) {
            MP_FreeGeometryBuffers();
            return -1;
        }
        G.listRows = rows;
    }
    return 0;
}

void MP_FreeGeometryBuffers() {
    MP_GeometryBuffers& G = MP_Geometry;
    for (auto*& t : G.terms) {
        std::free(t);
        t = nullptr;
    }
    // With the sizes at 0, MP_FinishBegin treats masks as absent and the next
    // MP_EnsureGeometryBuffers allocates again.
    G.termEntries = 0;
    std::free(G.addList);
    std::free(G.subList);
    std::free(G.addCount);
    std::free(G.subCount);
    G.addList = G.subList = nullptr;
    G.addCount = G.subCount = nullptr;
    G.listRows = 0;
}

int MP_PrepareGeometrySets(int width, int height, int slot, Params* params) {
    // Cleared before anything can fail, so an early return leaves a record without masks, not with
    // those of its last run.
    params->geometry_needed = 0;
    params->geometry_addam = 0;
    params->geometry_subam = 0;
    if (MP_EnsureGeometryBuffers(width, height) != 0)
        return -1;
    // No image, or no geometry slot (a kernel without one passes -1): no masks.
    if (width < 1 || height < 1 || slot < 0 || slot >= MP_MAX_PARAMETER)
        return 0;

    const float* s = params->p[slot];
    int needed = 0;
    g_job = GeometryJob();
    g_job.width = width;
    g_job.height = height;
    g_job.panorama = params->panoramamode != 0;
    g_job.params = params;
    bool complete = true;
    for (int i = 0; i < MP_MAX_GEOMETRYSETS; ++i) {
        const float* set = s + 8 * i;
        const float direction = MP_SlotValue(set[0]);
        if (direction == 0.0f)
            continue;
        // A direction other than 0, 1 or 2 still counts as needed, although the mask joins neither
        // list.
        ++needed;
        const bool additive = direction == 1.0f;
        const bool subtractive = direction == 2.0f;
        if (additive)
            params->geometry_addidx[params->geometry_addam++] = i;
        else if (subtractive)
            params->geometry_subidx[params->geometry_subam++] = i;
        MP_Geometry.masks[i] = prepare(set, width, height);
        // A mask acting in neither way changes no weight: no ramp and no terms are needed.
        if (!additive && !subtractive)
            continue;
        g_job.used[g_job.usedCount++] = i;
        const MP_PreparedMask& g = MP_Geometry.masks[i];
        if (!MP_Geometry.rampKeyValid[i] || !sameKey(MP_Geometry.rampKey[i], g)) {
            // Marked invalid before the ramp is overwritten: if the pass is aborted, the
            // half-written ramp is built again next time. The key holds no size or centre, so
            // moving or resizing a mask reuses its ramp.
            MP_Geometry.rampKeyValid[i] = false;
            g_job.rampMask = i;
            if (runPass(rampTask, MP_GEOMETRY_RAMP_SIZE)) {
                MP_Geometry.rampKey[i][0] = g.sharpness;
                MP_Geometry.rampKey[i][1] = g.exponent;
                MP_Geometry.rampKey[i][2] = g.intensity;
                MP_Geometry.rampKeyValid[i] = true;
                g_rampBuilds.fetch_add(1);
            } else {
                complete = false;
            }
        }
    }
    if (g_job.usedCount > 0)
        complete = runPass(columnTermTask, width) && complete;
    for (int u = 0; u < g_job.usedCount; ++u) {
        const int m = g_job.used[u];
        const int32_t* terms = MP_Geometry.terms[m];
        // These starting values leave an empty range when no column is inside. A panorama mask
        // that wraps round the edge can span the whole width with outside columns between, so
        // readers must still test each term.
        int first = width, end = 0;
        for (int x = 0; x < width; ++x)
            if (terms[2 * x] < MP_GEOMETRY_ONE) {
                first = std::min(first, x);
                end = x + 1;
            }
        MP_Geometry.columnFirst[m] = first;
        MP_Geometry.columnEnd[m] = end;
    }
    // The row lists are rewritten whenever a row task may read them, also when they come out empty.
    if (needed > 0)
        complete = runPass(rowTermTask, height) && complete;
    (void)complete; // after an abort no row task starts either, and the next preparation starts afresh
    params->geometry_needed = needed;
    return needed;
}

long MP_GeometryRampBuildCount() { return g_rampBuilds.load(); }

// Takes effect only when a buffer has to be allocated; buffers that are already large enough must
// be released first for the failure to show.
void MP_TestFailGeometryAllocation(bool fail) { g_failAllocation = fail; }
