// The exposure series: the current-series rule, adding and removing pictures, the master choice, the series
// name, the transforms, synthetic pictures without a master and the accessors of an empty series.
#include "model/exposure/CExposure.h"
#include "model/exposure/CExposureSeries.h"
#include "model/project/IProject.h"
#include "test_exposure_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using oktest::ModelProgressRecorder;

// Fixture for the series tests. The kernel recorder is a member, so it exists before SetUp starts
// the engine and stays in place until the test body has ended. Tests fill a series either with
// addPicture, which goes through the real AddExposure path and yields pixels, or with bare, which
// appends a picture straight to the list.
class SeriesTest : public testing::Test {
  protected:
    void SetUp() override { oktest::startEngine(4); }

    // A developed picture added through AddExposure.
    static bool addPicture(CExposureSeries& series, const QString& path, int w, int h, uint8_t grey = 128) {
        SExp entry;
        entry.path = path;
        // Ownership leaves the smart bitmap here. A series with no room leaves the bitmap to its
        // caller, so use this helper only while the series can still take a picture.
        entry.bitmap = oktest::solidBitmap(w, h, grey, grey, grey).release();
        return series.AddExposure(entry);
    }

    // A picture that only knows its name and luminance (enough for the master choice and the name).
    static CExposure* bare(const QString& name, float luminance, bool synthetic = false) {
        // No pixel buffer or size is set, so such a picture does not suit the transforms or the
        // preview rebuild. The caller appends the raw pointer to a series.
        auto* p = new CExposure();
        p->m_fileName = name;
        p->m_fAverageLuminance = luminance;
        p->m_bSynthetic = synthetic;
        return p;
    }

    oktest::KernelRecorder kernels; // stops every kernel run unless a test asks for it
};

TEST_F(SeriesTest, CurrentSeriesAndParticipantRegistration) {
    auto first = std::make_unique<CExposureSeries>();
    EXPECT_EQ(CExposureSeries::current(), first.get());
    bool registered = false;
    // The whole table is searched because the test does not depend on which slot the series was
    // given.
    for (int i = 0; i < IProject::kSlotCount; ++i)
        registered = registered || IProject::participant(i) == first.get();
    EXPECT_TRUE(registered);

    auto second = std::make_unique<CExposureSeries>();
    EXPECT_EQ(CExposureSeries::current(), second.get());
    // The older series goes first, while the second is still alive. The current pointer is cleared
    // even though it pointed to the second, and it does not fall back to a survivor.
    first.reset();
    EXPECT_EQ(CExposureSeries::current(), nullptr) << "destroying any series leaves none current";
    second.reset();
    EXPECT_EQ(CExposureSeries::current(), nullptr);
}

TEST_F(SeriesTest, AddExposureChecksSizeAndCapacity) {
    ModelProgressRecorder progress;
    CExposureSeries series;

    // Too small a first picture: refused with its name; the bitmap is released and the entry cleared.
    SExp small;
    small.path = QStringLiteral("/x/small.tif");
    // One pixel below the limit in width only; the height of 800 is ample. Together with the 500
    // by 500 picture accepted below, this pins the limit at exactly 500.
    small.bitmap = oktest::solidBitmap(499, 800, 10, 10, 10).release();
    EXPECT_FALSE(series.AddExposure(small));
    EXPECT_EQ(small.bitmap, nullptr);
    EXPECT_TRUE(series.m_exposures.isEmpty());
    ASSERT_FALSE(progress.messages.empty());
    const auto& refused = progress.messages.back();
    EXPECT_EQ(refused.step, 1);
    EXPECT_EQ(refused.kind, 2);
    EXPECT_EQ(refused.text, QStringLiteral("small.tif: Die geladene Bilddatei hat eine zu geringe Auflösung."));

    EXPECT_TRUE(addPicture(series, QStringLiteral("/x/ok.tif"), 500, 500));
    ASSERT_EQ(series.m_exposures.size(), 1);
    EXPECT_EQ(series.m_iWidth, 500);
    EXPECT_EQ(series.m_iHeight, 500);
    EXPECT_EQ(series.m_iPreviewWidth, series.m_exposures[0]->m_iPreviewWidth);

    // A full series answers true at once, keeps what it holds and leaves the bitmap to the caller.
    CExposure* held = series.m_exposures[0];
    progress.messages.clear();
    SExp another;
    another.path = QStringLiteral("/x/other.tif");
    oktest::Bitmap keep = oktest::solidBitmap(500, 500, 1, 1, 1);
    // Only a borrowed pointer is passed, since keep frees the bitmap at the end of the test. If
    // the series released it as in the refusal above, it would be freed twice.
    another.bitmap = keep.get();
    // True does not mean that the picture was added, so the list size, the held pointer and the
    // message have to show that it was left out.
    EXPECT_TRUE(series.AddExposure(another));
    ASSERT_EQ(series.m_exposures.size(), 1);
    EXPECT_EQ(series.m_exposures[0], held);
    ASSERT_EQ(progress.messages.size(), 1u);
    EXPECT_EQ(progress.messages[0].step, 0);
    EXPECT_EQ(progress.messages[0].kind, 1);
    EXPECT_EQ(progress.messages[0].text, QStringLiteral("Die maximale Anzahl ladbarer Bilddateien ist erreicht."));
}

TEST_F(SeriesTest, BatchPicturesStaySortedAndAFourthIsIgnored) {
    CExposureSeries series;
    std::vector<std::unique_ptr<CExposureBatch>> pictures;
    // The first three arrive unsorted and end up as 0.2, 0.4, 0.6, which are pictures 1, 2 and 0.
    // The last, 0.1, would sort to the front, yet it is dropped because three are already held:
    // arrival decides, not luminance.
    const float lums[] = {0.6f, 0.2f, 0.4f, 0.1f};
    for (float l : lums) {
        pictures.push_back(std::make_unique<CExposureBatch>());
        pictures.back()->m_fAverageLuminance = l;
        pictures.back()->m_iWidth = 700;
        pictures.back()->m_iHeight = 600;
    }
    for (auto& p : pictures)
        series.AddBatchExposure(p.get());
    ASSERT_EQ(series.m_exposures.size(), 3);
    EXPECT_EQ(series.m_exposures[0], pictures[1].get());
    EXPECT_EQ(series.m_exposures[1], pictures[2].get());
    EXPECT_EQ(series.m_exposures[2], pictures[0].get());
    EXPECT_EQ(series.m_iWidth, 700);
    // The series owns what it took; the caller keeps the refused fourth.
    for (int i = 0; i < 3; ++i)
        (void)pictures[i].release();
}

TEST_F(SeriesTest, MasterChoiceTable) {
    // In each row the expected master is the picture nearest to 0.5. In the second row 0.6 is 0.1
    // away, against 0.2 for both 0.3 and 0.7; in the third, 0.95 is 0.45 away, against 0.48 for
    // 0.02. The index also equals half the list size, rounded down.
    struct Case {
        std::vector<float> lums;
        int master;
    } cases[] = {
        {{0.05f, 0.3f, 0.45f, 0.95f}, 2},
        {{0.05f, 0.3f, 0.6f, 0.7f, 0.95f}, 2},
        {{0.02f, 0.95f}, 1},
        {{0.5f}, 0},
    };
    for (const Case& c : cases) {
        CExposureSeries series;
        for (float l : c.lums)
            series.m_exposures.append(bare(QStringLiteral("p.tif"), l));
        // Keeps anything printed by the call out of the test output. GoogleTest allows one stdout
        // capture at a time, so each pass must end its own before the next begins.
        testing::internal::CaptureStdout();
        series.UpdateMaster();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(series.m_pMaster, nullptr);
        EXPECT_EQ(series.m_exposures.indexOf(series.m_pMaster), c.master) << c.lums.size() << " pictures";
        // The choice is stored twice, as m_pMaster and as a flag in each picture. Counting the
        // flags catches a second picture left marked.
        int flags = 0;
        for (CExposure* p : series.m_exposures)
            flags += p->m_bMaster ? 1 : 0;
        EXPECT_EQ(flags, 1);
    }
}

TEST_F(SeriesTest, RemovingTheMasterNeedsForce) {
    CExposureSeries series;
    series.m_exposures.append(bare(QStringLiteral("a.tif"), 0.4f));
    testing::internal::CaptureStdout();
    series.UpdateMaster();
    testing::internal::GetCapturedStdout();
    CExposure* master = series.m_pMaster;
    ASSERT_NE(master, nullptr);
    // The last argument is the force flag. Without it the call leaves both the list and m_pMaster
    // as they were; with it the picture goes and m_pMaster is cleared, so no pointer to a removed
    // picture remains.
    series.RemoveExposure(master, true, false);
    EXPECT_EQ(series.m_exposures.size(), 1);
    EXPECT_EQ(series.m_pMaster, master);
    series.RemoveExposure(master, true, true);
    EXPECT_TRUE(series.m_exposures.isEmpty());
    EXPECT_EQ(series.m_pMaster, nullptr);
}

TEST_F(SeriesTest, SeriesNameTable) {
    // Each name is padded to 40 characters, so that three of them pass the limit of 100 given to
    // SeriesName. The mixed capitals test the sort: alpha comes before Kappa, which a plain
    // comparison by character code would reverse.
    const QString forty1 = QStringLiteral("Kappa").leftJustified(40, QLatin1Char('k'));
    const QString forty2 = QStringLiteral("alpha").leftJustified(40, QLatin1Char('a'));
    const QString forty3 = QStringLiteral("Mu").leftJustified(40, QLatin1Char('m'));
    // Names are sorted and lose their extension. With a shared stem the later files add just their
    // number without leading zeros, so 001, 002, 003 give A_001_2_3. In the long row the third
    // name is joined by three underscores and the result has 124 characters, so the limit does not
    // cut it to 100.
    struct Case {
        QStringList files;
        QString name;
    } cases[] = {
        {{"A_002.tif", "A_001.tif", "A_003.tif"}, "A_001_2_3"},
        {{"IMG_0042.jpg"}, "IMG_0042"},
        {{forty1 + ".tif", forty2 + ".tif", forty3 + ".tif"}, forty2 + "_" + forty1 + "___" + forty3},
        {{}, ""},
    };
    for (const Case& c : cases) {
        CExposureSeries series;
        for (const QString& f : c.files)
            series.m_exposures.append(bare(f, 0.5f));
        // Every row also gets a synthetic picture, which must not contribute to the name. In the
        // last row it is the only picture, and the name stays empty.
        series.m_exposures.append(bare(QStringLiteral("synthetic.tif"), 0.5f, true));
        EXPECT_EQ(series.SeriesName(100), c.name) << c.files.join(',').toStdString();
    }
}

TEST_F(SeriesTest, RotationsAndMirrors) {
    CExposureSeries series;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addPicture(series, QStringLiteral("/x/r.tif"), 600, 500));
    CExposure* p = series.m_exposures[0];
    // A recognisable pattern: each value its own index.
    const size_t n = static_cast<size_t>(600) * 500 * 3;
    // The cast wraps at 65536. As 7 is odd, a value recurs only after 65536 samples, which is no
    // multiple of the 1800 samples in a row, so moved rows and pixels show up.
    for (size_t i = 0; i < n; ++i)
        p->m_pImage[i] = static_cast<uint16_t>(i * 7);
    std::vector<uint16_t> before(p->m_pImage, p->m_pImage + n);
    // Read before the turn, because RotateLeft swaps the two preview sides and the old values are
    // needed for the comparison.
    const int pw = series.m_iPreviewWidth, ph = series.m_iPreviewHeight;

    EXPECT_EQ(series.Mirror(), 0);
    // Needed beside the double mirror below, which a Mirror that did nothing would pass as well.
    EXPECT_NE(std::vector<uint16_t>(p->m_pImage, p->m_pImage + n), before);
    series.Mirror();
    EXPECT_EQ(std::vector<uint16_t>(p->m_pImage, p->m_pImage + n), before);

    EXPECT_EQ(series.RotateLeft(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(series.m_iWidth, 500);
    EXPECT_EQ(series.m_iHeight, 600);
    EXPECT_EQ(series.m_iPreviewWidth, ph);
    EXPECT_EQ(series.m_iPreviewHeight, pw);
    EXPECT_EQ(p->m_iWidth, 500);
}

TEST_F(SeriesTest, FlipRotateRightCropAndSwap) {
    CExposureSeries series;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addPicture(series, QStringLiteral("/x/a.tif"), 600, 500, 100));
    CExposure* p = series.m_exposures[0];
    const size_t n = static_cast<size_t>(600) * 500 * 3;
    for (size_t i = 0; i < n; ++i)
        p->m_pImage[i] = static_cast<uint16_t>(i * 7);
    const std::vector<uint16_t> before(p->m_pImage, p->m_pImage + n);
    // Reads m_pImage anew on each call, so it still works if a transform replaces the buffer. The
    // length n holds for flips and turns, which keep the pixel count, but not after the crop,
    // where only the first sample is read.
    auto image = [&] { return std::vector<uint16_t>(p->m_pImage, p->m_pImage + n); };

    EXPECT_EQ(series.Flip(), 0);
    EXPECT_NE(image(), before);
    // Flip turns the picture upside down: the first row is the former last row.
    EXPECT_EQ(p->m_pImage[0], before[static_cast<size_t>(499) * 600 * 3]);
    series.Flip();
    EXPECT_EQ(image(), before);

    // A turn to the left leaves the picture 500 by 600, so the right turn must restore the sides
    // as well as the pixels.
    series.RotateLeft();
    EXPECT_EQ(series.RotateRight(), 0);
    EXPECT_EQ(series.m_iWidth, 600);
    EXPECT_EQ(series.m_iHeight, 500);
    EXPECT_EQ(image(), before) << "a right turn undoes a left turn";

    // An index outside the list changes nothing.
    series.SwapExposures(0, 1);
    // Here the first index is the bad one, below the list; in the call above it is the second,
    // where 1 is just past the end of a list of one.
    series.SwapExposures(-1, 0);
    ASSERT_EQ(series.m_exposures.size(), 1);
    EXPECT_EQ(series.m_exposures[0], p);

    // The arguments are left, top, right and bottom, with right and bottom exclusive: 400 - 100
    // gives the width 300 and 450 - 50 the height 400.
    EXPECT_EQ(series.Crop(100, 50, 400, 450), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(series.m_iWidth, 300);
    EXPECT_EQ(series.m_iHeight, 400);
    EXPECT_EQ(p->m_iWidth, 300);
    EXPECT_EQ(p->m_iHeight, 400);
    // The new top-left pixel is the old (100, 50).
    EXPECT_EQ(p->m_pImage[0], before[(static_cast<size_t>(50) * 600 + 100) * 3]);
}

TEST_F(SeriesTest, EmptySeriesAccessorsAndSyntheticWithoutMaster) {
    CExposureSeries empty;
    // With no pictures even index 0 is out of range; the negative index and the one far past the
    // end must give null in the same way.
    EXPECT_EQ(empty.ExposureBuffer(0), nullptr);
    EXPECT_EQ(empty.WeightMap(-1), nullptr);
    EXPECT_EQ(empty.MaskMap(5), nullptr);
    EXPECT_TRUE(empty.ExposureFileName(0).isEmpty());
    EXPECT_TRUE(empty.SeriesName(100).isEmpty());

    // A synthetic picture in a series without a master keeps its pixels through a preview rebuild.
    CExposureSeries series;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addPicture(series, QStringLiteral("/x/s.tif"), 800, 600, 77));
    CExposure* p = series.m_exposures[0];
    // The picture is added as a normal one and marked afterwards. UpdateMaster is not called, so
    // the series has a synthetic picture but no master to derive it from.
    p->m_bSynthetic = true;
    series.m_iPreviewWidth = 10; // forces a rebuild
    // A copy of the samples, taken before the rebuild, since a pointer would follow any change
    // made in place.
    const std::vector<uint16_t> pixels(p->m_pImage, p->m_pImage + 800 * 600 * 3);
    series.RebuildPreviews();
    series.RecreateSyntheticExposures();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(series.m_exposures.size(), 1);
    EXPECT_EQ(series.m_pMaster, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(p->m_pImage, p->m_pImage + 800 * 600 * 3), pixels);
    EXPECT_EQ(kernels.calls.size(), 0u) << "no re-exposure from a missing master";
    // The forced width of 10 is gone, which shows that the rebuild really ran and the unchanged
    // pixels are not due to an early return.
    EXPECT_NE(series.m_iPreviewWidth, 10);
}

} // namespace
