
/* ---- Pop-art -------------------------------------------------------------------------------------------- */

/* A tile position brought back into the picture as repeated subtraction of the size does it: a multiple of
 * the size ends equal to the size (the sampler wraps it). */
float MP_popartWrapDown(float v, float size)
{
    if (!(v > size))
        return v;
    float m = fmod(v, size);
    return m > 0.0f ? m : size;
}

/* MP_calcPixelPopart: the picture as n x n tiles, n = (int)(s0 * 9.01 + 1) (at least 1), each tile's hue
 * turned by (T * 0.8 * distance / n^2 - 0.4) * 360 degrees for its index T, plus the hue shift, the
 * saturation shifted; the colour then posterized by the luminance of the sample: times lum1 / lum with
 * lum1 = lum - fmod(lum, q). Samples other pixels, so it always runs over the whole image. Layer slot 5,
 * geometry slot 6. */
__kernel void MP_calcPixelPopart(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float tiles = MP_slotValue(params->p[0][0]) * 9.01f + 1.0f;
    int n = tiles >= 1.0f ? (int)fmin(tiles, 10000.0f) : 1;
    float fn = (float)n;
    float hue = (MP_slotValue(params->p[1][0]) - 0.5f) * 360.0f;
    float sat = MP_slotValue(params->p[2][0]) * 2.0f - 1.0f;
    float distance = MP_slotValue(params->p[3][0]) * 10.0f + 1.0f;
    float q = (0.5f - MP_slotValue(params->p[4][0]) * 0.5f) * 0.99f + 0.005f;
    if (!(q > 0.0f))
        q = 0.005f;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);

    float fw = (float)sizex;
    float fh = (float)sizey;
    float X = (float)x * fn;
    float Y = (float)y * fn;
    int tx = 0, ty = 0;
    for (int k = 1; k <= 9; k++) {
        tx += X >= (float)k * fw ? 1 : 0;
        ty += Y >= (float)k * fh ? 1 : 0;
    }
    float L = ((float)(tx + n * ty) * (0.8f * distance / (fn * fn)) - 0.4f) * 360.0f;
    X = MP_popartWrapDown(X, fw);
    Y = MP_popartWrapDown(Y, fh);
    float4 c = MP_tex2D16intBilinearSeemless(X, Y, sizex, sizey, source);
    c.w = 0.0f;
    float lum = dot(c, lumkonv);
    float4 hsv = MP_RGBtoHSV(c);
    if (hsv.z != 0.0f)
        hsv.z = clamp(hsv.z, 0.0f, 1.0f);
    float S = clamp(hsv.y + sat, 0.001f, 1.0f);
    float H = MP_wrapHue(hsv.x + L + hue);
    float4 e = MP_HSVtoRGB(H, S, hsv.z, c);
    float lum1 = lum - fmod(lum, q);
    float ratio = lum > 0.0f ? lum1 / lum : 0.0f;
    float4 colore = clamp(e * ratio, 0.0f, 1.0f);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 5, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 6, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
