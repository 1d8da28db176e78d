// The post-processing dock's hidden groups and the controls around them: the structure assistant and what it
// hands to the presets dock, the mood assistant's scales, presets and random mood, the optimizer's trends,
// the spot-repair and web-animation controls, the panorama box and the radius button.
#include "editing_support.h"
#include "operators_support.h"

#include "engine/mp_settings.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdrslider.h"
#include "model/services/CApplicationSettings.h"
#include "support/main_window_double.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// A single offered entry is enough to build the dock, because these tests work on the groups
// around the operator list and not on operator pages.
const char* const kOneOperator = R"(
<operator visible="1" version="0" name="Eins" kernel="MP_calcPixelOne" type="enhance" pano="1"/>
)";

// The tests compare call order, so the dock's reports and the presets double write into one shared
// log. A test acts on a control, then takes the log, which empties it, so the next check sees just
// what the next action caused.
class Assistants : public oktest::DockTest {
protected:
    // The panorama and stencil flags belong to the engine and outlive a test, so each test starts
    // from panorama off and stencil on, whatever ran before it.
    void SetUp() override {
        DockTest::SetUp();
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetStencilActive(1);
    }
    // The base teardown runs first and the shared flags are set after it, so these values are what
    // the next test finds. previewMode lives in the settings singleton and is switched off by the
    // spot-repair test.
    void TearDown() override {
        DockTest::TearDown();
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetStencilActive(1);
        CApplicationSettings::instance()->previewMode = true;
    }
    // The dock with a current stack and a presets dock whose calls land in the log, together with the
    // reports (each logged with the stack's two flags at that moment).
    void buildDock(bool withStack = true, bool withPresets = true) {
        build(oktest::writeDescription(dir, kOneOperator));
        // Loading comes before the signal is connected below, so reports fired by the load itself
        // do not reach the log. With withStack false the dock does not know this stack, and its
        // two flags stay as they are.
        if (withStack)
            dock->loadPostProcessing(&stack);
        if (withPresets)
            presets = std::make_unique<oktest::PresetsDockDouble>(&log);
        // Cleared last, so a 1 in a later "update" entry comes from the slots under test.
        // takeLog() does not clear these flags: once set they stay set for the rest of the test.
        stack.m_bModified = stack.m_bSharedSettingsChanged = false;
        // The entry reads "update 11" when both flags are set at the moment of the report and
        // "update 00" when neither is. A slot that reported before marking the stack would
        // therefore show up here. The dock is also the context object, so the connection ends with
        // it.
        QObject::connect(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing, dock, [this] {
            log.calls << QString("update %1%2").arg(int(stack.m_bModified)).arg(int(stack.m_bSharedSettingsChanged));
        });
    }
    // Hands out the entries since the last call and empties the log. Tests also call it without
    // reading the result, to drop what their preparation logged.
    QStringList takeLog() {
        const QStringList calls = log.calls;
        log.calls.clear();
        return calls;
    }
    float classValue(int k) const { return dock->m_pStructureValueSliders[k]->relativeValue(); }
    // Moves the four sliders without running the dock's slot. Tests that need the slot emit
    // valueUpdated() themselves or click a button afterwards.
    void setClassValues(float a, float b, float c, float d) {
        const float v[4] = {a, b, c, d};
        for (int k = 0; k < 4; ++k)
            dock->m_pStructureValueSliders[k]->setRelativeValue(v[k]);
    }
    // The parameter is a plain pointer to the compiler, so the caller must pass room for seven
    // floats.
    void mood(float out[7]) const {
        for (int k = 0; k < 7; ++k)
            out[k] = dock->m_pMoodSliders[k]->relativeValue();
    }
    // Expects at least seven values. The buttons are refreshed by hand because click() does
    // nothing on a disabled button, and their state depends on the scales just set.
    void setMood(const std::vector<float>& values) {
        for (int k = 0; k < 7; ++k)
            dock->m_pMoodSliders[k]->setRelativeValue(values[size_t(k)]);
        dock->updateMoodButtons();
    }
    // The gradient sits in the style sheet of the QSlider inside the HDRSlider. Without such a
    // child the result is an empty string, so a contains() check fails instead of crashing.
    static QString grooveOf(HDRSlider* slider) {
        const QSlider* inner = slider->findChild<QSlider*>();
        return inner ? inner->styleSheet() : QString();
    }

    QTemporaryDir dir;
    oktest::CallLog log;
    // Declared after the log, whose address it holds, so it is destroyed before the log.
    std::unique_ptr<oktest::PresetsDockDouble> presets;
    CPostProcessing stack;
};

// ---- structure assistant

TEST_F(Assistants, StructureTypeGoesToEveryTileThenThePreviewsRestart) {
    buildDock();
    // The group is built hidden, and a click sent through the window needs a button that is on
    // screen.
    dock->m_pStructureGroup->show();
    oktest::clickThroughWindow(dock, dock->m_pStructureTypeButtons[3]);
    // The order matters: the stack gets the new type first, so the report already finds both flags
    // set, and the presets restart last. The first argument is the type, the four 1s are the class
    // values, and the boolean is the show flag.
    EXPECT_EQ(takeLog(), QStringList({"setStructureDetection(3, 0.25, 1, 1, 1, 1, false, 0xDFBF1F, 0x1F1FDF, "
                                      "0xDFDFDF, 0xDF1FDF)",
                                      "stopPreviews", "update 11", "updateAllPresets(true)"}));
    const QStringList captions = {dock->m_pStructureValueSliders[0]->name(), dock->m_pStructureValueSliders[1]->name(),
                                  dock->m_pStructureValueSliders[2]->name(), dock->m_pStructureValueSliders[3]->name()};
    // The four sliders are reused for all types, so their captions must change with the chosen
    // type.
    EXPECT_EQ(captions, QStringList({"Sand", "Wasser/Himmel", "Wolken/Gischt", "andere"}));
    EXPECT_TRUE(grooveOf(dock->m_pStructureValueSliders[0]).contains("stop:1 #dfbf7f"));
    EXPECT_TRUE(dock->m_pStructureShowButton->isEnabled());
    EXPECT_TRUE(dock->m_pStructureZeroButton->isEnabled());
}

// Each type keeps a row of four values in m_pfStructureTypeValues. Changing type stores the
// sliders in the old row and loads the new one: leaving 3 at 0.2, 0.4, 0.6, 0.8 and coming back
// from 5 must show those numbers again.
TEST_F(Assistants, StructureTypesKeepTheirOwnPositions) {
    buildDock();
    dock->m_pStructureTypeButtons[3]->click();
    setClassValues(0.2f, 0.4f, 0.6f, 0.8f);
    dock->m_pStructureTypeButtons[5]->click();
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(classValue(k), 1.0f) << "type 5 starts at 100 %";
    dock->m_pStructureTypeButtons[3]->click();
    EXPECT_FLOAT_EQ(classValue(0), 0.2f);
    EXPECT_FLOAT_EQ(classValue(3), 0.8f);
    EXPECT_EQ(dock->structureType(), 3);

    // A second click on the checked type keeps it, its positions and row 0 (a re-click used to store the
    // positions in row 0 and show the type's stale row).
    setClassValues(0.1f, 0.3f, 0.5f, 0.7f);
    // Drops the preparation's entries, so the count of 4 at the end belongs to the second click
    // alone.
    takeLog();
    dock->m_pStructureTypeButtons[3]->click();
    EXPECT_TRUE(dock->m_pStructureTypeButtons[3]->isChecked());
    EXPECT_EQ(dock->structureType(), 3);
    EXPECT_FLOAT_EQ(classValue(0), 0.1f);
    EXPECT_FLOAT_EQ(classValue(3), 0.7f);
    // The second slider stood at 0.3, so finding it in row 3 shows the positions were stored under
    // the type that was checked.
    EXPECT_FLOAT_EQ(dock->m_pfStructureTypeValues[3][1], 0.3f);
    // Row 0 stands for no type. It must keep its starting value of 1, or the positions of type 3
    // have leaked into it.
    for (float v : dock->m_pfStructureTypeValues[0])
        EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(takeLog().size(), 4);
}

TEST_F(Assistants, StructureTypeShowsItsClassSliders) {
    buildDock();
    // isVisible() also depends on the parents, so without this line the slider counts below would
    // be 0 for each type.
    dock->m_pStructureGroup->show();
    // Covers three cases: type 0 shows no class slider, types 1 to 7 show four, and types 8 to 10
    // show three.
    for (int type = 0; type <= 10; ++type) {
        SCOPED_TRACE(type);
        dock->setStructureType(type);
        int shown = 0;
        for (HDRSlider* s : dock->m_pStructureValueSliders)
            shown += s->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, type == 0 ? 0 : type >= 8 ? 3 : 4);
        EXPECT_EQ(dock->m_pStructureSmoothSlider->isVisible(), type != 0);
        EXPECT_EQ(dock->structureType(), type);
        // One button is checked for type 0 too, so "no type" has a button of its own in the row.
        int checked = 0;
        for (QPushButton* b : dock->m_pStructureTypeButtons)
            checked += b->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
    }
    // One past the last type. structureType() answers 0 both when button 0 is checked and when no
    // button is, so callers cannot tell the two states apart by it.
    dock->setStructureType(11);
    EXPECT_EQ(dock->structureType(), 0) << "an unknown type unchecks all";
    EXPECT_TRUE(log.calls.isEmpty()) << "setting a type tells no stack";
}

TEST_F(Assistants, StructureShowZeroAndFullButtons) {
    buildDock();
    dock->m_pStructureTypeButtons[2]->click();
    takeLog();
    // The show flag: sent and reported, the previews neither stopped nor restarted.
    dock->m_pStructureShowButton->click();
    // Unlike a change of type, this sends two entries. The seventh argument turns true while the
    // type and the class values stay as they were.
    EXPECT_EQ(takeLog(), QStringList({"setStructureDetection(2, 0.25, 1, 1, 1, 1, true, 0x1F1FDF, 0xDFAF1F, "
                                      "0xDFDFDF, 0xDF1FDF)",
                                      "update 11"}));
    // The second click takes the show flag back, which is why the next expected call has false
    // again.
    dock->m_pStructureShowButton->click();
    takeLog();
    dock->m_pStructureZeroButton->click();
    EXPECT_EQ(takeLog(), QStringList({"setStructureDetection(2, 0.25, 0, 0, 0, 0, false, 0x1F1FDF, 0xDFAF1F, "
                                      "0xDFDFDF, 0xDF1FDF)",
                                      "stopPreviews", "update 11", "updateAllPresets(true)"}));
    EXPECT_EQ(dock->m_pfStructureTypeValues[2][0], 1.0f) << "the zero button writes no row";
    // With the four values at 0 already there is nothing to change, and the slot must return
    // before it touches the stack or restarts the presets.
    dock->m_pStructureZeroButton->click();
    EXPECT_TRUE(takeLog().isEmpty()) << "all at 0 already";
    dock->m_pStructureFullButton->click();
    EXPECT_EQ(takeLog().size(), 4);
    dock->m_pStructureFullButton->click();
    EXPECT_TRUE(takeLog().isEmpty());
    // A moved class slider stores its row.
    dock->m_pStructureValueSliders[2]->setRelativeValue(0.4f);
    emit dock->m_pStructureValueSliders[2]->valueUpdated();
    EXPECT_FLOAT_EQ(dock->m_pfStructureTypeValues[2][2], 0.4f);
    EXPECT_EQ(takeLog().size(), 4);
}

// ---- mood assistant

TEST_F(Assistants, MoodPresetsSetTheScalesOnce) {
    // The combo starts on entry 1, the neutral preset, with the seven scales at 0.5. There is no
    // distance from the centre to stretch or shrink then, so both scaling buttons are disabled.
    buildDock();
    EXPECT_EQ(dock->m_pMoodCombo->count(), 22);
    EXPECT_EQ(dock->m_pMoodCombo->currentIndex(), 1);
    EXPECT_FALSE(dock->m_pMoodIncreaseButton->isEnabled());
    EXPECT_FALSE(dock->m_pMoodDecreaseButton->isEnabled());

    dock->m_pMoodCombo->setCurrentIndex(4);
    float m[7];
    mood(m);
    const float wanted[7] = {0.5f, 0.1f, 0.5f, 0.5f, 0.5f, 0.55f, 0.15f};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(m[k], wanted[k], 1e-5) << k;
    // Seven sliders move, yet each call appears once: the slot sets the scales together and
    // reports afterwards, instead of once per slider.
    EXPECT_EQ(takeLog(), QStringList({"stopPreviews", "update 11", "updateAllPresets(true)"}));
    dock->m_pMoodCombo->setCurrentIndex(0);
    EXPECT_TRUE(takeLog().isEmpty()) << "Benutzer sets nothing";
    // Entry 0 left the sliders alone, so entry 4 finds its own values in place and must cause no
    // recomputation.
    dock->m_pMoodCombo->setCurrentIndex(4);
    EXPECT_TRUE(takeLog().isEmpty()) << "the same values again";

    // Reset on entry 1 does nothing; elsewhere it brings back neutral.
    dock->m_pMoodResetButton->click();
    mood(m);
    for (float v : m)
        EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(dock->m_pMoodCombo->currentIndex(), 1);
    // Drops what the first reset logged, so the check below sees just the second press, made while
    // the combo is on entry 1.
    takeLog();
    dock->m_pMoodResetButton->click();
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(Assistants, MoodScalesAroundNeutral) {
    buildDock();
    // The scale furthest from the centre limits the stretch. Here 0.98 is 0.48 away, so the factor
    // is 0.5 / 0.48, about 1.042. The second scale goes from 0.24 to 0.25 away and lands on 0.75.
    setMood({0.98f, 0.74f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    // Signals are blocked so that entry 7 is selected without loading its values over the ones
    // just set. A non-zero entry is needed to see that scaling leaves the combo alone.
    dock->m_pMoodCombo->blockSignals(true);
    dock->m_pMoodCombo->setCurrentIndex(7);
    dock->m_pMoodCombo->blockSignals(false);
    dock->m_pMoodIncreaseButton->click();
    float m[7];
    mood(m);
    EXPECT_NEAR(m[0], 1.0f, 1e-5);
    EXPECT_NEAR(m[1], 0.75f, 1e-5);
    for (int k = 2; k < 7; ++k)
        EXPECT_FLOAT_EQ(m[k], 0.5f);
    // One scale has reached the end of its range. A further stretch would clip it and change the
    // proportions between the scales.
    EXPECT_FALSE(dock->m_pMoodIncreaseButton->isEnabled());
    EXPECT_EQ(dock->m_pMoodCombo->currentIndex(), 7);

    dock->m_pMoodDecreaseButton->click();
    float after[7];
    mood(after);
    // Shrinking multiplies each distance from the centre by 0.75: 1.0 becomes 0.875, 0.75 becomes
    // 0.6875, and a scale at 0.5 stays there.
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(after[k] - 0.5f, (m[k] - 0.5f) * 0.75f, 2e-5) << k;
    EXPECT_EQ(dock->m_pMoodCombo->currentIndex(), 7);

    // A left button at 0 changes nothing; a right one steps by a sixth and leaves the combo on Benutzer.
    setMood({0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    takeLog();
    dock->m_pMoodLeftButtons[0]->click();
    EXPECT_TRUE(takeLog().isEmpty());
    dock->m_pMoodRightButtons[0]->click();
    EXPECT_NEAR(dock->m_pMoodSliders[0]->relativeValue(), 1.0f / 6.0f, 2e-5);
    EXPECT_EQ(dock->m_pMoodCombo->currentIndex(), 0);
    EXPECT_EQ(takeLog().size(), 3);
}

TEST_F(Assistants, MoodGrooveMarksTheBandBetweenCentreAndHandle) {
    buildDock();
    // At neutral the band has no length, so just a thin bright mark remains at 0.5, with the dark
    // stops a thousandth to either side of it.
    EXPECT_TRUE(grooveOf(dock->m_pMoodSliders[0])
                    .contains("stop:0 #5f5f5f, stop:0.499000 #5f5f5f, stop:0.500000 #bfbfbf, stop:0.501000 #5f5f5f, "
                              "stop:1 #5f5f5f"))
        << grooveOf(dock->m_pMoodSliders[0]).toStdString();
    // With the handle at the right end the bright band runs from 0.5 to 0.975, not to 1. The
    // gradient is refreshed by hand because moving the slider this way does not do it.
    dock->m_pMoodSliders[2]->setRelativeValue(1.0f);
    dock->updateMoodSliderGradient(dock->m_pMoodSliders[2]);
    EXPECT_TRUE(grooveOf(dock->m_pMoodSliders[2])
                    .contains("stop:0 #5f5f5f, stop:0.499000 #5f5f5f, stop:0.500000 #bfbfbf, stop:0.975000 #bfbfbf, "
                              "stop:0.976000 #5f5f5f, stop:1 #5f5f5f"))
        << grooveOf(dock->m_pMoodSliders[2]).toStdString();
}

TEST_F(Assistants, RandomMoodLeavesTheEngineGeneratorAlone) {
    // The engine seed is shared by the whole test program, so the old value is kept and put back
    // at the end.
    const int32_t seed = MP_GetRandomSeed();
    MP_SetRandomSeed(2134756169);
    buildDock();
    dock->m_pMoodRandomButton->click();
    float m[7];
    mood(m);
    // Fixed numbers, so the first random mood must be repeatable from run to run. The tolerance of
    // 1e-4 matches their four decimals.
    const float wanted[7] = {0.5594f, 0.7611f, 0.2522f, 0.3599f, 0.4982f, 0.2367f, 0.4736f};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(m[k], wanted[k], 1e-4) << k;
    EXPECT_EQ(MP_GetRandomSeed(), 2134756169) << "film grain reads this seed";
    EXPECT_EQ(dock->m_pMoodCombo->currentIndex(), 0);
    EXPECT_EQ(takeLog().size(), 3);
    dock->m_pMoodRandomButton->click();
    float next[7];
    mood(next);
    // A second press must draw new values, again without moving the engine's seed.
    EXPECT_FALSE(std::equal(m, m + 7, next)) << "the assistant's own sequence goes on";
    EXPECT_EQ(MP_GetRandomSeed(), 2134756169);
    MP_SetRandomSeed(seed);
}

// ---- optimizer assistant

TEST_F(Assistants, OptimizerTrendsFollowTheirSliders) {
    buildDock();
    struct Case {
        float position;
        float trend;
    };
    // The trend is the slider position minus 0.5, so the two ends give -0.5 and 0.5 and the middle
    // gives 0. Each move causes one report and no restart of the presets.
    for (const Case c : {Case{0.0f, -0.5f}, Case{1.0f, 0.5f}, Case{0.5f, 0.0f}}) {
        dock->m_optGamma.pSlider->setRelativeValue(c.position);
        emit dock->m_optGamma.pSlider->valueUpdated();
        EXPECT_FLOAT_EQ(dock->m_optGamma.fTrend, c.trend);
        EXPECT_EQ(takeLog(), QStringList({"update 11"}));
    }
    dock->m_optDenoise.pSlider->setRelativeValue(1.0f);
    emit dock->m_optDenoise.pSlider->valueUpdated();
    // The slider stands at 1, so the trend was 0.5 before the click. Checking the button replaces
    // it with 0.
    dock->m_optDenoise.pButton->click();
    EXPECT_TRUE(dock->m_optDenoise.pButton->isChecked());
    EXPECT_FLOAT_EQ(dock->m_optDenoise.fTrend, 0.0f) << "checking takes the optimal trend";
    // The slider moves while the button is down. After release the trend matches the new position,
    // 0 - 0.5, and not the 0 that checking had set.
    dock->m_optDenoise.pSlider->setRelativeValue(0.0f);
    emit dock->m_optDenoise.pSlider->valueUpdated();
    dock->m_optDenoise.pButton->click();
    EXPECT_FALSE(dock->m_optDenoise.pButton->isChecked());
    EXPECT_FLOAT_EQ(dock->m_optDenoise.fTrend, -0.5f) << "unchecking keeps the trend";
    takeLog();
    // The two buttons undo each other: each reports once, and the optimizer buttons end unchecked.
    dock->m_pOptimizeAllActiveButton->click();
    dock->m_pOptimizeAllInactiveButton->click();
    EXPECT_EQ(takeLog(), QStringList({"update 11", "update 11"}));
    EXPECT_FALSE(dock->m_optDenoise.pButton->isChecked());
    EXPECT_FALSE(dock->m_optSharpen.pButton->isChecked());
}

// ---- spot repair, web animation, panorama and radius

TEST_F(Assistants, SpotRepairSwitchesPreviewModeOnForTheDialog) {
    buildDock();
    oktest::PreviewDouble preview;
    oktest::StencilDouble painter;
    CApplicationSettings::instance()->previewMode = false;
    // The view button and the engine flag are switched off separately, so that both start from the
    // same state.
    dock->m_pStencilViewButton->setChecked(false);
    MP_UI_SetStencilActive(0);
    bool previewDuring = false;
    int stencilDuring = -1;
    // Runs while the dialog is open. The slot puts preview mode back afterwards, so the state
    // during the dialog can be seen only from here.
    painter.onExec = [&] {
        previewDuring = CApplicationSettings::instance()->previewMode;
        stencilDuring = MP_UI_GetStencilActive();
    };
    dock->m_pStencilOpenButton->click();
    // One toggle switches preview mode on before the dialog and one switches it off after it.
    EXPECT_EQ(preview.toggles, 2);
    EXPECT_EQ(painter.runs, 1);
    EXPECT_TRUE(previewDuring);
    EXPECT_EQ(stencilDuring, 0) << "the remembered flag comes back before the dialog";
    EXPECT_FALSE(CApplicationSettings::instance()->previewMode);
    // After the dialog the view button and the engine flag are both on, although they were off
    // before it.
    EXPECT_TRUE(dock->m_pStencilViewButton->isChecked());
    EXPECT_EQ(MP_UI_GetStencilActive(), 1);
    EXPECT_TRUE(stack.m_bModified && stack.m_bSharedSettingsChanged);
    EXPECT_TRUE(takeLog().isEmpty()) << "the toggles recompute; no report";

    // Preview mode on: no toggle, a report before and after the dialog.
    CApplicationSettings::instance()->previewMode = true;
    dock->m_pStencilOpenButton->click();
    // The count is still 2 from the first part, so this second run added no toggle.
    EXPECT_EQ(preview.toggles, 2);
    EXPECT_EQ(painter.runs, 2);
    EXPECT_EQ(takeLog(), QStringList({"update 11", "update 11"}));

    dock->m_pStencilViewButton->click();
    EXPECT_EQ(MP_UI_GetStencilActive(), 0);
    EXPECT_EQ(takeLog(), QStringList({"update 11"}));
}

TEST_F(Assistants, WebAnimationPassesQualityAuthorAndTitle) {
    buildDock();
    oktest::AnimationDouble animation;
    EXPECT_EQ(dock->m_pWebAnimQualitySlider->value(), 80);
    dock->m_pWebAnimAuthorEdit->setText("Ana");
    dock->m_pWebAnimTitleEdit->setText("Hafen");
    dock->m_pWebAnimSaveButton->click();
    // Set without a signal: the save slot must read the slider when it runs and not rely on a
    // value remembered from an earlier change.
    dock->m_pWebAnimQualitySlider->setValueSilently(10);
    dock->m_pWebAnimSaveButton->click();
    dock->m_pWebAnimQualitySlider->setValueSilently(100);
    dock->webAnimSaveButtonClicked();
    dock->webAnimVideoSaveButtonClicked();
    EXPECT_EQ(animation.calls,
              QStringList({"web 80 Ana Hafen", "web 10 Ana Hafen", "web 100 Ana Hafen", "video 100 Ana Hafen"}));
}

TEST_F(Assistants, PanoramaBoxSetsTheEngineFlagAndRecomputesTheSeries) {
    buildDock();
    oktest::RecordingMainWindow services;
    oktest::clickThroughWindow(dock, dock->m_pPanoramaModeBox);
    EXPECT_EQ(MP_UI_GetPanoramaMode(), 1);
    EXPECT_EQ(takeLog(), QStringList({"update 11"}));
    // The first click ran with no series held. With one held, a click must still give exactly one
    // report.
    services.seriesHeld = new CExposureSeries;
    dock->m_pPanoramaModeBox->click();
    EXPECT_EQ(MP_UI_GetPanoramaMode(), 0);
    EXPECT_EQ(takeLog(), QStringList({"update 11"}));
    dock->m_pRadiusDisplayButton->click();
    EXPECT_TRUE(dock->m_pRadiusDisplayButton->isChecked());
    EXPECT_EQ(takeLog(), QStringList({"update 11"}));
}

TEST_F(Assistants, FilterRowKeepsNoMarginsAfterExpandAndCollapse) {
    buildDock();
    // Collapsing comes first, then expanding, since either step could bring back a layout's
    // default spacing and margins.
    for (bool expanded : {false, true}) {
        dock->m_pFilterGroup->setExpanded(expanded);
        EXPECT_EQ(dock->m_pFilterButtonLayout->spacing(), 0);
        EXPECT_EQ(dock->m_pFilterButtonLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    }
}

// Every slot without a current stack and without a presets dock.
TEST_F(Assistants, SlotsRunWithoutStackOrPresetsDock) {
    buildDock(false, false);
    dock->m_pStructureGroup->show();
    dock->m_pStructureTypeButtons[4]->click();
    dock->m_pStructureShowButton->click();
    dock->m_pStructureZeroButton->click();
    dock->m_pStructureFullButton->click();
    // Slots without a click in this test are called directly, so they too run without a stack.
    dock->structureSliderChanged();
    dock->m_pMoodCombo->setCurrentIndex(3);
    dock->m_pMoodRandomButton->click();
    dock->m_pMoodLeftButtons[2]->click();
    dock->m_pMoodIncreaseButton->click();
    dock->m_pMoodDecreaseButton->click();
    dock->m_pMoodResetButton->click();
    dock->emotionSliderChanged();
    dock->m_optColor.pButton->click();
    dock->optimizeColorSliderChanged();
    dock->m_pOptimizeAllActiveButton->click();
    dock->m_pStencilOpenButton->click();
    dock->m_pStencilViewButton->click();
    dock->m_pWebAnimSaveButton->click();
    dock->webAnimVideoSaveButtonClicked();
    dock->m_pPanoramaModeBox->click();
    dock->m_pRadiusDisplayButton->click();
    EXPECT_GE(log.calls.size(), 15);
    // The entries must all be "update 00": no call reaches a presets dock, and the fixture's
    // stack, unknown to the dock, keeps both flags clear.
    EXPECT_EQ(log.calls.count("update 00"), log.calls.size()) << log.calls.join("; ").toStdString();
}

// The mood and optimizer assistants change no picture: a run of the real pipeline with a grainy film type
// gives the same bytes before and after them.
TEST_F(Assistants, MoodAndOptimizerLeaveThePictureAsItWas) {
    // Captured and dropped, so that the engine's start-up text stays out of the test output.
    testing::internal::CaptureStdout();
    MP_UI_Init("", 2);
    testing::internal::GetCapturedStdout();
    oktest::RecordingMainWindow services;
    window = std::make_unique<QMainWindow>();
    // The dock is made by hand because this test needs the real film type table, which the
    // fixture's buildDock() does not pass.
    dock = new HDRPostProcessingDockWidget("Expertenmodus", window.get(), {}, oktest::writeDescription(dir, kOneOperator),
                                           QString(OK_SOURCE_ROOT) + "/resources/settings/filmtypes_orvane.xml");
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->loadPostProcessing(&stack);
    // Takes the first film type after entry 0 whose value at index 6 is above 0.01. The check of
    // filmGrain() below confirms that choosing it gives grain. Without grain the seed would not
    // show in the picture and the test would prove nothing.
    int grainy = -1;
    for (int i = 1; i < dock->m_iFilmTypeCount && grainy < 0; ++i)
        if (dock->m_pfFilmTypes[i][6] > 0.01f)
            grainy = i;
    ASSERT_GT(grainy, 0);
    dock->m_pFilmTypeCombo->setCurrentIndex(grainy);
    ASSERT_GT(dock->filmGrain(), 0.0f);

    const int w = 48;
    const int h = 32;
    std::vector<uint16_t> pixels(size_t(w) * h * 3);
    // A fixed pattern that looks like noise: entry 0 gives 0 and entry 1 gives 40503. Both runs
    // read the same values.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t((i * 2654435761u) >> 16);
    // Each run fills the buffers anew from the pixels, so the second does not start from the first
    // one's result. The output is copied because the next run writes over the shared buffer.
    const auto run = [&] {
        EXPECT_TRUE(CPostProcessing::allocateBuffer(pixels.data(), w, h, w, h, false));
        testing::internal::CaptureStdout();
        CPostProcessing pp;
        pp.Process(w, h, false);
        testing::internal::GetCapturedStdout();
        const uint16_t* out = CPostProcessing::fullBuffer();
        return std::vector<uint16_t>(out, out + pixels.size());
    };
    const int32_t seed = MP_GetRandomSeed();
    const std::vector<uint16_t> before = run();
    // Restores the seed after the first run, which may have moved it, and before the assistants
    // are used. The check below then shows that they left it alone, and both runs draw the same
    // grain.
    MP_SetRandomSeed(seed);
    dock->m_pMoodRandomButton->click();
    dock->m_pMoodCombo->setCurrentIndex(9);
    dock->m_optSharpen.pButton->click();
    dock->m_optGamma.pSlider->setRelativeValue(0.9f);
    emit dock->m_optGamma.pSlider->valueUpdated();
    dock->m_pOptimizeAllActiveButton->click();
    EXPECT_EQ(MP_GetRandomSeed(), seed);
    const std::vector<uint16_t> after = run();
    EXPECT_TRUE(before == after);
    // The buffers are static and would outlive this test.
    CPostProcessing::freeBuffers();
}

TEST_F(Assistants, GroupsAreBuiltHidden) {
    buildDock();
    // The casts give the list one element type. isHidden() asks whether a widget was hidden
    // itself, whatever its parents are, while isVisible() below also needs the window on screen.
    for (QWidget* g : {static_cast<QWidget*>(dock->m_pStructureGroup), static_cast<QWidget*>(dock->m_pMoodGroup),
                       static_cast<QWidget*>(dock->m_pOptimizerGroup), static_cast<QWidget*>(dock->m_pStencilGroup),
                       static_cast<QWidget*>(dock->m_pWebAnimGroup), static_cast<QWidget*>(dock->m_pRadiusDisplayButton)})
        EXPECT_TRUE(g->isHidden());
    EXPECT_TRUE(dock->m_pPanoramaModeBox->isVisible());
    // Shown for a look: the structure rows, the mood entries and the optimizer's hidden colour line.
    for (QGroupBox* g : {dock->m_pStructureGroup, dock->m_pMoodGroup, dock->m_pOptimizerGroup})
        g->show();
    // Lets the layouts settle after the groups are shown, before their rows and visibility are
    // read.
    QCoreApplication::processEvents();
    auto* rows = qobject_cast<QVBoxLayout*>(dock->m_pStructureGroup->layout());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->itemAt(0)->layout()->count(), 7);
    EXPECT_EQ(rows->itemAt(1)->layout()->count(), 7);
    EXPECT_EQ(dock->m_pMoodCombo->itemText(1), "EM Preset: neutral");
    // These stay hidden inside a shown group, so they were hidden one by one and not just through
    // their parent. The sharpen line keeps its button but not its slider.
    EXPECT_TRUE(dock->m_optColor.pButton->isHidden());
    EXPECT_TRUE(dock->m_optSharpen.pSlider->isHidden());
    EXPECT_TRUE(dock->m_optSharpen.pButton->isVisible());
    EXPECT_EQ(dock->m_pStructureTypeButtons[1]->icon().name(), "StrukturTyp_01_Wiese");
}

} // namespace
