// The rotation and zoom phases: a grid of centres times a set of angles or scales, each candidate rated on
// the threshold bitmaps, the best one warped and accepted when it improves the match.
#include "mp_align.h"

#include "mp_align_phase.h"
#include "mp_align_settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace mp_align;

namespace {

// Searches the rotation or the scale that makes the exposure's threshold bitmap agree best with
// the master's, then resamples the exposure with the winner. Both phases go through startPhase,
// which supplies the bitmap and a lookup table that the match function refills for each candidate.
// The identity is rated first, and every later candidate receives the best match so far as its
// bound, so that hopeless ones stop early. The zoom adds a finer pass around its coarse winner.
// The resampled image goes to accept, which has the final word. The counters are the only state
// shared between calls, and each search adds its totals once.
std::atomic<long> g_rotateCandidates{0};
std::atomic<long> g_zoomCandidates{0};
std::atomic<long> g_zoomRefinements{0};

const float kPi = 3.14159265f;

// The order matters: 0 and 2 are the ends of the left edge, 1 and 3 those of the right edge, and
// the row interpolation relies on it.
struct Corners {
    float x[4], y[4]; // TL, TR, BL, BR
};

// Images of the picture's corners under the rotation by a about (cx, cy).
Corners rotatedCorners(int width, int height, float a, float cx, float cy) {
    // The corners lie at the full width and height, not at the last pixel, which is why the steps
    // derived from them divide by width and height.
    const float px[4] = {0.0f, static_cast<float>(width), 0.0f, static_cast<float>(width)};
    const float py[4] = {0.0f, 0.0f, static_cast<float>(height), static_cast<float>(height)};
    Corners c{};
    for (int k = 0; k < 4; ++k) {
        const float dx = px[k] - cx, dy = py[k] - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float theta = std::atan2(dy, dx);
        // With the quarter turn taken off, this is the usual rotation: cx + r cos(theta + a) here
        // and cy + r sin(theta + a) below. In a 100 x 100 image a quarter turn about (50, 50)
        // takes the top right corner (100, 0) to (100, 100).
        c.x[k] = cx - r * std::sin(theta + a - kPi * 0.5f);
        c.y[k] = cy + r * std::cos(theta + a - kPi * 0.5f);
    }
    return c;
}

// Releases a table the match allocated itself.
struct OwnedTable {
    // Memory from allocate, released with free on every way out of the owner's scope. Null is
    // allowed and frees nothing.
    void* p = nullptr;
    ~OwnedTable() { std::free(p); }
};

// Centre offsets of the searches: the zigzag step o of m + 1 steps on each side.
inline float centreAt(int size, int o, int m) {
    // Dividing by m + 1 keeps the outermost centres inside the image. A size of 1000 with m = 1
    // gives 250, 500 and 750; m = 0 leaves only the middle.
    return static_cast<float>(size) / 2.0f +
           static_cast<float>(o) / static_cast<float>(m + 1) * static_cast<float>(size) * 0.5f;
}

// The pointers are passed by reference, so the caller's own variables are redirected and later
// code can write through them without a test.
void presetBounds(int width, int height, int*& left, int*& top, int*& right, int*& bottom, int* dummy) {
    if (!left)
        left = &dummy[0];
    if (!top)
        top = &dummy[1];
    if (!right)
        right = &dummy[2];
    if (!bottom)
        bottom = &dummy[3];
    (void)width;
    (void)height;
}

// What a phase keeps for its start: slots for the outputs the caller left null, the working buffers and the
// candidate table.
struct PhaseFrame {
    // Null outputs are pointed at these slots, so the frame has to live as long as the phase uses
    // its output pointers.
    int bounds[4];
    float match[2] = {0.0f, 0.0f};
    PhaseBuffers buffers;
    OwnedTable table;
};

// The start both phases share: null outputs pointed at the frame's slots, the prologue, then a candidate table
// of tableBytes. Returns 0 to go on, else the phase's code.
int startPhase(PhaseFrame& frame, uint8_t* scratch, const uint16_t* master, const uint16_t* exposure, int width,
               int height, const uint8_t* masterBitmap, size_t tableBytes, float*& matchBefore,
               float*& matchAfter, int*& left, int*& top, int*& right, int*& bottom) {
    // The redirection comes first, because the prologue already writes through matchBefore.
    presetBounds(width, height, left, top, right, bottom, frame.bounds);
    if (!matchBefore)
        matchBefore = &frame.match[0];
    if (!matchAfter)
        matchAfter = &frame.match[1];
    const int code =
        prologue(frame.buffers, scratch, master, exposure, width, height, masterBitmap, matchBefore, nullptr);
    if (code != 0)
        return code;
    // Allocated only after the prologue has let the exposure pass. The frame owns the table, so
    // each return of the phase releases it.
    frame.table.p = allocate(tableBytes);
    return frame.table.p ? 0 : -1;
}

inline int clampTrunc(float v, int lo, int hi) {
    // The negated comparisons send NaN to lo and settle both limits before the conversion, so the
    // cast sees only values in range. With limits 0 and 100, -0.5 gives 0, 12.7 gives 12 and 250
    // gives 100.
    if (!(v > static_cast<float>(lo)))
        return lo;
    if (!(v < static_cast<float>(hi)))
        return hi;
    return static_cast<int>(v);
}

} // namespace

// --- match functions ---------------------------------------------------------------------------------------

float MP_AlignRotateMatch(float* table, const uint8_t* master, const uint8_t* exposure, int width, int height,
                          float angle, float cx, float cy, float bound) {
    if (!master || !exposure || width < 1 || height < 1)
        return 0.0f;
    OwnedTable owned;
    // A table passed in by the search saves an allocation per candidate. One made here lives only
    // until this call returns.
    if (!table) {
        owned.p = allocate(static_cast<size_t>(width) * 2 * sizeof(float));
        table = static_cast<float*>(owned.p);
        if (!table)
            return 0.0f;
    }
    const Corners k = rotatedCorners(width, height, angle, cx, cy);
    // The source distance covered by one target column, taken along the top edge. A rotation is
    // linear, so the same step holds in every row.
    const float du = (k.x[1] - k.x[0]) / static_cast<float>(width);
    const float dv = (k.y[1] - k.y[0]) / static_cast<float>(width);
    const AlignSettings& s = MP_AlignSettings;
    const int cs = std::max(1, width / std::max(1, s.rotateSampleDiv));
    const int rs = std::max(1, height / std::max(1, s.rotateSampleDiv));
    // A nominal sample count from rounded divisions, and it stays the same for each angle. Samples
    // that turn out of the image therefore count as misses, and a candidate gains nothing by
    // pushing bad areas outside.
    const int64_t J = (static_cast<int64_t>(width / cs) * height) / rs;
    if (J <= 0)
        return 0.0f;
    // The matches needed to equal the bound. Without a positive bound it is 0, and the identity is
    // rated in full.
    const int64_t K = bound > 0.0f ? static_cast<int64_t>(static_cast<double>(J) * std::min(bound, 2.0f)) : 0;
    int L = 0;
    // The offsets of the sampled columns are worked out once, because they are the same for all
    // rows. At most width columns are sampled, so 2 x width floats are enough.
    for (int c = 0; c < width; c += cs, ++L) {
        table[2 * L] = static_cast<float>(c) * du;
        table[2 * L + 1] = static_cast<float>(c) * dv;
    }
    // An upper limit for the matches still to come. J is rounded down and can lie below the real
    // number of samples, so two rows are added. For 10 x 10 with steps of 3, J is 10 but 4 x 4 =
    // 16 positions are visited; the limit starts at 18.
    int64_t M = J + 2 * static_cast<int64_t>(L);
    int64_t matches = 0;
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; y += rs) {
        const float t = static_cast<float>(y) / static_cast<float>(height);
        // The row starts on the rotated left edge, found by interpolating between its top and
        // bottom ends.
        const float xs = (1.0f - t) * k.x[0] + t * k.x[2];
        const float ys = (1.0f - t) * k.y[0] + t * k.y[2];
        const uint8_t* m = master + static_cast<size_t>(y) * w;
        for (int j = 0, c = 0; j < L; ++j, c += cs) {
            const float px = xs + table[2 * j], py = ys + table[2 * j + 1];
            // Positions between -1 and 0 still pass, as they truncate to pixel 0.
            if (!truncInside(px, width) || !truncInside(py, height))
                continue;
            matches += exposure[static_cast<size_t>(static_cast<int>(py)) * w +
                                static_cast<size_t>(static_cast<int>(px))] == m[c];
        }
        M -= L;
        // Stops when the best possible outcome stays below the bound. The partial count returned
        // is then too low to be taken for a winner.
        if (M + matches < K)
            break;
    }
    return static_cast<float>(static_cast<double>(matches) / static_cast<double>(J));
}

float MP_AlignZoomMatch(int* table, const uint8_t* master, const uint8_t* exposure, int width, int height,
                        float scale, float cx, float cy, float bound) {
    if (!master || !exposure || width < 1 || height < 1)
        return -1.0f;
    OwnedTable owned;
    if (!table) {
        owned.p = allocate(static_cast<size_t>(width) * sizeof(int));
        table = static_cast<int*>(owned.p);
        if (!table)
            return -1.0f;
    }
    // The corners scaled about the centre. For a width of 1000, centre 500 and scale 1.1 they lie
    // at -50 and 1050: a scale above 1 reads from a larger area and so shrinks the picture.
    const float x0 = (0.0f - cx) * scale + cx, x1 = (static_cast<float>(width) - cx) * scale + cx;
    const float y0 = (0.0f - cy) * scale + cy, y1 = (static_cast<float>(height) - cy) * scale + cy;
    const AlignSettings& s = MP_AlignSettings;
    const int cs = std::max(1, width / std::max(1, s.zoomSampleDiv));
    const int rs = std::max(1, height / std::max(1, s.zoomSampleDiv));
    // The source distance between two sampled columns, which is cs times the scale.
    const float colStep = (x1 - x0) * static_cast<float>(cs) / static_cast<float>(width);
    const float rowStep = (y1 - y0) * static_cast<float>(rs) / static_cast<float>(height);
    // Valid columns: leading ones left of the image dropped, then as long as they stay inside.
    int firstColumn = -1, n = 0;
    float xp = x0;
    // With x0 = -50, 10 columns per sample and a scale of 1.1, the positions run -50, -39, -28,
    // -17, -6, 5, so firstColumn becomes 50. The positions grow as long as the scale is positive,
    // so the first one past the right edge ends the list.
    for (int c = 0; c < width; c += cs, xp += colStep) {
        if (firstColumn < 0) {
            if (!(xp > -1.0f))
                continue;
            firstColumn = c;
        }
        if (!truncInside(xp, width))
            break;
        table[n++] = static_cast<int>(xp);
    }
    int validRows = 0;
    float yp = y0;
    // The valid rows are counted beforehand, since the miss limit needs the total. This loop and
    // the rating loop must add up yp in the same way, or they could disagree on a row at the edge.
    for (int r = 0; r < height; r += rs, yp += rowStep)
        validRows += truncInside(yp, height);
    // Unlike the rotation, the total covers only the samples inside the image, so it changes with
    // the scale and the centre.
    const int64_t A = static_cast<int64_t>(n) * validRows;
    if (A <= 0)
        return -1.0f; // no valid sample: never taken
    // The misses a candidate may have and still equal the bound: 8000 samples and a bound of 0.75
    // allow 2000. Without a positive bound every sample may miss, and the rating runs to the end.
    const int64_t limit =
        bound > 0.0f
            ? static_cast<int64_t>(static_cast<double>(1.0f - std::min(bound, 1.0f)) * static_cast<double>(A))
            : A;
    const size_t w = static_cast<size_t>(width);
    int64_t matches = 0, misses = 0;
    yp = y0;
    for (int r = 0; r < height; r += rs, yp += rowStep) {
        if (!truncInside(yp, height))
            continue;
        // The master pointer starts at the first valid column, so entry j of the table belongs to
        // the master pixel j x cs further on.
        const uint8_t* m = master + static_cast<size_t>(r) * w + static_cast<size_t>(firstColumn);
        const uint8_t* e = exposure + static_cast<size_t>(static_cast<int>(yp)) * w;
        int rowMatches = 0;
        for (int j = 0; j < n; ++j)
            rowMatches += m[static_cast<size_t>(j) * cs] == e[table[j]];
        matches += rowMatches;
        misses += n - rowMatches;
        // One miss over the limit puts the final share below the bound, so the remaining rows
        // cannot change the outcome.
        if (misses > limit)
            break;
    }
    return static_cast<float>(static_cast<double>(matches) / static_cast<double>(A));
}

// --- MP_AlignRotate ----------------------------------------------------------------------------------------

int MP_AlignRotate(int /*pass*/, uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width,
                   int height, int interpolation, float /*qualityFactor*/, float /*stepFactor*/,
                   float /*acceptFraction*/, float* matchBefore, float* matchAfter, int* left, int* top,
                   int* right, int* bottom, const uint8_t* masterBitmap) {
    PhaseFrame frame;
    int code = startPhase(frame, scratch, master, exposure, width, height, masterBitmap, static_cast<size_t>(width) * 2 * sizeof(float), matchBefore,
                          matchAfter, left, top, right, bottom);
    if (code != 0)
        return code;
    PhaseBuffers& buffers = frame.buffers;
    float* table = static_cast<float*>(frame.table.p);

    const AlignSettings& s = MP_AlignSettings;
    const float midX = static_cast<float>(width) / 2.0f, midY = static_cast<float>(height) / 2.0f;
    // The unrotated exposure sets the mark to beat. It is rated with a bound of 0, so nothing is
    // cut short.
    float best =
        MP_AlignRotateMatch(table, masterBitmap, buffers.bitmap, width, height, 0.0f, midX, midY, 0.0f);
    float bestAngle = 0.0f, bestX = midX, bestY = midY;
    // The search covers (2m + 1) x (2m + 1) centres with 2n + 1 angles each; m = 2 and n = 5 give
    // 274 candidates besides the identity. The lower limits keep the divisions by n and m + 1
    // defined.
    const int m = std::max(0, s.rotateCentreSteps), n = std::max(1, s.rotateAngleSteps);
    long rated = 0;
    for (int ky = 0; ky <= 2 * m; ++ky) {
        const int oy = zigzag(ky);
        const float cy = centreAt(height, oy, m);
        for (int kx = 0; kx <= 2 * m; ++kx) {
            const int ox = zigzag(kx);
            const float cx = centreAt(width, ox, m);
            for (int ka = 0; ka <= 2 * n; ++ka) {
                const int D = zigzag(ka);
                if (oy == 0 && ox == 0 && D == 0)
                    continue;
                // Squaring the fraction packs the angles closely around zero. With n = 4 and a
                // maximum of 2 degrees they are 0.125, 0.5, 1.125 and 2 degrees to each side.
                const float q = static_cast<float>(std::abs(D)) / static_cast<float>(n);
                const float sign = D > 0 ? 1.0f : (D < 0 ? -1.0f : 0.0f);
                const float angle = q * q * sign * (s.rotateMaxAngle / 180.0f) * kPi;
                const float val = MP_AlignRotateMatch(table, masterBitmap, buffers.bitmap, width, height,
                                                      angle, cx, cy, best);
                ++rated;
                // A tie keeps the earlier candidate, so the zigzag order favours centres near the
                // middle and small angles.
                if (val > best) {
                    best = val;
                    bestAngle = angle;
                    bestX = cx;
                    bestY = cy;
                }
            }
        }
    }
    // Counted locally and added once, which keeps the shared atomic out of the inner loop.
    g_rotateCandidates += rated;
    // Compared in degrees. Without a real angle the phase ends here, before the costly resampling.
    if (std::fabs(bestAngle / kPi * 180.0f) <= 0.0001f)
        return -5;

    // The same corners as in the rating, so the warp reads the positions that were compared.
    const Corners k = rotatedCorners(width, height, bestAngle, bestX, bestY);
    const size_t w = static_cast<size_t>(width);
    // Pixels whose source falls outside the exposure are not written below and keep the unrotated
    // content.
    std::memcpy(buffers.warp, exposure, w * static_cast<size_t>(height) * 6);
    const float fw = static_cast<float>(width);
    for (int y = 0; y < height; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(height);
        // The source points of both ends of this target row; the pixels between them are evenly
        // spaced on the line.
        const float lx = (1.0f - t) * k.x[0] + t * k.x[2], ly = (1.0f - t) * k.y[0] + t * k.y[2];
        const float ex = (1.0f - t) * k.x[1] + t * k.x[3], ey = (1.0f - t) * k.y[1] + t * k.y[3];
        const float stepX = (ex - lx) / fw, stepY = (ey - ly) / fw;
        uint16_t* out = buffers.warp + static_cast<size_t>(y) * w * 3;
        // A row is a straight line, so when both ends lie within the height every point between
        // them does too. Only the column then needs testing.
        const bool rowInside = truncInside(ly, height) && truncInside(fw * stepY + ly, height);
        float bx = lx, by = ly; // the bilinear source point, advanced by adding the step
        for (int x = 0; x < width; ++x, bx += stepX, by += stepY) {
            // The nearest pixel takes its position afresh from the column number, so no rounding
            // adds up along the row. The bilinear path uses the running sum instead.
            const float sx = interpolation >= 1 ? bx : lx + static_cast<float>(x) * stepX;
            const float sy = interpolation >= 1 ? by : ly + static_cast<float>(x) * stepY;
            if (rowInside) {
                // Leaving the loop is right only because the source column grows along the row,
                // which holds for angles under 90 degrees. Columns left of the image are passed
                // over instead, as valid ones may follow.
                if (!(sx < fw))
                    break;
                if (!(sx > -1.0f))
                    continue;
            } else if (!truncInside(sx, width) || !truncInside(sy, height)) {
                continue;
            }
            uint16_t* px = out + static_cast<size_t>(x) * 3;
            if (interpolation >= 1) {
                MP_SampleZoomBilinear(sx, sy, width, height, exposure, px);
            } else {
                const int ix = clampTrunc(sx, 0, width - 1), iy = clampTrunc(sy, 0, height - 1);
                const uint16_t* p = exposure + (static_cast<size_t>(iy) * w + static_cast<size_t>(ix)) * 3;
                px[0] = p[0];
                px[1] = p[1];
                px[2] = p[2];
            }
        }
    }
    code = accept(buffers, exposure, width, height, masterBitmap, *matchBefore, matchAfter);
    if (code == 0) {
        *left = std::max(0, clampTrunc(std::max(k.x[0], k.x[2]), 0, width));
        *right = std::min(width, clampTrunc(std::min(k.x[1], k.x[3]), 0, width));
        *top = std::max(0, clampTrunc(std::max(k.y[0], k.y[1]), 0, height));
        *bottom = std::min(height, clampTrunc(std::min(k.y[2], k.y[3]), 0, height));
    }
    return code;
}

// --- MP_AlignZoom ------------------------------------------------------------------------------------------

int MP_AlignZoom(int /*pass*/, uint8_t* scratch, const uint16_t* master, uint16_t* exposure, int width,
                 int height, int interpolation, float /*qualityFactor*/, float /*stepFactor*/,
                 float /*acceptFraction*/, float* matchBefore, float* matchAfter, int* left, int* top,
                 int* right, int* bottom, const uint8_t* masterBitmap) {
    PhaseFrame frame;
    int code = startPhase(frame, scratch, master, exposure, width, height, masterBitmap, static_cast<size_t>(width) * sizeof(int), matchBefore,
                          matchAfter, left, top, right, bottom);
    if (code != 0)
        return code;
    PhaseBuffers& buffers = frame.buffers;
    int* table = static_cast<int*>(frame.table.p);

    const AlignSettings& s = MP_AlignSettings;
    const float midX = static_cast<float>(width) / 2.0f, midY = static_cast<float>(height) / 2.0f;
    // The match at scale 1 is the mark to beat. The centre has no influence at that scale.
    float best =
        MP_AlignZoomMatch(table, masterBitmap, buffers.bitmap, width, height, 1.0f, midX, midY, 0.0f);
    float bestScale = 1.0f, bestX = midX, bestY = midY;
    const int t = std::max(0, s.zoomCentreSteps), n = std::max(1, s.zoomScaleSteps);
    const float z = s.zoomMaxStep;
    long rated = 0, refined = 0;
    for (int ky = 0; ky <= 2 * t; ++ky) {
        const float cy = centreAt(height, zigzag(ky), t);
        for (int kx = 0; kx <= 2 * t; ++kx) {
            const float cx = centreAt(width, zigzag(kx), t);
            for (int ks = 0; ks <= 2 * n; ++ks) {
                const int G = zigzag(ks);
                // Scale 1 is the identity at every centre and has been rated already.
                if (G == 0)
                    continue;
                // Evenly spaced scales on both sides of 1. With n = 5 and a maximum step of 0.05
                // the first two are 1.01 and 0.99, and the last two 1.05 and 0.95.
                const float S = 1.0f - static_cast<float>(G) * z / static_cast<float>(n);
                const float val =
                    MP_AlignZoomMatch(table, masterBitmap, buffers.bitmap, width, height, S, cx, cy, best);
                ++rated;
                if (val > best) {
                    best = val;
                    bestScale = S;
                    bestX = cx;
                    bestY = cy;
                }
            }
        }
    }
    // The coarse winner is held fixed, because bestScale changes during the refinement and the
    // steps must not follow it.
    const float s0 = bestScale;
    // Refines at the winning centre in steps of z / n², with up to n - 1 of them to each side. For
    // n = 5 and z = 0.05 these are 0.002 and at most 0.008, which stops short of the neighbouring
    // coarse scale 0.01 away.
    for (int k = 0; k <= 2 * n - 2; ++k) {
        const int G = zigzag(k);
        if (G == 0)
            continue;
        const float S = s0 - static_cast<float>(G) * z / static_cast<float>(n) / static_cast<float>(n);
        const float val =
            MP_AlignZoomMatch(table, masterBitmap, buffers.bitmap, width, height, S, bestX, bestY, best);
        ++refined;
        if (val > best) {
            best = val;
            bestScale = S;
        }
    }
    g_zoomCandidates += rated;
    g_zoomRefinements += refined;
    // Tested after both passes, since the refinement can find a scale even when no coarse
    // candidate beat the identity.
    if (std::fabs(bestScale - 1.0f) <= 0.0001f)
        return -5;

    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    // The same scaling of the corners as in the match function, so the image drawn is the one that
    // was rated.
    const float x0 = (0.0f - bestX) * bestScale + bestX, x1 = (fw - bestX) * bestScale + bestX;
    const float y0 = (0.0f - bestY) * bestScale + bestY, y1 = (fh - bestY) * bestScale + bestY;
    const float step = (x1 - x0) / fw;
    const size_t w = static_cast<size_t>(width);
    // Also for a scale below 1, where every pixel is written anyway: rounding must not leave one unset.
    std::memcpy(buffers.warp, exposure, w * static_cast<size_t>(height) * 6);
    // When both ends of the row lie inside, the plain row sampler will do. Otherwise the skipping
    // one leaves the columns without a source as copied. The answer is the same for all rows, as a
    // zoom does not tilt them.
    const bool rowInside = truncInside(x0, width) && truncInside(fw * step + x0, width);
    for (int y = 0; y < height; ++y) {
        const float f = static_cast<float>(y) / fh;
        const float sy = f * y1 + (1.0f - f) * y0;
        // Rows without a source keep the copied exposure.
        if (!truncInside(sy, height))
            continue;
        uint16_t* out = buffers.warp + static_cast<size_t>(y) * w * 3;
        if (interpolation >= 1) {
            if (rowInside)
                MP_SampleRowZoomBilinear(x0, step, sy, width, height, exposure, out);
            else
                MP_SampleRowZoomBilinearSkip(x0, step, sy, width, height, exposure, out);
        } else {
            // Without a rotation one source row serves the whole target row.
            const uint16_t* src = exposure + static_cast<size_t>(static_cast<int>(sy)) * w * 3;
            float sx = x0;
            for (int x = 0; x < width; ++x, sx += step) {
                // Passes over the column without leaving the loop, because columns left of the
                // image come first when the scale is above 1.
                if (!truncInside(sx, width))
                    continue;
                const uint16_t* p = src + static_cast<size_t>(static_cast<int>(sx)) * 3;
                out[static_cast<size_t>(x) * 3] = p[0];
                out[static_cast<size_t>(x) * 3 + 1] = p[1];
                out[static_cast<size_t>(x) * 3 + 2] = p[2];
            }
        }
    }
    code = accept(buffers, exposure, width, height, masterBitmap, *matchBefore, matchAfter);
    // Scaling up the source area leaves a border without moved content. Source corners at -50 and
    // 1050 for a width of 1000 give the bounds 50 and 950, a little inside the filled columns,
    // which begin at 45.
    if (code == 0 && bestScale > 1.0f) {
        *left = clampTrunc(0.0f - x0, 0, width);
        *right = width - clampTrunc(x1 - fw, 0, width);
        *top = clampTrunc(0.0f - y0, 0, height);
        *bottom = height - clampTrunc(y1 - fh, 0, height);
    }
    return code;
}

// --- counters ----------------------------------------------------------------------------------------------

MP_AlignCounters MP_AlignGetCounters() {
    // Each counter is read on its own, so the three may stem from different moments while a phase
    // is running.
    return {g_rotateCandidates.load(), g_zoomCandidates.load(), g_zoomRefinements.load()};
}

void MP_AlignResetCounters() {
    // A search still running adds its totals when it ends, so they appear after the reset.
    g_rotateCandidates = 0;
    g_zoomCandidates = 0;
    g_zoomRefinements = 0;
}
