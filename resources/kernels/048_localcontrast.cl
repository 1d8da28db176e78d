/* ---- Local contrast, local contour, colour contrast and image bloom -------------------------------------- */

/* The four kernels compare each pixel with a weighted mean of the disc around it (radius slot 0, at most
 * MP_MAX_BL_KERNELSIZE): rows on the step grid within the radius and the disc of the kernel's margin rule,
 * clipped at the top and bottom (in panorama mode a clipped first row starts at -y exactly, as on the CPU),
 * columns by the disc's half-widths (MP_detailColumns), wrapping in panorama mode. A sample of the three
 * contrast kernels weighs exp(-(kx^2 + ky^2) / (2 r^2)) / (|lum0 - lum1| + 0.01), one of the bloom
 * exp(-(kx^2 + ky^2) / r^2); the neighbours'
 * luminance being the dot product of their colour with the luminance weights; curves come from the runner's
 * spline coefficients. A window that holds no sample (a loop step wider than the radius at the first row)
 * is flat: its mean is the pixel itself. */

/* First (x) and last (y) row offset of the window of row y. */
int2 MP_contrastRows(int y, int r, int s, int sizey, STRUCTTYPE Params* params)
{
    int first = -r;
    if (y + first < 0)
        first = params->panoramamode ? -y : first + ((-(y + first) + s - 1) / s) * s;
    int last = y + r >= sizey - 1 ? sizey - 1 - y : r;
    return (int2)(first, last);
}

/* The window's weighted sums: luminance (sv), colour (sc, with `colours`), weights (sw) and samples (n). */
typedef struct {
    float sv;
    float4 sc;
    float sw;
    int n;
} MP_ContrastSums;

MP_ContrastSums MP_contrastWindow(int x, int y, int sizex, int sizey, __global const ushort* source, float lum0, int bilateral, int colours, STRUCTTYPE Params* params)
{
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float slider = MP_slotValue(params->p[0][0]);
    int2 rs = MP_frameRadius(slider, (float)MP_MAX_BL_KERNELSIZE, params);
    int r = rs.x;
    int s = rs.y;
    int disc = MP_detailDisc(slider, params);
    /* The bilateral kernels weigh exp(-(kx^2 + ky^2) / (2 r^2)) as the CPU's weight table does: with r^2 the
     * narrower window moved the mean enough that the contour kernel's strength x 20 turned it into large steps.
     * The bloom keeps its Gaussian falloff over r^2. */
    float invr2 = 1.0f / (float)(bilateral ? 2 * r * r : r * r);
    MP_ContrastSums q;
    q.sv = 0.0f;
    q.sc = (float4)(0.0f);
    q.sw = 0.0f;
    q.n = 0;
    int2 rows = MP_contrastRows(y, min(r, disc), s, sizey, params);
    for (int ky = rows.x; ky <= rows.y; ky += s) {
        int2 cols = MP_detailColumns(x, ky, disc, s, sizex, params);
        for (int kx = cols.x; kx <= cols.y; kx += s) {
            float4 c1 = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            float l = dot(c1, lumkonv);
            float w = MYEXP(-(float)(kx * kx + ky * ky) * invr2);
            if (bilateral)
                w = native_divide(w, fabs(lum0 - l) + 0.01f);
            q.sw += w;
            q.sv += l * w;
            if (colours)
                q.sc += c1 * w;
            q.n++;
        }
    }
    return q;
}

/* The contrast response x^(1 + 4x) of a difference x >= 0. */
float MP_contrastResponse(float x)
{
    return MP_detailPow(x, 1.0f + 4.0f * x);
}

/* The kernels' common start: the pixel, its mask weight (geometry slot `geo`); false when the mask leaves the
 * pixel as it is, which is then written. */
bool MP_contrastBegin(int x, int y, int sizex, int sizey, __global const ushort* source, __global ushort* dest, int geo, float4* color0, float* wmask, STRUCTTYPE Params* params)
{
    *color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    *wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, geo, params);
    if (!(*wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, *color0);
        return false;
    }
    return true;
}

/* MP_calcPixelLocalContrast: Lnew = L +- (|L - mean|)^(1 + 4 |L - mean|) x strength, strength = (s1 - 0.25) x 5
 * ("Stärke"), the colour scaled by Lnew / (L + 0.001); mask curve slot 2, layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelLocalContrast(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0;
    float wmask;
    if (!MP_contrastBegin(x, y, sizex, sizey, source, dest, 4, &color0, &wmask, params))
        return;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float strength = (MP_slotValue(params->p[1][0]) - 0.25f) * 5.0f;
    MP_ContrastSums q = MP_contrastWindow(x, y, sizex, sizey, source, lum0, 1, 0, params);
    float mean = q.n > 0 && q.sw > 0.0f ? q.sv / q.sw : lum0;
    float diff = lum0 - mean;
    float t = MP_contrastResponse(fabs(diff));
    float lnew = diff >= 0.0f ? lum0 + t * strength : lum0 - t * strength;
    float4 colore = clamp(color0 * (lnew / (lum0 + 0.001f)), 0.0f, 1.0f);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 1, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelLocalContour: each channel c becomes k c^2 + c with k = |L - mean| x strength x 20, strength =
 * (s1 - 0.5) x 3; mask curve slot 2, layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelLocalContour(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0;
    float wmask;
    if (!MP_contrastBegin(x, y, sizex, sizey, source, dest, 4, &color0, &wmask, params))
        return;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float strength = (MP_slotUnit(params->p[1][0]) - 0.5f) * 3.0f;
    MP_ContrastSums q = MP_contrastWindow(x, y, sizex, sizey, source, lum0, 1, 0, params);
    float mean = q.n > 0 && q.sw > 0.0f ? q.sv / q.sw : lum0;
    float k = 1.0f - (1.0f - fabs(lum0 - mean) * (strength * 20.0f));
    float4 colore = clamp((color0 * k) * color0 + color0, 0.0f, 1.0f);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 1, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelColorContrast: each channel against the bilateral mean colour, pushed by the contrast response
 * of its own difference, strength = (s1 - 0.25) x 8; mask curve slot 2, layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelColorContrast(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0;
    float wmask;
    if (!MP_contrastBegin(x, y, sizex, sizey, source, dest, 4, &color0, &wmask, params))
        return;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float strength = (MP_slotValue(params->p[1][0]) - 0.25f) * 8.0f;
    MP_ContrastSums q = MP_contrastWindow(x, y, sizex, sizey, source, lum0, 1, 1, params);
    float4 m = q.n > 0 && q.sw > 0.0f ? q.sc / q.sw : color0;
    float s7 = strength / 7.0f;
    float base = (1.0f - s7) * lum0;
    float inv = 1.0f / (lum0 + 0.001f);
    float4 d = color0 - m;
    float4 t;
    t.x = MP_detailSigned(d.x, strength * MP_contrastResponse(fabs(d.x)));
    t.y = MP_detailSigned(d.y, strength * MP_contrastResponse(fabs(d.y)));
    t.z = MP_detailSigned(d.z, strength * MP_contrastResponse(fabs(d.z)));
    t.w = 0.0f;
    float4 colore = clamp((m * s7 + base + t) * color0 * inv, 0.0f, 1.0f);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 1, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
