// A decoder that lies: it speaks the form of the messages of the program's decoder (mp_decoder_wire.h) and
// answers a load with the lie its "picture" names (the file holds the lie's name, not a picture). The tests
// put it in place of the decoder program (MP_LoadSetDecoderProgram), which starts it as
//   lying_decoder --decode <the program's process id>
// with the picture as descriptor 3 and the channel as descriptor 4. Every lie but "truth" is one the program
// must refuse as a stopped decoder; "truth" is a whole, sound answer in the same form, so that a refusal is
// the lie's and not the form's. It ends when it has told its lie, or when the program closes the channel.
#include "engine/image/mp_decoder_wire.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

// Exported by the library, though its installed header leaves it out.
extern "C" FIBITMAP* FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width, int height,
                                               int bpp, unsigned red_mask, unsigned green_mask,
                                               unsigned blue_mask);

namespace {

namespace wire = mp_load::wire;

constexpr int kPicture = 3;
constexpr int kChannel = 4;
// The metadata models a description carries, FIMD_COMMENTS to FIMD_EXIF_RAW, and the bytes that end a
// description without metadata: a tag count of 0 for each, and whether a thumbnail follows.
constexpr int kModels = FIMD_EXIF_RAW + 1;
constexpr size_t kEmptyTail = kModels * 4 + 1;
// Where a description says whether its bitmap has pixels: after its type, size, depth and three masks.
constexpr size_t kHasPixelsAt = 7 * 4;

[[noreturn]] void end() {
    ::_exit(0);
}

void put(const std::string& bytes) {
    if (!wire::sendAll(kChannel, bytes.data(), bytes.size()))
        end();
}

// A message's head: its kind and the length it claims.
std::string head(uint8_t kind, uint32_t claimed) {
    return std::string(1, static_cast<char>(kind)) + std::string(reinterpret_cast<const char*>(&claimed), 4);
}

std::string message(uint8_t kind, const std::string& payload) {
    return head(kind, static_cast<uint32_t>(payload.size())) + payload;
}

void send(uint8_t kind, const std::string& payload = std::string()) {
    if (!wire::sendMessage(kChannel, kind, payload))
        end();
}

// The program's next word; the end when the program closed the channel.
uint8_t word() {
    uint8_t kind = 0;
    std::string payload;
    if (!wire::receiveMessage(kChannel, &kind, &payload, 1u << 20))
        end();
    return kind;
}

void checked(uint32_t width, uint32_t height) {
    wire::Out out;
    out.u32(width);
    out.u32(height);
    out.u32(3);
    send(wire::kChecked, out.payload());
    if (word() != wire::kGo)
        end();
}

void answer(MP_LoadOutcome outcome, const char* reason, bool withBitmap) {
    MP_LoadReport r;
    r.outcome = outcome;
    r.reason = reason;
    r.width = r.height = 4;
    wire::Out out;
    wire::putReport(out, r);
    out.u8(withBitmap ? 1 : 0);
    out.u64(0);
    send(wire::kAnswer, out.payload());
}

// A 24-bit picture of this size, with pixels (a pattern) or without.
FIBITMAP* picture(unsigned width, unsigned height, bool pixels) {
    FIBITMAP* b = FreeImage_AllocateHeaderT(pixels ? FALSE : TRUE, FIT_BITMAP, int(width), int(height), 24,
                                            FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!b)
        end();
    if (pixels)
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < 3 * width; ++x)
                FreeImage_GetScanLine(b, int(y))[x] = BYTE(7 * x + 3 * y);
    return b;
}

std::string described(FIBITMAP* b, bool withThumbnail) {
    wire::Out out;
    wire::describeBitmap(out, b, withThumbnail);
    return out.payload();
}

// One tag as a description carries it, with the bytes of `value` as its value whatever its count and length
// say.
std::string tag(const std::string& key, uint16_t type, uint32_t count, uint32_t length,
                const std::string& value) {
    wire::Out out;
    out.str(key.c_str());
    out.u8(0); // no description
    out.u16(0);
    out.u16(type);
    out.u32(count);
    out.u32(static_cast<uint32_t>(value.size()));
    out.u32(length);
    out.bytes(value.data(), value.size());
    return out.payload();
}

// The description of a 4 x 4 picture without pixels whose metadata are `count` tags of model `model` (the
// bytes `tags`), and whether a thumbnail follows.
std::string withTags(FREE_IMAGE_MDMODEL model, uint32_t count, const std::string& tags,
                     bool thumbnail = false) {
    FIBITMAP* b = picture(4, 4, false);
    std::string d = described(b, false);
    FreeImage_Unload(b);
    d.resize(d.size() - kEmptyTail);
    wire::Out out;
    for (int m = 0; m < kModels; ++m) {
        out.u32(m == model ? count : 0);
        if (m == model)
            out.bytes(tags.data(), tags.size());
    }
    out.u8(thumbnail ? 1 : 0);
    return d + out.payload();
}

// The description of a picture of this size without pixels that says it has them.
std::string claimingPixels(unsigned width, unsigned height) {
    FIBITMAP* b = picture(width, height, false);
    std::string d = described(b, false);
    FreeImage_Unload(b);
    d[kHasPixelsAt] = 1;
    return d;
}

// A bitmap as the decoder hands it over: its description and, over the channel when the program asks so, its
// pixels.
void handOver(FIBITMAP* b, bool withThumbnail) {
    send(wire::kBitmap, described(b, withThumbnail));
    const uint64_t bytes = wire::pixelBytes(b);
    if (bytes == 0)
        return;
    wire::Out where;
    where.u64(0); // nowhere the program can read: it asks for them over the channel
    where.u64(bytes);
    send(wire::kPixels, where.payload());
    if (word() == wire::kSend)
        put(std::string(reinterpret_cast<const char*>(FreeImage_GetBits(b)), size_t(bytes)));
}

// The start of every answer: checked, answered with a bitmap.
void opened() {
    checked(4, 4);
    answer(MP_LoadOk, "", true);
}

const std::map<std::string, std::function<void()>>& lies() {
    static const std::map<std::string, std::function<void()>> all = {
        {"truth",
         [] {
             opened();
             FIBITMAP* b = picture(4, 4, true);
             FITAG* t = FreeImage_CreateTag();
             FreeImage_SetTagKey(t, "Artist");
             FreeImage_SetTagType(t, FIDT_ASCII);
             FreeImage_SetTagCount(t, 8);
             FreeImage_SetTagLength(t, 8);
             FreeImage_SetTagValue(t, "Kestova");
             FreeImage_SetMetadata(FIMD_EXIF_MAIN, b, "Artist", t);
             FreeImage_DeleteTag(t);
             const uint8_t profile[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
             FreeImage_CreateICCProfile(b, const_cast<uint8_t*>(profile), sizeof profile);
             FIBITMAP* thumbnail = picture(2, 2, true);
             FreeImage_SetThumbnail(b, thumbnail);
             handOver(b, true);
             handOver(thumbnail, false);
         }},
        {"a tag without its value (text)",
         [] {
             opened();
             send(wire::kBitmap, withTags(FIMD_EXIF_MAIN, 1, tag("Artist", FIDT_ASCII, 8, 8, "")));
         }},
        {"a tag without its value (numbers)",
         [] {
             opened();
             send(wire::kBitmap, withTags(FIMD_EXIF_EXIF, 1, tag("ExposureTime", FIDT_LONG, 2, 8, "")));
         }},
        {"a tag's count past its length",
         [] {
             opened();
             send(wire::kBitmap, withTags(FIMD_COMMENTS, 1, tag("Note", FIDT_LONG, 1000, 8, "12345678")));
         }},
        {"a tag's value past the message",
         [] {
             opened();
             std::string t = tag("Note", FIDT_BYTE, 1000, 1000, std::string(1000, 'v'));
             t.resize(t.size() - 990);
             FIBITMAP* b = picture(4, 4, false);
             std::string d = described(b, false);
             FreeImage_Unload(b);
             d.resize(d.size() - kEmptyTail);
             wire::Out count;
             count.u32(1);
             send(wire::kBitmap, d + count.payload() + t);
         }},
        {"more tags than were sent",
         [] {
             opened();
             send(wire::kBitmap, withTags(FIMD_COMMENTS, 1000, tag("Note", FIDT_ASCII, 2, 2, "a")));
         }},
        {"a tag of a type the library does not know",
         [] {
             opened();
             send(wire::kBitmap, withTags(FIMD_COMMENTS, 1, tag("Note", 15, 3, 0, "")));
         }},
        {"a second checked turn",
         [] {
             checked(4, 4);
             opened();
             FIBITMAP* b = picture(4, 4, false);
             handOver(b, false);
         }},
        {"a message claiming 1 GB",
         [] {
             opened();
             put(head(wire::kBitmap, 1u << 30));
         }},
        {"a description claiming 200 MB of which 64 KB come",
         [] {
             opened();
             put(head(wire::kBitmap, 200u << 20) + std::string(64 << 10, '\0'));
         }},
        {"over a million tags",
         [] {
             opened();
             // Each with a key of its own (seven digits), as the library keeps them all.
             constexpr uint32_t kTags = 1200000;
             std::string d = withTags(FIMD_COMMENTS, 0, "");
             const std::string rest = d.substr(d.size() - kEmptyTail + 4);
             d.resize(d.size() - kEmptyTail);
             const std::string one = tag("0000000", FIDT_BYTE, 0, 0, "");
             const size_t keyAt = one.find("0000000");
             const size_t head = d.size() + 4;
             d.resize(head + size_t(kTags) * one.size());
             std::memcpy(&d[head - 4], &kTags, 4);
             for (uint32_t i = 0; i < kTags; ++i) {
                 char* at = &d[head + size_t(i) * one.size()];
                 std::memcpy(at, one.data(), one.size());
                 for (uint32_t n = i, digit = 7; digit-- > 0; n /= 10)
                     at[keyAt + digit] = char('0' + n % 10);
             }
             d += rest;
             send(wire::kBitmap, d);
         }},
        {"a huge thumbnail",
         [] {
             opened();
             send(wire::kBitmap, withTags(FIMD_COMMENTS, 0, "", true));
             send(wire::kBitmap, claimingPixels(16000, 16000));
         }},
        {"a picture larger than its checked turn",
         [] {
             opened();
             send(wire::kBitmap, claimingPixels(16000, 16000));
         }},
        {"pixels cut off after 64 KB of 108 MB",
         [] {
             checked(6000, 6000);
             answer(MP_LoadOk, "", true);
             send(wire::kBitmap, claimingPixels(6000, 6000));
             wire::Out where;
             where.u64(0); // nowhere the program can read: it asks for them over the channel
             where.u64(uint64_t(6000) * 3 * 6000);
             send(wire::kPixels, where.payload());
             if (word() == wire::kSend)
                 put(std::string(64 << 10, 'p'));
         }},
        {"an answer in pieces",
         [] {
             opened();
             FIBITMAP* b = picture(4, 4, false);
             const std::string d = described(b, false);
             send(wire::kBitmap, d.substr(0, d.size() / 2));
             send(wire::kBitmap, d.substr(d.size() / 2));
         }},
        {"a console line amid the answer",
         [] {
             opened();
             wire::Out line;
             line.str("between the report and its bitmap\n");
             send(wire::kConsole, line.payload());
             FIBITMAP* b = picture(4, 4, false);
             handOver(b, false);
         }},
        {"bytes after the answer",
         [] {
             opened();
             FIBITMAP* b = picture(4, 4, false);
             put(message(wire::kBitmap, described(b, false)) + "x");
         }},
        {"a reason the road does not have",
         [] {
             checked(4, 4);
             answer(MP_LoadRefused, "a text of the decoder's own", false);
         }},
        {"a picture with a refusal",
         [] {
             checked(4, 4);
             answer(MP_LoadRefused, "size", true);
             FIBITMAP* b = picture(4, 4, false);
             handOver(b, false);
         }},
    };
    return all;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--decode") != 0)
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    char name[256] = {};
    const ssize_t n = ::pread(kPicture, name, sizeof name - 1, 0);
    const auto lie = lies().find(std::string(name, n > 0 ? size_t(n) : 0));
    if (lie == lies().end())
        return 3;
    wire::Out ready;
    ready.u32(wire::kWireForm);
    send(wire::kReady, ready.payload());
    if (word() != wire::kRequest)
        end();
    lie->second();
    end();
}
