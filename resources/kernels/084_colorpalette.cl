
/* ---- Colour palette ------------------------------------------------------------------------------------- */

/* The eight reference colours before normalising (red, orange, yellow, green, sky blue, royal blue, purple,
 * magenta) and the exponent of each one's closeness. */
__constant float MP_paletteRefs[8][3] = {{1.0f, 0.01f, 0.01f}, {1.0f, 0.5f, 0.01f}, {1.0f, 1.0f, 0.01f}, {0.01f, 1.0f, 0.01f},
                                         {0.01f, 1.0f, 1.0f},  {0.01f, 0.01f, 1.0f}, {1.0f, 0.01f, 1.0f}, {1.0f, 0.05f, 0.5f}};
__constant int MP_paletteExponents[8] = {4, 12, 12, 3, 7, 2, 12, 12};

/* MP_calcPixelColorPalette: the saturation raised or lowered by sqrt(S) times the sum of the strengths
 * (s * 2 - 1 for slots 0 to 7) weighted by the closeness of the pixel's direction to each reference colour.
 * Layer slot 8, geometry slot 9. */
__kernel void MP_calcPixelColorPalette(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float a = color0.x + 0.001f, b = color0.y + 0.001f, c = color0.z + 0.001f;
    float len = sqrt(a * a + b * b + c * c);
    float n0 = a / len, n1 = b / len, n2 = c / len;
    float I = 0.0f;
    for (int k = 0; k < 8; k++) {
        float r0 = MP_paletteRefs[k][0], r1 = MP_paletteRefs[k][1], r2 = MP_paletteRefs[k][2];
        float rl = sqrt(r0 * r0 + r1 * r1 + r2 * r2);
        float d = fabs(n0 - r0 / rl) + fabs(n1 - r1 / rl) + fabs(n2 - r2 / rl);
        float w = 1.0f - d / 3.0f;
        float p = w;
        for (int i = 1; i < MP_paletteExponents[k]; i++)
            p *= w;
        I += (MP_slotValue(params->p[k][0]) * 2.0f - 1.0f) * p;
    }
    float4 hsv = MP_RGBtoHSV(color0);
    float S = clamp(hsv.y + sqrt(hsv.y) * I, 0.001f, 1.0f);
    float4 colore = MP_HSVtoRGBSextant(hsv.x, 1, S, hsv.z, color0);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 8, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 9, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
