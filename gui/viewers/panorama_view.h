// The 360-degree panorama viewer: the current result seen as an equirectangular panorama through a virtual
// camera that the user turns by dragging and zooms with the wheel, or lets wander by itself. A timer renders
// the perspective view again while the dialog is shown; two mouse options live in "panorama.ini".
#pragma once

#include "gui/widgets/hdr_dialogs.h"
#include "gui/widgets/tool_types.h"

#include <QLabel>
#include <QScrollArea>

class QPushButton;
class QTimer;

// The view's frame: reports wheel turns and drags (the whole offset from the press point), never scrolls.
class panoviewQScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit panoviewQScrollArea(QWidget* parent = nullptr);

signals:
    void wheelZoom(qint32 delta);
    void cursorDrag(qint32 dx, qint32 dy);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_iPressX = 0;
    int m_iPressY = 0;
};

// The picture: its pixmap scaled onto the whole label, nothing else.
class panoviewQLabel : public QLabel {
    Q_OBJECT
public:
    explicit panoviewQLabel(QWidget* parent = nullptr);

    // Milliseconds the last frame step took.
    float m_fRenderTime = 1000.0f;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class HDRPanoramaView : public HDRInfoDialog {
    Q_OBJECT
public:
    static constexpr float kPitchLimit = 1.5707963f;

    // The camera; construction and resetClicked give these values (the automatic tick only construction).
    struct Camera {
        float yaw = -1.57f;
        float pitch = 0.0f;
        float yawSpeed = 0.003f;   // per 30 ms
        float pitchSpeed = 0.0f;   // per 30 ms
        float zoom = 1.3f;
        float zoomTarget = 1.0f;
        bool redraw = true;
        bool automatic = false;
        int automaticTick = 0;
    };

    explicit HDRPanoramaView(QWidget* parent = nullptr);
    ~HDRPanoramaView() override;

    // "panorama.ini" in the settings folder.
    static QString settingsFile();

    Camera m_camera;
    float m_fFrameInterval = 1.0f; // milliseconds: the timer's interval and the animation's time step
    bool m_bVerticalInvert = false;
    bool m_bHorizontalInvert = false;
    int m_iViewWidth = 16;
    int m_iViewHeight = 16;
    // Frames rendered since construction.
    int m_iRenderCount = 0;

    QTimer* timer() const { return m_pTimer; }
    panoviewQScrollArea* area() const { return m_pArea; }
    panoviewQLabel* label() const { return m_pLabel; }
    QPushButton* resetButton() const { return m_pResetButton; }
    QPushButton* verticalInvertButton() const { return m_pVerticalInvertButton; }
    QPushButton* horizontalInvertButton() const { return m_pHorizontalInvertButton; }
    QPushButton* automaticButton() const { return m_pAutomaticButton; }
    QPushButton* exitButton() const { return m_pExitButton; }

public slots:
    void calcView();
    void resetClicked();
    void mouseVertikalInvertClicked();
    void mouseHorizontalInvertClicked();
    void autoClicked();
    void exitClicked();
    void wheelZoom(qint32 delta);
    void cursorDrag(qint32 dx, qint32 dy);
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void stopTimer();
    void loadSettings();
    void saveSettings();
    void automaticOff();

    panoviewQScrollArea* m_pArea = nullptr;
    panoviewQLabel* m_pLabel = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QPushButton* m_pVerticalInvertButton = nullptr;
    QPushButton* m_pHorizontalInvertButton = nullptr;
    QPushButton* m_pAutomaticButton = nullptr;
    QPushButton* m_pExitButton = nullptr;
    QTimer* m_pTimer = nullptr;
    CPixelBuffer m_buffer;
};
