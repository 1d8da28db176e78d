#include "engine/image/mp_decoder_wire.h"

#include "engine/image/mp_decoder.h"
#include "engine/image/mp_format_checks.h"
#include "engine/image/mp_own_pixels.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

// Exported by the library, though its installed header leaves it out: a bitmap with or without room for its
// pixels.
extern "C" FIBITMAP* FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width, int height,
                                                int bpp, unsigned red_mask, unsigned green_mask,
                                                unsigned blue_mask);

namespace mp_load::wire {

namespace {

// The metadata models the library fills, FIMD_COMMENTS to FIMD_EXIF_RAW.
constexpr int kModels = FIMD_EXIF_RAW + 1;
// A tag's key or description, and a console line, longer than this is no text a reader makes.
constexpr uint32_t kMaxText = 1u << 16;
// The fields of a bitmap description besides its profile and metadata: type, size, depth, masks, pixels,
// pitch, a palette of 256 colours, resolution, a transparency table, background, profile flags and length, a
// count of tags for each model, the thumbnail's flag; with room to spare.
constexpr uint32_t kDescriptionFields = 4096;
// A report: outcome, flags, size, reason (the road's texts are short), whether a bitmap follows, the peak.
constexpr uint32_t kMaxReason = 256;
constexpr uint32_t kAnswerBytes = 4 + 1 + 1 + 4 + 4 + (1 + 4 + kMaxReason) + 1 + 1 + 8;

// Whether the library makes bitmaps of this type at this depth.
bool depthFits(uint32_t type, uint32_t bpp) {
    switch (type) {
    case FIT_BITMAP:
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    case FIT_UINT16:
    case FIT_INT16:
        return bpp == 16;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
        return bpp == 32;
    case FIT_DOUBLE:
    case FIT_RGBA16:
        return bpp == 64;
    case FIT_COMPLEX:
    case FIT_RGBAF:
        return bpp == 128;
    case FIT_RGB16:
        return bpp == 48;
    case FIT_RGBF:
        return bpp == 96;
    default:
        return false;
    }
}

// The width of a value of a tag's type as the library counts it (FreeImage_TagDataWidth, which it does not
// export); -1 for a type it does not know.
int tagTypeWidth(uint16_t type) {
    static constexpr int kWidths[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 4, -1, 8, 8, 8};
    return type < sizeof kWidths / sizeof kWidths[0] ? kWidths[type] : -1;
}

// One tag of a description as it was sent.
struct Tag {
    std::string_view key, description;
    bool described = false;
    uint16_t id = 0, type = 0;
    uint32_t count = 0, length = 0;
    const uint8_t* value = nullptr;
};

// Reads one tag; false where it does not hold together as the library takes a tag: without a key, its value's
// bytes not sent whole, a type the library does not know, a length other than count x its type's width.
bool readTag(In& in, Tag* t) {
    bool keyed = false;
    t->key = in.text(&keyed);
    t->description = in.text(&t->described);
    t->id = in.u16();
    t->type = in.u16();
    t->count = in.u32();
    const uint32_t sent = in.u32();
    t->length = in.u32();
    t->value = in.bytes(sent);
    const int width = tagTypeWidth(t->type);
    return in.ok() && keyed && sent == t->length && width >= 0 && uint64_t(t->count) * width == t->length;
}

// A byte the writer sends as 0 or 1, as a flag; false where it is neither.
bool flag(In& in, bool* value) {
    const uint8_t v = in.u8();
    *value = v == 1;
    return v <= 1;
}

struct BitmapUnloader {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};

} // namespace

void Out::str(const char* text) {
    if (!text) {
        u8(0);
        return;
    }
    const size_t n = std::min<size_t>(std::strlen(text), kMaxText);
    u8(1);
    u32(static_cast<uint32_t>(n));
    bytes(text, n);
}

const uint8_t* In::bytes(size_t n) {
    if (!ok_ || n > data_.size() - at_) {
        ok_ = false;
        return nullptr;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(data_.data()) + at_;
    at_ += n;
    return p;
}

std::string_view In::text(bool* present) {
    const uint8_t there = u8();
    if (present)
        *present = there == 1;
    if (there != 1) {
        if (there > 1)
            ok_ = false;
        return std::string_view();
    }
    const uint32_t n = u32();
    if (n > kMaxText) {
        ok_ = false;
        return std::string_view();
    }
    const uint8_t* p = bytes(n);
    return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
}

uint32_t longestMessage(uint8_t kind) {
    switch (kind) {
    case kReady:
        return 16;
    case kConsole:
        return 1 + 4 + kMaxText;
    case kChecked:
        return 3 * 4;
    case kAnswer:
        return kAnswerBytes;
    case kBitmap:
        // A tag sends fewer bytes than it is counted for (kTagBytes besides its own bytes): what a
        // description sends of its profile and metadata stays within what they may cost.
        return kDescriptionFields + uint32_t(mp_format::kMetadataBytes);
    case kPixels:
        return 2 * 8;
    case kProbed:
        return 1;
    default:
        return 0;
    }
}

// The most descriptors a packet of the server's passes.
constexpr size_t kMostDescriptors = 3;

bool sendWithDescriptors(int socket, const void* bytes, size_t n, const int* fds, size_t count) {
    if (count > kMostDescriptors)
        return false;
    iovec part{const_cast<void*>(bytes), n};
    alignas(cmsghdr) char control[CMSG_SPACE(kMostDescriptors * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
    }
    ssize_t sent;
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(n);
}

ssize_t receiveWithDescriptors(int socket, void* bytes, size_t n, int* fds, size_t count) {
    for (size_t i = 0; i < count; ++i)
        fds[i] = -1;
    iovec part{bytes, n};
    // Room for more than asked for, so that a packet with too many is seen whole and its descriptors closed.
    alignas(cmsghdr) char control[CMSG_SPACE((kMostDescriptors + 2) * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got < 0)
        return got;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0))
            continue;
        int passed[kMostDescriptors + 2];
        const size_t given = std::min((c->cmsg_len - CMSG_LEN(0)) / sizeof(int), kMostDescriptors + 2);
        std::memcpy(passed, CMSG_DATA(c), given * sizeof(int));
        const bool taken = count > 0 && count <= kMostDescriptors && given == count && fds[0] < 0 &&
                           (message.msg_flags & MSG_CTRUNC) == 0;
        for (size_t i = 0; i < given; ++i) {
            if (taken)
                fds[i] = passed[i];
            else
                ::close(passed[i]);
        }
    }
    return got;
}

bool sendAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

bool sendMessage(int fd, uint8_t kind, const std::string& payload) {
    if (payload.size() > kMaxMessage)
        return false;
    char head[5];
    head[0] = static_cast<char>(kind);
    const uint32_t n = static_cast<uint32_t>(payload.size());
    std::memcpy(head + 1, &n, 4);
    return sendAll(fd, head, sizeof head) && sendAll(fd, payload.data(), payload.size());
}

bool sendMessage(int fd, uint8_t kind) {
    return sendMessage(fd, kind, std::string());
}

namespace {
bool receiveAll(int fd, void* data, size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}
} // namespace

bool receiveMessage(int fd, uint8_t* kind, std::string* payload, uint32_t limit) {
    char head[5];
    if (!receiveAll(fd, head, sizeof head))
        return false;
    uint32_t n = 0;
    std::memcpy(&n, head + 1, 4);
    if (n > limit)
        return false;
    *kind = static_cast<uint8_t>(head[0]);
    payload->resize(n);
    return receiveAll(fd, payload->data(), n);
}

void putReport(Out& out, const MP_LoadReport& r) {
    out.u32(static_cast<uint32_t>(r.outcome));
    out.u8(r.damaged);
    out.u8(r.exifDropped);
    out.u32(r.width);
    out.u32(r.height);
    out.str(r.reason);
    out.u8(r.changed);
}

bool takeReport(In& in, MP_LoadReport* r) {
    const uint32_t outcome = in.u32();
    bool fits = flag(in, &r->damaged) && flag(in, &r->exifDropped);
    r->width = in.u32();
    r->height = in.u32();
    const std::string_view reason = in.text();
    fits = flag(in, &r->changed) && fits;
    if (!fits || !in.ok() || outcome > MP_LoadRefused)
        return false;
    r->outcome = static_cast<MP_LoadOutcome>(outcome);
    // A text the road does not have is no answer of the road's.
    r->reason = reason.empty() ? "" : mp_load::roadReason(reason);
    return r->reason != nullptr;
}

uint64_t pixelBytes(FIBITMAP* bitmap) {
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return 0;
    return uint64_t(FreeImage_GetPitch(bitmap)) * FreeImage_GetHeight(bitmap);
}

void describeBitmap(Out& out, FIBITMAP* b, bool withThumbnail) {
    out.u32(FreeImage_GetImageType(b));
    out.u32(FreeImage_GetWidth(b));
    out.u32(FreeImage_GetHeight(b));
    out.u32(FreeImage_GetBPP(b));
    out.u32(FreeImage_GetRedMask(b));
    out.u32(FreeImage_GetGreenMask(b));
    out.u32(FreeImage_GetBlueMask(b));
    out.u8(FreeImage_HasPixels(b) ? 1 : 0);
    out.u32(FreeImage_GetPitch(b));

    const RGBQUAD* palette = FreeImage_GetPalette(b);
    const uint32_t colours = palette ? FreeImage_GetColorsUsed(b) : 0;
    out.u32(colours);
    if (colours)
        out.bytes(palette, colours * sizeof(RGBQUAD));

    const BITMAPINFOHEADER* info = FreeImage_GetInfoHeader(b);
    out.u32(info->biXPelsPerMeter);
    out.u32(info->biYPelsPerMeter);
    out.u32(info->biClrImportant);
    out.u32(info->biCompression);

    out.u8(FreeImage_IsTransparent(b) ? 1 : 0);
    const int tableCount = std::clamp(FreeImage_GetTransparencyCount(b), 0u, 256u);
    out.u32(static_cast<uint32_t>(tableCount));
    if (tableCount)
        out.bytes(FreeImage_GetTransparencyTable(b), static_cast<size_t>(tableCount));

    RGBQUAD background{};
    const bool hasBackground = FreeImage_HasBackgroundColor(b) && FreeImage_GetBackgroundColor(b, &background);
    out.u8(hasBackground ? 1 : 0);
    out.bytes(&background, sizeof background);

    const FIICCPROFILE* icc = FreeImage_GetICCProfile(b);
    const uint32_t iccBytes = icc && icc->data && icc->size > 0 ? static_cast<uint32_t>(icc->size) : 0;
    out.u16(icc ? icc->flags : 0);
    out.u32(iccBytes);
    if (iccBytes)
        out.bytes(icc->data, iccBytes);

    for (int model = 0; model < kModels; ++model) {
        const auto md = static_cast<FREE_IMAGE_MDMODEL>(model);
        std::string tags;
        uint32_t count = 0;
        Out each;
        FITAG* tag = nullptr;
        FIMETADATA* walk = FreeImage_FindFirstMetadata(md, b, &tag);
        if (walk) {
            do {
                if (!tag)
                    continue;
                each.str(FreeImage_GetTagKey(tag));
                each.str(FreeImage_GetTagDescription(tag));
                each.u16(FreeImage_GetTagID(tag));
                each.u16(static_cast<uint16_t>(FreeImage_GetTagType(tag)));
                each.u32(FreeImage_GetTagCount(tag));
                const uint32_t length = FreeImage_GetTagLength(tag);
                const void* value = FreeImage_GetTagValue(tag);
                const uint32_t sent = value ? length : 0;
                each.u32(sent);
                each.u32(length);
                if (sent)
                    each.bytes(value, sent);
                ++count;
            } while (FreeImage_FindNextMetadata(walk, &tag));
            FreeImage_FindCloseMetadata(walk);
        }
        out.u32(count);
        out.bytes(each.payload().data(), each.payload().size());
    }
    out.u8(withThumbnail && FreeImage_GetThumbnail(b) ? 1 : 0);
}

FIBITMAP* rebuildBitmap(In& in, bool* hasThumbnail, Bounds& bounds, bool thumbnail) {
    *hasThumbnail = false;
    const uint32_t type = in.u32();
    const uint32_t width = in.u32();
    const uint32_t height = in.u32();
    const uint32_t bpp = in.u32();
    const uint32_t red = in.u32(), green = in.u32(), blue = in.u32();
    bool hasPixels = false;
    const bool pixelsFlag = flag(in, &hasPixels);
    const uint32_t pitch = in.u32();
    if (!in.ok() || !pixelsFlag || !depthFits(type, bpp) || width == 0 || height == 0 || width > INT_MAX ||
        height > INT_MAX)
        return nullptr;
    if (thumbnail && !mp_format::thumbnailKept(width, height))
        return nullptr;
    if (hasPixels) {
        // The library's rows are its pixels' bytes, padded to four: what the decoder held of them, at most.
        const uint64_t bytes = (uint64_t(width) * bpp / 8 + 4) * height;
        if (!mp_format::pictureLoads(width, height, std::max(1u, bpp / 8)) || bytes > bounds.pixelBytes)
            return nullptr;
    }
    // Pixels in memory of the program's own, not cleared: the copy writes every byte of them before the bitmap
    // is handed on, or the load is refused and the bitmap unloaded.
    const auto fit = static_cast<FREE_IMAGE_TYPE>(type);
    std::unique_ptr<FIBITMAP, BitmapUnloader> b(
        hasPixels ? MP_AllocateOwnPixels(fit, width, height, bpp, red, green, blue)
                  : FreeImage_AllocateHeaderT(TRUE, fit, static_cast<int>(width), static_cast<int>(height),
                                              static_cast<int>(bpp), red, green, blue));
    if (!b || FreeImage_GetPitch(b.get()) != pitch || FreeImage_GetBPP(b.get()) != bpp)
        return nullptr;
    if (FreeImage_GetRedMask(b.get()) != red || FreeImage_GetGreenMask(b.get()) != green ||
        FreeImage_GetBlueMask(b.get()) != blue)
        return nullptr;
    bounds.pixelBytes -= std::min(bounds.pixelBytes, pixelBytes(b.get()));

    const uint32_t colours = in.u32();
    RGBQUAD* palette = FreeImage_GetPalette(b.get());
    if (colours != (palette ? FreeImage_GetColorsUsed(b.get()) : 0))
        return nullptr;
    if (colours) {
        const uint8_t* entries = in.bytes(colours * sizeof(RGBQUAD));
        if (!entries)
            return nullptr;
        std::memcpy(palette, entries, colours * sizeof(RGBQUAD));
    }

    BITMAPINFOHEADER* info = FreeImage_GetInfoHeader(b.get());
    info->biXPelsPerMeter = static_cast<LONG>(in.u32());
    info->biYPelsPerMeter = static_cast<LONG>(in.u32());
    info->biClrImportant = in.u32();
    info->biCompression = in.u32();

    bool transparent = false;
    if (!flag(in, &transparent))
        return nullptr;
    const uint32_t tableCount = in.u32();
    if (tableCount > 256)
        return nullptr;
    if (tableCount) {
        const uint8_t* table = in.bytes(tableCount);
        if (!table)
            return nullptr;
        BYTE copy[256];
        std::memcpy(copy, table, tableCount);
        FreeImage_SetTransparencyTable(b.get(), copy, static_cast<int>(tableCount));
    }
    FreeImage_SetTransparent(b.get(), transparent ? TRUE : FALSE);

    bool hasBackground = false;
    const bool backgroundFlag = flag(in, &hasBackground);
    const uint8_t* background = in.bytes(sizeof(RGBQUAD));
    if (!backgroundFlag || !background)
        return nullptr;
    if (hasBackground) {
        RGBQUAD colour;
        std::memcpy(&colour, background, sizeof colour);
        FreeImage_SetBackgroundColor(b.get(), &colour);
    }

    const uint16_t iccFlags = in.u16();
    const uint32_t iccBytes = in.u32();
    if (iccBytes) {
        const uint8_t* profile = in.bytes(iccBytes);
        if (!profile || iccBytes > bounds.metadataBytes)
            return nullptr;
        bounds.metadataBytes -= iccBytes;
        if (!FreeImage_CreateICCProfile(b.get(), const_cast<uint8_t*>(profile), iccBytes))
            return nullptr;
    }
    if (FIICCPROFILE* icc = FreeImage_GetICCProfile(b.get()))
        icc->flags = iccFlags;

    // Every tag is checked, and what they all cost is counted, before the first is made.
    const In tags = in;
    uint64_t cost = 0;
    for (int model = 0; model < kModels; ++model) {
        const uint32_t count = in.u32();
        for (uint32_t i = 0; i < count; ++i) {
            Tag tag;
            if (!readTag(in, &tag))
                return nullptr;
            // The key is kept twice: by the tag and by the model's map.
            cost += kTagBytes + 2 * tag.key.size() + tag.description.size() + tag.length;
            if (cost > bounds.metadataBytes)
                return nullptr;
        }
    }
    // A thumbnail has no thumbnail of its own.
    bool more = false;
    if (!flag(in, &more) || !in.ok() || !in.atEnd() || (thumbnail && more))
        return nullptr;
    *hasThumbnail = more;
    bounds.metadataBytes -= cost;

    In build = tags;
    for (int model = 0; model < kModels; ++model) {
        const uint32_t count = build.u32();
        for (uint32_t i = 0; i < count; ++i) {
            Tag t;
            readTag(build, &t);
            const std::string key(t.key);
            FITAG* tag = FreeImage_CreateTag();
            if (!tag)
                return nullptr;
            FreeImage_SetTagKey(tag, key.c_str());
            if (t.described)
                FreeImage_SetTagDescription(tag, std::string(t.description).c_str());
            FreeImage_SetTagID(tag, t.id);
            FreeImage_SetTagType(tag, static_cast<FREE_IMAGE_MDTYPE>(t.type));
            FreeImage_SetTagCount(tag, t.count);
            FreeImage_SetTagLength(tag, t.length);
            const bool made = t.length == 0 || FreeImage_SetTagValue(tag, t.value);
            const bool set = made && FreeImage_SetMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), b.get(),
                                                           key.c_str(), tag);
            FreeImage_DeleteTag(tag);
            if (!set)
                return nullptr;
        }
    }
    return b.release();
}

} // namespace mp_load::wire
