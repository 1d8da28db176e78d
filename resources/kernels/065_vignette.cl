
/* ---- Vignette ------------------------------------------------------------------------------------------- */

/* A control value as the lens kernels read it: a value that is not finite (a damaged preset) counts as 0, as
 * on the CPU. The centre-light, lens-correction and chromatic kernels after this one use it too. */
float MP_lensSlider(float v)
{
    return isfinite(v) ? v : 0.0f;
}

/* The normalised offset from the position of a pixel whose place relative to the position is (u, v) in
 * fractions of the width and height: with aspect 0 in units of the shorter side (circles), with aspect 1 in
 * each side's own (ellipses of the picture's shape). */
float2 MP_lensOffset(float u, float v, float w, float h, float aspect)
{
    float m = fmin(w, h);
    return (float2)(u * ((1.0f - aspect) * (w / m) + aspect), v * ((h / m) * (1.0f - aspect)) + v * aspect);
}

/* MP_calcPixelVignette: towards the edges the pixel fades to its luminance in the tint colour of slot 4 and
 * is darkened (intensity below the middle) or brightened (above) by alpha = (dz / n)^(3 * sharpness),
 * computed per pixel. The intensity is held to 0..1 as on the CPU, so dz lies in 0.05..2 and dz / n in
 * 0..1. A brightening divides by alpha kept at least FLT_MIN, as on the CPU, so a black pixel where alpha
 * underflows stays finite. Always run over the whole image: the geometry depends on its size.
 * Layer slot 5, geometry slot 6. */
__kernel void MP_calcPixelVignette(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float d = MP_slotUnit(params->p[0][0]) - 0.5f;
    float vignette = (d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f)) * fabs(d) * 3.9f;
    float s = MP_lensSlider(params->p[1][0]) * 5.0f + 1.0f;
    float sharpness = s * s;
    float aspect = MP_lensSlider(params->p[2][0]);
    float cx = MP_lensSlider(params->p[3][0]);
    float cy = MP_lensSlider(params->p[3][1]);
    float4 tint = (float4)(MP_lensSlider(params->p[4][2]), MP_lensSlider(params->p[4][3]), MP_lensSlider(params->p[4][4]), 0.0f);
    float w = (float)sizex;
    float h = (float)sizey;
    float2 o = MP_lensOffset((float)x / w - cx, (float)y / h - cy, w, h, aspect);
    float dz = 2.0f - fabs(vignette);
    float n = sqrt(o.x * o.x + o.y * o.y + dz * dz);
    float alpha = pow(dz / n, sharpness * 3.0f);
    float v = clamp((alpha - 0.25f) * 2.0f, 0.0f, 1.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = (color0.y * params->lumg + color0.x * params->lumr) + color0.z * params->lumb;
    float4 colore = lum0 * tint * (1.0f - v) + v * color0;
    if (vignette > 0.0f)
        colore = colore * (1.0f / fmax(alpha, FLT_MIN));
    else if (vignette < 0.0f)
        colore = colore * alpha;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 5, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 6, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
