// The decoder process: where the loader's road for one picture runs.
//
// MP_LoadBitmapFromFile starts the program's own small executable "orvane-kestova-decoder" (beside the running
// executable) for each load, hands it a descriptor of the picture and nothing else, and takes the decoded
// picture back whole: pixels, image type, bits per pixel, colour masks, palette, transparency table,
// background colour, resolution, ICC profile, every metadata model, the thumbnail and the load report.
// The decoder ends with its parent and runs under limits the parent sets from outside, in two turns:
//  - until the checks passed (the checks and the library's read without pixels): a small memory bound (and
//    room in proportion to what the file holds on disk) and a few seconds of processor time;
//  - the library's last read: memory for the picture the header names, decoded, and a margin; processor time
//    in proportion to its pixels.
// Whatever it claims, a decoder the program waits for that uses no processor time for a while is stopped. Its
// threads are bounded by the system's process limit, which it sets itself before it holds anything of the
// picture (decoder/shares.h); its standard error is a pipe the program passes on, up to a bound; it writes no
// file. In it, a system-call filter leaves no file to open, no process to start or reach, no limit to raise.
// A decoder that ends by a signal, a limit or a time-out, or whose answer is cut off, does not hold together
// or goes past its bounds (mp_decoder_wire.h), refuses the load (MP_LoadReport::decoder names how); a cancel
// (MP_LoadCancel) ends it at once.
#pragma once

#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mp_load {

// Where the road turns to the one who runs it.
class Turns {
  public:
    virtual ~Turns() = default;
    // The checks passed: the library reads the picture for the last time next. `r` holds the size the header
    // names (0 when unknown), `bytesPerPixel` the size of its decoded pixel.
    virtual void checked(const MP_LoadReport& r, unsigned bytesPerPixel) = 0;
};

// The loader's whole road for one picture in the calling process: the checks, the snapshot and the library's
// reads, the console lines and the report as MP_LoadBitmapFromFile gives them. The decoder process runs it;
// the tests compare its result with the decoder's. Without turns, the checked hook (MP_LoadSetCheckedHook) is
// called at the checked turn.
FIBITMAP* loadHere(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags, MP_LoadReport& r,
                   Turns* turns = nullptr);

// The same road in a decoder process of its own (MP_LoadBitmapFromFile, once the format and the file's size
// are allowed).
FIBITMAP* loadInDecoder(FREE_IMAGE_FORMAT fif, int fd, const char* name, int flags, MP_LoadReport& r);

// MP_PictureFileType with its camera RAW probe in the calling process (for the fuzz harnesses, which look for
// faults in the road itself).
FREE_IMAGE_FORMAT pictureFileTypeHere(int fd, const char* name, bool* byContent = nullptr);

// Whether the library's camera RAW reader takes the picture open as `fd`: its format probe, which parses the
// file as the reader does. In the calling process (the decoder's part), and through a decoder (false when
// the decoder gave no answer).
bool rawProbeHere(int fd);
bool rawProbeInDecoder(int fd, const char* name);

// Reads a decoder's answer to a load as the program reads it from its decoder (console lines, the checked
// turn, the report, the bitmap and its thumbnail, each checked as it comes) from `channel`, the program's end
// of a decoder's channel after the decoder said it is ready, with no decoder process behind it: the pixels
// come over the channel. The channel is closed when it returns. For the fuzz harness of the answer.
FIBITMAP* answerFrom(int channel, FREE_IMAGE_FORMAT fif, const char* name, int flags, MP_LoadReport& r);

// The road's own text equal to `text`, one of those a load is refused with (MP_LoadReport::reason); null for
// any other. A decoder's report names its reason by text: the program keeps the road's text in its place.
const char* roadReason(std::string_view text);

// Calls the checked hook (MP_LoadSetCheckedHook), if any.
void runCheckedHook();
// In a decoder: the road no longer asks whether the machine can hold a picture (its own address space is
// bounded for its reading); the program asks that at the checked turn.
void leaveRoomToProgram();

// The peak memory (resident, bytes) the decoder of this thread's last answered load held, as it told. For the
// benchmarks.
uint64_t lastDecoderPeakBytes();

// The environment a decoder program starts with: the one given (`from`, as environ), with the allocator's
// large pages asked for where the GLIBC_TUNABLES given says nothing of them, and for the server LD_BIND_NOW
// (it binds every library call as it starts).
std::vector<std::string> decoderEnvironment(bool server, char* const* from);

// The file name of the decoder program, beside the running program's executable (MP_ProgramFolder).
constexpr const char* kDecoderProgram = "orvane-kestova-decoder";

// The most threads a decoder runs besides its first: a few for each processor of the machine (the camera RAW
// reader runs one for each).
unsigned decoderThreads();

// What the program passes on of a decoder's standard error (bytes; a line saying that more was left out
// follows).
constexpr size_t kDecoderErrorBytes = 64 << 10;

} // namespace mp_load

// The decoder's limits. Processor time in seconds, memory in bytes beyond what the decoder holds when it
// starts (its program and libraries).
struct MP_DecoderLimits {
    double checkSeconds = 20.0;          // the checks and the reads without pixels
    uint64_t checkBytes = 256u << 20;    // the same, and three times the bytes the file holds on disk
    double pixelSeconds = 10.0;          // the read with pixels: this much,
    double secondsPerMegapixel = 2.0;    // and this much for each million pixels the header names
    uint64_t pixelMarginBytes = 256u << 20; // the read with pixels: eight times the decoded picture and this
    double wallFactor = 10.0;            // the time a turn may take: this many times its processor time,
    double wallMarginSeconds = 60.0;     // and this much more
    double idleSeconds = 45.0;           // a decoder the program waits for that uses no processor time this
                                         // long is stopped, in any turn
};

// Sets the limits of the decoders started from now on (null: the defaults). For the tests.
void MP_LoadSetDecoderLimits(const MP_DecoderLimits* limits);
MP_DecoderLimits MP_LoadDecoderLimits();

// What the decoders started from now on do besides their work, for the tests of how a decoder's end is met.
enum MP_DecoderTrial {
    MP_TrialNone = 0,
    MP_TrialCrash,           // stops by a segmentation fault
    MP_TrialRunForever,      // computes without end
    MP_TrialAllocateForever, // allocates memory and touches it, without end
    MP_TrialCutAnswer,       // ends half-way through its answer
    MP_TrialSleepForever,    // waits without end, using no processor time
    MP_TrialAlterReading,    // the second reading of one part of the file differs from the file once
    MP_TrialReachOut,        // tries each call that would reach another process, outlive the program or learn
                             // of a file by name (a console line each), then waits without end, its
                             // parent-death signal cleared if it could be
    MP_TrialManyThreads,     // starts 3000 threads that wait, tells how many started ("Threads: N of 3000"),
                             // and reads on
    MP_TrialFloodError,      // writes 256 MB to its standard error, and reads on
    MP_TrialClaimLargest,    // claims the largest picture a load takes at the checked turn, then waits without
                             // end (a checked trial only)
};
// `checked`: the trial starts at the checked turn (else as the decoder begins, before the checks); `part`:
// the part (of mp_load::Snapshot::kPartBytes) whose reading MP_TrialAlterReading alters; for MP_TrialReachOut
// the process id of another process of the user's it aims at besides the program. The alteration of a reading
// holds for a load in this process as well (loadHere). The decoder program the program ships runs no trial: a
// load that asks for one is refused (its decoder stopped). The tests put a decoder of their own that does in
// its place (MP_LoadSetDecoderProgram).
void MP_LoadSetDecoderTrial(MP_DecoderTrial trial, bool checked = true, int64_t part = -1);

// Whether decoders are started by the decoder program kept ready (the default) or each by the loading thread
// itself. For the tests of both roads.
void MP_LoadSetDecoderServer(bool use);
// Runs the decoders started from now on from the program at `path` instead of the decoder program beside the
// executable (null: that one again). `served`: as that one, kept ready by a server of its own (`<path> --serve
// <this process's id>`) and started directly where the server cannot be had or is not to be used
// (MP_LoadSetDecoderServer); else each started directly for its load, as `<path> --decode <this process's id>`
// with the picture and the channel as its descriptors 3 and 4 and its standard error a pipe this process reads.
// For the tests of what the program takes from a decoder.
void MP_LoadSetDecoderProgram(const char* path, bool served = false);

// The pixels of a decoded picture come over the decoder's channel (true), as where the system does not let the
// program read the decoder's memory (a ptrace scope of 2 or 3), or are read out of the decoder's memory where it
// does (false, as the program starts). For the tests and benchmarks of that road.
void MP_LoadSetPixelsOverChannel(bool overChannel);

// Called on the loading thread as a decoded picture is handed over (null: none): before the bitmap its
// description names is made (`copying` false) and before its pixels are copied (true). For the tests.
void MP_LoadSetHandOverHook(void (*hook)(bool copying, void* context), void* context);

// Called with the process id of every decoder as it starts (null: none). For the tests.
void MP_LoadSetDecoderStartedHook(void (*hook)(int pid, void* context), void* context);
