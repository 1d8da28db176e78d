// The HDR operator dock's Kompression and depth-map controls: the updates they send, the fit buttons against
// a series result that does or does not move, the dynamic-range label, the reset of every operator and the
// project keys of both groups.
#include "gui/operators/HDROperatorDockWidget.h"
#include "model/services/FolderHandle.h"
#include "gui/operators/operator_lists.h"
#include "gui/widgets/hdrslider.h"
#include "gui/widgets/widget_kit.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/CApplicationSettings.h"
#include "model/services/HDRStatistic.h"
#include "support/main_window_double.h"
#include "support/qt_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class UpdateWindow : public QMainWindow {
    Q_OBJECT
public:
    int updated = 0;
    int forced = 0;
public slots:
    void operatorUpdated() { ++updated; }
    void operatorUpdatedForced() { ++forced; }
};

// What a key press or a release on the slider does: the new value, then its report.
void move(HDRSlider* slider, int value) {
    slider->setValueSilently(value);
    slider->sliderUpdated();
}

class HdrDynamicTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitWidgetKit(); }
    void SetUp() override {
        window = std::make_unique<UpdateWindow>();
        dock = new HDROperatorDockWidget("HDR Algorithmen", window.get());
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    }
    void TearDown() override {
        dock = nullptr;
        window.reset();
    }
    // A grey series result whose weighted mean luminance is `mean` (0..1).
    void setResult(float mean) {
        services.seriesWidth = 100;
        services.seriesHeight = 1;
        services.seriesPixels.assign(300, quint16(mean * 65535.0f + 0.5f));
    }
    void resetCounts() {
        window->updated = 0;
        window->forced = 0;
    }

    oktest::RecordingMainWindow services;
    std::unique_ptr<UpdateWindow> window;
    HDROperatorDockWidget* dock = nullptr;
    QTemporaryDir tmp;
};

TEST_F(HdrDynamicTest, ConstructionBuildsBothGroupsHiddenWithTheirDefaults) {
    EXPECT_TRUE(dock->m_pDynamicGroup->isHidden());
    EXPECT_TRUE(dock->m_pDepthMapGroup->isHidden());
    EXPECT_EQ(dock->m_pDynamicSlider->minimum(), -100);
    EXPECT_EQ(dock->m_pDynamicSlider->maximum(), 100);
    EXPECT_EQ(dock->m_pDynamicSlider->value(), 0);
    EXPECT_FLOAT_EQ(dock->m_pDynamicSlider->relativeValue(), 0.5f);
    EXPECT_FLOAT_EQ(dock->m_pDepthSmoothSlider->relativeValue(), 0.5f);
    EXPECT_FALSE(dock->m_pDepthInvertButton->isChecked());
    // The curve is drawn once at construction.
    ASSERT_FALSE(dock->m_pSigmoidLabel->pixmap().isNull());
    EXPECT_EQ(dock->m_pSigmoidLabel->pixmap().size(), QSize(236, 150));
    EXPECT_EQ(dock->m_pSigmoidLabel->size(), QSize(236, 150));
    EXPECT_EQ(dock->m_pDynamicRangeLabel->size(), QSize(236, 20));
    // The shown dock is unchanged by the hidden groups.
    EXPECT_EQ(dock->height(), 90);
    EXPECT_EQ(window->updated + window->forced, 0);

    const QString grabs = qEnvironmentVariable("OK_GRAB_DIR");
    if (!grabs.isEmpty()) {
        dock->m_pDynamicGroup->grab().save(grabs + "/hdr_operator_dynamic.png");
        dock->m_pDepthMapGroup->grab().save(grabs + "/hdr_operator_depthmap.png");
    }
}

// Which control sends which update: the Kompression and depth-map controls ask for a forced recomputation only,
// the save button hands the depth map to the main window.
TEST_F(HdrDynamicTest, ControlsSendOnlyTheirOwnUpdate) {
    const QImage before = dock->m_pSigmoidLabel->pixmap().toImage();
    resetCounts();
    move(dock->m_pDynamicSlider, 60);
    EXPECT_EQ(window->forced, 1);
    EXPECT_EQ(window->updated, 0);
    EXPECT_NE(dock->m_pSigmoidLabel->pixmap().toImage(), before) << "the curve follows the Kompression value";

    resetCounts();
    move(dock->m_pDepthSmoothSlider, 80);
    EXPECT_EQ(window->forced, 1);
    EXPECT_EQ(window->updated, 0);

    resetCounts();
    dock->m_pDepthInvertButton->click();
    EXPECT_TRUE(dock->m_pDepthInvertButton->isChecked());
    EXPECT_EQ(window->forced, 1);
    EXPECT_EQ(window->updated, 0);

    resetCounts();
    dock->m_pDepthSaveButton->click();
    EXPECT_EQ(services.depthMapSaves, 1);
    EXPECT_EQ(window->forced + window->updated, 0);
}

TEST_F(HdrDynamicTest, FitButtonsSetKompressionFromTheMeanLuminance) {
    struct Case {
        const char* name;
        QPushButton* HDROperatorDockWidget::*button;
        const char* counter;
        int value;
    };
    const Case cases[] = {
        // 0.5 ^ 2.2 = 0.218 and 0.5 ^ 0.5 = 0.707 of the range -100..100; 0.5 ^ 6 = 0.016.
        {"Optimal", &HDROperatorDockWidget::m_pSigmoidOptimalButton, "m_iHDRDynamicOptimalUsed", -57},
        {"Komprimiert", &HDROperatorDockWidget::m_pSigmoidBrightButton, "m_iHDRDynamicCompressedUsed", 42},
        {"Hochkontrast", &HDROperatorDockWidget::m_pSigmoidDarkButton, "m_iHDRDynamicHighUsed", -97},
    };
    HDRStatistic stats(tmp.path() + "/");
    services.stats = &stats;
    setResult(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = stats.counter(c.counter);
        services.seriesBufferCalls = 0;
        resetCounts();
        (dock->*c.button)->click();
        EXPECT_EQ(dock->m_pDynamicSlider->value(), c.value);
        // A result that does not move ends the fit after its second pass.
        EXPECT_EQ(services.seriesBufferCalls, 2);
        EXPECT_EQ(window->forced, 2);
        EXPECT_EQ(window->updated, 0);
        EXPECT_EQ(stats.counter(c.counter), before + 1);
    }
    services.stats = nullptr;
}

TEST_F(HdrDynamicTest, FitStopsWhenTheMeanSettlesOrAfterTenPasses) {
    // Each recomputation moves the mean by 0.05: the fit never settles and gives up after ten passes.
    float mean = 0.1f;
    services.onSeriesBuffer = [&] {
        setResult(mean);
        mean += 0.05f;
    };
    dock->fitSigmoid(2.2f);
    EXPECT_EQ(services.seriesBufferCalls, 10);
    EXPECT_EQ(window->forced, 10);

    // A mean that halves its step each time settles once a step is at most 0.01.
    float step = 0.08f;
    mean = 0.2f;
    services.seriesBufferCalls = 0;
    services.onSeriesBuffer = [&] {
        setResult(mean);
        mean += step;
        step /= 2.0f;
    };
    dock->fitSigmoid(1.0f);
    EXPECT_EQ(services.seriesBufferCalls, 5); // moves 0.08, 0.04, 0.02, then 0.01 ends it
    services.onSeriesBuffer = nullptr;

    // Without a result the mean counts as 0: the brightest setting, after two passes.
    services.seriesPixels.clear();
    services.seriesBufferCalls = 0;
    dock->fitSigmoid(2.2f);
    EXPECT_EQ(services.seriesBufferCalls, 2);
    EXPECT_EQ(dock->m_pDynamicSlider->value(), 100);
}

TEST_F(HdrDynamicTest, DynamicRangeLabelShowsTheSeriesRatio) {
    CApplicationSettings* settings = CApplicationSettings::instance();
    ASSERT_NE(settings, nullptr);
    const bool previewWas = settings->previewMode;
    dock->m_pDynamicRangeLabel->setText("unchanged");
    dock->updateDynamicRangeLabel();
    EXPECT_EQ(dock->m_pDynamicRangeLabel->text(), "unchanged") << "no series";

    services.seriesHeld = new CExposureSeries();
    struct Case {
        float ratio;
        bool preview;
        bool button;
        const char* text;
    };
    const Case cases[] = {
        {1023.0f, false, false, "Dynamik: 1023:1 (10.00 EV)"},
        {1.0f, false, false, "Dynamik: 1:1 ( 1.00 EV)"},
        {1023.0f, true, false, "Dynamik: 1023:1 (10.00 EV)"},
        {1023.0f, false, true, "Dynamik: 1023:1 (10.00 EV)"},
        {1023.0f, true, true, "Dynamik: nur im Vollbild-Modus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        services.seriesHeld->m_fDynamicRange = c.ratio;
        settings->previewMode = c.preview;
        services.previewButtonVisible = c.button;
        dock->updateDynamicRangeLabel();
        EXPECT_EQ(dock->m_pDynamicRangeLabel->text(), QString::fromUtf8(c.text));
    }
    settings->previewMode = previewWas;
}

TEST_F(HdrDynamicTest, ResetAllOperatorsSelectsEntropyAndDefaultKompression) {
    dock->m_pPresetCombo->setCurrentIndex(7); // LumDist weich: row 2, non-default sliders
    dock->m_pParameterSliders[1][4]->setRelativeValue(0.9f);
    move(dock->m_pDynamicSlider, -80);
    const QImage moved = dock->m_pSigmoidLabel->pixmap().toImage();
    resetCounts();
    dock->resetAllOperators();
    EXPECT_EQ(dock->m_pOperatorList->currentRow(), 1);
    EXPECT_FLOAT_EQ(dock->m_pDynamicSlider->relativeValue(), 0.5f);
    EXPECT_NE(dock->m_pSigmoidLabel->pixmap().toImage(), moved);
    EXPECT_FLOAT_EQ(dock->m_pParameterSliders[1][4]->relativeValue(), 0.5f);
    EXPECT_FLOAT_EQ(dock->m_pParameterSliders[2][1]->relativeValue(), 0.5f);
    EXPECT_EQ(window->forced, 0);
}

TEST_F(HdrDynamicTest, ProjectKeysKeepKompressionAndDepthMap) {
    const QString path = tmp.filePath("project.ini");
    move(dock->m_pDynamicSlider, 40);
    move(dock->m_pDepthSmoothSlider, 20);
    dock->m_pDepthInvertButton->setChecked(true);
    {
        QSettings out(path, QSettings::IniFormat);
        EXPECT_TRUE(dock->saveToProject(&out, FolderHandle::open(tmp.path())));
        EXPECT_FLOAT_EQ(out.value("OperatorDock/Sigmoid").toFloat(), 0.7f);
        EXPECT_FLOAT_EQ(out.value("OperatorDock/DepthSmooth").toFloat(), 0.2f);
        EXPECT_TRUE(out.value("OperatorDock/DepthInverted").toBool());
    }
    dock->resetAllOperators();
    move(dock->m_pDepthSmoothSlider, 90);
    dock->m_pDepthInvertButton->setChecked(false);
    resetCounts();
    QSettings in(path, QSettings::IniFormat);
    dock->loadFromProject(&in, FolderHandle::open(tmp.path()));
    EXPECT_EQ(dock->m_pDynamicSlider->value(), 40);
    EXPECT_EQ(dock->m_pDepthSmoothSlider->value(), 20);
    EXPECT_TRUE(dock->m_pDepthInvertButton->isChecked());
    EXPECT_EQ(window->forced + window->updated, 0);

    // A project from before these keys: defaults and an unchecked box; unreadable values read 0 and false.
    QSettings old(tmp.filePath("old.ini"), QSettings::IniFormat);
    old.setValue("OperatorDock/Operator", 1);
    dock->loadFromProject(&old, FolderHandle::open(tmp.path()));
    EXPECT_FLOAT_EQ(dock->m_pDynamicSlider->relativeValue(), 0.5f);
    EXPECT_FLOAT_EQ(dock->m_pDepthSmoothSlider->relativeValue(), 0.5f);
    EXPECT_FALSE(dock->m_pDepthInvertButton->isChecked());
    QSettings bad(tmp.filePath("bad.ini"), QSettings::IniFormat);
    bad.setValue("OperatorDock/Sigmoid", "abc");
    bad.setValue("OperatorDock/DepthInverted", "abc");
    dock->m_pDepthInvertButton->setChecked(true);
    dock->loadFromProject(&bad, FolderHandle::open(tmp.path()));
    EXPECT_FLOAT_EQ(dock->m_pDynamicSlider->relativeValue(), 0.0f);
    EXPECT_FALSE(dock->m_pDepthInvertButton->isChecked());
    EXPECT_EQ(window->forced + window->updated, 0);
}

} // namespace

#include "test_hdr_dynamic.moc"
