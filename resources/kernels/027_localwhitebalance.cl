
/* ---- Neighbourhood colour and drawing operators --------------------------------------------------------- */

/* Local white balance (here), chromatic-aberration correction, comic and pencil drawing (their own fragments)
 * read a neighbourhood of the source. Each builds its disc as its CPU kernel does, from the margin rule of
 * its own radius (never from the record's half-widths): the disc radius trunc(trunc(slider x maxsize x scale)
 * x quality) within 1..500, and its rows' half-widths those of the runner's kernel shape of that radius. The
 * rows stay within the kernel's radius and the disc and are clipped at the top and bottom; the columns are
 * clipped to the row or, in panorama mode, wrapped round. Every slider and colour that is no number reads as
 * 0. */

/* The disc radius of the margin rule for a radius slider of maxsize pixels, held within 1..500. */
int MP_drawingDisc(float slider, float maxsize, STRUCTTYPE Params* params)
{
    float m = slider * maxsize * params->previewscalingfactor;
    int margin = m >= 1.0e9f ? 1000000000 : (m > -1.0e9f ? (int)m : -1000000000);
    float d = (float)margin * params->unit_kernel_multiplier;
    int disc = d >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (d > 0.0f ? (int)d : 0);
    return max(disc, 1);
}

/* The half-width of row offset ky of the kernel shape of radius disc: disc x (1 - (|ky| / disc)^(2 / e))^(e / 2)
 * with e the record's kernel exponent (below 0 or no number: 0), truncated, made odd, at most 500. */
int MP_drawingHalfWidth(int ky, int disc, STRUCTTYPE Params* params)
{
    float e = params->kernel_exponent;
    if (!(e >= 0.0f))
        e = 0.0f;
    float rf = (float)disc;
    float w = rf * pow(1.0f - pow((float)abs(ky) * (1.0f / rf), 2.0f / e), e * 0.5f);
    int h = w >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (w > 0.0f ? (int)w : 0);
    if (h % 2 == 0)
        h += 1;
    return min(h, MP_MAX_KERNEL_HEIGHT);
}

/* The radius max(1, trunc(slider x maxsize x scale x quality)), at most 500. */
int MP_drawingRadius(float slider, float maxsize, STRUCTTYPE Params* params)
{
    float v = slider * maxsize * params->previewscalingfactor * params->unit_kernel_multiplier;
    int r = v >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (v > 0.0f ? (int)v : 0);
    return max(r, 1);
}

/* First (x) and last (y) offset of a window that reads every `step`-th row or column from -pos (when pos is
 * closer to the edge than the radius) or -radius, and stops at the last row or column of the image. */
int2 MP_drawingSpan(int pos, int radius, int size)
{
    return (int2)(pos < radius ? -pos : -radius, pos + radius >= size - 1 ? size - 1 - pos : radius);
}

/* a^e for a >= 0 as the CPU's power tables hold it, also at a = 0: 0 for e > 0, 1 for e = 0 and infinity for
 * e < 0. */
float MP_drawingPow(float a, float e)
{
    if (a > 0.0f)
        return powr(a, e);
    return e > 0.0f ? 0.0f : (e == 0.0f ? 1.0f : INFINITY);
}

/* The luminance of a colour as the drawing kernels compare it: the dot product with the luminance weights,
 * in the CPU's order of terms and, like the CPU, without fused multiply-adds (a luminance that lands on a
 * table step must truncate to the same index). */
float MP_drawingLum(float4 c, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
    return c.y * params->lumg + c.x * params->lumr + c.z * params->lumb;
}

/* The pixel (x, y) as the CPU reads it: each 16-bit value times the single-precision 1/65535 (1.5259022e-05).
 * Its luminance index trunc(lum x 65535) lands exactly on an integer for every grey, so the read must be the
 * CPU's to the last bit (a division by 65535 rounds some of them the other way). */
float4 MP_drawingPixel(int x, int y, int sizex, __global const ushort* image)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    return (float4)((float)image[i], (float)image[i + 1], (float)image[i + 2], 0.0f) * 1.5259022e-05f;
}

/* The CPU's table index of a 0..1 value: trunc(v x 65535) within 0..65535 (no number: 0). */
int MP_drawingIndex(float v)
{
    float f = v * 65535.0f;
    return f > 0.0f ? (f < 65535.0f ? (int)f : 65535) : 0;
}

/* A luminance weight in the CPU's 14-bit fixed point: trunc(w x 16384), held within +-2^20. */
int MP_drawingWeight14(float w)
{
    float v = w * 16384.0f;
    if (!(v > -1048576.0f && v < 1048576.0f))
        return v >= 1048576.0f ? 1048576 : (v <= -1048576.0f ? -1048576 : 0);
    return (int)v;
}

/* The value of the CPU's 16-bit luminance plane at the pixel (x, y) (x wrapped into the row) from its 16-bit
 * channels and the 14-bit weights w (r, g, b): (wb B + wg G + wr R) >> 14 within 0..65535. Comic and pencil
 * drawing compare their neighbours on this plane as the CPU does, so that the power of the small differences
 * of nearly flat surroundings sees the same values on both roads. */
int MP_drawingPlane(int x, int y, int sizex, int sizey, __global const ushort* image, int4 w)
{
    x = MP_wrapIndex(x, sizex);
#ifdef MP_PANORAMA_VERTIKAL
    y = MP_wrapIndex(y, sizey);
#endif
    size_t i = ((size_t)y * sizex + x) * 3;
    long s = ((long)w.z * image[i + 2] + (long)w.y * image[i + 1] + (long)w.x * image[i]) >> 14;
    return (int)clamp(s, 0L, 65535L);
}

/* MP_calcPixelLocalWhitebalance: the colour of the surroundings, a bilateral mean over the disc of slot 0
 * (radius up to 500, every step-th row and column, the step from the device's loop-step multiplier, the rows
 * on the step grid also in panorama mode) weighted by exp(-(kx^2 + ky^2) / r^2) / (|lum0 - lum1| + 0.005),
 * squared and normalised to its largest channel; the pixel is pushed away from it by the strength slot 1 x
 * 0.45. Layer slot 2, geometry slot 3. A window without a sample keeps the pixel. */
__kernel void MP_calcPixelLocalWhitebalance(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 3, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float slider = MP_slotValue(params->p[0][0]);
    int2 rs = MP_frameRadius(slider, 500.0f, params);
    int r = rs.x;
    int s = rs.y;
    int disc = MP_drawingDisc(slider, 500.0f, params);
    float invr2 = 1.0f / (float)(r * r);
    int2 rows = MP_frameRows(y, min(r, disc), s, sizey);
    float4 sum = (float4)(0.0f);
    float sw = 0.0f;
    for (int ky = rows.x; ky <= rows.y; ky += s) {
        int2 cols = MP_frameClipColumns(x, MP_drawingHalfWidth(ky, disc, params), s, sizex, params);
        for (int kx = cols.x; kx <= cols.y; kx += s) {
            float4 c1 = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            float w = MYEXP(-(float)(kx * kx + ky * ky) * invr2) / (fabs(lum0 - dot(c1, lumkonv)) + 0.005f);
            sum += c1 * w;
            sw += w;
        }
    }
    if (!(sw > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 a = clamp(sum / sw, 0.0f, 1.0f);
    a = a * a;
    float mx = fmax(fmax(a.x, a.y), a.z);
    if (mx > 0.0f)
        a = a * (1.0f / mx);
    float avg = (a.x + a.y + a.z) * 0.33333f + 1.0f;
    float st = MP_slotValue(params->p[1][0]) * 0.45f;
    float4 d = avg - a;
    float4 colore = (d * d * st + (1.0f - st)) * color0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
