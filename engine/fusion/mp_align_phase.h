// What the five alignment phases share inside the engine: the working buffers of one call, the prologue
// that rejects exposures that cannot or need not move, and the acceptance test of a moved image.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace mp_align {

// The three buffers of one phase call, taken from the caller's scratch block or allocated.
class PhaseBuffers {
  public:
    PhaseBuffers() = default;
    ~PhaseBuffers();
    PhaseBuffers(const PhaseBuffers&) = delete;
    PhaseBuffers& operator=(const PhaseBuffers&) = delete;

    // False when the memory cannot be had.
    bool take(uint8_t* block, int width, int height);

    uint8_t* bitmap = nullptr; // the exposure's threshold bitmap
    uint8_t* blur = nullptr;   // scratch of the blur
    uint16_t* warp = nullptr;  // the moved image

  private:
    uint8_t* owned_ = nullptr;
};

// Steps shared by every phase before its search. Returns 0 to go on (matchBefore then holds m0), or the
// phase's code. thresholds (may be null) receives the exposure's 17, 50 and 83 % thresholds.
int prologue(PhaseBuffers& buffers, uint8_t* block, const uint16_t* master, const uint16_t* exposure,
             int width, int height, const uint8_t* masterBitmap, float* matchBefore, float* thresholds);

// Measures the moved image in buffers.warp; on acceptance copies it over the exposure and returns 0, else -5.
int accept(PhaseBuffers& buffers, uint16_t* exposure, int width, int height, const uint8_t* masterBitmap,
           float matchBefore, float* matchAfter);

// Working memory of a phase (null under the test hook).
void* allocate(size_t bytes);

// A control point of the mesh phases.
struct MeshPoint {
    float x, y;
};

// Draws the mesh warp of the mesh phases into dst (which holds a copy of src): the N x N grid `regular` moved
// onto `moved`, each quad as two triangles split along its falling diagonal; quads whose three corners of a
// triangle did not move are left as copied. interpolation 0 copies the nearest pixel, otherwise bilinear
// samples through the zoom table.
void warpMesh(const MeshPoint* regular, const MeshPoint* moved, int N, const uint16_t* src, uint16_t* dst,
              int width, int height, int interpolation);

// Offset of zigzag step k: 0, -1, 1, -2, 2, ...
inline int zigzag(int k) {
    const int v = (k + 1) / 2;
    return (k & 1) ? -v : v;
}

inline int clampi(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// trunc(v) as an int, for values known to be finite; anything else (or beyond the int range) gives
// `fallback`.
inline int truncOr(float v, int fallback) {
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return fallback;
    return static_cast<int>(v);
}

// True when trunc(v) lies in 0 .. n - 1.
inline bool truncInside(float v, int n) {
    return v > -1.0f && v < static_cast<float>(n);
}

} // namespace mp_align
