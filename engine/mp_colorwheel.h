// Colour of the colour wheel that fills the unit square (y grows downwards): hue by the angle around the
// centre, red at the top; saturation grows and value falls towards the rim; black outside the disc.
#pragma once

void MP_ColorWheelRGB(float x, float y, float* r, float* g, float* b);
