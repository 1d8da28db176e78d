// The RAW development window: defaults and accessors, the shown and hidden groups, the saved group states,
// "rawdevshowagain.ini", the panorama flag and the closed() signal; and the white-balance chooser with its
// colour-temperature strip.
#include "settings_support.h"

#include "engine/image/mp_statistics.h"
#include "gui/settings/HDRRAWDevelopmentWindow.h"
#include "gui/widgets/hdrslider.h"
#include "support/grab_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using oktest::SettingsTest;

// Gives each test a newly built RAW development window and checks it from both ends: the widgets
// are worked by direct calls or by mouse and key events, and the result is read through the option
// accessors, the panorama flag, the ini file or the drawn pixels. Tests that send events call
// showWindow() first, because the events go to the window's native handle. The helpers map widget
// points to window points for them, and markedColumn() reads the strip as painted, so that the
// drawing is tested along with the stored temperature.
class RawDevelopmentTest : public SettingsTest {
protected:
    // The base fixture comes first because building the window already reads stored settings, such
    // as the tick in "rawdevshowagain.ini".
    void SetUp() override {
        SettingsTest::SetUp();
        window_ = std::make_unique<HDRRAWDevelopmentWindow>();
    }
    void TearDown() override {
        // Left to the member's own destructor, the window would outlive SettingsTest::TearDown(),
        // so it is destroyed here while the base fixture still stands.
        window_.reset();
        SettingsTest::TearDown();
    }
    // Waits for the real exposure, since a top-level widget need not have a windowHandle() before
    // it is shown, and the positions used for clicks depend on the finished layout.
    void showWindow() {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // The point may lie outside the widget: the drag test passes x = 300 for a strip 260 wide and
    // still gets the matching window position.
    QPoint at(QWidget* widget, QPoint local) const { return widget->mapTo(window_.get(), local); }
    void click(QWidget* widget) {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, at(widget, widget->rect().center()));
    }
    // Only x chooses the temperature; y = 15 is the middle of the strip's height of 30.
    void clickStrip(int x) {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, at(window_->m_pTemperatureStrip, QPoint(x, 15)));
    }
    // The marked column of the strip: the one drawn in the inverted colour of its temperature; -1 for none.
    int markedColumn() const {
        const QImage strip = window_->m_pTemperatureStrip->pixmap().toImage();
        // The strip's pixmap is 100 columns wide although the widget measures 260. Another width
        // gives -2, so a wrongly sized picture is not mistaken for a missing marker.
        if (strip.width() != 100)
            return -2;
        for (int c = 0; c < 100; ++c) {
            float r, g, b;
            // One column covers 155 K, so column 30 is compared with the colour of 1000 + 30 * 155
            // = 5650 K.
            MP_ColorTemperatureToRGB(1000.0f + 15500.0f * float(c) / 100.0f, &r, &g, &b);
            const QColor pixel = strip.pixelColor(c, 10);
            // Each channel may be off by one, because float colours cut to integers can differ by
            // a step between the painting code and this formula.
            if (std::abs(pixel.red() - int((1.0f - r) * 255.0f)) <= 1 &&
                std::abs(pixel.green() - int((1.0f - g) * 255.0f)) <= 1 &&
                std::abs(pixel.blue() - int((1.0f - b) * 255.0f)) <= 1)
                return c;
        }
        return -1;
    }
    // The transparent text is how the window hides the number in automatic mode: the spin box
    // keeps its value, and only the style sheet tells the two states apart.
    bool spinBoxTransparent() const {
        return window_->m_pTemperatureSpinBox->styleSheet().contains("QSpinBox { color: transparent; }");
    }

    std::unique_ptr<HDRRAWDevelopmentWindow> window_;
};

TEST_F(RawDevelopmentTest, ResetGivesTheDefaults) {
    // Building the window is enough to make it the current options object; no test registers it by
    // hand.
    EXPECT_EQ(HDRRAWDevelopmentWindow::instance(), window_.get());
    EXPECT_EQ(IRawDevelopmentOptions::current(), window_.get());
    // Change a little of everything first (a group's controls work while it is checked).
    window_->m_pDenoiseGroup->setChecked(true);
    window_->m_pAlignGroup->setChecked(true);
    window_->m_pImageTypeGroup->setEnabled(true);
    window_->m_pScalingSpinBox->setValue(250);
    window_->m_pScalingMethodComboBox->setCurrentIndex(0);
    window_->m_pColourSpaceGroup->setChecked(true);
    window_->m_pColourSpaceComboBox->setCurrentIndex(7);
    window_->m_pWhiteBalanceList->setCurrentRow(9);
    window_->m_pDenoiseQualityButton[2]->click();
    window_->m_pAlignQualityButton[3]->click();
    window_->m_pCorrectionCheckBox[0]->setChecked(true);
    window_->m_pDeghostSlider->setValueSilently(90);
    window_->m_pImageTypeButton[4]->click();
    // Image types count from 1, with 0 for no button checked, so button 4 gives 5. The two quality
    // rows return the button's index itself.
    EXPECT_EQ(window_->imageType(), 5);
    EXPECT_EQ(window_->denoiseQuality(), 2);
    EXPECT_EQ(window_->alignQuality(), 3);

    window_->defaultClicked();
    // Reading through the interface checks the overridden accessors, which is the way other code
    // sees the window.
    const IRawDevelopmentOptions& o = *window_;
    EXPECT_DOUBLE_EQ(o.scalingPercent(), 100.0);
    EXPECT_EQ(o.scalingMethod(), 4);
    EXPECT_FALSE(o.colourSpaceActive());
    EXPECT_EQ(o.colourSpace(), 1);
    // -1 stands for automatic white balance and is not a temperature, so callers must test for it
    // before using the value in kelvin.
    EXPECT_NEAR(o.colourTemperature(), -1.0f, 1e-3);
    EXPECT_EQ(o.imageType(), 0);
    EXPECT_EQ(o.denoiseQuality(), 0);
    EXPECT_EQ(o.alignQuality(), 1);
    // The slider defaults are fractions of 99 steps: 24/99 is about 0.242 and 49/99 about 0.495.
    // The float comparison is tight enough to tell 49/99 from the plain 0.5 of the search radius.
    EXPECT_FLOAT_EQ(o.denoiseSharpness(), 24.0f / 99.0f);
    EXPECT_FLOAT_EQ(o.searchRadius(), 0.5f);
    EXPECT_FLOAT_EQ(o.alignAccuracy(), 49.0f / 99.0f);
    EXPECT_FLOAT_EQ(o.deghostStrength(), 49.0f / 99.0f);
    EXPECT_TRUE(o.denoiseDarkImages());
    EXPECT_FALSE(o.correctHotPixels());
    EXPECT_TRUE(o.optimiseExposure());
    EXPECT_FALSE(o.optimiseDarkColours());
    EXPECT_FALSE(o.correctShift());
    EXPECT_TRUE(o.useLocalMTB());
    EXPECT_EQ(o.alignInterpolation(), 0);
    // The colour-space, denoise and alignment groups were ticked above, so this also shows that
    // the reset unticks groups and does not merely restore the controls inside them.
    EXPECT_FALSE(o.whiteBalanceActive() || o.denoiseActive() || o.exposureOptimisationActive() ||
                 o.alignmentActive() || o.deghostActive());
    // The fresh-start answers of the interface and the window's agree.
    const IRawDevelopmentOptions fresh;
    EXPECT_EQ(o.scalingMethod(), fresh.scalingMethod());
    EXPECT_EQ(o.denoiseQuality(), fresh.denoiseQuality());
    EXPECT_FLOAT_EQ(o.denoiseSharpness(), fresh.denoiseSharpness());
}

TEST_F(RawDevelopmentTest, OnlyColourSpaceWhiteBalanceAndTheBottomRowAreShown) {
    // Without this the hidden-group checks would prove nothing, since the children of an unshown
    // window all report themselves as not visible.
    showWindow();
    oktest::keepGrab(window_->grab(), "o1-raw-development.png");
    EXPECT_EQ(window_->windowTitle(), "RAW-Entwicklung orvane");
    EXPECT_TRUE(window_->m_pColourSpaceGroup->isVisible());
    EXPECT_TRUE(window_->m_pWhiteBalanceGroup->isVisible());
    EXPECT_TRUE(window_->m_pShowAgainCheckBox->isVisible());
    EXPECT_TRUE(window_->m_pConfirmButton->isVisible());
    EXPECT_TRUE(window_->m_pDefaultButton->isVisible());
    for (QGroupBox* g : {window_->m_pImageTypeGroup, window_->m_pScalingGroup, window_->m_pDenoiseGroup,
                         window_->m_pOptimizeGroup, window_->m_pAlignGroup, window_->m_pDeghostGroup})
        EXPECT_FALSE(g->isVisible()) << g->title().toStdString();
    // Row 14 is the entry for temperatures that match no preset. The strip and the typed value
    // select it, but the user never sees it in the list.
    EXPECT_TRUE(window_->m_pWhiteBalanceList->item(14)->isHidden());
    EXPECT_EQ(window_->m_pTemperatureStrip->size(), QSize(260, 30));
}

TEST_F(RawDevelopmentTest, GroupStatesRoundTrip) {
    QGroupBox* groups[6] = {window_->m_pColourSpaceGroup, window_->m_pWhiteBalanceGroup, window_->m_pDenoiseGroup,
                            window_->m_pOptimizeGroup,    window_->m_pAlignGroup,        window_->m_pDeghostGroup};
    const bool states[6] = {true, false, true, true, false, true};
    // The mix of ticked and unticked groups makes a restore that sets all six alike, or swaps the
    // order of unlike neighbours, fail.
    for (int i = 0; i < 6; ++i)
        groups[i]->setChecked(states[i]);
    window_->saveGroupStates();
    window_->clearGroupStates();
    for (QGroupBox* g : groups)
        EXPECT_FALSE(g->isChecked());
    EXPECT_FALSE(window_->colourSpaceActive());
    window_->restoreGroupStates();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(groups[i]->isChecked(), states[i]) << i;
    EXPECT_TRUE(window_->colourSpaceActive());
    EXPECT_TRUE(window_->deghostActive());
    // A second clear and restore without a new save shows that clearing leaves the saved states
    // untouched and that restoring does not use them up.
    window_->clearGroupStates();
    window_->restoreGroupStates();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(groups[i]->isChecked(), states[i]) << i;
}

TEST_F(RawDevelopmentTest, ButtonRowsAndCorrectionBoxes) {
    window_->m_pDenoiseGroup->setChecked(true);
    window_->m_pAlignGroup->setChecked(true);
    // Image type: a click on the checked button leaves none checked; another leaves only that one.
    window_->m_pImageTypeButton[0]->click();
    EXPECT_EQ(window_->imageType(), 1);
    window_->m_pImageTypeButton[0]->click();
    EXPECT_EQ(window_->imageType(), 0);
    // The click before left no button checked, so button 0 is checked again to give button 5 a
    // selection to replace.
    window_->m_pImageTypeButton[0]->click();
    window_->m_pImageTypeButton[5]->click();
    EXPECT_EQ(window_->imageType(), 6);
    EXPECT_FALSE(window_->m_pImageTypeButton[0]->isChecked());
    // Quality buttons stay checked when clicked again.
    window_->m_pDenoiseQualityButton[0]->click();
    EXPECT_TRUE(window_->m_pDenoiseQualityButton[0]->isChecked());
    EXPECT_EQ(window_->denoiseQuality(), 0);
    window_->m_pAlignQualityButton[1]->click();
    EXPECT_TRUE(window_->m_pAlignQualityButton[1]->isChecked());
    EXPECT_EQ(window_->alignQuality(), 1);
    // The genetic algorithm is offered from the start, then exactly while a correction is chosen.
    EXPECT_TRUE(window_->m_pGeneticCheckBox->isEnabled());
    window_->m_pCorrectionCheckBox[3]->setChecked(true);
    EXPECT_TRUE(window_->m_pGeneticCheckBox->isEnabled());
    EXPECT_TRUE(window_->correctMotion());
    // No other correction is ticked at this point, so removing this one leaves none and the
    // genetic algorithm is switched off.
    window_->m_pCorrectionCheckBox[3]->setChecked(false);
    EXPECT_FALSE(window_->m_pGeneticCheckBox->isEnabled());
}

// "Fenster immer anzeigen" is written only when the user clicks it, and a new window (the next start) shows
// what was stored.
TEST_F(RawDevelopmentTest, ShowAgainIsWrittenOnlyByTheUsersChoice) {
    const QString file = settingsFolder() + "rawdevshowagain.ini";
    // Opens the file anew at each call, so every check sees the present state. QSettings objects
    // on one file share their changes within a process, so a value not yet flushed to disk is seen
    // too.
    const auto stored = [&] { return QSettings(file, QSettings::IniFormat).value("rawdevshowagain"); };
    // The old window must go before the new one is built. A plain assignment would run the new
    // constructor first and the old destructor after it, with two windows alive behind one
    // instance().
    window_.reset();
    QFile::remove(file);
    window_ = std::make_unique<HDRRAWDevelopmentWindow>();
    EXPECT_FALSE(window_->alwaysShow()) << "unticked until the user ticks it";
    EXPECT_FALSE(QFileInfo::exists(file)) << "building the window writes nothing";

    showWindow();
    // A real click is needed: setChecked() would change the box but not emit clicked(), and so
    // would not count as the user's choice.
    click(window_->m_pShowAgainCheckBox);
    EXPECT_TRUE(window_->alwaysShow());
    EXPECT_EQ(stored(), QVariant(true));
    window_.reset();
    window_ = std::make_unique<HDRRAWDevelopmentWindow>();
    EXPECT_TRUE(window_->m_pShowAgainCheckBox->isChecked()) << "the tick survives the restart";
    EXPECT_TRUE(window_->alwaysShow());
    EXPECT_EQ(stored(), QVariant(true));

    showWindow();
    click(window_->m_pShowAgainCheckBox);
    // Unticking stores an explicit false and does not remove the key.
    EXPECT_EQ(stored(), QVariant(false));
    window_.reset();
    window_ = std::make_unique<HDRRAWDevelopmentWindow>();
    EXPECT_FALSE(window_->alwaysShow());
}

TEST_F(RawDevelopmentTest, PanoramaFlagAndClosing) {
    QSignalSpy closed(window_.get(), &HDRRAWDevelopmentWindow::closed);
    // The flag is set before showing because the window copies it into the check box when it
    // opens.
    MP_UI_SetPanoramaSource(1);
    showWindow();
    EXPECT_TRUE(window_->m_pPanoramaCheckBox->isChecked());
    EXPECT_EQ(host_.host.infoTexts.back(), "HDRRAWDevelopmentWindow orvane TopicHDRRAWDevelopmentWindow orvane");
    // Clears the flag behind the open window. The box is still ticked, so a 1 after the click can
    // only have been written by the confirm button.
    MP_UI_SetPanoramaSource(0);
    click(window_->m_pConfirmButton);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(MP_UI_GetPanoramaSource(), 1);
    EXPECT_EQ(closed.count(), 1);
    // The window's own help text is replaced on closing by the one shown before it opened.
    EXPECT_EQ(host_.host.infoTexts.back(), "<p>earlier text</p>");

    // Escape closes too, emits closed() and leaves the flag alone.
    MP_UI_SetPanoramaSource(0);
    showWindow();
    EXPECT_FALSE(window_->m_pPanoramaCheckBox->isChecked());
    // Makes the box differ from the flag, so that an Escape which wrongly took the box over would
    // turn the 0 into a 1.
    window_->m_pPanoramaCheckBox->setChecked(true);
    QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(MP_UI_GetPanoramaSource(), 0);
}

TEST_F(RawDevelopmentTest, WhiteBalancePresetsAndStrip) {
    // Automatic: row 0, -1, the spin box holds 1000 unseen, no marker.
    EXPECT_EQ(window_->m_pWhiteBalanceList->currentRow(), 0);
    EXPECT_NEAR(window_->colourTemperature(), -1.0f, 1e-3);
    EXPECT_EQ(window_->m_pTemperatureSpinBox->value(), 1000);
    EXPECT_TRUE(spinBoxTransparent());
    EXPECT_EQ(markedColumn(), -1);

    // Presets.
    struct PresetCase {
        const char* text;
        float kelvin;
        int column;
    };
    // The expected column is the distance from 1000 K divided by 155 and cut down: 5700 gives 4700
    // / 155 = 30.3, so 30; 15000 gives 90.3, so 90; 1500 gives 3.2, so 3.
    for (const PresetCase c : {PresetCase{"Mittagssonne", 5700.0f, 30}, PresetCase{"nördliches Himmelslicht", 15000.0f, 90},
                               PresetCase{"Kerzenschein", 1500.0f, 3}}) {
        const auto items = window_->m_pWhiteBalanceList->findItems(QString::fromUtf8(c.text), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << c.text;
        window_->m_pWhiteBalanceList->setCurrentItem(items[0]);
        EXPECT_NEAR(window_->colourTemperature(), c.kelvin, 0.01) << c.text;
        EXPECT_EQ(window_->m_pTemperatureSpinBox->value(), int(c.kelvin)) << c.text;
        EXPECT_FALSE(spinBoxTransparent()) << c.text;
        EXPECT_EQ(markedColumn(), c.column) << c.text;
    }

    // The strip, through the window; the group is ticked first, as the user does.
    showWindow();
    // An unticked group box disables its children, and a disabled strip would ignore the clicks.
    window_->m_pWhiteBalanceGroup->setChecked(true);
    EXPECT_TRUE(window_->whiteBalanceActive());
    struct StripCase {
        int x;
        float kelvin;
        int spin;
    };
    // The strip maps x to 1000 + 15500 * x / 260, so 130 gives 8750 and the last pixel, 259, gives
    // 16440.38, just short of the top. The spin box shows whole kelvins only. x = 0 comes last to
    // leave the marker at the left edge for the check below.
    for (const StripCase c : {StripCase{130, 8750.0f, 8750}, StripCase{259, 16440.38f, 16440}, StripCase{0, 1000.0f, 1000}}) {
        clickStrip(c.x);
        EXPECT_NEAR(window_->colourTemperature(), c.kelvin, 0.01) << c.x;
        EXPECT_EQ(window_->m_pWhiteBalanceList->currentRow(), 14) << c.x;
        EXPECT_EQ(window_->m_pTemperatureSpinBox->value(), c.spin) << c.x;
    }
    // Automatic mode also holds 1000 in the spin box but has no marker, so the marker depends on
    // the mode and not on the number alone.
    EXPECT_EQ(markedColumn(), 0);
    // A drag past the right edge stops at the top of the range.
    QTest::mousePress(window_->windowHandle(), Qt::LeftButton, {}, at(window_->m_pTemperatureStrip, QPoint(200, 15)));
    // The press inside the strip keeps the mouse with it, so moves beyond its edge still arrive.
    // Unlimited, x = 300 would give about 18885 K; it is held at 16500, and the marker at the last
    // column, 99.
    QTest::mouseMove(window_->windowHandle(), at(window_->m_pTemperatureStrip, QPoint(300, 15)));
    QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, at(window_->m_pTemperatureStrip, QPoint(300, 15)));
    EXPECT_FLOAT_EQ(window_->colourTemperature(), 16500.0f);
    EXPECT_EQ(markedColumn(), 99);
    oktest::keepGrab(window_->grab(), "o1-raw-whitebalance.png");

    // Typing a temperature and Return.
    window_->m_pTemperatureSpinBox->setFocus();
    // Selecting the old number lets the digits replace it; otherwise they would be inserted into
    // 16500.
    window_->m_pTemperatureSpinBox->selectAll();
    for (char digit : {'4', '2', '0', '0'})
        QTest::keyClick(window_->windowHandle(), digit);
    QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
    EXPECT_FLOAT_EQ(window_->colourTemperature(), 4200.0f);
    EXPECT_EQ(window_->m_pWhiteBalanceList->currentRow(), 14);
    EXPECT_TRUE(window_->m_pTemperatureSpinBox->styleSheet().contains("color: black"));

    // Back to automatic: the value stays 1000 unseen.
    window_->m_pWhiteBalanceList->setCurrentRow(0);
    EXPECT_NEAR(window_->colourTemperature(), -1.0f, 1e-3);
    EXPECT_TRUE(spinBoxTransparent());
}

TEST_F(RawDevelopmentTest, PresetRowsCarryTheirTemperatureColour) {
    EXPECT_EQ(window_->m_pWhiteBalanceList->count(), 15);
    EXPECT_EQ(window_->m_pWhiteBalanceList->item(0)->background().style(), Qt::NoBrush);
    EXPECT_EQ(window_->m_pWhiteBalanceList->item(14)->text(), "###invisible###");
    // Row 0 is automatic and has no colour, so the loop starts at 1. It includes the hidden row
    // 14, which carries a temperature too. The channels are cut, not rounded, and must match
    // exactly, with alpha 64 for a light tint.
    for (int row = 1; row < 15; ++row) {
        const QListWidgetItem* item = window_->m_pWhiteBalanceList->item(row);
        float r, g, b;
        MP_ColorTemperatureToRGB(item->data(Qt::UserRole).toFloat(), &r, &g, &b);
        const QColor colour = item->background().color();
        EXPECT_EQ(colour, QColor(int(255 * r), int(255 * g), int(255 * b), 64)) << row;
    }
    // Reddish at the low end, bluish at the high end.
    const QColor candle = window_->m_pWhiteBalanceList->item(1)->background().color();
    const QColor north = window_->m_pWhiteBalanceList->item(13)->background().color();
    EXPECT_GT(candle.red(), candle.blue());
    EXPECT_GT(north.blue(), north.red());
}

// Loader threads read the options while the interface thread changes them.
TEST_F(RawDevelopmentTest, AccessorsMayBeReadFromOtherThreads) {
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    auto reader = [&] {
        while (!stop.load()) {
            // Fetches the current object in each round, as a loader would. The values are thrown
            // away, because they change during the reading and no particular one can be expected.
            const IRawDevelopmentOptions* o = IRawDevelopmentOptions::current();
            (void)o->colourTemperature();
            (void)o->colourSpace();
            (void)o->colourSpaceActive();
            (void)o->denoiseSharpness();
            (void)o->alignAccuracy();
            (void)o->deghostStrength();
            (void)o->scalingPercent();
            (void)o->alwaysShow();
            ++reads;
        }
    };
    std::thread a(reader), b(reader);
    for (int i = 0; i < 100; ++i) {
        // The remainder by 14 gives rows 0 to 13 and leaves out the hidden row.
        window_->m_pWhiteBalanceList->setCurrentRow(i % 14);
        window_->m_pColourSpaceComboBox->setCurrentIndex(i % 16);
        window_->m_pColourSpaceGroup->setChecked(i % 2);
        window_->m_pDeghostSlider->findChild<QSlider*>()->setValue(1 + i % 100);
    }
    // The hundred changes may be over before the readers have properly started, so the test waits
    // for 100 rounds from both together before stopping them.
    while (reads.load() < 100)
        QThread::yieldCurrentThread();
    stop = true;
    // Both threads must end before this function returns: they use its local atomics and the
    // window that TearDown() destroys.
    a.join();
    b.join();
    // The last pass has i = 99, and 99 % 16 = 3.
    EXPECT_EQ(window_->colourSpace(), 99 % 16);
}

} // namespace
