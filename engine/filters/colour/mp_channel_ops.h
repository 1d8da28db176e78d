// Channel operators: negative, sepia toning, one gamma per colour channel and the colour balance along the
// cyan-red, magenta-green and yellow-blue axes. Each changes a pixel from that pixel alone, so source and
// destination may be the same image.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- dispatchers (the engine's kernel signature; each returns 0, or -1 when the local-mask buffers cannot
// be had, with the destination untouched) ----------------------------------------------------------------------
int MP_calcPixelNegative(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelSepia(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelGammaColor(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
int MP_calcPixelColorBalance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* params);

// --- row tasks ------------------------------------------------------------------------------------------------
void MP_calcNegativeRowsFull(TaskFuncParams t);
void MP_calcNegativeRowsFast(TaskFuncParams t);
void MP_calcSepiaRowsFull(TaskFuncParams t);
void MP_calcSepiaRowsFast(TaskFuncParams t);
void MP_calcGammaColorRowsFull(TaskFuncParams t);
void MP_calcGammaColorRowsFast(TaskFuncParams t);
// The colour balance runs the gamma row tasks on its own tables.
void MP_calcColorBalanceRowsFull(TaskFuncParams t);
void MP_calcColorBalanceRowsFast(TaskFuncParams t);

// --- table tasks ----------------------------------------------------------------------------------------------
// Work table A over entries [first, end): the curve of slot 0 at x = i / 65535.
void MP_calcSplineTableSlot0A(TaskFuncParams t);
// Work tables A, B, C over entries [first, end): x^e for x = i * 1.52590219e-05 and the red, green and blue
// exponents KernelJob.fval[0..2].
void MP_calcGammaTables(TaskFuncParams t);

// --- derived values (exposed for tests and the benchmark) -----------------------------------------------------
// The exponent of a channel-gamma slider: (1 - s) * 1.99 + 0.005 (s = 0.5 gives 1).
float MP_GammaColorExponent(float s);
// The three exponents of the colour balance sliders (each axis corrected by the other two, limited to 0..4).
void MP_ColorBalanceExponents(float cyanRed, float magentaGreen, float yellowBlue, float e[3]);
// The sepia tone factors of the colour (r, g, b): each channel minus the mean, plus 1.
void MP_SepiaFactors(float r, float g, float b, float k[3]);
