
/* ---- Colour balance ------------------------------------------------------------------------------------- */

/* MP_calcPixelColorBalance: per-channel exponents from the three axis sliders (cyan-red, magenta-green,
 * yellow-blue) that pull on each other: g = (1 - s) * 1.99 + 0.01 per slider, e_r = g_r - (|1 - g_g| -
 * |1 - g_b|) / 2 and so on, red kept in 0..3, green and blue in 0..4 (not a number counts as 1); each channel
 * is raised to its exponent per pixel. Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelColorBalance(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 g = ((float4)(1.0f) - (float4)(MP_slotValue(params->p[0][0]), MP_slotValue(params->p[1][0]), MP_slotValue(params->p[2][0]), 1.0f)) * 1.99f + (float4)(0.01f);
    float4 d = fabs((float4)(1.0f) - g);
    float4 e = (float4)(g.x - (d.y - d.z) * 0.5f, g.y - (d.x - d.z) * 0.5f, g.z - (d.x - d.y) * 0.5f, 1.0f);
    e.x = isnan(e.x) ? 1.0f : clamp(e.x, 0.0f, 3.0f);
    e.y = isnan(e.y) ? 1.0f : clamp(e.y, 0.0f, 4.0f);
    e.z = isnan(e.z) ? 1.0f : clamp(e.z, 0.0f, 4.0f);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = pow(color0, e);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 3, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 4, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
