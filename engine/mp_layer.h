// Layer methods (blend modes), local masks and the finishing step with which every full row task ends.
//
// A kernel's full row task, per pixel:
//     const MP_FinishState fin = MP_FinishBegin(params, width, height, layerSlot, geometrySlot); // per task
//     const float w = MP_FinishWeight(fin, x, y);
//     if (w <= 0.0f) { MP_FinishSourcePixel(srcPx, dstPx); continue; }  // the effect is not computed
//     MP_FinishPixel(fin, srcPx, effect, w, dstPx);
// or MP_FinishRow with a callable that computes the effect of column x.
#pragma once

#include "mp_params.h"
#include "mp_row_dispatch.h"
#include "mp_support.h"
#include "filters/mp_slot.h"

#include <cmath>
#include <cstdint>
#include <cstring>

constexpr float MP_EPSILON = 0.001f;
constexpr int MP_LAYER_METHOD_MAX = 36;
// Exponent factor of the mask ramps.
constexpr float MP_GEOMETRY_SHARPNESS_EXP = 0.08f;
constexpr int MP_GEOMETRY_RAMP_SIZE = 16384;
// Mask terms are fixed point with 28 fraction bits; a term of MP_GEOMETRY_ONE or more lies outside.
constexpr int32_t MP_GEOMETRY_ONE = 1 << 28;

// --- layer methods ----------------------------------------------------------------------------------------

// The method id of a layer slot's first float: its truncation, or 0 (normal) when the value is not finite
// or outside 0..36.
inline int MP_LayerMethodId(float v) {
    return (v >= 0.0f && v < static_cast<float>(MP_LAYER_METHOD_MAX + 1)) ? static_cast<int>(v) : 0;
}

// The opacity of layer slot `layerSlot`: its percent (second float) * 0.01 in single precision, held to 0..1 (a
// share of the effect: below 0 it would push the picture away from the effect, to black where the effect
// brightens, and from 1 up the effect is taken whole anyway); a percent that is not a finite number reads as
// 0, as every slot value does. Every reader of an opacity takes it from here.
inline float MP_LayerOpacity(const Params* params, int layerSlot) {
    return MP_SlotUnit(params->p[layerSlot][1] * 0.01f);
}

// The layer method `id` of base B and effect E per channel (ids 1..31; every other id returns E).
MP_RGB MP_calcLayerMethod(MP_RGB base, MP_RGB effect, int id);
// The layer method when id > 0, the opacity mix when opacity < 1, then each channel clamped to 0..1.
MP_RGB MP_calcLayerMethodOpacity(MP_RGB base, MP_RGB effect, int id, float opacity);

// --- local masks ------------------------------------------------------------------------------------------

// One prepared mask, in pixel units. The caller's geometry slot is never rewritten.
struct MP_PreparedMask {
    float direction;
    float sizeh; // 1 / half-width in pixels
    float sizev; // 1 / half-height in pixels
    float sharpness;
    float exponent;
    float intensity;
    float centerx; // pixels
    float centery;
};

// The engine-owned local-mask state: terms, row lists, ramps and the prepared masks of the last preparation.
struct MP_GeometryBuffers {
    int32_t* terms[MP_MAX_GEOMETRYSETS] = {}; // per mask: [2k] term of column k, [2k + 1] term of row k
    int termEntries = 0;                      // entries of every term buffer
    uint8_t* addList = nullptr;               // per row: 32 additive mask indexes
    uint8_t* subList = nullptr;
    int32_t* addCount = nullptr; // per row
    int32_t* subCount = nullptr;
    int listRows = 0;
    float ramps[MP_MAX_GEOMETRYSETS][MP_GEOMETRY_RAMP_SIZE] = {};
    float rampKey[MP_MAX_GEOMETRYSETS][3] = {};
    bool rampKeyValid[MP_MAX_GEOMETRYSETS] = {};
    MP_PreparedMask masks[MP_MAX_GEOMETRYSETS] = {};
    // Per used mask: the columns [columnFirst, columnEnd) hold every column term inside the mask (the range
    // is empty when none is); no column outside them can be reached.
    int32_t columnFirst[MP_MAX_GEOMETRYSETS] = {};
    int32_t columnEnd[MP_MAX_GEOMETRYSETS] = {};
};
extern MP_GeometryBuffers MP_Geometry;

// Prepares the masks of geometry slot `slot` for an image of width x height into engine storage, fills the
// geometry_ fields of the record and returns geometry_needed; -1 (nothing started, geometry_needed 0) when
// the mask buffers cannot be allocated. The slot's floats stay as the caller wrote them, so a record can
// run again.
int MP_PrepareGeometrySets(int width, int height, int slot, Params* params);

// The mask weight 0..1 at pixel (x, y) after MP_PrepareGeometrySets.
inline float MP_calcGeometryMethodOpacity(int x, int y, int /*width*/, int /*height*/, int /*slot*/,
                                          const Params* params) {
    const MP_GeometryBuffers& G = MP_Geometry;
    const int ix = 2 * x;
    const int iy = 2 * y + 1;
    float a = -1.0f;
    const uint8_t* list = G.addList + static_cast<size_t>(y) * MP_MAX_GEOMETRYSETS;
    for (int i = 0, n = G.addCount[y]; i < n; ++i) {
        const int m = list[i];
        const int32_t* t = G.terms[m];
        const int32_t h = t[ix];
        if (h < MP_GEOMETRY_ONE) {
            const int32_t s = h + t[iy];
            if (s < MP_GEOMETRY_ONE) {
                const float v = G.ramps[m][s >> 14];
                a = v > a ? v : a;
            }
        }
    }
    float u = -1.0f;
    list = G.subList + static_cast<size_t>(y) * MP_MAX_GEOMETRYSETS;
    for (int i = 0, n = G.subCount[y]; i < n; ++i) {
        const int m = list[i];
        const int32_t* t = G.terms[m];
        const int32_t h = t[ix];
        if (h < MP_GEOMETRY_ONE) {
            const int32_t s = h + t[iy];
            if (s < MP_GEOMETRY_ONE) {
                const float v = G.ramps[m][s >> 14];
                u = v > u ? v : u;
            }
        }
    }
    if (a < 0.0f)
        a = params->geometry_addam > 0 ? 0.0f : 1.0f;
    if (u >= 0.0f)
        a -= u;
    return a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
}

// Grows the term buffers to max(width, height) entries and the row lists to `height` rows (a grown buffer
// is allocated anew). Returns 0, or -1 when an allocation fails (every buffer is then released).
int MP_EnsureGeometryBuffers(int width, int height);
// Releases the term buffers and row lists and sets their sizes to 0. The ramps and their keys stay.
void MP_FreeGeometryBuffers();
// Number of ramps built since start (a ramp is rebuilt only when its sharpness, exponent or intensity
// change).
long MP_GeometryRampBuildCount();

// --- the finishing step -----------------------------------------------------------------------------------

// Per-run values of the finishing step, read once per row task.
struct MP_FinishState {
    const Params* params;
    int width;
    int height;
    int geometrySlot;
    int method;    // layer method id, 0 when none applies
    float opacity; // layer slot's percent * 0.01
    bool masks;    // geometry_needed != 0
};

inline MP_FinishState MP_FinishBegin(const Params* params, int width, int height, int layerSlot, int geometrySlot) {
    MP_FinishState f;
    f.params = params;
    f.width = width;
    f.height = height;
    f.geometrySlot = geometrySlot;
    f.method = MP_LayerMethodId(params->p[layerSlot][0]);
    f.opacity = MP_LayerOpacity(params, layerSlot);
    // Masks count only when prepared buffers cover this image (a record whose geometry_needed was left over
    // from elsewhere must not make the weight read past the buffers).
    const MP_GeometryBuffers& G = MP_Geometry;
    f.masks = params->geometry_needed != 0 && G.listRows >= height && G.termEntries >= width &&
              G.termEntries >= height;
    return f;
}

// 0..1 clamp that maps NaN to 0.
inline float MP_Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

inline MP_RGB MP_ReadPixel(const uint16_t* px) {
    return {px[0] * MP_INV65535, px[1] * MP_INV65535, px[2] * MP_INV65535};
}

// Writes a colour already inside 0..1 as trunc(v * 65535).
inline void MP_WritePixel(MP_RGB c, uint16_t* px) {
    px[0] = static_cast<uint16_t>(c.r * 65535.0f);
    px[1] = static_cast<uint16_t>(c.g * 65535.0f);
    px[2] = static_cast<uint16_t>(c.b * 65535.0f);
}

// The write of a fast row task: each channel clamped to 0..1, then trunc(v * 65535).
inline void MP_WritePixelClamped(MP_RGB c, uint16_t* px) {
    MP_WritePixel({MP_Clamp01(c.r), MP_Clamp01(c.g), MP_Clamp01(c.b)}, px);
}

// Step 1: the mask weight of pixel (x, y); 1 without local masks.
inline float MP_FinishWeight(const MP_FinishState& f, int x, int y) {
    return f.masks ? MP_calcGeometryMethodOpacity(x, y, f.width, f.height, f.geometrySlot, f.params) : 1.0f;
}

// A pixel whose weight is 0: the three source values unchanged (a trip through v / 65535 * 65535 would
// lower some of them by one). Source and destination may be the same pixel.
inline void MP_FinishSourcePixel(const uint16_t* srcPx, uint16_t* dstPx) {
    const uint16_t r = srcPx[0], g = srcPx[1], b = srcPx[2];
    dstPx[0] = r;
    dstPx[1] = g;
    dstPx[2] = b;
}

// Steps 3 to 7 for effect e and weight w > 0: layer method, opacity, clamp, mask mix, write.
MP_ROW_INLINE void MP_FinishPixel(const MP_FinishState& f, const uint16_t* srcPx, MP_RGB e, float w, uint16_t* dstPx) {
    const MP_RGB b = MP_ReadPixel(srcPx);
    if (f.method > 0)
        e = MP_calcLayerMethod(b, e, f.method);
    const float o = f.opacity;
    if (o < 1.0f) {
        const float k = 1.0f - o;
        e = {k * b.r + o * e.r, k * b.g + o * e.g, k * b.b + o * e.b};
    }
    e = {MP_Clamp01(e.r), MP_Clamp01(e.g), MP_Clamp01(e.b)};
    if (w < 1.0f) {
        const float k = 1.0f - w;
        e = {k * b.r + w * e.r, k * b.g + w * e.g, k * b.b + w * e.b};
    }
    MP_WritePixel(e, dstPx);
}

// --- mask weights of a run of columns ---------------------------------------------------------------------
//
// The weights of up to MP_FINISH_CHUNK adjacent pixels of one row, the same values MP_FinishWeight gives
// pixel by pixel: the row term of each mask is read once, and every column takes the same steps without a
// branch (a ramp entry is read for every column and kept only where both terms lie inside), so the loops
// run as vectors.

constexpr int MP_FINISH_CHUNK = 512;

// m[i] = max(m[i], ramp value) of column x0 + i over the `count` masks of `list` that reach it.
MP_ROW_INLINE void MP_FinishMaskMax(const uint8_t* list, int count, int y, int x0, int n, float* m) {
    const MP_GeometryBuffers& G = MP_Geometry;
    for (int k = 0; k < count; ++k) {
        const int mask = list[k];
        const int32_t* t = G.terms[mask] + 2 * static_cast<size_t>(x0);
        const int32_t rowTerm = G.terms[mask][2 * static_cast<size_t>(y) + 1];
        const float* ramp = G.ramps[mask];
        const int from = G.columnFirst[mask] > x0 ? G.columnFirst[mask] - x0 : 0;
        const int to = G.columnEnd[mask] - x0 < n ? G.columnEnd[mask] - x0 : n;
        for (int i = from; i < to; ++i) {
            // Terms lie in 0..MP_GEOMETRY_ONE or are 2 * MP_GEOMETRY_ONE, so the sum cannot overflow.
            const int32_t h = t[2 * i];
            const int32_t s = h + rowTerm;
            const bool inside = h < MP_GEOMETRY_ONE && s < MP_GEOMETRY_ONE;
            const float v = ramp[inside ? s >> 14 : 0];
            m[i] = inside && v > m[i] ? v : m[i];
        }
    }
}

// MP_FinishWeights with local masks; one function of its own with the instruction-set forms of the hot row
// tasks, so every kernel's finishing step gets the vector forms of its loops.
void MP_FinishMaskedWeights(const MP_FinishState& f, int y, int x0, int n, float* w);

// w[i] = MP_FinishWeight(f, x0 + i, y) for i < n (n <= MP_FINISH_CHUNK).
inline void MP_FinishWeights(const MP_FinishState& f, int y, int x0, int n, float* w) {
    if (!f.masks) {
        for (int i = 0; i < n; ++i)
            w[i] = 1.0f;
        return;
    }
    MP_FinishMaskedWeights(f, y, x0, n, w);
}

// MP_FinishSourcePixel over `count` adjacent pixels: nothing to do in place, one copy when the two runs do
// not overlap, else pixel by pixel as MP_FinishSourcePixel does.
inline void MP_FinishSourceRun(const uint16_t* srcPx, uint16_t* dstPx, int count) {
    if (srcPx == dstPx)
        return;
    const size_t values = 3 * static_cast<size_t>(count);
    const auto s = reinterpret_cast<uintptr_t>(srcPx);
    const auto d = reinterpret_cast<uintptr_t>(dstPx);
    if (d + values * sizeof(uint16_t) <= s || s + values * sizeof(uint16_t) <= d) {
        std::memcpy(dstPx, srcPx, values * sizeof(uint16_t));
        return;
    }
    for (int i = 0; i < count; ++i)
        MP_FinishSourcePixel(srcPx + 3 * i, dstPx + 3 * i);
}

// The finishing step over columns [x0, x1) of a row whose weights are known: w[0] belongs to column x0.
template <class EffectFn>
inline void MP_FinishWeightedRow(const MP_FinishState& f, int x0, int x1, const float* w, const uint16_t* srcRow,
                                 uint16_t* dstRow, EffectFn&& effect) {
    int x = x0;
    while (x < x1) {
        const uint16_t* s = srcRow + 3 * x;
        uint16_t* d = dstRow + 3 * x;
        const float wx = w[x - x0];
        if (wx <= 0.0f) {
            // A run of pixels outside the masks keeps its source values.
            int end = x + 1;
            while (end + 8 <= x1) {
                bool out = true;
                for (int k = 0; k < 8; ++k)
                    out &= w[end - x0 + k] <= 0.0f;
                if (!out)
                    break;
                end += 8;
            }
            while (end < x1 && w[end - x0] <= 0.0f)
                ++end;
            MP_FinishSourceRun(s, d, end - x);
            x = end;
            continue;
        }
        MP_FinishPixel(f, s, effect(x, MP_ReadPixel(s)), wx, d);
        ++x;
    }
}

// The finishing step over columns [x0, x1) of row y. effect(x, B) returns the kernel's effect colour of
// column x given the source colour B; it is not called for pixels whose mask weight is 0. srcRow and dstRow
// point at column 0 of row y.
template <class EffectFn>
inline void MP_FinishRow(const MP_FinishState& f, int y, int x0, int x1, const uint16_t* srcRow, uint16_t* dstRow,
                         EffectFn&& effect) {
    if (!f.masks) {
        for (int x = x0; x < x1; ++x) {
            const uint16_t* s = srcRow + 3 * x;
            MP_FinishPixel(f, s, effect(x, MP_ReadPixel(s)), 1.0f, dstRow + 3 * x);
        }
        return;
    }
    float w[MP_FINISH_CHUNK];
    for (int c = x0; c < x1; c += MP_FINISH_CHUNK) {
        const int end = x1 - c > MP_FINISH_CHUNK ? c + MP_FINISH_CHUNK : x1;
        MP_FinishWeights(f, y, c, end - c, w);
        MP_FinishWeightedRow(f, c, end, w, srcRow, dstRow, effect);
    }
}

// A row task's pixels [x0, x1) of row y: with Full the finishing step (MP_FinishRow), else the fast write
// of the effect clamped to 0..1.
template <bool Full, class EffectFn>
inline void MP_FinishOrStoreRow(const MP_FinishState& f, int y, int x0, int x1, const uint16_t* srcRow,
                                uint16_t* dstRow, EffectFn&& effect) {
    if (Full) {
        MP_FinishRow(f, y, x0, x1, srcRow, dstRow, effect);
        return;
    }
    for (int x = x0; x < x1; ++x)
        MP_WritePixelClamped(effect(x, MP_ReadPixel(srcRow + 3 * x)), dstRow + 3 * x);
}

// The finishing step of one tile [tx, tend) of row y (tend - tx <= MP_FINISH_CHUNK) for row tasks that produce
// the tile piece by piece: with Full the tile's mask weights are computed once and every piece is finished with
// them, else each piece takes the fast write. Call it as finish(x0, x1, effect) with tx <= x0 <= x1 <= tend.
template <bool Full>
class MP_TileRowFinish {
  public:
    MP_TileRowFinish(const MP_FinishState& f, int y, int tx, int tend, const uint16_t* srcRow, uint16_t* dstRow)
        : m_f(f), m_y(y), m_tx(tx), m_tend(tend), m_srcRow(srcRow), m_dstRow(dstRow) {
        if (Full)
            MP_FinishWeights(f, y, tx, tend - tx, m_weights);
    }
    template <class EffectFn>
    void operator()(int x0, int x1, EffectFn&& effect) const {
        if (Full)
            MP_FinishWeightedRow(m_f, x0, x1, m_weights + (x0 - m_tx), m_srcRow, m_dstRow, effect);
        else
            MP_FinishOrStoreRow<false>(m_f, m_y, x0, x1, m_srcRow, m_dstRow, effect);
    }

    // The mask weight of column x of the tile (1 without Full).
    float weight(int x) const { return Full ? m_weights[x - m_tx] : 1.0f; }

    // Whether the block of Lanes columns from x needs its neighbourhoods: false when local masks give all of
    // them weight 0.
    template <int Lanes>
    bool blockNeeded(int x) const {
        bool needed = !Full;
        for (int i = 0; i < Lanes && !needed; ++i)
            needed = weight(x + i) > 0.0f;
        return needed;
    }

    // Walks the tile's columns in blocks of Lanes adjacent pixels for the row tasks that sum several
    // neighbourhoods side by side: a block starts at x when x .. x + Lanes - 1 lie inside [lo, hi) and inside
    // the tile. Columns where no block starts are finished one by one through single(x, B); at each block
    // start, block(x, needed) finishes columns x .. x + Lanes - 1 itself, `needed` being false when local masks
    // give all of them weight 0 (their neighbourhoods need not be summed then).
    template <int Lanes, class SingleFn, class BlockFn>
    MP_ROW_INLINE void walkBlocks(int lo, int hi, SingleFn&& single, BlockFn&& block) const {
        auto blockAt = [&](int x) { return x >= lo && x + Lanes <= hi && x + Lanes <= m_tend; };
        int x = m_tx;
        while (x < m_tend) {
            if (!blockAt(x)) {
                int end = x + 1;
                while (end < m_tend && !blockAt(end))
                    ++end;
                (*this)(x, end, single);
                x = end;
                continue;
            }
            block(x, blockNeeded<Lanes>(x));
            x += Lanes;
        }
    }

  private:
    const MP_FinishState& m_f;
    int m_y, m_tx, m_tend;
    const uint16_t* m_srcRow;
    uint16_t* m_dstRow;
    float m_weights[Full ? MP_FINISH_CHUNK : 1];
};

// Test hook: while set, every allocation of the mask buffers fails.
void MP_TestFailGeometryAllocation(bool fail);
