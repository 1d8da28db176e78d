// The tiled reliefs: a texture repeated over the picture acts as a bump or height map that shifts where the
// source is read and shades the result (metal, glass, cloth and crack, paper, puzzle, stone).
#include "mp_texture.h"
#include "mp_texture_frame.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../noise/mp_noise_frame.h"

#include <algorithm>
#include <cmath>

using namespace mp_texture;

namespace {

// KernelJob.fval entries: the placement of the texture, then each kernel's own quantities.
constexpr int kKx = 0, kKy = 1, kOffX = 2, kOffY = 3;
// Every kernel numbers its quantities from here, so the same entry means different things to
// different kernels. A row task must only run on a job filled by its own dispatcher.
constexpr int kQ0 = 4; // first kernel quantity

inline const KernelJobRecord& job(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// Texel position of pixel (x, y): tx = x * kx - offX, ty = y * ky - offY.
struct Tiling {
    float kx = 0.0f, ky = 0.0f, offX = 0.0f, offY = 0.0f;
    void store(KernelJobRecord& j) const {
        j.fval[kKx] = kx;
        j.fval[kKy] = ky;
        j.fval[kOffX] = offX;
        j.fval[kOffY] = offY;
    }
};

// The texture n times across the shorter side, its origin at the picture's centre.
Tiling centredSquare(int width, int height, const Texture& tex, float n) {
    // For a 1000 x 500 picture, a 256 texel wide texture and n = 2, k is 0.004 and kx is 1.024, so
    // 500 pixels cover 512 texels, two repeats.
    const float k = (1.0f / static_cast<float>(std::min(width, height))) * n;
    Tiling t;
    t.kx = static_cast<float>(tex.width) * k;
    t.ky = static_cast<float>(tex.height) * k;
    // Puts texel 0 at the middle column. Columns to its left get a negative tx, so the texture
    // sampler has to accept negative coordinates.
    t.offX = static_cast<float>(width) * 0.5f * t.kx;
    t.offY = static_cast<float>(height) * 0.5f * t.ky;
    return t;
}

// The texture n times across each side (stretched to the picture's aspect), centred or anchored at the
// top left corner.
Tiling stretched(int width, int height, const Texture& tex, float n, bool centred) {
    Tiling t;
    // Each axis uses its own side, so 1000 x 500 with a 256 x 256 texture and n = 2 gives kx =
    // 0.512 and ky = 1.024: two repeats both ways, with the pattern drawn twice as wide as high.
    t.kx = (1.0f / static_cast<float>(width)) * n * static_cast<float>(tex.width);
    t.ky = (1.0f / static_cast<float>(height)) * n * static_cast<float>(tex.height);
    if (centred) {
        t.offX = static_cast<float>(width) * 0.5f * t.kx;
        t.offY = static_cast<float>(height) * 0.5f * t.ky;
    }
    return t;
}

// Stone: n / 2 times across the shorter side, shifted by (ox, oy) texture sizes.
Tiling stonePlacement(int width, int height, const Texture& tex, float n, float ox, float oy) {
    // The 2 in the divisor halves the density: with a shorter side of 500 and n = 2, k is 0.002,
    // so 500 pixels cover exactly one texture.
    const float k = (1.0f / (2.0f * static_cast<float>(std::min(width, height)))) * n;
    Tiling t;
    t.kx = static_cast<float>(tex.width) * k;
    t.ky = static_cast<float>(tex.height) * k;
    // ox is a fraction of the texture, so the same slider position shifts the pattern equally for
    // textures of different sizes. ox = 0 leaves it centred.
    t.offX = static_cast<float>(width) * 0.5f * t.kx + static_cast<float>(tex.width) * ox;
    t.offY = static_cast<float>(height) * 0.5f * t.ky + static_cast<float>(tex.height) * oy;
    return t;
}

// Rows [firstRow, endRow) of the job's source into its scratch image. makeRow(y, ty) returns the effect of
// row y as a callable (x, tx, B) -> colour (unclamped); ty and tx are the texel coordinates of the pixel.
template <bool Full, class MakeRow>
inline void reliefRows(const TaskFuncParams& t, int layerSlot, int geometrySlot, MakeRow&& makeRow) {
    const KernelJobRecord& j = job(t);
    const int w = j.width;
    const float kx = j.fval[kKx], ky = j.fval[kKy], offX = j.fval[kOffX], offY = j.fval[kOffY];
    // Only the full variant fills the finishing state; in the fast one it stays zeroed.
    MP_FinishState fin{};
    if (Full)
        fin = MP_FinishBegin(j.params, j.width, j.height, layerSlot, geometrySlot);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        // Three 16-bit components a pixel. The product is formed in size_t so that a large picture
        // cannot overflow int.
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        // ty is the same for the whole row, so it is worked out once here and handed to makeRow,
        // where a kernel can also do its other per-row work.
        const float ty = static_cast<float>(y) * ky - offY;
        auto effect = makeRow(y, ty);
        // j.dst is the scratch image and not the caller's destination. That lets an effect sample
        // j.src at displaced positions in other rows without meeting pixels that are already
        // shaded.
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, j.src + row, j.dst + row, [&](int x, const MP_RGB& b) {
            return effect(x, static_cast<float>(x) * kx - offX, b);
        });
    }
}

// The cosine between the surface normal (sx, sy, z) and the light direction (lx, ly, 1), 0 when the light
// comes from behind: c = sy ly + sx lx + z, divided by the two lengths. lightNorm is ly^2 + lx^2 + 1.
inline float lightCosine(float sx, float sy, float z, float lx, float ly, float lightNorm) {
    const float c = sy * ly + sx * lx + z;
    // The negated test also sends a NaN to 0. Past it the normal cannot have zero length, so the
    // division is defined. A flat normal (0, 0, 1) under light (0.5, 0.5) has c = 1 and lightNorm
    // = 1.5, which gives about 0.816.
    if (!(c > 0.0f))
        return 0.0f;
    return c / std::sqrt((sy * sy + sx * sx + z * z) * lightNorm);
}

inline MP_RGB scale(const MP_RGB& c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// --- StructureMetal --------------------------------------------------------------------------------------

constexpr int kMetalA = kQ0, kMetalT = kQ0 + 1, kMetalSqrtT = kQ0 + 2, kMetalSqrtE = kQ0 + 3, kMetalLx = kQ0 + 4,
              kMetalLy = kQ0 + 5;

// Red and blue of the texel are the slopes in x and y, green is the height. The slopes both
// displace the source read and tilt the normal, while the height mixes in white and scales the
// brightness. With tt, a and sqrtE all 0 the source pixel comes back unchanged.
template <bool Full>
void metalRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float a = j.fval[kMetalA], tt = j.fval[kMetalT], sqrtT = j.fval[kMetalSqrtT], sqrtE = j.fval[kMetalSqrtE];
    const float lx = j.fval[kMetalLx], ly = j.fval[kMetalLy];
    const float lightNorm = ly * ly + lx * lx + 1.0f;
    // The layer and geometry slots must equal those in the dispatcher's Frame, because run()
    // prepares the masks and chooses the full or fast task from the Frame's numbers.
    reliefRows<Full>(t, 5, 6, [&](int y, float ty) {
        const float fy = static_cast<float>(y);
        // fy and ty are captured by value because the outer lambda has returned by the time this
        // one runs. The other captures live in the enclosing function and may stay references.
        return [&, fy, ty](int x, float tx, const MP_RGB&) {
            const MP_RGB T = MP_tex2D16intBilinearSeemless(tx, ty, tex.width, tex.height, tex.data);
            // Maps 0..1 to 8..-8, so a channel at 0.5 is flat and one at 0.75 gives -4.
            const float sx = -(T.r * 16.0f - 8.0f);
            const float sy = -(T.b * 16.0f - 8.0f);
            // With the strongest settings a is 16 * 0.4 = 6.4, so a red value of 1 (sx = -8) reads
            // 51.2 pixels to the right.
            const MP_RGB S = MP_tex2D16intBilinear(static_cast<float>(x) - sx * a, fy + sy * a, j.width, j.height, j.src);
            const float c = lightCosine(sx, sy, 1.0f, lx, ly, lightNorm);
            const float h = T.g * 2.0f - 1.0f;
            const float z = h * sqrtT;
            // Squaring the cosine narrows the highlight. With tt = 0.4 and sqrtE = 1 the factor is
            // 0.6 + 0.4 h + c * c, so it can pass 1.
            const float f = 1.0f - tt + h * tt + c * c * sqrtE;
            // A positive z mixes towards white. A negative one pushes away from it: z = -0.3 turns
            // 0.5 into 1.3 * 0.5 - 0.3 = 0.35, and darker values can fall below 0.
            const float zi = 1.0f - z;
            return MP_RGB{(zi * S.r + z) * f, (zi * S.g + z) * f, (zi * S.b + z) * f};
        };
    });
}

// --- GlasStruct ------------------------------------------------------------------------------------------

constexpr int kGlasFx = kQ0, kGlasFy = kQ0 + 1, kGlasQ = kQ0 + 2, kGlasLx = kQ0 + 3, kGlasLy = kQ0 + 4;

// Uses only red and blue of the texel: their distance from 0.5 displaces the source read, and as
// slopes they shade it.
template <bool Full>
void glasRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float fx = j.fval[kGlasFx], fyq = j.fval[kGlasFy], q = j.fval[kGlasQ];
    const float lx = j.fval[kGlasLx], ly = j.fval[kGlasLy];
    const float lightNorm = ly * ly + lx * lx + 1.0f;
    const float q2 = q * q;
    reliefRows<Full>(t, 3, 4, [&](int y, float ty) {
        const float fy = static_cast<float>(y);
        return [&, fy, ty](int x, float tx, const MP_RGB&) {
            const MP_RGB T = MP_tex2D16intBilinearSeemless(tx, ty, tex.width, tex.height, tex.data);
            const float sx = -(T.r * 4.0f - 2.0f);
            const float sy = -(T.b * 4.0f - 2.0f);
            const float c = lightCosine(sx, sy, 1.0f, lx, ly, lightNorm);
            // fx is a share of the picture's width, so no preview scale is needed. At q = 1 and a
            // width of 1000 it is 50, and a red value of 1 reads 25 pixels to the right.
            const MP_RGB S = MP_tex2D16intBilinear(static_cast<float>(x) + (T.r - 0.5f) * fx, fy + (T.b - 0.5f) * fyq,
                                                   j.width, j.height, j.src);
            // A cosine of 0.5 leaves the brightness alone; at q = 1 the factor runs from 0.5 to
            // 1.5. Because q is squared, the shading fades faster than the displacement: at q =
            // 0.5 it has a quarter of its strength, the shift half.
            return scale(S, (c - 0.5f) * q2 + 1.0f);
        };
    });
}

// --- StructureCloth / StructureCrack and StructureStone ---------------------------------------------------

constexpr int kGreyD = kQ0, kGreyE = kQ0 + 1, kGreyShade = kQ0 + 2;

// The green channel of the texture shifts the source diagonally by (G * 2 - 1) * d and shades it by
// 1 - e + G * shade * e.
template <bool Full>
void greyReliefRows(const TaskFuncParams& t, int layerSlot, int geometrySlot) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float d = j.fval[kGreyD], e = j.fval[kGreyE], shade = j.fval[kGreyShade];
    const float base = 1.0f - e;
    reliefRows<Full>(t, layerSlot, geometrySlot, [&](int y, float ty) {
        const float fy = static_cast<float>(y);
        return [&, fy, ty](int x, float tx, const MP_RGB&) {
            const float G = MP_SampleWrapG(tx, ty, tex.width, tex.height, tex.data);
            // Mid grey does not shift. With d = 20 a green value of 1 reads 20 pixels to the left
            // and 20 down.
            const float a = (G * 2.0f - 1.0f) * d;
            const MP_RGB S = MP_tex2D16intBilinear(static_cast<float>(x) - a, fy + a, j.width, j.height, j.src);
            // The brightness is unchanged where G = 1 / shade, about 0.56 for a shade of 1.8 and
            // 0.4 for 2.5. Darker texels darken the source and lighter ones brighten it.
            return scale(S, base + G * shade * e);
        };
    });
}

// --- StructurePaper --------------------------------------------------------------------------------------

constexpr int kPaperD = kQ0, kPaperE = kQ0 + 1, kPaperWr = kQ0 + 2, kPaperWg = kQ0 + 3, kPaperWb = kQ0 + 4;

// Red displaces the read in x and blue in y with the opposite sign, while green shades each colour
// channel with its own weight, which is how the paper takes on a tint.
template <bool Full>
void paperRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float d = j.fval[kPaperD], e = j.fval[kPaperE];
    const float wr = j.fval[kPaperWr], wg = j.fval[kPaperWg], wb = j.fval[kPaperWb];
    const float base = 1.0f - e;
    reliefRows<Full>(t, 4, 5, [&](int y, float ty) {
        const float fy = static_cast<float>(y);
        return [&, fy, ty](int x, float tx, const MP_RGB&) {
            const MP_RGB T = MP_tex2D16intBilinearSeemless(tx, ty, tex.width, tex.height, tex.data);
            const MP_RGB S = MP_tex2D16intBilinear(static_cast<float>(x) + (T.r * 2.0f - 1.0f) * d,
                                                   fy - (T.b * 2.0f - 1.0f) * d, j.width, j.height, j.src);
            // The weights already contain e, so e = 0 makes each factor 1. At e = 1 the strongest
            // channel has weight 1.5, and G = 0.5 gives it a factor of 0.75.
            return MP_RGB{(T.g * wr + base) * S.r, (T.g * wg + base) * S.g, (T.g * wb + base) * S.b};
        };
    });
}

// --- StructurePuzzle -------------------------------------------------------------------------------------

constexpr int kPuzzleE = kQ0, kPuzzleLx = kQ0 + 1, kPuzzleLy = kQ0 + 2;

// The only relief here that does not displace the source: it shades the pixel it is given, so B is
// used instead of a second sample.
template <bool Full>
void puzzleRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const Texture tex = jobTexture(j);
    const float lx = j.fval[kPuzzleLx], ly = j.fval[kPuzzleLy];
    const float lightNorm = ly * ly + lx * lx + 1.0f;
    // Filled by MP_calcStructurePuzzleTable in the table phase, which has to finish before a row
    // reads it.
    const float* A = MP_WorkTableA;
    reliefRows<Full>(t, 4, 5, [&](int, float ty) {
        return [&, ty](int, float tx, const MP_RGB& B) {
            const MP_RGB T = MP_tex2D16intBilinearSeemless(tx, ty, tex.width, tex.height, tex.data);
            // The normal is (ux, uy, 2): a flat texel faces straight up.
            const float c = lightCosine(T.r - 0.5f, T.b - 0.5f, 2.0f, lx, ly, lightNorm);
            // The cosine lies in 0..1 and becomes a table index, which saves a power per pixel. A
            // flat texel under a centred light has c = 1 and reads the last entry, 1.2.
            return scale(B, A[MP_ModIndex(c * 65535.0f)]);
        };
    });
}

// The light offsets of a position slot: x - 0.5 and y - 0.5.
inline void lightOf(const Params* p, int slot, float* lx, float* ly) {
    *lx = unit(p, slot, 0) - 0.5f;
    *ly = unit(p, slot, 1) - 0.5f;
}

// For kernels with no work between the scratch buffer and the masks; StructureStone passes its
// texture turn instead.
const auto kNothingBefore = [] { return true; };

// Cloth and Crack: one dispatcher apart from the slot range.
int greyRelief(int width, int height, const uint16_t* src, uint16_t* dst, Params* p, int first, int last) {
    // run() tests the record too, but textureSlot() reads it first.
    if (!p)
        return -1;
    // With the range 4..10 a slider at 0.5 gives 4 + trunc(3.05) = slot 7.
    const Texture tex = readTexture(textureSlot(p, 0, first, last));
    const Frame f{4, 5, 4, nullptr, MP_calcStructureClothRowsFull, MP_calcStructureClothRowsFast};
    return run(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        centredSquare(width, height, tex, unit(p, 1) * 5.0f + 1.0f).store(j);
        // The shift is in pixels, so it shrinks with the preview: 20 pixels at full size become 5
        // at a scale of 0.25, which keeps the look in proportion.
        j.fval[kGreyD] = unit(p, 3) * 20.0f * previewScale(p);
        j.fval[kGreyE] = unit(p, 2);
        j.fval[kGreyShade] = 1.8f;
    });
}

} // namespace

// --- row and table tasks ---------------------------------------------------------------------------------

void MP_calcStructureMetalRowsFull(TaskFuncParams t) { metalRows<true>(t); }
void MP_calcStructureMetalRowsFast(TaskFuncParams t) { metalRows<false>(t); }
void MP_calcGlasStructRowsFull(TaskFuncParams t) { glasRows<true>(t); }
void MP_calcGlasStructRowsFast(TaskFuncParams t) { glasRows<false>(t); }
void MP_calcStructureClothRowsFull(TaskFuncParams t) { greyReliefRows<true>(t, 4, 5); }
void MP_calcStructureClothRowsFast(TaskFuncParams t) { greyReliefRows<false>(t, 4, 5); }
// Stone shares the grey rows but keeps its layer and geometry in slots 6 and 7, since slots 4 and
// 5 hold its turn and its position.
void MP_calcStructureStoneRowsFull(TaskFuncParams t) { greyReliefRows<true>(t, 6, 7); }
void MP_calcStructureStoneRowsFast(TaskFuncParams t) { greyReliefRows<false>(t, 6, 7); }
void MP_calcStructurePaperRowsFull(TaskFuncParams t) { paperRows<true>(t); }
void MP_calcStructurePaperRowsFast(TaskFuncParams t) { paperRows<false>(t); }
void MP_calcStructurePuzzleRowsFull(TaskFuncParams t) { puzzleRows<true>(t); }
void MP_calcStructurePuzzleRowsFast(TaskFuncParams t) { puzzleRows<false>(t); }

void MP_calcStructurePuzzleTable(TaskFuncParams t) {
    // Reads the job, so the dispatcher's setup must have stored the slider before this phase. At 0
    // the exponent is 0 and every entry, the first included, is 1.2. At 1 it is 4, and an entry
    // halfway up is about 0.0625 * 1.2 = 0.075.
    const float exponent = 4.0f * job(t).fval[kPuzzleE];
    // Keeps a batch that reaches past the table from writing outside it.
    const int first = std::max(0, t.firstRow), end = std::min(MP_TABLE_SIZE, t.endRow);
    for (int i = first; i < end; ++i)
        MP_WorkTableA[i] = std::pow(static_cast<float>(i) * (1.0f / 65535.0f), exponent) * 1.2f;
}

// --- dispatchers -----------------------------------------------------------------------------------------

int MP_calcPixelStructureMetal(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture tex = readTexture(textureSlot(p, 0, 25, 31));
    const Frame f{5, 6, 4, nullptr, MP_calcStructureMetalRowsFull, MP_calcStructureMetalRowsFast};
    return run(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        centredSquare(width, height, tex, unit(p, 1) * 1.5f + 1.0f).store(j);
        const float e = unit(p, 2);
        // Limits the effect to 0..0.4. All the metal quantities except the light derive from it,
        // so this one slider drives displacement, white mix and highlight together.
        const float tt = e * 0.4f;
        const float d = unit(p, 3) * 16.0f * previewScale(p);
        j.fval[kMetalA] = d * tt;
        j.fval[kMetalT] = tt;
        j.fval[kMetalSqrtT] = std::sqrt(tt);
        // Dividing by 0.4 undoes the limit, so this is the root of the slider itself: e = 0.25
        // gives tt = 0.1 and a highlight strength of 0.5.
        j.fval[kMetalSqrtE] = std::sqrt(tt / 0.4f);
        lightOf(p, 4, &j.fval[kMetalLx], &j.fval[kMetalLy]);
    });
}

int MP_calcPixelGlasStruct(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    // The texture is fixed here, so slot 0 of the record is the density slider and not a texture
    // choice.
    const Texture tex = readTexture(2);
    const Frame f{3, 4, 4, nullptr, MP_calcGlasStructRowsFull, MP_calcGlasStructRowsFast};
    return run(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        // The 0.1 keeps the density above zero. Without it a slider at 0 would make every pixel
        // read the same texel.
        stretched(width, height, tex, unit(p, 0) * 2.5f + 0.1f, true).store(j);
        const float q = unit(p, 1);
        j.fval[kGlasFx] = static_cast<float>(width) * 0.05f * q;
        j.fval[kGlasFy] = static_cast<float>(height) * 0.05f * q;
        j.fval[kGlasQ] = q;
        lightOf(p, 2, &j.fval[kGlasLx], &j.fval[kGlasLy]);
    });
}

int MP_calcPixelStructureCloth(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return greyRelief(width, height, src, dst, p, 4, 10);
}

int MP_calcPixelStructureCrack(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    return greyRelief(width, height, src, dst, p, 11, 17);
}

int MP_calcPixelStructurePaper(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture tex = readTexture(textureSlot(p, 0, 18, 24));
    const Frame f{4, 5, 4, nullptr, MP_calcStructurePaperRowsFull, MP_calcStructurePaperRowsFast};
    return run(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        centredSquare(width, height, tex, unit(p, 1) * 5.0f + 1.0f).store(j);
        const float e = unit(p, 2);
        // One slider sets both the displacement and the shading; at 1 and full scale the read
        // moves by up to 30 pixels on each axis.
        j.fval[kPaperD] = e * 30.0f * previewScale(p);
        j.fval[kPaperE] = e;
        // The colour sits in entries 2 to 4 of the slot. The floor keeps m above zero, so black
        // does not divide by zero; its three ratios become 1, the same as for white.
        const float r = std::max(unit(p, 3, 2), 0.001f);
        const float g = std::max(unit(p, 3, 3), 0.001f);
        const float b = std::max(unit(p, 3, 4), 0.001f);
        const float m = MP_MaxF(MP_MaxF(r, g), b);
        // Dividing by the largest channel keeps the hue and drops the brightness. A colour of
        // (0.8, 0.4, 0.2) at e = 1 gives the weights 1.5, 1.0 and 0.75.
        j.fval[kPaperWr] = (r / m + 0.5f) * e;
        j.fval[kPaperWg] = (g / m + 0.5f) * e;
        j.fval[kPaperWb] = (b / m + 0.5f) * e;
    });
}

int MP_calcPixelStructurePuzzle(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture tex = readTexture(textureSlot(p, 0, 33, 39));
    // The table task goes into the Frame so that runPhases builds the table after the setup below
    // and before the rows.
    const Frame f{4, 5, 4, MP_calcStructurePuzzleTable, MP_calcStructurePuzzleRowsFull,
                  MP_calcStructurePuzzleRowsFast};
    return run(f, tex, true, width, height, src, dst, p, kNothingBefore, [&](KernelJobRecord& j) {
        // Anchored at the top left corner, so with a fractional count the cut tiles lie along the
        // right and bottom edges.
        stretched(width, height, tex, unit(p, 1) * 3.0f + 1.0f, false).store(j);
        j.fval[kPuzzleE] = unit(p, 2);
        lightOf(p, 3, &j.fval[kPuzzleLx], &j.fval[kPuzzleLy]);
    });
}

int MP_calcPixelStructureStone(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p)
        return -1;
    const Texture registry = readTexture(textureSlot(p, 0, 200, 227));
    // The texture turned by the "Winkel" slider, read by the rows instead of the registry's texture; asked
    // for before the frame's test and freed on every way out.
    OwnBuffer turned = registry.empty() ? OwnBuffer() : allocate(registry.bytes());
    // Keeps the registry's size but points at the turned copy. If the buffer was refused, data is
    // null, tex counts as empty and run() returns -1 before turn is called.
    Texture tex = registry;
    tex.data = turned.get();
    const Frame f{6, 7, 4, nullptr, MP_calcStructureStoneRowsFull, MP_calcStructureStoneRowsFast};
    // run() calls this once the scratch image is there and before the masks and rows. A failure
    // ends the run with -1 and the destination untouched.
    const auto turn = [&] {
        const float w = unit(p, 4);
        return MP_StructureSwirl(registry.width, registry.height, registry.data, turned.get(), w * 0.5f + 0.5f, 0.5f,
                                 0.0f, 0.5f, 0.5f, 1) == 0;
    };
    // KernelJob holds only the raw pointer from tex, so turned must stay alive until run() has
    // returned.
    return run(f, tex, static_cast<bool>(turned), width, height, src, dst, p, turn, [&](KernelJobRecord& j) {
        // The density slider gives n = 1..4, half a texture to two textures across the shorter
        // side. The position shifts it by up to half a texture either way.
        stonePlacement(width, height, tex, unit(p, 1) * 3.0f + 1.0f, unit(p, 5, 0) - 0.5f, unit(p, 5, 1) - 0.5f)
            .store(j);
        j.fval[kGreyD] = unit(p, 3) * 20.0f * previewScale(p);
        j.fval[kGreyE] = unit(p, 2);
        j.fval[kGreyShade] = 2.5f;
    });
}
