/*
 * Keeps a four-row table of alignment tunings, copies one row whole into the shared settings when
 * the quality changes, and releases the shared cursor image.
 */
#include "mp_align_settings.h"

#include "../mp_console.h"

#include <cstdlib>

namespace {
// Fast, normal, high and ultra.
const AlignSettings kAlignPresets[4] = {
    {4, 0.002f, 1, 0.06f, 37, 20, 20, 1, 8, 4.0f, 80, 2, 10, 0.08f, 80, 0.5f, 0.001f},
    {5, 0.002f, 1, 0.10f, 37, 30, 30, 2, 10, 5.0f, 100, 3, 20, 0.10f, 100, 0.5f, 0.001f},
    {6, 0.002f, 1, 0.16f, 37, 40, 60, 3, 12, 6.0f, 100, 4, 30, 0.12f, 100, 0.5f, 0.001f},
    {7, 0.002f, 1, 0.24f, 37, 50, 90, 4, 14, 7.0f, 100, 5, 40, 0.15f, 100, 0.5f, 0.001f},
};
} // namespace

AlignSettings MP_AlignSettings = kAlignPresets[1];
int MP_AlignDetailSwitch = 1;
int MP_BrushModeFlag = 0;
MP_BrushCursorCache MP_BrushCursor;

void MP_UI_SetAlignQuality(int quality) {
    if (quality < 0 || quality > 3)
        quality = 1;
    MP_AlignSettings = kAlignPresets[quality];
    MP_Console("Align Quality: %d\r\n", quality);
}

void MP_FreeBrushCursorCache() {
    // free takes null, so repeated calls do no harm. Width, height and colour stay set, so a cache
    // test has to look at the image pointer as well.
    std::free(MP_BrushCursor.image);
    MP_BrushCursor.image = nullptr;
    MP_BrushCursor.size = 0;
}
