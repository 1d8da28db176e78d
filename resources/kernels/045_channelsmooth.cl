/* The radius and loop step (MAX 500, the device's step multiplier) and the disc of a smoothing kernel. */
typedef struct {
    int r;
    int s;
    int disc;
} MP_SmoothDisc;

MP_SmoothDisc MP_smoothRadius(STRUCTTYPE Params* params)
{
    MP_SmoothDisc d;
    float s0 = MP_slotUnit(params->p[0][0]);
    int2 rs = MP_frameRadius(s0, (float)MP_MAX_EH_KERNELSIZE, params);
    d.r = rs.x;
    d.s = rs.y;
    d.disc = MP_smoothDisc(s0, (float)MP_MAX_EH_KERNELSIZE, params);
    return d;
}

/* MP_calcPixelChannelSmooth: red, green and blue each move towards the bilateral mean by their own amount
 * (slots 1, 2, 3); layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelChannelSmooth(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 5, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    MP_SmoothDisc d = MP_smoothRadius(params);
    MP_SmoothSums q = MP_smoothWindow(x, y, sizex, sizey, source, lum0, d.r, d.s, d.disc, 0.05f, 0.0f, 0, params);
    float4 colore = color0;
    if (q.n > 0 && q.sw > 0.0f) {
        float4 m = q.sum / q.sw;
        float4 a = (float4)(MP_slotUnit(params->p[1][0]), MP_slotUnit(params->p[2][0]), MP_slotUnit(params->p[3][0]), 0.0f);
        colore = color0 * (1.0f - a) + m * a;
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
