// Editing the current stack from the post-processing dock: control changes written back into their slots,
// check states, the four stack commands, removing, resetting and reordering operators, the geometry and
// texture buttons and the real-time slider preview.
#include "gui/operators/HDRPostProcessingDockWidget.h"

#include "engine/mp_console.h"
#include "engine/mp_settings.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/dialog_seam.h"
#include "gui/widgets/hdr_progress.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "model/services/IMainWindowServices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// These links and the hook sit at file scope, so all instances of the dock share them. They are
// not owned here and stay null or empty until their setter runs, which is why the slots below test
// them before use and simply leave that step out.
IPreviewLink* s_preview = nullptr;
IGeometryPainterLink* s_painter = nullptr;
ITextureSelectorLink* s_textures = nullptr;
std::function<void(int, bool)> s_playbackStepHook;

// Kinds in slot order.
enum SlotKind { kSliders = 0, kPositions, kLines, kSplines, kColours, kLayers, kGeometries };

// The engine's sample rate and kernel exponent for the time of a real-time preview, and the playback flag
// and stop request cleared on every way out of it.
class PlaybackSession {
public:
    // The initialiser list reads both settings before the body overwrites them. The sample rate is
    // replaced outright, while the exponent is only ever raised: 2.0 becomes 3.5, 5.0 stays as it
    // is.
    PlaybackSession() : m_sampleRate(MP_UI_GetSampleRate()), m_kernelExp(MP_UI_GetKernelExp()) {
        MP_UI_SetSampleRate(0.5f);
        if (m_kernelExp < 3.5f)
            MP_UI_SetKernelExp(3.5f);
    }
    ~PlaybackSession() {
        restore();
        MP_UI_SetPlayback(0);
        MP_UI_SetPlaybackStop(0);
    }
    // A copy would restore the settings and clear the flags a second time at the end of its own
    // lifetime, possibly in the middle of a running preview.
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // May run more than once, because the saved values never change. The last preview step calls
    // it early so that the final frame is computed with the user's settings; the destructor then
    // repeats it.
    void restore() const {
        MP_UI_SetSampleRate(m_sampleRate);
        MP_UI_SetKernelExp(m_kernelExp);
    }

private:
    float m_sampleRate;
    float m_kernelExp;
};

// Relative slider positions are floats: 0.302f - 0.3f is 0.00199997.
constexpr float kPositionSlack = 1e-6f;

bool differs(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * size_t(n)) != 0; }

} // namespace

void HDRPostProcessingDockWidget::setPreview(IPreviewLink* preview) { s_preview = preview; }
IPreviewLink* HDRPostProcessingDockWidget::previewLink() { return s_preview; }
void HDRPostProcessingDockWidget::setGeometryPainter(IGeometryPainterLink* painter) { s_painter = painter; }
void HDRPostProcessingDockWidget::setTextureSelector(ITextureSelectorLink* selector) { s_textures = selector; }
// The hook runs in each step with last = false, after events are processed and before the stop
// request is read, so a stop requested inside it ends the preview in that same step. The final
// step calls it again with last = true, once the engine settings are restored.
void HDRPostProcessingDockWidget::setPlaybackStepHook(std::function<void(int step, bool last)> hook) {
    s_playbackStepHook = std::move(hook);
}

int HDRPostProcessingDockWidget::slotIndex(const SOperatorControls& c, int kind, int k) {
    const int counts[7] = {int(c.sliders.size()), int(c.positions.size()), int(c.lines.size()),
                           int(c.splines.size()), int(c.colors.size()), int(c.blendCombos.size()),
                           int(c.geometries.size())};
    int s = k;
    for (int i = 0; i < kind; ++i)
        s += counts[i];
    return s;
}

// Does nothing without a current stack, so callers need not test for one. It only sets flags;
// asking for a new picture is left to the caller, which emits updateCurrentPostProcessing()
// afterwards.
void HDRPostProcessingDockWidget::markCurrentStack(bool shared) {
    if (!m_pCurrentPostProcessing)
        return;
    m_pCurrentPostProcessing->m_bModified = true;
    if (shared)
        m_pCurrentPostProcessing->m_bSharedSettingsChanged = true;
}

bool HDRPostProcessingDockWidget::currentRowChecked() const {
    const QListWidgetItem* item = m_pChosenList->currentItem();
    return item && item->checkState() == Qt::Checked;
}

// Returns true only for an explicit Accept; any other answer from the dialog counts as a no, so
// callers can go straight on to the destructive step.
bool HDRPostProcessingDockWidget::ask(const QString& title, const QString& text) {
    IDialogSeam::Question question;
    question.icon = QMessageBox::Question;
    question.title = title;
    question.text = text;
    question.acceptText = tr("Ja");
    question.rejectText = tr("Nein");
    return IDialogSeam::current()->ask(this, question) == IDialogSeam::Answer::Accept;
}

// ---- write-back -------------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::parameterValueChanged() {
    // A page being built reports its start values; they are no edit.
    if (m_pChosenList->count() == 0 || m_bBuildingPage)
        return;
    const int row = m_pChosenList->currentRow();
    const int t = operatorIndexOfRow(row);
    if (t < 0)
        return;
    const SOperatorControls& c = m_arrOperatorControls[t];
    QObject* from = sender();

    int kind = -1;
    int k = -1;
    // The first hit wins: once kind is set, the remaining calls return at once. The cast to
    // QObject lets one lambda compare sliders, pickers and boxes with the sender.
    const auto find = [&](int kindOf, const auto& list) {
        if (kind >= 0)
            return;
        for (int i = 0; i < list.size(); ++i)
            if (static_cast<QObject*>(list[i]) == from) {
                kind = kindOf;
                k = i;
                return;
            }
    };
    find(kSliders, c.sliders);
    find(kPositions, c.positions);
    find(kLines, c.lines);
    find(kSplines, c.splines);
    find(kColours, c.colors);
    find(kLayers, c.blendCombos);
    // The opacity box reports the same kind and index as its combo box, so a change to either one
    // rewrites the whole layer slot.
    find(kLayers, c.opacityBoxes);
    find(kGeometries, c.geometries);
    if (kind < 0 || !m_pCurrentPostProcessing)
        return;
    std::vector<SOperator>& ops = m_pCurrentPostProcessing->m_operators;
    if (row < 0 || size_t(row) >= ops.size())
        return;
    // The slot is range-checked as well as the row, because the page's controls and the stored
    // operator are separate structures whose sizes need not agree.
    const int s = slotIndex(c, kind, k);
    if (s < 0 || size_t(s) >= ops[size_t(row)].parameters.size())
        return;
    float* v = ops[size_t(row)].parameters[size_t(s)].pfValues;

    bool changed = false;
    switch (kind) {
    case kSliders: {
        // The position is stored in any case; the threshold only decides whether the stack counts
        // as modified. For a move from 0.3 to 0.302 the difference of 0.00199997 is still above
        // 0.002 - 0.000001 = 0.001999, so it counts.
        const float position = c.sliders[k]->relativeValue();
        // A step of 0.2 % of the range counts even where the float positions land a hair closer together.
        changed = std::fabs(v[0] - position) >= 0.002f - kPositionSlack;
        v[0] = position;
        break;
    }
    case kLayers: {
        // The slot keeps the item data of the selected entry, not its row in the combo box, so the
        // order of the entries does not matter to the stored value.
        const float id = float(c.blendCombos[k]->currentData().toInt());
        const float opacity = float(c.opacityBoxes[k]->value());
        changed = std::fabs(v[0] - id) >= 0.002f || std::fabs(v[1] - opacity) >= 0.001f;
        v[0] = id;
        v[1] = opacity;
        break;
    }
    default: {
        const HDRPositionPicker* picker = kind == kPositions ? c.positions[k]
                                          : kind == kLines   ? c.lines[k]
                                          : kind == kSplines ? c.splines[k]
                                          : kind == kColours ? c.colors[k]
                                                             : c.geometries[k];
        float values[MP_MAX_PARAMETERSETS];
        picker->getValues(values);
        // Only the leading values that a kind uses decide about a change, for instance 2 for a
        // position and 12 for a spline. The copy below still takes the whole array.
        const int compared = kind == kPositions ? 2
                             : kind == kLines   ? 4
                             : kind == kSplines ? 12
                             : kind == kColours ? 5
                                                : MP_MAX_PARAMETERSETS;
        changed = differs(v, values, compared);
        std::memcpy(v, values, sizeof(values));
        break;
    }
    }
    // Values of an unticked operator are written to its slot too, but they neither mark the stack
    // as modified nor ask for an update.
    const bool active = currentRowChecked();
    if (changed && active)
        m_pCurrentPostProcessing->m_bModified = true;
    if (kind == kLayers)
        updateLayerIcons();
    if (active)
        emit updateCurrentPostProcessing();
}

// Brings the operator's bActive in line with the row's check state. An item can change in other
// ways than its tick, so the last known state in m_arrActiveFlags decides whether the stack is
// marked and an update requested.
void HDRPostProcessingDockWidget::operatorItemChanged(QListWidgetItem* item) {
    if (!item)
        return;
    const int r = m_pChosenList->row(item);
    if (r < 0)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    if (m_pCurrentPostProcessing && size_t(r) < m_pCurrentPostProcessing->m_operators.size())
        m_pCurrentPostProcessing->m_operators[size_t(r)].bActive = checked;
    // A row that has no flag yet is taken to have had the opposite state, so its first report
    // always counts as a change.
    const bool before = r < m_arrActiveFlags.size() ? m_arrActiveFlags[r] : !checked;
    if (before != checked) {
        markCurrentStack(false);
        emit updateCurrentPostProcessing();
    }
    // Fills the gap up to this row with false, so that the assignment below stays within the list.
    while (m_arrActiveFlags.size() <= r)
        m_arrActiveFlags.append(false);
    m_arrActiveFlags[r] = checked;
    updateGroupTitles();
}

// ---- stack commands -----------------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::choosenFilterButtonClicked() {
    QObject* from = sender();
    const int n = m_pChosenList->count();
    {
        // Without the blocker the list would send itemChanged for each row whose tick flips.
        // Blocked, the whole command ends in a single update further down; the inner scope lets
        // the signals through again before that.
        const QSignalBlocker block(m_pChosenList);
        const auto set = [this](int row, bool on) {
            m_pChosenList->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        };
        if (from == m_pStackAllActiveButton) {
            for (int i = 0; i < n; ++i)
                set(i, true);
        } else if (from == m_pStackUpToThisButton) {
            // The lowest selected row sets the limit. With rows 1 and 3 of five selected, rows 0
            // to 3 are ticked and row 4 is cleared. With nothing selected, last stays 0 and only
            // the first row is ticked.
            int last = 0;
            for (int i = 0; i < n; ++i)
                if (m_pChosenList->item(i)->isSelected())
                    last = i;
            for (int i = 0; i < n; ++i)
                set(i, i <= last);
        } else if (from == m_pStackOnlyThisButton) {
            for (int i = 0; i < n; ++i)
                set(i, m_pChosenList->item(i)->isSelected());
        } else if (from == m_pStackAllInactiveButton) {
            for (int i = 0; i < n; ++i)
                set(i, false);
        }
    }
    // The blocked signals did not update the flags or the operators, so both are brought up to
    // date here: first the flags, then bActive from them, before the update is emitted.
    rebuildActiveFlags();
    if (m_pCurrentPostProcessing) {
        std::vector<SOperator>& ops = m_pCurrentPostProcessing->m_operators;
        for (int i = 0; i < m_arrActiveFlags.size() && size_t(i) < ops.size(); ++i)
            ops[size_t(i)].bActive = m_arrActiveFlags[i];
    }
    markCurrentStack(false);
    emit updateCurrentPostProcessing();
    updateGroupTitles();
}

void HDRPostProcessingDockWidget::removeAllOperators() {
    if (ask(tr("Alle Operatoren entfernen"), tr("Sollen alle Operatoren aus der Liste entfernt werden?")))
        clearOperators();
}

// Removes a row from the stack and from the list, which must stay parallel. It does not mark the
// stack, emit an update or refresh flags and titles; callers do that once they are finished.
// takeItem() hands over ownership, hence the delete.
void HDRPostProcessingDockWidget::dropChosenRow(int row) {
    if (m_pCurrentPostProcessing && size_t(row) < m_pCurrentPostProcessing->m_operators.size())
        m_pCurrentPostProcessing->m_operators.erase(m_pCurrentPostProcessing->m_operators.begin() + row);
    delete m_pChosenList->takeItem(row);
    m_pOperatorPages->setVisible(m_pChosenList->count() > 0);
}

// Clears without asking; the question is put in removeAllOperators(). Going from the bottom up
// keeps the remaining row numbers valid, and one update is emitted after the last removal instead
// of one per row.
void HDRPostProcessingDockWidget::clearOperators() {
    // The stack operator goes first, so that a row that becomes current on the way loads its own operator.
    for (int row = m_pChosenList->count() - 1; row >= 0; --row) {
        dropChosenRow(row);
    }
    markCurrentStack(false);
    emit updateCurrentPostProcessing();
    rebuildActiveFlags();
    updateGroupTitles();
}

void HDRPostProcessingDockWidget::removeOperator(QListWidgetItem* item) {
    const int r = item ? m_pChosenList->row(item) : -1;
    if (r >= 0 && ask(tr("Operator entfernen"),
                      tr("Soll der Operator \"%1\" aus der Liste entfernt werden?").arg(item->text()))) {
        // The check state has to be read now, because dropChosenRow() deletes the item. Removing
        // an unticked operator neither marks the stack nor requests an update.
        const bool wasChecked = item->checkState() == Qt::Checked;
        dropChosenRow(r);
        if (wasChecked) {
            markCurrentStack(false);
            emit updateCurrentPostProcessing();
        }
        rebuildActiveFlags();
    }
    updateGroupTitles();
}

// Writes the defaults straight into the stored slots and then loads the page from them, the
// reverse of the direction in parameterValueChanged(). An unticked operator is reset as well, but
// without marking the stack or requesting an update.
void HDRPostProcessingDockWidget::resetOperator(QListWidgetItem* item) {
    const int r = item ? m_pChosenList->row(item) : -1;
    if (r < 0)
        return;
    const int t = operatorIndex(item->data(Qt::UserRole).toUInt());
    if (t >= 0 && m_pCurrentPostProcessing && size_t(r) < m_pCurrentPostProcessing->m_operators.size()) {
        SOperator& op = m_pCurrentPostProcessing->m_operators[size_t(r)];
        const SOperatorControls& c = m_arrOperatorControls[t];
        // The slots take the defaults of the page's controls; the page then shows them.
        int next[7] = {};
        bool layer = false;
        for (SParameter& slot : op.parameters) {
            if (slot.eType < 0 || slot.eType > 6)
                continue;
            // Counts the slots of each type separately, so the k-th slot of a type takes the
            // default of the k-th control of that type. Types 0, 0, 1, 0 lead to slider 0, slider
            // 1, position 0 and slider 2. A slot with no matching control keeps its value.
            const int k = next[slot.eType]++;
            float* v = slot.pfValues;
            const auto defaults = [v](const QVector<HDRPositionPicker*>& list, int i) {
                if (i < list.size())
                    list[i]->getDefaultValues(v);
            };
            // These numbers are not those of SlotKind: here 2 is splines, 3 colours and 4 lines,
            // whereas SlotKind has lines at 2, splines at 3 and colours at 4. The two must not be
            // interchanged.
            switch (slot.eType) {
            case 0:
                if (k < c.sliders.size())
                    v[0] = c.sliders[k]->relativeDefaultValue();
                break;
            case 1:
                defaults(c.positions, k);
                break;
            case 2:
                defaults(c.splines, k);
                break;
            case 3:
                defaults(c.colors, k);
                break;
            case 4:
                defaults(c.lines, k);
                break;
            case 5:
                if (k < c.blendCombos.size()) {
                    // A layer goes back to the first entry of its combo box at an opacity of 100.
                    v[0] = float(c.blendCombos[k]->itemData(0).toInt());
                    v[1] = 100.0f;
                    layer = true;
                }
                break;
            case 6:
                defaults(c.geometries, k);
                break;
            }
        }
        loadSlotsIntoPage(t, op);
        if (layer)
            updateLayerIcons();
    }
    if (item->checkState() == Qt::Checked) {
        markCurrentStack(false);
        emit updateCurrentPostProcessing();
    }
    updateGroupTitles();
}

// Applies a reordering of the list to the stack. ListOrderMap[i] holds the former row of the
// operator that now stands in row i: with A, B, C and the map 2, 0, 1 the stack becomes C, A, B.
void HDRPostProcessingDockWidget::operatorOrderChanged() {
    if (!m_pCurrentPostProcessing)
        return;
    std::vector<SOperator>& ops = m_pCurrentPostProcessing->m_operators;
    const int n = m_pChosenList->count();
    // The map is applied only when it is a permutation of the rows; otherwise the list follows the stack.
    bool permutation = ListOrderMap.size() == n && size_t(n) == ops.size();
    std::vector<bool> seen(size_t(std::max(n, 0)), false);
    for (int i = 0; permutation && i < n; ++i) {
        const int from = ListOrderMap[i];
        // An index that is out of range or occurs twice rejects the map. With 0, 0, 2 one operator
        // would be duplicated and another lost.
        permutation = from >= 0 && from < n && !seen[size_t(from)];
        if (permutation)
            seen[size_t(from)] = true;
    }
    if (!permutation) {
        loadPostProcessing(m_pCurrentPostProcessing);
        return;
    }
    // A full copy is needed, since assigning in place would overwrite operators that later rows
    // still have to read.
    const std::vector<SOperator> old = ops;
    for (int i = 0; i < n; ++i)
        ops[size_t(i)] = old[size_t(ListOrderMap[i])];
    // The flags are kept by row, so they have to follow the moved operators.
    rebuildActiveFlags();
    if (currentRowChecked()) {
        markCurrentStack(false);
        emit updateCurrentPostProcessing();
    }
}

// ---- geometry and texture buttons ---------------------------------------------------------------------------

void HDRPostProcessingDockWidget::geometryButtonPressed() {
    const int row = m_pChosenList->currentRow();
    const int t = operatorIndexOfRow(row);
    if (t < 0)
        return;
    const SOperatorControls& c = m_arrOperatorControls[t];
    QObject* from = sender();
    enum { kNone, kEdit, kCopy, kPaste, kDelete } command = kNone;
    HDRPositionPicker* picker = nullptr;
    // A picker and its four buttons share the index k. Each button list is checked for its own
    // length, so a list shorter than the pickers is no problem.
    for (int k = 0; k < c.geometries.size() && command == kNone; ++k) {
        if (k < c.geometryEditButtons.size() && from == c.geometryEditButtons[k])
            command = kEdit;
        else if (k < c.geometryCopyButtons.size() && from == c.geometryCopyButtons[k])
            command = kCopy;
        else if (k < c.geometryPasteButtons.size() && from == c.geometryPasteButtons[k])
            command = kPaste;
        else if (k < c.geometryDeleteButtons.size() && from == c.geometryDeleteButtons[k])
            command = kDelete;
        if (command != kNone)
            picker = c.geometries[k];
    }
    if (!picker)
        return;
    MP_Console("corresponding GeometryPicker found\n");

    switch (command) {
    case kCopy:
        // Pages built later enable their paste buttons when they are built.
        m_bGeometryClipboardFilled = true;
        // Pages that are not built yet are skipped here, as they have no buttons to enable.
        for (int p = 0; p < m_arrOperatorControls.size(); ++p)
            if (m_arrOperatorControls.isBuilt(p))
                for (QPushButton* paste : m_arrOperatorControls[p].geometryPasteButtons)
                    paste->setEnabled(true);
        for (int i = 0; i < HDRPositionPicker::kMasks; ++i) {
            // The clipboard holds eight floats per mask, one after another: mask 2 occupies floats
            // 16 to 23. Pasting reads the same layout, so both loops must change together.
            float* q = m_pfGeometryClipboard + 8 * i;
            picker->getQuad(q, q + 1, q + 2, q + 3, q + 4, q + 5, q + 6, q + 7, i);
        }
        break;
    case kPaste:
        if (ask(tr("Geometrien einfügen"), tr("Sollen alle Geometrien aus dem Zwischenspeicher eingefügt werden?"))) {
            for (int i = 0; i < HDRPositionPicker::kMasks; ++i) {
                const float* q = m_pfGeometryClipboard + 8 * i;
                picker->setQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], i);
            }
            picker->update();
            // Sent once after all masks are set, so that listeners see the complete geometry and
            // not a half-pasted one.
            picker->emitValueUpdated();
            updateLayerIcons();
        }
        break;
    case kDelete:
        if (ask(tr("Alle Geometrien löschen"), tr("Sollen alle Geometrien für diesen Effekt entfernt werden?"))) {
            picker->applyValues();
            picker->emitValueUpdated();
        }
        updateLayerIcons();
        break;
    case kEdit: {
        CApplicationSettings* settings = CApplicationSettings::instance();
        // The painter works in preview mode, so the mode is switched on if necessary and put back
        // later. Comparing with the remembered state, not toggling blindly, also covers a mode
        // that changed while the painter was open: if it already matches again, nothing is
        // toggled.
        const bool before = settings->previewMode;
        if (!before && s_preview)
            s_preview->togglePreviewMode();
        QString title;
        if (m_pCurrentPostProcessing && row >= 0 && size_t(row) < m_pCurrentPostProcessing->m_operators.size())
            title = m_pCurrentPostProcessing->m_operators[size_t(row)].label;
        if (s_painter)
            s_painter->exec(picker, title);
        if (settings->previewMode != before && s_preview)
            s_preview->togglePreviewMode();
        updateLayerIcons();
        break;
    }
    case kNone:
        break;
    }
}

// The position of the pressed button in sliderButtons is also the index of its slider. A negative
// result from the selector leaves the slider untouched.
void HDRPostProcessingDockWidget::textureButtonPressed() {
    const int t = operatorIndexOfRow(m_pChosenList->currentRow());
    if (t < 0)
        return;
    const SOperatorControls& c = m_arrOperatorControls[t];
    const int k = int(c.sliderButtons.indexOf(qobject_cast<QPushButton*>(sender())));
    if (k < 0 || k >= c.sliders.size() || !s_textures)
        return;
    HDRSlider* slider = c.sliders[k];
    const int value = s_textures->selectFor(slider);
    if (value < 0)
        return;
    slider->setValueSilently(value);
    // The value was set silently, so the signal is sent by hand to report the choice.
    emit slider->valueUpdated();
}

// ---- real-time slider preview -------------------------------------------------------------------------------

void HDRPostProcessingDockWidget::sliderButtonPressed() {
    // Taken at the very start, because a dialog and a round of event processing come before its
    // use in step 5.
    QObject* from = sender();
    CApplicationSettings* settings = CApplicationSettings::instance();
    // 1. The preview runs on the preview-size picture only.
    if (!settings->previewMode) {
        if (!ask(tr("Titel Echtzeit-Wiedergabe"), tr("Message Echtzeit-Wiedergabe nur im Preview Mode")))
            return;
        if (s_preview)
            s_preview->togglePreviewMode();
    }
    // From here until the click returns the preview is an operation: what opens from outside (a drop, a
    // later start's hand-over) waits for it, also in its last step, where playback has already ended but
    // events are processed and the last frame is still to come.
    const HDROperationGate::Hold operation;
    // 2.
    if (HDRStatistic* statistic = IMainWindowServices::current()->statistic())
        statistic->add(QStringLiteral("m_iAnimModeUsed"), 1);
    // 3. Restored, and the playback flag and stop request cleared, on every way out.
    PlaybackSession session;
    // 4.
    IMainWindowServices::current()->markProjectModified();
    // Pending events are handled before the playback flag goes up. Clearing the stop request after
    // that also discards one that was left over or arrived during this call. From here on, early
    // returns rely on the session to lower the flag.
    QCoreApplication::processEvents();
    MP_UI_SetPlayback(1);
    MP_UI_SetPlaybackStop(0);

    // 5.
    const int row = m_pChosenList->currentRow();
    const int t = operatorIndexOfRow(row);
    if (t < 0)
        return;
    const SOperatorControls& c = m_arrOperatorControls[t];
    const int k = int(c.sliderButtons.indexOf(qobject_cast<QPushButton*>(from)));
    if (k < 0 || k >= c.sliders.size())
        return;
    HDRSlider* slider = c.sliders[k];
    const float start = slider->relativeValue();
    float g = start;
    // Time still owed from the last computed frame, in milliseconds. After a frame of 10 ms the
    // next two steps are skipped (10, 6.5, 3.0) and the third computes again, which sets a new
    // value. The slider moves in skipped steps too, so slow frames make the motion coarser, not
    // longer in steps.
    double e = 0.0;
    constexpr int kSteps = 1500;
    for (int step = 0; step < kSteps; ++step) {
        QCoreApplication::processEvents();
        if (s_playbackStepHook)
            s_playbackStepHook(step, false);
        const bool stopped = MP_UI_GetPlaybackStop() != 0;
        // Playback ends after the full number of steps, on a stop request, or when something else
        // has cleared the playback flag. The last step is never skipped, so a final frame is
        // always attempted.
        const bool last = step == kSteps - 1 || stopped || MP_UI_GetPlayback() == 0;

        // 1500 steps of 1/750 add 2.0, one full trip up and down. The next line folds g back into
        // 0 to 1: 1.4 becomes 0.6 and 2.1 becomes 0.1. Starting at 0.25, the slider rises to 1,
        // falls to 0 and climbs back to 0.25.
        g = float(g + 1.0f / 750.0f);
        slider->setRelativeValue(g <= 1.0f ? g : g <= 2.0f ? 2.0f - g : g - 2.0f);
        if (last) {
            // Settings and flag are reset before the final frame is requested, so it is computed
            // outside playback. After a stop request the slider keeps the position it reached;
            // otherwise it returns exactly to its start, free of accumulated rounding.
            session.restore();
            MP_UI_SetPlayback(0);
            if (!stopped)
                slider->setRelativeValue(start);
            QCoreApplication::processEvents();
            if (s_playbackStepHook)
                s_playbackStepHook(step, true);
        } else if (e >= 3.5) {
            // The frame is skipped: each step stands for 3.5 ms of computing time.
            e -= 3.5;
            continue;
        }

        const double began = SliderClock::now();
        // The stack may have changed while events were processed.
        if (m_pCurrentPostProcessing && size_t(row) < m_pCurrentPostProcessing->m_operators.size()) {
            std::vector<SParameter>& params = m_pCurrentPostProcessing->m_operators[size_t(row)].parameters;
            const int s = slotIndex(c, kSliders, k);
            if (size_t(s) < params.size()) {
                // The position goes directly into the slot, so the preview does not depend on a
                // signal from the slider. The stack is marked and an update requested only while
                // the row is ticked.
                params[size_t(s)].pfValues[0] = slider->relativeValue();
                const QListWidgetItem* item = m_pChosenList->item(row);
                if (item && item->checkState() == Qt::Checked) {
                    markCurrentStack(true);
                    emit updateCurrentPostProcessing();
                }
            }
        }
        // Covers the write and whatever runs directly inside the emitted signal; this time decides
        // how many of the following steps are skipped.
        e = SliderClock::since(began);
        MP_UI_SetPlaybackFrameTime(float(e));

        if (s_preview)
            s_preview->setPlaybackText(slider->name() + QString(" %1").arg(slider->value()) + slider->unit());
        if (last)
            break;
    }
    // 6. (the session restores the settings again)
}
