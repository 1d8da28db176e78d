// The relief and material shadings: LightTuner, WaxPaint, Plastics, SoftRelief and AddReflector. Each treats
// the picture's luminance as a height field, estimates the slope of every pixel from a disc of a float
// luminance plane with signed distance weights, lights the surface normal from the operator's light position
// and turns the cosine into a brightness factor. The rows read their neighbours only from the plane and the
// source only at the pixel they write, so every kernel also runs in place.
#pragma once

#include "../../mp_params.h"
#include "../mp_slot.h"

#include <cstdint>

// --- dispatchers ----------------------------------------------------------------------------------------------
// Each returns 0, or -1 (destination untouched) when the float plane, the local-mask buffers or the column wrap
// table cannot be had; SoftRelief also when its 16-bit plane or its box blur is refused.
int MP_calcPixelLightTuner(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelWaxPaint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelPlastics(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelSoftRelief(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelAddReflector(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* p);

// --- row tasks ------------------------------------------------------------------------------------------------
void MP_calcLightTunerRowsFull(TaskFuncParams t);
void MP_calcLightTunerRowsFast(TaskFuncParams t);
void MP_calcWaxPaintRowsFull(TaskFuncParams t);
void MP_calcWaxPaintRowsFast(TaskFuncParams t);
void MP_calcPlasticsRowsFull(TaskFuncParams t);
void MP_calcPlasticsRowsFast(TaskFuncParams t);
void MP_calcSoftReliefRowsFull(TaskFuncParams t);
void MP_calcSoftReliefRowsFast(TaskFuncParams t);
void MP_calcAddReflectorRowsFull(TaskFuncParams t);
void MP_calcAddReflectorRowsFast(TaskFuncParams t);

// --- plane and table tasks ------------------------------------------------------------------------------------
// Rows [firstRow, endRow) of the float luminance plane (KernelJob.aux[0], width floats a row) of KernelJob.src:
// ((wr * R + wg * G + wb * B) >> 14) / 65535 with the 14-bit luminance weights.
void MP_calcLumPlaneFloatRows(TaskFuncParams t);
// Rows of SoftRelief's 16-bit plane (KernelJob.lumPlane): (wb * B + wr * R + wg * G) >> 15, 0..32767.
void MP_calcSoftReliefLumRows(TaskFuncParams t);
// Rows of the float plane from SoftRelief's (blurred) 16-bit plane: value / 32768.
void MP_calcSoftReliefFloatRows(TaskFuncParams t);
// Entries [firstRow, endRow) of work table A: (i / 65535)^e * (e * 0.5 + 1), e = KernelJob.powerExponent.
void MP_calcReliefPowerTable(TaskFuncParams t);

