
/* ---- Mandelbrot set ------------------------------------------------------------------------------------- */

/* MP_calcPixelMandelbrot: the Mandelbrot set over the view of the whole image (slot 0 iterations 16..10000,
 * slot 1 zoom 1..100, slot 2 colour offset, slot 3 centre, slot 4 colour), coloured by escape time; interior
 * points are black. The periodicity test compares with a saved point that starts at (1, 1) and is saved again
 * after 1, 3, 6, 10, ... iterations. Pixels outside the local masks keep the source and are not iterated.
 * Layer slot 5, geometry slot 6. */
__kernel void MP_calcPixelMandelbrot(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float w = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 6, params);
    if (w <= 0.0f) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    int n = (int)(MP_slotUnit(params->p[0][0]) * 9984.0f + 16.0f);
    float zoom = (MP_slotUnit(params->p[1][0]) * 9900.0f + 100.0f) / 100.0f;
    float offset = MP_slotUnit(params->p[2][0]) * 2.0f;
    float cx = MP_slotUnit(params->p[3][0]) * 3.3f - 2.3f;
    float cy = MP_slotUnit(params->p[3][1]) * 2.6f - 1.3f;
    float4 colour = (float4)(MP_slotUnit(params->p[4][2]), MP_slotUnit(params->p[4][3]), MP_slotUnit(params->p[4][4]), 0.0f) + (float4)(0.001f, 0.001f, 0.001f, 0.0f);
    float mx = fmax(colour.x, fmax(colour.y, colour.z));
    if (mx <= 0.0f)
        mx = 0.001f;
    float left = cx - 1.65f / zoom;
    float right = cx + 1.65f / zoom;
    float top = cy - 1.3f / zoom;
    float dx = (right - left) / (float)params->width;
    float dy = ((cy + 1.3f / zoom) - top) / (float)params->height;
    float re = (float)x * dx + left;
    float im = (float)(y + params->y_offset) * dy + top;
    if (fabs(im) < dy * 0.5f)
        im = 0.0f;
    float zr = 0.0f, zi = 0.0f, zr2 = 0.0f, zi2 = 0.0f;
    float sr = 1.0f, si = 1.0f;
    int period = 1, count = 0;
    int k = 0;
    while (k < n) {
        if (zr2 + zi2 >= 4.0f)
            break;
        float nzi = 2.0f * zr * zi + im;
        float nzr = zr2 - zi2 + re;
        zr = nzr;
        zi = nzi;
        zr2 = zr * zr;
        zi2 = zi * zi;
        if (fabs(zr - sr) < 1e-8f && fabs(zi - si) < 1e-8f) {
            k = n + 1;
            break;
        }
        if (++count == period) {
            count = 0;
            sr = zr;
            si = zi;
            ++period;
        }
        ++k;
    }
    float4 colore = (float4)(0.0f);
    if (k < n) {
        float t = fmod((float)k * 0.00390625f + offset, 2.0f);
        if (t > 1.0f)
            t = 2.0f - t;
        colore = colour / mx * (1.0f - t);
    }
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 5, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, w);
    MP_writePixel(dest, x, y, sizex, colore);
}
