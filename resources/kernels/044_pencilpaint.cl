
/* MP_calcPixelPencilPaint: a pencil sketch. Over the disc of radius max(2, trunc(25 x scale x quality)), every
 * row and column, the mean edge term S / n = mean of |lum0 - lum1|^(p + 0.001), p = 1 - (slot 0 x 0.16 + 0.74),
 * lum0 the pixel's table index and lum1 the neighbour's value of the CPU's luminance plane, gives J = (S / n -
 * 0.4) x 1.66666 and the stroke K = J^hardness (0 for J < 0), hardness = (1 - slot 1) x 0.5 + 0.4, J taken on
 * the 16-bit steps of the CPU's table index; the spline L of slot 2 at the pixel's luminance index fades
 * the sketch over the picture: (1 - L) x colour + L x (1 - K). Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelPencilPaint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
#pragma OPENCL FP_CONTRACT OFF
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_drawingPixel(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 4, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float lum0 = MP_drawingLum(color0, params);
    /* The CPU takes the pixel's index with the weights held within 0..1 and its plane with the record's. */
    int i0 = MP_drawingIndex(color0.y * MP_slotUnit(params->lumg) + color0.x * MP_slotUnit(params->lumr) +
                             color0.z * MP_slotUnit(params->lumb));
    int4 w14 = (int4)(MP_drawingWeight14(params->lumr), MP_drawingWeight14(params->lumg),
                      MP_drawingWeight14(params->lumb), 0);
    float rv = params->previewscalingfactor * 25.0f * params->unit_kernel_multiplier;
    int r = max(rv >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (rv > 0.0f ? (int)rv : 0), 2);
    /* The disc of the margin rule never holds fewer rows than the radius of 2. */
    int disc = max(MP_drawingDisc(1.0f, 25.0f, params), r);
    float e = 1.0f - (MP_slotUnit(params->p[0][0]) * 0.16f + 0.74f) + 0.001f;
    float hardness = (1.0f - MP_slotUnit(params->p[1][0])) * 0.5f + 0.4f;
    int2 rows = MP_drawingSpan(y, min(r, disc), sizey);
    float sum = 0.0f;
    int n = 0;
    for (int ky = rows.x; ky <= rows.y; ky++) {
        int2 cols = MP_frameClipColumns(x, MP_drawingHalfWidth(ky, disc, params), 1, sizex, params);
        for (int kx = cols.x; kx <= cols.y; kx++) {
            int lum1 = MP_drawingPlane(x + kx, y + ky, sizex, sizey, source, w14);
            sum += MP_drawingPow((float)abs(i0 - lum1) * (1.0f / 65535.0f), e);
        }
        n += cols.y - cols.x + 1;
    }
    float J = ((n > 0 ? sum / (float)n : 0.0f) - 0.4f) * 1.66666f;
    float K = 0.0f;
    if (!(J < 0.0f)) {
        /* The CPU's index of J, wrapped to 16 bits; beyond the integers (or no number) entry 0. */
        float v = J * 65535.0f;
        int i = (v >= 0.0f && v < 2147483520.0f) ? ((int)v & 0xFFFF) : 0;
        K = MP_drawingPow((float)i * (1.0f / 65535.0f), hardness);
    }
    /* The spline at the index, as the CPU's table holds it. */
    float L = MP_cubicSplineFromCoefficients((float)i0 * (1.0f / 65535.0f), params);
    float4 colore = (1.0f - L) * color0 + L * (1.0f - K);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
