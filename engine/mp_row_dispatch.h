// Runtime choice of instruction set for the hot row tasks.
//
// A function marked MP_ROW_CLONES is compiled twice on x86-64 with GCC: once for the baseline x86-64 (SSE2)
// and once for AVX2. The loader picks the AVX2 form on a processor that has it, so one binary is fast on any
// x86-64 machine. Both forms give the same bytes: the project builds with -ffp-contract=off (no fused
// multiply-add), and a vectorised loop keeps every pixel's own order of operations. Functions the marked one
// calls take its instruction set only when they are inlined into it, hence MP_ROW_INLINE on the loops below.
#pragma once

// Under ThreadSanitizer the loader would run the clones' selector before the sanitizer's runtime is up, so such a
// build keeps the baseline form only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MP_ROW_CLONES __attribute__((target_clones("default", "avx2")))
#define MP_ROW_INLINE inline __attribute__((always_inline))
#else
#define MP_ROW_CLONES
#define MP_ROW_INLINE inline
#endif
