/*
 * Orvane Kestova - the OpenCL kernel program (OpenCL C 1.1).
 *
 * The host joins the fragments of this folder in the order of their names (000 is this head; each kernel
 * fragment is named after the place of its first kernel in the program) and puts the two feature lines
 * FEATURE_FILTERLIST_GEOMETRY and FEATURE_FILTERLIST_LAYEREFFECT in front before it builds the program with
 * "-cl-mad-enable".
 *
 * Every kernel is "MP_calcPixel" + the name of its CPU twin and takes the same five arguments: the width and
 * the rows of its buffers, the source and the destination (16-bit RGB, three values per pixel, rows packed;
 * the weight kernels write one value per pixel) and the parameter record. One work item computes one
 * pixel: x = get_global_id(0), y = get_global_id(1). The host launches a kernel in several ranges whose rows
 * need not start at 0, so a kernel takes its place from the global id alone and uses no local memory,
 * barriers or work-group functions.
 */

/* ---- algorithm switches: sections that are not built ---------------------------------------------------- */
//#define CL_COMPILE_ALG_HDR
//#define CL_COMPILE_ALG_FOCUS
//#define CL_COMPILE_ALG_TONEMAPPING

/* No vertical wrap-around: neighbourhoods are clipped at the top and bottom rows even in panorama mode. */
//#define MP_PANORAMA_VERTIKAL
#define USE_NATIVE_DIVIDE
#define USE_SPLINE_FROM_COEFFICIENT

/* ---- tuning macros -------------------------------------------------------------------------------------- */
#define KERNEL_EXPONENT (params->kernel_exponent)
#define STRUCTTYPE __global
#define SPLINECALL v = MP_cubicSplineFromCoefficients(lum0, params);
#define MYLOG native_log
#define MYLOG2 native_log2
#define MYPOW native_powr
#define MYEXP native_exp
#define MYSQRT native_sqrt
#define MYNORMALIZE fast_normalize
#define HDR_WEIGHT_POWER 3.0f

/* ---- constants ------------------------------------------------------------------------------------------ */
#define MP_WB_EXPONENT 2.0f
#define MP_MAX_PARAMETER 10
#define MP_MAX_PARAMETERSETS 256
#define MP_MAX_GEOMETRYSETS 32
#define MP_GEOMETRY_SHARPNESS_EXP 0.08f
#define MP_MAX_HDR_KERNELSIZE 50
#define MP_MAX_TM_KERNELSIZE 500
#define MP_MAX_EH_KERNELSIZE 500
#define MP_MAX_BL_KERNELSIZE 500
#define MP_MAX_WH_KERNELSIZE 500
#define MP_MAX_LT_KERNELSIZE 50
#define MP_MAX_PA_KERNELSIZE 50
#define MP_MAX_CA_KERNELSIZE 50
#define MP_MAX_DN_KERNELSIZE 50
#define MP_MAX_KERNEL_HEIGHT 500
#define MP_KERNELSTRIPE_HEIGHT 500
#define MP_MAX_RB_KERNELSIZE 200
#define MP_MAX_WARP_KERNELSIZE 500
#define MP_HDR_MUL 65534.0f
#define MP_HDR_ADD 1.0f
#define MP_TM_MAKRO_MUL 1.3f
#define MP_TM_MIKRO_MUL 5.0f
#define MP_PI 3.14159265358979f

/* ---- the parameter record: the 12736 bytes the host uploads for every run, field for field -------------- */
typedef struct {
    int loopstep;
    float lumr, lumg, lumb;
    float lummin, lummax;
    float previewscalingfactor;
    float kernel_exponent;
    float anim_count;
    float gpu_loopstep_mulitplier;
    float cpu_loopstep_mulitplier;
    float unit_kernel_multiplier;
    int panoramamode;
    int geometry_needed;
    int geometry_addidx[MP_MAX_GEOMETRYSETS];
    int geometry_addam;
    int geometry_subidx[MP_MAX_GEOMETRYSETS];
    int geometry_subam;
    int width;
    int height;
    int y_offset;
    float a[7], b[7], c[7], d[7], xp[7];
    float p[MP_MAX_PARAMETER][MP_MAX_PARAMETERSETS];
    short lx[2 * MP_MAX_KERNEL_HEIGHT + 1];
    int depthmapwidth;  /* kernels do not use it */
    int depthmapheight; /* kernels do not use it */
    char depthmap[8];   /* kernels do not use it */
} Params;

#define MP_EPSILON 0.001f

/* ---- helpers -------------------------------------------------------------------------------------------- */

/* A slider, colour, position or line value held within 0..1; a value that is not finite (a damaged preset)
 * counts as 0, as on the CPU. */
float MP_slotUnit(float v)
{
    return isfinite(v) ? clamp(v, 0.0f, 1.0f) : 0.0f;
}

/* A control value used as the formulas take it; a value that is not finite counts as 0, as on the CPU. */
float MP_slotValue(float v)
{
    return isfinite(v) ? v : 0.0f;
}

/* The loop step of a neighbourhood: loopstep + kernelsize / (int)divisor. A loop step below 1 and a divisor
 * below 1 count as 1, so every loop advances and nothing divides by zero. */
int MP_calcLoopstep(int loopstep, int kernelsize, float divisor)
{
    int d = divisor >= 1.0f ? (divisor < 1.0e6f ? (int)divisor : 1000000) : 1;
    int s = loopstep < 1 ? 1 : (loopstep > 2 * MP_MAX_KERNEL_HEIGHT + 1 ? 2 * MP_MAX_KERNEL_HEIGHT + 1 : loopstep);
    return s + kernelsize / d;
}

float MP_vividLight(float b, float e)
{
    return b <= 0.5f ? 1.0f - (1.0f - e) / (2.0f * b + MP_EPSILON) : e / (2.0f * (1.0f - b) + MP_EPSILON);
}

/* The method id of a layer slot's first float: its integer part, or 0 (normal) when the value is not finite
 * or outside 0..36, as on the CPU. */
int MP_layerMethodId(float v)
{
    return (v >= 0.0f && v < 37.0f) ? (int)v : 0;
}

/* Layer method `type` (0..36) of the effect colore over the base color0, mixed by the opacity and clamped to
 * 0..1. Another number takes the effect as it is, as method 0 does. The opacity is held to 0..1, and one that
 * is not a finite number counts as 0, as on the CPU. */
float4 MP_calcLayerMethodOpacity(float4 color0, float4 colore, int type, float opacity)
{
#ifdef FEATURE_FILTERLIST_LAYEREFFECT
    opacity = MP_slotUnit(opacity);
    float4 b = color0;
    float4 e = colore;
    float4 r;
    float q, m, dd;
    switch (type) {
    case 1: r = fmax(b, e); break;
    case 2: r = fmin(b, e); break;
    case 3: r = b * e; break;
    case 4: r = (b + e) / 2.0f; break;
    case 5: r = sqrt(fmax((float4)(0.0f), b * e * (b + e) * 0.5f)); break;
    case 6: r = b + (e - b) * 2.0f; break;
    case 7: r = fabs(e - b); break;
    case 8: r = 1.0f - fabs(1.0f - e - b); break;
    case 9: r = 1.0f - (1.0f - b) * (1.0f - e); break;
    case 10: r = b + e - 2.0f * b * e; break;
    case 11:
        r.x = b.x < e.x ? b.x * b.x / (e.x + MP_EPSILON) : e.x * e.x / (b.x + MP_EPSILON);
        r.y = b.y < e.y ? b.y * b.y / (e.y + MP_EPSILON) : e.y * e.y / (b.y + MP_EPSILON);
        r.z = b.z < e.z ? b.z * b.z / (e.z + MP_EPSILON) : e.z * e.z / (b.z + MP_EPSILON);
        break;
    case 12: {
        float4 ep = fmax(e, (float4)(0.0f));
        float4 lo = (2.0f * b - 1.0f) * (ep - ep * ep) + ep;
        float4 hi = (2.0f * b - 1.0f) * (sqrt(ep) - ep) + ep;
        r.x = b.x <= 0.5f ? lo.x : hi.x;
        r.y = b.y <= 0.5f ? lo.y : hi.y;
        r.z = b.z <= 0.5f ? lo.z : hi.z;
        break;
    }
    case 13: {
        float4 lo = 2.0f * b * e;
        float4 hi = 1.0f - 2.0f * (1.0f - b) * (1.0f - e);
        r.x = b.x <= 0.5f ? lo.x : hi.x;
        r.y = b.y <= 0.5f ? lo.y : hi.y;
        r.z = b.z <= 0.5f ? lo.z : hi.z;
        break;
    }
    case 14: r = e / (1.0f - b + MP_EPSILON); break;
    case 15: r = 1.0f - (1.0f - e) / (b + MP_EPSILON); break;
    case 16: r = b + e; break;
    case 17: r = b + e - 1.0f; break;
    case 18: r = e + 2.0f * b - 1.0f; break;
    case 19:
        r.x = MP_vividLight(b.x, e.x);
        r.y = MP_vividLight(b.y, e.y);
        r.z = MP_vividLight(b.z, e.z);
        break;
    case 20:
        r.x = e.x < 2.0f * b.x - 1.0f ? 2.0f * b.x - 1.0f : (e.x > 2.0f * b.x ? 2.0f * b.x : e.x);
        r.y = e.y < 2.0f * b.y - 1.0f ? 2.0f * b.y - 1.0f : (e.y > 2.0f * b.y ? 2.0f * b.y : e.y);
        r.z = e.z < 2.0f * b.z - 1.0f ? 2.0f * b.z - 1.0f : (e.z > 2.0f * b.z ? 2.0f * b.z : e.z);
        break;
    case 21:
        r.x = MP_vividLight(b.x, e.x) < 0.5f ? 0.0f : 1.0f;
        r.y = MP_vividLight(b.y, e.y) < 0.5f ? 0.0f : 1.0f;
        r.z = MP_vividLight(b.z, e.z) < 0.5f ? 0.0f : 1.0f;
        break;
    case 22: r = e * e / (1.0f - b + MP_EPSILON); break;
    case 23: r = b * b / (fmax((float4)(0.0f), 1.0f - e) + MP_EPSILON); break;
    case 24: r = fmin(e, b) - fmax(e, b) + 1.0f; break;
    case 25: r = e / (b + MP_EPSILON); break;
    case 26: r = sqrt(fmax((float4)(0.0f), b * b * b + e * e * e)); break;
    case 27: r = sqrt(0.5f * (b * b + e * e)); break;
    case 28:
        q = (e.x + e.y + e.z) * 0.333f;
        r = e - 0.5f * (q - b);
        break;
    case 29:
        q = (e.x + e.y + e.z) * 0.333f;
        r = e + 0.5f * (q - b);
        break;
    case 30:
        q = (e.x + e.y + e.z) * 0.33333f;
        r = q < 0.5f ? 2.0f * b * e : 1.0f - 2.0f * (1.0f - b) * (1.0f - e);
        break;
    case 31: r = (1.0f - e) * e + b; break;
    /* 32..36 weigh the effect by the base colour. */
    case 32:
        q = 1.0f - (b.x + b.y + b.z) * 0.333f;
        r = e * q + b * (1.0f - q);
        break;
    case 33:
        q = 1.0f - fabs(0.5f - (b.x + b.y + b.z) * 0.333f) * 2.0f;
        r = e * q + b * (1.0f - q);
        break;
    case 34:
        q = (b.x + b.y + b.z) * 0.333f;
        r = e * q + b * (1.0f - q);
        break;
    case 35:
        m = (b.x + b.y + b.z) * 0.333f;
        dd = (fabs(m - b.x) + fabs(m - b.y) + fabs(m - b.z)) * 0.333f;
        q = (1.0f - dd) * (1.0f - dd);
        q = q * q;
        r = e * q + b * (1.0f - q);
        break;
    case 36:
        m = (b.x + b.y + b.z) * 0.333f;
        dd = (fabs(m - b.x) + fabs(m - b.y) + fabs(m - b.z)) * 0.333f;
        q = sqrt(sqrt(dd));
        r = e * q + b * (1.0f - q);
        break;
    default: r = e; break;
    }
    r = r * opacity + b * (1.0f - opacity);
    r = clamp(r, 0.0f, 1.0f);
    r.w = 0.0f;
    return r;
#else
    return colore;
#endif
}

float4 MP_calcLayerMethod(float4 color0, float4 colore, int type)
{
    return MP_calcLayerMethodOpacity(color0, colore, type, 1.0f);
}

/* The local-mask weight (0..1) of pixel (x, y + y_offset) of the whole image from the shapes of geometry slot
 * idx, evaluated directly from the slot. Additive shapes combine by their largest value, subtractive ones
 * remove by theirs; with additive shapes the effect acts only inside them. */
float MP_calcGeometryMethodOpacity(int x, int y, int sizex, int sizey, int idx, STRUCTTYPE Params* params)
{
#ifdef FEATURE_FILTERLIST_GEOMETRY
    if (idx < 0 || idx >= MP_MAX_PARAMETER)
        return 1.0f;
    float weight = -1.0f;
    float sub = -1.0f;
    int additive = 0;
    float w = (float)params->width;
    float h = (float)params->height;
    float px = (float)x;
    float py = (float)(y + params->y_offset);
    for (int i = 0; i < MP_MAX_GEOMETRYSETS; i++) {
        /* A mask value that is not a finite number counts as 0, as on the CPU. */
        STRUCTTYPE const float* gs = &params->p[idx][i * 8];
        float direction = MP_slotValue(gs[0]);
        if (direction == 0.0f)
            continue;
        float g[8];
        for (int k = 1; k < 8; k++)
            g[k] = MP_slotValue(gs[k]);
        if (direction == 1.0f)
            additive = 1;
        float s = (1.0f - g[3]) * (2.0f - MP_EPSILON) + MP_EPSILON;
        float e = g[4] * (1.0f - MP_EPSILON) + MP_EPSILON;
        float k = e < 0.5f ? e * 2.0f + 1.0f : ((e - 0.5f) * 8.0f) * ((e - 0.5f) * 8.0f) + 2.0f;
        float cx = g[6] * w;
        float cy = g[7] * h;
        float dy = fabs(py - cy) / (h * g[2]);
        if (!(dy <= 1.0f))
            continue;
        float dx = fabs(px - cx);
        if (params->panoramamode)
            dx = fmin(dx, fmin(fabs(px - w - cx), fabs(px + w - cx)));
        dx = dx / (w * g[1]);
        if (!(dx < 1.0f))
            continue;
        float len = MYPOW(dx, k) + MYPOW(dy, k);
        if (len <= 1.0f) {
            float v = MYPOW(1.0f - MYPOW(len, 1.0f / (k * MP_GEOMETRY_SHARPNESS_EXP + 1.0f - MP_GEOMETRY_SHARPNESS_EXP)), s) * g[5];
            if (direction == 1.0f)
                weight = fmax(weight, v);
            else if (direction == 2.0f)
                sub = fmax(sub, v);
        }
    }
    if (weight < 0.0f)
        weight = additive ? 0.0f : 1.0f;
    if (sub >= 0.0f)
        weight -= sub;
    return clamp(weight, 0.0f, 1.0f);
#else
    return 1.0f;
#endif
}

float4 MP_calcGeometryMethod(float4 color0, float4 colore, int x, int y, int sizex, int sizey, int idx, STRUCTTYPE Params* params)
{
    float w = MP_calcGeometryMethodOpacity(x, y, sizex, sizey, idx, params);
    float4 r = colore * w + color0 * (1.0f - w);
    r.w = 0.0f;
    return r;
}

float4 MP_calcGeometryMethodBlend(float4 color0, float4 colore, float opacity)
{
    float4 r = colore * opacity + color0 * (1.0f - opacity);
    r.w = 0.0f;
    return r;
}

/* Tone compression of the bright parts: above 1 - v the channels bend towards a power of the colour. */
float4 MP_calcTMtonecompression(float4 color0, float lum0, float strength)
{
    float v = strength * 0.99f + 0.01f;
    float q = 1.0f + strength * (1.0f - 0.001f) + 0.001f;
    float s = (lum0 - (1.0f - v)) / v;
    if (s > 0.0f) {
        float4 c = fmax(color0, (float4)(0.0f));
        float4 r = color0 * (1.0f - s) + MYPOW(c, (float4)(q)) * s;
        r.w = 0.0f;
        return r;
    }
    return color0;
}

float4 MP_calcTMdarkcompression(float4 color0, float4 colore, float lum0)
{
    float q = fabs(0.5f - lum0) * 2.0f;
    float q3 = q * q * q;
    float w = 1.0f - q3 * q3;
    return color0 * (1.0f - w) + colore * w;
}

/* Damps the effect in bright parts of the effect colour. */
float4 MP_calcTMdampbrightness(float4 color0, float4 colore, float4 lumkonv, float l)
{
    float v = (1.0f - clamp(dot(colore, lumkonv), 0.0f, 1.0f)) * l + (1.0f - l);
    return colore * v + color0 * (1.0f - v);
}

/* Brightness damping, then macro and micro detail mixed by microdetail and detail, then faded towards the
 * base colour in the shadows and highlights. */
float4 MP_calcTMdampdetdark(float4 color0, float4 colore, float4 lumkonv, float l, float lumdet, float detail, float microdetail, float lum0)
{
    float4 damped = MP_calcTMdampbrightness(color0, colore, lumkonv, l);
    damped.w = 0.0f;
    float4 dir = dot(damped, damped) > 0.0f ? MYNORMALIZE(damped) : (float4)(0.0f);
    float4 micro = damped + dir * (lumdet * MP_TM_MIKRO_MUL);
    float4 macro = damped * (lumdet * MP_TM_MAKRO_MUL + 1.0f);
    float4 detailed = (micro * microdetail + macro * (1.0f - microdetail)) * detail + damped * (1.0f - detail);
    float q = fabs(0.5f - lum0) * 2.0f;
    float q3 = q * q * q;
    float wgt = 1.0f - q3 * q3;
    float4 r = detailed * wgt + color0 * (1.0f - wgt);
    r.w = 0.0f;
    return r;
}

/* ---- samplers ------------------------------------------------------------------------------------------- */

/* Brings i into 0..n - 1 whatever its distance (n > 0). */
int MP_wrapIndex(int i, int n)
{
    int m = i % n;
    return m < 0 ? m + n : m;
}

float4 MP_tex2Dint(int x, int y, int sizex, int sizey, __global const float* texture)
{
    x = clamp(x, 0, sizex - 1);
    y = clamp(y, 0, sizey - 1);
    size_t i = ((size_t)y * sizex + x) * 3;
    return (float4)(texture[i], texture[i + 1], texture[i + 2], 0.0f);
}

float4 MP_tex2DintNoClip(int x, int y, int sizex, __global const float* texture)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    return (float4)(texture[i], texture[i + 1], texture[i + 2], 0.0f);
}

/* A 16-bit RGB pixel of an image handed over as 32-bit words (two values to a word, the lower half first).
 * The halves are read as 16-bit values, so the last pixel of an image with an odd count of values reads
 * nothing beyond the buffer. */
float4 MP_tex2D32intNoClip(int x, int y, int sizex, __global const unsigned int* texture)
{
    __global const ushort* halves = (__global const ushort*)texture;
    size_t e = ((size_t)y * sizex + x) * 3;
    return (float4)((float)halves[e], (float)halves[e + 1], (float)halves[e + 2], 0.0f) / 65535.0f;
}

float4 MP_tex2D16intNoClip(int x, int y, int sizex, __global const ushort* image)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    return (float4)((float)image[i], (float)image[i + 1], (float)image[i + 2], 0.0f) / 65535.0f;
}

float4 MP_tex2D16intdiffNoClip(int x1, int y1, int x2, int y2, int sizex, __global const ushort* image)
{
    return MP_tex2D16intNoClip(x1, y1, sizex, image) - MP_tex2D16intNoClip(x2, y2, sizex, image);
}

/* The pixel with x wrapped into the row (any distance, so a neighbourhood wider than the image stays inside
 * the buffer); y is used as it is unless vertical wrap-around is switched on. */
float4 MP_tex2D16intSeemless(int x, int y, int sizex, int sizey, __global const ushort* image)
{
    x = MP_wrapIndex(x, sizex);
#ifdef MP_PANORAMA_VERTIKAL
    y = MP_wrapIndex(y, sizey);
#endif
    return MP_tex2D16intNoClip(x, y, sizex, image);
}

float4 MP_tex2D16intClip(int x, int y, int sizex, int sizey, __global const ushort* image)
{
    x = clamp(x, 0, sizex - 1);
    y = clamp(y, 0, sizey - 1);
    return MP_tex2D16intNoClip(x, y, sizex, image);
}

/* A coordinate made safe to truncate: not finite reads as 0; beyond +-1e9 every float is a whole number, so
 * limiting there changes neither the clamped index nor the (zero) fraction. */
float MP_samplerCoord(float v)
{
    if (v > -1e9f && v < 1e9f)
        return v;
    if (!isfinite(v))
        return 0.0f;
    return v > 0.0f ? 1e9f : -1e9f;
}

/* Bilinear between columns trunc(x) and trunc(x) + 1 and rows trunc(y) and trunc(y) + 1, the first ones
 * clamped to the image and the second ones counted from them (at most the last column or row), weighted by
 * x - trunc(x) and y - trunc(y). Right of and below the image the edge repeats; left of or above it the
 * negative fraction extrapolates from the first two columns (rows). The second column is never taken as
 * floor(x + 1): just below a power of two x + 1 rounds up in float and would skip a column. */
float4 MP_tex2D16intBilinear(float x, float y, int sizex, int sizey, __global const ushort* image)
{
    x = MP_samplerCoord(x);
    y = MP_samplerCoord(y);
    float tx = trunc(x);
    float ty = trunc(y);
    int x0 = clamp((int)tx, 0, sizex - 1);
    int y0 = clamp((int)ty, 0, sizey - 1);
    int x1 = min(x0 + 1, sizex - 1);
    int y1 = min(y0 + 1, sizey - 1);
    float ax = x - tx;
    float ay = y - ty;
    float4 top = MP_tex2D16intNoClip(x0, y0, sizex, image) * (1.0f - ax) + MP_tex2D16intNoClip(x1, y0, sizex, image) * ax;
    float4 bottom = MP_tex2D16intNoClip(x0, y1, sizex, image) * (1.0f - ax) + MP_tex2D16intNoClip(x1, y1, sizex, image) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

/* The pixel with both coordinates wrapped into the image. */
float4 MP_tex2D16intForBilinearSeemless(int x, int y, int sizex, int sizey, __global const ushort* image)
{
    return MP_tex2D16intNoClip(MP_wrapIndex(x, sizex), MP_wrapIndex(y, sizey), sizex, image);
}

float4 MP_tex2D16intBilinearSeemless(float x, float y, int sizex, int sizey, __global const ushort* image)
{
    float fx = floor(x);
    float fy = floor(y);
    int x0 = convert_int_sat(fx);
    int y0 = convert_int_sat(fy);
    float ax = x - fx;
    float ay = y - fy;
    float4 top = MP_tex2D16intForBilinearSeemless(x0, y0, sizex, sizey, image) * (1.0f - ax) +
                 MP_tex2D16intForBilinearSeemless(x0 + 1, y0, sizex, sizey, image) * ax;
    float4 bottom = MP_tex2D16intForBilinearSeemless(x0, y0 + 1, sizex, sizey, image) * (1.0f - ax) +
                    MP_tex2D16intForBilinearSeemless(x0 + 1, y0 + 1, sizex, sizey, image) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

/* ---- curves --------------------------------------------------------------------------------------------- */

float MP_splineGuard(float v)
{
    return v == 0.0f ? 0.001f : v;
}

/* The natural cubic spline through six points, with the end knots moved to -0.01 and 1.01, clamped to 0..1. */
float MP_cubicSpline(float x, float x1, float x2, float x3, float x4, float x5, float x6, float y1, float y2, float y3, float y4, float y5, float y6)
{
    float X[7], A[7], B[7], C[7], D[7], T[7], alpha[7], l[7], mu[7], z[7];
    X[0] = 0.0f; X[1] = -0.01f; X[2] = x2; X[3] = x3; X[4] = x4; X[5] = x5; X[6] = 1.01f;
    A[0] = 0.0f; A[1] = y1; A[2] = y2; A[3] = y3; A[4] = y4; A[5] = y5; A[6] = y6;
    for (int i = 0; i < 7; i++) {
        B[i] = 0.0f; C[i] = 0.0f; D[i] = 0.0f; T[i] = 0.0f; alpha[i] = 0.0f; l[i] = 0.0f; mu[i] = 0.0f; z[i] = 0.0f;
    }
    for (int i = 1; i <= 5; i++)
        T[i] = X[i + 1] - X[i];
    for (int i = 2; i <= 5; i++) {
        float tp = MP_splineGuard(T[i - 1]);
        float ti = MP_splineGuard(T[i]);
        alpha[i] = 3.0f * (A[i + 1] * tp - A[i] * (X[i + 1] - X[i - 1]) + A[i - 1] * ti) / (ti * tp);
    }
    l[1] = 1.0f;
    for (int i = 2; i <= 5; i++) {
        l[i] = MP_splineGuard(2.0f * (X[i + 1] - X[i - 1]) - T[i - 1] * mu[i - 1]);
        mu[i] = T[i] / l[i];
        z[i] = (alpha[i] - T[i - 1] * z[i - 1]) / l[i];
    }
    C[6] = 0.0f;
    for (int j = 5; j >= 1; j--) {
        C[j] = z[j] - mu[j] * C[j + 1];
        float tj = MP_splineGuard(T[j]);
        B[j] = (A[j + 1] - A[j]) / tj - tj * (C[j + 1] + 2.0f * C[j]) / 3.0f;
        D[j] = (C[j + 1] - C[j]) / (3.0f * tj);
    }
    int k = 1;
    for (int i = 1; i <= 6; i++)
        if (x >= X[i])
            k = i;
    float t = x - X[k];
    return clamp(((D[k] * t + C[k]) * t + B[k]) * t + A[k], 0.0f, 1.0f);
}

/* The curve from the coefficients the host computed into the record (knots xp[1..6]). */
float MP_cubicSplineFromCoefficients(float x, STRUCTTYPE Params* params)
{
    int k = 1;
    for (int i = 1; i <= 6; i++)
        if (x >= params->xp[i])
            k = i;
    float t = x - params->xp[k];
    return clamp(((params->d[k] * t + params->c[k]) * t + params->b[k]) * t + params->a[k], 0.0f, 1.0f);
}

float MP_lagrangePolynom(float x, float x1, float x2, float x3, float x4, float x5, float x6, float y1, float y2, float y3, float y4, float y5, float y6)
{
    float X[6] = {x1, x2, x3, x4, x5, x6};
    float Y[6] = {y1, y2, y3, y4, y5, y6};
    float sum = 0.0f;
    for (int i = 0; i < 6; i++) {
        float term = Y[i];
        for (int j = 0; j < 6; j++)
            if (j != i)
                term *= (x - X[j]) / (X[i] - X[j]);
        sum += term;
    }
    return clamp(sum, 0.0f, 1.0f);
}

/* The colour of a black body of temperature temp (kelvin), each channel 0..1 raised to MP_WB_EXPONENT. */
float4 GetRGBFromTemperatur(float temp)
{
    float t = fmax(temp, 1.0f);
    float lnT = log(t);
    float r = t >= 800.0f ? 56100000.0f * pow(t, -1.5f) + 148.0f : 36.09f * lnT - 2204.0f;
    float g = t > 6500.0f ? 35200000.0f * pow(t, -1.5f) + 184.0f : 100.04f * lnT - 623.6f;
    float b = 194.18f * lnT - 1448.6f;
    float4 c = clamp((float4)(r, g, b, 0.0f), 0.0f, 255.0f) / 255.0f;
    c = pow(c, (float4)(MP_WB_EXPONENT));
    c.w = 0.0f;
    return c;
}

/* ---- the kernel frame ----------------------------------------------------------------------------------- */

/* Steps 5 and 6 of the kernel frame: the effect weighed by the curve of the base luminance (when the kernel
 * has a curve slot), then the layer method of layer slot `layerslot` with its opacity. */
float4 MP_frameLayer(float4 color0, float4 colore, float lum0, int curve, int layerslot, STRUCTTYPE Params* params)
{
    if (curve) {
        float v;
        SPLINECALL
        colore = color0 * (1.0f - v) + colore * v;
    }
    if (layerslot >= 0 && layerslot < MP_MAX_PARAMETER)
        colore = MP_calcLayerMethodOpacity(color0, colore, MP_layerMethodId(params->p[layerslot][0]), params->p[layerslot][1] * 0.01f);
    return colore;
}

/* Step 8: the three channels, clamped and truncated. */
void MP_writePixel(__global ushort* dest, int x, int y, int sizex, float4 c)
{
    size_t i = ((size_t)y * sizex + x) * 3;
    float4 v = clamp(c, 0.0f, 1.0f) * 65535.0f;
    dest[i] = (ushort)v.x;
    dest[i + 1] = (ushort)v.y;
    dest[i + 2] = (ushort)v.z;
}

/* ---- the neighbourhood frame ---------------------------------------------------------------------------- */

/* Radius (x) and loop step (y) of a neighbourhood with radius slot value `slider` and maximum `maxsize`: the
 * radius is lowered to a multiple of the step, kept within 500 and at least 1. */
int2 MP_frameRadius(float slider, float maxsize, STRUCTTYPE Params* params)
{
    float product = slider * maxsize * params->previewscalingfactor * params->unit_kernel_multiplier;
    int r = product >= (float)MP_MAX_KERNEL_HEIGHT ? MP_MAX_KERNEL_HEIGHT : (product > 0.0f ? (int)product : 0);
    int s = MP_calcLoopstep(params->loopstep, r, params->gpu_loopstep_mulitplier);
    r -= r % s;
    return (int2)(max(r, 1), s);
}

/* First (x) and last (y) row offset of the neighbourhood of row y: from -r in steps of s, raised while above
 * the buffer; the last offset stops at the bottom row of the buffer. */
int2 MP_frameRows(int y, int r, int s, int sizey)
{
    int first = -r;
    if (y + first < 0)
        first += ((-(y + first) + s - 1) / s) * s;
    int last = y + r >= sizey - 1 ? sizey - 1 - y : r;
    return (int2)(first, last);
}

/* First (x) and last (y) column offset of a neighbourhood row of half width halfWidth around column x, in
 * steps of s, clipped to the row unless the record's panorama mode wraps it round. */
int2 MP_frameClipColumns(int x, int halfWidth, int s, int sizex, STRUCTTYPE Params* params)
{
    int first = -halfWidth;
    int last = halfWidth;
    if (!params->panoramamode) {
        if (x + first < 0)
            first += ((-(x + first) + s - 1) / s) * s;
        if (x + last > sizex - 1)
            last = sizex - 1 - x;
    }
    return (int2)(first, last);
}

/* First (x) and last (y) column offset of row offset ky of the neighbourhood of column x: half width
 * lx[500 + ky] of the record's kernel shape. */
int2 MP_frameColumns(int x, int ky, int s, int sizex, STRUCTTYPE Params* params)
{
    return MP_frameClipColumns(x, params->lx[MP_MAX_KERNEL_HEIGHT + ky], s, sizex, params);
}

