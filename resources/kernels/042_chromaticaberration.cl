
/* MP_calcPixelChromaticAberration: where a pixel's colour differs from its similar-luminance surroundings (a
 * disc of radius r = slot 0 x 50, every row and column, weighted by exp(-min((kx^2 + ky^2) / r^2, 1)) /
 * (|lum0 - lum1| + 0.05)), its colour is pulled towards its own luminance by t = (0.3333 x mean colour
 * distance - 0.02) x power, power = slot 1 x 20, held within 0..1. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelChromaticAberration(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    int r = MP_drawingRadius(slider, 50.0f, params);
    int disc = MP_drawingDisc(slider, 50.0f, params);
    float invr2 = 1.0f / (float)(r * r);
    int2 rows = MP_drawingSpan(y, min(r, disc), sizey);
    float sw = 0.0f;
    float sd = 0.0f;
    for (int ky = rows.x; ky <= rows.y; ky++) {
        int2 cols = MP_frameClipColumns(x, MP_drawingHalfWidth(ky, disc, params), 1, sizex, params);
        for (int kx = cols.x; kx <= cols.y; kx++) {
            float4 c1 = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            float4 dc = fabs(color0 - c1);
            float w = MYEXP(-fmin((float)(kx * kx + ky * ky) * invr2, 1.0f)) / (fabs(lum0 - dot(c1, lumkonv)) + 0.05f);
            sw += w;
            sd += (dc.x + dc.y + dc.z) * w;
        }
    }
    float t = sw > 0.0f ? (sd * 0.3333f / sw - 0.02f) * (MP_slotValue(params->p[1][0]) * 20.0f) : 0.0f;
    t = clamp(t, 0.0f, 1.0f);
    float4 colore = color0 * (1.0f - t) + t * lum0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
