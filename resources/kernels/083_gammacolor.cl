
/* ---- Channel gammas ------------------------------------------------------------------------------------- */

/* The exponent of a channel-gamma slider s: (1 - s) * 1.99 + 0.005 (1 at the middle). */
float MP_gammaColorExponent(float s)
{
    return (1.0f - MP_slotValue(s)) * 1.99f + 0.005f;
}

/* MP_calcPixelGammaColor: each channel raised to the exponent of its own slider (slots 0 to 2), computed per
 * pixel. Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelGammaColor(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 e = (float4)(MP_gammaColorExponent(params->p[0][0]), MP_gammaColorExponent(params->p[1][0]), MP_gammaColorExponent(params->p[2][0]), 1.0f);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = pow(color0, e);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 3, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 4, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
