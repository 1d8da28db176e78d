// Sixteen interleaved 16-bit pixels (48 values, loaded as 32 values lo and 16 values hi) taken apart into their
// red, green or blue values, one pixel a 32-bit lane, for the AVX-512 row forms of the noise family. Include it
// only where those forms are compiled (MP_ROW_WIDE stands for x86-64-v4 there).
#pragma once

#include "../../mp_row_dispatch.h"

#include <cstdint>
#include <immintrin.h>

// Value picks of the two-vector permutes of 16-bit lanes: row c takes channel c of the sixteen pixels.
alignas(64) inline constexpr uint16_t MP_PickRGB16[3][32] = {
    {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The channel that pick (a row of MP_PickRGB16) names, as sixteen 32-bit lanes.
MP_ROW_WIDE inline __m512i MP_Channel16(__m512i lo, __m512i hi, __m512i pick) {
    return _mm512_cvtepu16_epi32(_mm512_castsi512_si256(_mm512_permutex2var_epi16(lo, pick, hi)));
}
