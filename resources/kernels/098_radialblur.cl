
/* MP_calcPixelRadialBlur: the average of n = length * 200 samples (slot 0, times the preview scale) along the
 * circle through the pixel around the image centre, A = (0.5 - slot 1) * 2 * pi; samples outside the image are
 * skipped and with none the pixel keeps its colour. Always run over the whole image. Layer slot 2, geometry
 * slot 3.
 * The path walks the angle as the CPU does: a fixed-point angle with 8 fraction bits over 65536 steps a turn
 * (2670136 units a radian), advanced by the truncated step 1 / preview scale * 0.002 * A, and sine and cosine
 * taken at its 16-bit index as the CPU's sine table holds them. A sample position is truncated, so a position
 * a rounding error apart falls on the neighbouring pixel across a hard edge, and where the circle runs along a
 * row or column (or leaves the image) a whole run of samples does; computing the angle per sample in float
 * moved single values of a photograph by up to a sixth of full scale. */
__kernel void MP_calcPixelRadialBlur(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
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
    long inc = MP_warpTrunc((1.0f / params->previewscalingfactor) * 0.002f * A * 2670136.0f);
    float dx = (float)x - hw;
    float dy = (float)y - hh;
    float r = sqrt(dx * dx + dy * dy);
    long J = MP_warpTrunc((atan2(dy, dx) - 1.5707964f) * 2670136.0f);
    ulong4 sum = (ulong4)(0);
    ulong count = 0;
    for (long k = 0; k < n; ++k) {
        int i = (int)((J >> 8) & 0xFFFF);
        float sn = sin((float)i * 1.5259022e-05f * 2.0f * MP_PI);
        float cs = sin((float)((i + 0x4000) & 0xFFFF) * 1.5259022e-05f * 2.0f * MP_PI);
        long sx = MP_warpTrunc(hw - r * sn);
        long sy = MP_warpTrunc(r * cs + hh);
        if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
            size_t q = ((size_t)sy * w + (size_t)sx) * 3;
            sum += (ulong4)(source[q], source[q + 1], source[q + 2], 0);
            ++count;
        }
        J += inc;
    }
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = count >= 1 ? convert_float4(sum) * ((1.0f / 65535.0f) / (float)count) : color0;
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 2, 3, params);
}
