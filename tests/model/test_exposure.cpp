// Pictures at two sizes: defaults, the fitting rule, file names, opening and allocation (with the
// out-of-memory road), the weight and mask planes, and rendering through the shared scratch.
#include "model/exposure/CExposure.h"
#include "test_exposure_support.h"

#include "engine/image/mp_statistics.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using oktest::Bitmap;

// The engine is started for four tasks before each test, and the preview size, which the engine
// keeps globally, is saved here and put back in TearDown. A test may therefore change it freely
// without touching the next one.
class ExposureTest : public testing::Test {
  protected:
    void SetUp() override {
        oktest::startEngine(4);
        // Read after the engine start, so that TearDown restores what the started engine had.
        previewSize_ = MP_UI_GetPreviewSize();
    }
    void TearDown() override { MP_UI_SetPreviewSize(previewSize_); }

    // Opens and loads a solid picture (no development option is on, so no kernel runs).
    void loadSolid(CExposure& picture, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        // Open only borrows the bitmap, so bmp stays its owner until the release in the Load call.
        // The function returns void because gtest's fatal assertions are allowed only there.
        Bitmap bmp = oktest::solidBitmap(w, h, r, g, b);
        ASSERT_TRUE(picture.Open("C:\\pics/solid.png", bmp.get()));
        testing::internal::CaptureStdout();
        // The result is kept and asserted after the capture has ended: returning with a capture
        // still open would break the next one, as gtest allows one capturer of stdout at a time.
        const bool loaded = picture.Load(bmp.release(), -1.0f);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
    }

    // Being a member, the recorder is installed before SetUp runs and is taken out after TearDown,
    // so it also sees lines sent while a test prepares its pictures.
    oktest::ModelProgressRecorder progress_;
    float previewSize_ = 0.0f;
};

TEST_F(ExposureTest, NewPictureHasDefaultsAndCountsAsLiveImage) {
    // The count belongs to the whole process, so the test compares with the value found here
    // instead of expecting fixed numbers.
    const int before = IExposure::liveImageCount();
    {
        // The inner scope ends the picture's life before the last check, which wants the count
        // back at its old value.
        CExposure picture;
        EXPECT_EQ(IExposure::liveImageCount(), before + 1);
        // A size of -1 means that no file has been opened yet; a failed Open leaves it so.
        EXPECT_EQ(picture.m_iWidth, -1);
        EXPECT_EQ(picture.m_iHeight, -1);
        EXPECT_EQ(picture.m_iPreviewWidth, -1);
        EXPECT_EQ(picture.m_iPreviewHeight, -1);
        EXPECT_EQ(picture.m_pImage, nullptr);
        EXPECT_EQ(picture.m_pPreviewImage, nullptr);
        EXPECT_EQ(picture.m_pWeightMap, nullptr);
        EXPECT_EQ(picture.m_pMaskMap, nullptr);
        EXPECT_FLOAT_EQ(picture.m_fGlobalWeight, 0.5f);
        EXPECT_FLOAT_EQ(picture.m_fExposureValue, 0.5f);
        EXPECT_EQ(picture.m_iExifTime, -1);
        EXPECT_EQ(picture.m_iISO, -1);
        EXPECT_TRUE(picture.m_bActive);
        EXPECT_FALSE(picture.m_bMaster);
        EXPECT_FALSE(picture.m_bSynthetic);
        // An image without buffers renders nothing.
        EXPECT_TRUE(picture.RenderPixmap(0, 0).isNull());
        EXPECT_TRUE(picture.RenderHistogramPixmap(-1, -1, 1, 1, 1, 1, 0).isNull());
        EXPECT_TRUE(picture.RenderWeightPixmap(0, 0).isNull());
    }
    EXPECT_EQ(IExposure::liveImageCount(), before);
}

// FitInto takes the box in w and h, overwrites both with the fitted size and returns whether a box
// was given at all.
TEST(FitInto, ShrinksBoxToAspectAndFallsBackToImageSize) {
    // w and h are the box, iw and ih the image, ew and eh the size expected back, and given the
    // expected return value.
    struct Case {
        int w, h, iw, ih;
        int ew, eh;
        bool given;
    };
    // For 200x200 on 4000x3000 the tighter factor is 200/4000 = 0.05, which gives 200x150. A box
    // with one side beyond the image (5000x100) or one side zero (0x100) yields the image size but
    // still returns true; only the rows without a positive side return false.
    const Case cases[] = {
        {200, 200, 4000, 3000, 200, 150, true},    {200, 200, 3000, 4000, 150, 200, true},
        {0, 0, 4000, 3000, 4000, 3000, false},     {-1, -1, 4000, 3000, 4000, 3000, false},
        {5000, 100, 4000, 3000, 4000, 3000, true}, {300, 300, 1200, 800, 300, 200, true},
        {0, 100, 4000, 3000, 4000, 3000, true},
    };
    for (const Case& c : cases) {
        // Copies, because FitInto writes into its first two arguments and the failure messages
        // still need the original box.
        int w = c.w, h = c.h;
        const bool given = FitInto(w, h, c.iw, c.ih);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " on " << c.iw << "x" << c.ih;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " on " << c.iw << "x" << c.ih;
        EXPECT_EQ(given, c.given) << c.w << "x" << c.h;
    }
}

// The cut is made at whichever separator comes last, so the first two paths mix both kinds in
// opposite order. A name without a separator comes back whole, and umlauts pass unchanged.
TEST(FileNameFromPath, TakesLastComponentOfEitherSeparator) {
    EXPECT_EQ(FileNameFromPath("C:\\a/b\\c.jpg"), "c.jpg");
    EXPECT_EQ(FileNameFromPath("C:\\a\\b/c.jpg"), "c.jpg");
    EXPECT_EQ(FileNameFromPath("/x/y.tif"), "y.tif");
    EXPECT_EQ(FileNameFromPath("z.png"), "z.png");
    EXPECT_EQ(FileNameFromPath("/x/Köln/ä.tif"), "ä.tif");
}

TEST_F(ExposureTest, OpenFitsPreviewIntoBudgetAndAllocatesNothing) {
    // Open reads only the size: a bitmap without pixels is enough.
    Bitmap header = oktest::headerBitmap(6000, 4000);
    // The budget is in megapixels: 1.0 allows a million preview pixels.
    MP_UI_SetPreviewSize(1.0f);
    CExposure picture;
    ASSERT_TRUE(picture.Open("/photos/IMG_1.jpg", header.get()));
    EXPECT_EQ(picture.FilePath(), "/photos/IMG_1.jpg");
    EXPECT_EQ(picture.FileName(), "IMG_1.jpg");
    EXPECT_EQ(picture.m_iWidth, 6000);
    EXPECT_EQ(picture.m_iHeight, 4000);
    float fw = 0, fh = 0, factor = 0;
    // The expected size comes from the engine's own fit, cut to whole pixels. By area the factor
    // is sqrt(1000000 / 24000000), about 0.204, so 6000x4000 becomes about 1224x816, or 998784
    // pixels, which lies between the two limits checked below.
    MP_FitToMegapixels(6000, 4000, 1.0f, &fw, &fh, &factor);
    EXPECT_EQ(picture.m_iPreviewWidth, static_cast<int>(fw));
    EXPECT_EQ(picture.m_iPreviewHeight, static_cast<int>(fh));
    EXPECT_LE(static_cast<int64_t>(picture.m_iPreviewWidth) * picture.m_iPreviewHeight, 1000000);
    EXPECT_GT(static_cast<int64_t>(picture.m_iPreviewWidth) * picture.m_iPreviewHeight, 900000);
    // Both sides are cut to whole pixels separately, so the aspect ratio may be off by up to one
    // pixel.
    EXPECT_LE(std::fabs(picture.m_iPreviewWidth * 4000.0 / 6000.0 - picture.m_iPreviewHeight), 1.0);
    EXPECT_EQ(picture.m_pImage, nullptr);
    EXPECT_EQ(picture.m_pPreviewImage, nullptr);
    EXPECT_EQ(picture.m_pWeightMap, nullptr);

    // Under the same setting the batch picture gets a tenth of the budget: about 387x258, or 99846
    // pixels. The header can be opened a second time because Open does not take it over.
    CExposureBatch batch;
    ASSERT_TRUE(batch.Open("/photos/IMG_1.jpg", header.get()));
    EXPECT_LE(static_cast<int64_t>(batch.m_iPreviewWidth) * batch.m_iPreviewHeight, 100000);
    EXPECT_GT(static_cast<int64_t>(batch.m_iPreviewWidth) * batch.m_iPreviewHeight, 90000);
    EXPECT_EQ(batch.m_pImage, nullptr);
    EXPECT_TRUE(progress_.messages.empty());
}

TEST_F(ExposureTest, OpenWithoutBitmapReportsErrorExceptForBatch) {
    CExposure picture;
    EXPECT_FALSE(picture.Open("C:\\photos/x.jpg", nullptr));
    // Fatal, since the lines below index the first message.
    ASSERT_EQ(progress_.messages.size(), 1u);
    EXPECT_EQ(progress_.messages[0].step, 1);
    EXPECT_EQ(progress_.messages[0].kind, 2);
    // The message names the file without its folder, here cut from a path with mixed separators.
    EXPECT_EQ(progress_.messages[0].text, "x.jpg: Datei konnte nicht geladen werden.");
    EXPECT_EQ(picture.m_iWidth, -1);
    EXPECT_TRUE(picture.FilePath().isEmpty());

    CExposureBatch batch;
    EXPECT_FALSE(batch.Open("/photos/x.jpg", nullptr));
    // The count is still one: the batch picture reports the failure through its return value
    // alone.
    EXPECT_EQ(progress_.messages.size(), 1u);
}

TEST_F(ExposureTest, LoadThatCannotAllocateReportsMemoryAndReleasesBitmap) {
    // The sanitizer build returns null for an absurd size (allocator_may_return_null), which reaches the
    // out-of-memory road; a bitmap released twice or not at all would be reported by the sanitizers.
    struct Case {
        int w, h;
    };
    // 2^30 by 2^20 is 2^50 pixels, at six bytes each far more than any allocation can give, and
    // the product does not fit an int either. The second row covers a negative width.
    const Case cases[] = {{1 << 30, 1 << 20}, {-1, 100}};
    for (const Case& c : cases) {
        // The recorder lives as long as the test, so it is emptied for each row to let the count
        // of one below speak for this row alone.
        progress_.messages.clear();
        Bitmap bmp = oktest::solidBitmap(8, 8, 1, 2, 3);
        CExposure picture;
        ASSERT_TRUE(picture.Open("/p/big.tif", bmp.get()));
        // Set after Open, which would otherwise replace these values with the bitmap's real 8x8.
        picture.m_iWidth = c.w;
        picture.m_iHeight = c.h;
        // The release hands the bitmap to Load, which has to unload it on the failing path too;
        // nobody here holds it any more.
        EXPECT_FALSE(picture.Load(bmp.release(), -1.0f));
        ASSERT_EQ(progress_.messages.size(), 1u) << c.w;
        EXPECT_EQ(progress_.messages[0].step, 0);
        EXPECT_EQ(progress_.messages[0].kind, 2);
        EXPECT_EQ(progress_.messages[0].text, "Es steht nicht genügend Arbeitsspeicher zur Verfügung.");
    }
}

TEST_F(ExposureTest, PaintedMaskSurvivesRedevelopmentAndWeightsAreCleared) {
    MP_UI_SetPreviewSize(0.1f);
    CExposure picture;
    loadSolid(picture, 40, 30, 10, 20, 30);
    const size_t full = 40 * 30;
    // The preview size is read from the picture, as Open derives it from the budget set above.
    const size_t preview = static_cast<size_t>(picture.m_iPreviewWidth) * picture.m_iPreviewHeight;
    // The two masks get different values, one of them negative, so a mix-up of full and preview
    // plane or a lost sign would show.
    std::fill(picture.m_pMaskMap, picture.m_pMaskMap + full, int16_t(1234));
    std::fill(picture.m_pPreviewMaskMap, picture.m_pPreviewMaskMap + preview, int16_t(-77));
    std::fill(picture.m_pWeightMap, picture.m_pWeightMap + full, uint16_t(999));
    std::fill(picture.m_pPreviewWeightMap, picture.m_pPreviewWeightMap + preview, uint16_t(999));

    // Developed again from a bitmap of the same size, as a reload does.
    Bitmap again = oktest::solidBitmap(40, 30, 200, 100, 50);
    // Develop takes the pointer by reference and sets it to null when it has consumed the bitmap,
    // hence a plain variable instead of the owning Bitmap.
    FIBITMAP* raw = again.release();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(picture.Develop(raw, -1.0f));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(raw, nullptr);

    EXPECT_TRUE(
        std::all_of(picture.m_pMaskMap, picture.m_pMaskMap + full, [](int16_t v) { return v == 1234; }));
    EXPECT_TRUE(std::all_of(picture.m_pPreviewMaskMap, picture.m_pPreviewMaskMap + preview,
                            [](int16_t v) { return v == -77; }));
    EXPECT_TRUE(
        std::all_of(picture.m_pWeightMap, picture.m_pWeightMap + full, [](uint16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(picture.m_pPreviewWeightMap, picture.m_pPreviewWeightMap + preview,
                            [](uint16_t v) { return v == 0; }));
    // The 8-bit red 200 is stored as 200 << 8 = 51200. This proves that the second bitmap really
    // was developed and the masks did not survive merely because nothing happened.
    EXPECT_EQ(picture.m_pImage[0], 200 << 8);
}

TEST_F(ExposureTest, BatchClearZeroesMasksOfCurrentModeEveryTime) {
    for (const bool previewMode : {true, false}) {
        // Set before Allocate, because the mode decides which mask plane is allocated; the other
        // one stays null.
        oktest::ScopedPreviewMode mode(previewMode);
        Bitmap header = oktest::headerBitmap(600, 500);
        CExposureBatch batch;
        ASSERT_TRUE(batch.Open("/p/a.jpg", header.get()));
        // A second allocation replaces the buffers of the first (the leak check at exit sees any left over).
        ASSERT_TRUE(batch.Allocate());
        ASSERT_TRUE(batch.Allocate());
        const int w = batch.currentWidth(), h = batch.currentHeight();
        // Fetched after the second Allocate, as the buffers of the first are gone by then.
        int16_t* mask = batch.currentMaskMap();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(previewMode ? batch.m_pMaskMap : batch.m_pPreviewMaskMap, nullptr) << previewMode;
        // The second round catches a Clear that zeroes only the first time after an allocation.
        for (int round = 0; round < 2; ++round) {
            std::fill(mask, mask + static_cast<size_t>(w) * h, int16_t(5));
            batch.Clear();
            EXPECT_TRUE(
                std::all_of(mask, mask + static_cast<size_t>(w) * h, [](int16_t v) { return v == 0; }))
                << previewMode << " round " << round;
        }
    }
}

TEST_F(ExposureTest, ReleaseFullBufferFreesOnlyInPreviewMode) {
    MP_UI_SetPreviewSize(0.1f);
    for (const bool previewMode : {false, true}) {
        CExposure picture;
        loadSolid(picture, 40, 30, 1, 2, 3);
        // The mode changes only after loading, so both images exist and the call alone decides
        // what goes.
        oktest::ScopedPreviewMode mode(previewMode);
        picture.ReleaseFullBuffer();
        // One comparison serves both passes: the full image must be null exactly when preview mode
        // is on, while the preview image stays in either case.
        EXPECT_EQ(picture.m_pImage == nullptr, previewMode);
        EXPECT_NE(picture.m_pPreviewImage, nullptr);
    }
}

// Renders from buffers with different content: the full image red, the preview green.
class RenderTest : public ExposureTest {
  protected:
    void SetUp() override {
        // The base comes first: it starts the engine and saves the preview size that the next line
        // changes.
        ExposureTest::SetUp();
        MP_UI_SetPreviewSize(0.1f);
        Bitmap header = oktest::headerBitmap(1200, 800);
        ASSERT_TRUE(picture_.Open("/p/r.jpg", header.get()));
        // Buffers are allocated without Load, so nothing is developed and the tests know every
        // pixel from the fills below. The header may go at the end of SetUp, since only its size
        // was needed.
        ASSERT_TRUE(picture_.Allocate());
        // Rendering shows the high byte of each 16-bit value: 0xFF00 appears as 0xFF and 0x8000 as
        // 0x80.
        fill(picture_.m_pImage, 1200 * 800, 0xFF00, 0, 0);
        fill(picture_.m_pPreviewImage,
             static_cast<size_t>(picture_.m_iPreviewWidth) * picture_.m_iPreviewHeight, 0, 0x8000, 0);
    }
    static void fill(uint16_t* image, size_t pixels, uint16_t r, uint16_t g, uint16_t b) {
        // Channels are interleaved, so pixel i starts at 3 * i.
        for (size_t i = 0; i < pixels; ++i) {
            image[3 * i] = r;
            image[3 * i + 1] = g;
            image[3 * i + 2] = b;
        }
    }
    CExposure picture_;
};

TEST_F(RenderTest, SmallBoxTakesPreviewAndWholePictureSetsFrameColour) {
    oktest::ScopedPreviewMode mode(false);
    // The 300x300 box becomes 300x200. The preview, about 387x258, is large enough for it, so the
    // thumbnail comes out green although preview mode is off.
    const QImage thumb = picture_.RenderPixmap(300, 300).toImage();
    ASSERT_EQ(thumb.size(), QSize(300, 200));
    EXPECT_EQ(thumb.pixel(150, 100), qRgb(0, 0x80, 0));

    // A colour that occurs in neither image, so the red found below can only have been set by
    // rendering the whole picture.
    IExposure::setFrameColor(1, 2, 3);
    const QImage whole = picture_.RenderPixmap(0, 0).toImage();
    ASSERT_EQ(whole.size(), QSize(1200, 800));
    EXPECT_EQ(whole.pixel(0, 0), qRgb(0xFF, 0, 0));
    EXPECT_EQ(whole.pixel(1199, 799), qRgb(0xFF, 0, 0));
    EXPECT_EQ(IExposure::frameColor(), qRgb(0xFF, 0, 0));

    testing::internal::CaptureStdout();
    const QPixmap histogram = picture_.RenderHistogramPixmap(-1, -1, 1, 1, 1, 1, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(histogram.size(), QSize(1200, 800));
    EXPECT_NE(log.find(" ms MP_UI_calcHistogram"), std::string::npos);
    // The histogram replaces the red left by the picture with a fixed dark grey.
    EXPECT_EQ(IExposure::frameColor(), qRgb(0x2E, 0x2E, 0x2E));
}

TEST_F(RenderTest, PreviewModeRendersPreviewAtItsOwnSize) {
    oktest::ScopedPreviewMode mode(true);
    const QImage whole = picture_.RenderPixmap(0, 0).toImage();
    ASSERT_EQ(whole.size(), QSize(picture_.m_iPreviewWidth, picture_.m_iPreviewHeight));
    EXPECT_EQ(whole.pixel(5, 5), qRgb(0, 0x80, 0));
    EXPECT_EQ(IExposure::frameColor(), qRgb(0, 0x80, 0));

    testing::internal::CaptureStdout();
    const QPixmap histogram = picture_.RenderHistogramPixmap(-1, -1, 1, 1, 1, 1, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(histogram.size(), QSize(picture_.m_iPreviewWidth, picture_.m_iPreviewHeight));
}

TEST_F(RenderTest, GammaOnlyWhenOptionAndEngineSwitchAreBothOn) {
    oktest::ScopedPreviewMode mode(false);
    oktest::TestViewOptions view;
    // A value between black and white, because a gamma curve leaves both ends where they are.
    fill(picture_.m_pImage, 1200 * 800, 0x4000, 0x4000, 0x4000);
    const int engineSwitch = MP_UI_GetGammaView();
    // Filled in the first pass, with option and switch both off; the only pass that compares
    // against it, with both on, comes last.
    QRgb plain = 0;
    for (const bool option : {false, true})
        for (const int engine : {0, 1}) {
            view.gammaView = option;
            MP_UI_SetGammaView(engine);
            const QRgb pixel = picture_.RenderPixmap(0, 0).toImage().pixel(600, 400);
            if (!option && !engine)
                plain = pixel;
            if (option && engine)
                EXPECT_NE(pixel, plain);
            else
                EXPECT_EQ(pixel, qRgb(0x40, 0x40, 0x40)) << option << engine;
        }
    // The switch belongs to the engine and the fixture does not restore it, unlike the view
    // options, which go with their object.
    MP_UI_SetGammaView(engineSwitch);
}

TEST_F(ExposureTest, ScratchGrowsForLargerPictureAndGoesWithLastImage) {
    oktest::ScopedPreviewMode mode(false);
    MP_UI_SetPreviewSize(0.1f);
    // The scratch is shared by all live images, so its size is predictable only when none is left
    // from before. This is also why the test uses the base fixture, which holds no picture.
    ASSERT_EQ(IExposure::liveImageCount(), 0);
    {
        // The first picture makes the scratch at its own size.
        auto small = std::make_unique<CExposure>();
        Bitmap smallHeader = oktest::headerBitmap(600, 500);
        ASSERT_TRUE(small->Open("/p/s.jpg", smallHeader.get()));
        ASSERT_TRUE(small->Allocate());
        // Four bytes per pixel: 600 * 500 * 4 = 1200000.
        EXPECT_EQ(IExposure::renderScratchBytes(), 600u * 500u * 4u);

        CExposure large;
        Bitmap largeHeader = oktest::headerBitmap(4000, 3000);
        ASSERT_TRUE(large.Open("/p/l.jpg", largeHeader.get()));
        ASSERT_TRUE(large.Allocate());
        const size_t pixels = 4000u * 3000u;
        // Red grows with the column and blue with the row, so a wrong stride or a scratch too
        // small for the picture would show in the last pixel. The largest value, 3999 * 16 =
        // 63984, still fits 16 bits and is shown as 249.
        for (size_t i = 0; i < pixels; ++i) {
            large.m_pImage[3 * i] = static_cast<uint16_t>((i % 4000) * 16);
            large.m_pImage[3 * i + 1] = 0x1200;
            large.m_pImage[3 * i + 2] = static_cast<uint16_t>((i / 4000) * 16);
        }
        std::fill(large.m_pMaskMap, large.m_pMaskMap + pixels, int16_t(0x1000));

        const QImage image = large.RenderPixmap(0, 0).toImage();
        ASSERT_EQ(image.size(), QSize(4000, 3000));
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0x12, 0));
        EXPECT_EQ(image.pixel(3999, 2999), qRgb((3999 * 16) >> 8, 0x12, (2999 * 16) >> 8));
        EXPECT_GE(IExposure::renderScratchBytes(), pixels * 4);

        const QImage weights = large.RenderWeightPixmap(0, 0).toImage();
        ASSERT_EQ(weights.size(), QSize(4000, 3000));
        // The mask value 0x1000 appears as grey 0x20, that is 4096 / 128 = 32.
        EXPECT_EQ(weights.pixel(3999, 2999), qRgb(0x20, 0x20, 0x20));

        // The picture that made the scratch goes first; the scratch has to stay, because the large
        // one is still alive.
        small.reset();
        EXPECT_GT(IExposure::renderScratchBytes(), 0u);
    }
    EXPECT_EQ(IExposure::liveImageCount(), 0);
    EXPECT_EQ(IExposure::renderScratchBytes(), 0u);

    // The next allocation makes a scratch sized for the image then allocated.
    CExposure next;
    Bitmap header = oktest::headerBitmap(700, 500);
    ASSERT_TRUE(next.Open("/p/n.jpg", header.get()));
    ASSERT_TRUE(next.Allocate());
    // Exactly 1400000 bytes, so nothing of the 48 million needed for the large picture was kept.
    EXPECT_EQ(IExposure::renderScratchBytes(), 700u * 500u * 4u);
}

} // namespace
