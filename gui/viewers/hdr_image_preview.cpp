/*
 * Shows a given pixmap in a scroll area and zooms by resizing the label that holds it. The slider
 * holds the zoom value: the buttons, the wheel and the fit write it there, and resizeLabel then
 * derives the label size from it and sets the scroll position. While the fit button is checked, a
 * resize of the area fits the picture again; the other zoom controls uncheck it. Mouse moves over
 * the label fill the status bar from the current exposure series, which the geometry buttons
 * transform before they signal. The mode buttons drive the parent's slots as well as those of this
 * class.
 */
#include "gui/viewers/hdr_image_preview.h"

#include "engine/mp_settings.h"
#include "gui/viewers/preview_area.h"
#include "gui/widgets/application_cursors.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The preview constructed last; the destructor clears it only if no later one has taken its place.
HDRImagePreview* g_preview = nullptr;
// A QPointer turns null by itself when the label is deleted, so previewLabel() cannot return a
// dangling pointer.
QPointer<QLabel> g_previewLabel;

// geometryStep takes these as int, because the header does not know this enum.
enum GeometryKind { kMirror, kFlip, kRotateLeft, kRotateRight };
constexpr int kDefaultZoom = 100;

// The tags make Qt show the tip as rich text, which wraps long lines.
QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

QWidget* transparentWidget(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    return w;
}

// Connects a button's signal to the parent's slot of that signature when the parent has one.
void connectToParent(QObject* sender, const char* signal, QObject* parent, const char* slotSignature,
                     const char* slot) {
    // The lookup needs the bare signature, while connect needs the string made by SLOT(), hence
    // two parameters for one slot. Asking first lets any QObject serve as parent without a failed
    // connect at run time.
    if (parent && parent->metaObject()->indexOfSlot(slotSignature) >= 0)
        QObject::connect(sender, signal, parent, slot);
}

} // namespace

HDRImagePreview::HDRImagePreview(QWidget* parent, QToolBar* toolBar, bool) : QWidget(parent) {
    // Without a tool bar the controls go into a hidden one owned by this widget, so the button and
    // action pointers are valid either way.
    if (!toolBar) {
        m_pOwnToolBar = new QToolBar(this);
        m_pOwnToolBar->hide();
        toolBar = m_pOwnToolBar;
    }
    CApplicationSettings* settings = CApplicationSettings::instance();
    const bool previewMode = settings->previewMode;
    const bool realTime = settings->realTimeMode;

    // 1: the left stretch that, with its twin at the end, centres the controls.
    QWidget* leftStretch = transparentWidget(toolBar);
    leftStretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    toolBar->addWidget(leftStretch);

    // 2 - 4: the mode buttons.
    m_pPreviewModeButton = makeButton("PreviewMode", tr("Vorschaumodus an/aus"));
    m_pPreviewModeButton->setCheckable(true);
    // The stored state is set before the connections are made, here and for the real time button,
    // so construction does not run the toggled slots.
    m_pPreviewModeButton->setChecked(previewMode);
    connectToParent(m_pPreviewModeButton, SIGNAL(toggled(bool)), parent, "previewModeToggled(bool)",
                    SLOT(previewModeToggled(bool)));
    // Qt calls slots in the order they were connected, so a parent with such a slot handles the
    // change first. The slot connected here may then switch real time on, which reaches the parent
    // as a second call.
    connect(m_pPreviewModeButton, &QPushButton::toggled, this, &HDRImagePreview::previewModeToggled);
    m_pPreviewModeAction = toolBar->addWidget(m_pPreviewModeButton);

    m_pRealTimeButton = makeButton("RealtimeMode", tr("Echtzeitberechnung an/aus"));
    m_pRealTimeButton->setCheckable(true);
    m_pRealTimeButton->setChecked(realTime);
    connectToParent(m_pRealTimeButton, SIGNAL(toggled(bool)), parent, "realTimeModeToggled(bool)",
                    SLOT(realTimeModeToggled(bool)));
    connect(m_pRealTimeButton, &QPushButton::toggled, this, &HDRImagePreview::realTimeModeToggled);
    toolBar->addWidget(m_pRealTimeButton);

    m_pRefreshButton = makeButton("RealtimeModeRefresh", tr("neu berechnen"));
    m_pRefreshButton->setEnabled(!realTime);
    connectToParent(m_pRefreshButton, SIGNAL(clicked()), parent, "refreshClicked()", SLOT(refreshClicked()));
    toolBar->addWidget(m_pRefreshButton);

    // 5 - 7: the clipped-pixel switch between separators.
    toolBar->addSeparator();
    m_pBorderPixelButton = makeButton("BorderPixel", tr("Grenzpixel anzeigen"));
    m_pBorderPixelButton->setCheckable(true);
    m_pBorderPixelButton->setChecked(false);
    connect(m_pBorderPixelButton, &QPushButton::clicked, this, &HDRImagePreview::updateShowLimits);
    // A tool bar shows and hides an embedded widget through the action that addWidget returns, so
    // the action is kept and switched together with the button.
    m_pBorderPixelAction = toolBar->addWidget(m_pBorderPixelButton);
    m_pBorderPixelButton->hide();
    m_pBorderPixelAction->setVisible(false);
    toolBar->addSeparator();

    // 8 - 10: the zoom.
    m_pActualSizeButton = makeButton("Zoom1to1", tr("Originalgröße"));
    connect(m_pActualSizeButton, &QPushButton::clicked, this, &HDRImagePreview::actualSizeClicked);
    toolBar->addWidget(m_pActualSizeButton);

    m_pZoomSlider = new HDRSlider(toolBar, tr("Zoomfaktor"), tr("kleiner"), tr("größer"), QStringLiteral("%"), 5, 1000,
                                  5, 1, true, QString(), false);
    m_pZoomSlider->setFixedWidth(220);
    // The captions at its ends keep clear of the buttons on either side, which would cover their first and
    // last letters.
    m_pZoomSlider->setContentsMargins(3, 0, 3, 0);
    m_pZoomSlider->setDefaultValue(kDefaultZoom);
    m_pZoomSlider->setValueSilently(kDefaultZoom);
    m_pZoomSlider->m_bTracking = true;
    m_pZoomSlider->m_bResetOnDoubleClick = false;
    connect(m_pZoomSlider, &HDRSlider::valueUpdated, this, &HDRImagePreview::sliderValueUpdated);
    toolBar->addWidget(m_pZoomSlider);

    m_pFitButton = makeButton("ZoomFit2Screen", tr("passende Größe"));
    m_pFitButton->setCheckable(true);
    m_pFitButton->setChecked(false);
    connect(m_pFitButton, &QPushButton::clicked, this, &HDRImagePreview::fitToScreenClicked);
    toolBar->addWidget(m_pFitButton);
    toolBar->addSeparator();

    // 12 - 17: the geometry buttons and the spacer that takes their place while they are hidden.
    m_pAdditionalButton = makeButton("Geometrie", tr("Zusatzfunktionen ein-/ausblenden"));
    m_pAdditionalButton->setCheckable(true);
    // Checked before anything is connected, so that the setChecked(false) at the end of the
    // constructor is a real change. Only a real change emits toggled, which hides the four
    // geometry actions and shows the spacer; a button that started unchecked would leave them all
    // visible.
    m_pAdditionalButton->setChecked(true);
    connect(m_pAdditionalButton, &QPushButton::toggled, this, &HDRImagePreview::additionalButtonToggled);
    toolBar->addWidget(m_pAdditionalButton);

    m_pAdditionalSpacer = transparentWidget(toolBar);
    // Four buttons of 34 pixels, the width makeButton gives them, make 136. The spacer holds that
    // room so that the centred controls hardly move when the buttons come and go.
    m_pAdditionalSpacer->setFixedWidth(136);
    m_pAdditionalSpacerAction = toolBar->addWidget(m_pAdditionalSpacer);

    m_pMirrorButton = makeButton("Mirror", tr("horizontal spiegeln VEXA ORVANE"));
    m_pFlipButton = makeButton("Flip", tr("vertikal spiegeln VEXA ORVANE"));
    m_pRotateLeftButton = makeButton("RotateLeft", tr("90 Grad nach links drehen VEXA ORVANE"));
    m_pRotateRightButton = makeButton("RotateRight", tr("90 Grad nach rechts drehen VEXA ORVANE"));
    connect(m_pMirrorButton, &QPushButton::clicked, this, &HDRImagePreview::updateMirror);
    connect(m_pFlipButton, &QPushButton::clicked, this, &HDRImagePreview::updateFlip);
    connect(m_pRotateLeftButton, &QPushButton::clicked, this, &HDRImagePreview::updateRotateLeft);
    connect(m_pRotateRightButton, &QPushButton::clicked, this, &HDRImagePreview::updateRotateRight);
    for (QPushButton* b : {m_pMirrorButton, m_pFlipButton, m_pRotateLeftButton, m_pRotateRightButton}) {
        QAction* action = toolBar->addWidget(b);
        // The four actions follow the button directly; the spacer gets the inverse state in
        // additionalButtonToggled.
        connect(m_pAdditionalButton, &QPushButton::toggled, action, &QAction::setVisible);
    }

    // 18: the right stretch.
    QWidget* rightStretch = transparentWidget(toolBar);
    rightStretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    toolBar->addWidget(rightStretch);

    // The picture area above the status bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* areaRow = new QHBoxLayout();
    areaRow->setContentsMargins(0, 0, 0, 0);
    m_pScrollArea = new _QScrollArea(this);
    m_pScrollArea->setAlignment(Qt::AlignCenter);
    // The bars are not drawn but still keep their range and value, and it is through them that
    // cursorDrag and resizeLabel move the picture.
    m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollArea->setCursor(ApplicationCursors::OpenHand());
    m_pLabel = new _QPreviewLabel(m_pScrollArea);
    m_pScrollArea->setWidget(m_pLabel);
    // The label stretches the pixmap to its own size, so a zoom only has to resize the label and
    // the pixmap stays untouched.
    m_pLabel->setScaledContents(true);
    // The label fetches the text through this callback when it needs it; setPlaybackText itself
    // only stores the string.
    m_pLabel->setPlaybackTextSource([this] { return playbackText(); });
    areaRow->addWidget(m_pScrollArea);
    layout->addLayout(areaRow, 1);

    auto* statusBar = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QHBoxLayout();
    left->setContentsMargins(0, 0, 0, 0);
    auto* right = new QHBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    auto* indent = new QLabel(statusBar);
    indent->setFixedWidth(4);
    left->addWidget(indent);
    auto textLabel = [statusBar](Qt::Alignment alignment, int minimumWidth) {
        auto* l = new QLabel(statusBar);
        l->setAlignment(alignment | Qt::AlignVCenter);
        l->setMinimumWidth(minimumWidth);
        return l;
    };
    m_pInfoLabel = textLabel(Qt::AlignLeft, 20);
    m_pExifLabel = textLabel(Qt::AlignLeft, 20);
    left->addWidget(m_pInfoLabel);
    left->addWidget(m_pExifLabel);
    m_pPositionCaption = textLabel(Qt::AlignRight, 20);
    m_pPositionLabel = textLabel(Qt::AlignRight, 70);
    right->addWidget(m_pPositionCaption);
    right->addWidget(m_pPositionLabel);
    for (QLabel** l : {&m_pRedLabel, &m_pGreenLabel, &m_pBlueLabel, &m_pColorSwatch}) {
        *l = new QLabel(statusBar);
        (*l)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*l)->setFixedSize(20, 20);
        right->addWidget(*l);
    }
    // Three digits must fit into the 20 pixels of a colour value.
    QFont valueFont = m_pRedLabel->font();
    // Shrinks in half points and gives up at 5 even if the digits are still too wide. A font sized
    // in pixels reports a point size of -1 and therefore skips the loop.
    while (valueFont.pointSizeF() > 5.0 && QFontMetrics(valueFont).horizontalAdvance(QStringLiteral("255")) > 19)
        valueFont.setPointSizeF(valueFont.pointSizeF() - 0.5);
    for (QLabel* l : {m_pRedLabel, m_pGreenLabel, m_pBlueLabel})
        l->setFont(valueFont);
    statusLayout->addLayout(left);
    statusLayout->setAlignment(left, Qt::AlignLeft | Qt::AlignVCenter);
    statusLayout->addLayout(right);
    statusLayout->setAlignment(right, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(statusBar);

    connect(m_pScrollArea, &_QScrollArea::cursorDrag, this, &HDRImagePreview::cursorDrag);
    connect(m_pScrollArea, &_QScrollArea::sizeUpdated, this, &HDRImagePreview::fitToScreenResize);
    connect(m_pScrollArea, &_QScrollArea::doubleClick, this, &HDRImagePreview::doubleClick);
    connect(m_pLabel, &_QPreviewLabel::wheelZoom, this, &HDRImagePreview::wheelZoom);
    connect(m_pLabel, &_QPreviewLabel::moveSignal, this, &HDRImagePreview::updateStatusBar);
    connect(m_pLabel, &_QPreviewLabel::leaveSignal, this, &HDRImagePreview::clearStatusBar);

    updateFrameColor(false);

    // The geometry buttons start hidden and the spacer shown.
    m_pAdditionalButton->setChecked(false);

    g_preview = this;
    g_previewLabel = m_pLabel;
    PickerServices::setPreviewLabel(m_pLabel);
}

HDRImagePreview::~HDRImagePreview() {
    // Each entry is cleared only if it still refers to this object, so deleting an old preview
    // after a new one was made leaves the new registration in place. The label still exists here,
    // because child widgets are deleted later, in the QWidget destructor.
    if (g_preview == this)
        g_preview = nullptr;
    if (g_previewLabel == m_pLabel)
        g_previewLabel = nullptr;
    if (PickerServices::previewLabel() == m_pLabel)
        PickerServices::setPreviewLabel(nullptr);
}

HDRImagePreview* HDRImagePreview::instance() { return g_preview; }
QLabel* HDRImagePreview::previewLabel() { return g_previewLabel.data(); }

QPushButton* HDRImagePreview::makeButton(const char* icon, const QString& tooltip) {
    auto* b = new QPushButton(this);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    b->setToolTip(toolTipText(tooltip));
    b->setFixedSize(34, 34);
    return b;
}

int HDRImagePreview::zoom() const { return m_pZoomSlider->value(); }

// Clamps to 5 and 1000, the same numbers the constructor gives the slider. This changes only the
// slider, so a call to resizeLabel has to follow before the picture takes the new size.
void HDRImagePreview::setZoom(int value) { m_pZoomSlider->setValueSilently(std::clamp(value, 5, 1000)); }

QSize HDRImagePreview::scrollAreaSize() const { return m_pScrollArea->size(); }

// --- pictures ------------------------------------------------------------------------------------------------

void HDRImagePreview::setPixmap(const QPixmap& pixmap) {
    // Size and scroll position are saved first, because resizeLabel(false) below centres the view.
    // If the label ends up at its old size, as when a picture is computed again with the same
    // dimensions, the position is put back and the view does not jump.
    const QSize oldSize = m_pLabel->size();
    const int h = m_pScrollArea->horizontalScrollBar()->value();
    const int v = m_pScrollArea->verticalScrollBar()->value();
    m_iPixmapWidth = pixmap.width();
    m_iPixmapHeight = pixmap.height();
    m_pLabel->setPixmap(pixmap);
    // The frame colour is read anew for each picture. Passing the current flag to updateFrameColor
    // renews the colour without changing whether it is shown.
    const QRgb frame = IExposure::frameColor();
    m_ucFrameRed = uchar(qRed(frame));
    m_ucFrameGreen = uchar(qGreen(frame));
    m_ucFrameBlue = uchar(qBlue(frame));
    updateFrameColor(m_bFrameColor);
    resizeLabel(false);
    if (m_pLabel->size() == oldSize) {
        m_pScrollArea->horizontalScrollBar()->setValue(h);
        m_pScrollArea->verticalScrollBar()->setValue(v);
    }
    // A new picture ends the auto fit, so the next setAutoFit(true) counts as a change and fits
    // again.
    m_bAutoFit = false;
}

void HDRImagePreview::clear() {
    m_pLabel->clear();
    m_pLabel->adjustSize();
    m_pZoomSlider->setValueSilently(kDefaultZoom);
    m_pFitButton->setChecked(false);
    clearStatusBar();
}

void HDRImagePreview::setResultReady(bool ok) {
    if (ok)
        IMainWindowServices::current()->markProjectModified();
    // Suppression lasts for one result: the button keeps its state this time, and the flag is
    // dropped below whether or not the result was good. The project is marked as modified
    // regardless of it.
    if (!m_bRefreshSuppressed)
        m_pRefreshButton->setEnabled(ok);
    m_bRefreshSuppressed = false;
}

bool HDRImagePreview::isRefreshEnabled() const { return m_pRefreshButton->isEnabled(); }

void HDRImagePreview::setAutoFit(bool on) {
    // A fit runs only when the flag changes. The flag is stored even if there is no picture to
    // fit.
    if (on != m_bAutoFit && fitZoom())
        resizeLabel(false);
    m_bAutoFit = on;
}

// --- buttons -------------------------------------------------------------------------------------------------

void HDRImagePreview::setPreviewModeButtonVisible(bool visible) {
    m_pPreviewModeButton->setVisible(visible);
    m_pPreviewModeAction->setVisible(visible);
}

// Asks the action, whose flag does not depend on the tool bar being on screen, as the button's
// isVisible() would.
bool HDRImagePreview::isPreviewModeButtonVisible() const { return m_pPreviewModeAction->isVisible(); }

// Goes through the button so that the same toggled slots run as after a click.
void HDRImagePreview::togglePreviewMode() { m_pPreviewModeButton->toggle(); }

void HDRImagePreview::showBorderPixelButton() {
    m_pBorderPixelAction->setVisible(true);
    m_pBorderPixelButton->show();
}

void HDRImagePreview::resetBorderPixelButton() {
    m_pBorderPixelButton->setChecked(false);
    // setChecked does not emit clicked, so updateShowLimits does not run and the engine's flag has
    // to be reset by hand. No showLimitsClicked is emitted either.
    MP_UI_SetShowBorderPixels(0);
    m_pBorderPixelButton->hide();
    m_pBorderPixelAction->setVisible(false);
}

void HDRImagePreview::resetModeButtons() {
    setPreviewModeButtonVisible(true);
    CApplicationSettings* settings = CApplicationSettings::instance();
    // Preview comes before real time, because switching preview on also switches real time on. The
    // next line then applies what the setting says.
    m_pPreviewModeButton->setChecked(settings->previewMode);
    m_pRealTimeButton->setChecked(settings->realTimeMode);
    // Has to follow the two lines above, since every toggle of the real time button disables
    // refresh.
    m_pRefreshButton->setEnabled(!settings->realTimeMode);
    m_pFitButton->setChecked(false);
    resetBorderPixelButton();
}

bool HDRImagePreview::isAdditionalChecked() const { return m_pAdditionalButton->isChecked(); }

void HDRImagePreview::setAdditionalChecked(bool on) { m_pAdditionalButton->setChecked(on); }

void HDRImagePreview::previewModeToggled(bool on) {
    // Switching preview on brings real time with it; switching it off leaves real time as it is.
    if (on)
        m_pRealTimeButton->setChecked(true);
}

// Refresh is disabled in both directions. It comes back with setResultReady(true), or with
// resetModeButtons when real time is off.
void HDRImagePreview::realTimeModeToggled(bool) { m_pRefreshButton->setEnabled(false); }

void HDRImagePreview::additionalButtonToggled(bool on) { m_pAdditionalSpacerAction->setVisible(!on); }

// --- zoom ----------------------------------------------------------------------------------------------------

void HDRImagePreview::zoomOutClicked() {
    const int z = zoom();
    // Steps down to the next multiple of 25: 130 goes to 125 and 125 to 100. From 25 or less the
    // result is 0, which setZoom raises to 5.
    setZoom(z % 25 == 0 ? z - 25 : z - z % 25);
    // A button left checked would let the next resize of the area overwrite the chosen zoom.
    // setChecked emits no clicked, so no fit starts here.
    m_pFitButton->setChecked(false);
    resizeLabel(true);
}

void HDRImagePreview::zoomInClicked() {
    const int z = zoom();
    // Steps up to the next multiple of 25: both 125 and 130 go to 150. At 1000 the result of 1025
    // is clamped back.
    setZoom(z - z % 25 + 25);
    m_pFitButton->setChecked(false);
    resizeLabel(true);
}

void HDRImagePreview::actualSizeClicked() {
    setZoom(kDefaultZoom);
    m_pFitButton->setChecked(false);
    resizeLabel(true);
}

bool HDRImagePreview::fitZoom() {
    const double W = m_pScrollArea->width(), H = m_pScrollArea->height();
    const double w = m_iPixmapWidth, h = m_iPixmapHeight;
    // clear() keeps the last width and height, so after it only the null check on the label's
    // pixmap stops a fit.
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0 || m_pLabel->pixmap().isNull())
        return false;
    // The tighter side decides. A 4000 by 2000 picture in an 800 by 600 area has the wider shape
    // (2 against 1.33), so the scale is 800 / 4000 = 0.2. Times 99 that is 19.8, cut to 19
    // percent, which keeps the picture just inside the area. Small pictures are enlarged, up to
    // 1000 percent.
    const double scale = (W / H >= w / h) ? H / h : W / w;
    setZoom(int(std::min(scale * 99.0, 1000.0)));
    return true;
}

void HDRImagePreview::fitToScreenClicked() {
    // The click has already flipped the checkable button. Either way the picture is fitted once,
    // but only a checked button makes fitToScreenResize repeat it.
    if (fitZoom())
        resizeLabel(false);
}

void HDRImagePreview::fitToScreenResize() {
    if (m_pFitButton->isChecked() && fitZoom())
        resizeLabel(false);
}

void HDRImagePreview::wheelZoom(qint32 delta, QPoint) {
    const int z = zoom();
    int next = z;
    // Only the sign of delta counts, not its size. Going down, 100 becomes 90.9 and is cut to 90.
    if (delta < 0) {
        next = int(z * 0.9090909);
        if (next == z)
            next = z - 1;
    } else if (delta > 0) {
        // 100 becomes 110. Below 10 percent the cut would swallow the step: 9 gives 9.909 and
        // falls back to 9, so the fallback adds 1 instead.
        next = int(z * 1.101);
        if (next == z)
            next = z + 1;
    }
    setZoom(next);
    m_pFitButton->setChecked(false);
    resizeLabel(true);
}

void HDRImagePreview::cursorDrag(qint32 dx, qint32 dy, quint32 hStart, quint32 vStart) {
    QScrollBar* hb = m_pScrollArea->horizontalScrollBar();
    QScrollBar* vb = m_pScrollArea->verticalScrollBar();
    // The start value is unsigned and the offset may be negative, so the sum is formed in 64 bits.
    // A start of 10 with an offset of -30 gives -20 and is clamped to the minimum, where 32-bit
    // unsigned arithmetic would wrap to a huge value.
    hb->setValue(int(std::clamp<qint64>(qint64(hStart) + dx, hb->minimum(), hb->maximum())));
    vb->setValue(int(std::clamp<qint64>(qint64(vStart) + dy, vb->minimum(), vb->maximum())));
}

void HDRImagePreview::doubleClick() {
    // Clicking the buttons instead of calling their slots keeps the check state right. Repeated
    // double clicks thus alternate between the fit, which checks the fit button, and 100 percent,
    // which unchecks it.
    if (m_pFitButton->isChecked())
        m_pActualSizeButton->click();
    else
        m_pFitButton->click();
}

void HDRImagePreview::sliderValueUpdated() {
    // The slider already holds the new value, so only the fit state and the label have to follow.
    m_pFitButton->setChecked(false);
    resizeLabel(true);
}

void HDRImagePreview::resizeLabel(bool keepPosition) {
    QScrollBar* hb = m_pScrollArea->horizontalScrollBar();
    QScrollBar* vb = m_pScrollArea->verticalScrollBar();
    // The position is kept as a fraction of the scroll range, with the centre as default, also for
    // an axis that had nothing to scroll. A value of 200 out of 800 is 0.25 and becomes 400 if the
    // new maximum is 1600.
    float rx = 0.5f, ry = 0.5f;
    if (keepPosition) {
        if (hb->maximum() > 0)
            rx = float(hb->value()) / float(hb->maximum());
        if (vb->maximum() > 0)
            ry = float(vb->value()) / float(vb->maximum());
    }
    // Both sizes are -1 until the first setPixmap, and the label then keeps its size.
    if (m_iPixmapWidth > 0 && m_iPixmapHeight > 0) {
        const float factor = float(zoom()) / 100.0f;
        m_pLabel->resize(int(float(m_iPixmapWidth) * factor), int(float(m_iPixmapHeight) * factor));
    }
    // The maximum has to be read after the resize, since the scroll area adapts its ranges to the
    // label's size.
    hb->setValue(int(float(hb->maximum()) * rx));
    vb->setValue(int(float(vb->maximum()) * ry));
}

// --- frame, limits and geometry ------------------------------------------------------------------------------

void HDRImagePreview::updateFrameColor(bool on) {
    // The colours are written into the sheet as text, so this has to run again whenever the three
    // frame bytes change. The #STYLE_ names are no colours to Qt and must be replaced by
    // resolveStyleSheet first.
    const QString sheet =
        on ? QStringLiteral("QScrollArea { border: 2px inset #STYLE_BORDERCOLOR; background-color: rgb(%1, %2, %3); }")
                 .arg(m_ucFrameRed)
                 .arg(m_ucFrameGreen)
                 .arg(m_ucFrameBlue)
           : QStringLiteral("QScrollArea { border: 2px inset #STYLE_BORDERCOLOR; background-color: #STYLE_BACKGROUND; }");
    m_pScrollArea->setStyleSheet(WidgetHost::resolveStyleSheet(sheet));
    m_bFrameColor = on;
}

void HDRImagePreview::count(const char* counter) {
    // Without a statistic object the click is simply not counted.
    if (HDRStatistic* stats = IMainWindowServices::current()->statistic())
        stats->add(QString::fromLatin1(counter), 1);
}

void HDRImagePreview::updateShowLimits() {
    const bool on = m_pBorderPixelButton->isChecked();
    // The engine's flag is set before the signal goes out, so a listener that renders at once
    // already gets the new state. Only switching on is counted.
    MP_UI_SetShowBorderPixels(on ? 1 : 0);
    if (on)
        count("m_iBorderPixelViewed");
    emit showLimitsClicked();
}

void HDRImagePreview::geometryStep(const char* counter, int kind) {
    count(counter);
    CExposureSeries* series = CExposureSeries::current();
    if (series && !series->m_exposures.isEmpty()) {
        switch (kind) {
        case kMirror: series->Mirror(); break;
        case kFlip: series->Flip(); break;
        case kRotateLeft: series->RotateLeft(); break;
        default: series->RotateRight(); break;
        }
    }
    // Sent after the transform, so listeners find the series already changed, and sent even if
    // there was no picture to transform.
    emit geometryClicked();
}

void HDRImagePreview::updateMirror() { geometryStep("m_iHMirrorClicked", kMirror); }
void HDRImagePreview::updateFlip() { geometryStep("m_iVMirrorClicked", kFlip); }
void HDRImagePreview::updateRotateLeft() { geometryStep("m_iRotateLeftClicked", kRotateLeft); }
void HDRImagePreview::updateRotateRight() { geometryStep("m_iRotateRightClicked", kRotateRight); }

// --- status bar ----------------------------------------------------------------------------------------------

void HDRImagePreview::updateStatusBar(QPoint pos, QRgb rgb) {
    CExposureSeries* series = CExposureSeries::current();
    // Leaves the previous texts standing, as does the size check below; only clearStatusBar
    // empties them.
    if (!series)
        return;
    CExposure* master = series->m_pMaster;
    // Without a master the first exposure lends its name and camera data. In an empty series
    // master stays null and both are left blank.
    if (!master && !series->m_exposures.isEmpty())
        master = series->m_exposures.first();
    const int W = series->m_iWidth, H = series->m_iHeight;
    const bool previewMode = CApplicationSettings::instance()->previewMode;
    // The size of the buffer that pos refers to, which in preview mode is the preview's and not
    // the full one.
    const int w = previewMode ? series->m_iPreviewWidth : W;
    const int h = previewMode ? series->m_iPreviewHeight : H;
    // A buffer without a size places no pixel.
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return;
    const int d = MP_UI_GetPreviewDivisor();

    m_pInfoLabel->setText((master ? master->FileName() : QString()) + QStringLiteral(" - %1x%2 ").arg(W).arg(H) +
                          tr("Pixel") + QString::asprintf(" (%.2f ", double(float(W) * float(H) / 1000000.0f)) +
                          tr("Abkürzung Megapixel") + ")");
    QString exif;
    if (master) {
        // An ISO of 0 is shown; only negative values are left out.
        if (master->m_iISO >= 0)
            exif += " - " + tr("ISO") + QStringLiteral(" %1").arg(master->m_iISO);
        if (!master->m_cameraModel.isEmpty())
            exif += " - " + master->m_cameraModel;
    }
    m_pExifLabel->setText(exif);
    m_pPositionCaption->setText(tr("Position"));
    // Maps the middle of the buffer pixel to the full size. With w = 1000, W = 4000 and d = 1,
    // column 10 gives 10.5 / 1000 * 4000 = 42; with d = 2 it gives 84. When w equals W, the added
    // half also keeps a rounding error from cutting the result to the column before.
    const int x = int(double(d) * (double(W) * ((pos.x() + 0.5) / double(w))));
    const int y = int(double(d) * (double(H) * ((pos.y() + 0.5) / double(h))));
    m_pPositionLabel->setText(QStringLiteral("(%1,%2)").arg(x).arg(y) + " -");

    m_pRedLabel->setText(QString::number(qRed(rgb)));
    m_pRedLabel->setStyleSheet(QStringLiteral("QLabel { color: #ff3f3f; }"));
    m_pGreenLabel->setText(QString::number(qGreen(rgb)));
    m_pGreenLabel->setStyleSheet(QStringLiteral("QLabel { color: #1fff1f; }"));
    m_pBlueLabel->setText(QString::number(qBlue(rgb)));
    m_pBlueLabel->setStyleSheet(QStringLiteral("QLabel { color: #1f1fff; }"));
    m_pColorSwatch->setStyleSheet(
        QStringLiteral("QLabel { background: rgb(%1, %2, %3); border: 1px solid; border-color: #6f6f7f; }")
            .arg(qRed(rgb))
            .arg(qGreen(rgb))
            .arg(qBlue(rgb)));
}

void HDRImagePreview::clearStatusBar() {
    for (QLabel* l : {m_pInfoLabel, m_pExifLabel, m_pPositionCaption, m_pPositionLabel, m_pRedLabel, m_pGreenLabel,
                      m_pBlueLabel})
        l->setText(QString());
    // The swatch shows its colour through the style sheet and has no text, so dropping the sheet
    // is what blanks it.
    m_pColorSwatch->setStyleSheet(QString());
}
