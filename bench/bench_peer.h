// The peer's figure beside a kernel's: the nearest operation of a common open-source image library, timed in
// the same run on the same 6000 x 4000 picture with the same thread count, and the ratio of the kernel's
// speed to it. Without the library (the build found none) the benchmarks run without these columns.
//
// Counters a benchmark gains from reportPeer():
//   "peer MP/s"  the peer operation's megapixels per second;
//   "ratio"      kernel speed / peer speed; for neighbourhood kernels per sample, i.e. (kernel MP/s x kernel
//                samples per pixel) / (peer MP/s x peer samples per pixel). Above 1: the kernel is faster.
// BM_Memcpy prints the machine's memory bound: a 6-byte-per-pixel copy of the picture, in MP/s.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace okbench {

enum class Peer {
    Bilateral13,    // bilateral filter, diameter 13, 3 x 32-bit float channels
    MedianBlur3,    // 3 x 3 median, 3 x 16-bit channels
    NlMeansColored, // non-local means of a colour picture, template 7, search 21, 8-bit channels
    Lut8,           // table look-up, 3 x 8-bit channels (the library has no 16-bit table pass)
    Transform3x3,   // 3 x 3 matrix per pixel, 3 x 16-bit channels
    ConvertFloat,   // 3 x 32-bit float to 3 x 16-bit with a scale
    Flip,           // horizontal mirror, 3 x 16-bit channels
    Resize,         // bilinear reduction to half size, 3 x 16-bit channels
    Blur3x3,        // 3 x 3 box mean, 3 x 16-bit channels (the window of the average denoisers)
    BoxBlur4,       // 4 x 4 box mean of a signed 16-bit plane (the box blur's window at radius 2)
    BoxBlur40,      // 40 x 40 box mean of a signed 16-bit plane (the box blur's window at radius 20)
};

// Whether the benchmarks were built with the peer library.
bool havePeer();

// The peer operation's megapixels per second with `tasks` threads (all cores for 0); measured once per run
// and thread count and remembered. 0 without the library.
double peerMegapixels(Peer peer, int tasks);

// Samples each output pixel of the peer operation reads (neighbourhood operations), else 0.
double peerSamplesPerPixel(Peer peer);

// Wall-clock seconds of a benchmark's timed loop, for the ratio.
class LoopClock {
  public:
    LoopClock() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

// Adds "peer MP/s" and "ratio" to a benchmark that processed width x height pixels per iteration in
// `seconds` of wall time over its iterations. samplesPerPixel > 0 compares per sample with the peer's own
// samples per pixel. Nothing is added without the library.
void reportPeer(benchmark::State& state, Peer peer, int tasks, double seconds, int width, int height,
                double samplesPerPixel = 0.0);

} // namespace okbench
