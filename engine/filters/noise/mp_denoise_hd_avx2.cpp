// The R, G, B pair of the non-local-means kernels in its AVX2 form: blocks of 8 pixels. A file of its own, so
// that its blocks and the baseline form's (mp_denoise_hd.cpp) compile side by side.
#define MP_HD_FORM MP_ROW_AVX2
#include "mp_denoise_hd_blocks.h"

MP_ROW_AVX2 void MP_HDChromaRowsAvx2(TaskFuncParams t, int effect, bool full) { chromaRows<false>(t, effect, full); }
