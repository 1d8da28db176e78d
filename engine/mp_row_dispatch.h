// Runtime choice of instruction set for the hot row tasks.
//
// A function marked MP_ROW_CLONES is compiled twice on x86-64 with GCC: once for the baseline x86-64 (SSE2)
// and once for AVX2. The loader picks the AVX2 form on a processor that has it, so one binary is fast on any
// x86-64 machine. Both forms give the same bytes: the project builds with -ffp-contract=off (no fused
// multiply-add), and a vectorised loop keeps every pixel's own order of operations. Functions the marked one
// calls take its instruction set only when they are inlined into it, hence MP_ROW_INLINE on the loops below.
//
// MP_ROW_CLONES_WIDE adds a third form for x86-64-v4 (AVX-512 F, BW, DQ, VL): GCC vectorises its loops with
// 512-bit registers there. A row that needs a different shape of code for 512-bit vectors (blocks of 16 pixels
// written with 64-byte vector types) puts it in a function marked MP_ROW_WIDE, compiled for x86-64-v4 only, and
// calls it where MP_RowWide() says the processor has that level; such a form must give the same bytes as the
// plain one.
#pragma once

// Under ThreadSanitizer the loader would run the clones' selector before the sanitizer's runtime is up, so such a
// build keeps the baseline form only.
// MP_ROW_FORMS says whether the forms are built at all; a file with intrinsics of its own for them tests it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MP_ROW_FORMS 1
#define MP_ROW_CLONES __attribute__((target_clones("default", "avx2")))
#define MP_ROW_CLONES_WIDE __attribute__((target_clones("default", "avx2", "arch=x86-64-v4")))
#define MP_ROW_WIDE __attribute__((target("arch=x86-64-v4")))
#define MP_ROW_INLINE inline __attribute__((always_inline))
inline bool MP_RowWide() { return __builtin_cpu_supports("x86-64-v4"); }
#else
#define MP_ROW_FORMS 0
#define MP_ROW_CLONES
#define MP_ROW_CLONES_WIDE
#define MP_ROW_WIDE
#define MP_ROW_INLINE inline
inline bool MP_RowWide() { return false; }
#endif
