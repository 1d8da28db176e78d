
/* ---- Geometric warps and path blurs ------------------------------------------------------------------------ */

/* A float that becomes an index or a count: not finite gives 0, the rest is truncated toward zero (held within
 * the range of a long). */
long MP_warpTrunc(float v)
{
    if (!isfinite(v))
        return 0;
    if (v >= 9.2233720e18f)
        return LONG_MAX;
    if (v <= -9.2233720e18f)
        return LONG_MIN;
    return (long)v;
}

/* The bilinear sample of the source at (x, y), 0 <= x and 0 <= y, through the shared sampler (columns trunc(x)
 * and trunc(x) + 1, rows trunc(y) and trunc(y) + 1, the second ones clamped to the image), alpha cleared. */
float4 MP_warpBilinear(float x, float y, int sizex, int sizey, __global const ushort* source)
{
    float4 c = MP_tex2D16intBilinear(x, y, sizex, sizey, source);
    c.w = 0.0f;
    return c;
}

/* The bilinear sample of the source at (sx, sy) when 0 <= sx < width and 0 <= sy < height, black elsewhere. */
float4 MP_warpSampleOrBlack(float sx, float sy, int sizex, int sizey, __global const ushort* source)
{
    if (sx >= 0.0f && sx < (float)sizex && sy >= 0.0f && sy < (float)sizey)
        return MP_warpBilinear(sx, sy, sizex, sizey, source);
    return (float4)(0.0f);
}

/* The finishing step of the warp kernels: the layer method of layer slot `layerslot` with its opacity, the
 * mask of geometry slot `geometryslot`, then the clamped and truncated write. */
void MP_warpFinish(__global ushort* dest, int x, int y, int sizex, int sizey, float4 color0, float4 colore, int layerslot, int geometryslot, STRUCTTYPE Params* params)
{
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, 0.0f, 0, layerslot, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, geometryslot, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* The phase of a wave or turn as a 16-bit index over one period of 65535 steps: the argument truncated, its low
 * 16 bits (also of negative values); not finite gives 0. */
int MP_warpPhase16(float v)
{
    return (int)(MP_warpTrunc(v) & 0xFFFF);
}

/* Sine and cosine of the wave at phase index t * u (u: index steps per unit of t), computed from the index. */
float MP_waveSin(float t, float u)
{
    return sin((float)MP_warpPhase16(t * u) * 1.5259022e-05f * MP_PI * 2.0f);
}

float MP_waveCos(float t, float u)
{
    return cos((float)MP_warpPhase16(t * u) * 1.5259022e-05f * MP_PI * 2.0f);
}

/* MP_calcPixelWaveDistort: the source sampled at a position moved by a sine wave along x + y and a cosine wave
 * along y - x and scaled by 1 / zoom about the centre (black outside), then brightened by up to 50 % where a
 * second wave pattern, shifted by the sample's luminance, peaks, as far as the "Wellenreflektion" curve of
 * slot 5 allows at that luminance. Every animation term is 0.4 times the CPU's. Always run over the whole
 * image. Layer slot 6, geometry slot 7. */
__kernel void MP_calcPixelWaveDistort(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float W = (float)sizex;
    float H = (float)sizey;
    float fx = MP_slotUnit(params->p[0][0]) * 3.0f * 2.0f * MP_PI;
    float fy = MP_slotUnit(params->p[1][0]) * 3.0f * 2.0f * MP_PI;
    float ax = MP_slotUnit(params->p[2][0]) * 0.1f;
    float ay = MP_slotUnit(params->p[3][0]) * 0.1f;
    float Z = 1.0f / (MP_slotUnit(params->p[4][0]) + 1.0f);
    float anim = isfinite(params->anim_count) ? params->anim_count * 0.4f : 0.0f;
    float iw = 1.0f / W;
    float ih = 1.0f / H;
    /* Phase index steps per pixel of the waves, for the multipliers 1, 3 and 1.7 (x) and 1, 3 and 2.1 (y). */
    float ux1 = iw * fx * 1.0f / 6.2831855f * 65535.0f;
    float ux3 = iw * fx * 3.0f / 6.2831855f * 65535.0f;
    float ux17 = iw * fx * 1.7f / 6.2831855f * 65535.0f;
    float uy1 = ih * fy * 1.0f / 6.2831855f * 65535.0f;
    float uy3 = ih * fy * 3.0f / 6.2831855f * 65535.0f;
    float uy21 = ih * fy * 2.1f / 6.2831855f * 65535.0f;
    float WA = W * ax;
    float HA = H * ay;
    float xf = (float)x;
    float yf = (float)y;

    float sx = ((WA * MP_waveSin((float)(x + y) + anim * 5.0f, ux1) + xf) * iw - 0.5f) * Z + 0.5f;
    float sy = ((HA * MP_waveCos((float)(y - x) - anim * 6.7f, uy1) + yf) * ih - 0.5f) * Z + 0.5f;
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = (float4)(0.0f);
    float SX = sx * W;
    float SY = sy * H;
    if (SX >= 0.0f && SX < W && SY >= 0.0f && SY < H) {
        float4 c = MP_warpBilinear(SX, SY, sizex, sizey, source);
        float lum = c.y * params->lumg + c.x * params->lumr + c.z * params->lumb;
        float nx = lum * W * 0.1f + xf;
        float ny = yf - lum * H * 0.1f;
        float x2 = ((WA * MP_waveSin(ny + nx + anim * 2.1f, ux3) * 1.5f + nx) * iw - 0.5f) * Z + 0.5f;
        float y2 = ((HA * MP_waveCos(ny - nx - anim * 2.5f, uy3) * 1.5f + ny) * ih - 0.5f) * Z + 0.5f;
        float X2 = x2 * W;
        float Y2 = y2 * H;
        float q = MP_waveCos(Y2 - X2 + anim * 1.9f, uy21) + MP_waveSin(Y2 + X2 - anim * 1.3f, ux17);
        float b = 1.0f - fabs(q) * 0.5f;
        b = (b * b) * (b * b) * 0.5f + 0.001f + 1.0f;
        float v = MP_cubicSplineFromCoefficients(lum, params);
        colore = b * c * v + (1.0f - v) * c;
    }
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 6, 7, params);
}
