
/* ---- Hue ranges: turning and exposing ------------------------------------------------------------------- */

/* The hue range of H (0 red, 1 yellow, 2 green, 3 cyan, 4 blue, 5 violet; each 60 degrees around its centre)
 * and the distance from the centre in *d; -1 for a hue in no range (not a number). */
int MP_hueRange(float H, float* d)
{
    if (H >= 330.0f || H < 30.0f) {
        *d = H >= 330.0f ? 360.0f - H : H;
        return 0;
    }
    if (H < 90.0f) {
        *d = fabs(H - 60.0f);
        return 1;
    }
    if (H < 150.0f) {
        *d = fabs(H - 120.0f);
        return 2;
    }
    if (H < 210.0f) {
        *d = fabs(H - 180.0f);
        return 3;
    }
    if (H < 270.0f) {
        *d = fabs(H - 240.0f);
        return 4;
    }
    if (H < 330.0f) {
        *d = fabs(H - 300.0f);
        return 5;
    }
    *d = 0.0f;
    return -1;
}

/* MP_calcPixelHueShift: the hue of the squared colour turned by the angle of its range (s * 360 - 180 for
 * slots 0 to 5), faded in by a weight that falls to 0 at the range's edges and with the saturation; powers
 * computed directly, V kept within 0..1. Layer slot 6, geometry slot 7. */
__kernel void MP_calcPixelHueShift(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 hsv = MP_RGBtoHSV(color0 * color0);
    float d;
    int range = MP_hueRange(hsv.x, &d);
    float w = 0.0f;
    float shift = 0.0f;
    if (range >= 0) {
        float k = fmax(0.0f, 1.0f - d * 0.033333335f);
        if (range <= 1)
            w = k;
        else if (range == 2)
            w = pow(k, 0.8f);
        else if (range == 4)
            w = sqrt(k);
        else
            w = pow(k, 0.6f);
        shift = MP_slotValue(params->p[range][0]) * 360.0f - 180.0f;
    }
    float H = hsv.x + shift;
    if (H < 0.0f)
        H += 360.0f;
    if (H >= 360.0f)
        H -= 360.0f;
    float S = clamp(hsv.y, 0.001f, 1.0f);
    w *= pow(S, 0.1f);
    float4 turned = MP_HSVtoRGB(H, S, clamp(hsv.z, 0.0f, 1.0f), color0 * color0);
    float4 colore = w * sqrt(fmax(turned, (float4)(0.0f))) + (1.0f - w) * color0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 6, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 7, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelHueExpose: the pixel brightened or darkened by the strength of its hue range (s * 2 - 1 for
 * slots 0 to 5), weighted by the square root of the linear tent and the saturation of the squared colour,
 * times lum / (lum + 0.001); the effect is limited above only. Layer slot 6, geometry slot 7. */
__kernel void MP_calcPixelHueExpose(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 hsv = MP_RGBtoHSV(color0 * color0);
    float d;
    int range = MP_hueRange(hsv.x, &d);
    float w = 0.0f;
    float K = 0.0f;
    if (range >= 0) {
        w = 1.0f - d * 0.0333333f;
        K = MP_slotValue(params->p[range][0]) * 2.0f - 1.0f;
    }
    float gain = (sqrt(fmax(w, 0.0f)) * hsv.y * K + 1.0f) * lum0 / (lum0 + 0.001f);
    float4 colore = fmin(color0 * gain, (float4)(1.0f));
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 6, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 7, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
