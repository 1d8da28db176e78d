
/* ---- Tone curve ----------------------------------------------------------------------------------------- */

/* MP_calcPixelGradationLagrange: the colour scaled by curve(lum) / lum, the curve of slot 0 from the runner's
 * spline coefficients and lum raised to 0.001 when not above 0. Channels driven above 1 are clipped only by
 * the final write. Layer slot 1, geometry slot 2. */
__kernel void MP_calcPixelGradationLagrange(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float v;
    SPLINECALL
    float lum = lum0 > 0.0f ? lum0 : 0.001f;
    float4 colore = color0 * (v / lum);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 1, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 2, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
