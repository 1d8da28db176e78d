
/* ---- Colour key ----------------------------------------------------------------------------------------- */

/* The strengthened colour b (channels through ln(1 + x)^3 / ln(2)^3, rescaled to the pixel's channel sum),
 * the grey value of the curve of slot 0 at the luminance, and the distance of the pixel's colour direction
 * from the key colour of slot 1 (0 for the key colour itself). */
float MP_sinCityParts(float4 color0, float lum0, STRUCTTYPE Params* params, float4* strengthened, float* grey)
{
    STRUCTTYPE const float* c = params->p[0];
    float a = 1.0f / (0.69314718f * 0.69314718f * 0.69314718f);
    float4 l = log((float4)(1.0f) + fmax(color0, (float4)(0.0f)));
    float4 p = l * l * l * a;
    p.w = 0.0f;
    float sum = p.x + p.y + p.z;
    float e = sum > 0.0f ? (color0.x + color0.y + color0.z) / sum : 1.0f;
    *strengthened = fmin(p * e, (float4)(1.0f));
    *grey = MP_cubicSpline(lum0, c[0], c[2], c[4], c[6], c[8], c[10], c[1], c[3], c[5], c[7], c[9], c[11]);
    float4 key = normalize((float4)(params->p[1][2] + 0.001f, params->p[1][3] + 0.001f, params->p[1][4] + 0.001f, 0.0f));
    float4 n = normalize((float4)(color0.x + 0.001f, color0.y + 0.001f, color0.z + 0.001f, 0.0f));
    float4 diff = fabs(key - n);
    return (diff.x + diff.y + diff.z) / 3.0f;
}

/* MP_calcPixelSinCity: colours near the key keep their strengthened colour, all others become the grey of
 * the curve. Layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelSinCity(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 b;
    float gv;
    float d = MP_sinCityParts(color0, lum0, params, &b, &gv);
    float s = pown(1.0f - d, 8);
    float4 colore = s * b + (1.0f - s) * gv;
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
