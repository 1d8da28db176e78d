// The HDR weight kernels that weigh a pixel by its neighbourhood (6-byte pixels in, one u16 weight 1..65535
// out). Each runs a plane phase into the scratch buffer, where needed table phases and the spatial weights,
// and a window phase. Each returns 0, or -1 with the destination untouched when the scratch buffer cannot be
// had.
#pragma once

#include "../mp_params.h"

#include <cstdint>

int MP_calcPixelHDRlinear(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelHDRlumrgb(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelHDRloglinear(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* params);
int MP_calcPixelHDRquadriclinear(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                 Params* params);
int MP_calcPixelHDRsatlig(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelHDRlumentropy(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                              Params* params);
int MP_calcPixelHDRdetail(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                          Params* params);
int MP_calcPixelHDRrgbdetail(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                             Params* params);

// Plane tasks (rows [firstRow, endRow)).
void MP_calcHDRlinearLumRows(TaskFuncParams t);
void MP_calcHDRlumrgbPlaneRows(TaskFuncParams t);
void MP_calcHDRloglinearPlaneRows(TaskFuncParams t);
void MP_calcHDRsatligPlaneRows(TaskFuncParams t);
void MP_calcHDRdetailEnergyRows(TaskFuncParams t);
void MP_calcHDRrgbdetailEnergyRows(TaskFuncParams t);
// Table tasks (entries [firstRow, endRow)).
void MP_calcHDRlinearTables(TaskFuncParams t);
void MP_calcHDRlumrgbTables(TaskFuncParams t);
void MP_calcHDRloglinearTable(TaskFuncParams t);
void MP_calcHDRquadriclinearTables(TaskFuncParams t);
void MP_calcHDRsatligTables(TaskFuncParams t);
void MP_calcHDRlumentropyTables(TaskFuncParams t);
// Window tasks (rows [firstRow, endRow)).
void MP_calcHDRlinearWindowRows(TaskFuncParams t);
void MP_calcHDRlumrgbWindowRows(TaskFuncParams t);
void MP_calcHDRloglinearWindowRows(TaskFuncParams t);
void MP_calcHDRquadriclinearWindowRows(TaskFuncParams t);
void MP_calcHDRsatligWindowRows(TaskFuncParams t);
void MP_calcHDRlumentropyWindowRows(TaskFuncParams t);
void MP_calcHDRdetailWindowRows(TaskFuncParams t);
