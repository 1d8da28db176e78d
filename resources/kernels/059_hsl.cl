
/* ---- HSV steps, and hue, saturation and value ----------------------------------------------------------- */

/* RGB to HSV as (H in degrees, S, V, 0): V the largest channel, the spread floored to 0.001, ties decided
 * red, green, blue; black gives (0, 0, 0). */
float4 MP_RGBtoHSV(float4 c)
{
    float r = c.x, g = c.y, b = c.z;
    float V = r > g ? (r > b ? r : b) : (g > b ? g : b);
    float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    float delta = V - mn;
    if (delta <= 0.0f)
        delta = 0.001f;
    if (V == 0.0f)
        return (float4)(0.0f);
    float H;
    if (r == V)
        H = (g - b) / delta;
    else if (g == V)
        H = 2.0f + (b - r) / delta;
    else
        H = 4.0f + (r - g) / delta;
    H *= 60.0f;
    if (H < 0.0f)
        H += 360.0f;
    return (float4)(H, delta / V, V, 0.0f);
}

/* The sextant x = H / 60 of a hue: H times the float nearest 1/60, or divided by 60 with divide. */
float MP_hueSextant(float H, int divide)
{
    return divide ? H / 60.0f : H * 0.016666668f;
}

/* HSV to RGB for the sextant x = MP_hueSextant(H, divide): i = floor(x) picks the sextant. The hue is an
 * angle: whole turns come off a hue outside 0..360, and a hue at 360 degrees or a hair below it, whose sextant
 * rounds to 6, is hue 0. Only a hue that is no number (not a number, or infinite) gives back c unchanged. */
float4 MP_HSVtoRGBSextant(float H, int divide, float S, float V, float4 c)
{
    float x = MP_hueSextant(H, divide);
    float fi = floor(x);
    if (!(fi >= 0.0f && fi < 6.0f)) {
        if (!isfinite(H))
            return c;
        H = fmod(H, 360.0f);
        if (H < 0.0f)
            H += 360.0f;
        x = MP_hueSextant(H, divide);
        if (!(x < 6.0f))
            x = 0.0f;
        fi = floor(x);
    }
    int i = (int)fi;
    float f = x - fi;
    float p = V * (1.0f - S);
    float q = V * (1.0f - S * f);
    float t = V * (1.0f - S * (1.0f - f));
    switch (i) {
    case 0: return (float4)(V, t, p, 0.0f);
    case 1: return (float4)(q, V, p, 0.0f);
    case 2: return (float4)(p, V, t, 0.0f);
    case 3: return (float4)(p, q, V, 0.0f);
    case 4: return (float4)(t, p, V, 0.0f);
    default: return (float4)(V, p, q, 0.0f);
    }
}

/* HSV to RGB for H in degrees, the sextant taken as H times the float nearest 1/60. */
float4 MP_HSVtoRGB(float H, float S, float V, float4 c)
{
    return MP_HSVtoRGBSextant(H, 0, S, V, c);
}

/* A hue brought into 0..360 by whole turns; far out in one step, a value that is not finite unchanged. */
float MP_wrapHue(float h)
{
    if (h >= 0.0f && h < 360.0f)
        return h;
    if (!isfinite(h))
        return h;
    if (h > -1440.0f && h < 1440.0f) {
        while (h < 0.0f)
            h += 360.0f;
        while (h >= 360.0f)
            h -= 360.0f;
        return h;
    }
    h = fmod(h, 360.0f);
    if (h < 0.0f)
        h += 360.0f;
    return h < 360.0f ? h : 0.0f;
}

/* MP_calcPixelHSL: hue turned by (s0 - 0.5) * 360 degrees, saturation and value shifted by s1 * 2 - 1 and
 * s2 * 2 - 1, faded in by the mask curve of slot 3 at the luminance (evaluated directly). Layer slot 4,
 * geometry slot 5. */
__kernel void MP_calcPixelHSL(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float hue = (MP_slotValue(params->p[0][0]) - 0.5f) * 360.0f;
    float sat = MP_slotValue(params->p[1][0]) * 2.0f - 1.0f;
    float value = MP_slotValue(params->p[2][0]) * 2.0f - 1.0f;
    __global const float* m = params->p[3];
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 hsv = MP_RGBtoHSV(color0);
    float V = clamp(hsv.z + value, 0.0f, 1.0f);
    float S = clamp(hsv.y + sat, 0.001f, 1.0f);
    float H = hsv.x + hue;
    if (H < 0.0f)
        H += 360.0f;
    if (H >= 360.0f)
        H -= 360.0f;
    float4 e = MP_HSVtoRGB(H, S, V, color0);
    float t = MP_cubicSpline(lum0, m[0], m[2], m[4], m[6], m[8], m[10], m[1], m[3], m[5], m[7], m[9], m[11]);
    float4 colore = (1.0f - t) * color0 + t * e;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 5, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
