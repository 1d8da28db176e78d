// The result picture of the save and print commands, and the save of that picture to a path already
// chosen (the main window's save command calls it after its dialogs and its preview-mode question).
#pragma once

#include "pipeline/CropData.h"

#include <QString>

#include <cstdint>

struct ResultSource {
    uint16_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool seriesResult = false;
};

// With the exposure dock visible the current series' result at the current mode's size (flag set);
// otherwise the post-processing main buffer at its own size (flag clear).
ResultSource currentResultSource();

// Stores the format index unless sending, opens progress step 4 with "Speichern wird vorbereitet." under
// the title "Bild speichern", counts "m_iImagesSaved" and writes the result with the master's metadata. The
// crop is passed on only when it is a real crop or carries a subtitle. True when the file was written
// completely and put in place; false after any reported failure.
bool saveResultImageToPath(const QString& path, const CropData* crop, bool sendTo);
