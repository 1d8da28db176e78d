
/* MP_calcPixelWarp: radial streaks toward the centre of slot 2 with a glow. Each pixel averages
 * max(1, trunc(D * L)) source pixels along the way to the centre, D = (distance / diagonal)^0.6 and L the
 * length 1 + 500 * slot 0, every step moving (L * 0.003) / N of the remaining way; the average and its glow
 * min(1, (avg^2 + c^2) * 0.707) are mixed by slot 1 and weighed by the "Maskierung" curve of slot 3 at the
 * pixel's luminance. Always run over the whole image. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelWarp(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    /* Products and sums rounded one by one, as on the processor, so the samples are the same pixels. */
#pragma OPENCL FP_CONTRACT OFF
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    int w = (int)sizex;
    int h = (int)sizey;
    float W = (float)sizex;
    float H = (float)sizey;
    float length = MP_slotUnit(params->p[0][0]) * (float)MP_MAX_WARP_KERNELSIZE + 1.0f;
    float g = MP_slotUnit(params->p[1][0]);
    float cx = W * MP_slotUnit(params->p[2][0]);
    float cy = H * MP_slotUnit(params->p[2][1]);
    if (cx >= W)
        cx = W - 1.0f;
    if (cy >= H)
        cy = H - 1.0f;
    long L = max((long)1, MP_warpTrunc(length));
    float Lf = (float)L;
    float diag = sqrt(H * H + W * W);

    float xf = (float)x;
    float yf = (float)y;
    float ex = cx - xf;
    float ey = cy - yf;
    float D = pow(sqrt(ex * ex + ey * ey) * (1.0f / diag), 0.6f);
    long N = max((long)1, MP_warpTrunc(D * Lf));
    float t = (Lf * 0.003f) / (float)N;
    uint4 sum = (uint4)(0);
    float xi = xf;
    float yi = yf;
    for (long i = 0; i < N; ++i) {
        /* Every sample lies between the pixel and the centre; the clamp only guards the rounding. */
        int col = clamp((int)MP_warpTrunc(xi), 0, w - 1);
        int row = clamp((int)MP_warpTrunc(yi), 0, h - 1);
        size_t k = ((size_t)row * w + col) * 3;
        sum += (uint4)(source[k], source[k + 1], source[k + 2], 0);
        xi = xi + (cx - xi) * t;
        yi = yi + (cy - yi) * t;
    }
    float4 avg = convert_float4(sum) * (1.5259022e-05f / (float)N);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 glow = fmin((float4)(1.0f), (avg * avg + color0 * color0) * 0.707f);
    float lum = color0.y * params->lumg + color0.x * params->lumr + color0.z * params->lumb;
    float v = MP_cubicSplineFromCoefficients(lum, params);
    float4 colore = (1.0f - v) * color0 + v * (glow * g + (1.0f - g) * avg);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 4, 5, params);
}
