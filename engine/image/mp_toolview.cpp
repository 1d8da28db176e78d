// The tool views: crop frame, before/after compare, local-mask overlay, texture chooser and sequence player.
#include "mp_view.h"

#include "../mp_layer.h"
#include "../mp_settings.h"
#include "../mp_support.h"
#include "../mp_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The channels are packed without masking, so each must already be 0..255: a larger value would
// spill into the channel above it, and a negative one would set its high bits.
inline uint32_t argb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The mask drops whatever the UI colour carries above its 24 colour bits, and the alpha is then
// forced to opaque.
uint32_t backgroundARGB() { return 0xFF000000u | (static_cast<uint32_t>(MP_UI_GetBackgroundColor()) & 0xFFFFFFu); }

// Fills the label outside the image rectangle with the background colour.
void fillOutside(uint32_t* dst, int lw, int lh, const MP_LetterboxFit& r) {
    // Rows above and below the rectangle are filled whole, the others only left and right of it.
    // Pixels inside stay as they were, so the row function that runs next has to write every one
    // of them.
    const uint32_t bg = backgroundARGB();
    for (int y = 0; y < lh; ++y) {
        uint32_t* o = dst + static_cast<size_t>(y) * static_cast<size_t>(lw);
        if (y < r.top || y >= r.bottom) {
            std::fill(o, o + lw, bg);
        } else {
            std::fill(o, o + r.left, bg);
            std::fill(o + r.right, o + lw, bg);
        }
    }
}

// Runs the rows top..bottom of the image rectangle in T tasks; the tasks receive label rows.
void runRectRows(MP_TaskFunc fn, void* job, const MP_LetterboxFit& r) {
    // The slices count rows from 0 to the rectangle's height, and each row function adds rect.top
    // to get the label row. The job usually lives on the caller's stack, so this relies on
    // MP_RunSlices returning only when the slices are done.
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, job};
    // An empty rectangle starts no tasks, so the row functions never divide by a width or height
    // of zero.
    if (r.height() > 0 && r.width() > 0)
        MP_RunSlices(fn, tmpl, r.height());
}

// Half away from zero.
inline int roundHalfAway(float v) { return v >= 0.0f ? static_cast<int>(v + 0.5f) : static_cast<int>(v - 0.5f); }

} // namespace

// --- crop view ---------------------------------------------------------------------------------------------

namespace {
// Read by all slices at once and changed by none. The image is three 16-bit channels per pixel, in
// rows without padding; each slice writes its own label rows in dst.
struct CropJob {
    uint32_t* dst;
    int labelWidth;
    MP_LetterboxFit rect;
    int imageWidth, imageHeight;
    const uint16_t* image;
    int cl, ct, cr, cb; // crop lines in label pixels; colour strictly between them
};
} // namespace

// Draws the picture by nearest sample, in colour within the crop frame and as dimmed grey on and
// outside its lines. Slices share nothing they write, so their order does not matter.
void MP_calcCropViewRows(TaskFuncParams t) {
    const auto& j = *static_cast<const CropJob*>(t.job);
    const float W = static_cast<float>(j.rect.width());
    const float H = static_cast<float>(j.rect.height());
    for (int y = j.rect.top + t.firstRow; y < j.rect.top + t.endRow; ++y) {
        // Label row to image row, truncated: with a rectangle 300 high and an image 600 high, row
        // 150 of the rectangle reads image row 300. The clamp catches a product that rounds up to
        // imageHeight.
        const int sy = clampInt(
            static_cast<int>(static_cast<float>(y - j.rect.top) / H * static_cast<float>(j.imageHeight)), 0,
            j.imageHeight - 1);
        const uint16_t* srcRow = j.image + 3 * static_cast<size_t>(sy) * static_cast<size_t>(j.imageWidth);
        uint32_t* o = j.dst + static_cast<size_t>(y) * static_cast<size_t>(j.labelWidth);
        const bool rowInside = j.ct < y && y < j.cb;
        for (int x = j.rect.left; x < j.rect.right; ++x) {
            const int sx = clampInt(
                static_cast<int>(static_cast<float>(x - j.rect.left) / W * static_cast<float>(j.imageWidth)), 0,
                j.imageWidth - 1);
            const uint16_t* p = srcRow + 3 * static_cast<size_t>(sx);
            const int r = p[0] >> 8, g = p[1] >> 8, b = p[2] >> 8;
            if (rowInside && j.cl < x && x < j.cr) {
                o[x] = argb(r, g, b);
            } else {
                // Luminance with weights 1:2:1, then averaged with 32 to flatten it: black becomes
                // 16 and white (255 + 32) >> 1 = 143, so the cropped-away part stays visible but
                // clearly darker than the frame's content.
                const int q = (((r + b + 2 * g) >> 2) + 32) >> 1;
                o[x] = argb(q, q, q);
            }
        }
    }
}

// Serves two purposes: with outLeft, outTop and outRight all given it only reports where the
// picture lies in the label, otherwise it draws. outBottom has no part in that choice. The crop
// edges are fractions of the fitted picture, the outputs fractions of the label.
int MP_UI_CropView(int lw, int lh, uint32_t* dst, int iw, int ih, const uint16_t* image, float cropLeft,
                   float cropTop, float cropRight, float cropBottom, float* outLeft, float* outTop, float* outRight,
                   float* outBottom) {
    // dst is required even when only the rectangle is asked for. On failure the outputs that were
    // given are set to -1, so a caller that ignores the return value can still tell.
    if (!dst || !image || lw < 1 || lh < 1 || iw < 1 || ih < 1) {
        for (float* o : {outLeft, outTop, outRight, outBottom})
            if (o)
                *o = -1.0f;
        return 0;
    }
    // The callers ask for the fitted rectangle with all outputs given and draw with none.
    const bool draw = !(outLeft && outTop && outRight);
    const MP_LetterboxFit r = MP_CalcLetterbox(lw, lh, iw, ih);
    if (draw) {
        const uint32_t bg = backgroundARGB();
        // The whole label is filled first; the slices then overwrite the rectangle.
        std::fill(dst, dst + static_cast<size_t>(lw) * static_cast<size_t>(lh), bg);
        // Scaling by the size less one puts a fraction of 1 on the last column or row instead of
        // one past it.
        const float Wm1 = static_cast<float>(r.width() - 1);
        const float Hm1 = static_cast<float>(r.height() - 1);
        CropJob job;
        job.dst = dst;
        job.labelWidth = lw;
        job.rect = r;
        job.imageWidth = iw;
        job.imageHeight = ih;
        job.image = image;
        // Colour is drawn strictly between the lines, so a line in the far half is pushed outwards
        // by one pixel. In a rectangle 101 wide starting at 0, left and right both at 0.5 give
        // round(50) - 1 = 49 and round(50) + 1 = 51, which leaves column 50 in colour instead of
        // nothing.
        job.cl = r.left + roundHalfAway(Wm1 * cropLeft) - (cropLeft >= 0.5f ? 1 : 0);
        job.ct = r.top + roundHalfAway(Hm1 * cropTop) - (cropTop >= 0.5f ? 1 : 0);
        job.cr = r.left + roundHalfAway(Wm1 * cropRight) + (cropRight <= 0.5f ? 1 : 0);
        job.cb = r.top + roundHalfAway(Hm1 * cropBottom) + (cropBottom <= 0.5f ? 1 : 0);
        runRectRows(MP_calcCropViewRows, &job, r);
    }
    // The right and bottom edges are exclusive, so the difference of two opposite outputs times
    // the label size gives the full size of the rectangle.
    if (outLeft)
        *outLeft = static_cast<float>(r.left) / static_cast<float>(lw);
    if (outTop)
        *outTop = static_cast<float>(r.top) / static_cast<float>(lh);
    if (outRight)
        *outRight = static_cast<float>(r.right) / static_cast<float>(lw);
    if (outBottom)
        *outBottom = static_cast<float>(r.bottom) / static_cast<float>(lh);
    return 1;
}

// --- compare view ------------------------------------------------------------------------------------------

namespace {
// The split array has one entry for each row of the rectangle, counted from its top. It belongs to
// MP_UI_CompareView, which frees it once the slices have run.
struct CompareJob {
    uint32_t* dst;
    int labelWidth;
    MP_LetterboxFit rect;
    int imageWidth, imageHeight;
    const uint16_t* first;  // shown left of the split
    const uint16_t* second; // shown from the split on
    const int* gammaFirst;  // display gamma table, or null for the plain high byte
    const int* gammaSecond;
    const int* split; // split column of each rectangle row
};

// Gives one label pixel from one image pixel. Both the gamma table and MP_ZoneTable are indexed by
// 16-bit sample values, so each needs an entry for every value up to 65535.
inline uint32_t comparePixel(const uint16_t* p, const int* gamma, int x, int y) {
    int r, g, b;
    if (gamma) {
        // The mask keeps each table result within one byte, as argb does not mask.
        r = (gamma[p[0]] >> 8) & 0xFF;
        g = (gamma[p[1]] >> 8) & 0xFF;
        b = (gamma[p[2]] >> 8) & 0xFF;
    } else {
        r = p[0] >> 8;
        g = p[1] >> 8;
        b = p[2] >> 8;
    }
    // The zone is tested on the stored samples, before display gamma: (r + 2g + b) >> 2 is at most
    // 65535. Marked pixels are inverted along both diagonals of a 4 by 4 cell, 6 of its 16 pixels,
    // so the picture shows through. x and y are label coordinates, so the hatching keeps its size
    // whatever the picture's scale.
    if (MP_ZoneTable[(p[0] + 2 * p[1] + p[2]) >> 2] && (((x & 3) == (y & 3)) || (((x + y) & 3) == 2))) {
        r = 255 - r;
        g = 255 - g;
        b = 255 - b;
    }
    return argb(r, g, b);
}
} // namespace

// Each row looks up its own split column, so a slanted line costs no more than a straight one.
// Both images are read at the same offset and must therefore have the same size.
void MP_calcCompareViewRows(TaskFuncParams t) {
    const auto& j = *static_cast<const CompareJob*>(t.job);
    const float H = static_cast<float>(j.rect.height());
    const float colScale = static_cast<float>(j.imageWidth) / static_cast<float>(j.rect.width());
    for (int y = j.rect.top + t.firstRow; y < j.rect.top + t.endRow; ++y) {
        const int s = clampInt(j.split[y - j.rect.top], j.rect.left, j.rect.right - 1);
        const int sy = clampInt(
            static_cast<int>(static_cast<float>(y - j.rect.top) / H * static_cast<float>(j.imageHeight)), 0,
            j.imageHeight - 1);
        const size_t rowOffset = 3 * static_cast<size_t>(sy) * static_cast<size_t>(j.imageWidth);
        uint32_t* o = j.dst + static_cast<size_t>(y) * static_cast<size_t>(j.labelWidth);
        for (int x = j.rect.left; x < j.rect.right; ++x) {
            const int sx = clampInt(static_cast<int>(static_cast<float>(x - j.rect.left) * colScale), 0,
                                    j.imageWidth - 1);
            const bool isFirst = x < s;
            const uint16_t* p = (isFirst ? j.first : j.second) + rowOffset + 3 * static_cast<size_t>(sx);
            o[x] = comparePixel(p, isFirst ? j.gammaFirst : j.gammaSecond, x, y);
        }
    }
}

// Turns the line between two points into one split column per rectangle row, rebuilds the zone
// table, then draws. The points are fractions of the fitted picture. The zone table is global and
// must be complete before the slices start, since they read it.
int MP_UI_CompareView(int lw, int lh, uint32_t* dst, int iw, int ih, const uint16_t* image1, const uint16_t* image2,
                      int gammaFlag1, int gammaFlag2, float x1, float y1, float x2, float y2, int swap, float zone1,
                      float zone2, int zoneKind) {
    if (!dst || !image1 || !image2 || lw < 1 || lh < 1 || iw < 1 || ih < 1)
        return 0;
    // With the upper point first, the row distance used for the slope below cannot be negative.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const MP_LetterboxFit r = MP_CalcLetterbox(lw, lh, iw, ih);
    const int H = r.height();
    // At least one entry is requested, because malloc may return null for zero bytes and that
    // would be taken as a failure.
    int* split = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(std::max(1, H))));
    if (!split)
        return 0;
    fillOutside(dst, lw, lh, r);

    const float Hf = static_cast<float>(H - 1);
    const float Wf = static_cast<float>(r.width() - 1);
    // This test comes before the vertical one, so two points that coincide are treated as a
    // horizontal line.
    if (std::fabs(y2 - y1) <= 0.01f) {
        // Horizontal line: image 1 over whole rows above it, image 2 over whole rows below.
        const int r1 = static_cast<int>(Hf * y1);
        for (int k = 0; k < H; ++k)
            split[k] = k < r1 ? r.right : r.left;
    } else if (std::fabs(x2 - x1) <= 0.01f) {
        const int c = r.left + static_cast<int>(Wf * x1);
        for (int k = 0; k < H; ++k)
            split[k] = c;
    } else {
        // A straight line through both end points, extrapolated above and below them.
        const int r1 = static_cast<int>(Hf * y1);
        const int r2 = static_cast<int>(Hf * y2);
        // The line reaches the lower point's column after n rows. With r1 = 10, r2 = 21 and
        // columns 100 and 200, n is 10: row 10 gives 100, row 15 gives 150 and row 20 gives 200.
        // In a very low rectangle n can be 0 or less, and the scale then falls back to 1 instead
        // of dividing by it.
        const int n = r2 - r1 - 1;
        const float M = static_cast<float>(r.left + static_cast<int>(Wf * x1));
        const float N = static_cast<float>(r.left + static_cast<int>(Wf * x2));
        const float s = n > 0 ? 1.0f / static_cast<float>(n) : 1.0f;
        for (int k = 0; k < H; ++k) {
            const float ls = static_cast<float>(k - r1) * s;
            const float v = (1.0f - ls) * M + N * ls;
            // Far extrapolations are only compared against the rectangle; keep them inside int range.
            split[k] = static_cast<int>(std::max(-1.0e9f, std::min(1.0e9f, v)));
        }
    }

    // Bands of 0.05 either side of each zone value, in 16-bit levels: a zone of 0.5 covers about
    // 29490 to 36044. The limits may fall below 0 or above 65535, which is harmless because they
    // are only compared with table indices, never used as one.
    const int kA1 = static_cast<int>((zone1 - 0.05f) * 65535.0f);
    const int kB1 = static_cast<int>((zone1 + 0.05f) * 65535.0f);
    const int kA2 = static_cast<int>((zone2 - 0.05f) * 65535.0f);
    const int kB2 = static_cast<int>((zone2 + 0.05f) * 65535.0f);
    const int t1 = static_cast<int>(zone1 * 65535.0f);
    const int t2 = static_cast<int>(zone2 * 65535.0f);
    // Kind 0 clears the table. A kind outside 0..3 leaves it as an earlier call set it, and the
    // drawing below still uses it.
    if (zoneKind >= 0 && zoneKind <= 3) {
        for (int i = 0; i < MP_ZONE_TABLE_SIZE; ++i) {
            int v = 0;
            switch (zoneKind) {
            // Kind 1 marks the bands around both values, kind 2 the levels from the first value to
            // the second, kind 3 the levels up to the first and from the second on. The values are
            // not sorted: with the first above the second, kind 2 marks nothing and kind 3 marks
            // everything.
            case 1: v = (kA1 <= i && i <= kB1) || (kA2 <= i && i <= kB2); break;
            case 2: v = t1 <= i && i <= t2; break;
            case 3: v = i <= t1 || i >= t2; break;
            default: break;
            }
            MP_ZoneTable[i] = v;
        }
    }

    const int* gamma = (gammaFlag1 || gammaFlag2) ? MP_DisplayGammaTable() : nullptr;
    CompareJob job;
    job.dst = dst;
    job.labelWidth = lw;
    job.rect = r;
    job.imageWidth = iw;
    job.imageHeight = ih;
    job.first = swap ? image2 : image1;
    job.second = swap ? image1 : image2;
    // A gamma flag belongs to its image, not to a side of the split, so it changes sides together
    // with the image.
    const int firstFlag = swap ? gammaFlag2 : gammaFlag1;
    const int secondFlag = swap ? gammaFlag1 : gammaFlag2;
    job.gammaFirst = firstFlag ? gamma : nullptr;
    job.gammaSecond = secondFlag ? gamma : nullptr;
    job.split = split;
    runRectRows(MP_calcCompareViewRows, &job, r);
    std::free(split);
    return 1;
}

// --- geometry (local-mask) view ----------------------------------------------------------------------------

namespace {
// maskOn tells whether the caller passed mask parameters at all, masksActive whether preparing
// them gave at least one set. With the first true and the second false the picture is still
// dimmed, but nothing is laid over it.
struct GeometryJob {
    uint32_t* dst;
    int labelWidth;
    MP_LetterboxFit rect;
    int imageWidth, imageHeight;
    const uint16_t* image;
    const Params* params;
    bool maskOn;
    bool masksActive;
    int v; // overlay strength 0..256
};
} // namespace

// Samples the picture bilinearly and, in mask mode, mixes in the mask's opacity as white. Dividing
// by the size plus one keeps the sample position below the image's edge: with a rectangle 99 wide
// and an image 200 wide, the last column reads 98 * 200 / 100 = 196.
void MP_calcGeometryViewRows(TaskFuncParams t) {
    const auto& j = *static_cast<const GeometryJob*>(t.job);
    const float W1 = static_cast<float>(j.rect.width() + 1);
    const float H1 = static_cast<float>(j.rect.height() + 1);
    const int W = j.rect.width();
    const int H = j.rect.height();
    for (int y = j.rect.top + t.firstRow; y < j.rect.top + t.endRow; ++y) {
        const float fy = static_cast<float>(y - j.rect.top) / H1 * static_cast<float>(j.imageHeight);
        uint32_t* o = j.dst + static_cast<size_t>(y) * static_cast<size_t>(j.labelWidth);
        for (int x = j.rect.left; x < j.rect.right; ++x) {
            const float fx = static_cast<float>(x - j.rect.left) * static_cast<float>(j.imageWidth) / W1;
            int c[3];
            MP_SampleBilinearInt(fx, fy, j.imageWidth, j.imageHeight, j.image, &c[0], &c[1], &c[2]);
            if (!j.maskOn) {
                o[x] = argb((c[0] >> 8) & 0xFF, (c[1] >> 8) & 0xFF, (c[2] >> 8) & 0xFF);
                continue;
            }
            int add = 0;
            if (j.masksActive) {
                // The position is relative to the rectangle and goes with the same width and
                // height that MP_PrepareGeometrySets was given.
                const float w = MP_calcGeometryMethodOpacity(x - j.rect.left, y - j.rect.top, W, H, 0, j.params);
                add = j.v * static_cast<int>(w * 65535.0f);
            }
            int ch[3];
            // The weights of picture and mask add up to 256, so the sum is at most 256 * 65535 and
            // fits an int. A shift by 17 rather than 16 halves the brightness: at v = 128 a white
            // pixel shows as 63 where the mask is 0 and as 127 where it is full.
            for (int k = 0; k < 3; ++k)
                ch[k] = clampInt(((256 - j.v) * c[k] + add) >> 17, 0, 255);
            o[x] = argb(ch[0], ch[1], ch[2]);
        }
    }
}

int MP_UI_GeometryView(int lw, int lh, uint32_t* dst, int iw, int ih, const uint16_t* image, const float* slot,
                       int count, float opacity) {
    if (!dst || !image || lw < 1 || lh < 1 || iw < 1 || ih < 1)
        return 0;
    const MP_LetterboxFit r = MP_CalcLetterbox(lw, lh, iw, ih);
    fillOutside(dst, lw, lh, r);
    // The masks are prepared into the engine's mask buffers, which a running kernel reads: the view waits
    // for the run and keeps others out until its rows are drawn.
    const MP_RunLock lock;
    // Zeroed memory, so parameters beyond those the caller passes read as 0. This block is shared
    // by the slices and freed after them.
    auto* params = static_cast<Params*>(std::calloc(1, sizeof(Params)));
    if (!params)
        return 0;
    // Copies at most MP_MAX_PARAMETERSETS floats, whatever count says.
    if (slot && count > 0)
        std::memcpy(params->p[0], slot, sizeof(float) * static_cast<size_t>(std::min(count, MP_MAX_PARAMETERSETS)));
    GeometryJob job;
    job.dst = dst;
    job.labelWidth = lw;
    job.rect = r;
    job.imageWidth = iw;
    job.imageHeight = ih;
    job.image = image;
    job.params = params;
    // Depends on the pointer alone: a slot with a count of 0 still switches to the dimmed mask
    // display.
    job.maskOn = slot != nullptr;
    job.masksActive = false;
    // Has to run before the slices, which evaluate the prepared masks for every pixel, and with
    // the size of the rectangle, not of the image.
    if (r.width() > 0 && r.height() > 0)
        job.masksActive = MP_PrepareGeometrySets(r.width(), r.height(), 0, params) > 0;
    // Written so that an opacity that is not a number fails the first comparison and becomes 0. An
    // opacity of 1 gives v = 256, which removes the picture entirely and leaves the mask.
    const float o = opacity > 0.0f ? (opacity < 1.0f ? opacity : 1.0f) : 0.0f;
    job.v = static_cast<int>(o * 256.0f);
    runRectRows(MP_calcGeometryViewRows, &job, r);
    std::free(params);
    return 1;
}

// --- texture view ------------------------------------------------------------------------------------------

namespace {
struct TextureJob {
    uint32_t* dst;
    int labelWidth;
    MP_LetterboxFit rect;
    int width, height, kind;
    const uint16_t* data;
};
} // namespace

// The kind decides how a texel's channels become a visible colour. Samples are 16-bit, so each
// case shifts its result down to a byte before packing.
void MP_calcTextureViewRows(TaskFuncParams t) {
    const auto& j = *static_cast<const TextureJob*>(t.job);
    const float W1 = static_cast<float>(j.rect.width() + 1);
    const float H1 = static_cast<float>(j.rect.height() + 1);
    for (int y = j.rect.top + t.firstRow; y < j.rect.top + t.endRow; ++y) {
        const float fy = static_cast<float>(y - j.rect.top) / H1 * static_cast<float>(j.height);
        uint32_t* o = j.dst + static_cast<size_t>(y) * static_cast<size_t>(j.labelWidth);
        for (int x = j.rect.left; x < j.rect.right; ++x) {
            const float fx = static_cast<float>(x - j.rect.left) * static_cast<float>(j.width) / W1;
            int r, g, b;
            switch (j.kind) {
            case 0: {
                const int v = clampInt(MP_SampleGreen(fx, fy, j.width, j.height, j.data) >> 8, 0, 255);
                o[x] = argb(v, v, v);
                break;
            }
            case 1:
                MP_SampleNearest(fx, fy, j.width, j.height, j.data, &r, &g, &b);
                // 65279 is 0xFEFF, so red and blue must have a high byte of 255 while green is
                // exactly 0. Nearest sampling matters here: interpolation would blend the key
                // colour with its neighbours and miss the test at the edges. The two checkerboard
                // greys come out as 79 and 47.
                if (r > 65279 && g == 0 && b > 65279) {
                    // Key colour: a checkerboard of 8-pixel label cells shows where the texture is clear.
                    const int c = (((x & 8) != 0) != ((y & 8) != 0)) ? 0x4F00 : 0x2F00;
                    r = g = b = c;
                }
                o[x] = argb(r >> 8, g >> 8, b >> 8);
                break;
            case 2:
                MP_SampleNearest(fx, fy, j.width, j.height, j.data, &r, &g, &b);
                // The offset lifts the sample to mid range and the shift by 9 halves the contrast:
                // 0 shows as 63, 65535 as 191.
                o[x] = argb((r + 32767) >> 9, (g + 32767) >> 9, (b + 32767) >> 9);
                break;
            case 3: {
                MP_SampleNearest(fx, fy, j.width, j.height, j.data, &r, &g, &b);
                // The mean of red and green as grey: the sum of two 16-bit samples shifted by 9 is
                // at most 255. Blue is ignored.
                const int v = (r + g) >> 9;
                o[x] = argb(v, v, v);
                break;
            }
            default:
                // Ends the whole slice; MP_UI_TextureView starts slices only for kinds 0 to 3.
                return;
            }
        }
    }
}

int MP_UI_TextureView(int lw, int lh, uint32_t* dst, int slot) {
    if (!dst || slot < 0 || slot >= MP_TEXTURE_SLOTS || lw < 1 || lh < 1)
        return 0;
    // The slot must not be filled anew or freed while its rows are drawn.
    const MP_RunLock lock;
    // Pointer, size and kind are all read while the lock is held, so they describe the same
    // texture.
    const uint16_t* data = MP_GetTextureData(slot);
    const int tw = MP_GetTextureWidth(slot);
    const int th = MP_GetTextureHeight(slot);
    if (!data || tw < 1 || th < 1)
        return 0;
    const MP_LetterboxFit r = MP_CalcLetterbox(lw, lh, tw, th);
    fillOutside(dst, lw, lh, r);
    TextureJob job;
    job.dst = dst;
    job.labelWidth = lw;
    job.rect = r;
    job.width = tw;
    job.height = th;
    job.kind = MP_GetTextureKind(slot);
    job.data = data;
    // For another kind only the surroundings are filled and the call still returns 1; the
    // rectangle keeps what dst held.
    if (job.kind >= 0 && job.kind <= 3)
        runRectRows(MP_calcTextureViewRows, &job, r);
    return 1;
}

// --- sequence view -----------------------------------------------------------------------------------------

namespace {
// Two frames of equal size, each with three channels per pixel in a and b, and with one weight and
// one signed mask value per pixel.
struct SequenceJob {
    int frameWidth, frameHeight, outWidth, outHeight;
    const uint16_t* a;
    const uint16_t* wa;
    const int16_t* ma;
    const uint16_t* b;
    const uint16_t* wb;
    const int16_t* mb;
    uint32_t* out;
    int g; // blend position 0..256
    int h; // strength 0..255
};
} // namespace

// Stretches the frames to the full output without keeping their proportions, so rows count from 0
// with no rectangle offset. Each pixel is the cross-fade of both frames, brightened or darkened by
// their cross-faded weights.
void MP_calcSequenceViewRows(TaskFuncParams t) {
    const auto& j = *static_cast<const SequenceJob*>(t.job);
    const float colScale = static_cast<float>(j.frameWidth) / static_cast<float>(j.outWidth);
    const int g = j.g;
    const int h = j.h;
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const float fy = static_cast<float>(y) / static_cast<float>(j.outHeight) * static_cast<float>(j.frameHeight);
        const int sy = clampInt(static_cast<int>(fy), 0, j.frameHeight - 1);
        const size_t rowBase = static_cast<size_t>(j.frameWidth) * static_cast<size_t>(sy);
        uint32_t* o = j.out + static_cast<size_t>(y) * static_cast<size_t>(j.outWidth);
        for (int x = 0; x < j.outWidth; ++x) {
            const size_t s =
                rowBase + static_cast<size_t>(clampInt(static_cast<int>(static_cast<float>(x) * colScale), 0,
                                                       j.frameWidth - 1));
            // The mask is signed and counts twice, so the sum can fall below 0; it is cut to 0
            // before blending.
            const int wA = static_cast<int>(j.wa[s]) + 2 * static_cast<int>(j.ma[s]);
            const int wB = static_cast<int>(j.wb[s]) + 2 * static_cast<int>(j.mb[s]);
            // A brightness factor in which 256 means unchanged: a weight of 43776 gives 171, and
            // 171 * 3 >> 1 = 256. Greater weights brighten, smaller ones darken.
            const int I = (((g * std::max(0, wB) + (256 - g) * std::max(0, wA)) >> 16) * 3) >> 1;
            int ch[3];
            for (int k = 0; k < 3; ++k) {
                const int c = (g * j.b[3 * s + k] + (256 - g) * j.a[3 * s + k]) >> 8;
                // Mixes the plain and the weighted colour by h. With c = 32768, I = 382 and h =
                // 255 the result is 12501248 >> 16 = 190, against 128 at h = 0. Bright pixels can
                // exceed 24 bits, hence the cap at 255 below.
                const int sum = c * (256 - h) + h * ((c * I) >> 8);
                ch[k] = sum > 0xFFFFFF ? 255 : (sum >> 16);
            }
            o[x] = argb(ch[0], ch[1], ch[2]);
        }
    }
}

// Returns -2 for a missing buffer or an empty frame, but 0 both after drawing and for an empty
// output, where nothing is written.
int MP_UI_SequenceView(int fw, int fh, const uint16_t* frameA, const uint16_t* weightA, const int16_t* maskA,
                       const uint16_t* frameB, const uint16_t* weightB, const int16_t* maskB, int ow, int oh,
                       uint32_t* out, float blend, float strength, int /*mode*/, int smooth) {
    if (!frameA || !weightA || !maskA || !frameB || !weightB || !maskB || !out || fw < 1 || fh < 1)
        return -2;
    if (ow < 1 || oh < 1)
        return 0;
    // Without smoothing the cross-fade becomes a hard cut: below 0.5 shows frame A, from 0.5 on
    // frame B.
    if (smooth != 1)
        blend = blend < 0.5f ? 0.0f : 1.0f;
    // Positions and strengths outside 0..1 have no meaning and would overflow the fixed-point sums.
    blend = blend > 0.0f ? (blend < 1.0f ? blend : 1.0f) : 0.0f;
    strength = strength > 0.0f ? (strength < 1.0f ? strength : 1.0f) : 0.0f;
    SequenceJob job;
    job.frameWidth = fw;
    job.frameHeight = fh;
    job.outWidth = ow;
    job.outHeight = oh;
    job.a = frameA;
    job.wa = weightA;
    job.ma = maskA;
    job.b = frameB;
    job.wb = weightB;
    job.mb = maskB;
    job.out = out;
    // A blend of 1 gives 256, so frame A's share is exactly 0. Strength stops at 255, so 1/256 of
    // the unweighted colour always remains.
    job.g = static_cast<int>(blend * 256.0f);
    job.h = static_cast<int>(strength * 255.0f);
    TaskFuncParams tmpl = {0, 0, 0, 0, 0, 1, nullptr, &job};
    MP_RunSlices(MP_calcSequenceViewRows, tmpl, oh);
    return 0;
}
