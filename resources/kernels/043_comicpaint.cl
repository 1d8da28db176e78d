
/* MP_calcPixelComicPaint: a comic picture. Over every second row and column of the disc of slot 0 (radius up
 * to 50) the mean colour and the mean edge term |lum0 - lum1|^(p + 0.001) are taken, p = 1 - (slot 1 x 0.08 +
 * 0.82), lum0 the pixel's table index and lum1 the neighbour's value of the CPU's luminance plane; the mean
 * colour is solarised by slot 2 x 2 + 1, drawn over by the line colour of slot 4 where the edge term passes
 * 0.5, and posterised in steps of (0.3 - slot 3 x 0.3) x 0.99 + 0.005 of the luminance. Layer slot 5, geometry
 * slot 6. */
__kernel void MP_calcPixelComicPaint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_drawingPixel(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 6, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float lumf = MP_drawingLum(color0, params);
    /* The CPU reads the neighbours' luminances from its plane, with the weights held within 0..1. */
    float4 lw = (float4)(MP_slotUnit(params->lumr), MP_slotUnit(params->lumg), MP_slotUnit(params->lumb), 0.0f);
    int4 w14 = (int4)(MP_drawingWeight14(lw.x), MP_drawingWeight14(lw.y), MP_drawingWeight14(lw.z), 0);
    int lum0 = MP_drawingIndex(color0.y * lw.y + color0.x * lw.x + color0.z * lw.z);
    float slider = MP_slotValue(params->p[0][0]);
    int r = MP_drawingRadius(slider, 50.0f, params);
    int disc = MP_drawingDisc(slider, 50.0f, params);
    float e = 1.0f - (MP_slotUnit(params->p[1][0]) * 0.08f + 0.82f) + 0.001f;
    int2 rows = MP_drawingSpan(y, min(r, disc), sizey);
    float sl = 0.0f;
    float4 sum = (float4)(0.0f);
    int n = 0;
    for (int ky = rows.x; ky <= rows.y; ky += 2) {
        int h = MP_drawingHalfWidth(ky, disc, params);
        int2 cols = params->panoramamode ? (int2)(-h, h) : MP_drawingSpan(x, h, sizex);
        for (int kx = cols.x; kx <= cols.y; kx += 2) {
            float4 c1 = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            int lum1 = MP_drawingPlane(x + kx, y + ky, sizex, sizey, source, w14);
            sl += MP_drawingPow((float)abs(lum0 - lum1) * (1.0f / 65535.0f), e);
            sum += c1;
            n++;
        }
    }
    float edge = 0.0f;
    float4 mean = (float4)(0.0f);
    if (n > 0) {
        edge = sl / (float)n;
        mean = sum * (1.0f / (float)n);
    }
    float sol = fmod(lumf * (MP_slotValue(params->p[2][0]) * 2.0f + 1.0f), 2.0f);
    if (sol > 1.0f)
        sol = 1.0f - (sol - 1.0f);
    if (sol > 0.0f && lumf > 0.0f) {
        float len = sqrt(mean.x * mean.x + mean.y * mean.y + mean.z * mean.z);
        mean = len == 0.0f ? (float4)(0.57734996f, 0.57734996f, 0.57734996f, 0.0f) : mean / len;
        float mx = fmax(fmax(mean.x, mean.y), mean.z);
        mean = mean * (1.0f / mx * sol);
    }
    float g = (edge - 0.5f) * 2.0f;
    g = g < 0.0f ? 0.0f : sqrt(sqrt(g));
    float v = (1.0f - g) * (1.0f - g);
    float4 line = (float4)(MP_slotUnit(params->p[4][2]), MP_slotUnit(params->p[4][3]), MP_slotUnit(params->p[4][4]), 0.0f);
    float4 colore = log2(mean + 1.0f) * v + line * (1.0f - v);
    /* The gain divides by the luminance itself; a luminance of 0 or below, where that quotient is no number,
     * takes the CPU's divisor 0.001. */
    float step = (0.3f - MP_slotUnit(params->p[3][0]) * 0.3f) * 0.99f + 0.005f;
    float gain = (lumf - fmod(lumf, step)) / (lumf > 0.0f ? lumf : 0.001f);
    colore = colore * gain;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lumf, 0, 5, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
