// Transform of a 16-bit RGB engine image (width x height pixels, 6 bytes each, rows top first) that makes
// the side files of projects and undo points compress better. Each step is switched by one bit of the
// flags; the packed data carries no header, so the reader passes the same flags as the writer.
//
//   bit  step                                                   pack order  unpack order  exact
//   2    row delta of halved values, per channel (in place)     first       last          no: lowest bit
//   1    six byte planes (low bytes of R, G, B, then high)      second      third         yes
//   4    three colour planes, 8 x 8 block cosine transform      third       second        no
//   8    as 4, then the coefficients grouped by zigzag position fourth      first         no
//
// Both functions run in the calling thread and keep no state between calls, so different images may be
// packed on several threads at once. The one temporary buffer (width x height x 6 bytes, needed by the
// steps 1, 4 and 8) is taken before the first step: when it cannot be had the image is left exactly as it
// was and the result is -1, so a caller never writes data that claims a step which was not applied.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MP_CODEC_ROW_DELTA = 2;
constexpr int MP_CODEC_BYTE_PLANES = 1;
constexpr int MP_CODEC_BLOCK_DCT = 4;
constexpr int MP_CODEC_BLOCK_DCT_ZIGZAG = 8;

// Transform in place. Returns 0, or -1 when the temporary buffer cannot be had (image unchanged).
int MP_PackImage(uint16_t* image, int width, int height, int flags);
// Undoes MP_PackImage for the same flags, in place. Returns 0, or -1 as above.
int MP_UnpackImage(uint16_t* image, int width, int height, int flags);

// Block cosine transform of one plane of width x height 16-bit values. Only the full 8 x 8 blocks of the
// destination are written (stored coefficients 0..65534, 32767 meaning 0); the rest keeps its content.
void MP_ForwardBlockDCT(const uint16_t* src, uint16_t* dst, int width, int height);
// Inverse of MP_ForwardBlockDCT; writes only the full blocks of the destination (truncated to 0..65535).
void MP_InverseBlockDCT(const uint16_t* coefficients, uint16_t* dst, int width, int height);

// Allocator of the codec's temporary buffer, replaceable so that tests can refuse it; null restores the
// default (malloc). The buffer is released with free().
using MP_CodecAllocator = void* (*)(size_t bytes);
void MP_SetCodecAllocator(MP_CodecAllocator allocator);
