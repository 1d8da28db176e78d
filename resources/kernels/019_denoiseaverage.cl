/* MP_calcPixelDeNoiseAverage: the pixel mixed with the mean of its 3 x 3 neighbourhood (rows outside the
 * buffer left out, columns too unless panorama mode wraps them; the mean divides by the samples inside) by
 * v = the mean of |lum0 - lum1|^(s + 0.001) over the samples, "Schärfe" s in slot 0: E = v x pixel + (1 - v)
 * x mean. Mask curve slot 1, layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelDeNoiseAverage(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    float e = MP_slotValue(params->p[0][0]) + 0.001f;
    bool wrap = params->panoramamode && sizex > 1;
    float4 sum = (float4)(0.0f);
    float sa = 0.0f;
    int n = 0;
    for (int ky = -1; ky <= 1; ky++) {
        int yy = y + ky;
        if (yy < 0 || yy >= (int)sizey)
            continue;
        for (int kx = -1; kx <= 1; kx++) {
            int xx = x + kx;
            if (xx < 0 || xx >= (int)sizex) {
                if (!wrap)
                    continue;
                xx = MP_wrapIndex(xx, sizex);
            }
            float4 c1 = MP_tex2D16intNoClip(xx, yy, sizex, source);
            sa += MP_detailPow(fabs(lum0 - dot(c1, lumkonv)), e);
            sum += c1;
            n++;
        }
    }
    float inv = 1.0f / (float)n;
    float v = sa * inv;
    float4 colore = sum * inv * (1.0f - v) + color0 * v;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 1, 2, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelSubDeNoiseAverage: the pipeline's smoothing after tone mapping, over the nine pixels around the
 * pixel with rows and columns outside the buffer replaced by the edge (also in panorama mode). With the
 * intensity i (slot 0), the scale sc (slot 1), the channel sums S and the luminances L0 of the pixel and Lm of
 * the mean: mix = ((1 - sc) L0 + sc Lm) / 9, w = |L0 - mix| / 9, a = sc (1 - w) i / 9, b = ((1 - sc) (1 - w) +
 * w) i + 1 - i, each channel S a + c b in 16-bit units. Geometry slot 2; a pixel outside the masks is
 * copied. */
__kernel void MP_calcPixelSubDeNoiseAverage(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 units;
    float wmask;
    if (!MP_unitsBegin(x, y, sizex, sizey, source, dest, 2, &units, &wmask, params))
        return;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float inten = MP_slotValue(params->p[0][0]);
    float sc = MP_slotValue(params->p[1][0]);
    float4 sum = (float4)(0.0f);
    for (int ky = -1; ky <= 1; ky++) {
        int yy = clamp(y + ky, 0, (int)sizey - 1);
        for (int kx = -1; kx <= 1; kx++)
            sum += MP_tex2D16intUnits(clamp(x + kx, 0, (int)sizex - 1), yy, sizex, source);
    }
    const float ninth = 1.0f / 9.0f;
    float l0 = dot(units, lumkonv) / 65535.0f;
    float lm = dot(sum, lumkonv) * ninth / 65535.0f;
    float mix = ((1.0f - sc) * l0 + sc * lm) * ninth;
    float w = fabs(l0 - mix) * ninth;
    float a = ninth * sc * (1.0f - w) * inten;
    float b = ((1.0f - sc) * (1.0f - w) + w) * inten + (1.0f - inten);
    float4 nv = sum * a + units * b;
    MP_unitsEnd(dest, x, y, sizex, units, nv, wmask);
}
