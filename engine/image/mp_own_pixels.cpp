#include "engine/image/mp_own_pixels.h"

#include "engine/image/mp_format_checks.h"
#include "engine/mp_buffers.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <unordered_map>

// The library's own unload, and the one every call of the program's goes to (see the header).
extern "C" void __real_FreeImage_Unload(FIBITMAP* dib);
extern "C" void __wrap_FreeImage_Unload(FIBITMAP* dib);

namespace {

// The bitmaps whose pixels are the program's own, with their pixels. Never destroyed: a bitmap may be
// unloaded by a destructor that runs at the program's end. Both addresses are kept complemented, so that the
// list does not keep a bitmap the program lost reachable for the leak checker.
struct OwnPixels {
    std::mutex mutex;
    std::unordered_map<uintptr_t, uintptr_t> pixels;
};

uintptr_t hidden(const void* p) {
    return ~reinterpret_cast<uintptr_t>(p);
}

OwnPixels& ownPixels() {
    static OwnPixels* const own = new OwnPixels;
    return *own;
}

// How many the list holds: an unload looks no further while it holds none (most bitmaps are the library's).
std::atomic<size_t> g_held{0};

} // namespace

FIBITMAP* MP_AllocateOwnPixels(FREE_IMAGE_TYPE type, unsigned width, unsigned height, unsigned bpp,
                               unsigned redMask, unsigned greenMask, unsigned blueMask) {
    const uint64_t pitch = mp_format::libraryPitch(width, bpp);
    if (width == 0 || height == 0 || width > unsigned(INT_MAX) || height > unsigned(INT_MAX) ||
        pitch > uint64_t(INT_MAX))
        return nullptr;
    const uint64_t bytes = pitch * height;
    void* pixels = MP_AllocOwnBuffer(static_cast<size_t>(bytes));
    if (!pixels)
        return nullptr;
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBitsEx(FALSE, static_cast<BYTE*>(pixels), type, int(width),
                                                      int(height), int(pitch), bpp, redMask, greenMask, blueMask,
                                                      FALSE);
    if (!bitmap || FreeImage_GetBits(bitmap) != pixels) {
        if (bitmap)
            __real_FreeImage_Unload(bitmap);
        MP_DropBuffer(pixels);
        return nullptr;
    }
    OwnPixels& own = ownPixels();
    try {
        const std::lock_guard<std::mutex> lock(own.mutex);
        own.pixels.emplace(hidden(bitmap), hidden(pixels));
    } catch (...) {
        __real_FreeImage_Unload(bitmap);
        MP_DropBuffer(pixels);
        throw;
    }
    g_held.fetch_add(1, std::memory_order_release);
    return bitmap;
}

bool MP_HasOwnPixels(FIBITMAP* bitmap) {
    if (!bitmap || g_held.load(std::memory_order_acquire) == 0)
        return false;
    OwnPixels& own = ownPixels();
    const std::lock_guard<std::mutex> lock(own.mutex);
    return own.pixels.count(hidden(bitmap)) != 0;
}

size_t MP_OwnPixelBitmaps() {
    return g_held.load(std::memory_order_acquire);
}

extern "C" void __wrap_FreeImage_Unload(FIBITMAP* dib) {
    void* pixels = nullptr;
    if (dib && g_held.load(std::memory_order_acquire) > 0) {
        OwnPixels& own = ownPixels();
        const std::lock_guard<std::mutex> lock(own.mutex);
        const auto it = own.pixels.find(hidden(dib));
        if (it != own.pixels.end()) {
            pixels = reinterpret_cast<void*>(~it->second);
            own.pixels.erase(it);
            g_held.fetch_sub(1, std::memory_order_release);
        }
    }
    __real_FreeImage_Unload(dib);
    if (pixels)
        MP_DropBuffer(pixels);
}
