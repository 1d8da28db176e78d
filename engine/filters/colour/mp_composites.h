// Composite operators: kernels that run other kernels one after the other into an effect buffer of their own
// and then lay that buffer over the source with the operator's layer method, opacity and local masks.
//   Yeartime  - a season look from a day of the year (colour palette, colour temperature, light and shadow);
//   Polfilter - the look of a polarising filter (local and soft contrast, light and shadow, colouring of
//               lights and shadows, a tone curve and automatic black and white points);
//   WeighedBW - black and white points measured over several reduced copies of the picture.
//
// Each returns 0, or -1 when its memory cannot be had or a step fails for lack of memory; the destination is
// untouched then. After an abort the composite is skipped and the destination keeps its former content.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

int MP_calcPixelYeartime(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                         Params* params);
int MP_calcPixelPolfilter(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
// Writes the measured black and white points into lummin and lummax of params (they stay there).
int MP_calcPixelWeighedBW(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);

// The values the season look takes from its tables for a "Tag" slider value: the eight colour-palette
// sliders, the colour temperature and the light value of the light-and-shadow step.
struct MP_YeartimeValues {
    float palette[8];
    float temperature;
    float light;
};
MP_YeartimeValues MP_YeartimeTableValues(float day);
