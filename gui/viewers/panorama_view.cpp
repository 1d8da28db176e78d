/*
 * Shows the current result image as a panorama that is turned by dragging and zoomed with the
 * wheel. The scroll area turns mouse input into signals, and their handlers change speeds and a
 * zoom target in m_camera without drawing. A timer calls calcView(), which moves the camera one
 * step, renders into m_buffer and hands the picture to the label. showEvent() has to render once
 * before it starts the timer, because the measured time sets the interval. Steps are scaled by
 * that interval over 30, so the motion runs about equally fast on slow and fast machines.
 */
#include "panorama_view.h"

#include "engine/image/mp_view.h"
#include "gui/widgets/application_cursors.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/CPixmapRequest.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

constexpr float kPi = 3.14159265f;

} // namespace

// ---- panoviewQScrollArea

panoviewQScrollArea::panoviewQScrollArea(QWidget* parent) : QScrollArea(parent) {}

void panoviewQScrollArea::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The press point stays fixed for the whole drag; mouseMoveEvent() reports the full offset
    // from it and not the distance since the last move.
    m_iPressX = p.x();
    m_iPressY = p.y();
    QScrollArea::mousePressEvent(event);
}

void panoviewQScrollArea::mouseMoveEvent(QMouseEvent* event) {
    // The area tracks the mouse; only a drag (a button held) turns the camera.
    if (event->buttons() != Qt::NoButton) {
        const QPoint p = event->position().toPoint();
        emit cursorDrag(m_iPressX - p.x(), m_iPressY - p.y());
    }
    QScrollArea::mouseMoveEvent(event);
}

void panoviewQScrollArea::mouseReleaseEvent(QMouseEvent* event) { QScrollArea::mouseReleaseEvent(event); }

void panoviewQScrollArea::resizeEvent(QResizeEvent* event) { QScrollArea::resizeEvent(event); }

void panoviewQScrollArea::wheelEvent(QWheelEvent* event) {
    // Never scrolls: the wheel zooms, except while the view is dragged with the left button.
    event->accept();
    if (event->buttons() & Qt::LeftButton)
        return;
    emit wheelZoom(event->angleDelta().y());
}

// ---- panoviewQLabel

panoviewQLabel::panoviewQLabel(QWidget* parent) : QLabel(parent) {}

void panoviewQLabel::paintEvent(QPaintEvent*) {
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return;
    QPainter painter(this);
    // Source mode copies the pixels instead of blending them, so the picture's alpha values have
    // no effect on what lies beneath.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(rect(), pm, pm.rect());
}

// ---- HDRPanoramaView

HDRPanoramaView::HDRPanoramaView(QWidget* parent) : HDRInfoDialog(parent) {
    // The view: 80 % of the screen width at an aspect of 2:1 in whole 16-pixel blocks, narrower while it
    // would be as high as the screen.
    const QRect screen = ScreenSeam::primaryGeometry();
    const int Ws = screen.width(), Hs = screen.height();
    float r = 0.8f;
    auto size = [&] {
        // Dividing and multiplying as integers rounds down to a multiple of 16. A screen 1366 wide
        // gives 1092 and so 1088 for the width, and 546 and so 544 for the height.
        m_iViewWidth = int(float(Ws) * r) / 16 * 16;
        m_iViewHeight = int(float(Ws) * r * 0.5f) / 16 * 16;
    };
    size();
    // Matters on very wide screens: at 5120 x 1440 the first height is 2048, and r falls in steps
    // of 0.05 to about 0.55 before the view fits.
    while (m_iViewHeight >= Hs) {
        r -= 0.05f;
        // Ends the loop for a screen of size zero, where the height could not fall below Hs. The
        // minimum of 16 below then gives a usable size.
        if (!(r > 0.05f))
            break;
        size();
    }
    m_iViewWidth = std::max(16, m_iViewWidth);
    m_iViewHeight = std::max(16, m_iViewHeight);

    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    setWindowTitle(tr("Panorama Viewer"));

    auto* layout = new QVBoxLayout;
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mainLayout()->addLayout(layout);

    m_pArea = new panoviewQScrollArea(this);
    m_pArea->setAlignment(Qt::AlignCenter);
    m_pArea->setCursor(ApplicationCursors::DragDirection());
    m_pArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pArea->setFixedSize(m_iViewWidth, m_iViewHeight);
    m_pArea->setMouseTracking(true);
    connect(m_pArea, &panoviewQScrollArea::wheelZoom, this, &HDRPanoramaView::wheelZoom);
    connect(m_pArea, &panoviewQScrollArea::cursorDrag, this, &HDRPanoramaView::cursorDrag);
    m_pLabel = new panoviewQLabel;
    m_pLabel->setMouseTracking(false);
    m_pLabel->setScaledContents(true);
    m_pLabel->setFixedSize(m_iViewWidth, m_iViewHeight);
    m_pArea->setWidget(m_pLabel);
    layout->addWidget(m_pArea);

    auto* buttons = new QHBoxLayout;
    auto textButton = [this](const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setFixedSize(76, 34);
        b->setToolTip(toolTipText(tip));
        return b;
    };
    auto iconButton = [this](const char* icon, const QString& tip) {
        auto* b = new QPushButton(this);
        b->setIcon(QIcon::fromTheme(icon));
        b->setFixedSize(34, 34);
        b->setCheckable(true);
        b->setChecked(false);
        b->setToolTip(toolTipText(tip));
        return b;
    };
    m_pResetButton = textButton(tr("Panorama Reset"), tr("tooltip Panoramaview reset"));
    connect(m_pResetButton, &QPushButton::clicked, this, &HDRPanoramaView::resetClicked);
    buttons->addWidget(m_pResetButton, 0, Qt::AlignLeft);
    m_pVerticalInvertButton = iconButton("MouseInvertVertikal", tr("tooltip Panoramaview MouseVertikalInvert"));
    connect(m_pVerticalInvertButton, &QPushButton::clicked, this, &HDRPanoramaView::mouseVertikalInvertClicked);
    buttons->addWidget(m_pVerticalInvertButton, 0, Qt::AlignRight);
    m_pHorizontalInvertButton =
        iconButton("MouseInvertHorizontal", tr("tooltip Panoramaview MouseHorizontalInvert"));
    connect(m_pHorizontalInvertButton, &QPushButton::clicked, this, &HDRPanoramaView::mouseHorizontalInvertClicked);
    buttons->addWidget(m_pHorizontalInvertButton, 0, Qt::AlignLeft);
    m_pAutomaticButton = textButton(tr("Panorama Automatic"), tr("tooltip Panoramaview automatic"));
    m_pAutomaticButton->setCheckable(true);
    m_pAutomaticButton->setChecked(false);
    connect(m_pAutomaticButton, &QPushButton::clicked, this, &HDRPanoramaView::autoClicked);
    buttons->addWidget(m_pAutomaticButton, 0, Qt::AlignLeft);
    m_pExitButton = textButton(tr("Panorama Exit"), tr("tooltip Panoramaview verlassen"));
    connect(m_pExitButton, &QPushButton::clicked, this, &HDRPanoramaView::exitClicked);
    buttons->addWidget(m_pExitButton, 0, Qt::AlignRight);
    layout->addLayout(buttons);

    m_camera = Camera();
}

HDRPanoramaView::~HDRPanoramaView() = default;

QString HDRPanoramaView::settingsFile() { return CApplicationSettings::settingsFolder() + "panorama.ini"; }

void HDRPanoramaView::showEvent(QShowEvent* event) {
    // The dialog can be shown more than once; without this a second timer would run beside the
    // first.
    stopTimer();
    // Gets calcView() past its idle test, so that a frame is rendered and timed even when the
    // camera is at rest.
    m_camera.redraw = true;
    calcView();
    // Leaves half of the render time plus 1 ms free for other events: a frame of 20 ms gives an
    // interval of 31 ms. The value is kept until the next show.
    m_fFrameInterval = m_pLabel->m_fRenderTime * 1.5f + 1.0f;
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &HDRPanoramaView::calcView);
    m_pTimer->start(int(m_fFrameInterval));
    loadSettings();
    HDRInfoDialog::showEvent(event);
}

void HDRPanoramaView::done(int result) {
    // Without this the timer would go on rendering for a closed dialog.
    stopTimer();
    HDRInfoDialog::done(result);
}

void HDRPanoramaView::stopTimer() {
    if (!m_pTimer)
        return;
    m_pTimer->stop();
    delete m_pTimer;
    // Cleared so that a further call, from done() or the next showEvent(), finds nothing to
    // delete.
    m_pTimer = nullptr;
}

void HDRPanoramaView::exitClicked() { close(); }

void HDRPanoramaView::resetClicked() {
    // The tick is carried over the reset, so the next automatic run continues its path where it
    // stopped instead of starting again.
    const int tick = m_camera.automaticTick;
    m_camera = Camera();
    m_camera.automaticTick = tick;
    m_pAutomaticButton->setChecked(false);
}

void HDRPanoramaView::automaticOff() {
    m_camera.automatic = false;
    // setChecked() does not emit clicked, so autoClicked() is not called from here.
    m_pAutomaticButton->setChecked(false);
}

void HDRPanoramaView::autoClicked() {
    if (m_pAutomaticButton->isChecked()) {
        m_camera.automatic = true;
        // The zoom glides back to 1 over the next frames. The speeds are cleared so that no old
        // drag resumes when the automatic ends.
        m_camera.zoomTarget = 1.0f;
        m_camera.yawSpeed = 0.0f;
        m_camera.pitchSpeed = 0.0f;
    } else {
        m_camera.automatic = false;
    }
}

void HDRPanoramaView::wheelZoom(qint32 delta) {
    // One usual wheel notch of 120 gives the factor 1.48, one of -120 gives 0.52. It applies to
    // the zoom reached so far and not to the earlier target. A large negative delta can make the
    // product negative, which the lower limit below catches.
    float target = (float(delta) * 0.004f + 1.0f) * m_camera.zoom;
    if (target < 0.33333334f)
        target = 0.33333334f;
    if (target > 10.0f)
        target = 10.0f;
    m_camera.zoomTarget = target;
    automaticOff();
}

void HDRPanoramaView::cursorDrag(qint32 dx, qint32 dy) {
    // Slows the turning when zoomed in. A drag of 150 pixels gives a yaw speed of 0.01 at zoom 1
    // and 0.005 at zoom 4.
    const float s = std::sqrt(m_camera.zoom);
    m_camera.yawSpeed = m_bHorizontalInvert ? float(dx) / -15000.0f / s : float(dx) / 15000.0f / s;
    m_camera.pitchSpeed = m_bVerticalInvert ? float(dy) / 7500.0f / s : float(dy) / -7500.0f / s;
    automaticOff();
}

void HDRPanoramaView::mouseVertikalInvertClicked() {
    m_bVerticalInvert = m_pVerticalInvertButton->isChecked();
    saveSettings();
}

void HDRPanoramaView::mouseHorizontalInvertClicked() {
    m_bHorizontalInvert = m_pHorizontalInvertButton->isChecked();
    saveSettings();
}

void HDRPanoramaView::loadSettings() {
    const QString file = settingsFile();
    if (!QFile::exists(file))
        return;
    QSettings settings(file, QSettings::IniFormat);
    m_bVerticalInvert = settings.value("mousevertikalinvert", false).toBool();
    m_bHorizontalInvert = settings.value("mousehorizontalinvert", false).toBool();
    // Brings the buttons in line with the stored values. As clicked is not emitted, loading does
    // not write the file again.
    m_pVerticalInvertButton->setChecked(m_bVerticalInvert);
    m_pHorizontalInvertButton->setChecked(m_bHorizontalInvert);
}

void HDRPanoramaView::saveSettings() {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue("mousevertikalinvert", m_bVerticalInvert);
    settings.setValue("mousehorizontalinvert", m_bHorizontalInvert);
    // Writes now instead of at some later time, so that status() can report a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        std::printf("panorama.ini could not be written\n");
}

void HDRPanoramaView::calcView() {
    const double start = SliderClock::now();
    quint32* out = m_buffer.reserve(unsigned(m_iViewWidth) * unsigned(m_iViewHeight));
    Camera& c = m_camera;
    const float e = m_fFrameInterval;
    // Skips the rendering while the view rests. The small thresholds are needed because zoom and
    // speeds approach their goals by ever smaller steps and might not meet them exactly.
    if (std::fabs(c.zoom - c.zoomTarget) < 0.01f && std::fabs(c.yawSpeed) < 0.0001f &&
        std::fabs(c.pitchSpeed) < 0.0001f && !c.redraw && !c.automatic)
        return;

    const float target = c.zoomTarget;
    // Speeds are meant per 30 ms, so an interval of 60 moves the camera twice as far in one step.
    c.yaw += e * c.yawSpeed / 30.0f;
    c.pitch += e * c.pitchSpeed / 30.0f;
    if (c.pitch <= -kPitchLimit) {
        c.pitch = -kPitchLimit;
        // The speed is dropped at the limit, so the view can come to rest there instead of pushing
        // on until the speed has decayed.
        c.pitchSpeed = 0.0f;
    }
    if (c.pitch >= kPitchLimit) {
        c.pitch = kPitchLimit;
        c.pitchSpeed = 0.0f;
    }
    if (c.automatic) {
        c.automaticTick += 2;
        const float l = float(c.automaticTick);
        // Replaces the position worked out above by a path that depends on the tick alone. Adding
        // waves of different frequency keeps it from repeating soon, and the pitch stays within
        // 0.24 either way.
        c.yaw = std::cos(l * 1.3f * 0.000179f * e / 30.0f) * kPi * 0.7721f +
                std::sin(l * 1.3f * 0.000473f * e / 30.0f) * kPi;
        c.pitch = std::sin(l * 1.2f * 0.0017f * e / 30.0f) * 0.12f + std::cos(l * 1.2f * 0.0037f * e / 30.0f) * 0.12f;
    } else {
        // At an interval of 30 each step keeps 95 % of the speed. From 0.01 it takes about 90
        // steps, or 2.7 seconds, to fall below the idle threshold of 0.0001.
        const float decay = 1.0f - e * 0.05f / 30.0f;
        c.yawSpeed *= decay;
        c.pitchSpeed *= decay;
    }
    // Covers a tenth of the remaining way per 30 ms: from 1 towards 1.48 the first step reaches
    // 1.048.
    c.zoom += (target - c.zoom) * 0.1f * e / 30.0f;

    int sw = 0, sh = 0;
    IToolImageSource* source = ToolImageSource();
    const uint16_t* src = source ? source->currentResultBuffer(sw, sh) : nullptr;
    // Without a buffer or a source image the label keeps the picture it has.
    if (out && src && sw > 0 && sh > 0) {
        MP_UI_PanoramaView(c.yaw, c.pitch, c.zoom, m_iViewWidth, m_iViewHeight, m_iViewWidth, sw, sh, src, out);
        ++m_iRenderCount;
        // Wraps m_buffer without a copy. The pixmap is made from it at once, before the next frame
        // overwrites the pixels.
        QImage image(reinterpret_cast<uchar*>(out), m_iViewWidth, m_iViewHeight, 4 * m_iViewWidth,
                     QImage::Format_ARGB32);
        CPixmapRequest request(&image);
        m_pLabel->setPixmap(request.pixmap);
    }
    // Includes the pixmap conversion as well as the rendering, so the interval that showEvent()
    // derives from it covers the whole step.
    m_pLabel->m_fRenderTime = float(SliderClock::since(start));
    c.redraw = false;
}
