// A libFuzzer harness for the program's side of a decoder's answer: the input is what a decoder sends once it
// said it is ready (console lines, the checked turn, the report, the bitmap's and its thumbnail's
// descriptions and their pixels), read by the program's own code (mp_load::answerFrom, which reads a
// decoder's channel as every load does) from a socket this harness writes the input into, with no decoder
// process behind it: the pixels come over the channel. Whatever the input, the program must neither crash,
// nor leak, nor take more memory than its bounds. The first byte picks the load (format and flags) the answer
// is read for; the rest is the answer (fuzz_make_seeds writes sound answers into SEEDS/answer/).
#include "engine/image/mp_decoder.h"
#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

extern "C" const char* __asan_default_options() {
    // An allocation the system refuses returns null (the program's own answer to it) instead of stopping the
    // run; libFuzzer's -rss_limit_mb and -malloc_limit_mb catch what grows past the bounds.
    return "allocator_may_return_null=1";
}

namespace {

// The loads an answer is read for: a picture with its pixels and without, and formats whose reading without
// pixels decodes them all the same.
struct Load {
    FREE_IMAGE_FORMAT fif;
    int flags;
};
constexpr Load kLoads[] = {
    {FIF_PNG, 0},
    {FIF_PNG, FIF_LOAD_NOPIXELS},
    {FIF_JPEG, JPEG_ACCURATE | JPEG_EXIFROTATE},
    {FIF_RAW, RAW_PREVIEW},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Pictures up to a megapixel: what a description may make the program allocate stays small, so that a
    // run's memory limits stand for the bounds of the answer's metadata.
    MP_LoadLimitPixels(1u << 20);
    MP_DecoderLimits limits;
    limits.checkBytes = 64u << 20;
    limits.pixelMarginBytes = 64u << 20;
    MP_LoadSetDecoderLimits(&limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const Load load = kLoads[data[0] % (sizeof kLoads / sizeof kLoads[0])];
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    // The decoder's side: the answer, then the end of what it writes. Its end stays open (the program's words
    // to it land there) until the program has read.
    std::thread decoder([&] {
        size_t done = 1;
        while (done < size) {
            const ssize_t n = ::send(pair[1], data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::shutdown(pair[1], SHUT_WR);
    });
    MP_LoadReport report;
    FIBITMAP* bitmap = mp_load::answerFrom(pair[0], load.fif, "answer.png", load.flags, report);
    decoder.join();
    ::close(pair[1]);
    if (bitmap)
        FreeImage_Unload(bitmap);
    return 0;
}
