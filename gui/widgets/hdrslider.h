// The numeric control behind every operator parameter, tool setting and most options: a caption row (low and
// high captions around the name, a spin box and the unit) above an inner horizontal slider. The control holds
// an integer inside an integer range; owners mostly talk to it in relative values 0..1.
//
// Values snap to a grating; the keyboard step follows the span of the range; a double click on the handle
// restores the default; the spin box takes the wheel only while it has the focus; the inner slider jumps to
// a clicked groove position and throttles repeated keys; a disabled control hides its number; radius
// controls rescale their maximum with the engine's quality factor. Interface thread only.
#pragma once

#include <QAbstractSlider>
#include <QSlider>
#include <QSpinBox>
#include <QString>

class QLabel;
class QSpacerItem;

// The clock of the double click and of the key throttle: the engine's performance counter, replaceable by
// tests with a settable one.
namespace SliderClock {
// Counter ticks (nanoseconds, as the engine timer counts them).
using NowFunction = double (*)();
// Installs a replacement clock; null restores the engine timer.
void setNowFunction(NowFunction now);
// The counter now.
double now();
// Milliseconds since a counter value.
double since(double start);
} // namespace SliderClock

// Spin box that changes its number by the wheel only while it has the keyboard focus; without it the wheel
// goes on to the parent, so that a scrolling dock scrolls instead of changing values under the pointer.
class _QSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit _QSpinBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The visible groove and handle of a HDRSlider. A release after a press on the groove (not on the handle)
// moves the value to the pointer; key presses closer together than the key interval are dropped.
class _QSlider : public QSlider {
    Q_OBJECT
public:
    explicit _QSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    double m_fKeyInterval = 100.0; // milliseconds
    double m_fLastKeyTime = 0.0;   // counter ticks of the last handled key press

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class HDRSlider : public QAbstractSlider {
    Q_OBJECT
public:
    // Full form. A step of 5 is chosen from the span of the range; a grating of 0 acts as 1; a gradient of
    // one character leaves the groove unstyled.
    HDRSlider(QWidget* parent, const QString& name, const QString& lowCaption, const QString& highCaption,
              const QString& unit, int minimum, int maximum, int step, int grating, bool tracking,
              const QString& gradient, bool centeredLayout);
    // Percent: 0..100 in "%", automatic step, grating 1, tracking off, no gradient.
    HDRSlider(QWidget* parent, const QString& name, const QString& lowCaption, const QString& highCaption,
              bool centeredLayout);
    // Short: the captions and the slider only, 0..100.
    HDRSlider(QWidget* parent, const QString& lowCaption, const QString& highCaption);
    // Short with a range.
    HDRSlider(QWidget* parent, const QString& lowCaption, const QString& highCaption, int minimum, int maximum);
    ~HDRSlider() override;

    // Snaps v to the grating and sets the control, the spin box and the inner slider, all without signals.
    void setValueSilently(int v);

    // (value - minimum) / (maximum - minimum), not clamped; 0 for an empty range.
    float relativeValue() const;
    // The same clamped to 0..1; 0 for an empty range.
    float relativeValueClamped() const;
    // x clamped to 0..1 (not a number counts as 0); value = truncate((span + 1) x) + minimum. Silent.
    void setRelativeValue(float x);
    // value = minimum + round-half-away-from-zero(span x), kept in the range. Silent.
    void setRelativeValueRounded(float x);
    // As setRelativeValue, and no valueUpdated() follows for the restored value.
    void restoreRelativeValue(float x);

    // The value a double click restores, kept in the range.
    void setDefaultValue(int v);
    // (default - minimum) / (maximum - minimum); 0 for an empty range.
    float relativeDefaultValue() const;
    // default = minimum + truncate(span x) for x clamped to 0..1, kept in the range.
    void setRelativeDefault(float x);
    // default = minimum + round-half-away-from-zero(span x), kept in the range.
    void setRelativeDefaultRounded(float x);
    // Sets the default silently; the next update reports the value.
    void resetToDefault();

    void setGradient(const QString& stops);
    void setSpinBoxWidth(int width);
    // Shows or hides the spin box and the unit label together; the name label stays.
    void setLabelsVisible(bool visible);
    void setName(const QString& name);
    QString name() const { return m_sName; }
    QString unit() const { return m_sUnit; }
    void setEnabledSilently(bool enabled);
    // The spin box's sheet: its digits take its background colour while the control is disabled.
    void updateSpinBoxStyle();
    // The inner slider's key interval in milliseconds (100 by default).
    void setKeyInterval(double milliseconds);

    // When set, dragging the handle changes the value and reports while the handle moves.
    bool m_bTracking = false;
    // Enables the double-click reset on the handle.
    bool m_bResetOnDoubleClick = true;
    // A radius control: its maximum follows the engine's quality factor, its name goes to the preview.
    bool m_bIsRadius = false;

signals:
    void valueUpdated();
    void controlUpdated();
    void controlFinished();

public slots:
    void spinboxUpdated();
    void sliderUpdated();
    void sliderClicked();

private slots:
    void setValue(int value) { QAbstractSlider::setValue(value); }
    void setEnabled(bool enabled) { QAbstractSlider::setEnabled(enabled); }
    void updateSpinBoxValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The base class would step its own value by the wheel and the keys, which neither the spin box nor the
    // inner slider shows. Events that reach the control itself (from the captions, or from an unfocused spin
    // box) are ignored, so that they go on to the parent: a scrolling dock scrolls.
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build(const QString& name, const QString& lowCaption, const QString& highCaption, const QString& unit,
               int minimum, int maximum, int step, int grating, const QString& gradient, bool valueDisplayShown,
               bool centeredLayout);
    int snapped(int v) const;
    void rescaleRadius();
    void emitIfChanged(int v);

    _QSpinBox* m_pSpinBox = nullptr;
    _QSlider* m_pSlider = nullptr;
    double m_fLastPressTime = 0.0;
    int m_iDefaultValue = 0;
    unsigned m_uGrating = 1;
    QLabel* m_pNameLabel = nullptr;
    QLabel* m_pUnitLabel = nullptr;
    QString m_sName;
    QString m_sUnit;
    QSpacerItem* m_pLeftSpacer = nullptr;
    QSpacerItem* m_pRightSpacer = nullptr;
    int m_iInitialMinimum = 0;
    int m_iInitialMaximum = 0;
    int m_iLastEmittedValue = 2147483647; // none
};
