// Editing the current stack from the post-processing dock: controls written back into their slots with the
// marking thresholds, check states and the stack commands, removing, resetting and reordering, the shape
// and texture buttons, and the real-time slider preview.
#include "editing_support.h"
#include "operators_support.h"

#include "engine/mp_settings.h"
#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"
#include "model/services/HDRStatistic.h"
#include "support/dialog_seam_double.h"
#include "support/main_window_double.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using oktest::DockTest;
using Answer = IDialogSeam::Answer;

// "Zwei": slots 0 Radius (0..1000 px), 1 Eins (0..100 %), 2 Textur (texture slots 1..8), 3 position,
// 4 layer, 5 geometry. "Ohne": one slider and a geometry, no layer.
const char* const kEditDescription = R"(
<operator visible="1" version="0" name="Zwei" kernel="MP_calcPixelTwo" type="enhance" pano="1">
  <slider visible="1" version="0" style=" " tooltip="t" name="Radius" low="a" high="b" unit="px" min="0" max="1000" default="0.3" grating="0"/>
  <slider visible="1" version="0" style=" " tooltip="t" name="Eins" low="a" high="b" unit="%" min="0" max="100" default="0.5" grating="0"/>
  <slider visible="1" version="0" style=" " tooltip="t" name="Textur" low="a" high="b" unit=" " min="1" max="8" default="0" grating="0" hastexture="1"/>
  <position visible="1" version="0" tooltip="t" name="Pos" type="0" x="0.2" y="0.6"/>
  <combo visible="1" version="0" tooltip="t"/>
  <geometry visible="1" version="0" tooltip="t" name="Form"/>
</operator>
<operator visible="1" version="0" name="Ohne" kernel="MP_calcPixelPlain" type="smooth" pano="1">
  <slider visible="1" version="0" style=" " tooltip="t" name="Eins" low="a" high="b" unit="%" min="0" max="100" default="0.5" grating="0"/>
  <geometry visible="1" version="0" tooltip="t" name="Form"/>
</operator>
)";

// Fixture for editing tests. The dock works on the test's own stack, questions go to a recording
// dialog double that gives a prepared answer, and services records calls meant for the main
// window. Tests change a control, or write a slot directly, and then compare slots, flags and the
// number of reports.
class StackEditing : public DockTest {
protected:
    void SetUp() override {
        DockTest::SetUp();
        // The seam is handed the address of a fixture member, so TearDown has to withdraw it
        // before that member is destroyed.
        IDialogSeam::install(&dialogs);
    }
    void TearDown() override {
        IDialogSeam::install(nullptr);
        DockTest::TearDown();
    }

    // The dock with a stack of the given operators (all checked), row 0 selected.
    void makeStack(std::initializer_list<const char*> kernels) {
        build(oktest::writeDescription(dir, kEditDescription));
        dock->loadPostProcessing(&stack);
        for (const char* kernel : kernels)
            dock->addNewOperator(browserItem(kernel));
        // Row 0 is selected explicitly, so each test starts from the same row however many
        // operators were added.
        dock->selectOperator(0);
        // Both flags are cleared last, so anything set while the stack was being built cannot be
        // mistaken for an effect of the test.
        stack.m_bModified = false;
        stack.m_bSharedSettingsChanged = false;
    }
    // Controls belong to the operator description and not to the row: two rows with the same
    // kernel share one set of controls, which shows the selected row.
    const SOperatorControls& controls(const char* kernel) const { return dock->m_arrOperatorControls[templateOf(kernel)]; }
    // The pointer leads into the operator vector itself. Fetch it again after rows are added,
    // removed or reordered, because it may then be dangling or point at another operator.
    float* slot(int row, int s) { return stack.m_operators[size_t(row)].parameters[size_t(s)].pfValues; }
    QListWidgetItem* item(int row) const { return dock->m_pChosenList->item(row); }
    // Goes through the list item, so the change reaches the dock by the item's change signal as a
    // click on the check box would.
    void setChecked(int row, bool on) { item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
    // A slider step as the user makes it: the value changes and the control reports it.
    static void moveSlider(HDRSlider* slider, int value) {
        // The value is set without a signal and the signal is then emitted by hand, which gives
        // one report for each step; the tests count these.
        slider->setValueSilently(value);
        emit slider->valueUpdated();
    }

    QTemporaryDir dir;
    oktest::RecordingDialogSeam dialogs;
    oktest::RecordingMainWindow services;
    CPostProcessing stack;
};

// ---- write-back

TEST_F(StackEditing, SliderStepsStoreAndMarkFromATwoThousandthOfTheRange) {
    makeStack({"MP_calcPixelTwo"});
    HDRSlider* radius = controls("MP_calcPixelTwo").sliders[0];
    // The description's default of 0.3 on a range of 0 to 1000 gives 300, the base for the
    // differences below.
    ASSERT_EQ(radius->value(), 300);
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    // The steps build on each other: 300 to 301 is a difference of 0.001 and does not mark, 301 to
    // 303 is 0.002 and marks, 303 to 302 is 0.001 again, and 302 to 300 is 0.002 downwards.
    // Changing their order changes the expected marks.
    struct Step {
        int value;
        bool marks;
    };
    // 0.1 % of the range stores and reports but does not mark; 0.2 % marks, up or down.
    for (const Step& s : {Step{301, false}, Step{303, true}, Step{302, false}, Step{300, true}}) {
        // The flag has to be cleared before each step, or a mark from an earlier step would still
        // be there.
        stack.m_bModified = false;
        const int before = updates.count();
        moveSlider(radius, s.value);
        // Slots hold the position relative to the slider's range, so 301 px is stored as 0.301.
        EXPECT_FLOAT_EQ(slot(0, 0)[0], float(s.value) / 1000.0f) << s.value;
        EXPECT_EQ(stack.m_bModified, s.marks) << s.value;
        EXPECT_EQ(updates.count(), before + 1) << s.value;
    }
    // A step by hand leaves the shared settings flag alone, while the frames of a real-time run
    // see it set.
    EXPECT_FALSE(stack.m_bSharedSettingsChanged);
}

TEST_F(StackEditing, LayerChangesMarkFromAThousandthAndRedrawTheIcon) {
    // The icon is checked by its theme name below, so the theme guard has to live until the end of
    // the test.
    oktest::IconThemeGuard theme;
    makeStack({"MP_calcPixelTwo"});
    const SOperatorControls& c = controls("MP_calcPixelTwo");
    QComboBox* combo = c.blendCombos[0];
    QDoubleSpinBox* opacity = c.opacityBoxes[0];
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    // A difference below 0.001 stores without marking; 100 -> 99 marks.
    slot(0, 4)[1] = 99.0005f;
    // The slot was written behind the box's back: the box still goes from 100 to 99 and emits its
    // signal, but the stored value differs by only 0.0005. This separates the marking threshold
    // from the box's own change detection.
    opacity->setValue(99.0);
    EXPECT_FLOAT_EQ(slot(0, 4)[1], 99.0f);
    EXPECT_FALSE(stack.m_bModified);
    EXPECT_EQ(updates.count(), 1);
    opacity->setValue(100.0);
    // Going back up to 100 is a full step and marks too, so the flag is cleared before the step
    // that is being tested.
    stack.m_bModified = false;
    opacity->setValue(99.0);
    EXPECT_TRUE(stack.m_bModified);
    // One report for each of the three box changes, including the one that did not mark.
    EXPECT_EQ(updates.count(), 3);

    // A blend method other than normal: the row's id is stored and the icon shows it.
    int lighten = -1;
    // The row is looked up by its item data, the blend id that ends up in the slot, and not by its
    // index, so the test does not depend on the order of the combo box.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toInt() == 1)
            lighten = i;
    ASSERT_GE(lighten, 0);
    stack.m_bModified = false;
    combo->setCurrentIndex(lighten);
    // The layer slot holds the blend id in value 0 and the opacity in percent in value 1. Changing
    // the method must leave the 99 set above untouched.
    EXPECT_EQ(slot(0, 4)[0], 1.0f);
    EXPECT_EQ(slot(0, 4)[1], 99.0f);
    EXPECT_TRUE(stack.m_bModified);
    EXPECT_EQ(item(0)->icon().name(), "Layer_01_lighten");
}

// An unchecked operator adds nothing to the picture, so edits to it are stored but neither mark
// the stack nor ask for a recompute. Switching the check state itself changes the picture and does
// both.
TEST_F(StackEditing, UncheckedOperatorStoresSilentlyAndOnlyCheckChangesReport) {
    oktest::IconThemeGuard theme;
    makeStack({"MP_calcPixelTwo"});
    const SOperatorControls& c = controls("MP_calcPixelTwo");
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    setChecked(0, false);
    EXPECT_EQ(updates.count(), 1) << "unchecking reports once";
    EXPECT_FALSE(stack.m_operators[0].bActive);
    EXPECT_TRUE(stack.m_bModified);
    stack.m_bModified = false;

    // One control of each kind is edited: slider, opacity and position. Their values must reach
    // the slots even though the row is off, or they would be lost when it is checked again.
    moveSlider(c.sliders[0], 900);
    c.opacityBoxes[0]->setValue(40.0);
    c.positions[0]->setPoint(0.7f, 0.1f, 0);
    // Setting a point alone does not stand for a user's edit here; the picker has to report it
    // before the dock is expected to store it.
    c.positions[0]->emitValueUpdated();
    EXPECT_FLOAT_EQ(slot(0, 0)[0], 0.9f);
    EXPECT_FLOAT_EQ(slot(0, 4)[1], 40.0f);
    EXPECT_FLOAT_EQ(slot(0, 3)[0], 0.7f);
    EXPECT_FALSE(stack.m_bModified);
    EXPECT_EQ(updates.count(), 1);

    // Item changes that keep the check state report nothing.
    item(0)->setIcon(QIcon::fromTheme("Layer_xx_impossible"));
    // QListWidget emits itemChanged for icons and tool tips as well, so the count can stay at 1
    // only if such changes are told apart from a new check state.
    item(0)->setToolTip("x");
    EXPECT_EQ(updates.count(), 1);
    setChecked(0, true);
    EXPECT_EQ(updates.count(), 2);
    EXPECT_TRUE(stack.m_operators[0].bActive);
}

// Covers both picker kinds, the position in slot 3 and the geometry in slot 5, with the first two,
// a middle and the last of the 128 points, so a copy that stops early is noticed.
TEST_F(StackEditing, PickerStoresAllItsValues) {
    makeStack({"MP_calcPixelTwo"});
    const SOperatorControls& c = controls("MP_calcPixelTwo");
    for (HDRPositionPicker* picker : {c.positions[0], c.geometries[0]}) {
        for (unsigned i : {0u, 1u, 63u, 127u})
            picker->setPoint(0.01f * float(i + 1), 0.5f - 0.003f * float(i), i);
        picker->emitValueUpdated();
        float expected[MP_MAX_PARAMETERSETS];
        picker->getValues(expected);
        const int s = picker == c.positions[0] ? 3 : 5;
        // The whole array is compared byte by byte, so points that were not set must match the
        // picker as well.
        EXPECT_EQ(0, std::memcmp(slot(0, s), expected, sizeof expected)) << "slot " << s;
        // Points are stored as x, y pairs, so y of point 127 is value 2 * 127 + 1 = 255, here 0.5
        // - 0.381 = 0.119.
        EXPECT_FLOAT_EQ(slot(0, s)[255], 0.5f - 0.003f * 127.0f) << "slot " << s;
    }
}

// ---- commands

// The four stack commands, as the chosen list's context menu runs them (their buttons are built hidden).
TEST_F(StackEditing, StackCommandsSetEveryCheckStateAndReportOnce) {
    makeStack({"MP_calcPixelTwo", "MP_calcPixelPlain", "MP_calcPixelTwo", "MP_calcPixelPlain"});
    _QListWidget* list = dock->m_pChosenList;
    struct Case {
        const char* name;
        QAction* action;
        int selected; // -1: none
        std::vector<bool> before;
        std::vector<bool> after;
    };
    // With no row selected, "up to" checks just the first row and "only" clears all of them. The
    // before states differ from the after states in each case, so a command that does nothing
    // would fail.
    const Case cases[] = {
        {"all on", list->m_pFilterAllActivateAct, 2, {false, true, false, false}, {true, true, true, true}},
        {"up to, none selected", list->m_pFilterAllToggleAct, -1, {false, false, true, true},
         {true, false, false, false}},
        {"up to row 2", list->m_pFilterAllToggleAct, 2, {false, false, false, true}, {true, true, true, false}},
        {"only row 1", list->m_pFilterAllSingleAct, 1, {true, false, true, true}, {false, true, false, false}},
        {"only, none selected", list->m_pFilterAllSingleAct, -1, {true, true, true, true},
         {false, false, false, false}},
        {"all off", list->m_pFilterAllDeactivateAct, 0, {true, false, true, true}, {false, false, false, false}},
    };
    dock->scrollArea()->ensureWidgetVisible(list);
    // Scrolling has to be processed before click coordinates are taken from the list, or the click
    // could land beside the row.
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        for (int r = 0; r < 4; ++r)
            setChecked(r, c.before[size_t(r)]);
        ASSERT_TRUE(oktest::rightClick(list, oktest::centreOf(list, 3)).opened) << c.name;
        // The right click on row 3 may select it, so the selection is cleared and set to the
        // case's row only after the menu has been opened.
        list->clearSelection();
        if (c.selected >= 0)
            list->item(c.selected)->setSelected(true);
        // The flag is cleared and the spies are created after the check states are prepared,
        // because preparing them goes through the item signals and would be counted.
        stack.m_bModified = false;
        QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
        QSignalSpy itemChanges(list, &QListWidget::itemChanged);
        c.action->trigger();
        EXPECT_EQ(updates.count(), 1) << c.name;
        // The command sets several check states without one itemChanged reaching the outside. If
        // each row signalled its change, the stack could be reported once per row and not once per
        // command.
        EXPECT_EQ(itemChanges.count(), 0) << c.name;
        EXPECT_TRUE(stack.m_bModified) << c.name;
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(list->item(r)->checkState() == Qt::Checked, c.after[size_t(r)]) << c.name << " row " << r;
            EXPECT_EQ(stack.m_operators[size_t(r)].bActive, c.after[size_t(r)]) << c.name << " row " << r;
        }
        // The dock's own copy of the flags has to agree with both the list and the stack, since it
        // is a third place where the check state is kept.
        EXPECT_EQ(dock->m_arrActiveFlags, QVector<bool>(c.after.begin(), c.after.end())) << c.name;
    }
    // The last case switches everything off, which is why the title counts 0 of 4 here.
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (0/4)"));
}

TEST_F(StackEditing, RemovingAsksAndReportsOnlyForACheckedRow) {
    makeStack({"MP_calcPixelTwo", "MP_calcPixelPlain", "MP_calcPixelTwo"});
    // With row 1 unchecked, removing it leaves the picture as it was. Once it is gone, the checked
    // third operator moves up to row 1, so the same row number serves both outcomes.
    setChecked(1, false);
    stack.m_bModified = false;
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    struct Case {
        int row;
        Answer answer;
        size_t operatorsAfter;
        int reports;
    };
    // The text is taken now because the item is gone by the time the question is checked.
    const QString removedText = item(1)->text();
    // Trace: Reject and Escape keep all 3 operators, the first Accept removes the unchecked row
    // without a report, and the second removes the checked row that moved up, with one report.
    for (const Case& c : {Case{1, Answer::Reject, 3, 0}, Case{1, Answer::Escape, 3, 0}, Case{1, Answer::Accept, 2, 0},
                          Case{1, Answer::Accept, 1, 1}}) {
        dialogs.answer(c.answer);
        const int before = updates.count();
        // A double click on the row asks to remove it.
        _QListWidget* list = dock->m_pChosenList;
        dock->scrollArea()->ensureWidgetVisible(list);
        QCoreApplication::processEvents();
        // The click is sent to the window, so the row's centre has to be mapped from the list's
        // viewport to window coordinates.
        const QPoint at = list->viewport()->mapTo(window.get(), oktest::centreOf(list, c.row));
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        EXPECT_EQ(stack.m_operators.size(), c.operatorsAfter);
        EXPECT_EQ(dock->m_pChosenList->count(), int(c.operatorsAfter));
        EXPECT_EQ(updates.count() - before, c.reports);
    }
    const auto asked = dialogs.of(oktest::RecordingDialogSeam::Kind::Question);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].question.title, "Operator entfernen");
    EXPECT_EQ(asked[0].question.text, "Soll der Operator \"" + removedText + "\" aus der Liste entfernt werden?");
    EXPECT_EQ(asked[0].question.acceptText, "Ja");
    EXPECT_EQ(asked[0].question.rejectText, "Nein");
    // The two accepted removals took the second and third operators, so the first one is left,
    // still checked.
    EXPECT_EQ(stack.m_operators[0].Kernel, "MP_calcPixelTwo");
    EXPECT_EQ(dock->m_arrActiveFlags, QVector<bool>({true}));
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (1/1)"));
}

TEST_F(StackEditing, RemovingAllEmptiesListAndStack) {
    makeStack({"MP_calcPixelTwo", "MP_calcPixelPlain", "MP_calcPixelTwo"});
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    dialogs.answer(Answer::Reject);
    // Called directly first, to show that the question is part of the method; the second attempt
    // comes through the context menu and is asked as well.
    dock->removeAllOperators();
    EXPECT_EQ(stack.m_operators.size(), 3u);
    EXPECT_EQ(updates.count(), 0);

    // The list's context menu offers it too.
    dialogs.answer(Answer::Accept);
    dock->scrollArea()->ensureWidgetVisible(dock->m_pChosenList);
    QCoreApplication::processEvents();
    ASSERT_TRUE(oktest::rightClick(dock->m_pChosenList, oktest::centreOf(dock->m_pChosenList, 1)).opened);
    dock->m_pChosenList->m_pRemoveAllAct->trigger();
    EXPECT_TRUE(stack.m_operators.empty());
    EXPECT_EQ(dock->m_pChosenList->count(), 0);
    EXPECT_TRUE(dock->m_pOperatorPages->isHidden());
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (0/0)"));
    EXPECT_TRUE(dock->m_arrActiveFlags.isEmpty());
    EXPECT_TRUE(stack.m_bModified);
    // Three checked rows go with a single report, not one for each row.
    EXPECT_EQ(updates.count(), 1);
    const auto asked = dialogs.of(oktest::RecordingDialogSeam::Kind::Question);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].question.title, "Alle Operatoren entfernen");
    EXPECT_EQ(asked[1].question.text, "Sollen alle Operatoren aus der Liste entfernt werden?");
}

TEST_F(StackEditing, ResettingAnUnselectedRowWritesThePageDefaults) {
    makeStack({"MP_calcPixelTwo", "MP_calcPixelTwo"});
    const SOperatorControls& c = controls("MP_calcPixelTwo");
    // The values are written straight to the slots of both rows, all away from the defaults, so
    // that a reset of either row is visible.
    for (int row : {0, 1}) {
        slot(row, 0)[0] = 0.9f;
        slot(row, 1)[0] = 0.1f;
        slot(row, 3)[0] = 0.75f;
        slot(row, 4)[0] = 1.0f;
        slot(row, 4)[1] = 30.0f;
        slot(row, 5)[3] = 0.4f;
    }
    dock->selectOperator(0);
    setChecked(1, false);
    stack.m_bModified = false;
    // A full copy, values included, because the slots of the selected row are compared with it
    // after the other row is reset.
    const std::vector<SParameter> selectedBefore = stack.m_operators[0].parameters;
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    // Both rows share one page and row 0 is selected. The defaults go on the page and are written
    // to row 1, and while that happens the controls must not write them to row 0.
    dock->resetOperator(item(1));
    EXPECT_NEAR(slot(1, 0)[0], 0.3f, 1e-6f);
    EXPECT_NEAR(slot(1, 1)[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(slot(1, 3)[0], 0.2f);
    EXPECT_FLOAT_EQ(slot(1, 3)[1], 0.6f);
    // Blend id 0 with 100 percent opacity is the default layer.
    EXPECT_EQ(slot(1, 4)[0], 0.0f);
    EXPECT_EQ(slot(1, 4)[1], 100.0f);
    EXPECT_EQ(slot(1, 5)[3], 0.0f);
    EXPECT_EQ(updates.count(), 0) << "an unchecked row is not recomputed";
    EXPECT_FALSE(stack.m_bModified);
    // The selected instance keeps its values while the page shows the defaults.
    for (size_t s = 0; s < selectedBefore.size(); ++s)
        EXPECT_EQ(0, std::memcmp(stack.m_operators[0].parameters[s].pfValues, selectedBefore[s].pfValues,
                                 sizeof selectedBefore[s].pfValues))
            << "slot " << s;
    EXPECT_EQ(c.sliders[0]->value(), 300);
    EXPECT_EQ(c.blendCombos[0]->currentIndex(), 0);
    EXPECT_EQ(c.opacityBoxes[0]->value(), 100.0);

    // Resetting the selected row now stores the defaults in its own slots, and because it is
    // checked this marks the stack and reports once.
    dock->resetOperator(item(0));
    EXPECT_EQ(updates.count(), 1) << "a checked row is recomputed";
    EXPECT_TRUE(stack.m_bModified);
}

TEST_F(StackEditing, MovingAnUncheckedRowReordersTheStackWithoutReport) {
    makeStack({"MP_calcPixelTwo", "MP_calcPixelPlain", "MP_calcPixelTwo"});
    // Rows 0 and 2 have the same kernel, so this value is what tells them apart after the move.
    slot(2, 0)[0] = 0.77f;
    setChecked(2, false);
    stack.m_bModified = false;
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    dock->scrollArea()->ensureWidgetVisible(dock->m_pChosenList);
    QCoreApplication::processEvents();
    _QListWidget* list = dock->m_pChosenList;
    ASSERT_TRUE(oktest::rightClick(list, oktest::centreOf(list, 2)).opened);
    list->m_pTopAct->trigger();

    ASSERT_EQ(stack.m_operators.size(), 3u);
    // Read through slot again, since the operator now stands at index 0. The order goes from 0, 1,
    // 2 to 2, 0, 1.
    EXPECT_FLOAT_EQ(slot(0, 0)[0], 0.77f);
    EXPECT_FALSE(stack.m_operators[0].bActive);
    EXPECT_EQ(stack.m_operators[1].Kernel, "MP_calcPixelTwo");
    EXPECT_EQ(stack.m_operators[2].Kernel, "MP_calcPixelPlain");
    // The check states travel with their operators; the flags would otherwise describe the wrong
    // rows.
    EXPECT_EQ(dock->m_arrActiveFlags, QVector<bool>({false, true, true}));
    EXPECT_EQ(updates.count(), 0);
    EXPECT_FALSE(stack.m_bModified);
}

TEST_F(StackEditing, AnOrderMapThatIsNoPermutationRebuildsTheListFromTheStack) {
    makeStack({"MP_calcPixelTwo", "MP_calcPixelPlain"});
    // The maps break the rule in four ways: too few entries, a duplicate, an index past the end
    // and a negative index. Applying any of them would lose or repeat an operator or read outside
    // the stack.
    for (const QVector<int>& map : {QVector<int>{0}, QVector<int>{1, 1}, QVector<int>{0, 2}, QVector<int>{-1, 0}}) {
        ListOrderMap = map;
        // The signal carries no order itself; the map has to be set before it is emitted.
        emit dock->m_pChosenList->orderChanged();
        ASSERT_EQ(stack.m_operators.size(), 2u);
        EXPECT_EQ(stack.m_operators[0].Kernel, "MP_calcPixelTwo");
        EXPECT_EQ(stack.m_operators[1].Kernel, "MP_calcPixelPlain");
        ASSERT_EQ(dock->m_pChosenList->count(), 2);
        EXPECT_EQ(dock->m_pChosenList->item(1)->text(), "Ohne");
    }
}

// ---- shapes and textures

TEST_F(StackEditing, ShapesAreCopiedPastedAndDeletedAfterAQuestion) {
    oktest::IconThemeGuard theme;
    makeStack({"MP_calcPixelTwo", "MP_calcPixelTwo"});
    const SOperatorControls& two = controls("MP_calcPixelTwo");
    const SOperatorControls& plain = controls("MP_calcPixelPlain");
    HDRPositionPicker* picker = two.geometries[0];
    // Pasting starts disabled on both pages, as nothing has been copied yet.
    for (QPushButton* paste : {two.geometryPasteButtons[0], plain.geometryPasteButtons[0]})
        EXPECT_FALSE(paste->isEnabled());
    // The first, a middle and the last of the 32 shapes are set. The fourth argument, y of the
    // second corner, depends on k, so shapes that end up in the wrong place are noticed.
    for (int k : {0, 17, 31})
        picker->setQuad(0.1f, 0.2f, 0.3f, 0.2f + 0.01f * float(k), 0.3f, 0.4f, 0.1f, 0.4f, k);

    oktest::clickThroughWindow(dock, two.geometryCopyButtons[0]);
    for (QPushButton* paste : {two.geometryPasteButtons[0], plain.geometryPasteButtons[0]})
        EXPECT_TRUE(paste->isEnabled()) << "every page may paste";
    // The clipboard holds 32 shapes of 8 floats each, so shape k starts at 8 * k; shapes that were
    // not set are compared as well.
    for (int k = 0; k < 32; ++k) {
        float q[8];
        picker->getQuad(q, q + 1, q + 2, q + 3, q + 4, q + 5, q + 6, q + 7, k);
        EXPECT_EQ(0, std::memcmp(dock->m_pfGeometryClipboard + 8 * k, q, sizeof q)) << "shape " << k;
    }
    // Shape 17 has 0.2 + 0.17 = 0.37 as its fourth value, at index 8 * 17 + 3 = 139.
    EXPECT_FLOAT_EQ(dock->m_pfGeometryClipboard[8 * 17 + 3], 0.37f);

    // The second instance: a declined paste changes nothing, an accepted one stores the shapes.
    dock->selectOperator(1);
    // The second instance must start without this shape, or the declined paste below would prove
    // nothing.
    ASSERT_EQ(slot(1, 5)[8 * 17 + 3], 0.0f);
    stack.m_bModified = false;
    dialogs.answer(Answer::Reject);
    oktest::clickThroughWindow(dock, two.geometryPasteButtons[0]);
    EXPECT_EQ(slot(1, 5)[8 * 17 + 3], 0.0f);
    dialogs.answer(Answer::Accept);
    oktest::clickThroughWindow(dock, two.geometryPasteButtons[0]);
    EXPECT_FLOAT_EQ(slot(1, 5)[8 * 17 + 3], 0.37f);
    EXPECT_TRUE(stack.m_bModified);
    // The icon gains the selective mark once the instance has shapes and loses it again when they
    // are deleted.
    EXPECT_EQ(item(1)->icon().name(), "Layer_00_normal+selective");

    dialogs.answer(Answer::Reject);
    oktest::clickThroughWindow(dock, two.geometryDeleteButtons[0]);
    EXPECT_FLOAT_EQ(slot(1, 5)[8 * 17 + 3], 0.37f);
    dialogs.answer(Answer::Accept);
    oktest::clickThroughWindow(dock, two.geometryDeleteButtons[0]);
    for (int i = 0; i < MP_MAX_PARAMETERSETS; ++i)
        ASSERT_EQ(slot(1, 5)[i], 0.0f) << i;
    EXPECT_EQ(item(1)->icon().name(), "Layer_00_normal");

    const auto asked = dialogs.of(oktest::RecordingDialogSeam::Kind::Question);
    // Paste and delete were each declined once and accepted once, so entries 0 and 2 are the first
    // question of each kind.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].question.title, QString::fromUtf8("Geometrien einfügen"));
    EXPECT_EQ(asked[0].question.text,
              QString::fromUtf8("Sollen alle Geometrien aus dem Zwischenspeicher eingefügt werden?"));
    EXPECT_EQ(asked[2].question.title, QString::fromUtf8("Alle Geometrien löschen"));
    EXPECT_EQ(asked[2].question.text, QString::fromUtf8("Sollen alle Geometrien für diesen Effekt entfernt werden?"));
}

TEST_F(StackEditing, EditInFullSizeModeSwitchesThePreviewAroundThePainter) {
    makeStack({"MP_calcPixelTwo"});
    oktest::PreviewDouble preview;
    oktest::PainterDouble painter;
    // Stands in for the user painting: a shape is set and reported while the painter is open.
    painter.onExec = [](HDRPositionPicker* p) {
        p->setQuad(0.2f, 0.2f, 0.5f, 0.2f, 0.5f, 0.5f, 0.2f, 0.5f, 0);
        p->emitValueUpdated();
    };
    const SOperatorControls& c = controls("MP_calcPixelTwo");
    struct Case {
        bool previewMode;
        int toggles;
    };
    // With the preview mode off it is switched on for the painter and back off afterwards, 2
    // toggles; with it already on, nothing is switched.
    for (const Case& k : {Case{false, 2}, Case{true, 0}}) {
        oktest::PreviewModeGuard mode(k.previewMode);
        preview.toggles = 0;
        // Google Test allows one capture of stdout at a time, so each round has to fetch its
        // output before the next begins.
        testing::internal::CaptureStdout();
        oktest::clickThroughWindow(dock, c.geometryEditButtons[0]);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("corresponding GeometryPicker found\n"), std::string::npos);
        EXPECT_EQ(preview.toggles, k.toggles);
        EXPECT_TRUE(painter.previewModeDuring.back()) << "shapes are edited on the preview picture";
        EXPECT_EQ(CApplicationSettings::instance()->previewMode, k.previewMode);
        EXPECT_EQ(painter.pickers.back(), c.geometries[0]);
        EXPECT_EQ(painter.titles.back(), "Zwei");
    }
    // Value 2 is x of the second corner, which the painter set to 0.5.
    EXPECT_FLOAT_EQ(slot(0, 5)[2], 0.5f) << "the painter's shape is stored";
}

TEST_F(StackEditing, TextureChoiceSetsAndStoresTheSliderValue) {
    makeStack({"MP_calcPixelTwo"});
    oktest::TextureDouble textures;
    const SOperatorControls& c = controls("MP_calcPixelTwo");
    HDRSlider* texture = c.sliders[2];
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    const float before = slot(0, 2)[0];

    // With -1 as the answer no texture is chosen, so neither the slot nor the report count may
    // change.
    textures.answer = -1;
    oktest::clickThroughWindow(dock, c.sliderButtons[2]);
    ASSERT_EQ(textures.sliders.size(), 1u);
    EXPECT_EQ(textures.sliders[0], texture);
    EXPECT_EQ(slot(0, 2)[0], before);
    EXPECT_EQ(updates.count(), 0);

    textures.answer = 3;
    oktest::clickThroughWindow(dock, c.sliderButtons[2]);
    EXPECT_EQ(texture->value(), 3);
    // Compared with the slider's own relative value, so the test need not repeat how 1 to 8 is
    // mapped.
    EXPECT_FLOAT_EQ(slot(0, 2)[0], texture->relativeValue());
    EXPECT_EQ(updates.count(), 1);
}

// ---- real-time slider preview

// The clock the preview reads: the test moves it.
double g_clockNs = 0.0;
// Time stands still unless a test adds nanoseconds, which makes the number of frames in a run
// exact and independent of the machine.
double testClock() { return g_clockNs; }

// Runs the play button of the Radius slider against a clock the test controls. Each report from
// the dock is taken as one recomputed frame: the slot position and the settings in force are
// recorded, then onFrame may move the clock or ask for a stop, as a slow recompute or the user
// would.
class RealtimePreview : public StackEditing {
protected:
    void SetUp() override {
        StackEditing::SetUp();
        SliderClock::setNowFunction(&testClock);
        g_clockNs = 0.0;
        // Sample rate and kernel exponent are global and outlive the test, so they are saved here
        // and put back in TearDown.
        m_sampleRate = MP_UI_GetSampleRate();
        m_kernelExp = MP_UI_GetKernelExp();
        // The stack is built before the recorder is connected, so reports from adding operators do
        // not count as frames.
        makeStack({"MP_calcPixelTwo"});
        services.stats = &statistic;
        // The recompute: records the frame and lets the test act on it.
        connect = QObject::connect(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing, [this] {
            Frame f;
            f.position = slot(0, 0)[0];
            // The settings have to be read during the signal, because the run puts the user's
            // values back at its end.
            f.sampleRate = MP_UI_GetSampleRate();
            f.kernelExp = MP_UI_GetKernelExp();
            f.playback = MP_UI_GetPlayback();
            f.shared = stack.m_bSharedSettingsChanged;
            // The frame is stored before the callback runs, so the index passed on is that of the
            // frame just recorded, counted from 0.
            frames.push_back(f);
            if (onFrame)
                onFrame(int(frames.size()) - 1);
        });
    }
    void TearDown() override {
        // Disconnected first, so that nothing reported while the fixture is taken down reaches the
        // recorder.
        QObject::disconnect(connect);
        SliderClock::setNowFunction(nullptr);
        MP_UI_SetSampleRate(m_sampleRate);
        MP_UI_SetKernelExp(m_kernelExp);
        MP_UI_SetPlayback(0);
        MP_UI_SetPlaybackStop(0);
        StackEditing::TearDown();
    }
    HDRSlider* radius() const { return controls("MP_calcPixelTwo").sliders[0]; }
    QPushButton* play() const { return controls("MP_calcPixelTwo").sliderButtons[0]; }

    struct Frame {
        float position;
        float sampleRate;
        float kernelExp;
        int playback;
        bool shared;
    };
    std::vector<Frame> frames;
    std::function<void(int)> onFrame;
    QMetaObject::Connection connect;
    QTemporaryDir statisticDir;
    // Members are initialised in the order they are declared, so statisticDir has to stay above
    // this line.
    HDRStatistic statistic{statisticDir.path() + "/"};
    float m_sampleRate = 0.0f;
    float m_kernelExp = 0.0f;
};

TEST_F(RealtimePreview, PlaysTheSliderUpDownAndBackWithPreviewSettings) {
    oktest::PreviewModeGuard mode(true);
    oktest::PreviewDouble preview;
    // Slider and slot are set to the same start, so the run begins from one known position.
    radius()->setRelativeValue(0.3f);
    slot(0, 0)[0] = 0.3f;
    // Both values differ from those expected during the run, so switching them and restoring them
    // can both be seen.
    MP_UI_SetSampleRate(1.0f);
    MP_UI_SetKernelExp(2.0f);
    const int usedBefore = statistic.counter("m_iAnimModeUsed");

    oktest::clickThroughWindow(dock, play());

    // The run goes 0.7 up, 1.0 down and 0.3 back, twice the range in all; at 1/750 per step that
    // is 1500 steps.
    ASSERT_EQ(frames.size(), 1500u) << "every step computed while a recompute takes no time";
    const auto top = std::max_element(frames.begin(), frames.end(),
                                      [](const Frame& a, const Frame& b) { return a.position < b.position; });
    const auto bottom = std::min_element(frames.begin(), frames.end(),
                                         [](const Frame& a, const Frame& b) { return a.position < b.position; });
    // Step i stands at 0.3 + (i + 1) / 750: 1 near step 525, 0 near step 1275.
    EXPECT_EQ(top->position, 1.0f);
    // 0.7 * 750 = 525 steps to the top, which is index 524. The tolerance of 2 leaves room for
    // rounding.
    EXPECT_NEAR(double(top - frames.begin()), 524.0, 2.0);
    EXPECT_EQ(bottom->position, 0.0f);
    EXPECT_NEAR(double(bottom - frames.begin()), 1274.0, 2.0);
    // The last frame is left out of this check; it shows the start again and is tested separately
    // below.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        ASSERT_EQ(frames[i].sampleRate, 0.5f) << i;
        ASSERT_EQ(frames[i].kernelExp, 3.5f) << i;
        ASSERT_EQ(frames[i].playback, 1) << i;
        ASSERT_TRUE(frames[i].shared) << i;
    }
    EXPECT_FLOAT_EQ(frames.back().position, 0.3f) << "the last frame shows the start again";
    EXPECT_EQ(radius()->value(), 300);
    EXPECT_FLOAT_EQ(slot(0, 0)[0], 0.3f);
    EXPECT_EQ(MP_UI_GetSampleRate(), 1.0f);
    EXPECT_EQ(MP_UI_GetKernelExp(), 2.0f);
    EXPECT_EQ(MP_UI_GetPlayback(), 0);
    EXPECT_EQ(MP_UI_GetPlaybackStop(), 0);
    // Counted once for the run, not for each frame.
    EXPECT_EQ(statistic.counter("m_iAnimModeUsed"), usedBefore + 1);
    EXPECT_EQ(services.modified, 1);
    EXPECT_EQ(preview.toggles, 0);
    // There is one caption for each frame, so a frame's index also finds its caption.
    ASSERT_EQ(preview.captions.size(), 1500);
    EXPECT_EQ(preview.captions.back(), "Radius 300px");
    EXPECT_EQ(preview.captions.at(int(top - frames.begin())), "Radius 1000px");
    EXPECT_EQ(preview.captions.at(int(bottom - frames.begin())), "Radius 0px");

    // A kernel exponent above 3.5 stays for the run.
    frames.clear();
    MP_UI_SetKernelExp(5.0f);
    oktest::clickThroughWindow(dock, play());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().kernelExp, 5.0f);
    EXPECT_EQ(MP_UI_GetKernelExp(), 5.0f);
    EXPECT_EQ(statistic.counter("m_iAnimModeUsed"), usedBefore + 2);
}

TEST_F(RealtimePreview, ASlowFrameSkipsStepsAndAStopKeepsThePosition) {
    oktest::PreviewModeGuard mode(true);
    radius()->setRelativeValue(0.3f);
    slot(0, 0)[0] = 0.3f;
    // Frame 200 takes 10 ms: the two following steps are skipped (6.5 and 3.0 ms left). Frame 400 asks to stop.
    onFrame = [this](int i) {
        // Each step uses up 3.5 ms of the delay: 10 leaves 6.5, then 3.0, which is less than one
        // step, so the third step is computed again.
        if (i == 200)
            g_clockNs += 10.0e6;
        if (i == 400)
            MP_UI_SetPlaybackStop(1);
    };
    oktest::clickThroughWindow(dock, play());
    // Checked first as an assertion, because the lines below index up to frame 202 and a short run
    // would read past the end.
    ASSERT_GE(frames.size(), 402u);
    EXPECT_EQ(frames.size(), 402u) << "the step after the stop request is the last";
    const float stepSize = 1.0f / 750.0f;
    // Steps 201 and 202 are missing, so frame 201 is step 203 and lies three steps further on. The
    // tolerance allows for one whole pixel in 1000.
    EXPECT_NEAR(frames[201].position - frames[200].position, 3.0f * stepSize, 0.0011f);
    EXPECT_NEAR(frames[202].position - frames[201].position, stepSize, 0.0011f);
    // Frame 401 is step 403: the slider stays there.
    EXPECT_NEAR(radius()->relativeValue(), 0.3f + 404.0f * stepSize, 0.0011f);
    EXPECT_FLOAT_EQ(slot(0, 0)[0], radius()->relativeValue());
    EXPECT_EQ(MP_UI_GetPlayback(), 0);
    // The stop request is cleared as well, or it would end the next run early.
    EXPECT_EQ(MP_UI_GetPlaybackStop(), 0);
}

TEST_F(RealtimePreview, NoMatchingButtonLeavesPlaybackOffAndADeclinedQuestionRunsNothing) {
    oktest::PreviewDouble preview;
    // An unusual value, so that a run that changed the rate without restoring it would show.
    MP_UI_SetSampleRate(0.8f);
    {
        oktest::PreviewModeGuard mode(true);
        // The play button of a page that is not the current row's.
        frames.clear();
        // Clicked directly and not through the window, since the page of this operator is not the
        // one on display.
        controls("MP_calcPixelPlain").sliderButtons[0]->click();
        EXPECT_EQ(MP_UI_GetPlayback(), 0);
        EXPECT_EQ(MP_UI_GetPlaybackStop(), 0);
        EXPECT_EQ(MP_UI_GetSampleRate(), 0.8f);
        EXPECT_TRUE(frames.empty());
    }
    {
        oktest::PreviewModeGuard mode(false);
        const int modified = services.modified;
        const int used = statistic.counter("m_iAnimModeUsed");
        frames.clear();
        dialogs.answer(Answer::Reject);
        oktest::clickThroughWindow(dock, play());
        // A declined question must leave no trace: no frame, no switch of the mode, no
        // modification and no count in the statistic.
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(preview.toggles, 0);
        EXPECT_EQ(services.modified, modified);
        EXPECT_EQ(statistic.counter("m_iAnimModeUsed"), used);
        const auto asked = dialogs.of(oktest::RecordingDialogSeam::Kind::Question);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].question.title, "Titel Echtzeit-Wiedergabe");
        EXPECT_EQ(asked[0].question.text, "Message Echtzeit-Wiedergabe nur im Preview Mode");

        // Accepted: the preview mode is switched on and the run goes ahead.
        dialogs.answer(Answer::Accept);
        oktest::clickThroughWindow(dock, play());
        // One toggle only: the preview mode stays on after the run, unlike with the geometry
        // painter, which switches it back.
        EXPECT_EQ(preview.toggles, 1);
        EXPECT_EQ(frames.size(), 1500u);
    }
}

} // namespace
