
/* MP_calcPixelPerspective: logarithmic keystone correction about the centre of slot 3, vertical (slot 0) then
 * horizontal (slot 1), after the zoom of slot 2 (black outside). Always run over the whole image. Layer slot 4,
 * geometry slot 5. */
__kernel void MP_calcPixelPerspective(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float W = (float)sizex;
    float H = (float)sizey;
    float sv = -(MP_slotUnit(params->p[0][0]) - 0.5f);
    float sh = -(MP_slotUnit(params->p[1][0]) - 0.5f);
    float Z = 1.0f / (MP_slotUnit(params->p[2][0]) + 1.0f);
    float cx = W * MP_slotUnit(params->p[3][0]);
    float cy = H * MP_slotUnit(params->p[3][1]);
    float y1 = ((float)y - cy) * Z + cy;
    float l = log((y1 - cy) / H * sv + 1.0f);
    float y2 = y1 - (y1 - cy) * l;
    float x1 = ((float)x - cx) * Z + cx;
    float x2 = x1 - (x1 - cx) * l;
    float m = log((x2 - cx) / W * sh + 1.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 colore = MP_warpSampleOrBlack(x2 - (x2 - cx) * m, y2 - (y2 - cy) * m, sizex, sizey, source);
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 4, 5, params);
}
