
/* ---- Colour-space conversion ---------------------------------------------------------------------------- */

/* MP_calcPixelColorSpaceConversion: M2 * (M1 * c) on values 0..1, with M1 the row-major 3 x 3 matrix of slot
 * 3 and M2 that of slot 4, clamped to 0..1. No layer method, no local masks. */
__kernel void MP_calcPixelColorSpaceConversion(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    __global const float* m1 = params->p[3];
    __global const float* m2 = params->p[4];
    float4 c = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 t = (float4)(MP_slotValue(m1[0]) * c.x + MP_slotValue(m1[1]) * c.y + MP_slotValue(m1[2]) * c.z,
                        MP_slotValue(m1[3]) * c.x + MP_slotValue(m1[4]) * c.y + MP_slotValue(m1[5]) * c.z,
                        MP_slotValue(m1[6]) * c.x + MP_slotValue(m1[7]) * c.y + MP_slotValue(m1[8]) * c.z, 0.0f);
    float4 s = (float4)(MP_slotValue(m2[0]) * t.x + MP_slotValue(m2[1]) * t.y + MP_slotValue(m2[2]) * t.z,
                        MP_slotValue(m2[3]) * t.x + MP_slotValue(m2[4]) * t.y + MP_slotValue(m2[5]) * t.z,
                        MP_slotValue(m2[6]) * t.x + MP_slotValue(m2[7]) * t.y + MP_slotValue(m2[8]) * t.z, 0.0f);
    MP_writePixel(dest, x, y, sizex, s);
}
