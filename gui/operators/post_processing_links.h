// What the post-processing dock asks of its neighbours: the presets dock (tiles share the grey conversion, the
// film type and the structure settings and are rendered again when one changes), the central preview (its
// preview-mode button and the caption of the real-time slider preview), the geometry painter, the texture
// chooser, the spot-repair dialog and the animation export. Each is a small
// interface its owner implements and hands over; while one is missing the dock skips the steps that need it.
#pragma once

#include <QString>

class HDRPositionPicker;
class HDRSlider;

class IPresetsDockLink {
public:
    virtual ~IPresetsDockLink() = default;
    // Stops the tile-preview timer and waits (at most 2000 ms) while tile previews run.
    virtual void stopPreviews() = 0;
    // Renders every tile again and applies the current tile once more.
    virtual void updateAllPresets(bool restartPreviews) = 0;
    // Hands the shared settings to every tile's stack.
    virtual void setFilmType(int index) = 0;
    virtual void setGreyScale(float color, float saturation) = 0;
    // The structure assistant's settings: type, smoothing, the four class values, the show flag and the four
    // class colours (0xRRGGBB).
    virtual void setStructureDetection(int type, float v0, float v1, float v2, float v3, float v4, bool flag, int c0,
                                       int c1, int c2, int c3) = 0;
};

// The presets dock, set by the presets dock itself (null while there is none).
extern IPresetsDockLink* g_pPresetsDock;

class IPreviewLink {
public:
    virtual ~IPreviewLink() = default;
    // Toggles the preview's preview-mode button (which switches the preview mode).
    virtual void togglePreviewMode() = 0;
    // The caption the preview shows during the real-time slider preview.
    virtual void setPlaybackText(const QString& text) = 0;
};

class IGeometryPainterLink {
public:
    virtual ~IGeometryPainterLink() = default;
    // Runs the painter modally on the picker's 32 shapes; applied shapes go back through the picker's
    // valueUpdated().
    virtual void exec(HDRPositionPicker* picker, const QString& title) = 0;
};

class ITextureSelectorLink {
public:
    virtual ~ITextureSelectorLink() = default;
    // The chosen slider value, or the slider's own value when nothing was chosen.
    virtual int selectFor(HDRSlider* slider) = 0;
};

class IStencilPainterLink {
public:
    virtual ~IStencilPainterLink() = default;
    // Runs the spot-repair dialog modally on the result buffer the main window shows.
    virtual void exec() = 0;
};

class IAnimationLink {
public:
    virtual ~IAnimationLink() = default;
    // Renders the animation of the current result and writes it as a web page or as a video.
    virtual void saveWebAnimation(int quality, const QString& author, const QString& title) = 0;
    virtual void saveAnimationVideo(int quality, const QString& author, const QString& title) = 0;
};
