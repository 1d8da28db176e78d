
/* MP_calcPixelInvSinCity: colours near the key become the grey of the curve, the others keep their
 * strengthened colour. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelInvSinCity(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 b;
    float gv;
    float d = MP_sinCityParts(color0, lum0, params, &b, &gv);
    float dd = fmax(d * 1.2f - 0.2f, 0.0f);
    float m = pown(1.0f - dd, 4);
    float4 colore = (1.0f - m) * b + m * gv;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
