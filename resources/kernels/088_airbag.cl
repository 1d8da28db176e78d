
/* MP_calcPixelAirbag: a radial power bulge about the relative position of slot 2. With the offsets dx, dy of
 * the pixel from the position in fractions of the width and height and their length l, the pixel samples the
 * source at the position plus (dx, dy) * l^e / l / zoom, e = 1 + slider / 2 (black outside); the length
 * itself is the divisor, 0.0001 where it is 0. Always run over the whole image. Layer slot 3, geometry
 * slot 4. */
__kernel void MP_calcPixelAirbag(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float W = (float)sizex;
    float H = (float)sizey;
    float e = MP_slotUnit(params->p[0][0]) * 0.5f + 1.0f;
    float zoom = MP_slotUnit(params->p[1][0]) + 1.0f;
    float px = MP_slotUnit(params->p[2][0]);
    float py = MP_slotUnit(params->p[2][1]);
    float dx = ((float)x - W * px) * (1.0f / W);
    float dy = ((float)y - H * py) * (1.0f / H);
    float l = sqrt(dx * dx + dy * dy);
    float f = (1.0f / zoom) * pow(l, e) / (l == 0.0f ? 0.0001f : l);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = MP_warpSampleOrBlack(f * dx * W + W * px, f * dy * H + H * py, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 3, 4, params);
}
