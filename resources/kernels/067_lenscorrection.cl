
/* ---- Lens correction ------------------------------------------------------------------------------------ */

/* The factor f = dz / n by which pixel (x, y) is drawn towards the picture's centre; the distance n is
 * measured from the position (cx, cy) in units of the shorter side. */
float MP_lensDrawFactor(int x, int y, float w, float h, float cx, float cy, float dz)
{
    float m = fmin(w, h);
    float dx = (w / m) * ((float)x * (1.0f / w) - cx);
    float dy = ((float)y * (1.0f / h) - cy) * (h / m);
    return dz / sqrt(dx * dx + dy * dy + dz * dz);
}

/* MP_calcPixelLensCorrection: every pixel drawn from the point (x - w / 2) * f + w / 2, (y - h / 2) * f + h / 2
 * with dz = 10 - strength (at least 0.1), sampled bilinearly in floating point with the coordinates clamped
 * to the image, so no pixel is drawn from outside. Always run over the whole image. Layer slot 2, geometry
 * slot 3. */
__kernel void MP_calcPixelLensCorrection(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float s = pow(MP_lensSlider(params->p[0][0]), 0.125f);
    float strength = MP_lensSlider(s) * 9.9f;
    float cx = MP_lensSlider(params->p[1][0]);
    float cy = MP_lensSlider(params->p[1][1]);
    float dz = 10.0f - strength;
    dz = dz > 0.1f ? dz : 0.1f;
    float w = (float)sizex;
    float h = (float)sizey;
    float f = MP_lensDrawFactor(x, y, w, h, cx, cy, dz);
    float tx = ((float)x - w * 0.5f) * f + w * 0.5f;
    float ty = ((float)y - h * 0.5f) * f + h * 0.5f;
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = MP_tex2D16intBilinear(tx, ty, sizex, sizey, source);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 2, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 3, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
