/* ---- Sharpening of the 3 x 3 luminance range ------------------------------------------------------------ */

/* Lowest (x) and highest (y) luminance of the nine pixels around (x, y), rows outside the buffer replaced by
 * the edge row. */
float2 MP_nineRange(int x, int y, int sizex, int sizey, __global const ushort* source, int wrap, STRUCTTYPE Params* params)
{
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lo = 2.0f, hi = -2.0f;
    for (int ky = -1; ky <= 1; ky++) {
        int yy = clamp(y + ky, 0, (int)sizey - 1);
        for (int kx = -1; kx <= 1; kx++) {
            float l = dot(MP_tex2D16intNoClip(MP_nineColumn(x, kx, sizex, wrap), yy, sizex, source), lumkonv);
            lo = fmin(lo, l);
            hi = fmax(hi, l);
        }
    }
    return (float2)(lo, hi);
}

/* MP_calcPixelSharpen: a gain that pushes the pixel's luminance D towards the top or the bottom of its range
 * (lo, hi): q = min((hi - lo) x 20, 1), f = (D - lo / 2) / ((hi / 2 - lo / 2 + 0.5) x (D + 0.001)), gain
 * (f q + 1 - q) s + 1 - s with the strength s ("Stärke", slot 0); a flat neighbourhood keeps the pixel. Columns
 * wrap in panorama mode. Mask curve slot 1, layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelSharpen(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    float2 range = MP_nineRange(x, y, sizex, sizey, source, params->panoramamode, params);
    float4 colore = color0;
    if (range.y - range.x > 0.0f) {
        float q = fmin((range.y - range.x) * 20.0f, 1.0f);
        float f = (lum0 - range.x * 0.5f) / ((range.y * 0.5f - range.x * 0.5f + 0.5f) * (lum0 + 0.001f));
        colore = color0 * ((f * q + (1.0f - q)) * s + (1.0f - s));
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 1, 2, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelSubSharpen: the pipeline's sharpening after tone mapping. With the luminance U, its range
 * (lo, hi) clamped at every edge (also in panorama mode) and the scale sc (slot 1): low = ((1 - sc) U + sc lo)
 * / 2, high = ((1 - sc) U + sc hi) / 2 + 0.5, gain (1 - i) + i (U - low) / ((high - low) (U + 0.001)) with
 * the intensity i (slot 0); the channels, in 16-bit units, are multiplied by it and limited to 65535.
 * Geometry slot 2; a pixel outside the masks is copied. */
__kernel void MP_calcPixelSubSharpen(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 units;
    float wmask;
    if (!MP_unitsBegin(x, y, sizex, sizey, source, dest, 2, &units, &wmask, params))
        return;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float u = dot(MP_tex2D16intNoClip(x, y, sizex, source), lumkonv);
    float inten = MP_slotValue(params->p[0][0]);
    float sc = MP_slotValue(params->p[1][0]);
    float2 range = MP_nineRange(x, y, sizex, sizey, source, 0, params);
    float low = ((1.0f - sc) * u + sc * range.x) * 0.5f;
    float high = ((1.0f - sc) * u + sc * range.y) * 0.5f + 0.5f;
    float g = (1.0f - inten) + inten * (u - low) / ((high - low) * (u + 0.001f));
    float4 nv = fmin(units * g, 65535.0f);
    MP_unitsEnd(dest, x, y, sizex, units, nv, wmask);
}
