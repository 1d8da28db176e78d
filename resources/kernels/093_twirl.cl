
/* MP_calcPixelTwirl: a swirl about the centre of slot 3 that fades out at the radius min(W, H) * size / 2
 * (slot 0), with the twist of slot 1 and the zoom of slot 2 (black outside). The distance is scaled by 0.9995
 * before the twist term and for the sample's radius. Always run over the whole image. Layer slot 4, geometry
 * slot 5. */
__kernel void MP_calcPixelTwirl(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    float dx = (float)x - cx;
    float dy = (float)y - cy;
    float d = sqrt(dx * dx + dy * dy) * 0.9995f;
    float a = atan2(dy, dx) - 1.5707964f;
    float r2 = fmin(W, H) * size * 0.5f;
    if (r2 > d)
        a = a + ((d * twist) * (1.0f - d / r2)) * (1.0f - d / r2);
    float f = 1.0f / zoom;
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float2 sc = MP_rotateSinCos(a);
    float4 colore = MP_warpSampleOrBlack(-(d * sc.x) * f + cx, d * sc.y * f + cy, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 4, 5, params);
}
