
/* ---- Lateral colour shift ------------------------------------------------------------------------------- */

/* MP_calcPixelChromaticMove: the drawing of the lens correction done for red, green and blue on their own,
 * each with dz = shift + 10 - strength (at least 1.999), so the channels part towards the edges. Always run
 * over the whole image. Layer slot 5, geometry slot 6. */
__kernel void MP_calcPixelChromaticMove(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float s = pow(MP_lensSlider(params->p[0][0]) + 0.001f, 0.125f);
    float strength = MP_lensSlider(s) * 8.0f;
    float q = strength * 0.125f;
    float cx = MP_lensSlider(params->p[4][0]);
    float cy = MP_lensSlider(params->p[4][1]);
    float w = (float)sizex;
    float h = (float)sizey;
    float drawn[3];
    for (int c = 0; c < 3; c++) {
        float shift = MP_lensSlider(MP_lensSlider(params->p[1 + c][0]) * 0.25f / q);
        float dz = shift + 10.0f - strength;
        dz = dz > 1.999f ? dz : 1.999f;
        float f = MP_lensDrawFactor(x, y, w, h, cx, cy, dz);
        float tx = ((float)x - w * 0.5f) * f + w * 0.5f;
        float ty = ((float)y - h * 0.5f) * f + h * 0.5f;
        float4 sample = MP_tex2D16intBilinear(tx, ty, sizex, sizey, source);
        drawn[c] = c == 0 ? sample.x : (c == 1 ? sample.y : sample.z);
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = (float4)(drawn[0], drawn[1], drawn[2], 0.0f);
    colore = MP_frameLayer(color0, colore, lum0, 0, 5, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 6, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
