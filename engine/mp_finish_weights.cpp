#include "mp_layer.h"

#include <cstring>

namespace {

// The weight 0..1 of one column from its additive maximum a (-1: no additive mask reaches it), the value
// of the pixels outside every additive mask and the subtracted value d.
MP_ROW_INLINE float weightOf(float a, float outside, float d) {
    const float v = (a < 0.0f ? outside : a) - d;
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace

MP_ROW_CLONES void MP_FinishMaskedWeights(const MP_FinishState& f, int y, int x0, int n, float* w) {
    const MP_GeometryBuffers& G = MP_Geometry;
    const size_t lists = static_cast<size_t>(y) * MP_MAX_GEOMETRYSETS;
    for (int i = 0; i < n; ++i)
        w[i] = -1.0f;
    MP_FinishMaskMax(G.addList + lists, G.addCount[y], y, x0, n, w);
    const float outside = f.params->geometry_addam > 0 ? 0.0f : 1.0f;
    if (G.subCount[y] == 0) {
        // No subtractive mask reaches the row: nothing is subtracted (a - +0 is a, bit for bit).
        for (int i = 0; i < n; ++i)
            w[i] = weightOf(w[i], outside, 0.0f);
        return;
    }
    float u[MP_FINISH_CHUNK];
    for (int i = 0; i < n; ++i)
        u[i] = -1.0f;
    MP_FinishMaskMax(G.subList + lists, G.subCount[y], y, x0, n, u);
    for (int i = 0; i < n; ++i) {
        // The subtracted value is u where its sign bit is clear, else +0, taken on the bits so that the loop
        // runs as vectors (a compare would put the subtraction behind a branch). u is -1 or a ramp value,
        // always finite; subtracting +0 leaves the value as it is, and for u = -0 only the sign of a zero
        // result differs, which the clamp to 0..1 removes.
        uint32_t ub;
        std::memcpy(&ub, &u[i], sizeof ub);
        const uint32_t db = ub & ((ub >> 31) - 1u);
        float d;
        std::memcpy(&d, &db, sizeof d);
        w[i] = weightOf(w[i], outside, d);
    }
}
