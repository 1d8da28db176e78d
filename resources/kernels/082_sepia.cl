
/* ---- Sepia toning --------------------------------------------------------------------------------------- */

/* MP_calcPixelSepia: each channel c becomes lum * k_c * w + (1 - w) * c with the tone factors k = tone - mean
 * + 1 of the colour of slot 1 and w the mask curve of slot 0 at the luminance (evaluated directly). Layer
 * slot 2, geometry slot 3. */
__kernel void MP_calcPixelSepia(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 tone = (float4)(MP_slotUnit(params->p[1][2]), MP_slotUnit(params->p[1][3]), MP_slotUnit(params->p[1][4]), 0.0f);
    float mean = (tone.x + tone.y + tone.z) / 3.0f;
    float4 k = tone - (float4)(mean) + (float4)(1.0f);
    __global const float* m = params->p[0];
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float w = MP_cubicSpline(lum0, m[0], m[2], m[4], m[6], m[8], m[10], m[1], m[3], m[5], m[7], m[9], m[11]);
    float4 colore = lum0 * k * w + (1.0f - w) * color0;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
