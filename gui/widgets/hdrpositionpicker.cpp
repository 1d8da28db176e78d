/*
 * Lets the user edit points on a small picture: a position, a line, a curve, a colour on a wheel
 * or a set of quads, depending on the mode. One flat float array holds the state; mouse, spin box
 * and preset input writes it, updatePreview draws it, and valueUpdated announces finished edits.
 * Programmatic writes to the spin boxes block their signals, because those signals lead back into
 * the same array. For the pipette, CGlobalState filters the application's events and hands them to
 * the picker until one of them ends the capture. The picture source and the preview label are
 * process-wide and must be set before an image can be shown or a colour picked.
 */
#include "hdrpositionpicker.h"

#include "application_cursors.h"
#include "widget_host.h"

#include "engine/mp_colorwheel.h"
#include "engine/mp_illustrations.h"
#include "model/services/CPixmapRequest.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Shared by the constructor and the Colour branch of setupMode, because setting a style sheet
// replaces the previous one as a whole.
const char* const kSpinBoxSheet =
    "QSpinBox::up-button { width: 0px; height: 0px; } QSpinBox::down-button { width: 0px; height: 0px; }";

// The width is fixed; updateImageSize changes only the height, so 6 pixels are about 0.026 of the
// width in the hit test of mouseMove.
constexpr int kPictureWidth = 233;
// Each preset combo has one entry more than this, since its entry 0 stands for a custom curve;
// entry n loads table row n - 1.
constexpr int kPresetCurves = 10;

// The curve presets: [category][entry - 1] = six points x0, y0 .. x5, y5 (points 6..127 are (0, 0)).
constexpr float kPresets[2][kPresetCurves][12] = {
    {
        {0, 0, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1, 1},           // linear
        {0, 0, 0.2f, 0.27f, 0.4f, 0.52f, 0.6f, 0.74f, 0.8f, 0.9f, 1, 1},        // over exposed
        {0, 0, 0.2f, 0.08f, 0.4f, 0.2f, 0.6f, 0.39f, 0.8f, 0.7f, 1, 1},         // under exposed
        {0, 0, 0.2f, 0.26f, 0.4f, 0.45f, 0.6f, 0.55f, 0.8f, 0.75f, 1, 1},       // compress
        {0, 0, 0.2f, 0.1f, 0.4f, 0.35f, 0.6f, 0.65f, 0.8f, 0.9f, 1, 1},         // expand
        {0, 0, 0.2f, 0.4f, 0.4f, 0.49f, 0.6f, 0.51f, 0.8f, 0.6f, 1, 1},         // compress intense
        {0, 0.2f, 0.2f, 0, 0.4f, 0.3f, 0.6f, 0.7f, 0.8f, 1, 1, 0.8f},           // overexpand
        {0, 0, 0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.65f, 0.8f, 0.88f, 1, 1},         // bright light
        {0, 0, 0.2f, 0.12f, 0.4f, 0.35f, 0.6f, 0.6f, 0.8f, 0.8f, 1, 1},         // deep shadow
        {0, 0, 0.2f, 0.16f, 0.27f, 0.33f, 0.73f, 0.67f, 0.8f, 0.84f, 1, 1},     // Artwork
    },
    {
        {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1},                       // flat
        {0, 0, 0.2f, 0.02f, 0.4f, 0.04f, 0.6f, 0.2f, 0.8f, 0.8f, 1, 1},         // lights
        {0, 0, 0.2f, 0.15f, 0.4f, 0.85f, 0.6f, 0.85f, 0.8f, 0.15f, 1, 0},       // midtones
        {0, 1, 0.2f, 0.8f, 0.4f, 0.2f, 0.6f, 0.04f, 0.8f, 0.02f, 1, 0},         // shadows
        {0, 1, 0.15f, 0.8f, 0.3f, 0.3f, 0.7f, 0.3f, 0.85f, 0.8f, 1, 1},         // extremes
        {0, 0, 0.2f, 0.1f, 0.4f, 0.35f, 0.6f, 0.65f, 0.8f, 0.9f, 1, 1},         // constant low
        {0, 1, 0.2f, 0.9f, 0.4f, 0.65f, 0.6f, 0.35f, 0.8f, 0.1f, 1, 0},         // cut extremes
        {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 0.8f, 1, 0},                    // protect light
        {0, 0, 0.2f, 0.8f, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1},                    // protect shadow
        {0, 0, 0.2f, 0.8f, 0.4f, 1, 0.6f, 1, 0.8f, 0.8f, 1, 0},                 // protect light&shadow
    },
};

// The preset's value of point i (x at 2i, y at 2i + 1).
inline float presetValue(int category, int entry, int i) { return i < 12 ? kPresets[category][entry][i] : 0.0f; }

// truncate(v) as an int for values that may be huge or not a number (0).
inline int truncToInt(double v) {
    // Infinities end here as well and give 0, unlike huge finite values, which are limited to the
    // int range below.
    if (!std::isfinite(v))
        return 0;
    // The limits are applied before the cast because converting a double outside the int range is
    // undefined behaviour.
    return static_cast<int>(std::max(-2147483648.0, std::min(2147483647.0, std::trunc(v))));
}

// A QPointer, so it turns null by itself when the label is deleted and the pipette then simply
// finds no preview.
QPointer<QLabel> g_previewLabel;
// A plain pointer that is not owned: whoever set it must set null before the source dies, or
// currentPicture calls into a deleted object.
ICurrentSeriesPicture* g_seriesSource = nullptr;
// The one capture object, owned here. It can outlive its capture: after finish() it stays,
// inactive, until the next Install or Remove deletes it.
CGlobalState* g_globalState = nullptr;

// Asks the source anew on each call, so callers see the picture current at that moment; empty when
// no source is set.
std::optional<SSeriesPicture> currentPicture() {
    if (!g_seriesSource)
        return std::nullopt;
    return g_seriesSource->currentSeriesPicture();
}

} // namespace

// --- services -----------------------------------------------------------------------------------------------

namespace PickerServices {
void setSeriesPictureSource(ICurrentSeriesPicture* source) { g_seriesSource = source; }
ICurrentSeriesPicture* seriesPictureSource() { return g_seriesSource; }
void setPreviewLabel(QLabel* label) { g_previewLabel = label; }
QLabel* previewLabel() { return g_previewLabel.data(); }
} // namespace PickerServices

// Maps the listed types to a picker mode. Any other type, 5 included, gives -1, which callers must
// check before they build a picker.
int PickerModeForParameterType(int parameterType) {
    switch (parameterType) {
    case 1:
        return HDRPositionPicker::Position;
    case 2:
        return HDRPositionPicker::Spline;
    case 3:
        return HDRPositionPicker::Colour;
    case 4:
        return HDRPositionPicker::Line;
    case 6:
        return HDRPositionPicker::Geometry;
    default:
        return -1;
    }
}

// --- CGlobalState -------------------------------------------------------------------------------------------

CGlobalState::CGlobalState(IGlobalStateReceiver* receiver) : QObject(nullptr), m_pReceiver(receiver) {}

// Ends the capture once. The flag is cleared before OnFinish runs, so a nested or second call
// returns at once and the receiver's cursor is restored exactly one time. The object is not
// deleted here, because eventFilter calls this on itself and is still running.
void CGlobalState::finish() {
    if (!m_bInstalled)
        return;
    m_bInstalled = false;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_pReceiver->OnFinish();
}

void CGlobalState::Install(IGlobalStateReceiver* receiver) {
    // A live capture is ended properly first, so that its cursor and button do not stay set.
    Remove();
    if (!receiver)
        return;
    // OnInstall comes before the event filter, so the receiver has reset its state when the first
    // event arrives. The object has no parent; Remove deletes it.
    g_globalState = new CGlobalState(receiver);
    receiver->OnInstall();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(g_globalState);
        g_globalState->m_bInstalled = true;
    }
}

// The global is cleared first, so that code reached from OnFinish sees no capture and cannot
// delete the same object a second time.
void CGlobalState::Remove() {
    CGlobalState* state = g_globalState;
    g_globalState = nullptr;
    if (!state)
        return;
    state->finish();
    delete state;
}

// Still names the receiver after the capture has ended by itself, as the object lingers; isActive
// tells whether events are really being filtered.
IGlobalStateReceiver* CGlobalState::receiver() { return g_globalState ? g_globalState->m_pReceiver : nullptr; }

bool CGlobalState::isActive() { return g_globalState && g_globalState->m_bInstalled; }

// Sits on the application and so sees the events of every object in the interface thread. Presses,
// releases, double clicks, keys and drops go to the receiver; mouse moves and everything else pass
// untouched, which keeps hovering and painting alive during a capture.
bool CGlobalState::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Drop: {
        if (!m_bInstalled)
            return false;
        // Input from the window system reaches the filter twice: first for the top-level window, then for
        // the widget that Qt picks under the pointer (or with the focus). Only the widget delivery says
        // where the input goes, so the window's delivery passes and the capture stays armed.
        if (!watched || !watched->isWidgetType())
            return false;
        // The receiver may run code that removes this capture, for instance through valueUpdated,
        // and so deletes this object. The guarded pointer tells afterwards whether members may
        // still be touched.
        const QPointer<CGlobalState> self(this);
        // The receiver's result has the opposite sense of Qt's: false means it used the event and
        // the capture goes on, true means the capture ends.
        if (!m_pReceiver->eventFilter(watched, event))
            return true; // used: nobody else sees it
        // The capture ends and the event is delivered normally.
        if (self)
            finish();
        return false;
    }
    default:
        return false;
    }
}

// --- HDRPositionPickerLabel ---------------------------------------------------------------------------------

HDRPositionPickerLabel::HDRPositionPickerLabel(QWidget* parent) : QLabel(parent) {}

// Converts the pointer position to 0..1 of the label. While a button is held Qt keeps sending
// moves from outside the label, so the result is limited: at width 233, x = 300 gives 1 and x =
// -10 gives 0. An empty label gives 0 instead of dividing by zero.
void HDRPositionPickerLabel::relative(const QMouseEvent* event, f32* x, f32* y) const {
    const QPointF p = event->position();
    *x = width() > 0 ? std::clamp(static_cast<float>(p.x()) / static_cast<float>(width()), 0.0f, 1.0f) : 0.0f;
    *y = height() > 0 ? std::clamp(static_cast<float>(p.y()) / static_cast<float>(height()), 0.0f, 1.0f) : 0.0f;
}

void HDRPositionPickerLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    f32 x, y;
    relative(event, &x, &y);
    emit mousePress(x, y);
}

void HDRPositionPickerLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    f32 x, y;
    relative(event, &x, &y);
    emit mouseRelease(x, y);
}

// Splits moves by the left button: without it the move looks for a point under the pointer, with
// it the point found earlier is dragged.
void HDRPositionPickerLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    f32 x, y;
    relative(event, &x, &y);
    if (event->buttons() & Qt::LeftButton)
        emit mouseDrag(x, y);
    else
        emit mouseMove(x, y);
}

// --- HDRPositionPicker: construction ------------------------------------------------------------------------

HDRPositionPicker::HDRPositionPicker(int mode, const QString& name, QWidget* parent) : QWidget(parent) {
    std::fill(std::begin(m_afPoints), std::end(m_afPoints), 0.0f);
    std::fill(std::begin(m_afDefaultPoints), std::end(m_afDefaultPoints), 0.0f);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ties the picker's size to its content, so it grows or shrinks when updateImageSize changes
    // the picture's height.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSizeConstraint(QLayout::SetFixedSize);
    outer->addLayout(row);

    m_pNameLabel = new QLabel(name, this);
    m_pNameLabel->setStyleSheet(WidgetHost::resolveStyleSheet(QStringLiteral("font-size: 11px;")));
    row->addWidget(m_pNameLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_pPages = new QStackedWidget(this);
    m_pPages->setMaximumWidth(120);
    row->addWidget(m_pPages, 2);

    // Page 0: the spin boxes, with the pipette in front of them in colour mode.
    m_pSpinBoxPage = new QWidget();
    auto* spinRow = new QHBoxLayout(m_pSpinBoxPage);
    spinRow->setSpacing(0);
    spinRow->setContentsMargins(2, 2, 2, 2);
    spinRow->setAlignment(Qt::AlignRight);
    m_pPipetteButton = new QPushButton(m_pSpinBoxPage);
    m_pPipetteButton->setCheckable(true);
    m_pPipetteButton->hide();
    m_pPipetteButton->setFixedSize(22, 22);
    m_pPipetteButton->setIcon(QIcon::fromTheme(QStringLiteral("Pipette")));
    m_pPipetteButton->setToolTip(QStringLiteral("<H4><p>") + tr("Pipette") + QStringLiteral("</p></H4><p></p>"));
    connect(m_pPipetteButton, &QPushButton::clicked, this, &HDRPositionPicker::pipetteButtonClicked);
    spinRow->addWidget(m_pPipetteButton);
    for (int i = 0; i < 3; ++i) {
        m_apCoordinateLabels[i] = new QLabel(QStringLiteral("#:"), m_pSpinBoxPage);
        m_apCoordinateLabels[i]->setFixedWidth(20);
        m_apCoordinateLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_apCoordinateLabels[i]->setStyleSheet(WidgetHost::resolveStyleSheet(QStringLiteral("font-size: 11px;")));
        spinRow->addWidget(m_apCoordinateLabels[i]);
        QSpinBox* box = new QSpinBox(m_pSpinBoxPage);
        box->setFixedWidth(40);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setRange(0, 255);
        box->setStyleSheet(WidgetHost::resolveStyleSheet(QString::fromLatin1(kSpinBoxSheet)));
        box->setContextMenuPolicy(Qt::NoContextMenu);
        // Without keyboard tracking, typing 128 reports one change when the entry is finished, not
        // the steps 1, 12 and 128, each of which would move the point and emit valueUpdated.
        box->setKeyboardTracking(false);
        // Connected to valueChanged, so the slot also runs for changes made by code unless the
        // box's signals are blocked.
        connect(box, &QSpinBox::valueChanged, this, &HDRPositionPicker::spinboxEditingFinished);
        spinRow->addWidget(box);
        m_apSpinBoxes[i] = box;
    }
    m_pPages->addWidget(m_pSpinBoxPage);

    // Pages 1 and 2: the curve presets. The texts are keys that the translations turn into words.
    m_pGradationCombo = new QComboBox();
    m_pGradationCombo->addItems({tr("eSplGradation custom"), tr("eSplGradation linear"),
                                 tr("eSplGradation over exposed"), tr("eSplGradation under exposed"),
                                 tr("eSplGradation compress"), tr("eSplGradation expand"),
                                 tr("eSplGradation compress intense"), tr("eSplGradation overexpand"),
                                 tr("eSplGradation bright light"), tr("eSplGradation deep shadow"),
                                 tr("eSplGradation Artwork")});
    m_pGradationCombo->setMaxVisibleItems(11);
    // Connected after the entries are added, since adding the first one already changes the
    // current index.
    connect(m_pGradationCombo, &QComboBox::currentIndexChanged, this, &HDRPositionPicker::comboBoxIndexChanged);
    m_pPages->addWidget(m_pGradationCombo);
    m_pEffectCombo = new QComboBox();
    m_pEffectCombo->addItems({tr("eSplEffect custom"), tr("eSplEffect flat"), tr("eSplEffect lights"),
                              tr("eSplEffect midtones"), tr("eSplEffect shadows"), tr("eSplEffect extremes"),
                              tr("eSplEffect constant low"), tr("eSplEffect cut extremes"),
                              tr("eSplEffect protect light"), tr("eSplEffect protect shadow"),
                              tr("eSplEffect protect light&shadow")});
    m_pEffectCombo->setMaxVisibleItems(11);
    connect(m_pEffectCombo, &QComboBox::currentIndexChanged, this, &HDRPositionPicker::comboBoxIndexChanged);
    m_pPages->addWidget(m_pEffectCombo);

    // The picture.
    m_pPictureLabel = new HDRPositionPickerLabel(this);
    // Needed to receive moves with no button held. They choose the point that a later drag moves,
    // so without tracking no line, curve or quad point could be picked up.
    m_pPictureLabel->setMouseTracking(true);
    m_pPictureLabel->setFixedSize(kPictureWidth, kPictureWidth);
    m_pPictureLabel->setScaledContents(false);
    connect(m_pPictureLabel, &HDRPositionPickerLabel::mouseMove, this, &HDRPositionPicker::mouseMove);
    connect(m_pPictureLabel, &HDRPositionPickerLabel::mouseDrag, this, &HDRPositionPicker::mouseDrag);
    connect(m_pPictureLabel, &HDRPositionPickerLabel::mousePress, this, &HDRPositionPicker::mousePress);
    connect(m_pPictureLabel, &HDRPositionPickerLabel::mouseRelease, this, &HDRPositionPicker::mouseRelease);
    outer->addWidget(m_pPictureLabel);

    // Must come after all children exist, because it shows, hides and restyles them.
    setupMode(mode);
    adjustSize();
}

// Runs here, while the child widgets are still alive, because Remove calls OnFinish, which uses
// the pipette button.
HDRPositionPicker::~HDRPositionPicker() {
    // A capture must not outlive its receiver: the next event would reach a deleted picker.
    if (CGlobalState::receiver() == static_cast<IGlobalStateReceiver*>(this))
        CGlobalState::Remove();
}

// Adapts the widgets to the mode once, at construction. Geometry has no case of its own and keeps
// page 0 with its default labels. The mode is stored last.
void HDRPositionPicker::setupMode(int mode) {
    switch (mode) {
    case Position:
        m_pPages->setCurrentIndex(0);
        m_apCoordinateLabels[0]->setText(QStringLiteral(" X:"));
        m_apCoordinateLabels[1]->setText(QStringLiteral(" Y:"));
        m_apCoordinateLabels[2]->hide();
        m_apSpinBoxes[2]->hide();
        break;
    case Line:
        m_pPages->hide();
        break;
    case Spline:
        m_pPages->setCurrentIndex(1);
        break;
    // Uses the three spin boxes for red, green and blue, told apart by their border colours
    // instead of by labels.
    case Colour: {
        m_pPages->setCurrentIndex(0);
        m_pPages->setMinimumWidth(180);
        m_pPipetteButton->show();
        m_apCoordinateLabels[0]->setText(QStringLiteral(" "));
        m_apCoordinateLabels[1]->hide();
        m_apCoordinateLabels[2]->hide();
        const char* const borders[3] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i)
            m_apSpinBoxes[i]->setStyleSheet(WidgetHost::resolveStyleSheet(
                QStringLiteral("QSpinBox { border-style: solid; border-width: 2px; border-color: %1; }")
                    .arg(QLatin1String(borders[i])) +
                QString::fromLatin1(kSpinBoxSheet)));
        break;
    }
    default:
        break;
    }
    m_iMode = mode;
}

// Resolves the sheet on each show, so the background follows what resolveStyleSheet returns at
// that time. The leading dot limits the rule to plain QWidget objects; the labels and boxes inside
// keep their own look.
void HDRPositionPicker::showEvent(QShowEvent* event) {
    m_pSpinBoxPage->setStyleSheet(
        WidgetHost::resolveStyleSheet(QStringLiteral(".QWidget { background-color: #STYLE_BOXCOLOR+1; }")));
    QWidget::showEvent(event);
}

// --- points -------------------------------------------------------------------------------------------------

void HDRPositionPicker::setPoint(float x, float y, unsigned int index) {
    // In this mode the index is ignored and the array has its own layout: 0 and 1 hold the wheel
    // position, 2 to 4 red, green and blue in 0..1.
    if (m_iMode == Colour) {
        // The wheel position decides the colour; a position that is not a number decides nothing.
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        float c[3];
        MP_ColorWheelRGB(x, y, &c[0], &c[1], &c[2]);
        for (int i = 0; i < 3; ++i) {
            // The colour is cut to whole 8-bit steps so that the array and the boxes agree: 0.5
            // becomes 127 and is stored as 127/255, about 0.498.
            const int v = truncToInt(static_cast<double>(c[i]) * 255.0);
            m_afPoints[2 + i] = static_cast<float>(v) / 255.0f;
            // An unblocked change would enter spinboxEditingFinished, which would work out the
            // wheel position again from boxes that are only partly updated.
            const QSignalBlocker block(m_apSpinBoxes[i]);
            m_apSpinBoxes[i]->setValue(v);
        }
        m_afPoints[0] = x;
        m_afPoints[1] = y;
        return;
    }
    if (index >= static_cast<unsigned>(kPoints))
        return;
    m_afPoints[2 * index] = x;
    m_afPoints[2 * index + 1] = y;
    const QSignalBlocker blockX(m_apSpinBoxes[0]);
    const QSignalBlocker blockY(m_apSpinBoxes[1]);
    // The added 1 makes a typed value survive the way back. With maximum 4000, an entry of 3 is
    // stored as 3/4000, and 4001 times that is 3.00075, which truncates to 3 again. At x = 1 the
    // result is 4001, which the box limits to 4000.
    m_apSpinBoxes[0]->setValue(truncToInt((static_cast<double>(m_apSpinBoxes[0]->maximum()) + 1.0) * x));
    m_apSpinBoxes[1]->setValue(truncToInt((static_cast<double>(m_apSpinBoxes[1]->maximum()) + 1.0) * y));
}

// Stores only the default; the current points, boxes and picture stay as they are until
// applyValues.
void HDRPositionPicker::setDefaultPoint(float x, float y, unsigned int index) {
    if (index >= static_cast<unsigned>(kPoints))
        return;
    m_afDefaultPoints[2 * index] = x;
    m_afDefaultPoints[2 * index + 1] = y;
}

void HDRPositionPicker::setColor(float r, float g, float b) {
    if (m_iMode != Colour)
        return;
    // Truncates like setPoint does, so 0.5 becomes 127 on both ways into the array.
    setColorRgb(truncToInt(r * 255.0), truncToInt(g * 255.0), truncToInt(b * 255.0));
}

void HDRPositionPicker::setDefaultColor(float r, float g, float b) {
    if (m_iMode != Colour)
        return;
    setDefaultColorRgb(truncToInt(r * 255.0), truncToInt(g * 255.0), truncToInt(b * 255.0));
}

// Fills the five Colour slots: the wheel position computed from the colour, then the colour
// itself. Values outside 0..255 are limited first, so the slots stay in 0..1.
void HDRPositionPicker::setColorPoints(float* points, int r, int g, int b) {
    const float c[3] = {static_cast<float>(std::clamp(r, 0, 255)) / 255.0f,
                        static_cast<float>(std::clamp(g, 0, 255)) / 255.0f,
                        static_cast<float>(std::clamp(b, 0, 255)) / 255.0f};
    MP_ColorWheelPosition(c[0], c[1], c[2], &points[0], &points[1]);
    points[2] = c[0];
    points[3] = c[1];
    points[4] = c[2];
}

void HDRPositionPicker::setColorRgb(int r, int g, int b) {
    if (m_iMode != Colour)
        return;
    // Goes from the colour to the position, the reverse of setPoint. The given colour is kept as
    // it is and not derived again from the wheel, so 255, 128, 0 stays exactly that.
    setColorPoints(m_afPoints, r, g, b);
    const int v[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(m_apSpinBoxes[i]);
        m_apSpinBoxes[i]->setValue(v[i]);
    }
}

void HDRPositionPicker::setDefaultColorRgb(int r, int g, int b) {
    if (m_iMode != Colour)
        return;
    setColorPoints(m_afDefaultPoints, r, g, b);
}

// Copies the whole array, so out needs room for 2 * kPoints floats whatever the mode; null is
// ignored.
void HDRPositionPicker::getValues(float* out) const {
    if (out)
        std::copy(std::begin(m_afPoints), std::end(m_afPoints), out);
}

void HDRPositionPicker::getDefaultValues(float* out) const {
    if (out)
        std::copy(std::begin(m_afDefaultPoints), std::end(m_afDefaultPoints), out);
}

// A quad is four consecutive points, so quad 2 occupies floats 16 to 23. Outputs passed as null
// are skipped, and a bad index leaves all of them unwritten, so callers should initialise them.
void HDRPositionPicker::getQuad(float* x0, float* y0, float* x1, float* y1, float* x2, float* y2, float* x3,
                                float* y3, int index) const {
    if (index < 0 || index >= kMasks)
        return;
    float* const out[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 8; ++i)
        if (out[i])
            *out[i] = m_afPoints[8 * index + i];
}

void HDRPositionPicker::setQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                                int index) {
    if (index < 0 || index >= kMasks)
        return;
    const float v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    // Goes through setPoint instead of writing the array, which also updates the spin boxes. The
    // picture is not redrawn here.
    for (int i = 0; i < 4; ++i)
        setPoint(v[2 * i], v[2 * i + 1], static_cast<unsigned>(4 * index + i));
}

// Puts the default points back and redraws, without emitting valueUpdated itself. In Colour mode
// the colour is derived anew from the default wheel position.
void HDRPositionPicker::applyValues() {
    switch (m_iMode) {
    case Position:
    case Colour:
        setPoint(m_afDefaultPoints[0], m_afDefaultPoints[1], 0);
        break;
    case Line:
        setPoint(m_afDefaultPoints[0], m_afDefaultPoints[1], 0);
        setPoint(m_afDefaultPoints[2], m_afDefaultPoints[3], 1);
        break;
    case Geometry:
        for (int i = 0; i < kPoints; ++i)
            setPoint(m_afDefaultPoints[2 * i], m_afDefaultPoints[2 * i + 1], static_cast<unsigned>(i));
        break;
    case Spline:
        // Selecting the preset redraws through comboBoxIndexChanged when the entry changes, hence
        // the return past updatePreview.
        setPreset(m_iPresetCategory, m_iPresetIndex);
        return;
    default:
        return;
    }
    updatePreview();
}

// Shows the combo of the category, 0 for gradations and 1 for effects, selects the entry and takes
// the resulting points as the defaults. Outside Spline mode it only stores the two numbers and
// copies the points.
void HDRPositionPicker::setPreset(int category, int index) {
    if (m_iMode == Spline && (category == 0 || category == 1)) {
        QComboBox* chosen = category == 0 ? m_pGradationCombo : m_pEffectCombo;
        QComboBox* other = category == 0 ? m_pEffectCombo : m_pGradationCombo;
        chosen->setEnabled(true);
        chosen->show();
        if (index >= 0 && index < chosen->count())
            chosen->setCurrentIndex(index); // loads the preset when the entry changes
        other->hide();
        other->setEnabled(false);
        m_pPages->setCurrentIndex(category == 0 ? 1 : 2);
    }
    m_iPresetCategory = category;
    m_iPresetIndex = index;
    // Must follow the selection above: the combo's signal is handled synchronously, so the points
    // already hold the new preset. For entry 0 or an unchanged entry nothing was loaded, and the
    // points as they stand become the defaults.
    std::copy(std::begin(m_afPoints), std::end(m_afPoints), std::begin(m_afDefaultPoints));
}

// Works the other way round from setPreset: finds the first preset whose values all lie within
// 0.05 of the points and selects it, or entry 0 when none fits. A linear curve with its second
// point at y = 0.23 still counts as linear. Points 6 and up must be near 0 too.
void HDRPositionPicker::syncPresetCombo() {
    if (m_iMode != Spline || (m_iPresetCategory != 0 && m_iPresetCategory != 1))
        return;
    int entry = 0;
    for (int curve = 0; curve < kPresetCurves && entry == 0; ++curve) {
        bool matches = true;
        for (int i = 0; i < kPoints * 2 && matches; ++i)
            matches = std::fabs(m_afPoints[i] - presetValue(m_iPresetCategory, curve, i)) <= 0.05f;
        if (matches)
            entry = curve + 1;
    }
    QComboBox* combo = m_iPresetCategory == 0 ? m_pGradationCombo : m_pEffectCombo;
    // With its signal live, the combo would replace the nearly matching points by the exact preset
    // and emit valueUpdated.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(entry);
}

void HDRPositionPicker::setType(int markerType) { m_iMarkerType = markerType; }

void HDRPositionPicker::setPostProcessing(CPostProcessing* postProcessing) { m_pPostProcessing = postProcessing; }

void HDRPositionPicker::updateImageSize() {
    const std::optional<SSeriesPicture> picture = currentPicture();
    if (!picture || picture->fullWidth <= 0 || picture->fullHeight <= 0)
        return;
    {
        // Lowering a maximum can cut the value in the box, and that change must not be taken for
        // user input. The maxima are the full image size, so the boxes show pixel coordinates.
        const QSignalBlocker blockX(m_apSpinBoxes[0]);
        const QSignalBlocker blockY(m_apSpinBoxes[1]);
        m_apSpinBoxes[0]->setMaximum(picture->fullWidth);
        m_apSpinBoxes[1]->setMaximum(picture->fullHeight);
    }
    // The picture keeps its width and follows the image's aspect between 3:4 and 4:3.
    const float height = std::trunc(static_cast<float>(picture->fullHeight) / static_cast<float>(picture->fullWidth) *
                                    static_cast<float>(kPictureWidth));
    // For example, a 1500 x 1000 image gives 155, raised to 174; a square one gives 233; a 1000 x
    // 1500 one gives 349, lowered to 310.
    const float limited = std::clamp(height, 174.75f, 310.66666f);
    m_pPictureLabel->setFixedSize(kPictureWidth, static_cast<int>(limited));
}

// Draws the whole picture anew from the points. Callers that change points must call it
// themselves, since setPoint does not.
void HDRPositionPicker::updatePreview() {
    const int w = m_pPictureLabel->width();
    const int h = m_pPictureLabel->height();
    if (w < 1 || h < 1)
        return;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    int sourceWidth = 0;
    int sourceHeight = 0;
    const quint16* source = nullptr;
    // The other modes draw without the image, and so do these three when no usable preview exists;
    // the source pointer then stays null and the flags below tell the drawing code.
    if (m_iMode == Position || m_iMode == Line || m_iMode == Spline) {
        const std::optional<SSeriesPicture> picture = currentPicture();
        if (picture && picture->previewPixels && picture->previewWidth > 0 && picture->previewHeight > 0) {
            source = picture->previewPixels;
            sourceWidth = picture->previewWidth;
            sourceHeight = picture->previewHeight;
        }
    }
    MP_UI_DrawControlOverlay(sourceWidth, sourceHeight, source, w, h, pixels.data(), m_afPoints, 0x2E00, 0x2E00,
                             0x2E00, source == nullptr, source != nullptr, m_iMode == Position, m_iMode == Line,
                             false, m_iMode == Spline, m_iMode == Colour, m_iMarkerType);
    // The QImage only wraps the vector's memory with a line length of 4 * w bytes, so it must not
    // be used after pixels goes out of scope.
    QImage image(reinterpret_cast<const uchar*>(pixels.data()), w, h, 4 * w, QImage::Format_ARGB32);
    CPixmapRequest request(&image);
    m_pPictureLabel->setPixmap(request.pixmap);
}

void HDRPositionPicker::emitValueUpdated() { emit valueUpdated(); }

// --- user input ---------------------------------------------------------------------------------------------

void HDRPositionPicker::constrainPoint(float& x, float& y, int index) const {
    switch (m_iMode) {
    case Colour: {
        const float dx = x - 0.5f;
        const float dy = y - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Pulls a position outside the wheel back to the rim along the line to the centre: the
        // corner (1, 1) has r = 0.707 and becomes about (0.854, 0.854). Inside the wheel nothing
        // changes, so r is never 0 in the division.
        if (r > 0.5f) {
            x = 0.5f + 0.5f * dx / r;
            y = 0.5f + 0.5f * dy / r;
        }
        break;
    }
    case Line: {
        if (index < 0 || index > 1)
            break;
        const int other = 1 - index;
        const float dx = x - m_afPoints[2 * other];
        const float dy = y - m_afPoints[2 * other + 1];
        // The two ends must stay more than 0.05 apart. A move that comes closer is dropped as a
        // whole and the end keeps its old place.
        if (std::sqrt(dx * dx + dy * dy) <= 0.05f) {
            x = m_afPoints[2 * index];
            y = m_afPoints[2 * index + 1];
        }
        break;
    }
    case Spline: {
        if (index < 0 || index > 5)
            break;
        // Keeps the six curve points in order, at least 0.05 apart in x. A point between
        // neighbours at 0.2 and 0.6 can move from 0.25 to 0.55; beyond that it keeps its old x
        // while y still follows the pointer. The first and last points are fixed at x = 0 and x =
        // 1.
        const float oldX = m_afPoints[2 * index];
        if (index > 0 && x < m_afPoints[2 * (index - 1)] + 0.05f)
            x = oldX;
        if (index < 5 && x > m_afPoints[2 * (index + 1)] - 0.05f)
            x = oldX;
        if (index == 0)
            x = 0.0f;
        if (index == 5)
            x = 1.0f;
        break;
    }
    default:
        break;
    }
}

void HDRPositionPicker::movePoint(float x, float y, int index) {
    constrainPoint(x, y, index);
    setPoint(x, y, static_cast<unsigned>(index));
    updatePreview();
}

// Decides which point a following drag will move, as the press does not do so in Line, Spline and
// Geometry mode. The test is a box reaching 6 pixels to each side of the point; where boxes
// overlap, the lowest index wins.
void HDRPositionPicker::mouseMove(f32 fx, f32 fy) {
    m_iDraggedPoint = -1;
    int candidates = 0;
    switch (m_iMode) {
    case Position:
    case Colour:
        candidates = 1;
        break;
    case Line:
        candidates = 2;
        break;
    case Spline:
        candidates = 6;
        break;
    case Geometry:
        candidates = kPoints;
        break;
    default:
        break;
    }
    const float rx = 6.0f / static_cast<float>(std::max(1, m_pPictureLabel->width()));
    const float ry = 6.0f / static_cast<float>(std::max(1, m_pPictureLabel->height()));
    for (int i = 0; i < candidates; ++i) {
        const float px = m_afPoints[2 * i];
        // Curve values grow upwards while widget coordinates grow downwards, so y is mirrored for
        // the comparison; mouseDrag mirrors it back.
        const float py = m_iMode == Spline ? 1.0f - m_afPoints[2 * i + 1] : m_afPoints[2 * i + 1];
        if (px - rx < fx && fx < px + rx && py - ry < fy && fy < py + ry) {
            m_iDraggedPoint = i;
            break;
        }
    }
    m_pPictureLabel->setCursor(m_iDraggedPoint >= 0 ? QCursor(Qt::ArrowCursor) : ApplicationCursors::Cross());
}

// Only the modes with a single point let it jump to the click. valueUpdated waits for the release,
// so a press followed by a drag is reported once.
void HDRPositionPicker::mousePress(f32 fx, f32 fy) {
    if (m_iMode != Position && m_iMode != Colour)
        return;
    float x = fx;
    float y = fy;
    constrainPoint(x, y, 0);
    setPoint(x, y, 0);
    updatePreview();
    mouseMove(fx, fy);
    // A press outside the wheel puts the point on the rim, which can be more than 6 pixels from
    // the pointer. The hit test then finds nothing, so the point is taken up explicitly.
    if (m_iMode == Colour)
        m_iDraggedPoint = 0;
}

void HDRPositionPicker::mouseDrag(f32 fx, f32 fy) {
    if (m_iDraggedPoint < 0)
        return;
    // Done before the comparison with the old point below, so that both are in curve coordinates.
    if (m_iMode == Spline)
        fy = 1.0f - fy;
    const int index = m_iDraggedPoint;
    const float oldX = m_afPoints[2 * index];
    const float oldY = m_afPoints[2 * index + 1];
    float x = fx;
    float y = fy;
    constrainPoint(x, y, index);
    setPoint(x, y, static_cast<unsigned>(index));
    updatePreview();
    // Selecting entry 0 does reach comboBoxIndexChanged, but that returns for index 0, so the
    // dragged points are not overwritten.
    if (m_iMode == Spline && (fx != oldX || fy != oldY)) {
        // A dragged curve is no preset any more.
        m_pGradationCombo->setCurrentIndex(0);
        m_pEffectCombo->setCurrentIndex(0);
    }
}

// Reports the gesture once, at its end; the drag steps only redraw. The chosen point stays set
// until the next move without a button.
void HDRPositionPicker::mouseRelease(f32, f32) {
    if (m_iDraggedPoint >= 0)
        emit valueUpdated();
}

// Tells the boxes apart by sender(), so it works only as a slot called through their signals. The
// setters it uses block the boxes' signals, so it does not call itself again.
void HDRPositionPicker::spinboxEditingFinished() {
    QObject* from = sender();
    if (m_iMode == Position) {
        const auto relativeOf = [](const QSpinBox* box) {
            return box->maximum() > 0 ? static_cast<float>(box->value()) / static_cast<float>(box->maximum()) : 0.0f;
        };
        if (from == m_apSpinBoxes[0]) {
            float x = relativeOf(m_apSpinBoxes[0]);
            // The other coordinate comes from the array and not from its box, whose whole pixels
            // would shift it slightly with every edit.
            float y = m_afPoints[1];
            constrainPoint(x, y, 0);
            setPoint(x, y, 0);
            updatePreview();
        } else if (from == m_apSpinBoxes[1]) {
            movePoint(m_afPoints[0], relativeOf(m_apSpinBoxes[1]), 0);
        } else {
            return;
        }
        emit valueUpdated();
    } else if (m_iMode == Colour) {
        setColorRgb(m_apSpinBoxes[0]->value(), m_apSpinBoxes[1]->value(), m_apSpinBoxes[2]->value());
        updatePreview();
        emit valueUpdated();
    }
}

// Loads the chosen preset into all points, which also clears those from 6 on. Entry 0 loads
// nothing, so choosing it keeps the curve.
void HDRPositionPicker::comboBoxIndexChanged(int index) {
    if (m_iMode != Spline || index <= 0 || index > kPresetCurves)
        return;
    QObject* from = sender();
    // The sender comes first because setPreset selects the entry before it stores the new
    // category, so the member may still hold the old one.
    const int category = from == m_pEffectCombo ? 1 : from == m_pGradationCombo ? 0 : m_iPresetCategory;
    if (category != 0 && category != 1)
        return;
    for (int i = 0; i < kPoints; ++i)
        setPoint(presetValue(category, index - 1, 2 * i), presetValue(category, index - 1, 2 * i + 1),
                 static_cast<unsigned>(i));
    updatePreview();
    emit valueUpdated();
}

// --- pipette ------------------------------------------------------------------------------------------------

void HDRPositionPicker::pipetteButtonClicked() {
    // A press on the button during a capture first ends it, and OnFinish unchecks the button. The
    // same press then reaches the button and its click checks it again, which would start a new
    // capture without this flag.
    if (m_bFinishedOnButton) {
        // The click that ended the capture has toggled the button on again.
        m_bFinishedOnButton = false;
        m_pPipetteButton->setChecked(false);
    } else if (m_pPipetteButton->isChecked()) {
        CGlobalState::Install(this);
    }
}

void HDRPositionPicker::OnInstall() {
    m_bPickPressed = false;
    m_endPosition.reset();
    // Qt stacks override cursors, so this needs exactly one restoreOverrideCursor, which OnFinish
    // does.
    QApplication::setOverrideCursor(ApplicationCursors::Pipette());
}

void HDRPositionPicker::OnFinish() {
    // A capture that ends by a key, a drop or Remove has no recorded position, so the current
    // pointer position is used.
    const QPoint global = m_endPosition ? *m_endPosition : QCursor::pos();
    m_endPosition.reset();
    m_bFinishedOnButton =
        m_pPipetteButton->isVisible() && m_pPipetteButton->rect().contains(m_pPipetteButton->mapFromGlobal(global));
    m_pPipetteButton->setChecked(false);
    QApplication::restoreOverrideCursor();
}

// Called by CGlobalState, not as a Qt filter on a watched object: false keeps the capture and
// swallows the event, true ends it and lets the event through. A left press on the preview picks a
// colour, and the capture stays on, so the user can pick again.
bool HDRPositionPicker::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QLabel* preview = PickerServices::previewLabel();
        if (preview && watched == preview && (mouse->buttons() & Qt::LeftButton)) {
            m_bPickPressed = true;
            const QPixmap pixmap = preview->pixmap();
            if (!pixmap.isNull() && preview->width() > 0) {
                // Converts label to pixmap coordinates, with the width ratio used for both axes. A
                // pixmap 1600 wide in a label 800 wide gives 2, so a click at x = 100 reads column
                // 200.
                const double s = static_cast<double>(pixmap.width()) / preview->width();
                const int x = truncToInt(mouse->position().x() * s);
                const int y = truncToInt(mouse->position().y() * s);
                if (x >= 0 && y >= 0 && x < pixmap.width() && y < pixmap.height()) {
                    // Copies the single pixel first, so that not the whole pixmap is converted to
                    // an image for each pick.
                    const QRgb c = pixmap.copy(x, y, 1, 1).toImage().pixel(0, 0);
                    if (m_iMode == Colour) {
                        setColorRgb(qRed(c), qGreen(c), qBlue(c));
                        updatePreview();
                    }
                    emit valueUpdated();
                }
            }
            return false;
        }
    }
    // The release that belongs to a pick on the preview is used up here; otherwise it would count
    // as any other input and end the capture after the first pick.
    if (type == QEvent::MouseButtonRelease && m_bPickPressed) {
        m_bPickPressed = false;
        return false;
    }
    // Anything else ends the capture; remember where, for OnFinish.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)
        m_endPosition = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    return true;
}
