// The small widget layer of the image tools: a label base for their picture views, a push button that
// reports context-menu requests, standard widgets painted with an adjustable opacity, a compact opacity
// slider made of them, and the painter and arithmetic helpers the tools' paint and mouse code shares.
#pragma once

#include <QAbstractSlider>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLine>
#include <QPoint>
#include <QPointF>
#include <QPushButton>
#include <QSizeF>
#include <QSlider>
#include <QWidget>

class QPainter;
class QPixmap;

namespace _gui {

// Base of the tools' picture views; remembers the owning tool widget, which is also the Qt parent.
class CBaseLabel : public QLabel {
    Q_OBJECT
public:
    explicit CBaseLabel(QWidget* owner);
    QWidget* owner() const { return m_pOwner; }

signals:
    // Emitted by the views when the user changed what the view shows or edits.
    void SigUpdate();

private:
    QWidget* m_pOwner;
};

// A push button that turns context-menu requests into SigContextMenu(id, global position). The event
// still reaches the parent.
class CContextMenuPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit CContextMenuPushButton(QWidget* parent = nullptr);

    void setContextMenuId(int id) { m_iContextMenuId = id; }
    int contextMenuId() const { return m_iContextMenuId; }
    void setContextMenuOnlyWhenChecked(bool only) { m_bOnlyWhenChecked = only; }

signals:
    void SigContextMenu(int id, QPoint globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_iContextMenuId = -1;
    bool m_bOnlyWhenChecked = false;
};

// A widget of type T painted with an adjustable opacity.
template <class T>
class COpacityBase : public T {
public:
    using T::T;

    // Repaints at once when the opacity changes; an equal value does nothing.
    void setOpacity(float opacity) {
        if (opacity != m_fOpacity) {
            m_fOpacity = opacity;
            this->repaint();
        }
    }
    float opacity() const { return m_fOpacity; }

protected:
    float m_fOpacity = 1.0f;
};

class COpacityLabel : public COpacityBase<QLabel> {
public:
    explicit COpacityLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Horizontal 0..100 slider: a click beside the handle centres the handle under the pointer, a double
// click on the handle restores the default value, and the handle lights up while hovered.
class COpacitySlider : public COpacityBase<QSlider> {
public:
    explicit COpacitySlider(QWidget* parent = nullptr);

    void setDefaultValue(int value) { m_iDefaultValue = value; }
    int defaultValue() const { return m_iDefaultValue; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect handleRect() const;
    bool isOnHandle(const QPoint& pos) const { return handleRect().contains(pos); }
    void updateHover(const QPoint& pos);

    int m_iDefaultValue = 50;
    bool m_bResetDone = false;
    bool m_bJumped = false;
    int m_iHoveredControl = 0;
};

class COpacityGroupBox : public COpacityBase<QGroupBox> {
public:
    explicit COpacityGroupBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class COpacityPushButton : public COpacityBase<QPushButton> {
public:
    explicit COpacityPushButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Captions above an opacity slider whose value reads and writes as a float in [0, 1].
class HDROpacitySlider : public QWidget {
    Q_OBJECT
public:
    HDROpacitySlider(QWidget* parent, const QString& centreText, const QString& leftText, const QString& rightText);

    // Slider value = v x 100 rounded half away from zero, clamped to 0..100 (NaN gives 0).
    void setValue(float v);
    float value() const;
    void setDefaultValue(float v);
    void setTracking(bool tracking) { m_bTracking = tracking; }
    void setEnabled(bool enabled);
    void triggerAction(QAbstractSlider::SliderAction action);
    // Colours the groove with a horizontal gradient of the given stops (ignored for texts of 0 or 1 chars).
    void setGradient(const QString& stops);
    void setOpacity(float opacity);

    COpacitySlider* slider() const { return m_pSlider; }

signals:
    void SigValueUpdated();
    void SigControlUpdated();
    void SigControlFinished();

private slots:
    void SliderUpdated();

private:
    bool m_bTracking = false;
    COpacitySlider* m_pSlider = nullptr;
    COpacityLabel* m_pLeftCaption = nullptr;
    COpacityLabel* m_pCentreCaption = nullptr;
    COpacityLabel* m_pRightCaption = nullptr;
};

// Painter and arithmetic helpers.
int ScaledSize(int px);
void DrawCircle(QPainter* painter, const QPoint& centre, int radius);
void DrawArc(QPainter* painter, const QPoint& centre, int radius, int startDegrees, int spanDegrees);
void DrawPolygon(QPainter* painter, const QPoint* points, unsigned count);
void DrawShadowedLine(QPainter* painter, const QLine& line);
void DrawShadowedCircle(QPainter* painter, const QPoint& centre, int radius);
void DrawShadowedArc(QPainter* painter, const QPoint& centre, int radius, int startDegrees, int spanDegrees);
void DrawCross(QPainter* painter, const QPointF& centre, float size);
void DrawShadowedCross(QPainter* painter, const QPointF& centre, float size);
bool IsValidPixmap(const QPixmap* pixmap);
bool IsLeftButton(Qt::MouseButton button);
bool IsLeftButtonHeld(Qt::MouseButtons buttons);
// Half away from zero.
int RoundToInt(float x);
// The largest size inside `size` with the aspect ratio of `target`; unchanged when a side is not positive.
QSizeF FitSizeKeepAspect(const QSizeF& size, const QSizeF& target);
// Phase in [0, 1] of a pulse of the given period at time t, shifted by offset.
float PulsePhase(float t, float period, float offset);
// From `from` to `to` over the first half of the phase and back over the second.
QColor PulseColor(const QColor& from, const QColor& to, float phase);
void SleepMs(unsigned milliseconds);

} // namespace _gui
