/*
 * Times chains of image kernels on a sliding 512 x 512 cut of a picture and turns the times into
 * rates. Showing the window resets the run and starts a timer; each tick calls calcView, which
 * cuts the picture, runs the chain the elapsed time selects, hands the result to the view and
 * books the frame under its phase. Only elapsed time picks the phase, so a faster device computes
 * more frames, not a shorter run. The view offset carries over: the value one frame leaves is
 * where the next one cuts. Deleting the timer in done() ends the run.
 */
#include "app/benchmark/HDRBenchmarkWindow.h"

#include "engine/image/mp_view.h"
#include "engine/mp_kernels.h"
#include "engine/mp_params.h"
#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "gui/widgets/safe_links.h"
#include "model/services/CPixmapRequest.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kSide = 512;
constexpr size_t kPixels = size_t(kSide) * kSide;
bool g_refuseBuffers = false;

// The phase names, translated in the context "Benchmark".
const char* const kPhaseNames[5] = {QT_TRANSLATE_NOOP("Benchmark", "Strukturbeleuchtung"),
                                    QT_TRANSLATE_NOOP("Benchmark", "Geometrie"),
                                    QT_TRANSLATE_NOOP("Benchmark", "Details extrahieren"),
                                    QT_TRANSLATE_NOOP("Benchmark", "Leuchten"),
                                    QT_TRANSLATE_NOOP("Benchmark", "Skizze")};
// The tiles lie one view side apart, so no two phases share a column: phase 3 settles on columns
// 1024 to 1535. The last tile ends at column 2559; a narrower picture shows black there.
const float kTargetOffsets[5] = {0.0f, 512.0f, 1024.0f, 1536.0f, 2048.0f};

// Writes the first two entries only; the rest of the slot keeps what an earlier kernel's setup
// left in it.
void setPair(Params* p, int slot, float a, float b) {
    p->p[slot][0] = a;
    p->p[slot][1] = b;
}
void setLayer(Params* p, int slot) { setPair(p, slot, 0.0f, 100.0f); }
void clearSlot(Params* p, int slot) { std::memset(p->p[slot], 0, sizeof p->p[slot]); }
// A spline through x = 0, 0.2 ... 1 with the given heights.
void setSpline(Params* p, int slot, const float y[6]) {
    static const float x[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    // Positions and heights alternate, so a slot must hold at least twelve floats: the height at x
    // = 0.4 lands in entry 5.
    for (int i = 0; i < 6; ++i) {
        p->p[slot][2 * i] = x[i];
        p->p[slot][2 * i + 1] = y[i];
    }
}
void setFlat(Params* p, int slot) {
    const float ones[6] = {1, 1, 1, 1, 1, 1};
    setSpline(p, slot, ones);
}

} // namespace

// --- the frame view ------------------------------------------------------------------------------------------

benchmarkQLabel::benchmarkQLabel(QWidget* parent) : QLabel(parent), m_Tacho(":/images/Tacho.png") {}

// A frame of 20 ms gives 50 + 1 = 51, whose logarithm to base 1.35 is about 13.1, so the needle
// heads for about 11 degrees. The added one keeps the logarithm from going below zero for very
// long frames, which makes -120 the lower end.
float benchmarkQLabel::targetAngle(float frameMs) {
    return 10.0f * MP_LogBase(1000.0f / frameMs + 1.0f, 1.35f) - 120.0f;
}

QColor benchmarkQLabel::needleColour(float shownAngle) {
    // Maps -120..120 degrees to 0..2. The upper clamp stays just below 2 so that i is at most 1
    // and stops[i + 1] stays inside the table. At -60 degrees f is 0.5, halfway from red to
    // yellow: (255, 127, 0).
    const float f = std::clamp((shownAngle + 120.0f) / 240.0f * 2.0f, 0.0f, 1.9999f);
    const int i = int(f);
    const float w = f - float(i);
    static const int stops[3][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}};
    int c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = int(float(stops[i][k]) * (1.0f - w) + float(stops[i + 1][k]) * w);
    return QColor(c[0], c[1], c[2], 255);
}

void benchmarkQLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame replaces the pixels below it whatever its alpha says; the dial and needle
    // afterwards need normal blending for their transparent and antialiased edges.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QPixmap frame = pixmap();
    if (!frame.isNull())
        painter.drawPixmap(rect(), frame, frame.rect());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint(4, 4), m_Tacho);

    m_fTargetAngle = targetAngle(m_fLastFrameTime);
    // Each paint covers 7.5 % of the remaining way, so the needle's speed depends on the number of
    // paints, not on time. From -120 towards 11 the first paint moves it by about 9.8 degrees.
    m_fShownAngle += (m_fTargetAngle - m_fShownAngle) * 0.075f;

    painter.setPen(QPen(QColor(16, 16, 16), 1, Qt::SolidLine));
    painter.setBrush(QBrush(needleColour(m_fShownAngle), Qt::SolidPattern));
    // The origin moves to the dial's centre (the 4 is the margin the dial was drawn at) before the
    // rotation; the other way round the needle would swing about the widget's corner.
    painter.translate(m_Tacho.width() / 2 + 4, m_Tacho.height() / 2 + 4);
    painter.rotate(m_fShownAngle);
    // The tip points straight up at 0 degrees, and positive angles turn it clockwise. The fourth
    // point, (0, 5), notches the tail.
    const QPoint needle[4] = {QPoint(0, -26), QPoint(-5, 10), QPoint(0, 5), QPoint(5, 10)};
    painter.drawPolygon(needle, 4, Qt::OddEvenFill);
}

// --- the window ----------------------------------------------------------------------------------------------

void HDRBenchmarkWindow::setRefuseBuffersForTests(bool refuse) { g_refuseBuffers = refuse; }

HDRBenchmarkWindow::HDRBenchmarkWindow(QWidget* parent)
    : HDRInfoDialog(parent),
      m_Clock{[] { return MP_TimeNow(); }, [](double start) { return MP_TimeSince(start); }} {
    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    setWindowTitle(tr("Benchmark Window Title"));

    auto* column = new QVBoxLayout;
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pMainLayout->addLayout(column);

    auto* row = new QHBoxLayout;
    column->addLayout(row);
    m_pView = new benchmarkQLabel(this);
    m_pView->setFixedSize(kSide, kSide);
    m_pView->setScaledContents(true);
    row->addWidget(m_pView);

    m_pResultBrowser = new _QTextBrowser(this);
    m_pResultBrowser->setFixedSize(400, 512);
    m_pResultBrowser->setReadOnly(true);
    m_pResultBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    // External links open in the system browser, but only web and mail addresses.
    m_pResultBrowser->setOpenLinks(false);
    connect(m_pResultBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenWebLink(url); });
    row->addWidget(m_pResultBrowser);

    auto* buttons = new QHBoxLayout;
    column->addLayout(buttons);
    m_pExitButton = new QPushButton(tr("Benchmark Exit"), this);
    m_pExitButton->setFixedSize(76, 34);
    m_pExitButton->setToolTip("<H4><p>" + tr("tooltip BenchnarkWindow verlassen") + "</p></H4><p></p>");
    buttons->addWidget(m_pExitButton, 0, Qt::AlignRight | Qt::AlignBottom);
    connect(m_pExitButton, &QPushButton::clicked, this, &HDRBenchmarkWindow::exitClicked);

    // Failed allocations leave null pointers instead of throwing, the same state the test switch
    // produces; calcView checks both buffers before it uses either. The work image holds three
    // 16-bit channels per pixel, the display buffer one 32-bit word.
    if (!g_refuseBuffers) {
        m_pWorkImage.reset(new (std::nothrow) uint16_t[kPixels * 3]);
        m_pDisplayBuffer.reset(new (std::nothrow) uint32_t[kPixels]);
    }
}

HDRBenchmarkWindow::~HDRBenchmarkWindow() = default;

void HDRBenchmarkWindow::setClock(Clock clock) { m_Clock = std::move(clock); }

void HDRBenchmarkWindow::setTestPicture(const QImage& picture) {
    // fillWorkImage reads the scan lines as 32-bit QRgb values, so any other pixel format has to
    // be converted here first.
    m_TestPicture = picture.convertToFormat(QImage::Format_RGB32);
}

float HDRBenchmarkWindow::phaseRate(float frames, float summedMs) {
    // Written as a negation so that a NaN count also yields 0.
    if (!(frames > 0.0f))
        return 0.0f;
    // The 0.001 ms keeps the division finite when the summed time is zero. 100 frames in 2000 ms
    // average 20 ms, which is about 50 frames of 0.262 megapixels, or 13.1 per second.
    return 1000.0f / (summedMs / frames + 0.001f) * float(kSide) * float(kSide) / 1000000.0f;
}

void HDRBenchmarkWindow::showEvent(QShowEvent* event) {
    // The start is a raw counter value that means something only to the same clock's since(), so a
    // clock should be set before the window is shown.
    m_dStartTime = m_Clock.now();
    m_dElapsed = 0.0;
    std::memset(m_fPhaseStats, 0, sizeof m_fPhaseStats);
    m_fViewOffset = 0.0f;
    m_fTargetOffset = 0.0f;
    // The first frame is computed here, before the timer exists, so the view already has a picture
    // when the window appears.
    calcView();
    updateResultText();
    m_fTimerInterval = 1.0f;
    // A timer left from an earlier show must go, or two would drive calcView at once; deleting
    // null is harmless.
    delete m_pFrameTimer;
    m_pFrameTimer = new QTimer(this);
    connect(m_pFrameTimer, &QTimer::timeout, this, &HDRBenchmarkWindow::calcView);
    m_pFrameTimer->start(int(m_fTimerInterval));
    QDialog::showEvent(event);
}

void HDRBenchmarkWindow::exitClicked() {
    // The needle's position outlives a run, since showEvent does not touch it; put back here, it
    // climbs from the bottom again at the next show.
    m_pView->m_fTargetAngle = -120.0f;
    m_pView->m_fShownAngle = -120.0f;
    close();
}

void HDRBenchmarkWindow::done(int r) {
    delete m_pFrameTimer;
    // Cleared because the next showEvent deletes whatever this pointer holds.
    m_pFrameTimer = nullptr;
    QDialog::done(r);
}

void HDRBenchmarkWindow::fillWorkImage() {
    // The window is built with the main window but runs rarely: its picture is decoded on the first frame.
    if (m_TestPicture.isNull())
        setTestPicture(QImage(":/images/Benchmark1.png"));
    // The offset is fractional while the view slides; the cut starts at the whole pixel below it.
    const int left = int(m_fViewOffset);
    const int width = m_TestPicture.width();
    const int height = m_TestPicture.height();
    for (int y = 0; y < kSide; ++y) {
        const QRgb* line = y < height ? reinterpret_cast<const QRgb*>(m_TestPicture.constScanLine(y)) : nullptr;
        uint16_t* out = m_pWorkImage.get() + size_t(y) * kSide * 3;
        for (int x = 0; x < kSide; ++x) {
            const int px = left + x;
            // Green occupies bits 8 to 15 of a QRgb, so masking alone yields green x 256 without a
            // shift: 0x80 becomes 0x8000. Rows below the picture and columns beside it give 0.
            const uint16_t v = line && px >= 0 && px < width ? uint16_t(line[px] & 0xff00u) : 0;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
    }
}

// Both comparisons are strict: 9999 ms is phase 1, 10001 ms is phase 2, and exactly 10000 ms is 0,
// as are 0 and 50000.
int HDRBenchmarkWindow::phaseAt(float t) {
    for (int k = 1; k <= 5; ++k)
        if (10000.0f * float(k - 1) < t && t < 10000.0f * float(k))
            return k;
    return t > 50000.0f ? 6 : 0;
}

// One parameter record serves the whole chain, so each kernel's slots are filled just before its
// call, over those of the previous one. The sines take the time since the start of the run, not of
// the phase, so their state at a phase's beginning depends on when it begins.
void HDRBenchmarkWindow::runPhaseChain(int phase, float t, uint16_t* image, int width, int height, Params* p) {
    using std::sin;
    using std::cos;
    // The first kernel of a chain uploads the image and the last one reads it back; those between
    // do neither. A kernel added at either end must take over that flag, or the chain would work
    // on a stale device image or leave the host image without the result.
    const auto runKernel = [&](const char* name, bool writeInput, bool readOutput) {
        OpenCLManager::instance()->executeKernel(name, width, height, image, image, 6, 6, p, -1, 0.0f, 0.0f,
                                                 writeInput, readOutput);
    };
    if (phase == 1) {
        p->p[0][0] = 0.6f;
        p->p[1][0] = 0.85f + 0.15f * sin(0.0017f * t);
        // The pair circles the middle (0.5, 0.5) at radius 0.5, once in about 7 seconds, and so
        // touches the bounds 0 and 1.
        setPair(p, 2, 0.5f + 0.5f * sin(0.0009f * t), 0.5f + 0.5f * cos(0.0009f * t));
        setLayer(p, 3);
        clearSlot(p, 4);
        runKernel("MP_calcPixelPlastics", true, false);
        p->p[0][0] = 0.5f + 0.2f * sin(0.0015f * t);
        setFlat(p, 1);
        setLayer(p, 2);
        clearSlot(p, 3);
        runKernel("MP_calcPixelColorIntensity", false, false);
        p->p[0][0] = 0.75f;
        setFlat(p, 1);
        setLayer(p, 2);
        // Slot 3 still holds the layer pair of the first kernel's setup when the second one is
        // prepared, hence the clearing after the last used slot, repeated for every kernel.
        clearSlot(p, 3);
        runKernel("MP_calcPixelSharpen", false, true);
    } else if (phase == 2) {
        p->p[0][0] = 0.5f + 0.05f * sin(0.0017f * t);
        p->p[1][0] = 0.5f + 0.15f * sin(0.0025f * t);
        p->p[2][0] = 0.1f + 0.1f * sin(0.0011f * t);
        setPair(p, 3, 0.5f, 0.5f);
        setLayer(p, 4);
        clearSlot(p, 5);
        runKernel("MP_calcPixelRotate", true, false);
        p->p[0][0] = 0.45f + 0.25f * sin(0.0029f * t);
        setPair(p, 1, 0.5f, 0.5f);
        setLayer(p, 2);
        clearSlot(p, 3);
        runKernel("MP_calcPixelLensCorrection", false, true);
    } else if (phase == 3) {
        p->p[0][0] = 0.1f;
        p->p[1][0] = 0.5f + 0.5f * sin(0.0037f * t);
        setFlat(p, 2);
        setLayer(p, 3);
        clearSlot(p, 4);
        runKernel("MP_calcPixelLocalContrast", true, false);
        p->p[0][0] = 0.25f;
        p->p[1][0] = 0.5f + 0.5f * sin(0.0025f * t);
        setFlat(p, 2);
        setLayer(p, 3);
        clearSlot(p, 4);
        runKernel("MP_calcPixelColorContrast", false, false);
        p->p[0][0] = 0.75f;
        setFlat(p, 1);
        setLayer(p, 2);
        clearSlot(p, 3);
        runKernel("MP_calcPixelSharpen", false, true);
    } else if (phase == 4) {
        p->p[0][0] = 0.25f;
        p->p[1][0] = 0.8f;
        // Radius 0.35 keeps this circle between 0.15 and 0.85; one turn takes about 9 seconds.
        setPair(p, 2, 0.5f - 0.35f * sin(0.0007f * t), 0.5f - 0.35f * cos(0.0007f * t));
        setFlat(p, 3);
        setLayer(p, 4);
        clearSlot(p, 5);
        runKernel("MP_calcPixelWarp", true, false);
        p->p[0][0] = 0.5f;
        setFlat(p, 1);
        setLayer(p, 2);
        clearSlot(p, 3);
        runKernel("MP_calcPixelSharpen", false, true);
    } else if (phase == 5) {
        p->p[0][0] = 0.75f;
        p->p[1][0] = 0.5f + 0.25f * sin(0.0027f * t);
        // Six different speeds make the spline's points drift apart, so its shape keeps changing;
        // each height stays within 0 to 1.
        const float f[6] = {0.0011f, 0.0013f, 0.0015f, 0.0017f, 0.0019f, 0.0021f};
        float y[6];
        for (int i = 0; i < 6; ++i)
            y[i] = 0.5f + 0.5f * sin(f[i] * t);
        setSpline(p, 2, y);
        setLayer(p, 3);
        clearSlot(p, 4);
        runKernel("MP_calcPixelPencilPaint", true, true);
    } else if (phase == 6) {
        p->p[0][0] = 0.5f;
        p->p[1][0] = 0.5f + 0.05f * sin(0.00031f * t);
        p->p[2][0] = 0.3f + 0.1f * sin(0.00043f * t);
        setPair(p, 3, 0.5f, 0.5f);
        setLayer(p, 4);
        clearSlot(p, 5);
        runKernel("MP_calcPixelRotate", true, false);
        p->p[0][0] = 0.4f;
        p->p[1][0] = 0.9f;
        // The two speeds differ, so the point follows a wandering curve rather than a circle,
        // within 0.15 to 0.85.
        setPair(p, 2, 0.5f + 0.35f * sin(0.00051f * t), 0.5f + 0.35f * cos(0.00063f * t));
        setFlat(p, 3);
        setLayer(p, 4);
        clearSlot(p, 5);
        runKernel("MP_calcPixelWarp", false, true);
    }
}

void HDRBenchmarkWindow::runChain(float t, Params* p) {
    // Phases 1 to 5 send the view to their tile; after them it pans along a cosine, set directly.
    const int phase = phaseAt(t);
    // On a phase bound neither branch runs, so the previous target stays in force.
    if (phase >= 1 && phase <= 5)
        m_fTargetOffset = kTargetOffsets[phase - 1];
    else if (phase == 6)
        m_fViewOffset = m_fTargetOffset = 2047.0f * (0.5f + 0.5f * std::cos(0.000057f * (t - 50000.0f)));
    // The work image was already cut at the old offset, so an offset set above shows from the next
    // frame on.
    runPhaseChain(phase, t, m_pWorkImage.get(), kSide, kSide, p);
}

void HDRBenchmarkWindow::calcView() {
    // 1. The engine settings of a frame; the user's come back at its end.
    const float sampleRate = MP_UI_GetSampleRate();
    const float kernelExp = MP_UI_GetKernelExp();
    // There is no early return between here and the end: each later step tests for the buffers
    // instead, so the saved settings are put back in that case too.
    MP_UI_SetSampleRate(0.8f);
    MP_UI_SetKernelExp(3.5f);
    MP_UI_SetTimingLog(0);

    // Without its buffers a frame touches no buffer, runs no kernel and counts nothing.
    const bool buffers = m_pWorkImage && m_pDisplayBuffer;
    if (buffers)
        fillWorkImage();
    // Read once per frame and after the picture is filled: the chain and the statistics both use
    // this t and cannot disagree about the phase.
    m_dElapsed = m_Clock.since(m_dStartTime);
    const float t = float(m_dElapsed);

    float frameMs = 0.0f;
    if (buffers) {
        // Only the record's setup and the chain are timed; decoding and cutting the picture, the
        // conversion below and the painting stay out of the rate.
        const double frameStart = m_Clock.now();
        auto params = std::make_unique<Params>();
        MP_ClearParamsStandardHeader(params.get());
        runChain(t, params.get());
        frameMs = float(m_Clock.since(frameStart));

        MP_UI_RGB16ToARGB(kSide, kSide, kSide, kSide, kSide, 0, 0, kSide, kSide, m_pWorkImage.get(),
                          m_pDisplayBuffer.get());
        // The image wraps the display buffer without copying, so the buffer must outlive it and
        // already hold the converted frame.
        QImage frame(reinterpret_cast<const uchar*>(m_pDisplayBuffer.get()), kSide, kSide, kSide * 4,
                     QImage::Format_ARGB32);
        CPixmapRequest request(&frame);
        m_pView->setPixmap(request.pixmap);

        // 8. The view slides towards its target by at least one pixel a frame and stops exactly there.
        const float d = (m_fTargetOffset - m_fViewOffset) * 0.005f * frameMs;
        if (d > 0.0f)
            m_fViewOffset = std::min(m_fViewOffset + std::max(d, 1.0f), m_fTargetOffset);
        else if (d < 0.0f)
            m_fViewOffset = std::max(m_fViewOffset - std::max(-d, 1.0f), m_fTargetOffset);

        const int phase = phaseAt(t);
        // Frames on a bound or in the idle chain are shown but not counted, so the five rates
        // stand still after the fifth phase.
        if (phase >= 1 && phase <= 5) {
            m_fPhaseStats[phase - 1][0] += 1.0f;
            m_fPhaseStats[phase - 1][1] += frameMs;
        }
    }
    updateResultText();
    if (buffers)
        m_pView->m_fLastFrameTime = frameMs;
    // Asks for a paint even without a new frame, so the needle goes on easing towards the last
    // known frame time.
    m_pView->update();

    MP_UI_SetTimingLog(1);
    MP_UI_SetSampleRate(sampleRate);
    MP_UI_SetKernelExp(kernelExp);
}

void HDRBenchmarkWindow::updateResultText() {
    const float t = float(m_dElapsed);
    QString page = "<center><font size=\"4\">";
    page += "<u>" + QCoreApplication::translate("Program", "VERSION_NAME ORVANE") + " " +
            QCoreApplication::translate("Program", "ORVANE VERSION_PRO") + " - " + "V1.14.02132" + "</u>" +
            "<br/><br/>";
    page += "</font>";
    page += "<font size=\"6\">" + QCoreApplication::translate("Benchmark", "Benchmark") + "<br/><br/></font>";
    page += "<font size=\"4\">";
    float total = 0.0f;
    for (int k = 1; k <= 5; ++k) {
        const float rate = phaseRate(m_fPhaseStats[k - 1][0], m_fPhaseStats[k - 1][1]);
        total += rate;
        // A phase that has no frames yet adds 0 to the total and gets no entry on the page.
        if (!(m_fPhaseStats[k - 1][0] > 0.0f))
            continue;
        // Unlike phaseAt, the lower bound counts here, so at exactly 10000 ms the second phase is
        // already the running one.
        const bool running = 10000.0f * float(k - 1) <= t && t < 10000.0f * float(k);
        page += "<b>" + QCoreApplication::translate("Benchmark", kPhaseNames[k - 1]) + "</b><br/>";
        if (running)
            page += "<font color=\"#7f1f00\">";
        page += QString::asprintf("%6.2f ", double(rate)) + QCoreApplication::translate("Statistic", "Megapixel/Sekunde") +
                "<br/>";
        if (running)
            page += "</font>";
        page += "<br/>";
    }
    page += "</font>";
    if (t > 50000.0f) {
        page += "<br/><font size=\"5\">";
        page += "<b>" + QCoreApplication::translate("Benchmark", "Ihr Ergebnis") + "</b><br/>";
        // Marks are ten times the sum of the five rates, not their average: five phases at 13.1
        // megapixels per second give 655.
        page += QString::asprintf("%6.0f ", double(total * 10.0f)) + " " +
                QCoreApplication::translate("Program", "VERSION_NAME ORVANE") + "-" +
                QCoreApplication::translate("Benchmark", "Marks") + "<br/>";
    }
    page += "</font></center>";
    // Once the rates stop changing (the idle chain) the browser keeps its laid-out page.
    if (page == m_sResultPage)
        return;
    // Kept for the comparison above; without it every tick would lay the page out anew.
    m_sResultPage = page;
    m_pResultBrowser->setHtml(page);
}
