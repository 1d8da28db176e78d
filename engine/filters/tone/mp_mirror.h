// Image mirroring: upside down (YFlip) and left to right (XFlip).
#pragma once

#include "../../mp_params.h"

#include <cstdint>

int MP_calcPixelYFlip(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
int MP_calcPixelXFlip(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* params);
void MP_calcYFlipRows(TaskFuncParams t);
void MP_calcXFlipRows(TaskFuncParams t);
