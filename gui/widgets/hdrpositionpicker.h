// The control of every operator parameter that is not a single number: a position in the image, a line, a
// tone curve (spline), a colour or the set of local masks. It keeps 128 points (x, y) - the 256 floats of one
// parameter slot - and 128 default points, shows the control overlay on a 233-pixel-wide picture on which
// points are dragged, and offers by mode X/Y spin boxes, red/green/blue spin boxes with a pipette, or two
// combo boxes of curve presets. Every completed change is announced by valueUpdated().
//
// The pipette takes a colour from the image preview. While it is armed, CGlobalState filters the input
// events of the whole application and hands them to the picker through IGlobalStateReceiver.
// Interface thread only.
#pragma once

#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

// The program's name for float in signal signatures (also declared by the progress interface).
typedef float f32;

class CPostProcessing;
class QComboBox;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// --- what the picker reads from the program around it ----------------------------------------------------

// The current series' picture: its full size, and its preview-size 16-bit RGB image (which the picker shows
// behind position, line and spline points).
struct SSeriesPicture {
    int fullWidth = 0;
    int fullHeight = 0;
    int previewWidth = 0;
    int previewHeight = 0;
    const quint16* previewPixels = nullptr; // previewWidth x previewHeight x 3 values; may be null
};

// Implemented by the image model's side of the program; tests use a double.
class ICurrentSeriesPicture {
public:
    virtual ~ICurrentSeriesPicture() = default;
    // The current series' picture, or none while there is no series.
    virtual std::optional<SSeriesPicture> currentSeriesPicture() const = 0;
};

namespace PickerServices {
// Installs the source of the current series' picture (null: no series). It must outlive its installation.
void setSeriesPictureSource(ICurrentSeriesPicture* source);
ICurrentSeriesPicture* seriesPictureSource();
// The image preview's picture label, whose pixmap the pipette reads. The preview sets it when it is built;
// it reads as null once the label is gone.
void setPreviewLabel(QLabel* label);
QLabel* previewLabel();
} // namespace PickerServices

// The picker mode that edits a parameter slot of the given type (1 position, 4 line, 2 spline, 3 colour,
// 6 geometry); -1 for the types no picker edits (0 slider, 5 layer, others).
int PickerModeForParameterType(int parameterType);

// --- application-wide capture ------------------------------------------------------------------------------

class IGlobalStateReceiver {
public:
    virtual ~IGlobalStateReceiver() = default;
    virtual void OnInstall() = 0;
    virtual void OnFinish() = 0;
    // For presses, releases, double clicks, keys and drops: false eats the event, true ends the capture.
    virtual bool eventFilter(QObject* watched, QEvent* event) = 0;
};

// The one application-wide input capture: an event filter on the application object that hands mouse
// presses, releases, double clicks, key presses and releases and drops to its receiver, each at its delivery
// to a widget (the window system's delivery to the top-level window passes untouched).
class CGlobalState : public QObject {
    Q_OBJECT
public:
    // Ends a live capture (the old receiver's OnFinish runs), then captures for the receiver.
    static void Install(IGlobalStateReceiver* receiver);
    // Ends a live capture (OnFinish runs) and deletes the capture object.
    static void Remove();
    // The receiver of the current capture object (also after the capture ended), or null.
    static IGlobalStateReceiver* receiver();
    // True while the capture's filter is installed.
    static bool isActive();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CGlobalState(IGlobalStateReceiver* receiver);
    // Removes the filter and runs the receiver's OnFinish, when the filter is still installed.
    void finish();

    IGlobalStateReceiver* m_pReceiver;
    bool m_bInstalled = false;
};

// --- the picture label -------------------------------------------------------------------------------------

// Reports pointer positions relative to its size, each clamped to 0..1.
class HDRPositionPickerLabel : public QLabel {
    Q_OBJECT
public:
    explicit HDRPositionPickerLabel(QWidget* parent = nullptr);

signals:
    void mouseMove(f32 x, f32 y);
    void mouseDrag(f32 x, f32 y);
    void mousePress(f32 x, f32 y);
    void mouseRelease(f32 x, f32 y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void relative(const QMouseEvent* event, f32* x, f32* y) const;
};

// --- the picker --------------------------------------------------------------------------------------------

class HDRPositionPicker : public QWidget, public IGlobalStateReceiver {
    Q_OBJECT
public:
    enum Mode { Position = 0, Line = 1, Spline = 3, Colour = 4, Geometry = 5 };
    static constexpr int kPoints = 128;
    static constexpr int kMasks = 32;

    HDRPositionPicker(int mode, const QString& name, QWidget* parent = nullptr);
    // Ends the pipette's capture when this picker is its receiver.
    ~HDRPositionPicker() override;

    // Colour mode: (x, y) is the wheel position and the colour follows it. Other modes: point `index` (0..127;
    // others are ignored) and the X/Y spin boxes. Silent, no redraw.
    void setPoint(float x, float y, unsigned int index);
    void setDefaultPoint(float x, float y, unsigned int index);
    // Colour mode only: components 0..1.
    void setColor(float r, float g, float b);
    void setDefaultColor(float r, float g, float b);
    // Colour mode only: components 0..255; the wheel position follows.
    void setColorRgb(int r, int g, int b);
    void setDefaultColorRgb(int r, int g, int b);
    // 256 floats each.
    void getValues(float* out) const;
    void getDefaultValues(float* out) const;
    // Mask k (0..31) is points 4k..4k+3; other indexes change nothing.
    void getQuad(float* x0, float* y0, float* x1, float* y1, float* x2, float* y2, float* x3, float* y3,
                 int index) const;
    void setQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, int index);
    // The defaults become current (a spline: its preset), then a redraw.
    void applyValues();
    void setPreset(int category, int index);
    // Selects the preset entry that matches the current curve (entry 0 when none does), silently.
    void syncPresetCombo();
    void setType(int markerType);
    void setPostProcessing(CPostProcessing* postProcessing);
    CPostProcessing* postProcessing() const { return m_pPostProcessing; }
    // Coordinate ranges and picture height from the current series' picture; nothing without one.
    void updateImageSize();
    void updatePreview();
    void emitValueUpdated();

    // IGlobalStateReceiver
    void OnInstall() override;
    void OnFinish() override;
    // Also the QObject event filter.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void valueUpdated();

public slots:
    void spinboxEditingFinished();
    void comboBoxIndexChanged(int index);
    void mouseMove(f32 x, f32 y);
    void mouseDrag(f32 x, f32 y);
    void mousePress(f32 x, f32 y);
    void mouseRelease(f32 x, f32 y);
    void pipetteButtonClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupMode(int mode);
    void constrainPoint(float& x, float& y, int index) const;
    void movePoint(float x, float y, int index);
    void setColorPoints(float* points, int r, int g, int b);

    int m_iMode = -1;
    float m_afPoints[kPoints * 2];
    float m_afDefaultPoints[kPoints * 2];
    int m_iPresetCategory = 0;
    int m_iPresetIndex = 1;
    int m_iMarkerType = 0;
    int m_iDraggedPoint = -1;
    CPostProcessing* m_pPostProcessing = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QStackedWidget* m_pPages = nullptr;
    QPushButton* m_pPipetteButton = nullptr;
    QLabel* m_apCoordinateLabels[3] = {};
    QSpinBox* m_apSpinBoxes[3] = {};
    QComboBox* m_pGradationCombo = nullptr;
    QComboBox* m_pEffectCombo = nullptr;
    HDRPositionPickerLabel* m_pPictureLabel = nullptr;
    QWidget* m_pSpinBoxPage = nullptr;
    bool m_bPickPressed = false;
    bool m_bFinishedOnButton = false;
    // Where the event that ended the capture happened, when it was a mouse event.
    std::optional<QPoint> m_endPosition;
};
