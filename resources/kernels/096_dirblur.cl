
/* The average colour along the directional path of pixel (x, y) for the line of slot 1 (relative end points):
 * a quarter of the line's length in samples (at most 500 at full size), starting an eighth of the line
 * before the pixel; paths longer than 1000 pixels take every step-th sample. Columns wrap round the image in
 * panorama mode (the record's flag) and are clamped otherwise; rows are always clamped. */
float4 MP_dirPathAverage(int x, int y, int w, int h, __global const ushort* source, STRUCTTYPE Params* params)
{
    /* Products and sums rounded one by one, as on the processor: a fused step would move a sample point by
     * its last bit and, at a pixel border, take the neighbour. */
#pragma OPENCL FP_CONTRACT OFF
    float W = (float)w;
    float H = (float)h;
    float ex = MP_slotUnit(params->p[1][2]) * W - MP_slotUnit(params->p[1][0]) * W;
    float ey = MP_slotUnit(params->p[1][3]) * H - MP_slotUnit(params->p[1][1]) * H;
    float dx = 0.125f * ex - (-0.125f * ex);
    float dy = 0.125f * ey - (-0.125f * ey);
    long len = MP_warpTrunc(sqrt(dx * dx + dy * dy));
    long step = max((long)1, MP_warpTrunc(pow((float)max(len - 1000, (long)0), 0.125f)));
    len = max((long)1, min(len, MP_warpTrunc(params->previewscalingfactor * (float)MP_MAX_WARP_KERNELSIZE)));
    float add = (float)step / (float)len;
    float incx = dx * add;
    float incy = dy * add;
    float px = (float)x - 0.125f * ex;
    float py = (float)y - 0.125f * ey;
    int pano = params->panoramamode != 0;
    uint4 sum = (uint4)(0);
    for (long c = 0; c < len; c += step) {
        long col = MP_warpTrunc(px);
        long row = MP_warpTrunc(py);
        if (pano) {
            col %= w;
            if (col < 0)
                col += w;
        } else {
            col = clamp(col, (long)0, (long)(w - 1));
        }
        row = clamp(row, (long)0, (long)(h - 1));
        size_t k = ((size_t)row * w + (size_t)col) * 3;
        sum += (uint4)(source[k], source[k + 1], source[k + 2], 0);
        px += incx;
        py += incy;
    }
    return convert_float4(sum) * (add * (1.0f / 65535.0f));
}

/* MP_calcPixelDirBlur: the average along the directional path mixed with its glow min(1, (avg^2 + c^2) * 0.707)
 * by slot 0 and weighed by the "Maskierung" curve of slot 2 at the pixel's luminance. Always run over the whole
 * image. Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelDirBlur(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float g = MP_slotUnit(params->p[0][0]);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum = color0.y * params->lumg + color0.x * params->lumr + color0.z * params->lumb;
    float4 avg = MP_dirPathAverage(x, y, (int)sizex, (int)sizey, source, params);
    float4 glow = fmin((float4)(1.0f), (avg * avg + color0 * color0) * 0.707f);
    float4 a = (1.0f - g) * avg + g * glow;
    float v = MP_cubicSplineFromCoefficients(lum, params);
    float4 colore = v * a + (1.0f - v) * color0;
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 3, 4, params);
}
