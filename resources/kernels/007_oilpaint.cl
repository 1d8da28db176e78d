
/* MP_calcPixelOilpaint: counts the window's neighbours whose luminance lies below the pixel's and those
 * whose luminance lies above it; when either count reaches three quarters of the window the pixel takes
 * the window's mean colour, otherwise it stays. Layer slot 1, geometry slot 2. */
__kernel void MP_calcPixelOilpaint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 2, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    MP_DetailWindow win = MP_detailWindow(y, sizey, params);
    int s = win.s;
    int n = 0;
    int below = 0;
    int above = 0;
    float4 csum = (float4)(0.0f);
    for (int ky = win.rows.x; ky <= win.rows.y; ky += s) {
        int2 cols = MP_detailColumns(x, ky, win.disc, s, sizex, params);
        for (int kx = cols.x; kx <= cols.y; kx += s) {
            float4 c = MP_tex2D16intSeemless(x + kx, y + ky, sizex, sizey, source);
            float l = dot(c, lumkonv);
            n++;
            csum += c;
            below += l < lum0 ? 1 : 0;
            above += l > lum0 ? 1 : 0;
        }
    }
    float4 colore = color0;
    float quarter3 = 0.75f * (float)n;
    if (n > 0 && ((float)below >= quarter3 || (float)above >= quarter3)) {
        colore = csum / (float)n;
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 0, 1, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
