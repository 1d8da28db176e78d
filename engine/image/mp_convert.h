// Conversions between FreeImage bitmaps and the engine image (three 16-bit channels per pixel, top row
// first). A FreeImage bitmap stores its bottom row first, so scan line i of a bitmap is engine row
// height - 1 - i in every direction.
//
// Every conversion checks the bitmap against its arguments (type, bits per pixel, width, height and, where
// the pitch is used, the pitch) before touching anything: a mismatch or a null pointer writes nothing,
// prints one error line and returns MP_CONVERT_REJECTED. The caller owns the bitmap and the engine image
// (width x height x 6 bytes); neither is allocated nor freed here. The rows run as tasks on the worker pool,
// so only one such operation may run at a time in the process.
#pragma once

#include "../mp_params.h"

#include <cstdint>

struct FIBITMAP;

constexpr int MP_CONVERT_OK = 0;
// Null bitmap or image, a bitmap that does not match the arguments, or no memory for the export's table;
// nothing was written.
constexpr int MP_CONVERT_REJECTED = -1;
// The abort flag kept some row tasks from starting; those rows of the destination were not written.
constexpr int MP_CONVERT_INCOMPLETE = -2;

// 48-bit RGB bitmap (FIT_RGB16) into the engine image: one copy of width x 6 bytes per scan line.
int MP_FromFreeImageRGB16(int width, int height, FIBITMAP* bitmap, int pitch, uint16_t* dst);

// 24- or 32-bit bitmap (FIT_BITMAP, bytes blue, green, red and an ignored fourth byte) into the engine
// image: each byte shifted left by 8 (255 gives 65280). The pitch argument is not used: the scan lines are
// taken from FreeImage itself.
int MP_FromFreeImage8(int width, int height, FIBITMAP* bitmap, int pitch, uint16_t* dst);

// 96-bit float RGB bitmap (FIT_RGBF) into the engine image. A first pass (row tasks, their ranges folded
// afterwards) makes the bitmap's values usable and finds their range: negative values, -Inf and NaN become 0 and +Inf the largest finite float,
// in the bitmap itself; only finite values set the minimum and the maximum (negatives count as 0). It prints
// "Min: %f | Max: %f -> add: %f". The range is then mapped to 0..65535 through a gamma curve, the engine
// gamma plus a term that grows with the range.
int MP_FromFreeImageFloat(int width, int height, FIBITMAP* bitmap, int pitch, uint16_t* dst);

// Engine image into a FIT_RGBF bitmap of the same size (allocated by the caller): every value v becomes
// (v / 65535) raised to the engine gamma, so 65535 gives 1.0 and 0 gives 0.0.
int MP_ToFreeImageFloat(int width, int height, FIBITMAP* bitmap, const uint16_t* src);

// Engine image into the scan lines firstLine..endLine (exclusive) of a bitmap of the same size, for the
// writers, who convert a picture in parts and report their progress in between; the other scan lines are
// not touched. A bitmap row ends with its pitch's padding bytes, which are set to 0, so every byte of the
// converted lines is defined even in a bitmap whose memory was not cleared. Unlike the conversions above
// these are always complete: row tasks that the abort flag keeps from starting run on the calling thread.
// A range outside 0..height (or ending before it starts) is rejected like a mismatching bitmap.
//
// 24- or 32-bit bitmap (FIT_BITMAP): the high byte of each value as red, green and blue; the fourth byte of
// a 32-bit bitmap is 255.
int MP_ToFreeImage8(int width, int height, FIBITMAP* bitmap, const uint16_t* src, int firstLine, int endLine);
// 48-bit bitmap (FIT_RGB16): the values as they are, one copy of width x 6 bytes per scan line.
int MP_ToFreeImageRGB16(int width, int height, FIBITMAP* bitmap, const uint16_t* src, int firstLine, int endLine);

// Row tasks of the conversions; their ranges count scan lines of the bitmap. The job record holds the
// values the entry points checked.
void MP_FromFreeImageRGB16Rows(TaskFuncParams t);
void MP_FromFreeImage8Rows(TaskFuncParams t);
void MP_FromFreeImageFloatRows(TaskFuncParams t);
void MP_ToFreeImageFloatRows(TaskFuncParams t);
void MP_ToFreeImage8Rows(TaskFuncParams t);
void MP_ToFreeImageRGB16Rows(TaskFuncParams t);
