// Whether two decoded pictures are the same in everything a load hands over: the image type, size, bits a
// pixel, pitch and colour masks, whether it has pixels, the pixels (every scan line within its width, and the
// whole pitch x height block with what lies between the lines), the palette, the transparency table and
// index, the background colour, the resolution, the info header, the ICC profile, every tag of every
// metadata model in the library's order, and the thumbnail (compared the same way); and two load reports.
//
// bitmapDifference and reportDifference describe what differs, one line a field ("" when nothing does), so a
// test can also check that a difference is seen; expectSameBitmap and expectSameReport fail the running test
// with that description.
#pragma once

#include "engine/image/mp_load.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace oktest {

namespace sameness {

// The names stand in the numeric order of FreeImage's metadata models, so the enum value is the
// index: FIMD_COMMENTS is 0 and FIMD_EXIF_RAW is 11. compareMetadata passes its loop counter
// straight in, so a reordered entry would put the wrong name on a difference.
inline const char* modelName(int model) {
    static const char* const names[] = {
        "FIMD_COMMENTS",       "FIMD_EXIF_MAIN",    "FIMD_EXIF_EXIF", "FIMD_EXIF_GPS",
        "FIMD_EXIF_MAKERNOTE", "FIMD_EXIF_INTEROP", "FIMD_IPTC",      "FIMD_XMP",
        "FIMD_GEOTIFF",        "FIMD_ANIMATION",    "FIMD_CUSTOM",    "FIMD_EXIF_RAW"};
    // The 12 must match the length of the table above; FIMD_NODATA, which is -1, gets the
    // placeholder.
    return model >= 0 && model < 12 ? names[model] : "model ?";
}

// Gathers the lines of one comparison. Nothing stops at the first difference: each check adds its
// line or stays silent, and an empty text at the end means that the two sides agree.
class Differences {
  public:
    explicit Differences(std::string prefix) : prefix_(std::move(prefix)) {}

    // Both sides share one T, so a call with two different types does not compile instead of
    // comparing converted values.
    template <typename T> void field(const char* what, const T& a, const T& b) {
        if (!(a == b)) {
            std::ostringstream line;
            // The unary plus promotes small types to int, so a BYTE or a bool prints as a number
            // and not as a character.
            line << what << ": " << +a << " vs " << +b;
            add(line.str());
        }
    }

    // A null pointer is shown as "(null)" and so differs from an empty string.
    void text(const std::string& what, const char* a, const char* b) {
        const std::string sa = a ? a : "(null)", sb = b ? b : "(null)";
        if (sa != sb)
            add(what + ": \"" + sa + "\" vs \"" + sb + "\"");
    }

    // `bytes` bytes at a and b; the first that differs is named.
    void bytes(const std::string& what, const void* a, const void* b, size_t bytes) {
        // Two null pointers count as equal here, whatever the length.
        if (bytes == 0 || a == b)
            return;
        // Only one of the two can be null at this point, since a pair of nulls has returned above.
        if (!a || !b) {
            add(what + ": " + (a ? "present" : "missing") + " vs " + (b ? "present" : "missing"));
            return;
        }
        const auto* pa = static_cast<const uint8_t*>(a);
        const auto* pb = static_cast<const uint8_t*>(b);
        for (size_t i = 0; i < bytes; ++i)
            if (pa[i] != pb[i]) {
                // For "palette" with the bytes 1 2 3 against 1 9 3 the line reads "palette: byte 1
                // of 3 is 2 vs 9"; offsets count from 0.
                std::ostringstream line;
                line << what << ": byte " << i << " of " << bytes << " is " << +pa[i] << " vs " << +pb[i];
                add(line.str());
                return;
            }
    }

    void add(const std::string& line) { out_ += prefix_ + line + "\n"; }
    // Takes lines that are already finished, with prefix and line end. Through add they would get
    // this object's prefix a second time.
    void append(const std::string& lines) { out_ += lines; }
    const std::string& text() const { return out_; }

  private:
    std::string prefix_;
    std::string out_;
};

// The key is a copy, but description and value point into the library's tag, so a Tag may be used
// only while its bitmap lives and its metadata is unchanged.
struct Tag {
    std::string key;
    const char* description;
    WORD id;
    FREE_IMAGE_MDTYPE type;
    DWORD count;
    DWORD length;
    const void* value;
};

// The tags of one model in the library's order.
inline std::vector<Tag> tagsOf(FIBITMAP* b, FREE_IMAGE_MDMODEL model) {
    std::vector<Tag> tags;
    FITAG* tag = nullptr;
    // Null means that the model has no tags; there is then no search handle to close.
    FIMETADATA* walk = FreeImage_FindFirstMetadata(model, b, &tag);
    if (!walk)
        return tags;
    // The find call above has already delivered the first tag, so it is stored before the next one
    // is asked for.
    do {
        const char* key = FreeImage_GetTagKey(tag);
        tags.push_back({key ? key : "", FreeImage_GetTagDescription(tag), FreeImage_GetTagID(tag),
                        FreeImage_GetTagType(tag), FreeImage_GetTagCount(tag), FreeImage_GetTagLength(tag),
                        FreeImage_GetTagValue(tag)});
    } while (FreeImage_FindNextMetadata(walk, &tag));
    // Releases the search handle only; the tags stay with the bitmap, and the pointers just stored
    // remain usable.
    FreeImage_FindCloseMetadata(walk);
    return tags;
}

// Tags are paired by position, not by key, so a changed order counts as a difference. With the
// keys A, B, C against A, C the count gives "3 vs 2", tag 1 is reported as "B" vs "C", and the
// third tag is not looked at.
inline void compareMetadata(Differences& d, FIBITMAP* a, FIBITMAP* b) {
    for (int m = FIMD_COMMENTS; m <= FIMD_EXIF_RAW; ++m) {
        const auto model = static_cast<FREE_IMAGE_MDMODEL>(m);
        const std::vector<Tag> ta = tagsOf(a, model), tb = tagsOf(b, model);
        const std::string name = modelName(m);
        d.field((name + " tag count").c_str(), ta.size(), tb.size());
        for (size_t i = 0; i < ta.size() && i < tb.size(); ++i) {
            const Tag &x = ta[i], &y = tb[i];
            const std::string at = name + " tag " + std::to_string(i) + " (" + x.key + ")";
            d.text(at + " key", x.key.c_str(), y.key.c_str());
            d.text(at + " description", x.description, y.description);
            d.field((at + " id").c_str(), x.id, y.id);
            d.field((at + " type").c_str(), int(x.type), int(y.type));
            d.field((at + " count").c_str(), x.count, y.count);
            d.field((at + " length").c_str(), x.length, y.length);
            // One length serves for both sides, so values of unequal length must not be compared:
            // the read would run past the shorter one.
            if (x.length == y.length)
                d.bytes(at + " value", x.value, y.value, x.length);
        }
    }
}

// Declared ahead because compareBitmaps and difference call each other, once for each level of
// thumbnail.
inline std::string difference(FIBITMAP* a, FIBITMAP* b, const std::string& prefix);

// Both bitmaps must be non-null, which difference checks first; the info headers and ICC profiles
// below are dereferenced without a test.
inline void compareBitmaps(Differences& d, FIBITMAP* a, FIBITMAP* b, const std::string& prefix) {
    d.field("image type", int(FreeImage_GetImageType(a)), int(FreeImage_GetImageType(b)));
    d.field("width", FreeImage_GetWidth(a), FreeImage_GetWidth(b));
    d.field("height", FreeImage_GetHeight(a), FreeImage_GetHeight(b));
    d.field("bits per pixel", FreeImage_GetBPP(a), FreeImage_GetBPP(b));
    d.field("pitch", FreeImage_GetPitch(a), FreeImage_GetPitch(b));
    d.field("line bytes", FreeImage_GetLine(a), FreeImage_GetLine(b));
    d.field("red mask", FreeImage_GetRedMask(a), FreeImage_GetRedMask(b));
    d.field("green mask", FreeImage_GetGreenMask(a), FreeImage_GetGreenMask(b));
    d.field("blue mask", FreeImage_GetBlueMask(a), FreeImage_GetBlueMask(b));
    d.field("has pixels", FreeImage_HasPixels(a), FreeImage_HasPixels(b));

    // The pixel comparison uses the height, line and pitch of a for both pictures, so it may run
    // only when all three agree.
    const bool sameShape = FreeImage_GetHeight(a) == FreeImage_GetHeight(b) &&
                           FreeImage_GetPitch(a) == FreeImage_GetPitch(b) &&
                           FreeImage_GetLine(a) == FreeImage_GetLine(b);
    if (sameShape && FreeImage_HasPixels(a) && FreeImage_HasPixels(b)) {
        const unsigned height = FreeImage_GetHeight(a), line = FreeImage_GetLine(a);
        for (unsigned y = 0; y < height; ++y)
            if (std::memcmp(FreeImage_GetScanLine(a, static_cast<int>(y)),
                            FreeImage_GetScanLine(b, static_cast<int>(y)), line) != 0) {
                d.bytes("pixels of scan line " + std::to_string(y),
                        FreeImage_GetScanLine(a, static_cast<int>(y)),
                        FreeImage_GetScanLine(b, static_cast<int>(y)), line);
                break;
            }
        d.bytes("pixel block (pitch x height)", FreeImage_GetBits(a), FreeImage_GetBits(b),
                size_t(FreeImage_GetPitch(a)) * height);
    }

    d.field("colours used", FreeImage_GetColorsUsed(a), FreeImage_GetColorsUsed(b));
    // The count is 0 for pictures without a palette, and bytes then returns without looking at the
    // pointers.
    if (FreeImage_GetColorsUsed(a) == FreeImage_GetColorsUsed(b))
        d.bytes("palette", FreeImage_GetPalette(a), FreeImage_GetPalette(b),
                size_t(FreeImage_GetColorsUsed(a)) * sizeof(RGBQUAD));

    d.field("transparent", FreeImage_IsTransparent(a), FreeImage_IsTransparent(b));
    d.field("transparency count", FreeImage_GetTransparencyCount(a), FreeImage_GetTransparencyCount(b));
    if (FreeImage_GetTransparencyCount(a) == FreeImage_GetTransparencyCount(b))
        d.bytes("transparency table", FreeImage_GetTransparencyTable(a), FreeImage_GetTransparencyTable(b),
                FreeImage_GetTransparencyCount(a));
    d.field("transparent index", FreeImage_GetTransparentIndex(a), FreeImage_GetTransparentIndex(b));

    d.field("has background colour", FreeImage_HasBackgroundColor(a), FreeImage_HasBackgroundColor(b));
    RGBQUAD backA{}, backB{};
    const bool hasA = FreeImage_GetBackgroundColor(a, &backA), hasB = FreeImage_GetBackgroundColor(b, &backB);
    // A colour on one side only has already been reported by the "has background colour" line.
    if (hasA && hasB)
        d.bytes("background colour", &backA, &backB, sizeof(RGBQUAD));

    d.field("dots per metre X", FreeImage_GetDotsPerMeterX(a), FreeImage_GetDotsPerMeterX(b));
    d.field("dots per metre Y", FreeImage_GetDotsPerMeterY(a), FreeImage_GetDotsPerMeterY(b));

    const BITMAPINFOHEADER* ha = FreeImage_GetInfoHeader(a);
    const BITMAPINFOHEADER* hb = FreeImage_GetInfoHeader(b);
    // Some header fields hold what the getters above return, so one cause can give two lines, such
    // as "width: 4 vs 5" and "biWidth: 4 vs 5".
    d.field("biSize", ha->biSize, hb->biSize);
    d.field("biWidth", ha->biWidth, hb->biWidth);
    d.field("biHeight", ha->biHeight, hb->biHeight);
    d.field("biPlanes", ha->biPlanes, hb->biPlanes);
    d.field("biBitCount", ha->biBitCount, hb->biBitCount);
    d.field("biCompression", ha->biCompression, hb->biCompression);
    d.field("biSizeImage", ha->biSizeImage, hb->biSizeImage);
    d.field("biXPelsPerMeter", ha->biXPelsPerMeter, hb->biXPelsPerMeter);
    d.field("biYPelsPerMeter", ha->biYPelsPerMeter, hb->biYPelsPerMeter);
    d.field("biClrUsed", ha->biClrUsed, hb->biClrUsed);
    d.field("biClrImportant", ha->biClrImportant, hb->biClrImportant);

    const FIICCPROFILE* ia = FreeImage_GetICCProfile(a);
    const FIICCPROFILE* ib = FreeImage_GetICCProfile(b);
    d.field("ICC profile flags", ia->flags, ib->flags);
    d.field("ICC profile size", ia->size, ib->size);
    // The data pointers are read only for equal, non-zero sizes; a picture without a profile has
    // size 0.
    if (ia->size == ib->size && ia->size > 0)
        d.bytes("ICC profile", ia->data, ib->data, static_cast<size_t>(ia->size));

    compareMetadata(d, a, b);

    // The recursion ends where neither side has a thumbnail, as difference then returns "".
    // Prefixes add up with depth, and a thumbnail on one side only gives "thumbnail: bitmap:
    // present vs none".
    d.append(difference(FreeImage_GetThumbnail(a), FreeImage_GetThumbnail(b), prefix + "thumbnail: "));
}

inline std::string difference(FIBITMAP* a, FIBITMAP* b, const std::string& prefix) {
    Differences d(prefix);
    // Two nulls are the same and give ""; one null gives a single line, since there is nothing
    // further to compare.
    if (!a || !b) {
        if (a != b)
            d.add(std::string("bitmap: ") + (a ? "present" : "none") + " vs " + (b ? "present" : "none"));
        return d.text();
    }
    compareBitmaps(d, a, b, prefix);
    return d.text();
}

} // namespace sameness

// What differs between the two pictures, one line a field (the thumbnail's lines start "thumbnail: "); ""
// when they are the same (or both null).
inline std::string bitmapDifference(FIBITMAP* a, FIBITMAP* b) {
    return sameness::difference(a, b, "");
}

// What differs between two load reports, one line a field; "" when they are the same.
inline std::string reportDifference(const MP_LoadReport& a, const MP_LoadReport& b) {
    // The prefix goes before each field, as in "report width: 640 vs 320".
    sameness::Differences d("report ");
    d.field("outcome", int(a.outcome), int(b.outcome));
    d.field("damaged", a.damaged, b.damaged);
    d.field("exifDropped", a.exifDropped, b.exifDropped);
    d.field("width", a.width, b.width);
    d.field("height", a.height, b.height);
    // Compared by content, so equal reasons at different addresses are the same.
    d.text("reason", a.reason, b.reason);
    d.field("changed", a.changed, b.changed);
    d.field("decoder", int(a.decoder), int(b.decoder));
    return d.text();
}

// EXPECT_EQ lets the test go on after a failure. The failure is located in this helper, so `where`
// has to tell which comparison it was.
inline void expectSameBitmap(FIBITMAP* a, FIBITMAP* b, const std::string& where) {
    EXPECT_EQ(bitmapDifference(a, b), "") << where;
}

// As with the bitmaps, `where` is what identifies the caller in the message.
inline void expectSameReport(const MP_LoadReport& a, const MP_LoadReport& b, const std::string& where) {
    EXPECT_EQ(reportDifference(a, b), "") << where;
}

} // namespace oktest
