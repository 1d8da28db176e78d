
/* ---- Brightness, contrast and gamma --------------------------------------------------------------------- */

/* MP_calcPixelBasicTools: the CPU algebra with pow per channel; the mask curve of slot 3 from the runner's
 * spline coefficients weighs brightness, contrast and gamma. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelBasicTools(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float brightness = (params->p[0][0] - 0.5f) * 2.0f;
    float contrast = params->p[1][0] * 2.0f;
    float e = (1.0f - params->p[2][0]) * 1.99f + 0.005f;
    float gamma = e >= 1.0f ? e * e : e;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float v;
    SPLINECALL
    float4 c = clamp(v * ((color0 + v * brightness - 0.5f) * contrast + 0.5f) + (1.0f - v) * color0, 0.0f, 1.0f);
    float4 colore = v * pow(c, (float4)(gamma)) + (1.0f - v) * color0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 5, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
