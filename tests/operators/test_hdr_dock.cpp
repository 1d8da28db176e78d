// The HDR operator dock: the shipped merge operators with their slider slots and page order, the parameter
// block, the reading rules on small description fixtures, a malformed description, and the reset of one
// operator.
#include "gui/operators/HDROperatorDockWidget.h"
#include "model/services/FolderHandle.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_kit.h"
#include "support/qt_app.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QMainWindow>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

// The main window's side of the dock: counts the two update calls the dock makes.
class RecordingWindow : public QMainWindow {
    Q_OBJECT
public:
    // Plain counters that the tests set back to 0 by hand before a step, so an expected value
    // covers just the calls sent since then.
    int updated = 0;
    int forced = 0;
public slots:
    void operatorUpdated() { ++updated; }
    void operatorUpdatedForced() { ++forced; }
};

// Each test builds its own window and dock. The window owns the dock through Qt's parent link, so
// `dock` is a plain pointer that is valid just as long as `window` lives.
class HdrDockTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitWidgetKit(); }
    // The pointer is cleared before the window goes, because destroying the window deletes the
    // dock. It also copes with an empty fixture, so a test may call it between two builds and let
    // the framework call it again at the end.
    void TearDown() override {
        dock = nullptr;
        window.reset();
    }
    HDROperatorDockWidget* build(const QString& path = QString::fromLatin1(HDROperatorDockWidget::kDescriptionPath)) {
        window = std::make_unique<RecordingWindow>();
        dock = new HDROperatorDockWidget("HDR Algorithmen", window.get(), {}, path);
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        return dock;
    }
    // Writes a description fixture with the given operator elements and builds the dock from it.
    HDROperatorDockWidget* buildFrom(const QString& operators) {
        // The same file name serves each call within a test, so the file is truncated on opening
        // and a shorter description leaves no tail of a longer one.
        const QString path = tmp.filePath("ops.xml");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text goes in unchecked between the root tags. A caller that leaves its `<operator>`
        // element open therefore gets a file that is not well-formed, which the
        // malformed-description test relies on.
        f.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<operators>\n" + operators + "</operators>\n").toUtf8());
        f.close();
        return build(path);
    }
    // The buffer starts at -1, a value no test expects. A float the dock fails to write thus shows
    // up as -1 and cannot pass for a 0.
    std::vector<float> block() const {
        std::vector<float> b(HDROperatorDockWidget::kBlockFloats, -1.0f);
        dock->currentOperatorParameters(b.data());
        return b;
    }
    // A null entry in the slider table means that the slot has no slider, so the set lists the
    // slots that really got one.
    std::set<int> sliderSlots(int row) const {
        std::set<int> out;
        for (int s = 0; s < HDROperatorDockWidget::kSlots; ++s)
            if (dock->m_pParameterSliders[size_t(row)][size_t(s)])
                out.insert(s);
        return out;
    }

    QTemporaryDir tmp;
    std::unique_ptr<RecordingWindow> window;
    HDROperatorDockWidget* dock = nullptr;
};

// The three-argument `arg` fills the markers by number, not by their place in the text: %1 is the
// visibility attribute, %2 the order and %3 the name. The bare percent sign in `unit` has no digit
// after it and stays as it is. Passing another `visible` text is how a test makes a hidden
// parameter.
QString param(const QString& name, const QString& order, const QString& visible = "visible=\"1\"") {
    return QString("<parameter %1 order=\"%2\" type=\"slider\" style=\" \" tooltip=\"t\" name=\"%3\" low=\"-\" "
                   "high=\"+\" unit=\"%\" min=\"0\" max=\"100\" default=\"0.5\" grating=\"1\"/>\n")
        .arg(visible, order, name);
}

TEST_F(HdrDockTest, ShippedDockOffersTheElevenMergeOperatorsWithTheirSlots) {
    build();
    // The array index is the row in the operator list, so this table fixes the order as well as
    // the names.
    const char* const kernels[] = {"MP_calcPixelHDRaverage",       "MP_calcPixelFastHDRentropy",
                                   "MP_calcPixelFastHDRdistance",  "MP_calcPixelFastHDRrgrbgb",
                                   "MP_calcPixelHDRlumentropy",    "MP_calcPixelHDRlumrgb",
                                   "MP_calcPixelHDRlinear",        "MP_calcPixelHDRloglinear",
                                   "MP_calcPixelHDRquadriclinear", "MP_calcPixelHDRsatlig",
                                   "MP_calcPixelFastHDRabsdist"};
    // These two counts are fatal checks because the loop below dereferences `item(r)`, which is
    // null for a row that does not exist.
    ASSERT_EQ(dock->m_iOperatorCount, 11);
    ASSERT_EQ(dock->m_pOperatorList->count(), 11);
    EXPECT_EQ(dock->m_pParameterPages->count(), 11);
    for (int r = 0; r < 11; ++r) {
        EXPECT_EQ(dock->m_pOperatorList->item(r)->data(Qt::UserRole).toString(), kernels[r]) << r;
        EXPECT_FALSE(dock->m_pOperatorList->item(r)->text().contains("Focus")) << r;
    }
    EXPECT_EQ(dock->m_pOperatorList->height(), 216);
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 0);
    EXPECT_EQ(dock->currentKernelName(), "MP_calcPixelHDRaverage");
    // Row 0 has a single slider in slot 2, rows 1 and 10 use slots 2 to 4, and the other eight
    // rows use slots 1 to 4. Slot 0 has no slider in any row.
    for (int r = 0; r < 11; ++r) {
        const std::set<int> expected = r == 0 ? std::set<int>{2}
                                       : (r == 1 || r == 10) ? std::set<int>{2, 3, 4}
                                                             : std::set<int>{1, 2, 3, 4};
        EXPECT_EQ(sliderSlots(r), expected) << "row " << r;
    }
    // "Luminanz Distanz" lays its sliders out by order.
    QLayout* page = dock->m_pParameterPages->widget(2)->layout();
    // The slot number is not the place on the page: here places 0 to 3 hold slots 2, 4, 3 and 1.
    // Code that reads values must go by slot, code that arranges the page by order.
    ASSERT_EQ(page->count(), 4);
    const auto& row2 = dock->m_pParameterSliders[2];
    EXPECT_EQ(page->itemAt(0)->widget(), row2[2]);
    EXPECT_EQ(page->itemAt(1)->widget(), row2[4]);
    EXPECT_EQ(page->itemAt(2)->widget(), row2[3]);
    EXPECT_EQ(page->itemAt(3)->widget(), row2[1]);
    // Row 0 is already current at this point, yet selecting it during construction must not reach
    // the main window.
    EXPECT_EQ(window->updated, 0);
    EXPECT_EQ(window->forced, 0);
    EXPECT_EQ(g_pHDROperatorDock, dock);
    EXPECT_TRUE(dock->m_pOperatorList->isHidden());
    EXPECT_TRUE(dock->m_pParameterGroup->isHidden());
    EXPECT_EQ(dock->height(), 90);

    // With OK_GRAB_DIR set, the shown dock and its (normally hidden) operator page are kept as pictures.
    const QString grabs = qEnvironmentVariable("OK_GRAB_DIR");
    // This runs after the checks because it shows the window and selects row 2, which changes the
    // state they look at.
    if (!grabs.isEmpty()) {
        window->resize(700, 700);
        window->show();
        QCoreApplication::processEvents();
        dock->grab().save(grabs + "/hdr_operator_dock.png");
        dock->m_pOperatorList->setCurrentRow(2);
        dock->m_pParameterPages->widget(2)->grab().save(grabs + "/hdr_operator_page_distance.png");
    }
}

TEST_F(HdrDockTest, ParameterBlockHoldsSetZeroOfEachSliderSlot) {
    build();
    // Durchschnitt: its one slider (slot 2) defaults to 0.
    for (float f : block())
        ASSERT_EQ(f, 0.0f);
    // `block()` reads the current operator, so the row is changed first. That change alone sends
    // one update.
    dock->m_pOperatorList->setCurrentRow(1);
    EXPECT_EQ(window->updated, 1);
    const std::vector<float> b = block();
    // Each slot covers 256 floats and its slider value goes into the first of them: slot 3 starts
    // at 3 * 256 = 768 and slot 4 at 4 * 256 = 1024. Slot 2, at 512, has a slider too, but its
    // default is 0.
    for (int i = 0; i < HDROperatorDockWidget::kBlockFloats; ++i)
        ASSERT_EQ(b[size_t(i)], (i == 768 || i == 1024) ? 0.5f : 0.0f) << "float " << i;
}

TEST_F(HdrDockTest, ResetOfOneOperatorLeavesTheOthersAlone) {
    build();
    // The same slot is moved in two operators, so a reset that reached beyond its own row would be
    // noticed in row 2.
    dock->m_pParameterSliders[1][3]->setRelativeValue(0.9f);
    dock->m_pParameterSliders[2][3]->setRelativeValue(0.9f);
    window->updated = 0;
    // The handler is called directly while row 0 is still current, so the reset has to go by the
    // item it is given and not by the current row.
    dock->itemDoubleClicked(dock->m_pOperatorList->item(1));
    EXPECT_FLOAT_EQ(dock->m_pParameterSliders[1][3]->relativeValue(), 0.5f);
    EXPECT_GT(dock->m_pParameterSliders[2][3]->relativeValue(), 0.85f);
    EXPECT_EQ(window->updated, 1);
}

TEST_F(HdrDockTest, DescriptionRulesDecideWhichOperatorsAndSlidersExist) {
    struct Case {
        const char* attributes;
        bool offered;
    };
    // Version 300 is the highest number accepted here, and a version that is not a number does not
    // exclude the operator. Visibility must be exactly "1": a trailing blank, a missing attribute
    // and "0" each drop the operator even with version 0.
    const Case cases[] = {
        {"visible=\"1\" version=\"300\"", true},  {"visible=\"1\" version=\"abc\"", true},
        {"visible=\"1\" version=\"301\"", false}, {"visible=\"1 \" version=\"0\"", false},
        {"version=\"0\"", false},                 {"visible=\"0\" version=\"0\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        buildFrom(QString("<operator %1 name=\"A\" kernel=\"k\">\n").arg(c.attributes) + param("p", "0") +
                  "</operator>\n");
        EXPECT_EQ(dock->m_iOperatorCount, c.offered ? 1 : 0);
        // Takes this case's window and dock down before the next pass builds new ones.
        TearDown();
    }

    // Orders outside 0..count-1, an invisible parameter and an 11th parameter get no slider.
    QString params = param("neg", "-1") + param("big", "11") + param("ok", "0") + param("hidden", "1", "visible=\"0\"");
    // The first four parameters take positions 0 to 3, so this loop fills positions 4 to 9 and the
    // next one lands on position 10, past the last slot.
    for (int i = 4; i < 10; ++i)
        params += param(QString("p%1").arg(i), "2");
    params += param("eleventh", "2");
    buildFrom("<operator visible=\"1\" version=\"0\" name=\"A\" kernel=\"k\">\n" + params + "</operator>\n");
    ASSERT_EQ(dock->m_iOperatorCount, 1);
    // A slot is the parameter's position in the file, and rejected parameters still use theirs up.
    // So "ok" sits in slot 2, and slots 0, 1 and 3 stay empty.
    std::set<int> expected = {2, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(sliderSlots(0), expected);
    // Six parameters share order 2 and each keeps a place on the page; with "ok" at order 0 that
    // makes 7. A repeated order does not drop a slider.
    EXPECT_EQ(dock->m_pParameterPages->widget(0)->layout()->count(), 7);
}

TEST_F(HdrDockTest, MalformedDescriptionYieldsNoOperatorAndAZeroBlock) {
    // The message is printed while the dock is being built, so capturing has to start before that
    // and end before the first check.
    testing::internal::CaptureStdout();
    buildFrom("<operator visible=\"1\" version=\"0\" name=\"A\" kernel=\"k\">\n");
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match just at the start of the text, so this tests
    // for a prefix.
    EXPECT_EQ(out.rfind("ERROR in HDROperators.xml: ", 0), 0u) << out;
    EXPECT_NE(out.find(" at line "), std::string::npos) << out;
    EXPECT_NE(out.find(" column "), std::string::npos) << out;
    EXPECT_EQ(dock->m_iOperatorCount, 0);
    EXPECT_EQ(dock->m_pOperatorList->count(), 0);
    EXPECT_EQ(dock->m_pParameterPages->count(), 0);
    EXPECT_TRUE(dock->currentKernelName().isEmpty());
    // With no current operator the dock still has to overwrite the whole block, since `block()`
    // filled it with -1.
    for (float f : block())
        ASSERT_EQ(f, 0.0f);
}

TEST_F(HdrDockTest, PresetsSelectAnOperatorAndItsSliders) {
    build();
    ASSERT_EQ(dock->m_pPresetCombo->count(), 34);
    // Entry 3 is shown but not applied: the operator list is still on row 0, whereas choosing
    // entry 3 selects row 1.
    EXPECT_EQ(dock->m_pPresetCombo->currentIndex(), 3);
    EXPECT_EQ(dock->m_pPresetCombo->width(), 242);
    EXPECT_EQ(dock->width(), 282);
    EXPECT_EQ(window->updated, 0);
    dock->selectDefaultPreset();
    EXPECT_EQ(window->updated, 0);

    // Entry 7, "HDR Preset LumDist weich": row 2, then the end of the preset.
    dock->m_pPresetCombo->setCurrentIndex(7);
    EXPECT_EQ(window->updated, 2);
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 2);
    // Applying a preset moves sliders itself, and those moves must not throw the combo back to
    // entry 0.
    EXPECT_EQ(dock->m_pPresetCombo->currentIndex(), 7);
    EXPECT_EQ(dock->m_pSmoothingCombo->currentText(), "weich");
    const std::vector<float> b = block();
    // The indexes are slots 1 to 4 times 256. Slot 4 is the smoothing value, and 0.5 there is what
    // the smoothing combo shows as "weich".
    EXPECT_EQ(b[256], 0.5f);
    EXPECT_EQ(b[512], 0.0f);
    EXPECT_EQ(b[768], 0.5f);
    EXPECT_EQ(b[1024], 0.5f);

    dock->m_pPresetCombo->setCurrentIndex(9);
    // 0.25 in slot 4 is the value shown as "normal", so the combo text follows the slider of the
    // selected operator.
    EXPECT_FLOAT_EQ(dock->m_pParameterSliders[3][4]->relativeValue(), 0.25f);
    EXPECT_EQ(dock->m_pSmoothingCombo->currentText(), "normal");

    // Moving a slider leaves the preset: entry 0 marks it without applying it.
    window->updated = 0;
    // Setting the value and reporting it are separate steps, and together they must send a single
    // update.
    dock->m_pParameterSliders[3][1]->setRelativeValue(0.9f);
    dock->parameterSliderValueChanged();
    EXPECT_EQ(dock->m_pPresetCombo->currentIndex(), 0);
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 3);
    EXPECT_EQ(window->updated, 1);

    // Every preset holds right after it is applied (from the last down, so that entry 0 is a change too).
    for (int i = dock->m_pPresetCombo->count() - 1; i >= 0; --i) {
        dock->m_pPresetCombo->setCurrentIndex(i);
        EXPECT_FALSE(dock->presetMismatch()) << "entry " << i;
    }
}

TEST_F(HdrDockTest, SmoothingFollowsTheOperatorAndLeavesThePreset) {
    build();
    // Row 0 has no smoothing to choose.
    EXPECT_FALSE(dock->m_pSmoothingCombo->isEnabled());
    ASSERT_EQ(dock->m_pSmoothingCombo->count(), 1);
    EXPECT_EQ(dock->m_pSmoothingCombo->itemText(0), "individuell");

    // Entry 3 is already shown after construction, and choosing the current index again emits no
    // signal. Going through entry 2 makes the choice of 3 a real change.
    dock->m_pPresetCombo->setCurrentIndex(2);
    dock->m_pPresetCombo->setCurrentIndex(3);
    ASSERT_EQ(dock->m_pOperatorList->currentRow(), 1);
    window->updated = 0;
    dock->m_pSmoothingCombo->setCurrentIndex(4);  // "sehr weich"
    // The smoothing choice is written into slot 4 of the current operator, here 0.75 for "sehr
    // weich". That no longer matches the preset, so the preset combo drops to entry 0.
    EXPECT_FLOAT_EQ(dock->m_pParameterSliders[1][4]->relativeValue(), 0.75f);
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 1);
    EXPECT_EQ(dock->m_pPresetCombo->currentIndex(), 0);
    EXPECT_EQ(window->updated, 1);
    // Entry 0 is shown, not applied: row 0 did not become current.
    EXPECT_EQ(dock->currentKernelName(), "MP_calcPixelFastHDRentropy");
}

TEST_F(HdrDockTest, ProjectKeysRestoreOperatorPresetAndSliders) {
    build();
    const QString path = tmp.filePath("project.ini");
    dock->m_pPresetCombo->setCurrentIndex(7);  // "HDR Preset LumDist weich"
    {
        QSettings out(path, QSettings::IniFormat);
        EXPECT_TRUE(dock->saveToProject(&out, FolderHandle::open(tmp.path())));
        out.sync();
        const QStringList keys = out.allKeys();
        // Two keys hold the preset and the operator, and three the Kompression and depth-map
        // values. The 39 sliders are 1 for row 0, 3 each for rows 1 and 10, and 4 each for the
        // other eight: 1 + 6 + 32.
        EXPECT_EQ(keys.size(), 2 + 39 + 3);
        EXPECT_TRUE(keys.contains("OperatorDock/Operator0001/Parameter0004"));
        EXPECT_FALSE(keys.contains("OperatorDock/Operator0000/Parameter0000"));
    }
    QSettings in(path, QSettings::IniFormat);

    // From another state: row, entry and values come back, and the load emits nothing.
    dock->m_pPresetCombo->setCurrentIndex(12);
    // This spoils a slider of the stored operator as well, so restoring the row and the preset
    // entry alone would not be enough.
    dock->m_pParameterSliders[2][1]->setRelativeValue(0.9f);
    window->updated = 0;
    dock->loadFromProject(&in, FolderHandle::open(tmp.path()));
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 2);
    EXPECT_EQ(dock->m_pPresetCombo->currentIndex(), 7);
    EXPECT_FALSE(dock->presetMismatch());
    EXPECT_EQ(window->updated, 0);
    // A second load finds nothing to change and must be just as silent as the first.
    dock->loadFromProject(&in, FolderHandle::open(tmp.path()));
    EXPECT_EQ(window->updated, 0);
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 2);

    // Entry 0 with another operator: the stored operator and its values win, entry 0 is not applied.
    QSettings mismatch(tmp.filePath("mismatch.ini"), QSettings::IniFormat);
    mismatch.setValue("OperatorDock/Preset", 0);
    mismatch.setValue("OperatorDock/Operator", 3);
    // Row 3 gets one of its four slider keys, which leaves the others to show what a missing key
    // does.
    mismatch.setValue("OperatorDock/Operator0003/Parameter0001", 0.75f);
    dock->m_pPresetCombo->setCurrentIndex(5);
    window->updated = 0;
    dock->loadFromProject(&mismatch, FolderHandle::open(tmp.path()));
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 3);
    EXPECT_EQ(dock->m_pPresetCombo->currentIndex(), 0);
    EXPECT_FLOAT_EQ(dock->m_pParameterSliders[3][1]->relativeValue(), 0.75f);
    // A missing parameter key puts its slider at the bottom of its range.
    EXPECT_FLOAT_EQ(dock->m_pParameterSliders[3][3]->relativeValue(), 0.0f);

    // A stored row outside the list keeps the current one.
    QSettings outside(tmp.filePath("outside.ini"), QSettings::IniFormat);
    // The list has rows 0 to 10, so 99 cannot be selected.
    outside.setValue("OperatorDock/Operator", 99);
    dock->loadFromProject(&outside, FolderHandle::open(tmp.path()));
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 3);
    // The counter was last cleared before the mismatch load, so this covers both that load and the
    // one with the bad row.
    EXPECT_EQ(window->updated, 0);
}

} // namespace

#include "test_hdr_dock.moc"
