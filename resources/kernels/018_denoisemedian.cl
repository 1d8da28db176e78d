/* ---- Denoisers of the 3 x 3 neighbourhood --------------------------------------------------------------- */

/* The pixel's 16-bit channels as floats (0..65535), and their write, truncated and held within 0..65535:
 * kernels that work in 16-bit units leave a channel they do not change exactly as it was. */
float4 MP_tex2D16intUnits(int x, int y, int sizex, __global const ushort* image)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    return (float4)((float)image[i], (float)image[i + 1], (float)image[i + 2], 0.0f);
}

void MP_writePixelUnits(__global ushort* dest, int x, int y, int sizex, float4 c)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    float4 v = clamp(c, 0.0f, 65535.0f);
    dest[i] = (ushort)v.x;
    dest[i + 1] = (ushort)v.y;
    dest[i + 2] = (ushort)v.z;
}

/* Column x + kx of a 3 x 3 neighbourhood: the edge column outside the row, or the column on the other side
 * when `wrap` is set (panorama mode). */
int MP_nineColumn(int x, int kx, int sizex, int wrap)
{
    int c = x + kx;
    if (c >= 0 && c < sizex)
        return c;
    return wrap ? MP_wrapIndex(c, sizex) : clamp(c, 0, sizex - 1);
}

/* Column x + kx of a 3 x 3 neighbourhood that leaves out the samples outside the buffer: -1 for a column
 * left out, or the column on the other side when `wrap` is set (panorama mode). */
int MP_nineInside(int x, int kx, int sizex, bool wrap)
{
    int c = x + kx;
    if (c >= 0 && c < sizex)
        return c;
    return wrap ? MP_wrapIndex(c, sizex) : -1;
}

/* The start of the kernels that work in 16-bit units: the pixel's channels and its mask weight (geometry slot
 * `geo`); false when the mask leaves the pixel out, which is then copied. */
bool MP_unitsBegin(int x, int y, int sizex, int sizey, __global const ushort* source, __global ushort* dest, int geo, float4* units, float* wmask, STRUCTTYPE Params* params)
{
    *units = MP_tex2D16intUnits(x, y, sizex, source);
    *wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, geo, params);
    if (!(*wmask > 0.0f)) {
        MP_writePixelUnits(dest, x, y, sizex, *units);
        return false;
    }
    return true;
}

/* The end of those kernels: the new channels nv mixed with the pixel's by the mask weight, written. */
void MP_unitsEnd(__global ushort* dest, int x, int y, int sizex, float4 units, float4 nv, float wmask)
{
    if (wmask < 1.0f)
        nv = nv * wmask + units * (1.0f - wmask);
    MP_writePixelUnits(dest, x, y, sizex, nv);
}

/* MP_calcPixelDeNoiseMedian: each channel mixed with its median over the 3 x 3 neighbourhood (rows outside the
 * buffer left out, columns too unless panorama mode wraps them) by the strength s ("Schärfe", slot 0): s x
 * median + (1 - s) x channel. Mask curve slot 1, layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelDeNoiseMedian(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    float s = MP_slotValue(params->p[0][0]);
    bool wrap = params->panoramamode && sizex > 1;
    float4 v[9];
    int n = 0;
    for (int ky = -1; ky <= 1; ky++) {
        int yy = y + ky;
        if (yy < 0 || yy >= (int)sizey)
            continue;
        for (int kx = -1; kx <= 1; kx++) {
            int xx = MP_nineInside(x, kx, sizex, wrap);
            if (xx < 0)
                continue;
            v[n++] = MP_tex2D16intNoClip(xx, yy, sizex, source);
        }
    }
    /* Sorted channel by channel; entry n / 2 is the median for every count. */
    for (int i = 1; i < n; i++) {
        for (int j = i; j > 0; j--) {
            float4 a = v[j - 1];
            float4 b = v[j];
            v[j - 1] = fmin(a, b);
            v[j] = fmax(a, b);
        }
    }
    float4 colore = v[n / 2] * s + color0 * (1.0f - s);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 1, 2, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
