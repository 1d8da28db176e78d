
/* ---- Black and white points ----------------------------------------------------------------------------- */

/* Every channel moved from lummin..lummax to 0..1. When lummax is not above lummin the channels are only
 * shifted down by lummin (factor 1), as on the CPU: a factor 0 would turn the picture black. */
float4 MP_bwPoint(float4 color0, float lummin, float lummax)
{
    float d = lummax - lummin;
    float k = d > 0.0f ? 1.0f / d : 1.0f;
    float4 r = clamp((color0 - lummin) * k, 0.0f, 1.0f);
    r.w = 0.0f;
    return r;
}

/* MP_calcPixelbwpoint: lummin and lummax as the caller set them; no layer method, no mask. */
__kernel void MP_calcPixelbwpoint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    MP_writePixel(dest, x, y, sizex, MP_bwPoint(color0, params->lummin, params->lummax));
}

/* MP_calcPixelmanualbwpoint: black point s0 * 0.499, white point s1 * 0.499 + 0.501, formed here and not
 * written into the record. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelmanualbwpoint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float lummin = MP_slotUnit(params->p[0][0]) * 0.499f;
    float lummax = MP_slotUnit(params->p[1][0]) * 0.499f + 0.501f;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = MP_bwPoint(color0, lummin, lummax);
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}

/* MP_calcPixelautomaticbwpoint: lummin and lummax as the caller measured them. Layer slot 0, geometry
 * slot 1. */
__kernel void MP_calcPixelautomaticbwpoint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = MP_bwPoint(color0, params->lummin, params->lummax);
    colore = MP_frameLayer(color0, colore, lum0, 0, 0, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 1, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
