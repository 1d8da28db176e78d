// The stamped mosaics: shaded cubes laid on a staggered grid, each filled with the average colour of the
// picture under it and mixed with the picture through the mask curve; and dust specks stamped at places
// the "Zufall" control re-seeds.
#include "mp_texture.h"
#include "mp_texture_frame.h"

#include "../../mp_layer.h"
#include "../../mp_settings.h"
#include "../../mp_support.h"
#include "../../mp_table_tasks.h"
#include "../noise/mp_noise_frame.h"

#include <algorithm>
#include <cstring>

using namespace mp_texture;

namespace {

inline const KernelJobRecord& job(const TaskFuncParams& t) { return *static_cast<const KernelJobRecord*>(t.job); }

// --- Cubify ----------------------------------------------------------------------------------------------

constexpr int kCubeImage = 1; // KernelJob.aux: the cube image (16-bit RGB, the picture's size)
// Each size index owns a band of 64 sheet rows, so size n starts at row 64 (n - 1). The tallest
// sprite, n = 8 with o = 25, takes 50 rows and still fits its band.
constexpr int kSpriteRows = 64;
// Puts a texel on a scale of 0 to 1.5: texel 43690 leaves a colour as it is, smaller ones darken
// it and 65535 brightens it by half.
constexpr float kShade = 1.5f / 65535.0f;

struct CubeGrid {
    int n;   // size index 1..8
    int o;   // half the box side
    float f; // share of the pixel's own colour
};

// Draws one cube centred at (cx, cy): the clipped box averaged over the pixels the sprite covers, then
// filled there with the mix of own and average colour shaded by the sprite's texels.
void drawCube(const CubeGrid& g, int cx, int cy, int width, int height, const uint16_t* src, uint16_t* cube,
              const Texture& tex) {
    // The box is half open, cx - o up to but not including cx + o, and cut to the picture.
    const int x0 = std::max(0, cx - g.o), x1 = std::min(width, cx + g.o);
    const int y0 = std::max(0, cy - g.o), y1 = std::min(height, cy + g.o);
    // The grid starts two half-sides outside the picture, so whole cubes can miss it; cx = -2o
    // ends at -o, for example.
    if (x0 >= x1 || y0 >= y1)
        return;
    // Maps picture rows to sheet rows from the unclipped box corner, so a cut cube shows the
    // matching part of its sprite. With n = 2, o = 5 and cy = 3 the offset is 66, and picture row
    // 0 reads sheet row 66, the sprite's third row.
    const int texRow0 = kSpriteRows * (g.n - 1) - (cy - g.o);
    const int texCol0 = -(cx - g.o);
    // Valid only for x and y inside the clipped box; cubeSetup has checked that the sheet holds
    // the whole sprite.
    auto texel = [&](int x, int y) {
        return tex.data + (static_cast<size_t>(y + texRow0) * static_cast<size_t>(tex.width) +
                           static_cast<size_t>(x + texCol0)) * 3;
    };
    int64_t sum[3] = {0, 0, 0};
    int64_t count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // A zero first channel marks a texel outside the cube's outline. The fill loop below
            // uses the same test, so the average comes from exactly the pixels that get painted.
            if (texel(x, y)[0] == 0)
                continue;
            const uint16_t* s = src + (static_cast<size_t>(y) * width + x) * 3;
            sum[0] += s[0];
            sum[1] += s[1];
            sum[2] += s[2];
            ++count;
        }
    // The visible part of the sprite may hold no covered texel; leaving here avoids a division by
    // zero.
    if (count == 0)
        return;
    const float avg[3] = {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count),
                          static_cast<float>(sum[2] / count)};
    const float keep = 1.0f - g.f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint16_t* t = texel(x, y);
            if (t[0] == 0)
                continue;
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                // With source 20000, average 30000, f = 0.25 and a texel of 65535 this is (5000 +
                // 22500) * 1.5 = 41250. A bright average under a bright texel passes 65535 before
                // MP_Store16 is called.
                const float v = (static_cast<float>(src[i + c]) * g.f + keep * avg[c]) * static_cast<float>(t[c]) * kShade;
                cube[i + c] = MP_Store16(v);
            }
        }
}

// The staggered grid, row by row and left to right; later cubes overwrite earlier ones where their sprite
// covers.
void drawCubes(const CubeGrid& g, int width, int height, const uint16_t* src, uint16_t* cube, const Texture& tex) {
    const int o = g.o;
    for (int k = 0;; ++k) {
        // Rows lie 2o - n apart, so neighbouring rows of boxes overlap by n pixels. Since o is at
        // least 2n + 1 the step is positive and the loop ends. For n = 1 and o = 3 the centres run
        // -6, -1, 4, 9.
        const int64_t cy = -2 * static_cast<int64_t>(o) + static_cast<int64_t>(k) * (2 * o - g.n);
        if (cy >= static_cast<int64_t>(height) + 2 * o)
            break;
        // Odd rows shift right by half a cube: with o = 3 even rows have centres -6, 0, 6 and odd
        // rows -3, 3, 9. The end limit moves along with the shift.
        const int e = k % 2;
        for (int64_t cx = static_cast<int64_t>(e) * o - 2 * o; cx < static_cast<int64_t>(width) + (e + 2) * o;
             cx += 2 * o)
            drawCube(g, static_cast<int>(cx), static_cast<int>(cy), width, height, src, cube, tex);
    }
}

// The mix of source and cube image by the curve at the pixel's mean value, each channel at most 1.
template <bool Full>
void cubifyRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const uint16_t* cube = static_cast<const uint16_t*>(j.aux[kCubeImage]);
    const float* A = MP_WorkTableA;
    const int w = j.width;
    MP_FinishState fin{};
    // Only the full variant sets up the finish state; 4 and 5 are the same slots the dispatcher
    // tests and prepares.
    if (Full)
        fin = MP_FinishBegin(j.params, j.width, j.height, 4, 5);
    for (int y = t.firstRow; y < t.endRow; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        const uint16_t* s = j.src + row;
        const uint16_t* cb = cube + row;
        auto mix = [&](int x) {
            const uint16_t* px = s + 3 * x;
            const uint16_t* cp = cb + 3 * x;
            const float R = px[0], G = px[1], B = px[2];
            // The curve value at the pixel's mean is the cube image's weight: 0 keeps the source
            // and 1 takes the cube image. Where no cube was drawn that image is black, so the
            // pixel darkens by this weight.
            const float m = A[MP_ModIndex((R + G + B) * 0.33333f)];
            const float k = 1.0f - m;
            return MP_RGB{std::min(1.0f, (k * R + m * static_cast<float>(cp[0])) * MP_INV65535),
                          std::min(1.0f, (k * G + m * static_cast<float>(cp[1])) * MP_INV65535),
                          std::min(1.0f, (k * B + m * static_cast<float>(cp[2])) * MP_INV65535)};
        };
        // The callback ignores the colour it is handed and reads both images itself at x.
        MP_FinishOrStoreRow<Full>(fin, y, 0, w, s, j.dst + row, [&](int x, const MP_RGB&) { return mix(x); });
    }
}

// --- StructureDust ---------------------------------------------------------------------------------------

constexpr int kDustSprites = 16;
constexpr int kDustSide = 128;
constexpr int kDustSheet = 4 * kDustSide; // the sheet is 4 x 4 sprites
constexpr int kDustClear = 65000;         // green at or above: no dust
constexpr int kDustMaxSpecks = 128;

// Filled once by the dispatcher and only read by the row tasks, so they can share it without
// locking.
struct DustRun {
    int count = 0;                 // specks
    int side = 0;                  // N: the stamp's side in pixels
    int m = 0;                     // strength 0..1024
    bool darken = true;            // I >= 0
    int xs[2 * kDustMaxSpecks] = {}; // room for 256, at most 128 used
    int ys[2 * kDustMaxSpecks] = {};
    int flags[kDustSprites][kDustSide] = {}; // 1: the sprite row or the row below holds dust
};

// The slider quantities of a dust run.
struct DustSettings {
    int count;
    int side;
    float intensity;
    int reseeds;
    float px, py;
};
// Turns the sliders into pixel quantities; the filter and MP_StructureDustPlace both go through
// here, so their specks agree.
DustSettings dustSettings(int width, int height, const Params* p) {
    DustSettings s;
    // Gives 1 to 128 specks, which is what the position arrays must hold.
    s.count = static_cast<int>(unit(p, 1) * 127.0f + 1.0f);
    // The stamp scales with the longer picture side: at 1920 pixels and a slider of 0.5 the size
    // is 1.5 and the side 192. Small values truncate to a side of 0, which draws nothing.
    const float size = static_cast<float>(std::max(width, height)) * unit(p, 2) / 640.0f;
    s.side = static_cast<int>(size * 128.0f);
    // The slider's middle is neutral: 0.5 gives 0, lower values brighten and higher ones darken.
    s.intensity = unit(p, 3) * 2.0f - 1.0f;
    s.reseeds = static_cast<int>(unit(p, 4) * 1000.0f);
    s.px = unit(p, 5, 0);
    s.py = unit(p, 5, 1);
    return s;
}

// Fills xs and ys with the speck centres. The seed is fixed, so equal settings and picture size
// give equal places; changing the number or order of the random draws would move the specks.
int placeSpecks(int width, int height, const DustSettings& s, int* xs, int* ys) {
    MP_SetRandomSeed(0x12345678);
    // Each round makes the next seed from two 15-bit draws, so every step of the control leads to
    // another sequence.
    for (int i = 0; i < s.reseeds; ++i) {
        const int a = MP_Random() & 0x7FFF;
        const int b = MP_Random() & 0x7FFF;
        MP_SetRandomSeed((a << 16) + b);
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (int i = 0; i < s.count; ++i) {
        // The offset slides the whole pattern and wraps at the edge: a draw of 0.8 at width 1000
        // with px = 0.5 gives 1300, which becomes 300.
        int x = static_cast<int>(static_cast<float>(MP_Random() & 0x7FFF) / 32767.0f * w + w * s.px);
        if (x >= width)
            x -= width;
        int y = static_cast<int>(static_cast<float>(MP_Random() & 0x7FFF) / 32767.0f * h + h * s.py);
        if (y >= height)
            y -= height;
        xs[i] = x;
        ys[i] = y;
    }
    return s.count;
}

// Marks which sprite rows hold dust so that dustRows can skip the clear ones. It reads the sheet
// without bounds checks and needs at least 512 x 512 texels.
void dustFlags(const Texture& tex, DustRun& run) {
    bool dusty[kDustSprites][kDustSide];
    for (int q = 0; q < kDustSprites; ++q)
        for (int r = 0; r < kDustSide; ++r) {
            const int ty = (q / 4) * kDustSide + r;
            const uint16_t* row = tex.data + (static_cast<size_t>(ty) * tex.width + (q % 4) * kDustSide) * 3;
            bool any = false;
            for (int c = 0; c < kDustSide && !any; ++c)
                any = row[3 * c + 1] < kDustClear;
            dusty[q][r] = any;
        }
    // A stretched stamp samples between two sheet rows, so a row also counts when the one below it
    // has dust. The last row of a sprite has none below it, since the next sheet row belongs to
    // another sprite.
    for (int q = 0; q < kDustSprites; ++q)
        for (int r = 0; r < kDustSide; ++r)
            run.flags[q][r] = (dusty[q][r] || (r < kDustSide - 1 && dusty[q][r + 1])) ? 1 : 0;
}

constexpr int kDustRun = 2; // KernelJob.aux: the DustRun

// Stamps the part of each speck that falls into this task's rows, in place on the image. Where
// specks overlap, a later one works on the result of the earlier one, so their order matters.
void dustRows(const TaskFuncParams& t) {
    const KernelJobRecord& j = job(t);
    const DustRun& run = *static_cast<const DustRun*>(j.aux[kDustRun]);
    const Texture tex = jobTexture(j);
    uint16_t* image = j.dst;
    const int N = run.side, width = j.width;
    // Must come before the division by N below.
    if (N <= 0)
        return;
    const float step = 128.0f / static_cast<float>(N);
    const int m = run.m;
    for (int i = 0; i < run.count; ++i) {
        const int q = i % kDustSprites;
        const int top = run.ys[i] - (N >> 1);
        const int left = run.xs[i] - (N >> 1);
        // Cuts the stamp to the task's rows and the picture's columns; as each task writes only
        // its own rows, a speck across a border is finished by the neighbouring tasks.
        const int j0 = std::max(0, t.firstRow - top), j1 = std::min(N, t.endRow - top);
        const int k0 = std::max(0, -left), k1 = std::min(N, width - left);
        const float sheetX = static_cast<float>((q % 4) * kDustSide);
        const float sheetY = static_cast<float>((q / 4) * kDustSide);
        for (int jj = j0; jj < j1; ++jj) {
            // The same scaling as the sample position, cut to a whole sprite row; the minimum
            // guards the flag index against rounding up to 128.
            const int fr = std::min(kDustSide - 1, static_cast<int>(static_cast<float>(jj) * step));
            if (!run.flags[q][fr])
                continue;
            const float ty = static_cast<float>(jj) / static_cast<float>(N) * 128.0f + sheetY;
            uint16_t* row = image + static_cast<size_t>(top + jj) * width * 3;
            for (int k = k0; k < k1; ++k) {
                const float tx = static_cast<float>(k) * step + sheetX;
                const int v = MP_SampleGreen(tx, ty, tex.width, tex.height, tex.data);
                if (v >= kDustClear)
                    continue;
                uint16_t* px = row + static_cast<size_t>(left + k) * 3;
                if (run.darken) {
                    // A 10-bit factor that falls with the density of the dust. At m = 1024 a
                    // sample of 0 gives 0, black, and 32768 gives 512, half the brightness; at m =
                    // 0 it is 1024 and changes nothing.
                    const int g = ((v * m) >> 16) - m + 1024;
                    for (int c = 0; c < 3; ++c)
                        px[c] = static_cast<uint16_t>((px[c] * g) >> 10);
                } else {
                    const int d = kDustClear - v;
                    for (int c = 0; c < 3; ++c) {
                        const int ch = px[c];
                        // Adds about d * m / 1024 to the channel. With ch = 10000, d = 32500 and m
                        // = 512 it is 21250 + 5000 = 26250; bright pixels can pass 65535, hence
                        // the cap.
                        const int out = (((ch + d) * m) >> 10) + (((1024 - m) * ch) >> 10);
                        px[c] = static_cast<uint16_t>(std::min(out, 65535));
                    }
                }
            }
        }
    }
}

} // namespace

// --- tasks -----------------------------------------------------------------------------------------------

void MP_calcCubifyRowsFull(TaskFuncParams t) { cubifyRows<true>(t); }
void MP_calcCubifyRowsFast(TaskFuncParams t) { cubifyRows<false>(t); }
void MP_calcStructureDustRows(TaskFuncParams t) { dustRows(t); }

// Gives the speck centres without drawing. xs and ys need room for 128 entries; the result is the
// number written, 0 for unusable arguments.
int MP_StructureDustPlace(int width, int height, const Params* p, int* xs, int* ys) {
    if (!p || !xs || !ys || width <= 0 || height <= 0)
        return 0;
    return placeSpecks(width, height, dustSettings(width, height, p), xs, ys);
}

// --- dispatchers -----------------------------------------------------------------------------------------

namespace {

// The cube grid of a record and the cube sheet of slot 3; false when the sheet is empty or too small for the
// sprite of size n (2o columns, 64 (n - 1) + 2o rows).
bool cubeSetup(const Params* p, CubeGrid* g, Texture* tex) {
    g->n = static_cast<int>(unit(p, 0) * 7.0f + 1.0f);
    g->f = unit(p, 1);
    // The 0.05 lets a product just short of a whole number count as that number: 2.99 becomes 3.
    const int b = static_cast<int>(unit(p, 2) * 8.0f + 0.05f);
    // For n = 4 and b = 3 the half side is 12, so the sheet must have 24 columns and 192 + 24 =
    // 216 rows. Both outputs are written even when the check fails.
    g->o = b + 2 * g->n + 1;
    *tex = readTexture(3);
    return !tex->empty() && tex->width >= 2 * g->o && tex->height >= kSpriteRows * (g->n - 1) + 2 * g->o;
}

} // namespace

int MP_CubifyDrawCubes(int width, int height, const uint16_t* src, uint16_t* cube, const Params* p) {
    CubeGrid g;
    Texture tex;
    if (!p || !src || !cube || !cubeSetup(p, &g, &tex))
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    // Pixels that no cube covers must read as black, and the drawing writes covered pixels only.
    std::memset(cube, 0, MP_NoiseImageBytes(width, height));
    drawCubes(g, width, height, src, cube, tex);
    return 0;
}

int MP_calcPixelCubify(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p || !src || !dst)
        return -1;
    CubeGrid g;
    Texture tex;
    if (!cubeSetup(p, &g, &tex))
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    uint16_t* cube = scratchImage(tex, true, width, height);
    if (!cube)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 5, p) < 0)
        return -1;
    TaskFuncParams tmpl = beginJob(width, height, src, dst, p, 4, tex);
    // The row tasks look up this curve for every pixel, so it must be complete first; after an
    // abort dst has not been written here.
    if (!MP_RunTableTasks(MP_calcSplineTableSlot3A, tmpl))
        return 0;
    // Drawn on this thread before any row task starts.
    MP_CubifyDrawCubes(width, height, src, cube, p);
    // Must be set before the rows start, as cubifyRows takes the cube image from the record.
    KernelJob.aux[kCubeImage] = cube;
    const MP_TaskFunc rows = MP_NeedsFullRowTask(p, 4) ? MP_calcCubifyRowsFull : MP_calcCubifyRowsFast;
    MP_RunRowBatches(rows, tmpl, height, 8);
    return 0;
}

int MP_calcPixelStructureDust(int width, int height, uint16_t* src, uint16_t* dst, int, int, Params* p) {
    if (!p || !src || !dst)
        return -1;
    Texture tex = readTexture(textureSlot(p, 0, 61, 67));
    // The occupancy scan reads the sheet's 4 x 4 sprites directly: a smaller sheet counts as empty.
    if (tex.width < kDustSheet || tex.height < kDustSheet)
        tex = Texture();
    if (tex.empty())
        return -1;
    if (width <= 0 || height <= 0)
        return 0;
    uint16_t* image = scratchImage(tex, true, width, height);
    if (!image)
        return -1;
    if (MP_PrepareGeometrySets(width, height, 7, p) < 0)
        return -1;
    // The dust is stamped on a copy, which keeps src unchanged for the composite at the end.
    std::memmove(image, src, MP_NoiseImageBytes(width, height));

    // Positions and flags live for this call only.
    DustRun run;
    const DustSettings s = dustSettings(width, height, p);
    run.side = s.side;
    run.darken = s.intensity >= 0.0f;
    // The sign has moved into darken, so m is the bare amount: a slider of 0.25 gives intensity
    // -0.5 and m = 512.
    run.m = static_cast<int>(run.darken ? s.intensity * 1024.0f : s.intensity * -1024.0f);
    dustFlags(tex, run);
    run.count = placeSpecks(width, height, s, run.xs, run.ys);

    // The stamping pass writes to the working image, not to dst; dst is filled only at the end, so
    // an abort in between leaves it alone.
    TaskFuncParams tmpl = beginJob(width, height, src, image, p, 6, tex);
    KernelJob.aux[kDustRun] = &run;
    if (!MP_RunRowBatches(MP_calcStructureDustRows, tmpl, height, MP_CADENCE_NONE))
        return 0;
    if (MP_NeedsFullRowTask(p, 6)) {
        // The same record is pointed at the original and the real target for the second pass, with
        // the dusted image as the effect layer.
        KernelJob.src = src;
        KernelJob.dst = dst;
        KernelJob.aux[MP_COMPOSITE_EFFECT] = image;
        MP_RunRowBatches(MP_calcLayerCompositeRowsGeo7, tmpl, height, MP_CADENCE_NONE);
    } else {
        copyImage(dst, image, width, height);
    }
    return 0;
}
