
/* Sine and cosine of angle a (radians), computed at the turn's 16-bit phase index (65536 steps a turn; an
 * angle beyond the range of an int, or not finite, counts as 0). */
float2 MP_rotateSinCos(float a)
{
    float arg = a * 10430.378f;
    int k = (arg > -2147483648.0f && arg < 2147483648.0f) ? ((int)arg & 0xFFFF) : 0;
    return (float2)(sin((float)k * 1.5259022e-05f * 2.0f * MP_PI), sin((float)((k + 16384) & 0xFFFF) * 1.5259022e-05f * 2.0f * MP_PI));
}

/* The source position of a turn by `angle` plus `twist` per pixel of distance about (cx, cy), the distance
 * scaled by 0.9995 / zoom. */
float2 MP_rotateSource(float dx, float dy, float cx, float cy, float angle, float twist, float zoom)
{
    float d = sqrt(dx * dx + dy * dy) * ((1.0f / zoom) * 0.9995f);
    float2 sc = MP_rotateSinCos(((atan2(dy, dx) + angle) + d * twist));
    return (float2)(cx - d * sc.x, d * sc.y + cy);
}

/* MP_calcPixelHorizon: a small turn about the centre of slot 2, up to 600 arc minutes either way, with the zoom
 * of slot 1 (black outside). Always run over the whole image. Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelHorizon(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float s0 = MP_slotUnit(params->p[0][0]);
    float angle = (((1.0f - (s0 - 0.5f) / 18.0f) + 0.5f) - 0.75f) * 2.0f * MP_PI;
    float zoom = MP_slotUnit(params->p[1][0]) + 1.0f;
    float cx = (float)sizex * MP_slotUnit(params->p[2][0]);
    float cy = (float)sizey * MP_slotUnit(params->p[2][1]);
    float2 s = MP_rotateSource((float)x - cx, (float)y - cy, cx, cy, angle, 0.0f, zoom);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = MP_warpSampleOrBlack(s.x, s.y, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 3, 4, params);
}
