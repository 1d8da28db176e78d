// FreeImage conversions (one task and all cores) and the side-file codec (calling thread only) on a
// 6000 x 4000 image.
#include "bench_peer.h"
#include "bench_support.h"

#include "engine/image/mp_codec.h"
#include "engine/image/mp_convert.h"
#include "engine/mp_tasks.h"

#include <FreeImage.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lets unique_ptr release a bitmap through FreeImage, which allocated it, instead of with delete.
// unique_ptr does not call the deleter for a null pointer.
struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// Builds a photograph-sized input for the converters; the caller owns the result. Apart from the
// float type, rows are filled with raw bytes of the 16-bit photograph. A 48-bit row takes all
// 36000 bytes of a source row, while a 24-bit row takes the first 18000, so its bytes are the
// halves of 16-bit samples and not a scaled picture.
Bitmap filledBitmap(FREE_IMAGE_TYPE type, int bpp) {
    Bitmap b(FreeImage_AllocateT(type, okbench::kWidth, okbench::kHeight, bpp));
    const auto img = okbench::photo();
    const size_t pitch = FreeImage_GetPitch(b.get());
    uint8_t* bits = FreeImage_GetBits(b.get());
    for (int y = 0; y < okbench::kHeight; ++y) {
        // Rows are stepped by the pitch, not by the width, because FreeImage may pad a scanline.
        uint8_t* line = bits + y * pitch;
        const uint16_t* src = img.data() + static_cast<size_t>(y) * okbench::kWidth * 3;
        // The factor 0.01 maps 0..65535 to 0..655.35, so the float input reaches far above 1.
        if (type == FIT_RGBF)
            for (int i = 0; i < okbench::kWidth * 3; ++i)
                reinterpret_cast<float*>(line)[i] = static_cast<float>(src[i]) * 0.01f;
        else
            std::memcpy(line, src, FreeImage_GetLine(b.get()));
    }
    return b;
}

// The bitmap is built once before the loop and the result goes to a separate buffer, so iterations
// need no restoring and the timing holds the conversion alone.
void BM_FromFreeImageRGB16(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    Bitmap b = filledBitmap(FIT_RGB16, 48);
    std::vector<uint16_t> dst(static_cast<size_t>(okbench::kWidth) * okbench::kHeight * 3);
    const int pitch = static_cast<int>(FreeImage_GetPitch(b.get()));
    for (auto _ : state) {
        MP_FromFreeImageRGB16(okbench::kWidth, okbench::kHeight, b.get(), pitch, dst.data());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

void BM_FromFreeImage8(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    Bitmap b = filledBitmap(FIT_BITMAP, 24);
    std::vector<uint16_t> dst(static_cast<size_t>(okbench::kWidth) * okbench::kHeight * 3);
    for (auto _ : state) {
        MP_FromFreeImage8(okbench::kWidth, okbench::kHeight, b.get(), 0, dst.data());
        benchmark::ClobberMemory();
    }
    okbench::reportMegapixels(state);
}

void BM_FromFreeImageFloat(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    Bitmap b = filledBitmap(FIT_RGBF, 96);
    std::vector<uint16_t> dst(static_cast<size_t>(okbench::kWidth) * okbench::kHeight * 3);
    const int pitch = static_cast<int>(FreeImage_GetPitch(b.get()));
    const okbench::LoopClock clock;
    for (auto _ : state) {
        // Holds stdout quiet for one iteration and ends with it, so the reports after the loop are
        // printed normally.
        okbench::QuietStdout quiet;
        MP_FromFreeImageFloat(okbench::kWidth, okbench::kHeight, b.get(), pitch, dst.data());
        benchmark::ClobberMemory();
    }
    okbench::reportPeer(state, okbench::Peer::ConvertFloat, static_cast<int>(state.range(0)), clock.seconds(),
                        okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
}

void BM_ToFreeImageFloat(benchmark::State& state) {
    okbench::initEngine(static_cast<int>(state.range(0)));
    // The bitmap is left unfilled because it is the destination here; the photograph is the
    // source.
    Bitmap b(FreeImage_AllocateT(FIT_RGBF, okbench::kWidth, okbench::kHeight, 96));
    const auto src = okbench::photo();
    const okbench::LoopClock clock;
    for (auto _ : state) {
        MP_ToFreeImageFloat(okbench::kWidth, okbench::kHeight, b.get(), src.data());
        benchmark::ClobberMemory();
    }
    okbench::reportPeer(state, okbench::Peer::ConvertFloat, static_cast<int>(state.range(0)), clock.seconds(),
                        okbench::kWidth, okbench::kHeight);
    okbench::reportMegapixels(state);
}

// Argument: task count, 1 or 0 for all cores.
BENCHMARK(BM_FromFreeImageRGB16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromFreeImage8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromFreeImageFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToFreeImageFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void reportCodec(benchmark::State& state) {
    // Counts the unpacked size, three 16-bit values or 6 bytes a pixel, which makes 144,000,000
    // bytes an iteration. The cast comes first so the product is formed in 64 bits; in 32 bits it
    // would overflow from the 15th iteration on.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * okbench::kWidth * okbench::kHeight * 6);
    okbench::reportMegapixels(state);
}

// Packing works in place, so every iteration starts from a fresh copy of the photograph, made
// while the timing is paused. Otherwise the second iteration would pack data that is already
// packed.
void BM_PackImage(benchmark::State& state) {
    const int flags = static_cast<int>(state.range(0));
    const auto original = okbench::photo();
    auto img = original;
    for (auto _ : state) {
        state.PauseTiming();
        img = original;
        state.ResumeTiming();
        MP_PackImage(img.data(), okbench::kWidth, okbench::kHeight, flags);
        benchmark::ClobberMemory();
    }
    reportCodec(state);
}

void BM_UnpackImage(benchmark::State& state) {
    const int flags = static_cast<int>(state.range(0));
    auto packed = okbench::photo();
    // The input is packed once, outside the timing, with the same flags that the loop hands to
    // MP_UnpackImage; the two must agree for the data to be read as it was written.
    MP_PackImage(packed.data(), okbench::kWidth, okbench::kHeight, flags);
    auto img = packed;
    for (auto _ : state) {
        state.PauseTiming();
        // Unpacking overwrites the packed data, so it is put back before each call.
        img = packed;
        state.ResumeTiming();
        MP_UnpackImage(img.data(), okbench::kWidth, okbench::kHeight, flags);
        benchmark::ClobberMemory();
    }
    reportCodec(state);
}

// Argument: the flags (3 and 8 are the ones the program writes).
BENCHMARK(BM_PackImage)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackImage)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
