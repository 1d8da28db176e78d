
/* MP_calcPixelTwirl: a swirl about the centre of slot 3 that fades out at the radius min(W, H) * size / 2
 * (slot 0), with the twist of slot 1 and the zoom of slot 2 (black outside). The mapping is the processor's,
 * step for step (see the turn helpers above): the twist term sees the distance itself, the sample's radius the
 * distance times (1 / zoom) x 0.9995. Always run over the whole image. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelTwirl(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* sine)
{
#pragma OPENCL FP_CONTRACT OFF
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float W = (float)sizex;
    float H = (float)sizey;
    float size = MP_slotUnit(params->p[0][0]) + 0.001f;
    float twist = ((1.0f - MP_slotUnit(params->p[1][0])) - 0.5f) * 0.01f / params->previewscalingfactor;
    float zoom = MP_slotUnit(params->p[2][0]) + 1.0f;
    float cx = W * MP_slotUnit(params->p[3][0]);
    float cy = H * MP_slotUnit(params->p[3][1]);
    float r2 = fmin(W, H) * size * 0.5f;
    float f = (1.0f / zoom) * 0.9995f;
    float dx = (float)x - cx;
    float dy = (float)y - cy;
    float d = sqrt(dx * dx + dy * dy);
    float a = MP_turnAtan2(dy, dx) - 1.5707964f;
    if (r2 > d)
        a = a + ((d * twist) * (1.0f - d / r2)) * (1.0f - d / r2);
    float2 sc = MP_turnSinCos(MP_warpPhase16(a * 10430.378f), sine);
    float4 color0 = MP_turnSourcePixel(x, y, sizex, source);
    float4 colore = MP_turnSampleOrBlack(-(d * sc.x) * f + cx, d * sc.y * f + cy, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 4, 5, params);
}
