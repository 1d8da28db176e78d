// Large blocks of an image codec from the engine's huge-page buffers.
//
// A codec library allocates its own working memory with the C library; the JPEG encoder with optimised
// Huffman tables, for one, keeps every DCT coefficient of the picture (72 MB for 24 MP) in blocks it asks
// malloc for. Such a block comes from fresh small pages, and every first touch of one is a page fault: on
// this platform those faults cost as much as the encoding itself. While a CodecBufferScope lives on a
// thread, the blocks of kCodecBlockMin bytes or more that this thread asks malloc, calloc or realloc for
// come from MP_AllocBuffer instead (2 MB aligned, huge pages), and free gives them back with MP_DropBuffer.
// Every other request, and every request on another thread, is the C library's as before.
//
// The program replaces the C library's malloc, calloc, realloc and free for this (they pass everything
// else straight on); builds with a sanitizer keep the sanitizer's, and a scope there changes nothing.
#pragma once

#include <cstddef>

constexpr std::size_t kCodecBlockMin = std::size_t(8) << 20;

class CodecBufferScope {
  public:
    CodecBufferScope();
    ~CodecBufferScope();
    CodecBufferScope(const CodecBufferScope&) = delete;
    CodecBufferScope& operator=(const CodecBufferScope&) = delete;
};

// Whether this build replaces the C library's functions, so that a codec's blocks reach the ones below.
bool codecBuffersReplaceMalloc();
// How many blocks of scopes are held at the moment.
int codecBlocksHeld();

// What the replaced functions do, callable on their own: a request of kCodecBlockMin bytes or more inside a
// scope on this thread is served from the engine's buffers (calloc's block cleared, realloc's contents
// moved); everything else goes to the C library's own functions.
void* codecMalloc(std::size_t bytes);
void* codecCalloc(std::size_t count, std::size_t size);
void* codecRealloc(void* block, std::size_t bytes);
void codecFree(void* block);
