
/* MP_calcPixelColorEnhance: the detail of MP_calcPixelEnhance with the power p = 1 - s1 x 0.5 of the
 * luminance differences ("Makrodetail"), applied only where the weighted mean colour of the window points
 * the way of the colour of slot 3: the closeness v = (1 - sd / 3)^24 of the two normalised directions
 * (sd the sum of their absolute differences) fades the gain to 1. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelColorEnhance(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    float p = 1.0f - MP_detailSlider(params->p[1][0]) * 0.5f;
    float s2 = MP_detailSlider(params->p[2][0]);
    float4 target = (float4)(MP_detailSlider(params->p[3][2]), MP_detailSlider(params->p[3][3]), MP_detailSlider(params->p[3][4]), 0.0f);
    MP_DetailWindow win = MP_detailWindow(y, sizey, params);
    int s = win.s;
    float wsum = 0.0f;
    float det = 0.0f;
    float4 csum = (float4)(0.0f);
    for (int ky = win.rows.x; ky <= win.rows.y; ky += s) {
        int2 cols = MP_detailColumns(x, ky, win.disc, s, sizex, params);
        for (int kx = cols.x; kx <= cols.y; kx += s) {
            float4 c = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            float d = lum0 - dot(c, lumkonv);
            float a = fabs(d);
            float w = MP_detailSpatial(kx, ky, win.invr2) / (a + 0.001f);
            wsum += w;
            det += MP_detailSigned(d, w * MP_detailPow(a, p));
            csum += c * w;
        }
    }
    float4 colore = color0;
    if (wsum > 0.0f) {
        det = det / wsum;
        float4 mean = csum / wsum + (float4)(0.001f, 0.001f, 0.001f, 0.0f);
        float4 tgt = target + (float4)(0.001f, 0.001f, 0.001f, 0.0f);
        float4 nm = MYNORMALIZE(mean);
        float4 nt = MYNORMALIZE(tgt);
        float sd = fabs(nt.x - nm.x) + fabs(nt.y - nm.y) + fabs(nt.z - nm.z);
        float v = MP_detailPow(fmax(1.0f - sd / 3.0f, 0.0f), 24.0f);
        float n = length(color0);
        float g = v * ((MP_TM_MIKRO_MUL * det / (n + 0.001f) + 1.0f) * s2 + (det + 1.0f) * (1.0f - s2)) + (1.0f - v);
        colore = color0 * g;
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
