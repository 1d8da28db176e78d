// The R, G, B pair of the non-local-means kernels in its AVX-512 form: blocks of 16 pixels, then of 8. A file of
// its own, so that its blocks and the narrow forms' (mp_denoise_hd.cpp) compile side by side.
#define MP_HD_FORM MP_ROW_WIDE
#include "mp_denoise_hd_blocks.h"

MP_ROW_WIDE void MP_HDChromaRowsWide(TaskFuncParams t, int effect, bool full) { chromaRows<true>(t, effect, full); }
