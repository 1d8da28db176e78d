
/* ---- Exposure synthesis and re-exposure ----------------------------------------------------------------- */

/* MP_calcPixelSyntheticExposePicture: brighter (s0 > 0.5) or darker version of the picture. The gain
 * (lum + 0.001)^(vex - 1) is computed per pixel; vadd lifts (brighter) or lowers (darker) every channel. */
__kernel void MP_calcPixelSyntheticExposePicture(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float s = MP_slotUnit(params->p[0][0]);
    float st, vex, vadd;
    if (s > 0.5f) {
        st = (s - 0.5f) * 2.0f;
        vex = 1.0f / (st * 2.0f + 1.0f);
        vadd = st * 0.5f;
    } else {
        st = (0.5f - s) * 2.0f;
        vex = st * 2.0f + 1.0f;
        vadd = -st * 0.125f;
    }
    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float lum0 = dot(color0, lumkonv);
    float v = MYPOW(fmax(lum0, 0.0f) + 0.001f, vex - 1.0f);
    MP_writePixel(dest, x, y, sizex, color0 * v + vadd);
}

/* MP_calcPixelReExposePicture: every channel to the power e_old^-1 * e_new with the exposure factors
 * ((1 - s) + 0.5)^1.3 of the old (s0) and the new (s1) exposure. */
__kernel void MP_calcPixelReExposePicture(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float eOld = pow((1.0f - MP_slotUnit(params->p[0][0])) + 0.5f, 1.3f);
    float eNew = pow((1.0f - MP_slotUnit(params->p[1][0])) + 0.5f, 1.3f);
    float q = eNew * (1.0f / eOld);
    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    MP_writePixel(dest, x, y, sizex, MYPOW(color0, (float4)(q)));
}
