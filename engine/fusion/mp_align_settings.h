// Alignment quality presets and the process-wide switches of alignment and the mask brush.
#pragma once

#include <cstddef>
#include <cstdint>

struct AlignSettings {
    int maxPasses;
    float passGainMin;
    int excludeIdle;
    float shiftRange;
    int shiftSampleDiv;
    int shiftPatience;
    int meshPatience;
    int rotateCentreSteps;
    int rotateAngleSteps;
    float rotateMaxAngle;
    int rotateSampleDiv;
    int zoomCentreSteps;
    int zoomScaleSteps;
    float zoomMaxStep;
    int zoomSampleDiv;
    float acceptMatchMin;
    float acceptGainMin;
};

extern AlignSettings MP_AlignSettings;
extern int MP_AlignDetailSwitch; // tested by the detail phase; 1 at program start
extern int MP_BrushModeFlag;     // read by the mask brush and ghost detection

// Fills MP_AlignSettings from quality 0 (fast) .. 3 (ultra); any other value counts as 1.
void MP_UI_SetAlignQuality(int quality);

// The cached brush-cursor image of the mask brush.
struct MP_BrushCursorCache {
    uint32_t* image = nullptr;
    size_t size = 0;
    int color = 0; // red << 16 | green << 8 | blue
    int width = 0;
    int height = 0;
};
extern MP_BrushCursorCache MP_BrushCursor;
void MP_FreeBrushCursorCache();
