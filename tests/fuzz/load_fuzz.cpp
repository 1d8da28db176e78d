// A libFuzzer harness for the picture loader's descriptor road: the input becomes a file in memory (memfd),
// its type is read from its content (MP_PictureFileType, with the family's file name ending for content that
// names no format), and it is read twice, without pixels and with them (MP_LoadBitmapFromFile), as the program
// reads a picture it opened. One binary per format family (OK_FUZZ_FAMILY picks the name and the seeds); every
// binary takes every format, the family only steers the name of content without a signature.
#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    const FREE_IMAGE_FORMAT fif = MP_PictureFileType(fd, name);
    if (fif != FIF_UNKNOWN) {
        for (int flags : {FIF_LOAD_NOPIXELS, fif == FIF_JPEG ? JPEG_ACCURATE | JPEG_EXIFROTATE : 0}) {
            MP_LoadReport report;
            FIBITMAP* bitmap = MP_LoadBitmapFromFile(fif, fd, name, flags, &report);
            if (bitmap)
                FreeImage_Unload(bitmap);
        }
    }
    ::close(fd);
    return 0;
}
