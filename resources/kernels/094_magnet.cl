
/* MP_calcPixelMagnet: a ring of pixels pulled toward (slot 0 below 0.5) or pushed away from (above) the centre
 * of slot 3; a pixel at distance l < s = min(W, H) * size (slot 1) samples the source s * k * (1 - |2 (l/s -
 * 0.5)|^8) farther toward the centre, k = (2 * slot 0 - 1) * 0.05; then the zoom of slot 2 (black outside).
 * The centre pixel stays where it is. Always run over the whole image. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelMagnet(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float W = (float)sizex;
    float H = (float)sizey;
    float k = (MP_slotUnit(params->p[0][0]) * 2.0f - 1.0f) * 0.05f;
    float s = fmin(W, H) * MP_slotUnit(params->p[1][0]);
    float iz = 1.0f / (MP_slotUnit(params->p[2][0]) + 1.0f);
    float cx = W * MP_slotUnit(params->p[3][0]);
    float cy = H * MP_slotUnit(params->p[3][1]);
    float xf = (float)x;
    float yf = (float)y;
    float dx = cx - xf;
    float dy = cy - yf;
    float q = dx * dx + dy * dy;
    float xm = xf;
    float ym = yf;
    if (s * s >= q && q > 0.0f) {
        float l = sqrt(q);
        float v = fabs((l * (1.0f / s) - 0.5f) * 2.0f);
        v = (v * v) * (v * v);
        float disp = s * k * (1.0f - v * v);
        xm = xf + disp * dx / l;
        ym = yf + disp * dy / l;
    }
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = MP_warpSampleOrBlack((xm - cx) * iz + cx, (ym - cy) * iz + cy, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 4, 5, params);
}
