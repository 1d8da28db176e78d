/* ---- HDR merge: the even weight ------------------------------------------------------------------------- */

/* MP_calcPixelHDRaverage: one weight per pixel, the same everywhere: clamp(p[2][0], 0, 1) * MP_HDR_MUL +
 * MP_HDR_ADD (1..65535). */
__kernel void MP_calcPixelHDRaverage(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    float v = clamp(params->p[2][0], 0.0f, 1.0f) * MP_HDR_MUL + MP_HDR_ADD;
    dest[(size_t)y * sizex + x] = (ushort)v;
}

