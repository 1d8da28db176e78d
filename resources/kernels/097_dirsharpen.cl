
/* One channel of the directional sharpening: the source moved away from the path average by |avg - src|^0.65
 * (the difference taken at 16-bit steps), mixed with the source by the strength s. */
float MP_dirSharpenChannel(float avg, float src, float s)
{
    float d = floor(fabs(avg - src) * 65535.0f) * (1.0f / 65535.0f);
    float P = pow(d, 0.65f);
    float v = avg >= src ? src - P : src + P;
    return (1.0f - s) * src + s * v;
}

/* MP_calcPixelDirSharpen: takes a directional motion blur along the line of slot 1 back out with the strength
 * of slot 0, weighed by the "Maskierung" curve of slot 2 at the pixel's luminance. Always run over the whole
 * image. Layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelDirSharpen(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    float s = MP_slotUnit(params->p[0][0]);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum = color0.y * params->lumg + color0.x * params->lumr + color0.z * params->lumb;
    float4 avg = MP_dirPathAverage(x, y, (int)sizex, (int)sizey, source, params);
    float4 a = (float4)(MP_dirSharpenChannel(avg.x, color0.x, s), MP_dirSharpenChannel(avg.y, color0.y, s), MP_dirSharpenChannel(avg.z, color0.z, s), 0.0f);
    float v = MP_cubicSplineFromCoefficients(lum, params);
    float4 colore = v * a + (1.0f - v) * color0;
    MP_warpFinish(dest, x, y, sizex, sizey, color0, colore, 3, 4, params);
}
