
/* ---- Light and shadow ----------------------------------------------------------------------------------- */

/* MP_calcPixelLightShadow: lights above the cut Lc scaled down to it, shadows below the cut Sc set to 0,
 * then the lights bent by x^pL and the shadows by (x + 0.001)^pS, each weighed by the distance of the
 * source luminance from 0.5. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelLightShadow(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float lightCut = params->p[0][0] * 0.5f + 0.5f;
    float shadowCut = params->p[1][0] * 0.5f;
    float lightExp = (1.0f - params->p[2][0]) * 1.99f + 0.01f;
    float shadowExp = (1.0f - params->p[3][0]) * 1.99f + 0.01f;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 c = color0;
    if (lum0 > lightCut)
        c = c * (lightCut / lum0);
    if (lum0 < shadowCut)
        c = (float4)(0.0f);
    float wL = (lum0 - 0.5f) * 2.0f;
    if (wL > 0.0f)
        c = (1.0f - wL) * c + wL * MYPOW(c, (float4)(lightExp));
    float wS = (0.5f - lum0) * 2.0f;
    if (wS > 0.0f)
        c = (1.0f - wS) * c + wS * MYPOW(c + 0.001f, (float4)(shadowExp));
    float4 colore = clamp(c, 0.0f, 1.0f);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 5, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
