// The post-processing dock's project keys: what a save writes, what a load restores and resets, a project
// without the dock's keys, and project values that come from outside broken.
#include "editing_support.h"
#include "model/services/FolderHandle.h"
#include "operators_support.h"

#include "engine/mp_settings.h"
#include "gui/widgets/hdr_collapsible.h"
#include "gui/widgets/hdrslider.h"

#include <QCheckBox>
#include <QListWidget>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <cmath>

namespace {

// The two operators differ in type and in pano, so the category buttons and the panorama button
// each have an item on either side. Only the first has a slider.
const char* const kOneOperator = R"(
<operator visible="1" version="0" name="Eins" kernel="MP_calcPixelOne" type="enhance" pano="1">
  <slider visible="1" version="0" style=" " tooltip="t" name="Eins" low="a" high="b" unit="%" min="0" max="100" default="0.5" grating="0"/>
</operator>
<operator visible="1" version="0" name="Zwei" kernel="MP_calcPixelTwo" type="geometry" pano="0"/>
)";

// Every key a save writes, in the order it writes them.
QStringList expectedKeys() {
    // These 24 names, the 44 table keys and the 10 optimizer keys below make the 78 that the save
    // test asserts. Names are compared letter by letter, so odd spellings such as ParnoramaMode
    // have to stay as the dock writes them.
    QStringList keys = {"ToneMapping",
                        "PostProcess",
                        "EnhanceButton",
                        "GeometryButton",
                        "ExposureButton",
                        "ColorizeButton",
                        "SmoothButton",
                        "ArtisticButton",
                        "PanoramaButton",
                        "ParnoramaMode",
                        "RadiusDisplay",
                        "GreyScaleColor",
                        "GreyScaleSaturation",
                        "FilmTyp",
                        "FilmTypPrePost",
                        "FilmTypIntensitySlider",
                        "FilmTypGrainingSlider",
                        "TonemappingMultipleMode",
                        "StructureDetectionTyp",
                        "StructureDetectionValueSmooth",
                        "StructureDetectionValue1",
                        "StructureDetectionValue2",
                        "StructureDetectionValue3",
                        "StructureDetectionValue4"};
    // Eleven rows of four match the 11 by 4 table that the load test copies from the dock. Rows
    // count from 0 but values from 1, so the first key ends in Typ0/Value1 and the last in
    // Typ10/Value4.
    for (int row = 0; row <= 10; ++row)
        for (int k = 1; k <= 4; ++k)
            keys << QString("StructureDetectionRecoverTyp%1/Value%2").arg(row).arg(k);
    // The outer loop gives the five Checked keys first and then the five Trend keys, ten in total.
    for (const char* what : {"Checked", "Trend"})
        for (const char* line : {"DeNoise", "Gamma", "Contrast", "Color", "Sharpen"})
            keys << QString("Optimizer%1%2").arg(line, what);
    // QSettings takes the part before the first slash as the section of an INI file, the same
    // section that projectWith() writes by hand.
    for (QString& k : keys)
        k.prepend("PostProcessingDock/");
    return keys;
}

// Fixture for tests that send the dock's state through a project file. A test calls buildDock()
// first, changes controls, then saves or loads, and compares the controls, the engine's settings,
// the stack's flags and the log of the presets double. The engine's settings live outside the dock
// and outlast a test, which is why they are reset on both sides of it.
class ProjectKeys : public oktest::DockTest {
protected:
    void SetUp() override {
        DockTest::SetUp();
        resetEngineFlags();
    }
    // The reset comes after the base class has finished, so that a setting changed during its
    // tear-down does not reach the next test.
    void TearDown() override {
        DockTest::TearDown();
        resetEngineFlags();
    }
    static void resetEngineFlags() {
        MP_UI_SetFilmTypeMode(0);
        MP_UI_SetTMMultiple(0);
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetRadiusDisplay(0);
    }

    // The dock with the small description and the given film types (three types by default).
    void buildDock(QString films = QString()) {
        // The test is for a null string, not an empty one: buildDock("") keeps its empty text and
        // gives a film file without entries. In the default list the seventh value of a type is
        // its graining, 0.5 for type 1 and 0.25 for type 2, and the load test finds the latter
        // again as the slider's default.
        if (films.isNull())
            films = oktest::filmEntry("Neutral", "1", "300") +
                    oktest::filmEntry("Eins", "1", "300", {"0", "0", "0", "0", "0", "0", "0.5"}) +
                    oktest::filmEntry("Zwei", "1", "300", {"0", "0", "0", "0", "0", "0", "0.25"});
        const QString filmPath = oktest::writeFilmTypes(dir, films);
        window = std::make_unique<QMainWindow>();
        window->resize(700, 1500);
        // The window is the dock's parent and deletes it, so dock is a plain pointer that is valid
        // only as long as the window lives.
        dock = new HDRPostProcessingDockWidget("Expertenmodus", window.get(), {},
                                               oktest::writeDescription(dir, kOneOperator), filmPath);
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        window->show();
        // ASSERT needs a function that returns void. It ends buildDock() and not the test that
        // called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        dock->loadPostProcessing(&stack);
        // Cleared after the stack is loaded, so that stackMarked() answers only for what the test
        // does next.
        stack.m_bModified = false;
        stack.m_bSharedSettingsChanged = false;
    }
    // A project file holding the given "PostProcessingDock" section lines.
    QString projectWith(const QString& lines, const char* name = "bad.ini") {
        const QString path = dir.filePath(name);
        // The file object closes and flushes at the return, before load() opens the same path.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(("[PostProcessingDock]\n" + lines).toUtf8());
        return path;
    }
    void load(const QString& path) {
        // The settings object lives only for this call, so the dock has to be done with the
        // pointer when loadFromProject() returns.
        QSettings settings(path, QSettings::IniFormat);
        dock->loadFromProject(&settings, FolderHandle::open(dir.path()));
    }
    bool stackMarked() const { return stack.m_bModified || stack.m_bSharedSettingsChanged; }
    bool filmSlidersShown() const {
        // isHidden() tells whether the slider itself was hidden, whatever its parents do, so a
        // collapsed or covered group does not disturb the answer. False means that both sliders
        // are hidden; true means that at least one is not.
        return !dock->m_pFilmTypeIntensitySlider->isHidden() || !dock->m_pFilmTypeGrainingSlider->isHidden();
    }
    // Moves a slider as the user does: the value, then its report.
    static void moveSlider(HDRSlider* slider, float relative) {
        slider->setRelativeValue(relative);
        emit slider->valueUpdated();
    }

    QTemporaryDir dir;
    oktest::CallLog log;
    CPostProcessing stack;
};

TEST_F(ProjectKeys, SaveWritesExactlyTheDockKeysTwiceAlikeAndChangesNothing) {
    buildDock();
    // The double is created after the dock is built, so calls made during the building are not in
    // the log, which has to be empty at the end.
    oktest::PresetsDockDouble presets(&log);
    QSignalSpy reports(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    const QStringList expected = expectedKeys();
    ASSERT_EQ(expected.size(), 78);
    // A name listed twice would still give 78 entries, but a settings file holds a key once, so
    // the comparison of names would fail for the wrong reason.
    ASSERT_EQ(QSet<QString>(expected.begin(), expected.end()).size(), 78);

    // A folder of its own, because dir already holds the description, the film types and the
    // project files and could not show that the save leaves its data folder empty.
    QTemporaryDir data;
    QStringList written[2];
    QVariantList values[2];
    for (int round = 0; round < 2; ++round) {
        const QString path = dir.filePath(QString("p%1.ini").arg(round));
        {
            // The inner block destroys the writer, which brings its values to the disk, before the
            // reader opens the path.
            QSettings out(path, QSettings::IniFormat);
            EXPECT_TRUE(dock->saveToProject(&out, FolderHandle::open(data.path())));
        }
        QSettings in(path, QSettings::IniFormat);
        written[round] = in.allKeys();
        for (const QString& k : expected)
            values[round] << in.value(k);
    }
    QStringList sorted = expected;
    // The reader does not return keys in the order they were written, so both lists are sorted.
    // The test pins which names are written, not their order.
    sorted.sort();
    written[0].sort();
    EXPECT_EQ(written[0], sorted);
    // Equal values in both rounds show that a save does not alter the state the next save reads.
    // They are compared as text, the form in which an INI file returns them.
    for (int i = 0; i < 78; ++i)
        EXPECT_EQ(values[0][i].toString(), values[1][i].toString()) << expected[i].toStdString();
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(stackMarked());
    EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join("; ").toStdString();
    EXPECT_TRUE(QDir(data.path()).isEmpty()) << "the data folder gets no file";
}

TEST_F(ProjectKeys, LoadRestoresTheReadKeysAndResetsLightAndStructure) {
    buildDock();
    // The set-up of the project.
    dock->m_pTonemappingGroup->setExpanded(false);
    // The category buttons start checked, so these two clicks switch geometry and smooth off, the
    // two false entries in the wanted list below. The panorama and radius buttons start unchecked
    // and are switched on.
    dock->m_pFilterGeometryButton->click();
    dock->m_pFilterSmoothButton->click();
    dock->m_pFilterPanoramaButton->click();
    dock->m_pPanoramaModeBox->click();
    dock->m_pRadiusDisplayButton->click();
    dock->m_pColorFilterRedButton->click();
    // The type is chosen before the sliders are moved. Choosing one sets the intensity to full and
    // the graining to the type's own 0.25, so 0.5 and 0.7 set earlier would be lost.
    dock->m_pFilmTypeCombo->setCurrentIndex(2);
    moveSlider(dock->m_pFilmTypeIntensitySlider, 0.5f);
    moveSlider(dock->m_pFilmTypeGrainingSlider, 0.7f);
    dock->m_pFilmTypePostButton->click();
    dock->m_pLightNightButton->click();
    // The structure type also comes before its values: slider 1 then writes its 0.3 to row 5,
    // which the check of table[5][1] relies on.
    dock->m_pStructureTypeButtons[5]->click();
    moveSlider(dock->m_pStructureValueSliders[1], 0.3f);
    moveSlider(dock->m_pStructureSmoothSlider, 0.6f);
    dock->m_optGamma.pButton->click();
    moveSlider(dock->m_optSharpen.pSlider, 0.8f);
    // The mood has no key among those a save writes, so its sliders must come through both loads
    // unchanged.
    dock->m_pMoodCombo->setCurrentIndex(4);
    ASSERT_EQ(MP_UI_GetTMMultiple(), 2);
    ASSERT_EQ(dock->structureType(), 5);

    const QString path = dir.filePath("look.ini");
    {
        QSettings out(path, QSettings::IniFormat);
        ASSERT_TRUE(dock->saveToProject(&out, FolderHandle::open(dir.path())));
    }
    {
        QSettings in(path, QSettings::IniFormat);
        // The file really holds type 5 and, two lines on, light 2. The zeros found after the load
        // are therefore not caused by absent keys.
        EXPECT_EQ(in.value("PostProcessingDock/StructureDetectionTyp").toInt(), 5);
        EXPECT_FLOAT_EQ(in.value("PostProcessingDock/StructureDetectionValue2").toFloat(), 0.3f);
        EXPECT_EQ(in.value("PostProcessingDock/TonemappingMultipleMode").toInt(), 2);
        EXPECT_EQ(in.value("PostProcessingDock/FilmTypPrePost").toInt(), 1);
        EXPECT_EQ(in.value("PostProcessingDock/OptimizerGammaChecked").toString(), "true");
        // The slider stands at 0.8 and the trend is saved as 0.3, its distance from the middle:
        // 0.8 - 0.5.
        EXPECT_FLOAT_EQ(in.value("PostProcessingDock/OptimizerSharpenTrend").toFloat(), 0.3f);
    }
    float table[11][4];
    // The copy is taken after the save and before both loads. Its size sets how much is copied and
    // compared, so the bounds of the local array have to follow those of the dock's table.
    std::memcpy(table, dock->m_pfStructureTypeValues, sizeof table);
    const float sharpenTrend = dock->m_optSharpen.fTrend;
    float mood[7];
    for (int k = 0; k < 7; ++k)
        mood[k] = dock->m_pMoodSliders[k]->relativeValue();

    // A new project in between: the dock's own starting state.
    {
        // This file was never written, so each key is absent and the dock falls back to its
        // defaults. Without this step the checks below would also pass if the load did nothing.
        QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
        dock->loadFromProject(&empty, FolderHandle::open(dir.path()));
    }
    ASSERT_EQ(dock->m_pFilmTypeCombo->currentIndex(), 0);
    ASSERT_FALSE(dock->m_pPanoramaModeBox->isChecked());

    // Log and spy start only now, so the exact list of two calls further down belongs to the load
    // of look.ini alone.
    oktest::PresetsDockDouble presets(&log);
    QSignalSpy reports(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    stack.m_bModified = stack.m_bSharedSettingsChanged = false;
    // Opened on purpose: the project was saved with this group closed, and only a load that reads
    // the key closes it again.
    dock->m_pTonemappingGroup->setExpanded(true);
    load(path);

    EXPECT_FALSE(dock->m_pTonemappingGroup->isExpanded());
    // The group was open at the save and a project without keys closes it, as the next test shows,
    // so the open state comes from the file.
    EXPECT_TRUE(dock->m_pFilterGroup->isExpanded());
    const bool categories[6] = {dock->m_pFilterEnhanceButton->isChecked(),  dock->m_pFilterGeometryButton->isChecked(),
                                dock->m_pFilterExposureButton->isChecked(), dock->m_pFilterColorizeButton->isChecked(),
                                dock->m_pFilterSmoothButton->isChecked(),   dock->m_pFilterArtisticButton->isChecked()};
    const bool wanted[6] = {true, false, true, true, false, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(categories[i], wanted[i]) << i;
    EXPECT_TRUE(dock->m_pFilterPanoramaButton->isChecked());
    EXPECT_TRUE(dock->m_pPanoramaModeBox->isChecked());
    EXPECT_EQ(MP_UI_GetPanoramaMode(), 1);
    EXPECT_TRUE(dock->m_pRadiusDisplayButton->isChecked());
    EXPECT_FLOAT_EQ(dock->m_pGreyHueSlider->relativeValue(), 0.0f);
    EXPECT_NEAR(dock->m_pGreyIntensitySlider->relativeValue(), 0.3333f, 1e-4);
    EXPECT_EQ(dock->m_pFilmTypeCombo->currentIndex(), 2);
    EXPECT_FLOAT_EQ(dock->m_pFilmTypeIntensitySlider->relativeValue(), 0.5f);
    EXPECT_FLOAT_EQ(dock->m_pFilmTypeGrainingSlider->relativeValue(), 0.7f);
    // Value and default are separate: the load takes the type's own graining, 0.25, as the default
    // and the saved 0.7 as the value.
    EXPECT_FLOAT_EQ(dock->m_pFilmTypeGrainingSlider->relativeDefaultValue(), 0.25f);
    EXPECT_FALSE(dock->m_pFilmTypeIntensitySlider->isHidden());
    EXPECT_EQ(MP_UI_GetFilmTypeMode(), 1);
    EXPECT_TRUE(dock->m_pFilmTypePostButton->isChecked());
    EXPECT_FALSE(dock->m_pFilmTypePreButton->isChecked());
    // The light and the structure come back to their starting state.
    EXPECT_EQ(MP_UI_GetTMMultiple(), 0);
    EXPECT_TRUE(dock->m_pLightDayButton->isChecked());
    EXPECT_FALSE(dock->m_pLightNightButton->isChecked());
    EXPECT_EQ(dock->structureType(), 0);
    EXPECT_FLOAT_EQ(dock->m_pStructureSmoothSlider->relativeValue(), 0.25f);
    for (HDRSlider* s : dock->m_pStructureValueSliders)
        EXPECT_FLOAT_EQ(s->relativeValue(), 1.0f);
    // The per-type table, the optimizer and the mood stay as they were.
    EXPECT_EQ(std::memcmp(table, dock->m_pfStructureTypeValues, sizeof table), 0);
    // The value sliders went back to 1, yet the entry set through slider 1 still holds 0.3, so the
    // reset of the sliders does not write to the table.
    EXPECT_FLOAT_EQ(table[5][1], 0.3f);
    EXPECT_TRUE(dock->m_optGamma.pButton->isChecked());
    EXPECT_EQ(dock->m_optSharpen.fTrend, sharpenTrend);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(dock->m_pMoodSliders[k]->relativeValue(), mood[k]) << k;
    // The tiles get the shared settings; nothing is reported and the stack is not marked.
    EXPECT_EQ(log.calls, QStringList({"setGreyScale(0.0000, 0.3333)", "setFilmType(2)"}));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(stackMarked());
    // What the pipeline reads follows the load.
    EXPECT_EQ(dock->filmType(), 2);
    EXPECT_FLOAT_EQ(dock->greyColor(), 0.0f);
}

// The set-up moves the controls away from their defaults first, so that the checks show a reset
// and not a state that was never left.
TEST_F(ProjectKeys, ProjectWithoutDockKeysGivesTheStartingState) {
    buildDock();
    dock->m_pFilterEnhanceButton->click();
    dock->m_pFilterPanoramaButton->click();
    dock->m_pPanoramaModeBox->click();
    dock->m_pRadiusDisplayButton->click();
    dock->m_pColorFilterBlueButton->click();
    dock->m_pFilmTypeCombo->setCurrentIndex(1);
    dock->m_pFilmTypePostButton->click();
    ASSERT_FALSE(dock->m_pFilterEnhanceButton->isChecked());

    QSignalSpy reports(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    // The section exists but holds only a foreign key, which is a different input from the empty
    // settings used in the load test.
    load(projectWith("Other=1\n", "plain.ini"));

    EXPECT_FALSE(dock->m_pTonemappingGroup->isExpanded());
    EXPECT_FALSE(dock->m_pFilterGroup->isExpanded());
    // Every category shows, also the one that was off before the load.
    for (QPushButton* b : {dock->m_pFilterEnhanceButton, dock->m_pFilterGeometryButton, dock->m_pFilterExposureButton,
                           dock->m_pFilterColorizeButton, dock->m_pFilterSmoothButton, dock->m_pFilterArtisticButton})
        EXPECT_TRUE(b->isChecked());
    for (int i = 0; i < dock->m_pFilterList->count(); ++i)
        EXPECT_FALSE(dock->m_pFilterList->item(i)->isHidden()) << "the browser shows every operator";
    EXPECT_FALSE(dock->m_pFilterPanoramaButton->isChecked());
    EXPECT_FALSE(dock->m_pPanoramaModeBox->isChecked());
    EXPECT_FALSE(dock->m_pRadiusDisplayButton->isChecked());
    EXPECT_EQ(MP_UI_GetPanoramaMode(), 0);
    EXPECT_FLOAT_EQ(dock->m_pGreyHueSlider->relativeValue(), 0.5f);
    EXPECT_FLOAT_EQ(dock->m_pGreyIntensitySlider->relativeValue(), 0.0f);
    EXPECT_EQ(dock->m_pFilmTypeCombo->currentIndex(), 0);
    EXPECT_FALSE(filmSlidersShown());
    EXPECT_EQ(MP_UI_GetFilmTypeMode(), 0);
    EXPECT_TRUE(dock->m_pFilmTypePreButton->isChecked());
    EXPECT_FALSE(dock->m_pFilmTypePostButton->isChecked());
    EXPECT_EQ(reports.count(), 0);
}

// Values a project file may hold that the dock never writes.
TEST_F(ProjectKeys, BrokenValuesCountAsTheirDefaults) {
    buildDock();
    // Each case names the section's lines and the state expected after the load. With three types
    // the last valid index is 2. The grey pair stands or falls together: a nan hue also drops the
    // strength of 0.3, while FilmTyp=2 beside it still counts. For the film mode, 7 and -1 both
    // give 1. EnhanceButton=abc gives off, although QVariant::toBool() would call that text true,
    // and an absent key gives on.
    struct Case {
        const char* lines;
        int film;
        float hue;
        float intensity;
        int mode;
        bool enhance;
    };
    const Case cases[] = {
        {"FilmTyp=3\n", 0, 0.5f, 0.0f, 0, true},          // the number of entries
        {"FilmTyp=-3\n", 0, 0.5f, 0.0f, 0, true},         // below the box
        {"FilmTyp=abc\n", 0, 0.5f, 0.0f, 0, true},        // no number
        {"FilmTyp=2\nGreyScaleColor=nan\nGreyScaleSaturation=0.3\n", 2, 0.5f, 0.0f, 0, true},
        {"GreyScaleColor=0.25\nGreyScaleSaturation=inf\n", 0, 0.5f, 0.0f, 0, true},
        {"GreyScaleColor=0.25\nGreyScaleSaturation=0.5\n", 0, 0.25f, 0.5f, 0, true},
        {"FilmTypPrePost=7\n", 0, 0.5f, 0.0f, 1, true},
        {"FilmTypPrePost=-1\n", 0, 0.5f, 0.0f, 1, true},
        {"EnhanceButton=abc\n", 0, 0.5f, 0.0f, 0, false},
        {"EnhanceButton=TRUE\n", 0, 0.5f, 0.0f, 0, true},
        {"EnhanceButton=0\n", 0, 0.5f, 0.0f, 0, false},
    };
    // Each case has a file of its own: the settings reader keeps a file it has read and reads it again only
    // when its size or time stamp changed, and two cases of one length written within one tick of the time
    // stamp would read the first one's values.
    int index = 0;
    // The dock is not rebuilt between cases, so each load also has to undo the one before: after
    // hue 0.25 and strength 0.5 the next case expects 0.5 and 0 again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        load(projectWith(c.lines, qPrintable(QString("bad%1.ini").arg(index++))));
        EXPECT_EQ(dock->m_pFilmTypeCombo->currentIndex(), c.film);
        EXPECT_EQ(filmSlidersShown(), c.film >= 1);
        EXPECT_FLOAT_EQ(dock->m_pGreyHueSlider->relativeValue(), c.hue);
        // The strength slider moves in whole steps of 1/300, about 0.0033, hence the tolerance of
        // 0.004.
        EXPECT_NEAR(dock->m_pGreyIntensitySlider->relativeValue(), c.intensity, 0.004f);
        EXPECT_EQ(MP_UI_GetFilmTypeMode(), c.mode);
        EXPECT_EQ(dock->m_pFilmTypePostButton->isChecked(), c.mode == 1);
        EXPECT_EQ(dock->m_pFilterEnhanceButton->isChecked(), c.enhance);
    }
}

// Without rows no index is valid, not even 0, so the box has to stay at -1. The third input also
// brings a slider value, which must not make the slider appear.
TEST_F(ProjectKeys, EmptyFilmTableReadsNoRowAndShowsNoSlider) {
    buildDock("");
    ASSERT_EQ(dock->m_pFilmTypeCombo->count(), 0);
    // The three texts are 10, 11 and 37 bytes long, so the settings reader notices the change
    // although they share one file name. A new text of an existing length would need a name of its
    // own.
    for (const char* lines : {"FilmTyp=0\n", "FilmTyp=-3\n", "FilmTyp=1\nFilmTypIntensitySlider=0.5\n"}) {
        SCOPED_TRACE(lines);
        load(projectWith(lines));
        EXPECT_EQ(dock->m_pFilmTypeCombo->currentIndex(), -1);
        EXPECT_FALSE(filmSlidersShown());
    }
}

} // namespace
