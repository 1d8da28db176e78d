
/* ---- Posterize ------------------------------------------------------------------------------------------ */

/* MP_calcPixelPosterize: the luminance, shifted to L0 = lum * 0.99 + 0.005, is lowered to a multiple of the
 * step q and the colour scaled by the same ratio. Black stays black. Layer slot 1, geometry slot 2. */
__kernel void MP_calcPixelPosterize(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float q = (0.30f - 0.30f * params->p[0][0]) * 0.99f + 0.005f;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float l0 = lum0 * 0.99f + 0.005f;
    float l1 = l0 - fmod(l0, q);
    float4 colore = color0 * (l1 / l0);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 1, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 2, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
