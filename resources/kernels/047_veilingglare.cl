/* One channel of veiling glare: the value c moves away from its local mean a by |c - a|^(1 - s / 2). */
float MP_veilingChannel(float c, float a, float p)
{
    return a <= c ? c + MP_detailPow(c - a, p) : c - MP_detailPow(a - c, p);
}

/* MP_calcPixelVeilingGlare: a local contrast lift of every channel against the bilateral mean (range constant
 * 0.01) with strength s (slot 1); mask curve slot 2, layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelVeilingGlare(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 4, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    MP_SmoothDisc d = MP_smoothRadius(params);
    MP_SmoothSums q = MP_smoothWindow(x, y, sizex, sizey, source, lum0, d.r, d.s, d.disc, 0.01f, 0.0f, 0, params);
    float4 colore = color0;
    if (q.n > 0 && q.sw > 0.0f) {
        float s = MP_slotUnit(params->p[1][0]);
        float p = 1.0f - s * 0.5f;
        float4 m = q.sum / q.sw;
        float4 g = (float4)(MP_veilingChannel(color0.x, m.x, p), MP_veilingChannel(color0.y, m.y, p), MP_veilingChannel(color0.z, m.z, p), 0.0f);
        colore = clamp(g * s + color0 * (1.0f - s), 0.0f, 1.0f);
    }
    colore = MP_frameLayer(color0, colore, lum0, 1, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
