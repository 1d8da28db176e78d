// Painterly region operators: regions of similar colour (Painting) or similar luminance (Oelbild) grow from
// seeds found in square rings around the image centre, and every region is painted with its mean colour;
// Oelbild then lays a lit wax relief over the painted picture.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- dispatchers (the engine's kernel signature; 0, or -1 when a working buffer cannot be had, with the
// destination untouched) ----------------------------------------------------------------------------------------
int MP_calcPixelPainting(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                         Params* params);
int MP_calcPixelOelbild(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                        Params* params);

// --- row tasks ------------------------------------------------------------------------------------------------
// Rows [firstRow, endRow) of Oelbild's plane: (R + 2G + B) >> 2 of the source.
void MP_calcOelbildLumRows(TaskFuncParams t);
// Every pixel as the mean colour of its region, alone or with the finishing step.
void MP_calcRegionMeanRowsFast(TaskFuncParams t);
void MP_calcRegionMeanRowsFull(TaskFuncParams t);

// --- derived values -------------------------------------------------------------------------------------------
// The depth limit of a region: trunc(s^1.2 * 1000 * psf^2 + 1), limited to 1..1001.
int MP_PaintingDepthLimit(float slider, float previewScale);

// --- what the last run did (for tests and benchmarks) ------------------------------------------------------------------------
struct MP_PaintingRunInfo {
    long regions = 0;      // regions of the last seed scan
    long peakStack = 0;    // most pending visits at any time
    long stackCapacity = 0; // room the run allotted for pending visits
    double growthMs = 0.0; // the serial region growth, in milliseconds
    double meansMs = 0.0;  // the region sums and the parallel mean rows
};
MP_PaintingRunInfo MP_PaintingLastRun();

// Test hook: while set, Oelbild calls this with the relief's image size, source, destination and record just
// before the relief kernel runs.
using MP_OelbildReliefRecorder = void (*)(int width, int height, const uint16_t* src, const uint16_t* dst,
                                          const Params* params);
void MP_OelbildSetReliefRecorder(MP_OelbildReliefRecorder fn);
