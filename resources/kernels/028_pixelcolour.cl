
/* ---- Per-pixel colour operators ------------------------------------------------------------------------- */

/* The mask curve of slot `slot` at the luminance lum, evaluated directly. */
float MP_maskCurve(float lum, int slot, STRUCTTYPE Params* params)
{
    __global const float* m = params->p[slot];
    return MP_cubicSpline(lum, m[0], m[2], m[4], m[6], m[8], m[10], m[1], m[3], m[5], m[7], m[9], m[11]);
}

/* The channel factors of a light of temperature kelvin: mean - gain + 1 per channel, so a channel whose light
 * component lies above the mean is lowered and one below it raised. */
float4 MP_temperatureFactors(float kelvin)
{
    float4 g = GetRGBFromTemperatur(kelvin);
    float m = (g.x + g.y + g.z) * 0.33333f;
    float4 f = (float4)(m + 1.0f) - g;
    f.w = 0.0f;
    return f;
}

/* MP_calcPixelGreyscale: grey from six hue weights (s * 2 for slots 0 to 5: red, yellow, green, cyan, blue,
 * magenta) by the saturation; hue, saturation and the mean are taken on the 16-bit values. Layer slot 6,
 * geometry slot 7. */
__kernel void MP_calcPixelGreyscale(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    size_t i = ((size_t)y * sizex + x) * 3;
    int R = source[i], G = source[i + 1], B = source[i + 2];
    int mx = max(R, max(G, B));
    int mn = min(R, min(G, B));
    float d = (float)(mx - mn);
    if (d <= 0.0f)
        d = 0.001f;
    float h = 0.0f;
    float S = 0.0f;
    if (mx > 0) {
        S = fmin(d / (float)mx, 1.0f);
        if (R == mx)
            h = (float)(G - B) / d;
        else if (G == mx)
            h = (float)(B - R) / d + 2.0f;
        else
            h = (float)(R - G) / d + 4.0f;
        h *= 60.0f;
        if (h < 0.0f)
            h += 360.0f;
    }
    float wt0 = MP_slotValue(params->p[0][0]) * 2.0f, wt1 = MP_slotValue(params->p[1][0]) * 2.0f;
    float wt2 = MP_slotValue(params->p[2][0]) * 2.0f, wt3 = MP_slotValue(params->p[3][0]) * 2.0f;
    float wt4 = MP_slotValue(params->p[4][0]) * 2.0f, wt5 = MP_slotValue(params->p[5][0]) * 2.0f;
    float sum = 0.0f;
    if (h <= 60.0f)
        sum += wt0 * (60.0f - h);
    if (h >= 300.0f)
        sum += wt0 * (h - 300.0f);
    if (h < 60.0f)
        sum += wt1 * h;
    else if (h < 120.0f)
        sum += wt1 * (120.0f - h);
    if (h >= 60.0f && h < 120.0f)
        sum += wt2 * (h - 60.0f);
    else if (h >= 120.0f && h < 180.0f)
        sum += wt2 * (180.0f - h);
    if (h >= 120.0f && h < 180.0f)
        sum += wt3 * (h - 120.0f);
    else if (h >= 180.0f && h < 240.0f)
        sum += wt3 * (240.0f - h);
    if (h >= 180.0f && h < 240.0f)
        sum += wt4 * (h - 180.0f);
    else if (h >= 240.0f && h < 300.0f)
        sum += wt4 * (300.0f - h);
    if (h >= 240.0f && h < 300.0f)
        sum += wt5 * (h - 240.0f);
    else if (h >= 300.0f && h < 360.0f)
        sum += wt5 * (360.0f - h);
    float M = (float)(R + G + B) * 0.3333f;
    float grey = (M * S * sum * (1.0f / 60.0f) + (1.0f - S) * M) / 65535.0f;
    float4 colore = (float4)(grey, grey, grey, 0.0f);
    colore = MP_frameLayer(color0, colore, lum0, 0, 6, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 7, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelUnderWater: red, green and blue absorbed by the depth s0 + 0.2 * (image row / height), red
 * first and blue last; float factors. Layer slot 1, geometry slot 2. */
__kernel void MP_calcPixelUnderWater(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float depth = MP_slotUnit(params->p[0][0]) + ((float)(y + params->y_offset) / (float)params->height) * 0.2f;
    float4 k = clamp((float4)(1.5f * depth, 1.5f * (depth - 0.25f), 1.5f * (depth - 0.5f), 0.0f), 0.0f, 1.0f);
    float4 colore = color0 * ((float4)(1.0f) - k);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 1, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 2, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelColorSolarize: the luminance times s0 * 5 + 0.999, taken modulo 2 and folded at 1, becomes the
 * brightness of the pixel's hue (its largest channel). Layer slot 1, geometry slot 2. */
__kernel void MP_calcPixelColorSolarize(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float k = MP_slotUnit(params->p[0][0]) * 5.0f + 0.999f;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float t = fmod(lum0 * k, 2.0f);
    float v = t > 1.0f ? 2.0f - t : t;
    float4 colore = color0;
    if (t > 0.0f && lum0 > 0.0f) {
        float a = 1.0f / sqrt(dot(color0, color0) + 0.001f);
        float4 n = color0 * a;
        float mx = fmax(n.x, fmax(n.y, n.z));
        if (mx > 0.0f)
            colore = n * (v / mx);
    }
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 1, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 2, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelColorIntensity: each channel through log(c + 1)^p (p from s0, normalised so that 1 stays 1),
 * rescaled to the pixel's channel sum and limited to 1, faded in by the mask curve of slot 1. Layer slot 2,
 * geometry slot 3. */
__kernel void MP_calcPixelColorIntensity(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float s0 = MP_slotUnit(params->p[0][0]);
    float p = s0 < 0.5f ? 10.0f * (s0 / 4.0f) : 10.0f * (s0 - 0.375f);
    float q = 1.0f / pow(log(2.0f), p);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 v = pow(log(color0 + (float4)(1.0f)), (float4)(p)) * q;
    float sum = v.x + v.y + v.z;
    float F = sum > 0.0f ? (color0.x + color0.y + color0.z) / sum : 1.0f;
    float w = MP_maskCurve(lum0, 1, params);
    float4 colore = (1.0f - w) * color0 + w * fmin(v * F, (float4)(1.0f));
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* One pass of the colour mix: the direction of base + colour, scaled to the luminance of base, mixed with the
 * source by the strength s. */
float4 MP_colorMixPass(float4 base, float4 src, float4 colour, float s, float4 lumkonv)
{
    float4 n = normalize(base + colour);
    float k = dot(base, lumkonv) / dot(n, lumkonv) * s;
    return n * k + (1.0f - s) * src;
}

/* MP_calcPixelColorMix: the pixel turned twice towards the colour of slot 1 at its own luminance, mixed with
 * the source by the strength s0. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelColorMix(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float s = MP_slotUnit(params->p[0][0]);
    float4 colour = (float4)(MP_slotUnit(params->p[1][2]), MP_slotUnit(params->p[1][3]), MP_slotUnit(params->p[1][4]), 0.0f);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 p1 = MP_colorMixPass(color0, color0, colour, s, lumkonv);
    float4 colore = MP_colorMixPass(p1, color0, colour, s, lumkonv);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelColorTemperature: each channel times its factor of the light of s0 * 15500 + 1000 kelvin,
 * faded in by the mask curve of slot 1. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelColorTemperature(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 f = MP_temperatureFactors(MP_slotUnit(params->p[0][0]) * 15500.0f + 1000.0f);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float w = MP_maskCurve(lum0, 1, params);
    float4 colore = w * clamp(color0 * f, 0.0f, 1.0f) + (1.0f - w) * color0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* Light and temperature (relative, as the temperature slider) of the hours 0 to 24. */
__constant float MP_dayLight[25] = {0.0f, 0.02f, 0.1f, 0.25f, 0.5f, 0.8f, 0.9f, 0.94f, 0.96f, 0.98f, 0.99f, 1.01f, 1.0f,
                                    0.99f, 0.97f, 0.95f, 0.93f, 0.9f, 0.8f, 0.5f, 0.25f, 0.1f, 0.02f, 0.0f, 0.0f};
__constant float MP_dayTemperature[25] = {0.13f, 0.13f, 0.13f, 0.16f, 0.24f, 0.38f, 0.43f, 0.42f, 0.41f, 0.38f, 0.36f, 0.3538f, 0.3538f,
                                          0.36f, 0.38f, 0.41f, 0.43f, 0.45f, 0.35f, 0.25f, 0.16f, 0.13f, 0.13f, 0.13f, 0.13f};

/* MP_calcPixelDaytime: the colour temperature and brightness of the hour s0 * 24: each channel times the
 * factor of that light, raised to the power of its brightness, faded in by the mask curve of slot 1. Layer
 * slot 2, geometry slot 3. */
__kernel void MP_calcPixelDaytime(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float t = MP_slotUnit(params->p[0][0]) * 24.0f * 0.9999f;
    int i = min(23, (int)t);
    float fr = t - (float)i;
    float l = (1.0f - fr) * MP_dayLight[i] + fr * MP_dayLight[i + 1];
    float power = (1.0f - 0.5f * l) * 1.99f + 0.005f;
    if (power >= 1.0f)
        power = power * power;
    float4 f = MP_temperatureFactors(((1.0f - fr) * MP_dayTemperature[i] + fr * MP_dayTemperature[i + 1]) * 15500.0f + 1000.0f);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float w = MP_maskCurve(lum0, 1, params);
    float4 e = pow(clamp(color0 * f, 0.0f, 1.0f), (float4)(power));
    float4 colore = w * e + (1.0f - w) * color0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelColorTint: each channel bleached towards white by s0, faded in by the mask curve of slot 1.
 * Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelColorTint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float t = MP_slotValue(params->p[0][0]);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float m = MP_maskCurve(lum0, 1, params);
    float4 colore = (1.0f - m) * color0 + m * ((1.0f - t) * color0 + (float4)(t));
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelRedEyes: where red exceeds (1 - s0) * 5 times the mean of green and blue, red moves towards
 * that mean. Layer slot 1, geometry slot 2. */
__kernel void MP_calcPixelRedEyes(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float k = (1.0f - MP_slotValue(params->p[0][0])) * 5.0f;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float h = (color0.y + color0.z) * 0.5f;
    if (h <= 0.0f)
        h = 0.001f;
    float q = color0.x / h;
    float4 colore = color0;
    if (q > k) {
        float o = fmin((q - k) * 0.75f, 1.0f);
        colore.x = (1.0f - o) * color0.x + o * (color0.y + color0.z) * 0.5f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 0, 1, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 2, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
