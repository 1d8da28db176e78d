
/* ---- Manual white balance ------------------------------------------------------------------------------- */

/* MP_calcPixelWhitebalance: each channel times (m - w)^2 with the colour w of slot 0 and
 * m = (wr + wg + wb) * 0.33333 + 1. Layer slot 1, geometry slot 2. */
__kernel void MP_calcPixelWhitebalance(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 w = (float4)(params->p[0][2], params->p[0][3], params->p[0][4], 0.0f);
    float m = (w.x + w.y + w.z) * 0.33333f + 1.0f;
    float4 gain = (m - w) * (m - w);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = clamp(color0 * gain, 0.0f, 1.0f);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 1, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 2, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
