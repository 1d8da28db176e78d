// The job pool and its jobs: waves observed through instrumented jobs (order, width of a wave, nothing of the
// next wave before the last one ended), the kinds that do nothing, each kind against the direct call it
// stands for, and equal pictures for every thread setting.
#include "model/exposure/CExposure.h"
#include "model/threads/CThreadPool.h"
#include "test_exposure_support.h"

#include "engine/fusion/mp_merge.h"
#include "engine/image/mp_resample.h"
#include "engine/image/mp_statistics.h"
#include "engine/mp_params.h"
#include "engine/mp_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// --- waves -------------------------------------------------------------------------------------------------

struct Timeline {
    // Jobs take their stamps with ++clock, so the first stamp is 1 and no two are alike. Two
    // moments on different threads can therefore be ordered by comparing plain ints.
    std::atomic<int> clock{0};
    // Counts arrivals only upwards and is not reset between waves, so a job in a later wave has to
    // include the earlier jobs in its waitFor.
    std::atomic<int> arrived{0};
    std::atomic<int> running{0};
};

// A job that records when it started and ended on a shared clock, and how many jobs ran when it arrived.
// It holds until `waitFor` jobs have arrived (at most two seconds), so a whole wave is seen running at once.
class ProbeJob : public CAlignmentThread {
  public:
    // A waitFor of 0 means no hold: arrived is already at least 1 when the job looks at it.
    ProbeJob(Timeline& timeline, int waitFor) : timeline_(timeline), waitFor_(waitFor) {}
    // The three results are plain ints, written by the job's thread. Tests read them only after
    // RunAll has returned; -1 marks a job that did not run.
    int started = -1;
    int ended = -1;
    int runningAtArrival = 0;

  protected:
    void run() override {
        started = ++timeline_.clock;
        runningAtArrival = ++timeline_.running;
        // Comes after the count of running. Whoever sees enough arrivals then knows those jobs are
        // already in `running`, and since none of them leaves before that, the last to arrive
        // reads the full width of the wave. In the reverse order a job could leave before the last
        // one was counted, and the peak could fall short.
        ++timeline_.arrived;
        // The deadline lets a wave narrower than waitFor end with a failed expectation instead of
        // a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (timeline_.arrived.load() < waitFor_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Keeps the job open a little longer, so that a job started too early takes its stamp
        // between this job's start and end.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Leaves the count before the end stamp, so a job that starts after `ended` no longer
        // finds this one among the running.
        --timeline_.running;
        ended = ++timeline_.clock;
    }

  private:
    // Only a reference: the timeline must outlive the jobs, which is why tests declare it before
    // the pool.
    Timeline& timeline_;
    int waitFor_;
};

// Sets the global multithreading switch for one scope and puts the former value back at its end,
// even when an ASSERT leaves the test early.
class MultiThreading {
  public:
    // The former value is read in the initializer list, before the body overwrites it.
    explicit MultiThreading(bool on) : previous_(MP_UI_GetMultiThreading()) {
        MP_UI_SetMultiThreading(on ? 1 : 0);
    }
    ~MultiThreading() { MP_UI_SetMultiThreading(previous_); }

  private:
    int previous_;
};

TEST(JobPool, LimitFollowsTheMultiThreadingSwitch) {
    {
        // The inner block ends this guard before the next one is made. Both requested sizes, 4 and
        // 64, come out as 32: with the switch on, the argument does not move the limit.
        MultiThreading on(true);
        EXPECT_EQ(CThreadPool(4).m_iLimit, 32);
        EXPECT_EQ(CThreadPool(64).m_iLimit, 32);
    }
    MultiThreading off(false);
    EXPECT_EQ(CThreadPool(32).m_iLimit, 1);

    CThreadPool empty;
    empty.RunAll(); // returns at once
    EXPECT_TRUE(empty.m_jobs.isEmpty());
}

TEST(JobPool, LimitOneRunsJobsOneAfterTheOtherInListOrder) {
    MultiThreading off(false);
    Timeline timeline;
    CThreadPool pool;
    std::vector<ProbeJob*> jobs;
    for (int i = 0; i < 6; ++i) {
        // With one job at a time nobody else can arrive, so waiting for others would only run into
        // the deadline.
        jobs.push_back(new ProbeJob(timeline, 0));
        pool.m_jobs.append(jobs.back());
    }
    pool.RunAll();
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i]->runningAtArrival, 1) << i;
        // A job takes two stamps. Run strictly in turn, the first gets 1 and 2, the second 3 and
        // 4; any overlap would put a foreign stamp between a pair.
        EXPECT_EQ(jobs[i]->ended, jobs[i]->started + 1) << i; // nothing else ran in between
        if (i > 0) {
            EXPECT_GT(jobs[i]->started, jobs[i - 1]->ended) << i;
        }
    }
    // Comes last because the loop above still reads the jobs through their raw pointers.
    pool.DeleteAll();
    EXPECT_TRUE(pool.m_jobs.isEmpty());
}

TEST(JobPool, FortyJobsRunInAWaveOfThirtyTwoAndOneOfEight) {
    MultiThreading on(true);
    Timeline timeline;
    CThreadPool pool;
    // The waitFor numbers below are built on a limit of 32. With another limit the jobs would wait
    // for arrivals that cannot come, so the test stops here.
    ASSERT_EQ(pool.m_iLimit, 32);
    std::vector<ProbeJob*> jobs;
    for (int i = 0; i < 40; ++i) {
        // The last eight wait for 40, not 8, because the 32 arrivals of the first wave stay
        // counted.
        jobs.push_back(new ProbeJob(timeline, i < 32 ? 32 : 40));
        pool.m_jobs.append(jobs.back());
    }
    pool.RunAll();

    int lastEndOfFirstWave = 0, peakFirst = 0, peakSecond = 0;
    for (int i = 0; i < 32; ++i) {
        // The first wave uses two stamps for each of its 32 jobs, so with clean waves this ends at
        // 64 and the earliest start of the second wave is 65.
        lastEndOfFirstWave = std::max(lastEndOfFirstWave, jobs[i]->ended);
        peakFirst = std::max(peakFirst, jobs[i]->runningAtArrival);
    }
    for (int i = 32; i < 40; ++i) {
        EXPECT_GT(jobs[i]->started, lastEndOfFirstWave) << "job " << i + 1;
        peakSecond = std::max(peakSecond, jobs[i]->runningAtArrival);
    }
    EXPECT_EQ(peakFirst, 32);
    // Exactly 8 also shows that the running count was back at 0 when the second wave began.
    EXPECT_EQ(peakSecond, 8);
}

// --- kinds -------------------------------------------------------------------------------------------------

// A picture with distinct values in all four planes.
std::unique_ptr<CExposure> makePicture(int w, int h, int pw, int ph, uint32_t seed) {
    auto p = std::make_unique<CExposure>();
    // The sizes have to be set before Allocate, which takes no arguments.
    p->m_iWidth = w;
    p->m_iHeight = h;
    p->m_iPreviewWidth = pw;
    p->m_iPreviewHeight = ph;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(p->Allocate());
    const std::vector<uint16_t> image = oktest::patternImage(w, h, seed);
    std::memcpy(p->m_pImage, image.data(), image.size() * 2);
    const std::vector<uint16_t> preview = oktest::patternImage(pw, ph, seed + 1);
    std::memcpy(p->m_pPreviewImage, preview.data(), preview.size() * 2);
    const std::vector<uint16_t> mask = oktest::patternImage(w, h, seed + 2);
    // A mask has one value for each pixel, so only the first w * h values of the pattern are
    // copied. They go over as raw bits into a signed plane.
    std::memcpy(p->m_pMaskMap, mask.data(), static_cast<size_t>(w) * h * 2);
    const std::vector<uint16_t> previewMask = oktest::patternImage(pw, ph, seed + 3);
    std::memcpy(p->m_pPreviewMaskMap, previewMask.data(), static_cast<size_t>(pw) * ph * 2);
    return p;
}

// A deep copy of sizes and planes, so it stays as it was while jobs go on changing the picture.
struct Snapshot {
    int w, h, pw, ph;
    std::vector<uint16_t> image, preview;
    std::vector<int16_t> mask, previewMask;
    bool operator==(const Snapshot& o) const {
        // The sizes are compared too: a 20 x 10 picture and its 10 x 20 turn hold equally many
        // values, so the planes alone would not tell the shapes apart.
        return w == o.w && h == o.h && pw == o.pw && ph == o.ph && image == o.image && preview == o.preview &&
               mask == o.mask && previewMask == o.previewMask;
    }
};

Snapshot snapshot(const CExposure& p) {
    const size_t n = static_cast<size_t>(p.m_iWidth) * p.m_iHeight;
    const size_t pn = static_cast<size_t>(p.m_iPreviewWidth) * p.m_iPreviewHeight;
    // The values follow the order of the members. For 20 x 10 the image gives 600 values and the
    // mask 200.
    return {p.m_iWidth,
            p.m_iHeight,
            p.m_iPreviewWidth,
            p.m_iPreviewHeight,
            std::vector<uint16_t>(p.m_pImage, p.m_pImage + 3 * n),
            std::vector<uint16_t>(p.m_pPreviewImage, p.m_pPreviewImage + 3 * pn),
            std::vector<int16_t>(p.m_pMaskMap, p.m_pMaskMap + n),
            std::vector<int16_t>(p.m_pPreviewMaskMap, p.m_pPreviewMaskMap + pn)};
}

class JobKindTest : public testing::Test {
  protected:
    void SetUp() override { oktest::startEngine(4); }
};

TEST_F(JobKindTest, ReservedAndUnknownKindsDoNothing) {
    std::vector<uint16_t> plane = oktest::patternImage(20, 10, 9);
    const std::vector<uint16_t> planeBefore = plane;
    for (int kind : {0, -1, 26, 1000, 6, 8, 12, 13, 14, 22, 25}) {
        // A fresh picture for each kind, so a change made by one cannot show up under the next.
        auto picture = makePicture(20, 10, 8, 4, 3);
        const Snapshot before = snapshot(*picture);
        CThreadPool pool;
        CAlignmentThread* job = pool.AddJob(kind);
        EXPECT_EQ(job->m_iKind, kind);
        // The job gets real inputs on purpose. With empty fields a kind could leave the picture
        // alone merely for lack of something to work on.
        job->m_pExposure = picture.get();
        job->m_pImage = job->m_pReferenceImage = picture->m_pImage;
        job->m_pMaskPlane = plane.data();
        job->m_iWidth = 20;
        job->m_iHeight = 10;
        job->m_iRight = 5;
        job->m_iBottom = 5;
        pool.RunAll();
        EXPECT_TRUE(job->isFinished());
        EXPECT_EQ(job->m_iResult, 0) << kind;
        EXPECT_TRUE(snapshot(*picture) == before) << kind;
        EXPECT_EQ(plane, planeBefore) << kind;
    }
}

TEST_F(JobKindTest, PreviewRebuildResamplesImageAndBoxAveragesMask) {
    for (int kind : {kJobPreview, kJobProjectPreview}) {
        auto picture = makePicture(300, 200, 41, 27, 5);
        // The expected planes come from the direct engine calls. The picture's own preview starts
        // with an unrelated pattern, so a job that wrote nothing would fail. 300 x 200 to 41 x 27
        // is no whole ratio in either direction.
        std::vector<uint16_t> preview(41 * 27 * 3);
        std::vector<int16_t> previewMask(41 * 27);
        MP_UI_zoomPreviewPicture(41, 27, 41, 300, 200, 0, 0, 300, 200, picture->m_pImage, preview.data());
        MP_BoxDownscale(41, 27, 41, 300, 200, 0, 0, 300, 200, picture->m_pMaskMap, previewMask.data());

        CThreadPool pool;
        pool.AddJob(kind)->m_pExposure = picture.get();
        pool.RunAll();
        const Snapshot after = snapshot(*picture);
        EXPECT_EQ(after.preview, preview) << kind;
        EXPECT_EQ(after.previewMask, previewMask) << kind;
    }
}

TEST_F(JobKindTest, PictureJobsRunTheirTransform) {
    struct Case {
        int kind;
        void (*direct)(CExposure&);
    };
    const Case cases[] = {
        {kJobRotateLeft, [](CExposure& p) { p.RotateLeft(); }},
        {kJobRotateRight, [](CExposure& p) { p.RotateRight(); }},
        {kJobMirror, [](CExposure& p) { p.Mirror(); }},
        {kJobFlip, [](CExposure& p) { p.Flip(); }},
        {kJobCrop, [](CExposure& p) { p.Crop(3, 2, 17, 9); }},
    };
    // The five kinds share one pool and may run at once; this works because each job has a picture
    // of its own.
    CThreadPool pool;
    std::vector<std::unique_ptr<CExposure>> pictures, twins;
    for (const Case& c : cases) {
        pictures.push_back(makePicture(20, 10, 8, 4, 11));
        twins.push_back(makePicture(20, 10, 8, 4, 11));
        CAlignmentThread* job = pool.AddJob(c.kind);
        job->m_pExposure = pictures.back().get();
        // The same box as in the direct Crop call. Right and bottom are exclusive, so the cropped
        // picture is 14 x 7.
        job->m_iLeft = 3, job->m_iTop = 2, job->m_iRight = 17, job->m_iBottom = 9;
        c.direct(*twins.back());
    }
    pool.RunAll();
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_TRUE(snapshot(*pictures[i]) == snapshot(*twins[i])) << "kind " << cases[i].kind;
}

TEST_F(JobKindTest, EngineJobsPassTheirInputsInOrder) {
    const int w = 64, h = 40;
    // Kind 9: the mask blur in place, on 32 planes at once.
    {
        Params params;
        std::memset(&params, 0, sizeof(params));
        params.p[0][0] = 6.0f;
        params.p[1][0] = 2.0f;
        std::vector<std::vector<uint16_t>> planes, expected;
        CThreadPool pool;
        for (int i = 0; i < 32; ++i) {
            std::vector<uint16_t> plane = oktest::patternImage(w, h, 40 + i);
            // The pattern is cut down to a single plane of w * h values.
            plane.resize(static_cast<size_t>(w) * h);
            planes.push_back(plane);
            expected.push_back(plane);
            // Source and target are the same buffer, because the job has only one plane pointer
            // and also blurs in place.
            ASSERT_EQ(MP_BoxBlur16(w, h, expected.back().data(), expected.back().data(), 2, 2, &params), 0);
        }
        for (auto& plane : planes) {
            CAlignmentThread* job = pool.AddJob(kJobMaskBlur);
            job->m_iWidth = w, job->m_iHeight = h;
            job->m_pMaskPlane = plane.data();
            job->m_pParams = &params;
        }
        pool.RunAll();
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(planes[i], expected[i]) << i;
            EXPECT_EQ(pool.m_jobs[i]->m_iResult, 0);
        }
    }
    // Kind 11: the brightness match of image and preview.
    {
        std::vector<uint16_t> image = oktest::patternImage(w, h, 3),
                              preview = oktest::patternImage(16, 10, 4);
        std::vector<uint16_t> image2 = image, preview2 = preview;
        const int expected =
            MP_MatchBrightness(w, h, 16, 10, 0.3f, 0.6f, image2.data(), nullptr, preview2.data(), nullptr);
        CThreadPool pool;
        CAlignmentThread* job = pool.AddJob(kJobMatchBrightness);
        job->m_iWidth = w, job->m_iHeight = h, job->m_iNumber1 = 16, job->m_iNumber2 = 10;
        job->m_fBrightness1 = 0.3f, job->m_fBrightness2 = 0.6f;
        job->m_pReferenceImage = image.data();
        job->m_pReferencePreview = preview.data();
        // A start value that the call must overwrite. Left at 0, a job that never stored its
        // result could pass for one that returned 0.
        job->m_iResult = 77;
        pool.RunAll();
        EXPECT_EQ(job->m_iResult, expected);
        EXPECT_EQ(image, image2);
        EXPECT_EQ(preview, preview2);
        EXPECT_NE(image, oktest::patternImage(w, h, 3)); // the match did change the picture
    }
    // Kind 7: 32 row bands give the picture of one call over every row.
    {
        std::vector<uint16_t> image = oktest::patternImage(w, h, 8);
        std::vector<uint16_t> weights(static_cast<size_t>(w) * h, 30000);
        std::vector<int16_t> masks(static_cast<size_t>(w) * h, 0);
        // The targets start with different values, 0 and 1, so a row that no band wrote does not
        // pass as equal by accident.
        std::vector<uint16_t> whole(image.size()), banded(image.size(), 1);
        HDRMergeContext ctx;
        std::memset(&ctx, 0, sizeof(ctx));
        ctx.width = w;
        ctx.height = h;
        ctx.images[0] = image.data();
        ctx.weights[0] = weights.data();
        ctx.masks[0] = masks.data();
        ctx.globalWeights[0] = 0.5f;
        ctx.luminances[0] = 0.5f;
        ctx.scaling = 1.0f;
        ctx.output = whole.data();
        ASSERT_EQ(MP_MergeRows(&ctx, 0, h), 0);
        // The copy shares the input pointers and differs only in its output, and the bands read
        // this one context together.
        HDRMergeContext bandCtx = ctx;
        bandCtx.output = banded.data();
        CThreadPool pool;
        for (int band = 0; band < 32; ++band) {
            CAlignmentThread* job = pool.AddJob(kJobMergeRows);
            job->m_pMergeContext = &bandCtx;
            // The end of a band is the start of the next, so no row is missed or done twice. With
            // 40 rows, band 2 takes row 2 alone, band 3 takes rows 3 and 4, and band 31 ends at
            // 40.
            job->m_iFirstRow = band * h / 32;
            job->m_iEndRow = (band + 1) * h / 32;
        }
        pool.RunAll();
        EXPECT_EQ(banded, whole);
        HDRMergeContext empty = bandCtx;
        empty.images[0] = nullptr;
        CThreadPool failing;
        CAlignmentThread* job = failing.AddJob(kJobMergeRows);
        job->m_pMergeContext = &empty;
        job->m_iEndRow = h;
        failing.RunAll();
        // The engine refuses a merge without a first image, and its error code arrives in the
        // job's result.
        EXPECT_EQ(job->m_iResult, -2);
    }
}

TEST_F(JobKindTest, SameSeriesOfJobsGivesEqualPicturesForEveryThreadSetting) {
    auto runSeries = [](bool multi, int tasks) {
        oktest::startEngine(tasks);
        MultiThreading threading(multi);
        std::vector<std::unique_ptr<CExposure>> pictures;
        for (uint32_t i = 0; i < 3; ++i)
            pictures.push_back(makePicture(150, 90, 50, 30, 100 + i));
        // One pool for each step: RunAll returns before the next kind is queued, so the steps on a
        // picture keep their order while the three pictures may run side by side.
        for (int kind : {kJobMirror, kJobRotateLeft, kJobCrop, kJobFlip, kJobRotateRight, kJobPreview}) {
            CThreadPool pool;
            for (auto& p : pictures) {
                CAlignmentThread* job = pool.AddJob(kind);
                job->m_pExposure = p.get();
                job->m_iLeft = 5, job->m_iTop = 11, job->m_iRight = 80, job->m_iBottom = 140;
            }
            pool.RunAll();
        }
        std::vector<Snapshot> out;
        for (auto& p : pictures)
            out.push_back(snapshot(*p));
        return out;
    };
    // The reference runs with one job at a time and one engine task. A picture goes from 150 x 90
    // to 90 x 150 by the left turn, to 75 x 129 by the crop and to 129 x 75 by the right turn.
    const std::vector<Snapshot> reference = runSeries(false, 1);
    ASSERT_EQ(reference[0].w, 129); // the crop was applied to the turned picture
    // The reference setting is among the six, so the series is also checked for giving the same
    // result twice.
    for (bool multi : {false, true})
        for (int tasks : {1, 2, 16}) {
            const std::vector<Snapshot> result = runSeries(multi, tasks);
            for (size_t i = 0; i < reference.size(); ++i)
                EXPECT_TRUE(result[i] == reference[i])
                    << "multi " << multi << " tasks " << tasks << " picture " << i;
        }
    // The last series left the engine at 16 tasks; this returns it to the count that SetUp uses.
    oktest::startEngine(4);
}

} // namespace
