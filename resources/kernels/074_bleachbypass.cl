
/* ---- Bleach bypass -------------------------------------------------------------------------------------- */

/* MP_calcPixelBleachBypass: the colour scaled by S(lum) / lum with the fixed S-curve of the strength s0
 * (evaluated by the spline directly), partly desaturated by s1, and mixed with the source by the mask curve
 * of slot 2 (from the runner's coefficients). Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelBleachBypass(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float s0 = MP_slotUnit(params->p[0][0]);
    float y2 = pow(0.2f, s0 + 1.0f);
    float y3 = pow(0.4f, s0 + 1.0f);
    float grey = 1.0f - MP_slotUnit(params->p[1][0]);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float s = MP_cubicSpline(lum0, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.0f, y2, y3, 1.0f - y3, 1.0f - y2, 1.0f);
    float lum = lum0 > 0.0f ? lum0 : 0.001f;
    float4 c = color0 * (s / lum);
    float l2 = dot(c, lumkonv);
    float4 d = c * grey + l2 * (1.0f - grey);
    float v;
    SPLINECALL
    float4 colore = (1.0f - v) * color0 + v * d;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 3, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 4, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
