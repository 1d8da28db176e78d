
/* MP_calcPixelAddFrame: the picture shrunk about the centre of slot 1 by the zoom 0.5 + slider / 2 inside a
 * black frame; the source position is (x - cx) f + cx, (y - cy) f + cy with f = 0.9995 / zoom, as on the CPU
 * (without the factor the frame's edge falls on other pixels). Always run over the whole image. Layer slot 2,
 * geometry slot 3. */
__kernel void MP_calcPixelAddFrame(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float zoom = MP_slotUnit(params->p[0][0]) * 0.5f + 0.5f;
    float cx = (float)sizex * MP_slotUnit(params->p[1][0]);
    float cy = (float)sizey * MP_slotUnit(params->p[1][1]);
    float f = (1.0f / zoom) * 0.9995f;
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = MP_warpSampleOrBlack(((float)x - cx) * f + cx, ((float)y - cy) * f + cy, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 2, 3, params);
}
