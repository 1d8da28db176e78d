// Bitmaps over pixels of the program's own memory.
//
// A bitmap the library makes holds its pixels in one block with its header, every byte of them cleared, and
// the block begins and ends off 2 MB boundaries, so its ends fault in 4 KB pages. For a picture that is written
// whole as soon as it is made (a decoder's answer, copied in) the clearing and those faults cost more than
// the copy itself. Such a bitmap's pixels are a buffer of the program's own instead (MP_AllocOwnBuffer: from
// 2 MB on aligned to 2 MB, in whole huge pages, not cleared), which the library's bitmap points to
// (FreeImage_ConvertFromRawBitsEx without a copy).
//
// The library's unload frees only what the library allocated. Every program that links the loader has its
// calls of FreeImage_Unload go to the loader's own unload instead (mp_own_pixels.cpp, through the linker's
// --wrap, which the picture_decode library asks of every program that links it): it unloads the bitmap and
// then frees the pixels of one whose pixels are the program's own, on whichever thread. The library's
// functions that make a bitmap from another (a clone, a conversion, a rescale, a thumbnail) give it pixels of
// the library's own.
#pragma once

#include <FreeImage.h>

#include <cstddef>

// A bitmap of this type, size, depth and masks, its pixels (the library's pitch for them, their bytes rounded
// up to four, times the height) of the program's own memory and not cleared: the caller writes every byte of
// them before anything reads one, or unloads the bitmap. Null when the memory cannot be had or the library
// does not make such a bitmap.
FIBITMAP* MP_AllocateOwnPixels(FREE_IMAGE_TYPE type, unsigned width, unsigned height, unsigned bpp,
                               unsigned redMask, unsigned greenMask, unsigned blueMask);

// Whether the bitmap's pixels are the program's own (false for null).
bool MP_HasOwnPixels(FIBITMAP* bitmap);

// How many bitmaps hold pixels of the program's own.
size_t MP_OwnPixelBitmaps();
