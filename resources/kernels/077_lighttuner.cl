
/* ---- Relief and material shading ------------------------------------------------------------------------ */

/* LightTuner (here), WaxPaint, Plastics and AddReflector (their own fragments) treat the luminance as a height
 * field: the slope (gx, gy) of a pixel comes from its disc with signed distance weights W1 of the row and
 * column offsets (and their magnitudes W2), the normal (gx, gy, 1) is lit from the light position, and
 * |cos|^e x (e / 2 + 1) is the brightness factor. The neighbours' luminance is the dot product of their colour
 * with the luminance weights; the disc is the kernel shape of the kernel's own margin rule (MP_detailColumns),
 * never the record's; its rows are clipped at the top and bottom of the buffer, its columns wrap in panorama
 * mode. Every offset is visited. A direction without weights (an image one pixel wide or high) has no slope
 * there. Sliders, positions and colours read as 0 when they are no number and are held within 0..1. */

#define MP_RELIEF_LIGHT 0
#define MP_RELIEF_WAX 1
#define MP_RELIEF_PLASTIC 2
#define MP_RELIEF_REFLECTOR 3

/* W1 of offset d for radius r: Gaussian sign(d) / (r^2 pi) x exp(-d^2 / r^2), or the ramp sign(d) x r / (|d| + 1);
 * 0 at d = 0. */
float MP_reliefWeight(int d, int r, int gaussian)
{
    if (d == 0)
        return 0.0f;
    float s = d > 0 ? 1.0f : -1.0f;
    if (gaussian) {
        float rr = (float)(r * r);
        return s / (rr * MP_PI) * exp(-(float)(d * d) / rr);
    }
    return s * (float)r / (float)(abs(d) + 1);
}

/* trunc(v) held within 1..500. */
int MP_reliefClampRadius(float v)
{
    int r = v >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (v > 0.0f ? (int)v : 0);
    return max(r, 1);
}

/* Half-widths of a disc of radius up to 50 (made odd, at most 51): their column weights fit a private table. */
#define MP_RELIEF_TABLE_HALF 51

/* The slope (gx, gy) of pixel (x, y) with luminance lum0, radius r, disc radius disc and slope gain. */
float2 MP_reliefSlope(int x, int y, int sizex, int sizey, __global const ushort* source, float lum0, int r, int disc, int gaussian, float gain, STRUCTTYPE Params* params)
{
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float sw = 0.0f, sx = 0.0f, sy = 0.0f, sr = 0.0f;
    /* The column weights once per pixel rather than once per sample (an exponential each for the Gaussian). */
    float wtab[2 * MP_RELIEF_TABLE_HALF + 1];
    int tabled = disc < MP_RELIEF_TABLE_HALF;
    if (tabled)
        for (int d = -disc - 1; d <= disc + 1; d++)
            wtab[d + MP_RELIEF_TABLE_HALF] = MP_reliefWeight(d, r, gaussian);
    int2 rows = MP_frameRows(y, min(r, disc), 1, sizey);
    for (int ky = rows.x; ky <= rows.y; ky++) {
        int2 cols = MP_detailColumns(x, ky, disc, 1, sizex, params);
        float wy = MP_reliefWeight(ky, r, gaussian);
        for (int kx = cols.x; kx <= cols.y; kx++) {
            float4 c1 = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            float t = lum0 - dot(c1, lumkonv);
            float wx = tabled ? wtab[kx + MP_RELIEF_TABLE_HALF] : MP_reliefWeight(kx, r, gaussian);
            sw += fabs(wx);
            sx += t * wx;
            sy += t * wy;
        }
        if (cols.y >= cols.x)
            sr += (float)(cols.y - cols.x + 1) * fabs(wy);
    }
    return (float2)(sw > 0.0f ? gain * sx / sw : sx, sr > 0.0f ? gain * sy / sr : sy);
}

/* a^e for 0 <= a <= 1 and e > 0. */
float MP_reliefPow(float a, float e)
{
    a = fmin(a, 1.0f);
    return a > 0.0f ? pow(a, e) : 0.0f;
}

/* One pixel of the four shadings: the effect, then the layer method of the layer slot with its opacity and the
 * local masks of the slot after it. A pixel outside every mask keeps its source values. */
void MP_reliefPixel(int kind, int x, int y, int sizex, int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int layer = kind == MP_RELIEF_REFLECTOR ? 2 : 3;
    size_t i = ((size_t)y * sizex + x) * 3;
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, layer + 1, params);
    if (!(wmask > 0.0f)) {
        dest[i] = source[i];
        dest[i + 1] = source[i + 1];
        dest[i + 2] = source[i + 2];
        return;
    }
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    int ps = kind == MP_RELIEF_REFLECTOR ? 0 : 2;
    float px = MP_slotUnit(params->p[ps][0]) - 0.5f;
    float py = MP_slotUnit(params->p[ps][1]) - 0.5f;
    float s0 = kind == MP_RELIEF_REFLECTOR ? 1.0f : MP_slotUnit(params->p[0][0]);
    float e = kind == MP_RELIEF_REFLECTOR ? 8.001f : MP_slotUnit(params->p[1][0]) * 2.0f + 0.001f;
    float4 L;
    float gain = 1.0f;
    if (kind == MP_RELIEF_LIGHT) {
        L = (float4)(px * 0.5f, py * 0.5f, 0.1f, 0.0f);
    } else if (kind == MP_RELIEF_REFLECTOR) {
        L = (float4)(px * 0.5f, py * 0.5f, 0.15f, 0.0f);
    } else {
        L = (float4)(px, py, 0.1f, 0.0f);
        gain = 10.0f;
    }
    float lenL = sqrt(L.x * L.x + L.y * L.y + L.z * L.z);
    /* The radius without a loop step; the disc of the margin rule trunc(trunc(s0 x 50 x scale) x quality)
     * (AddReflector: trunc(trunc(50 x scale) x quality)). */
    float product = s0 * (float)MP_MAX_LT_KERNELSIZE * params->previewscalingfactor * params->unit_kernel_multiplier;
    int r = MP_reliefClampRadius(product);
    float m0 = s0 * (float)MP_MAX_LT_KERNELSIZE * params->previewscalingfactor;
    int margin = m0 >= 1048576.0f ? 1048576 : (m0 > 0.0f ? (int)m0 : 0);
    int disc = MP_reliefClampRadius((float)margin * params->unit_kernel_multiplier);
    int gaussian = kind == MP_RELIEF_LIGHT || kind == MP_RELIEF_REFLECTOR;
    float2 g = MP_reliefSlope(x, y, sizex, sizey, source, lum0, r, disc, gaussian, gain, params);
    float4 colore;
    if (kind == MP_RELIEF_REFLECTOR) {
        float c = (g.y * L.y + g.x * L.x + L.z * 0.125f) / (sqrt(g.y * g.y + g.x * g.x + 0.015625f) * lenL);
        float o = MP_reliefPow(fabs(c), 8.001f) * (8.001f * 0.5f + 1.0f) * (lum0 * 0.95f) * lenL;
        float4 V = (float4)(MP_slotUnit(params->p[1][2]), MP_slotUnit(params->p[1][3]), MP_slotUnit(params->p[1][4]), 0.0f);
        float m = 1.0f / (fmax(V.x, fmax(V.y, V.z)) + 0.001f);
        colore = color0 + V * (m * o);
    } else {
        float c = (g.y * L.y + g.x * L.x + L.z) / (sqrt(g.y * g.y + g.x * g.x + 1.0f) * lenL);
        float f = MP_reliefPow(fabs(c), e) * (e * 0.5f + 1.0f);
        colore = kind == MP_RELIEF_PLASTIC ? fmax(color0, (float4)(f)) : color0 * f;
    }
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, layer, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelLightTuner: relights the picture, colour x factor. Gaussian weights, radius "Radius" (slot 0) x 50,
 * exponent "Lichtschärfe" (slot 1) x 2 + 0.001, light ((px - 0.5) / 2, (py - 0.5) / 2, 0.1) from slot 2; layer
 * slot 3, geometry slot 4. */
__kernel void MP_calcPixelLightTuner(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    MP_reliefPixel(MP_RELIEF_LIGHT, get_global_id(0), get_global_id(1), sizex, sizey, source, dest, params);
}
