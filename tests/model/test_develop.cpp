// RAW development and re-exposure: which kernels run for which options, the slots they get, the engine
// switches around them, the messages and console lines, the preview that follows, and the batch variant.
// Kernel runs are seen through the runner's test observer, which stops them unless a test asks for the
// real kernel.
#include "model/exposure/CExposure.h"
#include "model/exposure/ColourSpaces.h"
#include "test_exposure_support.h"

#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using oktest::Bitmap;

// Read as pairs, this is six positions from 0.0 to 1.0 in steps of 0.2, each with the value 1.0.
// The denoise tests expect it unchanged in slot 1 of the median kernel and slot 2 of the luminance
// kernel.
constexpr float kFlatCurve[12] = {0.0f, 1.0f, 0.2f, 1.0f, 0.4f, 1.0f, 0.6f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};

// Shared ground for the development tests. The recorders are members, so they are in place before
// SetUp runs. Unless a test sets runKernels, a recorded kernel leaves the image as it was
// converted, and several tests rely on that: they work out the expected white value or luminance
// from m_pImage after Develop has returned.
class DevelopTest : public testing::Test {
  protected:
    // The switches get known values because the tests compare against them: panorama mode must be
    // back at 0 after a run, and the timing log back at 1 after a re-exposure. The old preview
    // size is read after the engine has started and before it is overwritten, so that TearDown can
    // restore it.
    void SetUp() override {
        oktest::startEngine(4);
        previewSize_ = MP_UI_GetPreviewSize();
        MP_UI_SetPreviewSize(0.1f);
        MP_UI_SetPanoramaMode(0);
        MP_UI_SetCalcForceMode(0);
        MP_UI_SetTimingLog(1);
    }
    // The preview size alone is put back. The panorama, force-mode and timing switches get fresh
    // values in the next SetUp.
    void TearDown() override { MP_UI_SetPreviewSize(previewSize_); }

    // Opens the bitmap as "x.jpg" and develops it; returns the console.
    std::string develop(CExposure& picture, Bitmap bmp, float target = -1.0f, bool* result = nullptr) {
        // The path mixes both kinds of separator, yet the messages are expected to begin with
        // "x.jpg:", so the name has to be cut after the last one.
        EXPECT_TRUE(picture.Open("C:\\raw/x.jpg", bmp.get()));
        EXPECT_TRUE(picture.Allocate());
        // Open merely borrows the bitmap; from here the bare pointer owns it. Develop takes that
        // pointer by reference and sets it to null, which the check below uses as the sign that
        // the bitmap has been taken over.
        FIBITMAP* raw = bmp.release();
        testing::internal::CaptureStdout();
        const bool ok = picture.Develop(raw, target);
        const std::string log = oktest::stripCR(testing::internal::GetCapturedStdout());
        EXPECT_EQ(raw, nullptr);
        // Callers that leave result null do not learn whether Develop succeeded, so tests that
        // care about it pass a pointer.
        if (result)
            *result = ok;
        return log;
    }
    std::string develop(CExposure& picture, int w, int h, uint8_t r, uint8_t g, uint8_t b,
                        float target = -1.0f, bool* result = nullptr) {
        return develop(picture, oktest::solidBitmap(w, h, r, g, b), target, result);
    }

    // The form every development run has: the full image in place, 6 bytes a pixel, no progress, both flags.
    void expectDevelopmentCall(const MP_KernelCall& c, const CExposure& picture) {
        // Source and destination are the same buffer, so a second kernel in the chain works on the
        // output of the first. These are EXPECT checks labelled with the kernel name, so one run
        // reports each field that differs instead of stopping at the first.
        EXPECT_EQ(c.src, picture.m_pImage) << c.name;
        EXPECT_EQ(c.dst, picture.m_pImage) << c.name;
        EXPECT_EQ(c.width, picture.m_iWidth) << c.name;
        EXPECT_EQ(c.height, picture.m_iHeight) << c.name;
        EXPECT_EQ(c.srcBpp, 6) << c.name;
        EXPECT_EQ(c.dstBpp, 6) << c.name;
        EXPECT_EQ(c.progressStep, -1) << c.name;
        EXPECT_EQ(c.progressOffset, 0.0f) << c.name;
        EXPECT_EQ(c.progressScale, 0.0f) << c.name;
        EXPECT_TRUE(c.writeInput) << c.name;
        EXPECT_TRUE(c.readOutput) << c.name;
        float r, g, b;
        // The weights are read from the engine at the time of the check, not of the run. A test
        // that changed them in between would compare against the wrong values.
        MP_UI_GetLuminanceWeights(&r, &g, &b);
        EXPECT_EQ(c.params.loopstep, 1) << c.name;
        EXPECT_EQ(c.params.lumr, r) << c.name;
        EXPECT_EQ(c.params.lumg, g) << c.name;
        EXPECT_EQ(c.params.lumb, b) << c.name;
        EXPECT_EQ(c.params.previewscalingfactor, 1.0f) << c.name;
        EXPECT_EQ(c.params.kernel_exponent, MP_UI_GetKernelExp()) << c.name;
    }

    // Text, step and kind must match in the same message. Position and number of occurrences are
    // not looked at, so this proves that a message was sent but not when.
    bool messageLogged(const QString& text, int step, int kind) const {
        return std::any_of(progress_.messages.begin(), progress_.messages.end(),
                           [&](const oktest::RecordedMessage& m) {
                               return m.text == text && m.step == step && m.kind == kind;
                           });
    }

    oktest::ModelProgressRecorder progress_;
    oktest::TestRawOptions options_;
    // The fixture starts outside preview mode. Tests that need the other mode put a second
    // ScopedPreviewMode on the stack for the length of a loop pass.
    oktest::ScopedPreviewMode previewMode_{false};
    oktest::KernelRecorder kernels_;
    float previewSize_ = 0.0f;
};

// Each row sets options and names the kernels expected, in order. An option counts only when its
// group is on. Colour space 0 (sRGB) needs no conversion, and white balance together with a colour
// space ends in a single pre-pass instead of two runs. Quality decides the denoise kernel: normal
// goes through the pre-pass, high and ultra through the luminance kernel, which runs before the
// median, whereas the pre-pass runs after it.
TEST_F(DevelopTest, OptionsChooseTheKernels) {
    struct Case {
        const char* name;
        std::function<void(oktest::TestRawOptions&)> set;
        std::vector<std::string> kernels;
    };
    const std::string median = "MP_calcPixelDeNoiseMedian", lumHD = "MP_calcPixelDeNoiseLumHD",
                      prePass = "MP_calcPixelCombinedPrePass", space = "MP_calcPixelColorSpaceConversion";
    const std::vector<Case> cases = {
        {"nothing", [](auto&) {}, {}},
        {"group unchecked", [](auto& o) { o.space = 2; }, {}},
        {"sRGB", [](auto& o) { o.colourSpaceOn = true, o.space = 0; }, {}},
        {"Adobe RGB", [](auto& o) { o.colourSpaceOn = true; }, {space}},
        {"ProPhoto RGB", [](auto& o) { o.colourSpaceOn = true, o.space = 2; }, {space}},
        {"white balance", [](auto& o) { o.whiteBalanceOn = true; }, {prePass}},
        {"sRGB and white balance",
         [](auto& o) { o.colourSpaceOn = true, o.space = 0, o.whiteBalanceOn = true; },
         {prePass}},
        {"Adobe RGB and white balance",
         [](auto& o) { o.colourSpaceOn = true, o.whiteBalanceOn = true; },
         {prePass}},
        {"dark areas", [](auto& o) { o.exposureOn = true, o.darkColours = true; }, {prePass}},
        {"dark areas without group", [](auto& o) { o.darkColours = true; }, {}},
        {"denoise normal", [](auto& o) { o.denoiseOn = true; }, {prePass}},
        {"denoise high", [](auto& o) { o.denoiseOn = true, o.quality = 1; }, {lumHD}},
        {"denoise ultra with hot pixels",
         [](auto& o) { o.denoiseOn = true, o.quality = 2, o.hotPixels = true; },
         {lumHD, median}},
        {"hot pixels without group", [](auto& o) { o.hotPixels = true; }, {}},
        {"everything",
         [](auto& o) {
             // The quality is left at its default here, so denoising belongs to the pre-pass and
             // the luminance kernel must not appear. Median and pre-pass cover the six switches
             // between them.
             o.denoiseOn = true, o.hotPixels = true, o.colourSpaceOn = true, o.whiteBalanceOn = true;
             o.exposureOn = true, o.darkColours = true;
         },
         {median, prePass}},
    };
    for (const Case& c : cases) {
        // A new options object for each row keeps the settings of one case out of the next. It is
        // created while the fixture's options_ still exists, and the run has to see this newer
        // one.
        oktest::TestRawOptions options;
        c.set(options);
        kernels_.calls.clear();
        CExposure picture;
        bool ok = false;
        develop(picture, 40, 30, 90, 120, 150, -1.0f, &ok);
        // Develop also reports success for the rows in which no kernel runs.
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(kernels_.names(), c.kernels) << c.name;
        for (const auto& call : kernels_.calls)
            expectDevelopmentCall(call.call, picture);
    }
}

TEST_F(DevelopTest, WithoutOptionsThePreviewIsResampledFromTheFullImage) {
    CExposure picture;
    const std::string log = develop(picture, 120, 90, 10, 200, 30);
    EXPECT_TRUE(kernels_.calls.empty());
    // Index 1 is the green value of the first pixel. The 8-bit value is shifted, not stretched:
    // 200 becomes 200 * 256 = 51200, whereas stretching to the full 16-bit range would give 200 *
    // 257 = 51400.
    EXPECT_EQ(picture.m_pImage[1], 200 << 8);
    std::vector<uint16_t> expected = oktest::engineImage(picture.m_iPreviewWidth, picture.m_iPreviewHeight);
    // The expected preview comes from the same engine call over the whole 120 x 90 image, so the
    // comparison can be exact. It would fail if Develop used a different section or resampled
    // before the conversion.
    MP_UI_zoomPreviewPicture(picture.m_iPreviewWidth, picture.m_iPreviewHeight, picture.m_iPreviewWidth, 120,
                             90, 0, 0, 120, 90, picture.m_pImage, expected.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.m_pPreviewImage));
    EXPECT_NE(log.find(" ms own_FreeImage_ConvertToRGB16\n"), std::string::npos) << log;
    const std::string zoom = " ms MP_UI_zoomPreviewPicture(120,90) to (" +
                             std::to_string(picture.m_iPreviewWidth) + "," +
                             std::to_string(picture.m_iPreviewHeight) + ")\n";
    EXPECT_NE(log.find(zoom), std::string::npos) << log;
    EXPECT_TRUE(progress_.messages.empty());
}

TEST_F(DevelopTest, ColourSpaceConversionGetsBothMatrices) {
    // Starts at 1 because space 0 is the source itself and runs no kernel, which would break the
    // check for exactly one call.
    for (int space = 1; space < kColourSpaceCount; ++space) {
        options_.colourSpaceOn = true;
        options_.space = space;
        kernels_.calls.clear();
        CExposure picture;
        develop(picture, 40, 30, 90, 120, 150);
        ASSERT_EQ(kernels_.calls.size(), 1u) << space;
        const Params& p = kernels_.calls[0].call.params;
        for (int i = 0; i < 9; ++i) {
            // Both matrices are stored row by row: i = 5 is row 5 / 3 = 1, column 5 % 3 = 2. Slot
            // 3 holds sRGB to XYZ whatever the target is, and slot 4 holds XYZ to the chosen
            // space.
            EXPECT_EQ(p.p[3][i], static_cast<float>(kColourSpaces[0].toXYZ[i / 3][i % 3]))
                << space << " " << i;
            EXPECT_EQ(p.p[4][i], static_cast<float>(kColourSpaces[space].fromXYZ[i / 3][i % 3]))
                << space << " " << i;
        }
        // The loop above compares the slots with the table they were filled from, so a wrong table
        // entry would go unnoticed there. These literal first rows pin the numbers themselves for
        // one space.
        if (space == 1) {
            EXPECT_FLOAT_EQ(p.p[3][0], 0.4124564f);
            EXPECT_FLOAT_EQ(p.p[3][1], 0.3575761f);
            EXPECT_FLOAT_EQ(p.p[3][2], 0.1804375f);
            EXPECT_FLOAT_EQ(p.p[4][0], 2.0413690f);
            EXPECT_FLOAT_EQ(p.p[4][1], -0.5649464f);
            EXPECT_FLOAT_EQ(p.p[4][2], -0.3446944f);
        }
    }
}

// Needs no engine and no picture, so it stands outside the fixture. For each space the product of
// the two matrices must be the identity: 1 on the diagonal and 0 elsewhere, within 1e-6. A matrix
// pasted in from a neighbouring entry would show up here.
TEST(ColourSpaces, EachInverseMatchesItsOwnForwardMatrix) {
    for (int s = 0; s < kColourSpaceCount; ++s) {
        const SColourSpace& cs = kColourSpaces[s];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int k = 0; k < 3; ++k)
                    sum += cs.fromXYZ[r][k] * cs.toXYZ[k][c];
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-6) << cs.name << " " << r << c;
            }
        // The forward matrix takes RGB white (1, 1, 1) to the space's own white, Y = 1.
        const double whiteY = cs.toXYZ[1][0] + cs.toXYZ[1][1] + cs.toXYZ[1][2];
        EXPECT_NEAR(whiteY, 1.0, 1e-6) << cs.name;
    }
    // The option selects a space by its position in the table. These three names, at the start, in
    // the middle and further on, notice an entry that was inserted, removed or moved before them.
    EXPECT_STREQ(kColourSpaces[0].name, "sRGB");
    EXPECT_STREQ(kColourSpaces[8].name, "PAL/SECAM RGB");
    EXPECT_STREQ(kColourSpaces[15].name, "SMPTE-C RGB");
}

TEST_F(DevelopTest, WhiteBalanceRunsPrePassWithGainsAndPanoramaForTheRun) {
    for (const float temperature : {-1.0f, 5500.0f}) {
        options_.whiteBalanceOn = true;
        options_.temperature = temperature;
        kernels_.calls.clear();
        progress_.messages.clear();
        CExposure picture;
        const std::string log = develop(picture, 40, 30, 200, 100, 50);
        ASSERT_EQ(kernels_.names(), std::vector<std::string>{"MP_calcPixelCombinedPrePass"}) << temperature;
        const MP_KernelCall& c = kernels_.calls[0].call;
        float r, g, b;
        // The gains are computed again after the run. This works because the recorder stopped the
        // kernel, so m_pImage still holds the pixels that Develop measured. With the real kernel
        // running it would measure the balanced picture instead.
        MP_GetWhiteValue(temperature, 40, 30, picture.m_pImage, &r, &g, &b);
        // Slots 0 and 1 must hold their "off" values, -1 for denoising and 0 for dark areas, since
        // the same kernel also does those jobs and would otherwise apply them.
        EXPECT_EQ(c.params.p[0][0], -1.0f);
        EXPECT_EQ(c.params.p[1][0], 0.0f);
        EXPECT_EQ(c.params.p[2][0], r);
        EXPECT_EQ(c.params.p[2][1], g);
        EXPECT_EQ(c.params.p[2][2], b);
        // Guards the test itself: with equal gains the three checks above could pass although no
        // balancing was asked for.
        EXPECT_NE(r, g);
        // Panorama mode is switched on for the kernel run alone and must have its old value
        // afterwards.
        EXPECT_EQ(c.panoramaMode, 1);
        EXPECT_EQ(MP_UI_GetPanoramaMode(), 0);
        EXPECT_TRUE(messageLogged("x.jpg: Weißabgleich wird berechnet", 2, 0));
        EXPECT_NE(log.find(" ms MP_GetWhiteValue r:"), std::string::npos) << log;
    }
}

TEST_F(DevelopTest, DarkAreasSetTheirSlotAndMessage) {
    options_.exposureOn = true;
    options_.darkColours = true;
    CExposure picture;
    develop(picture, 40, 30, 20, 20, 20);
    ASSERT_EQ(kernels_.calls.size(), 1u);
    const Params& p = kernels_.calls[0].call.params;
    EXPECT_EQ(p.p[1][0], 1.0f);
    EXPECT_EQ(p.p[0][0], -1.0f);
    // Without white balance the pre-pass still multiplies by the gains in slot 2, so they have to
    // be 1 to leave the colours alone.
    EXPECT_EQ(p.p[2][0], 1.0f);
    EXPECT_EQ(p.p[2][1], 1.0f);
    EXPECT_EQ(p.p[2][2], 1.0f);
    EXPECT_TRUE(messageLogged("x.jpg: dunkle Bereiche werden optimiert", 2, 0));
}

TEST_F(DevelopTest, NormalDenoiseWithHotPixelsAndDarkImages) {
    options_.denoiseOn = true;
    options_.hotPixels = true;
    options_.darkImages = true;
    // A 16-bit grey of luminance 0.25 (the quick luminance samples whole 4 x 4 blocks).
    Bitmap grey(FreeImage_AllocateT(FIT_RGB16, 40, 32, 48));
    for (int y = 0; y < 32; ++y)
        std::fill_n(reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(grey.get(), y)), 40 * 3,
                    uint16_t(16449));
    CExposure picture;
    // The bitmap already has 16 bits a channel, so this run also covers input that is not 8-bit.
    const std::string log = develop(picture, std::move(grey));
    ASSERT_EQ(kernels_.names(),
              (std::vector<std::string>{"MP_calcPixelDeNoiseMedian", "MP_calcPixelCombinedPrePass"}));

    const MP_KernelCall& median = kernels_.calls[0].call;
    // The median gets the flat curve, the pair 0 and 100 and 256 zeros in slots 1 to 3. The
    // luminance kernel expects the same blocks one slot higher, which is easy to mix up when
    // changing either.
    EXPECT_EQ(median.params.p[0][0], 1.0f);
    EXPECT_TRUE(std::equal(std::begin(kFlatCurve), std::end(kFlatCurve), median.params.p[1]));
    EXPECT_EQ(median.params.p[2][0], 0.0f);
    EXPECT_EQ(median.params.p[2][1], 100.0f);
    EXPECT_TRUE(std::all_of(median.params.p[3], median.params.p[3] + 256, [](float v) { return v == 0.0f; }));
    EXPECT_EQ(median.panoramaMode, 1);

    // Neither kernel really ran, so the image still has the luminance that Develop measured when
    // it chose the strength.
    const float lum = MP_UI_GetAverageLuminance(40, 32, picture.m_pImage);
    ASSERT_NEAR(lum, 0.25f, 1e-6);
    const float strength = std::sqrt(24.0f / 99.0f);
    const MP_KernelCall& prePass = kernels_.calls[1].call;
    // The dark-image option raises the strength as the picture gets darker: luminance 1 leaves the
    // base value and luminance 0 gives 1. Here the base is sqrt(24 / 99) = 0.49237, and 0.49237 +
    // 0.50763 * 0.75 = 0.87309.
    EXPECT_FLOAT_EQ(prePass.params.p[0][0], strength + (1.0f - strength) * (1.0f - lum));
    EXPECT_NEAR(prePass.params.p[0][0], 0.87309f, 1e-5);
    EXPECT_EQ(prePass.params.p[1][0], 0.0f);
    EXPECT_EQ(prePass.panoramaMode, 1);
    EXPECT_EQ(MP_UI_GetPanoramaMode(), 0);

    EXPECT_TRUE(messageLogged("x.jpg: Hotpixel werden entfernt", 2, 0));
    EXPECT_TRUE(messageLogged("x.jpg: Entrauschen wird berechnet", 2, 0));
    EXPECT_NE(log.find(" ms MP_UI_GetAverageLuminance Lum:0.250000 -> Schärfe:0.87309"), std::string::npos)
        << log;
}

// High and ultra quality use the same kernel and differ in slot 1, 0.334 against 0.667. The sigma
// in slot 0 depends on the picture, so the test checks just its range from 0 to 1 and that it is
// written to the console.
TEST_F(DevelopTest, LuminanceDenoiseAtHighAndUltraQuality) {
    struct Case {
        int quality;
        float slot1;
    };
    for (const Case& c : {Case{1, 0.334f}, Case{2, 0.667f}}) {
        options_.denoiseOn = true;
        options_.quality = c.quality;
        kernels_.calls.clear();
        CExposure picture;
        const std::string log = develop(picture, 40, 30, 64, 64, 64);
        ASSERT_EQ(kernels_.names(), std::vector<std::string>{"MP_calcPixelDeNoiseLumHD"}) << c.quality;
        const Params& p = kernels_.calls[0].call.params;
        EXPECT_EQ(p.p[1][0], c.slot1);
        EXPECT_TRUE(std::equal(std::begin(kFlatCurve), std::end(kFlatCurve), p.p[2]));
        EXPECT_EQ(p.p[3][0], 0.0f);
        EXPECT_EQ(p.p[3][1], 100.0f);
        EXPECT_TRUE(std::all_of(p.p[4], p.p[4] + 256, [](float v) { return v == 0.0f; }));
        EXPECT_GE(p.p[0][0], 0.0f);
        EXPECT_LE(p.p[0][0], 1.0f);
        EXPECT_NE(log.find("DeNoiseLumHD -> sigma: "), std::string::npos) << log;
    }
}

// With the alignment group on, any one of shift, motion or micro details means that Develop leaves
// the preview empty. The fourth row has the group on but no correction, the fifth all three
// corrections with the group off; in both the preview is built.
TEST_F(DevelopTest, AlignmentCorrectionsLeaveThePreviewToTheSeries) {
    struct Case {
        bool group, shift, motion, micro;
        bool previewBuilt;
    };
    const Case cases[] = {{true, true, false, false, false},
                          {true, false, true, false, false},
                          {true, false, false, true, false},
                          {true, false, false, false, true},
                          {false, true, true, true, true}};
    for (const Case& c : cases) {
        options_.alignmentOn = c.group;
        options_.shift = c.shift;
        options_.motion = c.motion;
        options_.microDetails = c.micro;
        CExposure picture;
        bool ok = false;
        develop(picture, 40, 30, 90, 90, 90, -1.0f, &ok);
        EXPECT_TRUE(ok);
        const size_t n = static_cast<size_t>(picture.m_iPreviewWidth) * picture.m_iPreviewHeight * 3;
        // The picture is a uniform grey of 90, so a preview that was built cannot be all zero.
        // That makes zeros a reliable sign that the step was left out.
        const bool cleared = std::all_of(picture.m_pPreviewImage, picture.m_pPreviewImage + n,
                                         [](uint16_t v) { return v == 0; });
        EXPECT_EQ(cleared, !c.previewBuilt) << c.group << c.shift << c.motion << c.micro;
    }
}

TEST_F(DevelopTest, BitmapOfAnotherSizeIsRefusedAndReleased) {
    Bitmap opened = oktest::solidBitmap(40, 30, 1, 1, 1);
    CExposure picture;
    ASSERT_TRUE(picture.Open("/p/x.jpg", opened.get()));
    // One column wider than the opened picture is enough for a refusal. Develop still takes the
    // bitmap over and clears the pointer, so the caller must not release it after a failure
    // either. Batch pictures behave differently, as tested further down.
    FIBITMAP* other = oktest::solidBitmap(41, 30, 1, 1, 1).release();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(picture.Develop(other, -1.0f));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(other, nullptr);
}

// --- re-exposure -------------------------------------------------------------------------------------------

class ExposeTest : public DevelopTest {
  protected:
    // A picture whose buffers hold a grey of luminance 0.2 (to 1 / 65536).
    void makeGrey(CExposure& picture, uint16_t value = 13159) {
        // The buffers are filled by hand instead of through Develop, so no kernel call is recorded
        // before the test begins. A failed ASSERT leaves this helper only; the calling test goes
        // on.
        Bitmap header = oktest::headerBitmap(64, 48);
        ASSERT_TRUE(picture.Open("/p/g.jpg", header.get()));
        ASSERT_TRUE(picture.Allocate());
        std::fill(picture.m_pImage, picture.m_pImage + 64 * 48 * 3, value);
        std::fill(picture.m_pPreviewImage,
                  picture.m_pPreviewImage +
                      static_cast<size_t>(picture.m_iPreviewWidth) * picture.m_iPreviewHeight * 3,
                  value);
    }
};

// A negative target and NaN both mean "no target". NaN needs its own case because it fails every
// ordered comparison, so a check for target < 0 alone would let it through. The value 0.7 is
// planted to show that the stored exposure is not reset on this path.
TEST_F(ExposeTest, AutoExposeWithoutTargetChangesNothing) {
    CExposure picture;
    makeGrey(picture);
    picture.m_fExposureValue = 0.7f;
    for (const float target : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        testing::internal::CaptureStdout();
        picture.AutoExpose(target);
        EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
        EXPECT_TRUE(kernels_.calls.empty());
        EXPECT_EQ(picture.m_fExposureValue, 0.7f);
        EXPECT_EQ(picture.m_pImage[0], 13159);
    }
}

TEST_F(ExposeTest, AutoExposeRunsPreviewThenFullOnTheCpuAndRestoresSwitches) {
    // The start value 3 shows that the old force mode is restored; with 0 alone, a run that merely
    // reset the switch to 0 would pass too.
    for (const int forced : {0, 3}) {
        MP_UI_SetCalcForceMode(forced);
        MP_UI_SetTimingLog(1);
        kernels_.calls.clear();
        CExposure picture;
        makeGrey(picture);
        picture.m_fExposureValue = 0.7f;
        const float current = MP_UI_GetAverageLuminance(64, 48, picture.m_pImage);
        ASSERT_NEAR(current, 0.2f, 1.0f / 65536);
        testing::internal::CaptureStdout();
        picture.AutoExpose(0.3f);
        const std::string log = testing::internal::GetCapturedStdout();

        ASSERT_EQ(kernels_.names(),
                  (std::vector<std::string>{"MP_calcPixelReExposePicture", "MP_calcPixelReExposePicture"}));
        const auto& preview = kernels_.calls[0];
        const auto& full = kernels_.calls[1];
        EXPECT_EQ(preview.call.dst, picture.m_pPreviewImage);
        EXPECT_EQ(preview.call.src, picture.m_pPreviewImage);
        EXPECT_EQ(preview.call.width, picture.m_iPreviewWidth);
        EXPECT_EQ(full.call.dst, picture.m_pImage);
        EXPECT_EQ(full.call.width, 64);
        const float d = 0.3f - current;
        // Slider value for a target of 0.3 and a measured 0.2: the difference is 0.1, 0.1 to the
        // power 0.175 is 0.66834, and half of that plus 0.5 gives 0.834172. The preview and the
        // full image must get the same value, or they would drift apart.
        const float s = std::pow(std::fabs(d), 0.175f) * 0.5f + 0.5f;
        for (const auto& c : kernels_.calls) {
            // The run starts from 0.5, not from the 0.7 set above, and the stored value is 0.5
            // afterwards as well.
            EXPECT_EQ(c.call.params.p[0][0], 0.5f);
            EXPECT_FLOAT_EQ(c.call.params.p[1][0], s);
            EXPECT_NEAR(c.call.params.p[1][0], 0.834172f, 1e-4);
            EXPECT_EQ(c.forcedMode, 1);
            EXPECT_EQ(c.timingLog, 0);
            EXPECT_EQ(c.call.progressStep, -1);
            EXPECT_TRUE(c.call.writeInput && c.call.readOutput);
        }
        EXPECT_EQ(picture.m_fExposureValue, 0.5f);
        EXPECT_EQ(MP_UI_GetCalcForceMode(), forced);
        EXPECT_EQ(MP_UI_GetTimingLog(), 1);
        // Searching backwards from position 0 can match at the very start only, so this checks
        // that the console line begins with "Raw:".
        EXPECT_EQ(log.rfind("Raw:", 0), 0u) << log;
        EXPECT_NE(log.find(", Preview:0.300000 - Slider:0.83"), std::string::npos) << log;
    }
}

TEST_F(ExposeTest, ReExposeMovesFromTheCurrentValue) {
    CExposure picture;
    makeGrey(picture);
    picture.m_fExposureValue = 0.4f;
    // An impossible luminance is planted so that the last check fails if ReExpose does not measure
    // the picture again. In contrast to AutoExpose, slot 0 takes the stored exposure value, here
    // 0.4, and the new value is stored afterwards.
    picture.m_fAverageLuminance = -1.0f;
    picture.ReExpose(0.8f);
    ASSERT_EQ(kernels_.calls.size(), 2u);
    EXPECT_EQ(kernels_.calls[0].call.params.p[0][0], 0.4f);
    EXPECT_EQ(kernels_.calls[0].call.params.p[1][0], 0.8f);
    EXPECT_EQ(picture.m_fExposureValue, 0.8f);
    EXPECT_EQ(picture.m_fAverageLuminance, MP_UI_GetAverageLuminance(64, 48, picture.m_pImage));
}

TEST_F(ExposeTest, ReExposeFromMasterMakesSyntheticPicture) {
    for (const bool previewMode : {false, true}) {
        oktest::ScopedPreviewMode mode(previewMode);
        kernels_.calls.clear();
        CExposure master;
        makeGrey(master);
        CExposure synthetic;
        // A negative value stands for the neutral 0.5. The kernel runs even though start and end
        // are both 0.5, because it is this run that carries the pixels from the master to the new
        // picture.
        ASSERT_TRUE(synthetic.ReExposeFrom(&master, -1.0f));
        EXPECT_TRUE(synthetic.m_bSynthetic);
        EXPECT_EQ(synthetic.m_fExposureValue, 0.5f);
        EXPECT_EQ(synthetic.m_bPreviewModeAtSynthesis, previewMode);
        EXPECT_EQ(synthetic.m_iWidth, master.m_iWidth);
        EXPECT_EQ(synthetic.m_iPreviewHeight, master.m_iPreviewHeight);
        // One run, not two: only the image that belongs to the current mode is made, from the
        // master's buffer into the synthetic picture's own.
        ASSERT_EQ(kernels_.calls.size(), 1u);
        const MP_KernelCall& c = kernels_.calls[0].call;
        EXPECT_EQ(c.name, "MP_calcPixelReExposePicture");
        EXPECT_EQ(c.src, master.currentImage());
        EXPECT_EQ(c.dst, synthetic.currentImage());
        EXPECT_EQ(c.width, master.currentWidth());
        EXPECT_EQ(c.height, master.currentHeight());
        EXPECT_EQ(c.params.p[0][0], 0.5f);
        EXPECT_EQ(c.params.p[1][0], 0.5f);
        float r, g, b;
        MP_UI_GetLuminanceWeights(&r, &g, &b);
        EXPECT_EQ(c.params.lumg, g);

        // Refreshing at another value reuses the buffers.
        uint16_t* buffer = synthetic.m_pImage;
        // The master has kept its size, so the buffers must stay where they are and pointers to
        // them remain valid across a refresh.
        ASSERT_TRUE(synthetic.ReExposeFrom(&master, 0.8f));
        EXPECT_EQ(synthetic.m_pImage, buffer);
        EXPECT_EQ(synthetic.m_fExposureValue, 0.8f);
        EXPECT_EQ(kernels_.calls.back().call.params.p[1][0], 0.8f);
    }
}

TEST_F(ExposeTest, ReExposeFromTakesTheSizeOfANewMaster) {
    CExposure first;
    makeGrey(first);
    CExposure synthetic;
    ASSERT_TRUE(synthetic.ReExposeFrom(&first, 0.6f));

    // A master of another size (a cropped series): the synthetic picture follows it instead of letting the
    // kernel run one size over buffers of another.
    CExposure second;
    Bitmap header = oktest::headerBitmap(80, 60);
    ASSERT_TRUE(second.Open("/p/h.jpg", header.get()));
    ASSERT_TRUE(second.Allocate());
    kernels_.calls.clear();
    // The synthetic picture still has buffers for 64 x 48 at this point. Both the sizes and the
    // recorded destination are checked, since new sizes over the old buffers would make the kernel
    // write past their end.
    ASSERT_TRUE(synthetic.ReExposeFrom(&second, 0.6f));
    EXPECT_EQ(synthetic.m_iWidth, 80);
    EXPECT_EQ(synthetic.m_iHeight, 60);
    EXPECT_EQ(synthetic.m_iPreviewWidth, second.m_iPreviewWidth);
    ASSERT_EQ(kernels_.calls.size(), 1u);
    EXPECT_EQ(kernels_.calls[0].call.width, 80);
    EXPECT_EQ(kernels_.calls[0].call.dst, synthetic.m_pImage);
}

TEST_F(ExposeTest, ReExposeFromWithoutMasterNeedsAFile) {
    CExposure picture;
    EXPECT_FALSE(picture.ReExposeFrom(nullptr, 0.5f));
    EXPECT_TRUE(kernels_.calls.empty());
}

// --- the real kernels, where they are present
// ---------------------------------------------------------------

TEST_F(ExposeTest, AutoExposeBringsThePictureTowardsTheTarget) {
    // Looks the kernel up first, so a build without it reports a skipped test and not a failure.
    if (!MP_FindKernel("MP_calcPixelReExposePicture"))
        GTEST_SKIP() << "re-exposure kernel not in this build";
    kernels_.runKernels = true;
    CExposure picture;
    makeGrey(picture);
    const float before = MP_UI_GetAverageLuminance(64, 48, picture.m_pImage);
    testing::internal::CaptureStdout();
    picture.AutoExpose(0.3f);
    testing::internal::GetCapturedStdout();
    // Checks the direction and a minimum step, from 0.2 to above 0.25, rather than an exact hit on
    // 0.3.
    EXPECT_GT(picture.m_fAverageLuminance, before + 0.05f);
    // Preview and full image start from the same grey but go through separate runs, so a
    // difference of one step is accepted.
    EXPECT_NEAR(picture.m_pPreviewImage[0], picture.m_pImage[0], 1);
}

TEST_F(DevelopTest, ColourSpaceConversionOfThePixels) {
    if (!MP_FindKernel("MP_calcPixelColorSpaceConversion"))
        GTEST_SKIP() << "colour-space kernel not in this build";
    kernels_.runKernels = true;
    options_.colourSpaceOn = true;
    options_.space = 1;
    CExposure picture;
    develop(picture, 40, 30, 200, 100, 50);
    // The values as they stand after the conversion to 16 bits: 51200, 25600 and 12800. The loops
    // below take them through XYZ with the same two matrices the kernel receives; X, for example,
    // comes to about 32581.
    const double rgb[3] = {200 << 8, 100 << 8, 50 << 8};
    double xyz[3] = {}, out[3] = {};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            xyz[r] += kColourSpaces[0].toXYZ[r][k] * rgb[k];
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            out[r] += kColourSpaces[1].fromXYZ[r][k] * xyz[k];
        // Clamped because a colour outside the target space can give values below 0 or above the
        // 16-bit range.
        out[r] = std::min(65535.0, std::max(0.0, out[r]));
        // The kernel multiplies with 10-bit fixed-point matrices: within 1 % of the full range.
        EXPECT_NEAR(picture.m_pImage[3 * 100 + r], out[r], 655.0) << r;
        // The picture is uniform, so any pixel can stand for the others. Equal values show that
        // the preview was resampled after the conversion and not before it.
        EXPECT_EQ(picture.m_pPreviewImage[r], picture.m_pImage[3 * 100 + r]) << r;
    }
}

// --- batch pictures ----------------------------------------------------------------------------------------

TEST_F(DevelopTest, BatchRefusesSmallBitmapsAndKeepsThem) {
    struct Case {
        int w, h;
    };
    // One side at 499 is enough for a refusal, whichever side it is; the next test loads 600 x 500
    // successfully. Open accepts the small size, so the limit is applied in Load.
    for (const Case& c : {Case{499, 600}, Case{600, 499}}) {
        Bitmap bmp = oktest::solidBitmap(c.w, c.h, 7, 8, 9);
        CExposureBatch batch;
        ASSERT_TRUE(batch.Open("/p/s.jpg", bmp.get()));
        EXPECT_FALSE(batch.Load(bmp.get(), -1.0f));
        // Still the caller's: readable and released by it.
        EXPECT_EQ(FreeImage_GetScanLine(bmp.get(), 0)[FI_RGBA_RED], 7);
        EXPECT_EQ(batch.m_pImage, nullptr);
    }
    Bitmap header = oktest::headerBitmap(800, 600);
    CExposureBatch batch;
    ASSERT_TRUE(batch.Open("/p/h.jpg", header.get()));
    FIBITMAP* raw = header.get();
    // Develop on a batch picture also leaves the bitmap with the caller when it refuses: the
    // pointer keeps its value, whereas CExposure::Develop clears it in the size test above.
    EXPECT_FALSE(batch.Develop(raw, -1.0f));
    EXPECT_EQ(raw, header.get());
}

TEST_F(DevelopTest, BatchDevelopmentKeepsOnlyThePreviewInPreviewMode) {
    // RAW development options are not applied to batch pictures.
    options_.whiteBalanceOn = true;
    options_.denoiseOn = true;
    for (const bool previewMode : {true, false}) {
        oktest::ScopedPreviewMode mode(previewMode);
        Bitmap bmp = oktest::patternBitmap(FIT_BITMAP, 600, 500, 24, 11);
        CExposureBatch batch;
        ASSERT_TRUE(batch.Open("/p/b.jpg", bmp.get()));
        ASSERT_TRUE(batch.Load(bmp.get(), -1.0f));
        EXPECT_TRUE(kernels_.calls.empty());
        ASSERT_NE(batch.m_pPreviewImage, nullptr);
        const int pw = batch.m_iPreviewWidth, ph = batch.m_iPreviewHeight;
        std::vector<uint16_t> full = oktest::engineImage(600, 500);
        // The bitmap is still the test's own after a successful Load, so it can be converted a
        // second time to get the expected full image.
        own_FreeImage_ConvertToRGB16(bmp.get(), full.data(), false);
        // In preview mode the full image is dropped once the preview has been made from it.
        // Luminance and weight map then belong to the preview, and code that uses m_pImage has to
        // expect null here.
        if (previewMode) {
            EXPECT_EQ(batch.m_pImage, nullptr);
            std::vector<uint16_t> expected = oktest::engineImage(pw, ph);
            MP_UI_zoomPreviewPicture(pw, ph, pw, 600, 500, 0, 0, 600, 500, full.data(), expected.data());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), batch.m_pPreviewImage));
            EXPECT_EQ(batch.m_fAverageLuminance, MP_UI_GetAverageLuminance(pw, ph, batch.m_pPreviewImage));
            EXPECT_NE(batch.m_pPreviewWeightMap, nullptr);
            EXPECT_EQ(batch.m_pWeightMap, nullptr);
        } else {
            // Outside preview mode it is the other way round: the full image is kept unchanged,
            // while the preview buffer exists but holds zeros. A pointer that is not null
            // therefore does not mean that there is a preview to show.
            ASSERT_NE(batch.m_pImage, nullptr);
            EXPECT_TRUE(std::equal(full.begin(), full.end(), batch.m_pImage));
            const size_t n = static_cast<size_t>(pw) * ph * 3;
            EXPECT_TRUE(std::all_of(batch.m_pPreviewImage, batch.m_pPreviewImage + n,
                                    [](uint16_t v) { return v == 0; }));
            // The preview stays cleared here, so the luminance comes from the full image.
            EXPECT_EQ(batch.m_fAverageLuminance, MP_UI_GetAverageLuminance(600, 500, batch.m_pImage));
            // A luminance taken from the cleared preview would be 0, so this separates the two
            // sources.
            EXPECT_GT(batch.m_fAverageLuminance, 0.0f);
        }
    }
}

} // namespace
