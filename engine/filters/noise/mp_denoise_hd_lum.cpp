// DeNoiseLumHD and HDLumSharpen: the luminance pair of the non-local-means kernels, whose candidates take one
// weight for their three channels from the distance of their luminance patches. A file of its own, so that its
// blocks and the R, G, B pair's (mp_denoise_hd.cpp, mp_denoise_hd_wide.cpp) compile side by side.
#include "mp_denoise_hd_blocks.h"

namespace {

// Distances of R rows of a luminance block, one vector a row.
template <int N, int R>
MP_ROW_INLINE void lumDistances(const TilePatch& tp, const float* q, V8 (&D)[R]) {
    for (int r = 0; r < R; ++r)
        D[r] = V8{};
#pragma GCC unroll 32
    for (int i = 0; i < N; ++i) {
        const float* p = q + tp.q[i];
        const V8 g = tp.g[i];
        for (int r = 0; r < R; ++r)
            D[r] += g * load8(p + r * kLumStride);
    }
}

template <int N, int R>
MP_ROW_INLINE void lumIndexes(const TilePatch& tp, const float* Q, int* I, int r, V8 top) {
    V8 D[R];
    lumDistances<N, R>(tp, Q + r * kLumStride, D);
    for (int i = 0; i < R; ++i)
        tableIndexes(I + (r + i) * kBlockPixels, D[i], top);
}

// The weights of `group` consecutive candidates (Wt[i] for the candidate at cand + 3 i) enter the sums of
// the luminance block, one candidate after the other: a candidate's weight of each pixel enters that pixel's
// three sums, spread over the R, G, B values of the copy.
template <int G>
MP_ROW_INLINE void lumAccumulate(V8 (*sum)[3], V8* sumw, const float (*Wt)[kTileRows * kBlockPixels],
                                 const float* cand, long step, int rows) {
    for (int r = 0; r < rows; ++r, cand += step) {
        V8 s0 = sum[r][0], s1 = sum[r][1], s2 = sum[r][2], t = sumw[r];
        for (int i = 0; i < G; ++i) {
            const V8 g = load8(Wt[i] + r * kBlockPixels);
            const float* v = cand + 3 * i;
            s0 += __builtin_shuffle(g, I8{0, 0, 0, 1, 1, 1, 2, 2}) * load8(v);
            s1 += __builtin_shuffle(g, I8{2, 3, 3, 3, 4, 4, 4, 5}) * load8(v + 8);
            s2 += __builtin_shuffle(g, I8{5, 5, 6, 6, 6, 7, 7, 7}) * load8(v + 16);
            t += g;
        }
        sum[r][0] = s0;
        sum[r][1] = s1;
        sum[r][2] = s2;
        sumw[r] = t;
    }
}

// The luminance pair's block at columns x .. x + 7, rows y0 .. y0 + rows - 1; K is the patch radius, N the
// patch's size. A pixel's three weight sums are one sum: each takes the same weights in the same order.
template <int K, int N>
MP_ROW_INLINE void lumBlock(const HDContext& c, const TilePatch& tp, int x, int y0, int rows) {
    const int L = c.L, w = c.w;
    const long step = static_cast<long>(w) * 3;
    const V8 top = V8{} + c.zeroFrom;
    alignas(32) float Q[(kTileRows + 2 * kTileK) * kLumStride];
    alignas(32) int I[kTileRows * kBlockPixels];
    alignas(32) float Wt[kShiftGroup][kTileRows * kBlockPixels];
    V8 sum[kTileRows][3], sumw[kTileRows];
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < 3; ++k)
            sum[r][k] = V8{};
        sumw[r] = V8{};
    }
    const float* corner = c.plane + static_cast<size_t>(y0 - K) * w + (x - K);
    const float* base = c.copy + (static_cast<size_t>(y0) * w + x) * 3;
    for (int dy = -L; dy <= L; ++dy) {
        const int lrow = L - std::abs(dy);
        for (int dx = -lrow; dx <= lrow; dx += kShiftGroup) {
            const int group = std::min(kShiftGroup, lrow - dx + 1);
            const long shift = static_cast<long>(dy) * w + dx;
            for (int i = 0; i < group; ++i) {
                differenceTile<kBlockPixels + 2 * K>(Q, corner + shift + i, corner, w, kLumStride, rows + 2 * K);
                int r = 0;
                for (; r + 4 <= rows; r += 4)
                    lumIndexes<N, 4>(tp, Q, I, r, top);
                for (; r < rows; ++r)
                    lumIndexes<N, 1>(tp, Q, I, r, top);
                distanceWeights(Wt[i], I, rows * kBlockPixels);
            }
            switch (group) {
            case 1: lumAccumulate<1>(sum, sumw, Wt, base + shift * 3, step, rows); break;
            case 2: lumAccumulate<2>(sum, sumw, Wt, base + shift * 3, step, rows); break;
            case 3: lumAccumulate<3>(sum, sumw, Wt, base + shift * 3, step, rows); break;
            default: lumAccumulate<4>(sum, sumw, Wt, base + shift * 3, step, rows); break;
            }
        }
    }
    for (int r = 0; r < rows; ++r) {
        float S[3 * kBlockPixels], W[kBlockPixels];
        std::memcpy(S, sum[r], sizeof S);
        std::memcpy(W, &sumw[r], sizeof W);
        for (int j = 0; j < kBlockPixels; ++j) {
            const float M[3] = {S[3 * j] / W[j], S[3 * j + 1] / W[j], S[3 * j + 2] / W[j]};
            writePixel(c, x + j, y0 + r, base + r * step + 3 * j, M);
        }
    }
}

// A strip's columns [tileStart - sliceIndex, tileEnd) in pieces of kBlockPixels columns, task sliceIndex of
// sliceCount taking every sliceCount-th piece; pieces far enough from every edge run as blocks.
MP_ROW_CLONES void lumColumns(TaskFuncParams t, int effect, bool full) {
    const HDContext c = context(t, true, effect, full);
    Patch local;
    TilePatch tp;
    tilePatch(tp, c, c.interior, kLumStride, 1);
    const int tasks = std::max(1, t.sliceCount);
    const int slice = t.sliceCount > 0 ? t.sliceIndex : 0;
    const int first = t.tileStart - slice;
    const int end = std::min(t.tileEnd, c.w);
    const int edge = c.K + c.L;
    const bool blocks = !MP_HDForceGeneral.load(std::memory_order_relaxed) && c.K <= kTileK &&
                        (tp.n == 5 || tp.n == 13 || tp.n == 21);
    for (long x0 = first + static_cast<long>(slice) * kBlockPixels; x0 < end;
         x0 += static_cast<long>(tasks) * kBlockPixels) {
        const int x = static_cast<int>(x0);
        const int x1 = std::min(x + kBlockPixels, end);
        const bool columnsInside = blocks && x1 - x == kBlockPixels && x >= edge && x1 <= c.w - edge;
        for (int y = t.firstRow; y < t.endRow;) {
            if (columnsInside && y >= edge && y < c.h - edge) {
                const int rows = std::min(kTileRows, std::min(t.endRow, c.h - edge) - y);
                switch (tp.n) {
                case 5: lumBlock<1, 5>(c, tp, x, y, rows); break;
                case 13: lumBlock<2, 13>(c, tp, x, y, rows); break;
                default: lumBlock<3, 21>(c, tp, x, y, rows); break;
                }
                y += rows;
                continue;
            }
            for (int px = x; px < x1; ++px)
                pixel(c, local, px, y);
            ++y;
        }
    }
}

} // namespace

void MP_calcDeNoiseLumHDColumnsFull(TaskFuncParams t) { lumColumns(t, kMean, true); }
void MP_calcDeNoiseLumHDColumnsFast(TaskFuncParams t) { lumColumns(t, kMean, false); }
void MP_calcHDLumSharpenColumnsFull(TaskFuncParams t) { lumColumns(t, kLumSharpen, true); }
void MP_calcHDLumSharpenColumnsFast(TaskFuncParams t) { lumColumns(t, kLumSharpen, false); }
