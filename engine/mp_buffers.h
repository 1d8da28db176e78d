// Large buffers of the pictures and their maps, the task pool's scratch buffer and the pixels of the bitmaps a
// load hands over (image/mp_own_pixels.h), from the engine's allocation (mp_buffers.cpp).
#pragma once

#include <cstddef>

// From 2 MB on a buffer is aligned to 2 MB, the kernel is asked for huge pages, and a released one is kept
// for the next request of the same size (the next picture of that size takes its buffers back instead of
// the system clearing and mapping new pages); a request of another size gives every kept buffer back to the
// system first. Smaller buffers come from the heap. `zeroed` (when given) tells whether the buffer holds zero
// bytes only: new pages from the system do, untouched until first written; a kept or heap buffer holds old
// content. Null when the memory cannot be had or bytes is 0. Thread-safe.
void* MP_AllocBuffer(size_t bytes, bool* zeroed = nullptr);
// A buffer as MP_AllocBuffer's, but of its own: never a kept one, and the kept ones stay kept. From 2 MB on new
// pages (zero bytes, untouched until first written), else from the heap (old content). Give it back with
// MP_DropBuffer. Null when the memory cannot be had or bytes is 0. Thread-safe.
void* MP_AllocOwnBuffer(size_t bytes);
// Releases a buffer of MP_AllocBuffer (null is ignored).
void MP_ReleaseBuffer(void* buffer);
// Gives a buffer of MP_AllocBuffer or MP_AllocOwnBuffer back to the system at once instead of keeping it, for a
// buffer that no picture asks for again, such as a writer's (null is ignored).
void MP_DropBuffer(void* buffer);
// Gives every kept buffer back to the system.
void MP_ReleaseBufferCache();
// Bytes the kept buffers hold.
size_t MP_KeptBufferBytes();
// Fills a buffer with zero bytes on the task pool's slices; always complete, also after an abort (mp_tasks.cpp).
void MP_ZeroBuffer(void* buffer, size_t bytes);
