// Per-pixel colour operators: colour temperature, time of day, grey conversion with six colour weights,
// under-water cast, colour solarisation, colour vividness, colour mix, grey ink and red-eye reduction.
// Each changes a pixel from that pixel alone, so source and destination may be the same image.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- dispatchers (the engine's kernel signature; each returns 0, or -1 when the local-mask buffers cannot
// be had, with the destination untouched) ----------------------------------------------------------------------
int MP_calcPixelColorTemperature(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelDaytime(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelGreyscale(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelUnderWater(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                           Params* params);
int MP_calcPixelColorSolarize(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* params);
int MP_calcPixelColorIntensity(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* params);
int MP_calcPixelColorMix(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                         Params* params);
int MP_calcPixelColorTint(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelRedEyes(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);

// --- row tasks ------------------------------------------------------------------------------------------------
void MP_calcColorTemperatureRowsFull(TaskFuncParams t);
void MP_calcColorTemperatureRowsFast(TaskFuncParams t);
void MP_calcDaytimeRowsFull(TaskFuncParams t);
void MP_calcDaytimeRowsFast(TaskFuncParams t);
void MP_calcGreyscaleRowsFull(TaskFuncParams t);
void MP_calcGreyscaleRowsFast(TaskFuncParams t);
void MP_calcUnderWaterRowsFull(TaskFuncParams t);
void MP_calcUnderWaterRowsFast(TaskFuncParams t);
void MP_calcColorSolarizeRowsFull(TaskFuncParams t);
void MP_calcColorSolarizeRowsFast(TaskFuncParams t);
void MP_calcColorIntensityRowsFull(TaskFuncParams t);
void MP_calcColorIntensityRowsFast(TaskFuncParams t);
void MP_calcColorMixRowsFull(TaskFuncParams t);
void MP_calcColorMixRowsFast(TaskFuncParams t);
void MP_calcColorTintRowsFull(TaskFuncParams t);
void MP_calcColorTintRowsFast(TaskFuncParams t);
void MP_calcRedEyesRowsFull(TaskFuncParams t);
void MP_calcRedEyesRowsFast(TaskFuncParams t);

// --- table tasks ----------------------------------------------------------------------------------------------
// Mask table (ints 0..32767) of the slot-1 curve.
void MP_calcColorTemperatureMaskTable(TaskFuncParams t);
// Mask table of the slot-1 curve and the power table of the hour.
void MP_calcDaytimeTables(TaskFuncParams t);
// Power table of the strength (work table A) and the slot-1 curve (work table B).
void MP_calcColorIntensityTable(TaskFuncParams t);
// The slot-1 curve (work table B).
void MP_calcColorTintMaskTable(TaskFuncParams t);

// --- derived values (exposed for tests and the benchmark) -----------------------------------------------------
// Q14 channel factors of a light of `kelvin`: a channel whose light component is above the mean is reduced.
void MP_ColourTemperatureFactors(float kelvin, int factors[3]);
// Power and kelvin of the time-of-day slider s0.
void MP_DaytimeValues(float s0, float* power, float* kelvin);
