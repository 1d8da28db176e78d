// Table and row tasks several kernel families share: the spatial weight table, the spline tables of the
// curve slots, the sine table and the fast rotation rows.
#pragma once

#include "mp_params.h"

#include <cmath>
#include <cstdint>

// --- spatial weight table ---------------------------------------------------------------------------------
// Fills rows ky = firstRow .. endRow (both inclusive, clipped to -500..500) of MP_SpatialWeights for
// |kx| <= the column extent: element [500 + ky][500 + kx] = MP_Tables.negExp[min(trunc((kx^2 + ky^2) * s),
// 65535)]. Reads KernelJob.radius, KernelJob.weightColumns (0 = the radius; at most 500) and
// KernelJob.weightScale (s).
void MP_calcGaussWeightTable(TaskFuncParams t);
// The weight-table phase of a dispatcher: sets radius, column extent and scale in KernelJob, slices the
// rows -r..r over the engine's task count (slices share their boundary row) and waits. columns = 0 means r;
// a kernel whose neighbourhood is wider than r passes its widest half-width. Returns whether every task
// started (false after an abort).
bool MP_RunGaussWeightTable(int radius, float scale, int columns = 0);

// --- spline tables of curve slots -------------------------------------------------------------------------
// Each fills entries [firstRow, endRow) of one work table with the curve of one Params slot (entry i = the
// curve at i / 65535, clamped to 0..1). Name: slot number, then the work table.
void MP_calcSplineTableSlot1B(TaskFuncParams t);
void MP_calcSplineTableSlot2A(TaskFuncParams t);
void MP_calcSplineTableSlot2B(TaskFuncParams t);
void MP_calcSplineTableSlot3A(TaskFuncParams t);
void MP_calcSplineTableSlot3B(TaskFuncParams t);
void MP_calcSplineTableSlot5B(TaskFuncParams t);
void MP_calcSplineTableSlot7B(TaskFuncParams t);

// Whether every one of the MP_TABLE_SIZE entries of a work table holds the bits of its first entry (a curve of
// one value, which lets a row task leave out the table read).
bool MP_TableHasOneValue(const float* table);

// --- sine table and rotation ------------------------------------------------------------------------------
// Work table A, entries [firstRow, endRow): sin(i * (1/65535) * 2 * pi).
void MP_calcSineTable(TaskFuncParams t);
// The same entries [first, end) into `out` (the device's copy of the table).
void MP_FillSineTable(int first, int end, float* out);

// Everything a rotation row task reads. Angle and twist in radians, zoom >= 1 magnifies, centre in pixels.
struct MP_RotateJob {
    int width = 0;
    int height = 0;
    float angle = 0.0f;
    float twist = 0.0f;
    float zoom = 1.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    const uint16_t* src = nullptr;
    uint16_t* dst = nullptr;
};

// The source position (u, v) of the destination pixel at offset (dx, dy) from the centre: its distance times
// `scale` ((1 / zoom) * 0.9995) and its angle turned by angle + distance * twist, the sine and cosine read
// from `sine` (work table A; cosine at the index + 16384). Only the low 16 bits of the angle index count; an
// index beyond the int range (or NaN) reads entry 0.
inline void MP_RotateSourceAt(const MP_RotateJob& job, const float* sine, float scale, float dx, float dy, float* u,
                              float* v) {
    const float rho = std::sqrt(dx * dx + dy * dy) * scale;
    const float arg = ((std::atan2(dy, dx) + job.angle) + rho * job.twist) * 10430.378f;
    const int k = (arg > -2147483648.0f && arg < 2147483648.0f) ? (static_cast<int>(arg) & 0xFFFF) : 0;
    *u = job.centerX - rho * sine[k];
    *v = rho * sine[(k + 16384) & 0xFFFF] + job.centerY;
}

// Rows [firstRow, endRow) of the rotation: the job pointer is an MP_RotateJob. Each destination pixel reads
// the source bilinearly at its position turned by angle + distance * twist about the centre and scaled by
// 0.9995 / zoom; positions outside the source give black. Reads the sine table in work table A.
void MP_calcRotateRowsFast(TaskFuncParams t);
