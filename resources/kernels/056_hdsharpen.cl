/* MP_calcPixelHDSharpen: 2 x pixel - the per-channel mean of the HD denoiser (021); hf 0.27. */
__kernel void MP_calcPixelHDSharpen(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* weights)
{
    MP_hdPixelRule(sizex, sizey, source, dest, params, weights, 0, 1);
}

/* MP_calcPixelHDLumSharpen: E = 2 x pixel - the luminance-weighted mean, then E + (E - pixel) x 0.2; hf 0.09. */
__kernel void MP_calcPixelHDLumSharpen(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* weights)
{
    MP_hdPixelRule(sizex, sizey, source, dest, params, weights, 1, 2);
}
