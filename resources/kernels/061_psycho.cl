
/* ---- Psychedelic hue turn ------------------------------------------------------------------------------- */

/* MP_calcPixelPsycho: the hue turned by (lum - 0.5) * distance * 360 degrees plus the hue shift, the
 * saturation shifted, faded in by the mask curve of slot 3 (evaluated at the luminance directly). Layer slot
 * 4, geometry slot 5. */
__kernel void MP_calcPixelPsycho(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float hue = (MP_slotValue(params->p[0][0]) - 0.5f) * 360.0f;
    float sat = MP_slotValue(params->p[1][0]) * 2.0f - 1.0f;
    float distance = MP_slotValue(params->p[2][0]) * 10.0f;
    __global const float* m = params->p[3];
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float offset = (lum0 - 0.5f) * distance * 360.0f;
    float4 hsv = MP_RGBtoHSV(color0);
    if (hsv.z != 0.0f)
        hsv.z = clamp(hsv.z, 0.0f, 1.0f);
    float S = clamp(hsv.y + sat, 0.001f, 1.0f);
    float H = MP_wrapHue(hsv.x + offset + hue);
    float4 e = MP_HSVtoRGB(H, S, hsv.z, color0);
    float t = MP_cubicSpline(lum0, m[0], m[2], m[4], m[6], m[8], m[10], m[1], m[3], m[5], m[7], m[9], m[11]);
    float4 colore = (1.0f - t) * color0 + t * e;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 5, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
