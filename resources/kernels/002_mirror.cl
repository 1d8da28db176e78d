/* ---- Mirroring ------------------------------------------------------------------------------------------ */
/* Both mirrors copy the 16-bit values themselves, so the result holds exactly the source values. The source
 * and the destination are distinct buffers on the device. */

/* MP_calcPixelYFlip: upside down. Always run over the whole image. */
__kernel void MP_calcPixelYFlip(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    size_t o = ((size_t)y * sizex + x) * 3;
    size_t i = ((size_t)(sizey - 1 - y) * sizex + x) * 3;
    dest[o] = source[i];
    dest[o + 1] = source[i + 1];
    dest[o + 2] = source[i + 2];
}

/* MP_calcPixelXFlip: left to right; reads nothing outside its own row, so bands serve as well. */
__kernel void MP_calcPixelXFlip(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    size_t o = ((size_t)y * sizex + x) * 3;
    size_t i = ((size_t)y * sizex + (sizex - 1 - x)) * 3;
    dest[o] = source[i];
    dest[o + 1] = source[i + 1];
    dest[o + 2] = source[i + 2];
}

