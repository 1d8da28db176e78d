/* MP_calcPixelImageBloom: a glow from the Gaussian mean of the disc's luminance (the window of the contrast
 * kernels, weighed exp(-(kx^2 + ky^2) / r^2) alone), tinted by the colour of a temperature of s2 x 15500 +
 * 1000 kelvin and added with strength s1 x 0.5 ("Stärke"); mask curve slot 3, layer slot 4, geometry
 * slot 5. A window without a sample is flat: its mean is the pixel's luminance. */
__kernel void MP_calcPixelImageBloom(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0;
    float wmask;
    if (!MP_contrastBegin(x, y, sizex, sizey, source, dest, 5, &color0, &wmask, params))
        return;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    float strength = MP_slotValue(params->p[1][0]) * 0.5f;
    float4 gain = GetRGBFromTemperatur(MP_slotValue(params->p[2][0]) * 15500.0f + 1000.0f);
    float T = (gain.y + gain.x + gain.z) * 0.33333f + 1.0f;
    MP_ContrastSums q = MP_contrastWindow(x, y, sizex, sizey, source, lum0, 0, 0, params);
    float mean = q.n > 0 && q.sw > 0.0f ? q.sv / q.sw : lum0;
    float inv = 1.0f / (lum0 + 0.001f);
    float root = sqrt(fmax(lum0, 0.0f));
    float base = (1.0f - root) * mean;
    float4 a = (mean * color0 * inv * root + base) * (T - gain);
    float4 colore = a * 1.7f * a * strength + color0 * (1.0f - strength);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 1, 4, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
