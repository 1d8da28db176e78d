/*
 * Drives the modal editing of one operator's mask shapes. exec() loads the shapes from the picker
 * into the view; buttons, sliders, keys and mouse drags then change them there. A finished change
 * ends in OnUpdateGeometry(), which writes all shapes back and announces the new value once, while
 * selection and slider movement in progress stay within the dialog. updateControls() derives the
 * enabled controls from the view's shapes. The picker is held weakly because it can vanish while
 * the dialog is open. Shortcuts act while the pointer is inside, the animation timer while the
 * dialog is visible.
 */
#include "geometry_painter.h"

#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/gui_opacity.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/screen_seam.h"

#include <QAction>
#include <QButtonGroup>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

// Pixel steps indexed by 4 * modifier + direction: groups of 1, 5 and 10 pixels, each ordered
// left, right, up, down. Id 6 is 4 * 1 + 2, the upward step of the Shift group, (0, -5). The order
// must match moveNames and modifiers in createShortcuts().
constexpr int kMoveOffsets[12][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1},   {-5, 0}, {5, 0},
                                     {0, -5}, {0, 5}, {-10, 0}, {10, 0}, {0, -10}, {0, 10}};
// In the menu's order strong, normal, weak. The values lie 0.2 apart, so the 0.1 tolerance in
// showDisplayMenu() ticks at most one entry.
constexpr float kStrengths[3] = {0.7f, 0.5f, 0.3f};

} // namespace

// Builds the rows from top to bottom and wires them to the slots. The initial slider positions and
// display mode come last, when all widgets exist.
CGeometryPainter::CGeometryPainter(QWidget* parent) : QDialog(parent) {
    const QRect screen = ScreenSeam::primaryGeometry();
    // The view takes 70 percent of the primary screen, cut to whole pixels: 1920 x 1080 gives 1344
    // x 756.
    m_iLabelWidth = int(0.7 * screen.width());
    m_iLabelHeight = int(0.7 * screen.height());

    setWindowIcon(QIcon::fromTheme("ProgrammSmybol"));
    setWindowTitle(tr("Geometry Painter"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);

    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(false);
    connect(m_pTimer, &QTimer::timeout, this, &CGeometryPainter::OnTimer);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The dialog follows the layout's size hint and cannot be resized by the user, so the fixed
    // size of the view largely decides how big it becomes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Title row.
    m_pTitle = new QLabel(this);
    QFont titleFont = m_pTitle->font();
    // pointSize() is -1 for a font set in pixels; the lower bound keeps the doubled size and the
    // spacing positive.
    const int basePoints = std::max(1, titleFont.pointSize());
    titleFont.setPointSize(2 * basePoints);
    titleFont.setUnderline(true);
    m_pTitle->setFont(titleFont);
    layout->addWidget(m_pTitle);
    layout->addSpacing(2 * basePoints);

    // Slider row.
    auto* sliders = new QHBoxLayout;
    // The gap grows with the view: a width of 1344 gives 34.9, rounded to 35. Narrow views keep 20
    // pixels.
    const int s = std::max(20, _gui::RoundToInt(float(m_iLabelWidth) * 0.026f));
    auto makeSlider = [this](const QString& name, const QString& low, const QString& high, const QString& tip) {
        auto* slider = new HDRSlider(this, name, low, high, true);
        slider->setGradient("stop:0 #3f3f3f, stop:1 #dfdfdf");
        slider->setFixedWidth(200);
        slider->setSpinBoxWidth(28);
        slider->setRelativeDefault(0.5f);
        slider->m_bTracking = true;
        slider->setToolTip(toolTipText(tip));
        // Movement in progress changes the selected shape and the view; the picker is written when
        // the control reports the end of the change.
        connect(slider, &HDRSlider::controlUpdated, this, &CGeometryPainter::OnSliderControlUpdated);
        connect(slider, &HDRSlider::controlFinished, this, &CGeometryPainter::OnSliderControlFinished);
        return slider;
    };
    m_pExponent = makeSlider(tr("Rundung"), tr("Raute"), tr("Rechteck"), tr("tooltip Geometry Window Exponent"));
    m_pSharpness = makeSlider(tr("Schärfe"), tr("Weich"), tr("Scharf"), tr("tooltip Geometry Window Sharpness"));
    m_pIntensity = makeSlider(tr("Stärke"), tr("Gering"), tr("Hoch"), tr("tooltip Geometry Window Intensity"));
    sliders->addStretch();
    sliders->addWidget(m_pExponent);
    sliders->addSpacing(s);
    sliders->addWidget(m_pSharpness);
    sliders->addSpacing(s);
    sliders->addWidget(m_pIntensity);
    sliders->addStretch();
    layout->addLayout(sliders);

    // View row.
    m_pLabel = new CGeometryLabel(this);
    m_pLabel->setFixedSize(m_iLabelWidth, m_iLabelHeight);
    connect(m_pLabel, &_gui::CBaseLabel::SigUpdate, this, &CGeometryPainter::OnUpdate);
    layout->addWidget(m_pLabel);

    // Button row.
    auto* buttons = new QHBoxLayout;
    buttons->addSpacing(12);
    m_pReset = new QPushButton(tr("Reset"), this);
    m_pReset->setFixedSize(76, 34);
    m_pReset->setToolTip(toolTipText(tr("tooltip Geometry Window Reset")));
    connect(m_pReset, &QPushButton::clicked, this, &CGeometryPainter::OnReset);
    buttons->addWidget(m_pReset);
    auto* inner = new QHBoxLayout;
    auto iconButton = [this](QPushButton* b, const char* icon, const QString& tip) {
        b->setFixedSize(34, 34);
        b->setIcon(QIcon::fromTheme(icon));
        b->setToolTip(toolTipText(tip));
        return b;
    };
    m_pAddPos = iconButton(new QPushButton(this), "GeometryAddPositive", tr("tooltip Geometry Window Add Positive"));
    m_pAddNeg = iconButton(new QPushButton(this), "GeometryAddNegative", tr("tooltip Geometry Window Add Negative"));
    m_pInvert = iconButton(new QPushButton(this), "GeometryInvert", tr("tooltip Geometry Window Invert Selected"));
    m_pDuplicate =
        iconButton(new QPushButton(this), "GeometryDuplicate", tr("tooltip Geometry Window Duplicate Selected"));
    m_pDelete = iconButton(new QPushButton(this), "GeometrySingleDelete", tr("tooltip Geometry Window Delete Selected"));
    connect(m_pAddPos, &QPushButton::clicked, this, &CGeometryPainter::OnAddPos);
    connect(m_pAddNeg, &QPushButton::clicked, this, &CGeometryPainter::OnAddNeg);
    connect(m_pInvert, &QPushButton::clicked, this, &CGeometryPainter::OnInvertSelected);
    connect(m_pDuplicate, &QPushButton::clicked, this, &CGeometryPainter::OnDuplicateSelected);
    connect(m_pDelete, &QPushButton::clicked, this, &CGeometryPainter::OnDeleteSelected);
    inner->addWidget(m_pAddPos);
    inner->addWidget(m_pAddNeg);
    inner->addSpacing(10);
    inner->addWidget(m_pInvert);
    inner->addWidget(m_pDuplicate);
    inner->addWidget(m_pDelete);
    inner->addSpacing(50);
    m_pDisplayGroup = new QButtonGroup(this);
    m_pDisplayGroup->setExclusive(true);
    const char* displayIcons[3] = {"GeometryShowNone", "GeometryShowSingle", "GeometryShowAll"};
    const QString displayTips[3] = {tr("tooltip Geometry Window Display Geometries None"),
                                    tr("tooltip Geometry Window Display Geometries Single"),
                                    tr("tooltip Geometry Window Display Geometries All")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new _gui::CContextMenuPushButton(this);
        iconButton(b, displayIcons[i], displayTips[i]);
        b->setCheckable(true);
        // OnContextmenu() reacts to id 0 alone, so the button for showing no shapes offers no
        // strength menu.
        b->setContextMenuId(i == 0 ? -1 : 0);
        b->setContextMenuOnlyWhenChecked(true);
        // OnDisplayGeometriesChanged() takes the group id as the display mode, so button order and
        // mode numbers must agree.
        m_pDisplayGroup->addButton(b, i);
        connect(b, &_gui::CContextMenuPushButton::SigContextMenu, this, &CGeometryPainter::OnContextmenu);
        inner->addWidget(b);
        m_pDisplay[i] = b;
    }
    // The mode changes on press, before the release. A shortcut's click() emits pressed as well,
    // so the keys take the same path.
    connect(m_pDisplayGroup, &QButtonGroup::idPressed, this, &CGeometryPainter::OnDisplayGeometriesChanged);
    buttons->addLayout(inner);
    buttons->addStretch();
    m_pFinish = new QPushButton(tr("Beenden"), this);
    m_pFinish->setFixedSize(76, 34);
    m_pFinish->setToolTip(toolTipText(tr("tooltip Geometry Window Beenden")));
    connect(m_pFinish, &QPushButton::clicked, this, &CGeometryPainter::OnFinish);
    buttons->addWidget(m_pFinish, 0, Qt::AlignRight);
    buttons->addSpacing(12);
    layout->addLayout(buttons);

    for (HDRSlider* slider : {m_pExponent, m_pSharpness, m_pIntensity})
        slider->setRelativeValue(0.5f);
    // setChecked() sends no idPressed, so the mode has to be set beside it.
    m_iDisplayMode = 0;
    m_pDisplay[0]->setChecked(true);
}

CGeometryPainter::~CGeometryPainter() = default;

// Loads every shape, then blocks in the modal loop until the dialog closes. No commit follows,
// because the slots have already written each finished change; closing the window does not undo
// them.
void CGeometryPainter::exec(HDRPositionPicker* picker, const QString& title) {
    if (!picker)
        return;
    // Reopening with the same picker must not add a second destroyed handler. Once a picker has
    // died m_pPicker is null, so its successor gets connected even if it lies at the same address.
    if (m_pPicker != picker) {
        if (m_pPicker)
            disconnect(m_pPicker, &QObject::destroyed, this, nullptr);
        connect(picker, &QObject::destroyed, this, [this] { pickerDestroyed(); });
    }
    m_pPicker = picker;
    m_pTitle->setText(title);
    for (int i = 0; i < CGeometryLabel::kShapes; ++i)
        m_pLabel->shape(i)->loadFromPicker(picker);
    QDialog::exec();
}

// Qt clears QPointers before it emits destroyed, so m_pPicker is already null here and the slots
// that test it do nothing. reject() ends the modal loop in which exec() waits.
void CGeometryPainter::pickerDestroyed() {
    // The picker went with its operator: nothing is left to edit.
    if (isVisible())
        reject();
}

void CGeometryPainter::createShortcuts(IShortcutFactory* settings) {
    if (!settings)
        return;
    settings->setGroup("GeometryPainter");
    auto make = [&](const char* name, Qt::KeyboardModifiers modifiers) {
        QShortcut* sc = settings->createShortcut(name, this, modifiers);
        // A blocked shortcut emits no activated signal. All start that way, so no key acts before
        // the first enter event lets setShortcutsActive() lift the block.
        if (sc)
            sc->blockSignals(true);
        return sc;
    };
    m_pDeleteShortcut = make("deleteSelected", Qt::NoModifier);
    // The key goes through the button, so a disabled button swallows it and updateControls()
    // governs both.
    if (m_pDeleteShortcut)
        connect(m_pDeleteShortcut, &QShortcut::activated, m_pDelete, &QPushButton::click);
    const char* selectNames[2] = {"selectPrevious", "selectNext"};
    for (int i = 0; i < 2; ++i) {
        m_pSelectShortcuts[i] = make(selectNames[i], Qt::NoModifier);
        if (m_pSelectShortcuts[i])
            connect(m_pSelectShortcuts[i], &QShortcut::activated, this, [this, i] { OnSelectOther(i); });
    }
    const char* displayNames[3] = {"displayNone", "displaySelected", "displayAll"};
    for (int i = 0; i < 3; ++i) {
        m_pDisplayShortcuts[i] = make(displayNames[i], Qt::NoModifier);
        if (m_pDisplayShortcuts[i])
            connect(m_pDisplayShortcuts[i], &QShortcut::activated, m_pDisplay[i], &QPushButton::click);
    }
    const char* moveNames[4] = {"moveLeft", "moveRight", "moveUp", "moveDown"};
    const Qt::KeyboardModifiers modifiers[3] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
    for (int m = 0; m < 3; ++m)
        for (int d = 0; d < 4; ++d) {
            // Control with moveRight gives 4 * 2 + 1 = 9, which picks (10, 0) from kMoveOffsets.
            const int id = 4 * m + d;
            QShortcut* sc = make(moveNames[d], modifiers[m]);
            m_pMoveShortcuts[id] = sc;
            if (!sc)
                continue;
            // Each step writes all shapes and signals a new value, so a held key makes one step
            // and no stream of updates.
            sc->setAutoRepeat(false);
            connect(sc, &QShortcut::activated, this, [this, id] { OnMoveGeometry(id); });
        }
    m_bShortcutsCreated = true;
}

// Mutes or unmutes the created shortcuts, skipping names that have no key. Enter and leave events
// call it; before createShortcuts() has run it does nothing.
void CGeometryPainter::setShortcutsActive(bool active) {
    if (!m_bShortcutsCreated)
        return;
    QShortcut* all[] = {m_pDeleteShortcut, m_pSelectShortcuts[0], m_pSelectShortcuts[1], m_pDisplayShortcuts[0],
                        m_pDisplayShortcuts[1], m_pDisplayShortcuts[2]};
    for (QShortcut* sc : all)
        if (sc)
            sc->blockSignals(!active);
    for (QShortcut* sc : m_pMoveShortcuts)
        if (sc)
            sc->blockSignals(!active);
}

bool CGeometryPainter::updateControlsIfVisible() {
    if (!isVisible())
        return false;
    updateControls();
    return true;
}

// Refreshes the view first, then derives the enabled states from the shapes. A shape with
// direction 0 is a free slot. With all 32 in use, adding and duplicating are off even if a shape
// is selected; with none in use, reset is off.
void CGeometryPainter::updateControls() {
    m_pLabel->updateView();
    const bool selected = m_pLabel->selectedIndex() >= 0;
    bool anyFree = false, anyInUse = false;
    for (int i = 0; i < CGeometryLabel::kShapes; ++i) {
        if (m_pLabel->shape(i)->inUse())
            anyInUse = true;
        else
            anyFree = true;
    }
    for (HDRSlider* slider : {m_pExponent, m_pSharpness, m_pIntensity})
        slider->setEnabledSilently(selected);
    m_pReset->setEnabled(anyInUse);
    m_pAddPos->setEnabled(anyFree);
    m_pAddNeg->setEnabled(anyFree);
    m_pInvert->setEnabled(selected);
    m_pDuplicate->setEnabled(selected && anyFree);
    m_pDelete->setEnabled(selected);
    repaint();
}

// Copies exponent, sharpness and intensity between the selected shape and the sliders. The numbers
// pass unconverted, so shape values and relative slider positions must share one scale. Without a
// selection both sides keep what they have.
void CGeometryPainter::syncSliders(bool toSliders) {
    const int s = m_pLabel->selectedIndex();
    if (s < 0)
        return;
    CGeometry* g = m_pLabel->shape(s);
    if (toSliders) {
        m_pExponent->setRelativeValue(g->value[CGeometry::Exponent].value());
        m_pSharpness->setRelativeValue(g->value[CGeometry::Sharpness].value());
        m_pIntensity->setRelativeValue(g->value[CGeometry::Intensity].value());
    } else {
        g->value[CGeometry::Exponent].setValue(m_pExponent->relativeValue());
        g->value[CGeometry::Sharpness].setValue(m_pSharpness->relativeValue());
        g->value[CGeometry::Intensity].setValue(m_pIntensity->relativeValue());
    }
}

void CGeometryPainter::OnUpdate() { updateControls(); }

void CGeometryPainter::OnSliderControlUpdated() {
    syncSliders(false);
    updateControls();
}

void CGeometryPainter::OnSliderControlFinished() {
    // The sliders are copied once more before the write, so the picker gets the value on which the
    // control ended.
    syncSliders(false);
    OnUpdateGeometry();
}

void CGeometryPainter::OnReset() {
    if (!m_pPicker)
        return;
    IDialogSeam::Question q;
    q.icon = QMessageBox::Question;
    q.title = tr("Alle Geometrien löschen");
    q.text = tr("Sollen alle Geometrien wirklich gelöscht werden?");
    q.acceptText = tr("Ja");
    q.rejectText = tr("Nein");
    // The picker can disappear while the question is open, so it is tested again after the answer.
    if (IDialogSeam::current()->ask(this, q) != IDialogSeam::Answer::Accept || !m_pPicker)
        return;
    m_pPicker->applyValues();
    // The shapes are read back first, since OnUpdateGeometry() writes the view's shapes out and
    // would otherwise restore the old ones.
    for (int i = 0; i < CGeometryLabel::kShapes; ++i)
        m_pLabel->shape(i)->loadFromPicker(m_pPicker);
    OnUpdateGeometry();
}

void CGeometryPainter::OnAddPos() {
    if (!m_pPicker)
        return;
    m_pLabel->addShape(true);
    OnUpdateGeometry();
}

void CGeometryPainter::OnAddNeg() {
    if (!m_pPicker)
        return;
    m_pLabel->addShape(false);
    OnUpdateGeometry();
}

// Selecting alters no shape, so the picker is neither written nor signalled.
void CGeometryPainter::OnSelectOther(int id) {
    m_pLabel->selectOther(id != 0);
    updateControls();
}

void CGeometryPainter::OnMoveGeometry(int id) {
    // An unknown id gives no shift. Id 4 asks for a centre at (100, 80) to go to (95, 80), in view
    // pixels.
    const int dx = (id >= 0 && id < 12) ? kMoveOffsets[id][0] : 0;
    const int dy = (id >= 0 && id < 12) ? kMoveOffsets[id][1] : 0;
    const int s = m_pLabel->selectedIndex();
    if (s >= 0) {
        CGeometry* g = m_pLabel->shape(s);
        // selectedIndex() also reports a shape that the mouse is moving or resizing; the keys must
        // not shift it during the drag.
        if (g->state == CGeometry::Selected)
            g->setCentre(g->centre() + QPoint(dx, dy));
    }
    OnUpdateGeometry();
}

void CGeometryPainter::OnInvertSelected() {
    if (!m_pPicker)
        return;
    m_pLabel->invertSelected();
    OnUpdateGeometry();
}

void CGeometryPainter::OnDuplicateSelected() {
    if (!m_pPicker)
        return;
    m_pLabel->duplicateSelected();
    OnUpdateGeometry();
}

void CGeometryPainter::OnDeleteSelected() {
    if (!m_pPicker)
        return;
    m_pLabel->deleteSelected();
    OnUpdateGeometry();
}

void CGeometryPainter::OnFinish() { accept(); }

void CGeometryPainter::OnDisplayGeometriesChanged(int id) {
    m_iDisplayMode = (id == 1 || id == 2) ? id : 0;
    updateControls();
}

void CGeometryPainter::OnContextmenu(int id, const QPoint& globalPos) {
    if (id == 0)
        showDisplayMenu(globalPos);
}

void CGeometryPainter::showDisplayMenu(const QPoint& p) {
    QMenu menu(this);
    const QString names[3] = {tr("Darstellung stark"), tr("Darstellung normal"), tr("Darstellung schwach")};
    for (int i = 0; i < 3; ++i) {
        QAction* a = menu.addAction(names[i]);
        a->setCheckable(true);
        a->setData(i);
        a->setChecked(std::fabs(m_fDisplayStrength - kStrengths[i]) < 0.1f);
    }
    // The menu opens upwards with its lower edge at the given point: y 700 and a height of 80 put
    // its top at 620. adjustSize() must come first for the height to be real.
    menu.adjustSize();
    QAction* chosen = menu.exec(QPoint(p.x(), p.y() - menu.height()));
    if (!chosen)
        return;
    // Each action carries its table index, so the choice does not depend on the translated text.
    const int i = chosen->data().toInt();
    if (i < 0 || i > 2)
        return;
    m_fDisplayStrength = kStrengths[i];
    updateControls();
}

void CGeometryPainter::OnTimer() {
    if (!m_pPicker || !isVisible())
        return;
    // The phase advances by the time that really passed and not by the nominal 100 ms, so a late
    // tick makes a larger step and the speed stays even.
    const double elapsed = SliderClock::since(m_dLastTick);
    m_dLastTick = SliderClock::now();
    m_pLabel->advancePhase(float(elapsed));
    repaint();
}

// Writes the dialog's state into the picker: applyValues() first, then all 32 shapes, then one
// signal. Signalling earlier would let receivers read a half-written set.
void CGeometryPainter::OnUpdateGeometry() {
    if (!m_pPicker)
        return;
    m_pPicker->applyValues();
    for (int i = 0; i < CGeometryLabel::kShapes; ++i)
        m_pLabel->shape(i)->saveToPicker(m_pPicker);
    m_pPicker->emitValueUpdated();
}

// Without this the sliders would keep the former shape's values, and the next slider change would
// write all three into the newly selected one.
void CGeometryPainter::OnSelectionChanged() { syncSliders(true); }

void CGeometryPainter::enterEvent(QEnterEvent* event) {
    m_bMouseInside = true;
    setShortcutsActive(true);
    updateControls();
    QDialog::enterEvent(event);
}

void CGeometryPainter::leaveEvent(QEvent* event) {
    // A leave event can arrive while the cursor is still over the dialog; the shortcuts and
    // outlines then stay on. Both rectangle and cursor are in global coordinates.
    if (!geometry().contains(QCursor::pos())) {
        m_bMouseInside = false;
        setShortcutsActive(false);
        updateControls();
    }
    QDialog::leaveEvent(event);
}

void CGeometryPainter::showEvent(QShowEvent* event) {
    // Restarting the clock keeps the hidden time out of the first animation step.
    m_dLastTick = SliderClock::now();
    m_pTimer->start(100);
    updateControls();
    QDialog::showEvent(event);
}

void CGeometryPainter::hideEvent(QHideEvent* event) {
    m_pTimer->stop();
    QDialog::hideEvent(event);
}
