/* ---- Non-local means: the HD denoisers and sharpeners ----------------------------------------------------- */

/* The four kernels compare a diamond patch around the pixel with the same patch around each candidate of a
 * diamond search window (patch radius K and search radius L from the quality slider, slot 1, through the
 * tables below), both held inside the buffer as on the CPU, and average the candidates by the weight of
 * their patch distance. DeNoiseHD and HDSharpen weigh R, G and B each by its own distance, DeNoiseLumHD and
 * HDLumSharpen all three by the distance of the luminance (their patch keeps |kx|, |ky| <= 2). The weights
 * come from the host's table, built once per run as the CPU road builds it: entries 0..65535 the distance
 * weights exp(-(i / 65535)^2 / h^2), indexed by trunc(D x 65535 / G) of a distance D whose patch weights sum
 * to G, then the 7 x 7 patch weights exp(-(kx^2 + ky^2)). Channels are read as v x 1.5259022e-05, the CPU's
 * float copy; curves (slot 2) come from the runner's spline coefficients. */

#define MP_HD_PATCH 65536
#define MP_HD_PATCH_MAX 25

__constant int MP_hdPatchRadius[10] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 3};
__constant int MP_hdSearchRadius[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

float4 MP_hdPixel(int x, int y, int sizex, __global const ushort* image)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    return (float4)((float)image[i], (float)image[i + 1], (float)image[i + 2], 0.0f) * 1.5259022e-05f;
}

float MP_hdLum(float4 c, STRUCTTYPE Params* params)
{
    return params->lumg * c.y + params->lumr * c.x + params->lumb * c.z;
}

/* The patch weights in the processor's units: for a pixel inside (at least K + L from every edge) the n weights
 * g are divided by their sum gsum and multiplied by 65535 in advance, and the distance is taken as it comes (the
 * scale returned is 1); near an edge the weights stay and the distance is multiplied by the scale returned. */
float MP_hdPatchScale(bool interior, float* g, int n, float gsum)
{
#pragma OPENCL FP_CONTRACT OFF
    if (!interior)
        return 65535.0f / gsum;
    for (int i = 0; i < n; i++)
        g[i] = g[i] * (65535.0f / gsum);
    return 1.0f;
}

/* The weighted mean M of the candidates of pixel (x, y), per channel (DeNoiseHD and HDSharpen), computed as the
 * processor computes it, so that both roads give every candidate the same weight (at strength 0 only
 * candidates whose distance index is 0 count, and a distance a rounding step either side of that border takes
 * the whole candidate in or out): for a pixel at least K + L from every edge the patch weights are divided by
 * their sum and multiplied by 65535 in advance and the distance is the index; near an edge the distance of the
 * clipped patch is multiplied by 65535 over its weight sum. Sums in the processor's order, single precision, no
 * contraction. */
float4 MP_hdMean(int x, int y, int sizex, int sizey, __global const ushort* source, __global const float* table, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
    float q = MP_slotValue(params->p[1][0]) * 9.0f + 0.1f;
    int qi = q >= 9.0f ? 9 : (q > 0.0f ? (int)q : 0);
    int K = MP_hdPatchRadius[qi];
    int L = MP_hdSearchRadius[qi];
    int ka = max(-K, -x), kb = min(K, (int)sizex - 1 - x);
    int kc = max(-K, -y), kd = min(K, (int)sizey - 1 - y);
    /* The patch: offsets, weights and the pixel's own values. */
    int2 off[MP_HD_PATCH_MAX];
    float g[MP_HD_PATCH_MAX];
    float4 own[MP_HD_PATCH_MAX];
    int n = 0;
    float gsum = 0.0f;
    for (int ky = kc; ky <= kd; ky++)
        for (int kx = ka; kx <= kb; kx++) {
            if (abs(kx) + abs(ky) > K)
                continue;
            off[n] = (int2)(kx, ky);
            g[n] = table[MP_HD_PATCH + (ky + 3) * 7 + kx + 3];
            gsum += g[n];
            own[n] = MP_hdPixel(x + kx, y + ky, sizex, source);
            n++;
        }
    bool interior = x >= K + L && y >= K + L && x < (int)sizex - K - L && y < (int)sizey - K - L;
    float scale = MP_hdPatchScale(interior, g, n, gsum);
    float4 sum = (float4)(0.0f);
    float4 sumw = (float4)(0.0f);
    int dy0 = max(-L, -(y + kc)), dy1 = min(L, (int)sizey - 1 - (y + kd));
    for (int dy = dy0; dy <= dy1; dy++) {
        int lrow = L - abs(dy);
        int dx0 = max(-lrow, -(x + ka)), dx1 = min(lrow, (int)sizex - 1 - (x + kb));
        for (int dx = dx0; dx <= dx1; dx++) {
            float4 d2 = (float4)(0.0f);
            for (int i = 0; i < n; i++) {
                float4 d = MP_hdPixel(x + dx + off[i].x, y + dy + off[i].y, sizex, source) - own[i];
                d2 += g[i] * (d * d);
            }
            float4 v = d2 * scale;
            int4 idx = convert_int4(clamp(v, 0.0f, 65535.0f));
            float4 cand = MP_hdPixel(x + dx, y + dy, sizex, source);
            float4 wt = (float4)(table[idx.x], table[idx.y], table[idx.z], 0.0f);
            sum += wt * cand;
            sumw += wt;
        }
    }
    float4 m = sum / sumw;
    m.w = 0.0f;
    return m;
}

/* The luminance of a pixel of the float copy as the processor's luminance plane holds it. */
float MP_hdLumPlane(float4 c, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
    return params->lumg * c.y + params->lumr * c.x + params->lumb * c.z;
}

/* The luminance pair's mean M of pixel (x, y), computed as the processor computes it, so that both roads give
 * every candidate the same weight (at strength 0 only candidates whose distance index is 0 count, and a
 * distance a rounding step either side of that border takes the whole candidate in or out): for a pixel at
 * least K + L from every edge the patch weights are divided by their sum and multiplied by 65535 in advance and
 * the distance is the index; near an edge the distance of the clipped patch is multiplied by 65535 over its
 * weight sum. Sums in the processor's order, single precision, no contraction. */
float4 MP_hdLumMean(int x, int y, int sizex, int sizey, __global const ushort* source, __global const float* table, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
    float q = MP_slotValue(params->p[1][0]) * 9.0f + 0.1f;
    int qi = q >= 9.0f ? 9 : (q > 0.0f ? (int)q : 0);
    int K = MP_hdPatchRadius[qi];
    int L = MP_hdSearchRadius[qi];
    int w = (int)sizex;
    int h = (int)sizey;
    int ka = max(-K, -x), kb = min(K, w - 1 - x);
    int kc = max(-K, -y), kd = min(K, h - 1 - y);
    bool interior = x >= K + L && y >= K + L && x < w - K - L && y < h - K - L;
    int2 off[MP_HD_PATCH_MAX];
    float g[MP_HD_PATCH_MAX];
    float own[MP_HD_PATCH_MAX];
    int n = 0;
    float gsum = 0.0f;
    for (int ky = kc; ky <= kd; ky++)
        for (int kx = ka; kx <= kb; kx++) {
            if (abs(kx) + abs(ky) > K || abs(kx) > 2 || abs(ky) > 2)
                continue;
            off[n] = (int2)(kx, ky);
            g[n] = table[MP_HD_PATCH + (ky + 3) * 7 + kx + 3];
            gsum += g[n];
            own[n] = MP_hdLumPlane(MP_hdPixel(x + kx, y + ky, sizex, source), params);
            n++;
        }
    float scale = MP_hdPatchScale(interior, g, n, gsum);
    float4 sum = (float4)(0.0f);
    float sumw = 0.0f;
    int dy0 = max(-L, -(y + kc)), dy1 = min(L, h - 1 - (y + kd));
    for (int dy = dy0; dy <= dy1; dy++) {
        int lrow = L - abs(dy);
        int dx0 = max(-lrow, -(x + ka)), dx1 = min(lrow, w - 1 - (x + kb));
        for (int dx = dx0; dx <= dx1; dx++) {
            float D = 0.0f;
            for (int i = 0; i < n; i++) {
                float d = MP_hdLumPlane(MP_hdPixel(x + dx + off[i].x, y + dy + off[i].y, sizex, source), params) - own[i];
                D += g[i] * (d * d);
            }
            float v = D * scale;
            int idx = v >= 65535.0f ? 65535 : (v > 0.0f ? (int)v : 0);
            float wt = table[idx];
            float4 cand = MP_hdPixel(x + dx, y + dy, sizex, source);
            sum.x += wt * cand.x;
            sum.y += wt * cand.y;
            sum.z += wt * cand.z;
            sumw += wt;
        }
    }
    return (float4)(sum.x / sumw, sum.y / sumw, sum.z / sumw, 0.0f);
}

/* Steps shared by the four kernels: the mask weight (geometry slot 4), the effect of the mean (sharpen 1:
 * 2 x pixel - mean; sharpen 2: that pushed 20 % further from the pixel), the mask curve over the pixel's
 * luminance, the layer slot 3, the write. */
void MP_hdPixelRule(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* table, int lum, int sharpen)
{
#pragma OPENCL FP_CONTRACT OFF
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_hdPixel(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 4, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float lum0 = MP_hdLum(color0, params);
    float4 colore = lum ? MP_hdLumMean(x, y, sizex, sizey, source, table, params) : MP_hdMean(x, y, sizex, sizey, source, table, params);
    if (sharpen)
        colore = (color0 + color0) - colore;
    if (sharpen == 2)
        colore = colore + (colore - color0) * 0.2f;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 1, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelDeNoiseHD: the mean per channel; "Schärfe" (slot 0) sets h = hf x s0^2 with hf 0.27. */
__kernel void MP_calcPixelDeNoiseHD(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* weights)
{
    MP_hdPixelRule(sizex, sizey, source, dest, params, weights, 0, 0);
}

/* MP_calcPixelDeNoiseLumHD: the mean with the luminance's weight; hf 0.09. */
__kernel void MP_calcPixelDeNoiseLumHD(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* weights)
{
    MP_hdPixelRule(sizex, sizey, source, dest, params, weights, 1, 0);
}
