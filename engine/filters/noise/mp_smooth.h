// The variance, min/max and iterative denoisers and the edge-preserving smoothing family (channel and image
// smoothing, veiling glare, colour and sky smoothing, focus).
#pragma once

#include "../../mp_params.h"
#include "../mp_slot.h"

#include <cstdint>
#include <vector>

// --- denoisers -------------------------------------------------------------------------------------------
int MP_calcPixelDeNoiseVariance(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* p);
int MP_calcPixelDeNoiseMinMax(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* p);
int MP_calcPixelDeNoiseIterative(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* p);
void MP_calcDeNoiseVarianceRowsFull(TaskFuncParams t);
void MP_calcDeNoiseVarianceRowsFast(TaskFuncParams t);
void MP_calcDeNoiseMinMaxRowsFull(TaskFuncParams t);
void MP_calcDeNoiseMinMaxRowsFast(TaskFuncParams t);
// Work tables over entries [firstRow, endRow): A = (i / 65535)^e with e = KernelJob.powerExponent, B = the
// curve of slot 2, C = 1 / (i / 65535 + 0.05).
void MP_calcVarianceTables(TaskFuncParams t);
// Test hook: while set, every min/max pass of DeNoiseIterative appends its strength k to the list.
void MP_DeNoiseIterativeTestRecordPasses(std::vector<float>* strengths);
// Test hook: while set, DeNoiseIterative refuses every scratch and heap request (MP_NoiseTestFailMemory) once
// its own buffer is taken, so the refusal reaches its variance pass.
void MP_DeNoiseIterativeTestFailVarianceScratch(bool fail);

// --- edge-preserving smoothing and focus ---------------------------------------------------------------------
int MP_calcPixelChannelSmooth(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* p);
int MP_calcPixelImageSmooth(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                            Params* p);
int MP_calcPixelVeilingGlare(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* p);
// Also run for the name of the sky smoother: the two names compute identically.
int MP_calcPixelColorSmooth(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                            Params* p);
int MP_calcPixelFocus(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
void MP_calcChannelSmoothRowsFull(TaskFuncParams t);
void MP_calcChannelSmoothRowsFast(TaskFuncParams t);
void MP_calcImageSmoothRowsFull(TaskFuncParams t);
void MP_calcImageSmoothRowsFast(TaskFuncParams t);
void MP_calcVeilingGlareRowsFull(TaskFuncParams t);
void MP_calcVeilingGlareRowsFast(TaskFuncParams t);
void MP_calcColorSmoothRowsFull(TaskFuncParams t);
void MP_calcColorSmoothRowsFast(TaskFuncParams t);
void MP_calcFocusRowsFull(TaskFuncParams t);
void MP_calcFocusRowsFast(TaskFuncParams t);
// Work table C = 1 / (x + 0.05).
void MP_calcChannelSmoothTable(TaskFuncParams t);
// A = x^(1 - s / 2) (the exponent in KernelJob.powerExponent), B = curve of slot 2, C = 1 / (x + 0.010000001).
void MP_calcVeilingGlareTables(TaskFuncParams t);
// A = x^e (KernelJob.powerExponent), B = x^24, C = 1 / (x + 0.05).
void MP_calcColorSmoothTables(TaskFuncParams t);
// C = 1 / (x + 0.25).
void MP_calcFocusTable(TaskFuncParams t);

