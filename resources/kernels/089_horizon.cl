
/* ---- The turn of Rotate, Horizon and Twirl ------------------------------------------------------------------ */

/* These three kernels decide, as the processor road does, which pixels take a sample and which are black, and
 * sample with the same weights: every step below is the processor's arithmetic in the same order and in single
 * precision without contraction, the sine and cosine come from the host's copy of the processor's sine table
 * (their sixth argument, 65536 entries: entry i = sin(i x 1.5259022e-05 x 2 x pi)), and the arc tangent is the
 * processor's own single-precision one. So both roads truncate a turn to the same 16-bit phase index, reach the
 * same source position and read the same pixels, at the edges of the turned picture too. */

__constant float MP_turnAtanHi[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
__constant float MP_turnAtanLo[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
__constant float MP_turnAtanT[11] = {3.3333334327e-01f, -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                                     9.0908870101e-02f, -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                                     4.9768779427e-02f, -3.6531571299e-02f, 1.6285819933e-02f};

/* The arc tangent of x in single precision as the platform's C library computes it for the processor road: x
 * reduced about 0.5, 1, 1.5 or infinity (from 7/16, 11/16, 19/16 and 39/16 on), an odd polynomial of eleven
 * terms in two halves, the arc tangent of the reduction point added as a high and a low part. */
float MP_turnAtan(float x)
{
#pragma OPENCL FP_CONTRACT OFF
    int hx = as_int(x);
    int ix = hx & 0x7fffffff;
    int id;
    if (ix >= 0x4c000000) {
        if (ix > 0x7f800000)
            return x + x;
        return hx > 0 ? MP_turnAtanHi[3] + MP_turnAtanLo[3] : -MP_turnAtanHi[3] - MP_turnAtanLo[3];
    }
    if (ix < 0x3ee00000) {
        if (ix < 0x31000000)
            return x;
        id = -1;
    } else {
        x = fabs(x);
        if (ix < 0x3f980000) {
            if (ix < 0x3f300000) {
                id = 0;
                x = (2.0f * x - 1.0f) / (2.0f + x);
            } else {
                id = 1;
                x = (x - 1.0f) / (x + 1.0f);
            }
        } else if (ix < 0x401c0000) {
            id = 2;
            x = (x - 1.5f) / (1.0f + 1.5f * x);
        } else {
            id = 3;
            x = -1.0f / x;
        }
    }
    float z = x * x;
    float w = z * z;
    __constant const float* T = MP_turnAtanT;
    float s1 = z * (T[0] + w * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * T[10])))));
    float s2 = w * (T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * T[9]))));
    if (id < 0)
        return x - x * (s1 + s2);
    z = MP_turnAtanHi[id] - ((x * (s1 + s2) - MP_turnAtanLo[id]) - x);
    return hx < 0 ? -z : z;
}

/* The angle of (x, y) in -pi..pi, the processor road's single-precision atan2 (MP_turnAtan of |y / x| placed
 * in its quadrant). */
float MP_turnAtan2(float y, float x)
{
#pragma OPENCL FP_CONTRACT OFF
    const float piOver4 = 7.8539818525e-01f;
    const float piOver2 = 1.5707963705e+00f;
    const float pi = 3.1415927410e+00f;
    const float piLo = -8.7422776573e-08f;
    int hx = as_int(x);
    int ix = hx & 0x7fffffff;
    int hy = as_int(y);
    int iy = hy & 0x7fffffff;
    if (ix > 0x7f800000 || iy > 0x7f800000)
        return x + y;
    if (hx == 0x3f800000)
        return MP_turnAtan(y);
    int m = ((hy >> 31) & 1) | ((hx >> 30) & 2);
    if (iy == 0)
        return m < 2 ? y : (m == 2 ? pi : -pi);
    if (ix == 0)
        return hy < 0 ? -piOver2 : piOver2;
    if (ix == 0x7f800000) {
        if (iy == 0x7f800000)
            return m == 0 ? piOver4 : (m == 1 ? -piOver4 : (m == 2 ? 3.0f * piOver4 : -3.0f * piOver4));
        return m == 0 ? 0.0f : (m == 1 ? -0.0f : (m == 2 ? pi : -pi));
    }
    if (iy == 0x7f800000)
        return hy < 0 ? -piOver2 : piOver2;
    int k = (iy - ix) >> 23;
    float z;
    if (k > 60)
        z = piOver2 + 0.5f * piLo;
    else if (hx < 0 && k < -60)
        z = 0.0f;
    else
        z = MP_turnAtan(fabs(y / x));
    if (m == 0)
        return z;
    if (m == 1)
        return -z;
    if (m == 2)
        return pi - (z - piLo);
    return (z - piLo) - pi;
}

/* Sine (x) and cosine (y) at phase index k (0..65535) from the sine table. */
float2 MP_turnSinCos(int k, __global const float* sine)
{
    return (float2)(sine[k], sine[(k + 16384) & 0xFFFF]);
}

/* The processor's clamped bilinear sample of all three channels as unscaled ints: coordinates truncated toward
 * zero and clamped, the second column and row counted from the first ones (at most the last), 14-bit weights
 * trunc(fraction x 16384), 64-bit products shifted down by 14 bits, rows first. */
int4 MP_turnBilinear14(float x, float y, int sizex, int sizey, __global const ushort* image)
{
#pragma OPENCL FP_CONTRACT OFF
    x = MP_samplerCoord(x);
    y = MP_samplerCoord(y);
    int tx = (int)x;
    int ty = (int)y;
    int x0 = clamp(tx, 0, sizex - 1);
    int y0 = clamp(ty, 0, sizey - 1);
    int x1 = min(x0 + 1, sizex - 1);
    int y1 = min(y0 + 1, sizey - 1);
    long fx = (long)(int)((x - (float)tx) * 16384.0f);
    long fy = (long)(int)((y - (float)ty) * 16384.0f);
    size_t i00 = ((size_t)y0 * sizex + x0) * 3;
    size_t i01 = ((size_t)y1 * sizex + x0) * 3;
    size_t i10 = ((size_t)y0 * sizex + x1) * 3;
    size_t i11 = ((size_t)y1 * sizex + x1) * 3;
    int out[3];
    for (int c = 0; c < 3; c++) {
        long left = ((long)image[i00 + c] * (16384 - fy) + (long)image[i01 + c] * fy) >> 14;
        long right = ((long)image[i10 + c] * (16384 - fy) + (long)image[i11 + c] * fy) >> 14;
        out[c] = (int)((left * (16384 - fx) + right * fx) >> 14);
    }
    return (int4)(out[0], out[1], out[2], 0);
}

/* The effect colour at the source position (sx, sy), as on the processor: the 14-bit sample as fractions
 * v x 1.5259022e-05 when 0 <= sx < width and 0 <= sy < height, black elsewhere. */
float4 MP_turnSampleOrBlack(float sx, float sy, int sizex, int sizey, __global const ushort* source)
{
    if (!(sx >= 0.0f && sx < (float)sizex && sy >= 0.0f && sy < (float)sizey))
        return (float4)(0.0f);
    int4 v = MP_turnBilinear14(sx, sy, sizex, sizey, source);
    return (float4)((float)v.x, (float)v.y, (float)v.z, 0.0f) * 1.5259022e-05f;
}

/* The pixel's own colour as the processor's full row task reads it: v x 1.5259022e-05. */
float4 MP_turnSourcePixel(int x, int y, int sizex, __global const ushort* source)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    return (float4)((float)source[i], (float)source[i + 1], (float)source[i + 2], 0.0f) * 1.5259022e-05f;
}

/* The source position of the pixel at (dx, dy) from the centre (cx, cy) under a turn by `angle` plus `twist`
 * per pixel of distance: the distance times scale ((1 / zoom) x 0.9995), the angle's phase index trunc(angle x
 * 10430.378) (0 beyond the range of an int or not finite), then (cx - d sin, d cos + cy). */
float2 MP_rotateSource(float dx, float dy, float cx, float cy, float angle, float twist, float scale, __global const float* sine)
{
#pragma OPENCL FP_CONTRACT OFF
    float rho = sqrt(dx * dx + dy * dy) * scale;
    float arg = ((MP_turnAtan2(dy, dx) + angle) + rho * twist) * 10430.378f;
    int k = (arg > -2147483648.0f && arg < 2147483648.0f) ? ((int)arg & 0xFFFF) : 0;
    float2 sc = MP_turnSinCos(k, sine);
    return (float2)(cx - rho * sc.x, rho * sc.y + cy);
}

/* A turn kernel's pixel: its source position, the sample or black, the finishing step of layer slot
 * `layerslot` and geometry slot `geometryslot`. */
void MP_rotatePixel(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* sine, float angle, float twist, float zoom, int centreslot, int layerslot, int geometryslot)
{
#pragma OPENCL FP_CONTRACT OFF
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float cx = (float)sizex * MP_slotUnit(params->p[centreslot][0]);
    float cy = (float)sizey * MP_slotUnit(params->p[centreslot][1]);
    float scale = (1.0f / zoom) * 0.9995f;
    float2 s = MP_rotateSource((float)x - cx, (float)y - cy, cx, cy, angle, twist, scale, sine);
    float4 color0 = MP_turnSourcePixel(x, y, sizex, source);
    float4 colore = MP_turnSampleOrBlack(s.x, s.y, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, layerslot, geometryslot, params);
}

/* MP_calcPixelHorizon: a small turn about the centre of slot 2, up to 600 arc minutes either way, with the zoom
 * of slot 1 (black outside). Always run over the whole image. Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelHorizon(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* sine)
{
#pragma OPENCL FP_CONTRACT OFF
    float s0 = MP_slotUnit(params->p[0][0]);
    float angle = (((1.0f - (s0 - 0.5f) / 18.0f) + 0.5f) - 0.75f) * 2.0f * MP_PI;
    float zoom = MP_slotUnit(params->p[1][0]) + 1.0f;
    MP_rotatePixel(sizex, sizey, source, dest, params, sine, angle, 0.0f, zoom, 2, 3, 4);
}
