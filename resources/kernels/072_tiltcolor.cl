
/* ---- Colour gradient along a line ----------------------------------------------------------------------- */

/* MP_calcPixelTiltColor: the tint (each component raised by 0.001) times the pixel's luminance replaces the
 * colour with the share q = min(2 d g, 1), g = 2 x width; the intensity slider restores the pixel's own
 * luminance. The channels are not capped before the layer step. Always run over the whole image. Line slot
 * 2, colour slot 3, layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelTiltColor(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float g = 2.0f * MP_slotUnit(params->p[0][0]);
    float intensity = MP_slotUnit(params->p[1][0]);
    float4 tint = (float4)(MP_slotUnit(params->p[3][2]) + 0.001f, MP_slotUnit(params->p[3][3]) + 0.001f,
                           MP_slotUnit(params->p[3][4]) + 0.001f, 0.0f);

    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float d = MP_lineDistance((float)x / (float)sizex, (float)y / (float)sizey, 2, params);
    float q = min(d * 2.0f * g, 1.0f);
    float4 t = lum0 * tint * q + (1.0f - q) * color0;
    float f = lum0 / (dot(t, lumkonv) + 0.001f);
    float4 colore = t * f * intensity + (1.0f - intensity) * t;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 5, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
