/* ---- Variance denoiser and the edge-preserving smoothing family ------------------------------------------ */

/* The variance denoiser (here) and the channel, image, colour and sky smoothers, veiling glare and focus (their
 * own fragments) share one window: each sample of the disc weighs exp(-(kx^2 + ky^2) / r^2) times
 * 1 / (|lum0 - lum1| + c), with c = 0.05 (0.01 for veiling glare, 0.25 for focus) and the luminances the dot
 * products of the colours with the luminance weights. The disc's half-widths follow the kernel shape of the
 * kernel's own margin rule (MP_detailColumns), never the record's; its rows lie on the step grid, clipped at
 * the top and bottom; its columns wrap in panorama mode (focus always clips). Every slider, colour and position
 * reads as 0 when it is no number and is held within 0..1. A window without a sample leaves the pixel as its
 * source colour. */

/* The disc radius trunc(trunc(slider x maxsize x scale) x quality), held within 1..500. */
int MP_smoothDisc(float slider, float maxsize, STRUCTTYPE Params* params)
{
    int margin = (int)(slider * maxsize * params->previewscalingfactor);
    float d = (float)margin * params->unit_kernel_multiplier;
    int disc = d >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (d > 0.0f ? (int)d : 0);
    return max(disc, 1);
}

/* The weighted sums of one window: colour (sum), weights (sw), the difference powers |d|^e (sa, when e > 0
 * is asked for) and the number of samples (n). */
typedef struct {
    float4 sum;
    float sw;
    float sa;
    int n;
} MP_SmoothSums;

MP_SmoothSums MP_smoothWindow(int x, int y, int sizex, int sizey, __global const ushort* source, float lum0, int r, int s, int disc, float c, float e, int clip, STRUCTTYPE Params* params)
{
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float invr2 = 1.0f / (float)(r * r);
    MP_SmoothSums q;
    q.sum = (float4)(0.0f);
    q.sw = 0.0f;
    q.sa = 0.0f;
    q.n = 0;
    int2 rows = MP_frameRows(y, min(r, disc), s, sizey);
    for (int ky = rows.x; ky <= rows.y; ky += s) {
        int2 cols = MP_detailColumns(x, ky, disc, s, sizex, params);
        if (clip) {
            if (x + cols.x < 0)
                cols.x += ((-(x + cols.x) + s - 1) / s) * s;
            if (x + cols.y > sizex - 1)
                cols.y = sizex - 1 - x;
        }
        for (int kx = cols.x; kx <= cols.y; kx += s) {
            float4 c1 = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            float d = fabs(lum0 - dot(c1, lumkonv));
            float w = MYEXP(-(float)(kx * kx + ky * ky) * invr2) / (d + c);
            q.sw += w;
            q.sum += c1 * w;
            if (e > 0.0f)
                q.sa += MP_detailPow(d, e) * w;
            q.n++;
        }
    }
    return q;
}

/* MP_calcPixelDeNoiseVariance: the bilateral mean of a disc of up to 50 pixels (step 1), mixed with the pixel
 * by v, the weighted mean of |d|^e (e from "Schärfe", slot 1); mask curve slot 2, layer slot 3, geometry
 * slot 4. */
__kernel void MP_calcPixelDeNoiseVariance(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 4, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float s0 = MP_slotUnit(params->p[0][0]);
    float e = MP_slotUnit(params->p[1][0]) * 0.999f + 0.001f;
    float product = s0 * (float)MP_MAX_DN_KERNELSIZE * params->previewscalingfactor * params->unit_kernel_multiplier;
    int r = product >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (product > 0.0f ? (int)product : 0);
    r = max(r, 1);
    int disc = MP_smoothDisc(s0, (float)MP_MAX_DN_KERNELSIZE, params);
    MP_SmoothSums q = MP_smoothWindow(x, y, sizex, sizey, source, lum0, r, 1, disc, 0.05f, e, 0, params);
    float4 colore = color0;
    if (q.n > 0 && q.sw > 0.0f) {
        float v = q.sa / q.sw;
        colore = q.sum / q.sw * (1.0f - v) + color0 * v;
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 1, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
