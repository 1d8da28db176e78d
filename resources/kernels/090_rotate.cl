
/* MP_calcPixelRotate: a turn about the centre of slot 3 by the angle of slot 0 (-180..180 degrees) plus a twist
 * that grows with the distance from the centre (slot 1, divided by the preview scale), with the zoom of slot 2
 * (black outside). Always run over the whole image. Layer slot 4, geometry slot 5. */
__kernel void MP_calcPixelRotate(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params, __global const float* sine)
{
#pragma OPENCL FP_CONTRACT OFF
    float angle = ((1.0f - MP_slotUnit(params->p[0][0])) - 0.75f) * 2.0f * MP_PI;
    float twist = ((1.0f - MP_slotUnit(params->p[1][0])) - 0.5f) * 0.01f / params->previewscalingfactor;
    float zoom = MP_slotUnit(params->p[2][0]) + 1.0f;
    MP_rotatePixel(sizex, sizey, source, dest, params, sine, angle, twist, zoom, 3, 4, 5);
}
