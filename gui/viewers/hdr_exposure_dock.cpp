/*
 * Presents the first picture of a series as an editable row and passes the user's actions on. Data
 * flows down through setSeries and setExposure, which fill the thumbnails, marks and sliders from
 * the model. Actions flow up: the row's slots add the picture pointer to a signal, and the dock
 * forwards it under the same name. Apart from the preset mark and the exchange of two pictures,
 * the code leaves changes of the model to the receivers or the series. The row keeps a plain
 * pointer to its picture and does not own it, so setSeries must be called again before a shown
 * picture is destroyed.
 */
#include "gui/viewers/hdr_exposure_dock.h"

#include "gui/widgets/hdr_exposure_label.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_host.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The markup makes Qt treat the tip as rich text, which wraps long lines. The text goes in
// unescaped, so a "<" in it would be read as markup.
QString toolTipText(const QString& text) { return "<H4><p>" + text + "</p></H4><p></p>"; }

const char* const kPresetKey = "ExposureDock/Preset";
// Must equal the number of entries the dock's constructor puts into the combo box, since
// loadFromProject checks stored indices against it.
constexpr int kPresetCount = 5;

// A real widget rather than a layout stretch, so the row can hide its spacer again in setExposure.
QWidget* transparentSpacer(QWidget* parent, int height) {
    auto* spacer = new QWidget(parent);
    spacer->setFixedHeight(height);
    spacer->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    return spacer;
}

} // namespace

// ---- the row ------------------------------------------------------------------------------------------------

HDRExposureGroupBox::HDRExposureGroupBox(QWidget* parent) : QGroupBox(parent) {
    // QGroupBox sends clicked for the user's action but not for setChecked, so setExposure can set
    // the check mark without reporting an activation.
    connect(this, &QGroupBox::clicked, this, &HDRExposureGroupBox::activateClicked);
    setMaximumWidth(260);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->setContentsMargins(4, 5, 4, 5);
    layout->setSpacing(5);

    auto* pictures = new QHBoxLayout;
    pictures->setContentsMargins(0, 1, 0, 1);
    pictures->setSpacing(2);
    m_pColourLabel = new HDRExposureLabel(this);
    m_pColourLabel->setToolTip(toolTipText(tr("tooltip Belichtungsreihenbild")));
    m_pWeightLabel = new HDRExposureLabel(this);
    m_pWeightLabel->setToolTip(toolTipText(tr("tooltip Gewichtungsbild")));
    for (HDRExposureLabel* label : {m_pColourLabel, m_pWeightLabel}) {
        pictures->addWidget(label);
        // Both thumbnails share one slot, which tells them apart by sender().
        connect(label, &HDRExposureLabel::clicked, this, &HDRExposureGroupBox::labelClicked);
    }
    layout->addLayout(pictures);

    auto* marks = new QHBoxLayout;
    marks->setContentsMargins(0, 0, 0, 0);
    m_pMasterLabel = new QLabel(tr("Master"), this);
    m_pMasterLabel->hide();
    m_pMasterLabel->setStyleSheet(
        WidgetHost::resolveStyleSheet(QStringLiteral("font-weight: bold; color: #STYLE_TEXTCOLOR+2;")));
    m_pSyntheticBox = new QCheckBox(tr("Synthetisch"), this);
    m_pSyntheticBox->setToolTip(toolTipText(tr("tooltip Synthetisch checkbox")));
    connect(m_pSyntheticBox, &QCheckBox::clicked, this, &HDRExposureGroupBox::syntheticClicked);
    m_pDeleteButton = new QPushButton(this);
    m_pDeleteButton->setIcon(QIcon::fromTheme(QStringLiteral("ExposureDelete")));
    m_pDeleteButton->setMaximumSize(18, 18);
    m_pDeleteButton->setToolTip(toolTipText(tr("Bild entfernen")));
    connect(m_pDeleteButton, &QPushButton::clicked, this, &HDRExposureGroupBox::deleteClicked);
    marks->addWidget(m_pMasterLabel);
    marks->addWidget(m_pSyntheticBox);
    marks->addWidget(m_pDeleteButton, 0, Qt::AlignRight);
    layout->addLayout(marks);

    m_pWeightSlider = new HDRSlider(this, tr("Globales Gewicht"), tr("schwach"), tr("stark"), tr("%"), 0, 100, 5, 1,
                                    false, QStringLiteral("stop:0 #3f3f3f, stop:1 #bfbfbf"), false);
    m_pWeightSlider->setToolTip(toolTipText(tr("tooltip Global weight slider")));
    m_pWeightSlider->setDefaultValue(50);
    // The start value is in place before valueUpdated is connected, so building the row reports no
    // weight.
    m_pWeightSlider->setValueSilently(50);
    m_pWeightSlider->setMinimumWidth(246);
    connect(m_pWeightSlider, &HDRSlider::valueUpdated, this, &HDRExposureGroupBox::sliderWeightValueChanged);
    layout->addWidget(m_pWeightSlider);

    m_pExposureSlider = new HDRSlider(this, tr("Belichtungswert"), tr("dunkel"), tr("hell"), tr("%"), -100, 100, 10,
                                      1, false, QStringLiteral("stop:0 #0f0f0f, stop:1 #efefef"), false);
    m_pExposureSlider->setToolTip(toolTipText(tr("tooltip EV slider")));
    m_pExposureSlider->setDefaultValue(0);
    m_pExposureSlider->setValueSilently(0);
    connect(m_pExposureSlider, &HDRSlider::valueUpdated, this, &HDRExposureGroupBox::sliderSynExposureValueChanged);
    layout->addWidget(m_pExposureSlider);

    m_pSpacer = transparentSpacer(this, 80);
    layout->addWidget(m_pSpacer);

    m_pSyntheticBox->hide();
    // The row starts without a picture, so it can be neither checked nor used until setExposure
    // supplies one.
    setCheckable(false);
    setChecked(false);
    setEnabled(false);
    adjustSize();
}

HDRExposureGroupBox::~HDRExposureGroupBox() = default;

// Renders at the labels' present size, so a label that changes size needs a new call. The picture
// must not be null; setExposure checks that before both calls.
void HDRExposureGroupBox::renderThumbnails(CExposure* exposure) {
    m_pColourLabel->setPixmap(exposure->RenderPixmap(m_pColourLabel->width(), m_pColourLabel->height()));
    m_pWeightLabel->setPixmap(exposure->RenderWeightPixmap(m_pWeightLabel->width(), m_pWeightLabel->height()));
}

// Ties the delete button and both sliders to the picture's active state. The thumbnails are not
// touched here; setExposure handles them.
void HDRExposureGroupBox::enableControls(bool on) {
    m_pDeleteButton->setEnabled(on);
    m_pWeightSlider->setEnabledSilently(on);
    m_pExposureSlider->setEnabledSilently(on);
}

// A full call first brings the child widgets to a common state, then fills them from the picture
// or empties them. With thumbnailsOnly it returns before m_pExposure is touched, so the row stays
// bound to the picture it had, whichever picture was passed; null then does nothing.
void HDRExposureGroupBox::setExposure(CExposure* exposure, bool thumbnailsOnly) {
    if (thumbnailsOnly) {
        if (exposure)
            renderThumbnails(exposure);
        return;
    }
    m_pMasterLabel->show();
    m_pSyntheticBox->hide();
    m_pSyntheticBox->setText(tr("Synthetisch"));
    for (QWidget* w : {static_cast<QWidget*>(m_pDeleteButton), static_cast<QWidget*>(m_pColourLabel),
                       static_cast<QWidget*>(m_pWeightLabel), static_cast<QWidget*>(m_pWeightSlider),
                       static_cast<QWidget*>(m_pExposureSlider)})
        w->show();
    // Stored before the controls are filled, so a signal that one of them causes meanwhile already
    // carries the new picture, or is dropped when the new one is null.
    m_pExposure = exposure;
    if (exposure) {
        show();
        // Has to precede setChecked, because a group box that is not checkable ignores the check
        // state.
        setCheckable(true);
        setChecked(exposure->m_bActive);
        setEnabled(true);
        setTitle(exposure->FileName());
        // The master mark and the delete button exclude each other: the master picture offers no
        // way to delete it from this row.
        m_pMasterLabel->setVisible(exposure->m_bMaster);
        m_pDeleteButton->setVisible(!exposure->m_bMaster);
        m_pSyntheticBox->setChecked(exposure->m_bSynthetic);
        m_pSyntheticBox->hide();
        // Reads back the state just taken from m_bActive; an inactive picture keeps its
        // thumbnails, but they and the controls are disabled.
        const bool on = isChecked();
        m_pColourLabel->setEnabled(on);
        m_pWeightLabel->setEnabled(on);
        renderThumbnails(exposure);
        enableControls(on);
        m_pWeightSlider->setRelativeValue(exposure->m_fGlobalWeight);
        m_pExposureSlider->setRelativeValue(exposure->m_fExposureValue);
    } else {
        // Hides the whole row, so the show() calls on children below only set their own flags and
        // put nothing on screen.
        hide();
        setCheckable(false);
        setChecked(false);
        setEnabled(false);
        setTitle(QString());
        m_pMasterLabel->hide();
        m_pSyntheticBox->show();
        m_pSyntheticBox->setChecked(false);
        m_pDeleteButton->show();
        m_pDeleteButton->setEnabled(true);
        m_pColourLabel->clear();
        m_pWeightLabel->clear();
        // m_pExposure is already null here, so the slider slots send nothing while the values are
        // put back.
        for (HDRSlider* slider : {m_pWeightSlider, m_pExposureSlider}) {
            slider->setEnabledSilently(true);
            slider->setRelativeValue(0.5f);
        }
    }
    // The spacer takes up room only until the first full call, with or without a picture.
    m_pSpacer->hide();
}

void HDRExposureGroupBox::setLabelsSelected(bool colour, bool weightMap) {
    m_pColourLabel->setSelected(colour);
    m_pWeightLabel->setSelected(weightMap);
}

// The box has already toggled when this runs, but the model still holds the old state. With one
// active picture, unchecking finds a count of 1, so the mark is set again and no signal leaves.
// With two active, the count is 2 and the change goes out as (picture, false). Without a current
// series the check is skipped.
void HDRExposureGroupBox::activateClicked(bool checked) {
    const CExposureSeries* series = CExposureSeries::current();
    if (!checked && series && series->ActiveExposureCount() == 1) {
        // The last active picture cannot be switched off.
        const QSignalBlocker blocker(this);
        setChecked(true);
        return;
    }
    emit activateExposure(m_pExposure, checked);
    enableControls(checked);
}

void HDRExposureGroupBox::syntheticClicked() { emit syntheticExposure(m_pExposure); }

// Sends the pointer without a null check. An empty row is hidden and disabled, so the user cannot
// click the button then, but a direct call would send null.
void HDRExposureGroupBox::deleteClicked() { emit deleteExposure(m_pExposure); }

void HDRExposureGroupBox::labelClicked() {
    if (!m_pExposure)
        return;
    // Depends on being called through a label's clicked signal; a direct call has no sender and
    // sends nothing.
    if (sender() == m_pColourLabel)
        emit displayExposureColour(m_pExposure);
    else if (sender() == m_pWeightLabel)
        emit displayExposureWeightmap(m_pExposure);
}

// Only steps of -1 and +1 are valid, since the bounds check looks just one place ahead. With index
// 0 of 3 pictures, -1 is refused and +1 exchanges pictures 0 and 1. The series is changed
// directly, and the dock's callback, if one is set, recomputes it afterwards.
void HDRExposureGroupBox::moveBy(int step) {
    HDRExposureDockWidget* dock = nullptr;
    // The row's parent is the dock's inner widget, not the dock itself, so the search climbs the
    // parents until it meets the dock.
    for (QObject* o = parent(); o && !dock; o = o->parent())
        dock = qobject_cast<HDRExposureDockWidget*>(o);
    CExposureSeries* series = CExposureSeries::current();
    if (!dock || !series)
        return;
    // The dock answers -1 for an object that is not its row, and both directions refuse that.
    const int index = dock->indexOfRow(this);
    const int count = int(series->m_exposures.size());
    const bool allowed = step < 0 ? index > 0 : (index >= 0 && index < count - 1);
    if (!allowed)
        return;
    series->SwapExposures(index, index + step);
    dock->recalculate();
}

void HDRExposureGroupBox::upButtonClicked() { moveBy(-1); }

void HDRExposureGroupBox::downButtonClicked() { moveBy(1); }

// Has no sender check, unlike the exposure slot below, because comboBoxIndexChanged calls it
// directly to send the weight a preset produced.
void HDRExposureGroupBox::sliderWeightValueChanged() {
    if (m_pExposure)
        emit globalWeightChanged(m_pExposure, m_pWeightSlider->relativeValue());
}

void HDRExposureGroupBox::sliderSynExposureValueChanged() {
    // Reacts only to the slider's own signal; a direct call sends nothing.
    if (m_pExposure && sender() == m_pExposureSlider)
        emit synExposureValueChanged(m_pExposure, m_pExposureSlider->relativeValue());
}

// ---- the dock -----------------------------------------------------------------------------------------------

HDRExposureDockWidget::HDRExposureDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : HDRDockWidget(title, parent, flags) {
    QVBoxLayout* layout = contentLayout();
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(5);
    layout->setContentsMargins(9, 11, 7, 11);

    m_pPresetBox = new QGroupBox(tr("HDR WeightPresets"), innerWidget());
    m_pPresetBox->setFixedHeight(50);
    m_pPresetBox->setToolTip(toolTipText(tr("tooltip HDRWeightPreset Groupbox")));
    auto* presetLayout = new QVBoxLayout(m_pPresetBox);
    presetLayout->setContentsMargins(4, 1, 4, 5);
    m_pPresetCombo = new QComboBox(m_pPresetBox);
    // The position of an entry is its meaning: the index goes to ApplyWeightPreset and into
    // project files. Reordering the entries would change what saved projects select.
    for (const QString& entry : {tr("HDR WeightPreset custom"), tr("HDR WeightPreset equal"),
                                 tr("HDR WeightPreset Luminance"), tr("HDR WeightPreset Congruence"),
                                 tr("HDR WeightPreset LuminanceCongruence")})
        m_pPresetCombo->addItem(QIcon(), entry, QVariant());
    m_pPresetCombo->setMaxVisibleItems(10);
    {
        const QSignalBlocker blocker(m_pPresetCombo);
        m_pPresetCombo->setCurrentIndex(1);
    }
    connect(m_pPresetCombo, &QComboBox::currentIndexChanged, this, &HDRExposureDockWidget::comboBoxIndexChanged);
    presetLayout->addWidget(m_pPresetCombo);
    layout->addWidget(m_pPresetBox);
    // The box stays hidden, yet the combo box inside still holds the preset index that is saved
    // and loaded.
    m_pPresetBox->hide();

    m_pRow = new HDRExposureGroupBox(innerWidget());
    layout->addWidget(m_pRow);
    // Signal connected to signal: the dock sends its own signal with the same arguments, without a
    // slot between.
    connect(m_pRow, &HDRExposureGroupBox::activateExposure, this, &HDRExposureDockWidget::activateExposure);
    connect(m_pRow, &HDRExposureGroupBox::syntheticExposure, this, &HDRExposureDockWidget::syntheticExposure);
    connect(m_pRow, &HDRExposureGroupBox::deleteExposure, this, &HDRExposureDockWidget::deleteExposure);
    connect(m_pRow, &HDRExposureGroupBox::displayExposureColour, this, &HDRExposureDockWidget::displayExposureColour);
    connect(m_pRow, &HDRExposureGroupBox::displayExposureWeightmap, this,
            &HDRExposureDockWidget::displayExposureWeightmap);
    connect(m_pRow, &HDRExposureGroupBox::globalWeightChanged, this, &HDRExposureDockWidget::globalWeightChanged);
    connect(m_pRow, &HDRExposureGroupBox::synExposureValueChanged, this,
            &HDRExposureDockWidget::synExposureValueChanged);
    // A second connection of the same signal. Qt runs connections in the order they were made, so
    // direct receivers of the forwarded signal finish before the highlights are cleared.
    connect(m_pRow, &HDRExposureGroupBox::displayExposureColour, this, &HDRExposureDockWidget::resetLabelHighlights);
    connect(m_pRow, &HDRExposureGroupBox::displayExposureWeightmap, this,
            &HDRExposureDockWidget::resetLabelHighlights);
    connect(m_pRow, &HDRExposureGroupBox::selectWeightColor, this, &HDRExposureDockWidget::selectWeightColor);
    m_pRow->setToolTip(toolTipText(tr("tooltip Belichtungsreihenbild an/aus")));

    layout->addWidget(transparentSpacer(innerWidget(), 200));
}

HDRExposureDockWidget::~HDRExposureDockWidget() = default;

void HDRExposureDockWidget::getInfoText(QString& text) { text = tr("HDRExposureDockWidget orvane"); }

// An empty series counts as no series. A thumbnailsOnly call then leaves the old thumbnails in
// place, while a full call empties the row.
void HDRExposureDockWidget::setSeries(CExposureSeries* series, bool thumbnailsOnly) {
    const bool any = series && !series->m_exposures.isEmpty();
    if (thumbnailsOnly) {
        if (any)
            m_pRow->setExposure(series->m_exposures.first(), true);
        return;
    }
    if (any) {
        m_iRows = 0;
        m_pRow->setExposure(series->m_exposures.first(), false);
        m_iRows = 1;
        // The title counts all pictures of the series, although the row shows only the first; %n
        // lets the translation choose singular or plural.
        m_title = tr("Belichtungsreihe mit %n Bild(ern)", nullptr, int(series->m_exposures.size()));
        // Needs the row filled and shown first, as the height is taken from it: a row of 300 gives
        // (300 + 20) * 1 = 320.
        innerWidget()->setFixedHeight((m_pRow->height() + 20) * m_iRows);
    } else {
        m_pRow->setExposure(nullptr, false);
        m_title = tr("Belichtungsreihe");
    }
}

void HDRExposureDockWidget::resetLabelHighlights() { m_pRow->setLabelsSelected(false, false); }

// Changes only the displayed choice. Without the blocker, comboBoxIndexChanged would run and apply
// the preset to the current series, replacing its weights.
void HDRExposureDockWidget::ResetPresetToIndex(int index) {
    const QSignalBlocker blocker(m_pPresetCombo);
    m_pPresetCombo->setCurrentIndex(index);
}

// The order matters. The preset sets the weights in the model, the slider takes over the first
// one, and only then is the model's value replaced by the mark, because the signal sent next takes
// its weight from the slider. For a preset weight of 0.7 the slider is set to 0.7 while the
// picture holds -1.
void HDRExposureDockWidget::comboBoxIndexChanged(int index) {
    CExposureSeries* series = CExposureSeries::current();
    if (!series)
        return;
    series->ApplyWeightPreset(index);
    if (!series->m_exposures.isEmpty()) {
        CExposure* first = series->m_exposures.first();
        m_pRow->m_pWeightSlider->setRelativeValue(first->m_fGlobalWeight);
        // The mark by which the main window tells a preset from a change of the slider.
        first->m_fGlobalWeight = -1.0f;
    }
    // Receivers must have put a real weight back by the time this returns, since setSeries below
    // reads m_fGlobalWeight into the slider again.
    m_pRow->sliderWeightValueChanged();
    // The current series is asked for anew, so one exchanged while the signal was handled is not
    // shown from the old pointer.
    setSeries(CExposureSeries::current(), false);
}

void HDRExposureDockWidget::scrollToTop() { scrollArea()->verticalScrollBar()->setValue(0); }

// Stores the index alone, not the weights it led to. The result is true in each case, so it says
// nothing about whether the settings reached the disk.
bool HDRExposureDockWidget::saveToProject(QSettings* settings, const FolderHandle& dataFolder) {
    (void)dataFolder;
    settings->setValue(kPresetKey, m_pPresetCombo->currentIndex());
    return true;
}

void HDRExposureDockWidget::loadFromProject(QSettings* settings, const FolderHandle& dataFolder) {
    (void)dataFolder;
    bool ok = false;
    // toInt sets ok to false for a missing key as well as for text such as "abc". A stored 3 is
    // kept, while 5 or -1 becomes 0.
    int index = settings->value(kPresetKey).toInt(&ok);
    // A missing key, a value that is no number or names no entry all read as the first entry.
    if (!ok || index < 0 || index >= kPresetCount)
        index = 0;
    // Goes through the blocked setter, so loading a project selects the entry without applying the
    // preset to the current series.
    ResetPresetToIndex(index);
}
