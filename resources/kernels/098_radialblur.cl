
/* MP_calcPixelRadialBlur: the average of n = length * 200 samples (slot 0, times the preview scale) along the
 * circle through the pixel around the image centre; sample k lies at the pixel's angle plus k / preview scale
 * * 0.002 * A, A = (0.5 - slot 1) * 2 * pi, its position truncated; samples outside the image are skipped and
 * with none the pixel keeps its colour. Always run over the whole image. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelRadialBlur(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    int w = (int)sizex;
    int h = (int)sizey;
    float hw = (float)sizex * 0.5f;
    float hh = (float)sizey * 0.5f;
    float l = MP_slotUnit(params->p[0][0]);
    float a = MP_slotUnit(params->p[1][0]);
    long n = min(MP_warpTrunc(l * (float)MP_MAX_RB_KERNELSIZE * params->previewscalingfactor), (long)(1 << 20));
    float A = ((1.0f - a) - 0.5f) * 2.0f * 3.1415927f;
    float inc = (1.0f / params->previewscalingfactor) * 0.002f * A;
    float dx = (float)x - hw;
    float dy = (float)y - hh;
    float r = sqrt(dx * dx + dy * dy);
    float angle = atan2(dy, dx) - 1.5707964f;
    ulong4 sum = (ulong4)(0);
    ulong count = 0;
    for (long k = 0; k < n; ++k) {
        float ak = angle + (float)k * inc;
        long sx = MP_warpTrunc(hw - r * sin(ak));
        long sy = MP_warpTrunc(r * cos(ak) + hh);
        if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
            size_t i = ((size_t)sy * w + (size_t)sx) * 3;
            sum += (ulong4)(source[i], source[i + 1], source[i + 2], 0);
            ++count;
        }
    }
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = count >= 1 ? convert_float4(sum) * ((1.0f / 65535.0f) / (float)count) : color0;
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 2, 3, params);
}
