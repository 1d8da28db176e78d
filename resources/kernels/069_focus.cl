/* MP_calcPixelFocus: sharp around the centre (slot 2, relative to width and height), fading into the bilateral
 * mean (range constant 0.25, the window always clipped) by alpha = z^4, z the cosine of the angle under
 * which the pixel is seen from the point 2 - |V| short sides above the centre, V = 1.99 x (1 - "Radius")^0.33
 * (slot 1); layer slot 3, geometry slot 4. The kernel runs on the whole image, so y is the image row. */
__kernel void MP_calcPixelFocus(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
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
    MP_SmoothSums q = MP_smoothWindow(x, y, sizex, sizey, source, lum0, d.r, d.s, d.disc, 0.25f, 0.0f, 1, params);
    float4 colore = color0;
    if (q.n > 0 && q.sw > 0.0f) {
        float V = 1.99f * pow(1.0f - MP_slotUnit(params->p[1][0]), 0.33f);
        float cx = MP_slotUnit(params->p[2][0]);
        float cy = MP_slotUnit(params->p[2][1]);
        float w = (float)sizex, h = (float)sizey;
        float sd = min(w, h);
        float dy = ((float)y * (1.0f / h) - cy) * (h / sd);
        float dx = ((float)x * (1.0f / w) - cx) * (w / sd);
        float dz = 2.0f - fabs(V);
        float z = dz / sqrt(dx * dx + dy * dy + dz * dz);
        float alpha = z * z * (z * z);
        colore = color0 * alpha + q.sum / q.sw * (1.0f - alpha);
        colore.w = 0.0f;
    }
    colore = MP_frameLayer(color0, colore, lum0, 0, 3, params);
    colore = MP_calcGeometryMethodBlend(color0, colore, wmask);
    MP_writePixel(dest, x, y, sizex, colore);
}
