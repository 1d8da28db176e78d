
/* ---- Rounded frame -------------------------------------------------------------------------------------- */

/* MP_calcPixelBorder: a frame of the colour of slot 2, w_b = s1 * 0.32 + 0.001 of the longer side wide on
 * all four sides; inside it the source shows with the share (by^p + bx^p)^8 (clamped to 0..1), p = s0 * 0.25
 * + 0.1, which cuts rounded corners of frame colour into the picture. At p <= 0.1 the exponent is 0.0001, a
 * practically hard edge. Depends on the picture's size, so it always runs over the whole image. Layer slot
 * 3, geometry slot 4. */
__kernel void MP_calcPixelBorder(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float p = MP_slotValue(params->p[0][0]) * 0.25f + 0.1f;
    float wb = MP_slotValue(params->p[1][0]) * 0.32f + 0.001f;
    float4 frame = (float4)(MP_slotValue(params->p[2][2]), MP_slotValue(params->p[2][3]), MP_slotValue(params->p[2][4]), 0.0f);
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float w = (float)sizex;
    float h = (float)sizey;
    float m = fmin(w, h);
    float E = w * wb / m;
    float F = h * wb / m;
    float by = 0.5f - fabs((h - 1.0f - (float)y) / h - 0.5f) - E;
    float bx = 0.5f - fabs((w - 1.0f - (float)x) / w - 0.5f) - F;
    float4 colore = frame;
    if (by >= 0.0f && by <= 1.0f && bx >= 0.0f && bx <= 1.0f) {
        float e = p <= 0.1f ? 0.0001f : p;
        float s = clamp(pow(by, e) + pow(bx, e), 0.0f, 1.0f);
        s = s * s;
        s = s * s;
        s = s * s;
        colore = (1.0f - s) * frame + s * color0;
    }
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 3, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 4, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
