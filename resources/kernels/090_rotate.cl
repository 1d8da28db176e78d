
/* MP_calcPixelRotate: a turn about the centre of slot 3 by the angle of slot 0 (-180..180 degrees) plus a twist
 * that grows with the distance from the centre (slot 1, divided by the preview scale), with the zoom of slot 2
 * (black outside). Always run over the whole image. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelRotate(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float angle = ((1.0f - MP_slotUnit(params->p[0][0])) - 0.75f) * 2.0f * MP_PI;
    float twist = ((1.0f - MP_slotUnit(params->p[1][0])) - 0.5f) * 0.01f / params->previewscalingfactor;
    float zoom = MP_slotUnit(params->p[2][0]) + 1.0f;
    float cx = (float)sizex * MP_slotUnit(params->p[3][0]);
    float cy = (float)sizey * MP_slotUnit(params->p[3][1]);
    float2 s = MP_rotateSource((float)x - cx, (float)y - cy, cx, cy, angle, twist, zoom);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = MP_warpSampleOrBlack(s.x, s.y, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 4, 5, params);
}
