// Kernels that move pixels instead of changing their colours: the geometric warps (turn, horizon, frame,
// perspective, twirl, magnet, airbag, waves, warp streaks) and the path blurs (directional blur and
// sharpening, radial blur). Every one of them reads source positions anywhere in the image, so the runner
// always hands them the whole image; each builds its result in the scratch buffer and copies it to the
// destination after the last batch, so the destination may be the source.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- dispatchers (name table of the CPU road) --------------------------------------------------------------
// Each returns 0, or -1 when the scratch image (or the local-mask buffers) cannot be had; nothing is written
// then. After an abort the destination keeps its content.
int MP_calcPixelRotate(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelHorizon(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelAddFrame(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelPerspective(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes,
                            Params* params);
int MP_calcPixelTwirl(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelMagnet(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelAirbag(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelWaveDistort(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes,
                            Params* params);
int MP_calcPixelWarp(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelDirBlur(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes, Params* params);
int MP_calcPixelDirSharpen(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes,
                           Params* params);
int MP_calcPixelRadialBlur(int width, int height, uint16_t* src, uint16_t* dst, int srcBytes, int dstBytes,
                           Params* params);

// --- row tasks -----------------------------------------------------------------------------------------------
// Rows [firstRow, endRow) into the scratch image. Full: the finishing step (layer method, opacity, local
// masks); fast: the effect written directly. Rotate's fast task is MP_calcRotateRowsFast; Rotate and
// Horizon read an MP_RotateJob, the others KernelJob.
void MP_calcRotateRowsFull(TaskFuncParams t);
void MP_calcHorizonRowsFull(TaskFuncParams t);
void MP_calcHorizonRowsFast(TaskFuncParams t);
void MP_calcAddFrameRowsFull(TaskFuncParams t);
void MP_calcAddFrameRowsFast(TaskFuncParams t);
void MP_calcPerspectiveRowsFull(TaskFuncParams t);
void MP_calcPerspectiveRowsFast(TaskFuncParams t);
void MP_calcTwirlRowsFull(TaskFuncParams t);
void MP_calcTwirlRowsFast(TaskFuncParams t);
void MP_calcMagnetRowsFull(TaskFuncParams t);
void MP_calcMagnetRowsFast(TaskFuncParams t);
void MP_calcAirbagRowsFull(TaskFuncParams t);
void MP_calcAirbagRowsFast(TaskFuncParams t);
void MP_calcWaveDistortRowsFull(TaskFuncParams t);
void MP_calcWaveDistortRowsFast(TaskFuncParams t);
void MP_calcWarpRowsFull(TaskFuncParams t);
void MP_calcWarpRowsFast(TaskFuncParams t);
// The path blurs have one task each, which always finishes through layer, opacity and masks.
void MP_calcDirBlurRows(TaskFuncParams t);
void MP_calcDirSharpenRows(TaskFuncParams t);
void MP_calcRadialBlurRows(TaskFuncParams t);

// --- table tasks (entries [firstRow, endRow) of 0..65536) --------------------------------------------------
// WaveDistort: work table A = the curve of slot 5, B = sine, C = cosine of i / 65535 * 2 pi.
void MP_calcWaveDistortTables(TaskFuncParams t);
// Airbag: work table A = (2 i / 65535)^e, e in KernelJob.powerExponent.
void MP_calcAirbagPowerTable(TaskFuncParams t);
// DirSharpen: work table B = (i / 65535)^0.65, then work table A = the curve of slot 2.
void MP_calcDirSharpenTables(TaskFuncParams t);
