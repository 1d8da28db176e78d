
/* ---- Negative ------------------------------------------------------------------------------------------- */

/* MP_calcPixelNegative: 1 - c in every channel. The result cannot leave 0..1 after the layer step, so it is
 * written without a clamp. Layer slot 0, geometry slot 1. */
__kernel void MP_calcPixelNegative(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = (float4)(1.0f, 1.0f, 1.0f, 0.0f) - color0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 0, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 1, params);
    size_t i = ((size_t)y * sizex + x) * 3;
    dest[i] = (ushort)(colore.x * 65535.0f);
    dest[i + 1] = (ushort)(colore.y * 65535.0f);
    dest[i + 2] = (ushort)(colore.z * 65535.0f);
}
