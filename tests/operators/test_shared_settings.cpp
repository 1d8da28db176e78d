// The settings of the post-processing dock that every stack shares: the film types and their file, the grey
// conversion's colour filters, the tone-mapping light, the order in which a change reaches the presets dock
// and the current stack, and what the pipeline reads from the dock.
#include "editing_support.h"
#include "operators_support.h"

#include "engine/mp_settings.h"
#include "engine/opencl/mp_opencl_manager.h"
#include "gui/widgets/hdrslider.h"
#include "support/dialog_seam_double.h"
#include "support/main_window_double.h"
#include "support/grab_dir.h"

#include <QComboBox>
#include <QDomDocument>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>

#include <cmath>
#include <string>
#include <vector>

namespace {

using oktest::filmEntry;
using oktest::kFilmAttributes;
using oktest::writeFilmTypes;

// A neutral entry and three types; type 1 has a grain strength of 0.5.
QString threeTypes() {
    // Index 6 of the value list is the graining, which the tests read back from the slider as 50
    // for type 1 and 25 for type 2. Index 0 is the neutral entry, for which the dock hides both
    // film sliders.
    return filmEntry("Neutral", "1", "300", {"0", "0.5", "0.5", "0", "0.5", "0.36", "0", "0"}) +
           filmEntry("Eins", "1", "300", {"0.2", "0.6", "0.55", "0.1", "0.7", "0.4", "0.5", "0.3"}) +
           filmEntry("Zwei", "1", "300", {"0", "0.5", "0.5", "0", "0.5", "0.36", "0.25", "0.2"}) +
           filmEntry("Drei", "1", "300");
}

const char* const kSmallDescription = R"(
<operator visible="1" version="0" name="Eins" kernel="MP_calcPixelOne" type="enhance" pano="1">
  <slider visible="1" version="0" style=" " tooltip="t" name="Eins" low="a" high="b" unit="%" min="0" max="100" default="0.5" grating="0"/>
</operator>
)";

// Fixture for the settings that belong to the dock and not to one stack. The presets double and
// logReports() write to the same log, so a test can check the order of calls and signals across
// both. A test builds the dock with buildWith(), then loads the stack if it needs one; unlike in
// the project tests, the building does not load it.
class SharedSettings : public oktest::DockTest {
protected:
    void SetUp() override {
        DockTest::SetUp();
        MP_UI_SetFilmTypeMode(0);
        MP_UI_SetTMMultiple(0);
        // Dialogs are answered by the recording seam, so that no modal window can stop a test to
        // wait for a user.
        IDialogSeam::install(&dialogs);
    }
    void TearDown() override {
        // The seam was given the address of a fixture member, so it is taken out before that
        // member is destroyed.
        IDialogSeam::install(nullptr);
        DockTest::TearDown();
        MP_UI_SetFilmTypeMode(0);
        MP_UI_SetTMMultiple(0);
    }

    // The dock with the given film file (and the small description unless one is given); returns the
    // console output of the construction.
    std::string buildWith(const QString& filmPath, QString descriptionPath = QString()) {
        // Null and empty paths both select the small description. Tests that need real operators
        // pass the shipped one.
        if (descriptionPath.isEmpty())
            descriptionPath = oktest::writeDescription(dir, kSmallDescription);
        window = std::make_unique<QMainWindow>();
        window->resize(700, 1500);
        // Only the constructor runs inside the capture. The tests compare the returned text as a
        // whole, so output from showing the window must not get into it.
        testing::internal::CaptureStdout();
        dock = new HDRPostProcessingDockWidget("Expertenmodus", window.get(), {}, descriptionPath, filmPath);
        const std::string out = testing::internal::GetCapturedStdout();
        window->addDockWidget(Qt::RightDockWidgetArea, dock);
        window->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a string.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return out;
    }
    QStringList comboTexts() const {
        QStringList out;
        for (int i = 0; i < dock->m_pFilmTypeCombo->count(); ++i)
            out << dock->m_pFilmTypeCombo->itemText(i);
        return out;
    }
    // The log entry of a report: the stack's two change flags at that moment.
    void logReports() {
        // The dock is also the context object, so the connection ends with it and cannot outlive a
        // rebuilt window.
        QObject::connect(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing, dock, [this] {
            log.calls << QString("update %1").arg(flags());
        });
    }
    QString flags() const {
        // The first digit is m_bModified, the second m_bSharedSettingsChanged: 00 before a change
        // is marked, 11 after a shared change.
        return QString("%1%2").arg(int(stack.m_bModified)).arg(int(stack.m_bSharedSettingsChanged));
    }
    void clearFlags() {
        stack.m_bModified = false;
        stack.m_bSharedSettingsChanged = false;
    }
    static void moveSlider(HDRSlider* slider, int value) {
        // The silent set leaves the signal below as the only report, which the tests that expect
        // one report for each move depend on.
        slider->setValueSilently(value);
        emit slider->valueUpdated();
    }

    QTemporaryDir dir;
    oktest::RecordingDialogSeam dialogs;
    oktest::CallLog log;
    CPostProcessing stack;
};

// ---- the film-type file

TEST_F(SharedSettings, FilmEntriesAreChosenByVisibilityAndVersion) {
    // An entry counts only if visible is exactly 1; true, yes, 0 and an empty text drop it. A
    // version above 300 drops it too, while an absent or unreadable version does not. Entries
    // inside a group are found as well, but elements of another name are not read.
    const QString body =
        filmEntry("Neutral", "1", "300") + filmEntry("V300", "1", "300", {"0.25"}) + filmEntry("Ohne", "1", QString()) +
        filmEntry("V301", "1", "301") + filmEntry("True", "true", "300") + filmEntry("Yes", "yes", "1") +
        filmEntry("Leer", "", "1") + filmEntry("Keine", "0", "1") + filmEntry("Text", "1", "abc") +
        "<group>" + filmEntry("Tief", "1", "2", {"inf", "nan", "x", "", "-0.5"}) + "</group>\n" +
        "<film name=\"Fremd\" visible=\"1\" version=\"1\"/>\n";
    const std::string out = buildWith(writeFilmTypes(dir, body));

    EXPECT_EQ(comboTexts(), QStringList({"Neutral", "V300", "Ohne", "Text", "Tief"}));
    // Each name is followed by a comma and a blank, the last one too.
    EXPECT_EQ(out, "filmtypes: Neutral, V300, Ohne, Text, Tief, \n");
    EXPECT_EQ(dock->m_iFilmTypeCount, 5);
    // Dropped entries leave no gap: Tief is the tenth entry in the file but has index 4 in the box
    // and row 4 in the table. The box index can serve as the row number only as long as this
    // holds.
    EXPECT_EQ(dock->filmTableRows(), 5);
    EXPECT_FLOAT_EQ(dock->m_pfFilmTypes[1][0], 0.25f);
    // Not a finite number, unreadable, empty or missing: 0.
    for (int column = 0; column < 17; ++column)
        EXPECT_EQ(dock->m_pfFilmTypes[4][column], column == 4 ? -0.5f : 0.0f) << column;
    EXPECT_EQ(dock->m_pFilmTypeCombo->currentIndex(), 0);
    EXPECT_EQ(dock->m_pFilmTypeCombo->maxVisibleItems(), 30);
    // filmTableRow() fills 17 values, so the caller's array must have that size. With five rows, 5
    // is the first index refused.
    float row[17];
    EXPECT_TRUE(dock->filmTableRow(1, row));
    EXPECT_FLOAT_EQ(row[0], 0.25f);
    EXPECT_FALSE(dock->filmTableRow(5, row));
    EXPECT_FALSE(dock->filmTableRow(-1, row));
}

TEST_F(SharedSettings, AtMost512FilmTypesAreListed) {
    QString body;
    std::string expected = "filmtypes: ";
    for (int i = 0; i < 600; ++i) {
        const QString name = QString("Typ %1").arg(i);
        // The first value of each type is its own number, so that row 511 can be told from any
        // other row.
        body += filmEntry(name, "1", "300", {QString::number(i)});
        // The console line stops at the limit as well: types 512 to 599 are neither listed nor
        // printed.
        if (i < 512)
            expected += name.toStdString() + ", ";
    }
    const std::string out = buildWith(writeFilmTypes(dir, body));
    EXPECT_EQ(dock->m_pFilmTypeCombo->count(), 512);
    EXPECT_EQ(dock->m_pFilmTypeCombo->itemText(511), "Typ 511");
    EXPECT_EQ(dock->m_pfFilmTypes[511][0], 511.0f);
    EXPECT_EQ(out, expected + "\n");
}

TEST_F(SharedSettings, MalformedOrMissingFileLeavesTheBoxEmpty) {
    const QString bad = dir.filePath("bad.xml");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The operator element is never closed, so the parser fails at the end tag of the root.
        file.write("<filmtypes>\n<operator name=\"A\" visible=\"1\">\n</filmtypes>\n");
    }
    struct Case {
        QString path;
        bool message;
    };
    // Only the malformed file gives an error message. A missing file and a folder in place of a
    // file give just the line with the empty list.
    for (const Case& c : {Case{bad, true}, Case{dir.filePath("none.xml"), false}, Case{dir.path(), false}}) {
        const std::string out = buildWith(c.path);
        EXPECT_EQ(dock->m_pFilmTypeCombo->count(), 0) << c.path.toStdString();
        EXPECT_EQ(dock->m_pFilmTypeCombo->currentIndex(), -1);
        EXPECT_EQ(dock->filmType(), -1);
        // The pattern covers the whole output from start to end, so nothing may be printed besides
        // the error and the empty list. The line number must not be 0, while the column may be.
        static const QRegularExpression error(
            "^ERROR in filmtypes\\.xml: .+ at line [1-9][0-9]* column [0-9]+\nfilmtypes: \n$");
        if (c.message)
            EXPECT_TRUE(error.match(QString::fromStdString(out)).hasMatch()) << out;
        else
            EXPECT_EQ(out, "filmtypes: \n");

        // An empty box: no sliders and no row read; the graining keeps its value.
        oktest::PresetsDockDouble presets(&log);
        dock->loadPostProcessing(&stack);
        // Called directly, because the index of an empty box does not change and no signal would
        // start it.
        dock->filmTypIndexChanged();
        EXPECT_TRUE(dock->m_pFilmTypeIntensitySlider->isHidden());
        EXPECT_TRUE(dock->m_pFilmTypeGrainingSlider->isHidden());
        EXPECT_EQ(dock->m_pFilmTypeGrainingSlider->value(), 20);
        // The -1 of the empty box reaches the stack as it is, so code that reads the stack's film
        // type has to expect it.
        EXPECT_EQ(stack.m_filmType, -1);
        // The window deletes the dock, so the pointer is cleared first and never refers to a
        // deleted object between two rounds.
        dock = nullptr;
        window.reset();
    }
}

// ---- film-type controls

TEST_F(SharedSettings, ChoosingAFilmTypeShowsAndSetsItsSliders) {
    buildWith(writeFilmTypes(dir, threeTypes()));
    oktest::PresetsDockDouble presets(&log);
    dock->loadPostProcessing(&stack);
    EXPECT_TRUE(dock->m_pFilmTypeIntensitySlider->isHidden());
    EXPECT_TRUE(dock->m_pFilmTypeGrainingSlider->isHidden());
    EXPECT_EQ(dock->m_pFilmTypeIntensitySlider->value(), 100);
    EXPECT_EQ(dock->m_pFilmTypeGrainingSlider->value(), 20);
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    // Moved away from 100 so that the check below shows the choice of a type setting it back.
    dock->m_pFilmTypeIntensitySlider->setValueSilently(40);
    dock->m_pFilmTypeCombo->setCurrentIndex(1);
    EXPECT_FALSE(dock->m_pFilmTypeIntensitySlider->isHidden());
    EXPECT_FALSE(dock->m_pFilmTypeGrainingSlider->isHidden());
    EXPECT_EQ(dock->m_pFilmTypeIntensitySlider->value(), 100);
    // The graining of 0.5 in the type's row, on a slider of 100 steps.
    EXPECT_EQ(dock->m_pFilmTypeGrainingSlider->value(), 50);
    EXPECT_EQ(stack.m_filmType, 1);
    EXPECT_TRUE(log.calls.contains("setFilmType(1)"));
    EXPECT_EQ(updates.count(), 1);

    dock->m_pFilmTypeCombo->setCurrentIndex(2);
    EXPECT_EQ(dock->m_pFilmTypeGrainingSlider->value(), 25);
    dock->m_pFilmTypeCombo->setCurrentIndex(0);
    EXPECT_TRUE(dock->m_pFilmTypeIntensitySlider->isHidden());
    EXPECT_TRUE(dock->m_pFilmTypeGrainingSlider->isHidden());
    EXPECT_EQ(stack.m_filmType, 0);
    // Three changes of the index, three reports: the sliders set along with a type add none of
    // their own.
    EXPECT_EQ(updates.count(), 3);
}

TEST_F(SharedSettings, PrePostButtonsSwitchTheModeAndRecomputeOnlyWithAType) {
    buildWith(writeFilmTypes(dir, threeTypes()));
    dock->loadPostProcessing(&stack);
    QPushButton* pre = dock->m_pFilmTypePreButton;
    QPushButton* post = dock->m_pFilmTypePostButton;
    EXPECT_TRUE(pre->isChecked());
    EXPECT_FALSE(post->isChecked());
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);

    struct Step {
        const char* name;
        int type;
        QPushButton* button;
        int mode;
        int reports;
    };
    // Each step starts from the mode the one before has left, so the order matters. A report needs
    // two things, a real change of mode and a type other than 0: to post with type 0 changes the
    // mode silently, the same click with type 1 reports once, and a second click on post does
    // nothing.
    const Step steps[] = {
        {"pre while on", 0, pre, 0, 0},   {"to post, no type", 0, post, 1, 0}, {"post while on", 0, post, 1, 0},
        {"to pre, no type", 0, pre, 0, 0}, {"to post, type 1", 1, post, 1, 1}, {"post again", 1, post, 1, 0},
        {"to pre, type 1", 1, pre, 0, 1},  {"pre again", 1, pre, 0, 0},
    };
    for (const Step& s : steps) {
        {
            // The blocker keeps the change of type from making a report of its own. The steps with
            // type 1 still report, so the slot asks the box for its index at the time of the
            // click.
            const QSignalBlocker block(dock->m_pFilmTypeCombo);
            dock->m_pFilmTypeCombo->setCurrentIndex(s.type);
        }
        const int before = updates.count();
        oktest::clickThroughWindow(dock, s.button);
        EXPECT_EQ(MP_UI_GetFilmTypeMode(), s.mode) << s.name;
        EXPECT_EQ(pre->isChecked(), s.mode == 0) << s.name;
        EXPECT_EQ(post->isChecked(), s.mode == 1) << s.name;
        EXPECT_EQ(updates.count() - before, s.reports) << s.name;
    }
}

// ---- the order of a shared change

TEST_F(SharedSettings, EverySharedChangeStopsMarksReportsAndRendersTheTilesInOrder) {
    buildWith(writeFilmTypes(dir, threeTypes()));
    oktest::PresetsDockDouble presets(&log);
    // The double adds this text to each of its entries, which shows whether a call came before or
    // after the stack was marked.
    presets.stamp = [this] { return flags(); };
    dock->loadPostProcessing(&stack);
    logReports();
    {
        // Starts at type 2, so that choosing type 1 in the first case is a change, and without a
        // log entry or report for the set-up.
        const QSignalBlocker block(dock->m_pFilmTypeCombo);
        dock->m_pFilmTypeCombo->setCurrentIndex(2);
    }
    // The common end of each shared change. The previews stop while the flags are still 00, then
    // the stack is marked, and the report and the new tiles follow with 11. A report before the
    // marking would show as update 00.
    const QStringList tail = {"stopPreviews 00", "update 11", "updateAllPresets(true) 11"};
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList before; // calls that come first
    };
    // The cases build on each other. Hue 90 of 360 is 0.25, sent with the strength still at 0;
    // strength 150 of 300 is 0.5, sent with the hue from the case before. The film mode reports
    // only because a type is chosen by then.
    const Case cases[] = {
        {"film type", [&] { dock->m_pFilmTypeCombo->setCurrentIndex(1); }, {"setFilmType(1) 00"}},
        {"film intensity", [&] { moveSlider(dock->m_pFilmTypeIntensitySlider, 60); }, {}},
        {"film graining", [&] { moveSlider(dock->m_pFilmTypeGrainingSlider, 70); }, {}},
        {"film after", [&] { oktest::clickThroughWindow(dock, dock->m_pFilmTypePostButton); }, {}},
        {"grey hue", [&] { moveSlider(dock->m_pGreyHueSlider, 90); }, {"setGreyScale(0.2500, 0.0000) 00"}},
        {"grey strength", [&] { moveSlider(dock->m_pGreyIntensitySlider, 150); }, {"setGreyScale(0.2500, 0.5000) 00"}},
        {"colour filter", [&] { oktest::clickThroughWindow(dock, dock->m_pColorFilterRedButton); },
         {"setGreyScale(0.0000, 0.3333) 00"}},
        {"light", [&] { dock->m_pLightNightButton->click(); }, {}},
    };
    for (const Case& c : cases) {
        log.calls.clear();
        // The flags stay set once a change has marked the stack, so without clearing them the next
        // case would log 11 from its first call on.
        clearFlags();
        c.change();
        EXPECT_EQ(log.calls, c.before + tail) << c.name;
    }
    // These are the values of the red filter: the light, which was changed after it, leaves the
    // grey settings alone.
    EXPECT_EQ(stack.m_greyColor, 0.0f);
    EXPECT_NEAR(stack.m_greySaturation, 1.0f / 3.0f, 1e-6f);
}

TEST_F(SharedSettings, ColourFiltersSetHueAndStrengthWithOneReportEach) {
    buildWith(writeFilmTypes(dir, threeTypes()));
    oktest::PresetsDockDouble presets(&log);
    dock->loadPostProcessing(&stack);
    EXPECT_EQ(dock->m_pGreyHueSlider->value(), 180);
    EXPECT_EQ(dock->m_pGreyIntensitySlider->value(), 0);
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    struct Case {
        QPushButton* button;
        int hue;
        int strength;
        const char* greyScale;
    };
    // Hue is in degrees and strength in steps of 1/300: violet gives 300/360 = 0.8333 and 100/300
    // = 0.3333. White returns to the starting values, 180 and 0. Violet is listed twice to show
    // that a click without any new value is still reported.
    const Case cases[] = {
        {dock->m_pColorFilterRedButton, 0, 100, "setGreyScale(0.0000, 0.3333)"},
        {dock->m_pColorFilterVioletButton, 300, 100, "setGreyScale(0.8333, 0.3333)"},
        {dock->m_pColorFilterVioletButton, 300, 100, "setGreyScale(0.8333, 0.3333)"},
        {dock->m_pColorFilterWhiteButton, 180, 0, "setGreyScale(0.5000, 0.0000)"},
        {dock->m_pColorFilterGreenButton, 120, 100, "setGreyScale(0.3333, 0.3333)"},
        {dock->m_pColorFilterBlueButton, 240, 100, "setGreyScale(0.6667, 0.3333)"},
    };
    for (const Case& c : cases) {
        log.calls.clear();
        const int before = updates.count();
        oktest::clickThroughWindow(dock, c.button);
        EXPECT_EQ(dock->m_pGreyHueSlider->value(), c.hue) << c.greyScale;
        EXPECT_EQ(dock->m_pGreyIntensitySlider->value(), c.strength) << c.greyScale;
        // A filter sets two sliders, yet only one report may go out.
        EXPECT_EQ(updates.count() - before, 1) << "the same button twice reports twice";
        // The log also holds the calls that stop the previews and renew the tiles, so only the
        // grey calls are picked out.
        EXPECT_EQ(log.calls.filter("setGreyScale"), QStringList({c.greyScale}));
        EXPECT_FLOAT_EQ(stack.m_greyColor, dock->m_pGreyHueSlider->relativeValue());
        EXPECT_FLOAT_EQ(stack.m_greySaturation, dock->m_pGreyIntensitySlider->relativeValue());
    }
}

TEST_F(SharedSettings, LoadingAStackGivesItTheDocksSharedSettings) {
    buildWith(writeFilmTypes(dir, threeTypes()));
    // Dock and stack get different values without any report, so the checks after the load show
    // which side wins: the dock.
    dock->m_pGreyHueSlider->setValueSilently(90);
    dock->m_pGreyIntensitySlider->setValueSilently(150);
    {
        const QSignalBlocker block(dock->m_pFilmTypeCombo);
        dock->m_pFilmTypeCombo->setCurrentIndex(2);
    }
    stack.setGreyScaleColor(0.9f);
    stack.setGreyScaleSaturation(0.9f);
    stack.setFilmType(3);
    // Cleared after the setters, so that the flag speaks only for the load. Taking over the shared
    // settings must not make a stack count as changed.
    stack.m_bModified = false;
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    dock->loadPostProcessing(&stack);
    EXPECT_FLOAT_EQ(stack.m_greyColor, 0.25f);
    EXPECT_FLOAT_EQ(stack.m_greySaturation, 0.5f);
    EXPECT_EQ(stack.m_filmType, 2);
    EXPECT_FALSE(stack.m_bModified);
    EXPECT_EQ(updates.count(), 0);
}

// ---- tone-mapping light

TEST_F(SharedSettings, LightButtonsSetTheToneMappingPassesAndMirrorTheEngine) {
    // Set to a value other than the default, so that the 0 found after the construction must have
    // been written by it.
    MP_UI_SetTMMultiple(2);
    buildWith(writeFilmTypes(dir, threeTypes()));
    EXPECT_EQ(MP_UI_GetTMMultiple(), 0) << "construction applies the day button";
    EXPECT_TRUE(dock->m_pLightGroup->isHidden());
    dock->loadPostProcessing(&stack);
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    const auto checked = [this] {
        return QVector<bool>({dock->m_pLightDayButton->isChecked(), dock->m_pLightDuskButton->isChecked(),
                              dock->m_pLightNightButton->isChecked()});
    };

    // The group of these buttons is hidden, so they are pressed with click(), which works without
    // a visible widget, and not through the window.
    dock->m_pLightNightButton->click();
    EXPECT_EQ(MP_UI_GetTMMultiple(), 2);
    EXPECT_EQ(checked(), QVector<bool>({false, false, true}));
    EXPECT_EQ(updates.count(), 1);
    // The engine already has this mode and the button is already checked, so neither the buttons
    // nor the number of reports may change.
    dock->m_pLightNightButton->click();
    EXPECT_EQ(checked(), QVector<bool>({false, false, true})) << "the click on the checked button keeps it";
    EXPECT_EQ(updates.count(), 1);

    // The engine is set behind the dock's back and the buttons are asked to follow. Unknown modes
    // such as 7 show the day button.
    for (const auto& [mode, expected] : std::vector<std::pair<int, QVector<bool>>>{
             {1, {false, true, false}}, {2, {false, false, true}}, {0, {true, false, false}}, {7, {true, false, false}}}) {
        MP_UI_SetTMMultiple(mode);
        dock->updateLightButtons();
        EXPECT_EQ(checked(), expected) << mode;
    }
    // Still the one report of the first click: following the engine is not a change by the user.
    EXPECT_EQ(updates.count(), 1);
}

// ---- what the pipeline reads

// Every kernel the pipeline starts, by name, without running it.
class KernelNames {
public:
    KernelNames() {
        // The former observer is kept and put back by the destructor. The lambda holds the address
        // of this object, so the object must not be copied or moved while it is installed.
        m_previous = OpenCLManager::setTestObserver([this](const MP_KernelCall& c) {
            calls.push_back(c);
            return false;
        });
    }
    ~KernelNames() { OpenCLManager::setTestObserver(m_previous); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const MP_KernelCall& c : calls)
            out.push_back(c.name);
        return out;
    }
    // Whole calls are kept and not just names, because the film test also reads the parameters of
    // the last one.
    std::vector<MP_KernelCall> calls;

private:
    MP_KernelCallObserver m_previous;
};

TEST_F(SharedSettings, PipelineReadsTheDockAndRunsTheChosenFilmType) {
    testing::internal::CaptureStdout();
    MP_UI_Init("", 2);
    testing::internal::GetCapturedStdout();
    // Mode 1 places the film type after the operators. That lets the test treat the run without a
    // type as the beginning of the run with one.
    MP_UI_SetFilmTypeMode(1);
    oktest::RecordingMainWindow services;
    buildWith(QString(OK_SOURCE_ROOT) + "/resources/settings/filmtypes_orvane.xml",
              QString::fromLatin1(HDRPostProcessingDockWidget::kDescriptionPath));
    // The dock registers itself as the source of shared settings when it is built. The pipeline
    // below is never handed the dock and gets the film type this way.
    ASSERT_EQ(IPostProcessingDockSettings::current(), dock);
    ASSERT_GE(dock->m_iFilmTypeCount, 2);
    dock->loadPostProcessing(&stack);
    ASSERT_NE(dock->addNewOperator(browserItem("MP_calcPixelSharpen")), nullptr);

    oktest::clickThroughWindow(dock, dock->m_pColorFilterRedButton);
    dock->m_pFilmTypeCombo->setCurrentIndex(1);
    // Moved after the type is chosen, since choosing one puts the intensity back to 100.
    moveSlider(dock->m_pFilmTypeIntensitySlider, 50);
    EXPECT_EQ(dock->greyColor(), 0.0f);
    EXPECT_NEAR(dock->greySaturation(), 0.3333f, 1e-4f);
    EXPECT_EQ(dock->filmType(), 1);
    EXPECT_FLOAT_EQ(dock->filmIntensity(), 0.5f);
    const float grain = dock->m_pfFilmTypes[1][6];
    // The slider has whole steps of 1/100, so a graining from the file may be rounded by up to one
    // step.
    EXPECT_NEAR(dock->filmGrain(), grain, 0.01f);

    // The photograph at preview size through the stack with and without the film type.
    QImage photo(
        "/root/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html/embedded-book/assets/f3.jpg");
    ASSERT_FALSE(photo.isNull());
    // This format has four channels of 16 bits each. The loop below copies three of them into a
    // buffer without padding, in which pixel x, y starts at (y * width + x) * 3.
    photo = photo.convertToFormat(QImage::Format_RGBX64);
    std::vector<uint16_t> pixels(size_t(photo.width()) * size_t(photo.height()) * 3);
    for (int y = 0; y < photo.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgba64*>(photo.constScanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            uint16_t* p = &pixels[(size_t(y) * size_t(photo.width()) + size_t(x)) * 3];
            p[0] = line[x].red();
            p[1] = line[x].green();
            p[2] = line[x].blue();
        }
    }
    ASSERT_TRUE(CPostProcessing::allocateBuffer(pixels.data(), photo.width(), photo.height(), photo.width(),
                                                photo.height(), false));
    const auto run = [&](int type) {
        dock->m_pFilmTypeCombo->setCurrentIndex(type);
        // The observer is in place only for this run. The calls are copied into the return value
        // before the destructor takes it out.
        KernelNames kernels;
        testing::internal::CaptureStdout();
        CPostProcessing pp;
        // The new stack gets the operators but no film type. That m_filmType equals the chosen
        // type afterwards shows that Process() read it from the dock.
        pp.m_operators = stack.m_operators;
        pp.Process(photo.width(), photo.height(), false);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(pp.m_filmType, type);
        return kernels.calls;
    };
    const std::vector<MP_KernelCall> plain = run(0);
    const std::vector<MP_KernelCall> film = run(1);
    // The longer run is needed for what follows: the loop compares it with the plain run call by
    // call, and the rest is what the film type added.
    ASSERT_GT(film.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(film[i].name, plain[i].name) << i;
    std::vector<std::string> tail;
    for (size_t i = plain.size(); i < film.size(); ++i)
        tail.push_back(film[i].name);
    // The shipped first type at half intensity, after the stack: no palette after the operators.
    const float* row = dock->m_pfFilmTypes[1];
    std::vector<std::string> expected;
    if (0.5f * row[16] > 0.005f)
        expected.push_back("MP_calcPixelHueExpose");
    if (std::fabs(0.5f * row[0]) >= 0.001f)
        expected.push_back("MP_calcPixelGradationLagrange");
    // A row value of 0.5 gives 0.25 + 0.25 - 0.5 = 0, so a neutral column asks for no kernel. The
    // neutral point of column 5 is 0.36, hence the 0.18 in its condition.
    if (std::fabs(0.5f * row[1] + 0.25f - 0.5f) >= 0.001f || std::fabs(0.5f * row[2] + 0.25f - 0.5f) >= 0.001f)
        expected.push_back("MP_calcPixelBasicTools");
    // One column serves two kernels: above 0 it sharpens, below 0 it removes noise, and at 0
    // neither is expected.
    if (0.5f * row[3] > 0.0f)
        expected.push_back("MP_calcPixelSharpen");
    if (0.5f * row[3] < 0.0f)
        expected.push_back("MP_calcPixelDeNoiseAverage");
    if (std::fabs(0.5f * row[4] + 0.25f - 0.5f) >= 0.001f)
        expected.push_back("MP_calcPixelColorIntensity");
    if (std::fabs(0.5f * row[5] + 0.18f - 0.36f) >= 0.001f)
        expected.push_back("MP_calcPixelColorTemperature");
    // The box is still at type 1 after the last run, so the dock returns the graining that this
    // run used.
    if (dock->filmGrain() >= 0.001f)
        expected.push_back("MP_calcPixelAddGrain");
    EXPECT_EQ(tail, expected);
    ASSERT_FALSE(expected.empty());
    // Both parameters are read from the last call, which works only while the first shipped type
    // has graining and its kernel comes last.
    EXPECT_FLOAT_EQ(film.back().params.p[0][0], dock->filmGrain());
    EXPECT_FLOAT_EQ(film.back().params.p[1][0], row[7]);

    // The same run for real, kept as a picture.
    dock->m_pFilmTypeCombo->setCurrentIndex(1);
    testing::internal::CaptureStdout();
    // The pixels are handed over again, so that this run does not start from what the two observed
    // runs left in the buffer.
    ASSERT_TRUE(CPostProcessing::allocateBuffer(pixels.data(), photo.width(), photo.height(), photo.width(),
                                                photo.height(), false));
    // This stack has no operators, unlike those of the observed runs, so the sharpening operator
    // does not show in the picture.
    CPostProcessing pp;
    pp.Process(photo.width(), photo.height(), false);
    testing::internal::GetCapturedStdout();
    int w = 0, h = 0;
    // The size is asked from the pipeline and not taken from the photograph, because the buffer is
    // read with this width.
    CPostProcessing::fullBufferSize(w, h);
    QImage result(w, h, QImage::Format_RGB888);
    const uint16_t* buffer = CPostProcessing::fullBuffer();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t* p = buffer + (size_t(y) * size_t(w) + size_t(x)) * 3;
            // The upper byte of each 16-bit channel is kept, so 65535 becomes 255.
            result.setPixel(x, y, qRgb(p[0] >> 8, p[1] >> 8, p[2] >> 8));
        }
    EXPECT_TRUE(oktest::keepGrab(result, "d3-film-photo.png"));
    // The buffers are static and would outlast the test. The pointer taken above is invalid after
    // this call.
    CPostProcessing::freeBuffers();
}

// ---- the shipped file

TEST(ShippedFilmTypes, NeutralFirstAndEveryValueOnEveryRow) {
    QFile file(QString(OK_SOURCE_ROOT) + "/resources/settings/filmtypes_orvane.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    // The search goes through nested elements too, as the dock's own reading does, and returns
    // them in document order, so index 0 is the first entry of the file.
    const QDomNodeList entries = doc.documentElement().elementsByTagName("operator");
    ASSERT_GE(entries.size(), 5);
    // The values at which a column changes nothing, in the order of kFilmAttributes.
    const float neutral[17] = {0, 0.5f, 0.5f, 0, 0.5f, 0.36f, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0};
    QStringList names;
    for (int i = 0; i < entries.size(); ++i) {
        const QDomElement e = entries.at(i).toElement();
        EXPECT_EQ(e.attribute("visible"), "1") << i;
        EXPECT_EQ(e.attribute("version"), "300") << i;
        names << e.attribute("name");
        for (int c = 0; c < 17; ++c) {
            bool ok = false;
            const float v = e.attribute(kFilmAttributes[c]).toFloat(&ok);
            // Both tests are needed, because toFloat() also accepts nan and inf as numbers.
            EXPECT_TRUE(ok && std::isfinite(v)) << i << " " << kFilmAttributes[c];
            // Columns 6 and 7 feed the grain kernel and may have other values in the neutral
            // entry.
            if (i == 0 && c != 6 && c != 7) {
                EXPECT_EQ(v, neutral[c]) << kFilmAttributes[c];
            }
        }
        // Name, visible and version plus the 17 values. With each value found above, an equal
        // count rules out unknown or misspelt attributes.
        EXPECT_EQ(e.attributes().count(), 3 + 17) << i;
    }
    // removeDuplicates() returns how many names it removed, so 0 means that the names are unique.
    EXPECT_EQ(names.removeDuplicates(), 0);
}

// ---- robustness and the window

TEST_F(SharedSettings, EverySlotRunsWithoutStackOrPresetsDock) {
    buildWith(writeFilmTypes(dir, threeTypes()));
    // No double is created here, and the test would prove nothing if another test had left a
    // presets dock behind. No stack is loaded either.
    ASSERT_EQ(g_pPresetsDock, nullptr);
    oktest::PreviewModeGuard mode(true);
    oktest::RecordingMainWindow services;
    dialogs.answer(IDialogSeam::Answer::Accept);
    QSignalSpy updates(dock, &HDRPostProcessingDockWidget::updateCurrentPostProcessing);
    // The slots are called directly, some of them with a null item or operator, and they have to
    // return without touching what is not there.
    dock->parameterValueChanged();
    dock->operatorItemChanged(nullptr);
    dock->choosenFilterButtonClicked();
    dock->removeAllOperators();
    dock->clearOperators();
    dock->removeOperator(nullptr);
    dock->resetOperator(nullptr);
    dock->operatorOrderChanged();
    dock->geometryButtonPressed();
    dock->textureButtonPressed();
    dock->sliderButtonPressed();
    dock->updateLayerIcons();
    dock->GreyScaleChanged();
    // In a direct call there is no sender(), so the slot has no button to take a colour from. The
    // orange button is clicked right after it, and its hue of 30 is checked at the end.
    dock->farbfilterButtonClicked();
    dock->m_pColorFilterOrangeButton->click();
    dock->m_pFilmTypeCombo->setCurrentIndex(2);
    dock->filmTypIntensitySliderChanged();
    dock->filmTypGrainingSliderChanged();
    dock->m_pFilmTypePostButton->click();
    dock->m_pFilmTypePreButton->click();
    dock->SetFilmTypPrePost();
    dock->tonemappingMultipleButtonClicked();
    dock->m_pLightDuskButton->click();
    // Applying the buttons and then reading them back from the engine must leave dusk, mode 1, as
    // it is.
    dock->applyLightButtons();
    dock->updateLightButtons();
    EXPECT_EQ(MP_UI_GetTMMultiple(), 1);
    EXPECT_EQ(MP_UI_GetPlayback(), 0);
    EXPECT_EQ(dock->m_pGreyHueSlider->value(), 30);
    // Reports go out even without a stack, so whoever receives them cannot take one for granted.
    EXPECT_GT(updates.count(), 0);
}

TEST_F(SharedSettings, DockShowsTheSharedGroups) {
    const QString shipped = QString(OK_SOURCE_ROOT) + "/resources/settings/filmtypes_orvane.xml";
    buildWith(shipped, QString::fromLatin1(HDRPostProcessingDockWidget::kDescriptionPath));
    QFile file(shipped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    QStringList names;
    const QDomNodeList entries = doc.documentElement().elementsByTagName("operator");
    // The names are taken without any check of visible or version. The box can match them only
    // while the shipped entries all pass those tests, which ShippedFilmTypes makes sure of.
    for (int i = 0; i < entries.size(); ++i)
        names << entries.at(i).toElement().attribute("name");

    dock->scrollArea()->ensureWidgetVisible(dock->m_pGreyGroup);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->m_pGreyGroup->title(), "Grauwandlung");
    EXPECT_TRUE(dock->m_pGreyGroup->isVisible());
    const QList<QPushButton*> buttons = dock->m_pGreyGroup->findChildren<QPushButton*>();
    // Eight filter buttons of equal size. A further button anywhere in the group, even inside a
    // child widget, would change this count.
    ASSERT_EQ(buttons.size(), 8);
    for (QPushButton* b : buttons) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->size(), QSize(18, 18));
    }
    EXPECT_EQ(dock->m_pGreyHueSlider->value(), 180);
    EXPECT_EQ(dock->m_pGreyIntensitySlider->value(), 0);
    EXPECT_EQ(dock->m_pFilmTypeGroup->title(), "Filmtyp");
    EXPECT_TRUE(dock->m_pFilmTypeGroup->isVisible());
    EXPECT_EQ(comboTexts(), names);
    EXPECT_TRUE(dock->m_pFilmTypePreButton->isChecked());
    EXPECT_FALSE(dock->m_pFilmTypePostButton->isChecked());
    EXPECT_TRUE(dock->m_pFilmTypeIntensitySlider->isHidden());
    EXPECT_TRUE(dock->m_pFilmTypeGrainingSlider->isHidden());
    EXPECT_TRUE(dock->m_pLightGroup->isHidden());

    // A picture of the dock with a stack of the photograph's kind and a film type chosen, for a look.
    dock->loadPostProcessing(&stack);
    dock->addNewOperator(dock->m_arrFilterItems[0]);
    dock->addNewOperator(dock->m_arrFilterItems[1]);
    dock->m_pFilmTypeCombo->setCurrentIndex(1);
    // Lets the layout and the newly shown film sliders settle before the picture is taken.
    QCoreApplication::processEvents();
    oktest::keepGrab(dock->grab(), "d3-dock.png");
}

} // namespace
