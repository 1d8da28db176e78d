
/* ---- Fog along a line ----------------------------------------------------------------------------------- */

/* MP_calcPixelTiltFog: the fog colour laid over the picture with the weight (1 - q^2) x density x
 * (1 - L x structure), q = min(2 d g, 1) for the distance d from the line and g = 4 - 4 x width. Always run
 * over the whole image. Line slot 3, colour slot 4, layer slot 5, geometry slot 6. */
__kernel void MP_calcPixelTiltFog(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float g = 4.0f - 4.0f * MP_slotUnit(params->p[0][0]);
    float density = MP_slotUnit(params->p[1][0]);
    float structure = MP_slotUnit(params->p[2][0]);
    float4 fog = (float4)(MP_slotUnit(params->p[4][2]), MP_slotUnit(params->p[4][3]), MP_slotUnit(params->p[4][4]), 0.0f);

    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float d = MP_lineDistance((float)x / (float)sizex, (float)y / (float)sizey, 3, params);
    float q = min(d * 2.0f * g, 1.0f);
    float w = (1.0f - q * q) * density * (1.0f - lum0 * structure);
    float4 colore = (1.0f - w) * color0 + w * fog;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 5, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 6, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
