
/* ---- Tilt shift ----------------------------------------------------------------------------------------- */

/* Distance of the pixel at (u, v) (relative to width and height) from the line of slot `slot`. */
float MP_lineDistance(float u, float v, int slot, STRUCTTYPE Params* params)
{
    float x1 = MP_slotUnit(params->p[slot][0]);
    float y1 = MP_slotUnit(params->p[slot][1]);
    float x2 = MP_slotUnit(params->p[slot][2]);
    float y2 = MP_slotUnit(params->p[slot][3]);
    float dx = x2 - x1;
    float dy = y2 - y1;
    float t = dx * dx + dy * dy;
    if (t <= 0.0f)
        t = 0.001f;
    float l = (u * dx + v * dy - (dx * x1 + dy * y1)) / t;
    float ex = u - (x1 + l * dx);
    float ey = v - (y1 + l * dy);
    return sqrt(ex * ex + ey * ey);
}

/* MP_calcPixelTiltShift: the disc mean (every sample weighs 1, cut at the image border) mixed in three times
 * with the weight min(2d, 1)^b of the distance d from the line, then the colour curve ln(x + 1)^c / ln(2)^c
 * per channel with the channel sum kept. Always run over the whole image. Line slot 3, layer slot 4,
 * geometry slot 5. */
__kernel void MP_calcPixelTiltShift(const unsigned int sizex, const unsigned int sizey, __global const ushort* source, __global ushort* dest, STRUCTTYPE Params* params)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= (int)sizex || y >= (int)sizey)
        return;
    int2 rs = MP_frameRadius(MP_slotUnit(params->p[0][0]), (float)MP_MAX_BL_KERNELSIZE, params);
    int r = rs.x;
    int s = rs.y;
    float s1 = MP_slotUnit(params->p[1][0]);
    float s2 = MP_slotUnit(params->p[2][0]);
    float b = s1 * 3.99f + 0.001f;
    float c = s2 < 0.5f ? s2 * 0.25f * 10.0f : (s2 - 0.375f) * 10.0f;

    float4 color0 = MP_tex2D16intNoClip(x, y, sizex, source);
    float4 sum = (float4)(0.0f);
    int count = 0;
    int2 rows = MP_frameRows(y, r, s, sizey);
    for (int ky = rows.x; ky <= rows.y; ky += s) {
        int hw = params->lx[MP_MAX_KERNEL_HEIGHT + ky];
        int first = -hw;
        if (x + first < 0)
            first += ((-(x + first) + s - 1) / s) * s;
        int last = x + hw > (int)sizex - 1 ? (int)sizex - 1 - x : hw;
        for (int kx = first; kx <= last; kx += s) {
            sum += MP_tex2D16intNoClip(x + kx, y + ky, sizex, source);
            ++count;
        }
    }
    float4 mean = count > 0 ? sum / (float)count : color0;

    float d = MP_lineDistance((float)x / (float)sizex, (float)y / (float)sizey, 3, params);
    float w = pow(min(2.0f * d, 1.0f), b);
    float4 e = color0;
    for (int i = 0; i < 3; ++i)
        e = (1.0f - w) * e + w * mean;

    float norm = 1.0f / pow(log(2.0f), c);
    float4 a = (float4)(pow(log(e.x + 1.0f), c), pow(log(e.y + 1.0f), c), pow(log(e.z + 1.0f), c), 0.0f) * norm;
    float l1 = e.x + e.y + e.z;
    float l2 = a.x + a.y + a.z;
    float f = l2 > 0.0f ? l1 / l2 : 1.0f;
    float4 colore = a * f;
    colore.w = 0.0f;

    float4 lumkonv = (float4)(params->lumr, params->lumg, params->lumb, 0.0f);
    float lum0 = dot(color0, lumkonv);
    colore = MP_frameLayer(color0, colore, lum0, 0, 4, params);
    colore = MP_calcGeometryMethod(color0, colore, x, y, sizex, sizey, 5, params);
    MP_writePixel(dest, x, y, sizex, colore);
}
