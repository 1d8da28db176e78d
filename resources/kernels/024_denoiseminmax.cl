/* MP_calcPixelDeNoiseMinMax: the 3 x 3 luminance neighbourhood (samples inside the image, columns wrapping in
 * panorama mode) pulls the pixel towards its mean where its range is small: S = min(range x ((1 - k^4) x 10
 * + 1), 1), gain (1 - k^0.25) + (mean / (lum0 + 0.001) x (1 - S) + S) x k^0.25 with k = s^0.25 x 0.99 from
 * "Schärfe" (slot 0); mask curve slot 1, layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelDeNoiseMinMax(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    float k = pow(MP_slotUnit(params->p[0][0]), 0.25f) * 0.99f;
    float k4 = k * k * k * k;
    float kq = pow(k, 0.25f);
    float lo = lum0, hi = lum0, sum = 0.0f;
    int n = 0;
    for (int ky = -1; ky <= 1; ky++) {
        int yy = y + ky;
        if (yy < 0 || yy >= (int)sizey)
            continue;
        for (int kx = -1; kx <= 1; kx++) {
            int xx = x + kx;
            if (!params->panoramamode && (xx < 0 || xx >= (int)sizex))
                continue;
            float l = dot(MP_tex2D16intSeemless(xx, yy, sizex, sizey, source), lumkonv);
            lo = min(lo, l);
            hi = max(hi, l);
            sum += l;
            n++;
        }
    }
    float S = min((hi - lo) * ((1.0f - k4) * 10.0f + 1.0f), 1.0f);
    float ratio = sum / (float)n / (lum0 + 0.001f);
    float gain = (1.0f - kq) + (ratio * (1.0f - S) + S) * kq;
    float4 colore = color0 * gain;
    colore = MP_frameLayer(color0, colore, lum0, 1, 2, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
