/* The image smoother's mix of pixel and bilateral mean: v = the weighted mean of |d|^e (e = (s1 x 0.999 +
 * 0.001) x 2 from "Schärfe", slot 1), E = v x pixel + (1 - v) x mean; the colour and sky smoothers use it
 * too. */
float4 MP_imageSmoothMix(float4 color0, MP_SmoothSums q)
{
    float v = q.sa / q.sw;
    float4 e = color0 * v + q.sum / q.sw * (1.0f - v);
    e.w = 0.0f;
    return e;
}

float MP_imageSmoothExponent(STRUCTTYPE Params* params)
{
    return (MP_slotUnit(params->p[1][0]) * 0.999f + 0.001f) * 2.0f;
}

/* MP_calcPixelImageSmooth: smooths where the neighbourhood is flat and keeps the pixel where it stands out;
 * mask curve slot 2, layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelImageSmooth(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    MP_SmoothDisc d = MP_smoothRadius(params);
    MP_SmoothSums q = MP_smoothWindow(x, y, sizex, sizey, source, lum0, d.r, d.s, d.disc, 0.05f, MP_imageSmoothExponent(params), 0, params);
    float4 colore = color0;
    if (q.n > 0 && q.sw > 0.0f)
        colore = MP_imageSmoothMix(color0, q);
    colore = MP_frameLayer(color0, colore, lum0, 1, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
