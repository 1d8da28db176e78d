// The benchmark window: a 512 x 512 grey test picture runs through chains of real kernels, one chain per
// frame, for five ten-second phases; every frame is shown under a speedometer, and the result page reports
// megapixels per second for each phase and, after the fifth, a total in marks. After the five phases an
// idle chain keeps the picture moving until the window is closed.
#pragma once

#include "gui/widgets/hdr_dialogs.h"

#include <QImage>
#include <QLabel>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPushButton;
class QShowEvent;
class QTimer;
struct Params;

// The frame view: the last frame with the speedometer drawn over it. The needle eases towards the angle
// of the last frame time at every paint.
class benchmarkQLabel : public QLabel {
    Q_OBJECT
  public:
    explicit benchmarkQLabel(QWidget* parent = nullptr);

    // Where the needle heads for a frame time in milliseconds: -120 degrees for an endless frame, rising
    // by 10 degrees for every factor 1.35 of frames per second (plus one).
    static float targetAngle(float frameMs);
    // The needle's colour for a shown angle: red at -120 degrees, yellow at 0, green at +120.
    static QColor needleColour(float shownAngle);

    float m_fLastFrameTime = 1000.0f;
    QImage m_Tacho;
    float m_fTargetAngle = -120.0f;
    float m_fShownAngle = -120.0f;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class HDRBenchmarkWindow : public HDRInfoDialog {
    Q_OBJECT
  public:
    // The clock the window reads: a counter value now and milliseconds since a counter value. The engine's
    // timer by default; tests put in their own.
    struct Clock {
        std::function<double()> now;
        std::function<double(double)> since;
    };

    explicit HDRBenchmarkWindow(QWidget* parent = nullptr);
    ~HDRBenchmarkWindow() override;

    void setClock(Clock clock);
    // Replaces the test picture (tests: pictures of other sizes).
    void setTestPicture(const QImage& picture);
    // Tests only: while set, windows built afterwards get no work and display buffers, as when the memory
    // cannot be had.
    static void setRefuseBuffersForTests(bool refuse);

    // A phase's rate in megapixels per second from its frame count and summed frame milliseconds (0 for a
    // phase without frames).
    static float phaseRate(float frames, float summedMs);
    // The phase of a frame at t milliseconds: 1..5 strictly inside its ten seconds, 6 after the fifth (the
    // idle chain), 0 on a bound (no chain).
    static int phaseAt(float t);
    // Runs the chain of a phase (0: nothing) on a 16-bit RGB image in place with the frame's record, keeping
    // the image on the device between the kernels.
    static void runPhaseChain(int phase, float t, uint16_t* image, int width, int height, Params* params);

    benchmarkQLabel* view() const { return m_pView; }
    QTextBrowser* resultBrowser() const { return m_pResultBrowser; }
    QPushButton* exitButton() const { return m_pExitButton; }
    const QString& resultPage() const { return m_sResultPage; }
    float viewOffset() const { return m_fViewOffset; }
    float targetOffset() const { return m_fTargetOffset; }
    const uint16_t* workImage() const { return m_pWorkImage.get(); }
    // Frame count and summed milliseconds of phase 1..5.
    float frameCount(int phase) const { return m_fPhaseStats[phase - 1][0]; }
    float frameMilliseconds(int phase) const { return m_fPhaseStats[phase - 1][1]; }

  public slots:
    void exitClicked();
    // Ends the run (the frame timer goes), then the plain dialog end: this window has no help panel.
    void done(int r) override;
    // One frame.
    void calcView();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void updateResultText();
    // Fills the work image from the test picture at the view offset: green x 256 in all three channels,
    // black where the picture ends.
    void fillWorkImage();
    // Runs the chain of the phase in which t lies (none on a phase bound).
    void runChain(float t, Params* params);

    benchmarkQLabel* m_pView = nullptr;
    _QTextBrowser* m_pResultBrowser = nullptr;
    QPushButton* m_pExitButton = nullptr;
    std::unique_ptr<uint16_t[]> m_pWorkImage;
    std::unique_ptr<uint32_t[]> m_pDisplayBuffer;
    double m_dStartTime = 0.0;
    double m_dElapsed = 0.0;
    QTimer* m_pFrameTimer = nullptr;
    float m_fTimerInterval = 1.0f;
    float m_fViewOffset = 0.0f;
    float m_fTargetOffset = 0.0f;
    QImage m_TestPicture;
    QString m_sResultPage;
    float m_fPhaseStats[5][2] = {};
    Clock m_Clock;
};
