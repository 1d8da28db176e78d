// A libFuzzer harness for the loader's road as the decoder process runs it, here in the fuzzer's own process,
// so that a fault in the road or in the library's readers shows as a crash of the run instead of a refused
// load: the input becomes a file in memory (memfd), its type is read from its content
// (mp_load::pictureFileTypeHere, whose camera RAW probe runs here, with the family's file name ending for
// content that names no format), and it is read as the program reads a picture it opened
// (mp_load::loadHere): without pixels, then with them; a camera RAW file for its embedded preview
// (RAW_PREVIEW) and then developed (RAW_DEFAULT). One binary per format family (OK_FUZZ_NAME picks the name;
// the seeds are the family's); every binary takes every format, the family only steers the name of content
// without a signature.
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#ifndef OK_FUZZ_NAME
#define OK_FUZZ_NAME "input.bin"
#endif

extern "C" const char* __asan_default_options() {
    // An allocation the system refuses returns null (the readers fail as outside the fuzzer) instead of
    // stopping the run; libFuzzer's own -rss_limit_mb still catches what grows without bound.
    return "allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Pictures up to 4 megapixels decode; larger claims are refused by size, as the program refuses
    // pictures beyond the engine's maximum, so every run stays quick.
    MP_LoadLimitPixels(4u << 20);
    return 0;
}

namespace {

// The reads of a picture of format `fif`, in the program's order: the header alone first, then the pixels.
std::vector<int> readsOf(FREE_IMAGE_FORMAT fif) {
    switch (fif) {
    case FIF_JPEG:
        return {FIF_LOAD_NOPIXELS, JPEG_ACCURATE | JPEG_EXIFROTATE};
    case FIF_RAW:
        return {FIF_LOAD_NOPIXELS, RAW_PREVIEW, RAW_DEFAULT};
    default:
        return {FIF_LOAD_NOPIXELS, 0};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    // A Photo CD has no signature at its start; its image pack names it.
    const char* name = OK_FUZZ_NAME;
    if (size >= 0x807 && std::memcmp(data + 0x800, "PCD_IPI", 7) == 0)
        name = "input.pcd";
    const FREE_IMAGE_FORMAT fif = mp_load::pictureFileTypeHere(fd, name);
    if (fif != FIF_UNKNOWN) {
        for (int flags : readsOf(fif)) {
            MP_LoadReport report;
            FIBITMAP* bitmap = mp_load::loadHere(fif, fd, name, flags, report);
            if (bitmap)
                FreeImage_Unload(bitmap);
        }
    }
    ::close(fd);
    return 0;
}
