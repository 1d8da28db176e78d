// Operator instances: adding from the browser, duplicating, the layer icons, loading a whole stack, and
// stack operators whose kernel no description carries.
#include "operators_support.h"

#include "gui/widgets/hdrpositionpicker.h"
#include "gui/widgets/hdrslider.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

using oktest::DockTest;

// The first operator has two sliders, a position and a blend combo, and each element becomes one
// slot in this order. The second has a single slider and no combo, which makes it the case without
// a layer slot.
const char* const kTwoSlidersPositionBlend = R"(
<operator visible="1" version="0" name="Zwei" kernel="MP_calcPixelTwo" type="enhance" pano="1">
  <slider visible="1" version="0" style=" " tooltip="t" name="Eins" low="a" high="b" unit="%" min="0" max="100" default="0.3" grating="0"/>
  <slider visible="1" version="0" style=" " tooltip="t" name="Zwei" low="a" high="b" unit="%" min="0" max="100" default="0.8" grating="0"/>
  <position visible="1" version="0" tooltip="t" name="Pos" type="0" x="0.2" y="0.6"/>
  <combo visible="1" version="0" tooltip="t"/>
</operator>
<operator visible="1" version="0" name="Ohne" kernel="MP_calcPixelPlain" type="smooth" pano="1">
  <slider visible="1" version="0" style=" " tooltip="t" name="Eins" low="a" high="b" unit="%" min="0" max="100" default="0.5" grating="0"/>
</operator>
)";

// Reduces the slots to their type numbers, so that one comparison checks their count, types and
// order. In these tests 0 is a slider, 1 a position and 5 the blend layer.
std::vector<int> kindsOf(const SOperator& op) {
    std::vector<int> kinds;
    for (const SParameter& p : op.parameters)
        kinds.push_back(p.eType);
    return kinds;
}

TEST_F(DockTest, DoubleClickAddsAnInstanceWithDefaultSlots) {
    QTemporaryDir dir;
    build(oktest::writeDescription(dir, kTwoSlidersPositionBlend));
    CPostProcessing stack;
    // The dock edits the caller's stack through this pointer, which is why the checks below can
    // read `stack` directly after a click.
    dock->loadPostProcessing(&stack);
    EXPECT_TRUE(dock->m_pOperatorPages->isHidden());
    // The spy is created after the load, so it counts just what adding the operator sends.
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    QListWidget* browser = dock->m_pFilterList;
    const int row = browser->row(browserItem("MP_calcPixelTwo"));
    // The click needs a row that is really on screen. The list is scrolled into view and the
    // events are processed before its position is worked out, since scrolling moves it.
    dock->scrollArea()->ensureWidgetVisible(browser);
    QCoreApplication::processEvents();
    // The event goes to the top-level window, not to the list, so the point is converted from the
    // list's viewport to window coordinates.
    const QPoint at = browser->viewport()->mapTo(window.get(), oktest::centreOf(browser, row));
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();

    ASSERT_EQ(stack.m_operators.size(), 1u);
    const SOperator& op = stack.m_operators[0];
    EXPECT_EQ(kindsOf(op), (std::vector<int>{0, 0, 1, 5}));
    // The default passes through a slider with whole steps from 0 to 100, so it may be off by
    // about one step of 0.01. The position below does not go through a slider and has to match as
    // a float.
    EXPECT_NEAR(op.parameters[0].pfValues[0], 0.3f, 0.011f);
    EXPECT_NEAR(op.parameters[1].pfValues[0], 0.8f, 0.011f);
    EXPECT_FLOAT_EQ(op.parameters[2].pfValues[0], 0.2f);
    EXPECT_FLOAT_EQ(op.parameters[2].pfValues[1], 0.6f);
    // A layer slot holds the blend method first and the opacity second, so a new instance starts
    // with the normal method at 100 percent.
    EXPECT_EQ(op.parameters[3].pfValues[0], 0.0f);
    EXPECT_EQ(op.parameters[3].pfValues[1], 100.0f);
    EXPECT_TRUE(op.bActive);
    EXPECT_EQ(op.label, "Zwei");
    EXPECT_TRUE(stack.m_bModified);
    // Adding also selects the new row and loads its page, but all of it must add up to one update.
    EXPECT_EQ(updates.count(), 1);

    ASSERT_EQ(dock->m_pChosenList->count(), 1);
    EXPECT_EQ(dock->m_pChosenList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dock->m_pChosenList->currentRow(), 0);
    EXPECT_TRUE(dock->m_pChosenList->item(0)->isSelected());
    EXPECT_FALSE(dock->m_pOperatorPages->isHidden());
    EXPECT_EQ(dock->m_pOperatorPages->currentIndex(), templateOf("MP_calcPixelTwo"));
    // The title counts the active filters first and then the total.
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (1/1)"));
    EXPECT_GE(highlights.count, 1);

    ASSERT_NE(dock->addNewOperator(browserItem("MP_calcPixelPlain")), nullptr);
    EXPECT_EQ(kindsOf(stack.m_operators[1]), (std::vector<int>{0})) << "no blend box, no layer slot";
    EXPECT_EQ(dock->m_pChosenList->currentRow(), 1);
}

TEST_F(DockTest, DuplicateOfAnInactiveInstanceIsActiveWithTheSameSlots) {
    QTemporaryDir dir;
    build(oktest::writeDescription(dir, kTwoSlidersPositionBlend));
    // A scratch stack lets the dock create an operator with correct slots. That operator is then
    // copied to a second stack and altered there, so the dock first meets the inactive state and
    // the odd values when it loads that stack.
    CPostProcessing scratch;
    dock->loadPostProcessing(&scratch);
    dock->addNewOperator(browserItem("MP_calcPixelTwo"));
    CPostProcessing stack;
    stack.m_operators = scratch.m_operators;
    stack.m_operators[0].bActive = false;
    // Both values differ from the defaults of 0.3 and 0, so a duplicate made from the description
    // instead of the instance would fail.
    stack.m_operators[0].parameters[0].pfValues[0] = 0.9f;
    stack.m_operators[0].parameters[3].pfValues[0] = 7.0f;
    dock->loadPostProcessing(&stack);
    ASSERT_EQ(dock->m_pChosenList->item(0)->checkState(), Qt::Unchecked);
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    dock->scrollArea()->ensureWidgetVisible(dock->m_pChosenList);
    QCoreApplication::processEvents();
    ASSERT_TRUE(oktest::rightClick(dock->m_pChosenList, oktest::centreOf(dock->m_pChosenList, 0)).opened);
    dock->m_pChosenList->m_pCopyAct->trigger();

    ASSERT_EQ(stack.m_operators.size(), 2u);
    const SOperator& copy = stack.m_operators[1];
    EXPECT_TRUE(copy.bActive);
    ASSERT_EQ(copy.parameters.size(), stack.m_operators[0].parameters.size());
    for (size_t k = 0; k < copy.parameters.size(); ++k) {
        EXPECT_EQ(copy.parameters[k].eType, stack.m_operators[0].parameters[k].eType);
        // Compares the whole value array bit for bit, including entries that this slot type has no
        // control for.
        EXPECT_EQ(0, std::memcmp(copy.parameters[k].pfValues, stack.m_operators[0].parameters[k].pfValues,
                                 sizeof copy.parameters[k].pfValues))
            << "slot " << k;
    }
    // The copy becomes active while its source stays switched off, so the title below reads 1 of
    // 2.
    EXPECT_FALSE(stack.m_operators[0].bActive);
    ASSERT_EQ(dock->m_pChosenList->count(), 2);
    EXPECT_EQ(dock->m_pChosenList->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(dock->m_pChosenList->currentRow(), 1);
    EXPECT_TRUE(stack.m_bModified);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (1/2)"));
}

TEST_F(DockTest, LayerIconsShowBlendAndShapes) {
    oktest::IconThemeGuard theme;
    QTemporaryDir dir;
    // Adds a geometry element after the combo in the first operator. Its slot comes last, at index
    // 4, and the blend layer stays at index 3.
    build(oktest::writeDescription(
        dir, QString(kTwoSlidersPositionBlend).replace(R"(<combo visible="1" version="0" tooltip="t"/>)",
                                                       R"(<combo visible="1" version="0" tooltip="t"/>)"
                                                       R"(<geometry visible="1" version="0" tooltip="t"/>)")));
    CPostProcessing stack;
    dock->loadPostProcessing(&stack);
    dock->addNewOperator(browserItem("MP_calcPixelTwo"));
    dock->addNewOperator(browserItem("MP_calcPixelPlain"));
    QListWidget* list = dock->m_pChosenList;
    EXPECT_EQ(list->item(0)->icon().name(), "Layer_00_normal");
    EXPECT_EQ(list->item(1)->icon().name(), "Layer_xx_impossible");
    EXPECT_EQ(list->item(1)->toolTip(),
              QString::fromUtf8("<H4><p>Layer Effekt: nicht verfügbar - tooltip MP_calcPixelPlain</p></H4><p></p>"));

    // The slots are changed directly in the stack, which the dock cannot notice, so the icons stay
    // as they are until `updateLayerIcons()` is called.
    stack.m_operators[0].parameters[3].pfValues[0] = 1.0f; // a blend method other than normal
    stack.m_operators[0].parameters[4].pfValues[0] = 0.1f; // one shape
    // A list widget normally reports a changed icon through the same signal as a changed check
    // mark, so an unblocked icon update could be taken for the user switching a filter.
    QSignalSpy changed(list, &QListWidget::itemChanged);
    dock->updateLayerIcons();
    EXPECT_EQ(list->item(0)->icon().name(), "Layer_01_lighten+selective");
    EXPECT_EQ(list->item(0)->toolTip(), "<H4><p>Layer Effekt: aktiv - tooltip MP_calcPixelTwo</p></H4><p></p>");
    EXPECT_EQ(changed.count(), 0) << "icons change without item signals";
    // Removing the shape takes away the "+selective" part while the blend method keeps its own
    // icon.
    stack.m_operators[0].parameters[4].pfValues[0] = 0.0f;
    dock->updateLayerIcons();
    EXPECT_EQ(list->item(0)->icon().name(), "Layer_01_lighten");
}

// A stack built from the shipped operators: Sharpen, LensCorrection (inactive), BasicTools.
class StackLoad : public DockTest {
protected:
    // The operators are created through the dock in a scratch stack and copied from there, so
    // their slots match the shipped description. The finished `stack` is not loaded here; each
    // test does that after its own changes.
    void makeStack() {
        build();
        CPostProcessing scratch;
        dock->loadPostProcessing(&scratch);
        for (const char* kernel : {"MP_calcPixelSharpen", "MP_calcPixelLensCorrection", "MP_calcPixelBasicTools"})
            dock->addNewOperator(browserItem(kernel));
        stack.m_operators = scratch.m_operators;
        for (SOperator& op : stack.m_operators)
            op.label.clear(); // a preset file keeps no labels
        stack.m_operators[1].bActive = false;
        stack.m_operators[0].parameters[0].pfValues[0] = 0.8f;
        // Sharpen's layer slot has index 2: the blend method is 24 and the opacity 40.
        stack.m_operators[0].parameters[2].pfValues[0] = 24.0f; // layer: "Blendmode Phoenix"
        stack.m_operators[0].parameters[2].pfValues[1] = 40.0f;
        stack.setName("Mein Stapel");
        stack.setCategory("user");
    }
    CPostProcessing stack;
};

TEST_F(StackLoad, LoadingShowsTheStackAndBindsThePickers) {
    makeStack();
    // Cleared just before the load, so the later check shows that loading alone does not mark the
    // stack as modified.
    stack.m_bModified = false;
    // The load sets a check mark on each row, and neither that nor filling the page may look like
    // an edit. Both spies therefore exist before it.
    QSignalSpy changed(dock->m_pChosenList, &QListWidget::itemChanged);
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    dock->loadPostProcessing(&stack);

    EXPECT_EQ(dock->windowTitle(), "Expertenmodus: Mein Stapel");
    QListWidget* list = dock->m_pChosenList;
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_FALSE(stack.m_bModified);
    // The labels were cleared in `makeStack()`, so these names were filled in by the load from the
    // description.
    EXPECT_EQ(stack.m_operators[0].label, QString::fromUtf8("Schärfen"));
    EXPECT_EQ(stack.m_operators[1].label, "Linsenkorrektur");
    EXPECT_EQ(stack.m_operators[2].label, "Helligkeit Kontrast Gamma");
    EXPECT_EQ(dock->m_arrActiveFlags, QVector<bool>({true, false, true}));
    EXPECT_EQ(dock->m_pChosenGroup->title(), QString::fromUtf8("gewählte Filter (2/3)"));

    EXPECT_EQ(list->currentRow(), 0);
    // Pages and control sets are indexed by the operator's place in the description, not by its
    // row in the chosen list, so the two numbers must not be mixed.
    const int t = templateOf("MP_calcPixelSharpen");
    EXPECT_EQ(dock->m_pOperatorPages->currentIndex(), t);
    EXPECT_FALSE(dock->m_pOperatorPages->isHidden());
    const SOperatorControls& c = dock->m_arrOperatorControls[t];
    EXPECT_NEAR(c.sliders[0]->relativeValue(), 0.8f, 0.011f);
    EXPECT_EQ(c.blendCombos[0]->currentData().toInt(), 24);
    EXPECT_EQ(c.opacityBoxes[0]->value(), 40.0);

    // Goes through every page, not just those of the three stacked operators, because a picker
    // still bound to an earlier stack would work on the wrong one.
    for (const SOperatorControls& set : dock->m_arrOperatorControls) {
        for (const QVector<HDRPositionPicker*>* kind : {&set.positions, &set.lines, &set.splines, &set.geometries})
            for (const HDRPositionPicker* p : *kind)
                ASSERT_EQ(p->postProcessing(), &stack);
    }

    // Loading an empty stack has to clear what the previous one left: the rows, the visible page
    // and the name in the title.
    CPostProcessing empty;
    dock->loadPostProcessing(&empty);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(dock->m_pOperatorPages->isHidden());
    EXPECT_EQ(dock->windowTitle(), "Expertenmodus: ");
}

TEST_F(StackLoad, SelectingARowLoadsItsValuesAndUnknownBlendShowsTheLastRow) {
    makeStack();
    // Index 4 is the layer slot of this operator. The value is set before the load, so it reaches
    // the combo when the row is selected.
    stack.m_operators[2].parameters[4].pfValues[0] = 15.0f; // not offered by the combo
    dock->loadPostProcessing(&stack);
    const QPoint at = oktest::centreOf(dock->m_pChosenList, 2);
    dock->scrollArea()->ensureWidgetVisible(dock->m_pChosenList);
    QCoreApplication::processEvents();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, dock->m_pChosenList->viewport()->mapTo(window.get(), at));
    QCoreApplication::processEvents();
    ASSERT_EQ(dock->m_pChosenList->currentRow(), 2);
    const int t = templateOf("MP_calcPixelBasicTools");
    EXPECT_EQ(dock->m_pOperatorPages->currentIndex(), t);
    QComboBox* combo = dock->m_arrOperatorControls[t].blendCombos[0];
    // The combo falls back to its last row for an id it does not offer. Showing that row must not
    // write its id into the slot, or merely selecting a filter would change the stack.
    EXPECT_EQ(combo->currentIndex(), combo->count() - 1);
    EXPECT_EQ(stack.m_operators[2].parameters[4].pfValues[0], 15.0f) << "the slot keeps its id";
}

// Fault: a stack operator whose kernel no description carries was shown, edited and copied as the first
// operator of the description, its slots loaded kind by kind into that page's controls (past the end of a
// control list when it had more of a kind).
TEST_F(StackLoad, UnknownKernelKeepsItsRowWithoutAPage) {
    build();
    CPostProcessing stack;
    SOperator unknown;
    unknown.Kernel = "MP_calcPixelTMintense";
    unknown.id = operatorId(unknown.Kernel);
    unknown.label = "Intensiv";
    // The types run from 0 to 6 and then repeat 0 and 1. The values rise from 0.25 to 0.33 in
    // steps of 0.01, so no two slots are equal and a mixed-up copy is noticed.
    for (int k = 0; k < 9; ++k) { // more sliders and pickers than any page has
        SParameter p;
        p.eType = k % 7;
        p.pfValues[0] = 0.25f + 0.01f * float(k);
        unknown.parameters.push_back(p);
    }
    SOperator sharpen;
    sharpen.Kernel = "MP_calcPixelSharpen";
    sharpen.id = operatorId(sharpen.Kernel);
    SParameter only;
    only.pfValues[0] = 0.7f;
    // Loading must stop at the end of the slots and not at the end of the page's controls,
    // otherwise it would read past this one entry.
    sharpen.parameters.push_back(only); // one slot where the page has four
    stack.m_operators = {unknown, sharpen};
    // A snapshot for the final comparison. Loading, selecting and copying may fill in labels but
    // must leave kernels and slots alone.
    const std::vector<SOperator> before = stack.m_operators;

    const int fattal = templateOf("MP_calcPixelTMfattal");
    // Read before the load and compared exactly afterwards, so a slot of the unknown operator that
    // lands on this page shows up.
    const float fattalRadius = dock->m_arrOperatorControls[fattal].sliders[0]->relativeValue();
    dock->loadPostProcessing(&stack);

    QListWidget* list = dock->m_pChosenList;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Intensiv");
    // An index of -1 stands for an operator without a page. Code that uses it to index pages or
    // controls has to test for it first.
    EXPECT_EQ(dock->operatorIndexOfRow(0), -1);
    EXPECT_EQ(dock->operatorIndex(unknown.id), -1);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(dock->m_pOperatorPages->isHidden()) << "no page for an unknown operator";
    EXPECT_EQ(dock->m_arrOperatorControls[fattal].sliders[0]->relativeValue(), fattalRadius)
        << "no page took the unknown operator's slots";
    EXPECT_EQ(stack.m_operators[0].label, "Intensiv");

    dock->selectOperator(1);
    EXPECT_FALSE(dock->m_pOperatorPages->isHidden());
    const int t = templateOf("MP_calcPixelSharpen");
    EXPECT_EQ(dock->m_pOperatorPages->currentIndex(), t);
    EXPECT_NEAR(dock->m_arrOperatorControls[t].sliders[0]->relativeValue(), 0.7f, 0.011f);
    // Going back from a known operator must hide the page again, or the unknown row would appear
    // with the controls of Sharpen.
    dock->selectOperator(0);
    EXPECT_TRUE(dock->m_pOperatorPages->isHidden());

    // Copies go to the end of the stack and become current, so the two copies land in rows 2 and 3
    // in the order they are made.
    ASSERT_NE(dock->copyOperator(list->item(0)), nullptr);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(dock->m_pOperatorPages->isHidden()) << "the selected copy is unknown too";
    ASSERT_NE(dock->copyOperator(list->item(1)), nullptr);
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_FALSE(dock->m_pOperatorPages->isHidden());
    ASSERT_EQ(stack.m_operators.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        // Operator i and its copy at i + 2 are both compared with the snapshot and not with each
        // other, so damage that hit both alike is still found.
        for (const SOperator* op : {&stack.m_operators[i], &stack.m_operators[i + 2]}) {
            EXPECT_EQ(op->Kernel, before[i].Kernel);
            ASSERT_EQ(op->parameters.size(), before[i].parameters.size());
            for (size_t k = 0; k < op->parameters.size(); ++k) {
                EXPECT_EQ(op->parameters[k].eType, before[i].parameters[k].eType);
                EXPECT_EQ(0, std::memcmp(op->parameters[k].pfValues, before[i].parameters[k].pfValues,
                                         sizeof op->parameters[k].pfValues));
            }
        }
    }
    EXPECT_EQ(stack.m_operators[2].label, "Intensiv");
    EXPECT_EQ(list->item(2)->text(), "Intensiv");
    // Sharpen came without a label, so its text is the name from the description, while the
    // unknown operator keeps the label it brought along.
    EXPECT_EQ(list->item(3)->text(), QString::fromUtf8("Schärfen"));
}

} // namespace
