// The engine's large buffers (mp_buffers.h) and the mapping beneath them, which the task pool's scratch buffer
// and the bitmaps over pixels of the program's own (image/mp_own_pixels.h) use as well.
#include "mp_buffers.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under AddressSanitizer the mapped buffers get what heap blocks have: the bytes past the size asked for and
// the whole of a released buffer read as out of bounds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OK_ASAN 1
#endif
#if defined(OK_ASAN)
#include <sanitizer/asan_interface.h>
#define OK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define OK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define OK_POISON(p, n) ((void)(p), (void)(n))
#define OK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// A buffer of a full-size picture runs to hundreds of megabytes, and is written whole right after it is
// allocated. In pages of 4 KB the first touch costs one fault per page; a large buffer is therefore aligned to
// 2 MB and asks the kernel for huge pages.
constexpr size_t kHugePage = size_t(2) << 20;

// Large buffers: mapped from the system at 2 MB alignment (new pages are zero and untouched until first
// written), each with its mapped length; released ones are kept by size for the next request.
constexpr size_t kKeptBuffersMax = 16;

struct LargeBuffers {
    std::mutex mutex;
    std::unordered_map<void*, size_t> live; // address -> mapped bytes
    std::vector<std::pair<void*, size_t>> kept;
};

// Never destroyed: a buffer may be given back by a destructor that runs at the program's end (a bitmap's pixels).
LargeBuffers& largeBuffers() {
    static LargeBuffers* const b = new LargeBuffers;
    return *b;
}

// Bytes rounded up to whole huge pages; 0 when that overflows.
size_t hugePageRounded(size_t bytes) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    return rounded < bytes ? 0 : rounded;
}

#if defined(__linux__)
void* mapLarge(size_t rounded) {
    // Mapped with one huge page to spare, then trimmed to a 2 MB boundary on both sides.
    const size_t span = rounded + kHugePage;
    if (span < rounded)
        return nullptr;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(raw, aligned - start);
    const size_t tail = span - (aligned - start) - rounded;
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + rounded), tail);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE); // advice only
#endif
    return reinterpret_cast<void*>(aligned);
}

void unmapLarge(void* p, size_t rounded) {
    OK_UNPOISON(p, rounded); // the addresses may come back as another mapping or heap block
    munmap(p, rounded);
}
#endif

// Only the first `bytes` of a mapped buffer of `rounded` bytes are the caller's.
void handOut(void* p, size_t bytes, size_t rounded) {
    OK_UNPOISON(p, bytes);
    OK_POISON(static_cast<uint8_t*>(p) + bytes, rounded - bytes);
}

// Gives the kept buffers back; called with the lock held.
void releaseKept(LargeBuffers& b) {
#if defined(__linux__)
    for (const auto& k : b.kept)
        unmapLarge(k.first, k.second);
#endif
    b.kept.clear();
}

#if defined(__linux__)
// A new mapped buffer of `bytes` (at least a huge page), listed as live; null when it cannot be had.
void* mapLive(size_t bytes) {
    const size_t rounded = hugePageRounded(bytes);
    void* p = rounded ? mapLarge(rounded) : nullptr;
    if (!p)
        return nullptr;
    handOut(p, bytes, rounded);
    LargeBuffers& b = largeBuffers();
    try {
        const std::lock_guard<std::mutex> lock(b.mutex);
        b.live.emplace(p, rounded);
    } catch (...) {
        unmapLarge(p, rounded);
        throw;
    }
    return p;
}
#endif

} // namespace

void* MP_AllocBuffer(size_t bytes, bool* zeroed) {
    if (zeroed)
        *zeroed = false;
    if (bytes == 0)
        return nullptr;
#if defined(__linux__)
    if (bytes >= kHugePage) {
        const size_t rounded = hugePageRounded(bytes);
        if (rounded == 0)
            return nullptr;
        LargeBuffers& b = largeBuffers();
        {
            const std::lock_guard<std::mutex> lock(b.mutex);
            for (auto it = b.kept.begin(); it != b.kept.end(); ++it)
                if (it->second == rounded) {
                    void* p = it->first;
                    b.kept.erase(it);
                    b.live.emplace(p, rounded);
                    handOut(p, bytes, rounded);
                    return p;
                }
            // Another size: the kept buffers belong to a picture that is not coming back.
            releaseKept(b);
        }
        void* p = mapLive(bytes);
        if (p && zeroed)
            *zeroed = true;
        return p;
    }
#endif
    return std::malloc(bytes);
}

void* MP_AllocOwnBuffer(size_t bytes) {
    if (bytes == 0)
        return nullptr;
#if defined(__linux__)
    if (bytes >= kHugePage)
        return mapLive(bytes);
#endif
    return std::malloc(bytes);
}

void MP_ReleaseBuffer(void* buffer) {
    if (!buffer)
        return;
#if defined(__linux__)
    LargeBuffers& b = largeBuffers();
    {
        const std::lock_guard<std::mutex> lock(b.mutex);
        const auto it = b.live.find(buffer);
        if (it != b.live.end()) {
            if (b.kept.size() >= kKeptBuffersMax) {
                unmapLarge(b.kept.front().first, b.kept.front().second);
                b.kept.erase(b.kept.begin());
            }
            OK_POISON(it->first, it->second); // released: no longer the caller's
            b.kept.emplace_back(it->first, it->second);
            b.live.erase(it);
            return;
        }
    }
#endif
    std::free(buffer);
}

void MP_DropBuffer(void* buffer) {
    if (!buffer)
        return;
#if defined(__linux__)
    LargeBuffers& b = largeBuffers();
    size_t rounded = 0;
    {
        const std::lock_guard<std::mutex> lock(b.mutex);
        const auto it = b.live.find(buffer);
        if (it != b.live.end()) {
            rounded = it->second;
            b.live.erase(it);
        }
    }
    if (rounded) {
        unmapLarge(buffer, rounded);
        return;
    }
#endif
    std::free(buffer);
}

void MP_ReleaseBufferCache() {
    LargeBuffers& b = largeBuffers();
    const std::lock_guard<std::mutex> lock(b.mutex);
    releaseKept(b);
}

size_t MP_KeptBufferBytes() {
    LargeBuffers& b = largeBuffers();
    const std::lock_guard<std::mutex> lock(b.mutex);
    size_t total = 0;
    for (const auto& k : b.kept)
        total += k.second;
    return total;
}
