
/* ---- Centre exposure ------------------------------------------------------------------------------------ */

/* MP_calcPixelCenterLight: a per-pixel gamma, 1 - t * centre inside the central half and (t * border + 1)^3
 * outside, meeting at exponent 1 at the distance 0.5; the powers are clamped to 0..1. Always run over the
 * whole image. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelCenterLight(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float centre = MP_lensSlider(params->p[0][0]) * 2.0f - 1.0f;
    float border = (1.0f - MP_lensSlider(params->p[1][0])) * 2.0f - 1.0f;
    float aspect = MP_lensSlider(params->p[2][0]);
    float cx = MP_lensSlider(params->p[3][0]);
    float cy = MP_lensSlider(params->p[3][1]);
    float w = (float)sizex;
    float h = (float)sizey;
    float2 o = MP_lensOffset((float)x * (1.0f / w) - cx, (float)y * (1.0f / h) - cy, w, h, aspect);
    float d = 1.0f - (sqrt(o.x * o.x + o.y * o.y) * 2.0f - 0.5f);
    float e;
    if (d > 0.5f) {
        e = 1.0f - clamp(d - 0.5f, 0.0f, 1.0f) * centre;
    } else {
        float b = clamp(1.0f - (d + 0.5f), 0.0f, 1.0f) * border + 1.0f;
        e = b * b * b;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float4 colore = clamp(pow(color0, (float4)(e)), 0.0f, 1.0f);
    colore.w = 0.0f;
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 5, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
