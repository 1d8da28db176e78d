// The sequence player: plays the pictures of the current series as an animation. A position runs through
// the sequence forwards, backwards or back and forth; a frame is the cross-fade of two neighbouring pictures
// with their weight planes laid over it, and a timeline strip under the picture shows every picture with a
// position line the user can drag.
#pragma once

#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/tool_types.h"

#include <QDialog>
#include <QRectF>

#include <functional>

class CSequencePlayer;
class HDRSlider;
class ISequenceFrames;
class QButtonGroup;
class QPushButton;
class QTimer;

// The frame: the cross-fade fitted into the label, with the shown picture's file name while the pointer is
// over the picture or the timeline.
class CSequenceImageLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    explicit CSequenceImageLabel(CSequencePlayer* player);

    // Renders the current frame into the label's pixmap (nothing without two frames and their planes).
    void render();

    QRectF m_rectPicture;
    CPixelBuffer m_buffer;
    bool m_bShowFileName = false;
    int m_iRenderCount = 0; // render() calls, for tests

public slots:
    void OnShowFileName(bool show);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CSequencePlayer* m_pPlayer;
};

// The strip of all pictures with the position line; a press or drag on it moves the position.
class CSequenceTimelineLabel : public _gui::CBaseLabel {
    Q_OBJECT
public:
    explicit CSequenceTimelineLabel(CSequencePlayer* player);

    // Draws the strip again when it is outdated, then repaints (the position line).
    void render();

    QRectF m_rectStrip;
    CPixelBuffer m_buffer;
    bool m_bStripOutdated = true;
    bool m_bDragging = false;
    int m_iRenderCount = 0; // render() calls, for tests

signals:
    void SigShowFileName(bool show);
    void SigSequencePosRel(float x);

public slots:
    void OnUpdateTimeline();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void emitPosition(qreal x);

    CSequencePlayer* m_pPlayer;
};

class CSequencePlayer : public QDialog {
    Q_OBJECT
public:
    explicit CSequencePlayer(QWidget* parent = nullptr);
    ~CSequencePlayer() override;

    // Where the pictures come from: the current series unless a source is set (tests); null restores it.
    void setFrameSource(std::function<const ISequenceFrames*()> source);
    const ISequenceFrames* frames() const;
    int frameCount() const;

    // Every setting to its default; not playing, no frames.
    void initDefaults();
    // The two pictures and the fraction of the second at a place 0..1 in the sequence.
    void updateFrames(float position);
    // The controls follow the settings (without signals).
    void updateControls();
    bool atDefaults() const;

    // --- state ----------------------------------------------------------------------------------------------
    int m_iMode = 0; // 0 back and forth, 1 forward, 2 backward
    bool m_bBlend = true;
    float m_fSpeed = 0.0f;
    float m_fDirection = 1.0f;
    float m_fPosition = 0.0f;
    float m_fBlendWeight = 0.75f;
    float m_fSpeedMinimum = 0.2f;
    float m_fSpeedMaximum = 500.0f;
    float m_fDefaultSpeed = 0.0f;
    bool m_bPlaying = false;
    float m_fAccumulator = 0.0f;
    double m_dLastTick = 0.0;
    int m_iFrameA = 0;
    int m_iFrameB = 0;
    float m_fFraction = 0.0f;
    float m_fStepFactor = 0.0f;
    int m_iStepCount = 0;

    QTimer* timer() const { return m_pTimer; }
    CSequenceImageLabel* imageLabel() const { return m_pImageLabel; }
    CSequenceTimelineLabel* timelineLabel() const { return m_pTimelineLabel; }
    QButtonGroup* modeGroup() const { return m_pModeGroup; }
    QPushButton* blendButton() const { return m_pBlendButton; }
    QPushButton* playButton() const { return m_pPlayButton; }
    QPushButton* defaultsButton() const { return m_pDefaultsButton; }
    QPushButton* closeButton() const { return m_pCloseButton; }
    HDRSlider* blendWeightSlider() const { return m_pBlendWeightSlider; }
    HDRSlider* speedSlider() const { return m_pSpeedSlider; }

signals:
    void SigUpdateTimeline();

public slots:
    void OnTimer();
    void OnDefault();
    void OnFinish();
    void OnPlay();
    void OnEnableImageBlend(bool on);
    void OnWeightBlendUpdated();
    void OnModeChanged(int id);
    void OnSpeedUpdated();
    void OnSequencePosRel(float x);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void resetAnimation();
    void speedRange(int n);
    // updateFrames at the position, both renders, updateControls.
    void refresh();

    std::function<const ISequenceFrames*()> m_source;
    QTimer* m_pTimer = nullptr;
    CSequenceImageLabel* m_pImageLabel = nullptr;
    CSequenceTimelineLabel* m_pTimelineLabel = nullptr;
    QButtonGroup* m_pModeGroup = nullptr;
    QPushButton* m_pBlendButton = nullptr;
    QPushButton* m_pPlayButton = nullptr;
    QPushButton* m_pDefaultsButton = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    HDRSlider* m_pBlendWeightSlider = nullptr;
    HDRSlider* m_pSpeedSlider = nullptr;
};
