// The HDR presets: each row names an operator's list row and relative values for its slider slots 0 to 4.
#pragma once

constexpr int kHDRPresetRows = 65;
constexpr int kHDRPresetColumns = 6;

// Column 0 is the operator's list row (truncated to an integer; -1 in the blank row 0), columns 1 to 5 the
// relative values of slider slots 0 to 4. Combo entry i stands for row i + 1.
extern const float HDRPresetTable[kHDRPresetRows][kHDRPresetColumns];
// The entry texts (translation keys of the dock), null for row 0.
extern const char* const HDRPresetTexts[kHDRPresetRows];
