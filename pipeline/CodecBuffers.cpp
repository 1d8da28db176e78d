#include "pipeline/CodecBuffers.h"

#include "engine/mp_buffers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The C library's functions are replaced only with the GNU C library, which keeps its own under other names
// for a replacement to pass requests on to, and never beside a sanitizer, whose own replacement they are.
#if defined(__linux__) && defined(__GLIBC__)
#define OK_REPLACE_MALLOC 1
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef OK_REPLACE_MALLOC
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#undef OK_REPLACE_MALLOC
#endif
#endif

#if defined(OK_REPLACE_MALLOC)
extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t bytes);
void __libc_free(void* block);
}
#endif

namespace {

void* passMalloc(std::size_t bytes) {
#if defined(OK_REPLACE_MALLOC)
    return __libc_malloc(bytes);
#else
    return std::malloc(bytes);
#endif
}

void* passCalloc(std::size_t count, std::size_t size) {
#if defined(OK_REPLACE_MALLOC)
    return __libc_calloc(count, size);
#else
    return std::calloc(count, size);
#endif
}

void* passRealloc(void* block, std::size_t bytes) {
#if defined(OK_REPLACE_MALLOC)
    return __libc_realloc(block, bytes);
#else
    return std::realloc(block, bytes);
#endif
}

void passFree(void* block) {
#if defined(OK_REPLACE_MALLOC)
    __libc_free(block);
#else
    std::free(block);
#endif
}

// Plain values only: they are read inside malloc, also before any constructor of the program has run.
thread_local int t_scopes = 0;
// Set while the engine's allocation runs for a block: its own bookkeeping goes to the C library.
thread_local bool t_inside = false;

struct Block {
    void* block;
    std::size_t bytes;
};
constexpr int kSlots = 16;
Block g_blocks[kSlots];
std::mutex g_blocksMutex;
std::atomic<int> g_held{0};

class Inside {
  public:
    Inside() { t_inside = true; }
    ~Inside() { t_inside = false; }
};

bool diverts(std::size_t bytes) { return t_scopes > 0 && !t_inside && bytes >= kCodecBlockMin; }

// A block of the engine's buffers, listed for free; null when none can be had.
void* engineBlock(std::size_t bytes, bool* zeroed) {
    void* block = nullptr;
    {
        const Inside inside;
        block = MP_AllocBuffer(bytes, zeroed);
    }
    if (!block)
        return nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_blocksMutex);
        for (Block& b : g_blocks)
            if (!b.block) {
                b = Block{block, bytes};
                g_held.fetch_add(1, std::memory_order_release);
                return block;
            }
    }
    const Inside inside;
    MP_DropBuffer(block);
    return nullptr;
}

// The listed size of an engine block, 0 when the block is not one; `take` also removes it from the list.
std::size_t listedBytes(void* block, bool take) {
    if (!block || t_inside || g_held.load(std::memory_order_acquire) == 0)
        return 0;
    const std::lock_guard<std::mutex> lock(g_blocksMutex);
    for (Block& b : g_blocks)
        if (b.block == block) {
            const std::size_t bytes = b.bytes;
            if (take) {
                b = Block{nullptr, 0};
                g_held.fetch_sub(1, std::memory_order_release);
            }
            return bytes;
        }
    return 0;
}

} // namespace

CodecBufferScope::CodecBufferScope() { ++t_scopes; }

CodecBufferScope::~CodecBufferScope() { --t_scopes; }

bool codecBuffersReplaceMalloc() {
#if defined(OK_REPLACE_MALLOC)
    return true;
#else
    return false;
#endif
}

int codecBlocksHeld() { return g_held.load(std::memory_order_acquire); }

void* codecMalloc(std::size_t bytes) {
    if (diverts(bytes))
        if (void* block = engineBlock(bytes, nullptr))
            return block;
    return passMalloc(bytes);
}

void* codecCalloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    const std::size_t bytes = count * size;
    if (diverts(bytes)) {
        bool zeroed = false;
        if (void* block = engineBlock(bytes, &zeroed)) {
            if (!zeroed)
                std::memset(block, 0, bytes);
            return block;
        }
    }
    return passCalloc(count, size);
}

void* codecRealloc(void* block, std::size_t bytes) {
    const std::size_t old = listedBytes(block, false);
    if (old == 0)
        return passRealloc(block, bytes);
    if (bytes == 0) {
        codecFree(block);
        return nullptr;
    }
    void* moved = codecMalloc(bytes);
    if (!moved)
        return nullptr; // the old block stays the caller's
    std::memcpy(moved, block, std::min(old, bytes));
    codecFree(block);
    return moved;
}

void codecFree(void* block) {
    if (listedBytes(block, true) != 0) {
        const Inside inside;
        MP_DropBuffer(block);
        return;
    }
    passFree(block);
}

#if defined(OK_REPLACE_MALLOC)
extern "C" {
void* malloc(std::size_t bytes) noexcept { return codecMalloc(bytes); }
void* calloc(std::size_t count, std::size_t size) noexcept { return codecCalloc(count, size); }
void* realloc(void* block, std::size_t bytes) noexcept { return codecRealloc(block, bytes); }
void free(void* block) noexcept { codecFree(block); }
}
#endif
