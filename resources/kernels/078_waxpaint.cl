
/* MP_calcPixelWaxPaint: a wax-like relief, colour x factor with ramp weights and slope gain 10; light
 * (px - 0.5, py - 0.5, 0.1) from slot 2, exponent slot 1 x 2 + 0.001; layer slot 3, geometry slot 4. */
__kernel void MP_calcPixelWaxPaint(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    MP_reliefPixel(MP_RELIEF_WAX, get_global_id(0), get_global_id(1), sizex, sizey, source, dest, params);
}
