// What the main window asks of the presets dock and of its tiles. The dock and its tiles implement these;
// the main window is handed the dock through HDRMainWindow::installPresetsDock.
#pragma once

#include <QSize>

class HDRDockWidget;
class QTimer;

// One preset tile of the presets dock: its thumbnail label and its two buttons.
class IPresetTile {
public:
    virtual ~IPresetTile() = default;
    // The size of the tile's preview label, which a tile run renders into.
    virtual QSize previewLabelSize() const = 0;
    // Shows the thumbnail work buffer in the label.
    virtual void updatePreview() = 0;
    virtual void setCalculated(bool calculated) = 0;
    // Enables "PresetToDefault" and "PresetSave".
    virtual void enablePresetButtons() = 0;
};

// The dock of workflow stage 3. Its signals updatePostProcessing(CPostProcessing*, tile) and
// updatePostProcessing(CPostProcessing*, tile, bool) reach the main window's slots of the same names when the
// dock is installed.
class IPresetsDock {
public:
    virtual ~IPresetsDock() = default;
    virtual HDRDockWidget* dockWidget() = 0;
    // The timer that computes the tile previews (null when it has none).
    virtual QTimer* previewTimer() = 0;
    // The selected tile, null when none is selected.
    virtual IPresetTile* selectedPreset() const = 0;
    // Recomputes every tile's preview from the current series result.
    virtual void updateAllPresets(bool restart) = 0;
    virtual void resetCalculatedStates() = 0;
    virtual void reloadAllPresets() = 0;
    virtual void clearPreviews() = 0;
    virtual void resetLabelHighlights() = 0;
};
