// Dispatchers and tasks of the texture kernels: the tiled reliefs (metal, glass, cloth, crack, paper, puzzle,
// stone), the cube mosaic and the dust specks.
#pragma once

#include "../../mp_params.h"

#include <cstdint>

// --- tiled reliefs ---------------------------------------------------------------------------------------
int MP_calcPixelStructureMetal(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelGlasStruct(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelStructureCloth(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelStructureCrack(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelStructurePaper(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelStructurePuzzle(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp,
                                Params* p);
int MP_calcPixelStructureStone(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);

void MP_calcStructureMetalRowsFull(TaskFuncParams t);
void MP_calcStructureMetalRowsFast(TaskFuncParams t);
void MP_calcGlasStructRowsFull(TaskFuncParams t);
void MP_calcGlasStructRowsFast(TaskFuncParams t);
// Started by StructureCloth and StructureCrack alike.
void MP_calcStructureClothRowsFull(TaskFuncParams t);
void MP_calcStructureClothRowsFast(TaskFuncParams t);
void MP_calcStructurePaperRowsFull(TaskFuncParams t);
void MP_calcStructurePaperRowsFast(TaskFuncParams t);
void MP_calcStructurePuzzleRowsFull(TaskFuncParams t);
void MP_calcStructurePuzzleRowsFast(TaskFuncParams t);
void MP_calcStructureStoneRowsFull(TaskFuncParams t);
void MP_calcStructureStoneRowsFast(TaskFuncParams t);
// Work table A, entries [firstRow, endRow): (i / 65535) ^ (4 e) * 1.2, e = the relief slider (KernelJob).
void MP_calcStructurePuzzleTable(TaskFuncParams t);

// --- stamped mosaics -------------------------------------------------------------------------------------
int MP_calcPixelCubify(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);
int MP_calcPixelStructureDust(int width, int height, uint16_t* src, uint16_t* dst, int srcBpp, int dstBpp, Params* p);

// The cube image of a Cubify run: clears `cube` (width x height, 16-bit RGB) and draws the staggered grid of
// shaded cubes over `src` from the cube sheet in slot 3. Returns -1 (nothing written) when the sheet is empty
// or too small for the record's cube size and border.
int MP_CubifyDrawCubes(int width, int height, const uint16_t* src, uint16_t* cube, const Params* p);

void MP_calcCubifyRowsFull(TaskFuncParams t);
void MP_calcCubifyRowsFast(TaskFuncParams t);
void MP_calcStructureDustRows(TaskFuncParams t);

// The speck centres of a dust run on a width x height image: seeds the engine's generator from the "Zufall"
// slider, draws the positions (x before y, shifted by the "Position" control and wrapped once) into xs and ys
// (room for 128 each) and returns the speck count. Leaves the generator as the dispatcher does.
int MP_StructureDustPlace(int width, int height, const Params* p, int* xs, int* ys);
