// The mask brush: stamps and softens the signed 16-bit mask maps of an exposure (index y * width + x, rows
// packed), and draws the translucent brush cursor of the image preview. The stamp and the stroke change only
// the mask they are given and keep no state; calls on different masks may run side by side.
#pragma once

#include <cstdint>

// Adds a circular brush with quadratic falloff (strength * 32767 at the centre of a whole-number radius) to
// the mask, or subtracts it for a negative strength; every value written stays within -32767..32767. A
// missing mask, a radius below 1, or a non-finite position, radius or strength change nothing.
void MP_BrushStamp(int width, int height, float x, float y, int16_t* mask, float radius, float strength);

// Softens the mask inside the circle: a window of the circle plus 35 pixels is box-blurred (clamped at the
// mask's edges, or wrapped horizontally in panorama-source mode) and mixed back with the stamp's falloff.
// The bottom row and right-most column of the clamped circle are left alone. The mask stays as it was when
// the working memory cannot be had or a value is not finite.
void MP_BrushStroke(int width, int height, float x, float y, int16_t* mask, float radius);

// (Re)draws the cached cursor image of width x height ARGB32 pixels in the colour (0..255 each) unless the
// cache already holds that key. The disc's alpha is 31 at the centre and falls to 1 at its rim.
void MP_UI_BrushCursor(int width, int height, int red, int green, int blue);
// The cached cursor image (rows packed, 4 bytes a pixel), or null while none exists.
const uint32_t* MP_UI_BrushCursorImage();
// Times the cursor image was drawn since the program started (for tests of the cache).
int MP_BrushCursorDrawCount();

// Test hook: while set, the brush, ghost detection and spot repair cannot have their working memory.
void MP_RepairTestFailMemory(bool fail);
// Allocation used by those operations (null while the hook is set or the memory is refused).
void* MP_RepairAlloc(uint64_t bytes);
