// What the program and its decoder process say to each other over their channel (a stream socket).
//
// Every message is a kind byte, a 32-bit length and that many bytes. Numbers are in the machine's own order
// (both ends are the same build on the same machine). The decoder's side is trusted by nothing: every
// message the program reads is bounded by its kind and allocated as its bytes arrive, and every field of an
// answer is checked before the library or the program builds on it (a bitmap description against what the
// library builds of it, its metadata and thumbnail against their bounds).
#pragma once

#include "engine/image/mp_format_checks.h"
#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mp_load::wire {

// Kinds of message, from the decoder...
constexpr uint8_t kReady = 'R';   // started, nothing read yet
constexpr uint8_t kConsole = 'L'; // a console line of the road
constexpr uint8_t kChecked = 'C'; // the checked turn: the size the header names; waits for kGo
constexpr uint8_t kAnswer = 'A';  // the load report, and whether a bitmap follows
constexpr uint8_t kBitmap = 'B';  // a bitmap's description (its pixels follow by kPixels)
constexpr uint8_t kPixels = 'P';  // where a bitmap's pixels lie in the decoder; waits for kTaken or kSend
constexpr uint8_t kProbed = 'Q';  // the answer of a camera RAW probe
constexpr uint8_t kOutOfMemory = 'M'; // memory the decoder asked for outside the road could not be had
// ...and from the program.
constexpr uint8_t kRequest = 'q'; // what to read
constexpr uint8_t kGo = 'g';      // on from the checked turn
constexpr uint8_t kTaken = 't';   // the pixels were read out of the decoder
constexpr uint8_t kSend = 's';    // the pixels are to come over the channel, as they lie

// The form of the messages: the decoder tells it when it is ready, and a decoder of another form (another
// build's program beside this one) is not used. Raised with every change of a message's form.
constexpr uint32_t kWireForm = 3;

// The longest message either side sends (a bitmap description with its metadata and profile).
constexpr uint32_t kMaxMessage = 1u << 30;

// The longest message of this kind the decoder sends (0 for a kind it does not send): a bitmap description
// holds at most the room for metadata besides its fixed fields, a console line or a report a text.
uint32_t longestMessage(uint8_t kind);

// A message's payload being written.
class Out {
  public:
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v) { bytes(&v, sizeof v); }
    void u32(uint32_t v) { bytes(&v, sizeof v); }
    void i32(int32_t v) { bytes(&v, sizeof v); }
    void u64(uint64_t v) { bytes(&v, sizeof v); }
    void i64(int64_t v) { bytes(&v, sizeof v); }
    void bytes(const void* data, size_t n) { text_.append(static_cast<const char*>(data), n); }
    // A length and the bytes; a null text is told apart from an empty one.
    void str(const char* text);
    const std::string& payload() const { return text_; }

  private:
    std::string text_;
};

// A message's payload being read. A read past its end gives zeros and sets `ok` false for good.
class In {
  public:
    explicit In(const std::string& payload) : data_(payload) {}
    uint8_t u8() { return number<uint8_t>(); }
    uint16_t u16() { return number<uint16_t>(); }
    uint32_t u32() { return number<uint32_t>(); }
    int32_t i32() { return number<int32_t>(); }
    uint64_t u64() { return number<uint64_t>(); }
    int64_t i64() { return number<int64_t>(); }
    // n bytes, or null (and not ok) where fewer are left.
    const uint8_t* bytes(size_t n);
    // A text written by Out::str; `present` false for a null one. As a view into the payload, or a copy.
    std::string_view text(bool* present = nullptr);
    std::string str(bool* present = nullptr) { return std::string(text(present)); }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == data_.size(); }

  private:
    template <typename T>
    T number() {
        T v{};
        if (const uint8_t* p = bytes(sizeof v))
            __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    const std::string& data_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Writes a whole message on a blocking descriptor; false when the channel is gone.
bool sendMessage(int fd, uint8_t kind, const std::string& payload);
bool sendMessage(int fd, uint8_t kind);
// Writes n bytes as they are; false when the channel is gone.
bool sendAll(int fd, const void* data, size_t n);
// Reads a whole message from a blocking descriptor; false when the channel ended or the message is longer
// than `limit`.
bool receiveMessage(int fd, uint8_t* kind, std::string* payload, uint32_t limit);

// The server's packets (a socket in packet mode): `n` bytes with `count` descriptors (none to three) passed
// along; false when it was not sent whole.
bool sendWithDescriptors(int socket, const void* bytes, size_t n, const int* fds, size_t count);
// Receives one such packet into `bytes` (at most `n`) and exactly `count` descriptors (one to three, taken close
// on exec) into `fds`; descriptors passed otherwise are closed and `fds` left at -1. The bytes received, 0
// when the peer is gone, -1 on an error (a signal is waited through).
ssize_t receiveWithDescriptors(int socket, void* bytes, size_t n, int* fds, size_t count);

// The load report, without the decoder's end (the program knows that itself).
void putReport(Out& out, const MP_LoadReport& r);
// The report as the decoder gave it; false where it does not hold together. Its reason names one of the
// road's own texts (mp_load::roadReason), which the report points to: nothing of the message outlives it.
bool takeReport(In& in, MP_LoadReport* r);

// A bitmap's description: type, size, masks, palette, resolution, transparency, background, ICC profile,
// every metadata model, whether it has a thumbnail. Its pixels travel apart.
void describeBitmap(Out& out, FIBITMAP* bitmap, bool withThumbnail);
// What the rest of one answer may still cost the program.
struct Bounds {
    // Its metadata and colour profiles, the bitmap's and its thumbnail's together, as the program holds them
    // (each tag counted with what the library keeps for it besides its bytes): the room for metadata.
    uint64_t metadataBytes = uint64_t(mp_format::kMetadataBytes);
    // Its pixels: what the decoder could hold.
    uint64_t pixelBytes = 0;
};
// What a tag costs the program besides its key, description and value: the library's record of it and its
// entry in the model's map.
constexpr uint64_t kTagBytes = 256;

// The bitmap the description names, without its pixels (which, when it has any, lie in memory of the program's
// own, not cleared: the caller writes every byte of them or unloads the bitmap; mp_own_pixels.h); null when the
// description does not hold together: a type or depth the library does not make, a picture larger than a
// load takes or than `bounds` leave, a thumbnail (`thumbnail`) larger than a file's thumbnail is
// (mp_format::thumbnailKept), a palette, pitch or table other than the library's own for it, a tag whose
// value was not sent whole or whose length is not its count times its type's width, or of a type the library
// does not know, metadata past what `bounds` leave (every tag is checked and counted before the first is
// made), a byte past the description. What the bitmap takes is counted off `bounds`. `hasThumbnail` tells
// whether a thumbnail's description follows.
FIBITMAP* rebuildBitmap(In& in, bool* hasThumbnail, Bounds& bounds, bool thumbnail);

// The bytes of a bitmap's pixels as they lie (pitch x height from its first scan line); 0 without pixels.
uint64_t pixelBytes(FIBITMAP* bitmap);

} // namespace mp_load::wire
