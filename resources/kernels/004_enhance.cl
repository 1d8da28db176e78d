
/* ---- Detail enhancers ----------------------------------------------------------------------------------- */

/* The four detail kernels (Enhance, ColorEnhance, ArtworkEnhance, Oilpaint) walk the neighbourhood frame
 * with the radius of slot 0 (at most MP_MAX_EH_KERNELSIZE), their rows on the step grid also in panorama
 * mode, the half-widths those of the kernel shape of the runner's margin (MP_detailColumns), and weigh each
 * sample by a spatial factor / (|difference| + 0.001), the neighbours' luminance being the dot product of
 * their colour with the luminance weights. Enhance reads its spatial factor from the host's weight table,
 * the one its CPU road reads (exp(-(kx^2 + ky^2) / (2 r^2)) through the engine's exponential table); the
 * others compute exp(-(kx^2 + ky^2) / r^2) without tables. A window that holds no sample (a loop step above the radius at
 * the top rows) leaves the effect as the source colour. Each kernel takes its local-mask weight first; a
 * pixel outside every mask is written back as it is. */

/* A slider as the kernels read it: a value that is no number (a damaged preset) counts as 0. */
float MP_detailSlider(float v)
{
    return isfinite(v) ? v : 0.0f;
}

/* The spatial factor exp(-(kx^2 + ky^2) / r^2) of a sample; invr2 = 1 / r^2. */
float MP_detailSpatial(int kx, int ky, float invr2)
{
    return MYEXP(-(float)(kx * kx + ky * ky) * invr2);
}

/* a^p for a >= 0 that stays finite at a = 0 for every exponent (0 for p > 0, else 1). */
float MP_detailPow(float a, float p)
{
    return a > 0.0f ? MYPOW(a, p) : (p > 0.0f ? 0.0f : 1.0f);
}

/* Column offsets, first (x) and last (y), of row offset ky of the window of pixel column x for the disc of
 * radius disc and step s. The half-width is that of the kernel shape the runner builds for the kernel's
 * margin, and the CPU kernels take the same one (disc x (1 - (|ky| / disc)^(2 / e))^(e / 2) with e the
 * record's kernel exponent, truncated, made odd, at most 500). It is computed here from the disc radius rather
 * than read from the record, so a slider beyond the runner's range still gives the CPU's shape. The offsets
 * are clipped to the row unless panorama mode wraps them round. */
int2 MP_detailColumns(int x, int ky, int disc, int s, int sizex, STRUCTTYPE Params* params)
{
    float e = params->kernel_exponent;
    if (!(e >= 0.0f))
        e = 0.0f;
    float rf = (float)disc;
    float w = rf * pow(1.0f - pow((float)abs(ky) * (1.0f / rf), 2.0f / e), e * 0.5f);
    int h = w >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (w > 0.0f ? (int)w : 0);
    if (h % 2 == 0)
        h += 1;
    h = min(h, MP_MAX_KERNEL_HEIGHT);
    return MP_frameClipColumns(x, h, s, sizex, params);
}

/* The disc radius of the margin rule, as the runner takes it for its kernel shape: trunc(trunc(s0 x 500 x
 * scale) x quality), held within 1..500. */
int MP_detailDisc(float slider, STRUCTTYPE Params* params)
{
    float m = slider * (float)MP_MAX_EH_KERNELSIZE * params->previewscalingfactor;
    int margin = m >= 1.0e9f ? 1000000000 : (m > -1.0e9f ? (int)m : -1000000000);
    float d = (float)margin * params->unit_kernel_multiplier;
    int disc = d >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (d > 0.0f ? (int)d : 0);
    return max(disc, 1);
}

/* The window of a detail kernel around row y: radius r and step s from the radius slider of slot 0 (at most
 * MP_MAX_EH_KERNELSIZE), the reciprocal 1 / r^2 of the spatial weight, the disc radius of the kernel shape,
 * and the first (x) and last (y) row offset on the step grid, within both r and the disc. */
typedef struct {
    int r;
    int s;
    int disc;
    float invr2;
    int2 rows;
} MP_DetailWindow;

MP_DetailWindow MP_detailWindow(int y, int sizey, STRUCTTYPE Params* params)
{
    MP_DetailWindow win;
    float slider = MP_detailSlider(params->p[0][0]);
    int2 rs = MP_frameRadius(slider, (float)MP_MAX_EH_KERNELSIZE, params);
    win.r = rs.x;
    win.s = rs.y;
    win.disc = MP_detailDisc(slider, params);
    win.invr2 = 1.0f / (float)(win.r * win.r);
    win.rows = MP_frameRows(y, min(win.r, win.disc), win.s, sizey);
    return win;
}

/* Whether the record holds the kernel shape of disc radius disc for the radius slider's value. Before every
 * run the host builds the shape of the runner's radius, max(1, trunc(max(1, margin) x quality)), into lx when
 * that radius is at most 500: the half-widths the CPU road reads, computed once per run. It differs from the
 * disc only where the quality lifts a zero margin or reaches past the table. */
bool MP_detailShapeInRecord(float slider, int disc, STRUCTTYPE Params* params)
{
    if (!isfinite(slider))
        return false; /* the host's margin of a damaged slider is not the one the window takes */
    float m = slider * (float)MP_MAX_EH_KERNELSIZE * params->previewscalingfactor;
    int margin = m >= 1.0e9f ? 1000000000 : (m > -1.0e9f ? (int)m : -1000000000);
    float d = (float)max(margin, 1) * params->unit_kernel_multiplier;
    int radius = d >= 1.0e9f ? 1000000000 : (d > 0.0f ? (int)d : 0);
    return max(radius, 1) == disc;
}

/* Columns of row offset ky as MP_detailColumns gives them, the half-width read from the record where it holds
 * the disc's shape. */
int2 MP_detailRecordColumns(int x, int ky, int disc, int s, int sizex, bool inRecord, STRUCTTYPE Params* params)
{
    if (!inRecord)
        return MP_detailColumns(x, ky, disc, s, sizex, params);
    int h = clamp((int)params->lx[MP_MAX_KERNEL_HEIGHT + ky], 0, MP_MAX_KERNEL_HEIGHT);
    return MP_frameClipColumns(x, h, s, sizex, params);
}

/* The spatial weight of sample (kx, ky) in the host's table: element 0 the radius the table was built for,
 * then its rows -r..r of MP_WEIGHT_ROW entries each, column offset 0 in the middle of a row. A table of
 * another radius than the window's (which the runner never hands over) gives the same Gaussian computed
 * here, so no read leaves the table. */
#define MP_WEIGHT_ROW (2 * MP_MAX_KERNEL_HEIGHT + 1)

float MP_detailTableWeight(__global const float* weights, int kx, int ky, int r, float invr2)
{
    if ((int)weights[0] != r || ky < -r || ky > r || kx < -MP_MAX_KERNEL_HEIGHT || kx > MP_MAX_KERNEL_HEIGHT)
        return MYEXP(-(float)(kx * kx + ky * ky) * invr2 * 0.5f);
    return weights[1 + (ky + r) * MP_WEIGHT_ROW + MP_MAX_KERNEL_HEIGHT + kx];
}

/* Signed term t with the sign of the difference d (d = 0 counts as positive). */
float MP_detailSigned(float d, float t)
{
    return d < 0.0f ? -t : t;
}

/* MP_calcPixelEnhance: the signed square-root detail of the luminance differences, weighted bilaterally,
 * turned into a macro gain (1 + 1.3 x detail on the colour) and a micro push (5 x detail along the colour's
 * direction), mixed by "Mikrodetail" (s2) and applied with the strength "Makrodetail" (s1); the mask curve
 * of slot 3 (runner's spline coefficients) weighs it by the base luminance. Layer slot 4, geometry slot 5.
 * weights: the host's spatial weight table (MP_detailTableWeight). */
__kernel void MP_calcPixelEnhance(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* weights)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 5, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float s1 = MP_detailSlider(params->p[1][0]);
    float s2 = MP_detailSlider(params->p[2][0]);
    MP_DetailWindow win = MP_detailWindow(y, sizey, params);
    bool inRecord = MP_detailShapeInRecord(params->p[0][0], win.disc, params);
    int s = win.s;
    float wsum = 0.0f;
    float det = 0.0f;
    for (int ky = win.rows.x; ky <= win.rows.y; ky += s) {
        int2 cols = MP_detailRecordColumns(x, ky, win.disc, s, sizex, inRecord, params);
        for (int kx = cols.x; kx <= cols.y; kx += s) {
            float l = dot(MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source), lumkonv);
            float d = lum0 - l;
            float a = fabs(d);
            float w = MP_detailTableWeight(weights, kx, ky, win.r, win.invr2) / (a + 0.001f);
            wsum += w;
            det += MP_detailSigned(d, w * MYSQRT(a));
        }
    }
    float4 colore = color0;
    if (wsum > 0.0f) {
        det = det / wsum;
        float4 dir = dot(color0, color0) > 0.0f ? MYNORMALIZE(color0) : (float4)(0.0f);
        float4 micro = color0 + dir * (det * MP_TM_MIKRO_MUL);
        float4 macro = color0 * (det * MP_TM_MAKRO_MUL + 1.0f);
        colore = (micro * s2 + macro * (1.0f - s2)) * s1 + color0 * (1.0f - s1);
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 1, 4, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
