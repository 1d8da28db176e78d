// Small explanatory pictures drawn into caller-owned pixel buffers: the colour wheel and its inverse, the
// luma wheel, the contrast, quality and power curves, the colour-temperature strip, the accent-colour palette
// and the control overlay of the position picker with its drawing primitives.
//
// Targets are 32-bit ARGB words (0xFF000000 | r << 16 | g << 8 | b) with a row stride in pixels, or
// interleaved 16-bit RGB work pictures. Channel values computed as floats 0..1 become bytes by
// truncate(v * 255). Every function clips to its buffer; a width or height below 2 draws only the fill.
// Results: 0 for success, -2 when no pixel buffer is given (the temperature strip and the palette return
// their own values, see below). Everything runs on the caller's thread.
#pragma once

#include <cstdint>

// The wheel position (x, y in 0..1, y downwards) whose colour is nearest to (r, g, b) in squared RGB
// distance: a search on a 64 x 64 grid, refined to 1/256 around the best grid position. Null outputs are
// skipped.
void MP_ColorWheelPosition(float r, float g, float b, float* x, float* y);

// Pixel (c, r) takes the wheel colour at (c / width, r / height).
int MP_UI_DrawColorWheel(uint32_t* pixels, int width, int height, int stride);
// The wheel in grey: truncate((r wr + g wg + b wb) * 255), clamped to 0..255, in all three bytes.
int MP_UI_DrawLumaWheel(uint32_t* pixels, int width, int height, int stride, float wr, float wg, float wb);
// The S-curve of the contrast value s (0..1) over a dotted quarter grid on the views' background colour;
// flattest at s = 0.5, steepest at 0 and 1.
int MP_UI_DrawContrastCurve(uint32_t* pixels, int width, int height, int stride, float s);
// The shape |x|^(2/q) + |y|^(2/q) = 1 filled white on dark grey, with a white cross through the centre:
// q = 1 an ellipse, smaller q a box, larger q a star.
int MP_UI_DrawQualityCurve(uint32_t* pixels, int width, int height, int stride, float q);
// The area below u^p (u = column / width), each column in the grey of u.
int MP_UI_DrawPowerCurve(uint32_t* pixels, int width, int height, int stride, float p);
// The colour-temperature strip from k0 (left) to k1 (right) kelvin with the marker column at m (0..1)
// inverted and its two neighbours on each side lightened. Returns the temperature at the marker,
// k0 + (k1 - k0) * m, or -2 without pixels.
float MP_UI_DrawTemperatureBar(uint32_t* pixels, int width, int height, int stride, float k0, float k1, float m);
// The accent-colour palette: muted hues across, fading to grey 0.4 downwards (all times 1.9 when bright),
// with a 7 x 7 marker at (fx, fy). Returns the palette colour under the marker (computed before the marker
// is drawn, also when the marker lies outside the picture) as 0xRRGGBB, or 0x5F5F5F without pixels.
int MP_UI_DrawStylePattern(uint32_t* pixels, int width, int height, int stride, float fx, float fy, bool bright);
// The inverse of the palette: the position (column / width, row / height) of the first palette pixel with
// the smallest sum of absolute channel differences to the colour 0xRRGGBB; (0.5, 0.5) when nothing is
// closer than 100 or the palette has no pixel. Writes nothing when an output is null.
void MP_UI_StyleGeometry(int width, int height, int rgb, bool bright, float* fx, float* fy);

// --- primitives on 16-bit RGB pictures ---------------------------------------------------------------------

// A (2 size + 1)^2 square around (x, y) (x clamped to 1..width - 2, y to 1..height - 2): a one-pixel border of
// 0x3FFF and an inside of 0xFFFF in all three channels.
void MP_DrawMarker(int x, int y, int width, int height, int stride, int size, uint16_t* picture);
// Dotted rows and columns (every second pixel) at the n + 1 divisions of the picture, 0xBFFF.
void MP_DrawGrid(uint16_t* picture, int width, int height, int stride, int divisions);
// The six-point curve (points = x0, y0 .. x5, y5; y = 0 at the bottom) three pixels thick over a 5-division
// grid, blue where it falls below 0 and red where it rises above 1, with a marker at every point.
int MP_DrawSplineCurve(uint16_t* picture, int width, int height, int stride, const float* points);
// The segment as truncated points spaced one pixel apart, each set when inside the picture (stride = width).
// Nothing is drawn when a coordinate is not finite.
int MP_DrawLine(uint16_t* picture, int width, int height, float x0, float y0, float x1, float y1, uint16_t r,
                uint16_t g, uint16_t b);
// The same points, each painted as the 3 x 3 block around it.
int MP_DrawThickLine(uint16_t* picture, int width, int height, float x0, float y0, float x1, float y1, uint16_t r,
                     uint16_t g, uint16_t b);

// The position picker's picture, W x H ARGB pixels (stride W). points holds at least the six points
// (x0, y0 .. x5, y5) the modes read. Steps, each when its flag is set: fill with the background; the source
// picture scaled in and turned grey; the position marker by markerType (0 cross and marker, 1 star,
// 2 grey fractal with cross and marker, 3 horizontal line with cross and marker, other: grid only); the line
// through points 0 and 1; the triangle of points 0..2; the tone curve over the picture turned grey through
// it; the colour wheel with the picked colour (x1, y1, x2) in its corners. The overlay draws in a buffer of
// its own, never in the engine's shared scratch buffer. Returns 0, or -2 without a target, with a size below
// 1 or when its buffer cannot be had.
int MP_UI_DrawControlOverlay(int sourceWidth, int sourceHeight, const uint16_t* source, int width, int height,
                             uint32_t* target, const float* points, uint16_t backgroundRed, uint16_t backgroundGreen,
                             uint16_t backgroundBlue, bool fill, bool image, bool position, bool line,
                             bool threePoint, bool spline, bool colour, int markerType);
