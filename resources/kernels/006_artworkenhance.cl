
/* MP_calcPixelArtworkEnhance: two passes over the window. The first forms the bilateral mean luminance qm
 * around the pixel's own, the second the detail of the luminances around qm with the power
 * 0.5 - s1 x 0.5 + 0.002 ("Detail", held to 0..1 as on the CPU); the gain is 1 + detail. The mean is summed
 * as offsets from the pixel's own luminance, so that a uniform window gives that luminance exactly and adds no
 * detail, as on the CPU: a plain weighted sum is off by a rounding there, which the power near Detail 1 turns
 * into a whole +-1 (a clipped highlight or a flat sky doubled or blackened). Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelArtworkEnhance(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    float p = 0.5f - MP_slotUnit(params->p[1][0]) * 0.5f + 0.002f;
    MP_DetailWindow win = MP_detailWindow(y, sizey, params);
    int s = win.s;
    float wsum = 0.0f;
    float lsum = 0.0f;
    for (int ky = win.rows.x; ky <= win.rows.y; ky += s) {
        int2 cols = MP_detailColumns(x, ky, win.disc, s, sizex, params);
        for (int kx = cols.x; kx <= cols.y; kx += s) {
            float l = dot(MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source), lumkonv);
            float w = MP_detailSpatial(kx, ky, win.invr2) / (fabs(lum0 - l) + 0.001f);
            wsum += w;
            lsum += (l - lum0) * w;
        }
    }
    float4 colore = color0;
    if (wsum > 0.0f) {
        float qm = lum0 + lsum / wsum;
        float wsum2 = 0.0f;
        float det = 0.0f;
        for (int ky = win.rows.x; ky <= win.rows.y; ky += s) {
            int2 cols = MP_detailColumns(x, ky, win.disc, s, sizex, params);
            for (int kx = cols.x; kx <= cols.y; kx += s) {
                float l = dot(MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source), lumkonv);
                float d = qm - l;
                float a = fabs(d);
                float w = MP_detailSpatial(kx, ky, win.invr2) / (a + 0.001f);
                wsum2 += w;
                det += MP_detailSigned(d, w * MP_detailPow(a, p));
            }
        }
        colore = color0 * (det / wsum2 + 1.0f);
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
