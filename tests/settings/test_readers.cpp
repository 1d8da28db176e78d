// The image model reads the real dialogs: the RAW development window's colour-space group decides the
// development's conversion, and the options window's gamma view box reaches the preview rendering.
#include "settings_support.h"

#include "gui/settings/HDROptionsWindow.h"
#include "gui/settings/HDRRAWDevelopmentWindow.h"
#include "model/exposure/CExposure.h"
#include "model/exposure/IExposure.h"
#include "model/test_exposure_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using oktest::SettingsTest;

// Runs real dialogs against the image model and checks that a tick in a dialog changes what the
// model computes or draws. Each test builds its dialog as a local object, which becomes the
// current options object by being constructed, so nothing is passed to the model by hand. The
// fixture starts the engine and sets a small preview size; that size is global, so the former
// value is kept and put back afterwards.
class ReadersTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        oktest::startEngine(2);
        previewSize_ = MP_UI_GetPreviewSize();
        MP_UI_SetPreviewSize(0.1f);
    }
    void TearDown() override {
        MP_UI_SetPreviewSize(previewSize_);
        SettingsTest::TearDown();
    }
    float previewSize_ = 0.0f;
};

TEST_F(ReadersTest, TheColourSpaceGroupDecidesTheConversion) {
    HDRRAWDevelopmentWindow window;
    ASSERT_EQ(IRawDevelopmentOptions::current(), &window);
    oktest::KernelRecorder kernels;
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        window.m_pColourSpaceGroup->setChecked(checked);
        // The same colour space is chosen in both passes, so the group's tick is the only
        // difference between them.
        window.m_pColourSpaceComboBox->setCurrentIndex(1);
        kernels.calls.clear();
        CExposure picture;
        oktest::Bitmap bitmap = oktest::solidBitmap(32, 24, 200, 120, 60);
        ASSERT_TRUE(picture.Open("C:\\raw/x.jpg", bitmap.get()));
        ASSERT_TRUE(picture.Allocate());
        testing::internal::CaptureStdout();
        // The holder gives the bitmap up before Develop() receives it, so it will not free it at
        // the end of the pass.
        FIBITMAP* raw = bitmap.release();
        picture.Develop(raw, -1.0f);
        testing::internal::GetCapturedStdout();
        const std::vector<std::string> names = kernels.names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "MP_calcPixelColorSpaceConversion"), checked ? 1 : 0);
    }
}

TEST_F(ReadersTest, TheGammaViewBoxReachesThePreviewRendering) {
    testing::internal::CaptureStdout();
    HDROptionsWindow window;
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(IViewOptions::current(), &window);
    const int previousGammaView = MP_UI_GetGammaView();
    // The global flag stays at 1 for all three renderings, which leaves the check box as the only
    // thing that varies.
    MP_UI_SetGammaView(1);
    std::vector<uint16_t> grey(8 * 8 * 3, 12000);
    const QRgb plain = RenderRGB16Pixmap(grey.data(), 8, 8, 8, 8).toImage().pixel(4, 4);
    window.m_pGammaViewCheckBox->setChecked(true);
    const QRgb gamma = RenderRGB16Pixmap(grey.data(), 8, 8, 8, 8).toImage().pixel(4, 4);
    window.m_pGammaViewCheckBox->setChecked(false);
    // The third picture must equal the first, which shows that the box is read at each rendering
    // and its effect does not linger.
    const QRgb again = RenderRGB16Pixmap(grey.data(), 8, 8, 8, 8).toImage().pixel(4, 4);
    MP_UI_SetGammaView(previousGammaView);
    EXPECT_NE(plain, gamma);
    EXPECT_EQ(plain, again);
}

} // namespace
