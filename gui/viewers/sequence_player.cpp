/*
 * Plays a series of exposures as an animation by mapping one position from 0 to 1 to two
 * neighbouring pictures and a fraction between them. A timer moves the position, the player
 * derives the pair, and the image label renders the pair. The timeline label draws all pictures as
 * a strip with a marker and sends positions back while the user drags. Both labels read the
 * player's fields directly, so the pair has to be updated before the picture is rendered. The step
 * count and step factor are set when the dialog is shown with at least two pictures; before that,
 * no pair is chosen.
 */
#include "sequence_player.h"

#include "engine/image/mp_resample.h"
#include "engine/image/mp_view.h"
#include "engine/mp_settings.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CPixmapRequest.h"

#include <QButtonGroup>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

constexpr float kDefaultBlendWeight = 0.75f;
// A pair of neighbouring pictures is crossed in 255 steps, which sets the finest change of the
// blend fraction.
constexpr int kStepsPerPair = 255;
constexpr int kTickMs = 10;
// The costly picture is rendered far less often than the 10 ms timer ticks, while the position and
// the timeline marker follow every tick.
constexpr float kRenderEveryMs = 50.0f;

QColor accent(int kind) { return QColor::fromRgb(QRgb(MP_UI_GetAccentColor(kind)) | 0xFF000000u); }

// A one-pixel frame: the bottom and right edges in the halved accent colour, the top and left in the accent.
void drawAccentFrame(QPainter& painter, const QRect& r) {
    painter.setPen(accent(0));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(accent(1));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
}

void showBuffer(QLabel* label, quint32* pixels, int width, int height) {
    // The image only wraps the label's buffer, so the pixmap has to be made before the buffer is
    // rendered into again.
    QImage image(reinterpret_cast<uchar*>(pixels), width, height, 4 * width, QImage::Format_ARGB32);
    CPixmapRequest request(&image);
    label->setPixmap(request.pixmap);
}

} // namespace

// ---- image label

CSequenceImageLabel::CSequenceImageLabel(CSequencePlayer* player) : _gui::CBaseLabel(player), m_pPlayer(player) {
    setMouseTracking(true);
}

// Fits the picture into the label, inset by 3 pixels for the frame, and renders the current pair
// at that size. Each early return leaves the previous pixmap on the label, so a failed rendering
// does not blank the view.
void CSequenceImageLabel::render() {
    ++m_iRenderCount;
    const QRect area = contentsRect().adjusted(3, 3, -3, -3);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const ISequenceFrames* frames = m_pPlayer->frames();
    const QSize size = frames ? frames->SequenceFrameSize() : QSize();
    const QSizeF fitted = _gui::FitSizeKeepAspect(QSizeF(area.size()), QSizeF(size));
    m_rectPicture = QRectF(area.x() + (area.width() - fitted.width()) / 2.0,
                           area.y() + (area.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
    // The size is cut to whole pixels, so the buffer can be slightly smaller than m_rectPicture;
    // painting stretches it to fit.
    const int w = int(fitted.width()), h = int(fitted.height());
    if (w < 1 || h < 1)
        return;
    quint32* pixels = m_buffer.reserve(unsigned(w) * unsigned(h));
    const int a = m_pPlayer->m_iFrameA, b = m_pPlayer->m_iFrameB;
    // After a reset both indices are 0, which fails a < b: nothing is rendered until updateFrames
    // has picked a real pair.
    if (!pixels || !frames || !(a < b && b < frames->SequenceFrameCount()))
        return;
    const uint16_t* imageA = frames->ExposureBuffer(a);
    const uint16_t* weightA = frames->WeightMap(a);
    const int16_t* maskA = frames->MaskMap(a);
    const uint16_t* imageB = frames->ExposureBuffer(b);
    const uint16_t* weightB = frames->WeightMap(b);
    const int16_t* maskB = frames->MaskMap(b);
    // The engine call takes picture, weights and mask of both frames, so a single missing buffer
    // cancels the rendering.
    if (!imageA || !weightA || !maskA || !imageB || !weightB || !maskB)
        return;
    if (MP_UI_SequenceView(size.width(), size.height(), imageA, weightA, maskA, imageB, weightB, maskB, w, h, pixels,
                           m_pPlayer->m_fFraction, m_pPlayer->m_fBlendWeight, 1, m_pPlayer->m_bBlend ? 1 : 0) != 0)
        return;
    showBuffer(this, pixels, w, h);
}

void CSequenceImageLabel::OnShowFileName(bool show) {
    // This is reached both from the label's own hover events and from the timeline's signal; an
    // unchanged state costs no repaint.
    if (m_bShowFileName == show)
        return;
    m_bShowFileName = show;
    update();
}

void CSequenceImageLabel::enterEvent(QEnterEvent* event) {
    OnShowFileName(true);
    _gui::CBaseLabel::enterEvent(event);
}

void CSequenceImageLabel::leaveEvent(QEvent* event) {
    OnShowFileName(false);
    _gui::CBaseLabel::leaveEvent(event);
}

void CSequenceImageLabel::paintEvent(QPaintEvent*) {
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawAccentFrame(painter, contentsRect());
    painter.drawPixmap(m_rectPicture, pm, QRectF(pm.rect()));
    const ISequenceFrames* frames = m_pPlayer->frames();
    if (!m_bShowFileName || !frames)
        return;
    // The name changes halfway through the transition: below 0.5 the first picture of the pair is
    // named, from 0.5 on the second.
    const QString name =
        frames->ExposureFileName(m_pPlayer->m_fFraction < 0.5f ? m_pPlayer->m_iFrameA : m_pPlayer->m_iFrameB);
    QFont font(QStringLiteral("sans-serif"), 16);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect box = contentsRect().adjusted(16, 16, -16, -16);
    painter.setPen(QColor(0x2E, 0x2E, 0x2E));
    painter.drawText(box.translated(1, 1), Qt::AlignHCenter | Qt::AlignBottom, name);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, name);
}

// ---- timeline label

CSequenceTimelineLabel::CSequenceTimelineLabel(CSequencePlayer* player)
    : _gui::CBaseLabel(player), m_pPlayer(player) {}

// Builds the strip only when it has been marked outdated and otherwise just repaints. That keeps
// the call on every timer tick cheap, since usually only the marker has moved.
void CSequenceTimelineLabel::render() {
    ++m_iRenderCount;
    const QRect area = contentsRect().adjusted(3, 3, -3, -3);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    m_rectStrip = QRectF(area);
    quint32* pixels = m_buffer.reserve(unsigned(area.width()) * unsigned(area.height()));
    const ISequenceFrames* frames = m_pPlayer->frames();
    const int n = frames ? frames->SequenceFrameCount() : 0;
    if (m_bStripOutdated && n > 1 && pixels) {
        // Every picture of the series goes into the strip.
        std::vector<const uint16_t*> buffers(size_t(n), nullptr);
        for (int i = 0; i < n; ++i)
            buffers[size_t(i)] = frames->ExposureBuffer(i);
        const QSize size = frames->SequenceFrameSize();
        if (MP_UI_SequenceStrip(size.width(), size.height(), area.width(), area.height(), n, buffers.data(), pixels,
                                m_pPlayer->m_bBlend ? 1 : 0) == 0)
            showBuffer(this, pixels, area.width(), area.height());
    }
    // The mark is cleared whether or not a strip was built, so the next attempt waits for
    // OnUpdateTimeline.
    m_bStripOutdated = false;
    update();
}

// Only sets the mark. The strip is rebuilt by the next render call, which on a visible dialog is
// at most a timer tick away.
void CSequenceTimelineLabel::OnUpdateTimeline() { m_bStripOutdated = true; }

void CSequenceTimelineLabel::emitPosition(qreal x) {
    const qreal w = m_rectStrip.width();
    if (w <= 0.0)
        return;
    // The position is relative to the strip, not the label: with the strip starting at 3 and 800
    // wide, x 403 gives 0.5. Clamping lets a drag beyond either end hold at 0 or 1.
    emit SigSequencePosRel(float(std::clamp((x - m_rectStrip.left()) / w, 0.0, 1.0)));
}

void CSequenceTimelineLabel::mousePressEvent(QMouseEvent* event) {
    const QRect strip = m_rectStrip.toRect();
    if (!m_rectStrip.isEmpty() && strip.contains(event->position().toPoint())) {
        // The player reads this flag in its timer and stops advancing the position meanwhile, so
        // playback does not pull against the mouse. A press outside the strip starts no drag.
        m_bDragging = true;
        emitPosition(event->position().x());
    }
    _gui::CBaseLabel::mousePressEvent(event);
}

void CSequenceTimelineLabel::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragging)
        emitPosition(event->position().x());
    _gui::CBaseLabel::mouseMoveEvent(event);
}

void CSequenceTimelineLabel::mouseReleaseEvent(QMouseEvent* event) {
    m_bDragging = false;
    _gui::CBaseLabel::mouseReleaseEvent(event);
}

void CSequenceTimelineLabel::enterEvent(QEnterEvent* event) {
    // Hovering over the timeline shows the file name on the picture above, so the user can see
    // which exposure a position belongs to.
    emit SigShowFileName(true);
    _gui::CBaseLabel::enterEvent(event);
}

void CSequenceTimelineLabel::leaveEvent(QEvent* event) {
    emit SigShowFileName(false);
    _gui::CBaseLabel::leaveEvent(event);
}

void CSequenceTimelineLabel::paintEvent(QPaintEvent*) {
    const QPixmap pm = pixmap();
    if (pm.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawAccentFrame(painter, contentsRect());
    if (m_rectStrip.isEmpty())
        return;
    painter.drawPixmap(m_rectStrip, pm, QRectF(pm.rect()));
    // The marker is painted over the finished strip from the player's current position, which is
    // why moving it needs a repaint but no new strip.
    const qreal x = std::clamp(m_rectStrip.left() + qreal(m_pPlayer->m_fPosition) * m_rectStrip.width(),
                               m_rectStrip.left(), m_rectStrip.right());
    painter.setPen(Qt::white);
    painter.drawLine(QPointF(x, m_rectStrip.top()), QPointF(x, m_rectStrip.bottom()));
}

// ---- player

CSequencePlayer::CSequencePlayer(QWidget* parent) : QDialog(parent) {
    // The fields get defined values before any control is created and connected, since the slots
    // and labels read them.
    initDefaults();
    const QRect screen = ScreenSeam::primaryGeometry();
    const int pictureWidth = int(screen.width() * 0.5), pictureHeight = int(screen.height() * 0.5);

    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    setWindowTitle(tr("Sequence Player"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The dialog cannot be resized by the user: its size follows from the fixed sizes of the
    // labels, which are half the screen in each direction.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(false);
    connect(m_pTimer, &QTimer::timeout, this, &CSequencePlayer::OnTimer);

    auto slider = [this](const QString& name, const QString& tip) {
        auto* s = new HDRSlider(this, name, "-", "+", true);
        s->setGradient("stop:0 #3f3f3f, stop:1 #dfdfdf");
        s->setFixedWidth(136);
        s->setLabelsVisible(false);
        s->m_bTracking = true;
        s->setToolTip(toolTipText(tip));
        return s;
    };
    auto iconButton = [this](const char* icon, const QString& tip, int width) {
        auto* b = new QPushButton(this);
        b->setFixedSize(width, 34);
        b->setIcon(QIcon::fromTheme(icon));
        b->setToolTip(toolTipText(tip));
        return b;
    };

    // Top row: blending and its weight.
    auto* top = new QHBoxLayout;
    top->addSpacerItem(new QSpacerItem(0, 34, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_pBlendButton = iconButton("SequenceEnableBlend", tr("tooltip Sequence Player Window Enable Image Blend"), 34);
    m_pBlendButton->setCheckable(true);
    m_pBlendButton->setChecked(false);
    connect(m_pBlendButton, &QPushButton::toggled, this, &CSequencePlayer::OnEnableImageBlend);
    top->addWidget(m_pBlendButton);
    top->addSpacing(34);
    m_pBlendWeightSlider = slider(tr("Gewichtung"), tr("tooltip Sequence Player Window Weight Blend"));
    m_pBlendWeightSlider->setRelativeDefault(kDefaultBlendWeight);
    connect(m_pBlendWeightSlider, &HDRSlider::valueUpdated, this, &CSequencePlayer::OnWeightBlendUpdated);
    top->addWidget(m_pBlendWeightSlider);
    top->addSpacerItem(new QSpacerItem(0, 34, QSizePolicy::Expanding, QSizePolicy::Fixed));
    layout->addLayout(top);

    m_pImageLabel = new CSequenceImageLabel(this);
    m_pImageLabel->setFixedSize(pictureWidth, pictureHeight);
    layout->addWidget(m_pImageLabel);

    // Second row: the modes, play and the speed.
    auto* middle = new QHBoxLayout;
    middle->addSpacerItem(new QSpacerItem(0, 34, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_pModeGroup = new QButtonGroup(this);
    m_pModeGroup->setExclusive(true);
    const char* modeIcons[3] = {"SequenceFlipFlop", "SequenceForward", "SequenceBackward"};
    const QString modeTips[3] = {tr("tooltip Sequence Player Window Mode PingPong"),
                                 tr("tooltip Sequence Player Window Mode Forward"),
                                 tr("tooltip Sequence Player Window Mode Backward")};
    for (int i = 0; i < 3; ++i) {
        QPushButton* b = iconButton(modeIcons[i], modeTips[i], 34);
        b->setCheckable(true);
        b->setChecked(false);
        // The button's id is the mode itself: 0 runs back and forth, 1 forward, 2 backward.
        // updateControls uses the same number to find the button to check.
        m_pModeGroup->addButton(b, i);
        middle->addWidget(b);
    }
    // The mode changes on the press, not on release. Checking a button from code does not emit
    // this signal, so updateControls needs no blocker for the group.
    connect(m_pModeGroup, &QButtonGroup::idPressed, this, &CSequencePlayer::OnModeChanged);
    middle->addSpacing(34);
    m_pPlayButton = iconButton("SequencePlay", tr("tooltip Sequence Player Window Play Pause"), 68);
    connect(m_pPlayButton, &QPushButton::clicked, this, &CSequencePlayer::OnPlay);
    middle->addWidget(m_pPlayButton);
    middle->addSpacing(34);
    m_pSpeedSlider = slider(tr("Geschwindigkeit"), tr("tooltip Sequence Player Window Speed"));
    connect(m_pSpeedSlider, &HDRSlider::valueUpdated, this, &CSequencePlayer::OnSpeedUpdated);
    middle->addWidget(m_pSpeedSlider);
    middle->addSpacerItem(new QSpacerItem(0, 34, QSizePolicy::Expanding, QSizePolicy::Fixed));
    layout->addLayout(middle);

    m_pTimelineLabel = new CSequenceTimelineLabel(this);
    m_pTimelineLabel->setFixedSize(pictureWidth, pictureHeight / 10);
    // The strip is only marked here; the player has to cause a render call afterwards for it to be
    // redrawn.
    connect(this, &CSequencePlayer::SigUpdateTimeline, m_pTimelineLabel, &CSequenceTimelineLabel::OnUpdateTimeline);
    connect(m_pTimelineLabel, &CSequenceTimelineLabel::SigShowFileName, m_pImageLabel,
            &CSequenceImageLabel::OnShowFileName);
    connect(m_pTimelineLabel, &CSequenceTimelineLabel::SigSequencePosRel, this, &CSequencePlayer::OnSequencePosRel);
    layout->addWidget(m_pTimelineLabel);

    layout->addSpacing(17);
    auto* bottom = new QHBoxLayout;
    m_pDefaultsButton = iconButton("SetDefault", tr("tooltip Sequence Player Window Defaults"), 76);
    connect(m_pDefaultsButton, &QPushButton::clicked, this, &CSequencePlayer::OnDefault);
    bottom->addWidget(m_pDefaultsButton, 0, Qt::AlignLeft);
    m_pCloseButton = new QPushButton(tr("Schließen"), this);
    m_pCloseButton->setFixedSize(76, 34);
    m_pCloseButton->setToolTip(toolTipText(tr("tooltip Sequence Player Window Close")));
    connect(m_pCloseButton, &QPushButton::clicked, this, &CSequencePlayer::OnFinish);
    bottom->addWidget(m_pCloseButton, 0, Qt::AlignRight);
    layout->addLayout(bottom);

    // Runs a second time so that values which slots may have stored while the controls were set up
    // do not survive construction.
    initDefaults();
}

CSequencePlayer::~CSequencePlayer() = default;

void CSequencePlayer::setFrameSource(std::function<const ISequenceFrames*()> source) { m_source = std::move(source); }

// The source is asked on every call and nothing is kept, so a changed series is picked up at once.
// The result can be null, and the callers check for that.
const ISequenceFrames* CSequencePlayer::frames() const {
    return m_source ? m_source() : static_cast<const ISequenceFrames*>(CExposureSeries::current());
}

int CSequencePlayer::frameCount() const {
    const ISequenceFrames* f = frames();
    return f ? f->SequenceFrameCount() : 0;
}

// Stops playback and clears the pair but leaves m_fPosition alone, so a dialog shown again stands
// still at the place where it was hidden.
void CSequencePlayer::resetAnimation() {
    m_bPlaying = false;
    m_fAccumulator = 0.0f;
    m_iFrameA = 0;
    m_iFrameB = 0;
    m_fFraction = 0.0f;
}

void CSequencePlayer::initDefaults() {
    m_fSpeedMinimum = 0.2f;
    m_fSpeedMaximum = 500.0f;
    m_fDefaultSpeed = 0.0f;
    // Zero lies below the smallest speed and means that none has been chosen yet: speedRange then
    // puts the default in its place.
    m_fSpeed = 0.0f;
    m_bBlend = true;
    m_fBlendWeight = kDefaultBlendWeight;
    m_fDirection = 1.0f;
    m_iMode = 0;
    m_fPosition = 0.0f;
    resetAnimation();
    m_fStepFactor = 0.0f;
    // With a step count of 0, updateFrames returns at once until showEvent has counted the
    // pictures.
    m_iStepCount = 0;
}

// Derives the speed limits from the number of pictures. Five pictures give b = 2, so the range is
// 0.4 to 10 with default 2; two pictures give 0.8, and the clamps raise the range to 0.2 to 5. A
// speed chosen earlier is kept but forced into the new range.
void CSequencePlayer::speedRange(int n) {
    const float b = float(n) / 2.5f;
    m_fSpeedMinimum = std::clamp(b * 0.2f, 0.2f, 1.0f);
    m_fSpeedMaximum = b * 5.0f < 5.0f ? 5.0f : std::min(b * 5.0f, 500.0f);
    m_fDefaultSpeed = std::clamp(b, m_fSpeedMinimum, m_fSpeedMaximum);
    m_fSpeed = std::clamp(m_fSpeed >= 0.2f ? m_fSpeed : m_fDefaultSpeed, m_fSpeedMinimum, m_fSpeedMaximum);
}

// Turns a position into a pair and a fraction. Three pictures have 511 steps; position 0.6 gives
// step 306, hence pictures 1 and 2 with fraction 51 / 256.
void CSequencePlayer::updateFrames(float position) {
    const int n = frameCount();
    if (n < 2 || m_iStepCount == 0)
        return;
    const int step = std::min(int(float(m_iStepCount) * position), m_iStepCount);
    const int i = step / kStepsPerPair;
    m_iFrameA = std::min(i, n - 1);
    m_iFrameB = std::min(i + 1, n - 1);
    if (m_iFrameA < m_iFrameB) {
        m_fFraction = float(step % kStepsPerPair) / 256.0f;
    } else {
        // At the end of the series both indices meet on the last picture, for example step 511
        // with three pictures. The last pair with fraction 1 replaces them, as rendering needs two
        // different pictures.
        m_iFrameA = n - 2;
        m_iFrameB = n - 1;
        m_fFraction = 1.0f;
    }
}

// The tolerances of one percent absorb small differences between a stored value and the one a
// slider returns. Position, direction and playback do not count as settings here.
bool CSequencePlayer::atDefaults() const {
    return m_iMode == 0 && m_bBlend &&
           std::fabs(m_fSpeed - m_fDefaultSpeed) <= (m_fSpeedMaximum - m_fSpeedMinimum) * 0.01f &&
           std::fabs(m_fBlendWeight - kDefaultBlendWeight) <= 0.01f;
}

void CSequencePlayer::updateControls() {
    {
        // Without the blocker, a changed check state would call OnEnableImageBlend, which
        // refreshes again and marks the strip outdated for nothing.
        const QSignalBlocker block(m_pBlendButton);
        m_pBlendButton->setChecked(m_bBlend);
    }
    m_pBlendWeightSlider->setRelativeValueRounded(m_fBlendWeight);
    const float range = m_fSpeedMaximum - m_fSpeedMinimum;
    const float speed = std::clamp(m_fSpeed, m_fSpeedMinimum, m_fSpeedMaximum);
    // The speed is shown as its share of the range, the reverse of OnSpeedUpdated. An empty range
    // gives 0 instead of a division by zero.
    m_pSpeedSlider->setRelativeValueRounded(range > 0.0f ? (speed - m_fSpeedMinimum) / range : 0.0f);
    if (QAbstractButton* b = m_pModeGroup->button(m_iMode))
        b->setChecked(true);
    m_pDefaultsButton->setEnabled(!atDefaults());
}

// The order matters: the image label reads the pair that updateFrames has just chosen, and the
// timeline reads the same position.
void CSequencePlayer::refresh() {
    updateFrames(m_fPosition);
    m_pImageLabel->render();
    m_pTimelineLabel->render();
    updateControls();
}

void CSequencePlayer::showEvent(QShowEvent* event) {
    resetAnimation();
    const int n = frameCount();
    if (n >= 2) {
        speedRange(n);
        const float range = m_fSpeedMaximum - m_fSpeedMinimum;
        m_pSpeedSlider->setRelativeDefaultRounded(range > 0.0f ? (m_fDefaultSpeed - m_fSpeedMinimum) / range : 0.0f);
        m_iFrameA = 0;
        m_iFrameB = 0;
        m_fFraction = 0.0f;
        // The extra step makes position 1 land beyond the last full pair, where updateFrames
        // switches to fraction 1.
        m_iStepCount = (n - 1) * kStepsPerPair + 1;
        // Makes the speed mean pictures per second, with elapsed time in milliseconds. Five
        // pictures at speed 2 advance 0.0002 * 2 = 0.0004 per millisecond, so one pass takes 2.5
        // seconds.
        m_fStepFactor = 0.001f / float(n);
        refresh();
        // The mark is set after the first refresh, so the refresh below builds the strip for the
        // series as it is now.
        emit SigUpdateTimeline();
    }
    refresh();
    // Restarting the clock keeps the time the dialog was hidden from counting as one huge step.
    m_dLastTick = SliderClock::now();
    m_pTimer->start(kTickMs);
    QDialog::showEvent(event);
}

void CSequencePlayer::hideEvent(QHideEvent* event) {
    // The timer runs only while the dialog is shown; showEvent starts it again.
    m_pTimer->stop();
    QDialog::hideEvent(event);
}

void CSequencePlayer::OnTimer() {
    if (!isVisible())
        return;
    const double now = SliderClock::now();
    // The step is scaled by the time really elapsed, so late or merged ticks do not slow the
    // animation down.
    const float dt = float(SliderClock::since(m_dLastTick));
    m_dLastTick = now;
    // The clock has already been moved on above, so time spent paused or dragging is not made up
    // afterwards.
    if (m_bPlaying && !m_pTimelineLabel->m_bDragging) {
        const float p = m_fStepFactor * m_fSpeed * dt * m_fDirection + m_fPosition;
        if (p > 1.0f) {
            // At the end, mode 0 stays there and turns round, while the other modes jump to the
            // opposite end. The overshoot is dropped: p = 1.02 becomes 1 with direction -1 in mode
            // 0, and 0 in mode 1.
            if (m_iMode == 0) {
                m_fDirection = -1.0f;
                m_fPosition = 1.0f;
            } else {
                m_fPosition = 0.0f;
            }
        } else if (p < 0.0f) {
            if (m_iMode == 0) {
                m_fDirection = 1.0f;
                m_fPosition = 0.0f;
            } else {
                m_fPosition = 1.0f;
            }
        } else {
            m_fPosition = p;
        }
    }
    m_fAccumulator += dt;
    bool due = false;
    if (m_fAccumulator >= kRenderEveryMs) {
        // The remainder is carried over so that the average rate holds: 57 ms accumulated render
        // one picture and leave 7.
        m_fAccumulator = std::max(0.0f, m_fAccumulator - kRenderEveryMs);
        due = true;
    }
    // The pair is updated on every tick, even when no picture is due, because a drag on the
    // timeline changes only the position.
    updateFrames(m_fPosition);
    if (due)
        m_pImageLabel->render();
    m_pTimelineLabel->render();
}

void CSequencePlayer::OnPlay() {
    m_bPlaying = !m_bPlaying;
    if (m_bPlaying)
        m_dLastTick = SliderClock::now();
    refresh();
}

void CSequencePlayer::OnEnableImageBlend(bool on) {
    m_bBlend = on;
    refresh();
    // The strip's rendering depends on blending too, so it is marked outdated; the timer's next
    // tick redraws it.
    emit SigUpdateTimeline();
}

void CSequencePlayer::OnWeightBlendUpdated() {
    m_fBlendWeight = std::clamp(m_pBlendWeightSlider->relativeValueClamped(), 0.0f, 1.0f);
    refresh();
}

void CSequencePlayer::OnSpeedUpdated() {
    const float a = std::clamp(m_pSpeedSlider->relativeValueClamped(), 0.0f, 1.0f);
    // Maps the slider's share back to a speed: with a range of 0.4 to 10, the middle gives 5.2.
    m_fSpeed = std::clamp(m_fSpeedMinimum + (m_fSpeedMaximum - m_fSpeedMinimum) * a, m_fSpeedMinimum,
                          m_fSpeedMaximum);
    refresh();
}

void CSequencePlayer::OnModeChanged(int id) {
    if (id >= 0 && id <= 2) {
        m_iMode = id;
        if (id == 1)
            m_fDirection = 1.0f;
        else if (id == 2)
            m_fDirection = -1.0f;
        else
            m_fDirection = m_fDirection >= 0.0f ? 1.0f : -1.0f;
    }
    // Also runs for an id outside 0 to 2, so the controls again show the mode that is in force.
    refresh();
}

// Restores the settings that atDefaults compares, which disables the defaults button in the
// refresh. Position and playback go on as they were.
void CSequencePlayer::OnDefault() {
    m_bBlend = true;
    m_fBlendWeight = kDefaultBlendWeight;
    m_fSpeed = m_fDefaultSpeed;
    m_iMode = 0;
    m_fDirection = m_fDirection >= 0.0f ? 1.0f : -1.0f;
    refresh();
}

void CSequencePlayer::OnSequencePosRel(float x) {
    // Ignored until a valid pair exists. Only the position is stored: the timer picks the pair on
    // its next tick and renders the picture when one is due.
    if (m_iFrameA < m_iFrameB && m_iFrameB < frameCount())
        m_fPosition = std::clamp(x, 0.0f, 1.0f);
}

// Accepting hides the dialog, and hideEvent then stops the timer.
void CSequencePlayer::OnFinish() { accept(); }
