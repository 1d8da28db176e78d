// The series result: the change test, the passes, the weight-kernel parameters, the fusion bands, the
// sharpening of focus stacks, the messages, the faults of a series without active picture or result memory,
// the result of the real kernels, the preparation plan, the weight presets and loading a file list.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/services/HDRStatistic.h"
#include "engine/mp_buffers.h"
#include "support/main_window_double.h"
#include "test_exposure_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using oktest::KernelRecorder;
using oktest::ModelProgressRecorder;

using oktest::RecordingMainWindow;

// The fixture for the result tests. Pictures are built from bitmaps in memory, and the two helpers
// swallow what the model prints. gtest allows one stdout capture at a time, so neither helper may
// be called between a test's own CaptureStdout and GetCapturedStdout.
class HdrResultTest : public testing::Test {
  protected:
    // Each test begins with four engine tasks, whatever an earlier one left set.
    void SetUp() override { oktest::startEngine(4); }
    // The refusal switch is static and so outlives the series. It is cleared here because a failed
    // ASSERT leaves the test body before its own reset.
    void TearDown() override { CExposureSeries::TestFailResultAllocation(false); }

    // A series holding one developed 640 x 520 picture (the master).
    static std::unique_ptr<CExposureSeries> oneMaster(uint8_t r = 120, uint8_t g = 140, uint8_t b = 90) {
        auto series = std::make_unique<CExposureSeries>();
        SExp entry;
        entry.path = QStringLiteral("/x/one.tif");
        // release() gives up the test's hold on the bitmap, and nothing here frees it afterwards.
        entry.bitmap = oktest::solidBitmap(640, 520, r, g, b).release();
        testing::internal::CaptureStdout();
        series->AddExposure(entry);
        series->UpdateMaster();
        testing::internal::GetCapturedStdout();
        series->m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
        return series;
    }

    // Runs CalcHDR with its output captured and passes on its answer: true when a result was
    // computed, false when the call was skipped or could not be done.
    static bool calc(CExposureSeries& s, bool forced) {
        testing::internal::CaptureStdout();
        const bool r = s.CalcHDR(forced);
        testing::internal::GetCapturedStdout();
        return r;
    }
};

TEST_F(HdrResultTest, SnapshotDecidesWhetherToCompute) {
    KernelRecorder kernels;
    auto series = oneMaster();
    EXPECT_TRUE(calc(*series, false));
    EXPECT_TRUE(calc(*series, false)) << "without a stored snapshot every call computes";

    // ParametersChanged(false) only looks, and the snapshot is still there for the calc after it.
    // That calc compares, skips the work and uses the snapshot up, so the next one computes again.
    series->StoreParameterSnapshot();
    EXPECT_FALSE(series->ParametersChanged(false));
    EXPECT_FALSE(calc(*series, false));
    EXPECT_TRUE(calc(*series, false)) << "the snapshot is spent by the test";

    CExposure* p = series->m_exposures[0];
    // One change for each kind of input the snapshot covers. The two parameter entries are far
    // apart, [0][0] and [9][255], so that a comparison stopping after the first row or first value
    // is noticed.
    const std::vector<std::function<void()>> changes = {
        [&] { p->m_fExposureValue += 0.1f; },
        [&] { p->m_fGlobalWeight += 0.1f; },
        [&] { p->m_bSynthetic = !p->m_bSynthetic; },
        [&] { series->m_hdrKernelName = QStringLiteral("MP_calcPixelHDRfocusstacklin"); },
        [&] { series->m_hdrParameters[9][255] += 1.0f; },
        [&] { series->m_hdrParameters[0][0] -= 1.0f; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // The changes are never undone. A new snapshot in every round makes the change of that
        // round the only difference.
        series->StoreParameterSnapshot();
        changes[i]();
        EXPECT_TRUE(series->ParametersChanged(false)) << "change " << i;
        EXPECT_TRUE(calc(*series, false)) << "change " << i;
    }
    // A change of the active flag is seen too, but an inactive only picture is not computed (below).
    series->StoreParameterSnapshot();
    // Asked through ParametersChanged rather than calc, because calc also returns false when no
    // picture is active and the two reasons could not be told apart.
    p->m_bActive = false;
    EXPECT_TRUE(series->ParametersChanged(true));
}

TEST_F(HdrResultTest, PassesParametersBandsAndMessages) {
    RecordingMainWindow window;
    auto series = oneMaster();
    CExposure* p = series->m_exposures[0];
    p->m_fGlobalWeight = 0.5f;
    p->m_fAverageLuminance = 0.5f; // also the master's: e = L = 0.5
    // Every handed-on entry gets its own value, so a mix-up between rows would show in the
    // recorded call.
    series->m_hdrParameters[0][0] = 0.3f;
    series->m_hdrParameters[1][0] = 0.7f;
    series->m_hdrParameters[3][0] = 0.9f;
    series->m_hdrParameters[4][0] = 0.4f; // not handed on

    {
        oktest::ScopedPreviewMode preview(true);
        KernelRecorder kernels;
        EXPECT_TRUE(calc(*series, true));
        // In preview mode there is a single pass, and with one picture that pass makes a single
        // kernel call.
        ASSERT_EQ(kernels.names(), std::vector<std::string>{"MP_calcPixelHDRaverage"});
        const MP_KernelCall& c = kernels.calls[0].call;
        EXPECT_EQ(c.width, series->m_iPreviewWidth);
        EXPECT_EQ(c.height, series->m_iPreviewHeight);
        // Six bytes per source pixel are three 16-bit channels; the two bytes of the target are
        // one 16-bit weight per pixel.
        EXPECT_EQ(c.srcBpp, 6);
        EXPECT_EQ(c.dstBpp, 2);
        EXPECT_FLOAT_EQ(c.params.p[2][0], 0.625f);
        EXPECT_NEAR(c.params.p[5][0], 0.999002f, 1e-6f);
        EXPECT_FLOAT_EQ(c.params.p[0][0], 0.3f);
        EXPECT_FLOAT_EQ(c.params.p[1][0], 0.7f);
        EXPECT_FLOAT_EQ(c.params.p[3][0], 0.9f);
        // Row 4 was set to 0.4 above and must arrive as zero.
        EXPECT_EQ(c.params.p[4][0], 0.0f);
        EXPECT_EQ(c.progressStep, 3);
        EXPECT_FLOAT_EQ(c.progressOffset, 0.01f);
        EXPECT_FLOAT_EQ(c.progressScale, 0.5f);
        EXPECT_NE(series->m_pPreviewImage, nullptr);
        EXPECT_TRUE(CApplicationSettings::instance()->previewMode);
    }
    // The window is told once per computation, not once per pass: the two-pass run further down
    // raises the count only from 1 to 2.
    EXPECT_EQ(window.modified, 1);
    EXPECT_EQ(window.refreshed, 1);

    // Preview mode off: preview first, then full size, the flag off again; messages in the last pass only;
    // a focus-stacking operator adds one sharpening of the result in place.
    oktest::ScopedPreviewMode full(false);
    series->m_hdrKernelName = QStringLiteral("MP_calcPixelHDRfocusstacklin");
    // Created only now, so it holds the messages of the two-pass run and none from the preview run
    // above.
    ModelProgressRecorder progress;
    KernelRecorder kernels;
    EXPECT_TRUE(calc(*series, true));
    EXPECT_FALSE(CApplicationSettings::instance()->previewMode);
    // Each pass computes the weights and then sharpens, so calls 0 and 1 belong to the preview and
    // calls 2 and 3 to the full size. The operator's name brings in the sharpening, while the
    // recorded weight call stays MP_calcPixelHDRaverage.
    ASSERT_EQ(kernels.names(), (std::vector<std::string>{"MP_calcPixelHDRaverage", "MP_calcPixelSharpen",
                                                         "MP_calcPixelHDRaverage", "MP_calcPixelSharpen"}));
    EXPECT_EQ(kernels.calls[0].call.width, series->m_iPreviewWidth);
    EXPECT_EQ(kernels.calls[2].call.width, 640);
    EXPECT_EQ(kernels.calls[2].call.height, 520);
    const MP_KernelCall& sharpen = kernels.calls[3].call;
    // Source and target are the same buffer: the full-size result is sharpened where it lies.
    EXPECT_EQ(sharpen.src, series->m_pImage);
    EXPECT_EQ(sharpen.dst, series->m_pImage);
    EXPECT_EQ(sharpen.progressStep, -1);
    EXPECT_FLOAT_EQ(sharpen.params.p[0][0], 0.5f);
    // Six pairs of x and y, with x going from 0 to 1 in steps of 0.2 and y staying at 1.
    const float curve[12] = {0, 1, 0.2f, 1, 0.4f, 1, 0.6f, 1, 0.8f, 1, 1, 1};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(sharpen.params.p[1][i], curve[i], 1e-6f) << i;
    EXPECT_EQ(sharpen.params.p[2][0], 0.0f);
    EXPECT_EQ(sharpen.params.p[2][1], 100.0f);
    EXPECT_EQ(window.modified, 2);

    // Progress steps without text are recorded too and are left out here. Two passes that both
    // reported would give more than the four texts expected.
    std::vector<QString> texts;
    for (const auto& m : progress.messages)
        if (!m.text.isEmpty())
            texts.push_back(m.text);
    // With the timing log on, the last text carries the throughput.
    ASSERT_EQ(texts.size(), 4u);
    // 28 is the length of "HDR-Berechnung abgeschlossen"; whatever follows it varies with the run
    // time. The size check before this line makes index 3 valid.
    texts[3] = texts[3].left(28);
    EXPECT_EQ(texts, (std::vector<QString>{"Berechne HDR-Bild", "Erzeuge Gewichtungsmaps",
                                           "Fusioniere Belichtungsreihe", "HDR-Berechnung abgeschlossen"}));

    // The 32 band ends for 100 rows are k * 100 / 32 rounded down: k = 1 gives 3, k = 7 gives 21
    // (21.875), k = 8 gives 25 and k = 31 gives 96. The last band must end exactly at 100, or the
    // bottom rows would belong to no band.
    std::vector<int> ends;
    for (int k = 1; k <= 32; ++k)
        ends.push_back(CExposureSeries::FusionBandEnd(k, 100));
    EXPECT_EQ(std::vector<int>(ends.begin(), ends.begin() + 8), (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 25}));
    EXPECT_EQ(ends[30], 96);
    EXPECT_EQ(ends[31], 100);
}

TEST_F(HdrResultTest, NoActivePictureAndRefusedResultMemory) {
    auto series = oneMaster();
    {
        KernelRecorder kernels;
        oktest::ScopedPreviewMode preview(true);
        ASSERT_TRUE(calc(*series, true));
        std::vector<uint16_t> result(series->m_pPreviewImage,
                                     series->m_pPreviewImage + series->m_iPreviewWidth * series->m_iPreviewHeight * 3);
        // A marker value in the whole preview result. If the refused computation wrote even one
        // value, the all_of below would find it.
        std::fill(series->m_pPreviewImage, series->m_pPreviewImage + result.size(), uint16_t(4321));
        series->m_exposures[0]->m_bActive = false;
        // Drops the calls of the successful run, so that the empty check speaks only of the next
        // one.
        kernels.calls.clear();
        // Even a forced computation is refused when the only picture is inactive.
        EXPECT_FALSE(calc(*series, true));
        EXPECT_TRUE(kernels.calls.empty());
        EXPECT_TRUE(std::all_of(series->m_pPreviewImage, series->m_pPreviewImage + result.size(),
                                [](uint16_t v) { return v == 4321; }));
        series->m_exposures[0]->m_bActive = true;
    }

    // A refused result allocation: the message, false, no result, and the process goes on.
    auto fresh = oneMaster();
    series.reset();
    // The switch is static and so applies to the series already built as well.
    CExposureSeries::TestFailResultAllocation(true);
    {
        KernelRecorder kernels;
        ModelProgressRecorder progress;
        EXPECT_FALSE(calc(*fresh, true));
        // A refusal must leave both pointers null, not pointing at memory that was never obtained.
        EXPECT_EQ(fresh->m_pImage, nullptr);
        EXPECT_EQ(fresh->m_pPreviewImage, nullptr);
        ASSERT_FALSE(progress.messages.empty());
        // The refusal must be the last message. Kind 2 is the kind the loading tests below also
        // read their errors from.
        EXPECT_EQ(progress.messages.back().step, 3);
        EXPECT_EQ(progress.messages.back().kind, 2);
        EXPECT_EQ(progress.messages.back().text, QStringLiteral("Es steht nicht genug Arbeitsspeicher zur Verfügung."));
    }
    {
        // The same refusal with a main window present: exactly one box, recorded as title and text
        // joined by a bar.
        RecordingMainWindow window;
        KernelRecorder kernels;
        EXPECT_FALSE(calc(*fresh, true));
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0],
                  QStringLiteral("Kritischer Fehler|Es steht nicht genug Arbeitsspeicher zur Verfügung."));
    }
    EXPECT_EQ(CApplicationSettings::instance()->previewMode, true);
    CExposureSeries::TestFailResultAllocation(false);
    KernelRecorder kernels;
    // The series that was refused twice computes normally once memory is granted, so a refusal
    // leaves nothing behind that blocks it.
    EXPECT_TRUE(calc(*fresh, true));
}

// One picture fused with the real kernels equals itself (its share is the whole 8192 of 8192, whatever its
// weight), and the result does not depend on threading.
TEST_F(HdrResultTest, OnePictureResultWithRealKernels) {
    oktest::ScopedPreviewMode full(false);
    std::vector<uint16_t> reference;
    // Pairs of task count and multi-threading switch. The first run supplies the reference and the
    // later ones must match it value for value.
    const struct {
        int tasks;
        int multi;
    } runs[] = {{4, 1}, {4, 0}, {1, 1}, {2, 1}, {16, 1}};
    for (const auto& run : runs) {
        oktest::startEngine(run.tasks);
        // Set after startEngine, so the run's own value is the one in force during the
        // computation.
        MP_UI_SetMultiThreading(run.multi);
        auto series = oneMaster(200, 90, 30);
        // A gradient so that the weights differ from pixel to pixel.
        CExposure* p = series->m_exposures[0];
        // 998400 values, three per pixel.
        const size_t n = static_cast<size_t>(640) * 520 * 3;
        // Neighbouring values differ by 37 and wrap about every 1771 values; value 2000, for
        // example, is 74000 - 65536 = 8464. Both bright and dark pixels occur, and all three
        // channels of a pixel differ except in the wrap.
        for (size_t i = 0; i < n; ++i)
            p->m_pImage[i] = static_cast<uint16_t>((i * 37) % 65536);
        ASSERT_TRUE(calc(*series, true));
        // Switched back before the comparison, so a wrong value there does not end the test with
        // multi-threading off.
        MP_UI_SetMultiThreading(1);
        for (size_t i = 0; i < n; ++i) {
            const int d = int(p->m_pImage[i]) - int(series->m_pImage[i]);
            // ASSERT stops at the first wrong value; EXPECT could print nearly a million failures.
            ASSERT_EQ(d, 0) << "value " << i << " picture " << p->m_pImage[i] << " result "
                                          << series->m_pImage[i];
        }
        std::vector<uint16_t> result(series->m_pImage, series->m_pImage + n);
        if (reference.empty())
            reference = result;
        else
            EXPECT_EQ(result, reference) << run.tasks << " tasks, multi-threading " << run.multi;
    }
    // Undoes the last run's 16 tasks for tests that do not use this fixture.
    oktest::startEngine(4);
}

// A batch picture developed from a solid bitmap (at the batch budget of 0.1 megapixels).
CExposureBatch* batchPicture(const QString& name, int w, int h, uint8_t grey) {
    // The caller owns the returned picture until a series accepts it; a failed Open or Load gives
    // null. The bitmap is freed when this function returns, so the picture must live on its own
    // developed pixels.
    auto* picture = new CExposureBatch();
    oktest::Bitmap bitmap = oktest::solidBitmap(w, h, grey, grey, grey);
    testing::internal::CaptureStdout();
    // Load is only tried after a successful Open.
    const bool ok = picture->Open(name, bitmap.get()) && picture->Load(bitmap.get(), -1.0f);
    testing::internal::GetCapturedStdout();
    if (!ok) {
        delete picture;
        return nullptr;
    }
    return picture;
}

// Until several pictures are fused, a batch series of three gives its master, not its last (brightest)
// picture.
TEST_F(HdrResultTest, BatchSeriesOfThreeGivesTheMastersResult) {
    oktest::ScopedPreviewMode full(false);
    CExposureSeries series;
    series.m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
    // The brightest picture is added second, so the order of adding is not the order of
    // brightness.
    for (uint8_t grey : {40, 230, 120}) {
        CExposureBatch* p = batchPicture(QStringLiteral("/x/%1.jpg").arg(grey), 800, 600, grey);
        ASSERT_TRUE(p);
        // From here the series owns the picture; the test never deletes it.
        series.AddBatchExposure(p);
    }
    ASSERT_EQ(series.m_exposures.size(), 3);
    testing::internal::CaptureStdout();
    series.UpdateMaster();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(series.m_pMaster);
    // If the master were the last picture, the comparison below could not tell which of the two
    // had been used.
    ASSERT_NE(series.m_pMaster, series.m_exposures.last()) << "the master is not the brightest picture";
    ASSERT_TRUE(calc(series, true));
    // The size comes from the series, because batch development has reduced the 800 x 600 bitmap
    // to its budget.
    const size_t n = size_t(series.m_iWidth) * series.m_iHeight * 3;
    const uint16_t* master = series.m_pMaster->m_pImage;
    EXPECT_TRUE(std::equal(master, master + n, series.m_pImage));
}

// A refused crop or batch picture leaves the series as it was, so the next computation reads every picture
// within its buffers (the sanitizer checks the reads).
TEST_F(HdrResultTest, RefusedCropAndBatchPictureLeaveTheSeriesWhole) {
    oktest::ScopedPreviewMode full(false);
    CExposureSeries series;
    series.m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
    CExposureBatch* first = batchPicture(QStringLiteral("/x/a.jpg"), 800, 600, 100);
    ASSERT_TRUE(first);
    series.AddBatchExposure(first);
    const int w = series.m_iWidth, h = series.m_iHeight;

    // Width and height are swapped, so the pixel count is that of the first picture and only a
    // check of each side can tell them apart.
    std::unique_ptr<CExposureBatch> other(batchPicture(QStringLiteral("/x/b.jpg"), 600, 800, 150));
    ASSERT_TRUE(other);
    testing::internal::CaptureStdout();
    // Passed with get(), since a refused picture stays the caller's: the unique_ptr frees it, and
    // a series that kept it would lead to a second delete.
    series.AddBatchExposure(other.get());
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(series.m_exposures.size(), 1);
    EXPECT_NE(line.find("AddBatchExposure: b.jpg has"), std::string::npos) << line;

    // In order: one column too wide, a negative left edge, five rows too tall, an empty width (10
    // to 10), and a bottom above the top (30 to 20).
    const struct {
        int l, t, r, b;
    } rects[] = {{0, 0, w + 1, h}, {-1, 0, w, h}, {0, 0, w, h + 5}, {10, 10, 10, 20}, {0, 30, w, 20}};
    for (const auto& r : rects) {
        testing::internal::CaptureStdout();
        // Crop returns 0 on success and another value when it refuses.
        EXPECT_NE(series.Crop(r.l, r.t, r.r, r.b), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(series.m_iWidth, w);
        EXPECT_EQ(series.m_iHeight, h);
        // The picture is checked as well as the series: if only one of them took the new size, the
        // next computation would read with dimensions that do not fit the buffer.
        EXPECT_EQ(first->m_iWidth, w);
    }
    ASSERT_TRUE(calc(series, true));
    testing::internal::CaptureStdout();
    // Right and bottom are exclusive. One pixel goes from each side, so the width is (w - 1) - 1 =
    // w - 2.
    EXPECT_EQ(series.Crop(1, 1, w - 1, h - 1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(series.m_iWidth, w - 2);
    // Computing after a successful crop shows that buffers and sizes still agree.
    EXPECT_TRUE(calc(series, true));
}

// The plan is worked out from the options alone, without a series. The options build up through
// the test: alignmentOn stays set from the first step to the last.
TEST_F(HdrResultTest, PreparationPlan) {
    oktest::TestRawOptions options;
    options.alignmentOn = true;
    SPreparationPlan plan = CExposureSeries::PlanPreparation(options, nullptr);
    EXPECT_FALSE(plan.align) << "no correction box checked";
    EXPECT_FALSE(plan.recreateSynthetic);
    // Exposure correction alone is enough to have the synthetic pictures made again.
    options.exposureOn = true;
    plan = CExposureSeries::PlanPreparation(options, nullptr);
    EXPECT_TRUE(plan.recreateSynthetic);
    EXPECT_TRUE(plan.optimiseLatitude);

    // With shift checked, alignment finally has something to correct. Exposure is switched off
    // again, so recreateSynthetic now follows from the alignment.
    options.shift = true;
    options.exposureOn = false;
    CExposure picture;
    plan = CExposureSeries::PlanPreparation(options, &picture);
    EXPECT_TRUE(plan.align);
    EXPECT_TRUE(plan.recreateSynthetic);
    // A picture passed in limits the plan to it; the pointer is kept as given.
    EXPECT_EQ(plan.only, &picture);
    EXPECT_FALSE(plan.deghost);

    // Of the three positions tested only the one below the middle is moved, from 0.3 up to 0.38.
    EXPECT_NEAR(CExposureSeries::PreparationSliderValue(0.3f), 0.38f, 1e-6f);
    EXPECT_FLOAT_EQ(CExposureSeries::PreparationSliderValue(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(CExposureSeries::PreparationSliderValue(0.8f), 0.8f);
}

TEST_F(HdrResultTest, WeightPresets) {
    auto series = oneMaster();
    CExposure* p = series->m_exposures[0];
    // Counts values, not pixels: three per preview pixel. Filling all three alike makes the
    // picture a plain grey.
    const size_t n = static_cast<size_t>(p->m_iPreviewWidth) * p->m_iPreviewHeight * 3;
    struct Case {
        // The presets are tested at chosen luminances: 16384 is about a quarter of the 16-bit
        // range, 32768 half and 49152 three quarters. Preset 8 expects 0.123, the weight set
        // beforehand, and so must leave the weight alone.
        int preset;
        uint16_t grey; // preview value giving the luminance
        float weight;
    } cases[] = {
        {5, 0, 1.0f}, {1, 0, 0.5f}, {2, 32768, 1.0f}, {6, 16384, 0.5f}, {7, 49152, 0.5f}, {8, 0, 0.123f},
    };
    for (const Case& c : cases) {
        std::fill(p->m_pPreviewImage, p->m_pPreviewImage + n, c.grey);
        // An odd starting weight, set anew for each case, shows whether the preset wrote a weight
        // at all and keeps the previous case's weight out.
        p->m_fGlobalWeight = 0.123f;
        testing::internal::CaptureStdout();
        series->ApplyWeightPreset(c.preset);
        testing::internal::GetCapturedStdout();
        EXPECT_NEAR(p->m_fGlobalWeight, c.weight, 5e-3f) << "preset " << c.preset;
    }
}

// --- loading ------------------------------------------------------------------------------------------------

// Every buffer a series and its picture hold after an open and a full computation.
struct OpenedBytes {
    // Copies, not pointers: the series they come from are destroyed before the comparison.
    std::vector<uint16_t> image, preview, weight, previewWeight, result, previewResult;
    std::vector<int16_t> mask, previewMask;
};

// A null buffer gives an empty vector, so a plane that exists on one side only counts as a
// difference.
template <typename T> std::vector<T> bytesOf(const T* data, int w, int h, int channels) {
    return data ? std::vector<T>(data, data + static_cast<size_t>(w) * h * channels) : std::vector<T>();
}

// Needs a series with at least one picture; only the first is read.
OpenedBytes bytesOf(const CExposureSeries& s) {
    const CExposure* p = s.m_exposures[0];
    // The values follow the order in which OpenedBytes declares its members. Six of them share one
    // type, so a swapped pair would still compile.
    return {bytesOf(p->m_pImage, p->m_iWidth, p->m_iHeight, 3),
            bytesOf(p->m_pPreviewImage, p->m_iPreviewWidth, p->m_iPreviewHeight, 3),
            bytesOf(p->m_pWeightMap, p->m_iWidth, p->m_iHeight, 1),
            bytesOf(p->m_pPreviewWeightMap, p->m_iPreviewWidth, p->m_iPreviewHeight, 1),
            bytesOf(s.m_pImage, s.m_iWidth, s.m_iHeight, 3),
            bytesOf(s.m_pPreviewImage, s.m_iPreviewWidth, s.m_iPreviewHeight, 3),
            bytesOf(p->m_pMaskMap, p->m_iWidth, p->m_iHeight, 1),
            bytesOf(p->m_pPreviewMaskMap, p->m_iPreviewWidth, p->m_iPreviewHeight, 1)};
}

// A picture opened after another of the same size takes over its buffers (the images, the maps and the
// result), with the first picture's pixels, weights and painted mask still in them: nothing of that may
// reach the second picture. Its buffers hold exactly what an open into new memory gives, in both passes.
TEST_F(HdrResultTest, PictureOpenedAfterAnotherOfItsSizeGivesTheBytesOfAFreshOpen) {
    oktest::ScopedPreviewMode full(false);
    // The smallest full-size plane, 16 bits per pixel, has 1200 * 900 * 2 = 2160000 bytes, just
    // above 2 MB.
    constexpr int kW = 1200, kH = 900; // planes of 2 MB and more: the sizes whose buffers are kept
    // Different seeds give different pixels at the same size, so anything left over from the first
    // picture shows up in the second.
    auto open = [](uint32_t seed) {
        auto series = std::make_unique<CExposureSeries>();
        SExp entry;
        entry.path = QStringLiteral("/x/pattern.tif");
        entry.bitmap = oktest::patternBitmap(FIT_BITMAP, kW, kH, 24, seed).release();
        testing::internal::CaptureStdout();
        series->AddExposure(entry);
        series->UpdateMaster();
        testing::internal::GetCapturedStdout();
        series->m_hdrKernelName = QStringLiteral("MP_calcPixelHDRaverage");
        return series;
    };
    for (int tasks : {1, 4}) {
        oktest::startEngine(tasks);
        // Starts with an empty cache, so the bytes counted below come from the first picture
        // alone.
        MP_ReleaseBufferCache();
        {
            auto first = open(11);
            ASSERT_EQ(first->m_exposures.size(), 1);
            CExposure* p = first->m_exposures[0];
            // A painted mask at both sizes.
            std::fill(p->m_pMaskMap, p->m_pMaskMap + size_t(kW) * kH, int16_t(-12000));
            // The two masks get different values, neither of them zero, so a leftover from either
            // size is visible.
            std::fill(p->m_pPreviewMaskMap,
                      p->m_pPreviewMaskMap + size_t(p->m_iPreviewWidth) * p->m_iPreviewHeight, int16_t(9000));
            ASSERT_TRUE(calc(*first, true));
        }
        // Read after the block has destroyed the first series, which is when its buffers go into
        // the cache. Image and result at six bytes per pixel make at least 12960000 bytes.
        const size_t kept = MP_KeptBufferBytes();
        EXPECT_GE(kept, size_t(kW) * kH * 6 * 2) << "the first picture's image and result are kept";
        auto second = open(22);
        ASSERT_EQ(second->m_exposures.size(), 1);
        // Before the computation as well: the maps of a new picture are zero.
        const OpenedBytes beforeCalc = bytesOf(*second);
        ASSERT_TRUE(calc(*second, true));
        // Fewer kept bytes prove that the second picture really reused memory; without that the
        // comparison below would test nothing.
        EXPECT_LT(MP_KeptBufferBytes(), kept) << "the second picture took kept buffers";
        const OpenedBytes reused = bytesOf(*second);
        // The order matters: destroying the series puts its buffers into the cache, and only then
        // is the cache emptied. The other way round, the fresh open could pick up used buffers
        // again.
        second.reset();

        MP_ReleaseBufferCache();
        auto fresh = open(22);
        const OpenedBytes freshBeforeCalc = bytesOf(*fresh);
        ASSERT_TRUE(calc(*fresh, true));
        const OpenedBytes freshAfter = bytesOf(*fresh);
        // The first pair compares the state after opening, the second the state after both passes.
        for (const auto& [a, b] : {std::make_pair(beforeCalc, freshBeforeCalc), std::make_pair(reused, freshAfter)}) {
            EXPECT_EQ(a.image, b.image) << tasks;
            EXPECT_EQ(a.preview, b.preview) << tasks;
            EXPECT_EQ(a.weight, b.weight) << tasks;
            EXPECT_EQ(a.previewWeight, b.previewWeight) << tasks;
            EXPECT_EQ(a.mask, b.mask) << tasks;
            EXPECT_EQ(a.previewMask, b.previewMask) << tasks;
            EXPECT_EQ(a.result, b.result) << tasks;
            EXPECT_EQ(a.previewResult, b.previewResult) << tasks;
        }
        // Equality alone would also hold if both opens left the same wrong mask, so the zeros are
        // checked separately.
        EXPECT_TRUE(std::all_of(freshBeforeCalc.mask.begin(), freshBeforeCalc.mask.end(),
                                [](int16_t v) { return v == 0; }));
    }
    // Later tests should not find buffers of this size waiting in the cache.
    MP_ReleaseBufferCache();
    oktest::startEngine(4);
}

// Adds real files to the fixture, for tests that go through LoadExposures. gtest builds a new
// fixture object for each test, so each has its own folder and file names cannot clash.
class SeriesLoadTest : public HdrResultTest {
  protected:
    QString writeJpeg(const QString& name, int w, int h) {
        const QString path = dir_.path() + "/" + name;
        oktest::Bitmap bmp = oktest::solidBitmap(w, h, 100, 120, 140);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(FreeImage_Save(FIF_JPEG, bmp.get(), QFile::encodeName(path).constData(), 0));
        return path;
    }
    // Only the path is set, so the series has to read the picture from the file itself.
    static VecSExp listOf(const QStringList& paths) {
        VecSExp list;
        for (const QString& p : paths) {
            SExp e;
            e.path = p;
            list.append(e);
        }
        return list;
    }
    // The non-empty texts of one message kind, in the order they were sent.
    static std::vector<QString> texts(const ModelProgressRecorder& r, int kind) {
        std::vector<QString> out;
        for (const auto& m : r.messages)
            if (m.kind == kind && !m.text.isEmpty())
                out.push_back(m.text);
        return out;
    }
    // Deletes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(SeriesLoadTest, OneFileBecomesTheMasterAndIsComputedOnce) {
    QTemporaryDir statsFolder;
    // Declared before the window that points to it, so it is destroyed after the window.
    HDRStatistic stats(statsFolder.path() + "/");
    RecordingMainWindow window;
    window.stats = &stats;
    KernelRecorder kernels;
    ModelProgressRecorder progress;
    CExposureSeries series;
    VecSExp list = listOf({writeJpeg("a.jpg", 800, 600)});
    testing::internal::CaptureStdout();
    series.LoadExposures(list);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(series.m_exposures.size(), 1);
    EXPECT_EQ(series.m_pMaster, series.m_exposures[0]);
    // One notice to the window means that loading led to one computation.
    EXPECT_EQ(window.modified, 1);
    // 800 * 600 = 480000 pixels.
    EXPECT_EQ(stats.counter("m_iLargestImageLoaded"), 480000);
    EXPECT_FALSE(series.reserveHeld());
    // Text, step and value must all match within one message; parts spread over several do not
    // count.
    bool prepared = false;
    for (const auto& m : progress.messages)
        prepared = prepared || (m.text == "a.jpg: Bild wird vorbereitet" && m.step == 2 && m.value == 1.0f);
    EXPECT_TRUE(prepared);
    // A single picture already fills the series, so this notice comes even though nothing was
    // refused.
    EXPECT_EQ(texts(progress, 1), std::vector<QString>{"Die maximale Anzahl ladbarer Bilddateien ist erreicht."});
    EXPECT_TRUE(texts(progress, 2).empty());
}

TEST_F(SeriesLoadTest, SurplusFilesRefusedFilesAndEmptyPaths) {
    // Shared by all three blocks below, so its calls pile up until they are cleared.
    KernelRecorder kernels;
    {
        // Three images: the first is taken, the other bitmaps are released (the leak check sees them).
        ModelProgressRecorder progress;
        CExposureSeries series;
        VecSExp list = listOf({writeJpeg("1.jpg", 640, 520), writeJpeg("2.jpg", 640, 520), writeJpeg("3.jpg", 640, 520)});
        testing::internal::CaptureStdout();
        series.LoadExposures(list);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(series.m_exposures.size(), 1);
        EXPECT_EQ(series.m_exposures[0]->FileName(), QStringLiteral("1.jpg"));
        // Two files are left over, but the error is given once.
        EXPECT_EQ(texts(progress, 2), std::vector<QString>{"Es konnten nicht alle Bilder geladen werden."});
    }
    {
        // A text file first: refused, and the image after it is taken.
        ModelProgressRecorder progress;
        CExposureSeries series;
        const QString text = dir_.path() + "/notes.txt";
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
        // Closed before loading, so that the text is on disk when the series reads the file.
        f.close();
        VecSExp list = listOf({text, writeJpeg("b.jpg", 640, 520)});
        testing::internal::CaptureStdout();
        series.LoadExposures(list);
        testing::internal::GetCapturedStdout();
        // The refused file does not use up the single place in the series.
        ASSERT_EQ(series.m_exposures.size(), 1);
        EXPECT_EQ(series.m_exposures[0]->FileName(), QStringLiteral("b.jpg"));
        const auto errors = texts(progress, 2);
        // Looks for the text among all errors, since others may be reported as well.
        EXPECT_NE(std::find(errors.begin(), errors.end(), QStringLiteral("notes.txt: Datei ist kein Bild")),
                  errors.end());
    }
    {
        // Empty paths: nothing loaded, nothing computed.
        RecordingMainWindow window;
        ModelProgressRecorder progress;
        CExposureSeries series;
        VecSExp list = listOf({QString(), QString()});
        // Removes the calls of the two blocks above; otherwise the empty check could not hold.
        kernels.calls.clear();
        series.LoadExposures(list);
        EXPECT_TRUE(series.m_exposures.isEmpty());
        EXPECT_TRUE(kernels.calls.empty());
        EXPECT_EQ(window.modified, 0);
        // The reserve must be given back on this path too, where no picture was loaded.
        EXPECT_FALSE(series.reserveHeld());
    }
}

} // namespace
