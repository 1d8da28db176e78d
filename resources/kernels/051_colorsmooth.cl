/* The colour smoother (and, under its own name, the sky smoother): the image smoother's rule weighed by
 * h = (1 - delta)^24, delta the mean absolute difference of the directions of the reference colour (slot 2)
 * and of the neighbourhood's mean colour (both plus 0.001); layer slot 3, geometry slot 4. */
void MP_colorSmoothPixel(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float wmask = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, 4, params);
    if (!(wmask > 0.0f)) {
        MP_writePixel(dest, x, y, sizex, color0);
        return;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    MP_SmoothDisc d = MP_smoothRadius(params);
    MP_SmoothSums q = MP_smoothWindow(x, y, sizex, sizey, source, lum0, d.r, d.s, d.disc, 0.05f, MP_imageSmoothExponent(params), 0, params);
    float4 colore = color0;
    if (q.n > 0 && q.sw > 0.0f) {
        float4 ref = (float4)(MP_slotUnit(params->p[2][2]), MP_slotUnit(params->p[2][3]), MP_slotUnit(params->p[2][4]), 0.0f) + (float4)(0.001f, 0.001f, 0.001f, 0.0f);
        float4 mean = q.sum / q.sw + (float4)(0.001f, 0.001f, 0.001f, 0.0f);
        float4 diff = fabs(normalize(ref) - normalize(mean));
        float delta = (diff.x + diff.y + diff.z) / 3.0f;
        float h = pow(max(1.0f - delta, 0.0f), 24.0f);
        colore = MP_imageSmoothMix(color0, q) * h + color0 * (1.0f - h);
    }
    colore = MP_frameLayer(color0, colore, lum0, 0, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}

__kernel void MP_calcPixelColorSmooth(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    MP_colorSmoothPixel(sizex, sizey, source, dest, params);
}

__kernel void MP_calcPixelSkySmooth(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    MP_colorSmoothPixel(sizex, sizey, source, dest, params);
}
