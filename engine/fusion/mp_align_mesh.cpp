// The shift phase (one integer offset for the whole exposure) and the mesh phases (a grid of control points,
// each searched on its own, drawn through triangles).
#include "mp_align.h"

#include "mp_align_phase.h"
#include "mp_align_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

using namespace mp_align;

namespace {

// Estimates how an exposure is displaced against the master by comparing their two threshold
// bitmaps, then builds the moved image in the warp buffer. prologue has to run first, because it
// fills the exposure bitmap and the starting match; accept comes last and decides whether the warp
// buffer replaces the exposure. Between them the shift walks one offset through ShiftSearch, while
// the mesh searches each grid point, smooths the displacements and hands both grids to warpMesh.
// The only state shared between calls is the set of derived mesh values, which is kept behind a
// mutex.
std::mutex g_meshValuesMutex;
MP_AlignMeshValues g_meshValues{};

// Sanitises a factor the caller hands on: NaN counts as 0.
inline float finiteOr0(float v) {
    // Infinities count as 0 too, so a bad factor leaves only the part of a range that does not
    // depend on it.
    return std::isfinite(v) ? v : 0.0f;
}

// --- shift -------------------------------------------------------------------------------------------------

struct ShiftSearch {
    // An offset (dx, dy) pairs master pixel (x, y) with exposure pixel (x + dx, y + dy). cs and rs
    // are the column and row distances between samples and must be at least 1, since rate divides
    // by them.
    const uint8_t* master;
    const uint8_t* exposure;
    int width, height, cs, rs;
    // Starts at 0, so the first candidate with a single match already replaces it. The share
    // refers to the overlap of that candidate, not to the whole image.
    float best = 0.0f;
    int bestX = 0, bestY = 0;

    void rate(int dx, int dy) {
        // Limits the master rows and columns to those whose partner lies inside the exposure. With
        // a width of 100, dx = 3 gives columns 0 to 96 and dx = -3 gives 3 to 99. An offset
        // without overlap is dropped before the divisions below.
        const int y0 = std::max(0, -dy), y1 = height - std::max(dy, 0);
        const int x0 = std::max(0, -dx), x1 = width - std::max(dx, 0);
        if (y1 <= y0 || x1 <= x0)
            return;
        // Rounded up, because the first row of the overlap is sampled too: 10 rows in steps of 4
        // give the 3 rows 0, 4 and 8. Both counts must follow the loops below, or the share and
        // the early stop would be wrong.
        const int64_t rows = (y1 - y0 + rs - 1) / rs;
        const int64_t cols = (x1 - x0 + cs - 1) / cs;
        const int64_t total = rows * cols;
        // The matches needed to equal the best share, rounded down. With 400 samples and a best of
        // 0.75 it is 300.
        const int64_t theta = static_cast<int64_t>(static_cast<double>(total) * best);
        const size_t w = static_cast<size_t>(width);
        int64_t matches = 0, rowsLeft = rows;
        for (int y = y0; y < y1; y += rs) {
            const uint8_t* m = master + static_cast<size_t>(y) * w;
            const uint8_t* e = exposure + static_cast<size_t>(y + dy) * w;
            for (int x = x0; x < x1; x += cs)
                matches += m[x] == e[x + dx];
            --rowsLeft;
            // Gives up when even a full match of the remaining rows cannot reach theta. With rows
            // of 100 samples, 90 matches after two of four rows allow at most 290, which is under
            // 300.
            if (matches + rowsLeft * cols < theta)
                return;
        }
        // A strict comparison: on a tie the offset rated earlier stays, and within a class that is
        // the smaller one.
        if (static_cast<float>(matches) > static_cast<float>(total) * best) {
            best = static_cast<float>(matches) / static_cast<float>(total);
            bestX = dx;
            bestY = dy;
        }
    }
};

// Offsets of class `cls` (0: zero only, 1: negative, 2: positive) in zigzag order over 0 .. limit.
template <typename F> void walkClass(int cls, int limit, F&& f) {
    // limit counts zigzag steps, not pixels, so the offsets reach half of it. A limit of 4 visits
    // 0, -1, 1, -2, 2, of which class 1 gets -1 and -2 and class 2 gets 1 and 2.
    for (int k = 0; k <= limit; ++k) {
        const int d = zigzag(k);
        if ((cls == 0 && d != 0) || (cls == 1 && d >= 0) || (cls == 2 && d <= 0))
            continue;
        // A false result ends this class only; the caller's next class starts again from the small
        // offsets.
        if (!f(d))
            return;
    }
}

// --- mesh --------------------------------------------------------------------------------------------------

using Point = MeshPoint;

inline bool samePoint(const Point& a, const Point& b) {
    // Exact comparison works here because the moved grid starts as a copy of the regular one, and
    // a zero displacement adds nothing to it.
    return a.x == b.x && a.y == b.y;
}

// Copies the exposure pixel at the clamped position.
inline void copyPixel(const uint16_t* src, int width, int height, int x, int y, uint16_t* out) {
    const uint16_t* p = src + (static_cast<size_t>(clampi(y, 0, height - 1)) * static_cast<size_t>(width) +
                               static_cast<size_t>(clampi(x, 0, width - 1))) *
                                  3;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// Fixed point 18.14 of a finite value known to lie near the image; 64 bits so that wide images fit.
inline int64_t fixed14(float v) {
    const double d = static_cast<double>(v) * 16384.0;
    // The negated test also catches NaN. The result -1 is negative, so a start row that cannot be
    // represented is skipped by the caller. An ordinary value of 2.5 becomes 40960, and shifting
    // by 14 gives back 2.
    if (!(d > -9.0e15 && d < 9.0e15))
        return -1;
    return static_cast<int64_t>(d);
}

// Draws one triangle of target rows: edges given by their start and end in target x and source x, y.
struct Edge {
    float x, sx, sy;    // at the first row
    float dx, dsx, dsy; // per row
};

void drawTriangleRows(int firstRow, int lastRow, Edge left, Edge right, const uint16_t* src, uint16_t* dst,
                      int width, int height, int interpolation) {
    for (int row = firstRow; row <= lastRow; ++row) {
        // The row works on copies of the edge values, since the edges move on before any test can
        // skip the row. Rows above the image therefore still bring the edges to the right place
        // for the first visible one.
        const float xl = left.x, xr = right.x;
        const float sxl = left.sx, syl = left.sy, sxr = right.sx, syr = right.sy;
        left.x += left.dx;
        left.sx += left.dsx;
        left.sy += left.dsy;
        right.x += right.dx;
        right.sx += right.dsx;
        right.sy += right.dsy;
        if (row < 0 || row >= height)
            continue;
        // A span without width has no step: nothing to draw on this row.
        if (!(xr > xl))
            continue;
        const float span = xr - xl;
        const float dsx = (sxr - sxl) / span;
        const float dsy = (syr - syl) / span;
        // Drawing starts at the whole column left of the edge, so the source point is moved back
        // by the same fraction. With xl = 10.25, a source x of 20 and a step of 1, column 10 reads
        // from 19.75.
        const float lead = xl - std::floor(xl);
        float fx = sxl - lead * dsx;
        float fy = syl - lead * dsy;
        // A very narrow span can make the steps overflow; such a row is left as copied, before any
        // value is converted to an integer.
        if (!std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(dsx) || !std::isfinite(dsy))
            continue;
        const int first = truncOr(xl, -1);
        const int last = std::min(truncOr(xr, width - 1), width - 1);
        if (first < 0)
            continue;
        uint16_t* out = dst + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
        if (interpolation >= 1) {
            if (!(fy >= 0.0f) || !(fy < static_cast<float>(height)))
                continue;
            for (int x = first; x <= last; ++x, fx += dsx, fy += dsy)
                MP_SampleZoomBilinear(fx, fy, width, height, src, out + static_cast<size_t>(x) * 3);
        } else {
            // The nearest pixel is found in fixed point, so the inner loop only adds and shifts.
            int64_t ix = fixed14(fx), iy = fixed14(fy);
            const int64_t stepX = fixed14(dsx), stepY = fixed14(dsy);
            if (iy < 0 || (iy >> 14) >= height)
                continue;
            // Positions are limited to -1 .. width and -1 .. height while still 64 bits wide, so
            // narrowing them to int cannot wrap. copyPixel then brings them onto the border pixel.
            for (int x = first; x <= last; ++x, ix += stepX, iy += stepY)
                copyPixel(src, width, height,
                          static_cast<int>(std::max<int64_t>(-1, std::min<int64_t>(ix >> 14, width))),
                          static_cast<int>(std::max<int64_t>(-1, std::min<int64_t>(iy >> 14, height))),
                          out + static_cast<size_t>(x) * 3); // clamped into the image
        }
    }
}

inline Edge makeEdge(const Point& t0, const Point& s0, const Point& t1, const Point& s1, float h) {
    // t0 and t1 are target points, s0 and s1 the source points that belong to them. h is the
    // number of rows between the two ends and must be above 0. A target x going from 0 to 10 over
    // 5 rows advances by 2 per row.
    return {t0.x, s0.x, s0.y, (t1.x - t0.x) / h, (s1.x - s0.x) / h, (s1.y - s0.y) / h};
}

} // namespace

void mp_align::warpMesh(const MeshPoint* regular, const MeshPoint* moved, int N, const uint16_t* src,
                        uint16_t* dst, int width, int height, int interpolation) {
    for (int i = 0; i + 1 < N; ++i)
        for (int j = 0; j + 1 < N; ++j) {
            // Grid points are stored row by row, so the point below is N entries further on.
            const size_t tl = static_cast<size_t>(i) * N + j, tr = tl + 1, bl = tl + N, br = bl + 1;
            const Point &TL = regular[tl], &TR = regular[tr], &BL = regular[bl], &BR = regular[br];
            const Point &TLs = moved[tl], &TRs = moved[tr], &BLs = moved[bl], &BRs = moved[br];
            // The target geometry comes from the regular grid alone; the moved points only say
            // where to read. The points of one grid row share their y, so one height serves both
            // triangles.
            const float h = BR.y - TL.y;
            if (!(h > 0.0f))
                continue; // a triangle without height
            const int firstRow = truncOr(TL.y, 0), lastRow = truncOr(BR.y, 0);
            // The upper triangle: its span runs from the diagonal to the right side and shrinks to
            // nothing at the bottom right corner.
            if (!(samePoint(TL, TLs) && samePoint(TR, TRs) && samePoint(BR, BRs)))
                drawTriangleRows(firstRow, lastRow, makeEdge(TL, TLs, BR, BRs, h), makeEdge(TR, TRs, BR, BRs, h),
                                 src, dst, width, height, interpolation);
            // The lower triangle: its span opens at the top left corner between the left side and
            // the same diagonal.
            if (!(samePoint(TL, TLs) && samePoint(BL, BLs) && samePoint(BR, BRs)))
                drawTriangleRows(firstRow, lastRow, makeEdge(TL, TLs, BL, BLs, h), makeEdge(TL, TLs, BR, BRs, h),
                                 src, dst, width, height, interpolation);
        }
}

// --- MP_AlignScroll ----------------------------------------------------------------------------------------

int MP_AlignScroll(uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width, int height,
                   float /*qualityFactor*/, float radiusFactor, float* matchBefore, float* matchAfter,
                   int* left, int* top, int* right, int* bottom, const uint8_t* masterBitmap) {
    // Outputs the caller left null are pointed at local slots, so later code writes without
    // testing. The bounds are set to the whole image before anything can return.
    int dummyBounds[4];
    float dummyMatch[2] = {0.0f, 0.0f};
    if (!left)
        left = &dummyBounds[0];
    if (!top)
        top = &dummyBounds[1];
    if (!right)
        right = &dummyBounds[2];
    if (!bottom)
        bottom = &dummyBounds[3];
    if (!matchBefore)
        matchBefore = &dummyMatch[0];
    if (!matchAfter)
        matchAfter = &dummyMatch[1];
    *left = 0;
    *top = 0;
    *right = width;
    *bottom = height;
    const AlignSettings& s = MP_AlignSettings;
    // The reach is a share of the mean side length. At 4000 x 2400 with a product of range and
    // factor of 1/64 it is 50 pixels, giving a limit of 100 zigzag steps.
    const float r0f = static_cast<float>(width + height) * 0.5f * s.shiftRange * finiteOr0(radiusFactor);
    // A negative reach becomes 0, which leaves only the zero offset to rate and ends in code -5.
    // The upper cap is the longer side.
    const int r0 = std::max(0, std::min(truncOr(r0f, 0), std::max(width, height)));
    const int limit = 2 * r0;

    PhaseBuffers buffers;
    float t[3];
    int code = prologue(buffers, scratch, master, exposure, width, height, masterBitmap, matchBefore, t);
    if (code != 0)
        return code;
    const double t17 = t[0], t50 = t[1], t83 = t[2];
    // When both outer thresholds nearly coincide with the median, the quartile classes say too
    // little about the picture for a shift to be judged by them.
    if (std::fabs(t17 - t50) < 0.0001 && std::fabs(t83 - t50) < 0.0001)
        return -3;

    // A width of 1000 with a divisor of 100 rates every 10th column. Images smaller than the
    // divisor are rated at every position.
    ShiftSearch search{masterBitmap,
                       buffers.bitmap,
                       width,
                       height,
                       std::max(1, width / std::max(1, s.shiftSampleDiv)),
                       std::max(1, height / std::max(1, s.shiftSampleDiv))};
    const int patienceLimit = s.shiftPatience / 2;
    // Rows are walked as zero, negative, then positive offsets, each with its own patience. A
    // fruitless search in one direction thus does not cut off the other, while the best match
    // carries over.
    for (int rowClass = 0; rowClass < 3; ++rowClass) {
        float previous = -1.0f;
        int unchanged = 0;
        walkClass(rowClass, limit, [&](int dy) {
            // A match of 99 % ends the search; the test then fails at once in the remaining
            // classes too.
            if (search.best >= 0.99f)
                return false;
            for (int colClass = 0; colClass < 3; ++colClass)
                walkClass(colClass, limit, [&](int dx) {
                    if (search.best >= 0.99f)
                        return false;
                    search.rate(dx, dy);
                    return true;
                });
            // best changes only when rate accepts an offset, so equality means that a whole row of
            // offsets brought nothing. The first row never counts, because previous starts at -1.
            if (search.best == previous)
                ++unchanged;
            else
                unchanged = 0;
            previous = search.best;
            return unchanged < patienceLimit;
        });
    }
    const int dx = search.bestX, dy = search.bestY;
    if (dx == 0 && dy == 0)
        return -5;

    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; ++y) {
        // Reads with the same sign as rate does, so the picture written is the one that was rated.
        // Clamping repeats the border pixels where the shift leaves no source.
        const uint16_t* src = exposure + static_cast<size_t>(clampi(y + dy, 0, height - 1)) * w * 3;
        uint16_t* out = buffers.warp + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < width; ++x) {
            const uint16_t* p = src + static_cast<size_t>(clampi(x + dx, 0, width - 1)) * 3;
            out[static_cast<size_t>(x) * 3] = p[0];
            out[static_cast<size_t>(x) * 3 + 1] = p[1];
            out[static_cast<size_t>(x) * 3 + 2] = p[2];
        }
    }
    code = accept(buffers, exposure, width, height, masterBitmap, *matchBefore, matchAfter);
    // The bounds move as a whole and are not clipped: with a width of 100, dx = 3 gives -3 and 97.
    if (code == 0) {
        *left -= dx;
        *right -= dx;
        *top -= dy;
        *bottom -= dy;
    }
    return code;
}

// --- MP_AlignDetail ----------------------------------------------------------------------------------------

int MP_AlignDetail(uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width, int height,
                   int interpolation, float qualityFactor, float radiusFactor, int cellSize,
                   float acceptFraction, float* matchBefore, float* matchAfter, const uint8_t* masterBitmap) {
    float dummyMatch[2] = {0.0f, 0.0f};
    if (!matchBefore)
        matchBefore = &dummyMatch[0];
    if (!matchAfter)
        matchAfter = &dummyMatch[1];
    const AlignSettings& s = MP_AlignSettings;
    const int64_t sizeSum = static_cast<int64_t>(std::max(width, 0)) + std::max(height, 0);
    // The range grows from 4 with the mean side length. A width and height adding up to 7000 with
    // a factor of 0.5 give 17.5, cut to 17, so the range is 21.
    const int range =
        std::max(0, 4 - truncOr(static_cast<float>(sizeSum) * -0.5f * 0.01f * finiteOr0(radiusFactor), 0));
    // Grows from 10 with the quality factor: 0.5 gives 10 + 27 = 37, and 1 reaches the cap of 64.
    const int patch = clampi(10 - truncOr(finiteOr0(qualityFactor) * -54.0f, 0), 0, 64);
    float fraction = std::isfinite(acceptFraction) ? acceptFraction : 0.9f;
    // Staying below 1 keeps need under the sample count, so at least one miss is allowed. With
    // none allowed the rating loop would not run at all.
    fraction = std::min(std::max(fraction, 0.8f), 0.9999999f);
    const int64_t cell = std::max(1, cellSize);
    const int64_t area = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    // Points per side, the same in both directions. An image of 1000 x 600 with cells of 50 gives
    // the root of 241, cut to 15. Two is the minimum because the spacing divides by one less.
    const int grid =
        clampi(static_cast<int>(std::sqrt(static_cast<double>(area / (cell * cell) + 1))), 2, 101);
    // Counts the samples of the diamond with the same steps as the rating loop, and the two must
    // stay alike. For a patch of 10 the rows hold 1, 3, 5, 5, 3 and 1 samples, 18 in all; a
    // fraction of 0.9 then needs 16 and allows 2 misses.
    int samples = 0;
    for (int r = -patch; r <= patch; r += 4) {
        const int hw = patch - std::abs(r);
        samples += ((2 * hw + 1) >> 2) + 1;
    }
    const int need = static_cast<int>(static_cast<float>(samples) * fraction);
    const int allowedMisses = samples - need;
    const float cw = static_cast<float>(width) / static_cast<float>(grid);
    const float ch = static_cast<float>(height) / static_cast<float>(grid);
    // A quarter of a cell at most, so two neighbours moving towards each other cannot meet and the
    // mesh does not fold over.
    const int reachX = std::min(range, std::max(0, truncOr(cw * 0.25f, 0)));
    const int reachY = std::min(range, std::max(0, truncOr(ch * 0.25f, 0)));
    {
        // Stored before the prologue, so the values are there even when the phase returns early.
        // With phases running side by side the last writer wins.
        const std::lock_guard<std::mutex> guard(g_meshValuesMutex);
        g_meshValues = {range, patch, grid, samples, need, reachX, reachY};
    }

    PhaseBuffers buffers;
    int code =
        prologue(buffers, scratch, master, exposure, width, height, masterBitmap, matchBefore, nullptr);
    if (code != 0)
        return code;

    const int N = grid;
    std::vector<Point> regular(static_cast<size_t>(N) * N), moved;
    const float colStep = static_cast<float>(width) / static_cast<float>(N - 1);
    for (int i = 0; i < N; ++i) {
        float y = (static_cast<float>(i) * static_cast<float>(height)) / static_cast<float>(N - 1);
        if (y < 0.0f)
            y = 0.0f;
        // The last grid row would lie one row below the image and is pulled back: a height of 600
        // with three rows gives 0, 300 and 599. The last column stays at the full width and is
        // clamped when read or drawn.
        if (y >= static_cast<float>(height))
            y = static_cast<float>(height - 1);
        for (int j = 0; j < N; ++j)
            regular[static_cast<size_t>(i) * N + j] = {static_cast<float>(j) * colStep, y};
    }
    moved = regular;

    const uint8_t* mb = masterBitmap;
    const uint8_t* eb = buffers.bitmap;
    const size_t w = static_cast<size_t>(width);
    auto at = [&](const uint8_t* b, int x, int y) {
        return b[static_cast<size_t>(clampi(y, 0, height - 1)) * w +
                 static_cast<size_t>(clampi(x, 0, width - 1))];
    };
    const int side = 2 * patch + 1;
    // Holds the master's surroundings of the current point with the borders already repeated. It
    // is filled once per point, because many candidates are compared with it.
    std::vector<uint8_t> masterPatch(static_cast<size_t>(side) * side);
    const int meshPatience = s.meshPatience;
    // A cheap first test: all five positions must agree before the whole diamond is rated.
    static const int quick[5][2] = {{0, -2}, {-2, 0}, {0, 0}, {2, 0}, {0, 2}};

    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const Point& reg = regular[static_cast<size_t>(i) * N + j];
            const int x = truncOr(reg.x, 0), y = truncOr(reg.y, 0);
            // Points on the outer columns move only vertically, those on the outer rows only
            // horizontally, and the corners stay. The mesh therefore keeps covering the image up
            // to its edges.
            const int sx = (j == 0 || j == N - 1) ? 0 : reachX;
            const int sy = (i == 0 || i == N - 1) ? 0 : reachY;
            for (int r = -patch; r <= patch; ++r)
                for (int c = -patch; c <= patch; ++c)
                    masterPatch[static_cast<size_t>(r + patch) * side + (c + patch)] = at(mb, x + c, y + r);
            // Starting at need means a candidate has to exceed it. If none does, the point keeps
            // its regular position.
            int best = need, last = -1, patience = 0;
            for (int ky = 0; ky <= 2 * sy && best < samples; ++ky) {
                const int dy = zigzag(ky);
                const int yy = y + dy;
                if (yy >= 0 && yy < height) {
                    for (int kx = 0; kx <= 2 * sx && best < samples; ++kx) {
                        const int dx = zigzag(kx);
                        const int xx = x + dx;
                        if (xx < 0 || xx >= width)
                            continue;
                        bool pass = true;
                        for (const auto& q : quick)
                            if (at(eb, xx + q[0], yy + q[1]) != at(mb, x + q[0], y + q[1])) {
                                pass = false;
                                break;
                            }
                        if (!pass)
                            continue;
                        int matches = 0, misses = 0;
                        // Once the allowed misses are used up, at most need matches remain
                        // possible, which can no longer beat best.
                        for (int r = -patch; r <= patch && misses < allowedMisses; r += 4) {
                            const int hw = patch - std::abs(r);
                            const uint8_t* srcRow =
                                eb + static_cast<size_t>(clampi(yy + r, 0, height - 1)) * w;
                            // Points at the middle column of the patch row, so c can run from -hw
                            // to hw on both sides.
                            const uint8_t* pr =
                                masterPatch.data() + static_cast<size_t>(r + patch) * side + patch;
                            int rowMatches = 0, rowSamples = 0;
                            for (int c = -hw; c <= hw; c += 4, ++rowSamples)
                                rowMatches += srcRow[clampi(xx + c, 0, width - 1)] == pr[c];
                            matches += rowMatches;
                            misses += rowSamples - rowMatches;
                        }
                        if (matches > best) {
                            best = matches;
                            moved[static_cast<size_t>(i) * N + j] = {reg.x + static_cast<float>(dx),
                                                                     reg.y + static_cast<float>(dy)};
                        }
                    }
                }
                // Counts rows of offsets without a gain, including those outside the image. The
                // first row sets last and so never counts.
                if (best == last) {
                    if (++patience > meshPatience)
                        break;
                } else {
                    last = best;
                    patience = 0;
                }
            }
        }
    }

    // Smoothing: interior points take a weighted mean of their neighbourhood's displacements.
    const std::vector<Point> searched = moved;
    for (int i = 1; i < N - 1; ++i)
        for (int j = 1; j < N - 1; ++j) {
            float sumX = 0.0f, sumY = 0.0f;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    // The weights add up to 8 + 4 x 2 + 4 x 1 = 20, which the factor 0.05 divides
                    // out. A single point that moved 10 pixels keeps 4, and its direct interior
                    // neighbours take on 1 each.
                    const float weight = (di == 0 && dj == 0) ? 8.0f : (di == 0 || dj == 0) ? 2.0f : 1.0f;
                    const size_t k = static_cast<size_t>(i + di) * N + (j + dj);
                    sumX += weight * (searched[k].x - regular[k].x);
                    sumY += weight * (searched[k].y - regular[k].y);
                }
            const size_t k = static_cast<size_t>(i) * N + j;
            moved[k] = {regular[k].x + 0.05f * sumX, regular[k].y + 0.05f * sumY};
        }

    // Warp: unmoved triangles keep the copied exposure.
    std::memcpy(buffers.warp, exposure, w * static_cast<size_t>(height) * 6);
    warpMesh(regular.data(), moved.data(), N, exposure, buffers.warp, width, height, interpolation);
    return accept(buffers, exposure, width, height, masterBitmap, *matchBefore, matchAfter);
}

int MP_AlignMikro(uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width, int height,
                  int interpolation, float* matchBefore, float* matchAfter, const uint8_t* masterBitmap) {
    // This gives a range of 4 and a patch of 10, with more than 16 of 18 samples required. At 1000
    // x 600 the grid has 77 points per side and the reach is 3 columns and 1 row.
    return MP_AlignDetail(scratch, master, exposure, width, height, interpolation, 0.0f, 0.0f, 10, 0.9f,
                          matchBefore, matchAfter, masterBitmap);
}

MP_AlignMeshValues MP_AlignLastMeshValues() {
    // The copy is made under the lock, so the values all come from the same call.
    const std::lock_guard<std::mutex> guard(g_meshValuesMutex);
    return g_meshValues;
}
