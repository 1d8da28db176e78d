
/* MP_calcPixelPlastics: a plastic foil, each channel raised to the factor where the factor is brighter; ramp
 * weights, slope gain 10, light from slot 2, exponent "Transparenz" (slot 1) x 2 + 0.001; layer slot 3, geometry
 * slot 4. */
__kernel void MP_calcPixelPlastics(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    MP_reliefPixel(MP_RELIEF_PLASTIC, get_global_id(0), get_global_id(1), sizex, sizey, source, dest, params);
}
