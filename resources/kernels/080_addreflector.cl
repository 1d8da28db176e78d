
/* MP_calcPixelAddReflector: adds the light of a coloured reflector at position slot 0, tinted by the colour of
 * slot 1 (its strongest channel normalised to about 1) and proportional to the pixel's luminance; Gaussian
 * weights of radius 50 x scale, normal (gx, gy, 0.125), power 8.001; layer slot 2, geometry slot 3. */
__kernel void MP_calcPixelAddReflector(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    MP_reliefPixel(MP_RELIEF_REFLECTOR, get_global_id(0), get_global_id(1), sizex, sizey, source, dest, params);
}
