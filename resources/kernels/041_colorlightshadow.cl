
/* ---- Colouring lights and shadows ----------------------------------------------------------------------- */

/* The exponent of a colouring slider: e = s * 0.99 + 0.01, quartered below 0.5, lowered by 0.375 above,
 * times 10. */
float MP_colorLightShadowExponent(float s)
{
    float e = s * 0.99f + 0.01f;
    e = e < 0.5f ? e * 0.25f : e - 0.375f;
    return e * 10.0f;
}

/* MP_calcPixelColorLightShadow: lights (lum above 0.5) or shadows (below) reshaped by the log-power curve
 * ln(1 + x)^e / ln(2)^e of their exponent, keeping the pixel's channel sum, weighed by the distance of lum
 * from 0.5; a pixel of lum exactly 0.5 stays as it is. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelColorLightShadow(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = color0;
    if (lum0 != 0.5f) {
        float w = lum0 > 0.5f ? (lum0 - 0.5f) * 2.0f : (0.5f - lum0) * 2.0f;
        float e = MP_colorLightShadowExponent(lum0 > 0.5f ? params->p[0][0] : params->p[1][0]);
        float4 t = pow(log((float4)(1.0f) + color0), (float4)(e)) / pow(0.69314718f, e);
        t.w = 0.0f;
        float sum = t.x + t.y + t.z;
        float k = sum > 0.0f ? w * (color0.x + color0.y + color0.z) / sum : w;
        colore = clamp((1.0f - w) * color0 + k * t, 0.0f, 1.0f);
    }
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
