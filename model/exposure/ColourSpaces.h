// The sixteen RGB working spaces of the RAW development's colour-space conversion, in list order. Each
// matrix pair was computed once from the space's published primaries and its own reference white, without
// chromatic adaptation (whites: D65 0.95047/1/1.08883, D50 0.96422/1/0.82521, C 0.98074/1/1.18232,
// E 1/1/1), and is stored to seven decimals: toXYZ converts linear RGB to XYZ, fromXYZ is its inverse.
#pragma once

struct SColourSpace {
    const char* name;  // the list text is "Colorspace " + name
    const char* white; // reference white
    double toXYZ[3][3];
    double fromXYZ[3][3];
};

constexpr int kColourSpaceCount = 16;
// Row 0 is sRGB, the space the picture is converted from.
extern const SColourSpace kColourSpaces[kColourSpaceCount];

// Nine floats, row by row, as a Params slot holds a matrix.
void ColourMatrixToSlot(const double matrix[3][3], float* slot);
