// Overlay kernels that lay one texture over the whole picture as a placed window rather than a tiling:
// texture toning, light, double exposure, film frame, projection and vignette.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- placed texture overlays -----------------------------------------------------------------------------
int MP_calcPixelStructureTone(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
// Rewrites the caller's record: its ten slots (layer, unprepared geometry copy) and lummin / lummax.
int MP_calcPixelStructureLight(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                               Params* p);
// Type 0 first resamples the source into the texture of slot 280, which keeps it.
int MP_calcPixelStructureDouble(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* p);
int MP_calcPixelStructureFilmframe(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                   Params* p);
int MP_calcPixelStructureProjection(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                    Params* p);
int MP_calcPixelStructureVignette(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                  Params* p);

void MP_calcStructureToneRowsFull(TaskFuncParams t);
void MP_calcStructureToneRowsFast(TaskFuncParams t);
void MP_calcStructureLightRowsFull(TaskFuncParams t);
void MP_calcStructureLightRowsFast(TaskFuncParams t);
void MP_calcStructureDoubleRowsFull(TaskFuncParams t);
void MP_calcStructureDoubleRowsFast(TaskFuncParams t);
void MP_calcStructureFilmframeRowsFull(TaskFuncParams t);
void MP_calcStructureFilmframeRowsFast(TaskFuncParams t);
void MP_calcStructureProjectionRowsFull(TaskFuncParams t);
void MP_calcStructureProjectionRowsFast(TaskFuncParams t);
void MP_calcStructureVignetteRowsFull(TaskFuncParams t);
void MP_calcStructureVignetteRowsFast(TaskFuncParams t);
// Work table A, entries [firstRow, endRow): (i / 65535) ^ q, q = the "Rundung" exponent of the job.
void MP_calcStructureVignetteTable(TaskFuncParams t);

// The window size of the tone texture for the "Winkel" value w: 0.95 at turns that are multiples of 90
// degrees, falling to 0.525 at 45 degrees from them.
float MP_StructureToneWindow(float w);
